// The socket interposer loaded as "wsock32.dll" from a game folder: its export directory, the
// logging bridge, forwarding and its failures, and the IPX conversions against the real library.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lanbridge/launcher_header.h"
#include "platform/loader/loader.h"
#include "platform/winsock/ws_api.h"
#include "tests/lanbridge/lan_fixture.h"

using namespace lantest;
namespace fs = std::filesystem;

namespace {

// The folder that holds one subfolder for each variant of the logging library, such as full and
// noerr. QV5_FAKE_LOG_DIR has to be set in the environment before a test asks for a variant.
std::string FakeLogDir() { return std::getenv("QV5_FAKE_LOG_DIR"); }

// The interposer copied into a folder of its own under a name, with a logging library or none.
struct Interposer {
  fs::path dir;
  // Owned here, and null once unloaded; entries fetched from it must not be called after that.
  pf::Module* module = nullptr;
  // The test's own handle on the logging library, null when the test runs without one. It outlives
  // the interposer, so lines written during unloading can still be read.
  pf::Module* log = nullptr;
  // Both files are copied before the interposer is opened, so that the logging library already
  // lies beside it when it loads. The file name matters: the interposer puts it in its log lines
  // and looks for a real library of the same name. An empty logVariant leaves the logging library
  // out.
  Interposer(const std::string& name, const std::string& logVariant) {
    dir = MakeTempDir("tqws");
    fs::copy_file(LanDir() + "/tqws.dll", dir / name);
    if (!logVariant.empty()) fs::copy_file(FakeLogDir() + "/" + logVariant + "/LOGVANE.DLL", dir / "LOGVANE.DLL");
    module = pf::ldr_OpenPath((dir / name).string());
    if (!logVariant.empty()) log = pf::ldr_OpenPath((dir / "LOGVANE.DLL").string());
  }
  // The interposer goes first, because its shutdown still writes to the logging library.
  ~Interposer() {
    Unload();
    if (log) pf::ldr_Close(log);
  }
  // Tests call this early to see what the shutdown logs. Clearing the pointer lets the destructor
  // call it again without closing the module twice.
  void Unload() {
    if (module) pf::ldr_Close(module);
    module = nullptr;
  }
  // The cast is unchecked, so F must be the entry's true signature. A name that is not exported
  // gives null.
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(pf::ldr_Entry(module, name));
  }
  // Reaches the entries through which the logging library tells what was done to it. Use it only
  // when a log variant was given, since log is null otherwise.
  template <typename F>
  F Fake(const char* name) const {
    return reinterpret_cast<F>(pf::ldr_Entry(log, name));
  }
  // The text is copied into a string, so a caller's copy does not change as more is logged.
  std::string Log() const { return log ? Fake<const char* (*)()>("FakeLogText")() : ""; }
  void ClearLog() const { Fake<void (*)()>("FakeLogClear")(); }
  // Counts places where the text occurs, not whole lines. The search resumes one character after a
  // hit, so overlapping hits count: "aa" occurs twice in "aaa". Callers end the text with a
  // newline to pin the end of the line, and begin it with the level when that matters too.
  int Count(const std::string& line) const {
    std::string text = Log();
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }
};

// The interposer's entries as the game calls them.
struct Calls {
  // Filled in part: tests may call through it just the entries assigned in the constructor and
  // fetch others with Get.
  ws::Api api;
  // The Interposer must outlive this object, since the pointers lead into its module. The start at
  // the end is needed because sockets are refused until the library has been started.
  explicit Calls(const Interposer& i) {
    // The Interposer owns the module, so this table claims none.
    api.module = nullptr;
    api.socket = i.Get<ws::SocketFn>("socket");
    api.bind = i.Get<ws::BindFn>("bind");
    api.closesocket = i.Get<ws::CloseSocketFn>("closesocket");
    api.getsockname = i.Get<ws::GetSockNameFn>("getsockname");
    api.getsockopt = i.Get<ws::GetSockOptFn>("getsockopt");
    api.setsockopt = i.Get<ws::SetSockOptFn>("setsockopt");
    api.sendto = i.Get<ws::SendToFn>("sendto");
    api.recvfrom = i.Get<ws::RecvFromFn>("recvfrom");
    api.WSARecvFrom = i.Get<ws::WsaRecvFromFn>("WSARecvFrom");
    api.WSAStartup = i.Get<ws::StartupFn>("WSAStartup");
    api.WSAGetLastError = i.Get<ws::GetLastErrorFn>("WSAGetLastError");
    api.htons = i.Get<ws::HtonsFn>("htons");
    api.inet_addr = i.Get<ws::InetAddrFn>("inet_addr");
    ws::WsaData d{};
    api.WSAStartup(ws::MakeWord(1, 1), &d);
  }
  ws::Socket IpxSocket() { return api.socket(ws::kAfIpx, ws::kSockDgram, ws::kNsProtoIpx); }
  // Asks for the type of the socket that really lies behind the handle. If the call fails, the
  // result stays 0.
  int SocketType(ws::Socket s) {
    int32_t v = 0, len = 4;
    api.getsockopt(s, ws::kSolSocket, ws::kSoType, reinterpret_cast<char*>(&v), &len);
    return v;
  }
  // The name the interposer reports: its family and length tell whether the socket is converted.
  int32_t NameLength(ws::Socket s, ws::SockAddrIpx* ipx = nullptr) {
    // Sixteen bytes hold either form of name: 14 are reported for IPX and 16 for IPv4. A failed
    // call gives -1, for instance for a socket with no name yet. What is copied to ipx makes sense
    // as an IPX address only when 14 comes back.
    uint8_t buf[16] = {};
    int32_t len = 16;
    if (api.getsockname(s, reinterpret_cast<ws::SockAddr*>(buf), &len) != 0) return -1;
    if (ipx) std::memcpy(ipx, buf, sizeof *ipx);
    return len;
  }
};

