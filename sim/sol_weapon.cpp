// Weapon slot: whether the soldier may fire, helping the gunner, weapon upkeep, and aim, fire,
// load and reload with their durations and fire discipline.
#include "sim/sol_weapon.h"

#include <algorithm>

#include "data/db.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/sim_hook.h"
#include "sim/sim_queue.h"
#include "sim/sim_tick.h"
#include "sim/sol.h"
#include "sim/sol_choice.h"
#include "sim/sol_exposure.h"
#include "sim/sol_plan.h"
#include "sim/sol_step.h"
#include "sim/sol_think.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/veh.h"
#include "sim/veh_drive.h"
#include "sim/wpn.h"

namespace {

// Unset indices such as -1 are common in orders, so they give null here instead of reaching the
// container.
TeamInstance* TeamAt(uint8_t side, int16_t index) {
  if (side > 1 || index < 0 || size_t(index) >= g_units.teams[side].size()) return nullptr;
  return &g_units.teams[side][size_t(index)];
}
bool Resting(int32_t code) { return code == kActionRest || code == kActionCowering; }
bool Loaded(const WeaponInstance& w) { return (w.flags & kWpnLoaded) != 0; }
int32_t Clock() { return sim_TickState().clock; }
int16_t Distance(int16_t t1, uint8_t e1, int16_t t2, uint8_t e2, uint8_t heights) {
  return map_PositionDistance(t1, int8_t(e1), t2, int8_t(e2), heights);
}
uint8_t FacingTo(int16_t t1, uint8_t e1, int16_t t2, uint8_t e2) {
  // The function wants a variable for the side; its result is not used here.
  FacingSide side = 0;
  return uint8_t(map_FacingBetween(t1, int8_t(e1), t2, int8_t(e2), side));
}
// The records keep a team's protection per direction in `cover` and its cover in `protection`.
int32_t TeamProtectionToward(const TeamInstance& q, const TeamInstance& t) {
  // The facing picks one of the entries seen from q toward t; a facing of 10 or more has no entry
  // and gives 0.
  const uint8_t f = FacingTo(q.tile, q.element, t.tile, t.element);
  return f < 10 ? q.cover[f] : 0;
}
int32_t TeamCoverToward(const TeamInstance& q, const TeamInstance& t) {
  const uint8_t f = FacingTo(q.tile, q.element, t.tile, t.element);
  return f < 10 ? q.protection[f] : 0;
}
int16_t AwarenessDistance(const TeamInstance& t, const TeamInstance& q) {
  // The recorded distance is preferred, and the distance is computed only when no awareness record
  // exists.
  const TeamAwarenessEnemy* e = sim_AwarenessOf(t.side, t.index, q.index);
  return e ? e->distance : team_ContactDistance(t, q);
}
bool Reaches(int32_t weaponType, const FirePlan& plan) {
  // The kind is checked first, so that 255 for no ammunition never reaches the range test.
  return plan.ammoKind < kAmmoKinds && wpn_CanEngage(weaponType, plan.fireMode, plan.ammoKind, plan.range);
}
// The result is used as a divisor of random draws, so it must not fall below 1.
int32_t Condition(const SoldierInstance& s) { return s.condition < 1 ? 1 : s.condition; }
bool Economy(const WeaponType& wt, uint8_t kind, int32_t which, int16_t range) {
  // The stored record has no economy ranges of its own; the second and third band limits of the
  // kind stand for the near and the far one.
  return kind < kAmmoKinds && range > wt.bandLimit[which][kind];
}
// Setting Up: the type's set-up time, or for a machine gun or mortar moved only a little 50 per
// half-element of that move.
void StartSetUp(SoldierInstance& s, const WeaponInstance& w, int32_t weaponType, uint8_t slot, FirePlan& plan) {
  const WeaponType* wt = g_units.Weapon(weaponType);
  // With experience 256, a draw of 1 and a set-up time of 30 the duration is 1 + 2 + 30 = 33; full
  // experience saves at most a few ticks.
  int32_t duration = rnd_Next() % 2 + ((512 - s.body.experience) >> 7) + sol_WeaponTimes(weaponType).setUp;
  // A distance of 3 gives 150 and a distance of 0 gives 0. This replaces the time computed above,
  // including its random part.
  if (wt && (wt->weaponClass == 7 || wt->weaponClass == 8) && s.coverStartDistance <= 5)
    duration = 50 * s.coverStartDistance;
  (void)w;
  const ActionSlot& hands = s.slots[kWeaponSlot];
  sol_StartAction(s, kWeaponSlot, kActionSettingUp, duration, hands.targetTile, hands.targetElement,
                  hands.targetFacing);
  s.fireStatus = kFsSettingUp;
  plan.slot = slot;
}
void SetHands(SoldierInstance& s, int32_t code, int32_t duration) {
  // The slot's present target is handed back to sol_StartAction, so a change of action keeps it.
  // Whoever wants a new target must write it into the slot before calling this.
  const ActionSlot& hands = s.slots[kWeaponSlot];
  sol_StartAction(s, kWeaponSlot, code, duration, hands.targetTile, hands.targetElement, hands.targetFacing);
}
// A vehicle crew screens itself once: a loaded smoke round goes toward the watched threat when
// neither the hull nor the turret is being turned that way. (The stored vehicle type has no
// traverse arcs, so no mount counts as already pointing there.)
bool FireSmokeAtThreat(TeamInstance& t, SoldierInstance& s, WeaponInstance& w, uint8_t slot, FirePlan& plan) {
  VehicleInstance* v = team_VehicleOf(t);
  // A threat direction below 0 means there is none. The smokeFired mark limits the vehicle to one
  // such shot.
  if (!v || v->smokeFired || v->threatDirection < 0) return false;
  const int8_t f = map_FacingOfDirection(v->threatDirection);
  if (f < 0 || f > 7 || !(t.scanMask & (1u << f))) return false;
  const VehicleType* vt = g_units.Vehicle(v->body.vehicleType);
  // If a mount is already ordered to the threat direction, the crew is laying its weapon there and
  // no smoke is spent. The second mount is compared only when the type has more than one.
  if (v->threatDirection == v->mounts[0].wantedDirection) return false;
  if (vt && vt->mounts > 1 && v->threatDirection == v->mounts[1].wantedDirection) return false;
  WeaponRangeTable table;
  const int16_t minimum = wpn_RangeTableOf(w.weaponType, table) ? table.minimumRange[kAmmoSmoke] : 0;
  int16_t tile = v->tile, last = v->tile;
  uint8_t element = 5;
  // The walk goes along the facing as long as the step succeeds and ends on the first tile beyond
  // the minimum range. If even the first step fails, the vehicle's own tile stays the target.
  while (map_StepPosition(f, tile, element, 0) == 1) {
    last = tile;
    if (map_PositionDistance(v->tile, int8_t(v->element), tile, 5, 0) > minimum) break;
  }
  // The mark is set before the shot is started, so the chance is used up even if sol_StartFire
  // falls back to Rest.
  v->smokeFired = 1;
  plan.slot = slot;
  plan.ammoKind = kAmmoSmoke;
  plan.targetTeam = -1;
  plan.targetSoldier = -1;
  plan.targetVehicle = 255;
  plan.targetTile = uint16_t(last);
  plan.targetElement = 5;
  // The geometry, the fire solution and sol_StartFire all work on the soldier's own plan, so it
  // has to be filled first.
  s.fire = plan;
  sol_SetPlanGeometry(s, s.fire);
  sol_UpdateFireSolution(s, w.weaponType, s.fire);
  ActionSlot& hands = s.slots[kWeaponSlot];
  hands.targetTile = last;
  hands.targetElement = 5;
  hands.targetFacing = uint8_t(f);
  sol_StartFire(s, w.weaponType);
  return true;
}

// An enemy named in the order is taken without asking for its threat. The team's own current
// target must rate above 0, otherwise there is no target and the distance becomes 1000.
const TeamInstance* TargetOf(const TeamInstance& t, int16_t* e) {
  const TeamInstance* q = TeamAt(t.currentOrder.targetSide, t.currentOrder.targetTeam);
  if (q && q->side != t.side) {
    *e = AwarenessDistance(t, *q);
    return q;
  }
  q = team_CurrentTargetTeam(t);
  if (q) {
    *e = AwarenessDistance(t, *q);
    if (team_ThreatRating(t, nullptr, *q, *e, 1, -1, 0, nullptr, -1) > 0) return q;
  }
  *e = 1000;
  return nullptr;
}

}  // namespace

