// The targeting line: where it ends and is labelled, move colours and distances, path drawing,
// the Move-Fire switch under the cursor, smoke range colours and the events that end targeting.
#include <gtest/gtest.h>

#include "map/map.h"
#include "ui_fixture.h"

namespace {

using uitest::F;

// The fixture for all tests here: Start puts an order into targeting, a test moves the fake cursor
// and calls the draw or update step itself, then reads the outcome from the recorded draw calls,
// the last line info and the targeting state. No frame runs on its own, so a changed fake takes
// effect only at the next such call.
class LineTest : public uitest::UiTest {
 protected:
  // The button starts out held, because a targeting begun by holding ends at the first update that
  // finds it up.
  void SetUp() override {
    UiTest::SetUp();
    fakes.button = true;
  }
  // The order gets its team and kind before targeting begins. The completion is the move handler
  // whatever the kind, and the 0 marks a targeting that was not begun by holding.
  OrderRecord* Start(int32_t kind, int32_t lineKind) {
    OrderRecord* o = ord_New();
    ord_SetTeam(o, Team(0, 0));
    o->kind = kind;
    ord_BeginTarget(o, Team(0, 0), lineKind, 0, ord_OnMoveTarget);
    return o;
  }
};

TEST_F(LineTest, TheLineEndsAtTheViewsEdgeAndItsLabelKeepsClearOfTheRightAndTopEdges) {
  Start(kOrderMove, kLineMove);
  // The label is offset from the end point and then kept in the view: the end (799, 300) puts it
  // 20 lower at y 320, but x is held at 770. For (30, 40) it goes 20 left and 10 up, to (10, 30).
  struct Case {
    int32_t cx, cy;
    int32_t endX, endY;
    int32_t labelX, labelY;
  } cases[] = {
      {900, 300, 799, 300, 770, 320},  // beyond the right edge
      {400, -50, 400, 0, 410, 11},     // above the top: the end is above the start
      {400, 455, 400, 455, 410, 442},  // near the bottom: 20 pixels above it
      {30, 40, 30, 40, 10, 30},        // left of and above the start
  };
  // One targeting serves all the cases, since drawing returns false and leaves it running.
  for (const Case& c : cases) {
    fakes.cursorX = c.cx, fakes.cursorY = c.cy;
    fakes.calls.clear();
    EXPECT_FALSE(ord_DrawTargetLine());
    EXPECT_EQ(ord_Targeting().lastEndX, c.endX) << c.cx << "," << c.cy;
    EXPECT_EQ(ord_Targeting().lastEndY, c.endY);
    EXPECT_EQ(ord_LastLineInfo().labelX, c.labelX);
    EXPECT_EQ(ord_LastLineInfo().labelY, c.labelY);
  }
}

TEST_F(LineTest, MovesAreDrawnInTheirKindsColourWithThePixelDistanceOverFive) {
  struct Case {
    int32_t kind, lineKind, colour, cursor;
  } cases[] = {
      {kOrderMove, kLineMove, 152, 1}, {kOrderMoveFast, kLineMoveFast, 168, 2}, {kOrderSneak, kLineSneak, 54, 3}};
  int32_t sx = 0, sy = 0;
  TeamPoint(Team(0, 0), &sx, &sy);
  for (const Case& c : cases) {
    // Each case needs a fresh targeting, as the colour and cursor follow the kinds given to Start.
    ord_ResetTargeting();
    fakes.calls.clear();
    Start(c.kind, c.lineKind);
    // Offsets 240 and 320 make a 3-4-5 triangle with a long side of 400, and 400 / 5 gives the
    // label 80.
    fakes.cursorX = sx + 240, fakes.cursorY = sy + 320;  // 400 pixels away
    ord_DrawTargetLine();
    EXPECT_EQ(fakes.Last("thick")->v, (std::vector<int32_t>{sx + 238, sy + 318, sx, sy, c.colour}));
    EXPECT_EQ(ord_LastLineInfo().number, 80);
    EXPECT_EQ(ord_LastLineInfo().colour, 0);
    EXPECT_EQ(fakes.Last("cursor")->v[0], c.cursor);
  }
}

TEST_F(LineTest, PathSegmentsInsideTheViewAreThickAndThoseOutsideItDotted) {
  OrderRecord* o = Start(kOrderMove, kLineMove);
  o->waypoints[0] = OrderPoint{300, 200};
  o->waypoints[1] = OrderPoint{760, 700};  // below the view
  o->waypoints[2] = OrderPoint{790, 760};  // further below
  o->waypointCount = 3;
  fakes.cursorX = 400, fakes.cursorY = 100;
  ord_DrawTargetLine();
  int32_t sx = 0, sy = 0;
  TeamPoint(Team(0, 0), &sx, &sy);
  std::vector<uitest::Line> lines;
  // Both line styles go into one list to keep the drawing order: three path legs, then the leg to
  // the cursor.
  for (const auto& c : fakes.calls)
    if (c.what == "thick" || c.what == "dotted") lines.push_back({c.what, c.v});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].what, "thick");
  EXPECT_EQ(lines[0].v, (std::vector<int32_t>{sx, sy, 300, 200, 152}));
  EXPECT_EQ(lines[1].v, (std::vector<int32_t>{300, 200, 760, 700, 152}));
  // Both ends of this leg, at y 700 and 760, lie below the view; the leg before it starts inside.
  EXPECT_EQ(lines[2].what, "dotted");
  // The next leg starts at the last path point.
  EXPECT_EQ(lines[3].v, (std::vector<int32_t>{398, 98, 790, 760, 152}));
}

