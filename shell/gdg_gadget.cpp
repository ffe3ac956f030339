// Gadgets and gadget lists: building from row tables, drawing by kind, the hit test with each
// kind's press behaviour, hover, the Return key and the held presses of the battle panels.
#include <algorithm>

#include "Tools/qd.h"
#include "shell/gdg.h"
#include "shell/gdg_util.h"
#include "shell/in.h"
#include "shell/snd.h"

using gdgu::Clamp;
using gdgu::Inside;
using gdgu::OnTarget;
using gdgu::SizeOf;

namespace {

// Stores the chosen image in currentImage before drawing, so code that reads the field later, such
// as the image toggle's press in gdg_HitTest, sees what was last shown.
void DrawChosen(Gadget* g, DrawingPort* port) {
  g->currentImage = gdg_ChooseImage(g);
  gdg_DrawImage(port, g->imageSet, g->rect.left, g->rect.top, uint32_t(g->currentImage), g->transparent);
}

void Flip(Gadget* g, uint32_t bit) { g->flags ^= bit; }

// The single press in progress. The rectangle and callback are copied when the press begins, so
// moving the gadget or changing its callback during the press does not affect how it ends.
struct HeldPress {
  int32_t mode = kHeldIdle;
  Gadget* gadget = nullptr;
  Rect rect{};
  GadgetCallback callback = nullptr;
  InputPoint point{0, 0};
} g_held;

// The modal loop of push and check buttons; true when released on the gadget's picture.
bool ButtonLoop(Gadget* g, int32_t x, int32_t y) {
  // The loop starts from the press point itself; the cursor is first read after one redraw. If the
  // button is already up, the loop body never runs and the press point alone decides the result.
  snd_Play(kSoundPress, false);
  InputPoint p{x, y};
  auto on = [&] { return Inside(g->rect, p.x, p.y) && gdg_HitPixel(p, g); };
  auto redraw = [&] {
    if (g->kind == kGadgetPushButton)
      gdg_DrawButton(g);
    else
      gdg_DrawToggle(g);
  };
  // Each pass sets or clears the pressed flag from the latest point, so the picture pops up when
  // the cursor slides off and goes down again when it returns.
  while (in_AnyButtonDown()) {
    if (on())
      g->flags |= kGadgetPressed;
    else
      g->flags &= ~kGadgetPressed;
    redraw();
    in_GetCursorPos(&p);
  }
  // The flag must be cleared before this redraw, or the button would stay drawn as pressed. A
  // check button is flipped by gdg_HitTest only after this, so its new state appears with the next
  // draw.
  g->flags &= ~kGadgetPressed;
  redraw();
  snd_Play(kSoundRelease, false);
  return on();
}

}  // namespace

// For the two menu kinds the kindData argument is ignored and replaced by a fresh PopUpMenuState,
// which gdg_Destroy frees.
Gadget::Gadget(uint32_t kind_, const Rect& rect_, uint32_t imageSet_, void* kindData_)
    : kind(kind_), imageSet(imageSet_), rect(rect_), kindData(kindData_) {
  if (kind == kGadgetMenuBelow || kind == kGadgetMenuAtClick) kindData = new PopUpMenuState;
}

// Frees none of the attached states; gadgets have to go through gdg_Destroy for that.
Gadget::~Gadget() = default;

// Makes n empty slots; a negative n counts as 0.
GadgetList* gdg_CreateList(DrawingPort* target, int32_t n) {
  auto* list = new GadgetList;
  list->target = target;
  list->gadgets.assign(size_t(std::max(n, 0)), nullptr);
  list->defaultButton = -1;
  return list;
}

// The gadget takes over the list's target. A negative index appends; an index past the end grows
// the list with null slots: putting index 5 into a list of 3 makes it 6 long, with 3 and 4 null.
void gdg_PutInList(Gadget* g, GadgetList* list, int32_t index) {
  if (!g || !list) return;
  g->target = list->target;
  if (index < 0) {
    list->gadgets.push_back(g);
    g->index = int32_t(list->gadgets.size()) - 1;
    return;
  }
  if (size_t(index) >= list->gadgets.size()) list->gadgets.resize(size_t(index) + 1, nullptr);
  list->gadgets[size_t(index)] = g;
  g->index = index;
}

