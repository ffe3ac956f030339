// The server closing the guest's connection from one of its waits (Escape held): on the network and
// command screens the host stays in its session for another guest, with the game file it was
// sending given up; in a battle the dropped link makes the battle leave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../screens/command_fixture.h"
#include "net/net.h"
#include "net/net_file.h"
#include "net/net_link.h"
#include "shell/popup.h"
#include "shell/res.h"

namespace {
namespace fs = std::filesystem;
using screenstest::MenuScreens;

class CloseConnection : public MenuScreens {
 protected:
  void SetUp() override {
    MenuScreens::SetUp();
    // A game file of this test's own in the installation's saved games, removed at the end.
    name = "closeconn-" + std::to_string(::getpid());
    GameSetup* s = game_Setup();
    std::snprintf(s->fileName, sizeof s->fileName, "%s", name.c_str());
    s->network = 1;
    s->gameKind = 2;
    std::ofstream(SavedGame(), std::ios::binary) << std::string(3000, 'g');
    ASSERT_TRUE(fs::exists(SavedGame()));
    scr_CreateBanner();
    net_ResetState();
    net_State()->serverRole = 1;
    net_StartTransport();
  }
  void TearDown() override {
    net_ResetTransfer();
    net_StopTransport();
    fs::remove(SavedGame());
    fs::remove(Container());
    scr_DestroyBanner();
    sim_SetNetworkDropped(false);
    game_Setup()->network = 0;
    net_ResetState();
    MenuScreens::TearDown();
  }
  // A guest connected and linked up, and the game file on its way to it.
  // (The network screen, entered before, leaves its set-up to the session's start.)
  void GuestTakingTheFile() {
    game_Setup()->network = 1;
    net_State()->serverRole = 1;
    net_ConnectClient(0x100);
    net_State()->linkState = kLinkUp;
    net_OfferGameFile();
    ASSERT_EQ(net_State()->serverTransferState, 1);
    ASSERT_TRUE(net_TransferRunning());
  }
  // The game's files in the installation, which is the current folder.
  fs::path SavedGame() const { return fs::path("Games/Save") / name; }
  static fs::path Container() { return "Temp/nettrans.kdb"; }
  std::string name;
};

TEST_P(CloseConnection, OnTheNetworkScreenTheHostStaysListeningAndTheFileOnItsWayIsGivenUp) {
  scr_SetMode(kModeNetwork);
  ASSERT_EQ(scr_GetMode(), kModeNetwork);
  StatusBanner* banner = scr_Banner();
  ASSERT_NE(banner, nullptr);
  banner->SetText("Earlier");
  banner->SetVisible(true);
  GuestTakingTheFile();
  EXPECT_STREQ(banner->text, res_GetString(31230));

  net_CloseConnection(0);
  EXPECT_TRUE(net_ClientAbsent());
  // The poll still takes what comes (a new guest joining) and the sending has ended as a finished
  // one ends: the banner as it was, the container deleted, the game file kept.
  EXPECT_FALSE(sim_IsNetworkDropped());
  EXPECT_EQ(net_State()->serverTransferState, 0);
  EXPECT_FALSE(net_TransferRunning());
  EXPECT_TRUE(banner->visible);
  EXPECT_STREQ(banner->text, "Earlier");
  EXPECT_FALSE(fs::exists(Container()));
  EXPECT_TRUE(fs::exists(SavedGame()));
  EXPECT_EQ(net_Service(), 1);

  // The next guest is sent the game file anew.
  GuestTakingTheFile();
}

TEST_P(CloseConnection, InABattleTheDroppedLinkMakesTheBattleLeave) {
  scr_SetMode(kModeNetwork);
  GuestTakingTheFile();
  sim_SetBattleActive(true);
  net_CloseConnection(0);
  sim_SetBattleActive(false);
  EXPECT_TRUE(net_ClientAbsent());
  EXPECT_TRUE(sim_IsNetworkDropped());
  EXPECT_FALSE(net_TransferRunning());
  EXPECT_EQ(net_State()->serverTransferState, 0);
}

INSTANTIATE_TEST_SUITE_P(Format565, CloseConnection, ::testing::Values(true));
}  // namespace
