// The draw list: depth order, culling against the world viewport, the fixed pool, and the two
// drawing passes with their order of kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/qd.h"
#include "data/db.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "render/gfx_anim.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_quad.h"
#include "render/gfx_surface.h"
#include "render/spr_bank.h"
#include "render/spr_write.h"
#include "shell/colour.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "tests/render/render_fixture.h"

namespace {

using rendertest::Lit;
using rendertest::RowOf;

// Checks how items are queued, culled, linked by depth and handed to painters in the two passes.
// No picture is compared: the DrawList fixture installs painters that append a kind name and depth
// to g_drawn, so a pass is checked as a list of strings. The fixture also provides one small
// sprite set in slot kSet, a frame surface and a world viewport away from the origin, against
// which queued points are culled. The last two tests work without the fixture and bring up and
// shut down the display and palette themselves.
constexpr int32_t kSet = 20;

// The painters are lambdas without captures, so what they record and the lock result they return
// live here; SetUp resets all three for each test.
std::vector<std::string> g_drawn;
bool g_lockOk = true;
int g_unlocks = 0;

// A sprite frame at depth 149 is logged as "sprite149", which shows kind and order in one string.
void Record(const char* what, const DrawItem& item) {
  g_drawn.push_back(std::string(what) + std::to_string(item.depth));
}

struct DrawList : ::testing::Test {
  DrawingPort* frame = nullptr;
  void SetUp() override {
    rendertest::UseDisplay(true);
    // Frame 0: 4 x 3 pixels with its hot spot at (1, 2).
    SpriteSetSource set;
    set.frames = {{4, 1, 2, {RowOf({Lit({1, 2, 3, 4})}), RowOf({Lit({1, 2, 3, 4})}), RowOf({Lit({1, 2, 3, 4})})}}};
    ASSERT_TRUE(spr_InstallSpriteSet(kSet, spr_EncodeSpriteSet(set)));
    frame = gfx_NewSurface({0, 0, 64, 64});
    ASSERT_NE(frame, nullptr);
    // The world viewport has the frame's 64 x 64 size but starts at (100, 200), so world point
    // (120, 220) is 20 pixels in from both edges.
    gfx_ViewSurfaces() = {frame, {0, 0, 64, 64}, {100, 200, 164, 264}};
    // Needed before anything is queued: without a list the queue functions return null.
    gfx_NewDrawList();
    g_drawn.clear();
    g_lockOk = true;
    g_unlocks = 0;
    DrawListPainters p;
    p.lockFramePixels = [] { return g_lockOk; };
    p.unlockFramePixels = [] { ++g_unlocks; };
    // One painter serves both sprite kinds, so the item's kind decides the logged name.
    p.spriteFrame = [](const DrawItem& i) { Record(i.kind == kDrawTintedSpriteFrame ? "tint" : "sprite", i); };
    p.texturedQuad = [](const DrawItem& i) { Record("quad", i); };
    p.marker = [](const DrawItem& i) { Record("marker", i); };
    p.icon = [](const DrawItem& i) { Record("icon", i); };
    p.text = [](const DrawItem& i) {
      EXPECT_EQ(qd_CurrentPort(), gfx_ViewSurfaces().frame);  // texts draw into the frame port
      Record("text", i);
    };
    p.tracer = [](const DrawItem& i) { Record("tracer", i); };
    gfx_SetDrawListPainters(p);
  }
  void TearDown() override {
    gfx_SetDrawListPainters({});
    gfx_FreeDrawList();
    // The view surfaces drop their pointer before the frame is freed, and the display goes last,
    // after the surface and the sprite bank.
    gfx_ViewSurfaces() = {};
    gfx_FreeSurface(frame);
    spr_FreeSpriteBank();
    dd_Shutdown();
  }
  static std::vector<int32_t> Depths() {
    std::vector<int32_t> out;
    for (const DrawItem* it = gfx_DrawListHead(); it; it = it->next) out.push_back(it->depth);
    return out;
  }
};

TEST_F(DrawList, ItemsAreKeptByDepthAndALaterEqualDepthGoesFirst) {
  DrawItem* a = gfx_QueueSpriteFrame(kSet, 0, 5, 120, 220, 0, kNoOutline);
  gfx_QueueSpriteFrame(kSet, 0, 2, 120, 220, 0, kNoOutline);
  gfx_QueueSpriteFrame(kSet, 0, 9, 120, 220, 0, kNoOutline);
  // Queued last at the same depth as a, it is linked directly before a and not after it.
  DrawItem* b = gfx_QueueSpriteFrame(kSet, 0, 5, 120, 220, 0, kNoOutline);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Depths(), (std::vector<int32_t>{2, 5, 5, 9}));
  EXPECT_EQ(b->next, a);  // queued later, drawn first (under the earlier one)
  EXPECT_EQ(a->prev, b);
  EXPECT_EQ(gfx_DrawListCount(), 4);
  gfx_ClearDrawList();
  EXPECT_EQ(gfx_DrawListHead(), nullptr);
  EXPECT_EQ(gfx_DrawListCount(), 0);
}

