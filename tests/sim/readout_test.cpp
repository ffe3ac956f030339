// Value bands, ratio score, visibility under the rules and rounds left in hand.
#include <gtest/gtest.h>

#include "ai/ai.h"
#include "data/db.h"
#include "data/setup.h"
#include "sim/readout.h"
#include "sim/sol_weapon.h"

namespace {

// The edge cases come in pairs, the last value of one band and the first of the next: 162 and 163,
// 214 and 215, 256 and 257, 298 and 299, 350 and 351. Negative values stay in band 0, and band 5
// has no upper edge up to 511.
TEST(ValueBands, LimitsAndTypicalValues) {
  struct Case {
    int32_t v;
    uint8_t band;
  };
  const Case cases[] = {{-5, 0},  {162, 0}, {163, 1}, {214, 1}, {215, 2}, {256, 2},
                        {257, 3}, {298, 3}, {299, 4}, {350, 4}, {351, 5}, {511, 5}};
  for (const Case& c : cases) EXPECT_EQ(sim_ValueBand(c.v), c.band) << c.v;
  const int32_t typical[6] = {140, 198, 243, 283, 331, 398};
  // Each typical value must lie inside its own band, or turning a band into a value and back would
  // shift it. Band 2 gives 243, which is within 215 to 256.
  for (int8_t b = 0; b < 6; ++b) {
    EXPECT_EQ(sim_BandValue(b), typical[b]);
    EXPECT_EQ(sim_ValueBand(sim_BandValue(b)), b);
  }
  for (int8_t b : {int8_t(-1), int8_t(6), int8_t(-128), int8_t(127)}) EXPECT_EQ(sim_BandValue(b), 511) << int(b);
}

TEST(RatioScore, EvenMatchIsHalfAndTheEndsClamp) {
  struct Case {
    int32_t a, b, score;
  };
  // The results fit (a * 1024 - b * 896) / (a + b), cut to 0..128. For 100 and 100 that is 12800 /
  // 200 = 64; 87 against 100 has a negative numerator and gives 0; 150 against 100 gives 256 and
  // is cut to 128.
  const Case cases[] = {
      {100, 100, 64}, {87, 100, 0},    {150, 100, 128}, {0, 0, 0},
      {-3, 10, 0},    {200, 100, 128}, {90, 100, 13},  // (92160 - 89600) / 190
  };
  for (const Case& c : cases) EXPECT_EQ(sim_RatioScore(c.a, c.b), c.score) << c.a << " vs " << c.b;
  // Large strengths do not overflow into a wrong score.
  EXPECT_EQ(sim_RatioScore(3000000, 2000000), 128);
  // Here 2000000 * 1024 still fits in 32 bits, while the 3000000 above would pass the limit of a
  // signed 32-bit product.
  EXPECT_EQ(sim_RatioScore(2000000, 2000000), 64);
  // A positive strength against nothing wins outright.
  EXPECT_EQ(sim_RatioScore(5, 0), 128);
  EXPECT_EQ(sim_RatioScore(5, -5), 128);  // no division by a zero sum
}

TEST(TeamVisibility, OtherSidesSeeEnemyRuleExposesTheTeam) {
  TeamInstance team;
  AiTeam ai;
  ai.instance = &team;
  SetupRuleValues rules;
  EXPECT_EQ(sim_TeamVisibilityLevel(&rules, nullptr), 255);
  // A contact with no team instance behind it gives the same 255 as a null pointer.
  AiTeam contact;
  EXPECT_EQ(sim_TeamVisibilityLevel(&rules, &contact), 255);
  struct Case {
    uint8_t side;
    int flag;
    uint8_t level;
  };
  // flag: -1 none, else the rule index set.
  const Case cases[] = {
      {1, -1, 1}, {1, kRuleSeeEnemy0, 4}, {1, kRuleSeeEnemy1, 1}, {0, kRuleSeeEnemy1, 4}, {0, kRuleSeeEnemy0, 1},
      {0, -1, 1},
  };
  for (const Case& c : cases) {
    SetupRuleValues r;
    // Rule and side cross over: the flag for seeing enemy 0 raises side 1 to level 4, and the
    // other flag raises side 0. Without a matching flag the team's own visibility of 1 comes back.
    if (c.flag >= 0) r.ruleFlags[c.flag] = 1;
    team.side = c.side;
    team.visibility = 1;
    EXPECT_EQ(sim_TeamVisibilityLevel(&r, &ai), c.level) << int(c.side) << " " << c.flag;
  }
  GameSetup setup;
  setup.ruleFlags[kRuleSeeEnemy0] = 1;
  setup.timeLimit = 77;
  const SetupRuleValues copied = sim_CopyRuleValues(setup);
  EXPECT_EQ(copied.timeLimit, 77);
  team.side = 1;
  EXPECT_EQ(sim_TeamVisibilityLevel(&copied, &ai), 4);
}

// Weapon types: 0 a rifle of clip 5, 1 a gun loaded one shell at a time (clip 1).
class AmmoLeftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_units.weaponTypes.assign(2, WeaponType{});
    g_units.weaponTypes[0].clipSize = 5;
    g_units.weaponTypes[1].clipSize = 1;
    g_units.weaponTypes[1].flags = kWeapFlagLoadSingly;
    g_units.weapons.assign(2, WeaponInstance{});
    g_units.weapons[0].weaponType = 0;
    g_units.weapons[1].index = 1;
    g_units.weapons[1].weaponType = 1;
    // Vehicle, mount and gun together pick the stock row that the count reads for this weapon.
    g_units.weapons[1].vehicle = 0;
    g_units.weapons[1].mount = 1;
    g_units.weapons[1].gun = 2;
    g_units.vehicles[0].assign(1, VehicleInstance{});
    man.weapons[0] = 0;
    man.weapons[1] = 1;
    man.stock[0][kAmmoAP] = 3;
    man.fire.slot = 0;
    man.fire.ammoKind = kAmmoAP;
    g_units.weapons[0].ammoInClip = 2;
    g_units.weapons[0].flags = kWpnLoaded;
  }
  void TearDown() override {
    g_units.weapons.clear();
    g_units.weaponTypes.clear();
    g_units.vehicles[0].clear();
  }
  SoldierInstance man;
};

