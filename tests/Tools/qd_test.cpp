// Drawing ports: defaults, the current port, colours, shared and own pens, frames, copies,
// fonts and styles, handles and the port table's limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "../shell/gdg_fixture.h"

namespace {

using gdgtest::DrawingFixture;

// Exercises drawing ports on the fixture's current port, once per pixel format, and checks them
// through port fields, pixels read back and the number of live GDI objects. Drawing calls go
// between qd_BeginDraw and qd_EndDraw, which may nest; the device context exists only within such
// a pass, and a port's own pen is deleted with it. Pixels are therefore read after the outermost
// pass has ended. The default face test stands apart and runs in a child process with an altered
// copy of the resource texts.
class Ports : public DrawingFixture {};

TEST_P(Ports, NewPortDrawsWhiteOnBlackTransparentInTwelvePixels) {
  DrawingPort* p = nullptr;
  ASSERT_TRUE(qd_CreatePort(&p, kPortOffscreen, Rect{0, 0, 64, 32}));
  // Colours are palette indexes: 0 is white and 255 is black.
  EXPECT_EQ(p->foreIndex, 0);
  EXPECT_EQ(p->backIndex, 255);
  EXPECT_EQ(p->textMode, kTextTransparent);
  EXPECT_EQ(p->fontSize, 12);
  EXPECT_EQ(p->fontFamily, 0);
  EXPECT_EQ(p->kind, kPortOffscreen);
  PixelMap* pm = qd_PixelMapOf(qd_PortPixels(p));
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(pm->owner, p);
  // The top two bits of rowBytes are masked off; the lower fourteen hold the pitch in bytes.
  EXPECT_EQ(pm->rowBytes & 0x3FFF, p->surface.pitch);
  EXPECT_EQ(qd_PortPixels(nullptr), nullptr);
}

TEST_P(Ports, SetPortKeepsTheCurrentOneAndRefusesNull) {
  EXPECT_TRUE(qd_SetPort(port));
  EXPECT_EQ(qd_CurrentPort(), port);
  EXPECT_FALSE(qd_SetPort(nullptr));
  // The refused null call leaves no current port, so qd_GetPort fails. The pointer starts as a
  // real port to show that the failure clears it.
  DrawingPort* now = port;
  EXPECT_FALSE(qd_GetPort(&now));
  EXPECT_EQ(now, nullptr);
  // The null call took the current port away, so it is set again.
  qd_SetPort(port);
}

TEST_P(Ports, SharedPensStayAndOwnPensGoWhenReplacedOrAtTheEnd) {
  // Counted before the pass, so every later count shows just the pens this test causes to be made.
  const int live = pf::gdi_LiveObjects();
  qd_BeginDraw();
  qd_ForeColorIndex(236);
  qd_PenSize(3, 3);
  qd_MoveTo(10, 10);
  qd_LineTo(50, 10);
  EXPECT_EQ(port->penShared, 1);
  qd_ForeColorIndex(236);  // the same colour: the pen stays selected
  EXPECT_EQ(port->penSelected, 1);
  qd_ForeColorIndex(237);
  // A new colour only drops the selection; the pen for it is made by the next line drawn.
  EXPECT_EQ(port->penSelected, 0);
  qd_LineTo(50, 40);
  EXPECT_EQ(port->penShared, 0);
  EXPECT_EQ(pf::gdi_LiveObjects(), live + 1);  // its own pen
  qd_ForeColorIndex(238);
  qd_LineTo(10, 40);  // replaces and deletes the 237 pen, makes a 238 pen
  EXPECT_EQ(pf::gdi_LiveObjects(), live + 1);
  qd_EndDraw();
  EXPECT_EQ(pf::gdi_LiveObjects(), live);  // the end of the pass deletes the last one
  EXPECT_EQ(Pixel(20, 10), Palette(236));  // read back once the pass has unlocked the surface
  qd_PenSize(1, 1);
}

TEST_P(Ports, FrameRectOutlinesInsideTheRightAndBottomEdgesAndKeepsThePosition) {
  qd_BeginDraw();
  qd_ForeColorIndex(24);
  qd_MoveTo(300, 300);
  qd_FrameRect(Rect{0, 0, 10, 10});
  int x = 0, y = 0;
  // The position is kept in the device context, so it has to be read before the pass ends.
  pf::gdi_GetCurrentPosition(qd_PortDC(), &x, &y);
  qd_EndDraw();
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 300);
  // A rectangle of 0 to 10 is outlined on rows and columns 0 and 9: the right and bottom edges are
  // drawn one pixel inside.
  for (auto [px, py] : {std::pair{9, 0}, {9, 9}, {0, 9}, {0, 0}, {5, 0}, {9, 5}})
    EXPECT_EQ(Pixel(px, py), Palette(24)) << px << "," << py;
  // Column 10 is outside the outline and (5,5) is its interior; both keep the black ground.
  EXPECT_EQ(Pixel(10, 5), Palette(255));
  EXPECT_EQ(Pixel(5, 5), Palette(255));
}

