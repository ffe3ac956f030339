// The AI driver: the AI clock, the end-of-battle goal drops, the commander's support calls, the
// supervision of every team's steps, and the planning of new steps one team per unit of work, the two
// sides taking turns.
#include "gen/ids.h"
#include "ai/ai.h"
#include "ai/ai_ui.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/path.h"
#include "shell/res.h"
#include "base/com.h"
#include "sim/readout.h"
#include "sim/sim_tick.h"
#include "sim/team_state.h"
#include "sim/team_status.h"

namespace {

// State shared by the tick, the planner and the initiative check. ai_ResetDriver replaces it as a
// whole, so a new field needs a default that suits the start of a battle.
struct DriverState {
  int16_t second = 0;
  // Starts at -1 so that a first tick at second 0 still counts as a new second.
  int16_t previousSecond = -1;
  uint8_t planningSide = 0;
  uint8_t lateDropDone = 0;
  uint8_t finalPhase = 0;
  bool quiet = false;
  int32_t calls = 0;
};
DriverState g_driver;

bool IsTutorial() {
  const GameSetup* s = game_Setup();
  return s && s->gameKind == 4;
}

// Goes by control, not by owner, so a player team that has taken the initiative loses its goals
// too.
void DropComputerGoals() {
  for (AiTeam* t = ai_FirstRealTeam(); t; t = t->nextReal)
    if (t->control == kControlAi) ai_DropGoals(t, kResultCancelled);
}

// Ends the head step: reported when more steps follow, else the whole chain ends.
void EndHeadStep(AiTeam* q, int32_t result) {
  if (q->steps && q->steps->next) {
    // The head is kept in a local because goal_Report needs it after the team's step has been
    // cleared.
    Goal* head = q->steps;
    ai_ClearTeamStep(q);
    goal_Report(head, result);  // keeps the team's chain up to date
  } else {
    ai_EndSteps(q, result);
  }
}

void DropOrder(AiTeam* q, int32_t result) {
  Goal* g = q->orderGoal;
  if (!g) return;
  // The order is detached before its end is reported, and freed last because ai_GoalEnded still
  // reads its owner and aiMade.
  q->orderGoal = nullptr;
  ai_GoalEnded(g, result);
  goal_Free(g);
}

// A null on either side counts as different, even when both are null.
bool SameLocation(const MapLocation* a, const MapLocation* b) {
  return a && b && a->blockColumn == b->blockColumn && a->blockRow == b->blockRow && a->place == b->place &&
         a->element == b->element;
}

// The old steps must end before the new ones are stored, or the new ones would be ended with them.
// Without a target the team idles, and kTeamConsidered makes the planning scan pass it over for
// the rest of the round.
void Retarget(AiTeam* q) {
  ai_EndSteps(q, kResultRetargeted);
  AiTeam* target = ai_BestTarget(q, 0, 0);
  q->steps = target ? ai_Engage(q, target) : goal_NewIdle(q);
  q->flags |= kTeamConsidered;
}

bool IsPlayerTeamShown(const AiTeam* q) { return q->playerSide == 1 && !(q->flags & kTeamFixed); }

// One team's supervision; returns after the first rule that fires.
void SuperviseTeam(AiTeam* q) {
  if (IsTutorial() && ai_UiServices().holdLessonTeamGoal(q)) {
    DropOrder(q, kResultDone);
    ai_EndSteps(q, kResultTimeUp);
    return;
  }
  Goal* h = q->steps;
  if (!h) return;
  const bool ai = q->control == kControlAi;
  if (q->mobility == 0 && h->type == kGoalWaypoint) {
    ai_EndSteps(q, kResultCannotMove);
    return;
  }
  if (h->type == kGoalAttackTeam) {
    // The attack's origin follows the target as it moves.
    if (h->target && h->target->location && h->origin && !SameLocation(h->origin, h->target->location))
      loc_CopyValue(*h->origin, *h->target->location);
    // An AI-made attack gets until age 3 to score a first hit.
    if (h->aiMade && goal_HitCount(h) == 0 && goal_Age(h) >= 3) {
      EndHeadStep(q, kResultCancelled);
      return;
    }
    AiTeam* t = h->target;
    if (ai && t) {
      SetupRuleValues rules;
      if (const GameSetup* setup = game_Setup()) rules = sim_CopyRuleValues(*setup);
      // The visibility level is worked out only for real teams. Others get 1, which passes the 0
      // and 255 test below, so for them the spotted flag alone decides.
      const uint8_t vis = t->real == 1 ? sim_TeamVisibilityLevel(&rules, t) : uint8_t(1);
      if (!(t->stateFlags & kStateSpotted) || (t->real == 1 && (vis == 0 || vis == 255))) {
        // A lost target costs only this step when more follow. As the last step, the attack
        // becomes fire at the target's present location instead.
        if (h->next) {
          EndHeadStep(q, kResultCancelled);
        } else if (t->location) {
          Goal* fire = goal_NewFireAt(q, *t->location, 0);
          if (fire) {
            loc_SetPlace(*fire->location, ai_ApproachSide(q, t));
            // The age limit of 1 makes the time-up rule below end this fire step once its age
            // reaches 1.
            fire->value = 1;
          }
          ai_EndSteps(q, kResultCancelled);
          q->steps = fire;
        }
        return;
      }
    }
  }
  if ((q->stateFlags & kStateFireKind2) && ai && h->type == kGoalFireAt && goal_HitCount(h) >= 3) {
    ai_EndSteps(q, kResultDone);
    return;
  }
  if (q->type == 5 && (h->type == kGoalAttackTeam || h->type == kGoalFireAt) && goal_HitCount(h) >= 4) {
    ai_EndSteps(q, kResultDone);
    if (IsPlayerTeamShown(q)) ai_TeamMessage(res_GetString(kTextFlameOutOfFuel), q, 3);
    // The fire order has to go as well, since ai_PlanSteps would otherwise turn it into the same
    // attack again.
    if (q->orderGoal && q->orderGoal->type == kGoalFireOrder) DropOrder(q, kResultCancelled);
    return;
  }
  if (h->type == kGoalFireAt && h->smoke && !(q->stateFlags & kStateWeaponReady)) {
    ai_EndSteps(q, kResultTeam19);
    return;
  }
  // A step's value is its age limit, enforced here only for teams under AI control.
  if (ai && goal_Age(h) >= h->value) {
    EndHeadStep(q, kResultTimeUp);
    return;
  }
  const bool attacksUntracked = h->type == kGoalAttackTeam && h->target && !ai_IsTrackedType(h->target->type);
  if ((q->type == 4 || ai_IsGunType(q->type)) && ai_MayRedirectTeam(q) &&
      (attacksUntracked || h->type == kGoalWaypoint) && ai_TrackedEnemyInReach(q)) {
    Retarget(q);
    return;
  }
  if (ai_IsTrackedType(q->type) && ai_MayRedirectTeam(q)) {
    // A target counts as weak when it is no armour threat and its threat value is 25 or less; at
    // 26 the team stays on it.
    const bool weakTarget = h->type == kGoalAttackTeam && h->target && !ai_IsArmourThreatType(h->target->type) &&
                            ai_ThreatValueAgainst(h->target, q) < 26;
    if ((weakTarget || h->type == kGoalWaypoint) && ai_ArmourThreatInReach(q)) {
      Retarget(q);
      return;
    }
  }
  if (h->type == kGoalWaypoint && h->aiMade && q->orderGoal && q->orderGoal->type == kGoalSelfDirected &&
      ai_ComputerSide() >= 0 && q->side == ai_ComputerSide() && q->group >= 1 && q->group <= 3) {
    const int32_t code = ai_GroupOrderCode(q);
    if ((code == 4 || code == 6) && ai_GroupStageTest(q, code)) {
      if (AiTeam* target = ai_BestTarget(q, 0, 0))
        if (Goal* e = ai_Engage(q, target)) {
          // The fight goes in front of the march, so the waypoint steps are still there to resume
          // when it ends.
          e->next = q->steps;
          q->steps = e;
          q->flags |= kTeamConsidered;
          return;
        }
    }
  }
  Goal* g = q->orderGoal;
  if (!g) return;
  h = q->steps;
  if (g->type == kGoalFireAt && g->smoke && !(q->stateFlags & kStateWeaponReady)) {
    ai_EndSteps(q, kResultCancelled);
    DropOrder(q, kResultCancelled);
  } else if (h && h->type == kGoalAttackTeam && g->type == kGoalFireOrder) {
    if (h->target && h->target->location && g->origin) loc_CopyValue(*g->origin, *h->target->location);
  } else if ((q->stateFlags & kStateFireKind2) && h && h->type == kGoalFireAt && goal_HitCount(h) >= 4 &&
             g->type == kGoalFireOrder) {
    // AI teams and type 5 have already returned above by this count, so this serves the remaining
    // teams. Resetting the count keeps the order alive and holds the next message back until four
    // more hits, instead of sending it on each call.
    goal_SetHitCount(h, 0);
    if (IsPlayerTeamShown(q)) ai_TeamMessage(res_GetString(kTextFlameOutOfFuel), q, 3);
  } else if (ai && goal_Age(g) >= g->value) {
    DropOrder(q, kResultCancelled);
  }
}

// Looks at both sides, so planning goes on while either one has a team waiting.
bool PlanningPending() {
  for (AiTeam* t = ai_FirstRealTeam(); t; t = t->nextReal)
    if ((t->flags & kTeamNeedsPlanning) && !t->steps) return true;
  return false;
}

bool Busy(const AiTeam* t) {
  if (!t->instance) return false;
  const uint8_t code = team_AiStateCode(*t->instance);
  return code == 1 || code == 4;
}

// One unit of planning for the planning side; false when planning stops for this call.
bool PlanOneUnit(int32_t& units) {
  const uint8_t side = g_driver.planningSide;
  // When the group update returns true, the turn passes to the other side and planning stops for
  // this tick.
  if (!IsTutorial() && ai_UpdateGroups(side)) {
    g_driver.planningSide ^= 1;
    return false;
  }
  if (!PlanningPending()) return false;
  ai_YieldTimeSlice();
  // A refresh of the block threat uses up one unit but leaves the turn with the same side.
  if (ai_BlockThreatStale() && ai_UpdateBlockThreat()) {
    ++units;
    return true;
  }
  // AI control gained through initiative lasts only as long as the team has an order; without one,
  // control falls back to the owner here. This must run before ai_CheckInitiative below, or it
  // could undo a fresh takeover.
  for (AiTeam* t = ai_FirstSideRealTeam(side); t; t = t->nextSideReal)
    if (!t->orderGoal) t->control = t->playerSide;
  ai_PassPlanningToken(side);
  for (AiTeam* t = ai_FirstSideRealTeam(side); t; t = t->nextSideReal) {
    if (!(t->flags & kTeamNeedsPlanning) || (t->flags & kTeamConsidered)) continue;
    if ((t->flags & kTeamCrewMismatch) && !(t->type >= 17 && t->type <= 19)) continue;
    ai_CheckInitiative(t);
    // Self-directed teams also need the side's token, so they plan in turn. Teams with another
    // order, or none yet, plan without it.
    if (!t->steps && t->real == 1 &&
        (!t->orderGoal || t->orderGoal->type != kGoalSelfDirected || (t->flags & kTeamPlanningToken))) {
      g_driver.planningSide ^= 1;
      if (Goal* step = ai_PlanSteps(t)) step->flags |= kGoalNew;
      ai_YieldTimeSlice();
      ++units;
      return true;
    }
    // Marks a team that has steps or lacks the token, so later scans skip it. The mark also lets
    // ai_PassPlanningToken move the token on from such a holder.
    t->flags |= kTeamConsidered;
  }
  // Reached when the scan found nobody to plan, which ends the side's round: the marks are cleared
  // and teams are put up for planning again, except AI teams that are busy.
  for (AiTeam* t = ai_FirstSideRealTeam(side); t; t = t->nextSideReal) {
    t->flags &= ~kTeamConsidered;
    if (t->control == kControlAi && Busy(t))
      ai_SetTeamNeedsPlanning(t, false);
    else
      t->flags |= kTeamNeedsPlanning;
  }
  g_driver.planningSide ^= 1;
  ai_YieldTimeSlice();
  // An empty round still costs a unit, so the loop in ai_Tick ends at its quota even if no team
  // can be planned.
  ++units;
  return true;
}

}  // namespace

