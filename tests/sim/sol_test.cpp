// Soldier weapon slots: dropping and taking up with the ammunition store, load, rounds, status.
#include <gtest/gtest.h>

#include "data/db.h"
#include "map/map_types.h"
#include "sim/sol.h"

namespace {

// One soldier per side; weapon types 0 (hand-to-hand), 1 (grenades), 2 (rifle: clip 5, weight
// 40, 3 per unit), 3 (vehicle gun, clip 1); pool entries 0, 1 shared, 2 and 3 rifles, 4 a gun.
class SolTest : public ::testing::Test {
 protected:
  // Soldier 0 of side 0 carries the rifle in slot 0, the grenades in slot 3 and the hand-to-hand
  // weapon in slot 4; slots 1 and 2 stay empty for the tests to fill. His stock is indexed by slot
  // and then by ammunition kind.
  void SetUp() override {
    g_units.weaponTypes.assign(4, WeaponType{});
    g_units.weaponTypes[2].clipSize = 5;
    g_units.weaponTypes[2].weight = 40;
    g_units.weaponTypes[2].unitWeight = 3;
    g_units.weaponTypes[1].clipSize = 1;
    g_units.weaponTypes[1].unitWeight = 2;
    g_units.weaponTypes[3].clipSize = 1;
    const int32_t types[5] = {0, 1, 2, 2, 3};
    g_units.weapons.assign(5, WeaponInstance{});
    for (int16_t i = 0; i < 5; ++i) {
      g_units.weapons[i].index = i;
      g_units.weapons[i].weaponType = types[i];
    }
    // The gun finds its ammunition through these three indices: vehicle 0, mount 1, gun 0.
    g_units.weapons[4].vehicle = 0;
    g_units.weapons[4].mount = 1;
    g_units.weapons[4].gun = 0;
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.soldiers[side].assign(2, SoldierInstance{});
      for (int16_t i = 0; i < 2; ++i) {
        g_units.soldiers[side][i].index = i;
        g_units.soldiers[side][i].side = side;
      }
    }
    g_units.vehicles[0].assign(1, VehicleInstance{});
    // The store of dropped rounds is global and outlives a test; emptied, it gives its entry 0 to
    // the first drop.
    sol_ClearDroppedAmmo();
    SoldierInstance& s = Man();
    s.team = 7;
    s.tile = 12;
    s.element = 3;
    s.baseLoad = 100;
    s.weapons[0] = 2;
    s.weapons[3] = 1;
    s.weapons[4] = 0;
    // Four units of kind 0 and one of kind 3, which is smoke.
    const int16_t rifle[5] = {4, 0, 0, 1, 0};
    for (int k = 0; k < 5; ++k) s.stock[0][k] = rifle[k];
    s.stock[3][1] = 2;  // two HE grenades
    g_units.weapons[2].owner = 0;
  }
  void TearDown() override {
    for (auto& v : g_units.soldiers) v.clear();
    for (auto& v : g_units.vehicles) v.clear();
    g_units.weapons.clear();
    g_units.weaponTypes.clear();
    sol_ClearDroppedAmmo();
  }
  SoldierInstance& Man(uint8_t side = 0, int16_t i = 0) { return g_units.soldiers[side][i]; }
  WeaponInstance& W(int16_t i) { return g_units.weapons[i]; }
};

TEST_F(SolTest, LoadCountsRoundsAndCarriedWeapons) {
  sol_UpdateLoad(Man());
  // Both kinds of rifle rounds count, (4 + 1) * 3 = 15, plus the rifle's 40 and two grenades at 2
  // each: 159 with the base load.
  EXPECT_EQ(Man().encumbrance, 100 + 5 * 3 + 40 + 2 * 2);
  EXPECT_EQ(Man().load, Man().encumbrance);
}

