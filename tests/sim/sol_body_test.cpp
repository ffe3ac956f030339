#include <gtest/gtest.h>

#include "sim/sol.h"
#include "sim/sol_body.h"
#include "sim/sol_think.h"
#include "tests/sim/sol_think_fixture.h"

namespace {

class SolBodyTest : public SolThinkFixture {
 protected:
  // Team 0 with a route of waypoints 1..3 along row 2 (element coordinates x = 4, 8, 12 ... of row 9).
  TeamInstance& Routed() {
    TeamInstance& t = MakeTeam(0, {0}, 7);
    t.waypointCount = 3;
    for (int w = 0; w <= 3; ++w) {
      t.waypoints[w].tile = int16_t(2 * columns_ + w * 2);
      t.waypoints[w].element = 5;
      t.waypoints[w].facing = 0;
    }
    t.destTile = t.waypoints[3].tile;
    t.destElement = 5;
    return t;
  }
};

TEST_F(SolBodyTest, WaypointsAreTakenOneByOneAndANewTileResetsTheBestDistance) {
  TeamInstance& t = Routed();
  SoldierInstance& s = S(0);
  s.waypoint = 1;
  s.tile = t.waypoints[1].tile;
  s.element = 5;
  s.coverBestDistance = 12;
  sol_AdvanceWaypoint(t, s);
  EXPECT_EQ(s.waypoint, 2);
  EXPECT_EQ(s.coverTile, t.waypoints[2].tile);
  EXPECT_EQ(s.coverElement, 5);
  EXPECT_EQ(s.coverBestDistance, 999);
  // Far from his waypoint and the next no nearer: he keeps heading for it.
  s.tile = int16_t(10 * columns_);
  s.coverBestDistance = 40;
  sol_AdvanceWaypoint(t, s);
  EXPECT_EQ(s.waypoint, 2);
  EXPECT_EQ(s.coverBestDistance, 40);
  // Past the route's end he heads for the team's destination.
  s.waypoint = 4;
  sol_AdvanceWaypoint(t, s);
  EXPECT_EQ(s.coverTile, t.destTile);
  EXPECT_EQ(s.waypoint, std::min<int16_t>(int16_t(t.waypointIndex + 1), t.waypointCount));
}

TEST_F(SolBodyTest, AtMostHalfTheTeamBoundsAtOnce) {
  TeamInstance& t = MakeTeam(0, {0, 1, 2, 3, 4, 5, 6, 7}, 7);
  t.membersPresent = 8;
  t.boundingCount = 4;
  t.currentOrder.code = 13;
  SoldierInstance& s = S(0);
  s.bounding = 1;
  s.legMode = kSeekOnRoute;
  sol_MoveOnRoute(s, 20, 0, 0, nullptr, -1);
  EXPECT_EQ(s.bounding, 0);
  EXPECT_EQ(t.boundingCount, 3);
}

TEST_F(SolBodyTest, RoutingSoldierDropsWeaponsUntilHeCanRun) {
  TeamInstance& t = MakeTeam(0, {0}, 7);
  t.membersPresent = 1;
  t.currentOrder.code = 2;
  t.stressBits |= kTeamHomewardBit;  // his route home is built already
  SoldierInstance& s = S(0);
  s.body.physical = 200;
  s.baseLoad = 20;
  g_units.weaponTypes[kRifle].weight = 40;
  Arm(0, 0, 4);
  Arm(0, 1, 5);
  Arm(0, 2, 6);
  sol_UpdateLoad(s);
  ASSERT_EQ(s.encumbrance, 140);
  s.legMode = kSeekOnRoute;
  s.condition = kCondPinned;
  CloseMap();
  EXPECT_EQ(sol_Rout(s), 0);  // no step can be made on this map
  EXPECT_EQ(s.weapons[0], -1);
  EXPECT_EQ(s.weapons[1], -1);
  EXPECT_EQ(s.weapons[2], 6);
  EXPECT_EQ(s.encumbrance, 60);
  EXPECT_EQ(g_units.weapons[4].spare, s.tile);  // laid down where he stood
  EXPECT_EQ(s.condition, kCondGood);
  EXPECT_EQ(s.legMode, kSeekOnRoute);
}

TEST_F(SolBodyTest, AimingAllowsOnlyAPostureChange) {
  TeamInstance& t = MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  Place(0, 5, 5);
  s.stance = 0;
  s.slots[kWeaponSlot].code = kActionAim;
  t.currentOrder.code = 13;
  EXPECT_EQ(sol_MoveByOrder(s), 1);
  EXPECT_EQ(s.slots[kBodySlot].code, kActionStand);
  s.stance = 2;
  s.slots[kBodySlot].code = kActionMove;  // already in the posture: the body slot is left as it is
  EXPECT_EQ(sol_MoveByOrder(s), 0);
  EXPECT_EQ(s.slots[kBodySlot].code, kActionMove);
}

}  // namespace

namespace {

TEST_F(SolBodyTest, AReloadIsGivenUpWhenTheSoldierSetsOff) {
  TeamInstance& t = MakeTeam(0, {0}, 7);
  t.currentOrder.code = 13;  // Move to
  t.destTile = int16_t(10 * columns_ + 10);
  t.destElement = 5;
  SoldierInstance& s = S(0);
  Place(0, 5, 5);
  s.stance = 2;
  s.facing = 2;
  s.legMode = kSeekOnRoute;
  s.coverTile = t.destTile;
  s.coverElement = 5;
  s.stepTile = s.tile;
  s.stepElement = uint8_t(s.element + 1);
  s.stepMark = 2;
  s.coverNoProgress = 3;
  s.slots[kWeaponSlot].code = kActionReload;
  EXPECT_EQ(sol_MoveByOrder(s), 1);
  EXPECT_EQ(s.slots[kBodySlot].code, kActionMove);
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionRest);
  // A posture change alone does not stop the reload.
  s.stance = 0;
  s.slots[kBodySlot] = ActionSlot{};
  s.slots[kWeaponSlot].code = kActionReload;
  EXPECT_EQ(sol_MoveByOrder(s), 1);
  EXPECT_EQ(s.slots[kBodySlot].code, kActionStand);
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionReload);
}

}  // namespace

namespace {

TEST_F(SolBodyTest, TheLoaderGoesWhereHisGunnerGoesRatherThanToCoverOfHisOwn) {
  TeamInstance& t = MakeTeam(0, {0, 1}, 11);
  t.membersPresent = 2;
  t.roles[1] = 0;  // gunner
  t.roles[2] = 1;  // loader
  SoldierInstance& gunner = S(0);
  SoldierInstance& loader = S(1);
  Place(0, 5, 5);
  Place(1, 6, 6);
  gunner.legMode = kSeekOnRoute;
  gunner.coverTile = int16_t(2 * columns_ + 2);
  gunner.coverElement = 9;
  loader.coverTile = int16_t(5 * columns_ + 5);
  loader.legMode = kSeekCover;
  sol_SeekCover(loader, kActionMove, 1, 1, nullptr, -1);
  EXPECT_EQ(loader.coverTile, gunner.coverTile);
  EXPECT_EQ(loader.coverElement, 9);
  EXPECT_EQ(loader.legMode, kSeekOnRoute);
  // A loader whose nerve has gone seeks his own cover.
  loader.moraleState = kMoraleBroken;
  loader.coverTile = int16_t(5 * columns_ + 5);
  sol_SeekCover(loader, kActionMove, 1, 1, nullptr, -1);
  EXPECT_NE(loader.coverTile, gunner.coverTile);
}

}  // namespace
