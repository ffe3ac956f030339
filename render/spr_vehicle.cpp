// Vehicle sprites, their turns and paths, the crew's shots, state effects and the wreck list.
#include "render/spr_vehicle.h"
#include "render/gfx_overlay.h"
#include "render/gfx_marker.h"
#include "render/gfx_anim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/view_ui.h"
#include "render/view_coords.h"
#include "data/db.h"
#include "data/game_types.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_types.h"
#include "render/fx_aircraft.h"
#include "render/fx_effect.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_quad.h"
#include "render/gfx_surface.h"
#include "render/gfx_tilt.h"
#include "render/spr_bank.h"
#include "Tools/qd.h"
#include "render/spr_blit.h"
#include "render/spr_soldier.h"
#include "render/view_frame.h"
#include "render/view_map.h"
#include "render/view_pic.h"
#include "render/view_roof.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/snd.h"
#include "sim/sim_tick.h"
#include "sim/sol_think.h"
#include "sim/team_state.h"
#include "sim/wpn.h"

namespace {

// Shows vehicles on the battle map and keeps the list of wrecks. Each vehicle's object has frame
// list 1 for the hull and, with a turret, list 2, plus a turn record for each and one path for the
// current drive. spr_VehicleFiring turns crew actions into turns, drive nodes and shots, and
// spr_StepVehicleSprite plays them, hull before turret because the turret takes its tilt and
// offset from the hull. Directions run from 0 to 127 for a full circle. spr_BuildVehicleSprites
// must come first, and its objects point into g_units.vehicles.
constexpr int32_t kTilePixels = 40, kElementPixels = 10;

SpriteObjectTable g_vehicles;

// Owns its wrecks, newest first. nextSlot is the next free sprite slot for the shadow set of a
// vehicle type not yet wrecked.
struct WreckList {
  Wreck* head = nullptr;
  int32_t nextSlot = kFirstWreckSpriteSlot;
  int32_t count = 0;
};
WreckList g_wrecks;

float TickFraction() { return gfx_GetTickFraction(); }
float Clock() { return float(sim_TickState().clock); }

// These casts rely on spr_BuildVehicleSprites having stored exactly these types; the turret record
// is null on vehicles without a turret quad.
TurnRecord* HullRecord(const AnimationObject* s) { return static_cast<TurnRecord*>(s->attached[0].get()); }
TurnRecord* TurretRecord(const AnimationObject* s) { return static_cast<TurnRecord*>(s->attached[1].get()); }
VehiclePath* PathOf(const AnimationObject* s) { return static_cast<VehiclePath*>(s->extra.get()); }

const VehicleType* TypeOf(const VehicleInstance& v) { return g_units.Vehicle(v.body.vehicleType); }

TeamInstance* TeamOfVehicle(const VehicleInstance& v) {
  if (v.side > 1 || v.team < 0 || size_t(v.team) >= g_units.teams[v.side].size()) return nullptr;
  return &g_units.teams[v.side][size_t(v.team)];
}

bool HasTurretName(const VehicleType& t) {
  return t.turretPicture[0] != '\0' && std::strcmp(t.turretPicture, "NONE") != 0;
}

// Vehicle teams draw tilted hulls; guns and other units plain quads.
bool IsVehicleTeamClass(int32_t c) { return c == 1 || c == 2 || c >= 22; }

// Telling rows of the move step table; the others are straight raster lines of about 10 pixels.
struct StepRow {
  // The number of entries in d that are used, at most kVehiclePathPoints.
  int32_t count;
  int32_t d[kVehiclePathPoints][2];
};
// The 32 rows cover a quarter circle; spr_MoveSteps rotates them for the other three.
StepRow g_steps[32];
bool g_stepsMade = false;

void MakeSteps() {
  if (g_stepsMade) return;
  for (int32_t r = 0; r < 32; ++r) {
    StepRow& row = g_steps[r];
    // Direction 0 points up the map and x grows with the angle. Row 4 gives the end (2, -10),
    // hence 10 steps, of which the fifth is (1, -5).
    const double a = r * 2 * 3.14159265358979 / 128;
    const int32_t ex = int32_t(std::lround(10 * std::sin(a))), ey = -int32_t(std::lround(10 * std::cos(a)));
    const int32_t n = std::max(std::abs(ex), std::abs(ey));
    row.count = std::min(n, kVehiclePathPoints);
    for (int32_t i = 1; i <= row.count; ++i) {
      row.d[i - 1][0] = int32_t(std::lround(double(ex) * i / n));
      row.d[i - 1][1] = int32_t(std::lround(double(ey) * i / n));
    }
  }
  // The fixed rows must follow the loop, which would overwrite them. Row 16 ends at (6, -6), where
  // the formula gives (7, -7).
  g_steps[0].count = 10;
  for (int32_t i = 0; i < 10; ++i) g_steps[0].d[i][0] = 0, g_steps[0].d[i][1] = -(i + 1);
  g_steps[8] = StepRow{4, {{1, -3}, {2, -5}, {3, -8}, {4, -10}}};
  g_steps[16].count = 6;
  for (int32_t i = 0; i < 6; ++i) g_steps[16].d[i][0] = i + 1, g_steps[16].d[i][1] = -(i + 1);
  g_steps[31].count = 10;
  for (int32_t i = 0; i < 9; ++i) g_steps[31].d[i][0] = i + 1, g_steps[31].d[i][1] = 0;
  g_steps[31].d[9][0] = 10, g_steps[31].d[9][1] = -1;
  g_stepsMade = true;
}

// An idle node has no time span and stays at the sprite's position. AdvanceList marks just drive
// nodes as finished, so an idle one holds its list until a drive removes it.
void QueueIdle(AnimationObject* s, int32_t list) {
  FrameNode* node = gfx_AllocFrameNode();
  if (!node) return;
  node->id = 0;
  spr_GetSequence(s->spriteSet, 0, &node->sequence);
  node->index = 0;
  node->step = 1;
  node->endX = node->startX = s->x;
  node->endY = node->startY = s->y;
  node->startTime = node->currentTime = node->endTime = Clock();
  gfx_AppendFrameNode(s, node, list);
}

int16_t FacingFrame(int32_t set, const FrameNode& node, int32_t entry) {
  SpriteFacingSet facing;
  if (node.sequence.count == 0 || !spr_GetFacingSet(set, node.sequence.Entry(0), &facing) || facing.count == 0)
    return 0;
  // An entry past the end takes the last facing instead of reading outside the set.
  return int16_t(facing.Frame(std::clamp<int32_t>(entry, 0, facing.count - 1)));
}

void AdvanceList(AnimationObject* s, int32_t list) {
  FrameList* l = gfx_FrameList(s, list);
  FrameNode* node = l ? l->head : nullptr;
  VehicleInstance* v = s->vehicle;
  if (!node || !v) return;
  float dt = TickFraction();
  if (!node->started) {
    // The sprite has a single path, so it is built when the drive begins; building it at queue
    // time would overwrite the path of a drive still running.
    if (node->id == 1) spr_BuildVehiclePath(PathOf(s), node->startX, node->startY, node->endX, node->endY);
    node->started = 1;
    dt *= 0.5f;
  }
  node->currentTime = std::min(node->currentTime + dt, node->endTime);
  // A clock already past the end finishes the node even if its summed tick fractions lag behind.
  if (Clock() > node->endTime) node->currentTime = node->endTime;
  node->index = 0;
  TurnRecord* record = list == 1 ? HullRecord(s) : TurretRecord(s);
  if (!record) return;
  // Each call uses up one tick of the running turns, so it must happen once per list and step.
  const int32_t direction = record->Advance();
  if (list == 2) {
    s->turretRotation = uint32_t(direction);
    if (s->turretQuad && s->turretQuad->tilted) s->turretQuad->tilted->rotation = gfx_DirectionRotation(direction);
    return;
  }
  s->hullRotation = uint32_t(direction);
  // Two directions share a picture: the 128 directions map to entries 0 to 63.
  s->frame = FacingFrame(s->spriteSet, *node, direction / 2);
  if (node->id == 1) {
    const float span = node->endTime - node->startTime;
    const float t = span > 0 ? (node->currentTime - node->startTime) / span : 1.0f;
    const VehiclePath* path = PathOf(s);
    // Without a time span or a path the sprite goes straight to the end point.
    if (t >= 1.0f || !path || path->count == 0) {
      l->finished = 1;
      s->x = node->endX, s->y = node->endY;
    } else {
      // With 10 points and t 0.35 the index is 3, the fourth point. The sprite thus moves from
      // point to point and does not interpolate between them.
      const int32_t i = std::min(int32_t(t * float(path->count)), path->count - 1);
      s->x = path->points[i][0], s->y = path->points[i][1];
    }
  }
  if (s->hullQuad && s->hullQuad->tilted) {
    TiltedHull& hull = *s->hullQuad->tilted;
    // The order matters: the pose sets the hull's tilt, the turret copies that tilt, and then its
    // offset is read from the posed hull.
    hull.SetPose(gfx_DirectionRotation(direction), v->groundLevels);
    hull.UpdateBounds();
    if (s->turretQuad && s->turretQuad->tilted) {
      TiltedHull& turret = *s->turretQuad->tilted;
      turret.tiltCase = hull.tiltCase;
      turret.UpdateBounds();
      hull.TurretOffset(&turret.turretX, &turret.turretY);
    }
  }
}

void StartTurnOn(TurnRecord* r, float a, float b, int32_t from, int32_t to) {
  if (r) r->StartTurn(a, b, from, to);
}

void FireGun(AnimationObject* s, const SoldierInstance& gunner, int32_t slot, int32_t weaponType) {
  VehicleInstance* v = s->vehicle;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  spr_VehiclePixel(*v, &x0, &y0);
  // Without a target tile the tracer ends where it starts, at the vehicle.
  x1 = x0, y1 = y0;
  const ActionSlot& action = gunner.slots[slot];
  if (action.targetTile >= 0) map_PositionToPixel(action.targetTile, int8_t(action.targetElement), &x1, &y1);
  gfx_StartTracer(x0, y0 + 5, x1, y1 + 5, 0, kVehicleShotColour, kVehicleShotKind);
  if (const int32_t sound = wpn_FireSound(weaponType); sound >= 0) snd_PlayAt(sound, s->x, s->y);
  // The muzzle sits on the turret if there is one, otherwise on the hull.
  const bool byTurret = s->turretQuad && !spr_HasSeparateBarrel(v);
  const TurnRecord* r = byTurret ? TurretRecord(s) : HullRecord(s);
  const Rect b = gfx_QuadBoundsOf(byTurret ? s->turretQuad : s->hullQuad);
  int32_t mx = s->x, my = s->y;
  // The height of the quad above its centre serves as the distance to the muzzle: a top of -18
  // puts the flash 18 pixels out along the gun's direction.
  map_PolarOffset(s->x, s->y, r ? r->direction : 0, std::abs(b.top), mx, my);
  // spr_VehicleQueueSteps reads this flag to decide on firing smoke.
  s->flag2 = 1;  // fired
  const int32_t facing = map_FacingOfDirection(int16_t(r ? r->direction : 0));
  fx_SpawnShotEffect(mx, my, facing, 5);
}

}  // namespace

