// Tile queries (movement costs, crossing, corners, cover and concealment) and element cover.
#include <gtest/gtest.h>

#include "map/map.h"
#include "map_fixture.h"

namespace {

using namespace maptest;

struct QueryTest : ::testing::Test {
  void SetUp() override { UseTable(SmallTable()); }
  void TearDown() override { map_FreeMap(); }
  void Load(int w, int h, const std::vector<std::vector<int>>& tiles = {}) {
    ASSERT_EQ(map_ParseMapText(MapText(w, h, tiles)).result, 1);
  }
};

TEST_F(QueryTest, SameTileCosts) {
  std::vector<std::vector<int>> tiles(9);
  tiles[4] = Tile(kFootBlock);
  Load(3, 3, tiles);
  EXPECT_EQ(map_MoveCostBetween(0, 0, 0, 5, 5), g_mapTiles[0].foot_move);
  EXPECT_EQ(map_MoveCostBetween(6, 0, 0, 5, 5), g_mapTiles[0].foot_move);  // no 1.2 factor on one tile
  EXPECT_EQ(map_MoveCostBetween(8, 0, 0, 5, 5), g_mapTiles[0].move_value[1]);
  EXPECT_EQ(map_MoveCostBetween(0, 4, 4, 5, 5), 0);  // blocked toward all eight facings on foot
}

TEST_F(QueryTest, WalksAcrossTilesAndHazards) {
  Load(4, 1);
  const int32_t plain = map_MoveCostBetween(0, 0, 3, 5, 5);
  EXPECT_GT(plain, 0);
  EXPECT_GT(map_MoveCostBetween(6, 0, 3, 5, 5), plain);  // types 6 and 7 pay 1.2 times on foot
  g_mapTiles[1].hazardous = 1;
  const int32_t hazardous = map_MoveCostBetween(0, 0, 3, 5, 5);
  EXPECT_GT(hazardous, plain);
  const int32_t vehicle = map_VehicleMoveCostBetween(8, 0, 3, 5, 5);
  EXPECT_GT(vehicle, 0);
  map_SetOccupant(2, 5, 3, 1);  // another vehicle in the way
  EXPECT_EQ(map_VehicleMoveCostBetween(8, 0, 3, 5, 5), 0);
  EXPECT_GT(map_MoveCostBetween(8, 0, 3, 5, 5), 0);  // the plain walk does not look at vehicles
}

TEST_F(QueryTest, CrossingTowardAFacing) {
  std::vector<std::vector<int>> tiles(9);
  tiles[4] = Tile(kOpen, 0x0FFF, kFootBlock);  // only the south row open: closed toward north on foot
  Load(3, 3, tiles);
  const uint8_t fb = g_mapTiles[4].foot_blocked;
  ASSERT_TRUE(fb & 0x01);
  EXPECT_EQ(map_CanCrossToward(0, -1, 4, 5, -1), 0);
  EXPECT_EQ(map_CanCrossToward(0, -1, 4, 0, -1), 1);  // element 0 lies on the north edge
  EXPECT_EQ(map_CanCrossToward(0, -1, 0, 5, -1), 1);
  EXPECT_EQ(map_CanCrossToward(0, -1, 4, -1, 2), (g_mapTiles[4].blocked[2] & 1) ? 0 : 1);
  EXPECT_EQ(map_CornerPassable(1, 0, 0), 0);  // the third argument must be -1
}

TEST_F(QueryTest, CornerPassage) {
  // A tile closed toward NE on foot whose flanking elements 2 and 7 are passable prone.
  std::vector<std::vector<int>> tiles(9);
  tiles[4] = Tile(kOpen, 0x0488, kFootBlock);  // cuts every NE mask
  Load(3, 3, tiles);
  ASSERT_TRUE(g_mapTiles[4].foot_blocked & 0x02);
  EXPECT_EQ(map_CornerPassable(1, 4, -1), 1);
  EXPECT_EQ(map_CanCrossToward(1, -1, 4, 5, -1), 1);
  std::vector<std::vector<int>> edge(3);
  edge[2] = Tile(kOpen, 0x0488, kFootBlock);  // the east neighbour lies off the map
  Load(3, 1, edge);
  EXPECT_EQ(map_CornerPassable(1, 2, -1), 0);
}

TEST_F(QueryTest, CoverAndConcealmentScaleWithHazards) {
  Load(3, 1);
  g_mapTiles[1].cover[0] = 400;
  g_mapTiles[1].conceal[0] = 400;
  g_mapTiles[2].cover[0] = 500;
  EXPECT_EQ(map_CoverValue(0, 1, -1), 122);
  EXPECT_EQ(map_CoverValue(0, 1, 2), 127);  // the neighbour toward east gives more
  g_mapTiles[1].hazardous = 1;
  EXPECT_EQ(map_CoverValue(0, 1, -1), 13);  // 400 / 4 = 100
  EXPECT_EQ(map_ConcealValue(0, 1, -1), 13);
  EXPECT_EQ(map_CoverValue(0, 9, -1), 0);
  g_mapTiles[0].conceal[2] = 300;
  g_mapTiles[0].obstacle_cost = 2;
  EXPECT_EQ(map_ConcealValue(8, 0, -1), 13);  // vehicles: 300 / 3 = 100
}

TEST_F(QueryTest, ElementCover) {
  std::vector<ElementType> t = SmallTable();
  t[kOpen].overhead_value = 2;
  t[kOpen].overhead_factor = 9;
  t[kRock].height = 10;
  t[kRock].cover_value[1] = 300;
  t[kRock].cover_factor[1] = 40;
  t[kWall].cover_kind = 1;
  t[kWall].height = 30;
  UseTable(t);
  std::vector<std::vector<int>> tiles(3);
  tiles[1] = Tile(kOpen, 0x0010, kRock);  // a rock west of element 5
  Load(3, 1, tiles);
  int32_t v = -1, f = -1;
  EXPECT_EQ(map_ElementCover(1, 5, 1, 8, 0, 0, v, f), 0);
  EXPECT_EQ(v, 80);  // from above: overhead value x 40
  EXPECT_EQ(f, 9);
  map_ElementCover(1, 5, 1, 9, 0, 0, v, f);
  EXPECT_EQ(v, 0);
  map_ElementCover(1, 5, 1, 6, 0, 0, v, f);
  EXPECT_EQ(v, 300);
  EXPECT_EQ(f, 40);
  map_ElementCover(1, 6, 1, 6, 0, 0, v, f);  // the rock two elements away lends three quarters
  EXPECT_EQ(v, 225);
  map_ElementCover(0, 4, 1, 6, 0, 0, v, f);  // toward the map edge: only the own element counts
  EXPECT_EQ(v, 0);
  map_SetOccupant(1, 4, 3, 1);
  EXPECT_EQ(map_ElementCover(1, 6, 1, 6, 1, 0, v, f), 1);  // a side-1 vehicle next to it
  EXPECT_EQ(map_ElementCover(1, 6, 1, 6, 0, 0, v, f), 0);
  map_ElementProtectionPair(kOpen, kOpen, 1, v, f);  // an element of height 0 lends nothing
  EXPECT_EQ(v, 0);
  map_ElementProtectionPair(kOpen, kWall, 1, v, f);  // cover kind 1 lends nothing to others
  EXPECT_EQ(v, 0);
}

}  // namespace

