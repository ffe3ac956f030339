// Test helpers of the battle AI: a small open map of 5 x 5 blocks without sight tables, the texts the
// records use, and teams made at block centres.
#pragma once
#include <gtest/gtest.h>

#include "../map/map_fixture.h"
#include "../shell/res_fixture.h"
#include "ai/ai.h"
#include "data/setup.h"
#include "map/los.h"
#include "sim/sim_tick.h"

struct AiTest : ::testing::Test {
  void SetUp() override {
    testres::UseResourceText(
        "S 30025 Texts\nS 30026 Missing\nS 30027 A text is missing.\nS 32315 No team\n"
        "S 32316 %s %d\nS 32317 %s (contact)\nS 32001 Out of fuel\nS 32303 Sector A west\nS 32305 Sector A east\n"
        "S 32027 Side A\nS 32028 Side B\n");
    res_OpenLibrary();
    game_FreeSetup();  // no set-up: every record is the computer's, unless a test makes one
    maptest::UseTable(maptest::SmallTable());
    ASSERT_EQ(map_ParseMapText(maptest::MapText(15, 15)).result, 1);
    ai_Reset();
    los_LoadTable("/nonexistent/none");  // a 5 x 5 block grid with empty sight sets
    sim_TickState() = BattleTickState{};
  }
  void TearDown() override {
    ai_Reset();
    map_FreeMap();
    res_CloseLibrary();
  }
  static MapLocation Block(int c, int r, int place = -1) {
    MapLocation l;
    loc_InitFromBlock(l, int8_t(c), int8_t(r), int8_t(place), 5, nullptr);
    return l;
  }
  // The two blocks see each other at every height.
  static void See(const MapLocation& a, const MapLocation& b) {
    for (BlockSet* set : map_BlockInfoAt(a.blockColumn, a.blockRow)->sight)
      set->Set(b.blockRow * g_blockColumns + b.blockColumn);
  }
  static AiTeam* Team(uint8_t side, int c, int r, int type = 1, int real = 1) {
    MapLocation l = Block(c, r);
    return ai_NewTeam("Alpha", side, &l, nullptr, real, type, 0);
  }
};
