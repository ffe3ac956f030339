// Timed map effects (smoke and fire levels and their ageing) and tile effects (element changes,
// neighbour fires, smoke, ignition, the event log and the slot table).
#include "sim/sim_effect.h"

#include <gtest/gtest.h>

#include <vector>

#include "map/map.h"
#include "map/map_types.h"

namespace {

struct Seen {
  std::vector<int16_t> burning;
  std::vector<int32_t> shown;
  std::vector<BattleLogEntry> logged;
  std::vector<TileEffect> sent;
};
Seen g_seen;

// Element types of the fixture map.
enum : int16_t {
  kGround = 0,  // never burns
  kWood = 1,    // can catch fire: burning form 20, crater form 21
  kBrush = 2,   // can catch fire, no forms
  kWoodBurning = 20,
  kCrater = 21,
  kEmbers = 40,  // burning (level 4), burnt form 41
  kAsh = 41,
};

class Effects : public ::testing::Test {
 protected:
  void SetUp() override {
    g_mapHeader = MapHeader{};
    g_mapHeader.columns = 5;
    g_mapHeader.rows = 5;
    g_mapHeader.tileCount = 25;
    g_mapHeader.blockCount = 1;
    g_elementTypes.assign(60, ElementType{});
    g_mapHeader.elementTypeCount = 60;
    for (auto& t : g_elementTypes) t.damage_class = 2, t.damaged_type = -1, t.replace_type = 0;
    Type(kWood, 1, 1, kWoodBurning, kCrater);
    Type(kBrush, 1, 1, -1, 0);
    Type(31, 3, 1, 31, 0);
    Type(32, 4, 1, 32, 0);
    Type(49, 5, 1, 49, 0);
    Type(kEmbers, 4, 1, kAsh, 0);
    Type(kAsh, 5, 0, -1, 0);
    g_mapTiles.assign(25, MapTile{});
    for (auto& tile : g_mapTiles) tile.building_exits = 1;  // ordinary tiles: not a kind word of 0
    sim_ResetEffectPools();
    g_seen = Seen{};
    EffectHooks hooks;
    hooks.reportBlockBurning = [](int16_t tile) { g_seen.burning.push_back(tile); };
    hooks.showMapEffect = [](int32_t entry) { g_seen.shown.push_back(entry); };
    hooks.logTileEffect = [](const BattleLogEntry& e) { g_seen.logged.push_back(e); };
    hooks.sendTileEffect = [](const TileEffect& s) { g_seen.sent.push_back(s); };
    sim_SetEffectHooks(hooks);
  }
  void TearDown() override {
    sim_SetEffectHooks(EffectHooks{});
    sim_ResetEffectPools();
    g_mapTiles.clear();
    g_elementTypes.clear();
    g_mapHeader = MapHeader{};
  }
  static void Type(int16_t id, uint8_t burnLevel, int32_t flammable, int16_t burnForm, int16_t craterForm) {
    ElementType& t = g_elementTypes[size_t(id)];
    t.damage_class = burnLevel;
    t.effect_value = flammable;
    t.damaged_type = burnForm;
    t.replace_type = craterForm;
  }
  static int Level(int16_t tile) { return g_mapTiles[size_t(tile)].tile_flags & 0x0F; }
  static bool Burning(int16_t tile) { return (g_mapTiles[size_t(tile)].tile_flags & 0x10) != 0; }
  static int16_t& Elem(int16_t tile, int e) { return g_mapTiles[size_t(tile)].element_types[e]; }
};

constexpr int16_t kCentre = 12;  // row 2, column 2

TEST_F(Effects, SmokeCoversTilesBySize) {
  sim_StartTimedMapEffect(kCentre, 5, 0, 3, 9, 0);
  EXPECT_EQ(Level(kCentre), 3);
  EXPECT_EQ(Level(7), 3);  // one tile north
  EXPECT_EQ(Level(2), 0);
  ASSERT_EQ(g_timedMapEffectCount, 1);
  const TimedMapEffect& m = g_timedMapEffects[0];
  EXPECT_EQ(m.tile, kCentre);
  EXPECT_EQ(m.strength, 3);
  EXPECT_EQ(m.parameter, 9);
  EXPECT_EQ(m.lifetime, 700);
  EXPECT_EQ(m.remaining, 700);
  EXPECT_EQ(g_seen.shown, std::vector<int32_t>{0});

  sim_ResetEffectPools();
  g_mapTiles.assign(25, MapTile{});
  sim_StartTimedMapEffect(kCentre, 5, 2, 2, 0, 0);
  EXPECT_EQ(Level(7), 2);
  EXPECT_EQ(Level(2), 2);  // two tiles north
  EXPECT_EQ(Level(11), 0);
  sim_StartTimedMapEffect(6, 5, 2, 2, 0, 0);  // row 1: the second step leaves the map
  EXPECT_EQ(Level(1), 2);

  g_mapTiles.assign(25, MapTile{});
  sim_StartTimedMapEffect(kCentre, 5, 3, 2, 0, 0);
  for (int16_t t : {6, 7, 8, 11, 12, 13, 16, 17, 18}) EXPECT_EQ(Level(t), 2) << t;
  EXPECT_EQ(Level(0), 0);
  sim_StartTimedMapEffect(0, 5, 3, 2, 0, 0);  // corner: off-map neighbours skipped
  EXPECT_EQ(Level(1), 2);
  EXPECT_EQ(Level(5), 2);
}

TEST_F(Effects, StrengthOutsideOneToSevenCreatesNoEntry) {
  sim_StartTimedMapEffect(kCentre, 5, 0, 8, 0, 0);
  EXPECT_EQ(Level(kCentre), 7);
  EXPECT_EQ(Level(7), 7);
  EXPECT_EQ(g_timedMapEffectCount, 0);
  EXPECT_EQ(g_timedMapEffects[0].strength, 0);
  EXPECT_TRUE(g_seen.shown.empty());
  sim_StartTimedMapEffect(-1, 5, 0, 3, 0, 0);  // off the map: nothing at all
  sim_StartTimedMapEffect(25, 5, 0, 3, 0, 0);
  EXPECT_EQ(g_timedMapEffectCount, 0);
}

TEST_F(Effects, SmokeAgesStepByStep) {
  struct Case {
    int32_t strength, size;
    std::vector<int> drops;
    int end;
  } cases[] = {
      {2, 0, {1, 4}, 4},
      {4, 3, {1, 5, 11, 16}, 16},
  };
  for (const Case& c : cases) {
    g_mapTiles.assign(25, MapTile{});
    sim_ResetEffectPools();
    sim_StartTimedMapEffect(kCentre, 5, c.size, c.strength, 0, 0);
    std::vector<int> drops;
    int end = 0;
    for (int step = 1; step <= 40 && end == 0; ++step) {
      const int before = g_timedMapEffects[0].strength;
      const int level = Level(kCentre);
      sim_AgeTimedMapEffects();
      if (g_timedMapEffects[0].strength == 0) {
        end = step;  // the entry ended: its last drop
        drops.push_back(step);
      } else if (g_timedMapEffects[0].strength < before) {
        drops.push_back(step);
        EXPECT_EQ(Level(kCentre), level - 1);
      }
    }
    EXPECT_EQ(drops, c.drops) << c.strength;
    EXPECT_EQ(end, c.end) << c.strength;
    EXPECT_EQ(g_timedMapEffectCount, 0);
    EXPECT_EQ(g_timedMapEffects[0].tile, -1);
    for (int16_t t = 0; t < 25; ++t) EXPECT_EQ(Level(t), 0) << t;  // every covered tile lowered
  }
}

TEST_F(Effects, FireOnTheTileOnly) {
  g_mapTiles[size_t(kCentre)].effect_value = 3;  // fuel
  sim_StartTimedMapEffect(kCentre, 5, 3, 2, 0, 1);
  EXPECT_EQ(Level(kCentre), 2);
  EXPECT_TRUE(Burning(kCentre));
  EXPECT_EQ(Level(7), 0);  // a fire touches no other tile
  ASSERT_EQ(g_timedMapEffectCount, 1);
  EXPECT_EQ(g_timedMapEffects[0].lifetime, 2 * 3 * 500 + 100);
  EXPECT_EQ(g_seen.burning, std::vector<int16_t>{kCentre});
  // Ageing out lowers the tile to 0, clears its burning bit and reports the block again.
  for (int i = 0; i < 40 && g_timedMapEffectCount; ++i) sim_AgeTimedMapEffects();
  EXPECT_EQ(g_timedMapEffectCount, 0);
  EXPECT_EQ(Level(kCentre), 0);
  EXPECT_FALSE(Burning(kCentre));
  EXPECT_EQ(g_seen.burning.size(), 2u);
  // A huge fuel value gives a long fire, not an overflowing lifetime.
  g_mapTiles[size_t(kCentre)].effect_value = 2000000000;
  sim_StartTimedMapEffect(kCentre, 5, 0, 7, 0, 1);
  EXPECT_GT(g_timedMapEffects[0].lifetime, 0);
  EXPECT_EQ(g_timedMapEffects[0].lifetime % 100, 0);
  sim_AgeTimedMapEffects();
  EXPECT_EQ(g_timedMapEffects[0].strength, 6);
}

TEST_F(Effects, FireOnAKindWordZeroTileHasHalfStrength) {
  g_mapTiles[size_t(kCentre)].building_exits = 0;
  sim_StartTimedMapEffect(kCentre, 5, 0, 4, 0, 1);
  EXPECT_EQ(Level(kCentre), 4);
  EXPECT_EQ(g_timedMapEffects[0].strength, 2);
  g_mapTiles[6].building_exits = 0;
  sim_StartTimedMapEffect(6, 5, 0, 1, 0, 1);  // strength 1 halves to 0: no entry
  EXPECT_EQ(Level(6), 1);
  EXPECT_TRUE(Burning(6));
  EXPECT_EQ(g_timedMapEffectCount, 1);
}

TEST_F(Effects, PoolHighWaterAndClearing) {
  for (int i = 0; i < 3; ++i) sim_StartTimedMapEffect(int16_t(i), 5, 0, 1, 0, 0);
  EXPECT_EQ(g_timedMapEffectCount, 3);
  sim_ClearTimedMapEffect(1);
  sim_ClearTimedMapEffect(-1);   // ignored
  sim_ClearTimedMapEffect(500);  // ignored
  sim_StartTimedMapEffect(20, 5, 0, 1, 0, 0);
  EXPECT_EQ(g_timedMapEffects[1].tile, 20);  // the first free entry is reused
  sim_ClearTimedMapEffect(2);
  sim_ClearTimedMapEffect(1);
  sim_AgeTimedMapEffects();  // entry 0 ends (strength 1), and the count falls past the free ones
  EXPECT_EQ(g_timedMapEffectCount, 0);
  for (int i = 0; i < kTimedMapEffects; ++i) sim_StartTimedMapEffect(int16_t(i % 25), 5, 0, 1, 0, 0);
  EXPECT_EQ(g_timedMapEffectCount, kTimedMapEffects);
  sim_StartTimedMapEffect(3, 5, 0, 1, 0, 0);  // pool full: no entry, still no overrun
  EXPECT_EQ(g_timedMapEffectCount, kTimedMapEffects);
}

TEST_F(Effects, HitWithoutEffectOrFlagsLeavesNothing) {
  EXPECT_EQ(sim_AddTileEffect(kCentre, 5, -1, 1, 0, 0, 0, 0, 0, 0, 1, 0), -1);
  EXPECT_EQ(g_tileEffects[0].tile, -1);
  EXPECT_TRUE(g_seen.logged.empty());
  EXPECT_TRUE(g_seen.sent.empty());
  // Off the map or outside the tile: refused without taking a slot.
  EXPECT_EQ(sim_AddTileEffect(25, 5, 2, 1, 0, 1, 0, 0, 0, 0, 1, 0), -1);
  EXPECT_EQ(sim_AddTileEffect(kCentre, 16, 2, 1, 0, 1, 0, 0, 0, 0, 1, 0), -1);
  Elem(kCentre, 5) = 999;  // an element type outside the table
  EXPECT_EQ(sim_AddTileEffect(kCentre, 5, 2, 1, 0, 1, 0, 0, 0, 0, 1, 0), -1);
}

TEST_F(Effects, Craters) {
  Elem(kCentre, 5) = kBrush;
  EXPECT_EQ(sim_AddTileEffect(kCentre, 5, -1, 1, 0, 0, 0, 1, 0, 0, 1, 0), -1);
  EXPECT_EQ(Elem(kCentre, 5), kBrush);
  EXPECT_TRUE(g_seen.logged.empty());
  EXPECT_EQ(g_tileEffects[0].tile, -1);

  Elem(kCentre, 6) = kWood;
  g_mapTiles[size_t(kCentre)].building_exits = 777;  // the re-analysis recomputes it
  const int32_t slot = sim_AddTileEffect(kCentre, 6, 5, 1, 40, 0, 0, 1, 0, 0, 1, 3);
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(Elem(kCentre, 6), kCrater);
  EXPECT_EQ(g_tileEffects[0].level, 0);  // burn level 1 is not recorded
  EXPECT_EQ(g_tileEffects[0].effect, 5);
  EXPECT_EQ(g_tileEffects[0].dueTick, 40);
  EXPECT_EQ(g_tileEffects[0].value, 3);
  ASSERT_EQ(g_seen.logged.size(), 1u);
  const BattleLogEntry& e = g_seen.logged[0];
  EXPECT_EQ(e.tile, kCentre);
  EXPECT_EQ(e.element, 6);
  EXPECT_EQ(e.kindBits, 5 | 0x20);  // effect bits and the crater flag
  EXPECT_TRUE(sim_IsTileEffectLogEntry(e));
  EXPECT_NE(g_mapTiles[size_t(kCentre)].building_exits, 777);
  EXPECT_EQ(g_seen.sent.size(), 1u);
  EXPECT_EQ(g_tileEffectCount, 1);
}

TEST_F(Effects, BurningTakesTheNeighboursLevel) {
  Elem(kCentre, 5) = kWood;
  Elem(kCentre, 6) = 32;  // east neighbour, burn level 4
  EXPECT_EQ(sim_AddTileEffect(kCentre, 5, 2, 1, 0, 1, 0, 0, 0, 0, 1, 0), 0);
  EXPECT_EQ(Elem(kCentre, 5), 32);
  EXPECT_EQ(g_tileEffects[0].level, 4);
  Elem(kCentre, 5) = kWood;
  EXPECT_EQ(sim_AddTileEffect(kCentre, 5, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0), 1);  // effect 1: no look
  EXPECT_EQ(Elem(kCentre, 5), kWoodBurning);
  EXPECT_EQ(g_tileEffects[1].level, 1);
  Elem(kCentre, 5) = kWood;
  Elem(kCentre, 6) = kEmbers;  // level 4 but its burning form is not a generic one
  sim_AddTileEffect(kCentre, 5, 2, 1, 0, 1, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(Elem(kCentre, 5), kWoodBurning);
}

TEST_F(Effects, GuardedBurningNextToAMoreBurntElementChangesNothing) {
  Elem(kCentre, 5) = kWood;
  Elem(kCentre, 1) = 49;  // north neighbour
  EXPECT_EQ(sim_AddTileEffect(kCentre, 5, 2, 1, 0, 0, 1, 0, 0, 0, 1, 0), 0);
  EXPECT_EQ(Elem(kCentre, 5), kWood);
  EXPECT_EQ(g_tileEffects[0].level, 0);
  for (int e = 0; e < 16; ++e) Elem(kCentre, e) = kBrush;  // no neighbour above level 1
  Elem(kCentre, 5) = kWood;
  sim_AddTileEffect(kCentre, 5, 2, 1, 0, 0, 1, 0, 0, 0, 1, 0);
  EXPECT_EQ(Elem(kCentre, 5), kWoodBurning);
}

TEST_F(Effects, Smoke) {
  Elem(kCentre, 5) = kGround;  // burn level 2
  EXPECT_EQ(sim_AddTileEffect(kCentre, 5, 2, 3, 0, 0, 0, 0, 7, 0, 1, 0), 0);
  EXPECT_EQ(g_timedMapEffectCount, 0);
  EXPECT_EQ(g_tileEffects[0].effect, 1);
  EXPECT_EQ(g_tileEffects[0].level, 2);
  Elem(kCentre, 6) = kBrush;
  EXPECT_EQ(sim_AddTileEffect(kCentre, 6, 2, 3, 0, 0, 0, 0, 7, 0, 1, 0), 1);
  EXPECT_EQ(g_tileEffects[1].effect, -1);
  ASSERT_EQ(g_timedMapEffectCount, 1);
  EXPECT_EQ(g_timedMapEffects[0].strength, 4);
  EXPECT_EQ(g_timedMapEffects[0].size, 2);
  EXPECT_EQ(g_timedMapEffects[0].parameter, 7);
  EXPECT_EQ(g_timedMapEffects[0].burning, 0);
  EXPECT_EQ(Level(2), 4);  // size 2: two tiles north
}

TEST_F(Effects, IgnitionStartsOneFire) {
  Elem(kCentre, 5) = kEmbers;
  g_mapTiles[size_t(kCentre)].effect_value = 1;
  EXPECT_EQ(sim_AddTileEffect(kCentre, 5, 2, 1, 0, 1, 0, 0, 0, 1, 1, 0), 0);
  EXPECT_EQ(Elem(kCentre, 5), kAsh);
  EXPECT_EQ(g_tileEffects[0].level, 4);
  ASSERT_EQ(g_timedMapEffectCount, 1);
  EXPECT_EQ(g_timedMapEffects[0].burning, 1);
  EXPECT_EQ(g_timedMapEffects[0].strength, 4);  // effect + 2
  EXPECT_EQ(g_timedMapEffects[0].size, 2);
  EXPECT_TRUE(Burning(kCentre));
  Elem(kCentre, 7) = kEmbers;  // the tile already burns: the element changes, no second fire
  sim_AddTileEffect(kCentre, 7, 2, 1, 0, 1, 0, 0, 0, 1, 1, 0);
  EXPECT_EQ(Elem(kCentre, 7), kAsh);
  EXPECT_EQ(g_timedMapEffectCount, 1);
  Elem(6, 5) = kEmbers;  // ignition without the burn flag: no ground effect, no fire
  sim_AddTileEffect(6, 5, 2, 1, 0, 0, 0, 0, 0, 1, 1, 0);
  EXPECT_EQ(Elem(6, 5), kAsh);
  EXPECT_EQ(g_timedMapEffectCount, 1);
  Elem(6, 6) = kGround;  // never burns
  sim_AddTileEffect(6, 6, 2, 1, 0, 1, 0, 0, 0, 1, 1, 0);
  EXPECT_EQ(Elem(6, 6), kGround);
  EXPECT_FALSE(Burning(6));
}

TEST_F(Effects, WithoutTheLogFlagNothingIsRecordedOrAnalysed) {
  Elem(kCentre, 5) = kWood;
  g_mapTiles[size_t(kCentre)].building_exits = 777;
  EXPECT_EQ(sim_AddTileEffect(kCentre, 5, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(Elem(kCentre, 5), kWoodBurning);
  EXPECT_TRUE(g_seen.logged.empty());
  EXPECT_EQ(g_mapTiles[size_t(kCentre)].building_exits, 777);
}

TEST_F(Effects, FullTableDropsTheWholeEffect) {
  for (int i = 0; i < kTileEffects; ++i) ASSERT_EQ(sim_AddTileEffect(kCentre, 5, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0), i);
  EXPECT_EQ(g_tileEffectCount, kTileEffects);
  Elem(0, 5) = kWood;
  EXPECT_EQ(sim_AddTileEffect(0, 5, 2, 1, 0, 1, 0, 0, 0, 0, 1, 0), -1);
  EXPECT_EQ(Elem(0, 5), kWood);
  EXPECT_TRUE(g_seen.logged.empty());
}

TEST_F(Effects, TileEffectHighWaterCount) {
  for (int i = 0; i < 3; ++i) sim_AddTileEffect(kCentre, 5, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(g_tileEffectCount, 3);
  g_tileEffects[2] = TileEffect{};  // the display freed the top slot
  g_tileEffects[0] = TileEffect{};
  sim_AddTileEffect(kCentre, 5, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0);  // takes slot 0, below the count
  EXPECT_EQ(g_tileEffectCount, 2);
}

TEST_F(Effects, ReplayAppliesLoggedTileEffectsOnly) {
  Elem(kCentre, 5) = kWood;
  Elem(kCentre, 6) = kWood;
  Elem(3, 2) = kWood;
  BattleLogEntry log[4] = {
      sim_TileEffectLogEntry(kCentre, 5, 9, 1, 0, 0),  // burn, effect bits 1
      sim_TileEffectLogEntry(kCentre, 6, 2, 0, 0, 1),  // crater
      sim_TileEffectLogEntry(3, 2, 0, 1, 0, 0),
  };
  log[2].facingOrValue = 4;                            // a fortification's entry: not a tile effect
  log[3] = sim_TileEffectLogEntry(99, 2, 0, 1, 0, 0);  // a tile the map does not have
  sim_ReplayTileEffects(log, 4);
  EXPECT_EQ(Elem(kCentre, 5), kWoodBurning);
  EXPECT_EQ(Elem(kCentre, 6), kCrater);
  EXPECT_EQ(Elem(3, 2), kWood);
  EXPECT_TRUE(g_seen.logged.empty());  // replays are not logged again
  EXPECT_EQ(g_tileEffects[0].effect, 1);
  EXPECT_EQ(g_tileEffects[0].dueTick, 0);
  sim_ReplayTileEffects(nullptr, 3);
  sim_ReplayTileEffects(log, -1);
}

}  // namespace
