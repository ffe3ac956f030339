// Battle instances: soldiers, vehicles, teams and the weapon pool of one battle.
#include "gen/ids.h"
#include "data/instance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ai/ai.h"
#include "data/db.h"
#include "data/report.h"
#include "data/roster.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/sim.h"
#include "sim/sol.h"
#include "sim/sim_end.h"
#include "sim/team_member.h"
#include "sim/team_state.h"
#include "sim/veh.h"

namespace {

// db_InitWeaponPool allocates these in this order from an empty pool, so they land in entries
// 0..3. Other code depends on those positions: db_BuildSoldierInstances stores 1 and 0 directly as
// weapon indexes.
constexpr int32_t kPoolFixedTypes[4] = {0, 1, 2, 126};  // hand to hand, thrown items, barrage, heavy barrage

// Null stands for "no such soldier", so callers can pass -1 from a member list without checking.
// The sign is tested before the cast to size_t. The side is not checked and must be 0 or 1.
SoldierInstance* Soldier(uint8_t side, int32_t i) {
  auto& v = g_units.soldiers[side];
  return i >= 0 && size_t(i) < v.size() ? &v[size_t(i)] : nullptr;
}
VehicleInstance* Vehicle(uint8_t side, int32_t i) {
  auto& v = g_units.vehicles[side];
  return i >= 0 && size_t(i) < v.size() ? &v[size_t(i)] : nullptr;
}
TeamInstance* Team(uint8_t side, int32_t i) {
  auto& v = g_units.teams[side];
  return i >= 0 && size_t(i) < v.size() ? &v[size_t(i)] : nullptr;
}

// Each battle since the last rest costs 20 points, but the result does not sink below half the
// base. With base 100, two battles give 60, and three give 50 because 40 is under the floor.
int32_t EffectiveMorale(const SoldierBody& b) {
  return std::max(b.baseMorale - 20 * b.battlesSinceRest, b.baseMorale / 2);
}

// The support aircraft of a side: one of the kind-6 vehicle types of its nations, drawn; 255 when none.
uint8_t SupportVehicleType(uint8_t side) {
  int32_t n = 0;
  for (const VehicleType& v : g_units.vehicleTypes)
    n += v.kind == kVehicleKindAircraft && COM_SideOfNation(uint8_t(v.nation)) == side;
  if (n == 0) return 255;
  // The draw picks a position among the n matches counted above, and the second pass must use the
  // same test to find it. The decrement stands last in the condition, so only matching types count
  // down: with pick 1 the first match lowers it to 0 and the second is returned.
  int32_t pick = rnd_Next() % n;
  for (size_t i = 0; i < g_units.vehicleTypes.size(); ++i) {
    const VehicleType& v = g_units.vehicleTypes[i];
    if (v.kind == kVehicleKindAircraft && COM_SideOfNation(uint8_t(v.nation)) == side && pick-- == 0) return uint8_t(i);
  }
  return 255;
}

// Puts a soldier into its member slot of the team: leader by rank, crew posts and the team's figures.
void JoinTeam(TeamInstance& t, SoldierInstance& s) {
  // A soldier without a valid slot is neither counted in membersPresent nor handed to the team.
  if (s.memberSlot < 0 || s.memberSlot >= kTeamMemberSlots) return;
  ++t.membersPresent;
  team_AddMember(t, s);
}

// Sizes an instance array; a failed allocation is reported as fatal ("Not enough memory.").
template <class T>
bool Allocate(std::vector<T>& arr, size_t count) {
  try {
    // Old elements are replaced by fresh ones, so pointers into the array from before this call
    // must not be kept.
    arr.assign(count, T{});
  } catch (const std::bad_alloc&) {
    data_FatalText("Not enough memory.");
    return false;
  }
  return true;
}

}  // namespace

// ---- Resets ----

void db_InitWeaponEntry(int32_t index) {
  if (index < 0 || size_t(index) >= g_units.weapons.size()) return;
  WeaponInstance& w = g_units.weapons[size_t(index)];
  w = WeaponInstance{};
  w.index = int16_t(index);
}

