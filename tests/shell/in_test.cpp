// Input translation: window messages become the input events of the mode manager, the scroll
// keys of the battle view or the chat lines; accelerators become commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/window/window.h"
#include "res_fixture.h"
#include "shell/in.h"

namespace {

// Sends window messages through in_TranslateMessage and checks which route gets an event and what
// the event holds. The callbacks made by Watching append a Seen with the route's name to g_seen,
// so its size also shows when a message was delivered nowhere. HoldKeys sets the key and mouse
// state that translation reads, so it has to run before the message it should affect. InTest
// installs the routes and releases the keys around each test, while the InInitTest cases load key
// pairs, accelerators and cursors from a resource library.
struct Seen {
  std::string route;
  InputEvent e;
  int32_t vk = 0;
};
std::vector<Seen> g_seen;
// The last two callbacks in Watching read these flags when called, so a test can open the chat or
// the console midway without installing the routes again.
bool g_chatOpen = false, g_consoleOpen = false;

InputRoutes Watching() {
  return {[](const InputEvent& e) {
            g_seen.push_back({"key", e});
          },
          [](const InputEvent& e) {
            g_seen.push_back({"mouse", e});
          },
          [](int32_t vk) {
            g_seen.push_back({"scroll", {}, vk});
          },
          [](const InputEvent& e) {
            g_seen.push_back({"chat", e});
          },
          [](const InputEvent& e) {
            g_seen.push_back({"console", e});
          },
          [] { return g_chatOpen; },
          [] { return g_consoleOpen; }};
}

// Holds keys down through the window stand-in, as the script does.
void HoldKeys(const std::string& script) {
  pf::hl_LoadScriptText(script);
  pf::hl_StartClock();
  pf::WindowMessage m;
  // Polling plays the script lines that are due. The fetched messages are thrown away, so only the
  // key and button state remains and no route sees these presses.
  while (pf::win_PeekMessage(&m, true)) {
  }
}

class InTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const InputRoutes routes = Watching();
    in_SetRoutes(&routes);
    g_seen.clear();
    g_chatOpen = g_consoleOpen = false;
    // 16, 17 and 18 are Shift, Ctrl and Alt. Their state lives in the platform layer and not in
    // the fixture, so a key left down by an earlier test would change the modifiers seen here.
    HoldKeys("0 keyup 16\n0 keyup 17\n0 keyup 18\n0 up 0 0 right\n");
  }
  void TearDown() override {
    in_SetRoutes(nullptr);
    HoldKeys("0 keyup 16\n0 keyup 17\n0 keyup 18\n0 up 0 0 right\n");
  }
};

