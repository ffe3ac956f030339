// A run launched by a lobby: the lobby's settings give the role and the player's name, the host and
// the guest connect through the lobby, each network game is reported to the lobby as its property
// messages, and the ways into the outside lobby service start their programs directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../shell/pref_fixture.h"
#include "base/bytes.h"
#include "data/setup.h"
#include "msg_bytes.h"
#include "net/dp.h"
#include "net/net.h"
#include "net/net_lobby.h"
#include "platform/dplay/dplay.h"
#include "platform/loader/loader.h"
#include "platform/process/process.h"
#include "screens/netscr.h"
#include "shell/res.h"
#include "shell/scr_calls.h"

namespace {
namespace fs = std::filesystem;
using netbytes::Bytes;
using netbytes::Expect;

// An application id of these tests alone, so searches never find another suite's sessions.
constexpr dpx::Guid kApp{0x10BB1E57, 0x0A0B, 0x0C0D, {9, 8, 7, 6, 5, 4, 3, 2}};

Bytes I32(int32_t v) {
  Bytes b(4);
  le::PutI32(b.data(), v);
  return b;
}
Bytes Guid(uint32_t d1, uint16_t d2, uint16_t d3, std::initializer_list<uint8_t> d4) {
  Bytes b(8);
  le::PutU32(b.data(), d1);
  le::PutU16(b.data() + 4, d2);
  le::PutU16(b.data() + 6, d3);
  b.insert(b.end(), d4);
  return b;
}
const Bytes kStateGuid = Guid(0xBDD4B95F, 0xD35C, 0x11D0, {0xB6, 0x25, 0x00, 0xC0, 0x4F, 0xC3, 0x3E, 0xA1});
const Bytes kResultGuid = Guid(0x844B4F00, 0x2B7D, 0x11D2, {0xA0, 0x99, 0x00, 0xE0, 0x29, 0x19, 0x01, 0x6C});

Bytes StateMessage(int32_t state) {
  return Expect(52, {{0, I32(5)}, {24, kStateGuid}, {40, I32(4)}, {44, I32(state)}});
}

// A lobby that only keeps what the program sends it.
class TapLobby final : public dpx::LobbyService {
 public:
  std::vector<Bytes> sent;
  void Release() override {}
  int32_t CreateCompoundAddress(const dpx::AddressElement*, uint32_t, void*, uint32_t*) override { return dpx::kFail; }
  int32_t EnumAddress(dpx::AddressCallback, const void*, uint32_t, void*) override { return dpx::kFail; }
  int32_t GetConnectionSettings(uint32_t, void*, uint32_t*) override { return dpx::kErrNotLobbied; }
  int32_t SetConnectionSettings(uint32_t, uint32_t, const void*) override { return dpx::kErrNotLobbied; }
  int32_t ConnectEx(uint32_t, dpx::PlayService**) override { return dpx::kErrNotLobbied; }
  int32_t SendLobbyMessage(uint32_t flags, uint32_t appId, const void* data, uint32_t size) override {
    EXPECT_EQ(flags, dpx::kLobbyMessageStandard);
    EXPECT_EQ(appId, 0u);
    sent.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return dpx::kOk;
  }
};

GameSetup MatchSetup() {
  GameSetup s;
  s.localSide = 1;
  s.network = 1;
  s.gameKind = 2;
  s.strength[0] = 2;
  s.strength[1] = 4;
  s.listChoice = 1;
  s.ruleFlags[kRuleEndDeath] = 1;
  s.ruleFlags[kRuleEndSDeath] = 1;
  s.ruleFlags[kRuleEndSDWarn] = 1;
  s.ruleFlags[kRuleObey0] = 1;  // a rule that costs side 0 points of its set-up score
  s.timeLimit = 36000;          // an hour in tenths of a second
  std::snprintf(s.playerName, sizeof s.playerName, "Anna");
  std::snprintf(s.otherName, sizeof s.otherName, "Bertram Abcdefghijklmnopq");  // 25 characters
  return s;
}

TEST(LobbyReport, StartResultAndEndCarryTheirFieldsAtTheirOffsetsWithTheServersPlayerFirst) {
  testkit::OpenTexts();
  const GameSetup s = MatchSetup();
  const int32_t score0 = game_SetupScore(&s, 0), score1 = game_SetupScore(&s, 1);
  ASSERT_NE(score0, score1);  // the blocks can be told apart by their set-up scores
  const Bytes anna = netbytes::Text("Anna"), bert = netbytes::Text("Bertram Abcdefghijklmnopq");
  // This machine plays side 1 as "Anna"; the other player side 0.
  const Bytes annaBlock =
      Expect(48, {{0, anna}, {28, I32(120)}, {32, I32(4)}, {36, {1, 9}}, {40, I32(4)}, {44, I32(score1)}});
  const Bytes bertBlock =
      Expect(48, {{0, bert}, {28, I32(120)}, {32, I32(4)}, {36, {0, 9}}, {40, I32(2)}, {44, I32(score0)}});
  struct Case {
    bool server;
    const Bytes& a;
    const Bytes& b;
  } cases[] = {{true, annaBlock, bertBlock}, {false, bertBlock, annaBlock}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server ? "server" : "client");
    TapLobby lobby;
    LobbyResultRecord record(&lobby, s, c.server);
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(lobby.sent[0], StateMessage(kLobbyGameStarted));
    record.scores[0] = record.scores[1] = 120;
    net_LobbyReportEnd(&record);
    ASSERT_EQ(lobby.sent.size(), 3u);
    const Bytes result = Expect(160, {{0, I32(5)},
                                      {24, kResultGuid},
                                      {40, I32(112)},
                                      {44, c.a},
                                      {92, c.b},
                                      {140, I32(2)},
                                      {144, {1, 1, 0}},
                                      {148, I32(60)},
                                      {152, {1, 1}}});
    EXPECT_EQ(lobby.sent[1], result);
    EXPECT_EQ(lobby.sent[2], StateMessage(kLobbyGameEnded));
  }
}

