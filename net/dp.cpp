// The transport over the play-session service stand-in.
#include "net/dp.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "net/net.h"
#include "net/net_file.h"
#include "net/net_link.h"
#include "net/net_msg.h"
#include "platform/dplay/dplay.h"
#include "platform/headless/headless.h"
#include "platform/loader/loader.h"
#include "screens/chat.h"
#include "screens/netscr.h"
#include "screens/screens.h"
#include "shell/app.h"
#include "shell/dlg.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "shell/snd.h"
#include "sim/sim.h"

namespace {
// Runs the two-player link over a DirectPlay-style service: finds providers and sessions, opens or
// joins one, creates the local player and moves raw messages. All steps share g_dp, and the usual
// order is dp_Create, dp_EnumProviders, dp_InitializeConnection, create or join a session, then
// dp_CreateOwnPlayer. Incoming data goes from dp_Receive, which handles system messages itself, to
// dp_ReceiveLoop, which dispatches or holds it. After a lobby launch, role and name come from
// dp_StartFromLobby, and the session is opened through the lobby object. A lost link ends in
// dp_ConnectionLost, and dp_Release gives up the service objects before their library.
constexpr dpx::Guid kApplication{0x66545400, 0xDEF6, 0x11D3, {0xA0, 0x9A, 0x00, 0xE0, 0x29, 0x19, 0x01, 0x6C}};
constexpr int32_t kLostText = 19527, kDefaultNameText = 31227, kSessionNameText = 19575;
constexpr int32_t kSoundLinkLost = 82;

// For a TCP/IP entry the connection bytes stay empty until BuildTcpAddress makes them from the
// host address; the other kinds keep the bytes that enumeration delivered.
struct ProviderEntry {
  char name[256] = {};
  dpx::Guid provider{};
  int32_t number = 0;
  std::vector<uint8_t> connection;
  int32_t kind = -1;
};
// The index is the order of discovery, while the list is filled from the front. After three finds
// the list holds indices 2, 1, 0, so look entries up with SessionAt, not by position.
struct SessionEntry {
  char name[256] = {};
  dpx::SessionDesc desc{};  // as found (its name pointer is not kept)
  int32_t index = 0;
  int32_t kindCode = -1;
  uint8_t hostSide = 255;
};

// play and lobby are owned references: whoever replaces one must release the old one.
// clientPlayerFlag is set on the client by its own dp_CreateOwnPlayer, and also by a create-player
// system message in dp_Receive, which is how the host gets it.
struct Transport {
  pf::Module* module = nullptr;
  dpx::PlayService* play = nullptr;
  dpx::LobbyService* lobby = nullptr;
  bool available = false;
  bool sessionOpen = false;
  bool ownPlayerCreated = false;
  bool clientPlayerFlag = false;
  bool lobbyLaunched = false;
  dpx::PlayerId ownId = 0;
  std::vector<ProviderEntry> providers;  // front = last found
  int32_t providerCounter = 0;
  std::vector<SessionEntry> sessions;  // front = last found
  char addressParts[2][40] = {};
};
Transport g_dp;
// Client: a full state that came before the battle's units were made, and every message behind it,
// in order (bounded: beyond it the rest waits in the transport).
std::deque<std::vector<uint8_t>> g_held;
constexpr size_t kHeldMessages = 65536;

// Only the first three GUID fields are compared; the last eight bytes are ignored. An unknown
// provider gives -1.
int32_t KindOf(const dpx::Guid& g) {
  auto same8 = [&](uint32_t d1, uint16_t d2, uint16_t d3) { return g.d1 == d1 && g.d2 == d2 && g.d3 == d3; };
  if (same8(0x36E95EE0, 0x8577, 0x11CF)) return kProviderTcpIp;
  if (same8(0x0F1D6860, 0x88D9, 0x11CF)) return kProviderSerial;
  if (same8(0x44EAA760, 0xCB68, 0x11CF)) return kProviderModem;
  if (same8(0x685BC400, 0x9D2C, 0x11CF)) return kProviderIpx;
  if (same8(0xE65D93E1, 0xF76E, 0x11D0)) return 5;
  return -1;
}

// Gives the caller a new reference to release, or null when the module is not open, lacks the
// entry, or the creation fails.
dpx::PlayService* NewPlay() {
  if (!g_dp.module) return nullptr;
  auto create = reinterpret_cast<dpx::CreateFn>(pf::ldr_EntryByOrdinal(g_dp.module, dpx::kOrdinalCreate));
  dpx::PlayService* p = nullptr;
  if (!create || create(nullptr, &p, nullptr) != dpx::kOk) return nullptr;
  return p;
}

// The own-protocol kind has no entry of its own and shares the TCP/IP one, so the entry returned
// then says kProviderTcpIp. The pointer goes into the provider list and is void once the list is
// filled anew.
ProviderEntry* FindProvider(int32_t kind) {
  if (kind == kProviderOwnProtocol) kind = kProviderTcpIp;
  for (auto& p : g_dp.providers)
    if (p.kind == kind) return &p;
  return nullptr;
}

// Each provider is tried on a throwaway play object, because an object takes only one successful
// initialization and g_dp.play must stay free for the chosen one. A provider that fails the trial
// is left out and enumeration goes on; false ends it.
bool dp_OnProvider(const dpx::Guid* guid, const void* connection, uint32_t size, const char* name, uint32_t, void*) {
  dpx::PlayService* probe = NewPlay();
  if (!probe) return false;
  int32_t r = probe->InitializeConnection(connection, 0);
  probe->Release();
  if (r != dpx::kOk) return true;
  ProviderEntry e;
  e.number = g_dp.providerCounter++;
  std::snprintf(e.name, sizeof e.name, "%s", name ? name : "");
  e.provider = *guid;
  e.kind = KindOf(*guid);
  if (e.kind != kProviderTcpIp) {
    const auto* b = static_cast<const uint8_t*>(connection);
    e.connection.assign(b, b + size);
  }
  g_dp.providers.insert(g_dp.providers.begin(), std::move(e));
  return true;
}

// Joins the provider id and the host address text into one compound address. It needs the lobby
// object and reads the address afresh on each call, so a changed host address takes effect at the
// next dp_InitializeConnection.
bool BuildTcpAddress(ProviderEntry& e) {
  if (!g_dp.lobby) return false;
  const char* host = net_State()->hostAddress;
  dpx::AddressElement el[2] = {{dpx::kAddressProvider, 16, &dpx::kProviderTcpIp},
                               {dpx::kAddressInet, uint32_t(std::strlen(host) + 1), host}};
  uint32_t size = 0;
  // The first call has no buffer and only asks for the size; the second fills the bytes. The host
  // length counts the closing zero.
  g_dp.lobby->CreateCompoundAddress(el, 2, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  if (g_dp.lobby->CreateCompoundAddress(el, 2, bytes.data(), &size) != dpx::kOk) return false;
  e.connection = std::move(bytes);
  return true;
}

// Enumeration callback: false at the time-out ends the search, true asks for the next session. A
// plain TCP/IP search leaves out sessions with the own-protocol flag, and an own-protocol search
// leaves out those without it.
bool OnSession(const dpx::SessionDesc* d, uint32_t*, uint32_t flags, void*) {
  if (flags & dpx::kEnumTimedOut) return false;
  int32_t kind = net_State()->connectionKind;
  bool own = (d->flags & dpx::kSessionOwnProtocol) != 0;
  if ((kind == kProviderTcpIp && own) || (kind == kProviderOwnProtocol && !own)) return true;
  SessionEntry e;
  std::snprintf(e.name, sizeof e.name, "%.255s", d->name ? d->name : "");
  e.desc = *d;
  // The name text belongs to the service and is already copied into e.name, so the borrowed
  // pointer is cleared rather than kept.
  e.desc.name = nullptr;
  // The front entry is the newest and has the highest index, so one more than it continues the
  // count; an empty list starts at 0.
  e.index = g_dp.sessions.empty() ? 0 : g_dp.sessions.front().index + 1;
  e.kindCode = int32_t(d->user1);
  e.hostSide = uint8_t(d->user2);
  g_dp.sessions.insert(g_dp.sessions.begin(), e);
  return true;
}

const SessionEntry* SessionAt(int32_t index) {
  for (auto& s : g_dp.sessions)
    if (s.index == index) return &s;
  return nullptr;
}

// The session description of this program as the host fills it.
dpx::SessionDesc HostDesc(const char* name) {
  dpx::SessionDesc d{};
  d.size = sizeof d;
  d.flags = dpx::kSessionClientServer | dpx::kSessionKeepAlive;
  // OnSession filters on this same flag, so host and guest must derive it from the connection kind
  // in the same way.
  if (net_State()->connectionKind != kProviderTcpIp) d.flags |= dpx::kSessionOwnProtocol;
  d.application = kApplication;
  d.maxPlayers = 2;
  // The name is borrowed, not copied: the caller's buffer must live until the description has been
  // handed to the service.
  d.name = name;
  const GameSetup* gs = game_Setup();
  // A kind code of -1 travels as an unsigned value and turns back into -1 through the cast in
  // OnSession.
  d.user1 = uint32_t(gs ? dp_GameKindCode(gs->gameKind, gs->listChoice != 0) : -1);
  d.user2 = gs ? gs->localSide : 0;
  return d;
}

void CopyOtherName(const char* name) {
  GameSetup* gs = game_Setup();
  if (!gs) return;
  const char* n = name && *name ? name : res_GetString(kDefaultNameText);
  std::snprintf(gs->otherName, sizeof gs->otherName, "%.*s", int(sizeof gs->otherName - 1), n ? n : "");
}

// Joins and then asks for the host's name. Held messages are dropped first, so that nothing from
// an earlier session is replayed into this one.
bool dp_JoinSessionEntry(const SessionEntry& e) {
  g_held.clear();
  // After a lobby launch ConnectEx has already opened the session, so Open is skipped and the
  // entry may be blank.
  if (!g_dp.lobbyLaunched) {
    dpx::SessionDesc d{};
    d.size = sizeof d;
    d.instance = e.desc.instance;
    d.application = kApplication;
    if (net_State()->connectionKind != kProviderTcpIp) d.flags |= dpx::kSessionOwnProtocol;
    if (g_dp.play->Open(&d, dpx::kOpenJoin) != dpx::kOk) return false;
  }
  g_dp.sessionOpen = true;
  char name[1024] = {};
  uint32_t size = sizeof name;
  if (g_dp.play->GetPlayerName(dpx::kServerPlayer, name, &size) != dpx::kOk) return false;
  CopyOtherName(name);
  return true;
}
}  // namespace

// Opens the library once, makes the play object and then looks for a lobby launch. Without a play
// object available stays false, and the calls that test it fail early.
bool dp_Create() {
  dpx::dpx_Register();
  if (!g_dp.module) g_dp.module = pf::ldr_Open("DPLAYX.dll");
  g_dp.play = NewPlay();
  g_dp.available = g_dp.play != nullptr;
  if (!g_dp.available) return false;
  g_dp.providers.clear();
  g_dp.sessions.clear();
  g_dp.ownPlayerCreated = g_dp.clientPlayerFlag = false;
  dp_StartFromLobby();
  return true;
}

bool dp_EnumProviders() {
  if (!g_dp.available) return false;
  g_dp.providerCounter = 0;
  g_dp.providers.clear();
  return g_dp.play->EnumConnections(nullptr, &dp_OnProvider, nullptr, dpx::kConnectionPlay) == dpx::kOk;
}

bool dp_HasProvider(int32_t kind) { return FindProvider(kind) != nullptr; }

// Binds the play object to a provider found by dp_EnumProviders. Success is needed before sessions
// can be listed or opened.
bool dp_InitializeConnection(int32_t kind) {
  if (!g_dp.available) return false;
  ProviderEntry* e = FindProvider(kind);
  if (!e) return false;
  if (e->kind == kProviderTcpIp && !BuildTcpAddress(*e)) return false;
  int32_t r = g_dp.play->InitializeConnection(e->connection.data(), 0);
  // An already initialized object cannot be bound again, so both service objects are replaced and
  // the call is tried once more. The lobby pointer is cleared here because dp_StartFromLobby would
  // otherwise release it a second time.
  if (r == dpx::kErrAlreadyInitialized) {
    g_dp.play->Release();
    if (g_dp.lobby) g_dp.lobby->Release();
    g_dp.lobby = nullptr;
    g_dp.play = NewPlay();
    if (!g_dp.play) {
      g_dp.available = false;
      return false;
    }
    dp_StartFromLobby();
    g_dp.available = true;
    g_dp.ownPlayerCreated = g_dp.clientPlayerFlag = g_dp.sessionOpen = false;
    // The entry is still valid, since the provider list was not touched; its address is built
    // again with the new lobby object.
    if (e->kind == kProviderTcpIp && !BuildTcpAddress(*e)) return false;
    r = g_dp.play->InitializeConnection(e->connection.data(), 0);
  }
  return r == dpx::kOk;
}

bool dp_EnumSessions() {
  g_dp.sessions.clear();
  if (!g_dp.available) return false;
  dpx::SessionDesc q{};
  q.size = sizeof q;
  q.application = kApplication;
  int32_t r = g_dp.play->EnumSessions(&q, 0, &OnSession, nullptr, dpx::kEnumAvailable);
  if (r == dpx::kOk) return true;
  // A search cancelled by the user keeps the sessions found so far, although the result is still
  // false; other errors empty the list.
  if (r != dpx::kErrUserCancel) g_dp.sessions.clear();
  return false;
}

int32_t dp_CountSessions() { return int32_t(g_dp.sessions.size()); }
const char* dp_GetSessionName(int32_t index) {
  const SessionEntry* e = SessionAt(index);
  return e ? e->name : nullptr;
}
int32_t dp_GetSessionKindCode(int32_t index) {
  const SessionEntry* e = SessionAt(index);
  return e ? e->kindCode : -1;
}
uint8_t dp_GetSessionHostSide(int32_t index) {
  const SessionEntry* e = SessionAt(index);
  return e ? e->hostSide : 255;
}

void dp_FormatSessionName(char* out, int32_t capacity, const char* gameFileName, const char* ownName) {
  const char* host = res_GetString(kSessionNameText);
  std::snprintf(out, size_t(capacity), "%s (%s %s)", gameFileName ? gameFileName : "", ownName ? ownName : "",
                host ? host : "");
}

int32_t dp_GameKindCode(int32_t gameKind, bool variant) {
  switch (gameKind) {
    case 1:
      return variant ? 3 : 0;
    case 2:
      return variant ? 4 : 1;
    case 3:
      return 2;
    default:
      return -1;
  }
}

// The host opens its session either through the lobby's settings or with a description built from
// the set-up.
bool dp_CreateSession() {
  if (!g_dp.available) return false;
  if (g_dp.lobbyLaunched) {
    dpx::PlayService* replaced = nullptr;
    if (!g_dp.lobby || g_dp.lobby->ConnectEx(0, &replaced) != dpx::kOk) return false;
    // ConnectEx hands over a play object that is already connected. The old one is released only
    // after that succeeded, so a failure leaves g_dp.play usable.
    g_dp.play->Release();
    g_dp.play = replaced;
  } else {
    const GameSetup* gs = game_Setup();
    char name[600];
    dp_FormatSessionName(name, sizeof name, gs ? gs->fileName : "", gs ? gs->playerName : "");
    dpx::SessionDesc d = HostDesc(name);
    if (g_dp.play->Open(&d, dpx::kOpenCreate) != dpx::kOk) return false;
  }
  g_dp.sessionOpen = true;
  return true;
}

bool dp_JoinSession(int32_t index) {
  if (!g_dp.available) return false;
  const SessionEntry* e = SessionAt(index);
  if (!e) return false;
  // The copy keeps the entry independent of the session list while the join runs.
  SessionEntry copy = *e;
  return dp_JoinSessionEntry(copy);
}

// Joins without a choice by the player: the lobby's session after a lobby launch, otherwise the
// first session a new search finds.
int32_t dp_ConnectToSession() {
  if (!g_dp.available) return 0;
  if (g_dp.lobbyLaunched) {
    dpx::PlayService* replaced = nullptr;
    if (!g_dp.lobby || g_dp.lobby->ConnectEx(0x80, &replaced) != dpx::kOk) return 0;
    g_dp.play->Release();
    g_dp.play = replaced;
    // Only the instance id of an entry is used for Open, which a lobby launch skips, so an empty
    // entry will do.
    SessionEntry none;
    return dp_JoinSessionEntry(none) ? 1 : 0;
  }
  dp_EnumSessions();
  const SessionEntry* e = SessionAt(0);
  if (!e) return 0;
  SessionEntry copy = *e;
  return dp_JoinSessionEntry(copy) ? 1 : 0;
}

void dp_UpdateSessionName(const char* gameFileName, int32_t kindCode, int32_t hostSide) {
  if (!g_dp.available || !g_dp.sessionOpen) return;
  const GameSetup* gs = game_Setup();
  char name[600];
  dp_FormatSessionName(name, sizeof name, gameFileName, gs ? gs->playerName : "");
  dpx::SessionDesc d = HostDesc(name);
  // Replaces the values HostDesc took from the set-up, so the caller can announce a kind and side
  // that are not stored there yet.
  d.user1 = uint32_t(kindCode);
  d.user2 = uint32_t(hostSide);
  g_dp.play->SetSessionDesc(&d, 0);
}

// Announces the session anew, closed to guests when the flag is 0. It does nothing while a client
// is present.
void dp_SetJoinable(int32_t flag) {
  if (!g_dp.available || !g_dp.sessionOpen || !net_ClientAbsent()) return;
  const GameSetup* gs = game_Setup();
  const GameRecord* game = game_Current();
  const char* operation = game ? game->op.name : nullptr;
  char name[600];
  dp_FormatSessionName(name, sizeof name, operation ? operation : (gs ? gs->fileName : ""), gs ? gs->playerName : "");
  dpx::SessionDesc d = HostDesc(name);
  if (!flag) d.flags |= dpx::kSessionJoinDisabled;
  g_dp.play->SetSessionDesc(&d, 0);
}

// Creates the local player, under the server flag for the host. It needs an open session, and its
// id is the sender in dp_Send.
bool dp_CreateOwnPlayer() {
  if (!g_dp.available || !g_dp.sessionOpen) return false;
  GameSetup* gs = game_Setup();
  // A lobby launch has already stored the player name from its settings, so the preference must
  // not overwrite it.
  if (!g_dp.lobbyLaunched && gs) {
    const char* pref = pref_GetText(kPrefPlayerName);
    std::snprintf(gs->playerName, sizeof gs->playerName, "%.*s", int(sizeof gs->playerName - 1), pref ? pref : "");
  }
  uint32_t flags = net_State()->serverRole ? dpx::kPlayerServer : 0;
  if (g_dp.play->CreatePlayer(&g_dp.ownId, gs ? gs->playerName : "", flags) != dpx::kOk) return false;
  g_dp.ownPlayerCreated = true;
  // The client counts as linked at once; the host waits for the create-player message of its
  // guest.
  if (!net_State()->serverRole) g_dp.clientPlayerFlag = true;
  return true;
}

bool dp_GetOwnAddresses(char* first, char* second) {
  if (!g_dp.available || !g_dp.ownPlayerCreated || !g_dp.lobby) return false;
  uint32_t size = 0;
  g_dp.play->GetPlayerAddress(g_dp.ownId, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  if (g_dp.play->GetPlayerAddress(g_dp.ownId, bytes.data(), &size) != dpx::kOk) return false;
  int found = 0;
  g_dp.lobby->EnumAddress(
      [](const dpx::Guid* type, uint32_t n, const void* data, void* ctx) {
        int& k = *static_cast<int*>(ctx);
        // Only the first two Internet address parts are kept, which is all the array has room for.
        // The length n limits the read, so the text needs no closing zero.
        if (k < 2 && type->d1 == dpx::kAddressInet.d1 && type->d2 == dpx::kAddressInet.d2 &&
            type->d3 == dpx::kAddressInet.d3) {
          std::snprintf(g_dp.addressParts[k], sizeof g_dp.addressParts[k], "%.*s", int(n),
                        static_cast<const char*>(data));
          ++k;
        }
        return true;
      },
      bytes.data(), size, &found);
  std::snprintf(first, 40, "%s", g_dp.addressParts[0]);
  std::snprintf(second, 40, "%s", g_dp.addressParts[1]);
  return true;
}

// Sends to the one peer: the host to its guest's player id, the client to the server player. True
// means accepted or still pending, not yet delivered.
bool dp_Send(const void* data, int32_t length, bool guaranteed) {
  if (!g_dp.play || !g_dp.sessionOpen || length <= 0) return false;
  bool server = net_State()->serverRole != 0;
  dpx::PlayerId to = server ? dpx::PlayerId(net_Peer()->playerId) : dpx::kServerPlayer;
  int32_t kind = net_State()->connectionKind;
  // Both choices ask for guaranteed delivery. What differs is that the first also returns without
  // waiting and without a completion message.
  uint32_t flags = (guaranteed || kind == kProviderTcpIp || kind == kProviderOwnProtocol)
                       ? (dpx::kSendGuaranteed | dpx::kSendAsync | dpx::kSendNoCompleteMessage)
                       : dpx::kSendGuaranteed;
  int32_t r = g_dp.play->SendEx(g_dp.ownId, to, flags, data, uint32_t(length), 0, 0, nullptr, nullptr);
  if (r == dpx::kOk || r == dpx::kPending) return true;
  // These errors mean the peer or the link is gone, so the loss is handled right here; callers
  // must expect screen and session state to change during a send.
  if (r == dpx::kErrConnectionLost || r == dpx::kErrInvalidPlayer || r == dpx::kFail) dp_ConnectionLost();
  return false;
}

// Delivers the next player message. System messages are used up inside the loop, so false means
// that nothing is waiting, the link was lost or no network session is open.
bool dp_Receive(void* buffer, int32_t* size) {
  if (!g_dp.play || !game_Setup() || game_Setup()->network != 1 || !g_dp.sessionOpen) return false;
  const uint32_t capacity = uint32_t(*size);
  for (;;) {
    dpx::PlayerId from = 0, to = 0;
    // Receive overwrites the length, so each turn starts from the full capacity again.
    uint32_t n = capacity;
    int32_t r = g_dp.play->Receive(&from, &to, dpx::kReceiveAll, buffer, &n);
    if (r != dpx::kOk) return false;
    if (from != dpx::kSystemSender) {
      *size = int32_t(n);
      return true;
    }
    uint32_t type = 0;
    if (n >= 4) std::memcpy(&type, buffer, 4);
    if (type == dpx::kSysCreatePlayer && n >= sizeof(dpx::SysPlayerMessage)) {
      dpx::SysPlayerMessage m;
      // The copy avoids reading a structure from a buffer that may not be aligned for it, and the
      // name is then closed with a zero before it is used as text.
      std::memcpy(&m, buffer, sizeof m);
      m.shortName[sizeof m.shortName - 1] = 0;
      if (net_State()->serverRole) {
        net_ConnectClient(int32_t(m.id));
        CopyOtherName(m.shortName);
      }
      g_dp.clientPlayerFlag = true;
    } else if (type == dpx::kSysDestroyPlayer || type == dpx::kSysSessionLost) {
      dp_ConnectionLost();
      return false;
    }
  }
}

// Drains the transport and dispatches in order of arrival. While net_TakesBattleState is 0, a
// unit-counts message starts the hold, and what follows it is held too, so the order survives.
bool dp_ReceiveLoop() {
  int32_t capacity = 10 * net_LargestServerMessage();
  static std::vector<uint8_t> buffer;
  buffer.resize(size_t(capacity));
  bool any = false;
  for (;;) {
    std::vector<uint8_t> msg;
    // Held messages go first once the units exist; reading the transport before the queue is empty
    // would let newer messages overtake them.
    if (!g_held.empty() && net_TakesBattleState()) {
      msg = std::move(g_held.front());
      g_held.pop_front();
    } else {
      // The bound is tested before a message is taken, so none is removed from the transport
      // without a place to hold it.
      if (g_held.size() >= kHeldMessages) return any;
      int32_t size = capacity;
      // System messages are handled on the way, so a lost link is noticed while messages are held.
      if (!dp_Receive(buffer.data(), &size)) return any;
      any = true;
      // A loss handled inside dp_Receive can raise this flag, after which the message must not
      // reach the handlers.
      if (sim_IsNetworkDropped()) return false;
      if (size <= 0) continue;
      // Each dispatch works on its own copy: handlers may run waits that receive again.
      msg.assign(buffer.begin(), buffer.begin() + size);
      // The battle's full state before this side made its units (its own set-up would overwrite
      // it): it and everything behind it wait until the units are made.
      const bool early = g_held.empty() && size >= 4 && le::U32(msg.data()) == SM_UNIT_COUNTS;
      if (!net_TakesBattleState() && (early || !g_held.empty())) {
        g_held.push_back(std::move(msg));
        continue;
      }
    }
    if (!net_DispatchServerMessage(msg.data(), int32_t(msg.size()))) return false;
  }
}

void dp_CloseSession() {
  g_held.clear();
  if (!g_dp.play) return;
  if (GameSetup* gs = game_Setup()) gs->network = 0;
  // When Close fails, the session flags and the link state stay as they are, though the set-up has
  // already left network play.
  if (g_dp.sessionOpen && g_dp.play->Close() != dpx::kOk) return;
  g_dp.ownPlayerCreated = g_dp.clientPlayerFlag = g_dp.sessionOpen = false;
  net_State()->linkState = kLinkDown;
}

// Handles a loss by situation: in battle it only raises the dropped flag; a host on the network or
// command screen stays there; otherwise the session is closed and the screen aborted.
void dp_ConnectionLost() {
  NetSessionState* st = net_State();
  const int32_t mode = scr_GetMode();
  const bool inBattle = sim_IsBattleActive() || mode == kModeEnterBattle;
  // In battle one loss can be reported repeatedly, for instance by each failing dp_Send. The value
  // 0xFF in ownPause marks it as handled, so sound and warning come once.
  if (inBattle) {
    if (st->ownPause == 0xFF) return;
    st->ownPause = 0xFF;
  }
  snd_Play(kSoundLinkLost, false);
  if (st->serverRole)
    net_MarkClientGone();
  else
    st->clientTransferState = 0;
  net_ResetTransfer();  // a transfer on either side ends with the link
  st->peerScreenMode = kModeNetwork;
  NetScreen::SetSetupReceived(0);
  // The host keeps its session open here, so another guest can join; the return also skips the
  // dropped flag, which would end the host's next waits.
  if (st->serverRole && (mode == kModeNetwork || mode == kModeCommand)) {
    if (chat_IsOpen()) chat_SetOpen(false);
    dlg_Warn(res_GetString(kLostText));
    if (mode == kModeNetwork) NetScreen::ClearReadyAndShow();
    if (g_dp.lobbyLaunched) app_Shutdown();
    return;
  }
  NetScreen::ResetState();
  sim_SetNetworkDropped(true);
  dlg_Warn(res_GetString(kLostText));
  // During a battle the session stays open and the mode is not aborted here; waiting loops see the
  // dropped flag instead.
  if (inBattle) return;
  dp_CloseSession();
  if (chat_IsOpen()) chat_SetOpen(false);
  scr_AbortMode();
  if (g_dp.lobbyLaunched) app_Shutdown();
}

void dp_RefuseClient(const char* reason) {
  if (!net_State()->serverRole) return;
  pf::hl_Log(std::string("net refused the guest: ") + (reason ? reason : ""));
  // The player must be removed first: dp_ConnectionLost marks the client as gone, after which
  // dp_DropClientPlayer would do nothing.
  dp_DropClientPlayer();
  dp_ConnectionLost();
}

void dp_DropClientPlayer() {
  if (net_State()->serverRole && g_dp.play && g_dp.sessionOpen && !net_ClientAbsent())
    g_dp.play->DestroyPlayer(dpx::PlayerId(net_Peer()->playerId));
}

void dp_Release() {
  g_dp.sessions.clear();
  g_dp.providers.clear();
  if (g_dp.play) {
    if (GameSetup* gs = game_Setup()) gs->network = 0;
    if (g_dp.sessionOpen && g_dp.play->Close() == dpx::kOk)
      g_dp.ownPlayerCreated = g_dp.clientPlayerFlag = g_dp.sessionOpen = false;
    // The play and lobby objects run code from the loaded library, so both are released before the
    // module is closed.
    g_dp.play->Release();
    g_dp.play = nullptr;
  }
  if (g_dp.lobby) g_dp.lobby->Release();
  g_dp.lobby = nullptr;
  if (g_dp.module) pf::ldr_Close(g_dp.module);
  g_dp.module = nullptr;
  g_dp.available = false;
  g_dp.lobbyLaunched = false;  // it belonged to the released objects
  g_dp.sessionOpen = g_dp.ownPlayerCreated = g_dp.clientPlayerFlag = false;
  std::memset(g_dp.addressParts, 0, sizeof g_dp.addressParts);
}

bool dp_IsLobbyLaunched() { return g_dp.lobbyLaunched; }
dpx::LobbyService* dp_GetLobby() { return g_dp.lobby; }

// Makes a new lobby object, which BuildTcpAddress also needs, and then reads launch settings if
// there are any. The module must be open already.
void dp_StartFromLobby() {
  if (g_dp.lobby) g_dp.lobby->Release();
  g_dp.lobby = nullptr;
  auto create = reinterpret_cast<dpx::LobbyCreateFn>(pf::ldr_EntryByOrdinal(g_dp.module, dpx::kOrdinalLobbyCreate));
  if (!create || create(nullptr, &g_dp.lobby, nullptr, nullptr, 0) != dpx::kOk) {
    g_dp.lobby = nullptr;
    return;
  }
  uint32_t size = 0;
  // A null buffer makes the call report the size needed. A lobby launch shows itself by the answer
  // that the buffer is too small.
  if (g_dp.lobby->GetConnectionSettings(0, nullptr, &size) != dpx::kErrBufferTooSmall) return;  // not lobbied
  // Room for the settings' own pointers to stay aligned.
  std::vector<uint64_t> buffer((size_t(size) + 7) / 8);
  auto* c = reinterpret_cast<dpx::LobbyConnection*>(buffer.data());
  if (size < sizeof *c || g_dp.lobby->GetConnectionSettings(0, c, &size) != dpx::kOk) return;
  if (c->session) {
    // The lobby's own session settings are replaced by the flags and the two-player limit that
    // HostDesc also uses, and written back before ConnectEx acts on them.
    c->session->flags = dpx::kSessionClientServer | dpx::kSessionKeepAlive;
    c->session->maxPlayers = 2;
  }
  net_State()->connectionKind = kProviderTcpIp;
  g_dp.lobby->SetConnectionSettings(0, 0, c);
  if (c->flags & dpx::kLobbyCreateSession)
    net_State()->serverRole = 1;
  else if (c->flags & dpx::kLobbyJoinSession)
    net_State()->serverRole = 0;
  else
    return;
  const char* name = c->player && c->player->shortName ? c->player->shortName : "";
  if (!*name) name = res_GetString(kDefaultNameText);
  if (GameSetup* gs = game_Setup())
    std::snprintf(gs->playerName, sizeof gs->playerName, "%.*s", int(sizeof gs->playerName - 1), name ? name : "");
  g_dp.lobbyLaunched = true;
  NetScreen::SetLobbyStart();
}
bool dp_SessionOpen() { return g_dp.sessionOpen; }
bool dp_OwnPlayerCreated() { return g_dp.ownPlayerCreated; }
bool dp_ClientPlayerFlag() { return g_dp.clientPlayerFlag; }
