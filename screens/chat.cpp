// The chat console and the chat bar: lines said by either player and the other player's screen
// changes, kept in a 100-line history, shown on the bar and, while open, in the console panel.
#include "screens/chat.h"

#include <cstring>

#include "base/net_role.h"
#include "battleui/ui_lines.h"
#include "data/setup.h"
#include "render/gfx_surface.h"
#include "screens/netscr.h"
#include "screens/scr_net.h"
#include "screens/screens.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/scr.h"
#include "shell/scr_calls.h"
#include "shell/snd.h"
#include "shell/ui_text.h"
#include "sim/sim.h"

namespace {

constexpr int16_t kChatFont = kFamilyDefault, kChatStyle = 1, kChatSize = 10;
// The newest history line is drawn at y 548 and each older one 14 pixels higher, so the 39th line
// stands at 548 - 38 * 14 = 16, still inside the console, whose top is 1.
constexpr int32_t kLineX = 19, kFirstLineY = 548, kInputY = 565;
constexpr int32_t kBarImage = 354, kBarX = 7, kBarY = 576, kBarTextStyle = 14;
constexpr int32_t kButtonImage = 361;

const GadgetRow kConsoleRows[1] = {{0, 344, kGadgetScrollBar, 768, 1, 15, 570}};
const GadgetTable kConsoleTable{1, kConsoleRows};

ChatConsole* g_console = nullptr;
ChatBar* g_bar = nullptr;

bool ProgramNetworkGame() { return scrc_NetworkGame(); }
uint32_t ProgramNow() { return rnd_Milliseconds(); }

// The net service pointers are copied here once, at start-up, so a service replaced later is not
// picked up.
const ChatLinks kProgramLinks = [] {
  ChatLinks l;
  l.networkGame = &ProgramNetworkGame;
  l.linkState = scr_NetServices().getLinkState;
  l.isServer = [] { return net_IsServer(); };
  l.hasClientPlayer = scr_NetServices().clientPlayerFlag;
  l.sendChat = scr_NetServices().sendChat;
  l.sendScreenMode = scr_NetServices().sendScreenMode;
  l.addBattleLine = &ui_AddMessageLine;
  l.drawNetScreen = &netscr_Draw;
  l.now = &ProgramNow;
  l.mode = &scr_GetMode;
  l.battleActive = &sim_IsBattleActive;
  return l;
}();
// Must stay below kProgramLinks: objects of one source file are initialised in the order of their
// definitions, and this one copies the finished table.
ChatLinks g_links = kProgramLinks;

bool NetworkGame() { return g_links.networkGame && g_links.networkGame(); }
bool Connected() { return NetworkGame() && g_links.linkState && g_links.linkState() == kChatLinkConnected; }
// Without a clock the time stays 0, so the elapsed time in chat_BarTick stays 0 too and the button
// does not blink.
uint32_t Now() { return g_links.now ? g_links.now() : 0; }
int32_t Mode() { return g_links.mode ? g_links.mode() : kModeNone; }
bool BattleActive() { return g_links.battleActive && g_links.battleActive(); }

// Copies at most kChatLineBytes - 1 bytes and always terminates.
void CopyLine(char* dst, const char* src) {
  // A null source counts as an empty text, so dst becomes "".
  size_t n = src ? std::strlen(src) : 0;
  if (n > size_t(kChatLineBytes - 1)) n = kChatLineBytes - 1;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Fills the pattern's "%s" marks with the arguments in order, bounded by the line buffer; the
// pattern is read as text, never as a format, so its other characters stand as they are.
void FormatLine(char* out, const char* pattern, const char* first, const char* second) {
  // One byte is held back for the terminator: put drops whatever comes after character 133, while
  // the loop still runs to the pattern's end.
  size_t o = 0;
  const char* args[2] = {first ? first : "", second ? second : ""};
  int used = 0;
  auto put = [&](char c) {
    if (o < size_t(kChatLineBytes - 1)) out[o++] = c;
  };
  for (const char* p = pattern ? pattern : ""; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      // A third "%s" has no argument and expands to nothing. With the pattern "%s: %s", "A" and
      // "hi" the result is "A: hi".
      for (const char* a = used < 2 ? args[used] : ""; *a; ++a) put(*a);
      ++used;
      // Steps over the 's'; the loop's own increment steps over the '%'.
      ++p;
    } else {
      put(*p);
    }
  }
  out[o] = '\0';
}

Handle Pixels(DrawingPort* port) { return port ? qd_PortPixels(port) : nullptr; }

void CopyRect(DrawingPort* from, DrawingPort* to, const Rect& src, const Rect& dst) {
  if (from && to) qd_CopyBits(Pixels(from), Pixels(to), src, dst, 0, 0);
}

void SetChatFont() { qd_SetFont(kChatFont, kChatSize, kChatStyle); }

int32_t InputWidth(const char* text) {
  DrawingPort* back = scr_BackBuffer();
  // With no back buffer the width counts as 0, so chat_KeyEvent then limits the input by its
  // character count alone.
  if (!back) return 0;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  qd_BeginDraw();
  SetChatFont();
  const int32_t w = ui_TextWidth(text);
  qd_EndDraw();
  if (saved) qd_SetPort(saved);
  return w;
}

// Copies the panel to the back buffer and draws the scroll bar and the lines.
void DrawPanel() {
  DrawingPort* back = scr_BackBuffer();
  if (!g_console || !back) return;
  // The order matters: the panel copy wipes the old text and scroll bar, then the gadgets and
  // lines go on top. Nothing is presented here, so the caller must do it.
  CopyRect(g_console->panel, back, g_console->surfaceRect, g_console->rect);
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  if (g_console->gadgets) gdg_DrawList(g_console->gadgets);
  if (saved) qd_SetPort(saved);
  chat_DrawConsole();
}

void FullRedraw() {
  if (!g_console) return;
  DrawPanel();
  scr_Present();
}

void CloseConsole() {
  if (!g_console) return;
  // The flag goes down before the screen is restored. The restored pixels are those
  // chat_LayoutConsole last captured, so anything drawn beneath the console since then is lost
  // until its screen redraws it.
  g_console->open = 0;
  if (DrawingPort* back = scr_BackBuffer())
    CopyRect(g_console->background, back, g_console->surfaceRect, g_console->rect);
  scr_Present();
}

void OpenConsole() {
  if (!g_console) return;
  g_console->open = 1;
  // The capture must come before FullRedraw; taken afterwards, the background would hold the
  // console itself and closing could not bring the screen back.
  chat_LayoutConsole();
  FullRedraw();
}

// Redraws the input line's strip only.
void RedrawInputStrip() {
  DrawingPort* back = scr_BackBuffer();
  if (!g_console || !back) return;
  // The two rectangles are the same strip in panel and back buffer coordinates, 9 right and 1 down
  // as in the console's rect. Copying the clean panel erases the old input text, which matters
  // when a character has been deleted. Both must change together if the console moves.
  CopyRect(g_console->panel, back, Rect{0, 552, 778, 570}, Rect{9, 553, 787, 571});
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  qd_BeginDraw();
  SetChatFont();
  ui_DrawShadowTextColour(g_console->input, kLineX, kInputY, kChatColourInput);
  qd_EndDraw();
  if (saved) qd_SetPort(saved);
  scr_Present();
}

Gadget* BarButton() { return g_bar && g_bar->gadgets ? gdg_Get(g_bar->gadgets, 0) : nullptr; }

// Frees a port of the console unless the drawing library has already freed every port.
void DisposeIfLive(DrawingPort* port) {
  // The pointer is compared with the library's 64 port slots and not followed, so a port that is
  // already gone is skipped. A null port ends the loop at once.
  for (int slot = 0; port && slot < 64; ++slot)
    if (qd_PortAt(slot) == port) {
      qd_DisposePort(port);
      return;
    }
}

// Resets the state but leaves the button's picture alone; chat_BarCallback unchecks the button
// itself.
void StopBlink() {
  if (!g_bar) return;
  g_bar->blink = 0;
  g_bar->blinkState = 0;
}

}  // namespace

