// Tilted hulls: tilt classification, the step toward a new case, hull textures and drawing.
#include "render/gfx_tilt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/gfx_dirty.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/view_pic.h"
#include "render/zfile.h"
#include "data/db.h"
#include "shell/file.h"

namespace {

// Cells of the tilt cases on the 5 x 5 grid (column, row).
constexpr int8_t kCell[kTexTiltCases][2] = {
    {2, 2}, {2, 1}, {2, 0}, {1, 1}, {0, 0}, {1, 2}, {0, 2}, {1, 3}, {0, 4},
    {2, 3}, {2, 4}, {3, 3}, {4, 4}, {3, 2}, {4, 2}, {3, 1}, {4, 0},
};

// Rows are the current case, columns the direction on the grid, clockwise from 0 for up through 2
// right, 4 down and 6 left. The even cases from 2 to 16 lead only to the case numbered one lower,
// whatever the direction.
constexpr int8_t kStep[kTexTiltCases][8] = {
    {1, 15, 13, 11, 9, 7, 5, 3},      {2, 15, 15, 15, 0, 3, 3, 3},      {1, 1, 1, 1, 1, 1, 1, 1},
    {4, 1, 1, 0, 5, 5, 4, 4},         {3, 3, 3, 3, 3, 3, 3, 3},         {3, 3, 0, 7, 7, 7, 6, 3},
    {5, 5, 5, 5, 5, 5, 5, 5},         {5, 0, 9, 9, 8, 8, 5, 5},         {7, 7, 7, 7, 7, 7, 7, 7},
    {0, 11, 11, 11, 10, 7, 7, 7},     {9, 9, 9, 9, 9, 9, 9, 9},         {13, 13, 12, 12, 12, 9, 9, 0},
    {11, 11, 11, 11, 11, 11, 11, 11}, {15, 15, 14, 11, 11, 11, 0, 15},  {13, 13, 13, 13, 13, 13, 13, 13},
    {16, 16, 16, 14, 11, 11, 0, 15},  {15, 15, 15, 15, 15, 15, 15, 15},
};

// Held by pointer so that the addresses given out by gfx_GetHullTexture stay valid when the vector
// grows.
std::vector<std::unique_ptr<HullTexture>> g_hulls;

// The slope from two differences of sums (both negative: the nearer 0; a positive and b not
// negative: the smaller; otherwise level).
int32_t Slope(int32_t a, int32_t b) {
  if (a < 0 && b < 0) return std::max(a, b);
  // When b is 0 the smaller value is 0, which is level too. Differences of 4 and 2 give 2, while 4
  // and -2, a ridge, give 0.
  if (a > 0 && b >= 0) return std::min(a, b);
  return 0;
}

bool LoadHull(HullTexture* h) {
  const VehicleType* t = g_units.Vehicle(h->vehicleType);
  if (!t) return false;
  const bool turret = h->kind == 3 || h->kind == 4 || h->kind == 8 || h->kind == 9;
  const bool zoom = h->kind == 2 || h->kind == 4 || h->kind == 7 || h->kind == 9;
  char name[96];
  std::snprintf(name, sizeof name, "%s_%s_%s_but.tex", turret ? t->turretPicture : t->name, zoom ? "zoom" : "norm",
                turret ? "turr" : "hull");
  uint32_t size = 0;
  GameFile* f = g_archiveTanks ? g_archiveTanks->OpenMember(name, &size) : nullptr;
  if (!f) f = g_archiveTanks ? g_archiveTanks->OpenMember("MissingTexPic.tex", &size) : nullptr;
  if (!f || size == 0) return false;
  std::vector<uint8_t> bytes(size);
  if (file_Read(f, bytes.data(), size) != kFileOk) return false;
  if (!gfx_DecodeTexFile(bytes.data(), bytes.size(), &h->tex)) return false;
  // The file stores 5-5-5 pixels. They are converted once here, so drawing can copy them as they
  // are.
  if (!dd_Is555() && !h->tex.pixels.empty()) gfx_Convert555To565(h->tex.pixels.data(), int32_t(h->tex.pixels.size()));
  return true;
}

}  // namespace

