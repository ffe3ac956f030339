// The relay server: group joins and group packets from four loopback members over the link.
#include <cstdlib>

#include "fuzz/linkfeed.h"
#include "fuzz/support.h"
#include "platform/relay/relay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t port = [] {
    fuzz::Init();
    if (!relay::relay_Open(0)) std::abort();
    return relay::relay_Port();
  }();
  fuzz::FeedLink(port, data, size);
  return 0;
}
