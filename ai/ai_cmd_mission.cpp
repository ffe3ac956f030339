// Group missions and stages: the missions of the first plan, the per-tick stage steps along a planned
// route, the mission re-evaluation with its target search, the stage test and the release of the
// reserve.
#include "ai/ai_cmd.h"

#include "data/setup.h"
#include "map/map.h"
#include "map/path.h"
#include "sim/sim_tick.h"

#include <algorithm>

namespace {
// Gives 0 to n - 1; n must not be zero.
int32_t Rand(int32_t n) { return ai_Random() % n; }

// A duration of at least one AI second, so that every timed stage ends.
int16_t Duration(int32_t d) { return int16_t(std::max(1, d)); }

int8_t ReplanBase(uint8_t side) { return ai_Commander().doctrine[side].replanBase; }

// A deadline of 0 means there is none. The test also holds once the deadline has passed, as the
// difference is then negative.
bool EndNear() {
  const int32_t end = sim_Deadline();
  return end != 0 && end - sim_BattleClock() <= 3000;
}

bool NoPoints(uint8_t side) { return ai_Commander().points.current[side] <= 0; }

// Hurry changes three decisions: the next mission, the weight of victory points in the target
// search and the commitment of the reserve.
bool Hurry(uint8_t side) { return NoPoints(side) || EndNear(); }

MapLocation BlockCentre(int c, int r) {
  MapLocation l;
  loc_InitBlockCentre(l, int8_t(c), int8_t(r));
  return l;
}

bool SameBlock(const MapLocation& a, const MapLocation& b) {
  return a.blockColumn == b.blockColumn && a.blockRow == b.blockRow;
}

// Missions of the first plan by row: groups 0..3.
constexpr uint8_t kMissionRows[8][4] = {
    {7, 10, 10, 10}, {7, 10, 10, 11}, {7, 10, 11, 10}, {7, 11, 10, 10},
    {7, 10, 11, 11}, {7, 11, 10, 11}, {7, 11, 11, 10}, {10, 11, 11, 11},
};

// A higher r leads to rows with more 11s. For the computer side, a replanBase of 4 gives r from 4
// to 7 and so rows 1 to 4.
int32_t MissionRow(int32_t r, bool computer) {
  if (computer) return r < 3 ? 0 : r <= 4 ? 1 : r == 5 ? 2 : r == 6 ? 3 : r == 7 ? 4 : r == 8 ? 5 : 7;
  return r < -2 ? 0 : r <= 2 ? 1 : r <= 4 ? 2 : r == 5 ? 3 : r == 6 ? 4 : r == 7 ? 5 : r == 8 ? 6 : 7;
}

// Needed beside ai_SetGroupMission, which rejects values above 8 and so cannot set a mission that
// is still to be issued.
void SetBareMission(CommanderGroup& g, uint8_t mission) {
  ai_ClearGroupMission(g);
  g.mission = mission;
}
}  // namespace

// The place of a block (its centre or one of the eight around it) with the lowest movement cost and
// exposure for the class, passable and below 5000; false when none.
bool ai_BestPlaceInBlock(int8_t column, int8_t row, MovementClass cls, MapLocation& out) {
  const BlockInfo* info = map_BlockInfoAt(column, row);
  if (!info || cls > 3) return false;
  // Place -1 is the valid centre, so -2 marks that nothing was found.
  int32_t best = 5000, bestPlace = -2;
  for (int place = -1; place < 8; ++place) {
    // Place -1 reads entry 1 and places 0 to 7 read entries 2 to 9.
    const int32_t cost = info->tileCost[place + 2][cls];
    if (cost == kImpassableCost) continue;
    const int32_t v = cost + info->exposure[place + 2][cls];
    if (v < best) best = v, bestPlace = place;
  }
  if (bestPlace == -2) return false;
  loc_InitFromBlock(out, column, row, int8_t(bestPlace), 5, nullptr);
  return true;
}