TEST_F(DrawList, AnyMixOfDepthsEndsInDepthOrderWithLaterItemsFirst) {
  // These items belong to the test and not to the pool. The vector gets its full size first,
  // because the list links their addresses and growth would move them.
  std::vector<DrawItem> items(600);
  uint32_t seed = 99;
  std::vector<std::pair<int32_t, int>> expected;  // (depth, -queue position)
  for (int i = 0; i < int(items.size()); ++i) {
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same depths on
    // every run.
    seed = seed * 1103515245u + 12345u;
    const int32_t choices[] = {-5000, -65, -64, 0, 3, 3, 150, 447, 448, 90000};
    // About two thirds of the items take one of the listed depths, which makes many equal ones and
    // some far apart; the rest fall in -100..499. The cast to signed comes before the subtraction
    // so that negative depths come out right.
    items[size_t(i)].depth = (seed >> 16) % 3 ? choices[(seed >> 8) % 10] : int32_t((seed >> 4) % 600) - 100;
    items[size_t(i)].x = i;
    gfx_InsertDrawItem(&items[size_t(i)]);
    // The negated position makes a plain sort put later items first among equals: positions 4 and
    // 7 at depth 3 become (3, -7), then (3, -4).
    expected.push_back({items[size_t(i)].depth, -i});
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::pair<int32_t, int>> got;
  const DrawItem* last = nullptr;
  for (const DrawItem* it = gfx_DrawListHead(); it; it = it->next) {
    // Checks the backward links along with the forward ones; the head must have no predecessor.
    EXPECT_EQ(it->prev, last);
    last = it;
    got.push_back({it->depth, -it->x});
  }
  EXPECT_EQ(got, expected);
  // Unlinks the items before the local vector that holds them is destroyed.
  gfx_ClearDrawList();
}

TEST_F(DrawList, SpriteFramesAreCulledByTheirBox) {
  // The box is x - 1 .. x + 3 by y - 2 .. y + 1; the viewport is 100..164 by 200..264.
  struct Case {
    int32_t x, y;
    bool queued;
  };
  // Each edge is tried from both sides. A box that only touches the viewport is culled: x = 97
  // gives right = 100 and is out, x = 98 gives 101 and is in.
  const Case cases[] = {
      {120, 220, true},  {165, 220, false},  // left = 164 = viewRight
      {164, 220, true},  {97, 220, false},   // right = 100 = viewLeft
      {98, 220, true},   {120, 199, false},  // bottom = 200 = viewTop
      {120, 266, false}, {120, 265, true},   // top = 264 = viewBottom, then 263
  };
  for (const Case& c : cases) {
    gfx_ClearDrawList();
    DrawItem* item = gfx_QueueSpriteFrame(kSet, 0, 1, c.x, c.y, 0, kNoOutline);
    EXPECT_EQ(item != nullptr, c.queued) << c.x << "," << c.y;
    if (item) {
      EXPECT_EQ(item->left, c.x - 1);
      EXPECT_EQ(item->top, c.y - 2);
      EXPECT_EQ(item->right, c.x + 3);
      EXPECT_EQ(item->bottom, c.y + 1);
    }
  }
  EXPECT_EQ(gfx_QueueSpriteFrame(kSet, 1, 1, 120, 220, 0, kNoOutline), nullptr);           // no such frame
  EXPECT_EQ(gfx_QueueSpriteFrameEx(kSet + 1, 0, 1, 120, 220, 0, kNoOutline, 3), nullptr);  // empty slot
  // The Ex call makes the tinted kind; its 2, 0x1234 and 7 must arrive as blit mode, outline and
  // tint.
  DrawItem* tinted = gfx_QueueSpriteFrameEx(kSet, 0, 1, 120, 220, 2, 0x1234, 7);
  ASSERT_NE(tinted, nullptr);
  EXPECT_EQ(tinted->kind, kDrawTintedSpriteFrame);
  EXPECT_EQ(tinted->tint, 7);
  EXPECT_EQ(tinted->outline, 0x1234);
  EXPECT_EQ(tinted->blitMode, 2u);
}

TEST_F(DrawList, TextsAndMarkersAreCulledByTheirPointWithInclusiveEdges) {
  // On the left and bottom edges at once. A text here is kept, where a sprite box that merely
  // touches an edge is culled.
  EXPECT_NE(gfx_QueueText(100, 264, "edge", 12, 3), nullptr);
  EXPECT_NE(gfx_QueueText(164, 200, "edge", 12, 3), nullptr);
  EXPECT_EQ(gfx_QueueText(99, 220, "out", 12, 3), nullptr);
  EXPECT_EQ(gfx_QueueText(120, 265, "out", 12, 3), nullptr);
  EXPECT_NE(gfx_QueueMarker(24, 0, 1, 164, 264), nullptr);
  EXPECT_EQ(gfx_QueueMarker(24, 0, 1, 165, 264), nullptr);
  // A long text is cut to 39 characters; the box sits above the baseline.
  const std::string longText(60, 'x');
  const DrawItem* t = gfx_QueueText(120, 230, longText.c_str(), 12, 3);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::strlen(t->text), 39u);
  // The box reaches 20 above the baseline, 230 - 20 = 210, and its right edge is 50 beyond the
  // point, 120 + 50 = 170.
  EXPECT_EQ(t->top, 210);
  EXPECT_EQ(t->right, 170);
}

