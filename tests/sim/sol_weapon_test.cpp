/*
 * These tests cover what a soldier does with his weapon: whether he may fire, whether he saves
 * rounds, how long reloading and setting up take, and how a crew helps its gunner. Most start from
 * Rifleman(), change the one or two conditions under test and call the function directly. The
 * answer comes back in three places, the return value, the weapon slot's action and fireStatus,
 * and the tests check them together. Durations and chances are computed from a draw peeked at just
 * before the call, so no other draw may come between.
 */
#include <gtest/gtest.h>

#include "base/com.h"
#include "sim/sol.h"
#include "sim/sol_think.h"
#include "sim/sol_weapon.h"
#include "sim/wpn.h"
#include "tests/sim/sol_think_fixture.h"

namespace {

class SolWeaponTest : public SolThinkFixture {
 protected:
  // Soldier 0 of team 0 holding rifle 4 in slot 0 with the plan on it.
  SoldierInstance& Rifleman(int32_t teamClass = 7) {
    // The plan names weapon slot 0 and ammunition kind 0, so the tests below set his rounds
    // through stock[0][0]. Soldiers 1 and 2 are there to fill crew posts.
    MakeTeam(0, {0, 1, 2}, teamClass);
    T(0).membersPresent = 3;
    Arm(0, 0, 4);
    SoldierInstance& s = S(0);
    s.fire.slot = 0;
    s.fire.ammoKind = 0;
    s.body.experience = 512;  // (512 - experience) adds nothing to the durations
    Place(0, 5, 5);
    return s;
  }
};

TEST_F(SolWeaponTest, DisciplineFiresFreelyWithRoundsAndHoldsWhereTheRulesSaySo) {
  SoldierInstance& s = Rifleman();
  WeaponInstance& w = g_units.weapons[4];
  const int32_t rate = wpn_FiringRate(kRifle);
  ASSERT_GT(rate, 0);
  int32_t status = 0;

  // Stock is counted in clips of five, so the division turns rounds into clips and the 1 makes up
  // for rounding down. At a rate of 6 this gives 12 / 5 + 1 = 3 clips, or 15 rounds, enough for
  // two bursts of 6.
  s.stock[0][0] = int16_t(2 * rate / 5 + 1);  // at least two bursts' worth of rounds
  // The clock stands at 1000, so the order is long past and the freedom to fire after an order
  // change does not apply.
  T(0).orderStartTick = 0;
  const int32_t seed = rnd_GetSeed();
  EXPECT_EQ(sol_FireDiscipline(s, w, kRifle, s.fire, status), 1);
  EXPECT_EQ(rnd_GetSeed(), seed);  // no draw

  s.stock[0][0] = 0;
  // Having no rounds gives -1, which keeps it apart from the 0 of a soldier who has rounds but
  // saves them.
  EXPECT_EQ(sol_FireDiscipline(s, w, kRifle, s.fire, status), -1);
  EXPECT_EQ(status, kFsNoAmmo);

  // Short of rounds beyond the near economy range: a veteran always saves them (the draw is
  // made, and a hold gives 23), a recruit never does.
  s.stock[0][0] = 1;
  s.fire.range = 150;
  status = 0;
  EXPECT_EQ(sol_FireDiscipline(s, w, kRifle, s.fire, status), 0);
  EXPECT_EQ(status, kFsSavingAmmo);
  s.body.experience = 0;
  EXPECT_EQ(sol_FireDiscipline(s, w, kRifle, s.fire, status), 1);
  // Right after an order change he fires whatever the rounds.
  s.body.experience = 512;
  T(0).orderStartTick = sim_TickState().clock - 50;
  EXPECT_EQ(sol_FireDiscipline(s, w, kRifle, s.fire, status), 1);
}

// With one grenade left, remainders 0 and 1 of the draw by five throw it, and 2, 3 and 4 hold it
// back.
TEST_F(SolWeaponTest, GrenadesAreThrownOnlyWhenTheDrawDoesNotExceedTheRoundsLeft) {
  SoldierInstance& s = Rifleman();
  Arm(0, 3, 1);
  s.fire.slot = kGrenadeSlot;
  s.fire.ammoKind = 1;
  s.stock[kGrenadeSlot][1] = 1;
  T(0).orderStartTick = 0;
  WeaponInstance& w = g_units.weapons[1];
  g_units.weaponTypes[1].clipSize = 1;  // one round per unit: one grenade left
  const int32_t r = sol_RoundsFor(w, s, s.fire, 1);
  ASSERT_EQ(r, 1);
  // With two bursts' worth or more he would fire without a draw, and the loop below would test
  // nothing.
  ASSERT_LT(r / wpn_FiringRate(1), 2);
  int thrown = 0;
  for (int i = 0; i < 20; ++i) {
    // Each call uses up one draw, so the peek is repeated inside the loop and the outcome changes
    // from pass to pass.
    const int32_t draw = NextDraws(1)[0];
    int32_t status = 0;
    const int32_t result = sol_FireDiscipline(s, w, 1, s.fire, status);
    EXPECT_EQ(result, draw % 5 > r ? 0 : 1);
    EXPECT_EQ(status, result ? 0 : kFsSavingAmmo);
    thrown += result;
  }
  // The seed is pinned, so these two bounds cannot fail by bad luck. They show that both outcomes
  // came up in the twenty tries.
  EXPECT_GT(thrown, 0);
  EXPECT_LT(thrown, 20);
}

// The factor depends on the team class, the soldier's post and whether a loader is helping. With b
// = 32, the helped anti-tank weapon takes 2 * 32 / 3 = 21 ticks and the vehicle gunner with a
// loader post 3 * 32 / 2 = 48.
TEST_F(SolWeaponTest, ReloadTimeFollowsTheTeamAndItsCrew) {
  struct Case {
    int32_t teamClass;
    bool vehicle, gunner, loaderPost, loaderLoading, antiTankWeapon;
    int32_t numerator, denominator;  // of the base time b
  } cases[] = {
      {7, false, false, true, false, false, 1, 1},  // infantry
      {5, false, false, true, true, true, 2, 3},    // anti-tank weapon with the loader helping
      {5, false, false, true, false, false, 2, 1},  // other weapon without him
      {1, true, true, false, false, false, 3, 1},   // vehicle gunner without a loader post
      {1, true, true, true, false, false, 3, 2},    // vehicle gunner with one
      {1, true, false, true, false, false, 2, 1},   // another vehicle crewman
  };
  for (const Case& c : cases) {
    SoldierInstance& s = Rifleman(c.teamClass);
    TeamInstance& t = T(0);
    g_units.vehicles[0].assign(1, VehicleInstance{});
    // 255 stands for no vehicle. Every condition is written in each case, because the weapon type
    // and the other soldiers' slots keep their values from the case before.
    t.body.vehicle = c.vehicle ? 0 : 255;
    t.roles[1] = c.gunner ? 0 : 2;
    t.roles[2] = c.loaderPost ? 1 : -1;
    S(1).slots[kWeaponSlot].code = c.loaderLoading ? kActionLoader : kActionRest;
    g_units.weaponTypes[kRifle].weaponClass = c.antiTankWeapon ? 4 : 0;
    // The fixture's reload time is 30, so b runs from 30 to 34.
    const int32_t b = NextDraws(1)[0] % 5 + 30;
    sol_StartReload(s, kRifle);
    EXPECT_EQ(s.slots[kWeaponSlot].code, kActionReload);
    // The multiplication comes first, as the rounding depends on it: 3 * 33 / 2 is 49, while 33 /
    // 2 * 3 would be 48.
    EXPECT_EQ(s.slots[kWeaponSlot].duration, c.numerator * b / c.denominator) << c.teamClass;
    EXPECT_EQ(s.fireStatus, kFsLoading);
  }
  g_units.vehicles[0].clear();
}

// Two of the five men are missing, and the reload grows by three times that share of b. With b =
// 32 the extra is 3 * 32 * 2 / 5 = 38, giving 70 ticks.
TEST_F(SolWeaponTest, GunCrewShortOfMenReloadsSlower) {
  SoldierInstance& s = Rifleman(15);
  TeamInstance& t = T(0);
  g_units.vehicles[0].assign(1, VehicleInstance{});
  t.body.vehicle = 0;
  g_units.teamTypes[0][0].fullStrength = 5;
  t.membersPresent = 3;
  const int32_t b = NextDraws(1)[0] % 5 + 30;
  sol_StartReload(s, kRifle);
  EXPECT_EQ(s.slots[kWeaponSlot].duration, b + 3 * b * 2 / 5);
  // In the battle's first 30 ticks a change of ammunition kind takes 2 ticks.
  sim_TickState().clock = 10;
  // The weapon last fired kind 1 while the plan asks for kind 0, which makes this a change of
  // kind. The reload also records the new kind, so lastFired ends at 0.
  g_units.weapons[4].lastFired = 1;
  sol_StartReload(s, kRifle);
  EXPECT_EQ(s.slots[kWeaponSlot].duration, 2);
  EXPECT_EQ(g_units.weapons[4].lastFired, 0);
  g_units.vehicles[0].clear();
}

TEST_F(SolWeaponTest, EmptyPersonalWeaponReloadsOnlyAtRangeEightOrMore) {
  SoldierInstance& s = Rifleman();
  WeaponInstance& w = g_units.weapons[4];
  w.ammoInClip = 0;
  s.stock[0][0] = 3;
  s.fire.range = 7;
  EXPECT_EQ(sol_OperateWeapon(s), 1);
  EXPECT_EQ(s.fireStatus, kFsMoving);
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionRest);
  EXPECT_EQ(s.fire.ammoKind, 255);  // resting took up the weapon's loaded kind: none
  // The rest above overwrote the planned kind with 255. Without putting 0 back, the plan would no
  // longer point at the rounds in stock[0][0].
  s.fire.ammoKind = 0;
  s.fire.range = 8;
  EXPECT_EQ(sol_OperateWeapon(s), 1);
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionReload);
  // The range still allows a reload, so the missing rounds alone decide. The call returns 1 here
  // too, and only the status tells the outcomes apart.
  s.stock[0][0] = 0;
  EXPECT_EQ(sol_OperateWeapon(s), 1);
  EXPECT_EQ(s.fireStatus, kFsNoAmmo);
}

