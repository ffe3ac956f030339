// Crew duties and driving of a vehicle or gun team: the destination along the route, the step
// search in a fan of Facings, reversing toward a point behind, hull turns and the driver's step.
#include "sim/veh_drive.h"

#include <algorithm>

#include "data/db.h"
#include "map/map.h"
#include "shell/res.h"
#include "sim/sim_ai.h"
#include "sim/sim_hook.h"
#include "sim/sol_think.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/veh.h"
#include "sim/veh_foot.h"
#include "sim/veh_gun.h"
#include "sim/veh_move.h"

namespace {

// Turns a crewman's duty into laying a mount or driving one step for a vehicle or gun team.
// team_CrewDuty picks the destination from the route, renews the planned step through veh_PlanStep
// when needed, and hands it to veh_StartDrive, which turns the hull or lets veh_StartStep put the
// drive action into the driver's slot. The plan stays in the vehicle record between calls as drive
// position, stepTime and plannedDirection, where -1 asks for a new search. stuckCount, retryCount,
// waitTile and blocked carry failed searches over and change how the next one runs.
inline constexpr int32_t kTextVehicleNoRoute = 28766;

bool IsMoveActivity(int32_t code) { return code == kOrderSneakTo || code == kOrderMoveTo || code == kOrderRunTo; }

// Null for a side above 1 or a team index outside that side's list; team_CrewDuty then returns 0.
TeamInstance* TeamOfSoldier(const SoldierInstance& s) {
  if (s.side > 1 || s.team < 0 || size_t(s.team) >= g_units.teams[s.side].size()) return nullptr;
  return &g_units.teams[s.side][size_t(s.team)];
}

// The level is bits 24 to 27, so 0 to 15: stressBits 0x02000000 gives 2, enough to make a driver
// halt on an intermediate point.
int32_t StressLevel(const TeamInstance& team) { return int32_t((team.stressBits >> 24) & 0x0F); }

// Without an extra record the level is 0, which gives a gun team the fast gait and halves its step
// time in veh_StartStep.
int32_t AmmunitionLevel(const TeamInstance& team) {
  const TeamStateExtra* extra = team_Extra(team);
  return extra ? extra->ammunitionLevel : 0;
}

// Only a real change drops the plan, so naming the same point on each call does not restart the
// step search.
void SetDestination(VehicleInstance& v, int16_t tile, uint8_t element) {
  if (v.destTile == tile && v.destElement == element) return;
  v.destTile = tile;
  v.destElement = element;
  v.plannedDirection = -1;
}

// The mount a laying duty works: the turret when there is one.
int LayingMount(const VehicleInstance& v) {
  const VehicleType* t = veh_TypeOf(v);
  return t && t->mounts == 2 ? 1 : 0;
}

}  // namespace

// A gun team's gait depends on its ammunition level alone: 300 gives careful, 200 normal, 50 fast.
// Other teams go by order and distance.
int32_t team_VehicleGait(const TeamInstance& team, int32_t distance) {
  if (team_IsGunTeam(team)) {
    const int32_t ammo = AmmunitionLevel(team);
    if (ammo > 256) return kDriveCareful;
    if (ammo >= 103) return kDriveNormal;
    return kDriveFast;
  }
  const int32_t a = team.currentOrder.code;
  // A run order at distance 8 is fast, at 5 it falls through to normal, and at 3 to careful. A
  // sneak order stays careful at any distance.
  if ((a == kOrderRoutTo || a == kOrderRunTo || a == kOrderAssault) && distance >= 8) return kDriveFast;
  if (a == kOrderSneakTo) return kDriveCareful;
  if (distance >= 4) return kDriveNormal;
  return kDriveCareful;
}

