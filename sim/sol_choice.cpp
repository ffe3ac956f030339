// Choice of weapon, target and ammunition. Every weapon slot is tried with one candidate plan;
// the candidate worth most becomes the soldier's plan, and when none is usable the reason stays in
// his fireStatus.
#include "sim/sol_choice.h"

#include <algorithm>

#include "data/db.h"
#include "map/los.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/sim_hook.h"
#include "sim/sim_queue.h"
#include "sim/sim_tick.h"
#include "sim/sol.h"
#include "sim/sol_plan.h"
#include "sim/sol_think.h"
#include "sim/sol_weapon.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/veh.h"
#include "sim/wpn.h"

namespace {

// Picks what a soldier fires at, with which weapon and ammunition, and writes the result to his
// fire plan. sol_ChooseWeapon gives sol_CloseAttack the first chance, then runs the weapon slots
// through sol_ChooseTarget, which settles on a team, soldier or tile, tests the line of fire and
// has the ammunition chosen. Failure travels upwards as a plan without target (team -1, tile
// 0xFFFF) plus a status code for the reason. One candidate plan is reused for the slots, so each
// try clears the old target first. The search also has side effects: it can end a fire goal,
// unload a weapon or drop one.
TeamInstance* TeamAt(uint8_t side, int16_t index) {
  if (side > 1 || index < 0 || size_t(index) >= g_units.teams[side].size()) return nullptr;
  return &g_units.teams[side][size_t(index)];
}
bool Active(const TeamInstance* t) { return t && t->body.teamType != -1 && t->status <= kTeamActive1; }
bool Infantry(const TeamInstance& t) { return !team_IsVehicleOrGunTeam(t); }
void ClearTarget(FirePlan& plan) {
  plan.targetTeam = -1;
  plan.targetSoldier = -1;
  plan.targetVehicle = 255;
  plan.targetTile = 0xFFFF;
  plan.targetElement = 255;
}
bool HasTarget(const FirePlan& plan) { return plan.targetTeam >= 0 || plan.targetTile != 0xFFFF; }
// The plan keeps the tile unsigned, with 0xFFFF for none, while the map calls take a signed tile
// with -1 for none. Callers convert back before passing it on.
void SetTargetPosition(FirePlan& plan, int16_t tile, uint8_t element) {
  plan.targetTile = tile < 0 ? 0xFFFF : uint16_t(tile);
  plan.targetElement = element;
}
bool ArmourOnly(const WeaponType& wt) { return wt.antiVehicle == 2 || wt.weaponClass == 6; }
bool Loaded(const WeaponInstance& w) { return (w.flags & kWpnLoaded) || w.ammoInClip > 0; }
bool SeesTeam(const TeamInstance& t, const TeamInstance& h) {
  const TeamAwarenessEnemy* e = sim_AwarenessOf(t.side, t.index, h.index);
  return e && e->seen;
}
void Reevaluate(TeamInstance& t) { t.stressBits |= kTeamReevaluateBit; }
WeaponInstance* SlotWeapon(SoldierInstance& s, uint8_t slot) {
  return slot < kSoldierWeaponSlots ? sol_Weapon(s.weapons[slot]) : nullptr;
}
// Any element of the tile whose first occupant is of the side.
bool TileHoldsSide(int16_t tile, uint8_t side) {
  // A set bit in side_mask means side 1, so the mask is inverted for side 0. With occupied_mask
  // 0110 and side_mask 0100, side 1 holds element bit 0100 and side 0 holds 0010.
  if (tile < 0 || size_t(tile) >= g_mapTiles.size()) return false;
  const MapTile& m = g_mapTiles[size_t(tile)];
  const uint16_t sideBits = side == 1 ? m.side_mask : uint16_t(~m.side_mask);
  return (m.occupied_mask & sideBits) != 0;
}
int32_t Balance(uint8_t side) { return sim_ArmourBalance(side); }
// Switched off by a balance of exactly -50 for this side, and when both sides stand at 0.
bool ArmourRuleHolds(uint8_t side) { return Balance(side) != -50 && !(Balance(0) == 0 && Balance(1) == 0); }

}  // namespace

