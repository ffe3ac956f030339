// The reliable datagram link against a raw peer: wire format, handshake, resends and giving up,
// bad and stray datagrams, duplicates and messages of several fragments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lanbridge/link.h"
#include "tests/lanbridge/lan_fixture.h"

using namespace lantest;

namespace {

std::vector<uint8_t> Packet(uint32_t id, uint16_t type, uint16_t frag, uint16_t count,
                            const std::vector<uint8_t>& payload, int announced = -1) {
  std::vector<uint8_t> d(lan::kHeaderSize);
  lan::header_Write({id, type, frag, count, uint16_t(announced < 0 ? payload.size() : size_t(announced))}, d.data());
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}
std::vector<uint8_t> U32(uint32_t a) { return {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)}; }
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct Received {
  std::vector<uint8_t> data;
  int type;
  int id;
};
std::vector<Received> g_received;
std::vector<std::pair<int, int>> g_events;  // (address id, kind)

int32_t OnReceive(const uint8_t* d, int32_t n, int32_t type, int32_t id, int32_t) {
  g_received.push_back({std::vector<uint8_t>(d, d + n), type, id});
  return 0;
}
int32_t OnEvent(int32_t id, int32_t kind, int32_t) {
  g_events.push_back({id, kind});
  return 0;
}
void Quiet(const char*) {}

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    lan::link_SetLogSink(Quiet);
    UseTestClock();
    g_received.clear();
    g_events.clear();
    sock = lan::OpenLinkSocket(0);
    ASSERT_NE(sock, nullptr);
    ASSERT_TRUE(peer.Ok());
  }
  // A link to the peer as if the peer had opened it (remote id 9): data is accepted at once.
  int32_t Accepted() {
    int32_t id = lan::Connect(sock, "127.0.0.1", peer.port, 9);
    lan::SetReceiveCallback(id, OnReceive);
    for (int k = 0; k < 4; ++k) lan::SetEventCallback(id, k, OnEvent);
    return id;
  }
  // Delivers what the peer sent: one pass after the datagrams have had time to arrive.
  void Pass() {
    ws::api_WaitReadable(Sockets(), sock->handle, 200);
    lan::PumpLink(0);
  }
  std::vector<std::vector<uint8_t>> Drain(int timeoutMs = 100) {
    std::vector<std::vector<uint8_t>> all;
    for (auto d = peer.Receive(timeoutMs); !d.empty(); d = peer.Receive(timeoutMs)) all.push_back(d);
    return all;
  }
  lan::LinkSocket* sock = nullptr;
  RawPeer peer;
};

TEST_F(Link, MessagesAreCutIntoNumberedFragments) {
  int32_t id = lan::Connect(sock, "127.0.0.1", peer.port, 9);
  EXPECT_EQ(id, 1);  // the first address id
  struct Case {
    int length, fragments, lastLength;
  } cases[] = {{0, 1, 0}, {1399, 1, 1399}, {1400, 2, 0}, {2801, 3, 1}};
  uint32_t messageId = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> data(size_t(c.length));
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    ASSERT_EQ(lan::QueueMessage(id, data.data(), c.length, 100), 0);
    lan::PumpLink(0);
    auto got = Drain();
    ++messageId;
    ASSERT_EQ(int(got.size()), c.fragments) << c.length;
    std::vector<uint8_t> joined;
    for (int f = 0; f < c.fragments; ++f) {
      lan::LinkPacketHeader h = lan::header_Read(got[size_t(f)].data());
      EXPECT_EQ(h.messageId, messageId);  // the first message id is 1
      EXPECT_EQ(h.type, 100);
      EXPECT_EQ(h.fragment, f + 1);
      EXPECT_EQ(h.count, c.fragments);
      EXPECT_EQ(int(got[size_t(f)].size()), lan::kHeaderSize + h.length);
      joined.insert(joined.end(), got[size_t(f)].begin() + lan::kHeaderSize, got[size_t(f)].end());
    }
    EXPECT_EQ(lan::header_Read(got.back().data()).length, c.lastLength);
    EXPECT_EQ(joined, data);
  }
  EXPECT_EQ(lan::QueueMessage(id, nullptr, -1, 100), 0);  // negative: nothing queued
  lan::PumpLink(0);
  EXPECT_TRUE(Drain(50).empty());
}