TEST_F(SolWeaponTest, WeaponNotSetUpIsSetUpOnlyWhileHolding) {
  SoldierInstance& s = Rifleman();
  WeaponInstance& w = g_units.weapons[4];
  // The fixture hands out every weapon already set up, so the flag has to be taken away first.
  w.flags &= ~kWpnSetUp;
  g_units.weaponTypes[kRifle].needsSetup = 40;
  s.legMode = kSeekOnRoute;
  EXPECT_EQ(sol_OperateWeapon(s), 1);
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionRest);
  s.legMode = kSeekHolding;
  // The peek comes after the first call because resting draws too. The draw adds 0 or 1 to the
  // type's setup time, giving 40 or 41 ticks.
  const int32_t draw = NextDraws(1)[0];
  EXPECT_EQ(sol_OperateWeapon(s), 1);
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionSettingUp);
  EXPECT_EQ(s.slots[kWeaponSlot].duration, draw % 2 + 40);
  EXPECT_EQ(s.fireStatus, kFsSettingUp);
}

// The quarter is rounded down before it is subtracted: b = 33 gives 33 - 8 = 25, not the 24 of 33
// * 3 / 4.
TEST_F(SolWeaponTest, LoaderAtWorkCutsTheTeamWeaponsActionByAQuarter) {
  SoldierInstance& s = Rifleman();
  TeamInstance& t = T(0);
  t.roles[1] = 0;
  t.roles[2] = 1;
  WeaponInstance& w = g_units.weapons[4];
  w.second = 0;  // the team's own weapon
  // An empty clip with rounds in stock and a range above 8 leads to a reload, so both passes time
  // the same action and differ only in the loader.
  w.ammoInClip = 0;
  s.stock[0][0] = 3;
  s.fire.range = 20;
  for (bool loading : {false, true}) {
    S(1).slots[kWeaponSlot].code = loading ? kActionLoader : kActionRest;
    const int32_t b = NextDraws(1)[0] % 5 + 30;
    EXPECT_EQ(sol_OperateWeapon(s), 1);
    EXPECT_EQ(s.slots[kWeaponSlot].duration, loading ? b - b / 4 : b);
  }
}

