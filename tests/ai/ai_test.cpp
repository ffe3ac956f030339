// Team AI records, goals, goal results and the driver, on a small open map without sight tables.
#include <gtest/gtest.h>

#include <string>

#include "ai/goal.h"
#include "ai_fixture.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map.h"
#include "sim/readout.h"
#include "shell/rnd.h"
#include "base/com.h"

namespace {

// Drives team records and goals through creation, reporting, planning, the periodic tick and
// removal, and checks the fields left behind. Tests make teams with Team, hang goals on orderGoal
// (the standing order) and steps (the chain being carried out), then call functions such as
// goal_Report, ai_PlanSteps or ai_Tick. Goals hung on a team are left to the team's code to
// release, while a goal held by a test alone goes to goal_Free. Team lists run newest first, so
// creation order decides many results. Where a result is random, the test seeds the generator,
// draws the expected numbers itself and seeds it again before the call.
TEST_F(AiTest, CreationGivesTheTypeParametersAndListsKeepGlobalOrder) {
  AiTeam* a = Team(0, 1, 1, 12);
  AiTeam* contact = Team(1, 3, 3, 1, 0);
  AiTeam* b = Team(1, 3, 2, 7);
  ASSERT_TRUE(a && contact && b);
  EXPECT_STREQ(a->name, "Alpha 1");
  EXPECT_STREQ(contact->name, "Alpha (contact)");
  EXPECT_STREQ(b->name, "Alpha 2");
  EXPECT_EQ(a->id, 0);
  // The contact used id 1 but no name number, so the second real team is "Alpha 2" with id 2.
  EXPECT_EQ(b->id, 2);
  EXPECT_EQ(a->tall, 1);
  EXPECT_EQ(a->footprint, 4);
  EXPECT_EQ(a->movementClass, 1);
  EXPECT_EQ(a->fullStrength[1], 15);
  EXPECT_EQ(a->strength[1], 15);
  EXPECT_EQ(a->members, 4);
  EXPECT_EQ(a->cohesion, 512);
  EXPECT_EQ(a->facing, 254);
  EXPECT_TRUE(a->stateFlags & kStateDirectFire);
  EXPECT_FALSE(b->stateFlags & kStateDirectFire);  // type 7
  EXPECT_TRUE(a->flags & kTeamNeedsPlanning);
  EXPECT_FALSE(a->flags & kTeamMarked);
  EXPECT_GE(a->lastDecision, 1);
  EXPECT_LE(a->lastDecision, 30);
  // Newest first; the real list skips the contact; side lists split by side.
  EXPECT_EQ(ai_FirstTeam(), b);
  EXPECT_EQ(ai_FirstRealTeam(), b);
  EXPECT_EQ(b->nextReal, a);
  EXPECT_EQ(ai_FirstSideTeam(1), b);
  EXPECT_EQ(b->nextSideAll, contact);
  EXPECT_EQ(ai_FirstSideRealTeam(1), b);
  EXPECT_EQ(b->nextSideReal, nullptr);
  EXPECT_EQ(ai_NextContact(nullptr), contact);
  EXPECT_EQ(ai_NextContactOfSide(nullptr, 0), nullptr);
  // Side 2 does not exist; the search ends with null rather than reading past the two sides.
  EXPECT_EQ(ai_NextContactOfSide(nullptr, 2), nullptr);
  EXPECT_EQ(ai_TeamCount(), 3);
  EXPECT_EQ(ai_ComputerTeamCount(), 2);  // no set-up: every record is the computer's
  EXPECT_EQ(ai_TeamById(2), b);
  // A side or a real flag above 1 is refused with null, and no record is added.
  EXPECT_EQ(ai_NewTeam("x", 2, nullptr, nullptr, 1, 1, 0), nullptr);
  EXPECT_EQ(ai_NewTeam("x", 0, nullptr, nullptr, 2, 1, 0), nullptr);
  AiTeam* lost = ai_NewTeam("x", 0, nullptr, nullptr, 1, 1, 1);
  ASSERT_NE(lost, nullptr);
  EXPECT_TRUE(lost->flags & kTeamMarked);  // no location
  EXPECT_TRUE(loc_IsInvalid(*lost->location));
  EXPECT_EQ(lost->control, kControlOrder);  // fixed record
  EXPECT_EQ(lost->decisionInterval, 30000);
  // A fixed record, made with the last argument 1, ignores later control changes.
  ai_SetTeamControl(lost, 0);
  EXPECT_EQ(lost->control, kControlOrder);
  ai_DeleteTeam(lost);
  ai_DropContact(contact);
  // Deleting a real team counts as a loss for its side; dropping a contact does not, so side 1
  // still shows 0.
  EXPECT_EQ(ai_LostTeamCount(0), 1);
  EXPECT_EQ(ai_LostTeamCount(1), 0);
  EXPECT_EQ(ai_TeamCount(), 2);
}

TEST_F(AiTest, NullRecordAccessorsGiveTheirNoneValues) {
  EXPECT_STREQ(ai_TeamName(nullptr), "No team");
  EXPECT_EQ(ai_TeamSide(nullptr), 255);
  // The column is compared as an unsigned byte, so a signed -1 also reads as 255.
  EXPECT_EQ(uint8_t(ai_TeamBlockColumn(nullptr)), 255);
  EXPECT_EQ(ai_TeamTileIndex(nullptr), -1);
  EXPECT_EQ(ai_TeamGroup(nullptr), 0);
  EXPECT_EQ(ai_TeamSearchRecord(nullptr), -1);
  EXPECT_EQ(ai_TeamStrength(nullptr), 0);
  EXPECT_EQ(goal_Type(nullptr), 0);
  EXPECT_EQ(goal_Place(nullptr), 255);
  // A missing goal counts as ordered, so callers cannot use this result to tell whether a goal
  // exists.
  EXPECT_EQ(goal_IsOrdered(nullptr), 1);
  EXPECT_EQ(goal_Speed(nullptr), 3);
  EXPECT_EQ(goal_Posture(nullptr), 3);
  EXPECT_EQ(goal_Facing(nullptr), 255);
  EXPECT_EQ(goal_FacingToTarget(nullptr), 255);
}

TEST_F(AiTest, SettersScaleVehiclesAndRefuseOutOfRangeValues) {
  AiTeam* t = Team(0, 1, 1, 11);
  // Vehicle strengths are stored at two thirds of the value given: 300 becomes 200.
  ai_SetTeamFullStrength(t, 300, 300);
  EXPECT_EQ(t->fullStrength[1], 200);
  EXPECT_EQ(t->fullStrength[0], 200);
  struct Case {
    int32_t in;
    int16_t stored;
  };
  // The cases build on each other: the refused 302 leaves the 200 stored by the first. 1 scales
  // down to 0, and -3 leaves 0 in place.
  const Case cases[] = {{300, 200}, {302, 200}, {1, 0}, {-3, 0}};  // 302 scales to 201: refused
  for (const Case& c : cases) {
    ai_SetTeamStrength(t, c.in, c.in);
    EXPECT_EQ(t->strength[1], c.stored) << c.in;
  }
  // A value of 3001 is refused, so the full strength keeps its earlier 200.
  ai_SetTeamFullStrength(t, 3001, 3);
  EXPECT_EQ(t->fullStrength[1], 200);
  // A vehicle becoming a foot team is a crew mismatch: never cohesive again.
  AiTeam* v = Team(0, 2, 2, 12);
  ai_SetTeamType(v, 1);
  EXPECT_TRUE(v->flags & kTeamCrewMismatch);
  ai_SetTeamCohesion(v, 400);
  EXPECT_EQ(v->cohesion, 400);
  EXPECT_EQ(v->cohesive, 0);
  // Cohesion 129 is enough to be cohesive, and 513 is above the maximum of 512, so it is refused
  // and 129 stays.
  ai_SetTeamCohesion(t, 129);
  EXPECT_EQ(t->cohesive, 1);
  ai_SetTeamCohesion(t, 513);
  EXPECT_EQ(t->cohesion, 129);
  // Facings 0 to 7 are directions; 8 is refused and leaves 254, while 255 is accepted as a value
  // of its own.
  ai_SetTeamFacing(t, 8);
  EXPECT_EQ(t->facing, 254);
  ai_SetTeamFacing(t, 255);
  EXPECT_EQ(t->facing, 255);
  // The member count is clamped to 0..10 instead of being refused, unlike cohesion and facing
  // above.
  ai_SetTeamMemberCount(t, 12);
  EXPECT_EQ(t->members, 10);
  ai_SetTeamMemberCount(t, -1);
  EXPECT_EQ(t->members, 0);
  t->flags |= kTeamRegrouped;
  ai_SetTeamSplitState(t, 0);
  EXPECT_TRUE(t->flags & kTeamRegrouped);  // unchanged value keeps the regroup mark
  ai_SetTeamSplitState(t, 1);
  EXPECT_FALSE(t->flags & kTeamRegrouped);
  // Group 5 is out of range and is stored as 255, the value for no group; 4 is still accepted.
  ai_SetTeamGroup(t, 5);
  EXPECT_EQ(t->group, 255);
  ai_SetTeamGroup(t, 4);
  EXPECT_EQ(t->group, 4);
  AiTeam* gun = Team(1, 3, 3, 15);
  EXPECT_EQ(gun->mobility, 0);
}

TEST_F(AiTest, GoalCreationCountsAndTheWaypointLimit) {
  AiTeam* t = Team(0, 1, 1);
  const int32_t made = goal_CreatedCount(1);
  // Goal types outside 0..13 and a missing team give null, and so leave the created count alone.
  EXPECT_EQ(goal_New(t, 14), nullptr);
  EXPECT_EQ(goal_New(t, -1), nullptr);
  EXPECT_EQ(goal_New(nullptr, 1), nullptr);
  Goal* chain = nullptr;
  // The tail points at the link to fill next, so the chain keeps its creation order without a
  // special case for the first goal.
  Goal** tail = &chain;
  for (int i = 0; i < 40; ++i) {
    *tail = goal_New(t, kGoalWaypoint);
    ASSERT_NE(*tail, nullptr);
    tail = &(*tail)->next;
  }
  EXPECT_EQ(t->waypointCount, 40);
  // The limit of 40 waypoints is per team; the refused one changes neither the created count nor
  // the team's own count.
  EXPECT_EQ(goal_New(t, kGoalWaypoint), nullptr);
  EXPECT_EQ(goal_CreatedCount(1), made + 40);
  EXPECT_EQ(t->waypointCount, 40);
  // Entries 1..39 only.
  t->steps = chain;
  Waypoint wp[kTeamWaypoints];
  // Slot 0 stays unused, so a chain of 40 fills slots 1 to 39 and its last waypoint is left out. A
  // new waypoint starts at the team's own tile, which is what slot 1 shows.
  EXPECT_EQ(goal_CopyWaypoints(t, wp), 39);
  EXPECT_EQ(wp[1].tile, t->location->tileIndex);
  EXPECT_EQ(wp[0].tile, -1);
  // The chain is taken off the team before it is freed by hand, so that the team is not left
  // pointing at freed goals.
  t->steps = nullptr;
  Goal* last = chain;
  while (last->next->next) last = last->next;
  const int32_t freed = goal_FreedCount(1);
  goal_Free(last->next);
  last->next = nullptr;
  EXPECT_EQ(goal_FreedCount(1), freed + 1);
  // Freeing one waypoint brought the count to 39, so there is room for one more.
  Goal* again = goal_New(t, kGoalWaypoint);
  EXPECT_NE(again, nullptr);
  goal_Free(again);
  goal_Free(chain);
  EXPECT_EQ(t->waypointCount, 0);
  Goal* g = goal_New(t, kGoalDefend);
  EXPECT_EQ(g->value, 3000);
  EXPECT_EQ(g->flags, kGoalValid | kGoalNew);
  EXPECT_EQ(goal_Facing(g), 255);  // 254 at creation is no facing
  goal_Free(g);
  // Without a target the attack falls back to a short defend goal, so callers get a usable goal
  // instead of null.
  Goal* none = goal_NewAttackTeam(t, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->type, kGoalDefend);
  EXPECT_EQ(none->value, 1);
  EXPECT_FALSE(none->flags & kGoalPlayerDefend);
  goal_Free(none);
}

TEST_F(AiTest, DefaultFacingOpensAnArcOverKnownEnemies) {
  AiTeam* t = Team(0, 2, 2);
  struct Case {
    int ac, ar, bc, br;
    uint8_t facing;
  };
  // Enemy blocks as (column, row): north-west of north and north-east give north; north and south:
  // the second would widen the arc past 180 degrees and is ignored.
  const Case cases[] = {{2, 0, 3, 0, 0}, {2, 0, 2, 4, 0}, {4, 2, 4, 3, 2}};
  for (const Case& c : cases) {
    AiTeam* b = Team(1, c.bc, c.br, 1, 0);
    AiTeam* a = Team(1, c.ac, c.ar, 1, 0);  // newest first: a heads the enemy's list
    EXPECT_EQ(goal_DefaultFacing(t), c.facing) << c.ac << "," << c.ar << " " << c.bc << "," << c.br;
    Goal* d = goal_NewDefend(t, 200, 0, 1);
    EXPECT_EQ(d->facing, c.facing);
    goal_Free(d);
    // Both contacts must go before the next case, or they would take part in its arc.
    ai_DropContact(a);
    ai_DropContact(b);
  }
  EXPECT_EQ(goal_DefaultFacing(t), 255);  // no enemy known, no commander facing
  // With no enemy known, a team under orders falls back to its preferred facing.
  t->control = kControlOrder;
  t->preferredFacing = 6;
  EXPECT_EQ(goal_DefaultFacing(t), 6);
}

TEST_F(AiTest, ArcAndAngleHelpers) {
  EXPECT_EQ(ai_AddAngle(350, 20), 10);
  EXPECT_EQ(ai_AddAngle(10, -20), 350);
  EXPECT_EQ(ai_AddAngle(360, 0), 0);
  // The arc from 350 to 20 is 30 degrees wide across north. Bearing 30 moves the end and 340 moves
  // the start; either way the returned width is 40.
  int16_t s = 350, e = 20;
  EXPECT_EQ(ai_WidenArc(30, s, e), 40);
  EXPECT_EQ(e, 30);
  s = 350, e = 20;
  EXPECT_EQ(ai_WidenArc(340, s, e), 40);
  EXPECT_EQ(s, 340);
  // Facings are 45 degree sectors centred on their direction: 338 to 22 is north and 23 begins
  // north-east. 360 is out of range and gives 255, so angles must be normalised first.
  const int deg[] = {112, 113, 292, 338, 22, 23, 360};
  const uint8_t facing[] = {2, 3, 6, 0, 0, 1, 255};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ai_BearingToFacing(deg[i]), facing[i]) << deg[i];
  struct Roll {
    int32_t x;
    uint8_t a;
  };
  // The higher the roll, the lower the aggression; the pairs sit on both sides of the limits 111,
  // 72 and 27.
  for (Roll r : {Roll{111, 0}, Roll{110, 1}, Roll{72, 1}, Roll{71, 2}, Roll{27, 2}, Roll{26, 3}})
    EXPECT_EQ(goal_AggressionOfRoll(r.x), r.a) << r.x;
}

