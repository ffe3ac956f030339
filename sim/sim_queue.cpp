// Timed event queues, goal-to-order translation with the dispatch's goal accessors, and team routes.
#include "sim/sim_queue.h"

#include "data/db.h"
#include "map/loc.h"
#include "map/map.h"
#include "map/map_types.h"
#include "map/path.h"
#include "shell/snd.h"
#include "sim/goal_dispatch.h"
#include "sim/sim_ai.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/team_order.h"
#include "sim/team_state.h"
#include "sim/team_status.h"
#include "sim/veh.h"

namespace {

// A ring of parallel arrays: entries are taken at read and added at write, and equal indices mean
// empty.
DelayedHitQueue g_hits;
DelayedSoundQueue g_sounds;

// Steps a ring index by one and returns to 0 after the last slot.
int32_t Advance(int32_t index) { return (index + 1) % kDelayedQueueSlots; }

VehicleInstance* VehicleAt(int8_t side, int32_t index) {
  if (side < 0 || side > 1 || index < 0) return nullptr;
  auto& vehicles = g_units.vehicles[side];
  return size_t(index) < vehicles.size() ? &vehicles[size_t(index)] : nullptr;
}

void ApplyHit(int32_t slot) {
  const int32_t kind = g_hits.kind[slot], target = g_hits.target[slot], value = g_hits.value[slot];
  const int8_t side = g_hits.side[slot];
  if (kind == kDelayedSoldierHit) {
    // The range is tested before the cast to 16 bits, which would otherwise turn an index such as
    // 65541 into 5 and hit another soldier.
    if (side < 0 || side > 1 || target > INT16_MAX) return;
    SoldierInstance* soldier = team_SoldierAt(uint8_t(side), int16_t(target));
    TeamInstance* team = soldier ? sim_TeamAt(soldier->side, soldier->team) : nullptr;
    if (team) team_OnMemberHit(*team, *soldier, value, 0);
    return;
  }
  VehicleInstance* vehicle = VehicleAt(side, target);
  if (!vehicle) return;
  // The hook passes on the vehicle's condition, so it has to run before the damage below changes
  // it.
  sim_OnVehicleStateChanged(*vehicle, 1, value & 0xFF);
  // The double kind applies the same value twice, first with a last argument of 1 and then, like
  // the single kind, with 0.
  if (kind == kDelayedVehicleHitTwice) veh_ApplyDamage(*vehicle, 1, value, 1);
  veh_ApplyDamage(*vehicle, 1, value, 0);
}

}  // namespace

DelayedHitQueue& sim_DelayedHits() { return g_hits; }
DelayedSoundQueue& sim_DelayedSounds() { return g_sounds; }

bool sim_QueueDelayedHit(int32_t kind, int32_t target, uint8_t side, int32_t dueTick, int32_t value) {
  const int32_t next = Advance(g_hits.write);
  // One slot always stays free, because a completely filled ring would have equal indices and look
  // empty. When the ring is full the hit is refused with false and nothing is stored.
  if (next == g_hits.read) return false;
  const int32_t w = g_hits.write;
  g_hits.kind[w] = kind;
  g_hits.target[w] = target;
  g_hits.side[w] = int8_t(side);
  g_hits.due[w] = dueTick;
  g_hits.value[w] = value;
  g_hits.write = next;
  return true;
}

bool sim_QueueDelayedSound(int32_t sound, int32_t dueTick, int16_t tile, uint8_t element) {
  const int32_t next = Advance(g_sounds.write);
  if (next == g_sounds.read) return false;
  const int32_t w = g_sounds.write;
  g_sounds.sound[w] = sound;
  g_sounds.due[w] = dueTick;
  g_sounds.tile[w] = tile;
  g_sounds.element[w] = element;
  g_sounds.write = next;
  return true;
}

void sim_ClearDelayedQueues() {
  g_hits = DelayedHitQueue{};
  g_sounds = DelayedSoundQueue{};
}

