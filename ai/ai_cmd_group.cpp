// The commander's groups: membership, the formation of a side's five groups at battle start, the
// members' formation roles, the group centre and the small queries of deployment and supervision.
#include "ai/ai_cmd.h"

#include <algorithm>

namespace {
bool IsCommanderType(int32_t type) { return type >= 17 && type <= 19; }

// The ungrouped team of the side of that type (or class, with byClass) with the largest first strength
// (ties: the later one) or, with smallest, the smallest (ties: the earlier one).
AiTeam* Pick(uint8_t side, int32_t kind, bool byClass, bool smallest) {
  // Only ungrouped teams are considered, so a caller that adds each result to a group gets the
  // next candidate on its next call.
  AiTeam* best = nullptr;
  for (AiTeam* t = ai_FirstSideRealTeam(side); t; t = t->nextSideReal) {
    if (t->group != kNone) continue;
    // By type, kind 17 stands for the whole commander range 17 to 19; other kinds must match
    // exactly.
    const bool match = byClass ? t->movementClass == kind : (kind == 17 ? IsCommanderType(t->type) : t->type == kind);
    if (!match) continue;
    const int32_t s = ai_TeamStrength(t);
    if (!best || (smallest ? s < ai_TeamStrength(best) : s >= ai_TeamStrength(best))) best = t;
  }
  return best;
}

// n counts from zero in list order; null comes back when the side has n or fewer ungrouped teams.
AiTeam* NthUngrouped(uint8_t side, int32_t n) {
  for (AiTeam* t = ai_FirstSideRealTeam(side); t; t = t->nextSideReal)
    if (t->group == kNone && n-- == 0) return t;
  return nullptr;
}

// The next class of the assignment: tracked, wheeled, gun, foot; 255 after foot.
int32_t NextClass(int32_t c) { return c == 1 ? 2 : c == 2 ? 3 : c == 3 ? 0 : 255; }
}  // namespace

// Callers pass team->side and team->group unchecked and read null as no group, so the range test
// here guards the array access for them.
CommanderGroup* ai_GroupOf(int32_t side, int32_t group) {
  if (side < 0 || side > 1 || group < 0 || group >= kGroupsPerSide) return nullptr;
  return &ai_Commander().groups[side][group];
}

// Drops the member pointers without telling the teams, so members must be taken out with
// ai_RemoveGroupMember first or they keep a group number that no longer lists them.
void ai_ResetGroup(CommanderGroup& g) {
  g.index = kNone;
  g.memberCount = 0;
  std::fill(std::begin(g.members), std::end(g.members), nullptr);
  std::fill(std::begin(g.roles), std::end(g.roles), kNone);
  std::fill(std::begin(g.cohesiveClasses), std::end(g.cohesiveClasses), uint8_t(0));
  loc_Init(g.home);
  loc_Init(g.centre);
  ai_ClearGroupMission(g);
  g.reevaluate = 0;
  ai_ClearGroupStage(g);
  g.stageStart = 0;
  g.heldBack = 0;
}

void ai_ResetAllGroups() {
  AiCommander& k = ai_Commander();
  for (int s = 0; s < 2; ++s) {
    for (CommanderGroup& g : k.groups[s]) {
      // Removal shifts the list down, so members[0] is the next one each time. A result of 0 stops
      // the loop instead of letting it spin on a slot that cannot be removed.
      while (g.memberCount > 0 && ai_RemoveGroupMember(g, g.members[0])) {
      }
      ai_ResetGroup(g);
    }
    std::fill(std::begin(k.groupCounters[s]), std::end(k.groupCounters[s]), uint8_t(0));
    k.reserveCommitted[s] = 0;
  }
}

// Rebuilds the flags from nothing, because one class may be held by several members and a
// departure cannot simply clear it. The result is a snapshot: a change in a member's cohesion
// shows only after the next call.
void ai_RefreshCohesiveClasses(CommanderGroup& g) {
  std::fill(std::begin(g.cohesiveClasses), std::end(g.cohesiveClasses), uint8_t(0));
  for (int i = 0; i < g.memberCount; ++i) {
    const AiTeam* t = g.members[i];
    if (t && t->cohesive && t->movementClass < 4) g.cohesiveClasses[t->movementClass] = 1;
  }
}

// The team must be ungrouped, since nothing here takes it off another group's list. The group's
// index must already be set, because it is the number written into the team.
bool ai_AddGroupMember(CommanderGroup& g, AiTeam* team) {
  if (!team || g.memberCount >= kGroupMembers || g.index >= kGroupsPerSide) return false;
  g.members[g.memberCount++] = team;
  ai_SetTeamGroup(team, g.index);
  ai_RefreshCohesiveClasses(g);
  return true;
}