// ---- Turn records and paths ----

void TurnRecord::StartTurn(float a, float b, int32_t from, int32_t to) {
  // The turn takes the first free entry, so several turns can run at once and Advance adds them
  // up. With all entries busy the turn is not recorded.
  for (TurnEntry& e : entries) {
    if (e.active) continue;
    e.active = 1;
    e.sign = map_TurnSense(int16_t(from), int16_t(to)) ? 1.0f : -1.0f;
    int16_t step = 0;
    const int32_t difference = map_TurnToward(int16_t(from), int16_t(to), step);
    // The sign carries the sense of the turn, and the cap limits how far one entry can turn.
    e.amount = e.sign * float(std::min(difference, kTurnMaxAmount));
    e.from = int16_t(from);
    // Not wrapped, so it can lie below 0 or above 127; Advance wraps the direction itself.
    e.to = from + int32_t(e.amount);
    e.start = a;
    e.duration = b - a;
    // One tick counts as elapsed already, so the first Advance works with two.
    e.elapsed = TickFraction();
    e.done = 0;
    ++count;
    return;
  }
}

int32_t TurnRecord::Advance() {
  // Without active turns the direction is returned unchanged.
  if (count > 0) {
    int32_t sum = 0;
    for (TurnEntry& e : entries) {
      if (!e.active) continue;
      e.elapsed += TickFraction();
      int32_t add;
      // Tested before the division, so a zero duration finishes at once. The last step adds
      // whatever remains, and clearing the entry frees it for StartTurn.
      if (e.elapsed >= e.duration) {
        add = int32_t(e.amount - e.done);
        e = TurnEntry{};
        --count;
      } else {
        // Whole directions are handed out and the fraction waits for later. For amount 10 over 4,
        // elapsed times 1, 2, 3 and 4 add 2, 3, 2 and 3, which is exactly 10.
        add = int32_t(e.elapsed / e.duration * e.amount - e.done);
        e.done += float(add);
      }
      sum += add;
    }
    // The second modulo handles negative sums: direction 2 with a sum of -5 becomes 125.
    direction = ((direction + sum) % 128 + 128) % 128;
  }
  return direction;
}

