// Rosters: rows, teams and their members, and the values that rate teams, guns and weapons.
#include "data/roster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/db.h"
#include "data/names.h"
#include "data/game_sim.h"

namespace {

// Keeps a roster as fixed tables of soldier, vehicle and team rows that refer to each other by row
// number, and rates what is in them. A free row is marked in its body by soldier or vehicle type
// 255 or team type -1, and the counts are one past the last used row, so gaps may lie below them.
// Adding a team claims a row, creates its soldiers, sorts them by rank, attaches a vehicle and
// refreshes averages and crew positions. Removing one first offers its soldiers to other teams
// with a matching gap. The rating functions combine this state with the type tables in g_units.
constexpr char kUnknown[] = "Unknown";

// These kinds win ties of rank in bg_SortMembers, and bg_TeamLeaderName looks for a leader among
// them alone.
bool Crewed(int32_t kind) { return kind == 1 || kind == 3 || kind == 4 || kind == 5; }

RosterTeam* TeamRow(Roster& r, int32_t row) { return row >= 0 && row < kRosterTeams ? &r.teams[row] : nullptr; }
RosterSoldier* SoldierRow(Roster& r, int32_t row) {
  return row >= 0 && row < kRosterSoldiers ? &r.soldiers[row] : nullptr;
}
// Looks the type up by the side stored in the row, so that side must be set before the row is
// used. The result can be null and callers test it.
const TeamType* TypeOf(const RosterTeam& t) { return g_units.Team(t.side, t.body.teamType); }

// Each battle since the last rest costs 20 points, but never more than half the base: base 100
// gives 60 after two battles and 50, not 40, after three.
int32_t EffectiveMorale(const SoldierBody& b) {
  return std::max(b.baseMorale - 20 * b.battlesSinceRest, b.baseMorale / 2);
}

// Scans from the top, so free rows in between do not matter. The -1 for an empty table lets
// callers add one and get a count of 0; the vehicle and team versions work the same way.
int32_t LastUsedSoldier(const Roster& r) {
  for (int i = kRosterSoldiers - 1; i >= 0; --i)
    if (r.soldiers[i].body.soldierType != 255) return i;
  return -1;
}
int32_t LastUsedVehicle(const Roster& r) {
  for (int i = kRosterVehicles - 1; i >= 0; --i)
    if (r.vehicles[i].body.vehicleType != 255) return i;
  return -1;
}
int32_t LastUsedTeam(const Roster& r) {
  for (int i = kRosterTeams - 1; i >= 0; --i)
    if (r.teams[i].body.teamType != -1) return i;
  return -1;
}

// The crew position of a plain member seated in a vehicle, by its crew slot.
int32_t SeatPosition(int32_t current, int32_t slot, bool flag) {
  switch (slot) {
    case 0:
      // A member who already holds one of the positions 1 to 3 keeps it; anything else becomes 1.
      return current >= 1 && current <= 3 ? current : 1;
    case 1:
      return flag ? 8 : 10;
    case 2:
      return 4;
    case 3:
      return 6;
    case 4:
      return flag ? 9 : 11;
    case 5:
      return 5;
    case 6:
      return 7;
    default:
      return current;
  }
}

}  // namespace

// The default body must carry vehicle type 255, because bg_AddVehicle finds free rows by that
// value and bg_RemoveVehicle frees a row through this call.
void bg_InitVehicleSlot(VehicleBody& body) {
  body = VehicleBody{};
  std::strcpy(body.name, kUnknown);
}

void bg_InitTeamSlot(TeamBody& body) {
  body = TeamBody{};
  std::strcpy(body.name, kUnknown);
}

void bg_SetCrewPosition(SoldierBody& body, int32_t crewSlot, bool flag) {
  body.crewPosition = SeatPosition(body.crewPosition, crewSlot, flag);
}

