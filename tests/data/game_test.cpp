// The game record's saved form: round trip, its size, the old version, other versions and damaged saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/op.h"
#include "data/game.h"
#include "data/setup.h"
#include "data/strat.h"
#include "tests/data/fixture.h"

namespace {

// Fills a few rows of each roster table with values that depend on the row and on seed, so two
// groups filled with seeds 0 and 1 stay distinguishable after loading. Each count must match the
// rows filled here: three soldiers, one vehicle, one team.
void FillRoster(Roster& r, int seed) {
  for (int i = 0; i < 3; ++i) {
    RosterSoldier& s = r.soldiers[i];
    s.index = int16_t(i);
    std::snprintf(s.body.name, sizeof s.body.name, "Soldier %d-%d", seed, i);
    s.body.soldierType = uint8_t(i);
    s.body.memberSlot = uint8_t(i);
    s.body.rank = uint8_t(3 - i);
    s.body.experience = 100 + seed + i;
    s.body.career[4] = int16_t(i + seed);
    s.body.rest[31] = 7;
  }
  r.soldierCount = 3;
  r.vehicles[0].body.vehicleType = 2;
  r.vehicles[0].body.gunDamaged[1][2] = 1;
  r.vehicleCount = 1;
  TeamBody& t = r.teams[0].body;
  std::strcpy(t.name, "First Team");
  t.teamType = 4;
  // Members and vehicle are row numbers in the roster's own tables, so they must point at rows
  // filled above: soldiers 0 and 2, vehicle 0. Soldier 1 belongs to no team.
  t.members[0] = 0;
  t.members[1] = 2;
  t.vehicle = 0;
  t.value = int16_t(55 + seed);
  t.groupSlot = 3;
  r.teams[0].newlyRequisitioned = 1;
  r.teamCount = 1;
}

// A record with something in every part, so that the round trip compares real values.
std::unique_ptr<GameRecord> SampleRecord() {
  auto r = std::make_unique<GameRecord>();
  game_InitRecord(*r);
  std::strcpy(r->op.name, "Test Operation");
  r->op.gameKind = kGameSingleBattle;
  r->op.days = 3;
  r->op.weatherMode = 2;
  r->op.mapCount = 2;
  std::strcpy(r->op.briefing[1], "Hold the bridge.");
  r->op.supportMode[1] = 1;
  // Three entries in all, two for side 0 and one for side 1; the size and offset sums below count
  // on this. The second field is the map slot, the third the day and the last the other slot,
  // where 255 is also what an old save without that field loads as.
  r->op.entries[0] = {{5, 7, 1, 255}, {6, 9, 2, 10}};
  r->op.entries[1] = {{1, 7, 0, 3}};
  r->op.mapState[7] = 0;
  r->op.mapState[9] = 2;
  r->op.mapValue[9] = 40;
  r->op.startDay = 4;
  r->op.initialSupply[1] = 1;
  r->settings.localSide = 1;
  r->settings.difficulty = 2;
  r->settings.ruleFlags[14] = 1;
  // Index 1088 is the last cell of a 1089-byte grid, so a copy that stops one byte early is
  // noticed.
  r->settings.grid[1088] = 0;
  r->settings.daysPlayed = 2;
  r->settings.halfDay = 1;
  std::strcpy(r->path, "Games\\Ops\\test.op");
  r->battleScore[1].counters[12] = 9;
  r->operationScore[0].outcome = -3;
  r->operationScore[1].currentPoints = 120;
  // The count and the array are separate: the array always has room for kLogEntries, and the count
  // says how many of them are in use.
  r->logCount[7] = 2;
  r->logs[7] = std::make_unique<BattleLogEntry[]>(kLogEntries);
  r->logs[7][0] = {1234, 5, 7, 3, 6, -1};
  r->logs[7][1] = {99, 15, 0x0A, 255, 200, -1};
  r->logCount[9] = 0;  // an empty log is still saved
  r->logs[9] = std::make_unique<BattleLogEntry[]>(kLogEntries);
  r->owners[7] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
  r->owners[7]->fill(2);
  (*r->owners[7])[3] = 1;
  for (int g = 0; g < 2; ++g) {
    auto bg = std::make_unique<BattleGroup>();
    bg->side = uint8_t(g);
    bg->index = g;
    FillRoster(bg->roster, g);
    bg->typeRow = 10 + g;
    // An index into the record's pool list, so a test that shortens that list must also change
    // this.
    bg->forcePool = g;
    bg->supplyLevel = 2;
    bg->day = g;
    bg->screenAllowance = 1 - g;
    r->groups.push_back(std::move(bg));
  }
  for (int p = 0; p < 2; ++p) {
    auto pool = std::make_unique<ForcePool>();
    pool->id = p;
    pool->poolType = 3 + p;
    pool->slots[0] = {12, 4};
    pool->slots[19] = {int16_t(p), 1};
    pool->capacity = 30;
    r->pools.push_back(std::move(pool));
  }
  r->weather = 1;
  r->grids[9][500] = 0;
  r->grids[43][0] = 1;
  r->resultCode = 3;
  r->ceaseFire[1] = 1;
  r->outcome = 2;
  r->campaign = 1;
  return r;
}

// Reads a record from memory. ok becomes true only if the reader accepts the bytes and uses them
// up, so a layout that is read too short fails as well. The record is returned in either case;
// check ok before looking at it.
std::unique_ptr<GameRecord> ReadBack(const std::vector<uint8_t>& bytes, bool* ok) {
  auto r = std::make_unique<GameRecord>();
  game_InitRecord(*r);
  le::Reader in(bytes.data(), bytes.size());
  *ok = game_ReadRecord(*r, in) && in.Left() == 0;
  return r;
}

TEST(SavedGame, RoundTripsEveryPart) {
  auto r = SampleRecord();
  std::vector<uint8_t> bytes;
  game_WriteRecord(*r, bytes);
  bool ok = false;
  auto back = ReadBack(bytes, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(game_SameSavedParts(*r, *back));
  // Single values are checked besides the comparison, which could overlook a field. FillRoster
  // stores i + seed, so soldier 2 of group 1 has 2 + 1 = 3.
  EXPECT_EQ(back->groups[1]->roster.soldiers[2].body.career[4], 3);
  EXPECT_EQ(back->logs[7][1].kindBits, 0x0A);
  // A changed part is seen by the comparison.
  back->groups[0]->roster.teams[0].body.value++;
  EXPECT_FALSE(game_SameSavedParts(*r, *back));
}

TEST(SavedGame, SizeIsTheSumOfTheLayouts) {
  auto r = SampleRecord();
  // The parts whose size doesn't depend on the contents, from the 1144 bytes of settings to the
  // 4-byte version stamp. The offsets further down repeat these sums, so a layout change has to be
  // made in both places.
  const size_t fixed = 1144 + 320 + 1 + 4 + 1 + 8192 + 8 + 8 + 44 + 44 + 4 + 8 + 260 + 88 + 88 + 4;
  const size_t entries = 16 * 3;
  // A log takes a slot byte, a two-byte count and one 12-byte entry more than its count: 39 bytes
  // for two entries, 15 for the empty log. One byte ends the list.
  const size_t logs = (1 + 2 + 12 * 3) + (1 + 2 + 12 * 1) + 1;
  // One row is a slot byte and 16 owners; again one byte ends the list.
  const size_t owners = 17 + 1;
  // A group has the same size however few soldiers it holds, because the roster tables are saved
  // whole.
  const size_t groups = 4 + 2 * 24823;
  // Each pool has its id, its type, 12 bytes for each of its two used slots, an end mark and the
  // capacity, 40 bytes together.
  const size_t pools = 4 + 2 * (4 + 4 + 2 * 12 + 4 + 4);
  // Four bytes of weather, the 44 control grids, then 11 closing bytes. Tests that count back from
  // the end of a save use this 11.
  const size_t tail = 4 + 44 * 1089 + 1 + 2 + 2 + 1 + 4 + 1;
  EXPECT_EQ(game_SavedSize(*r), fixed + entries + logs + owners + groups + pools + tail);
}

// A log filled to kLogEntries loses its last entry on the way back, so the highest index still
// read is 1998. The tile holds the entry's own index, which shows that the kept entries have not
// moved.
TEST(SavedGame, FullLogReadsBackWith1999Entries) {
  auto r = SampleRecord();
  r->logCount[3] = kLogEntries;
  r->logs[3] = std::make_unique<BattleLogEntry[]>(kLogEntries);
  for (int k = 0; k < kLogEntries; ++k) r->logs[3][k].tile = int16_t(k);
  std::vector<uint8_t> bytes;
  game_WriteRecord(*r, bytes);
  bool ok = false;
  auto back = ReadBack(bytes, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back->logCount[3], 1999);
  EXPECT_EQ(back->logs[3][1998].tile, 1998);
}

// A file in the temporary folder that is removed when the test ends, also when an ASSERT leaves
// the test early. The process id in its name keeps test programs running side by side apart. Write
// replaces the earlier contents, so one object can serve a whole loop of cases.
struct TempFile {
  std::string path =
      (std::filesystem::temp_directory_path() / ("qv5_save_" + std::to_string(::getpid()) + ".sav")).string();
  ~TempFile() { std::remove(path.c_str()); }
  void Write(const std::vector<uint8_t>& b) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
};

TEST(SavedGame, SaveAndLoadThroughAFile) {
  auto r = SampleRecord();
  TempFile file;
  ASSERT_EQ(game_SaveGame(*r, file.path), 1);
  // The save is first written beside the target under this name; after a successful save nothing
  // of it may remain.
  EXPECT_FALSE(std::filesystem::exists(file.path + ".tmp"));
  GameRecord loaded;
  game_InitRecord(loaded);
  EXPECT_EQ(game_LoadSavedGame(loaded, file.path, true), 1);
  // The battle state bytes are reset by every load.
  EXPECT_EQ(loaded.resultCode, 0);
  EXPECT_EQ(loaded.ceaseFire[1], 0);
  EXPECT_EQ(loaded.outcome, 0);
  // The sample had 3, 1 and 2 in these fields and the load has set them to 0. They are put back so
  // that the comparison judges the rest of the record.
  loaded.resultCode = r->resultCode;
  loaded.ceaseFire[1] = r->ceaseFire[1];
  loaded.outcome = r->outcome;
  EXPECT_TRUE(game_SameSavedParts(*r, loaded));
  GameSettings s;
  // The settings stand at the start of a save and can be read alone, without loading the game.
  ASSERT_TRUE(game_ReadSettings(s, file.path));
  EXPECT_TRUE(s == r->settings);
}

TEST(SavedGame, SaveThatCannotReplaceTheOldFileKeepsIt) {
  // The target is a folder with a file in it: the new save cannot take its place.
  const auto dir = std::filesystem::temp_directory_path() / ("qv5_keep_" + std::to_string(::getpid()));
  // The inner folder keeps the target from being empty, so it can be neither replaced by a file
  // nor simply removed first.
  std::filesystem::create_directories(dir / "inside");
  auto r = SampleRecord();
  ::testing::internal::CaptureStderr();
  // The result is 1 here just as after a written save, so it does not tell a caller whether the
  // file was replaced; the message does.
  EXPECT_EQ(game_SaveGame(*r, dir.string()), 1);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  // The player is told (the headless box stand-in writes its text out).
  EXPECT_NE(shown.find("could not be written"), std::string::npos) << shown;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "inside"));
  EXPECT_FALSE(std::filesystem::exists(dir.string() + ".tmp"));
  std::filesystem::remove_all(dir);
}

