// A datagram's round trip and the throughput through bridge, relay and bridge: the round trip against
// the floor the bridges' 20 ms pumps set, the throughput against plain UDP on the loopback. The benchmark runs as simulated host 242 of the loopback network;
// it starts the relay (host 241), a launcher on its own host (its bridge stands for this machine's)
// and a launcher on host 243 whose game program sends every broadcast back as a broadcast. This
// process speaks to its bridge as the interposer would, with framed datagrams.
#include <benchmark/benchmark.h>
#define BENCH_OWN_MAIN
#include "bench/bench_report.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lanbridge/launcher_header.h"
#include "platform/loader/loader.h"
#include "platform/winsock/ws_api.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kGamePort = 40070;
ws::Api g_api;
ws::Socket g_game = ws::kInvalidSocket;  // this machine's game socket, on the bridge's path
ws::Socket g_plainA = ws::kInvalidSocket, g_plainB = ws::kInvalidSocket;
bool g_ready = false;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench: failed: %s\n", command.c_str());
}

ws::Socket UdpAt(uint16_t port) {
  ws::Socket s = g_api.socket(ws::kAfInet, ws::kSockDgram, 0);
  ws::SockAddrIn a = ws::api_Addr(g_api, "127.0.0.1", port);
  g_api.bind(s, reinterpret_cast<ws::SockAddr*>(&a), 16);
  return s;
}

uint16_t PortOf(ws::Socket s) {
  ws::SockAddrIn a{};
  int32_t len = 16;
  g_api.getsockname(s, reinterpret_cast<ws::SockAddr*>(&a), &len);
  return g_api.ntohs(a.port);
}

void SendTo(ws::Socket s, const std::vector<uint8_t>& d, uint16_t port) {
  ws::SockAddrIn to = ws::api_Addr(g_api, "127.0.0.1", port);
  g_api.sendto(s, reinterpret_cast<const char*>(d.data()), int32_t(d.size()), 0, reinterpret_cast<ws::SockAddr*>(&to),
               16);
}

// One datagram back within ms, its length or -1.
int32_t ReceiveOne(ws::Socket s, int ms) {
  if (!ws::api_WaitReadable(g_api, s, ms)) return -1;
  char buf[4096];
  return g_api.recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr);
}

std::vector<uint8_t> Framed(size_t payload) {
  std::vector<uint8_t> d(lan::kLauncherHeaderSize + payload, 0x42);
  lan::LauncherHeader h;
  h.port = kGamePort;
  h.address = g_api.inet_addr("127.0.0.1");
  lan::launcher_Write(h, d.data());
  return d;
}

// The echo of plain UDP: the second socket sends back what it gets, from a thread of its own.
std::atomic<bool> g_stop{false};
void PlainEcho() {
  char buf[4096];
  ws::SockAddrIn from{};
  while (!g_stop) {
    if (!ws::api_WaitReadable(g_api, g_plainB, 50)) continue;
    int32_t fl = 16;
    int32_t n = g_api.recvfrom(g_plainB, buf, sizeof buf, 0, reinterpret_cast<ws::SockAddr*>(&from), &fl);
    if (n > 0) g_api.sendto(g_plainB, buf, n, 0, reinterpret_cast<ws::SockAddr*>(&from), 16);
  }
}

void Measure(benchmark::State& state, bool bridged, int burst, size_t payload) {
  if (bridged && !g_ready) {
    state.SkipWithError("the bridge path did not come up");
    return;
  }
  ws::Socket s = bridged ? g_game : g_plainA;
  uint16_t to = bridged ? lan::kBridgePort : PortOf(g_plainB);
  std::vector<uint8_t> d = bridged ? Framed(payload) : std::vector<uint8_t>(payload, 0x42);
  int64_t lost = 0;
  for (auto _ : state) {
    for (int i = 0; i < burst; ++i) SendTo(s, d, to);
    for (int i = 0; i < burst; ++i)
      if (ReceiveOne(s, 2000) < 0) ++lost;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * burst * int64_t(payload));
  state.counters["lost"] = double(lost);
}

void BM_PlainUdpRoundTrip(benchmark::State& state) { Measure(state, false, 1, 64); }
void BM_BridgedRoundTrip(benchmark::State& state) { Measure(state, true, 1, 64); }
void BM_PlainUdpThroughput(benchmark::State& state) { Measure(state, false, 32, 1024); }
void BM_BridgedThroughput(benchmark::State& state) { Measure(state, true, 32, 1024); }

// The figures of the table. A bridge pumps its link every 20 ms; the relay passes on what it gets at
// once. A ping sent just after the pong before it (which came in on a pump of this machine's bridge)
// waits a whole period for that bridge's next pump, reaches the other bridge and waits for its pump,
// whose echo waits a whole period for the next one, and comes back to wait for this bridge's pump
// again: the two waits at the receiving pumps add up to one period, whatever the pumps' phases. The
// floor is three periods and the path's datagram hops, which are four plain UDP round trips.
constexpr double kPumpUs = 20000;

