// Vehicle footprint: standing room, spacing from other vehicles, usable elements, turning cost,
// route points and ground levels.
#include "sim/veh_foot.h"

#include <gtest/gtest.h>

#include "tests/sim/veh_fixture.h"

namespace {

class VehFootTest : public VehicleFixture {};

TEST_F(VehFootTest, OwnPositionWithItsHullFacingAnswersAtOnce) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {});
  Paint(20, 19, kNoGround);  // the place itself would not do
  uint8_t blocked = 9;
  int16_t percentage = 55;
  EXPECT_TRUE(veh_CanStandAt(&v, v.tile, v.element, 0, &blocked, &percentage));
  EXPECT_EQ(blocked, 0);
  EXPECT_EQ(percentage, 55);
  EXPECT_FALSE(veh_CanStandAt(&v, v.tile, v.element, 4, &blocked, &percentage));
}

TEST_F(VehFootTest, VehiclesKeepTheirDistanceUnlessMovingAway) {
  MakeVehicleTeam(1, 0, 1, 20, 20, 0, {});  // two lengths of 2: closer than 8 half-elements is too near
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 22, 20, 2, {});  // 4 half-elements away already
  struct Row {
    int x;
    int facing;
    bool blocked;
  };
  const Row rows[] = {
      {23, 2, false},  // 6 > 4: moving away
      {22, 0, false},  // the same distance
      {21, 2, true},   // 2 < 4: closer
  };
  for (const Row& r : rows) {
    uint8_t blocked = 9;
    const bool ok = veh_CanStandAt(&v, TileAt(r.x, 20), ElementAt(r.x, 20), int8_t(r.facing), &blocked, nullptr);
    EXPECT_EQ(blocked != 0, r.blocked) << r.x;
    EXPECT_EQ(ok, !r.blocked) << r.x;
  }
  // Without a position any vehicle within the two lengths blocks.
  map_ClearOccupant(v.tile, int8_t(v.element), 3);
  v.tile = -1;
  v.element = 255;
  uint8_t blocked = 0;
  EXPECT_FALSE(veh_CanStandAt(&v, TileAt(23, 20), ElementAt(23, 20), 2, &blocked, nullptr));
  EXPECT_EQ(blocked, 1);
  EXPECT_TRUE(veh_CanStandAt(&v, TileAt(30, 20), ElementAt(30, 20), 2, &blocked, nullptr));
}

TEST_F(VehFootTest, AwkwardElementsLowerThePercentage) {
  struct Row {
    int32_t teamClass;
    std::initializer_list<std::pair<int, int>> bad;
    int16_t percentage;
    bool ok;
  };
  const Row rows[] = {
      {1, {}, 100, true},
      {1, {{32, 30}}, 90, true},            // a side element two steps east
      {1, {{30, 28}}, 80, true},            // the second element along the hull, ahead
      {1, {{30, 28}, {30, 32}}, 60, true},  // ahead and behind
      {1, {{31, 28}}, 90, true},            // beyond a front diagonal
      {13, {{30, 28}}, 80, false},          // a gun fails instead
  };
  for (const Row& r : rows) {
    Build(12, 12);
    VehicleInstance& v = MakeVehicleTeam(0, 0, r.teamClass, 8, 8, 0, {});
    for (auto [x, y] : r.bad) Paint(x, y, kNoGround);
    int16_t q = 0;
    EXPECT_EQ(veh_CanStandAt(&v, TileAt(30, 30), ElementAt(30, 30), 0, nullptr, &q), r.ok) << r.percentage;
    if (r.ok) {
      EXPECT_EQ(q, r.percentage);
    }
  }
}

TEST_F(VehFootTest, UsableElements) {
  struct Row {
    int16_t type;
    uint8_t strict;
    int32_t stuck;
    int32_t teamClass;
    bool passable;
  };
  const Row rows[] = {
      {kOpen, 1, 0, 1, true},  {kNoGround, 0, 0, 1, false}, {kNoGround, 0, 1, 1, true}, {kRoad, 0, 0, 1, true},
      {kRoad, 1, 1, 1, false}, {kMarsh, 0, 1, 1, false},    {kWall, 1, 0, 1, false},    {kWall, 0, 0, 1, true},
  };
  for (const Row& r : rows) {
    Build(12, 12);
    VehicleInstance& v = MakeVehicleTeam(0, 0, r.teamClass, 8, 8, 0, {});
    v.stuckCount = r.stuck;
    Paint(20, 20, r.type);
    EXPECT_EQ(veh_ElementPassable(v, TileAt(20, 20), ElementAt(20, 20), r.strict), r.passable) << r.type;
  }
  // Ground that only some guns may use.
  Build(12, 12);
  g_elementTypes[kMarsh].vehicle_move[0] = 10;
  Paint(20, 20, kMarsh);
  VehicleInstance& gun = MakeVehicleTeam(0, 1, 14, 8, 8, 0, {});
  EXPECT_FALSE(veh_ElementPassable(gun, TileAt(20, 20), ElementAt(20, 20), 0));
  T(0).teamClass = 16;
  EXPECT_TRUE(veh_ElementPassable(gun, TileAt(20, 20), ElementAt(20, 20), 0));
}