// The caller's array needs room for kVehiclePathPoints entries. Direction 40 is row 8 turned by
// one quarter, so the step (1, -3) comes out as (3, 1) and the last one, (4, -10), as (10, 4).
int32_t spr_MoveSteps(int32_t direction, int32_t (*out)[2]) {
  MakeSteps();
  const int32_t d = ((direction % 128) + 128) % 128;
  const StepRow& row = g_steps[d % 32];
  for (int32_t i = 0; i < row.count; ++i) {
    const int32_t dx = row.d[i][0], dy = row.d[i][1];
    switch (d / 32) {
      case 0:
        out[i][0] = dx, out[i][1] = dy;
        break;
      case 1:
        out[i][0] = -dy, out[i][1] = dx;
        break;
      case 2:
        out[i][0] = -dx, out[i][1] = -dy;
        break;
      default:
        out[i][0] = dy, out[i][1] = -dx;
        break;
    }
  }
  return row.count;
}

// Lays the step row of the drive's direction from the start point and cuts it off near the end
// point. The rows reach about 10 pixels, the size of one element.
void spr_BuildVehiclePath(VehiclePath* path, int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
  if (!path) return;
  int32_t steps[kVehiclePathPoints][2];
  const int32_t n = spr_MoveSteps(map_DirectionFromVector(ex - sx, ey - sy), steps);
  path->count = 0;
  for (int32_t i = 0; i < n && path->count < kVehiclePathPoints; ++i) {
    const int32_t px = sx + steps[i][0], py = sy + steps[i][1];
    path->points[path->count][0] = px, path->points[path->count][1] = py;
    ++path->count;
    if (px == ex && py == ey) break;
    // Closer than 3 pixels, x and y distances added, a further step could overshoot; the end point
    // is added below instead.
    if (std::abs(ex - px) + std::abs(ey - py) < 3) break;
  }
  // The last point is always the end; with all 14 taken it replaces the 14th.
  if (path->count == 0 || path->points[path->count - 1][0] != ex || path->points[path->count - 1][1] != ey) {
    if (path->count < kVehiclePathPoints) ++path->count;
    path->points[path->count - 1][0] = ex, path->points[path->count - 1][1] = ey;
  }
}

