// The boot camp's lessons and rules, and the map screen's overview geometry, owners and flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/dd.h"
#include "sim/sim.h"

#include "Tools/qd.h"
#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_types.h"
#include "render/gfx_surface.h"
#include "screens/bootcamp.h"
#include "tests/screens/command_fixture.h"

namespace {

using screenstest::MenuScreens;

// Each test on this fixture runs twice, once for each value of the bool parameter. The tests share
// the one record behind game_Setup(), so a test first sets the fields it later checks.
class BootCamp : public MenuScreens {
 protected:
  // A lesson's button enters its battle: the battle set-up reads the game's databases.
  void SetUp() override {
    // GoogleTest calls only the most derived SetUp, so the base one has to be called by hand. A
    // failed ASSERT in here keeps the test body from running.
    MenuScreens::SetUp();
    ASSERT_EQ(db_LoadGameData(), 1);
    ASSERT_TRUE(db_ReadMapIndex());
    ASSERT_TRUE(bg_LoadBattleGroupTypes());
    ASSERT_TRUE(fp_LoadForcePoolTypes());
    ASSERT_EQ(map_LoadElementTypes(), 1);
  }
  // Leaves the lesson's battle as the battle's end does, without showing the next screen.
  void EndLessonBattle() { EndBattle(); }
  // The player's own rules, all on, with difficulty 3 and the end conditions as set.
  void PlayerRules() {
    // These values differ from the tutorial's in every field: flags 1 against 0, difficulty 3
    // against 1, strengths 4 and 0 against 2 and 2. A field that the boot camp left alone would
    // therefore show up.
    GameSetup* s = game_Setup();
    for (int32_t r : kPlayerRules) s->ruleFlags[r] = 1;
    s->difficulty = 3;
    s->strength[0] = 4;
    s->strength[1] = 0;
  }
  // One list serves the setting and both checks, so a rule added here is covered in all three
  // places.
  static constexpr int32_t kPlayerRules[8] = {kRuleSeeEnemy0, kRuleFullInfo0, kRuleObey0, kRuleInitiative0,
                                              kRuleSeeEnemy1, kRuleFullInfo1, kRuleObey1, kRuleInitiative1};
  void ExpectTutorialRules() {
    const GameSetup* s = game_Setup();
    for (int32_t r : kPlayerRules) EXPECT_EQ(s->ruleFlags[r], 0) << r;
    EXPECT_EQ(s->difficulty, 1);
    EXPECT_EQ(s->strength[0], 2);
    EXPECT_EQ(s->strength[1], 2);
    EXPECT_EQ(s->ruleFlags[kRuleEndDeath], 1);
    EXPECT_EQ(s->ruleFlags[kRuleEndTimer], 0);
    EXPECT_EQ(s->ruleFlags[kRuleEndSDeath], 0);
    EXPECT_EQ(s->ruleFlags[kRuleEndSDWarn], 0);
  }
  // Asked anew on each use, because a command or scr_SetMode may have put another screen in place.
  QVScreen* Current() { return scr_CurrentScreen(); }
};

TEST_P(BootCamp, EveryLessonStartsWithTheTutorialsRulesAndSide) {
  struct Case {
    int32_t button, lesson;
  };
  // The buttons do not follow the lesson numbers: button 2 starts lesson 0, button 4 lesson 1, and
  // button 0 the last, lesson 4.
  for (const Case& c : {Case{2, 0}, Case{4, 1}, Case{3, 2}, Case{1, 3}, Case{0, 4}}) {
    PlayerRules();
    // Side and network start at 1, so the zeros expected below must come from starting the lesson.
    game_Setup()->localSide = 1;
    game_Setup()->network = 1;
    scr_SetMode(kModeBootCamp);
    ASSERT_NE(dynamic_cast<BootCampScreen*>(Current()), nullptr);
    ExpectTutorialRules();
    Current()->Command(c.button, 0);
    EXPECT_EQ(boot_LessonNumber(), c.lesson);
    const GameSetup* s = game_Setup();
    EXPECT_EQ(s->gameKind, 4);
    EXPECT_EQ(s->localSide, 0);
    EXPECT_EQ(s->network, 0);
    // Mode 13 loads the battle, which goes on to the battle view.
    EXPECT_EQ(scr_GetMode(), kModeBattle);
    char path[260];
    BootCampScreen::ScriptPath(path);
    const std::string p = path;
    // "boot0.txt" has nine characters. A path shorter than that would make substr throw instead of
    // failing the comparison.
    EXPECT_EQ(p.substr(p.size() - 9), "boot" + std::to_string(c.lesson) + ".txt");
    EXPECT_NE(p.find("Bootcamp"), std::string::npos) << p;
    EndLessonBattle();
    // Leaving for another mode lets the next pass enter the boot camp afresh with the player's
    // rules set again.
    scr_SetMode(kModeStartup);
  }
}

// The end conditions and the side are given only as preferences here, and are expected in the
// setup after Back. Timer, sudden death and death are the opposite of the tutorial's values.
TEST_P(BootCamp, BackRestoresThePlayersRulesAlsoAfterALesson) {
  pref_SetValue(kPrefEndTimer, 1);
  pref_SetValue(kPrefEndSDeath, 1);
  pref_SetValue(kPrefEndSDWarn, 0);
  pref_SetValue(kPrefEndDeath, 0);
  pref_SetValue(kPrefPlayerSide, 1);
  PlayerRules();
  scr_SetMode(kModeBootCamp);
  Current()->Command(2, 0);  // a lesson; its end comes back to the boot camp
  ASSERT_EQ(scr_GetMode(), kModeBattle);
  EndLessonBattle();
  // PlayerRules is not called before this second entry, so the values checked after Back must have
  // outlasted both the lesson and the re-entry.
  scr_SetMode(kModeBootCamp);
  ExpectTutorialRules();
  // Commands 5 and 6 both lead back to the main menu. The first pass uses the visit already open;
  // the second needs a new one.
  for (int32_t back : {5, 6}) {
    if (back == 6) {
      PlayerRules();
      scr_SetMode(kModeBootCamp);
    }
    Current()->Command(back, 0);
    EXPECT_EQ(scr_GetMode(), kModeMainMenu);
    const GameSetup* s = game_Setup();
    for (int32_t r : kPlayerRules) EXPECT_EQ(s->ruleFlags[r], 1) << "back " << back << " rule " << r;
    EXPECT_EQ(s->difficulty, 3);
    EXPECT_EQ(s->ruleFlags[kRuleEndTimer], 1);
    EXPECT_EQ(s->ruleFlags[kRuleEndSDeath], 1);
    EXPECT_EQ(s->ruleFlags[kRuleEndSDWarn], 0);
    EXPECT_EQ(s->ruleFlags[kRuleEndDeath], 0);
    EXPECT_EQ(s->localSide, 1);
  }
}

TEST_P(BootCamp, MapScreenOverlayTogglesAndBackLeavesItOff) {
  scr_SetMode(kModeMainMenu);
  scr_SetMode(kModeMap);
  ASSERT_NE(dynamic_cast<MapScreen*>(Current()), nullptr);
  EXPECT_FALSE(mapscr_ScreenOverlay());
  EXPECT_FALSE(gdg_IsEnabled(gdg_Get(Current()->gadgets, 0)));
  Current()->Command(2, 0);
  EXPECT_TRUE(mapscr_ScreenOverlay());
  Current()->Command(2, 0);
  EXPECT_FALSE(mapscr_ScreenOverlay());
  // Switched on once more so that Back has an overlay to turn off.
  Current()->Command(2, 0);
  Current()->Command(1, 0);
  EXPECT_FALSE(mapscr_ScreenOverlay());
  EXPECT_EQ(scr_GetMode(), kModeMainMenu);
}

// The back buffer's pixels in a rectangle.
std::vector<uint16_t> BackPixels(const Rect& r) {
  // The pitch counts bytes and a pixel takes two, hence the division by 2. Right and bottom are
  // exclusive: 737 x 466 gives 343442 values, row by row, so two results are equal only if every
  // pixel is.
  DrawingPort* back = scr_BackBuffer();
  std::vector<uint16_t> out;
  dd_Lock(&back->surface);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) out.push_back(back->surface.pixels[y * (back->surface.pitch / 2) + x]);
  dd_Unlock(&back->surface);
  back->surface.pixels = nullptr;
  return out;
}

