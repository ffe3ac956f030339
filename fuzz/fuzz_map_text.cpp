// The map text: its header, then the whole map with its tile lines; the map is freed after each input.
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
  map_ParseMapText(text);
  map_FreeMap();
  return 0;
}
