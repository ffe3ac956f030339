// The game protocol: message bytes against their layouts, the tables and length rules, and the
// handlers fed truncated, oversized and out-of-range messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../shell/pref_fixture.h"
#include "msg_bytes.h"
#include "data/bytes.h"
#include "data/setup.h"
#include "net/chandlers.h"
#include "net/cmsg.h"
#include "net/net.h"
#include "net/net_link.h"
#include "net/net_msg.h"
#include "net/shandlers.h"
#include "net/smsg.h"
#include "screens/chat.h"
#include "screens/netscr.h"
#include "screens/screens.h"
#include "sim/sim.h"

namespace {
using namespace netbytes;

TEST(NetProtocol, EveryBuiltMessagePacksToItsLayout) {
  const PackCase cases[] = {
      {"SM_CHAT", smsg_PackChat("Anna", "hello", 0x0138),
       Expect(220, {{0, {19, 0, 0, 0}}, {4, {0x01, 0x38}}, {6, Text("Anna")}, {86, Text("hello")}})},
      {"SM_CLOCK", smsg_PackClock(0x01020304, 70, -1),
       Expect(16, {{0, {5, 0, 0, 0}}, {4, {4, 3, 2, 1}}, {8, {70, 0, 0, 0}}, {12, {255, 255, 255, 255}}})},
      {"CM_CLOCK_ACK", cmsg_PackClockAck(600), Expect(8, {{0, {7, 0, 0, 0}}, {4, {0x58, 2, 0, 0}}})},
      {"SM_PAUSE", smsg_PackPause(4), Expect(8, {{0, {22, 0, 0, 0}}, {4, {4}}})},
      {"SM_VERSION", smsg_PackVersion(kNetVersionText),
       Expect(60, {{0, {36, 0, 0, 0}}, {4, Text("5.0 2000.02.09.01")}})},
      {"SM_SCREEN_MODE", smsg_PackScreenMode(18), Expect(8, {{0, {37, 0, 0, 0}}, {4, {18, 0}}})},
      {"SM_NOTIFY", smsg_PackNotify(-2), Expect(8, {{0, {41, 0, 0, 0}}, {4, {0xFE, 0xFF}}})},
      {"SM_GAME_SPEED", smsg_PackGameSpeed(2), Expect(8, {{0, {46, 0, 0, 0}}, {4, {2, 0, 0, 0}}})},
      {"SM_STRATEGIC_RESULT", smsg_PackStrategicResult(7, 255), Expect(8, {{0, {52, 0, 0, 0}}, {4, {7, 255}}})},
      {"SM_PLAYER_NAME", smsg_PackPlayerName("Anna"), Expect(32, {{0, {54, 0, 0, 0}}, {4, Text("Anna")}})},
      {"CM_CHAT", cmsg_PackChat("hi", 40), Expect(140, {{0, {1, 0, 0, 0}}, {4, {0, 40}}, {6, Text("hi")}})},
      {"CM_REQUEST", cmsg_PackRequest(13), Expect(8, {{0, {3, 0, 0, 0}}, {4, {0, 13}}})},
      {"CM_PAUSE", cmsg_PackPause(251), Expect(8, {{0, {5, 0, 0, 0}}, {4, {251}}})},
      {"CM_SELECTED_TEAM", cmsg_PackSelectedTeam(1, 0x0102), Expect(8, {{0, {6, 0, 0, 0}}, {4, {1}}, {6, {1, 2}}})},
      {"CM_SELECTED_TEAM none", cmsg_PackSelectedTeam(255, -1),
       Expect(8, {{0, {6, 0, 0, 0}}, {4, {255}}, {6, {255, 255}}})},
      {"CM_HOVER_UNIT", cmsg_PackHoverUnit(0, 0x0102), Expect(8, {{0, {10, 0, 0, 0}}, {6, {2, 1}}})},
      {"CM_VERSION", cmsg_PackVersion(kNetVersionText),
       Expect(60, {{0, {11, 0, 0, 0}}, {4, Text("5.0 2000.02.09.01")}})},
      {"CM_SCREEN_MODE", cmsg_PackScreenMode(6), Expect(8, {{0, {12, 0, 0, 0}}, {4, {6, 0}}})},
      {"CM_CLIENT_OPTIONS", cmsg_PackClientOptions(1, 0x0201, 1),
       Expect(16, {{0, {14, 0, 0, 0}}, {4, {1, 0, 0, 0}}, {8, {1, 2, 0, 0}}, {12, {1, 0, 0, 0}}})},
      {"CM_PLAYER_NAME", cmsg_PackPlayerName("Bert"), Expect(32, {{0, {24, 0, 0, 0}}, {4, Text("Bert")}})},
  };
  for (const auto& c : cases) EXPECT_EQ(Of(c.packet), c.bytes) << c.name;
}

TEST(NetProtocol, TextsAreCutInsideTheirFields) {
  const std::string longText(200, 'x'), longName(40, 'n');
  Bytes chat = Of(smsg_PackChat(longName.c_str(), longText.c_str(), 1));
  EXPECT_EQ(chat[6 + 79], 0);      // name: 79 characters and the terminator
  EXPECT_EQ(chat[86 + 132], 'x');  // text: 133 characters fill the field with its terminator
  EXPECT_EQ(chat[86 + 133], 0);
  Bytes name = Of(cmsg_PackPlayerName(longName.c_str()));
  EXPECT_EQ(name[4 + 24], 'n');  // at most 25 characters
  EXPECT_EQ(name[4 + 25], 0);
}

TEST(NetProtocol, TableSizesAndLengthRules) {
  const uint16_t server[kServerMessageCount] = {20, 136, 24,   4, 16,  164, 20,  140, 24, 20, 20,   12, 100, 12,
                                                16, 8,   932,  8, 220, 268, 520, 8,   4,  4,  12,   16, 4,   4,
                                                8,  12,  1296, 8, 156, 4,   12,  60,  8,  8,  8,    56, 8,   12,
                                                24, 28,  12,   8, 120, 52,  84,  8,   16, 8,  1060, 32};
  const uint16_t client[kClientMessageCount] = {140, 100, 8,   12, 8,  8,  8,  4,  8,   8,    60, 8,  8,
                                                16,  4,   120, 52, 84, 16, 12, 12, 384, 1060, 32, 16, 12};
  for (int i = 0; i < kServerMessageCount; ++i) {
    EXPECT_EQ(ServerMessageTable[i].id, uint32_t(i + 1));
    EXPECT_EQ(ServerMessageTable[i].size, server[i]) << "server id " << i + 1;
  }
  EXPECT_EQ(ServerMessageTable[kServerMessageCount].id, 0u);
  for (int i = 0; i < kClientMessageCount; ++i)
    EXPECT_EQ(ClientMessageTable[i].size, client[i]) << "client id " << i + 1;
  EXPECT_EQ(10 * net_LargestServerMessage(), 12960);

  // Variable messages: texts of 254 characters, orders of 0, 20 and 21 points, a full bundle.
  Bytes team(530, 0);
  team[0] = SM_TEAM_MESSAGE, team[16] = 255, team[17] = 255;
  EXPECT_EQ(net_ServerMessageLength(team.data(), 530), 530);
  Bytes order(260, 0);
  order[0] = SM_ORDER;
  EXPECT_EQ(net_ServerMessageLength(order.data(), 260), 100);
  le::PutI32(order.data() + 88, 20);
  EXPECT_EQ(net_ServerMessageLength(order.data(), 260), 260);
  order[0] = CM_ORDER;
  EXPECT_EQ(net_ClientMessageLength(order.data(), 260), 260);
  le::PutI32(order.data() + 88, 21);
  EXPECT_EQ(net_ClientMessageLength(order.data(), 260), -1);
  Bytes bundle(16, 0);
  bundle[0] = SM_BUNDLE;
  le::PutU32(bundle.data() + 4, 10239);
  EXPECT_EQ(net_ServerMessageLength(bundle.data(), 16), 10251);
  Bytes delta(24, 0);
  delta[0] = SM_SOLDIER_DELTA;
  le::PutI32(delta.data() + 16, 5);
  EXPECT_EQ(net_ServerMessageLength(delta.data(), 24), 29);
  EXPECT_EQ(net_ServerMessageLength(delta.data(), 19), -1);  // the count lies beyond the bytes
}

// The chat lines the handlers show, taken where the battle's message lines would get them.
std::string g_lastLine;
void CaptureLine(const char* text, int32_t) { g_lastLine = text ? text : ""; }

class NetHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::OpenTexts();
    game_CreateSetup();
    game_Setup()->network = 1;
    net_ResetState();
    ChatLinks links = chat_SetLinks(nullptr);
    links.mode = [] { return int32_t(kModeBattle); };
    links.addBattleLine = &CaptureLine;
    chat_SetLinks(&links);
    g_lastLine.clear();
  }
  void TearDown() override {
    chat_SetLinks(nullptr);
    game_Setup()->network = 0;
    net_ResetState();
  }
  static std::string LastChatLine() { return g_lastLine; }
};

