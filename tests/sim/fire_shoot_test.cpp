// Aimed fire: hit grades, the streak of shots at one target, a burst at a soldier and fire at a
// position with its scatter.
#include "map/map.h"
#include "base/com.h"
#include "sim/fire.h"
#include "sim/sim_tick.h"
#include "tests/sim/fire_fixture.h"

namespace {

// Adds two draws, each cut to 0..255, plus one, so the sum runs from 1 to 511 and middle values
// come up most often. Draws of 300 and 10 give 44 + 10 + 1 = 55. The caller picks the pair:
// entries 0 and 1 form the hit roll, 2 and 3 the cover roll.
int32_t Roll(const std::vector<int32_t>& d, int i) { return d[size_t(i)] % 256 + d[size_t(i + 1)] % 256 + 1; }

// Soldier 0 of side 0 shoots east at soldier 0 of side 1. The tests arm the shooter's plan, fix
// the seed where the outcome depends on it, then run either the whole shot through fire_Shoot or
// just the placing of rounds through fire_PlaceMiss.
class FireShootTest : public FireFixture {
 protected:
  void SetUp() override {
    FireFixture::SetUp();
    map_InitOffsetTables();
    g_elementTypes.assign(1, ElementType{});
    g_elementTypes[0].overhead_value = 2;
    Place(0, 0, 0);     // shooter, tile 0
    Place(0, 8, 0, 1);  // target, tile 2
    T(0).roles[1] = 0;  // the shooter is his team's gunner
  }
  void TearDown() override {
    g_elementTypes.clear();
    FireFixture::TearDown();
  }
};

// Recomputes the grade from the draws the call is about to use, so PeekDraws must leave the
// sequence where it was. Grade 0 is a miss, 4 the best hit. With hit 300 and cover 50, rolls of
// 150 and 80 give x = 150/301, about 0.50, and y = 80/100 = 0.80; x is above y/2 but below y, so
// the grade is 2.
TEST_F(FireShootTest, HitGradeFollowsTheTwoRolls) {
  struct Case {
    int32_t hit, cover;
  } cases[] = {{511, 0}, {511, 99}, {300, 50}, {100, 300}, {0, 0}};
  for (const Case& c : cases) {
    for (int32_t seed = 1; seed <= 100; ++seed) {
      rnd_SetSeed(seed);
      const std::vector<int32_t> d = PeekDraws(4);
      const float x = float(Roll(d, 0)) / float(c.hit + 1);
      const float y = float(Roll(d, 2)) / float(c.cover + 1 < 100 ? 100 : c.cover + 1);
      const int32_t want = x >= 1 ? 0 : x <= y / 4 ? 4 : x <= y / 2 ? 3 : x < y ? 2 : 1;
      EXPECT_EQ(fire_HitGrade(c.hit, c.cover), want) << c.hit << "/" << c.cover << " seed " << seed;
    }
  }
  for (int32_t seed = 1; seed <= 100; ++seed) {
    rnd_SetSeed(seed);
    // The highest roll is 511 and the divisor is 512, so x stays below 1. At the other end a hit
    // value of 0 divides by 1 and misses on every roll.
    EXPECT_GT(fire_HitGrade(511, 0), 0) << "a hit value of 511 never misses";
    rnd_SetSeed(seed);
    const int32_t low = fire_HitGrade(400, 0);
    // Seeding again gives both calls the same rolls, which leaves the cover value as the one
    // difference between them.
    rnd_SetSeed(seed);
    EXPECT_EQ(fire_HitGrade(400, 99), low) << "cover below 100 grades as no cover";
  }
}

// The count grows with each shot at the same marker while the shooter is his team's gunner and
// stays put. Losing either condition drops it to 0, and the next shot that qualifies starts at 1
// instead of resuming the old count.
TEST_F(FireShootTest, RestingGunnerBuildsAStreakOnOneTarget) {
  FirePlan& p = Arm(0, 1, 0);
  p.targetTile = 2;
  p.targetElement = 0;
  p.range = 16;
  p.aimTarget = 2;  // the marker the streak measures against
  S(0).lastTargetTile = 5;
  fire_Shoot(S(0), 1, 1);  // a streak at another marker starts again at 1
  EXPECT_EQ(p.aimCount, 1);
  EXPECT_EQ(S(0).lastTargetTile, 2);
  // The repeated 4 checks the ceiling: the fourth shot in a row reaches it and the fifth adds
  // nothing.
  for (int16_t w : {2, 3, 4, 4}) {
    fire_Shoot(S(0), 1, 1);
    EXPECT_EQ(p.aimCount, w);
  }
  T(0).roles[1] = 1;  // only the gunner keeps a streak
  fire_Shoot(S(0), 1, 1);
  EXPECT_EQ(p.aimCount, 0);
  T(0).roles[1] = 0;
  fire_Shoot(S(0), 1, 1);
  EXPECT_EQ(p.aimCount, 1);
  S(0).slots[0].code = 20;  // moving breaks it
  fire_Shoot(S(0), 1, 1);
  EXPECT_EQ(p.aimCount, 0);
  // Breaking the streak clears the count but keeps the marker.
  EXPECT_EQ(p.aimTarget, 2);
  EXPECT_EQ(fire_LastShotTime(), sim_BattleClock());
}

TEST_F(FireShootTest, BurstAtASoldierHitsOrMissesAndMarksTheSlot) {
  SoldierInstance& x = S(0, 1);
  x.body.physical = 0;
  int hits = 0, misses = 0;
  for (int32_t seed = 1; seed <= 40; ++seed) {
    // Health and stress are reset for each seed, otherwise one wounded soldier would count as
    // struck in every later round of the loop.
    x.health = kHealthy;
    x.stress = 0;
    FirePlan& p = Arm(0, 1, 0);
    p.targetSoldier = 0;
    p.targetTeam = 0;
    p.targetSide = 1;
    p.targetTile = uint16_t(x.tile);
    p.targetElement = x.element;
    p.range = 16;
    p.direction = 6;
    // -1 is no real tile, so any other value afterwards shows that the shot wrote its landing tile
    // here.
    S(0).slots[1].targetTile = -1;
    rnd_SetSeed(seed);
    fire_Shoot(S(0), 1, 1);
    // Stress alone counts as struck, so a burst that only shakes the soldier is a hit in this
    // tally.
    const bool struck = x.health != kHealthy || x.stress != 0;
    (struck ? hits : misses)++;
    EXPECT_NE(S(0).slots[1].targetTile, -1) << "the slot learns where the burst went";
    // A burst that ended in another tile may still add stress, so only his health has to be
    // unchanged.
    if (S(0).slots[1].targetTile != x.tile) {
      EXPECT_FALSE(x.health != kHealthy) << seed;
    }
    EXPECT_EQ(p.hitChance > 0, true);
  }
  EXPECT_GT(hits, 0);
}

TEST_F(FireShootTest, AShotWhoseTargetLeftTheBattleIsDropped) {
  SoldierInstance& x = S(0, 1);
  FirePlan& p = Arm(0, 1, 0);
  p.targetSoldier = 0;
  p.targetTeam = 1;  // not his team any more
  p.targetSide = 1;
  p.range = 16;
  x.state = 7;  // left the map
  // 77 is neither soldier's tile; finding it again afterwards proves that the dropped shot never
  // reached the step that records where it went.
  S(0).slots[1].targetTile = 77;
  const int32_t seed = rnd_GetSeed();
  fire_Shoot(S(0), 1, 1);
  EXPECT_EQ(S(0).slots[1].targetTile, 77);
  EXPECT_NE(rnd_GetSeed(), seed) << "the hit chance is still drawn";
  EXPECT_EQ(x.stress, 0);
}

// The best hit value keeps the round in its tile, but the element inside that tile may still
// change, hence the check for 0..15 and not for 5.
TEST_F(FireShootTest, AreaFireWithAPerfectHitValueLandsInTheAimTile) {
  FirePlan& p = Arm(0, 2, 1);
  p.fireMode = 1;
  p.range = 400;
  for (int32_t seed = 1; seed <= 50; ++seed) {
    rnd_SetSeed(seed);
    // Tile, element and rounds go in as the aim point and burst size and come back as the result,
    // so they are set anew for each seed.
    int16_t tile = 40, rounds = 1;
    uint8_t element = 5;
    fire_PlaceMiss(S(0), 0, tile, element, g_units.weapons[2], 511, rounds, false);
    EXPECT_EQ(tile, 40);
    EXPECT_EQ(rounds, 1);
    EXPECT_LT(element, 16);
  }
}

// Element 0 of tile 0 is the map's north-west corner, so scatter to the north or west leaves the
// map. The call reports this by setting rounds to 0, and a burst that lands keeps both its rounds.
TEST_F(FireShootTest, AreaFireOffTheMapLosesTheRound) {
  FirePlan& p = Arm(0, 2, 1);
  p.fireMode = 1;
  p.range = 400;
  int lost = 0;
  for (int32_t seed = 1; seed <= 50; ++seed) {
    rnd_SetSeed(seed);
    int16_t tile = 0, rounds = 2;
    uint8_t element = 0;
    fire_PlaceMiss(S(0), 0, tile, element, g_units.weapons[2], 0, rounds, false);
    if (rounds == 0) {
      ++lost;
      EXPECT_EQ(tile, 0) << "a lost round writes nothing back";
    } else {
      EXPECT_EQ(rounds, 2);
    }
  }
  EXPECT_GT(lost, 10);
}

// The first draw picks the element, the second decides whether the tile changes, and the third
// picks the side, short twice as often as long. Draws of 37, 3 and 6 give element 5, then a change
// since 3 is odd, then tile 41 since 6 divides by 3.
TEST_F(FireShootTest, MissedBulletLeavesTheAimTileOneTimeInTwoAtShortRange) {
  FirePlan& p = Arm(0, 1, 0);
  p.range = 60;
  p.direction = 6;  // the shooter lies west
  for (int32_t seed = 1; seed <= 60; ++seed) {
    rnd_SetSeed(seed);
    const std::vector<int32_t> d = PeekDraws(3);
    int16_t tile = 40, rounds = 1;
    uint8_t element = 5;
    fire_PlaceMiss(S(0), 0, tile, element, g_units.weapons[1], 200, rounds, false);
    EXPECT_EQ(element, d[0] % 16);
    if (d[1] % 2 == 0)
      EXPECT_EQ(tile, 40) << seed;
    else
      EXPECT_EQ(tile, d[2] % 3 == 0 ? 41 : 39) << "long to the east or short to the west, seed " << seed;
  }
}

}  // namespace

