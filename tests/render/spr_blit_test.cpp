// The RLE blitters and the hit test: run codes and the fill colour, clipping on every side, the
// blend, dim and tint members, the pixel formulas in both formats.
#include <gtest/gtest.h>

#include <vector>

#include "render/spr_bank.h"
#include "render/spr_blit.h"
#include "render/spr_write.h"
#include "tests/render/render_fixture.h"

namespace {

using rendertest::Lit;
using rendertest::Row;
using rendertest::RowOf;
using rendertest::Span;

constexpr uint16_t kBack = 0x7FFF;  // 5-5-5 white, the canvas before drawing

struct Canvas {
  int32_t w, h;
  std::vector<uint16_t> px;
  Canvas(int32_t w_, int32_t h_) : w(w_), h(h_), px(size_t(w_) * h_, kBack) {}
  uint16_t* Data() { return px.data(); }
  uint16_t Pitch() const { return uint16_t(w * 2); }
  uint16_t At(int32_t x, int32_t y) const { return px[size_t(y) * w + x]; }
  std::vector<uint16_t> Line(int32_t y) const { return {px.begin() + y * w, px.begin() + (y + 1) * w}; }
};

struct Blit : ::testing::Test {
  void SetUp() override { rendertest::UseDisplay(false); }
  void TearDown() override {
    spr_FreeSpriteBank();
    dd_Shutdown();
  }
  SpriteFrame Frame(std::vector<Row> rows, int32_t slot = 40) {
    SpriteSetSource set;
    set.frames = {{0, 0, 0, std::move(rows)}};
    EXPECT_TRUE(spr_InstallSpriteSet(slot, spr_EncodeSpriteSet(set)));
    SpriteFrame f;
    EXPECT_TRUE(spr_GetFrame(slot, 0, &f));
    return f;
  }
};

TEST_F(Blit, FillRunsFollowTheFillColour) {
  // A fill run, a skip and a fill-or-shadow run over a white canvas.
  SpriteFrame f = Frame({RowOf({Span(kRleFill, 2), Span(kRleSkip, 1), Span(kRleFillOrShadow, 2)})});
  const uint16_t shadowed = 0x4A52;  // 5-5-5 white darkened: each channel 31 becomes 18
  struct Case {
    uint16_t fill;
    std::vector<uint16_t> line;
  };
  const Case cases[] = {
      {kNoFillColour, {kBack, kBack, kBack, shadowed, shadowed, kBack}},
      {0x001F, {0x001F, 0x001F, kBack, 0x001F, 0x001F, kBack}},
  };
  for (const Case& c : cases) {
    Canvas clipped(6, 1), plain(6, 1);
    spr_BlitRleClipped(f.width, f.rows, 0, 0, f.rowTable, clipped.Data(), clipped.Pitch(), 6, 1, c.fill);
    spr_BlitRle(f.rows, 0, 0, f.rowTable, plain.Data(), plain.Pitch(), c.fill);
    EXPECT_EQ(clipped.Line(0), c.line) << c.fill;
    EXPECT_EQ(plain.Line(0), c.line) << c.fill;
  }
}

TEST_F(Blit, ClippingKeepsExactlyTheVisibleColumnsAndRows) {
  // 4 columns of literals 1..4 in each of 3 rows, the row number in the high byte.
  std::vector<Row> rows;
  for (uint16_t r = 0; r < 3; ++r)
    rows.push_back(
        RowOf({Lit({uint16_t(r << 8 | 1), uint16_t(r << 8 | 2), uint16_t(r << 8 | 3), uint16_t(r << 8 | 4)})}));
  SpriteFrame f = Frame(rows);
  ASSERT_EQ(f.width, 4);
  struct Case {
    int32_t x, y;
    std::vector<uint16_t> line0;  // canvas row 0
    int32_t rowsDrawn;
  };
  const Case cases[] = {
      {-3, 0, {0x0004, kBack, kBack, kBack, kBack}, 3},      // the three leftmost columns lost
      {5 - 2, 0, {kBack, kBack, kBack, 0x0001, 0x0002}, 3},  // only the two leftmost drawn
      {0, -2, {0x0201, 0x0202, 0x0203, 0x0204, kBack}, 1},   // rows 2.. at the top
      {1, 2, {kBack, kBack, kBack, kBack, kBack}, 2},        // the last row falls off the bottom
      {-4, 0, {kBack, kBack, kBack, kBack, kBack}, 0},       // wholly left of the area
      {5, 0, {kBack, kBack, kBack, kBack, kBack}, 0},        // wholly right
      {0, -3, {kBack, kBack, kBack, kBack, kBack}, 0},       // wholly above
  };
  for (const Case& c : cases) {
    Canvas canvas(5, 4);
    spr_BlitRleClipped(f.width, f.rows, c.x, c.y, f.rowTable, canvas.Data(), canvas.Pitch(), 5, 4, kNoFillColour);
    EXPECT_EQ(canvas.Line(0), c.line0) << c.x << "," << c.y;
    int32_t drawn = 0;
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x)
        if (canvas.At(x, y) != kBack) {
          ++drawn;
          break;
        }
    EXPECT_EQ(drawn, c.rowsDrawn) << c.x << "," << c.y;
  }
  // Clip smaller than the canvas: nothing lands outside the clip rectangle.
  Canvas canvas(8, 8);
  spr_BlitRleClipped(f.width, f.rows, 1, 1, f.rowTable, canvas.Data(), canvas.Pitch(), 3, 2, kNoFillColour);
  EXPECT_EQ(canvas.Line(1), (std::vector<uint16_t>{kBack, 0x0001, 0x0002, kBack, kBack, kBack, kBack, kBack}));
  EXPECT_EQ(canvas.Line(2), std::vector<uint16_t>(8, kBack));
}

