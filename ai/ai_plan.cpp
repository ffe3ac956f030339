// Self-directed planning: a team under AI control without an order decides by its type whether to
// engage, idle, stay or move; moving scores every block in three passes (the place, the threat balance
// there, the way there), searches a route to the choice and hands it to the movement goals. The work
// is spread over planning calls by the goal's plan state.
#include <algorithm>
#include <cstdlib>

#include "ai/ai.h"
#include "ai/ai_cmd.h"
#include "ai/ai_cand.h"
#include "ai/ai_start.h"
#include "map/loc.h"
#include "map/los.h"
#include "map/map.h"
#include "map/path.h"
#include "data/instance_types.h"
#include "sim/team_query.h"
#include "sim/readout.h"
#include "sim/team_state.h"

namespace {

// Indexed by Aggression, like the other four-entry tables here: at 0 an objective not held by the
// team's side weighs 10 and an own one nothing, at 3 the own one weighs 5 and the other 1.
constexpr int32_t kW1[4] = {0, 1, 4, 5};   // own-objective weight by aggression
constexpr int32_t kW2[4] = {10, 8, 2, 1};  // other-objective weight
// Divides tile cover into score points: cover 60 gives 6 at aggression 0 or 1 and 12 at 2 or 3.
constexpr int32_t kCoverDivisor[4] = {10, 10, 5, 5};
// Caps the candidates ai_ScoreThreats handles in one call; the goal's candidateCursor marks where
// the next call resumes.
constexpr int kThreatsPerCall = 12;
constexpr int kRoutesPerCall = 1002;

// Threat balance entries [enemy band][own band][aggression].
constexpr int8_t kBalance[5][5][4] = {
    {{3, 5, 6, 8}, {4, 6, 10, 12}, {5, 9, 12, 16}, {15, 11, 14, 18}, {20, 15, 15, 20}},
    {{2, 4, 6, 8}, {3, 5, 9, 10}, {7, 10, 12, 12}, {15, 12, 10, 14}, {18, 14, 11, 15}},
    {{0, 0, 1, 3}, {0, 1, 3, 4}, {5, 5, 5, 5}, {14, 10, 7, 7}, {16, 12, 9, 9}},
    {{-1, -2, -3, -6}, {0, 0, -1, -4}, {1, 1, 0, -2}, {7, 4, 2, 1}, {10, 8, 7, 3}},
    {{-2, -4, -5, -9}, {0, -1, -3, -7}, {0, 0, -2, -5}, {3, 1, -1, -3}, {6, 4, 1, -1}},
};

// Turns a difference into a table index from 0 to 4, with 2 for exactly zero. Callers divide by 5
// first, so a raw difference of 23 becomes 4 and band 3, while 25 becomes 5 and band 4.
int Band(int32_t x) { return x < -4 ? 0 : x < 0 ? 1 : x == 0 ? 2 : x <= 4 ? 3 : 4; }

bool SameBlock(const MapLocation& a, const MapLocation& b) {
  return a.blockColumn == b.blockColumn && a.blockRow == b.blockRow;
}
// Whole blocks; the integer division drops the remainder in sevenths.
int32_t D(const MapLocation& a, const MapLocation& b) { return map_BlockDistance7(a, b) / 7; }
int Index(const MapLocation& l) { return l.blockRow * g_blockColumns + l.blockColumn; }
bool Spotted(const AiTeam* t) { return (t->stateFlags & kStateSpotted) != 0; }
// Entries that are not real teams count as known enemies unless merely presumed; real ones need
// the spotted flag instead.
bool Contact(const AiTeam* t) { return t->real != 1 && !(t->stateFlags & kStatePresumed); }
uint8_t Enemy(const AiTeam* t) { return uint8_t(t->side ^ 1); }
// Classes above 3 fall back to 0, which keeps the index inside the per-class cost arrays.
uint8_t Class(const AiTeam* t) { return t->movementClass > 3 ? 0 : t->movementClass; }
// A missing goal or a value above 3 reads as 0, so the four-entry tables are not read past their
// end.
int Aggression(const Goal* g) { return g && g->aggression <= 3 ? g->aggression : 0; }

int32_t BlockCost(const MapLocation& l, uint8_t c) {
  const BlockInfo* b = map_BlockInfoAt(l.blockColumn, l.blockRow);
  return b ? b->tileCost[0][c] : kImpassableCost;
}

bool EnemyKnown(const AiTeam* team) {
  for (AiTeam* e = ai_FirstSideTeam(Enemy(team)); e; e = e->nextSideAll)
    if ((e->real == 1 && Spotted(e)) || Contact(e)) return true;
  return false;
}

// Tells where p is ordered to go, not where it stands: p may still be far from the block.
bool TeamAtGoalBlock(const AiTeam* p, const MapLocation& l) {
  const Goal* g = p->orderGoal;
  return g && (g->type == kGoalSelfDirected || g->type == kGoalMove) && g->location && SameBlock(*g->location, l);
}

// The goal ends with the result and is freed; the route request goes first.
void EndGoal(AiTeam* team, int32_t result) {
  path_FreeTeamRequest(team);
  Goal* g = team->orderGoal;
  // Detached before ai_GoalEnded runs, so code reached from there no longer finds the ending goal
  // through the team, while the goal itself stays readable until goal_Free.
  team->orderGoal = nullptr;
  if (g) ai_GoalEnded(g, result);
  goal_Free(g);
}

// Ends planning with a step that is already built. The order goal is freed here, so a caller must
// not use its old goal pointer afterwards.
Goal* Chosen(AiTeam* team, Goal* step, int32_t result) {
  EndGoal(team, result);
  ai_SetTeamConsidered(team, true);
  return step;
}

Goal* GiveUp(AiTeam* team) { return Chosen(team, goal_NewPause(team, 2), kResultCannotMove); }

// kind 1: targets to engage at once (spotted ones); kind 0: any target.
Goal* EngageBest(AiTeam* team, int kind) {
  AiTeam* t = ai_BestTarget(team, 0, kind == 1 ? 1 : 0);
  return t ? ai_Engage(team, t) : nullptr;
}

// Aims the goal at the main threat of its location.
void Aim(AiTeam* team, Goal* g) {
  if (!g->location) return;
  int32_t e, o, ow, ew;
  AiTeam* threat = ai_ForceBalanceAt(team, *g->location, e, o, ow, ew);
  g->target = threat;
  g->targetId = threat ? threat->id : int16_t(0);
  // Without a threat, without its location, or with both in one block there is no direction to
  // face; the 255 is then passed to loc_SetPlace as -1.
  const uint8_t f = threat && threat->location && !SameBlock(*threat->location, *g->location)
                        ? loc_FacingTo(*g->location, *threat->location)
                        : uint8_t(255);
  loc_SetPlace(*g->location, int8_t(f > 7 ? -1 : f));
}

// A temporary bias that only affects which candidates survive the cut in ai_ScorePositions; it is
// taken off again afterwards. Distance 2 gives 4, distance 10 gives -2.
int32_t DistanceBonus(int32_t d) {
  if (d <= 2) return 4;
  if (d <= 4) return 2;
  if (d <= 8) return 0;
  if (d <= 12) return -2;
  if (d <= 16) return -4;
  return -10;
}

// Combines how little exposed the way is (ease, 0 to 128) with its adjusted length m. At
// aggression 2, ease 100 and m 1 give 14 + 8 = 22, while m 6 gives 14 - 10 = 4. Higher aggression
// weighs ease more, by 7 instead of 13.
int32_t RouteTerm(int a, int32_t ease, int32_t m) {
  switch (a) {
    case 0:
      return ease / 13 + (m < 2 ? 5 : m <= 3 ? 3 : m <= 5 ? 0 : m <= 8 ? -4 : m <= 12 ? -6 : m <= 16 ? -10 : -20);
    case 1:
      return ease / 13 + (m <= 0    ? 5
                          : m == 1  ? 4
                          : m == 2  ? 3
                          : m == 3  ? 2
                          : m == 4  ? 0
                          : m == 5  ? -1
                          : m <= 10 ? -5
                                    : -15);
    case 2:
      return ease / 7 + (m <= 1 ? 8 : m == 2 ? 2 : m == 3 ? 1 : m == 4 ? 0 : m == 5 ? -1 : m <= 10 ? -10 : -25);
    default:
      return ease / 7 + (m <= 2    ? 6
                         : m == 3  ? 3
                         : m == 4  ? 1
                         : m == 5  ? -1
                         : m <= 8  ? -4
                         : m <= 12 ? -8
                         : m <= 16 ? -10
                                   : -20);
  }
}

}  // namespace

