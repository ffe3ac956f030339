// Writes the sprite sets and graphics archives of the installation and the soldiers' animation rules: the soldier set (eight
// facings of each pose, drawn here with tinted uniform runs and a ground shadow), the terrain set
// with the unit and order markers, a shadow set per vehicle type in "Shadows.kzp", and the other
// five archives of a battle.
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "render/spr_bank.h"
#include "render/spr_write.h"
#include "render/zfile.h"
#include "kit/kit.h"

namespace {

constexpr uint16_t Rgb(int r, int g, int b) { return uint16_t((r << 10) | (g << 5) | b); }
constexpr double kPi = 3.14159265358979323846;

// A frame being drawn: a run code and a 5-5-5 pixel per cell.
struct Art {
  int w, h;
  std::vector<uint16_t> px;
  std::vector<uint8_t> code;
  Art(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_, 0), code(size_t(w_) * h_, kRleSkip) {}
  void Put(int x, int y, uint8_t c, uint16_t p = 0) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    code[size_t(y) * w + x] = c;
    px[size_t(y) * w + x] = p;
  }
  void Box(int l, int t, int r, int b, uint8_t c, uint16_t p = 0) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) Put(x, y, c, p);
  }
  void Ellipse(double cx, double cy, double rx, double ry, uint8_t c, uint16_t p = 0) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        if (u * u + v * v <= 1.0) Put(x, y, c, p);
      }
  }
  void Line(double x0, double y0, double x1, double y1, uint8_t c, uint16_t p) {
    int steps = int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))) + 1;
    for (int i = 0; i <= steps; ++i) {
      double t = double(i) / steps;
      Put(int(std::floor(x0 + (x1 - x0) * t)), int(std::floor(y0 + (y1 - y0) * t)), c, p);
    }
  }
  // A one-pixel ring of fill runs around the figure (not its shadow): drawn in the colour the
  // battle gives a soldier's outline, and unseen when it gives none.
  void Outline() {
    const std::vector<uint8_t> before = code;
    auto figure = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= w || y >= h) return false;
      const uint8_t c = before[size_t(y) * w + x];
      return c != kRleSkip && c != kRleShadow;
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (!figure(x, y) && (figure(x - 1, y) || figure(x + 1, y) || figure(x, y - 1) || figure(x, y + 1)))
          Put(x, y, kRleFill);
  }
  SpriteFrameSource Frame(int16_t hotX, int16_t hotY) const {
    SpriteFrameSource f;
    f.width = uint16_t(w);
    f.hotX = hotX;
    f.hotY = hotY;
    for (int y = 0; y < h; ++y) f.rows.push_back(spr_EncodeRow(&px[size_t(y) * w], &code[size_t(y) * w], w));
    return f;
  }
};

// ---- Soldier ----
constexpr uint8_t kUniform = 0xC1;  // tinted by the side's uniform entry
constexpr uint8_t kHelmet = 0xC3;
constexpr uint16_t kUniformBase = Rgb(12, 13, 8);
constexpr uint16_t kHelmetBase = Rgb(9, 10, 6);
constexpr uint16_t kLegs = Rgb(7, 7, 5);
constexpr uint16_t kSkin = Rgb(26, 20, 14);
constexpr uint16_t kRifle = Rgb(10, 6, 2);
constexpr uint16_t kFlash = Rgb(31, 28, 4);
constexpr uint16_t kBlood = Rgb(20, 2, 2);

const char* const kPoses[] = {"stand", "walk1", "walk2", "kneel", "prone", "dead", "fire", "crawl"};
constexpr int kPoseCount = 8;
constexpr int kSoldierW = 24, kSoldierH = 26, kFootX = 12, kFootY = 22;

