// Soldier actions: what a due action does when it is performed (stance, turn, fire, load, reload,
// set-up, repair, drive, rotate, step), the exertion it costs, the exposure it brings the soldier
// and his team, and the team's count of members ready for the next stage of its order.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

struct GameRecord;

// The act of the slot's due action.
void sol_PerformAction(GameRecord* record, SoldierInstance* soldier, int32_t slot);

// Called at the end of every performed action: ready count, linked and merging teams, exposure
// and arrival in cover.
void sol_AfterAction(SoldierInstance& soldier, int32_t slot);
// The repair contest for the weapon of the weapon slot 0..4: a jam or a malfunction may clear or
// worsen.
void sol_RepairWeapon(SoldierInstance& soldier, int32_t weaponSlot);
// Maps a 0..512 strength ratio to 0..511.
int32_t team_StrengthCurve(int32_t ratio);
