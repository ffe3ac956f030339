/*
 * Builds and sends the client's messages to the server. The pack functions only fill in a packet,
 * with the message id in its first four bytes, and the functions named after the message pass that
 * packet to cmsg_Send through one small helper. Byte order differs from field to field and must
 * match what the receiver reads. Packers that can fail return a packet of length 0, which is not
 * sent.
 */
#include "net/cmsg.h"

#include "base/bytes.h"
#include "data/instance_types.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "data/strat.h"
#include "net/net_gate.h"
#include "net/net_link.h"
#include "net/smsg.h"
#include "shell/pref.h"

namespace {
void Send(const NetPacket& p) { cmsg_Send(p.data, p.length, true); }
}  // namespace

NetPacket cmsg_PackClockAck(int32_t clock) {
  NetPacket p = net_Packet(CM_CLOCK_ACK, 8);
  le::PutI32(p.data + 4, clock);
  return p;
}
// The text field takes the 134 bytes from byte 6 to the end of the packet. The colour in front of
// it is big-endian, as in the server's chat message.
NetPacket cmsg_PackChat(const char* text, int32_t colour) {
  NetPacket p = net_Packet(CM_CHAT, 140);
  be::PutU16(p.data + 4, uint16_t(colour));
  net_PutText(p.data + 6, text, 134);
  return p;
}
NetPacket cmsg_PackRequest(int16_t code) {
  NetPacket p = net_Packet(CM_REQUEST, 8);
  be::PutU16(p.data + 4, uint16_t(code));
  return p;
}
NetPacket cmsg_PackPause(uint8_t bits) {
  NetPacket p = net_Packet(CM_PAUSE, 8);
  p.data[4] = bits;
  return p;
}
// The index is big-endian here but little-endian in cmsg_PackHoverUnit, although both packets are
// otherwise laid out alike. The two packers cannot stand in for each other.
NetPacket cmsg_PackSelectedTeam(uint8_t side, int16_t index) {
  NetPacket p = net_Packet(CM_SELECTED_TEAM, 8);
  p.data[4] = side;
  be::PutU16(p.data + 6, uint16_t(index));
  return p;
}
NetPacket cmsg_PackHoverUnit(uint8_t side, int16_t index) {
  NetPacket p = net_Packet(CM_HOVER_UNIT, 8);
  p.data[4] = side;
  le::PutI16(p.data + 6, index);
  return p;
}
NetPacket cmsg_PackVersion(const char* text) {
  NetPacket p = net_Packet(CM_VERSION, 60);
  net_PutText(p.data + 4, text, 32);
  return p;
}
NetPacket cmsg_PackScreenMode(int32_t mode) {
  NetPacket p = net_Packet(CM_SCREEN_MODE, 8);
  le::PutI16(p.data + 4, int16_t(mode));
  return p;
}
NetPacket cmsg_PackClientOptions(int32_t teamMarkers, int32_t soldierMarkers, int32_t notExpanded) {
  NetPacket p = net_Packet(CM_CLIENT_OPTIONS, 16);
  le::PutI32(p.data + 4, teamMarkers);
  le::PutI32(p.data + 8, soldierMarkers);
  le::PutI32(p.data + 12, notExpanded);
  return p;
}
// The name takes 26 bytes from byte 4, so its field ends at byte 30 of the 32.
NetPacket cmsg_PackPlayerName(const char* name) {
  NetPacket p = net_Packet(CM_PLAYER_NAME, 32);
  net_PutText(p.data + 4, name, 26);
  return p;
}

void cmsg_Request(int16_t code) { Send(cmsg_PackRequest(code)); }
void cmsg_Chat(const char* text, int32_t colour) { Send(cmsg_PackChat(text, colour)); }
void cmsg_Pause(uint8_t bits) { Send(cmsg_PackPause(bits)); }
void cmsg_SelectedTeam(uint8_t side, int16_t index) { Send(cmsg_PackSelectedTeam(side, index)); }
void cmsg_HoverUnit(uint8_t side, int16_t index) { Send(cmsg_PackHoverUnit(side, index)); }
void cmsg_ClockAck(int32_t clock) { Send(cmsg_PackClockAck(clock)); }
void cmsg_GroupsReady() { Send(net_Packet(CM_GROUPS_READY, 4)); }
NetPacket cmsg_PackStrategicTurn(const uint8_t* block) {
  NetPacket p = smsg_PackStrategicTurn(block);
  // The server's packer has already written its own id, so the client's id must be put over it
  // afterwards. The rest of the layout is shared.
  le::PutU32(p.data, CM_STRATEGIC_TURN);
  return p;
}
void cmsg_StrategicTurn(const uint8_t* block) { Send(cmsg_PackStrategicTurn(block)); }
void cmsg_Version(const char* text) { Send(cmsg_PackVersion(text)); }
void cmsg_ScreenMode(int32_t mode) { Send(cmsg_PackScreenMode(mode)); }
void cmsg_ClientOptions() {
  // The third option is sent inverted: 0 when the preference is on, 1 when it is off.
  Send(cmsg_PackClientOptions(int32_t(pref_GetValue(kPrefBarType)), int32_t(pref_GetValue(kPrefOutlineType)),
                              pref_GetValue(kPrefExpanded) ? 0 : 1));
}
void cmsg_BattleReady() { Send(net_Packet(CM_BATTLE_READY, 4)); }
// Without a setup an empty name is sent rather than no message.
void cmsg_PlayerName() {
  const GameSetup* s = game_Setup();
  Send(cmsg_PackPlayerName(s ? s->playerName : ""));
}

