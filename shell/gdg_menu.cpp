// Pop-up image menus (modal and frame-by-frame), list boxes with owner-drawn rows, and the
// saved screen areas that menus put back when they close.
#include <algorithm>

#include "Tools/qd.h"
#include "shell/gdg.h"
#include "shell/gdg_util.h"
#include "shell/in.h"
#include "shell/scr.h"
#include "shell/snd.h"

using gdgu::Clamp;
using gdgu::Inside;
using gdgu::OnTarget;
using gdgu::SizeOf;

namespace {

// gdg_PopUpMenu stores the fitted item area here, without the 4-pixel border, so a caller working
// frame by frame can fetch it and pass the same rectangle to gdg_TrackMenuHover.
Rect g_savedMenuRect{0, 0, 0, 0};
// While this is true, gdg_PopUpMenu and gdg_TrackMenuHover do nothing unless a button is down. The
// modal gdg_TrackPopUpMenu does not read it.
bool g_menuHold = true;

// kindData is untyped, so the kind test is what makes the cast valid. A null gadget or one of
// another kind gives null, and the callers treat that as nothing to do.
PopUpMenuState* MenuOf(const Gadget* g) {
  if (!g || (g->kind != kGadgetMenuBelow && g->kind != kGadgetMenuAtClick)) return nullptr;
  return static_cast<PopUpMenuState*>(g->kindData);
}

ListBoxState* ListOf(const Gadget* g) {
  if (!g || g->kind != kGadgetListBox) return nullptr;
  return static_cast<ListBoxState*>(g->kindData);
}

// Image 0 of the first item's set stands for every row, so placement and hit tests rely on all
// items having the same height.
int32_t ItemHeight(const PopUpMenuState* m) {
  ImageSize s;
  gdg_GetImageEntry(m->firstItemSet, 0, &s);
  return s.height;
}
int32_t ItemWidth(const PopUpMenuState* m) {
  ImageSize s;
  gdg_GetImageEntry(m->firstItemSet, 0, &s);
  return s.width;
}

// A null port means its allocation failed or never happened. The copy is then skipped, so callers
// need not test for it.
void Blit(DrawingPort* dst, const Rect& dstRect, DrawingPort* src, const Rect& srcRect) {
  if (!dst || !src) return;
  dd_Blit(&dst->surface, &dstRect, &src->surface, &srcRect, kBlitFastOpaque);
}

// Moves the frame (and the menu with it) into the bounds: right, down, left, up in that order.
void FitInto(Rect* menu, const Rect& bounds) {
  // The border of 4 is the same one that gdg_PopUpMenu frames and gdg_TrackPopUpMenu saves, so the
  // menu fits with its frame.
  Rect frame{menu->left - 4, menu->top - 4, menu->right + 4, menu->bottom + 4};
  int32_t dx = 0, dy = 0;
  if (frame.left < bounds.left) dx = bounds.left - frame.left;
  frame.left += dx;
  frame.right += dx;
  if (frame.top < bounds.top) dy = bounds.top - frame.top;
  frame.top += dy;
  frame.bottom += dy;
  // Right is tested after left and wins when the frame is too wide. With bounds 0 to 100 and a
  // frame from -10 to 110, dx goes to 10 and then to -10, leaving the frame at -20 to 100.
  if (frame.right > bounds.right) {
    int32_t d = frame.right - bounds.right;
    dx -= d;
    frame.left -= d;
    frame.right -= d;
  }
  if (frame.bottom > bounds.bottom) {
    int32_t d = frame.bottom - bounds.bottom;
    dy -= d;
  }
  menu->left += dx;
  menu->right += dx;
  menu->top += dy;
  menu->bottom += dy;
}

// The stored menu rectangle starts at 0, 0, so its right and bottom serve as width and height.
Rect MenuAt(const PopUpMenuState* m, int32_t left, int32_t top) {
  return Rect{left, top, left + m->menu.right, top + m->menu.bottom};
}

// Kind 8 centres the first item on the press; kind 7 opens at the gadget, shifted down by shift.
Rect PlaceMenu(const Gadget* g, const PopUpMenuState* m, int32_t pressX, int32_t pressY, int32_t shift) {
  if (g->kind == kGadgetMenuAtClick) return MenuAt(m, pressX - ItemWidth(m) / 2, pressY - ItemHeight(m) / 2);
  // yOffset already includes one item height plus 1. With items 20 high, a set-up offset of 0 and
  // item 2 selected, a shift of -40 puts the menu 16 above the gadget's top, and item 2 lands at
  // 24 below it, where item 0 would be with no shift.
  return MenuAt(m, g->rect.left + m->xOffset, g->rect.top + m->yOffset + shift + 3);
}

// Items are rendered again before each copy so that the highlight follows m->selected. Without an
// offscreen surface nothing is drawn.
void ShowMenu(Gadget* g, PopUpMenuState* m, DrawingPort* port, const Rect& at) {
  gdg_RenderMenuItems(g);
  if (m->surface) Blit(port, at, m->surface, m->menu);
}

// A point outside the menu leaves the selection as it was, whereas gdg_TrackMenuHover clears it.
void SelectFrom(PopUpMenuState* m, const Rect& at, InputPoint p) {
  if (!Inside(at, p.x, p.y)) return;
  int32_t h = ItemHeight(m);
  if (h <= 0) return;
  // The menu is 2 pixels taller than its rows, and the cap gives that strip to the last one: with
  // three items 20 high, a point 61 down yields 3 and becomes 2. An empty menu yields -1.
  m->selected = int16_t(std::min<int32_t>((p.y - at.top) / h, m->itemCount - 1));
}

}  // namespace

