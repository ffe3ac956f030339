// The strike aircraft.
#include "render/fx_aircraft.h"

#include <cmath>

#include "data/db.h"
#include "data/instance_types.h"
#include "render/gfx_anim.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_quad.h"
#include "render/gfx_surface.h"
#include "render/spr_bank.h"
#include "render/view_map.h"
#include "shell/snd.h"
#include "sim/sim.h"
#include "sim/sim_support.h"
#include "sim/sim_tick.h"

namespace {

// Flies a strike aircraft across the map for each of two sides, with the state of both passes in
// one array indexed by side. Set-up builds the sprite and quad record, a start call plans the path
// backwards from the target, and each step moves the aircraft, plays its sound, triggers the
// strike and queues the drawing. Stepping moves nothing until a record exists.
Aircraft g_aircraft[2];

// Frees the quad first, because its only handle here is in the record being deleted.
void FreeRecord(Aircraft& a) {
  if (a.record) gfx_FreeTexturedQuad(a.record->quad);
  delete a.record;
  a.record = nullptr;
}

// Low edges are inclusive and high edges exclusive: margin 100 accepts x from -100 up to, but not
// including, width + 100.
bool Inside(float x, float y, float margin) {
  return x >= -margin && y >= -margin && x < float(view_MapWidth()) + margin && y < float(view_MapHeight()) + margin;
}

}  // namespace

int32_t fx_AircraftSound(int32_t type) {
  if (type == 50 || type == 54) return 103;
  if (type == 55 || type == 56) return 101;
  return 102;
}

void fx_SetUpAircraft(const VehicleInstance& vehicle, int32_t side) {
  if (side < 0 || side > 1) return;
  Aircraft& a = g_aircraft[side];
  FreeRecord(a);
  auto* r = new AircraftRecord;
  r->vehicleType = vehicle.body.vehicleType;
  r->quad = gfx_NewTexturedQuad(r->vehicleType, kTexAircraft);
  r->rotation = 0;
  int32_t slot = -1;
  spr_RegisterVehicleSpriteName(vehicle, &slot);
  // Without a registered slot the first vehicle slot stands in, so the lookups below still have a
  // slot to ask for.
  r->slot = slot >= 0 ? slot : kFirstVehicleSpriteSlot;
  SpriteSequence seq;
  SpriteFacingSet set;
  if (spr_GetSequence(r->slot, 0, &seq) && seq.count > 0 && spr_GetFacingSet(r->slot, seq.Entry(0), &set) &&
      set.count > 0)
    r->firstFrame = set.Frame(0);
  a.record = r;
  a.sound = fx_AircraftSound(r->vehicleType);
}

void fx_StartAircraftPass(int32_t targetX, int32_t targetY, int32_t side, int32_t heading) {
  if (side < 0 || side > 1) return;
  Aircraft& a = g_aircraft[side];
  a.targetX = targetX, a.targetY = targetY;
  // A pass under way keeps its path; only the target, which places the sound, has changed.
  if (a.active) return;
  a.startTime = sim_TickState().clock;
  a.active = a.visible = true;
  a.soundArmed = true;
  // Back from the target against the heading: counted 50-pixel steps while on the map.
  const float back = float(((heading + 64) % 128 + 96)) * kAircraftAngleStep;
  // The back angle is 64 units, half of the 128-unit turn, from the forward one: heading 100 gives
  // 132 here and 196 forward.
  const float ux = std::cos(back), uy = std::sin(back);
  float px = float(targetX) + ux * kAircraftApproach, py = float(targetY) + uy * kAircraftApproach;
  int32_t steps = 0;
  while (Inside(px, py, 0) && steps < 1000) px += ux * kAircraftStep, py += uy * kAircraftStep, ++steps;
  // With 10 steps counted, the aircraft starts 11 steps out, so the count runs out near the
  // approach point, short of the target.
  a.stepsLeft = steps + 1;
  a.x = px + ux * kAircraftStep, a.y = py + uy * kAircraftStep;  // one step further out
  a.heading = float(heading);
  const float forward = float(heading + 96) * kAircraftAngleStep;
  // Truncation gives whole-pixel moves, so the flown path can drift slightly from the planned one.
  a.vx = float(int32_t(std::cos(forward) * kAircraftStep));
  a.vy = float(int32_t(std::sin(forward) * kAircraftStep));
}

void fx_StepAircraft(int32_t side) {
  if (side < 0 || side > 1) return;
  Aircraft& a = g_aircraft[side];
  if (!a.active) return;
  if (sim_TickState().clock < a.startTime + kAircraftWait) return;  // waiting, the engine sound armed
  if (!a.record || !gfx_DrawListExists() || sim_IsSuspended() || !(sim_IsSimulationRunning() || sim_IsSingleStep()))
    return;
  a.x += a.vx, a.y += a.vy;
  if (a.record) a.record->x = int32_t(a.x), a.record->y = int32_t(a.y);
  // The margin of 100 lets the aircraft come in from its start beyond the edge without the pass
  // ending at once.
  if (!Inside(a.x, a.y, 100)) {
    a.active = a.visible = false;
    return;
  }
  const Rect& v = gfx_ViewSurfaces().world;
  // Sounds once per pass, when the aircraft comes within about 50 pixels of the view, but is
  // placed at the target.
  if (a.soundArmed && a.x >= float(v.left - 49) && a.y >= float(v.top - 49) && a.x < float(v.right + 50) &&
      a.y < float(v.bottom + 50)) {
    snd_PlayAt(a.sound, a.targetX, a.targetY);
    a.soundArmed = false;
  }
  // Zero is hit once; the count then goes negative while the aircraft flies on, so the strike does
  // not repeat.
  if (--a.stepsLeft == 0) sim_AirStrikeRun(uint8_t(side), int32_t(a.x), int32_t(a.y));
  fx_QueueAircraft(side);
}

void fx_QueueAircraft(int32_t side) {
  if (side < 0 || side > 1) return;
  Aircraft& a = g_aircraft[side];
  if (!a.record || !a.visible) return;
  SpriteSequence seq;
  SpriteFacingSet set;
  const int32_t heading = int32_t(a.heading);
  int32_t frame = a.record->firstFrame;
  // Two heading units share a frame: heading 90 picks entry 45, clamped to the last one in smaller
  // sets. With no facing set, firstFrame stays.
  if (spr_GetSequence(a.record->slot, 0, &seq) && seq.count > 0 &&
      spr_GetFacingSet(a.record->slot, seq.Entry(0), &set) && set.count > 0)
    frame = set.Frame(std::min<int32_t>(heading / 2, set.count - 1));
  gfx_QueueSpriteFrame(a.record->slot, frame, 2, int32_t(a.x), int32_t(a.y), 0, kNoOutline);
  gfx_QueueTexturedQuad(a.record->quad, 200, int32_t(a.x), int32_t(a.y), gfx_DirectionRotation(heading), 0);
}

void fx_FreeAircraft() {
  for (Aircraft& a : g_aircraft) {
    FreeRecord(a);
    // Must follow FreeRecord, since the reset overwrites the record pointer.
    a = Aircraft{};
  }
}

// The pointer refers to the shared array, so later steps show through it; other sides give null.
const Aircraft* fx_AircraftOf(int32_t side) { return side >= 0 && side <= 1 ? &g_aircraft[side] : nullptr; }