// Only the entry at the head is examined, so hits are applied in the order they were queued. At
// clock 110, a head due at 120 also holds back a following entry due at 100. The write index is
// read again on each pass, so a hit queued meanwhile and already due is applied in this same call.
void sim_DrainDelayedHits() {
  const int32_t clock = sim_BattleClock();
  while (g_hits.read != g_hits.write && g_hits.due[g_hits.read] <= clock) {
    const int32_t slot = g_hits.read;
    g_hits.read = Advance(slot);  // first, so a hit that queues another cannot meet itself
    ApplyHit(slot);
  }
}

void sim_DrainDelayedSounds() {
  const int32_t clock = sim_BattleClock();
  while (g_sounds.read != g_sounds.write && g_sounds.due[g_sounds.read] <= clock) {
    const int32_t slot = g_sounds.read;
    g_sounds.read = Advance(slot);
    // A sound without a tile is dropped. The read index has already moved on, so the loop cannot
    // stick on it.
    if (g_sounds.tile[slot] < 0) continue;
    int32_t x = 0, y = 0;
    map_PositionToPixel(g_sounds.tile[slot], int8_t(g_sounds.element[slot]), &x, &y);
    snd_PlayAt(g_sounds.sound[slot], x, y);
  }
}

// The tick's names for the two drains.
void sim_RunHitQueue() { sim_DrainDelayedHits(); }
void sim_RunSoundQueue() { sim_DrainDelayedSounds(); }

int32_t sim_GoalToTeamOrder(const Goal* goal) {
  if (!goal) return kOrderNone;
  switch (goal->type) {
    case kGoalWaypoint:
      // Speed 0 runs and speed 2 sneaks; any other value is an ordinary move.
      return goal->speed == 0 ? kOrderRunTo : goal->speed == 2 ? kOrderSneakTo : kOrderMoveTo;
    case kGoalPause:
    case 7:
    case 8:
      return kOrderNone;
    case kGoalAttackTeam:
    case kGoalFireAt:
      return goal->smoke == 1 ? kOrderSmokeAt : kOrderAttack;
    case 10:
      return kOrderAssault;
    case kGoalHide:
      return kOrderHideAt;
    default:  // defend, and every type the simulation has no order for
      return kOrderDefendAt;
  }
}

Goal* sim_NextNewGoal() { return sim_AiServices().goalNextNew(); }

// Makes the goal the current one of the team that its owner stands for, and returns null if there
// is no owner or no such team.
TeamInstance* sim_AttachGoalToTeam(Goal* goal) {
  AiTeam* owner = goal ? goal->owner : nullptr;
  TeamInstance* team = owner ? sim_AiServices().teamInstanceOf(owner) : nullptr;
  if (!team) return nullptr;
  team->goal = goal;
  // Types 7 and 8 need no action from the team, so they are reported done at once and not kept as
  // its goal. The team is still returned, and sim_GoalToTeamOrder gives kOrderNone for them.
  if (goal->type == 7 || goal->type == 8) {
    team->goal = nullptr;
    sim_AiServices().goalReport(goal, kResultDone);
    return team;
  }
  const uint8_t place = sim_AiServices().goalPlace(goal);
  // A place of 254 means that the goal's facingToTarget is used instead.
  team->goalPlace = place == 254 ? goal->facingToTarget : place;
  return team;
}

bool goal_IsPlayerOrder(const Goal* goal) { return goal && goal->aiMade == 0; }

bool goal_MoveFlag(const Goal* goal) { return goal && (goal->flags & kGoalDestination) != 0; }

int16_t goal_TargetPosition(Goal* goal, uint8_t* element, int16_t teamTile, uint8_t teamElement) {
  const MapLocation* location = goal ? goal->location : nullptr;
  const int16_t tile = location ? location->tileIndex : teamTile;
  // Tile and element fall back separately: a location with element 255 keeps its own tile but
  // takes the team's element. Whatever results, a value above 15 becomes 5.
  uint8_t e = location && location->element != 255 ? location->element : teamElement;
  if (e > 15) e = 5;
  if (element) *element = e;
  return tile;
}

