// The commander's record: tallies, posture, set-up, cease-fire, and its support calls and team goals.
#include <gtest/gtest.h>

#include "cmd_fixture.h"
#include "data/bgroup.h"
#include "map/map_types.h"
#include "sim/sim_tick.h"

namespace {

using CommanderTest = CmdTest;

// Five teams of side 1 are built, but the written-off one and the fixed one add only to the team
// count. Members, classes and strengths come from the other three, hence 4 + 3 + 2 members.
TEST_F(CommanderTest, TalliesCountWrittenOffTeamsOnlyAmongTheTeams) {
  AiTeam* a = Unit(1, 1, 1, 1, 10, 4);
  a->rating = 100;
  // Alone in being built with the trailing 0, this team is not cohesive. Its members and strength
  // still count, but it is left out of cohesiveTeams and of the mean rating, which becomes 401 / 2
  // = 200 in whole numbers.
  Unit(1, 11, 1, 2, 20, 3, 0);
  AiTeam* c = Unit(1, 17, 1, 3, 6, 2);
  c->rating = 301;
  AiTeam* off = Unit(1, 1, 1, 4, 50, 9);
  off->flags |= kTeamCrewMismatch;
  AiTeam* fixed = Unit(1, 15, 0, 4, 50, 9);
  fixed->flags |= kTeamFixed;
  Unit(0, 1, 3, 3, 99, 9);  // the other side
  ForceTally t;
  ai_RefreshTally(t, 1);
  EXPECT_EQ(t.side, 1);
  EXPECT_EQ(t.teams, 5);
  EXPECT_EQ(t.members, 4 + 3 + 2);
  EXPECT_EQ(t.cohesiveTeams, 2);
  EXPECT_EQ(t.byClass[0], 2);
  EXPECT_EQ(t.byClass[1], 1);
  EXPECT_EQ(t.byClass[3], 0);
  EXPECT_EQ(t.commanders, 1);
  EXPECT_EQ(t.firstStrength, 10 + 20 + 6);
  EXPECT_EQ(t.secondStrength, 5 + 10 + 3);
  EXPECT_EQ(t.meanRating, (100 + 301) / 2);
  EXPECT_EQ(t.second, 0);
  // Once per AI second.
  Unit(1, 1, 2, 2, 10, 4);
  // A second refresh within the same AI second keeps the stored figures, so the team just added is
  // missing until the clock moves to 1.
  ai_RefreshTally(t, 1);
  EXPECT_EQ(t.teams, 5);
  ai_SetSecond(1);
  ai_RefreshTally(t, 1);
  EXPECT_EQ(t.teams, 6);
}

// A lower posture number is the more attacking one. The thresholds leave a gap so that a posture
// does not flicker: 0 is given up at a score of 5, but from 1 it takes 10 to get back, and 9 stays
// at 1. An unknown posture such as 7 gives 255.
TEST_F(CommanderTest, PostureMovesOneStepByTheScoreThresholds) {
  // Without teams the score is the aggression + 5 (single battle) - 3 (no commander team).
  struct Case {
    uint8_t from;
    int32_t score;
    uint8_t to;
  } cases[] = {{0, 6, 0},  {0, 5, 1}, {1, 10, 0}, {1, 9, 1},   {1, 1, 1},  {1, 0, 2},  {2, 5, 1},  {2, -4, 2},
               {2, -5, 3}, {3, 0, 2}, {3, -9, 3}, {3, -10, 4}, {4, -5, 3}, {4, -6, 4}, {7, 0, 255}};
  AiCommander& k = ai_Commander();
  for (const Case& c : cases) {
    k.currentPosture[1] = c.from;
    k.currentPlan[1] = 0;
    // Starting from 255 lets whatever posture the call returns become the lowest one, so each row
    // checks the record independently of the row before.
    k.lowestPosture[1] = 255;
    // The fixed part of the score is 5 - 3 = 2, so taking 2 off the wanted score gives the
    // aggression: a score of 6 needs 4.
    k.doctrine[1].aggression = int8_t(c.score - 2);
    EXPECT_EQ(ai_CommanderPosture(1, 0), c.to) << int(c.from) << " with " << c.score;
    EXPECT_EQ(k.currentPosture[1], c.to);
    EXPECT_EQ(k.lowestPosture[1], c.to);
  }
  EXPECT_EQ(ai_CommanderPosture(2, 0), 255);
}

// With a second argument of 1 the step starts from initialPosture, not currentPosture. The entry
// limits apply after the step: initial 4 at score -6 would stay 4, and is then held to 2 because
// the side itself enters. An entry point of 255 means that the side does not enter.
TEST_F(CommanderTest, FirstPostureRespectsWhoEntersTheMap) {
  AiCommander& k = ai_Commander();
  struct Case {
    uint8_t initial, ownEntry, otherEntry;
    int32_t score;
    uint8_t posture;
  } cases[] = {
      {4, 3, 255, -6, 2},   // an entering side never defends
      {0, 255, 2, 6, 3},    // a defender facing an entering enemy never attacks
      {0, 255, 255, 6, 0},  // nobody enters: as scored
      {3, 1, 2, -9, 2},
  };
  for (const Case& c : cases) {
    k.initialPosture[1] = c.initial;
    k.entryPoint[1] = c.ownEntry, k.entryPoint[0] = c.otherEntry;
    k.currentPlan[1] = 0;
    k.doctrine[1].aggression = int8_t(c.score - 2);
    EXPECT_EQ(ai_CommanderPosture(1, 1), c.posture) << int(c.initial);
  }
}

// A network game leaves no computer side, which reads as 255 in the record and as -1 from
// ai_ComputerSide. Postures, plans and group missions are still filled in for both sides.
TEST_F(CommanderTest, SetUpWithoutAComputerSideStillPlansBothSides) {
  game_Setup()->network = 1;
  ai_CommanderInit();
  const AiCommander& k = ai_Commander();
  EXPECT_EQ(k.computerSide, 255);
  EXPECT_EQ(k.otherSide, 2);
  EXPECT_EQ(ai_ComputerSide(), -1);
  EXPECT_EQ(k.replanPeriod, 1000);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(k.currentPosture[s], 1) << s;  // score 2 from initial postures 0 and 1
    EXPECT_EQ(k.startPosture[s], 1);
    EXPECT_NE(k.currentPlan[s], 255);
    EXPECT_EQ(k.doctrine[s].planAllowed[0], 1);
    EXPECT_EQ(k.groups[s][4].mission, 3);
  }
  EXPECT_EQ(k.ceaseFireState, 0);
  EXPECT_EQ(k.support[2].available, 1);
  EXPECT_EQ(k.support[0].available, 0);
}

