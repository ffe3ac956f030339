/*
 * Each test puts a soldier or two into a chosen state on the fixture's battlefield, calls one
 * decision function directly and checks the action slots, fire plan, morale or ammunition it
 * leaves behind. Where a result depends on chance, the test peeks at the coming draw and computes
 * the exact value from it, so the peek has to stand directly before the call that consumes the
 * draw. The last test instead runs the unit scheduler for many ticks and checks only where the
 * soldier ends up.
 */
#include <gtest/gtest.h>

#include "data/game.h"
#include "sim/sim_tick.h"
#include "sim/sol.h"
#include "sim/sol_think.h"
#include "tests/sim/sol_think_fixture.h"

namespace {

class SolThinkTest : public SolThinkFixture {};

// The rating shortens the rest by a tenth of itself and the draw takes off up to 19 more. With a
// rating of 250 and a draw ending in remainder 7, the rest lasts 100 - 25 - 7 = 68.
TEST_F(SolThinkTest, RestLastsByThePhysicalRatingAndOneDrawAndCoweredSoldiersCower) {
  struct Case {
    int32_t physical;
    uint8_t condition;
    int32_t code;
  } cases[] = {{250, kCondGood, kActionRest}, {0, kCondSuppressed, kActionRest}, {500, kCondCowered, kActionCowering}};
  MakeTeam(0, {0}, 7);
  for (const Case& c : cases) {
    SoldierInstance& s = S(0);
    s.body.physical = c.physical;
    s.condition = c.condition;
    // The slot starts from a different action with its counters at zero, so setting the rest
    // counts as one change and steps becomes 1.
    s.slots[kBodySlot] = ActionSlot{};
    s.slots[kBodySlot].code = kActionRun;
    const int32_t draw = NextDraws(1)[0];
    sol_SetRest(s, kBodySlot);
    EXPECT_EQ(s.slots[kBodySlot].code, c.code);
    EXPECT_EQ(s.slots[kBodySlot].duration, 100 - c.physical / 10 - draw % 20);
    EXPECT_EQ(s.slots[kBodySlot].steps, 1);
    EXPECT_EQ(s.slots[kBodySlot].elapsed, 0);
  }
  // Resting again counts no change.
  S(0).condition = kCondGood;
  // The last case left the slot cowering with steps at 1, so this call is a real change and makes
  // it 2. The next call finds the soldier already resting and must leave both steps and elapsed
  // alone.
  sol_SetRest(S(0), kBodySlot);
  S(0).slots[kBodySlot].elapsed = 7;
  sol_SetRest(S(0), kBodySlot);
  EXPECT_EQ(S(0).slots[kBodySlot].steps, 2);
  EXPECT_EQ(S(0).slots[kBodySlot].elapsed, 7);
}

// The lowest usable slot wins, grenades come after the three weapons, and 4 means he has nothing
// to use. Grenades count by their stock alone, since slot 3 gets no weapon here.
TEST_F(SolThinkTest, RestingWeaponSlotHoldsTheFirstWeaponTheTeamMayUse) {
  struct Case {
    bool w0, w1, w2;
    int16_t grenades;
    uint8_t expected;
  } cases[] = {
      {true, true, false, 0, 0},   {false, true, false, 0, 1},  {false, false, true, 0, 2},
      {false, false, false, 3, 3}, {false, false, false, 0, 4},
  };
  MakeTeam(0, {0}, 7);
  for (const Case& c : cases) {
    SoldierInstance& s = S(0);
    for (int16_t& w : s.weapons) w = -1;
    if (c.w0) Arm(0, 0, 4);
    if (c.w1) Arm(0, 1, 5);
    if (c.w2) Arm(0, 2, 6);
    s.stock[kGrenadeSlot][1] = c.grenades;
    s.fireStatus = kFsNone;
    g_units.weapons[4].ammoLoaded = 1;
    sol_SetRest(s, kWeaponSlot);
    EXPECT_EQ(s.fire.slot, c.expected);
  }
  // A soldier out of rounds keeps the weapon he holds.
  S(0).fire.slot = 2;
  // The last case emptied the weapon slots, so slot 2 needs its weapon back.
  S(0).weapons[2] = 6;
  S(0).fireStatus = kFsNoAmmo;
  sol_SetRest(S(0), kWeaponSlot);
  EXPECT_EQ(S(0).fire.slot, 2);
}

// Berserk soldiers do not rest either. Running is set again for every case because a rest left
// over from the case before would pass for a new one.
TEST_F(SolThinkTest, TiredSoldiersRestUnlessRoutedOrPanicky) {
  struct Case {
    uint8_t morale;
    int32_t fatigue;
    bool rests;
  } cases[] = {
      {kMoraleNormal, 500, true},  {kMoraleBroken, 500, true},   {kMoraleFanatic, 500, true},
      {kMoraleRouted, 500, false}, {kMoralePanicky, 500, false}, {kMoraleBerserk, 500, false},
      {kMoraleNormal, 0, false},
  };
  MakeTeam(0, {0}, 7);
  for (const Case& c : cases) {
    SoldierInstance& s = S(0);
    s.moraleState = c.morale;
    s.fatigue = c.fatigue;
    s.stance = 1;
    s.slots[kBodySlot].code = kActionRun;
    sol_CheckRest(s, kBodySlot);
    EXPECT_EQ(s.slots[kBodySlot].code == kActionRest, c.rests) << int(c.morale) << " " << c.fatigue;
  }
}

TEST_F(SolThinkTest, OutOfActionSoldiersDropProneAndRestInBothSlots) {
  MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  s.health = kIncapacitated;
  s.stance = 2;
  s.body.initiative = 256;
  sol_Think(&s, kBodySlot);
  EXPECT_EQ(s.slots[kBodySlot].code, kActionProne);
  EXPECT_EQ(s.slots[kBodySlot].duration, 2 + 2);
  // No tick runs here to carry out the drop, so the test lays him down by hand. Once he is prone,
  // the next think has only the rest left to choose.
  s.stance = 0;
  sol_Think(&s, kBodySlot);
  EXPECT_EQ(s.slots[kBodySlot].code, kActionRest);
  s.slots[kWeaponSlot].code = kActionFire;
  sol_Think(&s, kWeaponSlot);
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionRest);
}