// ---- menus ----

void gdg_SetupMenu(Gadget* g, uint32_t firstItemSet, int16_t count, int16_t xOffset, int16_t yOffset) {
  // Setting up again replaces the surface and enables every item, but keeps the current selection.
  PopUpMenuState* m = MenuOf(g);
  if (!m) return;
  m->itemCount = int16_t(std::clamp<int32_t>(count, 0, kMenuMaxItems));
  m->firstItemSet = firstItemSet;
  int32_t w = ItemWidth(m), h = ItemHeight(m);
  m->menu = Rect{0, 0, w, h * m->itemCount + 2};
  m->xOffset = xOffset;
  // Moving the offset down by an item height leaves room for the selected item, which
  // gdg_DrawMenuGadget draws above this position.
  m->yOffset = int16_t(yOffset + h + 1);
  std::fill(std::begin(m->itemFlags), std::end(m->itemFlags), 0u);
  // The surface is sized for the item count, so an earlier one cannot be reused and is disposed of
  // first.
  if (m->surface) qd_DisposePort(m->surface);
  m->surface = nullptr;
  if (qd_NewOffscreenPort(&m->surface, 16, m->menu) != 0) m->surface = nullptr;
  if (m->surface) gdg_RenderMenuItems(g);
}

void gdg_RenderMenuItems(Gadget* g) {
  PopUpMenuState* m = MenuOf(g);
  if (!m || !m->surface) return;
  int32_t h = ItemHeight(m);
  for (int32_t i = 0; i < m->itemCount; ++i) {
    // Disabled takes precedence over selected, so a disabled item under the cursor never shows the
    // highlight image.
    uint32_t image = (m->itemFlags[i] & kMenuItemDisabled) ? 2 : (i == m->selected ? 1 : 0);
    gdg_DrawImage(m->surface, m->firstItemSet + uint32_t(i), 0, i * h, image, 0);
  }
}

// The index is stored as given, with -1 meaning no selection. gdg_GetMenuSelection does the range
// check when it is read.
void gdg_SetMenuSelection(Gadget* g, int16_t i) {
  if (PopUpMenuState* m = MenuOf(g)) m->selected = i;
}

int16_t gdg_GetMenuSelection(const Gadget* g) {
  const PopUpMenuState* m = MenuOf(g);
  if (!m || m->selected < 0 || m->selected >= kMenuMaxItems) return -1;
  if (m->itemFlags[m->selected] & kMenuItemDisabled) return -1;
  return m->selected;
}

