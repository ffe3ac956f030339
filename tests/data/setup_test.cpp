// The game set-up record: built from the preferences, stored back, the difficulty's strengths,
// the copy to and from the saved settings, the chosen game's paths and the set-up score.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "data/game_types.h"
#include "data/setup.h"
#include "shell/file.h"
#include "shell/pref.h"
#include "tests/shell/pref_fixture.h"

namespace {

using namespace testkit;
namespace fs = std::filesystem;

// Gives each test its own folder and an empty preference store. Tests put their values into the
// store first and call LoadPrefs afterwards, because the preferences are read at that moment.
struct SetupFixture : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    OpenTexts();
    dir = TestFolder("qv5_setup_");
    EmptyKey(dir);
  }
  // The path source, the texts and the set-up are global, so they are released here. The folder
  // goes last, after the store is closed.
  void TearDown() override {
    game_SetListPathSource(nullptr);
    pref_FreeTexts();
    reg_Close();
    game_FreeSetup();
    fs::remove_all(dir);
  }
  void LoadPrefs() {
    reg_Open();
    // When nothing usable can be read, the defaults are written, so a test that stores no values
    // still has a full set.
    if (!pref_ReadAll()) pref_WriteDefaults();
  }
};

TEST_F(SetupFixture, ConstructorTakesThePreferences) {
  PutText("PlayerName", "A name longer than the field allows");
  PutNumber("PlayerSide", -1);  // keeps the side the record has
  PutNumber("DiffLevel", 2);
  PutNumber("StrengthO", 1);
  PutNumber("StrengthP", 4);
  PutNumber("SeeEnemyO", 5);  // any non-zero value is set
  PutNumber("FullInfoO", 0);
  PutNumber("ObeyP", 1);
  PutNumber("FearO", 1);
  PutNumber("InitiativeP", 1);
  PutNumber("EndDeath", 1);
  PutNumber("EndTimer", 1);
  PutNumber("EndSDeath", 0);
  PutNumber("TimerVal", 900);
  PutNumber("EndBatMor", 1);
  PutNumber("EndCampMor", 0);
  LoadPrefs();

  // The record is filled with values that differ from the expected ones, so each field the reset
  // is meant to clear can be seen to change.
  GameSetup s;
  s.gameKind = 1;
  s.localSide = 1;
  s.otherName[0] = 'x';
  s.flags[3] = 1;
  std::strcpy(s.fileName, "old.sav");
  s.battleStarted = 0;
  s.zoomedOut = 1;
  game_ResetSetup(&s);
  EXPECT_EQ(s.network, 0);
  // The name is cut to its first 25 characters.
  EXPECT_EQ(std::string(s.playerName), std::string("A name longer than the field allows").substr(0, 25));
  EXPECT_EQ(s.localSide, 1);
  EXPECT_EQ(s.difficulty, 2);
  // Difficulty 2 with local side 1 would give strengths 4 and 0. The stored 1 and 4 win, so the
  // reset does not derive them from the difficulty.
  EXPECT_EQ(s.strength[0], 1);  // whatever the difficulty
  EXPECT_EQ(s.strength[1], 4);
  // Flags are stored as 0 or 1, so the 5 of SeeEnemyO becomes 1. The end-morale flag has two
  // sources: EndBatMor, here 1, for game kind 1, and EndCampMor, here 0, for kind 2, which the
  // second reset checks.
  const uint8_t rules[kSetupRuleFlags] = {1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
  for (int i = 0; i < kSetupRuleFlags; ++i) EXPECT_EQ(s.ruleFlags[i], rules[i]) << "flag " << i + 1;
  EXPECT_EQ(s.timeLimit, 900);
  EXPECT_EQ(s.otherName[0], 0);
  EXPECT_EQ(s.flags[3], 0);
  EXPECT_EQ(s.fileName[0], 0);
  EXPECT_EQ(s.battleStarted, 1);
  EXPECT_EQ(s.zoomedOut, 0);

  s.gameKind = 2;  // other kinds take the campaign's morale option
  game_ResetSetup(&s);
  EXPECT_EQ(s.ruleFlags[kRuleEndMorale], 0);
}

// Unlike game_ResetSetup, a refresh takes over the preferences and keeps what belongs to the
// current session: network, other name, zoom, started state, flags and file name. The strength of
// 0 set here is overwritten with the preference, 3.
TEST_F(SetupFixture, RefreshLeavesTheSessionFieldsAlone) {
  LoadPrefs();
  GameSetup s;
  game_ResetSetup(&s);
  s.network = 1;
  std::strcpy(s.otherName, "Peer");
  s.zoomedOut = 1;
  s.battleStarted = 0;
  s.flags[0] = 1;
  std::strcpy(s.fileName, "chosen.btl");
  s.strength[0] = 0;
  // This changes the preference after loading, so the refresh must take the current value and
  // needs no second read of the store.
  pref_SetValue(kPrefPlayerName, "Renamed");
  game_InitSetupFromPrefs(&s);
  EXPECT_STREQ(s.playerName, "Renamed");  // not started by a lobby
  EXPECT_EQ(s.strength[0], 3);
  EXPECT_EQ(s.network, 1);
  EXPECT_STREQ(s.otherName, "Peer");
  EXPECT_EQ(s.zoomedOut, 1);
  EXPECT_EQ(s.battleStarted, 0);
  EXPECT_EQ(s.flags[0], 1);
  EXPECT_STREQ(s.fileName, "chosen.btl");
}

TEST_F(SetupFixture, StoreWritesTheRulesButNotTheSideWhenKept) {
  // 7 is a value the rules below would not produce, since their flags are all 1. Finding it
  // afterwards proves that the entry was not written.
  for (const char* name : {"EndDeath", "FearP", "FearO", "EndCampMor"}) PutNumber(name, 7);
  LoadPrefs();
  GameSetup* g = game_CreateSetup();
  g->gameKind = 1;
  GameSetup s;
  s.localSide = 1;
  s.strength[0] = 4;
  s.strength[1] = 0;
  std::memset(s.ruleFlags, 1, sizeof s.ruleFlags);
  s.timeLimit = 1234;
  // A side of -1 keeps the side in the record and leaves PlayerSide unwritten, so the store still
  // has 0 while the record has 1. The strengths, rules and time limit are stored all the same.
  game_SetSideAndStore(&s, -1, true);
  EXPECT_EQ(s.localSide, 1);
  EXPECT_EQ(ReadStore("PlayerSide").data, Le(0));  // not written
  EXPECT_EQ(ReadStore("StrengthO").data, Le(4));
  EXPECT_EQ(ReadStore("StrengthP").data, Le(0));
  for (const char* name : {"SeeEnemyP", "FullInfoP", "ObeyP", "InitiativeP", "SeeEnemyO", "FullInfoO", "ObeyO",
                           "InitiativeO", "EndTimer", "EndSDeath", "EndSDWarn", "EndBatMor"})
    EXPECT_EQ(ReadStore(name).data, Le(1)) << name;
  // EndDeath and the two fear options are read when a set-up is built but not stored back.
  // EndCampMor stays as it was because game kind 1 stores its morale rule in EndBatMor.
  for (const char* name : {"EndDeath", "FearP", "FearO", "EndCampMor"})
    EXPECT_EQ(ReadStore(name).data, Le(7)) << name;  // not written
  EXPECT_EQ(ReadStore("TimerVal").data, Le(1234));

  game_SetSideAndStore(&s, 0, true);
  EXPECT_EQ(s.localSide, 0);
  EXPECT_EQ(ReadStore("PlayerSide").data, Le(0));
  // With -1 the side stays as it is, whether the last argument is true or false. PlayerSide was
  // already 0 before, so the step after this one, with side 1, is what shows the write.
  game_SetSideAndStore(&s, -1, false);
  EXPECT_EQ(s.localSide, 0);
  game_SetSideAndStore(&s, 1, true);
  EXPECT_EQ(ReadStore("PlayerSide").data, Le(1));
}

// Difficulty 0 gives the local side 4 and the other 0, difficulty 2 the reverse, and difficulty 1
// gives both 2. Difficulty 3 leaves the strengths alone. The values 5 and -1 are copied into both
// strengths as they are.
TEST(SetupRules, DifficultySetsTheStrengthsOfTheLocalSide) {
  struct Case {
    int32_t d;
    uint8_t side;
    int32_t s0, s1;
  };
  const Case cases[] = {
      {0, 0, 4, 0}, {0, 1, 0, 4}, {1, 0, 2, 2}, {1, 1, 2, 2}, {2, 0, 0, 4},
      {2, 1, 4, 0}, {3, 0, 9, 8}, {3, 1, 9, 8}, {5, 1, 5, 5}, {-1, 0, -1, -1},
  };
  for (const Case& c : cases) {
    GameSetup s;
    s.localSide = c.side;
    // 9 and 8 are not strengths that difficulties 0 to 2 set, so the cases with difficulty 3 show
    // that nothing was written.
    s.strength[0] = 9;
    s.strength[1] = 8;
    game_SetDifficulty(&s, c.d);
    EXPECT_EQ(s.difficulty, c.d);
    EXPECT_EQ(s.strength[0], c.s0) << c.d << " side " << int(c.side);
    EXPECT_EQ(s.strength[1], c.s1) << c.d << " side " << int(c.side);
  }
}

// A side starts from 100 and loses 25 for obey, 10 for full information, 40 for seeing the enemy
// and 5 for initiative. All four together leave 100 - 80 = 20.
TEST(SetupRules, ScoreOfASideCountsItsOwnOptions) {
  struct Case {
    int side;
    int obey, full, see, init;
    int score;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 100}, {0, 1, 1, 1, 1, 20}, {1, 1, 0, 0, 0, 75},
      {1, 0, 1, 0, 0, 90},  {0, 0, 0, 1, 0, 60}, {1, 0, 0, 0, 1, 95},
  };
  for (const Case& c : cases) {
    GameSetup s;
    // The other side's options are all set and must not count.
    std::memset(s.ruleFlags, 1, sizeof s.ruleFlags);
    // The two sides' flags of one rule lie next to each other, so adding the side to side 0's
    // index reaches the right one.
    s.ruleFlags[kRuleObey0 + c.side] = uint8_t(c.obey);
    s.ruleFlags[kRuleFullInfo0 + c.side] = uint8_t(c.full);
    s.ruleFlags[kRuleSeeEnemy0 + c.side] = uint8_t(c.see);
    s.ruleFlags[kRuleInitiative0 + c.side] = uint8_t(c.init);
    EXPECT_EQ(game_SetupScore(&s, c.side), c.score) << c.side << c.obey << c.full << c.see << c.init;
  }
}

