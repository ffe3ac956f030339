// The battle traffic: unit and event messages against their byte layouts, the full images and
// their round trip, the delta state and its payload order, the bundle, the server's send gates
// (unit gate, deployment rule, vehicle forms) and the client handlers fed truncated, oversized and
// out-of-range battle messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../shell/pref_fixture.h"
#include "battleui/log.h"
#include "msg_bytes.h"
#include "small_battle.h"
#include "battleui/ord.h"
#include "battleui/sel.h"
#include "battleui/ui_services.h"
#include "base/bytes.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "data/strat.h"
#include "net/chandlers.h"
#include "net/cmsg.h"
#include "net/net.h"
#include "net/net_delta.h"
#include "net/net_gate.h"
#include "net/net_link.h"
#include "net/net_msg.h"
#include "net/shandlers.h"
#include "net/smsg.h"
#include "map/map_types.h"
#include "render/fx_effect.h"
#include "sim/sim.h"
#include "sim/sim_effect.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/team_member.h"
#include "sim/team_state.h"
#include "net/net.h"

namespace {
using namespace netbytes;

std::vector<Bytes> g_sent;
void Tap(const uint8_t* msg, int32_t length) { g_sent.emplace_back(msg, msg + length); }
uint32_t IdOf(const Bytes& b) { return b.size() >= 4 ? le::U32(b.data()) : 0; }

// A small battle on the server: side 0 has two soldiers in one team with a vehicle, side 1 one
// soldier and one team; a pool of three weapons.
class BattleTraffic : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::OpenTexts();
    game_CreateSetup();
    game_Setup()->network = 1;
    game_Setup()->localSide = 0;
    game_Setup()->battleStarted = 0;
    net_ResetState();
    net_State()->serverRole = 1;
    net_StartTransport();
    net_ConnectClient(2);
    net_Peer()->flags = kPeerMaySendBattle;
    net_Peer()->hoverSide = 255;  // the client's cursor is over no team
    sim_SetBattleActive(true);
    smallbattle::Build();
    g_sent.clear();
    net_SetSendTap(&Tap);
  }
  void TearDown() override {
    net_SetSendTap(nullptr);
    sim_SetBattleActive(false);
    net_ResetBattle();
    net_StopTransport();
    game_Setup()->network = 0;
    net_ResetState();
    smallbattle::Clear();
  }
  // The state of this battle went out: unit counts, shadows, every full image.
  void SendFullState() {
    net_SendFullState();
    g_sent.clear();
  }
  void BothBegan() {
    game_Setup()->battleStarted = 1;
    net_State()->thisSideBegan = net_State()->otherSideBegan = 1;
  }
  std::vector<uint32_t> SentIds() const {
    std::vector<uint32_t> ids;
    for (const Bytes& b : g_sent) ids.push_back(IdOf(b));
    return ids;
  }
};

TEST_F(BattleTraffic, EveryBattleMessagePacksToItsLayout) {
  SoldierInstance s;
  s.index = 0x0102;
  s.side = 1;
  s.health = 3;
  s.statusCode = 0x01020304;
  VehicleInstance v;
  v.index = 5;
  v.side = 1;
  TeamInstance t;
  t.index = 0x0203;
  t.side = 1;
  const PackCase cases[] = {
      {"SM_UNIT_COUNTS", smsg_PackUnitCounts(),
       Expect(24, {{0, {3, 0, 0, 0}},
                   {4, {0, 2, 0, 3}},
                   {8, {0, 1, 0, 1}},
                   {12, {0, 3, 0, 3}},
                   {16, {0, 1, 0, 0}},
                   {20, {0, 3}}})},
      {"SM_TEAM_MESSAGE", smsg_PackTeamMessage(t, "Ab", "xyz", 0, 7),
       Expect(27, {{0, {1, 0, 0, 0}},
                   {4, {1}},
                   {6, {3, 2}},
                   {12, {7, 0, 0, 0}},
                   {16, {3, 4}},
                   {18, {'A', 'b', 0}},
                   {21, {'x', 'y', 'z', 0}}})},
      {"SM_SOLDIER_HIT", smsg_PackSoldierHit(s, 1, 0x0A0B0C0D, 2),
       Expect(20,
              {{0, {7, 0, 0, 0}}, {4, {1, 2}}, {8, {0x0A, 0x0B, 0x0C, 0x0D}}, {12, {1, 1, 3, 2}}, {16, {4, 3, 2, 1}}})},
      {"SM_VEHICLE_EVENT", smsg_PackVehicleEvent(v, 9, 0x10, 0x21),
       Expect(12, {{0, {12, 0, 0, 0}}, {4, {0, 5, 1, 9, 0x10, 0x21}}})},
      {"SM_BATTLE_STATE", smsg_PackBattleState(3, 0x0102, -1),
       Expect(16, {{0, {15, 0, 0, 0}}, {4, {3}}, {8, {0, 0, 1, 2}}, {12, {255, 255, 255, 255}}})},
      {"SM_MAP_POINT_OWNER", smsg_PackMapPointOwner(15, 1), Expect(8, {{0, {16, 0, 0, 0}}, {4, {15, 1}}})},
      {"SM_TEAM_REFRESH", smsg_PackTeamRefresh(1, 0x0102), Expect(8, {{0, {18, 0, 0, 0}}, {4, {1}}, {6, {1, 2}}})},
      {"SM_SOUND", smsg_PackSound(97, 1, -2, 0x0304),
       Expect(12, {{0, {25, 0, 0, 0}}, {4, {97, 0, 1, 0, 0xFE, 0xFF, 4, 3}}})},
      {"SM_CEASEFIRE", smsg_PackCeasefire(1, 3), Expect(8, {{0, {29, 0, 0, 0}}, {4, {1, 3}}})},
      {"SM_TEAM_MARK", smsg_PackTeamMark(0, 0x0102, 1), Expect(12, {{0, {35, 0, 0, 0}}, {6, {1, 2, 1}}})},
      {"SM_TEAM_COUNT", smsg_PackTeamCount(1, 0x0102), Expect(8, {{0, {38, 0, 0, 0}}, {4, {1}}, {6, {2, 1}}})},
      {"SM_DEADLINE", smsg_PackDeadline(0x0A0B), Expect(8, {{0, {39, 0, 0, 0}}, {4, {0x0B, 0x0A, 0, 0}}})},
      {"SM_SUPPORT_AVAILABLE", smsg_PackSupportAvailable(1, 0, 1), Expect(8, {{0, {50, 0, 0, 0}}, {4, {1, 0, 1}}})},
      // The angle goes as radians times 10,000 truncated toward zero: -1234.5 gives -1234.
      {"SM_EFFECT_VALUE", smsg_PackEffectValue(0x0102, 0x0304, -0.12345f, 0x0506),
       Expect(16, {{0, {26, 0, 0, 0}}, {4, {1, 2, 3, 4}}, {8, {0xFF, 0xFF, 0xFB, 0x2E}}, {12, {5, 6}}})},
  };
  for (const auto& c : cases) EXPECT_EQ(Of(c.packet), c.bytes) << c.name;
  const std::string longest(254, 'a'), tooLong(255, 'a');
  EXPECT_EQ(smsg_PackTeamMessage(t, longest.c_str(), longest.c_str(), 0, 0).length, 530);
  EXPECT_EQ(smsg_PackTeamMessage(t, tooLong.c_str(), "x", 0, 0).length, 0);
}

