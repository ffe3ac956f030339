// The commander's direct acts: the three off-map support calls against the enemy teams it sees, and
// the goals it gives the computer side's teams from their group's stage.
#include "ai/ai_cmd.h"

#include "ai/ai_start.h"
#include "ai/ai_ui.h"
#include "map/map.h"
#include "map/path.h"
#include "sim/com_contest.h"
#include "sim/sim_support.h"

#include <algorithm>

namespace {
// Picks targets for off-map support and hands out goals to the computer side's teams. A support
// call weighs the spotted enemy teams, turns the best one's location into pixels, sends the
// request and updates the support record in the shared commander state. ai_CommanderGoalForTeam
// instead reads the stage of the team's group and answers with an engagement, an idle goal or a
// formation move. A null goal means that the commander has none for the team.
bool Spotted(const AiTeam* t) { return (t->stateFlags & kStateSpotted) != 0; }

// Every team in the cluster adds a tenth of its weight plus 10, so numbers count as well as
// strength. A team of weight 85 with a spotted neighbour of weight 40 within one block gives 18 +
// 14 = 32.
int32_t ClusterValue(const AiTeam* t, uint8_t enemy) {
  int32_t v = ai_SupportWeight(t) / 10 + 10;
  for (AiTeam* u = ai_FirstSideRealTeam(enemy); u; u = u->nextSideReal)
    if (u != t && Spotted(u) && u->location && t->location && loc_WithinBlocks(*t->location, *u->location, 1))
      v += ai_SupportWeight(u) / 10 + 10;
  return v;
}

// The spotted enemy team with the largest value (a later one only when strictly larger).
AiTeam* BestCandidate(uint8_t enemy, bool cluster, int32_t& value) {
  AiTeam* best = nullptr;
  value = 0;
  for (AiTeam* t = ai_FirstSideRealTeam(enemy); t; t = t->nextSideReal) {
    if (!Spotted(t) || !t->location) continue;
    const int32_t v = cluster ? ClusterValue(t, enemy) : ai_SupportWeight(t);
    // The first candidate is taken whatever its value, so a team can come back with a value of 0
    // or less; callers test the value too.
    if (!best || v > value) best = t, value = v;
  }
  return best;
}

// On false, x and y are left unset and must not be used.
bool PixelOf(const AiTeam* t, int32_t& x, int32_t& y) {
  if (!t || !t->location || t->location->tileIndex < 0) return false;
  map_PositionToPixel(t->location->tileIndex, int8_t(t->location->element), &x, &y);
  return true;
}

// Runs after an attempt even if nothing was requested, so a failed draw also clears ready and
// restarts the time. Only a real request clears available.
void Called(int kind) {
  SupportRecord& r = ai_Commander().support[kind];
  r.ready = 0;
  r.second = ai_Second();
}

// Kinds 1 and 2: the largest cluster of spotted enemies; kind 1 with a draw against its value.
void CallCluster(int kind, void (*request)(uint8_t, int32_t, int32_t)) {
  const uint8_t side = ai_Commander().computerSide;
  // Without a valid computer side the record stays untouched, as 1 - side would name no enemy.
  if (side > 1) return;
  int32_t value;
  AiTeam* t = BestCandidate(uint8_t(1 - side), true, value);
  int32_t x, y;
  // The draw is made only for a value above 0.
  if (t && value > 0 && (kind == 2 || ai_Random() % 250 < value) && PixelOf(t, x, y)) {
    // Kind 1 gets here with a chance of value in 250: a cluster worth 50 is called one time in
    // five, and one worth 250 or more without fail. Kind 2 skips the draw.
    request(side, x, y);
    ai_Commander().support[kind].available = 0;
  }
  Called(kind);
}

// These wrappers give both requests the one signature CallCluster expects. Kind 1 uses the first
// and kind 2 the second.
void Request2(uint8_t side, int32_t x, int32_t y) { COM_RequestSupport2(side, x, y); }
void Request3(uint8_t side, int32_t x, int32_t y) { COM_RequestSupport3(side, x, y); }

// Without a target the team gets an idle goal; with one, the result of ai_Engage is passed on as
// it is.
Goal* Engagement(AiTeam* team) {
  AiTeam* t = ai_BestTarget(team, 1, 0);
  return t ? ai_Engage(team, t) : goal_NewIdle(team);
}

// Accepts null, so callers can wrap a goal without testing it first.
Goal* WithValue(Goal* g, int16_t value) {
  if (g) g->value = value;
  return g;
}

// Tests a single tile by asking for the cost from it to itself; 0 or less means that this team
// type cannot enter.
bool Impassable(const AiTeam* team, const MapLocation& l) {
  return map_MoveCostBetweenLocations(team->type, l, l, 0) <= 0;
}

// Compares tiles only, so two elements of the same tile count as the same place.
bool Same(const MapLocation& a, const MapLocation& b) { return a.tileIndex == b.tileIndex; }

// Sends the team to its place around the group's stage location, or lets it engage when it stays
// put or finds no route. Null comes back at once if the team is no member of the group or has no
// location.
Goal* FormationMove(AiTeam* team, CommanderGroup& g) {
  const uint8_t i = ai_GroupMemberIndex(g, team);
  if (i == kNone || !team->location) return nullptr;
  const AiCommander& k = ai_Commander();
  const uint8_t side = team->side;
  const int8_t heading = int8_t(k.heading[side]);
  const uint8_t P = k.currentPosture[side];
  // The first match decides: types from 8 up except 17 get 1, a spotted team 3, then postures 0, 1
  // or none give 2 and the rest 3. An unspotted team of type 5 gets 2 in posture 1 but 3 in
  // posture 2.
  const int16_t m = team->type >= 8 && team->type != 17 ? 1 : Spotted(team) ? 3 : (P < 2 || P == kNone) ? 2 : 3;
  Goal* result = nullptr;
  if (g.stageLocation) {
    // A copy, because the steps below move it and the whole group shares the stage location.
    MapLocation spot(*g.stageLocation);
    switch (g.roles[i]) {
      case kRoleAhead:
        loc_MoveTilesAhead(spot, heading, 2);
        break;
      case kRoleLeft:
        loc_MoveTilesLeft(spot, heading, 2);
        break;
      case kRoleRight:
        loc_MoveTilesRight(spot, heading, 2);
        break;
      case kRoleBehind:
        loc_MoveTilesBehind(spot, heading, 2);
        break;
      default:
        break;
    }
    if (VictoryLocation* v = ai_VictoryLocationNear(spot, side, uint8_t(heading), 2); v && v->location) {
      MapLocation at(*v->location);
      // Takes one tile back from the victory location towards the formation place, then goes on
      // while the tile is impassable. The result 255 ends the loop, which could otherwise run on
      // without progress.
      if (!Same(at, spot)) loc_StepTileToward(at, spot);
      while (Impassable(team, at) && !Same(at, spot))
        if (loc_StepTileToward(at, spot) == 255) break;
      spot = at;
    }
    while (Impassable(team, spot) && !Same(spot, *team->location))
      if (loc_StepTileToward(spot, *team->location) == 255) break;
    // If the search ran back to the team's own tile or stuck on bad ground, the stage location
    // itself becomes the target.
    if (Impassable(team, spot) || Same(spot, *team->location)) spot = *g.stageLocation;
    const MapLocation* next = nullptr;
    for (const MapLocation* q = g.route.get(); q; q = q->next)
      if (Same(*q, *g.stageLocation)) {
        // Finds the route point after the current stage; it stays null at the end of the route or
        // when the stage is not on it.
        next = q->next;
        break;
      }
    // Stays if it cannot move, is less than 2 tiles away, or is already nearer to the next route
    // point than the place itself, so that it does not turn back.
    const bool stays =
        team->mobility == 0 || loc_TileDistance(*team->location, spot) < 2 ||
        (next && loc_TileDistance(*team->location, *next) < loc_TileDistance(spot, *next)) ||
        ((team->stateFlags & kStateFireKind1) && team->type == 6 && loc_TileAttribute(*team->location) >= 0);
    if (!stays && team->orderGoal) {
      team->orderGoal->routeWeight = m;
      if (m == 3) team->orderGoal->arrivalPosture = 11;
      // The old request is freed before its pointer is overwritten. The new one is freed after the
      // search too, so the steps must be taken from it before that.
      path_FreeTeamRequest(team);
      team->route = path_NewRequest(*team->location, m, ai_AllowedBlocks(team, 0), side, team->movementClass,
                                    team->type, &spot, nullptr, ai_IsFlaggedTrackedTeam(team) ? 1 : 0);
      if (team->route && path_Search(team->route)) {
        if (!team->orderGoal->location) team->orderGoal->location = new MapLocation;
        loc_CopyValue(*team->orderGoal->location, spot);
        result = ai_StepsFromRoute(team);
      }
      path_FreeTeamRequest(team);
    }
  }
  if (result) return result;
  const uint8_t plan = k.currentPlan[side];
  // A member counts as done whether it has arrived or found no route, so one blocked team does not
  // hold up the count. Plans 0 and 8 leave the mark alone.
  if ((plan >= 1 && plan <= 7) || (plan >= 9 && plan <= 17)) g.memberDone[i] = 1;
  return Engagement(team);
}
}  // namespace

