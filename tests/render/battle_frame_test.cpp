// A battle on the sample village map as a player sees it (battle_scene.h): the battle is set up from
// the installation, both sides' teams are placed in the view, a tank drives and turns, soldiers and
// the tank fire, shells burst, smoke and fire rise from the ground, a vehicle burns and a wreck lies
// on the map. Frames are composed by the battle view and presented to the primary surface, at
// 800 x 600 and 1024 x 768 in both pixel formats, and compared with the frames a person has looked
// at (battle_frame_reference.txt; the 5-6-5 frames are kept as battle_frame_800.png and
// battle_frame_1024.png). A mismatch, or QV5_DUMP_FRAMES set, writes the frame as a PNG in the
// build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "battleui/ord.h"
#include "battleui/ui_info.h"
#include "battleui/ui_lines.h"
#include "battleui/sel.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "map/map.h"
#include "platform/window/window.h"
#include "render/view_frame.h"
#include "render/view_map.h"
#include "shell/colour.h"
#include "shell/dd.h"
#include "render/gfx_anim.h"
#include "render/fx_effect.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_quad.h"
#include "render/spr_pick.h"
#include "shell/pref.h"
#include "sim/team_state.h"
#include "tests/render/battle_scene.h"
#include "tests/shell/frame_reference.h"