// Two of nine ticks have passed. The unchanged seed shows that the running action is kept before
// anything is drawn, so an early think does not disturb later chances.
TEST_F(SolWeaponTest, AnActionUnderWayIsKeptWhenTheThinkComesEarly) {
  SoldierInstance& s = Rifleman();
  s.slots[kWeaponSlot].code = kActionFire;
  s.slots[kWeaponSlot].elapsed = 2;
  s.slots[kWeaponSlot].duration = 9;
  const int32_t seed = rnd_GetSeed();
  EXPECT_EQ(sol_ExecuteAction(s), 1);
  EXPECT_EQ(s.slots[kWeaponSlot].code, kActionFire);
  EXPECT_EQ(s.slots[kWeaponSlot].duration, 9);
  EXPECT_EQ(rnd_GetSeed(), seed);
}

// Tile 40 is a target in all four cases, yet the defend order, 11, still reports no target. With
// the move order, 13, the same tile is enough once he is neither moving nor prone.
TEST_F(SolWeaponTest, FiringIsRefusedWithTheReasonInTheStatus) {
  SoldierInstance& s = Rifleman();
  TeamInstance& t = T(0);
  t.currentOrder.code = 13;  // Move to
  t.currentOrder.tile = 40;
  struct Case {
    int32_t activity;
    int32_t moving;
    uint8_t stance;
    int32_t status;
  } cases[] = {
      {13, 1, 0, kFsMovingProne},
      {2, 0, 1, kFsBroken},
      {3, 0, 1, kFsBroken},
      {11, 0, 1, kFsNoTarget},
  };
  for (const Case& c : cases) {
    t.currentOrder.code = c.activity;
    s.stance = c.stance;
    // Clearing the status keeps the reason from the case before from passing for this one's.
    s.fireStatus = 0;
    EXPECT_EQ(sol_MayFire(t, s, c.moving), 0);
    EXPECT_EQ(s.fireStatus, c.status) << c.activity;
  }
  t.currentOrder.code = 13;
  s.stance = 1;
  EXPECT_EQ(sol_MayFire(t, s, 0), 1);
  // Without a target team or tile there is nothing to fire at.
  t.currentOrder.tile = -1;
  EXPECT_EQ(sol_MayFire(t, s, 0), 0);
  EXPECT_EQ(s.fireStatus, kFsNoTarget);
}