// ---- Position choice ----
int32_t ai_MembersHeadingTo(uint8_t side, const PositionCandidate& c, const AiTeam* team) {
  // Sums the members of other teams on the side that stand in the block or are bound for it. A
  // team that does both is counted once, and the asking team is left out so that the caller can
  // add its own members.
  int32_t n = 0;
  if (side > 1) return 0;
  for (AiTeam* p = ai_FirstSideRealTeam(side); p; p = p->nextSideReal) {
    if (p == team) continue;
    const Goal* h = p->steps;
    // Only the first of p's steps is looked at; a later waypoint in the block does not count.
    const bool heading = TeamAtGoalBlock(p, c.location) ||
                         (h && h->type == kGoalWaypoint && h->location && SameBlock(*h->location, c.location));
    if ((p->location && SameBlock(*p->location, c.location)) || heading) n += p->members;
  }
  return n;
}

// Stricter in one way than ai_MembersHeadingTo: one team is enough, but waypoint steps are ignored
// and only positions and order goals matter.
bool ai_BlockFree(const AiTeam* team, const PositionCandidate& c) {
  for (AiTeam* p = ai_FirstSideRealTeam(team->side); p; p = p->nextSideReal)
    if (p != team && ((p->location && SameBlock(*p->location, c.location)) || TeamAtGoalBlock(p, c.location)))
      return false;
  return true;
}

// Vehicle types pass anywhere. Others need cover of at least 53 or, where it is thinner, no threat
// facing (255) at the location.
bool ai_PositionSafe(const AiTeam* team, const MapLocation& l) {
  if (ai_IsVehicleType(team->type)) return true;
  return map_TileCoverForType(team->type, l, -1) >= 53 || ai_ThreatFacingAt(team, l, 0) == 255;
}

// Builds the set of blocks the team may plan into; the caller takes it over. With restrict set it
// also writes kGoalAttributeBlocks and kGoalNearVictory into the order goal, and ai_RejectPosition
// reads them, so this must run before candidates are filtered. Null only when the team or its
// location is missing.
BlockSet* ai_AllowedBlocks(AiTeam* team, uint8_t restrict) {
  if (!team || !team->location) return nullptr;
  ai_UpdateOccupancy(team);
  BlockSet* allowed = los_NewBlockSet();
  const uint8_t c = Class(team);
  // Only the tracked kinds that clear hazards may plan into a block with hazardous tiles.
  const bool avoidsHazards = !ai_IsFlaggedTrackedTeam(team);
  for (int r = 0; r < g_blockRows; ++r)
    for (int col = 0; col < g_blockColumns; ++col) {
      MapLocation l;
      loc_InitBlockCentre(l, int8_t(col), int8_t(r));
      // A block holds at most 9 in total: footprint 3 fits beside an occupancy of 6 but not 7.
      // Costs from 1000 up count as closed.
      if (team->footprint + ai_BlockOccupancy(l) > 9 || BlockCost(l, c) >= 1000) continue;
      const BlockInfo* info = map_BlockInfoAt(int8_t(col), int8_t(r));
      if (avoidsHazards && info && info->anyHazardous) continue;
      allowed->Set(r * g_blockColumns + col);
    }
  Goal* g = team->orderGoal;
  if (restrict && g && team->side < 2) {
    const uint8_t leading = ai_LeadingSide();
    const bool leads = leading == team->side, strong = ai_SideLacksTripleOdds(team->side) != 0;
    // Class 0 teams of a side that is leading or strong, already standing on a tile with a
    // non-negative attribute, are limited to blocks that have such a tile.
    if ((leads || strong) && team->movementClass == 0 && ai_EngageableVictoryLocations(team) > 2 &&
        loc_TileAttribute(*team->location) >= 0)
      g->flags |= kGoalAttributeBlocks;
    bool enemyKnown = false;
    for (AiTeam* e = ai_FirstSideTeam(Enemy(team)); e && !enemyKnown; e = e->nextSideAll)
      enemyKnown = (e->real == 1 && Spotted(e)) || Contact(e);
    if (!enemyKnown && !leads) {
      // With no enemy known and the side not ahead, the search is drawn to the victory locations.
      // The other branch clears the flag, so a value from an earlier round does not linger.
      g->flags |= kGoalNearVictory;
    } else {
      g->flags &= ~kGoalNearVictory;
      bool threatened = false;
      for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v && !threatened; v = ai_NextVictoryLocation(v))
        threatened = v->location && ai_ThreatToLocation(Enemy(team), *v->location) != nullptr;
      if (!leads && !strong && threatened) {
        // A side that is neither leading nor strong, with a victory location threatened, keeps
        // only blocks in the union of the sets taken from the known enemies' locations. If no
        // known enemy has a location the union is empty and just the team's own block remains.
        BlockSet* inSight = los_NewBlockSet();
        for (AiTeam* e = ai_FirstSideTeam(Enemy(team)); e; e = e->nextSideAll) {
          if (!((e->real == 1 && Spotted(e)) || Contact(e)) || !e->location) continue;
          if (const BlockSet* s = ai_BlockSetOf(*e->location, team->tall, 0)) los_OrBlockSets(inSight, s, 0);
        }
        los_AndBlockSets(allowed, inSight, 0);
        delete inSight;
      }
    }
  }
  // Set last, after all narrowing, so staying put remains possible even where the block is full,
  // hazardous or outside the union.
  allowed->Set(Index(*team->location));
  return allowed;
}

