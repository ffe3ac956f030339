// Block records, the sight table, locations and the route search on the sample maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/ai.h"
#include "map/loc.h"
#include "map/los.h"
#include "map/map.h"
#include "map/path.h"
#include "map_fixture.h"

namespace {

using namespace maptest;

// A small linear congruential generator for the random pairs of the route tests.
struct Draw {
  uint32_t seed;
  int operator()(int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % uint32_t(n));
  }
};

struct SampleBattle : ::testing::Test {
  void Load(const std::string& name) {
    ASSERT_TRUE(LoadSample(name));
    ASSERT_EQ(los_LoadTable(GameDir() + "/Maps/" + name), 1);
    path_InitSearch();
  }
  void TearDown() override {
    map_FreeBlockInfo();
    map_FreeMap();
  }
  static MapLocation Tile(int x, int y, uint8_t e = 5) {
    MapLocation l;
    loc_InitFromTileXY(l, int16_t(x), int16_t(y), e, nullptr);
    return l;
  }
};

TEST_F(SampleBattle, SightTableSizesAndSymmetry) {
  Load("longvaly");
  EXPECT_EQ(g_blockRows, 32);
  EXPECT_EQ(g_blockColumns, 32);
  EXPECT_EQ(los_SetBytes(32, 32), 128u);
  EXPECT_EQ(los_TableBytes(32, 32), 524288u);
  EXPECT_EQ(los_TableBytes(4, 3), 96u);  // a map of 9 x 12 tiles
  int seen = 0;
  for (int o = 0; o < 1024; o += 37)
    for (int t = 0; t < 1024; t += 41) {
      const BlockInfo& a = g_blockInfo[size_t(o)];
      const BlockInfo& b = g_blockInfo[size_t(t)];
      ASSERT_TRUE(a.sight[1] && b.sight[2]);
      EXPECT_EQ(a.sight[1]->Has(t), b.sight[2]->Has(o));
      EXPECT_EQ(a.sight[0]->Has(t), b.sight[0]->Has(o));
      seen += a.sight[0]->Has(t);
    }
  EXPECT_GT(seen, 0);
  for (int b = 0; b < 1024; ++b) EXPECT_TRUE(g_blockInfo[size_t(b)].sight[3]->Has(b));
  // The table holds what the trace says of a pair of block centres.
  EXPECT_EQ(g_blockInfo[0].sight[0]->Has(5), los_BlockSees(0, 5, false, false));
}

TEST_F(SampleBattle, MissingOrForeignSightTable) {
  Load("rivervil");
  EXPECT_EQ(los_LoadTable(GameDir() + "/Maps/nosuchmap"), 0);
  ASSERT_EQ(g_blockInfo.size(), 144u);  // the records exist, with empty sight sets
  ASSERT_NE(g_blockInfo[0].sight[0], nullptr);
  EXPECT_FALSE(g_blockInfo[0].sight[0]->Has(0));
  EXPECT_EQ(los_LoadTable(GameDir() + "/Maps/longvaly"), 0);  // another map's size
  ASSERT_NE(g_blockInfo[7].sight[2], nullptr);
  for (uint8_t byte : g_blockInfo[7].sight[2]->bytes) EXPECT_EQ(byte, 0);
}

TEST_F(SampleBattle, BlockRecords) {
  Load("rivervil");
  const BlockInfo* north = map_BlockInfoAt(4, 0);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(north->neighbourBlocked[0][c], 1);
    EXPECT_EQ(north->neighbourPartial[0][c], 1);
    EXPECT_EQ(north->neighbourCost[0][c], kImpassableCost);
  }
  // Open grass in the block of tile (1, 1): passable for every class, every tile costs its value.
  const BlockInfo* b = map_BlockInfoAt(0, 0);
  EXPECT_LT(b->tileCost[0][0], kImpassableCost);
  EXPECT_EQ(b->bestSearchNode, -1);
  // Row 0 is the mean of the nine tiles.
  for (int c = 0; c < 4; ++c) {
    int32_t sum = 0;
    for (int r = 1; r <= 9; ++r) sum += b->tileCost[r][c];
    EXPECT_EQ(b->tileCost[0][c], sum / 9);
  }
  // The road through row 18 makes the blocks of block row 6 road blocks.
  EXPECT_EQ(map_BlockInfoAt(0, 6)->road, 1);
  MapLocation corner;
  loc_InitBlockCentre(corner, 0, 0);
  const int32_t e = map_AreaExposure(corner);
  EXPECT_GE(e, (5 * 128) / 9);
  MapLocation off;
  loc_InitBlockCentre(off, 20, 0);
  EXPECT_EQ(map_AreaExposure(off), 129);
}