// Index and side lie outside the bodies, so they are stamped here and survive later clearing of a
// body.
void bg_ResetRoster(uint8_t side, Roster& r) {
  for (int i = 0; i < kRosterSoldiers; ++i) {
    r.soldiers[i].index = int16_t(i);
    r.soldiers[i].side = side;
    game_SimServices().clearSoldierBody(r.soldiers[i].body);
  }
  r.soldierCount = 0;
  for (int i = 0; i < kRosterVehicles; ++i) {
    r.vehicles[i].index = uint8_t(i);
    r.vehicles[i].side = side;
    bg_InitVehicleSlot(r.vehicles[i].body);
  }
  r.vehicleCount = 0;
  for (int i = 0; i < kRosterTeams; ++i) {
    r.teams[i].index = int16_t(i);
    r.teams[i].side = side;
    bg_InitTeamSlot(r.teams[i].body);
    r.teams[i].newlyRequisitioned = 0;
  }
  r.teamCount = 0;
}

// Takes the first free row and returns it, or -1 when the table is full. The soldier belongs to no
// team yet: the caller must enter the row in the team's members and set his memberSlot, as
// bg_FillTeam does.
int32_t bg_NewSoldier(Roster& r, uint8_t soldierType, int32_t kind, uint8_t nation, int32_t experienceLevel,
                      int32_t moraleLevel, int32_t spread) {
  for (int row = 0; row < kRosterSoldiers; ++row) {
    SoldierBody& b = r.soldiers[row].body;
    if (b.soldierType != 255) continue;
    game_SimServices().clearSoldierBody(b);
    int32_t rankLevel = kind == 1 || kind == 5 ? 3 : kind == 3 ? 2 : kind == 4 ? 4 : 0;
    // The soldier of kind 4 who lands in the very first row gets level 7 instead of 4.
    if (row == 0 && kind == 4) rankLevel = 7;
    db_CreateSoldier(b, nation, kind, soldierType, rankLevel, experienceLevel, moraleLevel, spread != 0);
    // Filling a gap leaves the count alone: with a count of 10, a soldier put in row 2 keeps it at
    // 10, while row 10 raises it to 11.
    r.soldierCount = int16_t(std::max<int>(r.soldierCount, row + 1));
    return row;
  }
  return -1;
}

// Frees the row but leaves any team entry that points to it, so the caller has to clear that
// entry. It returns 0 just for a row outside the table.
int32_t bg_RemoveSoldier(Roster& r, int32_t row) {
  RosterSoldier* s = SoldierRow(r, row);
  if (!s) return 0;
  game_SimServices().clearSoldierBody(s->body);
  r.soldierCount = int16_t(LastUsedSoldier(r) + 1);
  return 1;
}

// Relinks the soldier without moving his row: the first other team with an empty entry whose type
// wants the same soldier type and role in that very slot takes him. Neither team is sorted or has
// its averages refreshed here.
bool bg_TransferSoldier(int32_t teamRow, int32_t memberSlot, Roster& r) {
  RosterTeam* from = TeamRow(r, teamRow);
  if (!from || memberSlot < 0 || memberSlot >= kTeamMemberSlots) return false;
  RosterSoldier* s = SoldierRow(r, from->body.members[memberSlot]);
  if (!s) return false;
  for (int t = 0; t < kRosterTeams; ++t) {
    if (t == teamRow) continue;
    RosterTeam& to = r.teams[t];
    const TeamType* type = TypeOf(to);
    if (!type) continue;
    for (int j = 0; j < kTeamMemberSlots; ++j) {
      if (to.body.members[j] != -1 || type->slotType[j] != s->body.soldierType || type->slotKind[j] != s->body.crewRole)
        continue;
      to.body.members[j] = from->body.members[memberSlot];
      s->body.memberSlot = uint8_t(j);
      from->body.members[memberSlot] = -1;
      return true;
    }
  }
  return false;
}

