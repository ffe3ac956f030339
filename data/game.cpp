// The game record and its saved form.
#include "gen/ids.h"
#include "data/game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/bgroup.h"
#include "data/fpool.h"
#include "data/names.h"
#include "data/op.h"
#include "data/report.h"
#include "data/setup.h"
#include "data/strat.h"
#include "data/game_map.h"
#include "shell/res.h"
#include "data/fort_types.h"
#include "data/game_sim.h"

// Holds the current game record and builds, copies, compares, saves and loads such records. A new
// game is built from an operation file: groups and force pools are made from its entries, then map
// owners and control grids are set. Saving writes the record as one byte stream, followed by the
// operation manager's block in games with a strategic layer. Loading reads that stream into a
// separate record and copies it over the caller's only once everything has been accepted. The
// current record and the victory value table are shared state; the table is not saved and is
// rebuilt from the map files.
GameHolder g_game;

namespace {}  // namespace
// Value of each victory location per map slot, filled by game_LoadVictoryValues; slots the
// operation does not use hold 0 after a complete load.
int32_t VictoryValueTable[kMapSlots][kVictoryLocations];

namespace {

using le::GetText;
using le::PutText;

// GetScore must mirror this field for field: the stream has no tags, so a changed width or order
// shifts everything saved after it. The two zero bytes after the counters are filler that the
// reader skips.
void PutScore(le::Writer& w, const ScoreRecord& s) {
  for (int16_t c : s.counters) w.I16(c);
  w.Zeros(2);
  w.I32(s.weightTotal);
  w.I32(s.outcome);
  w.I32(s.pointsAtStart);
  w.I32(s.currentPoints);
}
void GetScore(le::Reader& r, ScoreRecord& s) {
  for (int16_t& c : s.counters) c = r.I16();
  r.Skip(2);
  s.weightTotal = r.I32();
  s.outcome = r.I32();
  s.pointsAtStart = r.I32();
  s.currentPoints = r.I32();
}

// An entry takes 2 + 4 x 1 + 2 filler + 4 = 12 bytes. game_WriteRecord closes each log with
// kLogEntrySize zero bytes that are read back through GetLogEntry, so the two sizes have to agree.
void PutLogEntry(le::Writer& w, const BattleLogEntry& e) {
  w.I16(e.tile);
  w.U8(e.element);
  w.U8(e.kindBits);
  w.U8(e.vehicleType);
  w.U8(e.facingOrValue);
  w.Zeros(2);
  w.I32(e.value);
}
BattleLogEntry GetLogEntry(le::Reader& r) {
  BattleLogEntry e;
  e.tile = r.I16();
  e.element = r.U8();
  e.kindBits = r.U8();
  e.vehicleType = r.U8();
  e.facingOrValue = r.U8();
  r.Skip(2);
  e.value = r.I32();
  return e;
}

// The roster goes out in its own packed form of kRosterSize bytes, which gives every group the
// same saved length. game_ReadRecord relies on that to check the group count against the bytes
// left.
void PutGroup(le::Writer& w, const BattleGroup& g) {
  w.U8(g.side);
  w.I32(g.index);
  std::vector<uint8_t> roster(kRosterSize);
  roster_Encode(g.roster, roster.data());
  w.Bytes(roster.data(), roster.size());
  w.I32(g.typeRow);
  w.I32(g.forcePool);
  w.I32(g.supplyLevel);
  w.I32(g.readiness);
  w.I32(g.day);
  w.U8(g.defending);
  w.U8(g.needsRequisition);
  w.I32(g.screenAllowance);
}
// Refuses a group when the bytes run out, the side is neither 0 nor 1, or the decoded roster
// contradicts itself. The pool index cannot be checked here, because the pools come later in the
// stream.
bool GetGroup(le::Reader& r, BattleGroup& g) {
  g.side = r.U8();
  g.index = r.I32();
  const uint8_t* roster = r.Take(kRosterSize);
  // Take gives null when fewer than kRosterSize bytes remain, so this has to come before the
  // decoding.
  if (!roster) return false;
  roster_Decode(roster, g.roster);
  g.typeRow = r.I32();
  g.forcePool = r.I32();
  g.supplyLevel = r.I32();
  g.readiness = r.I32();
  g.day = r.I32();
  g.defending = r.U8();
  g.needsRequisition = r.U8();
  g.screenAllowance = r.I32();
  return r.Ok() && g.side <= 1 && roster_IsConsistent(g.roster);
}

// A log is given its full kLogEntries size whatever its count, and game_CopyRecord depends on this
// when it copies the whole array.
std::unique_ptr<BattleLogEntry[]> NewLog() { return std::make_unique<BattleLogEntry[]>(kLogEntries); }

}  // namespace

