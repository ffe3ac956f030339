// The battle screen: the panel layout, edge and key scrolling, colours, morale warnings and the
// routing of presses and keys.
#include <gtest/gtest.h>

#include "battleui/sel.h"
#include "render/gfx_dirty.h"
#include "shell/in.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "shell/scr.h"
#include "tests/shell/pref_fixture.h"
#include "ui_fixture.h"

namespace {

using uitest::F;

// Builds the five battle panels on an 800 by 600 screen and then pushes presses, keys and frames
// through the ui_ functions. Outside answers such as the cursor, the clock, the hovered team and
// the morale come from the shared fakes, which also record calls by name for the checks to count.
// The view rectangle, the world rectangle and the targeting state are global, so a test sets them
// up and reads them back around a call. Cancelling a targeting activity only raises a flag;
// ord_UpdateTargeting has to run before the mode is idle again. Rectangles are compared as
// vectors, which the test library can both compare and print.
std::vector<int32_t> R(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

class ScreenTest : public uitest::UiTest {
 protected:
  // The order matters: the registry folder is emptied before it is opened, so the preferences
  // start from defaults, and the screen rectangle is set before the panels are laid out over it.
  void SetUp() override {
    UiTest::SetUp();
    testkit::EmptyKey(testkit::TestFolder("qv5_battleui_"));
    reg_Open();
    if (!pref_ReadAll()) pref_WriteDefaults();
    scr_SetScreenRect(Rect{0, 0, 800, 600});
    ui_CreateBattlePanels();
    uitest::Install();  // the panels install the selection's answers; the fakes stay in charge here
    view_SetMapExtent(60, 60);
    // The world rectangle starts at the map's top left corner with the size of the battle view, so
    // a scroll shows up as a plain offset from zero.
    gfx_ViewSurfaces().world = Rect{0, 0, 800, 462};
    pref_SetValue(kPrefScroll, 0);
  }
  // Frees the panels before the base fixture goes, the reverse of SetUp.
  void TearDown() override {
    ui_FreeBattlePanels();
    UiTest::TearDown();
  }
  InputEvent Char(uint32_t c) {
    InputEvent e;
    e.kind = kInputChar;
    e.code = c;
    return e;
  }
  InputEvent Press(int32_t x, int32_t y, uint16_t mods) {
    InputEvent e;
    e.kind = kInputButtonDown;
    e.x = x, e.y = y, e.modifiers = mods;
    return e;
  }
};

// The view and the info box share one rectangle, while the roster ends at 620 and the log starts
// at 621, leaving a column between them.
TEST_F(ScreenTest, ThePanelsAreLaidOutOverTheScreen) {
  const BattleScreen& s = ui_Screen();
  ASSERT_EQ(s.count, 5);
  struct Case {
    const BattlePanel* p;
    int32_t kind;
    Rect outer;
  } cases[] = {
      {s.view, kPanelBattleView, {0, 0, 800, 462}},       {s.infoBox, kPanelInfoBox, {0, 0, 800, 462}},
      {s.roster, kPanelRoster, {0, 462, 620, 558}},       {s.log, kPanelLog, {621, 462, 800, 558}},
      {s.teamStrip, kPanelTeamStrip, {0, 558, 800, 600}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.p, nullptr);
    EXPECT_EQ(c.p->kind, c.kind);
    EXPECT_EQ(R(c.p->outer), R(c.outer)) << c.kind;
    EXPECT_EQ(c.p->visible, 1);
  }
  // The alternate rectangle reaches down to the team strip, 558 instead of 462, and so takes in
  // the 96 rows of the roster and log.
  EXPECT_EQ(R(s.view->alternate), R(Rect{0, 0, 800, 558}));
  EXPECT_EQ(R(s.log->strip), R(Rect{785, 462, 800, 558}));
  EXPECT_EQ(s.log->inner.right, 786);
  EXPECT_EQ(R(s.teamStrip->second), R(Rect{788, 558, 800, 600}));
  EXPECT_EQ(s.teamStrip->inner.right, 788);
  EXPECT_EQ(R(view_Coords().screen), R(Rect{0, 0, 800, 462}));
  EXPECT_EQ(R(s.below), R(Rect{0, 462, 800, 600}));
}

// The codes are laid out like a numeric keypad with its 1 at 97: 100 is left, 104 up, and a corner
// such as 0,0 gives 103. The limit is inclusive: x 4 scrolls and 5 does not, and on the right 796,
// which is 800 - 4, scrolls and 795 does not.
TEST_F(ScreenTest, EdgeScrollCodesComeFromTheCursorWithinFourPixelsOfAnEdge) {
  struct Case {
    int32_t x, y, code;
  } cases[] = {{4, 300, 100},  {5, 300, 0}, {796, 300, 102}, {795, 300, 0}, {400, 4, 104},
               {400, 596, 98}, {0, 0, 103}, {799, 0, 105},   {0, 599, 97},  {799, 599, 99}};
  for (const Case& c : cases) {
    fakes.cursorX = c.x, fakes.cursorY = c.y;
    EXPECT_EQ(ui_EdgeScrollCode(), c.code) << c.x << "," << c.y;
  }
  // During a map activity the bottom edge is the view's.
  ord_Targeting().mode = kTmTarget;
  // 458 is 462 - 4, so the limit is now measured from the bottom of the view and no longer from
  // the bottom of the screen.
  fakes.cursorY = 458;
  fakes.cursorX = 400;
  EXPECT_EQ(ui_EdgeScrollCode(), 98);
  ord_Targeting().mode = kTmIdle;
}

// At setting 0 the step grows 8, 16, 24, 32 with the repeats, times 5. The twelve steps move the
// world 1200 pixels to a right edge of 2000, which the map extent must leave room for.
TEST_F(ScreenTest, HoldingTheCursorAtAnEdgeGrowsTheStepAndAPauseRestartsIt) {
  fakes.cursorX = 799, fakes.cursorY = 300;
  std::vector<int32_t> steps;
  for (int i = 0; i < 11; ++i) {
    const int32_t before = gfx_ViewSurfaces().world.left;
    ui_EdgeScroll();
    steps.push_back(gfx_ViewSurfaces().world.left - before);
    // One millisecond short of the pause that restarts the growth.
    fakes.now += 999;
  }
  // Scroll setting 0 times 5 (the frame rate is not low).
  EXPECT_EQ(steps, (std::vector<int32_t>{40, 40, 80, 80, 80, 120, 120, 120, 160, 160, 160}));
  fakes.now += 1;  // 1000 ms since the last step
  const int32_t before = gfx_ViewSurfaces().world.left;
  ui_EdgeScroll();
  EXPECT_EQ(gfx_ViewSurfaces().world.left - before, 40);
}

TEST_F(ScreenTest, PageUpAtTheTopEdgeScrollsRightOnlyAndTheStepGrowsWithTheFrameRate) {
  ui_ScrollStep(33);
  EXPECT_EQ(R(gfx_ViewSurfaces().world), R(Rect{40, 0, 840, 462}));
  // Answers yes for 9 and no for any other rate asked about, which puts the frame rate in the
  // middle band.
  ui_Services().frameRateBelow = [](int32_t fps) { return fps == 9; };
  ui_ScrollStep(34);  // down-right, frame rate between 5 and 9: x 6
  // The step is 8 * 6 = 48 on both axes: left goes from 40 to 88 and top from 0 to 48.
  EXPECT_EQ(R(gfx_ViewSurfaces().world), R(Rect{88, 48, 888, 510}));
  ui_Screen().repeatedFrame = 1;
  ui_ScrollStep(36);  // up-left on a repeated frame: not multiplied
  EXPECT_EQ(R(gfx_ViewSurfaces().world), R(Rect{80, 40, 880, 502}));
  gfx_ViewSurfaces().world = Rect{0, 0, 800, 462};
  // In the top left corner up-left has nowhere to go, but down-left passes because one free axis
  // is enough.
  EXPECT_FALSE(ui_CanScrollToward(-1, -1));
  EXPECT_TRUE(ui_CanScrollToward(-1, 1));
}

// The last two rows show the clamping: 5/12 gives the same 88 as 2/9, and -1/-3 the same 8 as 0/0.
TEST_F(ScreenTest, ScrollStepsFollowTheSettingAndTheRepeatCount) {
  struct Case {
    int32_t setting, repeat, step;
  } cases[] = {{0, 0, 8}, {0, 9, 32}, {1, 4, 24}, {1, 9, 64}, {2, 0, 16}, {2, 9, 88}, {5, 12, 88}, {-1, -3, 8}};
  for (const Case& c : cases)
    EXPECT_EQ(ui_ScrollStepPixels(c.setting, c.repeat), c.step) << c.setting << "/" << c.repeat;
}

TEST_F(ScreenTest, ColoursByStrengthAndByStatusClass) {
  const std::pair<int32_t, int32_t> strength[] = {{113, 255}, {114, 24}, {197, 24}, {198, 56}, {282, 56}, {283, 88}};
  for (const auto& [v, c] : strength) EXPECT_EQ(ui_StrengthColour(v), c) << v;
  const std::pair<int32_t, int32_t> status[] = {{0, 255}, {1, 255}, {2, 24},  {3, 24}, {4, 56},
                                                {6, 56},  {7, 88},  {10, 88}, {11, 6}, {-1, 6}};
  for (const auto& [cls, c] : status) {
    // Zero is none of the expected colours, so a call that wrote nothing would fail the check.
    int32_t colour = 0;
    ui_StatusColour(cls, &colour);
    EXPECT_EQ(colour, c) << cls;
  }
  const int32_t values[] = {3, 4, 5};
  EXPECT_EQ(ui_SumValues(values, 2), 7);
  EXPECT_EQ(ui_WeaponClassIcon(300), 4);
}

// With a margin of 100 the two limits become 200 and 300. A morale of 150 is under both, 250 only
// under the higher one.
TEST_F(ScreenTest, TheGraverMoraleWarningGivenFirstSuppressesTheOtherAndTheFirstFrameOnlyMarks) {
  GameSetup* setup = game_Setup();
  setup->localCohesion = 1000;  // margin 100
  setup->flags[6] = setup->flags[7] = 0;
  fakes.limitA = 100, fakes.limitB = 200;
  fakes.morale = 150;   // below 100 + 100
  ui_BattleFrameHud();  // the first frame after the panels are made: marked only
  EXPECT_EQ(fakes.Count("message"), 0);
  EXPECT_EQ(setup->flags[6], 1);
  EXPECT_EQ(setup->flags[7], 1);

  // Clearing both marks lets the warnings come again. Going down through 250 to 150 gives one
  // message for each limit, and the repeated frame at 150 adds none.
  setup->flags[6] = setup->flags[7] = 0;
  fakes.morale = 250;  // between the two
  ui_BattleFrameHud();
  EXPECT_EQ(fakes.Count("message"), 1);
  fakes.morale = 150;
  ui_BattleFrameHud();
  ui_BattleFrameHud();
  EXPECT_EQ(fakes.Count("message"), 2);
  EXPECT_EQ(fakes.Last("message")->v, (std::vector<int32_t>{0, 2}));

  setup->flags[6] = setup->flags[7] = 0;
  fakes.morale = 150;
  ui_BattleFrameHud();
  fakes.morale = 250;
  ui_BattleFrameHud();
  EXPECT_EQ(fakes.Count("message"), 3);  // 19588 no longer comes
}

TEST_F(ScreenTest, AClickOnTheGroundDropsTheSelectionAndStartsThePressTimer) {
  sel_SelectTeam(0, Team(0, 1));
  EXPECT_EQ(sel_SelectedTeam(), 1);
  ui_OnBattleMouseDown(Press(600, 400, 0));
  EXPECT_EQ(sel_SelectedTeam(), -1);
  EXPECT_EQ(ord_TargetingMode(), kTmPressPending);
  // The time is handed in, so 250 ms pass without moving the fake clock.
  ord_OnPressTimer(fakes.now + 250);
  EXPECT_EQ(ord_TargetingMode(), kTmRubberBand);
}

TEST_F(ScreenTest, APressOnAnOrderMarkerOfATeamOutsideTheMultiSelectionDropsItAndSelectsTheTeam) {
  sel_CreateGroups();
  SelectionSet set;
  set.count = 2;
  set.teams[0] = Team(0, 0);
  set.teams[1] = Team(0, 1);
  sel_SetCurrentSelection(&set);
  OrderRecord marker;
  ord_SetTeam(&marker, Team(0, 3));
  marker.kind = kOrderMove;
  marker.targetX = 700, marker.targetY = 50;
  fakes.marker = &marker;
  // Team 0 belongs to the multi-selection, so ending with team 3 selected shows that the marker
  // decided the press.
  fakes.hovered = Team(0, 0);  // the marker is taken before the unit
  ui_OnBattleMouseDown(Press(300, 300, 0));
  EXPECT_FALSE(sel_IsInSelection(Team(0, 0)));
  EXPECT_EQ(sel_SelectedTeam(), 3);
  EXPECT_EQ(fakes.Count("tracer"), 1);
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  EXPECT_EQ(ord_Targeting().retargetSource, nullptr);
}

TEST_F(ScreenTest, AltWithALeftPressDuringDeploymentShowsTheSightLineAndGivesNoOrder) {
  game_Setup()->battleStarted = 0;
  fakes.hovered = Team(0, 2);
  ui_OnBattleMouseDown(Press(200, 200, 0x100));
  EXPECT_EQ(ord_TargetingMode(), kTmTarget);
  EXPECT_EQ(ord_TargetOrder(), nullptr);
  EXPECT_EQ(ord_Targeting().lineKind, kLineFire);
  EXPECT_EQ(sel_SelectedTeam(), 2);
  fakes.hovered = nullptr;
  // The press alone does not finish the activity; the update after it does, and no order may be
  // left pending.
  ui_OnBattleMouseDown(Press(400, 300, 0));  // the next click ends it
  ord_UpdateTargeting();
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  EXPECT_EQ(ord_FirstPending(), nullptr);
}

TEST_F(ScreenTest, APressOutsideTheViewCancelsTheActivityAndGoesToThePanelUnderIt) {
  // The lambdas capture nothing and reach the recorded calls through F.
  ui_Services().rosterClick = [](int32_t x, int32_t y, uint32_t) { F->calls.push_back({"roster", {x, y}}); };
  ui_Services().teamPanelClick = [](int32_t x, int32_t y) { F->calls.push_back({"strip", {x, y}}); };
  OrderRecord* o = ord_New();
  ord_SetTeam(o, Team(0, 0));
  o->kind = kOrderMove;
  ord_BeginTarget(o, Team(0, 0), kLineMove, 0, ord_OnMoveTarget);
  ui_OnBattleMouseDown(Press(100, 500, 0));
  EXPECT_EQ(ord_Targeting().cancelled, 1);
  EXPECT_EQ(fakes.Last("roster")->v, (std::vector<int32_t>{100, 500}));
  ui_OnBattleMouseDown(Press(100, 580, 0));
  EXPECT_EQ(fakes.Count("strip"), 1);
  EXPECT_EQ(fakes.Count("roster"), 1);
}

TEST_F(ScreenTest, KeysCancelTargetingOrBecomeHotKeysOfTheSelectedTeam) {
  in_LoadKeyPairs();
  sel_SelectTeam(0, Team(0, 0));
  // The key pairs must be loaded before this. The cast keeps a character above 127 from being
  // sign-extended in the 32-bit code.
  ui_OnBattleKey(Char(static_cast<unsigned char>(in_KeyPairs()[0])));  // Move
  ASSERT_EQ(ord_TargetingMode(), kTmTarget);
  EXPECT_EQ(ord_TargetOrder()->kind, kOrderMove);
  ui_OnBattleKey(Char(27));
  EXPECT_EQ(ord_Targeting().cancelled, 1);
  ord_UpdateTargeting();
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  // While the banner is up the same hot key starts nothing.
  fakes.banner = true;
  ui_OnBattleKey(Char(static_cast<unsigned char>(in_KeyPairs()[0])));
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
}

TEST_F(ScreenTest, TheExpandedViewTakesTheAlternateRectangleAndHidesTheRosterAndLog) {
  pref_SetValue(kPrefExpanded, 0);
  ui_ToggleExpandedView(1);
  EXPECT_EQ(R(view_Coords().screen), R(Rect{0, 0, 800, 558}));
  EXPECT_EQ(gfx_ViewSurfaces().world.bottom - gfx_ViewSurfaces().world.top, 558);
  EXPECT_EQ(ui_Screen().roster->visible, 0);
  EXPECT_EQ(ui_Screen().log->visible, 0);
  ui_ToggleExpandedView(1);
  EXPECT_EQ(R(view_Coords().screen), R(Rect{0, 0, 800, 462}));
  EXPECT_EQ(ui_Screen().roster->visible, 1);
}

TEST_F(ScreenTest, ANewLayoutIsDrawnWholeTheRosterTheStripAndTheViewsBackground) {
  ui_Services().drawRosterBar = [](int32_t log, int32_t full) { F->calls.push_back({"roster", {log, full}}); };
  ui_Services().drawTeamPanelRows = [](int32_t present, int32_t force) {
    F->calls.push_back({"strip", {present, force}});
  };
  for (int32_t expanded : {1, 0}) {
    pref_SetValue(kPrefExpanded, expanded);
    // Turned on beforehand so that the check can tell that the toggle itself switched it off.
    gfx_SetDirtyRectMode(true);
    fakes.calls.clear();
    ui_ToggleExpandedView(1);  // to the roster layout, then back
    EXPECT_FALSE(gfx_DirtyRectMode()) << expanded;
    ASSERT_NE(fakes.Last("strip"), nullptr) << expanded;
    EXPECT_EQ(fakes.Last("strip")->v[1], 1) << "the strip with its buttons";
    if (expanded) {
      ASSERT_NE(fakes.Last("roster"), nullptr);
      EXPECT_EQ(fakes.Last("roster")->v[1], 1) << "every cell";
    } else {
      EXPECT_EQ(fakes.Count("roster"), 0) << "hidden";
    }
  }
}

}  // namespace

namespace {

TEST_F(ScreenTest, EscWhileThePeerHasPausedAsksAndLeavesTheBattleOnYesElseTheKeyGoesOn) {
  game_Setup()->network = 1;
  ui_Services().peerPauseBits = [] { return 4; };
  ui_Services().abortBattle = [] { F->calls.push_back({"abort", {}}); };
  for (bool yes : {true, false}) {
    // The round answered yes leaves its rubber band open, so the next round has to start from a
    // reset state.
    ord_ResetTargeting();
    fakes.calls.clear();
    // The unary plus makes both lambdas plain function pointers, giving the two branches one type.
    ui_Services().confirmInBattle = yes ? +[] { return true; } : +[] { return false; };
    ord_BeginRubberBand(10, 10);
    ui_OnBattleKey(Char(27));
    EXPECT_EQ(fakes.Count("abort"), yes ? 1 : 0);
    EXPECT_EQ(ord_TargetingMode(), yes ? kTmRubberBand : kTmIdle);  // on no the key cancels the band
  }
  game_Setup()->network = 0;
}

TEST_F(ScreenTest, APressOnAnOwnSoldierMakesHimTheHoveredSoldierUntilHeIsOutOfAction) {
  // The hovered soldier is a pointer into this vector, so it is filled before the press and
  // cleared only after the hover has been dropped.
  g_units.soldiers[0].assign(3, SoldierInstance{});
  g_units.soldiers[0][2].health = kWounded;
  fakes.hovered = Team(0, 1);
  fakes.hoveredUnit = 2;
  ui_OnBattleMouseDown(Press(300, 200, 0));
  EXPECT_EQ(ui_HoveredSoldier(), &g_units.soldiers[0][2]);
  ui_DropStaleHover();
  EXPECT_EQ(ui_HoveredSoldier(), &g_units.soldiers[0][2]);
  // Being wounded keeps the hover; incapacitated ends it, but only once ui_DropStaleHover runs.
  g_units.soldiers[0][2].health = kIncapacitated;
  ui_DropStaleHover();
  EXPECT_EQ(ui_HoveredSoldier(), nullptr);
  g_units.soldiers[0].clear();
}

}  // namespace