// Returns 255 for an unknown type or a full table, which is also the value a team stores for no
// vehicle, so bg_AddTeam can use the result directly.
uint8_t bg_AddVehicle(uint8_t vehicleType, Roster& r) {
  const VehicleType* type = g_units.Vehicle(vehicleType);
  if (!type) return 255;
  for (int row = 0; row < kRosterVehicles; ++row) {
    VehicleBody& b = r.vehicles[row].body;
    if (b.vehicleType != 255) continue;
    bg_InitVehicleSlot(b);
    // strncpy adds no terminator when the type's name has 29 characters or more, so the end of the
    // string must come from this clearing.
    std::memset(b.name, 0, sizeof b.name);
    std::strncpy(b.name, type->name, 29);
    b.vehicleType = vehicleType;
    r.vehicleCount = uint8_t(std::max<int>(r.vehicleCount, row + 1));
    return uint8_t(row);
  }
  return 255;
}

bool bg_RemoveVehicle(uint8_t row, Roster& r) {
  if (row >= kRosterVehicles) return false;
  if (r.vehicles[row].body.vehicleType != 255) bg_InitVehicleSlot(r.vehicles[row].body);
  r.vehicleCount = uint8_t(LastUsedVehicle(r) + 1);
  return true;
}

// A team that finds no free soldier or vehicle rows is still added, just incomplete; -1 means an
// unknown type or no free team row.
int32_t bg_AddTeam(int16_t teamType, uint8_t side, Roster& r, int32_t groupSlot) {
  const TeamType* type = g_units.Team(side, teamType);
  if (!type) return -1;
  for (int row = 0; row < kRosterTeams; ++row) {
    RosterTeam& t = r.teams[row];
    if (t.body.teamType != -1) continue;
    bg_InitTeamSlot(t.body);
    t.newlyRequisitioned = 1;
    t.side = side;
    t.body.teamType = teamType;
    t.body.value = type->value;
    t.body.keptOut = 0;
    t.body.groupSlot = groupSlot;
    r.teamCount = int16_t(std::max<int>(r.teamCount, row + 1));
    // Side and team type must already be in the row, since the filling looks the type up from
    // there.
    bg_FillTeam(row, r, type->experienceLevel, type->moraleLevel, 1);
    t.body.vehicle = type->vehicleType == 255 ? 255 : bg_AddVehicle(type->vehicleType, r);
    std::memset(t.body.name, 0, sizeof t.body.name);
    std::strncpy(t.body.name, type->name, 24);
    // The sort inside bg_FillTeam already did this, but before the vehicle was attached; plain
    // members get different crew positions in a vehicle, so it has to run again.
    bg_UpdateTeamFigures(row, r);
    return row;
  }
  return -1;
}

// Compares the members present with the type's slots and creates soldiers for what is left over.
// False means nobody was added, which is also the result for a complete team.
bool bg_FillTeam(int32_t row, Roster& r, int32_t experienceLevel, int32_t moraleLevel, int32_t spread) {
  RosterTeam* t = TeamRow(r, row);
  const TeamType* type = t ? TypeOf(*t) : nullptr;
  if (!type) return false;
  uint8_t wantType[kTeamMemberSlots];
  int32_t wantKind[kTeamMemberSlots];
  for (int j = 0; j < kTeamMemberSlots; ++j) {
    wantType[j] = type->slotType[j];
    wantKind[j] = wantType[j] == 255 ? -1 : type->slotKind[j];
  }
  // Each present member crosses off the first wanted slot of its own type and role.
  for (int16_t m : t->body.members) {
    const RosterSoldier* s = SoldierRow(r, m);
    if (!s) continue;
    for (int j = 0; j < kTeamMemberSlots; ++j)
      if (wantType[j] != 255 && wantType[j] == s->body.soldierType && wantKind[j] == s->body.crewRole) {
        // One member satisfies one slot: with two equal slots and one such soldier, the second
        // slot stays wanted.
        wantType[j] = 255;
        break;
      }
  }
  bool added = false;
  // New soldiers go into the first free entry below the type's full strength, not necessarily into
  // the slot that asked for them; the sort afterwards settles the order.
  const int slots = std::clamp<int>(type->fullStrength, 0, kTeamMemberSlots);
  for (int j = 0; j < kTeamMemberSlots; ++j) {
    if (wantType[j] == 255) continue;
    int k = 0;
    while (k < slots && t->body.members[k] != -1) ++k;
    if (k >= slots) break;
    int32_t s = bg_NewSoldier(r, wantType[j], wantKind[j], type->nation, experienceLevel, moraleLevel, spread);
    if (s < 0) continue;  // no free soldier row: this wanted slot is given up
    r.soldiers[s].body.memberSlot = uint8_t(k);
    t->body.members[k] = int16_t(s);
    added = true;
  }
  bg_SortMembers(t->side, r, row);
  return added;
}

