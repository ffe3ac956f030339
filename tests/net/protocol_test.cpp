// The game protocol: message bytes against their layouts, the tables and length rules, and the
// handlers fed truncated, oversized and out-of-range messages.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../shell/pref_fixture.h"
#include "msg_bytes.h"
#include "base/bytes.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/roster.h"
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

// Compares each packet with bytes written out by hand, because byte order differs per field and
// cannot be guessed from the type. The ids at offset 0 are little-endian, yet 0x0138 in SM_CHAT
// must leave as 01 38 while 0x01020304 in SM_CLOCK leaves as 04 03 02 01. CM_SELECTED_TEAM sends
// 0x0102 as 01 02, whereas CM_HOVER_UNIT sends the same value as 02 01.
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
      {"CM_TEAM_FACING", cmsg_PackTeamFacing(1, 0x0102, 0x0304, 7),
       Expect(12, {{0, {4, 0, 0, 0}}, {4, {1}}, {6, {2, 1}}, {8, {4, 3}}, {10, {7}}})},
  };
  // The comparison covers the whole buffer, so a wrong length or a stray value in the gaps between
  // fields fails as well as a wrong field.
  for (const auto& c : cases) EXPECT_EQ(Of(c.packet), c.bytes) << c.name;
}

// Texts longer than their fields must be cut with the terminator kept inside. The chat text field
// runs from 86 to the end at 220, which is 134 bytes: 200 characters go in, 133 survive, and the
// last byte is the zero.
TEST(NetProtocol, TextsAreCutInsideTheirFields) {
  const std::string longText(200, 'x'), longName(40, 'n');
  Bytes chat = Of(smsg_PackChat(longName.c_str(), longText.c_str(), 1));
  EXPECT_EQ(chat[6 + 79], 0);      // name: 79 characters and the terminator
  EXPECT_EQ(chat[86 + 132], 'x');  // text: 133 characters fill the field with its terminator
  EXPECT_EQ(chat[86 + 133], 0);
  // The name field spans 28 bytes, from 4 to 32, but the limit is 25 characters, so the terminator
  // stands at index 25 and not at the end of the field.
  Bytes name = Of(cmsg_PackPlayerName(longName.c_str()));
  EXPECT_EQ(name[4 + 24], 'n');  // at most 25 characters
  EXPECT_EQ(name[4 + 25], 0);
}

// Pins the fixed sizes by id and then the rules for messages whose length depends on a count
// inside them. Both machines must agree on these numbers, so a changed entry here means a changed
// protocol.
TEST(NetProtocol, TableSizesAndLengthRules) {
  // Entry i belongs to id i + 1. SM_CHAT has id 19, so its 220 stands at index 18; SM_CLOCK has id
  // 5 and its 16 stands at index 4.
  const uint16_t server[kServerMessageCount] = {20, 136, 24,   4, 16,  164, 20,  140, 24, 20, 20,   12, 100, 12,
                                                16, 8,   932,  8, 220, 268, 520, 8,   4,  4,  12,   16, 4,   4,
                                                8,  12,  1296, 8, 156, 4,   12,  60,  8,  8,  8,    56, 8,   12,
                                                24, 28,  12,   8, 120, 52,  84,  8,   16, 8,  1060, 32};
  // The two directions number their messages separately: id 5 is a 16-byte clock from the server
  // but an 8-byte pause from the client.
  const uint16_t client[kClientMessageCount] = {140, 100, 8,   12, 8,  8,  8,  4,  8,   8,    60, 8,  8,
                                                16,  4,   120, 52, 84, 16, 12, 12, 384, 1060, 32, 16, 12};
  // The server table must be dense and in id order, row i holding id i + 1. Inserting a row in the
  // middle would shift the ids after it.
  for (int i = 0; i < kServerMessageCount; ++i) {
    EXPECT_EQ(ServerMessageTable[i].id, uint32_t(i + 1));
    EXPECT_EQ(ServerMessageTable[i].size, server[i]) << "server id " << i + 1;
  }
  // One more row follows the last message, and its id 0 ends the table. Id 0 is therefore never a
  // valid message.
  EXPECT_EQ(ServerMessageTable[kServerMessageCount].id, 0u);
  for (int i = 0; i < kClientMessageCount; ++i)
    EXPECT_EQ(ClientMessageTable[i].size, client[i]) << "client id " << i + 1;
  // The largest fixed message is the campaign state, id 31 with 1296 bytes, and ten of these give
  // 12960.
  EXPECT_EQ(10 * net_LargestServerMessage(), 12960);

  // Variable messages: texts of 254 characters, orders of 0, 20 and 21 points, a full bundle.
  Bytes team(530, 0);
  // Bytes 16 and 17 hold the two text lengths with their terminators counted: 20 fixed bytes + 255
  // + 255 = 530.
  team[0] = SM_TEAM_MESSAGE, team[16] = 255, team[17] = 255;
  EXPECT_EQ(net_ServerMessageLength(team.data(), 530), 530);
  Bytes order(260, 0);
  // An order has 100 fixed bytes and a point count at offset 88. The zeroed count gives 100; 20
  // points of 8 bytes each give 100 + 160 = 260.
  order[0] = SM_ORDER;
  EXPECT_EQ(net_ServerMessageLength(order.data(), 260), 100);
  le::PutI32(order.data() + 88, 20);
  EXPECT_EQ(net_ServerMessageLength(order.data(), 260), 260);
  order[0] = CM_ORDER;
  EXPECT_EQ(net_ClientMessageLength(order.data(), 260), 260);
  // Twenty-one points are answered with -1, not with the 268 bytes that they would take.
  le::PutI32(order.data() + 88, 21);
  EXPECT_EQ(net_ClientMessageLength(order.data(), 260), -1);
  // A bundle has 8 bytes of header, the payload and 4 bytes of tail, so 10239 + 12 = 10251. The
  // answer may exceed the 16 bytes passed in: this function reports what the message claims, and
  // comparing that with what arrived is a separate step.
  Bytes bundle(16, 0);
  bundle[0] = SM_BUNDLE;
  le::PutU32(bundle.data() + 4, 10239);
  EXPECT_EQ(net_ServerMessageLength(bundle.data(), 16), 10251);
  // The count of extra bytes sits at offsets 16 to 19 after which the 24 fixed bytes are added: 24
  // + 5 = 29. With 19 bytes at hand the count is one byte short of readable.
  Bytes delta(24, 0);
  delta[0] = SM_SOLDIER_DELTA;
  le::PutI32(delta.data() + 16, 5);
  EXPECT_EQ(net_ServerMessageLength(delta.data(), 24), 29);
  EXPECT_EQ(net_ServerMessageLength(delta.data(), 19), -1);  // the count lies beyond the bytes
}

