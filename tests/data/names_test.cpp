// Soldier creation, the name lists and the career after a battle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "data/db.h"
#include "data/names.h"
#include "data/roster.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/sol.h"

namespace {

// Checks random soldier creation by fixing the generator's seed, and the update after a battle by
// filling the global battle arrays by hand. Names come from lists whose first line is the number
// of usable names; TempList writes such lists under a name unique to process and call, and the
// test that asked for one removes it. Used name positions persist between draws, so a test that
// needs a known start clears them first. The career tests set one soldier's state and tallies, run
// the update, then read his body and his published record.
std::string TempList(const std::string& text) {
  static int n = 0;
  const auto path = std::filesystem::temp_directory_path() /
                    ("qv5_names_" + std::to_string(getpid()) + "_" + std::to_string(n++) + ".txt");
  std::ofstream(path) << text;
  return path.string();
}

// Generator state after k draws from seed.
int32_t SeedAfter(int32_t seed, int k) {
  // Reseeds the shared generator and leaves it moved on, so a test must set its own seed again
  // before its next draw. Comparing generator states is how the tests count draws.
  rnd_SetSeed(seed);
  for (int i = 0; i < k; ++i) rnd_Next();
  return rnd_GetSeed();
}

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_LoadGameData(), 1);
    // A position still marked by an earlier test would cost an additional draw and change
    // everything drawn after it.
    db_ClearUsedNames();
  }
};

TEST_F(NamesTest, LevelsGiveTheTableValuesWithoutSpread) {
  rnd_SetSeed(77);
  SoldierBody b;
  sol_ClearSoldierBody(b);
  db_CreateSoldier(b, kNationUS, 0, 0, 0, 3, 3, false);
  EXPECT_EQ(b.rank, 0);
  // Level 3 gives 283 for both experience and morale; leadership is then 566 / 3 = 188 in whole
  // numbers.
  EXPECT_EQ(b.experience, 283);
  EXPECT_EQ(b.baseMorale, 283);
  EXPECT_EQ(b.leadership, (283 + 283) / 3);
  EXPECT_EQ(b.health, 1);
  EXPECT_GE(b.physical, 200);
  EXPECT_GE(b.initiative, 150);
  EXPECT_STRNE(b.name, "Unknown");
  // The same seed makes the same soldier.
  rnd_SetSeed(77);
  // Without this the first soldier's name would count as used, and the second run could draw once
  // more and end with another name.
  db_ClearUsedNames();
  SoldierBody c;
  sol_ClearSoldierBody(c);
  db_CreateSoldier(c, kNationUS, 0, 0, 0, 3, 3, false);
  EXPECT_TRUE(b == c);
}

TEST_F(NamesTest, DrawnLevelsRanksAndCrewPositions) {
  const std::set<int32_t> drawnLevels = {198, 243, 283, 331, 398};  // levels 1..5, never 0
  for (int32_t seed = 1; seed < 60; ++seed) {
    rnd_SetSeed(seed);
    SoldierBody b;
    sol_ClearSoldierBody(b);
    // The levels -1 and 9 are both outside the table, and each leads to a drawn level instead of
    // an error.
    db_CreateSoldier(b, kNationGE, 0, 0, 0, -1, 9, false);
    EXPECT_TRUE(drawnLevels.count(b.experience)) << b.experience;
    EXPECT_TRUE(drawnLevels.count(b.baseMorale)) << b.baseMorale;
  }
  struct Case {
    int32_t rank, lo, hi;
  };
  // With the last argument true the rank may rise above the one asked for: 2 gives 2 to 4, 5 gives
  // 5 to 6, and 9 stays 9. A negative rank acts like 0.
  for (const Case c : {Case{0, 0, 1}, Case{-3, 0, 1}, Case{2, 2, 4}, Case{5, 5, 6}, Case{9, 9, 9}}) {
    std::set<int32_t> seen;
    for (int32_t seed = 1; seed < 40; ++seed) {
      rnd_SetSeed(seed);
      SoldierBody b;
      sol_ClearSoldierBody(b);
      db_CreateSoldier(b, kNationGE, 0, 0, c.rank, 2, 2, true);
      seen.insert(b.rank);
    }
    // The set is sorted, so its first and last elements are the lowest and highest rank seen. Both
    // ends must turn up within the 39 seeds.
    EXPECT_EQ(*seen.begin(), c.lo) << c.rank;
    EXPECT_EQ(*seen.rbegin(), c.hi) << c.rank;
  }
  struct Kind {
    int32_t kind, position;
  };
  // Kinds 1 and 5 share position 2, while 0 and 2 both get 0, so the position alone does not tell
  // the kind; crewRole keeps it.
  for (const Kind k : {Kind{1, 2}, Kind{5, 2}, Kind{3, 1}, Kind{4, 3}, Kind{2, 0}, Kind{0, 0}}) {
    SoldierBody b;
    sol_ClearSoldierBody(b);
    db_CreateSoldier(b, kNationUS, k.kind, 0, 1, 2, 2, false);
    EXPECT_EQ(b.crewPosition, k.position) << k.kind;
    EXPECT_EQ(b.crewRole, k.kind);
  }
}

