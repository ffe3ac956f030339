// Team membership during a battle: the crew posts that decide who works a team weapon, a vehicle's crew
// stations and its guns, lost members, soldiers split off or moved between teams, and the crew of an
// abandoned vehicle turned into a team on foot.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// Post codes a soldier gets with a crew post (0 when released).
enum : int32_t { kPostCodeGunner = 4, kPostCodeLoader = 6, kPostCodeSpotter = 8, kPostCodeFourth = 9 };

void team_AssignCrewPosts(TeamInstance& team, int16_t leaving);
void team_ShareWeaponLoad(TeamInstance& team);
void team_AssignCrewStations(TeamInstance& team);
void team_RebuildCrew(TeamInstance& team);
void team_MemberLost(TeamInstance& team, SoldierInstance& soldier);
// The new team, or null when the side has no free team record (the soldier then stays in his team).
TeamInstance* team_SplitOff(TeamInstance& team, SoldierInstance& soldier);
void team_TakeMemberFrom(TeamInstance& team, TeamInstance& other);
void team_AddMember(TeamInstance& team, SoldierInstance& soldier);
// The team record that now stands for the abandoned vehicle (the old team when nothing was done).
TeamInstance* team_AbandonVehicle(VehicleInstance& vehicle);
