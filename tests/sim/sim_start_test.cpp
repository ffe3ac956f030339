// The battle start: the line-of-sight table it needs, the victory locations from the map points, the
// teams that are kept out or never placed, the fortifications rebuilt from the event log and the
// side's battle flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "../ai/ai_fixture.h"
#include "ai/ai_start.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "map/map_types.h"
#include "sim/fort.h"
#include "sim/sim_start.h"
#include "sim/team_state.h"

namespace {

// The 15 x 15 tile AI map (5 x 5 blocks) with a readable sight table beside a map file name.
struct SimStartTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    testres::UseResourceText(
        "S 30025 Texts\nS 30026 Missing\nS 30027 A text is missing.\nS 32315 No team\n"
        "S 32316 %s %d\nS 32317 %s (contact)\nS 19404 %s has left the battle.\nS 32303 Sector A west\nS 32305 Sector A "
        "east\n");
    res_CloseLibrary();
    res_OpenLibrary();
    if (!game_Setup()) game_CreateSetup();
    savedSetup = *game_Setup();
    game_Setup()->gameKind = 1;
    record = std::make_unique<GameRecord>();
    record->battle.map_index = 3;
    dir = ::testing::TempDir() + "sim_start_" + std::to_string(::getpid());
    std::string bytes(los_TableBytes(g_blockRows, g_blockColumns), '\0');
    std::ofstream(dir + ".los", std::ios::binary) << bytes;
    mapName = dir + ".map";
    for (int side = 0; side < 2; ++side) {
      g_units.teams[side].assign(4, TeamInstance{});
      g_units.teamCount[side] = 0;
      g_units.teamTypes[side].assign(2, TeamType{});
      g_units.teamTypes[side][1].vehicleType = 0;  // a team type with a vehicle
    }
    team_ResetExtras();
  }
  void TearDown() override {
    std::remove((dir + ".los").c_str());
    for (int side = 0; side < 2; ++side) {
      g_units.teams[side].clear();
      g_units.teamCount[side] = 0;
      g_units.teamTypes[side].clear();
    }
    *game_Setup() = savedSetup;
    AiTest::TearDown();
  }
  TeamInstance& AddTeam(int side, int16_t type) {
    TeamInstance& t = g_units.teams[side][size_t(g_units.teamCount[side])];
    t.index = g_units.teamCount[side]++;
    t.side = uint8_t(side);
    t.body.teamType = type;
    t.status = kTeamActive;
    std::snprintf(t.body.name, sizeof t.body.name, "Team %d", int(t.index));
    return t;
  }
  static int Locations() {
    int n = 0;
    for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v)) ++n;
    return n;
  }
  // The number the next real AI record's name gets: 1 + the real records made since the reset.
  static std::string NextRecordName() {
    AiTeam* probe = Team(0, 0, 0);
    std::string name = probe ? probe->name : "";
    ai_DeleteTeam(probe);
    return name;
  }
  std::unique_ptr<GameRecord> record;
  GameSetup savedSetup;
  std::string dir, mapName;
};

TEST_F(SimStartTest, MissingOrUnnamedSightTableStopsTheStartBeforeAnythingIsSetUp) {
  record->battle.points[0] = MapPoint{1, 1, 10};
  TeamInstance& t = AddTeam(0, 0);
  sim_TickState().clock = 500;
  const char* names[] = {"/nonexistent/map.map", ".map", "", nullptr};
  for (const char* name : names) {
    EXPECT_EQ(sim_StartBattle(*record, name), -1) << (name ? name : "null");
    EXPECT_EQ(sim_TickState().clock, 0);
  }
  EXPECT_EQ(Locations(), 0);
  EXPECT_EQ(ai_TeamCount(), 0);
  EXPECT_EQ(t.ai, nullptr);
  EXPECT_EQ(t.body.keptOut, 0);
}

TEST_F(SimStartTest, NonZeroMapPointsBecomeLocationsWithTheRecordedOwners) {
  record->owners[3] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
  for (int i = 0; i < kMapPoints; ++i) {
    record->battle.points[i] = MapPoint{uint8_t(i % 5), uint8_t(i / 5 % 5), (i % 3 == 0) ? 0 : 10 * i};
    (*record->owners[3])[size_t(i)] = uint8_t(i % 3);
  }
  ASSERT_EQ(sim_StartBattle(*record, mapName.c_str()), 1);
  // Points 1, 2, 4, 5, ... (not multiples of 3): ten of them, newest first.
  ASSERT_EQ(Locations(), 10);
  int expected = 14;
  for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v), --expected) {
    while (expected % 3 == 0) --expected;
    EXPECT_EQ(v->points, 10 * expected);
    EXPECT_EQ(v->location->blockColumn, expected % 5);
    EXPECT_EQ(v->location->blockRow, expected / 5 % 5);
    EXPECT_EQ(v->owner, expected % 3 == 1 ? 1 : -1);  // 2 (neither) is held by nobody
  }
}

TEST_F(SimStartTest, SixteenPointsWithoutAnOwnerRowGiveSixteenUnownedLocations) {
  for (int i = 0; i < kMapPoints; ++i) record->battle.points[i] = MapPoint{uint8_t(i % 5), uint8_t(i % 4), 5};
  ASSERT_EQ(sim_StartBattle(*record, mapName.c_str()), 1);
  EXPECT_EQ(Locations(), 16);
  for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v)) EXPECT_EQ(v->owner, -1);
}

