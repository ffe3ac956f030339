/*
 * Ties each message id to a base size and a handler, one table per direction, and moves messages
 * between bytes and program data. A received message is measured first, from its id and any count
 * fields, and its handler runs only when all the bytes that length calls for are there. Handler
 * results and short messages are counted per direction. The roster packers and readers share byte
 * offsets, so a change to one side of a pair needs the same change in the other. The readers check
 * the ranges of the indices they take before they touch the roster.
 */
#include "net/net_msg.h"

#include <cstring>
#include <string>

#include "base/bytes.h"
#include "data/db.h"
#include "data/roster_types.h"
#include "net/chandlers.h"
#include "net/shandlers.h"
#include "platform/headless/headless.h"

namespace {
// A message from the server is handled on the client, so the row gets a client handler and a null
// server handler; C does the reverse.
constexpr MessageTypeEntry S(uint32_t id, uint16_t size, ClientHandler h) {
  return MessageTypeEntry{id, size, 0, h, nullptr};
}
constexpr MessageTypeEntry C(uint32_t id, uint16_t size, ServerHandler h) {
  return MessageTypeEntry{id, size, 0, nullptr, h};
}
}  // namespace

// The size is the whole length of a fixed message, but the length with an empty tail for the ones
// VariableLength measures: team message 20, order 100, soldier delta 24, team delta 28, bundle 12.
// Those base sizes are repeated as numbers there, so change both together. The closing row with id
// 0 lies outside the id range the lookups accept.
constexpr MessageTypeEntry ServerMessageTable[kServerMessageCount + 1] = {
    S(SM_TEAM_MESSAGE, 20, &chandlers_TeamMessage),
    S(SM_SOLDIER_FULL, 136, &chandlers_SoldierFull),
    S(SM_UNIT_COUNTS, 24, &chandlers_UnitCounts),
    S(SM_STATE_COMPLETE, 4, &chandlers_StateComplete),
    S(SM_CLOCK, 16, &chandlers_Clock),
    S(SM_TEAM_FULL, 164, &chandlers_TeamFull),
    S(SM_SOLDIER_HIT, 20, &chandlers_SoldierHit),
    S(SM_VEHICLE_FULL, 140, &chandlers_VehicleFull),
    S(SM_WEAPON, 24, &chandlers_Weapon),
    S(SM_TILE_EFFECT, 20, &chandlers_TileEffect),
    S(SM_EFFECT, 20, &chandlers_Effect),
    S(SM_VEHICLE_EVENT, 12, &chandlers_VehicleEvent),
    S(SM_ORDER, 100, &chandlers_Order),
    S(SM_ORDER_REMOVE, 12, &chandlers_OrderRemove),
    S(SM_BATTLE_STATE, 16, &chandlers_BattleState),
    S(SM_MAP_POINT_OWNER, 8, &chandlers_MapPointOwner),
    S(SM_GAME_SETUP, 932, &chandlers_GameSetup),
    S(SM_TEAM_REFRESH, 8, &chandlers_TeamRefresh),
    S(SM_CHAT, 220, &chandlers_Chat),
    S(SM_FILE_BEGIN, 268, &chandlers_FileBegin),
    S(SM_FILE_CHUNK, 520, &chandlers_FileChunk),
    S(SM_PAUSE, 8, &chandlers_Pause),
    S(SM_BATTLE_END, 4, &chandlers_BattleEnd),
    S(SM_GROUPS_READY, 4, &chandlers_GroupsReady),
    S(SM_SOUND, 12, &chandlers_Sound),
    S(SM_EFFECT_VALUE, 16, &chandlers_EffectValue),
    S(SM_GAME_START, 4, &chandlers_GameStart),
    S(SM_BATTLE_BEGUN, 4, &chandlers_BattleBegun),
    S(SM_CEASEFIRE, 8, &chandlers_Ceasefire),
    S(SM_ORDER_UPDATE, 12, &chandlers_OrderUpdate),
    S(SM_CAMPAIGN_STATE, 1296, &chandlers_CampaignState),
    S(SM_FLEE_PROMPT, 8, &chandlers_FleePrompt),
    S(SM_BATTLE_ROSTER_SOLDIER, 156, &chandlers_BattleRosterSoldier),
    S(SM_BATTLE_DATA_END, 4, &chandlers_BattleDataEnd),
    S(SM_TEAM_MARK, 12, &chandlers_TeamMark),
    S(SM_VERSION, 60, &chandlers_Version),
    S(SM_SCREEN_MODE, 8, &chandlers_ScreenMode),
    S(SM_TEAM_COUNT, 8, &chandlers_TeamCount),
    S(SM_DEADLINE, 8, &chandlers_Deadline),
    S(SM_VEHICLE_UPDATE, 56, &chandlers_VehicleUpdate),
    S(SM_NOTIFY, 8, &chandlers_Notify),
    S(SM_BATTLE_DATA_BEGIN, 12, &chandlers_BattleDataBegin),
    S(SM_SOLDIER_DELTA, 24, &chandlers_SoldierDelta),
    S(SM_TEAM_DELTA, 28, &chandlers_TeamDelta),
    S(SM_BUNDLE, 12, &chandlers_Bundle),
    S(SM_GAME_SPEED, 8, &chandlers_GameSpeed),
    S(SM_ROSTER_SOLDIER, 120, &chandlers_RosterSoldier),
    S(SM_ROSTER_VEHICLE, 52, &chandlers_RosterVehicle),
    S(SM_ROSTER_TEAM, 84, &chandlers_RosterTeam),
    S(SM_SUPPORT_AVAILABLE, 8, &chandlers_SupportAvailable),
    S(SM_AIR_STRIKE, 16, &chandlers_AirStrike),
    S(SM_STRATEGIC_RESULT, 8, &chandlers_StrategicResult),
    S(SM_STRATEGIC_TURN, 1060, &chandlers_StrategicTurn),
    S(SM_PLAYER_NAME, 32, &chandlers_PlayerName),
    MessageTypeEntry{0, 0, 0, nullptr, nullptr},
};