TEST_P(Ports, CopyBitsSkipsWhiteOnlyInTheTransparentMode) {
  DrawingPort* src = nullptr;
  ASSERT_TRUE(qd_CreatePort(&src, kPortOffscreen, Rect{0, 0, 2, 1}));
  dd_Lock(&src->surface);
  // The source holds one key-coloured pixel and one ordinary pixel, so a copy shows at once
  // whether the key was skipped.
  src->surface.pixels[0] = gdgtest::Key(rgb565);
  src->surface.pixels[1] = 0x0010;
  dd_Unlock(&src->surface);
  src->surface.pixels = nullptr;
  struct Case {
    int16_t mode;
    Rect dst;
    uint16_t first;
  } cases[] = {{kCopyTransparent, {0, 0, 2, 1}, Palette(255)},
               {0, {0, 0, 2, 1}, gdgtest::Key(rgb565)},
               {kCopyTransparent, {0, 0, 4, 1}, gdgtest::Key(rgb565)}};  // a stretch applies no key
  for (const Case& c : cases) {
    // The ground is blackened before every case; a skipped key pixel then reads as Palette(255)
    // and not as what the last copy left.
    qd_FillRectIndex(port->frame, 255, port);
    qd_CopyBits(qd_PortPixels(src), qd_PortPixels(port), Rect{0, 0, 2, 1}, c.dst, c.mode, 0);
    EXPECT_EQ(Pixel(0, 0), c.first) << c.mode;
    // The ordinary pixel lands in the last column either way: column 1 unstretched, and columns 2
    // and 3 when two pixels are stretched to four.
    EXPECT_EQ(Pixel(c.dst.right - 1, 0), 0x0010);
  }
  qd_FreePort(src);
}

TEST_P(Ports, FamilyAndStyleRulesForBoldAndItalic) {
  qd_SetFontFamily(kFamilyDefaultBold);
  EXPECT_EQ(port->logFont.weight, 700);
  qd_SetFontStyle(0);
  EXPECT_EQ(port->fontStyle & kStyleBold, kStyleBold);  // bold forced in family 1001
  qd_SetFontFamily(kFamilyRoman);
  EXPECT_EQ(port->logFont.weight, 400);
  EXPECT_EQ(port->fontStyle & kStyleBold, 0);
  // Styles add up: after 1 and then 2 the font is both bold and italic. Style 0 takes the weight
  // back to 400 in this family.
  qd_SetFontStyle(1);
  qd_SetFontStyle(2);
  EXPECT_EQ(port->logFont.weight, 700);
  EXPECT_EQ(port->logFont.italic, 1);
  qd_SetFontStyle(0);
  EXPECT_EQ(port->logFont.weight, 400);
  // Bigger text is wider.
  qd_SetFontSize(10);
  // Measured before the size changes, as the width follows the port's current font.
  int16_t small = qd_StringWidth("Width");
  qd_SetFontSize(20);
  EXPECT_GT(qd_StringWidth("Width"), small);
  EXPECT_EQ(port->logFont.height, -20);
  // A count of zero characters measures 0 whatever the text.
  EXPECT_EQ(qd_TextWidth("Width", 0, 0), 0);
}

TEST_P(Ports, TablesFromTheTextsAndTheirLookups) {
  // The number picks a place in the style table: 150 gives an offset of 4 and 250 an offset of 8,
  // while 99 stays at the start.
  EXPECT_EQ(qd_RangeTableEntry(150), qd_TextStyles()[4].style + 4);
  EXPECT_EQ(qd_RangeTableEntry(99), qd_TextStyles()[4].style);
  EXPECT_EQ(qd_RangeTableEntry(250), qd_TextStyles()[4].style + 8);
  EXPECT_STRNE(qd_DefaultFaceName(), "");
  pf::GdiLogFont lf;
  // Looks a face up by the number in its own table row, so the name that comes back must be that
  // row's.
  qd_FontFaceByNumber(qd_FontFaces()[1].number, &lf);
  EXPECT_STREQ(lf.faceName, qd_FontFaces()[1].name);
  EXPECT_EQ(lf.pitchAndFamily, 34);
  EXPECT_EQ(qd_LoadCursor(152), nullptr);
}

TEST_P(Ports, FullPortTableRefusesAndClearsTheOutPointer) {
  // The ports made are remembered so they can be freed; otherwise the full table would hinder
  // later tests in the same process.
  std::vector<DrawingPort*> made;
  DrawingPort* p = nullptr;
  while (qd_PortCount() < kMaxPorts && qd_CreatePort(&p, kPortOffscreen, Rect{0, 0, 2, 2})) made.push_back(p);
  // The pointer still holds the last port made, so the null check below shows that the refusal
  // itself cleared it.
  EXPECT_FALSE(qd_CreatePort(&p, kPortOffscreen, Rect{0, 0, 2, 2}));
  EXPECT_EQ(p, nullptr);
  // This call reports failure as 1, not as false.
  EXPECT_EQ(qd_NewOffscreenPort(&p, 16, Rect{0, 0, 2, 2}), 1);
  for (DrawingPort* m : made) qd_FreePort(m);
}

