// Goal results and reactions: what follows when a step ends (the next waypoint, a replacement, a hold
// goal at a destination or nothing, and whether the order goal ends with it), the hand-over of a
// player's order, engagements, and the reactions to fire, hits, first contact and block hazards.
#include <cstdlib>

#include "ai/ai.h"
#include "data/instance_types.h"
#include "map/loc.h"
#include "map/map.h"
#include "map/path.h"
#include "shell/snd.h"
#include "sim/team_status.h"

namespace {

// Decides what becomes of a team's steps and its order goal when a step ends or something happens
// in battle. A result reaches goal_Report, which deals with invalid goals, supporters and teams
// leaving the battle, then passes the step to the handler for its type; that handler keeps,
// replaces or frees it. The event reactions further down mostly work through ai_EndSteps, which
// reports the head step and then clears whatever is left. Goals are owned through the team's steps
// chain and orderGoal, so a goal is unlinked there before it is freed.
bool g_removalGuard = false;

// A missing location matches nothing, so a true result also tells the caller that both pointers
// are set.
bool SameBlock(const MapLocation* a, const MapLocation* b) {
  return a && b && a->blockColumn == b->blockColumn && a->blockRow == b->blockRow;
}

bool SameLocation(const MapLocation* a, const MapLocation* b) {
  return SameBlock(a, b) && a->place == b->place && a->element == b->element;
}

// Ends the team's order goal: the goal-ended notice with the code, then freed.
void EndOrder(AiTeam* p, int32_t code) {
  Goal* G = p ? p->orderGoal : nullptr;
  if (!G) return;
  // Cleared before the notice goes out, so that nothing reached from it finds the ending goal
  // still on the team. The goal itself is freed only after the notice has read it.
  p->orderGoal = nullptr;
  ai_GoalEnded(G, code);
  goal_Free(G);
}

// Cuts g (and the steps behind it) out of the team's chain, so that nothing links to it once freed.
void CutFromChain(AiTeam* p, Goal* g) {
  if (!p) return;
  // The steps behind g drop out of the team's chain with it, which fits goal_Free, as that frees
  // everything chained behind the goal it is given.
  if (p->steps == g) {
    p->steps = nullptr;
    return;
  }
  for (Goal* s = p->steps; s; s = s->next)
    if (s->next == g) {
      s->next = nullptr;
      return;
    }
}

// The team's head step g is replaced by its next step; g alone is freed.
Goal* UnlinkHead(AiTeam* p, Goal* g) {
  Goal* next = g->next;
  // Detached first, because goal_Free would otherwise free the remaining steps as well.
  g->next = nullptr;
  p->steps = next;
  goal_Free(g);
  return next;
}

// Distance in blocks, with the shorter axis counted at three sevenths: 4 columns and 3 rows give
// (28 + 9) / 7 = 5, and 7 by 7 gives 10.
int32_t BlockDistanceTerm(const MapLocation& a, const MapLocation& b) {
  const int dc = std::abs(a.blockColumn - b.blockColumn), dr = std::abs(a.blockRow - b.blockRow);
  const int mx = dc > dr ? dc : dr, mn = dc > dr ? dr : dc;
  return (7 * mx + 3 * mn) / 7;
}

// Lowers the block's threat range toward the facing to d when it is above d.
void CapThreatRange(const MapLocation& block, const MapLocation& toward, int32_t d) {
  const uint8_t f = loc_FacingTo(block, toward);
  // No usable facing, so there is no direction to store a range for.
  if (f > 7) return;
  // Ranges only go down here: with d 4 a stored 6 becomes 4, while a stored 3 stays.
  if (map_BlockThreatRange(block, int8_t(f)) > d) map_SetBlockThreatRange(block, int8_t(f), uint8_t(d < 0 ? 0 : d));
}

bool OnWaypoint(const AiTeam* t) { return t->steps && t->steps->type == kGoalWaypoint; }
bool OnPause(const AiTeam* t) { return t->steps && t->steps->type == kGoalPause; }

void RefreshWeaponReady(AiTeam* p) {
  if (ai_TeamHasWeaponReady(p))
    p->stateFlags |= kStateWeaponReady;
  else
    p->stateFlags &= ~kStateWeaponReady;
}

bool InChain(const AiTeam* p, const Goal* g) {
  for (const Goal* s = p->steps; s; s = s->next)
    if (s == g) return true;
  return false;
}

// A step reported while it is not the head: it is freed and the team is left without steps.
Goal* DropAllSteps(AiTeam* p, Goal* g, const auto& freeStep) {
  // Tested before anything is freed. A step inside the chain goes with the chain below, so freeing
  // it here as well would free it twice.
  if (!InChain(p, g)) goal_Free(g);
  freeStep(p->steps);
  return nullptr;
}

// Pushes a waypoint one tile further along the direction of travel inside its block.
bool PushDeeper(AiTeam* p, Goal* g) {
  // Indexed by place + 1: the first entry is the middle of a 3 by 3 grid (place -1), then places 0
  // to 7 run around it. kStep holds the column and row change for each facing.
  static const int8_t kOffset[9][2] = {{1, 1}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}};
  static const int8_t kStep[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
  if (!p->location || !g->location) return false;
  const uint8_t f = loc_FacingTo(*p->location, *g->location);
  if (f > 7) return false;
  int place = g->location->place;
  if (place == 254 || place == -2) place = -1;  // 254 read through a signed byte
  if (place < -1 || place > 7) return false;
  const int x = kOffset[place + 1][0] + kStep[f][0], y = kOffset[place + 1][1] + kStep[f][1];
  // The step would leave the block, so the waypoint is not changed. Facing 0 takes the middle (1,
  // 1) to (1, 0), but from (1, 0) it would reach row -1 and fails.
  if (x < 0 || x > 2 || y < 0 || y > 2) return false;
  loc_SetPlace(*g->location, loc_PlaceOfOffset(x, y));
  return true;
}

Goal* ReportWaypoint(AiTeam* p, Goal* g, int32_t k, const auto& freeStep) {
  // Only the head waypoint may act; a report for another one changes nothing and frees nothing.
  if (p->steps != g) return nullptr;
  bool replacedByHold = false;
  Goal* G = p->orderGoal;
  switch (k) {
    case kResultDone:
      if (g->next) {
        if (g->reportOnArrival && G && !ai_Quiet()) ai_ReportOutcome(G, kResultWaypointReached);
        // Only the reached waypoint is freed. The order goal goes on and the next waypoint becomes
        // the head.
        return UnlinkHead(p, g);
      }
      // The last waypoint must match the order's location down to place and element before the
      // move counts as carried out.
      if (G && G->type == kGoalMove && SameLocation(G->location, g->location)) {
        // The hold goal becomes the new order goal, not a step. It is built first because it takes
        // its value, facing and flags from the move order, which EndOrder frees.
        Goal* hold = G->arrivalPosture == 11
                         ? goal_NewHide(p, G->value, goal_Facing(G))
                         : goal_NewDefend(p, goal_Facing(G), (G->flags & kGoalPlayerDefend) ? 1 : 0, 1);
        if (hold) hold->aiMade = G->aiMade;
        path_FreeTeamRequest(p);
        EndOrder(p, kResultDone);
        // Set after EndOrder, which clears the order slot.
        p->orderGoal = hold;
        replacedByHold = true;
        G = hold;
      }
      // A self-directed team of movement class 0 that finishes a waypoint in a neighbouring block,
      // short of its goal's block, has that waypoint moved one place further on and keeps it as
      // its step.
      if (G && G->type == kGoalSelfDirected && p->movementClass == 0 && !(g->flags & kGoalDestination) &&
          !SameBlock(g->location, G->location) && !SameBlock(g->location, p->location) && p->location && g->location &&
          loc_WithinBlocks(*g->location, *p->location, 1) && PushDeeper(p, g)) {
        // Marks the changed step as new, so that goal_NextNew hands it out again.
        g->flags |= kGoalNew;
        return nullptr;
      }
      break;
    case kResultBlocked:
      // Only a move or self-directed order ends with the blocked route; an order of another type
      // outlives the step.
      if (G && (G->type == kGoalMove || G->type == kGoalSelfDirected)) {
        path_FreeTeamRequest(p);
        EndOrder(p, kResultCancelled);
      }
      freeStep(g);
      return nullptr;
    case kResultUnderFire:
      // A team of the computer's side answers with a new step and keeps its order goal. For other
      // teams the order ends here and the step is freed below.
      if (ai_ComputerSide() >= 0 && p->side == ai_ComputerSide()) {
        AiTeam* target = ai_BestTarget(p, 0, 0);
        Goal* next = target ? ai_Engage(p, target) : goal_NewIdle(p);
        freeStep(g);
        // Stored after freeStep, which empties the chain when it cuts out the head. Storing it
        // earlier would leave the old step off the chain and the cut without effect.
        p->steps = next;
        return next;
      }
      path_FreeTeamRequest(p);
      EndOrder(p, kResultUnderFire);
      break;
    case kResultCannotMove: {
      // A new route to the next halt is tried first; the order ends only when there is none.
      Goal* route = ai_RerouteToNextHalt(p);
      if (route) {
        freeStep(g);
        p->steps = route;
        return route;
      }
      path_FreeTeamRequest(p);
      EndOrder(p, kResultCannotMove);
      freeStep(g);
      return nullptr;
    }
    case kResultTeam14:
    case kResultTeam15:
      // An AI-made waypoint gives way to a hide goal with value 1 and the order stays. Otherwise
      // the order ends with the same result code.
      if (g->aiMade) {
        Goal* hide = goal_NewHide(p, 1, 255);
        freeStep(g);
        p->steps = hide;
        return hide;
      }
      EndOrder(p, k);
      freeStep(g);
      return nullptr;
    case kResultTeam26:
      EndOrder(p, kResultTeam26);
      freeStep(g);
      return nullptr;
    default:
      break;
  }
  // Arrival near a self-directed goal's location.
  G = p->orderGoal;
  if (G && G->type == kGoalSelfDirected && p->location && G->location &&
      loc_WithinTiles(*p->location, *G->location, 2)) {
    G->candidateCursor = nullptr;
    G->planState = 6;
    ai_GroupMarkArrival(p);
  }
  // Sets the team's recorded location to the destination when the two still differ. If a hold goal
  // has just replaced the order, this happens only for a team under AI control.
  if ((g->flags & kGoalDestination) && k == kResultDone && p->location && g->location &&
      !SameLocation(p->location, g->location) && (p->control == kControlAi || !replacedByHold))
    loc_CopyValue(*p->location, *g->location);
  freeStep(g);
  return nullptr;
}

Goal* ReportHold(AiTeam* p, Goal* g, int32_t k, const auto& freeStep) {
  if (k == kResultDone) {
    // An AI-made hold ends at the first such report once its age reaches its value: with value 5
    // it stays at age 3 and is freed at age 5. Other holds stay in place.
    if (g->aiMade && goal_Age(g) >= g->value) {
      freeStep(g);
      return nullptr;
    }
    return g;
  }
  if (k == kResultTeam14 || k == kResultTeam15) {
    if (g->aiMade) {
      // The step is not dropped at once: with value 1 it ends at the next done report from age 1
      // on.
      g->value = 1;
      return nullptr;
    }
    EndOrder(p, k);
  }
  freeStep(g);
  return nullptr;
}

Goal* ReportAttack(AiTeam* p, Goal* g, int32_t k, const auto& freeStep) {
  // Fire alone does not break off an attack, so the step stays as it is.
  if (k == kResultUnderFire) return g;
  if (p->steps != g) return DropAllSteps(p, g, freeStep);
  if (g->next) {
    Goal* next = UnlinkHead(p, g);
    // The following step now heads the chain and must carry the new flag for goal_NextNew to find
    // it.
    next->flags |= kGoalNew;
    return next;
  }
  Goal* G = p->orderGoal;
  const bool player = g->aiMade == 0;
  // A defend order outlives most attacks made under it, so most of the endings below spare it.
  const bool defend = G && G->type == kGoalDefend;
  const bool direct = (p->stateFlags & kStateDirectFire) != 0;
  auto hideInstead = [&]() {
    Goal* hide = goal_NewHide(p, 1, 255);
    freeStep(g);
    p->steps = hide;
    return hide;
  };
  auto ending = [&]() {
    // Failure and a type change keep their own code; other results reach the order as cancelled.
    if (player && !defend) EndOrder(p, (k == kResultFailed || k == kResultTypeChanged) ? k : kResultCancelled);
    freeStep(g);
    return static_cast<Goal*>(nullptr);
  };
  if (player && k == kResultFailed && G && (G->type == kGoalFireAt || G->type == kGoalFireOrder)) {
    EndOrder(p, kResultFailed);
    freeStep(g);
    return nullptr;
  }
  switch (k) {
    case kResultDone:
      // With hits counted, ending applies and closes an order that is not AI-made. With none, the
      // order closes only for a team with the direct-fire flag. A defend order stays in both
      // cases.
      if (goal_HitCount(g) != 0) return ending();
      if (direct && !defend) EndOrder(p, kResultCancelled);
      freeStep(g);
      return nullptr;
    case kResultFailed:
      if ((p->control == kControlAi || defend) && g->location && p->location) {
        const int32_t d = BlockDistanceTerm(*g->location, *p->location);
        const uint8_t f = loc_FacingTo(*g->location, *p->location);
        // A failed attack lowers the threat range stored for the target's block toward this team
        // to just under the distance: at distance 3 a stored 4 becomes 2, while a stored 2 is left
        // alone.
        if (f <= 7 && map_BlockThreatRange(*g->location, int8_t(f)) >= d)
          map_SetBlockThreatRange(*g->location, int8_t(f), uint8_t(d - 1 < 0 ? 0 : d - 1));
      }
      if (direct && !defend) EndOrder(p, kResultFailed);
      freeStep(g);
      return nullptr;
    case kResultTeam14:
    case kResultTeam15:
      return hideInstead();
    case kResultTeam18:
      if (G && (G->type == kGoalDefend || G->type == kGoalFireOrder)) {
        EndOrder(p, kResultTeam18);
        freeStep(g);
        return nullptr;
      }
      return ending();
    case kResultTeam26:
      EndOrder(p, kResultTeam26);
      freeStep(g);
      return nullptr;
    default:
      return ending();
  }
}

Goal* ReportFire(AiTeam* p, Goal* g, int32_t k, const auto& freeStep) {
  if (k == kResultUnderFire) return g;
  if (p->steps != g) return DropAllSteps(p, g, freeStep);
  Goal* G = p->orderGoal;
  const int32_t gt = G ? G->type : 0;
  // For a direct order to fire, failure ends the order too; other orders survive and the location
  // becomes a candidate below.
  if (g->aiMade == 0 && k == kResultFailed && (gt == kGoalFireAt || gt == kGoalFireOrder)) {
    EndOrder(p, kResultFailed);
    freeStep(g);
    return nullptr;
  }
  // Refreshed before the step is freed, so the team's flag is current for whatever is chosen next.
  RefreshWeaponReady(p);
  if ((k == kResultTeam18 || k == kResultTeam19) && (gt == kGoalFireAt || gt == kGoalDefend || gt == kGoalFireOrder)) {
    EndOrder(p, k);
    freeStep(g);
    return nullptr;
  }
  switch (k) {
    case kResultFailed:
      // The candidate has to be made before freeStep below, which deletes the location it is made
      // from.
      if (g->location) p->candidates = ai_NewCandidate(p->candidates, *g->location);
      break;
    case kResultTeam14:
    case kResultTeam15: {
      Goal* hide = goal_NewHide(p, 1, 255);
      freeStep(g);
      p->steps = hide;
      return hide;
    }
    case kResultTeam26:
      EndOrder(p, kResultTeam26);
      break;
    case kResultDone:
      if (g->smoke && g->location)
        if (BlockInfo* b = map_BlockInfoAt(g->location->blockColumn, g->location->blockRow))
          b->aiState = (b->aiState & ~0x1Eu) | (5u << 1);
      break;
    default:
      break;
  }
  freeStep(g);
  return nullptr;
}

}  // namespace

