// Targeting: the press timer, one activity at a time, finishing a target, path points, the
// deployment drop, strikes, the facing picker, the rubber band and cancelling.
#include <gtest/gtest.h>

#include "battleui/ui_util.h"
#include "render/gfx_dirty.h"
#include "render/gfx_surface.h"
#include "shell/gdg.h"
#include "ui_fixture.h"

namespace {

using uitest::F;

// Takes targeting from press to completion: a press timer turns into an activity, clicks and
// frames move it on, and its end runs the completion callback. MoveOrder makes the record that
// ord_BeginTarget takes over. Record and FreeOnCompletion are static members because they are
// passed as plain callbacks, and so the counters they share are static too; SetUp must zero them
// or counts would carry over from the test before.
class TargetTest : public uitest::UiTest {
 protected:
  OrderRecord* MoveOrder(TeamInstance* t) {
    OrderRecord* o = ord_New();
    ord_SetType(o, kOrderTypeMove);
    ord_SetTeam(o, t);
    o->kind = kOrderMove;
    return o;
  }
  static void Record(bool confirmed) { (confirmed ? confirmedCount : refusedCount)++; }
  // Frees the order because nothing submits it in these tests. The pointer from ord_TargetOrder
  // must not be followed after this has run.
  static void FreeOnCompletion(bool confirmed) {
    Record(confirmed);
    ord_Free(ord_TargetOrder());
  }
  static inline int confirmedCount = 0, refusedCount = 0;
  void SetUp() override {
    UiTest::SetUp();
    confirmedCount = refusedCount = 0;
  }
};

TEST_F(TargetTest, LeftPressBecomesAHoldAt250MsAndRightPressAProbeAt150) {
  struct Case {
    uint32_t flags;
    uint32_t held;
    bool onTeam;
    int32_t mode;
  } cases[] = {
      {0, 249, true, kTmPressPending},  // still a click
      {0, 250, true, kTmTarget},        // Move targeting on the team (battle started)
      {0, 250, false, kTmRubberBand},   // the ground: a rubber band
      {0x800, 149, false, kTmPressPending},
      {0x800, 150, false, kTmProbe},
  };
  for (const Case& c : cases) {
    ord_ResetTargeting();
    ord_Targeting().menuByHold = (c.flags & 0x800) ? 0 : 1;
    ord_BeginPressTimer(100, 100, c.flags, 1000, -1, c.onTeam ? Team(0, 0) : nullptr);
    // The press began at 1000, so a held time of 249 calls the timer at 1249 and must leave the
    // press pending, while 250 makes it a hold. Right presses, flag 0x800, switch at 150.
    ord_OnPressTimer(1000 + c.held);
    EXPECT_EQ(ord_TargetingMode(), c.mode) << c.flags << " held " << c.held;
  }
}

// At 400 ms the right press is well past its 150 ms limit. A hovered team keeps it pending until
// the button goes up; without one the same press becomes an overview drag, not the probe it would
// be elsewhere.
TEST_F(TargetTest, RightPressOverTheOverviewWaitsWhileATeamIsUnderIt) {
  ui_Services().overviewRect = [] { return Rect{0, 0, 200, 200}; };
  fakes.hovered = Team(0, 1);
  ord_BeginPressTimer(50, 50, 0x800, 0, -1, nullptr);
  ord_OnPressTimer(400);
  EXPECT_EQ(ord_TargetingMode(), kTmPressPending);
  InputEvent up;
  up.kind = kInputButtonUp;
  up.modifiers = 0x800;
  ord_OnButtonUp(up);
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  fakes.hovered = nullptr;
  ord_BeginPressTimer(50, 50, 0x800, 0, -1, nullptr);
  ord_OnPressTimer(400);
  EXPECT_EQ(ord_TargetingMode(), kTmOverviewDrag);
}

TEST_F(TargetTest, NoActivityStartsOverAnotherAndAnOrderHandedToARefusedStartIsFreed) {
  OrderRecord* first = MoveOrder(Team(0, 0));
  ord_BeginTarget(first, Team(0, 0), kLineMove, 0, Record);
  ASSERT_EQ(ord_TargetingMode(), kTmTarget);
  ord_BeginTarget(MoveOrder(Team(0, 1)), Team(0, 1), kLineMove, 0, Record);  // freed, not leaked
  ord_BeginFacing(Team(0, 1), MoveOrder(Team(0, 1)), true);
  ord_BeginDeployDrag(Team(0, 1), -1, 0, 0, nullptr);
  ord_BeginRubberBand(5, 5);
  ord_BeginAirStrike();
  EXPECT_EQ(ord_TargetingMode(), kTmTarget);
  EXPECT_EQ(ord_TargetOrder(), first);
  EXPECT_EQ(ord_CurrentTeam(), Team(0, 0));
}

// The refused square is not symmetric: offsets from -5 up to 4 count as on the team, while -6 and
// 5 are accepted. One axis outside is enough, as (5, 0) and (0, 5) show.
TEST_F(TargetTest, AClickWithinFivePixelsOfTheTeamIsRefusedWithASound) {
  TeamInstance* team = Team(0, 0);
  int32_t tx = 0, ty = 0;
  TeamPoint(team, &tx, &ty);
  struct Case {
    int32_t dx, dy;
    bool confirmed;
  } cases[] = {{-5, -5, false}, {4, 4, false}, {0, 0, false}, {5, 0, true}, {-6, 0, true}, {0, 5, true}};
  for (const Case& c : cases) {
    fakes.calls.clear();
    confirmedCount = refusedCount = 0;
    ord_BeginTarget(MoveOrder(team), team, kLineMove, 0, FreeOnCompletion);
    EXPECT_TRUE(ord_OnTargetingClick(tx + c.dx, ty + c.dy, 0));
    ord_UpdateTargeting();
    EXPECT_EQ(confirmedCount, c.confirmed ? 1 : 0) << c.dx << "," << c.dy;
    EXPECT_EQ(fakes.Count("sound"), c.confirmed ? 0 : 1);
    EXPECT_EQ(ord_TargetingMode(), kTmIdle);
    if (c.confirmed) {
      // The order was freed by FreeOnCompletion, so the point has to be read through these calls,
      // which still answer after the activity has ended.
      EXPECT_EQ(ord_TargetX(), tx + c.dx);
      EXPECT_EQ(ord_TargetY(), ty + c.dy);
    }
  }
}

TEST_F(TargetTest, ATeamWhoseClassChangedIsRefusedSilently) {
  TeamInstance* team = Team(0, 0);
  ord_BeginTarget(MoveOrder(team), team, kLineMove, 0, FreeOnCompletion);
  // The class changes between start and finish. The completion still runs, with false, but without
  // the sound that a click too near the team makes.
  team->teamClass = 7;
  ord_OnTargetingClick(300, 300, 0);
  ord_FinishTarget();
  EXPECT_EQ(refusedCount, 1);
  EXPECT_EQ(fakes.Count("sound"), 0);
}

TEST_F(TargetTest, ShiftClicksAddPathPointsToMovesOnlyAndTheTwentyFirstIsRefused) {
  TeamInstance* team = Team(0, 0);
  OrderRecord* order = MoveOrder(team);
  ord_BeginTarget(order, team, kLineMove, 0, FreeOnCompletion);
  // Each shift click, flag 0x200, adds a point and leaves the targeting open. A y of 600 lies
  // below the 462-pixel view and is pulled up to 462 - 3 = 459.
  for (int i = 0; i < kOrderWaypoints; ++i) ord_OnTargetingClick(100 + i, 600, 0x200);  // y below the view
  EXPECT_EQ(order->waypointCount, kOrderWaypoints);
  EXPECT_EQ(order->waypoints[0].y, 462 - 3);
  EXPECT_EQ(ord_Targeting().finished, 0);
  ord_OnTargetingClick(400, 100, 0x200);
  EXPECT_EQ(order->waypointCount, kOrderWaypoints);
  EXPECT_EQ(fakes.Sounds(), std::vector<int32_t>{76});
  ord_EndTargeting();

  OrderRecord* fire = MoveOrder(team);
  // The record keeps its move type; the kind alone is changed to Fire, and the shift click then
  // finishes the targeting instead of adding a point.
  fire->kind = kOrderFire;
  ord_BeginTarget(fire, team, kLineArea, 0, FreeOnCompletion);
  ord_OnTargetingClick(300, 200, 0x200);
  EXPECT_EQ(fire->waypointCount, 0);
  EXPECT_EQ(ord_Targeting().finished, 1);
}

TEST_F(TargetTest, ReleasingShiftAfterTwoPathPointsCompletesAMove) {
  TeamInstance* team = Team(0, 0);
  OrderRecord* order = MoveOrder(team);
  ord_BeginTarget(order, team, kLineMove, 0, ord_OnMoveTarget);
  ord_OnTargetingClick(200, 100, 0x200);
  ord_OnTargetingClick(300, 150, 0x200);
  ord_ContinueWaypoints(16);
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  ASSERT_EQ(ord_FirstPending(), order);
  // The last path point, (300, 150), doubles as the target and also stays in the list, so the
  // count is still 2.
  EXPECT_EQ(order->targetX, 300);
  EXPECT_EQ(order->targetY, 150);
  EXPECT_EQ(order->waypointCount, 2);
}

TEST_F(TargetTest, TheDropPlacesTheTeamOnlyWhereItsSideMayDeploy) {
  TeamInstance* team = Team(0, 0);
  const int16_t before = team->tile;
  // Esc during the drag still places the team at the cursor on the next frame.
  fakes.button = true;
  fakes.cursorX = 205, fakes.cursorY = 130;
  ord_BeginDeployDrag(team, -1, 0, 0, nullptr);
  ord_OnCancelKey(27);
  ord_UpdateTargeting();
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  // With 40-pixel tiles and 20 tiles to a row, 130 / 40 = 3 and 205 / 40 = 5 give tile 3 * 20 + 5
  // = 65. Inside it, the remainders 10 and 5 give element row 1 and column 0, so element 4.
  EXPECT_EQ(team->tile, (130 / 40) * 20 + 205 / 40);
  EXPECT_EQ(team->element, ((130 % 40) / 10) * 4 + (205 % 40) / 10);
  EXPECT_EQ(fakes.Last("blockHeld")->v, (std::vector<int32_t>{1, 1, 0}));
  // 73 comes with the start of each drag; 75 follows a drop that places the team and 76, further
  // down, one that is refused.
  EXPECT_EQ(fakes.Sounds(), (std::vector<int32_t>{73, 75}));

  fakes.calls.clear();
  fakes.blockHeld = false;
  const int16_t placed = team->tile;
  ord_BeginDeployDrag(team, -1, 0, 0, nullptr);
  fakes.button = false;  // released
  fakes.cursorX = 20;
  ord_UpdateTargeting();
  EXPECT_EQ(team->tile, placed);
  EXPECT_EQ(fakes.Sounds(), (std::vector<int32_t>{73, 76}));
  EXPECT_NE(placed, before);
}

TEST_F(TargetTest, ARightPressPlacesAZoomedDragButIsIgnoredInADrag) {
  TeamInstance* team = Team(0, 0);
  fakes.button = true;
  ord_BeginDeployDrag(team, -1, 0, 0, nullptr);
  // The right press is swallowed, hence true, yet the drag goes on.
  EXPECT_TRUE(ord_OnTargetingClick(10, 10, 0x800));
  EXPECT_EQ(ord_TargetingMode(), kTmDeployDrag);
  ord_EndTargeting();

  fakes.zoomed = true;
  fakes.zoomedRect = Rect{0, 0, 200, 200};
  fakes.cursorX = 50, fakes.cursorY = 60;
  ord_BeginDeployDragZoomed(team, 0, 0, nullptr);
  ord_UpdateTargeting();  // the end point follows the cursor: map pixels (200, 240)
  EXPECT_TRUE(ord_OnTargetingClick(50, 60, 0x800));
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  // The cursor (50, 60) is four times as far into the map, (200, 240), so the tile is 6 * 20 + 5 =
  // 125. The update must come before the press, since the drop uses the end point it computed.
  EXPECT_EQ(team->tile, (240 / 40) * 20 + 200 / 40);
  EXPECT_EQ(fakes.Count("previewOff"), 1);
}

TEST_F(TargetTest, AStrikeIsPlacedOnALeftReleaseAfterTenTicksAndCancelledByARightRelease) {
  fakes.cursorX = 300, fakes.cursorY = 200;
  fakes.clock = 100;
  ord_BeginAirStrike();
  EXPECT_EQ(fakes.Last("setCursor")->v, (std::vector<int32_t>{300, 462 - 12}));
  InputEvent up;
  up.kind = kInputButtonUp;
  // Exactly ten ticks after the start at 100 is still too early; the release at 111 is the one
  // that places the strike.
  fakes.clock = 110;
  ord_OnButtonUp(up);
  EXPECT_EQ(ord_TargetingMode(), kTmAirStrike);
  EXPECT_EQ(fakes.Count("aircraft"), 0);
  fakes.clock = 111;
  ord_OnButtonUp(up);
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  EXPECT_EQ(fakes.Last("aircraft")->v, (std::vector<int32_t>{300, 200, 0, 7}));
  EXPECT_EQ(fakes.Last("effect")->v, (std::vector<int32_t>{40, 300, 200, 198, 4}));
  EXPECT_EQ(fakes.Last("used")->v, (std::vector<int32_t>{0, 0}));

  // No approach heading: nothing happens and the strike stays available.
  fakes.calls.clear();
  fakes.heading = -1;
  ord_BeginAirStrike();
  fakes.clock = 200;
  ord_OnButtonUp(up);
  EXPECT_EQ(fakes.Count("aircraft") + fakes.Count("used"), 0);
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);

