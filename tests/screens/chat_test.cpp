// The chat console and bar on the installation's gadget graphics and texts, with the network
// layer, the clock and the screen mode stood in by the chat's links.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../shell/gdg_fixture.h"
#include "../shell/res_fixture.h"
#include "battleui/sel.h"
#include "battleui/ui_lines.h"
#include "data/setup.h"
#include "screens/chat.h"
#include "screens/screens.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/scr.h"
#include "shell/scr_calls.h"
#include "shell/ui_text.h"

namespace {

// Holds one call made through a link. The text is copied into a string of its own, so it still
// reads "hello" after the chat has emptied its input line.
struct Sent {
  std::string text;
  int32_t colour;
};

// Stands in for everything the chat asks of the rest of the program. SetUp assigns a fresh World
// before each Chat test, so a test starts from a connected network game in the main menu, with no
// battle, the clock at 5000 and empty recordings. Tests change a field and the next chat call sees
// it.
struct World {
  bool network = true;
  int32_t link = kChatLinkConnected;
  bool server = false;
  bool clientPlayer = true;
  int32_t mode = kModeMainMenu;
  bool battle = false;
  uint32_t now = 5000;
  std::vector<Sent> sent, battleLines;
  std::vector<int32_t> modesSent;
} g_world;

// The lambdas capture nothing and read g_world at the moment they are called, so a test can change
// the link, the mode or the clock after the links are installed. The three sending links do
// nothing but record their arguments.
const ChatLinks kTestLinks = [] {
  ChatLinks l;
  l.networkGame = [] { return g_world.network; };
  l.linkState = [] { return g_world.link; };
  l.isServer = [] { return g_world.server; };
  l.hasClientPlayer = [] { return g_world.clientPlayer; };
  l.sendChat = [](const char* t, int32_t c) { g_world.sent.push_back({t, c}); };
  l.sendScreenMode = [](int32_t m) { g_world.modesSent.push_back(m); };
  l.addBattleLine = [](const char* t, int32_t c) { g_world.battleLines.push_back({t, c}); };
  l.now = [] { return g_world.now; };
  l.mode = [] { return g_world.mode; };
  l.battleActive = [] { return g_world.battle; };
  return l;
}();

// Makes a character event. The codes used below are 13 for Enter, which opens, sends or closes, 8
// for backspace and 27 for Escape.
InputEvent Char(uint32_t code) {
  InputEvent e;
  e.kind = kInputChar;
  e.code = code;
  return e;
}

// The cast to uint8_t matters where char is signed: without it a byte above 127 would widen to a
// huge 32-bit code.
void Type(const std::string& s) {
  for (char c : s) chat_KeyEvent(Char(uint8_t(c)));
}

// The history is a fixed array with the newest line in its last place, so back counts towards
// older lines: Newest(1) reads index kChatHistoryLines - 2. Places not yet filled read as empty
// text.
std::string Newest(int back = 0) { return chat_Console()->history[kChatHistoryLines - 1 - back]; }

// Builds the menu back buffer, installs the test links and then creates a console and a bar, so
// tests find both ready. The links that were in force before are kept in saved and put back at the
// end.
class Chat : public gdgtest::DrawingFixture {
 protected:
  void SetUp() override {
    DrawingFixture::SetUp();
    const char* dir = std::getenv("QV5_GAME_DIR");
    // The bytes are kept in a member, so the pointer passed to gdg_UseGraphicsBytes stays valid
    // until the fixture is destroyed.
    gadgetFile = testres::ReadBytes(std::string(dir ? dir : "game") + "/Graphics/ScrnGadg.gdg");
    ASSERT_FALSE(gadgetFile.empty());
    gdg_UseGraphicsBytes(gadgetFile.data(), gadgetFile.size(), rgb565);
    scr_ResetModeState();
    scr_UpdateScreenRects();
    scr_SetMode(kModeStartup);  // makes the menu back buffer
    ASSERT_NE(scr_BackBuffer(), nullptr);
    // Reset before the links go in and the console is made, so whatever creation asks through the
    // links is answered from the defaults and not from the previous test.
    g_world = World{};
    // chat_SetLinks returns the links it replaces; TearDown needs them to undo this.
    saved = chat_SetLinks(&kTestLinks);
    chat_CreateConsole();
    chat_CreateBar(11, 580);
    ASSERT_NE(chat_Console(), nullptr);
    ASSERT_NE(chat_Bar(), nullptr);
  }
  // The chat is freed first, while the test links are still installed and the drawing ports still
  // exist. The mode state is reset before the base fixture takes the drawing away.
  void TearDown() override {
    chat_FreeBar();
    chat_FreeConsole();
    chat_SetLinks(&saved);
    scr_SetMode(kModeStartup);
    scr_ResetModeState();
    DrawingFixture::TearDown();
  }
  Gadget* Button() { return gdg_Get(chat_Bar()->gadgets, 0); }
  // Reads one pixel of the back buffer. The pixel pointer is usable just between lock and unlock,
  // so the value is copied out first and the pointer cleared afterwards. The pitch is in bytes and
  // a pixel takes two: with a pitch of 1600 a row is 800 pixels, and (5, 2) is element 1605.
  static uint16_t BackPixel(int x, int y) {
    DrawingPort* back = scr_BackBuffer();
    dd_Lock(&back->surface);
    const uint16_t p = back->surface.pixels[y * (back->surface.pitch / 2) + x];
    dd_Unlock(&back->surface);
    back->surface.pixels = nullptr;
    return p;
  }
  // Finds what a palette index becomes in the pixel format under test by painting it and reading
  // it back, so no format's values are written into the tests. It overwrites pixel (0, 0), so call
  // it before painting a background that matters.
  static uint16_t IndexPixel(int32_t index) {
    qd_FillRectIndex(Rect{0, 0, 1, 1}, index, scr_BackBuffer());
    return BackPixel(0, 0);
  }