void game_EncodeSettings(const GameSettings& s, uint8_t* out) {
  // Clears the gaps between the fields, such as bytes 1 to 3 and 1138 to 1139. Without this, equal
  // settings could encode differently and the byte comparison in operator== would fail.
  std::memset(out, 0, kGameSettingsSize);
  out[0] = s.localSide;
  le::PutI32(out + 4, s.network);
  le::PutI32(out + 8, s.difficulty);
  le::PutI32(out + 12, s.strength[0]);
  le::PutI32(out + 16, s.strength[1]);
  std::memcpy(out + 20, s.ruleFlags, kRuleFlags);
  le::PutI32(out + 36, s.timeLimit);
  le::PutI32(out + 40, s.gameKind);
  std::memcpy(out + 44, s.grid, kGridBytes);
  // Ties the fixed offsets to the constants: the grid must be 1089 bytes, since 44 + 1089 + 1 =
  // 1134, and the whole block 1144. A resized grid stops the build here instead of overlapping the
  // fields behind it.
  static_assert(44 + kGridBytes + 1 == 1134 && 1140 + 4 == kGameSettingsSize);
  le::PutI16(out + 1134, s.daysPlayed);
  le::PutI16(out + 1136, s.length);
  le::PutI32(out + 1140, s.halfDay);
}

// The caller must supply kGameSettingsSize readable bytes. Values are taken as they stand, with no
// range check.
void game_DecodeSettings(const uint8_t* in, GameSettings& s) {
  s.localSide = in[0];
  s.network = le::I32(in + 4);
  s.difficulty = le::I32(in + 8);
  s.strength[0] = le::I32(in + 12);
  s.strength[1] = le::I32(in + 16);
  std::memcpy(s.ruleFlags, in + 20, kRuleFlags);
  s.timeLimit = le::I32(in + 36);
  s.gameKind = le::I32(in + 40);
  std::memcpy(s.grid, in + 44, kGridBytes);
  s.daysPlayed = le::I16(in + 1134);
  s.length = le::I16(in + 1136);
  s.halfDay = le::I32(in + 1140);
}

// ---- Holder ----

GameRecord* game_NewGameRecord() {
  // Replaces and destroys the record held before, so pointers obtained earlier from game_Current
  // no longer hold.
  g_game.record = std::make_unique<GameRecord>();
  game_InitRecord(*g_game.record);
  g_game.record->resultCode = 0;
  return g_game.record.get();
}

GameRecord* game_Current() { return g_game.record.get(); }

void game_SetBattleResult(uint8_t code) {
  if (g_game.record) g_game.record->resultCode = code;
}

// Does nothing when there is no record, when an index is out of range, or when the slot has no
// owner table; a missing table is not created here.
void game_SetVictoryOwner(int32_t location, uint8_t owner, int32_t mapSlot) {
  GameRecord* r = g_game.record.get();
  if (!r || mapSlot < 0 || mapSlot >= kMapSlots || location < 0 || location >= kVictoryLocations) return;
  if (!r->owners[mapSlot]) return;
  (*r->owners[mapSlot])[size_t(location)] = owner;
}

// A map state of 255 marks an unused slot. The result is kMapSlots, one past the last valid index,
// when no slot is used or no record exists, so check it before indexing.
int32_t game_FirstUsedMapSlot() {
  const GameRecord* r = g_game.record.get();
  if (!r) return kMapSlots;
  for (int i = 0; i < kMapSlots; ++i)
    if (r->op.mapState[i] != 255) return i;
  return kMapSlots;
}

bool game_IsHeavySupportMap(int32_t slot) {
  static const int32_t maps[] = {16, 20, 15, 29, 26, 1, 5, 41, 22, 33, 31, 36};
  for (int32_t m : maps)
    if (m == slot) return true;
  return false;
}

// Answers 1, 2 or 3 for the coming battle, or 0 when there is no record or, with a strategic
// layer, no entry is set and play has moved past the first half day.
int32_t game_BattleSituation() {
  const GameRecord* r = g_game.record.get();
  if (!r) return 0;
  auto byState = [r](int32_t slot) {
    // Slots out of range count as state 255, so the kMapSlots of game_FirstUsedMapSlot and the -1
    // of a battle not found both end as 3. State 1 gives 1 and state 0 gives 2.
    const uint8_t s = slot >= 0 && slot < kMapSlots ? r->op.mapState[slot] : 255;
    return s == 1 ? 1 : s == 0 ? 2 : 3;
  };
  if (r->op.gameKind == kGameSingleBattle) return byState(game_FirstUsedMapSlot());
  // With a strategic layer the entry points of the coming battle decide.
  uint8_t entry1 = 255, entry0 = 255, barrage = 255, air = 255, heavy = 255;
  strat_BattleEntries(&entry1, &entry0, &barrage, &air, &heavy);
  // With entry1 = 4 and entry0 = 255 the answer is 1, with both set it is 3, and with only entry0
  // set the next line gives 2.
  if (entry1 != 255) return entry0 != 255 ? 3 : 1;
  if (entry0 != 255) return 2;
  if (r->settings.daysPlayed != 0 || r->settings.halfDay != 0) return 0;
  int32_t map = -1;
  strat_NextBattle(&map, nullptr, nullptr);
  return byState(map);
}

