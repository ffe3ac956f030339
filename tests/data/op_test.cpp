// Operation files with their versions, validation, the strength balance, scores, the day advance and the
// map index of the sample installation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "data/bgroup.h"
#include "base/bytes.h"
#include "data/game.h"
#include "data/op.h"
#include "data/strat.h"
#include "map/map.h"
#include "map/map_file.h"
#include "data/report.h"
#include "data/setup.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "tests/data/fixture.h"

namespace {

// Battle-group types of known strength: row 0 side 0 strength 5 (class 13), row 1 side 1 strength 2
// (class 0), row 2 side 0 strength 2, row 3 side 1 strength 5.
class OpTest : public ::testing::Test {
 protected:
  // The global type table is replaced as a whole, so every typeRow in these tests means one of the
  // four rows built here. TearDown puts the old table back for the suites that run later in the
  // same process.
  void SetUp() override {
    // A strategic turn that other tests left behind would count as the operation's end.
    strat_FreeOperationManager();
    strat_InitOperationManager();
    saved = g_battleGroupTypes;
    g_battleGroupTypes.assign(4, BattleGroupType{});
    const int32_t cls[4] = {13, 0, 0, 13};
    for (int i = 0; i < 4; ++i) {
      g_battleGroupTypes[i].id = i;
      // Sides alternate by row, so an entry of side 0 needs row 0 or 2 and an entry of side 1
      // needs row 1 or 3.
      g_battleGroupTypes[i].side = uint8_t(i % 2);
      g_battleGroupTypes[i].teamClass[0] = cls[i];
    }
  }
  void TearDown() override { g_battleGroupTypes = saved; }

  // A definition that passes validation and that the tests then change in one place. With startDay
  // 2 and days 3 the operation covers days 2 to 4, and the entries arrive on days 2, 4 and 3. Map
  // slots 4 and 6 are in use.
  static OperationDef Sample() {
    OperationDef d;
    std::strcpy(d.name, "River");
    d.gameKind = kGameOperation;
    d.days = 3;
    d.startDay = 2;
    d.mapCount = 2;
    d.weatherMode = 1;
    d.supportMode[1] = 2;
    d.initialSupply[1] = 1;
    // Entry fields are type row, map slot, day and otherSlot. The second entry's otherSlot of 7
    // differs from the usual 255 so that a reader dropping the field shows up.
    d.entries[0] = {{0, 4, 2, 255}, {2, 5, 4, 7}};
    d.entries[1] = {{1, 6, 3, 255}};
    d.mapState[4] = 0;
    d.mapValue[4] = 9;
    d.mapState[6] = 2;
    d.mapValue[6] = 3;
    return d;
  }

  // The file as version 19990323 wrote it: 12-byte entries.
  static std::vector<uint8_t> OldFile(const OperationDef& d) {
    // Written field by field rather than through op_EncodeFile, so the old layout stays fixed when
    // the encoder changes. Name, description and game kind take 260 + 52 + 4 bytes, which puts the
    // version at offset 316.
    std::vector<uint8_t> out;
    le::Writer w(out);
    w.Bytes(d.name, 260);
    w.Bytes(d.description, 52);
    w.I32(d.gameKind);
    w.I32(kOldestVersion);
    w.U8(d.days);
    w.I32(d.weatherMode);
    w.U8(d.mapCount);
    w.Bytes(d.briefing[0], 4096);
    w.Bytes(d.briefing[1], 4096);
    for (int side = 0; side < 2; ++side) {
      w.I32(d.supportMode[side]);
      w.U32(uint32_t(d.entries[side].size()));
      for (const auto& e : d.entries[side]) {
        w.I32(e.typeRow);
        w.U8(e.mapSlot);
        // Three zero bytes after the one-byte slot bring the day to offset 8 and the entry to 4 +
        // 1 + 3 + 4 = 12 bytes. otherSlot has no place in this form.
        w.Zeros(3);
        w.I32(e.day);
      }
    }
    // 255 ends the list of map slots. No slot triple is written before it, so slots 4 and 6 of the
    // definition do not reach this file.
    w.U8(255);
    w.I32(d.startDay);
    w.I32(d.initialSupply[0]);
    w.I32(d.initialSupply[1]);
    return out;
  }

