// Element types, the battle-map file and the tile analysis.
#include <gtest/gtest.h>

#include "data/kdb.h"
#include "map/map.h"
#include "map/map_file.h"
#include "map_fixture.h"

namespace {

using namespace maptest;

// Checks the path from element-type records and map text to analysed tiles. SetUp installs the
// eight-record table before a parse, because tile lines are checked against it and the analysis
// takes costs and flags from it. The parser leaves its results in the global header, tiles and
// blocks, which the tests then read directly, and TearDown frees the map so that no tiles carry
// over.
struct MapFileTest : ::testing::Test {
  void SetUp() override { UseTable(SmallTable()); }
  void TearDown() override { map_FreeMap(); }
  MapTile& At(int t) { return g_mapTiles[size_t(t)]; }
};

TEST_F(MapFileTest, ElementTypeRecordRoundTripsAtItsOffsets) {
  ElementType t;
  std::snprintf(t.label, sizeof t.label, "Hedge");
  t.height = 8;
  t.cover_value[2] = 77;
  t.conceal_value[3] = -5;
  t.stance_move[1] = 34;
  t.vehicle_move[4] = 40;
  t.flags = 0x22;
  t.flags3 = 1;
  t.level = 2;
  t.replace_type = 3;
  t.damaged_type = -1;
  t.overlay_image = 152;
  uint8_t b[kElementTypeSize];
  map_EncodeElementType(t, b);
  // Raw byte positions are checked as well as the round trip, since an encoder and decoder that
  // shared a wrong offset would still agree with each other.
  EXPECT_EQ(b[25], 8);
  EXPECT_EQ(b[36], 77);
  EXPECT_EQ(b[72], 0xFB);
  EXPECT_EQ(b[92], 34);
  EXPECT_EQ(b[116], 40);
  EXPECT_EQ(b[128], 0x22);
  EXPECT_EQ(b[130], 1);
  EXPECT_EQ(b[140], 2);
  EXPECT_EQ(b[146], 3);
  EXPECT_EQ(b[148], 0xFF);
  EXPECT_EQ(b[152], 152);
  ElementType back;
  map_DecodeElementType(b, back);
  EXPECT_STREQ(back.label, "Hedge");
  EXPECT_EQ(back.conceal_value[3], -5);
  EXPECT_EQ(back.damaged_type, -1);
  EXPECT_EQ(back.overlay_image, 152);
}

TEST_F(MapFileTest, DatabaseRefusesDamageAndTypesOutsideTheTable) {
  std::vector<ElementType> types = SmallTable();
  KdbFile f;
  f.count = int32_t(types.size());
  f.records.resize(types.size() * kElementTypeSize);
  for (size_t i = 0; i < types.size(); ++i) map_EncodeElementType(types[i], &f.records[i * kElementTypeSize]);
  const KdbLayout layout{KdbCount::I16, kElementTypeSize, 0, 32767};
  auto bytes = kdb_Encode(layout, f);
  std::vector<ElementType> out;
  EXPECT_TRUE(map_DecodeElementTypes(bytes.data(), bytes.size(), out));
  EXPECT_EQ(out.size(), types.size());
  EXPECT_FALSE(map_DecodeElementTypes(bytes.data(), bytes.size() - 3, out));  // short file
  // With eight records the valid ids are 0 to 7, so 8 is the first one refused. The -1 in the
  // other records means no damaged type and passes, as the successful decode above shows.
  types[2].damaged_type = 8;                                                  // beyond the table
  map_EncodeElementType(types[2], &f.records[2 * kElementTypeSize]);
  bytes = kdb_Encode(layout, f);
  EXPECT_FALSE(map_DecodeElementTypes(bytes.data(), bytes.size(), out));
}

TEST_F(MapFileTest, SpecialElementsAreTheLastFlaggedRecords) {
  std::vector<ElementType> t(6);
  t[1].flags2 = kElem2Foxhole;
  t[2].flags2 = kElem2Foxhole | kElem2GunPit;
  t[4].flags2 = kElem2Foxhole2;
  t[5].flags3 = kElem3GunPit2;
  g_elementTypes = t;
  map_FindSpecialElements();
  // Records 1 and 2 both carry the foxhole flag and the later one is kept. Record 2 also serves as
  // the gun pit, so one record can fill two roles.
  EXPECT_EQ(FoxholeElement, 2);
  EXPECT_EQ(GunPitElement, 2);
  EXPECT_EQ(FoxholeElement2, 4);
  EXPECT_EQ(GunPitElement2, 5);
}

TEST_F(MapFileTest, OffsetTables) {
  map_InitOffsetTables();
  // Bits are element numbers in a 4 x 4 tile, row by row. Element 0 touches 1, 4 and 5, which
  // makes 0x0032; element 15 touches 10, 11 and 14. Neighbours across the tile border are not in
  // the mask.
  EXPECT_EQ(ElementNeighbourMask[0], 0x0032);
  EXPECT_EQ(ElementNeighbourMask[15], 0x4C00);
  EXPECT_EQ(RingOffsetTable[0].count, 1);
  const int16_t r1[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
  ASSERT_EQ(RingOffsetTable[1].count, 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(RingOffsetTable[1].d[i][0], r1[i][0]);
    EXPECT_EQ(RingOffsetTable[1].d[i][1], r1[i][1]);
  }
  ASSERT_EQ(RingOffsetTable[2].count, 16);
  // Ring n holds 8n offsets, clockwise from straight north. For ring 2 that is (0,-2), (1,-2),
  // (2,-2), then (2,-1) at index 3.
  EXPECT_EQ(RingOffsetTable[2].d[3][0], 2);
  EXPECT_EQ(RingOffsetTable[2].d[3][1], -1);
  EXPECT_EQ(RingOffsetTable[2].d[15][0], -1);
  EXPECT_EQ(RingOffsetTable[2].d[15][1], -2);
  ASSERT_EQ(RingOffsetTable[3].count, 24);
  EXPECT_EQ(RingOffsetTable[3].d[4][0], 3);
  EXPECT_EQ(RingOffsetTable[3].d[4][1], -2);
  EXPECT_EQ(RingOffsetTable[3].d[21][0], -3);
  EXPECT_EQ(RingOffsetTable[3].d[21][1], -3);
}

TEST_F(MapFileTest, HeaderReader) {
  MapInfo info;
  EXPECT_EQ(map_ParseMapHeader(
                "10\r\nA name that is longer than forty-nine characters, cut there\r\n12\r\n9\r\n77\r\n3\r\n", info),
            1);
  // The name is cut to 49 characters, and the numbers after it still parse from their own lines.
  EXPECT_EQ(std::string(info.name).size(), 49u);
  EXPECT_EQ(info.columns, 12);
  EXPECT_EQ(info.rows, 9);
  EXPECT_EQ(info.value5, 77);
  EXPECT_EQ(info.value6, 3);
  EXPECT_EQ(map_ParseMapHeader("11\r\nx\r\n", info), -1);
  // A text of one line has no name line: the header reads as empty (the sanitizer build catches a copy
  // from the missing line's null data).
  EXPECT_EQ(map_ParseMapHeader("10", info), 1);
  EXPECT_STREQ(info.name, "");
  // info is reused from the calls above, where columns was 12, so the 0 shows that the old value
  // does not survive a header without that line.
  EXPECT_EQ(info.columns, 0);
}

TEST_F(MapFileTest, SizesAndBlocks) {
  ASSERT_EQ(map_ParseMapText(MapText(98, 98)).result, 1);
  EXPECT_EQ(g_mapHeader.tileCount, 9604);
  // Blocks are the tile count divided by 9 with the remainder dropped: 9604 / 9 gives 1067, and
  // the 35 tiles of the 7 x 5 map below give 3.
  EXPECT_EQ(g_mapHeader.blockCount, 1067);
  EXPECT_EQ(g_mapBlocks.size(), 1067u);
  ASSERT_EQ(map_ParseMapText(MapText(7, 5)).result, 1);
  EXPECT_EQ(g_mapHeader.blockCount, 3);
}

TEST_F(MapFileTest, BadFilesGiveTheirTexts) {
  const std::string good = MapText(3, 3);
  auto replaceLine = [&](int lineNo, const std::string& with) {
    std::string s = good;
    size_t at = 0;
    for (int i = 0; i < lineNo; ++i) at = s.find("\r\n", at) + 2;
    return s.replace(at, s.find("\r\n", at) - at, with);
  };
  auto dropTileLine = [&](int tileLine) {  // removes the tile line of that index
    std::string s = good;
    // The line break before the number and the space after it keep the search from matching inside
    // another line. Dropping the last tile, 8, leaves the others in order, so only the count is
    // wrong.
    const size_t at = s.find("\r\n" + std::to_string(tileLine) + " ") + 2;
    return s.erase(at, s.find("\r\n", at) + 2 - at);
  };
  std::string extra = good;
  // The added line is numbered 9, the next in order after tiles 0 to 8, so it fails as one tile
  // too many and not as out of order.
  extra.insert(extra.find("#"), "9 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\r\n");
  struct Case {
    std::string name, text;
    int32_t expect;
  } cases[] = {
      {"version 11", replaceLine(0, "11"), kTextMapVersion},
      {"99 columns", MapText(99, 1), kTextMapBad},
      {"100 rows", MapText(1, 100), kTextMapBad},
      {"negative columns", replaceLine(2, "-3"), kTextMapBad},
      {"out of order", replaceLine(9, "5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"),
       kTextMapBad},
      {"type beyond table", replaceLine(8, "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 8 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"),
       kTextMapBad},
      {"negative type", replaceLine(8, "1 -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"),
       kTextMapBad},
      {"height 255", replaceLine(8, "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 255 0 0 0 0 0 0 0 0 0"),
       kTextMapBad},
      {"height 256", replaceLine(8, "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 256 0 0 0 0 0 0 0 0 0"),
       kTextMapBad},
      {"short line", replaceLine(8, "1 0 0 0 0"), kTextMapBad},
      {"damaged number", replaceLine(8, "1 0 0 0 0 0 0 x 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"),
       kTextMapBad},
      {"one line short", dropTileLine(8), kTextMapTileCount},
      {"one line too many", extra, kTextMapTooManyTiles},
  };
  for (const Case& c : cases) EXPECT_EQ(map_ParseMapText(c.text).text, c.expect) << c.name;
  // 254 is the highest height accepted; 255 is refused above although it would fit in a byte.
  EXPECT_EQ(
      map_ParseMapText(replaceLine(8, "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 254 0 0 0 0 0 0 0 0 0")).result,
      1);
  EXPECT_EQ(map_ParseMapText(good.substr(0, good.size() - 3)).result, 1);  // ends without the "#" line
}

TEST_F(MapFileTest, TileLinesWithOneHeight) {
  // This parse gives the map its two tiles, which the direct call to map_ParseTileLines below then
  // fills.
  ASSERT_EQ(map_ParseMapText(MapText(2, 1)).result, 1);
  const std::vector<std::string_view> lines = {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 6 7",
                                               "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 254", "#"};
  // With 0 as the last argument a line has 18 numbers: the index, 16 types and one height that is
  // copied to all 16 elements. With 1 it needs 33, a height for each element.
  ASSERT_EQ(map_ParseTileLines(lines, 0, 0).result, 1);
  EXPECT_EQ(g_mapTiles[0].heights[15], 7);
  EXPECT_EQ(g_mapTiles[0].element_types[15], 6);
  EXPECT_EQ(g_mapTiles[1].heights[3], 254);
  EXPECT_EQ(map_ParseTileLines(lines, 0, 1).text, kTextMapBad);  // 18 numbers are short of 33
}

TEST_F(MapFileTest, VehicleClassBlockedEverywhere) {
  ASSERT_EQ(map_ParseMapText(MapText(3, 3, {{}, {}, {}, {}, Tile(kNoVehicle)})).result, 1);
  EXPECT_EQ(At(4).move_value[2], 0);
  // A class that cannot enter has move value 0 and all eight facing bits set in its blocked mask.
  EXPECT_EQ(At(4).blocked[2], 255);
  EXPECT_EQ(At(0).move_value[2], 16 * 10 * 4 / 16 + 1);
  EXPECT_EQ(At(0).blocked[2], 0);
}

TEST_F(MapFileTest, VehiclePassageWithOnlyTheNorthWestSquareOpen) {
  // E = 0xF888: a 3 x 3 open square in the north-west corner.
  for (int nb : {kOpen, kNoVehicle}) {
    std::vector<std::vector<int>> tiles(9, Tile(nb));
    tiles[4] = Tile(kOpen, 0xF888, kNoVehicle);
    ASSERT_EQ(map_ParseMapText(MapText(3, 3, tiles)).result, 1);
    // The blocked elements are the east column and south row, so only north (bit 0), west (bit 6)
    // and north-west (bit 7) stay open, leaving 0x3E. Open and blocked neighbours give the same
    // result.
    EXPECT_EQ(At(4).blocked[0], 0xFF & ~(0x01 | 0x40 | 0x80)) << "neighbours " << nb;
  }
}

TEST_F(MapFileTest, FootBlockedTileIsSealed) {
  std::vector<int> t = Tile(kFootBlock);
  t[5] = kOpen;
  t[0] = kRock;
  ASSERT_EQ(map_ParseMapText(MapText(3, 3, {{}, {}, {}, {}, t})).result, 1);
  EXPECT_EQ(At(4).foot_blocked, 255);
  EXPECT_EQ(At(4).element_types[5], kFootBlock);  // the most frequent impassable type wins
  EXPECT_EQ(At(4).element_types[0], kRock);
  // An impassable element counts as 50: 14 foot blocks, one rock and the open element make 760,
  // times 4 / 16 is 190. After the seal the open element would count 50 too and the result would
  // be 200.
  EXPECT_EQ(At(4).foot_move, (14 * 50 + 50 + 10) * 4 / 16);  // computed before the seal
  EXPECT_EQ(At(0).foot_blocked, 0);
}

TEST_F(MapFileTest, BuildingExits) {
  // A 3 x 3 map all interior: the centre tile finds no way out.
  std::vector<std::vector<int>> tiles(9, Tile(kInterior));
  ASSERT_EQ(map_ParseMapText(MapText(3, 3, tiles)).result, 1);
  // Bits 0 to 7 stand for the facings with an exit. 256 and 512 lie above them and mark a tile
  // without one, 512 being the case where the tile holds a wall element.
  EXPECT_EQ(At(4).building_exits, 256);
  EXPECT_EQ(At(4).building_level, 0);
  tiles[4][6] = kWall;
  ASSERT_EQ(map_ParseMapText(MapText(3, 3, tiles)).result, 1);
  EXPECT_EQ(At(4).building_exits, 512);
  tiles[4][6] = kInterior;
  tiles[5] = Tile(kOpen);  // the east neighbour is outside
  ASSERT_EQ(map_ParseMapText(MapText(3, 3, tiles)).result, 1);
  // Bit 2 is facing 2, east. map_BuildingExitToward reads the same bits, so facing 6 gives 0.
  EXPECT_EQ(At(4).building_exits, 0x04);
  EXPECT_EQ(map_BuildingExitToward(4, 2), 1);
  EXPECT_EQ(map_BuildingExitToward(4, 6), 0);
  EXPECT_EQ(At(5).building_exits, 0);
  EXPECT_EQ(At(5).building_level, -1);
  // Walls on the east edge, then outside: the wall is stepped over.
  tiles[4] = Tile(kInterior, 0x8888, kWall);
  ASSERT_EQ(map_ParseMapText(MapText(3, 3, tiles)).result, 1);
  // Only the east bit is tested here; the mask leaves the other bits out of the check.
  EXPECT_EQ(At(4).building_exits & 0x04, 0x04);
}

TEST_F(MapFileTest, TileTotalsAndMasks) {
  std::vector<int> t = Tile(kRoad, 0x0007, kHazard);  // 13 road elements, 3 hazards
  ASSERT_EQ(map_ParseMapText(MapText(3, 3, {{}, {}, {}, {}, t, Tile(kInterior)})).result, 1);
  EXPECT_EQ(At(4).tile_flags & 0x20, 0x20);
  EXPECT_EQ(At(4).hazardous, 1);
  EXPECT_EQ(At(0).tile_flags & 0x20, 0);
  // Elements of tile 4 within two element steps of tile 5's building elements.
  EXPECT_EQ(At(4).near_building_mask, 0xCCCC);
  EXPECT_EQ(At(5).near_building_mask, 0xFFFF);
  // Clearing the hazards in play re-analyses without touching the load-time masks.
  g_mapTiles[4].element_types[0] = g_mapTiles[4].element_types[1] = kRoad;
  map_AnalyseTile(4, 0, 0);
  // Element 2 is still a hazard, so a single one does not make the tile hazardous, while the three
  // at load did.
  EXPECT_EQ(At(4).hazardous, 0);
  EXPECT_EQ(At(4).near_building_mask, 0xCCCC);
}

TEST_F(MapFileTest, WeatherTurnsFieldsToMud) {
  std::vector<ElementType> t(118);
  for (auto& e : t) e.damaged_type = e.replace_type = -1;
  t[4].rough_cost = 7;
  UseTable(t);
  // The weather must be set before the parse, because the types are exchanged while the map loads.
  g_battleWeather = 3;
  const bool ok = map_ParseMapText(MapText(1, 1, {Tile(2, 0x000F, 35)})).result == 1;
  // Reset before the ASSERT, which returns from the test on failure and would leave the weather at
  // 3 for later tests.
  g_battleWeather = 0;
  ASSERT_TRUE(ok);
  for (int e = 0; e < 16; ++e) EXPECT_EQ(At(0).element_types[e], 4);
  // The sum over 16 elements is capped at 128; here 7 x 16 = 112 stays below the cap.
  EXPECT_EQ(At(0).rough_cost, 7 * 16 > 128 ? 128 : 7 * 16);
}

}  // namespace