TEST_F(BattleTraffic, FullImagesCarryEachFieldAtItsOffsetAndReadBackWhole) {
  SoldierInstance s = g_units.soldiers[1][0];
  s.state = 0x01020304;
  s.team = 0x0506;
  s.body.rank = 7;
  s.stock[2][kAmmoSM] = 0x0102;
  s.weapons[4] = -1;
  s.tile = 0x0304;
  s.slots[1].code = 17;
  s.slots[1].steps = 0x0708;
  s.fire.slot = 2;
  s.statusCode = 0x0A0B0C0D;
  s.waypoint = 0x0E0F;
  uint8_t image[kSoldierImageBytes];
  net_WriteSoldierImage(s, 1, image);
  EXPECT_EQ(le::U32(image), SM_SOLDIER_FULL);
  EXPECT_EQ(image[6], 1);
  EXPECT_EQ(le::I32(image + 8), 0x01020304);
  EXPECT_EQ(le::I16(image + 12), 0x0506);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image + 14)), "Soldier 10");
  EXPECT_EQ(image[40], 7);
  EXPECT_EQ(le::I16(image + 52), 0x0102);
  EXPECT_EQ(le::I16(image + 66), -1);
  EXPECT_EQ(le::I16(image + 76), 0x0304);
  EXPECT_EQ(image[80], 1);
  EXPECT_EQ(le::I32(image + 100), 17);
  EXPECT_EQ(le::I16(image + 112), 0x0708);
  EXPECT_EQ(image[116], 2);
  EXPECT_EQ(le::I32(image + 128), 0x0A0B0C0D);
  EXPECT_EQ(le::I16(image + 132), 0x0E0F);
  SoldierInstance back;
  net_ReadSoldierImage(image, back);
  uint8_t again[kSoldierImageBytes];
  net_WriteSoldierImage(back, 1, again);
  again[126] = image[126];  // the marker colour arrives as a 16-bit colour
  again[127] = image[127];
  EXPECT_EQ(0, std::memcmp(image, again, kSoldierImageBytes));
  EXPECT_EQ(back.syncWeaponSlot, 2);

  TeamInstance t = g_units.teams[0][0];
  std::memset(t.body.name, 'N', 25);  // fills the 25-byte field without a terminator
  t.body.name[25] = 0;
  t.teamClass = 13;
  t.facing = 5;
  t.mark = 1;
  t.fireKind8 = 1;
  uint8_t team[kTeamImageBytes];
  net_WriteTeamImage(t, team);
  EXPECT_EQ(team[7 + 24], 'N');
  EXPECT_EQ(team[32], 0xFF);  // no team type: -1
  EXPECT_EQ(team[54], 0);     // vehicle 0
  EXPECT_EQ(le::I32(team + 56), 13);
  EXPECT_EQ(team[74], 5);
  EXPECT_EQ(team[159], 1);
  EXPECT_EQ(team[162], 1);
  TeamInstance tb;
  std::memset(tb.body.name, 'Z', sizeof tb.body.name - 1);
  net_ReadTeamImage(team, tb);
  EXPECT_EQ(std::string(tb.body.name), std::string(25, 'N'));  // the terminator stays

  WeaponInstance w;
  w.index = 2;
  w.weaponType = 40;
  w.flags = 0x2 | 0x8;  // malfunctioned and loaded, one bit higher in the record
  w.ammoInClip = -3;
  uint8_t weapon[kWeaponImageBytes];
  net_WriteWeaponImage(w, weapon);
  EXPECT_EQ(Bytes(weapon, weapon + 24), Expect(24, {{0, {9, 0, 0, 0}},
                                                    {4, {2, 0}},
                                                    {8, {40, 0, 0, 0}},
                                                    {12, {255, 255, 255}},
                                                    {16, {5}},
                                                    {20, {255}},
                                                    {22, {0xFD, 0xFF}}}));
  WeaponInstance wb;
  net_ReadWeaponImage(weapon, wb);
  EXPECT_EQ(wb.flags, 0xAu);
}

TEST_F(BattleTraffic, DeltasNameTheChangedFieldsInPayloadOrderAndApplyOnTheClient) {
  SendFullState();
  SoldierInstance& s = g_units.soldiers[0][1];
  uint32_t masks[2];
  // The derived values are settled by the full image; nothing changed since.
  net_SoldierDerivedValues(s, net_Peer());
  EXPECT_EQ(net_CompareSoldier(s, 0, masks), 0);
  SoldierInstance client = s;
  s.tile = 77;
  s.slots[0].code = 17;  // Drive: sent on every comparison
  s.statusCode = 3;
  const int32_t n = net_CompareSoldier(s, 0, masks);
  EXPECT_EQ(masks[0], (1u << 20) | (1u << 25) | (1u << 18));
  EXPECT_EQ(masks[1], 0u);
  EXPECT_EQ(n, 2 + 4 + 4);
  NetPacket d = net_PackSoldierDelta(s, 0, n, masks[0], masks[1]);
  EXPECT_EQ(d.length, 24 + n);
  // Payload: tile, the slot byte (bit 24, outside n), action code, then statusCode last.
  EXPECT_EQ(le::U32(d.data + 8), masks[0] | (1u << 24));
  EXPECT_EQ(le::I16(d.data + 20), 77);
  EXPECT_EQ(d.data[22], 0);
  EXPECT_EQ(le::I32(d.data + 23), 17);
  EXPECT_EQ(le::I32(d.data + 27), 3);
  uint8_t slot = 255;
  ASSERT_TRUE(net_ApplySoldierDelta(d.data, d.length, client, &slot));
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(client.tile, 77);
  EXPECT_EQ(client.slots[0].code, 17);
  EXPECT_EQ(client.statusCode, 3);
  // The driving code goes again although nothing else changed.
  EXPECT_EQ(net_CompareSoldier(s, 0, masks), 4);
  EXPECT_EQ(masks[0], 1u << 25);

  TeamInstance& t = g_units.teams[0][0];
  net_TeamDerivedValues(t, net_Peer());
  uint32_t tm[3];
  EXPECT_EQ(net_CompareTeam(t, 0, tm), 0);
  TeamInstance clientTeam = t;
  t.fireKind8 = t.fireKind8 ? 0 : 1;
  // Only mask 3 bit 1: n 1 and 29 bytes.
  uint32_t only[3] = {0, 0, 1u << 1};
  NetPacket td = net_PackTeamDelta(t, 1, only[0], only[1], only[2]);
  EXPECT_EQ(td.length, 29);
  ASSERT_TRUE(net_ApplyTeamDelta(td.data, td.length, clientTeam));
  EXPECT_EQ(clientTeam.fireKind8, t.fireKind8);
}

TEST_F(BattleTraffic, ATeamWithoutAShadowEntryGoesFullThenAsDeltas) {
  SendFullState();
  net_Peer()->flags |= kPeerMaySendBattle;
  g_units.teamCount[1] = 2;  // a team added after the full state
  TeamInstance& added = g_units.teams[1][1];
  uint32_t masks[3];
  EXPECT_EQ(net_CompareTeam(added, 0, masks), -1);
  BothBegan();
  net_SendTeamState(&added);
  net_FlushBundle();
  ASSERT_EQ(SentIds(), (std::vector<uint32_t>{SM_BUNDLE}));
  EXPECT_EQ(le::U32(g_sent[0].data() + 8), SM_TEAM_FULL);
  g_sent.clear();
  added.tile = 12;
  net_SendTeamState(&added);
  net_FlushBundle();
  ASSERT_EQ(SentIds(), (std::vector<uint32_t>{SM_BUNDLE}));
  EXPECT_EQ(le::U32(g_sent[0].data() + 8), SM_TEAM_DELTA);
}

