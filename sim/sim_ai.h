// What the simulation asks of the computer player (ai/), a layer above it: one entry per operation,
// named after it (tick for ai_Tick, goalOwner for goal_Owner). Filled with the AI's operations by
// the battle session's hooks (sim/sim_hook.cpp); a test may replace an entry and put it back.
#pragma once
#include <cstdint>

#include "map/ai_types.h"

class MapLocation;
struct Goal;
struct TeamInstance;
struct Waypoint;

struct SimAiServices {
  // The driver, support arrivals and the battle's start.
  void (*tick)(uint8_t quota);
  void (*supportKind0Arrived)(uint8_t side);
  void (*supportKind1Arrived)(uint8_t side);
  void (*supportKind2Arrived)(uint8_t side);
  void (*battleStart)();
  int16_t (*second)();
  // Team records.
  AiTeam* (*newTeam)(const char* name, uint8_t side, const MapLocation* location, TeamInstance* instance, int32_t real,
                     int32_t type, uint8_t fixed);
  void (*deleteTeam)(AiTeam* team);
  TeamInstance* (*teamInstanceOf)(const AiTeam* team);
  Goal* (*teamCurrentGoal)(const AiTeam* team);
  int8_t (*teamBlockColumn)(const AiTeam* team);
  int8_t (*teamBlockRow)(const AiTeam* team);
  int32_t (*teamCohesion)(const AiTeam* team);
  int32_t (*teamStrength)(const AiTeam* team);
  int32_t (*teamFullStrength)(const AiTeam* team);
  void (*setTeamStrength)(AiTeam* team, int32_t value1, int32_t value0);
  void (*setTeamFullStrength)(AiTeam* team, int32_t value1, int32_t value0);
  void (*setTeamFacing)(AiTeam* team, int32_t facing);
  // Victory locations and deployment.
  void (*addVictoryLocation)(int8_t owner, int8_t blockColumn, int8_t blockRow, int32_t points);
  bool (*captureVictoryLocation)(int8_t blockColumn, int8_t blockRow, int8_t owner);
  void (*bestDeployBlock)(AiTeam* team, AiTeamType type, uint8_t side, MapLocation& out, uint8_t groupDeployed,
                          int16_t leadership);
  uint8_t (*facingToNearestZone)(int8_t blockColumn, int8_t blockRow, int8_t zone);
  // Goals.
  Goal* (*goalNextNew)();
  Goal* (*goalReport)(Goal* step, int32_t result);
  AiTeam* (*goalOwner)(Goal* goal);
  uint8_t (*goalFacing)(const Goal* goal);
  uint8_t (*goalPlace)(const Goal* goal);
  int16_t (*goalCopyWaypoints)(AiTeam* team, Waypoint* array);
};
SimAiServices& sim_AiServices();