// No contact is set up, so he has nobody to charge. Of the four marks in 0x0F the lower three are
// cleared and 0x08 stays.
TEST_F(SolThinkTest, BerserkWithoutEnemyTurnsFanaticAndClearsTheTeamMarks) {
  TeamInstance& t = MakeTeam(0, {0}, 7);
  t.moraleFlags = 0x0F;
  SoldierInstance& s = S(0);
  s.moraleState = kMoraleBerserk;
  EXPECT_EQ(sol_MoraleReaction(s, kWeaponSlot), 0);
  EXPECT_EQ(s.moraleState, kMoraleFanatic);
  EXPECT_EQ(t.moraleFlags, 0x08);
}

TEST_F(SolThinkTest, BreakAndRoutActivitiesSetTheMoraleState) {
  TeamInstance& t = MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  t.currentOrder.code = 3;  // Break
  s.moraleState = kMoraleHeroic;
  s.legMode = kSeekHolding;
  sol_MoraleReaction(s, kWeaponSlot);
  EXPECT_EQ(s.moraleState, kMoraleBroken);
  EXPECT_EQ(s.legMode, kSeekStaying);
  EXPECT_EQ(s.fireStatus, kFsHiding);
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionRest);
  // This call starts from the broken state the first one left, so it also shows that a rout order
  // replaces it.
  t.currentOrder.code = 2;  // Rout to
  EXPECT_EQ(sol_MoraleReaction(s, kWeaponSlot), 1);
  EXPECT_EQ(s.moraleState, kMoraleRouted);
}

