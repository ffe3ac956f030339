// A single-machine game for the battle session and tick tests: the installation's texts, a set-up
// record with every rule off and a fresh game record.
#pragma once
#include <gtest/gtest.h>

#include "data/game.h"
#include "data/setup.h"
#include "shell/res.h"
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
