// Team fire and assault orders: the activity each becomes, the better firing tile, the guns laid on
// the target and the warnings of a fresh Attack order.
#include <gtest/gtest.h>

#include <memory>

#include "sim/com_contest.h"
#include "sim/team_fire.h"
#include "sim/team_order.h"
#include "sim/team_query.h"
#include "sim/team_think.h"
#include "tests/shell/res_fixture.h"
#include "tests/sim/team_fixture.h"

namespace {

// Runs fire and assault orders for a two-man team of side 0 against a one-man enemy team three
// tiles north and checks the activity that results. Order writes the same input into
// executingOrder and newOrder and blanks currentOrder. The call under test then leaves its outcome
// in currentOrder, the team's destination, the members' cover tiles and the awareness record,
// where the tests read it. The state lives in global map and unit tables, so each test adjusts
// them after SetUp, and TearDown empties the tables this fixture fills beyond the base one.
class TeamFireTest : public TeamFixture {
 protected:
  void SetUp() override {
    Build(12, 12, 4, 2);
    // Type 0 stays flat and open, type 1 is the wall. Sight lines are clear until WallRow puts
    // type 1 on the map.
    g_elementTypes.assign(2, ElementType{});
    for (ElementType& type : g_elementTypes)
      for (int& m : type.stance_move) m = 1;
    g_elementTypes[1].height = 40;  // a wall no line passes
    g_elementTypes[1].flags = kElemSolid;
    TeamInstance& t = MakeTeam(0, {0, 1});
    // Place splits element coordinates by 4: (21, 21) is column 5, row 5, so tile 5 * 12 + 5 = 65,
    // and the remainders 1 and 1 give element 1 * 4 + 1 = 5.
    Place(0, 21, 21);
    Place(1, 22, 21);
    t.tile = S(0).tile;
    t.element = S(0).element;
    // A destination equal to the position means a team at rest. A test about stopping has to move
    // destTile away first.
    t.destTile = t.tile;
    t.destElement = t.element;
    TeamInstance& enemy = MakeTeam(0, {0}, 5, 1);
    Place(0, 21, 9, 1);  // three tiles north
    enemy.tile = S(0, 1).tile;
    enemy.element = S(0, 1).element;
    enemy.visibility = 1;
    ASSERT_EQ(sim_AllocTeamAwareness(), 1);
    library = std::make_unique<testres::InstalledLibrary>();
  }
  void TearDown() override {
    library.reset();
    g_units.weaponTypes.clear();
    g_units.weapons.clear();
    g_units.vehicleTypes.clear();
    g_units.vehicles[0].clear();
    g_elementTypes.clear();
    sim_FreeTeamAwareness();
    TeamFixture::TearDown();
  }
  int16_t TileAt(int column, int row) { return int16_t(row * 12 + column); }
  // Walls across the whole row: no line crosses it.
  void WallRow(int row) {
    for (int c = 0; c < 12; ++c)
      for (int16_t& e : g_mapTiles[size_t(TileAt(c, row))].element_types) e = 1;
  }
  // The working and given orders: the code at the enemy team (or at the tile without one).
  void Order(int32_t code, const TeamInstance* target, int16_t tile = -1) {
    TeamInstance& t = T(0);
    // Both copies carry the same order, so a test can tell from newOrder afterwards whether the
    // call replaced the given order.
    for (TeamOrder* o : {&t.executingOrder, &t.newOrder}) {
      o->code = code;
      o->targetTeam = target ? target->index : int16_t(-1);
      o->targetSide = target ? target->side : uint8_t(255);
      o->tile = target ? target->tile : tile;
      o->element = target ? target->element : 5;
    }
    // Wipes the previous activity, so what a test reads later was written by the call. A test that
    // needs a certain starting activity must set it after Order, not before.
    t.currentOrder = TeamOrder{};
    t.currentOrder.code = 0;
  }
  // Member m carries a rifle with rounds (weapon type and pool entry 0).
  void Arm(int16_t m, int16_t rounds) {
    g_units.weaponTypes.assign(1, WeaponType{});
    g_units.weapons.assign(1, WeaponInstance{});
    WeaponType& w = g_units.weaponTypes[0];
    w.weaponClass = kWeapRifle;
    w.flags = 0x01;  // aimed fire
    w.roundsPerBurst = 3;
    // The limits rise band by band and end at 400, so a range of 1000 lies beyond the last band.
    w.bandLimit[0][kAmmoAP] = 5;
    w.bandLimit[1][kAmmoAP] = 10;
    w.bandLimit[2][kAmmoAP] = 200;
    w.bandLimit[3][kAmmoAP] = 400;
    for (auto& band : w.bandValue) band[kAmmoAP] = 100;
    g_units.weapons[0].weaponType = 0;
    S(m).weapons[0] = 0;
    S(m).stock[0][kAmmoAP] = rounds;
    S(m).body.experience = 340;
  }
  std::unique_ptr<testres::InstalledLibrary> library;
};

TEST_F(TeamFireTest, AttackOnATeamOutOfActionBecomesDefendAtTheDestination) {
  T(0).destTile = TileAt(5, 4);  // still on its way: the fire order stops it where it stands
  for (int32_t status : {kTeamPrisoner, kTeamDead}) {
    // The order still names the enemy's tile, but a target that is a prisoner or dead is dropped:
    // the team defends its own tile with targetTeam -1.
    T(0, 1).status = status;
    Order(kOrderAttack, &T(0, 1));
    EXPECT_EQ(team_FireOrder(&T(0), kTeamFireDirect), 1);
    EXPECT_EQ(T(0).currentOrder.code, kOrderDefendAt) << status;
    EXPECT_EQ(T(0).currentOrder.targetTeam, -1);
    EXPECT_EQ(T(0).currentOrder.tile, T(0).tile);
    EXPECT_EQ(T(0).destTile, T(0).tile);
  }
}

// A hidden target loses only its team index: targetTeam becomes -1 while tile and element still
// hold the enemy's position, so the fire goes to a point.
TEST_F(TeamFireTest, FireKindChoosesTheActivityAndHiddenTargetsAreFiredAtAsPoints) {
  struct Case {
    int32_t order, kind;
    uint8_t visibility;
    int32_t activity;
    int16_t targetTeam;
  } cases[] = {
      {kOrderAttack, kTeamFireDirect, 1, kOrderAttack, 0},
      {kOrderObserve, kTeamFireNone, 1, kOrderObserve, 0},
      {kOrderAttack, kTeamFireDirect, 0, kOrderAttack, -1},  // hidden, without the see-enemy rule
  };
  for (const Case& c : cases) {
    T(0, 1).visibility = c.visibility;
    Order(c.order, &T(0, 1));
    // Cleared on each pass, because the previous one left it at 1 and the last check of the loop
    // would then prove nothing.
    sim_AwarenessOf(0, 0, 0)->inSight = 0;
    EXPECT_EQ(team_FireOrder(&T(0), c.kind), 1);
    const TeamOrder& a = T(0).currentOrder;
    EXPECT_EQ(a.code, c.activity) << c.order;
    EXPECT_EQ(a.targetTeam, c.targetTeam) << int(c.visibility);
    EXPECT_EQ(a.tile, T(0, 1).tile);  // the last known position
    EXPECT_EQ(a.element, T(0, 1).element);
    EXPECT_EQ(sim_AwarenessOf(0, 0, 0)->inSight, 1);  // the clear line is recorded
  }
}

// With row 3 walled off, an attack from row 5 has no line to row 2. The team then looks for a
// neighbouring tile whose exits open toward the target and whose cover beats its own 150; if none
// qualifies, it defends where it is. The tiles offered here lie in row 4, still behind the wall,
// so exits and cover decide, not sight.
TEST_F(TeamFireTest, InfantryWithoutSightMovesToTheBestNeighbourOpeningTowardTheTarget) {
  WallRow(3);
  const int16_t own = T(0).tile;  // tile (5, 5); the enemy is north (Facing 0)
  g_mapTiles[size_t(own)].building_exits = 0x01;
  g_mapTiles[size_t(own)].cover[0] = 150;
  struct Neighbour {
    int column, row;
    int16_t kind;
    int32_t cover;
  };
  // Bit n of the exits stands for facing n, and north is bit 0. Neighbours are weighed in facing
  // order: north (5, 4), north-east (6, 4), then north-west (4, 4), and an equal cover replaces
  // the earlier choice. High cover replaces it even when lower: 210 at (6, 4) wins over 250 at (5,
  // 4). Kinds 0x02, 256 and 512 lack bit 0, so their cover of 300 does not help. An expected tile
  // of -1 means the team stays.
  struct Case {
    const char* name;
    Neighbour n[3];
    int16_t expected;
  } cases[] = {
      {"north beats", {{5, 4, 0x01, 160}, {4, 4, 0x01, 100}, {6, 4, 0x01, 100}}, TileAt(5, 4)},
      {"later facing wins a tie", {{5, 4, 0x01, 170}, {6, 4, 0x03, 170}, {4, 4, 0x01, 100}}, TileAt(6, 4)},
      {"the last facing wins a tie", {{5, 4, 0x01, 170}, {6, 4, 0x01, 100}, {4, 4, 0x81, 170}}, TileAt(4, 4)},
      {"high cover always counts", {{5, 4, 0x01, 250}, {6, 4, 0x01, 210}, {4, 4, 0x01, 100}}, TileAt(6, 4)},
      {"closed toward the target", {{5, 4, 0x02, 300}, {6, 4, 256, 300}, {4, 4, 512, 300}}, -1},
      {"worse cover", {{5, 4, 0x01, 140}, {6, 4, 0x01, 120}, {4, 4, 0x01, 100}}, -1},
  };
  for (const Case& c : cases) {
    // Each case rewrites all three neighbours, so no exits or cover carry over from the case
    // before.
    for (const Neighbour& n : c.n) {
      MapTile& tile = g_mapTiles[size_t(TileAt(n.column, n.row))];
      tile.building_exits = n.kind;
      tile.cover[0] = n.cover;
    }
    // An earlier case may have sent the team to a neighbour, so the destination goes back to the
    // team's own tile before the next order.
    T(0).destTile = own;
    T(0).destElement = T(0).element;
    Order(kOrderAttack, &T(0, 1));
    team_FireOrder(&T(0), kTeamFireDirect);
    if (c.expected >= 0) {
      EXPECT_EQ(T(0).currentOrder.code, kOrderAttack) << c.name;
      EXPECT_EQ(T(0).destTile, c.expected) << c.name;
      EXPECT_EQ(T(0).destElement, 5) << c.name;
    } else {
      EXPECT_EQ(T(0).currentOrder.code, kOrderDefendAt) << c.name;
      EXPECT_EQ(T(0).destTile, own) << c.name;
    }
    EXPECT_EQ(sim_AwarenessOf(0, 0, 0)->inSight, 0) << c.name;
  }
}

TEST_F(TeamFireTest, AttackStopsTheTeamAndItsMembersWhereTheyStand) {
  T(0).destTile = TileAt(5, 8);
  // Both members start with a destination elsewhere, so a changed coverTile shows who was stopped
  // and an unchanged one who was skipped.
  for (int16_t m : {0, 1}) S(m).coverTile = TileAt(5, 8);
  S(1).health = kDead;  // out of action: left alone
  Order(kOrderAttack, &T(0, 1));
  team_FireOrder(&T(0), kTeamFireDirect);
  EXPECT_EQ(T(0).destTile, T(0).tile);
  EXPECT_EQ(T(0).destElement, T(0).element);
  EXPECT_EQ(S(0).coverTile, S(0).tile);
  EXPECT_EQ(S(0).coverElement, S(0).element);
  EXPECT_EQ(S(1).coverTile, TileAt(5, 8));
  // Observing stops the team but leaves the members' own destinations.
  T(0).destTile = TileAt(5, 8);
  S(0).coverTile = TileAt(5, 8);
  Order(kOrderObserve, &T(0, 1));
  team_FireOrder(&T(0), kTeamFireNone);
  EXPECT_EQ(T(0).destTile, T(0).tile);
  EXPECT_EQ(S(0).coverTile, TileAt(5, 8));
}

// Unlike an attack, which turns into a defence when no line and no better tile exist, observing
// keeps its code and its point behind the wall.
TEST_F(TeamFireTest, ObserveWithoutSightStillWatchesThePoint) {
  WallRow(3);
  Order(kOrderObserve, nullptr, T(0, 1).tile);
  EXPECT_EQ(team_FireOrder(&T(0), kTeamFireNone), 1);
  EXPECT_EQ(T(0).currentOrder.code, kOrderObserve);
  EXPECT_EQ(T(0).currentOrder.tile, T(0, 1).tile);
}

TEST_F(TeamFireTest, SmokeWithoutAWeaponInRangeReportsAndKeepsTheActivity) {
  Order(kOrderSmokeAt, nullptr, TileAt(5, 2));
  // Must follow Order, which sets this code to 0. The failed call returns 0 and has to leave this
  // activity standing.
  T(0).currentOrder.code = kOrderDefendAt;
  EXPECT_EQ(team_FireOrder(&T(0), kTeamFireSmoke), 0);
  EXPECT_EQ(T(0).currentOrder.code, kOrderDefendAt);
  EXPECT_EQ(T(0).newOrder.code, kOrderDefendAt);  // the report ends the order: it holds where it is
}

// The direction is stored per mount. With a mounts value of 1 both entries receive the direction;
// with 2 only entry 1 does, and entry 0 is set to -1.
TEST_F(TeamFireTest, GunTeamLaysItsGunsOnTheTarget) {
  g_units.vehicleTypes.assign(1, VehicleType{});
  g_units.vehicles[0].assign(1, VehicleInstance{});
  VehicleInstance& v = g_units.vehicles[0][0];
  v.body.vehicleType = 0;
  v.tile = T(0).tile;
  v.element = T(0).element;
  T(0).body.vehicle = 0;
  T(0).teamClass = 13;
  v.sub[0] = v.sub[1] = 5;
  const int16_t want = 0;  // the target stands due north
  for (uint8_t mounts : {1, 2}) {
    g_units.vehicleTypes[0].mounts = mounts;
    // 99 is neither of the expected results, so an entry the call does not write shows up as a
    // failure.
    v.mounts[0].gunTarget = v.mounts[1].gunTarget = 99;
    Order(kOrderAttack, &T(0, 1));
    team_FireOrder(&T(0), kTeamFireDirect);
    EXPECT_EQ(v.mounts[1].gunTarget, want) << int(mounts);
    EXPECT_EQ(v.mounts[0].gunTarget, mounts == 1 ? want : -1) << int(mounts);
  }
}

// Starts from an attack with no problem, where the result is 0, then spoils one condition at a
// time and puts it right before the next, so each code can be traced to a single cause.
TEST_F(TeamFireTest, AttackProblemsAreFoundInTheirOrder) {
  Arm(0, 20);
  S(1).health = kDead;
  // Run after the second member is dead, so the statistics count one man present. The ammunition
  // level is then set by hand, and later changes to condition and stock take effect without
  // another update.
  team_UpdateStatistics(T(0));
  const int16_t range = map_PositionDistance(T(0).tile, int8_t(T(0).element), T(0, 1).tile, int8_t(T(0, 1).element), 1);
  team_Extra(T(0))->ammunitionLevel = 512;
  const TeamInstance* enemy = &T(0, 1);
  EXPECT_EQ(team_AttackOrderProblem(T(0), enemy, enemy->tile, range), 0);
  EXPECT_EQ(team_AttackOrderProblem(T(0), enemy, enemy->tile, 1000), 28005);  // out of reach

  MapTile& target = g_mapTiles[size_t(enemy->tile)];
  // Bit 4 marks an occupied element, and the same bit in side_mask tells whose soldier it is:
  // clear for side 0, set for side 1. Only a soldier of the attacker's own side is a problem.
  target.occupied_mask = 0x0010;
  target.side_mask = 0x0000;  // a side-0 soldier there
  EXPECT_EQ(team_AttackOrderProblem(T(0), enemy, enemy->tile, range), 28008);
  target.side_mask = 0x0010;  // the enemy's own
  EXPECT_EQ(team_AttackOrderProblem(T(0), enemy, enemy->tile, range), 0);

  team_Extra(T(0))->ammunitionLevel = 127;
  EXPECT_EQ(team_AttackOrderProblem(T(0), enemy, enemy->tile, range), 28011);
  // 128 is the lowest level that passes: 127 gives 28011, while the suppressed case below returns
  // 0 at 128.
  team_Extra(T(0))->ammunitionLevel = 128;
  S(0).condition = kCondPinned;  // one of one member pinned
  EXPECT_EQ(team_AttackOrderProblem(T(0), enemy, enemy->tile, range), 28010);
  S(0).condition = kCondSuppressed;
  EXPECT_EQ(team_AttackOrderProblem(T(0), enemy, enemy->tile, range), 0);

  S(0).stock[0][kAmmoAP] = 0;
  EXPECT_EQ(team_AttackOrderProblem(T(0), enemy, enemy->tile, range), 28004);
}

// The share of pinned men has to exceed one half: one of two passes, two of two gives 28010. Since
// one alone would pass, the second result also shows that stunned and cowered men both count.
TEST_F(TeamFireTest, HalfTheTeamPinnedIsNotTooMany) {
  Arm(0, 20);
  S(1).weapons[0] = 0;
  S(1).stock[0][kAmmoAP] = 20;
  S(1).body.experience = 340;
  team_UpdateStatistics(T(0));
  ASSERT_EQ(T(0).membersPresent, 2);
  team_Extra(T(0))->ammunitionLevel = 512;
  const TeamInstance* enemy = &T(0, 1);
  const int16_t range = map_PositionDistance(T(0).tile, int8_t(T(0).element), enemy->tile, int8_t(enemy->element), 1);
  S(0).condition = kCondStunned;
  EXPECT_EQ(team_AttackOrderProblem(T(0), enemy, enemy->tile, range), 0);
  S(1).condition = kCondCowered;
  EXPECT_EQ(team_AttackOrderProblem(T(0), enemy, enemy->tile, range), 28010);
}

// A side bit matters only where one of the two occupancy masks has the same bit. In the last case
// 0x0003 with side bits 0x0002 puts a side 0 man on element 0 and a side 1 man on element 1, so
// both sides are present.
TEST_F(TeamFireTest, OwnSoldiersOnTileBySide) {
  MapTile& tile = g_mapTiles[size_t(TileAt(2, 2))];
  struct Case {
    uint16_t first, second, sideBits;
    bool side0, side1;
  } cases[] = {
      {0x0000, 0x0000, 0xFFFF, false, false},  // nobody there
      {0x0001, 0x0000, 0x0000, true, false},  {0x0001, 0x0000, 0x0001, false, true},
      {0x0000, 0x0100, 0x0100, false, true},  // the second mask counts as well
      {0x0003, 0x0000, 0x0002, true, true},
  };
  for (const Case& c : cases) {
    tile.occupied_mask = c.first;
    tile.occupied2_mask = c.second;
    tile.side_mask = c.sideBits;
    EXPECT_EQ(team_OwnSoldiersOnTile(0, TileAt(2, 2)), c.side0) << c.first << " " << c.sideBits;
    EXPECT_EQ(team_OwnSoldiersOnTile(1, TileAt(2, 2)), c.side1) << c.first << " " << c.sideBits;
  }
  EXPECT_FALSE(team_OwnSoldiersOnTile(0, -1));
  // The map has 12 * 12 = 144 tiles, numbered 0 to 143, so 144 is the first index past the end and
  // must give false, as -1 does.
  EXPECT_FALSE(team_OwnSoldiersOnTile(0, 144));
}

// The team has no weapon. Only an order marked as issued is checked for that: the attack still
// becomes the activity, but newOrder is replaced by a defence.
TEST_F(TeamFireTest, FreshAttackWithoutAmmunitionReportsOnce) {
  Order(kOrderAttack, &T(0, 1));
  team_Extra(T(0))->orderIssued = 0;  // not fresh: silent
  EXPECT_EQ(team_FireOrder(&T(0), kTeamFireDirect), 1);
  EXPECT_EQ(T(0).newOrder.code, kOrderAttack);
  Order(kOrderAttack, &T(0, 1));
  team_Extra(T(0))->orderIssued = 1;
  team_FireOrder(&T(0), kTeamFireDirect);
  EXPECT_EQ(T(0).currentOrder.code, kOrderAttack);
  EXPECT_EQ(T(0).newOrder.code, kOrderDefendAt);  // no ammunition: the order ends
}

// The team stands at (21, 21), so an enemy at y 19 is two elements or 4 half-elements away and is
// attacked, while y 18 makes 6 and calls for a run. Farther off, concealment on the next tile
// decides: 100 still means running, 150 walking.
TEST_F(TeamFireTest, AssaultGaitByDistanceAndGround) {
  struct Case {
    int x, y;
    int32_t conceal;
    bool withTeam;
    int32_t activity;
  } cases[] = {
      {21, 19, 0, true, kOrderAttack},  // 4 half-elements
      {21, 18, 0, true, kOrderRunTo},   // 6 half-elements: too far to attack
      {21, 9, 100, true, kOrderRunTo},  {21, 9, 150, true, kOrderMoveTo},
      {21, 9, 100, false, kOrderRunTo}, {21, 19, 100, false, kOrderRunTo},  // close, but no team to attack
  };
  for (const Case& c : cases) {
    Place(0, c.x, c.y, 1);
    T(0, 1).tile = S(0, 1).tile;
    T(0, 1).element = S(0, 1).element;
    g_mapTiles[size_t(TileAt(5, 4))].conceal[0] = c.conceal;  // the tile just north of the team
    T(0).currentOrder = TeamOrder{};
    T(0).currentOrder.code = 0;
    EXPECT_EQ(team_Assault(&T(0), c.withTeam ? &T(0, 1) : nullptr, T(0, 1).tile), 1);
    EXPECT_EQ(T(0).currentOrder.code, c.activity) << c.y << " " << c.conceal << " " << c.withTeam;
    EXPECT_EQ(T(0).currentOrder.targetTeam, c.withTeam ? 0 : -1);
  }
}

// A dead target is dropped as in a fire order, but the point is kept: the team runs to the enemy's
// tile instead of defending its own.
TEST_F(TeamFireTest, AssaultOnATeamOutOfActionDropsIt) {
  T(0, 1).status = kTeamDead;
  EXPECT_EQ(team_Assault(&T(0), &T(0, 1), T(0, 1).tile), 1);
  EXPECT_EQ(T(0).currentOrder.code, kOrderRunTo);
  EXPECT_EQ(T(0).currentOrder.targetTeam, -1);
  EXPECT_EQ(T(0).currentOrder.tile, T(0, 1).tile);
  EXPECT_EQ(T(0).destTile, T(0, 1).tile);
}

}  // namespace
