// The data kit's writer of "TerrainA.stm": the battle map's marker, icon and overlay images,
// drawn from the shape list in gamedata/terrain/images.txt.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "render/gfx_surface.h"
#include "render/view_map.h"
#include "kit/kit.h"

namespace {

constexpr uint32_t kTransparent = 32u << 24;

// An effect pixel: 5-bit channels with green's low sixth bit clear, and the blend code.
uint32_t EffectPixel(int32_t r, int32_t g, int32_t b, int32_t blend) {
  return uint32_t(r & 31) | uint32_t(g & 31) << 8 | uint32_t(b & 31) << 16 | uint32_t(blend & 0xFF) << 24;
}

bool Inside(const std::string& shape, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t cx2 = 2 * x + 1 - w, cy2 = 2 * y + 1 - h;  // twice the offset from the centre
  const int32_t rr = w * w;  // twice the radius, squared (images of that shape are square)
  const int32_t d = cx2 * cx2 + cy2 * cy2;
  if (shape == "disc") return d <= rr;
  if (shape == "ring") return d <= rr && d >= (w - 6) * (w - 6);
  if (shape == "box") return true;
  if (shape == "frame") return x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
  if (shape == "cross") return (cx2 >= -2 && cx2 <= 2) || (cy2 >= -2 && cy2 <= 2);
  if (shape == "arrow") return (cx2 < 0 ? -cx2 : cx2) * h <= y * w;  // a wedge, point up
  throw kit::Failure("terrain images: unknown shape " + shape);
}

void WriteTerrainImages(const kit::Context& ctx) {
  std::vector<TerrainImageSource> images(80);
  for (TerrainImageSource& image : images) {
    image.width = image.height = 1;
    image.pixels = {kTransparent};
  }
  std::istringstream in(kit::ReadText(ctx.source / "terrain" / "images.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    int32_t n = 0, w = 0, h = 0, ox = 0, oy = 0, r = 0, g = 0, b = 0, blend = 0;
    std::string shape;
    if (!(f >> n >> shape >> w >> h >> ox >> oy >> r >> g >> b >> blend) || n < 0 || n >= 1000 || w < 1 || h < 1 ||
        w > 256 || h > 256)
      throw kit::Failure("terrain images: bad line: " + line);
    if (size_t(n) >= images.size()) images.resize(size_t(n) + 1, images[0]);
    TerrainImageSource& image = images[size_t(n)];
    image.originX = ox;
    image.originY = oy;
    image.width = w;
    image.height = h;
    image.pixels.assign(size_t(w) * size_t(h), kTransparent);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (Inside(shape, x, y, w, h)) image.pixels[size_t(y) * size_t(w) + size_t(x)] = EffectPixel(r, g, b, blend);
  }
  const std::vector<uint8_t> bytes = view_EncodeTerrainFile(images);
  kit::WriteFile(ctx.install / "Graphics" / kTerrainImageFile, bytes.data(), bytes.size());
}

kit::Step step("terrain images", 50, &WriteTerrainImages);

}  // namespace