TEST(LobbyReport, ASingleBattleEndsWithResultCodeThreeAndNoLobbyMeansNoMessage) {
  testkit::OpenTexts();
  GameSetup s = MatchSetup();
  s.gameKind = 1;
  TapLobby lobby;
  LobbyResultRecord record(&lobby, s, true);
  net_LobbyReportEnd(&record);
  ASSERT_EQ(lobby.sent.size(), 3u);
  EXPECT_EQ(le::I32(lobby.sent[1].data() + 44 + 32), 3);
  EXPECT_EQ(le::I32(lobby.sent[1].data() + 44 + 80), 3);
  EXPECT_EQ(le::I32(lobby.sent[1].data() + 44 + 96), 1);
  LobbyResultRecord none(nullptr, s, true);  // nothing to send to: nothing happens
  net_LobbyReportEnd(&none);
  net_LobbyReportEnd(nullptr);
}

// The lobby's settings as the stand-in hands them over; every test leaves the run unlobbied.
class LobbyLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::OpenTexts();
    game_CreateSetup();
    net_ResetState();
    NetScreen::ResetState();
  }
  void TearDown() override {
    net_EndLobbyReport();
    dp_Release();
    dpx::dpx_ClearLaunchSettings();
    NetScreen::ResetState();
    game_Setup()->network = 0;
    net_ResetState();
  }
  static std::vector<int32_t> States(const std::vector<Bytes>& sent) {
    std::vector<int32_t> out;  // game state, or 100 + the first result code for a result
    for (const Bytes& m : sent)
      out.push_back(m.size() == 52 ? le::I32(m.data() + 44) : m.size() == 160 ? 100 + le::I32(m.data() + 76) : -1);
    return out;
  }
};

