// The benches' sample maps: the installation folder and the load of one map with its block records.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/report.h"
#include "map/los.h"
#include "map/map.h"
#include "map/map_file.h"

namespace bench {

// Tiny 9 x 9, medium 36 x 36 and largest 98 x 98.
inline const char* const kMaps[3] = {"tinymap", "rivervil", "longvaly"};

inline std::string GameDir() {
  const char* d = std::getenv("QV5_GAME_DIR");
  return d ? d : "game";
}

inline std::string MapPath(int which) { return GameDir() + "/Maps/" + kMaps[which]; }

// The element types, the map and its sight table; 1 when the table was read too.
inline bool LoadSampleMap(int which) {
  map_InitOffsetTables();
  map_InitAngleTables();
  std::vector<uint8_t> bytes;
  if (!data_ReadWholeFile(GameDir() + "/Data/Base/Elements.kdb", bytes) ||
      !map_DecodeElementTypes(bytes.data(), bytes.size(), g_elementTypes))
    return false;
  g_mapHeader.elementTypeCount = int16_t(g_elementTypes.size());
  if (!data_ReadWholeFile(MapPath(which) + ".txt", bytes)) return false;
  if (map_ParseMapText(std::string(bytes.begin(), bytes.end())).result != 1) return false;
  return los_LoadTable(MapPath(which)) == 1;
}

}  // namespace bench
