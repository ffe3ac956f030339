// Impacts and blast: rounds without blast, smoke, the blast's reach by element, the burst element's
// full power, and the delayed-blast queue.
#include "map/map.h"
#include "sim/fire.h"
#include "sim/sim_effect.h"
#include "sim/sim_tick.h"
#include "tests/sim/fire_fixture.h"

namespace {

class FireBlastTest : public FireFixture {
 protected:
  void SetUp() override {
    FireFixture::SetUp();
    map_InitOffsetTables();
    g_elementTypes.assign(1, ElementType{});
    g_elementTypes[0].overhead_value = 2;  // plain ground
    WeaponType& he = g_units.weaponTypes[2];
    he.tileEffect[1] = 1;
    he.blastRadius[1] = 0;
    he.blastRange[1] = 100;
    fire_ClearDelayedBlasts();
  }
  void TearDown() override {
    fire_ClearDelayedBlasts();
    g_elementTypes.clear();
    FireFixture::TearDown();
  }
  BarrageImpact Round(int16_t entry, int32_t kind, int16_t tile, uint8_t element) {
    BarrageImpact rec;
    rec.weapon = entry;
    rec.ammoKind = kind;
    rec.tile = tile;
    rec.element = element;
    rec.range = 100;
    return rec;
  }
  // Puts soldier i of side 1 on (tile, element) with his occupancy bit.
  void Stand(int16_t i, int16_t tile, uint8_t element) {
    S(i, 1).tile = tile;
    S(i, 1).element = element;
    g_mapTiles[size_t(tile)].occupied_mask |= uint16_t(1u << element);
  }
};

TEST_F(FireBlastTest, RoundsWithoutBlastDoNothingButSmokeLeavesSmoke) {
  EXPECT_FALSE(fire_Impact(Round(1, 0, 40, 5)));  // a rifle bullet
  EXPECT_TRUE(fire_Impact(Round(1, 3, 40, 5)));   // a smoke round of the same weapon
}

TEST_F(FireBlastTest, RadiusZeroStrikesOnlyTheBurstElementWithFullPower) {
  Stand(0, 40, 5);
  Stand(1, 40, 6);
  S(0, 1).body.physical = S(1, 1).body.physical = 0;
  int32_t total = 0;
  BarrageImpact rec = Round(2, 1, 40, 5);
  rec.accumulator = &total;
  ASSERT_TRUE(fire_Impact(rec));
  EXPECT_GE(S(0, 1).health, kIncapacitated) << "full power 200 against nothing";
  EXPECT_EQ(S(1, 1).health, kHealthy);
  EXPECT_EQ(S(1, 1).stress, 0);
  EXPECT_EQ(total, 1);
}

TEST_F(FireBlastTest, BlastStrengthOnTheBurstElementIsThePowerAtBlastRangeWithoutADraw) {
  const int32_t seed = rnd_GetSeed();
  EXPECT_EQ(fire_BlastStrength(40, 5, 40, 5, 100, 1, 2, 0, false, 0, 0), 200);
  EXPECT_EQ(rnd_GetSeed(), seed);
}

TEST_F(FireBlastTest, QueueRefusesNearbyBlastsOnOneTileAndHoldsAtMost150) {
  fire_QueueDelayedBlast(2, 0, 1, 40, 0, 9, 10);
  fire_QueueDelayedBlast(2, 0, 1, 40, 1, 9, 11);  // one element away: refused
  EXPECT_EQ(fire_DelayedBlastCount(), 1);
  fire_QueueDelayedBlast(2, 0, 1, 40, 15, 9, 11);  // far corner of the tile
  EXPECT_EQ(fire_DelayedBlastCount(), 2);

  fire_ClearDelayedBlasts();
  // Distinct times keep far blasts apart; every tile and corner differs.
  for (int i = 0; i < 151; ++i) fire_QueueDelayedBlast(2, 0, 1, int16_t(i % 81), uint8_t(i / 81 * 15), 9, 100 + i);
  EXPECT_EQ(fire_DelayedBlastCount(), kDelayedBlasts);
  EXPECT_EQ(fire_DelayedBlast(149).time, 249);
}

TEST_F(FireBlastTest, DueBlastsBurstAndFreeTheirSlots) {
  fire_QueueDelayedBlast(2, 0, 1, 10, 0, 9, 20);
  fire_QueueDelayedBlast(2, 0, 1, 70, 0, 9, 30);
  fire_RunDelayedBlasts(25);
  EXPECT_EQ(fire_DelayedBlast(0).weaponType, -1);
  EXPECT_EQ(fire_DelayedBlast(1).weaponType, 2);
  EXPECT_EQ(fire_DelayedBlastCount(), 2);
  fire_RunDelayedBlasts(30);
  EXPECT_EQ(fire_DelayedBlastCount(), 0);
}

TEST_F(FireBlastTest, OpenElementsAroundTheBurstQueueSecondaryBlasts) {
  g_elementTypes.push_back(ElementType{});  // type 1: open, overhead value 0
  g_units.weaponTypes[2].blastRadius[1] = 8;
  g_mapTiles[41].element_types[4] = 1;  // next tile east, first element of its second row
  fire_BlastRings(2, 100, 1, 40, 7, 8, nullptr, 50, 0);
  ASSERT_EQ(fire_DelayedBlastCount(), 1);
  EXPECT_EQ(fire_DelayedBlast(0).tile, 41);
  EXPECT_EQ(fire_DelayedBlast(0).element, 4);
  EXPECT_EQ(fire_DelayedBlast(0).time, 55);
  EXPECT_EQ(fire_DelayedBlast(0).facing, 9);
}

// Two open elements side by side: each one's secondary blast sets the other off, but an element
// whose secondary blast went off is not set off again for 100 ticks, so the chain ends.
TEST_F(FireBlastTest, OpenElementsSideBySideDoNotRearmEachOther) {
  g_elementTypes.push_back(ElementType{});  // type 1: open, overhead value 0
  g_elementTypes[1].damage_class = 1;       // its bursts stay HE
  g_units.weaponTypes[2].blastRadius[1] = 8;
  g_mapTiles[40].element_types[7] = 1;
  g_mapTiles[41].element_types[4] = 1;
  const auto pending = [] {
    int n = 0;
    for (int i = 0; i < kDelayedBlasts; ++i) n += fire_DelayedBlast(i).weaponType != -1;
    return n;
  };
  fire_BlastRings(2, 100, 1, 40, 7, 8, nullptr, 50, 0);
  ASSERT_EQ(pending(), 1);  // (41, 4) at 55
  fire_RunDelayedBlasts(55);
  ASSERT_EQ(pending(), 1);  // it sets off (40, 7) at 60
  EXPECT_EQ(fire_DelayedBlast(0).tile, 40);
  EXPECT_EQ(fire_DelayedBlast(0).time, 60);
  fire_RunDelayedBlasts(60);  // (40, 7) would set off (41, 4) again
  EXPECT_EQ(pending(), 0);
  for (int t = 61; t < 400; ++t) fire_RunDelayedBlasts(t);
  EXPECT_EQ(pending(), 0);
  // A burst 100 ticks after (41, 4) went off sets it off again.
  fire_BlastRings(2, 100, 1, 40, 7, 8, nullptr, 154, 0);
  EXPECT_EQ(pending(), 0);
  fire_BlastRings(2, 100, 1, 40, 7, 8, nullptr, 155, 0);
  ASSERT_EQ(pending(), 1);
  EXPECT_EQ(fire_DelayedBlast(0).time, 160);
}

}  // namespace

