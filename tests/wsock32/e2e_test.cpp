// End to end on the loopback network: a relay, two launchers each with its own game folder, and in
// each folder a program that loads the socket library by name and plays IPX. A broadcast from one
// reaches the other through both bridges and the relay; the direct answer goes straight back. A
// relay restarted under two running copies is joined again by both bridges, and the copies find
// each other again without a restart of theirs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>

#include "tests/lanbridge/lan_fixture.h"

using namespace lantest;
namespace fs = std::filesystem;

namespace {

fs::path GameFolder(const fs::path& root, const std::string& name) {
  fs::path g = root / name;
  fs::create_directories(g);
  fs::copy_file(LanDir() + "/lan_probe", g / "lan_probe");
  return g;
}

TEST(EndToEnd, BroadcastAndDirectDatagramCrossTheRelay) {
  auto root = MakeTempDir("e2e");
  Relay relay(231, root);
  ASSERT_NE(relay.port, 0) << relay.program.Output();
  std::string at = relay.host + ":" + std::to_string(relay.port);
  fs::path a = GameFolder(root, "a"), b = GameFolder(root, "b");
  // IPX socket number 40070: the field's bytes 86 9C.
  Program launchB({LanDir() + "/qv5launch", "--relay", at, "--game", b.string(), "--group", "e2e", "--",
                   (b / "lan_probe").string(), "recv", "40070", "20000"},
                  233, (root / "b.out").string());
  Program launchA({LanDir() + "/qv5launch", "--relay", at, "--game", a.string(), "--group", "e2e", "--",
                   (a / "lan_probe").string(), "send", "40070", "20000"},
                  232, (root / "a.out").string());
  EXPECT_EQ(launchA.Wait(30000), 0) << launchA.Output();
  EXPECT_EQ(launchB.Wait(30000), 0) << launchB.Output();
  std::string outA = launchA.Output(), outB = launchB.Output();
  // Each program got the interposer installed in its own folder.
  EXPECT_NE(outA.find("socket library " + (a / "wsock32.dll").string()), std::string::npos) << outA;
  EXPECT_NE(outB.find("socket library " + (b / "wsock32.dll").string()), std::string::npos) << outB;
  // B saw A's broadcast as coming from A's address (10.88.0.232) and A's socket number; A got B's
  // direct answer from B's address (10.88.0.233).
  EXPECT_NE(outB.find("BROADCAST node=00 00 0A 58 00 E8 socket=40070 len=5"), std::string::npos) << outB;
  EXPECT_NE(outA.find("REPLY node=00 00 0A 58 00 E9 socket=40070"), std::string::npos) << outA;
  // The sessions ended and took the interposer away.
  EXPECT_FALSE(fs::exists(a / "wsock32.dll"));
  EXPECT_FALSE(fs::exists(b / "wsock32.dll"));
  EXPECT_EQ(ReadFile(a / "tqlan.log"), "group = 'e2e' / gamedir = '" + a.string() + "'\n");
}

TEST(EndToEnd, WithoutTheInterposerAnIpxSocketIsRefused) {
  auto root = MakeTempDir("e2e-plain");
  fs::path g = GameFolder(root, "plain");
  Program probe({(g / "lan_probe").string(), "refuse"}, 234, (root / "probe.out").string());
  EXPECT_EQ(probe.Wait(10000), 0) << probe.Output();
  EXPECT_NE(probe.Output().find("REFUSED 10047"), std::string::npos) << probe.Output();
  EXPECT_NE(probe.Output().find("socket library " + SystemDir() + "/wsock32.dll"), std::string::npos);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Waits until the program's output holds more than `than` of the text; the count then.
int WaitForMore(const Program& p, const std::string& what, int than, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int n = Count(p.Output(), what);
  while (n <= than && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    n = Count(p.Output(), what);
  }
  return n;
}

TEST(EndToEnd, ARestartedRelayIsJoinedAgainAndTheCopiesFindEachOtherAgain) {
  auto root = MakeTempDir("e2e-restart");
  auto relay = std::make_unique<Relay>(231, root);
  ASSERT_NE(relay->port, 0) << relay->program.Output();
  const uint16_t port = relay->port;
  std::string at = relay->host + ":" + std::to_string(port);
  fs::path a = GameFolder(root, "a"), b = GameFolder(root, "b");
  // B answers every search; A searches five times a second and prints each answer.
  Program launchB({LanDir() + "/qv5launch", "--relay", at, "--game", b.string(), "--group", "restart", "--",
                   (b / "lan_probe").string(), "answer", "40070", "100000"},
                  233, (root / "b.out").string());
  Program launchA({LanDir() + "/qv5launch", "--relay", at, "--game", a.string(), "--group", "restart", "--",
                   (a / "lan_probe").string(), "search", "40070", "100000"},
                  232, (root / "a.out").string());
  ASSERT_GT(WaitForMore(launchA, "REPLY", 0, 20000), 0) << launchA.Output() << launchB.Output();
  // The relay goes: the searches find no one.
  pf::proc_Kill(relay->program.child);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const int before = Count(launchA.Output(), "REPLY");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(Count(launchA.Output(), "REPLY"), before);
  // It comes back on its port: both bridges join it again, the answers come again.
  relay = std::make_unique<Relay>(231, root, port);
  ASSERT_EQ(relay->port, port) << relay->program.Output();
  EXPECT_GT(WaitForMore(launchA, "REPLY", before, 60000), before) << launchA.Output() << launchB.Output();
  for (const Program* l : {&launchA, &launchB})
    EXPECT_NE(l->Output().find("TQLAN: the link to the relay was lost; joining it again"), std::string::npos)
        << l->Output();
}

}  // namespace