// Writes straight into the soldier's plan and returns 1, or returns 0 before touching it, so that
// the normal search can go on. An adjacent enemy soldier is dealt with before an adjacent vehicle.
uint8_t sol_CloseAttack(TeamInstance& t, SoldierInstance& s) {
  if (team_IsVehicleTeam(t) || s.stance == 0 || !s.closeThreat) return 0;
  const uint8_t enemySide = uint8_t(1 - (s.side & 1));
  FirePlan& plan = s.fire;
  SoldierInstance* enemy = team_SoldierAt(enemySide, s.adjacentSoldier);
  if (enemy && s.counter <= 5) {
    const WeaponInstance* w1 = sol_Weapon(s.weapons[1]);
    // A loaded weapon in slot 1 that can engage at this distance is preferred to hand-to-hand
    // fighting, so the choice goes back to the slot search.
    if (w1 && Loaded(*w1) && wpn_CanEngage(w1->weaponType, 0, 0, s.counter)) return 0;
    ClearTarget(plan);
    plan.slot = kHandToHandSlot;
    plan.ammoKind = uint8_t(rnd_Next() % 2);
    plan.targetSoldier = enemy->index;
    plan.targetTeam = enemy->team;
    plan.targetSide = enemySide;
    SetTargetPosition(plan, enemy->tile, enemy->element);
    plan.fireMode = 0;
    sol_SetPlanGeometry(s, plan);
    // Written after the geometry and before the fire solution, so that the solution is worked out
    // with the fixed range.
    plan.range = 2;
    sol_UpdateFireSolution(s, 0, plan);
    return 1;
  }
  if (s.adjacentVehicle == 255 || s.counter > 8 || t.teamClass == 5 || t.teamClass == 10) return 0;
  if (enemySide > 1 || s.adjacentVehicle >= g_units.vehicles[enemySide].size()) return 0;
  const VehicleInstance& v = g_units.vehicles[enemySide][s.adjacentVehicle];
  uint8_t kind;
  int32_t mode;
  // Kind 4 is used up before kind 1, and each brings its own fire mode. With neither in stock
  // there is no close attack on the vehicle.
  if (s.stock[kGrenadeSlot][4] > 0) {
    kind = 4;
    mode = 1;
  } else if (s.stock[kGrenadeSlot][1] > 0) {
    kind = 1;
    mode = 0;
  } else {
    return 0;
  }
  ClearTarget(plan);
  plan.slot = kGrenadeSlot;
  plan.ammoKind = kind;
  plan.fireMode = mode;
  plan.targetVehicle = v.index;
  plan.targetTeam = v.team;
  plan.targetSide = enemySide;
  SetTargetPosition(plan, v.tile, v.element);
  sol_SetPlanGeometry(s, plan);
  plan.range = 8;
  sol_UpdateFireSolution(s, 1, plan);
  return 1;
}

// Draws one member of the target team at random, weighted by exposure, nearness and whether he was
// already the target. Members who are unseen, incapacitated, captive or gone get no weight;
// targetSoldier stays -1 when nobody has any.
void sol_ChooseTargetSoldier(SoldierInstance& soldier, FirePlan& plan) {
  const TeamInstance* h = TeamAt(plan.targetSide, plan.targetTeam);
  plan.targetSoldier = -1;
  if (!h) return;
  const TeamInstance* own = sol_TeamOf(soldier);
  const VehicleInstance* v = team_VehicleOf(*h);
  FacingSide sub = 0;
  const int8_t toward = map_FacingBetween(h->tile, int8_t(h->element), soldier.tile, int8_t(soldier.element), sub);
  int32_t weights[kTeamMemberSlots] = {};
  int32_t total = 0;
  for (int i = 0; i < kTeamMemberSlots; ++i) {
    const SoldierInstance* m = team_SoldierAt(h->side, h->body.members[i]);
    if (!m || m->visibility == 0 || m->body.soldierType == 255 || m->health >= kIncapacitated ||
        (m->state >= kSoldierCaptive && m->state <= kSoldierLedOff))
      continue;
    int32_t w;
    if (Infantry(*h)) {
      // Cover counts only on the side facing the shooter: 200 there leaves a weight of 312. The
      // direction is taken once, from the team's position, not from each member's.
      w = 512 - (toward >= 0 && toward < 10 ? m->cover[toward] : 0);
    } else {
      const uint8_t station = v ? veh_CrewStation(*m, *v) : 7;
      w = station < 7 && v->crewExposed[station] ? 0 : 512;
    }
    int32_t obscuration = 0;
    int16_t firstTile = -1, lastTile = -1;
    uint8_t firstElement = 255, lastElement = 255;
    // The trace runs only for a member who still has weight, and a blocked line removes him from
    // the draw.
    if (w && !(los_TraceLine(soldier.tile, int8_t(soldier.element), int8_t(soldier.stance), 0, 0, m->tile,
                             int8_t(m->element), int8_t(m->stance), 0, 0, obscuration, firstTile, firstElement,
                             lastTile, lastElement, nullptr) &
               1))
      w = 0;
    const int16_t d = map_PositionDistance(soldier.tile, int8_t(soldier.element), m->tile, int8_t(m->element), 1);
    // Nearness adds 500 at distance 0, 50 at 9 and 5 at 99, but cannot bring back a member whose
    // weight is 0.
    if (w && d < 100) w += 500 / (d + 1);
    // Holds fire on the same man across calls: 362 becomes 1448. The rank bonus below is added
    // afterwards and so is not multiplied.
    if (m->index == soldier.fire.targetSoldier) w *= 4;
    if (w && own && own->teamClass == 4) w += 30 * m->body.rank;
    weights[i] = w;
    total += w;
  }
  if (total <= 0) return;
  // The draw lies in 0..total-1 and the first running sum above it wins. With weights 300, 0, 100,
  // a draw of 299 takes the first member and 300 the third, so a zero weight is never picked. The
  // return above keeps the remainder from dividing by zero.
  const int32_t r = rnd_Next() % total;
  int32_t sum = 0;
  for (int i = 0; i < kTeamMemberSlots; ++i) {
    sum += weights[i];
    if (sum > r) {
      const SoldierInstance* m = team_SoldierAt(h->side, h->body.members[i]);
      plan.targetSoldier = m && m->team == h->index ? m->index : int16_t(-1);
      return;
    }
  }
}

