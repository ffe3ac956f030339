// RLE sprite blitters over prepared frames: one run decoder, specialised at compile time for
// clipping, what literal pixels become and the pixel format, so no per-pixel format test is made.
#include "render/spr_blit.h"

#include <algorithm>

#include "base/bytes.h"
#include "render/spr_bank.h"
#include "shell/dd.h"

namespace {

// Decodes run-length coded sprite rows into a 16-bit surface. The exported blitters pick the
// clipping, literal mode and pixel format and hand over to one template, Draw, which walks each
// row's runs from left to right. Shadow, Blend and Tint hold the pixel arithmetic and are exported
// singly too, so a lone pixel can be worked out just as the runs do it. The tint table packs three
// signed steps per entry through T, where T(1, -5, -7) becomes 0x01FBF9, and Tint unpacks them.
// spr_HitTestRle reads the same run stream without drawing and must agree with Draw on which codes
// carry a count and pixel data.
constexpr uint32_t T(int32_t r, int32_t g, int32_t b) {
  return (uint32_t(uint8_t(int8_t(r))) << 16) | (uint32_t(uint8_t(int8_t(g))) << 8) | uint32_t(uint8_t(int8_t(b)));
}

}  // namespace

// Entries 0xC0, 0xC7 and 0xC8 change nothing in any record.
const uint32_t RunTintTable[kRunTintRecords][kRunTintEntries] = {
    {0, T(11, 11, 11), 0, T(3, 3, 3), 0, 0, T(1, -5, -7), 0, 0},                                           // 0
    {0, T(11, 11, 11), 0, T(3, 3, 3), 0, 0, T(-8, -8, -8), 0, 0},                                          // 1
    {0, T(11, 11, 11), 0, T(4, 4, 4), 0, 0, T(-3, -1, -7), 0, 0},                                          // 2
    {0, T(11, 11, 11), T(-5, -5, -5), T(4, 4, 4), 0, T(-2, -2, -2), T(1, -5, -7), 0, 0},                   // 3
    {0, T(11, 11, 11), T(-5, -5, -5), T(4, 4, 4), 0, 0, T(-8, -8, -8), 0, 0},                              // 4
    {0, T(11, 11, 11), T(-5, -5, -5), T(3, 3, 3), 0, 0, T(-6, -6, -7), 0, 0},                              // 5
    {0, T(-10, -6, -15), T(-11, -7, -14), T(-3, 3, -1), 0, 0, T(1, -5, -7), 0, 0},                         // 6
    {0, T(-10, -6, -15), T(-11, -7, -14), T(-3, 3, -1), 0, 0, T(-8, -8, -8), 0, 0},                        // 7
    {0, T(-10, -6, -15), T(-11, -7, -14), T(-3, 3, -1), 0, 0, T(6, 1, -7), 0, 0},                          // 8
    {0, T(-10, -10, -10), T(-10, -10, -10), T(1, -2, -7), 0, 0, T(1, -5, -7), 0, 0},                       // 9
    {0, T(-10, -10, -10), T(-10, -10, -10), T(1, -2, -7), 0, 0, T(-8, -8, -8), 0, 0},                      // 10
    {0, T(-5, -3, -4), T(-6, -4, -5), T(1, 3, 3), 0, 0, T(1, -5, -7), 0, 0},                               // 11
    {0, T(-5, -3, -4), T(-6, -4, -5), T(1, 3, 3), 0, 0, T(-8, -8, -8), 0, 0},                              // 12
    {0, T(-5, -3, -4), T(-6, -4, -5), T(1, 3, 3), 0, 0, T(6, 1, -7), 0, 0},                                // 13
    {0, T(11, 11, 11), T(6, 6, 6), T(5, 5, 5), T(2, -4, -9), T(6, 6, 6), T(-14, -9, -25), 0, 0},           // 14
    {0, T(11, 11, 11), T(7, 7, 7), T(5, 5, 5), T(2, -4, -9), 0, T(-14, -9, -25), 0, 0},                    // 15
    {0, T(11, 11, 11), T(6, 6, 6), T(5, 5, 5), T(2, -4, -9), 0, T(-14, -9, -25), 0, 0},                    // 16
    {0, T(11, 11, 11), T(-4, -4, -4), T(3, 3, 3), T(2, -4, -9), T(-4, -4, -4), T(-14, -9, -25), 0, 0},     // 17
    {0, T(11, 11, 11), T(-4, -4, -4), T(4, 4, 4), T(2, -4, -9), T(-4, -4, -4), T(-14, -9, -25), 0, 0},     // 18
    {0, T(11, 11, 11), T(-4, -4, -4), T(4, 4, 4), T(2, -4, -9), T(-4, -4, -4), T(-14, -9, -25), 0, 0},     // 19
    {0, T(-8, -11, -16), T(-8, -11, -16), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},  // 20
    {0, T(-8, -11, -16), T(-8, -11, -16), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},  // 21
    {0, T(-8, -11, -16), T(-8, -11, -16), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},  // 22
    {0, T(-2, -2, -11), T(-3, -1, -12), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},    // 23
    {0, T(-2, -2, -11), T(-3, -1, -12), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},    // 24
    {0, T(-2, -2, -11), T(-3, -1, -12), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},    // 25
    {0, T(-2, -2, -11), T(-3, -1, -12), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},    // 26
    {0, T(-2, -2, -11), T(-3, -1, -12), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},    // 27
    {0, T(6, 6, 6), T(-6, -4, -5), T(6, 8, 8), 0, 0, T(1, -5, -7), 0, 0},                                  // 28
    {0, T(-5, -3, -4), T(-6, -4, -5), T(6, 8, 8), 0, 0, T(-8, -8, -8), 0, 0},                              // 29
    {0, T(-5, -3, -4), T(-6, -4, -5), T(6, 8, 8), 0, 0, T(10, 10, 10), 0, 0},                              // 30
    {0, T(6, 6, 6), T(6, 6, 6), T(4, 8, 2), 0, 0, T(1, -5, -7), 0, 0},                                     // 31
    {0, T(-5, -3, -4), T(6, 6, 6), T(4, 8, 2), 0, 0, T(-8, -8, -8), 0, 0},                                 // 32
    {0, T(-5, -3, -4), T(6, 6, 6), T(4, 8, 2), 0, 0, T(10, 10, 10), 0, 0},                                 // 33
    {0, T(6, 6, 6), T(6, 6, 6), T(2, 8, 4), T(6, 6, 6), T(6, 6, 6), T(4, 4, 4), 0, 0},                     // 34
    {0, T(6, 6, 6), T(6, 6, 6), T(2, 8, 4), T(6, 6, 6), T(6, 6, 6), T(4, 4, 4), 0, 0},                     // 35
    {0, T(6, 6, 6), T(6, 6, 6), T(2, 8, 4), T(6, 6, 6), T(6, 6, 6), T(10, 10, 10), 0, 0},                  // 36
    {0, T(-10, -10, -10), T(-10, -10, -10), T(1, -2, -7), 0, 0, T(1, -5, -7), 0, 0},                       // 37
    {0, T(-10, -10, -10), T(-10, -10, -10), T(1, -2, -7), 0, 0, T(-8, -8, -8), 0, 0},                      // 38
    {0, T(6, 6, 6), T(-6, -4, -5), T(6, 8, 8), 0, 0, T(1, -5, -7), 0, 0},                                  // 39
    {0, T(-5, -3, -4), T(-6, -4, -5), T(6, 8, 8), 0, 0, T(-8, -8, -8), 0, 0},                              // 40
    {0, T(-5, -3, -4), T(-6, -4, -5), T(6, 8, 8), 0, 0, T(10, 10, 10), 0, 0},                              // 41
    {0, T(6, 6, 6), T(-4, -5, -14), T(10, 10, -4), T(7, 3, 1), T(8, 3, 3), T(1, -5, -7), 0, 0},            // 42
    {0, T(0, 1, 1), T(-3, -1, -12), T(14, 17, 13), T(12, 10, 4), T(14, 9, 10), T(-14, -9, -25), 0, 0},     // 43
    {0, T(0, 1, 1), T(-3, -1, -12), T(14, 17, 13), T(12, 10, 4), T(14, 9, 10), T(-14, -9, -25), 0, 0},     // 44
    {0, T(0, 1, 1), T(-3, -1, -12), T(14, 17, 13), T(12, 10, 4), T(14, 9, 10), T(-14, -9, -25), 0, 0},     // 45
    {0, T(0, 1, 1), T(-3, -1, -12), T(14, 17, 13), T(12, 10, 4), T(14, 9, 10), T(-14, -9, -25), 0, 0},     // 46
    {0, T(0, 1, 1), T(-3, -1, -12), T(14, 17, 13), T(12, 10, 4), T(14, 9, 10), T(-14, -9, -25), 0, 0},     // 47
    {0, T(0, 1, 1), T(1, 1, 2), T(14, 17, 13), T(12, 10, 4), T(14, 9, 10), T(-14, -9, -25), 0, 0},         // 48
    {0, T(0, 1, 1), T(1, 1, 2), T(14, 17, 13), T(12, 10, 4), T(14, 9, 10), T(-14, -9, -25), 0, 0},         // 49
    {0, T(0, 1, 1), T(1, 1, 2), T(14, 17, 13), T(12, 10, 4), T(14, 9, 10), T(-14, -9, -25), 0, 0},         // 50
    {0, T(-2, -2, -11), T(-3, -1, -12), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},    // 51
    {0, T(-2, -2, -11), T(-3, -1, -12), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},    // 52
    {0, T(-2, -2, -11), T(-3, -1, -12), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},    // 53
    {0, T(-2, -2, -11), T(-3, -1, -12), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},    // 54
    {0, T(-2, -2, -11), T(-3, -1, -12), T(4, 3, 1), T(2, -4, -9), T(14, 9, 10), T(-14, -9, -25), 0, 0},    // 55
};