TEST_F(CommanderTest, SetUpTakesTheDoctrineFromTheBattleGroupTypeAndKeepsTheReplanPeriodPositive) {
  // The type table is global and outlives the test, so it is copied here and put back at the end.
  // Keep to EXPECT checks in between: a failing ASSERT returns at once and would leave the
  // one-entry table to later tests.
  const std::vector<BattleGroupType> savedTypes = g_battleGroupTypes;
  BattleGroupType type;
  type.groupKind = 2;
  type.commander[0] = 9, type.commander[1] = -60, type.commander[2] = -20, type.commander[3] = 3;
  g_battleGroupTypes = {type};
  for (int s = 0; s < 2; ++s) {
    auto g = std::make_unique<BattleGroup>();
    // Row 0 is the single entry of the replaced table, so both sides draw the same doctrine.
    g->typeRow = 0;
    g_game.record->groups.push_back(std::move(g));
  }
  ai_CommanderInit();
  const AiCommander& k = ai_Commander();
  EXPECT_EQ(k.computerSide, 1);
  EXPECT_EQ(k.initialPosture[0], 1);  // both of category 2
  EXPECT_EQ(k.initialPosture[1], 1);
  EXPECT_EQ(k.doctrine[1].aggression, -20);
  EXPECT_EQ(k.doctrine[1].planLatitude, 3);
  EXPECT_EQ(k.replanPeriod, 1);
  // Score -20 + 5 - 3 from posture 1: one step toward defence.
  EXPECT_EQ(k.currentPosture[1], 2);
  g_battleGroupTypes = savedTypes;
}