WeaponTimes sol_WeaponTimes(int32_t weaponType) {
  WeaponTimes times;
  if (const WeaponType* wt = g_units.Weapon(weaponType)) {
    // The three time values of the record are, in the order the firing rate reads them, the
    // load, reload and fire times; the set-up value is the set-up time.
    times.setUp = wt->needsSetup;
    times.load = wt->time[0];
    times.reload = wt->time[1];
    times.fire = wt->time[2];
  }
  return times;
}

// Each refusal records its reason in fireStatus, while consent leaves the status as it was. The
// tests run from the state of the vehicle over target and order to nerves, so the first reason
// that fits is the one kept.
uint8_t sol_MayFire(TeamInstance& t, SoldierInstance& s, int32_t moving) {
  auto fail = [&](int32_t status) {
    s.fireStatus = status;
    return uint8_t(0);
  };
  if (team_IsVehicleOrGunTeam(t)) {
    const VehicleInstance* v = team_VehicleOf(t);
    if (v && v->condition >= kVehAbandoned) return fail(kFsWeaponLost);
    const VehicleType* vt = v ? g_units.Vehicle(v->body.vehicleType) : nullptr;
    if (v && vt && team_IsVehicleTeam(t)) {
      const int8_t hull = map_FacingOfDirection(v->mounts[0].direction);
      const int8_t turret = map_FacingOfDirection(v->mounts[1].direction);
      // The gun lies along the hull when it points forward or straight back: for hull facing 6 the
      // opposite is (6 + 4) & 7 = 2. With fewer than two mounts this always holds.
      const bool alongHull = vt->mounts < 2 || turret == hull || turret == ((hull + 4) & 7);
      const int32_t front = v->groundLevels[0] + v->groundLevels[1] + v->groundLevels[2];
      const int32_t rear = v->groundLevels[6] + v->groundLevels[7] + v->groundLevels[8];
      // The sums cover three levels each, so their thirds are compared. Sums of 36 and 18 give 12
      // and 6, a difference of 6, which is too steep.
      if (alongHull && std::abs(front / 3 - rear / 3) > 5) return fail(kFsSteepAngle);
    }
  }
  int16_t contactDistance = 1000;
  sol_ContactTeam(t, &contactDistance);
  // Without an attack order, teams of class 4 wait until the nearest contact is within 30. No
  // contact counts as 1000 and so also means waiting.
  if (t.teamClass == 4 && t.newOrder.code != kOrderAttack &&
      !(t.visibility == 0 && s.stress <= 50 && s.legMode == kSeekHolding) && contactDistance > 30)
    return fail(kFsAmbushing);

  int16_t e = 1000;
  const TeamInstance* q = TargetOf(t, &e);
  // A target tile in the order is enough to fire at when there is no enemy team.
  if (!q && t.currentOrder.tile < 0) return fail(kFsNoTarget);
  if (moving != 0 && s.stance == 0) return fail(kFsMovingProne);
  const int32_t activity = t.currentOrder.code;
  if (activity == kOrderRoutTo || activity == kOrderBreak) return fail(kFsBroken);
  // An enemy close by cancels the remaining tests, including the ambush distances and the random
  // check for suppression.
  if (s.closeThreat) return 1;

  switch (activity) {
    case kOrderHideAt:
    case kOrderSneakTo: {
      // Crewed weapons whose new order is neither hiding nor sneaking are free of the limit of 50;
      // the two tests that follow still bind them.
      const bool crewedHolds =
          team_IsVehicleOrGunTeam(t) && t.newOrder.code != kOrderHideAt && t.newOrder.code != kOrderSneakTo;
      if (e > 50 && !crewedHolds) return fail(kFsAmbushing);
      // A team of class 5 without a scan mask waits for a vehicle team and lets other targets
      // pass.
      const bool kindOk = t.teamClass != 5 || t.scanMask || !q || team_IsVehicleTeam(*q);
      // From distance 36 on, a team with visibility 0 holds its fire against a target whose cover
      // toward it is 341 or more.
      const bool exposedOk = e < 36 || !q || t.visibility > 0 || TeamCoverToward(*q, t) < 341;
      if (!(kindOk && exposedOk)) return fail(kFsAmbushing);
      break;
    }
    case kOrderTakeCoverAt:
      // With visibility above 0 the limit is 80, otherwise 30.
      if (!((t.visibility > 0 && e <= 80) || e <= 30)) return fail(kFsAmbushing);
      break;
    case kOrderObserve:
    case kOrderDefendAt: {
      if (!q) return fail(kFsNoTarget);
      // While visibility is 0, targets on foot must come close: 250 for class 11, 60 for class 6
      // and 120 for the rest. The limit drops to 50 if the target is well protected or is not
      // under a move or run order.
      if (!team_IsVehicleOrGunTeam(*q) && t.visibility == 0) {
        if ((TeamProtectionToward(*q, t) > 14 && e > 50) || (t.teamClass == 11 && e > 250) ||
            (t.teamClass != 11 && t.teamClass != 6 && e > 120) || (t.teamClass == 6 && e > 60) ||
            (q->currentOrder.code != kOrderMoveTo && q->currentOrder.code != kOrderRunTo && e > 50))
          return fail(kFsAmbushing);
      }
      // Against targets on foot a gun team fires up to 80 when the first mount has rounds of kind
      // 1, and without them only up to 30.
      if (team_IsGunTeam(t) && !team_IsVehicleOrGunTeam(*q)) {
        const VehicleInstance* v = team_VehicleOf(t);
        bool he = false;
        for (int g = 0; v && g < 3; ++g) he = he || v->mounts[0].stock[g][1] > 0;
        if (!(e <= 80 && (he || e < 31))) return fail(kFsAmbushing);
      }
      break;
    }
    case kOrderSmokeAt:
      // Being out of range is only reported; this case does not refuse the fire.
      if (!team_HasWeaponInRange(t, t.currentOrder.tile)) sim_ReportTeamResult(&t, 10);
      break;
    default:
      break;
  }

  if (!team_IsVehicleOrGunTeam(t) && t.newOrder.code != kOrderAttack && q) {
    const int32_t c = TeamCoverToward(*q, t), p = TeamProtectionToward(*q, t);
    // Cover 400 and protection 256 give 200. At distance 50 the factor 50 / 32 is 1, so 200
    // exceeds 90 and fire is held; below distance 32 the factor is 0 and this test cannot refuse.
    const int32_t l = std::max(c * p / 512, std::min(c, 1));
    if (l * (e / 32) > 90 && q->currentOrder.targetTeam >= 0 && q->currentOrder.code != kOrderAttack)
      return fail(kFsBadShot);
  }
  // A condition value of 2 makes the remainder 0, 1 or 2, and only 0 lets him fire. A counter
  // above 10 skips the draw.
  if (s.condition != kCondGood && s.counter <= 10 && rnd_Next() % (Condition(s) + 1) != 0) return fail(kFsSuppressed);
  return 1;
}

