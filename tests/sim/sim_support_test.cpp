// Off-map support: aiming the air strike and the barrages, the air strike's run and its hits, and
// the status icons of soldiers and teams.
#include <gtest/gtest.h>

#include <cmath>

#include "data/game.h"
#include "data/setup.h"
#include "shell/rnd.h"
#include "sim/com_contest.h"
#include "sim/sim_queue.h"
#include "sim/sim_support.h"
#include "sim/sim_tick.h"
#include "sim/sol_think.h"
#include "sim/team_order.h"
#include "tests/sim/team_fixture.h"

namespace {

// Drives off-map support and the status icons on a 40 x 30 tile map with an invented aircraft and
// hand-placed soldiers. A request writes its aim into the battle data, the run turns a stored
// heading into strafing lines and bombs, and hits wait in the delayed queue, which the tests read
// from its read to its write index. Tests fix the random seed first, so an unchanged seed proves
// that nothing was drawn. Fixture data lives in shared globals: the clock must be set before a
// request or run, and the queue emptied between seeds. The icon tests set orders and soldier
// states directly and compare icon numbers.
class SupportTest : public TeamFixture {
 protected:
  // The clock starts at 300 and every expected due tick counts from there. Only side 0 is given
  // support, which leaves side 1 as the "not available" case in the request tests.
  void SetUp() override {
    Build(40, 30, 6, 3);
    GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
    setup_ = setup;
    setup->gameKind = kGameSingleBattle;
    setup->network = 0;
    setup->localSide = 0;
    sim_TickState() = BattleTickState{};
    sim_TickState().clock = 300;
    sim_ClearDelayedQueues();
    battle.air_available[0] = 1;
    battle.barrage_available[0] = 1;
    battle.heavy_available[0] = 1;
  }
  // The vehicles, weapon types and weapon pool are globals that outlive the test object, so
  // whatever MakeAircraft put there must be emptied before the next test builds its own.
  void TearDown() override {
    for (auto& v : g_units.vehicles) v.clear();
    g_units.vehicleTypes.clear();
    g_units.weaponTypes.clear();
    g_units.weapons.clear();
    sim_ClearDelayedQueues();
    TeamFixture::TearDown();
  }

  // Weapon type 0: a strafing gun of the given value for every kind, no ground effect; pool entry 4.
  void MakeAircraft(int32_t value, int32_t guns = 1) {
    g_units.weaponTypes.assign(1, WeaponType{});
    WeaponType& w = g_units.weaponTypes[0];
    for (int k = 0; k < kAmmoKinds; ++k) {
      w.tileEffect[k] = -1;
      for (int b = 0; b < kRangeBands; ++b) {
        // Each band has the same limit and value, so the distance band chosen for a shot makes no
        // difference to its strength.
        w.bandLimit[b][k] = 2000;
        w.bandValue[b][k] = value;
      }
    }
    // Eight pool entries leave room for guns at 4 and up. Three guns take 4, 5 and 6, so entry 7
    // is free for the bomb test; more than four guns would write past the pool.
    g_units.weapons.assign(8, WeaponInstance{});
    for (int16_t i = 0; i < 8; ++i) g_units.weapons[size_t(i)].index = i;
    g_units.vehicleTypes.assign(1, VehicleType{});
    VehicleType& type = g_units.vehicleTypes[0];
    type.kind = 6;
    g_units.vehicles[0].assign(1, VehicleInstance{});
    VehicleInstance& plane = g_units.vehicles[0][0];
    plane.body.vehicleType = 0;
    for (int g = 0; g < guns; ++g) {
      // A gun is reached in two ways that must agree: the vehicle type names the weapon type and
      // the rounds, while the aircraft's own mount names the pool entry, which itself points back
      // to weapon type 0.
      type.mount[0].weapon[g] = 0;
      type.mount[0].rounds[g][1] = 100;
      g_units.weapons[size_t(4 + g)].weaponType = 0;
      plane.mounts[0].weapons[g] = int16_t(4 + g);
    }
    // Gives side 0 the vehicle at index 0. Side 1 gets no aircraft here.
    battle.aircraft[0] = 0;
  }