// Returns the old links by value, so a caller can put them back later by passing that copy's
// address.
ChatLinks chat_SetLinks(const ChatLinks* links) {
  const ChatLinks old = g_links;
  g_links = links ? *links : kProgramLinks;
  return old;
}

ChatConsole* chat_Console() { return g_console; }
ChatBar* chat_Bar() { return g_bar; }

void chat_CreateConsole() {
  chat_FreeConsole();
  g_console = new ChatConsole;
  DrawingPort* current = qd_CurrentPort();
  // A port that cannot be made is left null, and CopyRect skips null ports, so the console still
  // works without its panel or its saved background.
  if (qd_NewOffscreenPort(&g_console->panel, 8, g_console->surfaceRect) != 0) g_console->panel = nullptr;
  if (qd_NewOffscreenPort(&g_console->background, 8, g_console->surfaceRect) != 0) g_console->background = nullptr;
  if (DrawingPort* target = g_console->panel ? g_console->panel : scr_BackBuffer()) {
    g_console->gadgets = gdg_CreateList(target, 1);
    g_console->scrollBar = gdg_CreateScrollBar(kConsoleTable, nullptr, kConsoleRows[0], 347, 346, 345, 1);
    if (g_console->scrollBar) {
      // The range ends at 61, the first line of the newest page: 61 + 38 = 99, the last history
      // index.
      gdg_SetupScrollBar(g_console->scrollBar, 0, int16_t(kChatScrollMax), int16_t(kChatScrollMax),
                         &chat_ScrollCallback, nullptr, 75, 1, 37);
      gdg_PutInList(g_console->scrollBar, g_console->gadgets, 0);
    }
  }
  qd_SetPort(current);
}