TEST(SetupRules, ExportAndImportCarryTheRulesButNotTheNetworkFlag) {
  GameSetup a;
  a.localSide = 1;
  a.network = 1;
  a.gameKind = 3;
  a.difficulty = 2;
  a.strength[0] = 1;
  a.strength[1] = 4;
  // Alternating flags reveal a copy that is shifted by one place, which equal values would hide.
  for (int i = 0; i < kSetupRuleFlags; ++i) a.ruleFlags[i] = uint8_t(i & 1);
  a.timeLimit = 4321;
  GameSettings g;
  // Export has to clear the half day, so it starts out set.
  g.halfDay = 1;
  EXPECT_EQ(game_ExportSetup(&a, &g), 3);
  EXPECT_EQ(g.network, 1);
  EXPECT_EQ(g.halfDay, 0);
  EXPECT_EQ(g.localSide, 1);

  GameSetup b;
  game_ImportSetup(&b, &g);
  // The settings carry network 1, but import does not pass it on.
  EXPECT_EQ(b.network, 0);
  EXPECT_EQ(b.localSide, 1);
  EXPECT_EQ(b.gameKind, 3);
  EXPECT_EQ(b.difficulty, 2);
  EXPECT_EQ(b.strength[0], 1);
  EXPECT_EQ(b.strength[1], 4);
  EXPECT_EQ(0, std::memcmp(a.ruleFlags, b.ruleFlags, sizeof a.ruleFlags));
  EXPECT_EQ(b.timeLimit, 4321);

  // Through the saved form as well.
  uint8_t bytes[kGameSettingsSize];
  // The second pass goes through the encoded bytes, so a field that the saved form drops or
  // misplaces would show even though the direct copy works.
  game_EncodeSettings(g, bytes);
  GameSettings back;
  game_DecodeSettings(bytes, back);
  GameSetup c;
  game_ImportSetup(&c, &back);
  EXPECT_EQ(0, std::memcmp(a.ruleFlags, c.ruleFlags, sizeof a.ruleFlags));
  EXPECT_EQ(c.timeLimit, 4321);
  EXPECT_EQ(c.strength[1], 4);
}

