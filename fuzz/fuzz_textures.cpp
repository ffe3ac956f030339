// The textures of the gun, hull, wreck and flame archives: a ".tex" file (first byte even), every
// tilt case that fits read at both ends of its pixels, or a flame texture (odd) with its pixels read.
#include <cstdlib>
#include <vector>

#include "render/gfx_quad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 24)) return 0;
  uint32_t sum = 0;
  if ((data[0] & 1) == 0) {
    TexFile tex;
    if (!gfx_DecodeTexFile(data + 1, size - 1, &tex)) return 0;
    for (int32_t c = 0; c < kTexTiltCases; ++c) {
      if (!gfx_TexCaseFits(tex, c)) continue;
      const size_t first = size_t(tex.offset[c]) / 2, n = size_t(tex.size[c][0]) * size_t(tex.size[c][1]);
      if (first + n > tex.pixels.size()) std::abort();  // a case said to fit lies outside the pixels
      sum += tex.pixels[first] + tex.pixels[first + n - 1];
    }
  } else {
    int32_t w = 0, h = 0, ax = 0, ay = 0;
    std::vector<uint16_t> pixels;
    if (!gfx_DecodeFlameTexture(data + 1, size - 1, &w, &h, &ax, &ay, &pixels)) return 0;
    if (w <= 0 || h <= 0 || pixels.size() != size_t(w) * size_t(h)) std::abort();
    sum += pixels.front() + pixels.back();
  }
  return int(sum & 0);
}
