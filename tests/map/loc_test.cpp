// Locations relative to a heading, moves, block summaries and victory points; refinement and smoothing
// edge cases of the route search.
#include <gtest/gtest.h>

#include "ai/ai.h"
#include "map/loc.h"
#include "map/los.h"
#include "map/map.h"
#include "map/path.h"
#include "map_fixture.h"

namespace {

using namespace maptest;

struct LocTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(LoadSample("rivervil"));  // 12 x 12 blocks
    ASSERT_EQ(los_LoadTable(GameDir() + "/Maps/rivervil"), 1);
    path_InitSearch();
  }
  void TearDown() override {
    ai_Reset();
    map_FreeMap();
  }
  static MapLocation Block(int c, int r) {
    MapLocation l;
    loc_InitBlockCentre(l, int8_t(c), int8_t(r));
    return l;
  }
};

TEST_F(LocTest, BandsAlongAHeading) {
  const MapLocation me = Block(5, 5);
  EXPECT_EQ(loc_LateralBand(me, Block(3, 5), 0), 0);
  EXPECT_EQ(loc_LateralBand(me, Block(4, 5), 0), 1);
  EXPECT_EQ(loc_LateralBand(me, Block(7, 5), 0), 2);
  EXPECT_EQ(loc_LateralBand(me, Block(7, 5), 8), 255);
  EXPECT_EQ(loc_DepthBand(me, Block(5, 2), 0), 0);  // ahead when facing north
  EXPECT_EQ(loc_DepthBand(me, Block(5, 8), 0), 2);
  EXPECT_EQ(loc_DepthBand(me, Block(8, 5), 2), 0);            // ahead when facing east
  EXPECT_EQ(loc_OtherBlocksAhead(me, Block(7, 3), 1, 2), 1);  // NE: two on both axes
  EXPECT_EQ(loc_OtherBlocksRight(me, Block(5, 7), 2, 2), 1);  // facing east, right is south
  EXPECT_EQ(loc_OtherBlocksLeft(me, Block(5, 7), 2, 2), 0);
  MapLocation a, b;
  loc_InitFromTileXY(a, 10, 10, 5, nullptr);
  loc_InitFromTileXY(b, 10, 14, 5, nullptr);
  EXPECT_EQ(loc_OtherIsStraightBehind(a, b, 0), 1);
  EXPECT_EQ(loc_OtherIsBehind(a, b, 0), 1);
  EXPECT_EQ(loc_OtherIsAhead(a, b, 4), 1);
  EXPECT_EQ(loc_OtherIsLeft(a, b, 2), 0);
  EXPECT_EQ(loc_OtherIsRight(a, b, 2), 1);
  // Without a tile on either side the strict tests count in blocks.
  MapLocation c, d;
  loc_InitBlockCentre(c, 5, 5);
  loc_InitBlockCentre(d, 6, 3);
  EXPECT_EQ(loc_OtherIsAhead(c, d, 0), 1);
  EXPECT_EQ(loc_OtherIsRight(c, d, 0), 1);
  EXPECT_EQ(loc_OtherIsBehind(d, c, 0), 1);
  EXPECT_EQ(loc_OtherIsLeft(d, c, 0), 1);
  EXPECT_EQ(loc_OtherIsRight(a, d, 0), 1);  // a tile against a block-only location
  EXPECT_EQ(loc_OtherIsStraightBehind(c, Block(5, 7), 0), 1);
}

TEST_F(LocTest, MovesStayOnTheGrid) {
  MapLocation l = Block(1, 1);
  loc_MoveBlocksAhead(l, 0, 5);  // north: only one block of room
  EXPECT_EQ(l.blockRow, 0);
  EXPECT_EQ(l.blockColumn, 1);
  loc_MoveBlocksAhead(l, 3, 4);  // SE: the same amount on both axes
  EXPECT_EQ(l.blockColumn, 5);
  EXPECT_EQ(l.blockRow, 4);
  EXPECT_EQ(loc_MoveBlocksRight(l, 0, 20), map_TileOfBlockPlace(11, 4, -1));
  MapLocation t;
  loc_InitFromTileXY(t, 2, 2, 9, nullptr);
  loc_MoveTilesBehind(t, 0, 3);
  EXPECT_EQ(t.tileY, 5);
  EXPECT_EQ(t.element, 9);
  EXPECT_EQ(t.place, 3);  // offset (2, 2) in its block
  EXPECT_EQ(t.blockRow, 1);
}

TEST_F(LocTest, EdgesAndVictoryPoints) {
  EXPECT_EQ(loc_BlocksToEdge(Block(0, 4), 0, 2), 12);
  EXPECT_EQ(loc_BlocksToEdge(Block(0, 4), 0, 0), 0);
  EXPECT_EQ(loc_BlocksToEdge(Block(7, 4), 1, 0), 4 * 10 / 7);
  EXPECT_EQ(loc_BlocksToEdge(Block(7, 4), 0, 1), 33);
  ai_AddVictoryLocation(0, 5, 5, 100);
  ai_AddVictoryLocation(1, 5, 9, 50);
  ai_AddVictoryLocation(-1, 11, 0, 10);
  EXPECT_EQ(map_BlockInfoAt(5, 5)->victoryLocation, 1);
  EXPECT_EQ(loc_VictoryPointsNear(Block(5, 6), 1), 100);
  EXPECT_EQ(loc_VictoryPointsNear(Block(5, 6), 3), 150);
  EXPECT_EQ(loc_VictoryPointsNear(Block(5, 6), -1), 0);
  EXPECT_EQ(loc_VictoryPointsByOwner(Block(5, 6), 3, 0), 100 + 3 * 50);
  EXPECT_EQ(loc_VictoryPointsBehind(Block(5, 3), 0), 150);  // facing north, both lie behind in the band
  EXPECT_EQ(loc_VictoryPointsBehind(Block(5, 3), 4), 0);
  EXPECT_TRUE(ai_CaptureVictoryLocation(5, 9, 0));
  EXPECT_FALSE(ai_CaptureVictoryLocation(5, 9, 2));
  EXPECT_EQ(loc_VictoryPointsByOwner(Block(5, 6), 3, 0), 150);
}

TEST_F(LocTest, RefinementAndSmoothingEdges) {
  MapLocation a, b;
  loc_InitFromTileXY(a, 1, 1, 5, nullptr);
  loc_InitFromTileXY(b, 4, 1, 5, nullptr);
  const int16_t r0 = path_AddRecord(a, -1, nullptr, 1);
  EXPECT_FALSE(path_SmoothChain(r0, 1, 5, 0, 0));  // a single record
  const int16_t r1 = path_AddRecord(b, -1, nullptr, 1);
  g_pathSearch.records[size_t(r0)].next = r1;
  g_pathSearch.records[size_t(r1)].parent = r0;
  EXPECT_EQ(path_RefinePlaces(r0, 1), kImpassableCost);  // two records with the first kept
  EXPECT_EQ(g_pathSearch.records[size_t(r1)].location.tileX, 4);
  EXPECT_TRUE(path_SmoothChain(r0, 1, 5, 0, 0));
  EXPECT_EQ(g_pathSearch.records[size_t(r1)].steps, 1);
  EXPECT_GT(g_pathSearch.records[size_t(r0)].stepCost, 0);
  path_ReleaseRecordChain(r0);
  for (const SearchNode& n : g_pathSearch.records) ASSERT_EQ(n.inUse, 0);
  uint8_t q[3];
  path_EntryPlaces(b, a, nullptr, q, 0);
  EXPECT_EQ(q[0], uint8_t(b.place));
  EXPECT_EQ(q[1], 254);
}

}  // namespace
