// The periodic evaluation: the result code from the sides in action, the map pass's suppression decay,
// the staggered team cursor, the odds a team assesses and the capture of a victory location.
#include <gtest/gtest.h>

#include "data/game.h"
#include "data/setup.h"
#include "shell/res.h"
#include "sim/sim_eval.h"
#include "sim/sim_tick.h"
#include "sim/team_eval.h"
#include "tests/sim/sim_fixture.h"
#include "tests/sim/team_fixture.h"

namespace {

// Keeps the shared set-up record, tick state and evaluation state from leaking between tests: the
// record is copied and put back, the two states are started afresh.
class Evaluation : public TeamFixture {
 protected:
  void SetUp() override {
    OpenBattleTexts();
    setup = game_Setup() ? game_Setup() : game_CreateSetup();
    saved = *setup;
    setup->gameKind = kGameSingleBattle;
    Build(12, 12, 8, 8);
    record = game_NewGameRecord();
    sim_TickState() = BattleTickState{};
    sim_EvaluationState() = EvaluationState{};
  }
  void TearDown() override {
    *setup = saved;
    TeamFixture::TearDown();
  }
  GameSetup* setup = nullptr;
  GameSetup saved;
  GameRecord* record = nullptr;
};

TEST_F(Evaluation, ResultCodeFollowsTheSidesStillInAction) {
  struct Case {
    bool side0, side1;
    int32_t gameKind;
    uint8_t result;
  } cases[] = {
      {true, true, kGameSingleBattle, kResultRunning},     {false, true, kGameSingleBattle, kResultSide0Wiped},
      {true, false, kGameSingleBattle, kResultSide1Wiped}, {false, false, kGameSingleBattle, kResultSide1Wiped},
      {false, false, kGameTutorial, kResultRunning},
  };
  for (const Case& c : cases) {
    // Both slots are blanked before a team is made, since a team left from the previous case would
    // still count as in action. A blank slot stands for a side with nobody left.
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.teamCount[side] = 1;
      T(0, side) = TeamInstance{};
      T(0, side).side = side;
      if (side == 0 ? c.side0 : c.side1) MakeTeam(0, {0}, 5, side);
    }
    setup->gameKind = c.gameKind;
    sim_TickState().clock = 10;
    // With both sides out, a single battle reports side 1 wiped while the tutorial goes on
    // running. The code returned and the one stored in the record must agree.
    EXPECT_EQ(sim_Evaluate(*record), c.result);
    EXPECT_EQ(record->resultCode, c.result);
  }
}

TEST_F(Evaluation, MapPassDecaysSuppressionAndClearsWeakFireDirections) {
  g_mapBlocks[0].suppression[0] = 12;  // not fired upon: 12 x 3 / 16
  g_mapBlocks[0].fire_direction[0] = 0x11;
  g_mapBlocks[1].suppression[1] = 12;  // fired upon: 12 x 3 / 4
  g_mapBlocks[1].fired_at[1] = 1;
  g_mapBlocks[1].fire_direction[1] = 0x02;
  // 200 x 3 / 16 is 37 in whole numbers, still strong enough to keep the fire direction; the 2 and
  // 9 left in the other two blocks are not.
  g_mapBlocks[2].suppression[0] = 200;
  g_mapBlocks[2].fire_direction[0] = 0x04;
  sim_TickState().clock = 50;
  sim_Evaluate(*record);
  EXPECT_EQ(sim_EvaluationState().lastMapPass, 50);
  EXPECT_EQ(g_mapBlocks[0].suppression[0], 2);
  EXPECT_EQ(g_mapBlocks[0].fire_direction[0], 0);
  EXPECT_EQ(g_mapBlocks[1].suppression[1], 9);
  // The pass uses up the fired-upon mark, so the slower 3 / 4 decay lasts for one pass unless the
  // block is fired upon again.
  EXPECT_EQ(g_mapBlocks[1].fired_at[1], 0);
  EXPECT_EQ(g_mapBlocks[1].fire_direction[1], 0);
  EXPECT_EQ(g_mapBlocks[2].suppression[0], 37);
  EXPECT_EQ(g_mapBlocks[2].fire_direction[0], 0x04);
}

