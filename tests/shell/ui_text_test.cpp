// Text drawing with the installed fonts: shadows, numbers, cutting with the ellipsis, two-line
// fits and word wrap.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/app.h"
#include "shell/popup.h"

#include "gdg_fixture.h"
#include "shell/ui_text.h"

namespace {

using gdgtest::DrawingFixture;

struct Box {
  int left = 10000, top = 10000, right = -1, bottom = -1;  // inclusive
  bool Empty() const { return right < 0; }
};

class Text : public DrawingFixture {
 protected:
  void SetUp() override {
    DrawingFixture::SetUp();
    qd_FillRectIndex(port->frame, 241, port);
    qd_BeginDraw();
    qd_SetFont(kFamilyDefault, 14, 0);
  }
  void TearDown() override {
    qd_EndDraw();
    DrawingFixture::TearDown();
  }
  uint16_t Gdi(int index) const { return pf::gdi_ColorToPixel(qd_PaletteRGB(index), rgb565); }
  // Bounding box of the pixels of one colour inside an area.
  Box Find(uint16_t colour, int x0 = 0, int y0 = 0, int x1 = 800, int y1 = 600) {
    Box b;
    pf::GdiDC* dc = qd_PortDC();
    uint16_t* px;
    int w, h, pitch;
    pf::gdi_DCPixels(dc, &px, &w, &h, &pitch);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (px[y * (pitch / 2) + x] == colour) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          b.right = std::max(b.right, x);
          b.bottom = std::max(b.bottom, y);
        }
    return b;
  }
};

TEST_P(Text, ShadowLiesOneDownAndRightOfTheTextAndPositionsAreRaisedToOne) {
  ui_DrawShadowText("H", 0, 30);  // x 0 is raised to 1: shadow at (1, 30), text at (0, 29)
  Box text = Find(Gdi(0)), shadow = Find(Gdi(255));
  ASSERT_FALSE(text.Empty());
  ASSERT_FALSE(shadow.Empty());
  EXPECT_EQ(shadow.right, text.right + 1);
  EXPECT_EQ(shadow.bottom, text.bottom + 1);
  EXPECT_LT(text.bottom, 30);              // drawn on its baseline
  ui_DrawShadowTextAt("H", 100, 100, 48);  // outlined: shadows on both diagonals
  Box outlined = Find(Gdi(48), 90, 60, 140, 110), around = Find(Gdi(255), 90, 60, 140, 110);
  EXPECT_EQ(around.left, outlined.left - 1);
  EXPECT_EQ(around.right, outlined.right + 1);
}

TEST_P(Text, CentredNumberStartsHalfItsWidthLeftOfX) {
  int16_t w = ui_TextWidth("-5");
  ui_DrawNumberCentred(-5, 100, 50, 48);
  Box b = Find(Gdi(48));
  ASSERT_FALSE(b.Empty());
  EXPECT_NEAR(b.left, 100 - w / 2 - 1, 2);  // drawn at (x - 1, y - 1) above its shadow
  EXPECT_EQ(ui_TextWidth(nullptr), 0);
  int32_t out = 0;
  ui_CentreTextX(nullptr, 0, 77, &out);
  EXPECT_EQ(out, 77);
}

TEST_P(Text, TruncateKeepsTheLongestFittingCandidateAndNeverPassesItsField) {
  char fits[32] = "abc";
  ui_TruncateText(fits, 500, true);
  EXPECT_STREQ(fits, "abc");
  struct Case {
    int32_t widthOf;  // width of this candidate's text (or -1 for zero width)
    const char* candidate;
    bool ellipsis;
    const char* expected;
  } cases[] = {
      {0, "abcdef...", true, "abcdef..."},  // the first candidate tried: two characters less
      {0, "abcde...", true, "abcde..."},
      {-1, "", true, "..."},  // nothing fits: the shortest
      {0, "abcde", false, "abcde"},
  };
  for (const Case& c : cases) {
    char text[32] = "abcdefWW";
    int32_t width = c.widthOf < 0 ? 0 : ui_TextWidth(c.candidate);
    ui_TruncateText(text, width, c.ellipsis);
    EXPECT_STREQ(text, c.expected) << c.candidate;
  }
  // A field of 9 bytes: "abcdef..." needs 10 and is cut, never written past the field.
  char field[10] = {'a', 'b', 'c', 'd', 'e', 'f', 'W', 'W', 0, 'X'};
  ui_TruncateText(field, ui_TextWidth("abcdef..."), true, 9);
  EXPECT_STREQ(field, "abcdef..");
  EXPECT_EQ(field[9], 'X');
}

