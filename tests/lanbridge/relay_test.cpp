// The link against the relay server, with datagrams dropped and reordered on purpose: joining a
// group, a message of three fragments there and back through an echoing member, resends,
// heartbeats and giving up once the relay is gone. Then the relay against many members and against
// hostile ones: the member beyond its limit refused with the reason its launcher prints, a flood
// from one address, replayed and forged packets.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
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

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A member of the relay speaking the wire itself, from a socket of its own on a simulated host's
// address: it opens its link, joins a group, sends group packets and acknowledges what comes.
struct RawMember {
  RawPeer peer;
  uint16_t relayPort;
  uint32_t nextId = 0;
  int32_t relayId = 0;
  uint32_t refused = 0;
  std::string group;
  RawMember(const std::string& addr, uint16_t port) : peer(0, addr.c_str()), relayPort(port) {}
  uint32_t Send(uint16_t type, const std::vector<uint8_t>& payload, uint16_t fragment = 1, uint16_t count = 1) {
    std::vector<uint8_t> d(lan::kHeaderSize);
    lan::header_Write({++nextId, type, fragment, count, uint16_t(payload.size())}, d.data());
    d.insert(d.end(), payload.begin(), payload.end());
    SendRaw(d);
    return nextId;
  }
  void SendRaw(const std::vector<uint8_t>& d) { peer.SendTo(d, relayPort, "10.88.0.202"); }
  void SendConnect(uint32_t theirId) {
    std::vector<uint8_t> c(72, 0);
    c[1] = 2;
    c[66] = uint8_t(peer.port);
    c[67] = uint8_t(peer.port >> 8);
    for (int i = 0; i < 4; ++i) c[68 + i] = uint8_t(theirId >> (8 * i));
    Send(lan::kConnect, c);
  }
  void Ack(const std::vector<uint8_t>& d) {
    lan::LinkPacketHeader h = lan::header_Read(d.data());
    std::vector<uint8_t> a(8);
    for (int i = 0; i < 4; ++i) a[size_t(i)] = uint8_t(h.messageId >> (8 * i));
    a[4] = uint8_t(h.type);
    a[5] = uint8_t(h.type >> 8);
    a[6] = uint8_t(h.fragment);
    Send(lan::kAck, a);
  }
  // Handles what has come within ms: the group packets' contents, in order.
  std::vector<std::string> Take(int ms) {
    std::vector<std::string> got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      auto d = peer.Receive(int(std::max<int64_t>(0, left.count())));
      if (d.empty()) {
        if (left.count() <= 0) return got;
        continue;
      }
      if (d.size() < size_t(lan::kHeaderSize)) continue;
      uint16_t type = lan::header_Read(d.data()).type;
      if (type == lan::kConfirmConnect) {
        relayId = int32_t(Le32(d.data() + 16));
        Ack(d);
      } else if (type == lan::kRefuse) {
        refused = Le32(d.data() + 16);
      } else if (type == lan::kHeartbeat) {
        Ack(d);
      } else if (type == lan::kGroupPacket) {
        Ack(d);
        got.emplace_back(d.begin() + lan::kHeaderSize, d.end());
      }
    }
  }
  bool Join(uint32_t theirId, const std::string& g) {
    SendConnect(theirId);
    for (int i = 0; i < 40 && !relayId && !refused; ++i) Take(50);
    if (!relayId) return false;
    group = g;
    std::vector<uint8_t> join(lan::kGroupJoinSize, 0);
    std::memcpy(join.data(), g.data(), g.size());
    Send(lan::kGroupJoin, join);
    return true;
  }
  std::vector<uint8_t> GroupPacket(const std::string& text) const {
    std::vector<uint8_t> m(lan::kRelayGroupHeaderSize, 0);
    std::memcpy(m.data(), group.data(), group.size());
    m[68] = uint8_t(text.size());
    m.insert(m.end(), text.begin(), text.end());
    return m;
  }
};

bool Has(const std::vector<std::string>& got, const std::string& text) {
  return std::find(got.begin(), got.end(), text) != got.end();
}

std::string Host(int n) { return "10.88.0." + std::to_string(n); }

TEST(Relay, TheMemberBeyondTheLimitIsRefusedAtOnceAndItsLauncherSaysWhy) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  setrlimit(RLIMIT_NOFILE, &files);
  ASSERT_GE(files.rlim_cur, rlim_t(1200)) << "too few files may be open";
  auto dir = MakeTempDir("relay-full");
  Relay relay(202, dir);
  ASSERT_NE(relay.port, 0) << relay.program.Output();
  // 1,024 members, the relay's default limit: 16 (the limit of one address) on each of 64 hosts.
  std::vector<std::unique_ptr<RawMember>> members;
  for (int i = 0; i < 1024; ++i) {
    members.push_back(std::make_unique<RawMember>(Host(2 + i / 16), relay.port));
    ASSERT_TRUE(members.back()->peer.Ok()) << i;
    members.back()->SendConnect(uint32_t(i + 1));
  }
  int confirmed = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (confirmed < 1024 && std::chrono::steady_clock::now() < end) {
    confirmed = 0;
    for (auto& m : members) {
      if (!m->relayId) m->Take(0);
      confirmed += m->relayId ? 1 : 0;
    }
  }
  ASSERT_EQ(confirmed, 1024);
  // The 1,025th: a launcher with the bridge library, which stops at once and prints why.
  auto game = MakeTempDir("relay-full-game");
  Program launcher({LanDir() + "/qv5launch", "--relay", relay.host + ":" + std::to_string(relay.port), "--game",
                    game.string(), "--group", "full", "--wait-ms", "4000"},
                   203, (dir / "launcher.out").string());
  launcher.Wait(20000);
  const std::string out = launcher.Output();
  EXPECT_NE(out.find("TQLAN: the relay refused this machine: the relay has no room for another member"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("being resent"), std::string::npos) << out;  // its CONNECT was not sent again
  EXPECT_NE(relay.program.Output().find("Refused from 10.88.0.203"), std::string::npos) << relay.program.Output();
}