TEST_F(NamesTest, NameListsBoundTheDrawAndMarkUsedPositions) {
  // The count of 5 shuts out Fritz and Gus although they are in the file. Anne and Carl show that
  // text after a tab and a carriage return are not part of the name.
  const std::string five = TempList("5\nAnne\tx\nBert\nCarl\r\nDora\nEmil\nFritz\nGus\n");
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    // Clearing in each round keeps all five positions open, so used marks cannot influence which
    // names appear.
    db_ClearUsedNames();
    SoldierBody b;
    ASSERT_EQ(db_PickNameFromList(five, kNationUS, b), 1);
    names.insert(b.name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"Anne", "Bert", "Carl", "Dora", "Emil"}));

  const std::string none = TempList("0\nAnne\n");
  SoldierBody b;
  // A name set beforehand proves that a failed pick overwrites it with "Unknown" rather than
  // leaving it alone.
  std::strcpy(b.name, "Someone");
  EXPECT_EQ(db_PickNameFromList(none, kNationUS, b), 0);
  EXPECT_STREQ(b.name, "Unknown");

  // A list of one name: the second draw of a nation finds its position used and draws once more; another
  // nation draws freely.
  const std::string one = TempList("1\nSolo\n");
  rnd_SetSeed(5);
  db_PickNameFromList(one, kNationUS, b);
  EXPECT_EQ(rnd_GetSeed(), SeedAfter(5, 1));
  rnd_SetSeed(6);
  // The redraw happens once and its result is taken even if used; with a single name, drawing
  // until a free one came up would never end.
  db_PickNameFromList(one, kNationUS, b);
  EXPECT_EQ(rnd_GetSeed(), SeedAfter(6, 2));
  rnd_SetSeed(7);
  db_PickNameFromList(one, kNationRU, b);
  EXPECT_EQ(rnd_GetSeed(), SeedAfter(7, 1));
  EXPECT_STREQ(b.name, "Solo");
  db_ClearUsedNames();
  rnd_SetSeed(8);
  db_PickNameFromList(one, kNationUS, b);
  EXPECT_EQ(rnd_GetSeed(), SeedAfter(8, 1));
  for (const auto& p : {five, none, one}) std::filesystem::remove(p);
}

TEST(NamesDeathTest, EmptyNameIsFatalWithTheListsPath) {
  const std::string empty = TempList("1\n\nLate\n");
  SoldierBody b;
  // The blank line is the only name the count admits, so "Late" is never reached. As with a
  // damaged database, the exit code is 0 and the message carries the proof.
  EXPECT_EXIT(db_PickNameFromList(empty, kNationUS, b), ::testing::ExitedWithCode(0), "qv5_names_");
  std::filesystem::remove(empty);
}

TEST_F(NamesTest, InstalledListsServeEveryNation) {
  for (uint8_t n = 0; n < kNations; ++n) {
    SoldierBody b;
    EXPECT_EQ(db_PickSoldierName(n, b), 1) << int(n);
    EXPECT_STRNE(b.name, "Unknown");
  }
  SoldierBody b;
  // Valid nations run from 0 to kNations - 1, so kNations is the first number to be refused.
  EXPECT_EQ(db_PickSoldierName(kNations, b), 0);
}

// One team of side 0 with two soldiers in the battle arrays.
class CareerTest : public NamesTest {
 protected:
  // Tests also call this by hand to start afresh between cases, so it replaces the arrays with
  // assign instead of adding to them. Team and soldiers must name each other: the members hold
  // soldier indices, and each soldier holds team 0.
  void SetUp() override {
    NamesTest::SetUp();
    g_units.teams[0].assign(1, TeamInstance{});
    g_units.soldiers[0].assign(2, SoldierInstance{});
    TeamInstance& t = g_units.teams[0][0];
    t.body.members[0] = 0;
    t.body.members[1] = 1;
    for (int i = 0; i < 2; ++i) {
      SoldierInstance& s = g_units.soldiers[0][i];
      s.index = int16_t(i);
      s.side = 0;
      s.team = 0;
      s.state = 0;
      s.health = kHealthy;
      std::strcpy(s.body.name, "Tester");
      s.body.soldierType = 0;
      s.body.rank = 2;
      s.body.health = kHealthy;
      s.body.experience = 200;
      s.body.initiative = 280;  // band 3
      s.body.baseMorale = 250;
      s.body.leadership = 100;
    }
  }
  // The arrays are global, so they are emptied here to keep these made-up soldiers out of later
  // tests.
  void TearDown() override {
    g_units.teams[0].clear();
    g_units.soldiers[0].clear();
  }
  SoldierInstance& S(int i) { return g_units.soldiers[0][i]; }
  GameRecord rec;
};

