// What the battle map and the simulation need of the battle AI: victory locations, support arrivals,
// the per-tick driver, team records and the block-area helpers of the route search.
#pragma once
#include <cstdint>

#include "map/map_types.h"

class MapLocation;
struct BlockSet;
struct PathResult;
struct TeamInstance;

// The AI's kind of team, 0..20.
using AiTeamType = uint8_t;
// MovementClass 0 foot, 1 tracked, 2 wheeled or half-track, 3 gun; 255 none.
using MovementClass = uint8_t;

// The AI's record of one team (the fields the map and simulation reach).
struct AiTeam {
  TeamInstance* instance = nullptr;  // null for contact records
  int8_t blockColumn = -1;
  int8_t blockRow = -1;
  int32_t cohesion = 0;
  int32_t strength = 0;
  int32_t fullStrength = 0;
  uint32_t flags = 0;
  PathResult* route = nullptr;       // the team's route request; freed by path_FreeTeamRequest
};

// A victory location of the battle.
struct VictoryLocation {
  MapLocation* location = nullptr;  // owned
  int32_t points = 0;
  int8_t owner = -1;                // 0, 1, or -1 none
  int8_t blockColumn = -1;          // the location's block
  int8_t blockRow = -1;
  VictoryLocation* next = nullptr;
};

// Block rectangle: first row, first column, last row, last column.
struct BlockRect {
  int8_t rowMin = 0, columnMin = 0, rowMax = -1, columnMax = -1;
};

void ai_AddVictoryLocation(int8_t owner, int8_t blockColumn, int8_t blockRow, int32_t points);
VictoryLocation* ai_NextVictoryLocation(VictoryLocation* location);
bool ai_CaptureVictoryLocation(int8_t blockColumn, int8_t blockRow, int8_t owner);
void ai_FreeVictoryLocations();
void ai_SupportKind0Arrived(uint8_t side);  // air support
void ai_SupportKind1Arrived(uint8_t side);  // barrage
void ai_SupportKind2Arrived(uint8_t side);  // heavy barrage
uint8_t ai_CommanderAnswerCeaseFire();      // 1 = agrees
// Blocks within radius blocks of the location, clipped to the block grid; radius -1 = the whole grid.
BlockRect ai_BlockRect(const MapLocation& location, int16_t radius);
BlockSet* ai_BlockSetOfRect(const BlockRect& rect);  // caller owns the set
int32_t ai_BlockDistance7(const MapLocation& a, const MapLocation& b);  // 7 x max + 3 x min
int16_t goal_CopyWaypoints(AiTeam* team, Waypoint* array);  // into entries 1..39; 0 when none
void ai_DeleteTeam(AiTeam* team);
MovementClass ai_MovementClassOf(int32_t type);
AiTeamType ai_TypeOfMovementClass(uint8_t movementClass);
void ai_PeriodicUpdate();
void ai_Reset();
int8_t ai_TeamBlockColumn(const AiTeam* team);
int8_t ai_TeamBlockRow(const AiTeam* team);
int32_t ai_TeamCohesion(const AiTeam* team);
int32_t ai_TeamStrength(const AiTeam* team);
TeamInstance* ai_TeamInstanceOf(const AiTeam* team);
void ai_Tick(uint8_t quota);
// Runs the battle's time-slice yield inside long loops of the AI and the route search.
void ai_YieldTimeSlice();
