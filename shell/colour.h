// Pixel formats and colours: the 16-bit pixel in the display's layout, the 256-entry palette
// with its 16-bit lookup, the interface colour ramps and tint tables.
#pragma once
#include <cstdint>
#include <memory>

// 16 bits, 5-5-5 (bit 15 zero) or 5-6-5 as the display decides at start-up.
using Pixel = uint16_t;

struct PaletteEntry {
  uint8_t red, green, blue;
};

constexpr int kPaletteSize = 256;
constexpr int kPaletteWhite = 0;    // index of white
constexpr int kPaletteBlack = 255;  // index of black
// Palette lookup result when no entry holds a colour (mapped to the nearest entry instead).
constexpr int kPaletteNoEntry = 256;

// Interface colours: three ramps of five in one array, grey, red, green.
constexpr int kUiRampLength = 5;
constexpr int kUiGrey = 0, kUiRed = 5, kUiGreen = 10;
extern Pixel g_uiColors[15];

// Loads the palette (resource "clut" 1000, 18 entries replaced) and builds its 16-bit lookup.
void qd_LoadPalette();
void qd_FreePalette();
// red | green << 8 | blue << 16 of an entry (0..255).
uint32_t qd_PaletteRGB(int32_t index);
// 0xFFFF for index 0, 0 for 255, else the lookup entry.
Pixel qd_PaletteColor16(int32_t index);
// 0 for black (0), 255 for white (0xFFFFFF), else the first exactly matching entry, or the nearest.
int32_t qd_RGBToPaletteIndex(uint32_t colorref);
Pixel qd_RGBTo16(int32_t red, int32_t green, int32_t blue);
void qd_MakeUiColors();
// The palette entry (0..255) as loaded; for the drawing layer and tests.
// The compiled-in palette resource "clut" 1000 as it is stored (768 bytes).
void qd_ReadPaletteResource(uint8_t out[768]);
PaletteEntry qd_PaletteEntry(int32_t index);

// A table that shades every display pixel toward a colour; indexed by a display pixel.
struct TintTable {
  std::unique_ptr<Pixel[]> table;         // 32,768 entries (5-5-5) or 65,536 (5-6-5)
  uint16_t red = 0, green = 0, blue = 0;  // 8-bit components of the tint
  float factor = 0;                       // share of the tint, 0..1
  uint32_t size = 0;                      // entries in table

  // Allocates and fills the table for the display's layout; returns this record.
  TintTable* qd_BuildTintTable(int32_t red, int32_t green, int32_t blue, float factor);
};