TEST_P(BootCamp, MapScreenFromTheCommandScreenShowsTheChosenMapAndTheOverlayComesAndGoes) {
  scr_SetMode(kModeCommand);
  scr_CurrentScreen()->Command(30, 0);
  ASSERT_NE(dynamic_cast<MapScreen*>(Current()), nullptr);
  EXPECT_EQ(mapscr_ScreenMapSlot(), file_BattleList->GetLeadingFreeSlots(0));
  // The overlay's rectangle lies partly over the preview, so the plain pixels are taken only after
  // the screen has been redrawn without it.
  const Rect preview{30, 59, 767, 525}, overlay{492, 354, 792, 524};
  const std::vector<uint16_t> shown = BackPixels(preview);
  // Without the overview the frame shows the screen's own picture.
  DrawingPort* back = scr_BackBuffer();
  // Painting the bare picture over the back buffer gives something to compare with; Draw must then
  // bring the same overview back.
  qd_SetPort(back);
  qd_DrawPicture(scr_ScreenPicture(), scr_LayoutRect());
  EXPECT_NE(BackPixels(preview), shown) << "the map's overview is drawn into the preview";
  Current()->Draw();
  EXPECT_EQ(BackPixels(preview), shown);
  const std::vector<uint16_t> plain = BackPixels(overlay);
  Current()->Command(2, 0);
  EXPECT_NE(BackPixels(overlay), plain);
  Current()->Command(2, 0);
  EXPECT_EQ(BackPixels(overlay), plain);
  Current()->Command(1, 0);
  // Opened from the command screen, Back returns there and not to the main menu.
  EXPECT_EQ(scr_GetMode(), kModeCommand);
}

