// Fortifications: footprints, digging rules, hiding and revealing, deployment, copies.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "battleui/ord.h"
#include "data/db.h"
#include "data/setup.h"
#include "map/map.h"
#include "data/game.h"
#include "data/game_types.h"
#include "sim/fort.h"
#include "sim/sim_start.h"

namespace {

// Element types: 0 diggable ground, 1 hard ground, 2..5 the foxhole, gun-pit and their second kinds,
// 6 a tall solid wall.
enum : int16_t { kDig = 0, kHard = 1, kFox = 2, kPit = 3, kFox2 = 4, kPit2 = 5, kWallType = 6 };

using XY = std::pair<int, int>;  // element column and row on the whole map

class FortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = ord_Services();
    g_elementTypes.assign(7, ElementType{});
    g_elementTypes[kDig].flags2 = kElem2Diggable;
    g_elementTypes[kWallType].flags = kElemSolid;
    g_elementTypes[kWallType].height = 200;
    g_mapHeader.elementTypeCount = 7;
    FoxholeElement = kFox, GunPitElement = kPit, FoxholeElement2 = kFox2, GunPitElement2 = kPit2;
    Map(4, 4);
    if (!game_Setup()) game_CreateSetup();
    game_Setup()->localSide = 0;
    game_Setup()->network = 0;
    // Room for a few fortifications per side (a list holds one per team).
    for (uint8_t side = 0; side < 2; ++side) g_units.teams[side].assign(3, TeamInstance{});
  }
  void TearDown() override {
    ord_Services() = saved;
    for (auto& v : g_units.teams) v.clear();
    for (auto& v : g_units.vehicles) v.clear();
    g_mapTiles.clear();
    g_elementTypes.clear();
    g_mapHeader = MapHeader{};
    FoxholeElement = GunPitElement = FoxholeElement2 = GunPitElement2 = -1;
  }
  void Map(int columns, int rows) {
    g_mapHeader.columns = int16_t(columns);
    g_mapHeader.rows = int16_t(rows);
    g_mapHeader.tileCount = int16_t(columns * rows);
    g_mapTiles.assign(size_t(columns * rows), MapTile{});
  }
  static int16_t TileOf(XY p) { return int16_t((p.second / 4) * g_mapHeader.columns + p.first / 4); }
  static uint8_t ElementOf(XY p) { return uint8_t((p.second % 4) * 4 + p.first % 4); }
  static int16_t& TypeAt(XY p) { return g_mapTiles[size_t(TileOf(p))].element_types[ElementOf(p)]; }
  static std::set<XY> Covered(const Fortification& f) {
    std::set<XY> out;
    for (int y = 0; y < 4 * g_mapHeader.rows; ++y)
      for (int x = 0; x < 4 * g_mapHeader.columns; ++x)
        if (f.FootprintIndex(TileOf({x, y}), ElementOf({x, y})) != -1) out.insert({x, y});
    return out;
  }
  OrderServices saved;
};

