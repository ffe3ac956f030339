// Two processes on two simulated hosts of the loopback network, each with its own preferences:
// one hosts a session, the other finds it by the broadcast search, joins, and the two chat; the
// host notices the guest leaving through the player-left system message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/lanbridge/lan_fixture.h"
#include "tests/net/peer_env.h"

namespace {
namespace fs = std::filesystem;
using peerenv::InstalledPeerEnv;
using peerenv::Lines;
using peerenv::LineWith;
using peerenv::PeerEnv;

TEST(NetSession, GuestFindsJoinsAndChatsWithTheHostThenLeaves) {
  const fs::path dir = lantest::MakeTempDir("netsession");
  const std::string peer = (fs::current_path() / "tests/net/net_peer").string();
  lantest::Program host({peer, "host", "Anna"}, 242, (dir / "host.out").string(), PeerEnv(dir, "host"));
  lantest::Program guest({peer, "join", "Bert"}, 243, (dir / "guest.out").string(), PeerEnv(dir, "guest"));
  const int guestCode = guest.Wait(40000);
  const int hostCode = host.Wait(20000);
  const std::string h = host.Output(), g = guest.Output();
  EXPECT_EQ(guestCode, 0) << g;
  EXPECT_EQ(hostCode, 0) << h;
  EXPECT_NE(g.find("FOUND Tiny (Anna host)\n"), std::string::npos) << g;
  EXPECT_NE(g.find("JOINED Anna\n"), std::string::npos) << g;
  EXPECT_NE(g.find("LINKUP\n"), std::string::npos) << g;
  EXPECT_NE(g.find("CHAT Anna: welcome\n"), std::string::npos) << g;
  EXPECT_NE(g.find("SETUP Tiny\n"), std::string::npos) << g;  // the host's set-up arrived after the link came up
  EXPECT_NE(h.find("LINKUP\n"), std::string::npos) << h;
  EXPECT_NE(h.find("CHAT Bert: hello host\n"), std::string::npos) << h;
  EXPECT_NE(h.find("LOST\n"), std::string::npos) << h;
}

}  // namespace

namespace {

// Two copies on two simulated hosts carry one battle: the client's units equal the server's after
// every tick, both hold the same result, the battle-end data arrives, and the host notices the
// guest leaving.
TEST(NetSession, TwoCopiesAgreeOnEveryUnitAfterEveryTickAndOnTheResult) {
  const fs::path dir = lantest::MakeTempDir("netbattle");
  const std::string peer = (fs::current_path() / "tests/net/net_peer").string();
  lantest::Program host({peer, "hostbattle", "Anna"}, 242, (dir / "host.out").string(), PeerEnv(dir, "host"));
  lantest::Program guest({peer, "joinbattle", "Bert"}, 243, (dir / "guest.out").string(), PeerEnv(dir, "guest"));
  const int guestCode = guest.Wait(70000);
  const int hostCode = host.Wait(30000);
  const std::string h = host.Output(), g = guest.Output();
  EXPECT_EQ(guestCode, 0) << g;
  EXPECT_EQ(hostCode, 0) << h;
  const std::vector<std::string> hostTicks = Lines(h, "TICK "), guestTicks = Lines(g, "TICK ");
  EXPECT_EQ(hostTicks.size(), 60u) << h;
  EXPECT_EQ(guestTicks, hostTicks) << g;
  EXPECT_NE(g.find("STATE\n"), std::string::npos) << g;
  EXPECT_NE(h.find("RESULT 3\n"), std::string::npos) << h;
  EXPECT_NE(g.find("RESULT 3\n"), std::string::npos) << g;
  EXPECT_NE(g.find("END DATA\n"), std::string::npos) << g;
  EXPECT_NE(h.find("LOST\n"), std::string::npos) << h;
}
}  // namespace

namespace {

// The sample battle between two copies: the host starts it, the guest receives the game and
// follows, both give their teams orders, the host's simulation fights it to the time limit; the
// guest's units equal the host's after every tick, and both end with the same result and losses.
// The guest sets its battle up only after the host's full state has reached it.
TEST(NetSession, TwoCopiesFightTheSampleBattleToItsEndAndAgreeAfterEveryTick) {
  const fs::path dir = lantest::MakeTempDir("netfight");
  const std::string peer = (fs::current_path() / "tests/net/net_peer").string();
  const std::string mark = "QV5_PEER_STATE_MARK=" + (dir / "state.sent").string();
  std::vector<std::string> hostEnv = InstalledPeerEnv(dir, "host"), guestEnv = InstalledPeerEnv(dir, "guest");
  hostEnv.push_back(mark);
  guestEnv.push_back(mark);
  lantest::Program host({peer, "hostfight", "Anna"}, 242, (dir / "host.out").string(), hostEnv);
  lantest::Program guest({peer, "joinfight", "Bert"}, 243, (dir / "guest.out").string(), guestEnv);
  const int guestCode = guest.Wait(250000);
  const int hostCode = host.Wait(30000);
  const std::string h = host.Output(), g = guest.Output();
  ASSERT_EQ(guestCode, 0) << g;
  ASSERT_EQ(hostCode, 0) << h;
  EXPECT_NE(g.find("SIDE 1\n"), std::string::npos) << g;
  EXPECT_NE(LineWith(h, "ORDERS "), "ORDERS 0") << h;
  EXPECT_NE(LineWith(g, "ORDERS "), "ORDERS 0") << g;
  const std::vector<std::string> hostTicks = Lines(h, "TICK "), guestTicks = Lines(g, "TICK ");
  ASSERT_GE(hostTicks.size(), 2400u) << h;
  ASSERT_EQ(guestTicks.size(), hostTicks.size()) << g;
  for (size_t i = 0; i < hostTicks.size(); ++i) ASSERT_EQ(guestTicks[i], hostTicks[i]) << "the copies part here";
  const std::string result = LineWith(h, "RESULT ");
  EXPECT_TRUE(result == "RESULT 7" || result == "RESULT 8") << h;  // the time limit ended it
  EXPECT_EQ(LineWith(g, "RESULT "), result) << g;
  EXPECT_EQ(LineWith(g, "HIT "), LineWith(h, "HIT ")) << g;
  EXPECT_EQ(LineWith(g, "MOVED "), LineWith(h, "MOVED ")) << g;
  EXPECT_NE(LineWith(h, "MOVED "), "MOVED 0") << h;
  EXPECT_NE(g.find("END DATA\n"), std::string::npos) << g;
  EXPECT_NE(h.find("LOST\n"), std::string::npos) << h;
}
}  // namespace