// ---- Record ----

void game_InitRecord(GameRecord& r) {
  r.groups.clear();
  r.pools.clear();
  r.selectedGroup[0] = r.selectedGroup[1] = -1;
  op_SetDefaults(r.op);
  r.settings = GameSettings{};
  std::memset(r.path, 0, sizeof r.path);
  for (auto& s : r.battleScore) s = ScoreRecord{};
  for (auto& s : r.operationScore) s = ScoreRecord{};
  r.version = kGameVersion;
  for (int i = 0; i < kMapSlots; ++i) {
    // -1 means the slot has no log, which differs from a log with 0 entries: the first is left out
    // of a save, the second is written.
    r.logCount[i] = -1;
    r.logs[i].reset();
    r.owners[i].reset();
  }
  // 2 stands for neither side, as in the owner tables and the settings grid.
  std::memset(r.grids, 2, sizeof r.grids);
  r.weather = 0;
  r.resultCode = 0;
  r.ceaseFire[0] = r.ceaseFire[1] = 0;
  r.battleOpen[0] = r.battleOpen[1] = 1;
  r.spareBattle = 0;
  r.outcome = 0;
  r.spare = 0;
  r.campaign = 0;
  r.battle = BattleData{};
  r.exits[0] = r.exits[1] = ExitRect{};
}

void game_DestroyGroupAndPoolLists(GameRecord& r) {
  r.pools.clear();
  r.groups.clear();
}

// Releases what the record owns but leaves plain values such as settings and scores alone. Counts
// and pointers are reset along with the memory, so a second call finds nothing to free.
void game_FreeRecord(GameRecord& r) {
  for (auto& e : r.op.entries) e.clear();
  for (int i = 0; i < kMapSlots; ++i) {
    r.logs[i].reset();
    r.logCount[i] = -1;
    r.owners[i].reset();
  }
  if (r.battle.fortifications) {
    // The service empties the list; the list object itself was made with new and is deleted here.
    game_SimServices().freeFortificationList(r.battle.fortifications);
    delete r.battle.fortifications;
    r.battle.fortifications = nullptr;
  }
  game_DestroyGroupAndPoolLists(r);
}

void game_CopyRecord(GameRecord& t, const GameRecord& s) {
  // Has to come first: freeing the target would otherwise destroy the source of a self-copy.
  if (&t == &s) return;
  game_FreeRecord(t);
  t.op = s.op;
  t.settings = s.settings;
  std::memcpy(t.path, s.path, sizeof t.path);
  for (int i = 0; i < 2; ++i) {
    t.battleScore[i] = s.battleScore[i];
    t.operationScore[i] = s.operationScore[i];
  }
  t.version = s.version;
  for (int i = 0; i < kMapSlots; ++i) {
    t.logCount[i] = s.logCount[i];
    if (s.logs[i]) {
      t.logs[i] = NewLog();
      std::copy(s.logs[i].get(), s.logs[i].get() + kLogEntries, t.logs[i].get());
    }
    if (s.owners[i]) t.owners[i] = std::make_unique<std::array<uint8_t, kVictoryLocations>>(*s.owners[i]);
  }
  // Groups and pools are cloned one by one in list order. A group names its pool by list index, so
  // changing the order would attach groups to the wrong pools.
  for (const auto& g : s.groups) t.groups.push_back(std::make_unique<BattleGroup>(*g));
  t.selectedGroup[0] = s.selectedGroup[0];
  t.selectedGroup[1] = s.selectedGroup[1];
  for (const auto& p : s.pools) t.pools.push_back(std::make_unique<ForcePool>(*p));
  t.weather = s.weather;
  std::memcpy(t.grids, s.grids, sizeof t.grids);
  t.resultCode = s.resultCode;
  std::memcpy(t.ceaseFire, s.ceaseFire, 2);
  std::memcpy(t.battleOpen, s.battleOpen, 2);
  t.spareBattle = s.spareBattle;
  t.outcome = s.outcome;
  t.spare = s.spare;
  t.campaign = s.campaign;
  // The battle data is copied with a list of fortifications of its own; the exit rectangles are not copied.
  t.battle = s.battle;
  // The assignment above also copied the source's pointer. It is dropped before a new list is
  // made, otherwise both records would free the same fortifications.
  t.battle.fortifications = nullptr;
  if (s.battle.fortifications) {
    t.battle.fortifications = new FortificationList;
    game_SimServices().copySideList(t.battle.fortifications, s.battle.fortifications);
  }
}

// ---- Saved form ----

