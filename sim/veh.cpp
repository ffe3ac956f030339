// Vehicles in battle: protection and cover per direction, crew seats and the gun crew, crew duties,
// facing classes and armour, the damage model, mount turning, weapon values and the aircraft choice.
#include "sim/veh.h"

#include <algorithm>

#include "data/db.h"
#include "data/roster.h"
#include "data/roster_types.h"
#include "map/map.h"
#include "map/map_sim.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/sim.h"
#include "sim/sim_effect.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/sol_choice.h"
#include "sim/sol_exposure.h"
#include "sim/sol_think.h"
#include "sim/team_member.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_state.h"
#include "sim/team_status.h"
#include "sim/veh_foot.h"
#include "sim/wpn.h"

namespace {

// An unknown type counts as having no turret, so callers may pass null.
bool TwoMounts(const VehicleType* t) { return t && t->mounts == 2; }

// These stations sit in the turret only if the type has two mounts; callers test that separately.
bool TurretStation(int station) { return station == 0 || station == 2 || station == 3; }

// A negative index marks an empty weapon slot and gives null, so callers can pass slot values
// unchecked.
WeaponInstance* WeaponAt(int16_t index) {
  if (index < 0 || size_t(index) >= g_units.weapons.size()) return nullptr;
  return &g_units.weapons[size_t(index)];
}

// Mounts whose weapon slots count: the type's mounts in use, at most two.
int MountsInUse(const VehicleType* t) { return t ? std::min<int>(t->mounts, 2) : 0; }

int16_t ElementTypeIdAt(int16_t tile, uint8_t element) { return map_ElementTypeAt(tile, element); }

}  // namespace

// ---- Small geometry ----

int8_t veh_TurnOnce(int f, uint8_t clockwise) {
  FacingSide s = -1;
  return map_TurnFacing(int8_t(f), s, clockwise);
}

// Mount 0 is the hull, so its direction gives the facing of the whole vehicle.
int8_t veh_HullFacing(const VehicleInstance& v) { return map_FacingOfDirection(v.mounts[0].direction); }

// Steps on copies, so the caller's position is unchanged when the step fails.
bool veh_StepElement(int f, int16_t& tile, uint8_t& element) {
  int16_t t = tile;
  uint8_t e = element;
  if (map_StepPosition(int8_t(f), t, e, 1) != 1) return false;
  tile = t;
  element = e;
  return true;
}

const ElementType* veh_ElementTypeAt(int16_t tile, uint8_t element) {
  return map_ElementTypeOf(map_ElementTypeAt(tile, element));
}

// ---- Records and type properties ----

const VehicleType* veh_TypeOf(const VehicleInstance& vehicle) { return g_units.Vehicle(vehicle.body.vehicleType); }

TeamInstance* veh_TeamOf(const VehicleInstance& vehicle) {
  if (vehicle.side > 1 || vehicle.team < 0 || size_t(vehicle.team) >= g_units.teams[vehicle.side].size())
    return nullptr;
  return &g_units.teams[vehicle.side][size_t(vehicle.team)];
}

SoldierInstance* veh_CrewAt(const VehicleInstance& vehicle, int station) {
  if (station < 0 || station >= kCrewStations) return nullptr;
  return team_SoldierAt(vehicle.side, vehicle.crew[station]);
}

// The state test is a range check and relies on the states from kSoldierCaptive to kSoldierLedOff
// being contiguous in the enum.
bool veh_IsFit(const SoldierInstance& s) {
  return s.body.soldierType != 255 && s.health < kIncapacitated &&
         !(s.state >= kSoldierCaptive && s.state <= kSoldierLedOff);
}

// False both for an empty seat and for a man who is out of action. A caller that must tell them
// apart checks the crew entry for a negative value as well.
bool veh_StationFit(const VehicleInstance& vehicle, int station) {
  const SoldierInstance* s = veh_CrewAt(vehicle, station);
  return s && veh_IsFit(*s);
}

int32_t veh_Length(const VehicleType& type) { return std::clamp<int32_t>(type.footprint, 1, 3); }
int16_t veh_MaxSpeed(const VehicleType& type) { return type.mobility; }
// Movement classes of 5 and above fall back to column 0, which keeps the index into vehicle_move
// between 0 and 4.
uint8_t veh_GroundClass(const VehicleType& type) { return type.movementClass < 5 ? type.movementClass : 0; }

