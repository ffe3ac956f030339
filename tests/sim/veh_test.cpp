// Vehicles in battle: damage, crew duties, facing classes and armour, crew seats around a gun,
// mount turning, per-direction values and the aircraft choice.
#include "data/roster.h"
#include "sim/veh.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/roster_types.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/sim_effect.h"
#include "sim/team_order.h"
#include "sim/wpn.h"
#include "tests/sim/veh_fixture.h"

namespace {

class VehTest : public VehicleFixture {};

bool AllWeaponsDestroyed(const VehicleInstance& v) {
  for (const InstanceMount& m : v.mounts)
    for (int16_t w : m.weapons)
      if (w >= 0 && !(g_units.weapons[size_t(w)].flags & kWpnDestroyed)) return false;
  return true;
}

TEST_F(VehTest, DamageWithoutTeamChangesNothing) {
  VehicleInstance& v = V(0);
  v.body.vehicleType = 0;
  const int32_t seed = rnd_GetSeed();
  EXPECT_EQ(veh_ApplyDamage(v, 0, kDamageDestroy, 0), 0);
  EXPECT_EQ(v.condition, 0);
  EXPECT_EQ(rnd_GetSeed(), seed);  // no draw
}

TEST_F(VehTest, DestructionReportsOnlyTheFirstTime) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {});
  Arm(v, 1, 0, 4);
  v.speed = 40;
  v.driveState = kDriveNormal;
  EXPECT_EQ(veh_ApplyDamage(v, 1, kDamageDestroy, 1), 1);
  EXPECT_TRUE(v.condition & kVehDestroyed);
  EXPECT_TRUE(v.condition & kVehImmobilized);
  EXPECT_TRUE(AllWeaponsDestroyed(v));
  EXPECT_EQ(v.speed, 0);
  EXPECT_EQ(v.driveState, kDriveStopped);
  EXPECT_EQ(veh_ApplyDamage(v, 1, kDamageDestroy, 1), 0);
}

TEST_F(VehTest, ImmobilisingAnImmovableTypeActsAsMinorDamage) {
  VehicleInstance& v = MakeVehicleTeam(0, 1, 1, 20, 20, 0, {});
  Arm(v, 0, 0, 4);
  Arm(v, 0, 1, 5);
  Arm(v, 0, 2, 6);
  EXPECT_EQ(veh_ApplyDamage(v, 0, kDamageImmobilise, 1), 0);
  EXPECT_EQ(v.condition, kVehMinorDamage);  // not immobilised
  int lost = 0;
  for (int g = 0; g < 3; ++g) lost += (g_units.weapons[size_t(4 + g)].flags & kWpnDestroyed) ? 1 : 0;
  EXPECT_EQ(lost, 1);
}

TEST_F(VehTest, MinorHitLeavingAnImmobileVehicleUnarmedDestroysItWithoutReportingIt) {
  VehicleInstance& v = MakeVehicleTeam(0, 2, 1, 20, 20, 0, {});
  v.condition = kVehImmobilized;
  for (int g = 0; g < 3; ++g) Arm(v, 0, g, int16_t(4 + g));
  g_units.weapons[4].flags = g_units.weapons[5].flags = kWpnDestroyed;
  // Seeds whose first draw picks the last armed slot (2).
  int tried = 0;
  for (int32_t seed = 1; tried < 1 && seed < 200; ++seed) {
    rnd_SetSeed(seed);
    if (rnd_Next() % 3 != 2) continue;
    ++tried;
    rnd_SetSeed(seed);
    EXPECT_EQ(veh_ApplyDamage(v, 0, kDamageMinor, 1), 0);
    EXPECT_TRUE(v.condition & kVehDestroyed);
    EXPECT_TRUE(AllWeaponsDestroyed(v));
    EXPECT_GE(g_tileEffects[0].tile, 0);  // the destruction's tile effect
  }
  EXPECT_EQ(tried, 1);
}

TEST_F(VehTest, BurningRaisesTheSmokeOfItsTileAndTheTileNorth) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {});
  const int16_t north = int16_t(v.tile - columns_), south = int16_t(v.tile + columns_);
  EXPECT_EQ(veh_ApplyDamage(v, 0, kDamageBurn, 1), 1);
  EXPECT_GT(map_TileEffectLevel(v.tile), 0);
  EXPECT_GT(map_TileEffectLevel(north), 0);
  EXPECT_EQ(map_TileEffectLevel(south), 0);
  EXPECT_TRUE(v.condition & kVehBurning);
}

