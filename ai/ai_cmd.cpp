// The computer commander's record: reset and battle set-up, the force tallies, the posture evaluation,
// the periodic update with its victory-point watch and leading side, and the cease-fire decisions.
#include "ai/ai_cmd.h"

#include "ai/ai_deploy.h"
#include "ai/ai_start.h"
#include "data/bgroup.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/instance.h"
#include "data/setup.h"
#include "sim/sim.h"
#include "sim/sim_end.h"
#include "sim/sim_tick.h"
#include "sim/team_state.h"

#include <algorithm>

namespace {
// One record serves both sides. Its per-side arrays are indexed by side 0 or 1, and kNone marks a
// value not set.
AiCommander g_commander;

// Initial posture by [side][own category][enemy category].
constexpr uint8_t kDoctrinePosture[2][6][6] = {
    {{0, 1, 0, 0, 0, 1},
     {1, 0, 0, 0, 1, 3},
     {1, 2, 1, 1, 3, 3},
     {1, 1, 1, 1, 1, 3},
     {1, 1, 0, 0, 0, 1},
     {0, 0, 0, 0, 0, 1}},
    {{1, 2, 0, 0, 1, 1},
     {1, 2, 0, 0, 1, 3},
     {3, 2, 1, 1, 3, 4},
     {3, 3, 0, 1, 1, 4},
     {2, 1, 0, 1, 1, 3},
     {1, 1, 1, 1, 1, 2}},
};

// Also the gate for computerSide, which holds kNone when the computer plays neither side.
bool IsSide(int32_t s) { return s == 0 || s == 1; }

// Both counts are zeroed first, so callers get defined values even without a current game.
void CountPoints(int32_t& side0, int32_t& side1) {
  side0 = side1 = 0;
  if (GameRecord* record = game_Current()) sim_CountVictoryLocationPoints(*record, 0, &side0, &side1);
}

// Accepts any index, including the -1 that BattleGroupIndexOf gives without a game, and answers
// null for those out of range.
const BattleGroup* GroupAt(int32_t index) {
  const GameRecord* record = game_Current();
  if (!record || index < 0 || size_t(index) >= record->groups.size()) return nullptr;
  return record->groups[size_t(index)].get();
}

const BattleGroupType* TypeOfGroup(int32_t index) {
  const BattleGroup* g = GroupAt(index);
  return g ? bg_Type(g->typeRow) : nullptr;
}

int32_t CurrentGameKind() {
  const GameSetup* s = game_Setup();
  return s ? s->gameKind : 0;
}

// The battle group index of a side: the side itself in single battles and the tutorial, else the
// group the side selected for the current battle.
int32_t BattleGroupIndexOf(uint8_t side) {
  const int32_t kind = CurrentGameKind();
  if (kind == 1 || kind == 4) return side;
  const GameRecord* record = game_Current();
  return record ? record->selectedGroup[side] : -1;
}

// The result stays in 0..5, which the posture table relies on for both of its category indexes.
int32_t Category(int32_t groupIndex) {
  const BattleGroupType* t = TypeOfGroup(groupIndex);
  // An unknown category reads as category 0.
  return t && t->groupKind >= 0 && t->groupKind <= 5 ? t->groupKind : 0;
}

// (start - now) x 100 / start, 0 when nothing was there at the start.
int32_t LossPercent(int32_t start, int32_t now) { return start > 0 ? (start - now) * 100 / start : 0; }

bool Ahead(int32_t side) { return g_commander.leadingSide == side; }

// Whole percent, rounded down: 3 of 8 points give 37, and 1 of 200 gives 0.
int32_t Share(uint8_t side) {
  const VictoryPointTracker& p = g_commander.points;
  return p.total > 0 ? int16_t(p.current[side] * 100 / p.total) : 0;
}

bool OtherAsked(uint8_t side) {
  const GameRecord* record = game_Current();
  // The side is checked before 1 - side is used as an index.
  return record && side < 2 && record->ceaseFire[1 - side] == 1;
}

// The other side's defeat already stands in the battle result.
bool OtherLost(uint8_t side) {
  const GameRecord* record = game_Current();
  return record && record->resultCode == (side == 0 ? kResultSide1Surrendered : kResultSide0Surrendered);
}

bool RuleOn(int32_t rule) {
  const GameSetup* s = game_Setup();
  return s && s->ruleFlags[rule] != 0;
}

// The computer side agrees when the other side asks after a quiet spell of the points.
bool QuietPoints() {
  // With the last change at second 100 the spell counts as quiet from second 131. A change time
  // that is negative or later than now never counts.
  const int16_t now = ai_Second(), change = g_commander.points.changeSecond;
  return !RuleOn(kRuleEndTimer) && CurrentGameKind() == 1 && change >= 0 && change <= now && now - change > 30;
}
}  // namespace

