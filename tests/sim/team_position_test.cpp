// Team facing masks, move radius, morale level, fire directions and block holding.
#include <gtest/gtest.h>

#include "sim/com_contest.h"
#include "sim/sim_start.h"
#include "sim/sim_tick.h"
#include "sim/sol_choice.h"
#include "sim/team_position.h"
#include "tests/sim/team_fixture.h"

namespace {

// Checks the values behind a team's positioning: morale level, move radius, threatened and watched
// facings, cover tiles, and the scores by which a soldier picks his place. Each test writes its
// inputs straight into the global map, unit and element tables, calls one or two functions and
// compares the result with worked numbers. Deployment mode and the placement retries are global
// switches that change these results, so TearDown resets them after every test, along with the
// element types and the awareness records.
class TeamPositionTest : public TeamFixture {
 protected:
  void SetUp() override { Build(9, 9, 4, 2); }
  void TearDown() override {
    sim_SetDeployment(false);
    g_elementTypes.clear();
    sim_SetPlacementRetries(0);
    sim_FreeTeamAwareness();
    TeamFixture::TearDown();
  }
};

TEST_F(TeamPositionTest, MoraleLevelBands) {
  TeamInstance& t = MakeTeam(0, {0});
  // The level depends on the team's cohesion plus half of the side's. Taking that half off each
  // total makes the sum land exactly on the band edges: 385 to 512 is level 3, 341 to 384 level 4,
  // 257 to 340 level 5.
  const int32_t side = team_SideCohesion(0) / 2;
  struct Case {
    int32_t total, level;
  } cases[] = {{513, 0}, {512, 3}, {385, 3}, {384, 4}, {350, 4}, {341, 4}, {340, 5}, {257, 5}, {256, 6}};
  for (const Case& c : cases) {
    t.cohesion = c.total - side;
    EXPECT_EQ(team_MoraleLevel(t), c.level) << c.total;
  }
}

// With a count of 0 the value comes back unchanged, even when it is 0. Otherwise it grows by count
// over divisor: 10 with count 5 and divisor 5 doubles to 20. The floor of one then applies, so -3
// with count 2 gives 1.
TEST_F(TeamPositionTest, DisciplineAdjustIsAtLeastOne) {
  SoldierInstance& s = S(0);
  s.body.experience = 20;  // divisor 5
  struct Case {
    int16_t count;
    int32_t value, result;
  } cases[] = {{0, 0, 0}, {0, 7, 7}, {5, 10, 20}, {2, -3, 1}};
  for (const Case& c : cases) {
    s.encumbrance = c.count;
    EXPECT_EQ(sol_DisciplineAdjust(s, c.value), c.result) << c.value;
  }
}

// A lone man gets radius 3 even with two retries set. For two men the same two retries add 20 to
// the radius, ten for each.
TEST_F(TeamPositionTest, OneMemberTeamsGetRadiusThreeAndRetriesWidenTheOthers) {
  TeamInstance& t = MakeTeam(0, {0, 1});
  t.membersPresent = 1;
  sim_SetPlacementRetries(2);
  EXPECT_EQ(team_MoveRadius(t, 10, 5, 12, 5, 0), 3);
  t.membersPresent = 2;
  sim_SetPlacementRetries(0);
  const int16_t base = team_MoveRadius(t, 10, 5, 12, 5, 0);
  sim_SetPlacementRetries(2);
  EXPECT_EQ(team_MoveRadius(t, 10, 5, 12, 5, 0), base + 20);
}

TEST_F(TeamPositionTest, TheLoaderStaysWithinThreeOfTheGunnersDestination) {
  TeamInstance& t = MakeTeam(0, {0, 1, 2});
  t.membersPresent = 3;
  t.roles[1] = 0;  // gunner
  t.roles[2] = 1;  // loader
  // The team's destination is tile 0, far from tile 40, so the loader can be in range there only
  // by way of the gunner's goal.
  t.destTile = 0;
  t.destElement = 0;
  S(0).coverTile = 40;  // the gunner heads for tile 40, element 5
  S(0).coverElement = 5;
  EXPECT_TRUE(team_InMoveRange(t, &S(1), 40, 6));   // 2 half-elements from the gunner's goal
  EXPECT_FALSE(team_InMoveRange(t, &S(1), 40, 7));  // 4
  EXPECT_FALSE(team_InMoveRange(t, &S(2), 40, 6));  // anybody else keeps to the team's destination
}

// Infantry is marked with the whole facing mask and gets a stress bit. A vehicle ignores the
// personal weapon, but once the weapon belongs to a vehicle it marks facing 2 alone: 1 << 2 =
// 0x04.
TEST_F(TeamPositionTest, FireFromAFacingMarksInfantryButNotAVehicleHitByRifles) {
  TeamInstance& t = MakeTeam(0, {0});
  g_units.weapons.assign(1, WeaponInstance{});
  team_NoteFireFrom(t, &g_units.weapons[0], 2, 1);
  EXPECT_EQ(t.underFire, map_FacingMask(2, 1));
  EXPECT_TRUE(t.stressBits & (1u << 23));
  g_units.vehicles[0].assign(1, VehicleInstance{});
  TeamInstance& v = MakeTeam(1, {1}, 1);
  v.body.vehicle = 0;
  team_NoteFireFrom(v, &g_units.weapons[0], 2, 1);
  EXPECT_EQ(v.underFire, 0);  // a personal weapon of no anti-armour class
  g_units.weapons[0].vehicle = 0;
  team_NoteFireFrom(v, &g_units.weapons[0], 2, 1);
  EXPECT_EQ(v.underFire, 0x04);  // the facing's own bit only
  // The base fixture does not empty these two tables, so the test does it itself.
  g_units.vehicles[0].clear();
  g_units.weapons.clear();
}

// With the last argument 1 only the seen enemies count, 0x30. With 0 they are left out and the
// mask is built from incoming fire, 0x81, joined by the block's fire directions once it has
// suppression: 0x81 | 0x02 = 0x83.
TEST_F(TeamPositionTest, WatchMaskSeenOnlyAndFireDirections) {
  TeamInstance& t = MakeTeam(0, {0});
  t.tile = 0;
  team_Extra(t)->seenEnemyMask = 0x30;
  EXPECT_EQ(team_WatchMask(t, nullptr, 1), 0x30);
  t.underFire = 0x81;
  EXPECT_EQ(team_WatchMask(t, nullptr, 0), 0x81);
  g_mapBlocks[0].suppression[0] = 21;
  g_mapBlocks[0].fire_direction[0] = 0x02;
  EXPECT_EQ(team_WatchMask(t, nullptr, 0), 0x83);
}

// Side 0 may fall back on facing 6 and its neighbours 5 and 7. The eastern tile therefore loses
// despite its cover of 300 against 100. Forbidding 0x40 removes only west, while 0xE0 removes bits
// 5, 6 and 7 and leaves the team on its centre tile.
TEST_F(TeamPositionTest, CoverTileLiesTowardHomeAndOutsideTheForbiddenFacings) {
  map_InitOffsetTables();
  g_elementTypes.assign(1, ElementType{});
  for (int& m : g_elementTypes[0].stance_move) m = 1;
  EdgeFacing[0] = 2;
  EdgeFacing[1] = 6;  // side 0 falls back westward, toward the other side's edge facing
  TeamInstance& t = MakeTeam(0, {0});
  t.teamClass = 0;
  const int16_t centre = 4 * 9 + 4, west2 = 4 * 9 + 2, east2 = 4 * 9 + 6;
  t.tile = centre;
  g_mapTiles[size_t(east2)].cover[0] = 300;  // not an allowed direction
  g_mapTiles[size_t(west2)].cover[0] = 100;
  EXPECT_EQ(team_FindCoverTile(t, centre, 0, nullptr), west2);
  const int16_t elsewhere = team_FindCoverTile(t, centre, 0x40, nullptr);  // west forbidden
  EXPECT_NE(elsewhere, west2);
  EXPECT_NE(elsewhere, east2);
  EXPECT_EQ(team_FindCoverTile(t, centre, 0xE0, nullptr), centre);  // every allowed facing forbidden
}

// A block held by both sides counts as held by neither alone. Nine tiles make three block columns,
// 0 to 2, so column 3 has no block.
TEST_F(TeamPositionTest, BlockIsHeldBySideAlone) {
  g_mapBlocks[1].held[0] = 1;
  g_mapBlocks[2].held[0] = g_mapBlocks[2].held[1] = 1;
  EXPECT_TRUE(COM_IsBlockHeldBySide(1, 0, 0));
  EXPECT_FALSE(COM_IsBlockHeldBySide(1, 0, 1));
  EXPECT_FALSE(COM_IsBlockHeldBySide(2, 0, 0));
  EXPECT_FALSE(COM_IsBlockHeldBySide(3, 0, 0));  // off the grid
}

// The enemy is close and in sight, so the cleared seen flag is what rules it out, whichever value
// the last argument has.
TEST_F(TeamPositionTest, ThreatChoiceIgnoresEnemiesThatAreNotSeen) {
  TeamInstance& t = MakeTeam(0, {0});
  MakeTeam(0, {0}, 5, 1);
  ASSERT_EQ(sim_AllocTeamAwareness(), 1);
  TeamAwarenessEnemy* r = sim_AwarenessOf(0, 0, 0);
  r->inSight = 1;
  r->seen = 0;
  r->distance = 10;
  EXPECT_EQ(team_FindThreateningEnemy(t, nullptr, 0), nullptr);
  EXPECT_EQ(team_FindThreateningEnemy(t, nullptr, 1), nullptr);
}

TEST_F(TeamPositionTest, CoverKindWeighsTheScoreByTheFacingsItCovers) {
  g_elementTypes.assign(1, ElementType{});
  g_elementTypes[0].overhead_factor = 1;  // the tile's cover kind counts
  sim_SetDeployment(true);
  // Two inputs of 512 give a plain score of 512, as kind 0 shows. Exits toward the facing raise it
  // by half to 768, exits on the opposite side by only a tenth to 563. Kinds 256 and 512 halve it
  // to 256, but the special flag turns kind 256 into a doubling, 1024.
  struct Case {
    int16_t kind;
    uint8_t facing, special;
    int32_t score;
  } cases[] = {{0x01, 0, 0, 768}, {0x02, 0, 0, 768}, {0x01, 1, 0, 640}, {0x10, 0, 0, 563},
               {0, 0, 0, 512},    {256, 0, 0, 256},  {512, 0, 0, 256},  {256, 0, 1, 1024}};
  for (const Case& c : cases) {
    g_mapTiles[10].building_exits = c.kind;
    EXPECT_EQ(sol_CombinePositionScore(512, 512, 0, -1, 255, 10, 5, 0, 0, 0, 0, c.special, c.facing, 0, 0), c.score)
        << c.kind << " " << int(c.facing);
  }
  // Seeing the target from a visible place, or hiding from it out of sight, doubles the score.
  g_mapTiles[10].building_exits = 0;
  EXPECT_EQ(sol_CombinePositionScore(512, 512, 0, -1, 255, 10, 5, 1, 0, 1, 0, 0, 0, 0, 0), 1024);
  EXPECT_EQ(sol_CombinePositionScore(512, 512, 0, -1, 255, 10, 5, 0, 1, 0, 0, 0, 0, 0, 0), 1024);
  EXPECT_EQ(sol_CombinePositionScore(512, 512, 0, -1, 255, 10, 5, 0, 1, 1, 0, 0, 0, 0, 0), 512);
  // At the reference position in play the extra flag 0 scores half as much again.
  sim_SetDeployment(false);
  // The reference position equals the candidate here, tile 10 and element 5; the calls above pass
  // -1 and 255 to have none.
  EXPECT_EQ(sol_CombinePositionScore(512, 512, 0, 10, 5, 10, 5, 0, 0, 0, 0, 0, 0, 0, 0), 768);
  EXPECT_EQ(sol_CombinePositionScore(512, 512, 0, 10, 5, 10, 5, 0, 0, 1, 1, 0, 0, 0, 0), 256);
  // Influence on the candidate's block costs in proportion to the distance (tile 10 is in block 0).
  g_mapBlocks[0].suppression[0] = 64;
  EXPECT_EQ(sol_CombinePositionScore(512, 512, 8, -1, 255, 10, 5, 0, 0, 0, 0, 0, 0, 0, 0), 256);
  // The other side feels no influence; the set-up blend keeps the value on the 0..511 scale.
  EXPECT_EQ(sol_CombinePositionScore(512, 512, 8, -1, 255, 10, 5, 0, 0, 0, 0, 0, 0, 1, 0), 511);
  // A first value of 0 gives 0 whatever the second one is.
  EXPECT_EQ(sol_CombinePositionScore(0, 512, 0, -1, 255, 10, 5, 0, 0, 0, 0, 0, 0, 0, 0), 0);
}

TEST_F(TeamPositionTest, WatchedFacingsCountDoubleAndUnwantedOnesAQuarter) {
  g_elementTypes.assign(1, ElementType{});
  for (int& m : g_elementTypes[0].stance_move) m = 1;
  for (int& v : g_elementTypes[0].cover_value) v = 40;
  for (int& v : g_elementTypes[0].cover_factor) v = 100;
  TeamInstance& t = MakeTeam(0, {0});
  Place(0, 17, 17);
  S(0).stance = 1;
  sim_SetDeployment(true);
  // Everything except the two facing masks is held fixed, so differences between scores come from
  // the masks alone. Using 0xFF or 0 avoids depending on which facing the cover lies in; the
  // checks fix the ranking, not the exact factors.
  auto score = [&](uint8_t watch, uint8_t preferred) {
    return sol_ScorePosition(t, &S(0), nullptr, -1, 255, S(0).tile, S(0).element, watch, preferred, 0, 0, 0, 0, 0, 0, 0,
                             0);
  };
  const int32_t watched = score(0xFF, 0), preferred = score(0, 0xFF), neither = score(0, 0);
  EXPECT_GT(watched, preferred);
  EXPECT_GT(preferred, neither);
  EXPECT_GT(neither, 0);
  EXPECT_EQ(score(0xFF, 0xFF), watched);  // watched wins over preferred
}

TEST_F(TeamPositionTest, ChoosePositionTakesTheBestCoveredElementNearTheCentre) {
  map_InitOffsetTables();
  g_elementTypes.assign(2, ElementType{});
  for (ElementType& type : g_elementTypes)
    for (int& m : type.stance_move) m = 1;
  g_elementTypes[0].cover_value[1] = 10;
  g_elementTypes[1].cover_value[1] = 200;
  const int16_t centre = 4 * 9 + 4;
  const int16_t east = int16_t(centre + 1);
  // Puts the one well covered element, 200 against 10 elsewhere, at (22, 17). That is five
  // elements or 10 half-elements east of the centre position (17, 17), near enough to be
  // considered.
  g_mapTiles[size_t(east)].element_types[6] = 1;
  TeamInstance& t = MakeTeam(0, {0, 1});
  Place(0, 17, 17);
  S(0).stance = 1;
  t.tile = centre;
  t.element = 5;
  t.destTile = centre;
  t.destElement = 5;
  sim_SetDeployment(true);
  // Tile and element are passed by reference and overwritten with the choice, so they start at the
  // centre and must be set back before the second call.
  int16_t tile = centre;
  uint8_t element = 5;
  const int32_t score = sol_ChoosePosition(t, &S(0), nullptr, tile, element, centre, 5, 0, 0, 0, nullptr, -1, 0, 0, 1);
  EXPECT_GT(score, 0);
  EXPECT_EQ(tile, east);
  EXPECT_EQ(element, 6);
  // A burning tile is never chosen.
  g_mapTiles[size_t(east)].tile_flags = 0x10;
  tile = centre;
  element = 5;
  sol_ChoosePosition(t, &S(0), nullptr, tile, element, centre, 5, 0, 0, 0, nullptr, -1, 0, 0, 1);
  EXPECT_NE(tile, east);
}

}  // namespace