// The gadgets go first because their list was created on the panel port. Clearing g_console at the
// end makes a second call harmless and turns the other chat functions into early returns.
void chat_FreeConsole() {
  if (!g_console) return;
  if (g_console->gadgets) gdg_FreeList(g_console->gadgets);
  DisposeIfLive(g_console->panel);
  DisposeIfLive(g_console->background);
  delete g_console;
  g_console = nullptr;
}

bool chat_IsOpen() { return g_console && g_console->open; }

// Pass true only while the console is closed: opening captures the back buffer again, and an open
// console would be saved as its own background.
void chat_SetOpen(bool open) {
  if (!g_console) return;
  if (open)
    OpenConsole();
  else
    CloseConsole();
}

void chat_LayoutConsole() {
  DrawingPort* back = scr_BackBuffer();
  if (!g_console || !back) return;
  // Both copies are taken before any decoration; after that only the panel is darkened, and the
  // background stays as captured for closing.
  CopyRect(back, g_console->panel, g_console->rect, g_console->surfaceRect);
  CopyRect(back, g_console->background, g_console->rect, g_console->surfaceRect);
  // Tested after the background copy, so closing can restore the screen even when there is no
  // panel to decorate.
  if (!g_console->panel) return;
  gfx_DarkenRect(g_console->panel, Rect{0, 0, 762, 570}, true, 0);
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(g_console->panel);
  qd_FillRectIndex(Rect{758, 4, 774, 566}, 222, g_console->panel);
  // 570 - 14 - 6 = 550, so the three lines at 550, 551 and 552 form the ridge between the history
  // and the input line.
  const int32_t y = 570 - kChatLineHeight - 6;
  const int32_t colours[3] = {219, 221, 222};
  qd_BeginDraw();
  for (int32_t i = 0; i < 3; ++i) {
    qd_ForeColorIndex(colours[i]);
    qd_MoveTo(4, y + i);
    qd_LineTo(757, y + i);
  }
  qd_EndDraw();
  if (saved) qd_SetPort(saved);
}