// Builds an address from its node bytes and the two socket bytes in the order they lie in memory;
// the remaining fields stay zero.
ws::SockAddrIpx Ipx(const uint8_t node[6], uint8_t s0, uint8_t s1) {
  ws::SockAddrIpx a{};
  a.family = ws::kAfIpx;
  std::memcpy(a.nodenum, node, 6);
  uint8_t sock[2] = {s0, s1};
  std::memcpy(&a.socket, sock, 2);
  return a;
}
// Two bytes read in memory order. On a little-endian machine Raw(0x86, 0x9C) is 0x9C86, which is
// 40070, the port number that recurs in the tests below.
uint16_t Raw(uint8_t b0, uint8_t b1) {
  uint8_t b[2] = {b0, b1};
  uint16_t v;
  std::memcpy(&v, b, 2);
  return v;
}

TEST(Interposer, ExportDirectoryHasItsNamesAndOrdinals) {
  // Without a logging library beside it the interposer must still load and export everything.
  Interposer i("wsock32.dll", "");
  ASSERT_NE(i.module, nullptr);
  const char* names[] = {"accept",
                         "bind",
                         "closesocket",
                         "connect",
                         "getpeername",
                         "getsockname",
                         "getsockopt",
                         "htonl",
                         "htons",
                         "inet_addr",
                         "inet_ntoa",
                         "ioctlsocket",
                         "listen",
                         "ntohl",
                         "ntohs",
                         "recv",
                         "recvfrom",
                         "select",
                         "send",
                         "sendto",
                         "setsockopt",
                         "shutdown",
                         "socket",
                         "WSAAddressToStringA",
                         "WSAAddressToStringW",
                         "WSAIoctl",
                         "gethostbyaddr",
                         "gethostbyname",
                         "getprotobyname",
                         "getprotobynumber",
                         "getservbyname",
                         "getservbyport",
                         "gethostname",
                         "WSARecv",
                         "WSARecvFrom",
                         "WSAStringToAddressA",
                         "WSAStringToAddressW",
                         "WSAAsyncSelect",
                         "WSAAsyncGetHostByAddr",
                         "WSAAsyncGetHostByName",
                         "WSAAsyncGetProtoByNumber",
                         "WSAAsyncGetProtoByName",
                         "WSAAsyncGetServByPort",
                         "WSAAsyncGetServByName",
                         "WSACancelAsyncRequest",
                         "WSASetBlockingHook",
                         "WSAUnhookBlockingHook",
                         "WSAGetLastError",
                         "WSASetLastError",
                         "WSACancelBlockingCall",
                         "WSAIsBlocking",
                         "WSAStartup",
                         "WSACleanup",
                         "__WSAFDIsSet",
                         "SetBroadcastCallback",
                         "RecvBroadcastMsg",
                         "EnumProtocolsA",
                         "EnumProtocolsW",
                         "AcceptEx"};
  // Holds distinct addresses, so names that share an entry count once.
  std::set<void*> entries;
  for (const char* n : names) {
    void* p = pf::ldr_Entry(i.module, n);
    ASSERT_NE(p, nullptr) << n;
    entries.insert(p);
  }
  // Guards the list itself: 59 names less one for each of the three shared pairs leaves 56.
  EXPECT_EQ(std::size(names), 59u);
  EXPECT_EQ(entries.size(), 56u);  // the three A/W pairs share one entry each
  // Programs may import by number instead of by name, so both ways have to reach the same entry.
  EXPECT_EQ(pf::ldr_EntryByOrdinal(i.module, 23), pf::ldr_Entry(i.module, "socket"));
  EXPECT_EQ(pf::ldr_EntryByOrdinal(i.module, 28), pf::ldr_Entry(i.module, "WSAAddressToStringA"));
  EXPECT_EQ(pf::ldr_EntryByOrdinal(i.module, 151), pf::ldr_Entry(i.module, "__WSAFDIsSet"));
  EXPECT_EQ(pf::ldr_EntryByOrdinal(i.module, 1112), pf::ldr_Entry(i.module, "EnumProtocolsA"));
  // Numbers inside the range but not in use must give nothing, rather than a neighbour's entry.
  for (int gap : {24, 25, 26, 29, 49, 58, 66, 68, 117, 152, 702})
    EXPECT_EQ(pf::ldr_EntryByOrdinal(i.module, gap), nullptr) << gap;
  // The platform library does export this name without an ending; the interposer has it only with
  // A or W.
  EXPECT_EQ(pf::ldr_Entry(i.module, "WSAAddressToString"), nullptr);
}