// He fires when the draw divides by three. The hold applies at a counter of 6 and no longer at 11,
// where suppression is ignored.
TEST_F(SolWeaponTest, SuppressedSoldierNearAnEnemyFiresOneThinkInThree) {
  SoldierInstance& s = Rifleman();
  TeamInstance& t = T(0);
  t.currentOrder.code = 13;
  t.currentOrder.tile = 40;
  s.stance = 1;
  s.condition = kCondSuppressed;
  s.counter = 6;
  int fired = 0;
  for (int i = 0; i < 30; ++i) {
    const int32_t draw = NextDraws(1)[0];
    const uint8_t r = sol_MayFire(t, s, 0);
    EXPECT_EQ(r, draw % 3 == 0 ? 1 : 0);
    if (!r) {
      EXPECT_EQ(s.fireStatus, kFsSuppressed);
    }
    fired += r;
  }
  EXPECT_GT(fired, 0);
  EXPECT_LT(fired, 30);
  // Farther off, the condition does not hold him back.
  s.counter = 11;
  EXPECT_EQ(sol_MayFire(t, s, 0), 1);
}

}  // namespace

namespace {

// Soldier 3 has no post, so he acts as ammunition bearer. All three helpers stand within four
// elements of the gunner, close enough to help.
TEST_F(SolWeaponTest, HelpersCopyTheGunnersActionByTheirPost) {
  TeamInstance& t = MakeTeam(0, {0, 1, 2, 3}, 11);
  t.roles[1] = 0;  // gunner
  t.roles[2] = 1;  // loader
  t.roles[3] = 2;  // spotter
  Arm(0, 0, 4);
  S(0).stock[0][0] = 4;
  Place(0, 5, 5);
  Place(1, 6, 5);
  Place(2, 8, 5);
  Place(3, 9, 5);
  ActionSlot& gunner = S(0).slots[kWeaponSlot];
  gunner.code = kActionFire;
  gunner.duration = 8;
  gunner.elapsed = 3;
  struct Case {
    int16_t soldier;
    int32_t code;
  } busy[] = {{1, kActionLoader}, {2, kActionSpotter}, {3, kActionAmmo}};
  for (const Case& c : busy) {
    SoldierInstance& s = S(c.soldier);
    s.fire.slot = 1;
    EXPECT_EQ(sol_Assist(s), 1);
    EXPECT_EQ(s.slots[kWeaponSlot].code, c.code);
    // Both duration and elapsed are copied, so the helper has the same 5 ticks left and finishes
    // together with the gunner.
    EXPECT_EQ(s.slots[kWeaponSlot].duration, 8);
    EXPECT_EQ(s.slots[kWeaponSlot].elapsed, 3);
    // 255 means he has no weapon of his own in use while he helps, so the slot set above must be
    // gone.
    EXPECT_EQ(s.fire.slot, 255);
    EXPECT_EQ(s.fireStatus, kFsAssisting);
  }
  // A resting gunner ready to fire: the loader and the bearer rest with him.
  gunner.code = kActionRest;
  EXPECT_EQ(sol_Assist(S(1)), 1);
  EXPECT_EQ(S(1).slots[kWeaponSlot].code, kActionRest);
  // Out of rounds he needs no spotter and nobody brings him anything to help with.
  S(0).stock[0][0] = 0;
  // The spotter's slot still holds the copied action from the loop, so it is emptied before he is
  // asked again.
  S(2).slots[kWeaponSlot] = ActionSlot{};
  EXPECT_EQ(sol_Assist(S(2)), 0);
  EXPECT_EQ(sol_Assist(S(3)), 0);
  // Too far from the gunner to help.
  Place(3, 5, 12);  // 14 half-elements away
  gunner.code = kActionFire;
  EXPECT_EQ(sol_Assist(S(3)), 0);
}

}  // namespace

