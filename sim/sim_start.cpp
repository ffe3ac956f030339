// The battle start: the simulation's clock and line-of-sight table, the victory locations, the
// teams' AI records, the AI's start and the placement of every team at its deployment point with
// its retries, and the fortifications restored from the map's event log.
#include "sim/sim_start.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/instance_types.h"
#include "map/loc.h"
#include "map/los.h"
#include "sim/fort.h"
#include "sim/sim.h"
#include "sim/sim_ai.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/team_member.h"
#include "sim/team_order.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/team_status.h"

namespace {
int32_t g_deployRetry = 0;

constexpr uint8_t kDeployElement = 5;

bool IsActive(const TeamInstance& t) {
  return (t.status == kTeamActive || t.status == kTeamActive1) && t.body.teamType != -1 && !t.body.keptOut;
}

void TakeOut(TeamInstance& t) {
  t.body.keptOut = 1;
  team_OutOfAction(t);
}

// One placement attempt at a location's tile; an invalid location is a failed attempt.
bool DeployAt(TeamInstance& t, MapLocation* l) {
  if (!l || loc_IsInvalid(*l)) return false;
  if (l->tileIndex < 0) loc_TileFromBlock(*l);
  if (l->tileIndex < 0) return false;
  return team_DeployAt(t, l->tileIndex, kDeployElement, 0) == 1;
}

// A series of retries at new deployment blocks chosen for the AI team type.
bool RetrySeries(TeamInstance& t, AiTeam& a, AiTeamType type) {
  for (int32_t retry = 1; retry <= kDeployRetries; ++retry) {
    g_deployRetry = retry;
    if (!a.location) a.location = new MapLocation;
    sim_AiServices().bestDeployBlock(&a, type, a.side, *a.location, 0, 2);
    // Members a failed attempt did place are taken off the map first, so no element stays marked.
    team_LiftFromMap(t);
    if (DeployAt(t, a.location)) return true;
  }
  return false;
}

void CreateAiRecord(TeamInstance& t) {
  const TeamType* type = g_units.Team(t.side, t.body.teamType);
  const bool crewed = team_IsVehicleOrGunTeam(t);
  if (crewed) team_AssignCrewStations(t);
  AiTeam* a = sim_AiServices().newTeam(t.body.name, t.side, nullptr, &t, 1, type ? type->aiKind : 255, 0);
  t.ai = a;
  if (!a) return;
  if (crewed) {
    const VehicleInstance* v = team_VehicleOf(t);
    const VehicleType* vt = v ? g_units.Vehicle(v->body.vehicleType) : nullptr;
    if (vt) team_SetAiMobility(t, vt->mobility);
  }
  const int32_t strength1 = team_StrengthValue(t, 1), strength0 = team_StrengthValue(t, 0);
  sim_AiServices().setTeamFullStrength(a, strength1, strength0);
  sim_AiServices().setTeamStrength(a, strength1, strength0);
  sim_PushTeamToAi(t);
}

// Before its first placement no member stands on the map: the instances' start position is not marked
// there, so a failed attempt must not mark it, nor a member leaving the battle clear it.
void TakeMembersOffTheMap(TeamInstance& t) {
  for (int16_t row : t.body.members)
    if (SoldierInstance* s = team_SoldierAt(t.side, row)) {
      s->tile = -1;
      s->element = 255;
    }
}

void PlaceTeam(TeamInstance& t) {
  AiTeam* a = t.ai;
  TakeMembersOffTheMap(t);
  bool placed = DeployAt(t, a->location);
  if (!placed) placed = RetrySeries(t, *a, a->type);
  g_deployRetry = 0;
  if (!placed) placed = RetrySeries(t, *a, 1);
  g_deployRetry = 0;
  if (!placed) TakeOut(t);
  team_UpdateFirepowerBands(t, 0, nullptr);
  team_UpdateFirepowerBands(t, 1, nullptr);
}

TeamInstance* TeamSlot(int side, int32_t i) {
  auto& teams = g_units.teams[side];
  return i >= 0 && size_t(i) < teams.size() ? &teams[size_t(i)] : nullptr;
}
}  // namespace

int32_t sim_DeployRetry() { return g_deployRetry; }

int32_t sim_StartBattle(GameRecord& record, const char* mapFileName) {
  sim_TickState().clock = 0;
  sim_YieldPoint();
  return sim_PrepareBattlefield(record, mapFileName) == 1 ? 1 : -1;
}

int32_t sim_PrepareBattlefield(GameRecord& record, const char* mapFileName) {
  // The table shares the map file's name without its four-character extension.
  const size_t length = mapFileName ? std::strlen(mapFileName) : 0;
  if (length <= 4) return -1;
  if (los_LoadTable(std::string(mapFileName, length - 4)) != 1) return -1;

  const int32_t slot = record.battle.map_index;
  const auto* owners = slot < kMapSlots ? record.owners[slot].get() : nullptr;
  for (int i = 0; i < kMapPoints; ++i) {
    const MapPoint& p = record.battle.points[i];
    if (p.value == 0) continue;
    const int8_t owner = owners ? int8_t((*owners)[size_t(i)]) : int8_t(-1);
    sim_AiServices().addVictoryLocation(owner, int8_t(p.block_column), int8_t(p.block_row), p.value);
  }

  for (int side = 0; side < 2; ++side) {
    for (int32_t i = 0; i < g_units.teamCount[side]; ++i) {
      TeamInstance* t = TeamSlot(side, i);
      if (!t) break;
      const TeamType* type = g_units.Team(side, t->body.teamType);
      const bool lacksVehicle = type && type->vehicleType != 255 && t->body.vehicle == 255;
      if (t->body.keptOut || lacksVehicle) TakeOut(*t);
      if (IsActive(*t)) CreateAiRecord(*t);
      sim_YieldPoint();
    }
  }

  sim_AiServices().battleStart();

  for (int side = 0; side < 2; ++side) {
    for (int32_t i = 0; i < g_units.teamCount[side]; ++i) {
      TeamInstance* t = TeamSlot(side, i);
      if (!t) break;
      if (!IsActive(*t) || !t->ai) continue;
      PlaceTeam(*t);
      sim_YieldPoint();
    }
  }
  return 1;
}

bool sim_RestoreFortifications(GameRecord& record) {
  const int32_t slot = record.battle.map_index;
  if (slot >= kMapSlots || !record.logs[slot]) return true;
  const int32_t count = std::min<int32_t>(record.logCount[slot], kLogEntries);
  for (int32_t i = 0; i < count; ++i) {
    const BattleLogEntry& e = record.logs[slot][size_t(i)];
    if (e.value == -1) continue;
    const uint8_t direction = e.facingOrValue;
    Fortification* made;
    if (e.value != 0)
      made = new GunPit(e.tile, e.element, direction, -1);
    else if (direction % 2 == 0 && direction <= 6)
      made = new Foxhole(e.tile, e.element, direction, -1);
    else
      made = new DiagonalFoxhole(e.tile, e.element, direction, -1);
    delete made;
  }
  return true;
}

uint8_t sim_SideBattleFlag(uint8_t side) {
  const GameRecord* record = game_Current();
  return record && side < 2 ? record->battleOpen[side] : 0;
}
