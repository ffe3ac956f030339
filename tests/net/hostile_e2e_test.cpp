// A hostile peer against a host on its network screen: it floods the session's port with idle
// connections, joins and never sends its version, joins and sends a message no guest may send.
// The host refuses each in its event log and stays served: a real guest then joins, and the host
// notices it leaving. The hostile peer is the test process, on simulated host 241.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/lanbridge/lan_fixture.h"
#include "tests/net/game_copy.h"

namespace {
namespace fs = std::filesystem;
using gamecopy::Appears;
using gamecopy::Copy;
using gamecopy::Count;
using gamecopy::kWaitToNetworkScreen;
using Bytes = std::vector<uint8_t>;

constexpr const char* kHostAddr = "10.88.0.245";
// The session search's port: this test process's own (the programs it starts inherit it).
uint16_t SearchPort() {
  const char* v = std::getenv("QV5_DPLAY_SEARCH_PORT");
  return v ? uint16_t(std::atoi(v)) : uint16_t(47624);
}
// The session link's frames: u32 payload length, u8 kind, u32 sender, u32 addressee, payload.
enum : uint8_t { kJoin = 1, kJoined = 2, kNewPlayer = 4, kPlayerMade = 5, kData = 6, kKeepAlive = 7 };

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
Bytes Frame(uint8_t kind, const Bytes& payload) {
  Bytes f;
  Put32(f, uint32_t(payload.size()));
  f.push_back(kind);
  Put32(f, 0);
  Put32(f, 1);
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// A stream to the host's session port.
struct Conn {
  ws::Socket s = ws::kInvalidSocket;
  explicit Conn(uint16_t port) {
    const ws::Api& api = lantest::Sockets();
    s = api.socket(ws::kAfInet, ws::kSockStream, ws::kIpProtoTcp);
    ws::SockAddrIn a = ws::api_Addr(api, kHostAddr, port);
    if (api.connect(s, reinterpret_cast<ws::SockAddr*>(&a), 16) != 0) Close();
  }
  ~Conn() { Close(); }
  void Close() {
    if (s != ws::kInvalidSocket) lantest::Sockets().closesocket(s);
    s = ws::kInvalidSocket;
  }
  bool Send(const Bytes& b) {
    return s != ws::kInvalidSocket && lantest::Sockets().send(s, reinterpret_cast<const char*>(b.data()),
                                                              int32_t(b.size()), 0) == int32_t(b.size());
  }
  // The kind of the next frame within the time; 0 when none came, -1 when the host closed.
  // Frames arrive several to a read: what follows the frame taken waits here for the next call.
  int NextKind(int timeoutMs) {
    const ws::Api& api = lantest::Sockets();
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
         std::chrono::steady_clock::now() < end;) {
      if (got.size() >= 13 && got.size() >= 13 + size_t(got[0] | got[1] << 8)) {
        const int kind = got[4];
        got.erase(got.begin(), got.begin() + 13 + (got[0] | got[1] << 8));
        return kind;
      }
      if (!ws::api_WaitReadable(api, s, 50)) continue;
      char buf[512];
      const int32_t n = api.recv(s, buf, sizeof buf, 0);
      if (n <= 0) return -1;
      got.insert(got.end(), buf, buf + n);
    }
    return 0;
  }
  // The kind of the next frame other than the host's keep-alives.
  int NextKindPastKeepAlives(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int kind = kKeepAlive;
    while (kind == kKeepAlive && std::chrono::steady_clock::now() < end)
      kind = NextKind(
          int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count()) +
          1);
    return kind == kKeepAlive ? 0 : kind;
  }
  Bytes got;
  // True once the host has closed the stream within the time.
  bool ClosedWithin(int timeoutMs) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
         std::chrono::steady_clock::now() < end;)
      if (NextKind(200) == -1) return true;
    return false;
  }
};