TEST_F(Link, HandshakeHeartbeatAndClose) {
  int32_t id = lan::ConnectTo(sock, "127.0.0.1", peer.port);
  for (int k = 0; k < 4; ++k) lan::SetEventCallback(id, k, OnEvent);
  lan::PumpLink(0);
  auto connect = peer.Receive(500);
  ASSERT_EQ(connect.size(), size_t(lan::kHeaderSize + 72));
  lan::LinkPacketHeader h = lan::header_Read(connect.data());
  EXPECT_EQ(h.type, lan::kConnect);
  const uint8_t* p = connect.data() + lan::kHeaderSize;
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 2), "127.0.0.1");
  EXPECT_EQ(Le16(p + 66), sock->localPort);
  EXPECT_EQ(int32_t(Le32(p + 68)), id);

  // The peer confirms (its id 77) and acknowledges the CONNECT.
  peer.SendTo(Packet(500, lan::kConfirmConnect, 1, 1, Cat(U32(uint32_t(id)), U32(77))), sock->localPort);
  peer.SendTo(Packet(501, lan::kAck, 1, 1, Cat(U32(h.messageId), {0x90, 0x7E, 0, 0})), sock->localPort);
  Pass();
  Pass();
  EXPECT_EQ(lan::link_RemoteId(id), 77);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0], std::make_pair(id, lan::kEventConfirmed));
  EXPECT_EQ(lan::link_KeptCount(), 0);
  auto ack = peer.Receive(500);
  ASSERT_EQ(ack.size(), size_t(lan::kHeaderSize + 8));
  EXPECT_EQ(lan::header_Read(ack.data()).type, lan::kAck);
  EXPECT_EQ(Le32(ack.data() + 12), 500u);
  EXPECT_EQ(Le16(ack.data() + 16), lan::kConfirmConnect);

  // A confirmed link heartbeats every 30 s, naming the peer's id.
  AdvanceClock(30001);
  lan::PumpLink(0);
  lan::PumpLink(0);
  auto beat = peer.Receive(500);
  ASSERT_EQ(beat.size(), size_t(lan::kHeaderSize + 4));
  EXPECT_EQ(lan::header_Read(beat.data()).type, lan::kHeartbeat);
  EXPECT_EQ(Le32(beat.data() + 12), 77u);

  // The peer asks to close: event 1, CONFIRM DISCONNECT naming the peer's id, and an ACK.
  peer.SendTo(Packet(502, lan::kPeerClose, 1, 1, U32(uint32_t(id))), sock->localPort);
  Pass();
  auto answers = Drain();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(lan::header_Read(answers[0].data()).type, lan::kConfirmDisconnect);
  EXPECT_EQ(Le32(answers[0].data() + 12), 77u);
  EXPECT_EQ(lan::header_Read(answers[1].data()).type, lan::kAck);
  EXPECT_EQ(g_events.back(), std::make_pair(id, lan::kEventPeerClose));
  EXPECT_TRUE(lan::AddressExists(id));
}

