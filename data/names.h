// Soldier creation, the soldier name lists per nation, and the career moved on after every battle.
#pragma once
#include <cstdint>
#include <string>

#include "data/game_types.h"
#include "data/instance_types.h"
#include "data/roster_types.h"

enum Nation : uint8_t { kNationUS = 0, kNationRU, kNationBR, kNationFR, kNationPO, kNationGE, kNationIT, kNationJA };
inline constexpr int kNations = 8;
inline constexpr int kNameMarks = 1000;     // name positions 1..999 are marked per nation
inline constexpr int kNameListLine = 1000;  // characters read per line
inline constexpr int kSoldierNameLength = 25;

// Award thresholds and weights, highest award first.
extern const int16_t AwardTable[5];

// The name list of a nation ("<code>Names.txt" in the database folder); "" for a nation outside 0..7.
std::string db_NameListPath(uint8_t nation);

// Fills a cleared body: rank, attributes on the 0..511 scale, crew position, then a name of the nation.
// Levels outside 0..5 are drawn. Returns 1 when a name was drawn, 0 when it stayed "Unknown".
int32_t db_CreateSoldier(SoldierBody& body, uint8_t nation, int32_t memberKind, uint8_t soldierType, int32_t rankLevel,
                         int32_t experienceLevel, int32_t moraleLevel, bool spread);
// Draws a name from the nation's list (a position is redrawn once when already used this game); an empty
// name is fatal (28705 with the list's path). Returns 1 when a name was drawn.
int32_t db_PickSoldierName(uint8_t nation, SoldierBody& body);
// The same draw from the list at path (marks kept under the nation's bit).
int32_t db_PickNameFromList(const std::string& path, uint8_t nation, SoldierBody& body);
void db_ClearUsedNames();
// Moves the soldier's career on after a battle (result -3..3) and publishes it to the soldier records.
void db_UpdateSoldierAfterBattle(GameRecord& record, SoldierInstance& soldier, int32_t result);
