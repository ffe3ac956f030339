// Crew duties and driving: gaits, the driver's step, stopping at the destination, immovable types,
// backing up toward a point behind and the stuck counts.
#include "sim/veh_drive.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/game.h"
#include "map/map.h"
#include "sim/sol_think.h"
#include "sim/veh_move.h"
#include "sim/team_order.h"
#include "tests/sim/veh_fixture.h"

namespace {

class VehDriveTest : public VehicleFixture {
 protected:
  // Team 0's tank at (20, 20) facing north with a driver (soldier 0) and a gunner (soldier 1),
  // routed to (x, y).
  VehicleInstance& RoutedTank(int x, int y) {
    VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {1, 2});
    TeamInstance& t = T(0);
    t.currentOrder.code = kOrderMoveTo;
    t.currentOrder.serial = 7;
    t.newOrder.code = kOrderMoveTo;
    t.waypointCount = 2;
    t.waypointIndex = 0;
    t.waypoints[0] = Waypoint{t.tile, t.element, 255};
    t.waypoints[1] = Waypoint{TileAt(x, y), ElementAt(x, y), 255};
    t.destTile = TileAt(x, y);
    t.destElement = ElementAt(x, y);
    S(0).waypoint = 1;
    return v;
  }
};

TEST_F(VehDriveTest, Gaits) {
  MakeVehicleTeam(0, 1, 13, 20, 20, 0, {});
  const struct {
    int32_t ammo;
    int32_t gait;
  } guns[] = {{400, 3}, {257, 3}, {256, 4}, {103, 4}, {102, 5}, {80, 5}};
  for (auto g : guns) {
    team_Extra(T(0))->ammunitionLevel = g.ammo;
    EXPECT_EQ(team_VehicleGait(T(0), 20), g.gait) << g.ammo;
  }
  MakeVehicleTeam(1, 0, 1, 8, 8, 0, {});
  const struct {
    int32_t activity;
    int32_t distance;
    int32_t gait;
  } rows[] = {
      {kOrderRunTo, 8, 5},    {kOrderRunTo, 7, 4},  {kOrderRoutTo, 9, 5}, {kOrderAssault, 12, 5},
      {kOrderSneakTo, 20, 3}, {kOrderMoveTo, 4, 4}, {kOrderMoveTo, 3, 3},
  };
  for (auto r : rows) {
    T(1).currentOrder.code = r.activity;
    EXPECT_EQ(team_VehicleGait(T(1), r.distance), r.gait) << r.activity << " " << r.distance;
  }
}

TEST_F(VehDriveTest, GunStepTimeGrowsWithFatigueFewerHandsAndAmmunition) {
  VehicleInstance& v = MakeVehicleTeam(0, 1, 13, 20, 20, 0, {1, 2});
  g_units.teamTypes[0][0].fullStrength = 3;
  T(0).fatigue = 100;
  team_Extra(T(0))->ammunitionLevel = 100;
  v.driveTile = TileAt(20, 19);
  v.driveElement = ElementAt(20, 19);
  v.stepTime = 10;
  EXPECT_EQ(veh_StartStep(S(0), v, kDriveNormal), 1);
  // 10 + 10 x 100 / 128 = 17; x 3 / 2 = 25; x 356 / 512 = 17.
  EXPECT_EQ(S(0).slots[kWeaponSlot].code, kActionDrive);
  EXPECT_EQ(S(0).slots[kWeaponSlot].duration, 17);
  EXPECT_EQ(S(0).slots[kWeaponSlot].targetTile, v.driveTile);
  EXPECT_EQ(v.driveState, kDriveNormal);
  EXPECT_EQ(S(1).slots[kBodySlot].code, kActionMove);  // the crew walks with the gun
  EXPECT_EQ(veh_StartStep(S(0), v, kDriveNormal), 0);  // already on that step
}

TEST_F(VehDriveTest, ReverseStepAboveTheSpeedLimitTakesTwiceAsLong) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {1});
  v.driveTile = TileAt(20, 21);
  v.driveElement = ElementAt(20, 21);
  v.stepTime = 12;
  v.speed = 6;  // above the type's limit of 5
  EXPECT_EQ(veh_StartStep(S(0), v, kDriveReverse), 1);
  EXPECT_EQ(S(0).slots[kWeaponSlot].duration, 24);
  v.driveTile = v.tile;
  v.driveElement = v.element;
  S(0).slots[kWeaponSlot] = ActionSlot{};
  EXPECT_EQ(veh_StartStep(S(0), v, kDriveNormal), 0);  // no step to take
  EXPECT_EQ(S(0).slots[kWeaponSlot].code, kActionRest);
  S(0).health = kDead;
  v.driveTile = TileAt(20, 21);
  EXPECT_EQ(veh_StartStep(S(0), v, kDriveNormal), 0);  // nobody left to drive
}

TEST_F(VehDriveTest, ArrivalStopsTheVehicle) {
  VehicleInstance& v = MakeVehicleTeam(0, 2, 1, 20, 20, 0, {1});
  T(0).destTile = v.tile;
  T(0).destElement = v.element;
  v.speed = 30;
  v.driveState = kDriveNormal;
  team_CrewDuty(S(0));
  EXPECT_EQ(v.speed, 0);
  EXPECT_EQ(v.driveState, kDriveStopped);
}