  // The first 40 is the tile size in pixels and the second the map width in tiles, so this holds
  // only for maps 40 tiles wide. Pixel (130, 90) gives 2 * 40 + 3 = 83.
  int16_t TileOf(int32_t x, int32_t y) const { return int16_t((y / 40) * 40 + x / 40); }
  // A point's distance in pixels from the line through (x0, y0) along (dx, dy).
  static double Across(double px, double py, double x0, double y0, double dx, double dy) {
    // The cross product divided by the direction's length, so the length of (dx, dy) does not
    // matter, but a zero direction would divide by zero.
    return std::fabs((px - x0) * dy - (py - y0) * dx) / std::hypot(dx, dy);
  }

  // Passed to the support calls by reference. It is separate from the battle inside the current
  // game record, which the stamp functions write instead.
  BattleData battle;
  GameSetup* setup_ = nullptr;
};

// One heading unit: a full turn divided by 128, so 32 units are a quarter turn and 64 a half.
constexpr float kStep = 0.0490873866f;

// The approach starts 450 pixels from the aim, at heading + 160 units. Heading 0 gives 160 - 128 =
// 32, a quarter turn, so aiming at (85, 39) starts near (85, 489), on the map. Heading 32 points
// left and starts near x = 85 - 450 = -365, off the map.
int32_t StartX(int32_t e, int32_t x) { return x + int32_t(std::cos(float(e + 160) * kStep) * 450); }
int32_t StartY(int32_t e, int32_t y) { return y + int32_t(std::sin(float(e + 160) * kStep) * 450); }

TEST_F(SupportTest, AirStrikeRequestAimsWithAnApproachOnTheMap) {
  rnd_SetSeed(1234);
  // The heading is the first draw whose approach start lies on the map (40 x 30 tiles).
  int32_t seed = 1234, expected = -1;
  // Repeats the draws on a local seed, rejecting headings until one fits. The local seed must end
  // equal to the global one, so the request has to make exactly as many draws, in the same order,
  // as this loop.
  while (expected < 0) {
    const int32_t e = rnd_NextOf(seed) % 128;
    const int32_t sx = StartX(e, 85), sy = StartY(e, 39);
    if (sx >= 0 && sy >= 0 && sx < 1600 && sy < 1200) expected = e;
  }
  const int32_t heading = COM_RequestAirStrike(battle, 0, 85, 39);
  EXPECT_EQ(heading, expected);
  EXPECT_EQ(battle.air_field1[0], 2);  // pixel (85, 39): tile 2 of row 0
  EXPECT_EQ(battle.air_field2[0], heading);
  EXPECT_EQ(battle.air_available[0], 0);
  EXPECT_EQ(rnd_GetSeed(), seed);
}

TEST_F(SupportTest, AirStrikeRequestRefusals) {
  // Already aimed: the second request changes nothing.
  battle.air_field1[0] = 77;
  battle.air_field2[0] = 5;
  EXPECT_EQ(COM_RequestAirStrike(battle, 0, 400, 400), -1);
  EXPECT_EQ(battle.air_field1[0], 77);
  EXPECT_EQ(battle.air_field2[0], 5);
  // A refused request must not use up the strike.
  EXPECT_EQ(battle.air_available[0], 1);
  // Not available.
  EXPECT_EQ(COM_RequestAirStrike(battle, 1, 400, 400), -1);
  EXPECT_EQ(battle.air_field1[1], -1);
}

// The map is 600 pixels square and the aim is its centre. Even on a diagonal, the most favourable
// direction, the start lies 450 * 0.707 = 318 pixels away along each axis, beyond the 300
// available. No heading fits, so drawing until one does would never end; the unchanged seed shows
// the refusal comes first.
TEST_F(SupportTest, AirStrikeRequestWithNoApproachOnASmallMapIsRefusedWithoutDrawing) {
  Build(15, 15, 2, 1);
  rnd_SetSeed(99);
  EXPECT_EQ(COM_RequestAirStrike(battle, 0, 300, 300), -1);
  EXPECT_EQ(rnd_GetSeed(), 99);
  EXPECT_EQ(battle.air_available[0], 1);
  EXPECT_EQ(battle.air_field1[0], -1);
}

// Unlike the air strike, a barrage keeps its available flag after being aimed. The target itself
// blocks a second request, which must also leave the volley tick at 300 although the clock has
// moved to 400.
TEST_F(SupportTest, BarrageRequestsAimOnceAndStayAvailable) {
  COM_RequestSupport2(battle, 0, 85, 39);
  COM_RequestSupport3(battle, 0, 130, 90);
  EXPECT_EQ(battle.barrage_target[0], 2);
  EXPECT_EQ(battle.barrage_last_volley[0], 300);
  EXPECT_EQ(battle.heavy_target[0], 2 * 40 + 3);
  EXPECT_EQ(battle.heavy_last_volley[0], 300);
  EXPECT_EQ(battle.barrage_available[0], 1);
  EXPECT_EQ(battle.heavy_available[0], 1);
  sim_TickState().clock = 400;
  COM_RequestSupport2(battle, 0, 500, 500);  // already aimed
  COM_RequestSupport3(battle, 1, 500, 500);  // not available
  EXPECT_EQ(battle.barrage_target[0], 2);
  EXPECT_EQ(battle.barrage_last_volley[0], 300);
  EXPECT_EQ(battle.heavy_target[1], -1);
  EXPECT_EQ(battle.heavy_last_volley[1], 0);
}

TEST_F(SupportTest, StampsTakeTheCurrentTick) {
  // The stamps go to the current game's battle, so a record has to exist before they are called.
  GameRecord* record = game_NewGameRecord();
  ASSERT_NE(record, nullptr);
  sim_TickState().clock = 812;
  sim_StampAirStrike(1);
  sim_StampSupport2(0);
  EXPECT_EQ(game_Current()->battle.air_arrival_tick[1], 812);
  EXPECT_EQ(game_Current()->battle.barrage_arrival_tick[0], 812);
  EXPECT_EQ(game_Current()->battle.air_arrival_tick[0], 0);
}

TEST_F(SupportTest, RunWithoutAircraftStopsBeforeAnyDraw) {
  // The heading is valid, so the missing aircraft is the only reason for the run to stop.
  battle.air_field2[1] = 20;
  rnd_SetSeed(5);
  sim_AirStrikeRun(battle, 1, 800, 600);  // the other side's aircraft: the warning only
  EXPECT_EQ(rnd_GetSeed(), 5);
  EXPECT_EQ(sim_DelayedHits().write, sim_DelayedHits().read);
}

TEST_F(SupportTest, StrafingHitsTheSoldiersUnderItsLinesOnly) {
  MakeAircraft(400);
  const int32_t u = 0, x = 800, y = 600;
  battle.air_field2[0] = int16_t(u);
  // Forward is heading + 96 and sideways heading + 64, in steps of 30 pixels cut to whole numbers.
  // For heading 0 that is (0, -30) and (-30, 0), so the aircraft flies up the map.
  const int32_t fx = int32_t(std::cos(float(u + 96) * kStep) * 30), fy = int32_t(std::sin(float(u + 96) * kStep) * 30);
  const int32_t sx = int32_t(std::cos(float(u + 64) * kStep) * 30), sy = int32_t(std::sin(float(u + 64) * kStep) * 30);
  // Soldier 0 stands where the first line passes at step 4, soldier 1 well off both lines.
  const int32_t px = x + 5 * fx + sx + 4 * fx, py = y + 5 * fy + sy + 4 * fy;
  MakeTeam(0, {0, 1});
  S(0).tile = TileOf(px, py);
  S(0).element = 0;
  S(1).tile = TileOf(x + 400, y - 400);
  // Checks the test's own geometry first: soldier 1's tile centre (1220, 220) is 420 pixels from
  // the middle line x = 800, so a hit on him could not be a near miss.
  ASSERT_GT(Across(S(1).tile % 40 * 40 + 20, S(1).tile / 40 * 40 + 20, x + 5 * fx, y + 5 * fy, fx, fy), 100.0);
  rnd_SetSeed(4321);
  sim_AirStrikeRun(battle, 0, x, y);
  const DelayedHitQueue& q = sim_DelayedHits();
  bool hitZero = false;
  // The queue is a ring, so the index wraps at the slot count; read equal to write means empty.
  for (int32_t i = q.read; i != q.write; i = (i + 1) % kDelayedQueueSlots) {
    EXPECT_EQ(q.kind[i], kDelayedSoldierHit);
    EXPECT_EQ(q.target[i], 0);
    EXPECT_GE(q.value[i], kWounded);
    EXPECT_LE(q.value[i], kDead);
    EXPECT_GE(q.due[i], 300);
    EXPECT_LE(q.due[i], 310);
    hitZero = true;
  }
  // Whether he is hit is random, so added stress also counts as proof that the line reached him.
  EXPECT_TRUE(hitZero || S(0).stress > 0);
  EXPECT_EQ(S(1).stress, 0);
  EXPECT_NE(rnd_GetSeed(), 4321);
}

TEST_F(SupportTest, StrafingLinesLeavingTheMapAreSkipped) {
  MakeAircraft(400, 3);
  MakeTeam(0, {0});
  S(0).tile = 0;
  // Four headings a quarter turn apart, flown from opposite corners of the 1600 x 1200 pixel map,
  // so that from each corner some lines run straight off the edge. The queue may stay empty; any
  // entry must name the only soldier placed.
  for (int16_t u : {0, 32, 64, 96}) {
    battle.air_field2[0] = u;
    sim_AirStrikeRun(battle, 0, 5, 5);
    sim_AirStrikeRun(battle, 0, 1595, 1195);
  }
  const DelayedHitQueue& q = sim_DelayedHits();
  for (int32_t i = q.read; i != q.write; i = (i + 1) % kDelayedQueueSlots) EXPECT_EQ(q.target[i], 0);
}

TEST_F(SupportTest, BombsWalkFromTheirStartAndFallOneTickApart) {
  Build(40, 30, 81, 1);
  // No guns, so every hit or bit of stress below comes from the bombs.
  MakeAircraft(400, 0);
  VehicleType& type = g_units.vehicleTypes[0];
  type.mount[1].weapon[0] = 0;
  type.mount[1].rounds[0][0] = 0;
  type.mount[1].rounds[0][2] = 3;  // three bombs of the first kind with a count
  g_units.weapons[7].weaponType = 0;
  g_units.vehicles[0][0].mounts[1].weapons[0] = 7;
  setup_->gameKind = kGameTutorial;
  const int32_t u = 40, x = 800, y = 600;
  battle.air_field2[0] = int16_t(u);
  const int32_t fx = int32_t(std::cos(float(u + 96) * kStep) * 30), fy = int32_t(std::sin(float(u + 96) * kStep) * 30);
  // Fifteen steps of 30 pixels match the 450 of the approach, since forward (+96) is half a turn
  // from the start's direction (+160). Heading 40 gives steps of (27, 11), hence pixel (1205, 765)
  // and tile 19 * 40 + 30 = 790.
  const int32_t start = TileOf(x + 15 * fx, y + 15 * fy);
  const int32_t c0 = start % 40, r0 = start / 40;
  // One soldier without a team on every tile within four of the start.
  for (int16_t i = 0; i < 81; ++i) {
    // Nine by nine soldiers in row order: number 40 stands on the start tile, and i / 9 - 4 and i
    // % 9 - 4 recover a soldier's offset from it.
    S(i).tile = int16_t((r0 + i / 9 - 4) * 40 + c0 + i % 9 - 4);
    S(i).element = 0;
  }
  for (int32_t seed = 1; seed <= 25; ++seed) {
    rnd_SetSeed(seed * 97);
    // The queue and the stress must both be cleared for each seed, or an earlier run's victims
    // would be counted again.
    sim_ClearDelayedQueues();
    for (int16_t i = 0; i < 81; ++i) S(i).stress = 0;
    sim_AirStrikeRun(battle, 0, x, y);
    const DelayedHitQueue& q = sim_DelayedHits();
    int affected = 0;
    for (int32_t i = q.read; i != q.write; i = (i + 1) % kDelayedQueueSlots) {
      EXPECT_EQ(q.kind[i], kDelayedSoldierHit);
      EXPECT_GE(q.due[i], 305);
      EXPECT_LE(q.due[i], 307);
    }
    for (int16_t i = 0; i < 81; ++i) {
      bool hit = S(i).stress > 0;
      for (int32_t k = q.read; k != q.write; k = (k + 1) % kDelayedQueueSlots) hit = hit || q.target[k] == i;
      if (!hit) continue;
      ++affected;
      // Three bombs walk at most three tiles from the start in each direction.
      EXPECT_LE(std::abs(i / 9 - 4), 3) << "soldier " << i;
      EXPECT_LE(std::abs(i % 9 - 4), 3) << "soldier " << i;
    }
    EXPECT_GE(affected, 1);
    // At most one soldier per bomb, because each tile holds one.
    EXPECT_LE(affected, 3);
  }
  // The tutorial notice is due 60 ticks after the run's clock of 300.
  EXPECT_EQ(battle.tutorial_notice_tick, 300 + 10 + 50);
  // The setup is global and TearDown does not restore the game kind.
  setup_->gameKind = kGameSingleBattle;
}

TEST_F(SupportTest, HitOnAnEmptyTileDrawsNothing) {
  MakeAircraft(400);
  rnd_SetSeed(77);
  sim_AirStrikeHitTile(41, 3, 320, g_units.weapons[4], 1);
  EXPECT_EQ(rnd_GetSeed(), 77);
  EXPECT_EQ(sim_DelayedHits().write, sim_DelayedHits().read);
}

TEST_F(SupportTest, WeakArmourPiercingRoundsNeverWreckAnArmouredVehicle) {
  MakeAircraft(20);
  // Type 0 is the aircraft, so the target's type is appended as type 1.
  g_units.vehicleTypes.push_back(VehicleType{});
  g_units.vehicleTypes[1].kind = 1;
  g_units.vehicleTypes[1].size = 400;
  g_units.vehicles[1].assign(1, VehicleInstance{});
  VehicleInstance& tank = g_units.vehicles[1][0];
  tank.side = 1;
  tank.body.vehicleType = 1;
  tank.tile = 50;
  tank.element = 5;
  int minor = 0;
  for (int32_t seed = 1; seed <= 60; ++seed) {
    rnd_SetSeed(seed);
    sim_ClearDelayedQueues();
    sim_AirStrikeHitTile(50, 5, 320, g_units.weapons[4], 0);
    const DelayedHitQueue& q = sim_DelayedHits();
    for (int32_t i = q.read; i != q.write; i = (i + 1) % kDelayedQueueSlots) {
      EXPECT_EQ(q.kind[i], kDelayedVehicleHit);
      EXPECT_EQ(q.value[i], kVehMinorDamage);
      EXPECT_EQ(q.side[i], 1);
      ++minor;
    }
  }
  // Without this the test would pass even if no seed ever produced a hit, as the checks above run
  // only on queued entries.
  EXPECT_GT(minor, 0);
}

TEST_F(SupportTest, HeavyHitsDestroyAGunButSetAVehicleBurning) {
  MakeAircraft(400);
  g_units.vehicleTypes.push_back(VehicleType{});
  g_units.vehicleTypes[1].size = 10;
  for (int32_t teamClass : {13, 5}) {
    const int32_t heavy = teamClass == 13 ? kVehDestroyed : kVehBurning;
    TeamInstance& crew = MakeTeam(0, {0}, teamClass, 1);
    // Crew and vehicle point at each other. The two passes differ only in the crew's class, so
    // that class decides between destroyed and burning.
    crew.body.vehicle = 0;
    g_units.vehicles[1].assign(1, VehicleInstance{});
    VehicleInstance& target = g_units.vehicles[1][0];
    target.side = 1;
    target.body.vehicleType = 1;
    target.team = 0;
    target.tile = 50;
    target.element = 5;
    int heavyHits = 0;
    for (int32_t seed = 1; seed <= 40; ++seed) {
      rnd_SetSeed(seed);
      sim_ClearDelayedQueues();
      sim_AirStrikeHitTile(50, 5, 320, g_units.weapons[4], 1);
      const DelayedHitQueue& q = sim_DelayedHits();
      for (int32_t i = q.read; i != q.write; i = (i + 1) % kDelayedQueueSlots) {
        // The tick given to the call is used unchanged as the due tick.
        EXPECT_EQ(q.due[i], 320);
        EXPECT_TRUE(q.value[i] == kVehMinorDamage || q.value[i] == heavy) << "class " << teamClass;
        if (q.value[i] == heavy) {
          EXPECT_EQ(q.kind[i], kDelayedVehicleHit);
          ++heavyHits;
        }
      }
    }
    EXPECT_GT(heavyHits, 0) << "class " << teamClass;
  }
}

struct SoldierIconCase {
  int32_t health, condition, state, morale, body, weapon, fireStatus, icon;
};

// The rows also fix which condition wins: state 7 changes the panicky icon from 13 to 39,
// surrender turns a routed man's 2 into 3, and a reloading weapon turns the loading icon 4 into
// 55. Fire status 4 is the filler where another field decides.
TEST_F(SupportTest, SoldierIcons) {
  const SoldierIconCase cases[] = {
      {kDead, kCondGood, 0, kMoraleNormal, kActionRest, kActionRest, 4, 1},
      {kHealthy, kCondStunned, 0, kMoraleNormal, kActionRest, kActionRest, 4, 0},
      {kHealthy, kCondGood, 7, kMoralePanicky, kActionRest, kActionRest, 4, 39},
      {kHealthy, kCondGood, 7, kMoraleBroken, kActionRest, kActionRest, 4, 38},
      {kHealthy, kCondGood, 0, kMoraleRouted, kActionRest, kActionSurrender, 4, 3},
      {kHealthy, kCondGood, 0, kMoraleRouted, kActionRest, kActionRest, 4, 2},
      {kHealthy, kCondGood, 0, kMoralePanicky, kActionRest, kActionRest, 4, 13},
      {kHealthy, kCondGood, 0, kMoraleBroken, kActionMove, kActionRest, 4, 16},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionDrive, 4, 36},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionRotate, 4, 37},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionRest, kFsFiringArea, 7},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionRest, kFsFiringBlind, 6},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionRest, kFsNoLos, 9},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionRest, kFsRepairing, 40},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionRest, kFsOpenGround, 22},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionRest, kFsNoAmmo, 27},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionRest, kFsCollecting, 30},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionRest, 30, 42},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionRest, kFsLoading, 4},
      {kHealthy, kCondGood, 0, kMoraleNormal, kActionRest, kActionReload, kFsLoading, 55},
  };
  TeamInstance& team = MakeTeam(0, {0});
  for (const SoldierIconCase& c : cases) {
    // The same soldier serves every row, so each field in the table is written again each time.
    SoldierInstance& s = S(0);
    s.health = c.health;
    s.condition = uint8_t(c.condition);
    s.state = c.state;
    s.moraleState = uint8_t(c.morale);
    s.slots[kBodySlot].code = c.body;
    s.slots[kWeaponSlot].code = c.weapon;
    s.fireStatus = c.fireStatus;
    EXPECT_EQ(COM_SoldierStatusIcon(s, &team), c.icon) << "fire status " << c.fireStatus << " weapon " << c.weapon;
  }
}

