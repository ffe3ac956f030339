// The mode manager: start-up sequences, history and back, deferred video modes, the busy flag,
// idle ticks, input routing, aborts and the progress box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "shell/colour.h"
#include "shell/dd.h"
#include "shell/in.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "Tools/qd.h"
#include "shell/scr_calls.h"

namespace {

// The mode manager's screens in its own tests: each becomes the current screen when entered.
struct ModeScreen final : QVScreen {
  ModeScreen() : QVScreen(0) {}
  void Enter() override { scr_SetCurrentScreen(this); }
  void Leave() override {}
  void Draw() override {}
  void Idle() override {}
};
QVScreen* MakeModeScreen(int32_t) { return new ModeScreen(); }

struct ModeFixture : ::testing::Test {
  std::vector<std::string> log;
  ScrConditions conditions;

  void SetUp() override {
    res_CloseLibrary();  // the mode manager on its own: no game texts, so no battle or screen is built
    dd_Shutdown();
    pf::dsp_SetModes({{800, 600, 16, 60}});
    ASSERT_TRUE(dd_Init());
    qd_LoadPalette();
    scr_ResetModeState();
    conditions.videosWanted = 0;
    conditions.lobbyLaunched = 0;
    conditions.suspended = 0;
    conditions.networkGame = 0;
    conditions.popupOpen = 0;
    conditions.milliseconds = 0;
    conditions.makeScreen = &MakeModeScreen;
    scr_SetConditions(conditions);
    scr_UpdateScreenRects();
    scr_ResetScreens();
    scr_SetMode(kModeStartup);
    scr_SetCallLog(&log);
  }
  void TearDown() override {
    scr_SetCallLog(nullptr);
    scr_SetConditions(ScrConditions{});
    scr_ResetModeState();
    qd_FreePalette();
    dd_Shutdown();
    pf::dsp_SetModes({});
  }
  void Set(const ScrConditions& c) {
    conditions = c;
    scr_SetConditions(c);
  }
  bool Logged(const char* name) const { return std::find(log.begin(), log.end(), name) != log.end(); }
  std::vector<int32_t> History() const {
    return std::vector<int32_t>(scr_History(), scr_History() + kModeHistoryLength);
  }
};

struct SequenceCase {
  const char* name;
  int videos, lobby;
  std::vector<int32_t> modes;  // modes entered by successive advances from mode 9
};

class ModeSequence : public ModeFixture, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(ModeSequence, AdvancesFromStartUpToTheMenus) {
  const SequenceCase& c = GetParam();
  ScrConditions k = conditions;
  k.videosWanted = c.videos;
  k.lobbyLaunched = c.lobby;
  Set(k);
  std::vector<int32_t> seen;
  for (size_t i = 0; i < c.modes.size(); ++i) {
    scr_AdvanceIntro();
    seen.push_back(scr_GetMode());
    EXPECT_FALSE(scr_IsBusy()) << c.name << " after " << scr_GetMode();
  }
  EXPECT_EQ(seen, c.modes) << c.name;
  // The history holds the path newest first, ending with the start-up mode.
  std::vector<int32_t> expected(c.modes.rbegin(), c.modes.rend());
  expected.push_back(kModeStartup);
  expected.resize(kModeHistoryLength, 0);
  EXPECT_EQ(History(), expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, ModeSequence,
                         ::testing::Values(SequenceCase{"videos off", 0, 0, {3, 5, 8}},
                                           SequenceCase{"videos on", 1, 0, {1, 2, 3, 4, 5, 8}},
                                           SequenceCase{"lobby start", 1, 1, {6}},
                                           SequenceCase{"lobby without videos", 0, 1, {6}}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

TEST_F(ModeFixture, LeavingAndReEnteringModes) {
  scr_SetMode(kModeMainMenu);
  ASSERT_NE(scr_CurrentScreen(), nullptr);
  QVScreen* mainScreen = scr_CurrentScreen();
  log.clear();
  scr_SetMode(kModeMainMenu);  // the current mode again: entered without leaving
  EXPECT_FALSE(Logged("LeaveScreen"));
  EXPECT_TRUE(Logged("EnterScreen"));
  EXPECT_EQ(scr_CurrentScreen(), mainScreen);  // created once, kept
  log.clear();
  scr_SetMode(kModeCommand);
  EXPECT_TRUE(Logged("LeaveScreen"));
  EXPECT_NE(scr_CurrentScreen(), mainScreen);
  EXPECT_NE(scr_BackBuffer(), nullptr);

  // Mode 0 hides everything and leaves the history alone.
  const auto before = History();
  scr_SetMode(kModeNone);
  EXPECT_EQ(scr_GetMode(), kModeNone);
  EXPECT_EQ(History(), before);
}

TEST_F(ModeFixture, HistoryKeepsTenAndBackReturnsToThePrevious) {
  for (int32_t m : {5, 8, 7, 15, 16, 19, 21, 23, 24, 11, 12}) scr_SetMode(m);
  EXPECT_EQ(History(), (std::vector<int32_t>{12, 11, 24, 23, 21, 19, 16, 15, 7, 8}));
  scr_Back();
  EXPECT_EQ(scr_GetMode(), 11);
  EXPECT_EQ(scr_History()[1], 12);

  struct Case {
    int32_t mode;
    bool moves;
  };
  for (const Case& c : {Case{9, false}, Case{18, false}, Case{20, false}, Case{22, true}}) {
    scr_SetMode(5);
    scr_SetMode(c.mode);
    log.clear();
    scr_Back();
    EXPECT_EQ(scr_GetMode(), c.moves ? 5 : c.mode) << c.mode;
    EXPECT_EQ(Logged("ChatFreeBar"), c.moves) << c.mode;
  }
  // The previous entry equal to the current one: nothing.
  scr_SetMode(22);
  scr_SetMode(22);
  scr_Back();
  EXPECT_EQ(scr_GetMode(), 22);
}

TEST_F(ModeFixture, VideoModesWaitWhileInTheBackgroundAndInputStaysBlocked) {
  ScrConditions k = conditions;
  k.suspended = 1;
  Set(k);
  scr_SetMode(kModeLogo1);
  EXPECT_EQ(scr_GetMode(), kModeStartup);
  EXPECT_TRUE(scr_IsBusy());
  EXPECT_FALSE(Logged("PlayLogo1"));
  InputEvent key;
  key.kind = 0;
  key.code = 27;
  log.clear();
  in_KeyEvent(key);
  EXPECT_FALSE(Logged("ChatKey"));

  // Activated again: the main loop applies it once; afterwards nothing is pending.
  k.suspended = 0;
  Set(k);
  scr_ApplyPendingMode();
  EXPECT_EQ(scr_GetMode(), kModeLogo1);
  EXPECT_FALSE(scr_IsBusy());
  EXPECT_TRUE(Logged("PlayLogo1"));
  log.clear();
  scr_ApplyPendingMode();
  EXPECT_FALSE(Logged("PlayLogo1"));
  in_KeyEvent(key);
  EXPECT_TRUE(Logged("IntroKey"));
}

TEST_F(ModeFixture, AdvancingWithoutANextModeNeverBlocksInput) {
  scr_SetMode(20);
  scr_AdvanceIntro();
  EXPECT_EQ(scr_GetMode(), 20);
  EXPECT_FALSE(scr_IsBusy());

  scr_SetPreBattleVideo(0, 0);  // entry 0 names no film: nothing is opened
  scr_SetMode(kModePreBattleVideo);
  EXPECT_TRUE(Logged("VideoOpen"));
  scr_AdvanceIntro();
  EXPECT_EQ(scr_GetMode(), kModePreBattleVideo);
  EXPECT_FALSE(scr_IsBusy());
}

TEST_F(ModeFixture, PreBattleVideoLeadsIntoTheBattleView) {
  scr_SetMode(kModeMainMenu);
  scr_SetPreBattleVideo(0, kModeEnterBattle);
  scr_SetMode(kModePreBattleVideo);
  InputEvent up;
  up.kind = 2;
  scr_SkipVideoClick(up);  // a button-up does not skip
  EXPECT_EQ(scr_GetMode(), kModePreBattleVideo);
  InputEvent down;
  down.kind = 1;
  log.clear();
  in_MouseEvent(down);
  EXPECT_TRUE(Logged("VideoStop"));
  EXPECT_TRUE(Logged("EnterBattle"));
  // Mode 13 enters the battle view: no back buffer, the primary port stays current.
  EXPECT_EQ(scr_GetMode(), kModeBattle);
  EXPECT_EQ(scr_BackBuffer(), nullptr);
  EXPECT_TRUE(Logged("PlaySound"));
  EXPECT_FALSE(scr_IsBusy());
  EXPECT_EQ(History()[0], kModeBattle);
  EXPECT_EQ(History()[1], kModeEnterBattle);
}

struct Probe : QVScreen {
  Probe() : QVScreen(0) {}
  void Enter() override {}
  void Leave() override {}
  void Draw() override {}
  void Idle() override { ++idles; }
  void Key(const InputEvent&) override { ++keys; }
  void Click(const InputEvent&) override { ++clicks; }
  int idles = 0, keys = 0, clicks = 0;
};

TEST_F(ModeFixture, IdleTicksAtMostEvery150MsButEveryPassOnTheStrategicMap) {
  Probe probe;
  struct Step {
    int32_t mode;
    int32_t ms;
    int popup;
    int idles;  // total after the step
  };
  const Step steps[] = {
      {5, 1000, 0, 1},  {5, 1100, 0, 1},  {5, 1149, 0, 1},  {5, 1150, 0, 2},
      {5, 2000, 1, 2},  // nothing while a popup is open
      {18, 2001, 0, 3}, {18, 2002, 0, 4}, {10, 3000, 0, 4}, {9, 4000, 0, 4},
  };
  for (const Step& st : steps) {
    if (scr_GetMode() != st.mode) scr_SetMode(st.mode);
    scr_SetCurrentScreen(&probe);
    ScrConditions k = conditions;
    k.milliseconds = st.ms;
    k.popupOpen = st.popup;
    Set(k);
    scr_IdleTick();
    EXPECT_EQ(probe.idles, st.idles) << "mode " << st.mode << " at " << st.ms;
  }
  scr_SetCurrentScreen(nullptr);
}

TEST_F(ModeFixture, InputReachesTheCurrentModesHandler) {
  Probe probe;
  InputEvent key, down, up;
  key.kind = 0;
  down.kind = 1;
  up.kind = 2;
  scr_SetMode(kModeMainMenu);
  scr_SetCurrentScreen(&probe);
  in_KeyEvent(key);
  in_MouseEvent(down);
  in_MouseEvent(up);  // button-up goes only to modes 7, 10 and 18
  EXPECT_EQ(probe.keys, 1);
  EXPECT_EQ(probe.clicks, 1);
  EXPECT_TRUE(Logged("ChatKey"));
  EXPECT_TRUE(Logged("ChatClickBar"));

  scr_SetMode(kModeOptions);
  scr_SetCurrentScreen(&probe);
  in_KeyEvent(key);  // the options mode takes no keys
  EXPECT_EQ(probe.keys, 1);
  scr_SetCurrentScreen(nullptr);
}

TEST_F(ModeFixture, AbortLeavesForTheNetworkScreen) {
  struct Case {
    int32_t mode;
    bool freesUnits;
    bool freesChatBar;
  };
  for (const Case& c : {Case{11, true, false}, Case{12, false, false}, Case{15, true, false}, Case{17, false, true},
                        Case{19, false, false}, Case{5, false, false}}) {
    scr_SetMode(c.mode);
    log.clear();
    EXPECT_EQ(scr_AbortMode(), 1);
    EXPECT_EQ(scr_GetMode(), kModeNetwork) << c.mode;
    EXPECT_EQ(Logged("FreeUnitTables"), c.freesUnits) << c.mode;
    EXPECT_EQ(Logged("ResetTargeting"), c.freesUnits) << c.mode;
    EXPECT_EQ(Logged("ChatFreeBar"), c.freesChatBar) << c.mode;
  }
}

uint16_t PrimaryPixel(int x, int y) {
  std::vector<uint16_t> pixels;
  int32_t w = 0, h = 0;
  EXPECT_TRUE(pf::dsp_ReadPrimary(&pixels, &w, &h));
  return pixels[size_t(y) * size_t(w) + size_t(x)];
}

TEST_F(ModeFixture, ProgressBarFillsItsShareAndToleratesAZeroTotal) {
  scr_OpenProgress("Loading", 10);
  // The box is 320 x 50 centred on 800 x 600: (240, 275)-(560, 325); the bar runs from x = 255.
  scr_UpdateProgress(5);
  const int barY = 325 - 15;
  EXPECT_EQ(PrimaryPixel(255, barY), qd_PaletteColor16(241));
  EXPECT_EQ(PrimaryPixel(255 + 145 - 1, barY), qd_PaletteColor16(241));
  EXPECT_EQ(PrimaryPixel(255 + 145, barY), qd_PaletteColor16(255));
  scr_OpenProgress("Loading", 0);
  scr_UpdateProgress(3);
  EXPECT_EQ(PrimaryPixel(255, barY), qd_PaletteColor16(255));
}

}  // namespace

namespace {

TEST_F(ModeFixture, PaintRepaintsTheMenuFrameThroughTheScreenClip) {
  scr_SetMode(kModeMainMenu);
  // Something drawn into the back buffer reaches the screen only by a repaint or a present.
  const Rect spot{10, 10, 20, 20};
  scrc_FillRect(scr_BackBuffer(), spot, 24);
  EXPECT_NE(PrimaryPixel(15, 15), qd_PaletteColor16(24));
  pf::dsp_ResetStats();
  scr_OnPaint();
  EXPECT_EQ(PrimaryPixel(15, 15), qd_PaletteColor16(24));
  EXPECT_EQ(PrimaryPixel(25, 25), qd_PaletteColor16(255));
  // The repaint went through the clipper (a plain copy), and the clip is gone afterwards.
  EXPECT_GE(pf::dsp_Stats().blt, 1);
  EXPECT_EQ(pf::dsp_Stats().bltFast, 0);
  EXPECT_EQ(dd_PrimarySurface()->clipData, nullptr);
}

}  // namespace

namespace {

TEST_F(ModeFixture, ShutdownOrderFreesPortsBeforeTheDisplay) {
  scr_SetMode(kModeMainMenu);
  ASSERT_NE(scr_PrimaryPort(), nullptr);
  // As the shutdown does: every port goes first, then the display; neither reaches a freed port.
  qd_FreeAllPorts();
  dd_Shutdown();
  EXPECT_EQ(dd_PrimarySurface()->surface, nullptr);
  scr_ResetModeState();
  EXPECT_EQ(scr_PrimaryPort(), nullptr);
}

}  // namespace

namespace {

int CountInBox(const Rect& r, uint16_t colour) {
  std::vector<uint16_t> pixels;
  int32_t w = 0, h = 0;
  EXPECT_TRUE(pf::dsp_ReadPrimary(&pixels, &w, &h));
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += pixels[size_t(y) * size_t(w) + size_t(x)] == colour;
  return n;
}

TEST_F(ModeFixture, MessageBoxIsFramedAndCarriesItsText) {
  scr_DrawMessageBox("Connecting", scr_PrimaryPort());
  // 320 x 30 centred on 800 x 600: (240, 285)-(560, 315).
  EXPECT_EQ(PrimaryPixel(240, 285), qd_PaletteColor16(245));
  EXPECT_EQ(PrimaryPixel(559, 314), qd_PaletteColor16(245));
  EXPECT_EQ(PrimaryPixel(244, 289), qd_PaletteColor16(239));
  // The text in colour 240 lies inside the box, around its centre.
  EXPECT_GT(CountInBox(Rect{300, 288, 500, 312}, qd_PaletteColor16(240)), 10);
  EXPECT_EQ(CountInBox(Rect{0, 0, 800, 280}, qd_PaletteColor16(240)), 0);

  // In the background nothing is drawn.
  ScrConditions k = conditions;
  k.suspended = 1;
  Set(k);
  scr_ClearScreen();
  scr_DrawMessageBox("Connecting", scr_PrimaryPort());
  EXPECT_EQ(PrimaryPixel(240, 285), qd_PaletteColor16(255));
}

}  // namespace
