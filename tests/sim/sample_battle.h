// The sample installation's single battle for tests and benchmarks, free of the test framework:
// the installation's texts, a single-machine set-up with every rule off, the installation as the
// working folder, and the "Village" battle started on its map.
#pragma once
#include <unistd.h>

#include <cstdlib>

#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/op.h"
#include "data/setup.h"
#include "map/map.h"
#include "shell/file.h"
#include "shell/res.h"
#include "sim/sim.h"
#include "sim/sim_tick.h"
#include "tests/shell/res_fixture.h"

namespace sample {

// The installation's texts, opened once for a program.
inline void OpenTexts() {
  if (!res_Library()) {
    setenv("QV5_RESOURCE_FILE", testres::InstalledResourceFile().c_str(), 1);
    res_OpenLibrary();
  }
}

// A single-machine game of the local side 0 with every rule off; the tick state at its start.
inline GameSetup* SinglePlayerSetup() {
  OpenTexts();
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  setup->gameKind = kGameSingleBattle;
  setup->network = 0;
  setup->localSide = 0;
  for (auto& f : setup->ruleFlags) f = 0;
  sim_TickState() = BattleTickState{};
  return setup;
}

// The installation as the working folder, with its game folders (once for a program).
inline bool EnterGameFolder() {
  // Each time, as the start-up does: a test before may have left the folder or reset the folder
  // table that the game's folders are kept in.
  if (chdir(testres::GameDir().c_str()) != 0) return false;
  file_InitDirectorySlots();
  file_FreeGameFolders();
  file_MakeGameFolders();
  return true;
}

// The game data, the map index and element types, and a record started on the "Village" battle, as
// the battle set-up begins it; false when any of them fails.
inline bool LoadSampleBattle(GameRecord*& record) {
  if (db_LoadGameData() != 1 || !db_ReadMapIndex() || !bg_LoadBattleGroupTypes() || !fp_LoadForcePoolTypes() ||
      map_LoadElementTypes() != 1)
    return false;
  record = game_NewGameRecord();
  if (game_StartOperation(*record, testres::GameDir() + "/Data/Battles/Village", kGameSingleBattle, GameSettings{}) !=
      1)
    return false;
  record->resultCode = kResultRunning;
  sim_SetLeaveBattleRequest(false);
  sim_ProcessDeferredRequests();  // nothing waits from an earlier battle
  return true;
}

}  // namespace sample
