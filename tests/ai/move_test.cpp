// Movement goals: the player's move and smoke orders, the route stages of a move order down to its
// waypoint steps with their time limits, the move style, the fire step against a contact and the
// bookkeeping of a team that reaches a new tile.
#include <gtest/gtest.h>

#include "ai/ai_start.h"
#include "ai_fixture.h"
#include "battleui/ord.h"
#include "map/map.h"
#include "map/path.h"

namespace {

struct AiMoveTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    path_InitSearch();
  }
  static int Length(const Goal* g) {
    int n = 0;
    for (; g; g = g->next) ++n;
    return n;
  }
};

TEST_F(AiMoveTest, MoveOrdersAndTheirChecks) {
  AiTeam* foot = Team(0, 1, 1);
  AiTeam* tank = Team(0, 2, 2, 12);
  struct Case {
    AiTeam* team;
    int16_t route;
    int32_t kind, speed;
    bool made;
    int16_t weight;
    int32_t arrival;
  };
  const Case cases[] = {
      {foot, 0, 0, 0, true, 1, 0},  {foot, 3, 1, 1, true, 3, 0},   {foot, -2, 2, 2, true, 4, 11},
      {foot, 4, 3, 3, true, 3, 0},  {tank, 0, 0, 0, true, 0, 0},   {tank, 1, 0, 2, true, 2, 0},
      {tank, 1, 0, 3, true, 1, 0},  {foot, -1, 0, 0, false, 0, 0}, {foot, 5, 0, 0, false, 0, 0},
      {foot, 0, 4, 0, false, 0, 0}, {foot, 0, 0, 4, false, 0, 0},
  };
  for (const Case& c : cases) {
    Goal* g = ai_NewMoveOrderGoal(c.team, 3, 2, c.route, 2, c.kind, c.speed, 7);
    ASSERT_EQ(g != nullptr, c.made) << c.route << " " << c.kind << " " << c.speed;
    if (!g) continue;
    EXPECT_EQ(g->type, kGoalMove);
    EXPECT_EQ(g->location->blockColumn, 3);
    EXPECT_EQ(g->location->place, 2);
    EXPECT_EQ(g->location->element, 7);
    EXPECT_EQ(g->origin->blockRow, 2);
    EXPECT_EQ(g->routeWeight, c.weight) << c.speed;
    EXPECT_EQ(g->arrivalPosture, c.arrival) << c.speed;
    EXPECT_TRUE(g->flags & kGoalDestination);
    goal_Free(g);
  }
  // Waypoints: map pixels to tiles and elements, the last point the destination; 21 points refused.
  OrderPoint points[21];
  points[0] = {85, 50};
  points[1] = {599, 599};  // clamped into the 15 x 15 map
  Goal* g = ai_NewMoveOrderGoalWithWaypoints(foot, 1, 0, 1, points, 2);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->waypoints, nullptr);
  EXPECT_EQ(g->waypoints->tileX, 2);
  EXPECT_EQ(g->waypoints->tileY, 1);
  EXPECT_EQ(g->waypoints->element, 4);
  ASSERT_NE(g->waypoints->next, nullptr);
  EXPECT_EQ(g->waypoints->next->tileX, 14);
  EXPECT_EQ(g->location->tileIndex, g->waypoints->next->tileIndex);
  goal_Free(g);
  EXPECT_EQ(ai_NewMoveOrderGoalWithWaypoints(foot, 1, 0, 1, points, 21), nullptr);
  EXPECT_EQ(ai_NewMoveOrderGoalWithWaypoints(foot, 1, 0, 1, points, 0), nullptr);
  // Smoke: off the grid or a bad place gives nothing; a player's team gets value 20.
  EXPECT_EQ(ai_NewSmokeOrderGoal(foot, 5, 0, -1, 5), nullptr);
  EXPECT_EQ(ai_NewSmokeOrderGoal(foot, 0, 0, 8, 5), nullptr);
  foot->playerSide = 1;
  foot->control = kControlOrder;
  Goal* smoke = ai_NewSmokeOrderGoal(foot, 3, 1, -1, 5);
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->type, kGoalFireOrder);
  EXPECT_EQ(smoke->smoke, 1);
  EXPECT_EQ(smoke->value, 20);
  EXPECT_EQ(smoke->aiMade, 0);
  EXPECT_EQ(smoke->facing, 2);  // east of the team
  goal_Free(smoke);
  EXPECT_EQ(ai_NewWaypointGoal(foot, Block(1, 1), 0, 4, 0, 0), nullptr);
  EXPECT_EQ(ai_NewWaypointGoal(foot, Block(1, 1), 0, 0, 4, 0), nullptr);
}