// Foot teams trace from the soldier himself, vehicle and gun teams through team_LineOfSight. Both
// fill the plan's line of fire and obstruction. An area shot needs only a clear line; an aimed one
// must also pass the test at the end.
uint8_t sol_CheckLineOfFire(TeamInstance& t, SoldierInstance& s, FirePlan& plan, int16_t tile, uint8_t element,
                            int32_t heightKind, uint8_t area) {
  int16_t firstTile = -1, lastTile = -1;
  uint8_t firstElement = 255, lastElement = 255;
  uint8_t clear;
  if (!team_IsVehicleOrGunTeam(t)) {
    const bool vehicleTarget = plan.targetVehicle != 255;
    int32_t height = area ? 2 : 0;
    if (vehicleTarget && plan.targetSide <= 1 && plan.targetVehicle < g_units.vehicles[plan.targetSide].size()) {
      const VehicleType* vt = g_units.Vehicle(g_units.vehicles[plan.targetSide][plan.targetVehicle].body.vehicleType);
      height = vt ? vt->size : height;
    }
    int32_t stance = heightKind;
    // For an area shot the height of the ground on the target tile, capped at 2, replaces the
    // height the caller asked for.
    if (area && tile >= 0 && size_t(tile) < g_mapTiles.size())
      stance = std::min<int32_t>(map_HeightBand(g_mapTiles[size_t(tile)].top_height, 0), 2);
    int32_t obscuration = 0;
    clear = los_TraceLine(s.tile, int8_t(s.element), int8_t(s.stance), 0, 0, tile, int8_t(element), int8_t(stance),
                          height, vehicleTarget && !area ? 1 : 0, obscuration, firstTile, firstElement, lastTile,
                          lastElement, plan.lineOfFire) &
            1;
    plan.lineObstruction = obscuration;
  } else {
    int32_t lineValue = 0;
    clear = team_LineOfSight(t, TeamAt(plan.targetSide, plan.targetTeam),
                             team_SoldierAt(plan.targetSide, plan.targetSoldier), 0, 0, tile, element, firstTile,
                             firstElement, lastTile, lastElement, plan.lineOfFire, lineValue);
    plan.lineObstruction = lineValue;
  }
  if (area) return clear;
  const TeamInstance* target = TeamAt(plan.targetSide, plan.targetTeam);
  // An attack on a team that is neither seen nor in the line of fire is given up here and the team
  // is told to reconsider. Area shots have already returned and never end the goal.
  if (!clear && target && !SeesTeam(t, *target) && t.newOrder.code == kOrderAttack &&
      t.newOrder.targetTeam == target->index) {
    Reevaluate(t);
    team_EndFireGoal(t);
  }
  // A clear line is not enough for an aimed shot: the first and last tile reported by the trace
  // must also agree.
  return clear && firstTile == lastTile ? 1 : 0;
}