  fakes.calls.clear();
  ord_BeginBarrageA();
  up.modifiers = 0x800;
  ord_OnButtonUp(up);
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  EXPECT_EQ(fakes.Count("cursorVisible"), 1);
  EXPECT_EQ(fakes.Count("support3"), 0);
}

TEST_F(TargetTest, BarragesGoToTheServerFromAClientAndToTheSimulationOtherwise) {
  InputEvent up;
  up.kind = kInputButtonUp;
  fakes.cursorX = 120, fakes.cursorY = 80;
  for (bool client : {false, true}) {
    fakes.client = client;
    fakes.calls.clear();
    fakes.clock = 0;
    ord_BeginBarrageB();
    fakes.clock = 20;
    ord_OnButtonUp(up);
    ord_BeginBarrageA();
    fakes.clock = 40;
    ord_OnButtonUp(up);
    EXPECT_EQ(fakes.Count(client ? "cmsgB" : "support2"), 1);
    EXPECT_EQ(fakes.Count(client ? "cmsgC" : "support3"), 1);
    EXPECT_EQ(fakes.Count(client ? "support2" : "cmsgB"), 0);
    EXPECT_EQ(fakes.Last("effect")->v, (std::vector<int32_t>{39, 120, 80, 500, 4}));
    // Both uses are recorded on a client as well, although the barrage itself goes to the server
    // as a message.
    EXPECT_EQ(fakes.Count("used"), 2);
  }
}

