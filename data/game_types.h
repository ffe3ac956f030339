// The game record: operation definition, settings, scores, event logs, battle groups, force pools, grids.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/battle_types.h"
#include "data/roster_types.h"

inline constexpr int kMapSlots = 44;
inline constexpr int kGridSide = 33;
inline constexpr size_t kGridBytes = kGridSide * kGridSide;  // 1,089 block owners, column by column
inline constexpr int kVictoryLocations = 16;
inline constexpr int kLogEntries = 2000;  // per map slot
inline constexpr size_t kLogEntrySize = 12;
inline constexpr int kMaxEntriesPerSide = 27;  // battle-group entries of one side
inline constexpr int kPoolSlots = 20;

// Version stamps of saved games and operation files.
inline constexpr int32_t kGameVersion = 20000410;          // written by this system
inline constexpr int32_t kOldestVersion = 19990323;        // 12-byte entries, one control grid
inline constexpr int32_t kPoolCapacityVersion = 19990813;  // pools saved up to this carry no capacity

enum GameKind : int32_t { kGameSingleBattle = 1, kGameOperation = 2, kGameCampaign = 3, kGameTutorial = 4 };

// One battle group's entry into an operation.
struct BattleGroupEntry {
  int32_t typeRow = 0;      // battle-group type row
  uint8_t mapSlot = 0;      // where it starts, 0..43
  int32_t day = 0;          // the day on which it enters
  uint8_t otherSlot = 255;  // a map slot or 255
};
inline constexpr size_t kBattleGroupEntrySize = 16;
inline constexpr size_t kOldBattleGroupEntrySize = 12;

// The operation's definition (the first part of the game record and the body of an operation file).
struct OperationDef {
  char name[261] = "Default";
  char description[53] = "Default Description";
  int32_t gameKind = kGameSingleBattle;
  int32_t version = kGameVersion;
  uint8_t days = 1;         // 1..25
  int32_t weatherMode = 0;  // 0..2
  uint8_t mapCount = 0;     // held in 1..44 by a valid operation
  char briefing[2][4097] = {"Allied Op Briefing\n\nNo Text Here Yet", "Axis Op Briefing\n\nNo Text Here Yet"};
  int32_t supportMode[2] = {0, 0};  // 0 barrage and air, 1 barrage only, 2 none
  std::vector<BattleGroupEntry> entries[2];
  uint8_t mapState[kMapSlots];  // 255 unused, 0/1 held by that side, 2 contested
  uint8_t mapValue[kMapSlots];
  int32_t startDay = 0;  // 0..24
  int32_t initialSupply[2] = {3, 3};
  OperationDef() {
    for (int i = 0; i < kMapSlots; ++i) mapState[i] = mapValue[i] = 255;
  }
};

// The 1,144-byte settings block, stored as it stands in a saved game.
inline constexpr size_t kGameSettingsSize = 1144;
inline constexpr int kRuleFlags = 15;  // flags 1..15; flag 11 (index 10) mirrors the end-on-death option
struct GameSettings {
  uint8_t localSide = 255;
  int32_t network = 0;
  int32_t difficulty = 3;  // 0..3
  int32_t strength[2] = {2, 2};
  uint8_t ruleFlags[kRuleFlags] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  int32_t timeLimit = 0;
  int32_t gameKind = 0;
  uint8_t grid[kGridBytes];  // the current battle's control grid
  int16_t daysPlayed = 0;
  int16_t length = 0;
  int32_t halfDay = 0;  // 0 or 1
  GameSettings() {
    for (auto& b : grid) b = 2;
  }
};
void game_EncodeSettings(const GameSettings& s, uint8_t* out);  // kGameSettingsSize bytes
void game_DecodeSettings(const uint8_t* in, GameSettings& s);

// End-of-battle counts of one side (44 bytes in the saved game).
struct ScoreRecord {
  int16_t counters[13] = {};
  int32_t weightTotal = 0;
  int32_t outcome = 0;  // -4..4, side 0's view
  int32_t pointsAtStart = 0;
  int32_t currentPoints = 0;
};
inline constexpr size_t kScoreRecordSize = 44;

// One entry of a map slot's battle event log.
struct BattleLogEntry {
  int16_t tile = 0;
  uint8_t element = 0;
  uint8_t kindBits = 0;       // bits 0..2 effect kind or 7 for a wreck, 3..5 effect flags
  uint8_t vehicleType = 255;  // 255 for a tile effect
  uint8_t facingOrValue = 0;
  int32_t value = -1;
};

// A battle group of the game record's list.
struct BattleGroup {
  uint8_t side = 0;
  int32_t index = 0;
  Roster roster;
  int32_t typeRow = -1;
  int32_t forcePool = -1;   // index into the record's force pool list
  int32_t supplyLevel = 0;  // 0..3
  int32_t readiness = 0;    // 0..3
  int32_t day = 0;
  uint8_t defending = 0;
  uint8_t needsRequisition = 1;
  int32_t screenAllowance = 0;
};
inline constexpr size_t kBattleGroupSavedSize = 24823;

// A force pool in use.
struct ForcePoolSlot {
  int16_t teamType = -1;
  int32_t count = 0;
};
struct ForcePool {
  int32_t id = 0;
  int32_t poolType = 0;
  ForcePoolSlot slots[kPoolSlots];
  int32_t capacity = 0;
};

// The one record of the game in play.
struct GameRecord {
  OperationDef op;
  GameSettings settings;
  char path[261] = {};
  ScoreRecord battleScore[2];
  ScoreRecord operationScore[2];
  int32_t version = kGameVersion;
  // Battle event logs per map slot: count -1 = no log yet; the buffer holds kLogEntries entries.
  int16_t logCount[kMapSlots];
  std::unique_ptr<BattleLogEntry[]> logs[kMapSlots];
  // Victory-location owner rows (0/1 side, 2 neither); null for an unused map slot.
  std::unique_ptr<std::array<uint8_t, kVictoryLocations>> owners[kMapSlots];
  std::vector<std::unique_ptr<BattleGroup>> groups;
  int32_t selectedGroup[2] = {-1, -1};
  std::vector<std::unique_ptr<ForcePool>> pools;
  int32_t weather = 0;
  uint8_t grids[kMapSlots][kGridBytes];
  // Battle state bytes.
  uint8_t resultCode = 0;  // BattleResultCode
  uint8_t ceaseFire[2] = {};
  uint8_t battleOpen[2] = {1, 1};
  uint8_t spareBattle = 0;
  int32_t outcome = 0;  // 0 none, 1..3
  BattleData battle;    // the current battle's copy of its map's battle data
  ExitRect exits[2];
  uint8_t spare = 0;
  uint8_t campaign = 0;  // 1 when the game is the campaign
};

// The holder of the current record (null before the first game).
struct GameHolder {
  std::unique_ptr<GameRecord> record;
};
extern GameHolder g_game;
