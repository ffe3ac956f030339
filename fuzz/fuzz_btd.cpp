// The battle data ".btd": decoded from bytes, then read as a file for the map preview (whose map
// name, taken from the file, must stay inside the maps folder).
#include <cstring>

#include "fuzz/support.h"
#include "map/map.h"
#include "map/map_battle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  BattleData bd;
  map_DecodeBattleData(data, size, bd);
  fuzz::Put("Maps/f.btd", data, size);
  MapPreview preview;
  const std::string maps = (fuzz::Root() / "Maps").string() + "/";
  map_ReadMapPreviewFor(maps + "f.btd", maps, nullptr, nullptr, 0, preview);
  return 0;
}