namespace {

using Param = std::tuple<int, int, bool>;  // width, height, 5-6-5

std::string Reference(const std::string& key) {
  return testkit::ReferenceDigest("tests/render/battle_frame_reference.txt",
                                  std::filesystem::path(__FILE__).parent_path() / "battle_frame_reference.txt", key);
}

// The scene opened at a size and pixel format, and closed again with what the test selected.
class SceneFixture {
 protected:
  void OpenScene(int w, int h, bool rgb565) {
    sample::SinglePlayerSetup();
    ASSERT_EQ(battlescene::Open(w, h, rgb565), "");
  }
  void CloseScene() {
    sel_Deselect();
    ui_FreeMessageLines();
    battlescene::Close();
  }
};

class BattleFrame : public ::testing::TestWithParam<Param>, protected SceneFixture {
 protected:
  void SetUp() override {
    const auto [w, h, rgb565] = GetParam();
    OpenScene(w, h, rgb565);
  }
  void TearDown() override { CloseScene(); }
};

class BattleScene : public ::testing::Test, protected SceneFixture {
 protected:
  void SetUp() override { OpenScene(800, 600, true); }
  void TearDown() override { CloseScene(); }
};

TEST_P(BattleFrame, RunningBattleMatchesTheReferenceFrame) {
  const auto [w, h, rgb565] = GetParam();
  const battlescene::Staged staged = battlescene::Stage();
  EXPECT_EQ(staged.teamsPlaced, 12);
  EXPECT_EQ(staged.vehicleSprites, 4);
  EXPECT_EQ(staged.shooters, 8);
  // The player has an infantry team selected, its soldiers listed in the info box, and a line of
  // news over the view.
  pref_SetValue(kPrefSoldierMon, 1);
  TeamInstance& selected = g_units.teams[game_Setup()->localSide][0];
  sel_SelectTeam(0, &selected);
  ASSERT_EQ(ui_SelectedTeam(), &selected);
  ui_AddMessageLine("Contact ahead", 24);
  for (int frame = 0; frame < 3; ++frame) {
    view_UpdateBattleFrame();
    view_PresentBattleFrame();
  }
  EXPECT_GT(gfx_LiveTracerCount(), 4);
  EXPECT_GT(fx_LiveEffectCount(), 5);
  EXPECT_TRUE(ui_InfoBox().shown);
  EXPECT_EQ(ui_ActiveMessageLines(), 1);

  const std::vector<uint16_t> frame = battlescene::Primary();
  const std::string digest = testkit::FrameDigest(frame);
  const std::string key = std::to_string(w) + (rgb565 ? "_rgb565" : "_rgb555");
  const char* bin = std::getenv("QV5_BINARY_DIR");
  const std::string png = std::string(bin ? bin : ".") + "/battle_frame_" + key + ".png";
  if (Reference(key) != digest || std::getenv("QV5_DUMP_FRAMES")) {
    pf::win_Present(frame.data(), w, h, w * 2, rgb565);
    pf::win_DumpPrimary(png);
  }
  EXPECT_EQ(Reference(key), digest) << key << " frame differs from the reference; frame written to " << png;
}

// The game's own picking and overlay hooks on a drawn frame: a click on a vehicle's hull picks the
// vehicle, a click on empty ground nothing; an enemy soldier nobody has spotted is neither drawn nor
// picked; the team bars stand over the local side's active teams; the wrecks' quads are overlay
// items with their bounds.
TEST_F(BattleScene, InstalledHooksPickByHullShowOnlySpottedUnitsAndBarTheTeams) {
  battlescene::Stage();
  view_UpdateBattleFrame();
  view_PresentBattleFrame();
  const Rect world = gfx_ViewSurfaces().world, screen = gfx_ViewSurfaces().screenView;
  auto screenX = [&](int32_t mx) { return mx - world.left + screen.left; };
  auto screenY = [&](int32_t my) { return my - world.top + screen.top; };

  const AnimationObject* tank = spr_GetVehicleSprite(team_VehicleOf(g_units.teams[0][6]));  // the staged tank
  ASSERT_NE(tank, nullptr);
  const Rect hull = gfx_QuadBounds(tank);
  ASSERT_GT(hull.right, hull.left);
  AnimationObject* picked = nullptr;
  // Near the hull's corner, clear of the turret and the shadow: the hull's box decides.
  EXPECT_TRUE(spr_PickTeamAtCursor(screenX(tank->x + hull.left + 1), screenY(tank->y + hull.top + 1), &picked));
  EXPECT_EQ(picked, tank);
  picked = nullptr;
  EXPECT_FALSE(spr_PickTeamAtCursor(screenX(tank->x + hull.left - 30), screenY(tank->y + hull.top - 30), &picked));
  EXPECT_EQ(picked, nullptr);

  // The hovered team is reported on through the battle interface.
  static const TeamInstance* reported = nullptr;
  const auto savedReport = ui_Services().reportHoverUnit;
  ui_Services().reportHoverUnit = [](const TeamInstance* team) { reported = team; };
  spr_SetHoveredSprite(const_cast<AnimationObject*>(tank));
  EXPECT_EQ(spr_HoveredTeam(), &g_units.teams[0][6]);
  EXPECT_EQ(reported, &g_units.teams[0][6]);
  spr_SetHoveredSprite(nullptr);
  ui_Services().reportHoverUnit = savedReport;

  // An enemy rifleman that was not spotted: not queued for drawing, not picked.
  SoldierInstance* enemy = nullptr;
  for (SoldierInstance& s : g_units.soldiers[1])
    if (s.tile >= 0 && s.state != -1 && spr_GetSoldierSprite(s.index, 1)) {
      enemy = &s;
      break;
    }
  ASSERT_NE(enemy, nullptr);
  const AnimationObject* sprite = spr_GetSoldierSprite(enemy->index, 1);
  int32_t hitX = 0, hitY = 0;
  bool opaque = false;
  for (int32_t dy = -12; dy <= 12 && !opaque; ++dy)
    for (int32_t dx = -12; dx <= 12 && !opaque; ++dx)
      if (spr_HitTestSprite(sprite, sprite->x + dx, sprite->y + dy))
        opaque = true, hitX = sprite->x + dx, hitY = sprite->y + dy;
  ASSERT_TRUE(opaque);
  EXPECT_EQ(spr_TeamSpriteAt(hitX, hitY, &g_units.teams[1][size_t(enemy->team)]), sprite);
  enemy->visibility = 0;
  g_units.teams[1][size_t(enemy->team)].visibility = 0;
  EXPECT_EQ(spr_TeamSpriteAt(hitX, hitY, &g_units.teams[1][size_t(enemy->team)]), nullptr);
  gfx_ClearDrawList();
  spr_QueueAllSoldiers();
  for (const DrawItem* d = gfx_DrawListHead(); d; d = d->next)
    EXPECT_FALSE(d->x == sprite->x && d->y == sprite->y && d->spriteSet == sprite->spriteSet)
        << "the unseen soldier is drawn";

  // One bar over each active team of the local side.
  gfx_ClearDrawList();
  ASSERT_NE(pref_GetValue(kPrefBarType), 0);
  gfx_QueueTeamBars();
  int32_t bars = 0, active = 0;
  for (const DrawItem* d = gfx_DrawListHead(); d; d = d->next) bars += d->kind == 4 && d->depth == kDepthTrees;
  for (const TeamInstance& t : g_units.teams[game_Setup()->localSide]) active += t.status == 0;
  EXPECT_GT(active, 0);
  EXPECT_EQ(bars, active);
  gfx_ClearDrawList();

  int32_t quads = 0;
  for (int32_t i = 0; i < gfx_OverlayItemCount(); ++i) {
    const OverlayItem* o = gfx_OverlayItemAt(i);
    if (o->id != kOverlayQuadId) continue;
    ++quads;
    EXPECT_GT(o->right, o->left);
    EXPECT_GT(o->bottom, o->top);
  }
  EXPECT_EQ(quads, spr_WreckCount());
  EXPECT_GT(quads, 0);
}

// Once the battle has started, the selected team's route: from the team through the path points its
// active order has still to reach, in the colour of the move's kind; no route for an order that is
// not a move, nor for a team that is not selected.
TEST_F(BattleScene, TheSelectedTeamsMoveOrderDrawsItsRouteThroughItsPathPoints) {
  battlescene::Stage();
  TeamInstance& team = g_units.teams[game_Setup()->localSide][0];
  int32_t tx = 0, ty = 0;
  map_PositionToPixel(team.tile, int8_t(team.element), &tx, &ty);
  const Rect world = gfx_ViewSurfaces().world, screen = gfx_ViewSurfaces().screenView;
  // Two legs: across to the right, then down.
  const OrderPoint a{tx + 90, ty + 25}, b{tx + 90, ty + 125};
  ASSERT_LT(b.y, world.bottom);
  OrderRecord* order = ord_New();
  ord_SetTeam(order, &team);
  order->waypoints[0] = a;
  order->waypoints[1] = b;
  order->waypointCount = 2;
  ord_Append(ord_ActiveQueue(), order);
  const int32_t width = dd_PrimarySurface()->width;
  // The share of points along both legs that show the colour.
  auto routeShare = [&](uint16_t colour) {
    view_UpdateBattleFrame();
    view_PresentBattleFrame();
    const std::vector<uint16_t> px = battlescene::Primary();
    int32_t hits = 0, all = 0;
    auto leg = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
      for (int32_t i = 2; i < 19; ++i) {
        const int32_t x = x0 + (x1 - x0) * i / 20 - world.left + screen.left;
        const int32_t y = y0 + (y1 - y0) * i / 20 - world.top + screen.top;
        hits += px[size_t(y) * size_t(width) + size_t(x)] == colour;
        ++all;
      }
    };
    leg(tx, ty, a.x, a.y);
    leg(a.x, a.y, b.x, b.y);
    return double(hits) / all;
  };
  struct Case {
    int32_t kind;
    int32_t colour;
  };
  const Case kinds[] = {{kOrderMove, 152}, {kOrderMoveFast, 168}, {kOrderSneak, 54}};
  for (const Case& c : kinds) {
    SCOPED_TRACE(c.kind);
    order->kind = c.kind;
    sel_SelectTeam(0, &team);
    EXPECT_GT(routeShare(qd_PaletteColor16(c.colour)), 0.95);
    sel_Deselect();
    EXPECT_LT(routeShare(qd_PaletteColor16(c.colour)), 0.2) << "a route without a selected team";
  }
  order->kind = kOrderFire;
  sel_SelectTeam(0, &team);
  for (const Case& c : kinds) EXPECT_LT(routeShare(qd_PaletteColor16(c.colour)), 0.2) << "a fire order's route";
  ord_Unlink(ord_ActiveQueue(), order);
  ord_Free(order);
}

