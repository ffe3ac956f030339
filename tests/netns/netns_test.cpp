// Network play between two copies in two network namespaces made by the test and joined by a veth
// pair: battles fought under packet loss both ways (nftables drops a share of what each namespace
// receives) agree after every tick and none is lost to the silence limit; a guest killed in the
// battle is noticed at once, a frozen one within the silence limit, and the host then saves and
// quits. Where namespaces cannot be made (not root, no ip or nft), the tests say so and skip.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/launcher/user.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// The ip program (children are started without a search of PATH); empty when there is none.
std::string IpProgram() {
  for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// Why namespaces cannot be made here; empty when they can.
std::string CannotMakeNamespaces() {
  if (geteuid() != 0) return "not root";
  if (IpProgram().empty() || !Run("command -v nft")) return "ip or nft is missing (scripts/deps.sh installs them)";
  const std::string probe = "qv5probe" + std::to_string(getpid());
  if (!Run("ip netns add " + probe)) return "ip netns add failed";
  Run("ip netns del " + probe);
  return "";
}

// Two namespaces named after the test's process and a number, joined by a veth pair (10.77.0.1 and
// 10.77.0.2, each namespace's only route), each dropping the given share of the packets it
// receives; removed with the object.
struct NamespacePair {
  std::string host, guest;
  bool made = false;
  NamespacePair(int number, int lossPercent) {
    const std::string tag = std::to_string(getpid()) + "x" + std::to_string(number);
    host = "qv5h" + tag;
    guest = "qv5g" + tag;
    const std::string vh = "vh" + tag, vg = "vg" + tag;
    made = Run("ip netns add " + host) && Run("ip netns add " + guest) &&
           Run("ip link add " + vh + " type veth peer name " + vg) && Run("ip link set " + vh + " netns " + host) &&
           Run("ip link set " + vg + " netns " + guest) && Run("ip -n " + host + " addr add 10.77.0.1/24 dev " + vh) &&
           Run("ip -n " + guest + " addr add 10.77.0.2/24 dev " + vg);
    for (const auto& [ns, dev] : {std::pair{host, vh}, std::pair{guest, vg}}) {
      made = made && Run("ip -n " + ns + " link set lo up") && Run("ip -n " + ns + " link set " + dev + " up") &&
             Run("ip -n " + ns + " route add default dev " + dev);
      if (made && lossPercent > 0)
        made = Run("ip netns exec " + ns + " nft add table inet loss") &&
               Run("ip netns exec " + ns +
                   " nft add chain inet loss in \"{ type filter hook prerouting priority 0; policy accept; }\"") &&
               Run("ip netns exec " + ns + " nft add rule inet loss in iifname " + dev + " numgen random mod 100 \\< " +
                   std::to_string(lossPercent) + " drop");
    }
  }
  ~NamespacePair() {
    Run("ip netns del " + host);  // takes the veth pair with it
    Run("ip netns del " + guest);
  }
};

// One side of the session program run in a namespace, with its own preferences and installation.
struct Side {
  pf::ChildProcess child;
  fs::path out;
  Side(const std::string& ns, const std::string& mode, const std::string& name, const fs::path& dir,
       const std::vector<std::string>& extra = {}) {
    const fs::path own = dir / name;
    fs::create_directories(own);
    const fs::path game = fs::current_path() / "game";
    fs::copy_file(game / "registry.txt", own / "registry.txt", fs::copy_options::overwrite_existing);
    out = own / "out.txt";
    std::vector<std::string> env = {"QV5_REGISTRY=" + (own / "registry.txt").string(),
                                    "QV5_RESOURCE_FILE=" + (game / "QVResource.txt").string(),
                                    "QV5_GAME_DIR=" + game.string(),
                                    "QV5_PRIVATE_INSTALLATION=1",
                                    "QV5_BINARY_DIR=" + own.string(),
                                    "ASAN_OPTIONS=detect_leaks=0"};
    env.insert(env.end(), extra.begin(), extra.end());
    const std::string peer = (fs::current_path() / "tests/net/net_peer").string();
    child = pf::proc_Spawn({IpProgram(), "netns", "exec", ns, peer, mode, name}, {}, env, out.string());
  }
  ~Side() { pf::proc_Kill(child); }
  int Wait(int ms) {
    int code = -1;
    return pf::proc_Wait(child, ms, &code) ? code : -1;
  }
  std::string Output() const { return ReadFile(out); }
  // Waits until the output holds the text; false after the time.
  bool Shows(const std::string& text, int ms) const {
    for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

// A fresh folder of the test, removed with the object unless QV5_KEEP_SCRATCH is set or the test
// failed (then its path is printed: the copies' outputs show where they parted).
struct ScratchDir {
  fs::path path;
  explicit ScratchDir(const std::string& tag)
      : path(fs::temp_directory_path() / ("qv5-netns-" + tag + "-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    if (::testing::Test::HasFailure())
      std::printf("the outputs are kept in %s\n", path.c_str());
    else if (!std::getenv("QV5_KEEP_SCRATCH"))
      fs::remove_all(path, ec);
  }
};

// A battle fought in a namespace pair: the host starts the sample battle, the guest follows.
struct Battle {
  std::unique_ptr<NamespacePair> pair;
  std::unique_ptr<Side> host, guest;
  Battle(int number, int loss, const fs::path& dir, const std::vector<std::string>& hostEnv = {}) {
    pair = std::make_unique<NamespacePair>(number, loss);
    if (!pair->made) return;
    host = std::make_unique<Side>(pair->host, "hostfight", "Anna", dir / std::to_string(number), hostEnv);
    guest = std::make_unique<Side>(pair->guest, "joinfight", "Bert", dir / std::to_string(number));
  }
};

constexpr int kBattles = 10;
const char* const kLossLine = "box [Question] The connection to the other player has been lost.";

// Ten battles at once at the given loss: each one fought to its end, every tick alike on both
// sides, none lost; the longest wait between two of the host's ticks is reported.
void FightUnderLoss(int loss) {
  const std::string why = CannotMakeNamespaces();
  if (!why.empty()) GTEST_SKIP() << "cannot make network namespaces: " << why;
  const ScratchDir scratch("loss" + std::to_string(loss));
  const fs::path& dir = scratch.path;
  std::vector<std::unique_ptr<Battle>> battles;
  for (int i = 0; i < kBattles; ++i) battles.push_back(std::make_unique<Battle>(i, loss, dir));
  int agreeing = 0;
  long longest = 0;
  for (int i = 0; i < kBattles; ++i) {
    Battle& b = *battles[size_t(i)];
    ASSERT_TRUE(b.pair->made) << "namespaces of battle " << i;
    const int guestCode = b.guest->Wait(600000), hostCode = b.host->Wait(60000);
    const std::string h = b.host->Output(), g = b.guest->Output();
    SCOPED_TRACE("battle " + std::to_string(i) + " at " + std::to_string(loss) + " % loss");
    EXPECT_EQ(guestCode, 0) << g;
    EXPECT_EQ(hostCode, 0) << h;
    EXPECT_EQ(h.find("LOST IN BATTLE"), std::string::npos) << h;
    EXPECT_EQ(g.find("LOST IN BATTLE"), std::string::npos) << g;
    const std::vector<std::string> hostTicks = Lines(h, "TICK "), guestTicks = Lines(g, "TICK ");
    EXPECT_GE(hostTicks.size(), 2400u) << h;
    size_t differ = 0;
    while (differ < hostTicks.size() && differ < guestTicks.size() && hostTicks[differ] == guestTicks[differ]) ++differ;
    const bool alike = differ == hostTicks.size() && guestTicks.size() == hostTicks.size();
    EXPECT_TRUE(alike) << "the copies part at " << (differ < hostTicks.size() ? hostTicks[differ] : "the end")
                       << "; the guest has " << (differ < guestTicks.size() ? guestTicks[differ] : "no more")
                       << " there, and " << guestTicks.size() << " of the host's " << hostTicks.size() << " ticks";
    agreeing += alike && guestCode == 0 && hostCode == 0 && hostTicks.size() >= 2400;
    const std::vector<std::string> stall = Lines(h, "LONGEST STALL ");
    if (!stall.empty()) longest = std::max(longest, std::atol(stall.back().c_str() + 14));
  }
  std::printf("%d %% loss: %d of %d battles agree, longest stall %ld ms\n", loss, agreeing, kBattles, longest);
}

TEST(Netns, TenBattlesAtFivePercentLossAgreeAfterEveryTick) { FightUnderLoss(5); }
TEST(Netns, TenBattlesAtTwentyPercentLossAgreeAfterEveryTick) { FightUnderLoss(20); }

// A guest that dies or freezes in the battle: the host shows the loss (at once for a closed link,
// within the silence limit for a silent one), leaves the battle, saves the game and quits.
TEST(Netns, AGuestKilledOrFrozenInTheBattleIsNoticedAndTheHostSavesAndQuits) {
  const std::string why = CannotMakeNamespaces();
  if (!why.empty()) GTEST_SKIP() << "cannot make network namespaces: " << why;
  const ScratchDir scratch("peerloss");
  const fs::path& dir = scratch.path;
  struct Case {
    const char* name;
    int signal;
    int withinMs;
  };
  const Case cases[] = {{"killed", SIGKILL, 1000}, {"frozen", SIGSTOP, 10000}};
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path save = dir / (std::string(c.name) + ".gam");
    Battle b(50 + number++, 0, dir, {"QV5_PEER_SAVE=" + save.string()});
    ASSERT_TRUE(b.pair->made);
    ASSERT_TRUE(b.host->Shows("TICK 300 ", 300000)) << b.host->Output() << b.guest->Output();
    const auto sent = Clock::now();
    ASSERT_EQ(kill(pid_t(b.guest->child.pid), c.signal), 0);
    ASSERT_TRUE(b.host->Shows(kLossLine, c.withinMs + 60000)) << b.host->Output();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    EXPECT_LE(ms, c.withinMs) << "the loss was shown after " << ms << " ms";
    std::printf("%s guest: the host showed the loss after %lld ms\n", c.name, static_cast<long long>(ms));
    EXPECT_EQ(b.host->Wait(60000), 0) << b.host->Output();
    EXPECT_NE(b.host->Output().find("SAVED\n"), std::string::npos) << b.host->Output();
    EXPECT_GT(fs::exists(save) ? fs::file_size(save) : 0, 1144u);
    if (c.signal == SIGSTOP) kill(pid_t(b.guest->child.pid), SIGCONT);
  }
}

}  // namespace
