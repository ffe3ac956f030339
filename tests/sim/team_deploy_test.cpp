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

// A set-up placement next to closed ground: the tiles around the point are closed on foot (though
// their edge elements can be walked onto from the point's tile) and offer far better cover. Every
// soldier still stands on the open tile.
class TeamDeployBesideClosedGround : public TeamDeploy {
 protected:
  void SetUp() override {
    Build(12, 12, 18, 2);
    map_InitOffsetTables();
    g_elementTypes.assign(2, ElementType{});
    for (ElementType& e : g_elementTypes)
      for (int i = 0; i < 3; ++i) e.stance_move[i] = 10;
    for (int i = 0; i < 3; ++i) g_elementTypes[1].cover_value[i] = 400;
    for (MapTile& tile : g_mapTiles) tile.foot_move = 10;
    for (MapBlock& b : g_mapBlocks) b.held[0] = 1;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        MapTile& closed = g_mapTiles[size_t(kPoint + dy * 12 + dx)];
        closed.foot_blocked = 255;
        for (int16_t& e : closed.element_types) e = 1;
      }
    g_units.teamCount[0] = 1;
    rnd_SetSeed(7);
    sim_SetDeployment(true);
  }
  void TearDown() override {
    sim_SetDeployment(false);
    TeamDeploy::TearDown();
  }
  static constexpr int16_t kPoint = 5 * 12 + 5;
};

TEST_F(TeamDeployBesideClosedGround, SoldiersStandOnlyOnTheOpenTile) {
  for (const int16_t soldiers : {4, 10}) {
    for (MapTile& tile : g_mapTiles) tile.occupied_mask = 0;
    TeamInstance& t = T(0);
    t = TeamInstance{};
    MakeTeam(0, {});
    for (int16_t m = 0; m < soldiers; ++m) {
      t.body.members[m] = m;
      S(m).team = 0;
      S(m).tile = -1;
    }
    t.membersPresent = soldiers;
    EXPECT_EQ(team_DeployAt(t, kPoint, 5, 0), 1) << soldiers;
    for (int16_t m = 0; m < soldiers; ++m) {
      EXPECT_EQ(S(m).tile, kPoint) << soldiers << " soldiers, member " << m << " element " << int(S(m).element);
      EXPECT_GT(map_MoveCostBetween(0, S(m).tile, S(m).tile, int8_t(S(m).element), int8_t(S(m).element)), 0);
    }
  }
}

// A placed soldier takes the posture his spot calls for, whatever posture he had before: hidden at
// the point he lies down in the open, and crouches on ground that gives full cover where he stands.
TEST_F(TeamDeployBesideClosedGround, APlacedSoldierTakesThePostureOfHisSpot) {
  struct Case {
    bool fullCover;
    uint8_t before, after;
  };
  for (const Case& c : {Case{false, 2, 0}, Case{true, 0, 1}}) {
    g_elementTypes[0].flags = c.fullCover ? 0x10 : 0;
    g_elementTypes[0].cover_kind = c.fullCover ? 1 : 0;
    for (MapTile& tile : g_mapTiles) tile.occupied_mask = 0;
    TeamInstance& t = T(0);
    t = TeamInstance{};
    MakeTeam(0, {0});
    S(0).tile = -1;
    S(0).stance = c.before;
    ASSERT_EQ(team_DeployAt(t, kPoint, 5, 0), 1);
    EXPECT_EQ(S(0).stance, c.after) << (c.fullCover ? "full cover" : "open");
  }
}

}  // namespace
