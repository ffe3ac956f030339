// The commander's groups: formation, membership and roles, missions and stages, and the plan geometry.
#include <gtest/gtest.h>

#include "cmd_fixture.h"
#include "sim/sim_tick.h"

namespace {

struct GroupTest : CmdTest {
  void SetUp() override {
    CmdTest::SetUp();
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < kGroupsPerSide; ++i) ai_Commander().groups[s][i].index = uint8_t(i);
  }
  static CommanderGroup& G(int i, int side = 1) { return ai_Commander().groups[side][i]; }
  static void Form(uint8_t side = 1) {
    ai_Commander().currentTally[side].second = -5;
    ai_RefreshTally(ai_Commander().currentTally[side], side);
    ai_FormCommanderGroups(side);
  }
  static int Count(int i, int side = 1) { return G(i, side).memberCount; }
};

TEST_F(GroupTest, FourTeamsWithOneCommanderFormASingleGroup) {
  AiTeam* c = Unit(1, 17, 1, 1, 5);
  Unit(1, 1, 1, 2, 10);
  Unit(1, 1, 1, 3, 30);
  Unit(1, 2, 2, 3, 20);
  Form();
  EXPECT_EQ(Count(0), 0);
  EXPECT_EQ(Count(1), 4);
  EXPECT_EQ(Count(2), 0);
  EXPECT_EQ(Count(3), 0);
  EXPECT_EQ(Count(4), 0);
  EXPECT_EQ(G(1).members[0], c);                // the commander first
  EXPECT_EQ(G(1).members[1]->strength[1], 30);  // then by strength within the class
  for (int i = 0; i < 4; ++i) EXPECT_EQ(G(1).members[i]->group, 1);
}

TEST_F(GroupTest, SupportTypesFillGroupFourAndSpecialsGroupZero) {
  // Guns and carriers go to group 4 up to three teams even when the force is small.
  Unit(1, 7, 0, 0);
  Unit(1, 16, 0, 1);
  Unit(1, 15, 0, 2);
  Unit(1, 14, 0, 3);
  Unit(1, 1, 0, 4);
  Form();
  ASSERT_EQ(Count(4), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ai_IsGunType(G(4).members[i]->type)) << i;
  EXPECT_EQ(G(4).members[0]->type, 16);
  EXPECT_EQ(Count(0), 0);
  ai_ResetTeams();
  // Eleven teams: two specials (the weakest of type 9 first) and two support teams, type 6 and foot
  // type 0 only up to that count.
  AiTeam* weak = Unit(1, 9, 1, 0, 3);
  Unit(1, 9, 1, 1, 8);
  Unit(1, 9, 1, 2, 1);
  Unit(1, 6, 2, 0);
  Unit(1, 6, 2, 1);
  Unit(1, 6, 2, 2);
  for (int i = 0; i < 5; ++i) Unit(1, 1, 3, i, 10 + i);
  Form();
  ASSERT_EQ(Count(0), 2);
  EXPECT_EQ(G(0).members[0]->strength[1], 1);
  EXPECT_EQ(G(0).members[1], weak);
  EXPECT_TRUE(weak->flags & kTeamReserve);
  EXPECT_EQ(Count(4), 2);
  EXPECT_EQ(G(4).members[0]->type, 6);
  // The other seven share three groups by quota, the wheeled team first.
  EXPECT_EQ(Count(1), 3);
  EXPECT_EQ(Count(2), 2);
  EXPECT_EQ(Count(3), 2);
  EXPECT_EQ(G(1).members[0]->type, 9);
}

TEST_F(GroupTest, MembershipIsFiveAtMostAndLeavingShiftsTheRest) {
  CommanderGroup& g = G(2);
  AiTeam* t[6];
  for (int i = 0; i < 6; ++i) t[i] = Unit(1, 1, i % 5, i / 5);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ai_AddGroupMember(g, t[i]));
  t[5]->group = 3;
  EXPECT_FALSE(ai_AddGroupMember(g, t[5]));
  EXPECT_EQ(t[5]->group, 3);
  g.roles[2] = 4, g.roles[3] = 2;
  EXPECT_EQ(ai_RemoveGroupMember(g, t[1]), 1);
  EXPECT_EQ(g.memberCount, 4);
  EXPECT_EQ(g.members[1], t[2]);
  EXPECT_EQ(g.roles[1], 4);
  EXPECT_EQ(g.roles[4], 255);
  EXPECT_EQ(t[1]->group, 255);
  EXPECT_EQ(ai_RemoveGroupMember(g, t[1]), 0);
  ai_DeleteTeam(t[3]);  // a team leaving the battle leaves its group
  EXPECT_EQ(g.memberCount, 3);
  EXPECT_EQ(ai_GroupMemberIndex(g, t[4]), 2);
}

