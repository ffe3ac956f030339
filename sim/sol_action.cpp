// Soldier actions performed: effects, exertion, exposure and the team's ready count.
#include "sim/sol_action.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/db.h"
#include "map/map.h"
#include "base/com.h"
#include "sim/fire.h"
#include "sim/fire_lookup.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/sol_choice.h"
#include "sim/sol_exposure.h"
#include "sim/sol_plan.h"
#include "sim/sol_step.h"
#include "sim/team_member.h"
#include "sim/team_position.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/team_status.h"
#include "sim/veh.h"
#include "sim/veh_foot.h"
#include "sim/veh_move.h"

namespace {

// Carries out a soldier's action once it falls due and settles what it costs him.
// sol_PerformAction switches on the code in slot 0 (body) or slot 1 (hands), changes weapon,
// stance, facing or position, then deals with aim and exertion and ends in sol_AfterAction. That
// second stage writes the team's arrivedCount, may merge the team into a partner and blends the
// action's exposure into soldier and team. Firing, loading and reloading hand over to one another
// through kWpnLoaded, ammoLoaded and ammoInClip, so these must stay in step.
enum : int32_t {
  kRest = 1,
  kCowering = 2,
  kTurning = 3,
  kProne = 4,
  kCrouch = 5,
  kStand = 6,
  kLoader = 7,
  kSpotter = 8,
  kAmmo = 9,
  kSettingUp = 10,
  kAim = 11,
  kFire = 12,
  kSurrender = 13,
  kLoad = 14,
  kReload = 15,
  kRepair = 16,
  kDrive = 17,
  kRotate = 18,
  kSneak = 19,
  kMove = 20,
  kRun = 21,
};
enum : int32_t {
  kOrderHideAt = 4,
  kOrderSmokeAt = 7,
  kOrderSneakTo = 10,
  kOrderDefendAt = 11,
  kOrderMoveTo = 13,
  kOrderAttack = 14,
  kOrderRunTo = 15
};
// sol_AfterAction turns 4 into 5 once the soldier stands on his cover tile and element.
constexpr int32_t kLegModeToCover = 4, kLegModeInCover = 5;

// Codes outside the table count as 0, so an unknown action neither tires the soldier nor reads
// past the array.
int32_t Fatigue(int32_t code) { return code >= 0 && code < kSoldierActionCodes ? ActionFatigueTable[code] : 0; }
int32_t ExposureOf(int32_t code) { return code >= 0 && code < kSoldierActionCodes ? ActionExposureTable[code] : 0; }

void ClearAim(SoldierInstance& s) {
  s.fire.aimSteadiness = 0;
  s.fire.aimCount = 0;
}

// A Fire action: the burst leaves the weapon and goes to the fire resolution.
void PerformFire(SoldierInstance& s, int32_t slot, WeaponInstance& w, const WeaponType& wt, bool singleLoad) {
  int32_t rounds = 1;
  if (w.weaponType == 1) {  // grenades, thrown from the carried stock
    const uint8_t k = s.fire.ammoKind;
    if (s.fire.slot < kSoldierWeaponSlots && k < kAmmoKinds && s.stock[s.fire.slot][k] > 0) --s.stock[s.fire.slot][k];
  } else if (w.weaponType != 0) {  // type 0 is hand-to-hand
    // The chambered round is not counted in ammoInClip. Clearing the flag spends it, and a load or
    // reload has to set it again.
    w.flags &= ~kWpnLoaded;
    s.facing = s.slots[slot].targetFacing;
    // The burst is the chambered round plus the clip, hence the + 1, and only rounds beyond the
    // first leave the clip. With a burst of 5 and 2 in the clip, 3 rounds go and the clip drops to
    // 0; with a burst of 3 and 10 in the clip, 8 stay.
    rounds = std::min<int32_t>(wt.roundsPerBurst, w.ammoInClip + 1);
    w.ammoInClip = singleLoad ? 0 : int16_t(w.ammoInClip - (rounds - 1));
    w.heat = COM_BlendValue(w.heat, wt.heatPerBurst);
    // Copied before ammoLoaded can become 255, or the kind just fired would be lost.
    w.lastFired = w.ammoLoaded;
    if (w.ammoInClip <= 0) w.ammoLoaded = 255;
  }
  sim_OnWeaponChanged(w);
  fire_Shoot(s, slot, rounds);
}

// A weapon with vehicle 255 draws on the soldier's own stock, any other on the rack of its vehicle
// mount. If no round is there, a message is written and the weapon stays as it was. One unit of
// stock fills the clip; rounds still in it are overwritten, not added to.
void PerformReload(SoldierInstance& s, WeaponInstance& w, const WeaponType& wt) {
  const uint8_t k = s.fire.ammoKind;
  char* buffer = sim_MessageBuffer();
  if (w.vehicle == 255) {
    const bool has = s.fire.slot < kSoldierWeaponSlots && k < kAmmoKinds && s.stock[s.fire.slot][k] >= 1;
    if (!has) {
      std::snprintf(buffer, kSimMessageBufferSize, "%s reloaded weapon %d with no ammo of type %d.", s.body.name,
                    int(w.index), int(k));
      return;
    }
    w.flags |= kWpnLoaded;
    w.lastFired = w.ammoLoaded;
    w.ammoLoaded = k;
    const bool singleLoad = (wt.flags & kWeapFlagLoadSingly) && (k == 1 || k == 2);
    // One round goes straight into the chamber, so a clip of 8 leaves 7. Kinds 1 and 2 in a singly
    // loaded weapon leave nothing behind the chambered round.
    w.ammoInClip = singleLoad ? 0 : int16_t(wt.clipSize - 1);
    --s.stock[s.fire.slot][k];
    s.encumbrance = int16_t(s.encumbrance - wt.weight);
    return;
  }
  VehicleInstance* v = nullptr;
  if (s.side <= 1 && w.vehicle < g_units.vehicles[s.side].size()) v = &g_units.vehicles[s.side][w.vehicle];
  // Stays null when side, vehicle, mount, gun or kind is out of range, so one test below covers
  // both a bad index and an empty rack.
  int16_t* rack = nullptr;
  if (v && w.mount < 2 && w.gun < 3 && k < kAmmoKinds) rack = &v->mounts[w.mount].stock[w.gun][k];
  if (!rack || *rack < 1) {
    std::snprintf(buffer, kSimMessageBufferSize, "%s reload vehicluar weapon %d with no ammo of type %d.", s.body.name,
                  int(w.index), int(k));
    return;
  }
  w.flags |= kWpnLoaded;
  w.ammoLoaded = k;
  w.ammoInClip = int16_t(wt.clipSize - 1);
  --*rack;
}

}  // namespace