TEST_F(AiMoveTest, MoveStyle) {
  struct Case {
    int type;
    int32_t control, arrival, P, S;
    bool fired, open, vehicleNear;
    int32_t expectP, expectS;
  };
  const Case cases[] = {
      {12, kControlOrder, 0, 3, 3, false, false, false, 0, 0},  // a vehicle at default speed
      {1, kControlOrder, 11, 3, 2, false, false, false, 2, 2},  // a sneak order arrives hiding
      {1, kControlOrder, 0, 3, 0, false, false, false, 0, 0},
      {1, kControlOrder, 0, 3, 1, false, false, false, 0, 1},
      {1, kControlOrder, 0, 3, 1, true, false, false, 2, 2},
      {1, kControlOrder, 0, 1, 2, false, false, false, 2, 2},
      {1, kControlOrder, 0, 1, 7, false, false, false, 1, 7},  // an unknown speed stays
      {1, kControlOrder, 0, 3, 3, false, true, false, 2, 2},   // default speed goes on: open ground
      {1, kControlAi, 0, 3, 3, false, true, false, 2, 2},
      {2, kControlAi, 0, 3, 3, false, true, false, 0, 0},  // type 2 ignores open ground unseen
      {2, kControlAi, 0, 3, 3, false, false, false, 0, 0},
      {2, kControlAi, 0, 3, 3, true, false, false, 2, 2},  // fired upon off any tile attribute
      {1, kControlAi, 0, 3, 3, true, false, true, 0, 0},   // a seen vehicle next to it: run
  };
  for (const Case& c : cases) {
    for (MapTile& tile : g_mapTiles) tile.conceal[0] = tile.conceal[1] = tile.conceal[2] = c.open ? 0 : 511;
    AiTeam* t = Team(0, 1, 1, c.type);
    AiTeam* tank = c.vehicleNear ? Team(1, 2, 1, 12) : nullptr;
    if (tank) tank->stateFlags |= kStateSpotted | kStateSpotted2;
    t->control = c.control;
    t->lastFiredUpon = c.fired ? ai_Second() : -1;
    int32_t P = c.P, S = c.S;
    ai_ChooseMoveStyle(t, c.arrival, P, S);
    EXPECT_EQ(P, c.expectP) << c.type << " " << c.control << " " << c.S << " " << c.open;
    EXPECT_EQ(S, c.expectS) << c.type << " " << c.control << " " << c.S << " " << c.open;
    ai_DeleteTeam(t);
    if (tank) ai_DeleteTeam(tank);
  }
}

