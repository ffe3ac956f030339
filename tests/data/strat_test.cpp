// The strategic layer: move orders and their resolution (swaps, chains, cycles, head-on encounters), exits,
// distances, supply, orders and capacities, weather and support tables, arrivals, the saved block and the
// build from the installation's battle data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/report.h"
#include "data/game.h"
#include "data/setup.h"
#include "data/strat.h"
#include "data/strat_opp.h"
#include "shell/rnd.h"

namespace {

struct NodeLinks {
  uint8_t map;
  std::vector<uint8_t> links;  // entry points in point order
};

class StratTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup = game_Setup() ? game_Setup() : game_CreateSetup();
    ASSERT_NE(setup, nullptr);
    savedSetup = *setup;
    setup->localSide = 0;
    setup->network = 1;
    std::memset(setup->ruleFlags, 0, sizeof setup->ruleFlags);
    savedTypes = g_battleGroupTypes;
    g_battleGroupTypes.assign(4, BattleGroupType{});
    for (int i = 0; i < 4; ++i) {
      g_battleGroupTypes[size_t(i)].orderValue = 10;
      g_battleGroupTypes[size_t(i)].side = uint8_t(i & 1);
      g_battleGroupTypes[size_t(i)].teamClass[0] = i;  // strengths 2, 7, 14, 1
    }
    rec = game_NewGameRecord();
    rec->op.gameKind = kGameOperation;
    std::memcpy(savedValues, VictoryValueTable, sizeof savedValues);
    strat_InitOperationManager();
  }
  void TearDown() override {
    strat_FreeOperationManager();
    *setup = savedSetup;
    g_battleGroupTypes = savedTypes;
    std::memcpy(VictoryValueTable, savedValues, sizeof savedValues);
  }

  int32_t Group(uint8_t side, int32_t typeRow = 0) {
    auto g = std::make_unique<BattleGroup>();
    g->side = side;
    g->typeRow = typeRow;
    g->index = int32_t(rec->groups.size());
    rec->groups.push_back(std::move(g));
    return int32_t(rec->groups.size()) - 1;
  }

  // A node list in the given order; every exit is held by holder (255: by nobody).
  void Build(const std::vector<NodeLinks>& nodes, uint8_t holder = 0) {
    StrategicMapNode* last = nullptr;
    for (const NodeLinks& s : nodes) {
      auto n = std::make_unique<StrategicMapNode>();
      strat_InitNode(*n, s.map);
      for (size_t k = 0; k < kMapPoints; ++k) n->points[k].value = 0;
      if (!rec->owners[s.map]) rec->owners[s.map] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
      rec->owners[s.map]->fill(2);
      for (int32_t& v : VictoryValueTable[s.map]) v = 0;
      for (size_t k = 0; k < s.links.size(); ++k) {
        n->points[k].value = 50;
        n->points[k].link = s.links[k];
        VictoryValueTable[s.map][k] = 50;
        (*rec->owners[s.map])[k] = holder;
      }
      StrategicMapNode* raw = n.get();
      raw->prev = last;
      if (last)
        last->next = std::move(n);
      else
        g_opManager.nodes = std::move(n);
      last = raw;
    }
    for (StrategicMapNode* n = g_opManager.nodes.get(); n; n = n->next.get()) strat_LinkNeighbours(*n);
  }
  StrategicMapNode& Node(uint8_t map) { return *strat_FindNodeByMap(g_opManager.nodes.get(), map); }
  // Stands group g of side on map, ordered onto target.
  void Place(uint8_t map, int side, int32_t g, uint8_t target) {
    Node(map).group[side] = g;
    Node(map).moveTarget[side] = target;
  }
  void Hold(uint8_t map, uint8_t link, uint8_t side) {
    StrategicMapNode& n = Node(map);
    for (int k = 0; k < kMapPoints; ++k)
      if (n.points[k].link == link) (*rec->owners[map])[size_t(k)] = side;
  }
  void Resolve() {
    for (auto& l : g_opManager.report)
      for (int32_t& g : l) g = -1;
    strat_ResolveMoves(g_opManager.nodes.get(), g_opManager.report[1], g_opManager.report[2]);
  }
  static std::vector<int32_t> Listed(const int32_t* list) {
    std::vector<int32_t> v;
    for (int i = 0; i < kReportEntries && list[i] != -1; ++i) v.push_back(list[i]);
    return v;
  }
  void ExpectNoMovesLeft() {
    for (StrategicMapNode* n = g_opManager.nodes.get(); n; n = n->next.get())
      EXPECT_TRUE(n->moveTarget[0] == 255 && n->moveTarget[1] == 255) << "map " << int(n->mapIndex);
  }

  GameSetup* setup = nullptr;
  GameSetup savedSetup;
  std::vector<BattleGroupType> savedTypes;
  int32_t savedValues[kMapSlots][kVictoryLocations];
  GameRecord* rec = nullptr;
};

// A line 2 - 3 - 4 - 5 and a triangle 7 - 8 - 9 - 7; map 20 stands alone.
const std::vector<NodeLinks> kLine = {{2, {3}}, {3, {2, 4}}, {4, {3, 5}}, {5, {4}}};
const std::vector<NodeLinks> kTriangle = {{7, {8, 9}}, {8, {7, 9}}, {9, {8, 7}}};

TEST(BorderTable, SymmetricNumberingOfTheBorders) {
  EXPECT_EQ(BorderTable[0][1], 0);
  EXPECT_EQ(BorderTable[1][0], 0);
  EXPECT_EQ(BorderTable[19][28], 37);
  EXPECT_EQ(BorderTable[43][42], 77);
  EXPECT_EQ(BorderTable[5][5], -1);
  EXPECT_EQ(BorderTable[0][2], -1);
  int borders = 0;
  for (int a = 0; a < kMapSlots; ++a)
    for (int b = 0; b < kMapSlots; ++b) {
      EXPECT_EQ(BorderTable[a][b], BorderTable[b][a]);
      borders += BorderTable[a][b] >= 0;
    }
  EXPECT_EQ(borders, 2 * kBorders);
}

TEST_F(StratTest, MoveOrderChecksTheNeighbourAndTheExitAndKeepsOneGroupPerTarget) {
  Build(kLine);
  const int32_t a = Group(0), b = Group(0);
  Node(2).group[0] = a;
  Node(4).group[0] = b;
  Hold(4, 5, 1);
  EXPECT_EQ(strat_OrderMove(a, 4), 0);  // two steps away
  EXPECT_EQ(g_opManager.error, kStratErrNotNeighbour);
  EXPECT_EQ(strat_OrderMove(b, 5), 0);  // the exit toward 5 is the other side's
  EXPECT_EQ(g_opManager.error, kStratErrExitNotHeld);
  EXPECT_EQ(strat_OrderMove(a, 2), 1);  // its own map: accepted, nothing changes
  EXPECT_EQ(Node(2).moveTarget[0], 255);
  EXPECT_EQ(g_opManager.canAct[a], 1);

  EXPECT_EQ(strat_OrderMove(a, 3), 1);
  EXPECT_EQ(Node(2).moveTarget[0], 3);
  EXPECT_EQ(g_opManager.canAct[a], 0);
  EXPECT_TRUE(strat_BattleGroupHasMove(g_opManager.nodes.get(), a));
  EXPECT_EQ(strat_IncomingMove(Node(3), 0), 2);
  EXPECT_EQ(strat_OrderMove(b, 3), 1);  // a second group onto 3 cancels the first one's move
  EXPECT_EQ(Node(2).moveTarget[0], 255);
  EXPECT_EQ(Node(4).moveTarget[0], 3);
  strat_CancelMove(b);
  EXPECT_EQ(Node(4).moveTarget[0], 255);
  EXPECT_EQ(g_opManager.canAct[b], 1);
  EXPECT_FALSE(strat_BattleGroupHasMove(g_opManager.nodes.get(), -1));
}

