// The battle map view: scrolling, positions as pixels and the drawing primitives.
#include "render/view_map.h"
#include "map/map.h"
#include "render/gfx_marker.h"
#include "render/gfx_anim.h"

#include "render/view_coords.h"

#include <algorithm>
#include <cstdlib>

#include "Tools/qd.h"
#include "map/map_types.h"
#include "render/gfx_dirty.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/spr_blit.h"
#include "render/spr_bank.h"
#include "render/spr_soldier.h"
#include "render/fx_effect.h"
#include "render/gfx_quad.h"
#include "render/spr_vehicle.h"
#include "render/view_frame.h"
#include "shell/colour.h"
#include "data/game_types.h"
#include "shell/sndthread.h"
#include "shell/ui_text.h"

// A row is a cycle length and a mask over that cycle; view_DrawTracer paints where the mask holds
// 1 and skips where it holds 0. Row 1 repeats after 8 points and paints the first, second and
// fourth; row 0 is a solid line and the fallback for an index out of range.
const DashPattern kDashPatterns[kDashPatternRows] = {
    {1, {1}},
    {8, {1, 1, 0, 1, 0, 0, 0, 0}},
    {6, {1, 1, 0, 0, 0, 0}},
    {10, {1, 1, 0, 0, 0, 1, 1, 1, 0, 0}},
    {10, {1, 1, 1, 0, 0, 0, 1, 1, 0, 0}},
};

namespace {

constexpr int32_t kTilePixels = 40;

int32_t g_mapWidth = 0;
int32_t g_mapHeight = 0;
ViewScrollHooks g_scrollHooks;

Surface* FrameSurface() {
  DrawingPort* port = gfx_ViewSurfaces().frame;
  return port ? &port->surface : nullptr;
}

void AddDirty(const Rect& r) {
  if (gfx_DirtyRectMode()) gfx_AddDirtyRect(r);
}

// Writes one pixel when it lies on the surface.
inline void Put(Surface* s, int32_t x, int32_t y, uint16_t pixel) {
  if (x < 0 || y < 0 || x >= s->width || y >= s->height) return;
  reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch))[x] = pixel;
}

int32_t Sign(int32_t v) { return v < 0 ? -1 : 1; }

// The midpoint walk from (x0, y0) to (x1, y1); visit(x, y, index) returns false to stop.
template <typename Visit>
void MidpointWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit visit) {
  // Walks L + 1 points with both ends included, one step along the longer axis per turn, and a
  // step along the shorter axis when e reaches 0. From (0, 0) to (4, 2), e starts at 0 and the
  // points are (0, 0), (1, 1), (2, 1), (3, 2), (4, 2). Equal ends give one visit.
  const int32_t ax = std::abs(x1 - x0), ay = std::abs(y1 - y0);
  const bool horizontal = ax > ay;
  const int32_t L = horizontal ? ax : ay, S = horizontal ? ay : ax;
  const int32_t sx = Sign(x1 - x0), sy = Sign(y1 - y0);
  int32_t x = x0, y = y0, e = 2 * S - L;
  for (int32_t i = 0; i <= L; ++i) {
    if (!visit(x, y, i)) return;
    if (e >= 0) {
      if (horizontal)
        y += sy;
      else
        x += sx;
      e -= 2 * L;
    }
    if (horizontal)
      x += sx;
    else
      y += sy;
    e += 2 * S;
  }
}

