// Team membership, crew posts and crew stations.
#include "gen/ids.h"
#include "sim/team_member.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/db.h"
#include "data/instance.h"
#include "map/map.h"
#include "shell/res.h"
#include "base/com.h"
#include "sim/sim_hook.h"
#include "sim/sim_queue.h"
#include "sim/sim_tick.h"
#include "sim/sol.h"
#include "sim/sol_plan.h"
#include "sim/sol_think.h"
#include "sim/team_eval.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/sim_text.h"
#include "sim/veh_gun.h"

namespace {
constexpr int32_t kCrewRole = 2;
constexpr int32_t kCrewRange = 20;
constexpr uint8_t kVehBailedOut = 0x04;

// Decides who can man a station; team_MemberLost also uses it to tell whether a vehicle still has
// a crew. State 6 is the one team_SplitOff turns into a prisoner team.
bool Fit(const SoldierInstance& s) {
  return s.body.soldierType != 255 && s.health < kIncapacitated && s.state != 6 && s.state != 7 && s.state != 8;
}
// Men with these crewRole values keep their crewPosition when team_AssignCrewStations numbers the
// stations.
bool KeepsPostCode(const SoldierInstance& s) {
  const int32_t k = s.body.crewRole;
  return k == 1 || k == 3 || k == 4 || k == 5;
}
// The unset rank 255 becomes -1, so that it loses to every real rank instead of beating them all.
int32_t Rank(const SoldierInstance& s) { return s.body.rank == 255 ? -1 : s.body.rank; }

SoldierInstance* Soldier(uint8_t side, int16_t index) { return team_SoldierAt(side, index); }

WeaponInstance* Weapon(int16_t index) {
  return index >= 0 && size_t(index) < g_units.weapons.size() ? &g_units.weapons[size_t(index)] : nullptr;
}

void ClearHands(SoldierInstance& s) { sol_SetRest(s, kWeaponSlot); }

// A negative teamType marks a record as free. The lowest free index is returned, or -1 when the
// side has none left.
int16_t FreeTeamRecord(uint8_t side) {
  auto& teams = g_units.teams[side];
  for (size_t i = 0; i < teams.size(); ++i)
    if (teams[i].body.teamType < 0) return int16_t(i);
  return -1;
}

// The cohesion covers the whole side, so it comes last, after this team's own position and
// statistics are up to date.
void Recompute(TeamInstance& t) {
  team_UpdatePosition(t);
  team_UpdateStatistics(t);
  team_ComputeSideCohesion(t.side);
}

void SwapWeapons(SoldierInstance& a, SoldierInstance& b) {
  for (uint8_t slot = 0; slot < 3; ++slot) {
    // Both weapons are looked up before either is dropped, and both are dropped before either is
    // taken, so each man's slot is free when the other's weapon arrives.
    WeaponInstance* wa = Weapon(a.weapons[slot]);
    WeaponInstance* wb = Weapon(b.weapons[slot]);
    if (wa) sol_DropWeapon(a, *wa, slot, 1);
    if (wb) sol_DropWeapon(b, *wb, slot, 1);
    if (wb) sol_TakeWeapon(a, *wb, slot);
    if (wa) sol_TakeWeapon(b, *wa, slot);
  }
}

// The vehicle's gun in a mount group's slot when its type has one and it is not destroyed; -1 none.
int16_t UsableGun(const VehicleInstance& v, const VehicleType& type, int mount, int gun) {
  if (mount >= type.mounts || type.mount[mount].weapon[gun] < 0) return -1;
  const int16_t w = v.mounts[mount].weapons[gun];
  const WeaponInstance* wi = Weapon(w);
  return wi && !(wi->flags & kWpnDestroyed) ? w : -1;
}
}  // namespace