// The result points at the first of the record's nine entries. A null result may go straight to
// the tinted blitters, which then draw the literal runs as they are.
const uint32_t* spr_RunTintRecord(int32_t n) { return n >= 0 && n < kRunTintRecords ? RunTintTable[n] : nullptr; }

namespace {

// Darkens each channel to a half plus an eighth of its value. Mask a clears the bits that the
// shift by one pushes in from the channel above, and mask b does so for the shift by three. In
// 5-5-5 a full channel gives 15 + 3 = 18, so 0x7FFF becomes 0x4A52. No sum can carry into the next
// channel.
template <bool k555>
inline uint16_t Shadow(uint16_t p) {
  constexpr uint16_t a = k555 ? 0x3DEF : 0x7BEF, b = k555 ? 0x0C63 : 0x1863;
  return uint16_t(((p >> 1) & a) + ((p >> 3) & b));
}

// Averages source and surface pixel channel by channel, rounding down. Each channel is summed by
// itself in 32 bits, and the mask after the shift drops the half bit that would otherwise land in
// the channel below.
template <bool k555>
inline uint16_t Blend(uint16_t s, uint16_t p) {
  uint32_t blue = ((s & 0x1Fu) + (p & 0x1Fu)) >> 1;
  if constexpr (k555) {
    uint32_t green = (((s & 0x3E0u) + (p & 0x3E0u)) >> 1) & 0x3E0u;
    uint32_t red = (((s & 0x7C00u) + (p & 0x7C00u)) >> 1) & 0x7C00u;
    return uint16_t(red | green | blue);
  } else {
    uint32_t green = (((s & 0x7E0u) + (p & 0x7E0u)) >> 1) & 0x7E0u;
    // Shifting the sum of the two reds by 10 instead of 11 does the halving, and the mask removes
    // the odd half. Reds 31 and 0 give 0x7C00, masked to 0x7800, which is red 15.
    uint32_t red = ((uint32_t(s >> 11) + uint32_t(p >> 11)) << 10) & 0xF800u;
    return uint16_t(red | green | blue);
  }
}

// Adds the three steps of an entry to a pixel and clamps each channel, so a large step saturates
// instead of spilling into its neighbour. Red and green are computed in their place within the
// word; blue already sits at bit 0.
template <bool k555>
inline uint16_t Tint(uint16_t s, uint32_t entry) {
  // The casts to int8_t bring back the sign of each packed byte: 0xF9 is read as -7, not 249.
  const int32_t db = int8_t(entry & 0xFF), dg = int8_t((entry >> 8) & 0xFF), dr = int8_t((entry >> 16) & 0xFF);
  int32_t blue = int32_t(s & 0x1F) + db;
  // Blue 25 with a step of 11 gives 36 and is held at 31; blue 3 with a step of -7 gives -4 and is
  // held at 0.
  blue = blue >= 32 ? 31 : blue < 0 ? 0 : blue;
  if constexpr (k555) {
    int32_t red = int32_t(s & 0x7C00) + dr * 1024;
    // Red here is a multiple of 1024, so a value below 1024 is zero or negative, and 0x8000 is the
    // first value past the five bits.
    red = red >= 0x8000 ? 0x7C00 : red < 1024 ? 0 : red;
    int32_t green = int32_t(s & 0x3E0) + dg * 32;
    green = green >= 1024 ? 0x3E0 : green < 32 ? 0 : green;
    return uint16_t(red | green | blue);
  } else {
    int32_t red = int32_t(s & 0xF800) + dr * 2048;
    red = red > 0xF800 ? 0xF800 : red <= 0x7FF ? 0 : red;
    // Green has six bits in this format, so one step of the 5-bit scale counts as two green
    // levels, 64 in place. Green 60 with a step of 4 gives 1920 + 256 = 2176, which is held at
    // 0x7E0.
    int32_t green = int32_t(s & 0x7E0) + dg * 64;
    green = green > 0x7E0 ? 0x7E0 : green <= 0x1F ? 0 : green;
    return uint16_t(red | green | blue);
  }
}

// A literal code is followed by a count and then two bytes per pixel. Draw and spr_HitTestRle both
// rely on this test to step over the pixel data, so a code added here changes how both read a row.
inline bool IsLiteralCode(uint8_t code) { return code == kRleLiteral || (code >= kRleTint0 && code <= kRleTintLast); }

// What a literal run's pixels become.
enum class Literal { Copy, Blend, Dim };

// Draws one frame. Clipped: only columns 0..right and rows first..last are written. Tinted: runs
// 0xC0..0xC8 take their entry of the tint record; 0xC9..0xCF have no entry and are copied.
// Without a tint record every 0xC0..0xCF run is drawn as a plain literal run, which keeps the
// decoder in step with the row whatever codes it holds.
template <bool kClip, Literal kLit, bool k555, bool kTint>
void Draw(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* table, uint16_t* dest, uint16_t pitch,
          int32_t clipW, int32_t clipH, uint16_t fill, const uint32_t* tint) {
  if (!table || !dest) return;
  int32_t right = 0, first = 0, last = int32_t(rows) - 1;
  if constexpr (kClip) {
    // Here right is the last column that may be written, not one past it. With x = -10, width = 64
    // and clipW = 640 it is 53. A frame lying wholly right of the area is not rejected here, but
    // each of its runs then ends up with an empty column range.
    right = x + int32_t(width) < clipW ? x + int32_t(width) - 1 : clipW - 1;
    // Rows are cut by narrowing the loop, which works because each row is found through its own
    // offset. With y = -3, rows = 10 and clipH = 5, first is 3 and last is 7, which land on
    // surface rows 0 to 4. It also keeps y + r from going negative.
    first = y < 0 ? -y : 0;
    if (y + int32_t(rows) > clipH) last = clipH - y - 1;
    if (first > last || right < 0) return;
  }
  // The table holds one 16-bit offset per row, and the run data follows it directly. Offsets count
  // from the end of the table, so rows must be the frame's true row count even when few rows are
  // drawn.
  const uint8_t* data = table + 2 * size_t(rows);
  const bool noFill = fill == kNoFillColour;
  for (int32_t r = first; r <= last; ++r) {
    const uint16_t off = le::U16(table + 2 * r);
    if (off == kRleEmptyRow) continue;
    // The pitch is in bytes, so the row address is formed on a byte pointer before going back to
    // 16-bit pixels.
    uint16_t* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(dest) + size_t(y + r) * pitch);
    const uint8_t* p = data + off;
    int32_t col = x;
    for (;;) {
      uint8_t code = *p++;
      if (code == kRleEnd) break;
      // This code is settled into one of the two plain codes at once, so the tests below need not
      // know it.
      if (code == kRleFillOrShadow) code = noFill ? kRleShadow : kRleFill;
      const bool literal = IsLiteralCode(code);
      if (!literal && code != kRleSkip && code != kRleShadow && code != kRleFill) continue;  // one-byte code
      // Codes that get this far have a count byte. The test above has to come before this read, or
      // a one-byte code would swallow the next code as its count.
      const int32_t n = *p++;
      int32_t lo = col, hi = col + n;  // columns written: lo..hi-1
      if constexpr (kClip) {
        // Only the written range is cut. col and n keep their full values, because the position in
        // the stream and the start of the next run depend on them.
        lo = std::max(lo, 0);
        hi = std::min(hi, right + 1);
      }
      if (code == kRleShadow) {
        for (int32_t c = lo; c < hi; ++c) row[c] = Shadow<k555>(row[c]);
      } else if (code == kRleFill) {
        // Without a fill colour the run writes nothing, yet it still moves col on below, so later
        // runs stay in their columns.
        if (!noFill)
          for (int32_t c = lo; c < hi; ++c) row[c] = fill;
      } else if (literal) {
        // Skips the pixels cut off on the left. A run of 8 starting at column -3 has lo = 0, so
        // reading begins 6 bytes into its data.
        const uint8_t* src = p + 2 * (lo - col);
        uint32_t entry = 0;
        if constexpr (kTint) {
          // The first test matters because kRleLiteral is no tint code: if its value lies below
          // kRleTint0, the difference is negative, passes the second test and would index before
          // the record. Codes past the ninth entry keep entry at 0.
          if (code != kRleLiteral && code - kRleTint0 < kRunTintEntries) entry = tint[code - kRleTint0];
        }
        for (int32_t c = lo; c < hi; ++c, src += 2) {
          const uint16_t s = le::U16(src);
          if constexpr (kTint) {
            // An entry of 0 stands both for a code without an entry and for a record entry that
            // changes nothing; either way the pixel is copied.
            row[c] = entry ? Tint<k555>(s, entry) : s;
          } else if constexpr (kLit == Literal::Copy) {
            row[c] = s;
          } else if constexpr (kLit == Literal::Blend) {
            // Blending reads the surface as well as the sprite, so drawing the same frame twice
            // does not give the same picture as drawing it once. Dimming, below, uses the sprite's
            // pixel alone.
            row[c] = Blend<k555>(s, row[c]);
          } else {
            row[c] = Shadow<k555>(s);
          }
        }
        // Steps over the whole run's data however much of it was clipped; otherwise the remaining
        // pixel bytes would be read as run codes.
        p += 2 * n;
      }
      col += n;
    }
  }
}

