// Surrender, captivity and leaving the battle: the act of surrendering, the surrendered soldier's
// think (led off toward the captors' home zone, or freed again), the home-zone test and the
// removal of a soldier, and of his team once nobody is left.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// A soldier leaves the battle over the map edge.
void sol_LeaveBattle(SoldierInstance& soldier);
// A soldier surrenders to the captor team (-1 none); the surrendered soldier's think (1 when he
// is surrendered and the slot's action was set).
void sol_Surrender(SoldierInstance& soldier, int16_t captorTeam, uint8_t noTeamUpdate);
uint8_t sol_CaptiveThink(SoldierInstance& soldier, int32_t slot);

// 1 when the tile lies in the zone the soldier may leave the map by: the captors' for a
// surrendered soldier, his own side's for one out of action or Routed; 0 for anyone else.
uint8_t sol_InHomeZone(const SoldierInstance& soldier, int16_t tile);
// The middle tile of a side's home zone; -1 without a game record or map.
int16_t sol_HomeZoneMiddle(uint8_t side);