TEST_F(SampleBattle, BlockMarks) {
  Load("tinymap");
  MapLocation l;
  loc_InitBlockCentre(l, 1, 1);
  map_SetBlockMark(1, l, 0, 3);
  EXPECT_EQ(map_BlockInfoAt(1, 1)->marks, (3u << 16) | (3u << 18) | (3u << 30));
  map_SetAllBlockMarks(0, l, 1);
  map_DecayBlockMarks(1, l, 255);
  EXPECT_EQ(map_BlockInfoAt(1, 1)->marks, 0x5555u | (2u << 16) | (2u << 18) | (2u << 30));
  EXPECT_EQ(map_BlockHasMark(1, l, 4), 0);
  EXPECT_EQ(map_BlockHasMark(1, l, 8), 1);
  EXPECT_EQ(map_BlockHasMark(1, l, 9), 0);
  map_SetBlockThreatRange(l, 3, 42);
  EXPECT_EQ(map_BlockThreatRange(l, 3), 42);
  EXPECT_EQ(map_BlockThreatRange(l, 9), 0);
}

TEST_F(SampleBattle, Locations) {
  Load("rivervil");
  struct Case {
    int x, y, bc, br, place;
  } cases[] = {{4, 7, 1, 2, -1}, {3, 6, 1, 2, 7}, {5, 8, 1, 2, 3}, {0, 0, 0, 0, 7}};
  for (const Case& c : cases) {
    const MapLocation l = Tile(c.x, c.y);
    EXPECT_EQ(l.blockColumn, c.bc);
    EXPECT_EQ(l.blockRow, c.br);
    EXPECT_EQ(l.place, c.place);
    EXPECT_EQ(l.tileIndex, c.y * 36 + c.x);
  }
  MapLocation bad;
  loc_InitFromBlock(bad, 1, 1, 8, 9, new MapLocation);
  EXPECT_TRUE(loc_IsInvalid(bad));
  EXPECT_EQ(bad.element, 5);
  EXPECT_EQ(bad.next, nullptr);
  EXPECT_EQ(loc_FacingTo(Tile(10, 10), Tile(13, 11)), 2);
  EXPECT_EQ(loc_FacingTo(Tile(10, 10, 5), Tile(12, 11, 5)), 3);  // element level: dx 8, dy 4 elements
  EXPECT_EQ(loc_BearingTo(Tile(10, 10), Tile(11, 9)), 45);
  EXPECT_EQ(loc_BearingTo(Tile(10, 10), Tile(9, 9)), 315);
  EXPECT_EQ(loc_BearingTo(Tile(10, 10), Tile(10, 10)), -1);
  MapLocation s;
  loc_InitBlockCentre(s, 2, 5);
  MapLocation g;
  loc_InitBlockCentre(g, 5, 4);
  EXPECT_EQ(loc_StepBlockToward(s, g), 2);  // 3 east, 1 north: the column only
  EXPECT_EQ(s.blockColumn, 3);
  EXPECT_EQ(s.blockRow, 5);
  loc_InitBlockCentre(s, 2, 5);
  loc_InitBlockCentre(g, 4, 3);
  EXPECT_EQ(loc_StepBlockToward(s, g), 1);
  // Chains: assigning frees the own chain; copies never carry it.
  MapLocation head = Tile(1, 1);
  head.next = new MapLocation(Tile(2, 2));
  MapLocation copy(head);
  EXPECT_EQ(copy.next, nullptr);
  head = Tile(3, 3);
  EXPECT_EQ(head.next, nullptr);
  MapLocation& same = head;
  head = same;  // assigning a location to itself changes nothing
  EXPECT_EQ(head.tileX, 3);
}

TEST_F(SampleBattle, RequestsAndPool) {
  Load("tinymap");
  const MapLocation a = Tile(1, 1), b = Tile(7, 7);
  PathResult* r = path_NewRequest(a, 5, los_NewBlockSet(), 0, 0, 1, &b, nullptr, 0);
  EXPECT_EQ(r->terrainWeight, 1);
  EXPECT_EQ(r->exposureWeight, 5);
  EXPECT_EQ(r->ignoreHazards, 1);  // a foot type with balance above 2
  path_FreeRequest(r, 1);
  r = path_NewRequest(a, 0, los_NewBlockSet(), 0, 0, 1, &b, nullptr, 0);
  EXPECT_EQ(r->terrainWeight, 5);
  EXPECT_EQ(r->exposureWeight, 0);
  path_FreeRequest(r, 1);
  for (int i = 0; i < kPathInitialRecords; ++i) ASSERT_EQ(path_AddRecord(a, -1, nullptr, 0), i);
  EXPECT_EQ(path_AddRecord(a, -1, nullptr, 0), 2000);
  EXPECT_EQ(g_pathSearch.count, 2500);
  EXPECT_EQ(g_pathSearch.growth, 500);
  path_InitSearch();
}