// Rates each ammunition kind on a copy of the plan and keeps the most valuable. Returns 0 on
// success and leaves status alone; otherwise it returns the reason, stores it in status and clears
// the target. The plan may still name a kind after a failure, so callers must check the target
// too.
int32_t sol_ChooseAmmo(TeamInstance& t, SoldierInstance& s, FirePlan& plan, int32_t& status) {
  WeaponInstance* w = SlotWeapon(s, plan.slot);
  int32_t result = 10;
  if (!w) {
    plan.ammoKind = 255;
    ClearTarget(plan);
    status = result;
    return result;
  }
  const int32_t type = w->weaponType;
  WeaponRangeTable table;
  const bool known = wpn_RangeTableOf(type, table);
  const bool smokeOrder = t.currentOrder.code == kOrderSmokeAt;
  int32_t best = 0;
  uint8_t kind = 255;
  for (uint8_t k = 0; k < kAmmoKinds; ++k) {
    if (k == kAmmoSmoke && !smokeOrder) continue;
    if (!known || table.targetCode[k] < 0) continue;
    FirePlan trial = plan;
    trial.ammoKind = k;
    int32_t mode = -1;
    // Mode 0 is preferred whenever it reaches; mode 1 is tried only if mode 0 cannot engage at
    // this range.
    if (wpn_CanEngage(type, 0, k, plan.range))
      mode = 0;
    else if (wpn_CanEngage(type, 1, k, plan.range))
      mode = 1;
    int32_t ignored = 0;
    if (mode < 0) {
      // A kind that reaches in neither mode can still be remembered as the fallback, but it never
      // gets a value.
      if (sol_FireDiscipline(s, *w, type, trial, ignored) != -1 && kind == 255) {
        kind = k;
        if (result == kFsNoAmmo && best == 0) result = kFsBadShot;
      }
      continue;
    }
    trial.fireMode = mode;
    sol_UpdateFireSolution(s, type, trial);
    const int32_t d = sol_FireDiscipline(s, *w, type, trial, ignored);
    if (kind == 255) kind = k;
    int32_t value;
    if (d == -1) {
      if (best == 0) result = kFsNoAmmo;
      continue;
    }
    // A plan that fire discipline does not fully approve counts half, so an approved kind worth 50
    // beats a held-back one worth 80.
    value = d == 1 ? sol_PlanValue(t, s, type, trial) : sol_PlanValue(t, s, type, trial) / 2;
    const bool piercing = (k == 0 && table.weaponClass == 9) || (k == 2 && table.weaponClass != 0);
    // Against men or an attack tile, these kinds are worth nothing unless the target tile has a
    // building. The reason is kept only while no other kind has scored.
    if (piercing && plan.targetVehicle == 255 && plan.targetTile != 0xFFFF &&
        (plan.targetSoldier >= 0 || t.currentOrder.code == kOrderAttack) &&
        !map_TileHasBuilding(int16_t(plan.targetTile))) {
      value = 0;
      if (best == 0) result = kFsOpenGround;
    }
    // Strictly greater, so a tie keeps the lower kind and a value of 0 never wins. The fire mode
    // is stored only together with a winning kind.
    if (value > best) {
      best = value;
      kind = k;
      plan.fireMode = mode;
      result = 0;
    }
  }
  if (result == 0 && best == 0) result = kFsBadShot;
  // Reached when no kind was kept. Smoke may then be named as the ammunition, but the result stays
  // non-zero, so the target is cleared all the same.
  if (kind == 255 && known && table.targetCode[kAmmoSmoke] >= 0) {
    if (sol_RoundsFor(*w, s, plan, kAmmoSmoke) > 0) {
      result = kFsNoWeapon;
      kind = kAmmoSmoke;
    } else {
      result = kFsNoAmmo;
    }
  }
  plan.ammoKind = kind;
  if (result != 0) {
    ClearTarget(plan);
    status = result;
  }
  return result;
}