AiCommander& ai_Commander() { return g_commander; }

void ai_ResetCommander() {
  ai_ResetAllGroups();
  AiCommander& k = g_commander;
  k.computerSide = kNone;
  // 2 is no valid side; it goes with a computerSide of kNone.
  k.otherSide = 2;
  k.leadingSide = kNone;
  for (int s = 0; s < 2; ++s) {
    k.initialPosture[s] = k.currentPosture[s] = k.startPosture[s] = k.lowestPosture[s] = kNone;
    k.currentPlan[s] = kNone;
    k.entryPoint[s] = kNone;
    k.doctrine[s] = SideDoctrine();
    k.battleGroupIndex[s] = -1;
    k.startTally[s] = ForceTally();
    k.currentTally[s] = ForceTally();
    k.approachFacing[s] = k.heading[s] = kNone;
  }
  k.deploymentByte = kNone;
  k.points = VictoryPointTracker();
  for (MapLocation& l : k.zoneReference) loc_Init(l);
  k.ceaseFireState = k.previousCeaseFireState = kNone;
  for (SupportRecord& s : k.support) s = SupportRecord();
  k.replanPeriod = 1000;
}

// The stamp makes this a once-a-second job: a second call on the same tally within one second
// returns at once. Only the second is compared, not the side, so each side needs its own tally.
void ai_RefreshTally(ForceTally& t, uint8_t side) {
  const int16_t now = ai_Second();
  if (t.second == now) return;
  const int16_t second = now;
  t = ForceTally();
  t.side = side;
  int32_t ratingSum = 0;
  for (AiTeam* a = ai_FirstSideRealTeam(side); a; a = a->nextSideReal) {
    ++t.teams;
    // A team written off still counts in teams but adds nothing to members, strengths, classes or
    // commanders.
    if (a->flags & (kTeamCrewMismatch | kTeamFixed)) continue;  // written off
    t.members += a->members;
    if (a->cohesive == 1) {
      ++t.cohesiveTeams;
      ratingSum += a->rating;
    }
    if (a->movementClass < 4) ++t.byClass[a->movementClass];
    if (a->type >= 17 && a->type <= 19) ++t.commanders;
    t.firstStrength += ai_TeamStrength(a);
    t.secondStrength += ai_TeamSecondStrength(a);
  }
  // The mean covers cohesive teams only and rounds down, so ratings 70 and 75 give 72; the test
  // avoids dividing by zero.
  t.meanRating = t.cohesiveTeams ? ratingSum / t.cohesiveTeams : 0;
  t.sideCohesion = team_ComputeSideCohesion(side);
  t.second = second;
}

// Averages the loss of members and the loss of strength since the start tally. Members falling
// from 40 to 30 (25) and mean strength from 200 to 100 (50) give 37. A side that has grown gets a
// negative loss.
int32_t ai_SideLossScore(uint8_t side) {
  if (side > 1) return 0;
  const ForceTally &a = g_commander.startTally[side], &b = g_commander.currentTally[side];
  const int32_t memberLoss = LossPercent(a.members, b.members);
  const int32_t strengthLoss =
      LossPercent((a.firstStrength + a.secondStrength) / 2, (b.firstStrength + b.secondStrength) / 2);
  return (strengthLoss + memberLoss) / 2;
}

