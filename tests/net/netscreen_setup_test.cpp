// The network screen's game set-up: the force balance of the game chosen on the command screen in
// the set-up record, and the set-up state's side emblem and balance bar.
#include <gtest/gtest.h>

#include <vector>

#include "../screens/command_fixture.h"
#include "base/bytes.h"
#include "net/dp.h"
#include "net/net.h"
#include "screens/command.h"
#include "screens/netscr.h"
#include "shell/gdg.h"

namespace {
using screenstest::MenuScreens;

TEST(NetScreenRules, TheBalanceBarFollowsTheStrengthsAndTheChosenGamesBalance) {
  struct Case {
    int32_t s0, s1, balance, w, width;
  };
  for (const Case& c :
       {Case{2, 2, 10, 200, 100}, Case{2, 2, 10, 205, 102}, Case{0, 4, 10, 200, 120}, Case{4, 0, 10, 200, 80},
        Case{2, 3, 10, 200, 105}, Case{9, -1, 10, 200, 100}, Case{0, 4, 0, 200, 200}, Case{4, 0, 25, 200, 0}})
    EXPECT_EQ(netscr_BalanceWidth(c.s0, c.s1, c.balance, c.w), c.width)
        << c.s0 << " " << c.s1 << " " << c.balance << " " << c.w;
}

class NetScreenSetup : public MenuScreens {};

// The server's set-up record takes the chosen game's balance at +616; in the set-up state the
// screen draws the own side's emblem and the balance bar.
TEST_P(NetScreenSetup, TheSetupCarriesTheChosenGamesBalanceAndShowsItsBar) {
  scr_SetMode(kModeCommand);
  ASSERT_NE(cmd_Instance(), nullptr);
  const CommandListState& lists = cmd_ListState();
  ASSERT_NE(lists.upperList, nullptr);
  const int32_t balance = lists.upperList->GetStrengthSum(cmd_Instance()->ChosenIndex());
  ASSERT_GT(balance, 0);
  GameSetup* s = game_Setup();
  s->network = 1;
  net_ResetState();
  net_State()->serverRole = 1;
  NetScreen::FillSetupFromGame();
  EXPECT_EQ(NetScreen::GetSetupRecord()->balance, balance);
  uint8_t record[kNetSetupBytes];
  netscr_WriteSetup(*NetScreen::GetSetupRecord(), record);
  EXPECT_EQ(le::I32(record + 616), balance);

  // The set-up state over the plain screen: the emblem's and the bar's places change.
  auto pixels = [](const Rect& r) {
    std::vector<uint16_t> out;
    DrawingPort* back = scr_BackBuffer();
    const Rect& layout = scr_LayoutRect();
    if (!back || !qd_LockPixels(back)) return out;
    const Surface& sf = back->surface;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        out.push_back(sf.pixels[size_t(y + layout.top) * size_t(sf.pitch / 2) + size_t(x + layout.left)]);
    qd_UnlockPixels(back);
    return out;
  };
  scr_SetMode(kModeNetwork);
  ASSERT_NE(netscr_Instance(), nullptr);
  const Rect emblem{476, 69, 516, 109}, bar{526, 219, 726, 231};
  netscr_Draw();
  const auto emblemBefore = pixels(emblem), barBefore = pixels(bar);
  // Hosting a session on the loopback network brings the screen to its set-up state.
  net_Init();
  net_State()->serverRole = 1;
  net_State()->hosting = 1;
  net_State()->connectionKind = kProviderTcpIp;
  ASSERT_TRUE(dp_EnumProviders() && dp_InitializeConnection(kProviderTcpIp));
  netscr_Instance()->SetState(2);
  ASSERT_EQ(NetScreen::State(), 2);
  netscr_Draw();
  EXPECT_NE(pixels(emblem), emblemBefore);
  EXPECT_NE(pixels(bar), barBefore);
  net_Shutdown();
  s->network = 0;
  net_ResetState();
}

INSTANTIATE_TEST_SUITE_P(Formats, NetScreenSetup, ::testing::Bool());
}  // namespace
