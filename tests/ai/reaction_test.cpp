// Goal results by step type, the reactions to fire, hits and first contact, engagements, and the
// driver's supervision and planning turns.
#include <gtest/gtest.h>

#include <functional>

#include "ai/goal.h"
#include "ai_fixture.h"
#include "battleui/ord.h"
#include "map/map.h"

namespace {

struct ReactionTest : AiTest {
  static Goal* Step(AiTeam* t, int32_t type, int16_t value = 3000) {
    Goal* g = goal_New(t, type);
    g->value = value;
    g->next = nullptr;
    Goal** tail = &t->steps;
    while (*tail) tail = &(*tail)->next;
    *tail = g;
    return g;
  }
};

TEST_F(ReactionTest, WaypointResultsEndOrReplaceTheOrder) {
  struct Case {
    int32_t result;
    int32_t aiMade;
    int32_t order;  // order goal type
    bool orderKept;
    int32_t headAfter;  // 0 none
    int16_t mobility = 140;
  };
  const Case cases[] = {
      {kResultBlocked, 1, kGoalMove, false, 0},
      {kResultBlocked, 1, kGoalDefend, true, 0},
      {kResultTeam14, 1, kGoalMove, true, kGoalHide},  // the AI's step: hide instead
      {kResultTeam15, 0, kGoalMove, false, 0},         // a player's step ends the order
      {kResultTeam26, 1, kGoalDefend, false, 0},
      {kResultTeam23, 1, kGoalDefend, false, 0},               // 23 ends the order before the step is freed
      {kResultUnderFire, 1, kGoalMove, false, 0},              // not the commander's side
      {kResultCannotMove, 1, kGoalMove, false, 0, 0},          // no new route for a team that cannot move
      {kResultCannotMove, 1, kGoalMove, true, kGoalWaypoint},  // a new route to the last step
  };
  for (const Case& c : cases) {
    AiTeam* t = Team(0, 1, 1);
    t->mobility = c.mobility;
    t->orderGoal = goal_New(t, c.order);
    Goal* wp = Step(t, kGoalWaypoint);
    Step(t, kGoalWaypoint);
    wp->aiMade = c.aiMade;
    Goal* head = goal_Report(wp, c.result);
    EXPECT_EQ(t->orderGoal != nullptr, c.orderKept) << c.result;
    EXPECT_EQ(goal_Type(t->steps), c.headAfter) << c.result;
    EXPECT_EQ(head, t->steps) << c.result;
    if (c.headAfter == kGoalHide) {
      EXPECT_EQ(t->steps->value, 1);
    }
    if (c.headAfter != kGoalWaypoint) {
      EXPECT_EQ(t->waypointCount, 0) << c.result;  // the whole chain went
    }
    ai_DeleteTeam(t);
  }
}

TEST_F(ReactionTest, ReachingAWaypointWithMoreToComeGoesOnToTheNext) {
  AiTeam* t = Team(0, 1, 1);
  Goal* a = Step(t, kGoalWaypoint);
  Goal* b = Step(t, kGoalWaypoint);
  EXPECT_EQ(goal_Report(b, kResultDone), nullptr);  // not the head: ignored
  EXPECT_EQ(t->steps, a);
  EXPECT_EQ(goal_Report(a, kResultDone), b);
  EXPECT_EQ(t->steps, b);
  EXPECT_EQ(t->waypointCount, 1);
  Goal* stale = goal_New(t, kGoalPause);
  stale->flags &= ~kGoalValid;
  const int32_t freed = goal_FreedCount(kGoalPause);
  EXPECT_EQ(goal_Report(stale, kResultDone), nullptr);  // freed unread
  EXPECT_EQ(goal_FreedCount(kGoalPause), freed + 1);
}

TEST_F(ReactionTest, HoldStepsLastUntilTheirValueForTheAiOnly) {
  struct Case {
    int32_t aiMade;
    int16_t age;
    int16_t value;
    bool kept;
  };
  const Case cases[] = {{1, 4, 5, true}, {1, 5, 5, false}, {0, 9, 5, true}};
  for (const Case& c : cases) {
    AiTeam* t = Team(0, 1, 1);
    ai_SetSecond(10);
    Goal* g = Step(t, kGoalHide, c.value);
    g->aiMade = c.aiMade;
    ai_SetSecond(int16_t(10 + c.age));
    EXPECT_EQ(goal_Report(g, kResultDone), c.kept ? g : nullptr) << c.age;
    EXPECT_EQ(t->steps != nullptr, c.kept);
    ai_DeleteTeam(t);
  }
  AiTeam* t = Team(0, 1, 1);
  Goal* g = Step(t, kGoalDefend);
  EXPECT_EQ(goal_Report(g, kResultTeam14), nullptr);
  EXPECT_EQ(t->steps, g);  // the AI's hold is re-judged at once
  EXPECT_EQ(g->value, 1);
}

TEST_F(ReactionTest, AttackAndFireStepsGiveWayToTheNextStepOrEnd) {
  AiTeam* enemy = Team(1, 3, 1);
  AiTeam* t = Team(0, 1, 1);
  Goal* attack = goal_NewAttackTeam(t, enemy);
  t->steps = attack;
  Goal* next = Step(t, kGoalPause);
  next->flags &= ~kGoalNew;
  EXPECT_EQ(goal_Report(attack, kResultUnderFire), attack);
  EXPECT_EQ(goal_Report(attack, kResultCancelled), next);
  EXPECT_TRUE(next->flags & kGoalNew);
  ai_EndSteps(t, kResultCancelled);
  // A finished smoke step marks its block's smoke level.
  Goal* smoke = goal_NewFireAt(t, Block(3, 3), 1);
  t->steps = smoke;
  EXPECT_EQ(goal_Report(smoke, kResultDone), nullptr);
  EXPECT_EQ((map_BlockInfoAt(3, 3)->aiState >> 1) & 0xF, 5u);
  EXPECT_EQ(t->steps, nullptr);
  // A failed attack on the AI's side lowers the target block's threat range toward the team.
  Goal* g = goal_NewAttackTeam(t, enemy);
  t->steps = g;
  goal_Report(g, kResultFailed);
  EXPECT_EQ(map_BlockThreatRange(Block(3, 1), 6), 1);  // d = 2 blocks, lowered to d - 1
}

TEST_F(ReactionTest, FiredUponCapsThreatRangesMarksTheShooterAndInterruptsPauses) {
  AiTeam* s = Team(0, 0, 0);
  AiTeam* t = Team(1, 3, 0);
  AiTeam* neighbour = Team(1, 3, 0);
  Goal* attack = goal_NewAttackTeam(s, t);
  s->steps = attack;
  Step(t, kGoalPause);
  ai_SetSecond(77);
  ai_OnFired(s, t);
  EXPECT_EQ(map_BlockThreatRange(Block(3, 0), 6), 3);
  EXPECT_EQ(map_BlockThreatRange(Block(0, 0), 2), 3);
  EXPECT_EQ(map_BlockThreatRange(Block(0, 0), 4), 100);
  EXPECT_EQ(map_BlockHasMark(0, Block(0, 0), 2), 1);
  EXPECT_EQ(goal_HitCount(attack), 1);
  EXPECT_EQ(t->lastFiredUpon, 77);
  EXPECT_EQ(neighbour->lastFiredUpon, 77);
  EXPECT_EQ(t->steps, nullptr);  // the pause ends
  ai_EndSteps(s, kResultCancelled);
  Step(s, kGoalPause);
  ai_OnFired(s, t);
  EXPECT_EQ(s->steps, nullptr);  // the shooter's pause ends too
}

TEST_F(ReactionTest, FireAtAPresumedPositionCountsHitsAndPrunesTheRest) {
  AiTeam* s = Team(0, 0, 0);
  AiTeam* here = Team(1, 2, 2, 1, 0);
  AiTeam* elsewhere = Team(1, 4, 4, 1, 0);
  here->stateFlags |= kStatePresumed;
  elsewhere->stateFlags |= kStatePresumed;
  Goal* fire = goal_NewFireAt(s, *here->location, 0);
  fire->flags |= kGoalAgainstContact;
  s->steps = fire;
  const int16_t tile = here->location->tileIndex;
  ai_OnFiredAtLocation(s, tile);
  ai_OnFiredAtLocation(s, tile);
  EXPECT_EQ(goal_HitCount(fire), 2);
  EXPECT_EQ(ai_TeamCount(), 3);
  ai_OnFiredAtLocation(s, tile);
  EXPECT_EQ(ai_TeamCount(), 2);  // the position elsewhere is gone
  EXPECT_EQ(ai_FirstSideTeam(1), here);
  EXPECT_EQ(s->steps, nullptr);
  ai_OnFiredAtLocation(s, -5);  // off the map: nothing
}

TEST_F(ReactionTest, HitsFirstContactAndHazardsEndTheStepsConcerned) {
  AiTeam* hit = Team(0, 1, 1);
  AiTeam* free = Team(1, 3, 3);
  AiTeam* ordered = Team(1, 3, 2);
  for (AiTeam* e : {free, ordered}) e->steps = goal_NewAttackTeam(e, hit);
  ordered->orderGoal = goal_New(ordered, kGoalFireOrder);
  ai_OnTeamHit(hit);
  EXPECT_EQ(free->steps, nullptr);
  EXPECT_NE(ordered->steps, nullptr);  // a fire order keeps firing
  ai_EndSteps(ordered, kResultCancelled);
  Step(free, kGoalPause);
  ordered->orderGoal->type = kGoalSelfDirected;
  loc_CopyValue(*ordered->orderGoal->location, Block(0, 0));
  ai_OnFirstContact();
  EXPECT_EQ(free->steps, nullptr);
  EXPECT_EQ(ordered->orderGoal, nullptr);
  BlockInfo* b = map_BlockInfoAt(2, 2);
  b->aiFlags = 0x0ABCDEF1u;
  ai_SetBlockHazard(2, 2, true);
  EXPECT_EQ(b->aiFlags, kBlockHazardFlag);
  ai_SetBlockHazard(2, 2, false);
  EXPECT_EQ(b->aiFlags, 0u);
  ai_SetBlockHazard(9, 9, true);  // off the grid: nothing
}

TEST_F(ReactionTest, EngagementsByFireKindSightAndControl) {
  struct Case {
    int type;
    int control;
    int targetReal;
    bool sees;
    int32_t goal;
    int16_t value;
  };
  const Case cases[] = {
      {1, kControlAi, 1, false, kGoalAttackTeam, 6},
      {1, kControlOrder, 1, false, kGoalAttackTeam, 16000},
      {7, kControlAi, 0, false, kGoalFireAt, 1},  // indirect fire at an unseen contact
      {7, kControlOrder, 0, false, kGoalFireAt, 16000},
      {7, kControlAi, 1, true, kGoalAttackTeam, 6},  // seen: engaged directly
  };
  for (const Case& c : cases) {
    AiTeam* t = Team(0, 1, 1, c.type);
    t->control = c.control;
    AiTeam* target = Team(1, 3, 3, 1, c.targetReal);
    if (c.sees) See(*t->location, *target->location);
    Goal* g = ai_Engage(t, target);
    ASSERT_NE(g, nullptr) << c.type << " " << c.control;
    EXPECT_EQ(g->type, c.goal) << c.type << " " << c.control;
    EXPECT_EQ(g->value, c.value) << c.type << " " << c.control;
    goal_Free(g);
    ai_DeleteTeam(t);
    ai_DeleteTeam(target);
    los_LoadTable("/nonexistent/none");
  }
  AiTeam* t = Team(0, 1, 1);
  AiTeam* presumed = Team(1, 3, 3, 1, 0);
  AiTeam* other = Team(1, 4, 4, 1, 0);
  presumed->stateFlags |= kStatePresumed;
  other->stateFlags |= kStatePresumed;
  Goal* hold = ai_Engage(t, presumed);
  ASSERT_NE(hold, nullptr);
  EXPECT_EQ(hold->type, kGoalDefend);
  EXPECT_EQ(hold->value, 1);
  EXPECT_EQ(ai_TeamCount(), 2);  // the other presumed position is gone
  goal_Free(hold);
}

TEST_F(ReactionTest, ApproachSideTakesAFreePlaceFacingTheTeam) {
  AiTeam* t = Team(0, 1, 2);
  AiTeam* target = Team(1, 3, 2);
  EXPECT_EQ(ai_ApproachSide(t, target), 6);  // west of the target: no place taken
  loc_SetPlace(*target->location, 5);        // south-west, a neighbour of west
  EXPECT_EQ(ai_ApproachSide(t, target), 5);
  AiTeam* mate = Team(0, 1, 1);
  MapLocation at = *target->location;
  mate->steps = goal_NewFireAt(mate, at, 0);  // a mate already fires at that place
  EXPECT_EQ(ai_ApproachSide(t, target), 5);   // the target itself is the only record there
  loc_SetPlace(*target->location, 2);
  EXPECT_EQ(ai_ApproachSide(t, target), 6);  // east is not toward the team
}

TEST_F(ReactionTest, SupervisionEndsStepsThatAreDoneTooOldOrNoLongerWise) {
  struct Case {
    const char* name;
    std::function<void(AiTeam*, AiTeam*)> setUp;
    bool stepsKept;
    bool orderKept;
  };
  const Case cases[] = {
      // Without a new route the order ends with the waypoint.
      {"immobile on a waypoint",
       [](AiTeam* t, AiTeam*) {
         t->mobility = 0;
         Step(t, kGoalWaypoint);
       },
       false, false},
      {"attack without hits for 3 seconds",
       [](AiTeam* t, AiTeam* e) {
         e->stateFlags |= kStateSpotted;
         t->steps = goal_NewAttackTeam(t, e);
         ai_SetSecond(13);
       },
       false, true},
      {"attack on an unseen target becomes fire at it",
       [](AiTeam* t, AiTeam* e) {
         t->steps = goal_NewAttackTeam(t, e);
         goal_SetHitCount(t->steps, 1);
       },
       true, true},
      {"mortar fire after 3 hits",
       [](AiTeam* t, AiTeam*) {
         t->stateFlags |= kStateFireKind2;
         goal_SetHitCount(Step(t, kGoalFireAt), 3);
       },
       false, true},
      {"flame thrower after 4 hits",
       [](AiTeam* t, AiTeam*) {
         ai_SetTeamType(t, 5);
         t->orderGoal = goal_New(t, kGoalFireOrder);
         goal_SetHitCount(Step(t, kGoalFireAt), 4);
       },
       false, false},
      // Result 19 also ends a defend order.
      {"smoke without a ready weapon", [](AiTeam* t, AiTeam*) { Step(t, kGoalFireAt)->smoke = 1; }, false, false},
      {"step past its time",
       [](AiTeam* t, AiTeam*) {
         Step(t, kGoalPause, 2);
         ai_SetSecond(12);
       },
       false, true},
      {"order goal past its time",
       [](AiTeam* t, AiTeam*) {
         t->orderGoal->value = 1;
         Step(t, kGoalPause);
         ai_SetSecond(11);
       },
       true, false},
      {"a player's step is never too old",
       [](AiTeam* t, AiTeam*) {
         t->control = kControlOrder;
         Step(t, kGoalPause, 2);
         ai_SetSecond(12);
       },
       true, true},
  };
  for (const Case& c : cases) {
    ai_SetSecond(10);
    AiTeam* enemy = Team(1, 3, 3);
    AiTeam* t = Team(0, 1, 1);
    t->orderGoal = goal_New(t, kGoalDefend);
    c.setUp(t, enemy);
    ai_SuperviseSteps();
    EXPECT_EQ(t->steps != nullptr, c.stepsKept) << c.name;
    EXPECT_EQ(t->orderGoal != nullptr, c.orderKept) << c.name;
    if (std::string(c.name).find("unseen") != std::string::npos && t->steps) {
      EXPECT_EQ(t->steps->type, kGoalFireAt);
      EXPECT_EQ(t->steps->value, 1);
    }
    ai_DeleteTeam(t);
    ai_DeleteTeam(enemy);
  }
}

TEST_F(ReactionTest, PlanningTakesOneTeamPerTickAndTheSidesTakeTurns) {
  AiTeam* a = Team(0, 1, 1);
  AiTeam* b = Team(1, 3, 3);
  a->control = b->control = kControlOrder;  // given back to the player-side flag (0) before planning
  ai_SetPlanningSide(0);
  // Stale block threat values are recomputed first, and that takes the tick's one unit.
  ai_MarkBlockThreatStale();
  ai_Tick(1);
  EXPECT_FALSE(ai_BlockThreatStale());
  EXPECT_EQ(a->orderGoal, nullptr);
  EXPECT_EQ(ai_PlanningSide(), 0);
  ai_Tick(1);
  ASSERT_NE(a->orderGoal, nullptr);
  EXPECT_EQ(a->orderGoal->type, kGoalSelfDirected);
  EXPECT_EQ(a->control, kControlAi);
  EXPECT_EQ(b->orderGoal, nullptr);
  EXPECT_EQ(ai_PlanningSide(), 1);
  ai_Tick(1);
  ASSERT_NE(b->orderGoal, nullptr);
  EXPECT_EQ(ai_PlanningSide(), 0);
  // Side 0 has nothing left to plan: the empty pass asks for planning again and hands over the turn.
  ai_Tick(1);
  EXPECT_EQ(ai_PlanningSide(), 1);
  EXPECT_TRUE(a->flags & kTeamNeedsPlanning);
  EXPECT_FALSE(a->flags & kTeamConsidered);
  ai_Tick(0);
  EXPECT_EQ(ai_PlanningSide(), 1);  // a quota of 0 plans nothing
}

TEST_F(ReactionTest, GivenMoveNearbyFacesTheDestination) {
  AiTeam* t = Team(0, 1, 1);
  Goal* move = goal_New(t, kGoalMove);
  loc_CopyValue(*move->location, Block(2, 1));
  ai_GiveOrderGoal(t, move);
  EXPECT_EQ(t->preferredFacing, 2);
  AiTeam* tank = Team(0, 1, 1, 12);
  AiTeam* seen = Team(1, 2, 2, 1, 0);
  See(*tank->location, *seen->location);
  Goal* tankMove = goal_New(tank, kGoalMove);
  loc_CopyValue(*tankMove->location, Block(2, 1));
  ai_GiveOrderGoal(tank, tankMove);
  EXPECT_EQ(tank->preferredFacing, 255);  // a vehicle with an enemy in view keeps no facing
  Goal* far = goal_New(t, kGoalMove);
  loc_CopyValue(*far->location, Block(4, 4));
  ai_GiveOrderGoal(t, far);
  EXPECT_EQ(t->preferredFacing, 255);
}

TEST_F(ReactionTest, TheResetInstallsTheGoalEngineInTheOrderServices) {
  ord_Services() = ord_DefaultServices();
  ai_Reset();
  los_LoadTable("/nonexistent/none");
  OrderServices& s = ord_Services();
  AiTeam* t = Team(0, 1, 1);
  AiTeam* enemy = Team(1, 3, 3);
  Goal* d = s.newDefend(t, 3, 1, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->facing, 3);
  EXPECT_TRUE(d->flags & kGoalPlayerDefend);
  s.giveGoal(t, d);
  EXPECT_EQ(s.currentGoal(t), d);
  EXPECT_EQ(s.goalIsOrdered(d), 0);
  EXPECT_EQ(s.goalOwner(d), t);
  EXPECT_EQ(s.goalType(nullptr), -1);
  Goal* f = s.newFire(t, 3, 3, 255, enemy, 5);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(s.goalType(f), kGoalFireOrder);
  EXPECT_EQ(f->target, enemy);
  s.giveGoal(t, f);  // the defend order is reported ended and freed
  EXPECT_EQ(s.currentGoal(t), f);
  s.setTeamControl(t, kControlPlayer);
  EXPECT_EQ(t->control, kControlPlayer);
}

}  // namespace
