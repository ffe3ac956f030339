/*
 * Steps the battle simulation one tick at a time on a 20 by 20 map and checks the clock, the
 * random generator and the battle record afterwards. A case usually sets rules and units first,
 * then makes the set-up call through Start, and then advances the clock with Tick or TickTo. The
 * number of random draws is checked as closely as the results, by comparing the seed after a tick
 * with the seed that a known number of draws gives. Cases that go through several situations call
 * SetUp again between them, because units and map header are globals.
 */
#include <gtest/gtest.h>

#include "data/db.h"
#include "data/game.h"
#include "data/setup.h"
#include "map/map.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "sim/sim.h"
#include "sim/sim_tick.h"
#include "sim/team_state.h"
#include "tests/sim/sim_fixture.h"

namespace {
class BattleTickTest : public BattleGameFixture {
 protected:
  void SetUp() override {
    BattleGameFixture::SetUp();
    g_mapHeader = MapHeader{};
    g_mapHeader.columns = 20;
    g_mapHeader.rows = 20;
    // Kept equal to columns times rows, 20 * 20 = 400. Tile numbers in the cases are row * 20 +
    // column.
    g_mapHeader.tileCount = 400;
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.teams[side].clear();
      g_units.vehicles[side].clear();
      g_units.soldiers[side].clear();
      // The count is stored apart from the vector's size, so both are reset here, and a case that
      // adds teams has to set both.
      g_units.teamCount[side] = 0;
      // Both sides hold victory points, so neither has lost by the points rule.
      record->battleScore[side].currentPoints = 10;
    }
  }
  void TearDown() override {
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.teams[side].clear();
      g_units.vehicles[side].clear();
      g_units.teamCount[side] = 0;
    }
  }
  // Call this before Start: the set-up call already derives the deadline from these settings, so a
  // limit of 500 shows up in sim_Deadline() while the clock is still 0.
  void Rules(bool endTimer, int32_t timerVal, bool endSDeath, bool endSDWarn) {
    record->settings.ruleFlags[kRuleEndTimer] = endTimer;
    record->settings.timeLimit = timerVal;
    record->settings.ruleFlags[kRuleEndSDeath] = endSDeath;
    record->settings.ruleFlags[kRuleEndSDWarn] = endSDWarn;
  }
  // The battle start's set-up call.
  void Start() {
    // The starting flag is up for this one call only. The call passes 0 where Tick passes 1, and
    // the clock stays at 0.
    sim_SetBattleStarting(true);
    sim_SetDeployment(true);
    sim_SimulationTick(record, 0);
    sim_SetBattleStarting(false);
  }
  void Tick() { sim_SimulationTick(record, 1); }
  void TickTo(int32_t clock) {
    while (sim_BattleClock() < clock) Tick();
  }
  // The generator's state after n draws from seed.
  static int32_t SeedAfter(int32_t seed, int n) {
    // The generator is global, so its seed is put back after the trial draws; otherwise working
    // out an expected value would shift the draws of the battle itself.
    const int32_t saved = rnd_GetSeed();
    rnd_SetSeed(seed);
    for (int i = 0; i < n; ++i) rnd_Next();
    const int32_t after = rnd_GetSeed();
    rnd_SetSeed(saved);
    return after;
  }
};
}  // namespace

TEST_F(BattleTickTest, SetUpCallInitialisesAndOnlyTheFirstRegularTickOpensTheBattle) {
  Rules(true, 500, false, false);
  // A vehicle team of side 0 whose battle group is not ready: one draw at the opening.
  auto group = std::make_unique<BattleGroup>();
  group->readiness = 0;
  record->groups.push_back(std::move(group));
  record->selectedGroup[0] = 0;
  g_units.vehicles[0].assign(1, VehicleInstance{});
  g_units.teams[0].assign(1, TeamInstance{});
  g_units.teams[0][0].teamClass = 1;
  g_units.teams[0][0].status = 0;
  g_units.teams[0][0].body.vehicle = 0;
  g_units.teamCount[0] = 1;

  rnd_SetSeed(1234);
  Start();
  EXPECT_EQ(sim_BattleClock(), 0);
  EXPECT_TRUE(sim_BattleSettingUp());
  EXPECT_EQ(record->resultCode, kResultRunning);
  EXPECT_EQ(sim_Deadline(), 500);
  EXPECT_EQ(rnd_GetSeed(), 1234);  // the set-up call draws nothing

  // Foretells the breakdown by replaying the generator. The first draw is thrown away and the
  // second decides: a remainder of 0 to 5 out of ten immobilises the vehicle. The seed is then set
  // again and moved on by one draw, so that the draw made inside Tick is that same second one.
  rnd_SetSeed(1234);
  rnd_Next();
  const bool broke = rnd_Next() % 10 < 6;
  rnd_SetSeed(1234);
  rnd_Next();
  const int32_t before = rnd_GetSeed();
  Tick();
  EXPECT_EQ(sim_BattleClock(), 1);
  EXPECT_FALSE(sim_BattleSettingUp());
  EXPECT_EQ(rnd_GetSeed(), SeedAfter(before, 1));
  EXPECT_EQ((g_units.vehicles[0][0].condition & kVehImmobilized) != 0, broke);
  const int32_t afterOpening = rnd_GetSeed();
  // The opening belongs to the first regular tick alone, so a second tick leaves the seed where it
  // was.
  Tick();
  EXPECT_EQ(sim_BattleClock(), 2);
  EXPECT_EQ(rnd_GetSeed(), afterOpening);
}