// Help goes to a gunner who is using his main weapon, and only from a man without a main weapon of
// his own. Teams other than gun teams and classes 11 and 12 need him in state 2.
uint8_t sol_CanAssist(TeamInstance& t, SoldierInstance& s, int32_t moving) {
  SoldierInstance* g = team_SoldierAt(t.side, t.roles[kPostGunner]);
  if (!g || g == &s || s.weapons[0] != -1) return 0;
  const VehicleInstance* v = team_VehicleOf(t);
  if (team_IsVehicleTeam(t) && v && veh_CrewStation(s, *v) == 1) return 0;
  const bool gunLike = team_IsGunTeam(t) || t.teamClass == 11 || t.teamClass == 12;
  if (!(s.state == 2 || (s.state == 3 && gunLike))) return 0;
  if (moving != 0 && !team_IsVehicleTeam(t)) return 0;
  if (g->fire.slot != 0) return 0;
  int16_t e = 1000;
  const TeamInstance* q = TeamAt(t.currentOrder.targetSide, t.currentOrder.targetTeam);
  if (q && q->side != t.side)
    e = AwarenessDistance(t, *q);
  else
    q = sol_ContactTeam(t, &e);
  bool assist;
  if (q) {
    // Beyond 29 he helps without further question, except for classes 11 and 12 facing a vehicle.
    // Otherwise he helps only if his own rating against the enemy is 0, so a man who can do harm
    // himself uses his own weapon.
    if (!team_IsVehicleTeam(t) && e > 29 && (!team_IsVehicleTeam(*q) || (t.teamClass != 11 && t.teamClass != 12)))
      assist = true;
    else
      assist = team_ThreatRating(t, &s, *q, e, 1, -1, 0, nullptr, -1) == 0;
  } else {
    assist = !(team_IsVehicleTeam(t) && t.currentOrder.code == kOrderAttack);
  }
  // Outside gun teams only the holders of the four named posts may help; in a gun team anyone may.
  if (assist && !team_IsGunTeam(t)) {
    const int16_t i = s.index;
    assist = i == t.roles[kPostLoader] || i == t.roles[kPostSpotter] || i == t.roles[kPostLeader] ||
             i == t.roles[kPostFourth];
  }
  return assist ? 1 : 0;
}