TEST_F(TargetTest, TheFacingPickerGivesTheOrderTowardTheClickAndTurnsTheTeamDuringDeployment) {
  game_Setup()->battleStarted = 0;
  TeamInstance* team = Team(0, 0);
  team->facing = 0;
  OrderRecord* order = ord_New();
  ord_SetType(order, kOrderTypeDefend);
  ord_SetTeam(order, team);
  order->kind = kOrderDefend;
  ord_BeginFacing(team, order, true);
  ASSERT_EQ(ord_TargetingMode(), kTmFacing);
  int32_t tx = 0, ty = 0;
  TeamPoint(team, &tx, &ty);
  ord_OnTargetingClick(tx + 100, ty, 0);  // due east
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  ASSERT_EQ(ord_FirstPending(), order);
  EXPECT_EQ(order->facing, 2);
  EXPECT_EQ(order->markerFacing, 2);
  EXPECT_EQ(team->facing, 2);
  // The click gives the direction and not the place: the target stays the team's own point, 100
  // pixels west of the click.
  EXPECT_EQ(order->targetX, tx);
}

TEST_F(TargetTest, CancelKeysEndEachActivityTheirWay) {
  TeamInstance* team = Team(0, 0);
  ord_BeginTarget(MoveOrder(team), team, kLineMove, 0, FreeOnCompletion);
  ord_OnCancelKey(65);  // not a cancel key
  EXPECT_EQ(ord_Targeting().cancelled, 0);
  // A target is marked cancelled here and ends on the next update, which calls its completion with
  // false. The facing picker and the rubber band below end at once, in the key handler.
  ord_OnCancelKey(8);
  EXPECT_EQ(ord_TargetingMode(), kTmTarget);  // ends on the next frame
  ord_UpdateTargeting();
  EXPECT_EQ(refusedCount, 1);
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);

  ord_BeginFacing(team, MoveOrder(team), true);
  ord_OnCancelKey(27);
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  EXPECT_EQ(ord_Targeting().picker, nullptr);

  ord_BeginRubberBand(10, 10);
  ord_OnCancelKey(27);
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  EXPECT_EQ(sel_RubberBandState(), nullptr);
}