TEST_F(InTest, KeyMessagesBecomeEventsByTheTable) {
  struct Case {
    const char* held;  // script lines run first
    uint32_t message;
    uintptr_t wparam;
    const char* route;  // "" = nothing delivered
    // Kind 0 marks an event from a character message and 3 one from a key-down. Rows with the
    // scroll route leave kind and modifiers unchecked, and their code is the bare key number.
    uint16_t kind;
    uint32_t code;
    uint16_t modifiers;
  } cases[] = {
      {"", pf::kMsgKeyDown, '5', "", 0, 0, 0},  // the character carries a plain digit
      {"0 keydown 17\n", pf::kMsgKeyDown, '5', "key", 3, '5', kModCtrl},
      {"", pf::kMsgChar, '5', "key", 0, '5', 0},
      {"", pf::kMsgKeyDown, 46, "key", 3, 46, 0},  // Delete
      {"0 keydown 16\n", pf::kMsgChar, 'A', "key", 0, 'A', kModShift},
      {"0 keydown 18\n", pf::kMsgChar, 'x', "key", 0, 'x', kModAlt},
      {"", pf::kMsgKeyDown, 33, "scroll", 0, 33, 0},  // Page Up
      {"", pf::kMsgKeyDown, 40, "scroll", 0, 40, 0},  // Down arrow
      {"", pf::kMsgKeyDown, 101, "", 0, 0, 0},        // keypad 5 does nothing
      {"", pf::kMsgKeyDown, 'A', "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message << " key " << c.wparam);
    HoldKeys(c.held);
    g_seen.clear();
    in_TranslateMessage(c.message, c.wparam, 0);
    if (!*c.route) {
      EXPECT_TRUE(g_seen.empty());
    } else {
      ASSERT_EQ(g_seen.size(), 1u);
      EXPECT_EQ(g_seen[0].route, c.route);
      if (g_seen[0].route == "scroll") {
        EXPECT_EQ(static_cast<uint32_t>(g_seen[0].vk), c.code);
      } else {
        EXPECT_EQ(g_seen[0].e.kind, c.kind);
        EXPECT_EQ(g_seen[0].e.code, c.code);
        EXPECT_EQ(g_seen[0].e.modifiers, c.modifiers);
      }
    }
    // Without this release the Ctrl of the second row would still be down in the third, which
    // expects no modifiers.
    HoldKeys("0 keyup 16\n0 keyup 17\n0 keyup 18\n");
  }
}

// Keypad digits are numbered from 96, so 103 is 7, 98 is 2 and 105 is 9. The key-down already acts
// on the digit, so the character message that follows must be dropped exactly once, or one press
// would count twice.
TEST_F(InTest, KeypadDigitScrollsOrGoesToAnOpenChatAndSwallowsItsCharacter) {
  in_TranslateMessage(pf::kMsgKeyDown, 103, 0);  // keypad 7
  in_TranslateMessage(pf::kMsgChar, '7', 0);     // its character: dropped
  in_TranslateMessage(pf::kMsgChar, '7', 0);     // a typed 7 afterwards: delivered
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].route, "scroll");
  EXPECT_EQ(g_seen[0].vk, 103);
  EXPECT_EQ(g_seen[1].route, "key");
  EXPECT_EQ(g_seen[1].e.code, static_cast<uint32_t>('7'));

  g_seen.clear();
  g_consoleOpen = true;
  in_TranslateMessage(pf::kMsgKeyDown, 98, 0);  // keypad 2 with the console open
  g_chatOpen = true;
  in_TranslateMessage(pf::kMsgKeyDown, 105, 0);  // keypad 9: the battle chat comes first
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].route, "console");
  EXPECT_EQ(g_seen[0].e.code, static_cast<uint32_t>('2'));
  EXPECT_EQ(g_seen[1].route, "chat");
  EXPECT_EQ(g_seen[1].e.code, static_cast<uint32_t>('9'));
  in_TranslateMessage(pf::kMsgChar, 'a', 0);  // a non-digit keeps the pending digit
  in_TranslateMessage(pf::kMsgChar, '9', 0);
  // The two keypad digits and the 'a' make three. The '9' is dropped although the 'a' came between
  // it and its key-down.
  EXPECT_EQ(g_seen.size(), 3u);
}

TEST_F(InTest, ButtonEventsCarryScreenPositionAndOnlyUpCarriesTheRightBitAlone) {
  HoldKeys("0 keydown 16\n0 keydown 17\n");
  in_TranslateMessage(pf::kMsgLButtonDown, 0, pf::win_PackPoint(120, 45));
  in_TranslateMessage(pf::kMsgRButtonDown, 0, pf::win_PackPoint(3, 4));
  // Shift and Ctrl are still held at both releases, yet the modifiers expected for them leave
  // these keys out.
  in_TranslateMessage(pf::kMsgLButtonUp, 0, pf::win_PackPoint(120, 46));
  in_TranslateMessage(pf::kMsgRButtonUp, 0, pf::win_PackPoint(5, 6));
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[0].e.kind, kInputButtonDown);
  EXPECT_EQ(g_seen[0].e.x, 120);
  EXPECT_EQ(g_seen[0].e.y, 45);
  EXPECT_EQ(g_seen[0].e.modifiers, kModShift | kModCtrl);
  EXPECT_EQ(g_seen[1].e.modifiers, kModShift | kModCtrl | kModRightButton);
  EXPECT_EQ(g_seen[2].e.kind, kInputButtonUp);
  EXPECT_EQ(g_seen[2].e.modifiers, 0);
  EXPECT_EQ(g_seen[3].e.modifiers, kModRightButton);
  for (const auto& s : g_seen) EXPECT_EQ(s.e.code, 0u);
}