SpriteFrameSource SoldierFrame(int pose, int facing) {
  Art a(kSoldierW, kSoldierH);
  const double ang = facing * kPi / 4;  // clockwise from north
  const double dx = std::sin(ang), dy = -std::cos(ang);
  const std::string name = kPoses[pose];
  a.Ellipse(kFootX + 1, kFootY + 1, 5, 2, kRleShadow);
  if (name == "prone" || name == "dead" || name == "crawl") {
    // Lying along the facing: feet behind the centre, head in front.
    const double cx = kFootX, cy = kFootY - 3;
    for (double t = -5; t <= 4; t += 0.5)
      for (double s = -1.5; s <= 1.5; s += 0.5)
        a.Put(int(cx + dx * t - dy * s), int(cy + dy * t + dx * s), t < -2 ? 0xFF : kUniform,
              t < -2 ? kLegs : kUniformBase);
    a.Ellipse(cx + dx * 6 + 0.5, cy + dy * 6 + 0.5, 2, 2, 0xFF, kSkin);
    if (name == "dead")
      a.Ellipse(cx + 2, cy + 1, 2.5, 1.5, 0xFF, kBlood);
    else
      a.Line(cx + dx * 4, cy + dy * 4, cx + dx * 10, cy + dy * 10, 0xFF, kRifle);
    if (name == "crawl") a.Put(int(cx - dy * 3), int(cy + dx * 3), 0xFF, kLegs);
    a.Outline();
    return a.Frame(kFootX, kFootY);
  }
  const int drop = name == "kneel" ? 4 : 0;
  const int top = 3 + drop;
  // Legs, apart while walking.
  const int spread = name == "walk1" ? 2 : name == "walk2" ? -2 : 0;
  a.Box(kFootX - 2 - (spread > 0 ? spread : 0), top + 10, kFootX, kFootY, 0xFF, kLegs);
  a.Box(kFootX + 1, top + 10, kFootX + 3 + (spread < 0 ? -spread : 0), kFootY, 0xFF, kLegs);
  a.Box(kFootX - 3, top + 4, kFootX + 4, top + 11, kUniform, kUniformBase);
  a.Ellipse(kFootX + 0.5, top + 2.5, 2.5, 2.5, 0xFF, kSkin);
  a.Box(kFootX - 2, top, kFootX + 3, top + 2, kHelmet, kHelmetBase);
  // The rifle points the way the soldier faces.
  const double rx = kFootX + 0.5, ry = top + 7;
  a.Line(rx, ry, rx + dx * 8, ry + dy * 8, 0xFF, kRifle);
  if (name == "fire") a.Ellipse(rx + dx * 10, ry + dy * 10, 1.5, 1.5, 0xFF, kFlash);
  a.Outline();
  return a.Frame(kFootX, kFootY);
}

SpriteSetSource SoldierSet(const kit::Context& ctx) {
  SpriteSetSource set;
  for (int pose = 0; pose < kPoseCount; ++pose) {
    std::vector<uint16_t> facings;
    for (int f = 0; f < 8; ++f) {
      facings.push_back(uint16_t(set.frames.size()));
      set.frames.push_back(SoldierFrame(pose, f));
    }
    set.facingSets.push_back(facings);
  }
  std::istringstream in(kit::ReadText(ctx.source / "sprites" / "soldier.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string mode, pose;
    int motion = 0;
    if (!(fields >> mode >> motion)) throw kit::Failure("soldier.txt: bad line: " + line);
    SpriteSequenceSource q;
    q.mode = uint8_t(std::stoi(mode, nullptr, 16));
    q.motion = uint8_t(motion);
    while (fields >> pose) {
      int found = -1;
      for (int p = 0; p < kPoseCount; ++p)
        if (pose == kPoses[p]) found = p;
      if (found < 0) throw kit::Failure("soldier.txt: unknown pose " + pose);
      q.entries.push_back(uint16_t(found));
    }
    if (q.entries.empty()) throw kit::Failure("soldier.txt: a sequence without poses: " + line);
    set.sequences.push_back(q);
  }
  return set;
}

// ---- Terrain: markers ----
constexpr int kTerrainFrames = 456;  // waypoint marks 415 + waypoint number, 40 waypoints
SpriteFrameSource MarkerFrame(int i) {
  if (i >= 45 && i <= 48) {  // leader marks: one to four bars
    Art a(9, 9);
    for (int b = 0; b < i - 44; ++b) a.Box(0, b * 2, 9, b * 2 + 1, 0xFF, Rgb(31, 27, 0));
    return a.Frame(4, 12);
  }
  if (i == 63) {  // the query mark over a selected soldier under the cursor
    Art a(7, 11);
    a.Box(1, 0, 6, 1, 0xFF, Rgb(31, 31, 31));
    a.Box(5, 1, 6, 4, 0xFF, Rgb(31, 31, 31));
    a.Box(3, 4, 6, 5, 0xFF, Rgb(31, 31, 31));
    a.Box(3, 5, 4, 7, 0xFF, Rgb(31, 31, 31));
    a.Box(3, 9, 4, 11, 0xFF, Rgb(31, 31, 31));
    a.Box(0, 0, 1, 2, 0xFF, Rgb(31, 31, 31));
    return a.Frame(3, 24);
  }
  if (i == 164) {  // the lessons' arrow: pointing down at its spot, the tip on the hot spot
    Art a(21, 30);
    const uint16_t body = Rgb(31, 28, 0), edge = Rgb(0, 0, 0);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 21; ++x) {
        const bool shaft = y < 16 && x >= 6 && x <= 14;
        const bool head = y >= 14 && std::abs(x - 10) <= 29 - y && std::abs(x - 10) <= 10;
        if (shaft || head) a.Put(x, y, 0xFF, body);
      }
    a.Outline();
    for (size_t k = 0; k < a.code.size(); ++k)
      if (a.code[k] == kRleFill) a.code[k] = 0xFF, a.px[k] = edge;
    return a.Frame(10, 30);
  }
  if (i >= 415) {  // waypoint marks: a diamond, brighter for later points
    Art a(9, 9);
    const int shade = 16 + (i - 415) % 16;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x)
        if (std::abs(x - 4) + std::abs(y - 4) <= 4) a.Put(x, y, 0xFF, Rgb(shade, shade / 2, 0));
    a.Put(4, 4, 0xFF, Rgb(31, 31, 31));
    return a.Frame(4, 4);
  }
  Art a(5, 5);  // any other terrain frame: a small cross
  a.Box(2, 0, 3, 5, 0xFF, Rgb(20, 20, 20));
  a.Box(0, 2, 5, 3, 0xFF, Rgb(20, 20, 20));
  return a.Frame(2, 2);
}

