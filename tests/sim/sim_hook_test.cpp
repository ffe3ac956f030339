/*
 * Checks how a battle team's fortunes reach its orders and its AI record. A reason code is turned
 * into a goal result, and reporting it either leaves the given order alone or replaces it with a
 * defend order, depending on the working order and on how far along the route the team is.
 * Strength, position and class are copied to the AI record when there is one. The earlier tests
 * hang local AiTeam objects on a team and must unhook them before they go out of scope; the later
 * ones use records from ai_NewTeam, which the AI's own list keeps.
 */
#include <gtest/gtest.h>

#include "ai/ai.h"
#include "ai/goal.h"
#include "data/setup.h"
#include "shell/res.h"
#include "map/loc.h"
#include "sim/sim_hook.h"
#include "sim/team_order.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "tests/shell/res_fixture.h"
#include "tests/sim/team_fixture.h"

namespace {

TEST(TeamResult, ReasonsMapToGoalResults) {
  TeamInstance team;
  const int32_t expected[] = {0, 2, 4, 1, 13, 15, 14, 16, 3, 18, 19, 21, 23, 26, 10};
  for (int32_t reason = 0; reason < 15; ++reason)
    EXPECT_EQ(sim_GoalResultOfReason(team, reason), expected[reason]) << reason;
  // Reasons outside 0..14 fall back to 2, the same result as reason 1.
  EXPECT_EQ(sim_GoalResultOfReason(team, 15), 2);
  EXPECT_EQ(sim_GoalResultOfReason(team, -1), 2);
  // The bit changes the answer for reason 8 from 3 to 6 and leaves reason 7 at 16, so it is not a
  // general override.
  team.stressBits = 1u << 23;  // re-evaluate
  EXPECT_EQ(sim_GoalResultOfReason(team, 8), 6);
  EXPECT_EQ(sim_GoalResultOfReason(team, 7), 16);
}

TEST(SoundCues, TableAndSilentCues) {
  // A cue without a sound gives -1, whether it lies inside the table, as 45 does between 44 and
  // 46, or outside it, as -1 and 1000 do.
  const std::pair<int32_t, int32_t> cases[] = {{0, 0},   {4, 5},   {12, 27}, {20, 43}, {23, 54}, {25, 57}, {38, 73},
                                               {44, 77}, {45, -1}, {46, 93}, {51, 94}, {52, -1}, {-1, -1}, {1000, -1}};
  for (auto [cue, sound] : cases) EXPECT_EQ(sim_CueSound(cue), sound) << cue;
}

class TeamHookTest : public TeamFixture {
 protected:
  void SetUp() override {
    Build(12, 12, 3, 2);
    MakeTeam(0, {0, 1, 2});
    TeamInstance& t = T(0);
    // Standing place and destination differ in both tile and element, so a test can tell an order
    // that ended on the spot from one that ended at the destination.
    t.tile = 26;
    t.element = 5;
    t.destTile = 70;
    t.destElement = 10;
  }
  // A move along waypoints: given and working order Move to toward the destination.
  void Moving(int16_t index, int16_t last) {
    TeamInstance& t = T(0);
    t.executingOrder.code = kOrderMoveTo;
    t.currentOrder.code = kOrderMoveTo;
    // Reset as a whole because a reported result may have left a defend order here, with its own
    // tile and element.
    t.newOrder = TeamOrder{};
    t.newOrder.code = kOrderMoveTo;
    t.newOrder.tile = t.destTile;
    t.waypointIndex = index;
    t.waypointCount = last;
  }
};

TEST_F(TeamHookTest, ResultsEndAMoveUnlessItIsStillUnderWay) {
  TeamInstance& t = T(0);
  Moving(1, 3);
  sim_ReportTeamResult(&t, 0);  // a waypoint reached on the way
  EXPECT_EQ(t.newOrder.code, kOrderMoveTo);
  EXPECT_EQ(t.waypointCount, 3);

  Moving(1, 3);
  sim_ReportTeamResult(&t, 5);  // halted where it stands
  EXPECT_EQ(t.newOrder.code, kOrderDefendAt);
  EXPECT_EQ(t.newOrder.tile, 26);
  EXPECT_EQ(t.newOrder.element, 5);
  EXPECT_EQ(t.waypointCount, 0);

  Moving(3, 3);
  sim_ReportTeamResult(&t, 0);  // the route's end: the order ends at the destination
  EXPECT_EQ(t.newOrder.code, kOrderDefendAt);
  EXPECT_EQ(t.newOrder.tile, 70);
  EXPECT_EQ(t.newOrder.element, 10);

  Moving(1, 3);
  // Set after Moving, which would overwrite it. The given order is still a move; the working order
  // is what decides that waypoint 1 of 3 does not keep it going.
  t.executingOrder.code = kOrderAttack;  // not a move: a result ends it at the destination
  sim_ReportTeamResult(&t, 3);
  EXPECT_EQ(t.newOrder.tile, 70);
  EXPECT_EQ(t.waypointCount, 0);
}

TEST_F(TeamHookTest, HoldingOrdersOutlastEveryResult) {
  TeamInstance& t = T(0);
  for (int32_t working : {kOrderDefendAt, kOrderHideAt}) {
    for (int32_t reason = 0; reason < 15; ++reason) {
      // Reason 11 is the team leaving, which can delete its AI record, so it is tried separately.
      if (reason == 11) continue;
      Moving(1, 3);
      t.executingOrder.code = working;
      sim_ReportTeamResult(&t, reason);
      EXPECT_EQ(t.newOrder.code, kOrderMoveTo) << working << " " << reason;
      EXPECT_EQ(t.waypointCount, 3);
    }
  }
  // A team that left without a goal or an AI record has nothing to report to.
  Moving(1, 3);
  sim_ReportTeamResult(&t, 11);
  EXPECT_EQ(t.newOrder.code, kOrderMoveTo);
  sim_ReportTeamResult(nullptr, 0);
}

TEST_F(TeamHookTest, RouteEndAllowsForTheLastLegUnlessTheOrderAimsElsewhere) {
  TeamInstance& t = T(0);
  // The end is reached from one waypoint before the last: with a count of 3, index 1 is too early
  // and index 2 is enough. A count of 0 or 1 is at its end from the start.
  const std::tuple<int16_t, int16_t, bool> cases[] = {{0, 3, false}, {1, 3, false}, {2, 3, true},
                                                      {3, 3, true},  {0, 1, true},  {0, 0, true}};
  for (auto [index, last, atEnd] : cases) {
    t.waypointIndex = index;
    t.waypointCount = last;
    EXPECT_EQ(team_AtRouteEnd(t), atEnd) << index << "/" << last;
  }
  // Destination tile 70: column 10, row 5, block (3, 1).
  AiTeam ai;
  Goal order;
  MapLocation target;
  order.location = &target;
  ai.orderGoal = &order;
  t.ai = &ai;
  t.waypointIndex = 3;
  t.waypointCount = 3;
  target.blockColumn = 3;
  target.blockRow = 1;
  for (int32_t type : {kGoalMove, kGoalSelfDirected, kGoalDefend}) {
    order.type = type;
    EXPECT_TRUE(team_AtRouteEnd(t)) << type;
  }
  // Block (3, 2) is no longer the destination's block (3, 1), so a move or self-directed goal
  // still has further to go. A fire order does not compare the blocks.
  target.blockRow = 2;
  order.type = kGoalMove;
  EXPECT_FALSE(team_AtRouteEnd(t));
  order.type = kGoalSelfDirected;
  EXPECT_FALSE(team_AtRouteEnd(t));
  order.type = kGoalFireOrder;
  EXPECT_TRUE(team_AtRouteEnd(t));
  t.ai = nullptr;
  // The locals are destroyed in reverse order, target first, so order must not still point to it
  // when its own turn comes.
  order.location = nullptr;
}

TEST_F(TeamHookTest, AiRecordHearsTheTeamsValues) {
  TeamInstance& t = T(0);
  AiTeam ai;
  ai.instance = &t;
  t.ai = &ai;
  t.cohesion = 300;
  t.membersPresent = 3;
  sim_PushTeamToAi(t);
  EXPECT_EQ(ai.cohesion, 300);
  EXPECT_EQ(ai.members, 3);
  team_SetAiSplitState(t, 1);
  EXPECT_EQ(ai.splitState, 1);
  team_SetAiSplitState(t, 5);  // any flag other than 1 is 0
  EXPECT_EQ(ai.splitState, 0);
  team_SetAiMobility(t, 0);
  EXPECT_EQ(ai.mobility, 0);
  const int8_t rows = g_blockRows, columns = g_blockColumns;
  // 12 tiles at three to a block make 4 blocks each way. The old sizes return before the assertion
  // below, which would leave the test early and skip them.
  g_blockRows = g_blockColumns = 4;
  sim_PushTeamPositionToAi(t);
  g_blockRows = rows;
  g_blockColumns = columns;
  ASSERT_NE(ai.location, nullptr);
  EXPECT_EQ(ai.location->tileIndex, 26);
  EXPECT_EQ(ai.location->element, 5);
  // The push allocated this location and the test has to free it; clearing the pointer keeps ai
  // from holding freed memory.
  delete ai.location;
  ai.location = nullptr;
  t.ai = nullptr;
  // Without an AI record nothing is pushed and nothing fails.
  sim_PushTeamToAi(t);
  team_SetAiMobility(t, 3);
  sim_PushTeamPositionToAi(t);
}

}  // namespace

