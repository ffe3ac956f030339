// Position choice (scoring every element around a centre for protection and concealment in the
// watched directions), threat choice, team facing masks, move radius, retreat and cover tiles.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// Scan arc masks around facing 0 (arc 1..5).
inline constexpr uint8_t kScanArcMask[6] = {0x00, 0x01, 0x83, 0xC7, 0xEF, 0xFF};

// The best position around the centre (rings 0 and 1): its score, and tile/element get it.
int32_t sol_ChoosePosition(TeamInstance& team, SoldierInstance* soldier, VehicleInstance* vehicle, int16_t& tile,
                           uint8_t& element, int16_t centreTile, uint8_t centreElement, uint8_t seeTarget,
                           uint8_t hideFromTarget, int32_t crowding, const TeamInstance* target, int16_t targetTile,
                           uint8_t preferredMask, uint8_t ownGround, uint8_t noRangeCheck);
int32_t sol_ScorePosition(const TeamInstance& team, SoldierInstance* soldier, VehicleInstance* vehicle,
                          int16_t refTile, uint8_t refElement, int16_t tile, uint8_t element, uint8_t watchMask,
                          uint8_t preferredMask, int16_t distance, uint8_t seeTarget, uint8_t hide, uint8_t visible,
                          uint8_t extra, int32_t penalty, uint8_t centreCovered, uint8_t special);
int32_t sol_CombinePositionScore(int32_t protection, int32_t concealment, int16_t distance, int16_t refTile,
                                 uint8_t refElement, int16_t tile, uint8_t element, uint8_t seeTarget, uint8_t hide,
                                 uint8_t visible, uint8_t extra, uint8_t special, uint8_t teamFacing, uint8_t side,
                                 int32_t setupValue);
// The facings the team watches (seenOnly: its seen-enemy facing mask).
uint8_t team_WatchMask(const TeamInstance& team, const TeamInstance* enemy, uint8_t seenOnly);
int32_t sol_DisciplineAdjust(const SoldierInstance& soldier, int32_t value);
// The enemy team the team's activity is aimed at, else the most threatening one; null when none.
TeamInstance* team_CurrentTargetTeam(const TeamInstance& team);
// The tile within three rings that gives the most cover away from the threat.
int16_t team_FindCoverTile(const TeamInstance& team, int16_t tile, uint8_t forbiddenMask, const SoldierInstance* soldier);
// The seen enemy team that threatens the team (reverse: that it threatens) most; null when none.
TeamInstance* team_FindThreateningEnemy(const TeamInstance& team, const SoldierInstance* soldier, uint8_t reverse);
// The team was fired on from the facing (sub-position as the facing test gives it).
void team_NoteFireFrom(TeamInstance& team, const WeaponInstance* weapon, uint8_t facing, int8_t subPosition);
bool team_InMoveRange(const TeamInstance& team, const SoldierInstance* soldier, int16_t tile, uint8_t element);
int16_t team_MoveRadius(const TeamInstance& team, int16_t tile, uint8_t element, int16_t targetTile,
                        uint8_t targetElement, uint8_t flag);
// 0, 3, 4, 5 or 6 from cohesion and the side's morale.
int32_t team_MoraleLevel(const TeamInstance& team);
int16_t team_RetreatTile(const TeamInstance& team);
bool COM_IsBlockHeldBySide(int16_t blockColumn, int16_t blockRow, uint8_t side);
// The placement retries of the battle start (each widens the move radius by 10).
void sim_SetPlacementRetries(int32_t retries);
