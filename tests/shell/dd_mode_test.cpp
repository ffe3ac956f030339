// The display's screen sizes from the preferences: start-up, the battle's size with the map's
// fit, and the menu size again.
#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "shell/dd.h"
#include "shell/dd_calls.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "tests/shell/pref_fixture.h"

namespace {

// Gives the tests four 16-bit modes, 640 x 480 to 1280 x 1024, and freshly loaded preferences.
// Display state outlives a test, so set-up and tear-down both shut the display down.
struct DisplaySizeFixture : ::testing::Test {
  void SetUp() override {
    testkit::OpenTexts();
    testkit::EmptyKey(testkit::TestFolder("qv5_dd_"));
    dd_Shutdown();
    pf::dsp_Register();
    pf::dsp_SetModes({{640, 480, 16, 60}, {800, 600, 16, 60}, {1024, 768, 16, 60}, {1280, 1024, 16, 60}});
    reg_Open();
    pref_Load();
    pf::dsp_ResetStats();
  }
  void TearDown() override {
    // The fit is a global hook; left set, it would run in the next test's battle switch.
    ddc_SetScreenFit(nullptr);
    scr_ResetModeState();
    dd_Shutdown();
    pf::dsp_SetModes({});
    pref_FreeTexts();
    reg_Close();
    res_CloseLibrary();
  }
  static void Screen(int32_t w, int32_t h) {
    pref_SetTextNumber(kPrefScreenX, w);
    pref_SetTextNumber(kPrefScreenY, h);
  }
};

TEST_F(DisplaySizeFixture, StartUpTakesThePreferenceSizeThenTheMenuSize) {
  struct Case {
    int32_t w, h;
    int switches;
  };
  // The counts follow from two steps: 1024 x 768 is set and then 800 x 600, two switches; 800 x
  // 600 already is the menu size, one switch.
  for (const Case& c : {Case{1024, 768, 2}, Case{800, 600, 1}, Case{0, 0, 2}}) {
    dd_Shutdown();
    Screen(c.w, c.h);
    pf::dsp_ResetStats();
    ASSERT_TRUE(dd_Init());
    EXPECT_EQ(pf::dsp_Stats().setDisplayMode, c.switches) << c.w;
    // dd_ScreenWidth gives the stored width, even 0, while the primary surface is 800 wide.
    EXPECT_EQ(dd_ScreenWidth(), c.w);
    EXPECT_EQ(dd_PrimarySurface()->width, 800);
    EXPECT_EQ(dd_PrimarySurface()->height, 600);
  }
}

// The map's picture allows at most 1024 x 768: the fit lowers the preferences.
bool LowerTo1024(int32_t height, int32_t width) {
  // One side too large is enough to lower both: 1280 x 1024 becomes 1024 x 768.
  if (width > 1024 || height > 768) {
    pref_SetTextNumber(kPrefScreenX, 1024);
    pref_SetTextNumber(kPrefScreenY, 768);
  }
  return true;
}
bool Unreadable(int32_t, int32_t) { return false; }

TEST_F(DisplaySizeFixture, BattleSizeLoweredForTheMapHoldsForThisBattleOnly) {
  Screen(1280, 1024);
  ASSERT_TRUE(dd_Init());
  scr_UpdateScreenRects();

  // A fit that returns false stops dd_UseBattleMode before any switch, so the menu size stays.
  ddc_SetScreenFit(&Unreadable);
  const int before = pf::dsp_Stats().setDisplayMode;
  EXPECT_FALSE(dd_UseBattleMode());
  EXPECT_EQ(pf::dsp_Stats().setDisplayMode, before);
  EXPECT_EQ(dd_PrimarySurface()->width, 800);

  ddc_SetScreenFit(&LowerTo1024);
  ASSERT_TRUE(dd_UseBattleMode());
  EXPECT_EQ(dd_PrimarySurface()->width, 1024);
  EXPECT_EQ(dd_PrimarySurface()->height, 768);
  EXPECT_EQ(scr_ScreenRect().right, 1024);
  EXPECT_EQ(scr_ScreenRect().bottom, 768);
  ASSERT_NE(scr_PrimaryPort(), nullptr);
  // The fit wrote 1024 x 768 into the preferences during the call; they must read 1280 x 1024
  // again afterwards, or one small map would shrink every later battle.
  EXPECT_EQ(pref_GetTextAsNumber(kPrefScreenX), 1280);
  EXPECT_EQ(pref_GetTextAsNumber(kPrefScreenY), 1024);

  EXPECT_TRUE(dd_UseMenuMode());
  EXPECT_EQ(dd_PrimarySurface()->width, 800);
  EXPECT_EQ(pf::dsp_Stats().modeWidth, 800u);
}

TEST_F(DisplaySizeFixture, BattleAtTheLargestModeWhenNoSizeIsStored) {
  // A stored 0 x 0 selects the largest mode, here 1280 x 1024.
  Screen(0, 0);
  ASSERT_TRUE(dd_Init());
  scr_UpdateScreenRects();
  ddc_SetScreenFit(&LowerTo1024);  // 0 x 0 is not larger than the picture: nothing lowered
  ASSERT_TRUE(dd_UseBattleMode());
  EXPECT_EQ(dd_PrimarySurface()->width, 1280);
  // The screen rectangle is the size shown, not the stored 0 x 0.
  EXPECT_EQ(scr_ScreenRect().right, 1280);
  EXPECT_EQ(scr_ScreenRect().bottom, 1024);
}

}  // namespace