// The cursor points into the list that route owns, so the two must be dropped together.
void ai_ClearGroupMission(CommanderGroup& g) {
  g.mission = kNone;
  g.missionTarget.reset();
  g.route.reset();
  g.routeCursor = nullptr;
}

// With stage at kNone, the next ai_GroupStageStep picks the mission's opening stage.
void ai_ClearGroupStage(CommanderGroup& g) {
  g.stage = kNone;
  g.stageDuration = -1;
  g.stageLocation.reset();
  g.stageDone = 0;
  std::fill(std::begin(g.memberDone), std::end(g.memberDone), uint8_t(0));
}

// The old mission is cleared before the checks, so a bad number or a target off the map leaves the
// group with no mission at all. The target is copied; null means a mission without one.
void ai_SetGroupMission(CommanderGroup& g, int32_t mission, const MapLocation* target) {
  ai_ClearGroupMission(g);
  if (mission < 0 || mission > 8) return;
  if (target && !(target->tileX >= 0 && target->tileY >= 0 && target->tileX < g_blockColumns * 3 &&
                  target->tileY < g_blockRows * 3))
    return;
  g.mission = uint8_t(mission);
  if (target) g.missionTarget = std::make_unique<MapLocation>(*target);
}

// Works in two passes: a random row marks each group as active or held, then the side's current
// plan turns those marks into real missions.
void ai_FirstPlanMissions(uint8_t side) {
  AiCommander& k = ai_Commander();
  CommanderGroup* groups = k.groups[side];
  SetBareMission(groups[4], 3);
  const int32_t r = Rand(4) + ReplanBase(side);
  const uint8_t* row = kMissionRows[MissionRow(r, side == k.computerSide)];
  uint8_t* counters = k.groupCounters[side];
  std::fill(counters, counters + 3, uint8_t(0));
  for (int i = 0; i < 4; ++i) {
    SetBareMission(groups[i], row[i]);
    // This flag outlasts the mark in mission, which is overwritten below, and is how
    // ai_ReleaseReserve later finds the held groups.
    groups[i].heldBack = row[i] == kMissionHeldToIssue ? 1 : 0;
    ++counters[row[i] == 7 ? 0 : row[i] == kMissionToIssue ? 1 : 2];
  }
  const uint8_t plan = k.currentPlan[side];
  uint8_t active = 0, held = 0, special = kNone;
  // active goes to the groups marked for issue, held to those held back, and special to at most
  // one group.
  switch (plan) {
    case 5:
      active = 1, held = 1;
      break;
    case 7:
      active = 2, held = 1;
      break;
    case 8:
    case 9:
    case 10:
    case 11:
      active = 4, held = 0;
      break;
    case 12:
    case 14:
      active = 5, held = 0;
      break;
    case 13:
      active = 5, held = 0, special = 8;
      break;
    case 15:
      active = 5, held = 0, special = 4;
      break;
    case 16:
      active = 5, held = 0, special = 0;
      break;
    case 17:
      active = 4, held = 0, special = 4;
      break;
    default:
      active = 0, held = 1;
      break;
  }
  auto highest = [&](uint8_t mission) -> CommanderGroup* {
    for (int i = 3; i >= 0; --i)
      if (groups[i].mission == mission) return &groups[i];
    return nullptr;
  };
  // Moves the group from the held count to the active one, keeping the counters in step with
  // heldBack.
  auto release = [&](CommanderGroup* g) {
    g->heldBack = 0;
    if (counters[2]) --counters[2];
    ++counters[1];
  };
  int activeCount = 0;
  for (int i = 0; i < 4; ++i) activeCount += groups[i].mission == kMissionToIssue;
  // With two or more active groups, one of them takes the special mission; with fewer, a held
  // group is released for it. Plan 14 only does the latter, with mission 5. Under plan 13 with
  // group 1 active and groups 2 and 3 held, group 3 is released and gets 8, group 1 gets 5 and
  // group 2 gets 0.
  if (special != kNone || plan == 14) {
    CommanderGroup* one = nullptr;
    if (activeCount >= 2 && plan != 14) {
      one = highest(kMissionToIssue);
    } else if (activeCount < 2 && (one = highest(kMissionHeldToIssue))) {
      release(one);
    }
    if (one) SetBareMission(*one, plan == 14 ? 5 : special);
  }
  // Runs after the special choice, which searches for the marks replaced here.
  for (int i = 0; i < 4; ++i) {
    if (groups[i].mission == kMissionToIssue)
      SetBareMission(groups[i], active);
    else if (groups[i].mission == kMissionHeldToIssue)
      SetBareMission(groups[i], held);
  }
  for (CommanderGroup& g : k.groups[side]) ai_AssignGroupRoles(g);
}