TEST(Interposer, LogsThroughTheLoggingLibrary) {
  Interposer i("wsock32.dll", "full");
  ASSERT_NE(i.log, nullptr);
  // Loading the interposer has already started the logging library, before any socket call.
  EXPECT_EQ(i.Fake<int (*)()>("FakeLogInits")(), 1);
  // The level, the module name and the file pattern handed over at the start, joined by bars.
  EXPECT_STREQ(i.Fake<const char* (*)()>("FakeLogInit")(), "2000|wsock32.dll|%logdir%\\wsock32.dll-%rotate%.log");
  auto htons = i.Get<ws::HtonsFn>("htons");
  EXPECT_EQ(htons(0x1234), 0x3412);
  EXPECT_EQ(htons(8), 0x0800);
  // The text begins at the bar, so the level of this line is left open.
  EXPECT_EQ(i.Count("|[wsock32.dll] Successfully loaded (" + SystemDir() + "/wsock32.dll)\n"), 1);
  // One call writes two lines, the first with the argument and the second with the result. For 8
  // the swap gives 0x0800, which is 2048 in decimal.
  EXPECT_EQ(i.Count("2000|[wsock32.dll] mp_htons(8)\n"), 1);
  EXPECT_EQ(i.Count("2000|[wsock32.dll] lp_htons(8) returned 2048\n"), 1);
  // A value with a percent sign shows unchanged; a long line is cut at 259 characters.
  i.Get<ws::InetAddrFn>("inet_addr")("a%sb%n");
  EXPECT_EQ(i.Count("[wsock32.dll] mp_inet_addr(a%sb%n)\n"), 1);
  // Longer than a whole log line may be, so the cut is certain to fall inside the name.
  std::string longName(400, 'h');
  i.Get<ws::InetAddrFn>("inet_addr")(longName.c_str());
  // The text before the name takes 27 characters, so 232 of the 400 letters survive and the
  // closing bracket is lost. The level in front is not part of the 259.
  std::string cut = "[wsock32.dll] mp_inet_addr(" + longName;
  cut.resize(259);
  EXPECT_EQ(i.Count("2000|" + cut + "\n"), 1);
  // The shutdown line is written while the interposer unloads, so it can be checked only after
  // this.
  i.Unload();
  EXPECT_EQ(i.Count("1000|[wsock32.dll] Shutting down...\n"), 1);
  EXPECT_EQ(i.Fake<int (*)()>("FakeLogShutdowns")(), 1);
}

TEST(Interposer, LoggingLibraryLackingAnEntryIsNeverStarted) {
  // This variant lacks an entry the interposer wants. It must then leave the logging library alone
  // altogether and go on forwarding calls.
  Interposer i("wsock32.dll", "noerr");
  ASSERT_NE(i.log, nullptr);
  EXPECT_EQ(i.Get<ws::HtonsFn>("htons")(1), 0x0100);
  // Unloading before the checks shows that a library that was not started is not shut down either.
  i.Unload();
  EXPECT_EQ(i.Fake<int (*)()>("FakeLogInits")(), 0);
  EXPECT_EQ(i.Fake<int (*)()>("FakeLogShutdowns")(), 0);
  EXPECT_EQ(i.Log(), "");
}

TEST(Interposer, MissingRealLibraryGivesEachFailureValue) {
  // Installed under another name, the interposer looks for a real library of that name.
  Interposer i("other.dll", "full");
  ASSERT_NE(i.module, nullptr);
  // Without a real htons the argument comes back unswapped.
  EXPECT_EQ(i.Get<ws::HtonsFn>("htons")(0x1234), 0x1234);
  EXPECT_EQ(i.Get<ws::InetAddrFn>("inet_addr")("1.2.3.4"), 0xFFFFFFFFu);
  ws::WsaData d{};
  EXPECT_EQ(i.Get<ws::StartupFn>("WSAStartup")(ws::MakeWord(1, 1), &d), ws::kWsaSysNotReady);
  EXPECT_EQ(i.Get<ws::SocketFn>("socket")(ws::kAfIpx, ws::kSockDgram, ws::kNsProtoIpx), ws::kInvalidSocket);
  // These two give 0 and need no real library, so they add nothing to the count of failed loads
  // below.
  EXPECT_EQ(i.Get<int32_t (*)(void*)>("SetBroadcastCallback")(nullptr), 0);
  EXPECT_EQ(i.Get<int32_t (*)()>("RecvBroadcastMsg")(), 0);
  // One line for each of the four forwarded calls above: htons, inet_addr, WSAStartup and socket.
  // Error 126 is the platform's code for a module that was not found.
  EXPECT_EQ(i.Count("100|[other.dll] Unable to load winsock (" + SystemDir() + "/other.dll) GetLastError:126\n"), 4);
  // A failed load is followed by a line that names the entry; its wording differs between htons
  // and WSAStartup.
  EXPECT_EQ(i.Count("100|[other.dll] unable to load htons()\n"), 1);
  EXPECT_EQ(i.Count("100|[other.dll] unable to register lp_WSAStartup\n"), 1);
  EXPECT_EQ(i.Count("2000|[other.dll] SetBroadcastCallback() called\n"), 1);
}

