// Team combat queries: weapon searches, line-of-sight edge cases, close fire and the no-line-of-fire move.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "map/los.h"
#include "sim/com_contest.h"
#include "sim/sol_fire.h"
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
    g_units.vehicleTypes.clear();
    g_units.vehicles[0].clear();
    g_units.vehicles[1].clear();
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
    for (auto& band : w.bandValue) band[kind] = 100;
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
  AddWeapon(0, kWeapRifle, kAmmoAP, 40, 0);  // band-3 limit 0: never the best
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
  struct Case {
    int32_t action;
    int16_t team, range;
    uint8_t expected;
  } cases[] = {{11, 0, 6, 1}, {12, 0, 3, 1}, {12, 0, 7, 0}, {12, -1, 2, 0}, {10, 0, 2, 0}};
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

TEST_F(TeamQueryTest, TargetArmourKindByTargetAndFirer) {
  TeamInstance& enemy = MakeTeam(0, {0}, 1, 1);
  T(0).teamClass = 0;
  EXPECT_EQ(team_TargetArmourKind(T(0), nullptr), kTargetPoint);
  EXPECT_EQ(team_TargetArmourKind(T(0), &enemy), kTargetUnarmoured);  // no vehicle: infantry
  g_units.vehicleTypes.assign(1, VehicleType{});
  g_units.vehicles[1].assign(1, VehicleInstance{});
  g_units.vehicles[1][0].body.vehicleType = 0;
  enemy.body.vehicle = 0;
  EXPECT_EQ(team_TargetArmourKind(T(0), &enemy), kTargetUnarmoured);  // a soft vehicle
  T(0).teamClass = 5;                                                 // anti-tank teams count every vehicle as armour
  EXPECT_EQ(team_TargetArmourKind(T(0), &enemy), kTargetArmoured);
  T(0).teamClass = 0;
  VehicleType& type = g_units.vehicleTypes[0];
  type.kind = 1;
  type.mounts = 2;
  type.mount[0].armour[5][1] = 30;  // the hull's top armour does not count with a turret
  EXPECT_EQ(team_TargetArmourKind(T(0), &enemy), kTargetUnarmoured);
  type.mount[1].armour[5][1] = 30;
  EXPECT_EQ(team_TargetArmourKind(T(0), &enemy), kTargetArmoured);
}

TEST_F(TeamQueryTest, IndirectAndHighShotsCountAsPlungingFire) {
  TeamInstance& enemy = MakeTeam(0, {0}, 5, 1);
  Place(0, 4, 20, 1);
  enemy.tile = S(0, 1).tile;
  enemy.element = S(0, 1).element;
  AddWeapon(0, kWeapRifle, kAmmoAP, 40, 80);
  AddWeapon(1, kWeapMortar, kAmmoHE, 40, 80);
  g_units.weaponTypes[1].blastClass[kAmmoHE] = 1;  // indirect fire
  S(0).weapons[0] = 0;
  S(0).stock[0][kAmmoAP] = 5;
  int32_t plunging = -1;
  const int32_t direct = team_MemberThreat(S(0), 20, enemy, 0, plunging, -1, -1);
  EXPECT_GT(direct, 0);
  EXPECT_EQ(plunging, 0);
  // The armour test against an unarmoured team rates 9/7 of the direct value.
  EXPECT_EQ(team_ThreatRating(T(0), &S(0), enemy, 20, 1, -1, 0, nullptr, -1), 9 * direct / 7);
  EXPECT_EQ(team_ThreatRating(T(0), &S(0), enemy, 20, 0, -1, 0, nullptr, -1), direct);
  EXPECT_EQ(team_ThreatRating(T(0), &S(0), enemy, 20, 0, 1, 0, nullptr, -1), 0);        // slot filter
  EXPECT_EQ(team_ThreatRating(T(0), &S(0), enemy, 20, 0, -1, 0, nullptr, kAmmoHE), 0);  // ammunition filter
  // A mortar's HE is plunging even on level ground (rated here against armour, by its band value).
  S(0).weapons[1] = 1;
  S(0).stock[1][kAmmoHE] = 2;
  EXPECT_EQ(team_MemberThreat(S(0), 20, enemy, 1, plunging, 1, -1), 0);
  EXPECT_GT(plunging, 0);
  // A rifle shot from well above the target is plunging too.
  g_mapTiles[size_t(S(0).tile)].heights[S(0).element] = 50;
  EXPECT_EQ(team_MemberThreat(S(0), 20, enemy, 0, plunging, 0, -1), 0);
  EXPECT_EQ(plunging, direct);
}

