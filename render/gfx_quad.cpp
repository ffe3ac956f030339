// Textured quads, the texture cache and the scanline rasteriser.
#include "render/gfx_quad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/gfx_anim.h"
#include "render/gfx_dirty.h"
#include "render/gfx_surface.h"
#include "render/gfx_tilt.h"
#include "render/render.h"
#include "render/spr_blit.h"
#include "render/view_pic.h"
#include "render/zfile.h"
#include "Tools/qd.h"
#include "data/db.h"
#include "shell/file.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A slot is found by texture id alone, so an id holds one texture at a time whatever kind is asked
// for. The colour key is shared by the whole cache and has to match the display's pixel format,
// which gfx_ResetRasterizer sees to.
struct TextureCache {
  std::unique_ptr<QuadTexture[]> entries;
  uint16_t key = 0x7FFF;
};
TextureCache g_cache;

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
// Writes low byte first, the order U32 reads. The vector must already reach at + 4, since nothing
// is grown here.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The member's bytes, read whole; empty when it is missing or cannot be read.
std::vector<uint8_t> ReadMember(ZFile* archive, const char* name) {
  uint32_t size = 0;
  GameFile* f = archive ? archive->OpenMember(name, &size) : nullptr;
  std::vector<uint8_t> bytes;
  if (!f || size == 0) return bytes;
  bytes.resize(size);
  if (file_Read(f, bytes.data(), size) != kFileOk) bytes.clear();
  return bytes;
}

// Pixels come out of the files as 555 words and are rewritten in place when the display uses
// another layout. This has to happen once per load, before the pixels enter the cache, because a
// second pass would scramble them.
void ToDisplay(std::vector<uint16_t>& pixels) {
  if (!dd_Is555() && !pixels.empty()) gfx_Convert555To565(pixels.data(), int32_t(pixels.size()));
}

// The member name and archive of a texture id and kind.
bool MemberOf(int32_t id, int32_t kind, char* name, size_t room, ZFile** archive) {
  // The first base that the id reaches is subtracted, so the order of the tests decides the range.
  // An id equal to kTextureFlameBase + 3 becomes type 3, and an id that reaches no base is the
  // type itself.
  const int32_t type = id >= kTextureWreckBase    ? id - kTextureWreckBase
                       : id >= kTextureBarrelBase ? id - kTextureBarrelBase
                       : id >= kTextureFlameBase  ? id - kTextureFlameBase
                                                  : id;
  // Flame names are built from the number alone ("fl_3" for type 3), so this case must come before
  // the vehicle lookup, which would reject a type that is no vehicle.
  if (kind == kTexFlame) {
    std::snprintf(name, room, "fl_%d", type);
    *archive = g_archiveFT;
    return true;
  }
  const VehicleType* t = g_units.Vehicle(type);
  if (!t) return false;
  const char* vehicle = t->name;
  const char* turret = t->turretPicture;
  // Kinds 1 to 6 and 8 to 13 run in parallel seven apart, each pair naming the same member: 3 and
  // 10 both give the turret picture's normal size. Turret files go by the turret picture's name,
  // the others by the vehicle's.
  switch (kind) {
    case 1:
    case 8:
      std::snprintf(name, room, "%s_norm.tex", vehicle);
      break;
    case 2:
    case 9:
      std::snprintf(name, room, "%s_zoom.tex", vehicle);
      break;
    case 3:
    case 10:
      std::snprintf(name, room, "%s_norm_turr.tex", turret);
      break;
    case 4:
    case 11:
      std::snprintf(name, room, "%s_zoom_turr.tex", turret);
      break;
    case 5:
    case 12:
      std::snprintf(name, room, "%s_norm_hull.tex", vehicle);
      break;
    case 6:
    case 13:
      std::snprintf(name, room, "%s_zoom_hull.tex", vehicle);
      break;
    case kTexWreck:
      gfx_WreckMemberName(*t, name, room);
      break;
    case kTexAircraft:
      std::snprintf(name, room, "%s_norm_hull_but.tex", vehicle);
      break;
    default:
      return false;  // kind 7 names no file
  }
  *archive = kind == kTexWreck ? g_archiveWrecks : kind == kTexAircraft ? g_archiveTanks : g_archiveGuns;
  return true;
}

