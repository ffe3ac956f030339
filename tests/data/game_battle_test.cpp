// The game record at a battle's start and end: support rolls, entry points, the single battle's set-up
// on a sample map, wreck stamps, and the rosters after the battle.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/op.h"
#include "data/setup.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "sim/sim_effect.h"
#include "tests/data/fixture.h"

namespace {

class BattleOnRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_LoadGameData(), 1);
    ASSERT_TRUE(db_ReadMapIndex());
    ASSERT_TRUE(bg_LoadBattleGroupTypes());
    ASSERT_TRUE(fp_LoadForcePoolTypes());
    ASSERT_EQ(map_LoadElementTypes(), 1);
    setup_ = game_CreateSetup();
    ASSERT_NE(setup_, nullptr);
    setup_->gameKind = kGameSingleBattle;
    setup_->network = 0;
  }
  void TearDown() override {
    map_FreeBlockInfo();
    map_FreeMap();
    game_FreeSetup();
  }
  GameRecord* StartSingleBattle() {
    GameRecord* r = game_NewGameRecord();
    EXPECT_EQ(game_StartOperation(*r, GameDir() + "/Data/Battles/Village", kGameSingleBattle, GameSettings{}), 1);
    return r;
  }
  GameSetup* setup_ = nullptr;
};

// The support fields after a read with the given flags, the seed pinned; the draws must come in the order
// side 0 barrage (arrival, rounds), side 0 heavy, side 1 barrage, side 0 air, side 1 air.
TEST_F(BattleOnRecord, SupportIsRolledInItsOrderAndFixedInTheTutorial) {
  GameRecord* r = StartSingleBattle();
  const int32_t slot = game_FirstUsedMapSlot();
  ASSERT_LT(slot, kMapSlots);
  BattleData bd;
  rnd_SetSeed(4711);
  ASSERT_TRUE(game_ReadBattleData(bd, slot, 0x1F, 1));
  int32_t seed = 4711;
  const int32_t a0 = rnd_NextOf(seed) % 1200 + 100, n0 = rnd_NextOf(seed) % 20 + 40;
  const int32_t h0 = rnd_NextOf(seed) % 10 + 20;
  const int32_t a1 = rnd_NextOf(seed) % 1200 + 100, n1 = rnd_NextOf(seed) % 20 + 40;
  const int32_t air0 = rnd_NextOf(seed) % 4200 + 3000, air1 = rnd_NextOf(seed) % 2400 + 4800;
  EXPECT_EQ(bd.barrage_arrival_tick[0], a0);
  EXPECT_EQ(bd.barrage_rounds[0], n0);
  EXPECT_EQ(bd.heavy_arrival_tick[0], 1);
  EXPECT_EQ(bd.heavy_rounds[0], h0);
  EXPECT_EQ(bd.barrage_arrival_tick[1], a1);
  EXPECT_EQ(bd.barrage_rounds[1], n1);
  EXPECT_EQ(bd.air_arrival_tick[0], air0);
  EXPECT_EQ(bd.air_arrival_tick[1], air1);
  EXPECT_EQ(rnd_GetSeed(), seed);
  EXPECT_EQ(bd.map_state, 1);
  EXPECT_EQ(bd.aircraft[0], 255);
  EXPECT_EQ(bd.barrage_target[1], -1);
  for (const MapPoint& p : bd.points) EXPECT_EQ(p.cleared, 0);
  EXPECT_GT(bd.info.columns, 0);

  // The tutorial: side 0's barrage and air arrive at 36000, nothing is drawn, side 1 gets nothing.
  setup_->gameKind = kGameTutorial;
  rnd_SetSeed(4711);
  ASSERT_TRUE(game_ReadBattleData(bd, slot, 0x1F, 255));
  EXPECT_EQ(rnd_GetSeed(), 4711);
  EXPECT_EQ(bd.barrage_arrival_tick[0], 36000);
  EXPECT_EQ(bd.barrage_rounds[0], 4);
  EXPECT_EQ(bd.air_arrival_tick[0], 36000);
  EXPECT_EQ(bd.heavy_arrival_tick[0], 0);
  EXPECT_EQ(bd.barrage_arrival_tick[1], 0);
  EXPECT_EQ(bd.air_arrival_tick[1], 0);
  (void)r;
}

