// The relay server under load: N = 10, 100 and 1,000 members in N/4 groups of four, each member its
// own UDP socket on a 127.88.0.x address of the loopback, speaking the link's wire protocol as a
// bridge does. Every member searches for sessions at the game's rate (a search, three requests
// 200 ms apart, every 2 s, as a player pressing refresh) and sends 10 packets a second of 200 bytes
// to its group; one packet in ten is echoed by the next member of the group, which gives the round
// trip through the relay and back. The relay runs as simulated host 1 (it listens on 127.88.0.1
// only) and is started afresh for each N. The members look at their sockets every half millisecond
// rather than sleeping on them: members on other machines cost the relay no wake-up of theirs.
//   bench_relay [--seconds S] [--sizes 10,100,1000] [--relay PATH]
// (--relay runs another build of the relay program, to compare two builds on one machine.)
// Prints, for each N: members accepted and refused, the share of the accepted members' packets that
// reached their whole group, the round trip's median and 99th percentile, the relay's processor
// share and its resident memory; then delivery, p99 and processor share as ratios to N = 10. Exits
// non-zero when a run gives no result (the relay does not start, or no packet comes back).
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/loader/loader.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kConnect = 32400, kAck = 32401, kConfirm = 32402, kHeartbeat = 32403, kPeerClose = 32404;
constexpr uint16_t kJoin = 0, kGroupPacket = 8;
constexpr int kGroupSize = 4;
constexpr int kSearchMs = 2000, kSearchRequests = 3, kRequestMs = 200, kPingMs = 100, kEchoEvery = 10;
constexpr int kSearchBytes = 40, kPingBytes = 200, kPongBytes = 64;
constexpr int kMembersPerThread = 128;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

struct Member {
  int fd = -1;
  int index = 0;
  uint16_t port = 0;
  bool confirmed = false, refused = false;
  uint32_t nextMessageId = 0;
  int64_t nextSearch = 0, nextPing = 0;
  int requestsLeft = 0;  // of the search under way
  uint32_t pings = 0;
  uint64_t sent = 0;                  // group packets sent inside the window
  uint64_t received = 0;              // distinct group packets received that were sent inside the window
  std::unordered_set<uint32_t> seen;  // the relay's message ids already counted
  bool countedAtStart = false;        // accepted when the window opened
};

struct Run {
  int n = 0;
  sockaddr_in relay{};
  std::vector<Member> members;
  int64_t windowStart = 0, windowEnd = 0;
  std::atomic<bool> traffic{false}, stop{false};
  std::vector<std::vector<int64_t>> rtts;  // per thread, ns
};

void Send(const Run& run, Member& m, uint16_t type, const uint8_t* payload, int length) {
  uint8_t d[1500];
  Put32(d, ++m.nextMessageId);
  Put16(d + 4, type);
  Put16(d + 6, 1);
  Put16(d + 8, 1);
  Put16(d + 10, uint16_t(length));
  if (length > 0) std::memcpy(d + 12, payload, size_t(length));
  sendto(m.fd, d, size_t(12 + length), 0, reinterpret_cast<const sockaddr*>(&run.relay), sizeof run.relay);
}

void Ack(const Run& run, Member& m, uint32_t messageId, uint16_t type, uint16_t fragment) {
  uint8_t p[8];
  Put32(p, messageId);
  Put16(p + 4, type);
  Put16(p + 6, fragment);
  Send(run, m, kAck, p, 8);
}

std::string GroupName(int index) { return "bench-" + std::to_string(index / kGroupSize); }

// A group packet: the group header, the bridge's frame (magic, the search port) and the body:
// +0 "QVRB", +4 sender, +8 kind (0 search, 1 ping, 2 echo), +12 send time, +20 the ping's number,
// +24 for an echo the pinging member, +28 its send time.
void SendGroupPacket(Run& run, Member& m, uint32_t kind, int bytes, uint32_t seq = 0, uint32_t echoOf = 0,
                     uint64_t echoTime = 0) {
  uint8_t p[72 + 12 + 256] = {};
  std::string g = GroupName(m.index);
  std::memcpy(p, g.data(), g.size());
  Put32(p + 68, uint32_t(12 + bytes));
  uint8_t* f = p + 72;
  Put32(f, 0xF9F9F9F9u);
  Put16(f + 4, 47624);
  uint8_t* b = f + 12;
  std::memcpy(b, "QVRB", 4);
  Put32(b + 4, uint32_t(m.index));
  Put32(b + 8, kind);
  int64_t now = NowNs();
  Put64(b + 12, uint64_t(now));
  Put32(b + 20, seq);
  Put32(b + 24, echoOf);
  Put64(b + 28, echoTime);
  Send(run, m, kGroupPacket, p, 72 + 12 + bytes);
  if (run.traffic && now >= run.windowStart && now < run.windowEnd) ++m.sent;
}