TEST_F(SampleBattle, StraightLinksAndMarkedTargets) {
  Load("rivervil");
  const MapLocation a = Tile(0, 18), b = Tile(10, 18);  // along the east-west road
  // A vehicle type with a positive cost between the ends takes the straight link at any distance.
  PathResult* r = path_NewRequest(a, 1, los_NewBlockSet(), 0, 2, 8, &b, nullptr, 0);
  ASSERT_GT(map_MoveCostBetweenLocations(8, a, b, 1), 0);
  EXPECT_EQ(path_Search(r), 1);
  EXPECT_EQ(r->records, 2);
  ASSERT_NE(r->first, -1);
  EXPECT_EQ(g_pathSearch.records[size_t(g_pathSearch.records[size_t(r->first)].next)].next, -1);
  path_FreeRequest(r, 1);
  EXPECT_TRUE(path_MarksClear());
  // A target block marked by another search: fails at once, the mark stays.
  map_BlockInfoAt(b.blockColumn, b.blockRow)->bestSearchNode = 77;
  r = path_NewRequest(a, 1, los_NewBlockSet(), 0, 0, 1, &b, nullptr, 0);
  EXPECT_EQ(path_Search(r), 0);
  EXPECT_EQ(r->target, nullptr);
  EXPECT_EQ(map_BlockInfoAt(b.blockColumn, b.blockRow)->bestSearchNode, 77);
  map_BlockInfoAt(b.blockColumn, b.blockRow)->bestSearchNode = -1;
  path_FreeRequest(r, 1);
  // Without an area the search fails.
  r = path_NewRequest(a, 1, nullptr, 0, 0, 1, &b, nullptr, 0);
  EXPECT_EQ(path_Search(r), 0);
  path_FreeRequest(r, 1);
}

TEST_F(SampleBattle, RandomRoutesAreWalkableAndLeaveNoMarks) {
  for (const char* name : {"rivervil", "longvaly"}) {
    Load(name);
    Draw next{12345u};
    const int W = g_mapHeader.columns / 3 * 3, H = g_mapHeader.rows / 3 * 3;
    int found = 0;
    for (int i = 0; i < 60; ++i) {
      const MapLocation s = Tile(next(W), next(H)), g = Tile(next(W), next(H));
      const uint8_t type = uint8_t(i % 3 == 0 ? 1 : i % 3 == 1 ? 12 : 15);
      MapLocation* route = path_FindRoute(s, g, 0, type, int16_t(i % 5));
      ASSERT_TRUE(path_MarksClear()) << name << " search " << i;
      if (!route) continue;
      ++found;
      int steps = 0;
      for (const MapLocation* x = route; x->next; x = x->next, ++steps)
        EXPECT_GT(map_MoveCostBetweenLocations(type, *x, *x->next, 1), 0)
            << name << " search " << i << " step " << steps;
      delete route;
      for (const SearchNode& n : g_pathSearch.records) ASSERT_EQ(n.inUse, 0) << name << " search " << i;
    }
    EXPECT_GT(found, 20) << name;
    TearDown();
  }
}

}  // namespace

namespace {

// A 15 x 15 map whose centre block is ringed by deep water: a route into it cannot exist.
TEST_F(SampleBattle, UnreachableTargetEndsWithTheFailureResult) {
  ASSERT_TRUE(LoadSample("tinymap"));  // the kit's element table
  std::vector<std::vector<int>> tiles(225);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x)
      if ((x == 4 || x == 10) && y >= 4 && y <= 10)
        tiles[size_t(y * 15 + x)] = std::vector<int>(16, 12);
      else if ((y == 4 || y == 10) && x >= 4 && x <= 10)
        tiles[size_t(y * 15 + x)] = std::vector<int>(16, 12);
  ASSERT_EQ(map_ParseMapText(MapText(15, 15, tiles)).result, 1);
  EXPECT_EQ(los_LoadTable(GameDir() + "/Maps/none"), 0);  // block records without sight sets
  path_InitSearch();
  const MapLocation start = Tile(1, 1), goal = Tile(7, 7);
  for (uint8_t type : {uint8_t(1), uint8_t(12)}) {
    PathResult* r = path_NewRequest(start, 1, los_NewBlockSet(), 0, ai_MovementClassOf(type), type, &goal, nullptr, 0);
    EXPECT_EQ(path_Search(r), 0);
    EXPECT_EQ(r->target, nullptr);
    EXPECT_TRUE(path_MarksClear());
    path_FreeRequest(r, 1);
    EXPECT_EQ(path_FindRoute(start, goal, 0, type, 1), nullptr);
  }
  for (const SearchNode& n : g_pathSearch.records) ASSERT_EQ(n.inUse, 0);
  // Inside the ring a route exists.
  MapLocation* inside = path_FindRoute(Tile(6, 6), Tile(8, 8), 0, 1, 1);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->tileIndex, Tile(6, 6).tileIndex);
  delete inside;
}

}  // namespace

