// The GDI stand-in: text with the installed fonts, lines, fills, clipping and face lookup.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// Draws text, lines and fills through the pf::gdi_ calls into a 200 by 60 buffer of 16-bit pixels
// and judges them by counting pixels of one exact value. Canvas owns the buffer and a device
// context over it, with a pitch of 400 bytes (200 pixels of two bytes). The buffer starts as
// 0x1111, which none of the colours drawn here converts to, so untouched pixels stand out. Fonts,
// pens and brushes belong to the test that makes them and can be deleted only when no context has
// them selected. Text extents and face lookup are checked without a canvas.
struct Canvas {
  std::vector<uint16_t> px = std::vector<uint16_t>(200 * 60, 0x1111);
  pf::GdiDC* dc = pf::gdi_CreateDC(px.data(), 200, 60, 400, true);
  ~Canvas() { pf::gdi_DeleteDC(dc); }
  int Count(uint16_t c, int x0 = 0, int x1 = 200) const {
    int n = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = x0; x < x1; ++x) n += px[size_t(y) * 200 + x] == c;
    return n;
  }
};

pf::GdiFont* Font(const char* face, int size, int weight = pf::kWeightNormal) {
  pf::GdiLogFont lf;
  // As in Windows GDI, a negative height asks for the character height rather than the cell
  // height: size 16 becomes -16.
  lf.height = -size;
  lf.weight = weight;
  std::snprintf(lf.faceName, sizeof lf.faceName, "%s", face);
  return pf::gdi_CreateFont(lf);
}

TEST(Gdi, TextDrawsInTheTextColourOverATransparentOrOpaqueGround) {
  Canvas c;
  pf::GdiFont* f = Font("Arial", 16);
  ASSERT_NE(f, nullptr);
  pf::gdi_SelectFont(c.dc, f);
  pf::gdi_SetTextColor(c.dc, pf::gdi_Rgb(255, 0, 0));
  pf::gdi_SetBkMode(c.dc, pf::kBkTransparent);
  ASSERT_TRUE(pf::gdi_TextOut(c.dc, 2, 2, "Hello", 5));
  // Full red keeps its top five bits in 5-6-5 and becomes 0xF800. Only a lower bound is checked,
  // since the exact count depends on the installed font.
  EXPECT_GT(c.Count(0xF800), 20);
  EXPECT_EQ(c.Count(0xFFFF), 0);
  pf::gdi_SetBkMode(c.dc, pf::kBkOpaque);
  pf::gdi_SetBkColor(c.dc, pf::gdi_Rgb(255, 255, 255));
  pf::gdi_TextOut(c.dc, 100, 2, "Hi", 2);
  int w = 0, h = 0;
  pf::gdi_GetTextExtent(c.dc, "Hi", 2, &w, &h);
  EXPECT_GT(c.Count(0xFFFF, 100, 200), 0);
  // The opaque ground covers the text's extent, so ground and glyph pixels together cannot exceed
  // w * h.
  EXPECT_LE(c.Count(0xFFFF, 100, 200) + c.Count(0xF800, 100, 200), w * h);
  EXPECT_FALSE(pf::gdi_TextOut(c.dc, 0, 0, nullptr, 1));
  EXPECT_FALSE(pf::gdi_DeleteFont(f));  // still selected
  // The context must go before the font can be deleted. Clearing the pointer keeps the Canvas
  // destructor from deleting the same context twice.
  pf::gdi_DeleteDC(c.dc);
  c.dc = nullptr;
  EXPECT_TRUE(pf::gdi_DeleteFont(f));
}

TEST(Gdi, ExtentsGrowWithTheTextAndTheSize) {
  pf::GdiFont* small = Font("Arial", 10);
  pf::GdiFont* big = Font("Arial", 20);
  pf::GdiFont* bold = Font("Arial", 20, pf::kWeightBold);
  int a = 0, b = 0, c = 0, h = 0;
  pf::gdi_FontTextExtent(small, "Wide text", 9, &a, &h);
  pf::gdi_FontTextExtent(big, "Wide text", 9, &b, &h);
  pf::gdi_FontTextExtent(bold, "Wide text", 9, &c, nullptr);
  EXPECT_GT(b, a);
  // The bold face may be just as wide, so equality is allowed. The null height above leaves h as
  // measured for the size 20 normal font.
  EXPECT_GE(c, b);
  EXPECT_GE(h, 20);
  pf::gdi_FontTextExtent(big, "W", 1, &a, nullptr);
  pf::gdi_FontTextExtent(big, "i", 1, &b, nullptr);
  EXPECT_GT(a, b);
  for (pf::GdiFont* f : {small, big, bold}) EXPECT_TRUE(pf::gdi_DeleteFont(f));
}

TEST(Gdi, LinesLeaveTheirEndPointAndFillsAndDrawingStayInsideTheClip) {
  Canvas c;
  pf::GdiPen* pen = pf::gdi_CreatePen(pf::kPenSolid, 1, pf::gdi_Rgb(0, 0, 255));
  pf::gdi_SelectPen(c.dc, pen);
  pf::gdi_MoveTo(c.dc, 0, 0);
  pf::gdi_LineTo(c.dc, 10, 0);
  // Columns 0 to 9 are drawn and the end point 10 is not, which gives 10 pixels.
  EXPECT_EQ(c.Count(0x001F), 10);
  EXPECT_EQ(c.px[10], 0x1111);
  pf::GdiRect clip{50, 10, 60, 20};
  pf::gdi_SetClipRects(c.dc, &clip, 1);
  pf::GdiBrush* brush = pf::gdi_CreateSolidBrush(pf::gdi_Rgb(0, 255, 0));
  pf::gdi_FillRect(c.dc, pf::GdiRect{0, 0, 200, 60}, brush);
  // The fill covers the whole buffer but only the clip is painted: columns 50 to 59 by rows 10 to
  // 19, 100 pixels.
  EXPECT_EQ(c.Count(0x07E0), 100);
  // No rectangles means no clip; with the old one still set, the next fill would paint nothing.
  pf::gdi_SetClipRects(c.dc, nullptr, 0);
  pf::gdi_FillRect(c.dc, pf::GdiRect{-5, 55, 300, 90}, brush);  // cut at the buffer's edges
  EXPECT_EQ(c.Count(0x07E0), 100 + 200 * 5);
  pf::gdi_SelectPen(c.dc, pf::gdi_CurrentPen(c.dc));
  pf::gdi_DeleteDC(c.dc);
  // The old context had the pen selected and had to go first; the new one gives the Canvas
  // destructor something to delete.
  c.dc = pf::gdi_CreateDC(c.px.data(), 200, 60, 400, true);
  EXPECT_TRUE(pf::gdi_DeletePen(pen));
  EXPECT_TRUE(pf::gdi_DeleteBrush(brush));
}

TEST(Gdi, FacesTheTextsNameAnswerUnderTheirOwnNames) {
  struct Case {
    const char* face;
    bool found;
  } cases[] = {{"Arial", true}, {"Times New Roman", true}, {"DejaVu Sans", true}, {"No Such Face 123", false}};
  for (const Case& c : cases) {
    std::vector<std::string> names;
    pf::gdi_EnumFontFamilies(
        0, c.face, [](const char* n, void* v) { static_cast<std::vector<std::string>*>(v)->push_back(n); }, &names);
    EXPECT_EQ(!names.empty(), c.found) << c.face;
    for (const std::string& n : names) EXPECT_NE(n.find(c.face), std::string::npos) << n;
  }
}

}  // namespace
