// The map element table "Elements.kdb".
#include "map/map_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ElementType> out;
  map_DecodeElementTypes(data, size, out);
  return 0;
}