// The thick line's walk; colourAt gives the pixel for the walk's point (x along the longer axis
// when mostly horizontal, y when mostly vertical).
template <typename ColourAt>
void ThickWalk(Surface* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColourAt colourAt) {
  // Paints a brush, not a point: 2 wide and 3 high on a mostly horizontal line, 3 wide and 1 high
  // on the others. The walk starts one column before the start, so (10, 20) to (14, 20) fills
  // columns 9 to 15 and rows 19 to 21.
  const bool right = x1 >= x0, down = y1 >= y0;
  const int32_t ax = std::abs(x1 - x0), ay = std::abs(y1 - y0);
  const int32_t sx = right ? 1 : -1, sy = down ? 1 : -1;
  int32_t x = right ? x0 - 1 : x0 + 1;
  int32_t y = y0;
  if (ax > ay) {
    const int32_t L = ax, S = ay;
    int32_t e = -L - 2 * S;
    for (;;) {
      const int32_t first = down ? y - 1 : y + 1;
      // Ends a sloping line once the brush's first row reaches the end row; the other way out is
      // the exact match on x1, which is sure to come since x moves by one toward it.
      if (down ? first >= y1 : first <= y1) break;
      const uint16_t pixel = colourAt(x, y);
      for (int32_t r = 0; r < 3; ++r) {
        Put(s, x, first + r, pixel);
        Put(s, x + 1, first + r, pixel);
      }
      if (x == x1) break;
      x += sx;
      e += 2 * S;
      if (e >= 0) y += sy, e -= 2 * L;
    }
  } else {
    const int32_t L = ay, S = ax;
    int32_t e = -L - 2 * S;
    for (;;) {
      if (right ? x >= x1 : x <= x1) break;
      const uint16_t pixel = colourAt(x, y);
      for (int32_t c = 0; c < 3; ++c) Put(s, x + c, y, pixel);
      if (y == y1) break;
      y += sy;
      e += 2 * S;
      if (e >= 0) x += sx, e -= 2 * L;
    }
  }
}

// The clamps of thick lines to the screen view; the dirty rectangles of the line's box.
void ClampThick(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  const Rect& v = gfx_ViewSurfaces().screenView;
  // The ends are moved, each on its own, and the line is not cut, so one running far outside is
  // drawn at another slope. In a view 640 wide an x of 700 becomes 636 at the start and 638 at the
  // end, which leaves room for the brush.
  if (*x0 < 0) *x0 = 1;
  if (*x0 >= v.right - 3) *x0 = v.right - 4;
  if (*x1 <= 0) *x1 = 1;
  if (*x1 >= v.right - 3) *x1 = v.right - 2;
  *y0 = std::clamp(*y0, 1, std::max(1, v.bottom - 2));
  *y1 = std::clamp(*y1, 0, std::max(0, v.bottom - 2));
}

void DirtyThick(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t limit) {
  if (!gfx_DirtyRectMode()) return;
  const Rect box{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  if (gfx_DirtyCount() < limit) {
    // The direction test is true when x and y change in the same sense, so the line runs between
    // the box's top left and bottom right. (100, 50) to (20, 90) gives false, and the pieces
    // follow the other diagonal.
    view_DirtyLinePieces(box, (x1 - x0 >= 0) == (y1 - y0 >= 0));
  } else {
    gfx_AddDirtyRect(Rect{box.left - 4, box.top - 4, box.right + 4, box.bottom + 4});
  }
}

bool PositionHook(int16_t tile, uint8_t element, int32_t* x, int32_t* y) {
  map_PositionToPixel(tile, static_cast<int8_t>(element), x, y);
  return true;
}

void PaintSprite(const DrawItem& item) {
  if (item.kind == kDrawTintedSpriteFrame) {
    view_DrawSpriteFrameEx(item.spriteSet, item.frame, item.x, item.y, item.blitMode, item.outline, item.tint);
  } else {
    view_DrawSpriteFrame(item.spriteSet, item.frame, item.x, item.y, item.blitMode, item.outline);
  }
}

// The passes unlock only what they locked themselves; a surface the caller holds stays locked.
bool g_frameLockedHere = false;
bool LockFramePixels() {
  Surface* s = FrameSurface();
  g_frameLockedHere = false;
  if (!s) return false;
  if (s->pixels) return true;
  g_frameLockedHere = dd_Lock(s) && s->pixels != nullptr;
  return g_frameLockedHere;
}
void UnlockFramePixels() {
  Surface* s = FrameSurface();
  if (s && g_frameLockedHere) {
    dd_Unlock(s);
    // A null pixel pointer is how this code tells an unlocked surface; left set, a later pass
    // would take the surface as locked and write through an old pointer.
    s->pixels = nullptr;
  }
  g_frameLockedHere = false;
}

// Where a sprite frame lands on the screen; false when the slot has no such frame.
bool PlaceFrame(int32_t set, int32_t frame, int32_t x, int32_t y, SpriteFrame* f, Rect* box) {
  if (!spr_GetFrame(set, frame, f)) return false;
  const Rect& w = gfx_ViewSurfaces().world;
  // Map point to screen, less the frame's hot spot: x 500 with the viewport's left at 300 and hotX
  // 12 gives 188. The box is marked dirty here, so the callers need not do it.
  const int32_t sx = x - w.left - f->hotX, sy = y - w.top - f->hotY;
  *box = Rect{sx, sy, sx + f->width, sy + f->rows};
  AddDirty(*box);
  return true;
}

// The blitters' clip limits: the view's right and bottom, never past the surface.
void ClipLimits(const Surface* s, int32_t* clipW, int32_t* clipH) {
  const Rect& v = gfx_ViewSurfaces().screenView;
  *clipW = std::min(v.right, s->width);
  *clipH = std::min(v.bottom, s->height);
}

}  // namespace