namespace {

TEST_F(SampleBattle, AiBlockHelpers) {
  Load("rivervil");  // 12 x 12 blocks
  MapLocation l;
  loc_InitBlockCentre(l, 1, 10);
  const BlockRect all = map_BlockRect(l, -1);
  EXPECT_EQ(all.columnMin, 0);
  EXPECT_EQ(all.rowMax, 11);
  const BlockRect near = map_BlockRect(l, 2);
  EXPECT_EQ(near.columnMin, 0);
  EXPECT_EQ(near.columnMax, 3);
  EXPECT_EQ(near.rowMin, 8);
  EXPECT_EQ(near.rowMax, 11);
  BlockSet* s = map_BlockSetOfRect(near);
  EXPECT_TRUE(s->Has(8 * 12 + 0));
  EXPECT_FALSE(s->Has(7 * 12 + 0));
  EXPECT_EQ(s->bytes.size(), 18u);
  delete s;
  MapLocation m;
  loc_InitBlockCentre(m, 4, 8);
  EXPECT_EQ(map_BlockDistance7(l, m), 7 * 3 + 3 * 2);
  struct Case {
    int type, cls;
  } cases[] = {{0, 0},  {7, 0},  {17, 0}, {11, 1}, {19, 1},   {8, 2},
               {18, 2}, {20, 2}, {14, 3}, {16, 3}, {21, 255}, {-1, 255}};
  for (const Case& c : cases) EXPECT_EQ(ai_MovementClassOf(c.type), c.cls) << c.type;
  EXPECT_EQ(ai_TypeOfMovementClass(1), 12);
  EXPECT_EQ(ai_TypeOfMovementClass(4), 255);
}

TEST_F(SampleBattle, RefreshAfterATileChange) {
  Load("rivervil");
  MapLocation l;
  loc_InitFromTileXY(l, 1, 1, 5, nullptr);  // open grass
  BlockInfo* b = map_BlockInfoAt(l.blockColumn, l.blockRow);
  const int row = l.place + 2;
  const int32_t before[4] = {b->tileCost[row][0], b->tileCost[row][1], b->tileCost[row][2], b->tileCost[row][3]};
  map_RefreshTileCosts(l.tileIndex, 1);  // a vehicle now blocks the tile
  EXPECT_EQ(b->tileCost[row][0], before[0]);
  EXPECT_EQ(b->tileCost[row][1], before[1] + 1000);
  EXPECT_EQ(b->tileCost[row][2], before[2] + 1000);
  EXPECT_EQ(b->tileCost[row][3], before[3]);
  int32_t sum = 0;
  for (int r = 1; r <= 9; ++r) sum += b->tileCost[r][1];
  EXPECT_EQ(b->tileCost[0][1], sum / 9);
  for (int16_t& id : g_mapTiles[size_t(l.tileIndex)].element_types) id = 12;  // deep water
  map_AnalyseTile(l.tileIndex, 0, 0);
  map_RefreshTileCosts(l.tileIndex, 0);
  EXPECT_EQ(b->tileCost[row][0], kImpassableCost);
}

}  // namespace

namespace {

TEST_F(SampleBattle, TwoLegsOfAGoalChain) {
  Load("rivervil");
  const MapLocation start = Tile(1, 1);
  auto* goals = new MapLocation(Tile(13, 2));
  goals->next = new MapLocation(Tile(13, 30));
  PathResult* r = path_NewRequest(start, 2, los_NewBlockSet(), 0, 0, 1, nullptr, goals, 0);
  EXPECT_EQ(r->lastGoal, goals->next);
  EXPECT_EQ(path_Search(r), 0);  // the first leg is done, one remains
  ASSERT_NE(r->target, nullptr);
  EXPECT_TRUE(path_MarksClear());
  EXPECT_EQ(path_Search(r), 1);
  EXPECT_TRUE(path_MarksClear());
  int n = 0;
  int16_t x = r->first, last = -1;
  for (; x != -1; x = g_pathSearch.records[size_t(x)].next, ++n) last = x;
  EXPECT_EQ(n, r->records);
  ASSERT_NE(last, -1);
  EXPECT_EQ(g_pathSearch.records[size_t(r->first)].location.tileIndex, start.tileIndex);
  EXPECT_EQ(g_pathSearch.records[size_t(last)].location.blockRow, Tile(13, 30).blockRow);
  path_FreeRequest(r, 1);
  for (const SearchNode& s : g_pathSearch.records) ASSERT_EQ(s.inUse, 0);
}

}  // namespace

