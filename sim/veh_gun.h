// Gun laying, mount turning and hatches of a vehicle or gun team's crew.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// Sets the mount's target direction from the team's situation and turns it; 0 when it cannot be laid.
uint8_t veh_LayGun(TeamInstance& team, SoldierInstance& soldier, VehicleInstance& vehicle, int mount);
// Starts the soldier's turning action for the mount; 1 when one was started.
uint8_t veh_TurnMount(SoldierInstance& soldier, VehicleInstance& vehicle, int mount);
// Opens or closes the hatch of the soldier's crew station.
void veh_SetHatch(SoldierInstance& soldier);
// Opens the hatch when the soldier's first weapon is worked from outside or its mount is open.
void veh_HatchForWeapon(SoldierInstance& soldier, int station, VehicleInstance& vehicle);
