// Multi-selection and groups: clicks, digit keys, per-frame purge, order and deployment copies,
// and the view's coordinate conversions.
#include <gtest/gtest.h>

#include <vector>

#include "battle_fixture.h"
#include "battleui/ord.h"
#include "battleui/sel.h"
#include "data/db.h"
#include "data/game.h"
#include "data/setup.h"
#include "map/map_types.h"
#include "shell/in.h"
#include "tests/render/render_fixture.h"

namespace {

// Five more than a selection can hold, so a test can run into the limit of 15 and still have spare
// active teams to click.
constexpr int kTeams = 20;

// State behind the replaced services. Their lambdas capture nothing, so they reach the running
// test's copy through S, which is set only between SetUp and TearDown.
struct SelFakes {
  TeamInstance* selected = nullptr;
  int centred = 0;
  bool canFire = false;
  TeamInstance* underCursor = nullptr;
  std::vector<std::pair<TeamInstance*, std::pair<int32_t, int32_t>>> deploys;
}* S = nullptr;

class SelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    S = &fakes;
    SelectionServices& s = sel_Services();
    // The defaults go in before the replacements below; assigned later, they would wipe the fakes
    // out. The same order holds for the order services.
    s = sel_DefaultServices();
    view_CoordServices() = view_DefaultCoordServices();
    s.selectedTeam = []() { return S->selected; };
    s.selectTeam = [](TeamInstance* t) { S->selected = t; };
    s.centreOnTeam = [](TeamInstance*) { ++S->centred; };
    s.canFire = [](TeamInstance*) { return S->canFire; };
    s.teamUnderCursor = []() { return S->underCursor; };
    s.tryDeploy = [](TeamInstance* t, int32_t x, int32_t y) { S->deploys.push_back({t, {x, y}}); };
    ord_Services() = ord_DefaultServices();
    // Neither server nor client, so orders take the path of a battle without a network peer.
    ord_Services().isServer = []() { return false; };
    ord_Services().isClient = []() { return false; };
    ord_CreateQueues();
    // On a map 30 tiles wide a tile number is row * 30 + column, so team i stands on tile 31 + i.
    // Tiles are 40 pixels wide, which makes the map 1200 pixels across.
    setup = testbattle::MakeBattle(30, 30, kTeams, 31, 1);  // row 1, columns 1..20
    view_Coords() = BattleViewCoords{};
    sel_CreateGroups();
  }
  void TearDown() override {
    sel_DestroyGroups();
    ord_ClearQueues();
    sel_Services() = sel_DefaultServices();
    view_CoordServices() = view_DefaultCoordServices();
    ord_Services() = ord_DefaultServices();
    testbattle::FreeBattle();
    // Cleared last, when the lambdas that read it have already been replaced by the default
    // services.
    S = nullptr;
  }
  TeamInstance* Team(int i, int side = 0) { return &g_units.teams[side][i]; }
  SelectionSet* Current() { return sel_Groups()->current; }
  SelectionSet* Group(int n) { return sel_Groups()->groups[n]; }
  void ShiftClick(int i) { sel_ClickTeam(Team(i), kModShift, true); }
  // Builds the two forms in which a digit arrives: with Ctrl as a key-down event, which stores a
  // group, and without it as a character, which recalls one.
  static InputEvent Digit(char c, bool ctrl) {
    InputEvent e;
    e.kind = ctrl ? kInputKeyDown : kInputChar;
    e.code = static_cast<uint32_t>(c);
    e.modifiers = ctrl ? kModCtrl : 0;
    return e;
  }
  // Copies the used part of the team array, so tests compare members and their order together. A
  // null set gives an empty vector, the same as a set with no teams.
  std::vector<TeamInstance*> Members(const SelectionSet* set) {
    return set ? std::vector<TeamInstance*>(set->teams, set->teams + set->count) : std::vector<TeamInstance*>{};
  }

  SelFakes fakes;
  GameSetup* setup = nullptr;
};