TEST_F(LineTest, AMoveStartedByHoldingATeamTurnsIntoFireOverAShownEnemyAndBack) {
  TeamInstance* enemy = Team(1, 0);
  enemy->visibility = 3;  // spotted: the local player sees it
  // With this set, the press on the team starts a move at once.
  ord_Targeting().menuByHold = 1;
  ord_OnTeamPress(Team(0, 0), -1, 0, 0);
  ASSERT_EQ(ord_TargetOrder()->kind, kOrderMove);
  fakes.cursorX = 500, fakes.cursorY = 300;
  fakes.hovered = enemy;
  ord_DrawTargetLine();
  EXPECT_EQ(ord_TargetOrder()->kind, kOrderFire);
  EXPECT_EQ(ord_TargetOrder()->type, kOrderTypeFire);
  EXPECT_EQ(ord_Targeting().lineKind, kLineArea);
  EXPECT_EQ(ord_TeamUnderCursor(), enemy);
  EXPECT_EQ(fakes.Last("sprite")->v[1], 61);  // the fire-value mark on the enemy
  // The enemy stays under the cursor, so only its status can turn the order back into a move.
  enemy->status = 3;                          // no longer counts
  ord_DrawTargetLine();
  EXPECT_EQ(ord_TargetOrder()->kind, kOrderMove);
  EXPECT_EQ(ord_TargetOrder()->marker, kMarkerMove);
  // The completion has to change back with the kind, or the finished move would go to another
  // handler.
  EXPECT_EQ(ord_Targeting().completion, &ord_OnMoveTarget);
  EXPECT_EQ(ord_TeamUnderCursor(), nullptr);
}

TEST_F(LineTest, ASmokeLineIsLabelledIn88WithinRangeAnd255Beyond) {
  for (bool inRange : {true, false}) {
    ord_ResetTargeting();
    fakes.inRange = inRange;
    Start(kOrderSmoke, kLineArea);
    fakes.cursorX = 600, fakes.cursorY = 100;
    ord_DrawTargetLine();
    EXPECT_EQ(ord_LastLineInfo().colour, inRange ? 88 : 255);
    EXPECT_EQ(fakes.Last("cursor")->v[0], 7);
    EXPECT_EQ(fakes.Last("pattern")->v[8], kLineArea);
  }
}