int32_t veh_GroundValue(const VehicleType& type, int16_t elementType) {
  const ElementType* e = map_ElementTypeOf(elementType);
  return e ? e->vehicle_move[veh_GroundClass(type)] : 0;
}

// The unit database keeps no separate turret mode: a turret always turns on its own.
int32_t veh_MountKind(const VehicleType& type) { return type.mounts == 2 ? 2 : 1; }
int32_t veh_LayingKind(const VehicleType& type, int mount) { return mount >= 0 && mount < MountsInUse(&type) ? 2 : 0; }
// No turn rate is stored per mount: a turret turns 8 units in 4 ticks, a hull in 8.
int32_t veh_MountTurnTime(const VehicleType&, int mount) { return mount == 1 ? 4 : 8; }
// The crew of a mount is protected when its exposure from above is below 100 (out of 128).
int32_t veh_MountProtection(const VehicleType& type, int mount) {
  if (mount < 0 || mount > 1) return 0;
  return type.mount[mount].exposure[5] < 100 ? 1 : 0;
}
int32_t veh_MountEnclosure(const VehicleType& type, int mount) { return veh_MountProtection(type, mount); }
// The exposure limit is the reverse of the one in veh_MountProtection, so a gun can be exposed
// only on a mount whose crew is unprotected.
uint8_t veh_GunExposed(const VehicleType& type, int mount, int gun) {
  if (mount < 0 || mount > 1 || gun < 0 || gun > 2) return 0;
  return type.mount[mount].secondary[gun] == 1 && type.mount[mount].exposure[5] >= 100 ? 1 : 0;
}

void veh_InitVehicleInstance(int32_t index, uint8_t side) {
  if (side > 1 || index < 0 || size_t(index) >= g_units.vehicles[side].size()) return;
  VehicleInstance* v = &g_units.vehicles[side][size_t(index)];
  // The weapon entries and the stock keep their values (the builder sets them).
  InstanceMount keep[2] = {v->mounts[0], v->mounts[1]};
  *v = VehicleInstance{};
  // Only the weapon entries and the stock are restored from the copies taken before the reset; the
  // directions return to their defaults.
  for (int m = 0; m < 2; ++m) {
    std::copy(keep[m].weapons, keep[m].weapons + 3, v->mounts[m].weapons);
    std::copy(&keep[m].stock[0][0], &keep[m].stock[0][0] + 15, &v->mounts[m].stock[0][0]);
  }
  // The reset cleared the vehicle's identity too, so index and side are written again.
  v->index = uint8_t(index);
  v->side = side;
  bg_InitVehicleSlot(v->body);
}

// ---- Per-tick update and the gun crew ----

void veh_Think(VehicleInstance& v) {
  // The stored values are replaced only after each call, because veh_DirectionValues reads the old
  // v.cover[d] to decide how far out to search.
  for (int d = 0; d < 10; ++d) {
    int32_t p = v.cover[d], k = v.extraProtection[d];
    veh_DirectionValues(v, v.tile, v.element, d, p, k);
    // Protection per direction lives in `cover` and the cover in `extraProtection`, as for soldiers.
    v.cover[d] = p;
    v.extraProtection[d] = k;
  }
  TeamInstance* team = veh_TeamOf(v);
  const VehicleType* type = veh_TypeOf(v);
  const bool vehicleTeam = team && team_IsVehicleTeam(*team);
  const bool gunTeam = team && team_IsGunTeam(*team);
  if (vehicleTeam) veh_UpdateGroundLevels(v);
  if (gunTeam) {
    // Two passes are needed: the first clears the occupant marks of the whole crew, the second
    // sets them at the new spots. In a single pass, lifting one man could erase the mark just set
    // for another on the same element.
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < kCrewStations; ++i) {
        SoldierInstance* s = veh_CrewAt(v, i);
        if (!s || !veh_IsFit(*s)) continue;
        if (sim_BattleSettingUp()) s->firstTick = 0;
        veh_PlaceCrewman(v, *s, i, pass == 0 ? kGunLifted : kGunPlaced, 0);
      }
  }
  const TeamType* teamType = team ? g_units.Team(team->side, team->body.teamType) : nullptr;
  const int8_t hull = veh_HullFacing(v);
  for (int i = 0; i < kCrewStations; ++i) {
    SoldierInstance* s = veh_CrewAt(v, i);
    if (!s) continue;
    // Stance 2 goes to turret stations of two-mount types and to crews of teams with aiKind 16;
    // the others get 1.
    if (TurretStation(i) && TwoMounts(type))
      s->stance = 2;
    else
      s->stance = teamType && teamType->aiKind == 16 ? 2 : 1;
    s->facing = uint8_t(hull);
    // A vehicle's crew shares its position. The body slot's target is moved along with it, so that
    // it does not point at an element the vehicle has left. A gun crew keeps the spots set by
    // veh_PlaceCrewman.
    if (vehicleTeam) {
      s->tile = v.tile;
      s->element = v.element;
      s->coverTile = v.tile;
      s->coverElement = v.element;
      s->slots[kBodySlot].targetTile = v.tile;
      s->slots[kBodySlot].targetElement = v.element;
      s->slots[kBodySlot].targetFacing = uint8_t(hull);
    }
    // Comes last, once stance, facing and position hold this tick's values.
    sol_UpdateExposure(*s);
  }
}