TEST_F(InTest, ActivityFlagAndCursorOffset) {
  in_ClearActivity();
  in_TranslateMessage(pf::kMsgKeyDown, 'Q', 0);  // delivers nothing, still counts as activity
  EXPECT_TRUE(in_Activity());
  HoldKeys("0 move 100 200\n");
  in_SetCursorOffset(-10, 5);
  InputPoint p;
  in_GetCursorPos(&p);
  EXPECT_EQ(p.x, 90);
  EXPECT_EQ(p.y, 205);
  in_ClearCursorOffset();
  in_GetCursorPos(&p);
  EXPECT_EQ(p.x, 100);
}

TEST(InInitTest, KeyPairsAndAcceleratorsComeFromTheResourceLibrary) {
  // Six of the seven key strings separate their fields with semicolons and the last one with line
  // breaks; in both forms the last two fields make the pair. Of the accelerators, 0x50 needs Ctrl
  // and 0x13 must have no modifier.
  testres::UseResourceText(
      "S 30025 a\nS 30026 b\nS 30027 c\n"
      "S 30723 first;a;A\nS 30724 x;b;B\nS 30725 x;c;C\nS 30726 x;d;D\nS 30727 x;e;E\nS 30728 x;f;F\n"
      "S 30729 last\\r\\ng\\nG\n"
      "ACCEL 247\n  0x50 C 40012\n  0x13 - 1050\nEND\n");
  res_OpenLibrary();
  in_Init();
  EXPECT_EQ(std::string(in_KeyPairs(), 14), "aAbBcCdDeEfFgG");
  pf::WindowMessage ctrlP{pf::kMsgKeyDown, 0x50, 0};
  EXPECT_FALSE(in_TranslateAccelerator(ctrlP));  // Ctrl not held
  HoldKeys("0 keydown 17\n");
  EXPECT_TRUE(in_TranslateAccelerator(ctrlP));
  pf::WindowMessage pause{pf::kMsgKeyDown, 0x13, 0};
  EXPECT_FALSE(in_TranslateAccelerator(pause));  // needs no modifier
  HoldKeys("0 keyup 17\n");
  EXPECT_TRUE(in_TranslateAccelerator(pause));
  pf::WindowMessage character{pf::kMsgChar, 0x50, 0};
  EXPECT_FALSE(in_TranslateAccelerator(character));
  res_CloseLibrary();
}

// The installed cursors: the set loads what the program file has (never 139..157), shows cursor 0,
// changes only to a loaded cursor, and the shutdown's reselect shows cursor 9.
TEST(InInitTest, CursorSetComesFromTheProgramsCursorImages) {
  testres::UseResourceText(testres::ReadFile(testres::InstalledResourceFile()), "cursors.txt");
  res_OpenLibrary();
  in_LoadCursors();
  EXPECT_EQ(in_CurrentCursor(), 0);
  EXPECT_EQ(pf::win_CursorNumber(pf::win_CurrentCursor()), 128);
  // Cursor n has resource number 128 + n, so 8 shows 136. Cursor 12 would be 140, which is never
  // loaded, and 32 and -1 are refused as well. Those three rows expect the 136 left by the row for
  // 8, so the order of the rows matters.
  struct Case {
    int32_t select;
    int32_t shown;  // resource number shown after the call
  } cases[] = {{1, 129}, {2, 130}, {7, 135}, {8, 136}, {12, 136} /* never loaded */, {32, 136}, {-1, 136}, {0, 128}};
  for (const Case& c : cases) {
    in_SelectCursor(c.select);
    EXPECT_EQ(pf::win_CursorNumber(pf::win_CurrentCursor()), c.shown) << c.select;
  }
  in_ReselectCursor();
  EXPECT_EQ(in_CurrentCursor(), 9);
  EXPECT_EQ(pf::win_CursorNumber(pf::win_CurrentCursor()), 137);
  // Selects cursor 0 again before the library closes, so that cursor 9 does not stay selected for
  // later tests.
  in_SelectCursor(0);
  res_CloseLibrary();
}

}  // namespace