// A row that is already free counts as success. When a member entry cannot be removed the result
// is 0 and the team row stays in use, though its vehicle and other members are already gone.
int32_t bg_RemoveTeam(int32_t row, Roster& r) {
  RosterTeam* t = TeamRow(r, row);
  if (!t) return 0;
  if (t->body.teamType == -1) return 1;
  int32_t result = 1;
  if (t->body.vehicle != 255) {
    bg_RemoveVehicle(t->body.vehicle, r);
    t->body.vehicle = 255;
  }
  for (int j = 0; j < kTeamMemberSlots; ++j) {
    int16_t s = t->body.members[j];
    if (s == -1) continue;
    // A successful transfer also clears the entry here, so the soldier must not be removed
    // afterwards: he now serves in the other team.
    if (bg_TransferSoldier(row, j, r)) continue;
    if (bg_RemoveSoldier(r, s) == 1) {
      t->body.members[j] = -1;
    } else {
      result = 0;
    }
  }
  if (result == 1) {
    bg_InitTeamSlot(t->body);
    t->newlyRequisitioned = 0;
    r.teamCount = int16_t(LastUsedTeam(r) + 1);
  }
  return result;
}

// Returns the entries in use and the slots the type asks for, in that order; {4, 6} means two are
// lacking.
std::pair<int32_t, int32_t> bg_CountMembers(const Roster& r, int32_t row) {
  if (row < 0 || row >= kRosterTeams) return {0, 0};
  const RosterTeam& t = r.teams[row];
  int32_t present = 0, wanted = 0;
  for (int16_t m : t.body.members) present += m != -1;
  if (const TeamType* type = TypeOf(t))
    for (uint8_t st : type->slotType) wanted += st != 255;
  return {present, wanted};
}

void bg_SortMembers(uint8_t side, Roster& r, int32_t row) {
  RosterTeam* t = TeamRow(r, row);
  const TeamType* type = t ? g_units.Team(side, t->body.teamType) : nullptr;
  if (!type) return;
  // An empty entry ranks -1, below ranks from 0 up, so empty entries sink to the end and the
  // members form an unbroken run from entry 0.
  auto rank = [&](int j) {
    const RosterSoldier* s = SoldierRow(r, t->body.members[j]);
    return s ? int32_t(s->body.rank) : -1;
  };
  auto before = [&](int a, int b) {
    if (rank(a) != rank(b)) return rank(a) > rank(b);
    return Crewed(type->slotKind[a]) && !Crewed(type->slotKind[b]);
  };
  for (int i = 0; i < kTeamMemberSlots; ++i) {
    int best = i;
    for (int j = i + 1; j < kTeamMemberSlots; ++j)
      if (before(j, best)) best = j;
    std::swap(t->body.members[i], t->body.members[best]);
  }
  // A moved member takes his new slot's soldier type and, so that the two stay a pair, its crew role.
  for (int j = 0; j < kTeamMemberSlots; ++j)
    if (RosterSoldier* s = SoldierRow(r, t->body.members[j])) {
      s->body.memberSlot = uint8_t(j);
      s->body.soldierType = type->slotType[j];
      s->body.crewRole = type->slotKind[j];
    }
  // Has to follow the reordering, because crew positions are derived from the slot a member now
  // occupies.
  bg_UpdateTeamFigures(row, r);
}