TEST_F(Link, SilentPeerIsResentSoonThenLessOftenThenGivenUp) {
  int32_t id = lan::ConnectTo(sock, "127.0.0.1", peer.port);
  for (int k = 0; k < 4; ++k) lan::SetEventCallback(id, k, OnEvent);
  lan::PumpLink(0);
  EXPECT_EQ(Drain().size(), 1u);
  // Resent after 1 s, then after 2, 4 and 8 s and every 10 s at most; given up after 30 s.
  struct Step {
    int64_t advance;
    size_t resent;
    bool gone;
  } steps[] = {{1000, 0, false}, {1, 1, false},    {2000, 0, false}, {1, 1, false},    {4001, 1, false},
               {8001, 1, false}, {9999, 0, false}, {2, 1, false},    {4995, 0, false}, {1, 0, true}};
  for (const Step& s : steps) {
    AdvanceClock(s.advance);
    lan::PumpLink(0);
    EXPECT_EQ(Drain(50).size(), s.resent) << s.advance;
    EXPECT_EQ(!lan::AddressExists(id), s.gone) << s.advance;
  }
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0], std::make_pair(id, lan::kEventTimedOut));
  // A removed id refuses messages without using a message id; ids are never reused.
  EXPECT_EQ(lan::QueueMessage(id, "x", 1, 100), lan::kNoAddress);
  int32_t next = lan::ConnectTo(sock, "127.0.0.1", peer.port);
  EXPECT_EQ(next, id + 1);
  lan::PumpLink(0);
  auto connect = Drain();
  ASSERT_EQ(connect.size(), 1u);
  EXPECT_EQ(lan::header_Read(connect[0].data()).messageId, 2u);
}

TEST_F(Link, BadAndStrayDatagramsAreDroppedAndCounted) {
  int32_t id = Accepted();
  RawPeer stranger;
  lan::LinkStats before = lan::link_Stats();
  peer.SendTo({1, 2, 3, 4, 5}, sock->localPort);                                           // short
  peer.SendTo(Packet(40, 100, 1, 1, {1, 2, 3}, 100), sock->localPort);                     // payload cut off
  peer.SendTo(Packet(41, 100, 1, 1, std::vector<uint8_t>(1401, 7)), sock->localPort);      // over 1400
  peer.SendTo(Packet(42, lan::kAck, 1, 1, U32(1)), sock->localPort);                       // control, wrong length
  peer.SendTo(Packet(43, 100, 0, 1, {1}), sock->localPort);                                // fragment 0
  stranger.SendTo(Packet(44, 100, 1, 1, {1}), sock->localPort);                            // data, other port
  stranger.SendTo(Packet(45, lan::kPeerClose, 1, 1, U32(uint32_t(id))), sock->localPort);  // forged close
  for (int i = 0; i < 3; ++i) Pass();
  lan::LinkStats after = lan::link_Stats();
  EXPECT_EQ(after.shortDatagrams - before.shortDatagrams, 3u);
  EXPECT_EQ(after.oversized - before.oversized, 1u);
  EXPECT_EQ(after.badControl - before.badControl, 1u);
  EXPECT_EQ(after.strangers - before.strangers, 2u);
  EXPECT_TRUE(g_received.empty());
  EXPECT_TRUE(g_events.empty());
  EXPECT_TRUE(Drain(50).empty());
  EXPECT_TRUE(stranger.Receive(50).empty());
}

TEST_F(Link, ForgedAckDoesNotCancelResends) {
  int32_t id = Accepted();
  lan::QueueMessage(id, "abc", 3, 100);
  lan::PumpLink(0);
  auto sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  uint32_t mid = lan::header_Read(sent[0].data()).messageId;
  RawPeer stranger;
  stranger.SendTo(Packet(50, lan::kAck, 1, 1, Cat(U32(mid), {100, 0, 1, 0})), sock->localPort);
  Pass();
  EXPECT_EQ(lan::link_KeptCount(), 1);
  peer.SendTo(Packet(51, lan::kAck, 1, 1, Cat(U32(mid), {100, 0, 1, 0})), sock->localPort);
  Pass();
  EXPECT_EQ(lan::link_KeptCount(), 0);
}

