// Overlay items: the depth order, the spread of dirt on adding, the items queued over units, trees
// switched off, the ground effects and the marks placed at a battle's start.
#include "render/gfx_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "map/map_types.h"
#include "render/gfx_anim.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/spr_write.h"
#include "render/view_map.h"
#include "shell/pref.h"
#include "shell/rnd.h"
#include "sim/sim_effect.h"
#include "sim/sim_tick.h"
#include "tests/battleui/battle_fixture.h"
#include "tests/render/render_fixture.h"

namespace {

using rendertest::Lit;
using rendertest::RowOf;

struct EffectCall {
  int32_t kind, x, y;
};
std::vector<EffectCall> g_effects;

// A frame of w x h pixels with its hot spot at its centre.
SpriteFrameSource Box(uint16_t w, uint16_t h) {
  SpriteFrameSource f{w, int16_t(w / 2), int16_t(h / 2), {}};
  for (uint16_t r = 0; r < h; ++r) {
    std::vector<uint16_t> px(w, 0x1234);
    std::vector<uint8_t> codes(w, 0xFF);
    f.rows.push_back(spr_EncodeRow(px.data(), codes.data(), w));
  }
  return f;
}

struct Overlays : ::testing::Test {
  void SetUp() override {
    rendertest::UseDisplay(true);
    rendertest::UsePreferences();
    // Terrain sequence n shows frame n; frames are 10 x 10 except 5 (a 40 x 40 canopy) and 88.
    SpriteSetSource terrain;
    for (uint16_t n = 0; n < 200; ++n) {
      terrain.frames.push_back(n == 5 ? Box(40, 40) : Box(10, 10));
      terrain.sequences.push_back({uint8_t(kSeqEndHold << 4), 0, {n}});
    }
    ASSERT_TRUE(spr_InstallSpriteSet(kTerrainSpriteSlot, spr_EncodeSpriteSet(terrain)));
    SpriteSetSource units;
    units.frames = {Box(8, 8), Box(60, 30)};
    ASSERT_TRUE(spr_InstallSpriteSet(kSoldierSpriteSlot, spr_EncodeSpriteSet(units)));
    gfx_ClearOverlayItems();
    gfx_NewDrawList();
    gfx_ViewSurfaces().world = Rect{0, 0, 800, 600};
    gfx_ViewSurfaces().screenView = Rect{0, 0, 800, 600};
    pref_SetValue(kPrefShowTrees, 1);
    g_effects.clear();
    OverlayHooks hooks;
    hooks.startEffect = [](int32_t kind, int32_t x, int32_t y, int32_t, int32_t, int32_t) {
      g_effects.push_back({kind, x, y});
    };
    hooks.hullBox = [](const AnimationObject*, Rect* r) {
      *r = Rect{-30, -15, 30, 15};
      return true;
    };
    gfx_SetOverlayHooks(hooks);
    gfx_ResetGroundEventCounters();
  }
  void TearDown() override {
    gfx_ClearOverlayItems();
    gfx_FreeDrawList();
    gfx_SetOverlayHooks({});
    spr_FreeSpriteBank();
  }
  std::vector<const OverlayItem*> Sorted() {
    std::vector<const OverlayItem*> out;
    for (const OverlayItem* o = gfx_OverlayHead(); o; o = o->next) out.push_back(o);
    return out;
  }
  void AllClean() {
    for (int32_t i = 0; i < gfx_OverlayItemCount(); ++i) gfx_OverlayItemAt(i)->state = kOverlayClean;
  }
  // A unit at depth 2 showing a frame of the unit set (0: 8 x 8, 1: 60 x 30).
  static AnimationObject Unit(int32_t kind, int16_t frame, int32_t x, int32_t y) {
    AnimationObject a;
    a.kind = kind;
    a.spriteSet = kSoldierSpriteSlot;
    a.frame = frame;
    a.x = x;
    a.y = y;
    a.depth = 2;
    return a;
  }
  // The overlay items queued into the draw list (frame numbers in list order).
  std::vector<int32_t> Queued() {
    std::vector<int32_t> out;
    for (const DrawItem* d = gfx_DrawListHead(); d; d = d->next) out.push_back(d->frame);
    return out;
  }
};

TEST_F(Overlays, ItemsSortByDepthAndEqualDepthsKeepTheirOrder) {
  OverlayItem* a = gfx_AddOverlayItem(3, 1, kDepthTrees, 100, 100);
  OverlayItem* b = gfx_AddOverlayItem(3, 2, kDepthGroundMark, 200, 100);
  OverlayItem* c = gfx_AddOverlayItem(3, 3, kDepthTrees, 300, 100);
  OverlayItem* d = gfx_AddOverlayItem(3, 4, kDepthWreckFrame, 400, 100);
  EXPECT_EQ(Sorted(), (std::vector<const OverlayItem*>{d, b, a, c}));
  // Bounds are the first frame's, moved to the point; new items are dirty and in view.
  EXPECT_EQ(a->frame, 1);
  EXPECT_EQ(a->left, 95);
  EXPECT_EQ(a->right, 105);
  EXPECT_EQ(a->state, kOverlayDirty);
  EXPECT_EQ(a->inView, 1);
  EXPECT_EQ(a->colour, kOverlayDefaultColour);
}

TEST_F(Overlays, AddingMarksDirtyTheCleanDeeperItemsItOverlaps) {
  OverlayItem* canopy = gfx_AddOverlayItem(3, 5, kDepthTrees, 100, 100);  // 80..120
  OverlayItem* far = gfx_AddOverlayItem(3, 6, kDepthTrees, 300, 300);
  OverlayItem* under = gfx_AddOverlayItem(3, 7, kDepthCraterDebris, 110, 110);
  AllClean();
  OverlayItem* mark = gfx_AddOverlayItem(3, 8, kDepthGroundMark, 115, 115);
  EXPECT_EQ(mark->state, kOverlayDirty);
  EXPECT_EQ(canopy->state, kOverlayDirty);  // deeper and overlapping
  EXPECT_EQ(under->state, kOverlayClean);   // overlapping but below
  EXPECT_EQ(far->state, kOverlayClean);
  gfx_MarkOverlayItemsDirty(290, 290, 310, 310);
  EXPECT_EQ(far->state, kOverlayDirty);
}

TEST_F(Overlays, ItemsAboveAUnitAreQueuedOverItOnceAndTreesOnlyWhenShown) {
  OverlayItem* canopy = gfx_AddOverlayItem(3, 5, kDepthTrees, 100, 100);
  OverlayItem* low = gfx_AddOverlayItem(3, 9, kDepthGroundMark, 100, 100);
  gfx_AddOverlayItem(3, 10, kDepthTrees + 1, 102, 102);  // over the canopy and the soldier
  gfx_AddOverlayItem(3, 11, kDepthTrees + 2, 115, 115);  // over the canopy only
  AnimationObject soldier = Unit(kAnimSoldier, 0, 100, 100);
  AllClean();
  gfx_QueueItemsOverUnit(&soldier);
  EXPECT_EQ(Queued(), (std::vector<int32_t>{5, 10, 11}));  // the canopy with what lies over it
  EXPECT_EQ(canopy->state, kOverlayQueued);
  EXPECT_EQ(low->state, kOverlayClean);
  gfx_QueueItemsOverUnit(&soldier);  // a second unit under the same items queues nothing again
  EXPECT_EQ(Queued().size(), 3u);

  gfx_ClearDrawList();
  AllClean();
  gfx_SetDirtyRectMode(true);
  pref_SetValue(kPrefShowTrees, 0);
  gfx_QueueItemsOverUnit(&soldier);
  EXPECT_EQ(Queued(), (std::vector<int32_t>{10}));
  pref_SetValue(kPrefShowTrees, 1);
  gfx_InvalidateDepth9Items();
  EXPECT_EQ(canopy->state, kOverlayDirty);
  EXPECT_FALSE(gfx_DirtyRectMode());
}

TEST_F(Overlays, AVehicleHidesSmallItemsWhollyUnderItsHull) {
  gfx_AddOverlayItem(3, 11, kDepthWreckQuad, 300, 300);  // 295..305, inside the hull
  gfx_AddOverlayItem(3, 88, kDepthWreckQuad, 305, 300);  // inside too, but 88..91 always show
  gfx_AddOverlayItem(3, 12, kDepthWreckQuad, 330, 300);  // reaching out of the hull
  AnimationObject vehicle = Unit(kAnimVehicle, 1, 300, 300);
  AllClean();
  gfx_QueueItemsOverUnit(&vehicle);
  std::vector<int32_t> queued = Queued();
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued, (std::vector<int32_t>{12, 88}));
}

