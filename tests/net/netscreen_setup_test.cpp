// The network screen's game set-up: the game chosen on the command screen (its name and force
// balance) in the set-up record, and the set-up state's name, side emblem and balance bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../screens/command_fixture.h"
#include "base/bytes.h"
#include "net/dp.h"
#include "net/net.h"
#include "platform/window/window.h"
#include "screens/command.h"
#include "screens/netscr.h"
#include "shell/gdg.h"

namespace {
using screenstest::MenuScreens;

// Whole numbers, half the strengths' difference cut toward zero; at least one pixel, at most the bar.
TEST(NetScreenRules, TheBalanceBarFollowsTheStrengthsAndTheChosenGamesBalance) {
  struct Case {
    int32_t s0, s1, balance, w, width;
  };
  for (const Case& c :
       {Case{2, 2, 10, 200, 100}, Case{2, 2, 10, 205, 102}, Case{0, 4, 10, 200, 120}, Case{4, 0, 10, 200, 80},
        Case{2, 3, 10, 200, 100}, Case{3, 2, 10, 200, 100}, Case{1, 4, 10, 200, 110}, Case{4, 1, 10, 200, 90},
        Case{9, -1, 10, 200, 100}, Case{0, 4, 0, 200, 200}, Case{4, 0, 25, 200, 1}})
    EXPECT_EQ(netscr_BalanceWidth(c.s0, c.s1, c.balance, c.w), c.width)
        << c.s0 << " " << c.s1 << " " << c.balance << " " << c.w;
}

// The screen starts in its first state, whatever an earlier test left.
class NetScreenSetup : public MenuScreens {
 protected:
  void SetUp() override {
    MenuScreens::SetUp();
    NetScreen::ResetState();
  }
};

// Pixels of the back buffer, in screen-picture coordinates: one, or a rectangle's row by row.
uint16_t BackPixel(int32_t x, int32_t y) {
  DrawingPort* back = scr_BackBuffer();
  if (!back || !qd_LockPixels(back)) return 0;
  const Surface& sf = back->surface;
  const Rect& layout = scr_LayoutRect();
  const uint16_t p = sf.pixels[size_t(y + layout.top) * size_t(sf.pitch / 2) + size_t(x + layout.left)];
  qd_UnlockPixels(back);
  return p;
}
std::vector<uint16_t> Pixels(const Rect& r) {
  std::vector<uint16_t> out;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) out.push_back(BackPixel(x, y));
  return out;
}

// Hosting a session on the loopback network brings the screen to its set-up state.
void HostTheSetup() {
  net_Init();
  net_State()->serverRole = 1;
  net_State()->hosting = 1;
  net_State()->connectionKind = kProviderTcpIp;
  ASSERT_TRUE(dp_EnumProviders() && dp_InitializeConnection(kProviderTcpIp));
  netscr_Instance()->SetState(2);
  ASSERT_EQ(NetScreen::State(), 2);
}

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
  scr_SetMode(kModeNetwork);
  ASSERT_NE(netscr_Instance(), nullptr);
  const Rect emblem{476, 69, 516, 109}, bar{526, 219, 726, 231};
  netscr_Draw();
  const auto emblemBefore = Pixels(emblem), barBefore = Pixels(bar);
  ASSERT_NO_FATAL_FAILURE(HostTheSetup());
  netscr_Draw();
  EXPECT_NE(Pixels(emblem), emblemBefore);
  EXPECT_NE(Pixels(bar), barBefore);
  net_Shutdown();
  s->network = 0;
  net_ResetState();
}

// Whether image n of a set lies at (x, y) of the back buffer: every pixel that is not the key.
bool ImageAt(uint32_t set, uint32_t n, int32_t x, int32_t y) {
  ImageSize size{0, 0};
  gdg_GetImageEntry(set, n, &size);
  const uint16_t* px = gdg_ImagePixels(set, n);
  DrawingPort* back = scr_BackBuffer();
  if (!px || size.width <= 0 || !back || !qd_LockPixels(back)) return false;
  const Surface& sf = back->surface;
  const Rect& layout = scr_LayoutRect();
  bool same = true;
  for (int32_t j = 0; j < size.height && same; ++j)
    for (int32_t i = 0; i < size.width && same; ++i) {
      const uint16_t p = px[size_t(j) * size_t(size.width) + size_t(i)];
      if (p == 0x7FFF || p == 0xFFFF) continue;
      same = sf.pixels[size_t(y + j + layout.top) * size_t(sf.pitch / 2) + size_t(x + i + layout.left)] == p;
    }
  qd_UnlockPixels(back);
  return same;
}

