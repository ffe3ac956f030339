// Operations: defaults, the operation file, the map index, validation, balance, day advance and scores.
#include "data/op.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/net_role.h"
#include "data/bgroup.h"
#include "base/bytes.h"
#include "data/game.h"
#include "data/report.h"
#include "data/setup.h"
#include "data/strat.h"
#include "data/game_map.h"
#include "platform/fs/fs.h"
#include "shell/file.h"
#include "shell/res.h"
#include "shell/rnd.h"

// Reads, writes and checks operation definitions, moves a running game on by half days, and scores
// it from the victory locations held. The operation file and the record inside a save share their
// head, middle and tail readers but store entries and map slots differently. Full decoding fills a
// local copy and hands it over only at the end; ranges such as days and supply are left to
// op_Validate. One count of points per side feeds both the operation outcome and the campaign
// score.
const int32_t TeamClassStrengthTable[kTeamClasses] = {2, 7,  14, 1,  2, 1,  2,  2,  7,  7,  7,  4, 2,
                                                      5, 6,  7,  6,  7, 8,  7,  8,  9,  5,  6,  7, 8,
                                                      8, 11, 12, 13, 8, 12, 13, 12, 13, 14, 15, 5, 5};
// The percentage side 1 is measured against on each day, falling from 95 to 2; side 0 is measured
// against the rest of 100.
const int32_t CampaignShareTable[kCampaignShareDays] = {
    95, 86, 86, 84, 82, 80, 75, 68, 66, 61, 61, 59, 57, 55, 52, 48, 45, 41, 39, 36, 34, 32, 30, 27, 27,
    25, 25, 23, 23, 20, 20, 18, 18, 18, 18, 18, 16, 14, 14, 11, 11, 9,  9,  7,  7,  7,  5,  2,  2,  2};

namespace {

constexpr size_t kNameSize = 260;
constexpr size_t kDescriptionSize = 52;
constexpr size_t kBriefingSize = 4096;

char g_mapIndex[kMapSlots][kMapIndexRecordSize + 1];

bool VersionAccepted(int32_t v) { return v >= kOldestVersion && v <= kGameVersion; }

using le::GetText;
using le::PutText;
static_assert(sizeof(OperationDef::name) == kNameSize + 1 &&
              sizeof(OperationDef::description) == kDescriptionSize + 1 &&
              sizeof(OperationDef::briefing[0]) == kBriefingSize + 1);
static_assert(kNameSize + kDescriptionSize + 8 == kOperationHeadSize);

// Items 1 of both forms: the 320-byte head. False when it does not read or its version is refused.
bool GetHead(le::Reader& in, OperationDef& d) {
  GetText(in, d.name);
  GetText(in, d.description);
  d.gameKind = in.I32();
  d.version = in.I32();
  return in.Ok() && VersionAccepted(d.version);
}

// Items 2 to 5 of both forms: days, weather mode, the checked byte and the two briefings.
// The end of an operation's record: the start day and the two initial supplies; the record read
// into d goes to def when every field was there (1), else def stays as it was (0).
int32_t GetStartAndSupply(le::Reader& in, OperationDef& d, OperationDef& def) {
  d.startDay = in.I32();
  d.initialSupply[0] = in.I32();
  d.initialSupply[1] = in.I32();
  if (!in.Ok()) return 0;
  // d is moved from here, so callers must not read it after this returns 1.
  def = std::move(d);
  return 1;
}

// Makes no check of its own; a short input shows up at the callers' next test of in.Ok().
void GetDaysAndBriefings(le::Reader& in, OperationDef& d) {
  d.days = in.U8();
  d.weatherMode = in.I32();
  d.mapCount = in.U8();
  GetText(in, d.briefing[0]);
  GetText(in, d.briefing[1]);
}

// The points of every valued victory location of the used map slots, per owning side; returns the total.
int32_t CountVictoryPoints(const GameRecord& r, int32_t points[2]) {
  points[0] = points[1] = 0;
  int32_t total = 0;
  for (int slot = 0; slot < kMapSlots; ++slot) {
    if (r.op.mapState[slot] == 255) continue;
    for (int i = 0; i < kVictoryLocations; ++i) {
      const int32_t v = VictoryValueTable[slot][i];
      const int32_t p = v == 200 ? 3 : v == 100 ? 2 : v == 50 ? 1 : 0;
      // Owner 2 means neither side, and also stands in when a slot has no owner table. Such points
      // still enter the total, so the two sides need not add up to it.
      const uint8_t owner = r.owners[slot] ? (*r.owners[slot])[size_t(i)] : 2;
      if (owner <= 1) points[owner] += p;
      total += p;
    }
  }
  return total;
}

// Operation score records take the points; the shares of both sides in percent (0 when nothing counts).
void ScoreShares(GameRecord& r, int32_t share[2]) {
  int32_t points[2];
  const int32_t total = CountVictoryPoints(r, points);
  for (int s = 0; s < 2; ++s) {
    r.operationScore[s].currentPoints = points[s];
    // Division drops the fraction: 7 and 5 of 12 points give 58 and 41, not 100 together.
    share[s] = total > 0 ? points[s] * 100 / total : 0;
  }
}

// Whether path names a file directly inside the saved-games folder.
bool InSaveFolder(const std::string& path) {
  DirectoryRef* ref = file_GameFolder(kFolderSave);
  const char* folder = ref ? file_FolderPath(*ref) : nullptr;
  std::string realFolder, realFile;
  if (!folder || !pf::fs_Resolve(folder, &realFolder) || !pf::fs_Resolve(path, &realFile)) return false;
  std::error_code ec;
  const auto a = std::filesystem::weakly_canonical(realFolder, ec);
  const auto b = std::filesystem::weakly_canonical(realFile, ec).parent_path();
  return !ec && a.lexically_normal() == b.lexically_normal();
}

}  // namespace

