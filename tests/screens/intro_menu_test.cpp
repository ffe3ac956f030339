// The intro sequence and the main menu, run through the mode manager on the installation's
// texts, pictures, gadget graphics and films.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../shell/gdg_fixture.h"
#include "../shell/res_fixture.h"
#include "Tools/pic.h"
#include "screens/intro.h"
#include "screens/mainscr.h"
#include "screens/screens.h"
#include "shell/app.h"
#include "shell/file.h"
#include "shell/in.h"
#include "shell/scr.h"
#include "shell/scr_calls.h"
#include "shell/vid.h"

namespace {

// Drives the intro modes and the main menu through scr_SetMode, using the graphics found under the
// folder that GameDir names. Every fixture test starts from kModeStartup with known conditions,
// then usually enters a mode, feeds it key or mouse events, idle ticks or gadget commands, and
// reads back the mode, pictures and gadgets. The clock that the title screen sees is the number
// handed to Conditions, so a test moves time by setting it and then ticking. Mode, screen and
// picture state outlive a single test, which is why set-up resets them and tear-down leaves the
// current mode before freeing anything.
std::string GameDir() {
  const char* d = std::getenv("QV5_GAME_DIR");
  return d ? d : "game";
}

// The static initialiser runs once per process, so the slots are set up and the folder registered
// a single time however many tests ask. A failed registration would be remembered as null, which
// SetUp asserts against.
DirectoryRef* GraphicsFolder() {
  static DirectoryRef* ref = [] {
    file_InitDirectorySlots();
    DirectoryRef* r = nullptr;
    file_RegisterFolder(nullptr, (GameDir() + "/Graphics").c_str(), &r);
    return r;
  }();
  return ref;
}

InputEvent Char(uint32_t code) {
  InputEvent e;
  e.kind = kInputChar;
  e.code = code;
  return e;
}
InputEvent Press(int32_t x, int32_t y) {
  InputEvent e;
  e.kind = kInputButtonDown;
  e.x = x;
  e.y = y;
  return e;
}

class IntroAndMenu : public gdgtest::DrawingFixture {
 protected:
  // The gadget graphics, picture library and film name table are loaded before the first
  // scr_SetMode, so a mode entered later finds them. A fatal assertion here skips the test body
  // but TearDown still runs, so the current folder is saved ahead of the first assertion.
  void SetUp() override {
    DrawingFixture::SetUp();
    // The films are found in the Videos folder of the current folder.
    saved = std::filesystem::current_path();
    std::filesystem::current_path(GameDir());
    gadgetFile = testres::ReadBytes(GameDir() + "/Graphics/ScrnGadg.gdg");
    ASSERT_FALSE(gadgetFile.empty());
    gdg_UseGraphicsBytes(gadgetFile.data(), gadgetFile.size(), rgb565);
    ASSERT_NE(GraphicsFolder(), nullptr);
    ASSERT_TRUE(res_OpenPictureFile(GraphicsFolder(), kPictureLibraryName));
    vid_FillNameTable();
    scr_ResetModeState();
    // Films off, no lobby, clock at 1000: the title test's deadline of 1000 + kTitleMs counts from
    // this value.
    Conditions(0, 0, 1000);
    scr_UpdateScreenRects();
    scr_ResetScreens();
    scr_SetMode(kModeStartup);
  }
  // The mode is left first, while the pictures and films it may hold still exist; only then are
  // the shared stores released.
  void TearDown() override {
    scr_SetMode(kModeStartup);  // leaves the mode shown, freeing what it holds
    scr_SetConditions(ScrConditions{});
    scr_ResetModeState();
    vid_Shutdown();
    res_FreePictures();
    std::filesystem::current_path(saved);
    DrawingFixture::TearDown();
  }
  // Replaces the whole record, so the fields without a parameter go back to 0 on each call.
  // Nothing reacts to a new time until the next scr_IdleTick.
  void Conditions(int videos, int lobby, int ms) {
    ScrConditions c;
    c.videosWanted = videos;
    c.lobbyLaunched = lobby;
    c.suspended = 0;
    c.networkGame = 0;
    c.popupOpen = 0;
    c.milliseconds = ms;
    scr_SetConditions(c);
  }
  // Enters the mode with films wanted while entering (a film mode needs them).
  void EnterIntroMode(int32_t mode, int films, int lobby) {
    Conditions(1, lobby, 1000);
    scr_SetMode(mode);
    // The case's own film setting takes over after entry, so a logo can be showing when films are
    // no longer wanted.
    Conditions(films, lobby, 1000);
  }
  // Null when no screen is current or it is of another type, so callers assert before using it.
  MainScreen* Menu() { return dynamic_cast<MainScreen*>(scr_CurrentScreen()); }