// ---- Sprites ----

void spr_VehiclePixel(const VehicleInstance& v, int32_t* x, int32_t* y) {
  // A tile holds 4 by 4 elements of 10 pixels. With 50 columns, tile 103, element 6 and sub
  // offsets 2 and 3 the result is x 120 + 20 + 2 = 142 and y 80 + 10 + 3 = 93. The lower bound of
  // 1 prevents a division by zero before a map is loaded.
  const int32_t columns = std::max<int32_t>(g_mapHeader.columns, 1);
  const int32_t e = int8_t(v.element);
  *x = (v.tile % columns) * kTilePixels + (e % 4) * kElementPixels + v.sub[0];
  *y = (v.tile / columns) * kTilePixels + (e / 4) * kElementPixels + v.sub[1];
}

SpriteObjectTable* spr_VehicleSpriteTable() { return &g_vehicles; }

// Merely forgets the pointers; spr_FreeVehicleSprites is the one that hands the objects to
// gfx_FreeSpriteObjectTable.
void spr_InitVehicleSprites() { g_vehicles = SpriteObjectTable{}; }

void spr_FreeVehicleSprites() {
  gfx_FreeSpriteObjectTable(&g_vehicles);
  fx_FreeAircraft();
}

void spr_BuildVehicleSprites() {
  for (int32_t side = 0; side < 2; ++side) {
    auto& list = g_units.vehicles[side];
    const int32_t count = std::min<int32_t>(int32_t(list.size()), kSpriteObjectsPerSide);
    g_vehicles.count[side] = count;
    for (int32_t i = 0; i < count; ++i) {
      VehicleInstance& v = list[size_t(i)];
      g_vehicles.objects[side][i] = nullptr;
      const VehicleType* type = TypeOf(v);
      // Aircraft are set up and stepped by the fx_ functions, so their table entry stays null.
      if (type && type->kind == kVehicleKindAircraft) {
        fx_SetUpAircraft(v, side);
        continue;
      }
      // A vehicle without a type or a place on the map gets no sprite, and its null entry keeps
      // the table index equal to the position in the side's vehicle list.
      if (!type || v.tile < 0 || v.element == 255) continue;
      AnimationObject* s = gfx_AllocAnimObject();
      if (!s) continue;
      s->kind = kAnimVehicle;
      s->vehicle = &v;
      s->flag2 = 0;
      const int32_t typeIndex = v.body.vehicleType;
      const TeamInstance* team = TeamOfVehicle(v);
      if (team && IsVehicleTeamClass(team->teamClass)) {
        s->hullQuad = gfx_NewTiltedQuad(typeIndex, kHullNorm);
        if (HasTurretName(*type)) s->turretQuad = gfx_NewTiltedQuad(typeIndex, kTurretNorm);
      } else {
        s->hullQuad = gfx_NewTexturedQuad(typeIndex, kTexGunNorm);
      }
      auto hull = std::make_unique<TurnRecord>();
      hull->direction = ((v.mounts[0].direction % 128) + 128) % 128;
      s->attached[0] = std::move(hull);
      // Tied to the turret quad, not to the type, because the later code tests turretQuad before
      // it uses list 2.
      if (s->turretQuad) {
        auto turret = std::make_unique<TurnRecord>();
        turret->direction = ((v.mounts[1].direction % 128) + 128) % 128;
        s->attached[1] = std::move(turret);
      }
      s->extra = std::make_unique<VehiclePath>();
      s->frame2 = -1;
      s->depth = 3;
      s->direction = 0;
      spr_VehiclePixel(v, &s->x, &s->y);
      s->aux = int16_t(i);
      int32_t slot = -1;
      spr_RegisterVehicleSpriteName(v, &slot);
      // If registration yields no slot, the first vehicle slot stands in, so spriteSet is never
      // negative here.
      s->spriteSet = slot >= 0 ? slot : kFirstVehicleSpriteSlot;
      s->aux6 = 0;  // exhaust countdown
      // Must come after the records, position and sprite set, which QueueIdle and AdvanceList
      // read. The first step gives the object its frame and rotation before it enters the table.
      QueueIdle(s, 1);
      AdvanceList(s, 1);
      if (s->turretQuad) {
        QueueIdle(s, 2);
        AdvanceList(s, 2);
      }
      g_vehicles.objects[side][i] = s;
    }
  }
}

