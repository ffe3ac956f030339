// Team state: every value here is recomputed from the members (or the vehicle) whenever they
// change, so it holds no history beyond the highest command level.
#include "gen/ids.h"
#include "sim/team_state.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "data/db.h"
#include "data/roster.h"
#include "map/map.h"
#include "shell/res.h"
#include "base/com.h"
#include "sim/sim.h"
#include "sim/sim_hook.h"
#include "sim/sol.h"
#include "sim/sol_action.h"
#include "sim/sol_plan.h"

namespace {

// Each list runs parallel to g_units.teams of its side and stays empty until team_Extra first asks
// for a record, so code must go through team_Extra and not index here.
std::vector<TeamStateExtra> g_extra[2];
// Starts at 1 and is floored at 1 by team_ComputeSideCohesion, so readers see a positive value
// even before the first computation.
int32_t g_sideCohesion[2] = {1, 1};

// A member that the averages count: in the battle and fit, or a fit man who has surrendered.
bool Counted(const SoldierInstance& s) {
  if (s.health > kWounded) return false;
  if (s.state == kSoldierCaptive) return true;
  // A soldierType of 255 marks a slot without a soldier. Men who have left the map still pass,
  // which lets team_UpdateStatistics notice that everyone counted is gone.
  return s.body.soldierType != 255 && s.state != kSoldierLedOff;
}

// The caller passes the state of another team's leader as the role. State 4 serves any team, state
// 5 only a vehicle team, and state 1 only a team without a vehicle.
bool IsLeaderRole(const TeamInstance& team, int32_t role) {
  if (role == 4) return true;
  return team_IsVehicleTeam(team) ? role == 5 : role == 1;
}

}  // namespace

// Slots and roles holding -1 may be passed straight in, since a negative or too large index gives
// null. The pointer refers into the side's soldier array and is not owned by the caller.
SoldierInstance* team_SoldierAt(uint8_t side, int16_t index) {
  if (side > 1 || index < 0 || size_t(index) >= g_units.soldiers[side].size()) return nullptr;
  return &g_units.soldiers[side][size_t(index)];
}

VehicleInstance* team_VehicleOf(const TeamInstance& team) {
  const uint8_t v = team.body.vehicle;
  if (team.side > 1 || v == 255 || v >= g_units.vehicles[team.side].size()) return nullptr;
  return &g_units.vehicles[team.side][v];
}

// Both the vehicle index and the class must agree, so a team of a vehicle class whose index is 255
// is handled like infantry throughout.
bool team_IsVehicleTeam(const TeamInstance& team) {
  return team.body.vehicle != 255 && team_HasVehicleClass(team.teamClass);
}

bool team_IsGunTeam(const TeamInstance& team) { return team.body.vehicle != 255 && team_HasGunClass(team.teamClass); }

bool team_IsVehicleOrGunTeam(const TeamInstance& team) { return team_IsVehicleTeam(team) || team_IsGunTeam(team); }

bool team_IsOutOfAction(const TeamInstance& team) { return team.status > kTeamActive1 || team.body.teamType < 0; }

TeamStateExtra* team_Extra(const TeamInstance& team) {
  if (team.side > 1 || team.index < 0) return nullptr;
  const size_t capacity = g_units.teams[team.side].size();
  if (size_t(team.index) >= capacity) return nullptr;
  auto& list = g_extra[team.side];
  // Growing to the full team count in one step keeps records handed out earlier valid until the
  // team array itself grows or team_ResetExtras clears the lists.
  if (list.size() < capacity) list.resize(capacity);
  return &list[size_t(team.index)];
}

// Cleared lists regrow with default records on the next team_Extra call, so a team's highest
// command level starts over as well. Pointers from team_Extra must not be kept across this call.
void team_ResetExtras() {
  for (auto& list : g_extra) list.clear();
  g_sideCohesion[0] = g_sideCohesion[1] = 1;
}

// A level outside the table gets radius 0, which reaches only a team at distance 0.
int16_t team_CommandRadius(int16_t level) {
  if (level < 0 || level > 8) return 0;
  return TeamLevelTable[level];
}

