// Two copies of the program, each with its own installation and preferences, on two simulated
// hosts: one hosts a session from the network screen, the other searches, joins and says a chat
// line; when the guest quits, the host is told the connection is lost and stays on its screen.
// Each step waits for the event-log line of the one before, so the run holds under any load.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/lanbridge/lan_fixture.h"
#include "tests/net/game_copy.h"

namespace {
namespace fs = std::filesystem;
using gamecopy::Appears;
using gamecopy::Copy;
using gamecopy::kWaitToNetworkScreen;

TEST(NetScreenE2e, TwoCopiesHostJoinChatAndTheHostNoticesTheGuestLeaving) {
  const gamecopy::Scratch scratch("netscreen");
  const fs::path& base = scratch.path;
  const std::string pid = std::to_string(getpid());
  const std::string lost = "box [Question] The connection to the other player has been lost. -> 1";
  // Host: the session controls' host button; once the guest has left and the loss was shown, quit.
  Copy host(base, "host",
            std::string(kWaitToNetworkScreen) + "2000 click 350 94\n2010 wait net state 2\n2020 wait " + lost +
                "\n2500 quit\n");
  // Guest: refresh the list, join the session found, open the chat console, type "hi", send, close
  // the console, quit.
  Copy guest(base, "guest",
             std::string(kWaitToNetworkScreen) +
                 "2000 click 350 162\n2010 wait net sessions 1\n2500 click 350 128\n2510 wait net state 2\n"
                 "3000 key 13\n3200 char 104\n3300 char 105\n3500 key 13\n4000 key 27\n5000 quit\n");
  lantest::Program h({host.program.string()}, 245, (host.dir / "out.txt").string(), host.Env("net-host-" + pid),
                     host.dir.string());
  // The guest starts once the host's session is open, so its one search finds it.
  ASSERT_TRUE(Appears(host.log, "net state 2", 120000)) << lantest::ReadFile(host.log);
  lantest::Program g({guest.program.string()}, 246, (guest.dir / "out.txt").string(), guest.Env("net-guest-" + pid),
                     guest.dir.string());
  EXPECT_EQ(g.Wait(120000), 0);
  EXPECT_EQ(h.Wait(120000), 0);
  const std::string hostLog = lantest::ReadFile(host.log), guestLog = lantest::ReadFile(guest.log);
  // The guest found the session and joined it; the guest's player was made in the host's session
  // (only then does its leaving raise the loss).
  EXPECT_NE(guestLog.find("net sessions 1"), std::string::npos) << guestLog;
  EXPECT_NE(guestLog.find("net state 2"), std::string::npos) << guestLog;
  EXPECT_NE(hostLog.find(lost), std::string::npos) << hostLog << lantest::ReadFile(host.dir / "out.txt");
  EXPECT_EQ(guestLog.find("box ["), std::string::npos) << guestLog << lantest::ReadFile(guest.dir / "out.txt");
}

}  // namespace
