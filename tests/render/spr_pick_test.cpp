// Unit picking on a drawn frame (soldiers with a gap in their frame, a vehicle, empty ground, both
// sides overlapping), the uniform tints, order markers and their picks.
#include "map/map.h"
#include "render/spr_pick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Tools/qd.h"
#include "battleui/ord.h"
#include "battleui/sel.h"
#include "battleui/ui_screen.h"
#include "data/db.h"
#include "render/gfx_anim.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_overlay.h"
#include "render/gfx_surface.h"
#include "render/spr_bank.h"
#include "render/spr_soldier.h"
#include "render/spr_write.h"
#include "render/view_map.h"
#include "shell/in.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "tests/battleui/battle_fixture.h"
#include "tests/render/render_fixture.h"
#include "tests/shell/pref_fixture.h"

namespace {

using rendertest::Lit;
using rendertest::RowOf;
using rendertest::Span;

constexpr uint16_t kSide0Colour = 0x001F, kSide1Colour = 0x7C00, kBackground = 0x2104;

AnimationObject g_vehicle;

// A 6 x 4 soldier frame with its hot spot at (3, 3): two opaque pixels, a two-pixel gap, two more.
SpriteFrameSource SoldierFrame(uint16_t colour) {
  SpriteFrameSource f{6, 3, 3, {}};
  for (int r = 0; r < 4; ++r) f.rows.push_back(RowOf({Lit({colour, colour}), Span(0x00, 2), Lit({colour, colour})}));
  return f;
}

struct PickScene : ::testing::Test {
  UnitDatabase saved;
  DrawingPort* frame = nullptr;

  void SetUp() override {
    rendertest::UseDisplay(false);
    saved = g_units;
    SpriteSetSource soldiers;
    soldiers.frames = {SoldierFrame(kSide0Colour), SoldierFrame(kSide1Colour)};
    ASSERT_TRUE(spr_InstallSpriteSet(kSoldierSpriteSlot, spr_EncodeSpriteSet(soldiers)));
    gfx_InitAnimPools();
    gfx_NewDrawList();
    testbattle::MakeBattle(20, 15, 2, 0, 0);
    g_units.teamCount[0] = g_units.teamCount[1] = 2;
    g_units.soldiers[0].assign(2, SoldierInstance{});
    g_units.soldiers[1].assign(1, SoldierInstance{});
    // Side 0: team 0 has soldiers 0 (at 100, 100) and 1 (at 400, 300); team 1 is a tank crew.
    // Side 1: team 0 has soldier 0, standing on side 0's soldier 0.
    AddSoldier(0, 0, 0, 100, 100);
    AddSoldier(0, 1, 0, 400, 300);
    AddSoldier(1, 0, 0, 100, 100);
    TeamInstance& tank = g_units.teams[0][1];
    tank.teamClass = 1;
    tank.body.vehicle = 0;
    g_units.teams[1][1].teamClass = -1;
    g_units.vehicles[0].assign(1, VehicleInstance{});
    g_units.vehicles[0][0].team = 1;
    g_vehicle = AnimationObject{};
    g_vehicle.kind = kAnimVehicle;
    g_vehicle.vehicle = &g_units.vehicles[0][0];
    g_vehicle.x = 300;
    g_vehicle.y = 200;
    PickHooks hooks;
    hooks.vehicleSprite = [](const TeamInstance* t) { return t->body.vehicle == 0 ? &g_vehicle : nullptr; };
    hooks.hullBounds = [](const AnimationObject*, Rect* r) {
      *r = Rect{-20, -10, 20, 10};
      return true;
    };
    spr_SetPickHooks(hooks);
    frame = gfx_NewSurface(Rect{0, 0, 800, 600});
    ASSERT_NE(frame, nullptr);
    gfx_ViewSurfaces() = BattleViewSurfaces{frame, Rect{0, 0, 800, 600}, Rect{0, 0, 800, 600}};
    view_Coords() = BattleViewCoords{};
    view_Coords().screen = Rect{0, 0, 800, 600};
    view_SetMapExtent(20, 15);
    view_InstallMapViewPainters();
    spr_SetHoveredSprite(nullptr);
  }
  void TearDown() override {
    gfx_FreeSpriteObjectTable(spr_SoldierSpriteTable());
    gfx_FreeAnimPools();
    gfx_FreeDrawList();
    gfx_FreeSurface(frame);
    gfx_ViewSurfaces() = BattleViewSurfaces{};
    spr_SetPickHooks({});
    spr_FreeSpriteBank();
    game_Setup()->localSide = 0;
    testbattle::FreeBattle();
    g_units = saved;
  }