TEST_F(Overlays, GroundEffectsAlternateAndLevelTwoShowsOnlyTheFlash) {
  // Effect 1 alternates its kind; effect 3 cycles its sound over three.
  EXPECT_EQ(gfx_GroundEventLook(1, 1).effectKind, 36);
  EXPECT_EQ(gfx_GroundEventLook(1, 1).effectKind, 4);
  gfx_ResetGroundEventCounters();
  std::vector<int32_t> sounds;
  for (int i = 0; i < 4; ++i) sounds.push_back(gfx_GroundEventLook(3, 0).sound);
  EXPECT_EQ(sounds, (std::vector<int32_t>{46, 47, 48, 46}));
  const GroundEventLook none = gfx_GroundEventLook(7, 1);
  EXPECT_EQ(none.effectKind, -1);
  EXPECT_EQ(none.sound, -1);
  EXPECT_EQ(none.mark, -1);
  EXPECT_EQ(gfx_GroundEventLook(2, 1).mark, 7);
  EXPECT_EQ(gfx_GroundEventLook(2, 0).mark, -1);
  const int32_t level5 = gfx_GroundEventLook(4, 5).mark;
  EXPECT_GE(level5, 74);
  EXPECT_LE(level5, 77);

  gfx_PlayGroundEvent(0, 200, 200, 2, 0);  // nothing at all
  EXPECT_TRUE(g_effects.empty());
  EXPECT_EQ(gfx_OverlayItemCount(), 0);
  gfx_PlayGroundEvent(2, 200, 200, 2, 0);  // the level-2 flash, no mark
  ASSERT_EQ(g_effects.size(), 1u);
  EXPECT_EQ(g_effects[0].kind, 8);
  EXPECT_EQ(gfx_OverlayItemCount(), 0);
  gfx_PlayGroundEvent(1, 200, 200, 1, 0);  // a mark near the point and the effect
  ASSERT_EQ(gfx_OverlayItemCount(), 1);
  const OverlayItem* mark = gfx_OverlayItemAt(0);
  EXPECT_EQ(mark->id, 6);
  EXPECT_EQ(mark->depth, kDepthGroundMark);
  EXPECT_LE(std::abs(mark->x - 200), 3);
  ASSERT_EQ(g_effects.size(), 2u);
  EXPECT_LE(std::abs(g_effects[1].x - 200), 1);
}

