// The battle session fixture: the sample installation's single battle, set up as the battle
// screen begins it, on a headless display.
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
#include "platform/display/display.h"
#include "platform/thread/thread.h"
#include "shell/app.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/scr.h"
#include "Tools/pic.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "sim/sim_tick.h"
#include "tests/sim/sim_fixture.h"

class BattleSessionTest : public BattleGameFixture {
 protected:
  void SetUp() override {
    // Both generators as a fresh process starts them: the deployment and what follows from it
    // are then the same whatever ran before.
    rnd_SetSeed(1);
    rnd_SeedRuntime(1);
    BattleGameFixture::SetUp();
    // The battle set-up opens the installation's archives and battle view.
    static const bool folders = [] {
      if (chdir(testres::GameDir().c_str()) != 0) return false;
      file_InitDirectorySlots();
      file_MakeGameFolders();
      // The picture library, as the start-up opens it: the battle's marker pictures come from it.
      if (!res_OpenPictureFile(file_GameFolder(kFolderGraphics), kPictureLibraryName)) return false;
      return true;
    }();
    ASSERT_TRUE(folders);
    // The battle's panels and order menu are drawn on surfaces of the display.
    dd_Shutdown();
    pf::dsp_Register();
    pf::dsp_SetModes({{800, 600, 16, 60}});
    pf::dsp_SetFormat565(true);
    ASSERT_TRUE(dd_Init());
    scr_UpdateScreenRects();  // the screen's port over the new primary surface
    // A real single battle on its sample map, as the battle set-up begins it.
    ASSERT_EQ(db_LoadGameData(), 1);
    ASSERT_TRUE(db_ReadMapIndex());
    ASSERT_TRUE(bg_LoadBattleGroupTypes());
    ASSERT_TRUE(fp_LoadForcePoolTypes());
    ASSERT_EQ(map_LoadElementTypes(), 1);
    NewRecord();
    sim_SetLeaveBattleRequest(false);
    sim_ProcessDeferredRequests();  // nothing waits from an earlier test
  }
  // A new game record on the sample battle, with no soldiers made yet.
  void NewRecord() {
    record = game_NewGameRecord();
    ASSERT_EQ(
        game_StartOperation(*record, testres::GameDir() + "/Data/Battles/Village", kGameSingleBattle, GameSettings{}),
        1);
    record->resultCode = kResultRunning;
    for (uint8_t side = 0; side < 2; ++side) g_units.soldiers[side].clear();
  }
  void TearDown() override {
    // A battle a test set up ends (its panels and sprites freed), with the program quitting so that no
    // next screen is shown; the next test starts without an active battle.
    if (sim_IsBattleActive()) {
      sim_AbortBattle();
      app_SetExitRequest(true);
      sim_EndBattle();
      app_SetExitRequest(false);
    }
    sim_SetLeaveBattleRequest(false);
    map_FreeBlockInfo();
    map_FreeMap();
    pf::clk_UseVirtual(false);  // a battle fought tick by tick kept virtual time
  }
};