// Asks for the display format once per frame and enters the matching instance, which keeps the
// question out of the pixel loops. These instances are built without tinting, so the null record
// is never read.
template <bool kClip, Literal kLit>
void DrawEither(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* table, uint16_t* dest,
                uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill) {
  if (dd_Is555())
    Draw<kClip, kLit, true, false>(width, rows, x, y, table, dest, pitch, clipW, clipH, fill, nullptr);
  else
    Draw<kClip, kLit, false, false>(width, rows, x, y, table, dest, pitch, clipW, clipH, fill, nullptr);
}

// A null record selects the untinted instance, since the tinted one indexes the record without
// checking it. Both are clipped, and the format is the caller's choice.
template <bool k555>
void DrawTinted(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* table, uint16_t* dest,
                uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill, const uint32_t* tint) {
  if (tint)
    Draw<true, Literal::Copy, k555, true>(width, rows, x, y, table, dest, pitch, clipW, clipH, fill, tint);
  else
    Draw<true, Literal::Copy, k555, false>(width, rows, x, y, table, dest, pitch, clipW, clipH, fill, nullptr);
}

}  // namespace

uint16_t spr_ShadowPixel(uint16_t p, bool is555) { return is555 ? Shadow<true>(p) : Shadow<false>(p); }
uint16_t spr_BlendPixel(uint16_t s, uint16_t p, bool is555) { return is555 ? Blend<true>(s, p) : Blend<false>(s, p); }
uint16_t spr_TintPixel555(uint16_t s, uint32_t entry) { return Tint<true>(s, entry); }
uint16_t spr_TintPixel565(uint16_t s, uint32_t entry) { return Tint<false>(s, entry); }