  std::vector<uint8_t> gadgetFile;
  ChatLinks saved;
};

// Enter does three things depending on state: it opens a closed console, sends a line that has
// text and closes on an empty line. Opening needs a connected link and no active battle, and the
// two conditions are refused one at a time here.
TEST_P(Chat, EnterOpensSendsAndClosesOnlyOverAConnectedLink) {
  g_world.link = 2;
  chat_KeyEvent(Char(13));
  EXPECT_FALSE(chat_IsOpen()) << "no connected link: the console cannot open";
  g_world.link = kChatLinkConnected;
  g_world.battle = true;
  chat_KeyEvent(Char(13));
  EXPECT_FALSE(chat_IsOpen()) << "not while a battle is active";
  g_world.battle = false;

  Type("ab");
  EXPECT_STREQ(chat_Console()->input, "") << "keys are ignored while closed";
  chat_KeyEvent(Char(13));
  ASSERT_TRUE(chat_IsOpen());
  Type("hellp");
  chat_KeyEvent(Char(8));
  Type("o");
  // A key press can arrive both as a key-down and as a character. If key-downs typed as well, the
  // line would read "hellox".
  InputEvent down = Char('x');
  down.kind = kInputKeyDown;
  chat_KeyEvent(down);
  EXPECT_STREQ(chat_Console()->input, "hello") << "only character events type";
  chat_KeyEvent(Char(13));
  ASSERT_EQ(g_world.sent.size(), 1u);
  EXPECT_EQ(g_world.sent[0].text, "hello");
  EXPECT_EQ(g_world.sent[0].colour, kChatColourClient);
  EXPECT_STREQ(chat_Console()->input, "");
  EXPECT_STREQ(chat_Console()->lastSent, "hello");
  EXPECT_TRUE(chat_IsOpen()) << "sending keeps the console open";

  // The colour is chosen from isServer at the time of sending, so the same console now sends in
  // the server's colour.
  g_world.server = true;
  Type("x");
  chat_KeyEvent(Char(13));
  ASSERT_EQ(g_world.sent.size(), 2u);
  EXPECT_EQ(g_world.sent[1].colour, kChatColourServer);

  // The send before this emptied the input, so this Enter finds no text and closes instead.
  chat_KeyEvent(Char(13));
  EXPECT_FALSE(chat_IsOpen()) << "Enter on an empty line closes";
  EXPECT_EQ(g_world.sent.size(), 2u) << "and sends nothing";
  chat_KeyEvent(Char(8));  // a backspace on a closed console does nothing
}

// Two limits stop typing, and whichever is reached first wins: the number of characters for narrow
// letters, the drawn width for wide ones.
TEST_P(Chat, TypedLineStopsAt105CharactersAndAtTheWidthLimit) {
  chat_SetOpen(true);
  // Of the 120 dots the first 105 are taken and the last 15 are dropped.
  Type(std::string(120, '.'));
  EXPECT_EQ(std::strlen(chat_Console()->input), size_t(kChatTypedMax));
  chat_KeyEvent(Char(27));
  EXPECT_FALSE(chat_IsOpen());

  // Emptied by hand, so the second half counts from zero whatever Escape does with an unsent line.
  chat_Console()->input[0] = '\0';
  chat_SetOpen(true);
  Type(std::string(120, 'W'));
  const std::string typed = chat_Console()->input;
  ASSERT_LT(typed.size(), size_t(kChatTypedMax)) << "wide letters reach 640 pixels first";
  qd_SetPort(scr_BackBuffer());
  qd_BeginDraw();
  // Text width depends on the font of the current port, so the measurement is made on the back
  // buffer with this font set.
  qd_SetFont(kFamilyDefault, 10, 1);
  // A letter is accepted while the line before it is still narrower than the limit, so the last
  // one may cross it. With letters 9 pixels wide, 71 of them make 639, the 72nd is taken and makes
  // 648, and the 73rd is refused. The two checks pin the line to exactly that point.
  EXPECT_GE(ui_TextWidth(typed.c_str()), kChatTypedWidthMax);
  EXPECT_LT(ui_TextWidth(typed.substr(0, typed.size() - 1).c_str()), kChatTypedWidthMax);
  qd_EndDraw();
}

// A new line moves the others one place towards index 0 and takes the last place; its colour moves
// with it. The bar keeps a copy of the newest line and colour.
TEST_P(Chat, ReceivedLinesFillTheHistoryNewestLastAndReachTheBar) {
  chat_ReceiveLine("Anna", "hi", kChatColourServer);
  EXPECT_EQ(Newest(), "Anna: hi");
  EXPECT_EQ(chat_Console()->colours[kChatHistoryLines - 1], kChatColourServer);
  EXPECT_STREQ(chat_Bar()->lastLine, "Anna: hi");
  EXPECT_STREQ(chat_Bar()->shown, "Anna: hi");
  EXPECT_EQ(chat_Bar()->lastColour, kChatColourServer);

  // With no name the text stands alone, without the colon that otherwise joins name and text.
  chat_ReceiveLine(nullptr, "system", kChatColourNotice);
  EXPECT_EQ(Newest(), "system");
  EXPECT_EQ(Newest(1), "Anna: hi");
  EXPECT_EQ(chat_Console()->colours[kChatHistoryLines - 2], kChatColourServer);

  // The loop adds one line for each place in the history, numbered 0 to 99, which pushes out the
  // two lines received above. The number also serves as the colour, so colours[0] being 0 shows
  // that the colours move in step with the texts.
  for (int i = 0; i < kChatHistoryLines; ++i) chat_ReceiveLine(nullptr, std::to_string(i).c_str(), i);
  EXPECT_EQ(std::string(chat_Console()->history[0]), "0") << "the two first lines are overwritten";
  EXPECT_EQ(Newest(), "99");
  EXPECT_EQ(chat_Console()->colours[0], 0);

  // A peer's name and text far past the buffer are cut to 133 characters.
  const std::string longName(300, 'n');
  // The 300 letters of the name alone fill the line, so neither the colon nor the text fits, and
  // 133 letters plus the terminator remain.
  chat_ReceiveLine(longName.c_str(), std::string(300, 't').c_str(), 40);
  EXPECT_EQ(Newest(), std::string(kChatLineBytes - 1, 'n'));
  EXPECT_EQ(std::strlen(chat_Bar()->lastLine), size_t(kChatLineBytes - 1));
  // A sender's text with format marks stands as it is.
  chat_ReceiveLine("%s%n", "%d%s", 40);
  EXPECT_EQ(Newest(), "%s%n: %d%s");
}

// Battle mode or an active battle is enough by itself to send a line to the battle's message
// lines. In kModeEnterBattle with no active battle it goes nowhere. In none of the cases does it
// touch the history or the bar.
TEST_P(Chat, LinesInTheBattleGoToItsMessageLinesAndAreLostWhileItLoads) {
  struct Case {
    int32_t mode;
    bool battle;
    size_t battleLines;
  } cases[] = {{kModeBattle, false, 1}, {kModeCommand, true, 1}, {kModeEnterBattle, false, 0}};
  for (const Case& c : cases) {
    g_world.mode = c.mode;
    g_world.battle = c.battle;
    g_world.battleLines.clear();
    chat_ReceiveLine("Ben", "go", 40);
    EXPECT_EQ(g_world.battleLines.size(), c.battleLines) << "mode " << c.mode;
    EXPECT_EQ(Newest(), "") << "mode " << c.mode;
    EXPECT_STREQ(chat_Bar()->lastLine, "") << "mode " << c.mode;
  }
  // The last case cleared the recording and added nothing to it, so the line found below can come
  // from nowhere but the next call.
  ASSERT_EQ(g_world.battleLines.size(), 0u);
  g_world.mode = kModeBattle;
  g_world.battle = false;
  chat_ReceiveLine("Ben", "go", 40);
  ASSERT_EQ(g_world.battleLines.size(), 1u);
  EXPECT_EQ(g_world.battleLines[0].text, "Ben: go");
  EXPECT_EQ(g_world.battleLines[0].colour, 40);
}

TEST_P(Chat, TheProgramsLinksPutABattleLineAmongTheBattlesMessageLines) {
  // The first call installs the program's own links and its result is dropped. The second puts the
  // test links back and returns the program's, which is how they are obtained here.
  const ChatLinks program = (chat_SetLinks(nullptr), chat_SetLinks(&kTestLinks));
  ChatLinks links = kTestLinks;
  // Just this link is the program's; mode, battle state and network still come from g_world.
  links.addBattleLine = program.addBattleLine;
  chat_SetLinks(&links);
  // The view rectangle is shared with other tests, so it is kept here and put back at the end. It
  // is set before the message lines are created.
  const Rect view = view_Coords().screen;
  view_Coords().screen = Rect{0, 0, 800, 462};
  ui_CreateMessageLines();
  ASSERT_GT(ui_MessageLineCount(), 0);
  g_world.mode = kModeBattle;
  chat_ReceiveLine("Ben", "go", 40);
  EXPECT_EQ(ui_ActiveMessageLines(), 1);
  const MessageLine* line = ui_MessageLine(ui_MessageLineRing());
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line->text, "Ben: go");
  EXPECT_EQ(line->colour, 40);
  EXPECT_EQ(Newest(), "") << "a battle line stays out of the menu's history";
  ui_FreeMessageLines();
  view_Coords().screen = view;
}