// Ranks the fit men near the team's main weapon by experience, hands that weapon to the best of
// them and fills the posts in ranking order. A man named as leaving gets no post but can still be
// found as holder, so his weapon passes on before he goes. Pass -1 when nobody leaves.
void team_AssignCrewPosts(TeamInstance& t, int16_t leaving) {
  for (int post = kPostGunner; post <= kPostFourth; ++post) {
    if (SoldierInstance* s = Soldier(t.side, t.roles[post])) s->body.crewPosition = 0;
    t.roles[post] = -1;
  }
  SoldierInstance* holder = nullptr;
  int holderPlace = -1;
  // The first member with something in weapon slot 0 is the holder, the leaving man included.
  for (int p = 0; p < kTeamMemberSlots && !holder; ++p) {
    SoldierInstance* s = Soldier(t.side, t.body.members[p]);
    if (s && s->weapons[0] >= 0) holder = s, holderPlace = p;
  }
  SoldierInstance* ranked[kTeamMemberSlots];
  int32_t scores[kTeamMemberSlots];
  int n = 0;
  for (int p = 0; p < kTeamMemberSlots; ++p) {
    SoldierInstance* s = Soldier(t.side, t.body.members[p]);
    if (!s || s == holder || s->index == leaving) continue;
    // In a team of more than two, just men with the crew role are candidates; with one or two
    // present anyone may serve. The broken, the stunned and the incapacitated are passed over.
    if (!(s->state == kCrewRole || t.membersPresent <= 2) || s->health >= kIncapacitated ||
        s->moraleState <= kMoraleBroken || s->condition == kCondStunned)
      continue;
    if (holder &&
        map_PositionDistance(s->tile, int8_t(s->element), holder->tile, int8_t(holder->element), 0) > kCrewRange)
      continue;
    // The crew role doubles experience: a crewman with 40 scores 80 and ranks ahead of another man
    // with 70. A doubled score matters with two or fewer present, where both kinds compete.
    const int32_t score = s->body.experience * (s->state == kCrewRole ? 2 : 1);
    int at = n;
    while (at > 0 && score > scores[at - 1]) --at;  // ahead only on a strictly higher score
    for (int k = n; k > at; --k) ranked[k] = ranked[k - 1], scores[k] = scores[k - 1];
    ranked[at] = s;
    scores[at] = score;
    ++n;
  }
  // The holder himself stands in the list where his score puts him.
  if (holder && holder->index != leaving && holder->health < kIncapacitated) {
    const int32_t score = holder->body.experience * (holder->state == kCrewRole ? 2 : 1);
    int at = n;
    while (at > 0 && score >= scores[at - 1]) --at;
    for (int k = n; k > at; --k) ranked[k] = ranked[k - 1], scores[k] = scores[k - 1];
    ranked[at] = holder;
    scores[at] = score;
    ++n;
  }
  if (n > 0 && holder && ranked[0] != holder) {
    SoldierInstance& best = *ranked[0];
    SwapWeapons(*holder, best);
    for (int p = 0; p < kTeamMemberSlots; ++p)
      if (t.body.members[p] == best.index) {
        // The two men trade places in the member list along with their weapons. memberSlot is
        // swapped too, because it must keep naming the place in members that holds the man.
        std::swap(t.body.members[p], t.body.members[holderPlace]);
        std::swap(holder->memberSlot, best.memberSlot);
        break;
      }
    ClearHands(*holder);
    ClearHands(best);
  }
  static constexpr int32_t kCodes[4] = {kPostCodeGunner, kPostCodeLoader, kPostCodeSpotter, kPostCodeFourth};
  // Posts are filled from the top of the ranking; with fewer than four candidates the remaining
  // ones stay at -1 from the clearing above.
  for (int k = 0; k < 4 && k < n; ++k) {
    t.roles[kPostGunner + k] = ranked[k]->index;
    ranked[k]->body.crewPosition = kCodes[k];
  }
  // Without a third candidate the leader spots for the gunner (he gets no post code).
  if (n < 3 && t.roles[kPostGunner] >= 0) t.roles[kPostSpotter] = t.roles[kPostLeader];
  sim_OnTeamChanged(t);
  if (n > 0) sim_OnSoldierChanged(*ranked[0]);
  if (holder && holder != ranked[0]) sim_OnSoldierChanged(*holder);
}