TEST_F(BattleTraffic, GatesHoldUnitsBackUntilTheBattleDataFlowsAndFollowTheDeploymentRule) {
  // Bit 0 clear: no unit message, while a connected-only message goes.
  net_Peer()->flags = 0;
  net_SendFullState();
  net_SendSoldierState(&g_units.soldiers[0][0]);
  net_SendSound(12, 1, 5, 6);
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{SM_SOUND}));
  g_sent.clear();

  net_Peer()->flags = kPeerMaySendBattle;
  net_SendFullState();
  const std::vector<uint32_t> full = SentIds();
  ASSERT_GE(full.size(), 3u);
  EXPECT_EQ(full.front(), SM_UNIT_COUNTS);
  EXPECT_EQ(full[full.size() - 2], SM_BATTLE_STATE);
  EXPECT_EQ(full.back(), SM_STATE_COMPLETE);
  size_t soldiers = 0, teams = 0, vehicles = 0, weapons = 0;
  for (uint32_t id : full) {
    soldiers += id == SM_SOLDIER_FULL;
    teams += id == SM_TEAM_FULL;
    vehicles += id == SM_VEHICLE_FULL;
    weapons += id == SM_WEAPON;
  }
  EXPECT_EQ(soldiers, 5u);
  EXPECT_EQ(teams, 2u);
  EXPECT_EQ(vehicles, 1u);
  EXPECT_EQ(weapons, 3u);
  g_sent.clear();
  net_SendFullState();  // once per battle
  EXPECT_TRUE(g_sent.empty());

  // Deployment: a change goes as a full image at once.
  SoldierInstance& s = g_units.soldiers[0][0];
  s.tile = 40;
  net_SendSoldierState(&s);
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{SM_SOLDIER_FULL}));
  g_sent.clear();
  // Only this side began: full images again.
  game_Setup()->battleStarted = 1;
  net_State()->thisSideBegan = 1;
  s.tile = 41;
  net_SendSoldierState(&s);
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{SM_SOLDIER_FULL}));
  g_sent.clear();
  // Both began: the change is a delta in the tick's bundle, unchanged sends nothing.
  BothBegan();
  s.tile = 42;
  net_SendSoldierState(&s);
  net_SendSoldierState(&s);
  EXPECT_TRUE(g_sent.empty());
  net_FlushBundle();
  ASSERT_EQ(SentIds(), (std::vector<uint32_t>{SM_BUNDLE}));
  const Bytes& bundle = g_sent[0];
  EXPECT_EQ(le::U32(bundle.data() + 8), SM_SOLDIER_DELTA);
  EXPECT_EQ(int32_t(bundle.size()), 12 + int32_t(le::U32(bundle.data() + 4)));
  g_sent.clear();
  net_FlushBundle();  // an empty bundle sends nothing
  EXPECT_TRUE(g_sent.empty());

  // Vehicle: full once after a crew change, then the short form.
  VehicleInstance& v = g_units.vehicles[0][0];
  v.crew[0] = 1;
  net_SendVehicleState(&v);
  v.tile = 9;
  net_SendVehicleState(&v);
  net_FlushBundle();
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(le::U32(g_sent[0].data() + 8), SM_VEHICLE_FULL);
  EXPECT_EQ(le::U32(g_sent[0].data() + 8 + kVehicleImageBytes), SM_VEHICLE_UPDATE);
  g_sent.clear();

  // The battle over: no unit message, the result still reaches the client.
  sim_SetBattleActive(false);
  net_SendSoldierState(&s);
  net_SendBattleResult();
  net_FlushBundle();
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{SM_BATTLE_STATE}));
}

// The simulation's action hook on the server: an action other than Rest goes as a delta with its
// slot, tile, stance and action code; a change to Rest sends nothing, and the tick's sweep of
// changed soldiers then carries the tile and stance the soldier stopped in, without a slot.
TEST_F(BattleTraffic, ASoldierComingToRestSendsNothingAndTheSweepCarriesWhereItStopped) {
  SendFullState();
  BothBegan();
  SoldierInstance& s = g_units.soldiers[0][0];
  struct Case {
    int32_t action;
    bool sentAtOnce;
    uint32_t slotBit;
  };
  int16_t tile = 50;
  for (const Case& c : {Case{19, true, 1}, Case{1, false, 0}}) {
    s.slots[0].code = c.action;
    s.tile = ++tile;
    s.stance = uint8_t(1 + tile % 2);
    sim_OnSoldierAction(s.index, s.side, 1, 0);
    net_FlushBundle();
    if (!c.sentAtOnce) {
      EXPECT_TRUE(g_sent.empty()) << "action " << c.action;
      sim_OnSoldierChanged(s);  // what the sweep reports for each soldier
      net_FlushBundle();
    }
    ASSERT_EQ(SentIds(), (std::vector<uint32_t>{SM_BUNDLE})) << "action " << c.action;
    const uint8_t* m = g_sent[0].data() + 8;
    ASSERT_EQ(le::U32(m), SM_SOLDIER_DELTA);
    const uint32_t mask1 = le::U32(m + 8);
    EXPECT_EQ((mask1 >> 24) & 1, c.slotBit) << "action " << c.action;
    EXPECT_EQ(mask1 & ((1u << 19) | (1u << 20) | (1u << 25)), (1u << 19) | (1u << 20) | (1u << 25))
        << "stance, tile and action code, action " << c.action;
    g_sent.clear();
  }
}

// Each battle's start sends its end time, also when an earlier battle of the session ended at the
// same one (the client's battle began without it).
TEST_F(BattleTraffic, EveryBattleStartSendsItsEndTime) {
  GameRecord* record = game_NewGameRecord();
  record->settings.ruleFlags[kRuleEndTimer] = 1;
  record->settings.timeLimit = 3000;
  for (int battle = 0; battle < 2; ++battle) {
    sim_SetBattleStarting(true);
    sim_SimulationTick(record, 0);
    sim_SetBattleStarting(false);
    ASSERT_EQ(SentIds(), (std::vector<uint32_t>{SM_DEADLINE})) << "battle " << battle;
    EXPECT_EQ(le::I32(g_sent[0].data() + 4), 3000);
    g_sent.clear();
    sim_SendEndTimeIfChanged();  // unchanged: nothing more
    EXPECT_TRUE(g_sent.empty());
  }
}

// The strategic turn: each side's 1,056-byte block travels whole (id 53 from the server, 23 from
// the client); the exchange sends this side's and takes the other side's over it, once; a short
// message keeps nothing, and a wait that ends on a dropped link leaves the block as it was.
TEST_F(BattleTraffic, StrategicTurnBlocksTravelWholeAndTheExchangeTakesThePeersOnce) {
  StrategicTurnBlock own, peer;
  for (size_t i = 0; i < kTurnBlockSize; ++i) {
    own.bytes[i] = uint8_t(i * 7);
    peer.bytes[i] = uint8_t(255 - i % 251);
  }
  const NetPacket fromServer = smsg_PackStrategicTurn(own.bytes), fromClient = cmsg_PackStrategicTurn(peer.bytes);
  ASSERT_EQ(fromServer.length, 1060);
  ASSERT_EQ(fromClient.length, 1060);
  EXPECT_EQ(le::U32(fromServer.data), 53u);
  EXPECT_EQ(le::U32(fromClient.data), 23u);
  EXPECT_EQ(0, std::memcmp(fromServer.data + 4, own.bytes, kTurnBlockSize));
  EXPECT_EQ(0, std::memcmp(fromClient.data + 4, peer.bytes, kTurnBlockSize));

  // Cut short: refused, nothing kept; the wait then ends on the dropped link, the block unchanged.
  EXPECT_TRUE(net_DispatchClientMessage(net_Peer(), fromClient.data, 1059));  // dropped, the client kept
  StrategicTurnBlock block = own;
  sim_SetNetworkDropped(true);
  net_ExchangeStrategicTurn(&block);
  sim_SetNetworkDropped(false);
  EXPECT_EQ(0, std::memcmp(block.bytes, own.bytes, kTurnBlockSize));
  g_sent.clear();

  // The client's block came first: the exchange sends the server's and takes the client's.
  EXPECT_TRUE(net_DispatchClientMessage(net_Peer(), fromClient.data, fromClient.length));
  net_ExchangeStrategicTurn(&block);
  ASSERT_EQ(SentIds(), (std::vector<uint32_t>{SM_STRATEGIC_TURN}));
  EXPECT_EQ(g_sent[0], Bytes(fromServer.data, fromServer.data + fromServer.length));
  EXPECT_EQ(0, std::memcmp(block.bytes, peer.bytes, kTurnBlockSize));
  // Taken: the next exchange waits for a new block (here until the link drops).
  block = own;
  sim_SetNetworkDropped(true);
  net_ExchangeStrategicTurn(&block);
  sim_SetNetworkDropped(false);
  EXPECT_EQ(0, std::memcmp(block.bytes, own.bytes, kTurnBlockSize));

  // Outside a network game nothing is sent and the block stays.
  g_sent.clear();
  game_Setup()->network = 0;
  EXPECT_TRUE(net_DispatchClientMessage(net_Peer(), fromClient.data, fromClient.length));
  net_ExchangeStrategicTurn(&block);
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(0, std::memcmp(block.bytes, own.bytes, kTurnBlockSize));
  game_Setup()->network = 1;
}

TEST_F(BattleTraffic, BundlesNeverReachTheirCapacity) {
  SendFullState();
  BothBegan();
  PeerRecord* peer = net_Peer();
  Bytes filler(10200, 0);
  le::PutU32(filler.data(), SM_SOUND);
  ASSERT_TRUE(net_QueueOrSend(0, filler.data(), int32_t(filler.size())));
  EXPECT_EQ(peer->bundleLength, 10200);
  Bytes forty(40, 0);
  le::PutU32(forty.data(), SM_SOUND);
  net_QueueOrSend(0, forty.data(), 40);  // 10,240 is not below the capacity: out at once
  EXPECT_EQ(peer->bundleLength, 10200);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].size(), 40u);
  net_QueueOrSend(0, forty.data(), 39);
  EXPECT_EQ(peer->bundleLength, 10239);
}