uint8_t ai_GroupMemberIndex(const CommanderGroup& g, const AiTeam* team) {
  for (int i = 0; i < g.memberCount; ++i)
    if (team && g.members[i] == team) return uint8_t(i);
  return kNone;
}

uint8_t ai_RemoveGroupMember(CommanderGroup& g, AiTeam* team) {
  const uint8_t i = ai_GroupMemberIndex(g, team);
  if (i == kNone) return 0;
  // The three arrays run parallel, so they shift together; otherwise the members behind the gap
  // would take over each other's roles and arrival marks.
  for (int j = i; j + 1 < g.memberCount; ++j) {
    g.members[j] = g.members[j + 1];
    g.roles[j] = g.roles[j + 1];
    g.memberDone[j] = g.memberDone[j + 1];
  }
  --g.memberCount;
  g.members[g.memberCount] = nullptr;
  g.roles[g.memberCount] = kNone;
  g.memberDone[g.memberCount] = 0;
  ai_ClearTeamGroup(team);
  ai_RefreshCohesiveClasses(g);
  return 1;
}

// The team's own group number is cleared even when no group lists it, so a stale number does not
// survive.
void ai_LeaveGroup(AiTeam* team) {
  if (!team) return;
  if (CommanderGroup* g = ai_GroupOf(team->side, team->group)) ai_RemoveGroupMember(*g, team);
  ai_ClearTeamGroup(team);
}

// Fills the groups in a fixed order, each step drawing on what the last left ungrouped: commanders
// to groups 1 to 3, the reserve to 0, special types to 4, then the rest over 1 to G. The side's
// currentTally must be up to date, as it sets all the sizes.
void ai_FormCommanderGroups(uint8_t side) {
  if (side > 1) return;
  AiCommander& k = ai_Commander();
  CommanderGroup* groups = k.groups[side];
  for (int i = 0; i < kGroupsPerSide; ++i) {
    while (groups[i].memberCount > 0 && ai_RemoveGroupMember(groups[i], groups[i].members[0])) {
    }
    ai_ResetGroup(groups[i]);
    // The reset wiped the index, and ai_AddGroupMember needs it before the first team can join.
    groups[i].index = uint8_t(i);
  }
  const ForceTally& tally = k.currentTally[side];
  const int32_t T = tally.teams, K = tally.commanders;
  // G is the number of groups that share the remaining teams. Eight teams with two commanders give
  // 2, nine give 3. G is never below min(K, 3), so a commander's group is always among those
  // filled.
  const int32_t G = K <= 1 && T < 5 ? 1 : K <= 2 && T < 9 ? 2 : 3;
  // V is the reserve's size: 6 to 10 teams give 1, from 11 on 2.
  const int32_t V = T >= 11 ? 2 : T >= 6 ? 1 : 0;
  // W limits how far ordinary types may fill group 4: 1 from 7 teams, 2 from 11, 3 from 14.
  const int32_t W = T >= 14 ? 3 : T >= 11 ? 2 : T >= 7 ? 1 : 0;
  // A planLatitude of 0 or more always deals by class. With -2, the draws 0 and 1 fall below zero
  // and choose the group-by-group filling instead.
  const bool byClass = ai_Random() % 5 + k.doctrine[side].planLatitude >= 0;
  // R counts the teams still to be shared out and is lowered by each step's placements.
  int32_t R = T;
  for (int g = 1; g <= std::min<int32_t>(K, 3); ++g) {
    AiTeam* c = Pick(side, 17, false, false);
    if (!c) break;
    if (ai_AddGroupMember(groups[g], c)) --R;
  }
  if (V == 1 || V == 2) {
    int32_t placed = 0;
    // Types are tried in order of preference, and the weakest team of a type goes first, which
    // leaves the stronger ones for the other groups.
    for (int32_t type : {9, 10, 2, 1, 0, 3}) {
      while (placed < V) {
        AiTeam* t = Pick(side, type, false, true);
        if (!t || !ai_AddGroupMember(groups[0], t)) break;
        t->flags |= kTeamReserve;
        ++placed;
      }
    }
    R -= placed;
  }
  {
    int32_t placed = 0;
    const int32_t types[] = {16, 15, 14, 7, 20, 6, 0, 1};
    for (int i = 0; i < 8 && placed < 3; ++i) {
      // The first five types may fill all three places, while the last three only top the group up
      // to W. With W at 1 and one type 16 team placed, no type 6, 0 or 1 team follows.
      while (placed < 3 && (i < 5 || placed < W)) {
        AiTeam* t = nullptr;
        for (AiTeam* a = ai_FirstSideRealTeam(side); a && !t; a = a->nextSideReal)
          if (a->group == kNone && a->type == types[i]) t = a;
        if (!t || !ai_AddGroupMember(groups[4], t)) break;
        ++placed;
      }
    }
    R -= placed;
  }
  int32_t quota[4] = {};
  int32_t n = R;
  // Quotas are compared with memberCount, which includes the commanders placed earlier, so they
  // are added back to n.
  for (int g = 1; g <= 3; ++g)
    for (int i = 0; i < groups[g].memberCount; ++i)
      if (IsCommanderType(groups[g].members[i]->type)) ++n;
  // The remainder goes to the lower groups: R of 6 plus 2 commanders makes n 8, and three groups
  // get 3, 3 and 2. If R lies outside 0 to 5 * G, the quotas stay 0 and nobody is placed below.
  if (G >= 1 && G <= 3 && R >= 0 && R <= 5 * G)
    for (int g = 1; g <= G; ++g) quota[g] = std::min<int32_t>(5, n / G + (g - 1 < n % G ? 1 : 0));
  auto full = [&](int g) { return groups[g].memberCount >= quota[g]; };
  int32_t placed = 0, cls = 1, g = 1;
  // Deals one team at a time round the groups, strongest first within a class, so that each class
  // is spread over them.
  if (byClass) {
    while (placed < R && cls != 255) {
      while (g <= G && full(g)) ++g;
      if (g > G) break;
      AiTeam* t = Pick(side, cls, true, false);
      while (!t && (cls = NextClass(cls)) != 255) t = Pick(side, cls, true, false);
      if (!t || !ai_AddGroupMember(groups[g], t)) break;
      ++placed;
      g = g + 1 > G ? 1 : g + 1;
    }
  } else {
    // Fills one group to its quota before the next, so group 1 has first call on the strongest
    // tracked teams.
    for (g = 1; g <= G && placed < R && cls != 255; ++g) {
      while (!full(g) && placed < R && cls != 255) {
        AiTeam* t = nullptr;
        while (cls != 0 && cls != 255 && !(t = Pick(side, cls, true, false))) cls = NextClass(cls);
        // Once only class 0 is left, the choice is random among the ungrouped teams. The loop
        // condition keeps R - placed above zero, so the modulo is valid.
        if (cls == 0) t = NthUngrouped(side, ai_Random() % (R - placed));
        if (!t || !ai_AddGroupMember(groups[g], t)) {
          // Class 255 also ends the outer loop.
          cls = 255;
          break;
        }
        ++placed;
      }
    }
  }
  k.reserveCommitted[side] = 0;
  std::fill(std::begin(k.groupCounters[side]), std::end(k.groupCounters[side]), uint8_t(0));
}