void chat_DrawConsole() {
  DrawingPort* back = scr_BackBuffer();
  if (!g_console || !back) return;
  int32_t first = kChatScrollMax;
  if (g_console->scrollBar && g_console->scrollBar->scrollBar) first = g_console->scrollBar->scrollBar->value;
  // The clamp keeps the array index in bounds: first lies in 0..61, so last is at most 61 + 38 =
  // 99.
  if (first < 0) first = 0;
  if (first > kChatScrollMax) first = kChatScrollMax;
  const int32_t last = first + kChatScrollLines;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  qd_BeginDraw();
  SetChatFont();
  int32_t y = kFirstLineY;
  for (int32_t i = last; i >= first; --i, y -= kChatLineHeight)
    ui_DrawShadowTextColour(g_console->history[i], kLineX, y, g_console->colours[i]);
  ui_DrawShadowTextColour(g_console->input, kLineX, kInputY, kChatColourInput);
  qd_EndDraw();
  if (saved) qd_SetPort(saved);
}

void chat_ScrollCallback(void*) {
  if (chat_IsOpen()) FullRedraw();
}

void chat_KeyEvent(const InputEvent& event) {
  // Keys are ignored in a battle or without a connection, even if the console is still open.
  if (!g_console || BattleActive() || !Connected()) return;
  // Only character events type, open, send or close.
  if (event.kind != kInputChar) return;
  const uint32_t code = event.code;
  ChatConsole& c = *g_console;
  // Enter has three meanings: it opens a closed console, closes an open one whose input is empty,
  // and otherwise falls through to the send below.
  if (code == 13 && (!c.open || c.input[0] == '\0')) {
    if (c.open)
      CloseConsole();
    else
      OpenConsole();
    return;
  }
  if (!c.open) return;
  if (code == 27) {
    // Escape leaves the typed text in the input buffer, so it shows again when the console is next
    // opened.
    CloseConsole();
    chat_SetBlink(false);
    return;
  }
  if (code == 13) {
    // The text moves to lastSent before the input is cleared, because the send link is handed a
    // pointer to it. The line is not put into the history here.
    CopyLine(c.lastSent, c.input);
    c.input[0] = '\0';
    if (NetworkGame() && g_links.sendChat) {
      const bool server = g_links.isServer && g_links.isServer();
      g_links.sendChat(c.lastSent, server ? kChatColourServer : kChatColourClient);
    }
    // The send link runs code outside this module, so g_console is tested again and the reference
    // c is not used after the call.
    if (g_console) FullRedraw();
    return;
  }
  const size_t n = std::strlen(c.input);
  if (code == 8) {
    if (n) c.input[n - 1] = '\0';
  } else {
    // The width is measured before the new character is added, so the text may pass 640 pixels by
    // that one character. The limit of 105 characters also keeps both writes below well inside the
    // 134-byte buffer.
    if (code == 0 || code > 255 || n >= size_t(kChatTypedMax) || InputWidth(c.input) >= kChatTypedWidthMax) return;
    c.input[n] = char(code);
    c.input[n + 1] = '\0';
  }
  RedrawInputStrip();
}

bool chat_ClickConsole(const InputEvent& event) {
  if (!chat_IsOpen()) return false;
  const Rect& menu = scr_MenuRect();
  // Event positions are made relative to the menu's corner. With menu.left at 100, a press at 109
  // gives x = 9, the console's first column.
  const int32_t x = event.x - menu.left, y = event.y - menu.top;
  const Rect& r = g_console->rect;
  if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
    // The console fills its whole height, so holding it keeps it where it is: a press that hits
    // no gadget simply holds the console.
    if (g_console->gadgets) gdg_HitTest(g_console->gadgets, x, y, int16_t(event.modifiers));
    return true;
  }
  // Outside the panel the bar gets its chance, but chat_ClickBar returns false, so the press is
  // reported as not taken.
  return chat_ClickBar(event);
}

void chat_AddToHistory(const char* text, int32_t colour) {
  // The bar is updated first, so it gets the line even while the console is freed.
  chat_SetBarText(text, colour);
  if (!g_console) return;
  ChatConsole& c = *g_console;
  std::memmove(c.history[0], c.history[1], sizeof c.history[0] * (kChatHistoryLines - 1));
  std::memmove(&c.colours[0], &c.colours[1], sizeof c.colours[0] * (kChatHistoryLines - 1));
  CopyLine(c.history[kChatHistoryLines - 1], text);
  c.colours[kChatHistoryLines - 1] = colour;
  if (c.open) FullRedraw();
}

