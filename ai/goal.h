// Goals: what a team is to do in the AI's terms. A team holds one order goal and a chain of step
// goals; the simulation carries out the head step and reports how it ended. The goal record is
// map/ai_types.h.
#pragma once
#include <cstdint>

#include "map/ai_types.h"
#include "map/map_types.h"

class MapLocation;
struct AiTeam;
struct PositionCandidate;

// Creation and freeing. Null for a type outside 0..13, a null team, a 41st live waypoint goal of one
// team or a failed allocation.
Goal* goal_New(AiTeam* team, int32_t type);
bool goal_IsOfType(const Goal* goal, int32_t type);  // false for null
void goal_Free(Goal* goal);                          // the goal and every goal chained behind it
// Counts of goals made and freed per GoalType over the program run.
int32_t goal_CreatedCount(int32_t type);
int32_t goal_FreedCount(int32_t type);

// Accessors ("none" values for null).
AiTeam* goal_Owner(Goal* goal);
int32_t goal_Type(const Goal* goal);  // 0
Goal* goal_Next(const Goal* goal);
uint8_t goal_Place(const Goal* goal);           // BlockPlace of the location; 255
uint8_t goal_IsValid(const Goal* goal);         // 0
uint8_t goal_FacingToTarget(const Goal* goal);  // 255
int32_t goal_IsOrdered(const Goal* goal);       // the AI-made field; 1
int32_t goal_Posture(const Goal* goal);         // 3
int32_t goal_Speed(const Goal* goal);           // 3
uint8_t goal_IsDestination(const Goal* goal);   // 0
uint8_t goal_SmokeFlag(const Goal* goal);       // 0
uint8_t goal_Facing(const Goal* goal);          // 0..7, else 255
int32_t goal_HitCount(const Goal* goal);        // 0..255
void goal_SetHitCount(Goal* goal, int32_t count);
// Age in AI seconds.
int32_t goal_Age(const Goal* goal);

// The team's waypoint chain into entries 1..39 (tile, element, report-on-arrival byte); 0 when the
// head step is not a waypoint.
int16_t goal_CopyWaypoints(AiTeam* team, Waypoint* array);
// The first head step of a real team carrying the new flag, the flag cleared; null when none.
Goal* goal_NextNew();

// Constructors (null when goal_New refuses).
Goal* goal_NewDefend(AiTeam* team, uint8_t facing, uint8_t playerFlag, int16_t value);
Goal* goal_NewHide(AiTeam* team, int16_t value, uint8_t facing);
Goal* goal_NewPause(AiTeam* team, int16_t value);
Goal* goal_NewAttackTeam(AiTeam* team, AiTeam* target);
Goal* goal_NewFireAt(AiTeam* team, const MapLocation& location, uint8_t smoke);
Goal* goal_NewFireOrder(AiTeam* team, uint8_t blockColumn, uint8_t blockRow, uint8_t place, AiTeam* target,
                        uint8_t element);
Goal* goal_NewSelfDirected(AiTeam* team);
Goal* goal_NewIdle(AiTeam* team);
uint8_t goal_DefaultFacing(AiTeam* team);  // Facing or 255
// The aggression 0..3 of a self-directed goal for the roll x.
uint8_t goal_AggressionOfRoll(int32_t x);

// ---- What the simulation's goal dispatch reads of goals: sim/goal_dispatch.h ----
// Reports a step's result to its goal.
Goal* goal_Report(Goal* step, int32_t result);