TEST_F(SimStartTest, TeamsKeptOutOrWithoutTheirVehicleNeverGetAnAiRecord) {
  TeamInstance& noVehicle = AddTeam(0, 1);  // its type names a vehicle, it has none
  TeamInstance& keptOut = AddTeam(1, 0);
  keptOut.body.keptOut = 1;
  TeamInstance& empty = AddTeam(1, -1);
  empty.status = -1;
  ASSERT_EQ(sim_PrepareBattlefield(*record, mapName.c_str()), 1);
  EXPECT_EQ(noVehicle.body.keptOut, 1);
  EXPECT_EQ(keptOut.body.keptOut, 1);
  EXPECT_EQ(empty.body.keptOut, 0);
  EXPECT_EQ(noVehicle.ai, nullptr);
  EXPECT_EQ(keptOut.ai, nullptr);
  EXPECT_EQ(NextRecordName(), "Alpha 1");  // no AI record was made for any of them
}

TEST_F(SimStartTest, ATeamWithNoDeploymentPlaceLeavesTheBattleWhichStillStarts) {
  // No deployment block is offered, so each of the thirteen attempts fails.
  TeamInstance& lost = AddTeam(0, 0);
  TeamInstance& other = AddTeam(1, 0);
  ASSERT_EQ(sim_StartBattle(*record, mapName.c_str()), 1);
  EXPECT_EQ(NextRecordName(), "Alpha 3");  // both got their AI record first
  for (TeamInstance* t : {&lost, &other}) {
    EXPECT_EQ(t->body.keptOut, 1);
    EXPECT_EQ(t->status, kTeamLeftMap);
    EXPECT_EQ(t->ai, nullptr);
  }
  EXPECT_EQ(sim_DeployRetry(), 0);
  EXPECT_EQ(ai_TeamCount(), 0);
}

TEST_F(SimStartTest, BattleFlagIsTheRecordsPerSideByte) {
  std::unique_ptr<GameRecord> saved = std::move(g_game.record);
  EXPECT_EQ(sim_SideBattleFlag(0), 0);  // no record
  g_game.record = std::make_unique<GameRecord>();
  g_game.record->battleOpen[0] = 1;
  g_game.record->battleOpen[1] = 0;
  EXPECT_EQ(sim_SideBattleFlag(0), 1);
  EXPECT_EQ(sim_SideBattleFlag(1), 0);
  g_game.record->battleOpen[1] = 1;
  EXPECT_EQ(sim_SideBattleFlag(1), 1);
  EXPECT_EQ(sim_SideBattleFlag(2), 0);
  g_game.record = std::move(saved);
}

// Element types of the rebuilt fortifications: 0 ground, 2 foxhole, 3 gun pit, 4 and 5 their rebuilt kinds.
struct RestoreTest : ::testing::Test {
  void SetUp() override {
    g_elementTypes.assign(6, ElementType{});
    g_elementTypes[0].flags2 = kElem2Diggable;
    g_mapHeader = MapHeader{};
    g_mapHeader.elementTypeCount = 6;
    g_mapHeader.columns = g_mapHeader.rows = 6;
    g_mapHeader.tileCount = 36;
    g_mapTiles.assign(36, MapTile{});
    FoxholeElement = 2, GunPitElement = 3, FoxholeElement2 = 4, GunPitElement2 = 5;
    if (!game_Setup()) game_CreateSetup();
    record = std::make_unique<GameRecord>();
    record->battle.map_index = 7;
    record->logs[7] = std::make_unique<BattleLogEntry[]>(kLogEntries);
  }
  void TearDown() override {
    g_mapTiles.clear();
    g_elementTypes.clear();
    g_mapHeader = MapHeader{};
    FoxholeElement = GunPitElement = FoxholeElement2 = GunPitElement2 = -1;
  }
  // Elements of the map of each rebuilt kind.
  static std::pair<int, int> Stamped() {
    int fox = 0, pit = 0;
    for (const MapTile& t : g_mapTiles)
      for (int16_t type : t.element_types) fox += type == 4, pit += type == 5;
    return {fox, pit};
  }
  void Log(int32_t value, uint8_t direction) {
    BattleLogEntry& e = record->logs[7][size_t(record->logCount[7]++)];
    e.tile = 14;
    e.element = 5;
    e.vehicleType = 255;
    e.facingOrValue = direction;
    e.value = value;
  }
  std::unique_ptr<GameRecord> record;
};

TEST_F(RestoreTest, LogEntriesRebuildTheirKindOfFortification) {
  struct Case {
    int32_t value;
    uint8_t direction;
    int fox, pit;  // elements stamped: a foxhole 6, a diagonal one 7, a gun pit 16
  } cases[] = {{0, 2, 6, 0}, {0, 0, 6, 0},  {0, 6, 6, 0},  {0, 3, 7, 0},
               {0, 1, 7, 0}, {1, 3, 0, 16}, {1, 2, 0, 16}, {-1, 2, 0, 0}};
  for (const Case& c : cases) {
    SetUp();
    record->logCount[7] = 0;
    Log(c.value, c.direction);
    EXPECT_TRUE(sim_RestoreFortifications(*record));
    EXPECT_EQ(Stamped(), std::make_pair(c.fox, c.pit)) << "value " << c.value << " direction " << int(c.direction);
  }
}

TEST_F(RestoreTest, WithoutALogNothingIsStamped) {
  record->logs[7].reset();
  record->logCount[7] = -1;
  EXPECT_TRUE(sim_RestoreFortifications(*record));
  EXPECT_EQ(Stamped(), std::make_pair(0, 0));
}

}  // namespace
