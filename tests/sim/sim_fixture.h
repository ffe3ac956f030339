// A single-machine game for the battle session and tick tests: the installation's texts, a set-up
// record with every rule off and a fresh game record.
#pragma once
#include <gtest/gtest.h>

#include "data/game.h"
#include "data/setup.h"
#include "shell/res.h"
#include "sim/sim_tick.h"
#include "tests/shell/res_fixture.h"
#include "tests/sim/sample_battle.h"

// The installation's texts, opened once for the suites of a test program.
inline void OpenBattleTexts() { sample::OpenTexts(); }

class BattleGameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setup = sample::SinglePlayerSetup();
    record = game_NewGameRecord();
    record->resultCode = kResultRunning;
  }
  GameSetup* setup = nullptr;
  GameRecord* record = nullptr;
};