// The rectangle around a block on the 5 x 5 grid: clipped to the grid, the whole axis only when the
// grid is narrower than the square of the radius.
TEST_F(AiTest, BlockRectClipsUnlessTheGridIsNarrowerThanTheSquare) {
  struct Case {
    int c, r, radius;
    int8_t rowMin, columnMin, rowMax, columnMax;
  };
  // Radius -1 asks for the whole grid. Radius 2 spans 5 blocks, which fits, so around (4, 1) it is
  // clipped to rows 0..3 and columns 2..4. Radius 3 spans 7, more than the grid, so even a corner
  // gets 0..4 instead of 0..3.
  for (const Case& k : {Case{2, 2, -1, 0, 0, 4, 4}, Case{2, 2, 1, 1, 1, 3, 3}, Case{0, 0, 2, 0, 0, 2, 2},
                        Case{4, 1, 2, 0, 2, 3, 4}, Case{0, 0, 3, 0, 0, 4, 4}}) {
    const BlockRect b = map_BlockRect(Block(k.c, k.r), int16_t(k.radius));
    EXPECT_EQ(b.rowMin, k.rowMin) << k.c << "," << k.r << " r" << k.radius;
    EXPECT_EQ(b.columnMin, k.columnMin) << k.c << "," << k.r << " r" << k.radius;
    EXPECT_EQ(b.rowMax, k.rowMax) << k.c << "," << k.r << " r" << k.radius;
    EXPECT_EQ(b.columnMax, k.columnMax) << k.c << "," << k.r << " r" << k.radius;
  }
}

