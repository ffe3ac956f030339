// Helpers of the map tests: small element tables and map texts made in memory, and the kit's sample maps.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "data/report.h"
#include "map/map.h"
#include "map/map_file.h"

namespace maptest {

// Element ids of the small test table.
enum : int16_t {
  kOpen = 0,
  kNoVehicle = 1,
  kFootBlock = 2,
  kWall = 3,
  kInterior = 4,
  kHazard = 5,
  kRoad = 6,
  kRock = 7
};

inline std::vector<ElementType> SmallTable() {
  std::vector<ElementType> t(8);
  for (auto& e : t) {
    for (int i = 0; i < 3; ++i) e.stance_move[i] = 10;
    for (int i = 0; i < 5; ++i) e.vehicle_move[i] = 10;
    e.damaged_type = -1;
    e.replace_type = -1;
  }
  for (int i = 0; i < 5; ++i) t[kNoVehicle].vehicle_move[i] = 0;
  t[kFootBlock].stance_move[1] = 0;
  t[kWall].flags = kElemBuilding | kElemWallBit;
  t[kWall].stance_move[1] = 0;
  t[kInterior].flags = kElemBuilding;
  t[kHazard].flags2 = kElem2Hazard;
  t[kRoad].flags = kElemRoad;
  t[kRock].stance_move[1] = 0;
  return t;
}

// A map text of the given size; tile i gets types[i] (16 ids) or all kOpen; heights h.
inline std::string MapText(int columns, int rows, const std::vector<std::vector<int>>& types = {}, int h = 0) {
  std::string s =
      "10\r\nTest map\r\n" + std::to_string(columns) + "\r\n" + std::to_string(rows) + "\r\n0\r\n0\r\n&\r\n";
  for (int t = 0; t < columns * rows; ++t) {
    s += std::to_string(t);
    for (int e = 0; e < 16; ++e)
      s +=
          " " + std::to_string(size_t(t) < types.size() && !types[size_t(t)].empty() ? types[size_t(t)][size_t(e)] : 0);
    for (int e = 0; e < 16; ++e) s += " " + std::to_string(h);
    s += "\r\n";
  }
  return s + "#\r\n";
}

// 16 element ids: `fill` everywhere except the elements of mask, which get `other`.
inline std::vector<int> Tile(int fill, uint16_t mask = 0, int other = 0) {
  std::vector<int> v(16, fill);
  for (int e = 0; e < 16; ++e)
    if (mask & (1u << e)) v[size_t(e)] = other;
  return v;
}

inline void UseTable(const std::vector<ElementType>& t) {
  g_elementTypes = t;
  g_mapHeader.elementTypeCount = int16_t(t.size());
  map_InitOffsetTables();
  map_InitAngleTables();
}

inline std::string GameDir() {
  const char* d = std::getenv("QV5_GAME_DIR");
  return d ? d : "game";
}

// Loads the kit's element table and one of its maps (by name); true when both read.
inline bool LoadSample(const std::string& mapName) {
  map_InitOffsetTables();
  map_InitAngleTables();
  std::vector<uint8_t> kdb;
  if (!data_ReadWholeFile(GameDir() + "/Data/Base/Elements.kdb", kdb)) return false;
  if (!map_DecodeElementTypes(kdb.data(), kdb.size(), g_elementTypes)) return false;
  g_mapHeader.elementTypeCount = int16_t(g_elementTypes.size());
  std::vector<uint8_t> text;
  if (!data_ReadWholeFile(GameDir() + "/Maps/" + mapName + ".txt", text)) return false;
  return map_ParseMapText(std::string(text.begin(), text.end())).result == 1;
}

}  // namespace maptest
