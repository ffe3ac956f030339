// The unit databases: loading the four unit type tables and the game-data constant tables.
#include "data/db.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "data/bgroup.h"
#include "data/fpool.h"
#include "data/op.h"
#include "data/report.h"
#include "data/game_map.h"
#include "data/game_sim.h"

// Holds the global unit tables and the constant tables of the game data, and fills and empties
// them. db_LoadGameData is the start-up path: it sets the constant tables, then runs the loaders
// one after another and stops at the first failure. A unit loader reads its container with
// kdb_LoadFile under the layout of its record kind and passes it to the matching decode function,
// which writes into g_units. The checked lookups return pointers into those vectors, so a pointer
// holds only until its table is loaded again or freed.
UnitDatabase g_units;

int32_t SupplyAmmoTable[4];
int32_t ActionFatigueTable[kSoldierActionCodes];
int32_t ActionExposureTable[kSoldierActionCodes];
uint8_t ScanArcMaskTable[6];
int16_t TeamLevelTable[9];

namespace {
bool g_loaded = false;

template <class T>
const T* At(const std::vector<T>& v, int32_t i) {
  // The sign is tested first because a negative index cast to size_t would become a huge number;
  // -1 gives null just like an index past the end.
  return i >= 0 && size_t(i) < v.size() ? &v[size_t(i)] : nullptr;
}

// SoldierAction codes (the order of the action table).
enum {
  kActNone = 0,
  kActRest,
  kActCowering,
  kActTurning,
  kActProne,
  kActCrouch,
  kActStand,
  kActLoader,
  kActSpotter,
  kActAmmo,
  kActSettingUp,
  kActAim,
  kActFire,
  kActSurrender,
  kActLoad,
  kActReload,
  kActRepair,
  kActDrive,
  kActRotate,
  kActSneak,
  kActMove,
  kActRun,
};
// The codes index both action tables, so a new action must also raise kSoldierActionCodes and get
// its own place in the exposure list.
static_assert(kActRun + 1 == kSoldierActionCodes);

void FillFatigueTable() {
  // Codes without a row stay 0: kActRest reads 0 while kActRun reads 16. Clearing first makes
  // repeated calls harmless, as both db_LoadGameData and db_LoadSoldierTypes fill this table.
  std::memset(ActionFatigueTable, 0, sizeof ActionFatigueTable);
  const std::pair<int, int32_t> rows[] = {{kActStand, 2},  {kActLoader, 1}, {kActSpotter, 1}, {kActAmmo, 2},
                                          {kActAim, 1},    {kActFire, 1},   {kActLoad, 1},    {kActReload, 2},
                                          {kActRepair, 2}, {kActDrive, 2},  {kActRotate, 2},  {kActSneak, 8},
                                          {kActMove, 4},   {kActRun, 16}};
  for (auto [code, v] : rows) ActionFatigueTable[code] = v;
}

void FillTeamTables() {
  // The values are placed by action code and must keep the order of the enum: entry 12, kActFire,
  // is 200 and entry 21, kActRun, is 100.
  static const int32_t exposure[kSoldierActionCodes] = {0, 0,   5, 0,  5,  10, 20,  10, 0,  20, 10,
                                                        5, 200, 0, 20, 30, 40, 100, 20, 10, 30, 100};
  std::memcpy(ActionExposureTable, exposure, sizeof exposure);
  // Each wider arc adds one bit on either side of bit 0, wrapping round the byte: 0x01 has bit 0,
  // 0x83 has bits 7, 0 and 1, 0xC7 has bits 6 to 2 through 0. The last step adds only bit 4.
  static const uint8_t arcs[6] = {0, 0x01, 0x83, 0xC7, 0xEF, 0xFF};
  std::memcpy(ScanArcMaskTable, arcs, sizeof arcs);
  static const int16_t levels[9] = {0, 15, 20, 25, 30, 35, 40, 45, 50};
  std::memcpy(TeamLevelTable, levels, sizeof levels);
}

}  // namespace

const SoldierType* UnitDatabase::Soldier(int32_t i) const { return At(soldierTypes, i); }
const TeamType* UnitDatabase::Team(int side, int32_t i) const {
  return side == 0 || side == 1 ? At(teamTypes[side], i) : nullptr;
}
const VehicleType* UnitDatabase::Vehicle(int32_t i) const { return At(vehicleTypes, i); }
const WeaponType* UnitDatabase::Weapon(int32_t i) const { return At(weaponTypes, i); }

int32_t db_LoadSoldierTypes() {
  FillFatigueTable();
  KdbFile f;
  // Decoding starts only after a good read, so a failed load leaves the previous table as it was.
  if (kdb_LoadFile(data_DatabasePath(kSoldiersFile), db_SoldierLayout(), f) != 1) return -1;
  db_DecodeSoldierTable(f, g_units.soldierTypes);
  return 1;
}

int32_t db_LoadVehicleTypes() {
  KdbFile f;
  if (kdb_LoadFile(data_DatabasePath(kVehiclesFile), db_VehicleLayout(), f) != 1) return -1;
  db_DecodeVehicleTable(f, g_units.vehicleTypes);
  return 1;
}

int32_t db_LoadWeaponTypes() {
  KdbFile f;
  if (kdb_LoadFile(data_DatabasePath(kWeaponsFile), db_WeaponLayout(), f) != 1) return -1;
  db_DecodeWeaponTable(f, g_units.weaponTypes);
  return 1;
}

int32_t db_LoadTeamTypes(int side) {
  if (side != 0 && side != 1) return -1;
  KdbFile f;
  // Side 0 reads AlsTeams.kdb and side 1 GETeams.kdb.
  std::string name = std::string(kTeamSidePrefix[side]) + kTeamsFile;
  if (kdb_LoadFile(data_DatabasePath(name), db_TeamLayout(), f) != 1) return -1;
  db_DecodeTeamTable(f, g_units.teamTypes[side], g_units.teamTypeExtra[side]);
  g_units.teamExtraLoaded[side] = true;
  return 1;
}

int32_t db_LoadTeamDatabases() {
  FillTeamTables();
  // The combat trace's header line; the trace is never switched on, so nothing is written.
  if (db_LoadTeamTypes(0) != 1) return -1;
  return db_LoadTeamTypes(1) == 1 ? 1 : -1;
}

int32_t db_LoadGameData() {
  if (g_loaded) return 1;
  SupplyAmmoTable[0] = 39;
  SupplyAmmoTable[1] = 77;
  SupplyAmmoTable[2] = 103;
  SupplyAmmoTable[3] = 128;
  FillFatigueTable();
  FillTeamTables();
  if (game_MapServices().loadElementTypes() != 1) return -1;
  if (db_LoadWeaponTypes() != 1) return -1;
  if (db_LoadSoldierTypes() != 1) return -1;
  if (db_LoadVehicleTypes() != 1) return -1;
  if (db_LoadTeamDatabases() != 1) return -1;
  if (!db_ReadMapIndex()) return -1;
  if (!bg_LoadBattleGroupTypes()) return -1;
  if (!fp_LoadForcePoolTypes()) return -1;
  // Only a load that read every table counts: after a failure the next call reads them again.
  g_loaded = true;
  return 1;
}

void db_FreeGameData() {
  game_SimServices().freeEffectPools();
  // Not yet written: the element type table is freed here once the map module offers its release.
  g_units.weaponTypes = {};
  g_units.soldierTypes = {};
  g_units.vehicleTypes = {};
  for (int s = 0; s < 2; ++s) {
    g_units.teamTypes[s] = {};
    g_units.teamTypeExtra[s] = {};
    g_units.teamExtraLoaded[s] = false;
  }
}
