// The menu screens over the installation: its texts, pictures and gadget graphics, its game folders
// (as the current folder), a registry key of the test's own and the game set-up built from it, the
// mode manager started in mode 9.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../shell/gdg_fixture.h"
#include "Tools/pic.h"
#include "data/setup.h"
#include "screens/filelist.h"
#include "screens/screens.h"
#include "shell/rnd.h"
#include "shell/app.h"
#include "shell/file.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "shell/scr.h"
#include "shell/scr_calls.h"
#include "sim/sim.h"
#include "tests/shell/pref_fixture.h"
#include "tests/shell/res_fixture.h"

namespace screenstest {

// The sample operation's front on the strategic map: the own group starts on map 4, the enemy's on
// its neighbour, map 3; the view scrolled to (kFrontLeft, 0) shows both sectors.
constexpr int32_t kOwnMap = 4, kEnemyMap = 3, kFrontLeft = 827;

inline std::string GameDir() {
  const char* d = std::getenv("QV5_GAME_DIR");
  return d ? d : "game";
}

class MenuScreens : public gdgtest::DrawingFixture {
 protected:
  void SetUp() override {
    DrawingFixture::SetUp();
    // Both generators as a fresh process starts them, whatever tests ran before in this one.
    rnd_SetSeed(1);
    rnd_SeedRuntime(1);
    dir = testkit::TestFolder("qv5_menus_");
    testkit::EmptyKey(dir);
    reg_Open();
    if (!pref_ReadAll()) pref_WriteDefaults();
    game_CreateSetup();
    saved = std::filesystem::current_path();
    std::filesystem::current_path(GameDir());
    file_InitDirectorySlots();
    file_MakeGameFolders();
    gadgetFile = testres::ReadBytes(GameDir() + "/Graphics/ScrnGadg.gdg");
    ASSERT_FALSE(gadgetFile.empty());
    gdg_UseGraphicsBytes(gadgetFile.data(), gadgetFile.size(), rgb565);
    ASSERT_TRUE(res_OpenPictureFile(file_GameFolder(kFolderGraphics), kPictureLibraryName));
    scr_ResetModeState();
    Clock(1000);
    scr_UpdateScreenRects();
    scr_ResetScreens();
    scr_SetMode(kModeStartup);
  }
  void TearDown() override {
    EndBattle();
    scr_SetMode(kModeStartup);
    scr_DeleteScreens();
    scr_SetConditions(ScrConditions{});
    scr_ResetModeState();
    file_FreeGameLists();
    res_FreePictures();
    file_FreeGameFolders();
    std::filesystem::current_path(saved);
    pref_FreeTexts();
    reg_Close();
    game_FreeSetup();
    std::filesystem::remove_all(dir);
    DrawingFixture::TearDown();
  }
  // Leaves a battle the test entered as the battle's end does (its panels, view and sprites
  // freed), without showing the next screen.
  static void EndBattle() {
    if (!sim_IsBattleActive()) return;
    sim_AbortBattle();
    app_SetExitRequest(true);
    sim_EndBattle();
    app_SetExitRequest(false);
    sim_SetLeaveBattleRequest(false);
  }
  // Fixes the clock the screens read.
  static void Clock(int32_t ms) {
    ScrConditions c;
    c.videosWanted = 0;
    c.lobbyLaunched = 0;
    c.suspended = 0;
    c.networkGame = 0;
    c.popupOpen = 0;
    c.milliseconds = ms;
    scr_SetConditions(c);
  }

  std::filesystem::path dir, saved;
  std::vector<uint8_t> gadgetFile;
};

}  // namespace screenstest
