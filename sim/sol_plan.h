// The fire plan of a shot: the target's geometry, the fire solution (mode, hit chance and effect),
// the hit chance of the next shot and the value of firing the plan.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// Posts of a team's roles array.
inline constexpr int kPostLeader = 0;
inline constexpr int kPostGunner = 1;
inline constexpr int kPostLoader = 2;   // the assistant gunner
inline constexpr int kPostSpotter = 3;  // the second further post
inline constexpr int kPostFourth = 4;

// Range (half-elements, heights counted), the facing from the target toward the soldier with its
// sub-position, and the target's protection and cover toward that facing; nothing without a tile.
void sol_SetPlanGeometry(const SoldierInstance& soldier, FirePlan& plan);
// Fire mode, hit chance (0..511) and effect of the plan for the weapon type; hit chance and effect
// stay 0 when the weapon cannot reach the range with the plan's ammunition.
void sol_UpdateFireSolution(SoldierInstance& soldier, int32_t weaponType, FirePlan& plan);
// The chance (0..511) that the soldier's next shot from the plan hits. Draws once from the
// deterministic generator and remembers the soldier's last target team and tile.
int32_t sol_ShotHitChance(SoldierInstance& soldier, FirePlan& plan);
// The value of firing the plan; 0 when it is not worth a shot, 512 for smoke.
int32_t sol_PlanValue(const TeamInstance& team, SoldierInstance& soldier, int32_t weaponType, const FirePlan& plan);
