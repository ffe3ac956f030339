// The force pool table "FPools.kdb".
#include "data/fpool.h"
#include "data/kdb.h"

// Decodes the input under the pool layout and builds the pool types only if that succeeds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KdbFile file;
  if (kdb_Decode(data, size, fp_PoolLayout(), file) != KdbStatus::Ok) return 0;
  std::vector<ForcePoolType> out;
  fp_BuildPoolTypes(file, out);
  return 0;
}
