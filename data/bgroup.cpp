// Battle groups: types, the record's list, requisition, the rest between battles and disbanding.
#include "data/bgroup.h"

#include <algorithm>
#include <memory>

#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/instance.h"
#include "data/op.h"
#include "data/report.h"
#include "data/roster.h"
#include "data/setup.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "data/game_sim.h"

// Keeps the table of battle-group types and works on the groups a game record owns, from their
// creation to disbanding. A group refers to its type and its force pool by index, so bg_Type and
// bg_Pool check the index at each use and give null when it does not fit. Teams come from the pool
// into the roster through requisition, and bg_Disband hands them back. bg_BetweenBattles joins
// these parts: it thins the roster first and fills the emptied class slots last. The type table
// must be loaded before groups are made, because a group takes its side from its type.
std::vector<BattleGroupType> g_battleGroupTypes;

namespace {

// Null for a group whose side is neither 0 nor 1, as one made from an unknown type has side 255;
// callers must test the result.
const TeamType* TeamTypeOf(const BattleGroup& g, int16_t teamType) {
  return g.side <= 1 ? g_units.Team(g.side, teamType) : nullptr;
}

// From 0 upwards the classes that count are 0 to 3, 5 to 11 and 22 to 38. Only the weakness test
// in bg_BetweenBattles uses this.
bool IsCombatClass(int32_t c) { return c != -1 && c != 4 && !(c >= 12 && c <= 21) && c < 39; }

// Counts the used rows themselves instead of reading the roster's teamCount; a row with team type
// -1 is empty.
int32_t TeamsInRoster(const Roster& r) {
  int32_t n = 0;
  for (const RosterTeam& t : r.teams)
    if (t.body.teamType != -1) ++n;
  return n;
}

// Requisitions the type's class slot into the group's roster; false when the pool gave nothing.
bool RequisitionSlot(BattleGroup& g, ForcePool& pool, int32_t slot, int32_t cls) {
  const int16_t t = fp_Requisition(pool, cls);
  if (t == -1) return false;
  bg_AddTeam(t, g.side, g.roster, slot);
  return true;
}

// A vehicle that is only bogged counts as damaged too, so it enters the repair draw and can cost
// its team.
bool IsDamaged(const VehicleBody& v) {
  if (v.immobilised || v.bogged) return true;
  for (const auto& mount : v.gunDamaged)
    for (uint8_t gun : mount)
      if (gun) return true;
  return false;
}

// Gives the first team row that holds the vehicle, or -1. Empty team rows are skipped, so a
// vehicle number left in one does not count as ownership.
int32_t TeamOwningVehicle(const Roster& r, int32_t vehicleRow) {
  for (int t = 0; t < kRosterTeams; ++t)
    if (r.teams[t].body.teamType != -1 && r.teams[t].body.vehicle == vehicleRow) return t;
  return -1;
}

}  // namespace

KdbLayout bg_TypeLayout() { return KdbLayout{KdbCount::I32, kBattleGroupTypeSize, 0, kMaxBattleGroupTypes}; }

void bg_DecodeTypes(const KdbFile& f, std::vector<BattleGroupType>& out) {
  // A negative count becomes an empty table, and every entry starts from the defaults before its
  // fields are read.
  out.assign(size_t(std::max(f.count, 0)), BattleGroupType{});
  for (size_t i = 0; i < out.size(); ++i)
    bg_TypeFields(le::FieldIn{f.records.data() + i * kBattleGroupTypeSize, kBattleGroupTypeSize}, out[i]);
}

bool bg_LoadBattleGroupTypes() {
  KdbFile f;
  // The file is read into a local first, so a failed load leaves the present table as it was.
  if (kdb_LoadFile(data_DatabasePath(kBattleGroupsFile), bg_TypeLayout(), f) != 1) return false;
  bg_DecodeTypes(f, g_battleGroupTypes);
  return true;
}

// Pointers handed out by bg_Type are no longer valid after this.
void bg_FreeBattleGroupTypes() { g_battleGroupTypes = {}; }

const BattleGroupType* bg_Type(int32_t row) {
  return row >= 0 && row < int32_t(g_battleGroupTypes.size()) ? &g_battleGroupTypes[size_t(row)] : nullptr;
}

