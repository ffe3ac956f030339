// The play-session stand-in: providers, the session search, joining, ordered messages both ways,
// and the system messages of a peer that leaves or falls silent. Host and guest run in this
// process, on its simulated host.
#include "platform/dplay/dplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/dp.h"
#include "net/net.h"
#include "platform/loader/loader.h"
#include "platform/winsock/ws_api.h"

namespace {
using namespace dpx;
using Clock = std::chrono::steady_clock;

// An application id of these tests alone, so searches never find another suite's sessions.
constexpr Guid kApp{0x51D0A7E5, 0x1234, 0x4321, {1, 2, 3, 4, 5, 6, 7, 8}};

PlayService* Make() {
  dpx_Register();
  pf::Module* m = pf::ldr_Open("DPLAYX.dll");
  EXPECT_NE(m, nullptr);
  auto create = reinterpret_cast<CreateFn>(pf::ldr_EntryByOrdinal(m, kOrdinalCreate));
  EXPECT_NE(create, nullptr);
  pf::ldr_Close(m);  // a built-in's entries outlive its module handle
  PlayService* p = nullptr;
  EXPECT_EQ(create(nullptr, &p, nullptr), kOk);
  return p;
}

std::vector<uint8_t> TcpAddress(const char* host) {
  dpx_Register();
  pf::Module* m = pf::ldr_Open("DPLAYX.dll");
  auto create = reinterpret_cast<LobbyCreateFn>(pf::ldr_EntryByOrdinal(m, kOrdinalLobbyCreate));
  pf::ldr_Close(m);
  LobbyService* lobby = nullptr;
  EXPECT_EQ(create(nullptr, &lobby, nullptr, nullptr, 0), kOk);
  AddressElement el[2] = {{kAddressProvider, 16, &dpx::kProviderTcpIp},
                          {kAddressInet, uint32_t(std::strlen(host) + 1), host}};
  uint32_t size = 0;
  EXPECT_EQ(lobby->CreateCompoundAddress(el, 2, nullptr, &size), kErrBufferTooSmall);
  std::vector<uint8_t> out(size);
  EXPECT_EQ(lobby->CreateCompoundAddress(el, 2, out.data(), &size), kOk);
  lobby->Release();
  return out;
}

SessionDesc Desc(const char* name, uint32_t flags = kSessionClientServer | kSessionKeepAlive) {
  SessionDesc d{};
  d.size = sizeof d;
  d.flags = flags;
  d.application = kApp;
  d.maxPlayers = 2;
  d.name = name;
  d.user1 = 3;
  d.user2 = 1;
  return d;
}

struct Seen {
  std::vector<SessionDesc> sessions;
  std::vector<std::string> names;
  bool timedOut = false;
};
bool OnSession(const SessionDesc* d, uint32_t*, uint32_t flags, void* ctx) {
  auto* s = static_cast<Seen*>(ctx);
  if (flags & kEnumTimedOut) {
    s->timedOut = true;
    return false;
  }
  s->sessions.push_back(*d);
  s->names.emplace_back(d->name);
  return true;
}
Seen Search(PlayService* p, uint32_t flags = kEnumAvailable) {
  Seen s;
  SessionDesc q{};
  q.size = sizeof q;
  q.application = kApp;
  EXPECT_EQ(p->EnumSessions(&q, 300, &OnSession, &s, flags), kOk);
  EXPECT_TRUE(s.timedOut);
  return s;
}

// Waits for the next message, up to two seconds.
int32_t Next(PlayService* p, PlayerId& from, std::vector<uint8_t>& data, uint32_t capacity = 65536) {
  auto until = Clock::now() + std::chrono::seconds(2);
  data.assign(capacity, 0);
  for (;;) {
    uint32_t size = capacity;
    PlayerId to = 0;
    int32_t r = p->Receive(&from, &to, kReceiveAll, data.data(), &size);
    if (r != kErrNoMessages || Clock::now() > until) {
      data.resize(r == kOk ? size : 0);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
uint32_t SysType(const std::vector<uint8_t>& d) {
  uint32_t t = 0;
  if (d.size() >= 4) std::memcpy(&t, d.data(), 4);
  return t;
}

// The wire format by hand, for peers that say only what a test needs.
void Put(std::vector<uint8_t>& v, uint32_t x, int n) {
  for (int i = 0; i < n; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void SendFrame(const ws::Api& api, ws::Socket t, uint8_t kind, PlayerId from, PlayerId to,
               const std::vector<uint8_t>& body) {
  std::vector<uint8_t> f;
  Put(f, uint32_t(body.size()), 4);
  f.push_back(kind);
  Put(f, from, 4);
  Put(f, to, 4);
  f.insert(f.end(), body.begin(), body.end());
  api.send(t, reinterpret_cast<const char*>(f.data()), int32_t(f.size()), 0);
}
void PutGuid(std::vector<uint8_t>& v, const Guid& g) {
  Put(v, g.d1, 4);
  Put(v, g.d2, 2);
  Put(v, g.d3, 2);
  v.insert(v.end(), g.d4, g.d4 + 8);
}
// "QVDS", version 1, the application id, and the port to answer when one is given.
std::vector<uint8_t> SearchRequest(int answerPort = -1) {
  std::vector<uint8_t> req = {'Q', 'V', 'D', 'S', 1};
  PutGuid(req, kApp);
  if (answerPort >= 0) Put(req, uint32_t(answerPort), 2);
  return req;
}

// The socket library opened and started for the test's own sockets; `ok` when both worked.
struct Winsock {
  ws::Api api;
  bool ok = false;
  Winsock() {
    ws::WsaData wd{};
    ok = ws::api_Open(api, "wsock32.dll") && api.WSAStartup(ws::MakeWord(1, 1), &wd) == 0;
  }
  ~Winsock() {
    if (ok) api.WSACleanup();
    if (api.module) ws::api_Close(api);
  }
};

class DplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = Make();
    guest_ = Make();
    auto addr = TcpAddress("");
    ASSERT_EQ(host_->InitializeConnection(addr.data(), 0), kOk);
    ASSERT_EQ(guest_->InitializeConnection(addr.data(), 0), kOk);
  }
  void TearDown() override {
    if (host_) host_->Release();
    if (guest_) guest_->Release();
  }
  // Host opens and makes its server player; the guest finds and joins it and makes its player.
  void Connect() {
    SessionDesc d = Desc("Tiny (Anna host)");
    ASSERT_EQ(host_->Open(&d, kOpenCreate), kOk);
    PlayerId hostId = 0;
    ASSERT_EQ(host_->CreatePlayer(&hostId, "Anna", kPlayerServer), kOk);
    EXPECT_EQ(hostId, kServerPlayer);
    Seen s = Search(guest_);
    ASSERT_EQ(s.sessions.size(), 1u);
    ASSERT_EQ(guest_->Open(&s.sessions[0], kOpenJoin), kOk);
    ASSERT_EQ(guest_->CreatePlayer(&guestId_, "Bert", 0), kOk);
    PlayerId from = 99;
    std::vector<uint8_t> m;
    ASSERT_EQ(Next(host_, from, m), kOk);
    EXPECT_EQ(from, kSystemSender);
    ASSERT_EQ(SysType(m), kSysCreatePlayer);
    SysPlayerMessage pm;
    std::memcpy(&pm, m.data(), sizeof pm);
    EXPECT_EQ(pm.id, guestId_);
    EXPECT_STREQ(pm.shortName, "Bert");
  }
  PlayService* host_ = nullptr;
  PlayService* guest_ = nullptr;
  PlayerId guestId_ = 0;
};

TEST(DplayProviders, BothOfferedOnlyTcpUsableWithoutInterposerAndSecondInitRefused) {
  PlayService* p = Make();
  struct Offer {
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> data;
  } offer;
  ASSERT_EQ(p->EnumConnections(
                nullptr,
                [](const Guid*, const void* c, uint32_t n, const char* name, uint32_t, void* ctx) {
                  auto* o = static_cast<Offer*>(ctx);
                  o->names.emplace_back(name);
                  auto* b = static_cast<const uint8_t*>(c);
                  o->data.emplace_back(b, b + n);
                  return true;
                },
                &offer, kConnectionPlay),
            kOk);
  ASSERT_EQ(offer.names.size(), 2u);
  // The plain socket library has no IPX: that provider cannot be initialised.
  PlayService* q = Make();
  EXPECT_EQ(q->InitializeConnection(offer.data[1].data(), 0), kErrUnavailable);
  q->Release();
  EXPECT_EQ(p->InitializeConnection(offer.data[0].data(), 0), kOk);
  EXPECT_EQ(p->InitializeConnection(offer.data[0].data(), 0), kErrAlreadyInitialized);
  // A truncated address is refused, not read past.
  PlayService* r = Make();
  std::vector<uint8_t> bad = offer.data[0];
  uint32_t claimed = 5000;
  std::memcpy(bad.data(), &claimed, 4);
  EXPECT_EQ(r->InitializeConnection(bad.data(), 0), kErrInvalidParams);
  r->Release();
  p->Release();
}

TEST_F(DplayTest, SearchSeesValuesAndSkipsDisabledOrFullSessions) {
  SessionDesc d = Desc("Tiny (Anna host)");
  ASSERT_EQ(host_->Open(&d, kOpenCreate), kOk);
  Seen s = Search(guest_);
  ASSERT_EQ(s.names.size(), 1u);
  EXPECT_EQ(s.names[0], "Tiny (Anna host)");
  EXPECT_EQ(s.sessions[0].user1, 3u);
  EXPECT_EQ(s.sessions[0].user2, 1u);
  EXPECT_EQ(s.sessions[0].flags, kSessionClientServer | kSessionKeepAlive);

  d.flags |= kSessionJoinDisabled;
  ASSERT_EQ(host_->SetSessionDesc(&d, 0), kOk);
  EXPECT_TRUE(Search(guest_).sessions.empty());
  EXPECT_EQ(Search(guest_, kEnumAll).sessions.size(), 1u);

  d.flags &= ~kSessionJoinDisabled;
  d.maxPlayers = 1;  // the host's own player fills it
  ASSERT_EQ(host_->SetSessionDesc(&d, 0), kOk);
  PlayerId id;
  ASSERT_EQ(host_->CreatePlayer(&id, "Anna", kPlayerServer), kOk);
  EXPECT_TRUE(Search(guest_).sessions.empty());
  // A stale entry cannot be joined into a full session.
  Seen all = Search(guest_, kEnumAll);
  ASSERT_EQ(all.sessions.size(), 1u);
  EXPECT_EQ(guest_->Open(&all.sessions[0], kOpenJoin), kErrNoSession);
}

// Every test process searches on a port of its own run, which the programs it starts inherit: a
// search on another run's port does not see this run's session.
TEST_F(DplayTest, ASearchOnAnotherRunsPortDoesNotSeeThisRunsSession) {
  const std::string own = std::getenv("QV5_DPLAY_SEARCH_PORT") ? std::getenv("QV5_DPLAY_SEARCH_PORT") : "";
  ASSERT_FALSE(own.empty());
  EXPECT_NE(SearchPort(), kSearchPort);
  SessionDesc d = Desc("Tiny (Anna host)");
  ASSERT_EQ(host_->Open(&d, kOpenCreate), kOk);
  setenv("QV5_DPLAY_SEARCH_PORT", std::to_string(SearchPort() == 65535 ? 65534 : SearchPort() + 1).c_str(), 1);
  const Seen other = Search(guest_);
  setenv("QV5_DPLAY_SEARCH_PORT", own.c_str(), 1);
  EXPECT_TRUE(other.sessions.empty());
  EXPECT_EQ(Search(guest_).sessions.size(), 1u);
}

// The search's answers go only where they should: the host answers a search's own port (a port it
// names counts only for a search that came through the bridge, and not a service's), and a guest
// takes answers only from a host's search port, not one that a group member sent round the bridge.
TEST_F(DplayTest, SearchAnswersGoToTheSearcherAndComeOnlyFromTheSearchPort) {
  SessionDesc d = Desc("Tiny (Anna host)");
  ASSERT_EQ(host_->Open(&d, kOpenCreate), kOk);
  Winsock w;
  ASSERT_TRUE(w.ok);
  ws::Api& api = w.api;
  auto udp = [&](const char* addr, uint16_t port) {
    ws::Socket u = api.socket(ws::kAfInet, ws::kSockDgram, ws::kIpProtoUdp);
    ws::SockAddrIn a = ws::api_Addr(api, addr, port);
    EXPECT_EQ(api.bind(u, reinterpret_cast<ws::SockAddr*>(&a), 16), 0) << addr << ":" << port;
    return u;
  };
  auto portOf = [&](ws::Socket u) {
    ws::SockAddrIn a{};
    int32_t len = 16;
    api.getsockname(u, reinterpret_cast<ws::SockAddr*>(&a), &len);
    return api.ntohs(a.port);
  };
  auto sendTo = [&](ws::Socket u, const std::vector<uint8_t>& data, const char* addr, uint16_t port) {
    ws::SockAddrIn to = ws::api_Addr(api, addr, port);
    api.sendto(u, reinterpret_cast<const char*>(data.data()), int32_t(data.size()), 0,
               reinterpret_cast<ws::SockAddr*>(&to), 16);
  };
  auto answered = [&](ws::Socket u, int ms) {
    if (!ws::api_WaitReadable(api, u, ms)) return false;
    char buf[600];
    int32_t n = api.recvfrom(u, buf, sizeof buf, 0, nullptr, nullptr);
    return n > 4 && std::memcmp(buf, "QVDR", 4) == 0;
  };
  // Sent from a port of its own, naming another: the answer goes to the port it came from.
  ws::Socket searcher = udp("10.88.0.77", 0), other = udp("10.88.0.77", 0);
  sendTo(searcher, SearchRequest(portOf(other)), "127.0.0.1", SearchPort());
  EXPECT_TRUE(answered(searcher, 2000));
  EXPECT_FALSE(answered(other, 300));
  // Shown from the search port, as the bridge shows a search: the port named, if it is not a
  // service's, the bridge's or the search port.
  ws::Socket bridged = udp("10.88.0.78", SearchPort()), reader = udp("10.88.0.78", 0),
             service = udp("10.88.0.78", 1000);
  for (uint16_t port : {uint16_t(1000), uint16_t(3668), SearchPort(), portOf(reader)})
    sendTo(bridged, SearchRequest(port), "127.0.0.1", SearchPort());
  EXPECT_TRUE(answered(reader, 2000));
  EXPECT_FALSE(answered(service, 300));
  EXPECT_FALSE(answered(bridged, 100));
  // A guest's search: a member answering from any port but the search port is not listed.
  std::atomic<bool> stop{false};
  ws::Socket fakeSearch = udp("10.88.0.79", SearchPort()), fakeOther = udp("10.88.0.79", 0);
  std::thread fake([&] {
    while (!stop) {
      if (!ws::api_WaitReadable(api, fakeSearch, 20)) continue;
      char buf[600];
      ws::SockAddrIn from{};
      int32_t len = 16;
      if (api.recvfrom(fakeSearch, buf, sizeof buf, 0, reinterpret_cast<ws::SockAddr*>(&from), &len) <= 0) continue;
      std::vector<uint8_t> reply = {'Q', 'V', 'D', 'R'};
      reply.resize(66, 7);
      std::memcpy(reply.data() + 20, &kApp, 16);  // the application id, as the host writes it
      const char name[] = "Fake";
      reply.insert(reply.end(), name, name + sizeof name);
      api.sendto(fakeOther, reinterpret_cast<const char*>(reply.data()), int32_t(reply.size()), 0,
                 reinterpret_cast<ws::SockAddr*>(&from), 16);
    }
  });
  Seen seen = Search(guest_, kEnumAll);
  stop = true;
  fake.join();
  EXPECT_EQ(seen.names, std::vector<std::string>{"Tiny (Anna host)"});
  for (ws::Socket u : {searcher, other, bridged, reader, service, fakeSearch, fakeOther}) api.closesocket(u);
}

TEST_F(DplayTest, MessagesArriveInOrderBothWaysAndOversizedOnesAreDiscarded) {
  Connect();
  char name[64];
  uint32_t size = sizeof name;
  ASSERT_EQ(guest_->GetPlayerName(kServerPlayer, name, &size), kOk);
  EXPECT_STREQ(name, "Anna");

  std::vector<uint8_t> big(10251);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  for (uint8_t i = 0; i < 20; ++i)
    ASSERT_EQ(host_->SendEx(kServerPlayer, guestId_, kSendGuaranteed | kSendAsync | kSendNoCompleteMessage, &i, 1, 0, 0,
                            nullptr, nullptr),
              kOk);
  ASSERT_EQ(
      host_->SendEx(kServerPlayer, guestId_, kSendGuaranteed, big.data(), uint32_t(big.size()), 0, 0, nullptr, nullptr),
      kOk);
  const uint8_t after = 0xAB;
  ASSERT_EQ(
      host_->SendEx(kServerPlayer, guestId_, kSendGuaranteed, big.data(), uint32_t(big.size()), 0, 0, nullptr, nullptr),
      kOk);
  ASSERT_EQ(host_->SendEx(kServerPlayer, guestId_, kSendGuaranteed, &after, 1, 0, 0, nullptr, nullptr), kOk);
  PlayerId from;
  std::vector<uint8_t> m;
  for (uint8_t i = 0; i < 20; ++i) {
    ASSERT_EQ(Next(guest_, from, m), kOk);
    EXPECT_EQ(from, kServerPlayer);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], i);
  }
  ASSERT_EQ(Next(guest_, from, m), kOk);
  EXPECT_EQ(m, big);
  // Larger than the buffer: discarded, and the next one still arrives.
  EXPECT_EQ(Next(guest_, from, m, 1000), kErrBufferTooSmall);
  ASSERT_EQ(Next(guest_, from, m), kOk);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0], after);