TEST_F(BattleTraffic, ASinglePlayerGameSendsNoBattleTraffic) {
  game_Setup()->network = 0;
  net_SendFullState();
  net_SendSoldierState(&g_units.soldiers[0][0]);
  net_SendTeamState(&g_units.teams[0][0]);
  net_SendVehicleState(&g_units.vehicles[0][0]);
  net_SendWeapon(&g_units.weapons[0]);
  net_SendSound(1, 0, 0, 0);
  net_SendBattleEnd();
  net_RegisterNewTeam(&g_units.teams[0][0]);
  net_SendClock();
  net_FlushBundle();
  net_PeriodicUpdate();
  EXPECT_TRUE(g_sent.empty());
}

// ---- the client's side of the same messages ----
class ClientTraffic : public BattleTraffic {
 protected:
  void SetUp() override {
    BattleTraffic::SetUp();
    // The server's images of the small battle, then the client's arrays from SM_UNIT_COUNTS.
    net_SendFullState();
    server = g_sent;
    net_State()->serverRole = 0;
    g_sent.clear();
  }
  bool Dispatch(const Bytes& b) { return net_DispatchServerMessage(b.data(), int32_t(b.size())); }
  std::vector<Bytes> server;
};

// The support availability reaches the client's battle data and its first team tells the player
// which support has come, as the server's own side is told: the air strike with the aircraft's name,
// the barrage, and the third kind only when it has just come (and never to side 1).
TEST_F(ClientTraffic, SupportAvailabilityIsStoredAndTheFirstTeamTellsThePlayer) {
  for (const Bytes& b : server) Dispatch(b);
  GameRecord* record = game_NewGameRecord();
  ASSERT_NE(record, nullptr);
  g_units.vehicleTypes.assign(1, VehicleType{});
  std::strcpy(g_units.vehicleTypes[0].name, "Falcon");
  struct Case {
    uint8_t side, air, barrage, heavy, heavyBefore;
    std::vector<std::string> lines;
  };
  const std::string air = std::string("Falcon ") + res_GetString(28779);
  const Case cases[] = {
      {0, 1, 0, 0, 0, {air}},
      {0, 0, 1, 1, 0, {res_GetString(28780), res_GetString(28834)}},
      {0, 0, 0, 1, 1, {}},  // the third kind was there already
      {1, 0, 1, 1, 0, {res_GetString(28780)}},
      {0, 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << int(c.side) << " " << int(c.air) << int(c.barrage) << int(c.heavy));
    game_Setup()->localSide = c.side;
    game_Setup()->battleStarted = 1;
    for (VehicleInstance& v : g_units.vehicles[c.side]) v.body.vehicleType = 0;
    record->battle.aircraft[c.side] = 0;
    record->battle.heavy_available[c.side] = c.heavyBefore;
    log_Destroy();
    log_Create();
    const int32_t before = log_View().shown;
    EXPECT_TRUE(Dispatch(Of(smsg_PackSupportAvailable(c.air, c.barrage, c.heavy))));
    EXPECT_EQ(record->battle.air_available[c.side], c.air);
    EXPECT_EQ(record->battle.barrage_available[c.side], c.barrage);
    EXPECT_EQ(record->battle.heavy_available[c.side], c.side == 0 ? c.heavy : 0);
    std::vector<std::string> lines;
    for (int32_t i = before; i < log_View().shown; ++i)
      if (const MessageLogRecord* r = log_Shown(i)) {
        EXPECT_STREQ(r->title, g_units.teams[c.side][0].body.name);
        EXPECT_EQ(r->kind, 1);
        lines.push_back(r->text);
      }
    EXPECT_EQ(lines, c.lines);
  }
  log_Destroy();
  g_units.vehicleTypes.clear();
  game_Setup()->localSide = 0;
}

TEST_F(ClientTraffic, TheFullStateRebuildsTheServersUnits) {
  const std::vector<SoldierInstance> soldiers = g_units.soldiers[0];
  const std::string teamName = g_units.teams[1][0].body.name;
  for (int side = 0; side < 2; ++side) {
    g_units.soldiers[side].clear();
    g_units.teams[side].clear();
  }
  for (const Bytes& b : server) EXPECT_TRUE(Dispatch(b));
  EXPECT_EQ(net_HasFullState(), 1);
  ASSERT_EQ(g_units.soldiers[0].size(), 2u);
  ASSERT_EQ(g_units.teams[1].size(), 3u);
  EXPECT_EQ(g_units.teamCount[1], 1);
  EXPECT_EQ(std::string(g_units.soldiers[0][1].body.name), soldiers[1].body.name);
  EXPECT_EQ(g_units.soldiers[0][1].statusCode, soldiers[1].statusCode);
  EXPECT_EQ(std::string(g_units.teams[1][0].body.name), teamName);
  EXPECT_EQ(g_units.vehicles[0][0].team, 0);
}

TEST_F(ClientTraffic, BadBattleMessagesChangeNothing) {
  for (const Bytes& b : server) Dispatch(b);
  const SoldierInstance before = g_units.soldiers[0][0];
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes soldier = server[1];
  ASSERT_EQ(IdOf(soldier), SM_SOLDIER_FULL);
  Bytes outside = soldier;
  le::PutI16(outside.data() + 4, 2);  // side 0 has two soldiers
  Bytes badSide = soldier;
  badSide[6] = 2;
  Bytes shortOne(soldier.begin(), soldier.begin() + 100);
  Bytes delta = Expect(28, {{0, {43, 0, 0, 0}}, {8, {1, 0, 0, 0}}, {16, {4, 0, 0, 0}}, {20, {9, 9, 9, 9}}});
  Bytes deltaLies = delta;
  le::PutI32(deltaLies.data() + 16, 3);  // mask names 4 bytes, n says 3
  Bytes deltaUnknownBit = delta;
  le::PutU32(deltaUnknownBit.data() + 8, 1u << 23);
  Bytes deltaTruncated(delta.begin(), delta.begin() + 26);
  Bytes hugeCounts = Expect(24, {{0, {3, 0, 0, 0}}, {4, {0xFF, 0xFF}}});
  Bytes teamsOverCapacity = Expect(24, {{0, {3, 0, 0, 0}}, {8, {0, 5}}, {12, {0, 4}}});
  Bytes teamCount = Expect(8, {{0, {38, 0, 0, 0}}, {4, {1}}, {6, {4, 0}}});  // capacity 3
  Bytes mark = Expect(12, {{0, {35, 0, 0, 0}}, {6, {0, 3}}});
  Bytes hit = Expect(20, {{0, {7, 0, 0, 0}}, {4, {0, 9}}, {14, {5}}});
  Bytes sound = Expect(12, {{0, {25, 0, 0, 0}}, {6, {2, 0}}});
  Bytes point = Expect(8, {{0, {16, 0, 0, 0}}, {4, {16, 0}}});
  const Case cases[] = {
      {"soldier index past the array", outside},
      {"soldier side 2", badSide},
      {"truncated soldier", shortOne},
      {"delta n disagrees with its mask", deltaLies},
      {"delta with an unknown bit", deltaUnknownBit},
      {"truncated delta", deltaTruncated},
      {"unit counts over their limits", hugeCounts},
      {"teams over the capacity", teamsOverCapacity},
      {"team count over the capacity", teamCount},
      {"team mark outside the capacity", mark},
      {"hit of a soldier past the array", hit},
      {"sound of side 2", sound},
      {"map point 16", point},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Dispatch(c.bytes)) << c.name;
    const SoldierInstance& now = g_units.soldiers[0][0];
    EXPECT_EQ(0, std::memcmp(&now.tile, &before.tile, sizeof now.tile)) << c.name;
    EXPECT_EQ(now.health, before.health) << c.name;
    EXPECT_EQ(now.state, before.state) << c.name;
    EXPECT_EQ(g_units.soldiers[0].size(), 2u) << c.name;
    EXPECT_EQ(g_units.teamCount[1], 1) << c.name;
    EXPECT_EQ(g_units.teams[0][2].mark, 0) << c.name;
  }
  // A sound that is well formed for side 0 of type 97 is only skipped.
  Bytes quiet = Expect(12, {{0, {25, 0, 0, 0}}, {4, {97, 0, 0, 0}}});
  EXPECT_EQ(chandlers_Sound(quiet.data(), 12), 0);
}