TEST_F(GroupTest, RolesPutAFootTeamOnPointAndOthersOnTheFlanks) {
  CommanderGroup& g = G(1);
  AiTeam* tank = Unit(1, 11, 1, 1);
  AiTeam* foot = Unit(1, 1, 1, 2);
  ai_AddGroupMember(g, tank);
  ai_AddGroupMember(g, foot);
  g.mission = 0;
  ai_AssignGroupRoles(g);
  EXPECT_EQ(ai_GroupRoleOf(foot), 0);
  EXPECT_TRUE(ai_GroupRoleOf(tank) == 2 || ai_GroupRoleOf(tank) == 3);
  g.mission = 1;
  AiTeam* boss = Unit(1, 17, 1, 3);
  AiTeam* extra = Unit(1, 12, 1, 4);
  ai_AddGroupMember(g, boss);
  ai_AddGroupMember(g, extra);
  ai_AssignGroupRoles(g);
  EXPECT_EQ(ai_GroupRoleOf(boss), 4);
  EXPECT_EQ(ai_GroupRoleOf(foot), 1);  // the point at the point itself
  const uint8_t a = ai_GroupRoleOf(tank), b = ai_GroupRoleOf(extra);
  EXPECT_TRUE((a == 2 && b == 3) || (a == 3 && b == 2));
  for (uint8_t m : {uint8_t(3), uint8_t(7), uint8_t(10)}) {
    g.mission = m;
    ai_AssignGroupRoles(g);
    EXPECT_EQ(ai_GroupRoleOf(foot), 255) << int(m);
  }
  CommanderGroup& one = G(3);
  AiTeam* alone = Unit(1, 14, 4, 4);
  ai_AddGroupMember(one, alone);
  one.mission = 4;
  ai_AssignGroupRoles(one);
  EXPECT_EQ(ai_GroupRoleOf(alone), 1);
}

TEST_F(GroupTest, CentreIsTheMemberNearestTheMeanAndImmobileGroupsStillHaveOne) {
  CommanderGroup& g = G(1);
  AiTeam* a = Unit(1, 15, 0, 0);
  AiTeam* b = Unit(1, 15, 1, 0);
  AiTeam* c = Unit(1, 15, 4, 0);
  for (AiTeam* t : {a, b, c}) ai_AddGroupMember(g, t);
  ai_RefreshGroupCentre(g);
  // Mean column of tiles 1, 4 and 13 is 6: member b at tile 4 is nearest.
  EXPECT_EQ(g.centre.tileX, b->location->tileX);
  AiTeam* mover = Unit(1, 1, 4, 4);
  ai_AddGroupMember(g, mover);
  ai_RefreshGroupCentre(g);
  EXPECT_EQ(g.centre.tileIndex, mover->location->tileIndex);  // mobile members alone make the mean
  for (AiTeam* t : {a, b, c, mover}) t->cohesive = 0;
  ai_RefreshGroupCentre(g);
  EXPECT_TRUE(loc_IsInvalid(g.centre));
}

// ---- Missions and stages ----
struct MissionTest : GroupTest {
  // The replan base that makes the first-plan draw give r.
  static int8_t BaseFor(int32_t r) { return int8_t(r - PeekDraw() % 4); }
  static void Missions(uint8_t side, uint8_t plan, int32_t r) {
    AiCommander& k = ai_Commander();
    k.currentPlan[side] = plan;
    k.doctrine[side].replanBase = BaseFor(r);
    ai_FirstPlanMissions(side);
  }
};

