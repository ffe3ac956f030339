// Battle data files, the control grid rules and the sides' map edges.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "map/map.h"
#include "map/map_battle.h"
#include "map/map_file.h"
#include "map_fixture.h"

namespace {

using namespace maptest;

uint8_t CellOf(const uint8_t* g, int c, int r) { return g[c * kGridSize + r]; }

struct BattleTest : ::testing::Test {
  void SetUp() override { UseTable(SmallTable()); }
  void TearDown() override { map_FreeMap(); }
  void Map(int columns, int rows) {
    ASSERT_EQ(map_ParseMapText(MapText(columns, rows)).result, 1);
    bd.info.columns = int16_t(columns);
    bd.info.rows = int16_t(rows);
  }
  BattleData bd;
  uint8_t grid[kGridCells];
  uint8_t owners[kMapPoints] = {};
};

TEST_F(BattleTest, FileCodecKeepsOffsetsAndRefusesBadFiles) {
  bd.header = 0x01020304;
  bd.map_index = 7;
  bd.points[3].block_column = 4;
  bd.points[3].block_row = 9;
  bd.points[3].value = 50;
  bd.points[3].link = 254;
  std::snprintf(bd.points[3].name, sizeof bd.points[3].name, "%s", "Bridge");
  std::snprintf(bd.map_name, sizeof bd.map_name, "%s", "MAPNAME");
  std::snprintf(bd.briefing[1], sizeof bd.briefing[1], "%s", "Axis text");
  std::vector<uint8_t> b(kBtdFileSize);
  map_EncodeBattleData(bd, b.data());
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[4], 7);
  EXPECT_EQ(b[5 + 3 * 32], 4);
  EXPECT_EQ(b[5 + 3 * 32 + 4], 50);
  EXPECT_EQ(b[5 + 3 * 32 + 29], 254);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[5 + 3 * 32 + 8])), "Bridge");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[517])), "MAPNAME");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[4622])), "Axis text");
  BattleData back;
  ASSERT_TRUE(map_DecodeBattleData(b.data(), b.size(), back));
  EXPECT_STREQ(back.map_name, "mapname");  // lower case when read
  EXPECT_EQ(back.points[3].value, 50);
  EXPECT_EQ(back.points[3].link, 254);
  EXPECT_STREQ(back.briefing[1], "Axis text");
  // Names without a terminator are cut at their field's end.
  std::memset(&b[5 + 32 * 2 + 8], 'x', 20);
  std::memset(&b[517], 'Y', 9);
  ASSERT_TRUE(map_DecodeBattleData(b.data(), b.size(), back));
  EXPECT_EQ(std::strlen(back.points[2].name), 20u);
  EXPECT_EQ(std::strlen(back.map_name), 9u);
  EXPECT_FALSE(map_DecodeBattleData(b.data(), b.size() - 1, back));
  b[4] = 44;
  EXPECT_FALSE(map_DecodeBattleData(b.data(), b.size(), back));
}

TEST_F(BattleTest, AttackerThroughOneEntryPoint) {
  Map(90, 90);  // 30 x 30 blocks
  bd.points[0].block_column = 0;
  bd.points[0].block_row = 15;
  map_FillControlGrid(grid, bd, owners, 0, 255);
  EXPECT_EQ(bd.entry_point[0], 0);
  EXPECT_EQ(bd.entry_point[1], 255);
  for (int c = 0; c < 30; ++c)
    for (int r = 0; r < 30; ++r) {
      const bool inner = c <= 3 && r >= 12 && r <= 18, outer = c <= 6 && r >= 9 && r <= 21;
      EXPECT_EQ(CellOf(grid, c, r), inner ? 0 : outer ? 2 : 1) << c << "," << r;
    }
}

TEST_F(BattleTest, MarkingAtASmallEdge) {
  std::memset(grid, 9, sizeof grid);
  map_MarkGridSquare(grid, 0, 5, 6, 12, 1);  // W / 3 = 2: half-width 2
  EXPECT_EQ(CellOf(grid, 2, 3), 1);
  EXPECT_EQ(CellOf(grid, 2, 2), 9);
  EXPECT_EQ(CellOf(grid, 3, 5), 9);
  std::memset(grid, 9, sizeof grid);
  map_MarkGridSquare(grid, 0, 5, 6, 12, 2);  // value 2: 2 + 1 = 3
  EXPECT_EQ(CellOf(grid, 3, 2), 2);
  EXPECT_EQ(CellOf(grid, 4, 5), 9);
  EXPECT_EQ(CellOf(grid, 0, 9), 9);
  std::memset(grid, 9, sizeof grid);
  map_MarkGridSquare(grid, 10, 10, 33, 33, 0);  // inside: 3
  EXPECT_EQ(CellOf(grid, 7, 13), 0);
  EXPECT_EQ(CellOf(grid, 6, 10), 9);
}

