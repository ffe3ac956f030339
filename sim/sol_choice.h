// Choice of weapon, target and ammunition: each weapon slot is tried with a candidate fire plan
// (target team, a target soldier by weighted draw, the line of fire, the ammunition of best value)
// and the best candidate becomes the soldier's plan; close attacks come first.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// 1 when a plan was chosen (copied into the soldier's plan). moving: 0 still, 1 moving, 2 running.
uint8_t sol_ChooseWeapon(TeamInstance& team, SoldierInstance& soldier, int32_t moving);
// 1 when a hand-to-hand, grenade or charge attack on an adjacent enemy was planned.
uint8_t sol_CloseAttack(TeamInstance& team, SoldierInstance& soldier);
// Status 4 (target soldier or vehicle) or 5 (area fire) when usable, else a fireStatus value.
int32_t sol_ChooseTarget(TeamInstance& team, SoldierInstance& soldier, FirePlan& plan);
// Sets the plan's target soldier by a weighted draw over the target team's seen members, or -1.
void sol_ChooseTargetSoldier(SoldierInstance& soldier, FirePlan& plan);
// 1 when the line of fire to (tile, element) is clear; heightKind is the target's stance or 2.
uint8_t sol_CheckLineOfFire(TeamInstance& team, SoldierInstance& soldier, FirePlan& plan, int16_t tile, uint8_t element,
                            int32_t heightKind, uint8_t area);
// Sets the plan's ammunition for weapon (w1: the slot-1 weapon, for hand-to-hand blows).
void sol_ChooseWeaponAmmo(TeamInstance& team, SoldierInstance& soldier, WeaponInstance* weapon, WeaponInstance* w1,
                          FirePlan& plan, int32_t& status);
// 0, or a status with the plan's target cleared; the plan's kind becomes the best one (255 none).
int32_t sol_ChooseAmmo(TeamInstance& team, SoldierInstance& soldier, FirePlan& plan, int32_t& status);
// The best position around the centre (rings 0 and 1): its score, and tile/element get it.
int32_t sol_ChoosePosition(TeamInstance& team, SoldierInstance* soldier, VehicleInstance* vehicle, int16_t& tile,
                           uint8_t& element, int16_t centreTile, uint8_t centreElement, uint8_t seeTarget,
                           uint8_t hideFromTarget, int32_t crowding, const TeamInstance* target, int16_t targetTile,
                           uint8_t preferredMask, uint8_t ownGround, uint8_t noRangeCheck);
int32_t sol_ScorePosition(const TeamInstance& team, SoldierInstance* soldier, VehicleInstance* vehicle, int16_t refTile,
                          uint8_t refElement, int16_t tile, uint8_t element, uint8_t watchMask, uint8_t preferredMask,
                          int16_t distance, uint8_t seeTarget, uint8_t hide, uint8_t visible, uint8_t extra,
                          int32_t penalty, uint8_t centreCovered, uint8_t special);
int32_t sol_CombinePositionScore(int32_t protection, int32_t concealment, int16_t distance, int16_t refTile,
                                 uint8_t refElement, int16_t tile, uint8_t element, uint8_t seeTarget, uint8_t hide,
                                 uint8_t visible, uint8_t extra, uint8_t special, uint8_t teamFacing, uint8_t side,
                                 int32_t setupValue);
int32_t sol_DisciplineAdjust(const SoldierInstance& soldier, int32_t value);
