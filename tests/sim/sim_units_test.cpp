/*
 * Calls the unit scheduler directly, without the rest of the simulation tick, and checks how it
 * moves soldiers' action slots and teams' orders along. SetUp gives each side one team and one
 * soldier in the global pools; a case changes them, calls Run and reads the same objects back. The
 * clock is set by hand and Run does not advance it, so a stage that begins during a case is
 * stamped with tick 40.
 */
#include <gtest/gtest.h>

#include "data/db.h"
#include "sim/sim_tick.h"
#include "sim/team_order.h"
#include "tests/sim/sim_fixture.h"

namespace {
class UnitSchedulerTest : public BattleGameFixture {
 protected:
  void SetUp() override {
    BattleGameFixture::SetUp();
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.teams[side].assign(1, TeamInstance{});
      TeamInstance& t = g_units.teams[side][0];
      t.teamClass = 0;
      t.status = 0;
      t.body.teamType = 0;
      // Two members count as present although the pool holds one soldier, so a team has arrived
      // when arrivedCount is 2.
      t.membersPresent = 2;
      g_units.teamCount[side] = 1;
      g_units.soldiers[side].assign(1, SoldierInstance{});
      SoldierInstance& s = g_units.soldiers[side][0];
      s.side = side;
      s.team = 0;
      s.state = 0;
      s.health = 0;
      s.body.soldierType = 0;
    }
    sim_TickState().clock = 40;
  }
  void TearDown() override {
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.teams[side].clear();
      g_units.soldiers[side].clear();
      g_units.teamCount[side] = 0;
    }
  }
  void Run() { sim_RunUnits(record, 1, 1); }
  // Looked up on every call, because SetUp refills the vectors and a reference taken before that
  // is no longer valid.
  TeamInstance& team() { return g_units.teams[0][0]; }
  SoldierInstance& soldier() { return g_units.soldiers[0][0]; }
};
}  // namespace

TEST_F(UnitSchedulerTest, ActionSlotCatchesUpAndAZeroDurationEndsTheLoop) {
  ActionSlot& legs = soldier().slots[0];
  legs.code = 5;
  legs.duration = 3;
  // With a duration of 3 the count runs 1, 2, 3; the fourth run goes past the duration and starts
  // the slot again at 0.
  for (int32_t expected : {1, 2, 3, 0, 1}) {
    Run();
    EXPECT_EQ(legs.elapsed, expected);
  }
  ActionSlot& hands = soldier().slots[1];
  hands.code = 5;
  hands.duration = 0;
  hands.elapsed = 0;
  // A new action that also lasts no time would be over at once, again and again. The scheduler
  // gets out of this by leaving the slot with duration 1 and elapsed 0.
  soldier().body.physical = 1000;  // the Rest the think puts into the slot then lasts no time
  Run();
  EXPECT_EQ(hands.duration, 1);
  EXPECT_EQ(hands.elapsed, 0);
}

TEST_F(UnitSchedulerTest, RestEndsWhenTheTeamHasThoughtAndOnlyActiveSoldiersAreHandled) {
  ActionSlot& legs = soldier().slots[0];
  legs.code = 1;  // Rest
  legs.duration = 50;
  soldier().reEvaluated = 1;
  Run();
  EXPECT_EQ(legs.elapsed, 0);  // the rest ended in this tick
  EXPECT_EQ(soldier().reEvaluated, 0);

  SoldierInstance& dead = g_units.soldiers[1][0];
  // Health 3 keeps the scheduler away from him: neither his slot nor his reEvaluated flag is
  // touched.
  dead.health = 3;
  dead.reEvaluated = 1;
  dead.slots[0].duration = 50;
  Run();
  EXPECT_EQ(dead.slots[0].elapsed, 0);
  EXPECT_EQ(dead.reEvaluated, 1);
}

TEST_F(UnitSchedulerTest, CrewedWeaponMembersActOnlyWithTheirHands) {
  g_units.teams[0][0].teamClass = 13;
  g_units.teams[0][0].body.vehicle = 0;
  soldier().slots[0].duration = 50;
  soldier().slots[1].duration = 50;
  Run();
  EXPECT_EQ(soldier().slots[0].elapsed, 0);
  EXPECT_EQ(soldier().slots[1].elapsed, 1);
}

TEST_F(UnitSchedulerTest, ArrivedTeamAdvancesItsWaypointOrItsOrder) {
  struct Case {
    int16_t waypoints;
    int32_t code;
    int16_t index;
    int32_t serial;
  } cases[] = {
      {2, kOrderDefendAt, 1, 7},  // a waypoint is left: the next one
      {0, kOrderMoveTo, 1, 7},    // a move order advances its waypoint
      {0, kOrderDefendAt, 0, 8},  // otherwise the order is done
  };
  for (const auto& c : cases) {
    SetUp();
    TeamInstance& t = team();
    // All three orders start with the same serial, so a finished order shows as the executing
    // serial going from 7 to 8.
    t.newOrder.serial = t.executingOrder.serial = t.currentOrder.serial = 7;
    t.currentOrder.code = c.code;
    t.waypointCount = c.waypoints;
    t.arrivedCount = 2;
    t.stressBits = 1u << 25;
    Run();
    EXPECT_EQ(t.waypointIndex, c.index) << c.code;
    EXPECT_EQ(t.executingOrder.serial, c.serial) << c.code;
    // The arrivals are used up by the advance, so the next stage counts its members from zero.
    EXPECT_EQ(t.arrivedCount, 0);
    EXPECT_EQ(t.orderStartTick, 40);
    EXPECT_EQ(t.stressed, 1);
  }
  // Not all members there: nothing moves on.
  SetUp();
  team().arrivedCount = 1;
  team().orderStartTick = 3;
  Run();
  EXPECT_EQ(team().waypointIndex, 0);
  EXPECT_EQ(team().orderStartTick, 3);
  EXPECT_EQ(team().stressed, 0);
}

TEST_F(UnitSchedulerTest, OutOfActionAndEmptyTeamsAreSkipped) {
  // The team has all its members there and a stress bit set, which would otherwise move it on and
  // mark it stressed; status 2 stops both.
  team().status = 2;
  team().arrivedCount = 2;
  team().stressBits = 1u << 24;
  Run();
  EXPECT_EQ(team().arrivedCount, 2);
  EXPECT_EQ(team().stressed, 0);
}