int32_t bg_TypeStrength(int32_t row) {
  const BattleGroupType* t = bg_Type(row);
  if (!t) return 0;
  int32_t sum = 0;
  // A class named in two slots counts twice. The range test keeps unused slots (-1) and unknown
  // classes from indexing outside the strength table.
  for (int32_t c : t->teamClass)
    if (c >= 0 && c < kTeamClasses) sum += TeamClassStrengthTable[c];
  return sum;
}

// ---- The list ----

void bg_InitList(GameRecord& l) {
  l.groups.clear();
  l.selectedGroup[0] = l.selectedGroup[1] = -1;
}

void bg_FreeBattleGroupList(GameRecord& l) { l.groups.clear(); }

void bg_CopyList(GameRecord& t, const GameRecord& s) {
  // Copying a record onto itself must stop here, since the clear below would destroy the source
  // groups.
  if (&t == &s) return;
  t.groups.clear();
  // Each group is copied whole into a new object, so the two records never share one and can
  // change apart.
  for (const auto& g : s.groups) t.groups.push_back(std::make_unique<BattleGroup>(*g));
  t.selectedGroup[0] = s.selectedGroup[0];
  t.selectedGroup[1] = s.selectedGroup[1];
}

namespace {
void InitGroup(BattleGroup& g, int32_t index, int32_t typeRow, int32_t pool, int32_t day, uint8_t defending,
               const OperationDef* op) {
  const BattleGroupType* type = bg_Type(typeRow);
  // The side is set first because the roster reset and the supply lookup below depend on it. A
  // type row outside the table gives side 255 and with it a supply and readiness of 0.
  g.side = type ? type->side : 255;
  g.index = index;
  bg_ResetRoster(g.side, g.roster);
  g.day = day;
  g.forcePool = pool;
  g.typeRow = typeRow;
  g.supplyLevel = g.readiness = op && g.side <= 1 ? op->initialSupply[g.side] : 0;
  g.defending = defending;
  g.needsRequisition = 1;
  g.screenAllowance = g.side == 0 ? 1 : 0;
}
}  // namespace

void bg_InitBattleGroup(BattleGroup& g, int32_t index, int32_t typeRow, int32_t pool, int32_t day, uint8_t defending) {
  const GameRecord* r = game_Current();
  // Supply comes from the current record here, whereas bg_AddBattleGroup takes it from the record
  // it is given. With no current record both levels start at 0.
  InitGroup(g, index, typeRow, pool, day, defending, r ? &r->op : nullptr);
}

void bg_AddBattleGroup(GameRecord& l, int32_t typeRow, int32_t pool, int32_t day, uint8_t defending) {
  auto g = std::make_unique<BattleGroup>();
  // The index is the list size before the append, so it equals the group's position in the list.
  InitGroup(*g, int32_t(l.groups.size()), typeRow, pool, day, defending, &l.op);
  l.groups.push_back(std::move(g));
}

int32_t bg_FindBySide(const GameRecord& l, uint8_t side) {
  for (size_t i = 0; i < l.groups.size(); ++i)
    if (l.groups[i]->side == side) return int32_t(i);
  return -1;
}

int32_t bg_FindByType(const GameRecord& l, int32_t typeRow) {
  for (size_t i = 0; i < l.groups.size(); ++i)
    if (l.groups[i]->typeRow == typeRow) return int32_t(i);
  return -1;
}

void bg_PublishSoldiers(const BattleGroup& g) {
  // The second bound keeps the loop inside the soldier array even when the stored count is larger.
  for (int row = 0; row < g.roster.soldierCount && row < kRosterSoldiers; ++row)
    db_StoreSoldierRecord(g.side, row, g.roster.soldiers[row].body, 0);
}

void bg_SelectForBattle(GameRecord& l, uint8_t side, int32_t index) {
  if (side > 1) return;
  // The index is stored even when no such group exists, so -1 clears the selection; soldiers are
  // published only for a group in the list.
  l.selectedGroup[side] = index;
  if (index >= 0 && index < int32_t(l.groups.size())) bg_PublishSoldiers(*l.groups[size_t(index)]);
}