// The order matters: the posture evaluation at the end reads the tallies, the initial postures,
// the entry points, the group indexes and the doctrines, so all of these are filled first.
void ai_CommanderInit() {
  AiCommander& k = g_commander;
  const GameSetup* setup = game_Setup();
  // The computer plays the side the local player does not, outside network games.
  k.computerSide = setup && !setup->network && setup->localSide <= 1 ? uint8_t(1 - setup->localSide) : kNone;
  k.otherSide = k.computerSide == kNone ? 2 : uint8_t(1 - k.computerSide);
  k.leadingSide = kNone;
  const int16_t now = ai_Second();
  int32_t p0, p1;
  CountPoints(p0, p1);
  // Start and current begin equal; later changes are measured against the start values.
  k.points.start[0] = k.points.current[0] = p0;
  k.points.start[1] = k.points.current[1] = p1;
  k.points.change[0] = k.points.change[1] = 0;
  k.points.total = p0 + p1;
  k.points.checkSecond = k.points.changeSecond = now;
  if (const GameRecord* record = game_Current()) {
    k.deploymentByte = record->battle.map_state;
    for (int s = 0; s < 2; ++s) k.entryPoint[s] = record->battle.entry_point[s];
  }
  for (uint8_t s = 0; s < 2; ++s) {
    // A stamp one second off keeps the refresh from taking the tally as already up to date.
    k.startTally[s].second = int16_t(now - 1);
    ai_RefreshTally(k.startTally[s], s);
    // The copy carries the stamp too, so an update within this same second keeps it as it is.
    k.currentTally[s] = k.startTally[s];
  }
  // The value map sets the zone references and the sides' headings and approach facings.
  ai_BuildDeployMap();
  for (int s = 0; s < 2; ++s) {
    // The categories come from the groups the battle will be fought with (set below).
    const int32_t own = Category(BattleGroupIndexOf(uint8_t(s))), enemy = Category(BattleGroupIndexOf(uint8_t(1 - s)));
    // Own category 2 against enemy category 5 gives posture 3 for side 0 and 4 for side 1.
    k.initialPosture[s] = kDoctrinePosture[s][own][enemy];
  }
  ai_RefreshSectorStats(k.computerSide == kNone ? 0 : k.computerSide);
  ai_FormCommanderGroups(0);
  ai_FormCommanderGroups(1);
  for (uint8_t s = 0; s < 2; ++s) {
    k.battleGroupIndex[s] = BattleGroupIndexOf(s);
    SideDoctrine& d = k.doctrine[s];
    // A side whose group type cannot be found keeps these defaults.
    d = SideDoctrine();
    if (const BattleGroupType* t = TypeOfGroup(k.battleGroupIndex[s])) {
      d.byteA = t->commander[0];
      d.replanBase = t->commander[1];
      d.aggression = t->commander[2];
      d.planLatitude = t->commander[3];
    }
    ai_DrawAllowedPlans(d);
    // With no plan set, the posture evaluation makes a first plan choice instead of a replan.
    k.currentPlan[s] = kNone;
    const uint8_t posture = ai_CommanderPosture(s, 1);
    k.currentPosture[s] = k.startPosture[s] = k.lowestPosture[s] = posture;
  }
  if (k.computerSide == kNone) {
    k.replanPeriod = 1000;
  } else {
    // The draw spreads the period a little: a base of 20 with a remainder of 4 gives 20 - 4 + 30 =
    // 46 seconds.
    const int32_t period = k.doctrine[k.computerSide].replanBase - ai_Random() % 7 + 30;
    k.replanPeriod = int16_t(std::max(1, period));  // a period of 0 or less would never come round
  }
  k.ceaseFireState = k.previousCeaseFireState = 0;
  for (int i = 0; i < 3; ++i) {
    // Kind 2 can be used from the start, while kinds 0 and 1 wait until their arrival is reported.
    k.support[i].available = k.support[i].ready = i == 2 ? 1 : 0;
    k.support[i].second = now;
  }
}

