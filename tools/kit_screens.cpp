// Writes the two credits bitmaps of the settings sheet into Graphics\: dark pages with rows of
// light bars standing for lines of names, each page in its own colour.
#include <cstdint>
#include <vector>

#include "platform/sheet/sheet.h"
#include "tools/kit.h"

namespace {

std::vector<uint8_t> CreditsPage(int width, int height, uint32_t ink, uint32_t seed) {
  std::vector<uint32_t> rgb(static_cast<size_t>(width) * height, 0x101018);
  uint32_t r = seed;
  for (int line = 0; line * 24 + 40 < height - 40; ++line) {
    r = r * 1103515245u + 12345u;
    const int length = 80 + static_cast<int>((r >> 16) % 220);
    const int x0 = (width - length) / 2, y0 = 40 + line * 24;
    for (int y = y0; y < y0 + 10; ++y)
      for (int x = x0; x < x0 + length; ++x) rgb[static_cast<size_t>(y) * width + x] = ink;
  }
  return pf::bmp_Encode24(width, height, rgb);
}

void WriteCredits(const kit::Context& ctx) {
  const std::vector<uint8_t> first = CreditsPage(400, 900, 0xE0D090, 7);
  const std::vector<uint8_t> second = CreditsPage(400, 640, 0x90C0E0, 11);
  kit::WriteFile(ctx.install / "Graphics" / "ACredits.bmp", first.data(), first.size());
  kit::WriteFile(ctx.install / "Graphics" / "MCredits.bmp", second.data(), second.size());
}

kit::Step step("credits", 50, &WriteCredits);

}  // namespace
