// The play-session service stand-in over the socket library opened by name.
//
// Wire format of the session link (TCP), every frame: u32 payload length, u8 kind, u32 sender,
// u32 addressee (little-endian), then the payload. The session search: a request datagram
// "QVDS", version 1, the application id and optionally the u16 port the searcher reads answers on;
// the host answers to the sender, with "QVDR" and the session's values (see WriteReply), or, for a
// search that came through the bridge (shown from the search port), to the searcher's address at
// the port it names. The searcher takes answers from a host's search port only. A service thread reads the sockets, answers searches, sends
// keep-alives and turns a closed or silent link into system messages; the caller's thread sends
// and takes received messages from the queue.
//
// Keep-alives go both on the link and as datagrams ("QVDK" and the receiver's u32 token, to the
// port each side names in its kAlivePort frame), so that a link whose stream waits on resent
// segments is still heard: only silence on both counts. A peer that closes its link is noticed at
// once.
#include "platform/dplay/dplay.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/loader/loader.h"
#include "platform/winsock/ws_api.h"

namespace dpx {

// Finds, hosts and joins game sessions and carries messages between a host and its clients. A
// caller initializes a connection, searches for sessions if it means to join, opens one, makes its
// player, then sends and receives. Opening starts a service thread whose Run loop accepts and
// reads links, turns frames into state changes or queued messages, and drops dead links. That
// thread and the caller share the session state under one mutex, and a condition variable wakes
// callers waiting for the host's answer. The lobby object drives the same play object from
// process-wide launch settings under their own mutex.
bool SameGuid(const Guid& a, const Guid& b) {
  return a.d1 == b.d1 && a.d2 == b.d2 && a.d3 == b.d3 && std::memcmp(a.d4, b.d4, 8) == 0;
}

namespace {
using Clock = std::chrono::steady_clock;
using ws::Socket;

// ---- little-endian field codec ----
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  // Lowest byte first whatever the host's byte order: 0x0100 goes out as 00 01 00 00.
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
// The top byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by
// 24 does not fit a signed int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void PutGuid(std::vector<uint8_t>& v, const Guid& g) {
  Put32(v, g.d1);
  Put16(v, g.d2);
  Put16(v, g.d3);
  v.insert(v.end(), g.d4, g.d4 + 8);
}
Guid GetGuid(const uint8_t* p) {
  Guid g;
  g.d1 = Get32(p);
  g.d2 = Get16(p + 4);
  g.d3 = Get16(p + 6);
  std::memcpy(g.d4, p + 8, 8);
  return g;
}

// ---- compound addresses: the whole size (u32), then per element its type (16), its size (u32)
// and its bytes; a provider element's Guid is written field by field ----
std::vector<uint8_t> EncodeAddress(const AddressElement* e, uint32_t count) {
  // The first four bytes are reserved for the whole size, which is known only after the last
  // element. A provider element alone gives 4 + 20 + 16 = 40 bytes; adding a host element that
  // holds just a terminating zero gives 40 + 20 + 1 = 61.
  std::vector<uint8_t> v;
  Put32(v, 0);
  for (uint32_t i = 0; i < count; ++i) {
    PutGuid(v, e[i].type);
    Put32(v, e[i].size);
    const auto* d = static_cast<const uint8_t*>(e[i].data);
    if (SameGuid(e[i].type, kAddressProvider) && e[i].size == 16)
      PutGuid(v, *static_cast<const Guid*>(e[i].data));
    else if (e[i].size)
      v.insert(v.end(), d, d + e[i].size);
  }
  uint32_t total = uint32_t(v.size());
  std::memcpy(v.data(), &total, 4);  // little-endian host
  return v;
}
// Walks the elements of an address of at most limit bytes; false when they are not whole.
template <typename F>
bool WalkAddress(const void* address, uint32_t limit, F&& each) {
  const auto* p = static_cast<const uint8_t*>(address);
  if (!p || limit < 4) return false;
  uint32_t size = Get32(p);
  // The size an address states about itself may be smaller than limit, and then the rest is
  // ignored, but it may not be larger. The smallest address is the size field alone, which has no
  // elements and counts as whole.
  if (size < 4 || size > limit) return false;
  uint32_t at = 4;
  while (at < size) {
    if (size - at < 20) return false;
    Guid type = GetGuid(p + at);
    uint32_t n = Get32(p + at + 16);
    // Compared by subtraction, as at + 20 + n could wrap round for a huge n. The check before it
    // ensures that size - at - 20 is not negative.
    if (n > size - at - 20) return false;
    // A visitor that returns false ends the walk early, and this still counts as success. Elements
    // behind the stopping point are then not checked, so a true result does not prove the whole
    // address well formed.
    if (!each(type, n, p + at + 20)) return true;
    at += 20 + n;
  }
  return true;
}

constexpr char kProviderNameTcp[] = "TCP/IP";
constexpr char kProviderNameIpx[] = "IPX";

// Frame kinds of the session link.
enum Kind : uint8_t {
  kJoin = 1,        // client: instance id
  kJoined = 2,      // host: server player's name
  kRefused = 3,     // host
  kNewPlayer = 4,   // client: its short name
  kPlayerMade = 5,  // host: addressee = the new player's id
  kData = 6,        // application message
  kKeepAlive = 7,
  kServerName = 8,  // host: its server player's name, once made
  kAlivePort = 9,   // both: u16 datagram port, u32 token the keep-alive datagrams must carry
};
// Payload length 4, kind 1, sender 4 and addressee 4 bytes. ReadLink finds the fields at offsets
// 0, 4, 5 and 9.
constexpr size_t kFrameHead = 13;
// SendEx refuses more than this and ReadLink drops a link that announces more, so both ends must
// agree on the value.
constexpr uint32_t kMaxPayload = 1u << 20;
// A lossy link resends a lost opening segment after 1, 3, 7 and 15 s, and once one was lost its
// first data after 3 and 9 s: the waits leave room for several tries.
constexpr int kConnectMs = 16000;
// Bounds two waits of the caller's thread: for the answer to a join, and for the id of a newly
// made player. The second retry at 9 s leaves 3 s for the answer to arrive.
constexpr int kReplyMs = 12000;
// A link's keep-alive datagrams can come only once its stream has carried the port frames, which
// may wait on such resent segments: until the first one comes, for at most this many silence
// limits, the waits of the join bound the link rather than the silence limit.
constexpr int kOpeningSilences = 4;
constexpr char kAliveTag[4] = {'Q', 'V', 'D', 'K'};
// A connection must make its player this soon, and one address may hold only so many connections
// that have not: idle connections never fill the session's table.
constexpr int kMakePlayerMs = 20000;
constexpr size_t kWaitingPerAddress = 4;
constexpr uint32_t kDefaultSearchMs = 600;
constexpr uint16_t kBridgePortNumber = 3668;  // the LAN bridge's port on the loopback

struct Message {
  PlayerId from, to;
  std::vector<uint8_t> data;
};

// One TCP connection. A host has one for each connected client and a client has a single one, to
// the host. On the host a link goes through three stages: connected, joined once the session's
// instance id was accepted, and then made, when id becomes nonzero.
struct Link {
  Socket s = ws::kInvalidSocket;
  PlayerId id = 0;  // the player on the other end, 0 until made
  std::string name;
  bool joined = false;
  // Bytes received but not yet handled: at most the start of one frame is left here between reads.
  std::vector<uint8_t> in;
  Clock::time_point opened;      // when the connection was made
  Clock::time_point heard;       // last bytes on the link
  Clock::time_point aliveHeard;  // last keep-alive datagram
  bool aliveEver = false;        // a keep-alive datagram has come
  uint32_t peerAddr = 0;         // network order
  uint32_t token = 0;            // what the peer's keep-alive datagrams carry
  uint32_t peerToken = 0;        // what this side's carry
  uint16_t peerAlivePort = 0;    // host order; 0 until the peer named it
};

// One host's answer to a search. Join needs the address and port kept here, which the description
// given to the caller's callback does not contain.
struct Found {
  Guid instance, application;
  uint32_t flags, maxPlayers, currentPlayers, user[4];
  uint16_t port;
  uint32_t addr;  // network order
  std::string name;
};

// The play object. Its public methods run on the caller's thread, while Run and the handlers it
// calls run on thread_. The private helpers that touch links, players or the queue don't lock for
// themselves: they expect m_ to be held already.
class Play final : public PlayService {
 public:
  // There is no reference count, so a single call destroys the object. Close must come first,
  // because it ends the thread and closes the sockets through the library that is shut down and
  // unloaded next.
  void Release() override {
    Close();
    if (api_.module) {
      api_.WSACleanup();
      ws::api_Close(api_);
    }
    delete this;
  }