void chat_ReceiveLine(const char* sender, const char* text, int32_t colour) {
  char line[kChatLineBytes];
  if (sender)
    FormatLine(line, res_GetString(kChatNamedLineText), sender, text);
  else
    FormatLine(line, res_GetString(kChatLineText), text, nullptr);
  const int32_t mode = Mode();
  // A line arriving in battle goes to the battle's messages and does not enter the history; one
  // arriving during kModeEnterBattle is dropped.
  if (mode == kModeBattle || BattleActive()) {
    if (g_links.addBattleLine) g_links.addBattleLine(line, colour);
    return;
  }
  if (mode == kModeEnterBattle) return;
  // The sound plays only while the console is closed, when the new line would show on the bar
  // alone.
  if (!chat_IsOpen()) snd_Play(kChatArrivalSound, false);
  chat_AddToHistory(line, colour);
}

// Several modes may share a text, as 14, 15 and 16 do. A mode without a case, such as the boot
// camp's 21, yields 0, and chat_ScreenNotice then says nothing.
int32_t chat_ScreenText(int32_t mode) {
  switch (mode) {
    case 0:
      return 2049;
    case 5:
      return 19567;
    case 6:
      return 19568;
    case 7:
      return 19563;
    case 8:
      return 19557;
    case 12:
      return 19572;
    case 14:
    case 15:
    case 16:
      return 19556;
    case 18:
      return 19560;
    case 19:
      return 19562;
    case 23:
    case 24:
      return 19569;
    default:
      return 0;
  }
}

void chat_ScreenNotice(int32_t mode) {
  const int32_t text = chat_ScreenText(mode);
  if (!text) return;
  const GameSetup* setup = game_Setup();
  // One byte longer than the stored name and zero-filled, so a name that uses its whole field
  // still ends in a terminator. Without a setup the name is empty.
  char name[sizeof setup->otherName + 1] = {};
  if (setup) std::memcpy(name, setup->otherName, sizeof setup->otherName);  // peer string: kept terminated
  char entered[kChatLineBytes], screen[kChatLineBytes], head[kChatLineBytes], line[kChatLineBytes];
  CopyLine(entered, res_GetString(kChatEnteredText));
  CopyLine(screen, res_GetString(text));
  // FormatLine takes two arguments, so the three parts are joined in two steps, each cut at 133
  // characters.
  FormatLine(head, "%s %s", name, entered);
  FormatLine(line, "%s %s", head, screen);
  chat_AddToHistory(line, kChatColourNotice);
}

void chat_AnnounceScreen() {
  if (Connected() && g_links.sendScreenMode) g_links.sendScreenMode(Mode());
}

void chat_RedrawOverNetScreen() {
  // The net screen must be drawn before the layout captures it, or the panel would show the old
  // picture. The open flag is not checked and nothing is presented; both are left to the caller.
  if (g_links.drawNetScreen) g_links.drawNetScreen();
  if (!g_console) return;
  chat_LayoutConsole();
  DrawPanel();
}

// ---- the bar ----

void chat_CreateBar(int32_t x, int32_t y) {
  chat_FreeBar();
  g_bar = new ChatBar;
  g_bar->x = x;
  g_bar->y = y;
  if (DrawingPort* back = scr_BackBuffer()) {
    g_bar->gadgets = gdg_CreateList(back, 1);
    GadgetRowBuilder b;
    gdg_InitRowBuilder(&b);
    b.list = g_bar->gadgets;
    b.rowIndex = 0;
    b.checked = 0;
    b.defaultCallback = &chat_BarCallback;
    // x and y place the button alone; the bar's picture has its own fixed position in
    // chat_DrawBar.
    const GadgetRow rows[1] = {{0, kButtonImage, kGadgetHeldHoverToggle, x, y, 0, 0}};
    gdg_CreateFromRow(&b, GadgetTable{1, rows}, 0);
  }
}

