// The settings sheet over a registry key of the test's own and the installation's page templates:
// what OK stores and which handlers it calls, Cancel, the display-mode row, and the credits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/setup.h"
#include "platform/display/display.h"
#include "platform/headless/headless.h"
#include "platform/registry/registry.h"
#include "platform/sheet/sheet.h"
#include "screens/screens.h"
#include "screens/settings.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "shell/res.h"
#include "tests/shell/pref_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testkit;

struct SettingsSheet : ::testing::Test {
  fs::path dir;
  std::vector<std::string> calls;

  void SetUp() override {
    OpenTexts();
    ASSERT_NE(pf::rsc_FindDialog(res_Library(), kSheetGameTemplate), nullptr);
    dir = TestFolder("qv5_settings_");
    EmptyKey(dir);
    pf::dsp_Register();
    pf::dsp_SetModes({{800, 600, 16, 60}, {1024, 768, 16, 60}, {1280, 1024, 16, 60}});
    ASSERT_TRUE(dd_Init());
    reg_Open();
    if (!pref_ReadAll()) pref_WriteDefaults();
    scr_ResetSettingsState();
    scr_SetSettingsCallLog(&calls);
  }
  void TearDown() override {
    scr_SetSettingsCallLog(nullptr);
    scr_ResetSettingsState();
    pref_FreeTexts();
    reg_Close();
    game_FreeSetup();
    dd_Shutdown();
    pf::dsp_SetModes({});
    fs::remove_all(dir);
  }
  static void Run(const std::string& answers, int32_t credits = 0) {
    pf::hl_LoadScriptText(answers);
    scr_ShowSettingsSheet(credits);
  }
  static std::vector<intptr_t> AllValues() {
    std::vector<intptr_t> v;
    for (int32_t id = 0; id < kPrefCount; ++id)
      v.push_back(pref_Row(id)->kind == kPrefText ? pref_GetTextAsNumber(id) : pref_GetValue(id));
    return v;
  }
};

TEST_F(SettingsSheet, CancelStoresNothingAfterChangesOnEveryPage) {
  const std::vector<intptr_t> before = AllValues();
  Run("answer check 1078\nanswer select 1042 3\nanswer check 1082\n"
      "answer page 1\nanswer check 1077\nanswer select 1056 2\nanswer check 1074\nanswer select 1025 2\n"
      "answer page 2\nanswer cancel\n");
  EXPECT_EQ(AllValues(), before);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(scr_SettingsState().open);
}

TEST_F(SettingsSheet, OkWithoutChangesWritesTheAlwaysStoredSettingsOnly) {
  // Stale values put straight into the store show which preferences OK writes back.
  struct Row {
    const char* name;
    int32_t id;
    bool written;
  };
  const Row rows[] = {{"OutlineType", kPrefOutlineType, true}, {"BarType", kPrefBarType, true},
                      {"SoldierMon", kPrefSoldierMon, true},   {"GameSpeed", kPrefGameSpeed, true},
                      {"Scroll", kPrefScroll, true},           {"PlayVideos", kPrefPlayVideos, true},
                      {"ShowTrees", kPrefShowTrees, false},    {"PlaySounds", kPrefPlaySounds, false},
                      {"RussVox", kPrefRussVox, false},        {"InsetMap", kPrefInsetMap, false}};
  for (const Row& r : rows) PutNumber(r.name, 77);
  PutText("ScreenX", "4321");
  const std::vector<intptr_t> before = AllValues();
  Run("answer ok\n");
  for (const Row& r : rows) {
    const Stored s = ReadStore(r.name);
    ASSERT_TRUE(s.found) << r.name;
    EXPECT_EQ(s.data, r.written ? Le(static_cast<int32_t>(pref_GetValue(r.id))) : Le(77)) << r.name;
  }
  EXPECT_EQ(ReadStore("ScreenX").data, Str("4321"));
  EXPECT_EQ(AllValues(), before);
  const std::vector<std::string> box = pref_GetValue(kPrefSoldierMon)
                                           ? std::vector<std::string>{"ui_LayoutInfoBox", "ui_RefreshInfoBox"}
                                           : std::vector<std::string>{"ui_HideInfoBox"};
  EXPECT_EQ(calls, box);
}