// Spreads the weight of the gunner's ammunition over the crew for reckoning, in loadCopy; load and
// the stocks stay untouched. All copies are first reset to load, so repeated calls do not add up.
void team_ShareWeaponLoad(TeamInstance& t) {
  uint8_t cursor = 0;
  while (SoldierInstance* s = team_NextActiveMember(t, cursor)) s->loadCopy = s->load;
  SoldierInstance* gunner = Soldier(t.side, t.roles[kPostGunner]);
  const WeaponInstance* w = gunner ? Weapon(gunner->weapons[0]) : nullptr;
  // A weapon mounted on a vehicle is not carried by anybody, so nothing is shared then; 255 means
  // no vehicle.
  const WeaponType* type = w && w->vehicle == 255 ? g_units.Weapon(w->weaponType) : nullptr;
  if (!type) return;
  int32_t sum = 0;
  for (int k = 0; k < kAmmoKinds; ++k) sum += gunner->stock[0][k] * type->unitWeight;
  int32_t n = 0;
  cursor = 0;
  while (SoldierInstance* s = team_NextActiveMember(t, cursor)) n += s != gunner && s->state == kCrewRole;
  // Without another crewman the gunner carries everything himself, and the division below is never
  // reached with zero.
  if (n == 0) return;
  gunner->loadCopy = int16_t(gunner->load - sum);
  cursor = 0;
  // The share is rounded down: 100 over 3 carriers takes 100 off the gunner and adds 33 to each of
  // them.
  while (SoldierInstance* s = team_NextActiveMember(t, cursor))
    if (s != gunner && s->state == kCrewRole) s->loadCopy = int16_t(s->load + sum / n);
}