// The viewport's right and bottom are pulled in to the new map but its left and top stay, and it
// is not widened again for a larger map. view_ScrollBy takes its limits from this extent, so it
// must be set first.
void view_SetMapExtent(int32_t columns, int32_t rows) {
  g_mapWidth = std::max(columns, 0) * kTilePixels;
  g_mapHeight = std::max(rows, 0) * kTilePixels;
  Rect& w = gfx_ViewSurfaces().world;
  w.right = std::min(w.right, g_mapWidth);
  w.bottom = std::min(w.bottom, g_mapHeight);
}
int32_t view_MapWidth() { return g_mapWidth; }
int32_t view_MapHeight() { return g_mapHeight; }

void view_SetScrollHooks(const ViewScrollHooks& hooks) { g_scrollHooks = hooks; }

bool view_ScrollBy(int32_t dx, int32_t dy) {
  // Asked before the step is limited, so the lesson engine hears of a step even when the map's
  // edge would have stopped it.
  if (g_scrollHooks.lessonRefusesScroll && g_scrollHooks.lessonRefusesScroll()) return false;
  Rect& w = gfx_ViewSurfaces().world;
  if (dx < 0 && w.left + dx < 0) dx = -w.left;
  // On a map 1600 wide with the viewport's right edge at 1590, a step of 40 becomes 10 and the
  // viewport keeps its size. At the edge the step becomes 0, and with both steps at 0 the call
  // returns false without telling anyone.
  if (dx > 0 && w.right + dx > g_mapWidth) dx = g_mapWidth - w.right;
  if (dy < 0 && w.top + dy < 0) dy = -w.top;
  if (dy > 0 && w.bottom + dy > g_mapHeight) dy = g_mapHeight - w.bottom;
  if (dx == 0 && dy == 0) return false;
  w.left += dx, w.right += dx, w.top += dy, w.bottom += dy;
  view_Coords().mapLeft = w.left;  // the interface's conversions follow the viewport
  view_Coords().mapTop = w.top;
  if (g_soundListener) g_soundListener->SetView(&w);
  if (g_scrollHooks.viewMoved) g_scrollHooks.viewMoved();
  // The picture has shifted under the rectangles kept from the last frame, so they no longer mark
  // what must be repaired.
  gfx_InvalidateKeptRects();
  return true;
}

void view_InstallMapViewPainters() {
  DrawListPainters p;
  p.lockFramePixels = &LockFramePixels;
  p.unlockFramePixels = &UnlockFramePixels;
  p.spriteFrame = &PaintSprite;
  p.texturedQuad = [](const DrawItem& item) {
    gfx_DrawTexturedQuad(item.quad, item.x, item.y, int32_t(item.blitMode), kPlaceView);
  };
  p.tracer = [](const DrawItem& item) { view_DrawTracer(item); };
  p.text = [](const DrawItem& item) { view_DrawTextItem(item); };
  p.marker = [](const DrawItem& item) { view_DrawMarker(item.code, 0, item.x, item.y); };
  p.icon = [](const DrawItem& item) { view_DrawIcon(item.iconSet, item.x, item.y, item.code); };
  gfx_SetDrawListPainters(p);
  SoldierSpriteHooks hooks;
  hooks.positionToPixel = &PositionHook;
  hooks.tickFraction = &gfx_GetTickFraction;
  hooks.vehicleFiring = &spr_VehicleFiring;
  hooks.shotEffect = [](int32_t muzzle, int32_t facing, int32_t x, int32_t y) {
    fx_SpawnShotEffect(x, y, facing, muzzle);
  };
  hooks.flameJet = [](AnimationObject* sprite, float angle, int32_t length) {
    if (sprite) fx_StartFlameJet(sprite->x, sprite->y, angle, length);
  };
  spr_SetSoldierSpriteHooks(hooks);
}

