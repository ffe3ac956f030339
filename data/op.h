// Operations: the operation definition's defaults, the operation file with its versions, the map index
// "Index.mpi", validation, the strength balance, the day advance and the operation's score.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "data/game_types.h"

inline constexpr size_t kOperationHeadSize = 320;  // name 260, description 52, game kind, version
inline constexpr int kTeamClasses = 39;
inline constexpr int kCampaignShareDays = 50;
inline constexpr size_t kMapIndexRecordSize = 9;
inline constexpr const char* kMapIndexFile = "Index.mpi";

// Strength of each team class 0..38 in the balance of the file lists.
extern const int32_t TeamClassStrengthTable[kTeamClasses];
// Percentage of the victory points side 1 must exceed to lead the campaign, by half-day of the operation.
extern const int32_t CampaignShareTable[kCampaignShareDays];

void op_SetDefaults(OperationDef& def);
void op_FreeEntryLists(OperationDef& def);
// 1 read; 0 refused (head not read, a version outside 19990323..20000410, more than 27 entries of a side,
// a map slot of 44 or more, or the file ends early); -1 when the file cannot be read. A refused file
// leaves def as it was; map slots the file does not name keep their states and values.
int32_t op_ReadOperationFile(const std::string& path, OperationDef& def);
// Sets the version to 20000410 and writes the file: 1, or 0 when it could not be written.
int32_t op_WriteFile(const std::string& path, OperationDef& def);
// 1 when the file's head reads and its version is accepted (head filled in), else -1.
int32_t op_CheckFileVersion(const std::string& path, OperationDef& head);
// The saved-game list's look at a save: 1 with its settings and operation part; 0 when the head does not
// read or its version is refused; a single-battle save is deleted (only inside the saved-games folder) and
// gives 0; -1 when the file cannot be read.
int32_t op_ReadSaveHeader(const std::string& path, GameSettings& settings, OperationDef& def);
// True when every field is in range; an entry's map-slot byte outside -1..43 is set to 255.
bool op_Validate(OperationDef& def);
int32_t op_FirstUsedMapSlot(const OperationDef& def);  // 44 when none
// 0..19: 7 for equal sides, above for side 0 stronger, below for side 1 stronger.
int32_t op_ForceBalanceIndex(const OperationDef& def);

// The operation file's bytes (the writer and the kit).
void op_EncodeFile(const OperationDef& def, std::vector<uint8_t>& out);
// A seed both machines of a network game hold alike: from the CRC-32 of the operation's file form,
// 1..100,000,000.
int32_t op_SharedSeed(const OperationDef& def);
// Decodes an operation file into def (see op_ReadOperationFile for the results 1 and 0).
int32_t op_DecodeFile(const uint8_t* data, size_t size, OperationDef& def);

// Reads the 44 map names of "Index.mpi" in the maps folder; a missing or short file is fatal (28465).
bool db_ReadMapIndex();
// The name of the map of a slot ("" for a slot outside 0..43 or before the index is read).
std::string db_MapIndexName(int32_t slot);

// One half day; at the turn of a day the days played move on. Every battle group then rests, in an order
// drawn from the deterministic generator (not on the network client).
void op_AdvanceDay(GameRecord& record);
// Victory-point shares of the used map slots and the operation's outcome -4..4 (side 0's view).
void op_ScoreOperation(GameRecord& record);
// 1 when the local side leads the campaign, -1 when it trails, 0 when even.
int32_t op_CampaignScore(GameRecord& record);
// The debriefing's texts at the end of a day or of the operation (t3 stays empty).
void op_BuildResultTexts(GameRecord& record, std::string& t1, std::string& t2, std::string& t3);

// One battle-group entry of an operation's table: 12 bytes in the oldest form (no second slot), else 16.
void op_ReadEntry(le::Reader& in, BattleGroupEntry& e, bool old);