TEST_P(Chat, ScreenNoticesNameTheOtherPlayersScreen) {
  // An existing set-up belongs to someone else; it is freed at the end if this test created it and
  // otherwise left alone.
  const bool made = !game_Setup();
  GameSetup* setup = made ? game_CreateSetup() : game_Setup();
  ASSERT_NE(setup, nullptr);
  std::memset(setup->otherName, 'z', sizeof setup->otherName);  // unterminated, as a peer may send it
  // With no terminator in the field, the notice has to stop at the field's size. The expected name
  // is therefore exactly that many letters.
  const std::string name(sizeof setup->otherName, 'z');
  const struct {
    int32_t mode, text;
  } table[] = {{0, 2049},   {5, 19567},  {6, 19568},  {7, 19563},  {8, 19557},  {12, 19572}, {14, 19556},
               {15, 19556}, {16, 19556}, {18, 19560}, {19, 19562}, {23, 19569}, {24, 19569}};
  // Some modes share a text: 14, 15 and 16 all use 19556, and 23 and 24 use 19569. The expected
  // line is cut to the length of a history line, as the long name may push it past the end.
  for (const auto& t : table) {
    chat_ScreenNotice(t.mode);
    const std::string expected =
        (name + " " + res_GetString(kChatEnteredText) + " " + res_GetString(t.text)).substr(0, kChatLineBytes - 1);
    EXPECT_EQ(Newest(), expected) << "mode " << t.mode;
    EXPECT_EQ(chat_Console()->colours[kChatHistoryLines - 1], kChatColourNotice);
  }
  // Changing the name first makes the next loop stricter: even a notice that repeated the last
  // text would now begin differently and be noticed.
  std::strcpy(setup->otherName, "Cleo");
  const std::string before = Newest();
  for (int32_t mode : {1, 2, 9, 10, 11, 13, 17, 20, 21, 25}) {
    chat_ScreenNotice(mode);
    EXPECT_EQ(Newest(), before) << "mode " << mode << " shows nothing";
  }
  chat_ScreenNotice(5);
  EXPECT_EQ(Newest(), std::string("Cleo ") + res_GetString(kChatEnteredText) + " " + res_GetString(19567));
  if (made) game_FreeSetup();
}