// Call this after gdg_SetupMenu, which clears all flags. The new look appears the next time the
// items are rendered.
void gdg_EnableMenuItem(Gadget* g, int32_t i, bool on) {
  PopUpMenuState* m = MenuOf(g);
  if (!m || i < 0 || i >= kMenuMaxItems) return;
  if (on)
    m->itemFlags[i] &= ~kMenuItemDisabled;
  else
    m->itemFlags[i] |= kMenuItemDisabled;
}

void gdg_GetSavedRect(Rect* out) { *out = g_savedMenuRect; }
void gdg_SetSavedRect(const Rect& rect) { g_savedMenuRect = rect; }
void gdg_SetMenuHoldMode(bool on) { g_menuHold = on; }
bool gdg_MenuHoldMode() { return g_menuHold; }

// Meant to be called repeatedly while the menu is open: each call derives the selection afresh
// from the cursor and redraws the items into the given port.
void gdg_TrackMenuHover(Gadget* g, PopUpMenuState* m, int32_t x, int32_t y, const Rect& menuRect, DrawingPort* port) {
  if (!g || !m) return;
  if (g_menuHold && !in_AnyButtonDown()) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(port);
  int16_t before = m->selected;
  int32_t h = ItemHeight(m);
  if (x < menuRect.left || !Inside(menuRect, x, y) || h <= 0) {
    m->selected = -1;
  } else {
    m->selected = int16_t(std::min<int32_t>((y - menuRect.top) / h, m->itemCount - 1));
    // Only a move onto a different row makes a sound; leaving the menu is silent.
    if (m->selected != before) snd_Play(kSoundPress, false);
  }
  ShowMenu(g, m, port, menuRect);
  qd_SetPort(saved);
}

// Every path returns -1. The choice is left in the menu state, where gdg_GetMenuSelection reads
// it.
int32_t gdg_PopUpMenu(Gadget* g, DrawingPort* port, const Rect& bounds, int32_t pressX, int32_t pressY, int32_t cursorX,
                      int32_t cursorY) {
  PopUpMenuState* m = MenuOf(g);
  if (!m) return -1;
  if (g_menuHold && !in_AnyButtonDown()) return -1;
  // The selected item opens over the gadget.
  Rect at = PlaceMenu(g, m, pressX, pressY, -ItemHeight(m) * m->selected);
  FitInto(&at, bounds);
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(port);
  gdg_DrawMenuFrame(Rect{at.left - 4, at.top - 4, at.right + 4, at.bottom + 4});
  qd_SetPort(saved);
  g_savedMenuRect = at;
  gdg_TrackMenuHover(g, m, cursorX, cursorY, at, port);
  return -1;
}