TEST_F(BattleTest, BothEntryPointsAndNone) {
  Map(36, 36);
  bd.points[0] = MapPoint{0, 6, 50, {}, 0, 255};
  bd.points[1] = MapPoint{11, 6, 50, {}, 0, 255};
  map_FillControlGrid(grid, bd, owners, 0, 1);
  EXPECT_EQ(CellOf(grid, 5, 6), 2);
  EXPECT_EQ(CellOf(grid, 3, 6), 0);
  EXPECT_EQ(CellOf(grid, 8, 6), 1);
  owners[0] = 1;
  owners[1] = 2;  // a point held by nobody marks nothing
  map_FillControlGrid(grid, bd, owners, 255, 255);
  EXPECT_EQ(CellOf(grid, 0, 6), 1);
  EXPECT_EQ(CellOf(grid, 11, 6), 2);
}

TEST_F(BattleTest, ApplyAndUpdateAfterADefeat) {
  Map(18, 18);  // 6 x 6 blocks
  std::memset(grid, 2, sizeof grid);
  grid[0] = 0;
  grid[1 * kGridSize + 0] = 1;
  map_ApplyControlGrid(grid, 6, 6);
  EXPECT_EQ(g_mapBlocks[0].held[0], 1);
  EXPECT_EQ(g_mapBlocks[1].held[1], 1);
  EXPECT_EQ(g_mapBlocks[2].held[0] + g_mapBlocks[2].held[1], 0);
  uint8_t current[kGridCells], slot[kGridCells];
  map_UpdateControlGridFor(12, bd, current, slot);
  for (int c = 0; c < kGridSize; ++c)
    for (int r = 0; r < kGridSize; ++r) EXPECT_EQ(CellOf(slot, c, r), (c < 6 && r < 6) ? 1 : 2);
  for (const MapBlock& b : g_mapBlocks) EXPECT_EQ(b.held[1], 1);
}

TEST_F(BattleTest, UpdateTakesSurroundedBlocks) {
  Map(15, 15);  // 5 x 5 blocks, no victory locations, no cover
  uint8_t current[kGridCells], slot[kGridCells];
  std::memset(grid, 1, sizeof grid);
  grid[2 * kGridSize + 2] = 0;  // one side-0 block inside side 1's ground
  map_ApplyControlGrid(grid, 5, 5);
  map_UpdateControlGridFor(1, bd, current, slot);
  EXPECT_EQ(CellOf(slot, 2, 2), 1);  // all 8 neighbours held by the other side
  // A block held by nobody next to few side-1 blocks stays free.
  std::memset(grid, 2, sizeof grid);
  grid[0] = 1;
  map_ApplyControlGrid(grid, 5, 5);
  map_UpdateControlGridFor(1, bd, current, slot);
  EXPECT_EQ(CellOf(slot, 2, 2), 2);
  EXPECT_EQ(CellOf(slot, 0, 0), 1);  // an owner with no enemy around keeps its block
}

TEST_F(BattleTest, UpdateGivesAFreeBlockToAStrongNeighbourhood) {
  Map(15, 15);  // 5 x 5 blocks
  uint8_t current[kGridCells], slot[kGridCells];
  std::memset(grid, 2, sizeof grid);
  const int held0[5][2] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {1, 3}};
  for (int i = 0; i < 5; ++i) {
    grid[held0[i][0] * kGridSize + held0[i][1]] = 0;
    bd.points[i] = MapPoint{uint8_t(held0[i][0]), uint8_t(held0[i][1]), 100, {}, 0, 255};
  }
  map_ApplyControlGrid(grid, 5, 5);
  map_UpdateControlGridFor(1, bd, current, slot);
  EXPECT_EQ(CellOf(slot, 2, 2), 0);  // victory neighbours of side 0 and none of side 1
  EXPECT_EQ(CellOf(slot, 1, 1), 0);  // victory blocks keep their owner
  EXPECT_EQ(std::memcmp(current, slot, kGridCells), 0);
  // One side-1 victory neighbour is enough to keep side 0 out.
  grid[3 * kGridSize + 3] = 1;
  bd.points[5] = MapPoint{3, 3, 100, {}, 0, 255};
  map_ApplyControlGrid(grid, 5, 5);
  map_UpdateControlGridFor(1, bd, current, slot);
  EXPECT_EQ(CellOf(slot, 2, 2), 2);
}