TEST_F(NetHandlers, IdsOutsideTheTablesStopTheReadingOrDropTheClient) {
  Bytes m(8, 0);
  for (uint32_t id : {0u, 55u, 1000u}) {
    le::PutU32(m.data(), id);
    EXPECT_FALSE(net_DispatchServerMessage(m.data(), 8)) << id;
  }
  PeerRecord peer;
  for (uint32_t id : {0u, 27u}) {
    le::PutU32(m.data(), id);
    EXPECT_FALSE(net_DispatchClientMessage(&peer, m.data(), 8)) << id;
  }
  // Same id, other direction: 2 is a client's order, not a soldier image.
  EXPECT_EQ(net_ClientMessageSize(Bytes{2, 0, 0, 0}.data()), 100);
  EXPECT_EQ(net_ServerMessageSize(Bytes{2, 0, 0, 0}.data()), 136);
}

TEST_F(NetHandlers, TruncatedMessagesChangeNothingAndWholeOnesApply) {
  NetPacket speed = smsg_PackGameSpeed(1);
  EXPECT_TRUE(net_DispatchServerMessage(speed.data, 7));
  EXPECT_EQ(net_State()->speedFactor, 1.0f);
  EXPECT_TRUE(net_DispatchServerMessage(speed.data, speed.length));
  EXPECT_EQ(net_State()->speedFactor, 2.0f);
  EXPECT_EQ(LastChatLine(), "Game speed: half.");

  NetPacket chat = smsg_PackChat("Anna", "hello", 56);
  EXPECT_TRUE(net_DispatchServerMessage(chat.data, 219));
  EXPECT_EQ(LastChatLine(), "Game speed: half.");
  EXPECT_TRUE(net_DispatchServerMessage(chat.data, chat.length));
  EXPECT_EQ(LastChatLine(), "Anna: hello");

  PeerRecord peer;
  peer.unackedClocks = 3;
  Bytes ack(8, 0);
  ack[0] = CM_CLOCK_ACK;
  EXPECT_TRUE(net_DispatchClientMessage(&peer, ack.data(), 7));
  EXPECT_EQ(peer.unackedClocks, 3);
  EXPECT_TRUE(net_DispatchClientMessage(&peer, ack.data(), 8));
  EXPECT_EQ(peer.unackedClocks, 2);
}