TEST_F(ClientTraffic, BattleResultArrivesAndOnlyAnEndedBattleMarksIt) {
  net_SetBattleStateReceived(0);
  Bytes running = Expect(16, {{0, {15, 0, 0, 0}}, {4, {1}}});
  Dispatch(running);
  EXPECT_EQ(net_BattleStateReceived(), 0);
  Bytes over = Expect(16, {{0, {15, 0, 0, 0}}, {4, {3}}});
  Dispatch(over);
  EXPECT_EQ(net_BattleStateReceived(), 1);
}
}  // namespace

namespace {
using smallbattle::UnitImages;

// Where two machines' images first differ: "" when they agree.
std::string FirstDifference(const std::vector<Bytes>& a, const std::vector<Bytes>& b) {
  if (a.size() != b.size()) return "unit count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    for (size_t k = 0; k < a[i].size() && k < b[i].size(); ++k)
      if (a[i][k] != b[i][k])
        return "unit " + std::to_string(i) + " (id " + std::to_string(IdOf(a[i])) + ") byte " + std::to_string(k);
    return "unit " + std::to_string(i) + " length";
  }
  return "";
}

struct Units {
  std::vector<SoldierInstance> soldiers[2];
  std::vector<TeamInstance> teams[2];
  std::vector<VehicleInstance> vehicles[2];
  int16_t teamCount[2] = {};
  std::vector<WeaponInstance> weapons;
  void Take() {
    for (int s = 0; s < 2; ++s) {
      soldiers[s] = g_units.soldiers[s];
      teams[s] = g_units.teams[s];
      vehicles[s] = g_units.vehicles[s];
      teamCount[s] = g_units.teamCount[s];
    }
    weapons = g_units.weapons;
  }
  void Put() const {
    for (int s = 0; s < 2; ++s) {
      g_units.soldiers[s] = soldiers[s];
      g_units.teams[s] = teams[s];
      g_units.vehicles[s] = vehicles[s];
      g_units.teamCount[s] = teamCount[s];
    }
    g_units.weapons = weapons;
  }
};
}  // namespace

// The server changes its units tick by tick and reports each change; the client applies what
// the server sent in that tick (bundles included) and holds the same state after every tick. On
// tick 50 a flame thrower is spent, which clears the weapon's own index field.
TEST_F(BattleTraffic, EveryTickTheClientHoldsWhatTheServerHolds) {
  Units server, client;
  uint32_t seed = 12345;
  auto deliver = [&](const char* when) {
    const std::vector<Bytes> expected = UnitImages();
    server.Take();
    client.Put();
    net_State()->serverRole = 0;
    for (const Bytes& b : g_sent) EXPECT_TRUE(net_DispatchServerMessage(b.data(), int32_t(b.size())));
    g_sent.clear();
    EXPECT_EQ(FirstDifference(expected, UnitImages()), "") << when;
    client.Take();
    server.Put();
    net_State()->serverRole = 1;
  };
  // The client starts with nothing: the full state builds its arrays.
  client.Take();
  for (int s = 0; s < 2; ++s) {
    client.soldiers[s].clear();
    client.teams[s].clear();
    client.vehicles[s].clear();
    client.teamCount[s] = 0;
  }
  client.weapons.clear();
  net_SendFullState();
  deliver("full state");
  BothBegan();
  int32_t deltas = 0, bundles = 0;
  for (int tick = 0; tick < 200; ++tick) {
    smallbattle::Tick(seed);
    if (tick == 50) {
      WeaponInstance& spent = g_units.weapons[1];
      spent.flags = (spent.flags | kWpnDestroyed) & ~kWpnLoaded;
      spent.index = -1;
      spent.ammoInClip = 0;
      net_SendWeapon(&spent);
    }
    for (const Bytes& b : g_sent) deltas += IdOf(b) == SM_SOLDIER_DELTA || IdOf(b) == SM_TEAM_DELTA;
    net_FlushBundle();
    for (const Bytes& b : g_sent) bundles += IdOf(b) == SM_BUNDLE;
    deliver(("tick " + std::to_string(tick)).c_str());
    if (HasFailure()) break;
  }
  EXPECT_EQ(g_units.weapons[1].index, -1);
  client.Put();
  EXPECT_EQ(g_units.weapons[1].index, -1);
  server.Put();
  EXPECT_GT(bundles, 100);  // the tick's changes travel in bundles
  EXPECT_EQ(deltas, 0);     // none outside them
}

TEST_F(BattleTraffic, OrdersTravelWholeWithTheirTeamsAsIndexes) {
  OrderRecord r;
  r.kind = 3;
  r.team = &g_units.teams[1][0];
  r.teamIndex = 0;
  r.side = 1;
  r.targetTeamIndex = -1;
  r.targetX = 0x0102;
  r.waypointCount = 0;
  r.pathTeam = &g_units.teams[1][0];  // no path points: sent as -1
  uint8_t msg[300] = {};
  int32_t length = 0;
  net_WriteOrder(r, msg, &length);
  EXPECT_EQ(length, 100);
  EXPECT_EQ(le::I16(msg + 18), -1);
  EXPECT_EQ(le::I32(msg + 24), 0x0102);
  EXPECT_EQ(msg[38], 1);
  r.waypointCount = 20;
  r.waypoints[19] = OrderPoint{7, 9};
  net_WriteOrder(r, msg, &length);
  EXPECT_EQ(length, 260);
  EXPECT_EQ(le::I32(msg + 88), 20);
  EXPECT_EQ(le::I32(msg + 92 + 8 * 19 + 4), 9);
  OrderRecord back;
  ASSERT_TRUE(net_ReadOrder(msg, back));
  EXPECT_EQ(back.team, &g_units.teams[1][0]);
  EXPECT_EQ(back.pathTeam, &g_units.teams[1][0]);
  EXPECT_EQ(back.targetTeam, nullptr);
  EXPECT_EQ(back.waypoints[19].y, 9);
  le::PutI16(msg + 40, 3);  // a target past the side's team slots
  msg[42] = 0;
  EXPECT_FALSE(net_ReadOrder(msg, back));

  // The client's order while it deploys: the server shows the goal at once; kind 12 leaves it.
  TeamInstance& team = g_units.teams[1][0];
  NetPacket p = net_Packet(CM_ORDER, 0);
  r.waypointCount = 0;
  net_WriteOrder(r, p.data, &p.length);
  le::PutI32(p.data + 84, 1);
  team.shownGoalType = 0;
  EXPECT_EQ(shandlers_Order(net_Peer(), p.data, p.length), 0);
  EXPECT_EQ(team.shownGoalType, 12);
  le::PutI32(p.data + 4, 12);
  EXPECT_EQ(shandlers_Order(net_Peer(), p.data, p.length), 0);
  EXPECT_EQ(team.shownGoalType, 12);
  // An order for a team of the server's own side is refused.
  le::PutI32(p.data + 4, 3);
  p.data[38] = 0;
  team.shownGoalType = 0;
  g_units.teams[0][0].shownGoalType = 0;
  EXPECT_EQ(shandlers_Order(net_Peer(), p.data, p.length), 1);
  EXPECT_EQ(g_units.teams[0][0].shownGoalType, 0);
  ord_ClearQueues();

  // An order of a kind no order has is refused by either side and changes nothing.
  p.data[38] = 1;
  for (int32_t kind : {7, 10, 13, -1, 788529153}) {
    le::PutI32(p.data + 4, kind);
    team.shownGoalType = 5;
    EXPECT_EQ(shandlers_Order(net_Peer(), p.data, p.length), 1) << kind;
    EXPECT_EQ(team.shownGoalType, 5) << kind;
    EXPECT_FALSE(net_ReadOrder(p.data, back)) << kind;
  }
  le::PutI32(p.data + 4, 6);
  EXPECT_EQ(shandlers_Order(net_Peer(), p.data, p.length), 0);
  EXPECT_EQ(team.shownGoalType, 11);  // hide
  ord_ClearQueues();
}