// The order and width of these writes are the saved format; bg_LoadList reads the same sequence,
// so a change here needs the same change there.
bool bg_SaveList(const GameRecord& l, le::Writer& w) {
  w.I32(int32_t(l.groups.size()));
  std::vector<uint8_t> roster(kRosterSize);
  for (const auto& g : l.groups) {
    w.U8(g->side);
    w.I32(g->index);
    roster_Encode(g->roster, roster.data());
    w.Bytes(roster.data(), roster.size());
    w.I32(g->typeRow);
    w.I32(g->forcePool);
    w.I32(g->supplyLevel);
    w.I32(g->readiness);
    w.I32(g->day);
    w.U8(g->defending);
    w.U8(g->needsRequisition);
    w.I32(g->screenAllowance);
  }
  return true;
}

bool bg_LoadList(GameRecord& l, le::Reader& in) {
  l.groups.clear();
  l.selectedGroup[0] = l.selectedGroup[1] = -1;
  const int32_t count = in.I32();
  // Dividing the bytes left by the size of one saved group bounds the count before anything is
  // allocated, and avoids a multiplication that could overflow.
  if (!in.Ok() || count < 0 || size_t(count) > in.Left() / kBattleGroupSavedSize) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto g = std::make_unique<BattleGroup>();
    g->side = in.U8();
    g->index = in.I32();
    const uint8_t* roster = in.Take(kRosterSize);
    if (!roster) return false;
    roster_Decode(roster, g->roster);
    g->typeRow = in.I32();
    g->forcePool = in.I32();
    g->supplyLevel = in.I32();
    g->readiness = in.I32();
    g->day = in.I32();
    g->defending = in.U8();
    g->needsRequisition = in.U8();
    g->screenAllowance = in.I32();
    // A group joins the list only after this test. On failure the groups read before it stay in
    // the list, so the caller must not use the list after false.
    if (!in.Ok() || g->side > 1 || !roster_IsConsistent(g->roster)) return false;
    l.groups.push_back(std::move(g));
  }
  return true;
}

// ---- Requisition ----

ForcePool* bg_Pool(const BattleGroup& g, GameRecord& r) {
  return g.forcePool >= 0 && g.forcePool < int32_t(r.pools.size()) ? r.pools[size_t(g.forcePool)].get() : nullptr;
}

bool bg_Requisition(BattleGroup& g, GameRecord& r) {
  const BattleGroupType* type = bg_Type(g.typeRow);
  ForcePool* pool = bg_Pool(g, r);
  // A slot the pool cannot fill is passed over without failing the whole. Slots already filled are
  // not looked for, so a roster that holds teams is topped up with bg_RefillMissingTeams instead.
  if (type && pool)
    for (int i = 0; i < kGroupClassSlots; ++i)
      if (type->teamClass[i] != -1) RequisitionSlot(g, *pool, i, type->teamClass[i]);
  // An empty roster leaves needsRequisition set, and bg_BetweenBattles then skips the group.
  if (TeamsInRoster(g.roster) == 0) return false;
  g.needsRequisition = 0;
  return true;
}

bool bg_RequisitionAll(GameRecord& r) {
  for (auto& g : r.groups)
    if (!bg_Requisition(*g, r)) return false;
  return true;
}

bool bg_RefillMissingTeams(BattleGroup& g, GameRecord& r) {
  const BattleGroupType* type = bg_Type(g.typeRow);
  ForcePool* pool = bg_Pool(g, r);
  if (!type || !pool) return true;
  for (int i = 0; i < kGroupClassSlots; ++i) {
    if (type->teamClass[i] == -1) continue;
    bool named = false;
    // A slot counts as filled when a team carries its number in groupSlot, wherever that team
    // stands in the roster.
    for (const RosterTeam& t : g.roster.teams)
      if (t.body.teamType != -1 && t.body.groupSlot == i) named = true;
    if (!named) RequisitionSlot(g, *pool, i, type->teamClass[i]);
  }
  return true;
}

// ---- Between battles ----

