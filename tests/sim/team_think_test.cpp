// Team think: the activity a working order becomes, the own reactions and the route test.
#include <gtest/gtest.h>

#include <memory>

#include "data/game.h"
#include "data/setup.h"
#include "sim/com_contest.h"
#include "sim/team_order.h"
#include "sim/team_think.h"
#include "tests/shell/res_fixture.h"
#include "tests/sim/team_fixture.h"

namespace {

// Takes a side 0 team on tile 65 (row 5, column 5) through its orders, with one enemy team in the
// corner that the tests can make seen. An order travels from newOrder, as given, to
// executingOrder, the one worked on, to currentOrder, the activity carried out, and serials show
// which order a stage has reached. team_Think runs the whole path, while team_Reevaluate,
// team_MoveOrder and team_SetActivity are also called alone to check one stage. SeeEnemyAt writes
// into the awareness table, so it needs the one SetUp allocates. TearDown clears the shared
// weapons, enemy vehicles, awareness and resource library before the base fixture's own cleanup.
class TeamThinkTest : public TeamFixture {
 protected:
  void SetUp() override {
    Build(12, 12, 4, 2);
    record = std::make_unique<GameRecord>();
    EdgeFacing[0] = 2;
    EdgeFacing[1] = 6;
    TeamInstance& t = MakeTeam(0, {0, 1});
    Place(0, 20, 20);
    Place(1, 21, 20);
    t.tile = S(0).tile;
    t.element = S(0).element;
    t.destTile = t.tile;
    t.destElement = t.element;
    MakeTeam(0, {0}, 5, 1);
    Place(0, 2, 2, 1);
    T(0, 1).tile = S(0, 1).tile;
    T(0, 1).element = S(0, 1).element;
    T(0, 1).visibility = 1;
    ASSERT_EQ(sim_AllocTeamAwareness(), 1);
    testres::UseResourceText(
        "S 30025 Texts\nS 30026 Missing\nS 30027 A text is missing.\nS 28007 rest\nS 28761 fired on\nS 28762 tank\nS "
        "28763 assault\nS 28764 seen\n");
    res_OpenLibrary();
    // Team messages stay off: no battle has started (another test may have left its set-up).
    if (GameSetup* setup = game_Setup()) setup->battleStarted = 0;
  }
  void TearDown() override {
    g_units.weaponTypes.clear();
    g_units.weapons.clear();
    g_units.vehicles[1].clear();
    res_CloseLibrary();
    sim_FreeTeamAwareness();
    TeamFixture::TearDown();
  }
  // Team 0 of side 0 has seen enemy team 0 of side 1 at distance d.
  void SeeEnemyAt(int16_t d) {
    TeamAwarenessEnemy* r = sim_AwarenessOf(0, 0, 0);
    r->seen = r->inSight = 1;
    r->distance = d;
    sim_TeamAwareness(0, 0)->nearestSeen = 0;
  }
  void Give(int32_t code, int16_t tile, uint8_t element) {
    TeamInstance& t = T(0);
    t.newOrder.code = code;
    t.newOrder.tile = tile;
    t.newOrder.element = element;
    // One above the executing serial marks the order as new: with 7 executing it gets 8, and
    // team_Think brings the serials level again.
    t.newOrder.serial = t.executingOrder.serial + 1;
  }
  // The stress level is the four bits 24 to 27, so 3u << 24 reads as 3 and the range is 0 to 15.
  int32_t Stress(const TeamInstance& t) { return int32_t((t.stressBits >> 24) & 0xF); }
  // Tile coordinates, column first, on the 12 wide map: TileAt(0, 5) is 60. Place takes element
  // coordinates, four to a tile, so 20 there is column 5 here.
  int16_t TileAt(int column, int row) { return int16_t(row * 12 + column); }
  std::unique_ptr<GameRecord> record;
};

TEST_F(TeamThinkTest, MoveOrderAtItsTargetBecomesItsEndActivity) {
  struct Case {
    int32_t code, activity;
  } cases[] = {{kOrderRunTo, kOrderDefendAt}, {kOrderMoveTo, kOrderDefendAt}, {kOrderTakeCoverAt, kOrderDefendAt},
               {kOrderSneakTo, kOrderHideAt}, {kOrderRoutTo, kOrderRoutTo},   {kOrderBreak, kOrderBreak}};
  for (const Case& c : cases) {
    TeamInstance& t = T(0);
    // The order is cleared for each row because team_MoveOrder returns 0 on an unchanged activity:
    // the first three rows all end in kOrderDefendAt, so without this the second would fail.
    t.currentOrder = TeamOrder{};
    t.currentOrder.code = 0;
    t.executingOrder.code = c.code;
    t.executingOrder.tile = t.tile;
    t.executingOrder.element = t.element;
    EXPECT_EQ(team_MoveOrder(t, c.code), 1) << c.code;
    EXPECT_EQ(t.currentOrder.code, c.activity) << c.code;
  }
}

TEST_F(TeamThinkTest, MoveOrderAwaySetsTheDestinationAndRestartsTheMembersRoute) {
  TeamInstance& t = T(0);
  t.waypointCount = 3;
  t.waypointIndex = 1;
  t.currentOrder.code = kOrderDefendAt;
  t.executingOrder.code = kOrderMoveTo;
  t.executingOrder.tile = TileAt(0, 0);
  t.executingOrder.element = 5;
  S(0).waypoint = 0;
  S(0).stepTile = 7;
  EXPECT_EQ(team_MoveOrder(t, kOrderMoveTo), 1);
  EXPECT_EQ(t.currentOrder.code, kOrderMoveTo);
  EXPECT_EQ(t.destTile, TileAt(0, 0));
  // The soldier joins the route at the point after waypointIndex, 1 + 1 = 2, and his step to tile
  // 7 is dropped as -1 so that he does not finish a step of the old route.
  EXPECT_EQ(S(0).waypoint, 2);
  EXPECT_EQ(S(0).stepTile, -1);
  EXPECT_EQ(team_MoveOrder(t, kOrderMoveTo), 0);  // unchanged activity
}

TEST_F(TeamThinkTest, DefendAtTwelveAwayIsHeldOnTheSpotUnlessPrecise) {
  TeamInstance& t = T(0);
  const int16_t target = int16_t(t.tile + 1);  // six elements east: 12 half-elements
  const uint8_t element = uint8_t(t.element + 2);
  ASSERT_EQ(map_PositionDistance(t.tile, int8_t(t.element), target, int8_t(element), 0), 12);
  for (uint8_t precise : {0, 1}) {
    Give(kOrderDefendAt, target, element);
    team_Extra(t)->givenPrecise = precise;
    team_Think(record.get(), &t);
    EXPECT_EQ(t.currentOrder.code, precise ? kOrderMoveTo : kOrderDefendAt);
    EXPECT_EQ(t.newOrder.serial, t.currentOrder.serial);
    EXPECT_EQ(t.executingOrder.serial, t.currentOrder.serial);
  }
}

TEST_F(TeamThinkTest, MovingInfantryHaltsNearASeenEnemyAndSneaksOnFurtherAway) {
  struct Case {
    int16_t distance;
    int32_t working;
    int16_t route;
  } cases[] = {{35, kOrderDefendAt, 0}, {60, kOrderSneakTo, 4}};
  for (const Case& c : cases) {
    TeamInstance& t = T(0);
    // Each row starts from an unanswered first sighting, since the row before leaves fireReacted
    // at 1, fireReaction at 2 and the stress at 1.
    t.fireReacted = 0;
    t.fireReaction = 1;  // first enemy just seen
    t.waypointCount = 4;
    t.stressBits = 0;
    t.currentOrder.code = kOrderMoveTo;
    t.executingOrder.code = kOrderMoveTo;
    t.newOrder.code = kOrderMoveTo;
    SeeEnemyAt(c.distance);
    EXPECT_EQ(team_Reevaluate(record.get(), t), 1) << c.distance;
    EXPECT_EQ(t.executingOrder.code, c.working) << c.distance;
    // A halt empties the route, 4 to 0, while sneaking on at distance 60 keeps all four points
    // because the team still has to walk them.
    EXPECT_EQ(t.waypointCount, c.route) << c.distance;
    EXPECT_EQ(Stress(t), 1);
    EXPECT_EQ(t.fireReacted, 1);
    EXPECT_EQ(t.fireReaction, 2);
  }
}

TEST_F(TeamThinkTest, ObeyingSideNeverReactsAndLosesItsStress) {
  record->settings.ruleFlags[kRuleObey0] = 1;
  TeamInstance& t = T(0);
  t.stressBits = 3u << 24;
  t.currentOrder.code = t.executingOrder.code = t.newOrder.code = kOrderMoveTo;
  t.waypointCount = 4;
  SeeEnemyAt(35);
  // A return of 0 does not mean the team is untouched: the call still clears the stress from 3 to
  // 0.
  EXPECT_EQ(team_Reevaluate(record.get(), t), 0);
  EXPECT_EQ(t.executingOrder.code, kOrderMoveTo);
  EXPECT_EQ(t.waypointCount, 4);
  EXPECT_EQ(Stress(t), 0);
  EXPECT_EQ(team_HoldsOrder(record.get(), t), 1);
}

TEST_F(TeamThinkTest, StressedTeamHaltsOnlyForASeenDirectionAwayFromHome) {
  // Side 0's home edge is east (2); a route point east in a watched direction keeps it moving,
  // one north in a watched direction halts it, also when it is the destination (the last of the
  // route points 1..waypointCount).
  struct Case {
    int column, row;
    // One bit per direction, bit 0 north and bit 2 east: from the team's tile at (5, 5), 0x04
    // covers the way to (11, 5) and 0x01 the way to (5, 0).
    uint8_t seenMask;
    int32_t working;
    int16_t count;
  } cases[] = {{11, 5, 0x04, kOrderMoveTo, 2}, {5, 0, 0x01, kOrderDefendAt, 2}, {5, 0, 0x01, kOrderDefendAt, 1}};
  for (const Case& c : cases) {
    TeamInstance& t = T(0);
    t.stressBits = 2u << 24;
    t.currentOrder.code = t.executingOrder.code = t.newOrder.code = kOrderMoveTo;
    t.executingOrder.tile = t.currentOrder.tile = TileAt(c.column, c.row);
    t.waypointIndex = 0;
    // With waypointIndex 0 and a count of 1, waypoints[1] is the last point and must still be
    // looked at; a count of 2 leaves one more point after it.
    t.waypointCount = c.count;
    t.waypoints[0].tile = t.tile;
    t.waypoints[1].tile = TileAt(c.column, c.row);
    t.waypoints[1].element = 5;
    team_Extra(t)->seenEnemyMask = c.seenMask;
    team_Reevaluate(record.get(), t);
    EXPECT_EQ(t.executingOrder.code, c.working) << c.column << " count " << c.count;
  }
}

TEST_F(TeamThinkTest, RouteLeadsHomeUnlessAPointLiesTowardTheEnemy) {
  TeamInstance& t = T(0);  // column 5, home edge east
  struct Case {
    // The team stands in column 5 with home to the east, so a smaller column lies toward the
    // enemy: 3 is two columns off and tolerated, 2 is three off and is not.
    int column;
    uint8_t home;
  } cases[] = {{3, 1}, {2, 0}, {11, 1}};
  for (const Case& c : cases) {
    t.waypointIndex = 0;
    t.waypointCount = 1;
    t.waypoints[0].tile = TileAt(c.column, 5);
    EXPECT_EQ(team_RouteLeadsHome(t), c.home) << c.column;
  }
  t.waypointCount = 0;
  t.executingOrder.tile = 1;
  t.currentOrder.tile = 2;
  EXPECT_EQ(team_RouteLeadsHome(t), 0);
}

TEST_F(TeamThinkTest, SetActivityLeavesTheDestinationForFireCodes) {
  TeamInstance& t = T(0);
  const int16_t dest = t.destTile;
  t.executingOrder.serial = 7;
  EXPECT_EQ(team_SetActivity(t, kOrderAttack, &T(0, 1), TileAt(1, 1), 5), 1);
  EXPECT_EQ(t.destTile, dest);
  EXPECT_EQ(t.currentOrder.targetTeam, 0);
  EXPECT_EQ(t.currentOrder.targetSide, 1);
  EXPECT_EQ(t.currentOrder.serial, 7);
  t.executingOrder.serial = 8;
  // The same activity again returns 0, yet the serial still moves on from 7 to 8, so the activity
  // stays matched to the executing order.
  EXPECT_EQ(team_SetActivity(t, kOrderAttack, &T(0, 1), TileAt(1, 1), 5), 0);
  EXPECT_EQ(t.currentOrder.serial, 8);
  EXPECT_EQ(team_SetActivity(t, kOrderMoveTo, nullptr, TileAt(1, 1), 5), 1);
  EXPECT_EQ(t.destTile, TileAt(1, 1));
  EXPECT_EQ(t.currentOrder.targetTeam, -1);
}

TEST_F(TeamThinkTest, HomewardTeamsAndPrisonersHaveNothingToDispatch) {
  TeamInstance& t = T(0);
  Give(kOrderMoveTo, TileAt(0, 0), 5);
  t.stressBits = 1u << 7;
  EXPECT_TRUE(team_Think(record.get(), &t));
  EXPECT_NE(t.currentOrder.code, kOrderMoveTo);
  // The homeward bit is cleared so that the prisoner status alone holds the order back.
  t.stressBits = 0;
  t.status = kTeamPrisoner;
  EXPECT_TRUE(team_Think(record.get(), &t));
  EXPECT_NE(t.currentOrder.code, kOrderMoveTo);
}

TEST_F(TeamThinkTest, InfantryFallsBackFromATankItCannotHurt) {
  map_InitOffsetTables();
  // The enemy: a tank team 8 half-elements east whose crewman carries a rifle; our team has no weapons.
  g_units.weaponTypes.assign(1, WeaponType{});
  g_units.weaponTypes[0].weaponClass = kWeapRifle;
  // The limits come to 20, 40, 60 and 80 with the same value 100, so the band picked makes no
  // difference up to 80.
  for (int b = 0; b < 4; ++b) {
    g_units.weaponTypes[0].bandLimit[b][kAmmoAP] = int16_t(20 * (b + 1));
    g_units.weaponTypes[0].bandValue[b][kAmmoAP] = 100;
  }
  g_units.weapons.assign(1, WeaponInstance{});
  g_units.weapons[0].weaponType = 0;
  TeamInstance& tank = T(0, 1);
  tank.teamClass = 1;
  g_units.vehicles[1].assign(1, VehicleInstance{});
  tank.body.vehicle = 0;
  Place(0, 24, 20, 1);
  tank.tile = S(0, 1).tile;
  tank.element = S(0, 1).element;
  S(0, 1).weapons[0] = 0;
  S(0, 1).stock[0][kAmmoAP] = 10;
  TeamInstance& t = T(0);
  t.teamClass = 0;  // riflemen: the tank's thin armour does not count against them
  // Fire from direction 2, east: 1 << 2 = 0x04, the side where the tank stands.
  t.underFire = 0x04;
  t.fireReacted = 1;
  t.newOrder.code = t.executingOrder.code = t.currentOrder.code = kOrderDefendAt;
  SeeEnemyAt(8);
  EXPECT_EQ(team_Reevaluate(record.get(), t), 1);
  EXPECT_EQ(t.executingOrder.code, kOrderBreak);
  EXPECT_EQ(Stress(t), 5);
  EXPECT_NE(t.destTile, t.tile);
  EXPECT_EQ(t.destTile, t.executingOrder.tile);
  EXPECT_EQ(t.destElement, 5);
  EXPECT_LT(t.destTile % 12, t.tile % 12);  // away from the tank, toward home
  // The same threat against a team that can hurt the tank turns into an attack on it.
  S(0).weapons[0] = 0;
  S(0).stock[0][kAmmoAP] = 10;
  t.stressBits = 0;
  t.executingOrder.code = t.currentOrder.code = kOrderDefendAt;
  EXPECT_EQ(team_Reevaluate(record.get(), t), 1);
  EXPECT_EQ(t.executingOrder.code, kOrderAttack);
  EXPECT_EQ(t.executingOrder.targetTeam, 0);
  EXPECT_EQ(t.executingOrder.targetSide, 1);
}

TEST_F(TeamThinkTest, OwnReactionBumpsTheWorkingSerialAndForgetsTheIssuedFlag) {
  TeamInstance& t = T(0);
  t.fireReacted = 0;
  t.fireReaction = 1;
  t.waypointCount = 4;
  Give(kOrderMoveTo, TileAt(0, 5), 5);
  t.currentOrder.code = kOrderMoveTo;
  team_Extra(t)->orderIssued = 1;
  SeeEnemyAt(35);
  // Read after Give, which raises only newOrder's serial: with 7 here the new order has 8 and the
  // executing one ends at 9.
  const int32_t serial = t.executingOrder.serial;
  EXPECT_TRUE(team_Think(record.get(), &t));       // the activity changed
  EXPECT_EQ(t.executingOrder.serial, serial + 2);  // the halt's new serial, then think's
  EXPECT_EQ(team_Extra(t)->orderIssued, 0);
  EXPECT_EQ(t.currentOrder.code, kOrderDefendAt);  // carried out on the spot
  EXPECT_EQ(t.newOrder.serial, t.currentOrder.serial);
}

}  // namespace
