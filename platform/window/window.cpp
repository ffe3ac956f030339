// The main window on SDL2, and its headless twin driven by the input script.
#include "platform/window/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <png.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/loader/loader.h"
#include "platform/resource/resource.h"
#include "platform/thread/thread.h"

namespace pf {

namespace {

// Keeps one window's state in a single record and feeds it from three sources: SDL events, due
// script items and raise requests from a second copy. Input becomes entries in a message queue,
// which the caller pulls with win_PeekMessage or win_GetMessage and hands to win_Dispatch, and so
// to the procedure given to win_Create. Frames go the other way: win_Present keeps a copy and,
// with a display, draws it through a texture, while win_LastFrame and the PNG dump read the copy.
// Nothing here takes a lock, so calls from several threads would race on the record.
struct Frame {
  std::vector<uint16_t> pixels;
  int width = 0, height = 0;
  bool rgb565 = true;
};

struct WindowState {
  bool created = false;
  WindowProc proc = nullptr;
  std::string className;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // Size of the texture, which is also the frame size the pointer mapping uses; 0 until a frame
  // has been presented to a display.
  int texW = 0, texH = 0;
  bool texRgb565 = true;
  SDL_Rect shown{0, 0, 0, 0};  // where the frame stands in the renderer's output, aspect kept
  bool minimized = false;
  bool foreground = true;
  // A pending paint is a flag, not a queue entry: however often the window is invalidated, one
  // paint request results, made by win_PeekMessage once the queue is empty.
  bool invalid = false;
  bool quitPosted = false;
  int quitCode = 0;
  std::deque<WindowMessage> queue;
  std::array<bool, 256> down{};
  // Latched on a key press and cleared when win_KeyPressedSince reads it, so a key that went down
  // and up between two looks is still noticed.
  std::array<bool, 256> pressed{};
  int cursorX = 0, cursorY = 0;
  int cursorCounter = 0;
  bool screenSaver = true;
  std::string clipboard;
  Frame frame;
  // Stays open once the claim succeeds, because closing the descriptor would release the lock that
  // win_FindRunning tests.
  int lockFd = -1;
  int listenFd = -1;
  std::chrono::steady_clock::time_point nextInstancePoll{};
  // Set by win_Present and by win_NoteBusy, and keeps the next empty pump from sleeping. The flag
  // below is set by win_Present alone and moves the virtual clock to the next refresh.
  bool presentedSinceIdle = false;
  bool shownSinceIdle = false;  // a changed frame was presented since the last empty pump
  int idlePumps = 0;            // empty pumps in a row
  bool exposed = false;         // the window must be shown again though the frame did not change
  bool dumpRegistered = false;
};

WindowState& W() {
  static WindowState w;
  return w;
}

// The window test comes first: it is cheap, and the pump asks this at every yield of a battle tick.
bool SdlVideo() { return W().window && !win_Headless(); }

// The platform's window setting: QV5_WINDOWED=1 asks for a plain window of the frame's size instead
// of the whole desktop.
bool Windowed() {
  const char* v = std::getenv("QV5_WINDOWED");
  return v && *v == '1';
}

// A point of the window in frame pixels: the frame is shown scaled with its aspect kept.
void WindowToFrame(int wx, int wy, int* fx, int* fy) {
  const WindowState& w = W();
  // Until a frame has been shown there is no scale to undo, so the point passes through unchanged.
  if (!w.window || !w.renderer || w.shown.w <= 0 || w.shown.h <= 0 || w.texW <= 0) {
    *fx = wx;
    *fy = wy;
    return;
  }
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(w.window, &ww, &wh);
  SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
  // Window points and output pixels can differ on a high-density display, so the point is first
  // converted to output pixels. The products are 64-bit to keep them from overflowing.
  const int64_t px = ww > 0 ? int64_t(wx) * ow / ww : wx, py = wh > 0 ? int64_t(wy) * oh / wh : wy;
  // An 800x600 frame in a 1920x1080 output is shown 1440 wide from x 240: pixel 960 gives (960 -
  // 240) * 800 / 1440 = 400. Pixel 100 lies in the left bar, gives -77 and is clamped to 0 below.
  int64_t x = (px - w.shown.x) * w.texW / w.shown.w, y = (py - w.shown.y) * w.texH / w.shown.h;
  *fx = int(x < 0 ? 0 : x >= w.texW ? w.texW - 1 : x);
  *fy = int(y < 0 ? 0 : y >= w.texH ? w.texH - 1 : y);
}

uint64_t Fnv(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The instance name: QV5_INSTANCE_NAME, else the class name and the program's folder.
std::string InstanceName(const char* className) {
  const char* env = std::getenv("QV5_INSTANCE_NAME");
  // The class name is part of the key in both cases. Without the environment name, copies started
  // from different folders count as different instances.
  std::string key = std::string(className ? className : "") + "|" + (env && *env ? env : ldr_ProgramFolder());
  char buf[32];
  // Sixteen hex digits give a name of fixed length without slashes, fit for both a file name and a
  // socket address.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(Fnv(key)));
  return buf;
}

std::string LockPath(const std::string& name) {
  // Both copies must see the same directory here, or win_FindRunning looks at another lock file
  // and reports no running copy.
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string base = dir && *dir ? dir : "/tmp";
  return base + "/qv5-" + name + ".lock";
}

sockaddr_un SocketAddress(const std::string& name, socklen_t* len) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The length returned ends exactly after the name, since in the abstract namespace trailing zero
  // bytes would count as part of it. With a 16-digit name that is 2 bytes of family, the NUL and
  // 20 characters: 23 bytes.
  std::string abstractName = "qv5-" + name;  // abstract namespace: leading NUL
  std::memcpy(addr.sun_path + 1, abstractName.data(), abstractName.size());
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstractName.size());
  return addr;
}

void ClaimInstance(const std::string& name) {
  WindowState& w = W();
  // Makes a repeated claim harmless: win_ClaimInstance may run before win_Create, which claims
  // again. The lock answers win_FindRunning and the socket answers win_RaiseRunning; failing to
  // get either does not stop the program.
  if (w.lockFd >= 0 || w.listenFd >= 0) return;
  w.lockFd = ::open(LockPath(name).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  // Does not wait for a copy that holds the lock. The kernel drops the lock when its holder ends,
  // even by a crash, so a leftover file does not block a later start.
  if (w.lockFd >= 0 && ::flock(w.lockFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(w.lockFd);
    w.lockFd = -1;
  }
  socklen_t len;
  sockaddr_un addr = SocketAddress(name, &len);
  // Non-blocking, so that the accept in PollInstanceSocket returns at once when nobody has
  // connected.
  w.listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (w.listenFd >= 0 &&
      (::bind(w.listenFd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(w.listenFd, 4) != 0)) {
    ::close(w.listenFd);
    w.listenFd = -1;
  }
}

// Serves raise requests of a second copy. The socket is looked at every few milliseconds, not at every
// message check: a raise is a rare event and the check is a system call.
void PollInstanceSocket() {
  WindowState& w = W();
  if (w.listenFd < 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < w.nextInstancePoll) return;
  w.nextInstancePoll = now + std::chrono::milliseconds(10);
  for (;;) {
    int fd = ::accept4(w.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    // The normal way out of the loop: accept fails when no connection is left waiting.
    if (fd < 0) return;
    // Zeroed, and one byte longer than what is received, so the comparison below sees a terminated
    // string.
    char buf[16] = {};
    ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    if (n > 0 && std::strncmp(buf, "raise", 5) == 0) {
      hl_Log("raised by another copy");
      win_Restore();
      win_SetForeground();
    }
  }
}

void SetKey(int vk, bool isDown) {
  // Codes outside the two 256-entry tables are dropped here, so callers may pass a script's number
  // unchecked.
  if (vk < 0 || vk > 255) return;
  W().down[vk] = isDown;
  if (isDown) W().pressed[vk] = true;
}

uintptr_t MouseFlags() {
  const WindowState& w = W();
  // Built from the key table at the time of the call: left button and Shift held give 0x5.
  uintptr_t f = 0;
  if (w.down[kVkLButton]) f |= 0x1;
  if (w.down[kVkRButton]) f |= 0x2;
  if (w.down[kVkShift]) f |= 0x4;
  if (w.down[kVkControl]) f |= 0x8;
  return f;
}

void Enqueue(uint32_t message, uintptr_t wparam, intptr_t lparam) { W().queue.push_back({message, wparam, lparam}); }

int CharForKey(int vk) {
  // Supplies characters for scripted keys, where no SDL text event exists. 'A' (65) becomes 'a'
  // (97) unless Shift is down in the key table, so a script must press Shift before the letter. A
  // result of 0 means no character message.
  if (vk >= 'A' && vk <= 'Z') return W().down[kVkShift] ? vk : vk + 32;
  if (vk >= '0' && vk <= '9') return vk;
  if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9) return '0' + (vk - kVkNumpad0);
  if (vk == kVkSpace || vk == kVkReturn || vk == kVkEscape || vk == kVkBack || vk == kVkTab) return vk;
  return 0;
}

void KeyDown(int vk, int ch) {
  // The table is updated when the input is gathered, not when the message is handled, so
  // win_KeyIsDown can be ahead of the messages the caller has seen.
  SetKey(vk, true);
  Enqueue(kMsgKeyDown, static_cast<uintptr_t>(vk), 1);
  if (ch) Enqueue(kMsgChar, static_cast<uintptr_t>(ch), 1);
}

void KeyUp(int vk) {
  SetKey(vk, false);
  Enqueue(kMsgKeyUp, static_cast<uintptr_t>(vk), static_cast<intptr_t>(0xC0000001u));
}

void Mouse(bool isDown, bool right, int x, int y) {
  WindowState& w = W();
  w.cursorX = x;
  w.cursorY = y;
  int vk = right ? kVkRButton : kVkLButton;
  // Must come before MouseFlags below: a button-down message then carries its own button's bit,
  // and the button-up message lacks it.
  SetKey(vk, isDown);
  uint32_t msg = right ? (isDown ? kMsgRButtonDown : kMsgRButtonUp) : (isDown ? kMsgLButtonDown : kMsgLButtonUp);
  Enqueue(msg, MouseFlags(), win_PackPoint(x, y));
}

void Activate(bool active) {
  WindowState& w = W();
  // The flag changes at once while the messages wait in the queue. Losing the focus queues the two
  // messages in the reverse order of gaining it.
  w.foreground = active;
  if (active) {
    Enqueue(kMsgActivateApp, 1, 0);
    Enqueue(kMsgSetFocus, 0, 0);
    w.invalid = true;
  } else {
    Enqueue(kMsgKillFocus, 0, 0);
    Enqueue(kMsgActivateApp, 0, 0);
  }
}

void RunScriptItems() {
  ScriptItem it;
  // Takes each item already due in one call, so a keydown and a keyup due together leave the key
  // up, with just the pressed latch showing that it was down.
  while (hl_TakeDue(&it)) {
    if (it.verb == "key") {
      KeyDown(it.a, CharForKey(it.a));
      KeyUp(it.a);
    } else if (it.verb == "keydown") {
      KeyDown(it.a, CharForKey(it.a));
    } else if (it.verb == "keyup") {
      KeyUp(it.a);
    } else if (it.verb == "char") {
      Enqueue(kMsgChar, static_cast<uintptr_t>(it.a), 1);
    } else if (it.verb == "down" || it.verb == "up") {
      Mouse(it.verb == "down", it.right, it.a, it.b);
    } else if (it.verb == "click") {
      Mouse(true, it.right, it.a, it.b);
      Mouse(false, it.right, it.a, it.b);
    } else if (it.verb == "move") {
      // Moves the stored position without queuing a message, unlike SDL motion, which also queues
      // kMsgSetCursor.
      W().cursorX = it.a;
      W().cursorY = it.b;
    } else if (it.verb == "command") {
      Enqueue(kMsgCommand, static_cast<uintptr_t>(it.a), 0);
    } else if (it.verb == "close") {
      Enqueue(kMsgSysCommand, kSysClose, 0);
    } else if (it.verb == "activate") {
      Activate(it.a != 0);
    } else if (it.verb == "quit") {
      win_PostQuit(0);
    } else if (it.verb == "log") {
      hl_Log(it.text);
    } else if (it.verb == "dump") {
      // The path written in the script item wins over the environment's; with neither, the item
      // does nothing.
      const char* def = std::getenv("QV5_PRIMARY_DUMP");
      std::string path = !it.text.empty() ? it.text : (def ? def : "");
      if (!path.empty()) hl_Log(std::string(win_DumpPrimary(path) ? "dumped " : "dump failed ") + path);
    } else {
      std::fprintf(stderr, "input script: unknown verb %s\n", it.verb.c_str());
    }
  }
}

int VkFromSdl(SDL_Keycode k) {
  // Works from the key's meaning in the current layout, not its place on the keyboard. Letters and
  // digits map to their ASCII capitals and figures, so SDLK_c gives 'A' + 2 = 'C'. A result of 0
  // means the key is not passed on.
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return kVkF1 + (k - SDLK_F1);
  switch (k) {
    // The keypad digits are listed singly because SDL numbers keypad 0 after keypad 9, so
    // subtracting from SDLK_KP_0 would not work.
    case SDLK_KP_0:
      return kVkNumpad0;
    case SDLK_KP_1:
      return kVkNumpad0 + 1;
    case SDLK_KP_2:
      return kVkNumpad0 + 2;
    case SDLK_KP_3:
      return kVkNumpad0 + 3;
    case SDLK_KP_4:
      return kVkNumpad0 + 4;
    case SDLK_KP_5:
      return kVkNumpad0 + 5;
    case SDLK_KP_6:
      return kVkNumpad0 + 6;
    case SDLK_KP_7:
      return kVkNumpad0 + 7;
    case SDLK_KP_8:
      return kVkNumpad0 + 8;
    case SDLK_KP_9:
      return kVkNumpad0 + 9;
    case SDLK_BACKSPACE:
      return kVkBack;
    case SDLK_TAB:
      return kVkTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kVkReturn;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return kVkShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return kVkControl;
    case SDLK_LALT:
    case SDLK_RALT:
      return kVkMenu;
    case SDLK_PAUSE:
      return kVkPause;
    case SDLK_ESCAPE:
      return kVkEscape;
    case SDLK_SPACE:
      return kVkSpace;
    case SDLK_PAGEUP:
      return kVkPrior;
    case SDLK_PAGEDOWN:
      return kVkNext;
    case SDLK_END:
      return kVkEnd;
    case SDLK_HOME:
      return kVkHome;
    case SDLK_LEFT:
      return kVkLeft;
    case SDLK_UP:
      return kVkUp;
    case SDLK_RIGHT:
      return kVkRight;
    case SDLK_DOWN:
      return kVkDown;
    case SDLK_INSERT:
      return kVkInsert;
    case SDLK_DELETE:
      return kVkDelete;
    default:
      return 0;
  }
}

void PumpSdl() {
  WindowState& w = W();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // Queued as a request, so that the window procedure can act on it before anything closes;
        // win_DefaultProc turns it into kMsgClose and then win_Destroy.
        Enqueue(kMsgSysCommand, kSysClose, 0);
        break;
      case SDL_KEYDOWN: {
        int vk = VkFromSdl(e.key.keysym.sym);
        if (!vk) break;
        // Keys whose characters SDL does not report as text.
        int ch = (vk == kVkReturn || vk == kVkEscape || vk == kVkBack || vk == kVkTab) ? vk : 0;
        KeyDown(vk, ch);
        break;
      }
      case SDL_KEYUP: {
        int vk = VkFromSdl(e.key.keysym.sym);
        if (vk) KeyUp(vk);
        break;
      }
      case SDL_TEXTINPUT:
        // SDL reports text as UTF-8 and each byte becomes its own message: "é" arrives as 0xC3 and
        // then 0xA9.
        for (const char* p = e.text.text; *p; ++p) Enqueue(kMsgChar, static_cast<unsigned char>(*p), 1);
        break;
      case SDL_MOUSEMOTION:
        // Several motions in one pump overwrite each other, so the position read afterwards is the
        // latest one.
        WindowToFrame(e.motion.x, e.motion.y, &w.cursorX, &w.cursorY);
        Enqueue(kMsgSetCursor, 0, 1);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT) {
          int x, y;
          WindowToFrame(e.button.x, e.button.y, &x, &y);
          Mouse(e.type == SDL_MOUSEBUTTONDOWN, e.button.button == SDL_BUTTON_RIGHT, x, y);
        }
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            Activate(true);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            Activate(false);
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            // Both flags are needed: invalid asks the program to paint, and exposed makes
            // win_Present show the frame even when its pixels are unchanged.
            w.invalid = w.exposed = true;
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            w.minimized = true;
            break;
          case SDL_WINDOWEVENT_RESTORED:
            w.minimized = false;
            w.invalid = w.exposed = true;
            break;
          case SDL_WINDOWEVENT_CLOSE:
            Enqueue(kMsgSysCommand, kSysClose, 0);
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
}

// Headless, SDL may still run (sound): a termination signal it turned into a quit event
// ends the program as the platform's quit message does.
void PumpSdlQuitOnly() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_PumpEvents();
  SDL_Event e;
  // Takes a quit event alone out of SDL's queue and leaves other events there.
  if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0) win_PostQuit(0);
}

// A look at the input costs the program this much of virtual time: a loop that polls until a
// scripted release arrives, drawing as it goes, sees time pass as it would on the wall's clock.
constexpr uint32_t kPollMicroseconds = 10;
constexpr uint64_t kRefreshHz = 60;  // the display a frame is shown on

// Gathers pending platform input into the queue.
void Gather() {
  // Time moves before the script is asked for due items. win_CursorPos and win_RemoveMessages also
  // come through here, so a loop that calls nothing else still sees input and virtual time
  // advance.
  clk_Spend(kPollMicroseconds);
  PollInstanceSocket();
  if (SdlVideo())
    PumpSdl();
  else
    PumpSdlQuitOnly();
  RunScriptItems();
}

void DumpAtExit() {
  const char* path = std::getenv("QV5_PRIMARY_DUMP");
  if (path && *path && !W().frame.pixels.empty()) win_DumpPrimary(path);
}

void RegisterDump() {
  // This first use of W() constructs the record before the exit handler is registered. Exit work
  // runs in reverse order, so DumpAtExit still finds the frame alive.
  if (W().dumpRegistered) return;
  W().dumpRegistered = true;
  std::atexit(DumpAtExit);
}

}  // namespace