  void AddSoldier(int side, int16_t index, int16_t team, int32_t x, int32_t y) {
    SoldierInstance& s = g_units.soldiers[side][size_t(index)];
    s.index = index;
    s.side = uint8_t(side);
    s.state = 0;
    s.team = team;
    s.stance = 2;
    TeamInstance& t = g_units.teams[side][size_t(team)];
    t.teamClass = 0;
    for (int16_t& m : t.body.members)
      if (m == -1 || m == index) {
        m = index;
        break;
      }
    AnimationObject* a = gfx_AllocAnimObject();
    ASSERT_NE(a, nullptr);
    a->kind = kAnimSoldier;
    a->soldier = &s;
    a->spriteSet = kSoldierSpriteSlot;
    a->frame = int16_t(side);
    a->x = x;
    a->y = y;
    SpriteObjectTable* table = spr_SoldierSpriteTable();
    table->objects[side][index] = a;
    table->count[side] = std::max<int32_t>(table->count[side], index + 1);
  }

  // The soldiers queued and drawn over a plain ground, as the frame shows them.
  void DrawFrame() {
    qd_LockPixels(frame);
    Surface& s = frame->surface;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) Pixel(x, y) = kBackground;
    qd_UnlockPixels(frame);
    spr_QueueAllSoldiers();
    gfx_DrawListPassHigh();
    gfx_DrawListPassLow();
    gfx_ClearDrawList();
  }
  uint16_t& Pixel(int x, int y) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(frame->surface.pixels) +
                                       size_t(y) * size_t(frame->surface.pitch))[x];
  }
  uint16_t Drawn(int x, int y) {
    qd_LockPixels(frame);
    const uint16_t p = Pixel(x, y);
    qd_UnlockPixels(frame);
    return p;
  }
  AnimationObject* Picked(int x, int y) {
    AnimationObject* hit = nullptr;
    const bool found = spr_PickTeamAtCursor(x, y, &hit);
    EXPECT_EQ(found, hit != nullptr);
    return hit;
  }
};

TEST_F(PickScene, AClickPicksTheSoldierTheVehicleOrNothingAsDrawn) {
  DrawFrame();
  AnimationObject* first = spr_GetSoldierSprite(0, 0);
  AnimationObject* second = spr_GetSoldierSprite(1, 0);
  // The drawn frame: side 1's soldier, queued later at the same depth, goes before side 0's in the
  // list, so side 0's lies on top.
  EXPECT_EQ(Drawn(97, 97), kSide0Colour);
  EXPECT_EQ(Drawn(100, 97), kBackground);  // the gap
  EXPECT_EQ(Drawn(397, 300), kSide0Colour);
  EXPECT_EQ(Drawn(600, 500), kBackground);
  EXPECT_EQ(Picked(97, 97), first);
  EXPECT_EQ(Picked(402, 300), second);
  EXPECT_EQ(Picked(99, 97), first);         // the column just right of a run still counts
  EXPECT_EQ(Picked(100, 97), nullptr);      // a transparent pixel inside the frame does not
  EXPECT_EQ(Picked(310, 205), &g_vehicle);  // inside the hull bounds
  EXPECT_EQ(Picked(325, 205), nullptr);     // beside it: the crew rides inside and is not tried
  EXPECT_EQ(Picked(600, 500), nullptr);     // empty ground
  EXPECT_EQ(spr_SpriteTeam(&g_vehicle), &g_units.teams[0][1]);
}

TEST_F(PickScene, OverlappingSoldiersPickTheLocalSidesFirst) {
  EXPECT_EQ(Picked(102, 100), spr_GetSoldierSprite(0, 0));
  game_Setup()->localSide = 1;
  EXPECT_EQ(Picked(102, 100), spr_GetSoldierSprite(0, 1));
  // The hovered team is tried before all others.
  spr_SetHoveredSprite(spr_GetSoldierSprite(0, 0));
  EXPECT_EQ(Picked(102, 100), spr_GetSoldierSprite(0, 0));
}