bool ai_RemovalGuard() { return g_removalGuard; }
// Returns the previous setting, so a caller can put it back afterwards and nested use works.
bool ai_SetRemovalGuard(bool on) {
  const bool was = g_removalGuard;
  g_removalGuard = on;
  return was;
}

Goal* goal_Report(Goal* g, int32_t k) {
  if (!g) return nullptr;
  AiTeam* p = g->owner;
  // A goal without the valid flag is only cleaned up, whatever the result; the order goal is not
  // touched.
  if (!(g->flags & kGoalValid)) {
    CutFromChain(p, g);
    goal_Free(g);
    return nullptr;
  }
  if (AiTeam* s = g->supporter) {
    if (s == p) return nullptr;
    // The supporting team's own steps are cancelled with this step, then the link is cleared so
    // that a later report does not cancel them again.
    if (s->steps) ai_EndSteps(s, kResultCancelled);
    g->supporter = nullptr;
  }
  if (k == kResultLeftBattle) {
    // Deleting a team may itself lead to this result being reported; the guard keeps that from
    // starting a second deletion. The team and its goals must not be used after the call.
    if (!g_removalGuard && p) {
      g_removalGuard = true;
      ai_DeleteTeam(p);
      g_removalGuard = false;
    }
    return nullptr;
  }
  if (!p) return nullptr;
  // Every case that frees g first ends the order goal for result 23.
  auto freeStep = [p, k](Goal* step) {
    if (!step) return;
    if (k == kResultTeam23) EndOrder(p, kResultTeam23);
    CutFromChain(p, step);
    goal_Free(step);
  };
  switch (g->type) {
    case kGoalWaypoint:
      return ReportWaypoint(p, g, k, freeStep);
    case kGoalPause:
    case kGoalDefend:
    case kGoalHide:
      return ReportHold(p, g, k, freeStep);
    case kGoalAttackTeam:
      return ReportAttack(p, g, k, freeStep);
    case kGoalFireAt:
      return ReportFire(p, g, k, freeStep);
    default:
      return nullptr;
  }
}