TEST_F(AiTest, LastWaypointOfAMoveBecomesAHoldAndTheTeamArrives) {
  // Arrival posture 11 turns the move into a long hide of 3000; posture 0 turns it into a defend
  // goal of 1.
  for (int32_t posture : {0, 11}) {
    AiTeam* t = Team(0, 1, 1);
    MapLocation dest = Block(3, 1, 2);
    Goal* move = goal_New(t, kGoalMove);
    loc_CopyValue(*move->location, dest);
    move->arrivalPosture = posture;
    t->orderGoal = move;
    Goal* wp = goal_New(t, kGoalWaypoint);
    loc_CopyValue(*wp->location, dest);
    // This flag marks the waypoint as the end of the move, so reporting it done also settles the
    // order.
    wp->flags |= kGoalDestination;
    t->steps = wp;
    // The report takes the waypoint off the team and replaces the order, so what follows reads the
    // team's fields and not the old goal pointers.
    EXPECT_EQ(goal_Report(wp, kResultDone), nullptr);
    ASSERT_NE(t->orderGoal, nullptr);
    EXPECT_EQ(t->orderGoal->type, posture == 11 ? kGoalHide : kGoalDefend);
    EXPECT_EQ(t->orderGoal->value, posture == 11 ? 3000 : 1);
    EXPECT_EQ(t->steps, nullptr);
    EXPECT_EQ(t->location->blockColumn, 3);  // under AI control the team takes the waypoint's place
    EXPECT_EQ(t->location->place, 2);
    ai_DeleteTeam(t);
  }
}

