// The kit's sample installation: the element database, the map index and every map with its battle data;
// the tiny map's derived tile values checked tile by tile against the analysis rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "map/map.h"
#include "map/map_battle.h"
#include "map/map_file.h"
#include "map_fixture.h"

namespace {

using namespace maptest;

std::vector<std::string> IndexNames() {
  std::vector<uint8_t> mpi;
  std::vector<std::string> names;
  if (!data_ReadWholeFile(GameDir() + "/Maps/Index.mpi", mpi) || mpi.size() != size_t(kMapIndexSlots) * 9) return names;
  for (int i = 0; i < kMapIndexSlots; ++i)
    names.emplace_back(reinterpret_cast<const char*>(&mpi[size_t(i) * 9]),
                       strnlen(reinterpret_cast<const char*>(&mpi[size_t(i) * 9]), 9));
  return names;
}

TEST(SampleMaps, EveryIndexedMapLoadsWithItsBattleData) {
  const auto names = IndexNames();
  ASSERT_EQ(names.size(), 44u);
  int sizes[3][2] = {};
  for (int slot = 0; slot < kMapIndexSlots; ++slot) {
    ASSERT_TRUE(LoadSample(names[size_t(slot)])) << names[size_t(slot)];
    EXPECT_EQ(g_mapHeader.tileCount, g_mapHeader.rows * g_mapHeader.columns);
    BattleData bd;
    ASSERT_TRUE(map_ReadBattleDataFile(GameDir() + "/Maps/" + names[size_t(slot)] + ".btd", bd));
    EXPECT_EQ(bd.map_index, slot);
    EXPECT_EQ(std::string(bd.map_name), names[size_t(slot)]);
    bool entry[2] = {}, victory = false;
    for (const MapPoint& p : bd.points) {
      if (p.value <= 0) continue;
      EXPECT_LT(p.block_column, g_mapHeader.columns / 3);
      EXPECT_LT(p.block_row, g_mapHeader.rows / 3);
      if (p.value == 50)
        entry[p.block_column < g_mapHeader.columns / 6 ? 0 : 1] = true;
      else
        victory = true;
    }
    EXPECT_TRUE(entry[0] && entry[1] && victory) << names[size_t(slot)];
    if (slot < 3) sizes[slot][0] = g_mapHeader.columns, sizes[slot][1] = g_mapHeader.rows;
  }
  EXPECT_EQ(sizes[0][0], 9);
  EXPECT_EQ(sizes[2][0], 98);
  EXPECT_EQ(sizes[2][1], 98);
  map_FindSpecialElements();  // the kit's foxhole and gun-pit types
  EXPECT_EQ(FoxholeElement, 14);
  EXPECT_EQ(GunPitElement, 15);
  EXPECT_EQ(FoxholeElement2, 16);
  EXPECT_EQ(GunPitElement2, 17);
  EXPECT_GE(g_elementTypes.size(), 118u);  // the weather types 2, 35, 92, 117 and their mud, 4
  // Nothing of the kit's ground is meant to explode: every type gives some cover from above, so a
  // burst on it stays an ordinary burst and sets nothing off around it.
  for (size_t i = 0; i < g_elementTypes.size(); ++i)
    EXPECT_GE(g_elementTypes[i].overhead_value, 1) << i << " " << g_elementTypes[i].label;
  // Foot routes cross whatever a crouched soldier can enter, and a team sneaking along its route goes
  // prone: ground open to a crouched soldier is open to a prone one too.
  for (size_t i = 0; i < g_elementTypes.size(); ++i)
    if (g_elementTypes[i].stance_move[1] > 0) {
      EXPECT_GT(g_elementTypes[i].stance_move[0], 0) << i << " " << g_elementTypes[i].label;
    }
  map_FreeMap();
}

// The values a tile of 16 equal elements of type T gets by the analysis rules.
void ExpectUniform(const MapTile& t, const ElementType& T, int index) {
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(t.move_value[c], T.vehicle_move[c] && !T.IsWall() ? T.vehicle_move[c] * 4 + 1 : 0) << index;
    if (T.vehicle_move[c] == 0) {
      EXPECT_EQ(t.blocked[c], 255) << index;
    }
  }
  EXPECT_EQ(t.foot_move, (T.stance_move[1] ? T.stance_move[1] : 50) * 4) << index;
  EXPECT_EQ(t.foot_blocked, T.stance_move[1] ? 0 : 255) << index;
  EXPECT_EQ(t.top_height, uint8_t(T.height + 12 * T.level)) << index;
  EXPECT_EQ(t.hazardous, (T.flags2 & kElem2Hazard) ? 1 : 0) << index;
  EXPECT_EQ(t.tile_flags & 0x20, (T.flags & kElemRoad) ? 0x20 : 0) << index;
  EXPECT_EQ(t.building_exits, 0) << index;
  EXPECT_EQ(t.rough_cost, std::min(16 * T.rough_cost, 128)) << index;
  const int32_t V = 16 * T.cover_value[1], W = 16 * T.cover_factor[1];
  const int32_t H = (T.flags & kElemSolid) ? 0 : 16 * T.conceal_value[1];
  auto blend1 = [](int32_t a) { return std::clamp(a >= 1 ? 1 + ((511 * a) >> 9) : 1 - ((-a) >> 9), 0, 511); };
  EXPECT_EQ(t.cover[0], blend1((V + 10 * W) / 32)) << index;
  EXPECT_EQ(t.conceal[0], blend1((H + V) / 16)) << index;
}