// Start with cursor at 0 and call until null. The cursor is advanced past a slot before it is
// tested, so the next call resumes behind the member returned. Captives are not filtered out here,
// and a member may still have a negative tile, which callers must check.
SoldierInstance* team_NextActiveMember(const TeamInstance& team, uint8_t& cursor) {
  while (cursor < kTeamMemberSlots) {
    const int16_t index = team.body.members[cursor++];
    SoldierInstance* s = team_SoldierAt(team.side, index);
    if (s && s->health < kIncapacitated && s->state != kSoldierLeftMap && s->state != kSoldierLedOff) return s;
  }
  return nullptr;
}

namespace {
// A team's place follows its members; an active team's AI record follows it (the AI plans from where
// its teams stand), and a new place goes to the network at once, as a soldier's does.
void MoveTeamTo(TeamInstance& team, int16_t tile, uint8_t element) {
  // Returning early for an unchanged place keeps the AI and network hooks from firing on every
  // update. The new place is stored before the hooks run because they receive the team itself.
  if (team.tile == tile && team.element == element) return;
  team.tile = tile;
  team.element = element;
  if (team.status <= 1 && team.body.teamType >= 0) sim_PushTeamPositionToAi(team);
  sim_OnTeamMoved(team);
}
}  // namespace

// Finds the weighted mean place of the steady members, then snaps to the member nearest to it, so
// the team stands where one of its men is and not on empty ground between them.
void team_UpdatePosition(TeamInstance& team) {
  if (team_IsVehicleOrGunTeam(team)) {
    if (const VehicleInstance* v = team_VehicleOf(team)) MoveTeamTo(team, v->tile, v->element);
    return;
  }
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0) return;
  // A tile is 4 by 4 elements, and these give map-wide element coordinates. With 60 columns, tile
  // 125 and element 6 become x = 5 * 4 + 2 = 22 and y = 2 * 4 + 1 = 9.
  auto ex = [columns](const SoldierInstance& s) { return (s.tile % columns) * 4 + s.element % 4; };
  auto ey = [columns](const SoldierInstance& s) { return (s.tile / columns) * 4 + s.element / 4; };

  int32_t sx = 0, sy = 0, n = 0;
  bool firstOnly = false;
  SoldierInstance* first = nullptr;
  uint8_t cursor = 0;
  while (SoldierInstance* s = team_NextActiveMember(team, cursor)) {
    if (!first) first = s;
    if (s->tile < 0) continue;
    // Men below normal morale do not pull the mean toward them, but the second pass can still
    // choose one as the nearest member.
    if (s->moraleState < kMoraleNormal) continue;
    const int weight = (s->index == team.roles[0] || s->index == team.roles[1]) ? 2 : 1;
    sx += weight * ex(*s);
    sy += weight * ey(*s);
    n += weight;
    // One counted man in state 4 makes the second pass stop at the first active member with a
    // tile, whatever the mean says.
    if (s->state == 4) firstOnly = true;
  }
  if (!first) return;
  // With nobody counted, the first active member's place stands in for the mean, which also keeps
  // the division below from dividing by zero. If he has no tile, the team stays where it was.
  if (n == 0 || first->tile < 0) {
    if (first->tile < 0) return;
    sx = ex(*first);
    sy = ey(*first);
    n = 1;
  }
  const int32_t cx = sx / n, cy = sy / n;

  const SoldierInstance* best = nullptr;
  int32_t bestDistance = 0;
  cursor = 0;
  while (SoldierInstance* s = team_NextActiveMember(team, cursor)) {
    if (s->tile < 0) continue;
    const int32_t d = std::abs(ex(*s) - cx) + std::abs(ey(*s) - cy);
    // The strict comparison leaves a tie with the member in the earlier slot, so the result does
    // not flicker between equally near men.
    if (!best || d < bestDistance) {
      best = s;
      bestDistance = d;
    }
    if (firstOnly) break;
  }
  if (!best) return;
  const int32_t x = ex(*best), y = ey(*best);
  // Reverses the coordinates above: x = 22, y = 9 with 60 columns gives tile 2 * 60 + 5 = 125 and
  // element 1 * 4 + 2 = 6.
  MoveTeamTo(team, int16_t((y / 4) * columns + x / 4), uint8_t((y % 4) * 4 + x % 4));
}