TEST_F(AmmoLeftTest, ClipsTimesSizePlusClipPlusLoadedRound) {
  EXPECT_EQ(sol_AmmoLeft(man), 3 * 5 + 2 + 1);
  g_units.weapons[0].flags = 0;
  EXPECT_EQ(sol_AmmoLeft(man), 3 * 5 + 2);
}

TEST_F(AmmoLeftTest, NothingInHandGivesZero) {
  // Each case starts again from the loaded soldier, so just one broken link can cause the zero.
  SoldierInstance s = man;
  s.fire.slot = 255;
  EXPECT_EQ(sol_AmmoLeft(s), 0);
  s = man;
  s.fire.ammoKind = 255;
  EXPECT_EQ(sol_AmmoLeft(s), 0);
  s = man;
  s.weapons[0] = -1;
  EXPECT_EQ(sol_AmmoLeft(s), 0);
  s = man;
  s.weapons[0] = 40;  // outside the pool
  EXPECT_EQ(sol_AmmoLeft(s), 0);
}

TEST_F(AmmoLeftTest, VehicleGunCountsTheMountsStockAndSingleShells) {
  VehicleInstance& v = g_units.vehicles[0][0];
  v.mounts[1].stock[2][kAmmoHE] = 9;
  v.mounts[1].stock[2][kAmmoAP] = 4;
  man.stock[1][kAmmoHE] = 50;  // the soldier's own stock does not count for a mounted gun
  man.fire.slot = 1;
  man.fire.ammoKind = kAmmoHE;
  g_units.weapons[1].ammoInClip = 1;
  EXPECT_EQ(sol_AmmoLeft(man), 9);  // loaded singly: the count alone
  man.fire.ammoKind = kAmmoAP;
  EXPECT_EQ(sol_AmmoLeft(man), 4 * 1 + 1);  // AP is counted as clips
  g_units.weapons[1].vehicle = 3;           // no such vehicle
  // With the vehicle number outside the table the stock counts as 0, and the one round in the clip
  // remains.
  EXPECT_EQ(sol_AmmoLeft(man), 0 + 1);
}

}  // namespace