bool ai_RejectPosition(const AiTeam* team, const PositionCandidate& c, const BlockSet& allowed) {
  // The team's own block passes before any other test, so staying is still scored when everything
  // else is refused.
  if (SameBlock(c.location, *team->location)) return false;
  const int i = Index(c.location);
  // Needs the route request made in plan state 0; without its area every block but the team's own
  // is rejected.
  if (!team->route || !team->route->area || !team->route->area->Has(i) || !allowed.Has(i)) return true;
  const Goal* g = team->orderGoal;
  if (g && (g->flags & kGoalNearVictory)) {
    bool near = false;
    for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v && !near; v = ai_NextVictoryLocation(v)) {
      if (!v->location) continue;
      const int32_t d = D(*v->location, c.location);
      // Up to distance 3 is near outright, 4 to 6 only with sight of the victory location, and 7
      // or more never.
      near = d < 4 || (d <= 6 && ai_BlocksSee(*v->location, team->tall, team->tall, c.location));
    }
    if (!near) return true;
  }
  if (g && (g->flags & kGoalAttributeBlocks) && loc_BlockMaxAttribute(c.location) < 0) return true;
  MapLocation centre;
  loc_InitFromBlock(centre, c.location.blockColumn, c.location.blockRow, -1, 5, nullptr);
  if (!ai_PositionSafe(team, centre)) return true;
  if (BlockCost(c.location, Class(team)) >= 1000) return true;
  const int t = team->type;
  const int32_t d = D(*team->location, c.location);
  // These types stay within 2 blocks of where they stand, and group 4 within 4. The type test
  // returns first, so a listed type in group 4 keeps the tighter limit.
  if (t == 7 || (t >= 14 && t <= 16) || t == 20) return d >= 3;
  if (team->group == 4) return d >= 5;
  return false;
}

// First scoring pass: collects the map's blocks, drops the rejected ones, scores each place by
// itself and keeps a limited share. Returns 1 with a list stored in the goal; 0 sends planning
// back to state 0.
uint8_t ai_ScorePositions(AiTeam* team) {
  Goal* G = team ? team->orderGoal : nullptr;
  if (!G || !team->location) return 0;
  const int a = Aggression(G);
  PositionCandidate* list = ai_CandidatesInRect(map_BlockRect(*team->location, -1));
  if (!list) return 0;
  BlockSet* allowed = ai_AllowedBlocks(team, 1);
  // Walking by the address of the link lets the head be removed like any other entry.
  PositionCandidate** at = &list;
  while (*at) {
    if (!allowed || ai_RejectPosition(team, **at, *allowed)) {
      PositionCandidate* c = *at;
      *at = c->next;
      // ai_FreeCandidates takes a whole chain, so the entry is cut off first or the rest of the
      // list would go with it.
      c->next = nullptr;
      ai_FreeCandidates(c);
    } else {
      at = &(*at)->next;
    }
  }
  delete allowed;
  ai_FreeCandidates(G->candidates);
  G->candidates = list;
  const bool final = ai_InFinalPhase() != 0;
  for (PositionCandidate* c = list; c; c = c->next) {
    int32_t s = 0;
    if (SameBlock(c->location, *team->location)) {
      // Value of staying. At aggression 2, with no threat in the block and an enemy aiming at the
      // team, this gives 1 + 1 + 2 + 2 = 6; at aggression 0 the same case gives -1.
      s = 1;
      if (ai_BlockEnemyThreat(team->side, c->location, team->movementClass) < 1) s += 1;
      if (ai_IsTargetOfEnemy(team)) s += 2;
      s += a == 0 ? -5 : a == 2 ? 2 : a == 3 ? -2 : 0;
    } else if (G->location && SameBlock(c->location, *G->location)) {
      // The goal's present destination gets a small bonus over equal places.
      s = 3;
    }
    MapLocation centre;
    loc_InitFromBlock(centre, c->location.blockColumn, c->location.blockRow, -1, 5, nullptr);
    s += map_TileCoverForType(team->type, centre, -1) / kCoverDivisor[a];
    bool hasVictory = false;
    for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v)) {
      if (v->blockColumn != c->location.blockColumn || v->blockRow != c->location.blockRow) continue;
      hasVictory = true;
      const bool own = v->owner == int8_t(team->side);
      const int32_t W = own ? kW1[a] : kW2[a];
      const bool far = D(*team->location, c->location) > 2, free = ai_BlockFree(team, *c);
      // Near means within 2 blocks. For an objective not held by the side at aggression 0, W is
      // 10: before the final phase it adds 10 when far and 20 when near; in the final phase 40 or
      // 50 when far and 50 or 60 when near, the higher figure if no other own team claims the
      // block.
      if (!final)
        s += far ? W : 2 * W;
      else if (far)
        s += own ? (free ? 4 : 3) * kW1[a] : (free ? 5 : 4) * kW2[a];
      else
        s += (free ? 6 : 5) * W;
    }
    if (!hasVictory && ai_RecordAtBlock(Enemy(team), c->location)) s -= 5;
    const BlockInfo* b = map_BlockInfoAt(c->location.blockColumn, c->location.blockRow);
    if (b && (b->aiFlags & kBlockHazardFlag)) s -= 30;
    const int32_t h = ai_MembersHeadingTo(team->side, *c, team), l = team->members;
    // Crowding costs 2 points per member beyond 10: 8 others and 4 own members make 12, so 20 - 8
    // - 16 = -4.
    if (h + l > 10) s += 20 - 2 * l - 2 * h;
    c->score = int16_t(std::clamp<int32_t>(s, -32768, 32767));
    // Keeps the place score without the distance bonus; the later passes subtract it to work out
    // their own share.
    c->carried[0] = c->score;
    c->score = int16_t(c->score + DistanceBonus(D(*team->location, c->location)));
  }
  int32_t n = 0;
  for (AiTeam* t = ai_FirstRealTeam(); t; t = t->nextReal) n += t->control == kControlAi ? 1 : 0;
  // About 300 candidates are shared among the AI teams of both sides: 10 teams get 30 each. With
  // none counted, 20 stands in, which avoids a division by zero and gives 15.
  if (n == 0) n = 20;
  list = ai_KeepFirstCandidates(ai_SortCandidates(G->candidates, 1, 0), int16_t(300 / n));
  // The bonus has done its work in the cut. Taking it off restores the place score, so distance is
  // not counted again beside the route pass.
  for (PositionCandidate* c = list; c; c = c->next)
    c->score = int16_t(c->score - DistanceBonus(D(*team->location, c->location)));
  G->candidates = list;
  // An old cursor could point into the list freed above.
  G->candidateCursor = nullptr;
  if (list) return 1;
  G->planState = 0;
  return 0;
}