// The helper takes over the timing of the gunner's action, so both end together. Distances are
// measured with heights.
uint8_t sol_Assist(SoldierInstance& s) {
  TeamInstance* t = sol_TeamOf(s);
  SoldierInstance* g = t ? team_SoldierAt(t->side, t->roles[kPostGunner]) : nullptr;
  if (!g) return 0;
  const int16_t d = Distance(s.tile, s.element, g->tile, g->element, 1);
  const bool gunnerRests = Resting(g->slots[kWeaponSlot].code);
  const bool ready = g->weapons[0] != -1 && sol_HasAmmunition(*g, 0);
  int32_t code = 0;
  // A loader who is too far away drops through to the last case, and up to 12 he still counts as
  // an ammunition helper. The same holds for a spotter beyond 8.
  if (s.index == t->roles[kPostLoader] && (d < 6 || team_IsVehicleOrGunTeam(*t))) {
    if (!gunnerRests)
      code = kActionLoader;
    else if (ready)
      code = kActionRest;
  } else if (s.index == t->roles[kPostSpotter] && d <= 8) {
    if (!(gunnerRests && !ready)) code = kActionSpotter;
  } else if (&s != g && d <= 12) {
    if (!gunnerRests)
      code = kActionAmmo;
    else if (ready)
      code = kActionRest;
  }
  // When the gunner rests without ammunition there is nothing to help with, and sol_ExecuteAction
  // goes on to the man's own weapon.
  if (!code) return 0;
  ActionSlot& hands = s.slots[kWeaponSlot];
  hands.code = code;
  hands.duration = g->slots[kWeaponSlot].duration;
  hands.elapsed = g->slots[kWeaponSlot].elapsed;
  hands.steps = int16_t(hands.steps + 1);
  // 255 marks that he holds no weapon of his own while helping.
  s.fire.slot = 255;
  s.fireStatus = kFsAssisting;
  return 1;
}

// The slots are gone through in order and the first weapon that needs work takes the action; later
// ones wait for another call. Nothing is done on the move.
uint8_t sol_WeaponUpkeep(TeamInstance& t, SoldierInstance& s, FirePlan& plan, int32_t moving) {
  if (moving != 0) return 0;
  const bool vehicleCrew = team_IsVehicleTeam(t);
  for (uint8_t slot = 0; slot < kSoldierWeaponSlots; ++slot) {
    WeaponInstance* w = sol_Weapon(s.weapons[slot]);
    if (!w) continue;
    // 255 marks a weapon that belongs to no vehicle. Vehicle crews skip such weapons and tend only
    // the mounted ones.
    const bool personal = w->vehicle == 255;
    if (personal && vehicleCrew) continue;
    // The main gun of the second mount gives up a loaded round of kind 1 while rounds of kind 0
    // remain. The target team is cleared first, as the change is not made for a particular enemy.
    if (!personal && w->mount == 1 && w->gun == 0 && Loaded(*w) && w->ammoLoaded == 1) {
      const VehicleInstance* v =
          s.side <= 1 && w->vehicle < g_units.vehicles[s.side].size() ? &g_units.vehicles[s.side][w->vehicle] : nullptr;
      if (v && v->mounts[1].stock[0][0] > 0) {
        plan.targetTeam = -1;
        sol_UnloadWeapon(s, *w);
      }
    }
    if (w->flags & (kWpnJammed | kWpnMalfunctioned)) {
      // With experience 352 the repair lasts 50 + 5 plus a draw of 0 to 9, so 55 to 64.
      SetHands(s, kActionRepair, rnd_Next() % 10 + ((512 - s.body.experience) >> 5) + 50);
      s.fireStatus = kFsRepairing;
      s.fire.slot = slot;
      return 1;
    }
    if (w->flags & kWpnSetUp) {
      // A weapon with neither a chambered round nor a clip is refilled here, so that it is ready
      // before a target appears.
      if (!Loaded(*w) && w->ammoInClip <= 0 && slot <= 2) {
        plan.slot = slot;
        int32_t status = 0;
        sol_ChooseAmmo(t, s, plan, status);
        if (plan.ammoKind != 255 && status != kFsNoAmmo) {
          // sol_OperateWeapon reads the soldier's plan and not the local one, so the choice must
          // be copied over first.
          s.fire = plan;
          if (sol_OperateWeapon(s)) return 1;
        }
      }
      // A smoke round left in a vehicle gun is used up as a screen, unless the vehicle is ordered
      // to hide.
      if (Loaded(*w) && w->ammoLoaded == kAmmoSmoke && slot <= 2 && vehicleCrew &&
          t.currentOrder.code != kOrderHideAt && FireSmokeAtThreat(t, s, *w, slot, plan))
        return 1;
      continue;
    }
    StartSetUp(s, *w, w->weaponType, slot, plan);
    return 1;
  }
  return 0;
}

