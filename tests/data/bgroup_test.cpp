// Battle groups: the installed types, the record's list, requisition from the pool, the rest between
// battles (dissolving, losses on morale, replacements, repairs), disbanding and rest.
#include <gtest/gtest.h>

#include <cstring>

#include "data/bgroup.h"
#include "base/bytes.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/roster.h"
#include "data/setup.h"
#include "shell/rnd.h"

namespace {

// Puts battle groups into a fresh game record, runs one step of their life on them and counts what
// is left in the roster and the pool. Most cases go through Group, which gives a group a pool of
// its own and a chosen set of teams, then through bg_BetweenBattles, whose result tells whether
// the group survived. The game setup is global: the local side and the network flag decide which
// rules apply, and the fixture puts the old contents back afterwards. A forcePool of -1 cuts a
// group off from its pool, so that new teams do not blur the counts.
constexpr int16_t kRifle = 0, kMg = 1, kMediumTank = 5;
// The sample group types: rows 0..26 are side 1's, 27..53 side 0's.
constexpr int32_t kAxisGrenadier = 0, kAxisPanzer = 1, kAlliedRifle = 27, kAlliedArmour = 28;

// Roster rows stay in place when a team goes; a teamType of -1 marks a row without one, so the
// size of the array says nothing.
int32_t Teams(const Roster& r) {
  int32_t n = 0;
  for (const RosterTeam& t : r.teams) n += t.body.teamType != -1;
  return n;
}

class BgroupTest : public ::testing::Test {
 protected:
  // The unit tables and both type lists have to be loaded before a group can be built from them.
  // An existing setup is reused and copied first, because these tests overwrite its fields.
  void SetUp() override {
    ASSERT_EQ(db_LoadGameData(), 1);
    ASSERT_TRUE(bg_LoadBattleGroupTypes());
    ASSERT_TRUE(fp_LoadForcePoolTypes());
    setup = game_Setup() ? game_Setup() : game_CreateSetup();
    ASSERT_NE(setup, nullptr);
    savedSetup = *setup;
    setup->localSide = 0;
    setup->network = 0;
    rec = game_NewGameRecord();
    rec->op.gameKind = kGameSingleBattle;
    // Fixed seeds make the random draws repeat from run to run.
    rnd_SetSeed(1234);
    rnd_SeedRuntime(99);
  }
  void TearDown() override { *setup = savedSetup; }

  // A group of the type with teams of the given types, already requisitioned, and its own empty pool.
  BattleGroup& Group(int32_t typeRow, std::vector<int16_t> teams, int32_t supply) {
    // The pool goes in first, since the group is given its index, the last one. Tests can
    // therefore reach a new group's pool as rec->pools.back().
    fp_AddPool(rec->pools, g_battleGroupTypes[typeRow].poolType);
    bg_AddBattleGroup(*rec, typeRow, int32_t(rec->pools.size()) - 1, 0, 0);
    BattleGroup& g = *rec->groups.back();
    for (size_t i = 0; i < teams.size(); ++i) EXPECT_NE(bg_AddTeam(teams[i], g.side, g.roster, int32_t(i)), -1);
    // Marks the group as supplied, so that it keeps the teams handed in here.
    g.needsRequisition = 0;
    g.supplyLevel = supply;
    return g;
  }
  // Takes n members out of a team, working from the last slot down and skipping empty ones. The
  // soldier leaves the roster before his slot is set to -1, because the slot holds the index
  // needed to remove him.
  void DropMembers(Roster& r, int32_t row, int n) {
    for (int j = kTeamMemberSlots - 1; j >= 0 && n > 0; --j) {
      int16_t& m = r.teams[row].body.members[j];
      if (m == -1) continue;
      bg_RemoveSoldier(r, m);
      m = -1;
      --n;
    }
  }