// Second pass: adds the threat balance at each candidate, at most kThreatsPerCall per call. It
// returns 0 while candidates remain, and also when it ends the search itself by setting plan state
// 6; 1 means the route pass may follow.
uint8_t ai_ScoreThreats(AiTeam* team) {
  Goal* G = team ? team->orderGoal : nullptr;
  if (!G || !team->location || team->side > 1) return 1;
  const int a = Aggression(G);
  const uint8_t leading = ai_LeadingSide();
  // b is what a place without a threat loses. A side that is behind at aggression 0 pays 5 + 3 =
  // 8; a leading side at aggression 3 gets 0 - 5, so the quiet place gains 5.
  int32_t b = leading == 255 ? 2 : leading == team->side ? 0 : 5;
  b += a <= 1 ? 3 : a == 2 ? -2 : -5;
  int32_t eRef, oRef, w1, w2;
  ai_ForceBalance(team->side, eRef, oRef, w1, w2);
  PositionCandidate* c = G->candidateCursor ? G->candidateCursor : G->candidates;
  for (int k = 0; c && k < kThreatsPerCall; ++k, c = c->next) {
    int32_t e, o, ow, ew;
    MapLocation at;
    loc_InitFromBlock(at, c->location.blockColumn, c->location.blockRow, -1, 5, nullptr);
    AiTeam* threat = ai_ForceBalanceAt(team, at, e, o, ow, ew);
    int32_t s = c->score + (threat ? 2 : -b);
    // Compares the local forces with the side-wide reference. An enemy value 12 below it gives -2
    // and band 1, an own value 30 above gives 6 and band 4, so aggression 0 adds 18. Differences
    // under 5 either way fall in the middle band.
    s += kBalance[Band((e - eRef) / 5)][Band((o - oRef) / 5)][a];
    c->score = int16_t(std::clamp<int32_t>(s, -32768, 32767));
    c->score2 = threat ? 1 : 0;  // a main threat was found here
    c->carried[1] = int16_t(c->score - c->carried[0]);
  }
  if (c) {
    G->candidateCursor = c;
    return 0;
  }
  G->candidateCursor = nullptr;
  G->candidates = ai_SortCandidates(ai_DropCandidatesAtOrBelow(G->candidates, -100), 1, 0);
  const PositionCandidate* own = ai_FindCandidate(G->candidates, *team->location);
  // Only a main threat at the team's own block makes its score a bar for the others; otherwise the
  // whole list goes on.
  if (!own || !own->score2 || !G->candidates) return 1;
  // The list is sorted, so its head is the best. A tie is enough to stay: the goal takes the
  // team's location, the list is freed and the route stages are skipped.
  if (own->score >= G->candidates->score) {
    loc_CopyValue(*G->location, *team->location);
    ai_FreeCandidates(G->candidates);
    G->candidates = nullptr;
    G->planState = 6;
    return 0;
  }
  // Entries equal to the own block or better survive: with an own score of 12, those at 11 or less
  // go.
  G->candidates = ai_DropCandidatesAtOrBelow(G->candidates, int16_t(own->score - 1));
  return 1;
}

// Estimates the way by stepping straight toward the target block, without a path search. False
// means a step failed or left the map; the outputs then hold the sums up to that point.
bool ai_WalkCost(const AiTeam* team, const MapLocation& to, int32_t& cost, int32_t& exposure, int32_t& steps) {
  cost = exposure = steps = 0;
  if (!team->location) return false;
  MapLocation walk;
  loc_InitBlockCentre(walk, team->location->blockColumn, team->location->blockRow);
  const uint8_t c = Class(team);
  for (int guard = 0; guard < 4 * kMaxMapColumns && !SameBlock(walk, to); ++guard) {
    const uint8_t h = loc_StepBlockToward(walk, to);
    const BlockInfo* b = map_BlockInfoAt(walk.blockColumn, walk.blockRow);
    if (h > 7 || !b) return false;
    // The cost is read from the side by which the block is entered, opposite to the heading: going
    // 2 enters through side 6.
    cost += b->neighbourCost[(h + 4) % 8][c];
    exposure += b->exposure[0][c];
    ++steps;
  }
  return true;
}