TEST_F(SettingsSheet, EachChangedSettingIsStoredAndItsHandlerCalled) {
  struct Case {
    const char* answers;
    int32_t pref;
    const char* handler;
  };
  const Case cases[] = {
      {"answer check 1078\n", kPrefShowTrees, "ui_ToggleOverlayB"},
      {"answer check 1079\n", kPrefDrawKIA, "ui_ToggleOverlayA"},
      {"answer check 1080\n", kPrefExpanded, "ui_ToggleExpandedViewCmd"},
      {"answer check 1081\n", kPrefInsetMap, "ui_ApplyOverviewSetting"},
      {"answer page 1\nanswer check 1077\n", kPrefPlaySounds, "ui_ToggleEffectsSound"},
      {"answer page 1\nanswer check 1075\n", kPrefPlayMusic, "ui_ToggleMusic"},
  };
  for (const Case& c : cases) {
    const intptr_t old = pref_GetValue(c.pref);
    calls.clear();
    Run(std::string(c.answers) + "answer ok\n");
    EXPECT_EQ(pref_GetValue(c.pref), old ? 0 : 1) << c.handler;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), c.handler), 1) << c.handler;
  }
  // The voice radio pairs: choosing the other button of a pair flips the setting.
  for (int bank = 0; bank < 2; ++bank) {
    const int32_t pref = bank == 0 ? kPrefRussVox : kPrefGerVox;
    const bool on = pref_GetValue(pref) != 0;
    const int32_t button = bank == 0 ? (on ? kCtlRussVoxOff : kCtlRussVoxOn) : (on ? kCtlGerVoxOff : kCtlGerVoxOn);
    calls.clear();
    Run("answer page 1\nanswer check " + std::to_string(button) + "\nanswer ok\n");
    EXPECT_EQ(pref_GetValue(pref) != 0, !on);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), bank == 0 ? "ui_AmbienceCmd(0)" : "ui_AmbienceCmd(1)"), 1);
  }
  // Lists store the chosen row; the scroll list is shown in reverse order but stores the row.
  Run("answer select 1042 4\nanswer select 1040 6\nanswer page 1\nanswer select 1025 2\nanswer select 1036 1\n"
      "answer ok\n");
  EXPECT_EQ(pref_GetValue(kPrefOutlineType), 4);
  EXPECT_EQ(pref_GetValue(kPrefBarType), 6);
  EXPECT_EQ(pref_GetValue(kPrefGameSpeed), 2);
  EXPECT_EQ(pref_GetValue(kPrefScroll), 1);
}

TEST_F(SettingsSheet, DisplaySizeNotListedSelectsTheFirstRowAndWritesOnlyAChoice) {
  pref_SetTextNumber(kPrefScreenX, 1111);
  pref_SetTextNumber(kPrefScreenY, 777);
  Run("answer ok\n");
  EXPECT_EQ(scr_SettingsState().displayModePosition, 0);
  EXPECT_EQ(pref_GetTextAsNumber(kPrefScreenX), 1111);
  EXPECT_EQ(pref_GetTextAsNumber(kPrefScreenY), 777);
  Run("answer page 1\nanswer select 1056 2\nanswer ok\n");
  EXPECT_EQ(pref_GetTextAsNumber(kPrefScreenX), 1280);
  EXPECT_EQ(pref_GetTextAsNumber(kPrefScreenY), 1024);
  // The next opening finds the stored size in the list.
  Run("answer cancel\n");
  EXPECT_EQ(scr_SettingsState().displayModePosition, 2);
}

// ---- Credits ----

