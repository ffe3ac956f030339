/*
 * Follows a soldier out of the fight: surrender, the zone he makes for, leaving the map, and what
 * his hands do as a captive. The cases call the functions directly, without ticks, and read back
 * the soldier, his team and the dropped weapons. His state links the steps, since being captive
 * changes which exit counts as home, how his leaving is recorded and which actions he may take.
 */
#include <gtest/gtest.h>

#include "data/game.h"
#include "sim/sol.h"
#include "sim/sol_captive.h"
#include "sim/sol_think.h"
#include "tests/sim/sol_think_fixture.h"

namespace {

class SolCaptiveTest : public SolThinkFixture {
 protected:
  void SetUp() override {
    SolThinkFixture::SetUp();
    GameRecord* record = game_NewGameRecord();
    ASSERT_NE(record, nullptr);
    record->exits[0] = ExitRect{0, 2, 0, 11};   // side 0 leaves by the western columns
    record->exits[1] = ExitRect{9, 11, 0, 11};  // side 1 by the eastern ones
    // The store of dropped ammunition is shared, so it is emptied to make the first drop land in
    // entry 0.
    sol_ClearDroppedAmmo();
  }
};

TEST_F(SolCaptiveTest, SurrenderLaysDownTheWeaponsAndALoneSoldiersTeamIsTakenPrisoner) {
  TeamInstance& t = MakeTeam(0, {0}, 7);
  // With one member present, his surrender leaves nobody fighting and the whole team becomes
  // prisoner.
  t.membersPresent = 1;
  TeamInstance& captor = MakeTeam(0, {0}, 7, 1);
  captor.roles[0] = 0;
  SoldierInstance& s = S(0);
  Place(0, 5, 5);
  Arm(0, 0, 4);
  Arm(0, 1, 5);
  s.stock[0][0] = 3;
  s.stock[1][0] = 2;
  sol_Surrender(s, 0, 0);
  EXPECT_EQ(s.state, kSoldierCaptive);
  EXPECT_EQ(s.stance, 2);
  EXPECT_EQ(s.weapons[0], -1);
  EXPECT_EQ(s.weapons[1], -1);
  // spareByte is the entry in the store that holds the rounds dropped with the weapon, and 255
  // means there is none.
  EXPECT_EQ(g_units.weapons[4].spareByte, 0);  // slot 0's rounds are kept in the store
  EXPECT_EQ(sol_DroppedAmmo().counts[0][0], 3);
  EXPECT_EQ(g_units.weapons[5].spareByte, 255);  // the others are lost
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionSurrender);
  EXPECT_EQ(s.fire.slot, 255);
  EXPECT_EQ(s.targetTeam, 0);
  EXPECT_EQ(s.tallies[6], 2);
  EXPECT_EQ(S(0, 1).tallies[5], 1);
  EXPECT_EQ(t.status, kTeamPrisoner);
  EXPECT_EQ(sol_StressLevel(t), 4);
  // A surrendered soldier does not surrender again.
  sol_Surrender(s, -1, 0);
  EXPECT_EQ(s.tallies[6], 2);
  EXPECT_EQ(s.targetTeam, 0);
}

TEST_F(SolCaptiveTest, HomeZoneIsTheCaptorsForPrisonersAndTheirOwnForTheRouted) {
  MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  // On a map 12 columns wide these are columns 1 and 10 of row 4, one inside each side's exit. The
  // soldier belongs to side 0, so west is his own.
  const int16_t west = 12 * 4 + 1, east = 12 * 4 + 10;
  struct Case {
    int32_t state;
    uint8_t morale;
    int32_t health;
    uint8_t inWest, inEast;
  } cases[] = {
      {0, kMoraleNormal, kHealthy, 0, 0},
      {0, kMoraleRouted, kHealthy, 1, 0},
      {0, kMoraleNormal, kIncapacitated, 1, 0},
      {kSoldierCaptive, kMoraleBroken, kHealthy, 0, 1},
  };
  for (const Case& c : cases) {
    s.state = c.state;
    s.moraleState = c.morale;
    s.health = c.health;
    EXPECT_EQ(sol_InHomeZone(s, west), c.inWest);
    EXPECT_EQ(sol_InHomeZone(s, east), c.inEast);
  }
}

TEST_F(SolCaptiveTest, LeavingTakesTheSoldierOffTheMapAndTheLastOneTakesHisTeam) {
  TeamInstance& t = MakeTeam(0, {0, 1}, 7);
  t.membersPresent = 2;
  Place(0, 5, 5);
  Place(1, 6, 5);
  // Marked by hand so that the check after he leaves can show the element being freed.
  map_SetOccupant(S(0).tile, int8_t(S(0).element), 1, 0);
  sol_LeaveBattle(S(0));
  EXPECT_EQ(S(0).state, kSoldierLeftMap);
  EXPECT_EQ(map_ElementOccupancy(S(0).tile, int8_t(S(0).element), -1, -1, 0), 0);
  EXPECT_EQ(t.membersPresent, 1);
  EXPECT_EQ(t.status, kTeamActive);
  // A wounded prisoner with a captor is led off; the team is gone once nobody is left.
  S(1).state = kSoldierCaptive;
  S(1).health = kWounded;
  // Having a captor team makes the difference between being led off and simply leaving the map.
  S(1).targetTeam = 3;
  sol_LeaveBattle(S(1));
  EXPECT_EQ(S(1).state, kSoldierLedOff);
  EXPECT_EQ(t.status, kTeamLeftMap);
}

TEST_F(SolCaptiveTest, SurrenderedSoldiersOnlyRestOrSurrenderWithTheirHands) {
  TeamInstance& t = MakeTeam(0, {0}, 7);
  SoldierInstance& s = S(0);
  // A return of 0 means that he is not a captive and nothing was decided for him; 1 means that his
  // action has been chosen.
  EXPECT_EQ(sol_CaptiveThink(s, kWeaponSlot), 0);  // not surrendered
  s.state = kSoldierCaptive;
  EXPECT_EQ(sol_CaptiveThink(s, kWeaponSlot), 1);
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionRest);
  // Under order 17 his hands surrender instead of resting.
  t.currentOrder.code = 17;  // being led away
  EXPECT_EQ(sol_CaptiveThink(s, kWeaponSlot), 1);
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionSurrender);
}

}  // namespace