int16_t ai_Second() { return g_driver.second; }
// Holds only until the next ai_Tick, which derives the second from the battle clock again.
void ai_SetSecond(int16_t second) { g_driver.second = second; }
int32_t ai_CallCount() { return g_driver.calls; }
uint8_t ai_PlanningSide() { return g_driver.planningSide; }
// The mask keeps the side at 0 or 1, as the planner's flip expects; 2 becomes 0.
void ai_SetPlanningSide(uint8_t side) { g_driver.planningSide = side & 1; }
bool ai_Quiet() { return g_driver.quiet; }
void ai_SetQuiet(bool quiet) { g_driver.quiet = quiet; }
uint8_t ai_InFinalPhase() { return g_driver.finalPhase; }
void ai_ResetDriver() { g_driver = DriverState(); }

// Supervision runs before planning, so a team whose steps have just ended can get new ones in the
// same tick. A quota of 0 supervises but plans nothing.
void ai_Tick(uint8_t quota) {
  ++g_driver.calls;
  const BattleTickState& tick = sim_TickState();
  g_driver.second = int16_t(tick.clock / 100);
  const bool newSecond = g_driver.second != g_driver.previousSecond;
  g_driver.previousSecond = g_driver.second;
  const int32_t E = tick.deadline, T = tick.clock;
  // A deadline of 0 means there is none. With deadline 30000 this window opens at clock 28800 and
  // the 3000 window below at 27000, so computer goals are normally dropped twice. Each latch
  // limits its work to once per entry into the window.
  if (E != 0 && E - T <= 1200) {
    if (!g_driver.lateDropDone) {
      DropComputerGoals();
      ai_CommanderEndPhase(1200);
      g_driver.lateDropDone = 1;
    }
  } else {
    g_driver.lateDropDone = 0;
  }
  if (E != 0 && E - T <= 3000) {
    if (!g_driver.finalPhase) {
      // If the clock jumps straight into the last 1200, the block above has already dropped the
      // goals, so only the commander is told here.
      if (!g_driver.lateDropDone) DropComputerGoals();
      ai_CommanderEndPhase(3000);
      g_driver.finalPhase = 1;
    }
  } else {
    g_driver.finalPhase = 0;
  }
  if (newSecond) {
    // Kind 1 gets its roll only when kind 0 is not ready or missed its own, so at most one of the
    // two is called per second. Kind 2 rolls independently.
    if (ai_SupportReady(0) && ai_Random() % 100 < 10)
      ai_CallSupport();
    else if (ai_SupportReady(1) && ai_Random() % 100 < 10)
      ai_CallSupportKind1();
    if (ai_SupportReady(2) && ai_Random() % 100 < 50) ai_CallSupportKind2();
  }
  ai_SuperviseSteps();
  ai_YieldTimeSlice();
  int32_t units = 0;
  while (units < int32_t(quota) && PlanOneUnit(units)) {
  }
}