void game_WriteRecord(const GameRecord& r, std::vector<uint8_t>& out) {
  le::Writer w(out);
  uint8_t settings[kGameSettingsSize];
  game_EncodeSettings(r.settings, settings);
  w.Bytes(settings, sizeof settings);  // 1
  PutText(w, r.op.name);               // 2
  PutText(w, r.op.description);
  w.I32(r.op.gameKind);
  // The current version is written here and at step 17 whatever the record holds, because the
  // layout written is always the current one.
  w.I32(kGameVersion);
  w.U8(r.op.days);               // 3
  w.I32(r.op.weatherMode);       // 4
  w.U8(r.op.mapCount);           // 5
  PutText(w, r.op.briefing[0]);  // 6
  PutText(w, r.op.briefing[1]);
  w.I32(r.op.supportMode[0]);  // 7
  w.I32(r.op.supportMode[1]);
  w.U32(uint32_t(r.op.entries[0].size()));  // 8
  w.U32(uint32_t(r.op.entries[1].size()));
  for (const auto& side : r.op.entries)  // 9
    for (const BattleGroupEntry& e : side) op_WriteEntry(w, e);
  w.Bytes(r.op.mapState, kMapSlots);  // 10
  w.Bytes(r.op.mapValue, kMapSlots);  // 11
  w.I32(r.op.startDay);               // 12
  w.I32(r.op.initialSupply[0]);       // 13
  w.I32(r.op.initialSupply[1]);
  PutText(w, r.path);                                     // 14
  for (const auto& s : r.battleScore) PutScore(w, s);     // 15
  for (const auto& s : r.operationScore) PutScore(w, s);  // 16
  w.I32(kGameVersion);                                    // 17
  for (int i = 0; i < kMapSlots; ++i) {                   // 18
    if (r.logCount[i] == -1) continue;
    const int c = std::min<int>(r.logCount[i], kLogEntries);
    // Each log starts with its slot number, and 255 ends the list. Slot numbers therefore have to
    // stay below 255; the owner tables at step 19 use the same scheme.
    w.U8(uint8_t(i));
    w.I16(int16_t(c));
    for (int k = 0; k < c; ++k) PutLogEntry(w, r.logs[i] ? r.logs[i][k] : BattleLogEntry{});
    // One more entry follows the logged ones; it is never replayed.
    w.Zeros(kLogEntrySize);
  }
  w.U8(255);
  for (int i = 0; i < kMapSlots; ++i) {  // 19
    if (!r.owners[i]) continue;
    w.U8(uint8_t(i));
    w.Bytes(r.owners[i]->data(), kVictoryLocations);
  }
  w.U8(255);
  w.I32(int32_t(r.groups.size()));  // 20
  for (const auto& g : r.groups) PutGroup(w, *g);
  fp_SaveList(r.pools, w);           // 21
  w.I32(r.weather);                  // 22
  w.Bytes(r.grids, sizeof r.grids);  // 23
  w.U8(r.resultCode);                // 24
  w.Bytes(r.ceaseFire, 2);           // 25
  w.Bytes(r.battleOpen, 2);          // 26
  w.U8(r.spareBattle);               // 27
  w.I32(r.outcome);                  // 28
  w.U8(r.campaign);                  // 29
}