// A battle file whose map name is not a plain name (it would lead the map text's path out of the maps
// folder) is refused before anything is read or drawn; the file is put back afterwards.
TEST_F(BattleOnRecord, ABattleFileNamingAPathIsRefused) {
  StartSingleBattle();
  const int32_t slot = game_FirstUsedMapSlot();
  ASSERT_LT(slot, kMapSlots);
  const std::string path = GameDir() + "/Maps/" + map_SlotMapName(slot) + ".btd";
  std::string original;
  {
    std::ifstream in(path, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(original.size(), 526u);
  for (const char* name : {"../x", "a/b", "c:x", "..", "\\x"}) {
    std::string damaged = original;
    std::memset(&damaged[517], 0, 9);
    std::memcpy(&damaged[517], name, std::strlen(name));
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged; }
    BattleData bd;
    rnd_SetSeed(4711);
    EXPECT_FALSE(game_ReadBattleData(bd, slot, 0x1F, 1)) << name;
    EXPECT_EQ(rnd_GetSeed(), 4711) << name;
  }
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << original; }
  BattleData bd;
  EXPECT_TRUE(game_ReadBattleData(bd, slot, 0, 255));
}

TEST_F(BattleOnRecord, EntryPointsTowardEachEdge) {
  BattleData bd;
  bd.info.columns = 60;  // 20 block columns: side 0's candidates lie beyond column 16
  bd.info.rows = 45;
  auto point = [&](int i, int col, int row, int value) {
    bd.points[i].block_column = uint8_t(col);
    bd.points[i].block_row = uint8_t(row);
    bd.points[i].value = value;
  };
  // No value-50 point: none from either edge.
  point(0, 18, 3, 10);
  EXPECT_EQ(game_PickEntryPoint(bd, 0), -1);
  EXPECT_EQ(game_PickEntryPoint(bd, 1), -1);
  // Without candidates in the edge's band, the easternmost (westernmost) value-50 point, first of equals.
  point(1, 8, 2, 50);
  point(2, 10, 4, 50);
  point(3, 10, 5, 50);
  EXPECT_EQ(game_PickEntryPoint(bd, 0), 2);
  EXPECT_EQ(game_PickEntryPoint(bd, 1), 1);
  // One candidate in each band is always the one chosen (the draw is modulo one).
  point(4, 17, 1, 50);
  point(5, 2, 1, 50);
  EXPECT_EQ(game_PickEntryPoint(bd, 0), 4);
  EXPECT_EQ(game_PickEntryPoint(bd, 1), 5);
  // The tutorial's east edge also needs the last block row.
  setup_->gameKind = kGameTutorial;
  EXPECT_EQ(game_PickEntryPoint(bd, 0), 4);
  point(6, 19, 14, 50);
  EXPECT_EQ(game_PickEntryPoint(bd, 0), 6);
}

TEST_F(BattleOnRecord, MapPointsAndBriefingsOfASlot) {
  GameRecord* r = StartSingleBattle();
  const int32_t slot = game_FirstUsedMapSlot();
  uint8_t points[16 * 32];
  ASSERT_TRUE(game_ReadMapPoints(points, slot));
  BattleData bd;
  ASSERT_TRUE(game_ReadBattleData(bd, slot, 0, 255));
  MapPoint first;
  map_DecodeMapPoint(points, first);
  EXPECT_EQ(first.value, bd.points[0].value);
  EXPECT_EQ(first.block_column, bd.points[0].block_column);
  char text[4096];
  ASSERT_TRUE(game_ReadMapBriefing(text, slot, 1));
  EXPECT_STREQ(text, bd.briefing[1]);
  (void)r;
}