void Handle(Run& run, Member& m, const uint8_t* d, int n, std::vector<int64_t>& rtts) {
  if (n < 12) return;
  uint32_t mid = Get32(d);
  uint16_t type = Get16(d + 4), fragment = Get16(d + 6), len = Get16(d + 10);
  if (len > n - 12) return;
  const uint8_t* p = d + 12;
  switch (type) {
    case kConfirm:
      if (len == 8) {
        m.confirmed = true;
        Ack(run, m, mid, type, fragment);
      }
      return;
    case kHeartbeat:
      Ack(run, m, mid, type, fragment);
      return;
    case kPeerClose:
      m.refused = true;
      return;
    case kAck:
    case kConnect:
      return;
    case kGroupPacket: {
      Ack(run, m, mid, type, fragment);
      if (len < 12 + 36 || std::memcmp(p + 12, "QVRB", 4) != 0) return;
      const uint8_t* b = p + 12;
      uint32_t from = Get32(b + 4), kind = Get32(b + 8);
      int64_t sentAt = int64_t(Get64(b + 12));
      if (kind == 2 && Get32(b + 24) == uint32_t(m.index)) rtts.push_back(NowNs() - int64_t(Get64(b + 28)));
      // The next member of the group echoes one ping in ten.
      if (kind == 1 && int(from / kGroupSize) == m.index / kGroupSize &&
          int(from % kGroupSize + 1) % kGroupSize == m.index % kGroupSize && Get32(b + 20) % kEchoEvery == 0)
        SendGroupPacket(run, m, 2, kPongBytes, 0, from, uint64_t(sentAt));
      if (sentAt >= run.windowStart && sentAt < run.windowEnd && m.seen.insert(mid).second) ++m.received;
      return;
    }
    default:
      if (type > kPeerClose + 1) m.refused = true;  // a refusal of the relay's own kind
      return;
  }
}

