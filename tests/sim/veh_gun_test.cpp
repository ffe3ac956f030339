// Gun laying, mount turning and hatches.
#include "sim/veh_gun.h"

#include <gtest/gtest.h>

#include "map/map.h"
#include "sim/sol_think.h"
#include "sim/team_order.h"
#include "tests/sim/veh_fixture.h"

namespace {

class VehGunTest : public VehicleFixture {};

TEST_F(VehGunTest, HullTurnTakesHalfATickPerUnitWhileDriving) {
  struct Row {
    uint8_t type;
    int32_t teamClass;
    int32_t drive;
    std::initializer_list<int> stations;
    int32_t ticks;
  };
  const Row rows[] = {
      {2, 1, kDriveNormal, {1}, 2},     // 5 units while moving: max(1, 5 / 2)
      {2, 1, kDriveStopped, {1}, 5},    // stopped: 5 x 8 / 8
      {1, 13, kDriveStopped, {0}, 10},  // a gun without its driver takes twice as long
      {1, 13, kDriveStopped, {1}, 15},  // a gun turn under 6 units takes 3 ticks each
  };
  for (const Row& r : rows) {
    Build(12, 12);
    VehicleInstance& v = MakeVehicleTeam(0, r.type, r.teamClass, 20, 20, 0, r.stations);
    v.driveState = r.drive;
    v.mounts[0].wantedDirection = 5;
    EXPECT_EQ(veh_TurnMount(S(0), v, 0), 1);
    const ActionSlot& a = S(0).slots[kWeaponSlot];
    EXPECT_EQ(a.code, kActionRotate);
    EXPECT_EQ(a.duration, r.ticks) << r.ticks;
    EXPECT_EQ(a.targetTile, v.tile);
    EXPECT_EQ(a.steps, 1);
  }
  Build(12, 12);
  VehicleInstance& v = MakeVehicleTeam(0, 2, 1, 20, 20, 0, {1});
  EXPECT_EQ(veh_TurnMount(S(0), v, 0), 0);  // on its target
  EXPECT_EQ(S(0).slots[kWeaponSlot].code, kActionRest);
}

TEST_F(VehGunTest, TurretLaysOnTheAttackPointWhileTheHullHolds) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {1, 2});
  TeamInstance& t = T(0);
  t.currentOrder.code = kOrderAttack;
  t.currentOrder.tile = TileAt(30, 20);  // due east
  t.currentOrder.element = ElementAt(30, 20);
  EXPECT_EQ(veh_LayGun(t, S(1), v, 1), 1);
  EXPECT_EQ(v.mounts[1].wantedDirection, 32);
  EXPECT_EQ(veh_LayGun(t, S(0), v, 0), 0);
  EXPECT_EQ(v.mounts[0].wantedDirection, 0);
  // Without a turret the hull turns onto the point.
  const TeamOrder attack = t.currentOrder;
  Build(12, 12);
  VehicleInstance& w = MakeVehicleTeam(0, 2, 1, 20, 20, 0, {2});
  T(0).currentOrder = attack;
  EXPECT_EQ(veh_LayGun(T(0), S(0), w, 0), 1);
  EXPECT_EQ(w.mounts[0].wantedDirection, 32);
}

TEST_F(VehGunTest, IdleTurretFollowsTheDriveDirection) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {2});
  v.plannedDirection = 32;
  veh_LayGun(T(0), S(0), v, 1);
  EXPECT_EQ(v.mounts[1].wantedDirection, 32);
  v.driveState = kDriveReverse;
  veh_LayGun(T(0), S(0), v, 1);
  EXPECT_EQ(v.mounts[1].wantedDirection, 96);
  v.plannedDirection = -1;
  T(0).facing = 6;
  veh_LayGun(T(0), S(0), v, 1);
  EXPECT_EQ(v.mounts[1].wantedDirection, 96);     // the team's facing
  EXPECT_EQ(veh_LayGun(T(0), S(0), V(1), 1), 0);  // a vehicle without a type cannot be laid
}

TEST_F(VehGunTest, Hatches) {
  struct Row {
    int32_t teamClass;
    int32_t activity;
    int station;
    uint8_t condition;
    int16_t danger;
    int32_t drive;
    uint8_t driverHatch;
    uint8_t open;
  };
  const Row rows[] = {
      {13, kOrderHideAt, 0, kCondPinned, 300, kDriveStopped, 0, 1},  // a gun crew is always exposed
      {1, kOrderHideAt, 0, kCondGood, 0, kDriveStopped, 1, 0},       // hiding closes every hatch
      {1, kOrderSneakTo, 1, kCondGood, 0, kDriveNormal, 1, 0},
      {1, kOrderMoveTo, 0, kCondGood, 0, kDriveNormal, 1, 1},  // a quiet commander keeps it open
      {1, kOrderMoveTo, 0, kCondGood, 21, kDriveNormal, 1, 0},
      {1, kOrderMoveTo, 0, kCondPinned, 0, kDriveNormal, 1, 0},
      {1, kOrderAttack, 0, kCondGood, 0, kDriveNormal, 1, 0},  // attacking: by his weapon
      {1, kOrderMoveTo, 1, kCondGood, 0, kDriveNormal, 0, 1},  // a driver on the move
      {1, kOrderMoveTo, 1, kCondGood, 0, kDriveStopped, 0, 0},
      {1, kOrderMoveTo, 2, kCondSuppressed, 0, kDriveNormal, 1, 0},
  };
  for (const Row& r : rows) {
    Build(12, 12);
    VehicleInstance& v = MakeVehicleTeam(0, 0, r.teamClass, 20, 20, 0, {r.station});
    if (r.station != 1) v.crew[1] = 11;  // a driver elsewhere in the crew
    T(0).currentOrder.code = r.activity;
    S(0).condition = r.condition;
    g_mapBlocks[size_t((T(0).tile / columns_) / 3 * (columns_ / 3) + (T(0).tile % columns_) / 3)].suppression[0] =
        r.danger;
    v.driveState = r.drive;
    v.crewExposed[1] = r.driverHatch;
    v.crewExposed[r.station] = uint8_t(1 - r.open);
    veh_SetHatch(S(0));
    EXPECT_EQ(v.crewExposed[r.station], r.open) << r.activity << " station " << r.station << " danger " << r.danger;
  }
}

TEST_F(VehGunTest, HatchOpensForAGunWorkedFromOutside) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {2});
  S(0).weapons[0] = Arm(v, 1, 0, 4);
  v.crewExposed[2] = 1;
  veh_HatchForWeapon(S(0), 2, v);
  EXPECT_EQ(v.crewExposed[2], 0);                      // an enclosed turret gun
  g_units.vehicleTypes[0].mount[1].exposure[5] = 120;  // an open mount
  veh_HatchForWeapon(S(0), 2, v);
  EXPECT_EQ(v.crewExposed[2], 1);
  S(0).weapons[0] = -1;
  veh_HatchForWeapon(S(0), 2, v);
  EXPECT_EQ(v.crewExposed[2], 0);
}

}  // namespace
