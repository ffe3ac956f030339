// Scroll bars, two-axis sliders and panes: their layout, drawing and modal press and drag loops.
#include <algorithm>

#include "Tools/qd.h"
#include "shell/app.h"
#include "shell/gdg.h"
#include "shell/gdg_util.h"
#include "shell/in.h"
#include "shell/rnd.h"
#include "shell/snd.h"

using gdgu::Clamp;
using gdgu::Inside;
using gdgu::OnTarget;
using gdgu::SizeOf;

namespace {

// A gadget of the row's kind placed and sized as gdg_CreateFromRow places it.
Gadget* FromRow(const GadgetRow& row) {
  // Row positions are relative to the layout origin, and the size comes from image 0 of the row's
  // image set.
  LayoutPoint o = gdg_LayoutOrigin();
  ImageSize s = SizeOf(uint32_t(row.imageSet));
  Rect r{o.x + row.x, o.y + row.y, o.x + row.x + s.width, o.y + row.y + s.height};
  return new Gadget(uint32_t(row.kind), r, uint32_t(row.imageSet), nullptr);
}

// Each part starts as the bar less one pixel at the left and top, then gets its own two edges
// along the scroll axis. For a vertical bar from 0 to 200 with arrows 16 high, the first arrow
// spans 1 to 17, the second starts at 185 and the track runs from 17 to 184.
void LayOutScrollBar(ScrollBarState* s) {
  const Rect& b = s->bar;
  ImageSize first = SizeOf(s->firstArrowSet), second = SizeOf(s->secondArrowSet), thumb = SizeOf(s->thumbSet);
  Rect inner{b.left + 1, b.top + 1, b.right, b.bottom};
  s->firstArrow = s->secondArrow = s->track = s->thumb = inner;
  if (s->vertical) {
    s->firstArrow.bottom = b.top + 1 + first.height;
    s->secondArrow.top = b.bottom - second.height + 1;
    s->track.top = s->firstArrow.bottom;
    s->track.bottom = s->secondArrow.top - 1;
    s->thumb.top = s->track.top + 1;
    s->thumb.bottom = s->track.top + thumb.height + 2;
  } else {
    s->firstArrow.right = b.left + 1 + first.width;
    s->secondArrow.left = b.right - second.width + 1;
    s->track.left = s->firstArrow.right;
    s->track.right = s->secondArrow.left - 1;
    s->thumb.left = s->track.right + 1;
    s->thumb.right = s->track.right + thumb.width + 2;
  }
  // This call overwrites both thumb edges along the axis, so only the thumb length worked out
  // above has an effect.
  gdg_PlaceScrollThumb(s);
}

// The callback runs once value and thumb agree, and the bar is drawn last so that it lies over
// anything the callback paints there.
void Changed(Gadget* g) {
  ScrollBarState* s = g->scrollBar;
  gdg_PlaceScrollThumb(s);
  if (s->callback) s->callback(s->userData);
  gdg_DrawScrollBar(g);
}

void Step(Gadget* g, int32_t delta) {
  ScrollBarState* s = g->scrollBar;
  // The sum is made in 32 bits and clamped before narrowing, so a step near the 16-bit limit
  // cannot wrap. With value 95, step 10 and maximum 100 the result is 100. The callback runs even
  // if the value stays the same.
  s->value = int16_t(Clamp(s->value + delta, s->minimum, s->maximum));
  Changed(g);
}

}  // namespace

// ---- scroll bars ----

Gadget* gdg_CreateScrollBar(const GadgetTable&, void*, const GadgetRow& row, uint32_t firstArrowSet, uint32_t thumbSet,
                            uint32_t secondArrowSet, uint8_t vertical) {
  Gadget* g = FromRow(row);
  // gdg_DrawScrollBar checks the kind, so it is set here whatever the row says.
  g->kind = kGadgetScrollBar;
  auto* s = new ScrollBarState;
  s->backgroundSet = uint32_t(row.imageSet);
  s->firstArrowSet = firstArrowSet;
  s->secondArrowSet = secondArrowSet;
  s->thumbSet = thumbSet;
  s->vertical = vertical;
  s->bar = g->rect;
  LayOutScrollBar(s);
  g->scrollBar = s;
  return g;
}