void view_DrawSpriteFrame(int32_t set, int32_t frame, int32_t x, int32_t y, uint32_t blitMode, uint16_t outline) {
  SpriteFrame f;
  Rect box{};
  if (!PlaceFrame(set, frame, x, y, &f, &box)) return;
  Surface* s = FrameSurface();
  // The pixels must be locked by the caller; otherwise the frame is not drawn, though its box has
  // been marked dirty. Modes above 2 draw nothing either.
  if (!s || !s->pixels || blitMode > 2) return;
  const Rect& v = gfx_ViewSurfaces().screenView;
  int32_t clipW = 0, clipH = 0;
  ClipLimits(s, &clipW, &clipH);
  // The plain blitters get no clip limits, so they may run only when the whole box lies in the
  // view; one column over the edge sends the frame to the clipped ones.
  const bool inside = box.left >= v.left && box.top >= v.top && box.right <= clipW && box.bottom <= clipH;
  const auto pitch = static_cast<uint16_t>(s->pitch);
  if (inside) {
    if (blitMode == 0) spr_BlitRle(f.rows, box.left, box.top, f.rowTable, s->pixels, pitch, outline);
    if (blitMode == 1) spr_BlitRleBlend(f.rows, box.left, box.top, f.rowTable, s->pixels, pitch, outline);
    if (blitMode == 2) spr_BlitRleDim(f.rows, box.left, box.top, f.rowTable, s->pixels, pitch, outline);
    return;
  }
  if (blitMode == 0)
    spr_BlitRleClipped(f.width, f.rows, box.left, box.top, f.rowTable, s->pixels, pitch, clipW, clipH, outline);
  if (blitMode == 1)
    spr_BlitRleBlendClipped(f.width, f.rows, box.left, box.top, f.rowTable, s->pixels, pitch, clipW, clipH, outline);
  if (blitMode == 2)
    spr_BlitRleDimClipped(f.width, f.rows, box.left, box.top, f.rowTable, s->pixels, pitch, clipW, clipH, outline);
}

void view_DrawSpriteFrameEx(int32_t set, int32_t frame, int32_t x, int32_t y, uint32_t blitMode, uint16_t outline,
                            int16_t tint) {
  SpriteFrame f;
  Rect box{};
  if (!PlaceFrame(set, frame, x, y, &f, &box)) return;
  Surface* s = FrameSurface();
  const uint32_t* record = spr_RunTintRecord(tint);
  if (!s || !s->pixels || blitMode > 2 || !record) return;
  int32_t clipW = 0, clipH = 0;
  ClipLimits(s, &clipW, &clipH);
  const auto pitch = static_cast<uint16_t>(s->pitch);
  if (dd_Is555()) {
    spr_BlitRleTinted555(f.width, f.rows, box.left, box.top, f.rowTable, s->pixels, pitch, clipW, clipH, outline,
                         record);
  } else {
    spr_BlitRleTinted565(f.width, f.rows, box.left, box.top, f.rowTable, s->pixels, pitch, clipW, clipH, outline,
                         record);
  }
}

