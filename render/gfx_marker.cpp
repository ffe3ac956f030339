// Marker bitmaps and the facing markers of Defend and Hide orders.
#include "render/gfx_marker.h"

#include <algorithm>

#include "Tools/qd.h"
#include "render/view_coords.h"
#include "render/gfx_dirty.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "shell/app.h"

namespace {

// Draws frames cut from picture strips and places the two facing markers on the view. A MapMarker
// turns a map point into a screen rectangle, slides its source rectangle along the strip to the
// wanted frame, and hands both to MarkerBitmap::Blit, which copies through dd_Blit or tints pixel
// by pixel on locked surfaces. HitTest takes its rectangles from ScreenRects and reads one pixel
// of a second bitmap that holds the hit shape.
bool Empty(const Rect& r) { return r.right - r.left <= 0 || r.bottom - r.top <= 0; }
Rect Moved(const Rect& r, int32_t dx, int32_t dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Locks a surface for the copy unless it is locked already; unlocks only what it locked.
struct HeldPixels {
  Surface* s;
  bool locked = false;
  explicit HeldPixels(Surface* surface) : s(surface) {
    // Pixels already set mean a caller holds the lock, which stays that caller's to release. After
    // a failed lock, users of Row must find pixels null and stop.
    if (s && !s->pixels) locked = dd_Lock(s);
  }
  ~HeldPixels() {
    if (locked) dd_Unlock(s);
  }
  // The pitch counts bytes, so the step to row y is made on a byte pointer before the cast back to
  // 16-bit pixels.
  uint16_t* Row(int32_t y) const {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch));
  }
};

// Cuts two rectangles of the same size by the same amounts until each lies inside its surface;
// false when nothing is left.
bool ClipPair(const Surface& from, const Surface& to, Rect* a, Rect* b) {
  // Each side takes the larger overhang of the two and both rectangles lose it, so pixels keep
  // their partners: left edges -5 and 3 give a cut of 5 and become 0 and 8.
  const int32_t left = std::max({0, -a->left, -b->left});
  const int32_t top = std::max({0, -a->top, -b->top});
  const int32_t right = std::max({0, a->right - from.width, b->right - to.width});
  const int32_t bottom = std::max({0, a->bottom - from.height, b->bottom - to.height});
  *a = Rect{a->left + left, a->top + top, a->right - right, a->bottom - bottom};
  *b = Rect{b->left + left, b->top + top, b->right - right, b->bottom - bottom};
  return !Empty(*a) && !Empty(*b);
}

// Tint colours of the two facing markers, blended by a quarter.
constexpr int32_t kMarkerTint[2][3] = {{0, 125, 255}, {18, 255, 0}};
constexpr float kMarkerTintFactor = 0.25f;

}  // namespace

void gfx_MarkerTintRow(const uint16_t* source, uint16_t* target, int32_t count, uint16_t colourKey, uint16_t tintKey,
                       const TintTable& tint, bool is555) {
  for (int32_t x = 0; x < count; ++x) {
    const uint16_t s = source[x];
    if (s == colourKey) continue;
    if (s == tintKey) {
      // The top bit carries no colour in 5-5-5, so masking it keeps the index within 0 to 32767.
      // An index past the table leaves the target pixel as it was.
      const uint32_t index = is555 ? uint32_t(target[x] & 0x7FFF) : uint32_t(target[x]);
      if (tint.table && index < tint.size) target[x] = tint.table[index];
    } else {
      target[x] = s;
    }
  }
}

MarkerBitmap::MarkerBitmap(int32_t n) : picture(n) {
  const bool is555 = dd_Is555();
  colourKey = is555 ? 0x7FFF : 0xFFFF;
  tintKey = is555 ? 0x7C1F : 0xF81F;
  if (!LoadImage()) app_Shutdown();
}

// The halves are whole numbers, so an odd size sits off centre: size 15 gives -7 to 8, size 60
// gives -30 to 30.
MarkerBitmap::MarkerBitmap(int32_t n, int32_t size) : MarkerBitmap(n) {
  frameRect = Rect{0, 0, size, size};
  centredRect = Moved(frameRect, -(size / 2), -(size / 2));
  frameStep = size;
}

MarkerBitmap::~MarkerBitmap() { FreeImage(); }

bool MarkerBitmap::LoadImage() {
  FreeImage();
  image = gfx_NewPictureSurface(picture);
  return image != nullptr;
}

void MarkerBitmap::FreeImage() {
  gfx_FreeSurface(image);
  image = nullptr;
}