TEST_F(MissionTest, TheRowOfTheFirstMissionsDependsOnTheDrawAndTheSide) {
  Missions(1, 0, 3);  // the computer side: row 2
  const uint8_t computer[5] = {7, 0, 0, 1, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(G(i).mission, computer[i]) << i;
  EXPECT_EQ(G(3).heldBack, 1);
  EXPECT_EQ(ai_Commander().groupCounters[1][0], 1);
  EXPECT_EQ(ai_Commander().groupCounters[1][1], 2);
  EXPECT_EQ(ai_Commander().groupCounters[1][2], 1);
  Missions(0, 0, 3);  // another side: row 3
  const uint8_t other[5] = {7, 0, 1, 0, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(G(i, 0).mission, other[i]) << i;
  EXPECT_EQ(G(2, 0).heldBack, 1);
}

TEST_F(MissionTest, PlansGiveTheActiveAndHeldGroupsTheirMissions) {
  struct Case {
    uint8_t plan;
    int32_t r;
    uint8_t missions[4];
    uint8_t held[4];
  } cases[] = {
      {13, 0, {7, 5, 5, 8}, {0, 0, 0, 0}}, {14, 0, {7, 5, 5, 5}, {0, 0, 0, 0}},  {15, 0, {7, 5, 5, 4}, {0, 0, 0, 0}},
      {16, 0, {7, 5, 5, 0}, {0, 0, 0, 0}}, {17, 0, {7, 4, 4, 4}, {0, 0, 0, 0}},  {5, 0, {7, 1, 1, 1}, {0, 0, 0, 0}},
      {7, 20, {2, 1, 1, 1}, {0, 1, 1, 1}}, {13, 20, {5, 0, 0, 8}, {0, 1, 1, 0}}, {14, 20, {5, 0, 0, 5}, {0, 1, 1, 0}},
      {9, 20, {4, 0, 0, 0}, {0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    Missions(1, c.plan, c.r);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(G(i).mission, c.missions[i]) << "plan " << int(c.plan) << " group " << i;
      EXPECT_EQ(G(i).heldBack, c.held[i]) << "plan " << int(c.plan) << " group " << i;
    }
    EXPECT_EQ(G(4).mission, 3);
  }
  // Plan 13 from row 8 released one held group: the counters moved with it.
  Missions(1, 13, 20);
  EXPECT_EQ(ai_Commander().groupCounters[1][1], 2);
  EXPECT_EQ(ai_Commander().groupCounters[1][2], 2);
}

TEST_F(MissionTest, StagesWaitHoldAndAskForANewMission) {
  CommanderGroup& g = G(1);
  AiTeam* t = Unit(1, 1, 2, 2);
  ai_AddGroupMember(g, t);
  ai_Commander().doctrine[1].replanBase = 0;
  ai_SetGroupMission(g, 6, nullptr);
  ASSERT_EQ(g.mission, 6);
  const int32_t r6 = PeekDraw() % 6;
  ai_SetSecond(100);
  EXPECT_TRUE(ai_GroupStageStep(1, g));
  EXPECT_EQ(g.stage, 0);
  EXPECT_EQ(g.stageDuration, 12 - r6);
  EXPECT_EQ(g.stageStart, 100);
  ai_SetSecond(int16_t(100 + g.stageDuration - 1));
  ai_TestGroupStage(g);
  EXPECT_EQ(g.stageDone, 0);
  ai_SetSecond(int16_t(100 + g.stageDuration));
  ai_TestGroupStage(g);
  EXPECT_EQ(g.stageDone, 1);
  EXPECT_TRUE(ai_GroupStageStep(1, g));
  EXPECT_EQ(g.reevaluate, 1);
  // Every cohesive member done also ends a stage.
  g.stageDone = 0, g.stageDuration = -1, g.stage = 2;
  ai_TestGroupStage(g);
  EXPECT_EQ(g.stageDone, 0);
  ai_GroupMarkArrival(t);
  ai_TestGroupStage(g);
  EXPECT_EQ(g.stageDone, 1);
  // A very low replan base still gives a stage that ends.
  ai_Commander().doctrine[1].replanBase = -30;
  ai_SetGroupMission(g, 4, nullptr);
  ai_ClearGroupStage(g);
  ai_GroupStageStep(1, g);
  EXPECT_EQ(g.stage, 0);
  EXPECT_EQ(g.stageDuration, 1);
  // Missions without anything to carry out take no step.
  ai_ClearGroupMission(g);
  g.mission = kMissionHeldToIssue;
  EXPECT_FALSE(ai_GroupStageStep(1, g));
}

TEST_F(MissionTest, ASideWithoutPointsHurriesAndCommitsItsReserve) {
  AiCommander& k = ai_Commander();
  k.points.current[1] = 0;
  for (uint8_t m : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3)}) {
    G(1).mission = m;
    EXPECT_EQ(ai_NextMission(1, G(1)), 6) << int(m);
  }
  G(1).mission = 5;
  EXPECT_EQ(ai_NextMission(1, G(1)), 4);
  EXPECT_TRUE(ai_ReserveCommitmentDue(1));
  k.points.current[1] = 100;
  G(1).mission = 6;
  EXPECT_EQ(ai_NextMission(1, G(1)), 6);
  G(1).mission = 3;
  EXPECT_EQ(ai_NextMission(1, G(1)), 255);
}

TEST_F(MissionTest, TheReserveIsFirstConsideredAfterThirtyPercentOfTheBattle) {
  AiCommander& k = ai_Commander();
  k.points.current[1] = 100;
  k.doctrine[1].replanBase = 0;
  k.currentPosture[1] = k.startPosture[1] = 2;
  sim_TickState().clock = 5400;  // 300 / 1000 of 18000 ticks
  EXPECT_FALSE(ai_ReserveCommitmentDue(1));
  sim_TickState().clock = 5401;
  const bool draw = PeekDraw() % 100 < 30;
  EXPECT_EQ(ai_ReserveCommitmentDue(1), draw);
  // Release: held groups get mission 12 and are asked for a mission.
  G(2).heldBack = 1, G(2).mission = 1;
  k.groupCounters[1][1] = 1, k.groupCounters[1][2] = 1;
  ai_ReleaseReserve(1);
  EXPECT_EQ(k.reserveCommitted[1], 1);
  EXPECT_EQ(G(2).heldBack, 0);
  EXPECT_EQ(G(2).mission, kMissionReleased);
  EXPECT_EQ(G(2).reevaluate, 1);
  EXPECT_EQ(k.groupCounters[1][1], 2);
  EXPECT_EQ(k.groupCounters[1][2], 0);
  EXPECT_FALSE(ai_ReserveCommitmentDue(1));  // once a battle
}

TEST_F(MissionTest, MarkingSkipsHeldFixedAndSupportGroups) {
  AiTeam* t[5];
  for (int i = 0; i < 5; ++i) {
    t[i] = Unit(1, 1, i, 0);
    ai_AddGroupMember(G(i), t[i]);
    G(i).mission = 0;
  }
  G(1).heldBack = 1;
  G(2).mission = 7;
  ai_MarkGroupsForReevaluation();
  const uint8_t marked[5] = {1, 0, 0, 1, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(G(i).reevaluate, marked[i]) << i;
}

TEST_F(MissionTest, TargetSearchNeedsACentreAndAvoidsTheCentresOwnBlock) {
  CommanderGroup& g = G(1);
  MapLocation out;
  EXPECT_FALSE(ai_MissionTargetSearch(1, g, 4, out));  // no centre
  AiTeam* t = Unit(1, 1, 2, 2);
  ai_AddGroupMember(g, t);
  ai_RefreshGroupCentre(g);
  ai_Commander().heading[1] = 6;
  ASSERT_TRUE(ai_MissionTargetSearch(1, g, 4, out));
  EXPECT_FALSE(out.blockColumn == 2 && out.blockRow == 2);
  EXPECT_FALSE(ai_MissionTargetSearch(1, g, 2, out));  // a mission without a target
}

// ---- Plan geometry ----
struct GeometryTest : GroupTest {
  static void Own(int l, int d, int blocks) { ai_SectorStats().Cell(l, d, 1).blocks = blocks; }
};

TEST_F(GeometryTest, PlainPlansPutEveryGroupInTheCentreAtLevelDepth) {
  for (uint8_t plan : {uint8_t(0), uint8_t(8)}) {
    ai_Commander().currentPlan[1] = plan;
    PlanSectors s;
    ai_ObjectiveSector(1, 0, s);
    EXPECT_EQ(s.band[5], 1);
    EXPECT_EQ(s.depth[5], 1);
    EXPECT_EQ(s.zone[5], 1);
    ai_GroupSectors(1, s);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(s.band[i], 1) << i;
      EXPECT_EQ(s.depth[i], 1) << i;
      EXPECT_EQ(s.zone[i], 1) << i;
    }
  }
}

TEST_F(GeometryTest, AnAdvanceUnderPlanTenTakesTheCentreAtTheFrontDepth) {
  AiCommander& k = ai_Commander();
  k.currentPlan[1] = 10;
  for (int i = 1; i <= 3; ++i) G(i).mission = 4;
  for (int l = 0; l < 3; ++l)
    for (int d = 0; d < 3; ++d) Own(l, d, 4);
  PlanSectors s;
  ai_ObjectiveSector(1, 0, s);
  ai_GroupSectors(1, s);
  for (int i = 0; i <= 3; ++i) {
    EXPECT_EQ(s.band[i], 1) << i;
    EXPECT_EQ(s.depth[i], 0) << i;
  }
  EXPECT_EQ(s.depth[4], 1);  // the reserve depth of the computer side
  // Without a block ahead in the centre band the front is the level depth.
  Own(1, 0, 0);
  PlanSectors t;
  ai_GroupSectors(1, t);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(t.depth[i], 1) << i;
}

TEST_F(GeometryTest, ObjectivesOfAttackPlansLieInTheEnemyZoneOrOnNeutralGround) {
  AiCommander& k = ai_Commander();
  SectorStats& st = ai_SectorStats();
  for (int d = 0; d < 3; ++d) st.Cell(1, d, 0).blocks = 5;
  st.Cell(1, 1, 0).vlPoints = 100;
  struct Case {
    uint8_t plan, posture, band, depth, zone;
  } cases[] = {
      {10, 0, 1, 1, 0},  // a depth-1 objective only at posture 0
      {10, 1, 1, 0, 0},  // else the fallback: the front of the enemy's centre
      {17, 1, 1, 1, 0},
      {17, 0, 1, 0, 0},  // no posture for the points: the nearest part that holds blocks
  };
  for (const Case& c : cases) {
    k.currentPlan[1] = c.plan;
    k.currentPosture[1] = c.posture;
    PlanSectors s;
    ai_ObjectiveSector(1, 0, s);
    EXPECT_EQ(s.band[5], c.band) << int(c.plan) << "/" << int(c.posture);
    EXPECT_EQ(s.depth[5], c.depth) << int(c.plan) << "/" << int(c.posture);
    EXPECT_EQ(s.zone[5], c.zone) << int(c.plan) << "/" << int(c.posture);
  }
  st.Cell(1, 0, 2).blocks = 3;
  st.Cell(1, 0, 2).vlPoints = 60;
  k.currentPlan[1] = 11, k.currentPosture[1] = 2;
  PlanSectors s;
  ai_ObjectiveSector(1, 0, s);
  EXPECT_EQ(s.zone[5], 255);
  EXPECT_EQ(s.depth[5], 255);
}

TEST_F(GeometryTest, AGroupInAnEmptySectorMovesToTheCentreOrLevelDepth) {
  AiCommander& k = ai_Commander();
  k.currentPlan[1] = 4;
  Own(0, 0, 4);  // the left band ahead, and the centre at level depth
  Own(1, 1, 3);
  PlanSectors s;
  ai_ObjectiveSector(1, 0, s);
  EXPECT_EQ(s.band[5], 0);
  EXPECT_EQ(s.depth[5], 0);
  ai_GroupSectors(1, s);
  // The second active group and group 4 would stand at level depth on the left, where no block is.
  const uint8_t bands[5] = {0, 0, 1, 0, 1}, depths[5] = {0, 0, 1, 0, 1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s.band[i], bands[i]) << i;
    EXPECT_EQ(s.depth[i], depths[i]) << i;
  }
}

}  // namespace