void ai_SuperviseSteps() {
  for (AiTeam* q = ai_FirstRealTeam(); q;) {
    // The link is read first, so the walk does not depend on what supervision does to the team.
    AiTeam* next = q->nextReal;
    SuperviseTeam(q);
    q = next;
  }
  ai_CommanderPassStep();
}

// Turns the team's order into its next steps, creating an order first if there is none. Returns
// null when the team already has steps or nothing could be planned.
Goal* ai_PlanSteps(AiTeam* team) {
  if (!team || team->steps) return nullptr;
  ai_UpdateFireKinds(team);
  if (!team->orderGoal) {
    if (team->control == kControlOrder)
      team->orderGoal = team->movementClass == 0 && ai_Second() < 2 ? goal_NewHide(team, 1000, 255)
                                                                    : goal_NewDefend(team, 255, 0, 1000);
    else
      team->orderGoal = goal_NewSelfDirected(team);
    if (!team->orderGoal) return nullptr;
  }
  Goal* G = team->orderGoal;
  // A busy team loses an AI-made order and gets no steps now; a later pass can choose a new order.
  if (G->aiMade && Busy(team)) {
    DropOrder(team, kResultCancelled);
    return nullptr;
  }
  Goal* steps = nullptr;
  switch (G->type) {
    case kGoalMove:
      steps = ai_AdvanceMoveOrder(team);
      break;
    case kGoalPause:
      steps = goal_NewPause(team, 1);
      break;
    case kGoalAttackTeam:
      if (!G->target) {
        DropOrder(team, kResultTypeChanged);
        return nullptr;
      }
      steps = goal_NewAttackTeam(team, G->target);
      break;
    case kGoalFireAt:
      if (G->location) steps = goal_NewFireAt(team, *G->location, G->smoke);
      if (steps) {
        steps->value = 6;
        // G->location can be read here because steps is non-null only if it was set. Facing 255
        // stands for no direction.
        steps->facing = steps->facingToTarget = team->location ? loc_FacingTo(*team->location, *G->location) : 255;
      }
      break;
    case kGoalSelfDirected:
      steps = ai_PlanSelfDirected(team);
      break;
    case kGoalDefend:
      steps = goal_NewDefend(team, goal_Facing(G), 0, 1000);
      if (steps) steps->aiMade = G->aiMade;
      break;
    case kGoalHide: {
      const uint8_t f = goal_Facing(G) != 255 ? goal_Facing(G) : team->facing;
      steps = goal_NewHide(team, 3000, f);
      if (steps) steps->aiMade = G->aiMade;
      break;
    }
    case kGoalFireOrder:
      steps = G->target ? goal_NewAttackTeam(team, G->target)
                        : (G->location ? goal_NewFireAt(team, *G->location, G->smoke) : nullptr);
      if (steps) {
        // With aiMade at 0 the rule that cancels attacks without an early hit leaves this step
        // alone, and the high value puts off the age limit.
        steps->aiMade = 0;
        steps->value = 16000;
      }
      break;
    default:
      DropOrder(team, kResultCancelled);
      return nullptr;
  }
  // Set even when no step came out, so a failed plan is not tried again until the round ends.
  team->flags |= kTeamConsidered;
  // Steps already put in place during the planning calls above are kept.
  if (!team->steps) team->steps = steps;
  return team->steps;
}

