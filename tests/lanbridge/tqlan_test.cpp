// The bridge library as a launcher uses it: refusals, installing the interposer, the log and the
// restart entry, the loopback bridge to the relay group and back, and the end of the session.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lanbridge/launcher_header.h"
#include "lanbridge/link.h"
#include "lanbridge/tqlan.h"
#include "platform/launcher/user.h"
#include "platform/loader/loader.h"
#include "tests/lanbridge/lan_fixture.h"

using namespace lantest;
namespace fs = std::filesystem;

namespace {

struct Bridge {
  pf::Module* module = nullptr;
  lan::InitFn init = nullptr;
  lan::PreLaunchFn preLaunch = nullptr;
  lan::EndSessionFn endSession = nullptr;
  Bridge() {
    module = pf::ldr_OpenPath(LanDir() + "/TQLAN.dll");
    if (!module) return;
    init = reinterpret_cast<lan::InitFn>(pf::ldr_EntryByOrdinal(module, 1));
    preLaunch = reinterpret_cast<lan::PreLaunchFn>(pf::ldr_Entry(module, "TQLanPreLaunch"));
    endSession = reinterpret_cast<lan::EndSessionFn>(pf::ldr_Entry(module, "TQLanEndSession"));
  }
  ~Bridge() { pf::ldr_Close(module); }
};

// The launcher's message loop for a while.
void Loop(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) pf::tmr_Dispatch(10);
}

std::vector<uint8_t> Frame(uint16_t port, const std::string& payload) {
  std::vector<uint8_t> d(lan::kLauncherHeaderSize);
  lan::LauncherHeader h;
  h.port = port;
  h.address = Sockets().inet_addr("127.0.0.1");
  lan::launcher_Write(h, d.data());
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

// Waits for one datagram while running the message loop.
std::vector<uint8_t> ReceiveLooping(RawPeer& peer, int ms, ws::SockAddrIn* from = nullptr) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pf::tmr_Dispatch(5);
    auto d = peer.Receive(5, from);
    if (!d.empty()) return d;
  }
  return {};
}

TEST(Bridge, ExportsByNameAndOrdinal) {
  Bridge b;
  ASSERT_NE(b.module, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(b.init), pf::ldr_Entry(b.module, "TQLanInit"));
  EXPECT_EQ(reinterpret_cast<void*>(b.preLaunch), pf::ldr_EntryByOrdinal(b.module, 2));
  EXPECT_EQ(reinterpret_cast<void*>(b.endSession), pf::ldr_EntryByOrdinal(b.module, 3));
}

TEST(Bridge, PreLaunchIsRefusedWithoutASessionOrWithBadArguments) {
  Bridge b;
  ASSERT_NE(b.init, nullptr);
  auto game = MakeTempDir("refuse");
  EXPECT_EQ(b.preLaunch(game.c_str(), "group"), 0);  // before TQLanInit
  EXPECT_TRUE(fs::is_empty(game));
  EXPECT_EQ(b.init(nullptr, 5000), 0);
  EXPECT_EQ(b.init("127.0.0.1", 0), 0);
  EXPECT_EQ(b.init("no-such-host.invalid", 5000), 0);
  ASSERT_EQ(b.init("127.0.0.1", 9), 1);  // no relay needed to begin
  std::string longFolder = game.string() + "/" + std::string(250, 'd');
  const char* folders[] = {nullptr, game.c_str(), game.c_str(), game.c_str(), longFolder.c_str()};
  std::string tooLongGroup(64, 'g');
  const char* groups[] = {"group", nullptr, "", tooLongGroup.c_str(), "group"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.preLaunch(folders[i], groups[i]), 0) << i;
  EXPECT_TRUE(fs::is_empty(game));
  // The interposer cannot be copied (a folder stands in its way): 0, with the log already written.
  fs::create_directories(game / "wsock32.dll");
  EXPECT_EQ(b.preLaunch(game.c_str(), "group"), 0);
  EXPECT_EQ(ReadFile(game / "tqlan.log"), "group = 'group' / gamedir = '" + game.string() + "'\n");
  EXPECT_TRUE(fs::is_directory(game / "wsock32.dll"));
  // An empty folder: the current folder stays and takes the log and the interposer, not the root.
  auto here = MakeTempDir("empty-folder");
  const fs::path before = fs::current_path();
  fs::current_path(here);
  const bool rootLog = fs::exists("/tqlan.log"), rootCopy = fs::exists("/wsock32.dll");
  EXPECT_EQ(b.preLaunch("", "group"), 1);
  EXPECT_EQ(fs::current_path(), here);
  EXPECT_EQ(ReadFile(here / "tqlan.log"), "group = 'group' / gamedir = ''\n");
  EXPECT_TRUE(fs::exists(here / "wsock32.dll"));
  EXPECT_EQ(fs::exists("/tqlan.log"), rootLog);
  EXPECT_EQ(fs::exists("/wsock32.dll"), rootCopy);
  EXPECT_EQ(b.endSession(), 0);
  fs::current_path(before);
}