namespace {

// Side 1 holds columns 3 and 4 facing west, side 0 column 0 facing east; the deployment map's
// distances and sight scores are all 0.
int8_t ZoneOf(int32_t index) {
  const int c = index % 5;
  return c == 0 ? 0 : c >= 3 ? 1 : -1;
}
int16_t NoDistance(int32_t) { return 0; }
int16_t NoSight(int32_t, int16_t, int16_t, int16_t) { return 0; }
const DeployQueries kFixtureQueries{&ZoneOf, &NoDistance, &NoSight};

struct HomeTest : GroupTest {
  void SetUp() override {
    GroupTest::SetUp();
    AiCommander& k = ai_Commander();
    loc_InitBlockCentre(k.zoneReference[0], 0, 2);
    loc_InitBlockCentre(k.zoneReference[1], 4, 2);
    loc_InitBlockCentre(k.zoneReference[2], 2, 2);
    k.heading[0] = 2, k.heading[1] = 6;
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c)
        for (int cls = 0; cls < 4; ++cls) map_BlockInfoAt(c, r)->exposure[0][cls] = 128;
    ai_SectorStats().Fill(1, &ZoneOf, k.zoneReference, k.heading);
    G(0).mission = 7;
    G(4).mission = 3;
  }
};

TEST_F(HomeTest, GroupsSharingASectorKeepTheirHomesApart) {
  PlanSectors s;
  for (int i = 0; i < 5; ++i) s.band[i] = 1, s.depth[i] = 1, s.zone[i] = 1;
  for (int i = 1; i <= 3; ++i) G(i).mission = 6;
  ai_GroupHomes(1, s, kFixtureQueries);
  // Group 1 takes the first block of the centre band; group 2 keeps more than two blocks away; group 3
  // weighs both earlier centres equally at the first and the last block of the band.
  const int homes[4][2] = {{3, 1}, {3, 1}, {3, 3}, {3, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(G(i).home.blockColumn, homes[i][0]) << i;
    EXPECT_EQ(G(i).home.blockRow, homes[i][1]) << i;
    EXPECT_EQ(G(i).centre.tileIndex, G(i).home.tileIndex) << i;
  }
  // Without the deployment map no block belongs to the side and the homes stay as they were.
  ai_ResetGroup(G(2));
  ai_GroupHomes(1, s);
  EXPECT_TRUE(loc_IsInvalid(G(2).home));
}

TEST_F(HomeTest, FirstTargetsGoToTheObjectiveForAdvancingGroupsOnly) {
  ai_AddVictoryLocation(-1, 0, 3, 100);
  ai_SectorStats().Fill(1, &ZoneOf, ai_Commander().zoneReference, ai_Commander().heading);
  PlanSectors s;
  for (int i = 0; i < 5; ++i) s.band[i] = 1, s.depth[i] = 1, s.zone[i] = 1;
  s.band[5] = 1, s.depth[5] = 1, s.zone[5] = 0;
  ai_Commander().currentPlan[1] = 9;
  G(1).mission = 4;
  G(2).mission = 0;
  G(3).mission = 1;
  ai_FirstMissionTargets(1, 0, s, kFixtureQueries);
  ASSERT_NE(G(1).missionTarget, nullptr);
  EXPECT_EQ(G(1).mission, 4);
  EXPECT_EQ(G(1).missionTarget->blockColumn, 0);  // the victory location's block in the enemy's zone
  EXPECT_EQ(G(1).missionTarget->blockRow, 3);
  EXPECT_EQ(G(2).missionTarget, nullptr);
  EXPECT_EQ(G(3).missionTarget, nullptr);
  EXPECT_EQ(G(4).missionTarget, nullptr);
  EXPECT_EQ(G(2).mission, 0);
}

// A group falling back goes for its home block's centre tile, and a first target falls back to the
// winning block's centre tile when every place of it is closed: both carry the tile they stand for,
// so a group stepped toward either never starts from the map's corner.
TEST_F(HomeTest, FallBackAndFallbackTargetsAreTheBlocksCentreTiles) {
  PlanSectors s;
  for (int i = 0; i < 5; ++i) s.band[i] = 1, s.depth[i] = 1, s.zone[i] = 1;
  for (int i = 1; i <= 3; ++i) G(i).mission = 6;
  ai_GroupHomes(1, s, kFixtureQueries);
  CommanderGroup& back = G(2);
  ai_AddGroupMember(back, Unit(1, 1, 10, 4));
  ai_SetGroupMission(back, 8, nullptr);
  back.stage = 4;  // the leg toward the old target is done
  EXPECT_TRUE(ai_GroupStageStep(1, back));
  EXPECT_EQ(back.stage, 2);
  ASSERT_NE(back.missionTarget, nullptr);
  EXPECT_EQ(back.missionTarget->tileIndex, map_TileOfBlockPlace(back.home.blockColumn, back.home.blockRow, -1));
  EXPECT_GE(back.missionTarget->tileIndex, 0);

  ai_AddVictoryLocation(-1, 0, 3, 100);
  ai_SectorStats().Fill(1, &ZoneOf, ai_Commander().zoneReference, ai_Commander().heading);
  s.band[5] = 1, s.depth[5] = 1, s.zone[5] = 0;
  ai_Commander().currentPlan[1] = 9;
  G(1).mission = 4;
  for (int place = 1; place < 10; ++place)  // the centre and the eight places; row 0 is the class mean
    for (int32_t& cost : map_BlockInfoAt(0, 3)->tileCost[place]) cost = kImpassableCost;
  ai_FirstMissionTargets(1, 0, s, kFixtureQueries);
  ASSERT_NE(G(1).missionTarget, nullptr);
  EXPECT_EQ(G(1).mission, 4);
  EXPECT_EQ(G(1).missionTarget->tileIndex, map_TileOfBlockPlace(0, 3, -1));
}

}  // namespace