TEST_F(TeamQueryTest, CrewPostFilterTracesFromTheGunnerAloneInASmallCrew) {
  g_elementTypes.assign(1, ElementType{});
  g_elementTypes[0].stance_move[0] = g_elementTypes[0].stance_move[1] = g_elementTypes[0].stance_move[2] = 1;
  TeamInstance& t = MakeTeam(0, {0, 1, 2, 3});
  Place(0, 0, 0);
  Place(1, 4, 0);
  Place(2, 8, 0);
  Place(3, 12, 0);
  t.roles[1] = 2;  // gunner
  t.roles[2] = 1;  // loader
  t.roles[3] = 3;  // spotter
  auto firstTraced = [&](uint8_t filter) {
    int16_t st, rt, line[127];
    uint8_t se, re;
    int32_t value = 0;
    for (int16_t& v : line) v = -2;
    team_LineOfSight(t, nullptr, nullptr, 1, filter, 8 * 9 + 2, 5, st, se, rt, re, line, value);
    return line[0];
  };
  EXPECT_EQ(firstTraced(1), S(2).tile);  // the gunner's line
  EXPECT_EQ(firstTraced(0), S(0).tile);  // the first member's clear view ends the tracing
  t.roles[3] = -1;                       // without a spotter three members are too many to leave out
  EXPECT_EQ(firstTraced(1), S(0).tile);
  g_elementTypes.clear();
}

TEST_F(TeamQueryTest, OpenViewNeedsAnEnemyFacingAndLowGroundBeyond) {
  g_elementTypes.assign(3, ElementType{});
  for (ElementType& type : g_elementTypes)
    for (int& m : type.stance_move) m = 1;
  g_elementTypes[1].height = 10;   // a wall
  g_elementTypes[2].flags = 0x08;  // inside a building
  TeamInstance& t = T(0);
  S(1).health = kDead;  // member 0 alone, at element (4, 4)
  S(0).stance = 2;
  EXPECT_EQ(team_HasOpenView(t), 0);  // no enemy in sight
  team_Extra(t)->inSightMask = 0x04;  // east
  EXPECT_EQ(team_HasOpenView(t), 1);
  MapTile& tile = g_mapTiles[size_t(S(0).tile)];
  tile.element_types[S(0).element + 1] = 1;  // the element east of him
  EXPECT_EQ(team_HasOpenView(t), 0);
  team_Extra(t)->inSightMask = 0x14;  // an enemy south as well: open that way
  EXPECT_EQ(team_HasOpenView(t), 1);
  team_Extra(t)->inSightMask = 0x04;
  tile.element_types[S(0).element + 1] = 0;
  g_mapTiles[size_t(S(0).tile)].element_types[S(0).element] = 2;
  EXPECT_EQ(team_HasOpenView(t), 0);
  g_elementTypes.clear();
}

TEST_F(TeamQueryTest, FirepowerBandsAreStoredPerTargetKind) {
  AddWeapon(0, kWeapRifle, kAmmoAP, 200, 400);
  S(0).weapons[0] = 0;
  S(0).stock[0][kAmmoAP] = 5;
  int16_t bands[6] = {-1, -1, -1, -1, -1, -1};
  team_UpdateFirepowerBands(T(0), 0, bands);
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(bands[b], team_FirepowerAt(T(0), kFirepowerBandRange[b], 0)) << b;
    EXPECT_EQ(T(0).firepowerBands[0][b], bands[b]) << b;
  }
  team_UpdateFirepowerBands(T(0), 1, nullptr);
  for (int b = 0; b < 6; ++b) EXPECT_EQ(T(0).firepowerBands[1][b], team_FirepowerAt(T(0), kFirepowerBandRange[b], 1));
}

TEST_F(TeamQueryTest, FireValueAgainstInfantryWeighsItsCoverAgainstTheThreat) {
  AddWeapon(0, kWeapRifle, kAmmoAP, 200, 400, 0x01);  // aimed fire: rated by bursts against soft targets
  g_units.weaponTypes[0].roundsPerBurst = 3;
  S(0).weapons[0] = 0;
  S(0).stock[0][kAmmoAP] = 5;
  S(0).body.experience = 340;
  S(1).health = kDead;
  TeamInstance& enemy = MakeTeam(0, {0}, 0, 1);
  Place(0, 4, 28, 1);
  enemy.tile = S(0, 1).tile;
  enemy.element = S(0, 1).element;
  const int16_t r = map_PositionDistance(T(0).tile, 5, enemy.tile, 5, 1);
  const int32_t sum = sol_FirepowerAt(S(0), r, 0);
  ASSERT_GT(sum, 0);
  const int32_t g = team_ThreatRating(T(0), nullptr, enemy, r, 0, -1, 0, nullptr, -1);
  FacingSide side = 0;
  const Facing f = map_FacingBetween(enemy.tile, 5, T(0).tile, 5, side);
  ASSERT_EQ(f, 0);  // the team stands north of its target
  struct Case {
    int32_t cover, protection, value;
  } cases[] = {{g + 1, 200, sum * (512 - 200) * 2 / 512},   // covered beyond the threat
               {g - 10, 200, sum * (512 - 100) * 2 / 512},  // about even
               {g - 11, 200, std::min(2 * sum, 512)}};      // exposed
  for (const Case& c : cases) {
    enemy.protection[f] = c.cover;  // the team record keeps cover in protection
    enemy.cover[f] = c.protection;
    EXPECT_EQ(team_FireValueAgainst(T(0), T(0).tile, &enemy, enemy.tile), std::clamp(c.value, 0, 512)) << c.cover;
  }
  EXPECT_EQ(team_FireValueAgainst(T(0), T(0).tile, nullptr, enemy.tile),
            std::clamp(sol_FirepowerAt(S(0), r, 2), 0, 512));
}

