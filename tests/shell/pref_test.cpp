// Registry layer and preferences over a store file of the test's own: the first start with an
// empty key, values of the wrong kind or size, write-through, a damaged or missing key, the
// start-up checks and the two threads sharing the table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/setup.h"
#include "platform/display/display.h"
#include "platform/headless/headless.h"
#include "platform/window/window.h"
#include "platform/registry/registry.h"
#include "shell/dd.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "shell/res.h"
#include "shell/snd.h"
#include "tests/shell/pref_fixture.h"

namespace {

namespace fs = std::filesystem;

using namespace testkit;

// Runs the registry and preference layers against a store file made for each test, and checks
// results both through the preference calls and by opening the file separately with ReadStore.
// SetUp must choose the store before reg_Open runs, and it registers the three modes pref_Load can
// accept. Tests then go through Start, which reads the table and fills in defaults, or through
// pref_Load, which also checks the display settings. The table, open key, game setup and display
// are process-wide, so TearDown releases them before the next test.
struct PrefFixture : ::testing::Test {
  fs::path dir;
  std::string store;

  void SetUp() override {
    OpenTexts();
    dir = TestFolder("qv5_pref_");
    store = EmptyKey(dir);
    pf::dsp_Register();
    pf::dsp_SetModes({{640, 480, 16, 60}, {800, 600, 16, 60}, {1024, 768, 16, 60}});
  }
  void TearDown() override {
    pref_FreeTexts();
    reg_Close();
    game_FreeSetup();
    // The reset path of the preference loader makes the sound device early; the program's shutdown
    // releases it, and so must the test, or the next test finds a device already made.
    snd_Shutdown();
    dd_Shutdown();
    pf::dsp_SetModes({});
    fs::remove_all(dir);
  }
  // Presses or releases Ctrl through the window's input script.
  static void HoldCtrl(bool down) {
    pf::hl_LoadScriptText(down ? "0 keydown 17\n" : "0 keyup 17\n");
    pf::hl_StartClock();
    pf::WindowMessage m;
    while (pf::win_PeekMessage(&m, true)) {
    }
    ASSERT_EQ(pf::win_KeyIsDown(pf::kVkControl), down);
  }
  // pref_ReadAll returns 0 when a value could not be used, as with an empty key. Unlike pref_Load,
  // this makes no screen-size or Ctrl check.
  void Start() {
    reg_Open();
    if (!pref_ReadAll()) pref_WriteDefaults();
  }
};

// ReadStore opens the file anew, so these checks see what was saved and not what the table holds.
TEST_F(PrefFixture, EmptyKeyGetsAllDefaultsWritten) {
  reg_Open();
  EXPECT_EQ(pref_ReadAll(), 0);
  pref_WriteDefaults();
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"ShowDSAlert", pf::kRegBinary, Le(1)},
      {"GameSpeed", pf::kRegBinary, Le(0)},
      {"OutlineType", pf::kRegBinary, Le(9)},
      {"ScreenX", pf::kRegString, Str("800")},
      {"ScreenY", pf::kRegString, Str("600")},
      {"Save", pf::kRegBinary, Le(0)},
      {"StaticFPS", pf::kRegBinary, Le(10)},
      {"InsetY", pf::kRegBinary, Le(2000)},
      {"PlayerName", pf::kRegString, Str("Commander")},
      {"TimerVal", pf::kRegBinary, Le(18000)},
      {"StrengthO", pf::kRegBinary, Le(3)},
      {"FullInfoP", pf::kRegBinary, Le(1)},
      {"InitiativeO", pf::kRegBinary, Le(0)},
      {"EndCampMor", pf::kRegBinary, Le(1)},
      {"NetLobbyConnectType", pf::kRegBinary, Le(6)},
  };
  for (const Case& c : cases) {
    const Stored s = ReadStore(c.name);
    ASSERT_TRUE(s.found) << c.name;
    EXPECT_EQ(s.type, c.type) << c.name;
    EXPECT_EQ(s.data, c.data) << c.name;
  }
  int written = 0;
  for (int id = 0; id < kPrefCount; ++id) {
    const PrefRow* row = pref_Row(id);
    EXPECT_EQ(row->id, id);
    EXPECT_EQ(row->dirty, 1) << row->name;
    written += ReadStore(row->name).found;
  }
  // Fixed on purpose beside kPrefCount: adding or removing a preference must change this number,
  // and the id 46 used as out of range further down.
  EXPECT_EQ(written, 46);
  EXPECT_EQ(pref_ReadAll(), 1);  // a second start reads everything back
}