void Serve(Run& run, int first, int last, std::vector<int64_t>& rtts) {
  // Polled without waiting, so that no wait of this thread is registered on the sockets: a
  // datagram the relay sends wakes no one here.
  std::vector<pollfd> fds;
  for (int i = first; i < last; ++i) fds.push_back({run.members[size_t(i)].fd, POLLIN, 0});
  uint8_t buf[2048];
  while (!run.stop) {
    int k = poll(fds.data(), fds.size(), 0);
    if (k == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
    for (size_t e = 0; k > 0 && e < fds.size(); ++e) {
      if (!(fds[e].revents & POLLIN)) continue;
      Member& m = run.members[size_t(first) + e];
      for (int guard = 0; guard < 64; ++guard) {
        ssize_t n = recv(m.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        Handle(run, m, buf, int(n), rtts);
      }
    }
    if (!run.traffic) continue;
    int64_t now = NowNs();
    for (int i = first; i < last; ++i) {
      Member& m = run.members[size_t(i)];
      if (m.refused || now >= run.windowEnd) continue;
      if (now >= m.nextSearch) {
        SendGroupPacket(run, m, 0, kSearchBytes);
        if (--m.requestsLeft > 0) {
          m.nextSearch += int64_t(kRequestMs) * 1000000;
        } else {
          m.requestsLeft = kSearchRequests;
          m.nextSearch += int64_t(kSearchMs - (kSearchRequests - 1) * kRequestMs) * 1000000;
        }
      }
      if (now >= m.nextPing) {
        SendGroupPacket(run, m, 1, kPingBytes, m.pings++);
        m.nextPing += int64_t(kPingMs) * 1000000;
      }
    }
  }
}

// Nanoseconds the process has run on a processor, from /proc; -1 when it is gone.
int64_t CpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  int64_t ns = -1;
  in >> ns;
  return ns;
}

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

std::string g_relayPath;  // the relay program; the one beside this build's when empty

pid_t StartRelay(const fs::path& dir, uint16_t* port) {
  fs::path relay =
      g_relayPath.empty() ? fs::path(pf::ldr_SystemFolder()).parent_path() / "lan" / "qv5relay" : fs::path(g_relayPath);
  fs::path portFile = dir / "relay.port";
  std::vector<std::string> args = {relay.string(), "--quiet", "--run-ms", "600000", "--port-file", portFile.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = {"QV5_NET_HOST=1"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QV5_NET_HOST=", 13) != 0) envStore.emplace_back(*e);
  std::vector<char*> env;
  for (auto& e : envStore) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  for (int i = 0; pid && i < 500 && !*port; ++i) {
    std::ifstream f(portFile);
    unsigned p = 0;
    if (f >> p)
      *port = uint16_t(p);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

void StopRelay(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

struct Result {
  int n = 0, accepted = 0, refused = 0;
  double delivery = 0, deliveryAll = 0, minMember = 0, median = 0, p99 = 0, cpu = 0, cpuPerPacket = 0;
  long rssKb = 0;
  size_t samples = 0;
  bool ok = false;
};

Result Measure(int n, int seconds) {
  Result r;
  r.n = n;
  fs::path dir = fs::temp_directory_path() / ("qv5-bench-relay-" + std::to_string(getpid()) + "-" + std::to_string(n));
  fs::create_directories(dir);
  uint16_t port = 0;
  pid_t relay = StartRelay(dir, &port);
  if (!relay || !port) {
    std::fprintf(stderr, "bench_relay: the relay did not start\n");
    StopRelay(relay);
    fs::remove_all(dir);
    return r;
  }
  Run run;
  run.n = n;
  run.relay.sin_family = AF_INET;
  run.relay.sin_port = htons(port);
  run.relay.sin_addr.s_addr = htonl(0x7F580001);  // 127.88.0.1
  run.members.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    Member& m = run.members[size_t(i)];
    m.index = i;
    m.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int big = 1 << 20;
    setsockopt(m.fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F580000u | uint32_t(2 + i % 200));  // 127.88.0.2 .. 127.88.0.201
    bind(m.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(m.fd, reinterpret_cast<sockaddr*>(&a), &len);
    m.port = ntohs(a.sin_port);
  }
  int threads = (n + kMembersPerThread - 1) / kMembersPerThread;
  run.rtts.resize(size_t(threads));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back(Serve, std::ref(run), t * kMembersPerThread, std::min(n, (t + 1) * kMembersPerThread),
                      std::ref(run.rtts[size_t(t)]));
  // Each member opens its link and joins its group, as a bridge does, over one second.
  for (int i = 0; i < n; ++i) {
    Member& m = run.members[size_t(i)];
    uint8_t c[72] = {0, 2};
    std::memcpy(c + 2, "qv5host-1", 9);
    Put16(c + 66, m.port);
    Put32(c + 68, 1);
    Send(run, m, kConnect, c, 72);
    uint8_t join[92] = {};
    std::string g = GroupName(i);
    std::memcpy(join, g.data(), g.size());
    std::memcpy(join + 68, "NoName", 6);
    Send(run, m, kJoin, join, 92);
    if (i % 10 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(1000 / std::max(1, n / 10)));
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  int64_t start = NowNs() + 100000000;
  run.windowStart = start;
  run.windowEnd = start + int64_t(seconds) * 1000000000;
  for (auto& m : run.members) {
    m.countedAtStart = m.confirmed && !m.refused;
    // Spread over the periods so the members do not send in step.
    m.nextSearch = start + int64_t(m.index * 7919 % kSearchMs) * 1000000;
    m.requestsLeft = kSearchRequests;
    m.nextPing = start + int64_t(m.index * 104729 % kPingMs) * 1000000;
  }
  run.traffic = true;
  std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(start)));
  int64_t cpu0 = CpuNs(relay), wall0 = NowNs();
  std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(run.windowEnd)));
  int64_t cpu1 = CpuNs(relay), wall1 = NowNs();
  r.rssKb = RssKb(relay);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the last packets arrive
  run.stop = true;
  for (auto& t : pool) t.join();
  StopRelay(relay);

  // Delivery: every packet an accepted member sent inside the window, to each other accepted
  // member of its group; and over all members, accepted or not.
  uint64_t expected = 0, got = 0, expectedAll = 0, gotAll = 0, sentTotal = 0;
  r.minMember = 1;
  for (int g = 0; g * kGroupSize < n; ++g) {
    int acceptedInGroup = 0;
    uint64_t sentAccepted = 0, sentAll = 0, recvAccepted = 0, recvAll = 0;
    for (int i = g * kGroupSize; i < std::min(n, (g + 1) * kGroupSize); ++i) {
      const Member& m = run.members[size_t(i)];
      sentAll += m.sent;
      sentTotal += m.sent;
      recvAll += m.received;
      if (!m.countedAtStart) continue;
      ++acceptedInGroup;
      sentAccepted += m.sent;
      recvAccepted += m.received;
    }
    int inGroup = std::min(n, (g + 1) * kGroupSize) - g * kGroupSize;
    uint64_t want = sentAccepted * uint64_t(std::max(0, acceptedInGroup - 1));
    expected += want;
    got += recvAccepted;
    expectedAll += sentAll * uint64_t(inGroup - 1);
    gotAll += recvAll;
    if (want) r.minMember = std::min(r.minMember, double(recvAccepted) / double(want));
  }
  for (auto& m : run.members) {
    r.accepted += m.countedAtStart ? 1 : 0;
    close(m.fd);
  }
  r.refused = n - r.accepted;
  std::vector<int64_t> all;
  for (auto& v : run.rtts) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  r.samples = all.size();
  if (!all.empty() && expected > 0 && cpu0 >= 0 && cpu1 >= cpu0) {
    r.median = double(all[all.size() / 2]) / 1e6;
    r.p99 = double(all[std::min(all.size() - 1, all.size() * 99 / 100)]) / 1e6;
    r.delivery = double(got) / double(expected);
    r.deliveryAll = expectedAll ? double(gotAll) / double(expectedAll) : 0;
    r.cpu = double(cpu1 - cpu0) / double(wall1 - wall0);
    // The relay's processor time for each group packet sent to it: the same work whatever the
    // machine's load, as long as the relay keeps up.
    r.cpuPerPacket = sentTotal ? double(cpu1 - cpu0) / 1000.0 / double(sentTotal) : 0;
    r.ok = true;
  }
  fs::remove_all(dir);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  std::vector<int> sizes = {10, 100, 1000};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::clamp(std::atoi(argv[++i]), 1, 120);
    } else if (a == "--sizes" && i + 1 < argc) {
      sizes.clear();
      std::stringstream ss(argv[++i]);
      for (std::string x; std::getline(ss, x, ',');)
        if (int v = std::atoi(x.c_str()); v >= kGroupSize && v <= 2000) sizes.push_back(v);
    } else if (a == "--relay" && i + 1 < argc) {
      g_relayPath = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bench_relay [--seconds S] [--sizes 10,100,1000] [--relay PATH]\n");
      return 64;
    }
  }
  if (sizes.empty()) return 64;
  signal(SIGPIPE, SIG_IGN);
  std::vector<Result> results;
  std::printf("%6s %9s %9s %10s %10s %9s %9s %9s %7s %8s %8s\n", "N", "accepted", "refused", "delivery", "to all",
              "worst grp", "median", "p99", "cpu", "cpu/pkt", "rss");
  for (int n : sizes) {
    Result r = Measure(n, seconds);
    if (!r.ok) {
      std::printf("%6d  no result (no packet came back through the relay)\n", n);
      return 1;
    }
    std::printf("%6d %9d %9d %10.4f %10.4f %9.4f %7.2fms %7.2fms %6.1f%% %6.1fus %6.1fMB\n", r.n, r.accepted, r.refused,
                r.delivery, r.deliveryAll, r.minMember, r.median, r.p99, 100 * r.cpu, r.cpuPerPacket,
                double(r.rssKb) / 1024);
    std::fflush(stdout);
    results.push_back(r);
  }
  const Result& base = results.front();
  std::printf("\nratios to N = %d:\n%6s %10s %10s %10s\n", base.n, "N", "delivery", "p99", "cpu");
  for (const Result& r : results)
    std::printf("%6d %10.3f %10.3f %10.3f\n", r.n, r.delivery / base.delivery, r.p99 / base.p99,
                base.cpu > 0 ? r.cpu / base.cpu : 0.0);
  return 0;
}