Gadget* gdg_Get(GadgetList* list, int32_t i) {
  if (!list || i < 0 || size_t(i) >= list->gadgets.size()) return nullptr;
  return list->gadgets[size_t(i)];
}

int32_t gdg_Count(const GadgetList* list) { return list ? int32_t(list->gadgets.size()) : 0; }

// Sets the two fields gdg_ResetRowBuilder leaves alone: the list and the default callback stay in
// force from row to row.
void gdg_InitRowBuilder(GadgetRowBuilder* b) {
  b->list = nullptr;
  b->defaultCallback = nullptr;
  gdg_ResetRowBuilder(b);
}

// Restores the settings that hold for one row only. gdg_CreateFromRow calls this on each way out,
// so they must be set again before the next row.
void gdg_ResetRowBuilder(GadgetRowBuilder* b) {
  b->transparent = 1;
  b->hidden = 0;
  b->checked = 0;
  b->enabled = 1;
  b->rowIndex = -1;
  b->rowCallback = nullptr;
}

// The row is found by the builder's rowIndex; the index parameter only picks the list slot. Both
// should name the same row.
Gadget* gdg_CreateFromRow(GadgetRowBuilder* b, const GadgetTable& table, int32_t index) {
  const GadgetRow* row = nullptr;
  for (int32_t i = 0; i < table.rowCount && table.rows; ++i)
    if (table.rows[i].index == b->rowIndex) {
      row = &table.rows[i];
      break;
    }
  if (!row) {
    gdg_ResetRowBuilder(b);
    return nullptr;
  }
  LayoutPoint o = gdg_LayoutOrigin();
  ImageSize size;
  gdg_GetImageEntry(uint32_t(row->imageSet), 0, &size);
  // The size comes from image 0 of the set, not from the row's width and height. With origin (100,
  // 50), a row at (20, 30) and a 64 x 16 image, the rectangle is {120, 80, 184, 96}.
  Rect r{o.x + row->x, o.y + row->y, o.x + row->x + size.width, o.y + row->y + size.height};
  auto* g = new Gadget(uint32_t(row->kind), r, uint32_t(row->imageSet), nullptr);
  uint32_t k = g->kind;
  if (k == kGadgetImageToggle || k == kGadgetHeldHoverToggle || k == kGadgetSelectButton) gdg_SetChecked(g, b->checked);
  // The row's own callback wins over the default one; other kinds keep a null callback.
  if (k == kGadgetImageToggle || k == kGadgetHeldButton || k == kGadgetHeldHoverButton || k == kGadgetHeldHoverToggle)
    g->callback = b->rowCallback ? b->rowCallback : b->defaultCallback;
  // Without a list the gadget keeps index -1 and a null target.
  if (b->list) gdg_PutInList(g, b->list, index);
  // Hidden rows are disabled too because gdg_HitTest checks only the disabled flag. Bringing such
  // a gadget back therefore takes both gdg_Show and gdg_SetEnabled.
  if (b->hidden) g->flags |= kGadgetDisabled | kGadgetHidden;
  if (!b->enabled) g->flags |= kGadgetDisabled;
  g->transparent = b->transparent;
  gdg_ResetRowBuilder(b);
  return g;
}

// Frees the gadget with the states it owns. Of a pane's items only the list nodes are deleted, not
// the child gadgets they point to.
void gdg_Destroy(Gadget* g) {
  if (!g) return;
  if (g->scrollBar) delete g->scrollBar;
  if (g->slider) delete g->slider;
  if (g->pane) {
    for (PaneItem* it = g->pane->first; it;) {
      // The link is read before the node holding it is deleted.
      PaneItem* next = it->next;
      delete it;
      it = next;
    }
    if (g->pane->background) qd_DisposePort(g->pane->background);
    delete g->pane;
  }
  if (g->kind == kGadgetMenuBelow || g->kind == kGadgetMenuAtClick) {
    auto* m = static_cast<PopUpMenuState*>(g->kindData);
    if (m && m->surface) qd_DisposePort(m->surface);
    delete m;
  } else if (g->kind == kGadgetListBox) {
    delete static_cast<ListBoxState*>(g->kindData);
  }
  // Drops a held press on this gadget, so that later tracking does not follow a dangling pointer;
  // its callback is then never called.
  if (g_held.gadget == g) g_held = HeldPress{};
  delete g;
}