TEST_F(StratTest, SwapAndChainMoveOneStepEach) {
  Build(kLine);
  const int32_t a = Group(0), b = Group(0), c = Group(0);
  Place(2, 0, a, 3);
  Place(3, 0, b, 2);  // a and b trade places
  Place(4, 0, c, 5);
  Resolve();
  EXPECT_EQ(Node(2).group[0], b);
  EXPECT_EQ(Node(3).group[0], a);
  EXPECT_EQ(Node(2).cameFrom[0], 3);
  EXPECT_EQ(Node(3).cameFrom[0], 2);
  EXPECT_EQ(Node(5).group[0], c);
  EXPECT_EQ(Node(4).group[0], -1);
  ExpectNoMovesLeft();

  // The chain 2 -> 3 -> 4 onto an empty map advances as one.
  Node(5).group[0] = -1;
  Place(2, 0, a, 3);
  Place(3, 0, b, 4);
  Node(4).group[0] = -1;
  Resolve();
  EXPECT_EQ(Node(2).group[0], -1);
  EXPECT_EQ(Node(3).group[0], a);
  EXPECT_EQ(Node(4).group[0], b);
  EXPECT_TRUE(Listed(g_opManager.report[2]).empty());
}

TEST_F(StratTest, ChainIntoAGroupThatStaysIsBlockedWholeAndReported) {
  Build(kLine);
  const int32_t a = Group(0), b = Group(0), c = Group(0);
  Place(2, 0, a, 3);
  Place(3, 0, b, 4);
  Node(4).group[0] = c;
  Resolve();
  EXPECT_EQ(Node(2).group[0], a);
  EXPECT_EQ(Node(3).group[0], b);
  EXPECT_EQ(Node(4).group[0], c);
  EXPECT_EQ(Listed(g_opManager.report[2]), (std::vector<int32_t>{b, a}));
  ExpectNoMovesLeft();

  // The other side's blocked groups are not the local player's to be told about.
  setup->localSide = 1;
  Node(2).moveTarget[0] = 3, Node(3).moveTarget[0] = 4;
  Resolve();
  EXPECT_TRUE(Listed(g_opManager.report[2]).empty());
}

TEST_F(StratTest, CycleOfThreeMovesEveryGroupOneStep) {
  Build(kTriangle);
  const int32_t x = Group(1), y = Group(1), z = Group(1);
  Place(7, 1, x, 8);
  Place(8, 1, y, 9);
  Place(9, 1, z, 7);
  Resolve();
  EXPECT_EQ(Node(8).group[1], x);
  EXPECT_EQ(Node(9).group[1], y);
  EXPECT_EQ(Node(7).group[1], z);
  EXPECT_EQ(Node(7).cameFrom[1], 9);
  for (uint8_t m : {7, 8, 9}) EXPECT_EQ(Node(m).waiting[1], -1);
  ExpectNoMovesLeft();
}

TEST_F(StratTest, HeadOnEncounterLetsTheGroupWithTheHigherOrderValueIn) {
  struct Case {
    int32_t value0, value1;
    bool side1EntersB;  // else side 0's group enters A
  };
  for (const Case c : {Case{10, 10, true}, Case{5, 10, true}, Case{10, 5, false}}) {
    strat_FreeOperationManager();
    rec->groups.clear();
    Build({{1, {2}}, {2, {1}}});  // A = 1, B = 2
    g_battleGroupTypes[0].orderValue = c.value0;
    g_battleGroupTypes[1].orderValue = c.value1;
    const int32_t g1 = Group(1, 1), g0 = Group(0, 0);
    Node(1).group[1] = g1, Node(1).moveTarget[1] = 2, Node(1).owner = 1;
    Node(2).group[0] = g0, Node(2).moveTarget[0] = 1, Node(2).owner = 0;
    Resolve();
    SCOPED_TRACE(c.value0 * 100 + c.value1);
    if (c.side1EntersB) {
      EXPECT_EQ(Node(2).group[1], g1);
      EXPECT_EQ(Node(2).group[0], g0);
      EXPECT_EQ(Node(1).group[1], -1);
      EXPECT_EQ(Node(2).cameFrom[1], 1);
      EXPECT_EQ(Listed(g_opManager.report[1]), std::vector<int32_t>{g0});  // the local side was turned back
    } else {
      EXPECT_EQ(Node(1).group[0], g0);
      EXPECT_EQ(Node(1).group[1], g1);
      EXPECT_EQ(Node(2).group[0], -1);
      EXPECT_TRUE(Listed(g_opManager.report[1]).empty());
    }
    ExpectNoMovesLeft();
  }
}

TEST_F(StratTest, DistanceAndReachability) {
  std::vector<NodeLinks> line = kLine;
  line.push_back({20, {}});
  Build(line);
  EXPECT_EQ(strat_Distance(Node(2), 2), 0);
  EXPECT_EQ(strat_Distance(Node(2), 3), 1);
  EXPECT_EQ(strat_Distance(Node(2), 5), 3);
  EXPECT_EQ(strat_Distance(Node(2), 20), kUnreachable);
  EXPECT_EQ(strat_Distance(Node(2), 60), kUnreachable);
  EXPECT_TRUE(strat_Reachable(Node(5), 2));
  EXPECT_FALSE(strat_Reachable(Node(5), 20));
}

TEST_F(StratTest, SupplyLevelsFollowTheHeldLinkToABaseOrSource) {
  struct Case {
    uint8_t supplyOf3;  // map value of the neighbour
    uint8_t ownerOf3;
    uint8_t supplyOf2;  // the group's own map
    int32_t level, second;
    uint8_t inSupply;
  };
  const Case cases[] = {
      {0, 0, 255, 3, 3, 1},  // own base next door
      {3, 0, 255, 2, 2, 1},  // own supply source next door
      {0, 1, 255, 1, 1, 1},  // the base's map is held by the enemy: no change
      {255, 0, 1, 1, 3, 0},  // standing on the enemy's base, owned by itself
      {255, 0, 0, 3, 3, 1},  // its own base
  };
  for (const Case& c : cases) {
    strat_FreeOperationManager();
    rec->groups.clear();
    Build({{2, {3}}, {3, {2}}});
    const int32_t g = Group(0);
    rec->groups[size_t(g)]->supplyLevel = 1;
    rec->groups[size_t(g)]->readiness = 1;
    Node(2).group[0] = g, Node(2).owner = 0, Node(2).supply = c.supplyOf2, Node(2).inSupply[0] = 1;
    Node(3).owner = c.ownerOf3, Node(3).supply = c.supplyOf3;
    rec->settings.daysPlayed = 9;
    strat_UpdateSupplyLevels(g_opManager.nodes.get(), *rec);
    SCOPED_TRACE(int(c.supplyOf3) * 1000 + int(c.ownerOf3) * 10 + c.supplyOf2);
    EXPECT_EQ(rec->groups[size_t(g)]->supplyLevel, c.level);
    EXPECT_EQ(rec->groups[size_t(g)]->readiness, c.second);
    EXPECT_EQ(Node(2).inSupply[0], c.inSupply);
  }
}