// The chat lines the handlers show, taken where the battle's message lines would get them.
std::string g_lastLine;
// Keeps the latest line and forgets earlier ones, so a test that expects no new line checks that
// the old text is still there. A null text is stored as an empty string.
void CaptureLine(const char* text, int32_t) { g_lastLine = text ? text : ""; }

// Gives each test a network game with freshly reset net state and a chat output that can be read
// back. The handlers work on process-wide state, so whatever a test changes beyond what is reset
// here it has to put back itself.
class NetHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::OpenTexts();
    game_CreateSetup();
    // The role queries answer false while this is 0, whatever serverRole says, so it must be set
    // for the handlers to act as in a network game.
    game_Setup()->network = 1;
    net_ResetState();
    // Takes the links returned by the call, replaces two of them and installs the result, which
    // leaves the other links as they were returned. Reporting battle mode is what routes chat to
    // the captured battle line.
    ChatLinks links = chat_SetLinks(nullptr);
    links.mode = [] { return int32_t(kModeBattle); };
    links.addBattleLine = &CaptureLine;
    chat_SetLinks(&links);
    g_lastLine.clear();
  }
  // The links point into this test file and the setup is shared, so both are put back before
  // another test runs.
  void TearDown() override {
    chat_SetLinks(nullptr);
    game_Setup()->network = 0;
    net_ResetState();
  }
  static std::string LastChatLine() { return g_lastLine; }
};

// The dispatcher's false is reserved for ids without a table row. With 54 server and 26 client
// messages, 55 and 27 are the first ids past the end, and 0 is the one below the first.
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

// Each message is offered first one byte short and then whole. The short one still returns true,
// since a truncated message is skipped and does not end the reading; the unchanged state is what
// shows that it was dropped.
TEST_F(NetHandlers, TruncatedMessagesChangeNothingAndWholeOnesApply) {
  NetPacket speed = smsg_PackGameSpeed(1);
  // Seven of eight bytes leave the factor at its reset value 1. The whole message then turns code
  // 1 into factor 2 and announces it in chat.
  EXPECT_TRUE(net_DispatchServerMessage(speed.data, 7));
  EXPECT_EQ(net_State()->speedFactor, 1.0f);
  EXPECT_TRUE(net_DispatchServerMessage(speed.data, speed.length));
  EXPECT_EQ(net_State()->speedFactor, 2.0f);
  EXPECT_EQ(LastChatLine(), "Game speed: half.");

  NetPacket chat = smsg_PackChat("Anna", "hello", 56);
  // At 219 of 220 bytes nothing may be shown, so the captured line is still the one from the speed
  // change.
  EXPECT_TRUE(net_DispatchServerMessage(chat.data, 219));
  EXPECT_EQ(LastChatLine(), "Game speed: half.");
  EXPECT_TRUE(net_DispatchServerMessage(chat.data, chat.length));
  EXPECT_EQ(LastChatLine(), "Anna: hello");

  PeerRecord peer;
  // Three clocks are owed; a complete acknowledgement takes off exactly one, and the 7-byte one
  // takes off none.
  peer.unackedClocks = 3;
  Bytes ack(8, 0);
  ack[0] = CM_CLOCK_ACK;
  EXPECT_TRUE(net_DispatchClientMessage(&peer, ack.data(), 7));
  EXPECT_EQ(peer.unackedClocks, 3);
  EXPECT_TRUE(net_DispatchClientMessage(&peer, ack.data(), 8));
  EXPECT_EQ(peer.unackedClocks, 2);
}

// Calls the handlers directly with messages of correct length but bad values. They return 1 even
// when they refuse, so the tests look at the state and not at the result to see that nothing was
// taken.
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
  // One field is bad at a time, and each round starts from a new copy of the valid packet. The
  // value 0xFFFF covers a kind that is negative when read as a signed 16-bit number.
  for (Bad b : {Bad{4, 2}, Bad{6, 5}, Bad{6, 0xFFFF}, Bad{8, 4}}) {  // side, kind, kind, difficulty
    NetPacket m = setup;
    be::PutU16(m.data + b.at, b.value);
    // Sets the kind to the valid 1 unless the kind is the field under test. Without this a refusal
    // of a bad side or difficulty could come from the kind that the setup happened to hold.
    be::PutU16(m.data + 6, b.at == 6 ? b.value : 1);
    EXPECT_EQ(chandlers_GameSetup(m.data, m.length), 1) << b.at;
    EXPECT_EQ(game_Setup()->gameKind, before.gameKind);
    EXPECT_EQ(game_Setup()->difficulty, before.difficulty);
    EXPECT_EQ(game_Setup()->localSide, before.localSide);
  }
  NetPacket flags = setup;
  // The kind is again made valid so that the flag at offset 20 is the one reason left for refusal.
  be::PutU16(flags.data + 6, 1);
  flags.data[20] = 7;  // a rule flag is 0 or 1
  EXPECT_EQ(chandlers_GameSetup(flags.data, flags.length), 1);
}