// Leaves the team without steps. A replacement that the handler puts in place during the report is
// freed here as well, so the caller must choose the next step itself.
Goal* ai_EndSteps(AiTeam* team, int32_t result) {
  if (!team || !team->steps) return nullptr;
  ai_ClearTeamStep(team);
  goal_Report(team->steps, result);
  // The report may have deleted the team (result 21 outside a removal); it is gone from the list then.
  if (result == kResultLeftBattle) {
    bool listed = false;
    // Compares the pointer only, without reading through it, because the team may be gone.
    for (AiTeam* t = ai_FirstTeam(); t && !listed; t = t->nextGlobal) listed = t == team;
    if (!listed) return nullptr;
  }
  // Read after the report, which may have freed the old head or put another in its place.
  Goal* rest = team->steps;
  team->steps = nullptr;
  goal_Free(rest);
  return nullptr;
}

void ai_DropGoals(AiTeam* team, int32_t result) {
  if (!team) return;
  // The order ends first, so the step handlers find no order goal to turn into a hold or to end a
  // second time.
  EndOrder(team, result);
  ai_EndSteps(team, result);
}

// Takes ownership only when the type is accepted. For a refused type nothing on the team changes
// and the goal stays with the caller.
void ai_GiveOrderGoal(AiTeam* team, Goal* goal) {
  if (!team || !goal) return;
  const int32_t t = goal->type;
  if (!((t >= 2 && t <= 6) || t == 9 || (t >= 11 && t <= 13))) return;
  path_FreeTeamRequest(team);
  // The old order and steps are ended before the new goal is stored; in the other order, ending
  // them would free the new one.
  EndOrder(team, kResultCancelled);
  ai_EndSteps(team, kResultCancelled);
  team->orderGoal = goal;
  goal->aiMade = 0;
  team->lastDecision = ai_Second();
  team->flags &= ~kTeamInitiative;
  if (t != kGoalMove) team->searchRecord = team->nextSearchRecord = -1;
  team->preferredFacing = 255;
  // A move within one block sets the direction of travel as preferred facing, unless an enemy is
  // in view; goal_DefaultFacing then uses it. Teams of movement class 0 skip the enemy check.
  if (t == kGoalMove && team->location && goal->location && loc_WithinBlocks(*team->location, *goal->location, 1)) {
    bool enemyInView = false;
    if (team->movementClass != 0 && team->side < 2)
      for (AiTeam* e = ai_FirstSideTeam(uint8_t(1 - team->side)); e && !enemyInView; e = e->nextSideAll)
        if (((e->stateFlags & kStateSpotted) || e->real == 0) && ai_SeeEachOther(team, e)) enemyInView = true;
    if (!enemyInView) team->preferredFacing = loc_FacingTo(*team->location, *goal->location);
  }
  if (t == kGoalMove && team->instance) {
    const TeamInstance& ti = *team->instance;
    int32_t x = 0, y = 0;
    map_PositionToPixel(ti.tile, int8_t(ti.element), &x, &y);
    if (goal->speed == 0 && ti.fatigue > 340) snd_PlaySideAt(58, ti.side, x, y);
    if (goal->location && team_CanRoutOffMapAt(ti, goal->location->tileIndex)) snd_PlaySideAt(48, ti.side, x, y);
  }
}

