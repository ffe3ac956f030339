#include "net/net_msg.h"

#include <cstring>

#include "data/bytes.h"
#include "data/db.h"
#include "data/roster_types.h"
#include "net/chandlers.h"
#include "net/shandlers.h"

namespace {
constexpr MessageTypeEntry S(uint32_t id, uint16_t size, ClientHandler h) {
  return MessageTypeEntry{id, size, 0, h, nullptr};
}
constexpr MessageTypeEntry C(uint32_t id, uint16_t size, ServerHandler h) {
  return MessageTypeEntry{id, size, 0, nullptr, h};
}
}  // namespace

const MessageTypeEntry ServerMessageTable[kServerMessageCount + 1] = {
    S(1, 20, &chandlers_TeamMessage),
    S(2, 136, &chandlers_SoldierFull),
    S(3, 24, &chandlers_UnitCounts),
    S(4, 4, &chandlers_StateComplete),
    S(5, 16, &chandlers_Clock),
    S(6, 164, &chandlers_TeamFull),
    S(7, 20, &chandlers_SoldierHit),
    S(8, 140, &chandlers_VehicleFull),
    S(9, 24, &chandlers_Weapon),
    S(10, 20, &chandlers_TileEffect),
    S(11, 20, &chandlers_Effect),
    S(12, 12, &chandlers_VehicleEvent),
    S(13, 100, &chandlers_Order),
    S(14, 12, &chandlers_OrderRemove),
    S(15, 16, &chandlers_BattleState),
    S(16, 8, &chandlers_MapPointOwner),
    S(17, 932, &chandlers_GameSetup),
    S(18, 8, &chandlers_TeamRefresh),
    S(19, 220, &chandlers_Chat),
    S(20, 268, &chandlers_FileBegin),
    S(21, 520, &chandlers_FileChunk),
    S(22, 8, &chandlers_Pause),
    S(23, 4, &chandlers_BattleEnd),
    S(24, 4, &chandlers_GroupsReady),
    S(25, 12, &chandlers_Sound),
    S(26, 16, &chandlers_EffectValue),
    S(27, 4, &chandlers_GameStart),
    S(28, 4, &chandlers_BattleBegun),
    S(29, 8, &chandlers_Ceasefire),
    S(30, 12, &chandlers_OrderUpdate),
    S(31, 1296, &chandlers_CampaignState),
    S(32, 8, &chandlers_FleePrompt),
    S(33, 156, &chandlers_BattleRosterSoldier),
    S(34, 4, &chandlers_BattleDataEnd),
    S(35, 12, &chandlers_TeamMark),
    S(36, 60, &chandlers_Version),
    S(37, 8, &chandlers_ScreenMode),
    S(38, 8, &chandlers_TeamCount),
    S(39, 8, &chandlers_Deadline),
    S(40, 56, &chandlers_VehicleUpdate),
    S(41, 8, &chandlers_Notify),
    S(42, 12, &chandlers_BattleDataBegin),
    S(43, 24, &chandlers_SoldierDelta),
    S(44, 28, &chandlers_TeamDelta),
    S(45, 12, &chandlers_Bundle),
    S(46, 8, &chandlers_GameSpeed),
    S(47, 120, &chandlers_RosterSoldier),
    S(48, 52, &chandlers_RosterVehicle),
    S(49, 84, &chandlers_RosterTeam),
    S(50, 8, &chandlers_SupportAvailable),
    S(51, 16, &chandlers_AirStrike),
    S(52, 8, &chandlers_StrategicResult),
    S(53, 1060, &chandlers_StrategicTurn),
    S(54, 32, &chandlers_PlayerName),
    MessageTypeEntry{0, 0, 0, nullptr, nullptr},
};