bool win_Headless() {
  const char* h = std::getenv("QV5_HEADLESS");
  return h && *h == '1';
}

bool win_Create(const char* className, const char* title, WindowProc proc) {
  WindowState& w = W();
  // Refuses a second window while one exists; after win_Destroy a new one may be created.
  if (w.created) return false;
  w.className = className ? className : "";
  ClaimInstance(InstanceName(className));
  hl_LoadScript();
  if (win_Headless())
    std::fprintf(stderr,
                 "QV5: no display, running headless. Drive it with an input script (QV5_INPUT_SCRIPT=file,\n"
                 "     one timed input a line) and see it with QV5_PRIMARY_DUMP=file.png; stop it with Ctrl+C.\n");
  if (!win_Headless()) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "QV5: SDL video: %s\n", SDL_GetError());
      return false;
    }
    // Full screen is a borderless window of the desktop's size asked to be full screen: a window
    // manager that refuses (or none at all) still leaves a window of the size the frame is fitted to.
    SDL_DisplayMode desktop{};
    // When the desktop's size cannot be read, the plain 800x600 window serves instead. Either
    // window starts hidden until win_Show.
    const bool windowed = Windowed() || SDL_GetDesktopDisplayMode(0, &desktop) != 0;
    if (windowed)
      w.window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                                  SDL_WINDOW_HIDDEN);
    else
      w.window =
          SDL_CreateWindow(title ? title : "", 0, 0, desktop.w, desktop.h, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (w.window && !windowed) SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!w.window) {
      std::fprintf(stderr, "QV5: SDL window: %s\n", SDL_GetError());
      return false;
    }
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    // If the software renderer fails too, creation still succeeds: win_Present then keeps its copy
    // of the frame and draws nothing.
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    // Typed characters reach PumpSdl as text events, which SDL sends while text input is on.
    SDL_StartTextInput();
    SDL_DisableScreenSaver();
  }
  // Both this and the procedure must be set before kMsgCreate is sent below, or win_SendMessage
  // would hand it to win_DefaultProc.
  w.created = true;
  w.proc = proc;
  RegisterDump();
  hl_StartClock();
  win_SendMessage(kMsgCreate, 0, 0);
  return true;
}

