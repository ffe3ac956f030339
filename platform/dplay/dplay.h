// The play-session service stand-in, answering as the built-in module "DPLAYX.dll": ordinal 1
// creates a session object, ordinal 4 a lobby object. Two providers, TCP/IP and IPX; application
// messages travel reliably and in order over one TCP (or SPX) connection per player, the session
// search is a datagram broadcast, and a keep-alive raises the player-left and session-lost system
// messages. Every socket call goes through the socket library opened by name ("wsock32.dll"), so
// an interposer in the program's folder sits between the game and the network.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace dpx {

// Makes "DPLAYX.dll" answer as a built-in module.
void dpx_Register();

constexpr int kOrdinalCreate = 1;       // CreateFn
constexpr int kOrdinalLobbyCreate = 4;  // LobbyCreateFn

struct Guid {
  uint32_t d1;
  uint16_t d2, d3;
  uint8_t d4[8];
};
bool SameGuid(const Guid& a, const Guid& b);

constexpr Guid kProviderTcpIp{0x36E95EE0, 0x8577, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0x53, 0x4E, 0x82}};
constexpr Guid kProviderIpx{0x685BC400, 0x9D2C, 0x11CF, {0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3}};
// Element types of a compound address.
constexpr Guid kAddressProvider{0x07D916C0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
constexpr Guid kAddressInet{0xC4A54DA0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};

// Results.
constexpr int32_t kOk = 0;
constexpr int32_t kPending = static_cast<int32_t>(0x8000000Au);
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kErrInvalidParams = static_cast<int32_t>(0x80070057u);
constexpr int32_t kErrAlreadyInitialized = static_cast<int32_t>(0x88770005u);
constexpr int32_t kErrBufferTooSmall = static_cast<int32_t>(0x8877001Eu);
constexpr int32_t kErrInvalidPlayer = static_cast<int32_t>(0x88770096u);
constexpr int32_t kErrNoMessages = static_cast<int32_t>(0x887700BEu);
constexpr int32_t kErrNoSession = static_cast<int32_t>(0x887700C8u);
constexpr int32_t kErrUninitialized = static_cast<int32_t>(0x887700F0u);
constexpr int32_t kErrUnavailable = static_cast<int32_t>(0x887700D2u);
constexpr int32_t kErrUserCancel = static_cast<int32_t>(0x88770118u);
constexpr int32_t kErrConnecting = static_cast<int32_t>(0x8877015Eu);
constexpr int32_t kErrConnectionLost = static_cast<int32_t>(0x88770168u);
constexpr int32_t kErrNotLobbied = static_cast<int32_t>(0x8877042Eu);

using PlayerId = uint32_t;
constexpr PlayerId kSystemSender = 0;  // sender of system messages
constexpr PlayerId kServerPlayer = 1;  // the host's server player

// Session flags.
constexpr uint32_t kSessionJoinDisabled = 0x20;
constexpr uint32_t kSessionKeepAlive = 0x40;
constexpr uint32_t kSessionClientServer = 0x1000;
constexpr uint32_t kSessionOwnProtocol = 0x2000;
// Open flags.
constexpr uint32_t kOpenJoin = 0x1;
constexpr uint32_t kOpenCreate = 0x2;
// Session search flags, and the callback's flag for the end of the search.
constexpr uint32_t kEnumAvailable = 0x1;
constexpr uint32_t kEnumAll = 0x2;
constexpr uint32_t kEnumTimedOut = 0x1;
// Connection enumeration flag.
constexpr uint32_t kConnectionPlay = 0x1;
// Player flags.
constexpr uint32_t kPlayerServer = 0x1;
// Send flags.
constexpr uint32_t kSendGuaranteed = 0x1;
constexpr uint32_t kSendAsync = 0x200;
constexpr uint32_t kSendNoCompleteMessage = 0x400;
// Receive flags.
constexpr uint32_t kReceiveAll = 0x1;

// System message types (first 32-bit value of a message from kSystemSender).
constexpr uint32_t kSysCreatePlayer = 3;
constexpr uint32_t kSysDestroyPlayer = 5;
constexpr uint32_t kSysSessionLost = 0x31;

// A player system message as Receive writes it (session lost is the type alone).
struct SysPlayerMessage {
  uint32_t type;
  uint32_t playerType;  // 0: a player
  PlayerId id;
  uint32_t currentPlayers;
  char shortName[64];  // zero-terminated
};

// Session description.
struct SessionDesc {
  uint32_t size;  // sizeof(SessionDesc)
  uint32_t flags;
  Guid instance;
  Guid application;
  uint32_t maxPlayers;
  uint32_t currentPlayers;
  const char* name;
  const char* password;
  uintptr_t reserved1, reserved2;
  uint32_t user1, user2, user3, user4;
};

// One element of a compound address: its type, then its bytes.
struct AddressElement {
  Guid type;
  uint32_t size;
  const void* data;
};

extern "C" {
// One offered connection; false stops the enumeration.
using ConnectionCallback = bool (*)(const Guid* provider, const void* connection, uint32_t size, const char* shortName,
                                    uint32_t flags, void* context);
// One session found (null with kEnumTimedOut at the end); false stops the search.
using SessionCallback = bool (*)(const SessionDesc* desc, uint32_t* timeoutMs, uint32_t flags, void* context);
using AddressCallback = bool (*)(const Guid* type, uint32_t size, const void* data, void* context);
}

class PlayService {
 public:
  virtual void Release() = 0;
  virtual int32_t EnumConnections(const Guid* application, ConnectionCallback callback, void* context,
                                  uint32_t flags) = 0;
  virtual int32_t InitializeConnection(const void* connection, uint32_t flags) = 0;
  // Timeout 0: the provider's default.
  virtual int32_t EnumSessions(const SessionDesc* desc, uint32_t timeoutMs, SessionCallback callback, void* context,
                               uint32_t flags) = 0;
  virtual int32_t Open(const SessionDesc* desc, uint32_t flags) = 0;
  virtual int32_t Close() = 0;
  virtual int32_t SetSessionDesc(const SessionDesc* desc, uint32_t flags) = 0;
  virtual int32_t CreatePlayer(PlayerId* id, const char* shortName, uint32_t flags) = 0;
  // Host: ends a player's link and takes the player out of the session (no system message).
  virtual int32_t DestroyPlayer(PlayerId id) = 0;
  // Copies the player's short name (zero-terminated); size in: capacity, out: bytes needed.
  virtual int32_t GetPlayerName(PlayerId id, char* shortName, uint32_t* size) = 0;
  // The player's compound address; with no buffer (or a small one) the size needed and
  // kErrBufferTooSmall.
  virtual int32_t GetPlayerAddress(PlayerId id, void* data, uint32_t* size) = 0;
  virtual int32_t SendEx(PlayerId from, PlayerId to, uint32_t flags, const void* data, uint32_t size, uint32_t priority,
                         uint32_t timeoutMs, void* context, uint32_t* messageId) = 0;
  // The next message, kErrNoMessages when none waits. A message larger than the buffer is
  // discarded with kErrBufferTooSmall and the size it had.
  virtual int32_t Receive(PlayerId* from, PlayerId* to, uint32_t flags, void* data, uint32_t* size) = 0;

 protected:
  ~PlayService() = default;
};

class LobbyService {
 public:
  virtual void Release() = 0;
  virtual int32_t CreateCompoundAddress(const AddressElement* elements, uint32_t count, void* out, uint32_t* size) = 0;
  virtual int32_t EnumAddress(AddressCallback callback, const void* address, uint32_t size, void* context) = 0;
  // The settings of the lobby that launched this program (kErrNotLobbied when none did); with no
  // buffer (or a small one) the size needed and kErrBufferTooSmall. The pointers of the
  // LobbyConnection written point into the same buffer.
  virtual int32_t GetConnectionSettings(uint32_t appId, void* data, uint32_t* size) = 0;
  virtual int32_t SetConnectionSettings(uint32_t flags, uint32_t appId, const void* data) = 0;
  // A new session object connected as the settings say: hosting or joined.
  virtual int32_t ConnectEx(uint32_t flags, PlayService** out) = 0;
  virtual int32_t SendLobbyMessage(uint32_t flags, uint32_t appId, const void* data, uint32_t size) = 0;

 protected:
  ~LobbyService() = default;
};

// Connection settings a lobby hands the program it launches.
constexpr uint32_t kLobbyJoinSession = 0x1;
constexpr uint32_t kLobbyCreateSession = 0x2;
struct LobbyPlayerName {
  uint32_t size;
  uint32_t flags;
  const char* shortName;
  const char* longName;
};
struct LobbyConnection {
  uint32_t size;  // sizeof(LobbyConnection)
  uint32_t flags;
  SessionDesc* session;
  LobbyPlayerName* player;
  Guid provider;
  const void* address;  // compound address of the connection
  uint32_t addressSize;
};
// Lobby message flag and the system message type of a property set.
constexpr uint32_t kLobbyMessageStandard = 0x2;
constexpr uint32_t kLobbySetProperty = 5;

// The launching lobby's side of this process: the settings it hands over (flags kLobbyCreateSession
// or kLobbyJoinSession; a null player name gives an empty one), and the messages the program sent
// it since the last call. Clear drops the settings and the messages.
void dpx_SetLaunchSettings(uint32_t flags, const Guid& application, const char* sessionName, const char* playerName,
                           const char* host);
void dpx_ClearLaunchSettings();
std::vector<std::vector<uint8_t>> dpx_TakeLobbyMessages();

extern "C" {
using CreateFn = int32_t (*)(const Guid* guid, PlayService** out, void* outer);
using LobbyCreateFn = int32_t (*)(const Guid* guid, LobbyService** out, void* outer, void* data, uint32_t size);
}

// The datagram port of the session search.
constexpr uint16_t kSearchPort = 47624;
// The search port in use: QV5_DPLAY_SEARCH_PORT (1024..65535) moves it, so that test runs on one
// machine keep their sessions apart.
inline uint16_t SearchPort() {
  const char* v = std::getenv("QV5_DPLAY_SEARCH_PORT");
  const long n = v ? std::strtol(v, nullptr, 10) : 0;
  return n >= 1024 && n <= 65535 ? uint16_t(n) : kSearchPort;
}
// Default keep-alive period and silence after which a peer counts as gone; QV5_DPLAY_TIMEOUT_MS
// (read when a session opens) shortens the silence for tests.
constexpr int kKeepAliveMs = 500;
constexpr int kSilenceMs = 5000;

}  // namespace dpx