// Applies one mode to each fit crewman; duration matters only for kGunMoving, where it becomes the
// length of the walk.
void veh_GunCrewState(VehicleInstance& v, int32_t mode, int32_t duration) {
  for (int i = 0; i < kCrewStations; ++i) {
    SoldierInstance* s = veh_CrewAt(v, i);
    if (!s || !veh_IsFit(*s)) continue;
    if (sim_BattleSettingUp()) s->firstTick = 0;
    veh_PlaceCrewman(v, *s, i, mode, duration);
  }
}

// Three outcomes: kGunLifted just clears the occupant mark, kGunMoving orders a walk to the spot,
// and other modes put the man there at once.
void veh_PlaceCrewman(VehicleInstance& v, SoldierInstance& s, int station, int32_t mode, int32_t duration) {
  if (mode == kGunLifted) {
    map_ClearOccupant(s.tile, int8_t(s.element), 1);
    return;
  }
  // The spots are laid out for the facing after the next turn step, not the final one: a hull at 0
  // that wants 3 is treated as one facing further on.
  int8_t c = veh_HullFacing(v);
  const int8_t target = map_FacingOfDirection(v.mounts[0].wantedDirection);
  if (target != c) c = veh_TurnOnce(c, map_FacingInArc(c, -1, target, -1) ? 1 : 0);
  const int8_t o = map_OppositeFacing(c);
  int8_t f = o;
  // The crew forms a ring around the gun. Station 0 stands directly behind, 1 and 2 at the rear
  // diagonals, 3 and 4 at the sides, 5 and 6 at the front diagonals. With c = 0 the rear is 4, so
  // 1 and 2 take the facings next to 4, 3 and 4 take 2 and 6, and 5 and 6 take 1 and 7.
  switch (station) {
    case 1:
      f = veh_TurnOnce(o, 1);
      break;
    case 2:
      f = veh_TurnOnce(o, 0);
      break;
    case 3:
      f = veh_TurnOnce(veh_TurnOnce(o, 1), 1);
      break;
    case 4:
      f = veh_TurnOnce(veh_TurnOnce(o, 0), 0);
      break;
    case 5:
      f = veh_TurnOnce(c, 1);
      break;
    case 6:
      f = veh_TurnOnce(c, 0);
      break;
    default:
      break;
  }
  // Around the next step (the gun's own place while it has none).
  const bool stepping = v.driveTile >= 0 && v.driveTile < g_mapHeader.tileCount && v.driveElement < 16;
  const int16_t baseTile = stepping ? v.driveTile : v.tile;
  const uint8_t baseElement = stepping ? v.driveElement : v.element;
  // Without a valid base the man keeps his position, and no mark or order is set.
  if (baseTile < 0 || baseTile >= g_mapHeader.tileCount || baseElement >= 16) return;
  int16_t tile = baseTile;
  uint8_t element = baseElement;
  if (!veh_StepElement(f, tile, element)) {
    // The spot lies off the map: the crewman keeps the gun's own element.
    tile = baseTile;
    element = baseElement;
  }
  if (mode == kGunMoving) {
    // A man already on his spot gets no new move order.
    if (s.tile == tile && s.element == element) return;
    ActionSlot& a = s.slots[kBodySlot];
    a.code = kActionMove;
    a.elapsed = 0;
    a.duration = duration;
    a.targetTile = tile;
    a.targetElement = element;
    // The cover position switches to the destination at once, while the man's own tile and element
    // are left unchanged here.
    s.coverTile = tile;
    s.coverElement = element;
    sim_OnSoldierAction(s.index, s.side, sim_BattleClock(), kBodySlot);
    return;
  }
  s.tile = tile;
  s.element = element;
  s.coverTile = tile;
  s.coverElement = element;
  map_SetOccupant(tile, int8_t(element), 1, s.side);
  sol_SetRest(s, kBodySlot);
  s.fatigue = COM_BlendValue(s.fatigue, sol_DisciplineAdjust(s, COM_AdjustByRating(30, s.body.physical, 64)));
}

