// The main window stand-in: one game window on SDL2 (or none when headless), its message queue,
// key and mouse state, the clipboard and the presentation of the primary surface.
#pragma once
#include <cstdint>
#include <string>

namespace pf {

// Window message numbers, as the game's window procedure and pumps expect them.
enum : uint32_t {
  kMsgNull = 0x0000,
  kMsgCreate = 0x0001,
  kMsgDestroy = 0x0002,
  kMsgActivate = 0x0006,
  kMsgSetFocus = 0x0007,
  kMsgKillFocus = 0x0008,
  kMsgPaint = 0x000F,
  kMsgClose = 0x0010,
  kMsgQuit = 0x0012,
  kMsgEraseBackground = 0x0014,
  kMsgSettingChange = 0x001A,
  kMsgActivateApp = 0x001C,
  kMsgSetCursor = 0x0020,
  kMsgDisplayChange = 0x007E,
  kMsgNcActivate = 0x0086,
  kMsgKeyDown = 0x0100,
  kMsgKeyUp = 0x0101,
  kMsgChar = 0x0102,
  kMsgCommand = 0x0111,
  kMsgSysCommand = 0x0112,
  kMsgInitMenu = 0x0116,
  kMsgMouseMove = 0x0200,
  kMsgLButtonDown = 0x0201,
  kMsgLButtonUp = 0x0202,
  kMsgRButtonDown = 0x0204,
  kMsgRButtonUp = 0x0205,
};

// System command codes (wparam of kMsgSysCommand, low 4 bits ignored).
enum : uint32_t {
  kSysSize = 0xF000,
  kSysMove = 0xF010,
  kSysMinimize = 0xF020,
  kSysMaximize = 0xF030,
  kSysClose = 0xF060,
  kSysMouseMenu = 0xF090,
  kSysKeyMenu = 0xF100,
  kSysRestore = 0xF120,
  kSysScreenSave = 0xF140,
  kSysMonitorPower = 0xF170,
};

// Virtual-key codes the game tests.
enum : int {
  kVkLButton = 0x01,
  kVkRButton = 0x02,
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,  // Alt
  kVkPause = 0x13,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,  // Page Up
  kVkNext = 0x22,   // Page Down
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkNumpad0 = 0x60,  // .. kVkNumpad0 + 9
  kVkF1 = 0x70,       // .. kVkF1 + 11
};

struct WindowMessage {
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// Packs a client position the way mouse messages carry it (x low 16 bits, y high 16 bits).
inline intptr_t win_PackPoint(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}
inline int win_PointX(intptr_t lparam) { return static_cast<int16_t>(lparam & 0xFFFF); }
inline int win_PointY(intptr_t lparam) { return static_cast<int16_t>((lparam >> 16) & 0xFFFF); }

using WindowProc = intptr_t (*)(uint32_t message, uintptr_t wparam, intptr_t lparam);

// True when the stand-ins run without a display (QV5_HEADLESS=1).
bool win_Headless();

// ---- The main window ----
// Creates the one main window (full screen; headless: none) and sends it kMsgCreate. Also
// claims the instance name so that a second copy finds this one. False when it exists already
// or SDL cannot make the window.
bool win_Create(const char* className, const char* title, WindowProc proc);
// Sends kMsgDestroy and closes the window; nothing when there is none.
void win_Destroy();
bool win_Exists();
void win_Show();
bool win_IsMinimized();
void win_Restore();
void win_SetForeground();
bool win_IsForeground();
// Desktop size (headless: 800 x 600).
void win_ScreenSize(int* width, int* height);

// ---- Another running copy ----
// True when another process of this program holds the instance name of className.
bool win_FindRunning(const char* className);
// Claims the instance name of className for this process (also done by win_Create).
void win_ClaimInstance(const char* className);
// Asks that process to restore and raise its window; true when the request was delivered.
bool win_RaiseRunning(const char* className);

// ---- The message queue of the main thread ----
// Takes the next message (removing it when remove is set); false when the queue is empty.
bool win_PeekMessage(WindowMessage* out, bool remove);
// Tells the queue that the caller is working (a battle tick pumping between units), so that its
// next empty pump does not give the processor away as an idle wait would.
void win_NoteBusy();
// Waits for the next message and removes it; false when it is kMsgQuit.
bool win_GetMessage(WindowMessage* out);
void win_PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);
void win_PostQuit(int exitCode);
// Calls the window procedure (the default handling when there is no window).
intptr_t win_Dispatch(const WindowMessage& message);
intptr_t win_SendMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);
// The platform's default handling: a system close sends kMsgClose, kMsgClose destroys.
intptr_t win_DefaultProc(uint32_t message, uintptr_t wparam, intptr_t lparam);
// Removes every queued message in first..last.
void win_RemoveMessages(uint32_t first, uint32_t last);
// Paint requests: an invalid window gets kMsgPaint once the queue is otherwise empty.
void win_InvalidateAll();
void win_Validate();
bool win_NeedsPaint();
// What a modal loop (a dialog, a property sheet) does with a message it does not take itself: a
// paint request is validated, and the game's window keeps getting what it must see while the modal
// window is up (activation and focus); anything else is dropped.
void win_PassModalMessage(const WindowMessage& message);

// ---- Key and mouse state ----
bool win_KeyIsDown(int virtualKey);
// True when the key went down since the previous call for that key (asynchronous low bit).
bool win_KeyPressedSince(int virtualKey);
void win_CursorPos(int* x, int* y);  // screen (logical) coordinates
// Places the cursor at a screen (logical) point; a shown window's pointer is moved there too.
void win_SetCursorPos(int x, int y);
bool win_MouseButtonsSwapped();
uint32_t win_DoubleClickTime();  // milliseconds
// Adjusts the cursor display counter (show: +1, hide: -1) and returns the new value.
int win_ShowCursor(bool show);

// Cursor resources 128..159 of the program file, made from their images (null for other numbers or
// without an image). win_SetCursor shows one; win_CursorNumber tells which resource a handle is (0 for
// none).
struct CursorImage;
void* win_LoadCursor(int resourceNumber, const CursorImage* image);
void win_SetCursor(void* cursor);
void* win_CurrentCursor();
int win_CursorNumber(void* cursor);

// ---- Clipboard ----
bool win_SetClipboardText(const std::string& text);
std::string win_ClipboardText();

// ---- Screensaver ----
bool win_ScreenSaverActive();
void win_SetScreenSaverActive(bool active);

// ---- Presentation ----
// Shows a 16-bit frame (RGB565 or RGB555), scaled to fit the window; headless keeps the last
// frame for win_DumpPrimary.
void win_Present(const uint16_t* pixels, int width, int height, int pitchBytes, bool rgb565);
// The last presented frame (null when none); valid until the next present.
const uint16_t* win_LastFrame(int* width, int* height, bool* rgb565);
// Writes the last presented frame as a PNG; false when none was presented or the write failed.
bool win_DumpPrimary(const std::string& path);

}  // namespace pf
