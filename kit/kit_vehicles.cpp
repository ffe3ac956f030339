// Writes the textures and effects of a battle: for every vehicle type of the unit tables a plain
// texture ("Guns.kzp"), tilted hull and turret textures with their 17 tilt images ("Tanks.kzp")
// and a wreck texture ("Wrecks.kzp"); the flame-jet textures ("FT.kzp"); and the effect table
// "FXData.fx" with its effect sprites ("Effects.kzp"). Drawn from above, pointing north: tanks
// with tracks and a turret, half-tracks and cars with wheels, trucks with a cab and canvas, guns
// with a shield and splayed trails, aircraft with wings; wrecks charred black with rust.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "render/fx_effect.h"
#include "render/gfx_quad.h"
#include "render/spr_write.h"
#include "render/zfile.h"
#include "kit/kit.h"

namespace {

// Paints battle graphics procedurally and packs them into archives. WriteVehicles is the entry
// point: it parses the unit table into rows, paints a Pic for each named row, turns it into
// encoded textures through TiltedTex, and writes the archives once the rows are done, then calls
// WriteFlames and WriteEffects. Pictures are 15-bit colour with one reserved key value for
// unpainted pixels, while effect sprites use a separate 32-bit pixel made by Fx that also says how
// much ground shows through. The painters share no mutable state, so the same table gives the same
// pixels.
constexpr uint16_t Rgb(int r, int g, int b) { return uint16_t((r << 10) | (g << 5) | b); }
// Marks an unpainted pixel. It equals full white (31, 31, 31), so no painter may use that colour
// for a visible pixel.
constexpr uint16_t kKey = 0x7FFF;
constexpr double kPi = 3.14159265358979323846;

struct VehicleRow {
  std::string name, turret;
  int kind = 0;
  int nation = 0;
  int mobility = 0;
};

// Reads the table line by line, each key filling the row opened last. Unknown keys are ignored,
// and a key that is missing leaves the default from VehicleRow, which matters for mobility: 0
// there selects a gun picture.
std::vector<VehicleRow> VehicleRows(const kit::Context& ctx) {
  std::vector<VehicleRow> rows;
  std::istringstream in(kit::ReadText(ctx.source / "units" / "vehicles.txt"));
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Prefix test: anything may follow the word on the header line.
    if (line.rfind("[vehicle", 0) == 0) rows.emplace_back();
    // Lines ahead of the first header have no row to go to, and rows.back() on an empty vector
    // would be undefined.
    if (rows.empty()) continue;
    std::istringstream f(line);
    std::string key;
    f >> key;
    if (key == "name") rows.back().name = line.substr(5);
    if (key == "turret") f >> rows.back().turret;
    if (key == "kind") f >> rows.back().kind;
    if (key == "nation") f >> rows.back().nation;
    if (key == "mobility") f >> rows.back().mobility;
  }
  return rows;
}

// A canvas stored row by row that starts out entirely in the key colour. Later shapes overwrite
// earlier ones, so the painters work from the bottom layer up.
struct Pic {
  int w, h;
  std::vector<uint16_t> px;
  Pic(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_, kKey) {}
  // Clips to the canvas, so shapes may reach over the edge without harm.
  void Put(int x, int y, uint16_t p) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = p;
  }
  // Right and bottom edges are exclusive: Box(6, 0, 8, 12) fills columns 6 and 7 and rows 0 to 11.
  void Box(int l, int t, int r, int b, uint16_t p) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) Put(x, y, p);
  }
  // Tests pixel centres, hence the 0.5: with centre 7, 17 and radius 5.5, pixel (11, 17) is inside
  // (20.25 + 0.25 against 30.25) and (12, 17) is outside (30.25 + 0.25).
  void Disc(double cx, double cy, double r, uint16_t p) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) Put(x, y, p);
  }
  void Frame(int l, int t, int r, int b, uint16_t p) {
    for (int x = l; x < r; ++x) Put(x, t, p), Put(x, b - 1, p);
    for (int y = t; y < b; ++y) Put(l, y, p), Put(r - 1, y, p);
  }
};

// Brightens or darkens while leaving unpainted pixels alone. The ceiling is 30, not 31, so that a
// brightened colour can never turn into the key and open a hole: 28 + 4 gives 30.
uint16_t Shade(uint16_t p, int d) {
  if (p == kKey) return p;
  auto c = [d](int v) { return std::clamp(v + d, 0, 30); };
  return Rgb(c(p >> 10 & 31), c(p >> 5 & 31), c(p & 31));
}

