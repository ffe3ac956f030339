// Position choice (scoring every element around a centre for protection and concealment in the
// watched directions), threat choice, team facing masks, move radius, retreat and cover tiles.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// Scan arc masks around facing 0 (arc 1..5).
inline constexpr uint8_t kScanArcMask[6] = {0x00, 0x01, 0x83, 0xC7, 0xEF, 0xFF};

// The facings the team watches (seenOnly: its seen-enemy facing mask).
uint8_t team_WatchMask(const TeamInstance& team, const TeamInstance* enemy, uint8_t seenOnly);
// The enemy team the team's activity is aimed at, else the most threatening one; null when none.
TeamInstance* team_CurrentTargetTeam(const TeamInstance& team);
// The tile within three rings that gives the most cover away from the threat.
int16_t team_FindCoverTile(const TeamInstance& team, int16_t tile, uint8_t forbiddenMask,
                           const SoldierInstance* soldier);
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
