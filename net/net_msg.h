// The game protocol's common ground: message ids, the two message tables (size and handler of
// every id), network-order field access, the length rules, the two dispatchers and the server's
// record of its client.
#pragma once
#include <cstdint>

#include "base/bytes.h"

// Server-to-client ids.
enum ServerMessageId : uint32_t {
  SM_TEAM_MESSAGE = 1,
  SM_SOLDIER_FULL,
  SM_UNIT_COUNTS,
  SM_STATE_COMPLETE,
  SM_CLOCK,
  SM_TEAM_FULL,
  SM_SOLDIER_HIT,
  SM_VEHICLE_FULL,
  SM_WEAPON,
  SM_TILE_EFFECT,
  SM_EFFECT,
  SM_VEHICLE_EVENT,
  SM_ORDER,
  SM_ORDER_REMOVE,
  SM_BATTLE_STATE,
  SM_MAP_POINT_OWNER,
  SM_GAME_SETUP,
  SM_TEAM_REFRESH,
  SM_CHAT,
  SM_FILE_BEGIN,
  SM_FILE_CHUNK,
  SM_PAUSE,
  SM_BATTLE_END,
  SM_GROUPS_READY,
  SM_SOUND,
  SM_EFFECT_VALUE,
  SM_GAME_START,
  SM_BATTLE_BEGUN,
  SM_CEASEFIRE,
  SM_ORDER_UPDATE,
  SM_CAMPAIGN_STATE,
  SM_FLEE_PROMPT,
  SM_BATTLE_ROSTER_SOLDIER,
  SM_BATTLE_DATA_END,
  SM_TEAM_MARK,
  SM_VERSION,
  SM_SCREEN_MODE,
  SM_TEAM_COUNT,
  SM_DEADLINE,
  SM_VEHICLE_UPDATE,
  SM_NOTIFY,
  SM_BATTLE_DATA_BEGIN,
  SM_SOLDIER_DELTA,
  SM_TEAM_DELTA,
  SM_BUNDLE,
  SM_GAME_SPEED,
  SM_ROSTER_SOLDIER,
  SM_ROSTER_VEHICLE,
  SM_ROSTER_TEAM,
  SM_SUPPORT_AVAILABLE,
  SM_AIR_STRIKE,
  SM_STRATEGIC_RESULT,
  SM_STRATEGIC_TURN,
  SM_PLAYER_NAME
};
// Client-to-server ids.
enum ClientMessageId : uint32_t {
  CM_CHAT = 1,
  CM_ORDER,
  CM_REQUEST,
  CM_TEAM_FACING,
  CM_PAUSE,
  CM_SELECTED_TEAM,
  CM_CLOCK_ACK,
  CM_GROUPS_READY,
  CM_FLEE_QUERY,
  CM_HOVER_UNIT,
  CM_VERSION,
  CM_SCREEN_MODE,
  CM_NEW_SCAN_DIRECTION,
  CM_CLIENT_OPTIONS,
  CM_BATTLE_READY,
  CM_ROSTER_SOLDIER,
  CM_ROSTER_VEHICLE,
  CM_ROSTER_TEAM,
  CM_AIR_STRIKE,
  CM_SUPPORT_B,
  CM_SUPPORT_C,
  CM_TEAM_NAMES,
  CM_STRATEGIC_TURN,
  CM_PLAYER_NAME,
  CM_FORCE_POOL_UNIT,
  CM_ROSTER_SECTION
};

constexpr int32_t kServerMessageCount = 54;
constexpr int32_t kClientMessageCount = 26;
constexpr int32_t kLargestClientMessage = 1060;
// The server's dispatch work buffer; a client datagram longer than its largest message is dropped.
constexpr int32_t kServerWorkBytes = 29696;

// PeerFlags.
constexpr uint32_t kPeerMaySendBattle = 1, kPeerFullStateSent = 2, kPeerDeployed = 4, kPeerSkipUnitCounts = 8;

struct DeltaShadow;
struct MessageBundle;