namespace {

// Teams with real AI records (the AI's own lists), on a small map.
class AiHookTest : public TeamFixture {
 protected:
  void SetUp() override {
    if (!res_Library()) {
      setenv("QV5_RESOURCE_FILE", testres::InstalledResourceFile().c_str(), 1);
      res_OpenLibrary();
    }
    if (!game_Setup()) game_CreateSetup();
    Build(12, 12, 4, 2);
    MakeTeam(0, {0, 1});
    MakeTeam(1, {2, 3});
    for (int16_t i = 0; i < 2; ++i) T(i).ai = ai_NewTeam("Team", 0, nullptr, &T(i), 1, 0, 0);
    ASSERT_NE(T(0).ai, nullptr);
    ASSERT_NE(T(1).ai, nullptr);
  }
  void TearDown() override {
    // The AI records point at the fixture's teams, so they go before the teams do.
    ai_ResetTeams();
    TeamFixture::TearDown();
  }
};

TEST_F(AiHookTest, ATeamThatIsNoLongerActiveLosesItsRecord) {
  const int32_t count = ai_TeamCount();
  sim_OnTeamStateChanged(T(0));  // still active
  EXPECT_NE(T(0).ai, nullptr);
  EXPECT_EQ(ai_TeamCount(), count);
  T(0).status = kTeamLeftMap;
  sim_OnTeamStateChanged(T(0));
  EXPECT_EQ(T(0).ai, nullptr);
  EXPECT_EQ(ai_TeamCount(), count - 1);
  // The status is untouched here: an empty slot alone is enough to lose the record.
  T(1).body.teamType = -1;  // an empty slot
  sim_OnTeamStateChanged(T(1));
  EXPECT_EQ(T(1).ai, nullptr);
  EXPECT_EQ(ai_TeamCount(), count - 2);
  sim_OnTeamStateChanged(T(1));  // nothing left to remove
  EXPECT_EQ(ai_TeamCount(), count - 2);
}

// The AI plans from where its teams stand: a team that moves with its members moves its AI record,
// tile and element, on every new place; a team out of action moves without it.
TEST_F(AiHookTest, AnActiveTeamsAiRecordMovesWithTheTeam) {
  const int8_t rows = g_blockRows, columns = g_blockColumns;
  g_blockRows = g_blockColumns = 4;
  TeamInstance& t = T(0);
  // At 4 elements to a tile, (30, 21) and (31, 21) both lie in tile (7, 5), index 5 x 12 + 7 = 67,
  // so the last step changes the element alone and must still reach the record.
  const int path[][2] = {{2, 2}, {9, 6}, {30, 21}, {31, 21}};  // element coordinates of both members
  for (const auto& p : path) {
    Place(0, p[0], p[1]);
    Place(1, p[0], p[1]);
    team_UpdatePosition(t);
    ASSERT_NE(t.ai->location, nullptr);
    EXPECT_EQ(t.ai->location->tileIndex, t.tile) << p[0] << ", " << p[1];
    EXPECT_EQ(t.ai->location->element, t.element) << p[0] << ", " << p[1];
  }
  const int16_t before = t.ai->location->tileIndex;
  t.status = kTeamLeftMap;
  Place(0, 2, 2);
  Place(1, 2, 2);
  team_UpdatePosition(t);
  // Shows that the team itself did move, so the unchanged record below is not just a team standing
  // still.
  EXPECT_NE(t.tile, before);
  EXPECT_EQ(t.ai->location->tileIndex, before);
  g_blockRows = rows;
  g_blockColumns = columns;
}

TEST_F(AiHookTest, ATeamThatLeftWithoutStepsIsDeleted) {
  const int32_t count = ai_TeamCount();
  // The precondition for deletion: a team with no waypoint goals left has nothing more to carry
  // out.
  ASSERT_EQ(ai_TeamWaypointGoals(T(0).ai), nullptr);
  sim_ReportTeamResult(&T(0), 11);
  EXPECT_EQ(T(0).ai, nullptr);
  EXPECT_EQ(ai_TeamCount(), count - 1);
}

TEST_F(AiHookTest, ClassChangesRetypeTheRecord) {
  team_SetClass(T(0), 0);
  EXPECT_EQ(T(0).teamClass, 0);
  EXPECT_EQ(T(0).ai->type, 17);
  team_SetClass(T(0), 5);
  EXPECT_EQ(T(0).teamClass, 5);
  EXPECT_EQ(T(0).ai->type, 1);
  T(1).ai = nullptr;  // without a record only the class changes
  team_SetClass(T(1), 3);
  EXPECT_EQ(T(1).teamClass, 3);
}

}  // namespace
