// Vehicle movement as performed: the drive step with overrun, crushing, bogging and speed, the
// hull and turret rotation, step times, ground hazards and the vehicle team's threat evaluation.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

struct GameRecord;

// Performs the driver's Drive action (one step to the drive target).
void veh_Drive(GameRecord& record, SoldierInstance& driver, VehicleInstance& vehicle);
// Performs a crew member's Rotate action (hull or turret by up to 8 Direction units).
void veh_Rotate(VehicleInstance& vehicle, SoldierInstance& member);
// Ticks one step into (tile, element) along the facing takes; 0 when it cannot be made.
int32_t veh_StepTime(VehicleInstance& vehicle, int16_t tile, uint8_t element, int facing);
// A soldier in the vehicle's way jumps aside (0) or is crushed (the damage value).
int16_t veh_Overrun(VehicleInstance& vehicle, int16_t tile, uint8_t element);
void veh_TerrainHazards(TeamInstance& team, uint8_t careful, int facing, int16_t tile, uint8_t element);
void veh_TrackHazard(TeamInstance& team, uint8_t careful, int facing, int16_t tile, uint8_t element);
// The vehicle team's periodic evaluation: watched threat, scan masks, gun targets, burning.
void veh_Evaluate(TeamInstance& team);
