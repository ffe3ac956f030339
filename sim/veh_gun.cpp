// Gun laying and mount turning by the crew of a gun or vehicle team, and the station hatches.
#include "sim/veh_gun.h"

#include <algorithm>

#include "data/db.h"
#include "map/map.h"
#include "sim/sol_think.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_state.h"
#include "sim/veh.h"

namespace {

// Turns the guns of a vehicle or gun team and decides which crew stations are exposed. veh_LayGun
// picks a wanted direction for hull or turret from gun targets, orders and threats, and passes it
// to veh_TurnMount, which writes a timed rotate action into the soldier's weapon slot.
// veh_SetHatch works separately from duty, order and local danger, with veh_HatchForWeapon as its
// fallback. Both halves share state on the vehicle: hull and turret read each other's directions,
// and some stations copy another station's exposure, so the order in which crew members are
// handled matters.
bool Busy(const SoldierInstance* s, std::initializer_list<int32_t> codes) {
  if (!s) return false;
  const int32_t code = s->slots[kWeaponSlot].code;
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The team's ordered facing counts for a fresh Defend at or Hide at order.
bool FreshHoldFacing(const TeamInstance& team) {
  const TeamStateExtra* extra = team_Extra(team);
  const int32_t given = team.newOrder.code;
  return team.markByte != 255 && extra && extra->orderIssued == 1 && (given == kOrderDefendAt || given == kOrderHideAt);
}

// A full circle is 128 direction units, so one facing is 16 of them: facing 3 gives 48. The mask
// wraps values outside 0 to 7, so 8 gives 0.
int16_t FacingDirection(int facing) { return int16_t((facing & 7) * 16); }

// Suppression is kept per block of 3 by 3 tiles. With 30 columns, tile 100 lies in row 3, column
// 10, which gives block 3 / 3 * 10 + 10 / 3 = 13. Bad tiles, sides or maps yield 0, which counts
// as no danger.
int32_t BlockDanger(const TeamInstance& team) {
  const int32_t columns = g_mapHeader.columns;
  if (columns < 3 || team.tile < 0 || team.tile >= g_mapHeader.tileCount || team.side > 1) return 0;
  const int32_t block = (team.tile / columns) / 3 * (columns / 3) + (team.tile % columns) / 3;
  if (block < 0 || size_t(block) >= g_mapBlocks.size()) return 0;
  return g_mapBlocks[size_t(block)].suppression[team.side];
}

}  // namespace

uint8_t veh_TurnMount(SoldierInstance& soldier, VehicleInstance& v, int m) {
  const VehicleType* type = veh_TypeOf(v);
  TeamInstance* team = veh_TeamOf(v);
  if (!type || !team || m < 0 || m > 1) return 0;
  const bool turreted = type->mounts == 2;
  // Turning the hull would carry the turret off its aim, so the hull waits while the gunner turns,
  // aims or fires.
  if (m == 0 && turreted && Busy(team_SoldierAt(team->side, team->roles[1]), {kActionTurning, kActionAim, kActionFire}))
    return 0;
  int16_t next = 0;
  InstanceMount& hull = v.mounts[0];
  InstanceMount& turret = v.mounts[1];
  const int16_t h = std::min<int16_t>(8, map_TurnToward(hull.direction, hull.wantedDirection, next));
  int16_t t = std::min<int16_t>(8, map_TurnToward(turret.direction, turret.wantedDirection, next));
  // The driver is already rotating the hull, which carries the turret along by h. The turret is
  // credited with that step first and its remaining turn measured again, so it may need no action
  // of its own. This new value has no cap of 8, hence the cap below.
  if (m == 1 && h > 0 && Busy(veh_CrewAt(v, kDriverStation), {kActionRotate})) {
    turret.direction = map_AddDirection(turret.direction, h, map_TurnSense(hull.direction, hull.wantedDirection));
    t = map_TurnToward(turret.direction, turret.wantedDirection, next);
    if (t == 0) return 0;
  }
  const int16_t turn = m == 0 ? h : t;
  uint8_t result = 0;
  if (turn > 0) {
    const int32_t capped = std::min<int32_t>(turn, 8);
    // The mount's turn time is for 8 units, so a turn of 4 takes half of it.
    int32_t duration = capped * veh_MountTurnTime(*type, m) / 8;
    // A moving vehicle turns its hull at two units per tick: 8 units take 4 ticks, and a turn of 1
    // is raised from 0 to 1.
    if (m == 0 && v.driveState != kDriveStopped) duration = std::max<int32_t>(1, h / 2);
    if (team_IsGunTeam(*team)) {
      // A gun without a fit man at the driver station takes twice as long; with one, small turns
      // cost 3 ticks per unit, so 5 units take 15.
      if (!veh_StationFit(v, kDriverStation))
        duration *= 2;
      else if (turn < 6)
        duration = 3 * turn;
    }
    ActionSlot& a = soldier.slots[kWeaponSlot];
    a.code = kActionRotate;
    a.elapsed = 0;
    a.duration = duration;
    a.targetTile = v.tile;
    a.targetElement = v.element;
    a.targetFacing = uint8_t(map_FacingOfDirection(v.mounts[m].wantedDirection));
    ++a.steps;
    veh_SetMountDirection(v, m, v.mounts[m].wantedDirection, 1);
    if (team_IsGunTeam(*team)) veh_GunCrewState(v, kGunMoving, duration);
    result = 1;
  }
  // A direction planned under an earlier order must not steer the turret under the new one. This
  // runs even when no turn was started.
  if (v.routeSerial != uint32_t(team->currentOrder.serial)) v.plannedDirection = -1;
  return result;
}

uint8_t veh_LayGun(TeamInstance& team, SoldierInstance& soldier, VehicleInstance& v, int m) {
  const VehicleType* type = veh_TypeOf(v);
  if (!type || m < 0 || m > 1 || veh_LayingKind(*type, m) != 2) return 0;
  InstanceMount& hull = v.mounts[0];
  InstanceMount& turret = v.mounts[1];
  // The hull of a turreted vehicle has its own rules, so that it supports the turret's work and
  // does not disturb it.
  if (m == 0 && type->mounts == 2 && veh_MountKind(*type) == 2) {
    if (v.condition & kVehImmobilized) return 0;
    if (Busy(veh_CrewAt(v, 2), {kActionAim, kActionFire, kActionLoad, kActionReload})) {
      hull.wantedDirection = hull.direction;
    } else if (turret.direction == turret.wantedDirection || turret.gunTarget < 0) {
      // The turret has arrived or has no gun target, so the hull may now swing: toward the threat
      // first, then the attack target, the ordered facing and last the team's facing.
      if (v.threatDirection >= 0)
        hull.wantedDirection = v.threatDirection;
      else if (hull.gunTarget >= 0 && team.newOrder.code == kOrderAttack)
        hull.wantedDirection = hull.gunTarget;
      else if (FreshHoldFacing(team))
        hull.wantedDirection = FacingDirection(team.markByte);
      else
        hull.wantedDirection = FacingDirection(team.facing);
    } else {
      hull.wantedDirection = hull.direction;  // the turret is still turning toward its ordered direction
    }
    return veh_TurnMount(soldier, v, 0);
  }
  InstanceMount& mount = v.mounts[m];
  // The first source that applies wins, from the most specific (a gun target) to the most general
  // (the team's facing). Travel direction and the current enemy team count for the turret only.
  int16_t target = -1;
  const TeamOrder& activity = team.currentOrder;
  if (mount.gunTarget >= 0)
    target = mount.gunTarget;
  else if (turret.gunTarget >= 0)
    target = turret.gunTarget;
  else if (activity.code == kOrderAttack && activity.tile >= 0)
    target = map_DirectionBetween(v.tile, int8_t(v.element), int8_t(v.sub[0]), int8_t(v.sub[1]), activity.tile,
                                  int8_t(activity.element), 5, 5);
  else if (v.threatDirection >= 0)
    target = v.threatDirection;
  else if (m == 1 && v.plannedDirection >= 0)
    target = v.driveState == kDriveReverse ? map_OppositeDirection(v.plannedDirection) : v.plannedDirection;
  else if (FreshHoldFacing(team))
    target = FacingDirection(team.markByte);
  else if (team.underFire != 0)
    target = FacingDirection(map_FacingFromMask(team.underFire, team.side));
  else if (const TeamInstance* enemy = m == 1 ? team_CurrentTargetTeam(team) : nullptr; enemy && enemy->tile >= 0)
    target = map_DirectionBetween(v.tile, int8_t(v.element), int8_t(v.sub[0]), int8_t(v.sub[1]), enemy->tile,
                                  int8_t(enemy->element), 5, 5);
  else
    target = FacingDirection(team.facing);
  // Without a valid direction the mount keeps its earlier wanted direction and still turns toward
  // that.
  if (target >= 0 && target < 128) mount.wantedDirection = target;
  return veh_TurnMount(soldier, v, m);
}

void veh_HatchForWeapon(SoldierInstance& soldier, int station, VehicleInstance& v) {
  if (station < 0 || station >= kCrewStations) return;
  v.crewExposed[station] = 0;
  const VehicleType* type = veh_TypeOf(v);
  if (!type) return;
  for (int slot = 0; slot < 3; ++slot) {
    // Slots without a valid weapon are skipped; the first valid one decides alone, because the
    // loop returns after it.
    const int16_t w = soldier.weapons[slot];
    if (w < 0 || size_t(w) >= g_units.weapons.size()) continue;
    const WeaponInstance& weapon = g_units.weapons[size_t(w)];
    // A weapon that is not mounted carries 255 for mount and gun, so these limits also keep it
    // from being looked up in the type.
    if (weapon.vehicle == v.index && weapon.mount < 2 && weapon.gun < 3 &&
        (veh_GunExposed(*type, weapon.mount, weapon.gun) == 1 || veh_MountEnclosure(*type, weapon.mount) == 0))
      v.crewExposed[station] = 1;
    return;
  }
}

void veh_SetHatch(SoldierInstance& soldier) {
  const TeamInstance* team =
      soldier.side <= 1 && soldier.team >= 0 && size_t(soldier.team) < g_units.teams[soldier.side].size()
          ? &g_units.teams[soldier.side][size_t(soldier.team)]
          : nullptr;
  VehicleInstance* v = team ? team_VehicleOf(*team) : nullptr;
  if (!v) return;
  const uint8_t station = veh_CrewStation(soldier, *v);
  if (station >= kCrewStations) return;
  const uint8_t duty = veh_CrewDutyOf(soldier, *v);
  const int32_t danger = BlockDanger(*team);
  uint8_t& hatch = v->crewExposed[station];
  const VehicleType* type = veh_TypeOf(*v);
  // Tested before the hide and sneak orders, so these crews stay exposed even under them.
  if (team_IsGunTeam(*team) || (type && type->mounts == 1 && veh_MountProtection(*type, 0) == 0)) {
    hatch = 1;
    return;
  }
  const int32_t activity = team->currentOrder.code;
  if (activity == kOrderHideAt || activity == kOrderSneakTo) {
    hatch = 0;
    return;
  }
  const bool good = soldier.condition == kCondGood;
  switch (duty) {
    case kDutySecondGunner:
      // Copies station 2 as it stands now, so a later change there shows only at the next call.
      hatch = v->crewExposed[2];
      break;
    case kDutyLayGun:
      if (good)
        veh_HatchForWeapon(soldier, station, *v);
      else
        hatch = 0;
      break;
    case kDutyDrive:
      // A danger of 20 still allows an open hatch; 21 closes it.
      if (danger > 20 || !good)
        hatch = 0;
      else if (v->driveState != kDriveStopped && activity != kOrderAttack)
        hatch = 1;
      else
        veh_HatchForWeapon(soldier, station, *v);
      break;
    case kDutyCommand:
      if (danger > 20 || !good)
        hatch = 0;
      else if (v->crewExposed[kDriverStation] == 1 && activity != kOrderAttack)
        hatch = 1;
      else
        veh_HatchForWeapon(soldier, station, *v);
      break;
    default:
      if (danger <= 20 && good)
        veh_HatchForWeapon(soldier, station, *v);
      else
        hatch = 0;
      break;
  }
}