// The first unit is kept whatever its draw, so a positive n yields at least 1 and n of 0 or less
// yields 0. The draw is made even then, which keeps the number of draws equal to n. With n 4,
// threshold 63 and draws 100, 20, 90, 63, the units kept are the first, second and fourth: 3.
int16_t db_KeepStock(int32_t n, int32_t threshold) {
  int16_t kept = 0;
  for (int32_t u = 0; u < n; ++u) {
    const int32_t draw = rnd_Next() % 128;
    if (threshold >= draw || kept == 0) ++kept;
  }
  return kept;
}

// ---- Weapon pool ----

int32_t db_WeaponPoolSize(const Roster& a, bool aircraftA, const Roster& b, bool aircraftB) {
  // The four shared entries come first; every vehicle (and aircraft) has six guns, every soldier three weapons.
  return 4 + 6 * (a.vehicleCount + b.vehicleCount + aircraftA + aircraftB) + 3 * (a.soldierCount + b.soldierCount);
}

// The capacity is final: wpn_AllocateInstance reuses free entries but does not enlarge the pool.
// Fewer than 4 entries cannot hold the shared weapons, so that fails after the old pool has been
// emptied.
int32_t db_InitWeaponPool(int32_t capacity) {
  g_units.weapons.clear();
  // Rounds laid down in an earlier battle belong to its weapons.
  sol_ClearDroppedAmmo();
  if (capacity < 4) return -1;
  if (!Allocate(g_units.weapons, size_t(capacity))) return -1;
  for (int32_t i = 0; i < capacity; ++i) db_InitWeaponEntry(i);
  for (int32_t type : kPoolFixedTypes)
    if (wpn_AllocateInstance(type, -1, -1, 0, -1, -1, -1, -1) < 0) return -1;
  return 1;
}

// Claims the first entry whose weaponType is -1 and returns its index, or -1 after reporting a
// fatal error. The type is looked up before anything is written, so an unknown type leaves the
// entry free. The stock of the soldier or vehicle must already be filled in, because the first
// round is taken from it here.
int32_t wpn_AllocateInstance(int32_t weaponType, int16_t owner, int32_t slot, uint8_t side, int16_t second,
                             int32_t vehicle, int32_t mount, int32_t gun) {
  auto& pool = g_units.weapons;
  auto it = std::find_if(pool.begin(), pool.end(), [](const WeaponInstance& w) { return w.weaponType == -1; });
  if (it == pool.end()) {
    data_FatalWithPath(kTextMapBad, "player weapons");
    return -1;
  }
  const WeaponType* type = g_units.Weapon(weaponType);
  if (!type) {
    data_FatalWithPath(kTextWeaponTypeOutOfRange, "Campaign");
    return -1;
  }
  WeaponInstance& w = *it;
  w.weaponType = weaponType;
  // These fields are bytes, so a -1 from the caller is stored as 255, their mark for none.
  w.mount = uint8_t(mount);
  w.gun = uint8_t(gun);
  w.vehicle = uint8_t(vehicle);
  w.owner = owner;
  w.second = second;
  w.flags = (w.flags & ~kWpnLoaded) | kWpnSetUp;
  w.ammoLoaded = w.lastFired = 255;
  int16_t* stock = nullptr;
  // A vehicle takes precedence over an owner when choosing whose stock feeds the weapon. With
  // neither, as for the four shared entries, stock stays null and nothing is loaded.
  if (vehicle >= 0 && vehicle != 255) {
    VehicleInstance* v = Vehicle(side, vehicle);
    if (v && mount >= 0 && mount < 2 && gun >= 0 && gun < 3) stock = v->mounts[mount].stock[gun];
  } else if (owner >= 0) {
    SoldierInstance* s = Soldier(side, owner);
    if (s && slot >= 0 && slot < kSoldierWeaponSlots) stock = s->stock[slot];
  }
  w.ammoInClip = type->clipSize;
  // The lowest ammunition kind in stock is loaded, and one unit moves from the stock into the
  // weapon. With stock 0, 3, 2 and a clip of 8, kind 1 is loaded, its stock drops to 2 and 7
  // rounds remain in the clip. With no stock the clip count stays 8, but kWpnLoaded is clear and
  // ammoLoaded is 255.
  for (int k = 0; stock && k < kAmmoKinds; ++k) {
    if (stock[k] <= 0) continue;
    --stock[k];
    w.ammoLoaded = w.lastFired = uint8_t(k);
    w.flags |= kWpnLoaded;
    w.ammoInClip = int16_t(type->clipSize - 1);
    break;
  }
  return int32_t(it - pool.begin());
}

