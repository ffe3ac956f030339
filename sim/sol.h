// A soldier's weapon slots in battle: laying weapons down and taking them up with the store of
// dropped ammunition, the carried load, rounds and ammunition tests, and the status queries.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// Slots 0..2 carry the soldier's weapons, 3 the grenades (shared pool entry 1), 4 hand-to-hand
// (shared pool entry 0, no ammunition).
inline constexpr int kGrenadeSlot = 3;
inline constexpr int kHandToHandSlot = 4;
inline constexpr int16_t kHandToHandEntry = 0;
inline constexpr int16_t kGrenadeEntry = 1;
inline constexpr uint8_t kAmmoSmoke = 3;

// The ammunition of weapons laid down, kept until somebody takes the weapon up.
inline constexpr int kDroppedAmmoEntries = 20;
inline constexpr uint8_t kDroppedAmmoLost = 20;  // storeEntry of a weapon whose rounds found no entry
struct DroppedAmmoStore {
  int16_t counts[kDroppedAmmoEntries][5] = {};
  uint8_t inUse[kDroppedAmmoEntries] = {};
};
DroppedAmmoStore& sol_DroppedAmmo();
// Empties the store (whenever the weapon pool is set up for a battle).
void sol_ClearDroppedAmmo();

// The pool entry of a weapon index; null outside the pool.
WeaponInstance* sol_Weapon(int16_t index);

// Lays the weapon of the slot down at the soldier's tile. Its rounds go to the store when
// keepAmmo is 1 or the slot is 0, else they are lost.
void sol_DropWeapon(SoldierInstance& soldier, WeaponInstance& weapon, uint8_t slot, uint8_t keepAmmo);
// Puts the weapon into the slot with any rounds the store keeps for it.
void sol_TakeWeapon(SoldierInstance& soldier, WeaponInstance& weapon, uint8_t slot);
// Carried load: the base load, the carried rounds and the weapons the soldier carries.
void sol_UpdateLoad(SoldierInstance& soldier);
// The soldier standing there, side 0 searched first; null when none.
SoldierInstance* sol_FindAt(int16_t tile, uint8_t element);
// 1 when the slot (0..3, or 255 for any) holds a working weapon with rounds other than smoke.
// The body's defaults: name "Unknown", no type or place, rank 255, ratings and counters 0.
void sol_ClearSoldierBody(SoldierBody& body);
// One soldier record's defaults; its weapons and carried stock stay as the builder set them.
void sol_InitSoldierInstance(int32_t index, uint8_t side);
uint8_t sol_HasAmmunition(const SoldierInstance& soldier, uint8_t slot);
// 1 when a weapon of the slot (0..3, -1 any) can fire smoke at the tile (-1: at its minimum smoke range).
uint8_t sol_CanFireSmokeAt(const SoldierInstance& soldier, int8_t slot, int16_t tile);
// Rounds of the kind available to the plan's slot.
uint16_t sol_RoundsFor(const WeaponInstance& weapon, const SoldierInstance& soldier, const FirePlan& plan,
                       uint8_t kind);
// Puts a loaded round back into the ammunition it came from.
void sol_UnloadWeapon(SoldierInstance& soldier, WeaponInstance& weapon);
// 512 Healthy, 283 Wounded, 114 Incapacitated, else 0.
int32_t sol_HealthFactor(const SoldierInstance& soldier);
// Status code 1..17 of the status icons, the interface and the network.
int32_t sol_StatusCode(const SoldierInstance& soldier);
