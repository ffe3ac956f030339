#include "fuzz/linkfeed.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "lanbridge/link.h"

namespace fuzz {
namespace {
int64_t g_now = 1000000;
int64_t Clock() { return g_now; }
lan::Fault DropOutgoing(bool outgoing, const uint8_t*, int) { return outgoing ? lan::Fault::kDrop : lan::Fault::kPass; }

// Moves the clock past the give-up time and runs passes while they shorten the kept list (one
// fragment is given up per pass; heartbeats due then are queued anew for the links still there).
void GiveUpAll() {
  g_now += lan::kGiveUpMs + 1;
  for (int kept = lan::link_KeptCount(), pass = 0; kept > 0 && pass < 4096; ++pass) {
    lan::PumpLink(0);
    const int left = lan::link_KeptCount();
    if (left >= kept) break;
    kept = left;
  }
}

struct Senders {
  ws::Socket s[4];
  uint16_t port[4];  // host order
  Senders() {
    const ws::Api& api = lan::link_Sockets();
    for (int i = 0; i < 4; ++i) {
      s[i] = api.socket(ws::kAfInet, ws::kSockDgram, 0);
      ws::SockAddrIn a = ws::api_Addr(api, "127.0.0.1", 0);
      ws::SockAddrIn b{};
      int32_t len = 16;
      if (s[i] == ws::kInvalidSocket || api.bind(s[i], reinterpret_cast<ws::SockAddr*>(&a), 16) != 0 ||
          api.getsockname(s[i], reinterpret_cast<ws::SockAddr*>(&b), &len) != 0)
        std::abort();
      port[i] = api.ntohs(b.port);
    }
  }
};
}  // namespace

void FeedLink(uint16_t port, lan::LinkSocket* own, const uint8_t* data, size_t size) {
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
    std::vector<uint8_t> datagram(data + at, data + at + length);
    // A CONNECT naming port 0 names the sending socket's port instead, so that its link is reachable.
    if (length == size_t(lan::kHeaderSize) + 72 && lan::header_Read(datagram.data()).type == lan::kConnect &&
        datagram[lan::kHeaderSize + 66] == 0 && datagram[lan::kHeaderSize + 67] == 0) {
      datagram[lan::kHeaderSize + 66] = uint8_t(senders.port[sender]);
      datagram[lan::kHeaderSize + 67] = uint8_t(senders.port[sender] >> 8);
    }
    api.sendto(senders.s[sender], reinterpret_cast<const char*>(datagram.data()), int32_t(length), 0,
               reinterpret_cast<const ws::SockAddr*>(&to), 16);
    at += length;
    g_now += 5;
    // The datagram is on the loopback once sendto returns; the pass reads it.
    lan::PumpLink(0);
  }
  // Every link the input made is closed by its peer (so that its owner forgets it), what is still
  // incomplete or unacknowledged is given up, and the links go. A link of the feeder's own (its
  // CONNECT is dropped like every datagram sent) tells the newest id.
  const int32_t newest = lan::ConnectTo(own, "127.0.0.1", 9);
  for (int32_t id = firstLiveId; id < newest; ++id)
    for (int sender = 0; sender < 4; ++sender) {
      uint8_t close[lan::kHeaderSize + 4];
      lan::header_Write(lan::LinkPacketHeader{0xFFFF0000u + uint32_t(id), lan::kPeerClose, 1, 1, 4}, close);
      for (int i = 0; i < 4; ++i) close[lan::kHeaderSize + i] = uint8_t(uint32_t(id) >> (8 * i));
      api.sendto(senders.s[sender], reinterpret_cast<const char*>(close), int32_t(sizeof close), 0,
                 reinterpret_cast<const ws::SockAddr*>(&to), 16);
    }
  lan::PumpLink(0);
  GiveUpAll();
  for (int32_t id = firstLiveId; id <= newest; ++id) lan::RemoveAddress(id);
  firstLiveId = std::max(firstLiveId, newest + 1);
  // Without links no heartbeat is queued: what they still held is given up to the last fragment.
  GiveUpAll();
}

}  // namespace fuzz