TEST_P(Ports, FillRectIndexFillsAGivenPortAndKeepsTheCurrentOne) {
  DrawingPort* other = nullptr;
  ASSERT_TRUE(qd_CreatePort(&other, kPortOffscreen, Rect{0, 0, 8, 8}));
  qd_FillRectIndex(Rect{0, 0, 8, 8}, 225, other);
  EXPECT_EQ(qd_CurrentPort(), port);
  // The fill colour stays behind as the filled port's foreground colour.
  EXPECT_EQ(other->foreIndex, 225);
  // Pixel reads from the fixture's port, so that is swapped for the moment and put back before the
  // other port is freed.
  DrawingPort* keep = port;
  port = other;
  EXPECT_EQ(Pixel(7, 7), Palette(225));
  port = keep;
  qd_FreePort(other);
}

TEST_P(Ports, NestedPassesShareOneContextAndImagesDrawInsideAPass) {
  qd_BeginDraw();
  pf::GdiDC* dc = qd_PortDC();
  ASSERT_NE(dc, nullptr);
  qd_BeginDraw();
  EXPECT_EQ(qd_PortDC(), dc);
  // Ending the inner pass must not release the context, as the outer pass still draws with it.
  qd_EndDraw();
  EXPECT_EQ(qd_PortDC(), dc);  // the outer pass goes on
  gdg_DrawImage(port, 6, 5, 5, 0, 0);
  qd_EndDraw();
  EXPECT_EQ(qd_PortDC(), nullptr);
  EXPECT_EQ(Pixel(5, 5), Shown(gdgtest::FillOf(6, 0)));
}

TEST_P(Ports, DeactivationEndsEveryPassAndTheNextPassStartsAfresh) {
  qd_BeginDraw();
  qd_ForeColorIndex(237);
  qd_MoveTo(0, 0);
  qd_LineTo(5, 0);  // selects a pen of its own
  // Counted while the line's pen is alive, so losing it shows as one less.
  const int live = pf::gdi_LiveObjects();
  // Ends the pass without qd_EndDraw, so the first qd_BeginDraw has no matching end; the
  // qd_EndDraw below belongs to the second.
  qd_UnlockAllPortDCs();
  EXPECT_EQ(port->surface.state, 0);
  EXPECT_EQ(port->surface.dc, nullptr);
  EXPECT_EQ(pf::gdi_LiveObjects(), live - 1);  // the pen went with the pass
  qd_BeginDraw();
  EXPECT_NE(qd_PortDC(), nullptr);
  // The text colour was a setting of the old context, so the new one must be given the port's
  // colour 237 again.
  EXPECT_EQ(pf::gdi_GetTextColor(qd_PortDC()), qd_PaletteRGB(237));  // colours re-established
  qd_EndDraw();
}

// The parameter chooses the display's pixel format, so each port test runs once in either format.
INSTANTIATE_TEST_SUITE_P(BothFormats, Ports, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

}  // namespace

namespace {

// A default face that is not installed: a warning, then the replacement face (child process:
// it opens its own texts).
TEST(PortsDeathTest, MissingDefaultFaceFallsBackToTheReplacement) {
  // In this style the child runs the program anew and enters this test from its start, so it
  // inherits no texts or fonts opened by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* game = std::getenv("QV5_GAME_DIR");
  std::ifstream in(std::string(game ? game : "game") + "/QVResource.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = text.find("S 30400 ");
  // A resource file that could not be read gives an empty text and stops the test here.
  ASSERT_NE(at, std::string::npos);
  // Replaces the entry up to its line end, which is kept so that the next entry stays on its own
  // line.
  text.replace(at, text.find('\n', at) - at, "S 30400 No Such Face 42");
  // Named for the process: the whole run of this program may run the same test beside it.
  std::string path = ::testing::TempDir() + "faces_" + std::to_string(::getpid()) + ".txt";
  // The stream closes with the statement, so the whole text is on disk before it is opened as the
  // resource file.
  std::ofstream(path, std::ios::binary) << text;
  // The child reports through its exit code: 3 when the default face has become the one named by
  // text 30224, 4 when it is any other.
  EXPECT_EXIT(
      {
        setenv("QV5_RESOURCE_FILE", path.c_str(), 1);
        res_OpenLibrary();
        std::remove(path.c_str());  // read: the child's own copy goes
        qd_InitFonts();
        qd_CheckDefaultFace();
        std::_Exit(std::string(qd_DefaultFaceName()) == res_GetString(30224) ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
  // The child wrote and removed a copy named for its own process id; this removes the parent's.
  std::remove(path.c_str());
}

}  // namespace
