// A single-machine game for the battle session and tick tests: the installation's texts, a set-up
// record with every rule off and a fresh game record.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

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

// The installation's texts, opened once for the suites of a test program.
inline void OpenBattleTexts() {
  if (!res_Library()) {
    setenv("QV5_RESOURCE_FILE", testres::InstalledResourceFile().c_str(), 1);
    res_OpenLibrary();
  }
}

class BattleGameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenBattleTexts();
    setup = game_Setup() ? game_Setup() : game_CreateSetup();
    setup->gameKind = kGameSingleBattle;
    setup->network = 0;
    setup->localSide = 0;
    for (auto& f : setup->ruleFlags) f = 0;
    record = game_NewGameRecord();
    record->resultCode = kResultRunning;
    sim_TickState() = BattleTickState{};
  }
  GameSetup* setup = nullptr;
  GameRecord* record = nullptr;
};

// The installation as the working folder, with its game folders (once for a test program).
inline bool EnterGameFolder() {
  static const bool entered = [] {
    if (chdir(testres::GameDir().c_str()) != 0) return false;
    file_InitDirectorySlots();
    file_MakeGameFolders();
    return true;
  }();
  return entered;
}

// A real single battle on its sample map ("Village"), as the battle set-up begins it: the game data,
// the map index and element types, and the record started on the battle.
inline void StartSampleBattle(GameRecord*& record) {
  ASSERT_EQ(db_LoadGameData(), 1);
  ASSERT_TRUE(db_ReadMapIndex());
  ASSERT_TRUE(bg_LoadBattleGroupTypes());
  ASSERT_TRUE(fp_LoadForcePoolTypes());
  ASSERT_EQ(map_LoadElementTypes(), 1);
  record = game_NewGameRecord();
  ASSERT_EQ(game_StartOperation(*record, testres::GameDir() + "/Data/Battles/Village", kGameSingleBattle,
                                GameSettings{}),
            1);
  record->resultCode = kResultRunning;
  sim_SetLeaveBattleRequest(false);
  sim_ProcessDeferredRequests();  // nothing waits from an earlier test
}
