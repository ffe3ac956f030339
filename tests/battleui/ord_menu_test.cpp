// Order menu entries, menu choices, hot keys, presses on teams and markers, and the completions.
#include <gtest/gtest.h>

#include "battleui/sel.h"
#include "shell/in.h"
#include "ui_fixture.h"

namespace {

using uitest::F;

// Drives team presses, menu choices, hot keys and order markers through the ord_ calls and checks
// where each one leads. SetUp builds the menu and loads the key pairs first, because Enabled reads
// the menu's entries and Key indexes the loaded pairs. A test sets answers in `fakes` or fields of
// ord_Targeting(), starts something, then reads the targeting mode: in kTmTarget the order is
// found through ord_TargetOrder, and once given it is found through ord_FirstPending.
class MenuTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ord_CreateOrderMenu();
    in_LoadKeyPairs();
  }
  // The character of the first hot key of an order kind.
  int32_t Key(int32_t kind) { return in_KeyPairs()[2 * kind]; }
  bool Enabled(int32_t entry) { return ord_MenuEntryEnabled(entry); }
};

// Both fake answers refuse fire, with no ammunition and nothing in range, yet a client still gets
// Fire and Smoke enabled. Move stays enabled in both cases, as it depends on neither answer.
TEST_F(MenuTest, ARightPressOnAnOwnTeamOpensTheMenuWithFireAndSmokeEnabledOnAClient) {
  fakes.ammunition = false;
  fakes.inRange = false;
  struct Case {
    bool client;
    bool fire;
  } cases[] = {{false, false}, {true, true}};
  for (const Case& c : cases) {
    ord_ResetTargeting();
    fakes.client = c.client;
    // 0 makes the press take the right-press path that opens the menu; with 1 the same
    // ord_OnTeamPress call starts a move.
    ord_Targeting().menuByHold = 0;
    ord_OnTeamPress(Team(0, 0), -1, 100, 100);
    EXPECT_EQ(ord_TargetingMode(), kTmOrderMenu);
    EXPECT_EQ(Enabled(kOrderFire), c.fire);
    EXPECT_EQ(Enabled(kOrderSmoke), c.fire);
    EXPECT_TRUE(Enabled(kOrderMove));
  }
  ord_ResetTargeting();
  ord_OnTeamPress(Team(1, 0), -1, 100, 100);  // the other side's team
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
}

TEST_F(MenuTest, MenuChoicesStartTheirTargetingOrGiveFacingOrdersAtOnce) {
  struct Case {
    int32_t choice;
    int32_t mode;
    int32_t lineKind;
  } cases[] = {{kOrderMove, kTmTarget, kLineMove},
               {kOrderMoveFast, kTmTarget, kLineMoveFast},
               {kOrderSneak, kTmTarget, kLineSneak},
               {kOrderFire, kTmTarget, kLineArea},
               {kOrderSmoke, kTmTarget, kLineArea},
               {kOrderDefend, kTmIdle, 0},
               {kOrderHide, kTmIdle, 0}};
  TeamInstance* team = Team(0, 0);
  team->facing = 6;
  for (const Case& c : cases) {
    ord_ResetTargeting();
    ord_ClearQueues();
    ord_BeginOrderMenu(team, 50, 50, 0, ord_OnOrderMenuPick);
    // The choice and the idle mode are set by hand, as if the menu had just closed. The callback
    // needs idle mode because no targeting starts over another activity.
    ord_Targeting().menuChoice = c.choice;
    ord_Targeting().mode = kTmIdle;
    ord_OnOrderMenuPick(true);
    EXPECT_EQ(ord_TargetingMode(), c.mode) << c.choice;
    if (c.mode == kTmTarget) {
      ASSERT_NE(ord_TargetOrder(), nullptr);
      EXPECT_EQ(ord_TargetOrder()->kind, c.choice);
      EXPECT_EQ(ord_Targeting().lineKind, c.lineKind);
    } else {
      ASSERT_NE(ord_FirstPending(), nullptr);
      EXPECT_EQ(ord_FirstPending()->kind, c.choice);
      EXPECT_EQ(ord_FirstPending()->facing, 6);
      EXPECT_EQ(ord_FirstPending()->marker, kMarkerDefendHide);
    }
  }
}