  std::filesystem::path saved;
  std::vector<uint8_t> gadgetFile;
};

TEST_P(IntroAndMenu, KeysAndClicksDuringTheIntroFollowTheSequence) {
  // Space moves one step on and skips film modes when films are off: from the first logo it
  // reaches the second with films, but the title without. Escape or a click goes straight to the
  // end, which is the network mode after a lobby launch and the main menu otherwise. On the title
  // with films on, Space therefore gives the intro film but a click gives the menu. Other keys
  // change nothing.
  struct Case {
    int32_t mode;
    int films, lobby;
    InputEvent event;
    int32_t expected;
  } cases[] = {
      {kModeLogo1, 1, 0, Char(32), kModeLogo2},        {kModeLogo1, 0, 0, Char(32), kModeTitle},
      {kModeLogo2, 1, 0, Char(32), kModeTitle},        {kModeTitle, 1, 0, Char(32), kModeIntroFilm},
      {kModeTitle, 0, 0, Char(32), kModeMainMenu},     {kModeTitle, 0, 1, Char(32), kModeNetwork},
      {kModeIntroFilm, 1, 0, Char(32), kModeMainMenu}, {kModeLogo2, 1, 0, Char(27), kModeMainMenu},
      {kModeIntroFilm, 1, 1, Char(27), kModeNetwork},  {kModeTitle, 1, 0, Char('a'), kModeTitle},
      {kModeLogo1, 1, 0, Char(13), kModeLogo1},        {kModeTitle, 1, 0, Press(400, 300), kModeMainMenu},
      {kModeLogo1, 1, 1, Press(10, 10), kModeNetwork},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " films " + std::to_string(c.films) + " lobby " +
                 std::to_string(c.lobby) + " code " + std::to_string(c.event.code));
    EnterIntroMode(c.mode, c.films, c.lobby);
    ASSERT_EQ(scr_GetMode(), c.mode);
    if (c.event.kind == kInputChar)
      in_KeyEvent(c.event);
    else
      in_MouseEvent(c.event);
    EXPECT_EQ(scr_GetMode(), c.expected);
    // A film mode left for another closes its film.
    if (c.expected != kModeLogo1 && c.expected != kModeLogo2 && c.expected != kModeIntroFilm) {
      EXPECT_FALSE(vid_IsOpen());
    }
    // Passing through startup makes the next case a fresh entry even when it uses the same mode as
    // this one.
    scr_SetMode(kModeStartup);
  }
}

