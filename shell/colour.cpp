// Pixel formats and colours: palette, its 16-bit lookup, interface colours and tint tables.
#include "shell/colour.h"

#include <cstdlib>
#include <cstring>

#include "shell/dd.h"

// All zero until qd_MakeUiColors fills it, which has to wait until the display layout is known.
Pixel g_uiColors[15];

namespace {

// The palette resource "clut" 1000: 256 entries of red, green, blue.
constexpr const char* kClutRows[16] = {
    "FFFFFFEFEFEFDFDFDFCFCFCFBFBFBFAFAFAF9F9F9F8F8F8F7F7F7F6F6F6F5F5F5F4F4F4F3F3F3F2F2F2F1F1F1F0F0F0F",
    "FFF5F5FFD7D7FFB8B8FF9999FF7A7AFF5C5CFF3D3DFF1E1EFF0000E10000C20000A30000850000660000470000280000",
    "FFFAF5FFEBD7FFDCB8FFCC99FFBD7AFFAE5CFF9E3DFF8F1EFF7F00E17000C26100A35100854200663300472300281400",
    "FFFFF5FFFFD7FFFFB8FFFF99FFFF7AFFFF5CFFFF3DFFFF1EFFFF00E1E100C2C200A3A300858500666600474700282800",
    "FAFFF5EBFFD7DCFFB8CCFF99BDFF7AAEFF5C9EFF3D8FFF1E80FF0070E10061C20051A300428500336600234700142800",
    "F5FFF5D7FFD7B8FFB899FF997AFF7A5CFF5C3DFF3D1EFF1E00FF0000E10000C20000A300008500006600004700002800",
    "F5FFFAD7FFEBB8FFDC99FFCC7AFFBD5CFFAE3DFF9E1EFF8F00FF8000E17000C26100A351008542006633004723002814",
    "F5FFFFD7FFFFB8FFFF99FFFF7AFFFF5CFFFF3DFFFF1EFFFF00FFFF00E1E100C2C200A3A3008585006666004747002828",
    "F5FAFFD7EBFFB8DCFF99CCFF7ABDFF5CAEFF3D9EFF1E8FFF0080FF0070E10061C20051A3004285003366002347001428",
    "F5F5FFD7D7FFB8B8FF9999FF7A7AFF5C5CFF3D3DFF1E1EFF0000FF0000E10000C20000A3000085000066000047000028",
    "FAF5FFEBD7FFDCB8FFCC99FFBD7AFFAE5CFF9E3DFF8F1EFF8000FF7000E16100C25100A3420085330066230047140028",
    "FFF5FFFFD7FFFFB8FFFF99FFFF7AFFFF5CFFFF3DFFFF1EFFFF00FFE100E1C200C2A300A3850085660066470047280028",
    "FFF5FAFFD7EBFFB8DCFF99CCFF7ABDFF5CAEFF3D9EFF1E8FFF007FE10070C20061A30051850042660033470023280014",
    "FF6666FF9C66FFB366FFD966FFFF7FEEFF7FE0FF7FCEFF7FBFFF7F80FF7F6161385A5A3253532D4C4C28454522FFFFFF",
    "FF0000FF5B00FF7F00FFBF00FFFF00DFFF00BFFF009FFF007FFF0000FF003D3D1B3535162E2D0F27270A1F2003FFFFFF",
    "BF0000BF4300BF5F00BF9000BFBF00A6BF0090BF0076BF0060BF0000BF00FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000000",
};

// One palette entry that replaces the resource's colour at the same index.
struct Override {
  int index;
  PaletteEntry colour;
};
constexpr Override kOverrides[18] = {
    {61, {49, 49, 0}},      {208, {178, 209, 165}}, {209, {238, 192, 9}}, {210, {104, 122, 37}},
    {211, {152, 222, 79}},  {212, {99, 159, 40}},   {239, {81, 81, 101}}, {240, {159, 159, 159}},
    {241, {128, 128, 128}}, {242, {100, 100, 100}}, {243, {80, 80, 80}},  {244, {63, 63, 63}},
    {245, {45, 45, 45}},    {246, {144, 27, 10}},   {247, {77, 92, 11}},  {248, {161, 212, 246}},
    {249, {250, 100, 0}},   {250, {159, 48, 32}},
};

// Takes 0-9 and capital A-F only: 'B' gives 66 - 65 + 10 = 11, but a small 'a' would give 42. The
// rows above must therefore stay in capitals.
int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

PaletteEntry* g_palette = nullptr;  // owned, 256 entries; null until loaded
// Built by qd_LoadPalette and not cleared by qd_FreePalette, so qd_PaletteColor16 still answers
// after the palette is freed.
Pixel g_lookup[kPaletteSize];

// Every read of a single entry goes through here, so a palette that is not loaded or an index out
// of range gives black.
PaletteEntry Entry(int32_t index) {
  if (!g_palette || index < 0 || index >= kPaletteSize) return {0, 0, 0};
  return g_palette[index];
}

}  // namespace