  std::vector<BattleGroupType> saved;
};

std::vector<uint8_t> Encode(const OperationDef& d) {
  std::vector<uint8_t> b;
  op_EncodeFile(d, b);
  return b;
}

TEST_F(OpTest, FileRoundTripsThroughDisk) {
  // The process id keeps test processes running at the same time from writing to each other's
  // file.
  const auto path = std::filesystem::temp_directory_path() / ("qv5_op_" + std::to_string(getpid()));
  OperationDef d = Sample();
  // Starting from the oldest version shows that op_WriteFile stamps the current one into the
  // caller's definition as well. The comparison with the definition read back comes after that
  // stamp.
  d.version = kOldestVersion;
  ASSERT_EQ(op_WriteFile(path.string(), d), 1);
  EXPECT_EQ(d.version, kGameVersion);
  OperationDef back;
  EXPECT_EQ(op_ReadOperationFile(path.string(), back), 1);
  EXPECT_TRUE(back == d);
  OperationDef head;
  EXPECT_EQ(op_CheckFileVersion(path.string(), head), 1);
  EXPECT_STREQ(head.name, "River");
  std::filesystem::remove(path);
}

TEST_F(OpTest, OldVersionReadsTwelveByteEntriesAndIsWrittenNew) {
  OperationDef d = Sample();
  // Two entries on each side make the entry size matter: side 1's count is found correctly only if
  // side 0's two entries were read as 12 bytes each.
  d.entries[1].push_back({3, 7, 2, 255});
  const auto old = OldFile(d);
  OperationDef back;
  ASSERT_EQ(op_DecodeFile(old.data(), old.size(), back), 1);
  ASSERT_EQ(back.entries[0].size(), 2u);
  ASSERT_EQ(back.entries[1].size(), 2u);
  EXPECT_EQ(back.entries[0][1].typeRow, 2);
  EXPECT_EQ(back.entries[0][1].day, 4);
  EXPECT_EQ(back.entries[1][1].mapSlot, 7);
  // Sample gives one entry an otherSlot of 7, but the old file cannot carry it, so the reader has
  // to supply 255 for all four.
  for (const auto& side : back.entries)
    for (const auto& e : side) EXPECT_EQ(e.otherSlot, 255);
  // The decoder reports the version found in the file and does not raise it. The test raises it by
  // hand before encoding again.
  EXPECT_EQ(back.version, kOldestVersion);
  back.version = kGameVersion;
  // Written again: 16-byte entries (4 bytes more each) and the current version.
  const auto now = Encode(back);
  // Four entries grow by 4 bytes each, 16 in all. The rest matches in size because the old file
  // named no map slots, so the decoded definition writes no slot triples either.
  EXPECT_EQ(now.size(), old.size() + 4 * 4);
  EXPECT_EQ(le::I32(now.data() + 316), kGameVersion);
}

// Each case spoils a good encoding in one way. Decoding has to be all or nothing: even when the
// bad value sits near the end, after the head and entries were readable, the target must keep its
// old name and its empty entry list.
TEST_F(OpTest, RefusedFilesLeaveTheDefinitionAlone) {
  const OperationDef d = Sample();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // These are the nearest versions outside the accepted range. Both ends of the range are
  // accepted, as the round trip and the old-file test show.
  for (int32_t v : {kOldestVersion - 1, kGameVersion + 1}) {
    auto b = Encode(d);
    le::PutI32(b.data() + 316, v);
    cases.push_back({"version", b});
  }
  {
    auto b = Encode(d);
    // 300 bytes end inside the description, which runs from 260 to 311, so the version at 316
    // cannot be read.
    b.resize(300);
    cases.push_back({"short head", b});
  }
  {
    auto b = Encode(d);
    // Three bytes fewer cut into the last four-byte number, so everything before it still reads
    // well.
    b.resize(b.size() - 3);
    cases.push_back({"ends early", b});
  }
  {
    OperationDef many = d;
    // The encoder writes the oversized list without complaint, which leaves the limit of 27 for
    // the decoder to enforce.
    many.entries[0].assign(kMaxEntriesPerSide + 1, BattleGroupEntry{});
    cases.push_back({"28 entries", Encode(many)});
  }
  {
    auto b = Encode(d);
    // The first slot triple follows the entries: slot 4 becomes 44.
    const size_t slotAt = b.size() - 12 - 1 - 2 * 3;
    // Counting back from the end gives 12 bytes for the start day and the two supplies, 1 for the
    // end mark and 3 for each of the two slot triples. The assertion stops the test if the layout
    // moves, since the change below would then hit some other field.
    ASSERT_EQ(b[slotAt], 4);
    b[slotAt] = 44;
    cases.push_back({"slot 44", b});
  }
  for (const Case& c : cases) {
    OperationDef target;
    std::strcpy(target.name, "untouched");
    EXPECT_EQ(op_DecodeFile(c.bytes.data(), c.bytes.size(), target), 0) << c.what;
    EXPECT_STREQ(target.name, "untouched") << c.what;
    EXPECT_TRUE(target.entries[0].empty()) << c.what;
  }
}

// A file lists the slots in use and nothing about the others, so decoding lays them over what the
// target already holds. A caller that reuses a definition therefore keeps its earlier values in
// the slots not listed.
TEST_F(OpTest, SlotsNotNamedKeepTheirValues) {
  OperationDef d = Sample();
  for (int i = 0; i < kMapSlots; ++i) d.mapState[i] = d.mapValue[i] = 255;
  d.mapState[3] = 1, d.mapValue[3] = 5;
  d.mapState[7] = 2, d.mapValue[7] = 6;
  const auto bytes = Encode(d);
  OperationDef target;
  // Each slot gets its own number as value, so a slot that was overwritten or shifted shows in the
  // comparison below.
  for (int i = 0; i < kMapSlots; ++i) target.mapState[i] = 0, target.mapValue[i] = uint8_t(i);
  ASSERT_EQ(op_DecodeFile(bytes.data(), bytes.size(), target), 1);
  for (int i = 0; i < kMapSlots; ++i) {
    if (i == 3 || i == 7) continue;
    EXPECT_EQ(target.mapState[i], 0) << i;
    EXPECT_EQ(target.mapValue[i], i) << i;
  }
  EXPECT_EQ(target.mapState[3], 1);
  EXPECT_EQ(target.mapValue[7], 6);
}

// Each case makes one change to the valid sample. The day limits follow from start 2 and length 3:
// day 4 is accepted, days 5 and 1 are refused. Row 1 is refused for side 0 because it belongs to
// side 1, and row 4 because the table ends at row 3.
TEST_F(OpTest, ValidationChecksEveryRange) {
  OperationDef ok = Sample();
  ASSERT_TRUE(op_Validate(ok));
  struct Case {
    const char* what;
    void (*change)(OperationDef&);
    bool valid;
  };
  const Case cases[] = {
      {"entry on the last day", [](OperationDef& d) { d.entries[0][0].day = d.startDay + d.days - 1; }, true},
      {"entry a day after", [](OperationDef& d) { d.entries[0][0].day = d.startDay + d.days; }, false},
      {"entry before the start", [](OperationDef& d) { d.entries[1][0].day = d.startDay - 1; }, false},
      {"type of the other side", [](OperationDef& d) { d.entries[0][0].typeRow = 1; }, false},
      {"type outside the table", [](OperationDef& d) { d.entries[1][0].typeRow = 4; }, false},
      {"side without entries", [](OperationDef& d) { d.entries[1].clear(); }, false},
      {"28 entries", [](OperationDef& d) { d.entries[0].assign(28, d.entries[0][0]); }, false},
      {"27 entries", [](OperationDef& d) { d.entries[0].assign(27, d.entries[0][0]); }, true},
      {"checked byte 0", [](OperationDef& d) { d.mapCount = 0; }, false},
      {"days 26", [](OperationDef& d) { d.days = 26; }, false},
      {"game kind 4", [](OperationDef& d) { d.gameKind = 4; }, false},
      {"supply 4", [](OperationDef& d) { d.initialSupply[1] = 4; }, false},
      {"map state 3", [](OperationDef& d) { d.mapState[9] = 3; }, false},
      {"start day 25", [](OperationDef& d) { d.startDay = 25; }, false},
  };
  for (const Case& c : cases) {
    // A fresh sample for each case matters twice over: the change must not carry on to the next
    // case, and op_Validate may itself write to the definition.
    OperationDef d = Sample();
    c.change(d);
    EXPECT_EQ(op_Validate(d), c.valid) << c.what;
  }
  OperationDef d = Sample();
  // A bad otherSlot is repaired, not refused: validation succeeds and sets it to 255. Callers must
  // expect their definition to change.
  d.entries[0][1].otherSlot = 50;
  EXPECT_TRUE(op_Validate(d));
  EXPECT_EQ(d.entries[0][1].otherSlot, 255);
}

// The index rises with side 0's strength against side 1's, summed over the entries: four of row 0
// make 20. Empty sides are cases of their own: 19 without side 1, 0 without side 0 and 9 without
// either, although equal strengths give 7.
TEST_F(OpTest, ForceBalanceBands) {
  struct Case {
    std::vector<int32_t> side0, side1;
    int32_t index;
  };
  const Case cases[] = {
      {{0}, {3}, 7},            // 5 against 5
      {{0}, {1}, 16},           // 5 against 2: 2.5 times
      {{2}, {3}, 3},            // 2 against 5
      {{0, 0, 0, 0}, {1}, 19},  // 20 against 2: 10 times
      {{0}, {}, 19},            // side 1 has nothing
      {{}, {3}, 0},             // side 0 has nothing
      {{}, {}, 9},
  };
  for (const Case& c : cases) {
    OperationDef d;
    // Slot and day are the same in each entry, so the rows' strengths alone move the index.
    for (int32_t row : c.side0) d.entries[0].push_back({row, 0, 0, 255});
    for (int32_t row : c.side1) d.entries[1].push_back({row, 0, 0, 255});
    EXPECT_EQ(op_ForceBalanceIndex(d), c.index) << c.side0.size() << " " << c.side1.size();
  }
}

TEST_F(OpTest, OperationScoreSharesTheVictoryPoints) {
  GameRecord& r = *game_NewGameRecord();
  // The table is global, so values left by another test would add points here. It is cleared again
  // at the end for the same reason.
  std::memset(VictoryValueTable, 0, sizeof VictoryValueTable);
  r.op.mapState[2] = 2;
  r.owners[2] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
  // Owner 2 is neither side, so the locations not set below belong to nobody.
  r.owners[2]->fill(2);
  // 200 held by side 0 (3 points), 100 by side 1 (2), 50 by side 0 (1), 25 counts nothing.
  const int32_t values[4] = {200, 100, 50, 25};
  const uint8_t owner[4] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) VictoryValueTable[2][i] = values[i], (*r.owners[2])[size_t(i)] = owner[i];
  op_ScoreOperation(r);
  EXPECT_EQ(r.operationScore[0].currentPoints, 4);
  EXPECT_EQ(r.operationScore[1].currentPoints, 2);
  EXPECT_EQ(r.operationScore[0].outcome, 2);  // 66 against 33
  // Both sides hold the same outcome, not opposite signs. It is seen from side 0, which is why the
  // full defeat below is negative.
  EXPECT_EQ(r.operationScore[1].outcome, 2);
  // Side 1 takes everything: the full defeat of side 0.
  for (int i = 0; i < 4; ++i) (*r.owners[2])[size_t(i)] = 1;
  op_ScoreOperation(r);
  EXPECT_EQ(r.operationScore[0].outcome, -4);
  // A slot not in use counts nothing.
  r.op.mapState[2] = 255;
  // Scoring starts the points afresh: side 1 drops from 3 + 2 + 1 = 6 to 0. With no points on
  // either side the outcome is 0.
  op_ScoreOperation(r);
  EXPECT_EQ(r.operationScore[1].currentPoints, 0);
  EXPECT_EQ(r.operationScore[0].outcome, 0);
  std::memset(VictoryValueTable, 0, sizeof VictoryValueTable);
}