TEST_F(Blit, BlendAndDimMembersShowTheRowsBelowTheTopEdge) {
  std::vector<Row> rows;
  for (uint16_t r = 0; r < 10; ++r) rows.push_back(RowOf({Lit({uint16_t(r == 7 ? 0x7FFF : r)})}));
  SpriteFrame f = Frame(rows);
  Canvas blend(1, 5), dim(1, 5);
  std::fill(blend.px.begin(), blend.px.end(), 0);  // black under the blend
  spr_BlitRleBlendClipped(f.width, f.rows, 0, -5, f.rowTable, blend.Data(), blend.Pitch(), 1, 5, kNoFillColour);
  spr_BlitRleDimClipped(f.width, f.rows, 0, -5, f.rowTable, dim.Data(), dim.Pitch(), 1, 5, kNoFillColour);
  for (int32_t y = 0; y < 5; ++y) {
    const uint16_t s = uint16_t(y + 5 == 7 ? 0x7FFF : y + 5);
    EXPECT_EQ(blend.At(0, y), spr_BlendPixel(s, 0, true)) << y;
    EXPECT_EQ(dim.At(0, y), spr_ShadowPixel(s, true)) << y;
  }
  EXPECT_EQ(blend.At(0, 2), 0x3DEF);  // white over black
  EXPECT_EQ(dim.At(0, 2), 0x4A52);

  // The unclipped members draw the same as the clipped ones for a frame inside the area.
  Canvas a(3, 12), b(3, 12);
  spr_BlitRleBlendClipped(f.width, f.rows, 1, 1, f.rowTable, a.Data(), a.Pitch(), 3, 12, kNoFillColour);
  spr_BlitRleBlend(f.rows, 1, 1, f.rowTable, b.Data(), b.Pitch(), kNoFillColour);
  EXPECT_EQ(a.px, b.px);
  spr_BlitRleDimClipped(f.width, f.rows, 1, 1, f.rowTable, a.Data(), a.Pitch(), 3, 12, kNoFillColour);
  spr_BlitRleDim(f.rows, 1, 1, f.rowTable, b.Data(), b.Pitch(), kNoFillColour);
  EXPECT_EQ(a.px, b.px);
}

