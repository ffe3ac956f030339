// The map text: its header, then the whole map with its tile lines, then (once a map is laid out) the
// same bytes read as the tile lines of a stream. A small map is in place before each input: a text
// or tile lines that do not read must leave it as it was. The map is freed after each input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/maptext.h"
#include "fuzz/support.h"
#include "map/map.h"
#include "map/map_file.h"

namespace {
// The map in place: its sizes and its tile records (the same records, not a copy).
struct MapShape {
  int16_t rows, columns, tiles, blocks;
  const MapTile* tileRecords;
  size_t tileCount;
  bool operator==(const MapShape&) const = default;
};
MapShape Shape() {
  return MapShape{g_mapHeader.rows,       g_mapHeader.columns, g_mapHeader.tileCount,
                  g_mapHeader.blockCount, g_mapTiles.data(),   g_mapTiles.size()};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz::Init();
    return map_LoadElementTypes() == 1;
  }();
  static const std::string fixture = fuzz::MapText(6, 3);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  MapInfo info;
  map_ParseMapHeader(text, info);
  if (map_LoadMapText(fixture, "fixture.txt") != 1) std::abort();
  const MapShape before = Shape();
  if (map_LoadMapText(text, "fuzz.txt") == 1 && size > 0) {
    if (std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb")) {
      const MapShape loaded = Shape();
      const std::vector<MapTile> tiles = g_mapTiles;
      const bool read = map_ReadTiles(f, "fuzz.txt", data[0] & 1) == 1;
      if (!read &&
          (g_mapTiles.size() != loaded.tileCount ||
           (!tiles.empty() && std::memcmp(g_mapTiles.data(), tiles.data(), tiles.size() * sizeof(MapTile)) != 0)))
        std::abort();  // tile lines that did not read changed the tiles
      std::fclose(f);
    }
  } else if (!(Shape() == before)) {
    std::abort();  // a text that did not read replaced the map in place
  }
  map_FreeMap();
  return 0;
}