// Byte offsets of the items of the sample's saved form.
constexpr size_t kOpVersionAt = 1144 + 260 + 52 + 4;
// Start of the entries, side 0's first. Everything before them has a fixed size.
constexpr size_t kEntriesAt = 1144 + 320 + 1 + 4 + 1 + 8192 + 8 + 8;
// Offset of the record's version stamp, which moves with the entries: pass 48 for the sample's
// three 16-byte entries, or 36 when they have the old 12 bytes.
size_t VersionAt(size_t entryBytes) { return kEntriesAt + entryBytes + 44 + 44 + 4 + 8 + 260 + 88 + 88; }

TEST(SavedGame, OtherVersionLoadsButIsReported) {
  auto r = SampleRecord();
  std::vector<uint8_t> bytes;
  game_WriteRecord(*r, bytes);
  le::PutI32(bytes.data() + VersionAt(48), 20000101);
  TempFile file;
  file.Write(bytes);
  GameRecord loaded;
  game_InitRecord(loaded);
  // The same -1 is returned for a damaged save, but here the record has been filled and keeps the
  // stamp found in the file. The result alone does not say which of the two happened.
  EXPECT_EQ(game_LoadSavedGame(loaded, file.path, false), -1);
  EXPECT_STREQ(loaded.op.name, "Test Operation");
  EXPECT_EQ(loaded.version, 20000101);
}