// ---- Vehicle shadow sets: one frame per two of the 64 directions ----
SpriteSetSource VehicleShadowSet() {
  SpriteSetSource set;
  std::vector<uint16_t> facings;
  for (int k = 0; k < 32; ++k) {
    Art a(40, 40);
    const double ang = k * 2 * 2 * kPi / 64, dx = std::sin(ang), dy = -std::cos(ang);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const double px = x + 0.5 - 22, py = y + 0.5 - 22;  // the shadow falls a little to the lower right
        const double along = px * dx + py * dy, across = -px * dy + py * dx;
        if (std::fabs(along) <= 13 && std::fabs(across) <= 7) a.Put(x, y, kRleShadow);
      }
    facings.push_back(uint16_t(set.frames.size()));
    facings.push_back(uint16_t(set.frames.size()));  // 64 entries a turn, each frame twice
    set.frames.push_back(a.Frame(20, 20));
  }
  set.facingSets.push_back(facings);
  set.sequences.push_back({0x12, 0, {0}});  // idle
  set.sequences.push_back({0x12, 2, {0}});  // moving
  return set;
}

// The vehicle type names of the unit tables ("name ..." lines).
std::vector<std::string> VehicleNames(const kit::Context& ctx) {
  std::vector<std::string> names;
  std::istringstream in(kit::ReadText(ctx.source / "units" / "vehicles.txt"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("name ", 0) == 0) {
      std::string name = line.substr(5);
      while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
      names.push_back(name);
    }
  return names;
}

void Put(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  kit::WriteFile(path, bytes.data(), bytes.size());
}

void WriteSprites(const kit::Context& ctx) {
  kit::WriteText(ctx.install / "Data" / "Base" / "SolActn.txt", kit::ReadText(ctx.source / "sprites" / "SolActn.txt"));
  Put(ctx.install / "Graphics" / "Soldier", spr_EncodeSpriteSet(SoldierSet(ctx)));
  SpriteSetSource terrain;
  for (int i = 0; i < kTerrainFrames; ++i) terrain.frames.push_back(MarkerFrame(i));
  Put(ctx.install / "Graphics" / "Terrain", spr_EncodeSpriteSet(terrain));

  const std::vector<uint8_t> shadow = spr_EncodeSpriteSet(VehicleShadowSet());
  std::vector<ArchiveMember> shadows;
  for (const std::string& name : VehicleNames(ctx)) shadows.push_back({name + "_norm_sh.spr", shadow});
  if (shadows.empty()) throw kit::Failure("vehicles.txt: no vehicle names");
  Put(ctx.install / "Graphics" / "Shadows.kzp", zfile_EncodeArchive(shadows));
  // The textures and effects are written by the vehicles step.
}

kit::Step step("sprites", 55, &WriteSprites);

}  // namespace
