// The strategic map's view onto the theatre: the scroll arithmetic, the scroll bars and the
// navigator that move the view, the sectors and move arrows that follow it, and the whole screen
// driven from the main menu by an input script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../e2e/e2e_fixture.h"
#include "command_fixture.h"
#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/instance.h"
#include "data/strat.h"
#include "screens/command.h"
#include "screens/strat_scr.h"
#include "shell/colour.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "tests/shell/frame_reference.h"

namespace {

using screenstest::MenuScreens;

TEST(StrategicScroll, EdgeScrollMovesTowardEachEdgeAndStopsAtTheTheatre) {
  struct Case {
    int32_t x, y, speed, left, top, wantLeft, wantTop;
    bool moved;
  } cases[] = {
      {400, 300, 12, 500, 400, 500, 400, false},    // inside the layout: still
      {0, 300, 12, 500, 400, 488, 400, true},       // at the left edge
      {-6, 300, 4, 500, 400, 496, 400, true},       // past it
      {799, 300, 8, 500, 400, 508, 400, true},      // at the right edge less one
      {798, 300, 8, 500, 400, 500, 400, false},     // one short of it
      {400, 0, 12, 500, 400, 500, 388, true},       // top
      {400, 599, 12, 500, 400, 500, 412, true},     // bottom
      {0, 599, 12, 500, 400, 488, 412, true},       // a corner moves both ways
      {0, 300, 12, 5, 400, 0, 400, true},           // cut to what is left to the edge
      {0, 0, 12, 0, 0, 0, 0, false},                // at the theatre's corner already
      {799, 599, 12, 1100, 760, 1108, 765, true},   // cut on both axes
      {799, 599, 12, 1108, 765, 1108, 765, false},  // the far corner
  };
  for (const Case& c : cases) {
    int32_t left = c.left, top = c.top;
    EXPECT_EQ(sts_EdgeScroll(c.x, c.y, 800, 600, c.speed, &left, &top), c.moved) << c.x << "," << c.y;
    EXPECT_EQ(left, c.wantLeft) << c.x << "," << c.y << " from " << c.left;
    EXPECT_EQ(top, c.wantTop) << c.x << "," << c.y << " from " << c.top;
  }
}

TEST(StrategicScroll, CentringPutsThePointMidViewInsideTheTheatre) {
  struct Case {
    int32_t x, y, left, top;
  } cases[] = {
      {436, 41, 136, 0},       // near the top: held at 0
      {864, 600, 564, 418},    // free
      {1571, 903, 1108, 721},  // near the right: held at 1708 - 600
      {100, 1100, 0, 765},     // the bottom-left corner
  };
  for (const Case& c : cases) {
    int32_t left = -1, top = -1;
    sts_CentredCorner(c.x, c.y, &left, &top);
    EXPECT_EQ(left, c.left) << c.x << "," << c.y;
    EXPECT_EQ(top, c.top) << c.x << "," << c.y;
  }
}

class StrategicMap : public MenuScreens {
 protected:
  void SetUp() override {
    MenuScreens::SetUp();
    qd_MakeUiColors();  // the arrows' ramps, as the program makes them at its start
    ASSERT_EQ(db_LoadGameData(), 1);
    ASSERT_TRUE(bg_LoadBattleGroupTypes());
    ASSERT_TRUE(fp_LoadForcePoolTypes());
    ASSERT_TRUE(db_ReadMapIndex());
    game_Setup()->localSide = 0;
    game_Setup()->network = 0;
    save = std::filesystem::path(screenstest::GameDir()) / "Games" / "Save" / "qv5stratmap";
    std::filesystem::remove(save);
    scr_SetMode(kModeCommand);
    CommandScreen* command = cmd_Instance();
    ASSERT_NE(command, nullptr);
    command->Command(7, 0);
    pf::hl_LoadScriptText("answer text qv5stratmap\nanswer ok\n");
    command->Command(1, 0);
    ASSERT_EQ(scr_GetMode(), kModeStrategic);
    screen = sts_Instance();
    ASSERT_NE(screen, nullptr);
  }
  void TearDown() override {
    std::filesystem::remove(save);
    strat_FreeOperationManager();
    db_FreeUnitTables();
    MenuScreens::TearDown();
  }
  static InputEvent Press(int32_t x, int32_t y) {
    InputEvent e;
    e.kind = kInputButtonDown;
    const Rect& menu = scr_MenuRect();
    e.x = x + menu.left;
    e.y = y + menu.top;
    return e;
  }
  const Gadget* Bar(int32_t index) const { return gdg_Get(screen->gadgets, index); }
  // The back buffer's pixel at a point of the layout.
  static ::Pixel BackPixel(int32_t x, int32_t y) {
    DrawingPort* back = scr_BackBuffer();
    const Rect& layout = scr_LayoutRect();
    if (!back || !qd_LockPixels(back)) return 0;
    const Surface& s = back->surface;
    const ::Pixel p = s.pixels[size_t(y + layout.top) * size_t(s.pitch / 2) + size_t(x + layout.left)];
    qd_UnlockPixels(back);
    return p;
  }
  void ExpectScrollersAt(int32_t left, int32_t top, const char* what) {
    const StrategicView& v = sts_View();
    EXPECT_EQ(v.viewLeft, left) << what;
    EXPECT_EQ(v.viewTop, top) << what;
    ASSERT_TRUE(Bar(29) && Bar(29)->scrollBar && Bar(28) && Bar(28)->scrollBar && Bar(30) && Bar(30)->slider);
    EXPECT_EQ(Bar(29)->scrollBar->value, left) << what;
    EXPECT_EQ(Bar(28)->scrollBar->value, top) << what;
    EXPECT_EQ(Bar(30)->slider->x, left) << what;
    EXPECT_EQ(Bar(30)->slider->y, top) << what;
  }
  std::filesystem::path save;
  StrategicScreen* screen = nullptr;
};

TEST_P(StrategicMap, EnterCentresTheViewAndTheBarsMoveItByArrowAndPage) {
  // The view is centred on the first sector with an own group, and both bars and the navigator
  // stand where the view does.
  const int32_t sector = sts_CentreSector();
  const StrategicMapNode* own = nullptr;
  for (const StrategicMapNode* n = g_opManager.nodes.get(); n && !own; n = n->next.get())
    if (n->group[0] >= 0) own = n;
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(sector, own->mapIndex);
  const int32_t enteredLeft = sts_View().viewLeft, enteredTop = sts_View().viewTop;
  int32_t ax = 0, ay = 0, left = 0, top = 0;
  screen->ScrollTo(0, 0);
  sts_SectorAnchor(sector, &ax, &ay);
  sts_CentredCorner(ax - kMapView.left, ay - kMapView.top, &left, &top);
  EXPECT_EQ(enteredLeft, left) << "Enter centres the view";
  EXPECT_EQ(enteredTop, top) << "Enter centres the view";
  screen->CentreView();
  ExpectScrollersAt(left, top, "centred");
  int32_t x = 0, y = 0;
  sts_SectorAnchor(sector, &x, &y);
  EXPECT_EQ(sts_SectorAt(x, y), sector) << "the centred sector is under its anchor";

  // Each bar's second arrow steps 10 pixels, a press on the track beyond the thumb a page; the
  // sectors follow the view.
  const ScrollBarState* h = Bar(29)->scrollBar;
  const ScrollBarState* v = Bar(28)->scrollBar;
  screen->ScrollTo(500, 300);
  sts_SectorAnchor(sector, &x, &y);
  struct Step {
    const Rect* where;
    int32_t left, top;
    const char* what;
  } steps[] = {{&h->secondArrow, 510, 300, "right arrow"},
               {&v->secondArrow, 510, 310, "down arrow"},
               {&h->firstArrow, 500, 310, "left arrow"},
               {&v->firstArrow, 500, 300, "up arrow"}};
  for (const Step& s : steps) {
    screen->Click(Press(s.where->left + 3, s.where->top + 3));
    ExpectScrollersAt(s.left, s.top, s.what);
    int32_t nx = 0, ny = 0;
    sts_SectorAnchor(sector, &nx, &ny);
    EXPECT_EQ(nx, x + 500 - s.left) << s.what;
    EXPECT_EQ(ny, y + 300 - s.top) << s.what;
  }
  screen->Click(Press(h->secondArrow.left - 3, h->track.top + 3));
  ExpectScrollersAt(1100, 300, "a page right");
  screen->ScrollTo(700, 300);
  screen->Click(Press(h->secondArrow.left - 3, h->track.top + 3));
  ExpectScrollersAt(kViewLeftMax, 300, "a page right, held at the theatre's edge");
  screen->Click(Press(v->track.left + 3, v->thumb.top - 3));
  ExpectScrollersAt(kViewLeftMax, 0, "a page up, held at the top");
}

TEST_P(StrategicMap, InTheBattlesPhaseTheViewCentresOnTheComingBattle) {
  // Two sectors with the own group: the first in the list without the enemy, a later one with it.
  StrategicMapNode* quiet = g_opManager.nodes.get();
  ASSERT_NE(quiet, nullptr);
  StrategicMapNode* fight = quiet->next.get();
  ASSERT_NE(fight, nullptr);
  const StrategicMapNode* own = strat_FindNodeByMap(g_opManager.nodes.get(), screenstest::kOwnMap);
  const StrategicMapNode* enemy = strat_FindNodeByMap(g_opManager.nodes.get(), screenstest::kEnemyMap);
  ASSERT_TRUE(own && enemy);
  const int32_t ownGroup = own->group[0], enemyGroup = enemy->group[1];
  ASSERT_GE(ownGroup, 0);
  ASSERT_GE(enemyGroup, 0);
  const int32_t keep[4] = {quiet->group[0], quiet->group[1], fight->group[0], fight->group[1]};
  quiet->group[0] = fight->group[0] = ownGroup;
  quiet->group[1] = -1;
  fight->group[1] = enemyGroup;
  StrategicView& v = sts_View();
  struct Case {
    int32_t phase, sector;
    const char* what;
  } cases[] = {{kPhaseOrders, quiet->mapIndex, "orders: the first own group"},
               {kPhaseBattles, fight->mapIndex, "battles: the coming battle"}};
  for (const Case& c : cases) {
    v.phase = c.phase;
    EXPECT_EQ(sts_CentreSector(), c.sector) << c.what;
    int32_t ax = 0, ay = 0, left = 0, top = 0;
    screen->ScrollTo(0, 0);
    sts_SectorAnchor(c.sector, &ax, &ay);
    sts_CentredCorner(ax - kMapView.left, ay - kMapView.top, &left, &top);
    screen->ScrollTo(kViewLeftMax, kViewTopMax);
    screen->CentreView();
    ExpectScrollersAt(left, top, c.what);
  }
  v.phase = kPhaseOrders;
  quiet->group[0] = keep[0];
  quiet->group[1] = keep[1];
  fight->group[0] = keep[2];
  fight->group[1] = keep[3];
}

TEST_P(StrategicMap, IdleScrollsAtTheLayoutsEdgesAndPastTheViewDuringAGroupDrag) {
  StrategicView& v = sts_View();
  const StrategicMapNode* own = strat_FindNodeByMap(g_opManager.nodes.get(), screenstest::kOwnMap);
  ASSERT_NE(own, nullptr);
  const Rect& menu = scr_MenuRect();
  struct Case {
    int32_t x, y;
    bool drag, waiting;
    int32_t speed, left, top;
    const char* what;
  } cases[] = {
      {400, 200, false, false, 2, 500, 300, "inside the view: still"},
      {0, 200, false, false, 2, 488, 300, "the layout's left edge"},
      {799, 599, false, false, 0, 504, 304, "the bottom-right corner, slowest"},
      {400, 0, false, false, 1, 500, 292, "the top edge"},
      {60, 200, false, false, 2, 500, 300, "left of the view, no drag: still"},
      {60, 200, true, false, 2, 488, 300, "left of the view during a drag"},
      {720, 430, true, false, 2, 512, 312, "right of and below the view during a drag"},
      {0, 200, false, true, 2, 500, 300, "waiting for the peer: still"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(pref_SetValue(kPrefScroll, c.speed), 1);
    screen->ScrollTo(500, 300);
    v.dragGroup = c.drag ? own->group[0] : -1;
    v.waiting = c.waiting ? 1 : 0;
    pf::win_SetCursorPos(c.x + menu.left, c.y + menu.top);
    screen->Idle();
    v.dragGroup = -1;
    v.waiting = 0;
    ExpectScrollersAt(c.left, c.top, c.what);
  }
  pref_SetValue(kPrefScroll, 2);
}

TEST_P(StrategicMap, ASectorOutOfViewIsNotUnderThePointerAndOneScrolledInIs) {
  for (const StrategicMapNode* n = g_opManager.nodes.get(); n; n = n->next.get()) {
    if (n->owner > 2 && n->owner != 255) continue;
    const int32_t s = n->mapIndex;
    // Centred on the sector it is under its anchor; with the view at the far side it is not.
    int32_t ax = 0, ay = 0, left = 0, top = 0;
    screen->ScrollTo(0, 0);
    sts_SectorAnchor(s, &ax, &ay);
    sts_CentredCorner(ax - kMapView.left, ay - kMapView.top, &left, &top);
    screen->ScrollTo(left, top);
    int32_t x = 0, y = 0;
    sts_SectorAnchor(s, &x, &y);
    EXPECT_EQ(sts_SectorAt(x, y), s);
    const int32_t farLeft = ax - kMapView.left < kTheatreWidth / 2 ? kViewLeftMax : 0;
    screen->ScrollTo(farLeft, top);
    sts_SectorAnchor(s, &x, &y);
    EXPECT_FALSE(x >= kMapView.left && x < kMapView.right) << "sector " << s << " is out of view";
    EXPECT_EQ(sts_SectorAt(x, y), -1) << s;
  }
}

TEST_P(StrategicMap, BorderArrowsShowEachOwnMoveByDirectionAndASwapOnce) {
  for (const uint8_t side : {uint8_t(0), uint8_t(1)}) {
    game_Setup()->localSide = side;
    // Two neighbouring sectors, each given a group of the local side for the cases.
    StrategicMapNode *a = nullptr, *b = nullptr;
    for (StrategicMapNode* n = g_opManager.nodes.get(); n && !b; n = n->next.get())
      for (int32_t j = 0; j < n->neighbourCount && !b; ++j)
        if (n->neighbours[j]) a = n, b = n->neighbours[j];
    ASSERT_NE(b, nullptr);
    if (b->mapIndex < a->mapIndex) std::swap(a, b);
    const int32_t keep[4] = {a->group[side], b->group[side], a->moveTarget[side], b->moveTarget[side]};
    a->group[side] = 0;
    b->group[side] = 1;
    const int32_t base = side == 1 ? 4 : 1;
    struct Case {
      bool lowMoves, highMoves;
      int32_t count, code;
      const char* what;
    } cases[] = {{false, false, 0, 0, "no orders"},
                 {true, false, 1, base, "low to high"},
                 {false, true, 1, base + 1, "high to low"},
                 {true, true, 1, base + 2, "a swap: one arrow both ways"}};
    for (const Case& c : cases) {
      for (StrategicMapNode* n = g_opManager.nodes.get(); n; n = n->next.get())
        if (n != a && n != b) n->moveTarget[side] = 255;
      a->moveTarget[side] = c.lowMoves ? uint8_t(b->mapIndex) : 255;
      b->moveTarget[side] = c.highMoves ? uint8_t(a->mapIndex) : 255;
      BorderArrow arrows[kBorders];
      ASSERT_EQ(sts_BorderArrows(arrows), c.count) << c.what << ", side " << int(side);
      if (c.count == 0) continue;
      EXPECT_EQ(arrows[0].low, a->mapIndex) << c.what;
      EXPECT_EQ(arrows[0].high, b->mapIndex) << c.what;
      EXPECT_EQ(arrows[0].code, c.code) << c.what << ", side " << int(side);
    }
    // A dragged group shows the move the drop would give in place of its order.
    StrategicView& v = sts_View();
    v.dragGroup = 0;
    v.dragTarget = -1;
    BorderArrow arrows[kBorders];
    ASSERT_EQ(sts_BorderArrows(arrows), 1) << "only the other group's move";
    EXPECT_EQ(arrows[0].code, base + 1);
    v.dragGroup = v.dragTarget = -1;
    // Outside the orders phase no arrows show.
    v.phase = kPhaseResult;
    EXPECT_EQ(sts_BorderArrows(arrows), 0);
    v.phase = kPhaseOrders;
    a->group[side] = keep[0];
    b->group[side] = keep[1];
    a->moveTarget[side] = uint8_t(keep[2]);
    b->moveTarget[side] = uint8_t(keep[3]);
  }
  game_Setup()->localSide = 0;
}

TEST_P(StrategicMap, AMoveArrowIsDrawnWhereTheViewShowsItsBorder) {
  // The own group of the first sector is ordered into a neighbour; the arrow's shaft lies halfway
  // between the two anchors, and moves with the view.
  StrategicMapNode* from = nullptr;
  for (StrategicMapNode* n = g_opManager.nodes.get(); n && !from; n = n->next.get())
    if (n->group[0] >= 0 && n->neighbourCount > 0) from = n;
  ASSERT_NE(from, nullptr);
  int32_t maps[kNodeNeighbours];
  ASSERT_GT(strat_HeldNeighbourMaps(*from, 0, maps), 0);
  const int32_t to = maps[0];
  int32_t ax = 0, ay = 0, bx = 0, by = 0, left = 0, top = 0;
  screen->ScrollTo(0, 0);
  sts_SectorAnchor(from->mapIndex, &ax, &ay);
  sts_SectorAnchor(to, &bx, &by);
  // Theatre coordinates of the midpoint, then the view centred on it.
  const int32_t mx = (ax + bx) / 2 - kMapView.left, my = (ay + by) / 2 - kMapView.top;
  sts_CentredCorner(mx, my, &left, &top);
  screen->ScrollTo(left, top);
  const ::Pixel body = g_uiColors[kUiGreen + 4];
  ASSERT_NE(body, 0);
  auto onShaft = [&](int32_t viewLeft, int32_t viewTop) {
    const int32_t x = mx + kMapView.left - viewLeft, y = my + kMapView.top - viewTop;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx)
        if (BackPixel(x + dx, y + dy) == body) return true;
    return false;
  };
  screen->Draw();
  EXPECT_FALSE(onShaft(left, top)) << "no arrow before the order";
  ASSERT_EQ(strat_OrderMove(from->group[0], to), 1);
  screen->Draw();
  EXPECT_TRUE(onShaft(left, top)) << "the arrow between sectors " << from->mapIndex << " and " << to;
  screen->ScrollTo(left + 40, top + 30);
  EXPECT_TRUE(onShaft(left + 40, top + 30)) << "the arrow follows the scroll";
}

// The view scrolled to the sample operation's front with a move between its two sectors, compared with the frame a
// person has looked at (strat_map_reference.png, recorded by its digest in strat_map_reference.txt).
// A mismatch writes the view as a PNG in the build folder for inspection.
TEST_P(StrategicMap, TheScrolledViewMatchesTheReferenceLookedAt) {
  const StrategicMapNode* from = strat_FindNodeByMap(g_opManager.nodes.get(), screenstest::kOwnMap);
  ASSERT_NE(from, nullptr);
  ASSERT_GE(from->group[0], 0);
  ASSERT_EQ(strat_OrderMove(from->group[0], screenstest::kEnemyMap), 1);
  screen->ScrollTo(screenstest::kFrontLeft, 0);
  screen->Draw();
  DrawingPort* back = scr_BackBuffer();
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(qd_LockPixels(back));
  std::vector<uint16_t> view;
  const Rect& layout = scr_LayoutRect();
  for (int32_t y = kMapView.top; y < kMapView.bottom; ++y)
    for (int32_t x = kMapView.left; x < kMapView.right; ++x)
      view.push_back(
          back->surface.pixels[size_t(y + layout.top) * size_t(back->surface.pitch / 2) + size_t(x + layout.left)]);
  qd_UnlockPixels(back);
  const std::string digest = testkit::FrameDigest(view);
  const std::string reference =
      testkit::ReferenceDigest("tests/screens/strat_map_reference.txt",
                               std::filesystem::path(__FILE__).parent_path() / "strat_map_reference.txt", "view");
  if (digest != reference) {
    const char* bin = std::getenv("QV5_BINARY_DIR");
    const std::string png = std::string(bin ? bin : ".") + "/strat_map_view.png";
    pf::win_Present(view.data(), kViewWidth, kViewHeight, kViewWidth * 2, false);
    pf::win_DumpPrimary(png);
    ADD_FAILURE() << "view digest " << digest << " differs from the reference; view written to " << png;
  }
}

INSTANTIATE_TEST_SUITE_P(Format, StrategicMap, ::testing::Values(false));

// The screen from the main menu, by input script: an operation started, the horizontal bar's right
// arrow pressed, the navigator's frame dragged to the theatre's far corner, the pointer held at the
// layout's left edge, then two pages right on the horizontal bar: the bars come back to the very
// frame the navigator gave.
TEST(StrategicMapRun, BarsNavigatorAndEdgeScrollMoveTheViewFromTheMenu) {
  using namespace e2e;
  Scratch s("stratmap");
  std::string script;
  for (int t : {2000, 3000, 4000, 5000, 6000}) script += std::to_string(t) + " key 27\n";
  script += "answer text e2estratmap\nanswer ok\n";
  auto click = [&](int t, int x, int y) {
    const std::string at = " " + std::to_string(x) + " " + std::to_string(y) + "\n";
    script += std::to_string(t) + " move" + at + std::to_string(t + 100) + " down" + at + std::to_string(t + 300) +
              " up" + at;
  };
  auto dump = [&](int t, const char* name) {
    script += std::to_string(t) + " move 400 300\n";  // the pointer rests on the view, off every edge
    script += std::to_string(t + 700) + " dump " + (s.dir / name).string() + "\n";
  };
  click(9000, 120, 57);    // single player
  click(11000, 230, 55);   // operations
  click(13000, 745, 558);  // start
  dump(15000, "centred.png");
  for (int k = 0; k < 5; ++k) click(16000 + 400 * k, 680, 418);  // the horizontal bar's right arrow
  dump(18200, "arrowed.png");
  // The navigator's frame dragged past the theatre's bottom-right corner.
  script += "19000 move 700 447\n19100 down 700 447\n19300 move 740 470\n19500 move 795 506\n19800 up 795 506\n";
  dump(20000, "navigated.png");
  script += "21000 move 0 300\n";  // the left edge: the view runs left
  dump(23500, "edge.png");
  click(24500, 600, 418);  // a page right on the horizontal bar's track, twice: back at its end
  click(25500, 600, 418);
  dump(26500, "paged.png");
  script += "27500 quit\n";
  const RunResult r = Finish(Start(InstallationCopy(s), s.dir, Instance("stratmap"), script), 120);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.log.find("box ["), std::string::npos) << r.log;
  std::string last;
  for (const char* name : {"centred.png", "arrowed.png", "navigated.png", "edge.png", "paged.png"}) {
    const std::string png = ReadFile(s.dir / name);
    ASSERT_GT(png.size(), 24u) << name << r.log << r.output;
    EXPECT_NE(png, last) << name << " looks as the frame before it";
    last = png;
  }
  EXPECT_TRUE(ReadFile(s.dir / "paged.png") == ReadFile(s.dir / "navigated.png"))
      << "the bars' pages and the navigator's frame reach the same frame";
}

}  // namespace