TEST_F(VehTest, HullHitThatWoundsAHullCrewmanImmobilises) {
  // One crewman at station 4; the kind-1 draws: weapon slot, then the crewman's mod 3.
  for (int32_t seed = 11; seed < 31; ++seed) {
    Build(12, 12);
    VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {4});
    Arm(v, 0, 0, 4);
    Arm(v, 0, 1, 5);
    Arm(v, 0, 2, 6);
    rnd_SetSeed(seed);
    rnd_Next();
    const bool hit = rnd_Next() % 3 == 0;
    rnd_SetSeed(seed);
    veh_ApplyDamage(v, 0, kDamageMinor, 1);
    EXPECT_EQ((v.condition & kVehImmobilized) != 0, hit) << seed;
    EXPECT_EQ(S(0).health != kHealthy, hit) << seed;
  }
}

TEST_F(VehTest, TurretHitOnATurretlessTypeWoundsTheFirstOfStationsThreeZeroTwo) {
  VehicleInstance& v = MakeVehicleTeam(0, 2, 1, 20, 20, 0, {2, 0, 5});
  // Kind 32 hits every member it reaches (odds 1); none of them sits in a turret.
  veh_ApplyDamage(v, 1, kDamageExplode, 0);
  EXPECT_EQ(S(0).health, kHealthy);  // station 2
  EXPECT_EQ(S(1).health, kWounded);  // station 0, the first of 3, 0, 2 that is manned
  EXPECT_EQ(S(2).health, kHealthy);  // station 5
}

TEST_F(VehTest, CrewDuties) {
  struct Row {
    uint8_t type;
    std::initializer_list<int> stations;
    int32_t activity;
    int asked;  // member index
    uint8_t duty;
  };
  const Row rows[] = {
      {0, {0, 2}, kOrderMoveTo, 0, kDutyDrive},  // commander of a moving tank without a driver
      {0, {0, 1, 2}, kOrderMoveTo, 0, kDutyCommand},
      {0, {0, 1}, kOrderDefendAt, 0, kDutyLayGun},  // no gunner: the commander lays the gun
      {0, {1}, kOrderDefendAt, 0, kDutyDrive},      // two mounts: the driver drives
      {0, {3, 2}, kOrderDefendAt, 0, kDutySecondGunner},
      {0, {4, 1}, kOrderDefendAt, 0, 4},
      {0, {5}, kOrderDefendAt, 0, 5},
  };
  for (const Row& r : rows) {
    Build(12, 12);
    VehicleInstance& v = MakeVehicleTeam(0, r.type, 1, 20, 20, 0, r.stations);
    Arm(v, 0, 0, 4);
    T(0).currentOrder.code = r.activity;
    EXPECT_EQ(veh_CrewDutyOf(S(int16_t(r.asked)), v), r.duty) << int(r.duty);
  }
  Build(12, 12);
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {4, 1});
  S(1).health = kIncapacitated;
  EXPECT_EQ(veh_CrewDutyOf(S(0), v), kDutyDrive);  // station 4 drives for a driver out of action
  EXPECT_EQ(veh_CrewStation(S(5), v), kNotInCrew);
  // A lone driver of a turretless vehicle whose gunner and commander are out of action lays as
  // second gunner when station 3 is fit, as gunner when it is not.
  Build(12, 12);
  VehicleInstance& w = MakeVehicleTeam(0, 2, 1, 20, 20, 0, {1, 2, 0, 3});
  S(1).health = S(2).health = kIncapacitated;
  EXPECT_EQ(veh_CrewDutyOf(S(0), w), kDutySecondGunner);
  S(3).health = kDead;
  EXPECT_EQ(veh_CrewDutyOf(S(0), w), kDutyLayGun);
}