// A move order runs its stages: request, search, steps. The steps run along the route with time limits
// that sum the legs, the first one flagged new, the last one at the destination.
TEST_F(AiMoveTest, MoveOrderStagesMakeTimedWaypoints) {
  AiTeam* t = Team(0, 0, 0);
  t->control = kControlOrder;
  t->orderGoal = ai_NewMoveOrderGoal(t, 4, 4, 0, uint8_t(-1), 0, 1, 5);
  ASSERT_NE(t->orderGoal, nullptr);
  t->orderGoal->aiMade = 0;
  Goal* steps = nullptr;
  for (int call = 0; call < 10 && !steps && t->orderGoal; ++call) steps = ai_AdvanceMoveOrder(t);
  ASSERT_NE(steps, nullptr);
  ASSERT_NE(t->orderGoal, nullptr);
  EXPECT_EQ(t->orderGoal->planState, 0);
  EXPECT_EQ(t->waypointCount, Length(steps));
  EXPECT_TRUE(steps->flags & kGoalNew);
  const MapLocation* prev = t->location;
  int32_t sum = 0;
  const Goal* last = steps;
  for (const Goal* s = steps; s; s = s->next) {
    EXPECT_EQ(s->type, kGoalWaypoint);
    EXPECT_EQ(s->owner, t);
    EXPECT_EQ(s->aiMade, 0);
    if (s != steps) {
      EXPECT_FALSE(s->flags & kGoalNew);
    }
    sum += std::max(1, map_BlockDistance7(*prev, *s->location) / 7) * 8;
    EXPECT_EQ(s->value, sum);
    prev = s->location;
    last = s;
  }
  EXPECT_EQ(last->location->blockColumn, 4);
  EXPECT_EQ(last->location->blockRow, 4);
  EXPECT_GE(t->searchRecord, 0);
  goal_Free(steps);
  t->steps = nullptr;
  // A team that cannot move ends its order at once.
  goal_Free(t->orderGoal);
  t->orderGoal = ai_NewMoveOrderGoal(t, 4, 4, 0, uint8_t(-1), 0, 1, 5);
  t->mobility = 0;
  EXPECT_EQ(ai_AdvanceMoveOrder(t), nullptr);
  EXPECT_EQ(t->orderGoal, nullptr);
}

TEST_F(AiMoveTest, MoveToAnUnreachableBlockEndsWithAPause) {
  AiTeam* t = Team(0, 0, 0);
  // Every block but the team's own is closed.
  for (BlockInfo& b : g_blockInfo)
    for (auto& row : b.neighbourBlocked) row[0] = 1;
  for (BlockInfo& b : g_blockInfo)
    for (auto& row : b.tileCost) row[0] = kImpassableCost;
  t->orderGoal = ai_NewMoveOrderGoal(t, 4, 4, 0, uint8_t(-1), 0, 1, 5);
  ASSERT_NE(t->orderGoal, nullptr);
  Goal* g = nullptr;
  for (int call = 0; call < 10 && t->orderGoal; ++call) g = ai_AdvanceMoveOrder(t);
  EXPECT_EQ(t->orderGoal, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, kGoalPause);
  EXPECT_EQ(g->value, 1);
  EXPECT_TRUE(t->flags & kTeamConsidered);
  EXPECT_EQ(t->route, nullptr);
  goal_Free(g);
}

TEST_F(AiMoveTest, ApproachAContact) {
  AiTeam* t = Team(0, 1, 1);
  AiTeam* presumed = Team(1, 3, 1, 4, 0);
  presumed->stateFlags |= kStatePresumed;
  Goal* g = ai_NewApproachGoal(t, presumed);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, kGoalFireAt);
  EXPECT_EQ(g->smoke, 0);
  EXPECT_EQ(g->location->blockColumn, 3);
  EXPECT_EQ(g->location->place, 6);  // the place of the target's block that faces the team (west)
  EXPECT_TRUE(g->flags & kGoalAgainstContact);
  goal_Free(g);
  AiTeam* contact = Team(1, 1, 3, 1, 0);
  g = ai_NewApproachGoal(t, contact);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->flags & kGoalAgainstContact);
  EXPECT_EQ(g->location->place, 0);
  goal_Free(g);
}