// Classes 0 to 2 yield levels 5 to 8 and the other classes 1 to 4, so the lowest of the former
// outranks the highest of the latter. Rank 5 gives level 6 in class 1 but level 4 in class 3.
int16_t team_OwnCommandLevel(int32_t teamClass, int32_t rank) {
  if (teamClass >= 0 && teamClass <= 2) {
    if (rank < 4) return 5;
    if (rank <= 5) return 6;
    if (rank <= 7) return 7;
    return 8;
  }
  if (rank < 3) return 1;
  if (rank == 3) return 2;
  if (rank == 4) return 3;
  return 4;
}

// Takes the higher of the team's own level and the best level whose radius covers it. A change is
// passed to the members' morale and then to team_UpdateStatistics, which calls back here; that
// mutual call ends once a pass leaves the level unchanged.
void team_UpdateCommand(TeamInstance& team) {
  team.commanderRank = 255;
  if (team_IsOutOfAction(team)) {
    team.commandLevel = 0;
    return;
  }
  TeamStateExtra* extra = team_Extra(team);
  const int16_t before = team.commandLevel;
  team.commandLevel = team.status == kTeamActive1 ? 0 : (extra ? extra->ownCommandLevel : 0);

  if (!team_IsCrewTeam(team) && team.side <= 1) {
    for (TeamInstance& q : g_units.teams[team.side]) {
      if (q.teamClass == -1 || team_IsOutOfAction(q)) continue;
      const SoldierInstance* leader = team_SoldierAt(q.side, q.roles[0]);
      if (!leader || !IsLeaderRole(team, leader->state)) continue;
      const TeamStateExtra* qx = team_Extra(q);
      const int16_t c = qx ? qx->ownCommandLevel : 0;
      // Only a strictly higher level replaces the current one, so the first of several equal
      // commanders is kept, and commanderRank stays 255 while no leader raises the level.
      if (c <= team.commandLevel) continue;
      // The radius belongs to the level being offered, not to the level the team holds.
      if (map_PositionDistance(team.tile, int8_t(team.element), q.tile, int8_t(q.element), 0) > team_CommandRadius(c))
        continue;
      team.commandLevel = c;
      team.commanderRank = leader->body.rank;
    }
  }

  // This return is what stops the recursion with team_UpdateStatistics.
  if (team.commandLevel == before || team.teamClass == -1) return;
  // Compares with the highest level ever reached, so the relief below comes once per new height:
  // going from 5 to 0 and back to 5 gives nothing, while 5 to 6 clears the counters again.
  const bool raised = extra && team.commandLevel > extra->highestCommandLevel;
  uint8_t cursor = 0;
  while (SoldierInstance* s = team_NextActiveMember(team, cursor)) {
    // Blends from moraleBeforeTeam and not from the current morale, so repeated level changes
    // replace each other and do not pile up. Level 5 blends in 150.
    s->morale = COM_BlendValue(s->moraleBeforeTeam, team.commandLevel * 30);
    if (raised) s->holdCounters &= ~0xFFu;
  }
  if (raised) {
    team.teamStress = 0;
    extra->highestCommandLevel = team.commandLevel;
  }
  // The members' morale has just changed, so the team means have to be taken again.
  team_UpdateStatistics(team);
}

