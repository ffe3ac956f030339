// The chat console (a panel over the menu screen with the last 100 lines and an input line) and the
// chat bar (the strip at the bottom of a menu screen with the chat button and the last line said).
#pragma once
#include <cstdint>

#include "gen/ids.h"
#include "Tools/qd.h"

struct InputEvent;
class GadgetList;
struct Gadget;

constexpr int32_t kChatHistoryLines = 100;
constexpr int32_t kChatLineBytes = 134;      // a text of up to 133 characters
constexpr int32_t kChatTypedMax = 105;       // characters typed into the input line
constexpr int32_t kChatTypedWidthMax = 640;  // pixels of the input line before keys are dropped
constexpr int32_t kChatLineHeight = 14;
constexpr int32_t kChatScrollLines = 38;                                      // 39 lines are drawn
constexpr int32_t kChatScrollMax = kChatHistoryLines - 1 - kChatScrollLines;  // 61
constexpr int32_t kChatColourClient = 40, kChatColourServer = 56, kChatColourNotice = 6, kChatColourInput = 88;
constexpr int32_t kChatArrivalSound = 79;
constexpr int32_t kChatLinkConnected = 3;
constexpr uint32_t kChatBlinkMs = 1000;

struct ChatConsole {
  uint8_t open = 0;
  char history[kChatHistoryLines][kChatLineBytes] = {};  // line 99 is the newest
  int32_t colours[kChatHistoryLines] = {};
  char input[kChatLineBytes] = {};
  char lastSent[kChatLineBytes] = {};
  Rect rect{9, 1, 787, 571};
  Rect surfaceRect{0, 0, 778, 570};
  DrawingPort* panel = nullptr;       // the captured screen, greyed and decorated
  DrawingPort* background = nullptr;  // the captured screen as it was
  GadgetList* gadgets = nullptr;
  Gadget* scrollBar = nullptr;
};

struct ChatBar {
  int32_t x = 0, y = 0;
  GadgetList* gadgets = nullptr;
  char lastLine[kChatLineBytes] = {};
  int32_t lastColour = 0;
  char shown[kChatLineBytes] = {};
  int32_t blink = 0;
  int32_t blinkState = 0;
  uint32_t blinkTime = 0;
};

// What the chat needs of the network layer, the battle's message lines and the clock. Each entry
// may be null; a null query answers "no network game" / "not connected".
struct ChatLinks {
  bool (*networkGame)() = nullptr;
  int32_t (*linkState)() = nullptr;  // 3 when connected
  bool (*isServer)() = nullptr;
  bool (*hasClientPlayer)() = nullptr;
  void (*sendChat)(const char* text, int32_t colour) = nullptr;
  void (*sendScreenMode)(int32_t mode) = nullptr;
  void (*addBattleLine)(const char* text, int32_t colour) = nullptr;
  void (*drawNetScreen)() = nullptr;
  uint32_t (*now)() = nullptr;  // milliseconds
  int32_t (*mode)() = nullptr;  // the current screen mode
  bool (*battleActive)() = nullptr;
};
// Installs the links (null restores the program's own); returns the previous ones.
ChatLinks chat_SetLinks(const ChatLinks* links);

ChatConsole* chat_Console();  // null while freed
ChatBar* chat_Bar();          // null while no bar exists

// The screen text shown for the other player's mode; 0 when nothing is shown.
int32_t chat_ScreenText(int32_t mode);

void chat_ReceiveLine(const char* sender, const char* text, int32_t colour);
void chat_AddToHistory(const char* text, int32_t colour);
void chat_ScreenNotice(int32_t mode);
void chat_RedrawOverNetScreen();
void chat_LayoutConsole();
void chat_DrawConsole();
void chat_ScrollCallback(void* userData);

void chat_DrawBar();
void chat_RedrawBar();
void chat_SetBarText(const char* text, int32_t colour);
void chat_BarCallback(int32_t releasedInside);
void chat_SetBlink(bool on);

void chat_CreateConsole();  // start-up
void chat_FreeConsole();    // shutdown and battle set-up
bool chat_IsOpen();
void chat_SetOpen(bool open);
void chat_KeyEvent(const InputEvent& event);      // every key event passes here first
bool chat_ClickConsole(const InputEvent& event);  // true when the console took the press
bool chat_ClickBar(const InputEvent& event);
void chat_ResetBar();  // empties the bar's last line
void chat_FreeBar();
void chat_CreateBar(int32_t x, int32_t y);  // shown only in a network game
void chat_BarTick();
void chat_AnnounceScreen();