// Feeds text fields with no zero byte in them. The reader has to cut by field size, since
// searching for a terminator would run into the next field or past the message.
TEST_F(NetHandlers, PeerStringsEndInsideTheirFields) {
  NetPacket name = smsg_PackPlayerName("");
  std::memset(name.data + 4, 'z', 28);  // no terminator anywhere
  EXPECT_TRUE(net_DispatchServerMessage(name.data, name.length));
  EXPECT_EQ(std::string(game_Setup()->otherName), std::string(25, 'z'));

  // Both fields are filled to their last byte: 6 + 80 = 86 and 86 + 134 = 220. The shown line
  // starts with 79 letters of the name, the field less its terminator, and the joined line has its
  // own limit of kChatLineBytes with the terminator included.
  NetPacket chat = smsg_PackChat("", "", 56);
  std::memset(chat.data + 6, 'a', 80);
  std::memset(chat.data + 86, 'b', 134);
  EXPECT_TRUE(net_DispatchServerMessage(chat.data, chat.length));
  const std::string line = LastChatLine();
  EXPECT_LE(line.size(), size_t(kChatLineBytes - 1));
  EXPECT_EQ(line.substr(0, 79), std::string(79, 'a'));

  NetSetupRecord r;
  // The setup record follows the same rule: 519 characters for the game name and 25 for each
  // player name, each followed by a terminator that the raw bytes did not contain.
  Bytes raw(kNetSetupBytes, 'q');
  netscr_ReadSetup(raw.data(), &r);
  EXPECT_EQ(std::strlen(r.gameName), 519u);
  EXPECT_EQ(std::strlen(r.names[0]), 25u);
  EXPECT_EQ(std::strlen(r.names[1]), 25u);
}

// A bundle is applied message by message without rollback. What came before the first bad inner
// message stays in effect, and what follows it is ignored.
TEST_F(NetHandlers, BundlesApplyWholeMessagesAndDropTheRestAtTheFirstBadOne) {
  // Builds a bundle as 8 bytes of header, the inner messages and 4 bytes of slack. A negative
  // claimed length stands for the true payload size; another value lets a test lie about it.
  auto bundle = [](std::initializer_list<Bytes> inner, int32_t claimed = -1) {
    Bytes b(8, 0);
    b[0] = SM_BUNDLE;
    for (auto& m : inner) b.insert(b.end(), m.begin(), m.end());
    // The length counts the payload alone, so it is written before the slack is appended. For
    // speed and name it is 8 + 32 = 40 in a bundle of 52 bytes.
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
  // Clears away the name that the good bundle left, since otherwise an applied third message could
  // not be told from the old value.
  std::strcpy(game_Setup()->otherName, "none");
  Bytes badId = speed;
  badId[0] = 0;
  // The zero id in the middle stops the walk: the speed before it takes effect and the valid name
  // after it does not.
  Bytes b1 = bundle({speed, badId, name});
  EXPECT_EQ(chandlers_Bundle(b1.data(), int32_t(b1.size())), 1);
  EXPECT_EQ(net_State()->speedFactor, 4.0f);  // the first one applied
  EXPECT_STREQ(game_Setup()->otherName, "none");

  // An inner message that runs past the payload, and a payload claimed longer than the datagram.
  Bytes cut(name.begin(), name.begin() + 20);
  // The name message needs 32 bytes but the payload ends after 20, so the inner message is not
  // applied in part.
  Bytes b2 = bundle({cut});
  EXPECT_EQ(chandlers_Bundle(b2.data(), int32_t(b2.size())), 1);
  EXPECT_STREQ(game_Setup()->otherName, "none");
  // The claim makes the bundle 5000 + 12 bytes long while 44 arrived. The dispatcher's length
  // check drops it, still returning true so that reading goes on.
  Bytes b3 = bundle({name}, 5000);
  EXPECT_TRUE(net_DispatchServerMessage(b3.data(), int32_t(b3.size())));  // shorter than it claims: dropped
  EXPECT_STREQ(game_Setup()->otherName, "none");
  // A bundle inside a bundle counts as a bad inner message, which keeps the unpacking from
  // recursing.
  Bytes nested = bundle({bundle({name})});
  EXPECT_EQ(chandlers_Bundle(nested.data(), int32_t(nested.size())), 1);
  EXPECT_STREQ(game_Setup()->otherName, "none");
}

// The server keeps the client's selection, hovered unit and options in the peer record. The values
// must come back as numbers equal to those packed, although the selected team and the hovered unit
// travel in opposite byte orders.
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
  // The bits are stored with the peer at once, but they are not passed on to otherPause, the value
  // that the game state holds for the other side.
  NetPacket pause = cmsg_PackPause(2);
  EXPECT_TRUE(net_DispatchClientMessage(&peer, pause.data, pause.length));
  EXPECT_EQ(peer.pauseBits, 2);
  EXPECT_EQ(net_State()->otherPause, 0);
}

// The ready notices as the other machine sends them, byte by byte: the client's request code is in
// network order, the server's notice code little-endian; the same bytes the other way round are
// another code, which changes nothing.
TEST_F(NetHandlers, ReadyNoticesReadTheirCodesInTheirOwnByteOrder) {
  // With the local side 0 the other player is side 1, so both kinds of notice must land in
  // ready[1]. The reference lets the loop see each change without fetching the record again.
  game_Setup()->localSide = 0;
  int32_t& peerReady = NetScreen::GetSetupRecord()->ready[1];
  struct Case {
    const char* what;
    bool fromClient;
    Bytes message;
    int32_t readyAfter;
  };
  PeerRecord peer;
  peerReady = 0;
  // The order of the cases matters, because each starts from the flag the previous one left. Code
  // 5 sets it, 4 clears it, and 1280 must then leave it at 0. Since 1280 is 0x0500, reading it in
  // the wrong byte order would give 5 and set the flag.
  for (const Case& c :
       {Case{"request 5", true, {3, 0, 0, 0, 0, 5, 0, 0}, 1}, Case{"request 4", true, {3, 0, 0, 0, 0, 4, 0, 0}, 0},
        Case{"request 1280", true, {3, 0, 0, 0, 5, 0, 0, 0}, 0}, Case{"notice 5", false, {41, 0, 0, 0, 5, 0, 0, 0}, 1},
        Case{"notice 4", false, {41, 0, 0, 0, 4, 0, 0, 0}, 0},
        Case{"notice 1280", false, {41, 0, 0, 0, 0, 5, 0, 0}, 0}}) {
    if (c.fromClient)
      EXPECT_TRUE(net_DispatchClientMessage(&peer, c.message.data(), 8)) << c.what;
    else
      EXPECT_TRUE(net_DispatchServerMessage(c.message.data(), 8)) << c.what;
    EXPECT_EQ(peerReady, c.readyAfter) << c.what;
  }
}

