// A test program standing for the game in a game folder: it loads the socket library by name
// (so the interposer installed there is found first) and plays IPX over it.
//   lan_probe send SOCKET MS     broadcast "hello" until a direct "reply" arrives
//   lan_probe recv SOCKET MS     wait for "hello", answer "reply" directly to its sender
//   lan_probe echo SOCKET MS     broadcast back every broadcast received
//   lan_probe search SOCKET MS   broadcast "hello" every 200 ms for MS, printing each direct reply
//   lan_probe answer SOCKET MS   answer every "hello" directly with "reply", for MS
//   lan_probe refuse             expect an IPX socket to be refused
// SOCKET is the IPX socket number as it stands in memory. Exit code 0 on success.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/loader/loader.h"
#include "platform/winsock/ws_api.h"

namespace {
ws::Api g_api;

std::string Node(const ws::SockAddrIpx& a) {
  char t[32];
  std::snprintf(t, sizeof t, "%02X %02X %02X %02X %02X %02X", a.nodenum[0], a.nodenum[1], a.nodenum[2], a.nodenum[3],
                a.nodenum[4], a.nodenum[5]);
  return t;
}

int SendTo(ws::Socket s, const std::string& text, const ws::SockAddrIpx& to) {
  return g_api.sendto(s, text.data(), int32_t(text.size()), 0, reinterpret_cast<const ws::SockAddr*>(&to),
                      int32_t(sizeof to));
}

ws::SockAddrIpx Broadcast(uint16_t socketNumber) {
  ws::SockAddrIpx b{};
  b.family = ws::kAfIpx;
  std::memset(b.nodenum, 0xFF, 6);
  b.socket = socketNumber;
  return b;
}
}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  std::string error;
  if (!ws::api_Open(g_api, "wsock32.dll", &error)) {
    std::printf("probe: %s\n", error.c_str());
    return 10;
  }
  std::printf("probe: socket library %s\n", pf::ldr_ModulePath(g_api.module).c_str());
  ws::WsaData data{};
  if (g_api.WSAStartup(ws::MakeWord(1, 1), &data) != 0) return 11;
  ws::Socket s = g_api.socket(ws::kAfIpx, ws::kSockDgram, ws::kNsProtoIpx);
  if (mode == "refuse") {
    if (s != ws::kInvalidSocket) {
      std::printf("CREATED\n");
      return 1;
    }
    std::printf("REFUSED %d\n", g_api.WSAGetLastError());
    return 0;
  }
  if (argc < 4 || s == ws::kInvalidSocket) return 12;
  uint16_t number = static_cast<uint16_t>(std::atoi(argv[2]));
  long ms = std::atol(argv[3]);
  ws::SockAddrIpx local{};
  local.family = ws::kAfIpx;
  local.socket = number;
  if (g_api.bind(s, reinterpret_cast<ws::SockAddr*>(&local), sizeof local) != 0) return 13;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  auto nextBroadcast = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    if ((mode == "send" || mode == "search") && std::chrono::steady_clock::now() >= nextBroadcast) {
      SendTo(s, "hello", Broadcast(number));
      nextBroadcast += std::chrono::milliseconds(200);
    }
    if (!ws::api_WaitReadable(g_api, s, 20)) continue;
    char buf[2048];
    ws::SockAddrIpx from{};
    int32_t fromLen = sizeof from;
    int32_t n = g_api.recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<ws::SockAddr*>(&from), &fromLen);
    if (n < 0) continue;
    std::string text(buf, size_t(n));
    if (mode == "search" && text == "reply") {
      std::printf("REPLY %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             std::chrono::steady_clock::now().time_since_epoch())
                                                             .count()));
      std::fflush(stdout);
      continue;
    }
    if (mode == "answer" && text == "hello") {
      SendTo(s, "reply", from);
      continue;
    }
    if (mode == "send" && text == "reply") {
      std::printf("REPLY node=%s socket=%u\n", Node(from).c_str(), from.socket);
      return 0;
    }
    if (mode == "recv" && text == "hello") {
      std::printf("BROADCAST node=%s socket=%u len=%d\n", Node(from).c_str(), from.socket, n);
      std::fflush(stdout);
      for (int i = 0; i < 5; ++i) {
        SendTo(s, "reply", from);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      return 0;
    }
    if (mode == "echo") SendTo(s, text, Broadcast(from.socket));
  }
  if (mode == "search" || mode == "answer") return 0;
  std::printf("probe: timed out\n");
  return 2;
}