  const char hello[] = "hello server";
  ASSERT_EQ(guest_->SendEx(guestId_, kServerPlayer, kSendGuaranteed, hello, sizeof hello, 0, 0, nullptr, nullptr), kOk);
  ASSERT_EQ(Next(host_, from, m), kOk);
  EXPECT_EQ(from, guestId_);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.data())), hello);
  EXPECT_EQ(host_->SendEx(kServerPlayer, 0x7777, kSendGuaranteed, hello, 1, 0, 0, nullptr, nullptr), kErrInvalidPlayer);
}

TEST_F(DplayTest, LeavingGuestRaisesPlayerGoneAndClosedHostRaisesSessionLost) {
  Connect();
  ASSERT_EQ(guest_->Close(), kOk);
  PlayerId from;
  std::vector<uint8_t> m;
  ASSERT_EQ(Next(host_, from, m), kOk);
  EXPECT_EQ(from, kSystemSender);
  EXPECT_EQ(SysType(m), kSysDestroyPlayer);

  guest_->Release();
  guest_ = Make();
  auto addr = TcpAddress("");
  ASSERT_EQ(guest_->InitializeConnection(addr.data(), 0), kOk);
  Seen s = Search(guest_);
  ASSERT_EQ(s.sessions.size(), 1u);
  ASSERT_EQ(guest_->Open(&s.sessions[0], kOpenJoin), kOk);
  ASSERT_EQ(guest_->CreatePlayer(&guestId_, "Bert", 0), kOk);
  ASSERT_EQ(host_->Close(), kOk);
  ASSERT_EQ(Next(guest_, from, m), kOk);
  EXPECT_EQ(SysType(m), kSysSessionLost);
  const char x = 1;
  EXPECT_EQ(guest_->SendEx(guestId_, kServerPlayer, kSendGuaranteed, &x, 1, 0, 0, nullptr, nullptr),
            kErrConnectionLost);
  EXPECT_EQ(Next(guest_, from, m), kErrNoMessages);  // reported once
}