namespace {

// The crew fires only if the gun has smoke loaded, the threat lies in a direction the team watches
// and the vehicle has not fired smoke yet. The test allows all of this once, then takes away one
// condition at a time.
TEST_F(SolWeaponTest, VehicleCrewFiresOneSmokeRoundTowardAWatchedThreat) {
  TeamInstance& t = MakeTeam(0, {0}, 1);
  g_units.vehicles[0].assign(1, VehicleInstance{});
  VehicleInstance& v = g_units.vehicles[0][0];
  t.body.vehicle = 0;
  t.scanMask = 1u << 2;  // east
  Place(0, 21, 21);
  v.tile = S(0).tile;
  v.element = S(0).element;
  v.threatDirection = 32;
  WeaponType& type = g_units.weaponTypes[kRifle];
  for (int b = 0; b < 4; ++b) {
    // Each ammunition kind has its own column in the range bands, and the fixture fills only kind
    // 0. Smoke needs a reach of its own to be fired.
    type.bandLimit[b][kAmmoSmoke] = int16_t(50 * (b + 1));
    type.bandValue[b][kAmmoSmoke] = 10;
  }
  WeaponInstance& gun = g_units.weapons[7];
  gun.vehicle = 0;
  gun.mount = 1;
  gun.gun = 0;
  gun.flags = kWpnSetUp | kWpnLoaded;
  gun.ammoLoaded = kAmmoSmoke;
  S(0).weapons[0] = 7;
  // The plan is a separate copy, while the checks below read the soldier's own plan, which the
  // call must have filled in.
  FirePlan plan = S(0).fire;
  EXPECT_EQ(sol_WeaponUpkeep(t, S(0), plan, 0), 1);
  EXPECT_EQ(v.smokeFired, 1);
  EXPECT_EQ(S(0).slots[kWeaponSlot].code, kActionFire);
  EXPECT_EQ(S(0).fire.ammoKind, kAmmoSmoke);
  EXPECT_EQ(S(0).fire.slot, 0);
  EXPECT_EQ(S(0).fire.targetTile, uint16_t(v.tile + 1));  // one tile east
  // Once is enough; and a threat the team does not watch gets no smoke either.
  S(0).slots[kWeaponSlot] = ActionSlot{};
  EXPECT_EQ(sol_WeaponUpkeep(t, S(0), plan, 0), 0);
  // Taking back the smoke mark leaves the watched direction as the only reason for the second
  // refusal.
  v.smokeFired = 0;
  t.scanMask = 1u << 6;
  EXPECT_EQ(sol_WeaponUpkeep(t, S(0), plan, 0), 0);
  g_units.vehicles[0].clear();
}

}  // namespace