namespace {

uint32_t Mix(uint32_t h, int32_t v) { return (h ^ uint32_t(v)) * 16777619u; }

// Routes between random pairs of tiles, with every weight and several team types, hashed location by
// location. The digests were taken from the search before its estimates were remembered: a change of
// the search's speed must not change a single route.
TEST_F(SampleBattle, RandomRoutesMatchTheirRecordedDigests) {
  struct Case {
    const char* map;
    uint32_t digest;
    int found;
  };
  for (const Case& c : {Case{"rivervil", 1168490515u, 75}, Case{"longvaly", 2990615898u, 67}}) {
    Load(c.map);
    Draw next{777u};
    const int W = g_mapHeader.columns / 3 * 3, H = g_mapHeader.rows / 3 * 3;
    uint32_t h = 2166136261u;
    int found = 0;
    for (int i = 0; i < 80; ++i) {
      const MapLocation s = Tile(next(W), next(H), uint8_t(next(16))), g = Tile(next(W), next(H), uint8_t(next(16)));
      const uint8_t type = uint8_t(i % 4 == 0 ? 1 : i % 4 == 1 ? 12 : i % 4 == 2 ? 15 : 9);
      MapLocation* route = path_FindRoute(s, g, uint8_t(i & 1), type, int16_t(i % 5));
      h = Mix(h, route ? 1 : 0);
      if (!route) continue;
      ++found;
      for (const MapLocation* x = route; x; x = x->next) h = Mix(Mix(h, x->tileIndex), x->element);
      delete route;
    }
    EXPECT_EQ(h, c.digest) << c.map;
    EXPECT_EQ(found, c.found) << c.map;
    TearDown();
  }
}

// What the searches remember carries from one search to the next only while the map stands: a line of
// vehicles placed across a vehicle's way between two searches sends the second one another way, the
// way a search that remembered nothing takes.
TEST_F(SampleBattle, ASearchAfterTheMapChangedTakesTheChangeIntoAccount) {
  Load("rivervil");
  const int W = g_mapHeader.columns / 3 * 3, H = g_mapHeader.rows / 3 * 3;
  const MapLocation s = Tile(1, H / 2), g = Tile(W - 2, H / 2 + 1);
  auto route = [&] {
    std::vector<int32_t> places;
    MapLocation* r = path_FindRoute(s, g, 0, 9, 0);
    for (const MapLocation* x = r; x; x = x->next) places.push_back(x->tileIndex * 16 + x->element);
    delete r;
    return places;
  };
  const std::vector<int32_t> before = route();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(route(), before) << "the same search on the still map";
  // A line of vehicles across the way, halfway.
  for (int y = H / 2 - 4; y <= H / 2 + 5; ++y) map_SetOccupant(Tile(W / 2, y).tileIndex, 5, 3, 1);
  const std::vector<int32_t> kept = route();
  path_ForgetEstimates();
  EXPECT_EQ(kept, route());
  EXPECT_NE(kept, before) << "the vehicles on the way changed nothing";
}

// Inside an open memo, estimates asked in any order toward one goal equal the plain walk's, at both
// levels, and a change of the map after the memo is forgotten is seen.
TEST_F(SampleBattle, RememberedEstimatesEqualTheWalk) {
  for (const char* name : {"tinymap", "rivervil", "longvaly"}) {
    Load(name);
    Draw next{99u};
    const int W = g_mapHeader.columns / 3 * 3, H = g_mapHeader.rows / 3 * 3;
    for (int goal = 0; goal < 6; ++goal) {
      const MapLocation g = Tile(next(W), next(H));
      const uint8_t c = uint8_t(goal % 4);
      const int16_t wT = int16_t(1 + goal % 5), wX = int16_t(goal % 4);
      for (uint8_t tileLevel : {uint8_t(0), uint8_t(1)}) {
        std::vector<MapLocation> at;
        std::vector<int32_t> plain;
        for (int i = 0; i < 150; ++i) {
          at.push_back(Tile(next(W), next(H)));
          plain.push_back(path_Estimate(at.back(), g, c, wT, wX, tileLevel));
        }
        const PathEstimateMemo memo;
        for (int i = 149; i >= 0; --i)
          ASSERT_EQ(path_Estimate(at[size_t(i)], g, c, wT, wX, tileLevel), plain[size_t(i)]) << name << " " << i;
        for (int i = 0; i < 150; ++i)
          ASSERT_EQ(path_Estimate(at[size_t(i)], g, c, wT, wX, tileLevel), plain[size_t(i)]) << name << " " << i;
      }
    }
    // Remembered movement costs: asked twice inside a memo, each equals the map's own answer.
    {
      const PathEstimateMemo memo;
      for (int i = 0; i < 200; ++i) {
        const MapLocation a = Tile(next(W), next(H), uint8_t(next(16)));
        MapLocation b = a;
        loc_InitFromTileXY(b, int16_t(std::min(W - 1, a.tileX + next(2))), int16_t(std::min(H - 1, a.tileY + next(2))),
                           uint8_t(next(16)), nullptr);
        const uint8_t type = uint8_t(next(21));
        const int32_t plain = map_MoveCostBetweenLocations(type, a, b, 1);
        EXPECT_EQ(path_MoveCost(type, a, b), plain) << name << " " << i;
        EXPECT_EQ(path_MoveCost(type, a, b), plain) << name << " " << i;
      }
    }
    // A block's costs change: the memo, once told, answers with the new walk.
    const MapLocation g = Tile(W - 1, H - 1), l = Tile(0, 0);
    int32_t after = 0;
    {
      const PathEstimateMemo memo;
      const int32_t before = path_Estimate(l, g, 0, 3, 1, 1);
      for (BlockInfo& b : g_blockInfo)
        for (auto& row : b.tileCost) row[0] += 7;
      path_ForgetEstimates();
      after = path_Estimate(l, g, 0, 3, 1, 1);
      EXPECT_NE(after, before) << name;
    }
    EXPECT_EQ(path_Estimate(l, g, 0, 3, 1, 1), after) << name;
    TearDown();
  }
}

}  // namespace