TEST(Interposer, IpxRequestsBecomeTrackedUdpAndTcpSockets) {
  Interposer i("wsock32.dll", "full");
  Calls c(i);
  ws::Socket udp = c.IpxSocket();
  ws::Socket tcp = c.api.socket(ws::kAfIpx, ws::kSockSeqPacket, ws::kNsProtoSpx);
  // A plain IPv4 socket for comparison, which the interposer must leave as it is.
  ws::Socket inet = c.api.socket(ws::kAfInet, ws::kSockDgram, 0);
  ASSERT_NE(udp, ws::kInvalidSocket);
  ASSERT_NE(tcp, ws::kInvalidSocket);
  // The IPX datagram socket is a UDP socket underneath, and the SPX one a TCP stream.
  EXPECT_EQ(c.SocketType(udp), ws::kSockDgram);
  EXPECT_EQ(c.SocketType(tcp), ws::kSockStream);
  EXPECT_EQ(i.Count("|Added " + std::to_string(int(udp)) + " - length is now 1\n"), 1);  // no module prefix

  // An IPX bind: socket field 86 9C binds, on all interfaces, the port whose network bytes are 9C 86.
  uint8_t zero[6] = {};
  ws::SockAddrIpx at = Ipx(zero, 0x86, 0x9C);
  ASSERT_EQ(c.api.bind(udp, reinterpret_cast<ws::SockAddr*>(&at), 14), 0);
  ws::SockAddrIpx name{};
  // The length of 14 shows that the interposer turned the platform's IPv4 name back into an IPX
  // one.
  ASSERT_EQ(c.NameLength(udp, &name), 14);
  EXPECT_EQ(name.family, ws::kAfIpx);
  // Bound to all interfaces: the name carries this machine's address (simulated host 221).
  const uint8_t node[6] = {0, 0, 10, 88, 0, 221};
  EXPECT_EQ(std::memcmp(name.nodenum, node, 6), 0);
  // Bind and getsockname exchange the bytes in opposite directions, so the caller gets back the
  // field it gave.
  EXPECT_EQ(name.socket, Raw(0x86, 0x9C));
  // Looks past the interposer: the handle is the platform's own, so the real library can be asked
  // which port was bound.
  ws::Api real;
  ASSERT_TRUE(ws::api_OpenPath(real, SystemDir() + "/wsock32.dll"));
  ws::SockAddrIn in{};
  int32_t len = 16;
  ASSERT_EQ(real.getsockname(udp, reinterpret_cast<ws::SockAddr*>(&in), &len), 0) << real.WSAGetLastError();
  // In network order 9C 86 is port 40070, the IPX field with its bytes exchanged.
  EXPECT_EQ(in.port, Raw(0x9C, 0x86));
  ws::api_Close(real);

  ws::SockAddrIn any = ws::api_Addr(Sockets(), "0.0.0.0", 0);
  ASSERT_EQ(c.api.bind(inet, reinterpret_cast<ws::SockAddr*>(&any), 16), 0);
  EXPECT_EQ(c.NameLength(inet), 16);  // not converted
  c.api.closesocket(tcp);
  c.api.closesocket(inet);
  // Every start empties the table: the open IPX socket now counts as unconverted.
  ws::WsaData d{};
  // Emptying the table does not close the socket. The handle stays usable, but its name is now
  // reported in the plain 16-byte form.
  c.api.WSAStartup(ws::MakeWord(1, 1), &d);
  EXPECT_EQ(c.NameLength(udp), 16);
  c.api.closesocket(udp);
}

TEST(Interposer, TableHolds1024Sockets) {
  Interposer i("wsock32.dll", "");
  Calls c(i);
  std::vector<ws::Socket> made;
  // One more than the table can hold.
  for (int n = 0; n < 1025; ++n) made.push_back(c.IpxSocket());
  ASSERT_NE(made.back(), ws::kInvalidSocket);
  uint8_t zero[6] = {};
  // A zero socket field asks for any free port, so the binds in this test cannot collide.
  ws::SockAddrIpx at = Ipx(zero, 0, 0);
  for (ws::Socket s : {made.front(), made.back()}) c.api.bind(s, reinterpret_cast<ws::SockAddr*>(&at), 14);
  EXPECT_EQ(c.NameLength(made.front()), 14);
  EXPECT_EQ(c.NameLength(made.back()), 16);  // the 1025th is returned untracked
  c.api.closesocket(made.front());           // closing frees a slot
  // Takes the slot just freed, so this socket is tracked and its name has the IPX length again.
  ws::Socket again = c.IpxSocket();
  c.api.bind(again, reinterpret_cast<ws::SockAddr*>(&at), 14);
  EXPECT_EQ(c.NameLength(again), 14);
  c.api.closesocket(again);
  // Starts at 1 because the first socket has been closed already.
  for (size_t k = 1; k < made.size(); ++k) c.api.closesocket(made[k]);
}

