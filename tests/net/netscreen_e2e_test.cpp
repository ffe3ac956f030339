// Two copies of the program, each with its own installation and preferences, on two simulated
// hosts: one hosts a session from the network screen, the other searches, joins and says a chat
// line; when the guest quits, the host is told the connection is lost and stays on its screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <string>

#include "tests/lanbridge/lan_fixture.h"
#include "tests/net/game_copy.h"

namespace {
namespace fs = std::filesystem;
using gamecopy::Copy;
using gamecopy::KeepActive;
using gamecopy::kToNetworkScreen;

TEST(NetScreenE2e, TwoCopiesHostJoinChatAndTheHostNoticesTheGuestLeaving) {
  const gamecopy::Scratch scratch("netscreen");
  const fs::path& base = scratch.path;
  const std::string pid = std::to_string(getpid());
  // Host: session controls' host button once the connection is chosen; quits last.
  Copy host(base, "host", KeepActive(std::string(kToNetworkScreen) + "5500 click 350 94\n24000 quit\n", 23000));
  // Guest: refresh the list, join the selected session, open the chat console, type "hi", send.
  Copy guest(base, "guest",
             std::string(kToNetworkScreen) +
                 "7000 click 350 162\n8500 click 350 128\n10500 key 13\n10700 char 104\n10800 char 105\n"
                 "11000 key 13\n12000 key 27\n14000 quit\n");
  lantest::Program h({host.program.string()}, 245, (host.dir / "out.txt").string(), host.Env("net-host-" + pid),
                     host.dir.string());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  lantest::Program g({guest.program.string()}, 246, (guest.dir / "out.txt").string(), guest.Env("net-guest-" + pid),
                     guest.dir.string());
  EXPECT_EQ(g.Wait(60000), 0);
  EXPECT_EQ(h.Wait(60000), 0);
  const std::string hostLog = lantest::ReadFile(host.log), guestLog = lantest::ReadFile(guest.log);
  // The guest's player was made in the host's session (only then does its leaving raise the loss).
  EXPECT_NE(hostLog.find("box [Question] The connection to the other player has been lost. -> 1"), std::string::npos)
      << hostLog << lantest::ReadFile(host.dir / "out.txt");
  EXPECT_EQ(guestLog.find("box ["), std::string::npos) << guestLog << lantest::ReadFile(guest.dir / "out.txt");
}

}  // namespace
