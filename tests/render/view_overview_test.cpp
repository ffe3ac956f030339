// The overview map: its layout for a map's shape, the frame rings, clicks to tiles (the frame
// counting as the edge tiles), team dots by side and battle phase, the viewport frame cut at the
// map's edge, the drag kept inside the view and the anchoring at the view's bottom.
#include "render/view_overview.h"

#include <gtest/gtest.h>

#include "Tools/qd.h"
#include "data/game.h"
#include "render/gfx_surface.h"
#include "render/view_map.h"
#include "shell/colour.h"
#include "shell/pref.h"
#include "tests/battleui/battle_fixture.h"
#include "tests/render/render_fixture.h"

namespace {

struct Overview : ::testing::Test {
  void SetUp() override {
    rendertest::UseDisplay(true);
    rendertest::UsePreferences();
    qd_LoadPalette();
    ASSERT_NE(qd_PaletteColor16(kOverviewOtherColour), qd_PaletteColor16(0));
    testbattle::MakeBattle(30, 20, 1, 0, 0);
    g_units.teamCount[0] = g_units.teamCount[1] = 1;
    g_units.teams[1][0].tile = 10 * 30 + 20;
    gfx_ViewSurfaces() = BattleViewSurfaces{nullptr, Rect{0, 0, 800, 560}, Rect{0, 0, 800, 560}};
    view_SetMapExtent(30, 20);
    pref_SetValue(kPrefInsetMap, 1);
  }
  void TearDown() override {
    testbattle::FreeBattle();
    g_mapHeader = MapHeader{};
    gfx_ViewSurfaces() = BattleViewSurfaces{};
  }
  static uint16_t At(DrawingPort* port, int x, int y) {
    qd_LockPixels(port);
    const uint16_t p = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(port->surface.pixels) +
                                                         size_t(y) * size_t(port->surface.pitch))[x];
    qd_UnlockPixels(port);
    return p;
  }
};

TEST_F(Overview, LayoutFollowsTheMapsShapeAndSitsAtTheViewsBottomLeft) {
  OverviewMap m(nullptr);
  EXPECT_FLOAT_EQ(m.scale, 2.0f / 15.0f);
  EXPECT_EQ(m.pictureSize.right, 160);
  EXPECT_EQ(m.pictureSize.bottom, 106);
  EXPECT_EQ(m.frameRect.right, 168);
  EXPECT_EQ(m.frameRect.bottom, 114);
  EXPECT_EQ(m.rect.left, 0);
  EXPECT_EQ(m.rect.bottom, 560);
  EXPECT_EQ(m.rect.top, 560 - 114);
  EXPECT_EQ(m.anchored, 1);
  EXPECT_EQ(m.centredRect.left, -84);
  EXPECT_EQ(m.centredRect.bottom, 57);
  // The rings from the outside in.
  ASSERT_NE(m.composed, nullptr);
  const int colours[4] = {255, 11, 8, 145};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At(m.composed, i, 50), qd_PaletteColor16(colours[i])) << i;

  g_mapHeader.columns = 20;
  g_mapHeader.rows = 45;
  OverviewMap tall(nullptr);
  EXPECT_EQ(tall.pictureSize.right, 71);
  EXPECT_EQ(tall.pictureSize.bottom, 160);
}

TEST_F(Overview, ClicksGiveTilesAndTheFrameCountsAsTheEdge) {
  OverviewMap m(nullptr);
  const int32_t left = m.rect.left + m.pictureRect.left, top = m.rect.top + m.pictureRect.top;
  EXPECT_EQ(m.ClickTile(left + 100, top + 10) % 30, 18);
  EXPECT_EQ(m.ClickTile(m.rect.left + 1, top + 10) % 30, 0);
  EXPECT_EQ(m.ClickTile(m.rect.right - 2, top + 10) % 30, 29);
  EXPECT_EQ(m.ClickTile(left + 10, m.rect.top + 1) / 30, 0);
  EXPECT_EQ(m.ClickTile(left + 10, m.rect.bottom - 2) / 30, 19);
  // A map switched off takes no clicks.
  pref_SetValue(kPrefInsetMap, 0);
  OverviewMap hidden(nullptr);
  EXPECT_FALSE(hidden.HandleClick(left + 10, top + 10, 0));
}

TEST_F(Overview, DotsShowTheLocalSideBeforeTheBattleAndBothAfter) {
  OverviewMap m(nullptr);
  // A team at the map's top-left corner has its dot 4 pixels inside the picture.
  int32_t x = 0, y = 0;
  m.TeamPoint(g_units.teams[0][0], &x, &y);
  EXPECT_EQ(x, m.pictureRect.left + 4);
  EXPECT_EQ(y, m.pictureRect.top + 4);
  int32_t ex = 0, ey = 0;
  m.TeamPoint(g_units.teams[1][0], &ex, &ey);
  game_Setup()->battleStarted = 0;
  m.Redraw(false, true);
  EXPECT_EQ(At(m.composed, x, y), qd_PaletteColor16(kOverviewOwnColour));
  EXPECT_NE(At(m.composed, ex, ey), qd_PaletteColor16(kOverviewOtherColour));
  game_Setup()->battleStarted = 1;
  m.Redraw(false, true);
  EXPECT_EQ(At(m.composed, ex, ey), qd_PaletteColor16(kOverviewOtherColour));
}

TEST_F(Overview, TheViewportFrameIsCutAtTheMapsRightEdge) {
  gfx_ViewSurfaces().world = Rect{400, 0, 1200, 560};
  OverviewMap m(nullptr);
  m.Redraw(false, true);
  // right = min(4 + trunc(1201 x 2/15), 164 - 3) + 1 = 162, left = 4 + trunc(400 x 2/15) + 1 = 58
  const uint16_t frame = qd_PaletteColor16(kOverviewViewColour);
  EXPECT_EQ(At(m.composed, 162, 30), frame);
  EXPECT_EQ(At(m.composed, 58, 30), frame);
  EXPECT_NE(At(m.composed, 163, 30), frame);
}

TEST_F(Overview, ADragStaysInsideTheViewAndStaysPutUnlessItReachesTheBottom) {
  OverviewMap m(nullptr);
  m.FollowCursor(790, 300);  // partly off the right edge: moved back inside
  EXPECT_EQ(m.rect.right, 800);
  EXPECT_EQ(m.rect.right - m.rect.left, 168);
  EXPECT_EQ(m.lastCursorX, 790);
  const Rect kept = m.rect;
  m.FollowCursor(2000, 300);  // no overlap with the view: ignored, tried again next frame
  EXPECT_EQ(m.rect.left, kept.left);
  EXPECT_EQ(m.lastCursorX, 790);
  m.Redraw(false, false);
  EXPECT_EQ(m.anchored, 0);
  gfx_ViewSurfaces().screenView.bottom = 500;  // the view is laid out again
  m.KeepAtViewBottom();
  EXPECT_EQ(m.rect.top, kept.top);
  gfx_ViewSurfaces().screenView.bottom = 340;  // now it overhangs the bottom: back onto it
  m.KeepAtViewBottom();
  EXPECT_EQ(m.rect.bottom, 340);
}

}  // namespace
