// Team orders: code substitution, friendly targets, serials, facing choice, reach and lifting.
#include <gtest/gtest.h>

#include "data/db.h"
#include "data/setup.h"
#include "map/map.h"
#include "sim/team_order.h"
#include "sim/team_state.h"
#include "tests/sim/team_fixture.h"

namespace {

// Two sides of three two-man teams on an empty 9 x 9 map (nine blocks).
class TeamOrderTest : public TeamFixture {
 protected:
  void SetUp() override {
    Build(9, 9, 10, 3);
    EdgeFacing[0] = 2;
    EdgeFacing[1] = 6;
    if (!game_Setup()) game_CreateSetup();
    game_Setup()->network = 0;
    game_Setup()->localSide = 1;  // side 0 is the computer's
    for (uint8_t side = 0; side < 2; ++side)
      for (int16_t i = 0; i < 3; ++i) {
        TeamInstance& t = MakeTeam(i, {int16_t(2 * i), int16_t(2 * i + 1)}, 5, side);
        t.tile = int16_t(40 + i);
        t.element = 5;
      }
  }
};

TEST_F(TeamOrderTest, CodeZeroBecomesHideOrDefendByTheActivity) {
  const int32_t cases[][2] = {{kOrderSneakTo, kOrderHideAt},
                              {kOrderHideAt, kOrderHideAt},
                              {kOrderMoveTo, kOrderDefendAt},
                              {kOrderDefendAt, kOrderDefendAt}};
  for (const auto& c : cases) {
    TeamInstance& t = T(0);
    t.currentOrder.code = c[0];
    team_SetOrder(t, kOrderNone, 10, 3, nullptr, 0, 0);
    EXPECT_EQ(t.newOrder.code, c[1]) << c[0];
    EXPECT_EQ(t.newOrder.tile, 10);
    EXPECT_EQ(t.newOrder.element, 3);
    EXPECT_EQ(t.newOrder.targetTeam, -1);
  }
}

TEST_F(TeamOrderTest, IgnoredOrdersChangeNothing) {
  TeamInstance& t = T(0);
  const int32_t serial = t.newOrder.serial;
  team_SetOrder(t, kOrderMoveTo, -1, 5, nullptr, 1, 0);  // no point, no team
  EXPECT_EQ(t.newOrder.code, kOrderDefendAt);
  EXPECT_EQ(t.newOrder.serial, serial);

  TeamInstance& crew = T(1);
  crew.teamClass = 3;
  team_SetOrder(crew, kOrderMoveTo, 12, 5, nullptr, 0, 0);  // crews obey only issued orders
  EXPECT_EQ(crew.newOrder.code, kOrderDefendAt);
  team_SetOrder(crew, kOrderMoveTo, 12, 5, nullptr, 1, 0);
  EXPECT_EQ(crew.newOrder.code, kOrderMoveTo);
  EXPECT_EQ(team_Extra(crew)->orderIssued, 1);
}

TEST_F(TeamOrderTest, TargetTeamGivesThePointAndAFriendBecomesDefendAtHome) {
  TeamInstance& t = T(0);
  TeamInstance& enemy = T(2, 1);
  enemy.tile = 70;
  enemy.element = 9;
  team_SetOrder(t, kOrderAttack, 3, 3, &enemy, 0, 1);
  EXPECT_EQ(t.newOrder.code, kOrderAttack);
  EXPECT_EQ(t.newOrder.tile, 70);
  EXPECT_EQ(t.newOrder.element, 9);
  EXPECT_EQ(t.newOrder.targetTeam, 2);
  EXPECT_EQ(t.newOrder.targetSide, 1);
  EXPECT_EQ(team_Extra(t)->givenPrecise, 1);

  team_SetOrder(t, kOrderAttack, 3, 3, &T(1), 0, 1);
  EXPECT_EQ(t.newOrder.code, kOrderDefendAt);
  EXPECT_EQ(t.newOrder.tile, t.tile);
  EXPECT_EQ(t.newOrder.element, t.element);
  EXPECT_EQ(t.newOrder.targetTeam, -1);
  EXPECT_EQ(team_Extra(t)->givenPrecise, 0);
}

TEST_F(TeamOrderTest, SerialRunsOneAboveWorkingAndActivityAndMembersRestart) {
  TeamInstance& t = T(0);
  t.executingOrder.serial = 7;
  t.currentOrder.serial = 9;
  t.waypointIndex = 4;
  t.arrivedCount = 2;
  g_units.soldiers[0][0].waypoint = 3;
  g_units.soldiers[0][0].stepTile = 17;
  g_units.soldiers[0][1].health = kDead;  // not active: left as he is
  g_units.soldiers[0][1].waypoint = 3;
  team_SetOrder(t, kOrderMoveTo, 20, 5, nullptr, 0, 0);
  team_SetOrder(t, kOrderRunTo, 21, 5, nullptr, 0, 0);  // two orders in one tick
  EXPECT_EQ(t.newOrder.serial, 10);
  EXPECT_EQ(t.newOrder.code, kOrderRunTo);
  EXPECT_EQ(t.waypointIndex, 0);
  EXPECT_EQ(t.arrivedCount, 0);
  EXPECT_EQ(g_units.soldiers[0][0].waypoint, 1);
  EXPECT_EQ(g_units.soldiers[0][0].stepTile, -1);
  EXPECT_EQ(g_units.soldiers[0][1].waypoint, 3);
  // Serials compare unsigned.
  t.executingOrder.serial = -2;
  team_SetOrder(t, kOrderMoveTo, 20, 5, nullptr, 0, 0);
  EXPECT_EQ(t.newOrder.serial, -1);
}

TEST_F(TeamOrderTest, FacingFromTheMasksTheOrderedFacingOrTheDeploymentQuery) {
  TeamInstance& t = T(0);  // tile 40 lies in block 4
  g_mapBlocks[4].fire_direction[0] = 0x01;
  team_ChooseFacing(t);  // from the enemy's edge facing 6 clockwise to the first masked facing
  EXPECT_EQ(t.facing, 0);
  EXPECT_EQ(team_Extra(t)->scanArc, 2);

  g_mapBlocks[4].fire_direction[0] = 0;
  t.underFire = 0x30;  // facings 4 and 5: from 6 clockwise round to 4
  team_ChooseFacing(t);
  EXPECT_EQ(t.facing, 4);
  t.markByte = 5;  // an ordered facing inside the mask wins
  team_ChooseFacing(t);
  EXPECT_EQ(t.facing, 5);
  t.markByte = 1;  // outside the mask it does not
  team_ChooseFacing(t);
  EXPECT_EQ(t.facing, 4);

  t.underFire = 0;  // empty masks: the ordered facing, else the deployment facing
  team_ChooseFacing(t);
  EXPECT_EQ(t.facing, 1);
  t.markByte = 255;
  uint8_t expected = 9;
  const uint8_t bit = team_DefaultFacing(t, expected);
  EXPECT_LT(expected, 8);
  EXPECT_EQ(bit, 1u << expected);
  team_ChooseFacing(t);
  EXPECT_EQ(t.facing, expected);

  // Attacking a point away from the team: face it.
  t.currentOrder.code = kOrderAttack;
  t.currentOrder.tile = 4;  // due north, four tiles up
  t.currentOrder.element = 5;
  t.underFire = 0x40;
  team_ChooseFacing(t);
  EXPECT_EQ(t.facing, 0);
}

TEST_F(TeamOrderTest, OrderFacingByStatusAndControl) {
  TeamInstance& t = T(0);
  t.underFire = 0x04;
  t.markByte = 255;
  team_SetOrder(t, kOrderMoveTo, 20, 5, nullptr, 0, 0);  // computer side, not issued
  EXPECT_EQ(t.facing, 2);
  EXPECT_EQ(t.markByte, 255);

  team_SetOrder(t, kOrderMoveTo, 20, 5, nullptr, 1, 0);  // issued: the facing is kept as ordered
  EXPECT_EQ(t.markByte, 2);
  t.underFire = 0x08;
  team_SetOrder(t, kOrderMoveTo, 20, 5, nullptr, 0, 0);  // ordered facing holds while active
  EXPECT_EQ(t.facing, 2);

  TeamInstance& p = T(0, 1);  // a player's side records its facing as ordered
  p.underFire = 0x10;
  team_SetOrder(p, kOrderDefendAt, 20, 5, nullptr, 0, 0);
  EXPECT_EQ(p.facing, 4);
  EXPECT_EQ(p.markByte, 4);
}

TEST_F(TeamOrderTest, DefendReachDependsOnThePreciseFlag) {
  TeamInstance& t = T(0);
  t.tile = 0;
  t.element = 0;
  // Ten half-elements east: tile 1, element 1.
  ASSERT_EQ(map_PositionDistance(0, 0, 1, 1, 0), 10);
  EXPECT_TRUE(team_WithinDefendReach(t, 1, 1, 0));
  EXPECT_FALSE(team_WithinDefendReach(t, 1, 1, 1));
  EXPECT_TRUE(team_WithinDefendReach(t, 1, 0, 1));  // eight
}

TEST_F(TeamOrderTest, LiftingClearsTheMembersOccupancy) {
  TeamInstance& t = T(0);
  for (int16_t i : {0, 1}) {
    SoldierInstance& s = g_units.soldiers[0][i];
    s.tile = int16_t(30 + i);
    s.element = 6;
    map_SetOccupant(s.tile, 6, 1, 0);
  }
  map_SetOccupant(50, 6, 1, 0);  // somebody else's
  team_LiftFromMap(t);
  EXPECT_EQ(map_ElementOccupancy(30, 6, -1, -1, 0), 0);
  EXPECT_EQ(map_ElementOccupancy(31, 6, -1, -1, 0), 0);
  EXPECT_EQ(map_ElementOccupancy(50, 6, -1, -1, 0), 1);
}

}  // namespace
