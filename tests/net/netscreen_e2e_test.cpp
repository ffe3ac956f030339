// Two copies of the program, each with its own installation and preferences, on two simulated
// hosts: one hosts a session from the network screen, the other searches, joins and says a chat
// line; when the guest quits, the host is told the connection is lost and stays on its screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <string>

#include "tests/lanbridge/lan_fixture.h"

namespace {
namespace fs = std::filesystem;

// The host's window is deactivated whenever another window appears; the script keeps it active
// (an inactive host also closes its session to joining). Script items run in time order.
std::string KeepActive(const std::string& script, int untilMs) {
  std::multimap<int, std::string> items;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) items.emplace(std::stoi(line), line);
  for (int t = 500; t <= untilMs; t += 500) items.emplace(t, std::to_string(t) + " activate 1");
  std::string out;
  for (const auto& [t, line] : items) out += line + "\n";
  return out;
}

// Title, main menu, multiplayer, then the TCP/IP connection.
constexpr const char* kToNetworkScreen = "2000 click 400 300\n3200 click 650 58\n4700 click 40 125\n";

struct Copy {
  fs::path dir, program, log;
  Copy(const fs::path& base, const std::string& name, const std::string& script) : dir(base / name) {
    // Files the program writes or maps privately are copied, the rest hard-linked.
    const fs::path source = fs::current_path() / "game";
    for (const auto& e : fs::recursive_directory_iterator(source)) {
      const fs::path to = dir / "game" / fs::relative(e.path(), source);
      if (e.is_directory()) {
        fs::create_directories(to);
        continue;
      }
      fs::create_directories(to.parent_path());
      const std::string ext = e.path().extension().string();
      std::error_code linked;
      const bool own = ext == ".gdg" || ext == ".txt" || e.path().filename() == "QV5";
      if (!own) fs::create_hard_link(e.path(), to, linked);
      if (own || linked) fs::copy_file(e.path(), to);
    }
    program = dir / "game" / "QV5";
    log = dir / "events.log";
    std::ofstream(dir / "input.txt") << script;
  }
  std::vector<std::string> Env(const std::string& instance) const {
    return {"QV5_HEADLESS=1",
            "SDL_VIDEODRIVER=dummy",
            "SDL_AUDIODRIVER=dummy",
            "ASAN_OPTIONS=detect_leaks=0",
            "QV5_EVENT_LOG=" + log.string(),
            "QV5_INPUT_SCRIPT=" + (dir / "input.txt").string(),
            "QV5_INSTANCE_NAME=" + instance,
            "QV5_PRIMARY_DUMP=" + (dir / "frame.png").string()};
  }
};

TEST(NetScreenE2e, TwoCopiesHostJoinChatAndTheHostNoticesTheGuestLeaving) {
  // Beside the build's installation, so that its files can be hard-linked.
  const fs::path base = fs::current_path() / "net-scratch" / ("netscreen-" + std::to_string(getpid()));
  fs::remove_all(base);
  struct Cleanup {
    fs::path p;
    ~Cleanup() { fs::remove_all(p); }
  } cleanup{std::getenv("QV5_KEEP_SCRATCH") ? fs::path() : base};
  const std::string pid = std::to_string(getpid());
  // Host: session controls' host button once the connection is chosen; quits last.
  Copy host(base, "host", KeepActive(std::string(kToNetworkScreen) + "5500 click 350 94\n24000 quit\n", 23000));
  // Guest: refresh the list, join the selected session, open the chat console, type "hi", send.
  Copy guest(base, "guest",
             std::string(kToNetworkScreen) +
                 "7000 click 350 162\n8500 click 350 128\n10500 key 13\n10700 char 104\n10800 char 105\n"
                 "11000 key 13\n12000 key 27\n14000 quit\n");
  lantest::Program h({host.program.string()}, 245, (host.dir / "out.txt").string(), host.Env("net-host-" + pid),
                     host.dir.string());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  lantest::Program g({guest.program.string()}, 246, (guest.dir / "out.txt").string(), guest.Env("net-guest-" + pid),
                     guest.dir.string());
  EXPECT_EQ(g.Wait(60000), 0);
  EXPECT_EQ(h.Wait(60000), 0);
  const std::string hostLog = lantest::ReadFile(host.log), guestLog = lantest::ReadFile(guest.log);
  // The guest's player was made in the host's session (only then does its leaving raise the loss).
  EXPECT_NE(hostLog.find("box [Question] The connection to the other player has been lost. -> 1"), std::string::npos)
      << hostLog << lantest::ReadFile(host.dir / "out.txt");
  EXPECT_EQ(guestLog.find("box ["), std::string::npos) << guestLog << lantest::ReadFile(guest.dir / "out.txt");
}

}  // namespace