TEST(Interposer, BroadcastsGoToTheBridgeAndDatagramsDirect) {
  Interposer i("wsock32.dll", "full");
  Calls c(i);
  // The test plays the bridge by taking its port, so that port must be free; the check below stops
  // the test if it is not.
  RawPeer bridge(lan::kBridgePort);
  ASSERT_TRUE(bridge.Ok());
  RawPeer target(0);
  // Created and bound through the interposer, while the two peers use their sockets directly.
  ws::Socket s = c.IpxSocket();
  uint8_t zero[6] = {};
  ws::SockAddrIpx at = Ipx(zero, 0x86, 0x9C);
  ASSERT_EQ(c.api.bind(s, reinterpret_cast<ws::SockAddr*>(&at), 14), 0);
  // The bind shows the bridge the socket's port with a frame that carries nothing.
  ws::SockAddrIn shownFrom{};
  // This frame has to be taken off first, or the next Receive would mistake it for the broadcast.
  auto shown = bridge.Receive(1000, &shownFrom);
  ASSERT_EQ(shown.size(), size_t(lan::kLauncherHeaderSize));
  // The low byte comes first in the field, so 86 9C is 0x9C86, which is 40070.
  EXPECT_EQ(Sockets().ntohs(shownFrom.port), 40070);  // socket field bytes 86 9C

  std::vector<char> payload(100);
  // Bytes that all differ, so that a shifted or cut copy would be noticed.
  for (size_t k = 0; k < payload.size(); ++k) payload[k] = char(k);
  // Two bytes of FF and four of zero: the node is taken as a broadcast although its last four
  // bytes are not FF.
  const uint8_t all[6] = {0xFF, 0xFF, 0, 0, 0, 0};
  ws::SockAddrIpx bc = Ipx(all, 0x86, 0x9C);
  // The caller is told 100, the size of its own data; the 12 bytes of header added for the bridge
  // do not show.
  EXPECT_EQ(c.api.sendto(s, payload.data(), 100, 0, reinterpret_cast<ws::SockAddr*>(&bc), 14), 100);
  auto framed = bridge.Receive(1000);
  ASSERT_EQ(framed.size(), 112u);
  lan::LauncherHeader h;
  ASSERT_TRUE(lan::launcher_Read(framed.data(), 112, h));
  EXPECT_EQ(framed[4], 0x86);  // the socket field's bytes as they stand
  EXPECT_EQ(framed[5], 0x9C);
  EXPECT_EQ(h.address, Sockets().inet_addr("127.0.0.1"));
  EXPECT_EQ(std::memcmp(framed.data() + 12, payload.data(), 100), 0);

  // Too large for the bridge: refused, nothing sent.
  std::vector<char> big(2049);
  // The next frame the bridge receives is the 15-byte one below, which shows that this one never
  // left.
  EXPECT_EQ(c.api.sendto(s, big.data(), 2049, 0, reinterpret_cast<ws::SockAddr*>(&bc), 14), -1);
  EXPECT_EQ(c.api.WSAGetLastError(), ws::kWsaEmsgsize);

  // A UDP broadcast on an unconverted socket goes to the bridge with its port.
  ws::Socket u = c.api.socket(ws::kAfInet, ws::kSockDgram, 0);
  ws::SockAddrIn all4 = ws::api_Addr(Sockets(), "255.255.255.255", 47624);
  EXPECT_EQ(c.api.sendto(u, "abc", 3, 0, reinterpret_cast<ws::SockAddr*>(&all4), 16), 3);
  auto udpFramed = bridge.Receive(1000);
  // Twelve bytes of header and the three of "abc".
  ASSERT_EQ(udpFramed.size(), 15u);
  ASSERT_TRUE(lan::launcher_Read(udpFramed.data(), 15, h));
  // The header gives the port as a plain number in host order, although the address passed to
  // sendto holds it in network order.
  EXPECT_EQ(h.port, 47624);

  // An IPv4 socket bound to a port of its own (where a host waits for searches) shows the bridge
  // that port; one bound to any port does not.
  uint16_t freePort = 0;
  {
    // Finds a port that is free, then gives it up at the closing brace so that the listener can
    // bind it.
    RawPeer probe(0);
    freePort = probe.port;
  }
  ws::Socket listener = c.api.socket(ws::kAfInet, ws::kSockDgram, 0),
             any = c.api.socket(ws::kAfInet, ws::kSockDgram, 0);
  ws::SockAddrIn anyAt = ws::api_Addr(Sockets(), "0.0.0.0", 0);
  // Bound before the listener on purpose: a frame sent for this socket would arrive first and fail
  // the port check below.
  ASSERT_EQ(c.api.bind(any, reinterpret_cast<ws::SockAddr*>(&anyAt), 16), 0);
  ws::SockAddrIn listenAt = ws::api_Addr(Sockets(), "0.0.0.0", freePort);
  ASSERT_EQ(c.api.bind(listener, reinterpret_cast<ws::SockAddr*>(&listenAt), 16), 0);
  ws::SockAddrIn listenShown{};
  auto listenFrame = bridge.Receive(1000, &listenShown);
  EXPECT_EQ(listenFrame.size(), size_t(lan::kLauncherHeaderSize));
  EXPECT_EQ(Sockets().ntohs(listenShown.port), freePort);
  c.api.closesocket(listener);
  c.api.closesocket(any);

  // A datagram to one machine goes straight there: node 00 00 7F 00 00 01, the target's port.
  uint16_t netPort = Sockets().htons(target.port);
  uint8_t p[2];
  std::memcpy(p, &netPort, 2);
  const uint8_t one[6] = {0, 0, 127, 0, 0, 1};
  // The two bytes of the network-order port are handed over exchanged. Port 40070 is 9C 86 on the
  // wire, so its socket field would be 86 9C.
  ws::SockAddrIpx direct = Ipx(one, p[1], p[0]);
  EXPECT_EQ(c.api.sendto(s, "direct", 6, 0, reinterpret_cast<ws::SockAddr*>(&direct), 14), 6);
  auto got = target.Receive(1000);
  EXPECT_EQ(std::string(got.begin(), got.end()), "direct");
  // The bridge stays silent for a tenth of a second, so the datagram went past it.
  EXPECT_TRUE(bridge.Receive(100).empty());
  c.api.closesocket(s);
  c.api.closesocket(u);
}