// There is no closing row here. net_ServerPoll drops anything longer than kLargestClientMessage
// before dispatch, so a row with a size above that limit would not reach its handler.
constexpr MessageTypeEntry ClientMessageTable[kClientMessageCount] = {
    C(CM_CHAT, 140, &shandlers_Chat),
    C(CM_ORDER, 100, &shandlers_Order),
    C(CM_REQUEST, 8, &shandlers_Request),
    C(CM_TEAM_FACING, 12, &shandlers_TeamFacing),
    C(CM_PAUSE, 8, &shandlers_Pause),
    C(CM_SELECTED_TEAM, 8, &shandlers_SelectedTeam),
    C(CM_CLOCK_ACK, 8, &shandlers_ClockAck),
    C(CM_GROUPS_READY, 4, &shandlers_GroupsReady),
    C(CM_FLEE_QUERY, 8, &shandlers_FleeQuery),
    C(CM_HOVER_UNIT, 8, &shandlers_HoverUnit),
    C(CM_VERSION, 60, &shandlers_Version),
    C(CM_SCREEN_MODE, 8, &shandlers_ScreenMode),
    C(CM_NEW_SCAN_DIRECTION, 8, &shandlers_NewScanDirection),
    C(CM_CLIENT_OPTIONS, 16, &shandlers_ClientOptions),
    C(CM_BATTLE_READY, 4, &shandlers_BattleReady),
    C(CM_ROSTER_SOLDIER, 120, &shandlers_RosterSoldier),
    C(CM_ROSTER_VEHICLE, 52, &shandlers_RosterVehicle),
    C(CM_ROSTER_TEAM, 84, &shandlers_RosterTeam),
    C(CM_AIR_STRIKE, 16, &shandlers_AirStrike),
    C(CM_SUPPORT_B, 12, &shandlers_SupportB),
    C(CM_SUPPORT_C, 12, &shandlers_SupportC),
    C(CM_TEAM_NAMES, 384, &shandlers_TeamNames),
    C(CM_STRATEGIC_TURN, 1060, &shandlers_StrategicTurn),
    C(CM_PLAYER_NAME, 32, &shandlers_PlayerName),
    C(CM_FORCE_POOL_UNIT, 16, &shandlers_ForcePoolUnit),
    C(CM_ROSTER_SECTION, 12, &shandlers_RosterSection),
};