void win_Destroy() {
  WindowState& w = W();
  if (!w.created) return;
  // Cleared before the procedure is told, so a win_Destroy called from its kMsgDestroy handler
  // returns at once. It is also why the procedure is called directly: win_SendMessage would no
  // longer reach it.
  w.created = false;
  if (w.proc) w.proc(kMsgDestroy, 0, 0);
  w.proc = nullptr;
  // The texture goes first, then the renderer, then the window: destroying a renderer also frees
  // its textures, which would leave this pointer dangling.
  if (w.texture) SDL_DestroyTexture(w.texture);
  if (w.renderer) SDL_DestroyRenderer(w.renderer);
  if (w.window) SDL_DestroyWindow(w.window);
  w.texture = nullptr;
  w.renderer = nullptr;
  w.window = nullptr;
}

bool win_Exists() { return W().created; }

void win_Show() {
  WindowState& w = W();
  if (w.window) SDL_ShowWindow(w.window);
  // Without a display no window manager reports the focus, so showing the window queues the
  // activation messages itself.
  if (win_Headless() && w.created) Activate(true);
  w.invalid = w.exposed = true;
}

bool win_IsMinimized() { return W().minimized; }
void win_Restore() {
  WindowState& w = W();
  if (w.window) SDL_RestoreWindow(w.window);
  // Cleared at once rather than on SDL's restored event, which also makes it work headless.
  w.minimized = false;
}
void win_SetForeground() {
  WindowState& w = W();
  if (w.window) SDL_RaiseWindow(w.window);
}
bool win_IsForeground() { return W().foreground; }