TEST_F(OpTest, TwoHalfDaysMakeADay) {
  GameRecord& r = *game_NewGameRecord();
  r.settings.daysPlayed = 3;
  op_AdvanceDay(r);
  EXPECT_EQ(r.settings.daysPlayed, 3);
  EXPECT_EQ(r.settings.halfDay, 1);
  op_AdvanceDay(r);
  EXPECT_EQ(r.settings.daysPlayed, 4);
  EXPECT_EQ(r.settings.halfDay, 0);
  // Every group draws its place in the order of rest: one draw each. Groups still waiting for their teams
  // rest without drawing anything more.
  for (int i = 0; i < 3; ++i) bg_AddBattleGroup(r, i, -1, 0, 0);
  // Three draws from a known seed give the generator state that three groups should leave behind.
  // Comparing states counts the draws of op_AdvanceDay without looking at the numbers drawn.
  rnd_SetSeed(321);
  for (int i = 0; i < 3; ++i) rnd_Next();
  const int32_t expected = rnd_GetSeed();
  rnd_SetSeed(321);
  op_AdvanceDay(r);
  EXPECT_EQ(rnd_GetSeed(), expected);
  EXPECT_EQ(r.groups.size(), 3u);
}

TEST_F(OpTest, SaveHeaderReadsTheOperationPartAndKeepsSinglesOutsideTheSaveFolder) {
  GameRecord& r = *game_NewGameRecord();
  r.op = Sample();
  r.settings.gameKind = kGameOperation;
  std::vector<uint8_t> bytes;
  game_WriteRecord(r, bytes);
  const auto path = std::filesystem::temp_directory_path() / ("qv5_save_" + std::to_string(getpid()));
  // The bytes are captured by reference, so each later change to them reaches the disk with the
  // next call. The stream closes when the call returns, before the header is read.
  auto write = [&] {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write();
  GameSettings s;
  OperationDef d;
  ASSERT_EQ(op_ReadSaveHeader(path.string(), s, d), 1);
  EXPECT_EQ(s.gameKind, kGameOperation);
  EXPECT_TRUE(d == r.op);
  // A single-battle save found outside the saved-games folder is refused but not deleted.
  bytes[40] = kGameSingleBattle;
  write();
  EXPECT_EQ(op_ReadSaveHeader(path.string(), s, d), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  // A file shorter than the settings block deletes nothing either.
  bytes.resize(100);
  write();
  EXPECT_EQ(op_ReadSaveHeader(path.string(), s, d), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove(path);
}

TEST_F(OpTest, ResultTextsOfADayInProgress) {
  // The set-up is shared with other tests and may not exist yet. Its local side is forced to 0,
  // because the texts below follow side 0's outcome, and is restored at the end.
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  ASSERT_NE(setup, nullptr);
  const uint8_t side = setup->localSide;
  setup->localSide = 0;
  GameRecord& r = *game_NewGameRecord();
  std::memset(VictoryValueTable, 0, sizeof VictoryValueTable);
  r.op.days = 5;
  r.settings.daysPlayed = 2;
  auto t = [](int32_t n) { return std::string(res_GetString(n)); };
  struct Case {
    int32_t kind, outcome;
    uint8_t campaign;
    int32_t first, second;
  };
  // For an operation the sign of the outcome picks the second text: -2, 3 and 0 each give a
  // different one.
  const Case cases[] = {
      {kGameOperation, -2, 0, 28802, 28809},
      {kGameOperation, 3, 0, 28802, 28810},
      {kGameOperation, 0, 0, 28802, 28811},
      {kGameCampaign, 1, 0, 28828, 28830},
      // No points anywhere on day 2: side 0's share 0 + 86 - 100 is behind.
      {kGameCampaign, 0, 1, 28821, 28826},
  };
  for (const Case& c : cases) {
    r.settings.gameKind = c.kind;
    r.campaign = c.campaign;
    r.operationScore[0].outcome = c.outcome;
    // The filler shows that all three texts are replaced, including the third, which has to come
    // back empty.
    std::string t1 = "x", t2 = "x", t3 = "x";
    op_BuildResultTexts(r, t1, t2, t3);
    // Two days are played, so the day in progress is 2 + 1 = 3.
    EXPECT_EQ(t1, t(c.first) + " 3 " + t(28803)) << c.kind << " " << c.outcome;
    EXPECT_EQ(t2, t(c.second)) << c.kind << " " << c.outcome;
    EXPECT_EQ(t3, "");
  }
  setup->localSide = side;
}

// The installation's map index and operation files.
TEST(OpInstallation, MapIndexAndOperationFiles) {
  // The tables have to be loaded before the loop: slot names come from the map index, and
  // op_Validate looks up each typeRow in the group types.
  ASSERT_TRUE(db_ReadMapIndex());
  EXPECT_EQ(db_MapIndexName(0), "tinymap");
  EXPECT_EQ(db_MapIndexName(1), "rivervil");
  EXPECT_EQ(db_MapIndexName(44), "");
  ASSERT_TRUE(bg_LoadBattleGroupTypes());
  std::vector<uint8_t> kdb;
  ASSERT_TRUE(data_ReadWholeFile(GameDir() + "/Data/Base/Elements.kdb", kdb));
  ASSERT_TRUE(map_DecodeElementTypes(kdb.data(), kdb.size(), g_elementTypes));
  g_mapHeader.elementTypeCount = int16_t(g_elementTypes.size());
  for (const char* file :
       {"Data/Battles/Village", "Data/Ops/RiverLine", "Data/Campaign/LongValley", "Data/Campaign/TwinBridges"}) {
    OperationDef d;
    ASSERT_EQ(op_ReadOperationFile(GameDir() + "/" + file, d), 1) << file;
    EXPECT_TRUE(op_Validate(d)) << file;
    EXPECT_LT(op_FirstUsedMapSlot(d), kMapSlots) << file;
    // Every map an operation can fight on fills the battle view (800 x 560 pixels, 40 a tile).
    for (int slot = 0; slot < kMapSlots; ++slot) {
      // 255 marks a slot that is not in use, so it has no map to load.
      if (d.mapState[slot] == 255) continue;
      char path[260];
      ASSERT_EQ(map_LoadBattleMapNamed(db_MapIndexName(slot).c_str(), path), 1) << file << " slot " << slot;
      // The view needs at least 800 / 40 = 20 columns and 560 / 40 = 14 rows.
      EXPECT_GE(g_mapHeader.columns * 40, 800) << file << " slot " << slot;
      EXPECT_GE(g_mapHeader.rows * 40, 560) << file << " slot " << slot;
    }
    op_FreeEntryLists(d);
  }
  // The loaded map and the group types are global and would otherwise stay behind for later tests.
  map_FreeMap();
  bg_FreeBattleGroupTypes();
}

}  // namespace
