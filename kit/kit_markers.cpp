// The marker pictures and small-map gadget images of the kit, drawn as plain shapes: white is
// left out when drawn, magenta tints what lies under it.
#include "kit/kit_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

constexpr uint16_t kWhite = 0x7FFF, kMagenta = 0x7C1F;
constexpr double kPi = 3.14159265358979323846;

uint16_t Rgb(int r, int g, int b) { return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)); }

struct Image {
  int w, h;
  std::vector<uint16_t> px;
  Image(int w_, int h_, uint16_t fill = kWhite) : w(w_), h(h_), px(size_t(w_) * size_t(h_), fill) {}
  void Set(int x, int y, uint16_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
  }
  void Fill(int l, int t, int r, int b, uint16_t c) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) Set(x, y, c);
  }
  void Frame(int l, int t, int r, int b, uint16_t c) {
    for (int x = l; x < r; ++x) Set(x, t, c), Set(x, b - 1, c);
    for (int y = t; y < b; ++y) Set(l, y, c), Set(r - 1, y, c);
  }
  void Line(int x0, int y0, int x1, int y1, uint16_t c) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i) Set(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), c);
  }
  void Disc(int cx, int cy, int r, uint16_t c) {
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (x * x + y * y <= r * r) Set(cx + x, cy + y, c);
  }
};

// A 90-degree wedge of the facing (0 north, clockwise) from the frame's centre: the inside in
// `inside`, its two edges and its rim in `edge`.
void Wedge(Image& img, int left, int facing, uint16_t inside, uint16_t edge) {
  const int cx = left + 30, cy = 29;
  const double heading = facing * kPi / 4;
  for (int y = 0; y < 59; ++y)
    for (int x = 0; x < 60; ++x) {
      const double dx = x - 30, dy = y - 29, d = std::sqrt(dx * dx + dy * dy);
      if (d < 6 || d > 28) continue;
      double a = std::atan2(dx, -dy) - heading;
      while (a > kPi) a -= 2 * kPi;
      while (a < -kPi) a += 2 * kPi;
      if (std::fabs(a) > kPi / 4) continue;
      const bool rim = d > 25 || std::fabs(std::fabs(a) - kPi / 4) * d < 2.0 || d < 8;
      img.Set(left + x, y, rim ? edge : inside);
    }
  img.Disc(cx, cy, 2, edge);
}

Image FacingMarker(bool drawn, uint16_t edge) {
  Image img(8 * 60, 59);
  for (int n = 0; n < 8; ++n) Wedge(img, n * 60, n, drawn ? kMagenta : edge, edge);
  return img;
}

// Team icons: columns of kinds 0..5, rows side 0 and side 1, then the big icons of classes 0, 1, 2.
void TeamSymbol(Image& img, int left, int top, int kind, uint16_t face, uint16_t ink) {
  img.Fill(left + 1, top + 2, left + 21, top + 14, face);
  img.Frame(left + 1, top + 2, left + 21, top + 14, ink);
  const int l = left + 1, t = top + 2, r = left + 20, b = top + 13, cx = left + 11, cy = top + 8;
  switch (kind) {
    case 0:
      img.Line(l, t, r, b, ink), img.Line(l, b, r, t, ink);
      break;  // infantry: a cross
    case 1:
      img.Frame(l + 4, t + 3, r - 3, b - 2, ink);
      break;  // vehicle: a hull
    case 2:
      img.Disc(cx, cy, 3, ink);
      break;  // support: a dot
    case 3:
      img.Disc(cx - 4, b - 2, 1, ink), img.Disc(cx + 4, b - 2, 1, ink), img.Line(l + 3, cy, r - 3, cy, ink);
      break;
    case 4:
      img.Line(l + 3, cy, r - 3, cy, ink), img.Disc(l + 5, cy, 2, ink);
      break;  // gun: a barrel
    case 20:
      img.Fill(l + 2, t + 2, l + 6, b - 1, ink), img.Line(l + 6, t + 2, r - 2, t + 2, ink);
      break;  // command
    case 21:
      img.Frame(l + 3, t + 3, r - 2, b - 2, ink), img.Disc(cx, cy, 2, ink), img.Line(cx, cy, r, cy, ink);
      break;
    case 23:
      img.Fill(l + 3, t + 3, r - 2, b - 2, ink), img.Line(cx, cy, r, cy, face);
      break;
    default:
      img.Fill(l + 2, t + 2, l + 5, b - 1, ink), img.Fill(l + 5, t + 2, l + 12, t + 6, ink);
      break;  // 5: a flag
  }
}