// Null also for aircraft and for vehicles skipped when the table was built, so callers have to
// test the result.
AnimationObject* spr_GetVehicleSprite(const VehicleInstance* v) {
  if (!v || v->side > 1 || v->index >= g_vehicles.count[v->side]) return nullptr;
  return g_vehicles.objects[v->side][v->index];
}

namespace {
template <typename F>
void ForTeamVehicle(const TeamInstance* team, F f) {
  if (!team) return;
  if (VehicleInstance* v = team_VehicleOf(*team))
    if (AnimationObject* s = spr_GetVehicleSprite(v)) f(s);
}
template <typename F>
void ForEachVehicleSprite(F f) {
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t i = 0; i < g_vehicles.count[side]; ++i)
      if (AnimationObject* s = g_vehicles.objects[side][i]) f(s);
}
}  // namespace

void spr_SelectTeamVehicle(const TeamInstance* team) {
  ForTeamVehicle(team, [](AnimationObject* s) { s->state |= kAnimStateSelected; });
}
void spr_ClearVehicleSelection() {
  ForEachVehicleSprite([](AnimationObject* s) { s->state &= ~kAnimStateSelected; });
}
void spr_MarkTeamVehicle(const TeamInstance* team, bool on) {
  ForTeamVehicle(team, [on](AnimationObject* s) {
    if (on)
      s->state |= kAnimStateHighlighted;
    else
      s->state &= ~kAnimStateHighlighted;
  });
}

void spr_StepVehicleSprite(AnimationObject* s) {
  if (!s || !s->vehicle) return;
  // An emptied list gets an idle node at once: without a head AdvanceList returns early, and turns
  // in the record would stand still.
  for (int32_t list = 1; list <= (s->turretQuad ? 2 : 1); ++list) {
    FrameList* l = gfx_FrameList(s, list);
    if (l->finished) {
      gfx_PopFrameNode(s, list);
      if (!l->head) QueueIdle(s, list);
    }
  }
  AdvanceList(s, 1);
  if (s->turretQuad) AdvanceList(s, 2);
  // Comes last so that the building test sees the position reached in this step.
  view_TestUnitInBuildings(s->vehicle->side, s);
}

void spr_StepAllVehicleSprites() {
  ForEachVehicleSprite(spr_StepVehicleSprite);
  fx_StepAircraft(0);
  fx_StepAircraft(1);
}

void spr_QueueAllVehicles() {
  const GameSetup* setup = game_Setup();
  const int32_t local = setup ? setup->localSide : 0;
  ForEachVehicleSprite([local](AnimationObject* s) {
    TeamInstance* team = TeamOfVehicle(*s->vehicle);
    const bool vehicleTeam = team && team_HasCrewedClass(team->teamClass);
    // Only teams of a crewed class are tested for being shown; other vehicles depend on the roof
    // test alone.
    if (vehicleTeam && !view_UiServices().isTeamShown(team)) return;
    if (view_IsHiddenUnderRoof(local, s)) return;
    gfx_QueueAnimObject(s);
    if (s->state & kAnimStateSelected)
      gfx_QueueSpriteFrame(kTerrainSpriteSlot, 63, 9, s->x, s->y, (s->state & kAnimStateHighlighted) ? 1 : 0,
                           kNoOutline);
  });
}