TEST_F(StratTest, OrdersRefuseDuplicatesAndEmptyCapacityAndGiveCapacityBack) {
  Build({{16, {0}}, {3, {}}});
  const int32_t g = Group(0), h = Group(0), e = Group(1);
  Node(16).group[0] = g;
  Node(3).group[0] = h;
  SideOrders& o = g_opManager.side[0];
  o.remaining[kOrderBarrage] = 2;
  EXPECT_EQ(strat_OrderBarrage(g), 1);
  EXPECT_EQ(strat_OrderBarrage(g), 0);
  EXPECT_EQ(g_opManager.error, kStratErrBarrageListed);
  EXPECT_EQ(o.remaining[kOrderBarrage], 1);
  EXPECT_EQ(strat_CanOrderBarrage(h), 1);
  o.list[kOrderBarrage][3] = g;  // a second slot holding the same group
  strat_CancelGroupAction2(g);
  EXPECT_EQ(o.remaining[kOrderBarrage], 3);

  o.remaining[kOrderAirSupport] = 0;
  EXPECT_EQ(strat_OrderAirSupport(g), 0);
  EXPECT_EQ(g_opManager.error, kStratErrNoCapacity);
  o.remaining[kOrderResupply] = 1;
  EXPECT_EQ(strat_OrderResupply(g), 1);
  EXPECT_EQ(strat_OrderResupply(h), 0);
  EXPECT_EQ(g_opManager.error, kStratErrNoCapacity);

  // Heavy barrage: side 1 never; the group's own map decides, whatever map is asked for.
  g_opManager.side[1].remaining[kOrderHeavyBarrage] = 5;
  EXPECT_EQ(strat_CanOrderHeavyBarrage(e), 0);
  EXPECT_EQ(g_opManager.error, kStratErrHeavyRefused);
  EXPECT_EQ(strat_OrderHeavyBarrage(e, 16), 0);
  EXPECT_EQ(g_opManager.error, kStratErrHeavyRefused);
  o.remaining[kOrderHeavyBarrage] = 0;
  EXPECT_EQ(strat_OrderHeavyBarrage(g, 3), 0);
  EXPECT_EQ(g_opManager.error, kStratErrNoCapacity);
  o.remaining[kOrderHeavyBarrage] = 2;
  EXPECT_EQ(strat_OrderHeavyBarrage(h, 16), 0);  // h stands on map 3
  EXPECT_EQ(g_opManager.error, kStratErrHeavyRefused);
  EXPECT_EQ(strat_OrderHeavyBarrage(g, 3), 1);  // g stands on map 16
  EXPECT_EQ(strat_OrderHeavyBarrage(g, 16), 0);
  EXPECT_EQ(g_opManager.error, kStratErrHeavyListed);
  strat_CancelGroupAction3(g);
  EXPECT_EQ(o.remaining[kOrderHeavyBarrage], 2);
}

TEST_F(StratTest, DayCapacitiesScaleWithTheSideEntriesAndSupportMode) {
  struct Case {
    size_t entries;
    int32_t supportMode;
    int32_t day;
    int32_t barrage, heavy, air;  // side 0
  };
  // Day 0: barrage 2, heavy 1, air 4 (fixed table); day 4: barrage 5, heavy 1, air 4.
  const Case cases[] = {
      {13, 0, 0, 2, 1, 4}, {6, 0, 4, 4, 1, 3}, {3, 0, 0, 1, 1, 2}, {3, 0, 4, 3, 1, 2},
      {1, 0, 0, 1, 1, 1},  {0, 0, 4, 1, 1, 1}, {3, 1, 4, 3, 0, 0}, {3, 2, 4, 0, 0, 0},
  };
  strat_GenerateWeather(0);
  strat_GenerateSupport(0);
  for (const Case& c : cases) {
    rec->op.entries[0].assign(c.entries, BattleGroupEntry{});
    rec->op.supportMode[0] = c.supportMode;
    g_opManager.day = c.day;
    strat_ResetDayOrders();
    const SideOrders& o = g_opManager.side[0];
    SCOPED_TRACE(c.entries * 100 + size_t(c.supportMode) * 10 + size_t(c.day));
    EXPECT_EQ(o.remaining[kOrderBarrage], c.barrage);
    EXPECT_EQ(o.remaining[kOrderHeavyBarrage], c.heavy);
    EXPECT_EQ(o.remaining[kOrderAirSupport], c.air);
    EXPECT_EQ(o.remaining[kOrderResupply], 0);
    EXPECT_EQ(o.dayCopy[1], c.barrage);
    EXPECT_EQ(g_opManager.side[1].dayCopy[2], -1);
  }
}

TEST(StratWeather, FixedModeAndItsSupport) {
  strat_GenerateWeather(0);
  strat_GenerateSupport(0);
  EXPECT_EQ(WeatherTable[0], 1);
  EXPECT_EQ(WeatherTable[13], 3);
  EXPECT_EQ(WeatherTable[24], 2);
  for (int d = 0; d < kStratDays; ++d) {
    EXPECT_EQ(AirSupportCapacityTable[1][d], 0);
    EXPECT_EQ(ResupplyCapacityTable[0][d], 0);
  }
  EXPECT_EQ(AirSupportCapacityTable[0][3], 2);
  strat_GenerateWeather(2);
  for (int32_t w : WeatherTable) EXPECT_EQ(w, 0);
  strat_GenerateWeather(7);  // an unknown mode leaves the table
  for (int32_t w : WeatherTable) EXPECT_EQ(w, 0);
}

TEST(StratWeather, RandomRainHoldsThreeDaysAndEveryDayDrawsOnce) {
  int rainRuns = 0;
  for (int32_t seed = 1; seed < 60; ++seed) {
    strat_ResetWeatherRun();
    rnd_SetSeed(seed);
    strat_GenerateWeather(1);
    const int32_t after = rnd_GetSeed();
    rnd_SetSeed(seed);
    for (int i = 0; i < kStratDays; ++i) rnd_Next();
    EXPECT_EQ(after, rnd_GetSeed()) << "seed " << seed;
    for (int d = 0; d + 4 < kStratDays; ++d) {
      if (WeatherTable[d] != 3 || (d > 0 && WeatherTable[d - 1] == 3)) continue;
      ++rainRuns;
      EXPECT_EQ(WeatherTable[d + 1], 3) << "seed " << seed << " day " << d;
      EXPECT_EQ(WeatherTable[d + 2], 3) << "seed " << seed << " day " << d;
      EXPECT_EQ(WeatherTable[d + 3], 3) << "seed " << seed << " day " << d;
    }
    for (int32_t w : WeatherTable) EXPECT_TRUE(w >= 0 && w <= 3);
  }
  EXPECT_GT(rainRuns, 0);
}

