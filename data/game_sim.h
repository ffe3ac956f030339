// What the game data asks of the battle simulation (sim/), a layer above it: one entry per operation,
// named after it (valueBand for sim_ValueBand, clearSoldierBody for sol_ClearSoldierBody). Filled with
// the simulation's operations by the battle's start and end on the game record (data/game_battle.cpp);
// a test may replace an entry.
#pragma once
#include <cstdint>

struct FortificationList;
struct GameRecord;
struct RosterVehicle;
struct SoldierBody;

struct GameSimServices {
  // Rating bands and soldier records.
  uint8_t (*valueBand)(int32_t value);
  int32_t (*bandValue)(int8_t band);
  void (*clearSoldierBody)(SoldierBody& body);
  int32_t (*typeFirepowerAt)(const SoldierBody& body, int16_t range, int32_t targetKind);
  int16_t (*firingRate)(int32_t weaponType);
  int32_t (*rosterVehicleFireValue)(const RosterVehicle& vehicle, int32_t range, int32_t targetClass);
  // The battle's pools, fortifications and victory points.
  void (*freeEffectPools)();
  void (*copySideList)(FortificationList* out, const FortificationList* in);
  void (*freeFortificationList)(FortificationList* list);
  void (*countVictoryLocationPoints)(GameRecord& record, uint8_t write, int32_t* side0, int32_t* side1);
};
GameSimServices& game_SimServices();
