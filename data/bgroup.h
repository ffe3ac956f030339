// Battle groups: the battle-group type database "BGroups.kdb", the record's group list, requisition, the
// rest between battles, disbanding and the queries of the screens and the strategic layer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "data/game_types.h"
#include "data/kdb.h"

inline constexpr size_t kBattleGroupTypeSize = 168;
inline constexpr int kGroupClassSlots = 15;
inline constexpr int32_t kMaxBattleGroupTypes = 32767;
inline constexpr const char* kBattleGroupsFile = "BGroups.kdb";

// One record of "BGroups.kdb".
struct BattleGroupType {
  int32_t id = -1;          // +0
  char name[53] = {};       // +4 52 bytes
  int32_t groupKind = -1;   // +56 read by the strategic layer and the AI
  uint8_t side = 255;       // +60
  int32_t orderValue = -1;  // +64 ranks groups on one map
  int32_t teamClass[kGroupClassSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // +68
  // +128 the computer commander's doctrine: byte A, replan base, aggression, plan latitude
  int8_t commander[4] = {};
  int32_t poolType = -1;  // +164 force pool type of the group's pool
};

template <class IO, class T>
void bg_TypeFields(const IO& io, T& t) {
  static_assert(68 + 4 * kGroupClassSlots + 36 == 164 && 164 + 4 == kBattleGroupTypeSize);
  io.I32(0, t.id);
  io.Text(4, t.name);
  io.I32(56, t.groupKind);
  io.U8(60, t.side);
  io.I32(64, t.orderValue);
  for (int i = 0; i < kGroupClassSlots; ++i) io.I32(68 + 4 * i, t.teamClass[i]);
  for (int i = 0; i < 4; ++i) io.I8(128 + size_t(i), t.commander[i]);
  io.I32(164, t.poolType);
}

extern std::vector<BattleGroupType> g_battleGroupTypes;

KdbLayout bg_TypeLayout();
void bg_DecodeTypes(const KdbFile& file, std::vector<BattleGroupType>& out);
// Reads "BGroups.kdb" from the database folder; a damaged file is fatal (28465 and the path).
bool bg_LoadBattleGroupTypes();
void bg_FreeBattleGroupTypes();
const BattleGroupType* bg_Type(int32_t row);  // null outside the table
// Sum of the team-class strengths of the type's used slots (0 for a row outside the table).
int32_t bg_TypeStrength(int32_t row);

// The record's list: its groups and the selected group per side.
void bg_InitList(GameRecord& list);
void bg_FreeBattleGroupList(GameRecord& list);
void bg_CopyList(GameRecord& target, const GameRecord& source);
// Appends a group made by bg_InitBattleGroup with the record's operation definition.
void bg_AddBattleGroup(GameRecord& list, int32_t typeRow, int32_t poolIndex, int32_t day, uint8_t defending);
// Supply and readiness start at the side's initial supply level of the current record's operation.
void bg_InitBattleGroup(BattleGroup& group, int32_t index, int32_t typeRow, int32_t poolIndex, int32_t day,
                        uint8_t defending);
// The group's firepower class 0..10: its soldiers' and vehicles' fire values summed over six ranges
// and both target kinds.
int32_t bg_FirepowerClass(const BattleGroup& group);
int32_t bg_FindBySide(const GameRecord& list, uint8_t side);     // list index or -1
int32_t bg_FindByType(const GameRecord& list, int32_t typeRow);  // list index or -1
// The side's selection; the group's soldiers go to the soldier record table.
void bg_SelectForBattle(GameRecord& list, uint8_t side, int32_t index);
void bg_PublishSoldiers(const BattleGroup& group);

// The saved form: count, then each group (24,823 bytes). The reader refuses (false) a count the bytes cannot
// hold, a side other than 0 or 1, or a roster whose counts or indexes do not fit; both selections become -1.
bool bg_SaveList(const GameRecord& list, le::Writer& out);
bool bg_LoadList(GameRecord& list, le::Reader& in);

// The group's pool in the record, or null.
ForcePool* bg_Pool(const BattleGroup& group, GameRecord& record);
// Requisitions a team for every used class slot; true when the group has a team afterwards.
bool bg_Requisition(BattleGroup& group, GameRecord& record);
bool bg_RequisitionAll(GameRecord& record);
bool bg_RefillMissingTeams(BattleGroup& group, GameRecord& record);
// The rest between battles; false when the group is to be taken off the map.
bool bg_BetweenBattles(BattleGroup& group, GameRecord& record);
// Gives teams back to the pool (most of them); false when the pool has no slot for one.
bool bg_Disband(BattleGroup& group, GameRecord& record, bool careful);
bool bg_RestSoldiers(BattleGroup& group);
void bg_ClearDefending(BattleGroup& group);
void bg_SetLevels(BattleGroup& group, int32_t supplyLevel, int32_t secondLevel);