void gdg_FreeList(GadgetList* list) {
  if (!list) return;
  // Empty slots are fine here, since gdg_Destroy ignores null.
  for (Gadget* g : list->gadgets) gdg_Destroy(g);
  delete list;
}

// Gadgets flagged kGadgetPrivateList stay where they are. Scroll bars and sliders keep their parts
// as separate rectangles in the same coordinates, so these must shift by the same amount or
// drawing and presses would drift apart. For a pane, only the view follows.
void gdg_Move(Gadget* g, int16_t dx, int16_t dy) {
  if (!g || (g->flags & kGadgetPrivateList)) return;
  auto mv = [&](Rect& r) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  };
  mv(g->rect);
  if (g->kind == kGadgetScrollBar && g->scrollBar) {
    ScrollBarState* s = g->scrollBar;
    mv(s->bar);
    mv(s->firstArrow);
    mv(s->secondArrow);
    mv(s->thumb);
    mv(s->track);
  } else if (g->kind == kGadgetSlider2D && g->slider) {
    mv(g->slider->slider);
    mv(g->slider->thumb);
  } else if (g->kind == kGadgetPane && g->pane) {
    mv(g->pane->view);
  }
}

void gdg_MoveList(GadgetList* list, int16_t dx, int16_t dy) {
  if (!list) return;
  for (Gadget* g : list->gadgets) gdg_Move(g, dx, dy);
}

// ---- accessors ----

void gdg_SetImageSet(Gadget* g, uint32_t set) {
  if (g) g->imageSet = set;
}
// An image number outside the set is ignored; a missing set has 0 images, so nothing changes then.
void gdg_SetImage(Gadget* g, int32_t n) {
  if (g && n >= 0 && uint32_t(n) < gdg_ImageCount(g->imageSet)) g->currentImage = n;
}
void gdg_SetEnabled(Gadget* g, bool on) {
  if (!g) return;
  if (on)
    g->flags &= ~kGadgetDisabled;
  else
    g->flags |= kGadgetDisabled;
}
bool gdg_IsEnabled(const Gadget* g) { return g && !(g->flags & kGadgetDisabled); }
void gdg_Hide(Gadget* g) {
  if (g) g->flags |= kGadgetHidden;
}
void gdg_Show(Gadget* g) {
  if (g) g->flags &= ~kGadgetHidden;
}
bool gdg_IsHidden(const Gadget* g) { return g && (g->flags & kGadgetHidden); }
int16_t gdg_GetClickFlags(const Gadget* g) { return g ? g->clickFlags : 0; }

// Accepts only kinds 10 to 14, the image toggle and the held kinds; for others the call does
// nothing.
void gdg_SetCallback(Gadget* g, GadgetCallback cb) {
  if (g && g->kind >= kGadgetImageToggle && g->kind <= kGadgetHeldHoverToggle) g->callback = cb;
}

// Kinds without a checked state are left untouched, so this can be called on any gadget.
void gdg_SetChecked(Gadget* g, bool on) {
  if (!g) return;
  uint32_t k = g->kind;
  if (k != kGadgetCheckButton && k != kGadgetImageToggle && k != kGadgetHeldToggle && k != kGadgetHeldHoverToggle &&
      k != kGadgetSelectButton)
    return;
  if (on)
    g->flags |= kGadgetChecked;
  else
    g->flags &= ~kGadgetChecked;
  // An image toggle shows its state as image 1 (checked) or 0.
  if (k == kGadgetImageToggle) g->currentImage = on ? 1 : 0;
}

bool gdg_IsChecked(const Gadget* g) {
  if (!g) return false;
  uint32_t k = g->kind;
  if (k != kGadgetCheckButton && k != kGadgetImageToggle && k != kGadgetHeldToggle && k != kGadgetHeldHoverToggle)
    return false;
  return (g->flags & kGadgetChecked) != 0;
}

// ---- drawing ----