TEST_F(CommanderTest, DoctrineBytesSitInTheBattleGroupTypesUnreadRange) {
  uint8_t bytes[kBattleGroupTypeSize] = {};
  bytes[128] = 7, bytes[129] = 0xFB, bytes[130] = 0x80, bytes[131] = 2;  // 7, -5, -128, 2
  // Reading one byte too early or too late would bring 0xEE, which is -18 as a signed byte, into
  // the first or last commander value and fail the checks below.
  bytes[127] = 0xEE, bytes[132] = 0xEE;                                  // neighbours stay out
  BattleGroupType t;
  bg_TypeFields(le::FieldIn{bytes, sizeof bytes}, t);
  EXPECT_EQ(t.commander[0], 7);
  EXPECT_EQ(t.commander[1], -5);
  EXPECT_EQ(t.commander[2], -128);
  EXPECT_EQ(t.commander[3], 2);
  uint8_t out[kBattleGroupTypeSize] = {};
  // The same field list serves reading and writing, so a round trip must restore the four bytes.
  // Byte 132 stays 0 because its 0xEE was never taken into the record.
  bg_TypeFields(le::FieldOut{out, sizeof out}, t);
  for (int i = 128; i < 132; ++i) EXPECT_EQ(out[i], bytes[i]) << i;
  EXPECT_EQ(out[132], 0);
}

