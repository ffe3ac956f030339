// The battle view's surfaces: loading and freeing the battle view, the terrain image file
// "TerrainA.stm", off-screen surfaces, rectangle copies that record dirty rectangles on the
// frame surface, and the darkening of a rectangle.
#pragma once
#include <cstdint>
#include "base/bytes.h"
#include <memory>
#include <string>
#include <vector>

#include "shell/dd.h"

struct DrawingPort;
class AutoMemoryMap;

// What the battle view frame hands to the rendering helpers: the frame surface's port, the screen
// view rectangle (screen pixels, right and bottom exclusive) and the world viewport (the visible
// rectangle of the map, map pixels). Set when the frame makes or moves them.
struct BattleViewSurfaces {
  DrawingPort* frame = nullptr;
  Rect screenView{};
  Rect world{};
};
BattleViewSurfaces& gfx_ViewSurfaces();

inline constexpr const char* kTerrainImageFile = "TerrainA.stm";
inline constexpr int32_t kTerrainHeadSize = 12;
inline constexpr int32_t kTerrainRecordSize = 20;

// One image record of "TerrainA.stm"; pixels are 32-bit effect pixels, rows from the top.
struct TerrainImage {
  int32_t originX = 0, originY = 0;  // hot spot
  int32_t width = 0, height = 0;
  const uint8_t* pixels = nullptr;  // width x height x 4 bytes, little-endian
  uint32_t Pixel(int32_t x, int32_t y) const {
    const uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return le::U32(p);
  }
};

// The mapped "TerrainA.stm" of one battle view.
struct TerrainImages {
  std::string path;
  std::unique_ptr<AutoMemoryMap> map;
  const uint8_t* base = nullptr;     // first byte of the mapping
  const uint8_t* records = nullptr;  // record 0
  int32_t size = 0;                  // bytes mapped
};

// The file's codec for the data kit and tests: a 12-byte head of zeros, the records, then each
// image's pixels in record order.
struct TerrainImageSource {
  int32_t originX = 0, originY = 0, width = 0, height = 0;
  std::vector<uint32_t> pixels;  // width x height effect pixels
};

// A 16-bit off-screen port the size of the rectangle; null when it cannot be made.
DrawingPort* gfx_NewSurface(const Rect& rect);
// An off-screen port holding picture n of the picture library; null when there is no such picture.
DrawingPort* gfx_NewPictureSurface(int32_t picture);
void gfx_FreeSurface(DrawingPort* port);  // null is ignored
// Copies a rectangle between two ports' surfaces; onto the frame surface in dirty-rectangle mode
// the target rectangle is recorded as dirty first.
bool gfx_BlitRect(DrawingPort* source, DrawingPort* target, const Rect& sourceRect, const Rect& targetRect);
// Darkens the rectangle of the port in place (level 0: 1/2, 1: 3/4, 2: 7/8 of each channel; other
// levels keep it); with grey, every channel takes the darkened grey value instead.
void gfx_DarkenRect(DrawingPort* port, const Rect& rect, bool grey, int32_t level);

// 5-5-5 pixels to 5-6-5 in place; a full 5-bit green stays full.
void gfx_Convert555To565(uint16_t* pixels, int32_t count);