TEST_F(AiTest, WaypointOfASelfDirectedFootTeamIsPushedDeeper) {
  AiTeam* t = Team(0, 1, 2);
  loc_CopyValue(*t->location, Block(1, 2, 7));  // the row of the waypoint: travelling east
  Goal* G = goal_NewSelfDirected(t);
  loc_CopyValue(*G->location, Block(4, 2));
  t->orderGoal = G;
  Goal* wp = goal_New(t, kGoalWaypoint);
  loc_CopyValue(*wp->location, Block(2, 2, 7));  // north-west place of the next block east
  t->steps = wp;
  // The flag is set at creation; clearing it lets the last check prove that the report sets it
  // again.
  wp->flags &= ~kGoalNew;
  EXPECT_EQ(goal_Report(wp, kResultDone), nullptr);
  // The waypoint is not finished: the same goal stays as the current step, moved to another place
  // in its block, and counts as new so that it is handed out again.
  EXPECT_EQ(t->steps, wp);
  EXPECT_EQ(wp->location->place, 0);  // north
  EXPECT_TRUE(wp->flags & kGoalNew);
}

TEST_F(AiTest, NestedRemovalThroughResult21RemovesTheTeamOnce) {
  AiTeam* t = Team(0, 1, 1);
  Team(0, 2, 2);
  Goal* a = goal_New(t, kGoalPause);
  a->next = goal_New(t, kGoalPause);
  t->steps = a;
  // Leaving the battle removes the team while one of its own goals is being reported, with a
  // second goal still chained behind it. A loss count of exactly 1 shows that this nesting does
  // not remove the team twice.
  EXPECT_EQ(goal_Report(a, kResultLeftBattle), nullptr);
  EXPECT_EQ(ai_TeamCount(), 1);
  EXPECT_EQ(ai_LostTeamCount(0), 1);
  // The guard must be down again once the removal is over.
  EXPECT_FALSE(ai_RemovalGuard());
}