// Settles the ammunition once the target is known. A loaded weapon keeps its round where it can,
// because another kind means unloading first; grenades and empty weapons choose freely.
void sol_ChooseWeaponAmmo(TeamInstance& t, SoldierInstance& s, WeaponInstance* w, WeaponInstance* w1, FirePlan& plan,
                          int32_t& status) {
  if (plan.slot == kHandToHandSlot && w1) {
    const WeaponType* wt = g_units.Weapon(w1->weaponType);
    plan.ammoKind = wt && (wt->flags & 0x02) ? 4 : 0;
    status = kFsFiring;
    return;
  }
  if (!w) return;
  const int32_t type = w->weaponType;
  const bool smokeOrder = t.currentOrder.code == kOrderSmokeAt;
  const int16_t tile = plan.targetTile == 0xFFFF ? int16_t(-1) : int16_t(plan.targetTile);
  const bool smokeReaches = smokeOrder && sol_CanFireSmokeAt(s, int8_t(plan.slot), tile);
  if (Loaded(*w) && plan.slot != kGrenadeSlot) {
    plan.ammoKind = w->ammoLoaded;
    // Loaded smoke without a smoke order is taken out only after another usable kind has been
    // found, so the weapon is not emptied for nothing.
    if (w->ammoLoaded == kAmmoSmoke && !smokeOrder) {
      sol_ChooseAmmo(t, s, plan, status);
      if (plan.ammoKind < kAmmoKinds && plan.ammoKind != kAmmoSmoke) sol_UnloadWeapon(s, *w);
    } else if (w->ammoLoaded != kAmmoSmoke && smokeReaches) {
      sol_UnloadWeapon(s, *w);
      plan.ammoKind = kAmmoSmoke;
    }
    sol_UpdateFireSolution(s, type, plan);
    // A loaded round worth nothing against this target reopens the choice, which may end with the
    // target cleared.
    if (sol_PlanValue(t, s, type, plan) == 0) sol_ChooseAmmo(t, s, plan, status);
  } else {
    if (smokeReaches)
      plan.ammoKind = kAmmoSmoke;
    else
      sol_ChooseAmmo(t, s, plan, status);
    const WeaponType* wt = g_units.Weapon(type);
    // A class 12 team whose class 8 weapon has nothing left, smoke included, gives the weapon up
    // and becomes class 7. It returns at once because the weapon is no longer his to plan with.
    if (t.teamClass == 12 && wt && wt->weaponClass == 8 && plan.ammoKind == 255 && status == kFsNoAmmo &&
        sol_RoundsFor(*w, s, plan, kAmmoSmoke) == 0) {
      const uint8_t slot = plan.slot;
      sol_DropWeapon(s, *w, slot, 0);
      team_SetClass(t, 7);
      return;
    }
  }
  if (plan.ammoKind != 255) sol_UpdateFireSolution(s, type, plan);
}