// Reads the steps of game_WriteRecord and returns false at the first count or index out of range
// or when bytes run out. The record may then be half filled, so callers read into one they can
// throw away.
bool game_ReadRecord(GameRecord& r, le::Reader& in) {
  const uint8_t* settings = in.Take(kGameSettingsSize);  // 1
  if (!settings) return false;
  game_DecodeSettings(settings, r.settings);
  GetText(in, r.op.name);  // 2
  GetText(in, r.op.description);
  r.op.gameKind = in.I32();
  r.op.version = in.I32();
  r.op.days = in.U8();            // 3
  r.op.weatherMode = in.I32();    // 4
  r.op.mapCount = in.U8();        // 5
  GetText(in, r.op.briefing[0]);  // 6
  GetText(in, r.op.briefing[1]);
  r.op.supportMode[0] = in.I32();  // 7
  r.op.supportMode[1] = in.I32();
  // Braces guarantee evaluation from left to right, so side 0's count is read first.
  uint32_t n[2] = {in.U32(), in.U32()};  // 8
  // Checked before the lists are sized, so that a damaged count cannot ask for a huge allocation.
  if (!in.Ok() || n[0] > kMaxEntriesPerSide || n[1] > kMaxEntriesPerSide) return false;
  // The entry layout depends on the version stored with the operation at step 2; the record's own
  // version is read only at step 17.
  const bool oldEntries = r.op.version == kOldestVersion;
  for (int side = 0; side < 2; ++side) {  // 9
    r.op.entries[side].assign(n[side], BattleGroupEntry{});
    for (BattleGroupEntry& e : r.op.entries[side]) {
      op_ReadEntry(in, e, oldEntries);
      if (e.mapSlot >= kMapSlots) return false;
    }
  }
  in.Bytes(r.op.mapState, kMapSlots);  // 10
  in.Bytes(r.op.mapValue, kMapSlots);  // 11
  r.op.startDay = in.I32();            // 12
  r.op.initialSupply[0] = in.I32();    // 13
  r.op.initialSupply[1] = in.I32();
  GetText(in, r.path);                               // 14
  for (auto& s : r.battleScore) GetScore(in, s);     // 15
  for (auto& s : r.operationScore) GetScore(in, s);  // 16
  r.version = in.I32();                              // 17
  if (!in.Ok()) return false;
  for (int i = 0; i < kMapSlots; ++i) {  // 18
    r.logs[i].reset();
    r.logCount[i] = -1;
  }
  for (;;) {
    uint8_t slot = in.U8();
    if (!in.Ok()) return false;
    if (slot == 255) break;
    int16_t c = in.I16();
    // The slot becomes an array index and the count drives the loop below, so both are checked
    // before use.
    if (!in.Ok() || slot >= kMapSlots || c < 0 || c > kLogEntries) return false;
    r.logs[slot] = NewLog();
    // c + 1 entries follow; a log of 1,999 entries or more keeps its first 1,999.
    for (int k = 0; k <= c; ++k) {
      BattleLogEntry e = GetLogEntry(in);
      if (k < kLogEntries - 1) r.logs[slot][k] = e;
    }
    // With c = 3, four entries are read and the count stays 3, leaving the closing entry outside
    // it. With c = 2,000, 2,001 entries are read, the first 1,999 are kept and the count becomes
    // 1,999.
    r.logCount[slot] = int16_t(c >= kLogEntries - 1 ? kLogEntries - 1 : c);
    if (!in.Ok()) return false;
  }
  for (auto& o : r.owners) o.reset();  // 19
  for (;;) {
    uint8_t slot = in.U8();
    if (!in.Ok()) return false;
    if (slot == 255) break;
    if (slot >= kMapSlots) return false;
    r.owners[slot] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
    in.Bytes(r.owners[slot]->data(), kVictoryLocations);
  }
  game_DestroyGroupAndPoolLists(r);  // 20
  int32_t groups = in.I32();
  // Each group needs kBattleGroupSavedSize bytes, so a count larger than the remaining bytes can
  // hold is refused before any group is made. Dividing the bytes left, rather than multiplying the
  // count, avoids overflow.
  if (!in.Ok() || groups < 0 || size_t(groups) > in.Left() / kBattleGroupSavedSize) return false;
  for (int32_t i = 0; i < groups; ++i) {
    auto g = std::make_unique<BattleGroup>();
    if (!GetGroup(in, *g)) return false;
    r.groups.push_back(std::move(g));
  }
  if (!fp_LoadList(r.pools, in, r.version)) return false;  // 21
  // Possible only now that the pools are loaded. -1 means no pool; any other value must be a valid
  // index into the pool list.
  for (const auto& g : r.groups)
    if (g->forcePool < -1 || g->forcePool >= int32_t(r.pools.size())) return false;
  r.weather = in.I32();               // 22
  // The oldest saves hold a single control grid. The others are worked out from the entries and
  // map states read above, after which the record counts as current. This path also overwrites the
  // shared victory value table.
  if (r.version == kOldestVersion) {  // 23
    in.Bytes(r.grids[0], kGridBytes);
    game_LoadVictoryValues(r);
    game_ApplyMapOwners(r);
    r.version = kGameVersion;
  } else {
    in.Bytes(r.grids, sizeof r.grids);
  }
  r.resultCode = in.U8();     // 24
  in.Bytes(r.ceaseFire, 2);   // 25
  in.Bytes(r.battleOpen, 2);  // 26
  r.spareBattle = in.U8();    // 27
  r.outcome = in.I32();       // 28
  r.campaign = in.U8();       // 29
  return in.Ok();
}

void game_LoadVictoryValues(const GameRecord& r) {
  for (int slot = 0; slot < kMapSlots; ++slot) {
    // Cleared before the unused-slot test, so values from an earlier game do not linger in slots
    // this operation leaves empty.
    for (int32_t& v : VictoryValueTable[slot]) v = 0;
    if (r.op.mapState[slot] == 255) continue;
    BattleData bd;
    // A battle data file that cannot be read is reported as fatal by the map reader.
    if (!game_MapServices().readBattleDataFile(
            game_MapServices().mapsPath(game_MapServices().slotMapName(slot) + ".btd"), bd))
      return;
    for (int i = 0; i < kVictoryLocations; ++i) VictoryValueTable[slot][i] = bd.points[i].value;
  }
}

