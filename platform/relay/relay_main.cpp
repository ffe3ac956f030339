// The relay server program.
//   qv5relay [--port N] [--port-file PATH] [--members N] [--per-address N] [--quiet] [--run-ms N]
// Listens on UDP port N (default 0: any free port, written to the port file), until terminated,
// for at most --members members at once (1,024) and --per-address of them from one address (16).
// --quiet leaves out the trace of every datagram; refusals are still written.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lanbridge/link.h"
#include "platform/relay/relay.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }
}  // namespace

int main(int argc, char** argv) {
  long port = 0, runMs = -1, members = relay::kDefaultMembers, perAddress = relay::kDefaultPerAddress;
  std::string portFile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc)
      port = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--port-file" && i + 1 < argc)
      portFile = argv[++i];
    else if (a == "--run-ms" && i + 1 < argc)
      runMs = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--members" && i + 1 < argc)
      members = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--per-address" && i + 1 < argc)
      perAddress = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--quiet")
      lan::link_SetLogging(false);
    else {
      std::fprintf(stderr,
                   "usage: qv5relay [--port N] [--port-file PATH] [--members N] [--per-address N] [--quiet] "
                   "[--run-ms N]\n");
      return 64;
    }
  }
  if (members < 1 || members > 1000000 || perAddress < 1 || perAddress > 1000000) {
    std::fprintf(stderr, "relay: --members and --per-address take 1 to 1000000\n");
    return 64;
  }
  if (port < 0 || port > 65535 ||
      !relay::relay_Open(static_cast<uint16_t>(port), static_cast<int>(members), static_cast<int>(perAddress))) {
    std::fprintf(stderr, "relay: cannot open UDP port %ld\n", port);
    return 1;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::printf("relay listening on port %u for %ld members\n", relay::relay_Port(), members);
  std::fflush(stdout);
  if (!portFile.empty()) {
    std::string tmp = portFile + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fprintf(f, "%u\n", relay::relay_Port());
      std::fclose(f);
      std::rename(tmp.c_str(), portFile.c_str());
    }
  }
  long ran = 0;
  while (!g_stop && (runMs < 0 || ran < runMs)) {
    relay::relay_Run(20);
    ran += 20;
  }
  return 0;
}
