// The launcher stand-in: loads the bridge library, joins a relay group, starts the game program in
// its folder, runs the message loop that drives the bridge's timer until the game ends, then ends
// the session.
//   qv5launch [--lib PATH] --relay HOST:PORT --game FOLDER --group NAME [--wait-ms N] [-- PROGRAM ARGS...]
// Without a program it bridges for --wait-ms milliseconds (or until terminated).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/launcher/user.h"
#include "platform/loader/loader.h"

#ifndef QV5_LAN_LIBRARY
// Runs one bridged session from start to end and reports the outcome as the exit code. main reads
// the options, loads the library, looks up its three entry points and calls them in a fixed order:
// init, pre-launch, then end of session. Between the last two it either watches a child process or
// waits out a time, calling tmr_Dispatch throughout, because timers set on this thread run only
// inside that call. A signal only raises g_stop, which both loops check.
#define QV5_LAN_LIBRARY "TQLAN.dll"
#endif

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

using InitFn = int32_t (*)(const char*, int32_t);
using PreLaunchFn = int32_t (*)(const char*, const char*);
using EndSessionFn = int32_t (*)();

int Usage() {
  std::fprintf(stderr,
               "usage: qv5launch [--lib PATH] --relay HOST:PORT --game FOLDER --group NAME [--wait-ms N] "
               "[-- PROGRAM ARGS...]\n");
  return 64;
}
}  // namespace

int main(int argc, char** argv) {
  std::string lib = QV5_LAN_LIBRARY, relay, game, group;
  long waitMs = -1;
  std::vector<std::string> program;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Steps i onto the option's value. When the option is the last argument it gives null, the &&
    // in the chain below fails, and control ends at Usage.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--") {
      for (++i; i < argc; ++i) program.emplace_back(argv[i]);
      break;
    } else if (a == "--lib" && (v = next())) {
      lib = v;
    } else if (a == "--relay" && (v = next())) {
      relay = v;
    } else if (a == "--game" && (v = next())) {
      game = v;
    } else if (a == "--group" && (v = next())) {
      group = v;
    } else if (a == "--wait-ms" && (v = next())) {
      waitMs = std::strtol(v, nullptr, 10);
    } else {
      return Usage();
    }
  }
  auto colon = relay.rfind(':');
  if (relay.empty() || game.empty() || group.empty() || colon == std::string::npos) return Usage();
  // Split at the last colon: "localhost:7000" gives host "localhost" and port 7000.
  std::string host = relay.substr(0, colon);
  int port = std::atoi(relay.c_str() + colon + 1);

  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  // A name with a slash is opened as a path; a bare name goes through the loader's built-ins and
  // folders.
  pf::Module* m = lib.find('/') != std::string::npos ? pf::ldr_OpenPath(lib) : pf::ldr_Open(lib.c_str());
  if (!m) {
    std::printf("launcher: cannot load %s (%ld)\n", lib.c_str(), pf::ldr_LastError());
    return 2;
  }
  auto init = reinterpret_cast<InitFn>(pf::ldr_Entry(m, "TQLanInit"));
  auto preLaunch = reinterpret_cast<PreLaunchFn>(pf::ldr_Entry(m, "TQLanPreLaunch"));
  auto endSession = reinterpret_cast<EndSessionFn>(pf::ldr_Entry(m, "TQLanEndSession"));
  if (!init || !preLaunch || !endSession) {
    std::printf("launcher: %s lacks its exports\n", lib.c_str());
    return 2;
  }
  if (init(host.c_str(), port) != 1) {
    std::printf("launcher: TQLanInit failed\n");
    return 3;
  }
  // Let the link's CONNECT go out before the game starts.
  for (int i = 0; i < 10; ++i) pf::tmr_Dispatch(20);
  if (preLaunch(game.c_str(), group.c_str()) != 1) {
    std::printf("launcher: TQLanPreLaunch failed\n");
    // init has succeeded by now, so the session is ended on this way out too.
    endSession();
    return 4;
  }
  std::printf("launcher: joined group '%s' through %s\n", group.c_str(), relay.c_str());
  std::fflush(stdout);
  int code = 0;
  if (!program.empty()) {
    pf::ChildProcess child = pf::proc_Spawn(program, game);
    if (!child.pid) {
      std::printf("launcher: cannot start %s\n", program[0].c_str());
      code = 5;
    }
    // A timeout of 0 makes proc_Wait a single look, so the loop's pace comes from tmr_Dispatch.
    // After a failed start pid is 0 and the loop is skipped, which keeps code 5.
    while (child.pid && !pf::proc_Wait(child, 0, &code)) {
      if (g_stop) {
        pf::proc_Kill(child);
        code = 6;
        break;
      }
      pf::tmr_Dispatch(20);
    }
  } else {
    auto start = std::chrono::steady_clock::now();
    while (!g_stop && (waitMs < 0 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(waitMs)))
      pf::tmr_Dispatch(20);
  }
  endSession();
  std::printf("launcher: session ended (%d)\n", code);
  // The three entry pointers lead into this module, so it is closed only after endSession has
  // returned.
  pf::ldr_Close(m);
  return code;
}