TEST_P(Chat, OpeningGreysTheScreenUnderThePanelAndClosingRestoresIt) {
  // The reference colours are taken first because IndexPixel paints on the back buffer; the
  // full-screen fill below then covers its mark.
  const uint16_t separators[3] = {IndexPixel(219), IndexPixel(221), IndexPixel(222)};
  const uint16_t ground = IndexPixel(40);
  qd_FillRectIndex(Rect{0, 0, 800, 600}, 40, scr_BackBuffer());
  chat_SetOpen(true);
  // The console's top left corner is at (9, 1), so this point lies 100 pixels into the panel both
  // ways.
  EXPECT_NE(BackPixel(9 + 100, 1 + 100), ground) << "the panel is greyed";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(BackPixel(9 + 100, 1 + 550 + i), separators[i]) << "separator " << i;
  // Both points are left of the console's edge at x = 9, the second in the column right beside it.
  EXPECT_EQ(BackPixel(5, 590), ground) << "outside the console nothing changes";
  EXPECT_EQ(BackPixel(8, 300), ground);
  chat_SetOpen(false);
  // The points cover the greyed panel, a separator row, the lower right and the very corner, so a
  // restored area that is too small or shifted would show.
  for (auto [x, y] : {std::pair{109, 101}, std::pair{109, 551}, std::pair{786, 570}, std::pair{9, 1}})
    EXPECT_EQ(BackPixel(x, y), ground) << x << "," << y;
}