uint8_t sol_Aim(SoldierInstance& s) {
  FirePlan& plan = s.fire;
  if (plan.ammoKind == 255) return 0;
  int16_t tile = -1;
  uint8_t element = 255;
  // A living target record wins over the vehicle, and the vehicle over the bare tile; 0xFFFF means
  // no tile.
  if (SoldierInstance* target = team_SoldierAt(plan.targetSide, plan.targetSoldier)) {
    tile = target->tile;
    element = target->element;
  } else if (plan.targetSide <= 1 && plan.targetVehicle < g_units.vehicles[plan.targetSide].size()) {
    const VehicleInstance& v = g_units.vehicles[plan.targetSide][plan.targetVehicle];
    tile = v.tile;
    element = v.element;
  } else if (plan.targetTile != 0xFFFF) {
    tile = int16_t(plan.targetTile);
    element = plan.targetElement;
  }
  if (tile < 0) return 0;
  // Fire at his own tile is refused as a danger to his own side; only smoke may go there.
  if (tile == s.tile && plan.ammoKind != kAmmoSmoke) {
    s.fireStatus = kFsFriendlies;
    return 0;
  }
  const uint8_t facing = FacingTo(s.tile, s.element, tile, element);
  ActionSlot& hands = s.slots[kWeaponSlot];
  // The target is written before sol_OperateWeapon runs, because the actions started there carry
  // on whatever target the slot holds.
  hands.targetTile = tile;
  hands.targetElement = element;
  hands.targetFacing = facing;
  const uint8_t acted = sol_OperateWeapon(s);
  if (acted) {
    // Facing 8 is no direction to turn to, so he keeps his own facing.
    if (facing == 8) hands.targetFacing = s.facing;
    const TeamInstance* t = sol_TeamOf(s);
    // He turns only once the weapon action has been set, and only if his body rests; crews of
    // vehicles and guns are left out.
    if (facing < 8 && facing != s.facing && Resting(s.slots[kBodySlot].code) && t && !team_IsVehicleOrGunTeam(*t))
      sol_TurnToward(s, facing);
  }
  // Reaching hand-to-hand range ends the berserk rage, whether or not the weapon action came
  // about.
  if (plan.targetSoldier >= 0 && s.moraleState == kMoraleBerserk && plan.slot == kHandToHandSlot) {
    s.moraleState = kMoraleFanatic;
    if (TeamInstance* t = sol_TeamOf(s)) t->moraleFlags &= ~7;
  }
  return acted;
}