namespace {

// A search's remembered costs outlive a yield only while the map stays as it was: a tile analysed
// anew or a vehicle footprint set or cleared during the yield is seen by the costs asked after it.
TEST_F(SampleBattle, AYieldForgetsTheCostsOfAChangedMap) {
  Load("rivervil");
  const int W = g_mapHeader.columns;
  int16_t closed = -1;
  for (int16_t t = 0; t < g_mapHeader.tileCount && closed < 0; ++t)
    if (map_MoveCostBetween(1, t, t, 5, 5) == 0) closed = t;
  ASSERT_GE(closed, 0);
  // An open pair of neighbours, away from the edges, that both foot and tracked teams can cross.
  MapLocation a, b;
  bool found = false;
  for (int y = 3; y < g_mapHeader.rows - 3 && !found; ++y)
    for (int x = 3; x < W - 4 && !found; ++x) {
      a = Tile(x, y), b = Tile(x + 1, y);
      found = map_MoveCostBetweenLocations(1, a, b, 1) > 0 && map_MoveCostBetweenLocations(8, a, b, 1) > 0;
    }
  ASSERT_TRUE(found);
  struct Case {
    uint8_t type;
    void (*change)(int16_t tile, int16_t closed);
    void (*undo)(int16_t tile, int16_t closed);
  };
  static MapTile saved;
  const Case cases[] = {
      {1,
       [](int16_t t, int16_t c) {
         saved = g_mapTiles[size_t(t)];
         std::memcpy(g_mapTiles[size_t(t)].element_types, g_mapTiles[size_t(c)].element_types,
                     sizeof saved.element_types);
         map_AnalyseTile(t, 1, 0);
       },
       [](int16_t t, int16_t) {
         std::memcpy(g_mapTiles[size_t(t)].element_types, saved.element_types, sizeof saved.element_types);
         map_AnalyseTile(t, 1, 0);
       }},
      {8, [](int16_t t, int16_t) { map_SetOccupant(t, 5, 3, 1); },
       [](int16_t t, int16_t) { map_ClearOccupant(t, 5, 3); }},
  };
  for (const Case& c : cases) {
    const PathEstimateMemo memo;
    const int32_t before = path_MoveCost(c.type, a, b);
    ASSERT_GT(before, 0);
    c.change(b.tileIndex, closed);
    path_YieldSearch();
    const int32_t now = map_MoveCostBetweenLocations(c.type, a, b, 1);
    EXPECT_NE(now, before) << int(c.type);
    EXPECT_EQ(path_MoveCost(c.type, a, b), now) << int(c.type);
    c.undo(b.tileIndex, closed);
    path_YieldSearch();
    EXPECT_EQ(path_MoveCost(c.type, a, b), before) << int(c.type);
  }
}

}  // namespace