// Runs each test inside a folder tree of its own. The working directory must change before the
// directory slots are set up, because the expected paths start at this root.
struct ChosenPathFixture : ::testing::Test {
  fs::path root, start;
  void SetUp() override {
    OpenTexts();
    start = fs::current_path();
    root = TestFolder("qv5_chosen_");
    for (const char* f : {"Videos", "Temp", "LocalFX", "Games/Save", "Games/Battles", "Graphics", "Data/HELP",
                          "Data/Battles", "Data/Ops", "Data/Campaign", "Data/Bootcamp", "Maps"})
      fs::create_directories(root / f);
    fs::current_path(root);
    file_InitDirectorySlots();
    file_MakeGameFolders();
    // Stands in for the list's choice with a fixed path that no folder could produce, so a result
    // taken from the list is easy to tell apart. The source is global and is removed in TearDown.
    game_SetListPathSource([](char* out) {
      std::strcpy(out, "LIST\\entry.op");
      return true;
    });
  }
  void TearDown() override {
    game_SetListPathSource(nullptr);
    file_FreeGameFolders();
    file_FreeFolderPaths();
    // The process leaves the tree before it is deleted, so later tests do not start in a directory
    // that no longer exists.
    fs::current_path(start);
    fs::remove_all(root);
  }
};

