#include <gtest/gtest.h>

#include <filesystem>

#include "data/setup.h"
#include "shell/pref.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "tests/shell/pref_fixture.h"

namespace {
// A governor as battle start makes it, at the given factor and tick step 1.
BattleSpeedGovernor Made(float factor) {
  BattleSpeedGovernor g;
  sim_GovernorSetSpeed(g, factor, 1);
  return g;
}
// Times one tick of duration ms that began at start.
void Tick(BattleSpeedGovernor& g, uint32_t start, uint32_t ms) {
  g.tickStartMs = start;
  g.timing = 1;
  sim_GovernorAdapt(g, start + ms);
}
}  // namespace

TEST(Governor, SpeedFromFactor) {
  struct Case {
    float factor;
    uint32_t target, tolerance;
  } cases[] = {{1.0f, 100, 2}, {2.0f, 200, 4}, {4.0f, 400, 8}, {0.0f, 0, 0}};
  for (const auto& c : cases) {
    const BattleSpeedGovernor g = Made(c.factor);
    EXPECT_EQ(g.targetTickMs, c.target) << c.factor;
    EXPECT_EQ(g.toleranceMs, c.tolerance) << c.factor;
  }
  BattleSpeedGovernor g;
  sim_GovernorSetSpeed(g, 2.0f, 3);
  EXPECT_EQ(g.targetTickMs, 600u);
}

TEST(Governor, TickWithinToleranceChangesNothingAndALateOneLowersTheCeiling) {
  BattleSpeedGovernor g = Made(4.0f);
  Tick(g, 1000, 408);
  EXPECT_EQ(g.fpsCeiling, 10);
  EXPECT_EQ(g.fps, 10);
  EXPECT_EQ(g.dueMs, 1400u);
  EXPECT_EQ(g.timing, 0);
  Tick(g, 1400, 409);
  EXPECT_EQ(g.fpsCeiling, 9);
  EXPECT_EQ(g.fps, 9);
  EXPECT_EQ(g.msPerFrame, 1000 / 9 - 2);
  EXPECT_EQ(g.lastTickMs, 409u);
  EXPECT_EQ(g.dueMs, 1800u);
}

TEST(Governor, CeilingStaysBetweenThreeAndTen) {
  BattleSpeedGovernor g = Made(1.0f);
  uint32_t t = 1000;
  for (int i = 0; i < 20; ++i, t += 1000) Tick(g, t, 500);
  EXPECT_EQ(g.fpsCeiling, 3);
  EXPECT_EQ(g.fps, 3);
  EXPECT_EQ(g.msPerFrame, 331);
  for (int i = 0; i < 3; ++i, t += 1000) Tick(g, t, 50);  // quick ticks recover one step each
  EXPECT_EQ(g.fpsCeiling, 6);
  EXPECT_EQ(g.fps, 6);
  for (int i = 0; i < 20; ++i, t += 1000) Tick(g, t, 50);
  EXPECT_EQ(g.fpsCeiling, 10);
  EXPECT_EQ(g.msPerFrame, 98);
}

TEST(Governor, UntimedTickOnlyClearsLatenessAndLateStartIsRecorded) {
  BattleSpeedGovernor g = Made(1.0f);
  g.dueMs = 1000;
  Tick(g, 1030, 100);
  EXPECT_EQ(g.lateMs, 30);
  EXPECT_EQ(g.dueMs, 1130u);
  // A pause stopped the timing: nothing is measured and the due time stays.
  g.timing = 0;
  sim_GovernorAdapt(g, 99999);
  EXPECT_EQ(g.lateMs, 0);
  EXPECT_EQ(g.dueMs, 1130u);
  EXPECT_EQ(g.lastTickMs, 100u);
  // A tick that starts before its due time is not late.
  Tick(g, 1100, 100);
  EXPECT_EQ(g.lateMs, 0);
}

TEST(Governor, FramePacing) {
  struct Case {
    int32_t fps, ceiling;
    uint32_t frameMs;
    int32_t fpsAfter;
  } cases[] = {
      {10, 10, 98, 10},   // exactly the budget: no change
      {10, 10, 200, 4},   // slow frame: 1000/200 - 1
      {10, 10, 400, 10},  // so slow the candidate is below 3: no change
      {10, 6, 120, 6},    // candidate 7 held at the ceiling
      {5, 8, 100, 6},     // quick frame within 1000/ceiling: one more
      {5, 8, 190, 5},     // quick, but slower than 1000/ceiling: no change
      {8, 8, 50, 8},      // at the ceiling already
  };
  for (const auto& c : cases) {
    BattleSpeedGovernor g;
    g.fps = c.fps;
    g.fpsCeiling = c.ceiling;
    g.msPerFrame = 1000 / c.fps - 2;
    sim_GovernorPaceFrame(g, c.frameMs, false);
    EXPECT_EQ(g.fps, c.fpsAfter) << c.fps << " " << c.frameMs;
    EXPECT_EQ(g.msPerFrame, 1000 / c.fpsAfter - 2) << c.fps << " " << c.frameMs;
    EXPECT_EQ(g.fpsAtTick, 10);  // only a client copies fps on a change
  }
  BattleSpeedGovernor client;
  client.fps = 7;
  client.msPerFrame = 140;
  sim_GovernorPaceFrame(client, 200, true);
  EXPECT_EQ(client.fpsAtTick, 7);
  EXPECT_EQ(client.fps, 4);
}

TEST(Governor, FrameFraction) {
  BattleSpeedGovernor g;
  g.fpsAtTick = 10;
  g.lastTickMs = 100;
  EXPECT_FLOAT_EQ(sim_GovernorFrameFraction(g, 1.0f, 1, false), 1.0f);
  EXPECT_FLOAT_EQ(sim_GovernorFrameFraction(g, 4.0f, 1, false), 0.25f);
  // Factor 0 divides by 1.
  EXPECT_FLOAT_EQ(sim_GovernorFrameFraction(g, 0.0f, 1, false), 1.0f);
  // A late tick animates more slowly: 100 / (150 + 50).
  g.lastTickMs = 150;
  g.lateMs = 50;
  EXPECT_FLOAT_EQ(sim_GovernorFrameFraction(g, 1.0f, 1, false), 0.5f);
  EXPECT_FLOAT_EQ(sim_GovernorFrameFraction(g, 1.0f, 1, true), 1.0f);
}

TEST(Governor, FactorFollowsTheGameSpeedPreference) {
  testkit::OpenTexts();
  const auto dir = testkit::TestFolder("qv5_governor_");
  testkit::EmptyKey(dir);
  reg_Open();
  if (!pref_ReadAll()) pref_WriteDefaults();
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  setup->network = 0;
  struct Case {
    int32_t speed;
    float factor;
    uint32_t target;
  } cases[] = {{0, 1.0f, 100}, {1, 2.0f, 200}, {2, 4.0f, 400}, {3, 0.0f, 0}};
  for (const auto& c : cases) {
    pref_SetValue(kPrefGameSpeed, c.speed);
    EXPECT_EQ(sim_SpeedFactor(), c.factor) << c.speed;
    BattleSpeedGovernor* g = sim_CreateGovernor();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->targetTickMs, c.target) << c.speed;
    EXPECT_EQ(g->msPerFrame, 98);
    EXPECT_EQ(sim_GovernorFrameIntervalMs(), 98u);
    EXPECT_EQ(sim_GovernorLineIntervalMs(), 1500u);
  }
  sim_FreeGovernor();
  EXPECT_EQ(sim_Governor(), nullptr);
  game_FreeSetup();
  reg_Close();
  std::filesystem::remove_all(dir);
}