// An entry takes 12 bytes in the oldest version and 16 afterwards, so a wrong old flag would shift
// each later field. 255 in otherSlot means no slot.
void op_ReadEntry(le::Reader& in, BattleGroupEntry& e, bool old) {
  e.typeRow = in.I32();
  e.mapSlot = in.U8();
  in.Skip(3);
  e.day = in.I32();
  if (old) {
    e.otherSlot = 255;
  } else {
    e.otherSlot = in.U8();
    in.Skip(3);
  }
}

// Writes the 16-byte form whatever the definition's version, which is why op_WriteFile sets the
// current version first.
void op_WriteEntry(le::Writer& w, const BattleGroupEntry& e) {
  w.I32(e.typeRow);
  w.U8(e.mapSlot);
  w.Zeros(3);
  w.I32(e.day);
  w.U8(e.otherSlot);
  w.Zeros(3);
}

void op_SetDefaults(OperationDef& d) { d = OperationDef{}; }

void op_FreeEntryLists(OperationDef& d) {
  for (auto& e : d.entries) e = {};
}

void op_EncodeFile(const OperationDef& d, std::vector<uint8_t>& out) {
  le::Writer w(out);
  PutText(w, d.name);
  PutText(w, d.description);
  w.I32(d.gameKind);
  w.I32(d.version);
  w.U8(d.days);
  w.I32(d.weatherMode);
  w.U8(d.mapCount);
  PutText(w, d.briefing[0]);
  PutText(w, d.briefing[1]);
  for (int side = 0; side < 2; ++side) {
    w.I32(d.supportMode[side]);
    w.U32(uint32_t(d.entries[side].size()));
    for (const BattleGroupEntry& e : d.entries[side]) op_WriteEntry(w, e);
  }
  // Unused slots are left out, so the list carries no count and ends at the slot number 255
  // instead.
  for (int slot = 0; slot < kMapSlots; ++slot) {
    if (d.mapState[slot] == 255) continue;
    w.U8(uint8_t(slot));
    w.U8(d.mapState[slot]);
    w.U8(d.mapValue[slot]);
  }
  w.U8(255);
  w.I32(d.startDay);
  w.I32(d.initialSupply[0]);
  w.I32(d.initialSupply[1]);
}

