// Soldier actions performed: aim and fire, bursts and clips, exertion, the ready count of a
// holding team, repairs and the strength curve.
#include <cstring>

#include "data/db.h"
#include "base/com.h"
#include "sim/sim_tick.h"
#include "sim/sol_action.h"
#include "sim/sol_choice.h"
#include "sim/team_position.h"
#include "tests/sim/fire_fixture.h"

namespace {

class SolActionTest : public FireFixture {
 protected:
  void SetUp() override {
    FireFixture::SetUp();
    // The fatigue table is global, so it is saved here and TearDown copies it back for other
    // tests.
    std::memcpy(savedFatigue_, ActionFatigueTable, sizeof savedFatigue_);
    // A flat cost of 1 keeps the expected values independent of the table's real contents. Action
    // 21 gets 16 so that its exertion can be worked out below.
    for (int c = 0; c < kSoldierActionCodes; ++c) ActionFatigueTable[c] = 1;
    ActionFatigueTable[21] = 16;
    g_elementTypes.assign(1, ElementType{});
    Place(0, 0, 0);
    // Types 0 and 1 are fired from the stock; a rifle of its own type 3 in pool entry 3.
    g_units.weaponTypes.push_back(g_units.weaponTypes[1]);
    // The new entry is addressed as number 3, so the base fixture must have left exactly three
    // weapons in the pool.
    g_units.weapons.push_back(WeaponInstance{});
    g_units.weapons[3].index = 3;
    g_units.weapons[3].weaponType = 3;
    g_units.weapons[3].owner = 0;
    Arm(0, 3, 0);
  }
  void TearDown() override {
    std::memcpy(ActionFatigueTable, savedFatigue_, sizeof savedFatigue_);
    g_elementTypes.clear();
    FireFixture::TearDown();
  }
  // Fills the slot and performs the action at once, without the scheduler. Slot 0 is the legs and
  // slot 1 the hands; the duration counts towards exertion.
  void Perform(int32_t slot, int32_t code, int32_t duration = 10) {
    S(0).slots[slot].code = code;
    S(0).slots[slot].duration = duration;
    sol_PerformAction(nullptr, &S(0), slot);
  }
  int32_t savedFatigue_[kSoldierActionCodes] = {};
};

TEST_F(SolActionTest, AimsSteadyTheAimAndOtherActionsOfInfantryLoseIt) {
  // Each further aim adds less: 50, then 45, then 40.
  const int32_t want[] = {50, 95, 135};
  for (int32_t w : want) {
    Perform(1, 11);
    EXPECT_EQ(S(0).fire.aimSteadiness, w);
  }
  Perform(0, 1);  // a rest of the legs keeps it
  EXPECT_EQ(S(0).fire.aimSteadiness, 135);
  // Given a value first, so that the reset by the next action can be seen.
  S(0).fire.aimCount = 3;
  Perform(1, 1);  // a rest of the hands does not
  EXPECT_EQ(S(0).fire.aimSteadiness, 0);
  EXPECT_EQ(S(0).fire.aimCount, 0);
  EXPECT_EQ(S(0).exertion, 0);
}

TEST_F(SolActionTest, ABurstFiresNoMoreThanTheClipHoldsPlusTheChamber) {
  WeaponType& rifle = g_units.weaponTypes[3];
  rifle.roundsPerBurst = 3;
  WeaponInstance& w = g_units.weapons[3];
  // One round in the clip and one in the chamber make two, short of the burst of three, so both
  // are fired. ammoLoaded holds the kind of round chambered, and 255 means the chamber is empty.
  w.ammoInClip = 1;
  w.ammoLoaded = 0;
  w.flags = kWpnLoaded;
  Perform(1, 12);
  EXPECT_EQ(w.ammoInClip, 0);
  EXPECT_EQ(w.ammoLoaded, 255);
  EXPECT_EQ(w.lastFired, 0);
  EXPECT_EQ(w.flags & kWpnLoaded, 0u);

  w.ammoInClip = 5;
  w.ammoLoaded = 0;
  Perform(1, 12);
  EXPECT_EQ(w.ammoInClip, 3) << "three rounds: one chambered and two from the clip";
  EXPECT_EQ(w.ammoLoaded, 0);
}

TEST_F(SolActionTest, SingleLoadWeaponIsEmptiedByItsHighExplosiveShot) {
  WeaponType& rifle = g_units.weaponTypes[3];
  rifle.flags = kWeapFlagLoadSingly;
  rifle.roundsPerBurst = 1;
  WeaponInstance& w = g_units.weapons[3];
  // Four rounds are in the clip when the high-explosive round, kind 1, is fired; the shot clears
  // the clip instead of taking one round from it.
  w.ammoInClip = 4;
  w.ammoLoaded = 1;
  S(0).fire.ammoKind = 1;
  Perform(1, 12);
  EXPECT_EQ(w.ammoInClip, 0);
  // The reload takes one of these two rounds from the stock and puts it straight into the chamber.
  S(0).stock[0][1] = 2;
  Perform(1, 15);  // a reload into HE stays empty in the clip
  EXPECT_EQ(w.ammoInClip, 0);
  EXPECT_EQ(w.ammoLoaded, 1);
  EXPECT_EQ(S(0).stock[0][1], 1);
  EXPECT_NE(w.flags & kWpnLoaded, 0u);
}

TEST_F(SolActionTest, ReloadWithoutRoundsOnlyWritesTheMessage) {
  WeaponInstance& w = g_units.weapons[3];
  w.ammoInClip = 0;
  w.ammoLoaded = 255;
  std::strcpy(S(0).body.name, "Brandt");
  Perform(1, 15);
  EXPECT_EQ(w.ammoLoaded, 255);
  EXPECT_STREQ(sim_MessageBuffer(), "Brandt reloaded weapon 3 with no ammo of type 0.");
  // Loading draws on the clip, which is still empty, so it fails with a message of its own and the
  // weapon does not become loaded.
  Perform(1, 14);
  EXPECT_STREQ(sim_MessageBuffer(), "Brandt loaded weapon 3 with no rounds");
  EXPECT_EQ(w.flags & kWpnLoaded, 0u);
}

TEST_F(SolActionTest, RunningUnderFireCostsMore) {
  // The cost is duration times rated fatigue times 0.1, adjusted for discipline. Under fire the
  // fatigue is half as much again, 24 instead of 16.
  const int32_t quiet = sol_DisciplineAdjust(S(0), int32_t(10 * COM_AdjustByRating(16, 0, 64) * 0.1));
  const int32_t fired = sol_DisciplineAdjust(S(0), int32_t(10 * COM_AdjustByRating(24, 0, 64) * 0.1));
  // If rounding made the two costs equal, the checks below could not tell them apart.
  ASSERT_NE(quiet, fired);
  Perform(0, 21);
  EXPECT_EQ(S(0).exertion, COM_BlendValue(0, quiet));
  EXPECT_EQ(S(0).hardestAction, 21);
  // Exertion is blended with its old value, so it must start from 0 again for the second figure to
  // be comparable.
  S(0).exertion = 0;
  T(0).underFire = 0x10;
  Perform(0, 21);
  EXPECT_EQ(S(0).exertion, COM_BlendValue(0, fired));
}

TEST_F(SolActionTest, UnknownActionsAccrueNothing) {
  // Starting from 40 shows both an unwanted increase and an unwanted reset.
  S(0).exertion = 40;
  Perform(1, 30);
  EXPECT_STREQ(sim_MessageBuffer(), "Unknown action 30 performed.");
  EXPECT_EQ(S(0).exertion, 40);
}

TEST_F(SolActionTest, AHidingTeamCountsNoMemberReadyBeforeTheStageIsOld) {
  TeamInstance& t = T(0);
  t.executingOrder.code = 4;  // Hide at
  t.orderStartTick = sim_BattleClock();
  // The order began on this very tick, so even repeated rests do not add to the ready count. At an
  // age of 101 ticks a single rest completes it.
  for (int i = 0; i < 5; ++i) Perform(0, 1);
  EXPECT_EQ(t.arrivedCount, 0);
  t.orderStartTick = sim_BattleClock() - 101;
  Perform(0, 1);
  EXPECT_EQ(t.arrivedCount, t.membersPresent);
}

TEST_F(SolActionTest, RoutedRepairContestsAgainstTheHarderTerm) {
  WeaponInstance& w = g_units.weapons[3];
  g_units.weaponTypes[3].reliability = 300;
  S(0).moraleState = kMoraleRouted;
  int changed = 0;
  for (int32_t seed = 1; seed <= 60; ++seed) {
    w.flags = kWpnMalfunctioned;
    // The contest is worked out first, then the seed is set back so that the repair makes the same
    // draws.
    rnd_SetSeed(seed);
    const int32_t outcome = COM_CheckTrait(COM_BlendValue(256, 100), COM_BlendValue(212, 209));
    rnd_SetSeed(seed);
    sol_RepairWeapon(S(0), 0);
    // An outcome of 0 or 1 repairs the weapon, 6 destroys it while it stays marked as
    // malfunctioned, and the rest change nothing.
    const uint32_t want = outcome <= 1 ? 0u : outcome == 6 ? kWpnMalfunctioned | kWpnDestroyed : kWpnMalfunctioned;
    EXPECT_EQ(w.flags, want) << seed;
    changed += w.flags != kWpnMalfunctioned;
  }
  // Guards against a run in which none of the sixty seeds leads to a repair or a loss.
  EXPECT_GT(changed, 0);
}

TEST_F(SolActionTest, StrengthCurveSteps) {
  // Covers both sides of the two jumps, 36 to 114 between 5 and 6, and 398 to 511 between 461 and
  // 462. Negative input gives 0 and the result stays at 511 for 512.
  const int32_t cases[][2] = {{-3, 0}, {0, 0}, {5, 36}, {6, 114}, {256, 256}, {461, 398}, {462, 511}, {512, 511}};
  for (const auto& c : cases) EXPECT_EQ(team_StrengthCurve(c[0]), c[1]) << c[0];
}

}  // namespace