// The server's record of its client.
struct PeerRecord {
  int32_t peerIndex = 0;
  void* connection = nullptr;  // null: no client, nothing is sent
  uint32_t flags = 0;
  char name[16] = {};
  void* transferFile = nullptr;
  uint16_t transferChunk = 0;
  uint8_t pauseBits = 0;
  uint8_t selectedTeamSide = 255;
  int16_t selectedTeamIndex = -1;
  uint8_t hoverSide = 0;
  int16_t hoverTeamIndex = 0;
  int32_t unackedClocks = 0;
  int32_t markerModeA = 0, markerModeB = 0, optionFlag = 0;
  int32_t playerId = 0;
  int32_t battleReady = 0;
  DeltaShadow* vehicleShadow = nullptr;
  DeltaShadow* teamShadow = nullptr;
  int16_t teamShadowCapacity = 0;
  DeltaShadow* soldierShadow = nullptr;
  DeltaShadow* weaponShadow = nullptr;
  MessageBundle* bundle = nullptr;
  int32_t bundleLength = 0;
  uint8_t* bundleWrite = nullptr;
};

// Handlers get the message and its received length, which the dispatcher has checked to cover
// the message's size; they return a HandlerResult.
enum HandlerResult : int32_t {
  kHandlerApplied = 0,
  kHandlerRejected = 1,  // nothing changed
};
using ClientHandler = int32_t (*)(const uint8_t* msg, int32_t length);
using ServerHandler = int32_t (*)(PeerRecord* peer, const uint8_t* msg, int32_t length);

struct MessageTypeEntry {
  uint32_t id;
  uint16_t size;
  uint16_t reserved;
  ClientHandler clientHandler;  // server-to-client rows
  ServerHandler serverHandler;  // client-to-server rows
};
extern const MessageTypeEntry ServerMessageTable[kServerMessageCount + 1];  // closed by a zero row
extern const MessageTypeEntry ClientMessageTable[kClientMessageCount];

// Table size of the message's id (0 for an id outside the table).
uint16_t net_ServerMessageSize(const uint8_t* msg);
uint16_t net_ClientMessageSize(const uint8_t* msg);
int32_t net_LargestServerMessage();
// The whole length a message must have: its table size, or for a variable message the length its
// count fields give; -1 when the id is unknown or the bytes do not reach the count fields.
int32_t net_ServerMessageLength(const uint8_t* msg, int32_t available);
int32_t net_ClientMessageLength(const uint8_t* msg, int32_t available);

// Client: hands one server message to its handler. False for an id outside 1..54 (the reading
// stops); a message shorter than its length rule is dropped (true, nothing runs).
bool net_DispatchServerMessage(const uint8_t* msg, int32_t length);
// Server: hands one client message to its handler; false for an id outside 1..26.
bool net_DispatchClientMessage(PeerRecord* peer, const uint8_t* msg, int32_t length);
// What one direction's dispatcher did with the messages it was given since the last reset: handed
// on and applied, handed on and rejected by the handler (each rejection is written to the event log
// with its id, the first 32 of a run), or dropped as shorter than their layout.
struct DispatchCounts {
  uint32_t applied = 0, rejected = 0, tooShort = 0;
};
DispatchCounts net_ServerMessageCounts();  // the client's dispatcher of server messages
DispatchCounts net_ClientMessageCounts();  // the server's dispatcher of client messages
void net_ResetMessageCounts();

// Network-order (big-endian) fields: be:: of base/bytes.h.

// Copies a peer's text field of n bytes into out (capacity n + 1 or more), always terminated.
void net_CopyPeerText(char* out, const uint8_t* field, int32_t n);
// Writes text into a field of n bytes, cut to n - 1 characters and zero-padded.
void net_PutText(uint8_t* field, const char* text, int32_t n);

// One message being built: its bytes (zeroed) and length.
struct NetPacket {
  uint8_t data[1296] = {};
  int32_t length = 0;
};
// A packet of the id and size: the id written at +0.
NetPacket net_Packet(uint32_t id, int32_t size);

// One roster entry of a battle group as the roster messages carry it (the server's SM_ROSTER_* and
// the client's CM_ROSTER_* share the layout; the id says which). Pack: nothing (length 0) for a
// position outside the roster's table. Read: false, nothing written, for a position, index, side or
// reference outside the tables; else the entry at the position takes the message's fields (the
// fields not carried stay as they are).
struct Roster;
NetPacket net_PackRosterSoldier(uint32_t id, const Roster& roster, int32_t position);
NetPacket net_PackRosterVehicle(uint32_t id, const Roster& roster, int32_t position);
NetPacket net_PackRosterTeam(uint32_t id, const Roster& roster, int32_t position);
bool net_ReadRosterSoldier(const uint8_t* msg, Roster& roster);
bool net_ReadRosterVehicle(const uint8_t* msg, Roster& roster);
bool net_ReadRosterTeam(const uint8_t* msg, Roster& roster);
// A soldier type a peer may name: 255 (none) or one of the loaded soldier types.
bool net_SoldierTypeKnown(uint8_t type);