// The result of net_Service tells the caller whether the tick may run: 1 to run it, 0 to hold it.
// The test moves the count of unanswered clocks across the limit and then removes one of the
// conditions for holding.
TEST_F(NetHandlers, ServerHoldsTheTickWhileMoreThanTenClocksAreUnansweredAndSendsNoClockOutsideABattle) {
  net_State()->serverRole = 1;
  net_StartTransport();
  net_ConnectClient(0x100);
  PeerRecord* peer = net_Peer();
  // Permission to send battle data is granted first, so the missing battle is what keeps the clock
  // from going out. The count stays 0, as a clock that was never sent will never be answered.
  peer->flags = kPeerMaySendBattle;
  net_SendClock();  // no battle is active: nothing goes out, nothing is owed
  EXPECT_EQ(peer->unackedClocks, 0);
  peer->flags = 0;
  game_Setup()->battleStarted = 1;
  // Sets up a running battle with both sides begun and the link up. The count of 11 is one over
  // the limit and holds the tick; a single acknowledgement brings it to 10, which is allowed.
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

// A failed handshake must not block the game: net_Service returns 1, the client is marked absent
// and the link is down. The second call finds the same state and leaves it so.
TEST_F(NetHandlers, AFailedHandshakeLeavesTheLinkDownAndIsNotRunAgain) {
  net_State()->serverRole = 1;
  net_StartTransport();
  // The client's player arrives, but the network has dropped before its version came.
  net_ConnectClient(0x100);
  // With the network reported as dropped, the wait for the client's version ends at once instead
  // of waiting for a message that this test never sends.
  sim_SetNetworkDropped(true);
  EXPECT_EQ(net_Service(), 1);
  EXPECT_TRUE(net_ClientAbsent());
  EXPECT_EQ(net_State()->linkState, kLinkDown);
  EXPECT_EQ(net_Service(), 1);  // nothing changed: no second handshake
  // The dropped state belongs to the simulation and the fixture does not reset it, so it is
  // cleared here before later tests depend on the network.
  sim_SetNetworkDropped(false);

  // A version that differs fails the check; the same text passes.
  net_StorePeerVersion("4.0 1999.01.01.01");
  EXPECT_FALSE(net_CheckVersion());
  net_StorePeerVersion(kNetVersionText);
  EXPECT_TRUE(net_CheckVersion());
  net_StopTransport();
}

// The wait banner after a popup follows whether the other machine is ready for the battle: the
// client's battle-ready report on the server, the full state on the client; the other side's
// pause bits do not matter.
TEST_F(NetHandlers, ThePeerIsNotReadyUntilItsBattleIsSetUp) {
  // Each case gives the flag of the other role the opposite value. A server with battleReady 0 and
  // fullState 1 must report not ready, which would fail if the server looked at the client's flag.
  struct Case {
    uint8_t serverRole;
    int32_t battleReady;
    uint8_t fullState;
    bool notReady;
  };
  net_StartTransport();
  for (const Case c : {Case{1, 0, 1, true}, Case{1, 1, 0, false}, Case{0, 1, 0, true}, Case{0, 0, 1, false}}) {
    net_State()->serverRole = c.serverRole;
    net_Peer()->battleReady = c.battleReady;
    net_SetFullStateReceived(c.fullState);
    // The answer is repeated for no bits, one bit and all eight bits of the other side's pause, to
    // show that none of them changes it.
    for (uint8_t otherPause : {uint8_t(0), uint8_t(2), uint8_t(0xFF)}) {
      net_State()->otherPause = otherPause;
      EXPECT_EQ(net_IsPeerNotReady(), c.notReady) << int(c.serverRole) << " " << int(otherPause);
    }
  }
  net_Peer()->battleReady = 0;
  // Id 15 is a message of four bytes, the id and nothing else. Its arrival is what sets
  // battleReady, so the flag is cleared first and the same server goes from not ready to ready.
  const Bytes ready = {15, 0, 0, 0};
  net_State()->serverRole = 1;
  EXPECT_TRUE(net_DispatchClientMessage(net_Peer(), ready.data(), 4));
  EXPECT_FALSE(net_IsPeerNotReady());
  net_SetFullStateReceived(0);
  net_StopTransport();
}

// The network flag overrides the stored role. With serverRole left at 1, both role queries are
// false until the flag is set, and net_Service returns 1 so that a single-player tick is never
// held.
TEST_F(NetHandlers, SinglePlayerGameHasNoRoleAndNothingToSend) {
  game_Setup()->network = 0;
  net_State()->serverRole = 1;
  EXPECT_FALSE(net_IsServer());
  EXPECT_FALSE(net_IsClient());
  EXPECT_EQ(net_Service(), 1);
  EXPECT_FALSE(net_IsPeerNotReady());
  game_Setup()->network = 1;
  EXPECT_TRUE(net_IsServer());
  net_State()->serverRole = 0;
  EXPECT_TRUE(net_IsClient());
}

// ---- the battle-end data and the battle group rosters ----
// A name field holding only the text (the bytes after its end are part of the stored form).
template <size_t N>
void Name(char (&field)[N], const char* text) {
  // Clears the field first so that the bytes behind the terminator are zero as well. The text must
  // be shorter than N, because the copy does not check.
  std::memset(field, 0, N);
  std::strcpy(field, text);
}

// A roster whose soldier 3, vehicle 2 and team 1 carry a distinct value in every field sent.
Roster SampleRoster() {
  Roster r;
  bg_ResetRoster(1, r);
  RosterSoldier& s = r.soldiers[3];
  Name(s.body.name, "Kurt Brandt");
  s.body.soldierType = 2, s.body.memberSlot = 4, s.body.rank = 5;
  s.body.leadership = 0x101, s.body.physical = 0x102, s.body.initiative = 0x103, s.body.experience = 0x104;
  s.body.baseMorale = 0x105, s.body.crewRole = 6, s.body.resultPoints = 0x0708;
  for (int i = 0; i < 5; ++i) s.body.awards[i] = 20 + i;
  s.body.wounds = 2, s.body.health = 1;
  for (int i = 0; i < 7; ++i) s.body.career[i] = int16_t(30 + i);
  s.body.battlesSinceRest = 9, s.body.crewPosition = 0x0A0B;
  // Counts are one more than the highest position in use: soldier 3 gives 4, vehicle 2 gives 3 and
  // team 1 gives 2.
  r.soldierCount = 4;
  RosterVehicle& v = r.vehicles[2];
  Name(v.body.name, "Panther 211");
  // The gun flags form rows of three, so [1][2] is flag 1 * 3 + 2 = 5. Behind the type byte at 40
  // it lands at offset 41 + 5 = 46, followed by immobilised at 47 and bogged at 48.
  v.body.vehicleType = 1, v.body.gunDamaged[1][2] = 1, v.body.immobilised = 1, v.body.bogged = 1;
  r.vehicleCount = 3;
  RosterTeam& t = r.teams[1];
  Name(t.body.name, "Zug 2");
  t.body.teamType = 3;
  // Fills the first and the last of the ten member slots, the last with 149, the highest soldier
  // position. The slots between keep the -1 that marks them empty, and the layout expects that -1
  // on the wire.
  t.body.members[0] = 3, t.body.members[9] = 149;
  t.body.vehicle = 2;
  t.body.avgEffectiveMorale = 0x201, t.body.avgExperience = 0x202, t.body.value = 0x0304, t.body.avgBaseMorale = 0x203;
  t.body.keptOut = 1, t.body.small[1] = 0x11, t.body.small[2] = 0x12, t.body.small[3] = 0x13, t.body.small[4] = 0x14;
  t.newlyRequisitioned = 1;
  r.teamCount = 2;
  return r;
}

// Writes each number as four little-endian bytes. The cast to unsigned makes the shift well
// defined for negatives: -2 becomes FE FF FF FF.
Bytes I32s(std::initializer_list<int32_t> v) {
  Bytes b;
  for (int32_t x : v)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(x) >> (8 * i)));
  return b;
}
// The two-byte form of the same order: 0x0708 becomes 08 07.
Bytes I16s(std::initializer_list<int16_t> v) {
  Bytes b;
  for (int16_t x : v) b.insert(b.end(), {uint8_t(x), uint8_t(uint16_t(x) >> 8)});
  return b;
}