// Hands out the vehicle's guns by station. All crew weapons are taken away first, then each gun
// goes to the first suitable man in a fixed order, and the team posts follow from who became
// gunner. It relies on v->crew being current, which is why team_RebuildCrew calls it last.
void team_AssignCrewStations(TeamInstance& t) {
  VehicleInstance* v = team_VehicleOf(t);
  const VehicleType* type = v ? g_units.Vehicle(v->body.vehicleType) : nullptr;
  if (!v || !type) return;
  SoldierInstance* at[7];
  bool busy[7];
  int16_t before[7][2];
  for (int i = 0; i < 7; ++i) {
    at[i] = Soldier(t.side, v->crew[i]);
    // Busy means the station cannot serve a gun: empty, unfit, low morale or stunned.
    busy[i] = !at[i] || !Fit(*at[i]) || at[i]->moraleState < kMoraleNormal || at[i]->condition == kCondStunned;
    // The old weapons are noted before the slots are cleared, so that the last loop can tell whose
    // weapons really changed.
    before[i][0] = at[i] ? at[i]->weapons[0] : -1;
    before[i][1] = at[i] ? at[i]->weapons[1] : -1;
    if (at[i]) {
      at[i]->weapons[0] = -1;
      // A gun team's men keep slot 1 here; it is cleared for vehicle teams.
      if (team_IsVehicleTeam(t)) at[i]->weapons[1] = -1;
    }
  }
  for (int post = kPostGunner; post <= kPostFourth; ++post) t.roles[post] = -1;
  const bool twoMounts = type->mounts >= 2;
  bool given[2][3] = {};
  // Puts one gun into a man's slot and makes him its owner. It fails on an empty station, a
  // missing or destroyed gun, or one already handed out, so callers can chain it with || to try
  // the next choice.
  auto give = [&](int station, int slot, int mount, int gun) {
    const int16_t w = UsableGun(*v, *type, mount, gun);
    if (w < 0 || given[mount][gun] || !at[station]) return false;
    at[station]->weapons[slot] = w;
    given[mount][gun] = true;
    if (WeaponInstance* wi = Weapon(w)) wi->owner = at[station]->index;
    return true;
  };
  SoldierInstance* gunner = nullptr;
  // Station 2 prefers the first gun of the turret, or of the hull on a vehicle with one mount, and
  // then the turret's second gun. Mount 1 is the turret, mount 0 the hull.
  if (!busy[2]) {
    if ((twoMounts && give(2, 0, 1, 0)) || (!twoMounts && give(2, 0, 0, 0)) || (twoMounts && give(2, 0, 1, 1)))
      gunner = at[2];
  } else if (!busy[0]) {
    if (twoMounts ? give(0, 0, 1, 0) : give(0, 0, 0, 0)) gunner = at[0];
    // Station 0 has stepped in as gunner, so he must not also be picked as the second man below.
    busy[0] = true;
  }
  // The second man comes from station 3, else station 0. He takes the turret's second gun into
  // slot 1, or the hull's second gun if that one is absent or already given.
  const int second = !busy[3] ? 3 : (!busy[0] ? 0 : -1);
  if (second >= 0) {
    if (!(twoMounts && give(second, 1, 1, 1))) give(second, 1, 0, 1);
  }
  if (!busy[4]) give(4, 1, 0, 0) || give(4, 1, 0, 1) || give(4, 1, 0, 2);
  if (!busy[1]) {
    const WeaponInstance* hull1 = Weapon(UsableGun(*v, *type, 0, 1));
    const WeaponType* hull1Type = hull1 ? g_units.Weapon(hull1->weaponType) : nullptr;
    // Station 1 gets the first hull gun, or the second if its class is not 12; class 12 is left
    // for station 0 further down.
    if (!give(1, 1, 0, 0) && !(hull1Type && hull1Type->weaponClass != 12 && give(1, 1, 0, 1))) {
      const TeamType* tt = g_units.Team(t.side, t.body.teamType);
      const int16_t turret1 = UsableGun(*v, *type, 1, 1);
      if (twoMounts && turret1 >= 0 && !given[1][1] && tt && tt->slotKind[1] != 0 && at[1])
        if (WeaponInstance* wi = Weapon(turret1)) wi->owner = at[1]->index;
    }
  }
  if (at[0]) {
    const WeaponInstance* hull1 = Weapon(UsableGun(*v, *type, 0, 1));
    const WeaponType* hull1Type = hull1 ? g_units.Weapon(hull1->weaponType) : nullptr;
    if (hull1Type && hull1Type->weaponClass == 12 && at[0]->weapons[1] < 0) give(0, 1, 0, 1);
    // Slot 1 is tested again because the line above may have filled it; a weapon already there
    // must not be overwritten.
    if (at[0]->weapons[1] < 0) give(0, 1, 1, 2);
  }
  if (at[1] && at[1]->weapons[1] < 0) give(1, 1, 0, 2);
  for (int i = 0; i < 7; ++i) {
    SoldierInstance* s = at[i];
    if (!s) continue;
    if (!KeepsPostCode(*s)) s->body.crewPosition = i;
    veh_SetHatch(*s);
    // A man whose guns are unchanged keeps his current weapon action; the others start from rest.
    if (s->weapons[0] != before[i][0] || s->weapons[1] != before[i][1]) ClearHands(*s);
    sim_OnSoldierChanged(*s);
  }
  // Without a gunner all these posts stay at -1, even if other stations are manned.
  if (gunner) {
    t.roles[kPostGunner] = gunner->index;
    if (at[3]) t.roles[kPostLoader] = at[3]->index;
    if (at[0] && v->crewExposed[0]) t.roles[kPostSpotter] = at[0]->index;
    if (at[1]) t.roles[kPostFourth] = at[1]->index;
  }
  sim_OnTeamChanged(t);
}