// Takes the best values from the neighbour in direction d and the two beside it. P and K are
// raised separately, so they may come from different neighbours, and values passed in are never
// lowered. Neighbours off the map are skipped.
void veh_SideProtection(int16_t ownType, int d, int16_t tile, uint8_t element, int32_t& P, int32_t& K) {
  const int8_t dirs[3] = {int8_t(d), veh_TurnOnce(d, 1), veh_TurnOnce(d, 0)};
  for (int8_t f : dirs) {
    int16_t t = tile;
    uint8_t e = element;
    if (map_StepPosition(f, t, e, 1) != 1) continue;
    int32_t p = 0, c = 0;
    map_ElementProtectionPair(ownType, ElementTypeIdAt(t, e), 1, p, c);
    P = std::max(P, p);
    K = std::max(K, c);
  }
}

// Directions 0 to 7 are the facings around the vehicle, 8 is above, and 9 gets the bare minimum of
// 1 and 0. P and K are set on every path, so whatever the caller passes in is overwritten.
void veh_DirectionValues(VehicleInstance& v, int16_t tile, uint8_t element, int d, int32_t& P, int32_t& K) {
  const int32_t before = (d >= 0 && d < 10) ? v.cover[d] : 0;  // protection of the previous update
  const int16_t ownId = ElementTypeIdAt(tile, element);
  const ElementType* own = map_ElementTypeOf(ownId);
  if (own && (own->flags & 0x04)) {
    P = 1, K = 0;
    return;
  }
  if (d == 8) {
    const int32_t above = own ? own->overhead_value : 0;
    // Anything overhead gives the fixed protection 476, whatever its value; that value itself goes
    // into K.
    P = above != 0 ? 476 : 0;
    K = above;
    return;
  }
  if (d == 9 || d < 0 || d > 9) {
    P = 1, K = 0;
    return;
  }
  P = 1, K = 0;
  TeamInstance* team = veh_TeamOf(v);
  const VehicleType* type = veh_TypeOf(v);
  const bool vehicleTeam = team && team_IsVehicleTeam(*team);
  const int8_t hull = veh_HullFacing(v);
  // Searches outward from the vehicle. Leaving the map ends the search but keeps what was found,
  // and the speed and ground adjustments after the call still apply. If the vehicle cannot stand
  // here at its hull facing, or at the team's facing, P and K stay at 1 and 0.
  auto look = [&]() {
    if (!veh_CanStandAt(&v, tile, element, hull, nullptr, nullptr)) return;
    if (team && !veh_CanStandAt(&v, tile, element, int8_t(team->facing), nullptr, nullptr)) return;
    int16_t wt = tile;
    uint8_t we = element;
    // A vehicle team starts one element out, while a gun team begins with its own element.
    if (vehicleTeam && map_StepPosition(int8_t(d), wt, we, 1) != 1) return;
    // A vehicle of length 3 reaches further along its hull axis, so the search there starts one
    // element further on.
    if (type && veh_Length(*type) == 3 && (d == hull || d == map_OppositeFacing(hull)) &&
        map_StepPosition(int8_t(d), wt, we, 1) != 1)
      return;
    if (vehicleTeam) {
      veh_SideProtection(ownId, d, wt, we, P, K);
    } else {
      map_ElementProtectionPair(ownId, ElementTypeIdAt(wt, we), 1, P, K);
    }
    if (map_StepPosition(int8_t(d), wt, we, 1) == 1)
      veh_SideProtection(ownId, d, wt, we, P, K);
    else
      return;
    // Whether to look further depends on the previous update's protection: below 350 one more
    // element counts at three quarters, below 250 yet another at half. A raw protection of 400 is
    // worth 300 in the first and 200 in the second. The cover value c is not reduced.
    if (before < 350) {
      if (map_StepPosition(int8_t(d), wt, we, 1) != 1) return;
      int32_t p = 0, c = 0;
      map_ElementProtectionPair(ownId, ElementTypeIdAt(wt, we), 1, p, c);
      P = std::max(P, p * 3 / 4);
      K = std::max(K, c);
      if (before < 250) {
        if (map_StepPosition(int8_t(d), wt, we, 1) != 1) return;
        map_ElementProtectionPair(ownId, ElementTypeIdAt(wt, we), 1, p, c);
        P = std::max(P, p / 2);
        K = std::max(K, c);
      }
    }
  };
  look();
  if (vehicleTeam && type) {
    const int32_t ground = veh_GroundValue(*type, ownId);
    // Speed 70 or more earns the larger bonus only on ground valued below 5. At speed 80 on ground
    // valued 6 the second branch applies, with 50.
    if (v.speed >= 70 && ground < 5)
      P = COM_BlendValue(P, 100);
    else if (v.speed >= 30)
      P = COM_BlendValue(P, 50);
  }
  if (own && (own->flags2 & 0x01)) {
    // The side's team type at the team's vehicle index decides; an index outside the table says no.
    const TeamType* tt = team ? g_units.Team(v.side, team->body.vehicle) : nullptr;
    const bool yes = tt && tt->concealment != 0;
    P = COM_BlendValue(P, yes ? 50 : -50);
  }
}

