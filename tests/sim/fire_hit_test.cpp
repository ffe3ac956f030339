// Hits on soldiers and vehicles: the damage roll, terrain and personal protection, near misses,
// wounds, credit, and vehicle damage by location and ammunition.
#include "map/map.h"
#include "base/com.h"
#include "sim/fire.h"
#include "tests/sim/fire_fixture.h"

namespace {

// Fires single hits from soldier 0 of side 0 at soldier 0 of side 1 and looks at what they leave
// in health, stress, tallies and protection. Many tests reseed the generator per shot and use
// PeekDraws to work out the expected outcome from the same draws, so the number and order of draws
// in the fire code is part of what they check. Element type 1 is a building that tests put under
// the target when they need it.
class FireHitTest : public FireFixture {
 protected:
  void SetUp() override {
    FireFixture::SetUp();
    g_elementTypes.assign(2, ElementType{});
    g_elementTypes[1].level = 2;  // a building of two storeys
    Place(0, 0, 0);
    Place(0, 8, 8, 1);
  }
  void TearDown() override {
    g_elementTypes.clear();
    FireFixture::TearDown();
  }
  SoldierInstance& Shooter() { return S(0, 0); }
  SoldierInstance& Target() { return S(0, 1); }
};

TEST_F(FireHitTest, DamageRollNeedsPowerLeftAfterTheFirstDraw) {
  for (int32_t seed = 1; seed <= 300; ++seed) {
    rnd_SetSeed(seed);
    const int32_t first = PeekDraws(1)[0] % 7;
    const int32_t r = fire_DamageRoll(0, 0, 10, false, 0);
    // The first draw shifts the power by -3 to +3. With power 0, a remainder of 3 gives 0 + 3 - 3
    // = 0, so remainders 0 to 3 leave no power and the roll fails.
    if (first < 4) {
      EXPECT_EQ(r, 0) << seed;
    }
  }
  int nonZero = 0;
  for (int32_t seed = 1; seed <= 300; ++seed) {
    rnd_SetSeed(seed);
    // With a third argument of 1 the grade draw cannot exceed the shifted power, so the grade is
    // at least 2 for any seed.
    nonZero += fire_DamageRoll(400, 0, 1, false, 0) != 0;
    rnd_SetSeed(seed);
    EXPECT_EQ(fire_DamageRoll(10, 500, 1, false, 0), 0) << "armour far above the power never gives way";
  }
  EXPECT_EQ(nonZero, 300) << "power far above no protection always tells";
}

TEST_F(FireHitTest, DamageRollGradesByTheThirdDraw) {
  // Power 400 against 0: the pass draw always succeeds, the third draw m decides the grade.
  for (int32_t seed = 1; seed <= 200; ++seed) {
    rnd_SetSeed(seed);
    const std::vector<int32_t> d = PeekDraws(3);
    const int32_t a = 400 + d[0] % 7 - 3, c = 50;
    // Example: a first remainder of 3 gives a = 400, so m runs from 0 to 449. Up to 200 the grade
    // is 3, up to 400 it is 2, up to 425 it is 1, and above that 0.
    const int32_t m = d[2] % ((5 - 0) * c / 5 + a);
    const int32_t want = a / 2 >= m ? 3 : m <= a ? 2 : m <= a + c / 2 ? 1 : 0;
    EXPECT_EQ(fire_DamageRoll(400, 0, c, false, 0), want) << seed;
  }
}

TEST_F(FireHitTest, SoldierNeverHitsHimselfAndUsesNoDraw) {
  int32_t power = 300, protection = 0;
  const int32_t seed = rnd_GetSeed();
  EXPECT_EQ(fire_HitSoldier(Shooter(), &Shooter(), power, protection, 2, 1, 1), 0);
  // An unchanged seed shows that the self-hit is rejected before any draw, so it cannot disturb
  // later results.
  EXPECT_EQ(rnd_GetSeed(), seed);
}

TEST_F(FireHitTest, PersonalProtectionOneItemByWeightedDraw) {
  Target().personalProtection[0] = 300;
  Target().personalWeight[0] = 64;
  Target().personalProtection[1] = 100;
  Target().personalWeight[1] = 32;
  for (int32_t seed = 1; seed <= 200; ++seed) {
    rnd_SetSeed(seed);
    const int32_t d = PeekDraws(1)[0] % 128;
    // Protection starts at -1, a value the call cannot be expected to produce, so a call that
    // leaves it unset fails the check.
    int32_t power = 0, protection = -1;
    fire_HitSoldier(Target(), &Shooter(), power, protection, 8, 2, 1);  // from above: no grade rule
    // The weights are shares of 128: 64 gives the first item half the draws, 32 gives the second a
    // quarter, and the remaining quarter meets no protection.
    EXPECT_EQ(protection, d < 64 ? 300 : d < 96 ? 100 : 0) << seed;
  }
}

TEST_F(FireHitTest, StoreysAbsorbHalfTheHitsButNeverHandToHand) {
  g_mapTiles[size_t(Target().tile)].element_types[Target().element] = 1;
  for (int handToHand = 0; handToHand < 2; ++handToHand) {
    // Slot 4 holds the hand-to-hand weapon from the fixture, and slot 0 stands for an ordinary
    // shot.
    Shooter().fire.slot = handToHand ? 4 : 0;
    for (int32_t seed = 1; seed <= 120; ++seed) {
      Target().health = kHealthy;
      Target().stress = 0;
      rnd_SetSeed(seed);
      // The second draw decides for a shot: even passes, odd is absorbed by the building.
      const bool passes = handToHand || PeekDraws(2)[1] % 2 == 0;
      int32_t power = 400, protection = 0;
      fire_HitSoldier(Target(), &Shooter(), power, protection, 2, 0, 1);
      // Either a wound or raised stress counts as reached, because a hit may turn into a near miss
      // that leaves health untouched.
      const bool reached = Target().health != kHealthy || Target().stress != 0;
      EXPECT_EQ(reached, passes) << "seed " << seed << " hand-to-hand " << handToHand;
    }
  }
}

TEST_F(FireHitTest, KillIsCreditedTwiceToALoneShooter) {
  // Physical 0 and overwhelming power: every roll puts the target out of action.
  Target().body.physical = 0;
  int32_t power = 500, protection = 0;
  const int16_t result = fire_HitSoldier(Target(), &Shooter(), power, protection, 2, 0, 1);
  ASSERT_GE(Target().health, kIncapacitated);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Shooter().tallies[3], 2);  // soldiers outside states 1, 3, 4, 5; once more by the share
  // The success counter is the two-bit field at bits 6 and 7 of the team's stressBits2.
  EXPECT_EQ((T(0).stressBits2 >> 6) & 3u, 1u);
  // A second kill steps the success counter once more; it stops at 3.
  for (int i = 0; i < 4; ++i) {
    Target().health = kHealthy;
    // The call takes both numbers by reference and can change them, so they are set afresh for
    // each shot. Five kills in total would overflow two bits, hence the stop at 3.
    fire_HitSoldier(Target(), &Shooter(), power = 500, protection = 0, 2, 0, 1);
  }
  EXPECT_EQ((T(0).stressBits2 >> 6) & 3u, 3u);
}