int32_t op_DecodeFile(const uint8_t* data, size_t size, OperationDef& def) {
  le::Reader in(data, size);
  OperationDef d = def;  // slots the file does not name keep what they held
  if (!GetHead(in, d)) return 0;
  GetDaysAndBriefings(in, d);
  const bool old = d.version == kOldestVersion;
  for (int side = 0; side < 2; ++side) {
    d.supportMode[side] = in.I32();
    const uint32_t n = in.U32();
    // Tested before the assign, so a damaged count cannot ask for a huge allocation.
    if (!in.Ok() || n > uint32_t(kMaxEntriesPerSide)) return 0;
    d.entries[side].assign(n, BattleGroupEntry{});
    for (BattleGroupEntry& e : d.entries[side]) op_ReadEntry(in, e, old);
  }
  for (;;) {
    const uint8_t slot = in.U8();
    // The read test is needed because a short file has no 255 to end the loop; it also catches a
    // state or value cut off in the previous pass.
    if (!in.Ok() || (slot != 255 && slot >= kMapSlots)) return 0;
    if (slot == 255) break;
    d.mapState[slot] = in.U8();
    d.mapValue[slot] = in.U8();
  }
  return GetStartAndSupply(in, d, def);
}

int32_t op_ReadOperationFile(const std::string& path, OperationDef& def) {
  std::vector<uint8_t> bytes;
  if (!data_ReadWholeFile(path, bytes)) return -1;  // the retrying open has reported it
  return op_DecodeFile(bytes.data(), bytes.size(), def);
}

int32_t op_WriteFile(const std::string& path, OperationDef& def) {
  def.version = kGameVersion;
  std::vector<uint8_t> bytes;
  op_EncodeFile(def, bytes);
  return data_WriteWholeFileSafely(path, bytes) ? 1 : 0;
}

// Reads the head straight into the caller's object, so on -1 it may hold a refused version or
// partly read fields. Unlike op_ReadOperationFile there is no 0 result.
int32_t op_CheckFileVersion(const std::string& path, OperationDef& head) {
  std::vector<uint8_t> bytes;
  if (!data_ReadWholeFile(path, bytes)) return -1;
  le::Reader in(bytes.data(), bytes.size());
  return GetHead(in, head) ? 1 : -1;
}

// After the settings, a save stores both support modes, both counts, both entry lists and the full
// map arrays, where the operation file finishes one side before the other and lists used slots
// only. settings is filled before the record is checked, so it can change even when 0 is returned
// and def is untouched.
int32_t op_ReadSaveHeader(const std::string& path, GameSettings& settings, OperationDef& def) {
  std::vector<uint8_t> bytes;
  if (!data_ReadWholeFile(path, bytes)) return -1;
  if (bytes.size() < kGameSettingsSize) return 0;
  game_DecodeSettings(bytes.data(), settings);
  if (settings.gameKind == kGameSingleBattle) {
    // Single-battle saves are not kept between sessions; only a file of the saved-games folder goes.
    if (InSaveFolder(path)) pf::fs_Delete(path);
    return 0;
  }
  le::Reader in(bytes.data() + kGameSettingsSize, bytes.size() - kGameSettingsSize);
  OperationDef d = def;
  if (!GetHead(in, d)) return 0;
  GetDaysAndBriefings(in, d);
  d.supportMode[0] = in.I32();
  d.supportMode[1] = in.I32();
  const uint32_t n[2] = {in.U32(), in.U32()};
  if (!in.Ok() || n[0] > uint32_t(kMaxEntriesPerSide) || n[1] > uint32_t(kMaxEntriesPerSide)) return 0;
  for (int side = 0; side < 2; ++side) {
    d.entries[side].assign(n[side], BattleGroupEntry{});
    for (BattleGroupEntry& e : d.entries[side]) op_ReadEntry(in, e, d.version == kOldestVersion);
  }
  in.Bytes(d.mapState, kMapSlots);
  in.Bytes(d.mapValue, kMapSlots);
  return GetStartAndSupply(in, d, def);
}

// Also adjusts d: in versions after the oldest, an otherSlot outside the map slots becomes 255
// instead of failing the operation, and that change stays even if a later test returns false.
bool op_Validate(OperationDef& d) {
  if (d.gameKind < 1 || d.gameKind > 3 || !VersionAccepted(d.version) || d.days < 1 || d.days > 25 ||
      d.weatherMode < 0 || d.weatherMode > 2 || d.mapCount < 1 || d.mapCount > kMapSlots)
    return false;
  for (uint8_t side = 0; side < 2; ++side) {
    if (d.supportMode[side] < 0 || d.supportMode[side] > 2) return false;
    const auto& list = d.entries[side];
    if (list.empty() || list.size() > size_t(kMaxEntriesPerSide)) return false;
    for (BattleGroupEntry& e : d.entries[side]) {
      const BattleGroupType* type = bg_Type(e.typeRow);
      if (!type || type->side != side || e.mapSlot >= kMapSlots || e.day < d.startDay ||
          e.day > d.startDay + d.days - 1)
        return false;
      if (d.version > kOldestVersion && e.otherSlot != 255 && e.otherSlot >= kMapSlots) e.otherSlot = 255;
    }
    if (d.initialSupply[side] < 0 || d.initialSupply[side] > 3) return false;
  }
  for (uint8_t s : d.mapState)
    if (s != 255 && s > 2) return false;
  return d.startDay >= 0 && d.startDay <= 24;
}

