// Writes the two credits bitmaps of the settings sheet into Graphics\: dark pages with rows of
// light bars standing for lines of names, each page in its own colour.
#include <cstdint>
#include <vector>

#include "platform/sheet/sheet.h"
#include "kit/kit.h"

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

namespace {

// The scenario editor's group icons: 54 icons of 33 x 29 pixels side by side on white (the
// transparent colour). Icons 0..26 are side 0's (olive), 27..53 side 1's (grey); each carries its
// number within its side as large squares of nine and small dots.
void WriteUnitIcons(const kit::Context& ctx) {
  constexpr int kW = 33, kH = 29, kCount = 54;
  std::vector<uint32_t> rgb(static_cast<size_t>(kW) * kCount * kH, 0xFFFFFF);
  auto put = [&](int x, int y, uint32_t c) { rgb[static_cast<size_t>(y) * kW * kCount + x] = c; };
  for (int icon = 0; icon < kCount; ++icon) {
    const int left = icon * kW;
    const uint32_t fill = icon <= 26 ? 0x6B8E23 : 0x707880, edge = 0x202020, mark = 0xF0E8C0;
    for (int y = 2; y < kH - 2; ++y)
      for (int x = 2; x < kW - 2; ++x) put(left + x, y, (y == 2 || y == kH - 3 || x == 2 || x == kW - 3) ? edge : fill);
    const int number = icon % 27;
    for (int k = 0; k < number / 9; ++k)
      for (int y = 6; y < 12; ++y)
        for (int x = 0; x < 6; ++x) put(left + 6 + k * 8 + x, y, mark);
    for (int k = 0; k < number % 9; ++k)
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) put(left + 6 + k * 3 + x, 17 + y, mark);
  }
  const std::vector<uint8_t> bytes = pf::bmp_Encode24(kW * kCount, kH, rgb);
  kit::WriteFile(ctx.install / "Graphics" / "uniticons.bmp", bytes.data(), bytes.size());
}

kit::Step iconsStep("unit icons", 51, &WriteUnitIcons);

}  // namespace