TEST_F(AiTest, ARemovedRecordIsNoLongerAnyonesAssignedOrSavedTarget) {
  AiTeam* shooter = Team(0, 1, 1);
  AiTeam* other = Team(0, 1, 2);
  AiTeam* enemy = Team(1, 3, 3);
  AiTeam* kept = Team(1, 4, 4);
  shooter->assignedTarget = enemy;
  other->savedTarget = enemy;
  other->assignedTarget = kept;
  // The record is gone after this call, so a pointer to it left in another team would dangle; the
  // pointer to the surviving enemy must stay as it was.
  ai_DestroyTeam(enemy, kRemoveLeft);
  EXPECT_EQ(shooter->assignedTarget, nullptr);
  EXPECT_EQ(other->savedTarget, nullptr);
  EXPECT_EQ(other->assignedTarget, kept);
}

TEST_F(AiTest, AttackStepWithoutHitsEndsTheOrderOfADirectFireTeam) {
  AiTeam* enemy = Team(1, 3, 3);
  // A fire order ends together with its attack step, while a defend order outlasts it.
  for (int32_t order : {kGoalFireOrder, kGoalDefend}) {
    AiTeam* t = Team(0, 1, 1);
    t->orderGoal = goal_New(t, order);
    Goal* g = goal_NewAttackTeam(t, enemy);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->value, 6);
    EXPECT_EQ(g->facing, 3);  // south-east
    t->steps = g;
    goal_Report(g, kResultDone);
    EXPECT_EQ(t->steps, nullptr);
    EXPECT_EQ(t->orderGoal == nullptr, order != kGoalDefend) << order;
    ai_DeleteTeam(t);
  }
}

TEST_F(AiTest, RemovingATargetEndsTheAttackersSteps) {
  // Contacts and real teams leave by different calls, but both must clear the steps and the order
  // aimed at them.
  for (int real : {0, 1}) {
    AiTeam* target = Team(1, 3, 3, 1, real);
    AiTeam* t = Team(0, 1, 1);
    Goal* g = goal_New(t, kGoalAttackTeam);
    g->target = target;
    t->steps = g;
    t->orderGoal = goal_New(t, kGoalFireOrder);
    t->orderGoal->target = target;
    if (real)
      ai_DeleteTeam(target);
    else
      ai_DropContact(target);
    EXPECT_EQ(t->steps, nullptr);
    EXPECT_EQ(t->orderGoal, nullptr);
    ai_DeleteTeam(t);
  }
  EXPECT_EQ(ai_TeamCount(), 0);
}