TEST_F(BattleTickTest, ReadyGroupsAndCrewlessTeamsNeverBreakDown) {
  auto group = std::make_unique<BattleGroup>();
  group->readiness = 2;
  record->groups.push_back(std::move(group));
  record->selectedGroup[0] = 0;
  g_units.vehicles[0].assign(1, VehicleInstance{});
  g_units.teams[0].assign(2, TeamInstance{});
  g_units.teams[0][0].teamClass = 1;
  g_units.teams[0][0].status = 0;
  g_units.teams[0][0].body.vehicle = 0;
  g_units.teams[0][1].teamClass = 0;  // infantry
  g_units.teams[0][1].status = 0;
  g_units.teamCount[0] = 2;
  Start();
  const int32_t seed = rnd_GetSeed();
  Tick();
  // An unchanged seed says more than the flag below: a breakdown roll that happened to spare the
  // vehicle would still have moved the generator.
  EXPECT_EQ(rnd_GetSeed(), seed);
  EXPECT_EQ(g_units.vehicles[0][0].condition & kVehImmobilized, 0);
}

TEST_F(BattleTickTest, BarrageFiresFourRoundsThenTheRestNinetySixTicksLater) {
  Start();
  BattleData& b = record->battle;
  b.barrage_available[1] = 1;
  // Row 10, column 10, which is tile 210 in the middle of the map.
  b.barrage_target[1] = 10 * 20 + 10;
  b.barrage_rounds[1] = 6;
  b.barrage_last_volley[1] = 0;
  TickTo(95);
  EXPECT_EQ(b.barrage_rounds[1], 6);
  // Taken one tick before the volley is due, so the difference in seed covers the tick at clock 96
  // and nothing else.
  const int32_t seed = rnd_GetSeed();
  Tick();  // clock 96
  // Centre (2 draws), then per round a walk (2), an element and a burst time.
  EXPECT_EQ(rnd_GetSeed(), SeedAfter(seed, 2 + 4 * 4));
  // Six rounds less a volley of four leave two. The volley's own tick becomes the new starting
  // point, which puts the next one at 96 + 96 = 192.
  EXPECT_EQ(b.barrage_rounds[1], 2);
  EXPECT_EQ(b.barrage_last_volley[1], 96);
  TickTo(191);
  EXPECT_EQ(b.barrage_rounds[1], 2);
  Tick();  // clock 192
  EXPECT_EQ(b.barrage_rounds[1], 0);
  // Firing the last round also clears the target and the availability, so the barrage cannot be
  // called again.
  EXPECT_EQ(b.barrage_target[1], -1);
  EXPECT_EQ(b.barrage_available[1], 0);
  const int32_t after = rnd_GetSeed();
  TickTo(400);
  EXPECT_EQ(rnd_GetSeed(), after);
}

TEST_F(BattleTickTest, RoundsOffTheMapAreDroppedButCounted) {
  Start();
  BattleData& b = record->battle;
  b.heavy_target[0] = 0;  // a corner: most rounds walk off the map
  // Fewer than a full volley of four, so all three go at clock 96 and the count reaches 0 wherever
  // they land.
  b.heavy_rounds[0] = 3;
  b.heavy_last_volley[0] = 0;
  TickTo(96);
  EXPECT_EQ(b.heavy_rounds[0], 0);
  EXPECT_EQ(b.heavy_target[0], -1);
}

TEST_F(BattleTickTest, SupportArrivesOnceAtItsTick) {
  Start();
  BattleData& b = record->battle;
  // The tick at which support arrives also sets its arrival tick back to 0, which keeps it from
  // arriving a second time. Different sides and ticks show that the two kinds are handled
  // separately.
  b.barrage_arrival_tick[0] = 5;
  b.heavy_arrival_tick[1] = 7;
  TickTo(4);
  EXPECT_EQ(b.barrage_available[0], 0);
  Tick();
  EXPECT_EQ(b.barrage_available[0], 1);
  EXPECT_EQ(b.barrage_arrival_tick[0], 0);
  EXPECT_EQ(b.heavy_available[1], 0);
  TickTo(7);
  EXPECT_EQ(b.heavy_available[1], 1);
  EXPECT_EQ(b.heavy_arrival_tick[1], 0);
}

TEST_F(BattleTickTest, DeadlineEndsTheBattleAndACeaseFireOnTheSameTickWins) {
  Rules(true, 3, false, false);
  Start();
  TickTo(2);
  EXPECT_EQ(record->resultCode, kResultRunning);
  // Set at clock 2, so the next tick finds both the cease-fire and the time limit of 3.
  record->ceaseFire[0] = record->ceaseFire[1] = 1;
  Tick();
  EXPECT_EQ(record->resultCode, kResultCeaseFire);

  // The same limit without a cease-fire, to show that the deadline really was due on that tick.
  SetUp();
  Rules(true, 3, false, false);
  Start();
  TickTo(3);
  EXPECT_EQ(record->resultCode, kResultDeadline);
}