namespace {
// Row i of a table holds id i + 1, so that a message's id indexes its row.
constexpr bool InIdOrder(const MessageTypeEntry* table, int32_t rows) {
  // Callers pass the message count, not the array length, so the server table's closing row with
  // id 0 stays out of the comparison.
  for (int32_t i = 0; i < rows; ++i)
    if (table[i].id != uint32_t(i + 1)) return false;
  return true;
}
}  // namespace
// A row that is missing, doubled or out of place breaks the build here; at run time it would send
// messages to the wrong handler, since lookups index with id - 1.
static_assert(InIdOrder(ServerMessageTable, kServerMessageCount) && ServerMessageTable[kServerMessageCount].id == 0);
static_assert(InIdOrder(ClientMessageTable, kClientMessageCount));
// Ties the last id of each direction to its count, so that an id added at the end without raising
// the count fails to compile.
static_assert(SM_PLAYER_NAME == kServerMessageCount && CM_ROSTER_SECTION == kClientMessageCount);

namespace {
// Reads four bytes unchecked; the caller must have at least that many.
uint32_t IdOf(const uint8_t* msg) { return le::U32(msg); }

// Whole length of a variable message from its count fields; -1 when they lie outside the bytes
// or give an impossible count. Fixed messages: the table size.
int32_t VariableLength(uint32_t id, bool server, const uint8_t* msg, int32_t available, int32_t tableSize) {
  // True when the bytes before offset end were received; each branch asks this before it reads its
  // count field.
  auto reach = [&](int32_t end) { return available >= end; };
  // Two one-byte lengths at 16 and 17 describe the tail: 5 and 7 give 20 + 5 + 7 = 32 bytes. The
  // largest possible result is 530.
  if (server && id == SM_TEAM_MESSAGE) {
    if (!reach(18)) return -1;
    return 20 + msg[16] + msg[17];
  }
  if ((server && id == SM_ORDER) || (!server && id == CM_ORDER)) {
    // The count occupies bytes 88 to 91, hence 92.
    if (!reach(92)) return -1;
    int32_t n = le::I32(msg + 88);
    // Each entry adds eight bytes, so 3 entries make 124 and the most allowed, 20, make 260.
    if (n < 0 || n > 20) return -1;
    return 100 + 8 * n;
  }
  if (server && (id == SM_SOLDIER_DELTA || id == SM_TEAM_DELTA)) {
    // The team delta's count sits four bytes further on than the soldier delta's, and its base is
    // four bytes longer. A soldier delta with a count of 10 is 34 bytes long.
    int32_t at = id == SM_SOLDIER_DELTA ? 16 : 20;
    if (!reach(at + 4)) return -1;
    int32_t n = le::I32(msg + at);
    // The upper bound also keeps the sum below far from overflowing.
    if (n < 0 || n > 0x10000) return -1;
    return (id == SM_SOLDIER_DELTA ? 24 : 28) + n;
  }
  if (server && id == SM_BUNDLE) {
    if (!reach(8)) return -1;
    // Read unsigned, so a count that would be negative becomes huge and the single comparison
    // rejects it.
    uint32_t n = le::U32(msg + 4);
    if (n > 0x10000) return -1;
    return 12 + int32_t(n);
  }
  return tableSize;
}
}  // namespace

// Gives 0 for an unknown id; testing for at least 1 keeps id - 1 from wrapping around. For a
// variable message this is the base size alone, so a sender with a tail must pass net_ServerSend
// its own length instead of -1.
uint16_t net_ServerMessageSize(const uint8_t* msg) {
  uint32_t id = IdOf(msg);
  return id >= 1 && id <= uint32_t(kServerMessageCount) ? ServerMessageTable[id - 1].size : 0;
}
uint16_t net_ClientMessageSize(const uint8_t* msg) {
  uint32_t id = IdOf(msg);
  return id >= 1 && id <= uint32_t(kClientMessageCount) ? ClientMessageTable[id - 1].size : 0;
}
// Compares table sizes, which gives 1296, the campaign state. Tails are not counted: a bundle may
// be longer than this.
int32_t net_LargestServerMessage() {
  int32_t largest = 0;
  for (const auto& row : ServerMessageTable)
    if (row.size > largest) largest = row.size;
  return largest;
}

// Tells how long the message should be, not that it has arrived: a fixed message yields its table
// size even when only four bytes are available. The caller must still compare the result with what
// it received. -1 stands for fewer than four bytes, an unknown id or unusable count fields.
int32_t net_ServerMessageLength(const uint8_t* msg, int32_t available) {
  if (available < 4) return -1;
  uint16_t size = net_ServerMessageSize(msg);
  return size ? VariableLength(IdOf(msg), true, msg, available, size) : -1;
}
// The same contract for the other direction, where CM_ORDER is the one message whose length
// varies.
int32_t net_ClientMessageLength(const uint8_t* msg, int32_t available) {
  if (available < 4) return -1;
  uint16_t size = net_ClientMessageSize(msg);
  return size ? VariableLength(IdOf(msg), false, msg, available, size) : -1;
}

