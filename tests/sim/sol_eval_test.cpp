// The soldier evaluation: obey rule, fatigue, condition from suppression, the stunned soldier, and the
// heat test of weapons.
#include <gtest/gtest.h>

#include "data/game.h"
#include "data/setup.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "sim/sim_eval.h"
#include "sim/sol_eval.h"
#include "sim/team_eval.h"
#include "tests/sim/sim_fixture.h"
#include "tests/sim/team_fixture.h"

namespace {

// Runs the soldier evaluation on a two-man team on a small map and checks what it leaves in
// soldier 1 and in his weapons. Each test worsens or loads soldier 1, then calls either
// sol_Evaluate for the whole pass or one step, sol_UpdateCondition or sol_CheckWeaponFaults, by
// itself. The rule flags, the map's suppression and the evaluation state are globals, so the
// fixture resets or restores those it changes, and a fixed random seed makes a run repeatable.
class SoldierEvaluation : public TeamFixture {
 protected:
  void SetUp() override {
    OpenBattleTexts();
    setup = game_Setup() ? game_Setup() : game_CreateSetup();
    // The copy has to be taken before the rule flags are cleared, because TearDown writes it back
    // over the shared setup.
    saved = *setup;
    for (auto& f : setup->ruleFlags) f = 0;
    Build(12, 12, 4, 1);
    g_units.teamCount[0] = 1;
    TeamInstance& t = MakeTeam(0, {1, 2});
    Place(1, 5, 5);
    Place(2, 6, 5);
    team_UpdatePosition(t);
    t.membersPresent = 2;
    t.cohesion = 300;
    for (int16_t m : {1, 2}) {
      S(m).morale = S(m).body.baseMorale = 300;
      S(m).body.experience = 200;
    }
    record = game_NewGameRecord();
    sim_EvaluationState() = EvaluationState{};
    rnd_SetSeed(12345);
  }
  void TearDown() override {
    *setup = saved;
    g_units.weapons.clear();
    g_units.weaponTypes.clear();
    TeamFixture::TearDown();
  }
  GameSetup* setup = nullptr;
  GameSetup saved;
  GameRecord* record = nullptr;
};

// Pinned, broken, stressed and under suppression 400, he would have every reason to get worse;
// with the rule flag set a single evaluation still puts both states back.
TEST_F(SoldierEvaluation, ObeyRuleHoldsTheSoldierAtGoodAndNormal) {
  setup->ruleFlags[kRuleObey0] = 1;
  S(1).condition = kCondPinned;
  S(1).moraleState = kMoraleBroken;
  S(1).stress = 500;
  g_mapBlocks[0].suppression[0] = 400;
  sol_Evaluate(*record, S(1));
  EXPECT_EQ(S(1).condition, kCondGood);
  EXPECT_EQ(S(1).moraleState, kMoraleNormal);
}

TEST_F(SoldierEvaluation, FatigueTakesTheExertionAndRestRecovers) {
  struct Case {
    int32_t hardest, exertion, fatigue, expected;
  } cases[] = {
      {1, 0, 256, 256 - 256 * 10 / 512},  // rested: back by 10/512 of the fatigue
      {19, 0, 256, 256},                  // only moved: nothing back
      {5, 0, 256, 256 - 256 * 5 / 512},
  };
  for (const Case& c : cases) {
    S(1).hardestAction = c.hardest;
    S(1).exertion = c.exertion;
    S(1).fatigue = c.fatigue;
    sol_Evaluate(*record, S(1));
    // With hardest action 5 the product 1280 / 512 is 2.5, so 254 is expected after truncation;
    // the tolerance of 1 leaves room for rounding.
    EXPECT_NEAR(S(1).fatigue, c.expected, 1) << c.hardest;
    // The evaluation resets both inputs for the next period, so each case has to set them again.
    EXPECT_EQ(S(1).hardestAction, 1);
    EXPECT_EQ(S(1).exertion, 0);
  }
  // Exertion is folded in by an eighth before the rest.
  S(1).hardestAction = 19;
  // An eighth of 800 is 100, and hardest action 19 gives nothing back, so the fatigue must stay
  // above 0.
  S(1).exertion = 800;
  S(1).fatigue = 0;
  sol_Evaluate(*record, S(1));
  EXPECT_GT(S(1).fatigue, 0);
}

TEST_F(SoldierEvaluation, WithoutSuppressionTheConditionOnlyRecovers) {
  // While the hold lasts the condition stays; once it has run out the soldier is Good again.
  S(1).condition = kCondPinned;
  S(1).holdCounters = 1;
  // This call uses up the last count of the hold and leaves the condition alone; only the next one
  // finds no hold and recovers.
  sol_UpdateCondition(S(1), 1);
  EXPECT_EQ(S(1).condition, kCondPinned);
  sol_UpdateCondition(S(1), 1);
  EXPECT_EQ(S(1).condition, kCondGood);
  // A stunned infantryman whose hold runs out cowers.
  S(1).condition = kCondStunned;
  S(1).holdCounters = 1;
  // Unlike the pinned man, the stunned one changes in the same call that ends his hold.
  sol_UpdateCondition(S(1), 1);
  EXPECT_EQ(S(1).condition, kCondCowered);
  EXPECT_EQ(S(1).holdCounters & 0xF, 0u);
}

TEST_F(SoldierEvaluation, HeavySuppressionPinsAndWeakMoraleCanNotResist) {
  g_mapBlocks[0].suppression[0] = 511;
  S(1).morale = 0;
  T(0).cohesion = 0;
  bool worse = false;
  for (int i = 0; i < 8 && !worse; ++i) {
    // A running hold would keep the condition as it is, so each of the up to eight tries starts
    // without one.
    S(1).holdCounters = 0;
    S(1).condition = kCondGood;
    sol_UpdateCondition(S(1), 1);
    worse = S(1).condition > kCondGood;
  }
  EXPECT_TRUE(worse);
  // The low four bits hold the count; getting worse must start a new hold.
  EXPECT_NE(S(1).holdCounters & 0xF, 0u);
}

TEST_F(SoldierEvaluation, OnlyHotLoadedWeaponsAreTestedAndTheyCoolDown) {
  g_units.weaponTypes.assign(1, WeaponType{});
  g_units.weaponTypes[0].reliability = 0;  // as unreliable as it gets
  g_units.weaponTypes[0].coolDown = 30;
  g_units.weapons.assign(4, WeaponInstance{});
  for (int16_t i = 2; i < 4; ++i) {
    WeaponInstance& w = g_units.weapons[size_t(i)];
    w.index = i;
    w.weaponType = 0;
    w.owner = 1;
    w.flags = kWpnLoaded;
  }
  g_units.weapons[2].heat = 0;
  g_units.weapons[3].heat = 100;
  // Slots store indices into g_units.weapons, so they must name the two entries filled above.
  S(1).weapons[0] = 2;
  S(1).weapons[1] = 3;
  sol_CheckWeaponFaults(S(1));
  EXPECT_EQ(g_units.weapons[2].flags, kWpnLoaded);
  EXPECT_EQ(g_units.weapons[2].heat, 0);
  // One cooling step takes coolDown off the heat: 100 - 30 = 70.
  EXPECT_EQ(g_units.weapons[3].heat, 70);
  g_units.weapons[3].heat = 10;
  sol_CheckWeaponFaults(S(1));
  EXPECT_EQ(g_units.weapons[3].heat, 0);  // never below 0
}

}  // namespace