TEST(Interposer, BridgeDatagramsLookAsIfFromTheSender) {
  Interposer i("wsock32.dll", "full");
  Calls c(i);
  RawPeer bridge(lan::kBridgePort);
  ASSERT_TRUE(bridge.Ok());
  // Two receivers for the same frames: this one converted from IPX, the next plain IPv4.
  ws::Socket s = c.IpxSocket();
  ws::Socket u = c.api.socket(ws::kAfInet, ws::kSockDgram, 0);
  RawPeer dummy(0);  // learn two free ports through the real library
  uint8_t zero[6] = {};
  ws::SockAddrIpx at = Ipx(zero, 0, 0);
  ASSERT_EQ(c.api.bind(s, reinterpret_cast<ws::SockAddr*>(&at), 14), 0);
  ws::SockAddrIn uAt = ws::api_Addr(Sockets(), "0.0.0.0", 0);
  ASSERT_EQ(c.api.bind(u, reinterpret_cast<ws::SockAddr*>(&uAt), 16), 0);
  ws::SockAddrIpx name{};
  c.NameLength(s, &name);
  uint16_t sPort = name.socket;  // the socket field, read in memory order, is the port number
  ws::SockAddrIn uName{};
  int32_t ul = 16;
  c.api.getsockname(u, reinterpret_cast<ws::SockAddr*>(&uName), &ul);

  // Forty bytes, of which the header overwrites the first 12; 28 bytes of 0x5A remain as payload.
  std::vector<uint8_t> frame(40, 0x5A);
  lan::LauncherHeader h;
  // The number 40070, in host order.
  h.port = Raw(0x86, 0x9C);
  h.address = Sockets().inet_addr("10.1.2.3");
  lan::launcher_Write(h, frame.data());
  struct Case {
    const char* what;
    // Chooses between the two receiving entries, which must give the same answers.
    bool wsa;
  } cases[] = {{"recvfrom", false}, {"WSARecvFrom", true}};
  for (const Case& k : cases) {
    bridge.SendTo(frame, sPort);
    // The wait goes through the platform's table, which works because the interposer hands out the
    // platform's own handles.
    ASSERT_TRUE(ws::api_WaitReadable(Sockets(), s, 1000)) << k.what;
    char buf[64];
    ws::SockAddrIpx from{};
    int32_t fl = 14;
    int32_t n = k.wsa ? c.api.WSARecvFrom(s, buf, 64, 0, reinterpret_cast<ws::SockAddr*>(&from), &fl, nullptr, nullptr)
                      : c.api.recvfrom(s, buf, 64, 0, reinterpret_cast<ws::SockAddr*>(&from), &fl);
    // Forty bytes arrived and the header's 12 were taken off.
    EXPECT_EQ(n, 28) << k.what;
    EXPECT_EQ(fl, 14);
    EXPECT_EQ(from.family, ws::kAfIpx);
    // The sender comes from the header: two zero bytes, then the four of 10.1.2.3. The bridge's
    // own loopback address must not show here.
    const uint8_t node[6] = {0, 0, 10, 1, 2, 3};
    EXPECT_EQ(std::memcmp(from.nodenum, node, 6), 0) << k.what;
    // The socket number is the header's port with its bytes exchanged: the field holds 86 9C.
    EXPECT_EQ(from.socket, Raw(0x86, 0x9C)) << k.what;
    // The payload has been moved to the front of the buffer, where the header was received.
    EXPECT_EQ(buf[0], 0x5A);
  }
  // Shorter than a header: handed over unchanged, from the bridge's own address.
  bridge.SendTo({1, 2, 3, 4, 5, 6, 7, 8}, sPort);
  ASSERT_TRUE(ws::api_WaitReadable(Sockets(), s, 1000));
  char buf[64];
  ws::SockAddrIpx from{};
  int32_t fl = 14;
  // All eight bytes are kept. With no complete header to read, the source stays the address the
  // datagram really came from.
  EXPECT_EQ(c.api.recvfrom(s, buf, 64, 0, reinterpret_cast<ws::SockAddr*>(&from), &fl), 8);
  const uint8_t loop[6] = {0, 0, 127, 0, 0, 1};
  EXPECT_EQ(std::memcmp(from.nodenum, loop, 6), 0);
  EXPECT_EQ(i.Count("500|[wsock32.dll] mp_recvfrom() - We received a currupted or unknown message from the launcher\n"),
            1);
  // A source buffer too small for an IPX address is refused.
  bridge.SendTo(frame, sPort);
  ASSERT_TRUE(ws::api_WaitReadable(Sockets(), s, 1000));
  // An IPX address takes 14 bytes.
  fl = 10;
  EXPECT_EQ(c.api.recvfrom(s, buf, 64, 0, reinterpret_cast<ws::SockAddr*>(&from), &fl), -1);
  EXPECT_EQ(c.api.WSAGetLastError(), ws::kWsaEfault);

  // On an unconverted socket the bridge datagram becomes an IPv4 datagram from its sender.
  bridge.SendTo(frame, Sockets().ntohs(uName.port));
  ASSERT_TRUE(ws::api_WaitReadable(Sockets(), u, 1000));
  ws::SockAddrIn from4{};
  // Room for an IPv4 address this time, since the socket is not converted.
  fl = 16;
  EXPECT_EQ(c.api.recvfrom(u, buf, 64, 0, reinterpret_cast<ws::SockAddr*>(&from4), &fl), 28);
  EXPECT_EQ(from4.addr, Sockets().inet_addr("10.1.2.3"));
  // An IPv4 address holds its port in network order, so the header's plain number is swapped once;
  // the IPX field above took it unswapped.
  EXPECT_EQ(from4.port, Sockets().htons(Raw(0x86, 0x9C)));
  c.api.closesocket(s);
  c.api.closesocket(u);
}