  // Offers TCP/IP with an empty host element, then IPX with its provider element alone. The
  // address bytes live only during the callback, so a caller must copy the ones it wants for
  // InitializeConnection. A callback that returns false after the first offer skips the second.
  int32_t EnumConnections(const Guid*, ConnectionCallback callback, void* context, uint32_t) override {
    if (!callback) return kErrInvalidParams;
    const char empty = 0;
    AddressElement tcp[2] = {{kAddressProvider, 16, &kProviderTcpIp}, {kAddressInet, 1, &empty}};
    AddressElement ipx[1] = {{kAddressProvider, 16, &kProviderIpx}};
    auto t = EncodeAddress(tcp, 2);
    if (!callback(&kProviderTcpIp, t.data(), uint32_t(t.size()), kProviderNameTcp, 0, context)) return kOk;
    auto x = EncodeAddress(ipx, 1);
    callback(&kProviderIpx, x.data(), uint32_t(x.size()), kProviderNameIpx, 0, context);
    return kOk;
  }

  // Picks the provider and the optional host name from a compound address. An address without a
  // provider element is an invalid parameter, while one with an unknown provider is reported as
  // unavailable. The object counts as initialized only after every check has passed, so a failed
  // call may be repeated with another address.
  int32_t InitializeConnection(const void* connection, uint32_t) override {
    if (initialized_) return kErrAlreadyInitialized;
    if (!connection) return kErrInvalidParams;
    // The connection is a compound address, which carries its own size (at most 4 KiB here).
    int provider = -1;
    bool known = true;
    std::string host;
    bool whole = WalkAddress(connection, 4096, [&](const Guid& type, uint32_t n, const uint8_t* d) {
      if (SameGuid(type, kAddressProvider) && n == 16) {
        Guid g = GetGuid(d);
        provider = SameGuid(g, kProviderTcpIp) ? 0 : SameGuid(g, kProviderIpx) ? 1 : -1;
        known = provider >= 0;
      } else if (SameGuid(type, kAddressInet)) {
        host.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), n));
      }
      return true;
    });
    if (!whole) return kErrInvalidParams;
    if (!known) return kErrUnavailable;
    if (provider < 0) return kErrInvalidParams;
    // The library stays loaded when a later step fails, and a repeated call then reuses it.
    // WSAStartup is so called once for each load, matching the one WSACleanup in Release.
    if (!api_.module) {
      if (!ws::api_Open(api_, "wsock32.dll")) return kErrUnavailable;
      ws::WsaData data{};
      if (api_.WSAStartup(ws::MakeWord(1, 1), &data) != 0) {
        ws::api_Close(api_);
        return kErrUnavailable;
      }
    }
    // The provider is usable when the socket library offers its datagram sockets.
    Socket probe = MakeSocket(provider, false);
    if (probe == ws::kInvalidSocket) return kErrUnavailable;
    api_.closesocket(probe);
    provider_ = provider;
    host_ = host;
    initialized_ = true;
    return kOk;
  }

  // Sends search datagrams until the time is up, collects the answers and only then calls back,
  // once for each session and a last time with a null description and kEnumTimedOut. It blocks for
  // the full timeout even when answers come at once. A callback that returns false ends the
  // listing, and the closing call is then left out.
  int32_t EnumSessions(const SessionDesc* desc, uint32_t timeoutMs, SessionCallback callback, void* context,
                       uint32_t flags) override {
    if (!initialized_) return kErrUninitialized;
    if (!desc || !callback) return kErrInvalidParams;
    if (!timeoutMs) timeoutMs = kDefaultSearchMs;
    Socket s = MakeSocket(provider_, false);
    if (s == ws::kInvalidSocket) return kErrUnavailable;
    int32_t one = 1;
    api_.setsockopt(s, ws::kSolSocket, ws::kSoBroadcast, reinterpret_cast<const char*>(&one), 4);
    if (!Bind(s, 0)) {
      api_.closesocket(s);
      return kErrUnavailable;
    }
    std::vector<uint8_t> request = {'Q', 'V', 'D', 'S', 1};
    PutGuid(request, desc->application);
    ws::SockAddr bound{};
    int32_t boundLen = sizeof bound;
    // The request becomes 4 + 1 + 16 + 2 = 23 bytes, one of the two lengths AnswerSearch accepts.
    // Port 0 means that no answer port is named.
    Put16(request, api_.getsockname(s, &bound, &boundLen) == 0 ? PortOf(bound) : 0);
    uint32_t target = TargetAddress();
    std::vector<Found> found;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto resend = Clock::now();
    uint8_t buf[1024];
    while (Clock::now() < deadline) {
      if (Clock::now() >= resend) {
        SendTo(s, request.data(), int32_t(request.size()), target, SearchPort());
        // About three requests fit in one search, in case a datagram is lost. With the default 600
        // ms the gap is 201 ms, so they leave at about 0, 201 and 402 ms.
        resend = Clock::now() + std::chrono::milliseconds(timeoutMs / 3 + 1);
      }
      // The short wait lets the loop look at the deadline and the resend time about every 20 ms
      // when nothing arrives.
      if (!ws::api_WaitReadable(api_, s, 20)) continue;
      ws::SockAddr from{};
      int32_t fromLen = sizeof from;
      int32_t n = api_.recvfrom(s, reinterpret_cast<char*>(buf), sizeof buf, 0, &from, &fromLen);
      Found f;
      if (n <= 0 || !ReadReply(buf, n, f)) continue;
      f.addr = AddrOf(from);
      // An answer counts only from a host's own search port: one that came round through the bridge
      // shows whatever address a group member wrote into it.
      if (PortOf(from) != SearchPort()) continue;
      if (!SameGuid(f.application, desc->application)) continue;
      bool seen = false;
      // A host answers each repeated request, so its session is listed once by instance id. The
      // first answer is the one kept, with its player count at that time.
      for (auto& g : found) seen |= SameGuid(g.instance, f.instance);
      if (!seen) found.push_back(f);
    }
    api_.closesocket(s);
    {
      // Join looks sessions up in this list, so only a session from the latest search can be
      // joined. It is stored before the callbacks run and includes sessions that the flags below
      // hide from the caller.
      std::lock_guard lock(m_);
      found_ = found;
    }
    for (auto& f : found) {
      // With kEnumAvailable, sessions closed to joining or already full are passed over: at a
      // maximum of 2, a session with 2 players is not shown.
      if ((flags & kEnumAvailable) && ((f.flags & kSessionJoinDisabled) || f.currentPlayers >= f.maxPlayers)) continue;
      SessionDesc d{};
      d.size = sizeof d;
      d.flags = f.flags;
      d.instance = f.instance;
      d.application = f.application;
      d.maxPlayers = f.maxPlayers;
      d.currentPlayers = f.currentPlayers;
      // Points into the local list, so the name is valid only until this method returns; a caller
      // that keeps the description must copy the text.
      d.name = f.name.c_str();
      d.user1 = f.user[0], d.user2 = f.user[1], d.user3 = f.user[2], d.user4 = f.user[3];
      uint32_t t = timeoutMs;
      if (!callback(&d, &t, 0, context)) return kOk;
    }
    uint32_t t = timeoutMs;
    callback(nullptr, &t, kEnumTimedOut, context);
    return kOk;
  }

  // Hosts or joins by flag, and creating wins when both flags are given. The silence limits are
  // read first because the service thread, started by either branch, uses them. A second Open
  // needs a Close in between, even after the session was lost, as open_ stays set until then.
  int32_t Open(const SessionDesc* desc, uint32_t flags) override {
    if (!initialized_) return kErrUninitialized;
    if (!desc) return kErrInvalidParams;
    if (open_) return kErrAlreadyInitialized;
    ReadSilence();
    if (flags & kOpenCreate) return Create(*desc);
    if (flags & kOpenJoin) return Join(*desc);
    return kErrInvalidParams;
  }

  int32_t Close() override {
    stop_ = true;
    // The thread is joined before m_ is taken: Run needs that mutex to finish its round, so
    // joining while holding it would never end. stop_ is then cleared so that the next session's
    // thread can run.
    if (thread_.joinable()) thread_.join();
    stop_ = false;
    std::lock_guard lock(m_);
    for (auto& l : links_) api_.closesocket(l.s);
    links_.clear();
    if (listen_ != ws::kInvalidSocket) api_.closesocket(listen_);
    if (search_ != ws::kInvalidSocket) api_.closesocket(search_);
    if (alive_ != ws::kInvalidSocket) api_.closesocket(alive_);
    listen_ = search_ = alive_ = ws::kInvalidSocket;
    // Messages not yet received are dropped with the session. The provider, the host name and the
    // last search's results stay, so the object can open another session without a new
    // InitializeConnection.
    queue_.clear();
    open_ = hosting_ = lost_ = ownMade_ = false;
    ownId_ = 0;
    serverName_.clear();
    return kOk;
  }

  int32_t SetSessionDesc(const SessionDesc* desc, uint32_t) override {
    if (!desc) return kErrInvalidParams;
    std::lock_guard lock(m_);
    if (!open_ || !hosting_) return kErrNoSession;
    // Only the flags, the player limit and the four user values are taken over. The instance and
    // application ids stay, as searchers and joining clients identify the session by them. A lower
    // limit affects later joins and removes no one.
    desc_.flags = desc->flags;
    desc_.maxPlayers = desc->maxPlayers;
    desc_.user1 = desc->user1, desc_.user2 = desc->user2, desc_.user3 = desc->user3, desc_.user4 = desc->user4;
    name_ = desc->name ? desc->name : "";
    return kOk;
  }

  // A host makes its own player at once and may have only one. A client asks the host and blocks
  // until the service thread has read the answer, the link is lost or kReplyMs has passed.
  int32_t CreatePlayer(PlayerId* id, const char* shortName, uint32_t flags) override {
    if (!id) return kErrInvalidParams;
    std::unique_lock lock(m_);
    if (!open_) return kErrNoSession;
    std::string name = Bounded(shortName ? shortName : "");
    if (hosting_) {
      if (ownMade_) return kErrInvalidParams;
      // The server player has a fixed id and any other takes the next number from the counter that
      // also serves clients, which keeps ids distinct within a session.
      ownId_ = (flags & kPlayerServer) ? kServerPlayer : nextId_++;
      ownName_ = name;
      ownMade_ = true;
      // Clients that joined before this player existed were greeted without its name, so they get
      // it now. Those that join later receive it in the kJoined frame.
      for (auto& l : links_)
        if (l.joined) WriteFrame(l, kServerName, kServerPlayer, 0, name.data(), uint32_t(name.size()));
      *id = ownId_;
      return kOk;
    }
    if (lost_ || links_.empty()) return kErrConnectionLost;
    if (!WriteFrame(links_[0], kNewPlayer, 0, kServerPlayer, name.data(), uint32_t(name.size())))
      return kErrConnectionLost;
    ownName_ = name;
    // Waiting releases m_, without which the service thread could not handle the kPlayerMade frame
    // that sets ownId_ and ownMade_. LoseLink also wakes this wait, so a broken link ends it
    // before the timeout.
    if (!cv_.wait_for(lock, std::chrono::milliseconds(kReplyMs), [&] { return ownMade_ || lost_; }) || !ownMade_)
      return kErrConnectionLost;
    *id = ownId_;
    return kOk;
  }

  // For a host, to remove a client's player by closing its link. It does not go through LoseLink,
  // so no kSysDestroyPlayer message is queued for the host; the removed client sees its link close
  // and reports a lost session. The host's own player has no link and gives kErrInvalidPlayer.
  int32_t DestroyPlayer(PlayerId id) override {
    std::lock_guard lock(m_);
    if (!open_ || !hosting_) return kErrNoSession;
    for (size_t i = 0; i < links_.size(); ++i)
      if (links_[i].id && links_[i].id == id) {
        api_.closesocket(links_[i].s);
        links_.erase(links_.begin() + long(i));
        return kOk;
      }
    return kErrInvalidPlayer;
  }

  // A host knows its own player and those of its links, while a client knows only itself and the
  // server player. The size includes the terminating zero: the name Ann needs 4, and a smaller or
  // null buffer gets that number back with kErrBufferTooSmall.
  int32_t GetPlayerName(PlayerId id, char* shortName, uint32_t* size) override {
    if (!size) return kErrInvalidParams;
    std::lock_guard lock(m_);
    const std::string* name = nullptr;
    if (ownMade_ && id == ownId_)
      name = &ownName_;
    else if (!hosting_ && open_ && id == kServerPlayer)
      name = &serverName_;
    else
      for (auto& l : links_)
        if (l.id && l.id == id) name = &l.name;
    if (!name) return kErrInvalidPlayer;
    uint32_t need = uint32_t(name->size() + 1);
    if (!shortName || *size < need) {
      *size = need;
      return kErrBufferTooSmall;
    }
    std::memcpy(shortName, name->c_str(), need);
    *size = need;
    return kOk;
  }

  // Builds a compound address of the provider and one host element for each address text. The
  // caller's own player may have up to four texts, one for each local address, or none when the
  // host name can't be looked up; another player has the one address its link is connected to.
  int32_t GetPlayerAddress(PlayerId id, void* data, uint32_t* size) override {
    if (!size) return kErrInvalidParams;
    std::vector<std::string> texts;
    {
      std::lock_guard lock(m_);
      if (!open_) return kErrNoSession;
      if (ownMade_ && id == ownId_) {
        texts = OwnAddresses();
      } else {
        bool known = false;
        // A client's link never gets an id, so the server player is matched by its fixed id
        // instead. The test for a nonzero id keeps id 0 from matching a connection that has made
        // no player yet.
        for (auto& l : links_)
          if ((l.id && l.id == id) || (!hosting_ && id == kServerPlayer)) {
            texts.push_back(Dotted(l.peerAddr));
            known = true;
            break;
          }
        if (!known) return kErrInvalidPlayer;
      }
    }
    const Guid& provider = provider_ == 1 ? kProviderIpx : kProviderTcpIp;
    std::vector<AddressElement> el = {{kAddressProvider, 16, &provider}};
    // The elements only point at the texts, which must stay unchanged until EncodeAddress has
    // copied them. The extra 1 includes the terminating zero.
    for (auto& t : texts) el.push_back({kAddressInet, uint32_t(t.size() + 1), t.c_str()});
    auto bytes = EncodeAddress(el.data(), uint32_t(el.size()));
    if (!data || *size < bytes.size()) {
      *size = uint32_t(bytes.size());
      return kErrBufferTooSmall;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    *size = uint32_t(bytes.size());
    return kOk;
  }

  // Writes one kData frame on the caller's thread. A host must name a player that has a link. A
  // client's message goes to the host whatever the addressee, which is merely carried in the
  // frame.
  int32_t SendEx(PlayerId from, PlayerId to, uint32_t, const void* data, uint32_t size, uint32_t, uint32_t, void*,
                 uint32_t*) override {
    if ((!data && size) || size > kMaxPayload) return kErrInvalidParams;
    std::lock_guard lock(m_);
    if (!open_) return kErrNoSession;
    if (lost_) return kErrConnectionLost;
    Link* link = nullptr;
    if (hosting_) {
      for (auto& l : links_)
        if (l.id && l.id == to) link = &l;
      if (!link) return kErrInvalidPlayer;
    } else {
      if (links_.empty()) return kErrConnectionLost;
      link = &links_[0];
    }
    if (!WriteFrame(*link, kData, from, to, data, size)) {
      // The link's index is recovered from its position in links_. LoseLink erases the element, so
      // link must not be used after this call.
      LoseLink(size_t(link - links_.data()));
      return kErrConnectionLost;
    }
    return kOk;
  }

  // Takes the oldest message, be it from a player or from the system, and never waits. From and to
  // are written only on success.
  int32_t Receive(PlayerId* from, PlayerId* to, uint32_t, void* data, uint32_t* size) override {
    if (!size) return kErrInvalidParams;
    std::lock_guard lock(m_);
    if (queue_.empty()) return kErrNoMessages;
    Message msg = std::move(queue_.front());
    // The message leaves the queue before the buffer is checked. A call with a null or short
    // buffer, even one made just to learn the size, therefore uses the message up.
    queue_.pop_front();
    if (!data || msg.data.size() > *size) {
      *size = uint32_t(msg.data.size());
      return kErrBufferTooSmall;  // discarded: a message never blocks the ones behind it
    }
    if (!msg.data.empty()) std::memcpy(data, msg.data.data(), msg.data.size());
    *size = uint32_t(msg.data.size());
    if (from) *from = msg.from;
    if (to) *to = msg.to;
    return kOk;
  }

 private:
  // ---- sockets through the loaded library ----
  Socket MakeSocket(int provider, bool stream) {
    // IPX sockets carry only the searches; links are TCP with either provider.
    if (provider == 1 && !stream) return api_.socket(ws::kAfIpx, ws::kSockDgram, ws::kNsProtoIpx);
    // The IPX provider's session link is a stream to the address carried in the node number.
    return stream ? api_.socket(ws::kAfInet, ws::kSockStream, ws::kIpProtoTcp)
                  : api_.socket(ws::kAfInet, ws::kSockDgram, ws::kIpProtoUdp);
  }
  bool Ipx(bool stream) const { return provider_ == 1 && !stream; }
  // An address of the provider's family; addr in network order, port in host order.
  int32_t MakeAddr(bool stream, uint32_t addr, uint16_t port, ws::SockAddr& out) {
    // Hides the family from the callers. For IPX the four address bytes sit in the last four of
    // the six node bytes, where AddrOf reads them back, and a broadcast fills all six with 0xFF.
    // The socket number is stored unswapped and PortOf returns it unswapped, so the two must
    // change together.
    std::memset(&out, 0, sizeof out);
    if (Ipx(stream)) {
      ws::SockAddrIpx x{};
      x.family = ws::kAfIpx;
      if (addr == ws::kInaddrBroadcast)
        std::memset(x.nodenum, 0xFF, 6);
      else
        std::memcpy(x.nodenum + 2, &addr, 4);
      x.socket = port;
      std::memcpy(&out, &x, sizeof x);
      return int32_t(sizeof x);
    }
    ws::SockAddrIn in{};
    in.family = ws::kAfInet;
    in.port = api_.htons(port);
    in.addr = addr;
    std::memcpy(&out, &in, sizeof in);
    return int32_t(sizeof in);
  }
  uint32_t AddrOf(const ws::SockAddr& a) {
    if (a.family == ws::kAfIpx) {
      ws::SockAddrIpx x;
      std::memcpy(&x, &a, sizeof x);
      uint32_t v;
      std::memcpy(&v, x.nodenum + 2, 4);
      return v;
    }
    ws::SockAddrIn in;
    std::memcpy(&in, &a, sizeof in);
    return in.addr;
  }
  uint16_t PortOf(const ws::SockAddr& a) {
    if (a.family == ws::kAfIpx) {
      ws::SockAddrIpx x;
      std::memcpy(&x, &a, sizeof x);
      return x.socket;
    }
    ws::SockAddrIn in;
    std::memcpy(&in, &a, sizeof in);
    return api_.ntohs(in.port);
  }
  bool Bind(Socket s, uint16_t port, bool stream = false) {
    ws::SockAddr a;
    int32_t n = MakeAddr(stream, ws::kInaddrAny, port, a);
    return api_.bind(s, &a, n) == 0;
  }
  void SendTo(Socket s, const void* data, int32_t n, uint32_t addr, uint16_t port) {
    ws::SockAddr a;
    int32_t len = MakeAddr(false, addr, port, a);
    api_.sendto(s, static_cast<const char*>(data), n, 0, &a, len);
  }
  std::string Dotted(uint32_t addr) {
    const char* t = api_.inet_ntoa(addr);
    return t ? t : "";
  }
  // Where a search goes: the typed host address, else everyone.
  uint32_t TargetAddress() {
    // Yields an address in network order. Text that inet_addr can't read is looked up as a host
    // name, and if that fails too the result stays kInaddrNone.
    if (host_.empty()) return ws::kInaddrBroadcast;
    uint32_t a = api_.inet_addr(host_.c_str());
    if (a != ws::kInaddrNone) return a;
    ws::HostEnt* he = api_.gethostbyname(host_.c_str());
    if (he && he->addr_list && he->addr_list[0]) std::memcpy(&a, he->addr_list[0], 4);
    return a;
  }
  std::vector<std::string> OwnAddresses() {
    std::vector<std::string> out;
    char name[256] = {};
    if (api_.gethostname(name, sizeof name - 1) != 0) return out;
    ws::HostEnt* he = api_.gethostbyname(name);
    for (int i = 0; he && he->addr_list && he->addr_list[i] && i < 4; ++i) {
      uint32_t a;
      std::memcpy(&a, he->addr_list[i], 4);
      out.push_back(Dotted(a));
    }
    return out;
  }
  // Cuts a name so that it fits shortName with its terminating zero. QueueSystem copies names into
  // that array with no check of its own, so every name stored in a link must pass through here.
  static std::string Bounded(const char* s) {
    return std::string(s, strnlen(s, sizeof(SysPlayerMessage::shortName) - 1));
  }

  void ReadSilence() {
    silenceMs_ = kSilenceMs;
    if (const char* v = std::getenv("QV5_DPLAY_TIMEOUT_MS")) {
      int n = std::atoi(v);
      if (n >= 100 && n <= 600000) silenceMs_ = n;
    }
    // At least four keep-alives fall within one silence limit, so a few may be late without ending
    // the link: a limit of 1000 ms gives a gap of at most 250 ms.
    keepAliveMs_ = silenceMs_ / 4 < kKeepAliveMs ? silenceMs_ / 4 : kKeepAliveMs;
  }

  // ---- hosting ----
  int32_t Create(const SessionDesc& desc) {
    // Both sockets stay in locals until everything has worked, so a failure closes them and leaves
    // the object as it was. Links use any free port, and searches use the fixed one that searchers
    // know.
    Socket ls = MakeSocket(provider_, true);
    Socket ss = MakeSocket(provider_, false);
    bool ok = ls != ws::kInvalidSocket && ss != ws::kInvalidSocket && Bind(ls, 0, true) && api_.listen(ls, 4) == 0 &&
              Bind(ss, SearchPort());
    ws::SockAddr a{};
    int32_t alen = sizeof a;
    // The system chose the listening port, so it must be asked for; WriteReply announces it to
    // searchers.
    ok = ok && api_.getsockname(ls, &a, &alen) == 0;
    if (!ok) {
      if (ls != ws::kInvalidSocket) api_.closesocket(ls);
      if (ss != ws::kInvalidSocket) api_.closesocket(ss);
      return kErrUnavailable;
    }
    std::lock_guard lock(m_);
    listen_ = ls;
    search_ = ss;
    listenPort_ = PortOf(a);
    desc_ = desc;
    desc_.size = sizeof desc_;
    // A copy, since the caller's pointer need not outlive the call. Answers to searches take the
    // name from here and not from desc_.
    name_ = desc.name ? desc.name : "";
    // Each hosted session gets a new random instance id in place of whatever the caller passed.
    // Clients must send it back in their join frame.
    std::random_device rd;
    desc_.instance.d1 = rd();
    desc_.instance.d2 = uint16_t(rd());
    desc_.instance.d3 = uint16_t(rd());
    for (auto& b : desc_.instance.d4) b = uint8_t(rd());
    hosting_ = open_ = true;
    nextId_ = 0x100;
    OpenAliveSocket();
    // The thread starts last, when sockets, ids and flags are in place. It stops at m_ until this
    // method returns and releases the lock.
    thread_ = std::thread([this] { Run(); });
    return kOk;
  }

  void WriteReply(std::vector<uint8_t>& v) {
    v = {'Q', 'V', 'D', 'R'};
    PutGuid(v, desc_.instance);
    PutGuid(v, desc_.application);
    Put32(v, desc_.flags);
    Put32(v, desc_.maxPlayers);
    Put32(v, CurrentPlayers());
    Put32(v, desc_.user1);
    Put32(v, desc_.user2);
    Put32(v, desc_.user3);
    Put32(v, desc_.user4);
    Put16(v, listenPort_);
    // A name is cut at 255 bytes, which limits an answer to 66 + 255 + 1 = 322 bytes, well within
    // the searcher's 1024-byte buffer.
    std::string n = name_.substr(0, 255);
    v.insert(v.end(), n.begin(), n.end());
    v.push_back(0);
  }
  static bool ReadReply(const uint8_t* p, int32_t n, Found& f) {
    constexpr int32_t kFixed = 4 + 16 + 16 + 4 * 7 + 2;
    // The fixed part is 66 bytes, so the shortest answer, with an empty name, is 67. The last byte
    // must be zero, as the name is read as a C string straight from the buffer. The offsets below
    // follow the order in which WriteReply writes.
    if (n < kFixed + 1 || std::memcmp(p, "QVDR", 4) != 0 || p[n - 1] != 0) return false;
    f.instance = GetGuid(p + 4);
    f.application = GetGuid(p + 20);
    f.flags = Get32(p + 36);
    f.maxPlayers = Get32(p + 40);
    f.currentPlayers = Get32(p + 44);
    for (int i = 0; i < 4; ++i) f.user[i] = Get32(p + 48 + 4 * i);
    f.port = Get16(p + 64);
    f.name = reinterpret_cast<const char*>(p + kFixed);
    return true;
  }
  // The host's own player, if made, plus the links with an id. Connections that have joined but
  // made no player are counted by JoinedWithoutPlayer.
  uint32_t CurrentPlayers() const {
    uint32_t n = ownMade_ ? 1 : 0;
    for (auto& l : links_) n += l.id ? 1 : 0;
    return n;
  }

  // ---- joining ----
  int32_t Join(const SessionDesc& desc) {
    // Connects to a session from the last search, sends the join request and waits for the host's
    // answer. Before the link exists a failure just closes the socket; after that, Close undoes
    // everything, including the thread.
    Found target{};
    bool known = false;
    {
      std::lock_guard lock(m_);
      for (auto& f : found_)
        if (SameGuid(f.instance, desc.instance)) target = f, known = true;
    }
    if (!known) return kErrNoSession;
    Socket s = MakeSocket(provider_, true);
    if (s == ws::kInvalidSocket) return kErrUnavailable;
    // Done without holding m_, as it may take up to kConnectMs.
    if (!ConnectWithin(s, target.addr, target.port)) {
      api_.closesocket(s);
      return kErrNoSession;
    }
    int32_t one = 1;
    api_.setsockopt(s, ws::kIpProtoTcp, ws::kTcpNoDelay, reinterpret_cast<const char*>(&one), 4);
    std::unique_lock lock(m_);
    Link l;
    l.s = s;
    l.opened = l.heard = l.aliveHeard = Clock::now();
    l.peerAddr = target.addr;
    l.token = NewToken();
    links_.push_back(std::move(l));
    std::vector<uint8_t> g;
    PutGuid(g, desc.instance);
    hosting_ = false;
    open_ = true;
    joinAnswer_ = 0;
    OpenAliveSocket();
    // The join frame must come before the port frame: the host drops a link that names its
    // keep-alive port before it has joined.
    WriteFrame(links_[0], kJoin, 0, kServerPlayer, g.data(), uint32_t(g.size()));
    SendAlivePort(links_[0]);
    thread_ = std::thread([this] { Run(); });
    cv_.wait_for(lock, std::chrono::milliseconds(kReplyMs), [&] { return joinAnswer_ != 0 || lost_; });
    // Being refused also ends in lost_, because the host closes the link, so success needs both
    // the kJoined answer and a link that still stands.
    if (joinAnswer_ == kJoined && !lost_) return kOk;
    // Close takes m_ itself and waits for a thread that needs it, so the lock must be given up
    // first.
    lock.unlock();
    Close();
    return kErrNoSession;
  }
  // Connects in non-blocking mode so that the wait can be limited. When the connection is only
  // under way, select waits until the socket can be written, for 16 s and 0 microseconds at a
  // kConnectMs of 16000.
  bool ConnectWithin(Socket s, uint32_t addr, uint16_t port) {
    uint32_t on = 1, off = 0;
    api_.ioctlsocket(s, ws::kFionbio, &on);
    ws::SockAddr a;
    int32_t n = MakeAddr(true, addr, port, a);
    bool ok = api_.connect(s, &a, n) == 0;
    if (!ok) {
      int32_t e = api_.WSAGetLastError();
      if (e == ws::kWsaEwouldblock || e == ws::kWsaEinprogress) {
        ws::FdSet w{};
        w.count = 1;
        w.array[0] = s;
        ws::Timeval tv{kConnectMs / 1000, (kConnectMs % 1000) * 1000};
        if (api_.select(0, nullptr, &w, nullptr, &tv) > 0) {
          // The outcome of a connection that finished in the background is read from the socket's
          // pending error, and zero means connected.
          int32_t err = 0, len = 4;
          ok = api_.getsockopt(s, ws::kSolSocket, ws::kSoError, reinterpret_cast<char*>(&err), &len) == 0 && !err;
        }
      }
    }
    // Blocking mode returns on success and failure alike. WriteFrame counts any send that takes
    // nothing as a broken link, so a full send buffer on a non-blocking socket would end the
    // session.
    api_.ioctlsocket(s, ws::kFionbio, &off);
    return ok;
  }

  // ---- the link ----
  bool WriteFrame(Link& l, uint8_t kind, PlayerId from, PlayerId to, const void* data, uint32_t n) {
    // Head and payload go out as one buffer while the caller holds m_, which keeps frames from the
    // two threads from mixing in the stream. A join frame is 13 + 16 = 29 bytes.
    std::vector<uint8_t> f;
    f.reserve(kFrameHead + n);
    Put32(f, n);
    f.push_back(kind);
    Put32(f, from);
    Put32(f, to);
    if (n) f.insert(f.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    size_t at = 0;
    // The socket may take only part of the bytes, so sending goes on from where it stopped. After
    // a failure the peer may hold half a frame, so the link can't be used again.
    while (at < f.size()) {
      int32_t w = api_.send(l.s, reinterpret_cast<const char*>(f.data() + at), int32_t(f.size() - at), 0);
      if (w <= 0) return false;
      at += size_t(w);
    }
    return true;
  }

  void Queue(PlayerId from, PlayerId to, std::vector<uint8_t> data) { queue_.push_back({from, to, std::move(data)}); }
  // Queues a notice that the program reads through Receive like any message, with kSystemSender as
  // its sender. The player count is taken now, so callers change the links first: a departure is
  // already left out and a new player already included.
  void QueueSystem(uint32_t type, const Link* l) {
    std::vector<uint8_t> d(sizeof(SysPlayerMessage), 0);
    SysPlayerMessage m{};
    m.type = type;
    if (l) {
      m.id = l->id;
      std::memcpy(m.shortName, l->name.c_str(), l->name.size());
    }
    m.currentPlayers = CurrentPlayers();
    // A lost session has no player to describe, so only the first four bytes of the structure are
    // sent.
    if (type == kSysSessionLost) d.resize(4);
    std::memcpy(d.data(), &m, d.size());
    Queue(kSystemSender, ownId_, std::move(d));
  }
  // The link at index i is gone: a player left (host) or the session is lost (client).
  void LoseLink(size_t i) {
    // The link is moved out before the erase because its id and name are still needed for the
    // notice. Later links shift down by one, so loops call this and go on with the same index.
    // References into links_ are no longer valid afterwards.
    Link l = std::move(links_[i]);
    links_.erase(links_.begin() + long(i));
    api_.closesocket(l.s);
    if (hosting_) {
      // A connection that never made a player goes without a notice, as the program was never told
      // of it.
      if (l.id) QueueSystem(kSysDestroyPlayer, &l);
    } else if (!lost_) {
      // Set once, so the program gets a single notice. It stays set until Close, and meanwhile
      // sending fails with kErrConnectionLost, while messages already queued can still be
      // received.
      lost_ = true;
      QueueSystem(kSysSessionLost, nullptr);
    }
    // Wakes a caller waiting in Join or CreatePlayer, who checks lost_ and gives up.
    cv_.notify_all();
  }

  // Handles one frame; false when the link must be dropped.
  bool OnFrame(Link& l, uint8_t kind, PlayerId from, PlayerId to, std::vector<uint8_t> body) {
    // Host and client accept different kinds, and a frame that is unknown or out of turn drops the
    // link. The link is only reported as bad here and not removed, because ReadLink is still using
    // it.
    if (hosting_) {
      switch (kind) {
        case kJoin: {
          // Players that have joined but not been made hold their places. At a limit of 2 with the
          // host's player made, the first client passes with 1 + 0 < 2, and a second one arriving
          // before the first has made its player is refused, as 1 + 1 is not below 2.
          bool ok = body.size() == 16 && SameGuid(GetGuid(body.data()), desc_.instance) &&
                    !(desc_.flags & kSessionJoinDisabled) &&
                    CurrentPlayers() + JoinedWithoutPlayer() < desc_.maxPlayers;
          if (!ok) {
            WriteFrame(l, kRefused, kServerPlayer, 0, nullptr, 0);
            return false;
          }
          l.joined = true;
          return WriteFrame(l, kJoined, kServerPlayer, 0, ownName_.data(), uint32_t(ownName_.size())) &&
                 SendAlivePort(l);
        }
        case kNewPlayer: {
          // The client must have joined, and each link makes one player only.
          if (!l.joined || l.id) return false;
          // The id is set before the notice and the answer, which both carry it. If the answer
          // can't be sent, the link is dropped and a destroy notice follows the create notice just
          // queued.
          l.id = nextId_++;
          l.name = Bounded(std::string(body.begin(), body.end()).c_str());
          QueueSystem(kSysCreatePlayer, &l);
          return WriteFrame(l, kPlayerMade, kServerPlayer, l.id, nullptr, 0);
        }
        case kData:
          if (!l.id) return false;
          // The sender is the link's own id; the one written in the frame is ignored, so a client
          // can't send under another player's id.
          Queue(l.id, to, std::move(body));
          return true;
        case kKeepAlive:
          return true;
        case kAlivePort:
          return l.joined && TakeAlivePort(l, body);
        default:
          return false;
      }
    }
    switch (kind) {
      case kJoined:
      case kServerName:
        serverName_ = Bounded(std::string(body.begin(), body.end()).c_str());
        if (kind == kJoined) joinAnswer_ = kJoined;
        cv_.notify_all();
        return true;
      case kRefused:
        joinAnswer_ = kRefused;
        cv_.notify_all();
        return false;
      case kPlayerMade:
        // The new id travels in the addressee field, and the frame has no payload.
        ownId_ = to;
        ownMade_ = true;
        cv_.notify_all();
        return true;
      case kData:
        Queue(from, to, std::move(body));
        return true;
      case kKeepAlive:
        return true;
      case kAlivePort:
        return TakeAlivePort(l, body);
      default:
        return false;
    }
  }
  bool TakeAlivePort(Link& l, const std::vector<uint8_t>& body) {
    // Two bytes of port and four of token, as SendAlivePort writes them.
    if (body.size() != 6) return false;
    l.peerAlivePort = Get16(body.data());
    l.peerToken = Get32(body.data() + 2);
    return true;
  }
  bool SendAlivePort(Link& l) {
    if (alive_ == ws::kInvalidSocket) return true;  // the link's own keep-alives still run
    std::vector<uint8_t> b;
    Put16(b, alivePort_);
    Put32(b, l.token);
    return WriteFrame(l, kAlivePort, ownId_, l.id, b.data(), uint32_t(b.size()));
  }
  // Always UDP over IP, even when searches use IPX, because the link itself is TCP. Failure is not
  // an error: alive_ stays invalid, no port is announced and the session relies on the keep-alive
  // frames of the link alone.
  void OpenAliveSocket() {
    Socket s = api_.socket(ws::kAfInet, ws::kSockDgram, ws::kIpProtoUdp);
    ws::SockAddrIn in{};
    in.family = ws::kAfInet;
    in.addr = ws::kInaddrAny;
    ws::SockAddr a{};
    std::memcpy(&a, &in, sizeof in);
    ws::SockAddr bound{};
    int32_t boundLen = sizeof bound;
    if (s == ws::kInvalidSocket || api_.bind(s, &a, int32_t(sizeof in)) != 0 ||
        api_.getsockname(s, &bound, &boundLen) != 0) {
      if (s != ws::kInvalidSocket) api_.closesocket(s);
      return;
    }
    alive_ = s;
    alivePort_ = PortOf(bound);
  }
  // Zero is the value of an unset token, so it is never handed out.
  static uint32_t NewToken() {
    std::random_device rd;
    uint32_t t = 0;
    while (t == 0) t = rd();
    return t;
  }
  // Keep-alive datagrams: each one that carries a link's token and comes from its peer's address
  // marks the link heard. Anything else is ignored.
  void ReadAlive() {
    // At most 64 datagrams a round, so a long run of them can't keep the thread from the links.
    // The buffer is larger than the expected 8 bytes so that a longer datagram isn't taken for a
    // valid one. A malformed one ends the round, and the rest wait for the next.
    for (int i = 0; i < 64; ++i) {
      uint8_t buf[16];
      ws::SockAddr from{};
      int32_t fromLen = sizeof from;
      int32_t n = api_.recvfrom(alive_, reinterpret_cast<char*>(buf), sizeof buf, 0, &from, &fromLen);
      if (n != 8 || std::memcmp(buf, kAliveTag, 4) != 0) return;
      const uint32_t token = Get32(buf + 4), addr = AddrOf(from);
      for (auto& l : links_)
        if (l.token == token && l.peerAddr == addr) l.aliveHeard = Clock::now(), l.aliveEver = true;
      if (!ws::api_WaitReadable(api_, alive_, 0)) return;
    }
  }
  void SendAlive(const Link& l) {
    // Until the peer has named its port there is nowhere to send to. The result of the send is
    // ignored, since a broken link shows on the stream.
    if (alive_ == ws::kInvalidSocket || !l.peerAlivePort) return;
    std::vector<uint8_t> b(kAliveTag, kAliveTag + 4);
    Put32(b, l.peerToken);
    ws::SockAddrIn in{};
    in.family = ws::kAfInet;
    in.port = api_.htons(l.peerAlivePort);
    in.addr = l.peerAddr;
    ws::SockAddr a{};
    std::memcpy(&a, &in, sizeof in);
    api_.sendto(alive_, reinterpret_cast<const char*>(b.data()), int32_t(b.size()), 0, &a, int32_t(sizeof in));
  }
  uint32_t JoinedWithoutPlayer() const {
    uint32_t n = 0;
    for (auto& l : links_) n += (l.joined && !l.id) ? 1 : 0;
    return n;
  }

  // Reads what waits on a link; false when it is closed or broken.
  bool ReadLink(Link& l) {
    uint8_t buf[16384];
    // Reads once, as select has reported data, then handles each complete frame. If 40 bytes
    // arrive of a 29-byte join frame and the 19-byte port frame behind it, the first is handled
    // and 11 bytes wait in l.in, fewer than a head, for the next read.
    int32_t n = api_.recv(l.s, reinterpret_cast<char*>(buf), sizeof buf, 0);
    if (n <= 0) return false;
    l.heard = Clock::now();
    l.in.insert(l.in.end(), buf, buf + n);
    size_t at = 0;
    bool ok = true;
    while (ok && l.in.size() - at >= kFrameHead) {
      const uint8_t* p = l.in.data() + at;
      uint32_t len = Get32(p);
      // Checked as soon as the head is there, so an oversized length ends the link instead of
      // making the buffer grow while the body is awaited.
      if (len > kMaxPayload) return false;
      if (l.in.size() - at < kFrameHead + len) break;
      std::vector<uint8_t> body(p + kFrameHead, p + kFrameHead + len);
      ok = OnFrame(l, p[4], Get32(p + 5), Get32(p + 9), std::move(body));
      at += kFrameHead + len;
    }
    l.in.erase(l.in.begin(), l.in.begin() + long(at));
    return ok;
  }

  // The service thread: it gathers the sockets, waits, then under m_ handles what is ready, drops
  // overdue links and sends keep-alives. Each wait is at most 20 ms, so Close is noticed soon and
  // the timers below run without traffic.
  void Run() {
    auto nextKeepAlive = Clock::now();
    while (!stop_) {
      ws::FdSet rd{};
      {
        std::lock_guard lock(m_);
        if (listen_ != ws::kInvalidSocket) rd.array[rd.count++] = listen_;
        if (search_ != ws::kInvalidSocket) rd.array[rd.count++] = search_;
        if (alive_ != ws::kInvalidSocket) rd.array[rd.count++] = alive_;
        for (auto& l : links_)
          if (rd.count < ws::kFdSetSize) rd.array[rd.count++] = l.s;
      }
      ws::Timeval tv{0, 20000};
      // Waits without m_, so the caller's thread can send and receive meanwhile. Links may change
      // during the wait, which is why the handlers below go through the current links_ and ask for
      // each socket whether it was ready.
      int32_t ready = rd.count ? api_.select(0, &rd, nullptr, nullptr, &tv) : 0;
      // With no sockets left, as after a client has lost its link, the sleep keeps the loop from
      // spinning until Close.
      if (!rd.count) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::lock_guard lock(m_);
      if (ready > 0) {
        if (listen_ != ws::kInvalidSocket && api_.WSAFDIsSet(listen_, &rd)) Accept();
        if (search_ != ws::kInvalidSocket && api_.WSAFDIsSet(search_, &rd)) AnswerSearch();
        if (alive_ != ws::kInvalidSocket && api_.WSAFDIsSet(alive_, &rd)) ReadAlive();
        for (size_t i = 0; i < links_.size();) {
          if (api_.WSAFDIsSet(links_[i].s, &rd) && !ReadLink(links_[i])) {
            LoseLink(i);
            continue;
          }
          ++i;
        }
      }
      auto now = Clock::now();
      for (size_t i = 0; i < links_.size();) {
        // Either channel keeps a link alive: bytes on the stream or a valid keep-alive datagram.
        const Clock::time_point last = std::max(links_[i].heard, links_[i].aliveHeard);
        // Holds even for a connection that keeps sending, since it counts from the time the link
        // was opened. A client's link has no id either, hence the test for hosting.
        if (hosting_ && !links_[i].id && now - links_[i].opened > std::chrono::milliseconds(kMakePlayerMs)) {
          pf::hl_Log("session closed a connection from " + Dotted(links_[i].peerAddr) + ": no player made in time");
          LoseLink(i);
          continue;
        }
        const bool opening =
            !links_[i].aliveEver && now - links_[i].opened < std::chrono::milliseconds(silenceMs_ * kOpeningSilences);
        // With a limit of 1000 ms and no datagram yet, a silent link is spared for its first 4000
        // ms; the first datagram ends that grace at once.
        if (!opening && now - last > std::chrono::milliseconds(silenceMs_)) {
          LoseLink(i);
          continue;
        }
        ++i;
      }
      if (now >= nextKeepAlive) {
        nextKeepAlive = now + std::chrono::milliseconds(keepAliveMs_);
        for (size_t i = 0; i < links_.size();) {
          // Sent whether or not there was other traffic. A failed write is also how a link broken
          // since the last round is found.
          if (!WriteFrame(links_[i], kKeepAlive, ownId_, links_[i].id, nullptr, 0)) {
            LoseLink(i);
            continue;
          }
          SendAlive(links_[i]);
          ++i;
        }
      }
    }
  }
  void Accept() {
    ws::SockAddr a{};
    int32_t alen = sizeof a;
    Socket s = api_.accept(listen_, &a, &alen);
    if (s == ws::kInvalidSocket) return;
    const uint32_t from = AddrOf(a);
    size_t waiting = 0;
    // Counts connections from the same address that have not made a player, whether they have
    // joined or not.
    for (auto& l : links_) waiting += !l.id && l.peerAddr == from;
    // Run puts the listening, search and keep-alive sockets into the same set as the links, so
    // three places stay free. With a set of 64, a new link is refused once 61 exist, and 61 + 3 =
    // 64.
    const bool full = links_.size() + 1 >= size_t(ws::kFdSetSize) - 2;
    if (full || waiting >= kWaitingPerAddress) {
      api_.closesocket(s);
      pf::hl_Log("session refused a connection from " + Dotted(from) +
                 (full ? ": no free link" : ": too many connections waiting to join"));
      return;
    }
    int32_t one = 1;
    api_.setsockopt(s, ws::kIpProtoTcp, ws::kTcpNoDelay, reinterpret_cast<const char*>(&one), 4);
    Link l;
    l.s = s;
    l.opened = l.heard = l.aliveHeard = Clock::now();
    l.peerAddr = from;
    l.token = NewToken();
    links_.push_back(std::move(l));
  }
  void AnswerSearch() {
    uint8_t buf[512];
    ws::SockAddr from{};
    int32_t fromLen = sizeof from;
    int32_t n = api_.recvfrom(search_, reinterpret_cast<char*>(buf), sizeof buf, 0, &from, &fromLen);
    // 21 bytes are tag, version and application id; 23 add the port for the answer. Anything else
    // is ignored without an answer.
    if ((n != 21 && n != 23) || std::memcmp(buf, "QVDS", 4) != 0 || buf[4] != 1) return;
    if (!SameGuid(GetGuid(buf + 5), desc_.application)) return;
    std::vector<uint8_t> reply;
    WriteReply(reply);
    // The answer goes back to the sender's port. Only a search that came through the bridge (which
    // shows it from the search port) names the port it reads answers on, and then only a port of
    // the searcher's own kind: not a service's, the bridge's or the search port.
    const uint16_t port = n == 23 ? Get16(buf + 21) : 0;
    // Both answers leave through search_, so they show the search port as their source, which is
    // what EnumSessions demands of them.
    if (PortOf(from) != SearchPort())
      api_.sendto(search_, reinterpret_cast<const char*>(reply.data()), int32_t(reply.size()), 0, &from, fromLen);
    else if (port >= 1024 && port != SearchPort() && port != kBridgePortNumber)
      SendTo(search_, reply.data(), int32_t(reply.size()), AddrOf(from), port);
  }

  // This and the next three fields are set by InitializeConnection before a service thread exists
  // and don't change while it runs, so they are read without m_.
  ws::Api api_;
  int provider_ = -1;
  std::string host_;
  bool initialized_ = false;

  std::mutex m_;  // everything below; the service thread holds it while it handles what it read
  std::condition_variable cv_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  // lost_ is used by clients only, and open_ stays true beside it until Close.
  bool open_ = false, hosting_ = false, lost_ = false;
  SessionDesc desc_{};
  std::string name_;
  Socket listen_ = ws::kInvalidSocket, search_ = ws::kInvalidSocket, alive_ = ws::kInvalidSocket;
  uint16_t listenPort_ = 0, alivePort_ = 0;
  std::vector<Link> links_;
  // Results of the latest search, which outlast Close.
  std::vector<Found> found_;
  PlayerId ownId_ = 0, nextId_ = 0x100;
  // Tells whether ownId_ and ownName_ belong to a player that exists.
  bool ownMade_ = false;
  std::string ownName_, serverName_;
  // 0 while the host has not answered, then the kind of its answer, kJoined or kRefused.
  int joinAnswer_ = 0;
  std::deque<Message> queue_;
  int silenceMs_ = kSilenceMs, keepAliveMs_ = kKeepAliveMs;
};

// What the launching lobby handed this process, and what the program sent it.
struct LaunchSettings {
  bool set = false;
  uint32_t flags = 0;
  SessionDesc desc{};
  // The texts are kept here because the description holds only a pointer for its name; whoever
  // hands the description out sets that pointer.
  std::string sessionName, playerName, host;
  std::vector<std::vector<uint8_t>> messages;
};
std::mutex g_launchMutex;
LaunchSettings& Launch() {
  static LaunchSettings l;
  return l;
}
std::vector<uint8_t> LaunchAddress(const LaunchSettings& l) {
  AddressElement el[2] = {{kAddressProvider, 16, &kProviderTcpIp},
                          {kAddressInet, uint32_t(l.host.size() + 1), l.host.c_str()}};
  // EncodeAddress copies the host text, so the result doesn't depend on l. An empty host still
  // gives an element of one zero byte, and InitializeConnection reads that as no host, which makes
  // searches go to everyone.
  return EncodeAddress(el, 2);
}

// Holds no state of its own: all lobby objects work on the one process-wide LaunchSettings.
class Lobby final : public LobbyService {
 public:
  void Release() override { delete this; }
  int32_t CreateCompoundAddress(const AddressElement* elements, uint32_t count, void* out, uint32_t* size) override {
    if (!size || (!elements && count)) return kErrInvalidParams;
    auto bytes = EncodeAddress(elements, count);
    if (!out || *size < bytes.size()) {
      *size = uint32_t(bytes.size());
      return kErrBufferTooSmall;
    }
    std::memcpy(out, bytes.data(), bytes.size());
    *size = uint32_t(bytes.size());
    return kOk;
  }
  int32_t EnumAddress(AddressCallback callback, const void* address, uint32_t size, void* context) override {
    if (!callback || (!address && size)) return kErrInvalidParams;
    bool whole = WalkAddress(address, size, [&](const Guid& type, uint32_t n, const uint8_t* d) {
      if (SameGuid(type, kAddressProvider) && n == 16) {
        // The callback gets a decoded Guid in place of the raw bytes, which may lie unaligned in
        // the address. It is a local, valid only during the call.
        Guid g = GetGuid(d);
        return callback(&type, n, &g, context);
      }
      return callback(&type, n, d, context);
    });
    return whole ? kOk : kErrInvalidParams;
  }
  // Packs everything into the caller's single buffer: connection record, session description,
  // player name record, both texts and the address, in that order. The records point into the same
  // buffer, so its bytes can't be moved elsewhere and still be used. A null or short buffer gets
  // the needed size.
  int32_t GetConnectionSettings(uint32_t, void* data, uint32_t* size) override {
    if (!size) return kErrInvalidParams;
    std::lock_guard lock(g_launchMutex);
    const LaunchSettings& l = Launch();
    if (!l.set) return kErrNotLobbied;
    const std::vector<uint8_t> address = LaunchAddress(l);
    // Rounds up to a multiple of 8 so that each record starts aligned. Texts AB and C take 3 + 2 =
    // 5 bytes with their zeros, so the address begins 8 bytes after them.
    auto align = [](size_t n) { return (n + 7) & ~size_t(7); };
    const size_t atDesc = align(sizeof(LobbyConnection)), atName = align(atDesc + sizeof(SessionDesc)),
                 atTexts = align(atName + sizeof(LobbyPlayerName)),
                 atAddress = align(atTexts + l.sessionName.size() + 1 + l.playerName.size() + 1),
                 total = atAddress + address.size();
    if (!data || *size < total) {
      *size = uint32_t(total);
      return kErrBufferTooSmall;
    }
    auto* base = static_cast<uint8_t*>(data);
    std::memset(base, 0, total);
    char* texts = reinterpret_cast<char*>(base + atTexts);
    std::memcpy(texts, l.sessionName.c_str(), l.sessionName.size() + 1);
    char* player = texts + l.sessionName.size() + 1;
    std::memcpy(player, l.playerName.c_str(), l.playerName.size() + 1);
    std::memcpy(base + atAddress, address.data(), address.size());
    auto* desc = reinterpret_cast<SessionDesc*>(base + atDesc);
    *desc = l.desc;
    desc->name = texts;
    auto* name = reinterpret_cast<LobbyPlayerName*>(base + atName);
    *name = LobbyPlayerName{sizeof(LobbyPlayerName), 0, player, player};
    auto* c = reinterpret_cast<LobbyConnection*>(base);
    *c = LobbyConnection{sizeof(LobbyConnection), l.flags, desc, name, kProviderTcpIp, base + atAddress,
                         uint32_t(address.size())};
    *size = uint32_t(total);
    return kOk;
  }
  // Only the session's flags and player limit are taken from the record; names, address and the
  // other values stay as the launch set them.
  int32_t SetConnectionSettings(uint32_t, uint32_t, const void* data) override {
    std::lock_guard lock(g_launchMutex);
    LaunchSettings& l = Launch();
    if (!l.set) return kErrNotLobbied;
    if (!data) return kErrInvalidParams;
    const auto* c = static_cast<const LobbyConnection*>(data);
    if (c->session) {
      l.desc.flags = c->session->flags;
      l.desc.maxPlayers = c->session->maxPlayers;
    }
    return kOk;
  }
  // Hosts the lobby's session, or finds it on the lobby's host and joins it.
  int32_t ConnectEx(uint32_t, PlayService** out) override {
    // Works on a copy of the settings, so that the launch mutex isn't held during a search or a
    // connection attempt that may last for seconds. Unlike the other methods of this class, it can
    // block that long.
    if (!out) return kErrInvalidParams;
    LaunchSettings l;
    {
      std::lock_guard lock(g_launchMutex);
      l = Launch();
    }
    if (!l.set) return kErrNotLobbied;
    const std::vector<uint8_t> address = LaunchAddress(l);
    auto* play = new Play;
    int32_t r = play->InitializeConnection(address.data(), 0);
    SessionDesc d = l.desc;
    d.name = l.sessionName.c_str();
    if (r == kOk && (l.flags & kLobbyCreateSession)) {
      r = play->Open(&d, kOpenCreate);
    } else if (r == kOk) {
      struct Search {
        bool found = false;
        Guid instance{};
      } search;
      play->EnumSessions(
          &d, 0,
          [](const SessionDesc* found, uint32_t*, uint32_t flags, void* context) {
            auto* s = static_cast<Search*>(context);
            // Takes the first available session with the right application id and stops the
            // listing. The closing call has a null description and must be caught before it is
            // read.
            if ((flags & kEnumTimedOut) || !found || s->found) return false;
            s->found = true;
            s->instance = found->instance;
            return false;
          },
          &search, kEnumAvailable);
      // Only the instance id matters for joining: Play finds the address in the results of the
      // search it has just made, which is why the same object must do both.
      SessionDesc join{};
      join.size = sizeof join;
      join.instance = search.instance;
      join.application = l.desc.application;
      r = search.found ? play->Open(&join, kOpenJoin) : kErrNoSession;
    }
    if (r != kOk) {
      // On failure the play object is destroyed here and out is left untouched; on success it
      // belongs to the caller, who ends it with Release.
      play->Release();
      return r;
    }
    *out = play;
    return kOk;
  }
  // Keeps a copy of the bytes in order, to be collected by dpx_TakeLobbyMessages. An empty message
  // is kept too.
  int32_t SendLobbyMessage(uint32_t, uint32_t, const void* data, uint32_t size) override {
    if (!data && size) return kErrInvalidParams;
    std::lock_guard lock(g_launchMutex);
    LaunchSettings& l = Launch();
    if (!l.set) return kErrNotLobbied;
    const auto* b = static_cast<const uint8_t*>(data);
    l.messages.emplace_back(b, b + size);
    return kOk;
  }
};

extern "C" int32_t CreatePlay(const Guid*, PlayService** out, void* outer) {
  // A non-null outer object is refused, since these objects can't be part of another one. The
  // first argument is ignored; the provider is chosen later by InitializeConnection.
  if (!out || outer) return kErrInvalidParams;
  *out = new Play;
  return kOk;
}
extern "C" int32_t CreateLobby(const Guid*, LobbyService** out, void* outer, void*, uint32_t) {
  if (!out || outer) return kErrInvalidParams;
  *out = new Lobby;
  return kOk;
}

// Resolves an entry for the loader by name, in any letter case, or by ordinal when name is null. A
// given name overrides the ordinal, and an unknown one yields null even beside a valid ordinal.
void* Lookup(const char* name, int ordinal) {
  if (name) {
    if (strcasecmp(name, "DirectPlayCreate") == 0)
      ordinal = kOrdinalCreate;
    else if (strcasecmp(name, "DirectPlayLobbyCreateA") == 0)
      ordinal = kOrdinalLobbyCreate;
    else
      return nullptr;
  }
  if (ordinal == kOrdinalCreate) return reinterpret_cast<void*>(&CreatePlay);
  if (ordinal == kOrdinalLobbyCreate) return reinterpret_cast<void*>(&CreateLobby);
  return nullptr;
}
}  // namespace