// The mission must be set first, since it decides whether roles are given at all and which one the
// lead member gets. Five members including a commander typically end with 4, 0, 2, 3 and 1.
void ai_AssignGroupRoles(CommanderGroup& g) {
  std::fill(std::begin(g.roles), std::end(g.roles), kNone);
  if (g.mission > 8 || g.mission == 3 || g.mission == 7 || g.memberCount == 0) return;
  if (g.memberCount == 1) {
    g.roles[0] = 1;
    return;
  }
  for (int i = 0; i < g.memberCount; ++i)
    if (IsCommanderType(g.members[i]->type)) {
      g.roles[i] = 4;
      break;
    }
  // Tests for the lead member, from strict to loose. The last accepts anyone, so a group of two or
  // more always finds one.
  auto pass = [&](int p, const AiTeam* t) {
    const bool foot = t->movementClass == 0;
    switch (p) {
      case 0:
        return foot && !(t->type >= 4 && t->type <= 7);
      case 1:
        return foot && t->type == 4;
      case 2:
        return foot && t->type != 6;
      default:
        return true;
    }
  };
  bool found = false;
  for (int p = 0; p < 4 && !found; ++p)
    for (int i = 0; i < g.memberCount && !found; ++i)
      if (g.roles[i] == kNone && pass(p, g.members[i])) {
        g.roles[i] = g.mission == 1 ? 1 : 0;
        found = true;
      }
  // The first member left over gets 2 or 3 at random, the second gets the other, and any further
  // ones get 1.
  for (int i = 0; i < g.memberCount; ++i) {
    if (g.roles[i] != kNone) continue;
    const bool left = std::find(g.roles, g.roles + g.memberCount, 2) != g.roles + g.memberCount;
    const bool right = std::find(g.roles, g.roles + g.memberCount, 3) != g.roles + g.memberCount;
    if (left && !right)
      g.roles[i] = 3;
    else if (right && !left)
      g.roles[i] = 2;
    else if (!left && !right)
      g.roles[i] = ai_Random() % 2 == 0 ? 2 : 3;
    else
      g.roles[i] = 1;
  }
}

uint8_t ai_GroupRoleOf(const AiTeam* team) {
  if (!team) return kNone;
  const CommanderGroup* g = ai_GroupOf(team->side, team->group);
  if (!g) return kNone;
  const uint8_t i = ai_GroupMemberIndex(*g, team);
  if (i == kNone) return kNone;
  return g->roles[i] <= 4 ? g->roles[i] : kNone;
}