// Rebuilds the team's means, stance, protection, own command level and headcount from its counted
// members or its vehicle, and may also end the team by setting its status. Returns the members
// still present.
int16_t team_UpdateStatistics(TeamInstance& team) {
  if (team.teamClass == -1) return team.membersPresent;
  int64_t protection[10] = {}, cover[10] = {};
  int64_t experience = 0, morale = 0, fatigue = 0;
  uint8_t stance = 0;
  int32_t n = 0, gone = 0;
  for (int slot = 0; slot < kTeamMemberSlots; ++slot) {
    const SoldierInstance* s = team_SoldierAt(team.side, team.body.members[slot]);
    if (!s || !Counted(*s)) continue;
    for (int i = 0; i < 10; ++i) {
      protection[i] += s->protection[i];
      cover[i] += s->cover[i];
    }
    experience += s->body.experience;
    morale += s->morale;
    fatigue += s->fatigue;
    // The team takes the highest stance value found among its members; vehicle and gun teams
    // override it with a fixed one below.
    if (s->stance > stance) stance = s->stance;
    ++n;
    if (s->state == kSoldierLeftMap) ++gone;
  }
  TeamStateExtra* extra = team_Extra(team);
  if (team_IsVehicleTeam(team))
    stance = 2;
  else if (team_IsGunTeam(team))
    stance = 1;
  if (extra) extra->stance = stance;

  const VehicleInstance* vehicle = team_IsVehicleOrGunTeam(team) ? team_VehicleOf(team) : nullptr;
  // The records keep the protection per direction in `cover` and the cover in `protection`
  // (soldier, team and vehicle alike), so the two arrays are copied and averaged as they are.
  for (int i = 0; i < 10; ++i) {
    if (team_IsVehicleOrGunTeam(team)) {
      team.protection[i] = vehicle ? vehicle->extraProtection[i] : 0;
      team.cover[i] = vehicle ? vehicle->cover[i] : 0;
    } else {
      team.protection[i] = n ? int32_t(protection[i] / n) : 0;
      team.cover[i] = n ? int32_t(cover[i] / n) : 0;
    }
    // The blend starts from the value just copied or averaged, so repeated calls do not
    // accumulate. It sees the status as it was on entry; a status set further down affects the
    // cover at the next call.
    if (team_IsOutOfAction(team)) team.cover[i] = COM_BlendValue(team.cover[i], 300);
  }
  constexpr uint32_t kFiredUpon = (1u << 18) | (1u << 19);
  // The fired-upon bits survive only while some direction under fire has cover below 100. The two
  // extra entries of the ten are not directions of underFire and are not tested.
  if (team.stressBits & kFiredUpon) {
    bool exposed = false;
    for (int f = 0; f < 8; ++f)
      if ((team.underFire & (1u << f)) && team.cover[f] < 100) exposed = true;
    if (!exposed) team.stressBits &= ~kFiredUpon;
  }

  // A destroyed vehicle ends its team even when crew members are still counted.
  const bool wreck = team_IsVehicleTeam(team) && vehicle && vehicle->condition >= kVehDestroyed;
  if (n > 0 && !wreck) {
    if (gone == n) {
      // Everyone has left the battle: the team is out of action; the status change with its
      // hooks belongs to the team status module.
      team.status = kTeamLeftMap;
    } else {
      // The divisor is n, so men who have left the map still weigh in the means, although
      // membersPresent leaves them out.
      team.experience = int32_t(experience / n);
      team.morale = int32_t(morale / n);
      team.fatigue = int32_t(fatigue / n);
      const SoldierInstance* leader = team_SoldierAt(team.side, team.roles[0]);
      // Must be set before team_UpdateCommand, which reads the own level of this team and of its
      // neighbours. During setup the other teams are refreshed too, since this leader may now
      // cover them or have ceased to.
      if (extra) extra->ownCommandLevel = leader ? team_OwnCommandLevel(team.teamClass, leader->body.rank) : 0;
      team.membersPresent = int16_t(n - gone);
      team_UpdateCommand(team);
      if (sim_BattleSettingUp() && team.side <= 1)
        for (TeamInstance& other : g_units.teams[team.side])
          if (&other != &team && other.teamClass != -1 && !team_IsOutOfAction(other)) team_UpdateCommand(other);
    }
  } else {
    team.status = kTeamDead;
    team.visibility = 4;
    team.experience = team.morale = team.fatigue = 0;
    if (extra) extra->seenEnemyMask = 0;
    team.underFire = 0;
  }
  team.membersPresent = int16_t(n - gone);
  return team.membersPresent;
}