// Refills the stations from the member list after a loss, then deals out the guns again.
void team_RebuildCrew(TeamInstance& t) {
  VehicleInstance* v = team_VehicleOf(t);
  if (!v) return;
  int16_t next[7] = {-1, -1, -1, -1, -1, -1, -1};
  int n = 0, fit = 0;
  // The fit men come first, in member order, and the unfit after them: with A unfit and B and C
  // fit the stations become B, C, A. Losses in front thus move the others up.
  for (int pass = 0; pass < 2; ++pass)
    for (int16_t row : t.body.members) {
      SoldierInstance* s = Soldier(t.side, row);
      if (!s || Fit(*s) != (pass == 0)) continue;
      if (pass == 1) s->body.crewPosition = -1;
      if (n < 7) next[n++] = s->index;
      fit += pass == 0;
    }
  const VehicleType* type = g_units.Vehicle(v->body.vehicleType);
  // A lone fit man in a vehicle with one mount goes to station 1 instead of 0; gun teams are
  // exempt.
  if (fit == 1 && type && type->mounts == 1 && !team_IsGunTeam(t)) std::swap(next[0], next[1]);
  for (int i = 0; i < 7; ++i) {
    // Compared with the old crew before it is overwritten, so just a man who changes station has
    // his actions reset.
    if (v->crew[i] != next[i])
      if (SoldierInstance* s = Soldier(t.side, next[i])) {
        sol_SetRest(*s, kBodySlot);
        sol_SetRest(*s, kWeaponSlot);
      }
    v->crew[i] = next[i];
  }
  team_AssignCrewStations(t);
}

// Puts a soldier at his own memberSlot, overwriting what stands there. The caller must already
// have removed him from his former team, as team_TakeMemberFrom does.
void team_AddMember(TeamInstance& t, SoldierInstance& s) {
  const uint8_t place = s.memberSlot >= 0 && s.memberSlot < kTeamMemberSlots ? uint8_t(s.memberSlot) : 0;
  t.body.members[place] = s.index;
  s.team = t.index;
  const int32_t k = s.state;
  if (k == 1 || k == 3 || k == 4 || k == 5) {
    const SoldierInstance* leader = Soldier(t.side, t.roles[kPostLeader]);
    // The newcomer leads if there is no leader or he outranks him; on equal rank the old leader
    // stays.
    if (!leader || Rank(*leader) < Rank(s)) t.roles[kPostLeader] = s.index;
  }
  // He joins the route two points beyond the team's index, limited to the count: with 3 waypoints
  // and index 2 he gets 3, not 4.
  s.waypoint = t.waypointCount == 0 ? 0 : int16_t(std::min<int32_t>(t.waypointCount, t.waypointIndex + 2));
  team_AssignCrewPosts(t, -1);
  Recompute(t);
}

// Moves one soldier, the first found in the other team, which suits the one-man teams made by
// team_SplitOff.
void team_TakeMemberFrom(TeamInstance& t, TeamInstance& other) {
  int place = -1;
  for (int p = 0; p < kTeamMemberSlots && place < 0; ++p)
    if (Soldier(other.side, other.body.members[p])) place = p;
  if (place < 0) return;
  SoldierInstance& s = *Soldier(other.side, other.body.members[place]);
  // He leaves the old list before team_AddMember enters him in the new one, so that no soldier
  // stands in two teams.
  other.body.members[place] = -1;
  if (other.membersPresent > 0) --other.membersPresent;
  team_AddMember(t, s);
  const int slot = s.memberSlot;
  // Back in the team, he is no longer a former member, so team_MemberLost will not go looking for
  // him again.
  if (slot >= 0 && slot < kTeamMemberSlots && t.formerMembers[slot] == s.index) t.formerMembers[slot] = -1;
  bool empty = true;
  for (int16_t row : other.body.members) empty = empty && !Soldier(other.side, row);
  // An emptied team's record is reset. The other team must not be used afterwards as if it still
  // existed.
  if (empty) team_InitTeamInstance(other.index, other.side);
}