TEST_F(SelTest, ShiftClicksBuildTheSelectionUpToFifteenTeams) {
  for (int i = 0; i < 16; ++i) ShiftClick(i);
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->count, kSelectionMax);
  EXPECT_FALSE(sel_IsInSelection(Team(15)));
  EXPECT_EQ(Members(Group(0)), std::vector<TeamInstance*>{Team(0)});  // the click that made it

  // The return value is false here although the selection changes, so it does not tell whether a
  // shift click had an effect.
  EXPECT_FALSE(sel_ClickTeam(Team(3), kModShift, true));  // a member leaves
  EXPECT_FALSE(sel_IsInSelection(Team(3)));
  // Team 3 has just left, so 14 members remain and there is room. The refusal therefore comes from
  // the status and not from the limit.
  Team(16)->status = 1;
  EXPECT_FALSE(sel_ClickTeam(Team(16), kModShift, true));  // not active: nothing
  EXPECT_FALSE(sel_IsInSelection(Team(16)));
}

TEST_F(SelTest, PlainClicksKeepMembersAndReplaceForNonMembers) {
  ShiftClick(0);
  ShiftClick(1);
  EXPECT_TRUE(sel_ClickTeam(Team(1), 0, true));  // a member: selection unchanged, team selected
  EXPECT_EQ(Current()->count, 2);
  EXPECT_EQ(fakes.selected, Team(1));

  EXPECT_TRUE(sel_ClickTeam(Team(5), 0, true));
  EXPECT_EQ(Members(Current()), std::vector<TeamInstance*>{Team(5)});
  // A replacing click rewrites group 0 as well, while the shift click on team 1 above did not add
  // to it.
  EXPECT_EQ(Members(Group(0)), std::vector<TeamInstance*>{Team(5)});

  EXPECT_TRUE(sel_ClickTeam(Team(2, 1), 0, true));  // an enemy: the selection is dropped
  EXPECT_EQ(Current(), nullptr);
  // The enemy click returns true and drops the selection, but the selected team stays the one from
  // the click before.
  EXPECT_EQ(fakes.selected, Team(5));
}

TEST_F(SelTest, StoringAGroupTakesItsTeamsOutOfTheOtherNumberedGroups) {
  ShiftClick(0);
  ShiftClick(1);
  EXPECT_TRUE(sel_GroupKey(Digit('3', true)));
  // Without this, the next shift click on team 0 would take it out of the selection {0, 1} instead
  // of starting a new one.
  sel_ClearSelection();
  ShiftClick(0);
  ShiftClick(2);
  EXPECT_TRUE(sel_GroupKey(Digit('4', true)));
  // Group 3 was stored as {0, 1}. Storing {0, 2} as group 4 pulls team 0 out of it and leaves team
  // 1.
  EXPECT_EQ(Members(Group(3)), std::vector<TeamInstance*>{Team(1)});
  EXPECT_EQ(Members(Group(4)), (std::vector<TeamInstance*>{Team(0), Team(2)}));
  EXPECT_EQ(Members(Group(0)), std::vector<TeamInstance*>{Team(0)});  // group 0 is exempt
}

TEST_F(SelTest, RecallingTwiceCentresOnTheSelectedTeam) {
  ShiftClick(0);
  ShiftClick(1);
  sel_GroupKey(Digit('3', true));
  sel_ClearSelection();
  // A team outside the group, so the first recall has to change the selected team. The second
  // press finds team 1 selected already and centres the view instead.
  fakes.selected = Team(7);
  EXPECT_TRUE(sel_GroupKey(Digit('3', false)));
  EXPECT_EQ(fakes.selected, Team(1));  // last active member
  EXPECT_EQ(fakes.centred, 0);
  EXPECT_TRUE(sel_GroupKey(Digit('3', false)));
  EXPECT_EQ(fakes.centred, 1);
  EXPECT_FALSE(sel_GroupKey(Digit('5', false)));  // no such group
  sel_ClearSelection();
  // With no selection the key still counts as handled, and group 3 keeps its teams rather than
  // being overwritten with nothing.
  EXPECT_TRUE(sel_GroupKey(Digit('3', true)));  // taken, but nothing to store
  EXPECT_EQ(Members(Group(3)), (std::vector<TeamInstance*>{Team(0), Team(1)}));
  InputEvent keyDown = Digit('3', false);
  keyDown.kind = kInputKeyDown;  // a plain digit comes as a character
  EXPECT_FALSE(sel_GroupKey(keyDown));
  EXPECT_FALSE(sel_GroupKey(Digit('a', false)));
}

