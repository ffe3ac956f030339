// Vehicle movement as performed: step times, the drive step with overrun, crushing, bogging and
// speed, hull and turret rotation, ground hazards and the vehicle team's threat evaluation.
#include "gen/ids.h"
#include "sim/veh_move.h"

#include <algorithm>

#include "data/db.h"
#include "map/map.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/fire.h"
#include "sim/sim_effect.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/sol.h"
#include "sim/sol_captive.h"
#include "sim/sol_step.h"
#include "sim/sol_think.h"
#include "sim/team_eval.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/team_status.h"
#include "sim/veh.h"
#include "sim/veh_foot.h"

namespace {
// Carries out vehicle movement and its side effects, and rates the threats around a vehicle.
// veh_StepTime prices a step; veh_Drive then performs it in a fixed order: overrun, change of
// position, crushing, bogging, immobilising, speed, and last the capture check and ground hazards.
// veh_Rotate turns hull or turret in small steps. veh_Evaluate picks the threat direction and
// clears stale gun targets, both of which gun laying reads. Speed, bog state and condition on the
// vehicle link these functions, and explosions from hazards and burning vehicles go through Burst.
inline constexpr int16_t kSharedBlastWeapon = 1;  // pool entry of hazard and vehicle explosions

// A missing element or a cost of 0 counts as 50, so unknown ground is slow but not free. Movement
// classes from 5 up use column 0.
int32_t MoveCost(const ElementType* y, uint8_t moveClass) {
  const int32_t c = y ? y->vehicle_move[moveClass < 5 ? moveClass : 0] : 0;
  return c == 0 ? 50 : c;
}

const TeamType* TeamTypeOf(const TeamInstance& team) { return g_units.Team(team.side, team.body.teamType); }

// The call that marks disturbed ground (and clears a hazard there).
void DisturbGround(int16_t tile, uint8_t element) {
  sim_AddTileEffect(tile, element, -1, 255, sim_BattleClock(), 0, 0, 0, 0, 0, 1, 0);
}

void Burst(int16_t weapon, uint8_t kind, int16_t tile, uint8_t element, int32_t targetKind) {
  BarrageImpact impact;
  impact.weapon = weapon;
  impact.range = 0;
  impact.ammoKind = kind;
  impact.facing = 9;
  impact.tile = tile;
  impact.element = element;
  impact.targetKind = targetKind;
  impact.time = sim_BattleClock();
  impact.messageFlag = 1;
  fire_Impact(impact);
}

void PostText(TeamInstance& team, int32_t text, int32_t colourClass, int32_t cue) {
  sim_TeamMessage(&team, res_GetString(text), colourClass, cue);
}

}  // namespace

// Starts from the ground cost ahead, adds the climb, scales by speed and then adds flat delays. A
// result of 0 means the step is impossible; a possible step is never below 4, so the two cannot be
// confused.
int32_t veh_StepTime(VehicleInstance& v, int16_t tile, uint8_t element, int facing) {
  const VehicleType* type = veh_TypeOf(v);
  if (!type || facing < 0 || facing > 7) return 0;
  if (!veh_CanStandAt(&v, tile, element, int8_t(facing), nullptr, nullptr)) return 0;
  int16_t ft = tile, rt = tile, lt = tile;
  uint8_t fe = element, re = element, le = element;
  if (!veh_StepElement(facing, ft, fe) || !veh_StepElement(veh_TurnOnce(facing, 1), rt, re) ||
      !veh_StepElement(veh_TurnOnce(facing, 0), lt, le))
    return 0;
  const uint8_t m = type->movementClass;
  const ElementType* front = veh_ElementTypeAt(ft, fe);
  // The element straight ahead counts double against its two neighbours: with 10 on the right, 8
  // ahead and 14 on the left the cost is (10 + 16 + 14) / 4 = 10.
  int32_t cost =
      (MoveCost(veh_ElementTypeAt(rt, re), m) + 2 * MoveCost(front, m) + MoveCost(veh_ElementTypeAt(lt, le), m)) / 4;
  // Compares the element beyond the step with the one the vehicle stands on now. Only climbing
  // costs extra, and flag 0x04 on the front element waives it.
  const int32_t rise = int32_t(map_ElementTop(ft, int8_t(fe))) - int32_t(map_ElementTop(v.tile, int8_t(v.element)));
  if (rise > 0 && !(front && (front->flags2 & 0x04))) cost += rise;
  // Three times the mobility is the least speed assumed, so a standing vehicle can still be
  // priced. A cost of 10 takes 10 * 200 / 60 = 33 ticks at speed 60, and 66 from a standstill with
  // mobility 10.
  const int32_t s = 3 * type->mobility;
  if (v.speed > s && v.speed > 0) {  // (a negative mobility must not divide by a speed of 0)
    cost = cost * 200 / v.speed;
  } else {
    if (type->mobility < 1) return 0;
    cost = cost * 200 / s;
  }
  if (cost < 2)
    cost = 2;
  else if (cost > 999)
    cost = 900;
  // The tile effect and bogging are added after the clamp, so they lengthen even the slowest step.
  cost += map_TileEffectLevel(tile) / 16;
  if (v.bogState == 1 || v.bogState == 2) cost += 10 * v.bogState;
  const TeamInstance* team = veh_TeamOf(v);
  const TeamType* tt = team ? TeamTypeOf(*team) : nullptr;
  // Looks at the tile being left, not the one entered: a clearing team needs at least 30 ticks to
  // get off hazardous ground.
  if (tt && tt->hazardClearing == 1 && v.tile >= 0 && size_t(v.tile) < g_mapTiles.size() &&
      g_mapTiles[size_t(v.tile)].hazardous)
    cost = std::max(cost, 30);
  return std::max(cost, 4);
}

