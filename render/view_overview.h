// The overview map: the map's medium picture scaled into a 160 x 160 box inside a four-ring frame,
// laid over the battle view with the map points, the visible teams' dots, the selected team's
// brackets and the frame of the viewed part; clicks centre the view, a held right press drags it.
#pragma once
#include <cstdint>

#include "shell/dd.h"

struct DrawingPort;
struct TeamInstance;

inline constexpr int32_t kOverviewBox = 160;
inline constexpr int32_t kOverviewOwnerSets[3] = {286, 288, 287};  // gadget image sets by owner 0, 1, 2
inline constexpr int32_t kOverviewOwnColour = 152, kOverviewOtherColour = 24, kOverviewViewColour = 56;
inline constexpr uint32_t kInputRightButton = 0x800;

struct OverviewMap {
  // The cursor-following rectangle.
  Rect rect{0, 0, 0, 0};         // place on the frame surface (screen pixels)
  Rect centredRect{0, 0, 0, 0};  // rect's size centred on (0, 0)
  int32_t lastCursorX = -1, lastCursorY = -1;
  DrawingPort* picture = nullptr;   // the ".mmm" picture at pictureSize
  DrawingPort* composed = nullptr;  // the frame, the picture and the marks
  DrawingPort* target = nullptr;
  Rect frameRect{0, 0, 0, 0};
  Rect pictureRect{0, 0, 0, 0};
  Rect pictureSize{0, 0, 0, 0};
  float scale = 0;
  uint8_t visible = 0;
  uint8_t anchored = 0;

  explicit OverviewMap(DrawingPort* target);
  ~OverviewMap();
  OverviewMap(const OverviewMap&) = delete;
  OverviewMap& operator=(const OverviewMap&) = delete;

  void SetScreenRect(const Rect& r);
  void Layout(const Rect& box);
  void ReloadPicture();
  void Redraw(bool blit, bool recompose);
  void MarkDirty();
  bool HandleClick(int32_t x, int32_t y, uint32_t flags);
  // The tile a left click at a screen point centres the view on.
  int32_t ClickTile(int32_t x, int32_t y) const;
  void KeepAtViewBottom();
  void TeamPoint(const TeamInstance& team, int32_t* x, int32_t* y) const;
  void DrawMarks();
  // One drag step with the pointer at (x, y).
  void FollowCursor(int32_t x, int32_t y);
};

// The battle's overview map follows the pointer (every frame of the drag).
void view_FollowCursorRect();

// The map points as both small maps show them: the owner (0 side 0, 1 side 1, 2 neither; -1 none)
// and the map pixel of the point's block centre.
int32_t view_MapPointOwner(int32_t point);
void view_MapPointPixel(int32_t point, int32_t* x, int32_t* y);
// Each used map point's owner image (image 0 of sets[owner]) centred by half on its scaled point.
void view_DrawMapPointOwners(DrawingPort* port, float scale, int32_t originX, int32_t originY, const int32_t sets[3],
                             int32_t half);
