// Vehicle footprint: where a vehicle may stand facing a given way, which elements it can use, the
// cost of turning toward a position, route points and the ground levels under the hull.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

struct VehicleType;

// Whether the vehicle can stand at the position facing that way; blocked and percentage may be null.
bool veh_CanStandAt(VehicleInstance* vehicle, int16_t tile, uint8_t element, int8_t facing, uint8_t* blocked,
                    int16_t* percentage);

// Whether the footprint is clear for one direction k (-1 the element itself, or a Facing) around
// (tile, element) with the hull along hullFacing; percentage drops for awkward elements.
bool veh_FootprintClear(VehicleInstance& vehicle, int16_t tile, uint8_t element, int direction, int hullFacing,
                        int16_t& percentage);
bool veh_ElementPassable(const VehicleInstance& vehicle, int16_t tile, uint8_t element, uint8_t strict);
// Whether the ground two elements ahead toward the Facing stops a fixed gun (mode 2 never).
bool veh_BlockedAhead(const VehicleInstance& vehicle, int facing, int32_t mode);
int32_t veh_TurnCost(const VehicleInstance& vehicle, int16_t tile, uint8_t element);
bool veh_PassedRoutePoint(VehicleInstance& vehicle, int16_t routePoint);
void veh_UpdateGroundLevels(VehicleInstance& vehicle);
// Ground level after a first step (Facing, -1 none) and up to two further steps (Facing, 255 none)
// by the type's length; raised and lowered report the marks of the elements passed.
uint8_t veh_GroundLevel(const VehicleType& type, int16_t tile, uint8_t element, int furtherFacing, int firstFacing,
                        uint8_t& raised, uint8_t& lowered);
// A team may leave the map at this tile: its destination tile, a move activity, at its route end and
// allowed to rout off there.
bool veh_TeamMayLeaveHere(const TeamInstance& team, int16_t tile);