// Side colours: olive green for side 0, field grey for side 1.
uint16_t Body(const VehicleRow& v) { return v.nation <= 3 ? Rgb(11, 14, 6) : Rgb(13, 13, 12); }

// The caller sets assault for a row without a turret, since no separate turret texture then
// supplies the gun.
Pic TankHull(const VehicleRow& v, bool assault) {
  Pic p(20, 30);
  const uint16_t body = Body(v), track = Rgb(5, 5, 4);
  p.Box(0, 1, 4, 29, track);
  p.Box(16, 1, 20, 29, track);
  for (int y = 2; y < 29; y += 3) p.Put(1, y, Rgb(9, 9, 8)), p.Put(18, y, Rgb(9, 9, 8));
  p.Box(4, 2, 16, 28, body);
  p.Box(4, 2, 16, 4, Shade(body, 5));     // glacis
  p.Box(6, 24, 14, 27, Shade(body, -4));  // engine deck
  if (assault) {                          // a fixed gun in a low casemate
    // Painted before the barrel, which overlaps its rows 6 and 7.
    p.Box(6, 6, 14, 18, Shade(body, 3));
    p.Box(9, 0, 11, 8, Rgb(4, 4, 4));
  }
  return p;
}

Pic Turret(const VehicleRow& v) {
  Pic p(14, 26);
  const uint16_t body = Shade(Body(v), 4);
  // The larger dark disc leaves a one-pixel rim around the lighter one. Its centre row, 17, is the
  // turning point that WriteVehicles passes on, so the two must change together.
  p.Disc(7, 17, 6.5, Shade(body, -5));
  p.Disc(7, 17, 5.5, body);
  p.Box(6, 0, 8, 12, Rgb(4, 4, 4));  // barrel
  p.Put(7, 17, Rgb(3, 3, 3));        // hatch
  return p;
}

Pic HalfTrack(const VehicleRow& v) {
  Pic p(16, 28);
  const uint16_t body = Body(v);
  p.Box(0, 3, 3, 8, Rgb(3, 3, 3)), p.Box(13, 3, 16, 8, Rgb(3, 3, 3));      // front wheels
  p.Box(0, 14, 3, 27, Rgb(5, 5, 4)), p.Box(13, 14, 16, 27, Rgb(5, 5, 4));  // rear tracks
  p.Box(3, 0, 13, 28, body);
  p.Box(5, 11, 11, 26, Shade(body, -6));  // open troop bay
  p.Box(4, 8, 12, 10, Rgb(18, 20, 22));   // windscreen
  return p;
}

Pic ArmouredCar(const VehicleRow& v) {
  Pic p(16, 26);
  const uint16_t body = Body(v);
  for (int y : {3, 11, 19}) p.Box(0, y, 3, y + 5, Rgb(3, 3, 3)), p.Box(13, y, 16, y + 5, Rgb(3, 3, 3));
  p.Box(3, 1, 13, 25, body);
  p.Box(3, 1, 13, 3, Shade(body, 5));
  return p;
}

Pic Truck(const VehicleRow& v) {
  Pic p(14, 28);
  p.Box(0, 4, 2, 8, Rgb(3, 3, 3)), p.Box(12, 4, 14, 8, Rgb(3, 3, 3));
  p.Box(0, 18, 2, 25, Rgb(3, 3, 3)), p.Box(12, 18, 14, 25, Rgb(3, 3, 3));
  p.Box(2, 0, 12, 9, Body(v));            // cab
  p.Box(3, 6, 11, 8, Rgb(18, 20, 22));    // windscreen
  p.Box(2, 10, 12, 28, Rgb(20, 18, 12));  // canvas
  for (int y = 12; y < 28; y += 4) p.Box(2, y, 12, y + 1, Rgb(15, 13, 8));
  return p;
}

Pic Gun(const VehicleRow& v) {
  Pic p(22, 30);
  const uint16_t body = Body(v), steel = Rgb(4, 4, 4);
  p.Box(10, 0, 12, 14, steel);                                             // long barrel
  p.Box(4, 13, 18, 16, body);                                              // shield
  p.Box(2, 15, 5, 19, Rgb(3, 3, 3)), p.Box(17, 15, 20, 19, Rgb(3, 3, 3));  // wheels
  // The trails spread one column every two rows, by integer division: they start at columns 10 and
  // 11 in row 16 and end at columns 5 and 16 in row 27.
  for (int i = 0; i < 12; ++i)
    p.Box(10 - i / 2, 16 + i, 11 - i / 2, 17 + i, steel), p.Box(11 + i / 2, 16 + i, 12 + i / 2, 17 + i, steel);
  return p;
}