TEST_F(Overlays, TeamBarsSitAboveTheirTeamsInsideTheMap) {
  testbattle::MakeBattle(10, 10, 3, 0, 0);
  view_SetMapExtent(10, 10);
  g_units.teams[0][1].tile = 99;
  g_units.teams[0][1].element = 15;
  g_units.teams[0][2].tile = 55;
  g_units.teams[0][2].status = 2;  // a prisoner has no bar
  OverlayHooks hooks;
  hooks.barColour = [](const TeamInstance* t) { return t->index == 0 ? 88 : 24; };
  gfx_SetOverlayHooks(hooks);
  pref_SetValue(kPrefBarType, 0);
  gfx_QueueTeamBars();
  EXPECT_EQ(gfx_DrawListHead(), nullptr);
  pref_SetValue(kPrefBarType, 1);
  gfx_QueueTeamBars();
  std::vector<std::vector<int32_t>> bars;
  for (const DrawItem* d = gfx_DrawListHead(); d; d = d->next) bars.push_back({d->code, d->x, d->y, d->depth});
  std::sort(bars.begin(), bars.end());
  // (15, 15) is cut to the map's corner; (395, 395) less (16, 36) would reach past the right edge.
  EXPECT_EQ(bars, (std::vector<std::vector<int32_t>>{{24, 369, 359, 9}, {88, 0, 0, 9}}));
  testbattle::FreeBattle();
}

