// Deployment placement: a team that finds no spot stays where it stood.
#include <gtest/gtest.h>

#include "map/map.h"
#include "shell/rnd.h"
#include "sim/sim_tick.h"
#include "sim/team_order.h"
#include "sim/team_vis.h"
#include "tests/sim/team_fixture.h"

namespace {

class TeamDeploy : public TeamFixture {
 protected:
  void SetUp() override {
    Build(12, 12, 4, 2);
    g_elementTypes.assign(1, ElementType{});
    for (int i = 0; i < 3; ++i) g_elementTypes[0].stance_move[i] = 10;
    g_units.teamCount[0] = 1;
    rnd_SetSeed(7);
  }
  void TearDown() override {
    g_elementTypes.clear();
    TeamFixture::TearDown();
  }
};

// Without a reachable spot (blocks that were never analysed cost nothing to enter) nobody moves: the
// soldiers keep their elements, marked occupied again, and the team gets no order.
TEST_F(TeamDeploy, APlacementWithNoSpotLeavesTheTeamWhereItStood) {
  TeamInstance& t = MakeTeam(0, {0, 1});
  Place(0, 20, 20);
  Place(1, 21, 20);
  team_UpdatePosition(t);
  const int16_t tiles[2] = {S(0).tile, S(1).tile};
  const uint8_t elements[2] = {S(0).element, S(1).element};
  const int32_t serial = t.newOrder.serial;
  EXPECT_EQ(team_DeployAt(t, int16_t(9 * 12 + 9), 5, 0), 0);
  for (int16_t m : {0, 1}) {
    EXPECT_EQ(S(m).tile, tiles[m]);
    EXPECT_EQ(S(m).element, elements[m]);
    EXPECT_NE(g_mapTiles[size_t(tiles[m])].occupied_mask & (1u << elements[m]), 0u);
  }
  EXPECT_EQ(t.newOrder.serial, serial);
  EXPECT_EQ(t.newOrder.code, kOrderDefendAt);
}

}  // namespace