// Third pass: adds the worth of the way, then fixes the goal's location. It returns 0 while
// candidates remain and 1 once a destination is set.
uint8_t ai_ScoreRoutes(AiTeam* team) {
  Goal* G = team ? team->orderGoal : nullptr;
  if (!G || !team->location || team->side > 1) return 1;
  const int a = Aggression(G);
  bool S = false;
  for (AiTeam* p = ai_FirstSideRealTeam(team->side); p && !S; p = p->nextSideReal) S = Spotted(p);
  const bool T = Spotted(team);
  PositionCandidate* c = G->candidateCursor ? G->candidateCursor : G->candidates;
  for (int k = 0; c && k < kRoutesPerCall; ++k, c = c->next) {
    int32_t A = 0, B = 0, e = 0;
    const bool walked = ai_WalkCost(team, c->location, A, B, e);
    // Average exposure per block entered. Values outside 0 to 128 count as the worst, 128, so the
    // ease passed on stays in range.
    int32_t f = e < 1 ? B : B / e;
    if (f < 0 || f > 128) f = 128;
    int32_t t = team->mobility == 0 ? A : A / team->mobility;
    // Time is cost over mobility but at least one per block: cost 30 with mobility 5 over 4 blocks
    // gives 6.
    t = std::max(t, e);
    // A spotted team takes the full time, an unspotted one 1 less if another own team is spotted,
    // and 2 less if none is. A time of 6 becomes 6, 5 or 4.
    const int32_t m = S && !T ? t - 1 : S && T ? t : t - 2;
    c->score = int16_t(std::clamp<int32_t>(c->score + RouteTerm(a, 128 - f, m), -32768, 32767));
    // Kept beside the score to order ties. Failed walks and costs above 14000 are stored as 13999,
    // which fits 16 bits.
    c->score1 = int16_t(!walked || A < 0 || A > 14000 ? 13999 : A);
    c->carried[3] = c->score;
    c->carried[2] = int16_t(c->score - c->carried[1] - c->carried[0]);
  }
  if (c) {
    G->candidateCursor = c;
    return 0;
  }
  G->candidateCursor = nullptr;
  PositionCandidate* list = ai_SortCandidates(G->candidates, 1, 0);
  const PositionCandidate* here = G->location ? ai_FindCandidate(list, *G->location) : nullptr;
  // If the goal's present location is still a candidate, only equal or better ones stay; otherwise
  // the bar is -9.
  const int16_t threshold = here ? here->score : int16_t(-9);
  list = ai_SortCandidateTies(ai_DropCandidatesAtOrBelow(list, int16_t(threshold - 1)), 0, 1);
  G->candidates = list;
  if (list) {
    loc_CopyValue(*G->location, list->location);
    for (int i = 0; i < 4; ++i) G->chosenScores[i] = list->carried[i];
  } else {
    // With no candidate left the goal falls back to the team's own block with zero scores, so
    // later states still have a location to work on.
    loc_InitFromBlock(*G->location, team->location->blockColumn, team->location->blockRow, -1, 5, nullptr);
    for (int16_t& v : G->chosenScores) v = 0;
  }
  Aim(team, G);
  return 1;
}

// ---- Planning ----
bool ai_OutOfCover(const AiTeam* t) {
  if (!t || t->movementClass != 0 || t->type == 7 || t->control != kControlAi || !t->location) return false;
  return map_TileCoverForType(t->type, *t->location, -1) <= 52;
}

// Replaces the team's route request with one for the goal's location. It only sets the request up;
// path_Search is run in plan state 4.
void ai_RequestRoute(AiTeam* team) {
  if (!team || !team->location || !team->orderGoal) return;
  BlockSet* allowed = ai_AllowedBlocks(team, 0);
  if (!allowed) return;
  // An enemy outside class 0, not fixed and in a neighbouring block, against which this team's
  // rating is 0, closes its own block and the eight around it to the route.
  for (AiTeam* q = ai_FirstSideRealTeam(Enemy(team)); q && team->side < 2; q = q->nextSideReal) {
    if (q->movementClass == 0 || (q->flags & kTeamFixed) || !q->location || !q->instance || !team->instance) continue;
    if (loc_BlockDistance(*q->location, *team->location) > 1 || SameBlock(*q->location, *team->location)) continue;
    if (team_ThreatRating(*team->instance, nullptr, *q->instance, 40, 0, -1, 0, nullptr, -1) != 0) continue;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int c = q->location->blockColumn + dc, r = q->location->blockRow + dr;
        if (c >= 0 && r >= 0 && c < g_blockColumns && r < g_blockRows) {
          const int i = r * g_blockColumns + c;
          // Clears one bit of the set: block 19 is bit 3 of byte 2.
          allowed->bytes[size_t(i / 8)] &= uint8_t(~(1u << (i % 8)));
        }
      }
  }
  const Goal* G = team->orderGoal;
  // Set after the closing loop, because a neighbouring enemy's nine blocks include the team's own;
  // start and destination must stay open.
  allowed->Set(Index(*team->location));
  if (G->location && loc_IsOnBlockGrid(*G->location)) allowed->Set(Index(*G->location));
  path_FreeTeamRequest(team);
  const int16_t weight = (team->movementClass == 1 || team->movementClass == 2) ? 0 : 4;
  team->route = path_NewRequest(*team->location, weight, allowed, team->side, team->movementClass, team->type,
                                G->location, nullptr, ai_IsFlaggedTrackedTeam(team) ? 1 : 0);
}