TEST_P(IntroAndMenu, TitleShowsItsPictureAndAdvancesOnlyAfterItsTimeInItsMode) {
  scr_SetMode(kModeTitle);
  ASSERT_NE(scr_ScreenPicture(), nullptr);
  EXPECT_TRUE(intro_TitleArmed());
  EXPECT_EQ(intro_TitleDeadline(), 1000u + kTitleMs);
  // The 800 x 600 title fills the menu area; the primary shows its pixels.
  const Picture* title = res_PictureOf(scr_ScreenPicture());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(scr_LayoutRect().left, 0);
  EXPECT_EQ(scr_LayoutRect().right, title->frame.right);
  std::vector<uint16_t> shown;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(pf::dsp_ReadPrimary(&shown, &w, &h));
  Surface& pic = const_cast<Picture*>(title)->surface;
  dd_Lock(&pic);
  // The pitch is in bytes and a pixel takes two, hence the halving: a pitch of 1600 would put
  // pixel (400, 300) at 300 * 800 + 400 = 240400. The primary is indexed by its width in pixels
  // instead.
  const uint16_t expected = pic.pixels[300 * (pic.pitch / 2) + 400];
  dd_Unlock(&pic);
  pic.pixels = nullptr;
  EXPECT_EQ(shown[size_t(300 * w + 400)], expected);

  // The clock exactly on the deadline must not advance the title; one millisecond more must.
  Conditions(0, 0, 1000 + int(kTitleMs));
  scr_IdleTick();
  EXPECT_EQ(scr_GetMode(), kModeTitle) << "not before the deadline has passed";
  Conditions(0, 0, 1001 + int(kTitleMs));
  scr_IdleTick();
  EXPECT_EQ(scr_GetMode(), kModeMainMenu);
  EXPECT_FALSE(intro_TitleArmed());
  EXPECT_EQ(intro_TitleDeadline(), 0u);

  // A title whose mode was forgotten disarms without moving on.
  scr_SetMode(kModeTitle);
  scr_SetMode(kModeNone);
  // The second title was armed at 1001 + kTitleMs, so its deadline is 1001 + 2 * kTitleMs. With a
  // kTitleMs of 3000 that is 7001, and 9000 is well past it.
  Conditions(0, 0, 9000);
  scr_IdleTick();
  EXPECT_EQ(scr_GetMode(), kModeNone);
  EXPECT_FALSE(intro_TitleArmed());
}

TEST_P(IntroAndMenu, ATitleLeftByAKeyReleasesItsPictureAndNeverFires) {
  const int32_t loaded = res_LoadedPictureCount();
  scr_SetMode(kModeTitle);
  EXPECT_EQ(res_LoadedPictureCount(), loaded + 1);
  // Films are switched on after entry so that Space leads to the intro film and not to the menu.
  Conditions(1, 0, 1000);
  in_KeyEvent(Char(32));
  ASSERT_EQ(scr_GetMode(), kModeIntroFilm);
  EXPECT_FALSE(intro_TitleArmed());
  EXPECT_EQ(scr_ScreenPicture(), nullptr);
  EXPECT_EQ(res_LoadedPictureCount(), loaded);
  // Far beyond the abandoned title's deadline: a timer still armed would change the mode on this
  // tick.
  Conditions(1, 0, 60000);
  scr_IdleTick();
  EXPECT_EQ(scr_GetMode(), kModeIntroFilm);
}

