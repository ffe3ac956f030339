// The map text: its header, then the whole map with its tile lines, then (once a map is laid out) the
// same bytes read as the tile lines of a stream; the map is freed after each input.
#include <cstdio>
#include <string>

#include "fuzz/support.h"
#include "map/map.h"
#include "map/map_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz::Init();
    return map_LoadElementTypes() == 1;
  }();
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  MapInfo info;
  map_ParseMapHeader(text, info);
  if (map_LoadMapText(text, "fuzz.txt") == 1 && size > 0) {
    if (std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb")) {
      map_ReadTiles(f, "fuzz.txt", data[0] & 1);
      std::fclose(f);
    }
  }
  map_FreeMap();
  return 0;
}
