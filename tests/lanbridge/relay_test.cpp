// The link against the relay server, with datagrams dropped and reordered on purpose: joining a
// group, a message of three fragments there and back through an echoing member, resends,
// heartbeats and giving up once the relay is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lanbridge/link.h"
#include "lanbridge/tqlan.h"
#include "tests/lanbridge/lan_fixture.h"

using namespace lantest;

namespace {

std::vector<std::vector<uint8_t>> g_got;
std::vector<int> g_kinds;
int32_t OnReceive(const uint8_t* d, int32_t n, int32_t type, int32_t, int32_t) {
  if (type == lan::kGroupPacket) g_got.emplace_back(d, d + n);
  return 0;
}
int32_t OnEvent(int32_t, int32_t kind, int32_t) {
  g_kinds.push_back(kind);
  return 0;
}
void Quiet(const char*) {}

// The faults: our first fragment 1 of a group packet is held back, our first fragment 2 lost,
// the first acknowledgement that comes back lost, and the first fragment 1 that comes in held.
struct Faults {
  bool heldOut = false, droppedOut = false, droppedAck = false, heldIn = false;
  int heartbeatsOut = 0;
} g_faults;

lan::Fault Filter(bool outgoing, const uint8_t* d, int n) {
  if (n < lan::kHeaderSize) return lan::Fault::kPass;
  lan::LinkPacketHeader h = lan::header_Read(d);
  if (outgoing && h.type == lan::kHeartbeat) ++g_faults.heartbeatsOut;
  if (h.type == lan::kGroupPacket && h.count == 3 && h.fragment == 1 && outgoing && !g_faults.heldOut) {
    g_faults.heldOut = true;
    return lan::Fault::kHold;
  }
  if (h.type == lan::kGroupPacket && h.fragment == 2 && outgoing && !g_faults.droppedOut) {
    g_faults.droppedOut = true;
    return lan::Fault::kDrop;
  }
  if (h.type == lan::kAck && !outgoing && !g_faults.droppedAck) {
    g_faults.droppedAck = true;
    return lan::Fault::kDrop;
  }
  if (h.type == lan::kGroupPacket && h.fragment == 1 && !outgoing && !g_faults.heldIn) {
    g_faults.heldIn = true;
    return lan::Fault::kHold;
  }
  return lan::Fault::kPass;
}

// Runs link passes in real time until done() or the time is up.
template <typename F>
bool PumpUntil(F done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    lan::PumpLink(0);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST(Relay, GroupPacketTravelsWholeThroughDropsAndReorders) {
  lan::link_SetLogSink(Quiet);
  UseTestClock();
  auto dir = MakeTempDir("relay");
  Relay relay(202, dir);
  ASSERT_NE(relay.port, 0) << relay.program.Output();
  Program member({LanDir() + "/lan_member", relay.host, std::to_string(relay.port), "g", "60000"}, 203,
                 (dir / "member.out").string());

  lan::LinkSocket* sock = lan::OpenLinkSocket(0);
  ASSERT_NE(sock, nullptr);
  int32_t id = lan::ConnectTo(sock, relay.host.c_str(), relay.port);
  ASSERT_NE(id, 0);
  lan::SetReceiveCallback(id, OnReceive);
  for (int k = 0; k < 4; ++k) lan::SetEventCallback(id, k, OnEvent);
  ASSERT_TRUE(PumpUntil([&] { return !g_kinds.empty(); }, 5000));
  EXPECT_EQ(g_kinds[0], lan::kEventConfirmed);

  uint8_t join[lan::kGroupJoinSize] = {'g'};
  lan::QueueMessage(id, join, sizeof join, lan::kGroupJoin);
  ASSERT_TRUE(PumpUntil([&] { return lan::link_KeptCount() == 0; }, 3000));
  ASSERT_TRUE(PumpUntil([&] { return member.Output().find("member ready") != std::string::npos; }, 5000));
  PumpUntil([] { return false; }, 1000);  // the member's join reaches the relay

  lan::link_SetFaultFilter(Filter);
  std::vector<uint8_t> packet(3000);
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = uint8_t(i * 13 + 1);
  std::vector<uint8_t> msg(lan::kRelayGroupHeaderSize, 0);
  msg[0] = 'g';
  msg[68] = uint8_t(packet.size());
  msg[69] = uint8_t(packet.size() >> 8);
  msg.insert(msg.end(), packet.begin(), packet.end());
  lan::QueueMessage(id, msg.data(), int32_t(msg.size()), lan::kGroupPacket);
  PumpUntil([] { return false; }, 500);
  EXPECT_TRUE(g_got.empty());  // the relay still lacks fragment 2
  EXPECT_GE(lan::link_KeptCount(), 1);

  AdvanceClock(10001);  // the lost fragment (and the one whose acknowledgement was lost) go again
  ASSERT_TRUE(PumpUntil([] { return !g_got.empty(); }, 5000));
  EXPECT_TRUE(g_faults.heldOut && g_faults.droppedOut && g_faults.droppedAck && g_faults.heldIn);
  ASSERT_EQ(g_got.size(), 1u);
  EXPECT_EQ(g_got[0], packet);
  ASSERT_TRUE(PumpUntil([] { return lan::link_KeptCount() == 0; }, 3000));

  // Heartbeats every 30 s keep the link: the relay acknowledges them.
  for (int beat = 1; beat <= 2; ++beat) {
    AdvanceClock(30001);
    ASSERT_TRUE(PumpUntil([&] { return g_faults.heartbeatsOut == beat && lan::link_KeptCount() == 0; }, 3000));
  }
  EXPECT_EQ(g_kinds, std::vector<int>{lan::kEventConfirmed});
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(g_got.size(), 1u);  // delivered once

  // With the relay gone a message is resent twice and then the link is given up.
  pf::proc_Kill(relay.program.child);
  lan::QueueMessage(id, msg.data(), 100, lan::kGroupPacket);
  lan::PumpLink(0);
  for (int i = 0; i < 2; ++i) {
    AdvanceClock(10001);
    lan::PumpLink(0);
    EXPECT_TRUE(lan::AddressExists(id));
  }
  AdvanceClock(10001);
  lan::PumpLink(0);
  EXPECT_FALSE(lan::AddressExists(id));
  EXPECT_EQ(g_kinds.back(), lan::kEventTimedOut);
}

}  // namespace