TEST(BlitFormula, ShadowBlendAndTintInBothFormats) {
  EXPECT_EQ(spr_ShadowPixel(0x7FFF, true), 0x4A52);
  const uint16_t s565 = spr_ShadowPixel(0xFFFF, false);
  EXPECT_EQ(s565 >> 11, 18);
  EXPECT_EQ((s565 >> 5) & 63, 34);
  EXPECT_EQ(s565 & 31, 18);
  EXPECT_EQ(spr_BlendPixel(0x7FFF, 0x0000, true), 0x3DEF);
  // 5-6-5: red 31 + 0 halves to 15, green 63 + 0 to 31, blue 31 + 0 to 15.
  EXPECT_EQ(spr_BlendPixel(0xFFFF, 0x0000, false), (15 << 11) | (31 << 5) | 15);
  EXPECT_EQ(spr_BlendPixel(0x0421, 0x0000, true), 0x0000);  // 1 + 0 rounds down in every channel

  const uint32_t* r1 = spr_RunTintRecord(1);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(spr_RunTintRecord(56), nullptr);
  EXPECT_EQ(spr_RunTintRecord(-1), nullptr);
  struct Case {
    int32_t record, entry;
    uint16_t s, want555;
  };
  const Case cases[] = {
      {1, 6, 0x0421, 0x0000},  // -8 in each channel clamps at 0
      {1, 0, 0x1234, 0x1234},  // entry 0xC0 changes nothing
      {0, 1, 0x0000, (11 << 10) | (11 << 5) | 11},
      {0, 1, 0x7FFF, 0x7FFF},                                            // +11 clamps at 31
      {0, 6, (20 << 10) | (20 << 5) | 20, (21 << 10) | (15 << 5) | 13},  // +1/-5/-7
      {14, 6, (30 << 10) | (10 << 5) | 30, (16 << 10) | (1 << 5) | 5},   // -14/-9/-25
  };
  for (const Case& c : cases)
    EXPECT_EQ(spr_TintPixel555(c.s, RunTintTable[c.record][c.entry]), c.want555) << c.record << "/" << c.entry;
  // 5-6-5: red and blue steps of one, green two 6-bit steps per step.
  EXPECT_EQ(spr_TintPixel565(0x0000, RunTintTable[0][1]), (11 << 11) | (22 << 5) | 11);
  EXPECT_EQ(spr_TintPixel565(0xFFFF, RunTintTable[0][1]), 0xFFFF);
  EXPECT_EQ(spr_TintPixel565(0x0841, RunTintTable[1][6]), 0x0000);
  // Entries 0xC0, 0xC7 and 0xC8 are zero in every record.
  for (int32_t n = 0; n < kRunTintRecords; ++n) {
    EXPECT_EQ(RunTintTable[n][0], 0u) << n;
    EXPECT_EQ(RunTintTable[n][7] | RunTintTable[n][8], 0u) << n;
  }
}

TEST_F(Blit, TintedMembersTintTheirCodesAndPlainMembersCopyThem) {
  // A plain literal, a 0xC1 run, a 0xC0 run and a 0xCA run (no tint entry).
  SpriteFrame f = Frame({RowOf(
      {Lit({0x0000}), Lit({0x0000}, 0xC1), Lit({0x0421}, 0xC0), Lit({0x0421}, 0xCA), Span(kRleFillOrShadow, 1)})});
  const uint16_t lifted = (11 << 10) | (11 << 5) | 11;
  Canvas tinted(5, 1), plain(5, 1);
  spr_BlitRleTinted555(f.width, f.rows, 0, 0, f.rowTable, tinted.Data(), tinted.Pitch(), 5, 1, kNoFillColour,
                       spr_RunTintRecord(0));
  EXPECT_EQ(tinted.Line(0), (std::vector<uint16_t>{0x0000, lifted, 0x0421, 0x0421, 0x4A52}));
  spr_BlitRleClipped(f.width, f.rows, 0, 0, f.rowTable, plain.Data(), plain.Pitch(), 5, 1, kNoFillColour);
  EXPECT_EQ(plain.Line(0), (std::vector<uint16_t>{0x0000, 0x0000, 0x0421, 0x0421, 0x4A52}));

  rendertest::UseDisplay(true);
  SpriteFrame g = Frame({RowOf({Lit({0x0000}, 0xC1), Span(kRleSkip, 1), Lit({0x7FFF}, 0xC3)})}, 41);
  Canvas c565(3, 1);
  spr_BlitRleTinted565(g.width, g.rows, -1, 0, g.rowTable, c565.Data(), c565.Pitch(), 3, 1, kNoFillColour,
                       spr_RunTintRecord(0));
  // The first pixel falls off the left edge; the white (0xFFDF on 5-6-5) lifts to full white.
  EXPECT_EQ(c565.Line(0), (std::vector<uint16_t>{kBack, 0xFFFF, kBack}));
}

TEST_F(Blit, HitTestCoversRunsAndTheColumnAfterThem) {
  SpriteFrame f = Frame({RowOf({Span(kRleSkip, 4), Lit({1, 2})}),
                         {},
                         RowOf({Span(kRleFill, 1), Span(kRleSkip, 3), Span(kRleShadow, 1), Span(kRleSkip, 3)})});
  struct Case {
    int32_t x, y;
    bool hit;
  };
  const Case cases[] = {
      {3, 0, false}, {4, 0, true},   {5, 0, true},   {6, 0, true},  {7, 0, false},  // skip 4, literal 2
      {0, 1, false},                                                                // empty row
      {0, 2, true},  {1, 2, true},   {2, 2, false},  {4, 2, true},  {5, 2, true},   // fill and shadow count
      {6, 2, false}, {-1, 0, false}, {0, -1, false}, {4, 3, false}, {int32_t(f.width), 2, false},
  };
  ASSERT_EQ(f.width, 8);
  for (const Case& c : cases)
    EXPECT_EQ(spr_HitTestRle(c.x, c.y, f.width, f.rows, f.rowTable), c.hit) << c.x << "," << c.y;
}

}  // namespace