TEST_F(Link, DuplicatesAreDeliveredOnceAndAcknowledgedEachTime) {
  Accepted();
  auto d = Packet(60, 100, 1, 1, {9, 8, 7});
  peer.SendTo(d, sock->localPort);
  peer.SendTo(d, sock->localPort);
  Pass();
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].data, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(g_received[0].type, 100);
  // A copy in a later pass is a replay: acknowledged, not delivered again.
  lan::LinkStats before = lan::link_Stats();
  peer.SendTo(d, sock->localPort);
  Pass();
  EXPECT_EQ(g_received.size(), 1u);
  EXPECT_EQ(lan::link_Stats().replays - before.replays, 1u);
  // Every copy was acknowledged, naming message 60 and its type.
  auto acks = Drain();
  ASSERT_EQ(acks.size(), 3u);
  for (auto& a : acks) {
    EXPECT_EQ(lan::header_Read(a.data()).type, lan::kAck);
    EXPECT_EQ(Le32(a.data() + 12), 60u);
    EXPECT_EQ(Le16(a.data() + 16), 100);
  }
}

TEST_F(Link, MessageOfSeveralFragmentsIsDeliveredWholeOnlyWhenComplete) {
  Accepted();
  std::vector<uint8_t> a(1400, 1), b(1400, 2), c{3, 3};
  peer.SendTo(Packet(70, 8, 3, 3, c), sock->localPort);
  peer.SendTo(Packet(70, 8, 1, 3, a), sock->localPort);
  Pass();
  EXPECT_TRUE(g_received.empty());
  peer.SendTo(Packet(70, 8, 2, 3, b), sock->localPort);
  Pass();
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].data, Cat(Cat(a, b), c));
  // One acknowledgement per fragment, naming it.
  auto acks = Drain();
  ASSERT_EQ(acks.size(), 3u);
  std::vector<int> named;
  for (auto& x : acks) named.push_back(Le16(x.data() + 18));
  EXPECT_EQ(named, (std::vector<int>{3, 1, 2}));

  // A message missing a fragment is never delivered and is dropped after 30 s.
  peer.SendTo(Packet(71, 8, 1, 2, a), sock->localPort);
  Pass();
  AdvanceClock(30001);
  lan::PumpLink(0);
  peer.SendTo(Packet(71, 8, 2, 2, b), sock->localPort);
  Pass();
  EXPECT_EQ(g_received.size(), 1u);
  EXPECT_EQ(lan::link_Stats().staleMessages, 1u);
}

TEST_F(Link, AckReleasesTheFragmentItNames) {
  int32_t id = Accepted();
  std::vector<uint8_t> data(2801, 5);
  lan::QueueMessage(id, data.data(), int32_t(data.size()), 100);
  lan::PumpLink(0);
  auto sent = Drain();
  ASSERT_EQ(sent.size(), 3u);
  uint32_t mid = lan::header_Read(sent[0].data()).messageId;
  EXPECT_EQ(lan::link_KeptCount(), 3);
  peer.SendTo(Packet(80, lan::kAck, 1, 1, Cat(U32(mid), {100, 0, 0, 0})), sock->localPort);  // any: the first
  Pass();
  EXPECT_EQ(lan::link_KeptCount(), 2);
  peer.SendTo(Packet(81, lan::kAck, 1, 1, Cat(U32(mid), {100, 0, 3, 0})), sock->localPort);  // fragment 3
  Pass();
  EXPECT_EQ(lan::link_KeptCount(), 1);
  AdvanceClock(10001);
  lan::PumpLink(0);
  auto resent = Drain();
  ASSERT_EQ(resent.size(), 1u);
  EXPECT_EQ(lan::header_Read(resent[0].data()).fragment, 2);
}

TEST_F(Link, ConnectRefusesBadArguments) {
  EXPECT_EQ(lan::ConnectTo(sock, nullptr, 5000), 0);
  EXPECT_EQ(lan::ConnectTo(sock, "127.0.0.1", 0x10000), 0);  // low 16 bits are 0
  EXPECT_EQ(lan::ConnectTo(sock, std::string(64, 'a').c_str(), 5000), 0);
  EXPECT_EQ(lan::ConnectTo(sock, "no-such-host.invalid", 5000), 0);
  lan::LinkSocket other;
  EXPECT_EQ(lan::ConnectTo(&other, "127.0.0.1", 5000), 0);
  EXPECT_EQ(lan::ConnectTo(sock, "127.0.0.1", 5000), 1);  // failures used no id
}

}  // namespace