namespace {

// A command team's move toward the weakest-willed own team outside its command reach; null when it
// stays.
Goal* MoveTowardWeakTeam(AiTeam* team) {
  Goal* G = team->orderGoal;
  if (!team->location || !team->instance || !G || !G->location || team->side > 1) return nullptr;
  const TeamStateExtra* extra = team_Extra(*team->instance);
  const int32_t r = team_CommandRadius(extra ? extra->ownCommandLevel : 0) / 8;
  AiTeam* q = nullptr;
  int32_t qm = 0, qRank = 0, near = 0;
  for (AiTeam* p = ai_FirstSideRealTeam(team->side); p; p = p->nextSideReal) {
    if ((p->type >= 17 && p->type <= 19) || !p->location || !p->instance) continue;
    // Steps of three tiles needed to come within reach, rounded up: distance 10 with radius 4
    // gives (10 - 4 + 2) / 3 = 2. Zero or less means already in reach, which only raises the near
    // count.
    const int32_t m = (loc_TileDistance(*team->location, *p->location) - r + 2) / 3;
    if (m <= 0) {
      ++near;
      continue;
    }
    const int32_t band = sim_ValueBand(p->instance->morale);
    if (band > 2) continue;
    // The lowest sum of steps and morale band wins, and the shorter way breaks a tie; bands above
    // 2 were skipped.
    if (!q || m + band < qRank || (m + band == qRank && m < qm)) q = p, qm = m, qRank = m + band;
  }
  // The chance to stay grows with the teams already in reach: 10 percent with none, 40 with three,
  // certain from nine.
  if (!q || ai_Random() % 100 < 10 * near + 10) return nullptr;
  const int16_t weight = team->type == 17 ? int16_t(Spotted(team) ? 3 : 2) : int16_t(1);
  // Remembered on the goal for its last plan state, where 11 makes the team hide instead of
  // defend.
  if (weight > 2) G->arrivalPosture = 11;
  MapLocation point(*team->location);
  for (int32_t i = 0; i < qm; ++i)
    if (loc_StepBlockToward(point, *q->location) > 7) return nullptr;
  path_FreeTeamRequest(team);
  team->route = path_NewRequest(*team->location, weight, ai_AllowedBlocks(team, 1), team->side, team->movementClass,
                                team->type, &point, nullptr, ai_IsFlaggedTrackedTeam(team) ? 1 : 0);
  // The search gets one call only: unfinished or without a route counts as failure. The goal's
  // location is changed after this test, so a failed try leaves it as it was.
  if (path_Search(team->route) != 1 || team->route->first < 0) {
    path_FreeTeamRequest(team);
    return nullptr;
  }
  loc_CopyValue(*G->location, point);
  return ai_StepsFromRoute(team);
}

}  // namespace

// Null lets ai_PlanSelfDirected go on with the general planning. Type 17 gets that far only if the
// order goal is gone, since it otherwise ends with an idle goal; types 18 and 19 can fall through.
Goal* ai_PlanCommandType(AiTeam* team) {
  if (!team) return nullptr;
  if (ai_Second() <= 5) {
    Goal* g = EngageBest(team, 0);
    return g ? g : goal_NewIdle(team);
  }
  if (team->lastFiredUpon == ai_Second() && ai_OutOfCover(team))
    if (Goal* g = EngageBest(team, 1)) return g;
  const Goal* G = team->orderGoal;
  if (Goal* g = MoveTowardWeakTeam(team)) return g;
  // The route's steps may have ended the order goal: nothing more is planned for it now.
  if (team->orderGoal != G) return nullptr;
  if (Goal* g = EngageBest(team, 0)) return g;
  return team->type == 17 ? goal_NewIdle(team) : nullptr;
}

// Ends the order goal once the team is within one block of it and looks for something to engage.
// When the team is farther away it returns null and leaves the goal alone.
Goal* ai_ArriveNearGoal(AiTeam* team) {
  Goal* G = team ? team->orderGoal : nullptr;
  if (!G || !G->location || !team->location || loc_BlockDistance(*team->location, *G->location) > 1) return nullptr;
  // Copied because EndGoal frees the goal together with its location.
  const MapLocation kept(*G->location);
  EndGoal(team, kResultArrivedNear);
  if (Goal* g = EngageBest(team, 1)) return g;
  if (!SameBlock(*team->location, kept) || team->location->place != kept.place) {
    const MapLocation here(*team->location);
    // The team is put at the planned location just for the target query, so a target visible from
    // there is found too. The real location is restored before anything acts on the result.
    loc_CopyValue(*team->location, kept);
    AiTeam* t = ai_BestTarget(team, 0, 1);
    loc_CopyValue(*team->location, here);
    if (t) return ai_Engage(team, t);
  }
  if (!(team->stateFlags & kStateFireKind2)) {
    AiTeam* t = ai_BestTarget(team, 0, 0);
    if (t && !(t->stateFlags & kStatePresumed)) {
      if (ai_SeeEachOther(team, t)) return ai_NewApproachGoal(team, t);
      if (team->type != 7 && team->type != 20) return ai_Engage(team, t);
    }
  }
  return nullptr;
}

