// The menu screens' shared screen picture, layout rectangle, gadget building and text helpers.
#include "screens/screens.h"

#include "screens/command.h"

#include "Tools/pic.h"
#include "screens/netscr.h"
#include "render/view_display.h"
#include "shell/app.h"
#include "shell/dlg.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/scr.h"
#include "shell/res.h"
#include "shell/ui_text.h"
#include "screens/chat.h"

namespace {
// Keeps what the menu screens share: one background picture, one layout rectangle and a gadget
// builder per screen number. scr_BeginMenuScreen loads the picture and resets the layout, and
// scr_BuildRows turns a row table into a gadget list. Clicks and idle ticks then work on that list
// and finish with a present, until scr_EndMenuScreen releases the picture and detaches the list.
Handle g_screenPicture = nullptr;
Rect g_layoutRect{0, 0, 0, 0};
}  // namespace

Handle scr_ScreenPicture() { return g_screenPicture; }
void scr_SetScreenPicture(Handle picture) { g_screenPicture = picture; }
// Clearing the handle makes a repeated call harmless; both the begin and end of a screen come
// through here.
void scr_ReleaseScreenPicture() {
  if (g_screenPicture) res_ReleaseResource(g_screenPicture);
  g_screenPicture = nullptr;
}
const Rect& scr_LayoutRect() { return g_layoutRect; }
GadgetRowBuilder& scr_RowBuilder(int32_t screen) {
  static GadgetRowBuilder builders[12];
  static bool made[12] = {};
  const int32_t i = screen >= 0 && screen < 12 ? screen : 0;
  if (!made[i]) {
    gdg_InitRowBuilder(&builders[i]);
    made[i] = true;
  }
  return builders[i];
}
void scr_SetLayoutRect(const Rect& rect) {
  g_layoutRect = rect;
  gdg_SetLayoutOrigin(rect.left, rect.top);
}

GadgetList* scr_BuildRows(GadgetRowBuilder& b, const GadgetRow* rows, int32_t count, void (*callback)(int32_t)) {
  GadgetList* list = gdg_CreateList(scr_BackBuffer(), count);
  // The list and callback must be in the builder before the loop, since gdg_CreateFromRow gets
  // them only through it.
  b.list = list;
  b.defaultCallback = callback;
  const GadgetTable table{count, rows};
  for (int32_t i = 0; i < count; ++i) {
    b.rowIndex = rows[i].index;
    gdg_CreateFromRow(&b, table, rows[i].index);
  }
  return list;
}

void scr_ClickGadgets(GadgetList* gadgets, const InputEvent& event) {
  const Rect& menu = scr_MenuRect();
  // Gadgets are tested in menu coordinates: with the menu's left edge at 100, an event at x 130 is
  // tested at 30.
  scr_HitTestGadgets(gadgets, event.x - menu.left, event.y - menu.top, event);
  scr_Present();
}

int32_t scr_HitTestGadgets(GadgetList* gadgets, int32_t x, int32_t y, const InputEvent& event) {
  DrawingPort* saved = qd_CurrentPort();
  if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
  const int32_t hit = gdg_HitTest(gadgets, x, y, int16_t(event.modifiers));
  if (saved) qd_SetPort(saved);
  return hit;
}

// On true the back buffer stays current and the caller must restore *saved; on false *saved is
// left unwritten.
bool scr_BeginScreenDraw(DrawingPort** saved) {
  DrawingPort* back = scr_BackBuffer();
  if (!back) return false;
  *saved = qd_CurrentPort();
  qd_SetPort(back);
  qd_DrawPicture(scr_ScreenPicture(), scr_LayoutRect());
  return true;
}

void scr_QuitCommand() {
  view_DimScreen();
  if (dlg_AskQuit())
    app_SetExitRequest(true);
  else
    scr_InvalidateScreen();
}

// A release outside the gadget runs no command.
void scr_PressedCommand(QVScreen* screen, int32_t releasedInside) {
  if (!releasedInside || !screen) return;
  const Gadget* g = ord_PressedGadget();
  if (g) screen->Command(g->index, gdg_GetClickFlags(g));
}

void scr_MenuPoint(const InputEvent& event, int32_t* x, int32_t* y) {
  const Rect& menu = scr_MenuRect();
  *x = event.x - menu.left;
  *y = event.y - menu.top;
}

namespace {
constexpr int16_t kLabelFamily = 1000, kLabelBold = 1;
void Label(const char* text, int32_t x, int32_t y, int32_t colour, int32_t size, bool centred) {
  // Returning here also skips qd_EndDraw, which must only follow a successful qd_BeginDraw.
  if (!text || !qd_BeginDraw()) return;
  qd_SetFont(kLabelFamily, int16_t(size), kLabelBold);
  int32_t left = x;
  if (centred) ui_CentreTextX(text, 0, x, &left);
  ui_DrawText(text, left, y, colour);
  qd_EndDraw();
}
}  // namespace

void scr_DrawLabel(const char* text, int32_t x, int32_t y, int32_t colour, int32_t size) {
  Label(text, x, y, colour, size, false);
}
void scr_DrawLabelCentred(const char* text, int32_t x, int32_t y, int32_t colour, int32_t size) {
  Label(text, x, y, colour, size, true);
}

void scr_BeginMenuScreen(QVScreen* screen, int32_t picture) {
  scr_SetCurrentScreen(screen);
  chat_CreateBar(11, 580);
  // The old picture goes first, because setting a new handle over it would lose the only reference
  // kept here.
  scr_ReleaseScreenPicture();
  scr_SetScreenPicture(res_GetPicture(picture));
  scr_SetLayoutRect(Rect{0, 0, kMenuWidth, kMenuHeight});
}

void scr_EndMenuScreen(QVScreen* screen, GadgetRowBuilder& builder) {
  scr_ReleaseScreenPicture();
  screen->Destroy();
  // The builder can outlive the screen, so it must not keep the old list.
  builder.list = nullptr;
  in_ClearCursorOffset();
  chat_FreeBar();
}

void scr_IdleMenuScreen(GadgetList* gadgets) {
  // Hover stops while the local player is ready or chat is open, but the chat bar still ticks.
  if (!scr_GetLocalReady() && !chat_IsOpen()) scr_UpdateHover(gadgets);
  chat_BarTick();
  scr_Present();
}

// Right and bottom are exclusive: for 0..10 the last edge fills pixel 9.
void scr_FrameRect(DrawingPort* port, const Rect& r, int32_t colour) {
  qd_FillPortRectIndex(Rect{r.left, r.top, r.right, r.top + 1}, colour, port);
  qd_FillPortRectIndex(Rect{r.left, r.bottom - 1, r.right, r.bottom}, colour, port);
  qd_FillPortRectIndex(Rect{r.left, r.top, r.left + 1, r.bottom}, colour, port);
  qd_FillPortRectIndex(Rect{r.right - 1, r.top, r.right, r.bottom}, colour, port);
}

void scr_ShowGadget(GadgetList* gadgets, int32_t index, bool shown, bool enabled) {
  Gadget* g = gdg_Get(gadgets, index);
  if (!g) return;
  if (shown)
    gdg_Show(g);
  else
    gdg_Hide(g);
  // The enabled state is applied to hidden gadgets too.
  gdg_SetEnabled(g, enabled);
}

void CommandScreen_OnActivate() {
  if (CommandScreen* screen = cmd_Instance()) screen->OnActivate();
}
bool CommandScreen_Exists() { return cmd_Instance() != nullptr; }
void NetScreen_SetDirty(uint8_t) {}