// The entry is written only after the member has been found, read and decoded. A failure at any
// step leaves its pixels null, which gfx_GetTexture takes as "not loaded yet".
bool LoadTexture(int32_t id, int32_t kind, QuadTexture* entry) {
  char name[96];
  ZFile* archive = nullptr;
  if (!MemberOf(id, kind, name, sizeof name, &archive)) return false;
  const std::vector<uint8_t> bytes = ReadMember(archive, name);
  if (bytes.empty()) return false;
  std::vector<uint16_t> pixels;
  int32_t w = 0, h = 0, ax = 0, ay = 0;
  if (kind == kTexFlame) {
    if (!gfx_DecodeFlameTexture(bytes.data(), bytes.size(), &w, &h, &ax, &ay, &pixels)) return false;
  } else {
    TexFile tex;
    if (!gfx_DecodeTexFile(bytes.data(), bytes.size(), &tex)) return false;
    w = tex.size[0][0], h = tex.size[0][1], ax = tex.anchor[0][0], ay = tex.anchor[0][1];
    // Offsets in the file count bytes while the pixel vector counts 16-bit words, hence the
    // halving: offset 200 starts at pixel 100. The copy stays inside the vector because
    // gfx_DecodeTexFile has already checked that case 0 fits.
    const size_t first = size_t(tex.offset[0]) / 2;
    pixels.assign(tex.pixels.begin() + ptrdiff_t(first), tex.pixels.begin() + ptrdiff_t(first + size_t(w) * size_t(h)));
  }
  if (w <= 0 || h <= 0) return false;
  ToDisplay(pixels);
  entry->pixels = std::make_unique<uint16_t[]>(pixels.size());
  std::copy(pixels.begin(), pixels.end(), entry->pixels.get());
  entry->width = w;
  entry->height = h;
  entry->anchorX = float(ax);
  entry->anchorY = float(ay);
  entry->kind = kind;
  return true;
}

inline uint16_t Blend50(uint16_t s, uint16_t d, bool is555) { return spr_BlendPixel(s, d, is555); }

// One side of the quad during the scan: x, u and v hold the values at the current row, and dx, du
// and dv are what one row down adds to them.
struct Edge {
  int32_t from = 0, to = 0;  // vertex indices of the segment
  float x = 0, u = 0, v = 0, dx = 0, du = 0, dv = 0;
};

// Sets the edge up for its segment a -> b at row y.
void EdgeSteps(Edge* e, const RasterVertex& a, const RasterVertex& b, float y) {
  const float dy = std::fabs(b.y - a.y);
  if (dy > 0) {
    e->dx = (b.x - a.x) / dy, e->du = (b.u - a.u) / dy, e->dv = (b.v - a.v) / dy;
  } else {
    e->dx = e->du = e->dv = 0;
  }
  e->x = a.x, e->u = a.u, e->v = a.v;
  if (y > a.y) {
    const float k = y - a.y;
    e->x += k * e->dx, e->u += k * e->du, e->v += k * e->dv;
  }
}

}  // namespace

TexturedQuad::TexturedQuad() = default;
TexturedQuad::~TexturedQuad() = default;

void gfx_MatIdentity(Mat3* m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m->m[r][c] = r == c ? 1.0f : 0.0f;
}

namespace {
// Points are row vectors, so a transform multiplied on the right acts after those already in m.
// The product is built in a separate matrix because each element still needs the old values of m.
void MulRight(Mat3* m, const Mat3& t) {
  Mat3 out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] = m->m[r][0] * t.m[0][c] + m->m[r][1] * t.m[1][c] + m->m[r][2] * t.m[2][c];
  *m = out;
}
}  // namespace

void gfx_MatScale(Mat3* m, float sx, float sy) {
  Mat3 t;
  gfx_MatIdentity(&t);
  t.m[0][0] = sx, t.m[1][1] = sy;
  MulRight(m, t);
}