void view_DrawTracer(const DrawItem& item) {
  const Rect& w = gfx_ViewSurfaces().world;
  const Rect& v = gfx_ViewSurfaces().screenView;
  const int32_t x0 = item.x - w.left, y0 = item.y - w.top;
  const int32_t x1 = item.x2 - w.left, y1 = item.y2 - w.top;
  if ((x0 <= 0 && x1 <= 0) || (y0 <= 0 && y1 <= 0)) return;
  if ((x0 >= v.right - 1 && x1 >= v.right - 1) || (y0 >= v.bottom - 1 && y1 >= v.bottom - 1)) return;
  AddDirty(Rect{std::min(x0, x1) - 1, std::min(y0, y1) - 1, std::max(x0, x1) + 1, std::max(y0, y1) + 1});
  Surface* s = FrameSurface();
  if (!s) return;
  // True when the surface came in unlocked; the unlock at the end then undoes just this lock and
  // leaves a caller's own in place.
  const bool locked = s->pixels == nullptr;
  if (locked && (!dd_Lock(s) || !s->pixels)) return;

  const DashPattern& pattern = kDashPatterns[item.pattern < uint32_t(kDashPatternRows) ? item.pattern : 0];
  // The item carries its colour as a pixel; the alternating line is the one in palette colour 88.
  const bool alternate = item.colour == qd_PaletteColor16(kTracerAlternateColour);
  const uint16_t own = item.colour;
  const uint16_t altA = qd_PaletteColor16(255), altB = qd_PaletteColor16(24);
  int32_t written = 0;
  int32_t counter = 1;
  MidpointWalk(x0, y0, x1, y1, [&](int32_t x, int32_t y, int32_t) {
    // Returning false ends the whole walk at the first point on or past the view's border, not
    // just that pixel.
    if (x < 1 || x >= v.right - 1 || y <= 0 || y >= v.bottom - 1) return false;
    if (pattern.mask[counter - 1]) {
      uint16_t pixel = own;
      // In the alternating line the first painted pixel has colour 88, the next 255, the next 24,
      // then 255 and 24 in turn. The count is of painted pixels, so gaps in the pattern do not
      // disturb the turn.
      if (alternate) pixel = written == 0 ? qd_PaletteColor16(88) : (written % 2 ? altA : altB);
      Put(s, x, y, pixel);
      ++written;
    }
    if (++counter > pattern.length) counter = 1;
    return true;
  });
  if (locked) dd_Unlock(s);
}

void view_WorldOrigin(int32_t* x, int32_t* y) {
  const Rect& w = gfx_ViewSurfaces().world;
  *x = w.left, *y = w.top;
}

bool view_PointInView(int32_t x, int32_t y) {
  const Rect& v = gfx_ViewSurfaces().screenView;
  return x >= v.left && x < v.right && y >= v.top && y < v.bottom;
}

void view_DrawThickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
  const Rect& v = gfx_ViewSurfaces().screenView;
  if (v.right <= 4 || v.bottom <= 2) return;
  ClampThick(&x0, &y0, &x1, &y1);
  DirtyThick(x0, y0, x1, y1, kThickLineDirtyLimit);
  Surface* s = FrameSurface();
  if (!s || !s->pixels) return;
  const uint16_t pixel = qd_PaletteColor16(colour);
  ThickWalk(s, x0, y0, x1, y1, [pixel](int32_t, int32_t) { return pixel; });
}

// The end comes first in the parameters and the start second. The walk begins in c1, changes to c2
// when it reaches p and to c3 at q: a fire line that starts elsewhere runs in 28, then 88, then
// 92. A start already on p keeps one colour throughout.
void view_DrawPatternLine(int32_t x1, int32_t y1, int32_t x0, int32_t y0, int32_t px, int32_t py, int32_t qx,
                          int32_t qy, int32_t orderKind) {
  // Compared with the ends as given; after ClampThick has moved them, a start at p near the border
  // might no longer match.
  const bool startsAtP = x0 == px && y0 == py;
  const bool startsAtQ = x0 == qx && y0 == qy;
  const bool pIsQ = px == qx && py == qy;
  int32_t c1, c2, c3;
  if (orderKind == kOrderKindFire) {
    if (startsAtP)
      c1 = c2 = c3 = 88;
    else if (startsAtQ)
      c1 = 92, c2 = 88, c3 = 92;
    else if (pIsQ)
      c1 = 28, c2 = c3 = 88;
    else
      c1 = 28, c2 = 88, c3 = 92;
  } else {
    if (startsAtP)
      c1 = c2 = c3 = 40;
    else if (startsAtQ || pIsQ)
      c1 = 44, c2 = c3 = 40;
    else
      c1 = 44, c2 = 40, c3 = 44;
  }
  const Rect& v = gfx_ViewSurfaces().screenView;
  if (v.right <= 4 || v.bottom <= 2) return;
  const bool horizontal = std::abs(x1 - x0) > std::abs(y1 - y0);
  ClampThick(&x0, &y0, &x1, &y1);
  DirtyThick(x0, y0, x1, y1, kPatternLineDirtyLimit);
  Surface* s = FrameSurface();
  if (!s || !s->pixels) return;
  const uint16_t p1 = qd_PaletteColor16(c1), p2 = qd_PaletteColor16(c2), p3 = qd_PaletteColor16(c3);
  uint16_t current = p1;
  const int32_t pAxis = horizontal ? px : py, qAxis = horizontal ? qx : qy;
  ThickWalk(s, x0, y0, x1, y1, [&](int32_t x, int32_t y) {
    const int32_t at = horizontal ? x : y;
    if (at == pAxis) current = p2;
    // Tested second, so where p and q share the axis coordinate, q's colour wins.
    if (at == qAxis) current = p3;
    return current;
  });
}