// Supplies the range, steps and callback that creation leaves out. The value is stored unclamped,
// though the thumb is still kept on the track. Nothing is drawn and the callback is not run.
void gdg_SetupScrollBar(Gadget* g, int16_t minimum, int16_t maximum, int16_t value, StateCallback callback,
                        void* userData, int32_t repeatDelay, int16_t step, int16_t page) {
  if (!g || !g->scrollBar) return;
  ScrollBarState* s = g->scrollBar;
  s->minimum = minimum;
  s->maximum = maximum;
  s->value = value;
  s->callback = callback;
  s->userData = userData;
  s->repeatDelay = repeatDelay;
  s->step = step;
  s->page = page;
  // Taking the rectangle again picks up a gadget moved since it was created.
  s->bar = g->rect;
  LayOutScrollBar(s);
  // Layout measures the thumb from its image, then placing gives it the fixed length. This second
  // call uses that length for the travel: on the track from 17 to 184 with a thumb image 17 high,
  // the maximum value gives 149 first and 150 now.
  gdg_PlaceScrollThumb(s);
}

// Converts the value to a pixel offset along the track, moves the thumb there and returns the
// offset. An empty range gives 0.
int32_t gdg_PlaceScrollThumb(ScrollBarState* s) {
  if (!s) return 0;
  int32_t length = s->vertical ? 17 : 20;
  int32_t trackStart = s->vertical ? s->track.top : s->track.left;
  int32_t trackLen = s->vertical ? s->track.bottom - s->track.top : s->track.right - s->track.left;
  int32_t current = s->vertical ? s->thumb.bottom - s->thumb.top : s->thumb.right - s->thumb.left;
  int32_t range = int32_t(s->maximum) - s->minimum;
  int32_t offset = 0;
  // With a track of 167, a thumb of 17 and a range of 0 to 100, value 50 gives 150 * 50 / 100 =
  // 75. Multiplying before dividing keeps the precision.
  if (range > 0) offset = (trackLen - current) * (int32_t(s->value) - s->minimum) / range;
  // The thumb stays on the track whatever the value.
  offset = Clamp(offset, 0, std::max(0, trackLen - length));
  if (s->vertical) {
    s->thumb.top = trackStart + offset;
    s->thumb.bottom = s->thumb.top + length;
  } else {
    s->thumb.left = trackStart + offset;
    s->thumb.right = s->thumb.left + length;
  }
  return offset;
}

void gdg_DrawScrollBar(Gadget* g) {
  if (!g || g->kind != kGadgetScrollBar || !g->scrollBar) return;
  ScrollBarState* s = g->scrollBar;
  OnTarget(g, [&] {
    DrawingPort* port = qd_CurrentPort();
    int32_t keyed = g->transparent;
    gdg_DrawImage(port, s->backgroundSet, s->bar.left, s->bar.top, 0, keyed);
    // An empty range shows both arrows with image 2 and draws no thumb, matching
    // gdg_PressScrollBar, which ignores presses in that state.
    uint32_t arrow = (int32_t(s->maximum) - s->minimum >= 1) ? 0 : 2;
    gdg_DrawImage(port, s->firstArrowSet, s->firstArrow.left, s->firstArrow.top, arrow, keyed);
    gdg_DrawImage(port, s->secondArrowSet, s->secondArrow.left, s->secondArrow.top, arrow, keyed);
    if (s->minimum < s->maximum) {
      int32_t x = s->thumb.left, y = s->thumb.top;
      if (s->vertical) {
        int32_t len = s->thumb.bottom - s->thumb.top;
        // The first arrow's limit is applied after this one, so it wins when there is too little
        // room between the arrows.
        if (y + len > s->secondArrow.top) y = s->secondArrow.top - len;
        if (y < s->firstArrow.bottom) y = s->firstArrow.bottom;
      } else {
        int32_t len = s->thumb.right - s->thumb.left;
        if (x + len > s->secondArrow.left) x = s->secondArrow.left - len;
        if (x < s->firstArrow.right) x = s->firstArrow.right;
      }
      gdg_DrawImage(port, s->thumbSet, x, y, 0, keyed);
    }
  });
}