Pic Aircraft(const VehicleRow& v) {
  Pic p(40, 30);
  const uint16_t body = Shade(Body(v), 3);
  p.Box(18, 0, 22, 30, body);                                             // fuselage
  p.Box(0, 8, 40, 14, body);                                              // wings
  p.Box(12, 25, 28, 28, body);                                            // tail
  p.Disc(20, 2, 2.5, Rgb(25, 25, 25));                                    // propeller disc
  p.Disc(8, 11, 2, Rgb(28, 28, 28)), p.Disc(32, 11, 2, Rgb(28, 28, 28));  // roundels
  return p;
}

// Takes only the outline from the base picture; its colours are replaced.
Pic WreckOf(const Pic& base) {
  Pic p(base.w, base.h);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const uint16_t s = base.px[size_t(y) * base.w + x];
      if (s == kKey) continue;
      // Skipped pixels stay in the key colour. As 7 and 11 share no factor, each row loses one
      // pixel in every 11, shifted from row to row; (1, 5) gives 22 and is a hole.
      if ((x * 7 + y * 3) % 11 == 0) continue;  // holes
      const int dark = ((x + y) % 5 == 0) ? 0 : 1;
      p.Put(x, y, dark ? Rgb(4, 3, 3) : Rgb(16, 7, 2));  // charred, with rust
    }
  // Painted last and without looking at the base, so it also closes holes beneath it.
  p.Disc(base.w / 2.0 + 2, base.h / 2.0, 3, Rgb(20, 9, 2));
  return p;
}

// A texture of one image for every tilt case; the slopes are drawn lighter toward the rise.
TexFile TiltedTex(const Pic& pic, int mountX, int mountY) {
  TexFile t;
  for (int c = 0; c < kTexTiltCases; ++c) {
    // The anchor defaults to the picture's centre; a caller that needs another one changes it
    // before encoding.
    t.anchor[c][0] = pic.w / 2, t.anchor[c][1] = pic.h / 2;
    t.mount[c][0] = mountX, t.mount[c][1] = mountY;
    t.size[c][0] = pic.w, t.size[c][1] = pic.h;
    // A byte offset at two bytes a pixel, taken before this case's pixels are appended. For a 20
    // by 30 picture, case 3 starts at 3600.
    t.offset[c] = int32_t(t.pixels.size() * 2);
    // Case 0 is unshaded, 1 to 8 are lighter and later ones darker; odd cases shift by 2 and even
    // ones by 4. So case 3 gives 2, case 8 gives 4 and case 10 gives -4.
    const int d = c == 0 ? 0 : (c % 2 ? 2 : 4) * (c < 9 ? 1 : -1);
    for (uint16_t p : pic.px) t.pixels.push_back(Shade(p, d));
  }
  return t;
}

std::vector<uint8_t> PlainTex(const Pic& pic) { return gfx_EncodeTexFile(TiltedTex(pic, pic.w / 2, pic.h / 2)); }

// ---- Effects ----
uint32_t Fx(int r, int g, int b, int code) {
  // Red sits in the lowest byte here, unlike Rgb, and the top byte is the blend code: 0 is opaque,
  // 1 to 31 is the share of ground kept in 32nds.
  return uint32_t(r & 31) | uint32_t(g & 31) << 8 | uint32_t(b & 31) << 16 | uint32_t(code) << 24;
}
// Code 32 keeps the ground whole; sprites start out filled with this.
constexpr uint32_t kClear = 32u << 24;

// Each frame must hold w * h pixels, row by row.
struct FxSprite {
  std::string name;
  int w, h, rate;
  bool loop, hold;
  std::vector<std::vector<uint32_t>> frames;
};

