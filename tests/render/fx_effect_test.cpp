// Effects and flame jets: the effect table read from its archive, spawning with the smoke rule and
// follow-ups (which always end), timed and untimed play, looping, drawing by the blend codes, the
// damaged tables and sprites that are refused with their texts, and the flame jets' frames.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "battleui/sel.h"
#include "Tools/qd.h"
#include "render/fx_effect.h"
#include "render/gfx_quad.h"
#include "render/gfx_surface.h"
#include "render/spr_bank.h"
#include "render/spr_write.h"
#include "render/zfile.h"
#include "tests/render/render_fixture.h"

namespace {

constexpr uint32_t Fx(int r, int g, int b, int code) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(code) << 24;
}

struct SpriteDef {
  const char* name;
  int32_t frames;
  int32_t rate;
  uint8_t loop, hold;
  uint32_t pixel;  // every pixel of its 2 x 2 frames
};

// A table of kinds (class, sprites, follow-ups) over sprites written into a scratch archive.
struct Effects : ::testing::Test {
  rendertest::ScratchFolder folder;
  std::vector<uint8_t> table = std::vector<uint8_t>(kEffectTableSize, 0);
  std::vector<ArchiveMember> members;

  void SetUp() override {
    rendertest::UseDisplay(true);
    // Every kind plays sprite 0 once unless a test says otherwise.
    for (int32_t k = 0; k < kEffectKinds; ++k) Kind(k, 0, {0}, {});
    Sprite(0, {"one.fx", 3, 10, 0, 0, Fx(31, 0, 0, 0)});
  }
  void TearDown() override {
    fx_FreeEffectTable();
    spr_CloseAllArchives();
    gfx_ViewSurfaces() = BattleViewSurfaces{};
    dd_Shutdown();
  }
  void Kind(int32_t k, int32_t cls, std::vector<int32_t> sprites, std::vector<int32_t> follow) {
    EffectKind e;
    e.cls = cls;
    e.count = int32_t(sprites.size());
    for (size_t i = 0; i < sprites.size(); ++i) e.sprites[i] = sprites[i];
    for (size_t i = 0; i < follow.size(); ++i) e.followUps[i] = follow[i];
    fx_EncodeKind(e, table.data() + kEffectKindsAt + size_t(k) * kEffectKindSize);
  }
  void Sprite(int32_t i, const SpriteDef& s) {
    EffectDescriptor d;
    std::strncpy(d.name, s.name, sizeof d.name - 1);
    d.rate = s.rate, d.frameCount = s.frames, d.loop = s.loop, d.hold = s.hold;
    for (int32_t f = 0; f < s.frames; ++f) d.size[f][0] = d.size[f][1] = 2, d.origin[f][0] = d.origin[f][1] = 1;
    fx_EncodeDescriptor(d, table.data() + kEffectDescriptorsAt + size_t(i) * kEffectDescriptorSize);
    std::erase_if(members, [&](const ArchiveMember& m) { return m.name == s.name; });
    members.push_back({s.name, fx_EncodeEffectSprite(std::vector<std::vector<uint32_t>>(
                                   size_t(s.frames), std::vector<uint32_t>(4, s.pixel)))});
  }
  bool Load() {
    std::vector<ArchiveMember> all = members;
    all.push_back({kEffectTableMember, table});
    folder.Write("Effects.kzp", zfile_EncodeArchive(all));
    g_archiveEffects = new ZFile(folder.ref, "Effects.kzp");
    return fx_LoadEffectTable() && fx_PreloadEffectSprites();
  }
  // Advances every effect n frames by whole ticks at the clock.
  static void Frames(int n, int32_t clock = 0) {
    for (int i = 0; i < n; ++i) fx_UpdateAndDrawEffects(nullptr, clock, 1.0f);
  }
  static int32_t Count(int32_t layer) {
    int32_t n = 0;
    for (const EffectInstance* e = fx_LayerHead(layer); e; e = e->next) ++n;
    return n;
  }
};

TEST_F(Effects, KindsGoToTheirLayersAndFollowUpsStartTogether) {
  Kind(10, 1, {0}, {11, 12});
  Kind(11, 4, {0}, {});
  Kind(12, 9, {}, {});  // no sprites: done at once, removed after the next update
  ASSERT_TRUE(Load());
  fx_SpawnEffect(10, 5, 6, -1, -1, 0);
  EXPECT_EQ(Count(0) * 100 + Count(1) * 10 + Count(2), 111);
  EXPECT_EQ(fx_LayerHead(2)->done, 1);
  EXPECT_EQ(fx_LayerHead(1)->x, 5);
  Frames(1);
  EXPECT_EQ(Count(0) * 100 + Count(1) * 10 + Count(2), 110);
}