void gdg_ScrollStepBack(Gadget* g) {
  if (g && g->scrollBar) Step(g, -g->scrollBar->step);
}

void gdg_ScrollStepForward(Gadget* g) {
  if (g && g->scrollBar) Step(g, g->scrollBar->step);
}

// The action runs once immediately, then again whenever more than delay milliseconds have passed
// with the cursor inside. Moving off shows the normal image and pauses the action. The timer is
// not restarted by that, so coming back after the delay fires at once.
bool gdg_RepeatWhileHeld(int32_t x, int32_t y, const Rect& rect, uint32_t set, uint32_t normalImage,
                         uint32_t pressedImage, void (*action)(Gadget*), Gadget* argument, int32_t delay) {
  DrawingPort* port = qd_CurrentPort();
  gdg_DrawImage(port, set, rect.left, rect.top, pressedImage, 0);
  snd_Play(kSoundPress, false);
  if (action) action(argument);
  uint32_t last = rnd_Milliseconds();
  InputPoint p{x, y};
  while (in_AnyButtonDown()) {
    if (!Inside(rect, p.x, p.y)) {
      gdg_DrawImage(port, set, rect.left, rect.top, normalImage, 0);
    } else {
      gdg_DrawImage(port, set, rect.left, rect.top, pressedImage, 0);
      uint32_t now = rnd_Milliseconds();
      // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
      // 0x10 is 32.
      if (int32_t(now - last) > delay) {
        if (action) action(argument);
        last = now;
      }
    }
    in_GetCursorPos(&p);
  }
  gdg_DrawImage(port, set, rect.left, rect.top, normalImage, 0);
  // True means the button was released over the rectangle.
  return Inside(rect, p.x, p.y);
}

void gdg_DragScrollThumb(Gadget* g, int32_t x, int32_t y) {
  if (!g || !g->scrollBar) return;
  ScrollBarState* s = g->scrollBar;
  bool v = s->vertical;
  // Keeping the distance from the thumb's edge to the press stops the thumb from jumping when the
  // drag starts.
  int32_t grab = v ? y - s->thumb.top : x - s->thumb.left;
  if (v)
    g->dragY = grab;
  else
    g->dragX = grab;
  ImageSize thumbImg = SizeOf(s->thumbSet);
  int32_t trackStart = v ? s->track.top : s->track.left;
  int32_t trackEnd = v ? s->track.bottom : s->track.right;
  int32_t travel = trackEnd - (v ? thumbImg.height : thumbImg.width) - trackStart;
  int32_t range = int32_t(s->maximum) - s->minimum;
  InputPoint p{x, y};
  while (in_PrimaryButtonDown()) {
    int32_t pos = Clamp((v ? p.y : p.x) - grab - trackStart, 0, std::max(0, travel));
    // With a travel of 150 and a range of 0 to 10, position 40 gives 10 * 40 / 150 = 2. A track
    // with no travel gives the minimum.
    int32_t value = travel > 0 ? s->minimum + range * pos / travel : s->minimum;
    s->value = int16_t(Clamp(value, s->minimum, s->maximum));
    int32_t len = v ? s->thumb.bottom - s->thumb.top : s->thumb.right - s->thumb.left;
    // During the drag the thumb follows the cursor by pixels, even between two values.
    if (v) {
      s->thumb.top = trackStart + pos;
      s->thumb.bottom = s->thumb.top + len;
    } else {
      s->thumb.left = trackStart + pos;
      s->thumb.right = s->thumb.left + len;
    }
    gdg_DrawScrollBar(g);
    // The callback runs on each pass of the loop, whether or not the value changed.
    if (s->callback) s->callback(s->userData);
    app_WaitNextFrame();
    in_GetCursorPos(&p);
  }
  g->dragX = g->dragY = 0;
  // On release the thumb snaps to its value: in the example above, value 2 puts a thumb 17 long at
  // offset 30 instead of 40.
  gdg_PlaceScrollThumb(s);
}

