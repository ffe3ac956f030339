// What happens to a team when a member is hit, its leader falls, it is fired upon, it surrenders or its
// last soldiers leave; and the small status queries of the AI driver, the interface and the map views.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// Low 16 bits 1 when the soldier has just gone out of action.
int32_t team_OnMemberHit(TeamInstance& team, SoldierInstance& soldier, int32_t health, int32_t hitKind);
void team_LeaderLost(TeamInstance& team, int32_t leadership, int32_t health);
void team_MarkFiredUpon(TeamInstance& firing, TeamInstance& target, uint8_t direction);
// 0 when the team surrendered; otherwise the status or the class that kept it from surrendering.
int32_t team_Surrender(TeamInstance& team, int16_t captor);
// Whether the team gives up now (nearby teams of its side give up with it).
bool team_ShouldSurrender(TeamInstance& team, int16_t retreatTile, int32_t pressure);
void team_OutOfAction(TeamInstance& team);
bool team_CannotMove(const TeamInstance& team);
uint8_t team_AiStateCode(const TeamInstance& team);
int32_t team_MapSymbolKind(const TeamInstance& team);
uint8_t team_CanRoutOffMapAt(const TeamInstance& team, int16_t tile);