const MessageTypeEntry ClientMessageTable[kClientMessageCount] = {
    C(1, 140, &shandlers_Chat),
    C(2, 100, &shandlers_Order),
    C(3, 8, &shandlers_Request),
    C(4, 12, &shandlers_TeamFacing),
    C(5, 8, &shandlers_Pause),
    C(6, 8, &shandlers_SelectedTeam),
    C(7, 8, &shandlers_ClockAck),
    C(8, 4, &shandlers_GroupsReady),
    C(9, 8, &shandlers_FleeQuery),
    C(10, 8, &shandlers_HoverUnit),
    C(11, 60, &shandlers_Version),
    C(12, 8, &shandlers_ScreenMode),
    C(13, 8, &shandlers_NewScanDirection),
    C(14, 16, &shandlers_ClientOptions),
    C(15, 4, &shandlers_BattleReady),
    C(16, 120, &shandlers_RosterSoldier),
    C(17, 52, &shandlers_RosterVehicle),
    C(18, 84, &shandlers_RosterTeam),
    C(19, 16, &shandlers_AirStrike),
    C(20, 12, &shandlers_SupportB),
    C(21, 12, &shandlers_SupportC),
    C(22, 384, &shandlers_TeamNames),
    C(23, 1060, &shandlers_StrategicTurn),
    C(24, 32, &shandlers_PlayerName),
    C(25, 16, &shandlers_ForcePoolUnit),
    C(26, 12, &shandlers_RosterSection),
};

namespace {
uint32_t IdOf(const uint8_t* msg) { return le::U32(msg); }

// Whole length of a variable message from its count fields; -1 when they lie outside the bytes
// or give an impossible count. Fixed messages: the table size.
int32_t VariableLength(uint32_t id, bool server, const uint8_t* msg, int32_t available, int32_t tableSize) {
  auto reach = [&](int32_t end) { return available >= end; };
  if (server && id == SM_TEAM_MESSAGE) {
    if (!reach(18)) return -1;
    return 20 + msg[16] + msg[17];
  }
  if ((server && id == SM_ORDER) || (!server && id == CM_ORDER)) {
    if (!reach(92)) return -1;
    int32_t n = le::I32(msg + 88);
    if (n < 0 || n > 20) return -1;
    return 100 + 8 * n;
  }
  if (server && (id == SM_SOLDIER_DELTA || id == SM_TEAM_DELTA)) {
    int32_t at = id == SM_SOLDIER_DELTA ? 16 : 20;
    if (!reach(at + 4)) return -1;
    int32_t n = le::I32(msg + at);
    if (n < 0 || n > 0x10000) return -1;
    return (id == SM_SOLDIER_DELTA ? 24 : 28) + n;
  }
  if (server && id == SM_BUNDLE) {
    if (!reach(8)) return -1;
    uint32_t n = le::U32(msg + 4);
    if (n > 0x10000) return -1;
    return 12 + int32_t(n);
  }
  return tableSize;
}
}  // namespace

uint16_t net_ServerMessageSize(const uint8_t* msg) {
  uint32_t id = IdOf(msg);
  return id >= 1 && id <= uint32_t(kServerMessageCount) ? ServerMessageTable[id - 1].size : 0;
}
uint16_t net_ClientMessageSize(const uint8_t* msg) {
  uint32_t id = IdOf(msg);
  return id >= 1 && id <= uint32_t(kClientMessageCount) ? ClientMessageTable[id - 1].size : 0;
}
int32_t net_LargestServerMessage() {
  int32_t largest = 0;
  for (const auto& row : ServerMessageTable)
    if (row.size > largest) largest = row.size;
  return largest;
}

int32_t net_ServerMessageLength(const uint8_t* msg, int32_t available) {
  if (available < 4) return -1;
  uint16_t size = net_ServerMessageSize(msg);
  return size ? VariableLength(IdOf(msg), true, msg, available, size) : -1;
}
int32_t net_ClientMessageLength(const uint8_t* msg, int32_t available) {
  if (available < 4) return -1;
  uint16_t size = net_ClientMessageSize(msg);
  return size ? VariableLength(IdOf(msg), false, msg, available, size) : -1;
}

bool net_DispatchServerMessage(const uint8_t* msg, int32_t length) {
  if (length < 4) return length > 0 ? false : true;
  uint32_t id = IdOf(msg);
  if (id < 1 || id > uint32_t(kServerMessageCount)) return false;
  int32_t need = net_ServerMessageLength(msg, length);
  if (need < 0 || length < need) return true;  // too short for its layout: dropped
  ServerMessageTable[id - 1].clientHandler(msg, length);
  return true;
}