void gdg_PressScrollBar(Gadget* g, int32_t x, int32_t y) {
  if (!g || !g->scrollBar) return;
  ScrollBarState* s = g->scrollBar;
  if (!Inside(s->bar, x, y) || s->minimum >= s->maximum) return;
  snd_Play(kSoundDrag, false);
  if (Inside(s->firstArrow, x, y)) {
    gdg_RepeatWhileHeld(x, y, s->firstArrow, s->firstArrowSet, 0, 1, gdg_ScrollStepBack, g, s->repeatDelay);
  } else if (Inside(s->secondArrow, x, y)) {
    gdg_RepeatWhileHeld(x, y, s->secondArrow, s->secondArrowSet, 0, 1, gdg_ScrollStepForward, g, s->repeatDelay);
  } else if (Inside(s->thumb, x, y)) {
    gdg_DragScrollThumb(g, x, y);
  } else if (Inside(s->track, x, y)) {
    int32_t at = s->vertical ? y : x;
    int32_t from = s->vertical ? s->thumb.top : s->thumb.left;
    int32_t to = s->vertical ? s->thumb.bottom : s->thumb.right;
    // One press moves one page, with no repeat while the button is held.
    if (at < from)
      s->value = int16_t(Clamp(s->value - s->page, s->minimum, s->maximum));
    else if (at >= to)
      s->value = int16_t(Clamp(s->value + s->page, s->minimum, s->maximum));
    Changed(g);
  }
}

// ---- two-axis sliders ----

Gadget* gdg_CreateSlider2D(const GadgetTable&, void*, const GadgetRow& row, uint32_t thumbSet) {
  Gadget* g = FromRow(row);
  g->kind = kGadgetSlider2D;
  auto* s = new Slider2DState;
  s->backgroundSet = uint32_t(row.imageSet);
  s->thumbSet = thumbSet;
  s->slider = g->rect;
  ImageSize t = SizeOf(thumbSet);
  // Only the size matters here; gdg_PlaceSlider2DThumb needs it to work out the travel and then
  // sets the position.
  s->thumb = Rect{0, 0, t.width, t.height};
  g->slider = s;
  return g;
}

// Stores x and y as given and places the thumb from them. Drawing is left to the caller, and the
// callback is not run.
void gdg_SetupSlider2D(Gadget* g, int16_t xMin, int16_t xMax, int16_t yMin, int16_t yMax, int32_t x, int32_t y,
                       StateCallback callback, void* userData, int32_t extra) {
  if (!g || !g->slider) return;
  Slider2DState* s = g->slider;
  s->xMin = xMin;
  s->xMax = xMax;
  s->yMin = yMin;
  s->yMax = yMax;
  s->x = x;
  s->y = y;
  s->callback = callback;
  s->userData = userData;
  s->extra = extra;
  gdg_PlaceSlider2DThumb(s);
}