// Takes the larger of the two strengths. If the computer side's tally has class 1 teams, types 14
// to 16 weigh half as much again, 40 becoming 60; otherwise types 11 to 13 and 19 gain a quarter,
// 40 becoming 50.
int32_t ai_SupportWeight(const AiTeam* t) {
  if (!t) return 0;
  const int16_t w = int16_t(std::max(ai_TeamStrength(t), ai_TeamSecondStrength(t)));
  const uint8_t side = ai_Commander().computerSide;
  const bool tracked = side <= 1 && ai_Commander().currentTally[side].byClass[1] > 0;
  if (tracked && t->type >= 14 && t->type <= 16) return int16_t(w * 3 / 2);
  if (!tracked && ((t->type >= 11 && t->type <= 13) || t->type == 19)) return int16_t(w * 5 / 4);
  return w;
}

// Aims at the single heaviest spotted team, not at a cluster, with the same chance of value in
// 250.
void ai_CallSupport() {
  const uint8_t side = ai_Commander().computerSide;
  if (side > 1) return;
  int32_t value;
  AiTeam* t = BestCandidate(uint8_t(1 - side), false, value);
  int32_t x, y;
  if (t && value > 0 && ai_Random() % 250 < value && PixelOf(t, x, y)) {
    ai_UiServices().showAirStrike(x, y, side);
    ai_Commander().support[0].available = 0;
  }
  Called(0);
}

