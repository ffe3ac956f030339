// Test helpers: a single-machine battle set-up with a map size and able teams on both sides.
#pragma once
#include <cstdint>

#include "data/db.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "map/map_types.h"

namespace testbattle {

// Single battle, local side 0, battle started; columns x rows map; `teams` able teams per side,
// team i of each side on tile firstTile + i (tileStep 0: all on firstTile), element 5.
inline GameSetup* MakeBattle(int32_t columns, int32_t rows, int teams, int16_t firstTile, int16_t tileStep) {
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  setup->network = 0;
  setup->gameKind = kGameSingleBattle;
  setup->localSide = 0;
  setup->battleStarted = 1;
  g_mapHeader.columns = static_cast<int16_t>(columns);
  g_mapHeader.rows = static_cast<int16_t>(rows);
  for (int side = 0; side < 2; ++side) {
    g_units.teams[side].assign(static_cast<size_t>(teams), TeamInstance{});
    for (int i = 0; i < teams; ++i) {
      TeamInstance& t = g_units.teams[side][static_cast<size_t>(i)];
      t.index = static_cast<int16_t>(i);
      t.side = static_cast<uint8_t>(side);
      t.status = 0;
      t.body.teamType = 1;
      t.tile = static_cast<int16_t>(firstTile + tileStep * i);
      t.element = 5;
    }
  }
  return setup;
}

inline void FreeBattle() {
  for (auto& teams : g_units.teams) teams.clear();
}

}  // namespace testbattle