// First gives the soldier a chance to run out of the way and, if that fails, reports a deadly hit
// to his team. Returns 0 when nobody is there, when the element has flag 0x10, or when he gets
// away.
int16_t veh_Overrun(VehicleInstance& v, int16_t tile, uint8_t element) {
  const ElementType* y = veh_ElementTypeAt(tile, element);
  if (!y || (y->flags & 0x10)) return 0;
  SoldierInstance* x = sol_FindAt(tile, element);
  if (!x) return 0;
  // A captive, a vehicle in bog state 1 or a speed below 30 gives the chance to escape without a
  // roll; otherwise greater experience makes it likelier.
  if (x->state == kSoldierCaptive || v.bogState == 1 || v.speed < 30 || COM_Roll1To511() <= x->body.experience) {
    FacingSide side = -1;
    // The facing runs from the vehicle to the soldier, so he flees straight on ahead of it. If
    // there is no such facing, a random one is taken.
    int8_t away = map_FacingBetween(v.tile, int8_t(v.element), tile, int8_t(element), side);
    if (away < 0 || away > 7) away = int8_t(rnd_Next() % 8);
    int16_t jt = tile;
    uint8_t je = element;
    if (veh_StepElement(away, jt, je)) {
      uint8_t stance = 0;
      int32_t values = 0;
      // Only a step he can really make saves him; otherwise control falls through to the hit
      // below.
      if (sol_StepTime(*x, kActionRun, jt, je, stance, values) != 0) {
        ActionSlot& a = x->slots[kBodySlot];
        a.code = kActionRun;
        a.targetTile = jt;
        a.targetElement = je;
        a.targetFacing = uint8_t(away);
        a.duration = 1;
        a.elapsed = 0;
        ++a.steps;
        return 0;
      }
    }
  }
  TeamInstance* xt = x->team >= 0 && size_t(x->team) < g_units.teams[x->side].size()
                         ? &g_units.teams[x->side][size_t(x->team)]
                         : nullptr;
  if (!xt) return 0;
  // The result is 1 or 0, not a graded damage; veh_Drive doubles it for the driver's tally.
  const int16_t damage = int16_t(team_OnMemberHit(*xt, *x, kDead, 3) ? 1 : 0);
  sim_PlaySoundCue(45, xt);
  return damage;
}

// Handles one hazard element, either under a track or, for a careful clearing team, two elements
// ahead of the given position. Clearing gives up when that point cannot be reached.
void veh_TrackHazard(TeamInstance& team, uint8_t careful, int facing, int16_t tile, uint8_t element) {
  const TeamType* tt = TeamTypeOf(team);
  int16_t t = tile;
  uint8_t e = element;
  const bool clearing = tt && tt->hazardClearing == 1 && careful;
  if (clearing && (!veh_StepElement(facing, t, e) || !veh_StepElement(facing, t, e))) return;
  const ElementType* y = veh_ElementTypeAt(t, e);
  if (!y || !(y->flags2 & 0x08)) return;
  // One hazard in three goes off and the others are only disturbed. Clearing always sets off HE;
  // without it a second roll picks HE twice as often as SP, so overall 2 in 9 give HE and 1 in 9
  // SP.
  if (rnd_Next() % 3 == 0) {
    if (clearing) {
      Burst(kSharedBlastWeapon, kAmmoHE, t, e, 1);
    } else {
      const uint8_t kind = rnd_Next() % 3 != 0 ? kAmmoHE : kAmmoSP;
      Burst(kSharedBlastWeapon, kind, t, e, 1);
      team.hazardMessage = 0;
    }
    return;
  }
  DisturbGround(t, e);
}