TEST_F(BattleTest, MoraleDefeat) {
  Map(36, 36);
  for (int i = 0; i < 4; ++i) bd.points[i] = MapPoint{uint8_t(2 * i), 3, 100, {}, 0, 255};
  uint8_t o[kMapPoints] = {0, 0, 1, 1};
  int32_t given[2];
  const int32_t start[2] = {500, 500};
  uint8_t code = 9;
  const int32_t now80_40[2] = {400, 200};
  map_ResolveMoraleDefeatFor(code, now80_40, start, bd, o, given);
  EXPECT_EQ(given[1], 2);  // percentages 80 and 40: k = 2
  EXPECT_EQ(given[0], 0);
  EXPECT_EQ(code, 13);  // side 1 holds only 2 points: it has lost the battle
  uint8_t o2[kMapPoints] = {0, 0, 1, 1, 0, 0};
  bd.points[4] = MapPoint{10, 3, 100, {}, 0, 255};
  bd.points[5] = MapPoint{11, 3, 100, {}, 0, 255};
  o2[2] = 1, o2[3] = 1;
  uint8_t o3[kMapPoints] = {1, 1, 1, 0, 0, 0};
  code = 10;
  const int32_t now70_60[2] = {300, 350};  // 60 and 70: side 0 the loser, diff 10 -> k = 1
  map_ResolveMoraleDefeatFor(code, now70_60, start, bd, o3, given);
  EXPECT_EQ(code, 10);
  EXPECT_EQ(given[0], 1);
  EXPECT_EQ(o3[3], 2);  // the loser's point nearest to the winner's points is given up
  EXPECT_EQ(o3[4], 0);
  EXPECT_EQ(g_mapBlocks[size_t(3 * 12 + 6)].held[1], 1);  // and the ground around it
  const int32_t zero[2] = {0, 0};
  code = 9;
  map_ResolveMoraleDefeatFor(code, now80_40, zero, bd, o2, given);  // no start cohesion: shares 0
  EXPECT_EQ(code, 12);
  code = 3;
  map_ResolveMoraleDefeatFor(code, now80_40, start, bd, o2, given);
  EXPECT_EQ(given[0] + given[1], 0);
}

TEST_F(BattleTest, OwnersOfAMap) {
  int32_t values[kMapPoints] = {100, 0, 50};
  uint8_t o[kMapPoints] = {0, 2, 0};
  EXPECT_EQ(map_MapOwnerFor(o, values), 0);
  o[2] = 1;
  EXPECT_EQ(map_MapOwnerFor(o, values), 2);
  const int32_t none[kMapPoints] = {};
  EXPECT_EQ(map_MapOwnerFor(o, none), 255);
  map_SetMapOwnerFor(grid, o, values, 1);
  EXPECT_EQ(o[0], 1);
  EXPECT_EQ(o[1], 2);
  EXPECT_EQ(CellOf(grid, 32, 32), 1);
  bd.points[0] = MapPoint{3, 4, 100, {}, 0, 255};
  grid[3 * kGridSize + 4] = 0;
  map_VictoryOwnersFromGridFor(bd, grid, o);
  EXPECT_EQ(o[0], 0);
}

TEST_F(BattleTest, SideEdges) {
  Map(90, 90);
  ExitRect r[2];
  map_ComputeSideEdgesFor(bd, owners, 255, 255, r);
  EXPECT_EQ(EdgeFacing[1], 2);
  EXPECT_EQ(r[1].x1, 89);
  EXPECT_EQ(r[1].x2, 89);
  EXPECT_EQ(r[1].y1, 42);
  EXPECT_EQ(r[1].y2, 50);
  EXPECT_EQ(EdgeFacing[0], 6);
  EXPECT_EQ(r[0].x1, 0);
  EXPECT_EQ(r[0].x2, 0);
  EXPECT_EQ(r[0].y1, 42);
  // A side's own value-50 point decides; corners and clipping.
  bd.points[2] = MapPoint{0, 0, 50, {}, 0, 255};
  bd.points[3] = MapPoint{29, 29, 50, {}, 0, 255};
  owners[2] = 0;
  owners[3] = 1;
  map_ComputeSideEdgesFor(bd, owners, 255, 255, r);
  EXPECT_EQ(EdgeFacing[0], 7);
  EXPECT_EQ(EdgeFacing[1], 3);
  EXPECT_EQ(r[1].x1, 85);
  EXPECT_EQ(r[1].y2, 89);
  bd.points[4] = MapPoint{0, 0, 100, {}, 0, 255};
  bd.points[4].block_column = 1;
  map_ComputeSideEdgesFor(bd, owners, 4, 255, r);  // top edge at column 1: x clipped at 0
  EXPECT_EQ(EdgeFacing[0], 0);
  EXPECT_EQ(r[0].x1, 0);
  EXPECT_EQ(r[0].x2, 8);
}

}  // namespace

namespace {

// The preview reads the map's text named by the ".btd": a stored name that is not a plain map name
// ("../x", a separator, a drive colon) never reaches a path, so the header stays empty.
TEST(BattlePreview, OnlyAPlainStoredNameReadsTheMapText) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("qv5_preview_" + std::to_string(::getpid()));
  fs::create_directories(root / "maps");
  const std::string header = "10\r\nOutside the maps folder\r\n12\r\n9\r\n0\r\n0\r\n";
  for (const char* f : {"x.txt", "maps/plain.txt"}) std::ofstream(root / f) << header;
  struct Case {
    const char* name;
    int16_t columns;
  } cases[] = {{"plain", 12}, {"../x", 0}, {"..", 0}, {"a/b", 0}, {"c:x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BattleData bd;
    std::snprintf(bd.map_name, sizeof bd.map_name, "%s", c.name);
    std::vector<uint8_t> b(kBtdFileSize);
    map_EncodeBattleData(bd, b.data());
    std::ofstream(root / "m.btd", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    MapPreview p;
    ASSERT_TRUE(
        map_ReadMapPreviewFor((root / "m.btd").string(), (root / "maps").string() + "/", nullptr, nullptr, 0, p));
    EXPECT_EQ(p.info.columns, c.columns);
  }
  fs::remove_all(root);
}

}  // namespace