void gdg_PlaceSlider2DThumb(Slider2DState* s) {
  if (!s) return;
  int32_t w = s->slider.right - s->slider.left, h = s->slider.bottom - s->slider.top;
  int32_t tw = s->thumb.right - s->thumb.left, th = s->thumb.bottom - s->thumb.top;
  int32_t xr = int32_t(s->xMax) - s->xMin, yr = int32_t(s->yMax) - s->yMin;
  // The travel is the slider less the thumb. For a slider 127 wide, a thumb of 27 and a range of 0
  // to 50, x = 25 gives 100 * 25 / 50 = 50. An axis with an empty range keeps its thumb at the
  // start.
  int32_t xo = xr > 0 ? (w - tw) * (s->x - s->xMin) / xr : 0;
  int32_t yo = yr > 0 ? (h - th) * (s->y - s->yMin) / yr : 0;
  s->thumb.left = s->slider.left + xo;
  s->thumb.top = s->slider.top + yo;
  // From here on the thumb measures 27 x 20 whatever its image, and the next placement takes its
  // travel from that size.
  s->thumb.right = s->thumb.left + 27;
  s->thumb.bottom = s->thumb.top + 20;
}

void gdg_DrawSlider2D(Gadget* g) {
  if (!g || !g->slider) return;
  Slider2DState* s = g->slider;
  OnTarget(g, [&] {
    DrawingPort* port = qd_CurrentPort();
    // A background surface, when set, takes the place of the background image and is copied at its
    // own scale from 0, 0.
    if (s->background && port) {
      Rect src{0, 0, s->slider.right - s->slider.left, s->slider.bottom - s->slider.top};
      dd_Blit(&port->surface, &s->slider, s->background, &src, kBlitFastOpaque);
    } else {
      gdg_DrawImage(port, s->backgroundSet, s->slider.left, s->slider.top, 0, g->transparent);
    }
    // Both axes need a range; if either is empty, only the background appears.
    if (s->xMax > s->xMin && s->yMax > s->yMin) {
      int32_t tw = s->thumb.right - s->thumb.left, th = s->thumb.bottom - s->thumb.top;
      int32_t x = std::max(s->thumb.left, s->slider.left), y = std::max(s->thumb.top, s->slider.top);
      // Right and bottom are applied last, so they win if the thumb is larger than the slider.
      if (x + tw > s->slider.right) x = s->slider.right - tw;
      if (y + th > s->slider.bottom) y = s->slider.bottom - th;
      gdg_DrawImageKeyed(port, s->thumbSet, x, y, 0);
    }
  });
}

void gdg_DragSlider2D(Gadget* g, int32_t x, int32_t y) {
  if (!g || !g->slider) return;
  Slider2DState* s = g->slider;
  int32_t tw = s->thumb.right - s->thumb.left, th = s->thumb.bottom - s->thumb.top;
  // The thumb is held by its middle, so it jumps to centre on the cursor, unlike a scroll bar's
  // thumb. A size of 27 x 20 gives 13 and 10.
  g->dragX = tw / 2;
  g->dragY = th / 2;
  ImageSize img = SizeOf(s->thumbSet);
  int32_t xTravel = s->slider.right - img.width - s->slider.left;
  int32_t yTravel = s->slider.bottom - img.height - s->slider.top;
  int32_t xr = int32_t(s->xMax) - s->xMin, yr = int32_t(s->yMax) - s->yMin;
  InputPoint p{x, y};
  while (in_PrimaryButtonDown()) {
    int32_t xp = Clamp(p.x - g->dragX - s->slider.left, 0, std::max(0, xTravel));
    int32_t yp = Clamp(p.y - g->dragY - s->slider.top, 0, std::max(0, yTravel));
    s->x = Clamp(xTravel > 0 ? s->xMin + xr * xp / xTravel : s->xMin, s->xMin, s->xMax);
    s->y = Clamp(yTravel > 0 ? s->yMin + yr * yp / yTravel : s->yMin, s->yMin, s->yMax);
    // The thumb follows the cursor by pixels here, and the placement after the loop moves it to
    // the spot that matches the final x and y.
    s->thumb = Rect{s->slider.left + xp, s->slider.top + yp, s->slider.left + xp + tw, s->slider.top + yp + th};
    gdg_DrawSlider2D(g);
    if (s->callback) s->callback(s->userData);
    app_WaitNextFrame();
    in_GetCursorPos(&p);
  }
  g->dragX = g->dragY = 0;
  gdg_PlaceSlider2DThumb(s);
}