TEST_F(ChosenPathFixture, WorkingPathByNetworkAndKind) {
  const std::string game = root.string();
  struct Case {
    int32_t network, kind;
    uint8_t copied, listChoice;
    std::string work, second;
  };
  // In a network game the file name is joined to a folder: kind 1 uses Data\Battles, or
  // Games\Battles for a copied battle, and kind 2 uses Games\Save. Outside a network game the
  // copied battle and the list choice take the list's path whole. Kind 3 works in Games\Save and
  // gets the list's path as its second.
  const Case cases[] = {
      {1, 1, 0, 0, game + "\\Data\\Battles\\f.btl", ""},
      {1, 1, 1, 0, game + "\\Games\\Battles\\f.btl", ""},
      {1, 2, 0, 1, game + "\\Games\\Save\\f.btl", ""},  // a client: no second path
      {0, 1, 1, 0, "LIST\\entry.op", ""},
      {0, 2, 0, 1, "LIST\\entry.op", ""},
      {0, 3, 0, 0, game + "\\Games\\Save\\f.btl", "LIST\\entry.op"},
  };
  for (const Case& c : cases) {
    GameSetup s;
    s.network = c.network;
    s.gameKind = c.kind;
    s.copiedBattle = c.copied;
    s.listChoice = c.listChoice;
    std::strcpy(s.fileName, "f.btl");
    game_BuildChosenPath(&s);
    EXPECT_EQ(s.workPath, c.work) << c.network << " kind " << c.kind;
    EXPECT_EQ(s.secondPath, c.second) << c.network << " kind " << c.kind;
  }
  // A name that does not fit gives no path rather than a cut one.
  GameSetup s;
  s.gameKind = 2;
  // The last byte stays zero as the terminator, so this is the longest name the field holds. With
  // a folder in front it no longer fits the path.
  std::memset(s.fileName, 'n', sizeof s.fileName - 1);
  game_BuildChosenPath(&s);
  EXPECT_STREQ(s.workPath, "");
}

TEST_F(SetupFixture, VideosAreNotWantedInANetworkGame) {
  LoadPrefs();
  // pref_VideosWanted takes no argument and looks at the shared set-up, so the network flag has to
  // be set there and not in a local record.
  GameSetup* g = game_CreateSetup();
  EXPECT_EQ(pref_VideosWanted(), 1);
  g->network = 1;
  EXPECT_EQ(pref_VideosWanted(), 0);
}

}  // namespace
