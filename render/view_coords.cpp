// The battle view's coordinates and the conversions between screen points, map pixels and map cells.
#include "render/view_coords.h"

#include <algorithm>

#include "map/map_types.h"

namespace {

// Converts points by way of one shared view state and a replaceable set of callbacks. The point
// conversions ask the callbacks first and fall back to scroll and scale arithmetic when the
// zoomed-out map is not shown. The split into tile and element uses the scroll arithmetic alone,
// and the rectangle helpers at the end clamp, clip or shift.
constexpr int32_t kTilePixels = 40;

BattleViewCoords g_view;
ViewCoordServices g_services = view_DefaultCoordServices();

bool NotShown() { return false; }
void NoConvert(int32_t x, int32_t y, int32_t* ox, int32_t* oy) {
  *ox = x;
  *oy = y;
}

}  // namespace

BattleViewCoords& view_Coords() { return g_view; }

ViewCoordServices view_DefaultCoordServices() {
  ViewCoordServices s{};
  s.zoomedOutShown = NotShown;
  s.zoomedScreenToMap = NoConvert;
  s.zoomedMapToScreen = NoConvert;
  return s;
}
ViewCoordServices& view_CoordServices() { return g_services; }

void view_ScreenToMap(int32_t x, int32_t y, int32_t* mapX, int32_t* mapY) {
  if (g_services.zoomedOutShown()) {
    g_services.zoomedScreenToMap(x, y, mapX, mapY);
    return;
  }
  // With the scale on, screen x 100 at mapLeft 300 gives 350; odd pixels round toward zero, so 101
  // gives 350 too.
  if (g_view.halfScale) x /= 2, y /= 2;
  *mapX = g_view.mapLeft + x;
  *mapY = g_view.mapTop + y;
}

void view_MapToScreen(int32_t x, int32_t y, int32_t* screenX, int32_t* screenY) {
  if (g_services.zoomedOutShown()) {
    g_services.zoomedMapToScreen(x, y, screenX, screenY);
    return;
  }
  const int32_t scale = g_view.halfScale ? 2 : 1;
  *screenX = (x - g_view.mapLeft) * scale;
  *screenY = (y - g_view.mapTop) * scale;
}

void view_MapRectToScreen(Rect* rect) {
  view_MapToScreen(rect->left, rect->top, &rect->left, &rect->top);
  view_MapToScreen(rect->right, rect->bottom, &rect->right, &rect->bottom);
}

void view_ScreenToMapSplit(int32_t x, int32_t y, int16_t* tile, uint8_t* element) {
  if (g_view.halfScale) x /= 2, y /= 2;
  // Negative positions are raised to 0 before the division and remainder below, which would
  // otherwise yield negative cells.
  x = std::max(x + g_view.mapLeft, 0);
  y = std::max(y + g_view.mapTop, 0);
  // At least one column and row keeps the upper limits below from going negative when the header
  // is empty.
  const int32_t columns = std::max<int32_t>(g_mapHeader.columns, 1);
  const int32_t rows = std::max<int32_t>(g_mapHeader.rows, 1);
  const int32_t column = std::min(x / kTilePixels, columns - 1);
  // With 10 columns, map pixel (95, 50) is column 2, row 1, so tile 12; the remainders 15 and 10
  // give element 1 + 1 * 4 = 5.
  const int32_t row = std::min(y / kTilePixels, rows - 1);
  *tile = static_cast<int16_t>(row * columns + column);
  *element = static_cast<uint8_t>((x % kTilePixels) / 10 + ((y % kTilePixels) / 10) * 4);
}

// An inverted rectangle collapses to its left or top edge, since std::clamp needs ordered limits.
void view_ClampToRange(int32_t* x, int32_t* y, const Rect& rect) {
  *x = std::clamp(*x, rect.left, std::max(rect.left, rect.right));
  *y = std::clamp(*y, rect.top, std::max(rect.top, rect.bottom));
}

bool view_ClipRectToView(const Rect& rect, Rect* out) {
  const Rect& v = g_view.screen;
  // Rectangles that merely touch an edge count as outside, and out is then left unwritten.
  if (rect.right <= v.left || rect.left >= v.right || rect.bottom <= v.top || rect.top >= v.bottom) return false;
  *out = Rect{std::max(rect.left, v.left), std::max(rect.top, v.top), std::min(rect.right, v.right),
              std::min(rect.bottom, v.bottom)};
  return true;
}

// Shifts rect into area without resizing it; out is written even when the result is false.
bool view_FitRectInRect(const Rect& area, const Rect& rect, Rect* out) {
  *out = rect;
  if (rect.right <= area.left || rect.left >= area.right || rect.bottom <= area.top || rect.top >= area.bottom)
    return false;
  int32_t dx = rect.left < area.left ? area.left - rect.left : 0;
  int32_t dy = rect.top < area.top ? area.top - rect.top : 0;
  // The right edge is settled last and wins: for area 0..100, -10..110 becomes -20..100, and the
  // final test returns false.
  if (rect.right + dx > area.right) dx -= rect.right + dx - area.right;
  if (rect.bottom + dy > area.bottom) dy -= rect.bottom + dy - area.bottom;
  *out = Rect{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  return out->left >= area.left && out->top >= area.top && out->right <= area.right && out->bottom <= area.bottom;
}