TEST_F(TargetTest, ARubberBandReleasedOverTeamsMakesThemTheMultiSelection) {
  sel_CreateGroups();
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  TeamPoint(Team(0, 0), &x0, &y0);
  TeamPoint(Team(0, 1), &x1, &y1);
  ord_BeginRubberBand(x0 - 8, y0 - 8);
  ASSERT_NE(sel_RubberBandState(), nullptr);
  // Teams are taken by their soldiers' sprites; without sprites the band collects none.
  RubberBand* band = sel_RubberBandState();
  band->set.count = 2;
  band->set.teams[0] = Team(0, 0);
  band->set.teams[1] = Team(0, 1);
  InputEvent up;
  up.kind = kInputButtonUp;
  ord_Targeting().pressLeft = 1;
  ord_OnButtonUp(up);
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  EXPECT_TRUE(sel_IsInSelection(Team(0, 0)));
  EXPECT_TRUE(sel_IsInSelection(Team(0, 1)));
  EXPECT_FALSE(sel_IsInSelection(Team(0, 2)));
  EXPECT_EQ(sel_RubberBandState(), nullptr);
}

}  // namespace

namespace {

// Needs the built menu but not the hot keys, so its SetUp leaves out the key pairs that MenuTest
// loads.
class MenuClickTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ord_CreateOrderMenu();
  }
};