// Both directions share the roster layouts and differ in the id alone, so each layout is written
// once without its id and used twice. Positions outside the tables must give a packet of length 0.
TEST(NetProtocol, RosterAndCampaignMessagesPackToTheirLayouts) {
  const Roster r = SampleRoster();
  // The position travels twice, as four bytes at offset 4 and as two bytes at offset 8. The name
  // takes 26 bytes from 11 to 36, enough for 25 characters and a terminator, which puts the type
  // at 37.
  const Bytes soldier = Expect(120, {{4, {3, 0, 0, 0}},
                                     {8, {3, 0}},
                                     {10, {1}},
                                     {11, Text("Kurt Brandt")},
                                     {37, {2, 4, 5}},
                                     {40, I32s({0x101, 0x102, 0x103, 0x104, 0x105, 6})},
                                     {64, I16s({0x0708})},
                                     {68, I32s({20, 21, 22, 23, 24, 2})},
                                     {92, I32s({1})},
                                     {96, I16s({30, 31, 32, 33, 34, 35, 36, 9})},
                                     {116, I32s({0x0A0B})}});
  const Bytes vehicle =
      Expect(52, {{4, {2, 0, 0, 0}}, {8, {2, 1}}, {10, Text("Panther 211")}, {40, {1, 0, 0, 0, 0, 0, 1, 1, 1}}});
  // The type and ten members are eleven 16-bit numbers from 36, so they end at 36 + 22 = 58, where
  // the vehicle follows.
  const Bytes team = Expect(84, {{4, {1, 0, 0, 0}},
                                 {8, {1, 0, 1}},
                                 {11, Text("Zug 2")},
                                 {36, I16s({3, 3, -1, -1, -1, -1, -1, -1, -1, -1, 149})},
                                 {58, {2}},
                                 {60, I32s({0x201, 0x202})},
                                 {68, I16s({0x0304})},
                                 {72, I32s({0x203})},
                                 {76, {1, 0, 0x11, 0x12, 0x13, 0x14, 1}}});
  // Takes the bytes by value, so the shared layout stays without an id. Writing one byte is enough
  // because the ids used are below 256.
  auto with = [](Bytes b, uint8_t id) {
    b[0] = id;
    return b;
  };
  SoldierRecord entry;
  entry.body = r.soldiers[3].body;
  entry.lost = 1;
  // The encoded body is used as the expected content of the battle soldier message, where it
  // starts at offset 8 after the side and the index.
  Bytes body(kSoldierBodySize);
  roster_EncodeSoldierBody(entry.body, body.data());
  auto held = std::make_unique<GameRecord>();
  GameRecord& record = *held;
  // A score has 13 counters of two bytes, so the second one starts at 4 + 26 = 30 and its counter
  // 12 lies at 30 + 24 = 54. The weight and outcome pairs come later, eight bytes for each score:
  // the second battle score has its weight at 168, and the second operation score has its outcome
  // at 188.
  record.battleScore[1].counters[12] = 0x0102;
  record.battleScore[1].weightTotal = 0x03040506;
  record.operationScore[0].counters[0] = -2;
  record.operationScore[1].outcome = -4;
  record.settings.grid[0] = 0, record.settings.grid[1088] = 1;
  record.spareBattle = 7, record.ceaseFire[1] = 1, record.battleOpen[0] = 0, record.battleOpen[1] = 1;
  record.outcome = 3;
  // Cells hold 2 unless set otherwise. Changing the first and the last cell checks both ends of
  // the grid, which runs from 192 to 192 + 1089 = 1281.
  Bytes grid(kGridBytes, 2);
  grid[0] = 0, grid[1088] = 1;
  const PackCase cases[] = {
      {"SM_ROSTER_SOLDIER", net_PackRosterSoldier(SM_ROSTER_SOLDIER, r, 3), with(soldier, 47)},
      {"CM_ROSTER_SOLDIER", net_PackRosterSoldier(CM_ROSTER_SOLDIER, r, 3), with(soldier, 16)},
      {"SM_ROSTER_VEHICLE", net_PackRosterVehicle(SM_ROSTER_VEHICLE, r, 2), with(vehicle, 48)},
      {"CM_ROSTER_VEHICLE", net_PackRosterVehicle(CM_ROSTER_VEHICLE, r, 2), with(vehicle, 17)},
      {"SM_ROSTER_TEAM", net_PackRosterTeam(SM_ROSTER_TEAM, r, 1), with(team, 49)},
      {"CM_ROSTER_TEAM", net_PackRosterTeam(CM_ROSTER_TEAM, r, 1), with(team, 18)},
      {"CM_ROSTER_SECTION", cmsg_PackRosterSection(-1, 150), Expect(12, {{0, {26}}, {4, I32s({-1, 150})}})},
      {"SM_BATTLE_ROSTER_SOLDIER", smsg_PackBattleRosterSoldier(entry, 1, 149),
       Expect(156, {{0, {33}}, {4, {1, 0, 149, 0}}, {8, body}, {152, {1}}})},
      {"SM_CAMPAIGN_STATE", smsg_PackCampaignState(record),
       Expect(1296, {{0, {31}},
                     {30 + 24, I16s({0x0102})},
                     {56, I16s({-2})},
                     {168, I32s({0x03040506})},
                     {184, I32s({0, -4})},
                     {192, grid},
                     {1281, {7, 0, 0, 1, 0, 1}},
                     {1288, I32s({3})}})},
  };
  for (const auto& c : cases) EXPECT_EQ(Of(c.packet), c.bytes) << c.name;
  // Positions outside the tables build nothing.
  EXPECT_EQ(net_PackRosterSoldier(SM_ROSTER_SOLDIER, r, 150).length, 0);
  EXPECT_EQ(net_PackRosterVehicle(SM_ROSTER_VEHICLE, r, -1).length, 0);
  EXPECT_EQ(net_PackRosterTeam(SM_ROSTER_TEAM, r, 15).length, 0);
  // There are two sides and 150 soldiers on each, so side 2 and index 150 are the first values
  // past the end.
  EXPECT_EQ(smsg_PackBattleRosterSoldier(entry, 2, 0).length, 0);
  EXPECT_EQ(smsg_PackBattleRosterSoldier(entry, 0, 150).length, 0);
}

