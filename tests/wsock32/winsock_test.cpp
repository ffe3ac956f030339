// The platform socket library stand-in: start-up rules, IPv4 only, datagram sizes, readiness,
// address texts and the simulated host the tests run as.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/loader/loader.h"
#include "platform/winsock/ws_api.h"
#include "tests/lanbridge/lan_fixture.h"

using namespace lantest;

namespace {

// Gives the caller a table of its own on the platform library, apart from the one Sockets()
// returns. The result of the open is dropped, so the caller has to check module before calling
// through the table, and closes it when done.
ws::Api OpenReal() {
  ws::Api a;
  ws::api_OpenPath(a, SystemDir() + "/wsock32.dll");
  return a;
}

TEST(SocketLibrary, StartUpRulesAndIpxRefused) {
  ws::Api a = OpenReal();
  ASSERT_NE(a.module, nullptr);
  // The library is one per process: the starts of the tests before are undone here and made again
  // at the end, so that this test sees it unstarted whatever ran first.
  int earlier = 0;
  while (earlier < 1000 && a.WSACleanup() == 0) ++earlier;
  // Runs on every way out of the test, a failed ASSERT included. If the loop above undid three
  // starts, three are made again here, and the library is closed last because the starts go
  // through its table. It is declared after a, so it is destroyed while a still exists.
  struct Restart {
    ws::Api& a;
    int n;
    ~Restart() {
      ws::WsaData d{};
      for (int i = 0; i < n; ++i) a.WSAStartup(ws::MakeWord(1, 1), &d);
      ws::api_Close(a);
    }
  } restart{a, earlier};
  EXPECT_EQ(a.socket(ws::kAfInet, ws::kSockDgram, 0), ws::kInvalidSocket);  // not started yet
  EXPECT_EQ(a.WSAGetLastError(), ws::kWsaNotInitialised);
  // With no start left to undo, a cleanup is itself an error; the counting loop above relies on
  // this to stop.
  EXPECT_EQ(a.WSACleanup(), -1);
  ws::WsaData d{};
  // Two refused starts: a version below 1.1, and a null result structure.
  EXPECT_EQ(a.WSAStartup(ws::MakeWord(1, 0), &d), ws::kWsaVerNotSupported);
  EXPECT_EQ(a.WSAStartup(ws::MakeWord(1, 1), nullptr), ws::kWsaEfault);
  // A request for more than the library offers succeeds, and the structure then carries the
  // version granted: 2.2 asked, 1.1 given.
  ASSERT_EQ(a.WSAStartup(ws::MakeWord(2, 2), &d), 0);
  EXPECT_EQ(d.version, ws::MakeWord(1, 1));
  // No IPX protocol on this machine.
  EXPECT_EQ(a.socket(ws::kAfIpx, ws::kSockDgram, ws::kNsProtoIpx), ws::kInvalidSocket);
  EXPECT_EQ(a.WSAGetLastError(), ws::kWsaEafnosupport);
  ws::Socket s = a.socket(ws::kAfInet, ws::kSockDgram, 0);
  ASSERT_NE(s, ws::kInvalidSocket);
  // The socket here is a good IPv4 one, so the refusal comes from the address family alone.
  ws::SockAddrIpx ipx{};
  ipx.family = ws::kAfIpx;
  EXPECT_EQ(a.bind(s, reinterpret_cast<ws::SockAddr*>(&ipx), int32_t(sizeof ipx)), -1);
  EXPECT_EQ(a.WSAGetLastError(), ws::kWsaEafnosupport);
  // The length goes in as the size of v, which is four bytes.
  int32_t v = 0, len = 4;
  EXPECT_EQ(a.getsockopt(s, ws::kSolSocket, ws::kSoType, reinterpret_cast<char*>(&v), &len), 0);
  EXPECT_EQ(v, ws::kSockDgram);
  EXPECT_EQ(a.getsockopt(s, ws::kNsProtoIpx, ws::kIpxAddress, reinterpret_cast<char*>(&v), &len), -1);
  EXPECT_EQ(a.WSAGetLastError(), ws::kWsaEnoprotoopt);
  EXPECT_EQ(a.closesocket(s), 0);
  // The first close gave the handle up, so closing it again reports that it is no socket.
  EXPECT_EQ(a.closesocket(s), -1);
  EXPECT_EQ(a.WSAGetLastError(), ws::kWsaEnotsock);
  EXPECT_EQ(a.WSACleanup(), 0);
}

TEST(SocketLibrary, DatagramsReadinessAndTheSimulatedHost) {
  const ws::Api& a = Sockets();
  RawPeer rx(0), tx(0);
  ws::FdSet set{};
  set.count = 1;
  set.array[0] = rx.s;
  // A zero timeout makes select poll: it returns at once with no socket ready.
  ws::Timeval zero{0, 0};
  EXPECT_EQ(a.select(0, &set, nullptr, nullptr, &zero), 0);
  tx.SendTo(std::vector<uint8_t>(100, 7), rx.port);
  // select leaves just the ready sockets in the set, so after the empty poll it has to be filled
  // again.
  set.count = 1;
  set.array[0] = rx.s;
  // One second is the upper bound; select returns as soon as the datagram is there.
  ws::Timeval second{1, 0};
  EXPECT_EQ(a.select(0, &set, nullptr, nullptr, &second), 1);
  EXPECT_EQ(a.WSAFDIsSet(rx.s, &set), 1);
  // A datagram longer than the buffer is an error, not a silent cut.
  char small[50];
  ws::SockAddrIn from{};
  // The capacity of from in bytes, the size of an IPv4 socket address.
  int32_t fl = 16;
  EXPECT_EQ(a.recvfrom(rx.s, small, 50, 0, reinterpret_cast<ws::SockAddr*>(&from), &fl), -1);
  EXPECT_EQ(a.WSAGetLastError(), ws::kWsaEmsgsize);
  // This process is host 221: its name, its address, and its own datagrams from the loopback.
  EXPECT_EQ(from.addr, a.inet_addr("127.0.0.1"));
  // The address structure holds the port in network order while RawPeer keeps it in host order,
  // hence the swap.
  EXPECT_EQ(from.port, a.htons(tx.port));
  char name[64];
  ASSERT_EQ(a.gethostname(name, 64), 0);
  EXPECT_STREQ(name, "qv5host-221");
  ws::HostEnt* he = a.gethostbyname(name);
  ASSERT_NE(he, nullptr);
  uint32_t addr;
  // The list entry points at four raw address bytes, so they are copied rather than read through a
  // cast pointer.
  std::memcpy(&addr, he->addr_list[0], 4);
  EXPECT_STREQ(a.inet_ntoa(addr), "10.88.0.221");
  // A null entry ends the list, so the host has exactly one address.
  EXPECT_EQ(he->addr_list[1], nullptr);
  // The name has 11 characters and needs 12 bytes with its terminator, so five are too few.
  EXPECT_EQ(a.gethostname(name, 5), -1);
  EXPECT_EQ(a.WSAGetLastError(), ws::kWsaEfault);
}

TEST(SocketLibrary, ByteOrderAndAddressTexts) {
  const ws::Api& a = Sockets();
  // The expected values hold for a little-endian machine, where host and network order differ.
  EXPECT_EQ(a.htons(0x1234), 0x3412);
  EXPECT_EQ(a.ntohl(0x12345678u), 0x78563412u);
  struct Case {
    const char* text;
    uint32_t addr;
  } cases[] = {
      {"1.2.3.4", 0x04030201u}, {"255.255.255.255", 0xFFFFFFFFu}, {"bad", ws::kInaddrNone}, {"", ws::kInaddrNone}};
  for (const Case& c : cases) EXPECT_EQ(a.inet_addr(c.text), c.addr) << c.text;
  EXPECT_EQ(a.inet_addr(nullptr), ws::kInaddrNone);
  EXPECT_STREQ(a.inet_ntoa(0x04030201u), "1.2.3.4");
  // These two are fetched by name from the loaded module, and the names carry no A or W ending.
  auto toText = reinterpret_cast<ws::AddressToStringFn>(pf::ldr_Entry(a.module, "WSAAddressToString"));
  auto fromText = reinterpret_cast<ws::StringToAddressFn>(pf::ldr_Entry(a.module, "WSAStringToAddress"));
  ASSERT_NE(toText, nullptr);
  ASSERT_NE(fromText, nullptr);
  char text[] = "10.1.2.3:40070";
  ws::SockAddrIn in{};
  int32_t len = 16;
  ASSERT_EQ(fromText(text, ws::kAfInet, nullptr, reinterpret_cast<ws::SockAddr*>(&in), &len), 0);
  EXPECT_EQ(in.port, a.htons(40070));
  char out[32];
  uint32_t outLen = 5;
  // The text has 14 characters and its terminator makes 15. The call fails but stores that size in
  // outLen, so a caller can retry with a large enough buffer.
  EXPECT_EQ(toText(reinterpret_cast<ws::SockAddr*>(&in), 16, nullptr, out, &outLen), -1);  // too small
  EXPECT_EQ(outLen, 15u);
  // The failed call overwrote outLen, so the true capacity is set again.
  outLen = sizeof out;
  ASSERT_EQ(toText(reinterpret_cast<ws::SockAddr*>(&in), 16, nullptr, out, &outLen), 0);
  EXPECT_STREQ(out, "10.1.2.3:40070");
  // The port exceeds 65535, the largest a 16-bit port can hold, so the whole text is refused.
  char bad[] = "10.1.2.3:99999";
  EXPECT_EQ(fromText(bad, ws::kAfInet, nullptr, reinterpret_cast<ws::SockAddr*>(&in), &len), -1);
}

// One thread plays both ends. That works because the client connects without blocking and the
// listener's queue takes the connection before accept is called.
TEST(SocketLibrary, StreamConnectionOnTheLoopback) {
  const ws::Api& a = Sockets();
  ws::Socket listener = a.socket(ws::kAfInet, ws::kSockStream, 0);
  // Port 0 lets the system choose a free port; getsockname below reads the choice so that the
  // client knows where to connect.
  ws::SockAddrIn at = ws::api_Addr(a, "127.0.0.1", 0);
  ASSERT_EQ(a.bind(listener, reinterpret_cast<ws::SockAddr*>(&at), 16), 0);
  ASSERT_EQ(a.listen(listener, 4), 0);
  ws::SockAddrIn named{};
  int32_t len = 16;
  ASSERT_EQ(a.getsockname(listener, reinterpret_cast<ws::SockAddr*>(&named), &len), 0);

  ws::Socket client = a.socket(ws::kAfInet, ws::kSockStream, 0);
  // Non-blocking mode must be set before connect, and it also keeps the last recv on the client
  // from waiting for ever.
  uint32_t on = 1;
  ASSERT_EQ(a.ioctlsocket(client, ws::kFionbio, &on), 0);
  int32_t rc = a.connect(client, reinterpret_cast<ws::SockAddr*>(&named), 16);
  if (rc != 0) {
    EXPECT_EQ(a.WSAGetLastError(), ws::kWsaEwouldblock);  // a non-blocking connect is under way
  }
  // A connecting socket turns writable once the connection is made.
  ws::FdSet writable{};
  writable.count = 1;
  writable.array[0] = client;
  ws::Timeval second{1, 0};
  EXPECT_EQ(a.select(0, nullptr, &writable, nullptr, &second), 1);
  // Starting at -1 shows that the zero checked below was written by the call; zero means the
  // connect succeeded.
  int32_t error = -1, el = 4;
  EXPECT_EQ(a.getsockopt(client, ws::kSolSocket, ws::kSoError, reinterpret_cast<char*>(&error), &el), 0);
  EXPECT_EQ(error, 0);

  ws::SockAddrIn from{};
  int32_t fl = 16;
  ws::Socket server = a.accept(listener, reinterpret_cast<ws::SockAddr*>(&from), &fl);
  ASSERT_NE(server, ws::kInvalidSocket);
  EXPECT_EQ(from.addr, a.inet_addr("127.0.0.1"));
  // The client's port is seen three ways, by its own name, by the server's peer name and by
  // accept, and all must agree.
  ws::SockAddrIn clientName{}, peer{};
  int32_t cl = 16, pl = 16;
  ASSERT_EQ(a.getsockname(client, reinterpret_cast<ws::SockAddr*>(&clientName), &cl), 0);
  ASSERT_EQ(a.getpeername(server, reinterpret_cast<ws::SockAddr*>(&peer), &pl), 0);
  EXPECT_EQ(peer.port, clientName.port);
  EXPECT_EQ(peer.port, from.port);

  EXPECT_EQ(a.send(client, "hello", 5, 0), 5);
  // Sent bytes need not have arrived yet, so the test waits before asking how many are there.
  ASSERT_TRUE(ws::api_WaitReadable(a, server, 1000));
  uint32_t waiting = 0;
  EXPECT_EQ(a.ioctlsocket(server, ws::kFionread, &waiting), 0);
  EXPECT_EQ(waiting, 5u);
  char buf[16];
  EXPECT_EQ(a.recv(server, buf, sizeof buf, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(a.shutdown(client, ws::kSdSend), 0);
  // The end of the client's sending makes the server readable too, and recv then returns 0 instead
  // of data.
  ASSERT_TRUE(ws::api_WaitReadable(a, server, 1000));
  EXPECT_EQ(a.recv(server, buf, sizeof buf, 0), 0);  // orderly end
  // The client shut its sending side only. It can still receive, but the server has sent nothing,
  // so the non-blocking call reports that it would block.
  EXPECT_EQ(a.recv(client, buf, sizeof buf, 0), -1);
  EXPECT_EQ(a.WSAGetLastError(), ws::kWsaEwouldblock);
  for (ws::Socket s : {server, client, listener}) EXPECT_EQ(a.closesocket(s), 0);
}

}  // namespace