  GameSetup* setup = nullptr;
  GameSetup savedSetup;
  GameRecord* rec = nullptr;
};

TEST_F(BgroupTest, InstalledTypesAndStrength) {
  ASSERT_EQ(g_battleGroupTypes.size(), 54u);
  const BattleGroupType& t = g_battleGroupTypes[kAlliedRifle];
  EXPECT_STREQ(t.name, "Allied Rifle Company");
  EXPECT_EQ(t.side, 0);
  EXPECT_EQ(t.poolType, 0);
  EXPECT_EQ(t.teamClass[6], 10);
  EXPECT_EQ(t.teamClass[7], -1);
  EXPECT_EQ(g_battleGroupTypes[kAxisPanzer].side, 1);
  EXPECT_EQ(bg_TypeStrength(kAlliedRifle), 1 + 2 + 2 + 2 + 2 + 7 + 7);  // classes 5 0 0 0 7 8 10
  // Row 54 is one past the last type and counts as strength 0.
  EXPECT_EQ(bg_TypeStrength(54), 0);
}

TEST_F(BgroupTest, NewGroupRequisitionsEveryClassSlot) {
  rec->op.initialSupply[0] = 2;
  fp_AddPool(rec->pools, 0);
  // The refill gives 12 rifle teams in slot 0 and 4 of the next type in slot 1; the later counts
  // are measured from these.
  fp_RefillForcePool(*rec->pools[0], 4, 0);
  bg_AddBattleGroup(*rec, kAlliedRifle, 0, 0, 1);
  BattleGroup& g = *rec->groups[0];
  EXPECT_EQ(g.side, 0);
  EXPECT_EQ(g.supplyLevel, 2);
  EXPECT_EQ(g.readiness, 2);
  EXPECT_EQ(g.screenAllowance, 1);
  EXPECT_EQ(g.needsRequisition, 1);
  EXPECT_EQ(g.defending, 1);
  ASSERT_TRUE(bg_Requisition(g, *rec));
  EXPECT_EQ(g.needsRequisition, 0);
  EXPECT_EQ(Teams(g.roster), 7);
  EXPECT_EQ(rec->pools[0]->slots[0].count, 12 - 3);  // three rifle squads
  // A team lost from its slot is requisitioned again for that slot only.
  int32_t mgRow = -1;
  for (int t = 0; t < kRosterTeams; ++t)
    if (g.roster.teams[t].body.groupSlot == 4 && g.roster.teams[t].body.teamType != -1) mgRow = t;
  ASSERT_NE(mgRow, -1);
  // The removed team does not return to the pool, so its replacement is the second one drawn and
  // the slot falls to 4 - 2.
  ASSERT_EQ(bg_RemoveTeam(mgRow, g.roster), 1);
  ASSERT_TRUE(bg_RefillMissingTeams(g, *rec));
  EXPECT_EQ(Teams(g.roster), 7);
  EXPECT_EQ(rec->pools[0]->slots[1].count, 4 - 2);
  EXPECT_EQ(bg_FindBySide(*rec, 1), -1);
  EXPECT_EQ(bg_FindByType(*rec, kAlliedRifle), 0);
  // An empty pool gives nothing: the group still needs its teams.
  fp_AddPool(rec->pools, 0);
  bg_AddBattleGroup(*rec, kAlliedRifle, 1, 0, 0);
  EXPECT_FALSE(bg_Requisition(*rec->groups[1], *rec));
  EXPECT_EQ(rec->groups[1]->needsRequisition, 1);
  // One group that cannot be filled makes the whole call fail.
  EXPECT_FALSE(bg_RequisitionAll(*rec));
}

// Three rifle teams on the side that is not the local one: with one more in the pool the group
// dissolves and its roster empties, with two it stays.
TEST_F(BgroupTest, WeakComputerGroupDissolves) {
  struct Case {
    int32_t available;
    bool kept;
  };
  for (const Case c : {Case{1, false}, Case{2, true}}) {
    BattleGroup& g = Group(kAxisGrenadier, {kRifle, kRifle, kRifle}, 3);
    rec->pools.back()->slots[0] = {kRifle, c.available};
    EXPECT_EQ(bg_BetweenBattles(g, *rec), c.kept) << c.available;
    EXPECT_EQ(Teams(g.roster) > 0, c.kept) << c.available;
  }
  // The player's own side and network games never dissolve.
  BattleGroup& own = Group(kAlliedRifle, {kRifle}, 3);
  EXPECT_TRUE(bg_BetweenBattles(own, *rec));
}

// Of 8 members, losing 5 breaks the team up, while losing exactly 4 still lets it be refilled to
// 8. One team is therefore left, at full strength.
TEST_F(BgroupTest, BadlyReducedTeamsAreBrokenUpOthersRefilled) {
  BattleGroup& g = Group(kAlliedRifle, {kRifle, kRifle}, 3);
  g.forcePool = -1;  // nothing to requisition afterwards
  const int32_t wanted = bg_CountMembers(g.roster, 0).second;
  ASSERT_EQ(wanted, 8);
  DropMembers(g.roster, 0, 5);  // 62 % lost
  DropMembers(g.roster, 1, 4);  // 50 % lost
  ASSERT_TRUE(bg_BetweenBattles(g, *rec));
  EXPECT_EQ(Teams(g.roster), 1);
  for (int t = 0; t < kRosterTeams; ++t)
    if (g.roster.teams[t].body.teamType != -1) {
      EXPECT_EQ(bg_CountMembers(g.roster, t).first, wanted);
    }
}

// Of five damaged tanks two are lost and three come back mended; a single one is mended without
// loss, as two fifths of 1 rounds down to 0. At supply 0 nothing is repaired and nothing is lost.
TEST_F(BgroupTest, RepairsMendTwoInFiveAndCostTheRest) {
  struct Case {
    int damaged, supply, teamsLeft, stillDamaged;
  };
  for (const Case c : {Case{5, 2, 3, 0}, Case{1, 2, 1, 0}, Case{3, 0, 3, 3}}) {
    BattleGroup& g = Group(kAlliedArmour, std::vector<int16_t>(size_t(c.damaged), kMediumTank), c.supply);
    g.forcePool = -1;
    for (int v = 0; v < c.damaged; ++v) {
      ASSERT_NE(g.roster.vehicles[v].body.vehicleType, 255);
      // Spreads the damage over the three gun parts, so that each tank has at least one fault; the
      // odd ones are bogged as well.
      g.roster.vehicles[v].body.gunDamaged[0][v % 3] = 1;
      g.roster.vehicles[v].body.bogged = uint8_t(v % 2);
    }
    ASSERT_TRUE(bg_BetweenBattles(g, *rec));
    EXPECT_EQ(Teams(g.roster), c.teamsLeft) << c.damaged << " " << c.supply;
    int damaged = 0, vehicles = 0;
    // A lost team must take its vehicle with it, so occupied vehicle rows are counted apart from
    // the teams. Type 255 marks an empty row.
    for (const RosterVehicle& v : g.roster.vehicles) {
      if (v.body.vehicleType == 255) continue;
      ++vehicles;
      damaged += v.body.bogged || v.body.gunDamaged[0][0] || v.body.gunDamaged[0][1] || v.body.gunDamaged[0][2];
    }
    EXPECT_EQ(vehicles, c.teamsLeft) << c.damaged;
    EXPECT_EQ(damaged, c.stillDamaged) << c.damaged << " " << c.supply;
  }
}

// Code 11 costs both sides teams, 12 costs side 0 but not side 1, 13 costs side 1, and 0 costs
// nothing. The network flag keeps these small groups from dissolving first.
TEST_F(BgroupTest, MoraleDefeatCostsTheDrawnTeamsOfTheBrokenSide) {
  setup->network = 1;
  struct Case {
    uint8_t code;
    int32_t typeRow;
    bool loses;
  };
  for (const Case c : {Case{11, kAlliedRifle, true}, Case{11, kAxisGrenadier, true}, Case{12, kAlliedRifle, true},
                       Case{12, kAxisGrenadier, false}, Case{13, kAxisGrenadier, true}, Case{0, kAlliedRifle, false}}) {
    rec->resultCode = c.code;
    BattleGroup& g = Group(c.typeRow, {kRifle, kRifle, kRifle}, 3);
    g.forcePool = -1;
    ASSERT_TRUE(bg_BetweenBattles(g, *rec));
    const int32_t left = Teams(g.roster);
    if (c.loses) {
      // The number lost is drawn, so one or two of the three may remain.
      EXPECT_TRUE(left == 1 || left == 2) << int(c.code) << " " << c.typeRow << ": " << left;
    } else {
      EXPECT_EQ(left, 3) << int(c.code) << " " << c.typeRow;
    }
  }
}

TEST_F(BgroupTest, CarefulDisbandWithSupplyReturnsEveryTeam) {
  rec->settings.daysPlayed = 2;
  rec->op.startDay = 3;
  BattleGroup& g = Group(kAlliedRifle, {kRifle, kMg, kRifle}, 2);
  ForcePool& pool = *rec->pools.back();
  // A slot with count 0 still takes a team back: the rifles go from 1 to 3 and the other type from
  // 0 to 1.
  pool.slots[0] = {kRifle, 1};
  pool.slots[1] = {kMg, 0};
  ASSERT_TRUE(bg_Disband(g, *rec, true));
  EXPECT_EQ(pool.slots[0].count, 3);
  EXPECT_EQ(pool.slots[1].count, 1);
  // The group's day becomes 6, one more than the start day 3 plus the 2 days played.
  EXPECT_EQ(g.day, 6);
  EXPECT_EQ(Teams(g.roster), 0);
  EXPECT_EQ(g.needsRequisition, 1);
  // A team the pool has no slot for stops the disbanding.
  BattleGroup& h = Group(kAlliedRifle, {kMg}, 2);
  EXPECT_FALSE(bg_Disband(h, *rec, true));
}

TEST_F(BgroupTest, RestHalvesBattlesSinceRestAndSelectionPublishes) {
  BattleGroup& g = Group(kAlliedRifle, {kRifle}, 3);
  const int16_t before[3] = {5, 1, 0};
  const int16_t after[3] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) g.roster.soldiers[i].body.battlesSinceRest = before[i];
  ASSERT_TRUE(bg_RestSoldiers(g));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g.roster.soldiers[i].body.battlesSinceRest, after[i]) << i;
  // Group creates its groups with defending 0, so the 1 comes from resting.
  EXPECT_EQ(g.defending, 1);
  bg_ClearDefending(g);
  EXPECT_EQ(g.defending, 0);
  std::strcpy(g.roster.soldiers[2].body.name, "Marker");
  // A stale loss mark: publishing the roster to the global records must clear it as well as copy
  // the name.
  g_units.soldierRecords[0][2].lost = 1;
  bg_SelectForBattle(*rec, 0, 0);
  EXPECT_EQ(rec->selectedGroup[0], 0);
  EXPECT_STREQ(g_units.soldierRecords[0][2].body.name, "Marker");
  EXPECT_EQ(g_units.soldierRecords[0][2].lost, 0);
}