std::vector<Bytes> g_sent;
// Stores a copy of each sent message, so a test can switch roles afterwards and feed the same
// bytes to the receiving handlers.
void Tap(const uint8_t* msg, int32_t length) { g_sent.emplace_back(msg, msg + length); }

// A campaign game between two battles: each side's current battle group (side 0 group 0, side 1
// group 1) holds the sample roster, the battle soldier tables one soldier each, the battle's map two
// victory locations; enough unit types for the rosters' references. The server plays side 0.
class BattleEndData : public NetHandlers {
 protected:
  // The base setup runs first because it creates the setup and resets the net state that the lines
  // below build on. The tap is installed last, so the recording starts empty.
  void SetUp() override {
    NetHandlers::SetUp();
    // The sizes are noted before the assertion further down can end the setup early. Teardown runs
    // even then and needs them to restore the shared tables.
    soldierTypes = g_units.soldierTypes.size();
    vehicleTypes = g_units.vehicleTypes.size();
    teamTypes = g_units.teamTypes[1].size();
    // The tables are just large enough for the sample roster, which uses soldier type 2, vehicle
    // type 1 and team type 3. The next values, 3, 2 and 4, are therefore the first unknown types.
    g_units.soldierTypes.resize(3);
    g_units.vehicleTypes.resize(2);
    g_units.teamTypes[1].resize(4);
    record = game_NewGameRecord();
    ASSERT_NE(record, nullptr);
    for (uint8_t side = 0; side < 2; ++side) {
      auto group = std::make_unique<BattleGroup>();
      group->side = side;
      group->roster = SampleRoster();
      record->groups.push_back(std::move(group));
      record->selectedGroup[side] = side;
    }
    // The owners must be stored under the same map number as the battle. Location 4 belongs to
    // side 1 and the rest hold 2; locations 4 and 9 have a value, and they account for the two
    // owner messages.
    record->battle.map_index = 5;
    record->owners[5] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
    record->owners[5]->fill(2);
    (*record->owners[5])[4] = 1;
    record->battle.points[4].value = 10;
    record->battle.points[9].value = 5;
    record->battleScore[0].counters[3] = 44;
    record->settings.grid[17] = 1;
    record->outcome = 2;
    for (int side = 0; side < 2; ++side) {
      for (auto& row : g_units.soldierRecords[side]) row = SoldierRecord{};
      // Both sides get the same soldier in row 7 but a different lost flag, so a record written to
      // the wrong side's table can be noticed.
      g_units.soldierRecords[side][7].body = record->groups[1]->roster.soldiers[3].body;
      g_units.soldierRecords[side][7].lost = side;
    }
    game_Setup()->localSide = 0;
    g_sent.clear();
    net_SetSendTap(&Tap);
  }
  // Removes the tap before anything else, then restores the shared tables, and leaves the base
  // state to the end.
  void TearDown() override {
    net_SetSendTap(nullptr);
    for (auto& side : g_units.soldierRecords)
      for (auto& row : side) row = SoldierRecord{};
    g_units.soldierTypes.resize(soldierTypes);
    g_units.vehicleTypes.resize(vehicleTypes);
    g_units.teamTypes[1].resize(teamTypes);
    NetHandlers::TearDown();
  }
  // Names the roster of side 1 whichever role is being played, since one process acts as server
  // and client in turn and both use the same record.
  Roster& ClientsRoster() { return record->groups[1]->roster; }
  std::vector<uint32_t> SentIds() const {
    std::vector<uint32_t> ids;
    for (const Bytes& b : g_sent) ids.push_back(le::U32(b.data()));
    return ids;
  }
  GameRecord* record = nullptr;
  size_t soldierTypes = 0, vehicleTypes = 0, teamTypes = 0;
};