TEST_F(NetHandlers, OutOfRangeValuesAreRefused) {
  NetPacket speed = smsg_PackGameSpeed(3);
  EXPECT_EQ(chandlers_GameSpeed(speed.data, speed.length), 1);
  EXPECT_EQ(net_State()->speedFactor, 1.0f);

  GameSetup before = *game_Setup();
  NetPacket setup = smsg_PackGameSetup();
  struct Bad {
    int32_t at;
    uint16_t value;
  };
  for (Bad b : {Bad{4, 2}, Bad{6, 5}, Bad{6, 0xFFFF}, Bad{8, 4}}) {  // side, kind, kind, difficulty
    NetPacket m = setup;
    be::PutU16(m.data + b.at, b.value);
    be::PutU16(m.data + 6, b.at == 6 ? b.value : 1);
    EXPECT_EQ(chandlers_GameSetup(m.data, m.length), 1) << b.at;
    EXPECT_EQ(game_Setup()->gameKind, before.gameKind);
    EXPECT_EQ(game_Setup()->difficulty, before.difficulty);
    EXPECT_EQ(game_Setup()->localSide, before.localSide);
  }
  NetPacket flags = setup;
  be::PutU16(flags.data + 6, 1);
  flags.data[20] = 7;  // a rule flag is 0 or 1
  EXPECT_EQ(chandlers_GameSetup(flags.data, flags.length), 1);
}