TEST_F(PickScene, HiddenTeamsAndTeamsWithoutAClassAreNotPicked) {
  PickHooks hooks = spr_PickHooks();
  hooks.teamShown = [](const TeamInstance* t) { return t->side == 0; };
  spr_SetPickHooks(hooks);
  game_Setup()->localSide = 1;
  EXPECT_EQ(Picked(102, 100), spr_GetSoldierSprite(0, 0));
  g_units.teams[0][0].teamClass = -1;
  EXPECT_EQ(Picked(102, 100), nullptr);
}

// A soldier's outline pixels take the colour of what marks it: the hovered team, the selected
// teams, then the outline setting; with none they stay unseen.
TEST_F(PickScene, TheOutlineMarksTheHoveredAndTheSelectedTeams) {
  SpriteSetSource outlined;
  SpriteFrameSource f{3, 1, 1, {}};
  for (int r = 0; r < 3; ++r) f.rows.push_back(RowOf({Span(kRleFill, 1), Lit({kSide0Colour}), Span(kRleFill, 1)}));
  outlined.frames = {f, f};
  ASSERT_TRUE(spr_InstallSpriteSet(kSoldierSpriteSlot, spr_EncodeSpriteSet(outlined)));
  testkit::EmptyKey(testkit::TestFolder("qv5_marks_"));
  reg_Open();
  pref_Load();
  qd_LoadPalette();
  sel_CreateGroups();
  AnimationObject* own = spr_GetSoldierSprite(1, 0);  // side 0's soldier at (400, 300)
  ASSERT_NE(own, nullptr);
  own->soldier->health = kHealthy;  // a dead soldier has no outline
  const struct {
    int32_t outlineType;
    bool hovered, selected;
    int32_t colour;  // palette index; -1 unseen
  } cases[] = {
      {0, false, false, -1}, {9, false, false, 255}, {0, true, false, 0}, {0, false, true, 56}, {9, true, true, 0}};
  for (const auto& c : cases) {
    pref_SetValue(kPrefOutlineType, c.outlineType);
    spr_SetHoveredSprite(c.hovered ? own : nullptr);
    sel_ClearSelection();
    if (c.selected) sel_ClickTeam(&g_units.teams[0][0], 0, false);
    DrawFrame();
    EXPECT_EQ(Drawn(400, 300), kSide0Colour);
    EXPECT_EQ(Drawn(399, 300), c.colour < 0 ? kBackground : qd_PaletteColor16(c.colour))
        << c.outlineType << " " << c.hovered << " " << c.selected;
  }
  sel_ClearSelection();
  sel_DestroyGroups();
  spr_SetHoveredSprite(nullptr);
  pref_FreeTexts();
  reg_Close();
  qd_FreePalette();
}