// Compares column sums for the slope X and row sums for the slope Y, then turns signs and strength
// into a case. Three rows of 12 11 10 give column sums 36, 33 and 30, so X = 3; the upper two rows
// are equal, so Y = 0 and the result is case 2.
int32_t gfx_ClassifyTilt(const uint8_t (&patch)[9]) {
  int32_t h[9];
  for (int i = 0; i < 9; ++i) h[i] = patch[i];
  // Four equal corners count as level, whatever the heights between them.
  if (h[0] == h[6] && h[6] == h[8] && h[8] == h[2]) return 0;
  int32_t L = h[0] + h[3] + h[6], M = h[1] + h[4] + h[7], R = h[2] + h[5] + h[8];
  const int32_t a = L - M, b = M - R;
  // A sharp break between the two halves: one outer column is overwritten with the middle one.
  // That makes one of the two differences 0, so X comes out 0, and the row sums below already see
  // the copied heights.
  if (std::abs(a - b) >= 9) {
    const bool right = (a < 0 && a >= b) || (a >= 0 && a <= b);
    const int first = right ? 2 : 0;
    h[first] = h[1], h[first + 3] = h[4], h[first + 6] = h[7];
    L = h[0] + h[3] + h[6], M = h[1] + h[4] + h[7], R = h[2] + h[5] + h[8];
  }
  int32_t T = h[0] + h[1] + h[2];
  const int32_t N = h[3] + h[4] + h[5];
  int32_t B = 2 * h[7] + h[8];
  bool changed = false;
  // Lifts a corner lower than both its neighbours to their mean, rounded down: 4 between 10 and 13
  // becomes 11. The four calls only read edge heights and only write corners, so their order does
  // not matter.
  auto smooth = [&](int c, int p, int q) {
    if (h[c] < h[p] && h[c] < h[q]) h[c] = (h[p] + h[q]) / 2, changed = true;
  };
  smooth(0, 3, 1);
  smooth(6, 3, 7);
  smooth(8, 7, 5);
  smooth(2, 5, 1);
  if (changed) T = h[0] + h[1] + h[2], B = 2 * h[7] + h[8];
  const int32_t X = Slope(L - M, M - R), Y = Slope(T - N, N - B);
  if (X == 0 && Y == 0) return 0;
  if (Y == 0) return X > 0 ? (std::abs(X) >= 2 ? 2 : 1) : (std::abs(X) >= 2 ? 10 : 9);
  if (X == 0) return Y > 0 ? (std::abs(Y) >= 2 ? 6 : 5) : (std::abs(Y) >= 2 ? 14 : 13);
  int32_t c = X > 0 && Y > 0 ? 3 : X < 0 && Y > 0 ? 7 : X < 0 ? 11 : 15;
  // The even number after a diagonal case is its strong form, taken when the two slopes add up to
  // 4 or more: X = 1, Y = 2 stays at 3, X = 2, Y = 2 gives 4.
  if ((std::abs(X) + std::abs(Y)) / 2 >= 2) ++c;
  return c;
}

// Only the direction between the two cells counts, not the distance: from 2 to 10 the hull passes
// through 1, 0 and 9. Equal cases must be ruled out by the caller, since they would be read as
// direction 4.
int32_t gfx_TiltStepToward(int32_t from, int32_t to) {
  if (from < 0 || from >= kTexTiltCases || to < 0 || to >= kTexTiltCases) return 0;
  const int32_t dc = kCell[to][0] - kCell[from][0], dr = kCell[to][1] - kCell[from][1];
  int32_t d;
  if (dc == 0)
    d = dr < 0 ? 0 : 4;
  else if (dc > 0)
    d = dr == 0 ? 2 : dr < 0 ? 1 : 3;
  else
    d = dr == 0 ? 6 : dr < 0 ? 7 : 5;
  return kStep[from][d];
}

void TiltedHull::Init(int32_t vehicleType, int32_t kind) {
  base = 0;
  rotation = 0, scaleX = scaleY = 1;
  tiltCase = 0;
  pending.reset();
  key = dd_Is555() ? 0x7FFF : 0xFFFF;
  for (auto& c : corners) c = QuadCorner{};
  texture = gfx_GetHullTexture(vehicleType, kind);
  turret = (kind == 3 || kind == 4 || kind == 8 || kind == 9) ? 1 : 0;
  turretX = turretY = 0;
  // Comes last because it reads the texture and the tilt case set above.
  UpdateBounds();
}

void TiltedHull::SetPose(float radians, const uint8_t (&patch)[9]) {
  rotation = radians;
  SetTerrain(patch);
}

void TiltedHull::SetTerrain(const uint8_t (&patch)[9]) {
  if (pending) {
    // The countdown starts at 8, so the next seven calls return here and the eighth classifies the
    // ground again.
    const int32_t before = pending->countdown--;
    if (before >= 2) return;
    pending.reset();
  }
  const int32_t result = gfx_ClassifyTilt(patch);
  if (result == tiltCase) return;
  const int32_t next = gfx_TiltStepToward(tiltCase, result);
  pending = TiltTransition{next, kTiltCountdown};
  // The new case shows at once; `pending` only holds back the step after it.
  tiltCase = next;
}

// The bounds depend on the tilt case and have to be worked out again after it changes. They are
// relative to the anchor and leave out rotation and scale.
void TiltedHull::UpdateBounds() {
  if (!texture || !texture->loaded || !gfx_TexCaseFits(texture->tex, tiltCase)) {
    bounds = Rect{};
    return;
  }
  const int32_t ax = texture->tex.anchor[tiltCase][0], ay = texture->tex.anchor[tiltCase][1];
  const int32_t w = texture->tex.size[tiltCase][0], h = texture->tex.size[tiltCase][1];
  const int32_t side = std::max(w, h) - 1;
  // The box is a square on the longer side, with a narrow image centred across it: 20 x 40 with
  // anchor (10, 20) gives side 39, left -10 - 9 = -19 and top -20.
  const int32_t left = -ax - (side - w) / 2, top = -ay;
  bounds = Rect{left, top, left + side, top + side};
}