void win_ScreenSize(int* width, int* height) {
  // Reported when headless, and also before win_Create, since the display is asked only once a
  // window exists.
  int wd = 800, ht = 600;
  SDL_DisplayMode mode;
  if (SdlVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    wd = mode.w;
    ht = mode.h;
  }
  if (width) *width = wd;
  if (height) *height = ht;
}

bool win_FindRunning(const char* className) {
  std::string name = InstanceName(className);
  // Opened without creating it: a missing file means that no copy has claimed this name.
  int fd = ::open(LockPath(name).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // Just a lock held elsewhere counts as running; other failures do not. This opens the file anew,
  // so a process that has already claimed the name finds its own lock and gets true: ask before
  // claiming.
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (!held) ::flock(fd, LOCK_UN);
  ::close(fd);
  return held;
}

void win_ClaimInstance(const char* className) { ClaimInstance(InstanceName(className)); }

bool win_RaiseRunning(const char* className) {
  socklen_t len;
  sockaddr_un addr = SocketAddress(InstanceName(className), &len);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // True means the request was handed over; the other copy raises itself when it next gathers
  // input. MSG_NOSIGNAL turns a closed connection into an error instead of a fatal signal.
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::send(fd, "raise", 5, MSG_NOSIGNAL) == 5;
  ::close(fd);
  return ok;
}

bool win_PeekMessage(WindowMessage* out, bool remove) {
  WindowState& w = W();
  Gather();
  // The order is fixed: queued messages, then quit, then paint, then idling. A quit therefore
  // waits for the queue to drain, and a paint does not hold up input.
  if (!w.queue.empty()) {
    *out = w.queue.front();
    if (remove) w.queue.pop_front();
    // Starts the count of empty pumps over. In an unbroken run the first ten sleep 1 ms each, and
    // from the eleventh on each sleeps 3 ms.
    w.idlePumps = 0;
    return true;
  }
  if (w.quitPosted) {
    *out = {kMsgQuit, static_cast<uintptr_t>(w.quitCode), 0};
    if (remove) w.quitPosted = false;
    return true;
  }
  if (w.invalid && w.created) {
    *out = {kMsgPaint, 0, 0};
    return true;  // stays until validated, as a paint request does
  }
  // An empty pump with nothing presented since the last one gives the processor away for a moment,
  // as a platform's own message wait does, a little longer once it has been idle for a while; a
  // caller that draws and presents is not slowed.
  if (w.presentedSinceIdle)
    w.idlePumps = 0;
  else
    clk_Sleep(++w.idlePumps > 10 ? 3 : 1);
  // In virtual time a frame shown takes the display's refresh: the clock goes on to the next one, so
  // that a loop drawing a frame at each turn runs at the display's pace, not at none.
  if (w.shownSinceIdle && clk_Virtual()) {
    // At 1,000,000,000 ticks a second a refresh is 16,666,666 ticks; at tick 20,000,000 the next
    // is 13,333,332 away, so 13,333 microseconds are spent. Exactly on a refresh, a whole one is
    // spent. The division below needs a clock of at least a million ticks a second.
    const uint64_t now = clk_Counter(), refresh = clk_Frequency() / kRefreshHz;
    clk_Spend(uint32_t((refresh - now % refresh) / (clk_Frequency() / 1000000)));
  }
  w.presentedSinceIdle = w.shownSinceIdle = false;
  return false;
}

// For work that presents no frame: the next empty pump does not sleep, yet the virtual clock is
// not moved to a refresh, as no frame was shown.
void win_NoteBusy() { W().presentedSinceIdle = true; }

bool win_GetMessage(WindowMessage* out) {
  for (;;) {
    // On quit the result is false but the message is still filled in, with the exit code in
    // wparam.
    if (win_PeekMessage(out, true)) return out->message != kMsgQuit;
    if (win_Headless()) {
      uint32_t wait = hl_MsUntilNext();
      if (wait == 0xFFFFFFFFu) {
        // Nothing can ever arrive without a display: end as the platform's quit would.
        hl_Log("input script exhausted while waiting for a message");
        *out = {kMsgQuit, 0, 0};
        return false;
      }
      // Waits at most 50 ms at a time, so raise requests are still answered during a long gap in
      // the script, and at least 1 ms, so the loop does not spin.
      clk_Sleep(wait > 50 ? 50 : (wait ? wait : 1));
    } else {
      // With a null event SDL leaves what arrived in its own queue for PumpSdl. The 50 ms limit
      // lets the loop look at the instance socket in between.
      SDL_WaitEventTimeout(nullptr, 50);
    }
  }
}

void win_PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // Quit is turned into the flag instead of a queue entry, so it comes after messages posted later
  // too.
  if (message == kMsgQuit) {
    win_PostQuit(static_cast<int>(wparam));
    return;
  }
  Enqueue(message, wparam, lparam);
}