TEST(SoldierTint, TintNumbersByTeamTypeClassAndWeaponClass) {
  struct Case {
    int32_t teamClass, weaponClass, tint;
  } cases[] = {
      {0, 2, 1},   {0, 5, 2},   {0, -1, 0},  {1, 6, 3},  {1, 3, 4},    {2, 8, 7},   {3, 2, 10},
      {15, 7, 9},  {4, 13, 15}, {5, 10, 17}, {6, 4, 22}, {17, 13, 24}, {16, 8, 23}, {10, 7, 12},
      {12, 5, 27}, {9, 99, 25}, {20, 2, 0},  {18, 4, 0}, {-1, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(spr_TintIndexFor(c.teamClass, c.weaponClass), c.tint) << c.teamClass << ", " << c.weaponClass;
}

struct OrderMarkers : PickScene {
  void SetUp() override {
    PickScene::SetUp();
    ord_CreateQueues();
    sel_SelectTeam(0, &g_units.teams[0][0]);
  }
  void TearDown() override {
    sel_Deselect();
    ord_ClearQueues();
    PickScene::TearDown();
  }
  OrderRecord* Add(TeamInstance* team, int32_t kind) {
    OrderRecord* o = ord_New();
    o->team = team;
    o->kind = kind;
    ord_Append(ord_ActiveQueue(), o);
    return o;
  }
};

TEST_F(OrderMarkers, OrdersOnOneTargetSpreadAndTheTenthRepeatsShifted) {
  TeamInstance* target = &g_units.teams[1][0];
  target->tile = 63;  // column 3, row 3
  target->element = 5;
  int32_t tx = 0, ty = 0;
  map_PositionToPixel(63, 5, &tx, &ty);
  OrderRecord* orders[10];
  for (OrderRecord*& o : orders) {
    o = Add(&g_units.teams[0][0], kOrderFire);
    o->targetTeam = target;
  }
  const int32_t expected[10][2] = {{0, 0},  {-6, -6}, {6, -6}, {-6, 6}, {6, 6},
                                   {-8, 0}, {0, -8},  {8, 0},  {0, 8},  {3, 3}};
  for (int i = 0; i < 10; ++i) {
    int32_t x = 0, y = 0;
    ASSERT_TRUE(spr_PlaceOrderMarker(orders[i], &x, &y));
    EXPECT_EQ(x - tx, expected[i][0]) << i;
    EXPECT_EQ(y - ty, expected[i][1]) << i;
  }
}

TEST_F(OrderMarkers, AWaypointIsPickedFromEightPixelsLeftButNotRight) {
  OrderRecord* o = Add(&g_units.teams[0][0], kOrderMove);
  o->waypointCount = 2;
  o->waypoints[0] = {200, 200};
  o->waypoints[1] = {300, 200};
  o->targetX = 300;
  o->targetY = 200;
  // Without goals of the team's AI the order is not offered once the battle runs; with them it is.
  OrderServices& s = ord_Services();
  s.currentGoal = [](AiTeam*) { return reinterpret_cast<Goal*>(1); };
  g_units.teams[0][0].ai = reinterpret_cast<AiTeam*>(&g_units.teams[0][0]);
  OrderRecord* picked = nullptr;
  EXPECT_FALSE(spr_PickOrderMarker(192, 200, &picked));  // the waypoint lies 8 pixels right of the click
  EXPECT_TRUE(spr_PickOrderMarker(208, 200, &picked));   // 8 pixels left
  EXPECT_EQ(picked, o);
  EXPECT_EQ(o->grabbedWaypoint, 0);
  EXPECT_EQ(o->waypointGrabbed, 1);
  EXPECT_TRUE(spr_PickOrderMarker(301, 207, &picked));
  EXPECT_EQ(o->grabbedWaypoint, 1);
  // Another team's order with waypoints is picked on its marker, and its last waypoint selected.
  sel_SelectTeam(0, &g_units.teams[0][1]);
  o->grabbedWaypoint = 0;
  EXPECT_FALSE(spr_PickOrderMarker(205, 200, &picked));
  EXPECT_TRUE(spr_PickOrderMarker(305, 195, &picked));
  EXPECT_EQ(o->grabbedWaypoint, 1);
  s = ord_DefaultServices();
}

TEST_F(OrderMarkers, TheSelectedTeamShowsWaypointsAndOthersTheirMarkers) {
  OrderRecord* move = Add(&g_units.teams[0][0], kOrderMove);
  move->waypointCount = 3;
  for (int i = 0; i < 3; ++i) move->waypoints[i] = {100 + 50 * i, 150};
  OrderRecord* fire = Add(&g_units.teams[0][1], kOrderFire);
  fire->marker = kMarkerFireTeam;
  fire->targetX = 500;
  fire->targetY = 400;
  OrderRecord* enemy = Add(&g_units.teams[1][0], kOrderMove);
  enemy->marker = kMarkerMove;
  enemy->targetX = 50;
  enemy->targetY = 50;
  spr_QueueOrderMarkers();
  std::vector<std::pair<int32_t, int32_t>> frames;  // (frame, x) of the queued terrain frames
  for (const DrawItem* d = gfx_DrawListHead(); d; d = d->next)
    if (d->kind == kDrawSpriteFrame && d->spriteSet == kTerrainSpriteSlot) frames.push_back({d->frame, d->x});
  gfx_ClearDrawList();
  // No terrain set is loaded here, so nothing is queued; load a set of the frames these name.
  EXPECT_TRUE(frames.empty());
  SpriteSetSource terrain;
  terrain.frames.assign(420, SpriteFrameSource{1, 0, 0, {RowOf({Lit({1})})}});
  ASSERT_TRUE(spr_InstallSpriteSet(kTerrainSpriteSlot, spr_EncodeSpriteSet(terrain)));
  spr_QueueOrderMarkers();
  for (const DrawItem* d = gfx_DrawListHead(); d; d = d->next)
    if (d->kind == kDrawSpriteFrame && d->spriteSet == kTerrainSpriteSlot) frames.push_back({d->frame, d->x});
  gfx_ClearDrawList();
  std::sort(frames.begin(), frames.end());
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {kMarkerFireTeam, 500}, {415, 100}, {416, 150}, {417, 200}};
  EXPECT_EQ(frames, expected);  // the other side's order is not shown
}

}  // namespace

