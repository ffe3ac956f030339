// The interposer's bridge framing: the launcher header in front of a relayed datagram.
#include "lanbridge/launcher_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  lan::LauncherHeader h;
  lan::launcher_Read(data, int(size), h);
  return 0;
}
