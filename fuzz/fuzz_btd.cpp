// The battle data ".btd": decoded from bytes, then read as a file for the map preview, whose map
// name, taken from the file, must stay inside the maps folder: a map text planted beside the maps
// folder ("x.txt", 77 columns) must never be read.
#include <cstdlib>
#include <cstring>

#include "fuzz/support.h"
#include "map/map.h"
#include "map/map_battle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool planted = [] {
    fuzz::Init();
    const char header[] = "10\r\nOutside the maps folder\r\n77\r\n9\r\n0\r\n0\r\n";
    fuzz::Put("x.txt", reinterpret_cast<const uint8_t*>(header), sizeof header - 1);
    return true;
  }();
  (void)planted;
  BattleData bd;
  map_DecodeBattleData(data, size, bd);
  fuzz::Put("Maps/f.btd", data, size);
  MapPreview preview;
  const std::string maps = (fuzz::Root() / "Maps").string() + "/";
  if (map_ReadMapPreviewFor(maps + "f.btd", maps, nullptr, nullptr, 0, preview) && preview.info.columns == 77)
    std::abort();  // the preview read a map text outside the maps folder
  return 0;
}
