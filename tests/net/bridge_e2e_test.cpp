// Two copies of the program, each started by the launcher with the bridge library, which puts the
// socket interposer into the copy's folder, and both launchers joined in one group of the relay,
// all on simulated hosts of the loopback network. The guest's session search reaches the host only
// across the two bridges and the relay; the guest joins and says a chat line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/lanbridge/lan_fixture.h"
#include "tests/net/game_copy.h"

namespace {
namespace fs = std::filesystem;
using gamecopy::Copy;
using gamecopy::KeepActive;
using gamecopy::kToNetworkScreen;

TEST(BridgeE2e, TheSearchCrossesBothBridgesAndTheRelayAndTheGuestJoinsAndChats) {
  const gamecopy::Scratch scratch("bridge");
  const fs::path& base = scratch.path;
  const std::string pid = std::to_string(getpid());
  const std::string lan = lantest::LanDir();

  lantest::Relay relay(247, base);
  ASSERT_NE(relay.port, 0) << relay.program.Output();
  const std::string relayAt = relay.host + ":" + std::to_string(relay.port);

  Copy host(base, "host", KeepActive(std::string(kToNetworkScreen) + "5500 click 350 94\n26000 quit\n", 25000));
  Copy guest(base, "guest",
             std::string(kToNetworkScreen) +
                 "7000 click 350 162\n8500 click 350 128\n10500 key 13\n10700 char 104\n10800 char 105\n"
                 "11000 key 13\n12000 key 27\n15000 quit\n");
  auto launch = [&](const Copy& c, int simulatedHost, const std::string& instance) {
    std::vector<std::string> env = c.Env(instance);
    env.push_back("QV5_WINDOWS_DIR=" + c.dir.string());  // the restart list of the interposer goes there
    return std::make_unique<lantest::Program>(
        std::vector<std::string>{lan + "/qv5launch", "--relay", relayAt, "--game", (c.dir / "game").string(), "--group",
                                 "qv5-bridge-" + pid, "--", c.program.string()},
        simulatedHost, (c.dir / "out.txt").string(), env, c.dir.string());
  };
  auto h = launch(host, 248, "bridge-host-" + pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto g = launch(guest, 249, "bridge-guest-" + pid);
  EXPECT_EQ(g->Wait(90000), 0) << g->Output();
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
  // The guest joined the host's session (its leaving is then noticed) and said its line.
  EXPECT_NE(hostLog.find("box [Question] The connection to the other player has been lost. -> 1"), std::string::npos)
      << hostLog << hostOut;
  EXPECT_EQ(guestLog.find("box ["), std::string::npos) << guestLog << guestOut;
}

}  // namespace