TEST(StratWeather, RandomSupportDrawsForEveryDryDayOfBothSides) {
  rnd_SetSeed(4321);
  strat_ResetWeatherRun();
  strat_GenerateWeather(1);
  int dry = 0;
  for (int32_t w : WeatherTable) dry += w != 3;
  ASSERT_GT(dry, 0);
  const int32_t start = rnd_GetSeed();
  strat_GenerateSupport(1);
  const int32_t after = rnd_GetSeed();
  rnd_SetSeed(start);
  for (int i = 0; i < 2 * dry; ++i) rnd_Next();
  EXPECT_EQ(after, rnd_GetSeed());
  const int32_t lo[2][3] = {{1, 2, 1}, {1, 0, 0}}, hi[2][3] = {{5, 4, 3}, {3, 1, 0}};
  for (int s = 0; s < 2; ++s)
    for (int d = 0; d < kStratDays; ++d) {
      const int32_t w = WeatherTable[d], c = AirSupportCapacityTable[s][d];
      if (w == 3)
        EXPECT_EQ(c, 0);
      else
        EXPECT_TRUE(c >= lo[s][w] && c <= hi[s][w]) << s << " " << d << " " << c;
    }
}

TEST_F(StratTest, ArrivalPreviewFallsBackToTheNearestFreeBase) {
  Build({{2, {3}}, {3, {2, 4}}, {4, {3, 5}}, {5, {4}}});
  Node(2).supply = 0;
  Node(5).supply = 0;
  const int32_t held = Group(0, 0), strong = Group(0, 2), late = Group(0, 1), other = Group(1, 3);
  Node(4).group[0] = held;
  rec->op.entries[0] = {{2, 4, 1, 255}, {1, 3, 0, 2}, {0, 4, 0, 255}};
  rec->op.entries[1] = {{3, 3, 1, 255}};
  int32_t out[kMapSlots];
  strat_ArrivalsOfDay(1, out);
  EXPECT_EQ(out[5], strong);  // map 4 is taken: the nearest free base of side 0
  EXPECT_EQ(out[2], -1);      // the late group is not shown on a later day
  EXPECT_EQ(out[3], -1);      // the other side is hidden
  (void)late;
  setup->ruleFlags[kRuleSeeEnemy0] = 1;
  strat_ArrivalsOfDay(1, out);
  EXPECT_EQ(out[3], other);
  strat_ArrivalsOfDay(25, out);
  EXPECT_EQ(out[0], -1);
}

TEST_F(StratTest, SavedBlockRoundTripsAndChecksWhatItReads) {
  Build(kLine);
  const int32_t a = Group(0), b = Group(1);
  Node(3).group[0] = a, Node(3).group[1] = b, Node(3).owner = 2, Node(3).reveal[1] = 1, Node(3).fought[0] = 1;
  Node(4).moveTarget[0] = 5, Node(4).cameFrom[1] = kFromOffMap;
  g_opManager.day = 3;
  g_opManager.side[0].list[kOrderHeavyBarrage][0] = a;
  g_opManager.side[0].remaining[kOrderHeavyBarrage] = 1;
  g_opManager.side[1].list[kOrderResupply][2] = b;
  AirSupportCapacityTable[1][3] = 6;
  g_opManager.pending[0] = 3;
  g_opManager.canAct[a] = 0;
  WeatherTable[7] = 2;
  std::vector<uint8_t> bytes;
  le::Writer w(bytes);
  EXPECT_EQ(strat_SaveManager(w), 1);
  EXPECT_EQ(bytes.size(), 224u + 16u + 845u + 4 * kSavedNodeSize);
  EXPECT_EQ(le::I32(&bytes[1085 + kSavedNodeSize + 21 + 4]), 1);  // map 3's reveal counter of side 1

  // Everything the saved block holds comes back; the order lists of another day are not saved.
  g_opManager.side[0].list[kOrderHeavyBarrage][0] = -1;
  AirSupportCapacityTable[1][3] = 0;
  Node(3).group[0] = Node(3).group[1] = -1;
  Node(4).moveTarget[0] = 255;
  g_opManager.canAct[a] = 1;
  le::Reader in(bytes.data(), bytes.size());
  EXPECT_EQ(strat_LoadManager(in), 1);
  EXPECT_EQ(in.Left(), 0u);
  EXPECT_EQ(g_opManager.side[0].list[kOrderHeavyBarrage][0], a);
  EXPECT_EQ(g_opManager.side[1].list[kOrderResupply][2], b);
  EXPECT_EQ(AirSupportCapacityTable[1][3], 6);
  EXPECT_EQ(Node(3).group[0], a);
  EXPECT_EQ(Node(3).group[1], b);
  EXPECT_EQ(Node(3).fought[0], 1);
  EXPECT_EQ(Node(4).moveTarget[0], 5);
  EXPECT_EQ(Node(4).cameFrom[1], kFromOffMap);
  EXPECT_EQ(g_opManager.canAct[a], 0);
  EXPECT_EQ(g_opManager.pendingCount, 1);
  EXPECT_EQ(WeatherTable[7], 2);

  // Indexes that do not fit the record, or a group of the wrong side, read as none; a cut block fails.
  le::PutI32(&bytes[1085 + kSavedNodeSize], 77);
  le::PutI32(&bytes[1085 + kSavedNodeSize + 4], a);
  bytes[1085 + 2 * kSavedNodeSize + 8] = 90;
  le::Reader bad(bytes.data(), bytes.size());
  EXPECT_EQ(strat_LoadManager(bad), 1);
  EXPECT_EQ(Node(3).group[0], -1);
  EXPECT_EQ(Node(3).group[1], -1);
  EXPECT_EQ(Node(4).moveTarget[0], 255);
  le::Reader cut(bytes.data(), bytes.size() - 1);
  EXPECT_EQ(strat_LoadManager(cut), 0);
}

TEST_F(StratTest, BuildReadsTheInstalledMapsAndTheCheckNeedsBasesAndOneGraph) {
  rec->op.mapState[0] = 0;  // the tiny map
  rec->op.mapState[1] = 1;  // the medium map
  rec->op.mapValue[0] = 0;
  rec->op.mapValue[1] = 1;
  rec->op.weatherMode = 0;
  rec->op.startDay = 2;
  rec->settings.daysPlayed = 1;
  ASSERT_EQ(strat_BuildOperationManager(rec), 1);
  EXPECT_EQ(g_opManager.day, 3);
  EXPECT_EQ(g_opManager.opponent, nullptr);  // a network game has no computer opponent
  const StrategicMapNode& n0 = Node(0);
  const StrategicMapNode& n1 = Node(1);
  EXPECT_EQ(n0.next.get(), &n1);
  EXPECT_EQ(n1.prev, &n0);
  EXPECT_EQ(n0.neighbourCount, 2);
  EXPECT_EQ(n1.neighbourCount, 2);
  // The sample maps are linked: the tiny map's east road leads to the medium map and back.
  EXPECT_EQ(n1.neighbours[0], &n0);
  EXPECT_EQ(n0.neighbours[1], &n1);
  EXPECT_EQ(n0.neighbours[0], nullptr);  // its west road leads off the strategic map
  EXPECT_EQ(n1.owner, 1);
  EXPECT_EQ(n0.supply, 0);
  EXPECT_EQ(g_opManager.side[0].remaining[kOrderBarrage], BarrageCapacityTable[0][3] > 0 ? 1 : 0);
  EXPECT_EQ(strat_CheckOperation(), 1);

  // A map that no entry point leads to cannot be reached.
  rec->op.mapState[1] = 255;
  rec->op.mapValue[1] = 255;
  rec->op.mapState[9] = 1;
  rec->op.mapValue[9] = 1;
  ASSERT_EQ(strat_BuildOperationManager(rec), 1);
  EXPECT_EQ(strat_CheckOperation(), 0);
  EXPECT_EQ(g_opManager.error, kStratErrUnreachable);
  rec->op.mapState[9] = rec->op.mapValue[9] = 255;
  rec->op.mapState[1] = 1;
  rec->op.mapValue[1] = 1;

  rec->op.mapValue[1] = 255;
  ASSERT_EQ(strat_BuildOperationManager(rec), 1);
  EXPECT_EQ(strat_CheckOperation(), 0);
  EXPECT_EQ(g_opManager.error, kStratErrNoBase);
  rec->op.mapState[1] = 255;
  ASSERT_EQ(strat_BuildOperationManager(rec), 1);
  EXPECT_EQ(strat_CheckOperation(), 1);
}