Goal* ai_Engage(AiTeam* team, AiTeam* target) {
  if (!team || !target) return nullptr;
  const bool presumed = (target->stateFlags & kStatePresumed) != 0;
  auto holdAtPresumed = [&]() {
    // The team has only a presumed target, so the presumed positions at that location are pruned
    // and a short defend goal is returned in place of an attack.
    if (target->location) ai_PrunePresumedPositions(*target->location);
    return goal_NewDefend(team, 255, 0, 1);
  };
  // With neither the direct-fire flag nor mutual sight, the team fires at the target's location
  // instead of at the team itself.
  if (!(team->stateFlags & kStateDirectFire) && !ai_SeeEachOther(team, target)) {
    if (presumed) return holdAtPresumed();
    if (!target->location) return nullptr;
    Goal* g = goal_NewFireAt(team, *target->location, 0);
    if (g) g->value = team->control == kControlAi ? 1 : 16000;
    return g;
  }
  if (presumed) return holdAtPresumed();
  Goal* g = goal_NewAttackTeam(team, target);
  // Overwrites the value whichever goal goal_NewAttackTeam chose. Teams not under AI control get
  // 16000, so their attack is not bound to the small AI value.
  if (g) g->value = team->control != kControlAi ? 16000 : 6;
  return g;
}