TEST_F(VehTest, FacingClassesAndArmour) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 2, {});
  v.mounts[1].direction = 0;  // turret north, hull east
  const int32_t classes[10] = {2, 1, 0, 1, 2, 3, 4, 3, 5, 6};
  for (int f = 0; f < 10; ++f) EXPECT_EQ(veh_FacingClass(v, 0, f), classes[f]) << f;
  EXPECT_EQ(veh_FacingClass(v, 1, 4), 4);
  VehicleType& t = g_units.vehicleTypes[0];
  for (int a = 0; a < 7; ++a) {
    t.mount[0].armour[a][1] = 100 - 10 * a;  // hull: front 100 .. rear 60
    t.mount[1].armour[a][1] = 90 - 10 * a;   // turret: front 90 .. rear 50
  }
  t.mount[0].armour[5][1] = 30;
  t.mount[1].armour[5][1] = 20;
  EXPECT_EQ(veh_ArmourToward(v, 2, 1), 70);    // hull front 100, turret side (class 2) 70
  EXPECT_EQ(veh_ArmourToward(v, 255, 1), 50);  // the turret's rear
  EXPECT_EQ(veh_ArmourToward(v, 8, 1), 20);    // the thinner top
  EXPECT_EQ(veh_ArmourToward(v, 9, 1), 10000);
}

TEST_F(VehTest, GunCrewStandsAroundTheNextStep) {
  VehicleInstance& v = MakeVehicleTeam(0, 1, 13, 20, 20, 0, {0, 5});  // facing north
  v.driveTile = TileAt(21, 20);
  v.driveElement = ElementAt(21, 20);
  veh_PlaceCrewman(v, S(0), 0, kGunPlaced, 0);
  EXPECT_EQ(S(0).tile, TileAt(21, 21));  // one element behind (south of) the next step
  EXPECT_EQ(S(0).element, ElementAt(21, 21));
  const uint16_t spot = uint16_t(1u << ElementAt(21, 21));
  EXPECT_TRUE(g_mapTiles[size_t(TileAt(21, 21))].occupied_mask & spot);
  veh_PlaceCrewman(v, S(1), 5, kGunPlaced, 0);
  EXPECT_EQ(S(1).tile, TileAt(22, 19));  // c + 1: north-east of the next step
  EXPECT_EQ(S(1).element, ElementAt(22, 19));
  veh_PlaceCrewman(v, S(0), 0, kGunLifted, 0);
  EXPECT_FALSE(g_mapTiles[size_t(TileAt(21, 21))].occupied_mask & spot);
  veh_PlaceCrewman(v, S(0), 2, kGunMoving, 7);
  EXPECT_EQ(S(0).slots[0].code, 20);
  EXPECT_EQ(S(0).slots[0].duration, 7);
  EXPECT_EQ(S(0).slots[0].targetTile, TileAt(22, 21));  // o - 1: south-east
  EXPECT_EQ(S(0).slots[0].targetElement, ElementAt(22, 21));
}

TEST_F(VehTest, HullTurnCarriesTheTurret) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {});
  v.mounts[0].direction = 10, v.mounts[0].wantedDirection = 30;  // turning clockwise
  v.mounts[1].direction = 100, v.mounts[1].wantedDirection = 110;
  veh_SetMountDirection(v, 0, 16, 0);
  EXPECT_EQ(v.mounts[0].direction, 16);
  EXPECT_EQ(v.mounts[1].direction, 106);
  EXPECT_EQ(v.mounts[1].wantedDirection, 116);
  veh_SetMountDirection(v, 0, 40, 1);  // a new target leaves the turret as it is
  EXPECT_EQ(v.mounts[0].wantedDirection, 40);
  EXPECT_EQ(v.mounts[1].direction, 106);
}

TEST_F(VehTest, DirectionValuesOnWallsAndFromAboveAndBelow) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {});
  int32_t p = -5, k = -5;
  Paint(20, 20, kWall);
  veh_DirectionValues(v, v.tile, v.element, 3, p, k);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(k, 0);
  Paint(20, 20, kRoof);
  veh_DirectionValues(v, v.tile, v.element, 8, p, k);
  EXPECT_EQ(p, 476);
  EXPECT_EQ(k, 3);
  veh_DirectionValues(v, v.tile, v.element, 9, p, k);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(k, 0);
  Paint(20, 20, kOpen);
  veh_DirectionValues(v, v.tile, v.element, 8, p, k);
  EXPECT_EQ(p, 0);
}