// Foot teams are checked on their own element, vehicles and guns on the elements beside the hull.
// A careful foot team either clears the hazard or passes it unharmed; a careless one sets it off
// one time in three.
void veh_TerrainHazards(TeamInstance& team, uint8_t careful, int facing, int16_t tile, uint8_t element) {
  if (!team_IsVehicleOrGunTeam(team)) {
    const ElementType* y = veh_ElementTypeAt(tile, element);
    if (!y || !(y->flags2 & 0x08)) return;
    const TeamType* tt = TeamTypeOf(team);
    if (tt && tt->hazardClearing == 1 && careful) {
      DisturbGround(tile, element);
      return;
    }
    if (careful) return;
    if (rnd_Next() % 3 != 0) return;
    Burst(kSharedBlastWeapon, kAmmoHE, tile, element, 2);
    // The flag keeps the message from being repeated at each further explosion.
    if (team.hazardMessage == 0) {
      PostText(team, kTextHazard, 1, 42);
      team.hazardMessage = 1;
    }
    return;
  }
  const TeamType* tt = TeamTypeOf(team);
  // A clearing team also probes along its centre line, ahead of the two tracks.
  if (tt && tt->hazardClearing == 1) veh_TrackHazard(team, careful, facing, tile, element);
  for (int i = 0; i < 2; ++i) {
    int16_t t = tile;
    uint8_t e = element;
    // Two single turns to the same side make a right angle, which gives the element to the left or
    // right of the hull.
    if (veh_StepElement(veh_TurnOnce(veh_TurnOnce(facing, i == 0 ? 0 : 1), i == 0 ? 0 : 1), t, e))
      veh_TrackHazard(team, careful, facing, t, e);
  }
}