namespace {
DispatchCounts g_serverCounts, g_clientCounts;
// Shared by both directions: 32 log lines in total, not 32 each.
int32_t g_rejectionsLogged = 0;
constexpr int32_t kRejectionsLoggedMost = 32;  // a peer sending bad messages cannot flood the log

// Anything a handler returns other than kHandlerApplied counts as a rejection. The counter goes on
// rising after the log limit is reached.
void Count(DispatchCounts& counts, int32_t result, const char* direction, uint32_t id) {
  if (result == kHandlerApplied) {
    ++counts.applied;
    return;
  }
  ++counts.rejected;
  if (g_rejectionsLogged < kRejectionsLoggedMost) {
    ++g_rejectionsLogged;
    pf::hl_Log(std::string("net rejected ") + direction + " message " + std::to_string(id));
  }
}
}  // namespace

// False means the message could not be identified: one to three bytes, or an unknown id. True
// covers messages that were applied, rejected by their handler or dropped as too short, and also
// an empty one.
bool net_DispatchServerMessage(const uint8_t* msg, int32_t length) {
  if (length < 4) return length > 0 ? false : true;
  uint32_t id = IdOf(msg);
  if (id < 1 || id > uint32_t(kServerMessageCount)) return false;
  int32_t need = net_ServerMessageLength(msg, length);
  // Extra bytes after the needed length are accepted, and the handler receives the full received
  // length. A bad count field gives -1 and is counted as too short as well.
  if (need < 0 || length < need) {  // too short for its layout: dropped
    ++g_serverCounts.tooShort;
    return true;
  }
  Count(g_serverCounts, ServerMessageTable[id - 1].clientHandler(msg, length), "server", id);
  return true;
}

// Here an empty message is false too. The result matters to net_ServerDispatch, which refuses the
// client on false outside the enter-battle mode, while a known message that is cut short or
// rejected by its handler returns true and costs the client nothing.
bool net_DispatchClientMessage(PeerRecord* peer, const uint8_t* msg, int32_t length) {
  if (length < 4) return false;
  uint32_t id = IdOf(msg);
  if (id < 1 || id > uint32_t(kClientMessageCount)) return false;
  int32_t need = net_ClientMessageLength(msg, length);
  if (need < 0 || length < need) {  // too short for its layout: dropped
    ++g_clientCounts.tooShort;
    return true;
  }
  Count(g_clientCounts, ClientMessageTable[id - 1].serverHandler(peer, msg, length), "client", id);
  return true;
}

DispatchCounts net_ServerMessageCounts() { return g_serverCounts; }
DispatchCounts net_ClientMessageCounts() { return g_clientCounts; }
// Clearing the logged number as well allows another 32 rejections into the log.
void net_ResetMessageCounts() {
  g_serverCounts = {};
  g_clientCounts = {};
  g_rejectionsLogged = 0;
}

// Needs n of at least 1 and room for n bytes in out. With n = 5, the bytes ABCDE become ABCD plus
// the terminator. Bytes of out after the terminator keep their old contents, so callers that need
// a clean field clear it first.
void net_CopyPeerText(char* out, const uint8_t* field, int32_t n) {
  int32_t len = 0;
  while (len < n && field[len]) ++len;
  if (len == n) len = n - 1;  // an unterminated field loses its last byte to the terminator
  std::memcpy(out, field, size_t(len));
  out[len] = 0;
}

// Zeroes the whole field first, so the bytes after the text are defined on the wire. The text is
// cut to n - 1 bytes, which keeps a terminator in the field, and a null text leaves it empty. n
// must be at least 1.
void net_PutText(uint8_t* field, const char* text, int32_t n) {
  std::memset(field, 0, size_t(n));
  size_t len = text ? strnlen(text, size_t(n - 1)) : 0;
  if (len) std::memcpy(field, text, len);
}

// The length is fixed here in advance; the packers then fill in fields at offsets below it.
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
// These 80 bytes start at +40 on the wire and so end exactly at the message size of 120.
constexpr int32_t kSoldierCarriedFrom = 32, kSoldierCarriedTo = 112;