bool bg_BetweenBattles(BattleGroup& g, GameRecord& r) {
  // A group still waiting for requisition, or with no teams, has nothing to rest and stays on the
  // map.
  if (g.needsRequisition || TeamsInRoster(g.roster) == 0) return true;
  Roster& roster = g.roster;
  ForcePool* pool = bg_Pool(g, r);
  const GameSetup* setup = game_Setup();

  // 1. A computer-side group too weak to fight on, counting what its pool could still give, dissolves.
  if (setup && !setup->network && g.side != setup->localSide) {
    int32_t combat = 0;
    for (const RosterTeam& t : roster.teams) {
      const TeamType* type = t.body.teamType != -1 ? TeamTypeOf(g, t.body.teamType) : nullptr;
      if (type && IsCombatClass(type->teamClass)) ++combat;
    }
    if (pool)
      for (const ForcePoolSlot& s : pool->slots) {
        const TeamType* type = s.teamType != -1 ? TeamTypeOf(g, s.teamType) : nullptr;
        if (type && IsCombatClass(type->teamClass)) combat += s.count;
      }
    // Three combat teams in the roster and a pool slot with two more make 5, which is enough to
    // stay; with one in the pool the sum is 4 and the group dissolves.
    if (combat < 5) {
      bg_ResetRoster(g.side, roster);
      return false;
    }
  }

  // 2. Two team rows from the runtime generator (one budget of redraws for both).
  const int32_t teamCount = std::clamp<int32_t>(roster.teamCount, 1, kRosterTeams);
  // Only redraws use up the budget, not the first draw of each row. Once it is spent a drawn row
  // may be empty, which is why the loop below tests the team type again.
  int32_t budget = 101;
  auto drawRow = [&]() {
    int32_t row = rnd_Runtime() % teamCount;
    while (roster.teams[row].body.teamType == -1 && budget > 0) {
      --budget;
      row = rnd_Runtime() % teamCount;
    }
    return row;
  };
  const int32_t d = drawRow();
  const int32_t f = drawRow();

  // 3. A battle lost on morale costs the beaten side the two drawn teams.
  const uint8_t code = r.resultCode;
  // Codes 9 and 12 cost side 0 its teams, 10 and 13 side 1, and 11 both.
  const bool side0Broke = code == 9 || code == 11 || code == 12;
  const bool side1Broke = code == 10 || code == 11 || code == 13;
  for (int32_t row : {d, f}) {
    const RosterTeam& t = roster.teams[row];
    // Also covers both draws giving the same row, when the first pass has already emptied it.
    if (t.body.teamType == -1) continue;
    if ((side0Broke && t.side == 0) || (side1Broke && t.side == 1))
      if (bg_RemoveTeam(row, roster) != 1) return false;
  }

  // 4. Replacements: teams that lost 61 % or more of their men are broken up, the others refilled.
  if (g.supplyLevel > 0 || (g.supplyLevel == 0 && rnd_Next() % 4 != 0)) {
    for (int row = 0; row < kRosterTeams; ++row) {
      const RosterTeam& t = roster.teams[row];
      if (t.body.teamType == -1) continue;
      const auto [present, wanted] = bg_CountMembers(roster, row);
      // Whole-number division: with 10 wanted, 4 present gives 60 and the team is refilled, while
      // 3 present gives 70 and it is broken up.
      if (wanted > 0 && (wanted - present) * 100 / wanted >= 61) {
        if (bg_RemoveTeam(row, roster) != 1) return false;
      } else if (present < wanted) {
        const TeamType* type = TeamTypeOf(g, t.body.teamType);
        if (!type || !bg_FillTeam(row, roster, type->experienceLevel, type->moraleLevel, 1)) return false;
      }
    }
  }

  // 5. Repairs: about two in five damaged vehicles (at least one) are mended; the teams of the rest are lost.
  if (g.supplyLevel > 1 || (g.supplyLevel == 1 && rnd_Next() % 4 != 0)) {
    int32_t priority[kRosterVehicles];
    int32_t damaged = 0;
    for (int v = 0; v < kRosterVehicles; ++v) {
      priority[v] = -1;
      const VehicleBody& body = roster.vehicles[v].body;
      if (body.vehicleType == 255 || TeamOwningVehicle(roster, v) == -1 || !IsDamaged(body)) continue;
      // Priorities run from 0 to 5, and -1 marks a vehicle that is sound, unowned or already dealt
      // with.
      priority[v] = rnd_Next() % 6;
      ++damaged;
    }
    // The product is cut to a whole number: 1 damaged gives 1 repair, 3 give 2 (2.2) and 10 give
    // 5. The minimum matters at 0 damaged, where the formula alone would give 1.
    const int32_t repaired = std::min(damaged, int32_t(0.4 * damaged + 1));
    for (int32_t k = 0; k < repaired; ++k) {
      int best = -1;
      // Equal priorities go to the lowest row. A vehicle is always found, since repairs never
      // outnumber the damaged.
      for (int v = 0; v < kRosterVehicles; ++v)
        if (priority[v] >= 0 && (best == -1 || priority[v] > priority[best])) best = v;
      VehicleBody& body = roster.vehicles[best].body;
      for (auto& mount : body.gunDamaged)
        for (uint8_t& gun : mount) gun = 0;
      body.immobilised = body.bogged = 0;
      priority[best] = -1;
    }
    for (int32_t left = damaged - repaired; left > 0; --left) {
      int v = 0;
      while (v < kRosterVehicles && priority[v] < 0) ++v;
      if (v == kRosterVehicles) break;
      priority[v] = -1;
      const int32_t team = TeamOwningVehicle(roster, v);
      if (team != -1 && bg_RemoveTeam(team, roster) != 1) return false;
    }
  }

  // 6. Teams that need a vehicle and have none are broken up.
  for (int row = 0; row < kRosterTeams; ++row) {
    const RosterTeam& t = roster.teams[row];
    if (t.body.teamType == -1) continue;
    const TeamType* type = TeamTypeOf(g, t.body.teamType);
    if (type && type->vehicleType != 255 && t.body.vehicle == 255 && bg_RemoveTeam(row, roster) != 1) return false;
  }

  // 7. Vehicles no team holds are given up.
  for (int v = 0; v < kRosterVehicles; ++v)
    if (roster.vehicles[v].body.vehicleType != 255 && TeamOwningVehicle(roster, v) == -1)
      bg_RemoveVehicle(uint8_t(v), roster);

  // 8. Slots in order, empty class slots requisitioned again.
  bg_SortTeamSlots(roster);
  bg_RefillMissingTeams(g, r);
  return TeamsInRoster(roster) > 0;
}