// With y growing downwards a positive angle turns clockwise on screen: a quarter turn takes (1, 0)
// to (0, 1).
void gfx_MatRotate(Mat3* m, float a) {
  Mat3 t;
  gfx_MatIdentity(&t);
  t.m[0][0] = std::cos(a), t.m[0][1] = std::sin(a), t.m[1][0] = -std::sin(a), t.m[1][1] = std::cos(a);
  MulRight(m, t);
}

// The offset sits in the third row, where gfx_MatApply adds it unscaled. Call it last, or a later
// scale or rotation would move the offset as well.
void gfx_MatTranslate(Mat3* m, float tx, float ty) {
  Mat3 t;
  gfx_MatIdentity(&t);
  t.m[2][0] = tx, t.m[2][1] = ty;
  MulRight(m, t);
}

void gfx_MatApply(const Mat3& m, float x, float y, float* ox, float* oy) {
  *ox = x * m.m[0][0] + y * m.m[1][0] + m.m[2][0];
  *oy = x * m.m[0][1] + y * m.m[1][1] + m.m[2][1];
}

// A full turn has 128 directions. The second modulo brings negative values into range, so -1
// counts as 127, and 32 gives a quarter turn.
float gfx_DirectionRotation(int32_t direction) {
  return float(((direction % 128) + 128) % 128) * (2.0f * kPi / 128.0f);
}

// ---- Files ----

bool gfx_DecodeTexFile(const uint8_t* bytes, size_t size, TexFile* out) {
  if (!bytes || size < size_t(kTexHeadSize)) return false;
  const uint32_t dataSize = U32(bytes + 4);
  // The size check above keeps this subtraction from wrapping below zero. An odd byte count cannot
  // be split into 16-bit pixels and is refused.
  if (dataSize % 2 != 0 || dataSize > size - size_t(kTexHeadSize)) return false;
  // The anchor, mount and size tables hold pairs of 32-bit values, indexed by tilt case, at bytes
  // 8, 144 and 280; the single offsets follow from 416. gfx_EncodeTexFile writes the same
  // positions, so the two must change together.
  for (int c = 0; c < kTexTiltCases; ++c) {
    out->anchor[c][0] = I32(bytes + 8 + 8 * c), out->anchor[c][1] = I32(bytes + 12 + 8 * c);
    out->mount[c][0] = I32(bytes + 144 + 8 * c), out->mount[c][1] = I32(bytes + 148 + 8 * c);
    out->size[c][0] = I32(bytes + 280 + 8 * c), out->size[c][1] = I32(bytes + 284 + 8 * c);
    out->offset[c] = I32(bytes + 416 + 4 * c);
  }
  out->pixels.resize(dataSize / 2);
  for (size_t i = 0; i < out->pixels.size(); ++i)
    out->pixels[i] = uint16_t(bytes[kTexHeadSize + 2 * i] | bytes[kTexHeadSize + 2 * i + 1] << 8);
  // Case 0 must fit; the others are checked where a tilted hull shows them.
  return gfx_TexCaseFits(*out, 0);
}

// The sum is done in 64 bits so that odd header values cannot overflow it. The offset is in bytes
// and the rest in pixels: a 100 by 50 picture at offset 2000 needs 1000 + 5000 = 6000 pixels.
bool gfx_TexCaseFits(const TexFile& tex, int32_t c) {
  if (c < 0 || c >= kTexTiltCases) return false;
  const int64_t w = tex.size[c][0], h = tex.size[c][1], off = tex.offset[c];
  if (w <= 0 || h <= 0 || h > kRasterRowTable - 1 || w > 4096 || off < 0) return false;
  return (off / 2) + w * h <= int64_t(tex.pixels.size());
}