TEST(SavedGame, OldestVersionLoads) {
  auto r = SampleRecord();
  r->pools.clear();  // pools of this version carry no capacity
  for (auto& g : r->groups) g->forcePool = -1;
  // Day 1 becomes day 4, the start day. Side 1's entry on slot 7 has day 0 and side 0's other
  // entry day 2, so neither counts for the first day.
  r->op.entries[0][0].day = r->op.startDay;  // side 0 alone enters map slot 7 on the first day
  std::vector<uint8_t> now;
  game_WriteRecord(*r, now);
  // The old form: 12-byte entries, version 19990323 in both stamps, one control grid.
  std::vector<uint8_t> old(now.begin(), now.begin() + kEntriesAt);
  for (size_t e = 0; e < 3; ++e)
    old.insert(old.end(), now.begin() + kEntriesAt + 16 * e, now.begin() + kEntriesAt + 16 * e + 12);
  // Counted from the end: 44 grids of 1089 bytes and the 11 bytes after them.
  const size_t gridsAt = now.size() - (44 * 1089 + 11);
  // Takes what follows the 48 bytes of entries up to the end of the first grid; the other 43 grids
  // are left out and the closing bytes are added next.
  old.insert(old.end(), now.begin() + kEntriesAt + 48, now.begin() + gridsAt + 1089);
  old.insert(old.end(), now.end() - 11, now.end());
  le::PutI32(old.data() + kOpVersionAt, kOldestVersion);
  // The entries now take 3 * 12 = 36 bytes, so this stamp lies 12 bytes earlier than in the new
  // form. The operation's own stamp comes before the entries and has not moved.
  le::PutI32(old.data() + VersionAt(36), kOldestVersion);
  bool ok = false;
  auto back = ReadBack(old, &ok);
  ASSERT_TRUE(ok);
  // Reading brings the record up to the current version, so a later save is written in the new
  // form.
  EXPECT_EQ(back->version, kGameVersion);
  ASSERT_EQ(back->op.entries[0].size(), 2u);
  EXPECT_EQ(back->op.entries[0][1].day, 2);
  // The sample had 10 here; the shortened entry no longer carries it, so the reader has to supply
  // 255.
  EXPECT_EQ(back->op.entries[0][1].otherSlot, 255);
  EXPECT_EQ(back->grids[0][0], r->grids[0][0]);
  EXPECT_EQ(back->campaign, 1);
  // The grids are rebuilt from the first day's entries: slot 7 is side 0's, slot 9 stays as it was.
  for (size_t i = 0; i < kGridBytes; ++i) ASSERT_EQ(back->grids[7][i], 0) << i;
  // The sample's 0 in this cell was in a grid the old form does not have, so the cell keeps the 2
  // of a fresh record.
  EXPECT_EQ(back->grids[9][500], 2);
  for (int i = 0; i < kVictoryLocations; ++i)
    if (VictoryValueTable[7][i] != 0) {
      EXPECT_EQ((*back->owners[7])[i], 0) << i;
    }
}