// ---- Crew, armour and weapons ----

int32_t veh_FacingClass(const VehicleInstance& v, int mount, int f) {
  // The result is a row of the armour table: 0 is the mount's front, 4 its rear, 5 the top and 6
  // the underside. Left and right share a row, so differences above 4 are folded back: a mount
  // facing 1 seen from facing 6 differs by 5, which becomes 3.
  if (f == 8) return 5;
  if (f == 9) return 6;
  const int m = mount == 1 ? 1 : 0;
  const int cur = map_FacingOfDirection(v.mounts[m].direction);
  int diff = std::abs((f & 7) - cur);
  if (diff > 4) diff = 8 - diff;
  return diff;
}

uint8_t veh_CrewStation(const SoldierInstance& s, const VehicleInstance& v) {
  for (int i = 0; i < kCrewStations; ++i)
    if (v.crew[i] == s.index && v.crew[i] >= 0) return uint8_t(i);
  return kNotInCrew;
}

// Returns the station whose job the man does now, which differs from his own seat when others are
// out of action. The seats in v.crew are not changed, so the answer follows the crew's condition
// from call to call.
uint8_t veh_CrewDutyOf(const SoldierInstance& s, const VehicleInstance& v) {
  const uint8_t i = veh_CrewStation(s, v);
  const TeamInstance* team = veh_TeamOf(v);
  const int32_t activity = team ? team->currentOrder.code : 0;
  // Empty and unfit are kept apart because several rules let a man take over from a disabled
  // comrade but not from a seat that was never filled.
  const bool empty1 = v.crew[1] < 0, fit1 = veh_StationFit(v, 1);
  const bool empty2 = v.crew[2] < 0, fit2 = veh_StationFit(v, 2);
  const bool empty0 = v.crew[0] < 0, fit0 = veh_StationFit(v, 0);
  switch (i) {
    case 0:
      // While the team sneaks, moves or runs, station 1 has priority: station 0 takes it over even
      // when it is empty.
      if ((activity == kOrderSneakTo || activity == kOrderMoveTo || activity == kOrderRunTo) && !fit1) return 1;
      if (!veh_HasUsableWeapon(v) && !empty1) return fit1 ? 0 : 1;
      if (empty2 || !fit2) return 2;
      if (empty1) return 0;
      return fit1 ? 0 : 1;
    case 1: {
      const VehicleType* type = veh_TypeOf(v);
      // Only in single-mount types does station 1 leave its post, and then only if both 2 and 0
      // are manned by unfit men and seat 3 is filled.
      if (!type || type->mounts != 1) return 1;
      if (empty2 || fit2) return 1;
      if (empty0 || fit0) return 1;
      if (v.crew[3] < 0) return 1;
      return veh_StationFit(v, 3) ? 3 : 2;
    }
    case 3:
      // Station 3 moves to 2 only when the men at 2 and at 0 are both out of action; an empty seat
      // at either keeps him in place.
      if (empty2 || fit2) return 3;
      if (empty0 || fit0) return 3;
      return 2;
    case 4:
      return !empty1 && !fit1 ? 1 : 4;
    default:
      return i;
  }
}