// A guest that joins by the wire format and then says nothing more is dropped by the keep-alive.
TEST(DplaySilence, SilentGuestIsDroppedAfterTheTimeout) {
  setenv("QV5_DPLAY_TIMEOUT_MS", "200", 1);
  PlayService* host = Make();
  auto addr = TcpAddress("");
  ASSERT_EQ(host->InitializeConnection(addr.data(), 0), kOk);
  SessionDesc d = Desc("Silent");
  ASSERT_EQ(host->Open(&d, kOpenCreate), kOk);
  unsetenv("QV5_DPLAY_TIMEOUT_MS");
  PlayerId id;
  ASSERT_EQ(host->CreatePlayer(&id, "Anna", kPlayerServer), kOk);

  Winsock w;
  ASSERT_TRUE(w.ok);
  ws::Api& api = w.api;
  // The search by hand: "QVDS", version 1, the application id, to the search port.
  ws::Socket u = api.socket(ws::kAfInet, ws::kSockDgram, ws::kIpProtoUdp);
  const std::vector<uint8_t> req = SearchRequest();
  ws::SockAddrIn to = ws::api_Addr(api, "127.0.0.1", SearchPort());
  ASSERT_EQ(api.sendto(u, reinterpret_cast<const char*>(req.data()), int32_t(req.size()), 0,
                       reinterpret_cast<ws::SockAddr*>(&to), 16),
            int32_t(req.size()));
  ASSERT_TRUE(ws::api_WaitReadable(api, u, 2000));
  uint8_t reply[600];
  int32_t n = api.recvfrom(u, reinterpret_cast<char*>(reply), sizeof reply, 0, nullptr, nullptr);
  ASSERT_GT(n, 66);
  ASSERT_EQ(std::memcmp(reply, "QVDR", 4), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(reply + 66), "Silent");
  uint16_t port = uint16_t(reply[64] | (reply[65] << 8));
  api.closesocket(u);

  ws::Socket t = api.socket(ws::kAfInet, ws::kSockStream, ws::kIpProtoTcp);
  ws::SockAddrIn hostAddr = ws::api_Addr(api, "127.0.0.1", port);
  ASSERT_EQ(api.connect(t, reinterpret_cast<ws::SockAddr*>(&hostAddr), 16), 0);
  const std::vector<uint8_t> instance(reply + 4, reply + 20);
  SendFrame(api, t, 1, 0, kServerPlayer, instance);                        // join
  SendFrame(api, t, 4, 0, kServerPlayer, {'S', 'i', 'l', 'e', 'n', 't'});  // make my player
  PlayerId from;
  std::vector<uint8_t> m;
  ASSERT_EQ(Next(host, from, m), kOk);
  EXPECT_EQ(SysType(m), kSysCreatePlayer);
  auto start = Clock::now();
  ASSERT_EQ(Next(host, from, m), kOk);  // nothing more is sent: the silence ends it
  EXPECT_EQ(SysType(m), kSysDestroyPlayer);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  api.closesocket(t);
  host->Release();
}

