// The dispatch of AI goals to team orders and the unit scheduler that lets teams think and
// soldiers act, a slice of units per tick.
#include <algorithm>

#include "data/db.h"
#include "data/instance_types.h"
#include "sim/sim.h"
#include "sim/goal_dispatch.h"
#include "sim/sim_ai.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/sol_action.h"
#include "sim/sol_think.h"
#include "sim/team_order.h"
#include "sim/team_state.h"
#include "sim/team_think.h"

namespace {
// SoldierAction codes the scheduler tests.
constexpr int32_t kActionRest = 1;
constexpr int32_t kActionFire = 12;

BattleTickState& T() { return sim_TickState(); }
}  // namespace

// Turns up to sliceSize waiting goals into team orders, then lets the units run. Goals come first
// so that a team in the current slice can react to its new order in the same tick.
void sim_DispatchGoals(GameRecord* record, int32_t tickStep, uint16_t sliceSize) {
  int16_t i = 0;
  while (i < int16_t(sliceSize)) {
    Goal* goal = goal_NextToDispatch();
    if (!goal) break;
    if (TeamInstance* team = goal_TeamOf(goal)) {
      if (!team->ai) {
        if (team->status > 1 || team->body.teamType == -1) {
          sim_AiServices().deleteTeam(sim_AiServices().goalOwner(goal));
          continue;  // not counted
        }
        team->ai = sim_AiServices().goalOwner(goal);
      }
      const bool playerOrder = goal_IsPlayerOrder(goal), moveFlag = goal_MoveFlag(goal);
      uint8_t element = 5;
      int16_t tile = goal_TargetPosition(goal, &element, team->destTile, team->destElement);
      // Elements run from 0 to 15; a higher value falls back to 5.
      if (element > 15) element = 5;
      const int32_t code = goal_ToOrderCode(goal);
      TeamInstance* target = goal_TargetTeam(goal);
      if (code == kOrderSneakTo || code == kOrderMoveTo || code == kOrderRunTo) {
        int16_t n = sim_AiServices().goalCopyWaypoints(team->ai, team->waypoints);
        if (n < 0) n = 0;
        // Entry 0 is overwritten with the team's own position, so n is the index of the last
        // waypoint, not a length, and may be kTeamWaypoints - 1 at most. With n = 0 the team is
        // ordered to where it stands.
        if (n >= kTeamWaypoints) n = kTeamWaypoints - 1;
        team->waypoints[0].tile = team->tile;
        team->waypoints[0].element = team->element;
        team->waypointCount = n;
        for (int16_t w = 0; w <= n; ++w)
          if (team->waypoints[w].element == 255) team->waypoints[w].element = team->element;
        // The last waypoint replaces the goal's own target position as the destination.
        tile = team->waypoints[n].tile;
        element = team->waypoints[n].element;
      } else {
        team->waypointCount = 0;
      }
      if (target) {
        team_SetOrder(*team, code, target->tile, target->element, target, playerOrder, moveFlag);
      } else {
        const bool holds = [](int32_t c) { return c == kOrderDefendAt || c == kOrderHideAt; }(code);
        // A team already told to defend or hide keeps its destination when the next order is one
        // of these two, so switching between them does not send it elsewhere.
        if (holds && (team->newOrder.code == kOrderDefendAt || team->newOrder.code == kOrderHideAt)) {
          tile = team->destTile;
          element = team->destElement;
        }
        team_SetOrder(*team, code, tile, element, nullptr, playerOrder, moveFlag);
      }
    }
    sim_YieldPoint();
    ++i;
  }
  sim_RunUnits(record, tickStep, sliceSize);
  // Moved only after sim_RunUnits has read it. With slices of 40 and a sliceSize of 100 it goes 0,
  // 40, 80 and back to 0.
  T().sliceStart = int16_t(T().sliceStart + sliceSize);
  if (T().sliceStart >= T().sliceSize) T().sliceStart = 0;
}