namespace {

// The cases straddle each limit. Class 11 holds fire at 260 and fires at 240, class 7 changes
// between 130 and 110, and class 6 between 70 and 55. Against an enemy with order 11, class 7
// still holds at 60, so the limit also depends on what the enemy is doing. Once the team has been
// seen, it fires even at 300.
TEST_F(SolWeaponTest, UnseenDefendersHoldFireAtInfantryBeyondTheirTeamsRange) {
  struct Case {
    int32_t teamClass;
    uint8_t seen;
    int32_t enemyActivity;
    int16_t distance;
    uint8_t fires;
  } cases[] = {
      {11, 0, 13, 260, 0}, {11, 0, 13, 240, 1}, {7, 0, 15, 130, 0}, {7, 0, 15, 110, 1},
      {6, 0, 13, 70, 0},   {6, 0, 13, 55, 1},   {7, 0, 11, 60, 0},  {7, 1, 11, 300, 1},
  };
  for (const Case& c : cases) {
    SoldierInstance& s = Rifleman(c.teamClass);
    TeamInstance& t = T(0);
    TeamInstance& q = MakeTeam(0, {0}, 7, 1);
    q.currentOrder.code = c.enemyActivity;
    t.visibility = c.seen;
    t.currentOrder.code = 11;  // Defend at
    t.currentOrder.targetTeam = 0;
    t.currentOrder.targetSide = 1;
    s.stance = 1;
    // The contact supplies the distance the decision uses, so it is set after both teams exist.
    Contact(0, 0, c.distance);
    s.fireStatus = 0;
    EXPECT_EQ(sol_MayFire(t, s, 0), c.fires) << c.teamClass << " at " << c.distance;
    EXPECT_EQ(s.fireStatus, c.fires ? 0 : kFsAmbushing);
  }
}

}  // namespace