// Makes a one-man team of a soldier, with the orders, stress and route of his old team. The two
// stay linked through parentTeam and formerMembers, which team_MemberLost uses to reunite them.
TeamInstance* team_SplitOff(TeamInstance& t, SoldierInstance& s) {
  // The free record is looked for first: without one the soldier stays in his team untouched.
  const int16_t r = FreeTeamRecord(t.side);
  if (r < 0) return nullptr;
  // The posts are refilled while he is still in the member list, so that a main weapon he holds
  // can be found and handed to his successor.
  if (t.roles[kPostGunner] == s.index || t.roles[kPostLoader] == s.index || t.roles[kPostSpotter] == s.index)
    team_AssignCrewPosts(t, s.index);
  if (t.roles[kPostFourth] == s.index) t.roles[kPostFourth] = -1;
  if (t.roles[kPostLeader] == s.index) t.roles[kPostLeader] = -1;
  const int place = s.memberSlot >= 0 && s.memberSlot < kTeamMemberSlots ? s.memberSlot : -1;
  for (int p = 0; p < kTeamMemberSlots; ++p)
    if (t.body.members[p] == s.index) {
      t.body.members[p] = -1;
      // His old place is remembered under the same index, so team_TakeMemberFrom can clear the
      // entry when he returns.
      t.formerMembers[p] = s.index;
    }
  team_InitTeamInstance(r, t.side);
  TeamInstance& n = g_units.teams[t.side][size_t(r)];
  // He keeps his place number, so memberSlot stays right in the new team and on the way back.
  n.body.members[place >= 0 ? place : 0] = s.index;
  n.body.teamType = t.body.teamType;
  n.teamClass = t.teamClass;
  n.status = s.state == 6 ? kTeamPrisoner : kTeamActive1;
  n.visibility = s.visibility;
  sim_FormatName(n.body.name, sizeof n.body.name, kTextSplitOff, t.nameCopy);
  n.body.name[24] = 0;
  std::snprintf(n.nameCopy, sizeof n.nameCopy, "%s", n.body.name);
  n.stressBits = t.stressBits;
  n.stressBits2 = t.stressBits2;
  n.newOrder = t.newOrder;
  n.currentOrder = t.currentOrder;
  n.executingOrder = t.executingOrder;
  n.destTile = t.destTile;
  n.destElement = t.destElement;
  std::copy(std::begin(t.waypoints), std::end(t.waypoints), std::begin(n.waypoints));
  n.waypointCount = t.waypointCount;
  n.membersPresent = 1;
  n.parentTeam = t.index;
  s.team = n.index;
  if (t.membersPresent > 0) --t.membersPresent;
  // teamCount is one past the highest index used, not the number of live teams: taking record 7
  // raises it to at least 8.
  if (g_units.teamCount[t.side] <= r) g_units.teamCount[t.side] = int16_t(r + 1);
  Recompute(n);
  team_UpdateFirepowerBands(n, 0, nullptr);
  team_UpdateFirepowerBands(n, 1, nullptr);
  sim_RegisterNewTeam(n);
  Recompute(t);
  return &n;
}