// ---- The turn ----

class StratTurnTest : public StratTest {
 protected:
  void SetUp() override {
    StratTest::SetUp();
    setup->network = 0;
    save = std::filesystem::temp_directory_path() / ("qv5_strat_turn_" + std::to_string(::getpid()) + ".sav");
    std::snprintf(setup->workPath, sizeof setup->workPath, "%s", save.string().c_str());
    rec->op.startDay = 0;
    rec->op.days = 3;
    strat_GenerateWeather(0);
    strat_GenerateSupport(0);
    Build(kLine);
    a = Group(0, 0);
    b = Group(1, 1);
    // Entries that name the groups already standing, so that no arrival is placed.
    rec->op.entries[0].assign(13, BattleGroupEntry{0, 2, 0, 255});
    rec->op.entries[1].assign(13, BattleGroupEntry{1, 5, 0, 255});
  }
  void TearDown() override {
    std::filesystem::remove(save);
    StratTest::TearDown();
  }
  std::filesystem::path save;
  int32_t a = -1, b = -1;
};

TEST_F(StratTurnTest, TurnWithoutBattleAdvancesThePhaseAndANewDaySetsItsCapacities) {
  Node(2).group[0] = a;
  Node(5).group[1] = b;
  strat_PrepareTurn();
  EXPECT_EQ(strat_OrderMove(a, 3), 1);
  strat_BeginPhase();
  EXPECT_EQ(Node(3).group[0], a);
  EXPECT_EQ(g_opManager.newTurn, 1);
  EXPECT_EQ(g_opManager.pendingCount, 0);
  int32_t map = 77;
  EXPECT_EQ(strat_NextBattle(&map, nullptr, nullptr), 0);
  EXPECT_EQ(map, 77);
  EXPECT_EQ(strat_CommitTurn(rec), 1);
  EXPECT_EQ(g_opManager.phase, 1);
  EXPECT_TRUE(std::filesystem::exists(save));
  EXPECT_EQ(g_opManager.canAct[a], 1);
  EXPECT_EQ(strat_CommitTurn(rec), 1);  // a second commit in the same turn does nothing
  EXPECT_EQ(g_opManager.phase, 1);

  strat_PrepareTurn();
  strat_BeginPhase();
  EXPECT_EQ(strat_CommitTurn(rec), 1);
  EXPECT_EQ(g_opManager.phase, 0);
  EXPECT_EQ(rec->settings.daysPlayed, 1);
  EXPECT_EQ(g_opManager.day, 1);
  EXPECT_EQ(g_opManager.side[0].remaining[kOrderBarrage], BarrageCapacityTable[0][1]);
  EXPECT_EQ(g_opManager.side[0].remaining[kOrderHeavyBarrage], HeavyBarrageCapacityTable[1]);
  EXPECT_EQ(g_opManager.over, 0);
}

TEST_F(StratTurnTest, OperationEndsOnTheLastDaysSecondCommitOrWhenOneSideOwnsEveryMap) {
  rec->op.days = 1;
  Node(2).group[0] = a;
  Node(5).group[1] = b;
  strat_PrepareTurn();
  strat_BeginPhase();
  strat_CommitTurn(rec);
  EXPECT_EQ(g_opManager.over, 0);
  strat_PrepareTurn();
  strat_BeginPhase();
  strat_CommitTurn(rec);
  EXPECT_EQ(g_opManager.over, 1);

  // Whatever the day: every map of one owner ends it, a map of both sides prevents that.
  strat_FreeOperationManager();
  strat_InitOperationManager();
  rec->op.days = 3;
  Build(kLine, 1);
  for (uint8_t m : {2, 3, 4, 5}) VictoryValueTable[m][0] = 50, (*rec->owners[m])[0] = 1;
  Node(4).group[0] = a;
  Node(4).group[1] = b;
  strat_CheckOperationEnd();
  EXPECT_EQ(g_opManager.over, 0);
  EXPECT_EQ(Node(4).owner, 2);
  Node(4).group[0] = -1;
  strat_CheckOperationEnd();
  EXPECT_EQ(g_opManager.over, 1);
}

TEST_F(StratTurnTest, BattleOfTheTurnEntriesCloseAndNoActionAfterFighting) {
  Place(3, 0, a, 4);
  Node(5).group[1] = b;
  Hold(5, 4, 1);
  strat_PrepareTurn();
  g_opManager.phase = 1;  // not the operation's first turn
  EXPECT_EQ(strat_OrderMove(b, 4), 1);
  EXPECT_EQ(strat_OrderMove(a, 4), 1);
  strat_BeginPhase();
  ASSERT_EQ(g_opManager.pendingCount, 1);
  EXPECT_EQ(g_opManager.pending[0], 4);
  EXPECT_EQ(g_opManager.newTurn, 0);
  int32_t map = -1, local = -1, other = -1;
  ASSERT_EQ(strat_NextBattle(&map, &local, &other), 1);
  EXPECT_EQ(map, 4);
  EXPECT_EQ(local, a);
  EXPECT_EQ(other, b);
  uint8_t e1 = 0, e0 = 0;
  strat_BattleEntries(&e1, &e0, nullptr, nullptr, nullptr);
  EXPECT_EQ(e0, 0);  // map 4's point toward map 3
  EXPECT_EQ(e1, 1);  // and toward map 5

  strat_CloseBattle();
  EXPECT_EQ(g_opManager.fought[0], 4);
  EXPECT_EQ(g_opManager.pendingCount, 0);
  EXPECT_EQ(Node(4).fought[0], 1);
  EXPECT_EQ(strat_NextBattle(&map, &local, &other), 0);
  strat_BeforeSave(*rec);           // every battle fought: the save commits the turn
  EXPECT_EQ(g_opManager.phase, 0);  // the day's second turn is over
  EXPECT_EQ(g_opManager.newTurn, 1);
  EXPECT_EQ(g_opManager.canAct[a], 0);
  EXPECT_EQ(g_opManager.canAct[b], 0);
  EXPECT_EQ(Node(4).fought[0], 0);
}

