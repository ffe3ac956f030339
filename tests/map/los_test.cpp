// The line-of-sight trace on small hand-made maps.
#include <gtest/gtest.h>

#include "map/los.h"
#include "map/map.h"
#include "map_fixture.h"

namespace {

using namespace maptest;

enum : int16_t { kGround = 0, kSolidTall = 1, kHedgeNearEnd = 2, kSmokeScreen = 3, kScrub = 4 };

struct LosTest : ::testing::Test {
  void SetUp() override {
    std::vector<ElementType> t(5);
    for (auto& e : t) e.damaged_type = e.replace_type = -1;
    t[kSolidTall].height = 20;
    t[kSolidTall].flags = kElemSolid;
    t[kHedgeNearEnd].height = 10;
    t[kHedgeNearEnd].flags = kElemNearEnds;
    for (int i = 0; i < 4; ++i) t[kScrub].conceal_value[i] = 100;
    t[kScrub].height = 10;
    UseTable(t);
  }
  void TearDown() override { map_FreeMap(); }
  // A row of `n` tiles; tile `at` gets the type on all elements.
  void Row(int n, int at = -1, int type = kGround) {
    std::vector<std::vector<int>> tiles(static_cast<size_t>(n));
    if (at >= 0) tiles[size_t(at)] = Tile(type);
    ASSERT_EQ(map_ParseMapText(MapText(n, 1, tiles)).result, 1);
  }
  uint8_t Trace(int16_t t1, int8_t e1, int16_t t2, int8_t e2, int8_t stance = 1) {
    return los_TraceLine(t1, e1, stance, 0, 0, t2, e2, stance, 0, 0, obsc, firstT, firstE, lastT, lastE, list);
  }
  int32_t obsc = -1;
  int16_t firstT = -9, lastT = -9;
  uint8_t firstE = 99, lastE = 99;
  int16_t list[kLosTileList];
};

TEST_F(LosTest, OpenGroundAndTheTileList) {
  Row(6);
  EXPECT_EQ(Trace(0, 4, 5, 7), 1);
  EXPECT_EQ(obsc, 0);
  EXPECT_EQ(firstT, 5);
  EXPECT_EQ(lastT, 5);
  EXPECT_EQ(lastE, 7);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list[i], i) << i;
  EXPECT_EQ(list[6], -1);
}

TEST_F(LosTest, AdjacentElementsTestOnlyTheTargetAsNearAnEnd) {
  Row(3, 1, kSolidTall);
  // The target's own element is tall and solid, but near an end only kElemNearEnds blocks.
  EXPECT_EQ(Trace(0, 7, 1, 4), 1);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], -1);
}

TEST_F(LosTest, SolidObstacleBlocksAndNamesTheElement) {
  Row(8, 4, kSolidTall);
  EXPECT_EQ(Trace(0, 4, 7, 7), 0);
  EXPECT_EQ(lastT, 4);
  EXPECT_EQ(lastE, 4);
  EXPECT_EQ(firstT, 4);
  EXPECT_EQ(list[4], 4);
  EXPECT_EQ(list[5], -1);
}

TEST_F(LosTest, ObstacleNearAnEndBlocksOnlyThere) {
  Row(8, 1, kHedgeNearEnd);
  EXPECT_EQ(Trace(0, 6, 7, 7), 0);  // in the observer's near zone
  Row(8, 4, kHedgeNearEnd);
  EXPECT_EQ(Trace(0, 4, 7, 7), 1);  // in mid-line, not solid: passes
}

TEST_F(LosTest, SmokeJumpsTo310AndConcealmentBlocksPast450) {
  Row(10);
  g_mapTiles[4].tile_flags = 5;  // map-effect level 5: 128 x 5 pushes the obscuration past 300
  EXPECT_EQ(Trace(0, 4, 9, 7), 1);
  EXPECT_GE(obsc, 310);
  EXPECT_EQ(firstT, 4);  // recorded as first obscured
  EXPECT_EQ(lastT, 9);
  Row(12);
  for (int t = 4; t <= 7; ++t)
    for (int16_t& id : g_mapTiles[size_t(t)].element_types) id = kScrub;
  EXPECT_EQ(Trace(0, 4, 11, 7), 0);  // 16 scrub elements of 100 each blend past 450
  EXPECT_GT(obsc, 450);
  EXPECT_EQ(firstT, 5);  // first obscured past 300 there; blocked where it passed 450
  EXPECT_EQ(lastT, 6);
}

TEST_F(LosTest, WholeTileEnds) {
  Row(6, 0, kSolidTall);
  EXPECT_EQ(Trace(0, -1, 3, -1), 1);  // the observer's own tile is not tested
  EXPECT_EQ(lastT, 3);
  EXPECT_EQ(lastE, 5);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 2);
  EXPECT_EQ(list[2], -1);  // the walk ends on reaching the target tile
}

TEST_F(LosTest, VehiclesBlockLowLinesOnceDeploymentIsOver) {
  Row(8);
  map_SetOccupant(4, 4, 3, 0);
  EXPECT_EQ(Trace(0, 4, 7, 7), 0);
  EXPECT_EQ(lastT, 3);  // the footprint reaches into the tile before
}

TEST_F(LosTest, HigherGroundBetweenBlocks) {
  std::vector<std::vector<int>> tiles(8);
  ASSERT_EQ(map_ParseMapText(MapText(8, 1, tiles)).result, 1);
  for (int e = 0; e < 16; ++e) g_mapTiles[4].heights[e] = 30;
  EXPECT_EQ(Trace(0, 4, 7, 7), 0);
  EXPECT_EQ(lastT, 4);
  for (int t : {0, 7})
    for (int e = 0; e < 16; ++e) g_mapTiles[size_t(t)].heights[e] = 40;
  EXPECT_EQ(Trace(0, 4, 7, 7), 1);  // both ends above the rise
}

}  // namespace