// The server sends the battle-end data in its order, and the client that takes it holds the
// server's campaign state, battle soldier tables and its own battle group's roster.
TEST_F(BattleEndData, TheClientGetsTheCampaignStateTheSoldierTablesAndItsRoster) {
  net_State()->serverRole = 1;
  net_StartTransport();
  net_ConnectClient(2);
  net_SetResultsRequested(1);
  net_SendBattleEndData();
  net_MarkClientGone();
  net_StopTransport();
  std::vector<uint32_t> want = {SM_BATTLE_DATA_BEGIN, SM_CAMPAIGN_STATE, SM_MAP_POINT_OWNER, SM_MAP_POINT_OWNER};
  // The battle tables go out in full, empty rows included, for both sides. The roster sends just
  // the entries within its counts: 4 soldiers, 3 vehicles and 2 teams.
  want.insert(want.end(), 2 * kSoldierRecordRows, SM_BATTLE_ROSTER_SOLDIER);
  want.insert(want.end(), 4, SM_ROSTER_SOLDIER);
  want.insert(want.end(), 3, SM_ROSTER_VEHICLE);
  want.insert(want.end(), 2, SM_ROSTER_TEAM);
  want.push_back(SM_BATTLE_DATA_END);
  ASSERT_EQ(SentIds(), want);

  // The client (side 1) before the data: its record and tables as they were before the battle.
  const Roster sent = ClientsRoster();
  const GameRecord& r = *record;
  const SoldierRecord entry = g_units.soldierRecords[1][7];
  net_State()->serverRole = 0;
  game_Setup()->localSide = 1;
  bg_ResetRoster(1, ClientsRoster());
  // The battle-end data carries entries but no counts, as the list of ids above shows. The counts
  // are set by hand because the roster comparison includes them.
  ClientsRoster().soldierCount = 4, ClientsRoster().vehicleCount = 3, ClientsRoster().teamCount = 2;
  for (auto& side : g_units.soldierRecords)
    for (auto& row : side) row = SoldierRecord{};
  const int32_t items = net_ReceivedItems();
  // Each of these gets a value different from the one sent, 44, 1 and 2, so that the checks below
  // cannot pass without the campaign message.
  record->battleScore[0].counters[3] = 0;
  record->settings.grid[17] = 2;
  record->outcome = 0;
  for (const Bytes& b : g_sent) EXPECT_TRUE(net_DispatchServerMessage(b.data(), int32_t(b.size())));
  // Progress counts the items between the begin and the end message, which are left out
  // themselves, hence the 2.
  EXPECT_EQ(net_ReceivedItems() - items, int32_t(want.size()) - 2);
  EXPECT_TRUE(ClientsRoster() == sent);
  EXPECT_TRUE(g_units.soldierRecords[1][7].body == entry.body);
  EXPECT_EQ(g_units.soldierRecords[1][7].lost, 1);
  EXPECT_EQ(g_units.soldierRecords[0][7].lost, 0);
  EXPECT_EQ(r.battleScore[0].counters[3], 44);
  EXPECT_EQ(r.settings.grid[17], 1);
  // The received grid goes to two places: the current settings and the grid kept for map 5, the
  // map of the battle.
  EXPECT_EQ(r.grids[5][17], 1);
  EXPECT_EQ(r.outcome, 2);
  EXPECT_EQ((*r.owners[5])[4], 1);
}