// A result of kMapSlots means that no slot is used; it is past the end of the slot arrays, so test
// it before indexing.
int32_t op_FirstUsedMapSlot(const OperationDef& d) {
  for (int i = 0; i < kMapSlots; ++i)
    if (d.mapState[i] != 255) return i;
  return kMapSlots;
}

// Puts the strength ratio on a scale of 0 to 19, low for side 1 and high for side 0. 300 against
// 200 is 1.5, band 3, so 13 with side 0 ahead and 6 with side 1 ahead. Equal nonzero strengths
// give band 2 and index 7, because a tie takes the side 1 branch.
int32_t op_ForceBalanceIndex(const OperationDef& d) {
  int32_t strength[2] = {0, 0};
  for (int side = 0; side < 2; ++side)
    for (const BattleGroupEntry& e : d.entries[side]) strength[side] += bg_TypeStrength(e.typeRow);
  const bool side0Ahead = strength[1] < strength[0];
  const float r = side0Ahead ? float(strength[0]) / float(strength[1]) : float(strength[1]) / float(strength[0]);
  // Tested from the top band down, so an infinite ratio (one side empty) takes the top band and the
  // undefined ratio of two empty sides the bottom one.
  static const float edges[9] = {3.6f, 3.2f, 2.8f, 2.4f, 2.0f, 1.6f, 1.2f, 0.8f, 0.4f};
  int32_t band = 0;
  for (int i = 0; i < 9; ++i)
    if (r >= edges[i]) {
      band = 9 - i;
      break;
    }
  return side0Ahead ? 10 + band : 9 - band;
}

bool db_ReadMapIndex() {
  const std::string path = game_MapServices().mapsPath(kMapIndexFile);
  std::FILE* f = pf::fs_OpenStream(path, "rb");
  uint8_t bytes[kMapSlots * kMapIndexRecordSize];
  const bool whole = f && std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
  if (f) std::fclose(f);
  if (!whole) {  // the names read before stay
    data_FatalWithPath(kTextCannotRead, path);
    return false;
  }
  for (int slot = 0; slot < kMapSlots; ++slot) {
    std::memcpy(g_mapIndex[slot], bytes + slot * kMapIndexRecordSize, kMapIndexRecordSize);
    g_mapIndex[slot][kMapIndexRecordSize] = 0;
  }
  return true;
}

std::string db_MapIndexName(int32_t slot) {
  if (slot < 0 || slot >= kMapSlots) return std::string();
  return std::string(g_mapIndex[slot], strnlen(g_mapIndex[slot], kMapIndexRecordSize));
}

void op_AdvanceDay(GameRecord& r) {
  const bool client = net_IsClient();
  // Two calls make a day: the first sets halfDay to 1, the second clears it, counts the day and,
  // except on a client, sets the new day's weather.
  if (r.settings.halfDay == 1) {
    r.settings.daysPlayed = int16_t(r.settings.daysPlayed + 1);
    r.settings.halfDay = 0;
    if (!client) r.weather = strat_DayWeather(r.settings.daysPlayed + r.op.startDay);
  } else {
    r.settings.halfDay += 1;
  }
  if (client) return;
  std::vector<int32_t> priority(r.groups.size());
  // One draw per group, in index order; groups are then visited from priority 5 down to 0, with
  // equal priorities in index order. Priorities are matched by index, so the loop relies on
  // removal not shifting r.groups.
  for (int32_t& p : priority) p = rnd_Next() % 6;
  for (int32_t level = 5; level >= 0; --level)
    for (size_t i = 0; i < r.groups.size(); ++i)
      if (priority[i] == level && !bg_BetweenBattles(*r.groups[i], r)) strat_RemoveBattleGroup(int32_t(i), 1, &r);
}