// Returns kNone for missions it has no successor for, such as 3 and 7, but in a hurry every
// mission gets one.
uint8_t ai_NextMission(uint8_t side, const CommanderGroup& g) {
  const uint8_t m = g.mission;
  if (Hurry(side)) return m <= 3 ? 6 : 4;
  const AiCommander& k = ai_Commander();
  const int32_t P = k.currentPosture[side] <= 4 ? k.currentPosture[side] : 0;
  // A higher posture raises u and aggression lowers it. Posture 2 with aggression 3 gives 3 to 10,
  // so mission 0 turns to 6 for draws 0 to 2 and stays 0 for the rest.
  const int32_t u = Rand(8) + 3 * P - k.doctrine[side].aggression;
  switch (m) {
    case 0:
    case 2:
    case 8:
      return u > 5 ? 0 : 6;
    case 1:
      return u <= 0 ? 6 : ai_GroupExposed(g) ? 0 : 1;
    case 4:
    case 5:
      // At posture 0 only a draw of 3 leads to 6; from posture 3 on, each draw does.
      return Rand(4) + P > 2 ? 6 : 4;
    case 6:
      return 6;
    case kMissionToIssue:
    case kMissionReleased:
      return u <= 0 ? 4 : u > 10 ? 0 : 6;
    default:
      return kNone;
  }
}

// Scores the blocks around the centre, lowest cost winning, and then looks for a usable place in
// the best one. False means the group gets no target, either because its own block won or because
// no place was found.
bool ai_MissionTargetSearch(uint8_t side, const CommanderGroup& g, int32_t m, MapLocation& out) {
  if (!loc_IsOnBlockGrid(g.centre)) return false;
  const bool F = Hurry(side);
  int16_t radius;
  int32_t areaDivisor, distanceWeight, sameTerm, behindTerm, victoryDivisor;
  if (m == 0 || m == 1) {
    // Missions 0 and 1 look only 2 blocks out and favour the block they are in.
    radius = 2, areaDivisor = 5, distanceWeight = 5, sameTerm = -25, behindTerm = 0, victoryDivisor = F ? 3 : 8;
  } else if (m == 4 || m == 6) {
    // Missions 4 and 6 look 6 blocks out, with their own block and those behind made costly so
    // that the group moves forward.
    radius = 6, areaDivisor = 10, distanceWeight = 1, sameTerm = 100, behindTerm = 25, victoryDivisor = F ? 1 : 3;
  } else {
    return false;
  }
  const AiCommander& k = ai_Commander();
  const int8_t heading = int8_t(k.heading[side]);
  const BlockRect rect = map_BlockRect(g.centre, radius);
  int32_t best = 5000;
  int bc = -1, br = -1;
  for (int c = rect.columnMin; c <= rect.columnMax; ++c)
    for (int r = rect.rowMin; r <= rect.rowMax; ++r) {
      const MapLocation b = BlockCentre(c, r);
      // For mission 6, exposure 200, 30 victory points and distance 4 give 20 - 10 + 4 = 14. In a
      // hurry the points count in full and the cost falls to -6.
      int32_t cost = map_AreaExposure(b) / areaDivisor - loc_VictoryPointsByOwner(b, 1, int8_t(side)) / victoryDivisor +
                     loc_BlockDistance(b, g.centre) * distanceWeight;
      if (SameBlock(b, g.centre)) cost += sameTerm;
      if (loc_OtherIsStraightBehind(g.centre, b, heading)) cost += behindTerm;
      // Blocks that another of groups 1 to 3 already aims for cost 50 more, which spreads the
      // groups out.
      for (int i = 1; i <= 3; ++i) {
        const CommanderGroup& o = k.groups[side][i];
        if (&o != &g && o.missionTarget && o.missionTarget->blockColumn == c && o.missionTarget->blockRow == r)
          cost += 50;
      }
      if (cost < best) best = cost, bc = c, br = r;
    }
  if (bc < 0 || (bc == g.centre.blockColumn && br == g.centre.blockRow)) return false;
  return ai_BestPlaceInBlock(int8_t(bc), int8_t(br), ai_GroupMovementClass(g), out);
}