// The weapon passes through fixed stages: set up, refill the clip, load, then aim or fire. Each
// call advances one stage at most, and 1 means that the slot was given an action, which may also
// be Rest.
uint8_t sol_OperateWeapon(SoldierInstance& s) {
  FirePlan& plan = s.fire;
  TeamInstance* t = sol_TeamOf(s);
  WeaponInstance* w = plan.slot < kSoldierWeaponSlots ? sol_Weapon(s.weapons[plan.slot]) : nullptr;
  if (!w || !t) return 0;
  const int32_t type = w->weaponType;
  const WeaponType* wt = g_units.Weapon(type);
  const bool bodyRests = Resting(s.slots[kBodySlot].code);
  const bool movesFreely = wt && (wt->flags & 0x01);
  uint8_t result = 0;

  // Weapon types 0 and 1 skip the stages for setting up and loading.
  if (type == 0 || type == 1) {
    sol_StartFire(s, type);
    result = 1;
  } else if (!(w->flags & kWpnSetUp)) {
    // Setting up is worth its time only where he means to stay, so in any other cover state he
    // rests instead.
    if (s.legMode == kSeekHolding)
      StartSetUp(s, *w, type, plan.slot, plan);
    else
      sol_SetRest(s, kWeaponSlot);
    result = 1;
  } else if (!Loaded(*w) && w->ammoInClip > 0) {
    if (bodyRests || movesFreely) {
      // The kind is recorded first, since sol_StartLoad chooses the duration by the loaded kind.
      w->ammoLoaded = w->lastFired = plan.ammoKind;
      sol_StartLoad(s, type);
    } else {
      s.fireStatus = kFsMoving;
      sol_SetRest(s, kWeaponSlot);
    }
    result = 1;
  } else if (!Loaded(*w)) {
    // Refilling needs a resting body even for weapons that may be loaded on the move.
    if (!bodyRests) {
      s.fireStatus = kFsMoving;
      sol_SetRest(s, kWeaponSlot);
      result = 1;
    } else if (w->vehicle != 255) {
      // Mounted guns draw on the stock of their mount and not on the soldier's. If that stock is
      // empty the result stays 0 and the slot is left as it is.
      const VehicleInstance* v =
          s.side <= 1 && w->vehicle < g_units.vehicles[s.side].size() ? &g_units.vehicles[s.side][w->vehicle] : nullptr;
      if (v && w->mount < 2 && w->gun < 3 && plan.ammoKind < kAmmoKinds &&
          v->mounts[w->mount].stock[w->gun][plan.ammoKind] > 0) {
        sol_StartReload(s, type);
        result = 1;
      }
    } else if (plan.ammoKind < kAmmoKinds && s.stock[plan.slot][plan.ammoKind] > 0) {
      // With the target nearer than 8 he does not begin the long refill but rests.
      if (plan.range >= 8) {
        sol_StartReload(s, type);
      } else {
        s.fireStatus = kFsMoving;
        sol_SetRest(s, kWeaponSlot);
      }
      result = 1;
    } else {
      s.fireStatus = kFsNoAmmo;
      sol_SetRest(s, kWeaponSlot);
      result = 1;
    }
  } else {
    const int16_t aimTile = s.slots[kWeaponSlot].targetTile;
    // Class 5 weapons stop firing at a marked tile once the order is more than 20 ticks old,
    // unless an enemy team is the target.
    if (wt && wt->weaponClass == 5 && plan.targetTeam < 0 && aimTile >= 0 && size_t(aimTile) < g_mapTiles.size() &&
        (g_mapTiles[size_t(aimTile)].tile_flags & 0x10) && Clock() - t->orderStartTick > 20) {
      sol_SetRest(s, kWeaponSlot);
      s.fireStatus = kFsSavingAmmo;
      result = 1;
    } else if (w->vehicle != 255 && w->mount == 0 && s.side <= 1 && w->vehicle < g_units.vehicles[s.side].size()) {
      // A gun fixed in the hull bears within 3 direction units of the target; otherwise the hull
      // is laid toward it by the crew duty step.
      VehicleInstance& v = g_units.vehicles[s.side][w->vehicle];
      const int16_t want =
          map_DirectionBetween(v.tile, int8_t(v.element), 0, 0, aimTile, int8_t(s.slots[1].targetElement), 5, 5);
      int16_t rest = 0;
      map_TurnToward(v.mounts[0].direction, want, rest);
      // The hull gun leaves at once with the answer of the crew duty step, so the loader's time
      // saving at the end does not apply to it.
      if (rest > 3) {
        v.mounts[0].wantedDirection = want;
        s.fireStatus = kFsWrongFacing;
        return team_CrewDuty(s);
      }
    }
    if (!result) {
      // A condition value of 3 lets one draw in three pass; a value of 1 or less always passes, as
      // any number modulo 1 is 0.
      if (rnd_Next() % Condition(s) != 0) return 0;
      // Weapons with flag 0x04 are not fired while prone. He aims and, if his body rests, rises to
      // a crouch so that a later call can fire.
      if (s.stance == 0 && wt && (wt->flags & 0x04)) {
        if (Reaches(type, plan)) {
          SetHands(s, kActionAim, rnd_Next() % 2 + ((512 - s.body.initiative) >> 6) + 20);
          s.fireStatus = kFsAiming;
        } else {
          sol_SetRest(s, kWeaponSlot);
        }
        if (bodyRests) sol_ChangeStance(s, 1);
        result = 1;
      } else if (plan.range < 40 && plan.targetTeam >= 0 && sol_WeaponTimes(type).load < 20) {
        sol_StartFire(s, type);
        result = 1;
      } else {
        bool aimFirst = false;
        // Aiming first takes a steady situation: body at rest, a definite soldier or vehicle, good
        // condition and low suppression. Not being in Aim already keeps him from aiming forever.
        if (bodyRests && s.slots[kWeaponSlot].code != kActionAim &&
            (plan.targetSoldier >= 0 || plan.targetVehicle != 255) && s.condition == kCondGood &&
            sol_InfluenceAt(s) < 20) {
          const bool poor = plan.hitChance < plan.targetProtection || plan.hitChance < 229;
          // A poor chance makes the more experienced man aim more often, because the roll must not
          // exceed his experience. A steadiness of 0 leads to aiming in any case.
          const bool rolled = poor && !movesFreely && COM_Roll1To511() <= s.body.experience;
          aimFirst = plan.aimSteadiness == 0 || rolled;
        }
        if (aimFirst) {
          if (Reaches(type, plan)) {
            // With initiative 256 aiming lasts 4 + 20 plus a draw of 0 or 1, so 24 or 25.
            SetHands(s, kActionAim, rnd_Next() % 2 + ((512 - s.body.initiative) >> 6) + 20);
            s.fireStatus = kFsAiming;
          } else {
            sol_SetRest(s, kWeaponSlot);
          }
          result = 1;
        } else {
          // A local copy is passed on so that under an attack order a decision to save ammunition
          // does not show in the status; only the lack of rounds writes it back.
          int32_t status = s.fireStatus;
          const int32_t d = sol_FireDiscipline(s, *w, type, plan, status);
          if (d == 1) {
            sol_StartFire(s, type);
            result = 1;
          } else if (d == 0) {
            if (t->newOrder.code != kOrderAttack) s.fireStatus = kFsSavingAmmo;
          } else {
            s.fireStatus = status;
          }
        }
      }
    }
  }

  // An active loader takes a quarter off the action just set when the weapon has a second part: 40
  // becomes 30.
  if (result && w->second >= 0) {
    const SoldierInstance* loader = team_SoldierAt(t->side, t->roles[kPostLoader]);
    if (loader && loader->slots[kWeaponSlot].code == kActionLoader) {
      ActionSlot& hands = s.slots[kWeaponSlot];
      hands.duration -= hands.duration / 4;
    }
  }
  return result;
}

void sol_StartLoad(SoldierInstance& s, int32_t weaponType) {
  const WeaponInstance* w = s.fire.slot < kSoldierWeaponSlots ? sol_Weapon(s.weapons[s.fire.slot]) : nullptr;
  // Loading takes the round from the clip, so an empty clip leads to Rest.
  if (!w || w->ammoInClip <= 0) {
    sol_SetRest(s, kWeaponSlot);
    return;
  }
  const WeaponTimes times = sol_WeaponTimes(weaponType);
  // Smoke rounds take the longer way of a full reload even though they come from the clip.
  const int32_t base = w->ammoLoaded == kAmmoSmoke ? times.reload : times.load;
  SetHands(s, kActionLoad, rnd_Next() % 2 + ((512 - s.body.experience) >> 7) + base);
  s.fireStatus = kFsLoading;
}

