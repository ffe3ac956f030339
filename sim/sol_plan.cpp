// The fire plan of a shot: geometry, fire solution, hit chance and the value of firing it.
#include "sim/sol_plan.h"

#include <algorithm>

#include "data/db.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/fire_lookup.h"
#include "sim/sol.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/veh.h"
#include "sim/wpn.h"

namespace {

// Fills a fire plan in stages and then rates it. The geometry has to come first, because the range
// and direction it stores feed the fire solution, which picks a mode and takes its chance from
// sol_ShotHitChance; the plan's value then rests on that chance and the effect. Working out the
// chance is not a pure query: it consumes a random number, may clear the plan's steadiness and
// rewrites the soldier's memory of his last target, so an extra call changes later results.
constexpr int32_t kActionSpotter = 8;
constexpr int32_t kActionSneak = 19, kActionMove = 20, kActionRun = 21;
constexpr int32_t kOrderSmokeAt = 7, kOrderAttack = 14, kOrderAssault = 16;
constexpr uint8_t kAmmoHe = 1, kAmmoHt = 2;

// The influence value of the soldier's own side in the block of his tile; 0 off the grid.
int32_t OwnInfluence(const SoldierInstance& s) {
  const int columns = g_mapHeader.columns;
  if (s.tile < 0 || columns <= 0 || s.tile >= g_mapHeader.tileCount || s.side > 1) return 0;
  // Blocks are three tiles square and numbered row by row. With 30 columns, tile 100 lies in row
  // 3, column 10, which gives block 1 * 10 + 3 = 13.
  const int block = (s.tile / columns) / 3 * (columns / 3) + (s.tile % columns) / 3;
  if (block < 0 || size_t(block) >= g_mapBlocks.size()) return 0;
  return g_mapBlocks[size_t(block)].suppression[s.side];
}

// Null for a slot out of range or without a weapon, so callers must test the result.
const WeaponType* PlanWeaponType(const SoldierInstance& s, const FirePlan& plan) {
  if (plan.slot >= kSoldierWeaponSlots) return nullptr;
  const WeaponInstance* w = sol_Weapon(s.weapons[plan.slot]);
  return w ? g_units.Weapon(w->weaponType) : nullptr;
}

// How well a weapon type fires on the move (1 or less: poorly). The weapon database keeps no such
// value, so every weapon counts as firing poorly on the move.
int32_t FireOnTheMove(const WeaponType*) { return 0; }

}  // namespace

void sol_SetPlanGeometry(const SoldierInstance& soldier, FirePlan& plan) {
  if (plan.targetTile == 0xFFFF) return;
  const int16_t tile = int16_t(plan.targetTile);
  const int8_t element = int8_t(plan.targetElement);
  plan.range = map_PositionDistance(soldier.tile, int8_t(soldier.element), tile, element, 1);
  FacingSide side = 1;
  plan.direction = uint8_t(map_FacingBetween(tile, element, soldier.tile, int8_t(soldier.element), side));
  plan.directionSpread = side;
  // A direction of 10 or more falls back to entry 8, which keeps the index below 10.
  const uint8_t d = plan.direction < 10 ? plan.direction : 8;
  if (const SoldierInstance* x = team_SoldierAt(plan.targetSide, plan.targetSoldier)) {
    // The exposure table keeps protection per direction in cover and cover in protection.
    plan.targetProtection = x->cover[d];
    plan.targetCover = x->protection[d];
  } else if (plan.targetVehicle != 255 && plan.targetSide <= 1 &&
             plan.targetVehicle < g_units.vehicles[plan.targetSide].size()) {
    const VehicleInstance& v = g_units.vehicles[plan.targetSide][plan.targetVehicle];
    const int32_t armour = veh_ArmourToward(v, d, 1);
    // The vehicle keeps protection in `cover` and cover in `extraProtection`, as the soldier does.
    plan.targetProtection = v.cover[d];
    // Armour of 10000 or more adds nothing, while a smaller value adds in full: cover 40 with
    // armour 60 gives 100.
    plan.targetCover = v.extraProtection[d] + (armour >= 10000 ? 0 : armour);
  } else if (tile >= 0 && size_t(tile) < g_mapTiles.size()) {
    const MapTile& t = g_mapTiles[size_t(tile)];
    // Without a soldier or vehicle the tile's own values count, whatever the facing, each cut to a
    // quarter: 200 becomes 50.
    plan.targetProtection = t.cover[0] / 4;
    plan.targetCover = t.cover[2] / 4;
  }
}