void ai_ReevaluateMission(uint8_t side, CommanderGroup& g) {
  // Chosen before anything is cleared, since the choice depends on the current mission. If there
  // is no successor, the group keeps its mission, its stage and its reevaluate flag.
  const uint8_t next = ai_NextMission(side, g);
  if (next > 8) return;
  ai_ClearGroupMission(g);
  g.reevaluate = 0;
  ai_ClearGroupStage(g);
  MapLocation target;
  const bool found = ai_MissionTargetSearch(side, g, next, target);
  ai_SetGroupMission(g, next, found ? &target : nullptr);
}

// Sets the next stageLocation on the way to the target, finding the route on the first call and
// following it on later ones. On failure it overwrites the stage, so callers set theirs before
// calling.
void ai_AdvanceGroup(uint8_t side, CommanderGroup& g) {
  if (!g.missionTarget || !loc_IsOnBlockGrid(*g.missionTarget) || g.mission == 3 || g.mission == 7 || g.mission > 8)
    return;
  MapLocation& target = *g.missionTarget;
  if (!g.route) {
    // Without a centre there is nowhere to start from: the advance fails at once.
    const bool placed = loc_IsOnBlockGrid(g.centre);
    MapLocation* route = placed ? path_FindRoute(g.centre, target, side, 1, 2) : nullptr;
    // The target is a reference to the mission's own, so each step toward the centre moves the
    // mission target for good until a route exists or the two are within one block.
    while (!route && placed && !loc_WithinBlocks(g.centre, target, 1)) {
      if (loc_StepTileToward(target, g.centre) == 255) break;
      route = path_FindRoute(g.centre, target, side, 1, 2);
    }
    if (!route) {
      // A failed advance becomes a wait in stage 0 of 1 to 6 AI seconds.
      g.stage = 0;
      g.stageDuration = Duration(6 - Rand(6));
      g.route.reset();
      g.routeCursor = nullptr;
      g.stageLocation.reset();
      std::fill(std::begin(g.memberDone), std::end(g.memberDone), uint8_t(0));
      return;
    }
    g.route.reset(route);
    g.routeCursor = route;
  }
  // The cursor only moves forward, past waypoints within 4 tiles of the centre, so the group is
  // not sent back to one it has passed.
  MapLocation* p = g.routeCursor ? g.routeCursor : g.route.get();
  while (p->next && !(p->tileIndex == target.tileIndex) && loc_TileDistance(*p, g.centre) <= 4) p = p->next;
  g.routeCursor = p;
  g.stageLocation = std::make_unique<MapLocation>(p->next ? *p : target);
  // A waypoint more than 4 tiles off is replaced by a single block step from the centre, which
  // keeps each stage short. The node is overwritten in place, so its link is saved first and put
  // back to keep the rest of the route.
  if (loc_TileDistance(*g.stageLocation, g.centre) > 4) {
    MapLocation* next = p->next;
    p->next = nullptr;
    loc_CopyValue(*p, g.centre);
    loc_StepBlockToward(*p, *g.stageLocation);
    p->next = next;
    *g.stageLocation = *p;
  }
  // The stage ends after 6 seconds even if some members have not arrived, and the next step
  // measures from the new centre.
  g.stageDuration = 6;
}

