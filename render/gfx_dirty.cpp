// Dirty rectangles: the four process-wide lists, the two merges and the present.
#include "render/gfx_dirty.h"

#include <algorithm>
#include <cstring>

#include "Tools/qd.h"
#include "render/gfx_surface.h"
#include "render/view_frame.h"

namespace {

// Collects the screen rectangles changed during a frame and copies them to the primary surface.
// Recorded rectangles gather in the current list. The present cuts them into disjoint pieces in
// the merged list, joins these with the pieces kept from the present before, and merges that union
// back into the current list for copying. The merged pieces then become the kept list of the next
// present. An empty kept list, an overflow or a failed merge leads to a blit of the whole view
// instead. All functions share one static state without locking it.
struct DirtyLists {
  Rect current[kDirtyRectCapacity];
  Rect merged[kDirtyRectCapacity];
  Rect kept[kDirtyRectCapacity];
  Rect unionList[kDirtyUnionCapacity];
  int32_t currentCount = 0;
  int32_t mergedCount = 0;
  int32_t keptCount = 0;  // 0: no valid previous set, the whole view is presented
  bool overflow = false;  // a rectangle was dropped this frame
  DirtyPresentHooks hooks;
  Rect keepOut{};  // left out of this present's kept set (empty: none)
};
DirtyLists g_dirty;

// Guards the exact merge against a list that keeps re-cutting: far beyond any real frame.
constexpr int64_t kMergeStepBudget = 4'000'000;

// Shared edges count as inside, so two equal rectangles lie inside each other and one of them is
// dropped.
bool Inside(const Rect& a, const Rect& b) {
  return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
}
// Unlike gfx_RectsOverlap, this accepts a shared edge or corner: {0,0,10,10} and {10,10,20,20}
// touch but do not overlap.
bool Touch(const Rect& a, const Rect& b) {
  return b.top <= a.bottom && a.top <= b.bottom && b.left <= a.right && a.left <= b.right;
}
Rect Bounding(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// One resolution step between the first rectangle P and the overlapping rectangle at i. False when
// the three-band cut needs a new rectangle and the list is full.
bool Resolve(Rect* list, int32_t& count, int32_t i, int32_t capacity) {
  // P is a reference and changes in place, while Q is a copy, so slot i can be rewritten without
  // losing Q's old edges.
  Rect& p = list[0];
  const Rect q = list[i];
  // The last rectangle fills the hole, so order is lost and slot i holds one not yet tested; the
  // merge therefore scans again from the start.
  auto drop = [&] { list[i] = list[--count]; };
  if (Inside(q, p)) return drop(), true;
  if (q.top <= p.top && Inside(p, q)) {
    p = q;
    return drop(), true;
  }
  if (q.top == p.top && q.bottom == p.bottom) {
    p.left = std::min(p.left, q.left);
    p.right = std::max(p.right, q.right);
    return drop(), true;
  }
  if (q.left == p.left && q.right == p.right) {
    p.top = std::min(p.top, q.top);
    p.bottom = std::max(p.bottom, q.bottom);
    return drop(), true;
  }
  const int32_t left = std::min(p.left, q.left), right = std::max(p.right, q.right);
  // With equal tops, the shared height becomes one band as wide as both, and the deeper one's rest
  // stays in slot i. P {0,0,10,10} and Q {5,0,20,30} give {0,0,20,10} and {5,10,20,30}. The wide
  // band adds no foreign pixels because the two overlap sideways.
  if (q.top == p.top) {
    const Rect oldP = p;
    if (p.bottom < q.bottom) {
      p = {left, oldP.top, right, oldP.bottom};
      list[i] = {q.left, oldP.bottom, q.right, q.bottom};
    } else {
      p = {left, oldP.top, right, q.bottom};
      list[i] = {oldP.left, q.bottom, oldP.right, oldP.bottom};
    }
    return true;
  }
  const Rect high = p.top < q.top ? p : q;
  const Rect low = p.top < q.top ? q : p;
  // Equal bottoms mirror the case above: the higher one's top part stands alone, then one wide
  // band runs down to the common bottom.
  if (q.bottom == p.bottom) {
    p = {high.left, high.top, high.right, low.top};
    list[i] = {left, low.top, right, low.bottom};
    return true;
  }
  // This test comes before any write, so on failure the list is unchanged.
  if (count >= capacity) return false;
  // Top, shared and bottom bands: P {0,0,10,10} and Q {5,5,20,20} give {0,0,10,5}, {0,5,20,10} and
  // {5,10,20,20}. The deeper one must be copied before P is overwritten below.
  const Rect deeper = p.bottom > q.bottom ? p : q;
  const int32_t shallowBottom = std::min(p.bottom, q.bottom);
  p = {high.left, high.top, high.right, low.top};
  list[i] = {left, low.top, right, shallowBottom};
  list[count++] = {deeper.left, shallowBottom, deeper.right, deeper.bottom};
  return true;
}

bool Lock(Surface* s) { return s && s->surface && dd_Lock(s) && s->pixels; }

// Copies w x h pixels between two locked surfaces, clipped to both.
void CopyPixels(Surface* dst, int32_t dx, int32_t dy, Surface* src, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  // Clipping one side moves the other by the same amount, so pixels stay paired: dx -4, sx 20, w
  // 10 becomes dx 0, sx 24, w 6.
  if (dx < 0) w += dx, sx -= dx, dx = 0;
  if (dy < 0) h += dy, sy -= dy, dy = 0;
  if (sx < 0) w += sx, dx -= sx, sx = 0;
  if (sy < 0) h += sy, dy -= sy, sy = 0;
  w = std::min({w, dst->width - dx, src->width - sx});
  h = std::min({h, dst->height - dy, src->height - sy});
  if (w <= 0 || h <= 0) return;
  for (int32_t row = 0; row < h; ++row) {
    // The pitch is in bytes and a pixel takes two, so rows are addressed through byte pointers.
    auto* to = reinterpret_cast<uint8_t*>(dst->pixels) + size_t(dy + row) * size_t(dst->pitch) + size_t(dx) * 2;
    auto* from = reinterpret_cast<const uint8_t*>(src->pixels) + size_t(sy + row) * size_t(src->pitch) + size_t(sx) * 2;
    std::memmove(to, from, size_t(w) * 2);
  }
}

Surface* FrameSurface() {
  DrawingPort* frame = gfx_ViewSurfaces().frame;
  return frame ? &frame->surface : nullptr;
}

void PresentWholeView() {
  Surface* frame = FrameSurface();
  Surface* primary = dd_PrimarySurface();
  const Rect& view = gfx_ViewSurfaces().screenView;
  if (frame && frame->surface && primary && primary->surface && view.right > view.left && view.bottom > view.top)
    dd_Blit(primary, &view, frame, &view, kBlitFastOpaque);
}

}  // namespace

void gfx_AddDirtyRect(const Rect& rect) {
  const Rect& view = gfx_ViewSurfaces().screenView;
  // Widening to even columns turns left 13, right 17 into 12 and 18; clearing the low bit also
  // rounds negative values down, -3 to -4. Clipping comes afterwards, so an odd view edge wins.
  Rect r{rect.left & ~1, rect.top, (rect.right + 1) & ~1, rect.bottom};
  r.left = std::max(r.left, view.left);
  r.top = std::max(r.top, view.top);
  r.right = std::min(r.right, view.right);
  r.bottom = std::min(r.bottom, view.bottom);
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (g_dirty.currentCount >= kDirtyRectCapacity) {
    // The flag outlives the dropped rectangle until the present falls back to the whole view or
    // gfx_ClearDirtyRects resets it.
    g_dirty.overflow = true;
    return;
  }
  g_dirty.current[g_dirty.currentCount++] = r;
}

// Works on list[0] until it overlaps nothing left, then emits it. Cutting preserves the covered
// area, so later pieces cannot overlap an emitted one. On -1 the output may be partly filled and
// the source is already changed.
int32_t gfx_MergeDirtyRects(int32_t count, Rect* list, int32_t sourceCapacity, Rect* out, int32_t outCapacity) {
  int32_t n = 0;
  int64_t steps = 0;
  auto emit = [&](const Rect& r) {
    if (n >= outCapacity) return false;
    out[n++] = r;
    return true;
  };
  while (count > 0) {
    if (++steps > kMergeStepBudget) return -1;
    if (count == 1) return emit(list[0]) ? n : -1;
    if (count == 2) {
      // Resolving a pair leaves one to three disjoint rectangles, so they can be emitted without
      // another test.
      if (gfx_RectsOverlap(list[0], list[1]) && !Resolve(list, count, 1, sourceCapacity)) return -1;
      for (int32_t i = 0; i < count; ++i)
        if (!emit(list[i])) return -1;
      return n;
    }
    // Zero can mean "no hit" because list[0] is never compared with itself.
    int32_t hit = 0;
    for (int32_t i = 1; i < count && !hit; ++i)
      if (gfx_RectsOverlap(list[0], list[i])) hit = i;
    if (hit) {
      if (!Resolve(list, count, hit, sourceCapacity)) return -1;
      continue;
    }
    if (!emit(list[0])) return -1;
    list[0] = list[--count];
  }
  return n;
}

// The output needs room for count entries, as nothing checks it. Boxes may cover pixels that no
// source rectangle had, and may overlap each other, since a growing box is not compared with those
// already emitted.
int32_t gfx_MergeDirtyRectsBounding(int32_t count, Rect* list, Rect* out) {
  int32_t n = 0;
  while (count > 0) {
    if (count == 1) {
      out[n++] = list[0];
      break;
    }
    if (count == 2) {
      // The final pair is joined only on strict overlap; two that merely share an edge stay
      // separate.
      if (gfx_RectsOverlap(list[0], list[1])) {
        out[n++] = Bounding(list[0], list[1]);
      } else {
        out[n++] = list[0];
        out[n++] = list[1];
      }
      break;
    }
    int32_t hit = 0;
    for (int32_t i = 1; i < count && !hit; ++i)
      if (Touch(list[0], list[i])) hit = i;
    if (hit) {
      list[0] = Bounding(list[0], list[hit]);
      list[hit] = list[--count];
      continue;
    }
    out[n++] = list[0];
    list[0] = list[--count];
  }
  return n;
}

void gfx_SortRectsByTop(Rect* list, int32_t count) {
  for (int32_t i = 1; i < count; ++i) {
    const Rect r = list[i];
    int32_t j = i;
    // The strict comparison stops at an equal top, which keeps equal entries in their order.
    for (; j > 0 && list[j - 1].top > r.top; --j) list[j] = list[j - 1];
    list[j] = r;
  }
}

// Takes the box out of the merged rectangles (which do not overlap each other): a rectangle inside
// it goes, one reaching over its edge keeps only the bands outside it. The exact merge may have cut
// the box into pieces, some shared with rectangles around it. With no room for the bands, a
// rectangle stays whole.
static int32_t CutOut(const Rect& box, Rect* list, int32_t n) {
  for (int32_t i = 0; i < n;) {
    const Rect r = list[i];
    if (!gfx_RectsOverlap(r, box)) {
      ++i;
      continue;
    }
    // At most four bands remain: r {0,0,100,50} with box {20,10,60,40} leaves {0,0,100,10},
    // {0,40,100,50}, {0,10,20,40} and {60,10,100,40}.
    Rect bands[4];
    int32_t count = 0;
    const int32_t top = std::max(r.top, box.top), bottom = std::min(r.bottom, box.bottom);
    if (r.top < box.top) bands[count++] = Rect{r.left, r.top, r.right, box.top};
    if (r.bottom > box.bottom) bands[count++] = Rect{r.left, box.bottom, r.right, r.bottom};
    if (r.left < box.left) bands[count++] = Rect{r.left, top, box.left, bottom};
    if (r.right > box.right) bands[count++] = Rect{box.right, top, r.right, bottom};
    if (n - 1 + count > kDirtyRectCapacity) {
      ++i;
      continue;
    }
    // The index stays put because the rectangle moved into this slot still needs its test.
    list[i] = list[--n];
    for (int32_t b = 0; b < count; ++b) list[n++] = bands[b];  // outside the box: not looked at again
  }
  return n;
}

void gfx_PresentDirtyRects() {
  DirtyLists& d = g_dirty;
  const int32_t previousKept = d.keptCount;
  int32_t n = d.overflow
                  ? -1
                  : gfx_MergeDirtyRects(d.currentCount, d.current, kDirtyRectCapacity, d.merged, kDirtyRectCapacity);
  int32_t m = -1;
  if (n >= 0) {
    d.currentCount = n;
    // Both parts hold at most kDirtyRectCapacity entries, so the union fits. The current list has
    // been consumed by now and can receive the second merge.
    std::copy(d.merged, d.merged + n, d.unionList);
    std::copy(d.kept, d.kept + previousKept, d.unionList + n);
    const int32_t total = n + previousKept;
    const bool byBox = d.hooks.mergeByBoundingBox && d.hooks.mergeByBoundingBox();
    // The bounding merge never yields more rectangles than it is given; the current list has room
    // for one frame's worth, so a larger union falls back to the whole view as well.
    if (byBox)
      m = total <= kDirtyRectCapacity ? gfx_MergeDirtyRectsBounding(total, d.unionList, d.current) : -1;
    else
      m = gfx_MergeDirtyRects(total, d.unionList, kDirtyUnionCapacity, d.current, kDirtyRectCapacity);
  }
  if (n < 0 || m < 0) {
    // Too much changed to track: show the whole view and let the next frame start afresh.
    d.currentCount = 0;
    d.mergedCount = 0;
    d.keptCount = 0;
    d.overflow = false;
    PresentWholeView();
    return;
  }
  // The count and order are set before the hook runs, because the hook may edit this list; the
  // copy below therefore reads d.currentCount again and not m.
  d.currentCount = m;
  gfx_SortRectsByTop(d.current, m);
  // Cleared before the hook and again after use, so only a box named during this present counts.
  d.keepOut = Rect{};
  if (previousKept != 0 && d.hooks.infoBoxMayShow && d.hooks.infoBoxMayShow() && d.hooks.trackInfoBoxDirty)
    d.hooks.trackInfoBoxDirty();
  if (d.keepOut.right > d.keepOut.left) n = CutOut(d.keepOut, d.merged, n);
  d.keepOut = Rect{};
  std::copy(d.merged, d.merged + n, d.kept);
  d.mergedCount = n;
  if (previousKept == 0)
    PresentWholeView();
  else
    gfx_CopyRectsToPrimary(FrameSurface(), d.currentCount, d.current);
  // A frame without rectangles leaves zero here, so the next present blits the whole view.
  d.keptCount = n;
}

void view_RestoreBackgroundRects(Surface* background, int32_t count, const Rect* rects) {
  Surface* frame = FrameSurface();
  if (!background || !frame || count <= 0) return;
  if (!Lock(frame)) return;
  if (!Lock(background)) {
    dd_Unlock(frame);
    return;
  }
  const Rect& world = gfx_ViewSurfaces().world;
  for (int32_t i = count - 1; i >= 0; --i) {
    // Rectangles are in screen pixels and the background in map pixels: with the world view at
    // 300,200, a rectangle at 10,20 reads from 310,220.
    const Rect& r = rects[i];
    CopyPixels(frame, r.left, r.top, background, r.left + world.left, r.top + world.top, r.right - r.left,
               r.bottom - r.top);
  }
  dd_Unlock(background);
  dd_Unlock(frame);
}

void gfx_CopyRectsToPrimary(Surface* surface, int32_t count, const Rect* rects) {
  Surface* primary = dd_PrimarySurface();
  if (!surface || !primary || count <= 0) return;
  if (!Lock(surface)) return;
  // A failed second lock must release the first, or the source surface would stay locked.
  if (!Lock(primary)) {
    dd_Unlock(surface);
    return;
  }
  for (int32_t i = count - 1; i >= 0; --i) {
    const Rect& r = rects[i];
    CopyPixels(primary, r.left, r.top, surface, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  dd_Unlock(primary);
  dd_Unlock(surface);
}

int32_t gfx_DirtyCount() { return g_dirty.currentCount; }
Rect* gfx_DirtyRects() { return g_dirty.current; }
// Changes only the count; an overflow already flagged stays.
void gfx_SetDirtyCount(int32_t count) { g_dirty.currentCount = std::clamp(count, 0, kDirtyRectCapacity); }
void gfx_ClearDirtyRects() {
  // The merged and kept sets stay, since the restore and the next present still need them.
  g_dirty.currentCount = 0;
  g_dirty.overflow = false;
}
const Rect* gfx_MergedDirtyRects(int32_t* count) {
  if (count) *count = g_dirty.mergedCount;
  return g_dirty.merged;
}
void gfx_ClearMergedDirtyRects() { g_dirty.mergedCount = 0; }
void gfx_InvalidateKeptRects() { g_dirty.keptCount = 0; }
int32_t gfx_KeptDirtyCount() { return g_dirty.keptCount; }
void gfx_SetDirtyPresentHooks(const DirtyPresentHooks& hooks) { g_dirty.hooks = hooks; }
void gfx_KeepOutOfNextFrame(const Rect& rect) { g_dirty.keepOut = rect; }