namespace {

// The reserve rule: the side's weakest cohesive teams of types 1 and 2 stay back.
int32_t ReserveCount(const AiTeam* team) {
  const int8_t computer = ai_ComputerSide();
  const uint8_t plan = ai_SidePlan(team->side);
  if (computer == int8_t(team->side) && ((plan >= 1 && plan <= 7) || (plan >= 9 && plan <= 17)))
    return ai_CommanderReserveCount(team->side);
  int32_t count = 0;
  for (AiTeam* p = ai_FirstSideRealTeam(team->side); p; p = p->nextSideReal) {
    p->flags &= ~kTeamReserve;
    if ((p->type == 1 || p->type == 2) && p->cohesive) ++count;
  }
  // A quarter, but at least two and never more than exist: 12 teams give 3, 5 give 2, 1 gives 1.
  const int32_t want = std::min(std::max(count / 4, int32_t(2)), count);
  int32_t picked = 0;
  for (; picked < want; ++picked) {
    AiTeam* best = nullptr;
    // Each round flags the weakest team not yet flagged with strength under 3000; when none is
    // left, fewer than wanted are returned.
    for (AiTeam* p = ai_FirstSideRealTeam(team->side); p; p = p->nextSideReal)
      if ((p->type == 1 || p->type == 2) && p->cohesive && !(p->flags & kTeamReserve) &&
          ai_TeamFullStrength(p) < 3000 && (!best || ai_TeamFullStrength(p) < ai_TeamFullStrength(best)))
        best = p;
    if (!best) break;
    best->flags |= kTeamReserve;
  }
  return picked;
}

// Null here does not mean staying: the caller then starts the position search.
Goal* FootChoice(AiTeam* team) {
  if (team->lastFiredUpon == ai_Second() && ai_OutOfCover(team))
    if (Goal* g = EngageBest(team, 1)) return g;
  const int32_t cover = map_TileCoverForType(team->type, *team->location, -1);
  if (ai_SpottedTeamCount(Enemy(team)) == 0) {
    const int32_t reserve = ReserveCount(team);
    if (team->flags & kTeamReserve) return nullptr;
    const int16_t now = ai_Second();
    // With a reserve in place, the unflagged teams defend where cover is 52 or more. Without one,
    // time decides: type 1 defends before second 4, type 2 before 2, others before 6.
    if (reserve > 0 ? cover > 51
                    : ((team->type == 1 && now < 4) || (team->type == 2 && now < 2) ||
                       (team->type != 1 && team->type != 2 && now < 6)))
      return goal_NewDefend(team, 255, 0, 1);
  }
  if (loc_TileAttribute(*team->location) < 0) return nullptr;
  if (ai_SidePosture(team->side) <= 2) return nullptr;
  const int32_t teams = ai_RealTeamCount(team->side);
  const int32_t b = team->type == 6 ? teams * 2 / 3 : teams / 2;
  const int32_t enemyShown = ai_SpottedTeamCount(Enemy(team)) + ai_LostTeamCount(Enemy(team));
  const int32_t ownShown = ai_SpottedTeamCount(team->side) + ai_LostTeamCount(team->side);
  // With 12 teams b is 6, or 8 for type 6. Once 7 enemies and 6 own teams are spotted or lost, a
  // team with b of 6 goes on to the position search.
  if (b < enemyShown && ownShown >= b) return nullptr;
  Goal* g = EngageBest(team, 0);
  return g ? g : goal_NewIdle(team);
}

// The first spotted enemy (or contact) the team sees in its threat range that passes the filter.
template <class Filter>
bool EnemyInThreatRange(const AiTeam* team, Filter filter) {
  for (AiTeam* e = ai_FirstSideTeam(Enemy(team)); e; e = e->nextSideAll) {
    if (!((e->real == 1 && Spotted(e)) || Contact(e)) || !e->location || !filter(e)) continue;
    if (ai_SeeEachOther(team, e) && ai_InThreatRange(team, *team->location, *e->location)) return true;
  }
  return false;
}

Goal* TypeChoice(AiTeam* team) {
  const int t = team->type;
  // Vehicle types count as hidden even when spotted.
  const bool hidden = !Spotted(team) || ai_IsVehicleType(t);
  const bool plainTile = loc_TileAttribute(*team->location) < 0;
  auto engageOrIdle = [&]() -> Goal* {
    if (!(hidden && plainTile)) return nullptr;
    if (Goal* g = EngageBest(team, 1)) return g;
    return ai_Second() < 15 ? goal_NewIdle(team) : nullptr;
  };
  if (t <= 6 || t == 17) return FootChoice(team);
  if (t == 7 || t == 20) return engageOrIdle();
  if ((t >= 8 && t <= 10) || t == 18) {
    if (team->stateFlags & kStateFireKind2) return engageOrIdle();
    return EnemyInThreatRange(team, [](const AiTeam*) { return true; }) ? EngageBest(team, 1) : nullptr;
  }
  if ((t >= 11 && t <= 13) || t == 19)
    return EnemyInThreatRange(team, [](const AiTeam* e) { return ai_IsArmourThreatType(e->type); })
               ? EngageBest(team, 1)
               : nullptr;
  if (t >= 14 && t <= 16) {
    if (EnemyInThreatRange(team, [](const AiTeam* e) { return e->movementClass == 3; }))
      if (Goal* g = EngageBest(team, 1)) return g;
    return ai_SidePosture(team->side) >= 3 ? goal_NewIdle(team) : nullptr;
  }
  return nullptr;
}

// Another candidate after the route to the chosen one failed; none left: the goal ends with a pause.
Goal* NextCandidate(AiTeam* team, Goal* G) {
  G->candidates = ai_RemoveCandidateAt(G->candidates, *G->location);
  if (!G->candidates) {
    path_FreeTeamRequest(team);
    return GiveUp(team);
  }
  loc_CopyValue(*G->location, G->candidates->location);
  Aim(team, G);
  // State 3 runs the remaining list through ai_ScoreRoutes again, where the score of this new
  // location becomes the bar.
  G->planState = 3;
  G->candidateCursor = nullptr;
  return nullptr;
}

}  // namespace