// Sums the side's situation into E, where a higher value leads to a lower posture number, then
// moves at most one step from the current posture. With first set it starts from the initial
// posture and may be shifted further by the entry points. It also stores the posture and chooses
// or changes the plan, so it is more than a query.
uint8_t ai_CommanderPosture(int32_t side, uint8_t first) {
  if (!IsSide(side)) return kNone;
  AiCommander& k = g_commander;
  const uint8_t S = uint8_t(side), O = uint8_t(1 - side);
  if (first) k.currentPosture[S] = k.initialPosture[S];
  const ForceTally &s = k.currentTally[S], &o = k.currentTally[O];
  const ForceTally& s0 = k.startTally[S];
  int32_t E = k.doctrine[S].aggression;
  const int32_t kind = CurrentGameKind();
  if (kind == 1 || kind == 4) {
    E += 5;
  } else if (const BattleGroup* g = GroupAt(k.battleGroupIndex[S]); g && g->supplyLevel >= 3) {
    // The fill percentage counts in tenths less two: 80 percent adds 6, while 10 percent takes
    // away 1.
    const GameRecord* record = game_Current();
    if (record && g->forcePool >= 0 && size_t(g->forcePool) < record->pools.size() &&
        record->pools[size_t(g->forcePool)])
      E += fp_FillPercent(*record->pools[size_t(g->forcePool)]) / 10 - 2;
  }
  // Each side's first strength is set against the other's second strength, capped at 10; without
  // an opposing second strength the first strength itself is used. With 60 against 15 and 30
  // against 20 the ratios are 4 and 1, so E gains 3.
  const int32_t r1 = std::min(10, o.secondStrength ? s.firstStrength / o.secondStrength : s.firstStrength);
  const int32_t r2 = std::min(10, s.secondStrength ? o.firstStrength / s.secondStrength : o.firstStrength);
  E += r1 - r2;
  if (o.firstStrength < 3 * s.firstStrength)
    E += 2;
  else if (s.firstStrength < 3 * o.firstStrength)
    E -= 2;
  if (Ahead(S)) E += 2;
  if (Ahead(O)) E -= 2;
  // Own losses weigh twice as much as the enemy's. An own score of 37 takes off 3 and an enemy
  // score of 50 adds 2; the division drops the remainder, so an own score below 10 changes
  // nothing.
  E += ai_SideLossScore(S) / -10;
  E += ai_SideLossScore(O) / 20;
  if (s.commanders == 0) E -= 3;
  // An empty class counts against the side only if it had such teams at the start.
  if (s.byClass[0] == 0 && s0.byClass[0] > 0) E -= 2;
  if (s.byClass[1] == 0 && s0.byClass[1] > 0) E -= 2;
  // Class 1 teams facing an enemy with nothing left in classes 1, 2 and 3 earn 4; the next line is
  // the mirror case.
  if (s.byClass[1] > 0 && o.byClass[1] == 0 && o.byClass[3] == 0 && o.byClass[2] == 0) E += 4;
  if (o.byClass[1] > 0 && s.byClass[1] == 0 && s.byClass[3] == 0 && s.byClass[2] == 0) E -= 4;
  // Read before the new posture is stored, so that the comparison further down can tell whether it
  // changed.
  const uint8_t P = k.currentPosture[S];
  uint8_t n;
  // The limits for leaving and returning differ, which stops the posture flickering. At E = 7 a
  // side in posture 0 stays there, and a side in posture 1 also stays, because it needs 10 to
  // reach 0.
  switch (P) {
    case 0:
      n = E > 5 ? 0 : 1;
      break;
    case 1:
      n = E >= 10 ? 0 : E > 0 ? 1 : 2;
      break;
    case 2:
      n = E >= 5 ? 1 : E > -5 ? 2 : 3;
      break;
    case 3:
      n = E >= 0 ? 2 : E > -10 ? 3 : 4;
      break;
    case 4:
      n = E < -5 ? 4 : 3;
      break;
    default:
      n = kNone;
      break;
  }
  if (first) {
    // At set-up a side with an entry point starts no higher than 2, and a side without one, facing
    // an enemy that has one, starts no lower than 3. If neither has one the posture stands.
    if (k.entryPoint[S] != kNone && (n == 3 || n == 4))
      n = 2;
    else if (k.entryPoint[S] == kNone && k.entryPoint[O] != kNone && n <= 2)
      n = 3;
  }
  // The plan is chosen for the new posture, which its geometry reads as the current one.
  k.currentPosture[S] = n;
  if (k.currentPlan[S] == kNone)
    ai_FirstPlanChoice(S, O, n);
  else if (n != P)
    ai_Replan(S, O, n);
  k.lowestPosture[S] = std::min(k.lowestPosture[S], n);
  return n;
}