// Bytes 0 to 3 stay zero, and the decoder does not look at them. Sizes and offsets are written as
// given, so a picture whose case 0 does not fit encodes without complaint but fails to decode.
std::vector<uint8_t> gfx_EncodeTexFile(const TexFile& tex) {
  std::vector<uint8_t> out(size_t(kTexHeadSize) + tex.pixels.size() * 2);
  PutU32(out, 4, uint32_t(tex.pixels.size() * 2));
  for (int c = 0; c < kTexTiltCases; ++c) {
    PutU32(out, size_t(8 + 8 * c), uint32_t(tex.anchor[c][0]));
    PutU32(out, size_t(12 + 8 * c), uint32_t(tex.anchor[c][1]));
    PutU32(out, size_t(144 + 8 * c), uint32_t(tex.mount[c][0]));
    PutU32(out, size_t(148 + 8 * c), uint32_t(tex.mount[c][1]));
    PutU32(out, size_t(280 + 8 * c), uint32_t(tex.size[c][0]));
    PutU32(out, size_t(284 + 8 * c), uint32_t(tex.size[c][1]));
    PutU32(out, size_t(416 + 4 * c), uint32_t(tex.offset[c]));
  }
  for (size_t i = 0; i < tex.pixels.size(); ++i) {
    out[size_t(kTexHeadSize) + 2 * i] = uint8_t(tex.pixels[i]);
    out[size_t(kTexHeadSize) + 2 * i + 1] = uint8_t(tex.pixels[i] >> 8);
  }
  return out;
}

// The outputs are left untouched when the head or the size is refused. Bytes beyond width * height
// pixels are ignored, and the product is taken in 64 bits before it is compared with what remains.
bool gfx_DecodeFlameTexture(const uint8_t* bytes, size_t size, int32_t* width, int32_t* height, int32_t* ax,
                            int32_t* ay, std::vector<uint16_t>* pixels) {
  if (!bytes || size < size_t(kFlameHeadSize)) return false;
  if (U32(bytes) != kFlameMagic || U32(bytes + 4) != kFlameVersion) return false;
  const uint32_t w = U32(bytes + 8), h = U32(bytes + 12);
  if (w == 0 || h == 0 || w > 4096 || h >= uint32_t(kRasterRowTable)) return false;
  if (uint64_t(w) * h * 2 > size - size_t(kFlameHeadSize)) return false;
  *width = int32_t(w), *height = int32_t(h), *ax = I32(bytes + 16), *ay = I32(bytes + 20);
  pixels->resize(size_t(w) * h);
  for (size_t i = 0; i < pixels->size(); ++i)
    (*pixels)[i] = uint16_t(bytes[kFlameHeadSize + 2 * i] | bytes[kFlameHeadSize + 2 * i + 1] << 8);
  return true;
}

// All pixels passed in are written whatever the width and height say; the decoder needs at least
// width * height of them.
std::vector<uint8_t> gfx_EncodeFlameTexture(int32_t width, int32_t height, int32_t ax, int32_t ay,
                                            const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> out(size_t(kFlameHeadSize) + pixels.size() * 2);
  PutU32(out, 0, kFlameMagic);
  PutU32(out, 4, kFlameVersion);
  PutU32(out, 8, uint32_t(width));
  PutU32(out, 12, uint32_t(height));
  PutU32(out, 16, uint32_t(ax));
  PutU32(out, 20, uint32_t(ay));
  for (size_t i = 0; i < pixels.size(); ++i) {
    out[size_t(kFlameHeadSize) + 2 * i] = uint8_t(pixels[i]);
    out[size_t(kFlameHeadSize) + 2 * i + 1] = uint8_t(pixels[i] >> 8);
  }
  return out;
}

// ---- Cache ----

void gfx_ResetRasterizer() {
  g_cache.key = dd_Is555() ? 0x7FFF : 0xFFFF;
  gfx_FreeHullTextures();
}

uint16_t gfx_ColourKey() { return g_cache.key; }

void gfx_InitTextureCache() {
  g_cache.entries = std::make_unique<QuadTexture[]>(kTextureCacheSize);
  gfx_ResetRasterizer();
}

// Quads keep bare pointers to the cache's entries, so after this a quad must be given a new
// texture before it is drawn.
void gfx_FreeTextureCache() {
  g_cache.entries.reset();
  gfx_FreeHullTextures();
}

// Null comes back only for an id out of range or a cache that is not set up. A failed load returns
// an entry without pixels, so callers must test the pixels too, and the next call tries the load
// again. The kind counts only while the slot is empty; afterwards the texture already held is
// returned.
const QuadTexture* gfx_GetTexture(int32_t id, int32_t kind) {
  if (id < 0 || id >= kTextureCacheSize || !g_cache.entries) return nullptr;
  QuadTexture* entry = &g_cache.entries[size_t(id)];
  if (!entry->pixels) {
    *entry = QuadTexture{};
    LoadTexture(id, kind, entry);
  }
  return entry;
}

