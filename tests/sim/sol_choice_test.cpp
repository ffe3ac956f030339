#include <gtest/gtest.h>

#include "sim/sol.h"
#include "sim/sol_choice.h"
#include "sim/sol_think.h"
#include "tests/sim/sol_think_fixture.h"

namespace {

class SolChoiceTest : public SolThinkFixture {
 protected:
  // Side 0's soldier 0 in team 0 at (2, 2); side 1's team 0 with soldiers 0 and 1.
  void TwoTeams() {
    MakeTeam(0, {0}, 7);
    MakeTeam(0, {0, 1}, 7, 1);
    Place(0, 2, 2);
    S(0).stance = 1;
    for (int16_t i : {0, 1}) {
      S(i, 1).visibility = 1;
      S(i, 1).stance = 2;
    }
  }
};

TEST_F(SolChoiceTest, TargetSoldierIsDrawnByWeightNearerAndCurrentTargetsWeighMore) {
  TwoTeams();
  Place(0, 2, 6, 1);    // 8 half-elements away: 512 + 500 / 9
  Place(1, 11, 11, 1);  // 27 half-elements away: 512 + 500 / 28
  FirePlan plan;
  plan.targetTeam = 0;
  plan.targetSide = 1;
  const int16_t d0 = map_PositionDistance(S(0).tile, int8_t(S(0).element), S(0, 1).tile, int8_t(S(0, 1).element), 1);
  const int16_t d1 = map_PositionDistance(S(0).tile, int8_t(S(0).element), S(1, 1).tile, int8_t(S(1, 1).element), 1);
  for (int16_t current : {-1, 1}) {
    S(0).fire.targetSoldier = current;
    int32_t w0 = 512 + (d0 < 100 ? 500 / (d0 + 1) : 0);
    int32_t w1 = 512 + (d1 < 100 ? 500 / (d1 + 1) : 0);
    if (current == 1) w1 *= 4;
    for (int i = 0; i < 8; ++i) {
      const int32_t r = NextDraws(1)[0] % (w0 + w1);
      sol_ChooseTargetSoldier(S(0), plan);
      EXPECT_EQ(plan.targetSoldier, r < w0 ? 0 : 1);
    }
  }
  // Nobody seen: no soldier, and no draw.
  S(0, 1).visibility = 0;
  S(1, 1).visibility = 0;
  const int32_t seed = rnd_GetSeed();
  sol_ChooseTargetSoldier(S(0), plan);
  EXPECT_EQ(plan.targetSoldier, -1);
  EXPECT_EQ(rnd_GetSeed(), seed);
}

TEST_F(SolChoiceTest, AdjacentEnemyIsAttackedHandToHand) {
  TwoTeams();
  Place(0, 3, 2, 1);
  SoldierInstance& s = S(0);
  s.closeThreat = 1;
  s.adjacentSoldier = 0;
  s.counter = 2;
  const int32_t blow = NextDraws(1)[0] % 2;
  EXPECT_EQ(sol_CloseAttack(T(0), s), 1);
  EXPECT_EQ(s.fire.slot, kHandToHandSlot);
  EXPECT_EQ(s.fire.ammoKind, blow);
  EXPECT_EQ(s.fire.targetSoldier, 0);
  EXPECT_EQ(s.fire.targetTeam, 0);
  EXPECT_EQ(s.fire.targetSide, 1);
  EXPECT_EQ(s.fire.range, 2);
  EXPECT_EQ(s.fire.targetTile, uint16_t(S(0, 1).tile));
  // Lying prone, or without the close threat, there is no close attack.
  s.stance = 0;
  EXPECT_EQ(sol_CloseAttack(T(0), s), 0);
  s.stance = 1;
  s.closeThreat = 0;
  EXPECT_EQ(sol_CloseAttack(T(0), s), 0);
}

TEST_F(SolChoiceTest, ArmourPiercingFromAGunAtInfantryInTheOpenIsWorthNothing) {
  TwoTeams();
  Place(0, 2, 8, 1);
  SoldierInstance& s = S(0);
  g_units.weaponTypes[kRifle].weaponClass = 9;  // a gun
  Arm(0, 0, 4);
  s.stock[0][0] = 20;
  FirePlan plan;
  plan.slot = 0;
  plan.range = 12;
  plan.targetTeam = 0;
  plan.targetSide = 1;
  plan.targetSoldier = 0;
  plan.targetTile = uint16_t(S(0, 1).tile);
  plan.targetElement = S(0, 1).element;
  int32_t status = -1;
  EXPECT_EQ(sol_ChooseAmmo(T(0), s, plan, status), kFsOpenGround);
  EXPECT_EQ(status, kFsOpenGround);
  EXPECT_EQ(plan.ammoKind, 0);
  EXPECT_EQ(plan.targetTeam, -1);  // a refused plan loses its target
  EXPECT_EQ(plan.targetTile, 0xFFFF);

  // Behind a wall on that tile the same round is not refused for open ground.
  g_mapTiles[size_t(S(0, 1).tile)].element_types[0] = 1;
  plan.targetTeam = 0;
  plan.targetSoldier = 0;
  plan.targetTile = uint16_t(S(0, 1).tile);
  EXPECT_NE(sol_ChooseAmmo(T(0), s, plan, status), kFsOpenGround);
}

TEST_F(SolChoiceTest, ChoiceWithoutAnyUsableWeaponSaysWhy) {
  TwoTeams();
  SoldierInstance& s = S(0);
  // No weapon at all.
  EXPECT_EQ(sol_ChooseWeapon(T(0), s, 0), 0);
  EXPECT_EQ(s.fireStatus, kFsNoWeapon);
  // A broken weapon.
  Arm(0, 0, 4);
  g_units.weapons[4].flags |= kWpnMalfunctioned;
  EXPECT_EQ(sol_ChooseWeapon(T(0), s, 0), 0);
  EXPECT_EQ(s.fireStatus, kFsWeaponLost);
  // Running with a weapon that cannot fire on the move.
  g_units.weapons[4].flags = kWpnSetUp;
  EXPECT_EQ(sol_ChooseWeapon(T(0), s, 2), 0);
  EXPECT_EQ(s.fireStatus, kFsMoving);
}

}  // namespace

namespace {

TEST_F(SolChoiceTest, AreaFireAtATileWhereAFriendStandsIsRefused) {
  TwoTeams();
  TeamInstance& t = T(0);
  t.tile = S(0).tile;
  t.element = S(0).element;
  t.currentOrder.code = 14;  // Attack, at a point
  t.currentOrder.targetTeam = -1;
  Place(1, 9, 10);  // a friend in the target tile
  t.currentOrder.tile = S(1).tile;
  t.currentOrder.element = S(1).element;
  S(1).team = 1;
  Arm(0, 0, 4);
  S(0).stock[0][0] = 5;
  FirePlan candidate = S(0).fire;
  candidate.slot = 0;
  EXPECT_EQ(sol_ChooseTarget(t, S(0), candidate), kFsFiringArea);  // nobody there yet
  map_SetOccupant(S(1).tile, int8_t(S(1).element), 1, 0);
  candidate = S(0).fire;
  candidate.slot = 0;
  EXPECT_EQ(sol_ChooseTarget(t, S(0), candidate), kFsFriendlies);
  EXPECT_EQ(candidate.targetTile, 0xFFFF);
  map_ClearOccupant(S(1).tile, int8_t(S(1).element), 1);
}

}  // namespace
