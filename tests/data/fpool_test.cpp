// Force pools: the pool-type table, refills with the operation scaling, requisition with substitutes,
// returns, fill percentages and the saved form.
#include <gtest/gtest.h>

#include <cstring>

#include "base/bytes.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/setup.h"

namespace {

// Team types of the sample Allied table: their class and value.
constexpr int16_t kRifle = 0;     // class 0, value 40
constexpr int16_t kMg = 1;        // class 7, value 35
constexpr int16_t kMortar = 2;    // class 8, value 35
constexpr int16_t kRocket = 3;    // class 9, value 30
constexpr int16_t kEngineer = 9;  // class 10, value 45

class FpoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_LoadGameData(), 1);
    saved = g_forcePoolTypes;
    game_NewGameRecord();
  }
  void TearDown() override { g_forcePoolTypes = saved; }

  // One pool type of side 0 whose table at (level, day) holds the given slots.
  static void OnePoolType(int32_t level, int32_t day, std::vector<ForcePoolTypeSlot> slots) {
    g_forcePoolTypes.assign(1, ForcePoolType{});
    g_forcePoolTypes[0].id = 0;
    g_forcePoolTypes[0].side = 0;
    for (size_t i = 0; i < slots.size(); ++i) g_forcePoolTypes[0].table[level][day][i] = slots[i];
  }
  static ForcePool PoolOf(std::vector<ForcePoolSlot> slots) {
    ForcePool p;
    for (size_t i = 0; i < slots.size(); ++i) p.slots[i] = slots[i];
    return p;
  }
  std::vector<ForcePoolType> saved;
};

TEST_F(FpoolTest, RowsBuildThePoolTableAndOutOfRangeRowsAreSkipped) {
  KdbFile f;
  f.poolCount = 2;
  auto add = [&](int32_t pool, int32_t level, int32_t day, uint8_t side, int16_t type, int32_t count) {
    ForcePoolRow row;
    row.pool = pool, row.level = level, row.day = day, row.side = side;
    std::strcpy(row.name, pool == 1 ? "Second" : "Other");
    row.slots[3] = {type, count};
    const size_t at = f.records.size();
    f.records.resize(at + kForcePoolRowSize);
    fp_RowFields(le::FieldOut{f.records.data() + at, kForcePoolRowSize}, row);
    ++f.count;
  };
  add(1, 2, 24, 1, 5, 7);
  add(1, 4, 0, 0, 6, 2);   // a later row of the same pool keeps the first row's name and side
  add(2, 0, 0, 0, 1, 1);   // no pool 2
  add(0, 5, 0, 0, 1, 1);   // no level 5
  add(0, 0, 25, 0, 1, 1);  // no day 25
  std::vector<ForcePoolType> t;
  fp_BuildPoolTypes(f, t);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].id, -1);
  EXPECT_EQ(t[1].id, 1);
  EXPECT_STREQ(t[1].name, "Second");
  EXPECT_EQ(t[1].side, 1);
  EXPECT_EQ(t[1].table[2][24][3].teamType, 5);
  EXPECT_EQ(t[1].table[2][24][3].count, 7);
  EXPECT_EQ(t[1].table[4][0][3].teamType, 6);
  EXPECT_EQ(t[1].table[2][24][2].teamType, -1);
}

TEST_F(FpoolTest, RefillReplacesCountsAndScalesThemInOperations) {
  OnePoolType(2, 3, {{kRifle, 4}, {kMg, 1}, {kMortar, 0}});
  for (int32_t kind : {kGameSingleBattle, kGameOperation, kGameCampaign}) {
    game_Current()->op.gameKind = kind;
    ForcePool p = PoolOf({{kRifle, 9}, {-1, 0}, {-1, 0}, {kRocket, 5}});
    ASSERT_TRUE(fp_RefillForcePool(p, 2, 3));
    const bool scaled = kind != kGameSingleBattle;
    EXPECT_EQ(p.slots[0].count, scaled ? 3 : 4) << kind;
    EXPECT_EQ(p.slots[1].count, 1) << kind;
    EXPECT_EQ(p.slots[2].teamType, kMortar) << kind;
    EXPECT_EQ(p.slots[2].count, 0) << kind;
    EXPECT_EQ(p.slots[3].teamType, -1) << kind;  // the table has nothing there now
    EXPECT_EQ(p.capacity, scaled ? 4 : 5) << kind;
  }
  EXPECT_EQ(fp_Capacity(0, 5, 3), 0);
  EXPECT_EQ(fp_Capacity(1, 2, 3), 0);
}

TEST_F(FpoolTest, RequisitionTakesTheBestOfTheClassThenOfTheSubstitutes) {
  g_forcePoolTypes.assign(1, ForcePoolType{});
  g_forcePoolTypes[0].side = 0;
  // No machine-gun team: the engineers (45) beat the mortar (35, first in the substitute list) and the rifles
  // (40, not a substitute of class 7).
  ForcePool p = PoolOf({{kMortar, 1}, {kRifle, 3}, {kEngineer, 1}, {kMg, 0}});
  EXPECT_EQ(fp_Requisition(p, 7), kEngineer);
  EXPECT_EQ(p.slots[2].count, 0);
  EXPECT_EQ(fp_Requisition(p, 7), kMortar);
  EXPECT_EQ(fp_Requisition(p, 7), -1);  // rifles never stand in for class 7
  EXPECT_EQ(fp_Requisition(p, 0), kRifle);
  // A class of its own comes first even when a substitute is worth more.
  ForcePool q = PoolOf({{kEngineer, 1}, {kMortar, 1}});
  EXPECT_EQ(fp_Requisition(q, 8), kMortar);
  // A team type worth nothing is never taken.
  TeamType& mg = g_units.teamTypes[0][kMg];
  const int16_t value = mg.value;
  mg.value = 0;
  ForcePool r = PoolOf({{kMg, 2}});
  EXPECT_EQ(fp_Requisition(r, 7), -1);
  mg.value = value;
}