TEST_F(VehTest, SpeedThinsTheProtection) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {});
  int32_t still = 0, slow = 0, fast = 0, k = 0;
  veh_DirectionValues(v, v.tile, v.element, 2, still, k);
  v.speed = 40;
  veh_DirectionValues(v, v.tile, v.element, 2, slow, k);
  v.speed = 80;
  veh_DirectionValues(v, v.tile, v.element, 2, fast, k);
  EXPECT_EQ(slow, COM_BlendValue(still, 50));
  EXPECT_EQ(fast, COM_BlendValue(still, 50));  // the open ground's value 10 is not below 5
  g_elementTypes[kOpen].vehicle_move[0] = 3;
  veh_DirectionValues(v, v.tile, v.element, 2, fast, k);
  EXPECT_EQ(fast, COM_BlendValue(still, 100));
}

TEST_F(VehTest, ConcealingGroundFollowsTheTeamTypeAtTheVehicleIndex) {
  VehicleInstance& v = MakeVehicleTeam(1, 0, 1, 20, 20, 0, {});
  int32_t base = 0, p = 0, k = 0;
  veh_DirectionValues(v, v.tile, v.element, 2, base, k);
  Paint(20, 20, kBonus);
  g_units.teamTypes[0][1].concealment = 1;
  veh_DirectionValues(v, v.tile, v.element, 2, p, k);
  EXPECT_EQ(p, COM_BlendValue(base, 50));
  g_units.teamTypes[0][1].concealment = 0;
  veh_DirectionValues(v, v.tile, v.element, 2, p, k);
  EXPECT_EQ(p, COM_BlendValue(base, -50));
  // A vehicle index beyond the side's team types answers no.
  VehicleInstance& w = MakeVehicleTeam(2, 0, 1, 8, 8, 0, {});
  Paint(8, 8, kBonus);
  veh_DirectionValues(w, w.tile, w.element, 2, p, k);
  EXPECT_EQ(p, COM_BlendValue(base, -50));
}

TEST_F(VehTest, AircraftTypeIsDrawnAmongTheSidesAircraft) {
  EXPECT_EQ(veh_PickAircraftType(0), 255);
  g_units.vehicleTypes.resize(7);
  const int nations[4] = {1, 5, 2, 3};  // types 3..6: side 0, side 1, side 0, side 0
  for (int i = 0; i < 4; ++i) {
    g_units.vehicleTypes[size_t(3 + i)].kind = kVehicleKindAircraft;
    g_units.vehicleTypes[size_t(3 + i)].nation = nations[i];
  }
  const uint8_t side0[3] = {3, 5, 6};
  for (int32_t seed = 5; seed < 15; ++seed) {
    rnd_SetSeed(seed);
    const int32_t n = rnd_Next() % 3;
    rnd_SetSeed(seed);
    EXPECT_EQ(veh_PickAircraftType(0), side0[n]);
  }
  EXPECT_EQ(veh_PickAircraftType(1), 4);
}

}  // namespace

namespace {

class VehThinkTest : public VehicleFixture {};

TEST_F(VehThinkTest, GunCrewIsSetAroundTheGunAndTankCrewSitInside) {
  VehicleInstance& gun = MakeVehicleTeam(0, 1, 13, 20, 20, 2, {0, 4});  // facing east
  veh_Think(gun);
  EXPECT_EQ(S(0).tile, TileAt(19, 20));  // station 0: one element behind (west)
  EXPECT_EQ(S(0).element, ElementAt(19, 20));
  EXPECT_EQ(S(1).tile, TileAt(20, 21));  // station 4: o - 2, south
  EXPECT_EQ(S(1).element, ElementAt(20, 21));
  EXPECT_EQ(S(0).stance, 1);
  EXPECT_EQ(S(0).facing, 2);
  EXPECT_TRUE(g_mapTiles[size_t(S(0).tile)].occupied_mask & (1u << S(0).element));
  VehicleInstance& tank = MakeVehicleTeam(1, 0, 1, 32, 32, 4, {2, 1});
  veh_Think(tank);
  EXPECT_EQ(S(4).tile, tank.tile);  // the gunner sits at the vehicle's place
  EXPECT_EQ(S(4).stance, 2);        // a turret station stands
  EXPECT_EQ(S(5).stance, 1);        // the driver does not
  EXPECT_EQ(S(5).facing, 4);
  EXPECT_EQ(S(5).slots[0].targetTile, tank.tile);
  EXPECT_EQ(tank.cover[9], 1);  // protection from below
  EXPECT_EQ(tank.extraProtection[9], 0);
}

TEST_F(VehThinkTest, BestBandValuePrefersTheMainGun) {
  g_units.weaponTypes.resize(3);
  WeaponType& main = g_units.weaponTypes[1];
  WeaponType& hull = g_units.weaponTypes[2];
  for (int k = 0; k < kAmmoKinds; ++k) main.bandLimit[0][k] = hull.bandLimit[0][k] = 100;
  main.bandValue[0][kAmmoAP] = 50;
  main.bandValue[0][kAmmoHE] = 70;
  hull.bandValue[0][kAmmoAP] = 90;
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {});
  g_units.vehicleTypes[0].mainMount = 1;
  g_units.vehicleTypes[0].mainGun = 0;
  Arm(v, 1, 0, 4);
  g_units.weapons[size_t(Arm(v, 0, 0, 5))].weaponType = 2;
  v.mounts[1].stock[0][kAmmoAP] = 1;  // no HE left for the main gun
  v.mounts[0].stock[0][kAmmoAP] = 3;
  EXPECT_EQ(veh_BestBandValue(v, 10), 50);
  g_units.weapons[4].flags = kWpnMalfunctioned;
  EXPECT_EQ(veh_BestBandValue(v, 10), 90);
  g_units.weapons[4].flags = 0;
  v.mounts[1].stock[0][kAmmoAP] = 0;
  EXPECT_EQ(veh_BestBandValue(v, 10), 90);
  EXPECT_EQ(veh_BestBandValue(v, 200), 0);  // beyond every band
  EXPECT_TRUE(veh_HasUsableWeapon(v));
  g_units.weapons[4].flags = g_units.weapons[5].flags = kWpnDestroyed;
  EXPECT_FALSE(veh_HasUsableWeapon(v));
}

}  // namespace