void ai_GoalEnded(Goal* goal, int32_t result) {
  if (!goal || !goal->owner) return;
  if (!g_driver.quiet) ai_ReportOutcome(goal, result);
  AiTeam* owner = goal->owner;
  // The end of a goal not made by the AI restarts the team's initiative interval.
  if (goal->aiMade == 0) {
    owner->lastDecision = g_driver.second;
    owner->flags &= ~kTeamInitiative;
  }
  // The route's records go back to the search pool with the goal.
  if (owner->searchRecord >= 0) path_ReleaseRecordChain(owner->searchRecord);
  // Clearing both indices keeps a later goal end from releasing the same chain twice.
  owner->searchRecord = owner->nextSearchRecord = -1;
}

// Moves the side's single token round its self-directed teams. With more than one holder nothing
// is changed.
void ai_PassPlanningToken(uint8_t side) {
  if (side > 1) return;
  auto eligible = [](const AiTeam* t) {
    return (t->flags & kTeamNeedsPlanning) && !(t->flags & kTeamCrewMismatch) && t->orderGoal &&
           t->orderGoal->type == kGoalSelfDirected;
  };
  auto firstEligible = [&](AiTeam* from) {
    for (AiTeam* t = from; t; t = t->nextSideReal)
      if (eligible(t)) return t;
    return static_cast<AiTeam*>(nullptr);
  };
  int holders = 0;
  AiTeam* holder = nullptr;
  for (AiTeam* t = ai_FirstSideRealTeam(side); t; t = t->nextSideReal)
    if (t->flags & kTeamPlanningToken) {
      if (!holder) holder = t;
      ++holders;
    }
  if (holders > 1) return;
  if (!holder || (holder->flags & kTeamCrewMismatch)) {
    if (holder) holder->flags &= ~kTeamPlanningToken;
    holder = firstEligible(ai_FirstSideRealTeam(side));
    if (!holder) return;
    holder->flags |= kTeamPlanningToken;
  }
  // The holder keeps the token until it has steps or has been considered. This also applies to a
  // team given it just above.
  if (!holder->steps && !(holder->flags & kTeamConsidered)) return;
  holder->flags &= ~kTeamPlanningToken;
  // The search starts after the holder and wraps to the front, so it can come back to the same
  // team. With teams A, B, C, where B holds and C is not eligible, A is next.
  AiTeam* next = firstEligible(holder->nextSideReal);
  if (!next) next = firstEligible(ai_FirstSideRealTeam(side));
  if (next) next->flags |= kTeamPlanningToken;
}