TEST_F(BattleTraffic, ThePeriodicUpdateRefreshesTheTeamsTheClientLooksAtAndChecksWhatItStored) {
  SendFullState();
  BothBegan();
  PeerRecord* peer = net_Peer();
  // Stored values from the client that name no team send nothing.
  peer->hoverSide = 1;
  peer->hoverTeamIndex = 99;
  peer->selectedTeamSide = 7;
  peer->selectedTeamIndex = 0;
  g_units.teams[1][0].tile = 5;
  net_PeriodicUpdate();
  net_FlushBundle();
  EXPECT_TRUE(g_sent.empty());
  // The hovered team goes as a delta; the selected team with its vehicle in full.
  peer->hoverTeamIndex = 0;
  peer->selectedTeamSide = 0;
  g_units.teams[0][0].tile = 6;
  net_PeriodicUpdate();
  net_FlushBundle();
  ASSERT_EQ(SentIds(), (std::vector<uint32_t>{SM_BUNDLE}));
  std::vector<uint32_t> inner;
  const Bytes& b = g_sent[0];
  for (int32_t at = 8; at + 4 <= int32_t(b.size()) - 4;) {
    inner.push_back(le::U32(b.data() + at));
    const int32_t n = net_ServerMessageLength(b.data() + at, int32_t(b.size()) - 4 - at);
    ASSERT_GE(n, 4);
    at += n;
  }
  EXPECT_EQ(inner, (std::vector<uint32_t>{SM_TEAM_DELTA, SM_TEAM_DELTA, SM_VEHICLE_FULL}));
}

TEST_F(ClientTraffic, TileEffectsTakeTheLowestFreeSlotAndAFullTableRefusesThem) {
  sim_ResetEffectPools();
  g_mapTiles.assign(100, MapTile{});
  TileEffect e;
  e.tile = 0x0102 % 100;
  e.element = 3;
  e.effect = 7;
  e.burn = 1;
  e.crater = 1;
  e.dueTick = 0x0A0B;
  const Bytes msg = Of(net_PackTileEffect(e));
  EXPECT_EQ(
      msg,
      Expect(20,
             {{0, {10, 0, 0, 0}}, {4, {58, 0, 3}}, {8, {7, 0, 0, 0}}, {12, {0, 1, 0, 1}}, {16, {0x0B, 0x0A, 0, 0}}}));
  g_tileEffects[0].tile = 5;
  g_tileEffects[2].tile = 6;
  EXPECT_EQ(chandlers_TileEffect(msg.data(), 20), 0);
  EXPECT_EQ(g_tileEffects[1].tile, 58);
  EXPECT_EQ(g_tileEffects[1].dueTick, 0x0A0B);
  EXPECT_EQ(g_tileEffectCount, 3);
  for (TileEffect& slot : g_tileEffects) slot.tile = 1;
  EXPECT_EQ(chandlers_TileEffect(msg.data(), 20), 1);
  Bytes offMap = msg;
  le::PutI16(offMap.data() + 4, 100);
  sim_ResetEffectPools();
  EXPECT_EQ(chandlers_TileEffect(offMap.data(), 20), 1);
  EXPECT_EQ(g_tileEffectCount, 0);
  g_mapTiles.clear();
  sim_ResetEffectPools();
}

// The client tells the server which team is under its cursor: once the battle has started, only
// when the team changed and at most once every 5 battle ticks; a clock that went back starts over.
TEST_F(ClientTraffic, HoverReportsGoOnAChangeAtMostEveryFiveTicksOnceTheBattleHasStarted) {
  const TeamInstance* enemy = &g_units.teams[1][0];
  const TeamInstance* own = &g_units.teams[0][0];
  const int32_t savedClock = sim_TickState().clock;
  auto report = [&](int32_t clock, const TeamInstance* team) {
    g_sent.clear();
    sim_TickState().clock = clock;
    net_ReportHoverUnit(team);
    return g_sent;
  };
  EXPECT_TRUE(report(10, enemy).empty()) << "before the battle has started";
  game_Setup()->battleStarted = 1;
  struct Case {
    int32_t clock;
    const TeamInstance* team;
    bool sent;
  };
  const Case cases[] = {{10, enemy, true}, {14, own, false},    {15, enemy, false}, {15, own, true},
                        {40, own, false},  {41, nullptr, true}, {3, enemy, false},  {5, enemy, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    const std::vector<Bytes> sent = report(c.clock, c.team);
    if (!c.sent) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Of(cmsg_PackHoverUnit(c.team ? c.team->side : 255, c.team ? c.team->index : -1)));
  }
  // A new battle forgets the last report.
  net_ResetBattle();
  EXPECT_EQ(report(10, enemy).size(), 1u);
  sim_TickState().clock = savedClock;
}

TEST_F(BattleTraffic, AirStrikesCarryTheirPointAndHeadingAndTheServerKeepsTheClientsTarget) {
  EXPECT_EQ(Of(smsg_PackAirStrike(0x0102, 7, 127)),
            Expect(16, {{0, {51, 0, 0, 0}}, {4, {2, 1, 0, 0}}, {8, {7, 0, 0, 0}}, {12, {127, 0}}}));
  EXPECT_EQ(Of(cmsg_PackAirStrike(5, 6, 3)),
            Expect(16, {{0, {19, 0, 0, 0}}, {4, {5, 0, 0, 0}}, {8, {6, 0, 0, 0}}, {12, {3, 0}}}));
  EXPECT_EQ(Of(cmsg_PackSupport(CM_SUPPORT_C, 9, 8)),
            Expect(12, {{0, {21, 0, 0, 0}}, {4, {9, 0, 0, 0}}, {8, {8, 0, 0, 0}}}));
  GameRecord* record = game_NewGameRecord();
  ASSERT_NE(record, nullptr);
  const MapHeader saved = g_mapHeader;
  g_mapHeader.columns = 60;
  g_mapHeader.rows = 60;
  BattleData& battle = record->battle;
  Bytes strike = Of(cmsg_PackAirStrike(125, 210, 40));
  battle.air_available[1] = 0;
  battle.air_field1[1] = -1;
  EXPECT_EQ(shandlers_AirStrike(net_Peer(), strike.data(), 16), 1);  // the client's side has no strike
  EXPECT_EQ(battle.air_field1[1], -1);
  battle.air_available[1] = 1;
  Bytes badHeading = Of(cmsg_PackAirStrike(125, 210, 128));
  Bytes offMap = Of(cmsg_PackAirStrike(2400, 210, 40));
  EXPECT_EQ(shandlers_AirStrike(net_Peer(), badHeading.data(), 16), 1);
  EXPECT_EQ(shandlers_AirStrike(net_Peer(), offMap.data(), 16), 1);
  EXPECT_EQ(battle.air_field1[1], -1);
  EXPECT_EQ(battle.air_available[1], 1);
  EXPECT_EQ(shandlers_AirStrike(net_Peer(), strike.data(), 16), 0);
  EXPECT_EQ(battle.air_field1[1], 303);  // 5 x 60 + 3
  EXPECT_EQ(battle.air_field2[1], 40);
  EXPECT_EQ(battle.air_available[1], 0);  // used
  battle.air_available[1] = 1;
  Bytes again = Of(cmsg_PackAirStrike(45, 45, 9));
  EXPECT_EQ(shandlers_AirStrike(net_Peer(), again.data(), 16), 1);  // already aimed
  EXPECT_EQ(battle.air_field1[1], 303);
  EXPECT_EQ(battle.air_field2[1], 40);
  // The client keeps the server's heading as the other side's.
  Bytes notice = Of(smsg_PackAirStrike(125, 210, 17));
  EXPECT_EQ(chandlers_AirStrike(notice.data(), 16), 0);
  EXPECT_EQ(record->battle.air_field2[1], 17);
  g_mapHeader = saved;
}

