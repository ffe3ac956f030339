// A client of the game protocol built from the messages' byte layouts alone: every message it
// sends is written from a table of fields at their offsets, in their byte order, and every message
// of the server is read back the same way; none of the project's packers or readers is used. It
// plays the set-up, orders, a deployment move, a scan direction, an air strike and the battle's end
// with a project server, whose messages travel through the server's own dispatch and send.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../shell/pref_fixture.h"
#include "small_battle.h"
#include "battleui/ord.h"
#include "battleui/ui_services.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "map/map_types.h"
#include "net/net.h"
#include "net/net_gate.h"
#include "net/net_link.h"
#include "net/net_msg.h"
#include "sim/sim.h"
#include "sim/sim_effect.h"

namespace {
using Bytes = std::vector<uint8_t>;

// One field of a layout: its offset, width in bytes, whether it is in network order, its value.
struct Field {
  int32_t at;
  int32_t width;
  bool net;
  int64_t value;
};
struct Text {
  int32_t at;
  const char* text;
};
Bytes Build(uint32_t id, int32_t size, std::initializer_list<Field> fields, std::initializer_list<Text> texts = {}) {
  Bytes b(size_t(size), 0);
  auto put = [&b](int32_t at, int32_t width, bool net, uint64_t v) {
    for (int32_t i = 0; i < width; ++i) b[size_t(at + (net ? width - 1 - i : i))] = uint8_t(v >> (8 * i));
  };
  put(0, 4, false, id);
  for (const Field& f : fields) put(f.at, f.width, f.net, uint64_t(f.value));
  for (const Text& t : texts) std::memcpy(b.data() + t.at, t.text, std::strlen(t.text));
  return b;
}
int64_t Get(const Bytes& b, int32_t at, int32_t width, bool net = false, bool sign = false) {
  if (size_t(at + width) > b.size()) return -999999;
  uint64_t v = 0;
  for (int32_t i = 0; i < width; ++i) v |= uint64_t(b[size_t(at + (net ? width - 1 - i : i))]) << (8 * i);
  if (sign && width < 8 && (v >> (8 * width - 1)) & 1) v |= ~uint64_t(0) << (8 * width);
  return int64_t(v);
}
std::string TextAt(const Bytes& b, int32_t at, int32_t n) {
  std::string s;
  for (int32_t i = 0; i < n && size_t(at + i) < b.size() && b[size_t(at + i)]; ++i) s += char(b[size_t(at + i)]);
  return s;
}

std::vector<Bytes> g_fromServer;
void Tap(const uint8_t* msg, int32_t length) { g_fromServer.emplace_back(msg, msg + length); }

TeamInstance* g_placed = nullptr;
int16_t g_placedTile = -1;
void RecordPlace(TeamInstance* team, int16_t tile, uint8_t) {
  g_placed = team;
  g_placedTile = tile;
}

class LayoutPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::OpenTexts();
    game_CreateSetup();
    GameSetup* s = game_Setup();
    s->network = 1;
    s->localSide = 0;
    s->gameKind = 1;
    s->battleStarted = 0;
    std::strcpy(s->fileName, "Tiny.sav");
    net_ResetState();
    net_State()->serverRole = 1;
    savedOrders = ord_Services();
    savedUi = ui_Services();
    net_InstallServices();
    ord_Services().placeTeam = &RecordPlace;
    net_StartTransport();
    net_ConnectClient(2);
    net_Peer()->flags = kPeerMaySendBattle;
    net_Peer()->hoverSide = 255;
    sim_SetBattleActive(true);
    smallbattle::Build();
    g_mapHeader.columns = g_mapHeader.rows = 30;
    g_mapTiles.assign(900, MapTile{});
    record = game_NewGameRecord();
    TeamInstance& team = g_units.teams[1][0];
    team.status = 0;
    team.body.teamType = 0;
    ord_CreateQueues();
    net_SetSendTap(&Tap);
    net_SendFullState();  // the battle was set up: its full state went out
    g_fromServer.clear();
  }
  void TearDown() override {
    net_SetSendTap(nullptr);
    sim_SetBattleActive(false);
    net_ResetBattle();
    net_StopTransport();
    ord_ClearQueues();
    ord_Services() = savedOrders;
    ui_Services() = savedUi;
    game_Setup()->network = 0;
    net_ResetState();
    smallbattle::Clear();
    g_mapTiles.clear();
    g_mapHeader = MapHeader{};
  }
  // The peer's message, through the server's dispatch as its link poll hands it over.
  bool Send(const Bytes& b) { return net_DispatchClientMessage(net_Peer(), b.data(), int32_t(b.size())); }
  // The server's messages of one id since the last call.
  std::vector<Bytes> Received(uint32_t id) {
    std::vector<Bytes> out;
    for (const Bytes& b : g_fromServer)
      if (Get(b, 0, 4) == id) out.push_back(b);
    return out;
  }
  std::vector<uint32_t> ReceivedIds() const {
    std::vector<uint32_t> ids;
    for (const Bytes& b : g_fromServer) ids.push_back(uint32_t(Get(b, 0, 4)));
    return ids;
  }
  OrderServices savedOrders;
  UiServices savedUi;
  GameRecord* record = nullptr;
};