// Reads the scroll bar as creation leaves it. The value starts at its maximum because the newest
// line is the last in the history.
TEST_P(Chat, ScrollingToTheTopShowsTheFirstThirtyNineLines) {
  ScrollBarState* bar = chat_Console()->scrollBar->scrollBar;
  EXPECT_EQ(bar->minimum, 0);
  EXPECT_EQ(bar->maximum, kChatScrollMax);
  EXPECT_EQ(bar->value, kChatScrollMax) << "starts on the newest lines";
  EXPECT_EQ(bar->page, 37);
  EXPECT_EQ(bar->step, 1);
  EXPECT_EQ(bar->repeatDelay, 75);
}

TEST_P(Chat, TheBarButtonBlinksOncePerSecondUntilTheConsoleIsOpenedOrClosed) {
  chat_ReceiveLine("Dan", "ping", 56);
  chat_SetBlink(true);
  // No time has passed on the test clock since SetUp. The ticks below reach 999 and then 1000
  // milliseconds, which shows that the change comes at exactly one second.
  chat_BarTick();
  EXPECT_FALSE(gdg_IsChecked(Button())) << "not before a second has passed";
  g_world.now += 999;
  chat_BarTick();
  EXPECT_EQ(chat_Bar()->blinkState, 0);
  g_world.now += 1;
  chat_BarTick();
  EXPECT_EQ(chat_Bar()->blinkState, 1);
  EXPECT_TRUE(gdg_IsChecked(Button()));
  g_world.now += 1000;
  chat_BarTick();
  EXPECT_EQ(chat_Bar()->blinkState, 0);
  EXPECT_FALSE(gdg_IsChecked(Button()));
  // This leaves the button lit, so that opening the console has something to clear.
  g_world.now += 1000;
  chat_BarTick();
  ASSERT_TRUE(gdg_IsChecked(Button()));

  // The argument tells whether the button was released on itself: 0 is ignored, 1 opens or closes
  // the console.
  chat_BarCallback(0);
  EXPECT_FALSE(chat_IsOpen()) << "a release outside does nothing";
  chat_BarCallback(1);
  EXPECT_TRUE(chat_IsOpen());
  EXPECT_FALSE(gdg_IsChecked(Button()));
  EXPECT_EQ(chat_Bar()->blink, 0);
  EXPECT_EQ(chat_Bar()->blinkState, 0);

  // Blinking can be switched on while the console is open, but the tick leaves the button dark
  // however long it waits.
  chat_SetBlink(true);
  g_world.now += 5000;
  chat_BarTick();
  EXPECT_EQ(chat_Bar()->blinkState, 0) << "no blinking while the console is open";
  chat_KeyEvent(Char(27));
  EXPECT_FALSE(chat_IsOpen());
  EXPECT_EQ(chat_Bar()->blink, 0) << "Escape stops the blinking";
  chat_BarCallback(1);
  chat_BarCallback(1);
  EXPECT_FALSE(chat_IsOpen()) << "the button toggles";
}