// The state climbs from 0 through 1 to 2 by at most one step a call and can fall back only from 1
// to 0. A cohesion of 50 therefore needs two calls to reach 2. State 3 is set directly once no
// cohesive team is left.
void ai_UpdateCeaseFireState() {
  AiCommander& k = g_commander;
  const uint8_t S = k.computerSide;
  if (!IsSide(S)) return;
  const int32_t K = k.currentTally[S].sideCohesion;
  const bool hasPoints = k.points.total > 0 && Share(S) > 0;
  const uint8_t P = k.currentPosture[S];
  const bool defending = P == 3 || P == 4;
  // Tested first, so a battle the other side has already lost holds state 2 even when this side
  // has no cohesive team.
  if (OtherLost(S)) {
    k.ceaseFireState = 2;
  } else if (k.currentTally[S].cohesiveTeams == 0) {
    k.ceaseFireState = 3;
  } else if (k.ceaseFireState == 0) {
    // At cohesion 250 a side in posture 2 stays in state 0, while one in posture 3 moves to state
    // 1. A side that began in posture 0 to 2 and now defends moves at any cohesion, provided it
    // holds points.
    if (hasPoints && (K < 204 || (defending && K < 306) || (defending && k.startPosture[S] <= 2))) k.ceaseFireState = 1;
  } else if (k.ceaseFireState == 1) {
    if (!hasPoints)
      k.ceaseFireState = 0;
    else if (K < 102 || (defending && K < 204))
      k.ceaseFireState = 2;
  }
}

// Only state 3 gets through, and a request already made by the other side holds the capture back.
void ai_SurrenderTest() {
  const AiCommander& k = g_commander;
  const uint8_t S = k.computerSide;
  if (!IsSide(S) || k.ceaseFireState != 3 || RuleOn(kRuleEndMorale) || OtherLost(S) || OtherAsked(S)) return;
  if (GameRecord* record = game_Current()) sim_CaptureSide(*record, S, true);
}

// Runs from facts to decisions: points and tallies first, then the leading side, the posture, the
// cease-fire state and last the periodic re-evaluation. Each stage reads what the earlier ones
// stored.
void ai_CommanderUpdate() {
  AiCommander& k = g_commander;
  const int16_t now = ai_Second();
  VictoryPointTracker& p = k.points;
  // The points are counted once a second, however often the update is called.
  if (p.checkSecond != now) {
    p.checkSecond = now;
    int32_t c[2];
    CountPoints(c[0], c[1]);
    // While a location is uncontested the counts fall short of the total; they are not taken then.
    if (c[0] + c[1] == p.total)
      for (int s = 0; s < 2; ++s)
        if (c[s] != p.current[s]) {
          p.current[s] = c[s];
          p.change[s] = c[s] - p.start[s];
          p.changeSecond = now;
        }
  }
  ai_RefreshTally(k.currentTally[0], 0);
  ai_RefreshTally(k.currentTally[1], 1);
  int32_t score[2];
  // The point share is scaled to 0..512 and added to the cohesion: 6 of 8 points and cohesion 200
  // make 584. Equal scores leave no leading side.
  for (int s = 0; s < 2; ++s)
    score[s] = (p.total > 0 ? p.current[s] * 512 / p.total : 0) + k.currentTally[s].sideCohesion;
  k.leadingSide = score[0] > score[1] ? 0 : score[1] > score[0] ? 1 : kNone;
  // The wait runs from the second stored at set-up, not from the arrival. Set up at second 100,
  // support can be ready from 111; support arriving at 200 is ready on the next update.
  for (SupportRecord& r : k.support)
    if (r.available && !r.ready && r.second + 10 < now) r.ready = 1;
  const uint8_t S = k.computerSide;
  // Without a computer side the points, tallies and leading side above are still kept current;
  // only the decisions are skipped.
  if (!IsSide(S)) return;
  k.currentPosture[S] = ai_CommanderPosture(S, 0);
  if (!k.reserveCommitted[S] && ai_ReserveCommitmentDue(S)) ai_ReleaseReserve(S);
  ai_UpdateCeaseFireState();
  // States 2 and 3 suffice alone. Below that the other side must have asked, and this side must be
  // in state 1, see quiet points or hold every point.
  const bool applies =
      k.ceaseFireState >= 2 || (OtherAsked(S) && (k.ceaseFireState == 1 || QuietPoints() ||
                                                  (p.total > 0 && p.current[S] * 100 / p.total >= 100)));
  if (applies) {
    ai_SurrenderTest();
    // On entering state 2 or 3 the request goes out once, as the next update finds the previous
    // state at 2 or more. In state 0 or 1 it is repeated at each update while the conditions hold.
    if (k.previousCeaseFireState < 2) {
      sim_SetCeaseFireRequest(S, 1);
      sim_ShowCeaseFireMessage(S, S == 0 ? 2 : 1);
    }
  }
  k.previousCeaseFireState = k.ceaseFireState;
  // Due in each second that is a multiple of the period: with 46, at seconds 46, 92 and 138. The
  // period must not be 0, which would divide by zero.
  if (k.replanPeriod > 0 && now % k.replanPeriod == 0) ai_MarkGroupsForReevaluation();
}