struct CreditsRun {
  pf::Bitmap bitmaps[2];
  int stepsAfterChoice = 0;
  std::vector<uint16_t> frame;  // the frame as OK found it
  SettingsSheetState atOk;
};
CreditsRun* g_run = nullptr;

// The credits page's procedure, letting the timer step right after each choice and looking at the
// frame when OK arrives (OK first tells the page it is left).
intptr_t WatchedCreditsPage(pf::SheetPage* page, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == pf::kPageKillActive) {
    uint16_t* pixels = nullptr;
    int w = 0, h = 0;
    pf::page_FramePixels(page, kCtlCreditsFrame, &pixels, &w, &h);
    g_run->frame.assign(pixels, pixels + static_cast<size_t>(w) * h);
    g_run->atOk = scr_SettingsState();
  }
  const intptr_t r = scr_SettingsCreditsPage(page, message, wparam, lparam);
  if (message == pf::kPageCommand)
    for (int i = 0; i < g_run->stepsAfterChoice; ++i) pf::mmt_Fire(scr_SettingsState().timerId);
  return r;
}

struct Credits : SettingsSheet {
  CreditsRun run;
  fs::path saved;
  void SetUp() override {
    SettingsSheet::SetUp();
    // An installation's folders of the test's own, with two small credits pages in Graphics.
    for (const char* folder : {"Videos", "Temp", "LocalFX", "Games/Save", "Games/Battles", "Graphics", "Data/HELP",
                               "Data/Battles", "Data/Ops", "Data/Campaign", "Data/Bootcamp", "Maps"})
      fs::create_directories(dir / folder);
    const int heights[2] = {260, 300};
    const char* names[2] = {"ACredits.bmp", "MCredits.bmp"};
    for (int i = 0; i < 2; ++i) {
      std::vector<uint32_t> rgb(400u * heights[i]);
      for (size_t p = 0; p < rgb.size(); ++p) rgb[p] = static_cast<uint32_t>((p * 2654435761u) >> 8) & 0xF8FCF8u;
      const std::vector<uint8_t> bytes = pf::bmp_Encode24(400, heights[i], rgb);
      std::ofstream(dir / "Graphics" / names[i], std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      ASSERT_TRUE(pf::bmp_Load((dir / "Graphics" / names[i]).string(), &run.bitmaps[i]));
    }
    saved = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    file_InitDirectorySlots();
    file_MakeGameFolders();
    ASSERT_NE(file_GameFolder(kFolderGraphics), nullptr);
    g_run = &run;
  }
  void TearDown() override {
    file_FreeGameFolders();
    std::filesystem::current_path(saved);
    g_run = nullptr;
    SettingsSheet::TearDown();
  }
  // Runs the credits page alone, as the sheet shows it.
  int RunPage(const std::string& answers) {
    pf::hl_LoadScriptText(answers);
    pf::SheetDesc desc;
    desc.pages = {{pf::rsc_FindDialog(res_Library(), kSheetCreditsTemplate), "Credits", &WatchedCreditsPage,
                   &scr_CreditsPageRelease}};
    return pf::sheet_Run(desc);
  }
};

TEST_F(Credits, TheCreditsButtonOpensTheSheetOnTheCreditsPage) {
  // Nothing scrolls until a credits button is chosen.
  Run("answer ok\n", 1);
  EXPECT_EQ(scr_SettingsState().chosenCredits, 0);
  EXPECT_EQ(pf::mmt_Running(), 0);
  // A press on a credits button reaches the credits page only when it is the page shown.
  Run("answer check 1087\nanswer cancel\n", 0);
  EXPECT_EQ(scr_SettingsState().chosenCredits, 0);
  Run("answer check 1087\nanswer cancel\n", 1);
  EXPECT_EQ(scr_SettingsState().chosenCredits, 1);
  EXPECT_EQ(pf::mmt_Running(), 0) << "Cancel releases the page, which stops the credits";
  EXPECT_FALSE(scr_SettingsState().startOnCredits);
}

TEST_F(Credits, AChoiceScrollsItsBitmapOnePixelAStep) {
  run.stepsAfterChoice = 5;
  ASSERT_EQ(RunPage("answer check 1087\nanswer ok\n"), 1);
  EXPECT_EQ(run.atOk.chosenCredits, 1);
  EXPECT_NE(run.atOk.timerId, 0u);
  EXPECT_EQ(run.atOk.scrollOffset, 5);
  EXPECT_EQ(run.atOk.bitmapHeight, 260);
  // The last step drew the strip from row 4 at (2, 1), one bitmap row per frame row.
  const pf::Bitmap& b = run.bitmaps[0];
  ASSERT_EQ(run.frame.size(), 420u * 190u);
  for (int y = 1; y < 189; y += 37)
    EXPECT_EQ(run.frame[static_cast<size_t>(y) * 420 + 2], b.pixels[(4 + y - 1) * 400u]) << y;
  EXPECT_EQ(run.frame[0], 0) << "the frame's top row is left alone";
  // OK and the page's release stop the credits.
  EXPECT_EQ(pf::mmt_Running(), 0);
  EXPECT_EQ(scr_SettingsState().timerId, 0u);
}

TEST_F(Credits, ChoosingTheOtherCreditsRestartsFromTheTopAndTheEndStopsThem) {
  run.stepsAfterChoice = 3;
  ASSERT_EQ(RunPage("answer check 1087\nanswer check 1088\nanswer ok\n"), 1);
  EXPECT_EQ(run.atOk.chosenCredits, 2);
  EXPECT_EQ(run.atOk.bitmapHeight, 300);
  EXPECT_EQ(run.atOk.scrollOffset, 3);
  EXPECT_EQ(run.frame[1u * 420 + 2], run.bitmaps[1].pixels[2u * 400]);

  // 190 + o - 2 > 260 first holds at o = 73: 73 steps draw, the next one ends the credits.
  run.stepsAfterChoice = 74;
  ASSERT_EQ(RunPage("answer check 1087\nanswer ok\n"), 1);
  EXPECT_EQ(run.atOk.timerId, 0u);
  EXPECT_EQ(run.atOk.scrollOffset, 73);
  EXPECT_EQ(pf::mmt_Running(), 0);
}

TEST_F(Credits, MissingOrOversizedBitmapsShowNothing) {
  fs::remove(dir / "Graphics" / "ACredits.bmp");
  std::vector<uint32_t> tall(10u * 4001u, 0xFFFFFF);
  const std::vector<uint8_t> bytes = pf::bmp_Encode24(10, 4001, tall);
  std::ofstream(dir / "Graphics" / "MCredits.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  run.stepsAfterChoice = 2;
  for (const char* button : {"1087", "1088"}) {
    ASSERT_EQ(RunPage(std::string("answer check ") + button + "\nanswer ok\n"), 1);
    EXPECT_EQ(run.atOk.timerId, 0u) << button;
    EXPECT_EQ(run.frame, std::vector<uint16_t>(420u * 190u, 0)) << button;
  }
}

TEST(SettingsSheetOpen, ASecondRequestWhileTheSheetIsOpenIsIgnored) {
  // The credits page asks for the sheet again while it runs; the inner request must do nothing.
  static int opened = 0;
  struct Inner {
    static intptr_t Page(pf::SheetPage*, uint32_t message, uintptr_t, intptr_t) {
      if (message == pf::kPageInit) {
        ++opened;
        scr_ShowSettingsSheet(0);
      }
      return 0;
    }
  };
  testkit::OpenTexts();
  pf::hl_LoadScriptText("answer ok\n");
  pf::SheetDesc desc;
  desc.pages = {{pf::rsc_FindDialog(res_Library(), kSheetCreditsTemplate), "x", &Inner::Page, nullptr}};
  // Not through scr_ShowSettingsSheet: the record of the open sheet is what refuses the inner call.
  ASSERT_EQ(pf::sheet_Run(desc), 1);
  EXPECT_EQ(opened, 1);
}

}  // namespace