TEST(SampleMaps, TinyMapTileByTile) {
  ASSERT_TRUE(LoadSample("tinymap"));
  const char* grid[9] = {"..hh.....", ".T..=..W.", "....=....", ".HH.=.~~.", ".HH.===D.",
                         "....=.~~.", ".ss.=....", "...c=.mm.", "....=...."};
  ASSERT_EQ(g_mapHeader.columns, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const int i = y * 9 + x;
      const MapTile& t = g_mapTiles[size_t(i)];
      const char ch = grid[y][x];
      bool uniform = true;
      for (int e = 1; e < 16; ++e) uniform = uniform && t.element_types[e] == t.element_types[0];
      if (std::strchr(".=W~Dcm", ch)) {
        ASSERT_TRUE(uniform) << i;
        ExpectUniform(t, g_elementTypes[size_t(t.element_types[0])], i);
      } else if (ch == 'H') {
        EXPECT_TRUE(t.building_exits & 0x10) << i;  // the doorstep on the south side
        EXPECT_LT(t.building_exits, 256) << i;
        EXPECT_EQ(t.building_level, 0) << i;
        EXPECT_EQ(t.move_value[4], 6 * 4 + 1) << i;  // vehicles count only the two doorstep elements
        EXPECT_EQ(t.near_building_mask, 0xFFFF) << i;
        EXPECT_EQ(t.top_height, 30) << i;
      } else if (ch == 'T') {
        EXPECT_EQ(t.top_height, 30) << i;
        EXPECT_EQ(t.move_value[0], (12 * 10) * 4 / 12 + 1) << i;  // guns pass only the grass around the tree
        EXPECT_EQ(t.blocked[0], 0xFF) << i;                       // every 3 x 3 square of the tile holds a tree element
      } else if (ch == 's' || ch == 'h') {
        const uint16_t wallRow = ch == 's' ? 0x00F0 : 0x000F;
        int32_t sum = 0;
        int16_t count = 0;
        EXPECT_EQ(map_BlockedElements(int16_t(i), 0, sum, count), wallRow) << i;
        EXPECT_EQ(count, 12) << i;
        if (ch == 's') {
          EXPECT_EQ(t.blocked[0] & 0x11, 0x11) << i;
        }  // a wall across the tile bars N and S
      }
      // Heights are the source's digit times two on every element.
      EXPECT_EQ(t.heights[15], t.heights[0]) << i;
    }
  EXPECT_EQ(g_mapTiles[4 * 9 + 8].heights[0], 4);
  // Neighbours of the houses see them; the tile east of both does not reach past two elements.
  EXPECT_EQ(g_mapTiles[3 * 9 + 3].near_building_mask, 0x3333);
  map_FreeMap();
}

// One walk priced for the four movement classes at once gives each class what its own walk gives,
// also where the line is closed to some classes and open to others.
TEST(SampleMaps, OneWalkPricesEveryClassAsItsOwnWalk) {
  ASSERT_TRUE(LoadSample("tinymap"));
  const int8_t types[4] = {1, 12, 10, 15};
  int mixed = 0;
  for (int16_t a = 0; a < 81; ++a)
    for (int16_t b = 0; b < 81; b = int16_t(b + 2))
      for (int8_t e : {int8_t(5), int8_t(0), int8_t(15)}) {
        int32_t costs[4];
        map_MoveCostsBetween(types, 4, a, b, e, int8_t(15 - e), costs);
        int open = 0;
        for (int c = 0; c < 4; ++c) {
          ASSERT_EQ(costs[c], map_MoveCostBetween(types[c], a, b, e, int8_t(15 - e))) << a << " " << b << " " << c;
          open += costs[c] > 0;
        }
        mixed += open > 0 && open < 4;
      }
  EXPECT_GT(mixed, 50);
  map_FreeMap();
}

}  // namespace

namespace {

TEST(SampleMaps, PreviewWithoutAGameRecord) {
  MapPreview p;
  ASSERT_TRUE(map_ReadMapPreview(nullptr, p, 1));
  EXPECT_EQ(p.map_index, 1);
  EXPECT_STREQ(p.map_name, "rivervil");
  EXPECT_EQ(p.info.columns, 36);
  EXPECT_STREQ(p.info.name, "River Village");
  EXPECT_EQ(p.points[1].value, 100);
  EXPECT_GT(std::strlen(p.briefing[0]), 0u);
  EXPECT_EQ(p.victory_owner[0], p.grid[0]);  // both the local side
  EXPECT_EQ(map_SlotMapName(2), "longvaly");
  EXPECT_EQ(map_SlotMapName(44), "");
}

}  // namespace

namespace {

TEST(SampleMaps, MapFilesAreFoundInAnyCase) {
  ASSERT_TRUE(LoadSample("tinymap"));
  map_FreeMap();
  EXPECT_EQ(map_LoadMapFile(GameDir() + "\\MAPS\\TinyMap.TXT"), 1);
  EXPECT_EQ(g_mapHeader.tileCount, 81);
  MapInfo info;
  EXPECT_EQ(map_ReadMapHeader(GameDir() + "\\maps\\LONGVALY.txt", info), 1);
  EXPECT_EQ(info.rows, 98);
  EXPECT_EQ(map_ReadMapHeader(GameDir() + "\\maps\\nosuchmap.txt", info), -1);  // left out, nothing shown
  map_FreeMap();
}

}  // namespace