TEST_F(AiTest, GivenOrderReplacesTheGoalsAndIsPlayerMade) {
  AiTeam* t = Team(0, 1, 1);
  t->orderGoal = goal_NewSelfDirected(t);
  t->steps = goal_NewPause(t, 5);
  t->flags |= kTeamInitiative;
  Goal* wrong = goal_New(t, kGoalWaypoint);
  // The goal is refused, so it still belongs to the caller and is freed below; an accepted goal
  // passes to the team.
  ai_GiveOrderGoal(t, wrong);  // a waypoint is no order
  EXPECT_EQ(t->orderGoal->type, kGoalSelfDirected);
  goal_Free(wrong);
  // The current second becomes the team's last decision time when the order is given.
  ai_SetSecond(40);
  Goal* d = goal_NewDefend(t, 2, 1, 1000);
  ai_GiveOrderGoal(t, d);
  EXPECT_EQ(t->orderGoal, d);
  EXPECT_EQ(d->aiMade, 0);
  EXPECT_EQ(t->steps, nullptr);
  EXPECT_EQ(t->lastDecision, 40);
  EXPECT_FALSE(t->flags & kTeamInitiative);
}

TEST_F(AiTest, PlanningTokenStaysWhenTwoTeamsHoldIt) {
  AiTeam* a = Team(1, 1, 1);
  AiTeam* b = Team(1, 2, 2);
  for (AiTeam* t : {a, b}) t->orderGoal = goal_NewSelfDirected(t);
  a->flags |= kTeamPlanningToken;
  b->flags |= kTeamPlanningToken;
  // Considered means that this holder has had its turn. Even so, the token does not move while
  // another team holds one too.
  b->flags |= kTeamConsidered;
  ai_PassPlanningToken(1);
  EXPECT_TRUE(a->flags & kTeamPlanningToken);
  EXPECT_TRUE(b->flags & kTeamPlanningToken);
  // One holder that is done passes it on to the next eligible team in list order (b is first).
  a->flags &= ~kTeamPlanningToken;
  ai_PassPlanningToken(1);
  EXPECT_FALSE(b->flags & kTeamPlanningToken);
  EXPECT_TRUE(a->flags & kTeamPlanningToken);
}

TEST_F(AiTest, EndOfBattleDropsComputerGoalsOnceAndSetsTheFinalPhase) {
  AiTeam* t = Team(1, 1, 1);
  t->orderGoal = goal_NewSelfDirected(t);
  BattleTickState& tick = sim_TickState();
  tick.clock = 500;
  // A deadline of 0 means that no end is set, so the first tick leaves the goal and the phase
  // alone.
  tick.deadline = 0;
  ai_Tick(0);
  EXPECT_NE(t->orderGoal, nullptr);
  EXPECT_EQ(ai_InFinalPhase(), 0);
  tick.deadline = 1500;  // 1000 ticks left
  ai_Tick(0);
  EXPECT_EQ(t->orderGoal, nullptr);
  EXPECT_EQ(ai_InFinalPhase(), 1);
  // A goal given after the final phase has begun must survive, since the drop happens on entering
  // the phase and not on each tick.
  t->orderGoal = goal_NewSelfDirected(t);
  ai_Tick(0);
  EXPECT_NE(t->orderGoal, nullptr);  // dropped once only
  EXPECT_EQ(ai_CallCount(), 3);
  // The clock runs at 100 ticks a second, so 500 ticks are second 5.
  EXPECT_EQ(ai_Second(), 5);
}

TEST_F(AiTest, PlanningGivesPlayerTeamsADefendGoalAndComputerTeamsASelfDirectedOne) {
  AiTeam* player = Team(0, 1, 1, 12);
  AiTeam* computer = Team(1, 3, 3);
  player->control = kControlOrder;
  // A player's team without an order first gets a standing defend order, and its first step is
  // then planned from that.
  Goal* s = ai_PlanSteps(player);
  ASSERT_NE(player->orderGoal, nullptr);
  EXPECT_EQ(player->orderGoal->type, kGoalDefend);
  EXPECT_EQ(player->orderGoal->value, 1000);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, kGoalDefend);
  EXPECT_EQ(player->steps, s);
  EXPECT_TRUE(player->flags & kTeamConsidered);
  // Planning does nothing while steps remain, so a repeated call cannot replace a plan under way.
  EXPECT_EQ(ai_PlanSteps(player), nullptr);  // it has steps already
  ai_PlanSteps(computer);
  ASSERT_NE(computer->orderGoal, nullptr);
  EXPECT_EQ(computer->orderGoal->type, kGoalSelfDirected);
  // A foot team's self-directed goal has the value 25; a vehicle's has 15.
  EXPECT_EQ(computer->orderGoal->value, 25);
}