uint8_t ai_CommanderAnswerCeaseFire() {
  const AiCommander& k = g_commander;
  const uint8_t S = k.computerSide;
  if (!IsSide(S)) return 0;
  bool accept = false;
  // After a reset the state is kNone, which must not pass as a state of 2 or more.
  if (k.ceaseFireState >= 2 && k.ceaseFireState != kNone)
    accept = true;
  else if (!OtherAsked(S))
    accept = false;
  else
    accept = k.ceaseFireState == 1 || QuietPoints() ||
             (k.points.total > 0 && k.points.current[S] * 100 / k.points.total >= 100);
  if (accept) ai_SurrenderTest();
  return accept ? 1 : 0;
}

int8_t ai_ComputerSide() { return IsSide(g_commander.computerSide) ? int8_t(g_commander.computerSide) : -1; }

uint8_t ai_SideDefaultFacing(uint8_t side) { return side < 2 ? g_commander.heading[side] : kNone; }

int32_t ai_SidePosture(uint8_t side) {
  if (side > 1) return -1;
  // A side the commander has not judged yet (no battle set up) holds posture 0.
  const uint8_t p = g_commander.currentPosture[side];
  return p == kNone ? 0 : p;
}

uint8_t ai_SidePlan(uint8_t side) { return side < 2 ? g_commander.currentPlan[side] : kNone; }
uint8_t ai_LeadingSide() { return g_commander.leadingSide; }
int32_t ai_CommanderReserveCount(uint8_t side) {
  const CommanderGroup* g = ai_GroupOf(side, 0);
  return g ? g->memberCount : 0;
}
uint8_t ai_GroupMission(uint8_t side, uint8_t group) {
  const CommanderGroup* g = ai_GroupOf(side, group);
  return g ? g->mission : kNone;
}

// 50 against 20 gives 1, since 50 is below 60, and 60 against 20 gives 0, as do two empty sides.
// The strengths are those of the last tally refresh.
uint8_t ai_SideLacksTripleOdds(int32_t side) {
  if (!IsSide(side)) return 0;
  const ForceTally* t = g_commander.currentTally;
  return t[side].firstStrength < 3 * t[1 - side].firstStrength ? 1 : 0;
}

namespace {
// A facing outside 0..7 wipes the stored one to kNone as well as returning 0, so the old facing
// does not survive a failed call. A bad side changes nothing.
uint8_t SetFacing(uint8_t* table, int32_t side, int32_t facing) {
  if (!IsSide(side)) return 0;
  const bool ok = facing >= 0 && facing <= 7;
  table[side] = ok ? uint8_t(facing) : kNone;
  return ok ? 1 : 0;
}
}  // namespace

uint8_t ai_SetSideHeading(int32_t side, int32_t facing) { return SetFacing(g_commander.heading, side, facing); }
uint8_t ai_SetSideApproachFacing(int32_t side, int32_t facing) {
  return SetFacing(g_commander.approachFacing, side, facing);
}

void ai_SetZoneReference(int32_t zone, const MapLocation& location) {
  // Zones other than 0 to 2 are ignored without notice.
  if (zone >= 0 && zone <= 2) loc_CopyValue(g_commander.zoneReference[zone], location);
}

// ---- Support-available flags set by the simulation ----
namespace {
// Sets only the available flag, and only for the computer's side; the commander update turns it
// into ready. The kind is not checked here, so callers must pass 0 to 2.
void SupportArrived(int kind, uint8_t side) {
  if (side == g_commander.computerSide) g_commander.support[kind].available = 1;
}
}  // namespace

void ai_SupportKind0Arrived(uint8_t side) { SupportArrived(0, side); }
void ai_SupportKind1Arrived(uint8_t side) { SupportArrived(1, side); }
void ai_SupportKind2Arrived(uint8_t side) { SupportArrived(2, side); }

bool ai_SupportReady(int32_t kind) { return kind >= 0 && kind < 3 && g_commander.support[kind].ready != 0; }