void veh_Drive(GameRecord& record, SoldierInstance& driver, VehicleInstance& v) {
  TeamInstance* team = veh_TeamOf(v);
  const VehicleType* type = veh_TypeOf(v);
  if (!team || !type) return;
  // hf is where the hull points and f where the step leads. Tracks and hazards go by hf, the
  // standing test by f.
  const int8_t hf = map_FacingOfDirection(v.mounts[0].direction);
  FacingSide side = -1;
  int8_t f = map_FacingBetween(v.tile, int8_t(v.element), v.driveTile, int8_t(v.driveElement), side);
  bool enter = veh_CanStandAt(&v, v.driveTile, v.driveElement, f, nullptr, nullptr);
  if (!enter) {
    // If the vehicle cannot stand facing along the step, the hull's wanted direction gets a second
    // try before the vehicle is halted.
    f = map_FacingOfDirection(v.mounts[0].wantedDirection);
    enter = veh_CanStandAt(&v, v.driveTile, v.driveElement, f, nullptr, nullptr);
  }
  if (!enter) {
    v.speed = 0;
  } else {
    // Soldiers of the other side in the way.
    for (int k = -1; k < 8; ++k) {
      // Here k = -1 is the drive target itself and 0 to 7 are its neighbours, so up to nine
      // elements are swept.
      int16_t t = v.driveTile;
      uint8_t e = v.driveElement;
      if (k >= 0 && !veh_StepElement(k, t, e)) continue;
      const int32_t occ = map_ElementOccupancy(t, int8_t(e), -1, -1, 0);
      if ((occ != 1 && occ != 2) || map_OccupantSide(t, int8_t(e)) == (v.side == 1)) continue;
      const SoldierInstance* victim = sol_FindAt(t, e);
      // The state is read before the overrun, which may change it, so that the tally is chosen by
      // what the victim was doing beforehand.
      const int32_t state = victim ? victim->state : 0;
      const int tally = (state == 1 || state == 3 || state == 4 || state == 5) ? 4 : 3;
      driver.tallies[tally] = int16_t(driver.tallies[tally] + 2 * veh_Overrun(v, t, e));
    }
    // Must come before the position is overwritten, because it needs the old tile and element as
    // the place to vacate.
    map_MoveOccupant(v.driveTile, int8_t(v.driveElement), v.tile, int8_t(v.element), 0, 3, v.side);
    v.prevTile = v.tile;
    v.prevElement = v.element;
    v.tile = v.driveTile;
    v.element = v.driveElement;
    v.sub[0] = v.driveSub[0];
    v.sub[1] = v.driveSub[1];
    // The step is done: the planned direction goes, so the driver plans the next one.
    v.driveStep = -1;
    v.plannedDirection = -1;
    int16_t lt = v.tile, rt = v.tile;
    uint8_t le = v.element, re = v.element;
    const bool leftOk = veh_StepElement(veh_TurnOnce(veh_TurnOnce(hf, 0), 0), lt, le);
    const bool rightOk = veh_StepElement(veh_TurnOnce(veh_TurnOnce(hf, 1), 1), rt, re);
    const ElementType* here = veh_ElementTypeAt(v.tile, v.element);
    const ElementType* left = leftOk ? veh_ElementTypeAt(lt, le) : nullptr;
    const ElementType* right = rightOk ? veh_ElementTypeAt(rt, re) : nullptr;
    const int16_t hereId = map_ElementTypeAt(v.tile, v.element);
    // Crushing is considered only on these three element types. Flag 0x20 under the hull counts
    // for vehicle teams alone, while on either side it counts for gun teams too.
    if (here && (hereId == 112 || hereId == 9 || hereId == 54)) {
      const bool crush = (team_IsVehicleTeam(*team) && (here->flags & 0x20)) || (left && (left->flags & 0x20)) ||
                         (right && (right->flags & 0x20));
      if (crush) {
        DisturbGround(v.tile, v.element);
        // Only a crushed form that exists in the element table replaces an element.
        if (left && map_ElementTypeOf(left->replace_type))
          g_mapTiles[size_t(lt)].element_types[le] = left->replace_type;
        if (right && map_ElementTypeOf(right->replace_type))
          g_mapTiles[size_t(rt)].element_types[re] = right->replace_type;
        // The tiles are analysed after the replacement so that the new elements are seen, and a
        // tile shared by both sides is not done twice.
        if (leftOk) map_AnalyseTile(lt, 0, 0);
        if (rightOk && rt != lt) map_AnalyseTile(rt, 0, 0);
      }
    }
    // Bogging; a resistance of 6 or more never bogs.
    const int32_t resistance = type->bogResistance;
    // Rough costs of the three elements add up. With a sum of 40 and a resistance of 2, five rolls
    // in 128 ease the bogging by one state; failing that, a second roll below 40 / 4 = 10 worsens
    // it. The test for a resistance below 6 must precede the division.
    const int32_t b = (here ? here->rough_cost : 0) + (left ? left->rough_cost : 0) + (right ? right->rough_cost : 0);
    if (b == 0 || rnd_Next() % 128 <= 6 - resistance) {
      if (v.bogState == 1)
        v.bogState = 0;
      else if (v.bogState == 2)
        v.bogState = 1;
    } else if (resistance < 6 && rnd_Next() % 128 < b / (6 - resistance) && v.bogState != 2) {
      if (v.bogState == 1) {
        v.bogState = 2;
        // Only the second state is reported; the first slows the vehicle silently.
        PostText(*team, kTextBogged, 3, hereId == 76 ? 31 : 30);
      } else if (v.bogState == 0) {
        v.bogState = 1;
      }
    }
    // The element underneath counts double. Costs of 20, 30 and 20 give 100, so for movement class
    // 4 the vehicle is stopped when the roll plus 2 is below 25, that is on 23 rolls in 128.
    const int32_t t =
        (right ? right->obstacle_cost : 0) + 2 * (here ? here->obstacle_cost : 0) + (left ? left->obstacle_cost : 0);
    if (rnd_Next() % 128 + type->movementClass / 2 < t / 4) {
      v.condition |= kVehImmobilized;
      v.bogState = 3;
      // The negative speed survives the braking below, which touches only speeds from 0 up.
      v.speed = -1;
      v.driveState = kDriveStopped;
      if (type->movementClass == 4)
        PostText(*team, kTextImmobilisedTracks, 2, 33);
      else
        PostText(*team, kTextImmobilisedGround, 2, 34);
    }
    // Speed.
    const int32_t top = type->topSpeed, mob = type->mobility;
    if (v.driveState == kDriveStopped) {
      // Braking takes off a quarter of the top speed per step and ends at 0.
      if (v.speed >= 0) v.speed = int16_t(std::max(0, v.speed - (top >> 2)));
    } else if (top > 0) {
      // The divisor sets the share of top speed aimed at. With a top speed of 160, normal driving
      // aims at 80 and careful driving at 40; fast driving reaches 160 only where the ground costs
      // 10 or less.
      int32_t k = 4;
      if (v.driveState == kDriveNormal)
        k = 2;
      else if (v.driveState == kDriveFast)
        k = MoveCost(here, type->movementClass) > 10 ? 2 : 1;
      else if (team_IsGunTeam(*team))
        k = 3;
      int32_t target = top / k;
      if (v.driveState == kDriveCareful) target = std::min(target, 50);
      if (v.speed < target) {
        // Starts at once from the same least speed that veh_StepTime assumes.
        if (v.speed < 3 * mob) {
          v.speed = int16_t(3 * mob);
        } else {
          // Gains shrink as the speed nears the top, and steps shorter than 10 ticks earn only a
          // share. With top 100, speed 40 and mobility 10, q is 6, and a step of 5 ticks adds 3.
          const int32_t q = (top - v.speed) * mob / top;
          const float share = std::min(1.0f, 0.1f * float(driver.slots[kWeaponSlot].duration));
          v.speed = int16_t(v.speed + int32_t(float(q) * share));
        }
        v.speed = int16_t(std::min<int32_t>(v.speed, target));
      } else {
        v.speed = int16_t(target);
      }
    }
    veh_Think(v);
    team_UpdatePosition(*team);
    const int32_t order = team->currentOrder.code;
    // The team leaves only if its order is a move that ends at a permitted exit tile, the vehicle
    // is within 5 of it and the route is finished.
    if (team_CanRoutOffMapAt(*team, team->destTile) &&
        map_PositionDistance(v.tile, int8_t(v.element), team->destTile, int8_t(team->destElement), 0) <= 5 &&
        (order == kOrderMoveTo || order == kOrderRunTo || order == kOrderSneakTo) && team_AtRouteEnd(*team))
      team_LeaveMap(*team);
  }
  // The capture check and the hazards run even when the vehicle could not enter its target.
  team_CheckLocationCapture(record, *team);
  // Only reversing counts as careless, so a clearing team does not clear ahead while backing up.
  veh_TerrainHazards(*team, v.driveState != kDriveReverse ? 1 : 0, hf, v.tile, v.element);
}

