// The registry store file: opened and its values queried; nothing is written back.
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "platform/registry/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::Put("registry.txt", data, size);
  std::string why;
  if (pf::RegKey* key = pf::regkey_Open(&why)) {
    uint32_t type = 0;
    std::vector<uint8_t> value;
    for (const char* name : {"", "a", "Path", "Version", "InstallPath", "Player"})
      pf::regkey_Query(key, name, &type, &value);
    pf::regkey_Close(key);
  }
  return 0;
}