// With keep set, a texture already held stays and only the geometry is worked out afresh from it;
// id and kind are then ignored. Without a texture, width, height and anchor count as zero.
void gfx_SetQuadTexture(TexturedQuad* quad, int32_t id, int32_t kind, bool keep) {
  if (!quad) return;
  if (!keep || !quad->texture) quad->texture = gfx_GetTexture(id, kind);
  const QuadTexture* t = quad->texture;
  const int32_t w = t ? t->width : 0, h = t ? t->height : 0;
  quad->anchorX = t ? t->anchorX : 0;
  quad->anchorY = t ? t->anchorY : 0;
  // Corners run clockwise from the top left, and the rasteriser depends on that order to find the
  // left and right sides. Width - 1 is used because the texture coordinates name the last texel
  // itself.
  const float cx[4] = {0, float(w - 1), float(w - 1), 0}, cy[4] = {0, 0, float(h - 1), float(h - 1)};
  for (int i = 0; i < 4; ++i) {
    quad->corners[i] = QuadCorner{cx[i] - quad->anchorX, cy[i] - quad->anchorY};
    quad->u[i] = int32_t(cx[i]), quad->v[i] = int32_t(cy[i]);
  }
  // The box is a square with sides of height - 1, centred across the width. For 40 by 61 with
  // anchor (20, 30) the side is 60 and left is -20 - 10 = -30, giving -30 to 30 both ways.
  const int32_t side = h - 1;
  const int32_t left = int32_t(-quad->anchorX) - (side - w) / 2, top = int32_t(-quad->anchorY);
  quad->bounds = Rect{left, top, left + side, top + side};
}

TexturedQuad* gfx_NewTexturedQuad(int32_t id, int32_t kind) {
  auto* quad = new TexturedQuad;
  gfx_SetQuadTexture(quad, id, kind, false);
  return quad;
}

void gfx_FreeTexturedQuad(TexturedQuad* quad) { delete quad; }

Rect gfx_QuadBoundsOf(const TexturedQuad* quad) {
  if (!quad) return Rect{};
  if (quad->tilted) return quad->tilted->bounds;
  return quad->bounds;
}

Rect gfx_QuadBounds(const AnimationObject* object) { return object ? gfx_QuadBoundsOf(object->hullQuad) : Rect{}; }

// The box is relative to the view and includes its right and bottom pixels, hence the + 1 and the
// shift by the view's screen position. Other placements mark nothing.
void gfx_MarkPlacedBoxDirty(int32_t placement, const Rect& box) {
  if (placement != kPlaceView || !gfx_DirtyRectMode()) return;
  const Rect& sv = gfx_ViewSurfaces().screenView;
  gfx_AddDirtyRect(Rect{box.left + sv.left, box.top + sv.top, box.right + 1 + sv.left, box.bottom + 1 + sv.top});
}

// Background drawing may use the whole map surface, while frame drawing is cut to the smaller of
// the view and the surface. The surface argument may be null. Use the target only when the result
// is true.
bool gfx_PlacementTarget(int32_t placement, RasterTarget* target, Surface** surface) {
  DrawingPort* port = placement == kPlaceBackground ? view_MapBackground() : gfx_ViewSurfaces().frame;
  Surface* s = port ? &port->surface : nullptr;
  if (!s || !s->pixels) return false;
  target->pixels = s->pixels;
  target->pitch = s->pitch;
  if (placement == kPlaceBackground) {
    target->clipW = s->width, target->clipH = s->height;
  } else {
    const Rect& v = gfx_ViewSurfaces().screenView;
    target->clipW = std::min(v.right - v.left, s->width);
    target->clipH = std::min(v.bottom - v.top, s->height);
  }
  if (surface) *surface = s;
  return target->clipW > 0 && target->clipH > 0;
}