void win_PostQuit(int exitCode) {
  W().quitPosted = true;
  // Posting twice delivers one quit with the later code, unless the first was taken in between.
  W().quitCode = exitCode;
}

intptr_t win_Dispatch(const WindowMessage& m) { return win_SendMessage(m.message, m.wparam, m.lparam); }

intptr_t win_SendMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  WindowState& w = W();
  // Calls the procedure at once, ahead of whatever is queued, and may be entered again from inside
  // it. Before creation and after destruction the default handling answers.
  if (w.created && w.proc) return w.proc(message, wparam, lparam);
  return win_DefaultProc(message, wparam, lparam);
}

intptr_t win_DefaultProc(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case kMsgSysCommand:
      // Commands are compared without their low four bits. The close request goes through the
      // window procedure, which can keep the window open by not passing kMsgClose on to this
      // default.
      if ((wparam & 0xFFF0) == kSysClose) return win_SendMessage(kMsgClose, 0, 0);
      if ((wparam & 0xFFF0) == kSysMinimize) W().minimized = true;
      if ((wparam & 0xFFF0) == kSysRestore) win_Restore();
      return 0;
    case kMsgClose:
      win_Destroy();
      return 0;
    case kMsgPaint:
      // A paint nobody handles must be cleared, or win_PeekMessage would return it forever and
      // never reach its idle sleep.
      win_Validate();
      return 0;
    default:
      return 0;
  }
}

