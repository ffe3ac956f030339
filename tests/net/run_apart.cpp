// Each test process of the network tests searches for sessions on a port of its own, which the
// programs it starts inherit, so that test runs at the same time on one machine never find each
// other's sessions.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
[[maybe_unused]] const bool kOwnSearchPort = [] {
  setenv("QV5_DPLAY_SEARCH_PORT", std::to_string(20000 + getpid() % 10000).c_str(), 0);
  return true;
}();
}  // namespace
