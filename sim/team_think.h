// Team think: the team's own reactions to its situation, then the dispatch of its working order
// to the routine that turns it into an activity; the movement routine and the activity setter.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

struct GameRecord;

// The team thinks about its orders; true when it did.
bool team_Think(GameRecord* record, TeamInstance* team);

// 1 when the working order was replaced by a reaction of the team's own.
uint8_t team_Reevaluate(GameRecord* record, TeamInstance& team);
// 1 when the team sticks to its order instead of taking the initiative (one roll when in danger).
uint8_t team_HoldsOrder(GameRecord* record, const TeamInstance& team);
// 1 when the rest of the route does not lead toward the enemy.
uint8_t team_RouteLeadsHome(const TeamInstance& team);
// The movement routine for codes 2, 3, 4, 5, 10, 13, 15 and 17: 1 when the activity changed.
uint8_t team_MoveOrder(TeamInstance& team, int32_t code);
// 1 when the activity changed.
uint8_t team_SetActivity(TeamInstance& team, int32_t code, const TeamInstance* target, int16_t tile, uint8_t element);
// The working order becomes code at (tile, element) with no target team, not precise, and a new
// serial (a reaction of the team's own; the caller marks it so).
void team_SetWorkingOrder(TeamInstance& team, int32_t code, int16_t tile, uint8_t element);
// The "SeeEnemy" rule flag of the side of the team that thought last (read by the fire routines).
uint8_t team_SeeEnemyThisTick();