// Tests the neighbouring tiles one Facing step clockwise (firstOpen) and anticlockwise
// (secondOpen) of the wanted facing. A side is open when it can be entered, the vehicle has
// standing room there, and a move cost to the destination exists from it.
void veh_ProbeSides(VehicleInstance& v, int16_t tile, uint8_t element, int facing, int8_t movementClass,
                    uint8_t preferFirst, uint8_t& firstOpen, uint8_t& secondOpen) {
  uint8_t open[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const int8_t f = veh_TurnOnce(facing, i == 0 ? 1 : 0);
    int16_t t = tile;
    uint8_t e = element;
    if (map_StepPosition(f, t, e, 0) != 1 || t == v.tile) continue;
    const ElementType* y = map_ElementTypeOf(map_ElementTypeAt(t, element));
    const int32_t into = map_MoveCostBetween(movementClass, tile, t, int8_t(element), int8_t(element));
    const bool enterable = (y && (y->flags2 & 0x10)) || (into >= 1 && into <= 39);
    if (!enterable || !veh_CanStandAt(&v, t, element, f, nullptr, nullptr)) continue;
    if (map_MoveCostBetween(movementClass, t, v.destTile, int8_t(element), int8_t(v.destElement)) <= 0) continue;
    open[i] = 1;
  }
  // At most one side is reported open, so when both are, the one that is not preferred is cleared;
  // veh_PlanStep then sweeps toward the other.
  if (open[0] && open[1]) open[preferFirst ? 1 : 0] = 0;
  firstOpen = open[0];
  secondOpen = open[1];
}

