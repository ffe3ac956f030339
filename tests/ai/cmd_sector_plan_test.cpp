// The commander's sector statistics, plan evaluation and plan choice.
#include <gtest/gtest.h>

#include "cmd_fixture.h"
#include "map/map.h"

namespace {

// Zones of the 5 x 5 grid: column 0 is side 0's, columns 3 and 4 side 1's, the rest neutral.
int8_t ZoneByColumn(int32_t index) {
  const int c = index % 5;
  return c == 0 ? 0 : c >= 3 ? 1 : -1;
}
int8_t NoSideOne(int32_t index) { return index % 5 == 0 ? 0 : -1; }

struct SectorTest : CmdTest {
  void SetUp() override {
    CmdTest::SetUp();
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c) {
        BlockInfo* b = map_BlockInfoAt(c, r);
        for (int k = 0; k < 4; ++k) b->exposure[0][k] = 20, b->tileCost[0][k] = 10;
      }
    // Side 0 faces east from the middle of column 0, side 1 west from the middle of column 4.
    reference[0] = Block(0, 2), reference[1] = Block(4, 2), reference[2] = Block(2, 2);
  }
  MapLocation reference[3];
  uint8_t heading[2] = {2, 6};
  SectorStats stats;
};

TEST_F(SectorTest, BlocksFallIntoCellsByZoneBandAndDepth) {
  // Column 0, rows 1..3 (side 0's centre band): exposures of class 0 are 10, 11 and 13.
  map_BlockInfoAt(0, 1)->exposure[0][0] = 10;
  map_BlockInfoAt(0, 2)->exposure[0][0] = 11;
  map_BlockInfoAt(0, 3)->exposure[0][0] = 13;
  map_BlockInfoAt(0, 2)->tileCost[0][1] = 2000;  // an impassable block weighs 2000
  stats.Fill(0, &ZoneByColumn, reference, heading);
  EXPECT_EQ(stats.ZoneBlocks(0), 5);
  EXPECT_EQ(stats.ZoneBlocks(1), 10);
  // Rows more than one block north of the reference are left of an east heading, south ones right;
  // every zone block lies level with its reference.
  const int32_t cells[][4] = {// lateral, depth, zone, blocks
                              {0, 1, 0, 1}, {1, 1, 0, 3}, {2, 1, 0, 1}, {1, 0, 0, 0},  {1, 2, 0, 0},  {0, 1, 1, 2},
                              {1, 1, 1, 6}, {2, 1, 1, 2}, {0, 9, 2, 2}, {1, -1, 2, 6}, {2, 0, 255, 2}};
  for (const auto& c : cells) EXPECT_EQ(stats.BlockCount(c[0], c[1], c[2]), c[3]) << c[0] << c[1] << c[2];
  EXPECT_EQ(stats.Exposure(1, 1, 0, 0), 11);  // (10 + 11 + 13) / 3
  EXPECT_EQ(stats.Exposure(1, 1, 0, 4), (11 + 20 + 20 + 20) / 4);
  EXPECT_EQ(stats.MoveCost(1, 1, 0, 1), (10 + 2000 + 10) / 3);
  EXPECT_EQ(stats.Exposure(1, 0, 0, 4), 0);  // a cell without blocks
  EXPECT_EQ(stats.BlockCountInBand(1, 0), 3);
  EXPECT_EQ(stats.BlockCountInBand(1, 2), 6 + 3 + 6);
  EXPECT_EQ(stats.BlockCountAtDepth(1, 1), 10);
  EXPECT_EQ(stats.BlockCountAtDepth(-1, 2), 10);  // neutral ground: every neutral block, whatever the depth
  EXPECT_EQ(stats.ExposureInBand(1, 0, 0), 11 / 3);
  EXPECT_EQ(stats.ExposureInBand(1, 2, 0), (20 + 11 + 20) / 7);
  EXPECT_EQ(stats.ExposureAtDepth(1, 1, 2), 20);
}

TEST_F(SectorTest, AccessorsRefuseOutOfRangeArgumentsButIgnoreTheDepthOnNeutralGround) {
  stats.Fill(0, &ZoneByColumn, reference, heading);
  EXPECT_EQ(stats.Exposure(1, 5, 0, 4), -1);
  EXPECT_EQ(stats.Exposure(1, 5, 2, 4), 20);
  EXPECT_EQ(stats.Exposure(3, 1, 0, 0), -1);
  EXPECT_EQ(stats.Exposure(1, 1, 0, 5), -1);
  EXPECT_EQ(stats.BlockCount(-1, 1, 1), -1);
  EXPECT_EQ(stats.ExposureInBand(1, 0, -1), -1);
  EXPECT_EQ(stats.BlockCountAtDepth(3, 0), -1);
  EXPECT_EQ(stats.VlPointsAtDepth(3, 1), -1);
  EXPECT_EQ(stats.MoveCostAtDepth(1, 0, 7), -1);
}