void chat_FreeBar() {
  if (!g_bar) return;
  if (g_bar->gadgets) gdg_FreeList(g_bar->gadgets);
  delete g_bar;
  g_bar = nullptr;
}

void chat_ResetBar() {
  if (!g_bar) return;
  g_bar->lastLine[0] = g_bar->shown[0] = '\0';
  g_bar->lastColour = 0;
}

void chat_SetBarText(const char* text, int32_t colour) {
  if (!g_bar || !NetworkGame()) return;
  CopyLine(g_bar->lastLine, text);
  g_bar->lastColour = colour;
  // In battle only lastLine is kept; chat_RedrawBar copies it to shown once the mode has changed,
  // so the latest line is not lost.
  if (Mode() != kModeBattle) {
    CopyLine(g_bar->shown, g_bar->lastLine);
    chat_DrawBar();
  }
}

void chat_DrawBar() {
  DrawingPort* back = scr_BackBuffer();
  if (!g_bar || !back) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  const Rect& layout = scr_LayoutRect();
  gdg_DrawImage(back, kBarImage, kBarX, kBarY, 0, 0);
  const bool connected = Connected();
  qd_BeginDraw();
  qd_UseTextStyle(kBarTextStyle);
  int32_t x = 0;
  // The text's centre shifts 50 pixels right when connected, which is also when the button is
  // drawn.
  ui_CentreTextX(g_bar->shown, 0, layout.left + (connected ? 450 : 400), &x);
  ui_DrawShadowTextColour(g_bar->shown, x, layout.bottom - 7, 0);
  qd_EndDraw();
  if (connected) {
    if (Gadget* button = BarButton()) gdg_Draw(button);
  }
  if (saved) qd_SetPort(saved);
}

void chat_RedrawBar() {
  if (!g_bar || !Connected()) return;
  if (Mode() != kModeBattle) {
    CopyLine(g_bar->shown, g_bar->lastLine);
    chat_DrawBar();
  }
  // The button is drawn in battle mode as well, although the strip and its text are not.
  if (Gadget* button = BarButton()) {
    DrawingPort* saved = qd_CurrentPort();
    if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
    gdg_Draw(button);
    if (saved) qd_SetPort(saved);
  }
}

bool chat_ClickBar(const InputEvent& event) {
  if (!g_bar || !g_bar->gadgets || !NetworkGame()) return false;
  if (!g_links.hasClientPlayer || !g_links.hasClientPlayer()) return false;
  const Rect& menu = scr_MenuRect();
  gdg_HitTest(g_bar->gadgets, event.x - menu.left, event.y - menu.top, int16_t(event.modifiers));
  // The result is false even when the button was hit, so the caller may pass the press on.
  return false;
}

void chat_BarCallback(int32_t releasedInside) {
  if (!releasedInside) return;
  chat_SetOpen(!chat_IsOpen());
  // Unchecks the button after either toggle, which also clears a picture left checked by a blink.
  if (Gadget* button = BarButton()) gdg_SetChecked(button, false);
  StopBlink();
}

void chat_SetBlink(bool on) {
  if (!g_bar) return;
  g_bar->blink = on ? 1 : 0;
  if (on)
    g_bar->blinkTime = Now();
  else
    g_bar->blinkState = 0;
}

void chat_BarTick() {
  if (!g_bar || !Connected()) return;
  if (g_bar->gadgets) scr_UpdateHover(g_bar->gadgets);
  if (!chat_IsOpen() && g_bar->blink) {
    const uint32_t now = Now();
    // Unsigned subtraction stays right when the millisecond counter wraps: a start 500 before the
    // wrap and a time 200 after it give 700, not yet 1000.
    if (now - g_bar->blinkTime >= kChatBlinkMs) {
      g_bar->blinkState ^= 1;
      g_bar->blinkTime = now;
      if (Gadget* button = BarButton()) gdg_SetChecked(button, g_bar->blinkState != 0);
    }
  }
  chat_RedrawBar();
}
