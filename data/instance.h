// Battle instances: built from the two battle groups' rosters at the battle start, returned after it.
#pragma once
#include <cstdint>

#include "data/game_types.h"
#include "data/instance_types.h"

// Builds every instance of the battle of the record's two selected battle groups. 1, or -1.
int32_t db_InstantiateBattle(GameRecord& record);
// One side's instances from its roster; the battle data records the side's support aircraft.
int32_t db_InstantiateBattleGroup(uint8_t side, Roster& roster, int32_t threshold, bool support, BattleData* battle);
int32_t db_BuildSoldierInstances(uint8_t side, const Roster& roster, int32_t threshold);
int32_t db_BuildVehicleInstances(uint8_t side, const Roster& roster, int32_t threshold, bool support,
                                 BattleData* battle);
int32_t db_BuildTeamInstances(uint8_t side, Roster& roster);
// The shared weapon pool: capacity entries, the first four holding weapon types 0, 1, 2 and 126.
int32_t db_InitWeaponPool(int32_t capacity);
// Pool entries a battle of these two rosters needs (every weapon of every soldier, vehicle and aircraft).
int32_t db_WeaponPoolSize(const Roster& side0, bool aircraft0, const Roster& side1, bool aircraft1);
int32_t wpn_AllocateInstance(int32_t weaponType, int16_t owner, int32_t slot, uint8_t side, int16_t second,
                             int32_t vehicle, int32_t mount, int32_t gun);
void db_FreeUnitTables();
int32_t db_ReturnBattleToRosters(GameRecord& record);
void db_TidyTeamInstances(uint8_t side);
void db_ReturnSoldiersToRoster(uint8_t side, Roster& roster);
void db_ReturnVehiclesToRoster(uint8_t side, Roster& roster, int32_t mapSlot, GameRecord& record);
void db_ReturnTeamsToRoster(uint8_t side, Roster& roster);
void db_StoreSoldierRecord(uint8_t side, int32_t index, const SoldierBody& body, int32_t flag);
// The side's soldiers still in the battle; with apply they become captives and the side has surrendered.
int32_t sim_CaptureSide(GameRecord& record, uint8_t side, bool apply);

// Units of carried stock kept from n by the ammunition threshold (one deterministic draw per unit).
int16_t db_KeepStock(int32_t n, int32_t threshold);

// The resets of instances to their start values.
void db_InitWeaponEntry(int32_t index);