TEST(Relay, AFloodFromOneAddressLeavesTheOtherMembersServed) {
  auto dir = MakeTempDir("relay-flood");
  Relay relay(202, dir);
  ASSERT_NE(relay.port, 0) << relay.program.Output();
  RawMember a(Host(70), relay.port), b(Host(71), relay.port);
  ASSERT_TRUE(a.Join(1, "f"));
  ASSERT_TRUE(b.Join(1, "f"));
  // One address opens link after link: 16 are taken, the others refused with the reason.
  std::vector<std::unique_ptr<RawMember>> flood;
  for (int i = 0; i < 40; ++i) {
    flood.push_back(std::make_unique<RawMember>(Host(80), relay.port));
    flood.back()->SendConnect(uint32_t(i + 1));
  }
  // (The refusals to one address go out a few a second at most: a member refused resends its
  // CONNECT, and a forged sender cannot turn the relay into a loudspeaker.)
  int taken = 0, tooMany = 0;
  for (int round = 0; round < 10; ++round) {
    taken = tooMany = 0;
    for (auto& f : flood) {
      f->Take(5);
      taken += f->relayId ? 1 : 0;
      tooMany += f->refused == lan::kRefusedTooMany ? 1 : 0;
    }
  }
  EXPECT_EQ(taken, 16);
  EXPECT_GE(tooMany, 1);
  for (auto& f : flood) EXPECT_FALSE(f->relayId && f->refused);
  // One of its links joins the group, repeats its CONNECT and sends 300 messages it never ends.
  RawMember& f = *flood.front();
  ASSERT_TRUE(f.Join(1, "f"));
  std::vector<uint8_t> half = f.GroupPacket(std::string(1400, 'x'));
  half.resize(1400);
  for (int i = 0; i < 100; ++i) f.SendConnect(1);
  for (int i = 0; i < 300; ++i) f.Send(lan::kGroupPacket, half, 1, 2);
  // The others' packets go on reaching the group, and a new member still joins.
  RawMember c(Host(72), relay.port);
  ASSERT_TRUE(c.Join(1, "f"));
  b.Take(300);
  c.Take(300);
  for (int i = 0; i < 20; ++i) a.Send(lan::kGroupPacket, a.GroupPacket("a" + std::to_string(i)));
  std::vector<std::string> atB = b.Take(1500), atC = c.Take(500);
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(Has(atB, "a" + std::to_string(i))) << i;
    EXPECT_TRUE(Has(atC, "a" + std::to_string(i))) << i;
  }
  const std::string log = relay.program.Output();
  EXPECT_NE(log.find("Refused from 10.88.0.80"), std::string::npos) << log;
  EXPECT_NE(log.find("too many links"), std::string::npos) << log;
  EXPECT_NE(log.find("incomplete messages"), std::string::npos) << log;
}

TEST(Relay, ReplayedAndForgedPacketsAreRefused) {
  auto dir = MakeTempDir("relay-hostile");
  Relay relay(202, dir);
  ASSERT_NE(relay.port, 0) << relay.program.Output();
  RawMember a(Host(90), relay.port), b(Host(91), relay.port), h(Host(92), relay.port);
  ASSERT_TRUE(a.Join(1, "r"));
  ASSERT_TRUE(b.Join(1, "r"));
  ASSERT_TRUE(h.Join(1, "r"));
  b.Take(300);
  // A packet of a's, and the same datagram again from a's own address: delivered once.
  std::vector<uint8_t> d(lan::kHeaderSize);
  std::vector<uint8_t> one = a.GroupPacket("one");
  lan::header_Write({++a.nextId, lan::kGroupPacket, 1, 1, uint16_t(one.size())}, d.data());
  d.insert(d.end(), one.begin(), one.end());
  a.SendRaw(d);
  EXPECT_EQ(b.Take(500), std::vector<std::string>{"one"});
  for (int i = 0; i < 3; ++i) a.SendRaw(d);
  EXPECT_TRUE(b.Take(500).empty());
  // Closes forged with the ids a counter would give, from the hostile member's address and from
  // a's own: the relay's ids cannot be guessed (the chance of a hit is below one in a million), and
  // a stays a member.
  for (int32_t id = 1; id <= 1500; ++id)
    for (int32_t guess : {id, h.relayId - 750 + id}) {
      std::vector<uint8_t> p(4);
      for (int i = 0; i < 4; ++i) p[size_t(i)] = uint8_t(uint32_t(guess) >> (8 * i));
      h.Send(lan::kPeerClose, p);
      if (id % 2) a.Send(lan::kPeerClose, p);
    }
  a.Take(300);
  b.Take(300);
  a.Send(lan::kGroupPacket, a.GroupPacket("two"));
  EXPECT_TRUE(Has(b.Take(1000), "two"));
  const std::string log = relay.program.Output();
  EXPECT_NE(log.find("Refused from 10.88.0.90:" + std::to_string(a.peer.port) + ": a message delivered before"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Refused from 10.88.0.92:" + std::to_string(h.peer.port) + ": a control message naming no link"),
            std::string::npos)
      << log;
}

}  // namespace
