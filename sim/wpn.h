// Weapon ranges and ammunition: the per-ammunition range table of a weapon type, the values read
// from it (band, fall-off and blast values, engagement, fire and strength values, firing rate)
// and the reset of a weapon pool entry.
#pragma once
#include <cstdint>

#include "data/db_types.h"

inline constexpr int kWeaponBands = 4;  // range bands 0..3 of every ammunition kind

// What the range and ammunition rules read of one weapon type.
struct WeaponRangeTable {
  int16_t index = -1;       // the weapon type's own index
  int32_t weaponClass = 0;  // WeaponClass; any class but hand-to-hand (0) interpolates between bands
  int32_t classValue = 0;   // 1 anti-armour weapon, 0 soft-target weapon, other values neither
  uint32_t fireFlags = 0;   // bit 0 and bit 2 select the soft-target fire value
  uint8_t flags = 0;        // 0x20 anti-armour, 0x40 SP counts as HE
  int32_t timing[3] = {};   // firing-rate times, ticks
  int16_t countA = 0;       // rounds per load
  int16_t countB = 0;       // rounds per burst; also the fire multiplier
  int32_t targetCode[kAmmoKinds] = {-1, -1, -1, -1, -1};  // -1 no ammunition of this kind
  int32_t baseValue[kAmmoKinds] = {};                     // value at short range
  int16_t minimumRange[kAmmoKinds] = {};                  // half-elements
  int16_t bandLimit[kWeaponBands][kAmmoKinds] = {};       // upper limits, rising, half-elements
  int32_t bandValue[kWeaponBands][kAmmoKinds] = {};
  int16_t blastRadius[kAmmoKinds] = {};               // half-elements
  int32_t blastValue[kWeaponBands][kAmmoKinds] = {};  // per quarter of the radius
};

// The range table of a loaded weapon type; false (out untouched) for an index outside the table.
bool wpn_RangeTableOf(int32_t weaponType, WeaponRangeTable& out);
// The same table as kept for the weapon type (null for an index outside the table): built again when
// the type's fields have changed; the pointer is good until the weapon types are changed or reloaded.
const WeaponRangeTable* wpn_RangeTable(int32_t weaponType);
// While a memo is open (memos nest), each table is checked against its type once: the weapon types must
// not change until the outermost memo is closed.
void wpn_BeginTableMemo();
void wpn_EndTableMemo();
struct WeaponTableMemo {
  WeaponTableMemo() { wpn_BeginTableMemo(); }
  ~WeaponTableMemo() { wpn_EndTableMemo(); }
  WeaponTableMemo(const WeaponTableMemo&) = delete;
  WeaponTableMemo& operator=(const WeaponTableMemo&) = delete;
};

// Value of ammunition kind k (-1 none) at range r; 0 when the weapon cannot use it there.
int32_t wpn_BandValue(const WeaponRangeTable& w, int32_t k, int32_t range);
// The base value falling off to a quarter over the four bands; 0 when not usable.
int32_t wpn_FalloffValue(const WeaponRangeTable& w, int32_t k, int32_t range);
// Blast value at a distance (half-elements) from the burst.
int32_t wpn_BlastValue(const WeaponRangeTable& w, int32_t k, int32_t distance);
// Whether the weapon can engage with kind k at range r; want -1 or 2 accepts any target code.
bool wpn_CanEngage(const WeaponRangeTable& w, int32_t want, int32_t k, int32_t range);
// Blast value of quarter 0 times 20, or 10 when that value is 1 or less.
int16_t wpn_BlastInfluence(const WeaponRangeTable& w, int32_t k);
// Fire value against target class 0 (soft), 1 (armoured) or 2; 0 for smoke and for no kind.
int32_t wpn_FireValue(const WeaponRangeTable& w, int32_t range, int32_t targetClass, int32_t k);
// Strength value of kind k against target class 0/1/2 at range r.
int32_t wpn_StrengthValue(const WeaponRangeTable& w, int32_t k, int32_t targetClass, int32_t range);
// First kind 0..4 the weapon has ammunition of; 5 when none.
int32_t wpn_FirstAmmoKind(const WeaponRangeTable& w);
// Rounds per minute, at least 1.
int16_t wpn_FiringRate(const WeaponRangeTable& w);

// The same read through a loaded weapon type index; an unknown type gives 0, false, 5 or 1.
int32_t wpn_BandValue(int32_t weaponType, int32_t k, int32_t range);
int32_t wpn_FalloffValue(int32_t weaponType, int32_t k, int32_t range);
int32_t wpn_BlastValue(int32_t weaponType, int32_t k, int32_t distance);
bool wpn_CanEngage(int32_t weaponType, int32_t want, int32_t k, int32_t range);
int32_t wpn_StrengthValue(int32_t weaponType, int32_t k, int32_t targetClass, int32_t range);
int32_t wpn_FireValue(int32_t weaponType, int32_t range, int32_t targetClass, int32_t k);
int16_t wpn_BlastInfluence(int32_t weaponType, int32_t k);  // 10 for an unknown type
int32_t wpn_FirstAmmoKind(int32_t weaponType);
int16_t wpn_FiringRate(int32_t weaponType);

// Gives weapon pool entry i its free state; indexes outside the pool are ignored.
void wpn_ResetWeaponInstance(int32_t i);

// The sound a weapon type makes when it fires; -1 for none.
int32_t wpn_FireSound(int32_t weaponType);