TEST_F(CareerTest, QuietBattleMovesOnlyByTheBands) {
  db_UpdateSoldierAfterBattle(rec, S(0), 0);
  const SoldierBody& b = S(0).body;
  // 312 * 60 = 18720, shifted right by 9 gives 36, so experience ends at 236.
  EXPECT_EQ(b.experience, 200 + (312 * 60 >> 9));  // band 3 of initiative: a blend of 60
  EXPECT_EQ(b.baseMorale, 250);
  for (int32_t a : b.awards) EXPECT_EQ(a, 0);
  EXPECT_EQ(g_units.soldierRecords[0][0].lost, 0);
  EXPECT_EQ(b.experience, g_units.soldierRecords[0][0].body.experience);
}

TEST_F(CareerTest, MeritEarnsOneAwardAndCareerCounters) {
  // Each count in tally 0 weighs 10 and each in tally 3 weighs 1, which makes 2 * 10 + 1 = 21.
  // That falls in the range of the fourth award, and no other award is given with it.
  S(0).tallies[0] = 2;  // damage on vehicles of class 1: G = 20
  S(0).tallies[4] = 0;
  S(0).tallies[3] = 1;  // G = 21
  db_UpdateSoldierAfterBattle(rec, S(0), 0);
  const SoldierBody& b = S(0).body;
  const int32_t expected[5] = {0, 0, 0, 1, 0};  // 15 <= 21 < 23
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.awards[i], expected[i]) << i;
  EXPECT_EQ(b.career[0], 2);
  EXPECT_EQ(b.career[3], 1);
  EXPECT_GT(b.experience, 300);
  EXPECT_GT(b.leadership, 100);
}

TEST_F(CareerTest, CaptivesAndWounds) {
  struct Case {
    int32_t state, health, storedHealth, woundsBefore, woundsAfter, lost;
  };
  const Case cases[] = {
      {6, kIncapacitated, kHealthy, 0, 0, 1},  // a captive gets no wound counted and is published as lost
      {8, kDead, kHealthy, 0, 0, 1},          {0, kIncapacitated, kHealthy, 2, 3, 0},
      {0, kWounded, kHealthy, 0, 1, 0},                                          // side 0's first wound counts
      {0, kWounded, kHealthy, 1, 1, 0},       {0, kWounded, kWounded, 0, 0, 0},  // no worse than before
  };
  for (const Case& c : cases) {
    // The update changes the body it is given, so each case needs new soldiers.
    SetUp();
    S(0).state = c.state;
    S(0).health = c.health;
    S(0).body.health = c.storedHealth;
    S(0).body.wounds = c.woundsBefore;
    // Gives every case some merit, so that the empty awards of the lost soldiers come from their
    // being lost and not from a lack of deeds.
    S(0).tallies[0] = 5;
    db_UpdateSoldierAfterBattle(rec, S(0), 2);
    EXPECT_EQ(S(0).body.wounds, c.woundsAfter) << c.state << " " << c.health;
    EXPECT_EQ(S(0).body.health, std::max(c.health, c.storedHealth));
    EXPECT_EQ(g_units.soldierRecords[0][0].lost, c.lost) << c.state;
    if (c.lost) {
      for (int32_t a : S(0).body.awards) EXPECT_EQ(a, 0);
    }
  }
}

TEST_F(CareerTest, ActionRaisesExperienceAndKeptOutTeamsStayAsTheyWere) {
  S(0).body.experience = 100;
  S(0).body.initiative = 100;  // band 0: no blend
  // The tally belongs to the other soldier: action by one member raises the experience of a
  // teammate who did nothing himself.
  S(1).tallies[3] = 1;         // the team saw action
  db_UpdateSoldierAfterBattle(rec, S(0), 0);
  EXPECT_EQ(S(0).body.experience, 215);

  SetUp();
  g_units.teams[0][0].body.keptOut = 1;
  S(0).tallies[0] = 4;
  // Set to 1 beforehand to show that a kept-out team's record is still written, although the
  // soldier's body stays as it was and his tally earns nothing.
  g_units.soldierRecords[0][0].lost = 1;
  const SoldierBody before = S(0).body;
  db_UpdateSoldierAfterBattle(rec, S(0), 3);
  EXPECT_TRUE(S(0).body == before);
  EXPECT_EQ(g_units.soldierRecords[0][0].lost, 0);
}

}  // namespace