TEST(SavedGame, DamagedSavesAreRefusedAndLeaveTheRunningGameAsItWas) {
  auto r = SampleRecord();
  std::vector<uint8_t> good;
  game_WriteRecord(*r, good);
  // These offsets walk through the sample's lists in saved order, so any change to SampleRecord's
  // logs, owners or entries moves them.
  const size_t logsAt = VersionAt(48) + 4;  // first log: slot 7
  const size_t ownersAt = logsAt + (3 + 36) + (3 + 12) + 1;
  const size_t groupsAt = ownersAt + 18;
  // Skips the four-byte group count and the five bytes a group has before its roster.
  const size_t rosterAt = groupsAt + 4 + 5;
  // Each case alters one thing in a copy of a good save. Most bad numbers lie just past the limit:
  // slot 44 after 0 to 43, soldier row 150 after 0 to 149.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"truncated in the settings", [](auto& b) { b.resize(600); }},
      {"truncated in the grids", [](auto& b) { b.resize(b.size() - 2000); }},
      {"too many entries", [](auto& b) { le::PutU32(b.data() + kEntriesAt - 8, 28); }},
      {"entry map slot 44", [](auto& b) { b[kEntriesAt + 4] = 44; }},
      {"log slot 44", [&](auto& b) { b[logsAt] = 44; }},
      {"log count 2001", [&](auto& b) { le::PutI16(b.data() + logsAt + 1, 2001); }},
      {"negative log count", [&](auto& b) { le::PutI16(b.data() + logsAt + 1, -2); }},
      {"owner row slot 200", [&](auto& b) { b[ownersAt] = 200; }},
      {"battle group count beyond the file", [&](auto& b) { le::PutI32(b.data() + groupsAt, 5000); }},
      {"roster of 151 soldiers", [&](auto& b) { le::PutI16(b.data() + rosterAt + 22200, 151); }},
      {"team member row 150", [&](auto& b) { le::PutI16(b.data() + rosterAt + 23468 + 4 + 28, 150); }},
  };
  TempFile file;
  // The game being played differs from the saved one in every part the load would replace.
  auto running = SampleRecord();
  // From here the running game is made unlike the save, so a loader that overwrites some parts
  // before it meets the damage is caught by the comparison.
  std::strcpy(running->op.name, "Running game");
  running->weather = 3;
  running->logCount[7] = 0;
  running->groups.pop_back();
  running->resultCode = 2;
  GameRecord before;
  game_InitRecord(before);
  // The copy has to be independent of the running record, since it is the measure of whether the
  // load changed anything.
  game_CopyRecord(before, *running);
  // This table is global and not part of the record, so the comparison cannot see it. A marker
  // value shows whether a refused load touched it; the old value is put back for later tests.
  const int32_t victoryValue = VictoryValueTable[7][0];
  VictoryValueTable[7][0] = 1234;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    file.Write(bytes);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(game_LoadSavedGame(*running, file.path, true), -1);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("is damaged"), std::string::npos);
    EXPECT_NE(shown.find(file.path), std::string::npos) << shown;
    EXPECT_TRUE(game_SameSavedParts(*running, before));
    EXPECT_STREQ(running->op.name, "Running game");
    // An accepted load would have set this to 0, so the 2 shows that even the reset is held back
    // until the save is known to be good.
    EXPECT_EQ(running->resultCode, 2);
    EXPECT_EQ(VictoryValueTable[7][0], 1234);
  }
  game_FreeRecord(before);
  VictoryValueTable[7][0] = victoryValue;
}