void view_DirtyLinePieces(const Rect& box, bool downward) {
  const int32_t width = box.right - box.left, height = box.bottom - box.top;
  const int32_t longer = std::max(width, height), shorter = std::min(width, height);
  // Measures the line in 16-pixel units: 100 by 40 gives (100 + 20) / 16 = 7.5, so 8 pieces of
  // about 13.3 by 5.3 before their margins. Under 1 the whole box is marked, which also keeps a
  // box of no size from dividing by zero.
  const double n = (longer + shorter / 2.0) / 16.0;
  if (n < 1.0) {
    gfx_AddDirtyRect(box);
    return;
  }
  const double stepX = width / n, stepY = height / n;
  double x = box.left, y = downward ? box.top : box.bottom;
  const int32_t pieces = static_cast<int32_t>(n) + 1;
  for (int32_t i = 0; i < pieces; ++i) {
    if (downward) {
      gfx_AddDirtyRect(Rect{int32_t(x - 4), int32_t(y - 3), int32_t(x + stepX + 5), int32_t(y + stepY + 5)});
      y += stepY;
    } else {
      gfx_AddDirtyRect(Rect{int32_t(x - 3), int32_t(y - stepY - 4), int32_t(x + stepX + 5), int32_t(y + 5)});
      y -= stepY;
    }
    x += stepX;
  }
}

void gfx_DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour, Surface* surface) {
  if (!surface || !surface->pixels) return;
  if (surface == FrameSurface())
    AddDirty(Rect{std::min(x0, x1) - 1, std::min(y0, y1) - 1, std::max(x0, x1) + 1, std::max(y0, y1) + 1});
  const int32_t right = surface->width, bottom = surface->height;
  if (x0 <= 0) x0 = 1;
  if (y0 <= 0) y0 = 1;
  if (x1 <= 0) x1 = 1;
  if (x1 >= right) x1 = right - 1;
  y1 = std::clamp(y1, 0, bottom);
  const uint16_t pixel = qd_PaletteColor16(colour);
  const bool runRight = x1 >= x0, runDown = y1 >= y0;
  const int32_t sx = runRight ? 1 : -1, sy = runDown ? 1 : -1;
  const int32_t ax = std::abs(x1 - x0), ay = std::abs(y1 - y0);
  if (ax > ay) {
    const int32_t L = ax, S = ay;
    const int32_t points = L + 1 + (runRight && runDown ? 1 : 0);
    // Flat lines start one row off and their first step comes late, so (10, 20) to (14, 20) paints
    // row 19, columns 10 to 15, the extra column coming from the added point. Steep lines begin at
    // y0 itself. A change here moves what gfx_DrawFrameRect and gfx_DrawBar paint.
    int32_t x = x0, y = runDown ? y0 - 1 : y0 + 1, e = -L - 2 * S;
    for (int32_t i = 0; i < points; ++i) {
      if (!(runRight && runDown && y >= y1) && y < bottom) Put(surface, x, y, pixel);
      x += sx;
      e += 2 * S;
      if (e >= 0) y += sy, e -= 2 * L;
    }
  } else {
    const int32_t L = ay, S = ax;
    int32_t x = x0, y = y0, e = -L - 2 * S;
    for (int32_t i = 0; i <= L; ++i) {
      if (runRight ? x > x1 : x < x1) break;
      Put(surface, x, y, pixel);
      y += sy;
      e += 2 * S;
      if (e >= 0) x += sx, e -= 2 * L;
    }
  }
}

