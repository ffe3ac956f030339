// A soldier name list ("<code>Names.txt"): names drawn from it for every nation's marks.
#include "data/names.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::Put("Data/Base/FZNames.txt", data, size);
  const std::string path = (fuzz::Root() / "Data/Base/FZNames.txt").string();
  db_ClearUsedNames();
  for (int i = 0; i < 4; ++i) {
    SoldierBody body;
    db_PickNameFromList(path, uint8_t(i % kNations), body);
  }
  db_ClearUsedNames();
  return 0;
}
