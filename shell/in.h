// Input: the input event record, translation of window messages, key and button state, the
// cursor offset, hot-key pairs and the game's cursor set.
#pragma once
#include <cstdint>

// Kinds of InputEvent.
enum : uint16_t { kInputChar = 0, kInputButtonDown = 1, kInputButtonUp = 2, kInputKeyDown = 3 };
// Modifier bits of InputEvent.
enum : uint16_t { kModAlt = 0x0100, kModShift = 0x0200, kModRightButton = 0x0800, kModCtrl = 0x1000 };

// The input record made from every mouse and key message (filled on the stack per message).
struct InputEvent {
  uint16_t kind = 0;       // kInput*
  uint32_t code = 0;       // character (kind 0) or virtual key (kind 3); 0 for mouse events
  uint32_t time = 0;       // not filled
  int32_t x = 0;           // screen x of a mouse event
  int32_t y = 0;           // screen y of a mouse event
  uint16_t modifiers = 0;  // kMod* bits
};

struct InputPoint {
  int32_t x, y;
};

// Translates a key or mouse-button message into an event for the mode manager, the battle
// interface or the chat; sets the activity flag first.
void in_TranslateMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);

namespace pf {
struct WindowMessage;
}
// Runs a key-down message through accelerator table 247: true when it became a command.
bool in_TranslateAccelerator(const pf::WindowMessage& message);

// Start-up of input: button swap, the runtime generator's seed, accelerator table 247, key pairs.
void in_Init();
void in_LoadKeyPairs();
// The 7 hot-key pairs (14 characters).
const char* in_KeyPairs();

// Activity flag: set by every translated input, command, close request and deactivation.
void in_SetActivity();
void in_ClearActivity();
bool in_Activity();

bool in_HasFocus();
bool in_PrimaryButtonClicked();
bool in_PrimaryButtonDown();
bool in_AnyButtonDown();
bool in_SpaceDown();
bool in_DeleteDown();
bool in_EscapeDown();
// Removes every pending keyboard (256..264) and mouse (512..521) message.
void in_FlushInput();
void in_SetCursorOffset(int32_t x, int32_t y);
void in_ClearCursorOffset();
// The cursor's screen position plus the offset.
void in_GetCursorPos(InputPoint* point);
// Primary and secondary mouse button virtual keys (1 and 2, swapped when the system swaps them).
int32_t in_PrimaryButtonKey();
int32_t in_SecondaryButtonKey();

// Where translated input goes: the mode manager's dispatch, the battle interface's scroll and
// chat keys and the chat console. Tests replace the routes to watch the translation.
struct InputRoutes {
  void (*key)(const InputEvent&);
  void (*mouse)(const InputEvent&);
  void (*scrollKey)(int32_t virtualKey);
  void (*battleChatKey)(const InputEvent&);
  void (*consoleKey)(const InputEvent&);
  bool (*battleChatOpen)();
  bool (*consoleOpen)();
};
// The program's own routes (filled by the main window's calls into the game, shell/app_window.cpp).
const InputRoutes& in_ProgramRoutes();
// Replaces the routes (null restores the program's own) and returns the previous ones.
InputRoutes in_SetRoutes(const InputRoutes* routes);

// ---- Cursors ----
constexpr int32_t kCursorCount = 32;
constexpr uint32_t kCursorSetValid = 0x494E4954;  // "INIT"
void in_LoadCursors();
// Shows cursor n (0..31) when it differs from the one shown and is loaded.
void in_SelectCursor(int32_t n);
// At shutdown: shows cursor 9 when loaded and not shown.
void in_ReselectCursor();
void in_ForceCursorVisible();
int32_t in_CurrentCursor();  // -1 before the set is loaded
// Pumps once and keeps pumping (5 ms apart) while the battle is suspended.
void in_PumpWhilePaused();
void in_MouseEvent(const InputEvent& event);
void in_KeyEvent(const InputEvent& event);
