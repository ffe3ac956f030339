// Team status changes and queries.
#include "gen/ids.h"
#include "sim/team_status.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/db.h"
#include "data/game.h"
#include "map/map.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/sol_captive.h"
#include "sim/team_eval.h"
#include "sim/team_member.h"
#include "sim/team_order.h"
#include "sim/team_state.h"
#include "sim/sim_text.h"

namespace {
// Greatest map_PositionDistance at which another team of the side takes part in the decision to
// surrender; a team at exactly 20 still counts.
constexpr int32_t kNearbyTeams = 20;
// Compared with SoldierInstance::state in team_CanRoutOffMapAt, not with an entry of the team's
// roles.
constexpr int32_t kSurrenderedRole = 6;

bool Fit(const SoldierInstance& s) { return s.health < kIncapacitated; }
bool IsActive(const TeamInstance& t) { return t.status <= kTeamActive1 && t.body.teamType >= 0; }
uint32_t StressLevel(const TeamInstance& t) { return team_StressCounter(t.stressBits, kStressReaction); }

template <class F>
void ForEachMember(TeamInstance& t, F&& f) {
  // Rows that resolve to no soldier are skipped, but the dead and incapacitated are still visited,
  // so a callback that needs fit men must test Fit itself.
  for (int16_t row : t.body.members)
    if (SoldierInstance* s = team_SoldierAt(t.side, row)) f(*s);
}

void Message(TeamInstance& t, int32_t text, const char* name, int32_t colourClass, int32_t cue) {
  char line[256];
  sim_FormatName(line, sizeof line, text, name);
  sim_TeamMessage(&t, line, colourClass, cue);
}

int32_t LeaderCue(int32_t rank) {
  if (rank >= 8) return 15;
  if (rank >= 6) return 14;
  if (rank >= 3) return 13;
  return 12;
}

// Blocks are 3 by 3 tiles, stored row by row. With 30 columns, tile 95 is row 3, column 5, which
// gives block 1 * 10 + 1 = 11.
MapBlock* BlockAt(int16_t tile) {
  if (tile < 0 || g_mapHeader.columns <= 0) return nullptr;
  const int32_t columns = g_mapHeader.columns;
  const int32_t b = (tile / columns / 3) * (columns / 3) + (tile % columns) / 3;
  return b >= 0 && size_t(b) < g_mapBlocks.size() ? &g_mapBlocks[size_t(b)] : nullptr;
}

TeamInstance* NearestSeenEnemy(const TeamInstance& t) {
  const TeamAwareness* e = sim_TeamAwareness(t.side, t.index);
  const uint8_t other = uint8_t(1 - t.side);
  if (!e || e->nearestSeen < 0 || other > 1 || size_t(e->nearestSeen) >= g_units.teams[other].size()) return nullptr;
  return &g_units.teams[other][size_t(e->nearestSeen)];
}
}  // namespace

// A higher health value is worse. A hit that does not worsen it, or that strikes a man already out
// of action, changes nothing and returns 0.
int32_t team_OnMemberHit(TeamInstance& t, SoldierInstance& s, int32_t h, int32_t hitKind) {
  const int32_t old = s.health;
  if (old >= kIncapacitated || h <= old) return 0;
  if (h >= kIncapacitated) {
    if (h >= kDead) {
      s.condition = kCondGood;
      s.moraleState = kMoraleNormal;
    } else {
      s.condition = kCondCowered;
      s.moraleState = kMoralePanicky;
    }
    // Rank 255 stands for no rank, so the leadership loss is handled here only for a leader of
    // rank 2 to 254 who still holds role 0.
    if (s.body.rank != 255 && s.body.rank > 1 && t.roles[0] == s.index) {
      t.roles[0] = -1;
      // The fallen leader is out of action before a successor is looked for, so he cannot succeed himself.
      s.health = h;
      team_LeaderLost(t, s.body.leadership, h);
      Message(t, h >= kDead ? kTextLeaderKilled : kTextLeaderDown, s.body.name, 1, LeaderCue(s.body.rank));
      sim_ReportTeamResult(&t, 2);
    }
  }
  s.health = h;
  s.body.physical = h >= kDead ? 0 : COM_BlendValue(s.body.physical, -40 * h);
  int32_t result = 0;
  if (h >= kIncapacitated) {
    s.stance = 0;
    // Sets bits 20 to 23; team_Reevaluate reads bit 23 as kReevaluateBit when it decides whether a
    // worn-out running team rests.
    t.stressBits |= 0xF00000u;
    team_MemberLost(t, s);
    if (MapBlock* b = BlockAt(s.tile); b && s.side < 2) ++b->casualties[s.side];
    const int32_t rank = s.body.rank == 255 ? 0 : s.body.rank;
    // The strength grows with rank: a man without rank gives 50, one of rank 3 gives 65.
    COM_AddInfluence(s.tile, int16_t(rank * 5 + 50), 1, 8, 0, int8_t(1 - s.side));
    s.fire.slot = 255;
    result = 1;
  }
  // Runs for wounds as well as losses. The soldier already carries his new health here, so the
  // previous value is passed along.
  sim_OnSoldierHealthChanged(s, old, sim_TickState().clock + 3, hitKind);
  return result;
}