// ---- Building ----

int32_t db_BuildSoldierInstances(uint8_t side, const Roster& roster, int32_t threshold) {
  // Instance i is built from roster row i, and teams refer to soldiers by that number. Rows with
  // an unknown type therefore keep their place, marked by soldierType 255, instead of being
  // squeezed out.
  const int32_t count = std::clamp<int32_t>(roster.soldierCount, 0, kRosterSoldiers);
  auto& arr = g_units.soldiers[side];
  if (!Allocate(arr, size_t(count))) return -1;
  for (int32_t i = 0; i < count; ++i) {
    sol_InitSoldierInstance(i, side);
    SoldierInstance& s = arr[size_t(i)];
    s.body = roster.soldiers[i].body;
    if (s.body.career[4] < 0) s.body.career[4] = 0;
    const SoldierType* type = g_units.Soldier(s.body.soldierType);
    if (!type) {
      s.body.soldierType = 255;
      continue;
    }
    s.fire.slot = s.fire.ammoKind = 255;
    for (int slot = 0; slot < 4; ++slot)
      for (int k = 0; k < kAmmoKinds; ++k) {
        s.stock[slot][k] = db_KeepStock(type->rounds[slot][k], threshold);
        // The starting fire plan takes the first stocked kind of the lowest stocked slot among
        // 0..2. Slot 3 is stocked like the others but is not chosen here.
        if (s.stock[slot][k] && slot != 3 && s.fire.slot == 255) {
          s.fire.slot = uint8_t(slot);
          s.fire.ammoKind = uint8_t(k);
        }
      }
    // This loop has to follow the stock loop, since each allocation loads its first round from
    // s.stock. A slot without a weapon type stays -1 and uses no pool entry.
    for (int slot = 0; slot < 3; ++slot)
      s.weapons[slot] = int16_t(type->weapon[slot] == -1
                                    ? -1
                                    : wpn_AllocateInstance(type->weapon[slot], int16_t(i), slot, side, -1, -1, -1, -1));
    // Slots 3 and 4 point at the shared pool entries for thrown items and hand to hand, so a
    // soldier takes at most three entries of his own.
    s.weapons[3] = 1;
    s.weapons[4] = 0;
    s.fatigue = 0;
    s.tile = 0;
    s.element = 0;
    s.health = s.body.health;
    s.condition = kCondGood;
    s.moraleState = kMoraleNormal;
    s.stepTile = -1;
    s.stepElement = s.stepMark = 255;
    s.morale = s.moraleBeforeTeam = EffectiveMorale(s.body);
    for (int j = 0; j < 2; ++j) {
      s.personalProtection[j] = type->protection[j];
      s.personalWeight[j] = type->protectionWeight[j];
    }
    s.baseLoad = type->baseLoad;
  }
  return 1;
}