TEST_F(SelTest, GroupsOfLostTeamsAreDeleted) {
  ShiftClick(0);
  sel_GroupKey(Digit('2', true));
  ShiftClick(1);
  // Stores {0, 1}, which also takes team 0 out of group 2 by the rule for numbered groups. Group 2
  // has no active team left when it is recalled below.
  sel_GroupKey(Digit('5', true));
  sel_ClearSelection();
  Team(0)->status = 4;
  sel_RecallGroup(2);
  EXPECT_EQ(Group(2), nullptr);
  EXPECT_EQ(Current(), nullptr);

  sel_RecallGroup(5);  // team 0 is lost: team 1 alone
  ASSERT_NE(Current(), nullptr);
  // The recalled selection and group 5 both hold just team 1, so one purge has to remove the two
  // of them.
  Team(1)->status = 2;
  sel_PurgeGroups();
  EXPECT_EQ(Group(5), nullptr);
  EXPECT_EQ(Current(), nullptr);
}

TEST_F(SelTest, PurgeSelectsTheLastActiveMemberWhenTheSelectedTeamIsLost) {
  ShiftClick(0);
  ShiftClick(1);
  ShiftClick(2);
  fakes.selected = Team(2);
  // The lost team is both the last member and the selected one. After it is dropped, the last
  // active member is team 1, and the selection has to move there.
  Team(2)->status = 4;
  sel_PurgeGroups();
  EXPECT_EQ(Members(Current()), (std::vector<TeamInstance*>{Team(0), Team(1)}));
  EXPECT_EQ(fakes.selected, Team(1));
}

// Teams 0 and 1 stand 40 pixels apart (columns 1 and 2 of row 1).
TEST_F(SelTest, MoveCopiesKeepTheirOffsetAndStayOffTheOwnEdge) {
  ShiftClick(0);
  ShiftClick(1);
  OrderRecord* order = ord_New();
  order->kind = kOrderMove;
  ord_SetTeam(order, Team(0));
  ord_SetType(order, kOrderTypeMove);
  ord_SetTarget(order, 400, 300);
  // The waypoint lies 50 pixels below the map's bottom at 1200. The copy shifts x by the 40 pixels
  // between the teams, 100 to 140, and y is pulled back to 1199.
  order->waypoints[0] = {100, 1250};
  order->waypointCount = 1;
  sel_CopyOrderToSelection(Team(0), order, false);
  // Looks up side 0, team 1. The copy is a record of its own in the pending queue, so the test
  // still has to free the order it made.
  OrderRecord* copy = ord_FindByTeam(ord_PendingQueue(), 0, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->targetX, 440);
  EXPECT_EQ(copy->targetY, 300);
  EXPECT_EQ(copy->waypoints[0].x, 140);
  EXPECT_EQ(copy->waypoints[0].y, 1199);  // one pixel off the bottom
  ord_Free(order);

  ord_ClearQueues();
  // Shifted by 40, the target 1190 becomes 1230, beyond the map's width of 1200. Without
  // permission to exit it is held at 1159, a tile and a pixel short of the edge; with permission
  // it may lie on 1200 itself.
  struct Case {
    bool exitAllowed;
    int32_t x;
  } cases[] = {{false, 1200 - 41}, {true, 1200}};
  for (const Case& c : cases) {
    OrderRecord* edge = ord_New();
    edge->kind = kOrderMoveFast;
    ord_SetTeam(edge, Team(0));
    ord_SetType(edge, kOrderTypeMove);
    ord_SetTarget(edge, 1190, 300);
    sel_CopyOrderToSelection(Team(0), edge, c.exitAllowed);
    OrderRecord* copied = ord_FindByTeam(ord_PendingQueue(), 0, 1);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->targetX, c.x) << c.exitAllowed;
    ord_Free(edge);
    // Each case needs an empty queue, or the lookup by team could find the copy left by the case
    // before.
    ord_ClearQueues();
  }
}

