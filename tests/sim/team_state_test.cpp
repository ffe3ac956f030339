// Team state: the active-member iterator, position, statistics, command and side cohesion.
#include <gtest/gtest.h>

#include "map/map_sim.h"
#include "tests/sim/sim_fixture.h"

#include "data/db.h"
#include "map/map.h"
#include "base/com.h"
#include "sim/team_state.h"
#include "tests/sim/team_fixture.h"

namespace {

class TeamStateTest : public TeamFixture {
 protected:
  void SetUp() override {
    Build(10, 10, 20, 4);
    const int16_t radius[9] = {0, 15, 20, 25, 30, 35, 40, 45, 50};
    for (int i = 0; i < 9; ++i) TeamLevelTable[i] = radius[i];
  }
  // Puts the soldier there with his team's position on him; the distance from q to there.
  int16_t PlaceWithTeam(TeamInstance& t, int16_t soldier, int x, int y, const TeamInstance& q) {
    Place(soldier, x, y);
    t.tile = S(soldier).tile;
    t.element = S(soldier).element;
    return map_PositionDistance(q.tile, int8_t(q.element), t.tile, int8_t(t.element), 0);
  }
};

TEST_F(TeamStateTest, NextActiveMemberSkipsTheFallenAndTheGone) {
  TeamInstance& t = MakeTeam(0, {0, 1, 2, 3, 4, 5});
  t.body.members[6] = 19;
  S(1).health = kIncapacitated;
  S(2).state = kSoldierLeftMap;
  S(3).state = kSoldierLedOff;
  S(4).health = kWounded;
  S(5).state = kSoldierCaptive;  // surrendered but still here
  t.body.members[2] = -1;        // an empty place between
  std::vector<int16_t> seen;
  uint8_t cursor = 0;
  while (SoldierInstance* s = team_NextActiveMember(t, cursor)) seen.push_back(s->index);
  EXPECT_EQ(seen, (std::vector<int16_t>{0, 4, 5, 19}));
  EXPECT_EQ(cursor, kTeamMemberSlots);
  EXPECT_EQ(team_NextActiveMember(t, cursor), nullptr);
}

TEST_F(TeamStateTest, PositionIsTheMemberNearestTheCentre) {
  TeamInstance& t = MakeTeam(0, {0, 1, 2});
  Place(0, 0, 0);
  Place(1, 8, 0);
  Place(2, 5, 1);
  team_UpdatePosition(t);  // centre (4, 0): soldier 2 at |1| + |1|
  EXPECT_EQ(t.tile, S(2).tile);
  EXPECT_EQ(t.element, S(2).element);

  t.roles[0] = 1;  // the leader counts twice: centre (5, 0), soldier 2 exactly beside it
  Place(2, 6, 3);
  team_UpdatePosition(t);  // centre (5, 0) from 0 + 16 + 6 over 4 and 3 / 4; soldier 1 at 3, soldier 2 at 4
  EXPECT_EQ(t.tile, S(1).tile);
  EXPECT_EQ(t.element, S(1).element);

  S(1).state = 4;  // a member in post 4 pins the team to its first active member
  team_UpdatePosition(t);
  EXPECT_EQ(t.tile, S(0).tile);
  EXPECT_EQ(t.element, S(0).element);

  S(1).state = 0;
  Place(0, 12, 12);
  for (int16_t i : {0, 1, 2}) S(i).moraleState = kMoraleRouted;  // nobody steady: the first active one
  team_UpdatePosition(t);
  EXPECT_EQ(t.tile, S(0).tile);
  EXPECT_EQ(t.element, S(0).element);

  for (int16_t i : {0, 1, 2}) S(i).health = kDead;  // nobody in action: unchanged
  team_UpdatePosition(t);
  EXPECT_EQ(t.tile, S(0).tile);
}

TEST_F(TeamStateTest, OwnCommandLevelByClassAndRank) {
  const int32_t cases[][3] = {{0, 3, 5}, {1, 4, 6}, {2, 5, 6}, {0, 7, 7}, {2, 9, 8},
                              {5, 2, 1}, {5, 3, 2}, {5, 4, 3}, {5, 5, 4}, {12, 9, 4}};
  for (const auto& c : cases) EXPECT_EQ(team_OwnCommandLevel(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST_F(TeamStateTest, ASergeantCommandsTwentyHalfElementsAndNoFurther) {
  TeamInstance& q = MakeTeam(0, {0, 1});
  TeamInstance& t = MakeTeam(1, {5, 6});
  q.roles[0] = 0;
  S(0).state = 1;
  S(0).body.rank = 3;
  Place(0, 0, 0);
  Place(1, 0, 0);
  q.tile = S(0).tile;
  q.element = S(0).element;
  team_UpdateStatistics(q);
  EXPECT_EQ(team_Extra(q)->ownCommandLevel, 2);
  EXPECT_EQ(q.commandLevel, 2);

  for (int16_t i : {5, 6}) S(i).moraleBeforeTeam = 256;
  t.roles[0] = 5;
  S(5).body.rank = 1;  // own level 1
  ASSERT_EQ(PlaceWithTeam(t, 5, 10, 0, q), 20);
  team_UpdateStatistics(t);
  EXPECT_EQ(t.commandLevel, 2);
  EXPECT_EQ(t.commanderRank, 3);
  EXPECT_EQ(S(5).morale, COM_BlendValue(256, 60));  // morale follows the new level
  EXPECT_EQ(team_Extra(t)->highestCommandLevel, 2);

  ASSERT_EQ(PlaceWithTeam(t, 5, 10, 1, q), 21);
  team_UpdateStatistics(t);
  EXPECT_EQ(t.commandLevel, 1);
  EXPECT_EQ(t.commanderRank, 255);
  EXPECT_EQ(S(5).morale, COM_BlendValue(256, 30));

  t.teamClass = 3;  // a crew team takes no command from others
  PlaceWithTeam(t, 5, 10, 0, q);
  team_UpdateStatistics(t);
  EXPECT_EQ(t.commandLevel, 1);
}

TEST_F(TeamStateTest, StatisticsAverageTheCountedMembers) {
  TeamInstance& t = MakeTeam(0, {0, 1, 2, 3});
  const int32_t exp[4] = {100, 200, 300, 511};
  for (int16_t i = 0; i < 4; ++i) {
    S(i).body.experience = exp[i];
    S(i).morale = 40 * i;
    S(i).fatigue = 10;
    S(i).stance = uint8_t(i % 3);
    S(i).cover[0] = 100 * i;  // protection toward facing 0
    S(i).protection[9] = 9;
  }
  S(3).health = kIncapacitated;  // not counted
  S(2).state = kSoldierLeftMap;  // counted, but not active
  EXPECT_EQ(team_UpdateStatistics(t), 2);
  EXPECT_EQ(t.experience, 200);
  EXPECT_EQ(t.morale, 40);
  EXPECT_EQ(t.fatigue, 10);
  EXPECT_EQ(t.cover[0], 100);
  EXPECT_EQ(t.protection[9], 9);
  EXPECT_EQ(team_Extra(t)->stance, 2);
  EXPECT_EQ(t.status, 0);

  // Everyone who is left has gone from the battle: out of action.
  S(0).state = S(1).state = kSoldierLeftMap;
  EXPECT_EQ(team_UpdateStatistics(t), 0);
  EXPECT_EQ(t.status, kTeamLeftMap);

  // Nobody counted: dead, hidden from nobody, averages cleared.
  TeamInstance& d = MakeTeam(1, {5, 6});
  S(5).health = S(6).health = kDead;
  d.underFire = 0x0F;
  d.experience = 300;
  EXPECT_EQ(team_UpdateStatistics(d), 0);
  EXPECT_EQ(d.status, kTeamDead);
  EXPECT_EQ(d.visibility, 4);
  EXPECT_EQ(d.experience, 0);
  EXPECT_EQ(d.underFire, 0);
  // Out of action from now on: protection blends toward the top.
  EXPECT_EQ(d.cover[0], 0);
  team_UpdateStatistics(d);
  EXPECT_EQ(d.cover[0], 300);
  EXPECT_EQ(d.protection[0], 0);
}

TEST_F(TeamStateTest, SideCohesionWeightsVehiclesAndIsStoredAtLeastOne) {
  TeamInstance& a = MakeTeam(0, {0});
  TeamInstance& b = MakeTeam(1, {1}, 22);
  TeamInstance& mortar = MakeTeam(2, {2}, 12);
  a.cohesion = 100;
  b.body.vehicle = 0;
  b.cohesion = 400;
  mortar.cohesion = 511;
  EXPECT_EQ(team_ComputeSideCohesion(0), (100 + 2 * 400) / 3);
  // The morale-end rule reads the side's current value through the map.
  EXPECT_EQ(map_SideCohesion(0), (100 + 2 * 400) / 3);
  b.status = kTeamDead;  // still in the divisor, no longer in the total
  EXPECT_EQ(team_ComputeSideCohesion(0), 100 / 3);
  a.status = kTeamDead;
  EXPECT_EQ(team_ComputeSideCohesion(0), 0);
  EXPECT_EQ(team_SideCohesion(0), 1);
  EXPECT_EQ(team_ComputeSideCohesion(1), 0);  // no team with a class
  EXPECT_EQ(team_SideCohesion(1), 1);
}

TEST_F(TeamStateTest, StrengthClassIsTheActiveShareThroughTheMoraleCurve) {
  TeamInstance& t = MakeTeam(0, {0, 1, 2, 3});
  g_units.teamTypes[0][0].fullStrength = 8;
  const struct {
    int16_t active;
    int32_t want;
  } cases[] = {{8, 511}, {4, 256}, {1, 162}, {0, 0}};
  for (const auto& c : cases) {
    t.membersPresent = c.active;
    EXPECT_EQ(team_StrengthClass(t), c.want) << c.active;
  }
  g_units.teamTypes[0][0].fullStrength = 0;
  EXPECT_EQ(team_StrengthClass(t), 0);
  t.body.teamType = -1;
  EXPECT_EQ(team_StrengthClass(t), 0);
}

TEST_F(TeamStateTest, StrengthValueByAmmunitionMembersAndVehicle) {
  TeamType& type = g_units.teamTypes[0][0];
  type.value = 100;
  const int32_t kinds[10] = {0, 2, 4, 1, 9, 9, 9, 9, 9, 9};  // weights 2, 3, 6, 4: h = 15
  for (int i = 0; i < 10; ++i) type.slotKind[i] = kinds[i];
  TeamInstance& t = MakeTeam(0, {0, 1, 2, 3});
  t.body.members[1] = -1;  // the kind-2 man is missing
  t.roles[1] = 2;          // while a gunner is posted he costs 1
  S(3).health = kIncapacitated;
  struct Case {
    int32_t ammunition;
    uint32_t stressLevel;
    uint8_t reduced;
    int32_t want;
  } cases[] = {{300, 0, 0, 10 * 100 / 15},
               {50, 0, 0, 10 * 25 / 15},
               {101, 0, 0, 10 * 50 / 15},
               {102, 0, 0, 10 * 100 / 15},
               {0, 0, 0, 0},
               {300, 2, 1, 10 * 25 / 15},
               {300, 2, 0, 10 * 100 / 15},
               {300, 1, 1, 10 * 100 / 15}};
  for (const auto& c : cases) {
    team_Extra(t)->ammunitionLevel = c.ammunition;
    t.stressBits = c.stressLevel << 24;
    EXPECT_EQ(team_StrengthValue(t, c.reduced), c.want) << c.ammunition << " " << c.stressLevel;
  }
  team_Extra(t)->ammunitionLevel = 300;
  t.stressBits = 0;
  t.roles[1] = -1;  // no gunner: the missing man costs his full weight
  EXPECT_EQ(team_StrengthValue(t, 0), 8 * 100 / 15);
  t.teamClass = 3;
  EXPECT_EQ(team_StrengthValue(t, 0), 0);

  // A tank whose type has a vehicle: +20 to the whole, its losses by damage.
  g_units.vehicleTypes.assign(1, VehicleType{});
  g_units.vehicleTypes[0].mounts = 2;
  g_units.vehicles[0].assign(1, VehicleInstance{});
  g_units.vehicles[0][0].body.vehicleType = 0;
  g_units.weapons.assign(1, WeaponInstance{});
  g_units.vehicles[0][0].mounts[1].weapons[0] = 0;  // the turret gun is the main gun
  type.vehicleType = 0;
  TeamInstance& tank = MakeTeam(1, {5, 6}, 22);
  for (int i = 0; i < 10; ++i) type.slotKind[i] = i < 2 ? 0 : 9;  // h = 4 + 20
  team_Extra(tank)->ammunitionLevel = 300;
  EXPECT_EQ(team_StrengthValue(tank, 0), 4 * 100 / 24);  // no vehicle: all 20 lost
  tank.body.vehicle = 0;
  EXPECT_EQ(team_StrengthValue(tank, 0), 100);
  g_units.vehicles[0][0].condition = kVehImmobilized;
  g_units.weapons[0].flags = kWpnMalfunctioned;
  EXPECT_EQ(team_StrengthValue(tank, 0), 11 * 100 / 24);
  EXPECT_EQ(team_StrengthValue(tank, 1), 11 * 25 / 24);
  g_units.weapons[0].flags = kWpnDestroyed | kWpnMalfunctioned;
  EXPECT_EQ(team_StrengthValue(tank, 0), 9 * 100 / 24);
  g_units.vehicles[0].clear();
  g_units.vehicleTypes.clear();
  g_units.weapons.clear();
}

TEST_F(TeamStateTest, ArcProtectionOverTheFacingAndTheFireDirections) {
  TeamInstance& t = MakeTeam(0, {0});
  t.facing = 0;
  t.protection[0] = 256;                       // cover toward north
  t.cover[0] = 511;                            // protection toward north
  EXPECT_EQ(team_ArcProtection(t), 3024 / 3);  // facings 7, 0 and 1 count
  t.underFire = 0x10;
  t.protection[4] = 256;
  t.cover[4] = 511;
  EXPECT_EQ(team_ArcProtection(t), 2 * 3024 / 4);
  t.facing = 4;  // facings 3, 4, 5 (4 once)
  t.underFire = 0;
  EXPECT_EQ(team_ArcProtection(t), 3024 / 3);
}

}  // namespace

namespace {
// Rifles (weapon type 0: 5 rounds a unit, single shots) in slot 0 of soldier type 0, whose full load
// is 4 units of AP and 1 of smoke; a team type of two such men.
class TeamAmmunitionTest : public TeamFixture {
 protected:
  void SetUp() override {
    Build(10, 10, 4, 2);
    g_units.weaponTypes.assign(1, WeaponType{});
    g_units.weaponTypes[0].clipSize = 5;
    g_units.weaponTypes[0].roundsPerBurst = 1;
    g_units.soldierTypes.assign(1, SoldierType{});
    g_units.soldierTypes[0].weapon[0] = 0;
    g_units.soldierTypes[0].rounds[0][0] = 4;
    g_units.soldierTypes[0].rounds[0][3] = 1;
    TeamType& type = g_units.teamTypes[0][0];
    type.slotType[0] = type.slotType[1] = 0;
    type.fullStrength = 2;
    g_units.weapons.assign(2, WeaponInstance{});
    for (int16_t m = 0; m < 2; ++m) {
      g_units.weapons[size_t(m)].index = m;
      g_units.weapons[size_t(m)].weaponType = 0;
      S(m).weapons[0] = m;
      S(m).stock[0][0] = 4;
      S(m).stock[0][3] = 1;
    }
  }
  void TearDown() override {
    g_units.weapons.clear();
    g_units.weaponTypes.clear();
    g_units.soldierTypes.clear();
    TeamFixture::TearDown();
  }
};
}  // namespace

TEST_F(TeamAmmunitionTest, LevelIsTheMembersStockAgainstTheTypesFullLoad) {
  TeamInstance& t = MakeTeam(0, {0, 1});
  EXPECT_EQ(team_AmmunitionLevel(t), 512);
  S(0).stock[0][0] = 2;
  S(1).stock[0][0] = 2;
  EXPECT_EQ(team_AmmunitionLevel(t), 256);
  S(0).stock[0][0] = 0;
  S(1).stock[0][0] = 0;  // smoke alone is no ammunition
  EXPECT_EQ(team_AmmunitionLevel(t), 0);
  g_units.weapons[0].flags = kWpnLoaded;  // a loaded round and four more in the clip: 5 shots
  g_units.weapons[0].ammoLoaded = 0;
  g_units.weapons[0].ammoInClip = 5;
  EXPECT_EQ(team_AmmunitionLevel(t), 5 * 20 * 512 / 800);
  // One man down: the other's stock stands for the missing crew too.
  S(0).stock[0][0] = 4;
  g_units.weapons[0].flags = 0;
  g_units.weapons[0].ammoInClip = 0;
  S(1).health = kIncapacitated;
  EXPECT_EQ(team_AmmunitionLevel(t), 512);
  g_units.weapons[0].flags = kWpnDestroyed;
  EXPECT_EQ(team_AmmunitionLevel(t), 0);
  t.body.teamType = -1;
  EXPECT_EQ(team_AmmunitionLevel(t), 0);
}

TEST_F(TeamAmmunitionTest, CohesionFollowsMoraleAndAmmunition) {
  OpenBattleTexts();
  TeamInstance& t = MakeTeam(0, {0, 1});
  for (int16_t m = 0; m < 2; ++m) {
    S(m).morale = 300;
    S(m).body.experience = 256;
    S(m).moraleState = kMoraleNormal;
  }
  team_UpdateCohesion(t);
  EXPECT_EQ(team_Extra(t)->ammunitionLevel, 512);
  const int32_t steady = t.cohesion;
  EXPECT_GT(steady, 0);
  for (int16_t m = 0; m < 2; ++m) S(m).morale = 100;
  team_UpdateCohesion(t);
  EXPECT_LT(t.cohesion, steady);
  // Low ammunition lowers it further.
  for (int16_t m = 0; m < 2; ++m) S(m).morale = 300;
  S(0).stock[0][0] = 1;
  S(1).stock[0][0] = 0;
  t.newOrder.code = 14;  // an attack running low is warned (text 28011)
  team_UpdateCohesion(t);
  EXPECT_EQ(team_Extra(t)->ammunitionLevel, 100 * 512 / 800);
  EXPECT_LT(t.cohesion, steady);
}