// Beyond membership, the group needs an issued mission and a centre on the grid, as there is
// otherwise no place to deploy around.
uint8_t ai_DeploysWithGroup(const AiTeam* team) {
  if (!team || team->type == 7 || team->type == 20) return 0;
  const CommanderGroup* g = ai_GroupOf(team->side, team->group);
  return g && g->mission <= 8 && loc_IsOnBlockGrid(g->centre) ? 1 : 0;
}

MapLocation ai_GroupLocation(int32_t side, int32_t group) {
  MapLocation l;
  if (const CommanderGroup* g = ai_GroupOf(side, group)) loc_CopyValue(l, g->centre);
  return l;
}

bool ai_GroupHasCohesiveMember(const CommanderGroup& g) {
  for (int i = 0; i < g.memberCount; ++i)
    if (g.members[i] && g.members[i]->cohesive) return true;
  return false;
}

// The centre is the location of the member nearest the mean, not the mean itself, so it lies where
// a team actually stands.
void ai_RefreshGroupCentre(CommanderGroup& g) {
  auto consider = [&](const AiTeam* t, bool mobileOnly) {
    return t && t->cohesive && t->location && !loc_IsInvalid(*t->location) && (!mobileOnly || t->mobility != 0);
  };
  // Immobile members count only when no mobile one qualifies, so they do not hold the centre back
  // as the group moves on.
  for (bool mobileOnly : {true, false}) {
    int32_t count = 0, sx = 0, sy = 0;
    for (int i = 0; i < g.memberCount; ++i)
      if (consider(g.members[i], mobileOnly)) {
        ++count;
        sx += g.members[i]->location->tileX;
        sy += g.members[i]->location->tileY;
      }
    if (count == 0) continue;
    MapLocation mean;
    // Adding half the count rounds to the nearest tile: 10, 11 and 13 sum to 34, and (1 + 34) / 3
    // gives 11.
    loc_InitFromTileXY(mean, int16_t((count / 2 + sx) / count), int16_t((count / 2 + sy) / count), 5, nullptr);
    const AiTeam* best = nullptr;
    int16_t bestDistance = 99;
    for (int i = 0; i < g.memberCount; ++i) {
      if (!consider(g.members[i], mobileOnly)) continue;
      const int16_t d = loc_TileDistance(*g.members[i]->location, mean);
      if (d < bestDistance) best = g.members[i], bestDistance = d;
    }
    if (best) {
      loc_CopyValue(g.centre, *best->location);
      return;
    }
  }
  loc_Init(g.centre);
}

// A member fired upon at second 40 counts through 42 and no longer at 43; negative times are
// skipped.
bool ai_GroupRecentlyActive(const CommanderGroup& g) {
  const int16_t now = ai_Second();
  for (int i = 0; i < g.memberCount; ++i) {
    const AiTeam* t = g.members[i];
    if (t && t->lastFiredUpon >= 0 && now - t->lastFiredUpon < 3) return true;
  }
  return false;
}

bool ai_GroupExposed(const CommanderGroup& g) {
  for (int i = 0; i < g.memberCount; ++i) {
    const AiTeam* t = g.members[i];
    if (t && ((t->stateFlags & kStateSpotted) || t->real == 0)) return true;
  }
  return false;
}

// Where classes are mixed, tracked wins over wheeled, then gun. Foot is also the answer when no
// member is cohesive.
MovementClass ai_GroupMovementClass(const CommanderGroup& g) {
  if (g.cohesiveClasses[1]) return 1;
  if (g.cohesiveClasses[2]) return 2;
  if (g.cohesiveClasses[3]) return 3;
  return 0;
}

// ai_TestGroupStage ends the stage once every cohesive member carries this mark.
void ai_GroupMarkArrival(AiTeam* team) {
  if (!team) return;
  CommanderGroup* g = ai_GroupOf(team->side, team->group);
  if (!g) return;
  const uint8_t i = ai_GroupMemberIndex(*g, team);
  if (i != kNone) g->memberDone[i] = 1;
}

int32_t ai_GroupOrderCode(const AiTeam* team) {
  const CommanderGroup* g = team ? ai_GroupOf(team->side, team->group) : nullptr;
  return g ? g->mission : kNone;
}

bool ai_GroupStageTest(const AiTeam* team, int32_t code) {
  const CommanderGroup* g = team ? ai_GroupOf(team->side, team->group) : nullptr;
  if (!g) return false;
  // An advancing group turns to fight once a member is seen; a manoeuvring one once a member is fired upon.
  if (code == 4) return ai_GroupExposed(*g);
  if (code == 6) return ai_GroupRecentlyActive(*g);
  return false;
}