TEST_F(SectorTest, AnAbsentZoneIsEmptyAndTheNeutralBandMeanStillDividesBySeven) {
  stats.Fill(0, &NoSideOne, reference, heading);
  EXPECT_EQ(stats.ZoneBlocks(1), 0);
  for (int l = 0; l < 3; ++l)
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(stats.BlockCount(l, d, 1), 0);
      EXPECT_EQ(stats.Exposure(l, d, 1, 4), 0);
      EXPECT_EQ(stats.MoveCost(l, d, 1, 4), 0);
    }
  EXPECT_EQ(stats.ExposureInBand(1, 2, 4), (20 + 20) / 7);
}

TEST_F(SectorTest, ClassFourIsTheTruncatedMeanOfTheFourClasses) {
  for (int r = 0; r < 5; ++r) {
    int32_t* e = map_BlockInfoAt(0, r)->exposure[0];
    e[0] = 10, e[1] = 11, e[2] = 11, e[3] = 11;
  }
  stats.Fill(0, &ZoneByColumn, reference, heading);
  EXPECT_EQ(stats.Exposure(0, 1, 0, 4), 10);  // 43 / 4
}

TEST_F(SectorTest, VictoryLocationsCountInTheirZonesCellOrTheNeutralBandSeenFromTheNeutralReference) {
  ai_AddVictoryLocation(-1, 2, 0, 100);  // neutral, north of the neutral reference: left band
  ai_AddVictoryLocation(0, 4, 4, 50);    // side 1's zone, south: right band
  ai_AddVictoryLocation(1, 0, 2, 200);   // side 0's centre
  stats.Fill(0, &ZoneByColumn, reference, heading);
  EXPECT_EQ(stats.VlCount(0, 0, 2), 1);
  EXPECT_EQ(stats.VlPoints(0, 0, 2), 100);
  EXPECT_EQ(stats.VlPoints(2, 1, 1), 50);
  EXPECT_EQ(stats.VlPoints(1, 1, 0), 200);
  EXPECT_EQ(stats.VlPointsInBand(1, 0), 200);
  EXPECT_EQ(stats.VlCountInBand(0, 2), 1);
  EXPECT_EQ(stats.VlPointsInBand(2, 2), 50);  // neutral band sums: neutral plus both zones
  EXPECT_EQ(stats.VlPointsAtDepth(0, 2), 100);
}

TEST_F(SectorTest, WithoutAHeadingOrReferenceNothingIsCountedAndOtherSidesEmptyTheObject) {
  uint8_t none[2] = {255, 255};
  stats.Fill(0, &ZoneByColumn, reference, none);
  EXPECT_EQ(stats.BlockCountInBand(1, 2), 0);
  EXPECT_EQ(stats.ZoneBlocks(0), 0);
  MapLocation invalid[3];
  stats.Fill(0, &ZoneByColumn, invalid, heading);
  EXPECT_EQ(stats.BlockCountAtDepth(0, 2), 0);
  stats.Fill(0, &ZoneByColumn, reference, heading);
  stats.Fill(0, &ZoneByColumn, reference, heading);  // a second fill does not count twice
  ASSERT_EQ(stats.ZoneBlocks(1), 10);
  stats.Fill(2, &ZoneByColumn, reference, heading);
  EXPECT_EQ(stats.ZoneBlocks(1), 0);
}

// ---- Plans ----
struct PlanTest : CmdTest {
  void SetUp() override {
    CmdTest::SetUp();
    Allow({});
  }
  static void Allow(std::initializer_list<int> plans) {
    uint8_t* a = ai_Commander().doctrine[1].planAllowed;
    std::fill(a, a + kCommanderPlans, uint8_t(0));
    for (int p : plans) a[p] = 1;
  }
  // Fills a cell of side 1's (own) or side 0's (enemy) zone, or a neutral band (zone 2).
  static void Cell(int l, int d, int z, int blocks, int exposure, int points = 0, int cost = 0) {
    SectorCell& c = ai_SectorStats().Cell(l, d, z);
    c.blocks = blocks;
    for (int k = 0; k < kSectorClasses; ++k) c.exposure[k] = exposure, c.moveCost[k] = cost;
    c.vlPoints = points;
    c.vlCount = points > 0;
  }
};

TEST_F(PlanTest, ThePlanFitsThePostureAndAPlanOfTheOtherKindIsNeverChosen) {
  struct Case {
    int posture;
    std::initializer_list<int> allowed;
    int plan;
  } cases[] = {
      {0, {8}, 8},        {1, {8, 3, 5}, 8}, {2, {3, 9}, 9}, {0, {12, 0, 1}, 12}, {3, {15, 6}, 6},
      {4, {7, 17, 8}, 7}, {3, {0, 16}, 0},   {1, {}, 0},     {4, {9, 10, 11}, 0}, {2, {17}, 17},
  };
  for (const Case& c : cases) {
    Allow(c.allowed);
    EXPECT_EQ(ai_ChoosePlan(1, 0, c.posture, false), c.plan) << "posture " << c.posture;
    EXPECT_EQ(ai_ChoosePlan(1, 0, c.posture, true), c.plan) << "re-plan, posture " << c.posture;
  }
}