void sol_UpdateFireSolution(SoldierInstance& soldier, int32_t weaponType, FirePlan& plan) {
  // Cleared first, so that an early return leaves a plan that sol_PlanValue rates 0 unless it is
  // smoke.
  plan.hitChance = 0;
  plan.effect = 0;
  if (plan.ammoKind == 255 || plan.range < 0) return;
  // Mode 0 wins when both modes reach the range. When neither does, fireMode keeps its old value
  // and no random number is drawn.
  if (wpn_CanEngage(weaponType, 0, plan.ammoKind, plan.range))
    plan.fireMode = 0;
  else if (wpn_CanEngage(weaponType, 1, plan.ammoKind, plan.range))
    plan.fireMode = 1;
  else
    return;
  plan.hitChance = sol_ShotHitChance(soldier, plan);
  plan.effect = wpn_BandValue(weaponType, plan.ammoKind, plan.range);
}

int32_t sol_ShotHitChance(SoldierInstance& soldier, FirePlan& plan) {
  if (plan.ammoKind == 255) return 0;
  const TeamInstance* team = fire_TeamOf(soldier);
  const int32_t influence = OwnInfluence(soldier);
  const int32_t r = rnd_Next() % 100;
  // With influence 30, draws 0 to 29 wipe out the steadiness. The change stays in the plan and
  // must come before steady is read; vehicle and gun teams are exempt.
  if (r < influence && !(team && team_IsVehicleOrGunTeam(*team))) plan.aimSteadiness = 0;
  const int32_t steady = plan.aimSteadiness;

  // Accuracy of the weapon at the range.
  const WeaponType* wt = PlanWeaponType(soldier, plan);
  int32_t a = 0;
  if (wt) {
    const int32_t typeIndex = int32_t(wt - g_units.weaponTypes.data());
    int32_t range = plan.range;
    // A prone thrower's grenade is judged at double range: a target at 20 is looked up as 40.
    if (wt->weaponClass == kWeapGrenade && soldier.stance == 0) range *= 2;
    a = wpn_FalloffValue(typeIndex, plan.ammoKind, range);
  }
  if (plan.blind == 1) a /= 2;
  if (steady == 0 && !(wt && (wt->flags & kWeapFlagHitChance)) && plan.aimCount == 0) a = COM_BlendValue(a, -100);

  // Skill of the shooter.
  int32_t s = soldier.body.experience;
  // Only the gunner gains from a spotter, and only while the spotter's slot 1 is on the spotting
  // action; experience 200 then blends in as 50.
  if (team && team->roles[kPostGunner] == soldier.index) {
    const SoldierInstance* spotter = team_SoldierAt(soldier.side, team->roles[kPostSpotter]);
    if (spotter && spotter->slots[1].code == kActionSpotter) s = COM_BlendValue(s, spotter->body.experience / 4);
  }
  // Health 0 blends in 100, health 1 blends in 0 and health 2 blends in -100. Condition uses the
  // same scale, and morale is neutral at state 4.
  s = COM_BlendValue(s, 100 - 100 * soldier.health);
  s = COM_BlendValue(s, 100 - 100 * int32_t(soldier.condition));
  s = COM_BlendValue(s, 100 * (int32_t(soldier.moraleState) - 4));
  const uint8_t toward = uint8_t(map_OppositeFacing(int8_t(plan.direction)));
  // The plan's direction points from the target to the soldier, so the opposite is his side toward
  // the target. Influence counts against him only while his cover there is below 500.
  if (toward < 10 && soldier.cover[toward] < 500) s = COM_BlendValue(s, -influence);

  if (team && team_IsVehicleTeam(*team)) {
    if (const VehicleInstance* v = team_VehicleOf(*team)) {
      if (v->speed > 20)
        a /= 2;
      else if (v->speed > 5)
        a = 2 * a / 3;
    }
  }

  // A new target costs a moment; the same spot again is easier.
  const TeamInstance* target = fire_PlanTeam(plan);
  // Switching teams costs skill only without steadiness. The memory is updated in the same pass,
  // so a second call for the same team no longer pays.
  if (plan.targetTeam != -1) {
    if (plan.targetTeam != soldier.targetTeam && steady == 0) s = COM_BlendValue(s, -50);
    soldier.targetTeam = plan.targetTeam;
    if (target) soldier.lastTargetTile = target->tile;
  } else {
    soldier.targetTeam = -1;
    if (int16_t(plan.targetTile) == soldier.lastTargetTile)
      s = COM_BlendValue(s, 128);
    else
      soldier.lastTargetTile = int16_t(plan.targetTile);
  }
  s = COM_AdjustByRating(s, team ? team->cohesion : 0, 77);

  // The lower of the two counts, so with steadiness 0 even high skill adds nothing here.
  int32_t c = COM_BlendValue(a, std::min(s, steady));
  switch (soldier.slots[0].code) {
    case kActionSneak:
    case kActionMove:
      c = COM_BlendValue(c, -100);
      break;
    case kActionRun:
      c = COM_BlendValue(c, FireOnTheMove(wt) <= 1 ? -200 : -100);
      break;
    default:
      break;
  }
  // A chance of zero skips this step, so skill alone cannot revive it. Skill 300 blends in -40
  // against a team without a vehicle, but 44 against a vehicle team or a bare spot.
  if (c != 0) c = COM_BlendValue(c, target && !team_IsVehicleTeam(*target) ? s - 340 : s - 256);
  c = COM_BlendValue(c, 50 * plan.aimCount);
  if (wt && wt->weaponClass == kWeapHandToHand && (soldier.state == 2 || (team && team->teamClass == 10)))
    c = COM_BlendValue(c, -100);
  return c;
}