namespace {

using CommanderRunTest = GroupTest;

// The computer side's groups over the first minute of a battle on the open fixture map; a digest of
// their missions, stages and stage locations per second.
std::vector<int32_t> RunFirstMinute() {
  std::vector<int32_t> digest;
  ai_CommanderInit();
  for (int16_t second = 0; second < 60; ++second) {
    ai_SetSecond(second);
    ai_CommanderUpdate();
    ai_CommanderPassStep();
    ai_UpdateGroups(1);
    for (const CommanderGroup& g : ai_Commander().groups[1])
      digest.push_back(g.mission * 1000000 + g.stage * 10000 + (g.stageLocation ? g.stageLocation->tileIndex : -1));
  }
  return digest;
}

TEST_F(CommanderRunTest, TheComputerSidesGroupsFormMoveAndReplayAlike) {
  for (int i = 0; i < 6; ++i) Unit(1, 1, 3 + i % 2, i % 5, 10 + i);
  Unit(1, 17, 4, 4, 5);
  Unit(1, 11, 3, 4, 30);
  Unit(0, 1, 0, 2);
  rnd_SetSeed(777);
  const std::vector<int32_t> first = RunFirstMinute();
  const AiCommander& k = ai_Commander();
  EXPECT_EQ(k.computerSide, 1);
  int grouped = 0;
  for (AiTeam* t = ai_FirstSideRealTeam(1); t; t = t->nextSideReal) grouped += t->group <= 4;
  EXPECT_EQ(grouped, 8);
  // Side 1 holds no victory points: its groups are hurried to advance or manoeuvre, toward targets
  // found around their centres, leg by leg.
  bool moved = false;
  for (const CommanderGroup& g : k.groups[1]) {
    if (g.memberCount == 0 || g.mission == 3 || g.mission == 7) continue;
    EXPECT_TRUE(g.mission == 4 || g.mission == 6) << int(g.mission);
    moved |= (g.stage == 4 || g.stage == 6) && g.stageLocation != nullptr;
  }
  EXPECT_TRUE(moved);
  // The same seed replays the same groups' history.
  ai_ResetTeams();
  ai_ResetCommander();
  for (int i = 0; i < 6; ++i) Unit(1, 1, 3 + i % 2, i % 5, 10 + i);
  Unit(1, 17, 4, 4, 5);
  Unit(1, 11, 3, 4, 30);
  Unit(0, 1, 0, 2);
  rnd_SetSeed(777);
  EXPECT_EQ(RunFirstMinute(), first);
}

}  // namespace