int32_t gdg_ChooseImage(const Gadget* g) {
  bool pressed = g->flags & kGadgetPressed, disabled = g->flags & kGadgetDisabled;
  bool hover = g->flags & kGadgetHover, checked = g->flags & kGadgetChecked;
  switch (g->kind) {
    case kGadgetPushButton:
    case kGadgetHeldButton:
    case kGadgetHeldHoverButton:
      // Disabled outranks pressed, and pressed outranks hover.
      return disabled ? 2 : pressed ? 1 : hover ? 3 : 0;
    case kGadgetCheckButton:
    case kGadgetHeldToggle:
      // Images 0 to 2 are the checked set and 3 to 5 the unchecked one, each in the order normal,
      // pressed, disabled. Unchecked and pressed gives 3 + 1 = 4. Here pressed outranks disabled,
      // unlike the buttons above.
      return (checked ? 0 : 3) + (pressed ? 1 : disabled ? 2 : 0);
    case kGadgetHeldHoverToggle:
      // As above with a hover image added, so each half has four: unchecked under the cursor gives
      // 4 + 3 = 7.
      return (checked ? 0 : 4) + (pressed ? 1 : disabled ? 2 : hover ? 3 : 0);
    case kGadgetImageToggle:
      return (checked ? 1 : 0) + (disabled ? 2 : 0);
    case kGadgetSelectButton:
      // One disabled image, 4, serves both states. Otherwise 0 is checked and 1 unchecked, plus 2
      // for hover, so unchecked with hover gives 3.
      return disabled ? 4 : (checked ? 0 : 1) + (hover ? 2 : 0);
    case kGadgetShapedPicture:
    case kGadgetShapedPictureAlt:
      return 0;
    default:
      return g->currentImage;
  }
}

void gdg_DrawButton(Gadget* g) {
  if (!g) return;
  OnTarget(g, [&] { DrawChosen(g, qd_CurrentPort()); });
}

// Draws on the current port without going through OnTarget, so the caller must select the port
// first, as gdg_DrawList and DrawHeldToggle do.
void gdg_DrawToggle(Gadget* g) {
  if (g) DrawChosen(g, qd_CurrentPort());
}

void gdg_DrawCurrentImage(Gadget* g) {
  if (!g) return;
  OnTarget(g, [&] {
    gdg_DrawImage(qd_CurrentPort(), g->imageSet, g->rect.left, g->rect.top, uint32_t(g->currentImage), g->transparent);
  });
}

void gdg_Draw(Gadget* g) {
  if (!g || (g->flags & kGadgetHidden)) return;
  switch (g->kind) {
    case kGadgetPicture:
      gdg_DrawCurrentImage(g);
      break;
    case kGadgetPushButton:
    case kGadgetHeldButton:
    case kGadgetHeldHoverButton:
      gdg_DrawButton(g);
      break;
    case kGadgetShapedPicture:
    case kGadgetShapedPictureAlt:
      g->currentImage = 0;
      gdg_DrawCurrentImage(g);
      break;
    case kGadgetCheckButton:
    case kGadgetImageToggle:
    case kGadgetHeldToggle:
    case kGadgetHeldHoverToggle:
    case kGadgetSelectButton:
      gdg_DrawToggle(g);
      break;
    case kGadgetScrollBar:
      gdg_DrawScrollBar(g);
      break;
    case kGadgetSlider2D:
      gdg_DrawSlider2D(g);
      break;
    case kGadgetPane:
      gdg_ClampPaneView(g);
      break;
    case kGadgetMenuBelow:
    case kGadgetMenuAtClick:
      gdg_DrawMenuGadget(g);
      break;
    case kGadgetListBox:
      gdg_DrawListBox(g, 1);
      break;
    default:
      break;  // a blocker draws nothing
  }
}

// Draws in index order, so later gadgets cover earlier ones; gdg_HitTest walks the other way to
// match. The caller's port is put back at the end.
void gdg_DrawList(GadgetList* list) {
  if (!list) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(list->target);
  for (Gadget* g : list->gadgets)
    if (g) gdg_Draw(g);
  qd_SetPort(saved);
}

// ---- hit test ----

