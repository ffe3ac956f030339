// Fire plans: the target's geometry, the fire solution, the hit chance of a shot and plan values.
#include "sim/sol_plan.h"

#include "base/com.h"
#include "sim/wpn.h"
#include "tests/sim/fire_fixture.h"

namespace {

// Checks how a fire plan is filled in and judged: the target's geometry, the mode, hit chance and
// effect, and the value of the plan. Most tests take a plan from Arm, change one input and compare
// the result with a baseline or with the wpn_ functions. sol_ShotHitChance also writes to its
// arguments: the soldier remembers the tile and team he aimed at, and the plan can lose its
// steadiness. The order of calls within a test therefore matters, and repeated calls with equal
// arguments may differ.
class SolPlanTest : public FireFixture {
 protected:
  // Soldier 0 of side 0 aims the rifle at tile 40 (no target team) from tile 10.
  FirePlan& RifleAtTile(int16_t tile = 40) {
    Place(0, 4, 4);
    FirePlan& p = Arm(0, 1, 0);
    p.targetTile = uint16_t(tile);
    p.targetElement = 5;
    // Range and steadiness are set by hand, so the hit chance tests do not depend on
    // sol_SetPlanGeometry.
    p.range = 50;
    p.aimSteadiness = 300;
    return p;
  }
};

TEST_F(SolPlanTest, NoAmmunitionGivesNothingAndDrawsNothing) {
  FirePlan& p = RifleAtTile();
  p.ammoKind = 255;
  // An unchanged seed shows that the function returns before its random draw; an extra draw would
  // shift every later random result.
  const int32_t seed = rnd_GetSeed();
  EXPECT_EQ(sol_ShotHitChance(S(0), p), 0);
  EXPECT_EQ(rnd_GetSeed(), seed);
  // The stale 77 proves that the zeros are written by the call and were not there before.
  p.hitChance = p.effect = 77;
  sol_UpdateFireSolution(S(0), 1, p);
  EXPECT_EQ(p.hitChance, 0);
  EXPECT_EQ(p.effect, 0);
}

TEST_F(SolPlanTest, HitChanceDrawsOnceAndTheSameTileAgainAimsBetter) {
  FirePlan& p = RifleAtTile();
  // Takes one draw from seed 99 to learn which seed a single draw leaves behind, then rewinds for
  // the real call.
  rnd_SetSeed(99);
  rnd_Next();
  const int32_t afterOne = rnd_GetSeed();
  rnd_SetSeed(99);
  const int32_t first = sol_ShotHitChance(S(0), p);
  EXPECT_EQ(rnd_GetSeed(), afterOne);
  EXPECT_EQ(S(0).lastTargetTile, 40);
  EXPECT_EQ(S(0).targetTeam, -1);
  const int32_t second = sol_ShotHitChance(S(0), p);
  EXPECT_GT(second, first);
  p.targetTile = 41;  // a new spot loses the bonus again
  // This call uses a later draw than the first and still gives the same chance, so without
  // suppression the draw does not show in the result.
  EXPECT_EQ(sol_ShotHitChance(S(0), p), first);
  EXPECT_EQ(S(0).lastTargetTile, 41);
}

TEST_F(SolPlanTest, InfluenceAtTheShootersBlockUnsettlesInfantryAim) {
  FirePlan& p = RifleAtTile();
  g_mapBlocks[0].suppression[0] = 100;  // tile 10 lies in block 0; above every draw mod 100
  sol_ShotHitChance(S(0), p);
  EXPECT_EQ(p.aimSteadiness, 0);
  g_mapBlocks[0].suppression[0] = 0;
  // The call above wrote 0 into the plan itself, so the steadiness must be set again. With
  // suppression 0 no draw can fall below it and 300 stays.
  p.aimSteadiness = 300;
  sol_ShotHitChance(S(0), p);
  EXPECT_EQ(p.aimSteadiness, 300);
}

TEST_F(SolPlanTest, StateAndMovementLowerTheChance) {
  FirePlan& p = RifleAtTile();
  S(0).lastTargetTile = 40;  // every call below gets the same-tile bonus
  const int32_t fit = sol_ShotHitChance(S(0), p);
  struct Case {
    const char* what;
    int32_t health;
    uint8_t condition, morale;
    int32_t legAction;
  } cases[] = {
      {"wounded", kWounded, kCondGood, kMoraleNormal, 1},
      {"stunned and routed", kHealthy, kCondStunned, kMoraleRouted, 1},
      {"moving", kHealthy, kCondGood, kMoraleNormal, 20},
      {"running", kHealthy, kCondGood, kMoraleNormal, 21},
  };
  for (const Case& c : cases) {
    // All four inputs are written for each case, so nothing carries over from the one before.
    S(0).health = c.health;
    S(0).condition = c.condition;
    S(0).moraleState = c.morale;
    S(0).slots[0].code = c.legAction;
    EXPECT_LT(sol_ShotHitChance(S(0), p), fit) << c.what;
  }
  // Health, condition and leg action go back to the baseline, leaving morale as the only
  // difference from fit.
  S(0).health = kHealthy;
  S(0).condition = kCondGood;
  S(0).moraleState = kMoraleBerserk;
  S(0).slots[0].code = 1;
  EXPECT_GT(sol_ShotHitChance(S(0), p), fit);
}

TEST_F(SolPlanTest, UnsteadyFirstShotAtANewTeamIsPenalised) {
  FirePlan& p = RifleAtTile();
  p.targetTeam = 0;
  p.targetSide = 1;
  T(0, 1).tile = 40;
  p.aimSteadiness = 0;
  S(0).targetTeam = -1;
  const int32_t fresh = sol_ShotHitChance(S(0), p);
  EXPECT_EQ(S(0).targetTeam, 0);
  EXPECT_EQ(S(0).lastTargetTile, 40);
  // The first call has stored both the team and the tile, so this shot is new to neither.
  const int32_t known = sol_ShotHitChance(S(0), p);
  EXPECT_GT(known, fresh);
}

TEST_F(SolPlanTest, FireSolutionPicksTheModeThatReaches) {
  Place(0, 4, 4);
  FirePlan& direct = Arm(0, 1, 0);
  direct.targetTile = 40;
  direct.range = 150;
  sol_UpdateFireSolution(S(0), 1, direct);
  EXPECT_EQ(direct.fireMode, 0);
  EXPECT_GT(direct.hitChance, 0);
  EXPECT_EQ(direct.effect, wpn_BandValue(1, 0, 150));

  FirePlan& indirect = Arm(0, 2, 1);
  indirect.targetTile = 40;
  indirect.range = 150;
  // Weapon type 2 gets mode 1 at the same range of 150 at which type 1 fired in mode 0.
  sol_UpdateFireSolution(S(0), 2, indirect);
  EXPECT_EQ(indirect.fireMode, 1);
  EXPECT_EQ(indirect.effect, 200);

  FirePlan& far = Arm(0, 1, 0);
  far.range = 450;  // beyond the last band
  sol_UpdateFireSolution(S(0), 1, far);
  EXPECT_EQ(far.hitChance, 0);
  EXPECT_EQ(far.effect, 0);
}

TEST_F(SolPlanTest, GeometryOfASoldierTargetReadsHisTableTowardTheShooter) {
  Place(0, 0, 0);
  Place(0, 8, 0, 1);  // two tiles east
  SoldierInstance& x = S(0, 1);
  for (int d = 0; d < 10; ++d) {
    // The soldier's cover array is read as the plan's protection and his protection array as its
    // cover. Distinct values per facing show which table and which entry was read: facing 6 gives
    // 106 and 206.
    x.cover[d] = 100 + d;
    x.protection[d] = 200 + d;
  }
  FirePlan& p = Arm(0, 1, 0);
  p.targetSoldier = 0;
  p.targetSide = 1;
  p.targetTile = uint16_t(x.tile);
  p.targetElement = x.element;
  sol_SetPlanGeometry(S(0), p);
  EXPECT_EQ(p.range, 16);     // eight elements
  EXPECT_EQ(p.direction, 6);  // the shooter lies west of the target
  EXPECT_EQ(p.targetProtection, 106);
  EXPECT_EQ(p.targetCover, 206);

  FirePlan none = p;
  // Tile 0xFFFF means no target tile; the geometry call must then leave the plan's range alone.
  none.targetTile = 0xFFFF;
  none.range = 3;
  sol_SetPlanGeometry(S(0), none);
  EXPECT_EQ(none.range, 3);
}

TEST_F(SolPlanTest, GeometryOfAVehicleTargetReadsItsProtectionAndItsCoverWithArmour) {
  Place(0, 0, 0);
  VehicleInstance& v = AddTank(1);
  g_units.vehicleTypes[0].mounts = 1;
  // The same armour in every class makes the sum independent of which side of the tank faces the
  // shooter.
  for (int c = 0; c < 7; ++c) g_units.vehicleTypes[0].mount[0].armour[c][1] = 20;
  for (int d = 0; d < 10; ++d) {
    v.cover[d] = 300 + d;            // protection
    v.extraProtection[d] = 100 + d;  // cover
  }
  FirePlan& p = Arm(0, 1, 0);
  p.targetVehicle = 0;
  p.targetSide = 1;
  p.targetTile = uint16_t(v.tile);
  p.targetElement = v.element;
  sol_SetPlanGeometry(S(0), p);
  ASSERT_LT(p.direction, 8);
  EXPECT_EQ(p.targetProtection, 300 + p.direction);
  // Cover adds the armour to the vehicle's own table: for direction 3 it would be 103 + 20 = 123.
  EXPECT_EQ(p.targetCover, 100 + p.direction + 20);
}

TEST_F(SolPlanTest, PlanValues) {
  FirePlan p = RifleAtTile();
  p.ammoKind = 3;  // smoke
  EXPECT_EQ(sol_PlanValue(T(0), S(0), 1, p), 512);

  p.ammoKind = 0;
  p.hitChance = 50;
  p.effect = 250;
  p.targetSoldier = 1;
  p.targetSide = 1;
  // Order code 14 lifts this rule; the same chance of 50 then gets a value in the checks below.
  EXPECT_EQ(sol_PlanValue(T(0), S(0), 1, p), 0) << "a poor shot at a soldier outside an attack";
  T(0).newOrder.code = 14;
  // Without a target team a soft-target weapon is valued as fire at an area.
  EXPECT_EQ(sol_PlanValue(T(0), S(0), 1, p), wpn_FireValue(1, p.range, 2, 0));
  g_units.weaponTypes[1].antiVehicle = 1;
  EXPECT_EQ(sol_PlanValue(T(0), S(0), 1, p), wpn_FireValue(1, p.range, 1, 0));
  T(0).currentOrder.code = 16;  // an assault fires at the area again
  EXPECT_EQ(sol_PlanValue(T(0), S(0), 1, p), wpn_FireValue(1, p.range, 2, 0));
  // If both kinds of target had the same value, the checks above could not tell them apart.
  ASSERT_NE(wpn_FireValue(1, p.range, 1, 0), wpn_FireValue(1, p.range, 2, 0));

  g_units.weaponTypes[1].flags = 0x01;  // valued against soft targets

  p.targetSoldier = -1;
  p.hitChance = 300;
  p.targetTeam = 0;  // an infantry team
  // The value must be positive here, or the zero expected below for a plan without effect would
  // prove nothing.
  ASSERT_GT(wpn_FireValue(1, p.range, 0, 0), 0);
  EXPECT_EQ(sol_PlanValue(T(0), S(0), 1, p), wpn_FireValue(1, p.range, 0, 0));
  p.effect = 0;
  EXPECT_EQ(sol_PlanValue(T(0), S(0), 1, p), 0);
}

TEST_F(SolPlanTest, HeatTipRoundsAtNoVehicleAreHalved) {
  // The range of 50 lies inside the first band, which ends at 100, so this kind of round has a
  // value to halve.
  SetBands(g_units.weaponTypes[1], 2, {100, 200, 300, 400}, {300, 250, 200, 150});
  g_units.weaponTypes[1].flags = 0x01;  // valued against soft targets
  FirePlan p = RifleAtTile();
  p.ammoKind = 2;
  p.hitChance = 300;
  p.effect = 250;
  p.targetTeam = 0;
  p.targetSide = 1;
  const int32_t full = wpn_FireValue(1, p.range, 0, 2);
  // With a full value of 1 or less, integer halving would give 0 and the comparison would say
  // little.
  ASSERT_GT(full, 1);
  EXPECT_EQ(sol_PlanValue(T(0), S(0), 1, p), full / 2);
}

}  // namespace