// Scales the type's value first by ammunition and condition, then by the weighted share of crew
// and equipment still working. Teams out of action, crew teams and teams without an active member
// are worth 0.
int32_t team_StrengthValue(const TeamInstance& team, uint8_t reduced) {
  if (team_IsOutOfAction(team) || team_IsCrewTeam(team)) return 0;
  uint8_t cursor = 0;
  if (!team_NextActiveMember(team, cursor)) return 0;
  const TeamType* type = g_units.Team(team.side, team.body.teamType);
  const TeamStateExtra* extra = team_Extra(team);
  if (!type || !extra) return 0;

  int32_t e = type->value;
  const int32_t ammunition = extra->ammunitionLevel;
  // The level runs from 0 to 512, so 50 is about a tenth of a full load and 102 about a fifth. A
  // value of 400 falls to 100 at level 50 and to 200 at level 51.
  if (ammunition == 0)
    e = 0;
  else if (ammunition <= 50)
    e /= 4;
  else if (ammunition < 102)
    e /= 2;

  const VehicleInstance* vehicle = team_VehicleOf(team);
  const bool immobile = vehicle && (vehicle->condition & kVehImmobilized);
  const int32_t stressLevel = int32_t((team.stressBits >> 24) & 0x0F);
  // This quartering comes on top of the ammunition cut: a gun team worth 400 with level 40 drops
  // to 100 and then to 25.
  if (reduced && (team_IsGunTeam(team) || (team_IsVehicleTeam(team) && immobile) || stressLevel >= 2)) e /= 4;

  static constexpr int32_t kKindWeight[6] = {2, 4, 3, 3, 6, 4};
  const bool gunnerPosted = team.roles[1] != -1;
  int32_t h = 0, lost = 0;
  for (int slot = 0; slot < kTeamMemberSlots; ++slot) {
    const int32_t kind = type->slotKind[slot];
    if (kind < 0 || kind > 5) continue;
    h += kKindWeight[kind];
    const SoldierInstance* s = team_SoldierAt(team.side, team.body.members[slot]);
    const bool missing = !s || s->body.soldierType == 255;
    // The range test relies on the captive to led-off states being consecutive in the enumeration.
    const bool out =
        missing || s->health >= kIncapacitated || (s->state >= kSoldierCaptive && s->state <= kSoldierLedOff);
    if (!out) continue;
    // An empty kind 2 slot costs 1 instead of 3 while the second role is filled, because the post
    // itself is manned.
    lost += (missing && kind == 2 && gunnerPosted) ? 1 : kKindWeight[kind];
  }
  if (type->vehicleType != 255) {
    // The vehicle counts 20 points. A missing one loses them all, while one that is immobilised
    // with its gun destroyed loses 5 + 10, so 5 remain.
    h += 20;
    if (!vehicle) {
      lost += 20;
    } else {
      if (vehicle->condition & kVehImmobilized) lost += 5;
      const VehicleType* vtype = g_units.Vehicle(vehicle->body.vehicleType);
      // With two mounts the gun judged is the first weapon of the second mount, otherwise that of
      // the first.
      const int mount = vtype && vtype->mounts == 2 ? 1 : 0;
      const WeaponInstance* gun = nullptr;
      const int16_t gunIndex = vehicle->mounts[mount].weapons[0];
      if (gunIndex >= 0 && size_t(gunIndex) < g_units.weapons.size()) gun = &g_units.weapons[size_t(gunIndex)];
      if (gun && (gun->flags & kWpnDestroyed))
        lost += 10;
      else if (gun && (gun->flags & kWpnMalfunctioned))
        lost += 8;
    }
  }
  if (h <= 0) return 0;
  // Multiplying before dividing keeps the precision of the integer share. Slot kinds 0, 1 and 2
  // plus a vehicle give h = 29; with 15 lost and e = 58 the result is 14 * 58 / 29 = 28.
  return (h - lost) * e / h;
}

void team_InitTeamInstance(int32_t index, uint8_t side) {
  if (side > 1 || index < 0 || size_t(index) >= g_units.teams[side].size()) return;
  TeamInstance* t = &g_units.teams[side][size_t(index)];
  *t = TeamInstance{};
  // Index and side are written after the wipe because team_Extra and the member lookups find their
  // records through them.
  t->index = int16_t(index);
  t->side = side;
  bg_InitTeamSlot(t->body);
}

