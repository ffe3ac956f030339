// The loopback bridge: broadcasts framed by the interposer arrive on 127.0.0.1:3668 and go to the
// relay group; group packets from the relay go back to the game on the loopback.
#include <chrono>
#include <cstring>
#include <vector>

#include "lanbridge/launcher_header.h"
#include "lanbridge/session.h"
#include "lanbridge/tqlan.h"

namespace lan {

void LoopbackBridgeThread() {
  Session& s = session();
  struct Exit {
    Session& s;
    ~Exit() { s.bridgeExited = true; }
  } onExit{s};
  const ws::Api& api = link_Sockets();
  ws::Socket sock = api.socket(ws::kAfInet, ws::kSockDgram, 0);
  if (sock == ws::kInvalidSocket) return;
  // Bound to the loopback only: nothing from outside this machine reaches the group this way.
  ws::SockAddrIn local = ws::api_Addr(api, "127.0.0.1", kBridgePort);
  if (api.bind(sock, reinterpret_cast<ws::SockAddr*>(&local), 16) != 0) {
    api.closesocket(sock);
    return;
  }
  uint32_t on = 1;
  api.ioctlsocket(sock, ws::kFionbio, &on);
  s.bridgeSocket = sock;
  s.bridgeRunning = true;
  uint32_t loopback = api.inet_addr("127.0.0.1");
  uint8_t buf[kBridgeDatagramMax];
  while (s.active) {
    ws::FdSet set{};
    set.count = 1;
    set.array[0] = sock;
    ws::Timeval zero{0, 0};
    if (api.select(0, &set, nullptr, nullptr, &zero) > 0) {
      ws::SockAddrIn from{};
      int32_t fromLen = 16;
      int32_t n = api.recvfrom(sock, reinterpret_cast<char*>(buf), kBridgeDatagramMax, 0,
                               reinterpret_cast<ws::SockAddr*>(&from), &fromLen);
      LauncherHeader h;
      if (n > 0 && from.addr != loopback) {
        ++s.bridgeDropped;
      } else if (n > 0 && launcher_Read(buf, n, h)) {
        NoteGamePort(api.ntohs(from.port));
        // A frame that carries nothing only shows the bridge a socket of the game.
        if (n == kLauncherHeaderSize) continue;
        std::string own;
        {
          std::lock_guard lock(s.textMutex);
          own = s.ownAddress;
        }
        uint32_t addr = api.inet_addr(own.c_str());  // a host name gives all ones
        std::memcpy(buf + 8, &addr, 4);
        ForwardToRelay(buf, n);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  s.bridgeRunning = false;
}

void NoteGamePort(uint16_t port) {
  Session& s = session();
  std::lock_guard lock(s.portMutex);
  for (int i = 0; i < s.gamePortCount; ++i)
    if (s.gamePorts[i] == port) return;
  if (s.gamePortCount == Session::kMaxGamePorts) {
    std::memmove(s.gamePorts, s.gamePorts + 1, sizeof s.gamePorts - sizeof s.gamePorts[0]);
    --s.gamePortCount;
  }
  s.gamePorts[s.gamePortCount++] = port;
}

bool IsGamePort(uint16_t port) {
  Session& s = session();
  std::lock_guard lock(s.portMutex);
  for (int i = 0; i < s.gamePortCount; ++i)
    if (s.gamePorts[i] == port) return true;
  return false;
}

void ForwardToRelay(const uint8_t* datagram, int32_t length) {
  Session& s = session();
  std::vector<uint8_t> msg(size_t(kRelayGroupHeaderSize) + size_t(length), 0);
  {
    std::lock_guard lock(s.textMutex);
    if (s.group.empty()) return;
    std::memcpy(msg.data(), s.group.data(), s.group.size());  // at most 63 characters, NUL after
    uint32_t r = s.groupReserved;
    for (int i = 0; i < 4; ++i) msg[64 + i] = uint8_t(r >> (8 * i));
  }
  for (int i = 0; i < 4; ++i) msg[68 + i] = uint8_t(uint32_t(length) >> (8 * i));
  if (length > 0) std::memcpy(msg.data() + kRelayGroupHeaderSize, datagram, size_t(length));
  QueueMessage(s.relayId, msg.data(), int32_t(msg.size()), kGroupPacket);
}

int32_t RelayReceiveCallback(const uint8_t* data, int32_t length, int32_t type, int32_t addressId, int32_t) {
  Session& s = session();
  if (addressId != s.relayId) return 0;
  LauncherHeader h;
  ws::Socket sock = s.bridgeSocket;
  if (type != kGroupPacket || !data || length <= kLauncherHeaderSize || !launcher_Read(data, length, h) ||
      sock == ws::kInvalidSocket)
    return 0;
  // Any member of the group writes the header: only a port this machine's game has used is a target.
  if (!IsGamePort(h.port)) {
    std::lock_guard lock(s.portMutex);
    ++s.relayDropped;
    return 0;
  }
  const ws::Api& api = link_Sockets();
  ws::SockAddrIn to = ws::api_Addr(api, "127.0.0.1", h.port);
  api.sendto(sock, reinterpret_cast<const char*>(data), length, 0, reinterpret_cast<ws::SockAddr*>(&to), 16);
  return 0;
}

}  // namespace lan