TEST_F(DrawList, IconsAreNeverCulledAndKeepTheirSlotsDepth) {
  DrawItem* first = gfx_QueueSpriteFrame(kSet, 0, 77, 120, 220, 0, kNoOutline);
  ASSERT_NE(first, nullptr);
  gfx_ClearDrawList();
  // Queueing an icon does not write the depth, so the 77 of the slot's last user stays. Clearing
  // starts again at the first slot without wiping it. Code that needs a certain depth for an icon
  // has to set it on the returned item.
  DrawItem* icon = gfx_QueueIcon(1, -5000, -5000, 16);
  ASSERT_EQ(icon, first);  // the same slot, reused
  EXPECT_EQ(icon->depth, 77);
  EXPECT_EQ(icon->kind, kDrawIcon);
  EXPECT_EQ(icon->code, 16);
}

TEST_F(DrawList, ThePoolHoldsThreeThousandItemsAFrame) {
  // Icons fill the pool because they cannot be culled, so each call is sure to take a slot.
  for (int i = 0; i < kDrawListCapacity; ++i) ASSERT_NE(gfx_QueueIcon(0, 0, 0, 1), nullptr);
  EXPECT_EQ(gfx_QueueIcon(0, 0, 0, 1), nullptr);
  // A visible sprite is refused too: all kinds share one pool, and a full pool gives null and
  // leaves the count alone.
  EXPECT_EQ(gfx_QueueSpriteFrame(kSet, 0, 1, 120, 220, 0, kNoOutline), nullptr);
  EXPECT_EQ(gfx_DrawListCount(), kDrawListCapacity);
  // TearDown frees the list again, so freeing must also work when there is none.
  gfx_FreeDrawList();
  EXPECT_EQ(gfx_QueueIcon(0, 0, 0, 1), nullptr);  // no list outside a battle
}