// With gfx_DrawLine's row offset, a rectangle of 10, 20, 30, 40 is framed in columns 10 to 30 and
// rows 19 to 39. The verticals end at bottom - 1, the row in which the bottom line is painted.
void gfx_DrawFrameRect(const Rect& r, int32_t colour, Surface* surface) {
  gfx_DrawLine(r.left, r.top, r.right - 1, r.top, colour, surface);
  gfx_DrawLine(r.left, r.bottom, r.right - 1, r.bottom, colour, surface);
  gfx_DrawLine(r.left, r.top, r.left, r.bottom - 1, colour, surface);
  gfx_DrawLine(r.right, r.top, r.right, r.bottom - 1, colour, surface);
}

void gfx_DrawBar(int32_t x, int32_t y, int32_t size, int32_t colour, Surface* surface) {
  // With size 8 at (100, 50), left is 98 and the rows asked for are 46 to 53; gfx_DrawLine paints
  // them one higher.
  const int32_t left = x - size / 4;
  for (int32_t i = 0; i < size; ++i) {
    const int32_t row = y - 2 * (size / 4) + i;
    gfx_DrawLine(left, row, left + size / 2, row, colour, surface);
  }
}

namespace {

// Measures with the current port's font, so the text style must be set before the call. The text
// stands on y and rises from it; the extra pixel at the left and the rows below leave room for the
// shadow at x - 1, y + 1.
Rect TextBox(const char* text, int32_t x, int32_t y) {
  const DrawingPort* port = qd_CurrentPort();
  const int32_t height = port ? port->fontSize : 0;
  const int32_t width = qd_StringWidth(text);
  return Rect{x - 1, y - height - 1, x + width + 2, y + 3};
}

// The 5-bit (or, for green on 5-6-5, 6-bit) channels of a display pixel.
void Channels(uint16_t p, bool is555, int32_t* r, int32_t* g, int32_t* b) {
  if (is555) {
    *r = (p >> 10) & 31, *g = (p >> 5) & 31, *b = p & 31;
  } else {
    *r = (p >> 11) & 31, *g = (p >> 5) & 63, *b = p & 31;
  }
}
uint16_t Pack(int32_t r, int32_t g, int32_t b, bool is555) {
  return is555 ? uint16_t(r << 10 | g << 5 | b) : uint16_t(r << 11 | g << 5 | b);
}
uint16_t Scale(uint16_t screen, int32_t c, bool is555) {
  int32_t r, g, b;
  Channels(screen, is555, &r, &g, &b);
  return Pack(r * c / 32, g * c / 32, b * c / 32, is555);
}

}  // namespace

namespace {
inline uint16_t BlendEffect(uint32_t effect, uint16_t screen, bool is555) {
  // The top byte picks the blend. 32 leaves the screen; above 32 the screen is dimmed to the
  // remainder's share, so 48 gives 16/32 and 64 gives black; 0 writes the colour outright; 1 to 31
  // adds the colour to the screen scaled by that share.
  const uint32_t code = effect >> 24;
  if (code == 32) return screen;
  if (code > 32) return Scale(screen, int32_t(code % 32), is555);
  const int32_t r = effect & 31, b = (effect >> 16) & 31;
  const int32_t g = is555 ? (effect >> 8) & 31 : int32_t(((effect >> 8) & 31) << 1 | ((effect >> 7) & 1));
  const uint16_t colour = Pack(r, g, b, is555);
  if (code == 0) return colour;
  // The packed pixels are added as whole numbers, so the image's colour must leave room in each
  // channel; a sum too large would carry into the next one.
  return uint16_t(colour + Scale(screen, int32_t(code), is555));
}
}  // namespace

uint16_t view_BlendEffectPixel(uint32_t effect, uint16_t screen, bool is555) {
  return BlendEffect(effect, screen, is555);
}