void BM_Ratio(benchmark::State& state) {
  if (!g_ready) return bench::Fail(state, "the bridge path did not come up");
  auto timed = [](bool bridged, int burst, size_t payload, int rounds, int* lost) {
    ws::Socket s = bridged ? g_game : g_plainA;
    uint16_t to = bridged ? lan::kBridgePort : PortOf(g_plainB);
    std::vector<uint8_t> d = bridged ? Framed(payload) : std::vector<uint8_t>(payload, 0x42);
    std::vector<double> us;
    // One untimed round first: each timed one then starts just after the last came back.
    for (int r = -1; r < rounds; ++r) {
      const auto start = bench::Clock::now();
      for (int i = 0; i < burst; ++i) SendTo(s, d, to);
      for (int i = 0; i < burst; ++i) *lost += ReceiveOne(s, 2000) < 0;
      if (r >= 0) us.push_back(bench::MicrosSince(start));
    }
    return us;
  };
  int lost = 0;
  std::vector<double> plainRtt, bridgedRtt, plainBurst, bridgedBurst;
  for (auto _ : state) {
    plainRtt = timed(false, 1, 64, 200, &lost);
    bridgedRtt = timed(true, 1, 64, 40, &lost);
    plainBurst = timed(false, 32, 1024, 20, &lost);
    bridgedBurst = timed(true, 32, 1024, 5, &lost);
  }
  if (lost > 0) return bench::Fail(state, std::to_string(lost) + " datagrams did not come back");
  const double plain = bench::Median(plainRtt), floor = 3 * kPumpUs + 4 * plain;
  const std::string baseline = "floor: 3 pumps of 20 ms + 4 plain UDP round trips";
  bench::Report("bridged round trip (64 B), median", bench::Median(bridgedRtt), "us", baseline, floor);
  bench::Report("bridged round trip (64 B), least", bench::Percentile(bridgedRtt, 0), "us", baseline, floor);
  bench::Report("bridged round trip (64 B), 90th percentile", bench::Percentile(bridgedRtt, 90), "us", baseline, floor);
  bench::Count("plain UDP round trip (64 B), median", plain, "us");
  bench::Report("bridged burst of 32 x 1 KB, median", bench::Median(bridgedBurst), "us",
                "the same burst over plain UDP", bench::Median(plainBurst));
  state.counters["rtt_plain_us"] = plain;
  state.counters["rtt_bridged_us"] = bench::Median(bridgedRtt);
  state.counters["rtt_floor_us"] = floor;
  state.counters["rtt_floor_ratio"] = bench::Median(bridgedRtt) / floor;
}

BENCHMARK(BM_PlainUdpRoundTrip)->UseRealTime();
BENCHMARK(BM_BridgedRoundTrip)->UseRealTime()->Iterations(50);
BENCHMARK(BM_PlainUdpThroughput)->UseRealTime();
BENCHMARK(BM_BridgedThroughput)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Ratio)->UseRealTime()->Iterations(1);

// Starts the relay and the two launchers, then waits until a framed datagram comes back.
bool SetUpPath() {
  std::string self = pf::ldr_ProgramFolder();
  fs::path build = fs::path(pf::ldr_SystemFolder()).parent_path(), lan = build / "lan";
  fs::path dir = fs::temp_directory_path() /
                 ("qv5-bench-lan-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::copy_file(lan / "lan_probe", dir / "b" / "lan_probe");
  Run("QV5_NET_HOST=241 " + Quote((lan / "qv5relay").string()) + " --quiet --run-ms 120000 --port-file " +
      Quote((dir / "relay.port").string()) + " > /dev/null 2>&1 &");
  unsigned port = 0;
  for (int i = 0; i < 300 && !port; ++i) {
    std::ifstream f(dir / "relay.port");
    if (!(f >> port)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!port) return false;
  std::string relay = "qv5host-241:" + std::to_string(port);
  Run("QV5_NET_HOST=242 " + Quote((lan / "qv5launch").string()) + " --relay " + relay + " --game " +
      Quote((dir / "a").string()) + " --group bench --wait-ms 120000 > /dev/null 2>&1 &");
  Run("QV5_NET_HOST=243 " + Quote((lan / "qv5launch").string()) + " --relay " + relay + " --game " +
      Quote((dir / "b").string()) + " --group bench -- " + Quote((dir / "b" / "lan_probe").string()) + " echo " +
      std::to_string(kGamePort) + " 120000 > /dev/null 2>&1 &");
  for (int i = 0; i < 50; ++i) {
    SendTo(g_game, Framed(8), lan::kBridgePort);
    if (ReceiveOne(g_game, 200) > 0) {
      while (ReceiveOne(g_game, 300) > 0) {
      }
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QV5_NET_HOST")) {
    // Run again as host 242 of the loopback network.
    std::string command = "QV5_NET_HOST=242 " + Quote(pf::ldr_ProgramFolder() + "/bench_lan");
    for (int i = 1; i < argc; ++i) command += " " + Quote(argv[i]);
    return std::system(command.c_str()) == 0 ? 0 : 1;
  }
  std::string error;
  ws::WsaData data{};
  if (!ws::api_Open(g_api, "wsock32.dll", &error) || g_api.WSAStartup(ws::MakeWord(1, 1), &data) != 0) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return 1;
  }
  g_game = UdpAt(kGamePort);
  g_plainA = UdpAt(0);
  g_plainB = UdpAt(0);
  g_ready = SetUpPath();
  std::thread echo(PlainEcho);
  const int rc = bench::RunAll(argc, argv);
  g_stop = true;
  echo.join();
  return rc;
}