// Sets the crew position of each member from his slot's kind and the team's averages from all
// members. Call it after a change of members, order or vehicle. A team with no members keeps its
// old averages.
void bg_UpdateTeamFigures(int32_t row, Roster& r) {
  RosterTeam* t = TeamRow(r, row);
  const TeamType* type = t ? TypeOf(*t) : nullptr;
  if (!type) return;
  const bool hasVehicle = t->body.vehicle != 255;
  // Picks between the paired positions in SeatPosition: 8 and 9 for a class without a vehicle, 10
  // and 11 for one with it.
  const bool flag = !team_HasVehicleClass(type->teamClass);
  int32_t n = 0, sumEff = 0, sumBase = 0, sumExp = 0, plainWithoutWeapon = 0;
  for (int j = 0; j < kTeamMemberSlots; ++j) {
    RosterSoldier* s = SoldierRow(r, t->body.members[j]);
    if (!s) continue;
    SoldierBody& b = s->body;
    ++n;
    sumEff += EffectiveMorale(b);
    sumBase += b.baseMorale;
    sumExp += b.experience;
    const int32_t kind = type->slotKind[j];
    if (kind == 1 || kind == 5) {
      b.crewPosition = 2;
    } else if (kind == 3) {
      b.crewPosition = 1;
    } else if (kind == 4) {
      b.crewPosition = 3;
    } else if (kind == 2 && hasVehicle) {
      b.crewPosition = SeatPosition(b.crewPosition, j, flag);
    } else if (kind == 2) {
      const SoldierType* st = g_units.Soldier(b.soldierType);
      // Outside a vehicle, a plain member with a weapon in his first weapon slot gets position 4.
      // Those without get 6, then 8, then 9 for the third and later ones.
      if (st && st->weapon[0] != -1) {
        b.crewPosition = 4;
      } else {
        ++plainWithoutWeapon;
        b.crewPosition = plainWithoutWeapon == 1 ? 6 : plainWithoutWeapon == 2 ? 8 : 9;
      }
    }
  }
  if (n > 0) {
    t->body.avgEffectiveMorale = sumEff / n;
    t->body.avgBaseMorale = sumBase / n;
    t->body.avgExperience = sumExp / n;
  }
}

// Orders rows by lower precedence, then higher value, then higher team class. Row numbers held
// elsewhere may point to a different team afterwards.
void bg_SortTeamSlots(Roster& r) {
  struct Key {
    int32_t precedence, value, teamClass;
  };
  auto key = [&](int pos) {
    const TeamType* type = TypeOf(r.teams[pos]);
    Key k = type ? Key{type->precedence, type->value, type->teamClass} : Key{4, 0, -1};
    // The bonus belongs to the position, so the team in row 0 keeps its place against one of equal
    // precedence worth less than 3000: value 80 there stays ahead of 120. A lower precedence still
    // displaces it.
    if (pos == 0) k.value = 3000;
    return k;
  };
  // Each exchange moves a strictly better team forward, so the passes end; the budget guards bad data.
  for (int pass = 0; pass < kRosterTeams * kRosterTeams; ++pass) {
    bool swapped = false;
    for (int i = 0; i < kRosterTeams; ++i)
      for (int j = i + 1; j < kRosterTeams; ++j) {
        Key a = key(i), b = key(j);
        bool better = b.precedence < a.precedence || (b.precedence == a.precedence && b.value > a.value) ||
                      (b.precedence == a.precedence && b.value == a.value && b.teamClass > a.teamClass);
        if (!better) continue;
        // Body and requisition mark travel together; side stays with the row. Soldier and vehicle
        // links lie in the body and so remain valid.
        std::swap(r.teams[i].body, r.teams[j].body);
        std::swap(r.teams[i].newlyRequisitioned, r.teams[j].newlyRequisitioned);
        swapped = true;
      }
    if (!swapped) break;
  }
  // The full size doubles as the mark for no free row found yet, so the loop records just the
  // first free row as the count.
  r.teamCount = kRosterTeams;
  for (int i = 0; i < kRosterTeams; ++i) {
    r.teams[i].index = int16_t(i);
    if (r.teams[i].body.teamType == -1 && r.teamCount == kRosterTeams) r.teamCount = int16_t(i);
  }
}

