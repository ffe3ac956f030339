// Two copies of the program, each started by the launcher with the bridge library, which puts the
// socket interposer into the copy's folder, and both launchers joined in one group of the relay,
// all on simulated hosts of the loopback network. The guest's session search reaches the host only
// across the two bridges and the relay; the guest joins and says a chat line, and the host starts
// the chosen single battle, which the guest follows to the battle groups. Both begin from there,
// fight the battle to the host's time limit and see its debriefing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/e2e_fixture.h"
#include "tests/lanbridge/lan_fixture.h"
#include "tests/net/game_copy.h"

namespace {
namespace fs = std::filesystem;
using gamecopy::Copy;
using gamecopy::KeepActive;
using gamecopy::kToNetworkScreen;

// The battle's length in clock ticks (a tenth of a second each), and the deployment: its popup
// closed, then Begin on the panel (times after the battle's mode was entered).
constexpr int kTimerTicks = 150;
constexpr const char* kDeploy = "25000 click 400 300\n26000 click 590 578\n";
// The debriefing's three lines of the battle's end.
constexpr gamecopy::Area kResultLines{30, 382, 380, 440};

TEST(BridgeE2e, TheSearchCrossesBothBridgesAndTheRelayAndTheGuestJoinsChatsAndBothFightTheBattle) {
  const gamecopy::Scratch scratch("bridge");
  const fs::path& base = scratch.path;
  const std::string pid = std::to_string(getpid());
  const std::string lan = lantest::LanDir();

  lantest::Relay relay(247, base);
  ASSERT_NE(relay.port, 0) << relay.program.Output();
  const std::string relayAt = relay.host + ":" + std::to_string(relay.port);

  // The copies meet in real time, so the test sets their order by their event logs: the guest starts
  // once the host's session is open, and the host goes on to ready and start once the guest is ready.
  // Host: host a session and take the command screen's battle; then, told to, ready and start the
  // game, Begin on the battle groups, the deployment's popup and Begin, the debriefing; it quits once
  // the guest has left.
  Copy host(base, "host",
            "0 follow\n" + KeepActive(std::string(kToNetworkScreen) + gamecopy::kHostOpensTheCommandScreen +
                                          "8000 click 745 558\n",
                                      8000));
  const std::string hostRest = std::string(gamecopy::kHostReadiesAndStarts) +
                               "18000 wait mode 19\n19000 activate 1\n20000 dump host-groups.png\n20500 click 745 558\n"
                               "20600 wait mode 10\n" +
                               kDeploy +
                               "30000 wait mode 11\n31000 dump host-debrief.png\n"
                               "31100 wait The connection to the other player has been lost.\n32000 quit\n";
  // Guest: refresh the list, join the session found, say "hi" in the chat console, then ready;
  // then as the host on the battle groups, the deployment and the debriefing.
  Copy guest(base, "guest",
             std::string(kToNetworkScreen) +
                 "9000 click 350 162\n9100 wait net sessions 1\n10500 click 350 128\n10600 wait net state 2\n"
                 "12500 key 13\n12700 char 104\n12800 char 105\n13000 key 13\n14000 key 27\n15000 click 350 229\n"
                 "15500 log guest ready\n18000 wait mode 19\n20000 dump guest-groups.png\n21500 click 745 558\n"
                 "21600 wait mode 10\n" +
                 kDeploy +
                 "30000 wait mode 11\n31000 dump guest-debrief.png\n"
                 "32000 quit\n");
  // The battle ends at the host's timer.
  for (const Copy* c : {&host, &guest}) {
    e2e::SetPreference(c->program, "EndTimer", 1);
    e2e::SetPreference(c->program, "TimerVal", kTimerTicks);
  }
  auto launch = [&](const Copy& c, int simulatedHost, const std::string& instance) {
    std::vector<std::string> env = c.Env(instance);
    env.push_back("QV5_WINDOWS_DIR=" + c.dir.string());  // the restart list of the interposer goes there
    return std::make_unique<lantest::Program>(
        std::vector<std::string>{lan + "/qv5launch", "--relay", relayAt, "--game", (c.dir / "game").string(), "--group",
                                 "qv5-bridge-" + pid, "--", c.program.string()},
        simulatedHost, (c.dir / "out.txt").string(), env, c.dir.string());
  };
  auto h = launch(host, 248, "bridge-host-" + pid);
  ASSERT_TRUE(gamecopy::Appears(host.log, "net state 2", 120000, "mode 8\n")) << lantest::ReadFile(host.log);
  auto g = launch(guest, 249, "bridge-guest-" + pid);
  ASSERT_TRUE(gamecopy::Appears(guest.log, "guest ready", 120000)) << lantest::ReadFile(guest.log);
  std::ofstream(host.dir / "input.txt", std::ios::app) << hostRest;
  EXPECT_EQ(g->Wait(200000), 0) << g->Output();
  EXPECT_EQ(h->Wait(60000), 0) << h->Output();

  const std::string hostOut = h->Output(), guestOut = g->Output();
  const std::string hostLog = lantest::ReadFile(host.log), guestLog = lantest::ReadFile(guest.log);
  // Both launchers joined the group and put the interposer in front of their copy.
  EXPECT_NE(hostOut.find("launcher: joined group"), std::string::npos) << hostOut;
  EXPECT_NE(guestOut.find("launcher: joined group"), std::string::npos) << guestOut;
  // Each copy ran behind the interposer, which sends its broadcasts only to its bridge: the guest
  // found the host's session across both bridges and the relay. The sessions ended and took the
  // interposer away.
  for (const Copy* c : {&host, &guest}) {
    EXPECT_EQ(lantest::ReadFile(c->dir / "game" / "tqlan.log"),
              "group = 'qv5-bridge-" + pid + "' / gamedir = '" + (c->dir / "game").string() + "'\n");
    EXPECT_FALSE(fs::exists(c->dir / "game" / "wsock32.dll"));
  }
  // The host started the game and the guest followed: it asked for the game's file, which the host
  // packed, sent and then deleted with its container, a single battle's saved game being kept by
  // neither side.
  EXPECT_FALSE(fs::exists(host.dir / "game" / "Temp" / "nettrans.kdb")) << hostLog << guestLog;
  EXPECT_FALSE(fs::exists(guest.dir / "game" / "Temp" / "nettrans.kdb")) << guestLog;
  // The guest joined the host's session (its leaving is then noticed) and nothing failed on its way.
  EXPECT_NE(hostLog.find("box [Question] The connection to the other player has been lost. -> 1"), std::string::npos)
      << hostLog << hostOut;
  EXPECT_EQ(guestLog.find("box ["), std::string::npos) << guestLog << guestOut;
  // Both went from the battle groups into the battle and, at its end, to the debriefing.
  for (const std::string* log : {&hostLog, &guestLog})
    for (const char* mode : {"mode 19\n", "mode 13\n", "mode 10\n", "mode 11\n"})
      EXPECT_NE(log->find(mode), std::string::npos) << mode << *log;
  // Both debriefings give the same result: the lines of the battle's end, its result and verdict.
  const std::vector<uint8_t> hostResult = gamecopy::FrameArea(host.dir / "game" / "host-debrief.png", kResultLines),
                             guestResult = gamecopy::FrameArea(guest.dir / "game" / "guest-debrief.png", kResultLines);
  ASSERT_FALSE(hostResult.empty());
  EXPECT_TRUE(hostResult == guestResult);
}

}  // namespace