namespace {

// Remembered estimates outlive changes of the map that leave the block costs as they were (a vehicle
// footprint), and not one that changes them: a tile on the estimate's way closed and analysed anew.
TEST_F(SampleBattle, RememberedEstimatesFollowTheBlockCosts) {
  Load("rivervil");
  const int W = g_mapHeader.columns / 3 * 3, y = g_mapHeader.rows / 2;
  int16_t closed = -1;
  for (int16_t t = 0; t < g_mapHeader.tileCount && closed < 0; ++t)
    if (map_MoveCostBetween(1, t, t, 5, 5) == 0) closed = t;
  ASSERT_GE(closed, 0);
  const MapLocation l = Tile(0, y), g = Tile(W - 1, y);
  // The first open tile of the row past a third of the way.
  int16_t onTheWay = -1;
  for (int x = W / 3; x < W - 1 && onTheWay < 0; ++x)
    if (map_MoveCostBetween(1, Tile(x, y).tileIndex, Tile(x, y).tileIndex, 5, 5) > 0) onTheWay = Tile(x, y).tileIndex;
  ASSERT_GE(onTheWay, 0);
  const int32_t before = path_Estimate(l, g, 0, 3, 1, 1);
  int32_t remembered = 0;
  {
    const PathEstimateMemo memo;
    ASSERT_EQ(path_Estimate(l, g, 0, 3, 1, 1), before);
    map_SetOccupant(onTheWay, 5, 3, 1);
    path_YieldSearch();
    EXPECT_EQ(path_Estimate(l, g, 0, 3, 1, 1), before);
    map_ClearOccupant(onTheWay, 5, 3);
    std::memcpy(g_mapTiles[size_t(onTheWay)].element_types, g_mapTiles[size_t(closed)].element_types,
                sizeof g_mapTiles[0].element_types);
    map_AnalyseTile(onTheWay, 0, 0);  // as a wreck has it: the block costs follow
    path_YieldSearch();
    remembered = path_Estimate(l, g, 0, 3, 1, 1);
  }
  const int32_t plain = path_Estimate(l, g, 0, 3, 1, 1);
  EXPECT_NE(plain, before);
  EXPECT_EQ(remembered, plain);
}

// Remembered movement costs may outlive a change elsewhere on the map but never one that reaches what
// their walk reads: after a tile is closed (its elements made those of a closed tile) or a vehicle
// footprint is set, every remembered cost around it, from one to four tiles long, equals a fresh walk,
// and again after the change is undone.
TEST_F(SampleBattle, RememberedCostsNearAChangedTileEqualTheWalk) {
  Load("rivervil");
  const int W = g_mapHeader.columns, H = g_mapHeader.rows;
  int16_t closed = -1;
  for (int16_t t = 0; t < g_mapHeader.tileCount && closed < 0; ++t)
    if (map_MoveCostBetween(1, t, t, 5, 5) == 0) closed = t;
  ASSERT_GE(closed, 0);
  struct Pair {
    MapLocation a, b;
    uint8_t type;
  };
  Draw next{4242u};
  static const uint8_t kTypes[] = {1, 6, 8, 9, 11, 14};
  auto pairsAround = [&](int cx, int cy) {
    std::vector<Pair> pairs;
    for (int y = cy - 4; y <= cy + 4; ++y)
      for (int x = cx - 4; x <= cx + 4; ++x) {
        if (x < 0 || y < 0 || x >= W || y >= H) continue;
        const int bx = std::clamp(x + next(9) - 4, 0, W - 1), by = std::clamp(y + next(9) - 4, 0, H - 1);
        for (uint8_t type : kTypes)
          pairs.push_back({Tile(x, y, uint8_t(next(16))), Tile(bx, by, uint8_t(next(16))), type});
      }
    return pairs;
  };
  static MapTile saved;
  struct Change {
    const char* what;
    void (*make)(int16_t tile, int16_t closed);
    void (*undo)(int16_t tile);
  };
  const Change changes[] = {
      {"tile closed",
       [](int16_t t, int16_t c) {
         saved = g_mapTiles[size_t(t)];
         std::memcpy(g_mapTiles[size_t(t)].element_types, g_mapTiles[size_t(c)].element_types,
                     sizeof saved.element_types);
         map_AnalyseTile(t, 1, 0);
       },
       [](int16_t t) {
         std::memcpy(g_mapTiles[size_t(t)].element_types, saved.element_types, sizeof saved.element_types);
         map_AnalyseTile(t, 1, 0);
       }},
      {"vehicle footprint", [](int16_t t, int16_t) { map_SetOccupant(t, int8_t(t % 16), 3, 1); },
       [](int16_t t) { map_ClearOccupant(t, int8_t(t % 16), 3); }},
  };
  int differed = 0;
  const PathEstimateMemo memo;
  for (int k = 0; k < 12; ++k) {
    const int cx = 2 + next(W - 4), cy = 2 + next(H - 4);
    const int16_t tile = int16_t(cy * W + cx);
    const std::vector<Pair> pairs = pairsAround(cx, cy);
    for (const Change& change : changes) {
      std::vector<int32_t> before;
      for (const Pair& p : pairs) before.push_back(path_MoveCost(p.type, p.a, p.b));
      change.make(tile, closed);
      path_YieldSearch();
      for (size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        const int32_t now = map_MoveCostBetweenLocations(p.type, p.a, p.b, 1);
        differed += now != before[i];
        ASSERT_EQ(path_MoveCost(p.type, p.a, p.b), now)
            << change.what << " at " << cx << "," << cy << ": type " << int(p.type) << " from " << p.a.tileX << ","
            << p.a.tileY << "/" << int(p.a.element) << " to " << p.b.tileX << "," << p.b.tileY << "/"
            << int(p.b.element);
      }
      change.undo(tile);
      path_YieldSearch();
      for (size_t i = 0; i < pairs.size(); ++i)
        ASSERT_EQ(path_MoveCost(pairs[i].type, pairs[i].a, pairs[i].b), before[i]) << change.what << " undone";
    }
  }
  EXPECT_GT(differed, 100) << "the changes reached too few of the costs to show anything";
}

}  // namespace