TEST_F(AiTest, InitiativeRollDecidesWhetherAnIdlePlayerTeamActsAlone) {
  // An offset of 1 puts experience just above the roll and 0 makes it equal; equality is not
  // enough to act alone.
  for (int offset : {1, 0}) {
    TeamInstance inst;
    MapLocation l = Block(1, 1);
    AiTeam* t = ai_NewTeam("Alpha", 0, &l, &inst, 1, 1, 0);
    t->control = kControlOrder;
    t->orderGoal = goal_NewDefend(t, 0, 0, 1000);
    t->lastDecision = 0;
    ai_SetSecond(100);
    rnd_SetSeed(12345);
    // The two draws must come in the order in which ai_CheckInitiative uses them: first the roll,
    // then the delay of 0 to 9 seconds. The delay is added to the decision time whether or not the
    // roll succeeds.
    const int32_t roll = COM_Roll1To511();
    const int32_t extra = rnd_Next() % 10;
    rnd_SetSeed(12345);
    inst.experience = roll + offset;
    ai_CheckInitiative(t);
    EXPECT_EQ(t->control == kControlAi, inst.experience > roll) << offset;
    EXPECT_EQ(t->orderGoal == nullptr, inst.experience > roll);
    EXPECT_EQ(t->lastDecision, 100 + extra);
    // The instance lives for one round of the loop, so the team that refers to it is deleted
    // first.
    ai_DeleteTeam(t);
  }
}

}  // namespace

