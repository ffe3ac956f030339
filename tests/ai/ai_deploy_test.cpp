// Position candidate lists, the deployment value map and team deployment on the 5 x 5 block AI map.
#include <string>
#include <vector>

#include "ai/ai_cmd.h"
#include "ai/ai_cand.h"
#include "ai/ai_cmd.h"
#include "ai/ai_deploy.h"
#include "ai/ai_start.h"
#include "ai_fixture.h"
#include "map/map.h"
#include "shell/rnd.h"

namespace {

// ---- Candidate lists ----
PositionCandidate* List(const std::vector<int>& scores) {
  PositionCandidate* head = nullptr;
  for (size_t i = scores.size(); i-- > 0;) {
    head = ai_NewCandidate(head, AiTest::Block(int(i % 5), int(i / 5)));
    head->score = int16_t(scores[i]);
    head->score1 = int16_t(100 + i);  // identifies the candidate
  }
  return head;
}

std::vector<int> Scores(const PositionCandidate* c) {
  std::vector<int> v;
  for (; c; c = c->next) v.push_back(c->score);
  return v;
}
std::vector<int> Ids(const PositionCandidate* c) {
  std::vector<int> v;
  for (; c; c = c->next) v.push_back(c->score1 - 100);
  return v;
}

using CandidateTest = AiTest;

TEST_F(CandidateTest, RectangleRunsColumnsDownThenRowsDown) {
  PositionCandidate* head = ai_CandidatesInRect(BlockRect{0, 1, 2, 2});  // rows 0..2, columns 1..2
  std::vector<std::pair<int, int>> order;
  for (PositionCandidate* c = head; c; c = c->next) {
    order.emplace_back(c->location.blockColumn, c->location.blockRow);
    EXPECT_EQ(c->location.place, -1);
    EXPECT_EQ(c->score, 0);
  }
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{2, 2}, {2, 1}, {2, 0}, {1, 2}, {1, 1}, {1, 0}}));
  EXPECT_EQ(ai_CountCandidates(head), 6);
  ai_FreeCandidates(head);
}

TEST_F(CandidateTest, SortIsStableClampsTheScoreAndLeavesBadArgumentsAlone) {
  struct Case {
    const char* name;
    int direction, key;
    std::vector<int> ids;
  };
  // Candidates 0..4 with scores 5, 9, 5, 20000, -20000 and score1 100..104.
  const Case cases[] = {
      {"descending on the score", 1, 0, {3, 1, 0, 2, 4}},
      {"ascending on the score", 0, 0, {4, 0, 2, 1, 3}},
      {"ascending on score1", 0, 1, {0, 1, 2, 3, 4}},
      {"descending on score1", 1, 1, {4, 3, 2, 1, 0}},
      {"direction 2", 2, 0, {0, 1, 2, 3, 4}},
      {"key 3", 1, 3, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    PositionCandidate* head = ai_SortCandidates(List({5, 9, 5, 20000, -20000}), c.direction, c.key);
    EXPECT_EQ(Ids(head), c.ids) << c.name;
    if (c.direction <= 1 && c.key <= 2) {
      // The score is clamped whatever the key; score1 is sorted as it stands.
      EXPECT_EQ(ai_FindCandidate(head, Block(3, 0))->score, 13999) << c.name;
      EXPECT_EQ(ai_FindCandidate(head, Block(4, 0))->score, -13999) << c.name;
    }
    ai_FreeCandidates(head);
  }
  EXPECT_EQ(ai_SortCandidates(nullptr, 1, 0), nullptr);
}

TEST_F(CandidateTest, TiesAreSortedWithinRunsOfEqualScore) {
  PositionCandidate* head = List({9, 7, 7, 7, 3});
  ai_FindCandidate(head, Block(3, 0))->score1 = 50;  // the last of the run of 7s has the lowest score1
  head = ai_SortCandidateTies(head, 0, 1);
  EXPECT_EQ(Ids(head), (std::vector<int>{0, -50, 1, 2, 4}));
  EXPECT_EQ(Scores(head), (std::vector<int>{9, 7, 7, 7, 3}));
  ai_FreeCandidates(head);
}

TEST_F(CandidateTest, TrimmingAndRemoval) {
  struct Case {
    const char* name;
    std::vector<int> scores;
    PositionCandidate* (*op)(PositionCandidate*);
    std::vector<int> kept;
  };
  const Case cases[] = {
      {"keep above 9 cuts at the first at or below",
       {12, 10, 9, 11},
       [](PositionCandidate* h) { return ai_KeepCandidatesAbove(h, 9); },
       {12, 10}},
      {"keep above with a poor first", {9, 12}, [](PositionCandidate* h) { return ai_KeepCandidatesAbove(h, 9); }, {}},
      {"drop at or below anywhere",
       {12, -100, 10, -101, 9},
       [](PositionCandidate* h) { return ai_DropCandidatesAtOrBelow(h, -100); },
       {12, 10, 9}},
      {"keep more than there are", {1, 2}, [](PositionCandidate* h) { return ai_KeepFirstCandidates(h, 5); }, {1, 2}},
      {"keep two", {1, 2, 3}, [](PositionCandidate* h) { return ai_KeepFirstCandidates(h, 2); }, {1, 2}},
      {"keep none", {1, 2}, [](PositionCandidate* h) { return ai_KeepFirstCandidates(h, 0); }, {}},
      {"remove the one in block (1, 0)",
       {1, 2, 3},
       [](PositionCandidate* h) { return ai_RemoveCandidateAt(h, Block(1, 0, 4)); },
       {1, 3}},
      {"remove in an empty block",
       {1, 2},
       [](PositionCandidate* h) { return ai_RemoveCandidateAt(h, Block(4, 4)); },
       {1, 2}},
  };
  for (const Case& c : cases) {
    PositionCandidate* head = c.op(List(c.scores));
    EXPECT_EQ(Scores(head), c.kept) << c.name;
    ai_FreeCandidates(head);
  }
}

// ---- The value map ----
class DeployMapTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    rnd_SetSeed(11);
    g_mapBlocks.assign(25, MapBlock{});
  }
  void TearDown() override {
    g_mapBlocks.clear();
    AiTest::TearDown();
  }
  static void Hold(int c, int r, int side) { g_mapBlocks[size_t(r * 5 + c)].held[side] = 1; }
  // Side 0 holds the west column, side 1 the east column.
  static void TwoZones() {
    for (int r = 0; r < 5; ++r) Hold(0, r, 0), Hold(4, r, 1);
  }
  static DeployBlock& At(int c, int r) { return *ai_DeployBlockAt(c, r); }
};