// Puffs of smoke: a soft disc that grows, translucent grey (dark for thick smoke).
FxSprite Smoke(const char* name, int size, int grey, int frames, int densest = 6) {
  FxSprite s{name, size, size, 4, true, false, {}};
  for (int f = 0; f < frames; ++f) {
    std::vector<uint32_t> px(size_t(size) * size, kClear);
    // The radius swells from 0.30 of the size to 0.45 at mid-cycle and shrinks again, so the loop
    // closes without a jump: size 44 peaks at 19.8 pixels.
    const double r = size * (0.30 + 0.15 * std::sin(f * kPi / frames));
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // The sine shifts each row sideways by up to 2 pixels, differently in each frame, which
        // makes the edge waver.
        const double dx = x - size / 2.0 + 2 * std::sin(f + y * 0.3), dy = y - size / 2.0;
        const double d = std::sqrt(dx * dx + dy * dy) / r;
        if (d > 1) continue;
        // Thins out from densest at the centre to 30 at the rim. The limits keep the code clear of
        // 0 (opaque) and 32 (clear). With densest 8, halfway out gives 13.
        const int keep = std::clamp(int(densest + (30 - densest) * d * d), 1, 31);  // share of the ground kept
        // The colour is already scaled by the share the smoke covers: grey 24 with keep 13 becomes
        // 24 * 19 / 32 = 14.
        const int g = grey * (32 - keep) / 32;
        px[size_t(y) * size + x] = Fx(g, g, g, keep);
      }
    s.frames.push_back(px);
  }
  return s;
}

// Flames: flickering tongues, yellow at the root and red at the tips, opaque.
FxSprite Fire(const char* name, int w, int h) {
  FxSprite s{name, w, h, 6, true, false, {}};
  for (int f = 0; f < 4; ++f) {
    std::vector<uint32_t> px(size_t(w) * h, kClear);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double up = double(h - y) / h;  // 0 at the root, 1 at the top
        // Half the flame's width, tapering to nothing at the top. The flicker factor runs from 0.4
        // to 1.0, so the flame never outgrows the sprite.
        const double width = (1 - up) * w / 2 * (0.7 + 0.3 * std::sin(f * 1.7 + y * 0.5));
        if (std::fabs(x + 0.5 - w / 2.0) > width) continue;
        px[size_t(y) * w + x] = up < 0.35 ? Fx(31, 29, 8, 0) : up < 0.7 ? Fx(31, 16, 0, 0) : Fx(26, 5, 0, 0);
      }
    s.frames.push_back(px);
  }
  return s;
}

// An explosion: a bright ball that swells, turns red and leaves a dark scorch.
FxSprite Blast(const char* name, int size, int frames) {
  FxSprite s{name, size, size, 8, false, false, {}};
  for (int f = 0; f < frames; ++f) {
    std::vector<uint32_t> px(size_t(size) * size, kClear);
    // t ends at exactly 1, where the ball fills the sprite. For size 40 and 8 frames the radius
    // goes from 8.6 to 20.
    const double t = double(f + 1) / frames, r = size / 2.0 * (0.35 + 0.65 * t);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0, d = std::sqrt(dx * dx + dy * dy) / r;
        if (d > 1) continue;
        // Frames past t = 0.75 are all scorch, the last two of both 8 and 6. Before that the pale
        // core shrinks from 0.35 of the radius at t = 0.125 to 0.1 at 0.75, while green falls from
        // 19 to 11.
        uint32_t p;
        if (t > 0.75)
          p = Fx(0, 0, 0, 48);  // the scorch left behind: darkened to half
        else if (d < 0.4 * (1 - t))
          p = Fx(31, 31, 24, 0);
        else if (d < 0.75)
          p = Fx(31, 20 - int(12 * t), 2, 0);
        else
          p = Fx(24, 6, 0, 0);
        px[size_t(y) * size + x] = p;
      }
    s.frames.push_back(px);
  }
  return s;
}

// A muzzle flash: a star of yellow and white.
FxSprite Flash(const char* name, int size) {
  FxSprite s{name, size, size, 10, false, false, {}};
  for (int f = 0; f < 2; ++f) {
    std::vector<uint32_t> px(size_t(size) * size, kClear);
    const int c = size / 2;
    for (int i = -c; i < c; ++i) {
      // The arms are one pixel wide near the centre and three wide further out. These writes are
      // not clipped, so the size must be at least 3.
      const int k = std::abs(i) < c / 2 ? 0 : 1;
      for (int j = -k; j <= k; ++j) {
        px[size_t(c + j) * size + size_t(c + i)] = Fx(31, 31 - 6 * f, 12, 0);
        px[size_t(c + i) * size + size_t(c + j)] = Fx(31, 31 - 6 * f, 12, 0);
      }
    }
    px[size_t(c) * size + c] = Fx(31, 31, 31, 0);
    s.frames.push_back(px);
  }
  return s;
}