// The defaults differ from what a lenient read would give: Scroll's first four bytes make 1 but
// its default is 2, and GameSpeed's text says 2 but its default is 0.
TEST_F(PrefFixture, ValueOfWrongKindOrSizeIsReadAsItsDefault) {
  Put("PlaySounds", pf::kRegBinary, {0, 0});          // 2-byte binary
  Put("GameSpeed", pf::kRegString, Str("2"));         // text for a number
  Put("PlayerName", pf::kRegBinary, Le(7));           // binary for a text
  Put("Scroll", pf::kRegBinary, {1, 0, 0, 0, 0, 0});  // 6 bytes
  Put("BarType", pf::kRegBinary, Le(3));              // fine
  int32_t v = -5;
  reg_Open();
  EXPECT_EQ(reg_ReadFlag("PlaySounds", &v), 0);
  // Read straight after the failing call, as the next failure replaces it: kRegWrongType here,
  // kRegCannotRead for the absent name below.
  EXPECT_EQ(reg_LastError(), kRegWrongType);
  EXPECT_STREQ(reg_ErrorText(), res_GetString(30656));
  // Starts as a non-null pointer, so the null found afterwards proves that the failed read cleared
  // it.
  char* text = reinterpret_cast<char*>(1);
  EXPECT_EQ(reg_ReadText("PlayerName", &text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(reg_LastError(), kRegWrongType);
  EXPECT_EQ(reg_ReadNumber("Nothing", &v), 0);
  EXPECT_EQ(reg_LastError(), kRegCannotRead);

  Start();
  EXPECT_EQ(pref_GetValue(kPrefPlaySounds), 1);
  EXPECT_EQ(pref_GetValue(kPrefGameSpeed), 0);
  EXPECT_EQ(pref_GetValue(kPrefScroll), 2);
  EXPECT_EQ(pref_GetValue(kPrefBarType), 3);
  EXPECT_STREQ(pref_GetText(kPrefPlayerName), "Commander");
  // The defaults replaced the bad values in the store.
  EXPECT_EQ(ReadStore("PlaySounds").data, Le(1));
  EXPECT_EQ(ReadStore("PlayerName").type, uint32_t(pf::kRegString));
}

TEST_F(PrefFixture, EverySetIsOnDiskAtOnce) {
  Start();
  EXPECT_EQ(pref_SetValue(kPrefPlayMusic, 0), 1);
  EXPECT_EQ(pref_SetValue(kPrefPlayerName, "Anna"), 1);
  // ScreenX is kept as text, so 1024 is stored as the characters "1024" with their ending zero,
  // not as four binary bytes.
  pref_SetTextNumber(kPrefScreenX, 1024);
  // No close or flush: a crash now would keep these.
  EXPECT_EQ(ReadStore("PlayMusic").data, Le(0));
  EXPECT_EQ(ReadStore("PlayerName").data, Str("Anna"));
  EXPECT_EQ(ReadStore("ScreenX").data, Str("1024"));
  EXPECT_EQ(pref_GetTextAsNumber(kPrefScreenX), 1024);
  // No temporary file may stay beside the store once a write has returned.
  EXPECT_FALSE(fs::exists(store + ".tmp"));
  EXPECT_EQ(pref_Row(kPrefPlayMusic)->dirty, 1);
}

TEST_F(PrefFixture, TextValuesAreOwnedCopies) {
  Start();
  std::string name = "First";
  pref_SetValue(kPrefPlayerName, name.c_str());
  name = "Changed";
  EXPECT_STREQ(pref_GetText(kPrefPlayerName), "First");
  pref_SetValue(kPrefPlayerName, "Second");  // frees the first copy (the leak check sees it)
  const PrefRow* row = pref_Row(kPrefPlayerName);
  // Even the row's own default text is copied when set, so text and defaultText stay different
  // pointers.
  pref_SetValue(kPrefPlayerName, row->defaultText);
  EXPECT_STREQ(row->text, "Commander");
  EXPECT_NE(row->text, row->defaultText);
  pref_FreeTexts();
  // After freeing, text points at defaultText again, so that pointer must never be freed. TearDown
  // calls pref_FreeTexts once more, which has to work in this state.
  EXPECT_EQ(row->text, row->defaultText);
}

TEST_F(PrefFixture, TwoThreadsSharingTheTableKeepTheStoreWhole) {
  Start();
  auto toggle = [](int32_t id) {
    // The last round has i = 149, and 149 & 1 is 1, so both preferences must end as 1. Each thread
    // sets its own id, but both rewrite the same store file.
    for (int i = 0; i < 150; ++i) pref_SetValue(id, i & 1);
  };
  std::thread sound(toggle, kPrefPlaySounds);
  toggle(kPrefPlayMusic);
  sound.join();
  EXPECT_EQ(ReadStore("PlaySounds").data, Le(1));
  EXPECT_EQ(ReadStore("PlayMusic").data, Le(1));
  EXPECT_EQ(pref_ReadAll(), 1);
}

// Only four values are stored. Filling in the missing ones must leave these alone, and GameSpeed
// 2, which is not its default, would show a reset.
TEST_F(PrefFixture, LoadKeepsAShowableScreenSize) {
  Put("ScreenX", pf::kRegString, Str("1024"));
  Put("ScreenY", pf::kRegString, Str("768"));
  Put("StaticFPS", pf::kRegBinary, Le(0));  // no division by zero, no reset
  Put("GameSpeed", pf::kRegBinary, Le(2));
  reg_Open();
  pref_Load();
  ASSERT_NE(game_Setup(), nullptr);
  EXPECT_EQ(pref_GetTextAsNumber(kPrefScreenX), 1024);
  EXPECT_EQ(pref_GetTextAsNumber(kPrefScreenY), 768);
  EXPECT_EQ(pref_GetGameSpeed(), 2);
  EXPECT_EQ(pref_GetValue(kPrefStaticFPS), 0);
}

TEST_F(PrefFixture, LoadResetsTheDisplaySettings) {
  struct Case {
    const char* x;
    const char* y;
    int32_t fps;
    int32_t fpsAfter;
    bool ctrl;
  };
  // Each row has a single cause for a reset. The rate changes only in the second, from 6 to 11;
  // the others keep 10.
  const Case cases[] = {
      {"1280", "1024", 10, 10, false},  // a size the display cannot show
      {"1024", "768", 6, 11, false},    // a stored rate of 6
      {"1024", "768", 10, 10, true},    // Ctrl held at start
  };
  for (const Case& c : cases) {
    // Must come before pref_Load, which looks at Ctrl while loading.
    HoldCtrl(c.ctrl);
    ASSERT_TRUE(pf::regkey_CreateStore(store, kRegistryKeyPath));
    Put("ScreenX", pf::kRegString, Str(c.x));
    Put("ScreenY", pf::kRegString, Str(c.y));
    Put("StaticFPS", pf::kRegBinary, Le(c.fps));
    Put("GameSpeed", pf::kRegBinary, Le(2));
    reg_Open();
    pref_Load();
    EXPECT_EQ(ReadStore("ScreenX").data, Str("800")) << c.x;
    EXPECT_EQ(ReadStore("ScreenY").data, Str("600")) << c.x;
    EXPECT_EQ(ReadStore("GameSpeed").data, Le(0)) << c.x;
    EXPECT_EQ(ReadStore("StaticFPS").data, Le(c.fpsAfter)) << c.x;
    EXPECT_NE(game_Setup(), nullptr);
    pref_FreeTexts();
    // Lets go of Ctrl, or the held key would carry over into later tests.
    HoldCtrl(false);
  }
}

using PrefDeathTest = PrefFixture;

// EXPECT_EXIT runs its statement in a child process, so the fixture lives on. The fatal path exits
// with code 0, so the message is what tells it from an ordinary end. GoogleTest runs suites named
// DeathTest first, ahead of the test that starts a thread.
TEST_F(PrefDeathTest, MissingKeyIsFatal) {
  fs::remove(store);
  EXPECT_EXIT(reg_Open(), ::testing::ExitedWithCode(0), "settings could not be read or written");
}

TEST_F(PrefDeathTest, DamagedStoreIsReportedNotCrashedOn) {
  { std::ofstream(store, std::ios::app) << "PlaySounds\tbinary\t0g\n"; }
  EXPECT_EXIT(reg_Open(), ::testing::ExitedWithCode(0), "damaged at line 3(.|\n)*could not be read or written");
}

TEST_F(PrefDeathTest, UnknownIdAndFailedWriteAreFatal) {
  Start();
  // Valid ids run from 0 to 45, so 46 and -1 lie just outside either end.
  EXPECT_EXIT(pref_SetValue(46, 1), ::testing::ExitedWithCode(0), "could not be read or written");
  EXPECT_EXIT(pref_GetValue(-1), ::testing::ExitedWithCode(0), "could not be read or written");
  // PlayerName holds a text, so a number is refused.
  EXPECT_EXIT(pref_SetValue(kPrefPlayerName, 5), ::testing::ExitedWithCode(0), "unknown kind");
  // Done last, so that the missing file cannot be what ends the cases above. The key was opened
  // earlier, so here the write itself fails.
  fs::remove(store);  // the key is gone: the write fails
  EXPECT_EXIT(pref_SetValue(kPrefPlaySounds, 0), ::testing::ExitedWithCode(0), "could not be read or written");
}

// Closing first clears any path left by an earlier test. Without one, reads and writes return 0
// and set kRegNoPath, and the program goes on, unlike a failed reg_Open.
TEST(RegistryNoPath, EveryAccessFailsBeforeOpen) {
  reg_Close();
  int32_t v = 0;
  EXPECT_EQ(reg_ReadNumber("GameSpeed", &v), 0);
  EXPECT_EQ(reg_LastError(), kRegNoPath);
  EXPECT_EQ(reg_WriteFlag("PlaySounds", 1), 0);
  EXPECT_EQ(reg_LastError(), kRegNoPath);
}

}  // namespace