TEST(OverlayTerrainImages, ItemIdsMapToTheirTerrainImages) {
  const int32_t cases[][2] = {{7, 52},   {159, 52}, {8, 51},   {13, 78},  {18, 66},  {22, 56},
                              {74, 21},  {164, 60}, {165, 46}, {166, 67}, {174, 75}, {175, 48},
                              {176, 50}, {9, -1},   {23, -1},  {177, -1}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(gfx_TerrainImageOfItem(c[0]), c[1]) << c[0];
}

// A crater slot of element type 112 at a battle's start: a fresh slot due now, the two elements
// two turns to either side become type 29, the debris lies at the point; other slots leave marks.
TEST_F(Overlays, ImpactMarksAtTheStartLayCratersAndMarks) {
  g_mapHeader.columns = g_mapHeader.rows = 5;
  g_mapHeader.tileCount = 25;
  g_mapTiles.assign(25, MapTile{});
  g_elementTypes.assign(200, ElementType{});
  for (TileEffect& e : g_tileEffects) e = TileEffect{};
  sim_TickState().clock = 40;
  g_mapTiles[12].element_types[5] = 112;
  g_elementTypes[112].replace_type = 113;  // its crater form
  TileEffect& crater = g_tileEffects[0];
  crater = TileEffect{12, 5, 3, 0, 0, 0, 1, 10, 0};  // level 0: facing north
  TileEffect& mark = g_tileEffects[1];
  mark = TileEffect{6, 0, 2, 1, 0, 0, 0, 40, 0};
  TileEffect& later = g_tileEffects[2];
  later = TileEffect{7, 0, 2, 1, 0, 0, 0, 41, 0};  // not due yet
  gfx_ApplyImpactMarks();
  // North turned twice either way: west (element 4) and east (element 6) of element 5.
  EXPECT_EQ(g_mapTiles[12].element_types[4], 29);
  EXPECT_EQ(g_mapTiles[12].element_types[6], 29);
  ASSERT_EQ(gfx_OverlayItemCount(), 2);
  EXPECT_EQ(gfx_OverlayItemAt(0)->id, 175);
  EXPECT_EQ(gfx_OverlayItemAt(0)->depth, kDepthCraterDebris);
  EXPECT_EQ(gfx_OverlayItemAt(1)->id, 7);
  EXPECT_EQ(gfx_OverlayItemAt(1)->depth, kDepthGroundMark);
  EXPECT_EQ(later.tile, 7);
  EXPECT_EQ(mark.tile, -1);
  // The fresh crater slot turned the element into its crater form.
  EXPECT_EQ(g_mapTiles[12].element_types[5], 113);
  // A crater slot on another element type places nothing.
  g_tileEffects[5] = TileEffect{13, 5, 3, 0, 0, 0, 1, 10, 0};
  gfx_ApplyImpactMarks();
  EXPECT_EQ(gfx_OverlayItemCount(), 2);
  EXPECT_EQ(g_tileEffects[5].tile, -1);
  for (TileEffect& e : g_tileEffects) e = TileEffect{};
  g_mapTiles.clear();
  g_elementTypes.clear();
  g_mapHeader = MapHeader{};
  sim_TickState().clock = 0;
}

}  // namespace