TEST_F(SelTest, FireCopiesAimAtTheTeamUnderTheCursorWhenTheyCannotFireAtAPlace) {
  ShiftClick(0);
  ShiftClick(1);
  ShiftClick(2);
  Team(2)->status = 2;  // not able to take an order: its copy is refused
  OrderRecord* order = ord_New();
  order->kind = kOrderFire;
  ord_SetTeam(order, Team(0));
  ord_SetType(order, kOrderTypeFire);
  ord_SetTarget(order, 500, 500);
  // A nonzero value, so the check below shows that the copy resets this field instead of
  // inheriting it.
  order->reservedE = 9;
  fakes.underCursor = Team(4, 1);
  sel_CopyOrderToSelection(Team(0), order, false);
  OrderRecord* copy = ord_FindByTeam(ord_PendingQueue(), 0, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->targetTeam, Team(4, 1));
  EXPECT_EQ(copy->marker, kMarkerFireTeam);
  EXPECT_EQ(copy->reservedE, 0);
  // Fire copies keep the target point of the original: 500 stays 500, where a move copy for team 1
  // would be shifted to 540.
  EXPECT_EQ(copy->targetX, 500);
  EXPECT_EQ(ord_PendingQueue()->count, 1);

  ord_ClearQueues();
  // Now the member can fire at a place, so the copy keeps the point and ignores the team that is
  // still under the cursor.
  fakes.canFire = true;
  sel_CopyOrderToSelection(Team(0), order, false);
  copy = ord_FindByTeam(ord_PendingQueue(), 0, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->targetTeam, nullptr);
  EXPECT_EQ(copy->marker, kMarkerFirePlaceKind2);

  ord_ClearQueues();
  sel_CopyOrderToSelection(Team(9), order, false);  // not a member: nothing copied
  EXPECT_EQ(ord_PendingQueue()->count, 0);
  ord_Free(order);
}

TEST_F(SelTest, DefendCopiesTurnMembersAtOnceDuringDeployment) {
  // Puts the battle back into deployment, where a defend copy turns the team at once, from 2 to 5,
  // and is queued as well.
  setup->battleStarted = 0;
  ShiftClick(0);
  ShiftClick(1);
  Team(1)->facing = 2;
  OrderRecord* order = ord_New();
  order->kind = kOrderDefend;
  ord_SetTeam(order, Team(0));
  ord_SetType(order, kOrderTypeDefend);
  order->facing = 5;
  sel_CopyOrderToSelection(Team(0), order, false);
  EXPECT_EQ(Team(1)->facing, 5);
  EXPECT_EQ(ord_PendingKind(Team(1)), kOrderDefend);
  ord_Free(order);
}

TEST_F(SelTest, DeploymentDropMovesTheOthersByTheirOffsets) {
  ShiftClick(0);
  ShiftClick(1);
  ShiftClick(2);
  Team(2)->tile = 0;  // top-left corner: pushed against the map's edge
  Team(2)->element = 0;
  // Read before the tile changes: the function works out the move from the old tile and element
  // passed in and the team's new tile.
  const int16_t oldTile = Team(0)->tile;
  Team(0)->tile = static_cast<int16_t>(31 + 30 * 5);  // dropped five rows lower
  sel_DeployMoveSelection(Team(0), oldTile, 5);
  // Two drops for three members, since the dragged team is already in place. It went from tile 31
  // to 181, five rows or 200 pixels down, so team 1 goes from (95, 55) to (95, 255) and team 2
  // from (5, 5) to (5, 205).
  ASSERT_EQ(fakes.deploys.size(), 2u);
  EXPECT_EQ(fakes.deploys[0].first, Team(1));
  EXPECT_EQ(fakes.deploys[0].second, std::make_pair(95, 255));
  EXPECT_EQ(fakes.deploys[1].second, std::make_pair(5, 205));
}