void veh_Rotate(VehicleInstance& v, SoldierInstance& member) {
  const VehicleType* type = veh_TypeOf(v);
  if (!type) return;
  const uint8_t role = veh_CrewDutyOf(member, v);
  // In a two-mount vehicle these three duties turn the turret; other members, such as the driver,
  // turn the hull.
  const int m = type->mounts == 2 && (role == kDutyCommand || role == kDutyLayGun || role == kDutySecondGunner) ? 1 : 0;
  InstanceMount& mount = v.mounts[m];
  int16_t next = 0;
  // d is the whole turn still to go, of which one call makes at most 8: a turn of 20 takes 8, 8
  // and 4.
  const int16_t d = map_TurnToward(mount.direction, mount.wantedDirection, next);
  const int16_t moved =
      map_AddDirection(mount.direction, std::min<int16_t>(d, 8), map_TurnSense(mount.direction, mount.wantedDirection));
  veh_SetMountDirection(v, m, moved, 0);
  const TeamInstance* team = veh_TeamOf(v);
  // A sharp hull turn, with more than 20 units still to go, churns the ground and costs all speed.
  if (m == 0 && team && team_IsVehicleTeam(*team) && d > 20) {
    DisturbGround(v.tile, v.element);
    v.speed = 0;
  }
  veh_Think(v);
}

// A target tile of 0xFFFF or a negative target team means none; a single active member with either
// kind of target is enough.
bool team_HasTarget(const TeamInstance& team) {
  if (team.side > 1) return false;
  uint8_t cursor = 0;
  while (const SoldierInstance* s = team_NextActiveMember(team, cursor))
    if (s->fire.targetTeam >= 0 || s->fire.targetTile != 0xFFFF) return true;
  return false;
}