// A new tile in the same block keeps the route request; a new block drops it and restarts the plan.
TEST_F(AiMoveTest, TeamMovedKeepsOrDropsTheRoute) {
  AiTeam* t = Team(0, 1, 1);
  t->orderGoal = ai_NewMoveOrderGoal(t, 4, 4, 0, uint8_t(-1), 0, 1, 5);
  EXPECT_EQ(ai_AdvanceMoveOrder(t), nullptr);  // stage 0 makes the request
  ASSERT_NE(t->route, nullptr);
  t->orderGoal->planState = 1;
  MapLocation sameBlock = Block(1, 1, 2);
  ai_TeamMoved(t, sameBlock.tileIndex, 5);
  EXPECT_NE(t->route, nullptr);
  EXPECT_EQ(t->orderGoal->planState, 1);
  EXPECT_EQ(t->location->place, 2);
  EXPECT_TRUE(ai_BlockThreatStale());
  MapLocation next = Block(2, 1);
  ai_TeamMoved(t, next.tileIndex, 5);
  EXPECT_EQ(t->route, nullptr);
  EXPECT_EQ(t->orderGoal->planState, 0);
  EXPECT_EQ(t->location->blockColumn, 2);
  // Out-of-range tiles and elements are refused.
  ai_TeamMoved(t, -1, 5);
  ai_TeamMoved(t, int16_t(g_mapHeader.tileCount), 5);
  ai_TeamMoved(t, next.tileIndex, 16);
  EXPECT_EQ(t->location->blockColumn, 2);
}

// A move records the occupant sides of the blocks as the records stood before it: the new block from
// whoever stood there, the old one again only when it was marked as held by both sides.
TEST_F(AiMoveTest, TeamMovedRecordsTheBlocksOccupantSides) {
  struct Case {
    int others[2];   // records of side 0 and side 1 in block (2, 2) besides the mover
    uint8_t before;  // bits of the old block (1, 2) before the move
    uint8_t oldAfter, newAfter;
  };
  const Case cases[] = {
      {{0, 0}, 3, 3, 3},  // nobody in the new block yet: none; the old block is left as marked
      {{0, 1}, 0, 0, 1},  // side 1 stands there
      {{1, 1}, 2, 0, 2},  // both there; the old block, held by both, is counted again: the mover's side
      {{1, 0}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    AiTeam* mover = Team(0, 1, 2);
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < c.others[side]; ++i) Team(uint8_t(side), 2, 2);
    BlockInfo* old = map_BlockInfoAt(1, 2);
    old->aiState = (old->aiState & ~0x60u) | (uint32_t(c.before) << 5);
    const MapLocation to = Block(2, 2);
    ai_TeamMoved(mover, to.tileIndex, 5);
    EXPECT_EQ(ai_BlockOccupantBits(Block(1, 2)), c.oldAfter) << c.others[0] << c.others[1];
    EXPECT_EQ(ai_BlockOccupantBits(to), c.newAfter) << c.others[0] << c.others[1];
    ai_ResetTeams();
    for (BlockInfo& b : g_blockInfo) b.aiState |= 0x60u;
  }
}

TEST_F(AiMoveTest, OccupancyCountsTheSideOthersAndWhereTheyHead) {
  AiTeam* t = Team(0, 0, 0);
  AiTeam* a = Team(0, 1, 1);
  AiTeam* b = Team(0, 1, 1);
  AiTeam* enemy = Team(1, 1, 1);
  a->footprint = 2, b->footprint = 3, enemy->footprint = 4, t->footprint = 1;
  b->orderGoal = ai_NewMoveOrderGoal(b, 3, 3, 0, uint8_t(-1), 0, 1, 5);
  ai_UpdateOccupancy(t);
  EXPECT_EQ(ai_BlockOccupancy(Block(1, 1)), 5);
  EXPECT_EQ(ai_BlockOccupancy(Block(3, 3)), 3);
  EXPECT_EQ(ai_BlockOccupancy(Block(0, 0)), 0);  // the team itself is left out
}

}  // namespace