int32_t wpn_Firepower(int32_t weaponType, int32_t kind, int32_t rounds) {
  const WeaponType* w = g_units.Weapon(weaponType);
  if (!w || kind < 0 || kind >= kAmmoKinds) return 0;
  const double r = w->firepower[kind];
  // The supply of rounds scales the table value by a square root capped at 1. With 10 rounds, clip
  // size 8, rate 16 and 4 rounds per burst, 80 / 80 / 2 = 0.5 has the root 0.707, so a firepower
  // of 100 gives 70.
  const double x =
      std::min(1.0, std::sqrt(double(rounds) * w->clipSize / (double(game_SimServices().firingRate(weaponType)) * 5.0) /
                              std::max(1, w->roundsPerBurst / 2)));
  return int32_t(x * r);
}

// Rates a gun by its best ammunition kind with the rounds the vehicle type carries. A missing
// weapon or one without effect gives 0; any other gun is worth at least 10.
int32_t bg_GunValue(uint8_t vehicleType, int32_t m, int32_t g) {
  const VehicleType* vt = g_units.Vehicle(vehicleType);
  if (!vt || m < 0 || m > 1 || g < 0 || g > 2) return 0;
  const int32_t weapon = vt->mount[m].weapon[g];
  const WeaponType* w = g_units.Weapon(weapon);
  if (!w) return 0;
  double v = 0;
  for (int k = 0; k < kAmmoKinds; ++k) v = std::max<double>(v, wpn_Firepower(weapon, k, vt->mount[m].rounds[g][k]));
  if (v <= 0) return 0;
  const bool isMain = m == vt->mainMount && g == vt->mainGun;
  if (w->blastClass[kAmmoHE] != 1) {
    if (isMain) {
      if (vt->movementClass != 0) v *= 0.8;
    } else if (vt->mount[m].secondary[g] == 1) {
      // The range tests must come first, as they keep the indexing inside the arrays. A secondary
      // gun with best firepower 200 that is not the main gun ends at 200 * 0.8 * 0.9 = 144 if the
      // main gun is secondary too, else at 200 * 0.6 * 0.9 = 108.
      const bool mainSecondary =
          vt->mainMount < 2 && vt->mainGun < 3 && vt->mount[vt->mainMount].secondary[vt->mainGun] == 1;
      v *= mainSecondary ? 0.8 : 0.6;
    }
  }
  if (!isMain) v *= 0.9;
  return std::max(10, int32_t(std::lround(v)));
}