void spr_BlitRleClipped(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest,
                        uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill) {
  DrawEither<true, Literal::Copy>(width, rows, x, y, rowTable, dest, pitch, clipW, clipH, fill);
}
void spr_BlitRleBlendClipped(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable,
                             uint16_t* dest, uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill) {
  DrawEither<true, Literal::Blend>(width, rows, x, y, rowTable, dest, pitch, clipW, clipH, fill);
}
void spr_BlitRleDimClipped(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest,
                           uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill) {
  DrawEither<true, Literal::Dim>(width, rows, x, y, rowTable, dest, pitch, clipW, clipH, fill);
}
void spr_BlitRle(uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest, uint16_t pitch,
                 uint16_t fill) {
  // Width and clip size are passed as 0 because the unclipped instance does not read them. Nothing
  // here stops a write outside the surface, so the position must already be known to fit.
  DrawEither<false, Literal::Copy>(0, rows, x, y, rowTable, dest, pitch, 0, 0, fill);
}
void spr_BlitRleBlend(uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest, uint16_t pitch,
                      uint16_t fill) {
  DrawEither<false, Literal::Blend>(0, rows, x, y, rowTable, dest, pitch, 0, 0, fill);
}
void spr_BlitRleDim(uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest, uint16_t pitch,
                    uint16_t fill) {
  DrawEither<false, Literal::Dim>(0, rows, x, y, rowTable, dest, pitch, 0, 0, fill);
}
void spr_BlitRleTinted555(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest,
                          uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill, const uint32_t* tint) {
  DrawTinted<true>(width, rows, x, y, rowTable, dest, pitch, clipW, clipH, fill, tint);
}
void spr_BlitRleTinted565(uint16_t width, uint16_t rows, int32_t x, int32_t y, const uint8_t* rowTable, uint16_t* dest,
                          uint16_t pitch, int32_t clipW, int32_t clipH, uint16_t fill, const uint32_t* tint) {
  DrawTinted<false>(width, rows, x, y, rowTable, dest, pitch, clipW, clipH, fill, tint);
}

// Walks the row's runs until one covers x. The bounds check comes first because y indexes the row
// table; a row marked empty has no run data to walk.
bool spr_HitTestRle(int32_t x, int32_t y, uint16_t width, uint16_t rows, const uint8_t* rowTable) {
  if (!rowTable || x < 0 || y < 0 || x >= width || y >= rows) return false;
  const uint16_t off = le::U16(rowTable + 2 * y);
  if (off == kRleEmptyRow) return false;
  const uint8_t* p = rowTable + 2 * size_t(rows) + off;
  int32_t s = 0;
  for (;;) {
    const uint8_t code = *p++;
    if (code == kRleEnd) return false;
    const bool literal = IsLiteralCode(code);
    // kRleFillOrShadow has to be listed here, as this walk does not turn it into another code the
    // way Draw does. Left out, its count byte would be taken for a code.
    if (!literal && code != kRleSkip && code != kRleShadow && code != kRleFill && code != kRleFillOrShadow) continue;
    const int32_t n = *p++;
    // A run of 4 starting at column 10 answers for columns 10 to 14. Skip runs never count as a
    // hit, but they still move s on.
    if (code != kRleSkip && s <= x && x <= s + n) return true;
    s += n;
    if (literal) p += 2 * n;
  }
}
