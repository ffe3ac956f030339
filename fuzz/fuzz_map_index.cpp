// The map index "Index.mpi" of the maps folder.
#include "data/op.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::Put("Maps/Index.mpi", data, size);
  if (db_ReadMapIndex())
    for (int slot = -1; slot <= 100; ++slot) db_MapIndexName(slot);
  return 0;
}