int32_t db_BuildVehicleInstances(uint8_t side, const Roster& roster, int32_t threshold, bool support,
                                 BattleData* battle) {
  const int32_t rosterCount = std::min<int32_t>(roster.vehicleCount, kRosterVehicles);
  // The support aircraft takes one extra row after the roster's vehicles, so roster indexes are
  // not shifted.
  const int32_t count = rosterCount + (support ? 1 : 0);
  auto& arr = g_units.vehicles[side];
  if (!Allocate(arr, size_t(count))) return -1;
  for (int32_t i = 0; i < count; ++i) {
    veh_InitVehicleInstance(i, side);
    VehicleInstance& v = arr[size_t(i)];
    // The aircraft has no roster row: its type is drawn, its guns are allocated without filling
    // any stock here, and its index goes into the battle data. The index is recorded even when no
    // type was found and vehicleType is 255.
    if (support && i == count - 1) {
      v.body.vehicleType = SupportVehicleType(side);
      if (const VehicleType* type = g_units.Vehicle(v.body.vehicleType))
        for (int m = 0; m < 2; ++m)
          for (int g = 0; g < 3; ++g)
            v.mounts[m].weapons[g] =
                int16_t(type->mount[m].weapon[g] == -1
                            ? -1
                            : wpn_AllocateInstance(type->mount[m].weapon[g], -1, -1, side, -1, i, m, g));
      if (battle) battle->aircraft[side] = uint8_t(i);
      continue;
    }
    v.body = roster.vehicles[i].body;
    const VehicleType* type = g_units.Vehicle(v.body.vehicleType);
    if (!type) {
      v.body.vehicleType = 255;
      continue;
    }
    // A vehicle with one mount uses only the mount-0 fields.
    const int mounts = std::min<int>(type->mounts, 2);
    // All stock is drawn before any gun is allocated, because the allocation takes its first round
    // from the mount's stock.
    for (int m = 0; m < mounts; ++m)
      for (int g = 0; g < 3; ++g)
        for (int k = 0; k < kAmmoKinds; ++k)
          v.mounts[m].stock[g][k] = db_KeepStock(type->mount[m].rounds[g][k], threshold);
    for (int m = 0; m < mounts; ++m)
      for (int g = 0; g < 3; ++g) {
        int32_t w = type->mount[m].weapon[g] == -1
                        ? -1
                        : wpn_AllocateInstance(type->mount[m].weapon[g], -1, -1, side, -1, i, m, g);
        v.mounts[m].weapons[g] = int16_t(w);
        // A gun damaged in an earlier battle still gets its pool entry but starts destroyed.
        // db_ReturnVehiclesToRoster reads the flag back, so the damage carries over.
        if (w >= 0 && v.body.gunDamaged[m][g] == 1) g_units.weapons[size_t(w)].flags |= kWpnDestroyed;
      }
    if (v.body.immobilised == 1 || v.body.bogged == 1) v.condition |= kVehImmobilized;
    // Both causes set kVehImmobilized. State 3 records that the ground is the cause, which lets
    // the return step write bogged rather than immobilised.
    if (v.body.bogged == 1) v.bogState = 3;
  }
  return 1;
}

int32_t db_BuildTeamInstances(uint8_t side, Roster& roster) {
  // The table is sized by soldiers plus vehicles, not by roster teams. Entries from kRosterTeams
  // upward are only initialised.
  const int32_t capacity = int32_t(g_units.vehicles[side].size() + g_units.soldiers[side].size());
  auto& arr = g_units.teams[side];
  g_units.teamCount[side] = 0;
  if (!Allocate(arr, size_t(capacity))) return -1;
  for (int32_t i = 0; i < capacity; ++i) {
    team_InitTeamInstance(i, side);
    if (i >= kRosterTeams) continue;
    TeamInstance& t = arr[size_t(i)];
    t.body = roster.teams[i].body;
    const TeamType* type = g_units.Team(side, t.body.teamType);
    if (!type) {
      t.body.teamType = -1;
      continue;
    }
    t.teamClass = type->teamClass;
    std::memcpy(t.nameCopy, t.body.name, sizeof t.nameCopy);
    t.status = kTeamActive;
    t.body.value = bg_TeamValue(side, roster, i, nullptr);
    t.body.keptOut = 0;
    for (int j = 0; j < kTeamMemberSlots; ++j) {
      int16_t& m = t.body.members[j];
      if (m == -1) continue;
      SoldierInstance* s = Soldier(side, m);
      // A member entry survives only if the soldier exists, the team type has that slot and no
      // earlier team has claimed him. If teams 3 and 5 both list soldier 12, team 3 keeps him and
      // team 5's entry becomes -1. A slot the type lacks removes the soldier himself.
      if (!s) {
        m = -1;
      } else if (type->slotType[j] == 255) {
        s->body.soldierType = 255;
        s->state = kSoldierRemoved;
        m = -1;
      } else if (s->team == -1) {
        s->team = int16_t(i);
        s->memberSlot = int16_t(j);
        s->state = s->body.crewRole;
      } else {
        m = -1;
      }
    }
    if (t.body.vehicle != 255) {
      VehicleInstance* v = Vehicle(side, t.body.vehicle);
      if (v && type->vehicleType == 255) v->body.vehicleType = 255;
      // A team whose vehicle is missing, unusable or held by another team is reset as a whole, and
      // teamCount is not raised for it. Its soldiers still carry its index; db_InstantiateBattle
      // takes them out if the team's type is -1.
      if (!v || v->body.vehicleType == 255 || (v->team != -1 && v->team != i)) {
        team_InitTeamInstance(i, side);
        continue;
      }
      v->team = int16_t(i);
    }
    // The list is copied and emptied so that members can be added again one by one through
    // JoinTeam, which counts them and calls team_AddMember. Entries of -1 drop out because Soldier
    // returns null for them.
    int16_t members[kTeamMemberSlots];
    std::copy(t.body.members, t.body.members + kTeamMemberSlots, members);
    std::fill(t.body.members, t.body.members + kTeamMemberSlots, int16_t(-1));
    for (int16_t m : members)
      if (SoldierInstance* s = Soldier(side, m)) JoinTeam(t, *s);
    t.arrivedCount = 0;
    t.markByte = 255;
    // This is the highest filled index plus one, not a number of teams: unused rows may lie below
    // it.
    g_units.teamCount[side] = int16_t(i + 1);
    // Vehicle and gun teams seat their crew; then the posts, the summary and the averages are recomputed.
    if (team_HasCrewedClass(t.teamClass) && t.body.vehicle != 255) team_RebuildCrew(t);
    team_AssignCrewPosts(t, -1);
    team_UpdateStatistics(t);
  }
  return 1;
}