namespace {

class VehRosterTest : public VehicleFixture {};

TEST_F(VehRosterTest, RosterFireValueSkipsDamagedGunsAndEmptyRacks) {
  g_units.weaponTypes.resize(3);
  for (int w = 1; w <= 2; ++w)
    for (int k = 0; k < kAmmoKinds; ++k) g_units.weaponTypes[size_t(w)].bandLimit[0][k] = 100;
  g_units.weaponTypes[1].bandValue[0][kAmmoAP] = 50;
  g_units.weaponTypes[2].bandValue[0][kAmmoAP] = 90;
  g_units.weaponTypes[2].bandValue[0][kAmmoHE] = 120;
  VehicleType& t = g_units.vehicleTypes[0];
  t.mount[1].weapon[0] = 1;
  t.mount[1].rounds[0][kAmmoAP] = 5;
  t.mount[0].weapon[2] = 2;
  t.mount[0].rounds[2][kAmmoAP] = 5;  // no HE carried
  RosterVehicle r;
  r.body.vehicleType = 0;
  const int32_t a = wpn_FireValue(1, 10, 1, kAmmoAP), b = wpn_FireValue(2, 10, 1, kAmmoAP);
  ASSERT_NE(a, b);
  EXPECT_EQ(bg_RosterVehicleFireValue(r, 10, 1), std::max(a, b));
  r.body.gunDamaged[b > a ? 0 : 1][b > a ? 2 : 0] = 1;
  EXPECT_EQ(bg_RosterVehicleFireValue(r, 10, 1), std::min(a, b));
  r.body.gunDamaged[0][2] = r.body.gunDamaged[1][0] = 1;
  EXPECT_EQ(bg_RosterVehicleFireValue(r, 10, 1), 0);
  r.body.vehicleType = 255;
  EXPECT_EQ(bg_RosterVehicleFireValue(r, 10, 1), 0);
}

}  // namespace

namespace {

class VehCrewPlaceTest : public VehicleFixture {};

TEST_F(VehCrewPlaceTest, CrewOfAGunWithoutAPlaceStaysWhereItIs) {
  VehicleInstance& gun = MakeVehicleTeam(0, 1, 13, 20, 20, 0, {0});
  gun.driveTile = -1;  // no next step: the crew forms around the gun itself
  veh_PlaceCrewman(gun, S(0), 0, kGunPlaced, 0);
  EXPECT_EQ(S(0).tile, TileAt(20, 21));
  gun.tile = -1;  // a gun that is off the map leaves its crew alone
  S(0).tile = 7;
  veh_PlaceCrewman(gun, S(0), 0, kGunPlaced, 0);
  EXPECT_EQ(S(0).tile, 7);
}

}  // namespace