// Settles a team after a loss: a last active man is reunited with split-off comrades, several
// share out the lost man's weapons, and a vehicle is recrewed or given up. From then on w is the
// team that carries on.
void team_MemberLost(TeamInstance& t, SoldierInstance& s) {
  TeamInstance* w = &t;
  int32_t active = 0;
  uint8_t cursor = 0;
  while (team_NextActiveMember(t, cursor)) ++active;
  if (active == 1) {
    if (t.parentTeam < 0) {
      // A team without a parent calls back the teams of its former members; a split-off team goes
      // back to its parent instead.
      for (int16_t row : t.formerMembers) {
        const SoldierInstance* f = Soldier(t.side, row);
        if (f && f->team >= 0 && f->team != t.index && size_t(f->team) < g_units.teams[t.side].size())
          team_TakeMemberFrom(t, g_units.teams[t.side][size_t(f->team)]);
      }
    } else if (size_t(t.parentTeam) < g_units.teams[t.side].size()) {
      TeamInstance& parent = g_units.teams[t.side][size_t(t.parentTeam)];
      team_TakeMemberFrom(parent, t);
      // The old team may have been reset by the transfer, so everything below works on the parent.
      w = &parent;
    }
  } else if (active >= 2) {
    if (!team_IsVehicleOrGunTeam(t)) team_AssignCrewPosts(t, s.index);
    cursor = 0;
    while (SoldierInstance* m = team_NextActiveMember(t, cursor)) {
      if (m == &s) continue;
      // The loss of a good leader shocks more, and a larger team absorbs it better: leadership 50
      // among 3 active men gives 150 / 3 = 50 to blend in.
      m->shock = COM_BlendValue(m->shock, (s.body.leadership + 100) / active);
      if (team_IsVehicleOrGunTeam(t)) continue;
      for (uint8_t slot = 0; slot < 4; ++slot) {
        WeaponInstance* mine = Weapon(m->weapons[slot]);
        WeaponInstance* his = Weapon(s.weapons[slot]);
        if (mine && his && mine->weaponType == his->weaponType) {
          // Each comrade with the same weapon type gets one unit of each ammunition kind: from a
          // stock of 5, two comrades take 1 each and 3 stay behind.
          for (int k = 0; k < kAmmoKinds; ++k)
            if (s.stock[slot][k] > 0) --s.stock[slot][k], ++m->stock[slot][k];
        } else if (!mine && his && slot < 3) {
          sol_DropWeapon(s, *his, slot, 1);
          sol_TakeWeapon(*m, *his, slot);
        }
      }
    }
  }
  // Crews inside a vehicle are left out; for other teams the man's element on the map is freed.
  if (!team_IsVehicleTeam(*w)) map_ClearOccupant(s.tile, int8_t(s.element), 1);
  if (team_IsVehicleOrGunTeam(*w)) {
    VehicleInstance* v = team_VehicleOf(*w);
    bool manned = false;
    if (v)
      for (int16_t c : v->crew)
        if (const SoldierInstance* x = Soldier(w->side, c); x && Fit(*x)) manned = true;
    if (manned) {
      team_RebuildCrew(*w);
    } else if (v) {
      // No fit man at any station: the vehicle counts as destroyed and its team as dead.
      v->condition |= kVehDestroyed;
      w->status = kTeamDead;
    }
  }
  sol_SetRest(s, kBodySlot);
  sol_SetRest(s, kWeaponSlot);
  Recompute(*w);
  cursor = 0;
  // With nobody active left, the firepower bands are refreshed, the team loses its command level
  // and the end is announced.
  if (!team_NextActiveMember(*w, cursor)) {
    team_UpdateFirepowerBands(*w, 0, nullptr);
    team_UpdateFirepowerBands(*w, 1, nullptr);
    w->commandLevel = 0;
    sim_OnTeamStateChanged(*w);
    sim_PlaySoundCue(39, w);
  }
}

