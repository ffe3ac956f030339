// The reliable datagram link against a raw peer: wire format, handshake, resends and giving up,
// bad and stray datagrams, duplicates and messages of several fragments.
#include <gtest/gtest.h>

#include <cstdlib>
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
// A peer's refusal of our link `id`.
std::vector<uint8_t> Refusal(int32_t id, uint32_t reason) {
  std::vector<uint8_t> p = Cat(U32(uint32_t(id)), U32(reason));
  std::string text = "no room";
  p.insert(p.end(), text.begin(), text.end());
  p.resize(lan::kRefuseSize, 0);
  return Packet(90, lan::kRefuse, 1, 1, p);
}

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
  // What a test leaves goes with it: its links, and what they still kept to send (given up here),
  // so that no resend or event of one test reaches the next.
  void TearDown() override {
    const int32_t newest = lan::ConnectTo(sock, "127.0.0.1", 9);
    for (int32_t id = 1; id <= newest; ++id) lan::RemoveAddress(id);
    AdvanceClock(lan::kGiveUpMs + 1);
    for (int pass = 0; pass < 4096 && lan::link_KeptCount() > 0; ++pass) lan::PumpLink(0);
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

// The layer's counters start afresh only in a process of their own: the check runs in a child
// (the test program started again for this test alone).
void ExitWithFirstIds() {
  lan::link_SetLogSink(Quiet);
  RawPeer p;
  lan::LinkSocket* s = lan::OpenLinkSocket(0);
  int32_t id = s ? lan::ConnectTo(s, "127.0.0.1", p.port) : 0;
  lan::PumpLink(0);
  auto connect = p.Receive(2000);
  bool ok = id == 1 && connect.size() >= size_t(lan::kHeaderSize) && lan::header_Read(connect.data()).messageId == 1;
  std::_Exit(ok ? 0 : 1);
}

TEST(LinkIds, TheFirstAddressIdAndTheFirstMessageIdAreOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWithFirstIds(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Link, MessagesAreCutIntoNumberedFragments) {
  int32_t id = lan::Connect(sock, "127.0.0.1", peer.port, 9);
  ASSERT_GT(id, 0);
  struct Case {
    int length, fragments, lastLength;
  } cases[] = {{0, 1, 0}, {1399, 1, 1399}, {1400, 2, 0}, {2801, 3, 1}};
  uint32_t messageId = 0;  // one more for each message, from the first message's id
  for (const Case& c : cases) {
    std::vector<uint8_t> data(size_t(c.length));
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    ASSERT_EQ(lan::QueueMessage(id, data.data(), c.length, 100), 0);
    lan::PumpLink(0);
    auto got = Drain();
    ASSERT_EQ(int(got.size()), c.fragments) << c.length;
    messageId = messageId ? messageId + 1 : lan::header_Read(got[0].data()).messageId;
    std::vector<uint8_t> joined;
    for (int f = 0; f < c.fragments; ++f) {
      lan::LinkPacketHeader h = lan::header_Read(got[size_t(f)].data());
      EXPECT_EQ(h.messageId, messageId);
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
  auto first = Drain();
  ASSERT_EQ(first.size(), 1u);
  const uint32_t connectId = lan::header_Read(first[0].data()).messageId;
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
  EXPECT_EQ(lan::header_Read(connect[0].data()).messageId, connectId + 1);
}

// Fragments waiting for their first resend and fragments resent before are resent together in the
// order they fall due.
TEST_F(Link, ResendsGoInTheOrderTheyFallDue) {
  int32_t id = Accepted();
  auto queue = [&] {
    EXPECT_EQ(lan::QueueMessage(id, "m", 1, 100), 0);
    lan::PumpLink(0);
    auto sent = Drain(50);
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? 0u : lan::header_Read(sent[0].data()).messageId;
  };
  auto resent = [&](int64_t advance) {
    AdvanceClock(advance);
    lan::PumpLink(0);
    std::vector<uint32_t> ids;
    for (auto& d : Drain(50)) ids.push_back(lan::header_Read(d.data()).messageId);
    return ids;
  };
  const uint32_t a = queue();  // at t: resent at t + 1001, then at t + 3002 and t + 7003
  EXPECT_EQ(resent(1001), (std::vector<uint32_t>{a}));
  AdvanceClock(999);
  const uint32_t b = queue();  // at t + 2000: resent at t + 3001, then t + 5002
  AdvanceClock(600);
  const uint32_t c = queue();  // at t + 2600: resent at t + 3601, then t + 5602
  EXPECT_EQ(resent(401), (std::vector<uint32_t>{b}));
  EXPECT_EQ(resent(1), (std::vector<uint32_t>{a}));
  EXPECT_EQ(resent(599), (std::vector<uint32_t>{c}));
  AdvanceClock(600);
  const uint32_t d = queue();  // at t + 4201: first resent at t + 5202
  // Due in one pass, a first resend among later ones: earliest first.
  EXPECT_EQ(resent(1401), (std::vector<uint32_t>{b, d, c}));
  EXPECT_EQ(resent(1401), (std::vector<uint32_t>{a}));
}

// More fragments released at once than the layer keeps spare objects for, each resent before: the
// times of their next resend come without anything touching what was freed (the checked build
// catches a stale entry reading freed memory).
TEST_F(Link, ThousandsOfFragmentsReleasedAtOnceLeaveNothingToResend) {
  int32_t id = lan::ConnectTo(sock, "127.0.0.1", peer.port);
  lan::link_SetFaultFilter(
      [](bool outgoing, const uint8_t*, int) { return outgoing ? lan::Fault::kDrop : lan::Fault::kPass; });
  constexpr int kMessages = 70000;
  for (int i = 0; i < kMessages; ++i) ASSERT_EQ(lan::QueueMessage(id, "x", 1, 100), 0);
  lan::PumpLink(0);
  AdvanceClock(1001);
  lan::PumpLink(0);
  lan::link_SetFaultFilter(nullptr);
  ASSERT_EQ(lan::link_KeptCount(), kMessages + 1);  // and the CONNECT
  peer.SendTo(Refusal(id, lan::kRefusedFull), sock->localPort);
  Pass();
  EXPECT_FALSE(lan::AddressExists(id));
  EXPECT_EQ(lan::link_KeptCount(), 0);
  for (int i = 0; i < 3; ++i) {
    AdvanceClock(10001);
    lan::PumpLink(0);
  }
  EXPECT_TRUE(Drain(50).empty());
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
  const int32_t before = lan::ConnectTo(sock, "127.0.0.1", 5000);
  ASSERT_GT(before, 0);
  EXPECT_EQ(lan::ConnectTo(sock, nullptr, 5000), 0);
  EXPECT_EQ(lan::ConnectTo(sock, "127.0.0.1", 0x10000), 0);  // low 16 bits are 0
  EXPECT_EQ(lan::ConnectTo(sock, std::string(64, 'a').c_str(), 5000), 0);
  EXPECT_EQ(lan::ConnectTo(sock, "no-such-host.invalid", 5000), 0);
  lan::LinkSocket other;
  EXPECT_EQ(lan::ConnectTo(&other, "127.0.0.1", 5000), 0);
  EXPECT_EQ(lan::ConnectTo(sock, "127.0.0.1", 5000), before + 1);  // failures used no id
}

TEST_F(Link, ARefusalEndsOurLinkAtOnceAndOnlyItsPeerCanRefuse) {
  int32_t id = lan::ConnectTo(sock, "127.0.0.1", peer.port);
  for (int k = 0; k < 4; ++k) lan::SetEventCallback(id, k, OnEvent);
  lan::PumpLink(0);
  ASSERT_EQ(Drain().size(), 1u);
  RawPeer stranger;
  stranger.SendTo(Refusal(id, lan::kRefusedFull), sock->localPort);
  Pass();
  EXPECT_TRUE(lan::AddressExists(id));
  EXPECT_EQ(lan::link_Refusal(id), 0u);
  peer.SendTo(Refusal(id, lan::kRefusedFull), sock->localPort);
  Pass();
  EXPECT_FALSE(lan::AddressExists(id));
  EXPECT_EQ(lan::link_Refusal(id), lan::kRefusedFull);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0], std::make_pair(id, lan::kEventPeerClose));
  // Nothing is kept for it: no resend, no time-out later.
  EXPECT_EQ(lan::link_KeptCount(), 0);
  for (int i = 0; i < 4; ++i) {
    AdvanceClock(10001);
    lan::PumpLink(0);
  }
  EXPECT_TRUE(Drain(50).empty());
  EXPECT_EQ(g_events.size(), 1u);
}

// A server's side: links that peers open, within limits.
class Server : public Link {
 protected:
  void SetUp() override {
    Link::SetUp();
    lan::EventCallback events[4] = {OnEvent, OnEvent, OnEvent, OnEvent};
    lan::link_SetInboundCallbacks(OnReceive, events);
  }
  void TearDown() override {
    for (int32_t id : made) lan::RemoveAddress(id);
    Link::TearDown();
    lan::link_SetInboundCallbacks(nullptr, nullptr);
    lan::link_SetInboundLimits(lan::kMaxInboundAddresses, lan::kMaxLinksPerAddress);
    lan::link_SetUnpredictableIds(false);
  }
  // The peer's CONNECT naming its id (and a port in its payload); the answers that came back.
  std::vector<std::vector<uint8_t>> Connect(RawPeer& from, uint32_t theirId, uint16_t payloadPort = 0) {
    std::vector<uint8_t> c(72, 0);
    c[1] = 2;
    uint16_t port = payloadPort ? payloadPort : from.port;
    c[66] = uint8_t(port);
    c[67] = uint8_t(port >> 8);
    for (int i = 0; i < 4; ++i) c[68 + i] = uint8_t(theirId >> (8 * i));
    from.SendTo(Packet(++nextMessage, lan::kConnect, 1, 1, c), sock->localPort);
    Pass();
    std::vector<std::vector<uint8_t>> got;
    for (auto d = from.Receive(100); !d.empty(); d = from.Receive(100)) got.push_back(d);
    for (auto& d : got)
      if (lan::header_Read(d.data()).type == lan::kConfirmConnect) made.push_back(int32_t(Le32(d.data() + 16)));
    return got;
  }
  std::vector<int32_t> made;
  uint32_t nextMessage = 1000;
};

uint16_t TypeOf(const std::vector<uint8_t>& d) { return lan::header_Read(d.data()).type; }

TEST_F(Server, ConnectsBeyondTheLimitsAreRefusedWithTheReasonAndARepeatIsAnsweredByItsLink) {
  lan::link_SetInboundLimits(3, 2);
  RawPeer a1, a2, a3, b(0, "10.88.0.77"), c(0, "10.88.0.78"), decoy;
  ASSERT_TRUE(b.Ok() && c.Ok());
  struct Case {
    RawPeer* from;
    uint32_t theirId;
    uint32_t refused;  // 0: confirmed
  } cases[] = {{&a1, 11, 0}, {&a2, 12, 0}, {&a3, 13, lan::kRefusedTooMany}, {&b, 14, 0}, {&c, 15, lan::kRefusedFull}};
  for (const Case& k : cases) {
    auto got = Connect(*k.from, k.theirId, k.from == &a1 ? decoy.port : 0);
    ASSERT_FALSE(got.empty()) << k.theirId;
    if (k.refused == 0) {
      // CONFIRM CONNECT naming the peer's id, then the ACK of the CONNECT.
      ASSERT_EQ(got.size(), 2u) << k.theirId;
      EXPECT_EQ(TypeOf(got[0]), lan::kConfirmConnect);
      EXPECT_EQ(Le32(got[0].data() + 12), k.theirId);
      EXPECT_EQ(TypeOf(got[1]), lan::kAck);
    } else {
      // The reason, then a PEERCLOSE naming the peer's id, which a peer without the refusal obeys.
      ASSERT_EQ(got.size(), 2u) << k.theirId;
      EXPECT_EQ(TypeOf(got[0]), lan::kRefuse);
      EXPECT_EQ(Le32(got[0].data() + 12), k.theirId);
      EXPECT_EQ(Le32(got[0].data() + 16), k.refused);
      EXPECT_NE(std::string(reinterpret_cast<const char*>(got[0].data() + 20)), "");
      EXPECT_EQ(TypeOf(got[1]), lan::kPeerClose);
      EXPECT_EQ(Le32(got[1].data() + 12), k.theirId);
    }
  }
  ASSERT_EQ(made.size(), 3u);
  // The link answers the port the CONNECT came from, not the one its payload named.
  EXPECT_TRUE(decoy.Receive(100).empty());
  // A CONNECT again from a link's address is answered by that link, with no new one.
  lan::LinkStats before = lan::link_Stats();
  auto again = Connect(a1, 11);
  auto renewed = Connect(a2, 99);
  ASSERT_EQ(again.size(), 2u);
  ASSERT_EQ(renewed.size(), 2u);
  EXPECT_EQ(int32_t(Le32(again[0].data() + 16)), made[0]);
  EXPECT_EQ(int32_t(Le32(renewed[0].data() + 16)), made[1]);
  EXPECT_EQ(lan::link_RemoteId(made[1]), 99);
  EXPECT_EQ(lan::link_Stats().reusedLinks - before.reusedLinks, 2u);
  EXPECT_EQ(lan::link_Stats().refusedLinks - before.refusedLinks, 0u);
  made.resize(3);
}

TEST_F(Server, OneLinksIncompleteMessagesLeaveRoomForTheOthers) {
  RawPeer flooder, other;
  ASSERT_EQ(Connect(flooder, 21).size(), 2u);
  ASSERT_EQ(Connect(other, 22).size(), 2u);
  lan::LinkStats before = lan::link_Stats();
  std::vector<uint8_t> half(1400, 4);
  for (uint32_t m = 0; m < 40; ++m) flooder.SendTo(Packet(2000 + m, 8, 1, 2, half), sock->localPort);
  for (int i = 0; i < 3; ++i) Pass();
  size_t acks = 0;
  for (auto d = flooder.Receive(100); !d.empty(); d = flooder.Receive(100)) acks += TypeOf(d) == lan::kAck;
  EXPECT_EQ(acks, size_t(lan::kMaxUnfinishedPerLink));
  EXPECT_EQ(lan::link_Stats().unfinishedRefused - before.unfinishedRefused, 40u - lan::kMaxUnfinishedPerLink);
  // The other link's messages, of one fragment and of two, still come through; so does the end of
  // one of the flooder's own.
  other.SendTo(Packet(3000, 8, 1, 2, half), sock->localPort);
  other.SendTo(Packet(3000, 8, 2, 2, {5}), sock->localPort);
  other.SendTo(Packet(3001, 8, 1, 1, {6, 6}), sock->localPort);
  flooder.SendTo(Packet(2000, 8, 2, 2, {7}), sock->localPort);
  Pass();
  Pass();
  ASSERT_EQ(g_received.size(), 3u);
  EXPECT_EQ(g_received[0].data.size(), 1401u);
  EXPECT_EQ(g_received[0].id, made[1]);
  EXPECT_EQ(g_received[1].data, (std::vector<uint8_t>{6, 6}));
  EXPECT_EQ(g_received[2].id, made[0]);
}

TEST_F(Server, ASenderWithoutALinkIsToldSoAFewTimesASecondAtMost) {
  RawPeer stranger;
  stranger.SendTo(Packet(1, 8, 1, 1, {1}), sock->localPort);
  stranger.SendTo(Packet(2, lan::kHeartbeat, 1, 1, U32(12345)), sock->localPort);
  Pass();
  auto first = stranger.Receive(200);
  ASSERT_EQ(first.size(), size_t(lan::kHeaderSize + lan::kRefuseSize));
  EXPECT_EQ(TypeOf(first), lan::kRefuse);
  EXPECT_EQ(Le32(first.data() + 12), 0u);  // names no link: it has none here
  EXPECT_EQ(Le32(first.data() + 16), lan::kRefusedUnknownLink);
  EXPECT_TRUE(stranger.Receive(100).empty());  // the second within the quarter second is not answered
  AdvanceClock(251);
  stranger.SendTo(Packet(3, 8, 1, 1, {1}), sock->localPort);
  Pass();
  EXPECT_EQ(TypeOf(stranger.Receive(200)), lan::kRefuse);
  EXPECT_TRUE(g_received.empty());
}

TEST_F(Server, UnpredictableIdsAreNotCounted) {
  lan::link_SetUnpredictableIds(true);
  RawPeer a, b;
  auto x = Connect(a, 1), y = Connect(b, 2);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_GT(made[0], 0);
  EXPECT_GT(made[1], 0);
  EXPECT_GT(std::abs(int64_t(made[1]) - int64_t(made[0])), 1);  // not the next number (a 1 in 2^30 chance)
}

}  // namespace
