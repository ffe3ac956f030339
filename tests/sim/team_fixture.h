// A small battle for the team tests: an empty map, soldiers and teams on both sides.
#pragma once
#include <gtest/gtest.h>

#include "data/db.h"
#include "map/map.h"
#include "sim/team_state.h"

class TeamFixture : public ::testing::Test {
 protected:
  // An empty map of columns x rows tiles; soldiers and teams per side, every soldier fit and typed.
  void Build(int16_t columns, int16_t rows, int16_t soldiers, int16_t teams) {
    columns_ = columns;
    g_mapHeader = MapHeader{};
    g_mapHeader.columns = columns;
    g_mapHeader.rows = rows;
    g_mapHeader.tileCount = int16_t(columns * rows);
    g_mapHeader.blockCount = int16_t(columns * rows / 9);
    g_mapTiles.assign(size_t(columns * rows), MapTile{});
    g_mapBlocks.assign(size_t((columns / 3) * (rows / 3)), MapBlock{});
    for (uint8_t side = 0; side < 2; ++side) {
      g_units.teamTypes[side].assign(1, TeamType{});
      g_units.soldiers[side].assign(size_t(soldiers), SoldierInstance{});
      for (int16_t i = 0; i < soldiers; ++i) {
        SoldierInstance& s = g_units.soldiers[side][size_t(i)];
        s.index = i;
        s.side = side;
        s.health = kHealthy;
        s.state = 0;
        s.body.soldierType = 0;
        s.body.rank = 1;
      }
      g_units.teams[side].assign(size_t(teams), TeamInstance{});
      for (int16_t i = 0; i < teams; ++i) {
        TeamInstance& t = g_units.teams[side][size_t(i)];
        t.index = i;
        t.side = side;
      }
    }
    team_ResetExtras();
  }
  void TearDown() override {
    for (auto& v : g_units.soldiers) v.clear();
    for (auto& v : g_units.teams) v.clear();
    for (auto& v : g_units.teamTypes) v.clear();
    g_mapBlocks.clear();
    team_ResetExtras();
  }
  SoldierInstance& S(int16_t i, uint8_t side = 0) { return g_units.soldiers[side][size_t(i)]; }
  TeamInstance& T(int16_t i, uint8_t side = 0) { return g_units.teams[side][size_t(i)]; }
  // Team i of the side in action with these members.
  TeamInstance& MakeTeam(int16_t i, std::initializer_list<int16_t> members, int32_t teamClass = 5, uint8_t side = 0) {
    TeamInstance& t = T(i, side);
    t.teamClass = teamClass;
    t.status = 0;
    t.body.teamType = 0;
    int slot = 0;
    for (int16_t m : members) {
      t.body.members[slot++] = m;
      S(m, side).team = i;
    }
    return t;
  }
  // Puts a soldier at element coordinates (x, y) of the map.
  void Place(int16_t soldier, int x, int y, uint8_t side = 0) {
    S(soldier, side).tile = int16_t((y / 4) * columns_ + x / 4);
    S(soldier, side).element = uint8_t((y % 4) * 4 + x % 4);
  }
  int16_t columns_ = 0;
};