// Copies the compiled-in palette resource (768 bytes) into out.
void qd_ReadPaletteResource(uint8_t out[768]) {
  // Each row has 96 digits, which make 48 bytes or 16 entries of three. Byte i of a row lands at
  // row * 48 + i, so the third row starts at byte 96.
  for (int row = 0; row < 16; ++row)
    for (int i = 0; i < 48; ++i)
      out[row * 48 + i] = uint8_t(HexDigit(kClutRows[row][2 * i]) * 16 + HexDigit(kClutRows[row][2 * i + 1]));
}

void qd_LoadPalette() {
  uint8_t bytes[768];
  qd_ReadPaletteResource(bytes);
  // A second load reuses the array, so it neither leaks nor moves.
  if (!g_palette) g_palette = new PaletteEntry[kPaletteSize];
  for (int i = 0; i < kPaletteSize; ++i) g_palette[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  // The replacements go in before the lookup is built, so the 16-bit colours include them.
  for (const Override& o : kOverrides) g_palette[o.index] = o.colour;
  for (int i = 0; i < kPaletteSize; ++i)
    g_lookup[i] = qd_RGBTo16(g_palette[i].red, g_palette[i].green, g_palette[i].blue);
}

// May be called twice or without a load. The null pointer makes Entry answer black and lets a
// later qd_LoadPalette allocate again.
void qd_FreePalette() {
  delete[] g_palette;
  g_palette = nullptr;
}

PaletteEntry qd_PaletteEntry(int32_t index) { return Entry(index); }

uint32_t qd_PaletteRGB(int32_t index) {
  // An index outside the table (a colour the palette lacks) reads as black rather than past the end.
  PaletteEntry e = Entry(index);
  // Red ends up in the low byte: the entry 178, 209, 165 gives 0xA5D1B2.
  return uint32_t(e.red) | uint32_t(e.green) << 8 | uint32_t(e.blue) << 16;
}

Pixel qd_PaletteColor16(int32_t index) {
  // The two end indexes skip the lookup and work before a load. White is 0xFFFF here even in
  // 5-5-5, where qd_RGBTo16 would give 0x7FFF.
  if (index == kPaletteWhite) return 0xFFFF;
  if (index == kPaletteBlack) return 0;
  if (index < 0 || index >= kPaletteSize) return 0;
  return g_lookup[index];
}

int32_t qd_RGBToPaletteIndex(uint32_t colorref) {
  if (colorref == 0) return kPaletteWhite;
  if (colorref == 0xFFFFFF) return kPaletteBlack;
  const int r = int(colorref & 0xFF), g = int(colorref >> 8 & 0xFF), b = int(colorref >> 16 & 0xFF);
  if (!g_palette) return kPaletteBlack;
  for (int i = 0; i < kPaletteSize; ++i)
    if (g_palette[i].red == r && g_palette[i].green == g && g_palette[i].blue == b) return i;
  // No entry holds the colour: the nearest entry by squared distance (first of equals).
  int best = 0;
  // A negative distance means no candidate yet, so the first entry is always taken; the strict
  // comparison below then keeps the lowest index among equals.
  long bestDistance = -1;
  for (int i = 0; i < kPaletteSize; ++i) {
    long dr = g_palette[i].red - r, dg = g_palette[i].green - g, db = g_palette[i].blue - b;
    long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Components are cut to their low 8 bits, not clamped, so 256 becomes 0. The low bits that do not
// fit the layout are dropped: 146, 213, 107 gives 0x4B4D in 5-5-5 and 0x96AD in 5-6-5.
Pixel qd_RGBTo16(int32_t red, int32_t green, int32_t blue) {
  red &= 0xFF;
  green &= 0xFF;
  blue &= 0xFF;
  if (dd_Is555()) return Pixel(((red & 0xF8) << 7) | ((green & 0xF8) << 2) | (blue >> 3));
  return Pixel(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3));
}

void qd_MakeUiColors() {
  static const Pixel k555[10] = {0x0842, 0x1CE7, 0x318C, 0x4A52, 0x6F7B, 0x1000, 0x2C21, 0x4C42, 0x7084, 0x7A52};
  static const Pixel k565[10] = {0x1082, 0x39C7, 0x630C, 0x9492, 0xDEDB, 0x2020, 0x5861, 0x98A2, 0xE124, 0xF492};
  static const uint8_t kGreens[5][3] = {{15, 27, 8}, {38, 70, 20}, {63, 114, 33}, {93, 170, 49}, {146, 213, 107}};
  // The grey and red ramps are stored ready for either layout, while the green ramp is converted
  // from 8-bit components.
  const Pixel* fixed = dd_Is555() ? k555 : k565;
  for (int i = 0; i < 10; ++i) g_uiColors[i] = fixed[i];
  for (int i = 0; i < 5; ++i) g_uiColors[kUiGreen + i] = qd_RGBTo16(kGreens[i][0], kGreens[i][1], kGreens[i][2]);
}

TintTable* TintTable::qd_BuildTintTable(int32_t r, int32_t g, int32_t b, float f) {
  const bool is555 = dd_Is555();
  // One entry for each pixel value of the layout. In 5-5-5 the table ends at 0x7FFF, so a pixel
  // used as an index must have bit 15 clear.
  size = is555 ? 32768u : 65536u;
  table = std::make_unique<Pixel[]>(size);
  const Pixel tint = qd_RGBTo16(r, g, b);
  const int greenBits = is555 ? 31 : 63;
  const int redShift = is555 ? 10 : 11;
  const int tR = tint >> redShift & 31, tG = tint >> 5 & greenBits, tB = tint & 31;
  const float fR = f * float(tR), fG = f * float(tG), fB = f * float(tB);
  const float keep = 1.0f - f;
  // Splits each pixel value into its components, mixes in the tint's share and joins them again.
  // In 5-6-5 with pure red and a factor of 0.5, a black pixel gets int(15.5) = 15 as its red,
  // which is 0x7800.
  for (uint32_t i = 0; i < size; ++i) {
    const int pr = int(i >> redShift & 31), pg = int(i >> 5 & uint32_t(greenBits)), pb = int(i & 31);
    const int nr = int(keep * float(pr) + fR) & 31;
    const int ng = int(keep * float(pg) + fG) & greenBits;
    const int nb = int(keep * float(pb) + fB) & 31;
    table[i] = Pixel(nr << redShift | ng << 5 | nb);
  }
  // Keeps the tint as it was passed in, before its reduction to the display's 5 or 6 bits.
  red = uint16_t(r);
  green = uint16_t(g);
  blue = uint16_t(b);
  factor = f;
  return this;
}