TEST_F(VehFootTest, TurningCost) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {});
  EXPECT_EQ(veh_TurnCost(v, TileAt(20, 24), ElementAt(20, 24)), 0);  // straight behind
  EXPECT_EQ(veh_TurnCost(v, v.tile, v.element), 0);
  EXPECT_EQ(veh_TurnCost(v, TileAt(24, 20), ElementAt(24, 20)), 20);
  EXPECT_EQ(veh_TurnCost(v, TileAt(23, 17), ElementAt(23, 17)), 10);
  v.threatDirection = 64;
  EXPECT_EQ(veh_TurnCost(v, TileAt(24, 20), ElementAt(24, 20)), 80);
  v.targeted = 1;
  EXPECT_EQ(veh_TurnCost(v, TileAt(24, 20), ElementAt(24, 20)), 160);
  v.threatDirection = 2;  // the hull's own facing
  EXPECT_EQ(veh_TurnCost(v, TileAt(24, 20), ElementAt(24, 20)), 20);
}

TEST_F(VehFootTest, RoutePointPassedOnlyOnItWhereTheVehicleFits) {
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {});
  TeamInstance& t = T(0);
  t.waypointCount = 3;
  t.waypoints[1] = Waypoint{TileAt(20, 18), ElementAt(20, 18), 255};
  EXPECT_FALSE(veh_PassedRoutePoint(v, 1));  // 4 half-elements away, a place it fits
  t.waypoints[1] = Waypoint{t.tile, t.element, 255};
  EXPECT_TRUE(veh_PassedRoutePoint(v, 1));
  t.waypoints[2] = Waypoint{TileAt(20, 17), ElementAt(20, 17), 255};
  Paint(20, 17, kNoGround);
  EXPECT_TRUE(veh_PassedRoutePoint(v, 2));  // 6 half-elements from a place it cannot stand
  EXPECT_FALSE(veh_PassedRoutePoint(v, 40));
}

TEST_F(VehFootTest, GroundLevelsTiltTowardAWallAhead) {
  for (MapTile& tile : g_mapTiles)
    for (uint8_t& h : tile.heights) h = 10;
  VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {});
  veh_UpdateGroundLevels(v);
  for (uint8_t g : v.groundLevels) EXPECT_EQ(g, 10);
  Paint(20, 18, kWall);  // two elements ahead
  veh_UpdateGroundLevels(v);
  // front-left, middle-left, rear-left, front-centre, middle-centre, rear-centre, front-right, ...
  const uint8_t expected[9] = {10, 10, 10, 12, 12, 10, 10, 10, 10};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(v.groundLevels[i], expected[i]) << i;
  Paint(20, 18, kOpen);
  Paint(20, 22, kLowered);  // two elements behind lowers the rear only
  veh_UpdateGroundLevels(v);
  EXPECT_EQ(v.groundLevels[5], 8);
  EXPECT_EQ(v.groundLevels[4], 10);
  uint8_t raised = 0, lowered = 0;
  EXPECT_EQ(veh_GroundLevel(g_units.vehicleTypes[0], v.tile, v.element, 4, 4, raised, lowered), 8);
  EXPECT_EQ(lowered, 1);
  EXPECT_EQ(raised, 0);
}

TEST_F(VehFootTest, WallTwoElementsAheadBlocksAFixedGun) {
  VehicleInstance& v = MakeVehicleTeam(0, 1, 13, 20, 20, 0, {});
  EXPECT_FALSE(veh_BlockedAhead(v, 0, 0));
  Paint(20, 18, kWall);
  EXPECT_TRUE(veh_BlockedAhead(v, 0, 0));
  EXPECT_FALSE(veh_BlockedAhead(v, 0, 2));
  EXPECT_FALSE(veh_BlockedAhead(v, 8, 0));
  EXPECT_FALSE(veh_BlockedAhead(v, 4, 0));
}

}  // namespace