void spr_DrawSelectedVehicleBoxes() {
  const GameSetup* setup = game_Setup();
  const int32_t local = setup ? setup->localSide : 0;
  DrawingPort* port = gfx_ViewSurfaces().frame;
  Surface* surface = port ? &port->surface : nullptr;
  if (!surface || local < 0 || local > 1) return;
  const RubberBand* band = view_UiServices().rubberBandState();
  // The surface may already be locked by the caller, so it is unlocked at the end only if it was
  // locked here.
  const bool lockedHere = surface->pixels == nullptr;
  if (lockedHere && (!dd_Lock(surface) || !surface->pixels)) return;
  for (int32_t i = 0; i < g_vehicles.count[local]; ++i) {
    const AnimationObject* s = g_vehicles.objects[local][i];
    const TeamInstance* team = s ? TeamOfVehicle(*s->vehicle) : nullptr;
    if (!team || team->status != kTeamActive) continue;
    // While a rubber band exists, its set decides which teams get a box, in place of the current
    // selection.
    if (!(band ? view_UiServices().setContains(&band->set, team) : view_UiServices().isInSelection(team))) continue;
    // The box is 8 map pixels wide and is built before conversion, so its size on screen follows
    // the map view.
    Rect box{s->x - 4, s->y - 4, s->x + 4, s->y + 4};
    view_MapRectToScreen(&box);
    Rect clipped{};
    if (view_ClipRectToView(box, &clipped)) gfx_DrawFrameRect(clipped, kSelectedVehicleBoxColour, surface);
  }
  if (lockedHere) dd_Unlock(surface);
}

// Puts position and directions straight to the vehicle's current values without animating a turn.
// Queued nodes and active turn entries are left as they are.
void spr_UpdateVehiclePose(const TeamInstance* team) {
  ForTeamVehicle(team, [](AnimationObject* s) {
    VehicleInstance& v = *s->vehicle;
    spr_VehiclePixel(v, &s->x, &s->y);
    if (TurnRecord* r = HullRecord(s)) r->direction = ((v.mounts[0].direction % 128) + 128) % 128;
    s->hullRotation = uint32_t(HullRecord(s) ? HullRecord(s)->direction : 0);
    if (s->turretQuad) {
      if (TurnRecord* r = TurretRecord(s)) r->direction = ((v.mounts[1].direction % 128) + 128) % 128;
      s->turretRotation = uint32_t(TurretRecord(s) ? TurretRecord(s)->direction : 0);
    }
  });
}

bool spr_IsGunTeamVehicle(const VehicleInstance* v) {
  const TeamInstance* team = v ? TeamOfVehicle(*v) : nullptr;
  return team && team_HasGunClass(team->teamClass) && team->body.vehicle != 255;
}

// The unit tables keep no separate-barrel flag: no sample gun has a barrel of its own.
bool spr_HasSeparateBarrel(const VehicleInstance*) { return false; }

// All four outputs are set to 0 first, so a caller gets the map origin when there is no sprite or
// vehicle.
void spr_VehicleRearPoint(const AnimationObject* s, int32_t* x, int32_t* y, int32_t* x2, int32_t* y2) {
  *x = *y = *x2 = *y2 = 0;
  if (!s || !s->vehicle || (spr_IsGunTeamVehicle(s->vehicle) && spr_HasSeparateBarrel(s->vehicle))) return;
  const TurnRecord* r = HullRecord(s);
  const Rect b = gfx_QuadBoundsOf(s->hullQuad);
  // Adding 64 points half a circle round: a hull at 100 has its rear at 36. The extra 2 pixels put
  // the point just behind the rear edge.
  map_PolarOffset(s->x, s->y, ((r ? r->direction : 0) + 64) % 128, std::abs(b.bottom) + 2, *x, *y);
  *x2 = *x, *y2 = *y;
}