namespace {
// A target in cover is worth less than one in the open, nearer than farther, and less against an
// attacker whose kind ignores half the cover; without an attacking team the value comes from the
// map alone.
TEST_F(QueryTest, AttackValueWithoutAnAttackingTeam) {
  Load(20, 1);
  g_mapTiles[1].cover[0] = 500;
  g_mapTiles[2].cover[0] = 500;
  const int32_t covered = map_AttackValue(nullptr, 1, 2, nullptr, 1, 1);
  const int32_t coveredByTank = map_AttackValue(nullptr, 12, 2, nullptr, 1, 1);
  const int32_t open = map_AttackValue(nullptr, 1, 11, nullptr, 1, 10);
  const int32_t openFar = map_AttackValue(nullptr, 1, 19, nullptr, 1, 10);
  EXPECT_EQ(covered, 0);
  EXPECT_GT(coveredByTank, covered);
  EXPECT_EQ(open, 20);  // 128 - 1 for the distance, on the 0..127 scale
  EXPECT_LT(openFar, open);
  EXPECT_GT(openFar, 0);
  EXPECT_EQ(map_AttackValue(nullptr, 1, -1, nullptr, 1, 10), 0);
  EXPECT_EQ(map_AttackValue(nullptr, 1, 11, nullptr, 1, 20), 0);
}

// Without an attacking team the attack value is the target's cover toward the attacker (halved for
// armoured attackers) plus a fifth of the distance, taken from 128.
TEST_F(QueryTest, AttackValueOfATypeAlone) {
  Load(10, 1);
  struct Case {
    int32_t cover;  // the target tile's foot cover, 0..511
    int8_t attacker;
    int32_t expected;
  };
  // Four tiles apart: 32 half-elements, a fifth is 6.
  const Case cases[] = {
      {0, 1, 20},                               // 128 - 6 = 122
      {256, 1, 7},                              // cover 64: 128 - 70 = 58
      {256, 12, 13},                            // halved for a tank: 128 - 38 = 90
      {256, 9, 13},  {256, 8, 7}, {511, 1, 0},  // cover 127 and the distance pass 128
  };
  for (const Case& c : cases) {
    g_mapTiles[4].cover[0] = c.cover;
    EXPECT_EQ(map_AttackValue(nullptr, c.attacker, 0, nullptr, 1, 4), c.expected) << c.cover << " " << int(c.attacker);
  }
  // The better cover of the neighbour toward the attacker counts.
  g_mapTiles[4].cover[0] = 0;
  g_mapTiles[3].cover[0] = 256;
  EXPECT_EQ(map_AttackValue(nullptr, 1, 0, nullptr, 1, 4), 7);
}

}  // namespace