// Weighs steps in a fan of Facings around dir and keeps the one with the lowest cost per distance
// gained. The four position references are read as well as written: they bring in the previous
// step and keep it when nothing is found, in which case stepTime is 0 and planned is -1.
void veh_PlanStep(VehicleInstance& v, int16_t dir, int32_t, int16_t& nextTile, uint8_t& nextElement, uint8_t& subX,
                  uint8_t& subY, int32_t& stepTime, int16_t& planned) {
  const int16_t oldTile = nextTile;
  const uint8_t oldElement = nextElement, oldX = subX, oldY = subY;
  stepTime = 0;
  planned = dir;
  TeamInstance* team = veh_TeamOf(v);
  const ElementType* destType = map_ElementTypeOf(map_ElementTypeAt(v.destTile, v.destElement));
  const bool roadDestination = destType && (destType->flags & 0x80);
  int sense = map_TurnSense(v.mounts[0].direction, dir) ? 1 : -1;
  // After a failed search the fan opens to the other side first, so the retry does not repeat the
  // same order.
  if (v.stuckCount > 0) sense = -sense;
  const int8_t F = map_FacingOfDirection(dir);
  const TeamType* tt = team ? g_units.Team(team->side, team->body.teamType) : nullptr;
  uint8_t open[2] = {0, 0};
  veh_ProbeSides(v, v.tile, v.element, F, int8_t(tt ? tt->aiKind : 0), sense == 1 ? 1 : 0, open[0], open[1]);
  v.blocked = 0;
  // The vehicle's own footprint is off the map while its steps are looked at.
  const bool lifted = v.tile >= 0 && map_ElementOccupancy(v.tile, int8_t(v.element), -1, -1, 1) == 3;
  // Left in place, the vehicle's own mark would read as another vehicle in the occupancy test
  // below. It must be set again before returning, so the loop is left only by break.
  if (lifted) map_ClearOccupant(v.tile, int8_t(v.element), 3);
  float best = 0;
  bool found = false, flagged = false;
  int sideTurns = 0;
  int s = F;
  const float toDestination = map_ExactDistance(v.tile, int8_t(v.element), int8_t(v.sub[0]), int8_t(v.sub[1]),
                                                v.destTile, int8_t(v.destElement), 5, 5, 0) /
                              2.0f;
  // With both sides alike the fan visits F, F+1, F-1, F+2, F-2 (signs swapped for the other
  // sense). The sixth pass only closes the search.
  for (int i = 1; i <= 7; ++i) {
    int16_t st = v.tile;
    uint8_t se = v.element;
    const bool exists = map_StepPosition(int8_t(s), st, se, 1) == 1;
    int32_t stepA = exists ? veh_StepTime(v, st, se, s) : 0;
    // Remembers that a vehicle, not the ground, closed a neighbouring element; it becomes
    // v.blocked if the whole search fails.
    if (exists && stepA == 0 && map_ElementOccupancy(st, int8_t(se), -1, -1, 1) == 3) flagged = true;
    // While stuck, the remembered waiting place is barred as a step, unless it is the destination
    // itself.
    if (exists && v.stuckCount > 0 && st == v.waitTile && se == v.waitElement &&
        !(st == v.destTile && se == v.destElement))
      stepA = 0;
    const bool valid = exists && stepA != 0;
    int16_t at = st;
    uint8_t ae = se;
    int8_t ax = 5, ay = 5;
    int16_t b = dir;
    float L = 0;
    float W = 0;
    if (valid) {
      // Straight ahead the aim may lie beyond the adjacent element, on the line to the
      // destination; on the other Facings it is the adjacent element.
      if (s == F) {
        L = std::min(toDestination, 2.0f);
        map_PointAlongLine(v.tile, int8_t(v.element), int8_t(v.sub[0]), int8_t(v.sub[1]), v.destTile,
                           int8_t(v.destElement), 5, 5, 2.0f * L, at, ae, ax, ay);
      } else {
        b = map_DirectionBetween(v.tile, int8_t(v.element), int8_t(v.sub[0]), int8_t(v.sub[1]), st, int8_t(se), 5, 5);
        L = map_ExactDistance(v.tile, int8_t(v.element), int8_t(v.sub[0]), int8_t(v.sub[1]), st, int8_t(se), 5, 5, 0) /
            2.0f;
      }
      // If the far aim cannot be entered, fall back to the adjacent element, whose step time is
      // already known to be non-zero.
      if ((at != st || ae != se) && veh_StepTime(v, at, ae, s) == 0) {
        at = st, ae = se, ax = 5, ay = 5;
        b = map_DirectionBetween(v.tile, int8_t(v.element), int8_t(v.sub[0]), int8_t(v.sub[1]), st, int8_t(se), 5, 5);
        L = map_ExactDistance(v.tile, int8_t(v.element), int8_t(v.sub[0]), int8_t(v.sub[1]), st, int8_t(se), 5, 5, 0) /
            2.0f;
      }
      // No step counts more progress than the distance left: near the destination a longer
      // diagonal step would otherwise always look cheaper and the vehicle would circle the point.
      const float progress = std::min(L, toDestination);
      // Cost is ticks per distance gained, with a floor of 2: stepA 40 over a progress of 2 gives
      // 20, over 1 gives 40.
      W = progress > 0 ? std::max(2.0f, float(stepA) / progress) : 2.0f;
      if (at != st || ae != se) {
        int16_t mt = 0;
        uint8_t me = 0;
        int8_t mx = 0, my = 0;
        map_PointAlongLine(v.tile, int8_t(v.element), int8_t(v.sub[0]), int8_t(v.sub[1]), at, int8_t(ae), ax, ay, L, mt,
                           me, mx, my);
        // For a far aim the point halfway there is tested too; if it cannot be entered the step is
        // not refused but costs three times as much.
        if (veh_StepTime(v, mt, me, s) == 0) W *= 3;
      }
    }
    // Reaching this pass with a step found means that later Facings offered no valid one, so the
    // team is told to reevaluate; with none found the failure is counted.
    if (i > 5) {
      if (found && team)
        team->stressBits |= kTeamReevaluateBit;
      else if (!found)
        ++v.stuckCount;
      break;
    }
    if (valid) {
      const ElementType* aimType = map_ElementTypeOf(map_ElementTypeAt(at, ae));
      // When the destination is on a road, a road step gets the floor cost, which no later
      // candidate can undercut.
      if (roadDestination && aimType && (aimType->flags & 0x80)) W = 2;
      // Earlier Facings are favoured: against a best of 40 a later step needs a cost below 20, or
      // below 30 if its direction differs from the planned one.
      const bool better = !found || W < best / 2 || (W < best * 3 / 4 && b != planned);
      // A candidate equal to the position passed in is not taken, so a new search cannot return
      // the step it started from.
      const bool moves = !(at == oldTile && ae == oldElement && uint8_t(ax) == oldX && uint8_t(ay) == oldY);
      if (better && moves) {
        nextTile = at, nextElement = ae, subX = uint8_t(ax), subY = uint8_t(ay);
        // stepA is scaled by the length of the step: 40 ticks with L 2 stay 40, with L 1 they
        // become 20.
        stepTime = int32_t(float(stepA) * L * 0.5f);
        best = W;
        planned = b;
        found = true;
      }
      if (i > 2 && found) break;
    }
    const bool sidesAlike = open[0] == open[1];
    if (sidesAlike || (v.stuckCount == 0 && found)) {
      s = ((s + sense * i) % 8 + 8) % 8;
      sense = -sense;
    } else {
      // With just one side open the sweep goes round that way one Facing at a time instead of
      // alternating; after four fruitless turns it gives the preference up.
      s = veh_TurnOnce(s, open[0] ? 1 : 0);
      if (!found && ++sideTurns > 3) {
        open[0] = open[1] = 0;
        sideTurns = 0;
      }
    }
  }
  if (lifted) map_SetOccupant(v.tile, int8_t(v.element), 3, v.side);
  if (!found) {
    if (flagged) v.blocked = 1;
    planned = -1;
    stepTime = 0;
  }
}