// Turns the vector from the anchor to the mount point by the hull's rotation. Only the tables are
// read, not the pixels, so a range check on the case is enough.
void TiltedHull::TurretOffset(int32_t* x, int32_t* y) const {
  *x = *y = 0;
  if (!texture || !texture->loaded || tiltCase < 0 || tiltCase >= kTexTiltCases) return;
  const int32_t ax = texture->tex.anchor[tiltCase][0], ay = texture->tex.anchor[tiltCase][1];
  const int32_t bx = texture->tex.mount[tiltCase][0], by = texture->tex.mount[tiltCase][1];
  if (ax == bx && ay == by) return;
  Mat3 m;
  gfx_MatIdentity(&m);
  gfx_MatRotate(&m, rotation);
  gfx_MatTranslate(&m, 0, 0);
  float tx = 0, ty = 0;
  gfx_MatApply(m, float(bx - ax), float(by - ay), &tx, &ty);
  *x = int32_t(tx + 0.5f), *y = int32_t(ty + 0.5f);
}

void TiltedHull::Draw(int32_t x, int32_t y, int32_t blendMode, int32_t placement) const {
  if (!texture || !texture->loaded || !gfx_TexCaseFits(texture->tex, tiltCase)) return;
  const TexFile& t = texture->tex;
  const int32_t w = t.size[tiltCase][0], h = t.size[tiltCase][1];
  const float ax = float(t.anchor[tiltCase][0]), ay = float(t.anchor[tiltCase][1]);
  if (turret) x += turretX, y += turretY;
  Mat3 m;
  gfx_MatIdentity(&m);
  // Scale and rotation come before the move, so that both act around the anchor, which the corners
  // below place at the origin.
  gfx_MatScale(&m, scaleX, scaleY);
  gfx_MatRotate(&m, rotation);
  const Rect& world = gfx_ViewSurfaces().world;
  if (placement == kPlaceBackground)
    gfx_MatTranslate(&m, float(x), float(y));
  else
    gfx_MatTranslate(&m, float(x - world.left), float(y - world.top));
  // The far corners are w - 1 and h - 1, the last texel inside the image, since they also serve as
  // texture coordinates.
  const float cx[4] = {0, float(w - 1), float(w - 1), 0}, cy[4] = {0, 0, float(h - 1), float(h - 1)};
  RasterVertex v[4];
  Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int i = 0; i < 4; ++i) {
    float tx = 0, ty = 0;
    gfx_MatApply(m, cx[i] - ax, cy[i] - ay, &tx, &ty);
    const int32_t sx = int32_t(tx), sy = int32_t(ty);
    v[i] = RasterVertex{float(sx), float(sy), cx[i], cy[i]};
    box.left = std::min(box.left, sx), box.top = std::min(box.top, sy);
    box.right = std::max(box.right, sx), box.bottom = std::max(box.bottom, sy);
  }
  gfx_MarkPlacedBoxDirty(placement, box);
  RasterTarget target;
  if (!gfx_PlacementTarget(placement, &target, nullptr)) return;
  // Offsets are in bytes and the pixels are 16-bit, so offset 800 is pixel 400.
  const size_t first = size_t(t.offset[tiltCase]) / 2;
  const RasterTexture tex{t.pixels.data() + first, w, h, w, key};
  // Only mode 1 blends here; any other mode, 2 included, is drawn opaque.
  gfx_RasterizeTexturedQuad(target, v, tex, blendMode == 1 ? 1 : 0);
}

// The caller owns the quad. It is returned even when the hull has no usable texture, and then
// draws nothing.
TexturedQuad* gfx_NewTiltedQuad(int32_t vehicleType, int32_t kind) {
  auto* quad = new TexturedQuad;
  quad->tilted = std::make_unique<TiltedHull>();
  quad->tilted->Init(vehicleType, kind);
  return quad;
}

const HullTexture* gfx_GetHullTexture(int32_t vehicleType, int32_t kind) {
  for (const auto& h : g_hulls)
    if (h->vehicleType == vehicleType && h->kind == kind) return h.get();
  if (int32_t(g_hulls.size()) >= kHullTextureRoom) return nullptr;  // past the list's room: undrawn
  auto h = std::make_unique<HullTexture>();
  h->vehicleType = vehicleType;
  h->kind = kind;
  // A failed load is kept in the list as well, so the archive is not searched again for the same
  // pair at each request.
  h->loaded = LoadHull(h.get());
  g_hulls.push_back(std::move(h));
  return g_hulls.back().get();
}

// Hulls keep plain pointers to these textures, so none may be drawn with its old pointer
// afterwards.
void gfx_FreeHullTextures() { g_hulls.clear(); }