TEST_F(SolTest, DroppedRoundsGoToTheStoreFromSlotZeroOrWhenKept) {
  SoldierInstance& s = Man();
  sol_DropWeapon(s, W(2), 0, 0);
  EXPECT_EQ(s.weapons[0], -1);
  // While a weapon lies on the ground, spare holds its tile and spareByte the store entry with its
  // rounds; once carried they go back to -1 and 255.
  EXPECT_EQ(W(2).spare, 12);  // lying at the tile
  EXPECT_EQ(W(2).owner, -1);
  EXPECT_EQ(W(2).spareByte, 0);
  EXPECT_EQ(sol_DroppedAmmo().inUse[0], 1);
  EXPECT_EQ(sol_DroppedAmmo().counts[0][0], 4);
  EXPECT_EQ(s.stock[0][0], 0);
  // The rifle's 40 and its rounds' 15 are gone without a separate sol_UpdateLoad call.
  EXPECT_EQ(s.encumbrance, 100 + 2 * 2);

  SoldierInstance& other = Man(1, 1);
  other.team = 3;
  // The taker is on the other side; the rounds still pass to his slot, and the store entry is
  // freed for the next drop.
  sol_TakeWeapon(other, W(2), 0);
  EXPECT_EQ(other.weapons[0], 2);
  EXPECT_EQ(other.stock[0][0], 4);
  EXPECT_EQ(other.stock[0][3], 1);
  EXPECT_EQ(W(2).owner, 1);
  // Taking into slot 0 records the taker's team here, while taking into slot 1 leaves -1, as
  // checked further down.
  EXPECT_EQ(W(2).second, 3);
  EXPECT_EQ(W(2).spare, -1);
  EXPECT_EQ(W(2).spareByte, 255);
  EXPECT_EQ(sol_DroppedAmmo().inUse[0], 0);
  EXPECT_EQ(sol_DroppedAmmo().counts[0][0], 0);

  // From slot 1 without keepAmmo the rounds are lost.
  sol_TakeWeapon(s, W(3), 1);
  EXPECT_EQ(W(3).second, -1);
  s.stock[1][0] = 6;
  sol_DropWeapon(s, W(3), 1, 0);
  EXPECT_EQ(s.stock[1][0], 0);
  EXPECT_EQ(W(3).spareByte, 255);
  EXPECT_EQ(sol_DroppedAmmo().inUse[0], 0);
}

TEST_F(SolTest, AFullStoreLosesTheRounds) {
  // With every entry in use the drop finds no room, so the weapon gets the lost marker instead of
  // a store index.
  for (auto& used : sol_DroppedAmmo().inUse) used = 1;
  sol_DropWeapon(Man(), W(2), 0, 1);
  EXPECT_EQ(W(2).spareByte, kDroppedAmmoLost);
  SoldierInstance& other = Man(1, 1);
  sol_TakeWeapon(other, W(2), 0);
  EXPECT_EQ(other.stock[0][0], 0);
  EXPECT_EQ(sol_DroppedAmmo().inUse[19], 1);  // nothing freed
}

