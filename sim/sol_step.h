// Steps, turning and posture: the body actions of stance changes, single element steps toward the
// destination and turns, the choice of the resting facing and of the posture, and the scan for
// enemies next to the soldier.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

struct GameRecord;

// Starts Prone (stance 0, and any other value), Crouch (1) or Stand (2); 1 when started.
uint8_t sol_ChangeStance(SoldierInstance& soldier, uint8_t stance);
// Decides the next step toward the destination at gait Sneak (19), Move (20) or Run (21), or the
// posture, turn or rest that comes first; 1 when a body action was set.
uint8_t sol_StartStep(SoldierInstance& soldier, int32_t gait);
// Whether a detour of one facing clockwise (cw) and counter-clockwise (ccw) from facing, one whole
// tile away, leads on to the destination tile; returns cw | ccw.
uint8_t sol_CheckDetours(int16_t tile, uint8_t element, int16_t destinationTile, uint8_t facing, uint8_t& cw,
                         uint8_t& ccw);
// Starts a turn one facing toward facing (-1: the resting facing); 1 when started.
uint8_t sol_TurnToward(SoldierInstance& soldier, int32_t facing);
// The facing to rest in for a non-empty watch mask (one draw on every call).
uint8_t sol_ChooseRestFacing(const TeamInstance& team, uint8_t facing, uint8_t mask);
// Stance 0..2 for the soldier at (tile, element); kind 1 at his place, else the gait.
uint8_t sol_ChoosePosture(const TeamInstance& team, SoldierInstance& soldier, int32_t kind, int16_t tile,
                          uint8_t element);
// Renews the nearest-enemy distance and the adjacent enemy; 1 when he closes in on an enemy or
// intercepts a vehicle (his destination then changed).
uint8_t sol_ScanCloseThreat(SoldierInstance& soldier);

// Ticks of a soldier's step into the position at the gait (Sneak 19, Move 20, Run 21); 0 when the
// step is impossible; stance and values get what the step needs.
int32_t sol_StepTime(SoldierInstance& soldier, int32_t gait, int16_t tile, uint8_t element, uint8_t& stance,
                     int32_t& values);
// Performs the step of a Sneak, Move or Run action: the soldier moves to the slot's target.
void sol_TakeStep(GameRecord& record, SoldierInstance& soldier);
