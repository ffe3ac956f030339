// The battle map view: the map extent, scrolling of the world viewport, map positions as pixels,
// and the primitives that draw the draw-list kinds and the interface's lines, dots and boxes.
// The world viewport and the screen view rectangle are those of gfx_ViewSurfaces(). Every
// primitive that paints the frame surface records its box as dirty while dirty-rectangle mode is on.
#pragma once
#include <cstdint>
#include <vector>

#include "shell/dd.h"

struct DrawItem;

// Dash patterns of tracer lines: a point is written where the mask entry at the counter is 1.
inline constexpr int32_t kDashPatternRows = 5;
struct DashPattern {
  int32_t length;
  uint8_t mask[10];
};
extern const DashPattern kDashPatterns[kDashPatternRows];

inline constexpr int32_t kTracerAlternateColour = 88;  // palette colour of the alternating line
inline constexpr int32_t kThickLineDirtyLimit = 400;
inline constexpr int32_t kPatternLineDirtyLimit = 850;
inline constexpr int32_t kOrderKindFire = 5;

// The map extent in pixels (columns x 40, rows x 40); cuts the viewport's right and bottom edges
// to it.
void view_SetMapExtent(int32_t columns, int32_t rows);
int32_t view_MapWidth();
int32_t view_MapHeight();

// What scrolling asks of the battle interface and the shell; unset entries count as "allowed"
// and "nothing to tell".
struct ViewScrollHooks {
  bool (*lessonRefusesScroll)() = nullptr;  // a lesson battle's engine turning a scroll down
  void (*viewMoved)() = nullptr;            // sets the flag the shell's frame wait reads
};
void view_SetScrollHooks(const ViewScrollHooks& hooks);

// Moves the viewport, cut to the map; false when refused or when nothing is left to move.
bool view_ScrollBy(int32_t dx, int32_t dy);

// Battle view set-up: the draw list's painters and the soldier sprites' position conversion.
void view_InstallMapViewPainters();

// Draw-list kinds (map pixels).
void view_DrawSpriteFrame(int32_t set, int32_t frame, int32_t x, int32_t y, uint32_t blitMode, uint16_t outline);
void view_DrawSpriteFrameEx(int32_t set, int32_t frame, int32_t x, int32_t y, uint32_t blitMode, uint16_t outline,
                            int16_t tint);
void view_DrawTracer(const DrawItem& item);

void view_DrawTextItem(const DrawItem& item);
void view_DrawMarker(uint16_t code, uint16_t ignored, int32_t x, int32_t y);  // map point
void view_DrawIcon(uint32_t iconSet, int32_t x, int32_t y, uint16_t image);   // map point
// TerrainA image n at a screen point, clipped to the screen view and blended by its effect pixels;
// the decoded form draws a given image.
void view_DrawTerrainImage(Surface* surface, int32_t x, int32_t y, int32_t image);
struct TerrainImage;
struct TerrainImageSource;
void view_BlitTerrainImage(Surface* surface, int32_t x, int32_t y, const TerrainImage& image);
// One effect pixel blended onto a display pixel by its blend code.
uint16_t view_BlendEffectPixel(uint32_t effect, uint16_t screen, bool is555);

// The world viewport's top-left map pixel, and whether a view pixel lies inside the screen view.
void view_WorldOrigin(int32_t* x, int32_t* y);
bool view_PointInView(int32_t x, int32_t y);

// Lines in screen pixels on the frame surface.
void view_DrawThickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);
void view_DrawPatternLine(int32_t x1, int32_t y1, int32_t x0, int32_t y0, int32_t px, int32_t py, int32_t qx,
                          int32_t qy, int32_t orderKind);
void view_DirtyLinePieces(const Rect& box, bool downward);

// 3 x 3 dots at every other point, in the current port.
void view_DrawDottedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);

// Decodes image record n of a whole file image; false when the record or its pixels do not lie
// inside the file, or its sizes are negative (such an image is skipped by its callers).
bool view_DecodeTerrainImage(const uint8_t* file, int32_t size, int32_t n, TerrainImage* out);
std::vector<uint8_t> view_EncodeTerrainFile(const std::vector<TerrainImageSource>& images);

// Image n of the loaded battle view's file; false when none is loaded or the image is bad.
bool view_TerrainImage(int32_t n, TerrainImage* out);
