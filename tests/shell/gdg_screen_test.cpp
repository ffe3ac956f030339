// A screen of the installation's gadgets and text drawn onto the primary surface in both pixel
// formats and compared with the reference a person has looked at (gdg_screen_reference.png,
// recorded by its pixel digest in gdg_screen_reference.txt). A mismatch writes the new frame
// as a PNG in the build folder for inspection.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gdg_fixture.h"
#include "res_fixture.h"
#include "tests/shell/frame_reference.h"
#include "shell/popup.h"
#include "shell/ui_text.h"

namespace {

// Draws one fixed scene with gadgets, text, ports and the banner, then compares a digest of the
// finished frame with the stored one. The tables describe the gadgets, two callbacks paint the
// list box rows, and the Screen fixture loads the installed graphics for the pixel format under
// test. The scene is composed in the fixture's port and copied to the primary surface in one step
// at the end. Later drawing covers earlier drawing, so a changed order can change the digest.
const GadgetRow kMenuRows[] = {
    {0, 353, kGadgetHeldHoverButton, 22, 82, 199, 23},   {1, 355, kGadgetHeldHoverButton, 22, 118, 199, 23},
    {2, 359, kGadgetHeldHoverButton, 578, 119, 199, 23}, {3, 357, kGadgetHeldHoverButton, 695, 544, 97, 29},
    {4, 360, kGadgetHeldHoverButton, 22, 46, 199, 23},   {5, 358, kGadgetHeldHoverButton, 578, 47, 199, 23},
    {6, 354, kGadgetPicture, 7, 576, 786, 24},           {7, 356, kGadgetHeldHoverButton, 578, 83, 199, 23},
};
const GadgetTable kMenu{8, kMenuRows};
// The columns are row index, image set, gadget kind, left, top, width and height; for a scroll bar
// the image set is the track's.
const GadgetRow kBarRow{8, 344, kGadgetScrollBar, 520, 180, 15, 570};

const char* const kRowNames[] = {"Rifle squad", "Machine gun team", "Mortar team",  "Anti-tank gun",
                                 "Scout team",  "Engineers",        "Command team", "Tank platoon"};
// Row rectangles are relative to the list box, so both row callbacks add its corner (240, 180) and
// must change together with the rectangle given to gdg_CreateListBox. Row 2 gets a ground and a
// text colour of its own.
uint8_t DrawRow(ListBoxRow* row, const Rect& r, int32_t) {
  const Rect at{r.left + 240, r.top + 180, r.right + 240, r.bottom + 180};
  qd_FillRectIndex(at, row->value == 2 ? 247 : 242, nullptr);
  return 0;
}
uint8_t DrawRowText(ListBoxRow* row, const Rect& r, int32_t) {
  ui_DrawShadowTextColour(kRowNames[row->value], r.left + 250, r.top + 192, row->value == 2 ? 48 : 0);
  return 1;
}

std::string Reference(const char* format) {
  return testkit::ReferenceDigest("tests/shell/gdg_screen_reference.txt",
                                  std::filesystem::path(__FILE__).parent_path() / "gdg_screen_reference.txt", format);
}

class Screen : public gdgtest::DrawingFixture {
 protected:
  void SetUp() override {
    DrawingFixture::SetUp();
    const char* game = std::getenv("QV5_GAME_DIR");
    installed = testres::ReadBytes(std::string(game ? game : "game") + "/Graphics/ScrnGadg.gdg");
    ASSERT_FALSE(installed.empty());
    // The bytes are held in a member, so they outlive SetUp and stay available while the test
    // draws.
    gdg_UseGraphicsBytes(installed.data(), installed.size(), rgb565);
  }
  void TearDown() override {
    scr_DestroyBanner();
    DrawingFixture::TearDown();
  }
  std::vector<uint8_t> installed;
};

TEST_P(Screen, GadgetsAndTextMatchTheReferenceFrame) {
  qd_FillRectIndex(port->frame, 245, port);
  GadgetList* list = gdg_CreateList(port, 0);
  GadgetRowBuilder b;
  gdg_InitRowBuilder(&b);
  b.list = list;
  for (const GadgetRow& r : kMenuRows) {
    b.rowIndex = r.index;
    gdg_CreateFromRow(&b, kMenu, r.index);
  }
  gdg_SetEnabled(gdg_Get(list, 1), false);
  // The point (30, 50) lies in row 4, which spans 22 to 221 across and 46 to 69 down, so the frame
  // shows a hovered button as well as the disabled row 1.
  gdg_UpdateHover(list, InputPoint{30, 50});
  // The image sets are 347 for the first arrow, 346 for the thumb and 345 for the second arrow;
  // the last argument, 1, makes the bar vertical.
  Gadget* bar = gdg_CreateScrollBar(kMenu, nullptr, kBarRow, 347, 346, 345, 1);
  gdg_PutInList(bar, list, -1);
  gdg_SetupScrollBar(bar, 0, 7, 2, nullptr, nullptr, 100, 1, 3);
  Gadget* box = gdg_CreateListBox(port, Rect{240, 180, 371, 308});
  gdg_PutInList(box, list, -1);
  for (int i = 0; i < 8; ++i) gdg_AddListBoxRow(box, 1110 + uint32_t(i), i, DrawRow, DrawRowText, nullptr);
  gdg_DrawList(list);

  // Framed box with wrapped text, a cut line and shadowed text.
  DrawingPort* framed = nullptr;
  ASSERT_TRUE(qd_CreatePort(&framed, kPortOffscreen, Rect{0, 0, 220, 120}));
  scr_TileTextBox(framed, framed->frame);
  qd_SetPort(framed);
  qd_BeginDraw();
  qd_SetFontFamily(kFamilyModern);
  qd_SetFontSize(14);
  const char* words = "The status banner and the framed box lie over every screen.";
  ui_DrawWrappedText(words, int32_t(std::strlen(words)), 200, 10, 25, 0, 16, 100);
  qd_EndDraw();
  // The main port becomes current again before framed is freed, so the text below is not drawn on
  // a freed port.
  qd_SetPort(port);
  const Rect at{560, 180, 780, 300};
  dd_Blit(&port->surface, &at, &framed->surface, &framed->frame, kBlitFastOpaque);
  qd_FreePort(framed);
  qd_BeginDraw();
  qd_UseTextStyle(3);
  ui_DrawShadowText("Drawing ports and gadgets", 240, 340);
  char cut[256] = "A line of text too long for its field is cut with the ellipsis";
  qd_UseTextStyle(0);
  ui_TruncateText(cut, 250, true);
  ui_DrawShadowTextColour(cut, 240, 370, 48);
  ui_DrawNumberCentred(-125, 400, 400, 225);
  qd_EndDraw();
  scr_CreateBanner();
  // A hidden banner copies nothing to the port, so it is made visible before its message is shown.
  scr_Banner()->SetVisible(true);
  scr_Banner()->ShowMessage("Please wait...", port, nullptr);
  gdg_FreeList(list);

  Surface* primary = dd_PrimarySurface();
  Rect whole{0, 0, 800, 600};
  dd_Blit(primary, &whole, &port->surface, &whole, kBlitFastOpaque);
  std::vector<uint16_t> frame;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(pf::dsp_ReadPrimary(&frame, &w, &h));
  ASSERT_EQ(w, 800);
  const std::string digest = testkit::FrameDigest(frame);
  const char* format = rgb565 ? "rgb565" : "rgb555";
  if (Reference(format) != digest) {
    const char* bin = std::getenv("QV5_BINARY_DIR");
    std::string png = std::string(bin ? bin : ".") + "/gdg_screen_" + format + ".png";
    // The frame read back is presented again so that win_DumpPrimary writes exactly the pixels
    // that were digested; w * 2 is the length of a row in bytes at 16 bits a pixel.
    pf::win_Present(frame.data(), w, h, w * 2, rgb565);
    pf::win_DumpPrimary(png);
    ADD_FAILURE() << format << " frame digest " << digest << " differs from the reference; frame written to " << png;
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Screen, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

}  // namespace