NetPacket cmsg_PackTeamFacing(uint8_t side, int16_t index, int16_t tile, uint8_t element) {
  NetPacket p = net_Packet(CM_TEAM_FACING, 12);
  p.data[4] = side;
  le::PutI16(p.data + 6, index);
  // The tile goes out as its 16-bit pattern, so -1 is sent as 0xFFFF and reads back as -1 when
  // taken as signed.
  le::PutU16(p.data + 8, uint16_t(tile));
  p.data[10] = element;
  return p;
}
void cmsg_TeamFacing(uint8_t side, int16_t index, int16_t tile, uint8_t element) {
  Send(cmsg_PackTeamFacing(side, index, tile, element));
}

void cmsg_Order(const OrderRecord& record) {
  // The length starts at 0 because net_WriteOrder sets it, depending on the order.
  NetPacket p = net_Packet(CM_ORDER, 0);
  net_WriteOrder(record, p.data, &p.length);
  const GameSetup* s = game_Setup();
  // Written after the order has been filled in. It is 0 once the battle has started and 1 before
  // that, or when there is no setup.
  le::PutI32(p.data + 84, s && s->battleStarted ? 0 : 1);
  cmsg_Send(p.data, p.length, true);
}

// Takes index, side and facing from the team as it is now, so the facing has to be changed before
// this is called.
NetPacket cmsg_PackNewScanDirection(const TeamInstance& team) {
  NetPacket p = net_Packet(CM_NEW_SCAN_DIRECTION, 8);
  le::PutI16(p.data + 4, team.index);
  p.data[6] = team.side;
  p.data[7] = team.facing;
  return p;
}
void cmsg_NewScanDirection(const TeamInstance& team) { Send(cmsg_PackNewScanDirection(team)); }

// The server's notice of a strike has the same layout.
NetPacket cmsg_PackAirStrike(int32_t x, int32_t y, int32_t heading) {
  NetPacket p = smsg_PackAirStrike(x, y, heading);
  le::PutU32(p.data, CM_AIR_STRIKE);
  return p;
}
// Both support messages carry just a position and differ only in the id that is passed in.
NetPacket cmsg_PackSupport(uint32_t id, int32_t x, int32_t y) {
  NetPacket p = net_Packet(id, 12);
  le::PutI32(p.data + 4, x);
  le::PutI32(p.data + 8, y);
  return p;
}
void cmsg_AirStrike(int32_t x, int32_t y, int32_t heading) { Send(cmsg_PackAirStrike(x, y, heading)); }
void cmsg_SupportB(int32_t x, int32_t y) { Send(cmsg_PackSupport(CM_SUPPORT_B, x, y)); }
void cmsg_SupportC(int32_t x, int32_t y) { Send(cmsg_PackSupport(CM_SUPPORT_C, x, y)); }

// Names lie 25 bytes apart from byte 8: the third one, k = 2, starts at byte 58. An unknown group
// gives a count of 0, so the packet goes out with the group number and no names, and the null
// group is not read.
NetPacket cmsg_PackTeamNames(int32_t group) {
  NetPacket p = net_Packet(CM_TEAM_NAMES, 384);
  le::PutI32(p.data + 4, group);
  const BattleGroup* g = strat_Group(group);
  const int32_t count = g ? g->roster.teamCount : 0;
  for (int32_t k = 0; k < kRosterTeams && k < count; ++k)
    net_PutText(p.data + 8 + 25 * k, g->roster.teams[k].body.name, 25);
  return p;
}
void cmsg_TeamNames(int32_t group) { Send(cmsg_PackTeamNames(group)); }

NetPacket cmsg_PackForcePoolUnit(const ForcePool& pool, int32_t slot) {
  NetPacket p = net_Packet(CM_FORCE_POOL_UNIT, 16);
  // A slot outside the pool gives an empty packet; the check comes before the slot is used as an
  // index.
  if (slot < 0 || slot >= kPoolSlots) return NetPacket{};
  le::PutI32(p.data + 4, slot);
  le::PutI16(p.data + 8, pool.slots[slot].teamType);
  le::PutI32(p.data + 12, pool.slots[slot].count);
  return p;
}
void cmsg_ForcePoolUnit(const ForcePool& pool, int32_t slot) {
  const NetPacket p = cmsg_PackForcePoolUnit(pool, slot);
  // The empty packet of a bad slot is dropped here without a report to the caller.
  if (p.length > 0) Send(p);
}

namespace {
// Used for the roster entries: a packet of length 0 means there was nothing to build for that
// position, and nothing is sent.
void SendBuilt(const NetPacket& p) {
  if (p.length > 0) Send(p);
}
}  // namespace

// The three roster senders share their packers between message ids, so the id is passed in and the
// layout stays in one place.
void cmsg_RosterSoldier(const Roster& roster, int32_t position) {
  SendBuilt(net_PackRosterSoldier(CM_ROSTER_SOLDIER, roster, position));
}
void cmsg_RosterVehicle(const Roster& roster, int32_t position) {
  SendBuilt(net_PackRosterVehicle(CM_ROSTER_VEHICLE, roster, position));
}
void cmsg_RosterTeam(const Roster& roster, int32_t position) {
  SendBuilt(net_PackRosterTeam(CM_ROSTER_TEAM, roster, position));
}
// Carries a code and a count but no entries; those go out one by one through the roster senders
// above.
NetPacket cmsg_PackRosterSection(int32_t code, int32_t count) {
  NetPacket p = net_Packet(CM_ROSTER_SECTION, 12);
  le::PutI32(p.data + 4, code);
  le::PutI32(p.data + 8, count);
  return p;
}
void cmsg_RosterSection(int32_t code, int32_t count) { Send(cmsg_PackRosterSection(code, count)); }