// Picks the place in the target's block to aim for, spreading the side's fire. The target's own
// place wins if it faces the team and no one fires at it yet; next comes the least used place held
// by an enemy there, and last the facing itself.
int8_t ai_ApproachSide(AiTeam* team, AiTeam* target) {
  if (!team || !target || !team->location || !target->location) return -1;
  if (team->real == 1 && target->real == 1 && !(team->flags & kTeamFixed) && !(target->flags & kTeamFixed) &&
      loc_WithinBlocks(*team->location, *target->location, 1) && ai_SeeEachOther(team, target))
    return target->location->place;
  const uint8_t f = loc_FacingTo(*target->location, *team->location);
  int32_t used[9] = {};
  for (AiTeam* q = ai_FirstSideTeam(team->side); q; q = q->nextSideAll) {
    const Goal* s = q->steps;
    // Counts this side's fire goals per place in the block. Places start at -1, hence the index
    // shifted by one.
    if (s && s->type == kGoalFireAt && SameBlock(s->location, target->location) && s->location->place >= -1 &&
        s->location->place <= 7)
      ++used[s->location->place + 1];
  }
  if (f > 7) return target->location->place;
  auto nearF = [f](int place) {
    // Accepts the facing and its two neighbours around the circle: for f 0 these are places 7, 0
    // and 1.
    return place >= 0 && place <= 7 && (place == f || place == (f + 1) % 8 || place == (f + 7) % 8);
  };
  const int tp = target->location->place;
  if (tp >= -1 && tp <= 7 && used[tp + 1] == 0 && nearF(tp)) return int8_t(tp);
  int best = -2, bestCount = 0;
  for (AiTeam* e = ai_FirstSideTeam(target->side); e; e = e->nextSideAll) {
    if (!SameBlock(e->location, target->location) || !nearF(e->location->place)) continue;
    const int c = used[e->location->place + 1];
    // Only a strictly lower count replaces the choice, so among equals the first team found wins.
    if (best == -2 || c < bestCount) best = e->location->place, bestCount = c;
  }
  return best == -2 ? int8_t(f) : int8_t(best);
}