// Finds the target for one weapon slot and returns a status. Only kFsFiring (a team is aimed at)
// and kFsFiringArea (a tile) leave a target in the plan. The enemy team is settled first, then the
// point to aim at, then the line of fire, and last the ammunition.
int32_t sol_ChooseTarget(TeamInstance& t, SoldierInstance& s, FirePlan& c) {
  ClearTarget(c);
  const int32_t activity = t.currentOrder.code;
  const bool activityHasTeam = t.currentOrder.targetTeam >= 0;
  TeamInstance* h = TeamAt(t.currentOrder.targetSide, t.currentOrder.targetTeam);
  if (h && h->side == t.side) h = nullptr;
  // An ordered target that is no longer active makes the team reconsider its order, while the
  // search goes on for another enemy.
  if (h && !Active(h)) {
    Reevaluate(t);
    h = nullptr;
  }
  if (!h) {
    const int16_t actTile = t.currentOrder.tile;
    // These orders name ground instead of a team, so no other enemy is looked up for them here.
    // The nearby threat below can still take over.
    const bool noTeam = activity == kOrderAssault || (activity == kOrderAttack && !activityHasTeam) ||
                        (activity == kOrderSmokeAt && !activityHasTeam && sol_CanFireSmokeAt(s, -1, actTile));
    if (!noTeam) h = team_FindThreateningEnemy(t, &s, 0);
  }
  int16_t nearDistance = 30;
  // A close mutual threat replaces the target, except that infantry does not draw fire away from a
  // vehicle or gun team.
  if (TeamInstance* n = team_NearestMutualThreat(t, &s, nearDistance)) {
    if (team_ThreatRating(t, nullptr, *n, nearDistance, 1, -1, 0, nullptr, -1) > 0 &&
        (!h || Infantry(*h) || team_IsVehicleOrGunTeam(*n)))
      h = n;
  }
  // The main gun is not spent on a single infantryman unless the team is ordered to attack or is
  // of class 5.
  if (h && t.newOrder.code != kOrderAttack && Infantry(*h) && h->membersPresent == 1 && t.teamClass != 5) {
    const VehicleInstance* v = team_VehicleOf(t);
    const WeaponType* wt = g_units.Weapon(sol_SlotWeaponType(s, 0));
    if (v && wt && wt->weaponClass == 9 && veh_MainGunInHand(*v, s)) h = nullptr;
  }

  WeaponInstance* w = SlotWeapon(s, c.slot);
  const WeaponType* wt = w ? g_units.Weapon(w->weaponType) : nullptr;
  bool decided = false, clear = false, soldierFound = false;
  int32_t status = 0;
  if (!h) {
    const bool areaOrder =
        ((activity == kOrderAttack || activity == kOrderSmokeAt) && !activityHasTeam) || activity == kOrderAssault;
    if (!areaOrder) {
      ClearTarget(c);
      return kFsNoTarget;
    }
    const int16_t tile = t.currentOrder.tile;
    const uint8_t element = t.currentOrder.element;
    const int16_t d = map_PositionDistance(t.tile, int8_t(t.element), tile, int8_t(element), 0);
    const int16_t limit = team_MoveRadius(t, t.tile, t.element, tile, element, 0);
    const bool smoke = activity == kOrderSmokeAt && sol_CanFireSmokeAt(s, -1, tile);
    // Ground closer than the team's own move radius is refused as endangering friends; with a
    // radius of 6, a tile at distance 5 fails and one at 6 passes. Smoke that can be fired is
    // exempt.
    if (tile < 0 || !(d >= limit || smoke)) {
      ClearTarget(c);
      return d < limit ? kFsFriendlies : kFsNoTarget;
    }
    SetTargetPosition(c, tile, element);
    clear = sol_CheckLineOfFire(t, s, c, tile, element, 2, 1);
    // Weapons meant for armour, and class 8 weapons, aim at the team's position, so no single
    // soldier is drawn.
    decided = true;
  } else if (wt && ((team_IsVehicleOrGunTeam(*h) && ArmourOnly(*wt)) || wt->weaponClass == 8)) {
    c.targetTeam = h->index;
    c.targetSide = h->side;
    c.targetVehicle = h->body.vehicle;
    SetTargetPosition(c, h->tile, h->element);
    clear = sol_CheckLineOfFire(t, s, c, h->tile, h->element, 2, 0);
    decided = true;
  } else {
    c.targetTeam = h->index;
    c.targetSide = h->side;
    c.targetVehicle = h->body.vehicle;
    sol_ChooseTargetSoldier(s, c);
    if (const SoldierInstance* m = team_SoldierAt(h->side, c.targetSoldier)) {
      SetTargetPosition(c, m->tile, m->element);
      soldierFound = true;
    } else {
      if (!SeesTeam(t, *h)) {
        // Losing sight turns the executed order into a defence and restarts the clock. The codes
        // then differ for an attack order, so later passes do not restart it: sight lost at tick
        // 1000 ends the attack from tick 1051.
        if (t.executingOrder.code == t.newOrder.code) {
          t.executingOrder.code = kOrderDefendAt;
          t.orderStartTick = sim_TickState().clock;
        }
        if (t.newOrder.code == kOrderAttack && t.newOrder.targetTeam == h->index &&
            sim_TickState().clock - t.orderStartTick > 50) {
          Reevaluate(t);
          team_EndFireGoal(t);
        }
      }
      const bool vehicleTarget = c.targetVehicle != 255;
      // Without a soldier to aim at, infantry is still fired on as an area, at the team's tile. A
      // vehicle is not, since this weapon was not chosen for armour.
      c.targetTeam = -1;
      if (vehicleTarget) {
        ClearTarget(c);
        return kFsNoTarget;
      }
      SetTargetPosition(c, h->tile, h->element);
    }
  }

  // A drawn soldier needs no second trace, because a blocked line would have given him no weight.
  if ((decided && clear) || soldierFound) {
    status = c.targetTeam >= 0 ? kFsFiring : kFsFiringArea;
    c.blind = 0;
  } else {
    const int16_t tile = c.targetTile == 0xFFFF ? int16_t(-1) : int16_t(c.targetTile);
    // An aimed shot that failed gets a second chance as an area shot at the same tile, under the
    // looser line test.
    clear = sol_CheckLineOfFire(t, s, c, tile, c.targetElement, 2, 1);
    const int32_t first = w ? wpn_FirstAmmoKind(w->weaponType) : 5;
    c.ammoKind = first < kAmmoKinds ? uint8_t(first) : uint8_t(255);
    WeaponRangeTable table;
    // A weapon whose first ammunition kind has target code 1 may fire without a clear line; the
    // plan is then marked blind.
    const bool indirect =
        w && first < kAmmoKinds && wpn_RangeTableOf(w->weaponType, table) && table.targetCode[first] == 1;
    if (clear || indirect) {
      status = kFsFiringArea;
    } else {
      status = kFsNoLos;
      team_OnNoLineOfFire(t);
    }
    c.blind = clear ? 0 : 1;
  }

  // Area fire is called off when a man of the soldier's own side stands on the target tile. Aimed
  // fire skips this test.
  if (status == kFsFiringArea && c.slot != kHandToHandSlot &&
      TileHoldsSide(c.targetTile == 0xFFFF ? int16_t(-1) : int16_t(c.targetTile), s.side)) {
    status = kFsFriendlies;
  } else if (status == kFsFiring || status == kFsFiringArea) {
    // The geometry comes first because the ammunition choice below reads the plan's range.
    sol_SetPlanGeometry(s, c);
    sol_ChooseWeaponAmmo(t, s, w, c.slot == kHandToHandSlot ? sol_Weapon(s.weapons[1]) : nullptr, c, status);
  }
  // Checked again here because the ammunition choice may have turned a firing status into a
  // failure.
  if (status != kFsFiring && status != kFsFiringArea) ClearTarget(c);
  return status;
}