int32_t gdg_HitTest(GadgetList* list, int32_t x, int32_t y, int16_t clickFlags) {
  if (!list) return -1;
  for (size_t i = list->gadgets.size(); i-- > 0;) {
    Gadget* g = list->gadgets[i];
    if (!g || !Inside(g->rect, x, y) || (g->flags & kGadgetDisabled)) continue;
    g->clickFlags = clickFlags;
    switch (g->kind) {
      case kGadgetPicture:
      case kGadgetShapedPicture:
      case kGadgetShapedPictureAlt:
        continue;  // the press passes to the gadget below
      case kGadgetPushButton:
        // A release off the picture cancels the press; it is not offered to the gadgets below.
        return ButtonLoop(g, x, y) ? g->index : -1;
      case kGadgetCheckButton:
        if (ButtonLoop(g, x, y)) {
          Flip(g, kGadgetChecked);
          return g->index;
        }
        return -1;
      case kGadgetScrollBar:
        gdg_PressScrollBar(g, x, y);
        return g->index;
      case kGadgetSlider2D:
        // A slider whose range is empty on either axis, such as xMin = xMax = 0, is not dragged,
        // but its index is still returned.
        if (g->slider && Inside(g->slider->slider, x, y) && g->slider->xMax > g->slider->xMin &&
            g->slider->yMax > g->slider->yMin) {
          snd_Play(kSoundDrag, false);
          gdg_DragSlider2D(g, x, y);
        }
        return g->index;
      case kGadgetPane:
        gdg_ClickPane(g, x, y);
        return g->index;
      case kGadgetBlocker:
        // Swallows the press, shielding everything beneath it.
        return -1;
      case kGadgetMenuBelow:
      case kGadgetMenuAtClick:
        gdg_TrackPopUpMenu(g, x, y);
        return g->index;
      case kGadgetListBox:
        gdg_ClickListBox(g, x, y);
        return g->index;
      case kGadgetImageToggle:
        // Acts at once, without waiting for the release, and does not redraw.
        gdg_SetChecked(g, g->currentImage == 0);
        return g->index;
      case kGadgetHeldButton:
      case kGadgetHeldHoverButton:
        // A press on a part of the rectangle that misses the picture goes on to the gadget below.
        if (!gdg_HitPixel(x, y, g)) continue;
        ord_BeginButtonPress(g, x, y);
        // Reports -1 because the outcome is not known yet; it arrives through the gadget's
        // callback when the ord_ functions end the press.
        return -1;
      case kGadgetHeldToggle:
      case kGadgetHeldHoverToggle:
        ord_BeginTogglePress(g, x, y);
        return -1;
      // Waits for the release but does not test where it happens, so dragging off does not cancel.
      // The checked flag is left for the caller to set.
      case kGadgetSelectButton: {
        snd_Play(kSoundPress, false);
        InputPoint p{x, y};
        while (in_AnyButtonDown()) in_GetCursorPos(&p);
        g->flags &= ~kGadgetPressed;
        snd_Play(kSoundRelease, false);
        return g->index;
      }
      default:
        return -1;
    }
  }
  return -1;
}

// Answers only key 13, the Return key, for the list's default button. A push button is flashed by
// drawing images 1 and 0 directly on the current port, leaving its flags and currentImage alone;
// other kinds just return their index.
int32_t gdg_PressReturn(GadgetList* list, uint32_t key) {
  Gadget* g = list ? gdg_Get(list, list->defaultButton) : nullptr;
  if (!g) return -1;
  g->clickFlags = 0;
  if (key != 13 || (g->flags & kGadgetDisabled)) return -1;
  if (g->kind == kGadgetPushButton) {
    DrawingPort* port = qd_CurrentPort();
    gdg_DrawImage(port, g->imageSet, g->rect.left, g->rect.top, 1, g->transparent);
    snd_Play(kSoundPress, false);
    gdg_DrawImage(port, g->imageSet, g->rect.left, g->rect.top, 0, g->transparent);
    snd_Play(kSoundRelease, false);
  }
  return g->index;
}

// ---- hover ----

int32_t gdg_UpdateHover(GadgetList* list, InputPoint p) {
  if (!list) return -1;
  int32_t result = -1;
  for (size_t i = list->gadgets.size(); i-- > 0;) {
    Gadget* g = list->gadgets[i];
    if (!g ||
        (g->kind != kGadgetHeldHoverButton && g->kind != kGadgetHeldHoverToggle && g->kind != kGadgetSelectButton))
      continue;
    bool contains = Inside(g->rect, p.x, p.y) && gdg_HitPixel(p, g);
    if (!contains) {
      g->flags &= ~kGadgetHover;
    } else if (result < 0) {
      g->flags |= kGadgetHover;
      result = g->index;
    }
  }
  return result;
}