// Sends a keep-alive on each of the streams every 500 ms while it lives, as a peer that is there.
struct KeepingAlive {
  std::atomic<bool> stop{false};
  std::thread thread;
  explicit KeepingAlive(const std::vector<Conn*>& conns)
      : thread([this, conns] {
          while (!stop)
            for (Conn* c : conns) {
              c->Send(Frame(kKeepAlive, {}));
              if (c == conns.back()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        }) {}
  ~KeepingAlive() {
    stop = true;
    thread.join();
  }
};

TEST(HostileE2e, IdleFloodsASilentGuestAndBadMessagesAreRefusedAndARealGuestIsStillServed) {
  const gamecopy::Scratch scratch("hostile");
  const std::string pid = std::to_string(getpid());
  const std::string lost = "box [Question] The connection to the other player has been lost. -> 1";
  Copy host(scratch.path, "host", std::string(kWaitToNetworkScreen) + "2000 click 350 94\n2010 wait net state 2\n");
  Copy guest(scratch.path, "guest",
             std::string(kWaitToNetworkScreen) +
                 "2000 click 350 162\n2010 wait net sessions 1\n2500 click 350 128\n2510 wait net state 2\n"
                 "3000 quit\n");
  lantest::Program h({host.program.string()}, 245, (host.dir / "out.txt").string(), host.Env("hostile-host-" + pid),
                     host.dir.string());
  ASSERT_TRUE(Appears(host.log, "net state 2", 120000)) << lantest::ReadFile(host.log);

  // The session's answer to a search: its instance and its port.
  lantest::RawPeer searcher;
  ASSERT_TRUE(searcher.Ok());
  Bytes search = {'Q', 'V', 'D', 'S', 1};
  Put32(search, 0x66545400);
  for (uint8_t b : {0xF6, 0xDE, 0xD3, 0x11, 0xA0, 0x9A, 0x00, 0xE0, 0x29, 0x19, 0x01, 0x6C}) search.push_back(b);
  Bytes reply;
  for (int i = 0; i < 20 && reply.size() < 67; ++i) {
    searcher.SendTo(search, SearchPort(), kHostAddr);
    reply = searcher.Receive(500);
  }
  ASSERT_GE(reply.size(), 67u);
  const Bytes instance(reply.begin() + 4, reply.begin() + 20);
  const uint16_t port = uint16_t(reply[64] | reply[65] << 8);

  // 70 connections that only send keep-alives, held open while the rest goes on.
  std::vector<std::unique_ptr<Conn>> idle;
  std::vector<Conn*> idleConns;
  for (int i = 0; i < 70; ++i) {
    idle.push_back(std::make_unique<Conn>(port));
    idleConns.push_back(idle.back().get());
  }
  KeepingAlive idling(idleConns);
  EXPECT_TRUE(
      Appears(host.log, "session refused a connection from 10.88.0.241: too many connections waiting to join", 20000))
      << lantest::ReadFile(host.log);
  EXPECT_TRUE(Appears(host.log, "session closed a connection from 10.88.0.241: no player made in time", 30000));

  // A guest that joins, makes its player and never sends its version; then one that sends a
  // message with an id no guest sends.
  struct Attack {
    const char* name;
    Bytes after;
    const char* refusal;
  };
  Bytes bad = {0x77, 0x77, 0, 0, 1, 2, 3, 4};
  const Attack attacks[] = {{"silent", {}, "net refused the guest: no version within 10 s"},
                            {"bad message", Frame(kData, bad), "net refused the guest: a message it cannot send"}};
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.name);
    Conn c(port);
    ASSERT_TRUE(c.Send(Frame(kJoin, instance)));
    ASSERT_EQ(c.NextKindPastKeepAlives(10000), kJoined);
    ASSERT_TRUE(c.Send(Frame(kNewPlayer, {'M', 'a', 'l'})));
    int kind = 0;
    for (int i = 0; i < 5 && kind != kPlayerMade && kind != -1; ++i) kind = c.NextKindPastKeepAlives(2000);
    ASSERT_EQ(kind, kPlayerMade);
    KeepingAlive there({&c});
    if (!a.after.empty()) {
      ASSERT_TRUE(c.Send(a.after));
    }
    EXPECT_TRUE(Appears(host.log, a.refusal, 30000)) << lantest::ReadFile(host.log);
    EXPECT_TRUE(c.ClosedWithin(10000));
  }
  EXPECT_EQ(Count(lantest::ReadFile(host.log), lost), 2u) << lantest::ReadFile(host.log);

  // A real guest finds the session, joins and leaves; the host notices it leaving.
  lantest::Program g({guest.program.string()}, 246, (guest.dir / "out.txt").string(), guest.Env("hostile-guest-" + pid),
                     guest.dir.string());
  EXPECT_EQ(g.Wait(120000), 0) << lantest::ReadFile(guest.log);
  EXPECT_NE(lantest::ReadFile(guest.log).find("net state 2"), std::string::npos) << lantest::ReadFile(guest.log);
  EXPECT_TRUE([&] {
    for (int i = 0; i < 200; ++i) {
      if (Count(lantest::ReadFile(host.log), lost) == 3) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }()) << lantest::ReadFile(host.log);
  EXPECT_EQ(h.Wait(0), -1) << "the host ended";  // still running: no crash
}

}  // namespace