TEST_F(MenuTest, AMoveHotKeyDuringAMoveDoesNothingAndSneakTurnsItIntoASneakKeepingTheRelease) {
  TeamInstance* team = Team(0, 0);
  // The 1 is the argument that ord_TargetingArg still returns after the switch to a sneak.
  ord_HotMove(team, 1, false);
  OrderRecord* first = ord_TargetOrder();
  ASSERT_NE(first, nullptr);
  ord_OrderHotKey(0, team, Key(kOrderMove));
  EXPECT_EQ(ord_TargetOrder(), first);
  ord_OrderHotKey(0, team, Key(kOrderSneak));
  ASSERT_EQ(ord_TargetingMode(), kTmTarget);
  ASSERT_NE(ord_TargetOrder(), nullptr);
  EXPECT_EQ(ord_TargetOrder()->kind, kOrderSneak);
  EXPECT_EQ(ord_TargetOrder()->marker, kMarkerSneak);
  EXPECT_EQ(ord_TargetingArg(), 1);
  EXPECT_EQ(ord_Targeting().lineKind, kLineSneak);
}

TEST_F(MenuTest, HotKeysThatCannotBeGivenAreIgnored) {
  TeamInstance* team = Team(0, 0);
  fakes.ammunition = false;
  ord_OrderHotKey(0, team, Key(kOrderFire));
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  fakes.inRange = false;
  ord_OrderHotKey(0, team, Key(kOrderSmoke));
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  ord_OrderHotKey(0, team, '\x01');  // no order's key
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  // Move needs neither ammunition nor range, so its refusal here comes from the banner alone.
  fakes.banner = true;
  ord_OrderHotKey(0, team, Key(kOrderMove));
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
}

TEST_F(MenuTest, TheDefendKeyGivesTheOrderAtOnceWithTheCurrentFacing) {
  TeamInstance* team = Team(0, 1);
  team->facing = 3;
  ord_OrderHotKey(0, team, Key(kOrderDefend));
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  OrderRecord* o = ord_FirstPending();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->kind, kOrderDefend);
  EXPECT_EQ(o->type, kOrderTypeDefend);
  EXPECT_EQ(o->facing, 3);
  int32_t x = 0, y = 0;
  TeamPoint(team, &x, &y);
  EXPECT_EQ(o->targetX, x);
  EXPECT_EQ(o->targetY, y);
}

TEST_F(MenuTest, ADefendMarkerLetsThePlayerPointANewFacing) {
  OrderRecord marker;
  ord_SetTeam(&marker, Team(0, 2));
  marker.kind = kOrderDefend;
  // The test does not set fakes.button, so the press counts as a click. For a Defend marker that
  // opens the facing picker and selects the marker's team, index 2.
  ord_OnOrderMarker(&marker, 10, 10, 0);
  EXPECT_EQ(ord_TargetingMode(), kTmFacing);
  ASSERT_NE(ord_Targeting().picker, nullptr);
  EXPECT_EQ(ord_Targeting().picker->showArrow, 1);
  EXPECT_EQ(ord_Targeting().picker->order->kind, kOrderDefend);
  EXPECT_EQ(sel_SelectedTeam(), 2);
}

TEST_F(MenuTest, AMarkerClickShowsTheOrderLineAndADoubleClickCentresOnTheTeam) {
  TeamInstance* team = Team(0, 1);
  OrderRecord marker;
  ord_SetTeam(&marker, team);
  marker.kind = kOrderMove;
  marker.targetX = 500, marker.targetY = 300;
  fakes.now = 10000;
  ord_OnOrderMarker(&marker, 0, 0, 0);
  int32_t x = 0, y = 0;
  TeamPoint(team, &x, &y);
  EXPECT_EQ(fakes.Last("tracer")->v, (std::vector<int32_t>{500, 300, x, y, 56}));
  // 499 ms after the first click, so this is a double click: it centres and plays a sound, and the
  // tracer count stays at 1. The third click comes 9501 ms later and draws the line anew.
  fakes.now = 10499;
  ord_OnOrderMarker(&marker, 0, 0, 0);
  EXPECT_EQ(fakes.Last("centre")->v, (std::vector<int32_t>{team->tile, team->element}));
  EXPECT_EQ(fakes.Sounds(), std::vector<int32_t>{74});
  EXPECT_EQ(fakes.Count("tracer"), 1);
  fakes.now = 20000;
  ord_OnOrderMarker(&marker, 0, 0, 0);
  EXPECT_EQ(fakes.Count("tracer"), 2);
}