// A host by hand whose answer to the join waits as a resent segment on a lossy link would: the
// guest's link is not cut by the silence limit before the stream has carried anything, and a join
// nobody answers still ends.
TEST(DplaySilence, AJoinWhoseAnswerComesAfterTheSilenceLimitSucceeds) {
  struct Case {
    int answerAfterMs;  // -1: never
    int32_t open;
  };
  for (const Case c : {Case{1000, kOk}, Case{-1, kErrNoSession}}) {
    SCOPED_TRACE(c.answerAfterMs);
    Winsock w;
    ASSERT_TRUE(w.ok);
    ws::Api& api = w.api;
    ws::Socket search = api.socket(ws::kAfInet, ws::kSockDgram, ws::kIpProtoUdp);
    ws::Socket listen = api.socket(ws::kAfInet, ws::kSockStream, ws::kIpProtoTcp);
    ws::SockAddrIn any = ws::api_Addr(api, "0.0.0.0", SearchPort());
    ASSERT_EQ(api.bind(search, reinterpret_cast<ws::SockAddr*>(&any), 16), 0);
    any.port = 0;
    ASSERT_EQ(api.bind(listen, reinterpret_cast<ws::SockAddr*>(&any), 16), 0);
    ASSERT_EQ(api.listen(listen, 1), 0);
    ws::SockAddrIn bound{};
    int32_t boundLen = 16;
    ASSERT_EQ(api.getsockname(listen, reinterpret_cast<ws::SockAddr*>(&bound), &boundLen), 0);
    const uint16_t listenPort = api.ntohs(bound.port);

    PlayService* guest = Make();
    auto addr = TcpAddress("");
    ASSERT_EQ(guest->InitializeConnection(addr.data(), 0), kOk);

    // Answers the guest's search, then takes its connection and its join frame.
    std::atomic<bool> joinSeen{false}, done{false};
    std::thread fakeHost([&] {
      const Guid instance{0x0B5E55ED, 7, 9, {1, 1, 2, 3, 5, 8, 13, 21}};
      std::vector<uint8_t> reply = {'Q', 'V', 'D', 'R'};
      PutGuid(reply, instance);
      PutGuid(reply, kApp);
      for (uint32_t v : {uint32_t(kSessionClientServer | kSessionKeepAlive), 2u, 1u, 3u, 1u, 0u, 0u}) Put(reply, v, 4);
      Put(reply, listenPort, 2);
      for (char ch : std::string("Slow")) reply.push_back(uint8_t(ch));
      reply.push_back(0);
      if (!ws::api_WaitReadable(api, search, 5000)) return;
      uint8_t buf[256];
      ws::SockAddrIn from{};
      int32_t fromLen = 16;
      if (api.recvfrom(search, reinterpret_cast<char*>(buf), sizeof buf, 0, reinterpret_cast<ws::SockAddr*>(&from),
                       &fromLen) < 5)
        return;
      api.sendto(search, reinterpret_cast<const char*>(reply.data()), int32_t(reply.size()), 0,
                 reinterpret_cast<ws::SockAddr*>(&from), 16);
      if (!ws::api_WaitReadable(api, listen, 5000)) return;
      ws::Socket t = api.accept(listen, nullptr, nullptr);
      if (t == ws::kInvalidSocket) return;
      if (ws::api_WaitReadable(api, t, 5000) && api.recv(t, reinterpret_cast<char*>(buf), sizeof buf, 0) > 0)
        joinSeen = true;
      if (c.answerAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.answerAfterMs));
        SendFrame(api, t, 2, kServerPlayer, 0, {'A', 'n', 'n', 'a'});  // joined
      }
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the link held open
      api.closesocket(t);
    });

    setenv("QV5_DPLAY_TIMEOUT_MS", "400", 1);  // read when the session is opened
    const Seen seen = Search(guest);
    int32_t opened = kFail;
    const auto began = Clock::now();
    if (seen.sessions.size() == 1) opened = guest->Open(&seen.sessions[0], kOpenJoin);
    const auto took = Clock::now() - began;
    done = true;
    unsetenv("QV5_DPLAY_TIMEOUT_MS");
    EXPECT_EQ(seen.names, std::vector<std::string>{"Slow"});
    EXPECT_EQ(opened, c.open);
    EXPECT_GT(took, std::chrono::milliseconds(800));  // not ended by the silence limit
    guest->Release();
    fakeHost.join();
    EXPECT_TRUE(joinSeen);
    api.closesocket(search);
    api.closesocket(listen);
  }
}

}  // namespace

