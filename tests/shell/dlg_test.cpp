// Errors, boxes and the text-entry dialogs, answered from the input script.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/window/window.h"
#include "res_fixture.h"
#include "shell/dlg.h"

namespace {

// The event log of boxes and dialogs, read back by the tests.
class DlgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library_ = new testres::InstalledLibrary(); }
  static void TearDownTestSuite() {
    delete library_;
    library_ = nullptr;
  }
  void SetUp() override {
    log_ = testres::TempPath("events.log");
    std::remove(log_.c_str());
    setenv("QV5_EVENT_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QV5_EVENT_LOG");
    std::remove(log_.c_str());
    pf::hl_LoadScriptText("");
  }
  std::string Log() const { return testres::ReadFile(log_); }
  static void Answers(const std::string& script) { pf::hl_LoadScriptText(script); }

  std::string log_;
  static testres::InstalledLibrary* library_;
};
testres::InstalledLibrary* DlgTest::library_ = nullptr;

TEST_F(DlgTest, NameCheckRefusesAndTrims) {
  struct Case {
    const char* typed;
    bool accepted;
    const char* result;   // the text after the check when accepted
    const char* warning;  // part of the logged warning when refused
  } cases[] = {
      {"  Alpha Bravo  ", true, "Alpha Bravo", ""}, {"", false, "", "Please type a name."},
      {"     ", false, "", "Please type a name."},  {" ... ", false, "", "Please type a name."},
      {"a/b", false, "", "'/' cannot be used"},     {"a\\b", false, "", "'\\' cannot be used"},
      {"a:b", false, "", "':' cannot be used"},     {"tab\there", false, "", "cannot be used"},
      {"bad\x81name", false, "", "cannot be used"}, {"con", false, "", "reserved by the system"},
      {"Nul", false, "", "reserved by the system"}, {"console", true, "console", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::remove(log_.c_str());
    char text[64];
    std::strcpy(text, c.typed);
    EXPECT_EQ(dlg_CheckName(text, nullptr), c.accepted);
    if (c.accepted) {
      EXPECT_STREQ(text, c.result);
      EXPECT_EQ(Log(), "");
    } else {
      EXPECT_NE(Log().find(c.warning), std::string::npos) << Log();
    }
  }
}

TEST_F(DlgTest, PlayerNameLimitAndRefusedCharacters) {
  char name[26] = "Smith";
  Answers("answer text Jonathan Q Public Esq\nanswer ok\n");
  EXPECT_EQ(dlg_AskPlayerName(name), 1);
  EXPECT_STREQ(name, "Jonathan Q Publ");  // 15 characters; the 16th is refused by the edit

  // A hyphen ends the dialog as cancelled, without a warning, and keeps the old name.
  std::remove(log_.c_str());
  Answers("answer text Jean-Luc\nanswer ok\n");
  EXPECT_EQ(dlg_AskPlayerName(name), 0);
  EXPECT_STREQ(name, "Jonathan Q Publ");
  EXPECT_EQ(Log().find("box ["), std::string::npos);

  Answers("answer cancel\n");
  EXPECT_EQ(dlg_AskPlayerName(name), 0);
}

TEST_F(DlgTest, TextDialogKeepsAskingAfterARefusedName) {
  char dest[256] = "";
  // The first OK is refused with a warning (answered by the box's default), the dialog stays
  // open, the second text is accepted trimmed.
  Answers("answer text a*b\nanswer ok\nanswer ok\nanswer text   Fine Name \nanswer ok\n");
  EXPECT_TRUE(dlg_AskText(dest, 0));
  EXPECT_STREQ(dest, "Fine Name");
  EXPECT_NE(Log().find("'*' cannot be used"), std::string::npos);

  char shortText[25] = "Old";
  Answers("answer text abcdefghijklmnopqrstuvwxyz0123\nanswer ok\n");
  EXPECT_TRUE(dlg_AskText2(shortText));
  EXPECT_EQ(std::strlen(shortText), 24u);
  Answers("");  // no answer: cancelled
  EXPECT_FALSE(dlg_AskText2(shortText));
}

TEST_F(DlgTest, BoxesAnswerYesAndNo) {
  Answers("answer yes\nanswer no\nanswer yes\n");
  EXPECT_TRUE(dlg_AskQuit());
  EXPECT_FALSE(dlg_ConfirmEndBattle());
  EXPECT_TRUE(dlg_AskOverwrite(true));
  const std::string log = Log();
  EXPECT_NE(log.find("Do you really want to quit the game?"), std::string::npos);
  EXPECT_NE(log.find("[End Battle]"), std::string::npos);
  EXPECT_NE(log.find("A saved battle with this name exists already"), std::string::npos);
  dlg_Error("Something went wrong.");
  EXPECT_NE(Log().find("[Game Error] Something went wrong."), std::string::npos);
  EXPECT_FALSE(dlg_BoxUp());
}

TEST_F(DlgTest, AssertReportCopiesToClipboardAndIgnores) {
  Answers("answer button 10003\nanswer button 10003\nanswer button 10002\n");
  EXPECT_EQ(dlg_AssertReport("count > 0", "Tools\\qdPort.cpp", 321, 0), 2);
  const std::string clip = pf::win_ClipboardText();
  EXPECT_NE(clip.find("Assertion failed: count > 0"), std::string::npos) << clip;
  EXPECT_NE(clip.find("File: qdPort.cpp  Line: 321 VER: 1.0.0.0"), std::string::npos) << clip;
  EXPECT_FALSE(dlg_BoxUp());
  Answers("answer close\n");
  EXPECT_EQ(dlg_AssertReport("x", "a.cpp", 1, 0), 0);
  Answers("answer button 10008\n");
  EXPECT_EQ(dlg_AssertReport("x", "a.cpp", 1, 0), 3);
  // An expression longer than 95 characters is cut.
  Answers("answer button 10003\nanswer button 10002\n");
  dlg_AssertReport(std::string(200, 'e').c_str(), "a.cpp", 1, 0);
  EXPECT_NE(pf::win_ClipboardText().find(std::string(95, 'e') + "\r\n"), std::string::npos);
}

TEST_F(DlgTest, FatalErrorShowsOnceShutsDownAndExitsZero) {
  EXPECT_EXIT(
      {
        Answers("answer ok\n");
        dlg_FatalError("First failure");
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "box \\[Game Error\\] First failure");
  EXPECT_EXIT(
      {
        Answers("answer button 10001\n");
        dlg_AssertReport("broken", "x.cpp", 5, 0);
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "dialog 10000 answer button 10001");
}

}  // namespace

namespace {

// A window on the offscreen driver showing a frame of 0x1234 pixels, for the drawn dialogs.
void OpenDrawnWindow() {
  setenv("QV5_HEADLESS", "0", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!pf::win_Create("DlgWindowTest", "test", [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; })) {
    std::fprintf(stderr, "no window\n");
    std::exit(2);
  }
  static std::vector<uint16_t> frame(800 * 600, 0x1234);
  pf::win_Present(frame.data(), 800, 600, 1600, true);
}

// With a display, dialogs are drawn over the game's frame and take the window's own input.
void RunDrawnDialog() {
  testres::InstalledLibrary library;
  OpenDrawnWindow();
  pf::hl_LoadScriptText("0 char 72\n0 char 105\n0 char 120\n0 char 8\n0 key 13\n");
  pf::hl_StartClock();
  char text[32] = "";
  const bool ok = dlg_AskString(text, sizeof text);
  int width = 0;
  int height = 0;
  bool rgb565 = false;
  const uint16_t* shown = pf::win_LastFrame(&width, &height, &rgb565);
  // The game's frame is back after the dialog.
  std::fprintf(stderr, "ok %d text [%s] frame %d\n", ok, text, shown && shown[0] == 0x1234 ? 1 : 0);
  std::exit(0);
}

TEST(DlgWindowTest, DrawnDialogTakesTypedKeysAndEnter) {
  EXPECT_EXIT(RunDrawnDialog(), ::testing::ExitedWithCode(0), "ok 1 text \\[Hi\\] frame 1");
}

// Boxes are drawn in the game's window too and answered by its keys: a letter presses its button,
// Enter the first one; an edit's given text is selected, so what is typed replaces it.
void RunDrawnBoxesAndNames() {
  testres::InstalledLibrary library;
  OpenDrawnWindow();
  // No, then Yes by Enter; a name typed over the proposed one, then one added after a click into
  // the edit (which selects nothing).
  pf::hl_LoadScriptText(
      "0 char 110\n0 key 13\n"
      "0 char 112\n0 char 108\n0 char 97\n0 char 121\n0 char 49\n0 key 13\n");
  pf::hl_StartClock();
  const bool first = dlg_AskQuit();
  const bool second = dlg_AskQuit();
  char name[26] = "RiverLine";
  const int32_t named = dlg_AskPlayerName(name);
  int width = 0, height = 0;
  bool rgb565 = false;
  const uint16_t* shown = pf::win_LastFrame(&width, &height, &rgb565);
  std::fprintf(stderr, "boxes %d %d name %d [%s] frame %d\n", first, second, named, name,
               shown && shown[0] == 0x1234 ? 1 : 0);
  std::exit(0);
}

TEST(DlgWindowTest, BoxesAreDrawnInTheWindowAndTypingReplacesAProposedName) {
  EXPECT_EXIT(RunDrawnBoxesAndNames(), ::testing::ExitedWithCode(0), "boxes 0 1 name 1 \\[play1\\] frame 1");
}

}  // namespace

namespace {

TEST(DlgEarlyTest, AssertionBeforeTheLibraryIsAPlainBox) {
  res_CloseLibrary();  // as at start-up, whatever an earlier test left open
  ASSERT_EQ(res_Library(), nullptr);
  pf::hl_LoadScriptText("answer ignore\n");
  EXPECT_EQ(dlg_AssertReport("Application could not change to home directory.", "Tools\\wApplication", 88, 0), 2);
  EXPECT_FALSE(dlg_BoxUp());
  EXPECT_EXIT(
      {
        pf::hl_LoadScriptText("answer abort\n");
        dlg_AssertReport("Application could not change to home directory.", "Tools\\wApplication", 88, 0);
        std::exit(3);
      },
      ::testing::ExitedWithCode(0),
      "box \\[Assertion Failed\\] Application could not change to home directory.\n"
      "File: wApplication  Line: 88 VER: 1.0.0.0 -> 3");
  pf::hl_LoadScriptText("");
}

}  // namespace