// Both men carry weapons of the same type, so the rounds fit. The collector has 1 and may hold 6,
// so he takes 5 and the fallen man keeps 9 - 5 = 4.
TEST_F(SolThinkTest, CollectorTakesRoundsOfHisOwnWeaponFromAFallenSoldierNearby) {
  MakeTeam(0, {0, 1}, 7);
  SoldierInstance& c = S(0);
  SoldierInstance& f = S(1);
  Arm(0, 0, 4);
  Arm(1, 0, 5);
  c.stock[0][0] = 1;
  c.ammoLevel = 100;
  f.health = kDead;
  f.stock[0][0] = 9;
  f.ammoLevel = 300;
  Place(0, 4, 4);
  Place(1, 6, 4);  // four half-elements away
  EXPECT_EQ(sol_CollectAmmunition(c), 1);
  EXPECT_EQ(c.stock[0][0], 6);  // up to the soldier type's starting count
  EXPECT_EQ(f.stock[0][0], 4);
  EXPECT_EQ(c.slots[kWeaponSlot].code, kActionAmmo);
  EXPECT_EQ(c.slots[kWeaponSlot].duration, 100);
  EXPECT_EQ(c.fireStatus, kFsCollecting);

  // Nothing more to take once he is full, and nobody far away is searched.
  c.slots[kWeaponSlot] = ActionSlot{};
  // The slot was cleared first, so the refusal comes from his full stock. Emptying the stock
  // afterwards leaves distance as the reason for the second refusal.
  EXPECT_EQ(sol_CollectAmmunition(c), 0);
  c.stock[0][0] = 0;
  Place(1, 11, 11);
  EXPECT_EQ(sol_CollectAmmunition(c), 0);
  EXPECT_EQ(f.stock[0][0], 4);
}

TEST_F(SolThinkTest, InfluenceIsReadFromTheSoldiersBlockForHisSide) {
  MakeTeam(0, {0}, 7);
  Place(0, 13, 1);  // tile column 3, row 0: block 1
  g_mapBlocks[1].suppression[0] = 40;
  g_mapBlocks[1].suppression[1] = 90;
  // Both sides have a value in this block, so reading the wrong side would give 90. A soldier
  // without a tile has no block to read and gets 0.
  EXPECT_EQ(sol_InfluenceAt(S(0)), 40);
  S(0).tile = -1;
  EXPECT_EQ(sol_InfluenceAt(S(0)), 0);
}

}  // namespace

namespace {

TEST_F(SolThinkTest, OnAMoveOrderTheSchedulerWalksTheSoldierToHisTeamsDestination) {
  GameRecord* record = game_NewGameRecord();
  ASSERT_NE(record, nullptr);
  TeamInstance& t = MakeTeam(0, {0}, 7);
  t.membersPresent = 1;
  g_units.teamCount[0] = 1;
  t.currentOrder.code = 13;  // Move to
  t.destTile = int16_t(1 * columns_ + 4);
  t.destElement = 5;
  t.currentOrder.tile = t.destTile;
  t.currentOrder.element = 5;
  SoldierInstance& s = S(0);
  for (int16_t i = 1; i < 10; ++i) S(i).body.soldierType = 255;  // only one soldier in the battle
  Place(0, 5, 5);
  t.tile = s.tile;
  t.element = s.element;
  s.stance = 2;
  s.body.physical = 400;
  s.legMode = kSeekOnRoute;
  // His own spot is set to the team's destination, the same element three tiles east of where he
  // starts.
  s.coverTile = t.destTile;
  s.coverElement = 5;
  map_SetOccupant(s.tile, int8_t(s.element), 1, 0);
  const int16_t start = map_PositionDistance(s.tile, int8_t(s.element), t.destTile, 5, 0);
  // The clock has to advance before each run, because the scheduler is called once per tick. The
  // 400 ticks are a generous limit and the test does not check when he arrives.
  for (int tick = 0; tick < 400; ++tick) {
    ++sim_TickState().clock;
    sim_RunUnits(record, 1, 10);
  }
  const int16_t end = map_PositionDistance(s.tile, int8_t(s.element), t.destTile, 5, 0);
  EXPECT_LT(end, start);
  EXPECT_LE(end, 6);  // he reached his destination or stands close to it
  // g_units is global, so the team count is put back for the tests that follow.
  g_units.teamCount[0] = 0;
}

}  // namespace