namespace {
// The battle interface's strike notice and the effects' tile-effect report go out through the
// senders the network installs; an effect outside a running battle's gate sends nothing.
TEST_F(BattleTraffic, TheInterfaceAndTheEffectsReachTheNetworksSenders) {
  const UiServices savedUi = ui_Services();
  const EffectHooks savedEffects = sim_GetEffectHooks();
  net_InstallServices();
  ui_Services().noticeAirStrike(0x0102, 7, 127);
  TileEffect e;
  e.tile = 58;
  e.element = 3;
  e.effect = 7;
  ASSERT_NE(sim_GetEffectHooks().sendTileEffect, nullptr);
  sim_GetEffectHooks().sendTileEffect(e);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0], Of(smsg_PackAirStrike(0x0102, 7, 127)));
  EXPECT_EQ(g_sent[1], Of(net_PackTileEffect(e)));
  net_Peer()->flags = 0;  // the battle data may not flow yet
  sim_GetEffectHooks().sendTileEffect(e);
  EXPECT_EQ(g_sent.size(), 2u);
  // The client's strike and barrages go to the server as their layouts give them.
  net_State()->serverRole = 0;
  g_sent.clear();
  ui_Services().sendAirStrike(0x0304, 9, 100);
  ui_Services().sendSupportB(0x0506, 11);
  ui_Services().sendSupportC(12, 0x0708);
  EXPECT_EQ(g_sent, (std::vector<Bytes>{
                        Expect(16, {{0, {19, 0, 0, 0}}, {4, {4, 3, 0, 0}}, {8, {9, 0, 0, 0}}, {12, {100, 0}}}),
                        Expect(12, {{0, {20, 0, 0, 0}}, {4, {6, 5, 0, 0}}, {8, {11, 0, 0, 0}}}),
                        Expect(12, {{0, {21, 0, 0, 0}}, {4, {12, 0, 0, 0}}, {8, {8, 7, 0, 0}}}),
                    }));
  ui_Services() = savedUi;
  sim_SetEffectHooks(savedEffects);
}
}  // namespace

namespace {
// A flame jet started on the server reaches the client, which starts the same jet; a jet off the
// map or longer than a jet can be starts nothing.
TEST_F(BattleTraffic, FlameJetsStartOnTheClientAsOnTheServer) {
  const MapHeader saved = g_mapHeader;
  g_mapHeader.columns = 60;
  g_mapHeader.rows = 50;
  fx_ResetFlameJets();
  net_InstallServices();
  fx_StartFlameJet(300, 410, 1.25f, 90);
  fx_SetFlameJetSender(nullptr);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0], Of(smsg_PackEffectValue(300, 410, 1.25f, 90)));
  fx_ResetFlameJets();
  EXPECT_EQ(chandlers_EffectValue(g_sent[0].data(), 16), 0);
  ASSERT_EQ(fx_FlameJetCount(), 1);
  const FlameJet* jet = fx_FlameJet(0);
  ASSERT_NE(jet, nullptr);
  EXPECT_EQ(jet->x, 300);
  EXPECT_EQ(jet->y, 410);
  EXPECT_EQ(jet->length, 90);
  EXPECT_FLOAT_EQ(jet->angle, 1.25f + 3.14159265f / 2);
  const Bytes offRight = Of(smsg_PackEffectValue(2400, 10, 0, 5)), offBelow = Of(smsg_PackEffectValue(10, 2000, 0, 5));
  const Bytes tooLong = Of(smsg_PackEffectValue(10, 10, 0, 0x8000));
  for (const Bytes* bad : {&offRight, &offBelow, &tooLong}) EXPECT_EQ(chandlers_EffectValue(bad->data(), 16), 1);
  EXPECT_EQ(fx_FlameJetCount(), 1);
  fx_ResetFlameJets();
  g_mapHeader = saved;
}
}  // namespace

namespace {
// The client's team names: their layout, applied to the client's own battle group only, cut inside
// their fields; the server's wait for them ends when they come or the link drops.
TEST_F(BattleTraffic, TeamNamesRenameOnlyTheClientsGroupAndEndTheServersWait) {
  GameRecord* record = game_NewGameRecord();
  ASSERT_NE(record, nullptr);
  for (uint8_t side = 0; side < 2; ++side) {
    auto group = std::make_unique<BattleGroup>();
    group->side = side;
    group->roster.teamCount = 2;
    std::strcpy(group->roster.teams[0].body.name, "Alpha");
    std::strcpy(group->roster.teams[1].body.name, "Bravo");
    std::strcpy(group->roster.teams[2].body.name, "Spare");
    record->groups.push_back(std::move(group));
  }
  EXPECT_EQ(Of(cmsg_PackTeamNames(1)),
            Expect(384, {{0, {22, 0, 0, 0}}, {4, {1, 0, 0, 0}}, {8, Text("Alpha")}, {33, Text("Bravo")}}));
  EXPECT_EQ(Of(cmsg_PackTeamNames(9)), Expect(384, {{0, {22, 0, 0, 0}}, {4, {9, 0, 0, 0}}}));
  const std::string full(25, 'n');
  Bytes names =
      Expect(384, {{0, {22, 0, 0, 0}}, {4, {1, 0, 0, 0}}, {8, Text("Xx")}, {33, Text(full.c_str())}, {58, Text("Zz")}});
  Bytes serversGroup = names, noGroup = names, negative = names;
  serversGroup[4] = 0;
  noGroup[4] = 2;
  le::PutI32(negative.data() + 4, -1);
  net_ResetMessageCounts();
  for (const Bytes* bad : {&serversGroup, &noGroup, &negative}) {
    EXPECT_TRUE(net_DispatchClientMessage(net_Peer(), bad->data(), 384));
    EXPECT_STREQ(record->groups[0]->roster.teams[0].body.name, "Alpha");
    EXPECT_STREQ(record->groups[1]->roster.teams[0].body.name, "Alpha");
    EXPECT_EQ(net_ClientDataArrived(), 0);
  }
  EXPECT_TRUE(net_DispatchClientMessage(net_Peer(), names.data(), 383));  // short: dropped
  EXPECT_TRUE(net_DispatchClientMessage(net_Peer(), names.data(), 384));
  // The dispatcher counted each outcome of the client messages.
  const DispatchCounts counts = net_ClientMessageCounts();
  EXPECT_EQ(counts.rejected, 3u);
  EXPECT_EQ(counts.applied, 1u);
  EXPECT_EQ(counts.tooShort, 1u);
  EXPECT_EQ(net_ServerMessageCounts().rejected, 0u);
  const RosterTeam* teams = record->groups[1]->roster.teams;
  EXPECT_STREQ(teams[0].body.name, "Xx");
  EXPECT_EQ(std::string(teams[1].body.name), std::string(24, 'n'));
  EXPECT_STREQ(teams[2].body.name, "Spare");  // beyond the team count
  EXPECT_EQ(net_ClientDataArrived(), 1);
  EXPECT_TRUE(net_WaitGroupsReady());
  EXPECT_EQ(net_ClientDataArrived(), 0);
  sim_SetNetworkDropped(true);
  EXPECT_FALSE(net_WaitGroupsReady());
  sim_SetNetworkDropped(false);
}
}  // namespace

namespace {
// A force-pool slot from the client lands in its side's current group's pool; slots outside the
// pool, unknown team types and negative counts change nothing.
TEST_F(BattleTraffic, ForcePoolSlotsReachOnlyTheClientsPoolWithinItsLimits) {
  GameRecord* record = game_NewGameRecord();
  ASSERT_NE(record, nullptr);
  record->pools.push_back(std::make_unique<ForcePool>());
  auto group = std::make_unique<BattleGroup>();
  group->side = 1;
  group->forcePool = 0;
  record->groups.push_back(std::move(group));
  record->selectedGroup[1] = 0;
  const size_t types = g_units.teamTypes[1].size();
  g_units.teamTypes[1].resize(types + 3);
  ForcePool sent;
  sent.slots[19] = ForcePoolSlot{int16_t(types + 2), 0x01020304};
  const Bytes good = Of(cmsg_PackForcePoolUnit(sent, 19));
  const uint8_t t0 = uint8_t(types + 2), t1 = uint8_t((types + 2) >> 8);
  EXPECT_EQ(good, Expect(16, {{0, {25, 0, 0, 0}}, {4, {19, 0, 0, 0}}, {8, {t0, t1}}, {12, {4, 3, 2, 1}}}));
  EXPECT_EQ(cmsg_PackForcePoolUnit(sent, 20).length, 0);
  Bytes slot20 = good, unknownType = good, negative = good;
  le::PutI32(slot20.data() + 4, 20);
  le::PutI16(unknownType.data() + 8, int16_t(types + 3));
  le::PutI32(negative.data() + 12, -1);
  for (const Bytes* bad : {&slot20, &unknownType, &negative}) {
    EXPECT_EQ(shandlers_ForcePoolUnit(net_Peer(), bad->data(), 16), 1);
    EXPECT_EQ(record->pools[0]->slots[19].teamType, -1);
    EXPECT_EQ(net_ClientDataArrived(), 0);
  }
  EXPECT_EQ(shandlers_ForcePoolUnit(net_Peer(), good.data(), 16), 0);
  EXPECT_EQ(record->pools[0]->slots[19].teamType, int16_t(types + 2));
  EXPECT_EQ(record->pools[0]->slots[19].count, 0x01020304);
  EXPECT_EQ(net_ClientDataArrived(), 1);
  record->selectedGroup[1] = 5;  // names no group: refused
  EXPECT_EQ(shandlers_ForcePoolUnit(net_Peer(), good.data(), 16), 1);
  g_units.teamTypes[1].resize(types);
}
}  // namespace