// Lets a team not under AI control take charge of itself after a long enough time without a
// decision.
void ai_CheckInitiative(AiTeam* team) {
  if (!team || team->real != 1 || team->control == kControlAi || !team->instance) return;
  const GameSetup* setup = game_Setup();
  // The side is tested first because it indexes the rule flags. A nonzero flag turns initiative
  // off for that side.
  if (team->side > 1 || (setup && setup->ruleFlags[kRuleInitiative0 + team->side] != 0)) return;
  if (team->type >= 17 && team->type <= 19) return;
  const int16_t now = g_driver.second;
  const Goal* h = team->steps;
  if (ai_IsEngaged(team) || (h && (h->type == kGoalAttackTeam || h->type == kGoalFireAt))) {
    // Fighting keeps pushing the time forward, so the interval counts from the end of the
    // engagement.
    team->lastDecision = now;
    return;
  }
  const int32_t gt = team->orderGoal ? team->orderGoal->type : 0;
  if (gt == kGoalMove || gt == kGoalFireOrder || (team->flags & kTeamInitiative)) return;
  const TeamStateExtra* extra = team_Extra(*team->instance);
  if (extra && team->instance->commandLevel > extra->ownCommandLevel) return;
  // With a last decision at 40 and an interval of 20, second 60 is still too early and 61 is the
  // first that passes.
  if (now <= team->lastDecision + team->decisionInterval) return;
  if (team->instance->experience > COM_Roll1To511()) {
    team->control = kControlAi;
    team->flags |= kTeamInitiative;
    // Steps and order are both dropped so that ai_PlanSteps finds none and, with AI control set,
    // creates a self-directed order.
    ai_EndSteps(team, kResultCancelled);
    DropOrder(team, kResultCancelled);
  }
  // Applies whether or not the roll succeeded. At second 61 a random 7 stores 68, so an interval
  // of 20 next allows a try at 89.
  team->lastDecision = int16_t(now + ai_Random() % 10);
}