void win_RemoveMessages(uint32_t first, uint32_t last) {
  // Gathers first, so input still waiting in SDL or the script is dropped as well. Key and cursor
  // state from removed messages stays, and pending quit and paint flags are untouched, as they are
  // not in the queue.
  Gather();
  auto& q = W().queue;
  for (auto it = q.begin(); it != q.end();) {
    if (it->message >= first && it->message <= last)
      it = q.erase(it);
    else
      ++it;
  }
}

void win_InvalidateAll() { W().invalid = true; }
void win_Validate() { W().invalid = false; }

void win_PassModalMessage(const WindowMessage& m) {
  // During a modal loop a paint is just marked as done, activation and focus changes still reach
  // the window procedure, and other messages are discarded.
  if (m.message == kMsgPaint)
    win_Validate();
  else if (m.message == kMsgActivateApp || m.message == kMsgSetFocus || m.message == kMsgKillFocus)
    win_Dispatch(m);
}
bool win_NeedsPaint() { return W().invalid; }

bool win_KeyIsDown(int vk) { return vk >= 0 && vk < 256 && W().down[vk]; }
bool win_KeyPressedSince(int vk) {
  if (vk < 0 || vk > 255) return false;
  // Reading clears the latch, so a second caller asking about the same key gets false until it is
  // pressed again. Input is not gathered here; that depends on an earlier pump.
  bool was = W().pressed[vk];
  W().pressed[vk] = false;
  return was;
}
void win_CursorPos(int* x, int* y) {
  Gather();
  if (x) *x = W().cursorX;
  if (y) *y = W().cursorY;
}
void win_SetCursorPos(int x, int y) {
  WindowState& w = W();
  // The position is stored even when no pointer can be moved, so win_CursorPos returns it headless
  // or before the first frame.
  w.cursorX = x;
  w.cursorY = y;
  if (!w.window || !w.renderer || w.shown.w <= 0 || w.shown.h <= 0 || w.texW <= 0 || w.texH <= 0) return;
  // The inverse of WindowToFrame: frame pixel -> output pixel -> window point.
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(w.window, &ww, &wh);
  SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
  // For the 800x600 frame shown 1440 wide from x 240, frame column 400 gives 240 + 400 * 1440 /
  // 800 = 960, which WindowToFrame turns back into 400.
  const int64_t px = w.shown.x + int64_t(x) * w.shown.w / w.texW, py = w.shown.y + int64_t(y) * w.shown.h / w.texH;
  const int64_t wx = ow > 0 ? px * ww / ow : px, wy = oh > 0 ? py * wh / oh : py;
  SDL_WarpMouseInWindow(w.window, int(wx), int(wy));
}
bool win_MouseButtonsSwapped() { return false; }
uint32_t win_DoubleClickTime() { return 500; }
int win_ShowCursor(bool show) {
  WindowState& w = W();
  // A counter rather than a switch: the pointer shows at 0 or more, so two hides need two shows
  // before it returns.
  w.cursorCounter += show ? 1 : -1;
  if (SdlVideo()) SDL_ShowCursor(w.cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return w.cursorCounter;
}

namespace {
struct CursorResource {
  int number = 0;
  SDL_Cursor* cursor = nullptr;
};
// One slot for each resource number from 128 to 159. Handles are addresses of these slots, so they
// stay valid until the program ends.
CursorResource g_cursorResources[32];
void* g_currentCursor = nullptr;

// An SDL colour cursor of the image: black and white pixels opaque, the rest clear.
SDL_Cursor* MakeSdlCursor(const CursorImage& image) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kCursorSide, kCursorSide, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  SDL_LockSurface(s);
  for (int y = 0; y < kCursorSide; ++y) {
    // Rows are stepped by the surface's pitch, which may be wider than the pixels in it.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch));
    for (int x = 0; x < kCursorSide; ++x) {
      const uint8_t p = image.pixels[size_t(y * kCursorSide + x)];
      row[x] = p == kCursorBlack ? 0xFF000000u : p == kCursorWhite ? 0xFFFFFFFFu : 0u;
    }
  }
  SDL_UnlockSurface(s);
  SDL_Cursor* c = SDL_CreateColorCursor(s, image.hotX, image.hotY);
  // The cursor keeps its own copy of the image, so the surface can be freed here.
  SDL_FreeSurface(s);
  return c;
}
}  // namespace