TEST_F(DeployMapTest, OctileDistances) {
  const int cases[][3] = {{3, 3, 4}, {2, 1, 2}, {0, 0, 0}, {5, 0, 5}, {-4, 1, 4}, {7, 7, 10}};
  for (const auto& c : cases) EXPECT_EQ(ai_OctileDistance(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST_F(DeployMapTest, BuildGivesZonesDistancesSightCountsAndFacings) {
  TwoZones();
  Hold(2, 2, 1);
  See(Block(0, 0), Block(4, 0));
  See(Block(0, 0), Block(1, 0));
  See(Block(3, 3), Block(4, 4));  // a neutral block seeing a zone block
  ai_BuildDeployMap();
  EXPECT_EQ(At(2, 2).zone, 1);
  EXPECT_EQ(At(1, 1).zone, -1);
  EXPECT_EQ(At(0, 3).zone, 0);
  EXPECT_EQ(At(0, 2).enemyDistance, 2);  // toward (2, 2)
  EXPECT_EQ(At(4, 0).enemyDistance, 4);
  EXPECT_EQ(At(1, 1).enemyDistance, 0);
  // (0, 0) sees itself (own), (4, 0) (enemy) and (1, 0) (neutral); the sight is counted both ways.
  EXPECT_EQ(At(0, 0).ownInSight, 0);
  EXPECT_EQ(At(0, 0).enemyInSight, 1);
  EXPECT_EQ(At(0, 0).neutralInSight, 1);
  EXPECT_EQ(At(4, 0).enemyInSight, 1);
  EXPECT_EQ(At(4, 4).neutralInSight, 1);
  EXPECT_EQ(At(3, 3).enemyInSight, 0);  // blocks of no zone count only neutral blocks
  // The centroids and facings are the commander's zone references and headings.
  const AiCommander& k = ai_Commander();
  EXPECT_EQ(k.heading[0], 2);
  EXPECT_EQ(k.heading[1], 6);
  EXPECT_EQ(k.approachFacing[0], 6);  // zone 1 looks west toward zone 0
  EXPECT_EQ(ai_FacingToNearestZone(2, 0, 0), 6);
  EXPECT_EQ(k.zoneReference[0].blockColumn, 0);
  EXPECT_EQ(k.zoneReference[0].blockRow, 2);
  // Neutral ground: columns 1..3 without (2, 2) average to column 2, row 2.
  EXPECT_EQ(k.zoneReference[2].blockColumn, 2);
  EXPECT_EQ(k.zoneReference[2].blockRow, 2);
  // Queries on indexes outside the grid and on a missing map.
  EXPECT_EQ(ai_DeployZoneOfBlock(25), -1);
  EXPECT_EQ(ai_DeployZoneOfBlock(-1), -1);
  EXPECT_EQ(ai_DeployZoneOfBlock(4), 1);
  EXPECT_EQ(ai_DeployDistanceOfBlock(25), 25);
  EXPECT_EQ(ai_DeployVisibilityScore(0, 1, 10, 100), 110);
  EXPECT_EQ(ai_DeployVisibilityScore(25, 1, 10, 100), 0);
  ai_FreeDeployMap();
  EXPECT_EQ(ai_DeployZoneOfBlock(4), -1);
  EXPECT_EQ(ai_DeployDistanceOfBlock(4), 25);
  EXPECT_EQ(ai_FacingToNearestZone(2, 0, 0), 255);
}

TEST_F(DeployMapTest, SpreadsCoverAFilledSquareOfTheSidesZoneOnly) {
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) Hold(c, r, c == 4 && r == 4 ? 1 : 0);
  ai_BuildDeployMap();
  auto changed = [](int slot) {
    int n = 0;
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c) n += ai_DeployBlockAt(c, r)->value[slot] != 0;
    return n;
  };
  ai_SpreadDeployValue(kSelectAll, 0, Block(2, 2), 2, 3, 0);
  EXPECT_EQ(changed(kValueFoot), 23);  // 24 around the centre, less the one block of zone 1
  EXPECT_EQ(At(2, 2).value[kValueFoot], 0);
  EXPECT_EQ(changed(kValueSpare), 0);  // "all" leaves the spare slot alone
  ai_FreeDeployMap();
  ai_BuildDeployMap();
  ai_SpreadDeployValue(6, 0, Block(0, 0), 1, 2, 1);  // a corner: four blocks, type 6 only
  EXPECT_EQ(changed(kValueType6), 4);
  EXPECT_EQ(At(1, 1).value[kValueType6], 2);
  EXPECT_EQ(changed(kValueGun), 0);
  ai_SpreadDeployValue(kSelectCommand, 0, Block(0, 4), 1, -1, 1);
  EXPECT_EQ(At(0, 4).value[kValueCommander], -1);
  EXPECT_EQ(At(1, 3).value[kValueCommandTank], -1);
  EXPECT_EQ(changed(kValueCommandHalfTrack), 4);
  EXPECT_EQ(changed(kValueFoot), 0);
  ai_SpreadDeployValue(kSelectNone, 0, Block(0, 4), 1, 9, 1);
  ai_SpreadDeployValue(18, 0, Block(0, 4), 1, 9, 1);  // a type outside the selectors: none
  EXPECT_EQ(changed(kValueFoot) + changed(kValueCommandHalfTrack), 4);
}

TEST_F(DeployMapTest, ValuesAreDrawnForZoneBlocksOnlyAndAUsedBlockLosesThem) {
  TwoZones();
  ai_BuildDeployMap();
  ai_ComputeDeployValues();
  EXPECT_EQ(At(2, 2).value[kValueFoot], 0);  // no zone: left alone
  const DeployBlock before = At(0, 0);
  ai_MarkDeployBlockUsed(At(0, 0), Block(0, 0));
  const DeployBlock& after = At(0, 0);
  struct Drop {
    int slot, amount;
  };
  for (const Drop d : {Drop{kValueFlame, 12},
                       {kValueType2, 12},
                       {kValueType7, 12},
                       {kValueCommander, 12},
                       {kValueTracked, 100},
                       {kValueGun, 100},
                       {kValueWheeled, 100},
                       {kValueCommandTank, 100},
                       {kValueFoot, 12},
                       {kValueType6, 12},
                       {kValueSpare, 0}})
    EXPECT_EQ(before.value[d.slot] - after.value[d.slot], d.amount) << d.slot;
}

// The terrain terms read the block's centre tile: cover and concealment there raise the foot value
// of the block over the same draws on open ground.
TEST_F(DeployMapTest, TerrainValuesReadTheBlockCentreTile) {
  TwoZones();
  ai_BuildDeployMap();
  const auto footValue = [] {
    rnd_SetSeed(11);
    ai_ComputeDeployValues();
    return At(0, 2).value[kValueFoot];
  };
  const int open = footValue();
  MapTile& t = g_mapTiles[size_t(map_TileOfBlockPlace(0, 2, -1))];
  for (auto& v : t.cover) v = 400;
  for (auto& v : t.conceal) v = 400;
  EXPECT_GT(footValue(), open + 5);
}

// ---- Deployment ----
using DeployTest = DeployMapTest;

TEST_F(DeployTest, ASideWithoutZoneBlocksGetsNoBlockAndNothingIsMarked) {
  for (int r = 0; r < 5; ++r) Hold(0, r, 0);
  ai_BuildDeployMap();
  MapLocation out;
  loc_InitBlockCentre(out, 2, 2);
  ai_BestDeployBlock(nullptr, 1, 1, out, 0, 2);
  EXPECT_FALSE(loc_IsOnBlockGrid(out));
  for (int r = 0; r < 5; ++r) EXPECT_EQ(At(0, r).value[kValueFoot], 0);
}

TEST_F(DeployTest, OnlyTheFirstTeamOnABlockSpreadsItsSpacing) {
  Hold(2, 2, 0), Hold(2, 3, 0);  // a zone of two blocks; draws leave their values equal at 0
  ai_BuildDeployMap();
  // Spacing 0 (nothing drawn yet) and leadership 1: n = -1, so +1 around the block, radius 1.
  MapLocation out;
  ai_BestDeployBlock(nullptr, 1, 0, out, 0, 1);
  ASSERT_TRUE(loc_IsOnBlockGrid(out));
  EXPECT_EQ(out.blockColumn, 2);
  EXPECT_EQ(out.blockRow, 2);  // the first of equal totals, rows scanned first
  EXPECT_EQ(At(2, 2).flags & kDeploySpaced, kDeploySpaced);
  EXPECT_EQ(At(2, 3).value[kValueFoot], 1);
  EXPECT_EQ(At(2, 3).value[kValueSpare], 0);
  EXPECT_EQ(At(2, 2).value[kValueFoot], -12 + 1);
  // The next team takes the other block and spreads in turn; a third comes back to (2, 2), which is
  // marked used again but spreads nothing more.
  ai_BestDeployBlock(nullptr, 1, 0, out, 0, 1);
  EXPECT_EQ(out.blockRow, 3);
  EXPECT_EQ(At(2, 2).value[kValueFoot], -12 + 1 + 1);
  ai_BestDeployBlock(nullptr, 1, 0, out, 0, 1);
  EXPECT_EQ(out.blockRow, 2);
  EXPECT_EQ(At(2, 2).value[kValueFoot], -12 + 1 + 1 - 12);
  EXPECT_EQ(At(2, 3).value[kValueFoot], 1 - 12 + 1);
}

TEST_F(DeployTest, TeamsTakeZoneBlocksAndEachSideGetsFifteenPresumedPositions) {
  TwoZones();
  MapLocation held;
  loc_InitBlockCentre(held, 0, 0);
  AiTeam* kept = ai_NewTeam("Kept", 0, &held, nullptr, 1, 1, 0);
  AiTeam* placed[2] = {ai_NewTeam("West", 0, nullptr, nullptr, 1, 12, 0),
                       ai_NewTeam("East", 1, nullptr, nullptr, 1, 17, 0)};
  ai_BuildDeployMap();
  ai_DeployTeams();
  EXPECT_EQ(kept->location->blockColumn, 0);
  EXPECT_EQ(kept->location->blockRow, 0);
  EXPECT_EQ(placed[0]->location->blockColumn, 0);
  EXPECT_EQ(placed[1]->location->blockColumn, 4);
  int presumed[2] = {0, 0};
  std::string last[2];
  for (AiTeam* a = ai_FirstTeam(); a; a = a->nextGlobal) {
    if (!(a->stateFlags & kStatePresumed)) continue;
    EXPECT_EQ(a->real, 0);
    EXPECT_EQ(a->location->blockColumn, a->side == 0 ? 0 : 4);
    EXPECT_EQ(map_BlockHasMark(a->side, *a->location, 3), 1);
    if (presumed[a->side]++ == 0) last[a->side] = a->name;  // newest first
  }
  EXPECT_EQ(presumed[0], 15);
  EXPECT_EQ(presumed[1], 15);
  EXPECT_EQ(last[1].substr(0, 8), "Sector O");
  EXPECT_EQ(last[0].substr(0, 8), "Sector O");
}

// A member deploys with its group whether or not it holds a formation role; a mortar (type 7) never
// does, nor does any team once the group has no mission or no place on the grid.
TEST_F(DeployTest, MembersDeployWithAPlacedGroupWithOrWithoutARole) {
  CommanderGroup& g = *ai_GroupOf(0, 1);
  g.index = 1;
  AiTeam* rifle = ai_NewTeam("Rifle", 0, nullptr, nullptr, 1, 1, 0);
  AiTeam* mortar = ai_NewTeam("Mortar", 0, nullptr, nullptr, 1, 7, 0);
  ASSERT_TRUE(ai_AddGroupMember(g, rifle));
  ASSERT_TRUE(ai_AddGroupMember(g, mortar));
  g.mission = 4;
  loc_InitBlockCentre(g.centre, 1, 2);
  EXPECT_EQ(ai_GroupRoleOf(rifle), kNone);
  EXPECT_TRUE(ai_IsGroupDeployed(rifle));
  EXPECT_FALSE(ai_IsGroupDeployed(mortar));
  g.roles[0] = 2;
  EXPECT_TRUE(ai_IsGroupDeployed(rifle));
  g.mission = kNone;
  EXPECT_FALSE(ai_IsGroupDeployed(rifle));
  g.mission = 4;
  loc_Init(g.centre);
  EXPECT_FALSE(ai_IsGroupDeployed(rifle));
}

TEST_F(DeployTest, GroupPlacementBonus) {
  const MapLocation g = Block(1, 2);
  struct Case {
    const char* name;
    int mission, slot, c, r, stayNear, bonus;
  };
  // Front facing 2 (east): ahead is a larger column, left a smaller row.
  const Case cases[] = {
      {"no mission", 9, 0, 2, 2, 0, 0},
      {"mission 3, near and ahead", 3, 0, 2, 2, 0, -20},
      {"mission 3, near and behind", 3, 0, 0, 2, 0, 20},
      {"mission 3, three ahead", 3, 0, 4, 2, 0, -30},
      {"mission 7, level", 7, 0, 1, 4, 0, 20},
      {"mission 7, three ahead", 7, 0, 4, 2, 0, -20},
      {"stay near, same block", 0, 0, 1, 2, 1, 50},
      {"stay near, next block", 0, 0, 2, 3, 1, 0},
      {"stay near, two away", 0, 0, 3, 2, 1, -100},
      {"centre slot, own block", 1, 1, 1, 2, 0, 50},
      {"centre slot, two away", 1, 1, 3, 2, 0, -10},
      {"centre slot, three away", 1, 1, 4, 4, 0, -100},
      {"front slot, one block ahead", 1, 0, 2, 2, 0, 50},
      {"front slot, two ahead", 1, 0, 3, 2, 0, 20},
      {"front slot, three ahead", 1, 0, 4, 2, 0, 10},
      {"front slot, behind", 1, 0, 0, 2, 0, 0},
      {"front slot, far off the line", 1, 0, 4, 0, 0, -100},
      {"left slot, one block left", 1, 2, 1, 1, 0, 50},
      {"right slot, one block right", 1, 3, 1, 3, 0, 50},
      {"rear slot, one block behind", 1, 4, 0, 2, 0, 50},
      {"unknown slot", 1, 7, 4, 4, 0, 0},
  };
  // Deployment compares the group's home with candidate blocks, both without a tile: the same bonuses.
  MapLocation home;
  loc_InitBlockCentre(home, 1, 2);
  for (const Case& c : cases) {
    MapLocation block;
    loc_InitBlockCentre(block, int8_t(c.c), int8_t(c.r));
    EXPECT_EQ(ai_GroupPlacementBonus(2, c.mission, c.slot, g, Block(c.c, c.r), uint8_t(c.stayNear)), c.bonus) << c.name;
    EXPECT_EQ(ai_GroupPlacementBonus(2, c.mission, c.slot, home, block, uint8_t(c.stayNear)), c.bonus)
        << c.name << ", block-only";
  }
}

TEST_F(DeployTest, VictoryLocationAtACandidatesBlock) {
  ai_AddVictoryLocation(0, 1, 3, 10);
  ai_AddVictoryLocation(-1, 4, 4, 20);
  PositionCandidate c;
  loc_InitBlockCentre(c.location, 1, 3);
  ASSERT_NE(ai_VictoryLocationAtBlock(c), nullptr);
  EXPECT_EQ(ai_VictoryLocationAtBlock(c)->points, 10);
  loc_InitBlockCentre(c.location, 3, 3);
  EXPECT_EQ(ai_VictoryLocationAtBlock(c), nullptr);
}

TEST_F(DeployTest, BlockOccupantSideOfTheAiRecords) {
  Team(0, 1, 1);
  Team(1, 3, 3);
  Team(0, 3, 3);
  Team(1, 4, 0, 1, 0);  // a contact counts too
  EXPECT_EQ(map_BlockOccupantSide(Block(1, 1)), 0);
  EXPECT_EQ(map_BlockOccupantSide(Block(3, 3)), 2);
  EXPECT_EQ(map_BlockOccupantSide(Block(4, 0)), 1);
  EXPECT_EQ(map_BlockOccupantSide(Block(2, 2)), 255);
}

}  // namespace