void MarkerBitmap::Blit(DrawingPort* source, DrawingPort* target, const Rect& sourceRect, const Rect& targetRect,
                        const TintTable* tint, int32_t mode) const {
  if (Empty(targetRect) || Empty(sourceRect)) return;
  if (!source) source = image;
  if (!source || !target) return;
  if (mode == kMarkerBlitKeyed || mode == kMarkerBlitPlain) {
    // Only the part inside both surfaces is copied (a frame number from a peer can lie past the strip).
    Rect from = sourceRect, to = targetRect;
    if (!ClipPair(source->surface, target->surface, &from, &to)) return;
    dd_Blit(&target->surface, &to, &source->surface, &from,
            mode == kMarkerBlitKeyed ? kBlitFastSrcKey : kBlitFastOpaque);
  } else if (mode == kMarkerBlitTinted && tint) {
    HeldPixels from(&source->surface), to(&target->surface);
    if (from.s->pixels && to.s->pixels) {
      const bool is555 = dd_Is555();
      // Only the part that lies inside both surfaces is worked.
      const int32_t w = targetRect.right - targetRect.left, h = targetRect.bottom - targetRect.top;
      for (int32_t y = 0; y < h; ++y) {
        const int32_t sy = sourceRect.top + y, ty = targetRect.top + y;
        if (sy < 0 || ty < 0 || sy >= from.s->height || ty >= to.s->height) continue;
        int32_t x0 = 0, x1 = w;
        // x0 and x1 bound the columns that exist on both surfaces: a target at left -10 starts at
        // column 10, and the same offset goes to both row pointers.
        x0 = std::max({x0, -sourceRect.left, -targetRect.left});
        x1 = std::min({x1, from.s->width - sourceRect.left, to.s->width - targetRect.left});
        if (x1 <= x0) continue;
        gfx_MarkerTintRow(from.Row(sy) + sourceRect.left + x0, to.Row(ty) + targetRect.left + x0, x1 - x0, colourKey,
                          tintKey, *tint, is555);
      }
    }
  }
  gfx_AddDirtyRect(targetRect);
}

MapMarker::MapMarker(int32_t variant) {
  const bool hide = variant != 0;
  // The bitmaps are made without a size, so their own frame rectangles stay empty; the marker's
  // frameRect and centredRect are the ones used.
  hitBitmap = std::make_unique<MarkerBitmap>(hide ? kHidePicture : kDefendHitPicture);
  drawBitmap = std::make_unique<MarkerBitmap>(hide ? kHideDrawPicture : kDefendDrawPicture);
  const auto& c = kMarkerTint[hide ? 1 : 0];
  tint.qd_BuildTintTable(c[0], c[1], c[2], kMarkerTintFactor);
}

MapMarker::~MapMarker() {
  for (std::unique_ptr<MarkerBitmap>* bitmap : {&hitBitmap, &drawBitmap}) {
    if (*bitmap) (*bitmap)->FreeImage();
    bitmap->reset();
  }
  tint.table.reset();
  tint.size = 0;
}

void MapMarker::Draw(int32_t mapX, int32_t mapY, int32_t n, DrawingPort* target) const {
  int32_t px = 0, py = 0;
  view_MapToScreen(mapX, mapY, &px, &py);
  const Rect at = Moved(centredRect, px, py);
  Rect rect = at;
  if (view_ZoomedOutShown()) {
    Rect area{};
    view_ZoomedOutRect(&area.left, &area.top, &area.right, &area.bottom);
    if (!view_FitRectInRect(area, at, &rect)) return;
  } else if (const Rect& view = view_Coords().screen; !view_FitRectInRect(view, at, &rect)) {
    // Wholly off the view: drawn against the edge it lies beyond.
    const int32_t dy = at.top < view.top ? view.top - at.top : at.bottom > view.bottom ? view.bottom - at.bottom : 0;
    // The shift lines the marker up with the edge it passed: with the view at 0 to 640, a left of
    // -80 gives 80, and a right of 700 gives -60.
    const int32_t dx = at.left < view.left ? view.left - at.left : at.right > view.right ? view.right - at.right : 0;
    rect = Moved(at, dx, dy);
  }
  // Frames lie side by side in the strip, so frame 3 covers columns 180 to 239.
  const Rect source = Moved(frameRect, n * kFacingFrameWidth, 0);
  drawBitmap->Blit(nullptr, target, source, rect, &tint, kMarkerBlitTinted);
}

bool MapMarker::ScreenRects(int32_t mapX, int32_t mapY, int32_t n, Rect* target, Rect* source) const {
  int32_t px = 0, py = 0;
  view_MapToScreen(mapX, mapY, &px, &py);
  const Rect rect = Moved(centredRect, px, py);
  *source = Moved(frameRect, n * kFacingFrameWidth, 0);
  if (view_ZoomedOutShown()) {
    Rect area{};
    view_ZoomedOutRect(&area.left, &area.top, &area.right, &area.bottom);
    return view_FitRectInRect(area, rect, target);
  }
  if (!view_ClipRectToView(rect, target)) return false;
  // The source loses what the target lost, so the visible part keeps its own pixels: a rectangle
  // at -20 cut to 0 moves the source's left edge 20 columns in.
  source->left += target->left - rect.left;
  source->top += target->top - rect.top;
  source->right -= rect.right - target->right;
  source->bottom -= rect.bottom - target->bottom;
  return true;
}

bool MapMarker::HitTest(int32_t mapX, int32_t mapY, int32_t testX, int32_t testY, int32_t n) const {
  Rect target{}, source{};
  if (!ScreenRects(mapX, mapY, n, &target, &source)) return false;
  int32_t qx = 0, qy = 0;
  view_MapToScreen(testX, testY, &qx, &qy);
  if (qx < target.left || qx >= target.right || qy < target.top || qy >= target.bottom) return false;
  DrawingPort* image = hitBitmap->image;
  if (!image) return false;
  // The offset inside the visible rectangle is carried over to the strip, which works because
  // target and source were cut alike.
  const int32_t x = source.left + qx - target.left, y = source.top + qy - target.top;
  HeldPixels held(&image->surface);
  if (!held.s->pixels || x < 0 || y < 0 || x >= held.s->width || y >= held.s->height) return false;
  return held.Row(y)[x] != hitBitmap->colourKey;
}