TEST(Bridge, OwnAddressSkipsLoopbackPrivateAndLinkLocal) {
  auto ip = [](int a, int b, int c, int d) {
    uint8_t bytes[4] = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
  };
  struct Case {
    std::vector<uint32_t> addrs;
    bool found;
    uint32_t chosen;
  } cases[] = {
      {{ip(192, 168, 0, 5)}, false, 0},
      {{ip(169, 254, 1, 1), ip(127, 0, 0, 1), ip(0, 0, 0, 0)}, false, 0},
      {{ip(192, 168, 0, 5), ip(10, 1, 2, 3)}, true, ip(10, 1, 2, 3)},
      {{ip(172, 16, 0, 1), ip(10, 1, 2, 3)}, true, ip(172, 16, 0, 1)},
      {{}, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t chosen = 0;
    EXPECT_EQ(lan::own_ChooseAddress(c.addrs.data(), int(c.addrs.size()), &chosen), c.found);
    EXPECT_EQ(chosen, c.chosen);
  }
}

TEST(Bridge, SessionInstallsTheInterposerAndBridgesTheGroup) {
  auto dir = MakeTempDir("bridge");
  fs::path win = std::getenv("QV5_WINDOWS_DIR");
  fs::remove(win / "wininit.ini");
  Relay relay(202, dir);
  ASSERT_NE(relay.port, 0);
  Program member({LanDir() + "/lan_member", relay.host, std::to_string(relay.port), "lan", "60000"}, 203,
                 (dir / "member.out").string());
  Bridge b;
  ASSERT_NE(b.init, nullptr);
  ASSERT_EQ(b.init(relay.host.c_str(), relay.port), 1);
  Loop(300);

  // A folder given with a trailing separator: the interposer goes in with one separator; the log
  // shows the folder as given.
  fs::path game = dir / "game";
  fs::create_directories(game);
  std::string given = game.string() + "/";
  ASSERT_EQ(b.preLaunch(given.c_str(), "lan"), 1);
  EXPECT_TRUE(fs::exists(game / "wsock32.dll"));
  EXPECT_EQ(fs::file_size(game / "wsock32.dll"), fs::file_size(LanDir() + "/tqws.dll"));
  EXPECT_EQ(ReadFile(game / "tqlan.log"), "group = 'lan' / gamedir = '" + given + "'\n");
  EXPECT_EQ(ReadFile(win / "wininit.ini"), "[rename]\nNUL=" + (game / "wsock32.dll").string() + "\n");

  // A second install opens an existing [rename] section with its entry and keeps every other line.
  fs::path game2 = dir / "game2";
  fs::create_directories(game2);
  {
    std::ofstream w(win / "wininit.ini");
    w << "; kept\n[Rename]\nNUL=/old/one\n[other]\nx=1\n";
  }
  ASSERT_EQ(b.preLaunch(game2.c_str(), "lan"), 1);
  EXPECT_EQ(ReadFile(win / "wininit.ini"),
            "; kept\n[rename]\nNUL=" + (game2 / "wsock32.dll").string() + "\nNUL=/old/one\n[other]\nx=1\n");
  Loop(300);  // the joins reach the relay

  // The game's side of the loopback: a socket on the port the frames name.
  RawPeer gameSock(0);
  ASSERT_TRUE(gameSock.Ok());
  ws::SockAddrIn from{};
  std::vector<uint8_t> back;
  for (int i = 0; i < 50 && back.empty(); ++i) {  // until the bridge thread is up
    gameSock.SendTo(Frame(gameSock.port, "ping"), lan::kBridgePort);
    back = ReceiveLooping(gameSock, 200, &from);
  }
  while (!ReceiveLooping(gameSock, 300).empty()) {
  }
  ASSERT_EQ(back.size(), 16u);
  lan::LauncherHeader h;
  ASSERT_TRUE(lan::launcher_Read(back.data(), int(back.size()), h));
  EXPECT_EQ(h.port, gameSock.port);
  EXPECT_EQ(h.address, Sockets().inet_addr("10.88.0.201"));  // stamped with this machine's address
  EXPECT_EQ(std::string(back.begin() + 12, back.end()), "ping");
  EXPECT_EQ(from.port, Sockets().htons(lan::kBridgePort));
  EXPECT_EQ(from.addr, Sockets().inet_addr("127.0.0.1"));
  gameSock.SendTo({'n', 'o', ' ', 'm', 'a', 'g', 'i', 'c', 0, 0, 0, 0, 1}, lan::kBridgePort);
  gameSock.SendTo(Frame(gameSock.port, ""), lan::kBridgePort);   // header only: not given to the game
  gameSock.SendTo(Frame(gameSock.port, "x"), lan::kBridgePort);  // 13 bytes: passed on
  EXPECT_EQ(ReceiveLooping(gameSock, 5000).size(), 13u);
  EXPECT_TRUE(ReceiveLooping(gameSock, 300).empty());  // nothing else came back
  // A group packet naming a local port the game never sent from is not delivered there.
  RawPeer other(0);
  ASSERT_TRUE(other.Ok());
  gameSock.SendTo(Frame(other.port, "elsewhere"), lan::kBridgePort);
  EXPECT_TRUE(ReceiveLooping(other, 1500).empty());
  EXPECT_TRUE(ReceiveLooping(gameSock, 300).empty());

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(b.endSession(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(fs::exists(game2 / "wsock32.dll"));
  EXPECT_TRUE(
      fs::exists(game / "wsock32.dll"));  // only the latest install is removed; the restart entry covers the first
  RawPeer again(lan::kBridgePort);        // the bridge's port is free again
  EXPECT_TRUE(again.Ok());
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Waits for the next datagram of a link type at a raw relay, running the message loop.
std::vector<uint8_t> NextOfType(RawPeer& relay, uint16_t type, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    auto d = ReceiveLooping(relay, 20);
    if (d.size() >= size_t(lan::kHeaderSize) && lan::header_Read(d.data()).type == type) return d;
  }
  return {};
}

TEST(Bridge, WireToTheRelayAndItsClose) {
  RawPeer relay(0);
  Bridge b;
  ASSERT_EQ(b.init("127.0.0.1", relay.port), 1);
  auto connect = NextOfType(relay, lan::kConnect, 2000);
  ASSERT_EQ(connect.size(), size_t(lan::kHeaderSize + 72));
  uint16_t linkPort = uint16_t(connect[12 + 66] | connect[12 + 67] << 8);
  uint32_t linkId = Le32(connect.data() + 12 + 68);
  auto game = MakeTempDir("wire");
  ASSERT_EQ(b.preLaunch(game.c_str(), "grp"), 1);
  auto join = NextOfType(relay, lan::kGroupJoin, 2000);
  ASSERT_EQ(join.size(), size_t(lan::kHeaderSize + lan::kGroupJoinSize));
  EXPECT_STREQ(reinterpret_cast<const char*>(join.data() + 12), "grp");
  EXPECT_EQ(Le32(join.data() + 12 + 64), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(join.data() + 12 + 68), "NoName");
  // A framed datagram from the game reaches the relay behind the group header, address stamped.
  RawPeer gameSock(0);
  std::vector<uint8_t> packet;
  for (int i = 0; i < 50 && packet.empty(); ++i) {  // until the bridge thread is up
    gameSock.SendTo(Frame(4000, "abcde"), lan::kBridgePort);
    packet = NextOfType(relay, lan::kGroupPacket, 200);
  }
  ASSERT_EQ(packet.size(), size_t(lan::kHeaderSize + 72 + 17));
  const uint8_t* p = packet.data() + lan::kHeaderSize;
  EXPECT_STREQ(reinterpret_cast<const char*>(p), "grp");
  EXPECT_EQ(Le32(p + 64), 0u);
  EXPECT_EQ(Le32(p + 68), 17u);
  lan::LauncherHeader h;
  ASSERT_TRUE(lan::launcher_Read(p + 72, 17, h));
  EXPECT_EQ(h.port, 4000);
  EXPECT_EQ(h.address, Sockets().inet_addr("10.88.0.201"));
  EXPECT_EQ(std::string(p + 72 + 12, p + 72 + 17), "abcde");

  // The relay closes: the library answers, and the bridge forwards nothing more.
  std::vector<uint8_t> close(lan::kHeaderSize + 4);
  lan::header_Write({900, lan::kPeerClose, 1, 1, 4}, close.data());
  for (int i = 0; i < 4; ++i) close[12 + i] = uint8_t(linkId >> (8 * i));
  relay.SendTo(close, linkPort);
  auto confirm = NextOfType(relay, lan::kConfirmDisconnect, 3000);
  EXPECT_EQ(confirm.size(), size_t(lan::kHeaderSize + 4));
  Loop(100);
  gameSock.SendTo(Frame(4000, "late"), lan::kBridgePort);
  EXPECT_TRUE(NextOfType(relay, lan::kGroupPacket, 500).empty());
  EXPECT_EQ(b.preLaunch(game.c_str(), "grp"), 0);  // the session is over
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(b.endSession(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
