// Fire: one burst of aimed fire with its hit grades, misses and area scatter, the bursts of rounds
// with their blast, the delayed secondary blasts, and the hits on soldiers and vehicles.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

struct WeaponType;

void fire_RunDelayedBlasts(int32_t clock);
void fire_ClearDelayedBlasts();

// One round of a barrage volley at a position.
struct BarrageImpact {
  int32_t weapon = -1;  // weapon pool entry
  int32_t range = 1000;
  int32_t ammoKind = 1;  // HE
  uint8_t facing = 8;
  int16_t tile = -1;
  uint8_t element = 0;
  int32_t targetKind = 2;  // a position
  int32_t* accumulator = nullptr;
  int32_t time = 0;
  uint8_t messageFlag = 0;
  SoldierInstance* shooter = nullptr;  // none for barrages and secondary blasts
};
// One round bursting; true when it did anything.
bool fire_Impact(const BarrageImpact& impact);

// Hit grades of a round: 0 miss, 1 graze, 2 hit, 3 good hit, 4 hit in full.
// Damage roll results: 0 none, 1 light, 2 heavy, 3 killed or knocked out.
// Impact target kinds (BarrageImpact::targetKind).
inline constexpr int32_t kImpactSoldier = 0;
inline constexpr int32_t kImpactVehicle = 1;
inline constexpr int32_t kImpactPosition = 2;

// Clock of the last shot fired by anyone.
int32_t fire_LastShotTime();

// ---- Aimed fire ----
// One burst of the weapon in hand at the plan's target; the slot's target tile gets where it went.
void fire_Shoot(SoldierInstance& shooter, int32_t slot, int32_t rounds);
int16_t fire_ShootAtSoldier(SoldierInstance& shooter, WeaponInstance& weapon, int32_t rounds, int32_t hit,
                            uint8_t shooterHeight);
int16_t fire_ShootAtVehicle(SoldierInstance& shooter, WeaponInstance& weapon, int32_t rounds, int32_t hit,
                            uint8_t shooterHeight);
int16_t fire_ShootAtPosition(SoldierInstance& shooter, WeaponInstance& weapon, int32_t rounds, int32_t hit,
                             int16_t aimTile, uint8_t aimElement);
// Grade 0..4 of one round (two draws: the hit roll first).
int32_t fire_HitGrade(int32_t hit, int32_t cover);
int16_t fire_DeliverAtSoldier(WeaponInstance& weapon, int32_t grade, int32_t rounds, SoldierInstance& shooter);
int16_t fire_DeliverAtVehicle(WeaponInstance& weapon, int32_t grade, int32_t rounds, int32_t heightClass,
                              SoldierInstance& shooter);
int16_t fire_DeliverAtPosition(WeaponInstance& weapon, int32_t rounds, SoldierInstance& shooter, int16_t tile,
                               uint8_t element, int32_t noBursts);

// ---- Misses and area scatter ----
// Where the rounds of a missed burst or of fire at a position land: tile and element come in as the
// aim point and go out as the landing place (tile -1 and rounds 0 when lost); rounds used up on the
// way are taken off. Result: the damage of the last line-of-fire delivery (0 none).
int16_t fire_PlaceMiss(SoldierInstance& shooter, int32_t graded, int16_t& tile, uint8_t& element,
                       WeaponInstance& weapon, int32_t hit, int16_t& rounds, bool vehicleTarget);

// ---- Impacts and blast ----
// Sum of the blast over the 49 tiles around the burst that lie on the map.
int16_t fire_BlastRings(int32_t weaponType, int16_t range, uint8_t kind, int16_t tile, uint8_t element, uint8_t facing,
                        SoldierInstance* shooter, int32_t time, uint8_t flag);
int16_t fire_BlastTile(int16_t tile, int16_t impactTile, uint8_t impactElement, int32_t weaponType, int16_t range,
                       uint8_t kind, uint8_t facing, SoldierInstance* shooter, int32_t time, uint8_t flag);
int16_t fire_BlastSoldier(SoldierInstance& target, uint8_t facing, int16_t impactTile, uint8_t impactElement,
                          int32_t weaponType, int16_t range, uint8_t kind, int32_t hitFlag, int16_t impactCoverKind,
                          SoldierInstance* shooter);
int16_t fire_BlastVehicle(VehicleInstance& target, uint8_t facing, int16_t impactTile, uint8_t impactElement,
                          int32_t weaponType, int16_t range, uint8_t kind, int16_t impactCoverKind,
                          SoldierInstance* shooter);
// Blast power reaching the target (0 none); m is the base miss term, impactCoverKind the cover
// kind of the burst element.
int32_t fire_BlastStrength(int16_t targetTile, uint8_t targetElement, int16_t impactTile, uint8_t impactElement,
                           int16_t range, uint8_t kind, int32_t weaponType, int32_t m, bool isVehicle,
                           int32_t protection, int16_t impactCoverKind);

// Secondary blasts, bursting a few ticks after the round that set them off.
inline constexpr int kDelayedBlasts = 150;
struct DelayedBlast {
  int32_t weaponType = -1;  // -1 free
  int16_t range = 0;
  uint8_t kind = 0;  // AmmoKind
  int16_t tile = -1;
  uint8_t element = 0;
  uint8_t facing = 0;
  int32_t time = 0;  // clock tick of the burst
};
void fire_QueueDelayedBlast(int32_t weaponType, int16_t range, uint8_t kind, int16_t tile, uint8_t element,
                            uint8_t facing, int32_t time);
const DelayedBlast& fire_DelayedBlast(int slot);  // slot 0..149
int16_t fire_DelayedBlastCount();                 // highest used slot + 1

// ---- Hits ----
// hitKind: 0 or 1 ordinary, 2 blast, 3 ignores protection, 4 power x 1.5 and ignores protection.
int32_t fire_DamageRoll(int32_t power, int32_t protection, int32_t toughness, bool isVehicle, int32_t hitKind);
// weaponKind 1, or 2 for a flame thrower. Result: the damage value for credit.
int16_t fire_HitSoldier(SoldierInstance& target, SoldierInstance* shooter, int32_t& power, int32_t& protection,
                        uint8_t facing, int32_t hitKind, int32_t weaponKind);
int16_t fire_HitVehicle(VehicleInstance& target, SoldierInstance* shooter, uint8_t kind, int32_t& power,
                        int32_t& protection, uint8_t facing, int32_t grade, int32_t location, int32_t aspect,
                        int32_t level, const WeaponType& weaponType);

// The same operations under the names the other battle modules know them by.
inline void fire_ResolveShot(SoldierInstance& shooter, int32_t slot, int32_t rounds) {
  fire_Shoot(shooter, slot, rounds);
}
inline int32_t fire_HitTest(int32_t power, int32_t protection, int32_t toughness, bool isVehicle, int32_t hitKind) {
  return fire_DamageRoll(power, protection, toughness, isVehicle, hitKind);
}