TEST_P(IntroAndMenu, MenuBuildsItsEightGadgetsOncePerEntryAndFreesThemOnLeave) {
  const int32_t loaded = res_LoadedPictureCount();
  scr_SetMode(kModeMainMenu);
  MainScreen* menu = Menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(mainscr_Instance(), menu);
  ASSERT_EQ(gdg_Count(menu->gadgets), kMainMenuGadgets);
  // Five of the eight gadgets are checked. Index 6, the strip, is the plain picture and the one
  // expected to have no callback.
  const struct {
    int32_t index, left, top, right, bottom;
    uint32_t kind;
  } expected[] = {
      {0, 22, 82, 221, 105, kGadgetHeldHoverButton},  {3, 695, 544, 792, 573, kGadgetHeldHoverButton},
      {4, 22, 46, 221, 69, kGadgetHeldHoverButton},   {6, 7, 576, 793, 600, kGadgetPicture},
      {7, 578, 83, 777, 106, kGadgetHeldHoverButton},
  };
  for (const auto& e : expected) {
    const Gadget* g = gdg_Get(menu->gadgets, e.index);
    ASSERT_NE(g, nullptr) << e.index;
    EXPECT_EQ(g->index, e.index);
    EXPECT_EQ(g->kind, e.kind) << e.index;
    EXPECT_EQ((std::vector<int32_t>{g->rect.left, g->rect.top, g->rect.right, g->rect.bottom}),
              (std::vector<int32_t>{e.left, e.top, e.right, e.bottom}))
        << e.index;
    EXPECT_EQ(g->callback != nullptr, e.kind == kGadgetHeldHoverButton) << e.index;
  }
  EXPECT_EQ(res_LoadedPictureCount(), loaded + 1);

  // The current mode entered again (without leaving) replaces what the first entry built.
  scr_SetMode(kModeMainMenu);
  EXPECT_EQ(Menu(), menu);
  // Still one picture above the starting count; a second entry that kept the first one's picture
  // would give two.
  EXPECT_EQ(res_LoadedPictureCount(), loaded + 1);
  ASSERT_EQ(gdg_Count(menu->gadgets), kMainMenuGadgets);

  scr_SetMode(kModeCommand);
  // The object outlives its mode, so the pointer can still be read here; just its gadgets are
  // gone.
  EXPECT_EQ(menu->gadgets, nullptr);
  EXPECT_EQ(scr_ScreenPicture(), nullptr);
  EXPECT_EQ(res_LoadedPictureCount(), loaded);
  scr_SetMode(kModeMainMenu);
  EXPECT_EQ(Menu(), menu) << "one main menu object, kept";
}

TEST_P(IntroAndMenu, MenuButtonsChangeTheModeAndTheStripDoesNothing) {
  // Gadgets 2 and 7 leave the mode as it is, as does the strip, and 42 lies outside the eight
  // gadgets.
  const struct {
    int32_t gadget, mode;
  } cases[] = {{0, kModeBootCamp}, {1, kModeBattleGroups}, {4, kModeCommand},  {5, kModeNetwork},
               {2, kModeMainMenu}, {7, kModeMainMenu},     {6, kModeMainMenu}, {42, kModeMainMenu}};
  for (const auto& c : cases) {
    scr_SetMode(kModeMainMenu);
    ASSERT_NE(Menu(), nullptr);
    Menu()->Command(c.gadget, 0);
    EXPECT_EQ(scr_GetMode(), c.mode) << "gadget " << c.gadget;
  }
}

// The options mode has no screen of its own: it shows nothing, leaves the menu once and leaves no
// screen current, and the menu comes back as it was.
TEST_P(IntroAndMenu, OptionsModeShowsNoScreenAndTheMenuComesBack) {
  scr_SetMode(kModeMainMenu);
  MainScreen* menu = Menu();
  ASSERT_NE(menu, nullptr);
  scr_SetMode(kModeOptions);
  EXPECT_EQ(scr_GetMode(), kModeOptions);
  EXPECT_EQ(scr_CurrentScreen(), nullptr);
  EXPECT_EQ(menu->gadgets, nullptr) << "the menu was left";
  scr_SetMode(kModeMainMenu);
  EXPECT_EQ(Menu(), menu);
  EXPECT_NE(menu->gadgets, nullptr);
}

TEST_P(IntroAndMenu, APressOnAButtonRunsItsCommandWhenReleasedInside) {
  scr_SetMode(kModeMainMenu);
  // Presses are given relative to the menu area: (30, 50) falls in gadget 4, which spans 22 to 221
  // by 46 to 69, and (100, 590) falls in the strip.
  const Rect& menu = scr_MenuRect();
  // The strip is a plain picture: no press starts there.
  in_MouseEvent(Press(menu.left + 100, menu.top + 590));
  EXPECT_EQ(ord_HeldPressMode(), kHeldIdle);
  EXPECT_EQ(scr_GetMode(), kModeMainMenu);

  // The single-player button takes the press; the command comes with the release.
  in_MouseEvent(Press(menu.left + 30, menu.top + 50));
  ASSERT_EQ(ord_HeldPressMode(), kHeldButton);
  EXPECT_EQ(ord_PressedGadget(), gdg_Get(Menu()->gadgets, 4));
  EXPECT_EQ(scr_GetMode(), kModeMainMenu);
  // A release outside does nothing.
  MainScreen::ButtonCallback(0);
  EXPECT_EQ(scr_GetMode(), kModeMainMenu);
  // Ending the press runs gadget 4's command, which enters kModeCommand.
  EXPECT_EQ(ord_EndButtonPress(), 1);
  EXPECT_EQ(scr_GetMode(), kModeCommand);
}