TEST_F(StratTurnTest, EntryPointsByWhereEachSideCameFrom) {
  Node(4).points[2] = MapPoint{};
  Node(4).points[2].value = 50;
  Node(4).points[2].link = kFromOffMap;
  std::snprintf(Node(4).points[2].name, sizeof Node(4).points[2].name, "%s", OffMapEntryNames[0][1]);
  Node(4).group[0] = a, Node(4).group[1] = b;
  struct Case {
    uint8_t came0, came1;
    int32_t phase;
    uint8_t entry0, entry1;
  };
  const Case cases[] = {
      {kFromOffMap, 5, 1, 2, 1},  // off the map through the side's named exit; from map 5 through its point
      {3, 255, 1, 0, 255},        // a side that came from nowhere has no entry point
      {255, 255, 0, 3, 0},        // first turn: the map's own east point for side 0, west for side 1
      {255, 255, 1, 255, 255},    // later turns: no entry point
  };
  for (const Case& c : cases) {
    Node(4).cameFrom[0] = c.came0, Node(4).cameFrom[1] = c.came1;
    g_opManager.phase = c.phase;
    g_opManager.battleMap = 255;
    ASSERT_EQ(strat_NextBattle(nullptr, nullptr, nullptr), 1);
    uint8_t e1 = 0, e0 = 0;
    strat_BattleEntries(&e1, &e0, nullptr, nullptr, nullptr);
    SCOPED_TRACE(int(c.came0) * 1000 + c.came1);
    EXPECT_EQ(e0, c.entry0);
    EXPECT_EQ(e1, c.entry1);
  }
}

TEST_F(StratTurnTest, ReconRollRevealsByWeatherAndLocalSide) {
  Node(3).group[1] = b;
  const int32_t b2 = Group(1, 1);
  Node(5).group[1] = b2;
  struct Case {
    uint8_t local;
    int32_t day;  // weather 1 on day 0, 0 on day 5
    uint8_t seeEnemy;
    int draws;
    bool revealed;
  };
  const Case cases[] = {{0, 5, 0, 2, true}, {0, 0, 0, 0, false}, {0, 5, 1, 0, false}};
  for (const Case& c : cases) {
    setup->localSide = c.local;
    setup->ruleFlags[kRuleSeeEnemy0] = c.seeEnemy;
    g_opManager.day = c.day;
    Node(3).recon[1] = Node(5).recon[1] = 0;
    rnd_SetSeed(777);
    strat_ReconRoll();
    const int32_t after = rnd_GetSeed();
    rnd_SetSeed(777);
    for (int i = 0; i < c.draws; ++i) rnd_Next();
    EXPECT_EQ(after, rnd_GetSeed()) << c.day;
    EXPECT_EQ(Node(3).recon[1] == 1 && Node(5).recon[1] == 1, c.revealed) << c.day;
    EXPECT_EQ(strat_VisibleGroup(Node(3), 0), c.revealed || c.seeEnemy ? b : -1);
  }
}

TEST_F(StratTurnTest, SupportOwnersAndSpentSupport) {
  Node(4).group[0] = a, Node(4).group[1] = b;
  g_opManager.day = 5;  // air support 5 and 0, barrage 5 and 6, heavy 2
  ASSERT_EQ(strat_NextBattle(nullptr, nullptr, nullptr), 1);
  SideOrders& s0 = g_opManager.side[0];
  SideOrders& s1 = g_opManager.side[1];
  s0.remaining[kOrderAirSupport] = s0.remaining[kOrderBarrage] = s0.remaining[kOrderHeavyBarrage] = 3;
  s1.remaining[kOrderBarrage] = 3;
  uint8_t barrage = 0, air = 0, heavy = 0;
  strat_BattleEntries(nullptr, nullptr, &barrage, &air, &heavy);
  EXPECT_EQ(barrage, 255);
  EXPECT_EQ(air, 255);
  EXPECT_EQ(heavy, 255);
  ASSERT_EQ(strat_OrderBarrage(b), 1);
  strat_BattleEntries(nullptr, nullptr, &barrage, nullptr, nullptr);
  EXPECT_EQ(barrage, 1);
  ASSERT_EQ(strat_OrderBarrage(a), 1);
  ASSERT_EQ(strat_OrderAirSupport(a), 1);
  s0.list[kOrderHeavyBarrage][0] = a;
  strat_BattleEntries(nullptr, nullptr, &barrage, &air, &heavy);
  EXPECT_EQ(barrage, 2);
  EXPECT_EQ(air, 0);
  EXPECT_EQ(heavy, 0);

  strat_RecordSupportUse(a, 1, 0, 1);  // air and heavy spent, barrage not
  EXPECT_EQ(s0.remaining[kOrderAirSupport], 2);
  EXPECT_EQ(s0.remaining[kOrderBarrage], 3);
  EXPECT_EQ(s0.remaining[kOrderHeavyBarrage], 3);
  EXPECT_EQ(s0.list[kOrderAirSupport][0], -1);
  EXPECT_EQ(s0.list[kOrderBarrage][0], -1);
}

TEST_F(StratTurnTest, TurnBlockCarriesTheSidesGroupsAndOrdersAndThePeersIsChecked) {
  Place(4, 1, b, 5);
  g_opManager.side[1].list[kOrderBarrage][2] = b;
  StrategicTurnBlock block;
  strat_FillTurnBlock(block, 1);
  const uint8_t* e4 = block.bytes + 4 * kTurnEntrySize;
  EXPECT_EQ(e4[kTurnMap], 4);
  EXPECT_EQ(e4[kTurnTarget], 5);
  EXPECT_EQ(le::I32(e4 + kTurnGroup), b);
  EXPECT_EQ(le::I32(e4 + kTurnBarrage), b);
  EXPECT_EQ(le::I32(e4 + kTurnAir), -1);
  EXPECT_EQ(e4[18], 0xFF);
  EXPECT_EQ(le::I32(block.bytes + 0 * kTurnEntrySize + kTurnGroup), -1);  // no node for map 0
  EXPECT_EQ(block.bytes[43 * kTurnEntrySize + kTurnMap], 43);

  // This machine plays side 0 and reads the block as side 1's.
  Node(4).moveTarget[1] = 255;
  g_opManager.side[1].list[kOrderBarrage][2] = -1;
  g_opManager.side[1].remaining[kOrderBarrage] = 2;
  Hold(4, 5, 1);
  uint8_t* e3 = block.bytes + 3 * kTurnEntrySize;
  le::PutI32(e3 + kTurnGroup, a);  // not the peer's group
  e3[kTurnTarget] = 4;
  uint8_t* e2 = block.bytes + 2 * kTurnEntrySize;
  le::PutI32(e2 + kTurnGroup, 99);  // outside the list
  Node(2).group[0] = a;
  strat_ApplyTurnBlock(block, 1);
  EXPECT_EQ(Node(4).moveTarget[1], 5);
  EXPECT_EQ(g_opManager.canAct[b], 0);
  EXPECT_EQ(g_opManager.side[1].list[kOrderBarrage][0], b);
  EXPECT_EQ(Node(3).moveTarget[0], 255);
  EXPECT_EQ(Node(3).group[1], -1);
  EXPECT_EQ(Node(2).group[0], a);
}

}  // namespace