TEST_F(SupportTest, RestingSoldierIconsForSmokeAndRepair) {
  MakeAircraft(10);  // weapon entries 0..7, entry 4 of type 0
  TeamInstance& team = MakeTeam(0, {0});
  SoldierInstance& s = S(0);
  s.fireStatus = kFsNoTarget;  // 11 when nothing else applies
  s.fire.ammoKind = 3;
  s.slots[kWeaponSlot].code = kActionFire;
  EXPECT_EQ(COM_SoldierStatusIcon(s, &team), 35);
  s.fire.ammoKind = 1;
  EXPECT_EQ(COM_SoldierStatusIcon(s, &team), 11);
  // The fire slot picks one of his weapons, and that number leads to pool entry 4. The repair icon
  // 21 therefore depends on that entry's flags, and setting 0x02 drops it back to 11.
  s.fire.slot = 0;
  s.weapons[0] = 4;
  s.slots[kWeaponSlot].code = kActionRepair;
  EXPECT_EQ(COM_SoldierStatusIcon(s, &team), 21);
  g_units.weapons[4].flags = 0x02;  // malfunctioned
  EXPECT_EQ(COM_SoldierStatusIcon(s, &team), 11);
}

TEST_F(SupportTest, MovingSoldierIconFollowsHisTeamsActivity) {
  struct Case {
    int32_t activity;
    int32_t weapon;
    uint8_t stance;
    uint8_t underFire;
    int32_t icon;
  };
  // For a running team the weapon action comes first (34), then being under fire (33), then plain
  // running (32).
  const Case cases[] = {
      {kOrderRunTo, kActionFire, 2, 0, 34},    {kOrderRunTo, kActionRest, 2, 1, 33},
      {kOrderRunTo, kActionRest, 2, 0, 32},    {kOrderMoveTo, kActionAim, 2, 0, 34},
      {kOrderMoveTo, kActionRest, 2, 0, 18},   {kOrderSneakTo, kActionRest, 1, 0, 18},
      {kOrderDefendAt, kActionRest, 2, 0, 31},
  };
  TeamInstance& team = MakeTeam(0, {0});
  for (const Case& c : cases) {
    team.currentOrder.code = c.activity;
    team.underFire = c.underFire;
    S(0).slots[kBodySlot].code = kActionTurning;
    S(0).slots[kWeaponSlot].code = c.weapon;
    S(0).stance = c.stance;
    EXPECT_EQ(COM_SoldierStatusIcon(S(0), &team), c.icon) << "activity " << c.activity;
  }
  // A detached soldier shown with another team.
  team.status = 1;
  // His body slot still holds the turning action from the last row, so 57 has to win over the
  // icons for movement.
  EXPECT_EQ(COM_SoldierStatusIcon(S(0), &T(1)), 57);
}