TEST_F(DrawList, PassesDrawByDepthThenMarkersIconsTextsAndTracers) {
  DrawItem quad{};
  quad.kind = kDrawTexturedQuad;
  quad.depth = 4;
  DrawItem highQuad{};
  highQuad.kind = kDrawTexturedQuad;
  highQuad.depth = 150;
  DrawItem tracer{};
  tracer.kind = kDrawTracer;
  tracer.depth = 4;
  // Inserted first but expected last, which shows that tracers are placed by kind and not by queue
  // order or depth.
  gfx_InsertDrawItem(&tracer);
  gfx_QueueMarker(40, 0, 500, 120, 220);  // drawn with the low pass despite its depth
  gfx_QueueSpriteFrame(kSet, 0, 200, 120, 220, 0, kNoOutline);
  gfx_InsertDrawItem(&quad);
  gfx_InsertDrawItem(&highQuad);
  gfx_QueueText(120, 220, "hello", 12, 3);
  gfx_QueueSpriteFrameEx(kSet, 0, 3, 120, 220, 0, kNoOutline, 1);
  DrawItem* icon = gfx_QueueIcon(1, 0, 0, 17);
  // Set after the icon was linked, so it does not move the item in the list; it only fixes the
  // number that Record logs.
  icon->depth = 1;
  gfx_QueueSpriteFrame(kSet, 0, 149, 120, 220, 0, kNoOutline);

  gfx_DrawListPassLow();
  // Sprites and quads below depth 150 come first in depth order, the tinted ones among them. Then
  // follow markers, icons, texts and tracers, kind by kind, whatever their depth.
  EXPECT_EQ(g_drawn,
            (std::vector<std::string>{"tint3", "quad4", "sprite149", "marker500", "icon1", "text0", "tracer4"}));
  EXPECT_EQ(g_unlocks, 1);
  g_drawn.clear();
  gfx_DrawListPassHigh();
  // Depth 150 already belongs to this pass and 149 to the low one. The marker at 500 is not drawn
  // a second time.
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"quad150", "sprite200"}));
  EXPECT_EQ(g_unlocks, 2);
}

TEST_F(DrawList, AFrameThatCannotBeLockedDrawsNothing) {
  gfx_QueueSpriteFrame(kSet, 0, 200, 120, 220, 0, kNoOutline);
  gfx_QueueSpriteFrame(kSet, 0, 2, 120, 220, 0, kNoOutline);
  gfx_QueueText(120, 220, "hello", 12, 3);
  gfx_QueueIcon(1, 0, 0, 17);
  // A failed lock must skip the entire pass, texts and icons included, and must not be followed by
  // an unlock, which would have no lock to match.
  g_lockOk = false;
  gfx_DrawListPassLow();
  gfx_DrawListPassHigh();
  EXPECT_TRUE(g_drawn.empty());
  EXPECT_EQ(g_unlocks, 0);
}

}  // namespace