TEST_F(TeamQueryTest, NearestMutualThreatPrefersVehiclesOverCloserInfantry) {
  AddWeapon(0, kWeapRifle, kAmmoAP, 200, 400);
  for (auto [soldier, side] : {std::pair<int16_t, uint8_t>{0, 0}, {0, 1}, {1, 1}}) {
    S(soldier, side).weapons[0] = 0;
    S(soldier, side).stock[0][kAmmoAP] = 5;
  }
  T(0).teamClass = 0;
  TeamInstance& infantry = MakeTeam(0, {0}, 0, 1);
  Place(0, 9, 4, 1);  // 10 half-elements from soldier 0
  infantry.tile = S(0, 1).tile;
  infantry.element = S(0, 1).element;
  TeamInstance& gun = MakeTeam(1, {1}, 1, 1);
  g_units.vehicles[1].assign(1, VehicleInstance{});
  gun.body.vehicle = 0;
  Place(1, 21, 5, 1);
  gun.tile = S(1, 1).tile;
  gun.element = S(1, 1).element;
  ASSERT_EQ(map_PositionDistance(gun.tile, int8_t(gun.element), S(0).tile, int8_t(S(0).element), 0), 35);
  ASSERT_EQ(sim_AllocTeamAwareness(), 1);
  auto see = [&](int16_t slot, int16_t distance, uint8_t seen) {
    TeamAwarenessEnemy* r = sim_AwarenessOf(0, 0, slot);
    r->seen = r->inSight = seen;
    r->distance = distance;
  };
  see(0, 10, 1);
  see(1, 35, 1);
  int16_t d = 0;
  EXPECT_EQ(team_NearestMutualThreat(T(0), &S(0), d), &gun);
  EXPECT_EQ(d, 35);
  see(0, 10, 0);  // without the infantry the vehicle at 35 is not below 30
  EXPECT_EQ(team_NearestMutualThreat(T(0), &S(0), d), nullptr);
  EXPECT_EQ(d, 30);
  see(0, 10, 1);
  see(1, 35, 0);
  EXPECT_EQ(team_NearestMutualThreat(T(0), &S(0), d), &infantry);
  EXPECT_EQ(d, 10);
  sim_FreeTeamAwareness();
}

}  // namespace

namespace {
// Team sight for the AI: seen when a member's line reaches the target team's place unbroken.
TEST_F(TeamQueryTest, TeamSeesTeamOverOpenGroundButNotThroughAWall) {
  g_elementTypes.assign(2, ElementType{});
  for (ElementType& type : g_elementTypes)
    for (int& m : type.stance_move) m = 1;
  g_elementTypes[1].height = 200;  // a tall solid wall
  g_elementTypes[1].flags = kElemSolid;
  S(1).health = kDead;  // member 0 alone, at element (4, 4)
  TeamInstance& enemy = MakeTeam(0, {2}, 5, 1);
  Place(2, 28, 4, 1);
  enemy.tile = S(2, 1).tile;
  enemy.element = S(2, 1).element;
  EXPECT_EQ(los_TeamSeesTeam(&T(0), &enemy), 1);
  EXPECT_EQ(los_TeamSeesTeam(&T(0), nullptr), 0);
  EXPECT_EQ(los_TeamSeesTeam(nullptr, &enemy), 0);
  const int16_t between = int16_t(S(0).tile + 3);
  for (int16_t& type : g_mapTiles[size_t(between)].element_types) type = 1;
  map_AnalyseTile(between, 1, 0);
  EXPECT_EQ(los_TeamSeesTeam(&T(0), &enemy), 0);
  g_elementTypes.clear();
}
}  // namespace