// Teams must come last, since they look up and claim the soldiers and vehicles built before them.
int32_t db_InstantiateBattleGroup(uint8_t side, Roster& roster, int32_t threshold, bool support, BattleData* battle) {
  if (db_BuildSoldierInstances(side, roster, threshold) != 1) return -1;
  if (db_BuildVehicleInstances(side, roster, threshold, support, battle) != 1) return -1;
  return db_BuildTeamInstances(side, roster);
}

// Both selected groups are checked before any table is touched, so a bad selection returns -1 with
// the previous instances intact. Then the pool is laid out, each side is built from its roster,
// and units without a team are reset.
int32_t db_InstantiateBattle(GameRecord& rec) {
  BattleGroup* group[2] = {};
  for (int side = 0; side < 2; ++side) {
    const int32_t g = rec.selectedGroup[side];
    if (g < 0 || size_t(g) >= rec.groups.size() || !rec.groups[size_t(g)]) return -1;
    group[side] = rec.groups[size_t(g)].get();
  }
  const bool support[2] = {rec.battle.air_arrival_tick[0] != 0, rec.battle.air_arrival_tick[1] != 0};
  // The teams' side values of an earlier battle do not carry over to the new team tables.
  team_ResetExtras();
  // The pool must exist before either side is built. With 30 and 28 soldiers, 2 and 1 vehicles and
  // one aircraft it gets 4 + 6 * 4 + 3 * 58 = 202 entries.
  if (db_InitWeaponPool(db_WeaponPoolSize(group[0]->roster, support[0], group[1]->roster, support[1])) != 1) return -1;
  for (uint8_t side = 0; side < 2; ++side) {
    const int32_t threshold = SupplyAmmoTable[std::clamp(group[side]->supplyLevel, 0, 3)];
    int32_t rc = db_InstantiateBattleGroup(side, group[side]->roster, threshold, support[side], &rec.battle);
    if (rc != 1) return rc;
    // Soldiers and vehicles that belong to no team are left out of the battle.
    for (SoldierInstance& s : g_units.soldiers[side]) {
      if (s.body.soldierType == 255 || s.health >= kIncapacitated || (s.state >= 6 && s.state <= 8)) continue;
      const TeamInstance* t = Team(side, s.team);
      if (!t || t->body.teamType == -1) {
        // Kept in the diagnostics buffer only; the soldier just stays out of the battle.
        std::snprintf(sim_MessageBuffer(), kSimMessageBufferSize, "Soldier, %s, has no team.", s.body.name);
        sol_InitSoldierInstance(s.index, side);
      }
    }
    for (VehicleInstance& v : g_units.vehicles[side]) {
      const VehicleType* type = g_units.Vehicle(v.body.vehicleType);
      // Aircraft are exempt because the support aircraft is built without a team.
      if (!type || type->kind == kVehicleKindAircraft) continue;
      const TeamInstance* t = Team(side, v.team);
      // The link must hold both ways: the vehicle names a team and that team names this vehicle.
      if (!t || t->body.vehicle != v.index) {
        std::snprintf(sim_MessageBuffer(), kSimMessageBufferSize, "Vehicle, %s, has no team.", v.body.name);
        veh_InitVehicleInstance(v.index, side);
      }
    }
  }
  return 1;
}

