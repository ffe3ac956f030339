// The resource file parser: any text, then every string of the first numbers looked up.
#include <string>

#include "platform/resource/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  pf::ResourceLibrary* library = pf::rsc_Parse(text, &error);
  if (library) {
    char buf[64];
    for (int n = 0; n < 64; ++n) pf::rsc_LoadString(library, n, buf, int(sizeof buf));
    pf::rsc_Free(library);
  }
  return 0;
}
