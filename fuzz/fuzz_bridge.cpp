// The bridge's handling of a packet relayed to it: any bytes as a group packet from the relay. The
// only port the game has shown is a socket of the harness's own, which is drained after each input,
// so a packet the bridge accepts goes nowhere else.
#include <cstdlib>
#include <vector>

#include "fuzz/support.h"
#include "lanbridge/launcher_header.h"
#include "lanbridge/link.h"
#include "lanbridge/session.h"
#include "lanbridge/tqlan.h"

namespace {
ws::Socket Bound(const ws::Api& api, uint16_t* port) {
  ws::Socket s = api.socket(ws::kAfInet, ws::kSockDgram, 0);
  ws::SockAddrIn a = ws::api_Addr(api, "127.0.0.1", 0);
  ws::SockAddrIn b{};
  int32_t len = 16;
  if (s == ws::kInvalidSocket || api.bind(s, reinterpret_cast<ws::SockAddr*>(&a), 16) != 0 ||
      api.getsockname(s, reinterpret_cast<ws::SockAddr*>(&b), &len) != 0)
    std::abort();
  uint32_t on = 1;
  api.ioctlsocket(s, ws::kFionbio, &on);
  if (port) *port = api.ntohs(b.port);
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ws::Socket game = ws::kInvalidSocket;
  static const bool ready = [] {
    fuzz::Init();
    if (!lan::StartWinsock()) std::abort();
    const ws::Api& api = lan::link_Sockets();
    uint16_t gamePort = 0;
    game = Bound(api, &gamePort);
    lan::Session& s = lan::session();
    s.bridgeSocket = Bound(api, nullptr);
    s.relayId = 1;
    lan::NoteGamePort(gamePort);
    return true;
  }();
  (void)ready;
  if (size > (1u << 16)) return 0;
  const int32_t type = size > 0 && data[0] == 0xFF ? lan::kGroupJoin : lan::kGroupPacket;
  lan::RelayReceiveCallback(data, int32_t(size), type, 1, 0);
  const ws::Api& api = lan::link_Sockets();
  std::vector<char> buf(4096);
  while (api.recvfrom(game, buf.data(), int32_t(buf.size()), 0, nullptr, nullptr) > 0) {
  }
  return 0;
}