// ---- panes ----

Gadget* gdg_CreatePane(const GadgetTable&, void*, const GadgetRow& row) {
  Gadget* g = FromRow(row);
  g->kind = kGadgetPane;
  g->transparent = 1;
  auto* p = new PaneState;
  // home keeps the starting place for when nothing is selected, while view moves and g->rect is
  // kept equal to it.
  p->home = g->rect;
  p->view = g->rect;
  g->pane = p;
  return g;
}

// Can be called again to start afresh: it frees the old items but not the child gadgets they point
// to, then makes a new background surface and sends the pane home.
void gdg_SetupPane(Gadget* g, StateCallback callback, void* userData) {
  if (!g || !g->pane) return;
  PaneState* p = g->pane;
  for (PaneItem* it = p->first; it;) {
    // The link has to be read before the item is deleted.
    PaneItem* next = it->next;
    delete it;
    it = next;
  }
  p->first = nullptr;
  p->selected = nullptr;
  p->callback = callback;
  p->userData = userData;
  if (p->background) qd_DisposePort(p->background);
  p->background = nullptr;
  Rect r{0, 0, g->rect.right - g->rect.left, g->rect.bottom - g->rect.top};
  if (qd_NewOffscreenPort(&p->background, 16, r) != 0) p->background = nullptr;
  p->saved = p->home;
  // Makes the next gdg_ClampPaneView capture what lies under the pane before drawing it.
  p->mustSave = 1;
  p->allowNone = 1;
  gdg_UpdatePaneView(g);
}

PaneItem* gdg_AddPaneItem(Gadget* pane, Gadget* child, int32_t x, int32_t y) {
  if (!pane || pane->kind != kGadgetPane || !pane->pane) return nullptr;
  // x and y are offsets from the child's top left corner. The pane owns the item, so a returned
  // pointer is valid only until the next gdg_SetupPane.
  auto* item = new PaneItem{child, x, y, nullptr};
  PaneItem** at = &pane->pane->first;
  while (*at) at = &(*at)->next;
  *at = item;
  return item;
}

// Matches on the child's own index, not on its place in the list. If several children share it the
// last one wins, and if none has it the selection stays. The view moves, but nothing is drawn.
void gdg_SelectPaneItem(Gadget* g, int32_t index) {
  if (!g || !g->pane) return;
  PaneState* p = g->pane;
  if (index == -1 && p->allowNone) p->selected = nullptr;
  for (PaneItem* it = p->first; it; it = it->next)
    if (it->child && it->child->index == index) p->selected = it;
  gdg_UpdatePaneView(g);
}

// gdg_SetupPane sets this back to 1, so call it afterwards.
void gdg_SetPaneAllowNone(Gadget* g, uint8_t flag) {
  if (g && g->pane) g->pane->allowNone = flag;
}

// The pane sits at the selected child's corner plus the item's offset and keeps its size: a child
// at 100, 50 with offset 5, 8 puts it at 105, 58.
void gdg_UpdatePaneView(Gadget* g) {
  if (!g || !g->pane) return;
  PaneState* p = g->pane;
  if (p->selected && p->selected->child) {
    int32_t w = p->view.right - p->view.left, h = p->view.bottom - p->view.top;
    p->view.left = p->selected->child->rect.left + p->selected->x;
    p->view.top = p->selected->child->rect.top + p->selected->y;
    p->view.right = p->view.left + w;
    p->view.bottom = p->view.top + h;
  } else {
    p->view = p->home;
  }
  g->rect = p->view;
}

