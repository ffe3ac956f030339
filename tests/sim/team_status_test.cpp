// Team status changes and queries: hits on members and the fall of a leader, surrender of a crewed
// team, leaving the map at a diagonal home edge, and the AI state and map symbol codes.
#include <gtest/gtest.h>

#include "data/game.h"
#include "shell/res.h"
#include "sim/team_eval.h"
#include "sim/team_order.h"
#include "sim/team_status.h"
#include "tests/sim/sim_fixture.h"
#include "tests/sim/team_fixture.h"

namespace {

// Puts one team of three soldiers from side 0 on a 12 by 12 tile map and checks how the status
// functions change or read its soldiers, roles and orders. The tests set the fields that matter on
// T(0) and its members, call the function under test and read the result back from the shared
// battle globals. SetUp places the soldiers before it updates the team's position, and gives each
// a morale of 300 as the mark that later losses are measured against.
class TeamStatusTest : public TeamFixture {
 protected:
  void SetUp() override {
    OpenBattleTexts();
    Build(12, 12, 4, 2);
    g_units.teamCount[0] = 2;
    TeamInstance& t = MakeTeam(0, {0, 1, 2});
    for (int16_t m : {0, 1, 2}) {
      Place(m, 20 + m, 20);
      S(m).morale = 300;
      S(m).state = 1;
    }
    team_UpdatePosition(t);
    t.membersPresent = 3;
    record = game_NewGameRecord();
  }
  GameRecord* record = nullptr;
};

TEST_F(TeamStatusTest, AHitNoWorseThanTheWoundChangesNothing) {
  S(1).health = kWounded;
  const int32_t physical = S(1).body.physical = 300;
  EXPECT_EQ(team_OnMemberHit(T(0), S(1), kWounded, 0), 0);
  EXPECT_EQ(S(1).health, kWounded);
  EXPECT_EQ(S(1).body.physical, physical);
  // Incapacitated: out of action, prone, cowering and panicky, his block counts a casualty.
  EXPECT_EQ(team_OnMemberHit(T(0), S(1), kIncapacitated, 0) & 0xFFFF, 1);
  EXPECT_EQ(S(1).stance, 0);
  EXPECT_EQ(S(1).condition, kCondCowered);
  EXPECT_EQ(S(1).moraleState, kMoralePanicky);
  // Blocks are 3 by 3 tiles, four to a row: soldier 1 at (21, 20) stands on tile 65, row 5 and
  // column 5, so the index is 1 * 4 + 1 = 5.
  EXPECT_EQ(g_mapBlocks[size_t((S(1).tile / 12 / 3) * 4 + (S(1).tile % 12) / 3)].casualties[0], 1);
  EXPECT_NE(T(0).stressBits & 0x700000u, 0u);
}

TEST_F(TeamStatusTest, KillingTheLeaderShakesTheTeamAndTheHighestRankTakesOver) {
  T(0).roles[0] = 0;
  S(0).body.rank = 6;
  S(0).body.leadership = 400;
  S(1).body.rank = 2;
  S(2).body.rank = 4;
  team_OnMemberHit(T(0), S(0), kDead, 0);
  EXPECT_EQ(S(0).health, kDead);
  EXPECT_EQ(S(0).body.physical, 0);
  // Soldier 2 wins with rank 4 against rank 2, so the choice goes by rank and not by member order.
  EXPECT_EQ(T(0).roles[0], 2);
  EXPECT_LT(S(1).morale, 300);
  EXPECT_LT(S(2).morale, 300);
}

TEST_F(TeamStatusTest, CrewedTeamsNeverSurrenderAsATeam) {
  TeamInstance& gun = T(0);
  gun.teamClass = 14;
  gun.body.vehicle = 0;
  g_units.vehicles[0].assign(1, VehicleInstance{});
  EXPECT_FALSE(team_ShouldSurrender(gun, gun.tile, 0));
  EXPECT_EQ(team_Surrender(gun, 0), 14);
  EXPECT_EQ(gun.status, kTeamActive);
  // gun refers to this same team, so the second call sees class 14 again but now returns the
  // prisoner status.
  T(0).status = kTeamPrisoner;
  EXPECT_EQ(team_Surrender(T(0), 0), kTeamPrisoner);
  g_units.vehicles[0].clear();
}

TEST_F(TeamStatusTest, RoutedTeamLeavesADiagonalHomeEdgeOnlyFromTheBorder) {
  for (int16_t m : {0, 1, 2}) S(m).moraleState = kMoraleRouted;
  // The zone starts in the map's corner: tile 13 at (1, 1) lies inside it, tile 2 on its top
  // border, and tile 60 in row 5 beyond it.
  record->exits[0] = ExitRect{0, 3, 0, 3};
  // EdgeFacing is global and outlives the test, so the old value is put back at the end.
  const int8_t saved = EdgeFacing[0];
  EdgeFacing[0] = 5;
  EXPECT_EQ(team_CanRoutOffMapAt(T(0), int16_t(1 * 12 + 1)), 0);  // inside, not on the border
  EXPECT_EQ(team_CanRoutOffMapAt(T(0), int16_t(0 * 12 + 2)), 1);
  EXPECT_EQ(team_CanRoutOffMapAt(T(0), int16_t(5 * 12 + 0)), 0);  // outside the zone
  EdgeFacing[0] = 2;
  // The diagonal facing 5 asks for a border tile; with the straight facing 2 the same tile 13 is
  // enough.
  EXPECT_EQ(team_CanRoutOffMapAt(T(0), int16_t(1 * 12 + 1)), 1);
  S(2).moraleState = kMoraleBroken;  // still in the fight
  EXPECT_EQ(team_CanRoutOffMapAt(T(0), int16_t(1 * 12 + 1)), 0);
  EdgeFacing[0] = saved;
}

TEST_F(TeamStatusTest, AiStateAndMapSymbolCodes) {
  TeamInstance& t = T(0);
  struct Case {
    int32_t order;
    uint32_t level;
    int16_t command;
    uint8_t code;
  } cases[] = {{kOrderRoutTo, 0, 2, 4},
               {kOrderMoveTo, 2, 2, 1},
               {kOrderDefendAt, 0, 1, 0},
               {kOrderMoveTo, 1, 1, 3},
               {kOrderMoveTo, 0, 0, 2}};
  for (const Case& c : cases) {
    t.newOrder.code = c.order;
    team_SetStressCounter(t.stressBits, kStressReaction, c.level);
    t.commandLevel = c.command;
    EXPECT_EQ(team_AiStateCode(t), c.code) << c.order;
  }
  const std::pair<int32_t, int32_t> symbols[] = {{1, 5}, {11, 6}, {23, 1}, {5, 0}};
  for (auto [teamClass, kind] : symbols) {
    t.teamClass = teamClass;
    EXPECT_EQ(team_MapSymbolKind(t), kind) << teamClass;
  }
}

}  // namespace