TEST(SavedGame, PoolSlotOutsideThePoolIsSkipped) {
  auto r = SampleRecord();
  r->pools.resize(1);
  // Group 1 pointed at pool 1, which has just been dropped.
  for (auto& g : r->groups) g->forcePool = 0;
  std::vector<uint8_t> bytes;
  game_WriteRecord(*r, bytes);
  // The pool's slots follow its id and type: slot 0, then slot 19, then -1.
  const size_t poolAt = bytes.size() - (4 + 44 * 1089 + 11) - (4 + 4 + 2 * 12 + 4 + 4);
  // Checks the offset sum before anything is overwritten: the second slot number must be found 12
  // bytes after the first.
  ASSERT_EQ(le::I32(bytes.data() + poolAt + 8 + 12), 19);
  // 20 is one past the last slot, 19.
  le::PutI32(bytes.data() + poolAt + 8 + 12, 20);
  bool ok = false;
  auto back = ReadBack(bytes, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back->pools[0]->slots[19].teamType, -1);
  EXPECT_EQ(back->pools[0]->slots[0].teamType, 12);
  // The capacity comes after the slots, so a correct 30 shows that the skipped slot's type and
  // count were still read past.
  EXPECT_EQ(back->pools[0]->capacity, 30);
}

TEST(SavedGame, SettingsBlockOffsets) {
  GameSettings s;
  s.localSide = 1;
  s.strength[1] = 4;
  s.ruleFlags[10] = 0;
  s.timeLimit = 90;
  s.gameKind = 3;
  s.daysPlayed = 5;
  s.length = 12;
  s.halfDay = 1;
  uint8_t b[kGameSettingsSize];
  game_EncodeSettings(s, b);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(le::I32(b + 16), 4);
  EXPECT_EQ(b[30], 0);
  EXPECT_EQ(le::I32(b + 36), 90);
  EXPECT_EQ(le::I32(b + 40), 3);
  // The grid starts at 44 and a fresh one holds 2. Its 1089 bytes end at 1133, and one filler byte
  // puts the next field at the even offset 1134.
  EXPECT_EQ(b[44], 2);
  EXPECT_EQ(le::I16(b + 1134), 5);
  EXPECT_EQ(le::I16(b + 1136), 12);
  // The half day takes four bytes here, which brings the block to its 1144 bytes.
  EXPECT_EQ(le::I32(b + 1140), 1);
}

