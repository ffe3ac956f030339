// Shared helpers of the LAN tests.
#include "tests/lanbridge/lan_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "lanbridge/link.h"

namespace lantest {
namespace fs = std::filesystem;

// Temporary folders go when the test process ends (after the programs of the test have ended).
struct TempDirs {
  std::vector<fs::path> made;
  // Runs during static destruction. The error_code overload keeps a folder that cannot be removed
  // from throwing out of a destructor, which would end the process abnormally.
  ~TempDirs() {
    std::error_code ec;
    for (auto& p : made) fs::remove_all(p, ec);
  }
};
TempDirs g_tempDirs;

fs::path MakeTempDir(const std::string& tag) {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() / ("qv5-" + tag + "-" + std::to_string(rd()));
  fs::create_directories(p);
  g_tempDirs.made.push_back(p);
  return p;
}

std::string LanDir() {
  const char* v = std::getenv("QV5_LAN_DIR");
  return v ? v : "";
}

std::string SystemDir() {
  const char* v = std::getenv("QV5_SYSTEM_DIR");
  return v ? v : "";
}

// The static local is initialised once, on the first call, even if several threads arrive
// together. Each caller then shares that table and the one WSAStartup, so no test has to start the
// library itself.
const ws::Api& Sockets() {
  static ws::Api api = [] {
    ws::Api a;
    ws::api_Open(a, "wsock32.dll");
    ws::WsaData d{};
    if (a.WSAStartup) a.WSAStartup(ws::MakeWord(1, 1), &d);
    return a;
  }();
  return api;
}

RawPeer::RawPeer(uint16_t bindPort, const char* addr) {
  const ws::Api& api = Sockets();
  s = api.socket(ws::kAfInet, ws::kSockDgram, 0);
  ws::SockAddrIn a = ws::api_Addr(api, addr, bindPort);
  if (api.bind(s, reinterpret_cast<ws::SockAddr*>(&a), 16) != 0) {
    api.closesocket(s);
    s = ws::kInvalidSocket;
    return;
  }
  // With bindPort 0 the system picks the port, so the bound address is read back to learn it.
  // After a failed bind this is not reached: port stays 0 and Ok() is false.
  ws::SockAddrIn b{};
  int32_t len = 16;
  api.getsockname(s, reinterpret_cast<ws::SockAddr*>(&b), &len);
  port = api.ntohs(b.port);
}

RawPeer::~RawPeer() {
  if (Ok()) Sockets().closesocket(s);
}

void RawPeer::SendTo(const std::vector<uint8_t>& bytes, uint16_t toPort, const char* addr) {
  const ws::Api& api = Sockets();
  ws::SockAddrIn to = ws::api_Addr(api, addr, toPort);
  api.sendto(s, reinterpret_cast<const char*>(bytes.data()), int32_t(bytes.size()), 0,
             reinterpret_cast<ws::SockAddr*>(&to), 16);
}

// Waits for readability first, so that recvfrom does not block past the time-out. A time-out, an
// error and a datagram without bytes all give an empty vector; on the first two, from is left
// untouched.
std::vector<uint8_t> RawPeer::Receive(int timeoutMs, ws::SockAddrIn* from) {
  const ws::Api& api = Sockets();
  if (!ws::api_WaitReadable(api, s, timeoutMs)) return {};
  std::vector<uint8_t> buf(4096);
  ws::SockAddrIn f{};
  int32_t len = 16;
  int32_t n = api.recvfrom(s, reinterpret_cast<char*>(buf.data()), int32_t(buf.size()), 0,
                           reinterpret_cast<ws::SockAddr*>(&f), &len);
  if (n < 0) return {};
  if (from) *from = f;
  buf.resize(size_t(n));
  return buf;
}

namespace {
std::atomic<int64_t> g_now{1000000};
int64_t TestNow() { return g_now.load(); }
}  // namespace

// Installs the clock without resetting it: time moved on by one test stays moved for later tests
// in the same process, so tests should rely on differences, not on the starting value.
void UseTestClock() { lan::link_SetClock(&TestNow); }
void AdvanceClock(int64_t ms) { g_now += ms; }

Program::Program(const std::vector<std::string>& argv, int host, const std::string& out,
                 const std::vector<std::string>& env, const std::string& cwd)
    : outPath(out) {
  std::vector<std::string> e = env;
  // The simulated host's number goes in after the caller's own variables, in a copy of the list.
  e.push_back("QV5_NET_HOST=" + std::to_string(host));
  child = pf::proc_Spawn(argv, cwd, e, outPath);
}

Program::~Program() { pf::proc_Kill(child); }

int Program::Wait(int timeoutMs) {
  int code = -1;
  return pf::proc_Wait(child, timeoutMs, &code) ? code : -1;
}

std::string Program::Output() const { return ReadFile(outPath); }

namespace {
std::vector<std::string> RelayArgs(const fs::path& dir, uint16_t port, const std::vector<std::string>& options) {
  std::error_code ec;
  fs::remove(dir / "relay.port", ec);  // a relay started again in the same folder writes it anew
  std::vector<std::string> args = {LanDir() + "/qv5relay",        "--quiet", "--port-file",
                                   (dir / "relay.port").string(), "--port",  std::to_string(port)};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}
}  // namespace

// The program member is declared first, so the relay is already started when the body polls for
// its port file. The file is reopened on each try, because it may be missing or still empty; each
// such try waits 10 ms, and 6000 of them make the minute. If no port is read, port stays 0.
Relay::Relay(int h, const fs::path& dir, uint16_t onPort, const std::vector<std::string>& options)
    : program(RelayArgs(dir, onPort, options), h, (dir / "relay.out").string()), host(HostName(h)) {
  // A loaded machine can take seconds to start it: up to a minute for its port.
  for (int i = 0; i < 6000 && !port; ++i) {
    std::ifstream f(dir / "relay.port");
    unsigned p = 0;
    if (f >> p)
      port = static_cast<uint16_t>(p);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string HostName(int host) { return "qv5host-" + std::to_string(host); }

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace lantest
