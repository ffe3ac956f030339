// Input: window messages become input events; key and button state; the cursor offset; the
// accelerator table and hot-key pairs; the game's cursor set.
#include "gen/ids.h"
#include "shell/in.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "Tools/qd.h"
#include "Tools/wApplication.h"
#include "platform/headless/headless.h"
#include "platform/resource/resource.h"
#include "platform/window/window.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/scr.h"

namespace {

// Turns window key and mouse-button messages into InputEvent records and passes each to a handler
// in the current route table; polled queries cover buttons, keys, focus and cursor position.
// in_Init picks the primary button, seeds the runtime generator and loads accelerators and key
// pairs; before it runs, no accelerator matches. The cursor half keeps a table of loaded cursors
// and the index last set, so selecting the same cursor again does nothing.
bool g_activity = false;
// Set when a keypad digit is handled on key-down, so that the character message following from the
// same press is dropped and the digit is not delivered twice.
bool g_digitPending = false;
int32_t g_primaryButton = pf::kVkLButton;
int32_t g_secondaryButton = pf::kVkRButton;
int32_t g_cursorOffsetX = 0, g_cursorOffsetY = 0;
const std::vector<pf::AcceleratorEntry>* g_accelerators = nullptr;
char g_keyPairs[14] = {};

struct CursorSet {
  void* cursors[kCursorCount] = {};
  int32_t current = -1;
  uint32_t valid = 0;
} g_cursors;

// This initialiser runs before main, so in_ProgramRoutes must not rely on globals that another
// file initialises dynamically.
InputRoutes g_routes = in_ProgramRoutes();

uint16_t SampleModifiers() {
  uint16_t m = 0;
  if (pf::win_KeyIsDown(pf::kVkMenu)) m |= kModAlt;
  if (pf::win_KeyIsDown(pf::kVkShift)) m |= kModShift;
  if (pf::win_KeyIsDown(pf::kVkRButton)) m |= kModRightButton;
  if (pf::win_KeyIsDown(pf::kVkControl)) m |= kModCtrl;
  return m;
}

// Keypad 0 and 5 (96 and 101) are left out: their key-down sends nothing, and their digit arrives
// through the character message alone.
bool IsKeypadDigit(uintptr_t vk) { return (vk >= 97 && vk <= 100) || (vk >= 102 && vk <= 105); }

}  // namespace

// The table is copied, so the caller's struct need not outlive the call; passing the returned copy
// back restores the earlier routes.
InputRoutes in_SetRoutes(const InputRoutes* routes) {
  const InputRoutes old = g_routes;
  g_routes = routes ? *routes : in_ProgramRoutes();
  return old;
}

void in_SetActivity() { g_activity = true; }
void in_ClearActivity() { g_activity = false; }
bool in_Activity() { return g_activity; }

void in_TranslateMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  in_SetActivity();
  InputEvent e;
  switch (message) {
    case pf::kMsgKeyDown: {
      const uintptr_t vk = wparam;
      if (vk >= '0' && vk <= '9') {
        const uint16_t mods = SampleModifiers();
        if (!(mods & kModCtrl)) return;  // the character message carries the digit
        e.kind = kInputKeyDown;
        e.code = static_cast<uint32_t>(vk);
        e.modifiers = mods;
        g_routes.key(e);
      } else if (vk == 46) {
        e.kind = kInputKeyDown;
        // Delete yields no character message, so it is reported here; the kind tells it from the
        // character '.', whose code is also 46.
        e.code = 46;
        e.modifiers = SampleModifiers();
        g_routes.key(e);
      } else if (IsKeypadDigit(vk)) {
        g_digitPending = true;
        e.kind = kInputChar;
        // Virtual key 98 gives '0' + 2, the character '2'.
        e.code = static_cast<uint32_t>('0' + (vk - 96));
        e.modifiers = SampleModifiers();
        // An open battle chat takes the digit before the console does; with neither open, the raw
        // virtual key scrolls instead.
        if (g_routes.battleChatOpen())
          g_routes.battleChatKey(e);
        else if (g_routes.consoleOpen())
          g_routes.consoleKey(e);
        else
          g_routes.scrollKey(static_cast<int32_t>(vk));
      } else if (vk >= 33 && vk <= 40) {
        g_routes.scrollKey(static_cast<int32_t>(vk));
      }
      return;
    }
    case pf::kMsgChar:
      if (g_digitPending && wparam >= '0' && wparam <= '9') {
        g_digitPending = false;
        return;
      }
      e.kind = kInputChar;
      e.code = static_cast<uint32_t>(wparam);
      e.modifiers = SampleModifiers();
      g_routes.key(e);
      return;
    case pf::kMsgLButtonDown:
    case pf::kMsgRButtonDown:
      e.kind = kInputButtonDown;
      e.x = pf::win_PointX(lparam);
      e.y = pf::win_PointY(lparam);
      e.modifiers = SampleModifiers();
      // The message itself proves the right button, whatever the key state sampled just now says.
      if (message == pf::kMsgRButtonDown) e.modifiers |= kModRightButton;
      g_routes.mouse(e);
      return;
    case pf::kMsgLButtonUp:
    case pf::kMsgRButtonUp:
      // Button-up events carry only the right-button bit.
      e.kind = kInputButtonUp;
      e.x = pf::win_PointX(lparam);
      e.y = pf::win_PointY(lparam);
      e.modifiers = message == pf::kMsgRButtonUp ? kModRightButton : 0;
      g_routes.mouse(e);
      return;
    default:
      return;
  }
}

