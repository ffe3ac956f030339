// The map index "Index.mpi" of the maps folder, read over an index of known names, which an index
// that does not read must leave in place.
#include <cstdlib>
#include <string>
#include <vector>

#include "data/game_types.h"
#include "data/op.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  static const std::vector<uint8_t> fixture = [] {
    std::vector<uint8_t> b(kMapSlots * kMapIndexRecordSize, 0);
    for (int slot = 0; slot < kMapSlots; ++slot) b[size_t(slot) * kMapIndexRecordSize] = uint8_t('a' + slot % 26);
    return b;
  }();
  fuzz::Put("Maps/Index.mpi", fixture.data(), fixture.size());
  if (!db_ReadMapIndex()) std::abort();
  fuzz::Put("Maps/Index.mpi", data, size);
  if (db_ReadMapIndex()) {
    for (int slot = -1; slot <= 100; ++slot) db_MapIndexName(slot);
  } else {
    for (int slot = 0; slot < kMapSlots; ++slot)
      if (db_MapIndexName(slot) != std::string(1, char('a' + slot % 26))) std::abort();  // the names in place changed
  }
  return 0;
}
