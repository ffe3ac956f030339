// Body slot movement: where the soldier goes next by his team's activity (the route waypoint by
// waypoint, cover near the destination, leap-frogging, staying with the gunner, routing home) and
// at which gait; the step itself is decided by sol_StartStep.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// 1 when the body slot got an action.
uint8_t sol_MoveByOrder(SoldierInstance& soldier);
// Follows the team's route or seeks cover near its end; threat is a team or, without one, a tile.
uint8_t sol_MoveOnRoute(SoldierInstance& soldier, int32_t gait, uint8_t engage, uint8_t hide,
                        const TeamInstance* threat, int16_t threatTile);
// Moves the soldier's waypoint index and destination along the team's route.
void sol_AdvanceWaypoint(const TeamInstance& team, SoldierInstance& soldier);
// Chooses a cover position as destination, then steps; 1 when an action was set.
uint8_t sol_SeekCover(SoldierInstance& soldier, int32_t gait, uint8_t engage, uint8_t hide, const TeamInstance* threat,
                      int16_t threatTile);
// The loader's destination near his gunner, then a step; 1 when an action was set.
uint8_t sol_FollowGunner(TeamInstance& team, SoldierInstance& gunner, SoldierInstance& soldier);
// The routed soldier's run toward his side's home zone; 1 when an action was set.
uint8_t sol_Rout(SoldierInstance& soldier);
