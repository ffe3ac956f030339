// What the simulation's goal dispatch reads of goals (sim/sim_queue.cpp defines them).
#pragma once
#include <cstdint>

struct Goal;
struct TeamInstance;

Goal* goal_NextToDispatch();  // the next marked goal, its mark cleared; null when none
TeamInstance* goal_TeamOf(Goal* goal);
int32_t goal_ToOrderCode(Goal* goal);
bool goal_IsPlayerOrder(const Goal* goal);
bool goal_MoveFlag(const Goal* goal);
// The goal's target tile; element gets its element (the default when it has none, 5 when invalid).
int16_t goal_TargetPosition(Goal* goal, uint8_t* element, int16_t teamTile, uint8_t teamElement);
TeamInstance* goal_TargetTeam(Goal* goal);