TEST_F(Evaluation, TeamCursorAdvancesByAQuarterAndWraps) {
  g_units.teamCount[0] = 8;
  g_units.teamCount[1] = 1;
  // A quarter of 8 teams is 2 per call, so the fourth call completes the round and the cursor
  // returns to 0. No team is made here: the step comes from teamCount alone.
  const int16_t expected0[] = {2, 4, 6, 0, 2};
  for (int i = 0; i < 5; ++i) {
    sim_TickState().clock = 10 + 10 * i;
    sim_EvaluationState().lastMapPass = sim_TickState().clock;  // keep to unit passes
    sim_Evaluate(*record);
    EXPECT_EQ(sim_EvaluationState().teamCursor[0], expected0[i]);
    EXPECT_EQ(sim_EvaluationState().teamCursor[1], 0);  // one team: evaluated every pass
  }
}

TEST_F(Evaluation, OutnumberedTeamGainsStressAndItsCountersRunDown) {
  g_units.teamCount[0] = 1;
  g_units.teamCount[1] = 3;
  TeamInstance& t = MakeTeam(0, {0});
  Place(0, 2, 2);
  // The team's own position is worked out from its members, so they have to be placed first.
  team_UpdatePosition(t);
  t.membersPresent = 1;
  t.experience = 100;
  t.commandLevel = 1;
  t.visibility = 4;
  for (int16_t i = 0; i < 3; ++i) {
    TeamInstance& u = MakeTeam(i, {i}, 5, 1);
    Place(i, 6 + i, 6, 1);
    team_UpdatePosition(u);
    u.membersPresent = 6;
    u.experience = 300;
  }
  // Started at 2 to show that assessing the odds also counts down a counter it has not just set.
  // One already at 0 stays there.
  team_SetStressCounter(t.stressBits, kStressAmbushed, 2);
  team_AssessOdds(t);
  EXPECT_EQ(team_StressCounter(t.stressBits, kStressOutnumbered), 6u);  // set to 7, then counted once
  EXPECT_EQ(team_StressCounter(t.stressBits, kStressOutnumber), 0u);
  EXPECT_EQ(team_StressCounter(t.stressBits, kStressAmbushed), 1u);
  EXPECT_GT(t.teamStress, 200);
  // The stronger side's team is the one that outnumbers.
  TeamInstance& strong = T(0, 1);
  team_AssessOdds(strong);
  EXPECT_EQ(team_StressCounter(strong.stressBits, kStressOutnumber), 6u);
  EXPECT_EQ(team_StressCounter(strong.stressBits, kStressOutnumbered), 0u);
}

TEST_F(Evaluation, ATeamAloneInAVictoryBlockTakesIt) {
  record->battle.map_index = 3;
  record->battle.info.columns = 12;
  record->battle.info.rows = 12;
  record->owners[3] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
  // 2 is neither side's number, so the 0 read back below has to come from the capture.
  record->owners[3]->fill(2);
  record->battle.points[0].block_column = 1;
  record->battle.points[0].block_row = 1;
  record->battle.points[0].value = 10;
  record->resultCode = kResultRunning;
  g_units.teamCount[0] = 1;
  TeamInstance& t = MakeTeam(0, {0, 1});
  Place(0, 13, 13);  // tile (3, 3): block (1, 1)
  Place(1, 14, 13);
  team_UpdatePosition(t);
  const int16_t merit = S(0).tallies[kTallyMerit];
  team_CheckLocationCapture(*record, t);
  // Three tiles make a block, so 12 tiles give 4 block columns and block (1, 1) has index 1 x 4 +
  // 1 = 5.
  EXPECT_EQ(g_mapBlocks[5].held[0], 1);
  EXPECT_EQ((*record->owners[3])[0], 0);
  EXPECT_EQ(S(0).tallies[kTallyMerit], merit + 1);
  // Snipers take nothing.
  g_mapBlocks[5].held[0] = 0;
  t.teamClass = 4;
  team_CheckLocationCapture(*record, t);
  EXPECT_EQ(g_mapBlocks[5].held[0], 0);
}

}  // namespace
