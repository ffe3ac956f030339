// The soldier evaluation, once every four evaluations: fatigue, morale from its pressures, the combat
// condition from the block's suppression, the morale state through contests, surrender of a shaken
// small team, and jams and malfunctions of hot weapons.
#pragma once
#include <cstdint>

#include "data/game_types.h"
#include "data/instance_types.h"

void sol_Evaluate(GameRecord& record, SoldierInstance& soldier);
int32_t sol_UpdateMorale(SoldierInstance& soldier);
// fromTeam 1 (the periodic call) first takes the team's stress; 0 (a near miss) keeps the soldier's.
void sol_UpdateCondition(SoldierInstance& soldier, int32_t fromTeam);
void sol_UpdateMoraleState(SoldierInstance& soldier);
void sol_CheckWeaponFaults(SoldierInstance& soldier);