// Besides computing the value this can edit the roster, clearing member entries that do not
// resolve to a usable soldier. The optional out flag reports an unfilled slot, a damaged gun or an
// immobilised vehicle; a bogged vehicle lowers the value without setting it.
int16_t bg_TeamValue(uint8_t side, Roster& r, int32_t row, bool* out) {
  RosterTeam* t = TeamRow(r, row);
  const TeamType* type = t ? g_units.Team(side, t->body.teamType) : nullptr;
  if (!type) return 0;
  bool flag = false;
  int16_t soldiers = 0;
  for (int i = 0; i < kTeamMemberSlots; ++i) {
    int16_t& m = t->body.members[i];
    if (m == -1) {
      if (type->slotType[i] != 255) flag = true;
      continue;
    }
    RosterSoldier* s = SoldierRow(r, m);
    const SoldierType* st = s ? g_units.Soldier(s->body.soldierType) : nullptr;
    if (!s || s->body.soldierType == 255 || type->slotType[i] == 255 || !st) {
      m = -1;
      continue;
    }
    int32_t v = st->baseValue;
    // The team class factors apply just to an aiKind without a fixed bonus. They truncate: a base
    // of 30 becomes 50 for class 4 and 37 for class 6.
    switch (type->aiKind) {
      case 11:
      case 12:
      case 13:
      case 19:
        v += 50;
        break;
      case 14:
      case 15:
      case 16:
        v += 30;
        break;
      case 8:
        v += 20;
        break;
      case 9:
        v += 45;
        break;
      case 10:
      case 18:
      case 20:
        v += 40;
        break;
      default:
        if (type->teamClass == 4)
          v = v * 5 / 3;
        else if (type->teamClass == 6)
          v = v * 5 / 4;
    }
    static const int32_t kindBonus[6] = {0, 10, 3, 5, 30, 20};
    const int32_t kind = type->slotKind[i];
    if (kind >= 1 && kind <= 5) v += kindBonus[kind];
    // Band 5 leaves the value unchanged and lower bands reduce it: 60 at band 2 gives 60 * 12 / 15
    // = 48. Multiplying before dividing keeps the integer loss small.
    v = v * (game_SimServices().valueBand((s->body.experience + EffectiveMorale(s->body)) / 2) + 10) / 15;
    soldiers = int16_t(soldiers + v);
  }
  int32_t vehicle = 0;
  if (t->body.vehicle < kRosterVehicles) {
    const VehicleBody& vb = r.vehicles[t->body.vehicle].body;
    if (const VehicleType* vt = g_units.Vehicle(vb.vehicleType)) {
      vehicle = vt->baseValue;
      for (int m = 0; m < std::min<int>(vt->mounts, 2); ++m)
        for (int g = 0; g < 3; ++g)
          if (vb.gunDamaged[m][g] == 1 && vt->mount[m].weapon[g] != -1) {
            flag = true;
            vehicle -= bg_GunValue(vb.vehicleType, m, g);
          }
      // Immobilised takes precedence, so the two deductions never add up: a base value of 200
      // loses 20 when immobilised, or 10 when merely bogged.
      if (vb.immobilised == 1) {
        flag = true;
        vehicle -= std::max(1, vt->baseValue / 10);
      } else if (vb.bogged == 1) {
        vehicle -= std::max(1, vt->baseValue / 20);
      }
    }
  }
  double d = (soldiers + vehicle) * 0.1;
  switch (type->teamClass) {
    case 0:
      d = 1.5 * d + 5;
      break;
    case 1:
      d = 1.25 * d + 8;
      break;
    case 2:
      d = 1.1 * d + 10;
      break;
    default: {
      const int32_t k0 = type->slotKind[0];
      // A first slot of kind 1 or 5 adds ten percent, but at most 10 points: 50 becomes 55 and 200
      // becomes 210. Kinds 3 and 4 change nothing, and others lose a tenth.
      d = k0 == 1 || k0 == 5 ? std::min(d + 10, 1.1 * d) : k0 == 3 || k0 == 4 ? d : 0.9 * d;
    }
  }
  if (type->concealment == 0) d *= 0.85;
  if (type->quality == 1) d *= 1.1;
  if (out) *out = flag;
  return int16_t(std::trunc(0.8 * d + 0.5));
}

// Lists up to six different weapons with counts, the vehicle's first, then those of the soldiers
// the type calls for. It describes the type at full strength, not a team in a roster.
void db_TeamTypeFirepower(uint8_t side, int16_t teamType, TeamFirepower& out, int32_t level) {
  out = TeamFirepower{};
  const TeamType* type = g_units.Team(side, teamType);
  if (!type) return;
  auto add = [&](int32_t w) {
    const WeaponType* wt = g_units.Weapon(w);
    if (!wt) return;
    for (int i = 0; i < 6; ++i)
      if (out.weapon[i] == w) {
        ++out.count[i];
        return;
      }
    for (int i = 0; i < 6; ++i)
      if (out.weapon[i] == -1) {
        out.weapon[i] = w;
        out.count[i] = 1;
        return;
      }
    // With all six places taken, a further pistol is dropped, while another weapon replaces the
    // first pistol listed and starts its count at 1. If no pistol is listed, that weapon is
    // dropped too.
    if (wt->weaponClass == kWeapPistol) return;
    for (int i = 0; i < 6; ++i) {
      const WeaponType* old = g_units.Weapon(out.weapon[i]);
      if (old && old->weaponClass == kWeapPistol) {
        out.weapon[i] = w;
        out.count[i] = 1;
        return;
      }
    }
  };
  if (const VehicleType* vt = g_units.Vehicle(type->vehicleType))
    for (int m = 0; m < std::min<int>(vt->mounts, 2); ++m)
      for (int g = 0; g < 3; ++g) add(vt->mount[m].weapon[g]);
  int32_t items[4] = {};
  for (int j = 0; j < kTeamMemberSlots; ++j) {
    const SoldierType* st = g_units.Soldier(type->slotType[j]);
    if (!st) continue;
    for (int s = 0; s < 3; ++s) add(st->weapon[s]);
    items[0] += st->rounds[3][kAmmoHE];
    items[1] += st->rounds[3][kAmmoHT] + st->rounds[3][kAmmoSP];
    items[2] += st->rounds[3][kAmmoSM];
    for (int s = 0; s < 3; ++s) {
      const WeaponType* w = g_units.Weapon(st->weapon[s]);
      // Rounds for weapons loaded singly are counted as items as well, on top of the separate
      // stock in rounds[3].
      if (w && (w->flags & kWeapFlagLoadSingly)) {
        items[1] += st->rounds[s][kAmmoHT];
        items[3] += st->rounds[s][kAmmoHE];
      }
    }
  }
  // The table entry is a fraction of 128: an entry of 64 would turn 11 items into 5. The clamp
  // keeps a level outside 0..3 within the table.
  const int32_t scale = SupplyAmmoTable[std::clamp(level, 0, 3)];
  for (int i = 0; i < 4; ++i) out.items[i] = int16_t(items[i] * scale / 128);
}