void* win_LoadCursor(int resourceNumber, const CursorImage* image) {
  if (resourceNumber < 128 || resourceNumber > 159 || !image ||
      image->pixels.size() != size_t(kCursorSide * kCursorSide))
    return nullptr;
  CursorResource& r = g_cursorResources[resourceNumber - 128];
  r.number = resourceNumber;
  // Made once per number: a later load with another image keeps the first cursor. Without a
  // display the handle is still returned, so win_CursorNumber works headless.
  if (SdlVideo() && !r.cursor) r.cursor = MakeSdlCursor(*image);
  return &r;
}

void win_SetCursor(void* cursor) {
  g_currentCursor = cursor;
  auto* r = static_cast<CursorResource*>(cursor);
  // A null handle is remembered as current but leaves the pointer's shape as it was.
  if (SdlVideo() && r && r->cursor) SDL_SetCursor(r->cursor);
}

int win_CursorNumber(void* cursor) {
  // Compares addresses without following the handle, so null or a foreign pointer simply gives 0.
  for (const CursorResource& r : g_cursorResources)
    if (&r == cursor) return r.number;
  return 0;
}

void* win_CurrentCursor() { return g_currentCursor; }

bool win_SetClipboardText(const std::string& text) {
  // A copy is kept here as well, for headless runs and for when the system's clipboard holds no
  // text.
  W().clipboard = text;
  if (SdlVideo()) return SDL_SetClipboardText(text.c_str()) == 0;
  return true;
}
std::string win_ClipboardText() {
  if (SdlVideo() && SDL_HasClipboardText()) {
    char* t = SDL_GetClipboardText();
    std::string s = t ? t : "";
    SDL_free(t);
    return s;
  }
  return W().clipboard;
}

bool win_ScreenSaverActive() { return W().screenSaver; }
void win_SetScreenSaverActive(bool active) {
  W().screenSaver = active;
  if (SdlVideo()) active ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver();
}