namespace {
// The game's transport over the stand-in: the providers it lists and the sessions it finds, with
// their indexes, kinds and host sides.
constexpr Guid kGameApp{0x66545400, 0xDEF6, 0x11D3, {0xA0, 0x9A, 0x00, 0xE0, 0x29, 0x19, 0x01, 0x6C}};

TEST(NetTransport, ListsTheUsableProvidersAndTheSessionsOfTheOwnKind) {
  dp_Create();
  ASSERT_TRUE(dp_EnumProviders());
  EXPECT_TRUE(dp_HasProvider(::kProviderTcpIp));
  EXPECT_TRUE(dp_HasProvider(::kProviderOwnProtocol));  // served by the TCP/IP provider
  EXPECT_FALSE(dp_HasProvider(::kProviderIpx));         // the plain socket library has no IPX
  EXPECT_FALSE(dp_HasProvider(::kProviderModem));

  // A host in this process (one search port per machine: one session).
  PlayService* host = Make();
  auto addr = TcpAddress("");
  ASSERT_EQ(host->InitializeConnection(addr.data(), 0), kOk);
  SessionDesc d = Desc("Bravo (Bert host)");
  d.application = kGameApp;
  d.user1 = 4;  // game kind code: a saved operation
  d.user2 = 1;  // the host plays side 1
  ASSERT_EQ(host->Open(&d, kOpenCreate), kOk);
  net_State()->connectionKind = ::kProviderTcpIp;
  ASSERT_TRUE(dp_InitializeConnection(::kProviderTcpIp));
  ASSERT_TRUE(dp_EnumSessions());
  ASSERT_EQ(dp_CountSessions(), 1);
  EXPECT_STREQ(dp_GetSessionName(0), "Bravo (Bert host)");
  EXPECT_EQ(dp_GetSessionKindCode(0), 4);
  EXPECT_EQ(dp_GetSessionHostSide(0), 1);
  EXPECT_EQ(dp_GetSessionName(1), nullptr);
  EXPECT_EQ(dp_GetSessionKindCode(1), -1);
  EXPECT_EQ(dp_GetSessionHostSide(-1), 255);

  // A session of the other protocol is not listed; with that protocol chosen it is.
  d.flags |= kSessionOwnProtocol;
  ASSERT_EQ(host->SetSessionDesc(&d, 0), kOk);
  ASSERT_TRUE(dp_EnumSessions());
  EXPECT_EQ(dp_CountSessions(), 0);
  net_State()->connectionKind = ::kProviderOwnProtocol;
  ASSERT_TRUE(dp_InitializeConnection(::kProviderOwnProtocol));  // a second initialisation makes a new object
  ASSERT_TRUE(dp_EnumSessions());
  EXPECT_EQ(dp_CountSessions(), 1);
  host->Release();
  dp_Release();
  net_ResetState();
}
}  // namespace