// Returns 1 when the soldier has a plan to fire. The best candidate is copied into his plan as the
// loop goes; beside it, fallback and fallbackStatus remember a refused slot and the reason, for
// use when nothing wins.
uint8_t sol_ChooseWeapon(TeamInstance& t, SoldierInstance& s, int32_t moving) {
  int32_t bestWorth = 0, fallbackStatus = 0;
  uint8_t fallback = 255;
  bool chosen = false;
  s.fireStatus = 0;
  FirePlan candidate = s.fire;
  if (sol_CloseAttack(t, s)) return 1;
  const bool vehicleCrew = team_IsVehicleTeam(t);

  for (uint8_t slot = 0; slot <= kGrenadeSlot; ++slot) {
    WeaponInstance* w = sol_Weapon(s.weapons[slot]);
    if (!w) continue;
    const WeaponType* wt = g_units.Weapon(w->weaponType);
    if (slot <= 2 && (w->flags & (kWpnMalfunctioned | kWpnDestroyed))) {
      fallbackStatus = kFsWeaponLost;
      fallback = slot;
      continue;
    }
    // A vehicle's crew may use only weapons that belong to a vehicle, not the ones they carry.
    if (w->vehicle == 255 && vehicleCrew) continue;
    if (moving == 2 && !(wt && (wt->flags & 0x01))) {
      if (fallbackStatus == 0) {
        fallbackStatus = kFsMoving;
        fallback = slot;
      }
      continue;
    }
    candidate.slot = slot;
    int32_t l = sol_ChooseTarget(t, s, candidate);
    if (!HasTarget(candidate)) {
      // A missing target is recorded only while no slot has been remembered, so a later slot does
      // not overwrite an earlier reason.
      if (fallback == 255 &&
          (fallbackStatus == 0 || (l < fallbackStatus && l != kFsNoAmmo) || fallbackStatus == kFsNoAmmo)) {
        fallbackStatus = l;
        fallback = slot;
        WeaponRangeTable table;
        // A bad shot below the ammunition's minimum range is reported as too close, unless the
        // soldier's stance is 0.
        if (l == kFsBadShot && candidate.ammoKind < kAmmoKinds && wpn_RangeTableOf(w->weaponType, table) &&
            candidate.range < table.minimumRange[candidate.ammoKind] && s.stance != 0)
          fallbackStatus = kFsTooClose;
      }
      continue;
    }
    const bool smoke = candidate.ammoKind == kAmmoSmoke;
    // Class 10 weapons without flag 0x20 are not fired at anything nearer than 10 to the team
    // itself; smoke is allowed.
    if (wt && wt->weaponClass == 10 && !smoke && !(wt->flags & 0x20)) {
      const int16_t tile = candidate.targetTile == 0xFFFF ? int16_t(-1) : int16_t(candidate.targetTile);
      if (map_PositionDistance(t.tile, int8_t(t.element), tile, int8_t(candidate.targetElement), 0) < 10) {
        if (fallbackStatus == 0 || fallbackStatus > kFsFriendlies) {
          fallbackStatus = kFsFriendlies;
          fallback = slot;
        }
        continue;
      }
    }
    // While the armour rule holds, a weapon for armour is saved for vehicles; otherwise it may
    // compete below at a reduced worth.
    if (wt && ArmourOnly(*wt) && candidate.targetVehicle == 255 && ArmourRuleHolds(s.side)) {
      if (fallbackStatus == 0 && fallback == 255) {
        fallbackStatus = kFsBadShot;
        fallback = slot;
      }
      continue;
    }
    if (moving != 0) {
      FacingSide sub = 0;
      const int16_t tile = candidate.targetTile == 0xFFFF ? int16_t(-1) : int16_t(candidate.targetTile);
      // A moving soldier fires only in the direction he faces. The loop stops here, so the
      // remaining slots are not tried either.
      if (map_FacingBetween(s.tile, int8_t(s.element), tile, int8_t(candidate.targetElement), sub) != s.facing) {
        if (fallbackStatus == 0 || fallbackStatus > kFsMoving) {
          fallbackStatus = kFsMoving;
          fallback = slot;
        }
        break;
      }
    }
    if (candidate.ammoKind == 255) {
      if (fallbackStatus == 0 && fallback == 255) {
        fallbackStatus = kFsBadShot;
        fallback = slot;
      }
      continue;
    }
    // Mode 1 beyond range 40 is refused from any cover kind other than 0 and 512.
    if (candidate.fireMode == 1 && candidate.range > 40) {
      const int16_t kind = map_ElementCoverKind(s.tile, int8_t(s.element));
      if (kind != 0 && kind != 512) {
        if (fallbackStatus == 0 || fallbackStatus > kFsInBuilding) {
          fallbackStatus = kFsInBuilding;
          fallback = slot;
        }
        continue;
      }
    }
    const int32_t v = sol_PlanValue(t, s, w->weaponType, candidate);
    int32_t worth;
    int32_t status = l;
    if (sol_RoundsFor(*w, s, candidate, candidate.ammoKind) == 0) {
      // A worth of 0 can never win below, so a slot without rounds drops out without a separate
      // test.
      worth = 0;
    } else if (wt && ArmourOnly(*wt) && candidate.targetVehicle == 255 && Balance(s.side) != -50) {
      // Halved under an attack order and quartered otherwise, but at least 1, so that the weapon
      // can still win when nothing better turns up.
      worth = t.newOrder.code == kOrderAttack ? std::max(v / 2, 1) : std::max(v / 4, 1);
    } else {
      worth = sol_FireDiscipline(s, *w, w->weaponType, candidate, status) == 1 ? v : std::max(v / 4, 1);
    }
    if (status == kFsNoAmmo) continue;
    // A weaker candidate can win by luck. A worth of 80 gains 0 to 20, so it may beat a best of 99
    // but not one of 100. The added 1 keeps the remainder from dividing by zero when the worth is
    // small.
    const bool wins = worth > bestWorth || worth + rnd_Next() % (worth / 4 + 1) > bestWorth;
    if (wins) {
      bestWorth = worth;
      chosen = true;
      s.fire = candidate;
      s.fireStatus = status;
      fallbackStatus = 0;
    } else if (s.fireStatus == 0) {
      s.fireStatus = fallbackStatus;
    }
  }

  if (s.fireStatus == 0) s.fireStatus = fallbackStatus ? fallbackStatus : kFsNoWeapon;
  // With no winner, the plan still names the refused slot and an ammunition kind for it. The
  // status from this call is dropped, so the reason found in the loop stands.
  if (!chosen && fallback != 255) {
    const WeaponInstance* w = sol_Weapon(s.weapons[fallback]);
    if (!w || (w->vehicle == 255 && vehicleCrew)) {
      s.fire.slot = 255;
    } else {
      s.fire.slot = fallback;
      int32_t status = 0;
      sol_ChooseAmmo(t, s, s.fire, status);
    }
  }
  FirePlan& plan = s.fire;
  // Being out of ammunition is reported only if true of the chosen kind: with rounds in stock, or
  // that kind in a weapon not yet marked loaded, the reason becomes a bad shot.
  if (plan.slot < kSoldierWeaponSlots && plan.ammoKind < kAmmoKinds && s.fireStatus == kFsNoAmmo) {
    const WeaponInstance* w = sol_Weapon(s.weapons[plan.slot]);
    if (s.stock[plan.slot][plan.ammoKind] > 0 || (w && !(w->flags & kWpnLoaded) && w->ammoLoaded == plan.ammoKind))
      s.fireStatus = kFsBadShot;
  }
  return chosen ? 1 : 0;
}
