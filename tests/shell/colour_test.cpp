// Pixel formats and colours in both layouts: conversions, the palette and its lookup, the
// interface colour ramps and tint tables.
#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "shell/colour.h"
#include "shell/dd.h"

namespace {

// Starts the display in the given layout, with the palette and interface colours loaded.
class ColourFormat : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dd_Shutdown();
    pf::dsp_SetModes({{800, 600, 16, 60}});
    pf::dsp_SetFormat565(GetParam());
    ASSERT_TRUE(dd_Init());
    ASSERT_EQ(dd_Is555(), !GetParam());
    qd_LoadPalette();
    qd_MakeUiColors();
  }
  void TearDown() override {
    qd_FreePalette();
    dd_Shutdown();
    pf::dsp_SetModes({});
  }
  bool is565() const { return GetParam(); }
};

TEST_P(ColourFormat, RgbTo16InTheDisplaysLayout) {
  struct Case {
    int r, g, b;
    uint16_t p555, p565;
  };
  const Case cases[] = {
      {255, 255, 255, 0x7FFF, 0xFFFF}, {255, 0, 0, 0x7C00, 0xF800},     {0, 255, 0, 0x03E0, 0x07E0},
      {0, 0, 255, 0x001F, 0x001F},     {0, 0, 0, 0x0000, 0x0000},       {7, 3, 7, 0x0000, 0x0000},
      {8, 4, 8, 0x0401, 0x0821},       {128, 128, 128, 0x4210, 0x8410},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qd_RGBTo16(c.r, c.g, c.b), is565() ? c.p565 : c.p555) << c.r << "," << c.g << "," << c.b;
}

TEST_P(ColourFormat, PaletteLookupWithItsFixedEnds) {
  EXPECT_EQ(qd_PaletteColor16(0), 0xFFFF);  // in both layouts
  EXPECT_EQ(qd_PaletteColor16(255), 0);
  // Entry 8 is 7F7F7F; entry 24 full red.
  EXPECT_EQ(qd_PaletteColor16(8), is565() ? 0x7BEF : 0x3DEF);
  EXPECT_EQ(qd_PaletteColor16(24), is565() ? 0xF800 : 0x7C00);
  // An entry replaced after loading: 240 is (159, 159, 159).
  EXPECT_EQ(qd_PaletteColor16(240), qd_RGBTo16(159, 159, 159));
}

TEST_P(ColourFormat, InterfaceColourRamps) {
  const uint16_t k555[10] = {0x0842, 0x1CE7, 0x318C, 0x4A52, 0x6F7B, 0x1000, 0x2C21, 0x4C42, 0x7084, 0x7A52};
  const uint16_t k565[10] = {0x1082, 0x39C7, 0x630C, 0x9492, 0xDEDB, 0x2020, 0x5861, 0x98A2, 0xE124, 0xF492};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(g_uiColors[i], is565() ? k565[i] : k555[i]) << i;
  const uint16_t green555[5] = {0x0461, 0x1102, 0x1DC4, 0x2EA6, 0x4B4D};
  const uint16_t green565[5] = {0x08C1, 0x2222, 0x3B84, 0x5D46, 0x96AD};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g_uiColors[kUiGreen + i], is565() ? green565[i] : green555[i]) << i;
}

TEST_P(ColourFormat, TintTableBlendsEveryPixelTowardTheColour) {
  TintTable none, full, half;
  EXPECT_EQ(none.qd_BuildTintTable(200, 40, 90, 0.0f), &none);
  full.qd_BuildTintTable(200, 40, 90, 1.0f);
  half.qd_BuildTintTable(255, 255, 255, 0.5f);
  const uint32_t size = is565() ? 65536u : 32768u;
  ASSERT_EQ(none.size, size);
  const uint16_t tint = qd_RGBTo16(200, 40, 90);
  for (uint32_t i = 0; i < size; ++i) {
    ASSERT_EQ(none.table[i], i) << i;
    ASSERT_EQ(full.table[i], tint) << i;
  }
  EXPECT_EQ(full.red, 200);
  EXPECT_EQ(full.green, 40);
  EXPECT_EQ(full.blue, 90);
  EXPECT_FLOAT_EQ(full.factor, 1.0f);
  // Half-way to white from black: each field 0.5 x its maximum, truncated.
  EXPECT_EQ(half.table[0], is565() ? uint16_t(15 << 11 | 31 << 5 | 15) : uint16_t(15 << 10 | 15 << 5 | 15));
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, ColourFormat, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

TEST(Palette, ResourceAndReplacedEntries) {
  uint8_t bytes[768];
  qd_ReadPaletteResource(bytes);
  EXPECT_EQ(bytes[61 * 3], 0x66);  // the resource holds (102, 102, 0) at 61
  EXPECT_EQ(bytes[255 * 3], 0);
  EXPECT_EQ(bytes[0] & bytes[1] & bytes[2], 0xFF);
  qd_LoadPalette();
  const PaletteEntry e61 = qd_PaletteEntry(61);
  EXPECT_EQ(e61.red * 65536 + e61.green * 256 + e61.blue, 49 * 65536 + 49 * 256);
  EXPECT_EQ(qd_PaletteRGB(248), 161u | 212u << 8 | 246u << 16);
  EXPECT_EQ(qd_PaletteRGB(16), 0xFFu | 0xF5u << 8 | 0xF5u << 16);  // FFF5F5
  qd_FreePalette();
}

TEST(Palette, RgbToIndex) {
  qd_LoadPalette();
  struct Case {
    uint32_t colorref;
    int32_t index;
  };
  const Case cases[] = {
      {0x000000, 0},                    // black answers the palette's white
      {0xFFFFFF, 255},                  // and white its black
      {0x7F7F7F, 8},   {0x0000FF, 24},  // red (red in the low byte)
      {0x00FF00, 88},                   // green
      {0x9F9F9F, 6},                    // first of the equal entries 6 and 240
      {0x0000FE, 24},                   // no entry holds it: the nearest one
      {0x7E7F80, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(qd_RGBToPaletteIndex(c.colorref), c.index) << std::hex << c.colorref;
  qd_FreePalette();
}

}  // namespace