namespace {
constexpr int32_t kAmmoLevelCap = 15000;
// Applied to both the current stock and the full load, so it shifts the balance between weapons
// without changing the level of a full vehicle.
constexpr int32_t kMainGunWeight = 50;

// Bursts in a slot's stock: its units of each kind but smoke (and the clip of the loaded kind) in
// rounds, divided by the rounds of a burst.
int32_t SlotBursts(int32_t weaponType, const int16_t* units, int32_t loadedKind, int32_t clip) {
  const WeaponType* wt = g_units.Weapon(weaponType);
  if (!wt || !units) return 0;
  // A burst size of zero or less counts as one round, which avoids dividing by zero. Four units of
  // clip size 30 with 12 rounds loaded and bursts of 5 give (120 + 12) / 5 = 26. A loadedKind of
  // -1 matches no kind, so the clip is ignored.
  const int32_t burst = wt->roundsPerBurst > 0 ? wt->roundsPerBurst : 1;
  int32_t d = 0;
  for (int k = 0; k < kAmmoKinds; ++k)
    if (k != kAmmoSmoke) d += (units[k] * wt->clipSize + (k == loadedKind ? clip : 0)) / burst;
  return d;
}

// A soldier's ammunition measure over slots 0..3: grenades count three each, the main weapon twenty
// times, the third slot a third, weapons of class 8 double.
int32_t SoldierAmmunition(const int32_t weaponType[3], const int16_t (*units)[kAmmoKinds], const int32_t loaded[3],
                          const int32_t clip[3]) {
  int32_t d = 0;
  for (int k = 0; k < kAmmoKinds; ++k)
    if (k != kAmmoSmoke) d += units[3][k] * 3;
  for (int slot = 0; slot < 3; ++slot) {
    int32_t v = SlotBursts(weaponType[slot], units[slot], loaded[slot], clip[slot]);
    // With 26 bursts the first slot contributes 520 and the third 8; the doubling for class 8 is
    // applied after this weighting.
    if (slot == 0) v *= 20;
    if (slot == 2) v /= 3;
    const WeaponType* wt = g_units.Weapon(weaponType[slot]);
    if (wt && wt->weaponClass == 8) v *= 2;
    d += v;
  }
  return d;
}

// The measure of a soldier type's full load, which the level of a team of that type is taken against.
int32_t SoldierTypeFullAmmunition(int32_t soldierType) {
  const SoldierType* type = g_units.Soldier(soldierType);
  if (!type) return 0;
  const int32_t none[3] = {-1, -1, -1}, noClip[3] = {0, 0, 0};
  return SoldierAmmunition(type->weapon, type->rounds, none, noClip);
}

int32_t TeamTypeFullAmmunition(const TeamType& type) {
  int32_t full = 0;
  // When the type has a vehicle only the mounted weapons count and the crew's own arms are left
  // out, just as team_AmmunitionLevel does for the current stock.
  if (const VehicleType* vt = g_units.Vehicle(type.vehicleType == 255 ? -1 : type.vehicleType)) {
    for (int m = 0; m < vt->mounts && m < 2; ++m)
      for (int g = 0; g < 3; ++g) {
        const int32_t v = SlotBursts(vt->mount[m].weapon[g], vt->mount[m].rounds[g], -1, 0);
        full += (m == vt->mainMount && g == vt->mainGun) ? kMainGunWeight * v : v;
      }
    return full;
  }
  for (uint8_t soldierType : type.slotType)
    if (soldierType != 255) full += SoldierTypeFullAmmunition(soldierType);
  return full;
}

bool FitMember(const SoldierInstance& s) {
  return s.body.soldierType != 255 && s.health < kIncapacitated && (s.state < 6 || s.state > 8);
}
}  // namespace

