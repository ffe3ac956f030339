// Rosters: adding, filling, reordering and removing teams, soldiers and vehicles, and the team values.
#pragma once
#include <cstdint>
#include <utility>

#include "data/game_types.h"
#include "data/roster_types.h"

// Resets every row of the roster for the given side; all counts 0.
void bg_ResetRoster(uint8_t side, Roster& roster);
// A new soldier in the first free row: the row, or -1 when all 150 are used.
int32_t bg_NewSoldier(Roster& roster, uint8_t soldierType, int32_t memberKind, uint8_t nation, int32_t experienceLevel,
                      int32_t moraleLevel, int32_t spread);
// 1 when removed or already empty, 0 for row -1 (or a row outside the roster).
int32_t bg_RemoveSoldier(Roster& roster, int32_t row);
// Moves the soldier of a team's member slot to the first other team with a matching free slot.
bool bg_TransferSoldier(int32_t teamRow, int32_t memberSlot, Roster& roster);
// The new vehicle's row, or 255 when all 15 are used (or the type does not exist).
uint8_t bg_AddVehicle(uint8_t vehicleType, Roster& roster);
bool bg_RemoveVehicle(uint8_t row, Roster& roster);
// The new team's row, or -1 when all 15 are used (or the type does not exist).
int32_t bg_AddTeam(int16_t teamType, uint8_t side, Roster& roster, int32_t groupSlot);
bool bg_FillTeam(int32_t row, Roster& roster, int32_t experienceLevel, int32_t moraleLevel, int32_t spread);
// 1 when the row is empty afterwards, 0 when a member was neither placed elsewhere nor removed.
int32_t bg_RemoveTeam(int32_t row, Roster& roster);
// (present members, wanted members).
std::pair<int32_t, int32_t> bg_CountMembers(const Roster& roster, int32_t row);
void bg_SortMembers(uint8_t side, Roster& roster, int32_t row);
void bg_UpdateTeamFigures(int32_t row, Roster& roster);
void bg_SortTeamSlots(Roster& roster);
// The team's value; *out is raised when the team is short of a member or has damage.
int16_t bg_TeamValue(uint8_t side, Roster& roster, int32_t row, bool* out);
// At least 10, or 0 for a gun without usable rounds.
int32_t bg_GunValue(uint8_t vehicleType, int32_t mount, int32_t gun);
int32_t wpn_Firepower(int32_t weaponType, int32_t ammoKind, int32_t rounds);

// The weapon list and item totals of a team type (battle-group screen).
struct TeamFirepower {
  int32_t weapon[6] = {-1, -1, -1, -1, -1, -1};
  int16_t count[6] = {};
  int16_t items[4] = {};  // loose HE; loose HT and SP plus singly-loaded HT; loose smoke; singly-loaded HE
};
void db_TeamTypeFirepower(uint8_t side, int16_t teamType, TeamFirepower& out, int32_t supplyLevel);
// The weapon type the soldier of a roster team uses, or -1.
int32_t bg_SoldierWeaponType(uint8_t side, const Roster& roster, int32_t teamRow, int32_t soldierRow);
// The name of the leader of the group's team for that battle-group type slot, or null.
const char* bg_TeamLeaderName(const BattleGroup& group, int32_t groupSlot);
// Sets the body's crew position by its crew slot 0..6 in a vehicle.
void bg_SetCrewPosition(SoldierBody& body, int32_t crewSlot, bool flag);

// The resets of the roster rows' bodies.
void bg_InitVehicleSlot(VehicleBody& body);
void bg_InitTeamSlot(TeamBody& body);
int32_t bg_RosterVehicleFireValue(const RosterVehicle& vehicle, int32_t range, int32_t targetClass);