TEST_F(BgroupTest, SavedListRoundTripsAndDamageIsRefused) {
  BattleGroup& g = Group(kAlliedRifle, {kRifle, kMg}, 2);
  g.day = 4;
  g.readiness = 1;
  g.defending = 1;
  Group(kAxisPanzer, {kRifle}, 1);
  rec->selectedGroup[1] = 1;
  std::vector<uint8_t> bytes;
  le::Writer w(bytes);
  ASSERT_TRUE(bg_SaveList(*rec, w));
  // The list is a four-byte count followed by records of one fixed size.
  ASSERT_EQ(bytes.size(), 4 + 2 * kBattleGroupSavedSize);
  GameRecord back;
  le::Reader in(bytes.data(), bytes.size());
  ASSERT_TRUE(bg_LoadList(back, in));
  ASSERT_EQ(back.groups.size(), 2u);
  EXPECT_TRUE(*back.groups[0] == *rec->groups[0]);
  EXPECT_TRUE(*back.groups[1] == *rec->groups[1]);
  // The selection is not saved: it was 1 when the list was written and reads back as -1.
  EXPECT_EQ(back.selectedGroup[1], -1);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    size_t cut;
  };
  const Case cases[] = {
      {"count past the bytes", 0, 3, 0},
      {"side 2", 4, 2, 0},
      {"ends early", 0, 2, 10},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = bytes;
    bad[c.at] = c.value;
    bad.resize(bad.size() - c.cut);
    le::Reader bin(bad.data(), bad.size());
    EXPECT_FALSE(bg_LoadList(back, bin)) << c.what;
  }
}

}  // namespace
