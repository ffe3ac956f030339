// Vehicle movement as performed: step times, the drive step, bogging, speed, overrun, rotation
// and the burning vehicle's evaluation.
#include "sim/veh_move.h"

#include <gtest/gtest.h>

#include "data/game.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "sim/sol_think.h"
#include "sim/team_order.h"
#include "tests/sim/veh_fixture.h"

namespace {

// Drives one tank on a small built map through single movement calls and compares the outcome with
// arithmetic worked out beforehand. Each test places the tank through Tank(), alters ground,
// speed, bog state or orders, then calls the movement code directly, with no game loop in between.
// A further drive step needs a new drive target first, because the tank already stands on the old
// one. Random outcomes are checked by seeding the generator, reading the draws in the test, and
// seeding again before the real call.
class VehMoveTest : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    record = game_NewGameRecord();
  }
  // Team 0's tank at (20, 20) facing north, driver soldier 0, next step one element north.
  VehicleInstance& Tank() {
    // Stations 1 and 2 make soldier 0 the driver and soldier 1 the gunner, which decides whether a
    // rotation turns the hull or the turret. A test that calls Build again must also call Tank()
    // again to set up the vehicle and its drive target.
    VehicleInstance& v = MakeVehicleTeam(0, 0, 1, 20, 20, 0, {1, 2});
    v.driveTile = TileAt(20, 19);
    v.driveElement = ElementAt(20, 19);
    v.driveState = kDriveNormal;
    S(0).slots[kWeaponSlot].duration = 20;
    return v;
  }
  GameRecord* record = nullptr;
};

TEST_F(VehMoveTest, StepTimeFromTheGroundAndTheSpeed) {
  VehicleInstance& v = Tank();
  const int16_t t = TileAt(20, 19);
  const uint8_t e = ElementAt(20, 19);
  // The front, middle and rear elements each cost 10 and the middle counts twice, so the mean is
  // 10. A standing tank is timed at speed 15, giving 2000 / 15 = 133.
  EXPECT_EQ(veh_StepTime(v, t, e, 0), 10 * 200 / 15);  // (10 + 2 x 10 + 10) / 4, at 3 x mobility
  v.speed = 40;
  EXPECT_EQ(veh_StepTime(v, t, e, 0), 10 * 200 / 40);
  v.bogState = 2;
  // The bog delay is added after the division by speed: 50 for the ground plus 20, whatever the
  // speed.
  EXPECT_EQ(veh_StepTime(v, t, e, 0), 50 + 20);
  v.bogState = 0;
  g_mapTiles[size_t(t)].tile_flags = 2;  // effect level 2
  EXPECT_EQ(veh_StepTime(v, t, e, 0), 50 + 8);
  g_mapTiles[size_t(t)].tile_flags = 0;
  for (MapTile& tile : g_mapTiles)
    for (uint8_t& h : tile.heights) h = 4;
  g_mapTiles[size_t(TileAt(20, 18))].heights[ElementAt(20, 18)] = 10;  // the front element rises by 6
  // The climb is added to the ground cost before the speed is applied, so 16 * 200 / 40 = 80, not
  // 50 + 6.
  EXPECT_EQ(veh_StepTime(v, t, e, 0), (10 + 6) * 200 / 40);
  Paint(20, 19, kNoGround);
  EXPECT_EQ(veh_StepTime(v, t, e, 0), 0);
  Paint(20, 19, kOpen);
  g_units.vehicleTypes[0].mobility = 0;
  v.speed = 0;
  // With no mobility and no speed there is nothing to divide by, and the answer is 0, the same as
  // for ground that cannot be entered.
  EXPECT_EQ(veh_StepTime(v, TileAt(21, 20), ElementAt(21, 20), 2), 0);
}

TEST_F(VehMoveTest, DriveStepMovesTheVehicleAndBuildsUpSpeed) {
  VehicleInstance& v = Tank();
  const int16_t from = v.tile;
  veh_Drive(*record, S(0), v);
  EXPECT_EQ(v.tile, TileAt(20, 19));
  EXPECT_EQ(v.element, ElementAt(20, 19));
  EXPECT_EQ(v.prevTile, from);
  // The vehicle occupies its new element under code 3; a soldier is entered with code 1, as in the
  // overrun test.
  EXPECT_EQ(map_ElementOccupancy(v.tile, int8_t(v.element), -1, -1, 1), 3);
  EXPECT_EQ(v.speed, 15);  // from a standstill straight to 3 x mobility
  v.driveTile = TileAt(20, 18);
  v.driveElement = ElementAt(20, 18);
  veh_Drive(*record, S(0), v);
  // Speed closes 5 percent of the gap to the top speed of 100, in whole numbers: 85 * 5 / 100 = 4,
  // so 19.
  EXPECT_EQ(v.speed, 15 + (100 - 15) * 5 / 100);
  v.driveState = kDriveStopped;
  v.speed = 40;
  v.driveTile = TileAt(20, 17);
  v.driveElement = ElementAt(20, 17);
  veh_Drive(*record, S(0), v);
  // The step is still carried out while stopping, and the speed falls from 40 to 15.
  EXPECT_EQ(v.speed, 40 - 100 / 4);  // a quarter of the top speed off each step
}