void gdg_ClampPaneView(Gadget* g) {
  if (!g || !g->pane) return;
  PaneState* p = g->pane;
  OnTarget(g, [&] {
    DrawingPort* port = qd_CurrentPort();
    if (!port) return;
    const Rect& f = port->frame;
    int32_t w = p->view.right - p->view.left, h = p->view.bottom - p->view.top;
    // The left and top limits are applied last, so a pane larger than the port lines up with those
    // edges.
    p->view.left = std::max(f.left, std::min(p->view.left, f.right - w));
    p->view.top = std::max(f.top, std::min(p->view.top, f.bottom - h));
    p->view.right = p->view.left + w;
    p->view.bottom = p->view.top + h;
    g->rect = p->view;
    // The copy must be taken before the pane is drawn, or it would contain the pane's own image.
    if (p->mustSave && p->background) {
      p->saved = p->view;
      Rect local{0, 0, w, h};
      dd_Blit(&p->background->surface, &local, &port->surface, &p->saved, kBlitFastOpaque);
    }
    gdg_DrawImageKeyed(port, g->imageSet, p->view.left, p->view.top, uint32_t(g->currentImage));
    // Blocks further captures until gdg_BlitPane has removed the pane, so drawing it twice does
    // not save the pane as background.
    p->mustSave = 0;
  });
}

// Puts back the pixels saved under the pane and asks for a new capture. It uses the saved
// rectangle, not the view, because the view may have moved since.
void gdg_BlitPane(Gadget* g) {
  if (!g || !g->pane) return;
  PaneState* p = g->pane;
  DrawingPort* port = g->target ? g->target : qd_CurrentPort();
  if (port && p->background) {
    Rect local{0, 0, p->saved.right - p->saved.left, p->saved.bottom - p->saved.top};
    dd_Blit(&port->surface, &p->saved, &p->background->surface, &local, kBlitFastOpaque);
  }
  p->mustSave = 1;
}

// The loop only updates the position; any drawing during the drag is up to the callback. On
// release the drop point decides the selection, and the pane settles at the matching place.
void gdg_DragPane(Gadget* g, int32_t x, int32_t y) {
  if (!g || !g->pane) return;
  PaneState* p = g->pane;
  g->dragX = x - p->view.left;
  g->dragY = y - p->view.top;
  DrawingPort* port = g->target ? g->target : qd_CurrentPort();
  Rect f = port ? port->frame : Rect{0, 0, 0, 0};
  ImageSize img = SizeOf(g->imageSet);
  int32_t w = p->view.right - p->view.left, h = p->view.bottom - p->view.top;
  InputPoint c{x, y};
  while (in_PrimaryButtonDown()) {
    // The upper limit is never below the lower one, so an image wider than the port stays at the
    // left edge.
    p->view.left = Clamp(c.x - g->dragX, f.left, std::max(f.left, f.right - img.width));
    p->view.top = Clamp(c.y - g->dragY, f.top, std::max(f.top, f.bottom - img.height));
    p->view.right = p->view.left + w;
    p->view.bottom = p->view.top + h;
    g->rect = p->view;
    if (p->callback) p->callback(p->userData);
    app_WaitNextFrame();
    in_GetCursorPos(&c);
    p->lastX = c.x;
    p->lastY = c.y;
  }
  if (!p->first || Inside(p->home, c.x, c.y)) {
    p->selected = nullptr;
  } else {
    // The first item in the list that is hit wins. If none is hit, the earlier selection stands
    // and the pane springs back to it.
    for (PaneItem* it = p->first; it; it = it->next)
      if (it->child && Inside(it->child->rect, c.x, c.y) && gdg_HitPixel(c, it->child)) {
        p->selected = it;
        break;
      }
  }
  g->dragX = g->dragY = 0;
  // The order matters: restore the pixels at the old place, move the view, then capture and draw
  // at the new place.
  gdg_BlitPane(g);
  gdg_UpdatePaneView(g);
  gdg_ClampPaneView(g);
}

void gdg_ClickPane(Gadget* g, int32_t x, int32_t y) {
  if (!g || !g->pane) return;
  // The rectangle test comes first, and the pixel test must also pass before a drag begins.
  if (Inside(g->pane->view, x, y) && gdg_HitPixel(x, y, g)) {
    snd_Play(kSoundDrag, false);
    gdg_DragPane(g, x, y);
  }
}