void team_LeaderLost(TeamInstance& t, int32_t leadership, int32_t h) {
  // A dead leader costs twice the morale of an incapacitated one: leadership 160 gives a drop of
  // 20 against 10.
  const int32_t drop = h == kIncapacitated ? leadership / 16 : h >= kDead ? leadership / 8 : leadership / 32;
  ForEachMember(t, [&](SoldierInstance& s) { s.morale = COM_BlendValue(s.morale, -drop); });
  // The leader is looked up again for each candidate, so the role climbs to the highest rank among
  // the suitable men. The comparison is strict: on equal rank the earlier member keeps it, and an
  // empty role goes to the first suitable man.
  ForEachMember(t, [&](SoldierInstance& s) {
    if (!Fit(s) || !(s.state == 1 || s.state == 3 || s.state == 4 || s.state == 5)) return;
    const SoldierInstance* leader = team_SoldierAt(t.side, t.roles[0]);
    if (!leader || (leader->body.rank == 255 ? -1 : leader->body.rank) < (s.body.rank == 255 ? -1 : s.body.rank))
      t.roles[0] = s.index;
  });
}

void team_MarkFiredUpon(TeamInstance& f, TeamInstance& t, uint8_t d) {
  if (team_IsVehicleTeam(f))
    t.stressBits |= 0x3800u;
  else if (team_IsGunTeam(f))
    t.stressBits |= 0x3u;
  // A direction outside the table counts as no protection, which passes both threshold tests
  // below.
  const int32_t protection = d < 10 ? t.protection[d] : 0;
  const TeamAwarenessEnemy* r = sim_AwarenessOf(t.side, t.index, f.index);
  // These marks stop once the target's fireReacted is set, which team_Reevaluate does when it
  // acknowledges the fire.
  if (!t.fireReacted && protection < 256 && r && r->distance < 80) {
    t.stressBits |= 0xCu;
    f.stressBits |= 0x30000u;
  }
  if (protection < 100) t.stressBits |= 0xC0000u;
  sim_NotifyTeamAttacked(f, &t, t.tile);
}

int32_t team_Surrender(TeamInstance& t, int16_t captor) {
  if (t.status == kTeamPrisoner || t.status == kTeamLeftMap || t.status == kTeamDead) return t.status;
  // The class of such a team is 1, 2 or at least 13, so the returned value cannot be mistaken for
  // the 0 of a surrender.
  if (team_IsVehicleOrGunTeam(t)) return t.teamClass;
  ForEachMember(t, [&](SoldierInstance& s) {
    if (Fit(s)) sol_Surrender(s, captor, 1);
  });
  // Former members who are still fit give up as well, but without a captor.
  for (int16_t row : t.formerMembers)
    if (SoldierInstance* s = team_SoldierAt(t.side, row); s && Fit(*s)) sol_Surrender(*s, -1, 1);
  // From here on a repeated call returns at the first test, so the members are not surrendered
  // twice.
  t.status = kTeamPrisoner;
  team_UpdateStatistics(t);
  sim_OnTeamStateChanged(t);
  Message(t, kTextSurrenders, t.nameCopy, 1, 11);
  return 0;
}

// On true the nearby teams have already surrendered, while this team itself is left for the caller
// to surrender.
bool team_ShouldSurrender(TeamInstance& t, int16_t retreatTile, int32_t pressure) {
  if (t.status == kTeamPrisoner || t.status == kTeamLeftMap || t.status == kTeamDead) return false;
  if (team_IsVehicleOrGunTeam(t)) return false;
  const TeamType* type = g_units.Team(t.side, t.body.teamType);
  const int32_t resolve = type ? type->quality : 0;
  if (resolve == 1 || resolve == 2 || resolve == 6) {
    const int32_t draw = rnd_Next() % 10;
    // Quality 1 goes on only with a draw of 9, one chance in ten; quality 2 with 3 to 9, and
    // quality 6 with 5 to 9. Other qualities skip the draw.
    if ((resolve == 1 && draw != 9) || (resolve == 2 && draw < 3) || (resolve == 6 && draw < 5)) return false;
  }
  TeamInstance* enemy = NearestSeenEnemy(t);
  // The enemy needs at least a third of the team's strength: against 10 men, 3 are too few (9 <
  // 10) and 4 are enough.
  if (!enemy || enemy->membersPresent * 3 < t.membersPresent || enemy->status == kTeamPrisoner) return false;
  // Pressure from 50 to 79 is accepted only when the retreat tile is the team's own tile, so that
  // it has nowhere to go.
  if (pressure >= 50 && !(retreatTile == t.tile && pressure < 80)) return false;
  const bool shaken = (t.stressBits & (0xC000u | 0xC0000u | 0x7Cu)) || t.morale < 128;
  if (!shaken || !(StressLevel(t) > 1 || t.morale < 102)) return false;
  // Neighbours are collected before anyone gives up, because a single steady one calls the whole
  // surrender off.
  std::vector<TeamInstance*> nearby;
  for (int16_t i = 0; i < g_units.teamCount[t.side] && size_t(i) < g_units.teams[t.side].size(); ++i) {
    TeamInstance& u = g_units.teams[t.side][size_t(i)];
    if (&u == &t || !IsActive(u)) continue;
    if (map_PositionDistance(t.tile, int8_t(t.element), u.tile, int8_t(u.element), 0) > kNearbyTeams) continue;
    if (StressLevel(u) < 2 || u.cohesion > 256) return false;
    nearby.push_back(&u);
  }
  // Vehicle and gun teams may be in the list; team_Surrender turns them away unchanged.
  for (TeamInstance* u : nearby) team_Surrender(*u, enemy->index);
  return true;
}