// A step table without interpolation: the first limit at or above r gives the value. 100 passes 51
// and stops at 102, giving 162; 256 maps to itself; 0 and below give 0, anything above 461 gives
// 511.
int32_t team_StrengthCurve(int32_t r) {
  static const int32_t kLimit[] = {0, 5, 51, 102, 153, 205, 256, 307, 358, 410, 461};
  static const int32_t kValue[] = {0, 36, 114, 162, 198, 229, 256, 283, 314, 350, 398};
  for (int i = 0; i < 11; ++i)
    if (r <= kLimit[i]) return kValue[i];
  return 511;
}

// A null soldier or a slot other than 0 and 1 is ignored. With a null record driving and stepping
// are left out, yet their exertion is still charged.
void sol_PerformAction(GameRecord* record, SoldierInstance* soldier, int32_t slot) {
  if (!soldier || slot < 0 || slot > 1) return;
  SoldierInstance& s = *soldier;
  TeamInstance* t = fire_TeamOf(s);
  WeaponInstance* w = fire_PlanWeapon(s);
  if (!w) w = sol_Weapon(s.weapons[0]);
  const WeaponType* wt = w ? g_units.Weapon(w->weaponType) : nullptr;
  // Worked out before the switch, while ammoLoaded still names the round in the weapon.
  const bool singleLoad = wt && (wt->flags & kWeapFlagLoadSingly) && w && (w->ammoLoaded == 1 || w->ammoLoaded == 2);
  ActionSlot& a = s.slots[slot];
  bool skipToExertion = false, accrue = true;

  switch (a.code) {
    case kRest:
      // The flag only protects the aim from the reset after the switch; exertion is handled either
      // way. Resting the body keeps the aim, resting the hands does not.
      skipToExertion = slot == 0;
      break;
    case kTurning:
      s.facing = a.targetFacing;
      break;
    case kProne:
    case kCrouch:
    case kStand:
      // The three codes are consecutive, so prone, crouch and stand become 0, 1 and 2.
      s.stance = uint8_t(a.code - kProne);
      sol_UpdateExposure(s);
      break;
    case kSettingUp:
      if (w) w->flags |= kWpnSetUp;
      break;
    case kAim:
      s.fire.aimSteadiness = COM_BlendValue(s.fire.aimSteadiness, 50);
      skipToExertion = true;
      break;
    case kFire:
      if (w && wt) PerformFire(s, slot, *w, *wt, singleLoad);
      break;
    case kLoad:
      if (w) {
        if (w->ammoInClip <= 0) {
          std::snprintf(sim_MessageBuffer(), kSimMessageBufferSize, "%s loaded weapon %d with no rounds", s.body.name,
                        int(w->index));
        } else {
          --w->ammoInClip;
          w->flags |= kWpnLoaded;
        }
      }
      break;
    case kReload:
      if (w && wt) PerformReload(s, *w, *wt);
      break;
    case kRepair:
      if (w) sol_RepairWeapon(s, s.fire.slot);
      break;
    case kDrive:
    case kRotate: {
      VehicleInstance* v = t ? team_VehicleOf(*t) : nullptr;
      if (v && record && a.code == kDrive) veh_Drive(*record, s, *v);
      if (v && a.code == kRotate) {
        veh_Rotate(*v, s);
        uint8_t cursor = 0;
        while (SoldierInstance* m = team_NextActiveMember(*t, cursor)) m->reEvaluated = 1;
      }
      // The reset after the switch passes over vehicle and gun teams, so the aim of gunner and
      // driver has to be dropped here.
      if (SoldierInstance* gunner = t ? team_SoldierAt(s.side, t->roles[kPostGunner]) : nullptr) {
        ClearAim(*gunner);
        ClearAim(s);
        skipToExertion = true;
      }
      break;
    }
    case kSneak:
    case kMove:
    case kRun:
      if (record) sol_TakeStep(*record, s);
      // A step undoes the set-up, so such a weapon needs kSettingUp again afterwards.
      if (w && wt && wt->needsSetup) w->flags &= ~kWpnSetUp;
      break;
    case kCowering:
    case kLoader:
    case kSpotter:
    case kAmmo:
    case kSurrender:
      break;
    default:
      std::snprintf(sim_MessageBuffer(), kSimMessageBufferSize, "Unknown action %d performed.", int(a.code));
      accrue = false;
      break;
  }
  if (!skipToExertion && !(t && team_IsVehicleOrGunTeam(*t))) ClearAim(s);

  // Exertion.
  if (a.code == kRest) {
    s.exertion = 0;
  } else if (accrue) {
    if (Fatigue(a.code) > Fatigue(s.hardestAction)) s.hardestAction = a.code;
    int32_t cost = Fatigue(a.code);
    if (a.code == kRun && t && t->underFire != 0) cost += 8;
    const int32_t scaled = COM_AdjustByRating(cost, s.body.physical, 64);
    // A duration of 20 with a scaled cost of 10 gives 20 before discipline is applied; fractions
    // are cut off.
    int32_t amount = int32_t(std::trunc(a.duration * scaled * 0.1));
    amount = sol_DisciplineAdjust(s, amount);
    s.exertion = COM_BlendValue(s.exertion, amount);
  }
  // Tested before sol_AfterAction can switch the mode to in cover, so the reset comes with the
  // next action performed after arrival.
  if (s.legMode == kLegModeInCover) {
    s.coverBestDistance = 999;
    s.coverNoProgress = 0;
  }
  sol_AfterAction(s, slot);
}