// The AI, awareness and team extras are reset while the unit tables still exist. Rosters must be
// written back before this, because the return steps read the instances and the weapon pool.
void db_FreeUnitTables() {
  ai_Reset();
  sim_FreeTeamAwareness();
  team_ResetExtras();
  for (int side = 0; side < 2; ++side) {
    g_units.soldiers[side] = {};
    g_units.vehicles[side] = {};
    g_units.teams[side] = {};
    g_units.teamCount[side] = 0;
  }
  g_units.weapons = {};
  map_FreeMap();
}

// ---- Return to the rosters ----

void db_TidyTeamInstances(uint8_t side) {
  for (TeamInstance& t : g_units.teams[side]) {
    if (t.status == kTeamLeftMap) t.status = kTeamActive;
    // A team merged into another gets a status that db_ReturnTeamsToRoster does not accept. The
    // line above comes first so that a merged team that left the map is caught too.
    if (t.mergePartner != -1 && t.status == kTeamActive) t.status = kTeamActive1;
    const TeamType* type = g_units.Team(side, t.body.teamType);
    for (int j = 0; j < kTeamMemberSlots; ++j) {
      // Members the team had before are put back in their old slots, and the soldier's own team
      // and slot are set to match. Clearing the entry keeps a second call from repeating it.
      if (t.formerMembers[j] != -1) {
        t.body.members[j] = t.formerMembers[j];
        if (SoldierInstance* s = Soldier(side, t.formerMembers[j])) {
          s->team = t.index;
          s->memberSlot = int16_t(j);
        }
        t.formerMembers[j] = -1;
      }
      SoldierInstance* s = Soldier(side, t.body.members[j]);
      if (s && s->state == kSoldierLeftMap && type) s->state = type->slotKind[j];
    }
  }
}

// Rows are cleared first and refilled only for soldiers who are kept, so losses leave empty rows.
// soldierCount becomes the last kept index plus one. The team step later refines these rows, so it
// must run afterwards.
void db_ReturnSoldiersToRoster(uint8_t side, Roster& roster) {
  roster.soldierCount = 0;
  auto& arr = g_units.soldiers[side];
  for (size_t i = 0; i < arr.size() && i < size_t(kRosterSoldiers); ++i) {
    SoldierInstance& s = arr[i];
    RosterSoldier& row = roster.soldiers[i];
    row.index = int16_t(i);
    row.side = side;
    sol_ClearSoldierBody(row.body);
    const bool keep = s.body.soldierType != 255 &&
                      ((s.health < kIncapacitated && s.state != kSoldierCaptive && s.state != kSoldierLedOff) ||
                       (s.state == kSoldierCaptive && s.targetTeam == -1));
    if (keep) {
      row.body = s.body;
      roster.soldierCount = int16_t(i + 1);
      // A captive nobody holds any more is free again; one still held stays captive, so that the team step
      // does not give his cleared row a soldier type back.
      if (s.state == kSoldierCaptive) s.state = 0;
    }
  }
}