TEST_P(Text, TextFitPutsTheRestIndentedOnTheNextLine) {
  int32_t out = 0;
  int32_t alpha = ui_TextWidth("alpha");
  ui_DrawTextFit("alpha beta", alpha + 2, 100, 200, 48, 20, &out);
  EXPECT_EQ(out, 220);
  Box first = Find(Gdi(48), 0, 180, 800, 201), second = Find(Gdi(48), 0, 206, 800, 222);
  ASSERT_FALSE(first.Empty());
  ASSERT_FALSE(second.Empty());
  EXPECT_NEAR(second.left - first.left, 5, 2);
  EXPECT_LE(first.right, 100 + alpha);
  ui_DrawTextFit("short", 500, 100, 300, 48, 20, &out);
  EXPECT_EQ(out, 300);
}

TEST_P(Text, WrappedTextLimitsItsLinesAndAlwaysProgresses) {
  const char* text = "one two three four five six seven eight nine ten";
  int32_t len = int32_t(std::strlen(text));
  auto linesDrawn = [&](int32_t limit, int32_t width) {
    qd_FillPortRectIndex(port->frame, 241, nullptr);
    ui_DrawWrappedText(text, len, width, 10, 30, 48, 20, limit);
    int lines = 0;
    for (int row = 0; row < 28; ++row)
      if (!Find(Gdi(48), 0, 30 + row * 20 - 16, 800, 30 + row * 20 + 4).Empty()) lines = row + 1;
    return lines;
  };
  int all = linesDrawn(0, ui_TextWidth("three four"));
  EXPECT_GE(all, 4);
  EXPECT_EQ(linesDrawn(1, ui_TextWidth("three four")), 2);  // a limit of 1 allows two lines
  // A box narrower than any word still ends: a line takes at least one character.
  EXPECT_GE(linesDrawn(0, 1), 10);
  EXPECT_EQ(linesDrawn(0, 800), 1);
  // Each line draws its own part of the text: a narrow first word, then a wide second one.
  qd_FillPortRectIndex(port->frame, 241, nullptr);
  ui_DrawWrappedText("i WWWWWW", 8, ui_TextWidth("WWWWWW") + 2, 10, 30, 48, 20, 0);
  Box first = Find(Gdi(48), 0, 14, 800, 34), second = Find(Gdi(48), 0, 34, 800, 54);
  ASSERT_FALSE(first.Empty());
  ASSERT_FALSE(second.Empty());
  EXPECT_LT(first.right - first.left, ui_TextWidth("W"));
  EXPECT_GT(second.right - second.left, ui_TextWidth("WWWWWW") - 6);  // all six, not "i WWWW"
}

TEST_P(Text, MultilineTextBreaksAtCarriageReturnsAndLineFeeds) {
  // Popup line height comes from the popup; the framed text box sets it.
  Rect box;
  scr_SizeTextBox(&box, "x", 200);
  int16_t lh = scr_PopupLineHeight();
  ASSERT_GT(lh, 0);
  qd_ForeColorIndex(48);
  ui_DrawMultilineText("a\r\nb", 0, Rect{10, 10, 200, 200});
  // "a" on the first line, an empty line, then "b".
  EXPECT_FALSE(Find(Gdi(48), 0, 10, 800, 10 + lh + 2).Empty());
  EXPECT_TRUE(Find(Gdi(48), 0, 10 + lh + 3, 800, 10 + 2 * lh - 3).Empty());
  EXPECT_FALSE(Find(Gdi(48), 0, 10 + 2 * lh + 3, 800, 10 + 3 * lh + 2).Empty());
}

// On a double-byte system a lead byte and its trail byte are one character.
TEST_P(Text, DoubleByteCharactersAreNeverSplit) {
  setenv("LC_ALL", "ja_JP", 1);
  app_GatherSystemInfo();
  ASSERT_EQ(app_CheckRequirements(), 1);
  ASSERT_EQ(app_DoubleByte(), 1);
  EXPECT_EQ(ui_CharBytes("\x82\xa0", 0), 2);
  // A trail byte equal to a space is no place to break.
  EXPECT_EQ(ui_NextWordBreak("\x82\x20"
                             "a b",
                             0, 5),
            4);
  char text[32] = "\x82\xa0\x82\xa2\x82\xa4";
  char want[32];
  std::snprintf(want, sizeof want, "\x82\xa0%s", res_GetString(kTextEllipsis));
  ui_TruncateText(text, ui_TextWidth(want), true);
  EXPECT_STREQ(text, want);
  ui_DrawWrappedText("\x82\xa0\x82\xa2\x82\xa4", 6, 1, 10, 30, 48, 20, 0);  // one character a line
  setenv("LC_ALL", "C", 1);
  app_CheckRequirements();
  EXPECT_EQ(app_DoubleByte(), 0);
  EXPECT_EQ(ui_CharBytes("\x82\xa0", 0), 1);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Text, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

}  // namespace
