// Crew duties and driving of a vehicle or gun team: the destination along the route, the step
// search in a fan of directions, reversing, turning the hull and starting the driver's step.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// The planned step: next position with sub-offsets, its ticks (0 none) and direction (-1 none).
void veh_PlanStep(VehicleInstance& vehicle, int16_t direction, int32_t gait, int16_t& nextTile, uint8_t& nextElement,
                  uint8_t& subX, uint8_t& subY, int32_t& stepTime, int16_t& plannedDirection);
void veh_ProbeSides(VehicleInstance& vehicle, int16_t tile, uint8_t element, int facing, int8_t movementClass,
                    uint8_t preferFirst, uint8_t& firstOpen, uint8_t& secondOpen);
// Turns the hull toward the planned direction or starts the step: mode 1 reverse, 2 stop, 3..5 gaits.
uint8_t veh_StartDrive(SoldierInstance& soldier, VehicleInstance& vehicle, int32_t mode);
uint8_t veh_StartStep(SoldierInstance& soldier, VehicleInstance& vehicle, int32_t mode);