bool ai_GroupStageStep(uint8_t side, CommanderGroup& g) {
  const int32_t b = ReplanBase(side);
  const uint8_t m = g.mission;
  if (m > 8) return false;  // nothing to carry out
  const bool target = g.missionTarget != nullptr;
  // -1 means untimed; the branches below set a duration where the stage should run out by itself.
  g.stageDuration = -1;
  if (g.stage > 8) {
    switch (m) {
      case 0:
      case 1:
      case 8:
        if (target) {
          g.stage = 4;
          ai_AdvanceGroup(side, g);
        } else {
          g.stage = m == 8 ? 0 : m;
          // With a replanBase of 2 this gives 27 to 32 seconds.
          g.stageDuration = Duration(4 * b + 24 - Rand(6));
        }
        break;
      case 2:
      case 3:
      case 7:
        g.stage = m;
        break;
      default:  // 4, 5, 6
        if (target) {
          g.stage = m;
          ai_AdvanceGroup(side, g);
        } else {
          g.stage = 0;
          g.stageDuration = Duration((m == 6 ? 2 * b + 12 : b + 6) - Rand(6));
        }
        break;
    }
    g.stageStart = ai_Second();
    return true;
  }
  switch (m) {
    case 0:
    case 1:
      // The holding stage has run its course, so the group asks for a new mission.
      if (g.stage == m) {
        g.reevaluate = 1;
      } else if (target) {
        ai_AdvanceGroup(side, g);
      } else {
        g.stage = m;
        g.stageDuration = Duration(4 * b + 24 - Rand(6));
      }
      break;
    case 2:
    case 4:
    case 5:
      if (g.stage == 0) {
        g.reevaluate = 1;
      } else if (target) {
        ai_AdvanceGroup(side, g);
      } else {
        g.stage = 0;
        g.stageDuration = Duration((m == 2 ? 4 * b + 24 : b + 6) - Rand(6));
      }
      break;
    case 6:
      if (g.stage == 0) {
        g.reevaluate = 1;
      } else if (ai_GroupRecentlyActive(g) || !target) {
        g.stage = 0;
        g.stageDuration = Duration(b + 6 - Rand(6));
      } else {
        ai_AdvanceGroup(side, g);
      }
      break;
    case 8:
      if (g.stage == 0) {
        g.reevaluate = 1;
      } else {
        g.stage = 2;
        // The home block's centre tile: a target is stepped tile by tile, so it must carry a tile.
        g.missionTarget = std::make_unique<MapLocation>();
        loc_InitFromBlock(*g.missionTarget, g.home.blockColumn, g.home.blockRow, -1, 5, nullptr);
        // The old route led to the former target; kept, it would be followed instead of one to the
        // home block.
        g.route.reset();
        g.routeCursor = nullptr;
        g.stageLocation.reset();
      }
      break;
    default:  // 3, 7
      break;
  }
  // Old marks would let ai_TestGroupStage end the new stage at once.
  g.stageDone = 0;
  std::fill(std::begin(g.memberDone), std::end(g.memberDone), uint8_t(0));
  g.stageStart = ai_Second();
  return true;
}

uint8_t ai_UpdateGroups(uint8_t side) {
  const AiCommander& k = ai_Commander();
  if (side > 1 || side != k.computerSide) return 0;
  uint8_t worked = 0;
  for (CommanderGroup& g : ai_Commander().groups[side]) {
    if (!ai_GroupHasCohesiveMember(g)) continue;
    const uint8_t m = g.mission;
    // The stage step comes first because it may raise reevaluate, which is then served in the same
    // pass. Missions not yet issued have no stages to step.
    if (m != kMissionToIssue && m != kMissionHeldToIssue && m != kMissionReleased && (g.stageDone || g.stage > 8))
      worked |= ai_GroupStageStep(side, g) ? 1 : 0;
    if (g.reevaluate || g.mission > 8) {
      const uint8_t before = g.mission;
      ai_ReevaluateMission(side, g);
      // A group whose mission stays unissued (held back) is not work done.
      if (g.mission != before || g.mission <= 8) worked = 1;
    }
  }
  return worked;
}