// Sets the owners of maps that have entries on the operation's start day. Maps without such an
// entry are left as they are, so earlier owner settings remain for them.
void game_ApplyMapOwners(GameRecord& r) {
  // Per map: 255 for no entry on the start day, 0 or 1 for exactly one entry, from that side, and
  // 2 for more than one.
  uint8_t mark[kMapSlots];
  std::memset(mark, 255, sizeof mark);
  for (uint8_t side = 0; side < 2; ++side)
    for (const BattleGroupEntry& e : r.op.entries[side])
      if (e.day == r.op.startDay && e.mapSlot < kMapSlots) mark[e.mapSlot] = mark[e.mapSlot] == 255 ? side : 2;
  for (int slot = 0; slot < kMapSlots; ++slot) {
    if (mark[slot] == 0 || mark[slot] == 1) {
      game_MapServices().setMapOwner(r, int8_t(slot), int8_t(mark[slot]));
    } else if (mark[slot] == 2 && r.op.gameKind != kGameSingleBattle) {
      // With a strategic layer, the operation's own map state decides who holds such a map.
      game_MapServices().setMapOwner(r, int8_t(slot), int8_t(r.op.mapState[slot]));
    } else if (mark[slot] == 2) {
      // A contested single battle: the grid is filled from the entry points of the sides that come in.
      if (!game_ReadBattleData(r.battle, slot, 0, 255)) continue;
      const uint8_t t = r.op.mapState[slot];
      // A side comes in where it does not hold the map. State 0 picks an entry point for side 1
      // only, state 1 for side 0 only, and state 2 for both; -1 means the side has none.
      const int32_t entry1 = t == 0 || t == 2 ? game_PickEntryPoint(r.battle, 1) : -1;
      const int32_t entry0 = t == 1 || t == 2 ? game_PickEntryPoint(r.battle, 0) : -1;
      if (!r.owners[slot]) {
        r.owners[slot] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
        r.owners[slot]->fill(2);
      }
      // The missing entry point -1 is passed on as 255. For state 1, entry1 goes in as 255 and
      // entry0 as the point picked for side 0.
      game_MapServices().fillControlGrid(r.grids[slot], r.battle, r.owners[slot]->data(),
                                         entry0 < 0 ? 255 : uint8_t(entry0), entry1 < 0 ? 255 : uint8_t(entry1));
      // Comes after the fill because the owners are derived from the grid.
      game_MapServices().victoryOwnersFromGrid(r);
    }
  }
}

// Returns 1 on success, otherwise the code of the operation reader. Nothing here empties the group
// and pool lists, so pass a freshly initialised record.
int32_t game_StartOperation(GameRecord& r, const std::string& path, int32_t gameKind, const GameSettings& settings) {
  // A file that cannot be read or is refused starts nothing and changes nothing.
  const int32_t read = op_ReadOperationFile(path, r.op);
  if (read != 1) return read;
  db_ClearUsedNames();
  r.settings = settings;
  // The caller's settings are taken over first, then the fields that belong to a new game are
  // overwritten; the reverse order would lose them.
  r.settings.gameKind = gameKind;
  // Set only when a campaign game is started with the operation whose name equals the campaign
  // title in the text resources.
  r.campaign = gameKind == kGameCampaign && std::strcmp(r.op.name, res_GetString(kTextCampaignName)) == 0;
  std::memset(r.settings.grid, 2, sizeof r.settings.grid);
  r.settings.daysPlayed = 0;
  r.settings.length = r.op.days;
  // A path too long for the field is cut off but still terminated.
  std::snprintf(r.path, sizeof r.path, "%s", path.c_str());
  game_LoadVictoryValues(r);
  // Both pairs start cleared and keep each side's victory-location points as the points at the start.
  int32_t points[2] = {0, 0};
  game_SimServices().countVictoryLocationPoints(r, 1, &points[0], &points[1]);
  for (int i = 0; i < 2; ++i) {
    r.battleScore[i] = r.operationScore[i] = ScoreRecord{};
    r.battleScore[i].pointsAtStart = r.battleScore[i].currentPoints = points[i];
    r.operationScore[i].pointsAtStart = r.operationScore[i].currentPoints = points[i];
  }
  r.version = kGameVersion;
  for (int slot = 0; slot < kMapSlots; ++slot)
    if (r.op.mapState[slot] != 255) game_MapServices().setMapOwner(r, int8_t(slot), int8_t(r.op.mapState[slot]));
  for (uint8_t side = 0; side < 2; ++side) {
    for (const BattleGroupEntry& e : r.op.entries[side]) {
      const BattleGroupType* type = bg_Type(e.typeRow);
      const int32_t poolType = type ? type->poolType : -1;
      // Groups of the same pool type share one pool. If two entries both have pool type 7, the
      // first adds the pool and both groups get its list index. Entries with an unknown type row
      // use pool type -1.
      if (!fp_HasPoolOfType(r.pools, poolType)) fp_AddPool(r.pools, poolType);
      // A group defends when the map it starts on is already held by its side.
      const uint8_t defending = e.mapSlot < kMapSlots && r.op.mapState[e.mapSlot] == side;
      bg_AddBattleGroup(r, e.typeRow, fp_FindPoolOfType(r.pools, poolType), e.day, defending);
    }
    // Runs after the side's entries, when all the pools they need exist. Strength is set per side,
    // so each side is refilled at its own level.
    fp_RefillSidePools(r.pools, side, r.settings.strength[side], r.op.startDay);
  }
  // A single battle fills its groups at once, which needs the pools of both sides refilled first.
  if (r.op.gameKind == kGameSingleBattle) bg_RequisitionAll(r);
  // Follows the general owner pass above, so that maps with entries on the start day get their
  // more exact owners last.
  game_ApplyMapOwners(r);
  r.weather = 0;
  r.resultCode = 0;
  r.ceaseFire[0] = r.ceaseFire[1] = 0;
  r.spareBattle = 0;
  r.outcome = 0;
  r.battleOpen[0] = r.battleOpen[1] = 1;
  return 1;
}