// Modifiers must match exactly: a Ctrl+S entry does not fire while Shift is held too. The first
// match wins, and true means the message was used up.
bool in_TranslateAccelerator(const pf::WindowMessage& m) {
  if (!g_accelerators || m.message != pf::kMsgKeyDown) return false;
  const bool ctrl = pf::win_KeyIsDown(pf::kVkControl), shift = pf::win_KeyIsDown(pf::kVkShift),
             alt = pf::win_KeyIsDown(pf::kVkMenu);
  for (const auto& a : *g_accelerators)
    if (static_cast<uintptr_t>(a.virtualKey) == m.wparam && a.ctrl == ctrl && a.shift == shift && a.alt == alt) {
      pf::win_SendMessage(pf::kMsgCommand, static_cast<uintptr_t>(a.command) & 0xFFFF, 0);
      return true;
    }
  return false;
}

void in_Init() {
  const bool swapped = pf::win_MouseButtonsSwapped();
  g_primaryButton = swapped ? pf::kVkRButton : pf::kVkLButton;
  g_secondaryButton = swapped ? pf::kVkLButton : pf::kVkRButton;
  uint32_t seed = 0;
  // Without a fixed seed the clock in whole seconds is used, so two starts within one second share
  // a seed.
  rnd_SeedRuntime(pf::hl_FixedSeed(&seed) ? seed : static_cast<uint32_t>(std::time(nullptr)));
  g_accelerators = pf::rsc_FindAccelerators(res_Library(), 247);
  in_LoadKeyPairs();
}

// Each string is a label and two keys: "Label;A;B" as string 2 puts 'A' at index 4 and 'B' at 5. A
// missing piece stores 0.
void in_LoadKeyPairs() {
  for (int32_t i = 0; i < 7; ++i) {
    char text[512];
    std::strncpy(text, res_GetString(kTextHotKeyFirst + i), sizeof text - 1);
    // strncpy leaves no terminator when the string fills all 511 bytes.
    text[sizeof text - 1] = 0;
    char* piece = res_StrToken(text, ";\n\r");  // the first piece is a label
    char* first = piece ? res_StrToken(nullptr, ";\n\r") : nullptr;
    char* second = first ? res_StrToken(nullptr, ";\n\r") : nullptr;
    g_keyPairs[i * 2] = first ? first[0] : 0;
    g_keyPairs[i * 2 + 1] = second ? second[0] : 0;
  }
}

// Read this by index, not as a C string: a missing key is a zero in the middle, and no terminator
// follows the fourteenth character.
const char* in_KeyPairs() { return g_keyPairs; }

bool in_HasFocus() { return app_HasFocus(); }
bool in_PrimaryButtonClicked() { return in_HasFocus() && pf::win_KeyPressedSince(g_primaryButton); }
bool in_PrimaryButtonDown() { return in_HasFocus() && pf::win_KeyIsDown(g_primaryButton); }
bool in_AnyButtonDown() {
  return in_HasFocus() && (pf::win_KeyIsDown(g_primaryButton) || pf::win_KeyIsDown(g_secondaryButton));
}
// Unlike the button queries, this and the next two do not test the focus.
bool in_SpaceDown() { return pf::win_KeyIsDown(pf::kVkSpace); }
bool in_DeleteDown() { return pf::win_KeyIsDown(pf::kVkDelete); }
bool in_EscapeDown() { return pf::win_KeyIsDown(pf::kVkEscape); }

void in_FlushInput() {
  pf::win_RemoveMessages(256, 264);
  pf::win_RemoveMessages(512, 521);
}

void in_SetCursorOffset(int32_t x, int32_t y) {
  g_cursorOffsetX = x;
  g_cursorOffsetY = y;
}
void in_ClearCursorOffset() { in_SetCursorOffset(0, 0); }

void in_GetCursorPos(InputPoint* point) {
  int x, y;
  pf::win_CursorPos(&x, &y);
  // Only the low 16 bits of the offset count, taken as signed: 65535 moves the point by -1.
  point->x = x + static_cast<int16_t>(g_cursorOffsetX);
  point->y = y + static_cast<int16_t>(g_cursorOffsetY);
}

int32_t in_PrimaryButtonKey() { return g_primaryButton; }
int32_t in_SecondaryButtonKey() { return g_secondaryButton; }

// ---- Cursors ----

void in_LoadCursors() {
  for (int32_t i = 0; i < kCursorCount; ++i) g_cursors.cursors[i] = qd_LoadCursor(128 + i);
  if (g_cursors.cursors[0]) {
    qd_SetCursor(g_cursors.cursors[0]);
    g_cursors.current = 0;
  }
  // Marks that loading has run, not that every slot is filled; the selectors still test each slot
  // for null.
  g_cursors.valid = kCursorSetValid;
}

void in_SelectCursor(int32_t n) {
  if (n < 0 || n >= kCursorCount || n == g_cursors.current || !g_cursors.cursors[n]) return;
  qd_SetCursor(g_cursors.cursors[n]);
  g_cursors.current = n;
}

void in_ReselectCursor() {
  if (g_cursors.valid != kCursorSetValid || !g_cursors.cursors[9] || g_cursors.current == 9) return;
  qd_SetCursor(g_cursors.cursors[9]);
  g_cursors.current = 9;
}

void in_ForceCursorVisible() {
  int counter = pf::win_ShowCursor(true);
  // Steps the show counter to exactly 0: a first result of 3 is hidden down through 2 and 1, and
  // -2 is shown up through -1. The guard ends the loop if the counter never gets there.
  for (int guard = 0; counter != 0 && guard < 1000; ++guard) counter = pf::win_ShowCursor(counter < 0);
}

int32_t in_CurrentCursor() { return g_cursors.current; }