namespace {

// A tile segment that found no way is not searched again while the map stays as it was around it (only
// its root record is taken), and is searched in full again after a yield that saw a change reach it.
TEST_F(SampleBattle, AFailedTileSegmentIsSearchedAgainOnlyAfterTheMapChanged) {
  Load("rivervil");
  PathSearch& s = g_pathSearch;
  s.teamType = 1, s.movementClass = ai_MovementClassOf(1), s.terrainWeight = 5, s.exposureWeight = 0;
  s.ignoreHazards = 1;
  auto& R = s.records;
  // Records taken by one tile search of the chain a -> b -> after, the records released afterwards.
  auto taken = [&](int16_t a, int16_t b, int16_t after, int32_t& cost) {
    const int16_t before = s.lastIndex;
    cost = path_TileSearch(a, b, after);
    return (s.lastIndex - before + s.count) % s.count;
  };
  const PathEstimateMemo memo;
  bool found = false;
  for (int row = 1; row + 1 < g_blockRows && !found; ++row)
    for (int col = 1; col + 1 < g_blockColumns && !found; ++col)
      for (int f = 0; f < 8 && !found; ++f) {
        MapLocation la, lb, lc;
        const int8_t ac = int8_t(col - RingOffsetTable[1].d[f][0]), ar = int8_t(row - RingOffsetTable[1].d[f][1]);
        loc_InitFromBlock(la, ac, ar, -1, 5, nullptr);
        loc_InitFromBlock(lb, int8_t(col), int8_t(row), -1, 5, nullptr);
        loc_InitFromBlock(lc, int8_t(col + RingOffsetTable[1].d[f][0]), int8_t(row + RingOffsetTable[1].d[f][1]), -1, 5,
                          nullptr);
        const int16_t a = path_AddRecord(la, -1, nullptr, 0), b = path_AddRecord(lb, a, nullptr, 0),
                      c = path_AddRecord(lc, b, nullptr, 0);
        ASSERT_GE(c, 0);
        R[size_t(a)].next = b, R[size_t(b)].next = c;
        int32_t cost = 0;
        if (taken(a, b, c, cost) > kTileSearchMaxInsertions / 2 && cost == 0) {
          found = true;
          int32_t again = 1;
          EXPECT_EQ(taken(a, b, c, again), 1);
          EXPECT_EQ(again, 0);
          // A change in the far corner leaves it; one at the segment's middle block has it searched again.
          const int W = g_mapHeader.columns, H = g_mapHeader.rows;
          map_NoteMovementChangeAt(int16_t((lb.tileY < H / 2 ? H - 1 : 0) * W + (lb.tileX < W / 2 ? W - 1 : 0)));
          path_YieldSearch();
          EXPECT_EQ(taken(a, b, c, again), 1);
          map_NoteMovementChangeAt(lb.tileIndex);
          path_YieldSearch();
          EXPECT_GT(taken(a, b, c, again), kTileSearchMaxInsertions / 2);
          EXPECT_EQ(again, 0);
          EXPECT_EQ(taken(a, b, c, again), 1);
          map_NoteMovementChange();
          path_YieldSearch();
          EXPECT_GT(taken(a, b, c, again), kTileSearchMaxInsertions / 2);
          EXPECT_EQ(again, 0);
        }
        path_ReleaseRecordChain(a);
      }
  ASSERT_TRUE(found) << "no failing tile segment on the map";
  for (const SearchNode& n : R) ASSERT_EQ(n.inUse, 0);
}

}  // namespace