namespace {
TeamInstance* g_placed = nullptr;
int16_t g_placedTile = -1;
uint8_t g_placedElement = 255;
void RecordPlace(TeamInstance* team, int16_t tile, uint8_t element) {
  g_placed = team;
  g_placedTile = tile;
  g_placedElement = element;
}

// A deployment move and a new scan direction as a peer writes them (the tile at +8 little-endian):
// the server places the client's team there, turns it, and sends the team back; a team of its own
// side is refused.
TEST_F(BattleTraffic, DeploymentMovesAndScanDirectionsFromTheClientTurnAndPlaceItsTeam) {
  const OrderServices saved = ord_Services();
  ord_Services().placeTeam = &RecordPlace;
  g_mapTiles.assign(1000, MapTile{});
  TeamInstance& team = g_units.teams[1][0];
  team.tile = 17;
  team.element = 2;
  team.facing = 6;
  const Bytes move = {4, 0, 0, 0, 1, 0, 0, 0, 0x02, 0x03, 9, 0};  // tile 0x0302 = 770
  EXPECT_EQ(shandlers_TeamFacing(net_Peer(), move.data(), 12), 0);
  EXPECT_EQ(g_placed, &team);
  EXPECT_EQ(g_placedTile, 770);
  EXPECT_EQ(g_placedElement, 9);
  EXPECT_EQ(team.facing, 6);  // a move keeps the facing
  EXPECT_EQ(SentIds().back(), SM_TEAM_REFRESH);

  g_sent.clear();
  const Bytes scan = {13, 0, 0, 0, 0, 0, 1, 3};  // team 0 of side 1 faces 3
  EXPECT_EQ(shandlers_NewScanDirection(net_Peer(), scan.data(), 8), 0);
  EXPECT_EQ(team.facing, 3);
  EXPECT_EQ(SentIds().back(), SM_TEAM_REFRESH);

  g_sent.clear();
  const Bytes ownSide = {13, 0, 0, 0, 0, 0, 0, 3}, badFacing = {13, 0, 0, 0, 0, 0, 1, 8};
  EXPECT_EQ(shandlers_NewScanDirection(net_Peer(), ownSide.data(), 8), 1);
  EXPECT_EQ(shandlers_NewScanDirection(net_Peer(), badFacing.data(), 8), 1);
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(team.facing, 3);
  ord_Services() = saved;
  g_mapTiles.clear();
}

// On the client, turning a deploying team at once turns it here and tells the server its new
// facing; it does not place the team itself.
TEST_F(BattleTraffic, AClientTurningATeamAtOnceSendsItsNewScanDirection) {
  const OrderServices savedOrders = ord_Services();
  const SelectionServices savedSelection = sel_Services();
  const UiServices savedUi = ui_Services();
  net_InstallServices();
  ord_Services().placeTeam = &RecordPlace;
  g_placed = nullptr;
  net_State()->serverRole = 0;
  game_Setup()->localSide = 1;
  TeamInstance& team = g_units.teams[1][0];
  team.facing = 0;
  sel_FaceAtOnce(&team, 5);
  EXPECT_EQ(team.facing, 5);
  EXPECT_EQ(g_placed, nullptr);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0], (Bytes{13, 0, 0, 0, 0, 0, 1, 5}));
  ord_Services() = savedOrders;
  sel_Services() = savedSelection;
  ui_Services() = savedUi;
}
}  // namespace

namespace {
// A crew that bails out of its vehicle marks its team: the server sends the mark, which the client
// stores for the team, as the team's full image also carries it.
TEST_F(BattleTraffic, ACrewLeavingItsVehicleMarksItsTeamOnTheClient) {
  const MapHeader saved = g_mapHeader;
  g_mapHeader.columns = g_mapHeader.rows = 30;
  g_mapTiles.assign(900, MapTile{});
  for (TeamInstance& t : g_units.teams[0]) t.body.teamType = -1;
  TeamInstance& team = g_units.teams[0][0];
  team.body.teamType = 0;
  team.teamClass = 1;
  team.tile = 400;
  SendFullState();
  BothBegan();
  ASSERT_NE(team_AbandonVehicle(g_units.vehicles[0][0]), nullptr);
  EXPECT_EQ(team.abandonedVehicle, 1);
  net_FlushBundle();
  Bytes mark;
  auto find = [](const Bytes& b, uint32_t id) {
    for (size_t at = 8; at + 4 <= b.size();) {  // the messages of a bundle follow its 8-byte head
      const uint32_t inner = le::U32(&b[at]);
      const int32_t length = net_ServerMessageLength(&b[at], int32_t(b.size() - at));
      if (length <= 0) break;
      if (inner == id) return Bytes(b.begin() + long(at), b.begin() + long(at) + length);
      at += size_t(length);
    }
    return Bytes{};
  };
  for (const Bytes& b : g_sent) {
    if (IdOf(b) == SM_TEAM_MARK) mark = b;
    if (IdOf(b) == SM_BUNDLE && mark.empty()) mark = find(b, SM_TEAM_MARK);
  }
  EXPECT_EQ(mark, Expect(12, {{0, {35, 0, 0, 0}}, {4, {0}}, {6, {0, 0}}, {8, {1}}}));
  uint8_t image[kTeamImageBytes];
  net_WriteTeamImage(team, image);
  EXPECT_EQ(image[159], 1);
  team.mark = 0;
  net_State()->serverRole = 0;
  ASSERT_FALSE(mark.empty());
  EXPECT_EQ(chandlers_TeamMark(mark.data(), 12), 0);
  EXPECT_EQ(team.mark, 1);
  g_mapTiles.clear();
  g_mapHeader = saved;
}
}  // namespace

namespace {
// While the simulation runs, the server's poll sends the battle state once a side's cohesion has
// changed since it was last sent, and nothing while it stays.
TEST_F(BattleTraffic, TheServersPollSendsTheBattleStateWhenASidesCohesionChanges) {
  for (int side = 0; side < 2; ++side) {
    g_units.teams[side][0].teamClass = 3;
    g_units.teams[side][0].status = 0;
    g_units.teams[side][0].body.teamType = 0;
    g_units.teams[side][0].cohesion = 300;
  }
  team_ComputeSideCohesion(0);
  team_ComputeSideCohesion(1);
  SendFullState();
  BothBegan();
  sim_SetSimulationRunning(true);
  net_ServerPoll();
  net_FlushBundle();
  EXPECT_TRUE(g_sent.empty());  // the full state carried these values
  g_units.teams[1][0].cohesion = 120;
  team_ComputeSideCohesion(1);
  net_ServerPoll();
  net_FlushBundle();
  ASSERT_EQ(g_sent.size(), 1u);
  const Bytes& b = g_sent[0];
  const uint8_t* m = IdOf(b) == SM_BUNDLE ? b.data() + 8 : b.data();
  EXPECT_EQ(le::U32(m), SM_BATTLE_STATE);
  EXPECT_EQ(int32_t(be::U32(m + 8)), 300);
  EXPECT_EQ(int32_t(be::U32(m + 12)), 120);
  g_sent.clear();
  net_ServerPoll();
  net_FlushBundle();
  EXPECT_TRUE(g_sent.empty());
  sim_SetSimulationRunning(false);
  g_units.teams[1][0].cohesion = 60;
  team_ComputeSideCohesion(1);
  net_ServerPoll();
  EXPECT_TRUE(g_sent.empty());  // a paused battle sends nothing
}
}  // namespace