TEST_F(VehMoveTest, VehicleThatCannotEnterStopsWhereItIs) {
  VehicleInstance& v = Tank();
  v.speed = 40;
  Paint(20, 19, kNoGround);
  veh_Drive(*record, S(0), v);
  EXPECT_EQ(v.tile, TileAt(20, 20));
  EXPECT_EQ(v.element, ElementAt(20, 20));
  EXPECT_EQ(v.speed, 0);
}

TEST_F(VehMoveTest, FirmGroundFreesABoggedVehicleOneStateAStep) {
  VehicleInstance& v = Tank();
  v.bogState = 2;
  veh_Drive(*record, S(0), v);
  EXPECT_EQ(v.bogState, 1);
  v.driveTile = TileAt(20, 18);
  v.driveElement = ElementAt(20, 18);
  veh_Drive(*record, S(0), v);
  EXPECT_EQ(v.bogState, 0);
}

TEST_F(VehMoveTest, RoughGroundBogsByTheDrawsUnlessTheTypeResists) {
  int bogged = 0, free = 0;
  for (int32_t resistance : {0, 6}) {
    for (int32_t seed = 40; seed < 60; ++seed) {
      Build(12, 12);
      g_elementTypes[kOpen].rough_cost = 60;  // 180 over the three elements
      g_units.vehicleTypes[0].bogResistance = resistance;
      VehicleInstance& v = Tank();
      rnd_SetSeed(seed);
      // This repeats the order of draws in the drive step. With resistance 0, a first draw of 0 to
      // 6 avoids bogging; otherwise a second draw below 180 / 6 = 30 bogs the tank. The short
      // circuit matters twice: it skips the second draw after a recovery, and it avoids dividing
      // by zero at resistance 6.
      const bool recovers = rnd_Next() % 128 <= 6 - resistance;
      const bool bogs = resistance < 6 && !recovers && rnd_Next() % 128 < 180 / (6 - resistance);
      rnd_SetSeed(seed);
      veh_Drive(*record, S(0), v);
      EXPECT_EQ(v.bogState, bogs ? 1 : 0) << resistance << " " << seed;
      (bogs ? bogged : free)++;
    }
  }
  EXPECT_GT(bogged, 0);  // both outcomes were seen
  // The 20 runs at resistance 6 all stay free, so more than 20 shows that some run at resistance 0
  // escaped too.
  EXPECT_GT(free, 20);
}

TEST_F(VehMoveTest, TankFlattensTheObstacleBesideItsTracks) {
  constexpr int16_t kObstacle = 112;
  ElementType obstacle = g_elementTypes[kOpen];
  obstacle.flags = kElemCrushable;
  obstacle.replace_type = kRoof;  // a form the test can tell apart
  g_elementTypes.resize(kObstacle + 1, g_elementTypes[kOpen]);
  g_elementTypes[kObstacle] = obstacle;
  // The header holds its own count of element types, so it has to follow the enlarged table.
  g_mapHeader.elementTypeCount = int16_t(g_elementTypes.size());
  VehicleInstance& v = Tank();
  Paint(20, 19, kObstacle);
  Paint(19, 19, kObstacle);
  Paint(21, 19, kObstacle);
  veh_Drive(*record, S(0), v);
  // The checks on the sides mean nothing unless the tank really entered the middle element, so the
  // test ends here if it did not.
  ASSERT_EQ(v.tile, TileAt(20, 19));
  EXPECT_EQ(g_mapTiles[size_t(TileAt(19, 19))].element_types[ElementAt(19, 19)], kRoof);
  EXPECT_EQ(g_mapTiles[size_t(TileAt(21, 19))].element_types[ElementAt(21, 19)], kRoof);
  // A crushed form outside the table leaves the element as it is.
  g_elementTypes[kObstacle].replace_type = 500;
  Paint(19, 18, kObstacle);
  Paint(20, 18, kObstacle);
  v.driveTile = TileAt(20, 18);
  v.driveElement = ElementAt(20, 18);
  veh_Drive(*record, S(0), v);
  EXPECT_EQ(g_mapTiles[size_t(TileAt(19, 18))].element_types[ElementAt(19, 18)], kObstacle);
}