TEST_F(FireHitTest, FriendlyHitsEarnNoCredit) {
  SoldierInstance& friendSoldier = S(1, 0);
  friendSoldier.body.physical = 0;
  int32_t power = 500, protection = 0;
  fire_HitSoldier(friendSoldier, &Shooter(), power, protection, 2, 0, 1);
  EXPECT_GE(friendSoldier.health, kIncapacitated);
  // The victim is on the shooter's own side: he is put out of action like an enemy, but no tally
  // moves.
  for (int16_t t : Shooter().tallies) EXPECT_EQ(t, 0);
}

TEST_F(FireHitTest, NearMissRaisesStress) {
  // The same 200 shots at a veteran team and at a green one: the veterans turn more hits into near
  // misses, and every near miss raises the target's stress by the shot's power.
  auto nearMissesAt = [&](int32_t experience) {
    T(0, 1).experience = experience;
    int nearMisses = 0;
    for (int32_t seed = 1; seed <= 200; ++seed) {
      // The same target takes all 200 shots, so whatever a shot can change is reset; leftover
      // stress would otherwise be counted as a near miss.
      Target().health = kHealthy;
      Target().stress = 0;
      Target().condition = kCondGood;
      Target().holdCounters = 0;
      rnd_SetSeed(seed);
      int32_t power = 200, protection = 0;
      const int16_t result = fire_HitSoldier(Target(), &Shooter(), power, protection, 2, 2, 1);
      EXPECT_EQ(result > 0, Target().health >= kIncapacitated);
      // Still healthy but stressed is how a near miss shows from outside. Stress starts at 0, so
      // the expected value is a single blend of the power from zero.
      if (Target().health == kHealthy && Target().stress > 0) {
        ++nearMisses;
        EXPECT_EQ(Target().stress, COM_BlendValue(0, power));
      }
    }
    return nearMisses;
  };
  const int veteran = nearMissesAt(511), green = nearMissesAt(0);
  // A plain comparison would already hold with 1 against 0, so the veterans must also show a solid
  // number of near misses.
  EXPECT_GT(veteran, 10);
  EXPECT_GT(veteran, green);
}

// Adds a tank without crew to the target's side, as vehicle 0 of team 1. The type is filled in
// before AddTank, which creates a blank type when the list is empty and otherwise leaves it alone.
class FireHitVehicleTest : public FireHitTest {
 protected:
  void SetUp() override {
    FireHitTest::SetUp();
    g_units.vehicleTypes.assign(1, VehicleType{});
    VehicleType& vt = g_units.vehicleTypes[0];
    vt.kind = 1;
    vt.mounts = 2;
    vt.mobility = 1;
    vt.toughness = 100;
    AddTank(1);
  }
  VehicleInstance& V() { return g_units.vehicles[1][0]; }
};