// A single battle on its sample map: the grid that held only side 0 is split in thirds, the instances
// exist, earlier fighting left its marks, and the battle's morale marks follow the cohesion.
TEST_F(BattleOnRecord, SingleBattleIsSetUpOnItsMap) {
  GameRecord* r = StartSingleBattle();
  const int32_t slot = game_FirstUsedMapSlot();
  for (size_t i = 0; i < kGridBytes; ++i) r->grids[slot][i] = 0;
  ASSERT_EQ(game_BeginBattle(*r), 1);
  EXPECT_EQ(r->battle.map_index, slot);
  EXPECT_EQ(r->battleOpen[0], 1);
  const int bc = g_mapHeader.columns / 3, br = g_mapHeader.rows / 3;
  ASSERT_GT(bc, 2);
  for (int c = 0; c < bc; ++c) {
    const uint8_t want = c < bc / 3 ? 0 : c < 2 * bc / 3 ? 2 : 1;
    for (int row = 0; row < br; ++row) ASSERT_EQ(r->settings.grid[c * 33 + row], want) << c << "," << row;
  }
  EXPECT_FALSE(g_units.soldiers[0].empty());
  EXPECT_FALSE(g_units.soldiers[1].empty());
  int effects = 0;
  for (int i = 0; i < g_tileEffectCount; ++i) effects += g_tileEffects[i].tile >= 0;
  EXPECT_GT(effects, 0);
  for (int side = 0; side < 2; ++side) {
    EXPECT_GE(r->battle.start_cohesion[side], 0);
    EXPECT_LE(r->battle.morale_end1[side], r->battle.start_cohesion[side]);
  }

  // After the battle every soldier who took part has one more battle since his last rest; a single
  // battle has no strategic layer, so the game is over.
  std::vector<int> before;
  for (const SoldierInstance& s : g_units.soldiers[0]) before.push_back(s.state == -1 ? -1 : s.body.battlesSinceRest);
  EXPECT_TRUE(game_EndBattle(*r, ""));
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] >= 0) {
      EXPECT_EQ(g_units.soldiers[0][i].body.battlesSinceRest, before[i] + 1) << i;
    }
  }
  EXPECT_EQ(r->battle.fortifications, nullptr);
}

TEST_F(BattleOnRecord, WreckStampsStayOnTheMapAndTheTables) {
  GameRecord* r = StartSingleBattle();
  ASSERT_EQ(game_BeginBattle(*r), 1);
  // Outside the map or the tables: false, nothing stamped.
  struct Case {
    int16_t tile;
    int8_t element;
    int16_t type;
    int8_t facing;
  } bad[] = {{-2, 0, 0, 0}, {9802, 0, 0, 0}, {-1, 0, 0, 0},  {int16_t(g_mapHeader.tileCount), 0, 0, 0},
             {0, 16, 0, 0}, {0, -1, 0, 0},   {0, 0, 121, 0}, {0, 0, 0, 8},
             {0, 0, 0, -1}};
  for (const Case& c : bad) EXPECT_FALSE(map_StampWreck(c.tile, c.element, c.type, c.facing, 1, nullptr)) << c.tile;
  // A stamp toward the east turns the elements it passes into wreckage (or keeps the protected types).
  const int16_t tile = int16_t(g_mapHeader.columns * 5 + 5);
  ASSERT_TRUE(map_StampWreck(tile, 5, 0, 2, 1, nullptr));
  int wreckage = 0;
  for (int t = tile; t <= tile + 2; ++t)
    for (int e = 0; e < 16; ++e) wreckage += g_mapTiles[size_t(t)].element_types[e] == kWreckElementType;
  EXPECT_GE(wreckage, 6);
  // The test mode asks the vehicle; without one nothing fits.
  EXPECT_FALSE(map_StampWreck(tile, 5, 0, 2, 0, nullptr));
}

}  // namespace