TEST_F(FortTest, FootprintsFollowTheFacingAndIndexOrder) {
  // Facing north: the line runs from 2 elements west to 3 east of the position.
  const XY at{6, 5};
  Foxhole line(TileOf(at), ElementOf(at), 0, 0);
  EXPECT_EQ(line.count, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(line.FootprintIndex(TileOf({4 + i, 5}), ElementOf({4 + i, 5})), i) << i;
  EXPECT_EQ(Covered(line).size(), 6u);

  // Facing east: the line runs north to south, index 0 the northmost.
  Foxhole across(TileOf(at), ElementOf(at), 2, 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(across.FootprintIndex(TileOf({6, 3 + i}), ElementOf({6, 3 + i})), i) << i;

  // Facing north-east: the position, an arm north then west, an arm east then south.
  DiagonalFoxhole diag(TileOf(at), ElementOf(at), 1, 0);
  const int offsets[7][2] = {{0, 0}, {0, -1}, {0, -2}, {-1, -2}, {1, 0}, {2, 0}, {2, 1}};
  for (int i = 0; i < 7; ++i) {
    const XY p{at.first + offsets[i][0], at.second + offsets[i][1]};
    EXPECT_EQ(diag.FootprintIndex(TileOf(p), ElementOf(p)), i) << i;
  }
  EXPECT_EQ(Covered(diag).size(), 7u);

  // A gun pit is the same 4 x 4 square whatever the facing.
  for (uint8_t f : {uint8_t(0), uint8_t(3), uint8_t(6)}) {
    GunPit pit(TileOf(at), ElementOf(at), f, 0);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(pit.FootprintIndex(TileOf({5 + c, 4 + r}), ElementOf({5 + c, 4 + r})), 4 * r + c) << int(f);
    EXPECT_EQ(Covered(pit).size(), 16u);
  }
}

TEST_F(FortTest, DiggingNeedsDiggableGroundAndRoomPastTheWalk) {
  FortificationList* list = fort_NewSideList(0);
  struct Case {
    XY at;
    uint8_t facing, pit, ok;
    const char* what;
  };
  const Case cases[] = {
      {{6, 5}, 0, 0, 1, "line inside the map"},
      {{1, 5}, 0, 0, 0, "line runs off the west edge"},
      {{11, 5}, 0, 0, 1, "line ends one element short of the east edge"},
      {{12, 5}, 0, 0, 0, "line ends on the east edge: the element past it is off the map"},
      {{1, 2}, 1, 0, 1, "diagonal needs no element past its arms"},
      {{13, 2}, 1, 0, 1, "diagonal arm ends on the east edge"},
      {{14, 2}, 1, 0, 0, "diagonal arm off the east edge"},
      {{6, 5}, 5, 1, 1, "gun pit inside the map"},
      {{12, 5}, 0, 1, 1, "gun pit with one column to spare east"},
      {{13, 5}, 0, 1, 0, "gun pit's east column on the edge: the element east of a row is off the map"},
      {{6, 12}, 0, 1, 1, "gun pit with one row to spare south"},
      {{6, 13}, 0, 1, 0, "gun pit's south row on the edge: the element below it is off the map"},
      {{0, 5}, 0, 1, 0, "gun pit's corner off the west edge"},
      {{6, 5}, 8, 0, 0, "no such facing"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fort_CanDigAt(list, TileOf(c.at), ElementOf(c.at), c.facing, c.pit), c.ok) << c.what;
  // One hard element in the footprint stops the digging; one just past it does not.
  TypeAt({9, 5}) = kHard;
  EXPECT_EQ(fort_CanDigAt(list, TileOf({6, 5}), ElementOf({6, 5}), 0, 0), 0);
  EXPECT_EQ(fort_CanDigAt(list, TileOf({5, 5}), ElementOf({5, 5}), 0, 0), 1);
  fort_FreeFortificationList(list);
  delete list;
}

TEST_F(FortTest, EnemyFortificationIsHiddenUntilSeenAndOwnOnesShowAtOnce) {
  const XY at{6, 5};
  TypeAt({5, 5}) = kWallType;  // kept as a covered type (stands for what was there before)
  FortificationList* list = fort_NewSideList(1);
  EXPECT_EQ(list->allRevealed, 0);
  auto* hole = new Foxhole(TileOf(at), ElementOf(at), 0, 1);
  list->items[list->count++] = hole;
  EXPECT_EQ(hole->revealed, 0);
  EXPECT_EQ(TypeAt({5, 5}), kFox);  // the map holds the special type
  EXPECT_EQ(fort_CoveringElementType(list, TileOf({5, 5}), ElementOf({5, 5})), kWallType);
  EXPECT_EQ(fort_CoveringElementType(list, TileOf(at), ElementOf(at)), kDig);
  EXPECT_EQ(fort_CoveringElementType(list, TileOf({6, 6}), ElementOf({6, 6})), -1);
  hole->revealed = 1;
  EXPECT_EQ(fort_CoveringElementType(list, TileOf({5, 5}), ElementOf({5, 5})), kFox);

  FortificationList* own = fort_NewSideList(0);
  EXPECT_EQ(own->allRevealed, 1);
  GunPit pit(TileOf({10, 10}), ElementOf({10, 10}), 0, 0);
  EXPECT_EQ(pit.revealed, 1);
  EXPECT_EQ(pit.ElementTypeAt(0), kPit);
  EXPECT_EQ(TypeAt({9, 9}), kPit);

  // Rebuilt ones use the second types and are never hidden.
  DiagonalFoxhole rebuilt(TileOf({2, 12}), ElementOf({2, 12}), 3, -1);
  EXPECT_EQ(rebuilt.revealed, 1);
  EXPECT_EQ(TypeAt({2, 12}), kFox2);
  GunPit rebuiltPit(TileOf({2, 2}), ElementOf({2, 2}), 0, -1);
  EXPECT_EQ(TypeAt({1, 1}), kPit2);
  EXPECT_EQ(rebuiltPit.savedTypes[0], kDig);

  fort_FreeFortificationList(list);
  fort_FreeFortificationList(own);
  delete list;
  delete own;
}

TEST_F(FortTest, StampStopsWhereTheWalkLeavesTheMap) {
  // Made directly (not through the digging test) at the west edge: the walk fails before writing.
  Foxhole edge(TileOf({1, 5}), ElementOf({1, 5}), 0, 0);
  EXPECT_EQ(edge.Stamp(0), 0);
  EXPECT_EQ(TypeAt({1, 5}), kDig);
  // At the east edge the six elements are written, then the step past them fails.
  Foxhole east(TileOf({12, 5}), ElementOf({12, 5}), 0, 0);
  EXPECT_EQ(TypeAt({10, 5}), kFox);
  EXPECT_EQ(TypeAt({15, 5}), kFox);
  EXPECT_EQ(east.FootprintIndex(TileOf({15, 5}), ElementOf({15, 5})), 5);
  EXPECT_EQ(east.Stamp(0), 0);
}

TEST_F(FortTest, DeploymentDigsInFootAndGunTeamsOnly) {
  std::vector<int16_t> placed;
  static std::vector<int16_t>* sink;
  sink = &placed;
  ord_Services().placeTeam = [](TeamInstance* t, int16_t, uint8_t) { sink->push_back(t->index); };
  g_units.vehicles[1].assign(2, VehicleInstance{});
  struct Team {
    int32_t cls;
    uint8_t vehicle;
    XY at;
    uint8_t facing;
  };
  const Team teams[] = {
      {7, 255, {6, 5}, 0},     // rifles: a foxhole
      {13, 0, {10, 10}, 2},    // a gun: a gun pit
      {22, 1, {2, 12}, 0},     // a tank: nothing
      {7, 255, {3, 2}, 1},     // rifles facing north-east on hard ground: nothing
      {11, 255, {13, 13}, 3},  // machine gun facing south-east: a diagonal foxhole
  };
  g_units.teams[1].assign(5, TeamInstance{});
  for (int16_t i = 0; i < 5; ++i) {
    TeamInstance& t = g_units.teams[1][size_t(i)];
    t.index = i, t.side = 1, t.teamClass = teams[i].cls, t.body.vehicle = teams[i].vehicle;
    t.tile = TileOf(teams[i].at), t.element = ElementOf(teams[i].at), t.facing = teams[i].facing;
  }
  TypeAt({3, 1}) = kHard;
  FortificationList* list = fort_NewSideList(1);
  EXPECT_EQ(list->capacity, 5);
  fort_PlaceAtDeployment(list);
  ASSERT_EQ(list->count, 3);
  EXPECT_EQ(list->items[0]->count, 6);
  EXPECT_EQ(list->items[1]->kind, kFortGunPit);
  EXPECT_EQ(list->items[2]->count, 7);
  EXPECT_EQ(list->items[2]->facing, 3);
  EXPECT_NE(dynamic_cast<DiagonalFoxhole*>(list->items[2]), nullptr);
  EXPECT_EQ(placed, (std::vector<int16_t>{0, 4}));  // foxhole teams take their holes again
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->items[i]->revealed, 0);

  // A copy keeps every class, field and kept type after the original is freed.
  FortificationList copy;
  fort_CopySideList(&copy, list);
  fort_FreeFortificationList(list);
  delete list;
  ASSERT_EQ(copy.count, 3);
  EXPECT_EQ(copy.capacity, 5);
  EXPECT_EQ(copy.side, 1);
  EXPECT_NE(dynamic_cast<GunPit*>(copy.items[1]), nullptr);
  EXPECT_NE(dynamic_cast<DiagonalFoxhole*>(copy.items[2]), nullptr);
  EXPECT_EQ(copy.items[0]->FootprintIndex(TileOf({4, 5}), ElementOf({4, 5})), 0);
  EXPECT_EQ(copy.items[0]->savedTypes[0], kDig);
  fort_FreeFortificationList(&copy);
}

TEST_F(FortTest, RevealPassNeedsALineOfSightFromTheOtherSide) {
  Map(8, 4);
  FortificationList* list = fort_NewSideList(1);
  list->items[list->count++] = new Foxhole(TileOf({6, 5}), ElementOf({6, 5}), 0, 1);
  list->items[list->count++] = new Foxhole(TileOf({26, 5}), ElementOf({26, 5}), 0, 1);
  // A wall from top to bottom between the two holes hides the second from the observer.
  for (int y = 0; y < 16; ++y) TypeAt({16, y}) = kWallType;
  g_units.teams[0].assign(1, TeamInstance{});
  TeamInstance& eye = g_units.teams[0][0];
  eye.side = 0, eye.teamClass = 7, eye.tile = TileOf({6, 12}), eye.element = ElementOf({6, 12});
  fort_RevealSpotted(list);
  EXPECT_EQ(list->items[0]->revealed, 1);
  EXPECT_EQ(list->items[1]->revealed, 0);
  EXPECT_EQ(list->allRevealed, 0);
  eye.tile = TileOf({24, 12}), eye.element = ElementOf({24, 12});
  fort_RevealSpotted(list);
  EXPECT_EQ(list->items[1]->revealed, 1);
  EXPECT_EQ(list->allRevealed, 1);
  fort_FreeFortificationList(list);
  delete list;
}

// The fortifications of a battle go into the map's event log at its end, and the next battle on the
// map digs them again from there.
TEST_F(FortTest, TheLogKeepsTheFortificationsForTheNextBattle) {
  std::unique_ptr<GameRecord> saved = std::move(g_game.record);
  g_game.record = std::make_unique<GameRecord>();
  GameRecord& record = *g_game.record;
  game_InitRecord(record);
  record.battle.map_index = 2;
  FortificationList* list = fort_NewSideList(1);
  list->items[list->count++] = new Foxhole(TileOf({6, 5}), ElementOf({6, 5}), 0, 1);
  list->items[list->count++] = new GunPit(TileOf({10, 10}), ElementOf({10, 10}), 2, 1);
  EXPECT_EQ(fort_RecordInLog(list), 1);
  ASSERT_EQ(record.logCount[2], 2);
  const BattleLogEntry& pit = record.logs[2][1];
  EXPECT_EQ(pit.tile, TileOf({10, 10}));
  EXPECT_EQ(pit.element, ElementOf({10, 10}));
  EXPECT_EQ(pit.facingOrValue, 2);
  EXPECT_EQ(pit.value, kFortGunPit);
  EXPECT_EQ(pit.vehicleType, 255);  // no wreck
  EXPECT_EQ(record.logs[2][0].value, kFortFoxhole);
  fort_FreeFortificationList(list);
  delete list;
  for (MapTile& t : g_mapTiles)
    for (int16_t& type : t.element_types) type = kDig;
  EXPECT_TRUE(sim_RestoreFortifications(record));
  EXPECT_EQ(TypeAt({6, 5}), kFox2);
  EXPECT_EQ(TypeAt({10, 10}), kPit2);
  g_game.record = std::move(saved);
}

}  // namespace
