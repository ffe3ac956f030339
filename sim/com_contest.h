// Influence on the block grid, the team awareness tables with their periodic scan, the contact
// distance between teams and the side-wide armour balance. (The two contests live in base/com.h.)
#pragma once
#include <cstdint>

#include "data/instance_types.h"
#include "map/map_types.h"

struct BattleData;

// What one team knows of one enemy team.
struct TeamAwarenessEnemy {
  int16_t distance = 0;    // half-elements
  uint8_t facing = 0;      // 0..7 toward the enemy, 8 the same place
  int32_t sightValue = 0;  // the line value of the team line of sight
  uint8_t inSight = 0;
  uint8_t seen = 0;  // in sight and not hidden
};
// One own team's entry: the nearest enemies and one record per enemy team slot.
struct TeamAwareness {
  int16_t nearestEnemy = -1;
  int16_t nearestInSight = -1;
  int16_t nearestSeen = -1;
  TeamAwarenessEnemy* enemies = nullptr;  // the other side's team-table capacity
  int16_t enemyCount = 0;
};

// The block (3 x 3 tiles) a tile lies in; null off the map or the block grid.
MapBlock* sim_BlockOfTile(int16_t tile);
// Writes influence into the tile's block for the side opposite to side: amount blended in steps
// times (divided by divisor + 1), the fired flag, and the facing's bit when facing is 0..7.
void COM_AddInfluence(int16_t tile, int16_t amount, int16_t steps, int8_t facing, uint8_t divisor, int8_t side);
// Makes both sides' tables (one entry per team slot): 1, or -1 after "Not enough memory.".
int32_t sim_AllocTeamAwareness();
// Releases both tables.
void sim_FreeTeamAwareness();
// The entry of a team slot; null when there is no table or the slot lies outside it.
TeamAwareness* sim_TeamAwareness(uint8_t side, int16_t slot);
// The record of own team slot against enemy slot; null outside the tables.
TeamAwarenessEnemy* sim_AwarenessOf(uint8_t side, int16_t slot, int16_t enemySlot);
// Scans one team against every enemy team slot.
void sim_ScanTeamAwareness(int16_t slot, int8_t side);
// The side's armour balance: -50, -20, 0, 20 or 50 (positive: the enemy's armour is stronger).
void sim_UpdateArmourBalance();
int32_t sim_ArmourBalance(uint8_t side);
// The per-side first-contact byte, cleared at the first evaluation of a battle.
uint8_t sim_FirstContact(uint8_t side);
void sim_ClearFirstContact();

// Influence of rounds at a tile on the block grid for the side.
void COM_AddSuppression(int16_t tile, int32_t amount, int32_t rounds, uint8_t facing, int32_t flag, uint8_t side);
// The air strike aimed at map pixel (x, y): the approach heading 0..127, or -1 when the side's strike
// is not available, already aimed, or no approach start of any heading lies on the map.
int32_t COM_RequestAirStrike(BattleData& battle, uint8_t side, int32_t x, int32_t y);
int32_t COM_RequestAirStrike(uint8_t side, int32_t x, int32_t y);
// The barrage (2) and the heavy barrage (3) aimed at map pixel (x, y) while available and not aimed.
void COM_RequestSupport2(BattleData& battle, uint8_t side, int32_t x, int32_t y);
void COM_RequestSupport3(BattleData& battle, uint8_t side, int32_t x, int32_t y);
void COM_RequestSupport2(uint8_t side, int32_t x, int32_t y);
void COM_RequestSupport3(uint8_t side, int32_t x, int32_t y);
// The status icon of a soldier as shown with the team shownTeam, and of a team.
int32_t COM_SoldierStatusIcon(const SoldierInstance& soldier, const TeamInstance* shownTeam);
int32_t COM_TeamStatusIcon(const TeamInstance& team);
bool COM_IsBlockHeldBySide(int16_t blockColumn, int16_t blockRow, uint8_t side);