TEST_F(VehMoveTest, EnemyInThePathIsCrushedUnlessTheGroundSparesHim) {
  VehicleInstance& v = Tank();
  v.speed = 40;
  SoldierInstance& x = S(0, 1);
  x.team = 0;
  // Soldier and team refer to each other by index, so both directions of the link are set.
  T(0, 1).body.members[0] = 0;
  x.body.experience = 0;  // never beats the roll
  x.tile = TileAt(20, 18);
  x.element = ElementAt(20, 18);
  map_SetOccupant(x.tile, int8_t(x.element), 1, 1);
  EXPECT_EQ(veh_Overrun(v, x.tile, x.element), 1);
  EXPECT_EQ(x.health, kDead);
  // Revived so that the second call could kill him again; only the lowered ground differs.
  x.health = kHealthy;
  Paint(20, 18, kLowered);
  EXPECT_EQ(veh_Overrun(v, x.tile, x.element), 0);
  EXPECT_EQ(x.health, kHealthy);
  EXPECT_EQ(veh_Overrun(v, TileAt(30, 30), ElementAt(30, 30)), 0);  // nobody there
}

TEST_F(VehMoveTest, RotationTurnsAtMostEightUnits) {
  VehicleInstance& v = Tank();
  v.mounts[1].wantedDirection = 5;
  veh_Rotate(v, S(1));  // the gunner turns the turret
  EXPECT_EQ(v.mounts[1].direction, 5);
  EXPECT_EQ(v.mounts[0].direction, 0);
  v.mounts[1].wantedDirection = 100;  // 33 counter-clockwise
  veh_Rotate(v, S(1));
  // Directions run from 0 to 127. From 5 to 100 is 95 clockwise but 33 the other way, so the
  // turret takes the shorter way, is held to 8 units, and wraps: 5 - 8 = -3, which is 125.
  EXPECT_EQ(v.mounts[1].direction, 125);
  v.speed = 30;
  v.mounts[0].wantedDirection = 40;
  veh_Rotate(v, S(0));  // the driver turns the hull, a sharp turn stops it
  EXPECT_EQ(v.mounts[0].direction, 8);
  EXPECT_EQ(v.speed, 0);
}

TEST_F(VehMoveTest, BurningVehicleExplodesOnDrawOneOfAHundred) {
  // A seed whose first draw mod 100 is 1, and one whose is not.
  int32_t boomSeed = 0, quietSeed = 0;
  // Zero marks a seed not yet found, which is why the search starts at 1.
  for (int32_t seed = 1; seed < 100000 && (boomSeed == 0 || quietSeed == 0); ++seed) {
    rnd_SetSeed(seed);
    if (rnd_Next() % 100 == 1) {
      if (boomSeed == 0) boomSeed = seed;
    } else if (quietSeed == 0) {
      quietSeed = seed;
    }
  }
  ASSERT_NE(boomSeed, 0);
  for (int32_t seed : {boomSeed, quietSeed}) {
    // Rebuilt for each seed, so that an explosion in the first round cannot carry over into the
    // second.
    Build(12, 12);
    VehicleInstance& v = Tank();
    v.condition = kVehBurning | kVehImmobilized;
    rnd_SetSeed(seed);
    veh_Evaluate(T(0));
    EXPECT_EQ((v.condition & kVehExploded) != 0, seed == boomSeed) << seed;
  }
  // A destroyed vehicle no longer burns toward an explosion.
  Build(12, 12);
  VehicleInstance& v = Tank();
  v.condition = kVehBurning | kVehDestroyed;
  // The seed that set off the explosion above is used again, so the destroyed flag alone accounts
  // for the different result.
  rnd_SetSeed(boomSeed);
  veh_Evaluate(T(0));
  EXPECT_FALSE(v.condition & kVehExploded);
}

TEST_F(VehMoveTest, EvaluationDropsGunTargetsWithoutAFireTarget) {
  VehicleInstance& v = Tank();
  v.mounts[0].gunTarget = 10;
  v.mounts[1].gunTarget = 20;
  T(0).currentOrder.code = kOrderAttack;
  veh_Evaluate(T(0));
  // An attack order keeps the gun targets; the defend order below clears those of both mounts.
  EXPECT_EQ(v.mounts[1].gunTarget, 20);
  T(0).currentOrder.code = kOrderDefendAt;
  T(0).underFire = 1u << 2;
  veh_Evaluate(T(0));
  EXPECT_EQ(v.mounts[0].gunTarget, -1);
  EXPECT_EQ(v.mounts[1].gunTarget, -1);
  // The mask has one bit for each of eight facings, and a facing is 16 of the 128 direction units,
  // so facing 2 would give 32.
  EXPECT_EQ(v.threatDirection, map_FacingFromMask(1u << 2, 0) * 16);  // fired on, no threat in sight
}

}  // namespace