// States 2 and 3 accept unasked, and state 1 accepts once the other side has asked. State 0 also
// needs a request, plus either all the points (100 of 100, not 99) or more than 30 seconds without
// a change in them. The end-timer rule closes the waiting route, so second 31 then gives 0.
TEST_F(CommanderTest, CeaseFireAnswers) {
  AiCommander& k = ai_Commander();
  struct Case {
    uint8_t state, otherAsked;
    int16_t now;
    uint8_t timerRule;
    int32_t own;
    uint8_t answer;
  } cases[] = {
      {2, 0, 5, 0, 0, 1},   {3, 0, 5, 0, 0, 1},  {0, 0, 40, 0, 100, 0}, {1, 0, 5, 0, 0, 0},
      {1, 1, 5, 0, 0, 1},   {0, 1, 31, 0, 0, 1}, {0, 1, 30, 0, 0, 0},   {0, 1, 31, 1, 0, 0},
      {0, 1, 5, 0, 100, 1}, {0, 1, 5, 0, 99, 0}, {255, 0, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    k.ceaseFireState = c.state;
    g_game.record->ceaseFire[0] = c.otherAsked;
    ai_SetSecond(c.now);
    game_Setup()->ruleFlags[kRuleEndTimer] = c.timerRule;
    k.points.total = 100;
    k.points.current[1] = c.own;
    // With the last change at second 0, the current second is also the length of the quiet spell.
    k.points.changeSecond = 0;
    EXPECT_EQ(ai_CommanderAnswerCeaseFire(), c.answer)
        << "state " << int(c.state) << " asked " << int(c.otherAsked) << " at " << c.now;
  }
  // Without a computer side there is nobody to answer, so even state 2, which accepted above,
  // gives 0.
  k.computerSide = 255;
  k.ceaseFireState = 2;
  EXPECT_EQ(ai_CommanderAnswerCeaseFire(), 0);
}

// The state is driven by how low cohesion has sunk, and a more defensive posture gives way sooner:
// posture 0 leaves state 0 at 203 but not at 204, posture 3 at 305 but not at 306. Holding no
// points keeps or returns the state to 0, except that state 2 stays. A surrender by side 0 gives 2
// and the loss of all cohesive teams gives 3, even at cohesion 500.
TEST_F(CommanderTest, CeaseFireStateFollowsCohesionPostureAndPoints) {
  AiCommander& k = ai_Commander();
  struct Case {
    uint8_t from;
    int32_t cohesion;
    uint8_t posture, start;
    int32_t points, cohesive;
    uint8_t result, to;
  } cases[] = {
      {0, 500, 0, 0, 50, 1, kResultSide0Surrendered, 2},
      {1, 500, 0, 0, 50, 0, 1, 3},
      {0, 203, 0, 0, 50, 1, 1, 1},
      {0, 204, 0, 0, 50, 1, 1, 0},
      {0, 305, 3, 3, 50, 1, 1, 1},
      {0, 306, 3, 3, 50, 1, 1, 0},
      {0, 400, 4, 1, 50, 1, 1, 1},
      {0, 100, 0, 0, 0, 1, 1, 0},
      {1, 100, 0, 0, 0, 1, 1, 0},
      {1, 101, 0, 0, 50, 1, 1, 2},
      {1, 203, 3, 3, 50, 1, 1, 2},
      {1, 203, 2, 2, 50, 1, 1, 1},
      {2, 500, 0, 0, 0, 1, 1, 2},
  };
  for (const Case& c : cases) {
    k.ceaseFireState = c.from;
    k.currentTally[1].sideCohesion = c.cohesion;
    k.currentTally[1].cohesiveTeams = c.cohesive;
    k.currentPosture[1] = c.posture, k.startPosture[1] = c.start;
    k.points.total = 100, k.points.current[1] = c.points;
    g_game.record->resultCode = c.result;
    ai_UpdateCeaseFireState();
    EXPECT_EQ(k.ceaseFireState, c.to) << int(c.from) << " cohesion " << c.cohesion << " posture " << int(c.posture);
  }
}

TEST_F(CommanderTest, TheUpdateMaintainsSupportAndLeadershipWithoutAComputerSide) {
  AiCommander& k = ai_Commander();
  k.computerSide = 255;
  k.leadingSide = 0;
  // The three values are available, ready and second. Kind 0 is on hand and resting since second
  // 0, while kind 1 is not on hand and so must not become ready however long it waits.
  k.support[0] = {1, 0, 0};
  k.support[1] = {0, 0, 0};
  ai_SetSecond(10);
  ai_CommanderUpdate();
  EXPECT_EQ(k.support[0].ready, 0);  // ten seconds are not more than ten
  ai_SetSecond(11);
  ai_CommanderUpdate();
  EXPECT_EQ(k.support[0].ready, 1);
  EXPECT_EQ(k.support[1].ready, 0);
  EXPECT_EQ(k.leadingSide, 255);  // equal scores
  EXPECT_EQ(k.currentTally[1].second, 11);
}

TEST_F(CommanderTest, VictoryPointsAreWatchedAndTheLeaderHasMoreOfThem) {
  ASSERT_FALSE(g_mapBlocks.empty());
  MapPoint& point = g_game.record->battle.points[0];
  point.value = 100, point.block_column = 1, point.block_row = 1;
  // Blocks are stored row by row, so column 1 of row 1 is at 1 + 1 * g_blockColumns. Its held
  // flags decide which side owns the point.
  MapBlock& block = g_mapBlocks[size_t(1 + 1 * g_blockColumns)];
  block.held[0] = 1, block.held[1] = 0;
  game_Setup()->network = 1;  // no computer side: the update only watches
  ai_SetSecond(3);
  ai_CommanderInit();
  AiCommander& k = ai_Commander();
  // A point of value 100 counts as 10. Set-up stores this first count, so the later change of
  // hands shows as -10 for side 0 and +10 for side 1.
  EXPECT_EQ(k.points.start[0], 10);
  EXPECT_EQ(k.points.total, 10);
  EXPECT_EQ(k.points.changeSecond, 3);
  block.held[0] = 0, block.held[1] = 1;
  ai_SetSecond(9);
  ai_CommanderUpdate();
  EXPECT_EQ(k.points.current[0], 0);
  EXPECT_EQ(k.points.current[1], 10);
  EXPECT_EQ(k.points.change[0], -10);
  EXPECT_EQ(k.points.change[1], 10);
  EXPECT_EQ(k.points.changeSecond, 9);
  EXPECT_EQ(k.points.checkSecond, 9);
  EXPECT_EQ(k.leadingSide, 1);
  ai_SetSecond(12);
  ai_CommanderUpdate();
  // An update that finds the same holdings must leave this time alone, since the cease-fire answer
  // measures its quiet spell from it.
  EXPECT_EQ(k.points.changeSecond, 9);  // no change since
}

TEST_F(CommanderTest, SupportArrivesOnlyForTheComputerSide) {
  ai_SupportKind1Arrived(0);
  EXPECT_EQ(ai_Commander().support[1].available, 0);
  ai_SupportKind1Arrived(1);
  EXPECT_EQ(ai_Commander().support[1].available, 1);
  // Arrival makes the kind available but the test sets ready itself, as that flag is otherwise
  // raised by the update after the rest.
  ai_Commander().support[1].ready = 1;
  EXPECT_TRUE(ai_SupportReady(1));
  EXPECT_FALSE(ai_SupportReady(3));
}

// ---- Support calls ----
TEST_F(CommanderTest, SupportWeightsFavourWhatTheSideCannotFightItself) {
  AiTeam* gun = Unit(0, 15, 2, 2, 100);
  AiTeam* tank = Unit(0, 11, 3, 3, 100);
  AiTeam* foot = Unit(0, 1, 1, 1, 100);
  AiCommander& k = ai_Commander();
  // Having a team of class 1, the side rates enemy guns half as high again (100 becomes 150).
  // Without one, the extra goes to enemy tanks instead, a quarter more (100 becomes 125).
  k.currentTally[1].byClass[1] = 1;
  EXPECT_EQ(ai_SupportWeight(gun), 150);
  EXPECT_EQ(ai_SupportWeight(tank), 100);
  EXPECT_EQ(ai_SupportWeight(foot), 100);
  k.currentTally[1].byClass[1] = 0;
  EXPECT_EQ(ai_SupportWeight(gun), 100);
  EXPECT_EQ(ai_SupportWeight(tank), 125);
  foot->strength[0] = 130;
  EXPECT_EQ(ai_SupportWeight(foot), 130);  // the larger of the two strengths
}

TEST_F(CommanderTest, SupportCallsAimAtSpottedEnemiesAndAlwaysRestTheKind) {
  AiCommander& k = ai_Commander();
  AiTeam* e = Unit(0, 1, 2, 2, 0);
  e->strength[0] = 0;
  for (int kind = 0; kind < 3; ++kind) k.support[kind] = {1, 1, 0};
  ai_SetSecond(7);
  // Nobody spotted: nothing requested, yet each kind rests.
  ai_CallSupport();
  ai_CallSupportKind1();
  ai_CallSupportKind2();
  for (int kind = 0; kind < 3; ++kind) {
    // Nothing was fired, so the kind is still on hand, but the attempt alone clears ready and
    // restarts the rest at second 7.
    EXPECT_EQ(k.support[kind].available, 1) << kind;
    EXPECT_EQ(k.support[kind].ready, 0) << kind;
    EXPECT_EQ(k.support[kind].second, 7) << kind;
  }
  // A spotted team of no strength: no air strike and no draw.
  e->stateFlags |= kStateSpotted;
  // An unchanged seed proves that no random number was used. A stray draw would shift the results
  // of everything that draws later.
  const int32_t seed = rnd_GetSeed();
  ai_CallSupport();
  EXPECT_EQ(rnd_GetSeed(), seed);
  EXPECT_EQ(k.support[0].available, 1);
  // Every spotted team counts 10 in a cluster: the heavy kind is requested at once.
  ai_CallSupportKind2();
  // The request uses up the kind. It went through although ready was cleared by the earlier round,
  // so the call itself does not check that flag.
  EXPECT_EQ(k.support[2].available, 0);
  // Kind 1 draws against its value of 10.
  const bool hits = PeekDraw() % 250 < 10;
  ai_CallSupportKind1();
  EXPECT_EQ(k.support[1].available, hits ? 0 : 1);
}

// ---- Goals for the computer side's teams ----
struct TeamGoalTest : CmdTest {
  void SetUp() override {
    CmdTest::SetUp();
    AiCommander& k = ai_Commander();
    // Each group is given its own position as its index, on both sides.
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < kGroupsPerSide; ++i) k.groups[s][i].index = uint8_t(i);
    k.currentPlan[1] = 12;
    k.heading[1] = 6;
  }
  // The caller owns the returned goal and must free it. Null is accepted because some teams get
  // none.
  static void FreeGoal(Goal* g) {
    if (g) goal_Free(g);
  }
};