TEST_F(SolTest, RoundsAmmunitionAndUnloading) {
  SoldierInstance& s = Man();
  FirePlan plan;
  plan.slot = 0;
  W(2).ammoLoaded = 0;
  W(2).flags = kWpnLoaded;
  W(2).ammoInClip = 3;
  // Four units of five rounds, the loaded round and three left in the clip make 24.
  EXPECT_EQ(sol_RoundsFor(W(2), s, plan, 0), 4 * 5 + 1 + 3);
  // One smoke unit of five; the loaded round and the clip are of kind 0 and do not count here.
  EXPECT_EQ(sol_RoundsFor(W(2), s, plan, 3), 5);
  plan.slot = 3;
  W(1).ammoLoaded = 1;
  W(1).ammoInClip = 4;  // the shared grenade entry counts no loaded round
  EXPECT_EQ(sol_RoundsFor(W(1), s, plan, 1), 2);
  plan.slot = 4;
  // A hand-to-hand weapon reports one round although it has no stock.
  EXPECT_EQ(sol_RoundsFor(W(0), s, plan, 0), 1);
  plan.slot = 2;  // empty slot
  EXPECT_EQ(sol_RoundsFor(W(2), s, plan, 0), 0);
  // The slot has to be checked against the array's size before it is used as an index.
  plan.slot = 200;  // out of range
  EXPECT_EQ(sol_RoundsFor(W(2), s, plan, 0), 0);

  // Vehicle gun: the rack of its mount and gun.
  s.weapons[2] = 4;
  g_units.vehicles[0][0].mounts[1].stock[0][1] = 7;
  plan.slot = 2;
  EXPECT_EQ(sol_RoundsFor(W(4), s, plan, 1), 7);
  EXPECT_EQ(sol_HasAmmunition(s, 2), 1);

  // The loaded round and the three in the clip go back as one whole unit, so the stock rises from
  // 4 to 5.
  sol_UnloadWeapon(s, W(2));
  EXPECT_EQ(W(2).flags & kWpnLoaded, 0u);
  EXPECT_EQ(W(2).ammoInClip, 0);
  EXPECT_EQ(s.stock[0][0], 5);
  W(4).flags = kWpnLoaded;
  W(4).ammoLoaded = 1;
  // A vehicle gun's round returns to the rack of its mount, 7 to 8, and not to the soldier's own
  // stock.
  sol_UnloadWeapon(s, W(4));
  EXPECT_EQ(g_units.vehicles[0][0].mounts[1].stock[0][1], 8);

  // Smoke alone is no ammunition; a destroyed weapon has none.
  s.stock[0][0] = 0;
  // The smoke unit from SetUp is still in slot 0, yet the answer is no.
  EXPECT_EQ(sol_HasAmmunition(s, 0), 0);
  EXPECT_EQ(sol_HasAmmunition(s, 3), 1);
  s.stock[3][1] = 0;
  W(1).ammoInClip = 0;
  W(4).flags = kWpnDestroyed;
  // 255 asks about all slots together. The hand-to-hand weapon in slot 4 does not count here,
  // though sol_RoundsFor gives it a round.
  EXPECT_EQ(sol_HasAmmunition(s, 255), 0);
  W(2).flags = kWpnLoaded;  // a loaded round counts
  EXPECT_EQ(sol_HasAmmunition(s, 255), 1);
  W(2).ammoLoaded = 3;
  EXPECT_EQ(sol_HasAmmunition(s, 255), 0);
}

// Several states can hold at once and the code reports one, so the cases fix the precedence. Death
// and incapacity come before the rest; a wound hides fatigue 200 but not 400; morale state 7 hides
// even fatigue 400. For a healthy man the tired code starts above 170: 170 gives 1 and 171 gives
// 17.
TEST_F(SolTest, StatusCodeAndHealthFactor) {
  struct Case {
    int32_t health;
    uint8_t condition, morale;
    int32_t fatigue, want;
  } cases[] = {{kDead, 1, 4, 0, 4},       {kIncapacitated, 5, 1, 0, 3}, {kHealthy, 1, 1, 0, 9},
               {kHealthy, 1, 7, 400, 15}, {kHealthy, 5, 5, 0, 8},       {kHealthy, 2, 4, 0, 5},
               {kWounded, 1, 4, 200, 2},  {kWounded, 1, 4, 400, 16},    {kHealthy, 1, 4, 171, 17},
               {kHealthy, 1, 4, 170, 1}};
  for (const auto& c : cases) {
    SoldierInstance s;
    s.health = c.health;
    s.condition = c.condition;
    s.moraleState = c.morale;
    s.fatigue = c.fatigue;
    EXPECT_EQ(sol_StatusCode(s), c.want) << c.health << " " << int(c.condition) << " " << int(c.morale);
  }
  // Factors are in 512ths: a wounded man keeps 283 / 512, about 55 percent, and an incapacitated
  // one about 22 percent.
  const int32_t factors[][2] = {{kHealthy, 512}, {kWounded, 283}, {kIncapacitated, 114}, {kDead, 0}};
  for (const auto& f : factors) {
    SoldierInstance s;
    s.health = f[0];
    EXPECT_EQ(sol_HealthFactor(s), f[1]);
  }
}

