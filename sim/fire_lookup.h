// Checked lookups the fire modules share: a soldier's team, the plan's target team, soldier and
// vehicle, the weapon in hand and its type. Each gives null for none or an index outside the arrays.
#pragma once
#include <cstdint>

#include "data/db.h"
#include "sim/sol.h"

inline TeamInstance* fire_TeamOf(const SoldierInstance& s) {
  if (s.side > 1 || s.team < 0 || size_t(s.team) >= g_units.teams[s.side].size()) return nullptr;
  return &g_units.teams[s.side][size_t(s.team)];
}

inline TeamInstance* fire_PlanTeam(const FirePlan& plan) {
  if (plan.targetSide > 1 || plan.targetTeam < 0 || size_t(plan.targetTeam) >= g_units.teams[plan.targetSide].size())
    return nullptr;
  return &g_units.teams[plan.targetSide][size_t(plan.targetTeam)];
}

inline SoldierInstance* fire_PlanSoldier(const FirePlan& plan) {
  if (plan.targetSide > 1 || plan.targetSoldier < 0 ||
      size_t(plan.targetSoldier) >= g_units.soldiers[plan.targetSide].size())
    return nullptr;
  return &g_units.soldiers[plan.targetSide][size_t(plan.targetSoldier)];
}

inline VehicleInstance* fire_PlanVehicle(const FirePlan& plan) {
  if (plan.targetSide > 1 || plan.targetVehicle == 255 ||
      plan.targetVehicle >= g_units.vehicles[plan.targetSide].size())
    return nullptr;
  return &g_units.vehicles[plan.targetSide][plan.targetVehicle];
}

// The weapon of the plan's slot; null without one.
inline WeaponInstance* fire_PlanWeapon(const SoldierInstance& s) {
  return s.fire.slot < kSoldierWeaponSlots ? sol_Weapon(s.weapons[s.fire.slot]) : nullptr;
}