// Measures the present stock the same way as the type's full load and returns the ratio, with 512
// for full. The two sides must keep the same weights or the level loses its meaning.
int32_t team_AmmunitionLevel(const TeamInstance& team) {
  const TeamType* type = g_units.Team(team.side, team.body.teamType);
  if (!type) return 0;
  int32_t c = 0;
  if (team_IsVehicleOrGunTeam(team)) {
    const VehicleInstance* v = team_VehicleOf(team);
    const VehicleType* vt = v ? g_units.Vehicle(v->body.vehicleType) : nullptr;
    if (!vt || vt->mounts == 0) return 0;
    for (int m = 0; m < vt->mounts && m < 2; ++m)
      for (int g = 0; g < 3; ++g) {
        const int16_t index = v->mounts[m].weapons[g];
        if (index < 0 || size_t(index) >= g_units.weapons.size()) continue;
        const WeaponInstance& w = g_units.weapons[size_t(index)];
        // A destroyed weapon adds nothing here but still counts in the full load, so losing it
        // lowers the level.
        if (w.flags & kWpnDestroyed) continue;
        const int32_t loaded = (w.flags & kWpnLoaded) || w.ammoInClip > 0 ? w.ammoLoaded : -1;
        const int32_t bursts = SlotBursts(w.weaponType, v->mounts[m].stock[g], loaded, w.ammoInClip);
        c += (m == vt->mainMount && g == vt->mainGun) ? kMainGunWeight * bursts : bursts;
      }
  } else {
    int32_t active = 0;
    uint8_t cursor = 0;
    while (const SoldierInstance* s = team_NextActiveMember(team, cursor)) {
      int32_t weaponType[3] = {-1, -1, -1}, loaded[3] = {-1, -1, -1}, clip[3] = {0, 0, 0};
      int16_t units[4][kAmmoKinds] = {};
      for (int slot = 0; slot < 4; ++slot) {
        const int16_t index = s->weapons[slot];
        if (index < 0 || size_t(index) >= g_units.weapons.size()) continue;
        const WeaponInstance& w = g_units.weapons[size_t(index)];
        if (w.flags & kWpnDestroyed) continue;
        for (int k = 0; k < kAmmoKinds; ++k) units[slot][k] = s->stock[slot][k];
        if (slot < 3) {
          weaponType[slot] = w.weaponType;
          loaded[slot] = (w.flags & kWpnLoaded) || w.ammoInClip > 0 ? w.ammoLoaded : -1;
          clip[slot] = w.ammoInClip;
        }
      }
      c += SoldierAmmunition(weaponType, units, loaded, clip);
      ++active;
    }
    const int32_t crew = type->fullStrength;
    // Missing men are assumed to carry the average of those left, so casualties alone do not read
    // as an ammunition shortage: 3 of 5 men with 300 give 300 + 2 * 300 / 3 = 500.
    if (active > 0 && active < crew) c += (crew - active) * c / active;
  }
  c = int16_t(c);
  if (c < 0 || c > kAmmoLevelCap) c = kAmmoLevelCap;
  const int32_t full = TeamTypeFullAmmunition(*type);
  if (full <= 0) return 0;
  // Half the full measure gives 256. The product is formed in 64 bits, and stock above a full load
  // is capped at 512.
  return std::min<int32_t>(512, int32_t(int64_t(c) * 512 / full));
}