void view_BlitTerrainImage(Surface* surface, int32_t x, int32_t y, const TerrainImage& image) {
  if (!surface || image.width <= 0 || image.height <= 0 || !image.pixels) return;
  const Rect& v = gfx_ViewSurfaces().screenView;
  const Rect box{x - image.originX, y - image.originY, x - image.originX + image.width,
                 y - image.originY + image.height};
  const Rect clip{std::max({box.left, v.left, 0}), std::max({box.top, v.top, 0}),
                  std::min({box.right, v.right, surface->width}), std::min({box.bottom, v.bottom, surface->height})};
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  const bool lockedHere = surface->pixels == nullptr;
  if (lockedHere && (!dd_Lock(surface) || !surface->pixels)) return;
  const bool is555 = dd_Is555();
  for (int32_t row = clip.top; row < clip.bottom; ++row) {
    auto* line =
        reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(surface->pixels) + size_t(row) * size_t(surface->pitch));
    // Skips the part cut off at the top and left: in an image 20 wide, 3 rows and 5 columns in,
    // the offset is (3 * 20 + 5) * 4 = 260 bytes.
    const uint8_t* p = image.pixels + (size_t(row - box.top) * size_t(image.width) + size_t(clip.left - box.left)) * 4;
    for (int32_t col = clip.left; col < clip.right; ++col, p += 4) {
      if (p[3] == 32) continue;  // transparent
      const uint32_t effect = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      line[col] = BlendEffect(effect, line[col], is555);
    }
  }
  if (lockedHere) dd_Unlock(surface);
  AddDirty(clip);
}

void view_DrawTerrainImage(Surface* surface, int32_t x, int32_t y, int32_t image) {
  TerrainImage decoded;
  if (view_TerrainImage(image, &decoded)) view_BlitTerrainImage(surface, x, y, decoded);
}

void view_DrawMarker(uint16_t code, uint16_t, int32_t x, int32_t y) {
  int32_t sx = 0, sy = 0;
  view_MapToScreen(x, y, &sx, &sy);
  Rect clipped{};
  if (!view_ClipRectToView(Rect{sx, sy, sx + 17, sy + 17}, &clipped)) return;
  if (clipped.bottom - clipped.top <= 0 || clipped.right - clipped.left < 2) return;
  const GameRecord* game = g_game.record.get();
  // The images for local side 1 start at 41, those for another side or no game at 16; code 40 then
  // picks 43 or 18, and a code not listed keeps the first image.
  int32_t image = game && game->settings.localSide == 1 ? 41 : 16;
  if (code == 24) image += 1;
  if (code == 40) image += 2;
  if (code == 56) image += 3;
  if (code == 88) image += 4;
  view_DrawTerrainImage(FrameSurface(), sx, sy, image);
}

void view_DrawIcon(uint32_t iconSet, int32_t x, int32_t y, uint16_t image) {
  int32_t sx = 0, sy = 0;
  view_MapToScreen(x, y, &sx, &sy);
  view_DrawTerrainImage(FrameSurface(), sx, sy, iconSet ? image : image + 25);
}

void view_DrawTextItem(const DrawItem& item) {
  if (item.colour != 0) {
    qd_UseTextStyle(2);
    qd_SetFontSize(item.fontSize);
  } else {
    qd_UseTextStyle(1);
  }
  const Rect& w = gfx_ViewSurfaces().world;
  // Held at 1 so the shadow, drawn one pixel to the left, does not fall at a negative x.
  const int32_t x = std::max(item.x - w.left, 1), y = item.y - w.top;
  AddDirty(TextBox(item.text, x, y));
  ui_DrawText(item.text, x - 1, y + 1, kPaletteBlack);
  ui_DrawText(item.text, x, y, item.colour);
}

void gfx_DirtyTextRect(const char* text, int32_t x, int32_t y) {
  if (gfx_DirtyRectMode()) gfx_AddDirtyRect(TextBox(text, std::max(x, 0), y));
}

void view_DrawDottedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
  // The margin of 3 is there because a dot is a 3 by 3 square that reaches past its point.
  AddDirty(Rect{std::min(x0, x1) - 3, std::min(y0, y1) - 3, std::max(x0, x1) + 3, std::max(y0, y1) + 3});
  const int32_t bottomLimit = gfx_ViewSurfaces().screenView.bottom - 4;
  DrawingPort* port = qd_CurrentPort();
  if (!port || !qd_BeginDraw()) return;
  MidpointWalk(x0, y0, x1, y1, [&](int32_t x, int32_t y, int32_t i) {
    // With a view bottom of 480 the limit is 476, so the lowest dot covers rows 476 to 478 and
    // stays inside the view.
    if (y > bottomLimit) return false;
    if (i % 2 == 0) qd_FillRectIndex(Rect{x, y, x + 3, y + 3}, colour, port);
    return true;
  });
  qd_EndDraw();
}
