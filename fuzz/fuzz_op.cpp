// An operation file (operation and campaign definitions).
#include "data/op.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OperationDef def;
  op_DecodeFile(data, size, def);
  op_FreeEntryLists(def);
  return 0;
}