// Writes the whole record to a temporary buffer to measure it, so it costs as much as a save. The
// operation manager's block is not included.
size_t game_SavedSize(const GameRecord& r) {
  std::vector<uint8_t> bytes;
  game_WriteRecord(r, bytes);
  return bytes.size();
}

// The settings block opens every saved record, so this can read a game's settings without decoding
// the rest. The settings stay unchanged when the file is unreadable or shorter than the block.
bool game_ReadSettings(GameSettings& settings, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!data_ReadWholeFile(path, bytes) || bytes.size() < kGameSettingsSize) return false;
  game_DecodeSettings(bytes.data(), settings);
  return true;
}

int32_t game_SaveGame(const GameRecord& r, const std::string& path) {
  std::vector<uint8_t> bytes;
  // Games with a strategic layer first commit a turn whose battles are all fought (the record is the
  // caller's live game record, which the commit moves on).
  if (r.op.gameKind != kGameSingleBattle) strat_BeforeSave(const_cast<GameRecord&>(r));
  game_WriteRecord(r, bytes);
  if (r.op.gameKind != kGameSingleBattle) {
    // The operation manager's block (with the strategic map's node states) follows the record.
    le::Writer w(bytes);
    strat_SaveManager(w);
  }
  // The file layer warns about and stops on a save it cannot write; a save that cannot take the old one's
  // place is reported here, and the old file stays as it was.
  if (!data_WriteWholeFileSafely(path, bytes)) data_Warn(data_FormatWithPath(kTextSaveNotReplaced, path));
  return 1;
}

int32_t game_LoadSavedGame(GameRecord& r, const std::string& path, bool managerFlag) {
  std::vector<uint8_t> bytes;
  if (!data_ReadWholeFile(path, bytes)) return -1;  // already reported by the file layer
  // Everything is read into a new record (and, for an operation, a new manager) first; a damaged
  // save leaves the caller's record, the manager and the victory values as they were.
  int32_t victoryValues[kMapSlots][kVictoryLocations];
  // Reading a save of the oldest version refills this table before it is known whether the rest of
  // the file is good, so a copy is kept for the failure path.
  std::memcpy(victoryValues, VictoryValueTable, sizeof victoryValues);
  auto loaded = std::make_unique<GameRecord>();
  game_InitRecord(*loaded);
  le::Reader in(bytes.data(), bytes.size());
  // On success the reader stands just behind the record, exactly where the manager's block begins.
  bool ok = game_ReadRecord(*loaded, in);
  OperationManagerStash stash;
  if (ok && loaded->op.gameKind != kGameSingleBattle && managerFlag) {
    // The operation manager is rebuilt from the record and reads its block, which follows the record.
    strat_StashOperationManager(stash);
    ok = strat_BuildOperationManager(loaded.get()) && strat_LoadManager(in, loaded.get());
    if (!ok) strat_RestoreOperationManager(stash);
  }
  if (!ok) {
    std::memcpy(VictoryValueTable, victoryValues, sizeof victoryValues);
    data_Warn(data_FormatWithPath(kTextSaveDamaged, path));
    return -1;
  }
  // The caller's record is first touched here, after the record and any requested manager block
  // have been read.
  game_CopyRecord(r, *loaded);
  // In a network game each copy plays its own side, whichever side saved the game it loads.
  if (const GameSetup* s = game_Setup(); s && s->network == 1 && s->localSide <= 1) r.settings.localSide = s->localSide;
  // Result, cease-fire and similar battle flags from the save are dropped, so play resumes with no
  // battle decided.
  game_ResetBattleState(r);
  // The values are not in the save, so the table is filled for the maps of the loaded game.
  game_LoadVictoryValues(r);
  return r.version == kGameVersion ? 1 : -1;
}

// ---- Comparison of saved parts ----

bool operator==(const OperationDef& a, const OperationDef& b) {
  // Entries are compared by position, so the same entries in another order count as different.
  auto entriesEqual = [](const std::vector<BattleGroupEntry>& x, const std::vector<BattleGroupEntry>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (x[i].typeRow != y[i].typeRow || x[i].mapSlot != y[i].mapSlot || x[i].day != y[i].day ||
          x[i].otherSlot != y[i].otherSlot)
        return false;
    return true;
  };
  return std::strcmp(a.name, b.name) == 0 && std::strcmp(a.description, b.description) == 0 &&
         a.gameKind == b.gameKind && a.version == b.version && a.days == b.days && a.weatherMode == b.weatherMode &&
         a.mapCount == b.mapCount && std::strcmp(a.briefing[0], b.briefing[0]) == 0 &&
         std::strcmp(a.briefing[1], b.briefing[1]) == 0 && a.supportMode[0] == b.supportMode[0] &&
         a.supportMode[1] == b.supportMode[1] && entriesEqual(a.entries[0], b.entries[0]) &&
         entriesEqual(a.entries[1], b.entries[1]) && std::memcmp(a.mapState, b.mapState, kMapSlots) == 0 &&
         std::memcmp(a.mapValue, b.mapValue, kMapSlots) == 0 && a.startDay == b.startDay &&
         a.initialSupply[0] == b.initialSupply[0] && a.initialSupply[1] == b.initialSupply[1];
}

