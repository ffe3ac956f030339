// Marker bitmaps: small pictures of the picture library drawn as frames of a strip with a colour
// key (left out) and a tint key (tints what lies under it); and the 60 x 59 facing markers of
// Defend and Hide orders, drawn tinted while a facing is picked and used as their hit shapes.
#pragma once
#include <cstdint>
#include <memory>

#include "shell/colour.h"
#include "shell/dd.h"

struct DrawingPort;

enum : int32_t { kMarkerBlitKeyed = 0, kMarkerBlitTinted = 1, kMarkerBlitPlain = 2 };
// Picture numbers of the facing markers: hit shape and drawn picture, Defend then Hide.
inline constexpr int32_t kDefendHitPicture = 4, kDefendDrawPicture = 5;
inline constexpr int32_t kHidePicture = 6, kHideDrawPicture = 7;
inline constexpr int32_t kFacingFrameWidth = 60, kFacingFrameHeight = 59;

struct MarkerBitmap {
  int32_t picture = -1;
  DrawingPort* image = nullptr;
  uint16_t colourKey = 0;  // left out: white
  uint16_t tintKey = 0;    // tints the target: magenta
  // Sized bitmaps: frame 0, the frame centred on (0, 0), and the step between frames.
  Rect frameRect{0, 0, 0, 0};
  Rect centredRect{0, 0, 0, 0};
  int32_t frameStep = 0;

  // A picture that cannot be made into a surface shuts the program down in order.
  explicit MarkerBitmap(int32_t picture);
  MarkerBitmap(int32_t picture, int32_t size);
  ~MarkerBitmap();
  MarkerBitmap(const MarkerBitmap&) = delete;
  MarkerBitmap& operator=(const MarkerBitmap&) = delete;

  bool LoadImage();
  void FreeImage();
  // Copies sourceRect of source (null: the own image) onto target at targetRect (same size):
  // keyed, tinted through the table, or plain; the target rectangle is then recorded as dirty.
  void Blit(DrawingPort* source, DrawingPort* target, const Rect& sourceRect, const Rect& targetRect,
            const TintTable* tint, int32_t mode) const;
};

// The facing marker of Defend (variant 0) or Hide (variant 1) orders.
struct MapMarker {
  std::unique_ptr<MarkerBitmap> hitBitmap;
  std::unique_ptr<MarkerBitmap> drawBitmap;
  TintTable tint;
  Rect frameRect{0, 0, kFacingFrameWidth, kFacingFrameHeight};
  Rect centredRect{-30, -29, 30, 30};

  explicit MapMarker(int32_t variant);
  // Frees both bitmaps' images, the bitmaps and the tint table.
  ~MapMarker();
  MapMarker(const MapMarker&) = delete;
  MapMarker& operator=(const MapMarker&) = delete;
  // Frame n (a facing) centred on the map point, kept against the view's edge.
  void Draw(int32_t mapX, int32_t mapY, int32_t n, DrawingPort* target) const;
  // The screen rectangle of frame n and its source rectangle, cut to what is visible.
  bool ScreenRects(int32_t mapX, int32_t mapY, int32_t n, Rect* target, Rect* source) const;
  // Whether the test point lies on a drawn pixel of the hit shape of frame n.
  bool HitTest(int32_t mapX, int32_t mapY, int32_t testX, int32_t testY, int32_t n) const;
};

// The tinted copy on locked rows (exposed for the tests): keyed pixels keep the target, tint-key
// pixels take tint[target] (top bit cleared on 5-5-5), the rest are copied.
void gfx_MarkerTintRow(const uint16_t* source, uint16_t* target, int32_t count, uint16_t colourKey, uint16_t tintKey,
                       const TintTable& tint, bool is555);

// Lines on a surface whose pixels the caller has locked (nothing when they are not).
void gfx_DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour, Surface* surface);
void gfx_DrawFrameRect(const Rect& rect, int32_t colour, Surface* surface);

// Records the extent of a text drawn at (x, y) in the current port.
void gfx_DirtyTextRect(const char* text, int32_t x, int32_t y);
void gfx_DrawBar(int32_t x, int32_t y, int32_t size, int32_t colour, Surface* surface);