Image TeamIcons() {
  Image img(6 * 22, 128);
  const uint16_t face[2] = {Rgb(120, 170, 230), Rgb(220, 120, 110)};
  for (int side = 0; side < 2; ++side) {
    for (int k = 0; k < 6; ++k) TeamSymbol(img, k * 22, side * 32, k, face[side], Rgb(0, 0, 0));
    for (int k : {20, 21, 23}) TeamSymbol(img, (k - 20) * 22, side * 32 + 64, k, face[side], Rgb(0, 0, 0));
  }
  return img;
}

Image Highlights() {
  Image img(44, 16);
  img.Frame(0, 1, 22, 15, Rgb(255, 255, 0)), img.Frame(1, 2, 21, 14, Rgb(255, 255, 0));  // the selected team
  img.Frame(22, 1, 44, 15, Rgb(0, 230, 255));                                            // a member of the selection
  return img;
}

Image TileMarks() {
  Image img(20, 10);
  img.Fill(2, 2, 8, 8, Rgb(150, 40, 30)), img.Frame(1, 1, 9, 9, Rgb(40, 10, 10));    // a house
  img.Line(11, 1, 18, 8, Rgb(60, 60, 60)), img.Line(11, 8, 18, 1, Rgb(60, 60, 60));  // flattened
  return img;
}

// Order markers 53..60: Move, Move Fast, Sneak, fire at a team, fire at a place (two), defend or
// hide, smoke.
Image OrderMarkers() {
  Image img(8 * 14, 14);
  const uint16_t colours[8] = {Rgb(60, 200, 60),  Rgb(230, 230, 60), Rgb(60, 140, 230), Rgb(230, 40, 40),
                               Rgb(230, 100, 40), Rgb(230, 100, 40), Rgb(40, 110, 255), Rgb(200, 200, 200)};
  for (int n = 0; n < 8; ++n) {
    const int l = n * 14;
    img.Disc(l + 7, 7, 5, colours[n]);
    img.Disc(l + 7, 7, 2, n == 3 || n == 4 || n == 5 ? Rgb(0, 0, 0) : colours[n]);
    img.Line(l + 1, 7, l + 12, 7, Rgb(0, 0, 0));
    img.Line(l + 7, 1, l + 7, 12, Rgb(0, 0, 0));
  }
  return img;
}

// Waypoint icons: frame i shows i + 1 dots on a yellow square.
Image WaypointIcons() {
  Image img(20 * 12, 12);
  for (int i = 0; i < 20; ++i) {
    const int l = i * 12;
    img.Fill(l + 1, 1, l + 11, 11, Rgb(250, 220, 60));
    img.Frame(l + 1, 1, l + 11, 11, Rgb(0, 0, 0));
    for (int d = 0; d <= std::min(i, 8); ++d) img.Set(l + 3 + (d % 3) * 3, 3 + (d / 3) * 3, Rgb(0, 0, 0));
  }
  return img;
}

void Put(std::vector<PixPicture>& pictures, int n, const Image& img, const char* name) {
  if (int(pictures.size()) <= n) pictures.resize(size_t(n) + 1);
  PixPicture& p = pictures[size_t(n)];
  p.width = img.w;
  p.height = img.h;
  p.pixels = img.px;
  std::snprintf(p.name, sizeof p.name, "%s", name);
}

// An owner mark: a small flag in the owner's colour.
GdgImage OwnerMark(int size, int owner) {
  const uint16_t colour[3] = {Rgb(60, 120, 255), Rgb(230, 50, 40), Rgb(230, 230, 230)};
  Image img(size, size);
  img.Fill(size / 4, 1, size / 4 + 1 + size / 8, size - 1, Rgb(0, 0, 0));
  img.Fill(size / 4 + 1, 1, size - 1, size / 2 + 1, colour[owner]);
  img.Frame(size / 4, 1, size, size / 2 + 2, Rgb(0, 0, 0));
  return GdgImage{img.w, img.h, img.px};
}

