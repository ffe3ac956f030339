#include "fuzz/linkfeed.h"

#include <algorithm>
#include <cstdlib>

#include "lanbridge/link.h"

namespace fuzz {
namespace {
int64_t g_now = 1000000;
int64_t Clock() { return g_now; }
lan::Fault DropOutgoing(bool outgoing, const uint8_t*, int) { return outgoing ? lan::Fault::kDrop : lan::Fault::kPass; }

struct Senders {
  ws::Socket s[4];
  Senders() {
    const ws::Api& api = lan::link_Sockets();
    for (ws::Socket& one : s) {
      one = api.socket(ws::kAfInet, ws::kSockDgram, 0);
      ws::SockAddrIn a = ws::api_Addr(api, "127.0.0.1", 0);
      if (one == ws::kInvalidSocket || api.bind(one, reinterpret_cast<ws::SockAddr*>(&a), 16) != 0) std::abort();
    }
  }
};
}  // namespace

void FeedLink(uint16_t port, const uint8_t* data, size_t size) {
  static Senders senders;
  static int32_t firstLiveId = 1;
  lan::link_SetClock(Clock);
  lan::link_SetFaultFilter(DropOutgoing);
  lan::link_SetLogSink([](const char*) {});
  const ws::Api& api = lan::link_Sockets();
  const ws::SockAddrIn to = ws::api_Addr(api, "127.0.0.1", port);
  size_t at = 0;
  for (int n = 0; n < 64 && at + 3 <= size; ++n) {
    const int sender = data[at] & 3;
    const size_t length = std::min<size_t>(size_t(data[at + 1] | data[at + 2] << 8), size - at - 3);
    at += 3;
    api.sendto(senders.s[sender], reinterpret_cast<const char*>(data + at), int32_t(length), 0,
               reinterpret_cast<const ws::SockAddr*>(&to), 16);
    at += length;
    g_now += 5;
    // The datagram is on the loopback once sendto returns; the pass reads it.
    lan::PumpLink(0);
  }
  // Every link made by the input goes, and what is still incomplete is given up.
  int32_t last = firstLiveId;
  for (int32_t id = firstLiveId; id < firstLiveId + 256; ++id)
    if (lan::RemoveAddress(id)) last = id + 1;
  firstLiveId = std::max(firstLiveId, last);
  g_now += lan::kGiveUpMs + 1;
  lan::PumpLink(0);
}

}  // namespace fuzz
