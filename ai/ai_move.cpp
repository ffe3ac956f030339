// Movement goals: the order goals of the player's Move, Fast, Sneak and Smoke orders, the waypoint
// steps that carry a move out, and the route stages between them (request, search, steps with time
// limits, postures and speeds); covering an exposed first leg with smoke, stopping friendly fire
// across a route, the fire step against a contact and the bookkeeping when a team reaches a new tile.
#include <algorithm>
#include <cstdlib>

#include "ai/ai.h"
#include "ai/ai_cmd.h"
#include "ai/ai_cand.h"
#include "ai/ai_start.h"
#include "data/instance_types.h"
#include "map/loc.h"
#include "map/los.h"
#include "map/map.h"
#include "map/path.h"
#include "shell/res.h"
#include "sim/team_query.h"

namespace {

// Facing -> one step (dx, dy).
constexpr int8_t kDirection[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
// Time allowed per block of travel. TimeLimits multiplies it by leg length, so a three-block leg
// gets 24 seconds, or 48 at speed 2.
constexpr int16_t kSecondsPerBlock = 8;
constexpr int16_t kRegroupPause = 4;
// ai_CoverMoveWithSmoke looks for cover only when the waypoint's concealment toward the threat is
// at or below this.
constexpr int32_t kExposureLimit = 52;
constexpr int32_t kSmokeRange = 20;

bool Vehicle(uint8_t c) { return c == 1 || c == 2; }
bool SameBlock(const MapLocation& a, const MapLocation& b) {
  return a.blockColumn == b.blockColumn && a.blockRow == b.blockRow;
}
bool SamePlace(const MapLocation& a, const MapLocation& b) {
  return SameBlock(a, b) && a.place == b.place && a.element == b.element;
}
// The division drops the fraction, so a very short leg can come out as 0; TimeLimits raises that
// to 1.
int32_t Octile(const MapLocation& a, const MapLocation& b) { return map_BlockDistance7(a, b) / 7; }
// Negative, out-of-range and released indices all give null, which is what ends the loops that
// follow a record's next index.
SearchNode* Record(int16_t i) {
  auto& r = g_pathSearch.records;
  return i >= 0 && size_t(i) < r.size() && r[size_t(i)].inUse ? &r[size_t(i)] : nullptr;
}
bool RoadBlock(const MapLocation& l) {
  const BlockInfo* b = map_BlockInfoAt(l.blockColumn, l.blockRow);
  return b && b->road;
}
// The level sits in bits 1 to 4 of aiState, so it runs from 0 to 15; a location off the map counts
// as 0. The smoke planner skips points already above 2.
int32_t SmokeLevel(const MapLocation& l) {
  const BlockInfo* b = map_BlockInfoAt(l.blockColumn, l.blockRow);
  return b ? int32_t((b->aiState >> 1) & 0xF) : 0;
}
// True only within the AI second of the shot. ai_RecomputeMovementUnderFire relies on this when it
// sets lastFiredUpon for a trial.
bool FiredUponNow(const AiTeam* t) { return t->lastFiredUpon == ai_Second(); }
bool PlayerTeam(const AiTeam* t) { return t->playerSide && !(t->flags & kTeamFixed); }

void Message(AiTeam* t, int32_t text) {
  if (PlayerTeam(t)) ai_TeamMessage(res_GetString(text), t, 1);
}

// Fire kind 7 (smoke) is available with its range value (bit 31 of the first word, range in the
// second word's low 7 bits).
int32_t SmokeRangeOf(const AiTeam* t) { return (t->fireKinds[0] & (1u << 31)) ? int32_t(t->fireKinds[1] & 0x7F) : -1; }

// The result is cached in stateFlags. ai_CoverMoveWithSmoke reads the flag rather than asking
// again, so it has to be refreshed after goals that affect the weapon.
void RefreshWeaponFlag(AiTeam* t) {
  if (ai_TeamHasWeaponReady(t))
    t->stateFlags |= kStateWeaponReady;
  else
    t->stateFlags &= ~kStateWeaponReady;
}

// The order goal ends with the result (the notice, then freed).
void EndOrder(AiTeam* team, int32_t result) {
  Goal* g = team->orderGoal;
  // Cleared before the notice goes out, so nothing that runs during ai_GoalEnded can still find
  // the dying goal as the team's order.
  team->orderGoal = nullptr;
  if (g) ai_GoalEnded(g, result);
  goal_Free(g);
}

// The route's failure: the request goes, the order ends with 10, the team is marked as considered and
// pauses a second.
Goal* RouteFailed(AiTeam* team) {
  // The pause goes back to the caller as if it were the step chain, so a failed route still leaves
  // the team with something to do.
  path_FreeTeamRequest(team);
  EndOrder(team, kResultCannotMove);
  ai_SetTeamConsidered(team, true);
  return goal_NewPause(team, 1);
}

// Both indices are reset together because nextSearchRecord points into the chain being released.
void ReleaseTeamRoute(AiTeam* team) {
  if (team->searchRecord >= 0) path_ReleaseRecordChain(team->searchRecord);
  team->searchRecord = team->nextSearchRecord = -1;
}

// Time limits and facings along a chain that starts at the team's location.
void TimeLimits(AiTeam* team, Goal* head, int32_t speed) {
  const MapLocation* prev = team->location;
  int16_t sum = 0;
  for (Goal* g = head; g; g = g->next) {
    // WalkSteps made these goals for a temporary team copy that is already freed, so every step
    // must be handed to the real team here.
    g->owner = team;
    g->ownerId = team->id;
    if (!g->location || !prev) continue;
    const int32_t leg = std::max<int32_t>(1, Octile(*prev, *g->location)) * (speed == 2 ? 2 : 1) * kSecondsPerBlock;
    // Limits are cumulative from the start of the walk: legs of 2 and 3 blocks at normal speed
    // give 16 and then 40. The cap keeps long routes within int16_t.
    sum = int16_t(std::min<int32_t>(sum + leg, 30000));
    g->value = sum;
    const uint8_t f = loc_FacingTo(*prev, *g->location);
    // A facing of 8 or more means no direction between the two locations; the step then keeps the
    // facing it had.
    if (f < 8) g->facing = f;
    prev = g->location;
  }
}

// One waypoint step per location of the walk, made for a detached copy of the team that moves along.
// Null when a posture or speed is invalid; the chain made so far is kept when the team's waypoint
// goals run out.
Goal* WalkSteps(AiTeam* team, const MapLocation* const* at, const uint8_t* report, int n, int32_t posture,
                int32_t speed, const Goal* order, bool firstIsNew) {
  // The copy is moved from step to step, so each goal is made from the place the team will have
  // reached by then, while the real team stays where it is.
  AiTeam* copy = ai_CopyTeam(team);
  if (!copy) return nullptr;
  Goal* head = nullptr;
  Goal** tail = &head;
  for (int i = 0; i < n; ++i) {
    const MapLocation& b = *at[i];
    // Each step looks toward the next location. The last one takes its own place as facing, or 255
    // when it has none.
    const uint8_t facing = i + 1 < n ? loc_FacingTo(b, *at[i + 1]) : uint8_t(b.place < 0 ? 255 : b.place);
    if (posture < 0 || posture > 3 || speed < 0 || speed > 3) {
      goal_Free(head);
      ai_FreeTeamCopy(copy);
      return nullptr;
    }
    Goal* step = ai_NewWaypointGoal(copy, b, facing, uint8_t(posture), uint8_t(speed), report ? report[i] : 0);
    if (!step) break;
    // Steps at the order's exact place count as destinations, and so does any step in a road
    // block.
    if ((order && (order->flags & kGoalDestination) && order->location && SamePlace(*order->location, b)) ||
        RoadBlock(b))
      step->flags |= kGoalDestination;
    // Only the first step may keep the new mark, and only if the caller wants it.
    if (i > 0 || !firstIsNew) step->flags &= ~kGoalNew;
    *tail = step;
    tail = &step->next;
    ai_AdvanceTeamTo(copy, step);
  }
  // The steps outlive the copy, so the number of waypoint goals counted on it is carried back to
  // the real team.
  team->waypointCount = copy->waypointCount;
  ai_FreeTeamCopy(copy);
  return head;
}

// Friends firing across the first leg stop.
void StopFriendlyFire(AiTeam* team, const MapLocation& b) {
  for (AiTeam* p = ai_FirstSideRealTeam(team->side); p; p = p->nextSideReal) {
    const Goal* h = p->steps;
    if (p == team || !h || (h->type != kGoalAttackTeam && h->type != kGoalFireAt) || !h->location || !p->location)
      continue;
    // The tile is in the line of fire when it has the same bearing as the target and is no farther
    // away. With a target 5 blocks off, a waypoint 3 blocks along that bearing stops the fire, one
    // at 7 does not.
    if (Octile(*p->location, b) <= Octile(*p->location, *h->location) &&
        loc_BearingTo(*p->location, b) == loc_BearingTo(*p->location, *h->location))
      ai_EndSteps(p, kResultCancelled);
  }
}

// A block is three tiles wide and high, so 10 block columns allow x from 0 to 29.
bool OnGrid(int x, int y) { return x >= 0 && y >= 0 && x < g_blockColumns * 3 && y < g_blockRows * 3; }

// The tile k steps from l toward facing f, element 5; false off the grid.
bool StepToward(const MapLocation& l, uint8_t f, int k, MapLocation& out) {
  if (f > 7) return false;
  // From tile (10, 10), facing 1 with k = 2 gives (12, 8).
  const int x = l.tileX + k * kDirection[f][0], y = l.tileY + k * kDirection[f][1];
  if (!OnGrid(x, y)) return false;
  loc_InitFromTileXY(out, int16_t(x), int16_t(y), 5, nullptr);
  return !loc_IsInvalid(out);
}

}  // namespace

// ---- Order goals ----
Goal* ai_NewMoveOrderGoal(AiTeam* team, uint8_t blockColumn, uint8_t blockRow, int16_t routeValue, uint8_t place,
                          int32_t kind, int32_t speed, uint8_t element) {
  if (!team || !(routeValue == -2 || (routeValue >= 0 && routeValue <= 4)) || speed < 0 || speed > 3 || kind < 0 ||
      kind > 3)
    return nullptr;
  MapLocation l;
  loc_InitFromBlock(l, int8_t(blockColumn), int8_t(blockRow), int8_t(place), element, nullptr);
  if (loc_IsInvalid(l)) return nullptr;
  Goal* g = goal_New(team, kGoalMove);
  if (!g) return nullptr;
  loc_CopyValue(*g->location, l);
  loc_CopyValue(*g->origin, l);
  g->speed = speed;
  g->posture = 3;
  static const int16_t kVehicle[4] = {0, 1, 2, 1}, kFoot[4] = {1, 3, 4, 3};
  // The weight depends on movement class and speed: at speed 2 a vehicle gets 2 and any other team
  // 4.
  g->routeWeight = Vehicle(team->movementClass) ? kVehicle[speed] : kFoot[speed];
  // Value 11 is the signal by which ai_ChooseMoveStyle starts from posture 2 and speed 2, whatever
  // the order's posture says.
  g->arrivalPosture = team->movementClass == 0 && speed == 2 ? 11 : 0;
  g->flags |= kGoalDestination;
  return g;
}

Goal* ai_NewMoveOrderGoalWithWaypoints(AiTeam* team, int16_t routeValue, int32_t kind, int32_t speed,
                                       const OrderPoint* points, int32_t count) {
  if (!team || !points || count < 1 || count > 20 || g_mapHeader.columns < 1 || g_mapHeader.rows < 1) return nullptr;
  MapLocation* chain = nullptr;
  // The points are taken from last to first and each is put in front, so the finished chain runs
  // in the order given.
  for (int32_t i = count - 1; i >= 0; --i) {
    const int32_t x = std::max(0, points[i].x), y = std::max(0, points[i].y);
    // A tile is 40 units wide and an element 10. Point (95, 130) falls in tile (2, 3), row 1 and
    // column 1 of its 4 by 4 elements, which is element 5. Points past the edge land in the last
    // tile, negative ones in the first.
    const int16_t tx = int16_t(std::min<int32_t>(x / 40, g_mapHeader.columns - 1));
    const int16_t ty = int16_t(std::min<int32_t>(y / 40, g_mapHeader.rows - 1));
    auto* l = new MapLocation;
    loc_InitFromTileXY(*l, tx, ty, uint8_t((y / 10 % 4) * 4 + x / 10 % 4), nullptr);
    l->next = chain;
    chain = l;
  }
  const MapLocation* last = chain;
  while (last->next) last = last->next;
  Goal* g = ai_NewMoveOrderGoal(team, uint8_t(last->blockColumn), uint8_t(last->blockRow), routeValue,
                                uint8_t(last->place), kind, speed, last->element);
  // The chain still belongs to this function here; only a successfully made goal takes it over.
  if (!g) {
    delete chain;
    return nullptr;
  }
  loc_CopyValue(*g->location, *last);
  loc_CopyValue(*g->origin, *last);
  g->waypoints = chain;
  return g;
}

Goal* ai_NewSmokeOrderGoal(AiTeam* team, uint8_t blockColumn, uint8_t blockRow, int8_t place, uint8_t element) {
  if (!team || !map_BlockInfoAt(blockColumn, blockRow) || place < -1 || place > 7) return nullptr;
  // A fixed team or one without an instance never counts as ready; for the others the flag is
  // brought up to date before the goal is made.
  if (!team->instance || (team->flags & kTeamFixed))
    team->stateFlags &= ~kStateWeaponReady;
  else
    RefreshWeaponFlag(team);
  Goal* g = goal_New(team, kGoalFireOrder);
  if (!g) return nullptr;
  g->smoke = 1;
  MapLocation l;
  loc_InitFromBlock(l, int8_t(blockColumn), int8_t(blockRow), place, element, nullptr);
  loc_CopyValue(*g->location, l);
  g->value = team->playerSide ? 20 : 3;
  // A team without a location has no direction to give, so both facings become 255.
  g->facing = g->facingToTarget = team->location ? loc_FacingTo(*team->location, l) : uint8_t(255);
  if (team->control == kControlOrder) g->aiMade = 0;
  return g;
}

Goal* ai_NewWaypointGoal(AiTeam* team, const MapLocation& l, uint8_t facing, uint8_t posture, uint8_t speed,
                         uint8_t report) {
  if (posture > 3 || speed > 3) return nullptr;
  Goal* g = goal_New(team, kGoalWaypoint);
  if (!g) return nullptr;
  loc_CopyValue(*g->location, l);
  g->facingToTarget = facing;
  g->posture = posture;
  g->speed = speed;
  // A single block's time as a default. TimeLimits replaces it for route steps, while a lone step
  // from ai_NewApproachGoal keeps it.
  g->value = kSecondsPerBlock;
  g->reportOnArrival = report;
  return g;
}

// ---- Route stages ----
void ai_UpdateOccupancy(const AiTeam* team) {
  if (!team) return;
  // The counts are rebuilt from nothing on each call and are specific to the asking team, so every
  // block is cleared first.
  for (BlockInfo& b : g_blockInfo) b.aiState &= ~kBlockOccupancyMask;
  auto add = [](const MapLocation& l, int16_t n) {
    BlockInfo* b = map_BlockInfoAt(l.blockColumn, l.blockRow);
    if (!b) return;
    // The sum is held to 8 bits so that it cannot spill into the other state bits of the block.
    const uint32_t v = (((b->aiState & kBlockOccupancyMask) >> kBlockOccupancyShift) + uint32_t(n)) & 0xFF;
    b->aiState = (b->aiState & ~kBlockOccupancyMask) | (v << kBlockOccupancyShift);
  };
  for (AiTeam* p = ai_FirstSideRealTeam(team->side); p; p = p->nextSideReal) {
    if (p == team || !p->location) continue;
    add(*p->location, p->footprint);
    // A friend counts where it stands, where its order leads and where its next step leads, but
    // only once per block. With footprint 3 in block A, an order to C and a step to B, each of the
    // three gets 3; if the step also leads to C, C still gets only 3.
    const Goal* g = p->orderGoal;
    if (g && (g->type == kGoalSelfDirected || g->type == kGoalMove) && g->location &&
        !SameBlock(*g->location, *p->location))
      add(*g->location, p->footprint);
    const Goal* h = p->steps;
    if (g && h && h->type == kGoalWaypoint && h->location && !SameBlock(*h->location, *p->location) &&
        !(g->location && SameBlock(*h->location, *g->location)))
      add(*h->location, p->footprint);
  }
}

// Meaningful only after ai_UpdateOccupancy for the team that asks, since the counts leave that
// team out and are overwritten for the next one.
int32_t ai_BlockOccupancy(const MapLocation& l) {
  const BlockInfo* b = map_BlockInfoAt(l.blockColumn, l.blockRow);
  return b ? int32_t((b->aiState & kBlockOccupancyMask) >> kBlockOccupancyShift) : 0;
}

// Performs one stage per call, chosen by planState: 0 makes the request, 1 searches, anything else
// turns the result into steps. Null usually means the work goes on at the next call, though it
// also follows when the order has ended.
Goal* ai_AdvanceMoveOrder(AiTeam* team) {
  if (!team || !team->orderGoal) return nullptr;
  Goal* g = team->orderGoal;
  if (team->mobility == 0) {
    EndOrder(team, kResultBlocked);
    if (team->playerSide && !(team->flags & kTeamFixed)) Message(team, 32007);
    return nullptr;
  }
  if (!team->location || !g->location) return RouteFailed(team);
  Goal* steps = nullptr;
  if (g->planState == 0) {
    // team->route is about to be overwritten, so an older request has to be freed first.
    path_FreeTeamRequest(team);
    BlockRect all = map_BlockRect(*team->location, -1);
    BlockSet* area = map_BlockSetOfRect(all);
    // Both end blocks are put into the search area explicitly, so the route can start and finish
    // whatever the rectangle covers.
    area->Set(g->location->blockRow * g_blockColumns + g->location->blockColumn);
    area->Set(team->location->blockRow * g_blockColumns + team->location->blockColumn);
    ai_UpdateOccupancy(team);
    // The waypoints pass from the goal to the request. If the same order is planned again later,
    // the new request has no waypoints and heads straight for the order's location.
    MapLocation* chain = g->waypoints;
    g->waypoints = nullptr;
    team->route = path_NewRequest(*team->location, g->routeWeight, area, team->side, team->movementClass, team->type,
                                  g->location, chain, ai_IsFlaggedTrackedTeam(team) ? 1 : 0);
    g->planState = 1;
  } else if (g->planState == 1) {
    if (!team->route) return RouteFailed(team);
    const uint8_t done = path_Search(team->route);
    if (!done && team->route->target) {
      // More legs to search: go on at the next call.
    } else if (done && team->route->first >= 0) {
      g->planState = 2;
    } else {
      return RouteFailed(team);
    }
  } else {
    // The team may have left the block the route starts from. Such a route is useless, so planning
    // begins again at stage 0.
    if (!team->route || !team->route->start || !SameBlock(*team->location, *team->route->start)) {
      g->planState = 0;
      g->candidateCursor = nullptr;
      return nullptr;
    }
    steps = ai_StepsFromRoute(team);
    // ai_StepsFromRoute may itself have ended and freed the order, so g is only compared, not
    // read. A failure is reported only if the same order is still in place.
    if (!steps) return team->orderGoal == g ? RouteFailed(team) : nullptr;
    if (!g->aiMade)
      for (Goal* s = steps; s; s = s->next) s->aiMade = 0;
    // Back to the first stage, so once these steps are used up the next call plans from wherever
    // the team then stands.
    g->planState = 0;
    ai_FreeCandidates(g->candidates);
    g->candidates = nullptr;
  }
  g->candidateCursor = nullptr;
  return steps;
}

Goal* ai_StepsFromRoute(AiTeam* team) {
  if (!team || !team->orderGoal) return nullptr;
  Goal* g = team->orderGoal;
  if (team->mobility == 0) {
    ai_DropGoals(team, kResultBlocked);
    return nullptr;
  }
  // The old chain must go before searchRecord is overwritten, or its records would stay in use.
  ReleaseTeamRoute(team);
  PathResult* req = team->route;
  if (!req || !Record(req->first)) {
    // With no route left to walk, a team in or next to the target block has arrived; farther away
    // the order stays and the caller treats it as a failure.
    if (team->location && g->location && loc_BlockDistance(*team->location, *g->location) <= 1)
      ai_DropGoals(team, kResultDone);
    return nullptr;
  }
  if (!path_SmoothChain(req->first, team->type, req->terrainWeight, req->exposureWeight, req->ignoreHazards)) {
    path_ReleaseRecordChain(req->first);
    req->first = -1;
    return nullptr;
  }
  // The records now belong to the team.
  team->searchRecord = req->first;
  team->nextSearchRecord = Record(req->first)->next;
  // Clearing the index hands over ownership, so freeing the request later leaves the team's
  // records alone.
  req->first = -1;
  // Happens once, because the flag set below blocks a repeat. The caller resets planState after
  // any returned step, so the route is planned afresh after the pause.
  if (team->splitState == 1 && g->speed == 3 && !(team->flags & kTeamRegrouped) && !ai_ThreatToTeam(team) &&
      loc_BlockDistance(*team->location, *g->location) > 2) {
    team->flags |= kTeamRegrouped;
    Message(team, 32008);
    return goal_NewPause(team, kRegroupPause);
  }
  // Working copies: the style chosen for this walk must not change the order's own posture and
  // speed.
  int32_t P = g->posture, S = g->speed;
  ai_ChooseMoveStyle(team, g->arrivalPosture, P, S);
  // The route's locations and leg-end marks, at most the team's waypoint goals.
  const MapLocation* at[kMaxWaypointGoals];
  uint8_t report[kMaxWaypointGoals];
  int n = 0;
  for (int16_t i = team->searchRecord; Record(i) && n < kMaxWaypointGoals; i = Record(i)->next) {
    at[n] = &Record(i)->location;
    report[n++] = Record(i)->tag;
  }
  if (n == 0) return nullptr;
  // Cover replaces the whole walk for now. The order stays, and a new route is sought once the
  // covering step has ended.
  if (Goal* cover = ai_CoverMoveWithSmoke(team, *at[0], *g->location)) return cover;
  StopFriendlyFire(team, *at[0]);
  Goal* head = WalkSteps(team, at, report, n, P, S, g, true);
  if (!head) return nullptr;
  TimeLimits(team, head, S);
  // The last step faces along the way from the last leg end (or the first step) to it.
  Goal* last = head;
  const Goal* from = head;
  for (Goal* s = head; s; s = s->next) {
    if (s->next && s->reportOnArrival) from = s;
    last = s;
  }
  if (last != from && from->location && last->location) {
    const uint8_t f = loc_FacingTo(*from->location, *last->location);
    if (f < 8) last->facing = g->facing = f;
  }
  return head;
}

// P and S carry the wanted posture and speed in and the chosen ones out. Teams not under AI
// control keep to their order for speeds 0 to 2; speed 3 leaves the choice to the situation, as
// for AI teams.
void ai_ChooseMoveStyle(const AiTeam* team, int32_t arrivalPosture, int32_t& P, int32_t& S) {
  if (!team) return;
  if (Vehicle(team->movementClass) && P == 3 && S == 3) P = S = 0;
  if (arrivalPosture == 11) P = S = 2;
  if (team->control != kControlAi) {
    switch (S) {
      case 0:
        P = 0;
        return;
      case 1:
        // The middle speed gives way under fire: a shot in this second turns it into posture 2 and
        // speed 2.
        if (FiredUponNow(team))
          P = S = 2;
        else
          P = 0;
        return;
      case 2:
        P = 2;
        return;
      case 3:
        break;
      default:
        return;
    }
  }
  bool enemySpotted = false, vehicleNear = false;
  // The xor swaps sides 0 and 1, so other side values have no opponent and the loop is cut off for
  // them.
  for (AiTeam* e = ai_FirstSideRealTeam(uint8_t(team->side ^ 1)); e && team->side < 2; e = e->nextSideReal) {
    const bool both = (e->stateFlags & (kStateSpotted | kStateSpotted2)) == (kStateSpotted | kStateSpotted2);
    if (e->stateFlags & kStateSpotted) enemySpotted = true;
    if (both && Vehicle(e->movementClass) && e->location && team->location &&
        loc_BlockDistance(*e->location, *team->location) <= 1)
      vehicleNear = true;
  }
  // Poor concealment is tested first and so outweighs a nearby vehicle. Type 2 reacts to it only
  // when an enemy has been spotted.
  if (team->location && map_TileConcealForType(team->type, *team->location, -1) < 52 &&
      (team->type != 2 || enemySpotted)) {
    P = S = 2;
    return;
  }
  if (vehicleNear) {
    P = S = 0;
    return;
  }
  if (FiredUponNow(team) && team->location && loc_TileAttribute(*team->location) < 0)
    P = S = 2;
  else
    P = S = 0;
}

// Returns a new chain that ends in the existing halt step. The steps before that halt stay in
// team->steps, cut off from it, so no goal is in both chains.
Goal* ai_RerouteToNextHalt(AiTeam* team) {
  if (!team || !team->steps || team->mobility <= 0 || !team->location) return nullptr;
  Goal* head = team->steps;
  Goal* halt = nullptr;
  Goal* before = head;
  // The search starts at the second step; a halt mark on the step now being carried out does not
  // count.
  for (Goal *s = head->next, *prev = head; s; prev = s, s = s->next)
    if (s->reportOnArrival) {
      halt = s, before = prev;
      break;
    }
  // Without a marked halt the last step serves as one, which is the head itself when there is only
  // one step.
  if (!halt) {
    halt = head;
    for (Goal* s = head; s->next; s = s->next) before = s, halt = s->next;
  }
  if (!halt->location) return nullptr;
  MapLocation* route = path_FindRoute(*team->location, *halt->location, team->side, team->type, head->routeWeight);
  if (!route) return nullptr;
  const Goal* order = team->orderGoal;
  int32_t P = order ? order->posture : 3, S = order ? order->speed : 3;
  ai_ChooseMoveStyle(team, order ? order->arrivalPosture : 0, P, S);
  const MapLocation* at[kMaxWaypointGoals];
  int n = 0;
  for (const MapLocation* l = route; l && n < kMaxWaypointGoals; l = l->next) at[n++] = l;
  Goal* chain = WalkSteps(team, at, nullptr, n, P, S, order, true);
  delete route;
  if (!chain) return nullptr;
  // Timed before the halt is attached, so the halt keeps its own limit and facing.
  TimeLimits(team, chain, S);
  Goal* last = chain;
  while (last->next) last = last->next;
  last->next = halt;
  if (halt == head) {
    team->steps = nullptr;
  } else {
    before->next = nullptr;
  }
  return chain;
}

Goal* ai_NewApproachGoal(AiTeam* team, AiTeam* target) {
  if (!team || !target || !team->location || !target->location) return nullptr;
  const uint8_t f = loc_FacingTo(*team->location, *target->location);
  MapLocation a;
  loc_InitFromBlock(a, team->location->blockColumn, team->location->blockRow, int8_t(f > 7 ? -1 : f), 5, nullptr);
  if (!loc_IsInvalid(a) && loc_BlockDistance(a, *team->location) <= 1) {
    // The aim point is on the side of the target's block that faces the team: for a target due
    // east the team faces 2 and the point is place 6.
    const uint8_t back = loc_FacingTo(*target->location, *team->location);
    MapLocation at;
    loc_InitFromBlock(at, target->location->blockColumn, target->location->blockRow, int8_t(back > 7 ? -1 : back), 5,
                      nullptr);
    Goal* g = goal_NewFireAt(team, at, 0);
    // Marks the fire as aimed at a presumed position rather than a confirmed one.
    if (g && (target->stateFlags & kStatePresumed)) g->flags |= kGoalAgainstContact;
    return g;
  }
  return ai_NewWaypointGoal(team, a, f, 3, 3, 0);
}

// Gives the facing toward the first enemy in list order whose threat value exceeds 13, not the
// strongest one, and 255 when there is none.
uint8_t ai_ThreatFacingAt(const AiTeam* team, const MapLocation& l, uint8_t realOnly) {
  if (!team || team->side > 1 || (realOnly && team->real != 1)) return 255;
  for (AiTeam* e = ai_FirstSideTeam(uint8_t(team->side ^ 1)); e; e = e->nextSideAll) {
    // Enemies count when spotted, and so do entries that are not real teams.
    if (!((e->stateFlags & kStateSpotted) || e->real != 1) || !e->location) continue;
    if (!ai_BlocksSee(*e->location, 1, team->tall, l)) continue;
    MapLocation from(*e->location), to(l);
    if (ai_ThreatValue(e, e->type, from, nullptr, team->type, to) > 13) return loc_FacingTo(l, *e->location);
  }
  return 255;
}

// Tries three answers in turn: the team's own smoke, smoke from a friend, or a fight with the
// enemy covering the waypoint. Null means the walk goes ahead as planned.
Goal* ai_CoverMoveWithSmoke(AiTeam* team, const MapLocation& waypoint, const MapLocation& orderLocation) {
  if (!team || team->playerSide || !team->location || team->side > 1) return nullptr;
  const uint8_t t = ai_ThreatFacingAt(team, waypoint, 0);
  if (t == 255) return nullptr;
  if (map_TileConcealForType(team->type, waypoint, int8_t(t)) > kExposureLimit) return nullptr;
  const uint8_t enemy = uint8_t(team->side ^ 1);
  const int16_t d = loc_BlockDistance(orderLocation, *team->location);
  const bool ownSmokeType = !((team->type >= 7 && team->type <= 13) || (team->type >= 18 && team->type <= 20));
  if ((d == 2 || d == 3) && ownSmokeType && (team->stateFlags & kStateWeaponReady)) {
    for (AiTeam* p = ai_FirstSideRealTeam(enemy); p; p = p->nextSideReal) {
      if (!p->location || !ai_FireAimedNear(p, team, waypoint)) continue;
      MapLocation point;
      // The smoke goes two tiles from the team toward the enemy, unless that spot is off the grid
      // or already smoky, in which case the next enemy is tried.
      if (!StepToward(*team->location, loc_FacingTo(*team->location, *p->location), 2, point) || SmokeLevel(point) > 2)
        continue;
      Goal* g = goal_NewFireAt(team, point, 1);
      if (!g) return nullptr;
      g->value = 3;
      RefreshWeaponFlag(team);
      return g;
    }
  }
  // The marks are shared by all teams, so they are cleared before use and again on every way out
  // that has set some.
  ai_MarkAllTeams(false);
  int marked = 0;
  for (AiTeam* s = ai_FirstSideRealTeam(team->side); s; s = s->nextSideReal) {
    const Goal* h = s->steps;
    if (s == team || SmokeRangeOf(s) < kSmokeRange) continue;
    // Friends who are walking or already laying smoke are not pulled away from it.
    if (h && (h->type == kGoalWaypoint || (h->type == kGoalFireAt && h->smoke))) continue;
    s->flags |= kTeamMarked;
    ++marked;
  }
  if (marked > 0) {
    // Picks one marked friend at random: with 3 marked and a random value of 7, pick is 1 and the
    // second marked team is taken.
    int pick = int(uint16_t(ai_Random()) % uint32_t(marked));
    AiTeam* supporter = ai_NextMarked(nullptr);
    while (pick-- > 0 && supporter) supporter = ai_NextMarked(supporter);
    for (AiTeam* r = ai_FirstSideRealTeam(enemy); r && supporter; r = r->nextSideReal) {
      if (!(r->stateFlags & kStateDirectFire) || !r->location || !ai_FireAimedNear(r, team, waypoint)) continue;
      // The block next to r's block toward the team.
      const uint8_t f = loc_FacingTo(*r->location, *team->location);
      if (f > 7) continue;
      MapLocation centre;
      loc_InitFromBlock(centre, int8_t(r->location->blockColumn + kDirection[f][0]),
                        int8_t(r->location->blockRow + kDirection[f][1]), -1, 5, nullptr);
      if (loc_IsInvalid(centre) || SmokeLevel(centre) > 2) continue;
      ai_EndSteps(supporter, kResultMovement);
      // If the first ending leaves steps behind, a second one with another result follows, since
      // the smoke goal below overwrites the pointer.
      if (supporter->steps) ai_EndSteps(supporter, kResultCancelled);
      Goal* smoke = goal_NewFireAt(supporter, centre, 1);
      if (smoke) {
        smoke->value = 3;
        smoke->supporter = team;
        supporter->steps = smoke;
      }
      ai_MarkAllTeams(false);
      // The moving team holds briefly while its supporter fires.
      return goal_NewDefend(team, 255, 0, 1);
    }
    ai_MarkAllTeams(false);
    return nullptr;
  }
  // Reached only when no friend could supply smoke.
  for (AiTeam* r = ai_FirstSideRealTeam(enemy); r; r = r->nextSideReal)
    if (r->location && ai_FireAimedNear(r, team, waypoint)) return ai_Engage(team, r);
  return nullptr;
}

void ai_TeamMoved(AiTeam* team, int16_t tile, uint8_t element) {
  if (!team || tile < 0 || tile >= g_mapHeader.tileCount || element > 15) return;
  MapLocation n;
  loc_InitFromTileIndex(n, tile, element, nullptr);
  if (loc_IsInvalid(n)) return;
  // Runs before the location is updated, so distances are measured from the place the vehicle is
  // leaving.
  if (ai_IsVehicleType(team->type) && team->side < 2 && team->location)
    for (AiTeam* e = ai_FirstSideRealTeam(uint8_t(team->side ^ 1)); e; e = e->nextSideReal) {
      if (e->control != kControlAi || (e->flags & kTeamFixed) || !e->location || !e->instance || !team->instance)
        continue;
      if (loc_BlockDistance(*e->location, *team->location) > 1 || goal_IsOfType(e->steps, kGoalWaypoint)) continue;
      if (team_ThreatRating(*e->instance, nullptr, *team->instance, 40, 0, -1, 0, nullptr, -1) == 0)
        ai_EndSteps(e, kResultCancelled);
    }
  // The blocks' occupant sides, read while the team still stands at its old place.
  if (team->location) {
    if (ai_BlockOccupantBits(*team->location) == 2) ai_RecordBlockOccupantSide(*team->location);
    ai_RecordBlockOccupantSide(n);
  }
  if (team->location && SameBlock(*team->location, n) && team->location->place == n.place) {
    ai_FreeCandidates(team->candidates);
    team->candidates = nullptr;
  }
  // Has to be worked out before the new location is copied over the old one.
  const bool blockChanged = !team->location || !SameBlock(*team->location, n);
  if (team->location) loc_CopyValue(*team->location, n);
  if (blockChanged && team->orderGoal) {
    // Route and candidates were computed for the old block, so both are dropped and the order
    // returns to its first planning stage.
    path_FreeTeamRequest(team);
    team->orderGoal->planState = 0;
    ai_FreeCandidates(team->orderGoal->candidates);
    team->orderGoal->candidates = team->orderGoal->candidateCursor = nullptr;
  }
  ai_UpdateContacts();
  ai_MarkBlockThreatStale();
}

// Only answers whether fire would change the current step's style; nothing is altered. A step with
// posture 0 and speed 1 under a player's speed 1 order would become 2 and 2, so the answer is
// true.
bool ai_RecomputeMovementUnderFire(AiTeam* team) {
  if (!team || !team->steps || team->steps->type != kGoalWaypoint) return false;
  const Goal* order = team->orderGoal;
  int32_t P = order ? order->posture : 3, S = order ? order->speed : 3;
  // The move style of a team fired upon in this AI second.
  const int16_t fired = team->lastFiredUpon;
  team->lastFiredUpon = ai_Second();
  ai_ChooseMoveStyle(team, order ? order->arrivalPosture : 0, P, S);
  // Restored at once, or the rest of the AI would believe the team had really been shot at.
  team->lastFiredUpon = fired;
  return team->steps->posture != P || team->steps->speed != S;
}
