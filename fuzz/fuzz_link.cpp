// The reliable link's datagram handling: datagrams from four loopback peers to one link socket.
#include <cstdlib>

#include "fuzz/linkfeed.h"
#include "fuzz/support.h"
#include "lanbridge/link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lan::LinkSocket* const socket = [] {
    fuzz::Init();
    lan::LinkSocket* s = lan::OpenLinkSocket(0);
    if (!s) std::abort();
    lan::EventCallback events[4] = {nullptr, nullptr, nullptr, nullptr};
    lan::link_SetInboundCallbacks([](const uint8_t*, int32_t, int32_t, int32_t, int32_t) { return int32_t(0); },
                                  events);
    return s;
  }();
  fuzz::FeedLink(socket->localPort, socket, data, size);
  return 0;
}