// The team strip's two levels: each side's cohesion now against its cohesion at the battle's start.
// At the start both stand at the top; when side 0's teams lose half their cohesion only side 0's
// level falls, and only its picture in the strip changes at the next redraw of the levels.
TEST_F(BattleScene, TheStripShowsEachSidesCohesionAgainstItsStart) {
  const GameRecord* record = game_Current();
  ASSERT_NE(record, nullptr);
  for (int side = 0; side < 2; ++side) {
    ASSERT_GT(record->battle.start_cohesion[side], 1) << side;
    team_ComputeSideCohesion(uint8_t(side));
    EXPECT_EQ(view_CurrentSideLevel(side), 9) << side;
  }
  ASSERT_NE(ui_Screen().teamStrip, nullptr);
  const Rect strip = ui_Screen().teamStrip->outer;
  const int32_t width = dd_PrimarySurface()->width;
  // The pixels of a side's level picture: side 1's row band above side 0's.
  auto band = [&](int side) {
    const std::vector<uint16_t> px = battlescene::Primary();
    std::vector<uint16_t> out;
    const int32_t top = strip.top + (side == 1 ? 24 : 33);
    for (int32_t y = top; y < top + 9; ++y)
      for (int32_t x = 558; x < 590; ++x) out.push_back(px[size_t(y) * size_t(width) + size_t(x)]);
    return out;
  };
  auto presentTen = [] {
    for (int i = 0; i < 10; ++i) {
      view_UpdateBattleFrame();
      view_PresentBattleFrame();
    }
  };
  presentTen();
  const std::vector<uint16_t> full0 = band(0), full1 = band(1);

  for (TeamInstance& t : g_units.teams[0]) t.cohesion /= 2;
  team_ComputeSideCohesion(0);
  const int32_t lowered = view_CurrentSideLevel(0);
  EXPECT_GE(lowered, 4);
  EXPECT_LE(lowered, 5);
  EXPECT_EQ(view_CurrentSideLevel(1), 9);
  presentTen();
  EXPECT_NE(band(0), full0) << "side 0's level picture did not change";
  EXPECT_EQ(band(1), full1) << "side 1's level picture changed";
}

INSTANTIATE_TEST_SUITE_P(Sizes, BattleFrame,
                         ::testing::Values(Param{800, 600, true}, Param{800, 600, false}, Param{1024, 768, true},
                                           Param{1024, 768, false}),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<2>(info.param) ? "_rgb565" : "_rgb555");
                         });

}  // namespace