void sol_AfterAction(SoldierInstance& s, int32_t slot) {
  TeamInstance* t = fire_TeamOf(s);
  if (!t || slot < 0 || slot > 1) return;
  const int32_t clock = sim_BattleClock();
  const int32_t stage = clock - t->orderStartTick;
  // A reference into the team: each assignment below changes arrivedCount at once, and a case that
  // assigns nothing leaves the earlier count standing.
  int16_t& ready = t->arrivedCount;
  const ActionSlot& hand = s.slots[1];
  switch (t->executingOrder.code) {
    case kOrderHideAt:
    case kOrderDefendAt:
      // For these orders one unstressed member's action past the time limit marks the whole team
      // ready; nobody is counted singly.
      if (stage >= 101 && t->stressed == 0) ready = t->membersPresent;
      break;
    case kOrderSmokeAt:
      if (hand.code == kFire && s.fire.ammoKind == kAmmoSmoke && t->stressed == 0) ready = t->membersPresent;
      break;
    case kOrderAttack:
      if (stage >= 301 && hand.code == kFire && t->stressed == 0) ready = t->membersPresent;
      break;
    default: {
      const int32_t current = t->currentOrder.code;
      if (team_CanRoutOffMapAt(*t, t->destTile) && team_AtRouteEnd(*t) &&
          (current == kOrderSneakTo || current == kOrderMoveTo || current == kOrderRunTo)) {
        // A team ending its route where it can leave the map is held at 0 and so does not count as
        // arrived.
        ready = 0;
        break;
      }
      if (team_IsVehicleOrGunTeam(*t)) {
        ready = 0;
        VehicleInstance* v = team_VehicleOf(*t);
        if (!v) break;
        // A crew arrives as one. Before the last leg the vehicle must have passed the next route
        // point; on it, being within move range is enough too, and the destination is then moved
        // to where the team stands.
        if (t->waypointIndex < t->waypointCount - 1) {
          if (veh_PassedRoutePoint(*v, int16_t(t->waypointIndex + 1))) ready = t->membersPresent;
        } else if (team_InMoveRange(*t, nullptr, t->tile, t->element) ||
                   veh_PassedRoutePoint(*v, int16_t(t->waypointIndex + 1))) {
          ready = t->membersPresent;
          t->destTile = t->tile;
          t->destElement = t->element;
        }
      } else if (stage >= 11) {
        // Recounted from nothing, stopping at the first member who has not arrived. If the third
        // of five lags, the count is 2 even when the last two are in place. On the last leg the
        // loader counts wherever he is.
        ready = 0;
        uint8_t cursor = 0;
        const bool last = t->waypointIndex >= t->waypointCount - 1;
        while (SoldierInstance* m = team_NextActiveMember(*t, cursor)) {
          const bool counts = last ? (team_InMoveRange(*t, m, m->tile, m->element) || m->index == t->roles[kPostLoader])
                                   : m->waypoint > t->waypointIndex + 1;
          if (!counts) break;
          ++ready;
        }
      }
      break;
    }
  }
  // A team whose order names a team that is out of action thinks again.
  const TeamOrder& order = t->executingOrder;
  if (order.targetTeam >= 0 && order.targetSide <= 1 &&
      size_t(order.targetTeam) < g_units.teams[order.targetSide].size() &&
      team_IsOutOfAction(g_units.teams[order.targetSide][size_t(order.targetTeam)]))
    t->stressBits |= 0x800000u;
  // Merging into a nearby team.
  if (t->status == kTeamActive1 && t->mergePartner >= 0 && !(t->stressBits & 0x80000000u) &&
      size_t(t->mergePartner) < g_units.teams[t->side].size()) {
    TeamInstance& m = g_units.teams[t->side][size_t(t->mergePartner)];
    // Measured from this soldier, not from the team's tile, so whichever member comes within 24
    // first sets off the merge.
    if (!team_IsOutOfAction(m) && map_PositionDistance(m.tile, int8_t(m.element), s.tile, int8_t(s.element), 1) < 24) {
      team_SetAiSplitState(m, 0);
      team_TakeMemberFrom(m, *t);
    }
  }
  // Exposure of the action.
  const int32_t cover = COM_AverageOverMask(s.coverFacingMask, s.cover, s.protection, false);
  // Whole steps of 128: cover 300 divides by 3, so an exposure of 120 becomes 40, while cover
  // below 128 changes nothing.
  int32_t e = ExposureOf(s.slots[slot].code) / (cover / 128 + 1);
  const int16_t kind = map_ElementCoverKind(s.tile, int8_t(s.element));
  if (kind != 0 && kind != 512) {
    // Halved once for a firing soldier and twice otherwise: 40 becomes 20 or 10.
    e /= 2;
    if (s.slots[slot].code != kFire) e /= 2;
  }
  if (team_IsVehicleTeam(*t))
    e = COM_BlendValue(e, e);
  else if (t->teamClass == 4)
    e /= 2;
  // Experience only matters for exposures below 128; higher ones pass unchanged.
  if (e < 128) e = COM_AdjustByRating(e, 512 - s.body.experience, 64);
  t->exposure = COM_BlendValue(t->exposure, e);
  s.exposure = COM_BlendValue(s.exposure, e);
  if (s.tile == s.coverTile && s.element == s.coverElement && s.legMode == kLegModeToCover) s.legMode = kLegModeInCover;
}