// Here sprite belongs to the soldier and s to his vehicle. Fire is handled first, then the
// driver's drive and rotate actions, and last the rotation by other crew, which lays the turret
// or, without one, the hull.
void spr_VehicleFiring(AnimationObject* sprite, SoldierInstance* soldier, TeamInstance* team, float start,
                       int32_t slot) {
  if (!soldier || !team || slot < 0 || slot > 1) return;
  VehicleInstance* v = team_VehicleOf(*team);
  AnimationObject* s = v ? spr_GetVehicleSprite(v) : nullptr;
  if (!s) return;
  const ActionSlot& action = soldier->slots[slot];
  // A duration of at least 1 keeps the time span positive for turns and drives.
  const float end = start + float(std::max(action.duration, 1));
  const int16_t hull = v->mounts[0].direction, hullWanted = v->mounts[0].wantedDirection;
  const bool barrel = spr_HasSeparateBarrel(v);
  if (barrel && action.code == kActionRotate) {
    StartTurnOn(HullRecord(s), start, end, hull, hullWanted);
    return;
  }
  const int32_t position = soldier->state;  // crew role: 1 the driver, 2 the gunner
  if (position <= 0) return;
  if (action.code == kActionFire) {
    if (position == 2) {
      const int16_t w = soldier->weapons[0];
      const WeaponInstance* weapon =
          w >= 0 && size_t(w) < g_units.weapons.size() ? &g_units.weapons[size_t(w)] : nullptr;
      const WeaponType* type = weapon ? g_units.Weapon(weapon->weaponType) : nullptr;
      // A gunner with a class 9 weapon fires from the vehicle's muzzle; other shots are shown at
      // the soldier's own sprite.
      if (type && type->weaponClass == 9) {
        FireGun(s, *soldier, slot, weapon->weaponType);
        return;
      }
    }
    if (sprite) spr_ShowSoldierShot(sprite, soldier);
    return;
  }
  if (position == 1) {
    if (action.code == kActionDrive) {
      FrameList* l = gfx_FrameList(s, 1);
      // The idle node would never finish and would block the drive behind it. A drive still
      // running stays, and the new one is queued after it.
      if (l->head && l->head->id == 0) gfx_PopFrameNode(s, 1);
      FrameNode* node = gfx_AllocFrameNode();
      if (!node) return;
      node->id = 1;
      spr_GetSequence(s->spriteSet, 1, &node->sequence);
      node->index = 0, node->step = 1;
      node->startX = s->x, node->startY = s->y;
      // A copy carries the drive target through spr_VehiclePixel, so the vehicle itself is not
      // moved.
      VehicleInstance dest = *v;
      // A negative drive tile means no target: tile and element then stay the vehicle's own.
      dest.tile = v->driveTile >= 0 ? v->driveTile : v->tile;
      dest.element = v->driveTile >= 0 ? v->driveElement : v->element;
      dest.sub[0] = v->driveSub[0], dest.sub[1] = v->driveSub[1];
      spr_VehiclePixel(dest, &node->endX, &node->endY);
      node->startTime = node->currentTime = start;
      node->endTime = end;
      gfx_AppendFrameNode(s, node, 1);
    } else if (action.code == kActionRotate) {
      StartTurnOn(HullRecord(s), start, end, hull, hullWanted);
      // The turret gets the same turn as the hull, so it keeps its angle to the hull while the
      // vehicle rotates.
      if (!barrel) StartTurnOn(TurretRecord(s), start, end, hull, hullWanted);
    }
    return;
  }
  if (action.code == kActionRotate) {
    // The unit tables keep no turret modes: the turret is laid on its own target.
    if (s->turretQuad) {
      StartTurnOn(TurretRecord(s), start, end, v->mounts[1].direction, v->mounts[1].wantedDirection);
    } else {
      StartTurnOn(HullRecord(s), start, end, hull, hullWanted);
    }
  }
}

void spr_VehicleQueueSteps(AnimationObject* s) {
  VehicleInstance* v = s ? s->vehicle : nullptr;
  if (!v) return;
  static constexpr int32_t kSmokyGuns[] = {15, 16, 21, 25, 26, 27, 28, 33, 34, 39, 40, 53, 59, 65, 76, 95, 96, 109};
  if (s->flag2 && !spr_IsGunTeamVehicle(v)) {
    bool smoky = false;
    for (int m = 0; m < 2 && !smoky; ++m)
      for (int16_t w : v->mounts[m].weapons)
        if (w >= 0 && size_t(w) < g_units.weapons.size())
          smoky = smoky || std::find(std::begin(kSmokyGuns), std::end(kSmokyGuns),
                                     g_units.weapons[size_t(w)].weaponType) != std::end(kSmokyGuns);
    if (smoky) {
      fx_SpawnEffect(kFxFiringSmoke, s->x, s->y, -1, -1, 0);
      // Cleared once the smoke is spawned, so one shot gives one puff.
      s->flag2 = 0;
    }
  }
  if (TurnRecord* r = HullRecord(s)) {
    // Measures the shorter way round: 125 against 2 differs by 123, which becomes 5 and counts as
    // aligned.
    int32_t diff = std::abs(r->direction - v->mounts[0].direction) % 128;
    diff = std::min(diff, 128 - diff);
    if (diff <= 7) {
      r->lastX = s->x, r->lastY = s->y;
      r->counter = 0;
    } else if (r->hold <= 0 && v->stateValue < 2 && s->x != r->lastX && s->y != r->lastY) {
      if (++r->counter >= 2) {
        r->counter = 0;
        r->direction = ((v->mounts[0].direction % 128) + 128) % 128;
      }
    }
  }
  const GameSetup* setup = game_Setup();
  const bool started = setup && setup->battleStarted;
  // The countdown rests at 0 while the vehicle stands, so the first puff comes as soon as it
  // drives.
  if (s->aux6 == 0 && v->speed != 0 && v->driveState != 0 && v->stateValue < 2 && started && !spr_IsGunTeamVehicle(v)) {
    int32_t x = 0, y = 0, x2 = 0, y2 = 0;
    spr_VehicleRearPoint(s, &x, &y, &x2, &y2);
    fx_SpawnEffect(kFxExhaust, x, y, -1, -1, 0);
    // The next puff waits about 40 to 51 calls, varied so that vehicles do not smoke in step.
    s->aux6 = int16_t(rnd_Next() % 12 + 40);
  } else if (s->aux6 > 0) {
    --s->aux6;
  }
}