void team_OutOfAction(TeamInstance& t) {
  bool left = false;
  ForEachMember(t, [&](SoldierInstance& s) {
    // While fit men are still present the call only sends them off. The status changes in a call
    // that finds none left.
    if (!Fit(s) || s.state == kSoldierLeftMap || s.state == kSoldierLedOff) return;
    sol_LeaveBattle(s);
    left = true;
  });
  if (left) return;
  if (t.status != kTeamActive1) Message(t, kTextLeftBattle, t.nameCopy, 4, 36);
  t.status = kTeamLeftMap;
  sim_ReportTeamResult(&t, 11);
  sim_OnTeamStateChanged(t);
}

bool team_CannotMove(const TeamInstance& t) {
  if (team_IsVehicleOrGunTeam(t)) {
    const VehicleInstance* v = team_VehicleOf(t);
    const VehicleType* type = v ? g_units.Vehicle(v->body.vehicleType) : nullptr;
    return !v || v->condition != kVehGood || !type || type->topSpeed == 0;
  }
  return !IsActive(t);
}

uint8_t team_AiStateCode(const TeamInstance& t) {
  if (t.newOrder.code == kOrderRoutTo) return 4;
  if (StressLevel(t) >= 2) return 1;
  if (t.commandLevel > 0) return t.newOrder.code == kOrderHideAt || t.newOrder.code == kOrderDefendAt ? 0 : 3;
  return 2;
}

// The first match wins: class 22 gives 1 even with a vehicle, and a gun team whose type has aiKind
// 7 gives 2 instead of 4.
int32_t team_MapSymbolKind(const TeamInstance& t) {
  const int32_t c = t.teamClass;
  if (c == 0 || c == 1 || c == 2) return 5;
  if (c == 11) return 6;
  if (c == 22 || c == 23 || c == 24 || c == 25 || c == 37 || c == 38) return 1;
  if (c > 21 && t.body.vehicle != 255) return 3;
  const TeamType* type = g_units.Team(t.side, t.body.teamType);
  if (type && type->aiKind == 7 && c != 7) return 2;
  if (team_IsGunTeam(t)) return 4;
  return 0;
}

uint8_t team_CanRoutOffMapAt(const TeamInstance& t, int16_t tile) {
  if (t.body.teamType < 0 || t.side > 1) return 0;
  const SoldierInstance* first = nullptr;
  for (int16_t row : t.body.members) {
    const SoldierInstance* s = team_SoldierAt(t.side, row);
    if (!s) continue;
    if (!first) first = s;
    if (s->health < kIncapacitated && s->moraleState != kMoraleRouted && s->state != kSurrenderedRole) return 0;
  }
  const GameRecord* record = game_Current();
  const int16_t columns = g_mapHeader.columns, rows = g_mapHeader.rows;
  if (!first || !record || tile < 0 || columns <= 0) return 0;
  // The first member found decides for the whole team, fit or not: if he has surrendered, the exit
  // zone of the other side applies.
  const uint8_t side = first->state == kSurrenderedRole ? uint8_t(1 - t.side) : t.side;
  const ExitRect& zone = record->exits[side];
  const int16_t column = int16_t(tile % columns), row = int16_t(tile / columns);
  if (column < zone.x1 || column > zone.x2 || row < zone.y1 || row > zone.y2) return 0;
  const int8_t edge = EdgeFacing[side];
  // With an odd edge facing, lying in the zone is not enough; the tile must also be on the map's
  // border.
  if (edge == 1 || edge == 3 || edge == 5 || edge == 7)
    if (!(column == 0 || column == columns - 1 || row == 0 || row == rows - 1)) return 0;
  return 1;
}