void gfx_DrawTexturedQuad(const TexturedQuad* quad, int32_t x, int32_t y, int32_t blendMode, int32_t placement) {
  if (!quad) return;
  if (quad->tilted) {
    quad->tilted->Draw(x, y, blendMode, placement);
    return;
  }
  const QuadTexture* t = quad->texture;
  if (!t || !t->pixels) return;
  Mat3 m;
  gfx_MatIdentity(&m);
  // Corners are stored relative to the anchor, so scaling and rotating first and moving last turns
  // the quad about its anchor and puts that anchor on the given point. Background positions are
  // map pixels as they stand; the others lose the world rectangle's corner first.
  gfx_MatScale(&m, quad->scaleX, quad->scaleY);
  gfx_MatRotate(&m, quad->rotation);
  const Rect& w = gfx_ViewSurfaces().world;
  if (placement == kPlaceBackground)
    gfx_MatTranslate(&m, float(x), float(y));
  else
    gfx_MatTranslate(&m, float(x - w.left), float(y - w.top));
  RasterVertex v[4];
  Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int i = 0; i < 4; ++i) {
    float tx = 0, ty = 0;
    gfx_MatApply(m, quad->corners[i].x, quad->corners[i].y, &tx, &ty);
    // Corners are cut to whole pixels before the scan, so the dirty box and the rasterised shape
    // come from the same numbers.
    const int32_t sx = int32_t(tx), sy = int32_t(ty);
    v[i] = RasterVertex{float(sx), float(sy), float(quad->u[i]), float(quad->v[i])};
    box.left = std::min(box.left, sx), box.top = std::min(box.top, sy);
    box.right = std::max(box.right, sx), box.bottom = std::max(box.bottom, sy);
  }
  gfx_MarkPlacedBoxDirty(placement, box);
  RasterTarget target;
  if (!gfx_PlacementTarget(placement, &target, nullptr)) return;
  const RasterTexture tex{t->pixels.get(), t->width, t->height, t->width, g_cache.key};
  gfx_RasterizeTexturedQuad(target, v, tex, blendMode);
}

// ---- Rasteriser ----