INSTANTIATE_TEST_SUITE_P(Formats, BootCamp, ::testing::Bool());

TEST(MapOverview, WidePicturesFillTheWidthAndTallOnesTheHeight) {
  struct Case {
    int32_t pw, ph;
    Rect frame;
    int32_t sw, sh;
  };
  const Rect r{30, 59, 767, 525};  // 737 x 466
  // An odd remainder is halved downwards and taken off both sides. 466 - 233 = 233 gives 116, so
  // the frame runs from 59 + 116 = 175 to 525 - 116 = 409, one pixel taller than the scaled
  // height.
  const Case cases[] = {
      {1474, 466, {30, 175, 767, 409}, 737, 233},  // twice as wide: scale 0.5, centred vertically
      {233, 932, {340, 59, 457, 525}, 116, 466},   // scale 0.5 by the height, centred horizontally
      {737, 466, {30, 59, 767, 525}, 737, 466},
  };
  for (const Case& c : cases) {
    const OverviewFit f = mapscr_FitOverview(r, c.pw, c.ph, 60, 60);
    EXPECT_EQ(f.scaledWidth, c.sw) << c.pw;
    EXPECT_EQ(f.scaledHeight, c.sh) << c.pw;
    EXPECT_EQ(f.frame.left, c.frame.left) << c.pw;
    EXPECT_EQ(f.frame.top, c.frame.top) << c.pw;
    EXPECT_EQ(f.frame.right, c.frame.right) << c.pw;
    EXPECT_EQ(f.frame.bottom, c.frame.bottom) << c.pw;
    // 60 tiles make 20 blocks of three. The width stays fractional: 737 / 20 = 36.85.
    EXPECT_DOUBLE_EQ(f.blockWidth, c.sw / 20.0);
  }
}

TEST(MapOverview, CornerFlagsStayWholeInsideThePicture) {
  OverviewFit f;
  f.frame = Rect{100, 50, 400, 350};
  f.scaledWidth = f.scaledHeight = 300;
  f.blockWidth = f.blockHeight = 15;  // 20 x 20 blocks
  struct Case {
    int32_t column, row, x, y;
  };
  // The flag's corner lies 15 before the block's centre: column 10 gives 100 + 157.5 - 15, cut to
  // 242. Column 0 would give 92 and is held at the left edge, 100; column 20 would give 392 and is
  // held at 400 - 16 = 384.
  for (const Case& c : {Case{0, 0, 100, 50}, Case{19, 19, 377, 327}, Case{20, 20, 384, 334}, Case{10, 4, 242, 102}}) {
    int32_t x = 0, y = 0;
    mapscr_FlagPosition(f, c.column, c.row, &x, &y);
    EXPECT_EQ(x, c.x) << c.column;
    EXPECT_EQ(y, c.y) << c.row;
  }
}

class OwnersAndFlags : public gdgtest::DrawingFixture {};

TEST_P(OwnersAndFlags, BlocksDarkenByOwnerAndTheLocalSideStaysBright) {
  // A 6 x 6-tile map: 2 x 2 blocks over a 40 x 40 frame of a bright port.
  int32_t brightest = 0;
  // Darkening can only be seen on a ground that is not black, so the palette entry with the
  // largest pixel value is used.
  for (int32_t i = 1; i < 256; ++i)
    if (Palette(i) > Palette(brightest)) brightest = i;
  qd_FillRectIndex(port->frame, brightest, port);
  const uint16_t bright = Pixel(5, 5);
  ASSERT_NE(bright, 0);
  MapPreview p;
  std::memset(p.grid, 0, sizeof p.grid);
  // The grid is indexed by row + kGridSide * column. Cells left at 0 belong to side 0, which is
  // the local side in the call below.
  p.grid[0 + kGridSide * 1] = 1;  // row 0, column 1: the other side
  p.grid[1 + kGridSide * 0] = 2;  // row 1, column 0: nobody
  OverviewFit f;
  f.frame = Rect{0, 0, 40, 40};
  f.scaledWidth = f.scaledHeight = 40;
  f.blockWidth = f.blockHeight = 20;
  mapscr_DrawOwnersAndFlags(port, f, p, 6, 6, 0);
  // Blocks are 20 pixels wide and high, so 5 and 25 fall inside the first and second: (25, 5) is
  // column 1, row 0.
  const uint16_t own = Pixel(5, 5), other = Pixel(25, 5), nobody = Pixel(5, 25), fourth = Pixel(25, 25);
  EXPECT_EQ(own, bright);
  EXPECT_EQ(fourth, bright);
  EXPECT_NE(other, bright);
  EXPECT_NE(nobody, bright);
  EXPECT_NE(other, nobody) << "the other side's blocks are darker than no one's";
}

INSTANTIATE_TEST_SUITE_P(Formats, OwnersAndFlags, ::testing::Bool());

}  // namespace