// A stage ends when its time is up, when fire breaks off certain stages, or when the cohesive
// members have all arrived. It only sets stageDone; ai_UpdateGroups acts on it.
void ai_TestGroupStage(CommanderGroup& g) {
  if (g.stage > 8 || g.stageDone) return;
  const int16_t now = ai_Second();
  const uint8_t m = g.mission, s = g.stage;
  // Started at second 100 with duration 6, the stage ends at 106.
  bool done = g.stageDuration >= 0 && now - g.stageStart >= g.stageDuration;
  if (!done && ((m == 2 && s == 2) || (m == 8 && (s == 8 || s == 4)) || (m == 6 && s == 4)))
    done = ai_GroupRecentlyActive(g);
  if (!done) {
    // Members without cohesion are passed over and do not hold the stage up. With no cohesive
    // member at all, the value stays false and the stage does not end this way.
    bool all = false;
    for (int i = 0; i < g.memberCount; ++i) {
      if (!g.members[i] || !g.members[i]->cohesive) continue;
      all = true;
      if (!g.memberDone[i]) {
        all = false;
        break;
      }
    }
    done = all;
  }
  if (done) g.stageDone = 1;
}

void ai_CommanderPassStep() {
  const AiCommander& k = ai_Commander();
  if (k.computerSide > 1) return;
  for (CommanderGroup& g : ai_Commander().groups[k.computerSide]) {
    if (!ai_GroupHasCohesiveMember(g)) continue;
    // Route steps and target searches measure from this centre, so it must follow the members.
    ai_RefreshGroupCentre(g);
    ai_TestGroupStage(g);
  }
}

void ai_MarkGroupsForReevaluation() {
  AiCommander& k = ai_Commander();
  if (k.computerSide > 1) return;
  for (int i = 0; i < 4; ++i) {
    CommanderGroup& g = k.groups[k.computerSide][i];
    // Held groups wait for ai_ReleaseReserve, and mission 7 is left as it is.
    if (ai_GroupHasCohesiveMember(g) && !g.heldBack && g.mission != 7) g.reevaluate = 1;
  }
}

void ai_CommanderEndPhase(int32_t) { ai_MarkGroupsForReevaluation(); }

bool ai_ReserveCommitmentDue(uint8_t side) {
  const AiCommander& k = ai_Commander();
  if (side > 1 || k.reserveCommitted[side]) return false;
  if (Hurry(side)) return true;
  const int32_t b = ReplanBase(side);
  const int32_t q = ai_SideLossScore(side) / -5;
  // d is in thousandths of the battle's length. A replanBase of 2, a loss score of 10 and an
  // unchanged posture give 350 - 50 = 300, so with T at 18000 the reserve waits until 5400. A
  // changed posture brings that forward to 3600.
  const int32_t d = (b + 12) * 25 - (k.currentPosture[side] != k.startPosture[side] ? 100 : 0) + 25 * q;
  const GameSetup* setup = game_Setup();
  const int32_t T = setup && setup->ruleFlags[kRuleEndTimer] ? setup->timeLimit : 18000;
  if (sim_BattleClock() <= int64_t(d) * T / 1000) return false;
  // Being due is still a matter of chance on each call: 26 in 100 with a replanBase of 2, and none
  // from 15 up.
  return Rand(100) < (15 - b) * 2;
}

// Setting reserveCommitted makes ai_ReserveCommitmentDue return false from then on, so the release
// happens once.
void ai_ReleaseReserve(uint8_t side) {
  AiCommander& k = ai_Commander();
  if (side > 1) return;
  k.reserveCommitted[side] = 1;
  for (CommanderGroup& g : k.groups[side]) {
    if (!g.heldBack) continue;
    g.heldBack = 0;
    ai_ClearGroupMission(g);
    // This interim mission has no stages; the reevaluate flag lets ai_UpdateGroups replace it with
    // a real one.
    g.mission = kMissionReleased;
    g.reevaluate = 1;
    if (k.groupCounters[side][2]) --k.groupCounters[side][2];
    ++k.groupCounters[side][1];
  }
}