TEST_F(LayoutPeer, ATableBuiltClientPlaysTheSetupOrdersDeploymentStrikeAndBattleEndWithTheServer) {
  // Set-up: the version (text at +4, six zero session values at +36), then a request for the
  // set-up (code 13, network order), which the server answers with its 932-byte game set-up.
  EXPECT_TRUE(Send(Build(11, 60, {}, {{4, "5.0 2000.02.09.01"}})));
  EXPECT_EQ(net_State()->versionReceived, 1);
  EXPECT_TRUE(net_CheckVersion());
  EXPECT_TRUE(Send(Build(3, 8, {{4, 2, true, 13}})));
  auto setup = Received(17);
  ASSERT_EQ(setup.size(), 1u);
  EXPECT_EQ(setup[0].size(), 932u);
  EXPECT_EQ(Get(setup[0], 4, 2, true), 0);  // the server's side
  EXPECT_EQ(Get(setup[0], 6, 2, true), 1);  // GameKind
  EXPECT_EQ(TextAt(setup[0], 48, 260), "Tiny.sav");
  g_fromServer.clear();

  // A deployment move of the client's team 0 of side 1 to tile 0x0203, little-endian at +8.
  TeamInstance& team = g_units.teams[1][0];
  team.tile = 40;
  team.element = 1;
  EXPECT_TRUE(Send(Build(4, 12, {{4, 1, false, 1}, {6, 2, false, 0}, {8, 2, false, 0x0203}, {10, 1, false, 6}})));
  EXPECT_EQ(g_placed, &team);
  EXPECT_EQ(g_placedTile, 0x0203);
  auto refresh = Received(18);
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(Get(refresh[0], 4, 1), 1);
  EXPECT_EQ(Get(refresh[0], 6, 2, true), 0);
  EXPECT_FALSE(Received(6).empty());  // the team's full image
  g_fromServer.clear();

  // A new scan direction: index at +4, side at +6, facing at +7.
  EXPECT_TRUE(Send(Build(13, 8, {{4, 2, false, 0}, {6, 1, false, 1}, {7, 1, false, 4}})));
  EXPECT_EQ(team.facing, 4);
  EXPECT_EQ(Received(18).size(), 1u);
  g_fromServer.clear();

  // An order while the client deploys (flag at +84): Sneak for team 0 of side 1, no path, no
  // target; the server shows it at once and mirrors it back whole.
  const Bytes order = Build(2, 100,
                            {{4, 4, false, 2},
                             {18, 2, false, -1},
                             {20, 1, false, 255},
                             {36, 2, false, 0},
                             {38, 1, false, 1},
                             {40, 2, false, -1},
                             {42, 1, false, 255},
                             {84, 4, false, 1},
                             {88, 4, false, 0}});
  EXPECT_TRUE(Send(order));
  EXPECT_EQ(team.shownGoalType, 2);
  EXPECT_EQ(team.speed, 2);
  auto mirrored = Received(13);
  ASSERT_EQ(mirrored.size(), 1u);
  EXPECT_EQ(mirrored[0].size(), 100u);
  EXPECT_EQ(Get(mirrored[0], 4, 4), 2);
  EXPECT_EQ(Get(mirrored[0], 36, 2), 0);
  EXPECT_EQ(Get(mirrored[0], 38, 1), 1);
  EXPECT_EQ(Get(mirrored[0], 88, 4), 0);
  g_fromServer.clear();
  // An order of a kind no order has changes nothing and comes back as nothing.
  Bytes bad = order;
  bad[4] = 1, bad[5] = 0, bad[6] = 0, bad[7] = 0x2F;
  team.shownGoalType = 7;
  EXPECT_TRUE(Send(bad));
  EXPECT_EQ(team.shownGoalType, 7);
  EXPECT_TRUE(Received(13).empty());

  // The client's air strike at (125, 210) with heading 40: the strike of side 1 is aimed at tile
  // 5 x 30 + 3 and used; the server's own strike reaches the peer at +4, +8 and +12.
  record->battle.air_available[1] = 1;
  record->battle.air_field1[1] = -1;
  EXPECT_TRUE(Send(Build(19, 16, {{4, 4, false, 125}, {8, 4, false, 210}, {12, 2, false, 40}})));
  EXPECT_EQ(record->battle.air_field1[1], 153);
  EXPECT_EQ(record->battle.air_field2[1], 40);
  EXPECT_EQ(record->battle.air_available[1], 0);
  g_fromServer.clear();
  ui_Services().noticeAirStrike(300, 420, 99);
  auto strike = Received(51);
  ASSERT_EQ(strike.size(), 1u);
  EXPECT_EQ(Get(strike[0], 4, 4), 300);
  EXPECT_EQ(Get(strike[0], 8, 4), 420);
  EXPECT_EQ(Get(strike[0], 12, 2), 99);
  g_fromServer.clear();

  // The battle's end: the cease-fire end, the result the peer asks for (code 9) with both
  // cohesion values in network order, then the battle-end data it asks for (code 10).
  net_SendBattleEnd();
  EXPECT_EQ(ReceivedIds(), (std::vector<uint32_t>{23}));
  g_fromServer.clear();
  game_SetBattleResult(3);
  EXPECT_TRUE(Send(Build(3, 8, {{4, 2, true, 9}})));
  auto state = Received(15);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(Get(state[0], 4, 1), 3);
  EXPECT_GE(Get(state[0], 8, 4, true, true), 0);
  EXPECT_GE(Get(state[0], 12, 4, true, true), 0);
  g_fromServer.clear();
  sim_SetBattleActive(false);
  EXPECT_TRUE(Send(Build(3, 8, {{4, 2, true, 10}})));
  net_SendBattleEndData();
  const std::vector<uint32_t> ids = ReceivedIds();
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids.front(), 42u);
  EXPECT_EQ(ids[1], 31u);
  EXPECT_EQ(ids.back(), 34u);
  EXPECT_EQ(Received(33).size(), 2u * 150u);  // both sides' battle soldier tables
}
}  // namespace