TEST_F(MenuClickTest, AShownRightPressMenuTakesTheClickAsItsChoiceUnlessTheEntryIsDisabled) {
  struct Case {
    int16_t entry;
    bool fireEnabled;
    int32_t mode;
  } cases[] = {{kOrderFire, true, kTmTarget}, {kOrderFire, false, kTmIdle}};
  for (const Case& c : cases) {
    ord_ResetTargeting();
    fakes.calls.clear();
    fakes.ammunition = c.fireEnabled;
    ord_Targeting().menuByHold = 0;
    ord_OnTeamPress(Team(0, 0), -1, 100, 100);
    ASSERT_EQ(ord_TargetingMode(), kTmOrderMenu);
    // Set by hand in place of the frame that shows the menu. The click then takes the selected
    // entry: an enabled one starts its targeting, a disabled one leaves the choice at -1 and the
    // mode idle, without a sound.
    ord_Targeting().menuShown = 1;
    gdg_SetMenuSelection(ord_OrderMenu(), c.entry);
    EXPECT_TRUE(ord_OnTargetingClick(120, 140, 0));
    EXPECT_EQ(ord_TargetingMode(), c.mode);
    EXPECT_EQ(ord_MenuChoice(), c.fireEnabled ? kOrderFire : -1);
    EXPECT_EQ(fakes.Count("sound"), c.fireEnabled ? 1 : 0);
    if (c.fireEnabled) {
      EXPECT_EQ(ord_TargetOrder()->kind, kOrderFire);
    }
  }
}

TEST_F(MenuClickTest, AMenuOpenedByAHeldLeftPressChoosesOnReleaseAndEscDoesNotCloseIt) {
  ord_Targeting().menuByHold = 1;
  ord_BeginOrderMenu(Team(0, 0), 100, 100, 0, ord_OnOrderMenuPick);
  gdg_SetMenuSelection(ord_OrderMenu(), kOrderSneak);
  // Esc is sent first, and an update with the button held must still find the menu open. The
  // choice is made by the update that first sees the button up.
  ord_OnCancelKey(27);
  fakes.button = true;
  ord_UpdateTargeting();
  EXPECT_EQ(ord_TargetingMode(), kTmOrderMenu);
  fakes.button = false;
  ord_UpdateTargeting();
  ASSERT_EQ(ord_TargetingMode(), kTmTarget);
  EXPECT_EQ(ord_TargetOrder()->kind, kOrderSneak);
}

