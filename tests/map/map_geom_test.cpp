// Positions: steps, occupancy, distances, headings, line walks and tile and block queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "map/map.h"
#include "map/map_file.h"
#include "map/map_sim.h"
#include "base/com.h"
#include "map_fixture.h"

namespace {

using namespace maptest;

// Checks position arithmetic on an open 6 x 6 map, from single steps and distances up to line
// walks, occupancy and block lookups. A position is a tile, numbered row by row, plus one of its
// 16 elements in a 4 x 4 grid. Distances count two units per element and an element is ten pixels
// wide. The queries read the global tiles that SetUp parses afresh for each test, so a test may
// change heights or occupants freely.
struct GeomTest : ::testing::Test {
  void SetUp() override {
    UseTable(SmallTable());
    ASSERT_EQ(map_ParseMapText(MapText(6, 6)).result, 1);
  }
  void TearDown() override { map_FreeMap(); }
};

TEST_F(GeomTest, StepPosition) {
  // Mode 1 steps by element and mode 0 by tile. A result of -1 does not mean that the position is
  // unchanged: a diagonal step whose one part leaves the map still makes the other. Stepping north
  // from tile 7, element 1 gives tile 7 - 6 = 1 and element 1 - 4 + 16 = 13.
  struct Case {
    int8_t facing;
    int16_t tile;
    uint8_t element;
    int mode;
    int result;
    int16_t tile2;
    uint8_t element2;
  } cases[] = {
      {1, 2, 1, 1, -1, 2, 2},  // north part fails in the top row, east part still moves
      {6, 0, 0, 0, -1, 0, 0},  // tile mode off the west edge
      {8, 7, 5, 1, 1, 7, 5},   {9, 7, 5, 1, 0, 7, 5},      {-1, 7, 5, 1, 1, 7, 5},
      {10, 7, 5, 1, -1, 7, 5}, {0, 7, 1, 1, 1, 1, 13},  // into the tile above
      {2, 7, 3, 1, 1, 8, 0},   {4, 7, 14, 1, 1, 13, 2},    {6, 7, 4, 1, 1, 6, 7},
      {3, 7, 15, 1, 1, 14, 0}, {5, 35, 12, 1, -1, 34, 15},  // bottom row: the south part fails, the west part moves
      {3, 0, 0, 0, 1, 7, 0},   {7, 35, 0, 0, 1, 28, 0},
  };
  for (const Case& c : cases) {
    int16_t t = c.tile;
    uint8_t e = c.element;
    EXPECT_EQ(map_StepPosition(c.facing, t, e, c.mode), c.result) << int(c.facing) << " from " << c.tile;
    EXPECT_EQ(t, c.tile2) << int(c.facing) << " from " << c.tile;
    EXPECT_EQ(e, c.element2) << int(c.facing) << " from " << c.tile;
  }
  int16_t t = 3;
  uint8_t e = 4;
  EXPECT_EQ(map_StepPosition(2, t, e, 7), -1);  // unknown mode writes nothing
  EXPECT_EQ(t, 3);
}

TEST_F(GeomTest, Distances) {
  // The longer axis plus half the shorter: three elements each way are 6 units, so 6 + 6 / 2 = 9.
  EXPECT_EQ(map_PositionDistance(0, 0, 0, 15, 0), 9);
  EXPECT_EQ(map_PositionDistance(0, -1, 0, 5, 0), 0);  // -1 measures from element 5
  EXPECT_EQ(map_PositionDistance(0, 0, 1, 0, 0), 8);
  EXPECT_EQ(map_PositionDistance(0, 0, 7, 0, 0), 12);  // 8 + 8 / 2
  // A tile off the map gives 0, the same as two equal positions, so callers cannot tell the two
  // apart by the distance.
  EXPECT_EQ(map_PositionDistance(-1, 0, 7, 0, 0), 0);
  EXPECT_EQ(map_PositionDistance(0, 0, 36, 0, 0), 0);
  g_mapTiles[1].heights[0] = 20;  // top difference 20: h = 10, a quarter of the difference added
  EXPECT_EQ(map_PositionDistance(0, 0, 1, 0, 1), 8 + 5);
  EXPECT_EQ(map_EuclidDistance(0, 0, 7, 0, 0), 11);  // sqrt(64 + 64) = 11.3
  // The pixel offsets count here: one element and 5 pixels are 15 pixels, or 3 units of 5 pixels.
  EXPECT_FLOAT_EQ(map_ExactDistance(0, 0, 0, 0, 0, 1, 5, 0, 0), 3.0f);
}

TEST_F(GeomTest, FacingAndDirectionBetween) {
  FacingSide s = 1;
  EXPECT_EQ(map_FacingBetween(0, 5, 0, 6, s), 2);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(map_FacingBetween(0, 5, 0, 5, s), 8);
  // dx = 3, dy = -1 (a = 124): whole facings give east; half-steps restate (1, 2) as (2, 0).
  FacingSide whole = -1;
  EXPECT_EQ(map_FacingBetween(7, 4, 7, 3, whole), 2);
  EXPECT_EQ(whole, -1);
  FacingSide half = 1;
  EXPECT_EQ(map_FacingBetween(7, 4, 7, 3, half), 2);
  EXPECT_EQ(half, 0);
  FacingSide d = 0;
  EXPECT_EQ(map_FacingBetween(14, 0, 7, 15, d), 7);  // exact diagonal up-left
  EXPECT_EQ(d, 1);
  EXPECT_EQ(map_DirectionBetween(0, 0, 0, 0, 0, 1, 0, 0), 32);
  // Both points lie in the same element, so the direction comes from the pixel offsets alone.
  EXPECT_EQ(map_DirectionBetween(0, 0, 0, 0, 0, 0, 5, 5), 48);
}

TEST_F(GeomTest, LineWalks) {
  int16_t t;
  uint8_t e;
  map_PositionAlongLine(0, 0, 5, 0, 8, t, e);  // 4 elements east
  EXPECT_EQ(t, 1);
  EXPECT_EQ(e, 0);
  // A distance of 0 returns the start.
  map_PositionAlongLine(0, 0, 5, 0, 0, t, e);
  EXPECT_EQ(t, 0);
  map_PositionAlongLine(3, 2, 3, 2, 4, t, e);  // same element
  EXPECT_EQ(t, 3);
  EXPECT_EQ(e, 2);
  int8_t x, y;
  map_PointAlongLine(0, 0, 0, 0, 2, 0, 0, 0, 10.0f, t, e, x, y);  // 50 pixels east
  EXPECT_EQ(t, 1);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(map_InterpolateHeight(0, 0, 10, 2, 0, 10, 1, 0), 10);
  // Halfway between heights 0 and 16: 16 x 8 / 16 = 8. The next call falls instead of rising and
  // gives the same.
  EXPECT_EQ(map_InterpolateHeight(0, 0, 0, 2, 0, 16, 1, 0), 8);
  EXPECT_EQ(map_InterpolateHeight(0, 0, 16, 2, 0, 0, 1, 0), 8);
  // A point in the end's tile takes the end's height whatever its element is.
  EXPECT_EQ(map_InterpolateHeight(0, 0, 4, 2, 0, 16, 2, 3), 16);
}

// The height along a line, ends worked out once, equals the interpolation by the two distances for
// every pair of ends and every point of the 6 x 6 map, the ends' heights in either order, whole-tile
// and off-map positions included.
TEST_F(GeomTest, HeightOnALineEqualsTheInterpolationByDistances) {
  // The order of the early returns matters: a point in the start tile gives vA even when it is the
  // end tile too. D is 0 when an end is off the map, so that check also prevents a division by
  // zero. Points beyond the far end can pass 255 and wrap in the cast: from tile 7, element 15 to
  // tile 14, element 0, D is 3, and tile 35, element 15 is 48 away, so 4 + 36 x 48 / 3 = 580
  // becomes 68.
  auto reference = [](int16_t tA, int8_t eA, uint8_t vA, int16_t tB, int8_t eB, uint8_t vB, int16_t tX, int8_t eX) {
    if (vA == vB || tX == tA || tA == tB) return int(vA);
    if (tB == tX) return int(vB);
    const int m = std::min(vA, vB), D = map_PositionDistance(tA, eA, tB, eB, 0);
    if (D == 0) return int(vA);
    if (vB >= vA) return int(uint8_t(m + (vB - m) * map_PositionDistance(tA, eA, tX, eX, 0) / D));
    return int(uint8_t(m + (vA - m) * map_PositionDistance(tB, eB, tX, eX, 0) / D));
  };
  // -1 stands for the whole tile, measured from element 5, and 16 is one past the last element.
  const int8_t elements[] = {0, 5, 15, -1, 16};
  int checked = 0;
  for (int16_t tA : {int16_t(0), int16_t(7), int16_t(35), int16_t(36)})
    for (int16_t tB : {int16_t(0), int16_t(14), int16_t(29), int16_t(-1)})
      for (int8_t eA : elements)
        for (int8_t eB : elements)
          for (auto [vA, vB] : {std::pair<uint8_t, uint8_t>{4, 40}, {40, 4}, {9, 9}}) {
            MapHeightLine line;
            map_InitHeightLine(line, tA, eA, vA, tB, eB, vB);
            for (int16_t tX = -1; tX <= 36; ++tX)
              for (int8_t eX : elements) {
                // ASSERT stops at the first mismatch, so one wrong formula does not print many
                // thousands of failures.
                ASSERT_EQ(map_HeightOnLine(line, tX, eX), reference(tA, eA, vA, tB, eB, vB, tX, eX))
                    << tA << " " << int(eA) << " " << tB << " " << int(eB) << " " << tX << " " << int(eX);
                ++checked;
              }
          }
  // Guards against loops that run too little to prove anything; the full set is 1200 lines x 38
  // tiles x 5 elements = 228000 checks.
  EXPECT_GT(checked, 100000);
}

TEST_F(GeomTest, Occupancy) {
  map_SetOccupant(7, 5, 0, 1);
  map_SetOccupant(7, 5, 0, 0);
  // Two masks make a count of up to two: the first occupant sets occupied_mask and the second
  // occupied2_mask. The element keeps one side, that of the last occupant accepted.
  EXPECT_EQ(g_mapTiles[7].occupied_mask, 1u << 5);
  EXPECT_EQ(g_mapTiles[7].occupied2_mask, 1u << 5);
  EXPECT_FALSE(map_OccupantSide(7, 5));
  map_SetOccupant(7, 5, 0, 1);  // a third changes nothing
  EXPECT_FALSE(map_OccupantSide(7, 5));
  EXPECT_NE(std::string(map_LastDebugText()).find("28778"), std::string::npos);
  EXPECT_EQ(map_ElementOccupancy(7, 5, -1, 0, 0), 2);
  // The asker's own position is passed here, so it is not counted and only the other occupant
  // remains.
  EXPECT_EQ(map_ElementOccupancy(7, 5, 7, 5, 0), 1);
  map_ClearOccupant(7, 5, 0);
  // Clearing empties the second mask first, so occupied_mask keeps standing for the one who is
  // left.
  EXPECT_EQ(g_mapTiles[7].occupied2_mask, 0u);
  EXPECT_EQ(g_mapTiles[7].occupied_mask, 1u << 5);
  map_ClearOccupant(7, 5, 0);
  map_ClearOccupant(7, 5, 0);  // underflow: nothing changes
  EXPECT_NE(std::string(map_LastDebugText()).find("28777"), std::string::npos);
  // A vehicle at a map corner: footprint steps off the map stay inside it; clearing leaves nothing.
  map_SetOccupant(0, 0, 3, 1);
  // The footprint is 2 x 2: elements 0, 1, 4 and 5 make 0x0033.
  EXPECT_EQ(g_mapTiles[0].vehicle_mask, 0x0033);
  EXPECT_EQ(map_ElementOccupancy(0, 1, 0, 1, 1), 0);  // a vehicle on its own footprint element
  EXPECT_EQ(map_ElementOccupancy(0, 1, 9, 1, 1), 3);
  EXPECT_EQ(map_ElementOccupancy(0, 1, 9, 1, 0), 3);
  map_ClearOccupant(0, 0, 3);
  for (const MapTile& t : g_mapTiles) EXPECT_EQ(t.vehicle_mask, 0u);
  map_MoveOccupant(8, 3, 7, 5, 0, 0, 1);
  EXPECT_EQ(g_mapTiles[7].occupied_mask, 0u);
  EXPECT_TRUE(map_OccupantSide(8, 3));
}

TEST_F(GeomTest, EffectLevels) {
  map_AddEffectLevel(3, 4, 1);
  // The low four bits hold the level and 0x10 comes from the last argument. The mask 0x1F leaves
  // out the higher bits, such as the road bit 0x20, which share the field. Levels stop at 7, so 4
  // + 5 gives 7 below.
  EXPECT_EQ(g_mapTiles[3].tile_flags & 0x1F, 0x14);
  map_AddEffectLevel(3, 5, 0);
  EXPECT_EQ(g_mapTiles[3].tile_flags & 0x0F, 7);
  EXPECT_EQ(map_TileEffectLevel(3), 7 * 64);
  map_AddEffectLevel(3, -7, 0);
  // At level 0 the 0x10 bit is gone as well.
  EXPECT_EQ(g_mapTiles[3].tile_flags & 0x1F, 0);
  map_AddEffectLevel(3, -2, 0);  // lowering an empty tile stays at 0
  EXPECT_EQ(g_mapTiles[3].tile_flags & 0x1F, 0);
}

TEST_F(GeomTest, SmallQueries) {
  EXPECT_EQ(map_HeightBand(5, 5), 0);
  EXPECT_EQ(map_HeightBand(7, 5), 1);
  EXPECT_EQ(map_HeightBand(9, 5), 2);
  EXPECT_EQ(map_HeightBand(10, 5), 3);
  // A first height below the second gives the top band, just as a rise of 5 does, so the arguments
  // cannot be swapped.
  EXPECT_EQ(map_HeightBand(4, 5), 3);
  EXPECT_EQ(map_ElementOnEdge(0, 3), 1);
  EXPECT_EQ(map_ElementOnEdge(2, 11), 1);
  EXPECT_EQ(map_ElementOnEdge(5, 12), 1);
  // A diagonal facing accepts only its corner element: 12 is the south-west corner, while 13 is on
  // the south edge but not in the corner.
  EXPECT_EQ(map_ElementOnEdge(5, 13), 0);
  EXPECT_EQ(map_ElementOnEdge(8, 0), 0);
  int16_t diff = 0;
  EXPECT_EQ(map_ElevationModifier(20, 0, 0, 0, 9, diff), -100);
  EXPECT_EQ(diff, 20);
  EXPECT_EQ(map_ElevationModifier(0, 0, 1, 0, 9, diff), 50);  // d = 10 x -2 / 10 = -2
  EXPECT_EQ(map_ElevationModifier(0, 0, 1, 0, 0, diff), 100);
  EXPECT_EQ(map_ScaleByCurve(128, 511), (128 * 127 * 12) / 128 * 127 / 128);
  uint8_t clamped;
  // 4 + 3 = 7 is past the last column, 5, so the result is held there and clamped is set.
  EXPECT_EQ(map_ClampColumn(4, 3, clamped), 5);
  EXPECT_EQ(clamped, 1);
  EXPECT_EQ(map_ClampRow(4, -5, clamped), 0);
  EXPECT_EQ(clamped, 1);
  EXPECT_EQ(map_ClampRow(4, 1, clamped), 5);
  EXPECT_EQ(clamped, 0);
  // Block (1, 1) covers rows and columns 3 to 5. A place from 0 to 7 is the facing from its
  // centre, and -1 and 9 give the centre itself, tile 28. map_PlaceOfTile is the way back.
  EXPECT_EQ(map_TileOfBlockPlace(1, 1, -1), 4 * 6 + 4);
  EXPECT_EQ(map_TileOfBlockPlace(1, 1, 7), 3 * 6 + 3);
  EXPECT_EQ(map_TileOfBlockPlace(1, 1, 9), 4 * 6 + 4);
  EXPECT_EQ(map_PlaceOfTile(28), -1);
  EXPECT_EQ(map_PlaceOfTile(21), 7);
  EXPECT_EQ(map_PlaceOfTile(23), 1);
  // The 6 x 6 map has 2 x 2 blocks, so south-east of block 0 is block 3.
  EXPECT_EQ(map_BlockIndexToward(0, 3), 3);
  EXPECT_EQ(map_BlockIndexToward(0, 7), -1);
  EXPECT_EQ(map_BlockIndexToward(2, -1), 2);
  EXPECT_TRUE(!map_TileHasBuilding(0));
}

TEST(MapArithmetic, SimulationHelpersAsTheMapUsesThem) {
  // The second argument is a share of 512: positive moves the value towards the top, negative
  // towards 0. Thus 256 goes halfway, from 0 up to 256 or from 256 down to 128, and the result is
  // capped at 511.
  EXPECT_EQ(COM_BlendValue(0, 256), 256);
  EXPECT_EQ(COM_BlendValue(511, 512), 511);
  EXPECT_EQ(COM_BlendValue(256, -256), 128);
  EXPECT_EQ(COM_BlendValue(100, 0), 100);
  EXPECT_EQ(COM_ISqrt(10), 3);  // 10 - 9 = 1 < 2
  EXPECT_EQ(COM_ISqrt(15), 4);  // 15 - 9 = 6 >= 2
  EXPECT_EQ(COM_ISqrt(1), 1);
  // The arcsine in radians times 100, cut towards zero: 1.429 gives 142.
  EXPECT_EQ(COM_ArcSin100(99, 100), 142);
  EXPECT_EQ(COM_ArcSin100(-100, 100), -157);
  EXPECT_EQ(COM_ArcSin100(1, 3), 33);
  EXPECT_EQ(COM_ValueTo127(36), 0);
  EXPECT_EQ(COM_ValueTo127(229), 52);
  // The scale moves in steps, not evenly: one more in the input lifts the result from 52 to 58.
  EXPECT_EQ(COM_ValueTo127(230), 58);
  EXPECT_EQ(COM_ValueTo127(500), 127);
}

}  // namespace