namespace {

// An exposed first leg under aimed fire: the team smokes the way itself when it can, else a friend
// with a long-range smoke weapon covers it; a player's team is never helped this way.
TEST_F(AiMoveTest, SmokeOverAnExposedFirstLeg) {
  for (MapTile& tile : g_mapTiles) tile.conceal[0] = tile.conceal[1] = tile.conceal[2] = tile.cover[0] = 0;
  AiTeam* t = Team(0, 1, 1);
  AiTeam* r = Team(1, 4, 1);
  r->stateFlags |= kStateSpotted;
  const MapLocation waypoint = Block(2, 1);
  See(*r->location, waypoint);
  r->steps = goal_NewFireAt(r, *t->location, 0);  // aimed at the team
  // Own smoke: the order lies 2 blocks off and the team has a weapon ready.
  t->stateFlags |= kStateWeaponReady;
  Goal* g = ai_CoverMoveWithSmoke(t, waypoint, Block(3, 1));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, kGoalFireAt);
  EXPECT_EQ(g->smoke, 1);
  EXPECT_EQ(g->value, 3);
  EXPECT_EQ(g->location->tileX, t->location->tileX + 2);
  EXPECT_EQ(g->location->tileY, t->location->tileY);
  goal_Free(g);
  // A vehicle does not smoke for itself: a friend with smoke of range 20 covers it from beside the
  // enemy's block, and the team holds.
  AiTeam* tank = Team(0, 1, 1, 9);
  AiTeam* mortar = Team(0, 0, 0, 5);
  mortar->fireKinds[0] |= 1u << 31;
  mortar->fireKinds[1] = (mortar->fireKinds[1] & ~0x7Fu) | 20;
  g = ai_CoverMoveWithSmoke(tank, waypoint, Block(3, 1));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, kGoalDefend);
  EXPECT_EQ(g->value, 1);
  goal_Free(g);
  ASSERT_NE(mortar->steps, nullptr);
  EXPECT_EQ(mortar->steps->type, kGoalFireAt);
  EXPECT_EQ(mortar->steps->smoke, 1);
  EXPECT_EQ(mortar->steps->supporter, tank);
  EXPECT_EQ(mortar->steps->location->blockColumn, 3);  // next to the enemy's block, toward the team
  EXPECT_EQ(mortar->steps->location->blockRow, 1);
  // A player's team, or a leg out of every enemy's sight, gets nothing.
  t->playerSide = 1;
  EXPECT_EQ(ai_CoverMoveWithSmoke(t, waypoint, Block(3, 1)), nullptr);
  t->playerSide = 0;
  EXPECT_EQ(ai_CoverMoveWithSmoke(t, Block(2, 4), Block(3, 1)), nullptr);
}

}  // namespace

namespace {

// Rerouting goes to the first later step that reports on arrival (else the last one): the new chain
// ends in it and the old chain is cut just before it.
TEST_F(AiMoveTest, RerouteToTheNextHalt) {
  AiTeam* t = Team(0, 0, 0);
  Goal* a = ai_NewWaypointGoal(t, Block(1, 0), 2, 3, 3, 0);
  Goal* halt = ai_NewWaypointGoal(t, Block(3, 3), 2, 3, 3, 1);
  Goal* c = ai_NewWaypointGoal(t, Block(4, 4), 2, 3, 3, 0);
  a->next = halt;
  halt->next = c;
  t->steps = a;
  Goal* chain = ai_RerouteToNextHalt(t);
  ASSERT_NE(chain, nullptr);
  const Goal* last = chain;
  while (last->next && last->next != halt) last = last->next;
  EXPECT_EQ(last->next, halt);
  EXPECT_EQ(last->location->blockColumn, 3);
  EXPECT_EQ(last->location->blockRow, 3);
  EXPECT_EQ(a->next, nullptr);  // the old chain stops before the halt
  EXPECT_EQ(t->steps, a);
  goal_Free(a);
  t->steps = chain;
  // With no halt after the head the last step is the halt; a lone head is cut from the team.
  goal_Free(t->steps);
  Goal* only = ai_NewWaypointGoal(t, Block(2, 2), 2, 3, 3, 0);
  t->steps = only;
  chain = ai_RerouteToNextHalt(t);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(t->steps, nullptr);
  goal_Free(chain);  // frees the new chain and the halt behind it
  t->mobility = 0;
  t->steps = ai_NewWaypointGoal(t, Block(2, 2), 2, 3, 3, 0);
  EXPECT_EQ(ai_RerouteToNextHalt(t), nullptr);
}

}  // namespace