void team_UpdateCohesion(TeamInstance& team) {
  TeamStateExtra* extra = team_Extra(team);
  int32_t morale = 0, experience = 0, fatigue = 0, state = 0, divisor = 0;
  for (int p = 0; p < kTeamMemberSlots; ++p) {
    const SoldierInstance* s = team_SoldierAt(team.side, team.body.members[p]);
    // Former members and unfit men enlarge the divisor without adding to the sums, so losses drag
    // the means down. Three fit men of morale 100 among five counted give 60, not 100.
    if (team.formerMembers[p] >= 0) ++divisor;
    if (!s) continue;
    if (s->state != 7) ++divisor;
    if (!FitMember(*s)) continue;
    morale += s->morale;
    experience += s->body.experience;
    fatigue += s->fatigue;
    // Morale state 4 is neutral: higher states add to the sum and lower ones subtract.
    state += s->moraleState - 4;
  }
  const int32_t meanMorale = divisor ? morale / divisor : 0;
  const int32_t meanExperience = divisor ? experience / divisor : 0;
  const int32_t meanFatigue = divisor ? fatigue / divisor : 0;
  // The old level is read before it is overwritten so that the message goes out as the stock falls
  // past 128, a quarter load, for example from 140 to 120, and not again at 110.
  const int32_t before = extra ? extra->ammunitionLevel : 0;
  const int32_t ammunition = team_AmmunitionLevel(team);
  if (extra) extra->ammunitionLevel = ammunition;
  if (before > 128 && ammunition < 128 && team.newOrder.code == 14)
    sim_TeamMessage(&team, res_GetString(kTextLowAmmunition), 4, 23);
  int32_t c = COM_BlendValue(meanMorale, meanExperience);
  // Moves halfway to the side's value, so 100 with a side cohesion of 200 becomes 150. That value
  // comes from the last team_ComputeSideCohesion, which itself averages the teams' cohesion, so
  // the two feed each other over successive updates.
  c += (team_SideCohesion(team.side) - c) / 2;
  // The team record keeps no suppression pressure of its own, so that term adds nothing.
  c = COM_BlendValue(c, 0);
  c = COM_BlendValue(c, state * 20 - meanFatigue / 5);
  c = COM_BlendValue(c, team.commandLevel * 30);
  const SoldierInstance* leader = team_SoldierAt(team.side, team.roles[kPostLeader]);
  if (leader && FitMember(*leader)) c = COM_BlendValue(c, team.leadership / 5);
  // The penalty grows smoothly from the threshold: 0 at level 256, -128 at 128 and -256 with no
  // ammunition.
  if (ammunition < 256) c = COM_BlendValue(c, (2 * ammunition - 512) / 2);
  team.cohesion = c;
}

int32_t team_StrengthClass(const TeamInstance& team) {
  const TeamType* type = g_units.Team(team.side, team.body.teamType);
  if (!type || type->fullStrength <= 0) return 0;
  // The curve receives strength on a scale where 512 is full; 3 of 6 men present give 256.
  return team_StrengthCurve(team.membersPresent * 512 / type->fullStrength);
}

int32_t team_ComputeSideCohesion(uint8_t side) {
  if (side > 1) return 0;
  int64_t total = 0, divisor = 0;
  for (const TeamInstance& t : g_units.teams[side]) {
    if (t.teamClass == -1 || t.status == kTeamActive1 || t.teamClass == 12 || t.teamClass == 4) continue;
    const int weight = team_IsVehicleTeam(t) ? 2 : 1;
    divisor += weight;
    // Lost teams stay in the divisor but add nothing, so they weaken the side. Two infantry teams
    // at 100 and one dead vehicle team give 200 / 4 = 50.
    if (t.status == kTeamActive && t.body.teamType >= 0) total += int64_t(weight) * t.cohesion;
  }
  const int32_t cohesion = divisor ? int32_t(total / divisor) : 0;
  // The stored value is floored at 1, while the caller gets the unfloored mean.
  g_sideCohesion[side] = cohesion < 1 ? 1 : cohesion;
  return cohesion;
}

int32_t team_SideCohesion(uint8_t side) { return side <= 1 ? g_sideCohesion[side] : 1; }

// Averages the cover-scaled protection over the facing, its two neighbours and each direction
// under fire. Facing 0 watches 7, 0 and 1, and fire from direction 4 adds a fourth term, so being
// hit from behind brings the rear protection into the mean.
int32_t team_ArcProtection(const TeamInstance& team) {
  int32_t sum = 0, count = 0;
  for (int f = 0; f < 8; ++f) {
    const int facing = team.facing & 7;
    const bool watched =
        (team.underFire & (1u << f)) || f == facing || f == ((facing + 1) & 7) || f == ((facing + 7) & 7);
    if (!watched) continue;
    sum += map_ScaleByCurve(team.protection[f], team.cover[f]);
    ++count;
  }
  return count < 2 ? sum : sum / count;
}