bool net_DispatchClientMessage(PeerRecord* peer, const uint8_t* msg, int32_t length) {
  if (length < 4) return false;
  uint32_t id = IdOf(msg);
  if (id < 1 || id > uint32_t(kClientMessageCount)) return false;
  int32_t need = net_ClientMessageLength(msg, length);
  if (need < 0 || length < need) return true;  // too short for its layout: dropped
  ClientMessageTable[id - 1].serverHandler(peer, msg, length);
  return true;
}

void net_CopyPeerText(char* out, const uint8_t* field, int32_t n) {
  int32_t len = 0;
  while (len < n && field[len]) ++len;
  if (len == n) len = n - 1;  // an unterminated field loses its last byte to the terminator
  std::memcpy(out, field, size_t(len));
  out[len] = 0;
}

void net_PutText(uint8_t* field, const char* text, int32_t n) {
  std::memset(field, 0, size_t(n));
  size_t len = text ? strnlen(text, size_t(n - 1)) : 0;
  if (len) std::memcpy(field, text, len);
}

NetPacket net_Packet(uint32_t id, int32_t size) {
  NetPacket p;
  le::PutU32(p.data, id);
  p.length = size;
  return p;
}

// ---- roster entries ----
namespace {
// Roster soldier: the body's bytes from +32 to +111 follow its name, type, slot and rank at +8 on
// the wire; the battle counters after them are not carried.
constexpr int32_t kWireSoldierName = 26, kWireVehicleName = 30, kWireTeamName = 25;
constexpr int32_t kSoldierCarriedFrom = 32, kSoldierCarriedTo = 112;

bool SideOk(uint8_t side) { return side <= 1; }
// A peer's name field into the name bytes at the start of an encoded body, terminated inside it.
void PeerNameIntoBody(uint8_t* body, size_t nameBytes, const uint8_t* field, int32_t n) {
  std::memset(body, 0, nameBytes);
  net_CopyPeerText(reinterpret_cast<char*>(body), field, n);
}
bool SoldierTypeOk(uint8_t type) { return type == 255 || type < g_units.soldierTypes.size(); }
bool VehicleTypeOk(uint8_t type) { return type == 255 || type < g_units.vehicleTypes.size(); }
}  // namespace

NetPacket net_PackRosterSoldier(uint32_t id, const Roster& roster, int32_t position) {
  if (position < 0 || position >= kRosterSoldiers) return NetPacket{};
  const RosterSoldier& s = roster.soldiers[position];
  uint8_t body[kSoldierBodySize];
  roster_EncodeSoldierBody(s.body, body);
  NetPacket p = net_Packet(id, 120);
  le::PutI32(p.data + 4, position);
  le::PutI16(p.data + 8, s.index);
  p.data[10] = s.side;
  net_PutText(p.data + 11, s.body.name, kWireSoldierName);
  std::memcpy(p.data + 37, body + 26, 3);  // type, team slot, rank
  std::memcpy(p.data + 40, body + kSoldierCarriedFrom, kSoldierCarriedTo - kSoldierCarriedFrom);
  return p;
}

bool net_SoldierTypeKnown(uint8_t type) { return SoldierTypeOk(type); }

bool net_ReadRosterSoldier(const uint8_t* msg, Roster& roster) {
  const int32_t position = le::I32(msg + 4);
  const int16_t index = le::I16(msg + 8);
  const uint8_t side = msg[10];
  if (position < 0 || position >= kRosterSoldiers || index < 0 || index >= kRosterSoldiers || !SideOk(side) ||
      !SoldierTypeOk(msg[37]))
    return false;
  RosterSoldier& s = roster.soldiers[position];
  uint8_t body[kSoldierBodySize];
  roster_EncodeSoldierBody(s.body, body);
  PeerNameIntoBody(body, 26, msg + 11, kWireSoldierName);
  std::memcpy(body + 26, msg + 37, 3);
  std::memcpy(body + kSoldierCarriedFrom, msg + 40, kSoldierCarriedTo - kSoldierCarriedFrom);
  roster_DecodeSoldierBody(body, s.body);
  s.index = index;
  s.side = side;
  return true;
}