TEST_F(TeamGoalTest, OnlyTeamsOfTheComputerSideInAGroupGetGoals) {
  AiCommander& k = ai_Commander();
  AiTeam* own = Unit(1, 1, 2, 2);
  AiTeam* enemy = Unit(0, 1, 1, 1);
  ASSERT_TRUE(ai_AddGroupMember(k.groups[0][1], enemy));
  // Stage 1 gives a goal to a team of the computer side, so the null for this enemy comes from its
  // side and not from an idle group.
  k.groups[0][1].stage = 1;
  EXPECT_EQ(ai_CommanderGoalForTeam(nullptr), nullptr);
  EXPECT_EQ(ai_CommanderGoalForTeam(enemy), nullptr);
  EXPECT_EQ(ai_CommanderGoalForTeam(own), nullptr);  // no group
  ASSERT_TRUE(ai_AddGroupMember(k.groups[1][2], own));
  struct Case {
    uint8_t stage;
    bool goal;
  } cases[] = {{255, false}, {7, false}, {1, true}, {0, true}, {2, true}, {8, true}};
  for (const Case& c : cases) {
    k.groups[1][2].stage = c.stage;
    Goal* g = ai_CommanderGoalForTeam(own);
    EXPECT_EQ(g != nullptr, c.goal) << int(c.stage);
    if (g && c.stage == 1) {
      EXPECT_EQ(g->value, 3);
    }
    FreeGoal(g);
  }
}