void db_ReturnVehiclesToRoster(uint8_t side, Roster& roster, int32_t mapSlot, GameRecord& record) {
  roster.vehicleCount = 0;
  auto& arr = g_units.vehicles[side];
  for (size_t i = 0; i < arr.size() && i < size_t(kRosterVehicles); ++i) {
    VehicleInstance& v = arr[i];
    RosterVehicle& row = roster.vehicles[i];
    row.index = uint8_t(i);
    row.side = side;
    bg_InitVehicleSlot(row.body);
    const VehicleType* type = g_units.Vehicle(v.body.vehicleType);
    if (!type) continue;
    // Condition is compared as a whole byte. Below 4 the vehicle is kept; 4, abandoned alone, is
    // lost; 6, abandoned and immobilised, is kept unless it is an aircraft; 8 and above is lost. A
    // vehicle taken by the enemy (bogState 4) is lost in either case.
    const bool keep = (v.condition < kVehAbandoned && v.bogState != 4) ||
                      ((v.condition & kVehImmobilized) && v.condition < kVehDestroyed && v.bogState != 4 &&
                       type->kind != kVehicleKindAircraft);
    if (keep) {
      for (int m = 0; m < std::min<int>(type->mounts, 2); ++m)
        for (int g = 0; g < 3; ++g) {
          const int16_t w = v.mounts[m].weapons[g];
          // Malfunctioned and destroyed guns count as damaged for the next battle; a jam does not.
          const bool broken = w >= 0 && size_t(w) < g_units.weapons.size() &&
                              (g_units.weapons[size_t(w)].flags & (kWpnMalfunctioned | kWpnDestroyed));
          v.body.gunDamaged[m][g] = broken ? 1 : 0;
        }
      if (v.bogState == 3)
        v.body.bogged = 1;
      else if (v.condition & kVehImmobilized)
        v.body.immobilised = 1;
      row.body = v.body;
      roster.vehicleCount = uint8_t(i + 1);
    }
    // A lost vehicle of a vehicle team leaves its wreck in the map's event log, at the first place near
    // it where the wreck fits; a vehicle taken by the enemy leaves none.
    const TeamInstance* owner =
        v.team >= 0 && size_t(v.team) < g_units.teams[side].size() ? &g_units.teams[side][size_t(v.team)] : nullptr;
    const bool vehicleTeam = owner && owner->body.vehicle != 255 && team_HasVehicleClass(owner->teamClass);
    if (keep || v.bogState == 4 || !vehicleTeam || type->kind == 4 || type->kind == kVehicleKindAircraft) continue;
    const int8_t facing = int8_t(veh_HullFacing(v));
    bool logged = false;
    // Each direction starts again from the vehicle's own tile, because the step changes tile. Up
    // to 9 directions with 16 elements each are tried; the first stamp that succeeds is logged and
    // ends both loops. If none fits, no wreck is logged.
    for (int8_t direction = -1; direction <= 7 && !logged; ++direction) {
      int16_t tile = v.tile;
      uint8_t element = 0;
      if (tile < 0 || map_StepPosition(direction, tile, element, 0) < 0 || tile < 0) continue;
      for (uint8_t e = 0; e < 16 && !logged; ++e) {
        if (!map_StampWreck(tile, int8_t(e), v.body.vehicleType, facing, 0, nullptr)) continue;
        sim_LogBattleEvent(mapSlot, tile, e, 7, 0, 0, 0, v.body.vehicleType, uint8_t(facing), -1, &record);
        logged = true;
      }
    }
  }
}