namespace {

// Fills all of tile 40 with a building. The base SetUp must run first: it creates element type 0,
// which makes the pushed type number 1, the index used for the tile, the weapon effect and
// InBuilding.
class FireScatterBuildingTest : public FireShootTest {
 protected:
  void SetUp() override {
    FireShootTest::SetUp();
    ElementType building;
    building.flags = 0x08;
    building.flags2 = 0x02;
    g_elementTypes.push_back(building);  // type 1
    for (int16_t& t : g_mapTiles[40].element_types) t = 1;
    g_units.weaponTypes[2].tileEffect[1] = 1;  // the mortar's HE bursts
  }
  bool InBuilding(int16_t tile, uint8_t element) { return map_ElementTypeAt(tile, element) == 1; }
};

TEST_F(FireScatterBuildingTest, BlastRoundEntersTheBuildingAndPassesThroughOnlyFromClose) {
  FirePlan& p = Arm(0, 2, 1);
  p.direction = 6;  // fired from the west
  for (int16_t range : {25, 10}) {
    p.range = range;
    int entered = 0;
    for (int32_t seed = 1; seed <= 40; ++seed) {
      rnd_SetSeed(seed);
      int16_t tile = 40, rounds = 1;
      uint8_t element = 5;
      fire_PlaceMiss(S(0), 0, tile, element, g_units.weapons[2], 511, rounds, false);
      // Stops here on a lost round, because tile and element would then still hold the aim point
      // and the checks below would judge a place where nothing landed.
      ASSERT_EQ(rounds, 1);
      const int16_t d = map_PositionDistance(40, 5, tile, int8_t(element), 0);
      if (range == 25) {
        EXPECT_LE(d, 3) << "one element from the aim point, seed " << seed;
        entered += InBuilding(tile, element);
      } else {
        EXPECT_FALSE(InBuilding(tile, element)) << "through to the far side, seed " << seed;
      }
    }
    if (range == 25) {
      EXPECT_GT(entered, 0);
    }
  }
}

// Five soldiers stand on five successive tiles of the line, so one burst of three rounds could
// meet more men than it has rounds.
TEST_F(FireShootTest, MachineGunBurstStrikesAlongItsLineAtMostOncePerRound) {
  g_units.weaponTypes[1].weaponClass = kWeapMg;
  FirePlan& p = Arm(0, 1, 0);
  p.range = 64;
  p.direction = 6;
  p.hitChance = 511;
  // Soldiers stand on the line, each on his own tile near the target.
  const int16_t line[] = {36, 37, 38, 39, 40};
  for (int i = 0; i < 5; ++i) p.lineOfFire[i] = line[i];
  p.lineOfFire[5] = -1;
  // Growing the list can move the soldiers in memory, so this comes before S hands out references
  // to them.
  g_units.soldiers[1].resize(8, SoldierInstance{});
  for (int16_t i = 2; i < 7; ++i) {
    SoldierInstance& x = S(i, 1);
    x.index = i;
    x.side = 1;
    x.health = kHealthy;
    x.stance = 2;
    x.body.physical = 0;
    x.team = 0;
    x.tile = line[i - 2];
    x.element = 5;
    // The tile's mask has to agree with the soldier's position: bit 5 stands for element 5.
    g_mapTiles[size_t(x.tile)].occupied_mask |= 1u << 5;
  }
  int16_t tile = 40, rounds = 3;
  uint8_t element = 5;
  rnd_SetSeed(7);
  fire_PlaceMiss(S(0), 0, tile, element, g_units.weapons[1], 511, rounds, false);
  int struck = 0;
  for (int16_t i = 2; i < 7; ++i) struck += S(i, 1).health >= kIncapacitated;
  EXPECT_GT(struck, 0);
  EXPECT_LE(struck, 3);
  EXPECT_EQ(S(2, 1).health, kHealthy) << "tile 36 lies half the range or more from the target";
  EXPECT_EQ(rounds, 3 - struck) << "each soldier put out of action used up a round";
}

}  // namespace

