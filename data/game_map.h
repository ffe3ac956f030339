// What the game data asks of the battle map (map/), a layer above it: one entry per operation,
// named after it (slotMapName for map_SlotMapName). Filled with the map's operations by the
// battle's start and end on the game record (data/game_battle.cpp); a test may replace an entry.
#pragma once
#include <cstdint>
#include <string>

struct BattleData;
struct GameRecord;

struct GameMapServices {
  int32_t (*loadElementTypes)();
  std::string (*mapsPath)(const std::string& name);
  std::string (*slotMapName)(int slot);
  bool (*readBattleDataFile)(const std::string& path, BattleData& out);
  void (*fillControlGrid)(uint8_t* grid, BattleData& bd, const uint8_t* victoryOwners, uint8_t entry0, uint8_t entry1);
  void (*setMapOwner)(GameRecord& record, int8_t slot, int8_t side);
  uint8_t (*mapOwner)(GameRecord& record, int8_t slot);
  void (*victoryOwnersFromGrid)(GameRecord& record);
};
GameMapServices& game_MapServices();