// Needs the soldier and vehicle rows already written for this side: it corrects the soldier rows
// by team slot and tests the vehicle rows to see what survived.
void db_ReturnTeamsToRoster(uint8_t side, Roster& roster) {
  roster.teamCount = 0;
  auto& arr = g_units.teams[side];
  for (size_t i = 0; i < arr.size() && i < size_t(kRosterTeams); ++i) {
    TeamInstance& t = arr[i];
    RosterTeam& row = roster.teams[i];
    row.index = int16_t(i);
    row.side = side;
    bg_InitTeamSlot(row.body);
    const TeamType* type = g_units.Team(side, t.body.teamType);
    if (!type || !(t.status == kTeamActive || t.status == kTeamPrisoner || t.status == kTeamLeftMap) ||
        t.mergePartner != -1)
      continue;
    int present = 0;
    for (int j = 0; j < kTeamMemberSlots; ++j) {
      int16_t& m = t.body.members[j];
      if (m == -1) continue;
      SoldierInstance* s = Soldier(side, m);
      RosterSoldier* rs = m >= 0 && m < kRosterSoldiers ? &roster.soldiers[m] : nullptr;
      if (!s || !rs || s->body.soldierType == 255 || s->health > kWounded || s->state == kSoldierCaptive ||
          s->state == kSoldierLedOff) {
        // Clearing the row's type drops the soldier from the roster even if the soldier step had
        // kept him.
        if (rs) rs->body.soldierType = 255;
        m = -1;
        continue;
      }
      // Type, role and slot come from the place he now fills in the team, so a soldier who changed
      // slots returns as what that slot calls for.
      rs->body.soldierType = type->slotType[j];
      rs->body.crewRole = type->slotKind[j];
      rs->body.memberSlot = uint8_t(j);
      ++present;
    }
    // A team with nobody left keeps its freshly initialised row and does not raise teamCount.
    if (present == 0) continue;
    row.body = t.body;
    roster.teamCount = int16_t(i + 1);
    const uint8_t taken = t.takenOverVehicle;
    if (taken != 255) {
      const VehicleInstance* v = Vehicle(side, taken);
      // A vehicle taken over during the battle replaces the team's own, provided its roster row
      // was kept and it is not destroyed. Otherwise the team returns without a vehicle, whatever
      // it started with.
      const bool usable = taken < kRosterVehicles && roster.vehicles[taken].body.vehicleType != 255 && v &&
                          v->condition < kVehDestroyed;
      t.body.vehicle = row.body.vehicle = usable ? taken : 255;
    } else if (row.body.vehicle != 255 &&
               (row.body.vehicle >= kRosterVehicles || roster.vehicles[row.body.vehicle].body.vehicleType == 255)) {
      t.body.vehicle = row.body.vehicle = 255;
    }
    bg_UpdateTeamFigures(int32_t(i), roster);
  }
}

// The order is fixed: tidying restores members and states, soldiers and vehicles fill their rows,
// and teams then read those rows. Sorting comes last because the earlier steps match instances to
// rows by index. If side 1 has no valid group, -1 is returned with side 0 already written back.
int32_t db_ReturnBattleToRosters(GameRecord& rec) {
  for (uint8_t side = 0; side < 2; ++side) {
    const int32_t g = rec.selectedGroup[side];
    if (g < 0 || size_t(g) >= rec.groups.size() || !rec.groups[size_t(g)]) return -1;
    Roster& roster = rec.groups[size_t(g)]->roster;
    db_TidyTeamInstances(side);
    db_ReturnSoldiersToRoster(side, roster);
    db_ReturnVehiclesToRoster(side, roster, rec.battle.map_index, rec);
    db_ReturnTeamsToRoster(side, roster);
    bg_SortTeamSlots(roster);
  }
  return 1;
}

void db_StoreSoldierRecord(uint8_t side, int32_t index, const SoldierBody& body, int32_t flag) {
  if (side > 1 || index < 0 || index >= kSoldierRecordRows) return;
  g_units.soldierRecords[side][index].body = body;
  g_units.soldierRecords[side][index].lost = flag;
}

// Without apply this only counts, so it can be asked in advance how many would be taken. With
// apply the same soldiers become captives, and a repeated call then counts none of them.
int32_t sim_CaptureSide(GameRecord& rec, uint8_t side, bool apply) {
  // While the battle is still being deployed nobody can be taken.
  if (side > 1 || sim_BattleSettingUp()) return 0;
  int32_t count = 0;
  for (SoldierInstance& s : g_units.soldiers[side]) {
    if (s.body.soldierType == 255 || s.health > kWounded || (s.state >= 6 && s.state <= 8)) continue;
    ++count;
    if (!apply) continue;
    s.state = kSoldierCaptive;
    // Any value but -1 marks him as held, so db_ReturnSoldiersToRoster leaves him out of the
    // roster.
    s.targetTeam = 0;
    if (TeamInstance* t = Team(side, s.team)) {
      const bool vehicleTeam = t->body.vehicle != 255 && team_HasCrewedClass(t->teamClass);
      if (vehicleTeam) t->status = kTeamPrisoner;
    }
  }
  // The code names the side that surrendered, 4 for side 0 and 5 for side 1, and is set even when
  // nobody was left to capture.
  if (apply) rec.resultCode = side == 1 ? 5 : 4;
  return count;
}