// Runs one plan state per call: 0 decides between acting on the spot and moving, 1 to 3 score, 4
// searches the route, 5 turns it into steps and the rest handles arrival. Null means no step yet;
// a returned step is the team's next action. The working data stays on the goal and in team->route
// between calls.
Goal* ai_PlanSelfDirected(AiTeam* team) {
  Goal* G = team ? team->orderGoal : nullptr;
  if (!G || G->type != kGoalSelfDirected || !team->location || !G->location || team->side > 1) return nullptr;
  ai_YieldTimeSlice();
  const int8_t computer = ai_ComputerSide();
  const uint8_t plan = ai_SidePlan(team->side);
  // Asked in every state, so a commander goal can take over from a half-finished search.
  if (computer == int8_t(team->side) && ((plan >= 1 && plan <= 7) || (plan >= 9 && plan <= 17)) && team->group <= 4) {
    const uint8_t mission = ai_GroupMission(team->side, team->group);
    if (mission <= 6 || mission == 8)
      if (Goal* g = ai_CommanderGoalForTeam(team)) return g;
  }
  switch (G->planState) {
    case 0: {
      ai_UpdateFireKinds(team);
      G->candidateCursor = nullptr;
      if (team->type >= 17 && team->type <= 19) {
        if (Goal* step = ai_PlanCommandType(team)) {
          // Unlike in Chosen, the order goal is not ended here: a command move has stored its
          // destination and arrival posture in it.
          path_FreeTeamRequest(team);
          ai_SetTeamConsidered(team, true);
          return step;
        }
        if (team->orderGoal != G) return nullptr;
      }
      if (team->mobility == 0) {
        if (Goal* step = EngageBest(team, 1)) return Chosen(team, step, kResultReplaced);
        return GiveUp(team);
      }
      Goal* choice = nullptr;
      if (!EnemyKnown(team)) {
        const int a = Aggression(G);
        static const int32_t kBase[4] = {26, 52, 110, 110};
        // Chance of idling, out of 128. A vehicle type at aggression 1 has 52 - 26 = 26, about one
        // in five; a base of 128 or more always idles, and zero or less never does.
        int32_t base = kBase[a];
        if (team->movementClass == 0 && map_TileCoverForType(team->type, *team->location, -1) < 52) base -= 33;
        const int t = team->type;
        if (t == 7 || (t >= 14 && t <= 16) || t == 20) base += 33;
        if (ai_IsVehicleType(t)) base -= a >= 2 ? 13 : 26;
        if (ai_Random() % 128 < base) choice = goal_NewIdle(team);
      }
      if (!choice) choice = TypeChoice(team);
      if (choice) return Chosen(team, choice, kResultReplaced);
      // Must come before state 1, which rejects every block but the team's own without a route
      // area.
      ai_RequestRoute(team);
      G->planState = 1;
      return nullptr;
    }
    case 1:
      if (ai_ScorePositions(team))
        G->planState = 2;
      else
        G->planState = 0;
      G->candidateCursor = nullptr;
      return nullptr;
    case 2:
      // The state is checked again because ai_ScoreThreats may have jumped to 6 itself.
      if (ai_ScoreThreats(team) && G->planState == 2) G->planState = 3;
      return nullptr;
    case 3:
      if (!ai_ScoreRoutes(team)) return nullptr;
      // Another place or element within the same block still counts as a move.
      if (SameBlock(*G->location, *team->location) && G->location->place == team->location->place &&
          G->location->element == team->location->element) {
        ai_FreeCandidates(G->candidates);
        G->candidates = nullptr;
        G->planState = 6;
      } else {
        G->planState = 4;
      }
      return nullptr;
    case 4: {
      if (!team->route) ai_RequestRoute(team);
      PathResult* r = team->route;
      if (!r) return GiveUp(team);
      // The request dates from before the destination was chosen, so its goal is swapped and the
      // old records are released, which makes the search start afresh. All three goal pointers
      // share one object, so only goals is deleted.
      if (!r->goals || r->goals->tileIndex != G->location->tileIndex || !r->target) {
        // The request's goal becomes the chosen position.
        delete r->goals;
        r->goals = r->target = r->lastGoal = new MapLocation(*G->location);
        r->origin = nullptr;
        path_ReleaseRecordChain(r->first);
        r->first = -1;
      }
      const uint8_t done = path_Search(r);
      if (done && r->first >= 0) {
        G->planState = 5;
        return nullptr;
      }
      // An unfinished search goes on at the next call; a finished one without a route gives up
      // this candidate.
      if (!done && r->target) return nullptr;
      return NextCandidate(team, G);
    }
    case 5: {
      if (loc_TileDistance(*team->location, *G->location) <= 1) {
        G->planState = 6;
        return nullptr;
      }
      // The route is only valid from the block it starts in; a team that has left it plans again
      // from the beginning.
      if (!team->route || !team->route->start || !SameBlock(*team->location, *team->route->start)) {
        G->planState = 0;
        return nullptr;
      }
      Goal* steps = ai_StepsFromRoute(team);
      // If building the steps ended the order goal, G may be freed already and must not be
      // touched.
      if (!steps) return team->orderGoal == G ? NextCandidate(team, G) : nullptr;
      ai_FreeCandidates(G->candidates);
      G->candidates = nullptr;
      if (steps->type == kGoalWaypoint)
        for (Goal* s = steps; s; s = s->next)
          if (s->type == kGoalWaypoint && s->value > G->value) s->value = G->value;
      G->planState = 6;
      return steps;
    }
    default: {
      if (team->type >= 17 && team->type <= 19) {
        // Built before EndGoal, since arrivalPosture is read from the goal being freed.
        Goal* step = G->arrivalPosture == 11 ? goal_NewHide(team, 3, 255) : goal_NewDefend(team, 255, 1, 3);
        EndGoal(team, kResultDone);
        return step;
      }
      Goal* step = ai_ArriveNearGoal(team);
      // A type 4 team does not go more than one block for a fire goal or an attack on a class 0
      // target; it hides instead.
      if (step && team->type == 4 &&
          (step->type == kGoalFireAt ||
           (step->type == kGoalAttackTeam && step->target && step->target->movementClass == 0)) &&
          step->origin && loc_BlockDistance(*team->location, *step->origin) > 1) {
        goal_Free(step);
        step = goal_NewHide(team, 1, 255);
      }
      if (step && ai_IsTrackedType(team->type) && step->type == kGoalAttackTeam && step->target &&
          step->target->movementClass == 0 && step->target->location &&
          loc_BlockDistance(*team->location, *step->target->location) <= 1) {
        const MapLocation& at = *step->target->location;
        const uint8_t f = SameBlock(*team->location, at) ? uint8_t(255) : loc_FacingTo(*team->location, at);
        const int32_t cost = map_MoveCostBetweenLocations(team->type, *team->location, at, 1);
        // A tracked team drives onto a class 0 target at most one block away if its concealment
        // there is 39 or less and the move costs 1 to 24, unless both share a tile.
        if (map_TileConcealForType(step->target->type, at, int8_t(f > 7 ? -1 : f)) <= 39 && cost >= 1 && cost <= 24 &&
            !(SameBlock(*team->location, at) && team->location->tileIndex == at.tileIndex)) {
          Goal* overrun = ai_NewWaypointGoal(team, at, loc_FacingTo(*team->location, at), 3, 3, 0);
          // The attack is freed only once the waypoint exists, so a failure keeps the old step.
          if (overrun) {
            goal_Free(step);
            step = overrun;
          }
        }
      }
      // Needed when ai_ArriveNearGoal returned early and left the goal in place; if it already
      // ended it, orderGoal is null and no goal is ended twice.
      EndGoal(team, kResultArrivedNear);
      if (!step) step = team->movementClass == 0 ? goal_NewHide(team, 3, 255) : goal_NewDefend(team, 255, 1, 3);
      ai_SetTeamConsidered(team, true);
      return step;
    }
  }
}