void gdg_DrawHoverGadgets(GadgetList* list) {
  if (!list) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(list->target);
  for (Gadget* g : list->gadgets)
    if (g && (g->kind == kGadgetPane || g->kind == kGadgetHeldHoverButton || g->kind == kGadgetHeldHoverToggle ||
              g->kind == kGadgetSelectButton))
      gdg_Draw(g);
  qd_SetPort(saved);
}

// ---- held presses ----

namespace {
// Ignored while another press is active, so a second press cannot replace the first before it
// ends.
void BeginHeld(Gadget* g, int32_t x, int32_t y, int32_t mode) {
  if (!g || g_held.mode != kHeldIdle) return;
  g_held.gadget = g;
  g_held.rect = g->rect;
  g_held.callback = g->callback;
  g_held.point = InputPoint{x, y};
  g_held.mode = mode;
}
// Tests the rectangle alone, not the picture's pixels, so a press begun on the picture may end
// anywhere in the rectangle and still count.
bool HeldInside() { return Inside(g_held.rect, g_held.point.x, g_held.point.y); }
void DrawHeldToggle() {
  Gadget* g = g_held.gadget;
  OnTarget(g, [&] { gdg_DrawToggle(g); });
}
void EndHeld(uint8_t result) {
  // The mode goes idle before the callback runs, so the callback may begin a new press. It is also
  // called for a cancelled press, with 0.
  g_held.mode = kHeldIdle;
  if (g_held.callback) g_held.callback(result);  // a gadget without a callback reports nothing
}
}  // namespace

void ord_BeginButtonPress(Gadget* g, int32_t x, int32_t y) { BeginHeld(g, x, y, kHeldButton); }
void ord_BeginTogglePress(Gadget* g, int32_t x, int32_t y) { BeginHeld(g, x, y, kHeldToggle); }

// Returns 1 once the button is up, telling the caller to call ord_EndButtonPress. The cursor is
// not read on that last call, so the end is judged by the last position seen while held.
uint8_t ord_TrackButtonPress() {
  if (!in_AnyButtonDown()) return 1;
  in_GetCursorPos(&g_held.point);
  if (g_held.gadget && HeldInside()) {
    g_held.gadget->flags |= kGadgetPressed;
    Gadget* g = g_held.gadget;
    OnTarget(g, [&] { gdg_Draw(g); });
  }
  return 0;
}

// Ending a press that is not active does nothing: a stray release must not repeat the last command.
uint8_t ord_EndButtonPress() {
  if (g_held.mode != kHeldButton) return 0;
  if (g_held.gadget) g_held.gadget->flags &= ~kGadgetPressed;
  snd_Play(kSoundRelease, false);
  uint8_t result = HeldInside() ? 1 : 0;
  EndHeld(result);
  return result;
}

// Unlike the button version, reads the cursor before checking for the release, so the position
// found on the final call decides the result.
uint8_t ord_TrackTogglePress() {
  in_GetCursorPos(&g_held.point);
  if (g_held.gadget) {
    if (HeldInside())
      g_held.gadget->flags |= kGadgetPressed;
    else
      g_held.gadget->flags &= ~kGadgetPressed;
    DrawHeldToggle();
  }
  return in_AnyButtonDown() ? 0 : 1;
}

uint8_t ord_EndTogglePress() {
  if (g_held.mode != kHeldToggle) return 0;
  Gadget* g = g_held.gadget;
  uint8_t result = 0;
  if (g) {
    g->flags &= ~kGadgetPressed;
    DrawHeldToggle();
  }
  snd_Play(kSoundRelease, false);
  if (HeldInside()) {
    // The flip comes before EndHeld so that the callback already sees the new checked state.
    if (g) Flip(g, kGadgetChecked);
    result = 1;
  }
  if (g) OnTarget(g, [&] { gdg_Draw(g); });
  EndHeld(result);
  return result;
}

// Still names the last gadget after its press has ended, until another press begins or it is
// destroyed; ord_HeldPressMode tells whether a press is active.
Gadget* ord_PressedGadget() { return g_held.gadget; }
int32_t ord_HeldPressMode() { return g_held.mode; }