namespace {

TEST_F(AiTest, PlayerSidesAndNetworkGamesStartUnderPlayerControl) {
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  ASSERT_NE(setup, nullptr);
  struct Case {
    uint8_t local;
    int32_t network;
    uint8_t side;
    int32_t control;
  };
  // A local side makes its own teams player-controlled and leaves the other side to the computer.
  // In a network game side 1 is player-controlled even though the local side is 0.
  const Case cases[] = {{1, 0, 1, kControlPlayer}, {1, 0, 0, kControlAi}, {0, 1, 1, kControlPlayer}};
  for (const Case& c : cases) {
    // Control is settled when the team is created, so the set-up has to be filled in first.
    setup->localSide = c.local;
    setup->network = c.network;
    AiTeam* t = Team(c.side, 1, 1);
    EXPECT_EQ(t->control, c.control) << int(c.local) << c.network << int(c.side);
    EXPECT_EQ(t->playerSide, c.control == kControlPlayer ? 1 : 0);
    ai_DeleteTeam(t);
  }
  setup->network = 0;
}

TEST_F(AiTest, IdleGoalsLastByCoverAndKind) {
  AiTeam* foot = Team(0, 1, 1);
  Goal* first = goal_NewIdle(foot);
  EXPECT_EQ(first->type, kGoalHide);
  EXPECT_EQ(first->value, 5);  // the first idle
  // The first idle goal uses up the mark, which is why the second one is judged by cover.
  EXPECT_FALSE(foot->stateFlags & kStateFirstIdle);
  Goal* open = goal_NewIdle(foot);
  EXPECT_EQ(open->value, 1);  // no cover on open ground: judged again at once
  AiTeam* tank = Team(0, 2, 2, 12);
  // Clearing the mark skips the fixed first idle of 5, so the usual duration for the type is seen.
  tank->stateFlags &= ~kStateFirstIdle;
  Goal* hold = goal_NewIdle(tank);
  EXPECT_EQ(hold->type, kGoalDefend);
  EXPECT_EQ(hold->value, 3);
  AiTeam* commander = Team(0, 3, 3, 17);
  commander->stateFlags &= ~kStateFirstIdle;
  Goal* c = goal_NewIdle(commander);
  EXPECT_EQ(c->value, 3);
  for (Goal* g : {first, open, hold, c}) goal_Free(g);
}

TEST_F(AiTest, SelfDirectedGoalRollsItsAggressionFromOneDraw) {
  struct Case {
    uint8_t side;
    int32_t cohesion;
    int32_t playerSide;
  };
  const Case cases[] = {{0, 512, 0}, {1, 100, 0}, {0, 300, 1}, {1, 0, 1}};
  for (const Case& c : cases) {
    AiTeam* t = Team(c.side, 1, 1, 12);
    t->cohesion = c.cohesion;
    t->playerSide = c.playerSide;
    rnd_SetSeed(4242);
    const int32_t r = rnd_Next() % 128;
    // The number that follows the draw is kept; if the goal took none or more than one, the next
    // draw after it would differ.
    const int32_t after = rnd_Next();
    rnd_SetSeed(4242);
    const int32_t band = sim_ValueBand(c.cohesion);
    // On a player's side, band 2 adds nothing and a step of one band shifts the roll by 26: with r
    // = 100, band 3 gives 126 and aggression 0, band 1 gives 74 and aggression 1. A computer team
    // moves 7 per band and is also shifted by its side's posture.
    const int32_t x = c.playerSide ? r + 26 * (band - 2) : r + 7 * band - 39 * ai_SidePosture(c.side) + 64;
    Goal* g = goal_NewSelfDirected(t);
    EXPECT_EQ(g->aggression, goal_AggressionOfRoll(x)) << c.cohesion;
    EXPECT_EQ(rnd_Next(), after);  // exactly one draw
    EXPECT_EQ(g->value, 15);       // a vehicle type
    EXPECT_EQ(g->routeWeight, 0);
    goal_Free(g);
    ai_DeleteTeam(t);
  }
}

TEST_F(AiTest, NewStepsAreHandedOutInRealListOrderOnce) {
  AiTeam* a = Team(0, 1, 1);
  AiTeam* b = Team(1, 2, 2);
  AiTeam* contact = Team(1, 3, 3, 1, 0);
  // The contact is the newest record, so its step would come out first if contacts were not
  // skipped.
  contact->steps = goal_NewPause(contact, 3);
  a->steps = goal_NewPause(a, 3);
  b->steps = goal_NewPause(b, 3);
  EXPECT_EQ(goal_NextNew(), b->steps);  // newest first
  EXPECT_EQ(goal_NextNew(), a->steps);
  // Handing out a step clears its new mark, so a second pass finds nothing.
  EXPECT_EQ(goal_NextNew(), nullptr);  // contacts are never handed out
  EXPECT_FALSE(a->steps->flags & kGoalNew);
}

TEST_F(AiTest, DroppingTheNeedToPlanEndsASelfDirectedGoalAndResetClearsCounters) {
  AiTeam* t = Team(0, 1, 1);
  t->orderGoal = goal_NewSelfDirected(t);
  t->flags |= kTeamPlanningToken;
  ai_SetTeamNeedsPlanning(t, false);
  EXPECT_EQ(t->orderGoal, nullptr);
  EXPECT_FALSE(t->flags & (kTeamPlanningToken | kTeamNeedsPlanning));
  AiTeam* copy = ai_CopyTeam(t);
  ASSERT_NE(copy, nullptr);
  // The copy has a location of its own, so changing one record does not move the other. It is not
  // in the team lists, as the unchanged count shows, and is released by its own function.
  EXPECT_NE(copy->location, t->location);
  EXPECT_EQ(copy->location->tileIndex, t->location->tileIndex);
  EXPECT_TRUE(loc_IsInvalid(copy->assessed));
  ai_FreeTeamCopy(copy);
  EXPECT_EQ(ai_TeamCount(), 1);
  // This leaves a loss on side 0, so the zero expected after the reset proves that the counter was
  // cleared.
  ai_DeleteTeam(t);
  Team(1, 2, 2);
  ai_ResetTeams();
  EXPECT_EQ(ai_TeamCount(), 0);
  EXPECT_EQ(ai_LostTeamCount(0), 0);
  EXPECT_FALSE(ai_Quiet());
  EXPECT_EQ(Team(0, 1, 1)->id, 0);
}

TEST_F(AiTest, ThreatRangeTestAppliesToTeamsUnderAiControlOnly) {
  AiTeam* t = Team(0, 1, 1);
  const MapLocation from = Block(0, 1), to = Block(4, 1);  // 12 tiles apart on one axis: d = 12
  // Blocks are 3 tiles wide, so four columns make 12 tiles. Facing 6 is west, the side of the
  // target block on which the starting block lies; a range of 12 just reaches it and 11 does not.
  map_SetBlockThreatRange(to, 6, 12);
  EXPECT_TRUE(ai_InThreatRange(t, from, to));
  map_SetBlockThreatRange(to, 6, 11);
  EXPECT_FALSE(ai_InThreatRange(t, from, to));
  t->control = kControlOrder;
  // Under orders the range is not applied: the same 11 that failed above now passes.
  EXPECT_TRUE(ai_InThreatRange(t, from, to));
}

}  // namespace