void gdg_DrawMenuFrame(const Rect& r) {
  if (!qd_CurrentPort()) return;
  qd_BeginDraw();
  qd_PenSize(2, 2);
  qd_ForeColorIndex(245);
  qd_FrameRect(Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
  qd_ForeColorIndex(241);
  qd_FrameRect(Rect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
  // The pen size goes back to 1 x 1 for later drawing, while the fore colour stays at the last
  // index set.
  qd_PenSize(1, 1);
  qd_EndDraw();
}

// Blocks until an item is chosen, a press outside ends the menu, or focus is lost. It supports
// both press-drag-release and click-then-click, and restores the area beneath before returning.
int16_t gdg_TrackPopUpMenu(Gadget* g, int32_t x, int32_t y) {
  PopUpMenuState* m = MenuOf(g);
  if (!m) return -1;
  DrawingPort* savedPort = qd_CurrentPort();
  if (g->kind == kGadgetMenuBelow && scr_PrimaryPort()) qd_SetPort(scr_PrimaryPort());
  DrawingPort* port = qd_CurrentPort();
  if (!port) {
    qd_SetPort(savedPort);
    return -1;
  }
  snd_Play(kSoundPress, false);
  int16_t previous = m->selected;
  Rect at = PlaceMenu(g, m, x, y, g->dragY);
  if (g->kind == kGadgetMenuBelow && scr_GetMode() != kModeBattle) {
    // Keeps the 800 x 600 layout centred on a larger screen.
    int32_t dx = (port->frame.right - kMenuWidth) >> 1, dy = (port->frame.bottom - kMenuHeight) >> 1;
    // On a 1024 x 768 port the menu moves by 112 and 84.
    at = Rect{at.left + dx, at.top + dy, at.right + dx, at.bottom + dy};
  }
  FitInto(&at, port->frame);
  // The area must be captured before the first ShowMenu, or the menu itself would be in the copy
  // that is put back.
  SavedArea* area = gfx_NewSavedArea(port, Rect{at.left - 4, at.top - 4, at.right + 4, at.bottom + 4});
  // gfx_PutSavedArea copies from the work surface, so that surface has to be filled from the
  // background first.
  gfx_ResetSavedArea(area);

  InputPoint p{x, y};
  bool chosen = false;
  // Handles a button still held from the opening press. Release over the menu chooses; release
  // elsewhere leaves the menu open for the second loop.
  if (in_AnyButtonDown()) {
    do {
      ShowMenu(g, m, port, at);
      SelectFrom(m, at, p);
      bool held = in_AnyButtonDown();
      if (Inside(at, p.x, p.y) && !held) chosen = true;
      if (!held) break;
      in_GetCursorPos(&p);
    } while (true);
  }
  if (!chosen) {
    while (in_HasFocus()) {
      ShowMenu(g, m, port, at);
      SelectFrom(m, at, p);
      in_GetCursorPos(&p);
      if (in_AnyButtonDown()) {
        // The closing press is followed until release, so the user can still slide to another item
        // before letting go.
        while (in_AnyButtonDown()) {
          ShowMenu(g, m, port, at);
          SelectFrom(m, at, p);
          in_GetCursorPos(&p);
        }
        in_FlushInput();
        break;
      }
    }
  }
  // The loops read the cursor after their last selection step, so the final position is applied
  // here.
  SelectFrom(m, at, p);
  int16_t result;
  if (m->selected >= 0 && m->selected < kMenuMaxItems && (m->itemFlags[m->selected] & kMenuItemDisabled)) {
    m->selected = previous;
    result = previous;
  } else {
    result = m->selected;
  }
  if (result != -1) {
    // Drawing once without a selection and once with it makes the chosen row blink.
    m->selected = -1;
    ShowMenu(g, m, port, at);
    m->selected = result;
    ShowMenu(g, m, port, at);
  }
  gfx_PutSavedArea(area);
  gfx_FreeSavedArea(area);
  snd_Play(kSoundRelease, false);
  qd_SetPort(savedPort);
  return result;
}

void gdg_DrawMenuGadget(Gadget* g) {
  PopUpMenuState* m = MenuOf(g);
  if (!g) return;
  DrawingPort* port = qd_CurrentPort();
  gdg_DrawImage(port, g->imageSet, g->rect.left, g->rect.top, uint32_t(g->currentImage), g->transparent);
  if (!m) return;
  int16_t sel = gdg_GetMenuSelection(g);
  if (sel < 0) return;
  // The item height cancels out, so the item sits 3 below the offset passed to gdg_SetupMenu,
  // which is one item height plus 1 above an unshifted menu.
  gdg_DrawImage(port, m->firstItemSet + uint32_t(sel), g->rect.left + m->xOffset,
                g->rect.top + m->yOffset - ItemHeight(m) + 2, g->transparent ? 1 : 0, 0);
}

// ---- list boxes ----

Gadget* gdg_CreateListBox(DrawingPort* port, const Rect& rect) {
  auto* state = new ListBoxState;
  state->port = port;
  for (ListBoxRow& r : state->rows) {
    r = ListBoxRow{};
    r.imageSet = uint32_t(-1);
    std::fill(std::begin(r.ownerWords), std::end(r.ownerWords), 0);
  }
  auto* g = new Gadget(kGadgetListBox, rect, 0, state);
  g->flags |= kGadgetPrivateList;
  return g;
}

// Drawing and clicking stop at rowCount, and gdg_AddListBoxRow rewrites all three callbacks, so a
// field left over here is not used again.
void gdg_ClearListBox(Gadget* g) {
  ListBoxState* s = ListOf(g);
  if (!s) return;
  for (ListBoxRow& r : s->rows) {
    r.imageSet = 0;
    r.value = 0;
    r.firstPass = nullptr;
    r.click = nullptr;
  }
  s->rowCount = 0;
}

// The result is -1 whether the row was added or the list was full. The row's number is kept in
// rowNumber and comes back through gdg_ClickListBox.
int32_t gdg_AddListBoxRow(Gadget* g, uint32_t set, int32_t value, ListBoxDraw firstPass, ListBoxDraw secondPass,
                          ListBoxClick click) {
  ListBoxState* s = ListOf(g);
  if (!s || s->rowCount >= kListBoxMaxRows) return -1;
  ListBoxRow& r = s->rows[s->rowCount];
  r.imageSet = set;
  r.rowNumber = s->rowCount;
  r.x = r.y = 0;
  ImageSize size;
  gdg_GetImageEntry(set, 0, &size);
  r.width = size.width;
  r.height = size.height;
  r.value = value;
  r.firstPass = firstPass;
  r.secondPass = secondPass;
  r.click = click;
  r.ownerWord = 0;
  std::fill(std::begin(r.ownerWords), std::end(r.ownerWords), -1);
  ++s->rowCount;
  return -1;
}

// First-pass callbacks run outside qd_BeginDraw and second-pass ones inside it, after every row
// has had its first pass. The result is 1 if any callback returned nonzero.
uint8_t gdg_DrawListBox(Gadget* g, int32_t argument) {
  ListBoxState* s = ListOf(g);
  if (!s) return 0;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(s->port);
  uint8_t any = 0;
  int32_t y = 0;
  for (int32_t i = 0; i < s->rowCount; ++i) {
    ListBoxRow& r = s->rows[i];
    // Drawing rectangles start at 0, 0 of the list's own port; gdg_ClickListBox stacks the same
    // heights from the gadget's position instead.
    Rect rect{0, y, r.width, y + r.height};
    if (r.firstPass && r.firstPass(&r, rect, argument)) any = 1;
    y += r.height;
  }
  if (s->rowCount > 0 && s->port && qd_BeginDraw()) {
    y = 0;
    for (int32_t i = 0; i < s->rowCount; ++i) {
      ListBoxRow& r = s->rows[i];
      Rect rect{0, y, r.width, y + r.height};
      if (r.secondPass && r.secondPass(&r, rect, argument)) any = 1;
      y += r.height;
    }
    qd_EndDraw();
  }
  qd_SetPort(saved);
  return any;
}

int32_t gdg_ClickListBox(Gadget* g, int32_t x, int32_t y) {
  ListBoxState* s = ListOf(g);
  if (!s) return -1;
  int32_t top = g->rect.top;
  for (int32_t i = 0; i < s->rowCount; ++i) {
    ListBoxRow& r = s->rows[i];
    Rect rect{g->rect.left, top, g->rect.left + r.width, top + r.height};
    if (Inside(rect, x, y)) {
      if (!r.click) return -1;
      // A row number is returned only when the row's callback accepts the click.
      return r.click(&r, rect, x, y) ? r.rowNumber : -1;
    }
    top += r.height;
  }
  return -1;
}

// ---- saved areas ----

SavedArea* gfx_NewSavedArea(DrawingPort* port, const Rect& rect) {
  auto* a = new SavedArea;
  a->rect = rect;
  a->local = Rect{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  a->source = port;
  if (qd_NewOffscreenPort(&a->work, 16, a->local) != 0) a->work = nullptr;
  if (qd_NewOffscreenPort(&a->background, 16, a->local) != 0) a->background = nullptr;
  Blit(a->background, a->local, port, a->rect);
  return a;
}

void gfx_ResetSavedArea(SavedArea* a) {
  if (a) Blit(a->work, a->local, a->background, a->local);
}

// Writes back the work surface, not the background, so gfx_ResetSavedArea must have run first.
void gfx_PutSavedArea(SavedArea* a) {
  if (a) Blit(a->source, a->rect, a->work, a->local);
}

// Both offscreen ports belong to the area; the source port does not and is left alone.
void gfx_FreeSavedArea(SavedArea* a) {
  if (!a) return;
  if (a->work) qd_DisposePort(a->work);
  if (a->background) qd_DisposePort(a->background);
  delete a;
}