// Replaces the whole launch state, including messages left from an earlier launch. Null texts
// become empty ones, and an empty host means a search by broadcast. The limit of two players can
// be changed through SetConnectionSettings.
void dpx_SetLaunchSettings(uint32_t flags, const Guid& application, const char* sessionName, const char* playerName,
                           const char* host) {
  std::lock_guard lock(g_launchMutex);
  LaunchSettings& l = Launch();
  l.set = true;
  l.flags = flags;
  l.desc = SessionDesc{};
  l.desc.size = sizeof(SessionDesc);
  l.desc.application = application;
  l.desc.maxPlayers = 2;
  l.sessionName = sessionName ? sessionName : "";
  l.playerName = playerName ? playerName : "";
  l.host = host ? host : "";
  l.messages.clear();
}
void dpx_ClearLaunchSettings() {
  std::lock_guard lock(g_launchMutex);
  Launch() = LaunchSettings{};
}
std::vector<std::vector<uint8_t>> dpx_TakeLobbyMessages() {
  std::lock_guard lock(g_launchMutex);
  // Hands the stored messages over and leaves an empty list, so each message is returned once.
  return std::exchange(Launch().messages, {});
}

void dpx_Register() { pf::ldr_RegisterBuiltin("DPLAYX.dll", &Lookup); }

}  // namespace dpx
