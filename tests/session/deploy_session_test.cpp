// A battle on each sample map starts with both sides placed by the AI inside their deployment zones.
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "ai/ai.h"
#include "data/db.h"
#include "data/instance_types.h"
#include "sim/com_contest.h"
#include "sim/team_position.h"
#include "sim/team_state.h"
#include "sim/team_status.h"
#include "tests/session/full_rosters.h"
#include "tests/session/session_fixture.h"

namespace {

struct Placement {
  int placed = 0;    // teams on the map
  int takenOut = 0;  // teams the start took out for want of a place
};

bool OwnZone(int16_t tile, uint8_t side) {
  const int columns = g_mapHeader.columns;
  return tile >= 0 && COM_IsBlockHeldBySide(int16_t(tile % columns / 3), int16_t(tile / columns / 3), side);
}

// Every team is either on the map, each of its soldiers and its vehicle on a passable element of
// its own side's zone that no other team's soldier (or vehicle) holds, or was taken out by the start.
Placement CheckPlacements() {
  Placement p;
  // (tile, element) -> team key, for soldiers and for vehicles: a vehicle's footprint may cover
  // elements where soldiers stand, but never another vehicle's.
  std::map<std::pair<int16_t, int>, int> at, vehicleAt;
  for (uint8_t side = 0; side < 2; ++side)
    for (int32_t i = 0; i < g_units.teamCount[side]; ++i) {
      const TeamInstance& t = g_units.teams[side][size_t(i)];
      if (t.body.teamType == -1) continue;
      if (t.body.keptOut) {
        EXPECT_EQ(t.status, kTeamLeftMap) << t.body.name;
        ++p.takenOut;
        continue;
      }
      const int key = side * 1000 + i;
      const TeamType* type = g_units.Team(side, t.body.teamType);
      const int8_t kind = int8_t(type ? type->aiKind : 1);
      ++p.placed;
      if (const VehicleInstance* v = team_IsVehicleOrGunTeam(t) ? team_VehicleOf(t) : nullptr) {
        EXPECT_TRUE(OwnZone(v->tile, side)) << t.body.name << " at " << v->tile;
        EXPECT_GT(map_MoveCostBetween(kind, v->tile, v->tile, int8_t(v->element), int8_t(v->element)), 0)
            << t.body.name;
        const auto [it, fresh] = vehicleAt.emplace(std::make_pair(v->tile, int(v->element)), key);
        EXPECT_TRUE(fresh) << t.body.name << " stands on another vehicle's element";
        continue;
      }
      int members = 0;
      for (int16_t row : t.body.members) {
        const SoldierInstance* s = team_SoldierAt(side, row);
        if (!s || s->state < 0 || s->state > 5) continue;
        ++members;
        EXPECT_TRUE(OwnZone(s->tile, side)) << t.body.name << " member at " << s->tile;
        EXPECT_GT(map_MoveCostBetween(kind, s->tile, s->tile, int8_t(s->element), int8_t(s->element)), 0)
            << t.body.name;
        const auto [it, fresh] = at.emplace(std::make_pair(s->tile, int(s->element)), key);
        EXPECT_TRUE(fresh || it->second == key) << t.body.name << " stands on another team's element";
      }
      EXPECT_GT(members, 0) << t.body.name;
    }
  // No element is marked occupied by a soldier unless a soldier in the battle stands there.
  std::vector<uint16_t> standing(g_mapTiles.size(), 0);
  for (const auto& soldiers : g_units.soldiers)
    for (const SoldierInstance& s : soldiers)
      if (s.tile >= 0 && size_t(s.tile) < standing.size() && s.state >= 0 && s.state <= 5 && s.element < 16)
        standing[size_t(s.tile)] |= uint16_t(1u << s.element);
  for (size_t i = 0; i < g_mapTiles.size(); ++i)
    EXPECT_EQ(g_mapTiles[i].occupied_mask & ~standing[i], 0) << "marked on tile " << i << " where nobody stands";
  return p;
}

class DeploySessionTest : public BattleSessionTest, public ::testing::WithParamInterface<int> {
 protected:
  // The single battle is fought on the given map slot.
  void StartOn(int slot) {
    for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
    record->op.mapState[slot] = 2;
    sim_SetUpBattle();
    ASSERT_TRUE(sim_IsBattleActive());
    ASSERT_EQ(record->battle.map_index, slot);
  }
};

// The village (36 x 36) and the long valley (98 x 98) hold both full rosters: every team is placed.
TEST_P(DeploySessionTest, EveryTeamStartsInsideItsSidesZone) {
  FillRosters(*record);
  StartOn(GetParam());
  const Placement p = CheckPlacements();
  EXPECT_EQ(p.takenOut, 0);
  EXPECT_GT(p.placed, 20);
  // Each side's presumed enemy positions stand in its own zone.
  int presumed[2] = {0, 0};
  for (AiTeam* a = ai_FirstTeam(); a; a = a->nextGlobal) {
    if (!(a->stateFlags & kStatePresumed)) continue;
    ++presumed[a->side];
    EXPECT_TRUE(COM_IsBlockHeldBySide(a->location->blockColumn, a->location->blockRow, a->side));
  }
  EXPECT_GT(presumed[0] + presumed[1], 0);
}

INSTANTIATE_TEST_SUITE_P(SampleMaps, DeploySessionTest, ::testing::Values(1, 2));

// The crossroads map (9 x 9 tiles, three blocks a side) with both full rosters: each team stands in its
// zone or, finding no place, has left the battle; the battle starts with both sides on the map.
TEST_F(BattleSessionTest, OnTheSmallestMapFullRostersStandInTheirZonesOrLeave) {
  FillRosters(*record);
  for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
  record->op.mapState[0] = 2;
  sim_SetUpBattle();
  ASSERT_TRUE(sim_IsBattleActive());
  ASSERT_EQ(record->battle.map_index, 0);
  // Both sides keep at least one team on the map.
  int onMap[2] = {0, 0};
  for (uint8_t side = 0; side < 2; ++side)
    for (int32_t i = 0; i < g_units.teamCount[side]; ++i) {
      const TeamInstance& t = g_units.teams[side][size_t(i)];
      if (t.body.teamType != -1 && !t.body.keptOut) ++onMap[side];
    }
  EXPECT_GT(onMap[0], 0);
  EXPECT_GT(onMap[1], 0);
  const Placement p = CheckPlacements();
  EXPECT_EQ(p.placed, onMap[0] + onMap[1]);
  EXPECT_EQ(p.placed + p.takenOut, g_units.teamCount[0] + g_units.teamCount[1]);
  EXPECT_GT(g_units.teamCount[0] + g_units.teamCount[1], 20);  // the rosters were filled
}

// The crossroads map with both full rosters, side 1 holding a single block: not all its teams fit
// there. Each team that found no place after all its attempts is out of the battle (status left, no
// AI record, its soldiers gone and its vehicle off the map); every other team of both sides stands in
// its zone, and the battle starts.
TEST_F(BattleSessionTest, OnTheSmallestMapTheTeamsThatDoNotFitLeaveTheBattle) {
  FillRosters(*record);
  for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
  record->op.mapState[0] = 2;
  // Block column 0 is side 0's, the north-east block side 1's, the rest no side's.
  uint8_t* grid = record->grids[0];
  std::memset(grid, 2, kGridBytes);
  for (int row = 0; row < 3; ++row) grid[0 * kGridSize + row] = 0;
  grid[2 * kGridSize + 0] = 1;
  sim_SetUpBattle();
  ASSERT_TRUE(sim_IsBattleActive());
  ASSERT_EQ(record->battle.map_index, 0);
  ASSERT_EQ(g_mapHeader.columns, 9);
  int out[2] = {0, 0}, teams[2] = {0, 0};
  for (uint8_t side = 0; side < 2; ++side)
    for (int32_t i = 0; i < g_units.teamCount[side]; ++i) {
      const TeamInstance& t = g_units.teams[side][size_t(i)];
      if (t.body.teamType == -1) continue;
      ++teams[side];
      if (!t.body.keptOut) continue;
      ++out[side];
      EXPECT_EQ(t.ai, nullptr) << t.body.name;
      for (AiTeam* a = ai_FirstTeam(); a; a = a->nextGlobal) EXPECT_NE(a->instance, &t) << t.body.name;
      if (const VehicleInstance* v = team_VehicleOf(t)) {
        EXPECT_EQ(v->tile, -1) << t.body.name;
      }
      for (int16_t row : t.body.members) {
        if (const SoldierInstance* s = team_SoldierAt(side, row)) {
          EXPECT_EQ(s->state, kSoldierLeftMap) << t.body.name;
        }
      }
    }
  EXPECT_EQ(teams[0], 15);
  EXPECT_EQ(teams[1], 15);
  EXPECT_EQ(out[0], 0);  // side 0's three blocks hold its whole roster
  EXPECT_GT(out[1], 0);
  EXPECT_LT(out[1], teams[1]);
  const Placement p = CheckPlacements();
  EXPECT_EQ(p.takenOut, out[0] + out[1]);
  EXPECT_EQ(p.placed, teams[0] + teams[1] - p.takenOut);
}

}  // namespace
