// Two copies of the program on two simulated hosts of the loopback network play an operation: the
// host takes the first operation on its command screen and starts it, the guest joins and follows
// to the strategic map. The host moves its group onto the guest's sector; both press on from the
// orders, the turn's blocks travel between them, and both show the phase's result; then both press
// on through the battles phase to the battle groups, begin there, and come into the battle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/e2e_fixture.h"
#include "tests/lanbridge/lan_fixture.h"
#include "tests/net/game_copy.h"

namespace {
namespace fs = std::filesystem;
using gamecopy::Copy;
using gamecopy::Count;
using gamecopy::KeepActive;
using gamecopy::kToNetworkScreen;

// Strategic map steps after its mode was entered: Continue on the orders (the turn exchange), then
// the frame of the phase's result.
constexpr const char* kContinue = "24000 click 744 558\n27000 dump result.png\n";
// The host's orders before that: the navigator pressed at the point that brings its group's sector
// and the enemy's beside it into view (held: the navigator follows the pointer while the button is
// down), then its group's icon dragged onto the enemy's sector.
constexpr const char* kMoveOntoEnemy =
    "21300 move 761 447\n21400 down 761 447\n21700 up 761 447\n22500 dump scrolled.png\n"
    "22600 move 172 239\n22800 down 172 239\n23100 move 430 234\n23700 up 430 234\n23900 dump ordered.png\n";
// After the result: Continue to the battles phase and on to the battle groups (each side waits for
// the other's press), Begin there, and the battle.
constexpr const char* kOnToBattle =
    "28000 click 744 558\n31000 dump battles.png\n32000 click 744 558\n"
    "36000 wait mode 19\n39000 dump groups.png\n40000 click 745 558\n40100 wait mode 10\n44000 dump battle.png\n";
// The host's session opened and the operations taken on its command screen, each step waiting for
// the screen the step before brings up; the new operation's save is named when Start is pressed.
constexpr const char* kHostTheOperation =
    "4710 wait net state 1\n5500 click 350 94\n5510 wait net state 2\n6500 click 350 196\n6510 wait mode 8\n"
    "7200 click 230 55\n8000 click 745 558\n";
// The lower panel: the sector's briefing in the orders phase, covered in the phase's result.
constexpr gamecopy::Area kLowerPanel{150, 440, 680, 530};
// The strategic map's view.
constexpr gamecopy::Area kMapView{91, 44, 691, 408};

// Waits until the file holds the text (after the text `after` when given); false after the limit.
bool AwaitLine(const fs::path& log, const std::string& text, int seconds, const std::string& after = "") {
  for (int i = 0; i < seconds * 50; ++i) {
    const std::string got = lantest::ReadFile(log);
    const size_t from = after.empty() ? 0 : got.find(after);
    if (from != std::string::npos && got.find(text, from) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(OperationE2e, TheGuestJoinsAnOperationAndTheTurnIsExchangedThroughTheScreens) {
  const gamecopy::Scratch scratch("operation");
  const fs::path& base = scratch.path;
  const std::string pid = std::to_string(getpid());
  // The copies meet in real time, so the test sets their order by their event logs: the guest starts
  // once the host's session is open, and the host goes on to ready and start once the guest is ready.
  // Host: host a session, take the operations on the command screen and start there; then, told to,
  // ready and start.
  Copy host(
      base, "host",
      "answer text netop\nanswer ok\n0 follow\n" + KeepActive(std::string(kToNetworkScreen) + kHostTheOperation, 8000));
  // Guest: refresh the list, join the session found, ready; then as the host on the map.
  Copy guest(base, "guest",
             std::string(kToNetworkScreen) +
                 "10000 click 350 162\n10100 wait net sessions 1\n11500 click 350 128\n11600 wait net state 2\n"
                 "15000 click 350 229\n15500 log guest ready\n"
                 "18000 wait mode 18\n21000 dump strategic.png\n" +
                 kContinue + kOnToBattle + "47000 quit\n");
  lantest::Program h({host.program.string()}, 244, (host.dir / "out.txt").string(), host.Env("op-host-" + pid),
                     host.dir.string());
  ASSERT_TRUE(AwaitLine(host.log, "net state 2", 120, "mode 8\n")) << lantest::ReadFile(host.log);
  lantest::Program g({guest.program.string()}, 250, (guest.dir / "out.txt").string(), guest.Env("op-guest-" + pid),
                     guest.dir.string());
  ASSERT_TRUE(AwaitLine(guest.log, "guest ready", 120)) << lantest::ReadFile(guest.log);
  std::string rest =
      "0 activate 1\n16000 wait net state 2\n16100 activate 1\n16500 click 350 229\n17400 activate 1\n17500 click 748 "
      "560\n";
  rest += "18000 wait mode 18\n19000 activate 1\n21000 dump strategic.png\n" + std::string(kMoveOntoEnemy) + kContinue +
          kOnToBattle + "47000 wait The connection to the other player has been lost.\n48000 quit\n";
  std::ofstream(host.dir / "input.txt", std::ios::app) << rest;
  EXPECT_EQ(g.Wait(150000), 0) << lantest::ReadFile(guest.dir / "out.txt");
  EXPECT_EQ(h.Wait(60000), 0) << lantest::ReadFile(host.dir / "out.txt");
  const std::string hostLog = lantest::ReadFile(host.log), guestLog = lantest::ReadFile(guest.log);
  // Both went to the strategic map once, and both came out of the turn exchange into the phase's
  // result: the lower panel's briefing is covered.
  for (const Copy* c : {&host, &guest}) {
    const std::string log = lantest::ReadFile(c->log);
    EXPECT_EQ(Count(log, "mode 18\n"), 1u) << log;
    const std::vector<uint8_t> orders = gamecopy::FrameArea(c->dir / "game" / "strategic.png", kLowerPanel),
                               result = gamecopy::FrameArea(c->dir / "game" / "result.png", kLowerPanel);
    ASSERT_FALSE(orders.empty()) << log;
    ASSERT_FALSE(result.empty()) << log;
    EXPECT_FALSE(orders == result) << c->dir;
    // Then on to the battle groups and into the battle, in that order, once each.
    const size_t groups = log.find("mode 19\n"), battle = log.find("mode 10\n");
    ASSERT_NE(groups, std::string::npos) << log;
    ASSERT_NE(battle, std::string::npos) << log;
    EXPECT_LT(log.find("mode 18\n"), groups) << log;
    EXPECT_LT(groups, battle) << log;
    EXPECT_EQ(Count(log, "mode 19\n"), 1u) << log;
    EXPECT_EQ(Count(log, "mode 10\n"), 1u) << log;
    EXPECT_FALSE(gamecopy::FrameArea(c->dir / "game" / "groups.png", kMapView).empty()) << log;
    EXPECT_FALSE(gamecopy::FrameArea(c->dir / "game" / "battle.png", kMapView).empty()) << log;
  }
  // The host's view scrolled by the navigator, and its drag drew the move on the map.
  const std::vector<uint8_t> shown = gamecopy::FrameArea(host.dir / "game" / "strategic.png", kMapView),
                             scrolled = gamecopy::FrameArea(host.dir / "game" / "scrolled.png", kMapView),
                             ordered = gamecopy::FrameArea(host.dir / "game" / "ordered.png", kMapView);
  ASSERT_FALSE(scrolled.empty());
  ASSERT_FALSE(ordered.empty());
  EXPECT_FALSE(shown == scrolled);
  EXPECT_FALSE(scrolled == ordered);
  // The guest met no box on its way; the host then noticed the guest leaving.
  EXPECT_EQ(guestLog.find("box ["), std::string::npos) << guestLog;
  EXPECT_NE(hostLog.find("box [Question] The connection to the other player has been lost. -> 1"), std::string::npos)
      << hostLog;
}

}  // namespace