// Splits a vehicle team in two: t stays the crew, now on foot, and a copy in a free record keeps
// the vehicle. Returns that new record, or t itself if the crew was already out or no record is
// free, in which case nothing has changed; null for an invalid side or team.
TeamInstance* team_AbandonVehicle(VehicleInstance& v) {
  if (v.side > 1 || v.team < 0 || size_t(v.team) >= g_units.teams[v.side].size()) return nullptr;
  TeamInstance& t = g_units.teams[v.side][size_t(v.team)];
  if (v.condition & kVehBailedOut) return &t;
  const int16_t r = FreeTeamRecord(t.side);
  if (r < 0) return &t;
  TeamInstance& rec = g_units.teams[t.side][size_t(r)];
  rec = t;
  // The copy brought t's index along, so the record's own must be put back.
  rec.index = r;
  std::fill(std::begin(rec.body.members), std::end(rec.body.members), int16_t(-1));
  rec.membersPresent = 0;
  // Goal and AI stay with the crew; keeping the copied pointers would leave two teams sharing
  // them.
  rec.goal = nullptr;
  rec.ai = nullptr;
  rec.parentTeam = t.index;
  // Read before the bailed-out bit is added to condition below, so that bit cannot influence the
  // comparison.
  rec.status = v.condition >= kVehDestroyed ? kTeamDead : kTeamAbandoned;
  rec.commandLevel = rec.commandLevelCopy = 0;
  rec.visibility = 4;
  if (g_units.teamCount[t.side] <= r) g_units.teamCount[t.side] = int16_t(r + 1);
  v.condition |= kVehBailedOut;
  v.team = r;
  // Both are asked while t still has its vehicle and old class, which change further down.
  const bool gun = team_IsGunTeam(t);
  const bool vehicleTeam = team_IsVehicleTeam(t);
  std::fill(std::begin(v.crew), std::end(v.crew), int16_t(-1));
  sim_TeamMessage(&t, res_GetString(vehicleTeam ? kTextVehicleCrewBailsOut : kTextCrewBailsOut), 2, 1);

  const TeamType* tt = g_units.Team(t.side, t.body.teamType);
  if (!gun) {
    // Just a name still equal to the type's default is replaced; a different name is kept.
    if (tt && std::strncmp(t.body.name, tt->name, sizeof t.body.name) == 0)
      sim_FormatName(t.body.name, 25, team_HasTankClass(t.teamClass) ? kTextTankCrew : kTextVehicleCrew, "");
    // The place number serves as facing, so the men leave in different directions: place 3 steps
    // one element toward facing 3.
    for (int place = 0; place < 8; ++place) {
      SoldierInstance* s = Soldier(t.side, t.body.members[place]);
      if (!s) continue;
      int16_t tile = s->tile;
      uint8_t element = s->element;
      // A step off the map or onto an occupied element leaves him where he is.
      if (map_StepPosition(int8_t(place), tile, element, 1) == 1 &&
          map_ElementOccupancy(tile, int8_t(element), s->tile, int8_t(s->element), 0) == 0) {
        map_MoveOccupant(tile, int8_t(element), s->tile, int8_t(s->element), 0, 1, s->side);
        s->tile = tile;
        s->element = element;
      } else {
        // He stays put, but his element must now be marked, because he stands there on foot.
        map_SetOccupant(s->tile, int8_t(s->element), 1, s->side);
      }
      s->stance = 0;
      sim_OnSoldierAction(s->index, s->side, sim_TickState().clock, kBodySlot);
    }
  } else {
    sim_FormatName(t.body.name, 25, kTextGunCrew, "");
  }
  std::snprintf(t.nameCopy, sizeof t.nameCopy, "%s", t.body.name);
  for (int16_t row : t.body.members) {
    SoldierInstance* s = Soldier(t.side, row);
    if (!s) continue;
    for (uint8_t slot = 0; slot < 3; ++slot) {
      WeaponInstance* w = Weapon(s->weapons[slot]);
      // Vehicle guns are given back and lose their owner; weapons the men carry themselves stay
      // with them.
      if (w && w->vehicle != 255) {
        w->owner = -1;
        s->weapons[slot] = -1;
      }
    }
    ClearHands(*s);
  }
  t.teamClass = team_HasTankClass(t.teamClass) ? 0 : kTeamClassCrew;
  team_SetAiMobility(t, 140);
  sim_ReportTeamResult(&t, 12);
  // Saved before the vehicle number is overwritten with 255, the value for none.
  t.formerVehicle = t.body.vehicle;
  t.body.vehicle = 255;
  t.abandonedVehicle = 1;
  const int16_t place = team_RetreatTile(t);
  team_BuildRoute(t, place);
  // Fills the four-bit reaction counter to its limit of 15. The next line does the same for the
  // team loss counter, whose mask 0x700000 gives 7, and asks for a new evaluation.
  team_SetStressCounter(t.stressBits, kStressReaction, 15);
  t.stressBits |= kStressReevaluate | 0x700000u;
  // The crew runs to the centre element of its retreat tile, after the route there has been built.
  team_SetOrder(t, kOrderRunTo, place, 5, nullptr, 1, 0);
  sim_RegisterNewTeam(rec);
  sim_SendTeamMark(t);
  return &rec;
}