bool SideOk(uint8_t side) { return side <= 1; }
// A peer's name field into the name bytes at the start of an encoded body, terminated inside it.
void PeerNameIntoBody(uint8_t* body, size_t nameBytes, const uint8_t* field, int32_t n) {
  // net_CopyPeerText stops at the terminator, so without this the end of a longer previous name
  // would remain in the body.
  std::memset(body, 0, nameBytes);
  net_CopyPeerText(reinterpret_cast<char*>(body), field, n);
}
// 255 passes beside the indices of loaded types, so the result depends on g_units being filled:
// with an empty type list nothing but 255 is accepted.
bool SoldierTypeOk(uint8_t type) { return type == 255 || type < g_units.soldierTypes.size(); }
bool VehicleTypeOk(uint8_t type) { return type == 255 || type < g_units.vehicleTypes.size(); }
}  // namespace

// The id is a parameter because the server and client roster messages share this layout. Fields
// are cut from the encoded body, so the offsets into body follow roster_EncodeSoldierBody and not
// the struct in memory.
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
  // All checks come before the first write, so a refused message leaves the roster as it was. The
  // entry's position and its index are separate values, and both must be in range.
  if (position < 0 || position >= kRosterSoldiers || index < 0 || index >= kRosterSoldiers || !SideOk(side) ||
      !SoldierTypeOk(msg[37]))
    return false;
  RosterSoldier& s = roster.soldiers[position];
  uint8_t body[kSoldierBodySize];
  // Starts from the receiver's own entry, because decoding rewrites the body from these bytes: the
  // ones the message does not carry, 29 to 31 and those from 112 on, keep their present values.
  roster_EncodeSoldierBody(s.body, body);
  PeerNameIntoBody(body, 26, msg + 11, kWireSoldierName);
  std::memcpy(body + 26, msg + 37, 3);
  std::memcpy(body + kSoldierCarriedFrom, msg + 40, kSoldierCarriedTo - kSoldierCarriedFrom);
  roster_DecodeSoldierBody(body, s.body);
  s.index = index;
  s.side = side;
  return true;
}

// The name field takes bytes 10 to 39 and the nine encoded bytes 40 to 48. Unlike the soldier and
// team entries, the index is a single byte, which moves the side to byte 9.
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
  // Index is an unsigned byte, so an upper bound is enough; position is signed and needs both.
  if (position < 0 || position >= kRosterVehicles || index >= kRosterVehicles || !SideOk(side) ||
      !VehicleTypeOk(msg[40]))
    return false;
  RosterVehicle& v = roster.vehicles[position];
  uint8_t body[kVehicleBodySize];
  // Encoding the present entry first preserves whatever lies beyond the 39 bytes replaced below.
  roster_EncodeVehicleBody(v.body, body);
  PeerNameIntoBody(body, 30, msg + 10, kWireVehicleName);
  std::memcpy(body + 30, msg + 40, 9);
  roster_DecodeVehicleBody(body, v.body);
  v.index = index;
  v.side = side;
  return true;
}

// Most fields are written one by one from the body; the encoded form is needed just for the four
// bytes copied to +78.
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
  // Two bytes per slot from +38 on, with the vehicle at +58: the layout has room for at most ten
  // slots.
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
  // The order of the tests matters: the number of team types depends on the side, so the side is
  // checked before it is passed to TeamTypeCount. A type of -1 and a vehicle of 255 are accepted
  // beside real indices.
  if (position < 0 || position >= kRosterTeams || index < 0 || index >= kRosterTeams || !SideOk(side) || type < -1 ||
      type >= g_units.TeamTypeCount(side) || (vehicle >= kRosterVehicles && vehicle != 255))
    return false;
  // Collected and checked in a local array first, since a bad value in a late slot would otherwise
  // leave the team half overwritten.
  int16_t members[kTeamMemberSlots];
  for (int i = 0; i < kTeamMemberSlots; ++i) {
    members[i] = le::I16(msg + 38 + 2 * i);
    if (members[i] < -1 || members[i] >= kRosterSoldiers) return false;
  }
  RosterTeam& t = roster.teams[position];
  uint8_t body[kTeamBodySize];
  roster_EncodeTeamBody(t.body, body);
  std::memcpy(body + 70, msg + 78, 4);
  // Must come before the assignments below: decoding fills the body from the bytes of the old
  // entry and would undo them.
  roster_DecodeTeamBody(body, t.body);
  TeamBody& b = t.body;
  // Cleared because the copy below writes no further than the terminator.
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
