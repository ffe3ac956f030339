// What the battle map asks of the layers above it: the simulation (sim/), the computer player (ai/)
// and the battle view (render/). One entry per operation, named after it (lineOfSight for
// team_LineOfSight, movementClassOf for ai_MovementClassOf). Filled with those operations by the
// battle session's hooks (sim/sim_hook.cpp); a test may replace an entry and put it back.
#pragma once
#include <cstdint>

#include "map/ai_types.h"

struct FortificationList;
struct SoldierInstance;
struct TeamInstance;
struct VehicleInstance;

struct MapSimServices {
  // The battle's state and its pace.
  bool (*battleStarting)();
  bool (*battleSettingUp)();
  void (*yieldPoint)();
  void (*onTileChanged)(int16_t tile, uint8_t hazardCleared, int32_t flag);
  int32_t (*sideCohesion)(uint8_t side);
  // Fortifications.
  const FortificationList* (*battleList)();
  int16_t (*elementTypeAt)(const FortificationList* list, int16_t tile, int16_t element);
  // Teams, soldiers and vehicles.
  uint8_t (*lineOfSight)(const TeamInstance& team, const TeamInstance* target, const SoldierInstance* targetSoldier,
                         uint8_t memberLines, uint8_t crewPostFilter, int16_t targetTile, uint8_t targetElement,
                         int16_t& sightTile, uint8_t& sightElement, int16_t& reachTile, uint8_t& reachElement,
                         int16_t* lineBlock, int32_t& lineValue);
  int32_t (*fireValueAgainst)(const TeamInstance& team, int16_t tile, const TeamInstance* target, int16_t targetTile);
  SoldierInstance* (*nextActiveMember)(const TeamInstance& team, uint8_t& cursor);
  int32_t (*firepowerAt)(const SoldierInstance& soldier, int16_t range, int32_t targetKind);
  bool (*canStandAt)(VehicleInstance* vehicle, int16_t tile, uint8_t element, int8_t facing, uint8_t* blocked,
                     int16_t* percentage);
};
MapSimServices& map_SimServices();

struct MapAiServices {
  AiTeam* (*firstTeam)();
  VictoryLocation* (*nextVictoryLocation)(VictoryLocation* location);
  MovementClass (*movementClassOf)(int32_t type);
  AiTeamType (*typeOfMovementClass)(uint8_t movementClass);
  void (*yieldTimeSlice)();
};
MapAiServices& map_AiServices();

struct MapViewServices {
  void (*worldOrigin)(int32_t* x, int32_t* y);
  bool (*pointInView)(int32_t x, int32_t y);
  void (*drawThickLine)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);
};
MapViewServices& map_ViewServices();