TEST(GameHolder, MapSlotQueries) {
  GameRecord* r = game_NewGameRecord();
  // With no slot in use the answer is the number of slots, 44, so callers must compare with
  // kMapSlots before using it as an index.
  EXPECT_EQ(game_FirstUsedMapSlot(), 44);
  r->op.mapState[12] = 1;
  r->op.mapState[30] = 0;
  EXPECT_EQ(game_FirstUsedMapSlot(), 12);
  EXPECT_EQ(game_BattleSituation(), 1);
  int heavy = 0;
  for (int s = 0; s < kMapSlots; ++s) heavy += game_IsHeavySupportMap(s);
  EXPECT_EQ(heavy, 12);
  EXPECT_TRUE(game_IsHeavySupportMap(36));
  EXPECT_FALSE(game_IsHeavySupportMap(0));
  // The owner row has to exist before an owner can be stored in it. The calls below take the
  // location, the owner and then the map slot.
  r->owners[12] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
  game_SetVictoryOwner(15, 1, 12);
  game_SetVictoryOwner(16, 1, 12);  // outside the row: ignored
  EXPECT_EQ((*r->owners[12])[15], 1);
}

}  // namespace

namespace {

// Loads the installed tables before each test. The ASSERTs in SetUp keep a test body from running
// when one of them fails to load.
class StartOperation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_LoadGameData(), 1);
    // Other suites of this program put tables of their own in place; these tests use the installed ones.
    ASSERT_TRUE(db_ReadMapIndex());
    ASSERT_TRUE(bg_LoadBattleGroupTypes());
    ASSERT_TRUE(fp_LoadForcePoolTypes());
  }
  static std::string Installed(const char* name) { return GameDir() + "/" + name; }
};