TEST_F(MenuClickTest, AnOpenMenuIsPresentedWithItsFrameAndItsPlaceAgainOnceItCloses) {
  // The menu's entry images and its frame image, with the interface's sizes.
  static std::vector<uint8_t> bytes = [] {
    // Sixty sets, so that sets 41 to 48 exist in the encoded file. The seven entry images of 16
    // rows take 112 of the frame's 114.
    std::vector<GdgSet> sets(60);
    auto image = [&](uint32_t set, int32_t w, int32_t h) {
      for (int i = 0; i < 3; ++i)
        sets[set].images.push_back(GdgImage{w, h, std::vector<uint16_t>(size_t(w) * size_t(h), 0x1234)});
    };
    for (uint32_t set = 41; set <= 47; ++set) image(set, 40, 16);
    image(48, 40, 114);
    return gdg_EncodeFile(sets);
  }();
  gdg_UseGraphicsBytes(bytes.data(), bytes.size(), false);
  // SetUp already made a menu before these images were loaded, so it is made again with the
  // graphics in place.
  ord_CreateOrderMenu();
  DrawingPort* frame = gfx_NewSurface({0, 0, 800, 462});
  ASSERT_NE(frame, nullptr);
  gfx_ViewSurfaces() = {frame, {0, 0, 800, 462}, {0, 0, 800, 462}};
  gfx_ClearDirtyRects();
  auto marked = [](const Rect& at) {  // a dirty rectangle holds the menu with its 4-pixel frame
    for (int32_t i = 0; i < gfx_DirtyCount(); ++i) {
      const Rect& r = gfx_DirtyRects()[i];
      if (r.left <= at.left - 4 && r.top <= at.top - 4 && r.right >= at.right + 4 && r.bottom >= at.bottom + 4)
        return true;
    }
    return false;
  };
  ord_Targeting().menuByHold = 0;
  ord_OnTeamPress(Team(0, 0), -1, 300, 200);
  ASSERT_EQ(ord_TargetingMode(), kTmOrderMenu);
  ord_UpdateTargeting();
  Rect at{};
  gdg_GetSavedRect(&at);
  ASSERT_GT(at.right, at.left);
  EXPECT_TRUE(marked(at)) << "shown";
  // Drops what showing the menu marked, so the second check can be met only by the closing.
  gfx_ClearDirtyRects();
  EXPECT_TRUE(ord_OnTargetingClick(at.left + 5, at.top + 5, 0));  // the first entry: Move
  EXPECT_EQ(ord_MenuChoice(), kOrderMove);
  EXPECT_TRUE(marked(at)) << "closed: the view under it is presented again";
  gfx_ClearDirtyRects();
  // The view must let go of the surface before it is freed, or it would keep a dangling pointer.
  gfx_ViewSurfaces() = {};
  gfx_FreeSurface(frame);
  ord_FreeOrderMenu();
  gdg_ClearGraphics();
}

TEST_F(TargetTest, TheCoverProbeNamesTheElementItsHeightAndTheCoverWord) {
  g_elementTypes.assign(1, ElementType{});
  std::snprintf(g_elementTypes[0].label, sizeof g_elementTypes[0].label, "Grass");
  g_elementTypes[0].height = 2;
  g_mapTiles[42].heights[5] = 3;
  int32_t x = 0, y = 0;
  TeamPoint(Team(0, 0), &x, &y);  // tile 42, element 5
  ord_BeginPressTimer(x, y, 0x800, 0, -1, nullptr);
  ord_OnPressTimer(200);
  ASSERT_EQ(ord_TargetingMode(), kTmProbe);
  EXPECT_STREQ(ord_Targeting().probeLine, (std::string("Grass, height 13.5: ") + res_GetString(19589)).c_str());
  g_elementTypes.clear();
}

TEST(FormatPieces, DirectivesTakeThePiecesInOrderAndNeverMoreThanThereAre) {
  const char* pieces[2] = {"A", "bc"};
  // Directives take pieces whatever their letter: %d and %.1f print text as well. With two pieces,
  // "%s%s%s%n!" gives A and bc, the third %s and the %n give nothing, and the text goes on to the
  // "!". A size of 3 leaves room for two characters and the terminator.
  struct Case {
    const char* format;
    size_t size;
    const char* out;
  } cases[] = {{"%s and %d", 64, "A and bc"},
               {"%s%s%s%n!", 64, "Abc!"},
               {"100%% %.1f", 64, "100% A"},
               {"%s %s", 3, "A "},
               {"tail %", 64, "tail "}};
  for (const Case& c : cases) {
    char out[64];
    battleui::FormatPieces(out, c.size, c.format, pieces, 2);
    EXPECT_STREQ(out, c.out) << c.format;
  }
}

}  // namespace