namespace {

// Index 6 of both per-direction arrays matches the plan's direction 6, so these are the entries
// that the shot from the west reads.
class FireAtVehicleTest : public FireShootTest {
 protected:
  void SetUp() override {
    FireShootTest::SetUp();
    g_units.vehicleTypes.assign(1, VehicleType{});
    g_units.vehicleTypes[0].size = 10;
    g_units.vehicleTypes[0].mount[0].armour[2][1] = 40;  // the side, toward the west of a hull facing north
    VehicleInstance& v = AddTank(1);
    v.cover[6] = 7;              // protection toward the shot
    v.extraProtection[6] = 300;  // cover toward the shot
  }
  // One shot from the plan at the vehicle with a fixed hit value; the plan keeps its figures.
  FirePlan& ShootOnce(int32_t seed) {
    FirePlan& p = Arm(0, 1, 0);
    p.targetVehicle = 0;
    p.targetTeam = 1;
    p.targetSide = 1;
    p.range = 200;
    p.direction = 6;
    // Arming and seeding anew before each shot makes two calls with one seed differ only in what
    // the test changed on the vehicle. Copy a figure before calling again, since the next call
    // arms the same shooter.
    rnd_SetSeed(seed);
    fire_ShootAtVehicle(S(0), g_units.weapons[1], 1, 300, 0);
    return p;
  }
};

// The vehicle keeps its protection in `cover` and its cover in `extraProtection`: the armour figure
// adds the protection, the cover figure follows the cover alone.
TEST_F(FireAtVehicleTest, ProtectionAndCoverComeFromTheirOwnFields) {
  VehicleInstance& v = g_units.vehicles[1][0];
  const int32_t cover = ShootOnce(3).shotRecord1;
  v.cover[6] = 57;
  EXPECT_EQ(ShootOnce(3).shotRecord2, 40 + 57);
  EXPECT_EQ(ShootOnce(3).shotRecord1, cover) << "protection is not cover";
  v.extraProtection[6] = 100;
  EXPECT_LT(ShootOnce(3).shotRecord1, cover);
  EXPECT_EQ(ShootOnce(3).shotRecord2, 40 + 57) << "cover is not protection";
}

TEST_F(FireAtVehicleTest, SpeedAndSizeMakeAVehicleHarderToHit) {
  const int32_t still = ShootOnce(3).hitChance;
  EXPECT_EQ(ShootOnce(3).shotRecord2, 40 + 7) << "hull armour toward the shot and the vehicle's protection";
  g_units.vehicles[1][0].speed = 60;
  const int32_t moving = ShootOnce(3).hitChance;
  EXPECT_LT(moving, still);
  // Speed goes back to 0 first, so that the two size checks compare with the standing vehicle of
  // size 10 and nothing else differs.
  g_units.vehicles[1][0].speed = 0;
  g_units.vehicleTypes[0].size = 4;
  EXPECT_LT(ShootOnce(3).hitChance, still);
  g_units.vehicleTypes[0].size = 16;
  EXPECT_GT(ShootOnce(3).hitChance, still);
}

}  // namespace