TEST_F(StartOperation, OperationGetsItsGroupsPoolsAndOwners) {
  GameRecord* r = game_NewGameRecord();
  GameSettings settings;
  settings.strength[0] = 3;
  // A value the start must not take over: the chosen strength is kept, but the days played begin
  // at 0 and the length comes from the operation.
  settings.daysPlayed = 7;
  ASSERT_EQ(game_StartOperation(*r, Installed("Data/Ops/RiverLine"), kGameOperation, settings), 1);
  EXPECT_STREQ(r->op.name, "River Line");
  EXPECT_EQ(r->settings.gameKind, kGameOperation);
  EXPECT_EQ(r->settings.strength[0], 3);
  EXPECT_EQ(r->settings.daysPlayed, 0);
  EXPECT_EQ(r->settings.length, r->op.days);
  EXPECT_EQ(r->campaign, 0);
  EXPECT_EQ(r->version, kGameVersion);
  // One battle group per entry, in entry order; groups starting on a map their side holds defend it.
  ASSERT_EQ(r->groups.size(), r->op.entries[0].size() + r->op.entries[1].size());
  for (const auto& g : r->groups) {
    ASSERT_GE(g->forcePool, 0);
    ASSERT_LT(size_t(g->forcePool), r->pools.size());
  }
  const BattleGroupEntry& first = r->op.entries[0][0];
  // Map state 0 means that side 0 holds the map, so its group defends exactly then.
  EXPECT_EQ(r->groups[0]->defending, r->op.mapState[first.mapSlot] == 0);
  // Used map slots have owner rows; the slot side 0 alone enters on the first day is wholly side 0's.
  for (int slot = 0; slot < kMapSlots; ++slot) EXPECT_EQ(bool(r->owners[slot]), r->op.mapState[slot] != 255) << slot;
  for (size_t i = 0; i < kGridBytes; ++i) ASSERT_EQ(r->grids[first.mapSlot][i], 0);
  EXPECT_EQ(r->battleOpen[0], 1);
  // The fresh game saves and loads like any other.
  std::vector<uint8_t> bytes;
  game_WriteRecord(*r, bytes);
  bool ok = false;
  auto back = ReadBack(bytes, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(game_SameSavedParts(*r, *back));
}

TEST_F(StartOperation, CampaignAndSingleBattle) {
  GameRecord* r = game_NewGameRecord();
  ASSERT_EQ(game_StartOperation(*r, Installed("Data/Campaign/LongValley"), kGameCampaign, GameSettings{}), 1);
  EXPECT_EQ(r->campaign, 1);
  r = game_NewGameRecord();
  ASSERT_EQ(game_StartOperation(*r, Installed("Data/Battles/Village"), kGameSingleBattle, GameSettings{}), 1);
  EXPECT_EQ(r->campaign, 0);
  // A single battle's groups requisition their teams at once.
  ASSERT_EQ(r->groups.size(), 2u);
  for (const auto& g : r->groups) EXPECT_GT(g->roster.teamCount, 0);
}

}  // namespace