bool bg_Disband(BattleGroup& g, GameRecord& r, bool careful) {
  // The percentage chance that a team goes back to the pool. At supply level 1 or more a careful
  // disbanding gives 100, so every team is returned.
  const int32_t keep = g.supplyLevel < 1 ? (careful ? 75 : 50) : (careful ? 100 : 75);
  ForcePool* pool = bg_Pool(g, r);
  for (const RosterTeam& t : g.roster.teams) {
    if (t.body.teamType == -1) continue;
    if (rnd_Next() % 100 < keep && (!pool || !fp_Return(*pool, t.body.teamType))) return false;
  }
  g.day = r.settings.daysPlayed + r.op.startDay + 1;
  bg_ResetRoster(g.side, g.roster);
  g.needsRequisition = 1;
  return true;
}

bool bg_RestSoldiers(BattleGroup& g) {
  for (RosterSoldier& s : g.roster.soldiers) {
    if (s.body.soldierType == 255) continue;
    // Halved, then lowered by one but never below 0: 9 becomes 3, 3 becomes 0 and 1 becomes 0.
    int16_t b = int16_t(s.body.battlesSinceRest / 2);
    if (b > 0) --b;
    s.body.battlesSinceRest = b;
  }
  g.defending = 1;
  return true;
}

void bg_ClearDefending(BattleGroup& g) { g.defending = 0; }

void bg_SetLevels(BattleGroup& g, int32_t supply, int32_t second) {
  g.supplyLevel = supply;
  g.readiness = second;
}

int32_t bg_FirepowerClass(const BattleGroup& group) {
  // 20 and the midpoints of the range bands' edges 20, 40, 80, 160, 320, 640.
  static constexpr int16_t kRanges[] = {20, 30, 60, 120, 240, 480};
  const Roster& r = group.roster;
  int32_t sum = 0;
  for (int16_t range : kRanges)
    for (int32_t kind = 0; kind < 2; ++kind) {
      for (int i = 0; i < kRosterSoldiers; ++i)
        if (r.soldiers[i].body.soldierType != 255)
          sum += game_SimServices().typeFirepowerAt(r.soldiers[i].body, range, kind);
      for (int i = 0; i < kRosterVehicles; ++i)
        if (r.vehicles[i].body.vehicleType != 255)
          sum += game_SimServices().rosterVehicleFireValue(r.vehicles[i], range, kind);
    }
  // The sum covers twelve passes, six ranges for each of two kinds, and is scaled down by 180
  // before it is classed.
  return COM_RangeClass(sum / 180);
}