// Puts the drive action into the driver's slot and returns 1 only when a new step begins.
uint8_t veh_StartStep(SoldierInstance& soldier, VehicleInstance& v, int32_t mode) {
  TeamInstance* team = veh_TeamOf(v);
  const VehicleType* type = veh_TypeOf(v);
  if (!team || !type) return 0;
  uint8_t cursor = 0;
  int32_t active = 0;
  while (team_NextActiveMember(*team, cursor)) ++active;
  // Besides needing somebody to move, this keeps the division by active below from dividing by
  // zero.
  if (active == 0) return 0;
  uint8_t result = 0;
  const bool moves =
      v.driveTile != v.tile || v.driveElement != v.element || v.driveSub[0] != v.sub[0] || v.driveSub[1] != v.sub[1];
  const uint8_t facing = uint8_t(map_FacingOfDirection(v.mounts[0].wantedDirection));
  ActionSlot& a = soldier.slots[kWeaponSlot];
  // The same step already under way is left alone; starting it again would set its elapsed ticks
  // back to 0.
  const bool already = a.code == kActionDrive && a.targetTile == v.driveTile && a.targetElement == v.driveElement &&
                       a.targetFacing == facing;
  if (moves && !already) {
    int32_t t = v.stepTime;
    if (team_IsGunTeam(*team)) {
      // A gun team's time grows with fatigue and missing men: 100 ticks at fatigue 64 become 150,
      // and with 3 of 6 men active 300. Ammunition level 0 then halves that to 150, while 256
      // leaves it at 300.
      t = t + t * team->fatigue / 128;
      const TeamType* tt = g_units.Team(team->side, team->body.teamType);
      if (tt && tt->fullStrength > 0) t = t * tt->fullStrength / active;
      t = t * (AmmunitionLevel(*team) + 256) / 512;
    }
    if (mode == kDriveReverse && v.speed > veh_MaxSpeed(*type)) t *= 2;
    a.code = kActionDrive;
    a.elapsed = 0;
    a.duration = t;
    a.targetTile = v.driveTile;
    a.targetElement = v.driveElement;
    a.targetFacing = facing;
    ++a.steps;
    v.driveState = mode;
    // The crew walks around the gun for the same number of ticks as the step, so t must be final
    // here.
    if (team_IsGunTeam(*team)) veh_GunCrewState(v, kGunMoving, t);
    result = 1;
  }
  // The plan was made under an earlier order, so it is dropped and the next call searches again.
  if (v.routeSerial != uint32_t(team->currentOrder.serial)) v.plannedDirection = -1;
  return result;
}

uint8_t veh_StartDrive(SoldierInstance& soldier, VehicleInstance& v, int32_t mode) {
  TeamInstance* team = veh_TeamOf(v);
  if (!team) return 0;
  InstanceMount& hull = v.mounts[0];
  int16_t next = 0;
  if (mode == kDriveReverse) {
    // In reverse the rear leads, so the hull aims opposite to the planned direction. This happens
    // only when stopped or already reversing.
    if ((v.driveState == kDriveReverse || v.driveState == kDriveStopped) && v.plannedDirection >= 0)
      hull.wantedDirection = map_OppositeDirection(v.plannedDirection);
    const int8_t pf = map_FacingOfDirection(v.plannedDirection);
    // If the team's marked facing lies within one step of the travel direction, it is moved to the
    // hull's facing, and the AI is told as well. 255 means no mark.
    if (v.plannedDirection >= 0 && team->markByte != 255 &&
        (team->markByte == pf || team->markByte == veh_TurnOnce(pf, 1) || team->markByte == veh_TurnOnce(pf, 0))) {
      const uint8_t f = uint8_t(map_FacingOfDirection(hull.wantedDirection));
      team->markByte = f;
      team->facing = f;
      if (team->ai) sim_AiServices().setTeamFacing(team->ai, f);
    }
    if (map_TurnToward(hull.direction, hull.wantedDirection, next) == 0)
      return veh_StartStep(soldier, v, kDriveReverse);
    return veh_TurnMount(soldier, v, 0);
  }
  if (mode == kDriveStopped) {
    if (v.plannedDirection >= 0) hull.wantedDirection = v.plannedDirection;
    v.speed = 0;
    v.driveState = kDriveStopped;
    return veh_TurnMount(soldier, v, 0);
  }
  if (v.plannedDirection >= 0) hull.wantedDirection = v.plannedDirection;
  // Going from reverse to forward costs one call: the vehicle stops and the driver's action is
  // cleared, and the forward step can start from a later call.
  if (v.driveState == kDriveReverse) {
    v.speed = 0;
    v.driveState = kDriveStopped;
    ActionSlot& a = soldier.slots[kWeaponSlot];
    a.code = kActionRest;
    a.elapsed = 0;
    a.duration = 0;
    return 1;
  }
  const int16_t left = map_TurnToward(hull.direction, hull.wantedDirection, next);
  if (left == 0) return veh_StartStep(soldier, v, mode);
  // Directions run 0 to 127, so 20 is about 56 degrees. A larger turn halts the vehicle first; a
  // smaller one keeps its speed and drive state.
  if (left > 20) {
    v.speed = 0;
    v.driveState = kDriveStopped;
  }
  return veh_TurnMount(soldier, v, 0);
}