// Only destroyed weapons are ruled out. One that has malfunctioned still counts here, although
// veh_BestBandValue skips it.
bool veh_HasUsableWeapon(const VehicleInstance& v) {
  const int n = MountsInUse(veh_TypeOf(v));
  for (int m = 0; m < n; ++m)
    for (int g = 0; g < 3; ++g) {
      const WeaponInstance* w = WeaponAt(v.mounts[m].weapons[g]);
      if (w && !(w->flags & kWpnDestroyed)) return true;
    }
  return false;
}

bool veh_MainGunInHand(const VehicleInstance& v, const SoldierInstance& s) {
  // The slot is checked first because it indexes the soldier's weapons.
  if (s.fire.slot >= kSoldierWeaponSlots) return false;
  const WeaponInstance* w = WeaponAt(s.weapons[s.fire.slot]);
  const VehicleType* type = veh_TypeOf(v);
  if (!w || !type) return false;
  const WeaponType* wt = g_units.Weapon(w->weaponType);
  return w->mount == type->mainMount && w->gun == type->mainGun && wt && wt->weaponClass == kWeapGun;
}

// Gives the thinnest plate an attack could meet: a is a facing, 8 means from above and 255 means
// the weakest of the eight facings. An unknown type or a bad column gives 10000, which is also the
// starting value for the minimum.
int32_t veh_ArmourToward(const VehicleInstance& v, uint8_t a, int32_t column) {
  const VehicleType* type = veh_TypeOf(v);
  if (!type || column < 0 || column > 2) return 10000;
  const bool turret = TwoMounts(type);
  if (a == 8) {
    int32_t top = type->mount[0].armour[5][column];
    if (turret) top = std::min(top, type->mount[1].armour[5][column]);
    return top;
  }
  int32_t best = 10000;
  for (int f = 0; f < 8; ++f) {
    if (a != 255 && f != a) continue;
    best = std::min(best, type->mount[0].armour[veh_FacingClass(v, 0, f)][column]);
    // Each mount is measured from its own direction. With the hull at 0 and the turret at 2,
    // facing 0 compares hull row 0 with turret row 2 and keeps the lower.
    if (turret) best = std::min(best, type->mount[1].armour[veh_FacingClass(v, 1, f)][column]);
  }
  return best;
}

// With setTarget 0 the mount turns at once; otherwise only its wanted direction changes.
// Directions outside 0 to 127 are ignored.
void veh_SetMountDirection(VehicleInstance& v, int mount, int16_t b, uint8_t setTarget) {
  if (mount < 0 || mount > 1 || b < 0 || b > 127) return;
  InstanceMount& m = v.mounts[mount];
  // The sense and the amount of the turn must be taken before the direction is overwritten below.
  const uint8_t sense = map_TurnSense(m.direction, m.wantedDirection);
  int16_t next = 0;
  const int16_t n = map_TurnToward(m.direction, b, next);
  const bool changed = m.direction != b;
  if (setTarget == 0)
    m.direction = b;
  else
    m.wantedDirection = b;
  const VehicleType* type = veh_TypeOf(v);
  if (mount == 0 && changed && TwoMounts(type)) {
    InstanceMount& t = v.mounts[1];
    if (veh_MountKind(*type) == 1) {
      if (setTarget == 0)
        t.direction = b;
      else
        t.wantedDirection = b;
    } else if (setTarget == 0) {
      // An actual hull turn carries the turret with it. Both its current and its wanted direction
      // shift by the same amount, so its angle to the hull and its remaining turn are preserved.
      t.direction = map_AddDirection(t.direction, n, sense);
      t.wantedDirection = map_AddDirection(t.wantedDirection, n, sense);
    }
  }
  sim_OnVehicleChanged(v);
}