namespace {
// Mid-operation: the day's orders given, then a save and a load into a program that starts anew.
TEST_F(StartOperation, OperationSavedMidTurnLoadsBackFieldByField) {
  // The setup is shared with other tests, so an existing one is reused, copied and put back at the
  // end.
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  ASSERT_NE(setup, nullptr);
  const GameSetup savedSetup = *setup;
  setup->network = 0;
  setup->localSide = 0;
  strat_InitOperationManager();
  GameRecord* r = game_NewGameRecord();
  GameSettings settings;
  ASSERT_EQ(game_StartOperation(*r, Installed("Data/Ops/RiverLine"), kGameOperation, settings), 1);
  ASSERT_EQ(strat_BuildOperationManager(r), 1);
  strat_PrepareTurn();
  const int32_t day = g_opManager.day;
  // Today's weather differs from that of the other days, so a table loaded one day off would show.
  for (int32_t& w : WeatherTable) w = 1;
  WeatherTable[day] = 3;
  struct Day {
    int32_t air[2], resupply[2];
  } before{};
  for (int s = 0; s < 2; ++s) {
    before.air[s] = AirSupportCapacityTable[s][day] = 2 + s;
    before.resupply[s] = ResupplyCapacityTable[s][day] = 4 + s;
  }
  int32_t remaining[2][4];
  // Gives 1 to 4 for side 0 and 5 to 8 for side 1, so swapped sides or kinds cannot pass
  // unnoticed.
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 4; ++k) remaining[s][k] = g_opManager.side[s].remaining[k] = 1 + k + 4 * s;
  const auto path = std::filesystem::temp_directory_path() / ("qv5_midop_" + std::to_string(::getpid()) + ".sav");
  ASSERT_EQ(game_SaveGame(*r, path.string()), 1);
  std::vector<uint8_t> managerBefore;
  {
    le::Writer w(managerBefore);
    strat_SaveManager(w);
  }
  auto saved = std::make_unique<GameRecord>();
  game_InitRecord(*saved);
  // Copied before game_NewGameRecord is called again below, so the comparison does not depend on
  // what becomes of r.
  game_CopyRecord(*saved, *r);

  // A fresh program: a new manager and day tables drawn anew.
  strat_FreeOperationManager();
  // The manager is only initialised, not built from a record: what it holds afterwards has to come
  // from the save. The tables get other values, 0 and 9, so leftovers cannot pass for loaded ones.
  strat_InitOperationManager();
  for (int32_t& w : WeatherTable) w = 0;
  for (auto& row : AirSupportCapacityTable) std::fill(row, row + kStratDays, 9);
  GameRecord* loaded = game_NewGameRecord();
  ASSERT_EQ(game_LoadSavedGame(*loaded, path.string(), true), 1);
  // Runs after the load, as at the start of a turn, and must not draw the day's values anew over
  // the loaded ones.
  strat_PrepareTurn();
  EXPECT_TRUE(game_SameSavedParts(*loaded, *saved));
  EXPECT_EQ(g_opManager.day, day);
  // With -1 the current day is meant, the one day whose weather is 3.
  EXPECT_EQ(strat_DayWeather(-1), 3);
  for (int d = 0; d < kStratDays; ++d) EXPECT_EQ(WeatherTable[d], d == day ? 3 : 1) << "day " << d;
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(AirSupportCapacityTable[s][day], before.air[s]) << "side " << s;
    EXPECT_EQ(ResupplyCapacityTable[s][day], before.resupply[s]) << "side " << s;
    for (int k = 0; k < (s == 0 ? 4 : 3); ++k)
      EXPECT_EQ(g_opManager.side[s].remaining[k], remaining[s][k]) << "side " << s << " kind " << k;
  }
  std::vector<uint8_t> managerAfter;
  {
    le::Writer w(managerAfter);
    strat_SaveManager(w);
  }
  // Comparing the manager's own saved bytes also covers fields not checked one by one above.
  EXPECT_EQ(managerAfter, managerBefore);
  game_FreeRecord(*saved);
  strat_FreeOperationManager();
  *setup = savedSetup;
  std::filesystem::remove(path);
}
}  // namespace