int32_t sol_PlanValue(const TeamInstance& team, SoldierInstance& soldier, int32_t weaponType, const FirePlan& plan) {
  // Tested before the hit chance, so smoke keeps its value even when the chance is 0.
  if (plan.ammoKind == kAmmoSmoke) return 512;
  if (plan.hitChance == 0 || plan.effect == 0) return 0;
  const bool unitTarget = plan.targetSoldier != -1 || plan.targetVehicle != 255;
  // A chance below 100 against a unit is worth a shot only under an attack order or with kAmmoHe;
  // a bare spot has no such threshold.
  if (plan.hitChance < 100 && unitTarget && team.newOrder.code != kOrderAttack && plan.ammoKind != kAmmoHe) return 0;
  int32_t value = 0;
  const TeamInstance* target = fire_PlanTeam(plan);
  if (!target) {
    const int32_t activity = team.currentOrder.code;
    const WeaponType* wt = g_units.Weapon(weaponType);
    // Without a target team, only a weapon with antiVehicle 1 outside these three orders is rated
    // against armour.
    const bool area = activity == kOrderAttack || activity == kOrderSmokeAt || activity == kOrderAssault ||
                      !(wt && wt->antiVehicle == 1);
    value = wpn_FireValue(weaponType, plan.range, area ? kTargetPoint : kTargetArmoured, plan.ammoKind);
  } else if (!team_IsVehicleOrGunTeam(*target)) {
    value = wpn_FireValue(weaponType, plan.range, kTargetUnarmoured, plan.ammoKind);
  } else {
    value =
        team_ThreatRating(team, &soldier, *target, plan.range, 1, int8_t(plan.slot), 0, nullptr, int8_t(plan.ammoKind));
  }
  // Halved when no vehicle is the target, so 300 becomes 150.
  if (plan.targetVehicle == 255 && plan.ammoKind == kAmmoHt) value /= 2;
  return value;
}