namespace {

int g_rosterRedraws = 0;
std::vector<const TeamInstance*> g_reported;
AnimationObject g_rosterSprite;

void PointCursorAt(int32_t x, int32_t y) {
  in_ClearCursorOffset();
  InputPoint p;
  in_GetCursorPos(&p);
  in_SetCursorOffset(x - p.x, y - p.y);
}

TEST_F(PickScene, HoverFollowsTheCursorAndNamesTheHoveredTeam) {
  g_rosterRedraws = 0;
  g_reported.clear();
  PickHooks hooks = spr_PickHooks();
  hooks.redrawRoster = [] { ++g_rosterRedraws; };
  hooks.reportHoverUnit = [](const TeamInstance* t) { g_reported.push_back(t); };
  hooks.rosterSpriteAt = [](int32_t, int32_t) { return &g_rosterSprite; };
  spr_SetPickHooks(hooks);
  std::snprintf(g_units.teams[0][0].body.name, sizeof g_units.teams[0][0].body.name, "%s", "Alpha");
  PointCursorAt(402, 300);
  spr_UpdateHover();
  EXPECT_EQ(spr_HoveredSprite(), spr_GetSoldierSprite(1, 0));
  EXPECT_EQ(g_rosterRedraws, 1);
  spr_UpdateHover();  // still over him: the roster stays
  EXPECT_EQ(g_rosterRedraws, 1);
  ASSERT_EQ(g_reported.size(), 2u);
  EXPECT_EQ(g_reported[0], nullptr);  // the previous frame's hovered team, none at first
  EXPECT_EQ(g_reported[1], &g_units.teams[0][0]);
  // The label blinks: three frames in one colour, three in the other.
  std::vector<uint16_t> colours;
  for (int i = 0; i < 6; ++i) {
    spr_DrawHoverLabel();
    const DrawItem* d = gfx_DrawListHead();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->text, "Alpha");
    colours.push_back(d->colour);
    gfx_ClearDrawList();
  }
  const uint16_t a = colours[0], b = colours[3];
  EXPECT_EQ(colours, (std::vector<uint16_t>{a, a, a, b, b, b}));
  EXPECT_NE(a, b);
  // Outside the battle view the roster's slot under the cursor is hovered.
  view_Coords().screen = Rect{0, 0, 800, 500};
  PointCursorAt(20, 550);
  spr_UpdateHover();
  EXPECT_EQ(spr_HoveredSprite(), &g_rosterSprite);
  in_ClearCursorOffset();
}

TEST_F(PickScene, TheHoveredSpriteGoesWithTheBattlesSprites) {
  g_reported.clear();
  PickHooks hooks = spr_PickHooks();
  hooks.reportHoverUnit = [](const TeamInstance* t) { g_reported.push_back(t); };
  spr_SetPickHooks(hooks);
  PointCursorAt(402, 300);
  spr_UpdateHover();
  ASSERT_EQ(spr_HoveredSprite(), spr_GetSoldierSprite(1, 0));
  // The battle ends and the next one begins: its first hover has no previous sprite to report.
  gfx_FreeSpriteObjectTable(spr_SoldierSpriteTable());
  gfx_FreeAnimPools();
  EXPECT_EQ(spr_HoveredSprite(), nullptr);
  gfx_InitAnimPools();
  g_reported.clear();
  spr_UpdateHover();
  ASSERT_EQ(g_reported.size(), 1u);
  EXPECT_EQ(g_reported[0], nullptr);
  in_ClearCursorOffset();
}

}  // namespace