// Compares the encoded forms instead of the structs, whose padding bytes have no defined content.
// A settings field that is not encoded would be ignored here.
bool operator==(const GameSettings& a, const GameSettings& b) {
  uint8_t x[kGameSettingsSize], y[kGameSettingsSize];
  game_EncodeSettings(a, x);
  game_EncodeSettings(b, y);
  return std::memcmp(x, y, kGameSettingsSize) == 0;
}

bool operator==(const ScoreRecord& a, const ScoreRecord& b) {
  return std::memcmp(a.counters, b.counters, sizeof a.counters) == 0 && a.weightTotal == b.weightTotal &&
         a.outcome == b.outcome && a.pointsAtStart == b.pointsAtStart && a.currentPoints == b.currentPoints;
}

bool operator==(const BattleGroup& a, const BattleGroup& b) {
  return a.side == b.side && a.index == b.index && a.roster == b.roster && a.typeRow == b.typeRow &&
         a.forcePool == b.forcePool && a.supplyLevel == b.supplyLevel && a.readiness == b.readiness && a.day == b.day &&
         a.defending == b.defending && a.needsRequisition == b.needsRequisition &&
         a.screenAllowance == b.screenAllowance;
}

bool operator==(const ForcePool& a, const ForcePool& b) {
  for (int k = 0; k < kPoolSlots; ++k)
    if (a.slots[k].teamType != b.slots[k].teamType || a.slots[k].count != b.slots[k].count) return false;
  return a.id == b.id && a.poolType == b.poolType && a.capacity == b.capacity;
}

// Tells whether two records agree in what a save keeps, for instance before and after a round
// trip. Selected groups, battle data, exit rectangles and spare are left out because they are not
// saved. A new saved field should be added here too.
bool game_SameSavedParts(const GameRecord& a, const GameRecord& b) {
  if (!(a.op == b.op && a.settings == b.settings && std::strcmp(a.path, b.path) == 0 && a.version == b.version))
    return false;
  for (int i = 0; i < 2; ++i)
    if (!(a.battleScore[i] == b.battleScore[i] && a.operationScore[i] == b.operationScore[i])) return false;
  for (int i = 0; i < kMapSlots; ++i) {
    // Equal counts and matching presence of owner tables are established first, so the code below
    // can index both sides alike.
    if (a.logCount[i] != b.logCount[i] || bool(a.owners[i]) != bool(b.owners[i])) return false;
    if (a.owners[i] && *a.owners[i] != *b.owners[i]) return false;
    // The count -1 of a missing log becomes 0 passes. A count above 0 requires a log array in both
    // records.
    for (int k = 0; k < std::max<int>(a.logCount[i], 0); ++k) {
      const BattleLogEntry& x = a.logs[i][k];
      const BattleLogEntry& y = b.logs[i][k];
      if (x.tile != y.tile || x.element != y.element || x.kindBits != y.kindBits || x.vehicleType != y.vehicleType ||
          x.facingOrValue != y.facingOrValue || x.value != y.value)
        return false;
    }
  }
  // Sizes are checked first because the loops below index both lists by the first one's length.
  if (a.groups.size() != b.groups.size() || a.pools.size() != b.pools.size()) return false;
  for (size_t i = 0; i < a.groups.size(); ++i)
    if (!(*a.groups[i] == *b.groups[i])) return false;
  for (size_t i = 0; i < a.pools.size(); ++i)
    if (!(*a.pools[i] == *b.pools[i])) return false;
  return a.weather == b.weather && std::memcmp(a.grids, b.grids, sizeof a.grids) == 0 && a.resultCode == b.resultCode &&
         std::memcmp(a.ceaseFire, b.ceaseFire, 2) == 0 && std::memcmp(a.battleOpen, b.battleOpen, 2) == 0 &&
         a.spareBattle == b.spareBattle && a.outcome == b.outcome && a.campaign == b.campaign;
}

// Sets the per-battle flags to the values a new record has: no result, no cease-fire, battle open
// to both sides. Scores, logs, owners and grids are kept.
void game_ResetBattleState(GameRecord& r) {
  r.resultCode = 0;
  r.ceaseFire[0] = r.ceaseFire[1] = 0;
  r.battleOpen[0] = r.battleOpen[1] = 1;
  r.spareBattle = 0;
  r.outcome = 0;
}