// Quads are culled by their box moved to their point (left and top edges inclusive) and take the
// rotation only when queued; tracers carry their palette colour as a pixel.
TEST(DrawListItems, QuadsAreCulledByTheirBoxAndTracersCarryTheirPixel) {
  rendertest::UseDisplay(true);
  qd_LoadPalette();
  gfx_NewDrawList();
  gfx_ViewSurfaces().world = Rect{100, 200, 164, 264};
  TexturedQuad quad;
  quad.bounds = Rect{-5, -5, 5, 5};
  // 169 - 5 = 164 equals viewRight. A sprite box placed like this is culled, but a quad is still
  // queued.
  EXPECT_NE(gfx_QueueTexturedQuad(&quad, 3, 169, 230, 1.5f, 0), nullptr);  // left edge on viewRight
  EXPECT_FLOAT_EQ(quad.rotation, 1.5f);
  EXPECT_EQ(gfx_QueueTexturedQuad(&quad, 3, 95, 230, 2.5f, 0), nullptr);  // right edge on viewLeft
  // The rotation is stored in the caller's quad itself, so the refused call must not leave its 2.5
  // there.
  EXPECT_FLOAT_EQ(quad.rotation, 1.5f);                                   // a culled quad keeps it
  EXPECT_NE(gfx_QueueTexturedQuad(&quad, 3, 130, 269, 0, 0), nullptr);    // top edge on viewBottom
  EXPECT_EQ(gfx_QueueTexturedQuad(nullptr, 3, 130, 230, 0, 0), nullptr);

  Tracer t;
  // Starts at x = 90, left of the viewport, and runs further left to 90 - 30 = 60, so any culling
  // would drop it.
  t.x = 90, t.y = 210, t.dx = -30, t.dy = 4, t.pattern = 2, t.colour = 249;
  const DrawItem* item = gfx_QueueTracer(&t);  // never culled
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->colour, qd_PaletteColor16(249));
  // Packs both end coordinates into one number, 60214, so that a single check covers x2 and y2.
  EXPECT_EQ(item->x2 * 1000 + item->y2, 60 * 1000 + 214);
  // Left is 90 and right is 60 for a tracer running left; code that reads these bounds cannot take
  // left <= right for granted.
  EXPECT_EQ(item->left * 1000 + item->right, 90 * 1000 + 60);  // as computed, not normalised
  EXPECT_EQ(item->depth, 4);
  EXPECT_EQ(gfx_QueueTracer(nullptr), nullptr);
  gfx_FreeDrawList();
  gfx_ViewSurfaces() = BattleViewSurfaces{};
  qd_FreePalette();
  dd_Shutdown();
}

// The outline of a soldier's sprite: none for the dead or with the outline preference 0, none for
// an enemy unless the preference shows everyone (9), else the preference's colour mode.
TEST(DrawListItems, SoldierOutlinesFollowTheOutlinePreference) {
  rendertest::UseDisplay(true);
  qd_LoadPalette();
  // The key is emptied before the registry is opened and the preferences are loaded, so values
  // stored earlier do not decide the outcome.
  testkit::EmptyKey(testkit::TestFolder("qv5_outline_"));
  reg_Open();
  pref_Load();
  // Takes an existing setup if there is one. Local side 0 is what makes a soldier of side 1 an
  // enemy.
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  setup->localSide = 0;
  TeamInstance team;
  team.commandLevel = 2;
  // Both sides get the same team at index 0, the one the soldier names, so the cases differ only
  // in preference, side and health.
  g_units.teams[0].assign(1, team);
  g_units.teams[1].assign(1, team);
  SoldierInstance soldier;
  soldier.team = 0, soldier.health = kHealthy;
  AnimationObject object;
  object.soldier = &soldier;
  const struct {
    int32_t preference;
    uint8_t side;
    int32_t health;
    uint16_t expected;
  } cases[] = {
      {6, 0, kHealthy, qd_PaletteColor16(40)},  // command level 2
      {6, 0, kDead, kNoOutline},
      {0, 0, kHealthy, kNoOutline},
      {6, 1, kHealthy, kNoOutline},  // an enemy
      {9, 1, kHealthy, qd_PaletteColor16(255)},
  };
  // The object keeps pointing at this one soldier, so changing his fields is enough to set up each
  // case.
  for (const auto& c : cases) {
    pref_SetValue(kPrefOutlineType, c.preference);
    soldier.side = c.side, soldier.health = c.health;
    EXPECT_EQ(gfx_SpriteOutlineColour(&object), c.expected) << c.preference << " " << int(c.side) << " " << c.health;
  }
  EXPECT_EQ(gfx_SpriteOutlineColour(nullptr), kNoOutline);
  // The teams live in the global units and would otherwise remain for later tests.
  g_units.teams[0].clear();
  g_units.teams[1].clear();
  pref_FreeTexts();
  reg_Close();
  qd_FreePalette();
  dd_Shutdown();
}