void team_LeaveMap(TeamInstance& team) {
  for (int i = 0; i < kTeamMemberSlots; ++i) {
    SoldierInstance* s = team_SoldierAt(team.side, team.body.members[i]);
    // Members who have already left or been removed are skipped, so they do not leave twice.
    if (s && s->state != kSoldierLeftMap && s->state != kSoldierRemoved) sol_LeaveBattle(*s);
  }
}

// Rebuilds the threat from scratch on each call, then refreshes the scan masks and gun targets,
// and finally rolls for the fate of a burning vehicle.
void veh_Evaluate(TeamInstance& team) {
  VehicleInstance* vp = team_VehicleOf(team);
  if (!vp || team.side > 1) return;
  VehicleInstance& v = *vp;
  const int16_t oldDirection = v.threatDirection;
  v.threatRating = 0;
  v.threatDirection = -1;
  const uint8_t enemySide = uint8_t(1 - team.side);
  for (TeamInstance& u : g_units.teams[enemySide]) {
    if (team_IsOutOfAction(u)) continue;
    const TeamAwarenessEnemy* seen = sim_AwarenessOf(team.side, team.index, u.index);
    if (!seen || !seen->seen) continue;
    if (team_ThreatRating(u, nullptr, team, seen->distance, 1, -1, 0, nullptr, -1) <= 0) continue;
    const TeamType* ut = TeamTypeOf(u);
    const bool linked = u.currentOrder.targetTeam == team.index && u.currentOrder.targetSide == team.side;
    // An enemy that targets this team counts double, so a value of 30 aimed at it beats 50 aimed
    // elsewhere. On equal weight the first one found is kept.
    const int32_t w = (ut ? ut->value : 0) * (linked ? 2 : 1);
    if (w > v.threatRating) {
      v.threatRating = w;
      v.threatDirection = map_DirectionBetween(v.tile, int8_t(v.element), int8_t(v.sub[0]), int8_t(v.sub[1]), u.tile,
                                               int8_t(u.element), 5, 5);
      v.targeted = linked ? 1 : 0;
    }
  }
  // With no rated enemy in sight, the direction of incoming fire stands in for the threat.
  if (v.threatDirection < 0 && team.underFire != 0)
    v.threatDirection = int16_t(map_FacingFromMask(team.underFire, team.side) * 16);
  // The turret is unsettled only by a real change of direction, which is why the old one was saved
  // before the reset.
  if (v.threatDirection != oldDirection) v.turretSettled = 0;
  v.scanMasks[0] = team_WatchMask(team, nullptr, 1);
  v.scanMasks[1] = team_WatchMask(team, nullptr, 0);
  // Without targets or a fire order, old gun targets would keep winning in veh_LayGun, so both are
  // cleared.
  if (!team_HasTarget(team) && team.currentOrder.code != kOrderAttack && team.currentOrder.code != kOrderSmokeAt)
    v.mounts[0].gunTarget = v.mounts[1].gunTarget = -1;
  const bool burning = (v.condition & kVehBurning) && !(v.condition & (kVehDestroyed | kVehExploded));
  if (!burning) return;
  // A burning vehicle blows up with a chance of 1 in 100 per evaluation.
  if (rnd_Next() % 100 == 1) {
    veh_ApplyDamage(v, 0, kDamageExplode, 1);
    const VehicleType* type = veh_TypeOf(v);
    int16_t weapon = kSharedBlastWeapon;
    // The vehicle's own main gun shapes the explosion if the type names no explosion weapon and
    // the gun's HE has a tile effect; otherwise the shared weapon is used.
    if (type && type->explosionWeapon == 0 && type->mainMount < 2 && type->mainGun < 3) {
      const int16_t main = v.mounts[type->mainMount].weapons[type->mainGun];
      const WeaponInstance* w =
          main >= 0 && size_t(main) < g_units.weapons.size() ? &g_units.weapons[size_t(main)] : nullptr;
      const WeaponType* wt = w ? g_units.Weapon(w->weaponType) : nullptr;
      if (wt && wt->tileEffect[kAmmoHE] != -1) weapon = main;
    }
    Burst(weapon, kAmmoHE, team.tile, team.element, 2);
  }
  // The burning bit is tested again because the explosion above may have changed the condition.
  // Burning out is rare, 1 in 10000 per evaluation.
  if (rnd_Next() % 10000 == 0 && (v.condition & kVehBurning)) {
    v.condition = uint8_t((v.condition & ~kVehBurning) | kVehBurnedOut);
    veh_ApplyDamage(v, 0, 64, 1);
  }
}
