// Fixed-seed battles of each sample size fought headless under the computer's orders: the losses come
// mostly from the fire of shooters, not from blasts that nobody fired, and no secondary blast is still
// waiting long after the last shot.
#include <vector>

#include "data/instance.h"
#include "shell/app.h"
#include "sim/fire.h"
#include "sim/team_state.h"
#include "tests/session/battle_run.h"
#include "tests/session/full_rosters.h"
#include "tests/session/session_fixture.h"

namespace {

struct BattleSize {
  const char* name;
  int slot;   // map slot of the index: 0 the 9 x 9 map, 1 the 36 x 36 one, 2 the 98 x 98 one
  bool full;  // both sides' rosters filled to fifteen teams
  int ticks;  // long enough for the sides to meet and fight
};

class BattleLossesTest : public BattleSessionTest, public ::testing::WithParamInterface<BattleSize> {};

int PendingBlasts() {
  int n = 0;
  for (int i = 0; i < kDelayedBlasts; ++i) n += fire_DelayedBlast(i).weaponType != -1;
  return n;
}

TEST_P(BattleLossesTest, LossesComeMostlyFromShootersAndNoBlastOutlastsTheShooting) {
  const BattleSize& size = GetParam();
  setup->ruleFlags[kRuleEndSDeath] = 1;
  setup->ruleFlags[kRuleEndSDWarn] = 1;
  setup->ruleFlags[kRuleEndMorale] = 1;
  rnd_SetSeed(12345);
  rnd_SeedRuntime(12345u);
  if (size.full) FillRosters(*record);
  for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
  record->op.mapState[size.slot] = 2;
  sim_SetUpBattle();
  ASSERT_TRUE(sim_IsBattleActive());
  battle_run::Begin();
  std::vector<int16_t> clips(g_units.weapons.size());
  int lastShot = 0, lastPending = 0, shots = 0;
  for (int n = 0; n < size.ticks; ++n) {
    for (size_t w = 0; w < g_units.weapons.size(); ++w) clips[w] = g_units.weapons[w].ammoInClip;
    const bool going = battle_run::Tick();
    for (size_t w = 0; w < g_units.weapons.size() && w < clips.size(); ++w)
      if (g_units.weapons[w].ammoInClip < clips[w]) lastShot = sim_BattleClock(), ++shots;
    if (PendingBlasts() > 0) lastPending = sim_BattleClock();
    if (!going) break;
  }
  int losses = 0, credited = 0;
  for (int side = 0; side < 2; ++side)
    for (const SoldierInstance& s : g_units.soldiers[side]) {
      losses += s.health >= kIncapacitated;
      credited += s.tallies[3] + s.tallies[4];
    }
  EXPECT_GT(shots, 0);
  EXPECT_GT(losses, 0);
  // Each loss a shooter caused is credited to him and once more to him or a member of his crew.
  EXPECT_GT(credited, losses) << losses << " losses";
  EXPECT_LE(lastPending, lastShot + 200) << "a secondary blast waited at tick " << lastPending;
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, BattleLossesTest,
                         ::testing::Values(BattleSize{"Tiny", 0, false, 3000}, BattleSize{"Village", 1, false, 18000},
                                           BattleSize{"Largest", 2, true, 18000}),
                         [](const ::testing::TestParamInfo<BattleSize>& i) { return std::string(i.param.name); });

}  // namespace
