// Textured quads: 16-bit textures with an anchor, turned, scaled and filled scanline by scanline
// with affine texture mapping over the battle view or the map background; the cache of 1000
// textures loaded on first use from the graphics archives; the ".tex" and flame texture formats;
// the 3 x 3 matrices and the rasteriser shared with the tilted hulls.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/dd.h"

struct AnimationObject;
struct VehicleType;
struct TiltedHull;

inline constexpr int32_t kTextureCacheSize = 1000;
inline constexpr int32_t kTextureFlameBase = 400;   // 400..499 flame textures
inline constexpr int32_t kTextureBarrelBase = 500;  // 500..699 barrels of guns
inline constexpr int32_t kTextureWreckBase = 700;   // 700..999 wrecks
inline constexpr int32_t kTexTiltCases = 17;
inline constexpr int32_t kTexHeadSize = 484;         // two u32, three 136-byte tables and 68 bytes
inline constexpr uint32_t kFlameMagic = 0x66747874;  // "txtf"
inline constexpr uint32_t kFlameVersion = 0x20000;
inline constexpr int32_t kFlameHeadSize = 24;
inline constexpr int32_t kRasterRowTable = 300;  // texture rows the rasteriser can address

// Texture kinds: which member of which archive an id reads.
enum : int32_t {
  kTexFlame = 0,
  kTexGunNorm = 1,
  kTexGunZoom = 2,
  kTexTurretNorm = 3,
  kTexTurretZoom = 4,
  kTexHullNorm = 5,
  kTexHullZoom = 6,
  kTexWreck = 14,
  kTexAircraft = 15,
};

// Where a quad is drawn: the battle view's frame surface or the map background surface.
enum : int32_t { kPlaceView = 0, kPlaceBackground = 1 };

struct QuadTexture {
  std::unique_ptr<uint16_t[]> pixels;  // display format; null while not loaded
  int32_t width = 0, height = 0;
  float anchorX = 0, anchorY = 0;
  int32_t kind = 0;
};

struct QuadCorner {
  float x = 0, y = 0;      // quad coordinates relative to the anchor
  float tx = 0, ty = 0;    // transformed
  int32_t sx = 0, sy = 0;  // screen
};

struct TexturedQuad {
  TexturedQuad();
  ~TexturedQuad();
  float anchorX = 0, anchorY = 0;
  float rotation = 0;  // radians
  float scaleX = 1, scaleY = 1;
  int32_t cornerCount = 4;
  QuadCorner corners[4];
  const QuadTexture* texture = nullptr;
  int32_t u[4] = {}, v[4] = {};
  Rect bounds{};
  std::unique_ptr<TiltedHull> tilted;
};

// Row-vector 3 x 3 matrices: (x, y, 1) maps to (x m00 + y m10 + m20, x m01 + y m11 + m21).
struct Mat3 {
  float m[3][3];
};
void gfx_MatIdentity(Mat3* m);
void gfx_MatScale(Mat3* m, float sx, float sy);      // M := M x S
void gfx_MatRotate(Mat3* m, float radians);          // M := M x R
void gfx_MatTranslate(Mat3* m, float tx, float ty);  // M := M x T
void gfx_MatApply(const Mat3& m, float x, float y, float* ox, float* oy);

// The rotation of a Direction 0..127 (the 128-entry direction table), in radians.
float gfx_DirectionRotation(int32_t direction);

// ---- The ".tex" file ----
struct TexFile {
  int32_t anchor[kTexTiltCases][2] = {};
  int32_t mount[kTexTiltCases][2] = {};
  int32_t size[kTexTiltCases][2] = {};
  int32_t offset[kTexTiltCases] = {};
  std::vector<uint16_t> pixels;  // 5-5-5, as stored
};
// False when the head or the pixels the head names do not fit the bytes, or a case's image does
// not lie inside the pixel data (sizes negative, offsets odd or past the end).
bool gfx_DecodeTexFile(const uint8_t* bytes, size_t size, TexFile* out);
// Whether tilt case c's image lies inside the pixel data with a size the rasteriser takes.
bool gfx_TexCaseFits(const TexFile& tex, int32_t c);
std::vector<uint8_t> gfx_EncodeTexFile(const TexFile& tex);
// A flame texture: false on a wrong magic or version or a short file.
bool gfx_DecodeFlameTexture(const uint8_t* bytes, size_t size, int32_t* width, int32_t* height, int32_t* ax,
                            int32_t* ay, std::vector<uint16_t>* pixels);
std::vector<uint8_t> gfx_EncodeFlameTexture(int32_t width, int32_t height, int32_t ax, int32_t ay,
                                            const std::vector<uint16_t>& pixels);

// The wreck member of a vehicle type in "Wrecks.kzp": its name followed by "_wreck.tex".
void gfx_WreckMemberName(const VehicleType& type, char* out, size_t room);

// ---- Cache ----
void gfx_InitTextureCache();  // battle set-up: empty cache, rasteriser reset
void gfx_FreeTextureCache();  // battle end: textures and hull textures freed
void gfx_ResetRasterizer();   // colour key by pixel format, hull textures emptied
uint16_t gfx_ColourKey();     // 0x7FFF on 5-5-5, 0xFFFF on 5-6-5
// Null for an id of 1000 or more or before the cache exists; an entry that cannot be loaded stays
// without pixels.
const QuadTexture* gfx_GetTexture(int32_t id, int32_t kind);

TexturedQuad* gfx_NewTexturedQuad(int32_t id, int32_t kind);
void gfx_SetQuadTexture(TexturedQuad* quad, int32_t id, int32_t kind, bool keep);
void gfx_FreeTexturedQuad(TexturedQuad* quad);  // null ignored
void gfx_DrawTexturedQuad(const TexturedQuad* quad, int32_t x, int32_t y, int32_t blendMode, int32_t placement);
// The object's hull quad's bounds (its tilted hull's when it has one); empty without a quad.
Rect gfx_QuadBounds(const AnimationObject* object);
Rect gfx_QuadBoundsOf(const TexturedQuad* quad);

// ---- Rasteriser ----
struct RasterTarget {
  uint16_t* pixels = nullptr;
  int32_t pitch = 0;  // bytes
  int32_t clipW = 0, clipH = 0;
};
struct RasterVertex {
  float x = 0, y = 0, u = 0, v = 0;
};
struct RasterTexture {
  const uint16_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  int32_t stride = 0;  // pixels per row
  uint16_t key = 0x7FFF;
};
// The surface a placement draws on, locked by the caller; false when there is none.
bool gfx_PlacementTarget(int32_t placement, RasterTarget* target, Surface** surface);
// Marks a box of the view (right and bottom inclusive) dirty when the placement is the view and
// dirty rectangles are kept.
void gfx_MarkPlacedBoxDirty(int32_t placement, const Rect& box);
// Fills the quad of 4 vertices; blend mode 0 opaque (key skipped), 1 and 2 blended 50 %, others
// draw nothing.
void gfx_RasterizeTexturedQuad(const RasterTarget& target, const RasterVertex (&v)[4], const RasterTexture& tex,
                               int32_t blendMode);