TEST_F(SelTest, ScreenPointsMapPixelsAndCells) {
  BattleViewCoords& v = view_Coords();
  v.screen = Rect{0, 0, 640, 480};
  v.mapLeft = 200;
  v.mapTop = 120;
  int32_t x = 0, y = 0;
  view_ScreenToMap(10, 20, &x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(210, 140));
  // At half scale a screen pixel covers half a map pixel: 200 + 10 / 2 = 205 and 120 + 20 / 2 =
  // 130. The way back doubles the distance from the map origin.
  v.halfScale = 1;
  view_ScreenToMap(10, 20, &x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(205, 130));
  view_MapToScreen(205, 130, &x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(10, 20));

  int16_t tile = 0;
  uint8_t element = 0;
  view_ScreenToMapSplit(70, 50, &tile, &element);  // map (235, 145)
  // A tile is split into 4 by 4 elements of 10 pixels. Map x 235 is column 5 with 35 left over,
  // element column 3; y 145 is row 3 with 25 left over, element row 2.
  EXPECT_EQ(tile, 3 * 30 + 5);
  EXPECT_EQ(element, 3 + 2 * 4);
  v.halfScale = 0;
  view_ScreenToMapSplit(5000, 5000, &tile, &element);  // beyond the map: last column and row
  EXPECT_EQ(tile, 29 * 30 + 29);
}

TEST_F(SelTest, RectanglesClipToTheViewAndFitIntoAnArea) {
  view_Coords().screen = Rect{0, 0, 100, 100};
  Rect out{};
  // Right and bottom are exclusive, so a rectangle that starts at x 100 merely touches the view
  // and counts as outside.
  EXPECT_FALSE(view_ClipRectToView(Rect{100, 10, 120, 20}, &out));
  ASSERT_TRUE(view_ClipRectToView(Rect{-10, 50, 30, 150}, &out));
  EXPECT_EQ((std::vector<int32_t>{out.left, out.top, out.right, out.bottom}), (std::vector<int32_t>{0, 50, 30, 100}));

  // Fitting moves a rectangle without resizing it: {90, 95, 110, 105} goes 10 left and 5 up. The
  // third is 130 wide, so it moves right to 0..130 and then left to -30..100, and does not fit.
  // The last lies wholly outside and comes back unchanged.
  struct Case {
    Rect rect;
    bool fits;
    Rect out;
  } cases[] = {
      {{-5, 10, 15, 20}, true, {0, 10, 20, 20}},
      {{90, 95, 110, 105}, true, {80, 90, 100, 100}},
      {{-10, 0, 120, 10}, false, {-30, 0, 100, 10}},  // wider than the area: pushed right, then back
      {{200, 200, 210, 210}, false, {200, 200, 210, 210}},
  };
  const Rect area{0, 0, 100, 100};
  for (const Case& c : cases) {
    EXPECT_EQ(view_FitRectInRect(area, c.rect, &out), c.fits);
    EXPECT_EQ((std::vector<int32_t>{out.left, out.top, out.right, out.bottom}),
              (std::vector<int32_t>{c.out.left, c.out.top, c.out.right, c.out.bottom}));
  }
}

}  // namespace