TEST_F(LobbyLaunch, TheSettingsGiveTheRoleTheNameAndTheLobbyStartOrNothingWhenTheyAskNeither) {
  struct Case {
    uint32_t flags;
    const char* name;
    bool launched;
    uint8_t role;
    const char* ownName;
  } cases[] = {
      {dpx::kLobbyCreateSession, "Anna", true, 1, "Anna"},
      {dpx::kLobbyJoinSession, "", true, 0, res_GetString(31227)},
      {0, "Carl", false, 7, "Pref"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net_ResetState();
    net_State()->serverRole = 7;
    std::snprintf(game_Setup()->playerName, kSetupNameSize, "Pref");
    dpx::dpx_SetLaunchSettings(c.flags, kApp, "Lobby game", c.name, "127.0.0.1");
    ASSERT_TRUE(dp_Create());
    EXPECT_EQ(dp_IsLobbyLaunched(), c.launched);
    EXPECT_EQ(net_State()->serverRole, c.role);
    EXPECT_STREQ(game_Setup()->playerName, c.ownName);
    EXPECT_EQ(NetScreen::State(), c.launched ? 3 : 0);
    // The settings were written back as a two-player client-server session with keep-alive.
    ASSERT_NE(dp_GetLobby(), nullptr);
    uint32_t size = 0;
    ASSERT_EQ(dp_GetLobby()->GetConnectionSettings(0, nullptr, &size), dpx::kErrBufferTooSmall);
    std::vector<uint64_t> buffer(size / 8 + 1);
    auto* settings = reinterpret_cast<dpx::LobbyConnection*>(buffer.data());
    ASSERT_EQ(dp_GetLobby()->GetConnectionSettings(0, settings, &size), dpx::kOk);
    EXPECT_EQ(settings->session->flags, dpx::kSessionClientServer | dpx::kSessionKeepAlive);
    EXPECT_EQ(settings->session->maxPlayers, 2u);
    dp_Release();
    EXPECT_FALSE(dp_IsLobbyLaunched());
    NetScreen::ResetState();
  }
  dpx::dpx_ClearLaunchSettings();
  ASSERT_TRUE(dp_Create());  // no lobby at all
  EXPECT_FALSE(dp_IsLobbyLaunched());
}

TEST_F(LobbyLaunch, ASecondGameFirstReportsTheEndOfTheFirstAndTheModesAbortEndsTheReport) {
  dpx::dpx_SetLaunchSettings(dpx::kLobbyCreateSession, kApp, "Lobby game", "Anna", "127.0.0.1");
  ASSERT_TRUE(dp_Create());
  ASSERT_TRUE(dp_IsLobbyLaunched());
  game_Setup()->gameKind = 1;
  net_StartLobbyReport();
  game_Setup()->gameKind = 3;
  net_StartLobbyReport();
  EXPECT_EQ(States(dpx::dpx_TakeLobbyMessages()), (std::vector<int32_t>{1, 103, 2, 1}));
  scrc_ReportLobbyEnd();  // leaving a network phase back to the network screen
  EXPECT_EQ(States(dpx::dpx_TakeLobbyMessages()), (std::vector<int32_t>{104, 2}));
  scrc_ReportLobbyEnd();  // the report ended already
  // The mode's abort during the full-state wait only marks the wait aborted.
  net_SetWaitAborted(0);
  scrc_SetDeferredAbort();
  EXPECT_EQ(net_WaitAborted(), 1);
  net_SetWaitAborted(0);
  net_EndLobbyReport();
  EXPECT_TRUE(dpx::dpx_TakeLobbyMessages().empty());
  // A run no lobby launched reports nothing.
  dp_Release();
  dpx::dpx_ClearLaunchSettings();
  ASSERT_TRUE(dp_Create());
  net_StartLobbyReport();
  net_EndLobbyReport();
  dpx::dpx_SetLaunchSettings(dpx::kLobbyCreateSession, kApp, "Lobby game", "Anna", "127.0.0.1");
  EXPECT_TRUE(dpx::dpx_TakeLobbyMessages().empty());
}

// Host and guest of one lobby game in this process: the guest finds the lobby's session and joins.
TEST(LobbyConnect, TheHostMakesTheLobbysSessionAndTheGuestJoinsIt) {
  dpx::dpx_Register();
  pf::Module* m = pf::ldr_Open("DPLAYX.dll");
  ASSERT_NE(m, nullptr);
  auto create = reinterpret_cast<dpx::LobbyCreateFn>(pf::ldr_EntryByOrdinal(m, dpx::kOrdinalLobbyCreate));
  pf::ldr_Close(m);
  dpx::LobbyService* lobby = nullptr;
  ASSERT_EQ(create(nullptr, &lobby, nullptr, nullptr, 0), dpx::kOk);
  dpx::PlayService* none = nullptr;
  EXPECT_EQ(lobby->ConnectEx(0, &none), dpx::kErrNotLobbied);
  dpx::dpx_SetLaunchSettings(dpx::kLobbyJoinSession, kApp, "Lobby game", "Bert", "");
  EXPECT_EQ(lobby->ConnectEx(0x80, &none), dpx::kErrNoSession);  // nobody hosts yet
  EXPECT_EQ(none, nullptr);

  dpx::dpx_SetLaunchSettings(dpx::kLobbyCreateSession, kApp, "Lobby game", "Anna", "");
  dpx::PlayService* host = nullptr;
  ASSERT_EQ(lobby->ConnectEx(0, &host), dpx::kOk);
  dpx::PlayerId server = 0;
  ASSERT_EQ(host->CreatePlayer(&server, "Anna", dpx::kPlayerServer), dpx::kOk);
  dpx::dpx_SetLaunchSettings(dpx::kLobbyJoinSession, kApp, "Lobby game", "Bert", "");
  dpx::PlayService* guest = nullptr;
  ASSERT_EQ(lobby->ConnectEx(0x80, &guest), dpx::kOk);
  char name[64] = {};
  uint32_t size = sizeof name;
  ASSERT_EQ(guest->GetPlayerName(dpx::kServerPlayer, name, &size), dpx::kOk);
  EXPECT_STREQ(name, "Anna");
  guest->Close();
  guest->Release();
  host->Close();
  host->Release();
  lobby->Release();
  dpx::dpx_ClearLaunchSettings();
}

// The outside lobby service: the page goes to the desktop's opener as one argument, never through
// a shell; a missing opener or program fails.
TEST(LobbyEntry, ThePageGoesToTheOpenerAsItStandsAndMissingProgramsFail) {
  const fs::path dir = testkit::TestFolder("lobbyentry");
  fs::create_directories(dir);
  const fs::path got = dir / "got.txt";
  {
    std::ofstream opener(dir / "xdg-open");
    opener << "#!/bin/sh\nprintf '%s|%s\\n' \"$1\" \"$#\" >> '" << got.string() << "'\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  setenv("PATH", ("relative:" + dir.string()).c_str(), 1);
  const std::string url = "https://example.invalid/a b;touch x";
  EXPECT_TRUE(pf::proc_OpenAddress(url));
  EXPECT_TRUE(net_OpenLobbyPage());
  setenv("PATH", (dir / "none").c_str(), 1);
  EXPECT_FALSE(pf::proc_OpenAddress(url));
  EXPECT_FALSE(net_OpenLobbyPage());
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(pf::proc_StartProgram((dir / "lobbyclient.exe").string()));
  EXPECT_FALSE(pf::proc_StartProgram(""));
  // Each opener run wrote its arguments' first and count; the two may end in either order.
  std::vector<std::string> lines;
  for (int i = 0; i < 250 && lines.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lines.clear();
    std::ifstream in(got);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 2u);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines[0], url + "|1");
  EXPECT_EQ(lines[1].rfind("https://lobby.", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 2), "|1");
  fs::remove_all(dir);
}

}  // namespace