TEST_F(Effects, ClassesOutsideZeroToFiveGoToTheTopLayer) {
  const struct { int32_t cls, layer; } cases[] = {{-1, 2}, {-128, 2}, {0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {127, 2}};
  for (size_t i = 0; i < std::size(cases); ++i) Kind(50 + int32_t(i), cases[i].cls, {0}, {});
  ASSERT_TRUE(Load());
  for (size_t i = 0; i < std::size(cases); ++i) {
    fx_SpawnEffect(50 + int32_t(i), 0, 0, -1, -1, 0);
    EXPECT_EQ(Count(cases[i].layer), 1) << "class " << cases[i].cls;
    fx_RemoveEffects(true);
  }
}

TEST_F(Effects, ThickSmokeLastsFourHundredTicksAndPassesItOn) {
  Kind(0, 0, {0}, {});
  Kind(1, 0, {0}, {20});
  Kind(20, 3, {0}, {});
  ASSERT_TRUE(Load());
  fx_SpawnEffect(kFxSmoke, 0, 0, 100, 50, 2);
  ASSERT_EQ(Count(0), 1);
  EXPECT_EQ(fx_LayerHead(0)->duration, 400.0f);
  EXPECT_EQ(fx_LayerHead(0)->end, 500.0f);
  EXPECT_EQ(fx_LayerHead(1)->duration, 400.0f);
  fx_RemoveEffects(true);
  fx_SpawnEffect(kFxSmoke, 0, 0, 100, 50, 1);  // thin smoke keeps its own time
  EXPECT_EQ(fx_LayerHead(0)->duration, 50.0f);
  EXPECT_EQ(Count(1), 0);
}

TEST_F(Effects, FollowUpsThatListThemselvesOrRunInACircleEnd) {
  Kind(30, 0, {0}, {30, 30, 31});
  Kind(31, 0, {0}, {30, 32});
  for (int32_t k = 32; k < 45; ++k) Kind(k, 0, {0}, {k + 1});  // a chain longer than eight
  ASSERT_TRUE(Load());
  fx_SpawnEffect(30, 0, 0, -1, -1, 0);
  EXPECT_EQ(fx_LiveEffectCount(), 2 + 6);  // 30, 31, then 32..37 (depth 8)
  fx_RemoveEffects(true);
  EXPECT_EQ(fx_LiveEffectCount(), 0);
}

TEST_F(Effects, TimedEffectsEndByTimeUntimedOnesPlayEachSpriteToItsEnd) {
  Sprite(1, {"loop.fx", 4, 10, 1, 0, Fx(0, 31, 0, 0)});
  Sprite(2, {"hold.fx", 2, 10, 0, 1, Fx(0, 0, 31, 0)});
  Kind(5, 0, {1}, {});
  Kind(6, 0, {0, 2}, {});
  ASSERT_TRUE(Load());
  fx_SpawnEffect(5, 0, 0, 0, 10, 0);  // looping, timed: ends once 10 ticks have passed
  Frames(9);
  EXPECT_EQ(fx_LiveEffectCount(), 1);
  Frames(1);
  EXPECT_EQ(fx_LiveEffectCount(), 0);
  fx_SpawnEffect(5, 0, 0, -1, -1, 0);  // looping and untimed: never ends
  Frames(200);
  EXPECT_EQ(fx_LiveEffectCount(), 1);
  fx_RemoveEffects(true);
  // Untimed, two sprites of 3 and 2 frames at one frame a tick: sprite 0 ends after its frames,
  // sprite 1 after its own.
  fx_SpawnEffect(6, 0, 0, -1, -1, 0);
  int frames = 0;
  while (fx_LiveEffectCount() > 0 && frames < 50) Frames(1), ++frames;
  EXPECT_GE(frames, 5);
  EXPECT_LE(frames, 8);
}

TEST_F(Effects, FramesAreBlendedByTheirCodesAndClippedToTheView) {
  Sprite(3, {"half.fx", 1, 10, 1, 0, Fx(0, 0, 0, 48)});     // shadow: darkened to half
  Sprite(4, {"keep.fx", 1, 10, 1, 0, Fx(31, 31, 31, 32)});  // transparent
  Sprite(5, {"red.fx", 1, 10, 1, 0, Fx(31, 0, 0, 0)});
  Kind(7, 0, {3}, {});
  Kind(8, 0, {4}, {});
  Kind(9, 0, {5}, {});
  ASSERT_TRUE(Load());
  std::vector<uint16_t> px(100, 0x7BEF);  // grey on 5-6-5: 15, 31, 15
  DrawingPort port;
  port.surface.width = port.surface.height = 10, port.surface.pitch = 20, port.surface.pixels = px.data();
  gfx_ViewSurfaces().frame = &port;
  gfx_ViewSurfaces().screenView = gfx_ViewSurfaces().world = Rect{0, 0, 10, 10};
  view_Coords().screen = Rect{0, 0, 10, 10};
  view_Coords().mapLeft = view_Coords().mapTop = 0;
  fx_SpawnEffect(7, 3, 3, -1, -1, 0);
  fx_SpawnEffect(8, 6, 6, -1, -1, 0);
  fx_SpawnEffect(9, 0, 5, -1, -1, 0);  // half left of the view
  fx_UpdateAndDrawEffects(&port.surface, 0, 1.0f);
  EXPECT_EQ(px[2 * 10 + 2], (7 << 11) | (15 << 5) | 7);
  EXPECT_EQ(px[5 * 10 + 5], 0x7BEF);
  EXPECT_EQ(px[4 * 10 + 0], 0xF800);
  EXPECT_EQ(px[4 * 10 + 1], 0x7BEF);
}

TEST_F(Effects, DamagedTablesAndSpritesAreRefusedWithTheirTexts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A sprite whose file holds fewer frames than its descriptor names.
  EffectDescriptor d;
  std::strcpy(d.name, "short.fx");
  d.frameCount = 5;
  fx_EncodeDescriptor(d, table.data() + kEffectDescriptorsAt + 6 * kEffectDescriptorSize);
  members.push_back({"short.fx", fx_EncodeEffectSprite({{0}})});
  Kind(3, 0, {6}, {});
  EXPECT_EXIT(
      {
        Load();
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(0), "short\\.fx");
  table.resize(100);  // a table that is too short
  EXPECT_EXIT(
      {
        Load();
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(0), "");
}

// Frame sizes from the table are compared with the data without overflowing (sizes up to 2^31).
TEST(EffectSprites, FramesOutsideTheDataAreRefusedWhateverTheirSizes) {
  const std::vector<uint8_t> file = fx_EncodeEffectSprite({{1, 2, 3, 4}});
  struct Case {
    int32_t w, h;
    bool fits;
  };
  const Case cases[] = {{2, 2, true},           {4, 1, true},  {5, 1, false}, {0x7FFFFFFF, 0x7FFFFFFF, false},
                        {0x40000000, 4, false}, {-1, 1, false}};
  for (const Case& c : cases) {
    EffectSprite sprite;
    sprite.descriptor.frameCount = 1;
    sprite.descriptor.size[0][0] = c.w;
    sprite.descriptor.size[0][1] = c.h;
    EXPECT_EQ(fx_DecodeEffectSprite(file.data(), file.size(), &sprite), c.fits) << c.w << " x " << c.h;
  }
}

TEST(FlameJets, AJetShowsItsTwentyFramesOnceAndThereAreThirtyTwoSlots) {
  rendertest::UseDisplay(true);
  gfx_InitTextureCache();
  fx_ResetFlameJets();
  for (int i = 0; i < kFlameJetSlots + 1; ++i) fx_StartFlameJet(i, 0, 0.0f, 50);
  EXPECT_EQ(fx_FlameJetCount(), kFlameJetSlots);
  EXPECT_EQ(fx_FlameJet(kFlameJetSlots - 1)->x, kFlameJetSlots - 1);  // the 33rd found no slot
  EXPECT_NEAR(fx_FlameJet(0)->angle, 3.14159265f / 2, 1e-6);
  std::vector<int32_t> states;
  std::vector<int16_t> frames;
  for (int step = 0; step < 20; ++step) {
    fx_StepFlameJets();
    states.push_back(fx_FlameJet(0)->state);
    frames.push_back(fx_FlameJet(0)->frame);
  }
  EXPECT_EQ(frames[0], 1);
  EXPECT_EQ(frames[3], 4);  // burning from frame 4
  EXPECT_EQ(states[3], 1);
  EXPECT_EQ(frames[16], 17);  // dying from frame 17
  EXPECT_EQ(states[16], 2);
  EXPECT_EQ(frames[18], 19);
  EXPECT_EQ(states[19], -1);  // ended after textures 400 to 419
  EXPECT_EQ(fx_FlameJet(0)->quad, nullptr);
  fx_StartFlameJet(77, 0, 0.0f, 50);  // the freed slots take new jets
  EXPECT_EQ(fx_FlameJet(0)->x, 77);
  fx_ResetFlameJets();
  gfx_FreeTextureCache();
  dd_Shutdown();
}

}  // namespace
