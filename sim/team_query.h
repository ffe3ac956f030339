// Team combat queries: threat ratings, fire values, the team line of sight, firepower at a range
// and per band, the nearest mutual threat, ammunition and weapon searches, and two tests of the
// periodic evaluation.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// The target-class argument of the weapon values: an unarmoured team, an armoured team, a point.
inline constexpr int32_t kTargetUnarmoured = 0;
inline constexpr int32_t kTargetArmoured = 1;
inline constexpr int32_t kTargetPoint = 2;

// Kinds of fire a weapon is searched for (0..8).
enum FireKind : int32_t {
  kFireSmallArms = 0,
  kFireMg = 1,
  kFireMortarHe = 2,
  kFireFlame = 3,
  kFireAntiTank = 4,
  kFireGunHe = 5,
  kFireSmoke = 6,
  kFireMortarSmoke = 7,
  kFireGrenade = 8,
};

// Range limits of the six firepower bands (half-elements) and the ranges they are rated at.
inline constexpr int16_t kFirepowerBandLimit[6] = {20, 40, 80, 160, 320, 640};
inline constexpr int16_t kFirepowerBandRange[6] = {20, 30, 60, 120, 240, 480};

// How much the team (or one soldier of it) threatens the target at range (half-elements); 0 none.
// armourTest weighs the target's armour; slotFilter and ammoFilter -1 admit every slot or kind;
// facingFlag takes the armour the target shows toward the team; combined (may be null) gets the
// penetration value 0..128.
int32_t team_ThreatRating(const TeamInstance& team, const SoldierInstance* soldier, const TeamInstance& target,
                          int16_t range, uint8_t armourTest, int8_t slotFilter, uint8_t facingFlag, int32_t* combined,
                          int8_t ammoFilter);
// One soldier's best direct value against the target; the best plunging value goes to plunging.
int32_t team_MemberThreat(const SoldierInstance& soldier, int16_t range, const TeamInstance& target, int32_t targetKind,
                          int32_t& plunging, int8_t slotFilter, int8_t ammoFilter);
// 0 unarmoured target team, 1 armoured target team, 2 a point (no target team).
int32_t team_TargetArmourKind(const TeamInstance& team, const TeamInstance* target);
// Fire the team can put from its tile on the target team or tile: 0..512.
int32_t team_FireValueAgainst(const TeamInstance& team, int16_t tile, const TeamInstance* target, int16_t targetTile);
// Line of sight from the team (its members or its position) to a target team, one of its
// soldiers, or a point. lineBlock (127 tiles) may be null. 1 when some traced line reached.
uint8_t team_LineOfSight(const TeamInstance& team, const TeamInstance* target, const SoldierInstance* targetSoldier,
                         uint8_t memberLines, uint8_t crewPostFilter, int16_t targetTile, uint8_t targetElement,
                         int16_t& sightTile, uint8_t& sightElement, int16_t& reachTile, uint8_t& reachElement,
                         int16_t* lineBlock, int32_t& lineValue);
// The nearest seen enemy team within 40 that the soldier and the enemy can both hurt; vehicles and
// guns win over infantry. distance gets the winner's distance (30 when none). Null when none.
TeamInstance* team_NearestMutualThreat(const TeamInstance& team, const SoldierInstance* soldier, int16_t& distance);
// Classes 0..10 of the team's firepower at the six band ranges against target kind 0 or 1; stored
// in the team record and copied to bands (may be null).
void team_UpdateFirepowerBands(TeamInstance& team, int32_t targetKind, int16_t* bands);
// Class 0..10 of the team's firepower at the range against the target kind.
int32_t team_FirepowerAt(const TeamInstance& team, int16_t range, int32_t targetKind);
// 1 when some active member can fire smoke at the tile.
uint8_t team_HasWeaponInRange(const TeamInstance& team, int16_t tile);
// 1 when some active member has ammunition (the mirrored flag on a network client).
uint8_t team_HasAmmunition(const TeamInstance& team);
// A member found no line of fire: a team standing at its destination moves it to the member
// seeking cover who is nearest his target.
void team_OnNoLineOfFire(TeamInstance& team);
// 1 when the team can look out toward a facing with an enemy in sight.
uint8_t team_HasOpenView(const TeamInstance& team);
// 1 when a member aims or fires at a target team within 6.
uint8_t team_InCloseFire(const TeamInstance& team);
// Whether the team has a weapon for the kind of fire; range (may be null) gets its range.
bool team_WeaponForFireKind(const TeamInstance& team, int32_t fireKind, int16_t* range, int8_t mode);
// The team's weapon of the class (-1 any) with ammunition of the kind and the longest reach.
WeaponInstance* team_BestWeaponFor(const TeamInstance& team, int32_t weaponClass, int32_t ammoKind);

// Waypoint index at least the last index minus 1, unless the AI's move or self-directed goal aims
// at another block than the team's destination.
bool team_AtRouteEnd(const TeamInstance& team);
// Distance between two teams, the members' closest pair when under 40 (unless both are crewed).
int16_t team_ContactDistance(const TeamInstance& a, const TeamInstance& b);
// Whether the team has a current fire target: an active member whose fire plan aims at a team or a tile.
bool team_HasTarget(const TeamInstance& team);