namespace {

TEST_F(StratTest, SavedOperationGameCarriesTheManagerBlockAndACutBlockIsDamage) {
  rec->op.mapState[0] = 0;
  rec->op.mapState[1] = 1;
  rec->op.mapValue[0] = 0;
  rec->op.mapValue[1] = 1;
  ASSERT_EQ(strat_BuildOperationManager(rec), 1);
  const int32_t g = Group(1);
  Node(1).group[1] = g;
  Node(1).recon[1] = 1;
  WeatherTable[9] = 3;
  const auto path = std::filesystem::temp_directory_path() / ("qv5_strat_" + std::to_string(::getpid()) + ".sav");
  ASSERT_EQ(game_SaveGame(*rec, path.string()), 1);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(data_ReadWholeFile(path.string(), bytes));
  EXPECT_EQ(bytes.size(), game_SavedSize(*rec) + 1085 + 2 * kSavedNodeSize);

  Node(1).group[1] = -1;
  Node(1).recon[1] = 0;
  WeatherTable[9] = 0;
  EXPECT_EQ(game_LoadSavedGame(*rec, path.string(), true), 1);
  EXPECT_EQ(Node(1).group[1], g);
  EXPECT_EQ(Node(1).recon[1], 1);
  EXPECT_EQ(WeatherTable[9], 3);

  // A damaged block leaves the game being played, its manager, the day tables and the generator
  // as they were.
  Node(1).recon[1] = 0;
  WeatherTable[9] = 2;
  AirSupportCapacityTable[1][3] = 77;
  rec->weather = 5;
  std::strcpy(rec->op.name, "Running game");
  const size_t groups = rec->groups.size();
  rnd_SetSeed(4321);
  bytes.resize(bytes.size() - 5);
  ASSERT_TRUE(data_WriteWholeFileSafely(path.string(), bytes));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(game_LoadSavedGame(*rec, path.string(), true), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("is damaged"), std::string::npos);
  EXPECT_EQ(Node(1).group[1], g);
  EXPECT_EQ(Node(1).recon[1], 0);
  EXPECT_EQ(WeatherTable[9], 2);
  EXPECT_EQ(AirSupportCapacityTable[1][3], 77);
  EXPECT_EQ(rnd_GetSeed(), 4321);
  EXPECT_EQ(rec->weather, 5);
  EXPECT_STREQ(rec->op.name, "Running game");
  EXPECT_EQ(rec->groups.size(), groups);
  std::filesystem::remove(path);
}

}  // namespace

namespace {

TEST_F(StratTest, ScreenArrowsBordersAndHeldNeighbours) {
  Build(kLine);
  struct Case {
    int side;
    uint8_t target3, target4;  // move targets on maps 3 and 4
    int32_t arrow3, arrow4, clash3, clash4;
  };
  const Case cases[] = {
      {0, 4, 255, 1, 0, 0, 0}, {0, 255, 3, 0, 2, 0, 0}, {0, 4, 3, 3, 3, 2, 1},
      {1, 4, 255, 4, 0, 0, 0}, {1, 255, 3, 0, 5, 0, 0}, {1, 4, 3, 6, 6, 5, 4},
  };
  for (const Case& c : cases) {
    Node(3).moveTarget[c.side] = c.target3;
    Node(4).moveTarget[c.side] = c.target4;
    SCOPED_TRACE(c.side * 1000 + c.target3 * 10 + c.target4);
    EXPECT_EQ(strat_NodeMoveArrow(Node(3), c.side), c.arrow3);
    EXPECT_EQ(strat_NodeMoveArrow(Node(4), c.side), c.arrow4);
    EXPECT_EQ(strat_NodeClashArrow(Node(3), c.side), c.clash3);
    EXPECT_EQ(strat_NodeClashArrow(Node(4), c.side), c.clash4);
    EXPECT_EQ(strat_NodeBorderIndex(Node(3), c.side), c.target3 == 255 ? -1 : 6);
    Node(3).moveTarget[c.side] = Node(4).moveTarget[c.side] = 255;
  }
  EXPECT_EQ(strat_MoveArrowToward(Node(3), 0, 2), 2);
  EXPECT_EQ(strat_MoveArrowToward(Node(3), 1, 255), 0);
  int32_t out[kNodeNeighbours];
  ASSERT_EQ(strat_HeldNeighbourMaps(Node(3), 0, out), 2);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 4);
  EXPECT_EQ(strat_HeldNeighbourMaps(Node(3), 1, out), 0);
  Hold(3, 2, 1);
  ASSERT_EQ(strat_HeldNeighbourBorders(Node(3), 0, out), 1);
  EXPECT_EQ(out[0], BorderTable[3][4]);
}

}  // namespace

namespace {

TEST_F(StratTest, PlacingArrivalsRequisitionsTheGroupAndMarksEnemyGround) {
  ASSERT_EQ(db_LoadGameData(), 1);
  ASSERT_TRUE(bg_LoadBattleGroupTypes());
  ASSERT_TRUE(fp_LoadForcePoolTypes());
  Build(kLine);
  fp_AddPool(rec->pools, 0);
  fp_RefillForcePool(*rec->pools[0], 4, 0);
  bg_AddBattleGroup(*rec, 0, 0, 0, 0);
  bg_AddBattleGroup(*rec, 1, 7, 0, 0);  // no such pool: nothing to requisition
  BattleGroup& g = *rec->groups[0];
  g.supplyLevel = g.readiness = 1;
  Node(3).owner = 1;
  rec->op.entries[0] = {{0, 2, 0, 3}, {1, 4, 1, 255}};  // the first arrives late, on its alternate map
  EXPECT_EQ(strat_PlaceArrivals(0, 1, nullptr), 1);
  EXPECT_EQ(Node(3).group[0], 0);
  EXPECT_EQ(Node(3).cameFrom[0], kFromOffMap);
  EXPECT_EQ(g_opManager.canAct[0], 0);  // it stands on enemy ground
  EXPECT_EQ(g.needsRequisition, 0);
  EXPECT_EQ(g.supplyLevel, 3);
  EXPECT_EQ(g.readiness, 3);
  EXPECT_EQ(Node(4).group[0], -1);
  EXPECT_EQ(strat_PlaceArrivals(0, 1, nullptr), 0);  // the first is on the map, the second still fails
}

}  // namespace

namespace {

TEST_F(StratTest, RefreshOwnsTheMapRevealsAMeetingAndTheTurnUpdateLowersTheReveal) {
  Build({{2, {3}}, {3, {2}}});
  const int32_t a = Group(0), b = Group(1);
  Node(2).group[0] = a;
  strat_RefreshNode(Node(2), rec);
  EXPECT_EQ(Node(2).owner, 0);
  EXPECT_EQ((*rec->owners[2])[0], 0);  // the owner is written into the map's victory locations
  Node(3).group[0] = a, Node(3).group[1] = b;
  (*rec->owners[3])[0] = 1;
  strat_RefreshNode(Node(3), rec);
  EXPECT_EQ(Node(3).owner, 2);
  EXPECT_EQ((*rec->owners[3])[0], 1);  // a meeting writes no owner
  EXPECT_EQ(Node(3).reveal[1], 1);
  Node(3).group[0] = -1;
  EXPECT_EQ(strat_VisibleGroup(Node(3), 0), b);  // still revealed this turn
  Node(3).cameFrom[1] = 2, Node(3).fought[1] = 1, Node(3).waiting[1] = a;
  strat_NodeTurnUpdate(g_opManager.nodes.get(), rec);
  EXPECT_EQ(Node(3).reveal[1], 0);
  EXPECT_EQ(Node(3).cameFrom[1], 255);
  EXPECT_EQ(Node(3).fought[1], 0);
  EXPECT_EQ(Node(3).waiting[1], -1);
  EXPECT_EQ(strat_VisibleGroup(Node(3), 0), -1);
  EXPECT_EQ(Node(3).owner, 1);
}

}  // namespace