TEST_P(IntroAndMenu, QuitAsksAndOnlyYesRequestsTheExit) {
  scr_SetMode(kModeMainMenu);
  ASSERT_NE(Menu(), nullptr);
  // The answers are used in order, so the first quit request gets No and the second Yes.
  pf::hl_LoadScriptText("answer no\nanswer yes\n");
  // Clears any pending repaint, so the one seen after No must come from that answer.
  pf::win_Validate();
  Menu()->Command(3, 0);
  EXPECT_FALSE(app_ExitRequest());
  EXPECT_TRUE(pf::win_NeedsPaint()) << "No repaints the screen";
  EXPECT_EQ(scr_GetMode(), kModeMainMenu);
  Menu()->Command(3, 0);
  EXPECT_TRUE(app_ExitRequest());
  // The request would otherwise remain set for later tests.
  app_SetExitRequest(false);
}

TEST_P(IntroAndMenu, HoverWaitsWhileTheLocalPlayerIsReady) {
  scr_SetMode(kModeMainMenu);
  MainScreen* menu = Menu();
  ASSERT_NE(menu, nullptr);
  // The point (30, 90) is inside gadget 0, 22 to 221 by 82 to 105, and below gadget 4, which ends
  // at 69.
  gdgtest::Script("0 move 30 90\n");  // over the tutorial button
  scr_SetLocalReady(1);
  menu->Idle();
  EXPECT_FALSE(gdg_Get(menu->gadgets, 0)->flags & kGadgetHover);
  // The pointer has not moved since the first Idle, so the ready flag alone accounts for the
  // change in hover.
  scr_SetLocalReady(0);
  menu->Idle();
  EXPECT_TRUE(gdg_Get(menu->gadgets, 0)->flags & kGadgetHover);
  EXPECT_FALSE(gdg_Get(menu->gadgets, 4)->flags & kGadgetHover);
}

// The result tells how the wait ended: true for Escape, false for Space or for time running out.
// Since the last two look alike, the elapsed time tells them apart, with under 4 seconds of a 5000
// ms wait proving that the key ended it.
TEST_P(IntroAndMenu, WaitEndsWithItsTimeOrAKey) {
  EXPECT_FALSE(intro_Wait(0));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(intro_Wait(60));
  // The program clock counts whole milliseconds.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(58));

  gdgtest::Script("0 keydown 32\n");
  const auto spaced = std::chrono::steady_clock::now();
  EXPECT_FALSE(intro_Wait(5000)) << "Space ends the wait";
  EXPECT_LT(std::chrono::steady_clock::now() - spaced, std::chrono::seconds(4));
  // Space is released before Escape goes down, so the next wait meets Escape alone.
  gdgtest::Script("0 keyup 32\n0 keydown 27\n");
  const auto escaped = std::chrono::steady_clock::now();
  EXPECT_TRUE(intro_Wait(5000)) << "Escape ends the wait";
  EXPECT_LT(std::chrono::steady_clock::now() - escaped, std::chrono::seconds(4));
  gdgtest::Script("0 keyup 27\n");
}

// Runs each test twice, once for each value of the bool parameter.
INSTANTIATE_TEST_SUITE_P(Display, IntroAndMenu, ::testing::Values(true, false));

}  // namespace