void op_ScoreOperation(GameRecord& r) {
  int32_t share[2];
  ScoreShares(r, share);
  const int32_t d = std::abs(share[0] - share[1]);
  // A 17-point lead gives 1, 60 gives 2, 90 gives 3, and 4 needs one side to hold everything that
  // counts. Positive is side 0's lead, and both score records get the same signed value.
  int32_t outcome = d == 0 ? 0 : d <= 25 ? 1 : d <= 75 ? 2 : d < 100 ? 3 : 4;
  if (share[1] > share[0]) outcome = -outcome;
  r.operationScore[0].outcome = r.operationScore[1].outcome = outcome;
}

int32_t op_CampaignScore(GameRecord& r) {
  int32_t share[2];
  ScoreShares(r, share);
  // The operation manager's current day is the start day plus the days played.
  const int32_t index =
      std::clamp<int32_t>(r.op.startDay + r.settings.daysPlayed + r.settings.halfDay, 0, kCampaignShareDays - 1);
  const int32_t t = CampaignShareTable[index];
  const GameSetup* setup = game_Setup();
  // At index 5 the table gives 80: side 1 must pass 80 percent, side 0 must pass 20. Without a
  // setup, side 0 is assumed.
  const int32_t c = setup && setup->localSide == 1 ? share[1] - t : share[0] + t - 100;
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

void op_BuildResultTexts(GameRecord& r, std::string& t1, std::string& t2, std::string& t3) {
  t1.clear(), t2.clear(), t3.clear();
  const GameSetup* setup = game_Setup();
  const uint8_t local = setup && setup->localSide == 1 ? 1 : 0;
  const int32_t a = r.campaign ? op_CampaignScore(r) : 0;
  const std::string daysLeft = std::to_string(int32_t(r.op.days) - r.settings.daysPlayed);
  auto text = [](int32_t n) { return std::string(res_GetString(n)); };
  auto pick = [](int32_t v, int32_t ahead, int32_t behind, int32_t even) {
    return v >= 1 ? ahead : v < 0 ? behind : even;
  };
  if (strat_OperationOver()) {
    op_ScoreOperation(r);
    const int32_t o = r.operationScore[0].outcome;
    // 2 when side 0 holds everything, 1 when side 1 does, 3 otherwise; the text tables below are
    // indexed with this minus 1, so it must stay within 1 to 3.
    r.outcome = o == 4 ? 2 : o == -4 ? 1 : 3;
    const int32_t campaignTexts[3] = {28813, 28814, 28812};
    const int32_t operationTexts[3] = {28800, 28801, 28799};
    t1 = text((r.campaign ? campaignTexts : operationTexts)[r.outcome - 1]);
    if (r.campaign) {
      t2 = text(pick(a, 28815, 28816, 28817));
    } else {
      const bool won = local == 0 ? o >= 1 : o < 0;
      t2 = text(o == 0 ? 28820 : won ? 28818 : 28819);
    }
    return;
  }
  // Not scored anew here: while the operation runs, the texts use the outcome already stored in
  // the record.
  const int32_t o = r.operationScore[0].outcome;
  if (r.campaign) {
    t1 = text(28821) + " " + daysLeft + " " + text(28803);
    if (!strat_BattlesLeft()) t2 = text(local == 1 ? pick(a, 28822, 28823, 28824) : pick(a, 28825, 28826, 28827));
  } else if (r.settings.gameKind == kGameOperation) {
    t1 = text(28802) + " " + daysLeft + " " + text(28803);
    t2 = text(o < 0 ? 28809 : o >= 1 ? 28810 : 28811);
  } else {
    t1 = text(28828) + " " + daysLeft + " " + text(28803);
    t2 = text(o < 0 ? 28829 : o >= 1 ? 28830 : 28831);
  }
}

// The seed comes from the encoded bytes, so equal definitions give equal seeds, and a change to
// the layout in op_EncodeFile changes them. An unused slot's mapValue is not encoded and has no
// effect. The result runs from 1 to 100000000, never 0.
int32_t op_SharedSeed(const OperationDef& def) {
  std::vector<uint8_t> bytes;
  op_EncodeFile(def, bytes);
  const uLong crc = crc32(0L, bytes.data(), uInt(bytes.size()));
  return int32_t(crc % 100000000u) + 1;
}