namespace {
bool IsMoveOrder(int32_t code) { return code == kOrderSneakTo || code == kOrderMoveTo || code == kOrderRunTo; }

// Lets a team think if something has changed, then moves it along its waypoints or closes its
// order once enough members have arrived.
void RunTeam(GameRecord* record, TeamInstance& team) {
  if (team.status > 1 || team.body.teamType == -1) return;
  // Differing serials mean an order has not yet been taken up. Bit 23 asks for a thought directly
  // and is cleared once the team has had it.
  const bool mustThink = (team.stressBits & (1u << 23)) || team.newOrder.serial != team.executingOrder.serial ||
                         team.executingOrder.serial != team.currentOrder.serial ||
                         (team.underFire != 0 && team.fireReacted == 0) || team.fireReaction == 1;
  bool thought = false;
  if (mustThink) {
    thought = team_Think(record, &team);
    team.stressBits &= ~(1u << 23);
    // Marks the members so that RunSoldier cuts their rest short and they respond to the team's
    // new decision.
    uint8_t cursor = 0;
    while (SoldierInstance* member = team_NextActiveMember(team, cursor)) member->reEvaluated = 1;
  }
  // With no members present, 0 >= 0 counts as arrived.
  const bool arrived = team.arrivedCount >= team.membersPresent;
  if (arrived) {
    // Arrival counts for the order being carried out, so nothing advances when a different one has
    // come in meanwhile.
    const bool sameOrder =
        team.executingOrder.serial == team.newOrder.serial ||
        (team.executingOrder.serial == team.currentOrder.serial && team.newOrder.code == team.currentOrder.code &&
         team.newOrder.tile == team.currentOrder.tile);
    if (sameOrder) {
      // A finished order that is not a move raises the executing serial instead. It then no longer
      // matches the serial it was compared with, which makes mustThink true next time.
      if (team.waypointCount > team.waypointIndex || IsMoveOrder(team.currentOrder.code))
        ++team.waypointIndex;
      else
        ++team.executingOrder.serial;
      team_OnWaypointAdvanced(&team);
    }
  }
  if (arrived || thought) {
    team.arrivedCount = 0;
    team.orderStartTick = T().clock;
  }
  team.stressed = (team.stressBits & (0xFu << 24)) ? 1 : 0;
}

// States 7 and 8 never pass. State 6 is shut out by the first test and let in by the second, which
// does not look at soldierType; both need health below 3.
bool IsActive(const SoldierInstance& s) {
  if (s.body.soldierType != 255 && s.health < 3 && s.state != 6 && s.state != 7 && s.state != 8) return true;
  return s.state == 6 && s.health <= 2;
}

// A Fire action with a direct-fire weapon in hand is acted on after the soldier thought.
bool FiresAfterThinking(const SoldierInstance& s, const ActionSlot& slot) {
  if (slot.code != kActionFire || s.fire.slot >= kSoldierWeaponSlots) return false;
  const int16_t entry = s.weapons[s.fire.slot];
  if (entry < 0 || size_t(entry) >= g_units.weapons.size()) return false;
  const int32_t type = g_units.weapons[size_t(entry)].weaponType;
  if (type < 0 || size_t(type) >= g_units.weaponTypes.size()) return false;
  const WeaponType& w = g_units.weaponTypes[size_t(type)];
  const int32_t c = w.weaponClass;
  if (c == kWeapMortar || c == kWeapGrenade || c == kWeapFlameThrower || c == kWeapDemoCharge) return false;
  return (w.flags & kWeapFlagFireFirst) == 0;
}

void RunSoldier(GameRecord* record, SoldierInstance& s, int32_t tickStep) {
  TeamInstance* team = nullptr;
  if (s.team >= 0 && size_t(s.team) < g_units.teams[s.side].size()) team = &g_units.teams[s.side][size_t(s.team)];
  // Soldiers of a vehicle or gun team skip slot 0; those without a team run both slots.
  for (int32_t slot = team && team_IsVehicleOrGunTeam(*team) ? 1 : 0; slot < 2; ++slot) {
    ActionSlot& a = s.slots[slot];
    // Makes the rest due now, since adding tickStep takes elapsed past duration.
    if (a.code == kActionRest && s.reEvaluated == 1) a.elapsed = a.duration;
    a.elapsed += tickStep;
    int32_t excess = a.elapsed - a.duration;
    // Spends the overrun on further actions within one tick. With duration 10, elapsed 9 and a
    // step of 5, excess is 4; if the next action lasts 3, 1 is left and the loop runs again.
    while (excess > 0 && IsActive(s)) {
      sim_YieldPoint();
      if (!FiresAfterThinking(s, a)) sol_PerformAction(record, &s, slot);
      a.elapsed = 0;
      sol_Think(&s, slot);
      a.elapsed = excess - 1;
      // Tests the slot as sol_Think left it: a direct-fire shot goes off when it is chosen, and
      // the check above keeps it from being fired again when its time is up.
      if (FiresAfterThinking(s, a)) sol_PerformAction(record, &s, slot);
      // A duration of at least 1 makes excess shrink on each round, so the loop ends.
      if (a.duration <= 0) a.duration = 1;
      sim_OnActionSlot(s.index, s.side, T().clock, slot);
      excess -= a.duration;
    }
  }
}
}  // namespace

void sim_RunUnits(GameRecord* record, int32_t tickStep, uint16_t sliceSize) {
  const int32_t start = T().sliceStart, end = start + int32_t(sliceSize);
  // Teams of both sides run before any soldier, so soldiers act on what their teams decided in
  // this tick.
  for (uint8_t side = 0; side < 2; ++side) {
    auto& teams = g_units.teams[side];
    const int32_t count = std::min<int32_t>(g_units.teamCount[side], int32_t(teams.size()));
    for (int32_t t = start; t < count && t < end; ++t) {
      RunTeam(record, teams[size_t(t)]);
      sim_YieldPoint();
    }
  }
  for (uint8_t side = 0; side < 2; ++side) {
    auto& soldiers = g_units.soldiers[side];
    for (int32_t i = start; i < int32_t(soldiers.size()) && i < end; ++i) {
      SoldierInstance& s = soldiers[size_t(i)];
      if (IsActive(s)) {
        RunSoldier(record, s, tickStep);
        s.reEvaluated = 0;
      }
      sim_YieldPoint();
    }
  }
}
