// Gadget graphics (".gdg"): the sets and images of any bytes, converted to 5-6-5 when the first
// byte is odd; every image's pixels and sizes read.
#include <vector>

#include "shell/gdg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  gdg_UseGraphicsBytes(bytes.data(), bytes.size(), data[0] & 1);
  const uint32_t sets = gdg_SetCount();
  for (uint32_t s = 0; s < sets && s < 256; ++s) {
    gdg_ImageTable(s);
    Rect r;
    gdg_GetImageRect(s, &r);
    const uint32_t images = gdg_ImageCount(s);
    for (uint32_t i = 0; i < images && i < 256; ++i) {
      ImageSize is;
      gdg_GetImageEntry(s, i, &is);
      gdg_ImageSize(s, i);
      gdg_ImagePixels(s, i);
    }
  }
  gdg_ClearGraphics();
  return 0;
}