// Dust kicked up: a brown puff.
FxSprite Dust(const char* name, int size) {
  // Smoke supplies only the shape and the blend codes; its grey of 0 is replaced below.
  FxSprite s = Smoke(name, size, 0, 6);
  for (auto& f : s.frames)
    for (uint32_t& p : f)
      if (p != kClear) {
        const int keep = int(p >> 24);
        // Scaled by coverage as in Smoke, with the code kept: keep 6 gives 14, 11, 6.
        p = Fx(18 * (32 - keep) / 32, 14 * (32 - keep) / 32, 8 * (32 - keep) / 32, keep);
      }
  s.loop = false;
  return s;
}

void WriteEffects(const kit::Context& ctx) {
  const std::vector<FxSprite> sprites = {
      Smoke("fx_smoke.fx", 44, 24, 8, 8),
      Smoke("fx_thick.fx", 60, 7, 8, 3),
      Fire("fx_fire.fx", 26, 36),
      Blast("fx_blast.fx", 40, 8),
      Flash("fx_flash.fx", 10),
      Flash("fx_gunflash.fx", 18),
      Dust("fx_dust.fx", 26),
      Smoke("fx_exhaust.fx", 12, 14, 4),
      Blast("fx_burst.fx", 22, 6),
  };
  // These are positions in the sprite list above, and so descriptor numbers in the table; both
  // lists must keep the same order.
  enum { kSmoke, kThick, kFire, kBlast, kFlash, kGunFlash, kDust, kExhaust, kBurst };
  std::vector<uint8_t> table(kEffectTableSize, 0);
  std::vector<ArchiveMember> members;
  for (size_t i = 0; i < sprites.size(); ++i) {
    const FxSprite& s = sprites[i];
    EffectDescriptor d;
    // The same name also labels the archive member below, and only this copy is cut if it is too
    // long for the field.
    std::strncpy(d.name, s.name.c_str(), sizeof d.name - 1);
    d.rate = s.rate;
    d.frameCount = int32_t(s.frames.size());
    for (size_t f = 0; f < s.frames.size(); ++f) {
      // The flame's origin is 4 pixels above its bottom edge so that it stands on its spot; the
      // others are centred. The choice goes by name, so renaming that sprite changes it.
      d.origin[f][0] = s.w / 2, d.origin[f][1] = s.name == "fx_fire.fx" ? s.h - 4 : s.h / 2;
      d.size[f][0] = s.w, d.size[f][1] = s.h;
    }
    d.loop = s.loop, d.hold = s.hold;
    fx_EncodeDescriptor(d, table.data() + kEffectDescriptorsAt + i * kEffectDescriptorSize);
    members.push_back({s.name, fx_EncodeEffectSprite(s.frames)});
  }
  // Encodes one effect kind into slot k, replacing what was there. seq holds sprite numbers,
  // whereas follow holds effect kinds.
  auto kind = [&](int k, int cls, std::vector<int> seq, std::vector<int> follow) {
    EffectKind e;
    e.cls = cls;
    e.count = int32_t(seq.size());
    for (size_t i = 0; i < seq.size(); ++i) e.sprites[i] = seq[i];
    for (size_t i = 0; i < follow.size(); ++i) e.followUps[i] = follow[i];
    fx_EncodeKind(e, table.data() + kEffectKindsAt + size_t(k) * kEffectKindSize);
  };
  // Gives every kind a blast as its default. This has to run first, or it would overwrite the
  // specific kinds set below.
  for (int k = 0; k < kEffectKinds; ++k) kind(k, 3, {kBlast}, {});
  kind(kFxSmoke, 6, {kSmoke}, {});
  kind(kFxThickSmoke, 6, {kThick}, {});
  kind(kFxFire, 3, {kFire}, {kFxSmoke});
  kind(kFxVehicleHit, 3, {kBlast}, {});
  kind(kFxVehicleBurning, 3, {kBlast, kFire}, {kFxThickSmoke});
  // These three effects each occupy eight consecutive kinds, all eight alike.
  for (int f = 0; f < 8; ++f) {
    kind(kFxGunFlash + f, 4, {kGunFlash}, {});
    kind(kFxRifleFlash + f, 4, {kFlash}, {});
    kind(kFxBurst + f, 3, {kBurst, kDust}, {});
  }
  kind(kFxFlameBurst, 4, {kFire}, {});
  kind(kFxExhaust, 0, {kExhaust}, {});
  kind(kFxFiringSmoke, 6, {kDust}, {});
  // Copies the table into the archive list, so every descriptor and kind must be encoded by now.
  members.push_back({kEffectTableMember, table});
  const std::vector<uint8_t> archive = zfile_EncodeArchive(members);
  kit::WriteFile(ctx.install / "LocalFX" / "Effects.kzp", archive.data(), archive.size());
}