// The strategic theatre map, 1708 x 1129: open ground in a grid of 100 pixels (heavier every 500)
// with two rivers winding across, so that a scrolled view shows where it stands.
Image TheatreMap() {
  Image img(1708, 1129, Rgb(104, 118, 78));
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x)
      if ((x / 50 + y / 50) % 2) img.Set(x, y, Rgb(98, 112, 74));
  for (int k = 0; k <= img.w; k += 100) img.Fill(k, 0, k + (k % 500 ? 1 : 2), img.h, Rgb(70, 80, 52));
  for (int k = 0; k <= img.h; k += 100) img.Fill(0, k, img.w, k + (k % 500 ? 1 : 2), Rgb(70, 80, 52));
  for (int x = 0; x < img.w; ++x) {
    const int a = 300 + int(90 * std::sin(x / 140.0)), b = 820 + int(60 * std::sin(x / 90.0 + 1));
    img.Fill(x, a, x + 1, a + 5, Rgb(60, 90, 170));
    img.Fill(x, b, x + 1, b + 4, Rgb(60, 90, 170));
  }
  img.Frame(0, 0, img.w, img.h, Rgb(40, 40, 30));
  return img;
}

}  // namespace

void kit_AddMarkerPictures(std::vector<PixPicture>& pictures) {
  Put(pictures, 4, FacingMarker(false, Rgb(0, 60, 160)), "Defend marker shape");
  Put(pictures, 5, FacingMarker(true, Rgb(0, 60, 160)), "Defend marker");
  Put(pictures, 6, FacingMarker(false, Rgb(10, 130, 0)), "Hide marker shape");
  Put(pictures, 7, FacingMarker(true, Rgb(10, 130, 0)), "Hide marker");
  Put(pictures, 12, TileMarks(), "Tile marks");
  Put(pictures, 16, TeamIcons(), "Team icons");
  Put(pictures, 17, OrderMarkers(), "Order markers");
  Put(pictures, 18, Highlights(), "Team icon highlights");
  Put(pictures, 19, WaypointIcons(), "Waypoint icons");
  Put(pictures, 14, TheatreMap(), "Theatre map");
}

bool kit_MarkerGadgetImages(const kit::Context& ctx, int set, KitLabel label, std::vector<GdgImage>* images) {
  if (kit_GroupGadgetImages(ctx, set, label, images)) return true;
  images->clear();
  if (set >= 286 && set <= 291) {
    // 286..288 the overview map's (side 0, neither, side 1), 289..291 the zoomed-out view's
    // (side 0, neither, side 1).
    const int owner[3] = {0, 2, 1};
    images->push_back(OwnerMark(set <= 288 ? 8 : 14, owner[(set - 286) % 3]));
    return true;
  }
  if (set == 1016 || set == 1030) {
    // The navigator's dots: a side-0 group in blue, a side-1 group in red.
    Image img(4, 4, set == 1016 ? Rgb(60, 120, 255) : Rgb(230, 50, 40));
    img.Frame(0, 0, 4, 4, Rgb(0, 0, 0));
    images->push_back(GdgImage{img.w, img.h, img.px});
    return true;
  }
  if (set == 1024) {
    // The navigator's frame: the part of the theatre the view shows, its inside left out.
    Image img(27, 20);
    img.Frame(0, 0, 27, 20, Rgb(250, 230, 90));
    img.Frame(1, 1, 26, 19, Rgb(40, 30, 0));
    images->push_back(GdgImage{img.w, img.h, img.px});
    return true;
  }
  return false;
}

bool kit_MapTitleImages(const kit::Context& ctx, KitLabel label, std::vector<GdgImage>* images) {
  images->clear();
  // The map titles, one per map slot of the index, named after the map.
  std::vector<std::string> names(44);
  std::istringstream index(kit::ReadText(ctx.source / "maps" / "index.txt"));
  std::string line;
  while (std::getline(index, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    int slot = -1;
    std::string name;
    if (f >> slot >> name && slot >= 0 && slot < int(names.size())) names[size_t(slot)] = name;
  }
  for (size_t slot = 0; slot < names.size(); ++slot) {
    Image img(200, 24, Rgb(40, 48, 32));
    img.Frame(0, 0, 200, 24, Rgb(200, 190, 140));
    std::string title = names[slot].empty() ? "Map " + std::to_string(slot) : names[slot];
    title[0] = char(std::toupper(static_cast<unsigned char>(title[0])));
    label(img.px, img.w, img.h, title, 48);
    images->push_back(GdgImage{img.w, img.h, img.px});
  }
  return true;
}