// In the set-up state each side's strength and the record's end rules are shown by the frame of
// their image the record's values choose, each at its place; an unset strength shows none.
TEST_P(NetScreenSetup, TheSetupShowsBothStrengthsAndTheEndRules) {
  scr_SetMode(kModeNetwork);
  ASSERT_NE(netscr_Instance(), nullptr);
  GameSetup* s = game_Setup();
  s->network = 1;
  ASSERT_NO_FATAL_FAILURE(HostTheSetup());
  struct Case {
    int32_t s0, s1, morale, time, end;     // the record's values
    int32_t f0, f1, fMorale, fTime, fEnd;  // the frames shown (-1: none)
  };
  for (const Case& c : {Case{0, 4, 1, 9000, 1, 0, 4, 0, 0, 0}, Case{4, 0, 0, 18000, 2, 4, 0, 1, 1, 1},
                        Case{2, 3, 1, 27000, 3, 2, 3, 0, 2, 2}, Case{1, 2, 0, 36000, 0, 1, 2, 1, 3, 2},
                        Case{-1, -1, 0, 0, -1, -1, -1, 1, 4, 2}, Case{3, -1, 1, 12000, 1, 3, -1, 0, 4, 0}}) {
    SCOPED_TRACE(testing::Message() << c.s0 << " " << c.s1 << " " << c.morale << " " << c.time << " " << c.end);
    NetSetupRecord* r = NetScreen::GetSetupRecord();
    r->strength[0] = c.s0, r->strength[1] = c.s1;
    r->moraleRule = uint8_t(c.morale);
    r->timeLimit = c.time;
    r->endCondition = c.end;
    netscr_Draw();
    struct Shown {
      uint32_t set, frames;
      int32_t x, y, frame;
    };
    for (const Shown& i :
         {Shown{322, 5, 666, 300, c.f0}, Shown{328, 5, 504, 300, c.f1}, Shown{327, 2, 501, 353, c.fMorale},
          Shown{351, 5, 498, 388, c.fTime}, Shown{352, 3, 496, 422, c.fEnd}})
      for (uint32_t n = 0; n < i.frames; ++n)
        EXPECT_EQ(ImageAt(i.set, n, i.x, i.y), int32_t(n) == i.frame) << "set " << i.set << " frame " << n;
  }
  net_Shutdown();
  s->network = 0;
  net_ResetState();
}

// With QV5_DUMP_FRAMES set, the back buffer is kept in the build folder as a PNG, for a person to
// look at.
void KeepFrame(const std::string& name, bool rgb565) {
  DrawingPort* back = scr_BackBuffer();
  if (!std::getenv("QV5_DUMP_FRAMES") || !back || !qd_LockPixels(back)) return;
  const Surface& sf = back->surface;
  pf::win_Present(sf.pixels, sf.width, sf.height, sf.pitch, rgb565);
  qd_UnlockPixels(back);
  const char* bin = std::getenv("QV5_BINARY_DIR");
  pf::win_DumpPrimary(std::string(bin ? bin : ".") + "/" + name + (rgb565 ? "_rgb565" : "_rgb555") + ".png");
}

// The balance bar is lit from its left end as far as the two strengths of the set-up and the chosen
// game's balance reach, and shaded beyond: a change of strengths moves the edge.
TEST_P(NetScreenSetup, TheBalanceBarsLitPartFollowsTheStrengths) {
  scr_SetMode(kModeNetwork);
  ASSERT_NE(netscr_Instance(), nullptr);
  GameSetup* s = game_Setup();
  s->network = 1;
  ASSERT_NO_FATAL_FAILURE(HostTheSetup());
  constexpr uint32_t kBar = 326;
  constexpr int32_t kBarX = 526, kBarY = 219;
  ImageSize size{0, 0};
  gdg_GetImageEntry(kBar, 0, &size);
  const uint16_t* lit = gdg_ImagePixels(kBar, 0);
  const uint16_t* shaded = gdg_ImagePixels(kBar, 1);
  ASSERT_GT(size.width, 0);
  ASSERT_TRUE(lit && shaded);
  // The row through the bar's middle shows, column by column, which of the two images is drawn.
  const int32_t row = size.height / 2;
  auto litColumns = [&] {
    int32_t n = 0;
    while (n < size.width && BackPixel(kBarX + n, kBarY + row) == lit[size_t(row * size.width + n)]) ++n;
    for (int32_t x = n; x < size.width; ++x)
      if (BackPixel(kBarX + x, kBarY + row) != shaded[size_t(row * size.width + x)]) return -1;
    return n;
  };
  NetScreen::GetSetupRecord()->balance = 10;
  std::vector<int32_t> seen;
  for (const auto& [s0, s1] : {std::pair{2, 2}, std::pair{0, 4}, std::pair{4, 0}, std::pair{1, 2}}) {
    s->strength[0] = s0, s->strength[1] = s1;
    netscr_Draw();
    const int32_t expected = netscr_BalanceWidth(s0, s1, 10, size.width);
    EXPECT_EQ(litColumns(), expected) << s0 << " " << s1;
    seen.push_back(expected);
    if (s0 == 0) KeepFrame("netscreen_setup", rgb565);
  }
  EXPECT_NE(seen[1], seen[2]);
  net_Shutdown();
  s->network = 0;
  net_ResetState();
}

// The host who goes from the menu straight to the network screen sees the name of the game the
// command screen has chosen, in the set-up record and drawn at its place.
TEST_P(NetScreenSetup, TheHostSeesTheChosenGamesName) {
  GameSetup* s = game_Setup();
  s->fileName[0] = 0;
  scr_SetMode(kModeNetwork);
  ASSERT_NE(netscr_Instance(), nullptr);
  s->network = 1;
  const Rect name{533, 248, 733, 266};
  const std::vector<uint16_t> before = Pixels(name);
  ASSERT_NO_FATAL_FAILURE(HostTheSetup());
  const CommandListState& lists = cmd_ListState();
  GameFileList* list = lists.side == 0 ? lists.upperList : lists.lowerList;
  ASSERT_NE(list, nullptr);
  ASSERT_NE(cmd_Instance(), nullptr);
  const char* chosen = list->GetName(cmd_Instance()->ChosenIndex());
  ASSERT_NE(chosen[0], 0);
  EXPECT_STREQ(NetScreen::GetSetupRecord()->gameName, chosen);
  EXPECT_STREQ(s->fileName, chosen);
  netscr_Draw();
  EXPECT_NE(Pixels(name), before) << "nothing drawn where the game's name goes";
  KeepFrame("netscreen_host", rgb565);
  net_Shutdown();
  s->network = 0;
  net_ResetState();
}

INSTANTIATE_TEST_SUITE_P(Formats, NetScreenSetup, ::testing::Bool());
}  // namespace