namespace {

// Adds what a rubber band needs, sprite points at known places and a cursor the test can steer, so
// the expected teams follow from arithmetic.
class SelBandTest : public SelTest {
 protected:
  void SetUp() override {
    SelTest::SetUp();
    view_Coords().screen = Rect{0, 0, 640, 480};
    // Soldier row i stands at (55 + 40 i, 55), as team i's first member; vehicles far away.
    sel_Services().unitSpritePos = [](bool vehicle, int32_t index, int32_t, int32_t* x, int32_t* y) {
      *x = vehicle ? 1000 : 55 + 40 * index;
      *y = vehicle ? 1000 : 55;
      return true;
    };
    for (int i = 0; i < kTeams; ++i) Team(i)->body.members[0] = static_cast<int16_t>(i);
  }
  void TearDown() override {
    in_ClearCursorOffset();
    SelTest::TearDown();
  }
  // Places the cursor at a screen point through the cursor offset.
  void CursorAt(int32_t x, int32_t y) {
    // The old offset has to go first, so that base is the raw cursor position. The new offset is
    // then the distance from there to the wanted point, wherever the real cursor is.
    in_ClearCursorOffset();
    InputPoint base{0, 0};
    in_GetCursorPos(&base);
    in_SetCursorOffset(x - base.x, y - base.y);
  }
};

TEST_F(SelBandTest, BandCollectsActiveOwnTeamsWhosePointLiesInside) {
  Team(3)->status = 1;
  Team(5)->teamClass = 1;  // a crew inside a vehicle: the vehicle's point counts
  Team(5)->body.vehicle = 0;
  sel_BeginRubberBand(50, 30);
  // Same x as the starting corner, so the band has no width: it is marked degenerate and collects
  // nobody.
  CursorAt(50, 200);
  sel_TrackRubberBand();
  ASSERT_NE(sel_RubberBandState(), nullptr);
  EXPECT_EQ(sel_RubberBandState()->degenerate, 1);
  EXPECT_EQ(sel_RubberBandState()->set.count, 0);

  CursorAt(300, 200);
  sel_TrackRubberBand();
  const RubberBand& band = *sel_RubberBandState();
  EXPECT_EQ(band.degenerate, 0);
  EXPECT_EQ((std::vector<int32_t>{band.rect.left, band.rect.top, band.rect.right, band.rect.bottom}),
            (std::vector<int32_t>{50, 30, 300, 200}));
  // Team i's point is at x 55 + 40 i, so team 6 at 295 is inside the right edge of 300 and team 7
  // at 335 is not. Team 3 is inactive, and team 5 counts at its vehicle's point (1000, 1000).
  EXPECT_EQ(Members(&band.set), (std::vector<TeamInstance*>{Team(0), Team(1), Team(2), Team(4), Team(6)}));

  // With the view 1200 wide, the points of 18 teams lie in the band, so the limit of 15 decides
  // the count. The corner is clamped to the last pixel inside, 1199 and 479.
  view_Coords().screen.right = 1200;
  CursorAt(5000, 5000);  // clamped into the view
  sel_TrackRubberBand();
  EXPECT_EQ(sel_RubberBandState()->cornerX, 1199);
  EXPECT_EQ(sel_RubberBandState()->cornerY, 479);
  EXPECT_EQ(sel_RubberBandState()->set.count, kSelectionMax);  // stops at 15 teams
  sel_FreeRubberBand();
  EXPECT_EQ(sel_RubberBandState(), nullptr);
}

TEST_F(SelTest, AllowedOrdersFollowTheSelectionsTeams) {
  // Filled with 9 so that an entry the function failed to write would show up.
  uint8_t allowed[7] = {9, 9, 9, 9, 9, 9, 9};
  sel_AllowedOrders(allowed);
  EXPECT_EQ(std::vector<uint8_t>(allowed, allowed + 7), std::vector<uint8_t>(7, 0));  // no selection

  g_units.vehicles[0].assign(1, VehicleInstance{});
  g_units.vehicleTypes.assign(1, VehicleType{});
  g_units.vehicles[0][0].body.vehicleType = 0;
  Team(0)->teamClass = 1;
  Team(0)->body.vehicle = 0;
  ShiftClick(0);
  struct Case {
    uint8_t condition;
    int16_t topSpeed;
    bool ammunition, inRange;
    std::vector<uint8_t> expected;
  } cases[] = {
      {0x2, 5, false, false, {0, 0, 0, 0, 0, 1, 1}},  // immobilised
      {0, 0, true, false, {0, 0, 0, 1, 0, 1, 1}},     // cannot drive
      {0, 2, false, true, {1, 1, 1, 0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    g_units.vehicles[0][0].condition = c.condition;
    g_units.vehicleTypes[0].topSpeed = c.topSpeed;
    // Two lambdas without captures instead of one that captures c: both sides of the conditional
    // convert to a plain function pointer.
    sel_Services().hasAmmunition =
        c.ammunition ? [](TeamInstance*) { return true; } : [](TeamInstance*) { return false; };
    sel_Services().hasWeaponInRange =
        c.inRange ? [](TeamInstance*, int32_t) { return true; } : [](TeamInstance*, int32_t) { return false; };
    sel_AllowedOrders(allowed);
    EXPECT_EQ(std::vector<uint8_t>(allowed, allowed + 7), c.expected);
  }
  ShiftClick(1);  // a foot team can always move
  sel_AllowedOrders(allowed);
  EXPECT_EQ(allowed[kOrderMove], 1);
  g_units.vehicles[0].clear();
  g_units.vehicleTypes.clear();
}

}  // namespace

namespace {

struct Line {
  int32_t x0, y0, x1, y1, colour;
  bool operator==(const Line&) const = default;
};
// The drawing services are lambdas without captures too, so they reach the fixture's surface and
// line list through these globals, which TearDown sets back to null.
std::vector<Line>* g_lines = nullptr;
Surface* g_surface = nullptr;

class SelDrawTest : public SelBandTest {
 protected:
  void SetUp() override {
    rendertest::UseDisplay(rgb565);
    SelBandTest::SetUp();  // groups built after the display: the tint table has its pixel layout
    ASSERT_TRUE(dd_CreateSurface(&surface, 64, 48));
    g_surface = &surface;
    g_lines = &lines;
    view_Coords().screen = Rect{0, 0, 64, 48};
    sel_Services().viewSurface = []() { return g_surface; };
    sel_Services().drawLine = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t c) {
      g_lines->push_back({x0, y0, x1, y1, c});
    };
    // Fills the surface with white, so any darkened pixel compares lower than 0xFFFF.
    Fill(0xFFFF);
  }
  void TearDown() override {
    dd_ReleaseSurface(&surface);
    g_surface = nullptr;
    g_lines = nullptr;
    SelBandTest::TearDown();
  }
  void Fill(uint16_t p) {
    ASSERT_TRUE(dd_Lock(&surface));
    // The pitch is in bytes and pixels take two, hence the division. A row can be longer in memory
    // than the width.
    for (int y = 0; y < surface.height; ++y)
      for (int x = 0; x < surface.width; ++x) surface.pixels[y * (surface.pitch / 2) + x] = p;
    dd_Unlock(&surface);
  }
  uint16_t At(int x, int y) {
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(dd_Lock(&surface));
    const uint16_t p = surface.pixels[y * (surface.pitch / 2) + x];
    dd_Unlock(&surface);
    return p;
  }
  bool rgb565 = true;
  Surface surface;
  std::vector<Line> lines;
};

class SelDraw555Test : public SelDrawTest {
 protected:
  // The constructor runs before SetUp, so the display is already set up with 5-5-5 pixels when the
  // tint table is built.
  SelDraw555Test() { rgb565 = false; }
};

// In 5-5-5 pixels the table is indexed by the low 15 bits.
TEST_F(SelDraw555Test, BandTintIgnoresTheTopBit) {
  sel_BeginRubberBand(2, 2);
  CursorAt(8, 8);
  sel_TrackRubberBand();
  sel_DrawRubberBand();
  // The surface holds 0xFFFF, and its low 15 bits give the index 0x7FFF.
  const uint16_t dark = sel_Groups()->tint.table[0x7FFF];
  EXPECT_LT(dark, 0x7FFF);
  EXPECT_EQ(At(4, 4), dark);
}

TEST_F(SelDrawTest, ZeroWidthBandDrawsOnlyALine) {
  sel_BeginRubberBand(10, 5);
  CursorAt(10, 40);
  sel_TrackRubberBand();
  sel_DrawRubberBand();
  // The edge goes to the line service, which here records it and leaves the surface alone, so the
  // pixel on the line must still be white.
  EXPECT_EQ(lines, (std::vector<Line>{{10, 5, 10, 40, 255}}));
  EXPECT_EQ(At(10, 20), 0xFFFF);
}

TEST_F(SelDrawTest, BandInsideIsDarkenedAndItsVisibleEdgesDrawn) {
  sel_BeginRubberBand(-20, 10);  // the left edge lies outside the view
  CursorAt(30, 20);
  sel_TrackRubberBand();
  ASSERT_EQ(sel_RubberBandState()->cornerX, 30);
  view_Coords().mapLeft = 0;
  sel_DrawRubberBand();
  const uint16_t dark = sel_Groups()->tint.table[0xFFFF];
  EXPECT_LT(dark, 0xFFFF);
  EXPECT_EQ(At(0, 10), dark);
  // The band's right and bottom pixels are tinted too: (30, 20) is dark, while x 31 and y 21 are
  // untouched.
  EXPECT_EQ(At(30, 20), dark);
  EXPECT_EQ(At(31, 20), 0xFFFF);
  EXPECT_EQ(At(5, 21), 0xFFFF);
  // Three edges in drawing order: right, top, bottom. The left one at x -20 is left out, and the
  // horizontal ones start at the view's edge, 0.
  EXPECT_EQ(lines, (std::vector<Line>{{30, 10, 30, 20, 255}, {0, 10, 30, 10, 255}, {0, 20, 30, 20, 255}}));
}

}  // namespace