void gfx_RasterizeTexturedQuad(const RasterTarget& target, const RasterVertex (&v)[4], const RasterTexture& tex,
                               int32_t blendMode) {
  if (!target.pixels || !tex.pixels || tex.width <= 0 || tex.height <= 0 || blendMode < 0 || blendMode > 2) return;
  const int32_t clipW = target.clipW, clipH = target.clipH;
  int32_t top = 0, bottom = 0;
  for (int i = 1; i < 4; ++i) {
    if (v[i].y < v[top].y) top = i;
    if (v[i].y > v[bottom].y) bottom = i;
  }
  if (std::ceil(v[top].y) >= float(clipH) || v[bottom].y < 0) return;
  // From the top corner, prev walks down the left side and next down the right until both reach
  // the bottom corner. This holds for clockwise corners; in the other winding the left edge lies
  // right of the right one and the rows come out empty.
  auto prev = [](int32_t i) { return (i + 3) % 4; };
  auto next = [](int32_t i) { return (i + 1) % 4; };
  Edge left, right;
  left.from = top, left.to = prev(top);
  right.from = top, right.to = next(top);
  if (v[top].y < 0) {
    while (left.to != bottom && v[left.to].y < 0) left.from = left.to, left.to = prev(left.to);
    while (right.to != bottom && v[right.to].y < 0) right.from = right.to, right.to = next(right.to);
  }
  // A flat top edge has no rows to walk and is skipped. For an upright rectangle with top at
  // corner 0, the right side moves from 0-1 to 1-2 while the left keeps 0-3.
  if (v[left.to].y == v[left.from].y && left.to != bottom) left.from = left.to, left.to = prev(left.to);
  if (v[right.to].y == v[right.from].y && right.to != bottom) right.from = right.to, right.to = next(right.to);
  int32_t y = std::max(int32_t(std::ceil(v[top].y)), 0);
  EdgeSteps(&left, v[left.from], v[left.to], float(y));
  EdgeSteps(&right, v[right.from], v[right.to], float(y));
  const bool opaque = blendMode == 0;
  const bool fmt555 = dd_Is555();
  const float bottomY = v[bottom].y;
  const int32_t maxU = tex.width - 1, maxV = tex.height - 1;
  // Stepping across a span can drift slightly past the texture's edge, so coordinates are clamped
  // to the last texel rather than read outside the picture.
  auto texel = [&](int32_t u, int32_t vv) {
    u = std::clamp(u, 0, maxU);
    vv = std::clamp(vv, 0, maxV);
    return tex.pixels[size_t(vv) * size_t(tex.stride) + size_t(u)];
  };
  // Opaque quads include the bottom corner's row and blended ones stop before it: with the bottom
  // at 10 the last rows are 10 and 9.
  while (y < clipH - 1 && (opaque ? float(y) <= bottomY : float(y) < bottomY)) {
    // When the row reaches the segment's end, the side moves on to the next corner and its steps
    // are worked out anew. The bottom corner ends the walk, and the guard bounds it.
    for (int guard = 0; guard < 4 && float(y) >= v[left.to].y && left.to != bottom; ++guard) {
      left.from = left.to, left.to = prev(left.to);
      EdgeSteps(&left, v[left.from], v[left.to], float(y));
    }
    for (int guard = 0; guard < 4 && float(y) >= v[right.to].y && right.to != bottom; ++guard) {
      right.from = right.to, right.to = next(right.to);
      EdgeSteps(&right, v[right.from], v[right.to], float(y));
    }
    const float xl = left.x, xr = right.x;
    if (std::ceil(xl) < float(clipW) && xr >= 0) {
      // Both ends are drawn: an edge pair at 3.2 and 7.8 covers pixels 4 to 7. A span that comes
      // down to a single pixel is dropped by the test below.
      const int32_t xs = std::max(int32_t(std::ceil(xl)), 0);
      const int32_t xe = std::min(int32_t(xr), clipW - 1);
      if (xe > xs) {
        const float span = xr - xl;
        const float gu = span > 0 ? (right.u - left.u) / span : 0, gv = span > 0 ? (right.v - left.v) / span : 0;
        float u = left.u, vv = left.v;
        // Texture coordinates belong to the exact edge, so they are moved on to the first pixel
        // drawn. With the edge at -5 and the span clipped to 0, five steps are skipped and the
        // picture does not slide.
        const float pre = float(xs) - xl;
        if (pre > 0) u += pre * gu, vv += pre * gv;
        auto* row =
            reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(target.pixels) + size_t(y) * size_t(target.pitch));
        if (opaque) {
          // Opaque spans step in 16.16 fixed point, where a gradient of 0.5 is 32768. A coordinate
          // that falls below zero is set back to zero, so the drift does not build up.
          int32_t fu = int32_t(u * 65536.0f), fv = int32_t(vv * 65536.0f);
          const int32_t su = int32_t(gu * 65536.0f), sv = int32_t(gv * 65536.0f);
          for (int32_t x = xs; x <= xe; ++x) {
            const uint16_t p = texel(fu >> 16, fv >> 16);
            if (p != tex.key) row[x] = p;
            fu += su, fv += sv;
            if (fu < 0) fu = 0;
            if (fv < 0) fv = 0;
          }
        } else {
          // Each texel is mixed with what the row already holds, so whatever lies beneath must be
          // drawn first. Pixels of the key colour leave the row unchanged, as in the opaque case.
          for (int32_t x = xs; x <= xe; ++x) {
            const uint16_t p = texel(int32_t(u), int32_t(vv));
            if (p != tex.key) row[x] = Blend50(p, row[x], fmt555);
            u += gu, vv += gv;
          }
        }
      }
    }
    // The sides advance even when the row was clipped away or too narrow to draw; otherwise the
    // following rows would use the wrong edges.
    left.x += left.dx, left.u += left.du, left.v += left.dv;
    right.x += right.dx, right.u += right.du, right.v += right.dv;
    ++y;
  }
}

// A name longer than the room is cut short but still terminated.
void gfx_WreckMemberName(const VehicleType& type, char* out, size_t room) {
  std::snprintf(out, room, "%s_wreck.tex", type.name);
}
