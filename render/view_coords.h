// The battle view's coordinates (screen rectangle, scroll position and scale, kept by the battle
// screen) and the conversions between screen points, map pixels and map cells. Main thread only.
#pragma once
#include <cstdint>

#include "shell/dd.h"

// The battle view's coordinates, kept by the battle screen.
struct BattleViewCoords {
  Rect screen{0, 0, 0, 0};  // the view's screen rectangle
  int32_t mapLeft = 0;      // scroll position in map pixels
  int32_t mapTop = 0;
  uint8_t halfScale = 0;  // 1: one screen pixel per two map pixels
};
BattleViewCoords& view_Coords();

// The zoomed-out map's answers to the conversions while it is shown. Each entry starts as "none"
// (not shown, no conversion) until its owner installs it.
struct ViewCoordServices {
  bool (*zoomedOutShown)();
  void (*zoomedScreenToMap)(int32_t x, int32_t y, int32_t* mapX, int32_t* mapY);
  void (*zoomedMapToScreen)(int32_t x, int32_t y, int32_t* screenX, int32_t* screenY);
};
ViewCoordServices& view_CoordServices();
ViewCoordServices view_DefaultCoordServices();

void view_ScreenToMap(int32_t x, int32_t y, int32_t* mapX, int32_t* mapY);
void view_MapToScreen(int32_t x, int32_t y, int32_t* screenX, int32_t* screenY);
void view_MapRectToScreen(Rect* rect);
// The map cell under a screen point, limited to the map.
void view_ScreenToMapSplit(int32_t x, int32_t y, int16_t* tile, uint8_t* element);
void view_ClampToRange(int32_t* x, int32_t* y, const Rect& rect);  // edges included
bool view_ClipRectToView(const Rect& rect, Rect* out);             // false: wholly outside the view
bool view_FitRectInRect(const Rect& area, const Rect& rect, Rect* out);
