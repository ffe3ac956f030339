// The unit databases: global unit tables, game-data constant tables, start-up load and shutdown free.
#pragma once
#include <cstdint>
#include <vector>

#include "data/db_types.h"
#include "data/kdb.h"
#include "data/instance_types.h"

// Table limits: the widths of the count fields of the database files.
inline constexpr int32_t kMaxSoldierTypes = 255;
inline constexpr int32_t kMaxTeamTypes = 32767;
inline constexpr int32_t kMaxVehicleTypes = 255;
inline constexpr int32_t kMaxWeaponTypes = 32767;

// Rows of the soldier record table per side (the menu screens show them).
inline constexpr int kSoldierRecordRows = 150;

// One row of the soldier record table.
struct SoldierRecord {
  SoldierBody body;
  int32_t lost = 0;  // 1 = the soldier was lost in the last battle
};

// The unit tables: filled once at start-up, read everywhere; the per-battle instance arrays live beside them.
struct UnitDatabase {
  std::vector<SoldierType> soldierTypes;        // count = size (u8 in the file)
  std::vector<TeamType> teamTypes[2];           // per side
  std::vector<TeamTypeExtra> teamTypeExtra[2];  // same count as the side's team types
  bool teamExtraLoaded[2] = {};                 // the extra table of a side exists
  std::vector<VehicleType> vehicleTypes;
  std::vector<WeaponType> weaponTypes;

  // Per-battle instances (side 0, side 1), built from the rosters at the battle start.
  std::vector<SoldierInstance> soldiers[2];
  std::vector<VehicleInstance> vehicles[2];
  std::vector<TeamInstance> teams[2];   // size = capacity (vehicles + soldiers of the side)
  int16_t teamCount[2] = {};            // teams taken from the roster
  std::vector<WeaponInstance> weapons;  // one pool for both sides; size = capacity

  SoldierRecord soldierRecords[2][kSoldierRecordRows];

  int32_t SoldierTypeCount() const { return int32_t(soldierTypes.size()); }
  int32_t TeamTypeCount(int side) const { return int32_t(teamTypes[side].size()); }
  int32_t VehicleTypeCount() const { return int32_t(vehicleTypes.size()); }
  int32_t WeaponTypeCount() const { return int32_t(weaponTypes.size()); }
  // Checked lookups: null for an index outside the table (-1 / 255 = none).
  const SoldierType* Soldier(int32_t i) const;
  const TeamType* Team(int side, int32_t i) const;
  const VehicleType* Vehicle(int32_t i) const;
  const WeaponType* Weapon(int32_t i) const;
};

extern UnitDatabase g_units;

// Game-data constant tables (filled by db_LoadGameData, read by the battle rules).
extern int32_t SupplyAmmoTable[4];  // per supply level 0..3: 39, 77, 103, 128
inline constexpr int kSoldierActionCodes = 22;
extern int32_t ActionFatigueTable[kSoldierActionCodes];   // per SoldierAction code
extern int32_t ActionExposureTable[kSoldierActionCodes];  // per SoldierAction code 0..21
extern uint8_t ScanArcMaskTable[6];                       // per scan arc 1..5 (entry 0 unused)
extern int16_t TeamLevelTable[9];                         // per level 0..8

// Loads every database once (element types, weapons, soldiers, vehicles, teams, map index, battle-group
// types, force-pool types), stopping at the first failure. 1 or -1; a second call returns 1 at once.
int32_t db_LoadGameData();
void db_FreeGameData();

int32_t db_LoadSoldierTypes();
int32_t db_LoadTeamDatabases();
int32_t db_LoadTeamTypes(int side);
int32_t db_LoadVehicleTypes();
int32_t db_LoadWeaponTypes();

// File names of the unit databases (in the database folder).
inline constexpr const char* kSoldiersFile = "Soldiers.kdb";
inline constexpr const char* kVehiclesFile = "Vehicles.kdb";
inline constexpr const char* kWeaponsFile = "Weapons.kdb";
inline constexpr const char* kTeamsFile = "Teams.kdb";  // prefixed by the side's code
inline constexpr const char* kTeamSidePrefix[2] = {"Als", "GE"};

// Container layouts of the four unit databases (shared by the loaders and the data kit).
KdbLayout db_SoldierLayout();
KdbLayout db_TeamLayout();
KdbLayout db_VehicleLayout();
KdbLayout db_WeaponLayout();

// Decoding of a whole container into a table (used by the loaders and the tests).
void db_DecodeSoldierTable(const KdbFile& f, std::vector<SoldierType>& out);
void db_DecodeTeamTable(const KdbFile& f, std::vector<TeamType>& out, std::vector<TeamTypeExtra>& extra);
void db_DecodeVehicleTable(const KdbFile& f, std::vector<VehicleType>& out);
void db_DecodeWeaponTable(const KdbFile& f, std::vector<WeaponType>& out);
