// A sample battle fought headless: the deployment ended as the Begin button ends it, then ticks taken
// one after another without waiting for real time, with a digest of every team and unit after each.
// Used by the session tests and the tick bench; needs no test framework.
#pragma once
#include <cstdint>
#include <cstring>

#include "battleui/battleui.h"
#include "battleui/ord.h"
#include "data/db.h"
#include "data/game.h"
#include "data/instance_types.h"
#include "platform/thread/thread.h"
#include "shell/app.h"
#include "shell/rnd.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "sim/sim_tick.h"

namespace battle_run {

// FNV-1a over the bytes of plain values, fed field by field (no padding bytes).
struct Digest {
  uint64_t h = 1469598103934665603ull;
  template <typename T>
  void Add(const T& v) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  }
  void Add(const TeamOrder& o) {
    Add(o.code);
    Add(o.tile);
    Add(o.element);
    Add(o.targetTeam);
    Add(o.serial);
  }
};

// The state of the battle as the tick left it: the clock, the result, the generator, every team,
// soldier and vehicle of both sides.
inline uint64_t StateDigest() {
  Digest d;
  d.Add(sim_BattleClock());
  d.Add(rnd_GetSeed());
  if (const GameRecord* record = game_Current()) {
    d.Add(record->resultCode);
    d.Add(record->ceaseFire[0]);
    d.Add(record->ceaseFire[1]);
  }
  for (int side = 0; side < 2; ++side) {
    for (const TeamInstance& t : g_units.teams[side]) {
      d.Add(t.status);
      d.Add(t.tile);
      d.Add(t.element);
      d.Add(t.destTile);
      d.Add(t.facing);
      d.Add(t.cohesion);
      d.Add(t.morale);
      d.Add(t.membersPresent);
      d.Add(t.visibility);
      d.Add(t.stressBits);
      d.Add(t.waypointCount);
      d.Add(t.waypointIndex);
      d.Add(t.newOrder);
      d.Add(t.executingOrder);
      d.Add(t.currentOrder);
    }
    for (const SoldierInstance& s : g_units.soldiers[side]) {
      d.Add(s.state);
      d.Add(s.health);
      d.Add(s.tile);
      d.Add(s.element);
      d.Add(s.facing);
      d.Add(s.stance);
      d.Add(s.morale);
      d.Add(s.stress);
      d.Add(s.fatigue);
      d.Add(s.targetTeam);
      for (const ActionSlot& a : s.slots) {
        d.Add(a.code);
        d.Add(a.elapsed);
        d.Add(a.duration);
        d.Add(a.targetTile);
      }
    }
    for (const VehicleInstance& v : g_units.vehicles[side]) {
      d.Add(v.tile);
      d.Add(v.element);
      d.Add(v.condition);
      d.Add(v.speed);
      d.Add(v.stateValue);
      d.Add(v.mounts[0].direction);
    }
  }
  return d.h;
}

// Ends the deployment as the panel's Begin button does, and makes every later tick due at once.
// The clock turns virtual, as in a scripted headless run: the pacing of ticks and frames then
// reads the same times on an idle and on a loaded machine, and the battle plays the same.
inline void Begin() {
  pf::clk_UseVirtual(true);
  ui_BeginBattle(1);
  if (BattleSpeedGovernor* g = sim_Governor()) g->targetTickMs = g->toleranceMs = 0;
}

// One tick of the running battle and one frame of the battle view after it, as the game draws at
// its pace (the sprites' queued animations are stepped by the frames); false once the battle is
// being left.
inline bool Tick() {
  if (BattleSpeedGovernor* g = sim_Governor()) g->dueMs = 0;
  sim_BattleTick();
  app_RunBattleSlice(rnd_Milliseconds());
  return !sim_LeaveBattleRequested();
}

// Soldiers of both sides on the map wounded or worse.
inline int SoldiersHit() {
  int hit = 0;
  for (int side = 0; side < 2; ++side)
    for (const SoldierInstance& s : g_units.soldiers[side]) hit += s.state >= 0 && s.health >= kWounded;
  return hit;
}

// Every team of the side moves fast towards the first team of the other side, as the order menu's
// Move Fast sends it; the number of orders taken.
inline int OrderAdvance(uint8_t side) {
  const uint8_t other = side ? 0 : 1;
  if (g_units.teams[other].empty()) return 0;
  const TeamInstance& goal = g_units.teams[other][0];
  int32_t x = 0, y = 0;
  if (!ord_CellToPixel(goal.tile, goal.element, &x, &y)) return 0;
  int orders = 0;
  for (int32_t t = 0; t < g_units.teamCount[side] && size_t(t) < g_units.teams[side].size(); ++t) {
    TeamInstance* team = &g_units.teams[side][size_t(t)];
    if (team->tile < 0) continue;
    OrderRecord* r = ord_New();
    if (!r) break;
    r->kind = kOrderMoveFast;
    ord_SetTeam(r, team);
    ord_SetType(r, kOrderTypeMove);
    ord_SetTarget(r, x, y);
    ord_SetParam(r, 3);  // as the order menu's Move Fast sets it
    ord_SetSpeed(r, kSpeedMoveFast);
    orders += ord_Submit(r) ? 1 : 0;
  }
  return orders;
}

}  // namespace battle_run
