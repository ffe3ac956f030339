// Team orders: the order codes, giving a team its order with the serial that wakes team think,
// the facing a team takes for a new order, and lifting a team off the occupancy map.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

enum TeamOrderCode : int32_t {
  kOrderNone = 0,
  kOrderRestAt = 1,
  kOrderRoutTo = 2,
  kOrderBreak = 3,
  kOrderHideAt = 4,
  kOrderTakeCoverAt = 5,
  kOrderObserve = 6,
  kOrderSmokeAt = 7,
  kOrderSneakTo = 10,
  kOrderDefendAt = 11,
  kOrderMoveTo = 13,
  kOrderAttack = 14,
  kOrderRunTo = 15,
  kOrderAssault = 16,
  kOrderLedAway = 17,
};

// The debug read-out's name of a code; "" for the codes that have none.
const char* team_OrderName(int32_t code);
// A team is at its Defend at target within 9 half-elements, or 13 when the order is not precise.
bool team_WithinDefendReach(const TeamInstance& team, int16_t tile, uint8_t element, uint8_t precise);

// Gives a team its order. With a target team the target point is that team's position and
// (tile, element) are ignored; an order naming a friendly team becomes Defend at the team's own
// place. Ignored without a target point and team, and for a crew team without orderIssued.
void team_SetOrder(TeamInstance& team, int32_t code, int16_t tile, uint8_t element, const TeamInstance* target,
                   uint8_t orderIssued, uint8_t precise);
// The facing for a new order, from the danger, seen-enemy and fire-direction masks; scan arc 2.
void team_ChooseFacing(TeamInstance& team);
// The deployment facing from the destination's block toward the other side; returns its mask bit.
uint8_t team_DefaultFacing(TeamInstance& team, uint8_t& facing);

// Clears the kind-1 occupancy at every member's element that reads occupied.
void team_LiftMembers(TeamInstance& team);

// Takes a team off the occupancy map before it is placed again: a gun or vehicle team's
// footprint, or every member's element.
void team_LiftFromMap(TeamInstance& team);

// Deployment placement: the team at a point with its first order (1 when every member or the
// vehicle was placed; a failed placement leaves the team where it stood). placedByPlayer is 1 for a
// player's drag during deployment.
uint8_t team_DeployAt(TeamInstance& team, int16_t tile, uint8_t element, uint8_t placedByPlayer);
uint8_t team_PlaceMembers(TeamInstance& team, int16_t tile, uint8_t element);
uint8_t team_PlaceVehicle(TeamInstance& team, int16_t tile, uint8_t element);
uint8_t team_PlaceMember(TeamInstance& team, SoldierInstance& soldier, int16_t tile, uint8_t element);

// The team has advanced to its next waypoint.
void team_OnWaypointAdvanced(TeamInstance* team);
// From the posture of the team's current goal: 1 gives 1, 2 gives 0, otherwise 2.
int8_t team_GoalPostureCode(const TeamInstance& team);
// Takes the heading 0..7 of the team's current goal as its facing; false when it has none.
bool team_TakeGoalHeading(TeamInstance& team);
// Rebuilds the team's waypoints (up to 40) toward the target tile through the route search.
void team_BuildRoute(TeamInstance& team, int16_t targetTile);
