// The game record: its holder, creation, copying, and the saved-game format with its version branches.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "data/game_types.h"

// Holder: replaces the current record with a new, initialised one (result code 0) and returns it.
GameRecord* game_NewGameRecord();
GameRecord* game_Current();
void game_SetBattleResult(uint8_t code);
// Writes one byte of a map slot's victory-location owner row; out-of-range values are ignored.
void game_SetVictoryOwner(int32_t location, uint8_t owner, int32_t mapSlot);
// The first map slot 0..43 of the current record whose map state is used; 44 when none.
int32_t game_FirstUsedMapSlot();
bool game_IsHeavySupportMap(int32_t mapSlot);
// 0..3 for the battle group screen: single battles by the first used map's state, games with a strategic
// layer by the entry points of the coming battle.
int32_t game_BattleSituation();

// Record.
void game_InitRecord(GameRecord& r);
void game_FreeRecord(GameRecord& r);
void game_CopyRecord(GameRecord& target, const GameRecord& source);
void game_DestroyGroupAndPoolLists(GameRecord& r);

// A fresh game from an operation file: 1, or the refusal (0) or failure (-1) of the operation file's read.
int32_t game_StartOperation(GameRecord& r, const std::string& path, int32_t gameKind, const GameSettings& settings);

// Reads the first 1,144 bytes of a saved game; false when the file is shorter or cannot be read.
bool game_ReadSettings(GameSettings& settings, const std::string& path);

// Writes the record to path (through a temporary file renamed over the old one). 1.
int32_t game_SaveGame(const GameRecord& r, const std::string& path);
// Loads a saved game into r: 1, or -1 when its version is not the current one (the data stay loaded)
// or when it is damaged (the record is then reset to an empty one).
int32_t game_LoadSavedGame(GameRecord& r, const std::string& path, bool managerFlag);

// The saved-game layout: the record's items in order.
void game_WriteRecord(const GameRecord& r, std::vector<uint8_t>& out);
// Reads the items into r (a freshly initialised record); false when a count, slot or index does not fit
// the record's tables or the bytes end early.
bool game_ReadRecord(GameRecord& r, le::Reader& in);

// Victory value of every victory location of every map slot (0 for a slot not used), from the maps'
// battle data files.
extern int32_t VictoryValueTable[kMapSlots][kVictoryLocations];
void game_LoadVictoryValues(const GameRecord& r);
// Every used map slot's owners from the operation definition.
void game_ApplyMapOwners(GameRecord& r);

// Size in bytes of the record's saved form (without the operation manager's block).
size_t game_SavedSize(const GameRecord& r);

// The battle state bytes as a new battle starts: result 0, no cease-fire, both sides open, outcome 0.
void game_ResetBattleState(GameRecord& r);

// Battle start and end on the record.
// Sets up the battle (its map, groups, battle data, instances and earlier marks): 1, or -1 when the
// instances or the simulation's start fail.
int32_t game_BeginBattle(GameRecord& record);
// After a battle that was not aborted: experience, rosters, retreat and the working save. True when
// the game has no strategic layer or the operation is over.
bool game_EndBattle(GameRecord& record, const char* workingSavePath);
// Reads the map slot's battle data and rolls the day's support (flags 0x01 side 0 barrage, 0x02 side 1
// barrage, 0x04 side 0 air, 0x08 side 1 air, 0x10 side 0 heavy barrage). False when the file cannot be
// read (after the fatal message).
bool game_ReadBattleData(BattleData& bd, int32_t mapSlot, uint8_t supportFlags, uint8_t mapState);
// A value-50 point toward the edge (0 east for side 0, 1 west for side 1): 0..15, or -1.
int32_t game_PickEntryPoint(const BattleData& bd, int32_t edge);
// The 16 encoded victory points (32 bytes each) of a map slot's battle data.
bool game_ReadMapPoints(uint8_t* points /* 16 x 32 bytes */, int32_t mapSlot);
// The side's briefing (1 side 1, else side 0) into out (4,096 bytes); empty and false when unreadable.
bool game_ReadMapBriefing(char* out, int32_t mapSlot, int32_t side);

bool operator==(const OperationDef& a, const OperationDef& b);
bool operator==(const GameSettings& a, const GameSettings& b);
bool operator==(const ScoreRecord& a, const ScoreRecord& b);
bool operator==(const BattleGroup& a, const BattleGroup& b);
bool operator==(const ForcePool& a, const ForcePool& b);
// Every saved part equal (lists element by element, logs entry by entry, grids byte by byte).
bool game_SameSavedParts(const GameRecord& a, const GameRecord& b);