TEST(Interposer, IpxOptionsAreAnsweredWithinTheCallersBuffer) {
  Interposer i("wsock32.dll", "full");
  Calls c(i);
  ws::Socket s = c.IpxSocket();
  char one[4] = {0, 0, 0, 0};
  // In and out: the room offered on the way in, the bytes used on the way back. The answer is a
  // single byte, so 4 becomes 1.
  int32_t len = 4;
  EXPECT_EQ(c.api.getsockopt(s, ws::kNsProtoIpx, ws::kIpxMaxAdapterNum, one, &len), 0);
  EXPECT_EQ(one[0], 1);
  EXPECT_EQ(len, 1);
  ws::IpxAddressData d{};
  // Exactly the size of the structure, which is enough for the full answer.
  len = sizeof d;
  EXPECT_EQ(c.api.getsockopt(s, ws::kNsProtoIpx, ws::kIpxAddress, reinterpret_cast<char*>(&d), &len), 0);
  EXPECT_EQ(d.adapternum, 1);
  EXPECT_EQ(d.nodenum[0], 0xFF);
  EXPECT_EQ(d.nodenum[5], 0xFF);
  EXPECT_EQ(d.maxpkt, 512);
  EXPECT_EQ(d.linkspeed, 28800u);
  EXPECT_EQ(len, int32_t(sizeof d));
  char small[10];
  // A pattern that shows whether the refused call wrote to the buffer.
  std::memset(small, 0x11, sizeof small);
  len = 10;
  EXPECT_EQ(c.api.getsockopt(s, ws::kNsProtoIpx, ws::kIpxAddress, small, &len), -1);
  EXPECT_EQ(c.api.WSAGetLastError(), ws::kWsaEfault);
  EXPECT_EQ(small[0], 0x11);
  // IPX options reach the real library, which knows none of them.
  int32_t on = 1;
  // Reading options is answered by the interposer itself, but setting one is passed on, so the
  // platform's refusal reaches the caller.
  EXPECT_EQ(c.api.setsockopt(s, ws::kNsProtoIpx, ws::kIpxPType, reinterpret_cast<char*>(&on), 4), -1);
  EXPECT_EQ(c.api.WSAGetLastError(), ws::kWsaEnoprotoopt);
  EXPECT_EQ(i.Count("|[wsock32.dll] mp_setsockopt called with optname IPX_PTYPE\n"), 1);
  // The code in the line is the one just checked, written in decimal.
  EXPECT_EQ(i.Count("500|[wsock32.dll] lp_setsockopt error = 10042\n"), 1);
  c.api.closesocket(s);
}

