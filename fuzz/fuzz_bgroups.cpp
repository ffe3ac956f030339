// The battle-group type table "BGroups.kdb".
#include "data/bgroup.h"
#include "data/kdb.h"

// Decodes the input under the battle-group layout and builds the types only if that succeeds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KdbFile file;
  if (kdb_Decode(data, size, bg_TypeLayout(), file) != KdbStatus::Ok) return 0;
  std::vector<BattleGroupType> out;
  bg_DecodeTypes(file, out);
  return 0;
}
