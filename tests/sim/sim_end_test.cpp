/*
 * Checks how a battle ends: who has lost, who owns the victory locations, how the outcome and the
 * losses are scored, which texts appear and how the event log fills. The tests set up a small map
 * and hand-made teams, call one step of the end sequence and read the results back from the game
 * record. Losses are booked in the score record of the opposing side. Units and map blocks live in
 * global tables, so the fixture refills them before a test and empties them afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "data/db.h"
#include "data/game.h"
#include "map/map.h"
#include "shell/res.h"
#include "sim/sim_end.h"
#include "sim/sim_queue.h"
#include "sim/sim_tick.h"
#include "sim/team_state.h"
#include "tests/sim/sim_fixture.h"

namespace {

// A 9 x 9 tile map (3 x 3 blocks), the record on map slot 0 with its owner row.
class BattleEndTest : public BattleGameFixture {
 protected:
  // The base set-up runs first because the lines below write into the record.
  void SetUp() override {
    BattleGameFixture::SetUp();
    g_mapHeader = MapHeader{};
    g_mapHeader.columns = 9;
    g_mapHeader.rows = 9;
    g_mapHeader.tileCount = 81;
    // Blocks are 3 x 3 tiles and numbered row by row, so tile 40 (row 4, column 4) lies in block 4
    // and tile 0 in block 0.
    g_mapBlocks.assign(9, MapBlock{});
    record->battle.map_index = 0;
    record->owners[0] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
    // Owner 2 stands for neither side, so a test can tell a location that was assigned from one
    // left alone.
    record->owners[0]->fill(2);
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.teams[side].clear();
      g_units.vehicles[side].clear();
      g_units.soldiers[side].clear();
      g_units.teamTypes[side].assign(1, TeamType{});
    }
    g_units.vehicleTypes.assign(2, VehicleType{});
    g_units.vehicleTypes[0].kind = 1;  // armoured
    g_units.vehicleTypes[1].kind = 2;
    team_ResetExtras();
  }
  void TearDown() override {
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.teams[side].clear();
      g_units.vehicles[side].clear();
      g_units.soldiers[side].clear();
      g_units.teamTypes[side].clear();
    }
    g_units.vehicleTypes.clear();
    g_mapBlocks.clear();
    team_ResetExtras();
  }
  // Map point i with a value in block (column, row).
  void Point(int i, int32_t value, uint8_t column, uint8_t row) {
    // A value of 0 takes the location out of use, whatever its block says.
    record->battle.points[i].value = value;
    record->battle.points[i].block_column = column;
    record->battle.points[i].block_row = row;
  }
  void Hold(int block, uint8_t side0, uint8_t side1) {
    g_mapBlocks[size_t(block)].held[0] = side0;
    g_mapBlocks[size_t(block)].held[1] = side1;
  }
  uint8_t Owner(int i) { return (*record->owners[0])[size_t(i)]; }
  // A team of the side with one soldier per member kind, in slots 0.. .
  TeamInstance& MakeTeam(uint8_t side, std::initializer_list<int32_t> kinds, int32_t teamClass = 5) {
    // The returned reference points into the side's vector, so adding another team to that side
    // may leave it dangling.
    auto& teams = g_units.teams[side];
    teams.push_back(TeamInstance{});
    TeamInstance& t = teams.back();
    t.index = int16_t(teams.size() - 1);
    t.side = side;
    t.teamClass = teamClass;
    t.status = 0;
    t.body.teamType = 0;
    int slot = 0;
    for (int32_t k : kinds) {
      // The member kinds go into team type 0, which the teams of a side share here; a second team
      // on the same side would overwrite the kinds of the first.
      g_units.teamTypes[side][0].slotKind[slot] = k;
      auto& soldiers = g_units.soldiers[side];
      soldiers.push_back(SoldierInstance{});
      SoldierInstance& s = soldiers.back();
      s.index = int16_t(soldiers.size() - 1);
      s.side = side;
      s.team = t.index;
      s.memberSlot = int16_t(slot);
      s.state = 0;
      s.health = kHealthy;
      s.body.soldierType = 0;
      // The team lists its members by pool index and the soldier keeps his team and slot, so both
      // directions have to agree.
      t.body.members[slot++] = s.index;
    }
    return t;
  }
  SoldierInstance& S(uint8_t side, int i) { return g_units.soldiers[side][size_t(i)]; }
  VehicleInstance& AddVehicle(TeamInstance& team, uint8_t type, uint8_t condition, int16_t tile) {
    auto& vehicles = g_units.vehicles[team.side];
    vehicles.push_back(VehicleInstance{});
    VehicleInstance& v = vehicles.back();
    v.index = uint8_t(vehicles.size() - 1);
    v.side = team.side;
    v.team = team.index;
    v.body.vehicleType = type;
    v.condition = condition;
    v.tile = tile;
    // The link is stored on both ends: the vehicle names its team and the team names its vehicle.
    team.body.vehicle = v.index;
    return v;
  }
};

// With statusOnly set, only the result code decides, and only being wiped out or surrendering
// counts as a loss. Without it, a side with 0 points has also lost, unless the code says the other
// side was wiped out or surrendered. A morale defeat with statusOnly set is therefore no loss.
TEST_F(BattleEndTest, SideHasLostByCodeAndPoints) {
  struct Case {
    uint8_t code;
    uint8_t side;
    int32_t statusOnly;
    int32_t points;
    bool lost;
  };
  const Case cases[] = {
      {kResultSide0Wiped, 0, 1, 50, true},       {kResultSide0Surrendered, 0, 1, 50, true},
      {kResultSide1Wiped, 0, 1, 50, false},      {kResultRunning, 0, 0, 0, true},
      {kResultSide1Wiped, 0, 0, 0, false},       {kResultSide1Surrendered, 0, 0, 0, false},
      {kResultRunning, 0, 1, 0, false},          {kResultMoraleDefeat0, 0, 1, 0, false},
      {kResultSide1Surrendered, 1, 1, 50, true}, {kResultSide0Wiped, 1, 0, 0, false},
      {kResultRunning, 1, 0, 10, false},         {kResultDeadline, 1, 0, 0, true},
  };
  for (const Case& c : cases) {
    record->resultCode = c.code;
    // Only the points of the side under test are written; the other record keeps what an earlier
    // case left there.
    record->battleScore[c.side].currentPoints = c.points;
    EXPECT_EQ(sim_SideHasLost(*record, c.side, c.statusOnly), c.lost)
        << int(c.code) << " side " << int(c.side) << " statusOnly " << c.statusOnly << " points " << c.points;
  }
}

TEST_F(BattleEndTest, CeaseFireNeedsBothSides) {
  int32_t missing = 0;
  sim_SetCeaseFireRequest(*record, 1, 1);
  EXPECT_FALSE(sim_BothWantCeaseFire(*record, &missing));
  // The missing value is the number of the side that has not asked, plus one: 1 while only side 1
  // asks, 2 while only side 0 asks.
  EXPECT_EQ(missing, 1);
  sim_SetCeaseFireRequest(*record, 1, 0);
  sim_SetCeaseFireRequest(*record, 0, 1);
  EXPECT_FALSE(sim_BothWantCeaseFire(*record, &missing));
  EXPECT_EQ(missing, 2);
  sim_SetCeaseFireRequest(*record, 1, 1);
  EXPECT_TRUE(sim_BothWantCeaseFire(*record, &missing));
  sim_SetCeaseFireRequest(*record, 1, 7);  // no third side
  // The request for a side that does not exist leaves the agreement as it was, and the caller may
  // pass null when it does not need the missing side.
  EXPECT_TRUE(sim_BothWantCeaseFire(*record, nullptr));
}

TEST_F(BattleEndTest, VictoryPointsFollowHoldersUnlessASideLost) {
  Point(0, 100, 0, 0);  // block 0: side 0 alone
  Point(1, 200, 1, 0);  // block 1: both
  Point(2, 50, 2, 0);   // block 2: neither
  Point(3, 100, 0, 1);  // block 3: side 1 alone
  Point(4, 0, 1, 1);    // not in use
  Hold(0, 1, 0);
  Hold(1, 1, 1);
  Hold(3, 0, 1);
  Hold(4, 1, 0);
  int32_t p0 = -1, p1 = -1;
  sim_CountVictoryLocationPoints(*record, 1, &p0, &p1);
  // A location in use is worth 10 points whatever its value. Each side has 10 from the block it
  // holds alone, and another 10 comes to each out of the two locations without a single holder, so
  // the 40 points are shared out in full.
  EXPECT_EQ(p0, 20);
  EXPECT_EQ(p1, 20);
  EXPECT_EQ(Owner(0), 0);
  EXPECT_EQ(Owner(1), 2);
  EXPECT_EQ(Owner(2), 2);
  EXPECT_EQ(Owner(3), 1);
  EXPECT_EQ(Owner(4), 2);  // untouched
  EXPECT_EQ(record->battleScore[0].currentPoints, 20);
  EXPECT_EQ(record->battleScore[1].currentPoints, 20);

  record->resultCode = kResultSide0Wiped;  // everything to side 1, whoever holds it
  sim_CountVictoryLocationPoints(*record, 1, &p0, &p1);
  EXPECT_EQ(p0, 0);
  EXPECT_EQ(p1, 40);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Owner(i), 1) << i;

  // A morale defeat also hands all four locations to the other side, although sim_SideHasLost does
  // not treat that code as a loss by status.
  record->resultCode = kResultMoraleDefeat1;
  record->battleScore[0].currentPoints = 7;
  // With the write argument at 0 the totals are still returned, but owners and current points stay
  // as they were: owner 1 from the call before, and the 7 set above.
  sim_CountVictoryLocationPoints(*record, 0, &p0, &p1);  // no write
  EXPECT_EQ(p0, 40);
  EXPECT_EQ(p1, 0);
  EXPECT_EQ(Owner(0), 1);
  EXPECT_EQ(record->battleScore[0].currentPoints, 7);
}

TEST_F(BattleEndTest, VictoryPointsWithoutBlockTableReadTheControlGrid) {
  // An empty block table makes the count fall back to the control grid of the settings, which
  // names one side per cell.
  g_mapBlocks.clear();
  Point(0, 100, 2, 1);
  Point(1, 100, 1, 2);
  // The grid is indexed by row + column * kGridSide, so the column is the factor that is
  // multiplied. Swapping the two would exchange the owners of these two locations.
  record->settings.grid[1 + 2 * kGridSide] = 1;  // row 1, column 2
  record->settings.grid[2 + 1 * kGridSide] = 0;  // row 2, column 1
  int32_t p0 = 0, p1 = 0;
  sim_CountVictoryLocationPoints(*record, 1, &p0, &p1);
  EXPECT_EQ(Owner(0), 1);
  EXPECT_EQ(Owner(1), 0);
  EXPECT_EQ(p0, 10);
  EXPECT_EQ(p1, 10);
}

TEST_F(BattleEndTest, ResetCountsStartPointsIntoBothRecords) {
  Point(0, 50, 0, 0);
  Hold(0, 0, 1);
  record->battleScore[0].counters[3] = 4;
  record->battleScore[1].outcome = 3;
  record->battleScore[1].weightTotal = 9;
  // Entries still waiting in the delayed queues would otherwise take effect in the next battle;
  // equal read and write positions mean that a queue is empty.
  sim_QueueDelayedHit(kDelayedSoldierHit, 0, 1, 40, kDead);
  sim_QueueDelayedSound(54, 40, 0, 0);
  sim_ResetScoreRecords(&record->battleScore[0], &record->battleScore[1]);
  EXPECT_EQ(sim_DelayedHits().read, sim_DelayedHits().write);  // the last battle's entries are gone
  EXPECT_EQ(sim_DelayedSounds().read, sim_DelayedSounds().write);
  EXPECT_EQ(record->battleScore[0].counters[3], 0);
  EXPECT_EQ(record->battleScore[1].outcome, 0);
  EXPECT_EQ(record->battleScore[1].weightTotal, 0);
  // The start points are counted after the old scores are cleared: the one location held by side 1
  // gives 10 as both start and current points, and its owner is written too.
  EXPECT_EQ(record->battleScore[1].pointsAtStart, 10);
  EXPECT_EQ(record->battleScore[1].currentPoints, 10);
  EXPECT_EQ(record->battleScore[0].pointsAtStart, 0);
  EXPECT_EQ(Owner(0), 1);
}

TEST_F(BattleEndTest, OutcomeFromWeightShares) {
  struct Case {
    std::initializer_list<std::pair<int32_t, uint8_t>> points;  // value, owner
    int32_t outcome;
  };
  // Values of 200, 100 and 50 weigh 3, 2 and 1; 75 and 20 weigh nothing. In the first case the
  // shares are 3/5 and 2/5, so 60 against 40. Locations without an owner stay in the total: 100
  // against 200 with a free 50 gives 2/6 and 3/6, so 33 against 50. A positive outcome favours
  // side 0, a negative one side 1.
  const Case cases[] = {
      {{{200, 0}, {100, 1}}, 1},                      // 60 / 40
      {{{200, 0}, {100, 0}}, 4},                      // 100 / 0
      {{{50, 0}, {200, 1}, {200, 1}, {200, 1}}, -3},  // 10 / 90
      {{{100, 0}, {50, 1}, {50, 1}}, 0},              // 50 / 50
      {{{100, 0}, {200, 1}, {50, 2}}, -1},            // 33 / 50
      {{{200, 0}, {100, 2}, {50, 2}}, 2},             // 50 / 0
      {{{75, 0}, {20, 1}}, 0},                        // no weighted point
  };
  for (const Case& c : cases) {
    // Locations left from a longer case would add to the total weight. Setting their value to 0 is
    // enough, even though their owner bytes stay.
    for (int i = 0; i < kVictoryLocations; ++i) Point(i, 0, 0, 0);
    int i = 0;
    for (auto [value, owner] : c.points) {
      Point(i, value, uint8_t(i % 3), uint8_t(i / 3));
      (*record->owners[0])[size_t(i)] = owner;
      ++i;
    }
    // No block is held here, so the outcome must come from the stored owners and not from who
    // stands in the blocks.
    sim_ScoreBattle(*record);
    EXPECT_EQ(record->battleScore[0].outcome, c.outcome) << "case with " << c.points.size() << " points";
    // Both records carry the same signed outcome; it is not mirrored for side 1.
    EXPECT_EQ(record->battleScore[1].outcome, c.outcome);
  }
}

TEST_F(BattleEndTest, OperationTotalsGrowOutsideSingleBattles) {
  Point(0, 100, 0, 0);
  (*record->owners[0])[0] = 0;
  record->battleScore[0].counters[0] = 3;
  record->battleScore[1].counters[12] = 2;
  record->operationScore[0].counters[0] = 1;
  record->op.gameKind = kGameSingleBattle;
  sim_ScoreBattle(*record);
  // A single battle belongs to no operation, so the earlier total of 1 must stay.
  EXPECT_EQ(record->operationScore[0].counters[0], 1);
  EXPECT_EQ(record->battleScore[0].weightTotal, 2);
  EXPECT_EQ(record->battleScore[1].weightTotal, 0);
  record->op.gameKind = kGameOperation;
  sim_ScoreBattle(*record);
  // The battle counters are added to the old total, 1 + 3 = 4. They survive the first scoring
  // call, which is why the second can still add them.
  EXPECT_EQ(record->operationScore[0].counters[0], 4);
  EXPECT_EQ(record->operationScore[1].counters[12], 2);
}

TEST_F(BattleEndTest, SoldierLossesCountForTheOtherSide) {
  // Kinds: 0 rifleman, 1 crewman.
  MakeTeam(1, {0, 0, 0, 1, 1, 0});
  // Each soldier falls into one counter, and riflemen and crewmen have separate sets. Being held
  // by a captor outranks the state of health, so soldiers 2 and 4 count as captured although one
  // is incapacitated and the other wounded.
  S(1, 0).health = kDead;
  S(1, 1).health = kIncapacitated;
  S(1, 2).health = kIncapacitated;  // captive with a captor: captured, not incapacitated
  S(1, 2).state = kSoldierCaptive;
  S(1, 2).targetTeam = 0;
  S(1, 3).health = kDead;
  S(1, 4).health = kWounded;  // led off by a captor
  S(1, 4).state = kSoldierLedOff;
  // Side 0 has no teams in this test; a captor number that is not negative is enough to count as
  // held.
  S(1, 4).targetTeam = 3;
  S(1, 5).state = kSoldierCaptive;  // no captor: freed with apply
  S(1, 5).targetTeam = -1;
  g_units.teams[1][0].status = kTeamPrisoner;
  sim_ApplyBattleEnd(*record, 1, 0);
  const ScoreRecord& r = record->battleScore[0];
  EXPECT_EQ(r.counters[kScoreKilled], 1);
  EXPECT_EQ(r.counters[kScoreIncapacitated], 1);
  EXPECT_EQ(r.counters[kScoreCaptured], 1);
  EXPECT_EQ(r.counters[kScoreCrewKilled], 1);
  EXPECT_EQ(r.counters[kScoreCrewCaptured], 1);
  EXPECT_EQ(r.counters[kScoreCrewIncapacitated], 0);
  for (int i = 0; i < kScoreCounters; ++i) EXPECT_EQ(record->battleScore[1].counters[i], 0) << i;
  // A freed soldier's state becomes his member kind, which is 0 for this rifleman, and the
  // prisoner team becomes active again.
  EXPECT_EQ(S(1, 5).state, 0);
  EXPECT_EQ(g_units.teams[1][0].status, kTeamActive);
  EXPECT_EQ(S(1, 2).state, kSoldierCaptive);  // a captor keeps him

  // A team kept out of the battle is not counted; without apply nobody is freed.
  S(1, 5).state = kSoldierCaptive;
  g_units.teams[1][0].status = kTeamPrisoner;
  sim_ApplyBattleEnd(*record, 0, 0);
  EXPECT_EQ(S(1, 5).state, kSoldierCaptive);
  EXPECT_EQ(g_units.teams[1][0].status, kTeamPrisoner);
  g_units.teams[1][0].body.keptOut = 1;
  sim_ApplyBattleEnd(*record, 0, 0);
  // The killed counter was 1 after the calls before and is now 0, so each call counts afresh
  // instead of adding to the old numbers.
  EXPECT_EQ(record->battleScore[0].counters[kScoreKilled], 0);
}

TEST_F(BattleEndTest, VehiclesAndGunsLeftInEnemyBlocksAreTaken) {
  // Side 0 vehicles; blocks: tile 0 in block 0 (held by side 1), tile 40 in block 4 (held by side 0).
  Hold(0, 0, 1);
  Hold(4, 1, 0);
  struct Case {
    uint8_t type;
    int32_t teamClass;
    uint8_t condition;
    int16_t tile;
    uint8_t apply;
    int counter;    // -1 none
    int32_t state;  // the vehicle's state value afterwards
  };
  // Capture needs three things: apply set, a block held by the enemy, and a vehicle that is
  // immobilized or abandoned; a gun (team class 14) left immobilized is not taken. Without
  // capture, armour counts as knocked out, while an abandoned soft vehicle or gun has no such
  // counter. The abandoned tank on tile 0 with apply 0 is therefore knocked out, not captured.
  const Case cases[] = {
      {0, 5, kVehDestroyed, 40, 1, kScoreArmourDestroyed, 0},
      {0, 5, kVehImmobilized, 0, 1, kScoreArmourCaptured, 4},
      {0, 5, kVehImmobilized, 40, 1, kScoreArmourKnockedOut, 0},
      {0, 5, kVehAbandoned, 0, 0, kScoreArmourKnockedOut, 0},
      {0, 5, kVehMinorDamage, 0, 1, -1, 0},
      {1, 5, kVehBurning, 40, 1, kScoreVehicleDestroyed, 0},
      {1, 5, kVehAbandoned, 0, 1, kScoreVehicleCaptured, 4},
      {1, 5, kVehAbandoned, 40, 1, -1, 0},
      {1, 14, kVehDestroyed, 40, 0, kScoreGunDestroyed, 0},
      {1, 14, kVehAbandoned, 0, 1, kScoreGunCaptured, 4},
      {1, 14, kVehImmobilized, 0, 1, -1, 0},
  };
  for (const Case& c : cases) {
    // Emptying the pools gives the new team and vehicle index 0 again and keeps the losses of the
    // case before out of this count.
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.teams[side].clear();
      g_units.vehicles[side].clear();
      g_units.soldiers[side].clear();
    }
    TeamInstance& team = MakeTeam(0, {1, 1}, c.teamClass);
    VehicleInstance& v = AddVehicle(team, c.type, c.condition, c.tile);
    sim_ApplyBattleEnd(*record, c.apply, 0);
    // Every counter is compared, so a vehicle booked twice, or its unhurt crew booked as losses,
    // would fail as well.
    for (int i = 0; i < kScoreCounters; ++i)
      EXPECT_EQ(record->battleScore[1].counters[i], i == c.counter ? 1 : 0)
          << "type " << int(c.type) << " class " << c.teamClass << " condition " << int(c.condition) << " counter "
          << i;
    EXPECT_EQ(v.stateValue, c.state) << "type " << int(c.type) << " condition " << int(c.condition);
  }
}

TEST_F(BattleEndTest, CapturedGunCrewIsTakenWithoutCaptor) {
  Hold(0, 0, 1);
  TeamInstance& team = MakeTeam(0, {1, 1, 1}, 14);
  AddVehicle(team, 1, kVehAbandoned, 0);
  // The dead man is booked as a killed crewman beside the captured gun, and the two living men are
  // left for the checks below.
  S(0, 2).health = kDead;
  sim_ApplyBattleEnd(*record, 1, 0);
  EXPECT_EQ(record->battleScore[1].counters[kScoreGunCaptured], 1);
  EXPECT_EQ(record->battleScore[1].counters[kScoreCrewKilled], 1);
  // Taken without a captor, the soldier pass returns them to their posts (their member kind).
  EXPECT_EQ(S(0, 0).targetTeam, -1);
  EXPECT_EQ(S(0, 0).state, 1);
  EXPECT_EQ(S(0, 1).state, 1);
  EXPECT_EQ(record->battleScore[1].counters[kScoreCrewCaptured], 0);
}

TEST_F(BattleEndTest, EndTexts) {
  char reason[kBattleEndTextSize], result[kBattleEndTextSize], verdict[kBattleEndTextSize];
  // A code without a reason text gives the fixed error line, while result and verdict still follow
  // from the outcomes. A battle that is still running is treated the same way.
  record->resultCode = 14;
  record->battleScore[0].outcome = 4;
  sim_BattleEndTexts(*record, reason, result, verdict);
  EXPECT_STREQ(reason, "ERROR:  Unknown Reason");
  EXPECT_STREQ(result, res_GetString(28793));
  EXPECT_STREQ(verdict, res_GetString(28807));
  record->resultCode = kResultRunning;
  sim_BattleEndTexts(*record, reason, result, verdict);
  EXPECT_STREQ(reason, "ERROR:  Unknown Reason");
  record->resultCode = kResultSide1Surrendered;
  record->battleScore[0].outcome = 0;
  // The two records get different outcomes on purpose; scoring a battle would store the same
  // number in both.
  record->battleScore[1].outcome = -4;
  sim_BattleEndTexts(*record, reason, result, verdict);
  EXPECT_STREQ(reason, res_GetString(28833));
  EXPECT_STREQ(result, res_GetString(28792));
  EXPECT_STREQ(verdict, res_GetString(28808));
  record->battleScore[0].outcome = -2;
  record->battleScore[1].outcome = -2;
  sim_BattleEndTexts(*record, reason, result, verdict);
  EXPECT_STREQ(result, res_GetString(28794));
  EXPECT_STREQ(verdict, res_GetString(28806));
  // If both numbers gave the same text, the verdict comparisons above could pass with the wrong
  // one chosen.
  EXPECT_STRNE(res_GetString(28806), res_GetString(28807));
}

TEST_F(BattleEndTest, VictoryBlockQueries) {
  Point(2, 100, 1, 1);  // block 4
  Point(5, 50, 1, 1);
  Point(7, 0, 2, 2);  // not in use: block 8 is no victory block
  (*record->owners[0])[2] = 1;
  EXPECT_TRUE(sim_IsVictoryBlock(4, *record));
  EXPECT_FALSE(sim_IsVictoryBlock(8, *record));
  EXPECT_FALSE(sim_IsVictoryBlock(-1, *record));
  // Locations 2 and 5 share block 4, and the lower index is returned. A block without a location
  // in use gives 16.
  EXPECT_EQ(sim_VictoryLocationIndex(4, *record), 2);
  EXPECT_EQ(sim_VictoryLocationIndex(8, *record), 16);
  // Location 5 in the same block still has owner 2, and the block counts as held by side 1 all the
  // same.
  EXPECT_TRUE(sim_VictoryBlockHeldBy(4, 1, *record));
  EXPECT_FALSE(sim_VictoryBlockHeldBy(4, 0, *record));
  // Location 7 does have owner 2, but with a value of 0 its block is no victory block, so nobody
  // holds it.
  EXPECT_FALSE(sim_VictoryBlockHeldBy(8, 2, *record));
}

TEST_F(BattleEndTest, EventLogKeepsTheLatest2000) {
  // A count of -1 marks a log that was never written; the first entry takes it straight to 1, not
  // to 0.
  EXPECT_EQ(record->logCount[0], -1);
  // A null record means the current one: the entry appears in the same log as those written below
  // with the record passed in. The slot comes from the record's own map index, 0 here, and not
  // from the 17.
  sim_LogBattleEvent(17, 33, 6, 5, 1, 0, 1, 255, 3, -1, nullptr);
  ASSERT_EQ(record->logCount[0], 1);
  const BattleLogEntry& e = record->logs[0][0];
  EXPECT_EQ(e.tile, 33);
  EXPECT_EQ(e.element, 6);
  // The effect bits 5 are joined by 0x08 and 0x20 for the two flags that are set, which makes 45;
  // the flag between them is off and adds nothing.
  EXPECT_EQ(e.kindBits, 5 | 0x08 | 0x20);
  EXPECT_EQ(e.vehicleType, 255);
  EXPECT_EQ(e.facingOrValue, 3);
  EXPECT_EQ(e.value, -1);
  EXPECT_EQ(record->logCount[17], -1);  // the map slot argument is not used
  // Together with the entry above this writes one more than the log holds. The oldest, tile 33,
  // drops out and the rest move down, so the log runs from tile 101 to tile 100 + kLogEntries.
  for (int i = 1; i <= kLogEntries; ++i) sim_LogBattleEvent(0, int16_t(100 + i), 0, 7, 0, 0, 0, 4, 0, i, record);
  EXPECT_EQ(record->logCount[0], kLogEntries);
  EXPECT_EQ(record->logs[0][0].tile, 101);  // the first entry was dropped
  EXPECT_EQ(record->logs[0][kLogEntries - 1].tile, 100 + kLogEntries);
  EXPECT_EQ(record->logs[0][kLogEntries - 1].value, kLogEntries);
  EXPECT_EQ(record->logs[0][kLogEntries - 1].kindBits, 7);
}

}  // namespace