TEST_F(BattleTickTest, SuddenDeathWarningSetsACountdownThatLapsesWhenTheSideRecovers) {
  struct Case {
    bool endTimer;
    int32_t timerVal;
    int32_t countdown;
    int32_t after;
  } cases[] = {
      {true, 2000, 6 + 1200, 2000},  // the countdown, then back to the time limit
      {true, 1000, 1000, 1000},      // the countdown may not pass the time limit
      {false, 0, 6 + 1200, 0},       // no time limit: no deadline once the side recovers
  };
  for (const auto& c : cases) {
    SetUp();
    Rules(c.endTimer, c.timerVal, true, true);
    Start();
    TickTo(5);
    // Side 0 is found to have lost between evaluations.
    record->resultCode = kResultSide0Surrendered;
    // This tick runs at clock 6. It takes the loss back to a running battle and sets a deadline of
    // 6 + 1200 = 1206, or 1000 where the time limit comes first.
    Tick();
    EXPECT_EQ(sim_Deadline(), c.countdown) << c.timerVal;
    EXPECT_EQ(sim_TickState().deadlinePending, 1);
    EXPECT_EQ(record->resultCode, kResultRunning);
    // The result is now running when the tick begins, so the countdown is dropped and the deadline
    // returns to the time limit, or to 0 without one.
    Tick();
    EXPECT_EQ(sim_TickState().deadlinePending, 0);
    EXPECT_EQ(sim_Deadline(), c.after) << c.timerVal;
  }
}

TEST_F(BattleTickTest, MoraleEnd) {
  struct Case {
    int32_t c0, c1;
    uint8_t code;
  } cases[] = {
      {300, 400, kResultMoraleBoth},  // side 0 below 35%, side 1 below 45%
      {200, 600, kResultMorale0},     // side 0 below 25%
      {400, 300, kResultMorale1},     // side 1 below a third
      {300, 500, kResultRunning},
  };
  for (const auto& c : cases) {
    SetUp();
    setup->ruleFlags[kRuleEndMorale] = 1;
    BattleData& b = record->battle;
    // Thresholds are in thousandths. The battle ends for both sides when each is below its
    // morale_end1, and for one side when it is below its own morale_end2. With 300 and 500, side 0
    // is under 350 but not under 250, and side 1 is not under 450, so the battle goes on.
    b.morale_end1[0] = 350;
    b.morale_end2[0] = 250;
    b.morale_end1[1] = 450;
    b.morale_end2[1] = 333;
    const int32_t cohesion[2] = {c.c0, c.c1};
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.teams[side].assign(1, TeamInstance{});
      g_units.teams[side][0].teamClass = 0;
      g_units.teams[side][0].status = 0;
      g_units.teams[side][0].body.teamType = 0;
      g_units.teams[side][0].cohesion = cohesion[side];
      g_units.teamCount[side] = 1;
      // Has to follow the filling in of the team, since the side's cohesion is computed from its
      // teams.
      team_ComputeSideCohesion(side);
    }
    Start();
    Tick();
    EXPECT_EQ(record->resultCode, c.code) << c.c0 << " " << c.c1;
  }
}

TEST(BattleResult, ReasonTexts) {
  EXPECT_EQ(sim_ResultReasonText(kResultSide0Wiped), 28783);
  EXPECT_EQ(sim_ResultReasonText(kResultCeaseFire), 28016);
  EXPECT_EQ(sim_ResultReasonText(kResultMoraleDefeat1), 28786);
  EXPECT_EQ(sim_ResultReasonText(kResultRunning), 0);
  EXPECT_EQ(sim_ResultReasonText(200), 0);
}

TEST_F(BattleTickTest, TickPausesAfterASingleStepAndAsksToLeaveWhenTheBattleEnds) {
  Rules(true, 2, false, false);
  g_units.soldiers[0].assign(1, SoldierInstance{});
  sim_FixSliceSize();
  Start();
  sim_RestoreRunFlags(RunFlags{0, 1});
  // The single-step request is used up by this one tick, which leaves the simulation paused at
  // clock 1.
  sim_BattleTick();
  EXPECT_EQ(sim_BattleClock(), 1);
  EXPECT_FALSE(sim_IsSingleStep());
  EXPECT_FALSE(sim_IsSimulationRunning());
  EXPECT_FALSE(sim_LeaveBattleRequested());
  EXPECT_FALSE(sim_TickRunning());
  sim_BattleTick();  // the time limit
  EXPECT_EQ(record->resultCode, kResultDeadline);
  EXPECT_TRUE(sim_LeaveBattleRequested());
  // Once the battle is being left no more ticks are taken.
  sim_BattleTick();
  EXPECT_EQ(sim_BattleClock(), 2);
  // The request outlives the battle record, so it is lowered here for the cases that run
  // afterwards.
  sim_SetLeaveBattleRequest(false);
}