// Values below 8 show nothing. Going from 5 to 9 crosses the threshold and starts the burning
// effect, while 8 to 9 shows a hit on a vehicle already past it.
void fx_VehicleStateEffect(VehicleInstance* vehicle, int32_t, int32_t oldValue, int32_t newValue) {
  AnimationObject* s = spr_GetVehicleSprite(vehicle);
  if (!s || newValue < 8) return;
  fx_SpawnEffect(oldValue < 8 ? kFxVehicleBurning : kFxVehicleHit, s->x, s->y, -1, -1, 0);
}

// ---- Wrecks ----

void spr_InitWreckList() {
  spr_FreeWreckList();
  g_wrecks.nextSlot = kFirstWreckSpriteSlot;
}

void spr_FreeWreckList() {
  while (Wreck* w = g_wrecks.head) {
    // The head moves on before the wreck is deleted, since its next pointer is gone afterwards.
    g_wrecks.head = w->next;
    gfx_FreeTexturedQuad(w->quad);
    delete w;
  }
  g_wrecks = WreckList{};
}

const Wreck* spr_Wrecks() { return g_wrecks.head; }
int32_t spr_WreckCount() { return g_wrecks.count; }

void gfx_AddWreck(int32_t vehicleType, int16_t tile, uint8_t element, int8_t facing) {
  const VehicleType* type = g_units.Vehicle(vehicleType);
  if (!type || g_wrecks.count >= kMaxWrecks || tile < 0) return;
  auto* w = new Wreck;
  map_PositionToPixel(tile, int8_t(element), &w->x, &w->y);
  w->vehicleType = vehicleType;
  // Wraps negative facings too: -1 becomes 7, which is direction 112.
  const int32_t f = ((facing % 8) + 8) % 8;
  w->rotation = gfx_DirectionRotation(f * 16);
  w->quad = gfx_NewTexturedQuad(kTextureWreckBase + vehicleType, kTexWreck);
  w->quad->rotation = w->rotation;
  // Wrecks of one type share a sprite slot, so the shadow set is loaded once per type. The new
  // wreck is not yet in the list and cannot find itself.
  for (const Wreck* e = g_wrecks.head; e; e = e->next)
    if (e->vehicleType == vehicleType) w->slot = e->slot;
  // Once the slots are used up the wreck keeps a negative slot and is drawn without its shadow.
  if (w->slot < 0 && g_wrecks.nextSlot <= kLastWreckSpriteSlot) {
    char member[64];
    // The precision limits the read to the name array, which then needs no terminator.
    std::snprintf(member, sizeof member, "%.*s_norm_sh.spr", int(sizeof type->name), type->name);
    w->slot = g_wrecks.nextSlot++;
    spr_LoadShadowSpriteSet(w->slot, member);
  }
  SpriteSequence seq;
  SpriteFacingSet set;
  if (w->slot >= 0 && spr_GetSequence(w->slot, 0, &seq) && seq.count > 0 &&
      spr_GetFacingSet(w->slot, seq.Entry(0), &set) && set.count > 0)
    w->frame = set.Frame(std::min<int32_t>(f, set.count - 1));
  w->next = g_wrecks.head;
  g_wrecks.head = w;
  ++g_wrecks.count;
}

// Draws into the map background rather than the frame, shadow first so that the wreck's quad
// covers it.
void spr_DrawWreck(const Wreck& w) {
  DrawingPort* background = view_MapBackground();
  if (!background) return;
  Surface* s = &background->surface;
  const bool lockedHere = s->pixels == nullptr;
  if (lockedHere && (!dd_Lock(s) || !s->pixels)) return;
  SpriteFrame frame;
  if (w.slot >= 0 && spr_GetFrame(w.slot, w.frame, &frame))
    spr_BlitRleClipped(frame.width, frame.rows, w.x - frame.hotX, w.y - frame.hotY, frame.rowTable, s->pixels,
                       uint16_t(s->pitch), s->width, s->height, kNoOutline);
  gfx_DrawTexturedQuad(w.quad, w.x, w.y, 0, kPlaceBackground);
  if (lockedHere) dd_Unlock(s);
}