void ai_OnFired(AiTeam* s, AiTeam* t) {
  if (!s || !t) return;
  const int16_t now = ai_Second();
  t->lastFiredUpon = now;
  for (AiTeam* q = ai_FirstSideRealTeam(t->side); q; q = q->nextSideReal)
    if (SameBlock(q->location, t->location)) q->lastFiredUpon = now;
  if (s->location && t->location) {
    const int32_t d = BlockDistanceTerm(*s->location, *t->location);
    // A shot caps the stored range in both directions between the two blocks at their distance.
    CapThreatRange(*t->location, *s->location, d);
    CapThreatRange(*s->location, *t->location, d);
    const uint8_t f = loc_FacingTo(*s->location, *t->location);
    if (f <= 7) map_SetBlockMark(s->side, *s->location, int8_t(f), 3);
  }
  // Shots are counted up to 50 here. A count above 0 changes how ReportAttack ends a finished
  // attack.
  if (s->steps && s->steps->type == kGoalAttackTeam && goal_HitCount(s->steps) < 50)
    goal_SetHitCount(s->steps, goal_HitCount(s->steps) + 1);
  // Read before the contacts are updated below, so the test uses what was known of the shooter
  // before this shot.
  const bool bothFlags = (s->stateFlags & (kStateSpotted | kStateSpotted2)) == (kStateSpotted | kStateSpotted2);
  const bool see = ai_SeeEachOther(s, t);
  if (!bothFlags && see && t->control == kControlAi) {
    if (OnWaypoint(t)) ai_EndSteps(t, kResultUnderFire);
    // The steps alone would leave the self-directed order in force, and it would go on steering
    // the team.
    if (t->orderGoal && t->orderGoal->type == kGoalSelfDirected) EndOrder(t, kResultUnderFire);
  }
  if (!(t->stateFlags & kStateSpotted) && see) {
    ai_UpdateContacts();
    ai_MarkBlockThreatStale();
  }
  if (OnWaypoint(t) && t->location) {
    for (AiTeam* q = ai_FirstSideRealTeam(t->side); q; q = q->nextSideReal) {
      // The loop also meets the target itself. Moving teams within one block recompute their
      // movement, and under AI control those out of cover or changed by it stop.
      if (!OnWaypoint(q) || !q->location || !loc_WithinBlocks(*q->location, *t->location, 1)) continue;
      const bool moved = ai_RecomputeMovementUnderFire(q);
      q->lastFiredUpon = now;
      if (t->control == kControlAi && (ai_OutOfCover(q) || moved)) ai_EndSteps(q, kResultUnderFire);
    }
  }
  if (OnPause(t)) ai_EndSteps(t, kResultUnderFire);
  if (OnPause(s)) ai_EndSteps(s, kResultArrivedNear);
  // A tracked team shot at by an armour threat drops its attack on a target that is not one, so
  // that a new target can be chosen.
  if (ai_IsTrackedType(t->type) && ai_IsArmourThreatType(s->type) && ai_MayRedirectTeam(t) && t->steps &&
      t->steps->type == kGoalAttackTeam && t->steps->target && !ai_IsArmourThreatType(t->steps->target->type))
    ai_EndSteps(t, kResultUnderFire);
}