TEST_F(MenuTest, HoldingAMarkerStartsANewOrderThatEndsOnRelease) {
  OrderRecord marker;
  ord_SetTeam(&marker, Team(0, 1));
  marker.kind = kOrderMoveFast;
  // The held button is what turns a marker press into a new order instead of the click handling
  // tested above.
  fakes.button = true;
  ord_OnOrderMarker(&marker, 0, 0, 0);
  ASSERT_EQ(ord_TargetingMode(), kTmTarget);
  EXPECT_EQ(ord_TargetOrder()->marker, kMarkerMoveFast);
  EXPECT_EQ(ord_TargetingArg(), 1);
  EXPECT_EQ(ord_Targeting().lineKind, kLineMoveFast);
}

// The answer of the weapon-slot fake picks the case: slot 0 gives a fire order at the place,
// without the enemy as its target team, and -1 gives one at the team. The clicked point is stored
// either way, so targetX is 400 in both.
TEST_F(MenuTest, FireAtAnEnemyTargetsThePlaceByATeamThatCanFireThereAndTheTeamOtherwise) {
  TeamInstance* enemy = Team(1, 0);
  struct Case {
    int32_t slot;
    int16_t marker;
    bool targetsTeam;
  } cases[] = {{0, kMarkerFirePlaceKind2, false}, {-1, kMarkerFireTeam, true}};
  for (const Case& c : cases) {
    ord_ClearQueues();
    fakes.weaponSlot = c.slot;
    ord_HotFire(Team(0, 0), 0, false);
    ASSERT_EQ(ord_TargetingMode(), kTmTarget);
    ord_Targeting().teamUnderCursor = enemy;
    ord_OnTargetingClick(400, 300, 0);
    // The click records the point; finishing is a separate step that runs the completion and puts
    // the order in the pending queue.
    ord_FinishTarget();
    OrderRecord* o = ord_FirstPending();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->marker, c.marker);
    EXPECT_EQ(o->targetTeam == enemy, c.targetsTeam);
    EXPECT_EQ(o->targetX, 400);
  }
}

TEST_F(MenuTest, ALeftHoldOnATeamStartsAMoveThatMayTurnToFireAndAStuckVehicleFires) {
  TeamInstance* team = Team(0, 0);
  ord_Targeting().menuByHold = 1;
  ord_OnTeamPress(team, -1, 0, 0);
  ASSERT_EQ(ord_TargetingMode(), kTmTarget);
  EXPECT_EQ(ord_TargetOrder()->kind, kOrderMove);
  EXPECT_EQ(ord_TargetOrder()->speed, kSpeedMove);
  EXPECT_EQ(ord_Targeting().autoMoveOrFire, 1);
  ord_ResetTargeting();

  team->teamClass = 13;
  team->body.vehicle = 0;  // a vehicle whose type cannot be found cannot move
  ord_Targeting().menuByHold = 1;
  ord_OnTeamPress(team, -1, 0, 0);
  ASSERT_EQ(ord_TargetingMode(), kTmTarget);
  EXPECT_EQ(ord_TargetOrder()->kind, kOrderFire);
  EXPECT_EQ(ord_Targeting().autoMoveOrFire, 0);
}

TEST_F(MenuTest, AMoveToAnExitPointWarnsAndLetsTheCopiesLeaveTooWhileMoveFastWarnsEvenWhenRefused) {
  fakes.rout = true;
  TeamInstance* team = Team(0, 0);
  ord_HotMove(team, 0, false);
  ord_OnTargetingClick(700, 300, 0);
  ord_FinishTarget();
  EXPECT_EQ(fakes.Last("message")->v, (std::vector<int32_t>{0, 3}));
  ASSERT_NE(ord_FirstPending(), nullptr);

  // Forgets the first warning, so the count of 1 further down belongs to the fast move alone.
  fakes.calls.clear();
  ord_HotMoveFast(team, 0, false);
  team->status = 2;  // can no longer take the order: the submit refuses
  ord_Targeting().clickX = 700, ord_Targeting().clickY = 300;
  ord_FinishTarget();
  EXPECT_EQ(fakes.Count("message"), 1);
  // The one pending order is the plain move from the first half; the refused fast move added
  // nothing.
  EXPECT_EQ(ord_PendingQueue()->count, 1);
}

}  // namespace
