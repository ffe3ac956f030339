// The relay server: group joins and group packets from four loopback members over the link.
#include <cstdlib>

#include "fuzz/linkfeed.h"
#include "fuzz/support.h"
#include "lanbridge/link.h"
#include "platform/relay/relay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lan::LinkSocket* const own = [] {
    fuzz::Init();
    if (!relay::relay_Open(0)) std::abort();
    return lan::OpenLinkSocket(0);
  }();
  if (!own) std::abort();
  fuzz::FeedLink(relay::relay_Port(), own, data, size);
  return 0;
}
