// Weapon slot: the firing decision and its reasons, helping the team's gunner, upkeep of the
// weapons (repair, set-up, unloading) and starting aim, fire, load and reload.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// 1 when the weapon slot got an action.
uint8_t sol_ExecuteAction(SoldierInstance& soldier);
// 1 when the soldier may fire; 0 with his fireStatus set. moving: 0 still, 1 moving, 2 running.
uint8_t sol_MayFire(TeamInstance& team, SoldierInstance& soldier, int32_t moving);
// 1 when the soldier should help the team's gunner rather than fire himself.
uint8_t sol_CanAssist(TeamInstance& team, SoldierInstance& soldier, int32_t moving);
// 1 when a Loader, Spotter, Ammo or Rest action beside the gunner was set.
uint8_t sol_Assist(SoldierInstance& soldier);
// 1 when a repair, load, set-up or a smoke round fired away was started.
uint8_t sol_WeaponUpkeep(TeamInstance& team, SoldierInstance& soldier, FirePlan& plan, int32_t moving);
// 1 when an action toward the plan's target was set.
uint8_t sol_Aim(SoldierInstance& soldier);
// 1 when set up, load, reload, aim or fire was started with the plan's weapon.
uint8_t sol_OperateWeapon(SoldierInstance& soldier);
void sol_StartLoad(SoldierInstance& soldier, int32_t weaponType);
void sol_StartReload(SoldierInstance& soldier, int32_t weaponType);
void sol_StartFire(SoldierInstance& soldier, int32_t weaponType);
// 1 fire, 0 hold (status 23), -1 no rounds (status 26).
int32_t sol_FireDiscipline(SoldierInstance& soldier, WeaponInstance& weapon, int32_t weaponType, const FirePlan& plan,
                           int32_t& status);

// Weapon type times read by the weapon slot, in ticks.
struct WeaponTimes {
  int32_t setUp = 0;
  int32_t load = 0;
  int32_t reload = 0;
  int32_t fire = 0;
};
WeaponTimes sol_WeaponTimes(int32_t weaponType);  // all 0 for an unknown type
// Rounds left for the weapon in hand (the fire plan's slot and AmmoKind); 0 when there is none.
int32_t sol_AmmoLeft(const SoldierInstance& soldier);
