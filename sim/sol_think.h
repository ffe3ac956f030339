// Soldier think: the action codes of the two action slots, the reasons for firing or not, the
// resting action every decision falls back to, the per-slot decision with its morale reactions and
// fatigue check, and the collecting of ammunition from fallen soldiers.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// Action codes of a slot (slot 0 body, slot 1 weapon).
enum : int32_t {
  kActionRest = 1,
  kActionCowering = 2,
  kActionTurning = 3,
  kActionProne = 4,
  kActionCrouch = 5,
  kActionStand = 6,
  kActionLoader = 7,
  kActionSpotter = 8,
  kActionAmmo = 9,
  kActionSettingUp = 10,
  kActionAim = 11,
  kActionFire = 12,
  kActionSurrender = 13,
  kActionLoad = 14,
  kActionReload = 15,
  kActionRepair = 16,
  kActionDrive = 17,
  kActionRotate = 18,
  kActionSneak = 19,
  kActionMove = 20,
  kActionRun = 21,
};
inline constexpr int32_t kBodySlot = 0;
inline constexpr int32_t kWeaponSlot = 1;

// Why the soldier fires or does not (the soldier's fireStatus).
enum : int32_t {
  kFsNone = 0,
  kFsAiming = 1,
  kFsLoading = 2,
  kFsAssisting = 3,
  kFsFiring = 4,
  kFsFiringArea = 5,
  kFsFiringBlind = 6,
  kFsResting = 7,
  kFsNoLos = 8,
  kFsFriendlies = 9,
  kFsNoTarget = 10,
  kFsMovingProne = 11,
  kFsBroken = 12,
  kFsSuppressed = 13,
  kFsAmbushing = 14,
  kFsHiding = 15,
  kFsBadShot = 16,
  kFsMoving = 17,
  kFsInBuilding = 18,
  kFsNoWeapon = 19,
  kFsRepairing = 20,
  kFsOpenGround = 21,
  kFsWrongFacing = 22,
  kFsSavingAmmo = 23,
  kFsTooClose = 24,
  kFsWeaponLost = 25,
  kFsNoAmmo = 26,
  kFsSettingUp = 27,
  kFsSteepAngle = 28,
  kFsCollecting = 29,
};

// The soldier's cover-seek state (legMode).
enum : int32_t {
  kSeekResting = 1,
  kSeekOnRoute = 2,
  kSeekStaying = 3,
  kSeekCover = 4,
  kSeekHolding = 5,
  kSeekNotMoving = 6,
};

// Chooses the next action of the slot (0 body, 1 weapon) once its action has been performed.
void sol_Think(SoldierInstance* soldier, int32_t slot);
// 1 when the soldier's morale or condition decided the slot's action.
uint8_t sol_MoraleReaction(SoldierInstance& soldier, int32_t slot);
// Puts Rest (Cowering when Cowered) into the slot, lasting 100 - ratingP / 10 - (draw mod 20)
// ticks; the weapon slot also picks the weapon to hold again.
void sol_SetRest(SoldierInstance& soldier, int32_t slot);
// Replaces the slot's new action by Rest when the soldier is too tired (one or two draws).
void sol_CheckRest(SoldierInstance& soldier, int32_t slot);
// 1 when the soldier took rounds or a weapon from a fallen soldier within 9 half-elements.
uint8_t sol_CollectAmmunition(SoldierInstance& soldier);

// Small helpers the decisions share.
TeamInstance* sol_TeamOf(const SoldierInstance& soldier);  // null when he has none
// Starts an action in the slot: elapsed 0 and one more change counted.
void sol_StartAction(SoldierInstance& soldier, int32_t slot, int32_t code, int32_t duration, int16_t tile,
                     uint8_t element, uint8_t facing);
// The weapon type of the weapon in a slot (0..4); -1 without one.
int32_t sol_SlotWeaponType(const SoldierInstance& soldier, int32_t slot);
// His side's influence (0..511) at his map block; 0 off the map.
int32_t sol_InfluenceAt(const SoldierInstance& soldier);
// The team's nearest enemy contact (awareness) and its distance (1000 when none); null when none.
TeamInstance* sol_ContactTeam(const TeamInstance& team, int16_t* distance);
// Stress level (bits 24..27 of the stress bits) and the homeward-route bit of a team.
inline int32_t sol_StressLevel(const TeamInstance& team) { return int32_t((team.stressBits >> 24) & 0xF); }
inline constexpr uint32_t kTeamHomewardBit = 0x80;
inline constexpr uint32_t kTeamReevaluateBit = 1u << 23;