void ai_CallSupportKind1() { CallCluster(1, &Request2); }
void ai_CallSupportKind2() { CallCluster(2, &Request3); }

Goal* ai_CommanderGoalForTeam(AiTeam* team) {
  AiCommander& k = ai_Commander();
  // The group check also protects the index into the groups, since a team without a group holds a
  // number beyond the array.
  if (!team || team->side != k.computerSide || team->group >= kGroupsPerSide) return nullptr;
  CommanderGroup& g = k.groups[team->side][team->group];
  const int16_t now = ai_Second();
  switch (g.stage) {
    case kStageWaiting:
    case kStageHolding:
    case kStageFallBack:
      return Engagement(team);
    case kStageHoldPoint:
      return WithValue(goal_NewIdle(team), 3);
    case kStageSupport: {
      // A target comes first; if ai_Engage gives no goal, the team falls through to the draw
      // below.
      if (AiTeam* t = ai_BestTarget(team, 1, 0))
        if (Goal* e = ai_Engage(team, t)) return WithValue(e, 3);
      const int32_t r = ai_Random() % 100;
      const uint8_t type = team->type;
      // After second 30 these types get no commander goal on half the calls. The draw r serves
      // both tests, which cover different types, so no team is tested twice.
      if (((type >= 8 && type <= 13) || (type >= 18 && type <= 20)) && now > 30 && r < 50) return nullptr;
      const uint8_t P = k.currentPosture[team->side];
      if (P <= 2 && ((type == 6 && now > 30) || (type >= 14 && type <= 16 && now > 60)) && r < 33) return nullptr;
      return WithValue(goal_NewIdle(team), 3);
    }
    case kStageMoving:
    case kStageWait:
    case kStageManoeuvre:
      return FormationMove(team, g);
    default:
      return nullptr;
  }
}
