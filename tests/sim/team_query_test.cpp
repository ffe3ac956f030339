// Team combat queries: weapon searches, line-of-sight edge cases, close fire and the no-line-of-fire move.
#include <gtest/gtest.h>

#include "sim/team_query.h"
#include "tests/sim/team_fixture.h"

namespace {

class TeamQueryTest : public TeamFixture {
 protected:
  void SetUp() override {
    Build(9, 9, 4, 2);
    MakeTeam(0, {0, 1});
    Place(0, 4, 4);
    Place(1, 8, 4);
    T(0).tile = S(0).tile;
    T(0).element = S(0).element;
  }
  void TearDown() override {
    g_units.weaponTypes.clear();
    g_units.weapons.clear();
    TeamFixture::TearDown();
  }
  // Weapon type i of the class with a band-2 and band-3 limit for one kind; pool entry i holds it.
  void AddWeapon(int i, int32_t weaponClass, int kind, int16_t band2, int16_t band3, uint8_t flags = 0) {
    if (g_units.weaponTypes.size() <= size_t(i)) g_units.weaponTypes.resize(size_t(i) + 1);
    if (g_units.weapons.size() <= size_t(i)) g_units.weapons.resize(size_t(i) + 1);
    WeaponType& w = g_units.weaponTypes[size_t(i)];
    w.weaponClass = weaponClass;
    w.flags = flags;
    w.bandLimit[0][kind] = 5;
    w.bandLimit[1][kind] = 10;
    w.bandLimit[2][kind] = band2;
    w.bandLimit[3][kind] = band3;
    g_units.weapons[size_t(i)].index = int16_t(i);
    g_units.weapons[size_t(i)].weaponType = i;
  }
};

TEST_F(TeamQueryTest, AntiTankSearchPassesOverAGunThatTreatsSpLikeHe) {
  AddWeapon(0, kWeapGun, kAmmoSP, 100, 200, 0x40);
  AddWeapon(1, kWeapAntiTank, kAmmoHT, 60, 90);
  S(0).weapons[0] = 0;
  S(0).stock[0][kAmmoSP] = 3;
  S(1).weapons[0] = 1;
  S(1).stock[0][kAmmoHT] = 2;
  int16_t range = 0;
  EXPECT_TRUE(team_WeaponForFireKind(T(0), kFireAntiTank, &range, -1));
  EXPECT_EQ(range, 60);  // the anti-tank weapon's band-2 limit
  // Without it nothing is found; a fire kind outside 0..8 finds nothing either.
  S(1).weapons[0] = -1;
  EXPECT_FALSE(team_WeaponForFireKind(T(0), kFireAntiTank, &range, 1));
  EXPECT_FALSE(team_WeaponForFireKind(T(0), 9, nullptr, 8));
}

TEST_F(TeamQueryTest, BestWeaponHasTheLongestReachAndNeedsAmmunition) {
  AddWeapon(0, kWeapRifle, kAmmoAP, 40, 0);   // band-3 limit 0: never the best
  AddWeapon(1, kWeapRifle, kAmmoAP, 40, 80);
  AddWeapon(2, kWeapRifle, kAmmoAP, 40, 120);
  S(0).weapons[0] = 0;
  S(0).stock[0][kAmmoAP] = 5;
  S(0).weapons[1] = 1;
  S(0).stock[1][kAmmoAP] = 5;
  S(1).weapons[0] = 2;  // no rounds
  EXPECT_EQ(team_BestWeaponFor(T(0), kWeapRifle, kAmmoAP), &g_units.weapons[1]);
  S(1).stock[0][kAmmoAP] = 1;
  EXPECT_EQ(team_BestWeaponFor(T(0), -1, kAmmoAP), &g_units.weapons[2]);
  EXPECT_EQ(team_BestWeaponFor(T(0), kWeapMg, kAmmoAP), nullptr);
  S(1).weapons[0] = 6000;  // outside the pool: passed over
  EXPECT_EQ(team_BestWeaponFor(T(0), -1, kAmmoAP), &g_units.weapons[1]);
  int16_t range = 0;
  EXPECT_TRUE(team_WeaponForFireKind(T(0), kFireSmallArms, &range, -1));
  EXPECT_EQ(range, 40);
}

TEST_F(TeamQueryTest, LineOfSightWithoutTargetLeavesTheOutputsAtTheGivenPoint) {
  int16_t sightTile = 7, reachTile = 7;
  uint8_t sightElement = 3, reachElement = 3;
  int32_t value = 99;
  EXPECT_EQ(team_LineOfSight(T(0), nullptr, nullptr, 1, 0, -1, 4, sightTile, sightElement, reachTile, reachElement,
                             nullptr, value),
            0);
  EXPECT_EQ(sightTile, -1);
  EXPECT_EQ(reachTile, -1);
  EXPECT_EQ(sightElement, 4);
  EXPECT_EQ(reachElement, 4);
}

TEST_F(TeamQueryTest, CloseFireNeedsAnAimOrShotAtATeamWithinSix) {
  struct Case { int32_t action; int16_t team, range; uint8_t expected; } cases[] = {
      {11, 0, 6, 1}, {12, 0, 3, 1}, {12, 0, 7, 0}, {12, -1, 2, 0}, {10, 0, 2, 0}};
  for (const Case& c : cases) {
    S(1).slots[1].code = c.action;
    S(1).fire.targetTeam = c.team;
    S(1).fire.range = c.range;
    EXPECT_EQ(team_InCloseFire(T(0)), c.expected) << c.action << " " << c.range;
  }
}

TEST_F(TeamQueryTest, NoLineOfFireMovesADestinationOnlyWhenTheTeamStandsThere) {
  TeamInstance& t = T(0);
  S(0).legMode = 4;
  S(0).fire.targetTile = 80;
  S(0).fire.targetElement = 5;
  S(1).legMode = 5;
  S(1).fire.targetTile = 2;
  S(1).fire.targetElement = 5;
  t.destTile = 40;
  t.destElement = 0;
  team_OnNoLineOfFire(t);
  EXPECT_EQ(t.destTile, 40);  // destination differs from the position: unchanged
  t.destTile = t.tile;
  t.destElement = t.element;
  team_OnNoLineOfFire(t);
  EXPECT_EQ(t.destTile, S(1).tile);  // member 1 is nearest his target
  EXPECT_EQ(t.destElement, S(1).element);
}

TEST_F(TeamQueryTest, ATeamWithoutActiveMembersHasNothing) {
  S(0).health = kDead;
  S(1).health = kIncapacitated;
  EXPECT_EQ(team_HasAmmunition(T(0)), 0);
  EXPECT_EQ(team_FirepowerAt(T(0), 20, 0), 0);
  EXPECT_EQ(team_InCloseFire(T(0)), 0);
  EXPECT_FALSE(team_WeaponForFireKind(T(0), kFireSmallArms, nullptr, -1));
  int16_t d = 0;
  EXPECT_EQ(team_NearestMutualThreat(T(0), &S(0), d), nullptr);
  EXPECT_EQ(d, 30);
}

}  // namespace