// The client sends its whole roster between the section marks; the server takes the entries into
// the client's group and the counts from the marks.
TEST_F(BattleEndData, TheClientsRosterReachesTheServerBetweenItsSectionMarks) {
  net_State()->serverRole = 0;
  game_Setup()->localSide = 1;
  net_SendBattleGroupRoster();
  std::vector<uint32_t> want = {CM_ROSTER_SECTION};
  want.insert(want.end(), kRosterSoldiers, CM_ROSTER_SOLDIER);
  want.push_back(CM_ROSTER_SECTION);
  want.insert(want.end(), kRosterVehicles, CM_ROSTER_VEHICLE);
  want.push_back(CM_ROSTER_SECTION);
  want.insert(want.end(), kRosterTeams, CM_ROSTER_TEAM);
  want.push_back(CM_ROSTER_SECTION);
  ASSERT_EQ(SentIds(), want);
  // The last mark has code 2 for the teams and the count 2 from the sample roster.
  EXPECT_EQ(g_sent.back(), Of(cmsg_PackRosterSection(2, 2)));

  const Roster sent = ClientsRoster();
  net_State()->serverRole = 1;
  game_Setup()->localSide = 0;
  bg_ResetRoster(1, ClientsRoster());
  PeerRecord peer;
  const int32_t items = net_ReceivedItems();
  // Starts at 1 because the first message is the opening mark, whose handler empties the group and
  // then waits for the rest. No other machine sends here, so that wait would have nothing to end
  // it; the mark is tested on its own below.
  for (size_t i = 1; i < g_sent.size(); ++i)
    EXPECT_TRUE(net_DispatchClientMessage(&peer, g_sent[i].data(), int32_t(g_sent[i].size()))) << i;
  EXPECT_TRUE(ClientsRoster() == sent);
  EXPECT_EQ(net_RosterSection(), 2);
  EXPECT_EQ(net_ReceivedItems(), items);  // the server counts no progress

  // Section -1 empties the client's group and waits for section 2; a dropped link ends the wait
  // and closes the client's connection.
  net_StartTransport();
  net_ConnectClient(2);
  // The drop is announced before the handler is called, so its wait ends at once. It returns 0
  // here, not the 1 of a refused mark, and the emptied roster shows that the clearing happens
  // before the wait.
  sim_SetNetworkDropped(true);
  EXPECT_EQ(shandlers_RosterSection(&peer, g_sent[0].data(), 12), 0);
  sim_SetNetworkDropped(false);
  EXPECT_TRUE(net_ClientAbsent());
  net_StopTransport();
  EXPECT_EQ(ClientsRoster().teamCount, 0);
  EXPECT_EQ(ClientsRoster().soldiers[3].body.soldierType, 255);
  EXPECT_EQ(net_RosterSection(), -1);
}

// Entries, marks and battle-end items outside their tables or naming unknown types change nothing.
TEST_F(BattleEndData, OutOfRangeEntriesAreRefused) {
  const Roster& own = record->groups[0]->roster;
  struct Patch {
    const char* name;
    NetPacket packet;
    int32_t at;
    Bytes bytes;
  };
  // Most values are the first ones past a limit: 150 for soldiers, 15 for vehicles and the type
  // numbers that equal the table sizes. The -1 entries cover the lower end, and grid cells go no
  // higher than 2.
  const Patch patches[] = {
      {"soldier position", net_PackRosterSoldier(SM_ROSTER_SOLDIER, own, 3), 4, I32s({150})},
      {"soldier index", net_PackRosterSoldier(SM_ROSTER_SOLDIER, own, 3), 8, I16s({-1})},
      {"soldier side", net_PackRosterSoldier(SM_ROSTER_SOLDIER, own, 3), 10, {2}},
      {"soldier type", net_PackRosterSoldier(SM_ROSTER_SOLDIER, own, 3), 37, {3}},
      {"vehicle position", net_PackRosterVehicle(SM_ROSTER_VEHICLE, own, 2), 4, I32s({15})},
      {"vehicle type", net_PackRosterVehicle(SM_ROSTER_VEHICLE, own, 2), 40, {2}},
      {"team position", net_PackRosterTeam(SM_ROSTER_TEAM, own, 1), 4, I32s({-1})},
      {"team type", net_PackRosterTeam(SM_ROSTER_TEAM, own, 1), 36, I16s({4})},
      {"team member", net_PackRosterTeam(SM_ROSTER_TEAM, own, 1), 38, I16s({150})},
      {"team vehicle", net_PackRosterTeam(SM_ROSTER_TEAM, own, 1), 58, {15}},
      {"battle soldier side", smsg_PackBattleRosterSoldier(g_units.soldierRecords[0][7], 0, 7), 4, {2}},
      {"battle soldier index", smsg_PackBattleRosterSoldier(g_units.soldierRecords[0][7], 0, 7), 6, I16s({150})},
      {"campaign grid", smsg_PackCampaignState(*record), 192 + 5, {3}},
      {"campaign outcome", smsg_PackCampaignState(*record), 1288, I32s({4})},
      {"score outcome", smsg_PackCampaignState(*record), 164, I32s({5})},
  };
  // The messages carry the sample's filled entries while the client's roster is reset to empty. An
  // entry accepted by mistake would therefore change the roster and be seen.
  game_Setup()->localSide = 1;
  bg_ResetRoster(1, ClientsRoster());
  const Roster before = ClientsRoster();
  const SoldierRecord tableBefore = g_units.soldierRecords[0][7];
  const int32_t items = net_ReceivedItems();
  for (const Patch& p : patches) {
    NetPacket m = p.packet;
    std::memcpy(m.data + p.at, p.bytes.data(), p.bytes.size());
    // The result is true for a refused entry as well, so the checks that follow are what prove the
    // refusal.
    EXPECT_TRUE(net_DispatchServerMessage(m.data, m.length)) << p.name;
    EXPECT_TRUE(ClientsRoster() == before) << p.name;
    EXPECT_EQ(g_units.soldierRecords[0][7].lost, tableBefore.lost) << p.name;
    EXPECT_EQ(record->outcome, 2) << p.name;
    EXPECT_EQ(record->settings.grid[5], 2) << p.name;
    EXPECT_EQ(net_ReceivedItems(), items) << p.name;
  }
  // Section marks: counts beyond the tables and unknown codes.
  net_State()->serverRole = 1;
  game_Setup()->localSide = 0;
  PeerRecord peer;
  // A known count is set first, so that 151 taken by mistake would replace the 4 checked below.
  ClientsRoster().soldierCount = 4;
  // Codes 0, 1 and 2 name soldiers, vehicles and teams. The counts are one above 150, one above 15
  // and one below zero; code 3 is unknown even with a harmless count. The current section must
  // stay at -1 as well, since a wait for section 2 could otherwise end on a refused mark.
  for (auto [code, count] : {std::pair{0, 151}, std::pair{1, 16}, std::pair{2, -1}, std::pair{3, 0}}) {
    NetPacket m = cmsg_PackRosterSection(code, count);
    EXPECT_EQ(shandlers_RosterSection(&peer, m.data, m.length), 1) << code;
  }
  EXPECT_EQ(ClientsRoster().soldierCount, 4);
  EXPECT_EQ(net_RosterSection(), -1);
}

}  // namespace
