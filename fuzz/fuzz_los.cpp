// The sight table ".los" of a map: the first two bytes give the map's size in blocks (a map of that
// size is laid out first and kept while the size stays), the rest is the table (bit 7 of the first
// byte: fitted to the size the map asks for, so that the contents are reached).
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/maptext.h"
#include "fuzz/support.h"
#include "map/loc.h"
#include "map/los.h"
#include "map/map.h"
#include "map/map_file.h"
#include "map/map_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz::Init();
    std::atexit(map_FreeBlockInfo);  // the fixture's blocks hold their sight sets until the end
    return map_LoadElementTypes() == 1;
  }();
  (void)ready;
  if (size < 2) return 0;
  const int blockColumns = 1 + (data[0] & 7), blockRows = 1 + (data[1] & 7);
  // The map and its blocks are the harness's fixture, laid out again only when the size changes
  // (the loading call builds the blocks, here without a table file).
  static int laidOut = -1;
  if (laidOut != blockColumns * 16 + blockRows) {
    map_FreeBlockInfo();
    map_FreeMap();
    laidOut = -1;
    if (map_ParseMapText(fuzz::MapText(3 * blockColumns, 3 * blockRows)).result != 1) return 0;
    fuzz::Remove("Maps/f.los");
    los_LoadTable(map_MapsPath("f"));
    laidOut = blockColumns * 16 + blockRows;
  }
  std::vector<uint8_t> table(data + 2, data + size);
  if (data[0] & 0x80) table.resize(los_TableBytes(blockRows, blockColumns));
  if (los_ReadTable(table.data(), table.size(), int8_t(blockRows), int8_t(blockColumns))) {
    const int blocks = blockRows * blockColumns;
    for (int a = 0; a < blocks; ++a)
      for (int b = 0; b < blocks; ++b) los_BlockSees(a, b, a & 1, b & 1);
  }
  return 0;
}