TEST_F(PlanTest, TiesAreBrokenByADrawAmongTheTiedPlansInPlanOrder) {
  int8_t scores[kCommanderPlans];
  std::fill(scores, scores + kCommanderPlans, int8_t(-1));
  scores[9] = 4, scores[10] = 7, scores[11] = 7, scores[12] = 2, scores[13] = 7;
  for (int want : {10, 11, 13}) {
    // Find a seed whose next draw picks rank (want's rank among 10, 11, 13).
    const int rank = want == 10 ? 0 : want == 11 ? 1 : 2;
    int seed = 1;
    for (rnd_SetSeed(seed); PeekDraw() % 3 != rank; rnd_SetSeed(++seed)) {
    }
    EXPECT_EQ(ai_BestPlan(scores), want);
  }
  std::fill(scores, scores + kCommanderPlans, int8_t(-1));
  const int32_t seed = rnd_GetSeed();
  EXPECT_EQ(ai_BestPlan(scores), 0);  // nothing at 0 or above
  EXPECT_EQ(rnd_GetSeed(), seed);     // and no draw made
  scores[14] = 5;
  EXPECT_EQ(ai_BestPlan(scores), 14);
  EXPECT_EQ(rnd_GetSeed(), seed);  // a single best takes no draw either
}

TEST_F(PlanTest, PlanDrawsAllowClassZeroAlwaysAndLatitudeWidensTheRest) {
  SideDoctrine d;
  for (int round = 0; round < 20; ++round) {
    ai_DrawAllowedPlans(d);
    EXPECT_EQ(d.planAllowed[0], 1);
    EXPECT_EQ(d.planAllowed[8], 1);
  }
  d.planLatitude = 6;
  ai_DrawAllowedPlans(d);
  for (int p = 0; p < kCommanderPlans; ++p) EXPECT_EQ(d.planAllowed[p], 1) << p;
  d.planLatitude = -16;
  ai_DrawAllowedPlans(d);
  for (int p = 0; p < kCommanderPlans; ++p) EXPECT_EQ(d.planAllowed[p], 0) << p;
}

TEST_F(PlanTest, EvaluationsReadTheGround) {
  // Own zone is side 1, the enemy's side 0, neutral ground zone 2.
  EXPECT_EQ(ai_EvaluateSituation(1, 0, 17), 2);  // no neutral centre: 0 points < 100 and exposure 0 < 50
  EXPECT_EQ(ai_EvaluateSituation(1, 0, 10), 1);
  EXPECT_EQ(ai_EvaluateSituation(1, 0, 0), 0);
  EXPECT_EQ(ai_EvaluateSituation(1, 0, 8), 0);
  EXPECT_EQ(ai_EvaluateSituation(1, 0, 18), 0);
  // Plan 2 walks a depth row from the left only while the cells hold 3 blocks.
  Cell(0, 0, 1, 2, 60);
  Cell(1, 0, 1, 5, 10, 100);
  EXPECT_EQ(ai_EvaluateSituation(1, 0, 2), 0);
  Cell(0, 0, 1, 3, 60);
  EXPECT_EQ(ai_EvaluateSituation(1, 0, 2), 3);
  EXPECT_EQ(ai_EvaluateSituation(1, 0, 3), 1);
  // Plan 5: the cell of exposure 10 scores 1, and its band's points 100 from its depth on score 1 more.
  EXPECT_EQ(ai_EvaluateSituation(1, 0, 5), 2);
  Cell(1, 2, 1, 3, 60, 200);
  EXPECT_EQ(ai_EvaluateSituation(1, 0, 5), 3);  // 300 points from depth 0: +2; stops once at 4 or more
  // Plan 17 with a strong enemy centre: 200 points or more -2, exposed -1, hard going +1.
  for (int d = 0; d < 3; ++d) Cell(1, d, 0, 3, 60, d == 0 ? 250 : 0, 90);
  EXPECT_EQ(ai_EvaluateSituation(1, 0, 17), -2 - 1 + 1 + 2);
}

TEST_F(PlanTest, ARePlanKeepsTheGroupsWhenThePlanStaysAndReissuesThemWhenItChanges) {
  AiCommander& k = ai_Commander();
  for (int i = 0; i < kGroupsPerSide; ++i) k.groups[1][i].index = uint8_t(i);
  k.groups[1][1].mission = 4;
  k.groups[1][2].mission = 0, k.groups[1][2].heldBack = 1;
  k.groups[1][4].mission = 3;
  k.groups[1][0].mission = 7;
  k.groups[1][3].mission = 6;
  k.currentPlan[1] = 12;
  Allow({12});
  ai_Replan(1, 0, 1);
  EXPECT_EQ(k.currentPlan[1], 12);
  EXPECT_EQ(k.groups[1][1].mission, 4);
  Allow({15});
  ai_Replan(1, 0, 1);
  EXPECT_EQ(k.currentPlan[1], 15);
  const uint8_t missions[5] = {7, kMissionToIssue, 0, kMissionToIssue, 3};
  for (int i = 0; i < kGroupsPerSide; ++i) EXPECT_EQ(k.groups[1][i].mission, missions[i]) << i;
  ai_Replan(1, 0, 9);  // no such posture
  EXPECT_EQ(k.currentPlan[1], 0);
}

}  // namespace