// The screen is announced when the game is networked and the link is connected. Without a network
// game the bar refuses text, while the history still takes lines.
TEST_P(Chat, WithoutANetworkGameTheBarKeepsNoLineAndNothingIsAnnounced) {
  chat_AnnounceScreen();
  ASSERT_EQ(g_world.modesSent, std::vector<int32_t>{kModeMainMenu});
  g_world.link = 1;
  chat_AnnounceScreen();
  EXPECT_EQ(g_world.modesSent.size(), 1u) << "not over a link that is not connected";
  g_world.network = false;
  chat_SetBarText("quiet", 6);
  EXPECT_STREQ(chat_Bar()->lastLine, "");
  // TearDown frees the bar again, so chat_FreeBar has to accept that there is none.
  chat_FreeBar();
  EXPECT_EQ(chat_Bar(), nullptr);
  chat_SetBarText("no bar", 6);  // must not crash
  chat_ReceiveLine(nullptr, "kept", 6);
  EXPECT_EQ(Newest(), "kept") << "the history still takes the line";
}

INSTANTIATE_TEST_SUITE_P(Formats, Chat, ::testing::Bool());

// The console's surfaces may already be gone when the drawing library freed every port first.
class ChatAfterPorts : public gdgtest::DrawingFixture {};
// This fixture installs no test links, so the console is made with the program's own. Once
// qd_FreeAllPorts has run, freeing the console must not release its surfaces a second time.
TEST_P(ChatAfterPorts, FreeingTheConsoleAfterAllPortsAreFreedIsSafe) {
  chat_CreateConsole();
  ASSERT_NE(chat_Console(), nullptr);
  ASSERT_NE(chat_Console()->panel, nullptr);
  // Noted after the first console exists, so the comparison covers both freeing the old console
  // and making the new one.
  const DrawingPort* current = qd_CurrentPort();
  chat_CreateConsole();  // again, as after a battle: replaces the first one
  EXPECT_EQ(qd_CurrentPort(), current) << "making the console keeps the current port";
  qd_FreeAllPorts();
  chat_FreeConsole();
  EXPECT_EQ(chat_Console(), nullptr);
}
INSTANTIATE_TEST_SUITE_P(Formats, ChatAfterPorts, ::testing::Bool());

}  // namespace