// Flame-jet textures 0..19: a tongue of fire 100 pixels long (scaled to the jet), rooted at its
// anchor, growing over frames 0..3, burning 4..16 and dying 17..19.
void WriteFlames(const kit::Context& ctx) {
  std::vector<ArchiveMember> members;
  for (int n = 0; n < 20; ++n) {
    const int w = 14, h = 100;
    // The share of the full length reached: 0.25 at frame 0, 1.0 from 3 to 16, then 0.75, 0.5 and
    // 0.25.
    const double reach = n < 4 ? (n + 1) / 4.0 : n < 17 ? 1.0 : (20 - n) / 4.0;
    std::vector<uint16_t> px(size_t(w) * h, kKey);
    for (int y = 0; y < h; ++y) {
      const double along = double(h - 1 - y) / h;
      if (along > reach) continue;
      // Half the width, 1.5 pixels at the root and between 4.5 and 6.5 at the tip, which stays
      // within the 7 available.
      const double half = 1.5 + 5 * along / std::max(reach, 0.1) * (0.8 + 0.2 * std::sin(n + y * 0.4));
      for (int x = 0; x < w; ++x)
        if (std::fabs(x + 0.5 - w / 2.0) <= half)
          px[size_t(y) * w + x] = along < 0.3 * reach   ? Rgb(31, 28, 10)
                                  : along < 0.7 * reach ? Rgb(31, 16, 2)
                                                        : Rgb(24, 6, 1);
    }
    char name[16];
    std::snprintf(name, sizeof name, "fl_%d", n);
    // The anchor is the middle of the bottom row, where along is 0.
    members.push_back({name, gfx_EncodeFlameTexture(w, h, w / 2, h - 1, px)});
  }
  const std::vector<uint8_t> archive = zfile_EncodeArchive(members);
  kit::WriteFile(ctx.install / "LocalFX" / "FT.kzp", archive.data(), archive.size());
}

void WriteVehicles(const kit::Context& ctx) {
  std::vector<ArchiveMember> guns, tanks, wrecks;
  for (const VehicleRow& v : VehicleRows(ctx)) {
    // The name forms the texture names, so a row without one yields nothing.
    if (v.name.empty()) continue;
    // The order decides: an aircraft stays one even with mobility 0, which turns any other kind
    // into a gun. Kind 4 is a half-track without a turret and an armoured car with one.
    Pic body = v.kind == 6                      ? Aircraft(v)
               : v.kind == 2 || v.mobility == 0 ? Gun(v)
               : v.kind == 3                    ? Truck(v)
               : v.kind == 4                    ? (v.turret.empty() ? HalfTrack(v) : ArmouredCar(v))
                                                : TankHull(v, v.turret.empty());
    guns.push_back({v.name + "_norm.tex", PlainTex(body)});
    // The mount lies two pixels forward of the centre, at row 13 of a 30-row hull.
    tanks.push_back({v.name + "_norm_hull_but.tex", gfx_EncodeTexFile(TiltedTex(body, body.w / 2, body.h / 2 - 2))});
    if (!v.turret.empty()) {
      const Pic turret = Turret(v);
      // The turret turns about its ring, below the barrel.
      TexFile t = TiltedTex(turret, turret.w / 2, 17);
      // TiltedTex left the anchor at row 13, half the picture's height, so it is moved in every
      // tilt case before encoding.
      for (auto& a : t.anchor) a[1] = 17;
      tanks.push_back({v.turret + "_norm_turr_but.tex", gfx_EncodeTexFile(t)});
    }
    // Made from the body alone; the turret does not appear in the wreck.
    wrecks.push_back({v.name + "_wreck.tex", PlainTex(WreckOf(body))});
  }
  Pic missing(8, 8);
  missing.Box(0, 0, 8, 8, Rgb(31, 0, 31));
  tanks.push_back({"MissingTexPic.tex", PlainTex(missing)});
  for (auto& [name, list] :
       {std::pair{"Guns.kzp", &guns}, std::pair{"Tanks.kzp", &tanks}, std::pair{"Wrecks.kzp", &wrecks}}) {
    const std::vector<uint8_t> archive = zfile_EncodeArchive(*list);
    kit::WriteFile(ctx.install / "Graphics" / name, archive.data(), archive.size());
  }
  WriteFlames(ctx);
  WriteEffects(ctx);
}

// Nothing here calls WriteVehicles directly; this static object hands its address to the kit.
kit::Step step("vehicles and effects", 56, &WriteVehicles);

}  // namespace