TEST_F(FireHitVehicleTest, OwnTeamCannotDamageItsVehicle) {
  // Soldier 2 joins team 1, the team that owns the vehicle, and this is what makes the strong shot
  // count for nothing.
  S(2, 1).team = 1;
  S(2, 1).fire.range = 100;
  int32_t power = 400, protection = 0;
  EXPECT_EQ(fire_HitVehicle(V(), &S(2, 1), 0, power, protection, 2, 3, 0, 0, 1, g_units.weaponTypes[1]), 0);
  EXPECT_EQ(V().condition, 0);
}

TEST_F(FireHitVehicleTest, WeakArmourPiercingShotDamagesAtMostLightly) {
  Shooter().fire.range = 100;
  for (int32_t seed = 1; seed <= 200; ++seed) {
    V().condition = 0;
    rnd_SetSeed(seed);
    int32_t power = 25, protection = 0;
    fire_HitVehicle(V(), &Shooter(), 0, power, protection, 2, 2, 0, 2, 1, g_units.weaponTypes[1]);
    // Masking out the minor-damage bit lets an undamaged or lightly damaged vehicle pass and fails
    // on any heavier flag.
    EXPECT_EQ(V().condition & ~kVehMinorDamage, 0) << seed;
  }
}

TEST_F(FireHitVehicleTest, ArmourOfTheLocationAndAspectIsAdded) {
  g_units.vehicleTypes[0].mount[1].armour[3][2] = 77;
  V().cover[2] = 5;              // the vehicle's protection toward the shot
  V().extraProtection[2] = 400;  // its cover, which the armour test does not count
  Shooter().fire.range = 100;
  int32_t power = 10, protection = 0;
  fire_HitVehicle(V(), &Shooter(), 1, power, protection, 2, 2, 1, 3, 2, g_units.weaponTypes[1]);
  // 77 of armour plus 5 of cover gives 82; had the 400 been counted too, the sum would be 482.
  EXPECT_EQ(protection, 82);
}

}  // namespace

namespace {

TEST_F(FireHitVehicleTest, OnlyExposedCrewAtTheStruckLocationIsHit) {
  VehicleInstance& v = V();
  for (int16_t i = 0; i < 2; ++i) {
    // AddTank makes the team without members, so soldiers 2 and 3 are tied to the vehicle by hand:
    // same tile and element, same team, and a seat in the crew list below.
    SoldierInstance& m = S(int16_t(2 + i), 1);
    m.tile = v.tile;
    m.element = v.element;
    m.team = 1;
    m.body.physical = 0;
  }
  v.crew[1] = 2;  // driver, exposed
  v.crew[4] = 3;  // assistant, closed in
  v.crewExposed[1] = 1;
  // With the hull holding, what happens to the driver comes from the hit on the crew and not from
  // the loss of the vehicle.
  g_units.vehicleTypes[0].toughness = 100000;  // the hull itself holds
  T(1, 1).experience = 0;
  Shooter().fire.range = 100;
  int32_t power = 500, protection = 0;
  fire_HitVehicle(v, &Shooter(), 1, power, protection, 2, 3, 0, 2, 1, g_units.weaponTypes[1]);
  EXPECT_TRUE(S(2, 1).health != kHealthy || S(2, 1).stress != 0) << "the exposed driver is struck";
  EXPECT_EQ(S(3, 1).health, kHealthy);
  EXPECT_EQ(S(3, 1).stress, 0);
}

TEST_F(FireHitTest, DeliveredBurstSuppressesTheTargetsBlock) {
  WeaponInstance& rifle = g_units.weapons[1];
  g_units.weaponTypes[1].suppression[0] = 5;  // blast influence 100
  FirePlan& p = Arm(0, 1, 0);
  p.targetSoldier = 0;
  p.targetTeam = 0;
  p.targetSide = 1;
  p.range = 40;
  p.direction = 7;
  const int16_t tile = Target().tile;
  // Blocks are 3 x 3 tiles, three to a row. Tile 20, for example, is row 2, column 2 and falls in
  // block 0, while tile 40 is row 4, column 4 and falls in block 4.
  const int block = (tile / 9) / 3 * 3 + (tile % 9) / 3;
  ASSERT_EQ(g_mapBlocks[size_t(block)].suppression[1], 0);
  fire_DeliverAtSoldier(rifle, 2, 3, Shooter());
  // Suppression is entered under the side being shot at, so index 1 rises and the shooter's own
  // entry stays 0.
  EXPECT_GT(g_mapBlocks[size_t(block)].suppression[1], 0);
  EXPECT_EQ(g_mapBlocks[size_t(block)].suppression[0], 0);
  EXPECT_EQ(g_mapBlocks[size_t(block)].fire_direction[1], 1u << 7);
  // Range 40 lies within the rifle's first band, which ends at 100 and has the value 300.
  EXPECT_EQ(p.effect, 300) << "the power at range 40 is kept in the plan";
}

}  // namespace