namespace {

// The computer's side of a line 2 - 3 - 4 - 5: it plays side 1 and holds maps 2 and 3.
class OpponentTest : public StratTest {
 protected:
  void SetUp() override {
    StratTest::SetUp();
    Build(kLine, 1);
    Node(2).owner = Node(3).owner = 1;
    Node(4).owner = Node(5).owner = 0;
    strat_OpponentInit(o);
    o.side = 1;
  }
  void List(std::initializer_list<int32_t> groups) {
    o.count = 0;
    for (int32_t g : groups) o.groups[o.count++] = g;
  }
  // Choice i of group g leads through hop (score falling with i).
  void Hops(int32_t g, std::initializer_list<uint8_t> hops) {
    int i = 0;
    for (uint8_t h : hops) {
      o.choices[g][i] = OpponentChoice{float(40 - i), h, h};
      ++i;
    }
    for (; i < kMapSlots; ++i) o.choices[g][i] = OpponentChoice{0, 255, 255};
  }
  StrategicOpponent o;
};

TEST_F(OpponentTest, AttitudeFollowsTheSidesLead) {
  struct Case {
    uint8_t side;
    int32_t outcome, attitude;
  } cases[] = {{0, 0, 2}, {1, -4, 4}, {0, 3, 4}, {0, 1, 3}, {0, 2, 3}, {1, 1, 1}, {0, -2, 1}, {0, -3, 0}, {1, 3, 0}};
  for (const Case& c : cases) {
    o.side = c.side;
    rec->operationScore[c.side].outcome = c.outcome;
    EXPECT_EQ(strat_OpponentAttitude(o), c.attitude) << int(c.side) << " " << c.outcome;
  }
}

TEST_F(OpponentTest, NodeValuesByOwnerFrontLineAndSupply) {
  g_opManager.arrivals[0] = 0;
  strat_ValueNodes(o);
  // Map 4 (the other side's, on the front): 7, two neighbours +2, map 3 its own +1, map 5 +5.
  EXPECT_FLOAT_EQ(o.nodeValue[4], 15);
  // Map 3 (its own, the other side has no arrivals): -300, +2, map 2 +1, map 4 +5.
  EXPECT_FLOAT_EQ(o.nodeValue[3], -292);
  g_opManager.arrivals[0] = 3;
  strat_ValueNodes(o);
  EXPECT_FLOAT_EQ(o.nodeValue[3], 2);
  // Map 2 (own, behind the front: one neighbour, no front bonus) with its own base: -6 + 1, then -1 with
  // no enemy there, 15 with one, -5 in the second half of the day; map 5 (behind the other side's front)
  // as the other side's base: +2.
  Node(2).supply = 1;
  Node(5).supply = 0;
  strat_ValueNodes(o);
  EXPECT_FLOAT_EQ(o.nodeValue[2], -6);
  EXPECT_FLOAT_EQ(o.nodeValue[5], 7 + 1 + 2);
  Node(2).group[0] = Group(0);
  strat_ValueNodes(o);
  EXPECT_FLOAT_EQ(o.nodeValue[2], -5 + 15);
  g_opManager.phase = 1;
  strat_ValueNodes(o);
  EXPECT_FLOAT_EQ(o.nodeValue[2], -5 - 5);
}

TEST_F(OpponentTest, ConflictGoesToTheGroupWithFewerEnemyHops) {
  const int32_t a = Group(1, 1), b = Group(1, 3);
  List({a, b});
  Hops(a, {4, 4, 5, 2});  // enemy hops 4 and 5 among choices 1..9
  Hops(b, {4, 4, 2, 3});  // only 4
  EXPECT_EQ(strat_FindConflict(o), a);
  strat_ResolveConflict(o, a);
  EXPECT_EQ(o.choices[b][0].nextHop, 4);
  // The loser dropped every choice through 4 and heads for its best remaining enemy hop.
  EXPECT_EQ(o.choices[a][0].nextHop, 5);
  for (const OpponentChoice& c : o.choices[a]) EXPECT_NE(c.nextHop, 4);
  EXPECT_EQ(strat_FindConflict(o), -1);

  // Neither has an enemy hop after its first: the first of the best top scores keeps it, and the other,
  // with no enemy hop left, stays (no next hop).
  Hops(a, {4, 2, 2});
  Hops(b, {4, 2});
  std::memset(o.conflict, 0, sizeof o.conflict);
  ASSERT_EQ(strat_FindConflict(o), a);
  strat_ResolveConflict(o, a);
  EXPECT_EQ(o.choices[a][0].nextHop, 4);
  EXPECT_EQ(o.choices[b][0].nextHop, 255);
}

TEST_F(OpponentTest, IntelCountsByAgeAndKindAndDoublesUnderAttack) {
  g_battleGroupTypes[1].groupKind = 1;  // weight 2
  g_battleGroupTypes[3].groupKind = 0;  // weight 3
  const int32_t k1 = Group(1, 1), k0 = Group(1, 3);
  Node(2).group[1] = k1;
  Node(3).group[1] = k0;
  List({k1, k0});
  g_opManager.day = 5;
  auto scoreOn = [&](int32_t g, int map) {
    for (auto& row : o.choices)
      for (OpponentChoice& c : row) c = OpponentChoice{0, 0, 0};
    strat_AddIntelScores(o);
    return o.choices[g][map].score;
  };
  const float k1Blind = scoreOn(k1, 4), k0Blind = scoreOn(k0, 4);
  o.intel[4] = OpponentIntel{0, 3, 2};  // two days ago, a kind of weight 6
  EXPECT_FLOAT_EQ(scoreOn(k1, 4) - k1Blind, 2 - 6);
  EXPECT_FLOAT_EQ(scoreOn(k0, 4) - k0Blind, 0);
  o.intel[4].day = 4;  // yesterday: for every kind, and one more
  EXPECT_FLOAT_EQ(scoreOn(k0, 4) - k0Blind, 3 - 6 + 1);
  // An enemy on the group's own map doubles that map's score.
  const float home = scoreOn(k0, 3);
  Node(3).group[0] = Group(0);
  EXPECT_FLOAT_EQ(scoreOn(k0, 3), 2 * home);
}

TEST_F(OpponentTest, TurnOrdersAStepTowardTheEnemyAndTheIntelIsSaved) {
  setup->localSide = 0;
  const int32_t g = Group(1, 1);
  rec->op.entries[1].assign(1, BattleGroupEntry{1, 3, 0, 255});
  Node(3).group[1] = g;
  g_opManager.arrivals[0] = 1;
  strat_OpponentTurn(o);
  EXPECT_EQ(o.side, 1);
  EXPECT_EQ(o.count, 1);
  EXPECT_EQ(o.target[g], 4);
  EXPECT_EQ(Node(3).moveTarget[1], 4);

  o.intel[7] = OpponentIntel{1, 2, 3};
  std::vector<uint8_t> bytes;
  le::Writer w(bytes);
  ASSERT_TRUE(strat_SaveOpponent(o, w));
  ASSERT_EQ(bytes.size(), kOpponentBlockSize);
  StrategicOpponent back;
  strat_OpponentInit(back);
  le::Reader r(bytes.data(), bytes.size());
  ASSERT_TRUE(strat_LoadOpponent(back, r));
  EXPECT_EQ(back.intel[7].category, 3);
  EXPECT_EQ(back.intel[7].day, 2);
  le::Reader cut(bytes.data(), 100);
  EXPECT_FALSE(strat_LoadOpponent(back, cut));
  EXPECT_EQ(back.intel[7].day, -1);
}

}  // namespace