TEST_F(VehDriveTest, ImmovableTypeNeverMovesButItsCrewLays) {
  VehicleInstance& v = RoutedTank(30, 30);
  v.body.vehicleType = 1;  // a gun that cannot move
  T(0).teamClass = 13;
  T(0).facing = 2;
  EXPECT_EQ(team_CrewDuty(S(0)), 0);
  EXPECT_EQ(v.destTile, TileAt(30, 30));
  EXPECT_EQ(v.tile, TileAt(20, 20));
  EXPECT_EQ(v.stepTime, 0);
  EXPECT_EQ(S(0).slots[kWeaponSlot].code, kActionRest);
  EXPECT_EQ(team_CrewDuty(S(1)), 1);  // the gunner turns the gun toward the team's facing
  EXPECT_EQ(S(1).slots[kWeaponSlot].code, kActionRotate);
  EXPECT_EQ(v.mounts[0].wantedDirection, 32);
}

TEST_F(VehDriveTest, BacksUpTowardAPointBehindUnlessAnEnemyIsSeenThere) {
  VehicleInstance& v = RoutedTank(20, 25);
  EXPECT_EQ(team_CrewDuty(S(0)), 1);
  EXPECT_EQ(S(0).slots[kWeaponSlot].code, kActionDrive);
  EXPECT_EQ(v.driveState, kDriveReverse);
  EXPECT_EQ(v.mounts[0].wantedDirection, 0);  // the hull keeps pointing north
  EXPECT_EQ(v.plannedDirection, 64);
  EXPECT_GT(map_PositionDistance(v.driveTile, int8_t(v.driveElement), v.tile, int8_t(v.element), 0), 0);

  Build(12, 12);
  VehicleInstance& w = RoutedTank(20, 25);
  w.scanMasks[0] = 1u << 4;  // an enemy seen to the south
  EXPECT_EQ(team_CrewDuty(S(0)), 1);
  EXPECT_EQ(S(0).slots[kWeaponSlot].code, kActionRotate);  // turns about instead
  EXPECT_EQ(w.mounts[0].wantedDirection, 64);
  EXPECT_EQ(w.driveState, kDriveStopped);
}

TEST_F(VehDriveTest, StuckVehicleRetriesThreeTimesThenGivesUp) {
  VehicleInstance& v = RoutedTank(20, 30);
  for (int x = 17; x <= 23; ++x)
    for (int y = 17; y <= 23; ++y)
      if (x != 20 || y != 20) Paint(x, y, kMarsh);  // not even a stuck vehicle gets through
  EXPECT_EQ(team_CrewDuty(S(0)), 0);
  EXPECT_EQ(v.stuckCount, 1);
  EXPECT_EQ(v.waitTile, v.tile);  // it waits where it is
  v.stuckCount = 5;
  team_CrewDuty(S(0));
  EXPECT_EQ(v.stuckCount, 0);
  EXPECT_EQ(v.retryCount, 1);
  v.stuckCount = 5;
  v.retryCount = 3;
  team_CrewDuty(S(0));
  EXPECT_EQ(v.stuckCount, 0);
  EXPECT_EQ(v.retryCount, 0);
}

}  // namespace

namespace {

class VehDriveRunTest : public VehDriveTest {};

// The driver's duty and the performed actions, turn by turn, carry the tank along its route.
TEST_F(VehDriveRunTest, TankDrivesToItsRoutePointAndStops) {
  GameRecord* record = game_NewGameRecord();
  const struct {
    int x, y;
    bool reverses;
  } rows[] = {
      {26, 12, false},  // ahead and to the right
      {20, 25, true},   // close behind: it backs up
      {10, 22, false},  // far to the left: it turns
  };
  for (const auto& r : rows) {
    Build(12, 12);
    VehicleInstance& v = RoutedTank(r.x, r.y);
    SoldierInstance& driver = S(0);
    bool arrived = false, reversed = false;
    int16_t closest = 999;
    for (int turn = 0; turn < 80 && !arrived; ++turn) {
      team_CrewDuty(driver);
      ActionSlot& a = driver.slots[kWeaponSlot];
      if (a.code == kActionDrive)
        veh_Drive(*record, driver, v);
      else if (a.code == kActionRotate)
        veh_Rotate(v, driver);
      a = ActionSlot{};
      reversed = reversed || v.driveState == kDriveReverse;
      const int16_t d = map_PositionDistance(v.tile, int8_t(v.element), T(0).destTile, int8_t(T(0).destElement), 0);
      EXPECT_LE(d, closest + 4) << r.x << "," << r.y << " turn " << turn;  // never wanders off
      closest = std::min(closest, d);
      arrived = d == 0;
    }
    ASSERT_TRUE(arrived) << r.x << "," << r.y;
    EXPECT_EQ(reversed, r.reverses) << r.x << "," << r.y;
    T(0).waypointIndex = 1;  // the route is done
    team_CrewDuty(driver);
    EXPECT_EQ(v.speed, 0);
    EXPECT_EQ(v.driveState, kDriveStopped);
    EXPECT_EQ(map_ElementOccupancy(v.tile, int8_t(v.element), -1, -1, 1), 3);
    EXPECT_EQ(map_ElementOccupancy(TileAt(20, 20), int8_t(ElementAt(20, 20)), -1, -1, 1), 0);
  }
}

}  // namespace