NetPacket net_PackRosterVehicle(uint32_t id, const Roster& roster, int32_t position) {
  if (position < 0 || position >= kRosterVehicles) return NetPacket{};
  const RosterVehicle& v = roster.vehicles[position];
  uint8_t body[kVehicleBodySize];
  roster_EncodeVehicleBody(v.body, body);
  NetPacket p = net_Packet(id, 52);
  le::PutI32(p.data + 4, position);
  p.data[8] = v.index;
  p.data[9] = v.side;
  net_PutText(p.data + 10, v.body.name, kWireVehicleName);
  std::memcpy(p.data + 40, body + 30, 9);  // type, gun damage, immobilised, bogged
  return p;
}

bool net_ReadRosterVehicle(const uint8_t* msg, Roster& roster) {
  const int32_t position = le::I32(msg + 4);
  const uint8_t index = msg[8], side = msg[9];
  if (position < 0 || position >= kRosterVehicles || index >= kRosterVehicles || !SideOk(side) ||
      !VehicleTypeOk(msg[40]))
    return false;
  RosterVehicle& v = roster.vehicles[position];
  uint8_t body[kVehicleBodySize];
  roster_EncodeVehicleBody(v.body, body);
  PeerNameIntoBody(body, 30, msg + 10, kWireVehicleName);
  std::memcpy(body + 30, msg + 40, 9);
  roster_DecodeVehicleBody(body, v.body);
  v.index = index;
  v.side = side;
  return true;
}

NetPacket net_PackRosterTeam(uint32_t id, const Roster& roster, int32_t position) {
  if (position < 0 || position >= kRosterTeams) return NetPacket{};
  const RosterTeam& t = roster.teams[position];
  const TeamBody& b = t.body;
  uint8_t body[kTeamBodySize];
  roster_EncodeTeamBody(b, body);
  NetPacket p = net_Packet(id, 84);
  le::PutI32(p.data + 4, position);
  le::PutI16(p.data + 8, t.index);
  p.data[10] = t.side;
  net_PutText(p.data + 11, b.name, kWireTeamName);
  le::PutI16(p.data + 36, b.teamType);
  for (int i = 0; i < kTeamMemberSlots; ++i) le::PutI16(p.data + 38 + 2 * i, b.members[i]);
  p.data[58] = b.vehicle;
  le::PutI32(p.data + 60, b.avgEffectiveMorale);
  le::PutI32(p.data + 64, b.avgExperience);
  le::PutI16(p.data + 68, b.value);
  le::PutI32(p.data + 72, b.avgBaseMorale);
  p.data[76] = b.keptOut;
  std::memcpy(p.data + 78, body + 70, 4);  // the two 16-bit fields after it
  p.data[82] = t.newlyRequisitioned;
  return p;
}

bool net_ReadRosterTeam(const uint8_t* msg, Roster& roster) {
  const int32_t position = le::I32(msg + 4);
  const int16_t index = le::I16(msg + 8), type = le::I16(msg + 36);
  const uint8_t side = msg[10], vehicle = msg[58];
  if (position < 0 || position >= kRosterTeams || index < 0 || index >= kRosterTeams || !SideOk(side) || type < -1 ||
      type >= g_units.TeamTypeCount(side) || (vehicle >= kRosterVehicles && vehicle != 255))
    return false;
  int16_t members[kTeamMemberSlots];
  for (int i = 0; i < kTeamMemberSlots; ++i) {
    members[i] = le::I16(msg + 38 + 2 * i);
    if (members[i] < -1 || members[i] >= kRosterSoldiers) return false;
  }
  RosterTeam& t = roster.teams[position];
  uint8_t body[kTeamBodySize];
  roster_EncodeTeamBody(t.body, body);
  std::memcpy(body + 70, msg + 78, 4);
  roster_DecodeTeamBody(body, t.body);
  TeamBody& b = t.body;
  std::memset(b.name, 0, sizeof b.name);
  net_CopyPeerText(b.name, msg + 11, kWireTeamName);
  b.teamType = type;
  std::memcpy(b.members, members, sizeof members);
  b.vehicle = vehicle;
  b.avgEffectiveMorale = le::I32(msg + 60);
  b.avgExperience = le::I32(msg + 64);
  b.value = le::I16(msg + 68);
  b.avgBaseMorale = le::I32(msg + 72);
  b.keptOut = msg[76];
  t.index = index;
  t.side = side;
  t.newlyRequisitioned = msg[82];
  return true;
}