TEST_F(LineTest, ABlockedSightLineLabelsTheDistanceToWhereItIsBlocked) {
  Start(kOrderFire, kLineFire);
  fakes.seen = false;
  fakes.blockTile = 44;  // blocked on tile 44 and again on 45
  fakes.cursorX = 600, fakes.cursorY = 100;
  fakes.texts.clear();
  ord_DrawTargetLine();
  int32_t ax = 0, ay = 0;
  map_PositionToPixel(44, 5, &ax, &ay);
  const uitest::Line* pattern = fakes.Last("pattern");
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->v[4], ax);
  EXPECT_EQ(pattern->v[5], ay);
  EXPECT_EQ(pattern->v[6], ax + 40);  // the second blocking cell
  // A label at the first mark (the second lies on the same row, so it has none) and one at the cursor.
  ASSERT_EQ(fakes.texts.size(), 2u);
  // The label measures from the team's tile 42 to the first blocking tile, not to the cursor.
  const int16_t d = map_PositionDistance(42, 5, 44, 5, 0);
  EXPECT_GT(d, 0);
  EXPECT_EQ(fakes.texts.front(), std::to_string(d));
}

TEST_F(LineTest, HoldingDeleteCancelsOnTheNextFrameAndAReleaseEndsAHeldTargeting) {
  Start(kOrderMove, kLineMove);
  fakes.del = true;
  ord_UpdateTargeting();
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  EXPECT_EQ(ord_FirstPending(), nullptr);
  // Delete must be up again, or the next update would cancel the second targeting too.
  fakes.del = false;

  OrderRecord* o = ord_New();
  ord_SetTeam(o, Team(0, 0));
  o->kind = kOrderMove;
  ord_BeginTarget(o, Team(0, 0), kLineMove, 1, ord_OnMoveTarget);
  fakes.cursorX = 500, fakes.cursorY = 300;
  ord_UpdateTargeting();
  EXPECT_EQ(ord_TargetingMode(), kTmTarget);
  fakes.button = false;
  ord_UpdateTargeting();
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  // Unlike the cancel above, the release keeps the order pending, with the cursor position as its
  // target.
  ASSERT_EQ(ord_FirstPending(), o);
  EXPECT_EQ(o->targetX, 500);
  EXPECT_EQ(o->targetY, 300);
}

}  // namespace

namespace {

// The position hook below captures nothing, so each case passes its end tile through this
// variable.
int16_t g_endTile = 0;

TEST_F(LineTest, OnTheZoomedOutMapFireIsColouredByTheTeamsOwnValueForTheDistanceClass) {
  fakes.zoomed = true;
  fakes.zoomedRect = Rect{0, 0, 400, 400};
  ui_Services().zoomedTeamPosition = [](TeamInstance*, int32_t* x, int32_t* y) {
    *x = 10, *y = 10;
    return true;
  };
  ui_Services().zoomedScreenToPosition = [](int32_t, int32_t, int16_t* tile, uint8_t* e) {
    *tile = g_endTile, *e = 5;
    return true;
  };
  // The team's value per distance class: 0, 2, 5, 9 (colours 255, 24, 56, 88).
  ui_Services().teamFireValue = [](TeamInstance*, int32_t cls) {
    static constexpr int32_t kValues[6] = {0, 2, 5, 9, 9, 9};
    return kValues[cls];
  };
  // Distance grows by 8 a tile from tile 42: tile 47 gives 5 x 8 = 40. The class changes between
  // 40 and 48 and again between 80 and 88, so 48 and 80 share value 5 and colour 56.
  struct Case {
    int16_t tile;
    int32_t distance, colour;
  } cases[] = {{44, 16, 255}, {47, 40, 24}, {48, 48, 56}, {52, 80, 56}, {53, 88, 88}};
  for (const Case& c : cases) {
    ord_ResetTargeting();
    OrderRecord* o = ord_New();
    ord_SetTeam(o, Team(0, 0));
    o->kind = kOrderFire;
    ord_BeginTargetZoomed(o, Team(0, 0), kLineFire, 0, ord_OnFireTarget);
    g_endTile = c.tile;
    fakes.cursorX = 200, fakes.cursorY = 100;
    EXPECT_FALSE(ord_DrawTargetLineZoomed());
    EXPECT_EQ(ord_LastLineInfo().number, c.distance) << c.tile;
    EXPECT_EQ(ord_LastLineInfo().colour, c.colour) << c.tile;
  }
  // This acts on the targeting the last case left running; true reports that it has ended.
  fakes.esc = true;  // Escape held ends a zoomed targeting
  EXPECT_TRUE(ord_DrawTargetLineZoomed());
  EXPECT_EQ(ord_Targeting().cancelled, 1);
}

}  // namespace
