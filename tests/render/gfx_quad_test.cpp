// Textured quads and tilted hulls: where the rasteriser puts texels, the colour key, clipping at
// the view's left edge, the bottom row of opaque and blended quads, the ".tex" and flame texture
// files and their damage, the cache's archives, tilt classification and the step from case to case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/db.h"
#include "Tools/qd.h"
#include "render/gfx_anim.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_quad.h"
#include "render/gfx_surface.h"
#include "render/gfx_tilt.h"
#include "render/spr_bank.h"
#include "render/spr_write.h"
#include "render/zfile.h"
#include "tests/render/render_fixture.h"

namespace {

constexpr uint16_t kBack = 0x1234;

// A frame surface over a buffer and a texture of w x h whose texel (x, y) is 0x0100 + y * 16 + x.
struct Quads : ::testing::TestWithParam<bool> {
  static constexpr int32_t kW = 64, kH = 48;
  std::vector<uint16_t> buffer = std::vector<uint16_t>(size_t(kW) * kH, kBack);
  DrawingPort port;
  QuadTexture texture;
  TexturedQuad quad;

  void SetUp() override {
    rendertest::UseDisplay(GetParam());
    gfx_InitTextureCache();
    port.surface.width = kW, port.surface.height = kH, port.surface.pitch = kW * 2;
    port.surface.pixels = buffer.data();
    gfx_ViewSurfaces().frame = &port;
    gfx_ViewSurfaces().screenView = Rect{0, 0, kW, kH};
    gfx_ViewSurfaces().world = Rect{0, 0, kW, kH};
  }
  void TearDown() override {
    gfx_ViewSurfaces() = BattleViewSurfaces{};
    gfx_FreeTextureCache();
    dd_Shutdown();
  }
  void UseTexture(int32_t w, int32_t h, float ax, float ay) {
    texture.pixels = std::make_unique<uint16_t[]>(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) texture.pixels[size_t(y) * w + x] = uint16_t(0x0100 + y * 16 + x);
    texture.width = w, texture.height = h, texture.anchorX = ax, texture.anchorY = ay;
    quad.texture = &texture;
    gfx_SetQuadTexture(&quad, 0, 1, true);
  }
  uint16_t At(int32_t x, int32_t y) const { return buffer[size_t(y) * kW + x]; }
};

TEST_P(Quads, UnturnedQuadPutsItsFirstTexelAtThePointLessTheAnchor) {
  UseTexture(8, 6, 3, 2);
  gfx_DrawTexturedQuad(&quad, 20, 10, 0, kPlaceView);
  EXPECT_EQ(At(17, 8), 0x0100);           // texel (0, 0)
  EXPECT_EQ(At(19, 9), 0x0100 + 16 + 2);  // texel (2, 1)
  EXPECT_EQ(At(16, 8), kBack);
  EXPECT_EQ(At(17, 7), kBack);
  // The world viewport moves the picture: the same quad one view further right is off the surface.
  std::fill(buffer.begin(), buffer.end(), kBack);
  gfx_ViewSurfaces().world = Rect{10, 0, kW + 10, kH};
  gfx_DrawTexturedQuad(&quad, 20, 10, 0, kPlaceView);
  EXPECT_EQ(At(7, 8), 0x0100);
}

TEST_P(Quads, TexelsOfTheColourKeyAreNeverWritten) {
  UseTexture(8, 6, 0, 0);
  const uint16_t key = GetParam() ? 0xFFFF : 0x7FFF;
  EXPECT_EQ(gfx_ColourKey(), key);
  texture.pixels[2] = key;  // texel (2, 0)
  gfx_DrawTexturedQuad(&quad, 10, 10, 0, kPlaceView);
  EXPECT_EQ(At(12, 10), kBack);
  EXPECT_EQ(At(11, 10), 0x0101);
}

TEST_P(Quads, AQuadLeftOfTheViewIsDrawnFromColumnZeroWithItsTexelsStepped) {
  UseTexture(8, 6, 0, 0);
  gfx_DrawTexturedQuad(&quad, -3, 10, 0, kPlaceView);
  EXPECT_EQ(At(0, 10), 0x0103);  // texel (3, 0)
  EXPECT_EQ(At(3, 11), 0x0100 + 16 + 6);
}

TEST_P(Quads, TheBottomRowIsDrawnOpaqueButNotBlended) {
  UseTexture(8, 6, 0, 0);  // corners at rows 10 and 15
  gfx_DrawTexturedQuad(&quad, 10, 10, 0, kPlaceView);
  EXPECT_NE(At(12, 15), kBack);
  std::fill(buffer.begin(), buffer.end(), kBack);
  gfx_DrawTexturedQuad(&quad, 10, 10, 1, kPlaceView);
  EXPECT_NE(At(12, 14), kBack);
  EXPECT_EQ(At(12, 15), kBack);
  std::fill(buffer.begin(), buffer.end(), kBack);
  gfx_DrawTexturedQuad(&quad, 10, 10, 3, kPlaceView);  // other modes draw nothing
  EXPECT_EQ(At(12, 12), kBack);
}

TEST_P(Quads, AHalfTurnedQuadShowsItsTextureUpsideDown) {
  UseTexture(9, 9, 4, 4);
  quad.rotation = 3.14159265f;
  gfx_DrawTexturedQuad(&quad, 30, 20, 0, kPlaceView);
  // Texel (0, 0), above left of the anchor, lands below right of it.
  const auto at = std::find(buffer.begin(), buffer.end(), uint16_t(0x0100)) - buffer.begin();
  ASSERT_LT(at, ptrdiff_t(buffer.size()));
  EXPECT_GT(at % kW, 31);
  EXPECT_GT(at / kW, 21);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Quads, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

TexFile OneCaseTex(int32_t w, int32_t h) {
  TexFile t;
  for (int c = 0; c < kTexTiltCases; ++c) {
    t.anchor[c][0] = w / 2, t.anchor[c][1] = h / 2;
    t.size[c][0] = w, t.size[c][1] = h;
    t.offset[c] = 0;
  }
  t.pixels.assign(size_t(w) * h, 0x03E0);
  return t;
}

TEST(TexFiles, DecodeWhatIsEncodedAndRefuseImagesOutsideTheirData) {
  TexFile t = OneCaseTex(4, 3);
  t.mount[5][0] = 7;
  std::vector<uint8_t> bytes = gfx_EncodeTexFile(t);
  ASSERT_EQ(bytes.size(), size_t(kTexHeadSize + 4 * 3 * 2));
  TexFile back;
  ASSERT_TRUE(gfx_DecodeTexFile(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.mount[5][0], 7);
  EXPECT_EQ(back.size[0][0], 4);
  EXPECT_EQ(back.pixels, t.pixels);
  struct Damage {
    size_t at;
    uint32_t value;
  };
  for (const Damage& d : {Damage{4, 1000}, Damage{280, 5}, Damage{284, 0}, Damage{416, 2}, Damage{280, 0x40000000}}) {
    std::vector<uint8_t> bad = bytes;
    for (int i = 0; i < 4; ++i) bad[d.at + size_t(i)] = uint8_t(d.value >> (8 * i));
    EXPECT_FALSE(gfx_DecodeTexFile(bad.data(), bad.size(), &back)) << "field at " << d.at;
  }
  EXPECT_FALSE(gfx_DecodeTexFile(bytes.data(), kTexHeadSize - 1, &back));
}

TEST(TexFiles, FlameTexturesNeedTheirMagicAndVersion) {
  const std::vector<uint16_t> px(6, 0x7C00);
  std::vector<uint8_t> bytes = gfx_EncodeFlameTexture(2, 3, 1, 2, px);
  int32_t w = 0, h = 0, ax = 0, ay = 0;
  std::vector<uint16_t> back;
  ASSERT_TRUE(gfx_DecodeFlameTexture(bytes.data(), bytes.size(), &w, &h, &ax, &ay, &back));
  EXPECT_EQ(w * 100 + h * 10 + ay, 232);
  EXPECT_EQ(back, px);
  std::vector<uint8_t> version = bytes;
  version[6] = 1;  // 0x10000
  EXPECT_FALSE(gfx_DecodeFlameTexture(version.data(), version.size(), &w, &h, &ax, &ay, &back));
  std::vector<uint8_t> magic = bytes;
  magic[0] ^= 1;
  EXPECT_FALSE(gfx_DecodeFlameTexture(magic.data(), magic.size(), &w, &h, &ax, &ay, &back));
  EXPECT_FALSE(gfx_DecodeFlameTexture(bytes.data(), bytes.size() - 1, &w, &h, &ax, &ay, &back));
}

// The cache reads its members from the battle's archives, written here into a scratch folder.
struct TextureArchives : ::testing::Test {
  rendertest::ScratchFolder folder;
  std::vector<VehicleType> savedTypes;  // the game's loaded types, given back afterwards
  void SetUp() override {
    rendertest::UseDisplay(true);
    savedTypes = g_units.vehicleTypes;
    g_units.vehicleTypes.assign(13, VehicleType{});
    std::snprintf(g_units.vehicleTypes[12].name, 30, "%s", "Scout car");
    std::snprintf(g_units.vehicleTypes[3].name, 30, "%s", "Field gun");
    TexFile wreck = OneCaseTex(4, 4);
    wreck.pixels[0] = 0x03E0;  // full green: 0x07E0 on a 5-6-5 display
    TexFile gun = OneCaseTex(2, 2);
    folder.Write("Wrecks.kzp", zfile_EncodeArchive({{"Scout car_wreck.tex", gfx_EncodeTexFile(wreck)}}));
    folder.Write("Guns.kzp", zfile_EncodeArchive({{"Field gun_norm.tex", gfx_EncodeTexFile(gun)}}));
    std::vector<uint8_t> badFlame = gfx_EncodeFlameTexture(2, 2, 0, 0, std::vector<uint16_t>(4, 1));
    badFlame[6] = 3;
    folder.Write("FT.kzp",
                 zfile_EncodeArchive(
                     {{"fl_0", gfx_EncodeFlameTexture(2, 2, 0, 0, std::vector<uint16_t>(4, 1))}, {"fl_1", badFlame}}));
    g_archiveWrecks = new ZFile(folder.ref, "Wrecks.kzp");
    g_archiveGuns = new ZFile(folder.ref, "Guns.kzp");
    g_archiveFT = new ZFile(folder.ref, "FT.kzp");
    gfx_InitTextureCache();
  }
  void TearDown() override {
    gfx_FreeTextureCache();
    spr_CloseAllArchives();
    g_units.vehicleTypes = savedTypes;
    dd_Shutdown();
  }
};

TEST_F(TextureArchives, IdsChooseTheirArchiveMemberAndBadOnesStayUnloaded) {
  const QuadTexture* wreck = gfx_GetTexture(712, kTexWreck);
  ASSERT_NE(wreck, nullptr);
  ASSERT_TRUE(wreck->pixels);
  EXPECT_EQ(wreck->width, 4);
  EXPECT_EQ(wreck->pixels[0], 0x07E0);
  EXPECT_EQ(gfx_GetTexture(712, kTexGunNorm), wreck);  // loaded: whatever kind is asked
  const QuadTexture* gun = gfx_GetTexture(3, kTexGunNorm);
  ASSERT_TRUE(gun && gun->pixels);
  EXPECT_EQ(gun->anchorX, 1.0f);
  EXPECT_TRUE(gfx_GetTexture(400, kTexFlame)->pixels);
  EXPECT_FALSE(gfx_GetTexture(401, kTexFlame)->pixels);  // wrong version
  EXPECT_FALSE(gfx_GetTexture(5, kTexGunNorm)->pixels);  // no such type
  EXPECT_EQ(gfx_GetTexture(1000, kTexWreck), nullptr);
  // A quad of an unloaded texture draws nothing and culls by an empty box.
  TexturedQuad* quad = gfx_NewTexturedQuad(401, kTexFlame);
  std::vector<uint16_t> px(100, kBack);
  DrawingPort port;
  port.surface.width = port.surface.height = 10, port.surface.pitch = 20, port.surface.pixels = px.data();
  gfx_ViewSurfaces().frame = &port;
  gfx_ViewSurfaces().screenView = gfx_ViewSurfaces().world = Rect{0, 0, 10, 10};
  gfx_DrawTexturedQuad(quad, 5, 5, 0, kPlaceView);
  EXPECT_EQ(std::count(px.begin(), px.end(), kBack), 100);
  gfx_ViewSurfaces() = BattleViewSurfaces{};
  gfx_FreeTexturedQuad(quad);
}

// ---- Tilted hulls ----

using Patch = uint8_t[9];

TEST(Tilt, ClassifiesLevelGroundAndSlopes) {
  const struct {
    uint8_t h[9];
    int32_t expected;
  } cases[] = {
      {{5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},  {{5, 9, 5, 1, 3, 7, 5, 2, 5}, 0},  // equal corners
      {{4, 5, 6, 4, 5, 6, 4, 5, 6}, 10},                                    // rising one a column to the right
      {{6, 5, 4, 6, 5, 4, 6, 5, 4}, 2},                                     // falling to the right
      {{5, 5, 5, 5, 5, 5, 5, 5, 6}, 0},                                     // one raised corner is no slope
  };
  for (const auto& c : cases) {
    const Patch& p = c.h;
    EXPECT_EQ(gfx_ClassifyTilt(p), c.expected) << int(c.h[0]) << int(c.h[1]) << int(c.h[2]);
  }
}

// Frames of a hull on level ground moved to the patch: the case it shows each frame.
std::vector<int32_t> Walk(int32_t from, const uint8_t (&patch)[9], int frames) {
  TiltedHull hull;
  hull.tiltCase = from;
  std::vector<int32_t> shown;
  for (int i = 0; i < frames; ++i) {
    hull.SetTerrain(patch);
    shown.push_back(hull.tiltCase);
  }
  return shown;
}

TEST(Tilt, AHullStepsThroughEveryCaseShowingEachForEightFrames) {
  const uint8_t fall[9] = {6, 5, 4, 6, 5, 4, 6, 5, 4};  // case 2
  std::vector<int32_t> expected(8, 1);
  expected.insert(expected.end(), 8, 2);
  EXPECT_EQ(Walk(0, fall, 16), expected);
  // The step table's paths.
  const struct {
    int32_t from, to;
    std::vector<int32_t> path;
  } paths[] = {{4, 12, {3, 0, 11, 12}}, {2, 16, {1, 15, 16}}, {15, 2, {15, 15}}};
  for (const auto& p : paths) {
    int32_t c = p.from;
    std::vector<int32_t> seen;
    for (size_t i = 0; i < p.path.size(); ++i) seen.push_back(c = gfx_TiltStepToward(c, p.to));
    EXPECT_EQ(seen, p.path) << p.from << " toward " << p.to;
  }
}

TEST(Tilt, TheTurretSitsOnTheHullsMountingPointTurnedWithIt) {
  rendertest::UseDisplay(true);
  HullTexture h;
  h.tex = OneCaseTex(10, 10);
  h.tex.mount[0][0] = 5, h.tex.mount[0][1] = 1;  // 4 above the anchor (5, 5)
  h.loaded = true;
  TiltedHull hull;
  hull.texture = &h;
  int32_t x = 9, y = 9;
  hull.TurretOffset(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, -3);                 // -4 + 0.5, truncated
  hull.rotation = 3.14159265f / 2;  // a quarter turn clockwise: up becomes right
  hull.TurretOffset(&x, &y);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 0);
  hull.UpdateBounds();
  EXPECT_EQ(hull.bounds.left, -5);
  EXPECT_EQ(hull.bounds.right - hull.bounds.left, 9);
  h.tex.size[0][1] = 400;  // taller than the rasteriser's row table: no bounds, nothing drawn
  hull.UpdateBounds();
  EXPECT_EQ(hull.bounds.right, hull.bounds.left);
  dd_Shutdown();
}

}  // namespace