TEST(Interposer, ForwardedCallsLogTheirLinesAndKeepTheErrorCode) {
  Interposer i("wsock32.dll", "full");
  Calls c(i);
  auto ioctl = i.Get<ws::IoctlSocketFn>("ioctlsocket");
  auto byName = i.Get<ws::GetHostByNameFn>("gethostbyname");
  ws::Socket t = c.api.socket(ws::kAfInet, ws::kSockStream, 0);
  uint32_t on = 1;
  EXPECT_EQ(ioctl(t, ws::kFionbio, &on), 0);
  // A command the interposer cannot name is still forwarded, and the platform refuses it.
  EXPECT_EQ(ioctl(t, 5, &on), -1);
  ASSERT_NE(byName("qv5host-221"), nullptr);
  EXPECT_EQ(byName("no-such-host.invalid"), nullptr);
  EXPECT_EQ(c.api.WSAGetLastError(), ws::kWsaHostNotFound);  // kept across the logging
  ws::Socket u = c.api.socket(ws::kAfInet, ws::kSockDgram, 0);
  // Port 0 gets a free port, which getsockname then reveals so that the second bind can ask for
  // the very same one.
  ws::SockAddrIn at = ws::api_Addr(Sockets(), "127.0.0.1", 0);
  ASSERT_EQ(c.api.bind(u, reinterpret_cast<ws::SockAddr*>(&at), 16), 0);
  ws::SockAddrIn name{};
  int32_t len = 16;
  c.api.getsockname(u, reinterpret_cast<ws::SockAddr*>(&name), &len);
  ws::Socket v = c.api.socket(ws::kAfInet, ws::kSockDgram, 0);
  EXPECT_EQ(c.api.bind(v, reinterpret_cast<ws::SockAddr*>(&name), 16), -1);
  EXPECT_EQ(c.api.WSAGetLastError(), ws::kWsaEaddrinuse);
  // Taken just before the send, because earlier calls may have added to the count.
  int dumps = i.Fake<int (*)()>("FakeLogDumps")();
  // The failed bind does not stop v from sending: the platform gives an unbound socket a port on
  // its first send.
  EXPECT_EQ(c.api.sendto(v, "abc", 3, 0, reinterpret_cast<ws::SockAddr*>(&name), 16), 3);
  EXPECT_EQ(i.Fake<int (*)()>("FakeLogDumps")(), dumps + 1);
  // The log shows the port as an ordinary number, so it is converted from network order.
  unsigned port = Sockets().ntohs(name.port);
  std::string ts = std::to_string(int(t)), us = std::to_string(int(u)), vs = std::to_string(int(v));
  // Each line must occur exactly once, so a further call of the same kind above would break the
  // count. The two start-up lines come from the constructor of Calls.
  const std::string lines[] = {
      "2000|[wsock32.dll] mp_WSAStartup() version 1,1",
      "2000|[wsock32.dll] lp_WSAStartup returned 0",
      "1000|[wsock32.dll] lp_socket() returned " + ts,
      "2000|[wsock32.dll] Socket " + ts + " is using a UDP/TCP address family type",
      "2000|[wsock32.dll] Socket " + ts + " is using SOCK_STREAM",
      "2000|[wsock32.dll] mp_ioctlsocket(" + ts + "," + std::to_string(ws::kFionbio) + ",)",
      "2000|[wsock32.dll] mp_ioctlsocket called with a command of FIONBIO",
      "2000|[wsock32.dll] lp_ioctlsocket() returned 0",
      "2000|[wsock32.dll] mp_ioctlsocket called with an unknown command",
      "2000|[wsock32.dll] mp_gethostbyname(qv5host-221)",
      "2000|[wsock32.dll] qv5host-221(alt:qv5host-221) = ",
      "2000|[wsock32.dll] 10.88.0.221",
      "1000|[wsock32.dll] lp_gethostbyname failed lookup of no-such-host.invalid (11001)",
      "2000|[wsock32.dll] mp_bind(" + us + ") bound to 127.0.0.1:0",  // the address as given
      "1000|[wsock32.dll] mp_bind error = 10048",
      "2000|[wsock32.dll] mp_sendto(" + vs + ",,3,0,,16)",
      "2000|[wsock32.dll] mp_sendto(" + vs + ") -> 127.0.0.1:" + std::to_string(port),
      "2000|[wsock32.dll] mp_sendto() - lp_sendto() returned 3",
  };
  // The added newline keeps a line from matching the beginning of a longer one, such as port 0
  // against a port with more digits.
  for (const std::string& line : lines) EXPECT_EQ(i.Count(line + "\n"), 1) << line;
  for (ws::Socket s : {t, u, v}) c.api.closesocket(s);
}

}  // namespace