// Commander and gunners lay the turret, or the hull mount when there is no turret; the rest of the
// function is for the driver. It returns 0 when nothing was started.
uint8_t team_CrewDuty(SoldierInstance& soldier) {
  TeamInstance* team = TeamOfSoldier(soldier);
  VehicleInstance* vp = team ? team_VehicleOf(*team) : nullptr;
  const VehicleType* type = vp ? veh_TypeOf(*vp) : nullptr;
  if (!vp || !type || vp->condition >= kVehAbandoned) return 0;
  VehicleInstance& v = *vp;
  const uint8_t duty = veh_CrewDutyOf(soldier, v);
  if (duty == kDutyCommand || duty == kDutyLayGun || duty == kDutySecondGunner)
    return veh_LayGun(*team, soldier, v, LayingMount(v));
  if (duty != kDutyDrive) return 0;
  // Tested after the laying duties, so the guns of an immobilised vehicle can still be laid.
  if (v.condition >= kVehImmobilized) return 0;

  // Destination along the route.
  if (!team_AtRouteEnd(*team) && v.stuckCount <= 0) {
    if (team->waypointCount == 0) {
      SetDestination(v, team->destTile, team->destElement);
    } else {
      const int16_t last = int16_t(std::min<int>(team->waypointCount, kTeamWaypoints) - 1);
      int16_t u = soldier.waypoint;
      // The waypoint advances by at most one per call and stops at the last: with 4 points, a
      // passed point 1 becomes 2, while 3 stays 3.
      if (u >= 1 && u <= last && u < last && veh_PassedRoutePoint(v, u)) ++u;
      // Keeps the index valid when the route now has fewer points than the soldier's stored
      // waypoint.
      u = std::clamp<int16_t>(u, 0, last);
      soldier.waypoint = u;
      SetDestination(v, team->waypoints[u].tile, team->waypoints[u].element);
    }
  } else if (!(team_InMoveRange(*team, nullptr, v.destTile, v.destElement) && v.stuckCount <= 0)) {
    // Reached at the route's end when out of range, and on each call while stuck, when the
    // waypoints are ignored. A new defend or hide order holds the vehicle where it stands; other
    // orders aim at the team's destination.
    const int32_t given = team->newOrder.code;
    if (given == kOrderDefendAt || given == kOrderHideAt)
      v.destTile = v.tile, v.destElement = v.element;
    else
      v.destTile = team->destTile, v.destElement = team->destElement;
    v.plannedDirection = -1;
  }

  if (v.tile == v.destTile && v.element == v.destElement) {
    // A vehicle on an intermediate point does not stop here unless stress is 2 or more; otherwise
    // it waits for veh_PassedRoutePoint to move the waypoint on.
    if (team_AtRouteEnd(*team) || StressLevel(*team) >= 2) {
      const uint8_t laid = veh_LayGun(*team, soldier, v, 0);
      v.speed = 0;
      v.driveState = kDriveStopped;
      return laid;
    }
    return 0;
  }
  const int32_t activity = team->currentOrder.code;
  // This turret always points where the hull points, so the driver must turn the hull to lay the
  // gun. He does so only outside move orders, with a target and a threat, and while the gunner is
  // not reloading.
  if (!IsMoveActivity(activity) && type->mounts == 2 && veh_MountKind(*type) == 1) {
    const SoldierInstance* gunner = team_SoldierAt(team->side, team->roles[1]);
    if (gunner && gunner->slots[kWeaponSlot].code != kActionReload && v.threatRating > 0 && v.mounts[1].gunTarget >= 0)
      return veh_LayGun(*team, soldier, v, 0);
  }
  if (veh_MaxSpeed(*type) == 0) return 0;

  const int16_t d = map_PositionDistance(v.tile, int8_t(v.element), v.destTile, int8_t(v.destElement), 0);
  const int32_t gait = team_VehicleGait(*team, d);
  const int16_t dir = map_DirectionBetween(v.tile, int8_t(v.element), int8_t(v.sub[0]), int8_t(v.sub[1]), v.destTile,
                                           int8_t(v.destElement), 5, 5);
  if (v.blocked == 1 && v.plannedDirection >= 0) {
    int16_t t = v.tile;
    uint8_t e = v.element;
    if (map_StepPosition(map_FacingOfDirection(dir), t, e, 1) == 1) {
      // The vehicle may share that tile, so its own mark is taken off while the mask is read and
      // put back after. An empty mask means the way has cleared and the search is repeated.
      map_ClearOccupant(v.tile, int8_t(v.element), 3);
      if (g_mapTiles[size_t(t)].vehicle_mask == 0) v.plannedDirection = -1;
      map_SetOccupant(v.tile, int8_t(v.element), 3, v.side);
    }
  }
  const uint32_t serial = uint32_t(team->currentOrder.serial);
  if (v.plannedDirection < 0) {
    veh_PlanStep(v, dir, gait, v.driveTile, v.driveElement, v.driveSub[0], v.driveSub[1], v.stepTime,
                 v.plannedDirection);
    // A step does not count as success while the vehicle is still on its waiting tile and blocked.
    if (v.stepTime > 0 && (v.waitTile != v.tile || v.blocked == 0)) {
      v.routeSerial = serial;
      v.stuckCount = 0;
      v.retryCount = 0;
    } else if (v.stuckCount >= 5) {
      // Each time stuckCount reaches 5 it starts again from 0. The first three times report result
      // 14, the fourth reports result 3 and clears the retries.
      if (v.retryCount < 3) {
        v.stuckCount = 0;
        ++v.retryCount;
        sim_ReportTeamResult(team, 14);
      } else {
        v.stuckCount = 0;
        v.retryCount = 0;
        sim_ReportTeamResult(team, 3);
      }
    } else if (v.waitTile < 0) {
      v.waitTile = v.tile;
      v.waitElement = v.element;
    }
  }
  const int16_t hullDir = v.mounts[0].direction;
  if (v.plannedDirection >= 0) {
    const bool along = hullDir == v.plannedDirection;
    const bool opposite = hullDir == map_OppositeDirection(v.plannedDirection);
    // Standing room is checked again only when the hull is lined up to move, since other vehicles
    // may have moved while it turned. Failure cancels the step and forces a new search.
    if (along || (opposite && gait != kDriveFast)) {
      FacingSide side = -1;
      const int8_t toward = map_FacingBetween(v.tile, int8_t(v.element), v.driveTile, int8_t(v.driveElement), side);
      if (!veh_CanStandAt(&v, v.driveTile, v.driveElement, toward, nullptr, nullptr)) {
        v.plannedDirection = -1;
        v.stepTime = 0;
      }
    }
  }
  if (v.stepTime > 0) {
    if (v.plannedDirection >= 0 && hullDir == v.plannedDirection) return veh_StartDrive(soldier, v, gait);
    int16_t next = 0;
    const int8_t dirFacing = map_FacingOfDirection(dir);
    const bool watched = (v.scanMasks[0] >> (dirFacing & 7)) & 1;
    // True when the destination lies within 20 units of the rear: with the hull at 0 the rear is
    // 64, so direction 50 counts and 40 does not.
    const bool behind = map_TurnToward(dir, map_OppositeDirection(hullDir), next) <= 20;
    // Backing up saves a turn for a point behind, but not for a long fast move or toward a facing
    // set in the scan mask. On the waiting tile the vehicle reverses regardless.
    if (v.tile == v.waitTile || ((gait != kDriveFast || d < 7) && !watched && behind))
      return veh_StartDrive(soldier, v, kDriveReverse);
    return veh_StartDrive(soldier, v, gait);
  }
  // Storing the serial below makes this message appear once per order, however many calls fail to
  // find a step.
  if (v.routeSerial != serial && team_IsVehicleTeam(*team) && IsMoveActivity(team->newOrder.code)) {
    sim_TeamMessage(team, res_GetString(kTextVehicleNoRoute), 3, 32);
    sim_ReportTeamResult(team, 3);
  }
  v.routeSerial = serial;
  return 0;
}
