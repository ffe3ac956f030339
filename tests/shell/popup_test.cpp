// Popups pause the battle until clicked; the framed text box and the status banner.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gdg_fixture.h"
#include "Tools/qd.h"
#include "shell/popup.h"
#include "shell/ui_text.h"
#include "sim/sim.h"

namespace {

using gdgtest::DrawingFixture;
using gdgtest::FillOf;

class Popups : public DrawingFixture {
 protected:
  void TearDown() override {
    scr_ClosePopup();
    scr_DestroyBanner();
    sim_SetSimulationRunning(false);
    DrawingFixture::TearDown();
  }
};

TEST_P(Popups, PopupPausesTheBattleUntilAClickClosesIt) {
  sim_SetSimulationRunning(true);
  scr_OpenPopup("The battle begins.", 0, kPopupMessage);
  EXPECT_FALSE(sim_IsSimulationRunning());
  EXPECT_TRUE(scr_IsPopupOpen());
  EXPECT_TRUE(scr_IsPopupModal());
  const PopupBox& box = scr_Popup();
  EXPECT_EQ(box.local.right, 400);
  EXPECT_EQ(box.local.bottom, 140);
  // Drawn off screen: black ground, the two strips, the text in white.
  scr_ShowPopupSurface(port);
  EXPECT_EQ(Pixel(box.screen.left + 2, box.screen.top + 2), Palette(255));
  EXPECT_EQ(Pixel(box.screen.left + 10, box.screen.top + 8), Shown(FillOf(285, 0)));
  EXPECT_EQ(Pixel(box.screen.left + 10, box.screen.bottom - 18), Shown(FillOf(284, 0)));
  // A second popup replaces the first and keeps the pause it took.
  scr_OpenPopup("Second", 0, kPopupMessage);
  InputEvent up;
  up.kind = kInputButtonUp;
  scr_ClickPopup(up);
  EXPECT_TRUE(scr_IsPopupOpen());  // only a press closes it
  InputEvent down;
  down.kind = kInputButtonDown;
  scr_ClickPopup(down);
  EXPECT_FALSE(scr_IsPopupOpen());
  EXPECT_TRUE(sim_IsSimulationRunning());
  EXPECT_TRUE(scr_IsPopupNotKind5());
}

// Both run flags are saved and cleared while the popup is open and come back as they were.
TEST_P(Popups, APopupPutsBothRunFlagsBack) {
  for (const RunFlags before : {RunFlags{1, 1}, RunFlags{0, 1}, RunFlags{1, 0}}) {
    sim_RestoreRunFlags(before);
    scr_OpenPopup("Paused.", 0, kPopupMessage);
    EXPECT_FALSE(sim_IsSimulationRunning());
    EXPECT_FALSE(sim_IsSingleStep());
    scr_ClosePopup();
    EXPECT_EQ(sim_IsSimulationRunning(), before.running != 0);
    EXPECT_EQ(sim_IsSingleStep(), before.singleStep != 0);
  }
  sim_RestoreRunFlags(RunFlags{});
}

// The shutdown frees every port, the popup's too: a popup opened or closed after that makes a port
// of its own and never reaches the freed one (the sanitizer build reports a use after free).
TEST_P(Popups, APopupAfterEveryPortWasFreedMakesItsOwnPort) {
  scr_OpenPopup("First", 0, kPopupMessage);
  const int before = qd_PortCount();
  qd_FreeAllPorts();
  EXPECT_EQ(qd_PortCount(), 0);
  scr_OpenPopup("Second", 0, kPopupMessage);
  EXPECT_EQ(qd_PortCount(), 1) << before;
  scr_ClosePopup();
  EXPECT_EQ(qd_PortCount(), 0);
  sim_RestoreRunFlags(RunFlags{});
}

TEST_P(Popups, LessonPopupsAreNotModalAndReadTheirRecordWithinItsSize) {
  // A lines record: mode 0, text size 11, three lines claimed but only two present.
  std::vector<uint8_t> rec(24 + 2 * 80, 0);
  rec[8] = 11;
  rec[20] = 3;
  std::memcpy(&rec[24], "First line", 10);
  std::memcpy(&rec[104], "Second line", 11);
  Rect where{20, 30, 0, 0};
  scr_OpenLinesPopup(PopupLinesRecord{rec.data(), rec.size()}, &where);
  EXPECT_TRUE(scr_IsPopupOpen());
  EXPECT_FALSE(scr_IsPopupModal());
  EXPECT_EQ(where.left, 20);
  EXPECT_EQ(where.right, 420);
  EXPECT_STREQ(scr_Popup().body, "First line\nSecond line");
  scr_MarkPopupKind5();
  EXPECT_FALSE(scr_IsPopupNotKind5());
}

TEST_P(Popups, TextBoxSizeFollowsTheTextWidth) {
  qd_SetFontFamily(kFamilyModern);
  qd_SetFontSize(14);
  std::string text;
  while (qd_StringWidth(text.c_str()) < 500) text += "word ";
  int32_t tw = qd_StringWidth(text.c_str());
  Rect box;
  scr_SizeTextBox(&box, text.c_str(), 200);
  int16_t lh = scr_PopupLineHeight();
  EXPECT_EQ(box.right - box.left, 206);
  EXPECT_EQ(box.bottom - box.top, lh * (tw / 200 + 4) + 6);
  scr_SizeTextBox(&box, "short", 200);
  EXPECT_EQ(box.bottom - box.top, lh * 3 + 6);
}

TEST_P(Popups, FramedBoxTilesItsFillAndPutsEdgesAndCornersOver) {
  DrawingPort* p = nullptr;
  ASSERT_TRUE(qd_CreatePort(&p, kPortOffscreen, Rect{0, 0, 20, 20}));
  qd_FillRectIndex(p->frame, 255, p);
  scr_TileTextBox(p, Rect{0, 0, 20, 20});
  DrawingPort* keep = port;
  port = p;
  EXPECT_EQ(Pixel(10, 10), Shown(FillOf(363, 0)));  // the fill shows in the middle
  EXPECT_EQ(Pixel(10, 2), Shown(FillOf(369, 0)));   // top edge
  EXPECT_EQ(Pixel(10, 17), Shown(FillOf(364, 0)));  // bottom edge at 20 - 7
  EXPECT_EQ(Pixel(2, 10), Shown(FillOf(365, 0)));   // left edge
  EXPECT_EQ(Pixel(17, 10), Shown(FillOf(368, 0)));  // right edge
  EXPECT_EQ(Pixel(1, 1), Shown(FillOf(370, 0)));
  EXPECT_EQ(Pixel(18, 1), Shown(FillOf(371, 0)));
  EXPECT_EQ(Pixel(1, 18), Shown(FillOf(366, 0)));
  EXPECT_EQ(Pixel(18, 18), Shown(FillOf(367, 0)));
  port = keep;
}

TEST_P(Popups, BannerShowsItsFramedCentredLineOnlyWhileVisible) {
  scr_CreateBanner();
  StatusBanner* b = scr_Banner();
  ASSERT_NE(b, nullptr);
  b->ShowMessage("Please wait", port, nullptr);
  EXPECT_EQ(Pixel(400, 300), Palette(255));  // hidden: nothing copied
  b->SetVisible(true);
  b->Blit(port, nullptr);
  // Centred on the port: (200, 285) to (600, 315), outer bevel 241 / 244, inner ground 239.
  EXPECT_EQ(Pixel(300, 285), Palette(241));
  EXPECT_EQ(Pixel(599, 300), Palette(244));
  EXPECT_EQ(Pixel(205, 289), Palette(239));
  EXPECT_STREQ(b->text, "Please wait");
  b->SetVisible(false);
  b->SetVisible(false);  // hiding while hidden changes nothing
  EXPECT_EQ(b->visible, 0);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Popups, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

}  // namespace