TEST_F(SupportTest, TeamIcons) {
  struct Case {
    int32_t status, teamClass;
    uint8_t vehicle;
    int32_t working, activity;
    uint8_t issued, reaction;
    int32_t icon;
  };
  // A non-zero status decides the icon before any order is looked at. After that the executing and
  // current orders are compared together with the two flags: hiding with an issued order gives 15,
  // or 16 when it is the team's own reaction, and smoke gives 35 when issued but 47 when not.
  const Case cases[] = {
      {2, 5, 255, 11, 11, 0, 0, 53},
      {5, 5, 255, 11, 11, 0, 0, 54},
      {5, 13, 0, 11, 11, 0, 0, 59},
      {5, 1, 0, 11, 11, 0, 0, 59},     // a tank is a crewed weapon too
      {5, 22, 0, 11, 11, 0, 0, 59},    // so is a half-track
      {5, 22, 255, 11, 11, 0, 0, 54},  // not without its vehicle
      {3, 5, 255, 11, 11, 0, 0, 58},
      {0, 5, 255, 11, kOrderRestAt, 0, 0, 8},
      {0, 5, 255, 11, kOrderBreak, 0, 0, 16},
      {0, 5, 255, 11, kOrderAssault, 0, 0, 34},
      {0, 5, 255, kOrderHideAt, kOrderDefendAt, 0, 0, 45},
      {0, 5, 255, kOrderHideAt, kOrderHideAt, 1, 1, 16},
      {0, 5, 255, kOrderHideAt, kOrderHideAt, 1, 0, 15},
      {0, 5, 255, kOrderMoveTo, kOrderHideAt, 1, 0, 41},
      {0, 5, 255, kOrderDefendAt, kOrderMoveTo, 1, 1, 44},
      {0, 5, 255, kOrderMoveTo, kOrderDefendAt, 1, 0, 42},
      {0, 5, 255, kOrderSmokeAt, kOrderSmokeAt, 1, 0, 35},
      {0, 5, 255, kOrderSmokeAt, kOrderSmokeAt, 0, 0, 47},
      {0, 5, 255, kOrderSneakTo, kOrderSneakTo, 1, 0, 51},
      {0, 5, 255, kOrderMoveTo, kOrderMoveTo, 1, 1, 48},
      {0, 5, 255, kOrderAttack, kOrderAttack, 1, 0, 5},
      {0, 5, 255, kOrderRunTo, kOrderRunTo, 1, 0, 49},
      {0, 5, 255, kOrderObserve, kOrderObserve, 1, 0, 43},
      {0, 5, 255, kOrderObserve, kOrderObserve, 0, 0, 42},
  };
  for (const Case& c : cases) {
    // Five members keep the gunner's icon from standing in for the team's, which happens with the
    // team of two in the next test.
    TeamInstance& t = MakeTeam(0, {0, 1, 2, 3, 4}, c.teamClass);
    t.membersPresent = 5;
    t.status = c.status;
    t.body.vehicle = c.vehicle;
    t.executingOrder.code = c.working;
    t.currentOrder.code = c.activity;
    team_Extra(t)->orderIssued = c.issued;
    team_Extra(t)->ownReaction = c.reaction;
    EXPECT_EQ(COM_TeamStatusIcon(t), c.icon) << "status " << c.status << " orders " << c.working << "/" << c.activity;
  }
}

TEST_F(SupportTest, SmallTeamShowsItsGunnersIcon) {
  TeamInstance& t = MakeTeam(0, {0, 1});
  t.membersPresent = 2;
  // Role 1 marks the second man as the gunner whose icon is borrowed.
  t.roles[1] = 1;
  t.executingOrder.code = kOrderAttack;
  t.currentOrder.code = kOrderAttack;
  team_Extra(t)->orderIssued = 1;
  S(1).fireStatus = kFsNoLos;  // his own icon 9
  EXPECT_EQ(COM_TeamStatusIcon(t), 9);
  S(1).fireStatus = kFsFiringArea;  // 7 is not shown in the team's place
  EXPECT_EQ(COM_TeamStatusIcon(t), 5);
  S(1).fireStatus = kFsNoLos;
  // An incapacitated gunner cannot stand in, so the team falls back to its attack icon 5.
  S(1).health = kIncapacitated;
  EXPECT_EQ(COM_TeamStatusIcon(t), 5);
  S(1).health = kHealthy;
  // The gunner is again in the state that gave 9, so only the head count explains the change to 5.
  t.membersPresent = 5;  // an infantry team of five keeps its own icon
  EXPECT_EQ(COM_TeamStatusIcon(t), 5);
}

}  // namespace