void sol_StartReload(SoldierInstance& s, int32_t weaponType) {
  TeamInstance* t = sol_TeamOf(s);
  WeaponInstance* w = s.fire.slot < kSoldierWeaponSlots ? sol_Weapon(s.weapons[s.fire.slot]) : nullptr;
  const WeaponType* wt = g_units.Weapon(weaponType);
  const int32_t b = rnd_Next() % 5 + ((512 - s.body.experience) >> 6) + sol_WeaponTimes(weaponType).reload;
  int32_t duration = b;
  if (t) {
    const SoldierInstance* loader = team_SoldierAt(t->side, t->roles[kPostLoader]);
    const bool loading = loader && loader->slots[kWeaponSlot].code == kActionLoader;
    // For class 5 teams and b = 30, a class 4 weapon takes 20 with an active loader and 30
    // without; other weapons take 30 and 60.
    if (t->teamClass == 5) {
      if (wt && wt->weaponClass == 4)
        duration = loading ? 2 * b / 3 : b;
      else
        duration = loading ? b : 2 * b;
    } else if (team_IsGunTeam(*t)) {
      const TeamType* type = g_units.Team(t->side, t->body.teamType);
      const int32_t full = type ? type->fullStrength : 0;
      // Missing men slow a gun crew down. With b = 30 and 4 of 6 present the time is 30 + 90 * 2 /
      // 6 = 60.
      duration = full > 0 ? b + 3 * b * (full - t->membersPresent) / full : b;
    } else if (team_IsVehicleTeam(*t)) {
      // With b = 30, a man who is not the gunner needs 60, a gunner without a loader 90, and a
      // gunner with one 45.
      if (s.index != t->roles[kPostGunner])
        duration = 2 * b;
      else
        duration = t->roles[kPostLoader] < 0 ? 3 * b : b * 3 / 2;
    }
  }
  if (w) {
    // During the first 30 ticks of the clock a change of kind is almost free. The comparison has
    // to stand before the next line, which overwrites the last kind.
    if (Clock() < 30 && w->lastFired != s.fire.ammoKind) duration = 2;
    w->ammoLoaded = w->lastFired = s.fire.ammoKind;
  }
  SetHands(s, kActionReload, duration);
  s.fireStatus = kFsLoading;
}

void sol_StartFire(SoldierInstance& s, int32_t weaponType) {
  FirePlan& plan = s.fire;
  // A target out of reach turns the shot into Rest; callers that report success then still have an
  // action in the slot.
  if (!Reaches(weaponType, plan)) {
    sol_SetRest(s, kWeaponSlot);
    return;
  }
  TeamInstance* t = sol_TeamOf(s);
  // After aiming at ground, the line of fire is tested again, since things may have moved
  // meanwhile. The test must precede SetHands, which replaces the Aim code it looks for.
  if (t && s.slots[kWeaponSlot].code == kActionAim && !plan.blind && plan.targetTeam < 0 &&
      !sol_CheckLineOfFire(*t, s, plan, s.slots[1].targetTile, s.slots[1].targetElement, 2, 1)) {
    sol_SetRest(s, kWeaponSlot);
    return;
  }
  SetHands(s, kActionFire, sol_WeaponTimes(weaponType).fire);
  s.fireStatus = plan.targetTeam >= 0 ? kFsFiring : plan.blind ? kFsFiringBlind : kFsFiringArea;
  // An order without a target team takes over the target of the shot, so the next decisions of the
  // whole team turn to the same enemy.
  if (t && t->currentOrder.targetTeam < 0) {
    t->currentOrder.targetTeam = plan.targetTeam;
    t->currentOrder.targetSide = plan.targetSide;
  }
}

// The answer is 1 to fire, 0 to save ammunition and -1 for no rounds; status is written only for
// the last two.
int32_t sol_FireDiscipline(SoldierInstance& s, WeaponInstance& weapon, int32_t weaponType, const FirePlan& plan,
                           int32_t& status) {
  TeamInstance* t = sol_TeamOf(s);
  const WeaponType* wt = g_units.Weapon(weaponType);
  const int32_t r = sol_RoundsFor(weapon, s, plan, plan.ammoKind);
  // The rate is kept at 1 or more because it divides the rounds. Seven rounds at a rate of 3 give
  // n = 2, which is enough to fire freely.
  const int32_t rate = std::max<int32_t>(wpn_FiringRate(weaponType), 1);
  const int32_t n = r / rate;
  const bool mortar = wt && wt->weaponClass == 8;
  if (r == 0) {
    status = kFsNoAmmo;
    if (mortar && plan.ammoKind == 1 && plan.blind && t && t->newOrder.code == kOrderAttack && weapon.word == 0) {
      weapon.word = 1;  // reported once per weapon
      sim_ReportTeamResult(t, 9);
    }
    return -1;
  }
  // During the first 50 ticks of an order nobody saves ammunition.
  if (n >= 2 || (t && Clock() - t->orderStartTick <= 50)) return 1;
  bool hold = false;
  // The fewer the rounds, the shorter the range at which saving begins: the farther limit counts
  // for n = 1, the nearer one for n = 0. Mortars save from 4 rounds down, whatever the range.
  const bool economy = wt && (mortar ? r <= 4
                                     : (n == 1 && Economy(*wt, plan.ammoKind, 2, plan.range)) ||
                                           (n == 0 && Economy(*wt, plan.ammoKind, 1, plan.range)));
  if (economy) {
    const bool ordered = t && t->newOrder.code == kOrderAttack && t->newOrder.targetTeam >= 0;
    // Experienced men save more often, as the roll must lie below their experience. An attack
    // order on a named team switches this off.
    if (!ordered && COM_Roll1To511() < s.body.experience) hold = true;
  }
  // Such weapons are kept for vehicles: against anything else four draws in five hold the fire.
  if (wt && (wt->flags & 0x04) && plan.targetVehicle == 255 && rnd_Next() % 5 != 0) hold = true;
  // With 2 grenades left, draws of 3 and 4 hold the throw; with 4 or more none does.
  if (plan.slot == kGrenadeSlot && rnd_Next() % 5 > r) hold = true;
  if (hold) {
    status = kFsSavingAmmo;
    return 0;
  }
  return 1;
}

