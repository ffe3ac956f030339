// The kit's map pictures, drawn from each map's own elements: the background ".bgm" (10 pixels per
// element, buildings under their roofs), the overview ".ovm" (2 pixels per tile), the map picture
// ".mmm" (8 pixels per tile) and the roof file ".rfm" with one roof and one interior per building.
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "map/map_types.h"
#include "render/view_pic.h"
#include "render/view_roof.h"
#include "kit/kit.h"
#include "kit/kit_maps.h"

namespace {

constexpr int kElementPixels = 10;

uint16_t Rgb(int r, int g, int b) { return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)); }

// A 5-5-5 colour for an element: its kind from the flags, a little lighter with height.
uint16_t ElementColour(const ElementType& t, int height, int x, int y) {
  const int shade = std::min(height * 3, 40) + ((x + y) % 3) * 4;
  if (t.IsWall()) return Rgb(90 + shade / 2, 80, 70);
  if (t.IsBuilding()) return Rgb(170 + shade / 2, 150, 110);
  if (t.flags & kElemRoad) return Rgb(140 + shade, 130 + shade, 110 + shade / 2);
  if (t.flags & kElemSolid) return Rgb(20, 70 + shade, 25);
  if (t.height > 0) return Rgb(60, 100 + shade, 40);
  // Water: open ground without cover that no wheeled vehicle enters.
  if (t.vehicle_move[0] == 0 && t.cover_value[0] == 0 && t.flags2 == 0) return Rgb(40, 70, 150 + shade);
  return Rgb(80 + shade, 140 + shade, 60);
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint16_t> px;
};

std::vector<uint8_t> Encode(const Picture& p) {
  std::vector<uint8_t> out(size_t(kPicHeadSize) + p.px.size() * 2);
  MapPictureHead head;
  head.dataSize = uint32_t(p.px.size() * 2);
  head.width = uint32_t(p.w);
  head.height = uint32_t(p.h);
  view_EncodePictureHead(head, out.data());
  for (size_t i = 0; i < p.px.size(); ++i) {
    out[kPicHeadSize + 2 * i] = uint8_t(p.px[i]);
    out[kPicHeadSize + 2 * i + 1] = uint8_t(p.px[i] >> 8);
  }
  return out;
}

// Every pixel of the smaller picture takes the background pixel at the middle of its cell.
Picture Shrink(const Picture& bg, int w, int h) {
  Picture p{w, h, std::vector<uint16_t>(size_t(w) * size_t(h))};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.px[size_t(y) * w + x] = bg.px[size_t((y * bg.h + bg.h / 2) / h) * bg.w + size_t((x * bg.w + bg.w / 2) / w)];
  return p;
}

// Buildings: 4-connected groups of building elements, each as its element rectangle in pixels.
std::vector<Rect> Buildings(const KitMap& m, const std::vector<ElementType>& types) {
  const int gw = m.columns * 4, gh = m.rows * 4;
  auto building = [&](int ex, int ey) {
    const int id = m.types[size_t((ey / 4) * m.columns + ex / 4)][size_t((ey % 4) * 4 + ex % 4)];
    return id >= 0 && id < int(types.size()) && types[size_t(id)].IsBuilding();
  };
  std::vector<uint8_t> seen(size_t(gw) * size_t(gh), 0);
  std::vector<Rect> out;
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x) {
      if (seen[size_t(y) * gw + x] || !building(x, y)) continue;
      Rect r{x, y, x + 1, y + 1};
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[size_t(y) * gw + x] = 1;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        r = Rect{std::min(r.left, cx), std::min(r.top, cy), std::max(r.right, cx + 1), std::max(r.bottom, cy + 1)};
        const int nx[4] = {cx + 1, cx - 1, cx, cx}, ny[4] = {cy, cy, cy + 1, cy - 1};
        for (int k = 0; k < 4; ++k)
          if (nx[k] >= 0 && ny[k] >= 0 && nx[k] < gw && ny[k] < gh && !seen[size_t(ny[k]) * gw + nx[k]] &&
              building(nx[k], ny[k])) {
            seen[size_t(ny[k]) * gw + nx[k]] = 1;
            stack.push_back({nx[k], ny[k]});
          }
      }
      out.push_back(
          Rect{r.left * kElementPixels, r.top * kElementPixels, r.right * kElementPixels, r.bottom * kElementPixels});
    }
  return out;
}

void WriteMapPictures(const kit::Context& ctx, const std::string& name, const KitMap& m,
                      const std::vector<ElementType>& types) {
  Picture bg{m.columns * 40, m.rows * 40, {}};
  bg.px.resize(size_t(bg.w) * size_t(bg.h));
  for (int y = 0; y < bg.h; ++y)
    for (int x = 0; x < bg.w; ++x) {
      const int ex = x / kElementPixels, ey = y / kElementPixels;
      const size_t tile = size_t((ey / 4) * m.columns + ex / 4);
      int id = m.types[tile][size_t((ey % 4) * 4 + ex % 4)];
      if (id < 0 || id >= int(types.size())) id = 0;
      bg.px[size_t(y) * bg.w + x] = ElementColour(types[size_t(id)], m.heights[tile], ex, ey);
    }
  // Each building's interior is the drawn ground; its roof, a ridged red, is drawn into the background.
  std::vector<RoofSource> roofs;
  for (const Rect& r : Buildings(m, types)) {
    RoofSource b;
    b.rect = r;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        uint16_t& p = bg.px[size_t(y) * bg.w + x];
        b.interior.push_back(p);
        p = ((y - r.top) % 6 == 0) ? Rgb(110, 40, 30) : Rgb(160, 60 + (x - r.left) % 8 * 2, 45);
        b.roof.push_back(p);
      }
    roofs.push_back(std::move(b));
  }
  const auto maps = ctx.install / "Maps";
  const auto write = [&](const std::string& ext, const std::vector<uint8_t>& bytes) {
    kit::WriteFile(maps / (name + ext), bytes.data(), bytes.size());
  };
  write(".bgm", Encode(bg));
  write(".ovm", Encode(Shrink(bg, m.columns * 2, m.rows * 2)));
  write(".mmm", Encode(Shrink(bg, m.columns * 8, m.rows * 8)));
  if (!roofs.empty()) write(".rfm", view_EncodeRoofFile(roofs, false));
}

void WritePictures(const kit::Context& ctx) {
  const auto src = ctx.source / "maps";
  const auto types = kitmaps_ReadElementTable(kit::ReadText(src / "elements.txt"));
  std::stringstream index(kit::ReadText(src / "index.txt"));
  std::map<std::string, KitMap> sources;
  std::string line;
  while (std::getline(index, line)) {
    int slot = 0;
    std::string name, source;
    if (!kitmaps_ReadIndexLine(line, &slot, &name, &source)) continue;
    if (!sources.count(source)) sources[source] = kitmaps_ReadMapSource(kit::ReadText(src / source));
    WriteMapPictures(ctx, name, sources[source], types);
  }
}

kit::Step step("map pictures", 45, &WritePictures);

}  // namespace