void ai_OnFiredAtLocation(AiTeam* s, int16_t tile) {
  if (!s || s->side > 1) return;
  MapLocation l;
  loc_InitFromTileIndex(l, tile, 5, nullptr);
  if (loc_IsInvalid(l)) return;
  const uint8_t enemy = uint8_t(1 - s->side);
  const int16_t now = ai_Second();
  const bool bothFlags = (s->stateFlags & (kStateSpotted | kStateSpotted2)) == (kStateSpotted | kStateSpotted2);
  if (!bothFlags)
    for (AiTeam* q = ai_FirstSideRealTeam(enemy); q; q = q->nextSideReal)
      if (ai_SeeEachOther(s, q)) {
        ai_MarkSpotted(s);
        // One enemy that sees the shooter is enough to mark it.
        break;
      }
  for (AiTeam* q = ai_FirstSideRealTeam(enemy); q; q = q->nextSideReal) {
    if (!OnWaypoint(q) || !q->location || !loc_WithinBlocks(*q->location, l, 1)) continue;
    const bool moved = ai_RecomputeMovementUnderFire(q);
    q->lastFiredUpon = now;
    // Goes by the computer's side, not by the target's control as in ai_OnFired, since a shot at a
    // tile has no target team.
    if (ai_ComputerSide() >= 0 && q->side == ai_ComputerSide() && (ai_OutOfCover(q) || moved))
      ai_EndSteps(q, kResultUnderFire);
  }
  Goal* step = s->steps;
  if (!(s->stateFlags & kStateFireKind2) && step && step->type == kGoalFireAt) {
    goal_SetHitCount(step, goal_HitCount(step) + 1);
    for (AiTeam* q = ai_FirstSideRealTeam(enemy); q; q = q->nextSideReal)
      if (SameBlock(q->location, &l)) q->lastFiredUpon = now;
    // Against a mere contact the third counted shot finishes the job: the presumed positions there
    // are pruned and the step ends as done. The step is freed by this and must not be used
    // afterwards.
    if ((step->flags & kGoalAgainstContact) && goal_HitCount(step) >= 3) {
      ai_PrunePresumedPositions(l);
      ai_EndSteps(s, kResultDone);
    }
  }
}