// On foot the soldier's type supplies his first weapon; in a vehicle his crew position selects a
// mounted one. The position must therefore be current, as bg_UpdateTeamFigures leaves it. -1 means
// no weapon.
int32_t bg_SoldierWeaponType(uint8_t side, const Roster& r, int32_t teamRow, int32_t soldierRow) {
  if (teamRow < 0 || teamRow >= kRosterTeams || soldierRow < 0 || soldierRow >= kRosterSoldiers) return -1;
  const RosterTeam& t = r.teams[teamRow];
  const SoldierBody& b = r.soldiers[soldierRow].body;
  if (t.body.vehicle == 255) {
    const SoldierType* st = g_units.Soldier(b.soldierType);
    if (!st) return -1;
    for (int32_t w : st->weapon)
      if (w != -1) return w;
    return -1;
  }
  if (t.body.vehicle >= kRosterVehicles) return -1;
  const VehicleType* vt = g_units.Vehicle(r.vehicles[t.body.vehicle].body.vehicleType);
  const TeamType* type = g_units.Team(side, t.body.teamType);
  if (!vt || !type) return -1;
  const bool one = vt->mounts == 1, two = vt->mounts == 2;
  switch (b.crewPosition) {
    case 1:
    case 2:
    case 3:
      if (one) return vt->mount[0].weapon[1];
      // In a crew of at most three, these positions also serve the weapon that position 6 has in a
      // two-mount vehicle.
      return type->fullStrength <= 3 ? vt->mount[1].weapon[1] : -1;
    case 4:
      return one ? vt->mount[0].weapon[0] : vt->mount[1].weapon[0];
    case 6:
      return two ? vt->mount[1].weapon[1] : -1;
    case 10:
      // Likewise, below five men position 10 takes the weapon that otherwise belongs to position
      // 11.
      return two && type->fullStrength < 5 ? vt->mount[0].weapon[0] : -1;
    case 11:
      return two ? vt->mount[0].weapon[0] : -1;
    default:
      return -1;
  }
}

// The name points into the group's roster, so it is good only until that soldier's row changes.
// Between equal ranks the earlier member wins.
const char* bg_TeamLeaderName(const BattleGroup& group, int32_t groupSlot) {
  const Roster& r = group.roster;
  for (const RosterTeam& t : r.teams) {
    if (t.body.teamType == -1 || t.body.groupSlot != groupSlot) continue;
    const SoldierBody* best = nullptr;
    for (int16_t m : t.body.members) {
      if (m < 0 || m >= kRosterSoldiers) continue;
      const SoldierBody& b = r.soldiers[m].body;
      if (Crewed(b.crewRole) && (!best || b.rank > best->rank)) best = &b;
    }
    // The search ends at the first team with this group slot, even when it has no member fit to
    // lead and the result is null.
    return best ? best->name : nullptr;
  }
  return nullptr;
}