void win_Present(const uint16_t* pixels, int width, int height, int pitchBytes, bool rgb565) {
  // The pitch may exceed the row's two bytes a pixel, since rows are copied one by one; a smaller
  // pitch would read past the row, so such a call is ignored.
  if (!pixels || width <= 0 || height <= 0 || pitchBytes < width * 2) return;
  WindowState& w = W();
  RegisterDump();
  Frame& f = w.frame;
  // A frame equal to the one shown is not shown again (the menus present at every idle tick); only
  // an exposed window needs it once more. Only the rows that differ are taken over (and sent to the
  // texture): most of a battle frame's interface stays as it was.
  const auto row = [&](int y) {
    return reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitchBytes;
  };
  int first = 0, last = height - 1;  // rows taken over
  if (f.width == width && f.height == height && f.rgb565 == rgb565) {
    // An empty range to start from, which stays empty when no row differs.
    first = height, last = -1;
    for (int y = 0; y < height; ++y) {
      uint16_t* shown = &f.pixels[static_cast<size_t>(y) * width];
      if (std::memcmp(shown, row(y), width * 2u) == 0) continue;
      std::memcpy(shown, row(y), width * 2u);
      // Yields one span, not a list: if rows 10 and 12 differ, rows 10 to 12 are sent, row 11
      // included.
      first = std::min(first, y), last = y;
    }
    // Returns before the flags below are set, so presenting an unchanged frame counts as idle and
    // lets the pump sleep.
    if (last < 0 && !w.exposed) return;
  } else {
    f.width = width;
    f.height = height;
    f.rgb565 = rgb565;
    f.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) std::memcpy(&f.pixels[static_cast<size_t>(y) * width], row(y), width * 2u);
  }
  if (w.exposed) first = 0, last = height - 1;  // the whole texture once more
  w.exposed = false;
  w.presentedSinceIdle = w.shownSinceIdle = true;
  if (!SdlVideo() || !w.renderer) return;
  if (!w.texture || w.texW != width || w.texH != height || w.texRgb565 != rgb565) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    w.texture = SDL_CreateTexture(w.renderer, rgb565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555,
                                  SDL_TEXTUREACCESS_STREAMING, width, height);
    w.texW = width;
    w.texH = height;
    w.texRgb565 = rgb565;
    if (Windowed()) SDL_SetWindowSize(w.window, width, height);
    // A new texture holds no picture yet, so every row must be sent, even if few changed.
    first = 0, last = height - 1;
  }
  if (!w.texture) return;
  if (last >= first) {
    const SDL_Rect rows{0, first, width, last - first + 1};
    SDL_UpdateTexture(w.texture, &rows, &f.pixels[static_cast<size_t>(first) * width], width * 2);
  }
  // The frame fills the output as far as its aspect allows, centred, the rest black.
  int ow = width, oh = height;
  SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
  // Compares the two aspects by cross-multiplying, without rounding. For 800x600 in 1280x1024,
  // 768,000 <= 819,200, so the width fills: 1280x960, with bars of 32 rows above and below.
  if (int64_t(ow) * height <= int64_t(oh) * width) {
    w.shown.w = ow;
    w.shown.h = int(int64_t(ow) * height / width);
  } else {
    w.shown.h = oh;
    w.shown.w = int(int64_t(oh) * width / height);
  }
  w.shown.x = (ow - w.shown.w) / 2;
  w.shown.y = (oh - w.shown.h) / 2;
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  // Needed on each present: the buffer's old content is not guaranteed after the last one, and the
  // bars are not covered by the copy.
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.texture, nullptr, &w.shown);
  SDL_RenderPresent(w.renderer);
}

const uint16_t* win_LastFrame(int* width, int* height, bool* rgb565) {
  const Frame& f = W().frame;
  if (width) *width = f.width;
  if (height) *height = f.height;
  if (rgb565) *rgb565 = f.rgb565;
  // Points into the kept copy: a later win_Present overwrites the pixels, and a change of size may
  // move them, so the caller must copy what it wants to keep.
  return f.pixels.empty() ? nullptr : f.pixels.data();
}

bool win_DumpPrimary(const std::string& path) {
  const Frame& f = W().frame;
  if (f.pixels.empty()) return false;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this test, so a failure in the calls below also
  // ends in this branch. The null checks come first because the jump buffer lives inside png.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(f.width), static_cast<png_uint_32>(f.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(f.width) * 3);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      uint16_t p = f.pixels[static_cast<size_t>(y) * f.width + x];
      int r, g, b;
      if (f.rgb565) {
        r = (p >> 11) & 31;
        g = (p >> 5) & 63;
        b = p & 31;
        // The top bits are repeated at the bottom so that the range is filled: 63 becomes 255 and
        // 32 becomes 128 + 2 = 130. A plain shift would stop at 252.
        g = (g << 2) | (g >> 4);
      } else {
        r = (p >> 10) & 31;
        g = (p >> 5) & 31;
        b = p & 31;
        g = (g << 3) | (g >> 2);
      }
      // Five bits are widened the same way: 31 gives 248 + 7 = 255, and 16 gives 128 + 4 = 132.
      row[x * 3] = static_cast<uint8_t>((r << 3) | (r >> 2));
      row[x * 3 + 1] = static_cast<uint8_t>(g);
      row[x * 3 + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing writes out what is still buffered, so a full disk can show up only here and must make
  // the result false.
  return std::fclose(out) == 0;
}

}  // namespace pf