namespace {

TEST_F(FireBlastTest, OnlyTheFirstCrewedVehicleOnATileIsStruck) {
  g_units.vehicleTypes.assign(1, VehicleType{});
  g_units.vehicleTypes[0].toughness = 1;
  g_units.vehicleTypes[0].mobility = 1;
  for (uint8_t side = 0; side < 2; ++side) AddTank(side);
  g_mapTiles[40].vehicle_mask = 1u << 5;
  int hitFirst = 0;
  for (int32_t seed = 1; seed <= 40; ++seed) {
    for (auto& side : g_units.vehicles) side[0].condition = 0;
    rnd_SetSeed(seed);
    fire_BlastTile(40, 40, 5, 2, 100, 1, 8, nullptr, 0, 0);
    EXPECT_EQ(g_units.vehicles[1][0].condition, 0) << seed;
    hitFirst += g_units.vehicles[0][0].condition != 0;
  }
  EXPECT_GT(hitFirst, 0);
}

TEST_F(FireBlastTest, ABlastThatDoesNoHarmMayStun) {
  Stand(0, 40, 6);  // next to the burst element
  SoldierInstance& x = S(0, 1);
  T(0, 1).experience = 511;  // every hit turns into a near miss
  g_units.weaponTypes[2].blastRadius[1] = 4;
  for (auto& q : g_units.weaponTypes[2].suppression) q = 200;  // blast value of the quarters
  int stunned = 0;
  for (int32_t seed = 1; seed <= 60; ++seed) {
    x.condition = kCondGood;
    x.holdCounters = 0;
    x.health = kHealthy;
    rnd_SetSeed(seed);
    const int16_t damage = fire_BlastSoldier(x, 8, 40, 5, 2, 100, 1, 0, 0, nullptr);
    if (x.condition == kCondStunned) {
      ++stunned;
      EXPECT_EQ(damage, 0);
      EXPECT_EQ(x.holdCounters & 0x2u, 0x2u);
    }
  }
  EXPECT_GT(stunned, 0);
}

}  // namespace