TEST_F(SolTest, FindAtSearchesSideZeroFirst) {
  Man(1, 0).tile = 12;
  Man(1, 0).element = 3;
  EXPECT_EQ(sol_FindAt(12, 3), &Man(0, 0));
  // Moving the first man off the element leaves the man of side 1 as the only match.
  Man(0, 0).element = 4;
  EXPECT_EQ(sol_FindAt(12, 3), &Man(1, 0));
  EXPECT_EQ(sol_FindAt(12, 9), nullptr);
  EXPECT_EQ(sol_FindAt(-1, 255), nullptr);  // unplaced soldiers are not found
}

}  // namespace

namespace {
// The rifle fires smoke up to 20 half-elements; tile 12 of a 20-tile-wide map, the soldier's own.
struct SmokeTest : SolTest {
  void SetUp() override {
    // The base has to run first, since it assigns the weapon types anew and would wipe the smoke
    // band.
    SolTest::SetUp();
    g_units.weaponTypes[2].bandLimit[0][kAmmoSmoke] = 20;
    g_units.weaponTypes[2].bandValue[0][kAmmoSmoke] = 10;
    g_mapHeader = MapHeader{};
    g_mapHeader.columns = g_mapHeader.rows = 20;
    g_mapHeader.tileCount = 400;
    g_mapTiles.assign(400, MapTile{});
    // The soldier belongs to team 7, so the side needs at least eight teams.
    g_units.teams[0].assign(8, TeamInstance{});
  }
  void TearDown() override {
    g_units.teams[0].clear();
    g_mapTiles.clear();
    g_mapHeader = MapHeader{};
    SolTest::TearDown();
  }
};
}  // namespace

// Slot -1 searches all slots and passes over destroyed weapons and the personal weapons of a
// vehicle team; naming the slot skips both of these checks. Tile 14 is two tiles from the
// soldier's tile 12, about 16 half-elements and so within the limit of 20, while tile 399 is the
// far corner of the map.
TEST_F(SmokeTest, SmokeReachesTilesInRangeOfAWeaponWithSmoke) {
  struct Case {
    const char* name;
    int8_t slot;
    int16_t tile;
    int16_t smokeRounds;
    uint32_t flags;
    uint8_t loadedKind;
    uint8_t vehicleTeam;
    uint8_t can;
  };
  const Case cases[] = {
      {"near tile", -1, 14, 1, 0, 0, 0, 1},
      {"tile out of range", -1, 19 * 20 + 19, 1, 0, 0, 0, 0},
      {"no tile: the minimum range", -1, -1, 1, 0, 0, 0, 1},
      {"no smoke rounds", -1, 14, 0, 0, 0, 0, 0},
      {"a smoke round loaded", -1, 14, 0, kWpnLoaded, kAmmoSmoke, 0, 1},
      {"a high-explosive round loaded", -1, 14, 0, kWpnLoaded, 1, 0, 0},
      {"destroyed, any slot", -1, 14, 1, kWpnDestroyed, 0, 0, 0},
      {"destroyed, its own slot", 0, 14, 1, kWpnDestroyed, 0, 0, 1},
      {"another slot", 1, 14, 1, 0, 0, 0, 0},
      {"a vehicle team's personal weapon", -1, 14, 1, 0, 0, 1, 0},
      {"a vehicle team's personal weapon by its slot", 0, 14, 1, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SoldierInstance& s = Man();
    // Each case rewrites the stock, the weapon and the team, so the order of the table does not
    // matter.
    s.stock[0][kAmmoSmoke] = c.smokeRounds;
    W(2).flags = c.flags;
    W(2).ammoLoaded = c.loadedKind;
    TeamInstance& t = g_units.teams[0][7];
    // 255 stands for no vehicle; a vehicle team needs both the index and team class 1.
    t.body.vehicle = c.vehicleTeam ? 0 : 255;
    t.teamClass = c.vehicleTeam ? 1 : 0;
    EXPECT_EQ(sol_CanFireSmokeAt(s, c.slot, c.tile), c.can) << c.name;
  }
}