uint8_t sol_ExecuteAction(SoldierInstance& s) {
  TeamInstance* t = sol_TeamOf(s);
  if (!t) return 0;
  const int32_t before = s.fireStatus;
  const ActionSlot& legs = s.slots[kBodySlot];
  const ActionSlot& hands = s.slots[kWeaponSlot];
  // He counts as still only when resting exactly on his chosen position; resting anywhere else
  // gives 1, and running gives 2.
  const int32_t moving = Resting(legs.code) && s.tile == s.coverTile && s.element == s.coverElement ? 0
                         : legs.code == kActionRun                                                  ? 2
                                                                                                    : 1;
  // An action under way is not interrupted and counts as decided; Rest may be replaced at any
  // time.
  if (hands.code != kActionRest && hands.elapsed > 0) return 1;

  uint8_t result = 0;
  // Finished aiming leads straight to the shot with the same plan, without a new choice of weapon
  // or a new question whether he may fire.
  if (hands.code == kActionAim && moving == 0) {
    result = sol_OperateWeapon(s);
  } else if (sol_CanAssist(*t, s, moving) && sol_Assist(s)) {
    result = 1;
  } else if (sol_MayFire(*t, s, moving)) {
    // The copy is taken before sol_ChooseWeapon changes the plan, so that the upkeep can work from
    // the old weapon and the team's present target.
    FirePlan candidate = s.fire;
    if (const TeamInstance* target = team_CurrentTargetTeam(*t)) {
      candidate.targetTeam = target->index;
      candidate.targetSide = target->side;
      candidate.targetTile = uint16_t(target->tile);
    }
    candidate.targetSoldier = -1;
    candidate.targetVehicle = 255;
    const WeaponInstance* was = candidate.slot < kSoldierWeaponSlots ? sol_Weapon(s.weapons[candidate.slot]) : nullptr;
    const bool chosen = sol_ChooseWeapon(*t, s, moving) != 0;
    // A jammed weapon in hand is cleared first, even if another weapon could have been chosen.
    if (!chosen || (was && (was->flags & kWpnJammed))) {
      result = sol_WeaponUpkeep(*t, s, candidate, moving);
    } else {
      FirePlan& plan = s.fire;
      const int32_t type = sol_SlotWeaponType(s, plan.slot);
      WeaponRangeTable table;
      const bool known = wpn_RangeTableOf(type, table);
      const bool useless = plan.ammoKind >= kAmmoKinds || !known || table.targetCode[plan.ammoKind] < 0 ||
                           table.baseValue[plan.ammoKind] < 0;
      // The search for friends near the target is left out for smoke, for a missing tile, for
      // useless rounds up to 40 and for rounds other than kind 1 against a vehicle.
      const bool skip = (useless && table.weaponClass != 9 && plan.range <= 40) || plan.targetTile == 0xFFFF ||
                        plan.ammoKind == kAmmoSmoke || (plan.targetVehicle != 255 && plan.ammoKind != 1);
      bool friendly = false;
      if (!skip) {
        for (const TeamInstance& f : g_units.teams[s.side & 1]) {
          if (f.body.teamType == -1 || f.status > kTeamActive1) continue;
          // A team of his side nearer than 10 to the target stops the fire. His own team is not
          // excepted, so targets right in front of it are refused as well.
          if (map_PositionDistance(f.tile, int8_t(f.element), int16_t(plan.targetTile), int8_t(plan.targetElement), 0) <
              10) {
            friendly = true;
            break;
          }
        }
      }
      if (friendly) {
        plan.targetTile = 0xFFFF;
        plan.targetSoldier = -1;
        plan.targetVehicle = 255;
        s.fireStatus = kFsFriendlies;
        result = 0;
      } else {
        result = sol_Aim(s);
      }
    }
  } else {
    // Here the upkeep gets the soldier's own plan, so its changes take effect directly.
    result = sol_WeaponUpkeep(*t, s, s.fire, moving);
  }

  // The other members of a gun crew show that they assist whatever was decided above, unless they
  // are hiding.
  if (team_IsGunTeam(*t) && s.index != t->roles[kPostGunner] && s.index != t->roles[kPostLoader] &&
      s.fireStatus != kFsHiding)
    s.fireStatus = kFsAssisting;
  // Exposure is computed anew only when hiding has begun or ended, which is why the status was
  // saved at the start.
  if (!team_IsVehicleOrGunTeam(*t) && (before == kFsHiding) != (s.fireStatus == kFsHiding)) sol_UpdateExposure(s);
  if (s.fireStatus == kFsNoAmmo && t->newOrder.code == kOrderAttack) {
    const int16_t d =
        map_PositionDistance(t->tile, int8_t(t->element), t->currentOrder.tile, int8_t(t->currentOrder.element), 1);
    // The lack of ammunition is reported only when the whole team has no firepower left at that
    // distance, not when one man runs dry.
    if (team_FirepowerAt(*t, d, 0) == 0) sim_ReportTeamResult(t, 9);
  }
  if (s.fireStatus == kFsNoWeapon) s.fire.slot = 255;
  return result;
}