TEST_F(FpoolTest, SubstituteListsHoldThirtyEntries) {
  const auto seven = fp_SubstituteClasses(7);
  const std::vector<int32_t> head7 = {8, 9, 6, 11, 7, 8, 9, 6, 11, 4};
  EXPECT_TRUE(std::equal(head7.begin(), head7.end(), seven.begin()));
  EXPECT_EQ(seven[29], 33);  // the generic list cut after 26 entries
  const auto none = fp_SubstituteClasses(3);
  EXPECT_EQ(none[0], 7);
  EXPECT_EQ(none[29], 23);
  EXPECT_EQ(fp_SubstituteClasses(30)[9], 29);
}

TEST_F(FpoolTest, ReturnsAndFillPercent) {
  ForcePool p = PoolOf({{kRifle, 2}, {kMg, 10}});
  EXPECT_TRUE(fp_Return(p, kMg));
  EXPECT_EQ(p.slots[1].count, 11);
  EXPECT_FALSE(fp_Return(p, kMortar));
  p.slots[2] = {-1, 50};  // counts without a team type do not count
  struct Case {
    int32_t capacity, percent;
  };
  for (const Case c : {Case{10, 100}, Case{0, 100}, Case{26, 50}, Case{100, 13}}) {
    p.capacity = c.capacity;
    EXPECT_EQ(fp_FillPercent(p), c.percent) << c.capacity;
  }
  ForcePool empty;
  EXPECT_EQ(fp_FillPercent(empty), 0);
  // A copy keeps every typed slot and drops stray counts of untyped ones; the source stays as it was.
  ForcePoolList list, copy;
  list.push_back(std::make_unique<ForcePool>(p));
  fp_CopyList(copy, list);
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0]->slots[1].count, 11);
  EXPECT_EQ(copy[0]->slots[2].count, 0);
  EXPECT_EQ(list[0]->slots[2].count, 50);
  fp_FreeForcePoolList(list);
  EXPECT_TRUE(list.empty());
}

TEST_F(FpoolTest, SavedFormRoundTripsAndOldSavesRecomputeTheCapacity) {
  OnePoolType(game_Setup() ? game_Setup()->strength[game_Setup()->localSide] : 0, 0, {{kRifle, 6}, {kMg, 3}});
  ForcePoolList list;
  fp_AddPool(list, 0);
  fp_AddPool(list, 0);
  EXPECT_EQ(list[1]->id, 1);
  list[0]->slots[4] = {kMortar, 2};
  list[0]->capacity = 77;
  std::vector<uint8_t> bytes;
  le::Writer w(bytes);
  ASSERT_TRUE(fp_SaveList(list, w));
  // Count, then per pool: id, type, one (slot, type, count) pair of 12 bytes for the used slot, -1, capacity.
  EXPECT_EQ(bytes.size(), 4u + (16 + 12) + 16);
  ForcePoolList back;
  le::Reader in(bytes.data(), bytes.size());
  ASSERT_TRUE(fp_LoadList(back, in, kGameVersion));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(*back[0] == *list[0]);
  for (const auto& s : back[1]->slots) EXPECT_EQ(s.teamType, -1);
  // A save of 19990813 carries no capacity: it is computed from the pool type.
  std::vector<uint8_t> old;
  le::Writer ow(old);
  ow.I32(1), ow.I32(0), ow.I32(0), ow.I32(-1);
  le::Reader oin(old.data(), old.size());
  ASSERT_TRUE(fp_LoadList(back, oin, kPoolCapacityVersion));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->capacity, 9);
  // Slot numbers outside the pool are skipped; a list that ends early is refused.
  std::vector<uint8_t> odd;
  le::Writer dw(odd);
  dw.I32(1), dw.I32(0), dw.I32(0), dw.I32(25), dw.I16(kRifle), dw.Zeros(2), dw.I32(4), dw.I32(-1), dw.I32(3);
  le::Reader din(odd.data(), odd.size());
  ASSERT_TRUE(fp_LoadList(back, din, kGameVersion));
  for (const auto& s : back[0]->slots) EXPECT_EQ(s.teamType, -1);
  le::Reader cut(odd.data(), odd.size() - 4);
  EXPECT_FALSE(fp_LoadList(back, cut, kGameVersion));
}

TEST_F(FpoolTest, InstalledPoolsLoad) {
  ASSERT_TRUE(fp_LoadForcePoolTypes());
  ASSERT_EQ(g_forcePoolTypes.size(), 2u);
  EXPECT_EQ(g_forcePoolTypes[0].side, 0);
  EXPECT_EQ(g_forcePoolTypes[1].side, 1);
  EXPECT_EQ(g_forcePoolTypes[0].table[4][24][0].teamType, kRifle);
  EXPECT_EQ(g_forcePoolTypes[0].table[4][24][0].count, 12);
  ForcePoolList list;
  fp_AddPool(list, 0);
  fp_AddPool(list, 1);
  game_Current()->op.gameKind = kGameSingleBattle;
  fp_RefillSidePools(list, 1, 4, 0);
  EXPECT_EQ(list[0]->capacity, 0);  // side 0's pool is left alone
  EXPECT_GT(list[1]->capacity, 0);
  EXPECT_EQ(fp_FindPoolOfType(list, 1), 1);
  EXPECT_FALSE(fp_HasPoolOfType(list, 2));
}

}  // namespace