TeamInstance* goal_TargetTeam(Goal* goal) {
  return goal && goal->target ? sim_AiServices().teamInstanceOf(goal->target) : nullptr;
}

// The tick's names for the dispatch's accessors.
Goal* goal_NextToDispatch() { return sim_NextNewGoal(); }
TeamInstance* goal_TeamOf(Goal* goal) { return sim_AttachGoalToTeam(goal); }
int32_t goal_ToOrderCode(Goal* goal) { return sim_GoalToTeamOrder(goal); }

int8_t team_GoalPostureCode(const TeamInstance& team) {
  // A team without a goal gets the same code as one with any posture other than 1 or 2, namely 2.
  const int32_t posture = team.goal ? team.goal->posture : -1;
  return posture == 1 ? 1 : posture == 2 ? 0 : 2;
}

bool team_TakeGoalHeading(TeamInstance& team) {
  const uint8_t heading = sim_AiServices().goalFacing(team.goal);
  // Headings are 0..7; a larger value means the goal sets none, and the team's facing is left
  // alone.
  if (heading > 7) return false;
  team.facing = heading;
  return true;
}

void team_BuildRoute(TeamInstance& team, int16_t targetTile) {
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || targetTile < 0) return;
  uint8_t endElement = team.element;
  int16_t weight = 2;
  // A target on the left or right map edge changes the weight handed to the path search: 0 for
  // side 0 at the left and side 1 at the right, 3 for the opposite side. With 60 columns, tile 120
  // is on the left edge and tile 119 on the right.
  if (targetTile % columns == 0) {
    endElement = 4;
    weight = team.side == 0 ? 0 : 3;
  } else if (targetTile % columns == columns - 1) {
    endElement = 7;
    weight = team.side == 1 ? 0 : 3;
  }
  MapLocation start, goal;
  loc_InitFromTileIndex(start, team.tile, 5, nullptr);
  loc_InitFromTileIndex(goal, targetTile, 5, nullptr);
  uint8_t teamType = 1;
  if (!team_IsCrewTeam(team)) {
    const TeamType* type = g_units.Team(team.side, team.body.teamType);
    teamType = type ? type->aiKind : 0;
  }
  MapLocation* route = path_FindRoute(start, goal, team.side, teamType, weight);
  team.waypointIndex = 0;
  // Without a route the team heads straight from its present tile to the target. The count is 1
  // although two points are stored, because the starting point is not counted.
  if (!route) {
    team.waypoints[0] = Waypoint{team.tile, team.element, 0};
    team.waypoints[1] = Waypoint{targetTile, endElement, 0};
    for (int i = 2; i < kTeamWaypoints; ++i) team.waypoints[i].tile = -1;
    team.waypointCount = 1;
  } else {
    team.waypointCount = 0;
    const MapLocation* l = route;
    for (int i = 0; i < kTeamWaypoints; ++i) {
      Waypoint& w = team.waypoints[i];
      if (!l) {
        w.tile = -1;
        continue;
      }
      w.tile = l->tileIndex;
      w.element = l->element == 255 ? team.element : l->element;
      w.facing = 0;
      // Point 0 is the start, so a chain of four points gives a count of 3. Points beyond
      // kTeamWaypoints are left out.
      if (i > 0) ++team.waypointCount;
      l = l->next;
    }
    delete route;  // the chain goes with its head
  }
  // Members aim for point 1 directly, since point 0 is where the team already stands; a route of a
  // single point leaves them at 0.
  const int16_t first = team.waypointCount >= 1 ? 1 : 0;
  for (int16_t m : team.body.members)
    if (SoldierInstance* s = team_SoldierAt(team.side, m)) s->waypoint = first;
}