void ai_OnTeamHit(AiTeam* team) {
  if (!team || team->side > 1) return;
  for (AiTeam* e = ai_FirstSideRealTeam(uint8_t(1 - team->side)); e; e = e->nextSideReal) {
    const Goal* s = e->steps;
    // Compares the origin, the spot recorded when the goal was made, with where the hit team
    // stands now.
    if (!s || (s->type != kGoalAttackTeam && s->type != kGoalFireAt) || !SameBlock(s->origin, team->location)) continue;
    const int32_t gt = e->orderGoal ? e->orderGoal->type : 0;
    // Only teams without an order, or with a self-directed or defend order, stop firing; an
    // explicit order to attack or fire goes on.
    if (!e->orderGoal || gt == kGoalSelfDirected || gt == kGoalDefend) ai_EndSteps(e, kResultCancelled);
  }
  RefreshWeaponReady(team);
}

void ai_OnFirstContact() {
  ai_UpdateContacts();
  for (AiTeam* t = ai_FirstRealTeam(); t; t = t->nextReal) {
    if (OnPause(t)) ai_EndSteps(t, kResultFirstContact);
    Goal* G = t->orderGoal;
    // A self-directed team already in its goal's block keeps its order. A missing location counts
    // as not arrived.
    if (G && G->type == kGoalSelfDirected && !SameBlock(G->location, t->location)) {
      EndOrder(t, kResultFirstContact);
      ai_EndSteps(t, kResultFirstContact);
    }
  }
}

void ai_SetBlockHazard(int8_t blockColumn, int8_t blockRow, bool on) {
  BlockInfo* b = map_BlockInfoAt(blockColumn, blockRow);
  if (!b) return;
  // The threat bits are cleared whether the hazard is set or lifted, so no earlier threat value
  // outlives the change.
  b->aiFlags &= ~kBlockThreatMask;
  b->aiFlags = on ? (b->aiFlags | kBlockHazardFlag) : (b->aiFlags & ~kBlockHazardFlag);
}

void ai_RecheckAttacks() {
  for (AiTeam* t = ai_FirstRealTeam(); t; t = t->nextReal) {
    const Goal* s = t->steps;
    // Smoke missions are left alone, as they do not depend on which target is best.
    if (!s || !(s->type == kGoalAttackTeam || (s->type == kGoalFireAt && !s->smoke)) || !ai_MayRedirectTeam(t))
      continue;
    AiTeam* best = ai_BestTarget(t, 0, 0);
    if (!best || best == s->target) continue;
    // The fire already falls on the better target's block, so breaking off would gain nothing.
    if (s->type == kGoalFireAt && SameBlock(best->location, s->location)) continue;
    ai_EndSteps(t, kResultCancelled);
  }
}