TEST_F(NetHandlers, PeerStringsEndInsideTheirFields) {
  NetPacket name = smsg_PackPlayerName("");
  std::memset(name.data + 4, 'z', 28);  // no terminator anywhere
  EXPECT_TRUE(net_DispatchServerMessage(name.data, name.length));
  EXPECT_EQ(std::string(game_Setup()->otherName), std::string(25, 'z'));

  NetPacket chat = smsg_PackChat("", "", 56);
  std::memset(chat.data + 6, 'a', 80);
  std::memset(chat.data + 86, 'b', 134);
  EXPECT_TRUE(net_DispatchServerMessage(chat.data, chat.length));
  const std::string line = LastChatLine();
  EXPECT_LE(line.size(), size_t(kChatLineBytes - 1));
  EXPECT_EQ(line.substr(0, 79), std::string(79, 'a'));

  NetSetupRecord r;
  Bytes raw(kNetSetupBytes, 'q');
  netscr_ReadSetup(raw.data(), &r);
  EXPECT_EQ(std::strlen(r.gameName), 519u);
  EXPECT_EQ(std::strlen(r.names[0]), 25u);
  EXPECT_EQ(std::strlen(r.names[1]), 25u);
}

TEST_F(NetHandlers, BundlesApplyWholeMessagesAndDropTheRestAtTheFirstBadOne) {
  auto bundle = [](std::initializer_list<Bytes> inner, int32_t claimed = -1) {
    Bytes b(8, 0);
    b[0] = SM_BUNDLE;
    for (auto& m : inner) b.insert(b.end(), m.begin(), m.end());
    le::PutU32(b.data() + 4, uint32_t(claimed >= 0 ? claimed : int32_t(b.size() - 8)));
    b.insert(b.end(), 4, 0);  // tail slack
    return b;
  };
  const Bytes speed = Of(smsg_PackGameSpeed(2));
  const Bytes name = Of(smsg_PackPlayerName("Cleo"));
  Bytes good = bundle({speed, name});
  EXPECT_TRUE(net_DispatchServerMessage(good.data(), int32_t(good.size())));
  EXPECT_EQ(net_State()->speedFactor, 4.0f);
  EXPECT_STREQ(game_Setup()->otherName, "Cleo");

  net_ResetState();
  std::strcpy(game_Setup()->otherName, "none");
  Bytes badId = speed;
  badId[0] = 0;
  Bytes b1 = bundle({speed, badId, name});
  EXPECT_EQ(chandlers_Bundle(b1.data(), int32_t(b1.size())), 1);
  EXPECT_EQ(net_State()->speedFactor, 4.0f);  // the first one applied
  EXPECT_STREQ(game_Setup()->otherName, "none");

  // An inner message that runs past the payload, and a payload claimed longer than the datagram.
  Bytes cut(name.begin(), name.begin() + 20);
  Bytes b2 = bundle({cut});
  EXPECT_EQ(chandlers_Bundle(b2.data(), int32_t(b2.size())), 1);
  EXPECT_STREQ(game_Setup()->otherName, "none");
  Bytes b3 = bundle({name}, 5000);
  EXPECT_TRUE(net_DispatchServerMessage(b3.data(), int32_t(b3.size())));  // shorter than it claims: dropped
  EXPECT_STREQ(game_Setup()->otherName, "none");
  Bytes nested = bundle({bundle({name})});
  EXPECT_EQ(chandlers_Bundle(nested.data(), int32_t(nested.size())), 1);
  EXPECT_STREQ(game_Setup()->otherName, "none");
}