// Handles one fault per call, the malfunction before the jam. A roll of 0 or 1 clears it, 6 makes
// it worse and anything between leaves it. A jam that worsens keeps its own flag, so it still has
// to be cleared after the malfunction.
void sol_RepairWeapon(SoldierInstance& s, int32_t weaponSlot) {
  if (weaponSlot < 0 || weaponSlot >= kSoldierWeaponSlots) return;
  WeaponInstance* w = sol_Weapon(s.weapons[weaponSlot]);
  const WeaponType* wt = w ? g_units.Weapon(w->weaponType) : nullptr;
  if (!w || !wt) return;
  int32_t skill = COM_BlendValue(s.body.experience, 100);
  const TeamInstance* t = fire_TeamOf(s);
  // A weapon with a second man gains from a quarter of the loader's experience, if the team has
  // one.
  if (w->second != -1 && t) {
    if (const SoldierInstance* assistant = team_SoldierAt(s.side, t->roles[kPostLoader]))
      skill = COM_BlendValue(skill, assistant->body.experience / 4);
  }
  // Morale state 1 adds 3 * 3 = 9 to the difficulty; from 4 upwards nothing is added.
  const int32_t penalty = s.moraleState < 4 ? 3 * (4 - int32_t(s.moraleState)) : 0;
  if (w->flags & kWpnMalfunctioned) {
    const int32_t outcome = COM_CheckTrait(skill, COM_BlendValue(512 - wt->reliability, penalty + 200));
    if (outcome <= 1)
      w->flags &= ~kWpnMalfunctioned;
    else if (outcome == 6)
      w->flags |= kWpnDestroyed;
  } else if (w->flags & kWpnJammed) {
    const int32_t outcome = COM_CheckTrait(skill, COM_BlendValue(512 - wt->reliability, penalty + 50));
    if (outcome <= 1)
      w->flags &= ~kWpnJammed;
    else if (outcome == 6)
      w->flags |= kWpnMalfunctioned;
  }
}
