// The terrain images "TerrainA.stm": every record of the file decoded and its pixels read.
#include "render/gfx_surface.h"
#include "render/view_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  uint32_t sum = 0;
  for (int32_t n = -1; n < 256; ++n) {
    TerrainImage image;
    if (!view_DecodeTerrainImage(data, int32_t(size), n, &image)) continue;
    for (int32_t y = 0; y < image.height && y < 64; ++y)
      for (int32_t x = 0; x < image.width && x < 64; ++x) sum += image.Pixel(x, y);
  }
  return int(sum & 0);
}