int32_t veh_BestBandValue(const VehicleInstance& v, int16_t range) {
  const VehicleType* type = veh_TypeOf(v);
  if (!type) return 0;
  auto bestOf = [&](int m, int g) {
    int32_t best = 0;
    const WeaponInstance* w = WeaponAt(v.mounts[m].weapons[g]);
    // A weapon that is missing, malfunctioned or destroyed is worth 0, and so is one with no
    // rounds in stock.
    if (!w || (w->flags & (kWpnMalfunctioned | kWpnDestroyed))) return best;
    for (int k = 0; k < kAmmoKinds; ++k)
      if (v.mounts[m].stock[g][k] >= 1) best = std::max(best, wpn_BandValue(w->weaponType, k, range));
    return best;
  };
  // The main gun takes precedence: any positive value is returned even if another weapon would
  // score higher. The full search runs only when the main gun has nothing to offer.
  if (type->mainMount < 2 && type->mainGun < 3) {
    const int32_t main = bestOf(type->mainMount, type->mainGun);
    if (main > 0) return main;
  }
  int32_t best = 0;
  const int n = MountsInUse(type);
  for (int m = 0; m < n; ++m)
    for (int g = 0; g < 3; ++g) best = std::max(best, bestOf(m, g));
  return best;
}

uint8_t veh_PickAircraftType(uint8_t side) {
  int32_t count = 0;
  for (const VehicleType& t : g_units.vehicleTypes)
    if (t.kind == kVehicleKindAircraft && COM_SideOfNation(uint8_t(t.nation)) == side) ++count;
  if (count == 0) return 255;
  // Draws a position among the matching types and walks to it: with three matches and n = 1, the
  // first lowers n to 0 and the second is returned. The count must be checked first, since a
  // modulus of 0 is undefined.
  int32_t n = rnd_Next() % count;
  // The result must fit in a byte, and 255 means that no type was found, so indexes stop at 254.
  for (size_t i = 0; i < g_units.vehicleTypes.size() && i < 255; ++i) {
    const VehicleType& t = g_units.vehicleTypes[i];
    if (t.kind != kVehicleKindAircraft || COM_SideOfNation(uint8_t(t.nation)) != side) continue;
    if (n-- == 0) return uint8_t(i);
  }
  return 255;
}

int32_t bg_RosterVehicleFireValue(const RosterVehicle& r, int32_t range, int32_t targetClass) {
  const VehicleType* type = g_units.Vehicle(r.body.vehicleType);
  if (!type) return 0;
  int32_t best = 0;
  for (int m = 0; m < 2; ++m)
    for (int g = 0; g < 3; ++g) {
      const int32_t w = type->mount[m].weapon[g];
      // A negative entry is an empty gun slot. The rounds tested below come from the type, not
      // from a stock in the roster record.
      if (w < 0 || r.body.gunDamaged[m][g] != 0) continue;
      for (int k = 0; k < kAmmoKinds; ++k)
        if (type->mount[m].rounds[g][k] > 0 && wpn_CanEngage(w, -1, k, range))
          best = std::max(best, wpn_FireValue(w, range, targetClass, k));
    }
  return best;
}

// ---- Damage ----

