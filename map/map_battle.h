// The battle data and control grid rules on explicit inputs: what the game-record operations and the
// tests share.
#pragma once
#include <cstdint>
#include <string>

#include "map/map_types.h"

// Reads a ".btd" file; a missing or damaged file is reported with text 28465 and the path.
bool map_ReadBattleDataFile(const std::string& path, BattleData& out);
// A MapPoint with a value above 0 lies in the block.
bool map_IsVictoryBlock(const BattleData& bd, int blockColumn, int blockRow);
void map_UpdateControlGridFor(uint8_t resultCode, const BattleData& bd, uint8_t* currentGrid, uint8_t* slotGrid);
void map_CedeAreaFor(const BattleData& bd, int8_t point, int8_t side);
void map_ResolveMoraleDefeatFor(uint8_t& resultCode, const int32_t cohesionNow[2], const int32_t cohesionStart[2],
                                const BattleData& bd, uint8_t* owners, int32_t givenUp[2]);
void map_SetMapOwnerFor(uint8_t* grid, uint8_t* owners, const int32_t* values, int8_t side);
uint8_t map_MapOwnerFor(const uint8_t* owners, const int32_t* values);
void map_VictoryOwnersFromGridFor(const BattleData& bd, const uint8_t* slotGrid, uint8_t* owners);
bool map_ReadMapPreviewFor(const std::string& btdPath, const std::string& mapsFolder, const uint8_t* ownerRow,
                           const uint8_t* slotGrid, uint8_t localSide, MapPreview& out);