TEST_F(NetHandlers, ServerRecordsTheClientsViewAndPausesWaitForBothSides) {
  PeerRecord peer;
  NetPacket sel = cmsg_PackSelectedTeam(1, 0x0103);
  EXPECT_TRUE(net_DispatchClientMessage(&peer, sel.data, sel.length));
  EXPECT_EQ(peer.selectedTeamSide, 1);
  EXPECT_EQ(peer.selectedTeamIndex, 0x0103);
  NetPacket hover = cmsg_PackHoverUnit(0, 7);
  EXPECT_TRUE(net_DispatchClientMessage(&peer, hover.data, hover.length));
  EXPECT_EQ(peer.hoverTeamIndex, 7);
  NetPacket opt = cmsg_PackClientOptions(2, 1, 1);
  EXPECT_TRUE(net_DispatchClientMessage(&peer, opt.data, opt.length));
  EXPECT_EQ(peer.markerModeA, 2);
  EXPECT_EQ(peer.markerModeB, 1);
  EXPECT_EQ(peer.optionFlag, 1);
  NetPacket unknown = cmsg_PackRequest(99);
  EXPECT_EQ(shandlers_Request(&peer, unknown.data, unknown.length), 1);

  // Before both players have begun, the other side's pause bits are ignored.
  net_State()->otherPause = 0;
  NetPacket pause = cmsg_PackPause(2);
  EXPECT_TRUE(net_DispatchClientMessage(&peer, pause.data, pause.length));
  EXPECT_EQ(peer.pauseBits, 2);
  EXPECT_EQ(net_State()->otherPause, 0);
}

TEST_F(NetHandlers, ServerHoldsTheTickWhileMoreThanTenClocksAreUnansweredAndSendsNoClockOutsideABattle) {
  net_State()->serverRole = 1;
  net_StartTransport();
  net_ConnectClient(0x100);
  PeerRecord* peer = net_Peer();
  peer->flags = kPeerMaySendBattle;
  net_SendTick();  // no battle is active: nothing goes out, nothing is owed
  EXPECT_EQ(peer->unackedClocks, 0);
  peer->flags = 0;
  game_Setup()->battleStarted = 1;
  net_State()->thisSideBegan = net_State()->otherSideBegan = 1;
  net_State()->linkState = kLinkUp;
  peer->unackedClocks = 11;
  EXPECT_EQ(net_Service(), 0);
  NetPacket ack = cmsg_PackClockAck(5);
  EXPECT_TRUE(net_DispatchClientMessage(peer, ack.data, ack.length));
  EXPECT_EQ(net_Service(), 1);
  // Before both players have begun, the backlog does not hold the tick.
  peer->unackedClocks = 30;
  net_State()->otherSideBegan = 0;
  EXPECT_EQ(net_Service(), 1);
  net_MarkClientGone();
  net_StopTransport();
}

TEST_F(NetHandlers, AFailedHandshakeLeavesTheLinkDownAndIsNotRunAgain) {
  net_State()->serverRole = 1;
  net_StartTransport();
  // The client's player arrives, but the network has dropped before its version came.
  net_ConnectClient(0x100);
  sim_SetNetworkDropped(true);
  EXPECT_EQ(net_Service(), 1);
  EXPECT_TRUE(net_ClientAbsent());
  EXPECT_EQ(net_State()->linkState, kLinkDown);
  EXPECT_EQ(net_Service(), 1);  // nothing changed: no second handshake
  sim_SetNetworkDropped(false);

  // A version that differs fails the check; the same text passes.
  net_StorePeerVersion("4.0 1999.01.01.01");
  EXPECT_FALSE(net_CheckVersion());
  net_StorePeerVersion(kNetVersionText);
  EXPECT_TRUE(net_CheckVersion());
  net_StopTransport();
}

TEST_F(NetHandlers, SinglePlayerGameHasNoRoleAndNothingToSend) {
  game_Setup()->network = 0;
  net_State()->serverRole = 1;
  EXPECT_FALSE(net_IsServer());
  EXPECT_FALSE(net_IsClient());
  EXPECT_EQ(net_Service(), 1);
  EXPECT_EQ(net_MustWaitAfterPopup(), 0);
  game_Setup()->network = 1;
  EXPECT_TRUE(net_IsServer());
  net_State()->serverRole = 0;
  EXPECT_TRUE(net_IsClient());
}

}  // namespace