int32_t veh_ApplyDamage(VehicleInstance& v, int32_t h, int32_t k, uint8_t quiet) {
  TeamInstance* team = veh_TeamOf(v);
  if (!team) return 0;
  const VehicleType* type = veh_TypeOf(v);
  const bool gunTeam = team_IsGunTeam(*team);
  // g sets the odds that a crew member is hit, 1 in g. It is 4 for an immobilising hit, 3 for a
  // minor one, 2 for destruction and 1 for other kinds.
  int32_t g = 1;
  if (k == kDamageImmobilise) {
    // A type that cannot move has nothing to immobilise, so the hit becomes a minor one that may
    // cost a weapon.
    if (type && veh_MaxSpeed(*type) == 0) {
      k = kDamageMinor;
      g = 3;
    } else {
      g = 4;
      if (v.stateValue == 1 || v.stateValue == 2) v.stateValue = 0;
      if (gunTeam) k = kDamageMinor;
    }
  } else if (k == kDamageMinor) {
    g = 3;
  } else if (k == kDamageDestroy) {
    g = 2;
  }
  // Only the blow that first destroys the vehicle gives 1. This relies on v.condition still
  // holding the state before the hit; it is updated near the end.
  const int32_t result = (v.condition < kVehDestroyed && k >= kDamageDestroy) ? 1 : 0;
  if (result == 1 && k == kDamageBurn) sim_StartTimedMapEffect(v.tile, v.element, 1, 8, 0, 0);
  if (v.condition <= kVehImmobilized && k > 2)
    map_StampWreck(v.tile, int8_t(v.element), v.body.vehicleType, veh_HullFacing(v), 1, &v);
  uint8_t shown = 0;
  auto loseWeapon = [&](WeaponInstance* w) {
    w->flags |= kWpnDestroyed;
    sim_OnWeaponChanged(*w);
  };
  if (k == kDamageMinor) {
    const int m = h == 1 ? 1 : 0;
    // One of the mount's three slots is drawn, and drawing an empty one costs nothing.
    WeaponInstance* w = WeaponAt(v.mounts[m].weapons[rnd_Next() % 3]);
    if (w) {
      loseWeapon(w);
      shown = 1;
    }
    // Losing the last usable weapon finishes a gun, or a vehicle that is already immobilised. This
    // has to precede the destruction block, which then handles the raised k.
    if (!veh_HasUsableWeapon(v) && ((v.condition & kVehImmobilized) || gunTeam)) k = kDamageDestroy;
  }
  if (k >= kDamageDestroy) {
    sim_AddTileEffect(team->tile, team->element, 3, 1, sim_BattleClock(), 1, 0, 0, 0, 0, 1, 0);
    for (int m = 0; m < 2; ++m)
      for (int gg = 0; gg < 3; ++gg)
        if (WeaponAt(v.mounts[m].weapons[gg])) loseWeapon(WeaponAt(v.mounts[m].weapons[gg]));
    v.condition |= kVehImmobilized;
  }
  const bool turret = TwoMounts(type);
  for (int slot = 0; slot < kTeamMemberSlots; ++slot) {
    SoldierInstance* s = team_SoldierAt(team->side, team->body.members[slot]);
    if (!s) continue;
    if (rnd_Next() % g != 0) continue;
    const uint8_t j = veh_CrewStation(*s, v);
    const bool inTurret = TurretStation(j) && turret;
    if (h == 1) {
      if (!inTurret) continue;
      team_OnMemberHit(*team, *s, 2 + rnd_Next() % 3, 1);
      shown = 1;
      // Each man hit makes the next hit less likely. For a destroying blow the odds start at 1 in
      // 2, become 1 in 3 after the first casualty and 1 in 4 after the second.
      ++g;
    } else if (h == 0) {
      if (inTurret) continue;
      team_OnMemberHit(*team, *s, 2 + rnd_Next() % 3, 1);
      shown = 1;
      ++g;
      // Hitting crew in the hull makes the damage at least immobilising, which then also takes
      // effect in the stop and mobility steps below.
      if (k < 2) k = kDamageImmobilise;
    }
  }
  if ((v.condition & kVehImmobilized) || k >= kDamageDestroy) {
    v.speed = 0;
    v.driveState = kDriveStopped;
  }
  if (!quiet) {
    // When the hit has cost neither a weapon nor a man, the first seated crewman in the order for
    // that part takes a hit of 2, the lowest value used above.
    if (shown == 0) {
      static const int kTurretOrder[3] = {3, 0, 2}, kHullOrder[2] = {4, 1};
      const int* order = h != 0 ? kTurretOrder : kHullOrder;
      const int n = h != 0 ? 3 : 2;
      for (int i = 0; i < n; ++i)
        if (SoldierInstance* s = veh_CrewAt(v, order[i])) {
          team_OnMemberHit(*team, *s, 2, 1);
          break;
        }
    }
    // k is passed along because its bit is merged into v.condition only afterwards.
    sim_OnVehicleStateChanged(v, h, k);
  }
  // Damage accumulates as bits, so earlier damage is never cleared here.
  v.condition |= uint8_t(k);
  if (k == kDamageImmobilise)
    team_SetAiMobility(*team, 0);
  else if (k >= kDamageDestroy)
    team_AbandonVehicle(v);
  return result;
}
