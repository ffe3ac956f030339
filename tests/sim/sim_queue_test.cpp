/*
 * Covers the way from an AI goal to a team's order and route, and the two ring queues that hold
 * hits and sounds until the battle clock reaches them. Entries are queued with a due time and take
 * effect when a drain finds them due at the head of the ring. Goals are translated to order codes
 * by type, speed and smoke, and reach their team through the owner's instance pointer. The queues
 * and the clock are shared by the whole program, so they are reset around each queue test; the
 * goal tests detach their pointers themselves.
 */
#include <gtest/gtest.h>

#include "ai/ai.h"
#include "ai/goal.h"
#include "map/loc.h"
#include "sim/goal_dispatch.h"
#include "sim/sim_queue.h"
#include "sim/sim_tick.h"
#include "sim/team_order.h"
#include "tests/sim/team_fixture.h"

namespace {

class DelayedQueueTest : public TeamFixture {
 protected:
  void SetUp() override {
    Build(12, 12, 4, 2);
    MakeTeam(0, {0, 1}, 5, 0);
    MakeTeam(0, {0, 1}, 5, 1);
    sim_ClearDelayedQueues();
    sim_TickState() = BattleTickState{};
  }
  void TearDown() override {
    sim_ClearDelayedQueues();
    sim_TickState() = BattleTickState{};
    TeamFixture::TearDown();
  }
  int32_t Pending() {
    const DelayedHitQueue& q = sim_DelayedHits();
    // Adding the slot count keeps the difference from going negative once write has wrapped: with
    // write at 0 and read at 1 it gives one less than the number of slots, a full ring.
    return (q.write - q.read + kDelayedQueueSlots) % kDelayedQueueSlots;
  }
};

TEST_F(DelayedQueueTest, RingHolds49AndTakesMoreOnceDrained) {
  // Due times run from 10 to 58, so clock 10 below releases just the first entry and frees one
  // place.
  for (int i = 0; i < 49; ++i) EXPECT_TRUE(sim_QueueDelayedHit(kDelayedSoldierHit, 0, 0, 10 + i, kWounded)) << i;
  EXPECT_FALSE(sim_QueueDelayedHit(kDelayedSoldierHit, 1, 0, 5, kDead));
  EXPECT_EQ(Pending(), 49);
  EXPECT_EQ(S(1).health, kHealthy);  // the dropped entry never acts
  sim_TickState().clock = 10;
  sim_DrainDelayedHits();
  EXPECT_EQ(Pending(), 48);
  EXPECT_EQ(S(0).health, kWounded);
  EXPECT_TRUE(sim_QueueDelayedHit(kDelayedSoldierHit, 1, 0, 100, kDead));
  EXPECT_FALSE(sim_QueueDelayedHit(kDelayedSoldierHit, 1, 0, 100, kDead));

  // These are all due at 3, so one drain empties the ring, which shows as read equal to write.
  for (int i = 0; i < 49; ++i) EXPECT_TRUE(sim_QueueDelayedSound(54, 3, 13, 5)) << i;
  EXPECT_FALSE(sim_QueueDelayedSound(54, 3, 13, 5));
  sim_TickState().clock = 3;
  sim_DrainDelayedSounds();
  EXPECT_EQ(sim_DelayedSounds().read, sim_DelayedSounds().write);
  EXPECT_TRUE(sim_QueueDelayedSound(54, 3, 13, 5));
}

// Entries stay in the order they were queued and are not sorted by due time. The hit due at 12
// therefore acts at 15, together with the one queued ahead of it.
TEST_F(DelayedQueueTest, DrainStopsAtTheFirstEntryNotDue) {
  sim_QueueDelayedHit(kDelayedSoldierHit, 0, 1, 15, kWounded);
  sim_QueueDelayedHit(kDelayedSoldierHit, 1, 1, 12, kDead);
  sim_TickState().clock = 12;
  sim_DrainDelayedHits();
  EXPECT_EQ(S(0, 1).health, kHealthy);
  EXPECT_EQ(S(1, 1).health, kHealthy);  // waits behind the entry due at 15
  sim_TickState().clock = 15;
  sim_DrainDelayedHits();
  EXPECT_EQ(S(0, 1).health, kWounded);
  EXPECT_EQ(S(1, 1).health, kDead);
  EXPECT_EQ(Pending(), 0);
}

// The clock is still 0 and each entry is due at 0, so the drain meets them all. A bad soldier,
// side, vehicle or tile must be consumed without effect, or it would block the entries behind it.
TEST_F(DelayedQueueTest, EntriesNamingNoUnitAreSkipped) {
  sim_QueueDelayedHit(kDelayedSoldierHit, 999, 0, 0, kDead);
  sim_QueueDelayedHit(kDelayedSoldierHit, 0, 7, 0, kDead);
  sim_QueueDelayedHit(kDelayedVehicleHit, 3, 0, 0, 8);  // no vehicles in this battle
  sim_QueueDelayedHit(kDelayedVehicleHitTwice, -2, 1, 0, 8);
  sim_QueueDelayedHit(kDelayedSoldierHit, 2, 0, 0, kDead);  // no team
  sim_QueueDelayedSound(54, 0, -1, 0);
  sim_DrainDelayedHits();
  sim_DrainDelayedSounds();
  EXPECT_EQ(Pending(), 0);
  for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(S(i).health, kHealthy) << i;
}

TEST_F(DelayedQueueTest, BattleSetUpEmptiesBothQueues) {
  sim_QueueDelayedHit(kDelayedSoldierHit, 0, 0, 500, kDead);
  sim_QueueDelayedSound(54, 500, 0, 0);
  sim_ClearDelayedQueues();
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(sim_DelayedSounds().read, sim_DelayedSounds().write);
  // Well past the due time of 500, so a hit that had survived the clearing would act now.
  sim_TickState().clock = 600;
  sim_DrainDelayedHits();
  EXPECT_EQ(S(0).health, kHealthy);
}

TEST(GoalToTeamOrder, ByTypeSpeedAndSmoke) {
  struct Case {
    int32_t type, speed;
    uint8_t smoke;
    int32_t order;
  };
  // Speed picks the gait of a waypoint goal, with 3 falling back to a plain move. Smoke turns an
  // attack into a smoke order at exactly 1; 2 is still an attack. Types without a rule of their
  // own, even the unknown 99, become a defend order.
  const Case cases[] = {
      {kGoalWaypoint, 0, 0, kOrderRunTo},
      {kGoalWaypoint, 1, 0, kOrderMoveTo},
      {kGoalWaypoint, 2, 0, kOrderSneakTo},
      {kGoalWaypoint, 3, 0, kOrderMoveTo},
      {kGoalPause, 0, 0, kOrderNone},
      {7, 0, 0, kOrderNone},
      {8, 0, 0, kOrderNone},
      {kGoalAttackTeam, 0, 1, kOrderSmokeAt},
      {kGoalAttackTeam, 0, 2, kOrderAttack},
      {kGoalFireAt, 0, 1, kOrderSmokeAt},
      {kGoalFireAt, 0, 0, kOrderAttack},
      {kGoalDefend, 0, 0, kOrderDefendAt},
      {10, 0, 0, kOrderAssault},
      {kGoalHide, 0, 0, kOrderHideAt},
      {kGoalFireOrder, 0, 0, kOrderDefendAt},
      {0, 0, 0, kOrderDefendAt},
      {kGoalMove, 0, 0, kOrderDefendAt},
      {13, 0, 0, kOrderDefendAt},
      {99, 0, 1, kOrderDefendAt},
  };
  for (const Case& c : cases) {
    Goal g;
    g.type = c.type;
    g.speed = c.speed;
    g.smoke = c.smoke;
    EXPECT_EQ(sim_GoalToTeamOrder(&g), c.order) << "type " << c.type << " speed " << c.speed;
  }
  EXPECT_EQ(sim_GoalToTeamOrder(nullptr), kOrderNone);
}

class GoalAccessTest : public TeamFixture {
 protected:
  void SetUp() override {
    Build(12, 12, 2, 2);
    MakeTeam(0, {0, 1});
    T(0).tile = 30;
    T(0).element = 9;
    ai.instance = &T(0);
    // Attaching a goal follows this chain, from goal to owner to instance, to find the team.
    goal.owner = &ai;
  }
  AiTeam ai;
  Goal goal;
  MapLocation where;
};

TEST_F(GoalAccessTest, TargetPositionAndElement) {
  uint8_t element = 0;
  EXPECT_EQ(goal_TargetPosition(&goal, &element, 44, 7), 44);  // no location: the team's default
  EXPECT_EQ(element, 7);
  goal.location = &where;
  where.tileIndex = 61;
  // 0..15 is a valid element and is taken as given, 255 asks for the caller's default, here 9, and
  // anything else becomes 5.
  const std::pair<uint8_t, uint8_t> elements[] = {{3, 3}, {15, 15}, {255, 9}, {16, 5}, {200, 5}};
  for (auto [given, expected] : elements) {
    where.element = given;
    EXPECT_EQ(goal_TargetPosition(&goal, &element, 44, 9), 61);
    EXPECT_EQ(element, expected) << int(given);
  }
  where.element = 255;
  EXPECT_EQ(goal_TargetPosition(&goal, &element, 44, 200), 61);
  EXPECT_EQ(element, 5);  // a default outside 0..15 becomes 5 too
  // where is declared after goal and so destroyed before it; the pointer must not outlive it.
  goal.location = nullptr;
}

TEST_F(GoalAccessTest, FlagsPostureAndHeading) {
  EXPECT_FALSE(goal_IsPlayerOrder(nullptr));
  EXPECT_FALSE(goal_IsPlayerOrder(&goal));
  goal.aiMade = 0;
  EXPECT_TRUE(goal_IsPlayerOrder(&goal));
  EXPECT_FALSE(goal_MoveFlag(nullptr));
  EXPECT_FALSE(goal_MoveFlag(&goal));
  goal.flags |= kGoalDestination;
  EXPECT_TRUE(goal_MoveFlag(&goal));

  EXPECT_EQ(team_GoalPostureCode(T(0)), 2);  // no goal
  T(0).goal = &goal;
  // Postures 0 to 2 are turned round, 2 - posture, so 0 gives 2 and 2 gives 0. Values outside that
  // range give 2, as does a team without a goal.
  const std::pair<int32_t, int8_t> postures[] = {{0, 2}, {1, 1}, {2, 0}, {3, 2}, {-4, 2}};
  for (auto [posture, code] : postures) {
    goal.posture = posture;
    EXPECT_EQ(team_GoalPostureCode(T(0)), code) << posture;
  }
  T(0).facing = 3;
  goal.facing = 255;
  EXPECT_FALSE(team_TakeGoalHeading(T(0)));
  // Headings run from 0 to 7, so 8 is the first one refused. A refusal leaves the team's facing at
  // 3.
  goal.facing = 8;
  EXPECT_FALSE(team_TakeGoalHeading(T(0)));
  EXPECT_EQ(T(0).facing, 3);
  goal.facing = 6;
  EXPECT_TRUE(team_TakeGoalHeading(T(0)));
  EXPECT_EQ(T(0).facing, 6);
  T(0).goal = nullptr;
}

TEST_F(GoalAccessTest, AttachingGivesTheTeamItsGoalAndPlace) {
  EXPECT_EQ(sim_AttachGoalToTeam(nullptr), nullptr);
  Goal orphan;
  EXPECT_EQ(sim_AttachGoalToTeam(&orphan), nullptr);
  // The chain breaks one link later each time: no goal, no owner, then an owner without a team.
  AiTeam contact;  // no instance
  orphan.owner = &contact;
  EXPECT_EQ(sim_AttachGoalToTeam(&orphan), nullptr);

  goal.type = kGoalDefend;
  goal.location = &where;
  where.place = 3;
  EXPECT_EQ(sim_AttachGoalToTeam(&goal), &T(0));
  EXPECT_EQ(T(0).goal, &goal);
  EXPECT_EQ(T(0).goalPlace, 3);
  where.place = int8_t(254);
  // Place 254, held as -2 in the signed byte, means that the place comes from facingToTarget: 6
  // instead of the 3 attached before.
  goal.facingToTarget = 6;
  sim_AttachGoalToTeam(&goal);
  EXPECT_EQ(T(0).goalPlace, 6);
  T(0).goal = nullptr;
  goal.location = nullptr;

  AiTeam other;
  other.instance = &T(1);
  Goal fire;
  fire.target = &other;
  EXPECT_EQ(goal_TargetTeam(&fire), &T(1));
  EXPECT_EQ(goal_TargetTeam(&goal), nullptr);
  EXPECT_EQ(goal_TargetTeam(nullptr), nullptr);
}

TEST_F(GoalAccessTest, RouteWithoutASearchGoesStraightToTheTarget) {
  struct Case {
    uint8_t side;
    int16_t target;
    uint8_t element;
  };
  // Column 0, the last column and inside; without a block table the search finds nothing.
  const Case cases[] = {{0, 24, 4}, {1, 24, 4}, {0, 35, 7}, {0, 40, 9}};
  for (const Case& c : cases) {
    TeamInstance& t = c.side == 0 ? T(0) : MakeTeam(1, {0, 1}, 5, 1);
    t.tile = 30;
    t.element = 9;
    // Leftovers of an older route: building must bring the index back to 0 and reset the unused
    // waypoint 3 to -1.
    t.waypointIndex = 5;
    t.waypoints[3].tile = 77;
    team_BuildRoute(t, c.target);
    EXPECT_EQ(t.waypointCount, 1);
    EXPECT_EQ(t.waypointIndex, 0);
    EXPECT_EQ(t.waypoints[0].tile, 30);
    EXPECT_EQ(t.waypoints[0].element, 9);
    EXPECT_EQ(t.waypoints[1].tile, c.target);
    EXPECT_EQ(t.waypoints[1].element, c.element) << c.target;
    EXPECT_EQ(t.waypoints[3].tile, -1);
    // Waypoint 0 is the place the team starts from, so its soldiers head for number 1 at once.
    EXPECT_EQ(S(0, c.side).waypoint, 1);
    EXPECT_EQ(S(1, c.side).waypoint, 1);
  }
}

}  // namespace