TEST_F(TeamGoalTest, AnImmobileMemberOfAMovingGroupStaysFightsAndCountsAsDone) {
  AiCommander& k = ai_Commander();
  AiTeam* gun = Unit(1, 15, 2, 2);
  ASSERT_EQ(gun->mobility, 0);
  CommanderGroup& g = k.groups[1][1];
  ASSERT_TRUE(ai_AddGroupMember(g, gun));
  g.stage = 4;
  g.stageLocation = std::make_unique<MapLocation>(Block(0, 2));
  Goal* goal = ai_CommanderGoalForTeam(gun);
  EXPECT_NE(goal, nullptr);
  // The gun is the first member and so has slot 0. It is marked done without having moved towards
  // the stage location.
  EXPECT_EQ(g.memberDone[0], 1);
  FreeGoal(goal);
  // Under a plain plan the member is not counted done.
  g.memberDone[0] = 0;
  k.currentPlan[1] = 8;
  FreeGoal(ai_CommanderGoalForTeam(gun));
  EXPECT_EQ(g.memberDone[0], 0);
  // A team whose group number is stale gets nothing in a moving stage.
  AiTeam* stale = Unit(1, 1, 3, 3);
  // Only the number is set, without ai_AddGroupMember, so the group's member list does not contain
  // this team and it has no slot there.
  stale->group = 1;
  EXPECT_EQ(ai_CommanderGoalForTeam(stale), nullptr);
}

TEST_F(TeamGoalTest, ATeamBesideItsSpotDoesNotMove) {
  AiCommander& k = ai_Commander();
  AiTeam* t = Unit(1, 1, 2, 2);
  CommanderGroup& g = k.groups[1][3];
  ASSERT_TRUE(ai_AddGroupMember(g, t));
  g.stage = 5;
  MapLocation spot = Block(2, 2);
  // The spot starts in the team's own block and is shifted by one tile, so the test covers being
  // near the spot and not exactly on it.
  loc_MoveTilesAhead(spot, 6, 1);  // one tile away
  g.stageLocation = std::make_unique<MapLocation>(spot);
  Goal* goal = ai_CommanderGoalForTeam(t);
  EXPECT_NE(goal, nullptr);
  EXPECT_EQ(g.memberDone[0], 1);
  // One tile counts as arrived: the member is done and no route is laid, yet the team still
  // receives a goal.
  EXPECT_EQ(t->route, nullptr);
  FreeGoal(goal);
}

}  // namespace
