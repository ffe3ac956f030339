// The socket interposer: stands in for the platform socket library under its names and ordinals,
// forwards every call to the real library in the system folder, logs each call, and turns IPX
// sockets into UDP or TCP sockets, sending broadcasts through the loopback bridge.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "lanbridge/launcher_header.h"
#include "platform/loader/loader.h"
#include "platform/winsock/ws_types.h"
#include "wsock32/logbridge.h"
#include "wsock32/socktrak.h"

using namespace ws;

namespace tq {
namespace {

// The mp_ functions resolve their real counterparts through Lookup, which loads the real library
// on first need and caches each pointer in a Slot. mp_socket enters converted sockets in the
// socket table, and the later bind, name, send and receive calls use that table or the address
// family to decide whether to translate between IPX and IPv4 addresses. Broadcasts leave through
// SendToBridge and come back through Unframe. g_attach has to be constructed before an export is
// used, since it sets g_moduleName and g_realPath. Callers obtain the functions from pf_export and
// pf_ordinal.
std::string g_moduleName;
std::string g_realPath;
// Guards both the loading of the library and the filling of the slots. It is not recursive, so
// LoadRealWinsock must not be called while it is held.
std::mutex g_realMutex;
std::atomic<pf::Module*> g_real{nullptr};
std::atomic<void*> g_broadcastCallback{nullptr};

// Threads that arrive together queue on the lock, and the later ones find g_real already set, so
// the module is opened once. A failed open leaves g_real null, and the next call tries again.
bool LoadRealWinsock() {
  std::lock_guard lock(g_realMutex);
  if (g_real.load()) return true;
  pf::Module* m = pf::ldr_OpenPath(g_realPath);
  if (!m) {
    TQ_LOG(kLogFailure, "Unable to load winsock (%s) GetLastError:%u", g_realPath.c_str(),
           unsigned(pf::ldr_LastError()));
    return false;
  }
  g_real = m;
  TQ_LOG(kLogNotice, "Successfully loaded (%s)", g_realPath.c_str());
  return true;
}

// One export's cached platform function.
struct Slot {
  // Null until a lookup has succeeded. It is atomic because Lookup reads it before taking the
  // lock.
  std::atomic<void*> fn{nullptr};
};

// Steps 2 and 3 of every export: the real library and this export's function, or null after
// logging the failure text.
template <typename F>
F Lookup(Slot& slot, const char* realName, const char* failText, bool load = true) {
  // This has to come before the lock below, because LoadRealWinsock takes the same mutex. With
  // load false, a library that is not loaded yet stays that way and the lookup ends in null.
  if (load && !g_real.load()) LoadRealWinsock();
  void* p = slot.fn.load();
  if (!p) {
    std::lock_guard lock(g_realMutex);
    // Another thread may have filled the slot while this one waited, so it is read again under the
    // lock. A name that is not found stores null, which leaves the slot open for another try on
    // the next call.
    p = slot.fn.load();
    if (!p && g_real.load()) {
      p = pf::ldr_Entry(g_real.load(), realName);
      slot.fn = p;
    }
  }
  if (!p) {
    TQ_LOG(kLogFailure, "%s", failText);
    return nullptr;
  }
  // The cast is unchecked: F has to match the signature of the function that realName names.
  return reinterpret_cast<F>(p);
}

void Dotted(const uint8_t b[4], char out[16]) { std::snprintf(out, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]); }

}  // namespace
}  // namespace tq

using namespace tq;

extern "C" {

// ---- byte order, address texts and errors (used by the conversions too) ----

uint32_t mp_htonl(uint32_t v) {
  // Being a static local, the slot belongs to this export alone, is shared by all threads and
  // lasts between calls. The other exports follow the same pattern.
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_htonl(%u)", v);
  auto f = Lookup<HtonlFn>(slot, "htonl", "unable to load htonl()");
  // With no function to call, the value comes back unconverted, because this interface has no way
  // to report an error.
  return f ? f(v) : v;
}

uint16_t mp_htons(uint16_t v) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_htons(%u)", v);
  auto f = Lookup<HtonsFn>(slot, "htons", "unable to load htons()");
  if (!f) return v;
  uint16_t r = f(v);
  TQ_LOG(kLogTrace, "lp_htons(%u) returned %u", v, r);
  return r;
}

uint32_t mp_ntohl(uint32_t v) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_ntohl(%u)", v);
  // The htonl type serves here too, since both directions have the same signature.
  auto f = Lookup<HtonlFn>(slot, "ntohl", "unable to load ntohl()");
  return f ? f(v) : v;
}

uint16_t mp_ntohs(uint16_t v) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_ntohs(%u)", v);
  auto f = Lookup<HtonsFn>(slot, "ntohs", "unable to load ntohs()");
  return f ? f(v) : v;
}

uint32_t mp_inet_addr(const char* text) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_inet_addr(%s)", text ? text : "");
  auto f = Lookup<InetAddrFn>(slot, "inet_addr", "unable to load inet_addr()");
  // The fallback is the value inet_addr itself gives for text it cannot parse, so callers need no
  // separate test.
  return f ? f(text) : kInaddrNone;
}

// The text belongs to the real library, which may overwrite it on the thread's next call. The
// functions here therefore use it at once for a log line, and it must not be freed.
char* mp_inet_ntoa(uint32_t addr) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_inet_ntoa()");
  auto f = Lookup<InetNtoaFn>(slot, "inet_ntoa", "unable to load inet_ntoa()");
  if (!f) return nullptr;
  char* r = f(addr);
  if (r) TQ_LOG(kLogTrace, "lp_inet_ntoa() returned '%s'", r);
  return r;
}

int32_t mp_WSAGetLastError() {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAGetLastError()");
  auto f = Lookup<GetLastErrorFn>(slot, "WSAGetLastError", "unable to load WSAGetLastError()");
  // Zero, the code for no error, is the answer when the real function is not available.
  if (!f) return 0;
  int32_t r = f();
  TQ_LOG(kLogNotice, "WSAGetLastError() returned %d", r);
  return r;
}

void mp_WSASetLastError(int32_t code) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSASetLastError(%d)", code);
  if (auto f = Lookup<SetLastErrorFn>(slot, "WSASetLastError", "unable to load WSASetLastError()")) f(code);
}

int32_t mp_gethostname(char* name, int32_t len) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_gethostname()");
  auto f = Lookup<GetHostNameFn>(slot, "gethostname", "unable to load gethostname()");
  if (!f) return kSocketError;
  int32_t r = f(name, len);
  // The name is logged only on success, because after a failure the buffer may not hold a
  // terminated string.
  TQ_LOG(kLogTrace, "lp_gethostname() returned local hostname of '%s'", r == 0 && name ? name : "");
  return r;
}

HostEnt* mp_gethostbyname(const char* name) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_gethostbyname(%s)", name ? name : "");
  auto f = Lookup<GetHostByNameFn>(slot, "gethostbyname", "Unable to load gethostbyname from the real wsock32.dll!");
  if (!f) return nullptr;
  HostEnt* r = f(name);
  if (!r) {
    // The code is read before the log line and written back after it, so the caller can still ask
    // why the lookup failed. KeepError wraps the same sequence for the functions further down.
    int32_t code = mp_WSAGetLastError();
    TQ_LOG(kLogNotice, "lp_gethostbyname failed lookup of %s (%d)", name ? name : "", code);
    mp_WSASetLastError(code);
    return nullptr;
  }
  // The list ends with a null pointer. Each entry is read as the 4 bytes of an IPv4 address, for
  // the log only; the caller gets the real library's structure unchanged.
  for (int i = 0; r->addr_list && r->addr_list[i]; ++i) {
    TQ_LOG(kLogTrace, "%s(alt:%s) = ", r->name ? r->name : "", name ? name : "");
    uint8_t b[4];
    std::memcpy(b, r->addr_list[i], 4);
    char dotted[16];
    Dotted(b, dotted);
    TQ_LOG(kLogTrace, "%s", dotted);
  }
  return r;
}

}  // extern "C"

namespace tq {
namespace {

// Logs the last error, puts it back, and hands result through so that a caller can log and return
// in one step. format is used as a printf format and must contain exactly one integer conversion,
// as in "sendto error = %d".
int32_t KeepError(int32_t result, const char* format) {
  int32_t code = mp_WSAGetLastError();
  TQ_LOG(kLogNotice, format, code);
  mp_WSASetLastError(code);
  return result;
}

// Reports a failure detected in this library the way a socket call would: the code goes into the
// last error and the result is kSocketError.
int32_t FailWith(int code) {
  mp_WSASetLastError(code);
  return kSocketError;
}

// The network and node lines of an IPX address; each call site has its own two prefixes.
void LogIpx(const char* netPrefix, const char* nodePrefix, const SockAddrIpx& a) {
  TQ_LOG(kLogTrace, "%ssa_netnum[4] = %.2X %.2X %.2X %.2X", netPrefix, a.netnum[0], a.netnum[1], a.netnum[2],
         a.netnum[3]);
  TQ_LOG(kLogTrace, "%ssa_nodenum[6] = %.2X %.2X %.2X %.2X %.2X %.2X", nodePrefix, a.nodenum[0], a.nodenum[1],
         a.nodenum[2], a.nodenum[3], a.nodenum[4], a.nodenum[5]);
}

// An IPX address for an IPv4 address and port: network 0, node 00 00 a b c d, socket from port.
SockAddrIpx ToIpx(const SockAddrIn& in) {
  SockAddrIpx x{};
  x.family = kAfIpx;
  std::memcpy(x.nodenum + 2, &in.addr, 4);
  // An IPv4 port is in network order, while the IPX socket number is kept in host order here.
  // mp_bind and mp_sendto apply mp_htons to go the other way.
  x.socket = mp_ntohs(in.port);
  return x;
}

// This machine's address when a socket is bound to all interfaces: the bridge's rule.
uint32_t LookUpOwnAddress() {
  char name[128] = {};
  // Each failure in this function ends in 0, which mp_getsockname then passes on as a node of
  // zeros.
  if (mp_gethostname(name, 128) != 0) return 0;
  HostEnt* he = mp_gethostbyname(name);
  if (!he || !he->addr_list) return 0;
  uint32_t addrs[32];
  int n = 0;
  // At most 32 addresses are considered, and further ones are ignored. The bytes are copied as
  // they are, so the candidates stay in network order.
  for (; n < 32 && he->addr_list[n]; ++n) std::memcpy(&addrs[n], he->addr_list[n], 4);
  uint32_t chosen = 0;
  return lan::own_ChooseAddress(addrs, n, &chosen) ? chosen : 0;
}

bool IsBridge(const SockAddrIn& from) {
  uint8_t b[4];
  std::memcpy(b, &from.addr, 4);
  // Both the loopback address and the bridge's port have to match, so a local program sending from
  // another port is not taken for the bridge. from.port is in network order, hence the conversion
  // of the constant.
  return b[0] == 127 && b[1] == 0 && b[2] == 0 && b[3] == 1 && from.port == mp_htons(lan::kBridgePort);
}

// Frames a broadcast payload and sends it to the bridge on the same socket. The result is the
// payload's length on success.
int32_t SendToBridge(SendToFn real, Socket s, const char* data, int32_t len, int32_t flags, uint16_t port,
                     const char* banner) {
  // A null pointer is accepted together with a length of 0, which gives a frame holding only a
  // header. Both checks must come before the copy below, since frame has a fixed size and len
  // decides how much is written into it.
  if (len < 0 || (len > 0 && !data)) return FailWith(kWsaEfault);
  if (len > lan::kBroadcastPayloadMax) return FailWith(kWsaEmsgsize);
  uint8_t frame[lan::kBridgeDatagramMax];
  lan::LauncherHeader h;
  // The header takes the port in host order. mp_sendto therefore passes an IPX socket number as it
  // is, but runs mp_ntohs on an IPv4 port first.
  h.port = port;
  h.address = mp_inet_addr("127.0.0.1");
  lan::launcher_Write(h, frame);
  // data may be null when len is 0, and memcpy must not be given a null pointer even for zero
  // bytes.
  if (len > 0) std::memcpy(frame + lan::kLauncherHeaderSize, data, size_t(len));
  TQ_LOG(kLogTrace, "mp_sendto() - sending message to the launcher of size %d(%d header/%d buffer)",
         len + lan::kLauncherHeaderSize, lan::kLauncherHeaderSize, len);
  TQ_LOG(kLogTrace, "%s", banner);
  SockAddrIn to{};
  to.family = kAfInet;
  to.port = mp_htons(lan::kBridgePort);
  to.addr = mp_inet_addr("127.0.0.1");
  // The frame goes out on the caller's own socket, so the bridge sees it coming from the port the
  // application is using.
  int32_t r = real(s, reinterpret_cast<const char*>(frame), len + lan::kLauncherHeaderSize, flags,
                   reinterpret_cast<const SockAddr*>(&to), 16);
  TQ_LOG(kLogTrace, "sendto() Launcher - returned %d", r);
  // The caller knows nothing of the header, so a payload of 100 bytes has to report 100 and not
  // 100 plus the header size. A negative result is an error and stays as it is.
  if (r >= 0) r -= lan::kLauncherHeaderSize;
  LogPacket(data, len);
  return r;
}

// Shows the bridge a bound socket's port with a frame that carries nothing: the bridge keeps it to
// itself and delivers group datagrams only to ports it has seen. A stream socket cannot send it; the
// caller's last error stays as it was either way.
void ShowPortToBridge(Socket s) {
  // The raw functions are used instead of the mp_ versions, so no log line is written between
  // saving and restoring the last error.
  static Slot sendSlot, getSlot, setSlot;
  auto send = Lookup<SendToFn>(sendSlot, "sendto", "unable to load sendto()");
  auto get = Lookup<GetLastErrorFn>(getSlot, "WSAGetLastError", "unable to load WSAGetLastError()");
  auto set = Lookup<SetLastErrorFn>(setSlot, "WSASetLastError", "unable to load WSASetLastError()");
  // All three are required: without the two error functions a failed send could replace the
  // caller's last error, so the step is skipped.
  if (!send || !get || !set) return;
  uint8_t frame[lan::kLauncherHeaderSize];
  // Written as bytes, the address is already in network order and needs no call to mp_inet_addr.
  const uint8_t loopback[4] = {127, 0, 0, 1};
  lan::LauncherHeader h;
  std::memcpy(&h.address, loopback, 4);
  lan::launcher_Write(h, frame);
  SockAddrIn to{};
  to.family = kAfInet;
  // A port of 0x1234 becomes 0x3412, which a little-endian host stores as the bytes 12 34.
  to.port = uint16_t(lan::kBridgePort >> 8 | (lan::kBridgePort & 0xFF) << 8);  // network order
  to.addr = h.address;
  const int32_t saved = get();
  // The result is dropped because the bind that led here has already succeeded, and a failed send
  // must not change what its caller sees.
  send(s, reinterpret_cast<const char*>(frame), lan::kLauncherHeaderSize, 0, reinterpret_cast<const SockAddr*>(&to),
       16);
  set(saved);
}

// Unframes a bridge datagram in place: the source becomes the machine that broadcast it.
// unprefixed: the lines go to the logging library unformatted (unconverted sockets).
bool Unframe(const char* prefix, char* buf, int32_t& count, SockAddrIn& source, bool unprefixed) {
  TQ_LOG(kLogTrace,
         "%sWe are receiving a broadcasted message from the launcher. We need to convert it to make it look like it "
         "comes from the actual remote player",
         prefix);
  lan::LauncherHeader h;
  // The length is tested first, so launcher_Read is not asked to parse a datagram shorter than a
  // header. If either test fails, count and source keep their values and the result is false.
  if (count >= lan::kLauncherHeaderSize && lan::launcher_Read(reinterpret_cast<uint8_t*>(buf), count, h)) {
    TQ_LOG(kLogTrace, "%sbroadcast message is now converted", prefix);
    if (unprefixed)
      TQ_LINE(kLogTrace, "%smessage from the launcher is of size %d(%d header/%d buffer)", prefix, count,
              lan::kLauncherHeaderSize, count - lan::kLauncherHeaderSize);
    else
      TQ_LOG(kLogTrace, "%smessage from the launcher is of size %d(%d header/%d buffer)", prefix, count,
             lan::kLauncherHeaderSize, count - lan::kLauncherHeaderSize);
    source.family = kAfInet;
    // The address is taken over unconverted, while the port is in host order in the header and in
    // network order in a socket address.
    source.addr = h.address;
    source.port = mp_htons(h.port);
    // The two ranges can overlap, so this has to be memmove. count is reduced only afterwards,
    // because the length of the move is worked out from the full datagram: header plus 40 bytes
    // moves 40 bytes and leaves count at 40.
    std::memmove(buf, buf + lan::kLauncherHeaderSize, size_t(count - lan::kLauncherHeaderSize));
    count -= lan::kLauncherHeaderSize;
    return true;
  }
  if (unprefixed)
    TQ_LINE(kLogWarning, "%sWe received a currupted or unknown message from the launcher", prefix);
  else
    TQ_LOG(kLogWarning, "%sWe received a currupted or unknown message from the launcher", prefix);
  return false;
}

// recvfrom and WSARecvFrom share their conversions; wsa selects the second's texts and omissions.
int32_t ReceiveFrom(bool wsa, Socket s, char* buf, int32_t len, int32_t flags, SockAddr* from, int32_t* fromLen,
                    void* extra1, void* extra2) {
  // The two functions have different signatures, so each needs a slot of its own; a shared one
  // could hand back the other's pointer.
  static Slot recvSlot, wsaSlot;
  const char* prefix = wsa ? "mp_WSARecvFrom() - " : "mp_recvfrom() - ";
  RecvFromFn realRecv = nullptr;
  WsaRecvFromFn realWsa = nullptr;
  if (wsa) {
    realWsa = Lookup<WsaRecvFromFn>(wsaSlot, "WSARecvFrom", "mp_WSARecvFrom() - unable to load WSARecvFrom()");
    if (!realWsa) return kSocketError;
  } else {
    realRecv = Lookup<RecvFromFn>(recvSlot, "recvfrom", "mp_recvfrom() - unable to load recvfrom()");
    if (!realRecv) return kSocketError;
  }
  // Only the pointer that wsa selects is set, and this lambda gives both branches below one way to
  // make the call. The source arguments are parameters because the IPX branch passes its own
  // address instead of the caller's.
  auto call = [&](SockAddr* f, int32_t* fl) {
    return wsa ? realWsa(s, buf, len, flags, f, fl, extra1, extra2) : realRecv(s, buf, len, flags, f, fl);
  };
  int32_t count;
  if (FindIPXSock(s)) {
    // The caller's source must hold an IPX address.
    if (!from || !fromLen || *fromLen < int32_t(sizeof(SockAddrIpx))) return FailWith(kWsaEfault);
    // The real call writes an IPv4 address, whose layout differs from the IPX address the
    // application expects. It is therefore received into a local and converted before anything
    // reaches the caller's buffer.
    SockAddrIn in{};
    int32_t inLen = 16;
    count = call(reinterpret_cast<SockAddr*>(&in), &inLen);
    TQ_LOG(kLogTrace, "lp_recvfrom() returned %d bytes", count);
    // On failure from and fromLen keep the values the caller put there.
    if (count < 0) {
      KeepError(count, wsa ? "mp_WSARecvFrom() - IPX - mp_WSARecvFrom failed (%d)"
                           : "mp_recvfrom() - IPX - mp_recvfrom failed (%d)");
    } else {
      // Unframe replaces the source with the broadcaster's address and shortens count, so it has
      // to run before the address is logged and converted. It runs in both modes; only the packet
      // dump is limited to recvfrom. A frame it cannot read is passed on as received.
      if (IsBridge(in) && Unframe(prefix, buf, count, in, false) && !wsa) LogPacket(buf, count);
      uint8_t b[4];
      std::memcpy(b, &in.addr, 4);
      char dotted[16];
      Dotted(b, dotted);
      TQ_LOG(kLogNotice, "%sIPX - We are receiving a message via TCPIP that needs to be converted back into IPX",
             prefix);
      TQ_LOG(kLogNotice, "%sinterface[%d] : address == %s, port == %d", prefix, int(s), dotted, mp_ntohs(in.port));
      TQ_LOG(kLogNotice, "%saddress = %u.%u.%u.%u", prefix, b[0], b[1], b[2], b[3]);
      SockAddrIpx x = ToIpx(in);
      std::memcpy(from, &x, sizeof x);
      *fromLen = int32_t(sizeof x);
      LogIpx(wsa ? "mp_WSARecvFrom() -  " : "mp_recvfrom() - ", prefix, x);
      TQ_LOG(kLogTrace, wsa ? "mp_WSARecvFrom() -     sa_socket = %d" : "mp_recvfrom() - sa_socket = %d", x.socket);
    }
  } else {
    count = call(from, fromLen);
    // For recvfrom the source length must be exactly 16, whereas WSARecvFrom gets by with 16 or
    // more through the next test. Either pointer may be null here, and the datagram is then handed
    // over without a look at its origin.
    bool haveSource = from && fromLen && count >= 0 && (wsa || *fromLen == 16);
    if (haveSource && *fromLen >= 16) {
      SockAddrIn in;
      std::memcpy(&in, from, sizeof in);
      if (IsBridge(in)) {
        // Unframe edits the local copy, and the caller's address is rewritten only when the
        // conversion succeeded.
        if (Unframe(prefix, buf, count, in, true)) std::memcpy(from, &in, sizeof in);
      } else if (!wsa) {
        uint8_t b[4];
        std::memcpy(b, &in.addr, 4);
        char dotted[16];
        Dotted(b, dotted);
        TQ_LOG(kLogTrace, "mp_recvfrom(%d) <- %s:%u", int(s), dotted, mp_ntohs(in.port));
      }
      if (!wsa) LogPacket(buf, count);
    }
  }
  TQ_LOG(kLogTrace,
         wsa ? "mp_WSARecvFrom() - lp_recvfrom(%d) returned %d" : "mp_recvfrom() - lp_recvfrom(%d) returned %d", int(s),
         count);
  return count;
}

// Turns an option number into a name for the log lines. Null means there is no name for it, as
// with 0x400A, which has no case; mp_setsockopt then logs the number and mp_getsockopt logs
// nothing.
const char* IpxOptionName(int32_t option) {
  switch (option) {
    case 0x4000:
      return "IPX_PTYPE";
    case 0x4001:
      return "IPX_FILTERPTYPE";
    case 0x4002:
      return "IPX_DSTYPE";
    case 0x4003:
      return "IPX_STOPFILTERPTYPE";
    case 0x4004:
      return "IPX_EXTENDED_ADDRESS";
    case 0x4005:
      return "IPX_RECVHDR";
    case 0x4006:
      return "IPX_MAXSIZE";
    case 0x4007:
      return "IPX_ADDRESS";
    case 0x4008:
      return "IPX_GETNETINFO";
    case 0x4009:
      return "IPX_GETNETINFO_NORIP";
    case 0x400B:
      return "IPX_SPXGETCONNECTIONSTATUS";
    case 0x400C:
      return "IPX_ADDRESS_NOTIFY";
    case 0x400D:
      return "IPX_MAX_ADAPTER_NUM";
    case 0x400E:
      return "IPX_RERIPNETNUMBER";
    case 0x400F:
      return "IPX_RECEIVE_BROADCAST";
    case 0x4010:
      return "IPX_IMMEDIATESPXACK";
    default:
      return nullptr;
  }
}

}  // namespace
}  // namespace tq

extern "C" {

// ---- the converted calls ----

Socket mp_socket(int32_t af, int32_t type, int32_t protocol) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_socket(%d,%d,%d)", af, type, protocol);
  auto f = Lookup<SocketFn>(slot, "socket", "unable to load socket()");
  if (!f) return kInvalidSocket;
  Socket s;
  if (af == kAfIpx) {
    TQ_LOG(kLogNotice, "There is a request for an IPX socket. We need to convert this to TCPIP");
    // The requested type is not consulted: the IPX protocol becomes a datagram socket, and any
    // other protocol, SPX included, becomes a stream socket. Protocol 0 lets the system take its
    // default for the type, UDP or TCP.
    s = f(kAfInet, protocol == kNsProtoIpx ? kSockDgram : kSockStream, 0);
    // Only the logging is wanted from KeepError here. Because it restores the last error, the
    // general failure report at the end of the function can read the same code again.
    if (s == kInvalidSocket)
      KeepError(0, "lp_socket failed to create the new IPX socket. Error:%d");
    else
      AddIPXSock(s);  // a full table leaves the socket unconverted
  } else {
    s = f(af, type, protocol);
  }
  int id = int(s);
  TQ_LOG(kLogNotice, "lp_socket() returned %d", id);
  // These lines describe the request and not the result, so a converted socket is still logged as
  // IPX/SPX, with the type that was asked for.
  if (af == kAfInet)
    TQ_LOG(kLogTrace, "Socket %d is using a UDP/TCP address family type", id);
  else if (af == kAfIpx)
    TQ_LOG(kLogTrace, "Socket %d is using a IPX/SPX address family type", id);
  else
    TQ_LOG(kLogTrace, "Socket %d is using an unknown address family type", id);
  if (type == kSockStream)
    TQ_LOG(kLogTrace, "Socket %d is using SOCK_STREAM", id);
  else if (type == kSockDgram)
    TQ_LOG(kLogTrace, "Socket %d is using SOCK_DGRAM", id);
  else
    TQ_LOG(kLogTrace, "Socket %d is using neither SOCK_STREAM or SOCK_DGRAM", id);
  if (s == kInvalidSocket) {
    int32_t code = mp_WSAGetLastError();
    TQ_LOG(kLogTrace, "lp_socket() error = %d", code);
    mp_WSASetLastError(code);
  }
  return s;
}

int32_t mp_closesocket(Socket s) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_closesocket(%d)", int(s));
  auto f = Lookup<CloseSocketFn>(slot, "closesocket", "unable to load closesocket()");
  if (!f) return kSocketError;
  // The entry has to go before the real close. Once closed, the number can be given to a new
  // socket on another thread, and that one must not be mistaken for a converted socket or lose its
  // own entry.
  if (FindIPXSock(s)) DeleteIPXSock(s);
  return f(s);
}

int32_t mp_bind(Socket s, const SockAddr* addr, int32_t len) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_bind(%d,,%d)", int(s), len);
  auto f = Lookup<BindFn>(slot, "bind", "unable to load bind()");
  if (!f) return kSocketError;
  int32_t r;
  uint16_t family = 0;
  // The family is read only if its two bytes are there. A null or shorter address keeps family 0
  // and goes to the real bind, which judges it.
  if (addr && len >= 2) std::memcpy(&family, addr, 2);
  // The address decides here and not the socket table, so an IPX address is converted whichever
  // socket it comes with.
  if (family == kAfIpx) {
    if (len < int32_t(sizeof(SockAddrIpx))) return FailWith(kWsaEfault);
    SockAddrIpx x;
    std::memcpy(&x, addr, sizeof x);
    TQ_LOG(kLogNotice, "IPX - there is an attempt to bind an IPX socket. We need to convert it to a TCPIP bind");
    LogIpx(" ", "", x);
    TQ_LOG(kLogTrace, "    sa_socket = %d", x.socket);
    SockAddrIn in{};
    in.family = kAfInet;
    // The network and node numbers are dropped. The socket listens on all interfaces, and only the
    // IPX socket number survives, as the port: socket 6112 becomes port 6112 in network order.
    in.addr = kInaddrAny;
    in.port = mp_htons(x.socket);
    r = f(s, reinterpret_cast<const SockAddr*>(&in), 16);
    // This also serves socket number 0, where the system picks the port, because the datagram
    // leaves from the port that was really bound.
    if (r == 0) ShowPortToBridge(s);
  } else {
    r = f(s, addr, len);
    // The address is examined only after success and at exactly 16 bytes, the amount copied into
    // the local structure below.
    if (r == 0 && len == 16) {
      SockAddrIn in;
      std::memcpy(&in, addr, sizeof in);
      char* text = mp_inet_ntoa(in.addr);
      TQ_LOG(kLogTrace, "mp_bind(%d) bound to %s:%u", int(s), text ? text : "", mp_ntohs(in.port));
      // A port the game listens on for broadcasts (a session search) is one the bridge may serve.
      if (in.port != 0) ShowPortToBridge(s);
    }
  }
  TQ_LOG(kLogTrace, "bind() returned %d", r);
  if (r != 0) KeepError(r, "mp_bind error = %d");
  return r;
}

int32_t mp_getsockname(Socket s, SockAddr* name, int32_t* len) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_getsockname(%d,,)", int(s));
  auto f = Lookup<GetSockNameFn>(slot, "getsockname", "unable to load getsockname()");
  if (!f) return kSocketError;
  int32_t r;
  if (FindIPXSock(s)) {
    TQ_LOG(kLogTrace, "IPX - there is an attempt to get a name for an IPX socket.");
    // Checked ahead of the real call, because the converted address is later copied over name in
    // one piece.
    if (!name || !len || *len < int32_t(sizeof(SockAddrIpx))) return FailWith(kWsaEfault);
    SockAddrIn in{};
    int32_t inLen = 16;
    r = f(s, reinterpret_cast<SockAddr*>(&in), &inLen);
    if (r == 0) {
      char* text = mp_inet_ntoa(in.addr);
      TQ_LOG(kLogNotice, "interface[%d] : address == %s, port == %d", int(s), text ? text : "", mp_ntohs(in.port));
      // A socket bound to all interfaces reports address 0, which would give a node of zeros and
      // identify no machine. Only the address is replaced; the port stays as the real call
      // reported it.
      if (in.addr == 0) {
        TQ_LOG(kLogTrace, "mp_getsockname(%d) looking up our ip address", int(s));
        in.addr = LookUpOwnAddress();
      }
      uint8_t b[4];
      std::memcpy(b, &in.addr, 4);
      TQ_LOG(kLogNotice, "address = %u.%u.%u.%u", b[0], b[1], b[2], b[3]);
      SockAddrIpx x = ToIpx(in);
      std::memcpy(name, &x, sizeof x);
      *len = int32_t(sizeof x);
      LogIpx(" ", "", x);
      TQ_LOG(kLogTrace, "    sa_socket = %d", x.socket);
    }
  } else {
    r = f(s, name, len);
    // No conversion takes place on this side. The copy serves the log line, and the caller's
    // buffer is left as the real function filled it.
    if (r == 0 && len && *len == 16) {
      SockAddrIn in;
      std::memcpy(&in, name, sizeof in);
      char* text = mp_inet_ntoa(in.addr);
      TQ_LOG(kLogTrace, "mp_getsockname(%d) returns %s:%u", int(s), text ? text : "", mp_ntohs(in.port));
    }
  }
  TQ_LOG(kLogTrace, "lp_getsockname returned %d", r);
  return r;
}

int32_t mp_recvfrom(Socket s, char* buf, int32_t len, int32_t flags, SockAddr* from, int32_t* fromLen) {
  TQ_LOG(kLogTrace, "mp_recvfrom(%d,,%d,%d,,)", int(s), len, flags);
  // The two nulls fill the extra arguments, which ReceiveFrom passes on only in its WSARecvFrom
  // mode.
  return ReceiveFrom(false, s, buf, len, flags, from, fromLen, nullptr, nullptr);
}

int32_t mp_WSARecvFrom(Socket s, char* buf, int32_t len, int32_t flags, SockAddr* from, int32_t* fromLen, void* a,
                       void* b) {
  TQ_LOG(kLogTrace, "mp_WSARecvFrom(%d,,%d,%d,,)", int(s), len, flags);
  return ReceiveFrom(true, s, buf, len, flags, from, fromLen, a, b);
}

int32_t mp_sendto(Socket s, const char* data, int32_t len, int32_t flags, const SockAddr* to, int32_t toLen) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_sendto(%d,,%d,%d,,%d)", int(s), len, flags, toLen);
  auto f = Lookup<SendToFn>(slot, "sendto", "mp_sendto() - unable to load sendto()");
  if (!f) return kSocketError;
  int32_t r;
  if (FindIPXSock(s)) {
    // The whole IPX address is copied next, so a shorter one is refused before it is read.
    if (!to || toLen < int32_t(sizeof(SockAddrIpx))) return FailWith(kWsaEfault);
    SockAddrIpx x;
    std::memcpy(&x, to, sizeof x);
    TQ_LOG(kLogNotice,
           "mp_sendto() - IPX - We need to broadcast this message to everone in our virtual IPX LAN list via TCPIP");
    LogIpx("mp_sendto() -  ", "mp_sendto() - ", x);
    TQ_LOG(kLogTrace, "mp_sendto() -     sa_socket = %d", x.socket);
    char text[16];
    // The last four node bytes are the IPv4 address, the reverse of ToIpx: node 00 00 C0 A8 01 05
    // gives 192.168.1.5. The network number is logged but takes no part in the destination.
    Dotted(x.nodenum + 2, text);
    SockAddrIn in{};
    in.family = kAfInet;
    in.addr = mp_inet_addr(text);
    TQ_LOG(kLogTrace, "mp_sendto() - to ip addres = %s (%u)", text, in.addr);
    in.port = mp_htons(x.socket);
    // Two FF bytes at the front are enough to mark a broadcast. Addresses made by ToIpx begin with
    // 00 00, so a reply to a source received that way does not take this path.
    if (x.nodenum[0] == 0xFF && x.nodenum[1] == 0xFF) {
      TQ_LOG(kLogTrace,
             "mp_sendto() - IPX LAN BROADCAST we are sending this packet to everyone on our lan that is listening to "
             "port %d",
             x.socket);
      r = SendToBridge(f, s, data, len, flags, x.socket, "BROADCASTING OVER VIRTUAL LAN");
    } else {
      TQ_LOG(kLogTrace, "mp_sendto() - we are sending this packet directly to %s on our lan listening to port %d", text,
             x.socket);
      TQ_LOG(kLogTrace, "mp_sendto() - (converted).sin_port = %d", x.socket);
      r = f(s, data, len, flags, reinterpret_cast<const SockAddr*>(&in), 16);
      LogPacket(data, len);
    }
  } else {
    SockAddrIn in{};
    // Eight bytes cover the family, port and address, which is all the broadcast test needs. The
    // copy stops at 16, the size of the local structure, and a shorter address leaves the rest
    // zero.
    if (to && toLen >= 8) std::memcpy(&in, to, size_t(toLen < 16 ? toLen : 16));
    if (to && toLen >= 8 && in.addr == kInaddrBroadcast) {
      TQ_LOG(kLogTrace, "This is a LAN broadcast udp request from the game");
      r = SendToBridge(f, s, data, len, flags, mp_ntohs(in.port), "BROADCASTING (TCPIP) OVER VIRTUAL LAN");
    } else {
      if (to && toLen == 16) {
        char* text = mp_inet_ntoa(in.addr);
        TQ_LOG(kLogTrace, "mp_sendto(%d) -> %s:%u", int(s), text ? text : "", mp_ntohs(in.port));
        if (len > 0) LogPacket(data, len);
      }
      // The caller's own address is passed and not the local copy, so other families and lengths
      // reach the real function unchanged.
      r = f(s, data, len, flags, to, toLen);
    }
  }
  TQ_LOG(kLogTrace, "mp_sendto() - lp_sendto() returned %d", r);
  // Errors that SendToBridge raises through FailWith arrive here as well, and KeepError leaves
  // their code in place. The address check for IPX sockets returns earlier and is not logged here.
  if (r < 0) KeepError(r, "sendto error = %d");
  return r;
}

int32_t mp_setsockopt(Socket s, int32_t level, int32_t option, const char* value, int32_t len) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_setsockopt(%d,%d,%d,,%d)", int(s), level, option, len);
  auto f = Lookup<SetSockOptFn>(slot, "setsockopt", "unable to load setsockopt()");
  if (!f) return kSocketError;
  // Being in the table only adds a log line. The call is forwarded with its values unchanged, so
  // the real library decides what an IPX option means on a socket that is really UDP or TCP.
  if (FindIPXSock(s))
    TQ_LOG(kLogNotice, "mp_setsockopt is trying to set an option on an IPX socket. We may need to intercept it");
  if (level == kNsProtoIpx || level == kNsProtoSpx || level == kNsProtoSpxII) {
    TQ_LOG(kLogTrace, "%s",
           level == kNsProtoIpx   ? "mp_setsockopt level set to NSPROTO_IPX"
           : level == kNsProtoSpx ? "mp_setsockopt level set to NSPROTO_SPX"
                                  : "mp_setsockopt level set to NSPROTO_SPXII");
    TQ_LOG(kLogTrace, "mp_setsockopt level set to IPX/SPX/SPXII");
    const char* name = IpxOptionName(option);
    if (name && option != kIpxAddress && option != kIpxMaxAdapterNum)
      TQ_LOG(kLogTrace, "mp_setsockopt called with optname %s", name);
    else
      TQ_LOG(kLogTrace, "mp_setsockopt called with optname (%d)", option);
  }
  int32_t r = f(s, level, option, value, len);
  TQ_LOG(kLogTrace, "lp_setsockopt returned %d", r);
  if (r != 0) {
    // The same sequence as KeepError, written out because the failure is logged here as a warning
    // and not as a notice.
    int32_t code = mp_WSAGetLastError();
    TQ_LOG(kLogWarning, "lp_setsockopt error = %d", code);
    mp_WSASetLastError(code);
  }
  return r;
}

int32_t mp_getsockopt(Socket s, int32_t level, int32_t option, char* value, int32_t* len) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_getsockopt(%d,%d,%d,,)", int(s), level, option);
  auto f = Lookup<GetSockOptFn>(slot, "getsockopt", "unable to load getsockopt()");
  if (!f) return kSocketError;
  if (FindIPXSock(s))
    TQ_LOG(kLogNotice, "mp_getsockopt is trying to get infomation on an IPX socket. We may need to intercept it");
  // Two IPX queries are answered right here, without asking the real library, whose socket is an
  // IPv4 one. The choice rests on level and option alone; other options fall through to the real
  // call.
  if (level == kNsProtoIpx) {
    if (option == kIpxMaxAdapterNum) {
      TQ_LOG(kLogTrace, "mp_getsockopt called with optname IPX_MAX_ADAPTER_NUM");
      if (!value || !len || *len < 1) return FailWith(kWsaEfault);
      // Only the first byte of value is written, and the length is set to match.
      value[0] = 1;
      *len = 1;
      return 0;
    }
    if (option == kIpxAddress) {
      TQ_LOG(kLogTrace, "mp_getsockopt called with optname IPX_ADDRESS");
      if (!value || !len || *len < int32_t(sizeof(IpxAddressData))) return FailWith(kWsaEfault);
      // Clearing the structure first means that fields not set below reach the application as
      // zeros and not as leftover stack bytes.
      IpxAddressData d{};
      d.adapternum = 1;
      // A node of FF bytes is what mp_sendto treats as a broadcast, so a converted socket that
      // sends to the node reported here goes through the bridge.
      std::memset(d.nodenum, 0xFF, sizeof d.nodenum);
      d.wan = 1;
      d.status = 1;
      d.maxpkt = 512;
      d.linkspeed = 28800;
      std::memcpy(value, &d, sizeof d);
      return 0;
    }
    if (const char* name = IpxOptionName(option); name && option != 0x400A)
      TQ_LOG(kLogTrace, "mp_getsockopt called with optname %s", name);
  }
  int32_t r = f(s, level, option, value, len);
  TQ_LOG(kLogTrace, "lp_getsockopt returned %d", r);
  return r;
}

int32_t mp_WSAStartup(uint16_t version, WsaData* data) {
  static Slot slot;
  // The low byte is the major version and the high byte the minor one, so 0x0102 is logged as 2,1.
  TQ_LOG(kLogTrace, "mp_WSAStartup() version %u,%u", version & 0xFFu, unsigned(version >> 8));
  auto f = Lookup<StartupFn>(slot, "WSAStartup", "unable to register lp_WSAStartup");
  // WSAStartup returns its error code directly instead of leaving it in the last error, so this
  // path returns a code too and not kSocketError.
  if (!f) return kWsaSysNotReady;
  // Socket numbers from an earlier session mean nothing now and may be given out again, so the
  // table is emptied before the real startup runs.
  DeleteAllIPXSock();
  TQ_LOG(kLogTrace, "Successfully deleted all the ipx sockets in the list");
  int32_t r = f(version, data);
  TQ_LOG(kLogTrace, "lp_WSAStartup returned %d", r);
  return r;
}

// ---- the forwarded calls ----

Socket mp_accept(Socket s, SockAddr* a, int32_t* l) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_accept(%d,,)", int(s));
  auto f = Lookup<AcceptFn>(slot, "accept", "unable to load accept()");
  // The fallback follows the return type: functions that yield a socket use kInvalidSocket, while
  // those that yield a status use kSocketError.
  return f ? f(s, a, l) : kInvalidSocket;
}

int32_t mp_connect(Socket s, const SockAddr* a, int32_t l) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_connect(%d,,%d)", int(s), l);
  auto f = Lookup<ConnectFn>(slot, "connect", "unable to load connect()");
  return f ? f(s, a, l) : kSocketError;
}

int32_t mp_getpeername(Socket s, SockAddr* a, int32_t* l) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_getpeername()");
  auto f = Lookup<GetPeerNameFn>(slot, "getpeername", "unable to load getpeername()");
  return f ? f(s, a, l) : kSocketError;
}

int32_t mp_ioctlsocket(Socket s, int32_t cmd, uint32_t* arg) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_ioctlsocket(%d,%d,)", int(s), cmd);
  auto f = Lookup<IoctlSocketFn>(slot, "ioctlsocket", "unable to load ioctlsocket()");
  if (!f) return kSocketError;
  // The command is named for the log only and goes on unchanged, known or not. Converted sockets
  // need nothing special, since they are ordinary IPv4 sockets underneath.
  if (cmd == kFionbio)
    TQ_LOG(kLogTrace, "mp_ioctlsocket called with a command of FIONBIO");
  else if (cmd == kFionread)
    TQ_LOG(kLogTrace, "mp_ioctlsocket called with a command of FIONREAD");
  else if (cmd == kSiocatmark)
    TQ_LOG(kLogTrace, "mp_ioctlsocket called with a command of SIOCATMARK");
  else
    TQ_LOG(kLogTrace, "mp_ioctlsocket called with an unknown command");
  int32_t r = f(s, cmd, arg);
  TQ_LOG(kLogTrace, "lp_ioctlsocket() returned %d", r);
  return r;
}

int32_t mp_listen(Socket s, int32_t backlog) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_listen(%d,%d)", int(s), backlog);
  auto f = Lookup<ListenFn>(slot, "listen", "unable to load listen()");
  return f ? f(s, backlog) : kSocketError;
}

int32_t mp_recv(Socket s, char* buf, int32_t len, int32_t flags) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_recv(%d,,%d,%d)", int(s), len, flags);
  auto f = Lookup<RecvFn>(slot, "recv", "unable to load recv()");
  if (!f) return kSocketError;
  int32_t r = f(s, buf, len, flags);
  TQ_LOG(kLogTrace, "lp_recv(%d) returned %d", int(s), r);
  // Zero means the peer has closed the connection and a negative value is an error, so neither
  // leaves bytes to dump. Using r instead of len keeps the dump to the part of the buffer that was
  // filled.
  if (r > 0) LogPacket(buf, r);
  return r;
}

int32_t mp_select(int32_t n, FdSet* r, FdSet* w, FdSet* e, const Timeval* t) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_select(%d,,,,,)", n);
  auto f = Lookup<SelectFn>(slot, "select", "unable to load select()");
  if (!f) return kSocketError;
  // Converted sockets are genuine handles of the real library, so the sets pass through without
  // translation.
  int32_t res = f(n, r, w, e, t);
  TQ_LOG(kLogTrace, "lp_select() returned %d", res);
  return res;
}

int32_t mp_send(Socket s, const char* buf, int32_t len, int32_t flags) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_send(%d,,%d,%d)", int(s), len, flags);
  auto f = Lookup<SendFn>(slot, "send", "unable to load send()");
  if (!f) return kSocketError;
  int32_t r = f(s, buf, len, flags);
  TQ_LOG(kLogTrace, "lp_send(%d) returned %d", int(s), r);
  // A stream socket may accept only part of the data. If 60 of 100 bytes were taken, those 60 are
  // logged, and the caller has to send the rest.
  if (r > 0) LogPacket(buf, r);
  return r;
}

int32_t mp_shutdown(Socket s, int32_t how) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_shutdown(%d,%d)", int(s), how);
  auto f = Lookup<ShutdownFn>(slot, "shutdown", "unable to load shutdown()");
  if (!f) return kSocketError;
  // The socket keeps its entry in the socket table, because it remains open until mp_closesocket
  // is called.
  int32_t r = f(s, how);
  TQ_LOG(kLogTrace, "lp_shutdown() returned %d", r);
  return r;
}

int32_t mp_WSAAddressToString(SockAddr* a, uint32_t l, void* p, char* out, uint32_t* outLen) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAAddressToString()");
  auto f = Lookup<AddressToStringFn>(slot, "WSAAddressToString", "unable to load WSAAddressToString()");
  return f ? f(a, l, p, out, outLen) : kSocketError;
}

int32_t mp_WSAStringToAddress(char* text, int32_t family, void* p, SockAddr* a, int32_t* l) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAStringToAddress()");
  auto f = Lookup<StringToAddressFn>(slot, "WSAStringToAddress", "unable to load WSAStringToAddress()");
  return f ? f(text, family, p, a, l) : kSocketError;
}

int32_t mp_WSAIoctl(Socket s, uint32_t code, void* in, uint32_t inLen, void* out, uint32_t outLen, uint32_t* ret,
                    void* ov, void* cr) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAIoctl()");
  auto f = Lookup<WsaIoctlFn>(slot, "WSAIoctl", "unable to load WSAIoctl()");
  return f ? f(s, code, in, inLen, out, outLen, ret, ov, cr) : kSocketError;
}

HostEnt* mp_gethostbyaddr(const char* a, int32_t l, int32_t t) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_gethostbyaddr()");
  auto f = Lookup<GetHostByAddrFn>(slot, "gethostbyaddr", "unable to load gethostbyaddr()");
  // This and the protocol and service lookups below return pointers to storage owned by the real
  // library, which the application must not free. Null is their normal failure value.
  return f ? f(a, l, t) : nullptr;
}

ProtoEnt* mp_getprotobyname(const char* name) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_getprotobyname(%s)", name ? name : "");
  auto f = Lookup<GetProtoByNameFn>(slot, "getprotobyname", "unable to load getprotobyname()");
  return f ? f(name) : nullptr;
}

ProtoEnt* mp_getprotobynumber(int32_t n) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_getprotobynumber()");
  auto f = Lookup<GetProtoByNumberFn>(slot, "getprotobynumber", "unable to load getprotobynumber()");
  return f ? f(n) : nullptr;
}

ServEnt* mp_getservbyname(const char* name, const char* proto) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_getservbyname()");
  auto f = Lookup<GetServByNameFn>(slot, "getservbyname", "unable to load getservbyname()");
  return f ? f(name, proto) : nullptr;
}

ServEnt* mp_getservbyport(int32_t port, const char* proto) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_getservbyport()");
  auto f = Lookup<GetServByPortFn>(slot, "getservbyport", "unable to load getservbyport()");
  // getservbyport expects the port in network order, and it is handed on just as the caller gave
  // it.
  return f ? f(port, proto) : nullptr;
}

int32_t mp_WSARecv(Socket s, void* bufs, uint32_t n, uint32_t* got, uint32_t* flags, void* ov, void* cr) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSARecv()");
  auto f = Lookup<WsaRecvFn>(slot, "WSARecv", "unable to load WSARecv()");
  return f ? f(s, bufs, n, got, flags, ov, cr) : kSocketError;
}

int32_t mp_WSAAsyncSelect(Socket s, void* window, uint32_t message, int32_t events) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAAsyncSelect(%d,,%d,%d)", int(s), int(message), events);
  auto f = Lookup<AsyncSelectFn>(slot, "WSAAsyncSelect", "unable to load WSAAsyncSelect()");
  if (!f) return kSocketError;
  // The window messages that follow carry the real socket handle, which is the one the application
  // already holds for a converted socket.
  int32_t r = f(s, window, message, events);
  TQ_LOG(kLogTrace, "lp_WSAAsyncSelect() returned %d", r);
  return r;
}

void* mp_WSAAsyncGetHostByAddr(void* w, uint32_t m, const char* a, int32_t l, int32_t t, char* b, int32_t bl) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAAsyncGetHostByAddr()");
  auto f = Lookup<AsyncGetHostByAddrFn>(slot, "WSAAsyncGetHostByAddr", "unable to load WSAAsyncGetHostByAddr()");
  // The asynchronous lookups return a task handle, with null for failure. Their answer is written
  // to the caller's buffer later, so that buffer has to stay alive until the window message
  // arrives.
  return f ? f(w, m, a, l, t, b, bl) : nullptr;
}

void* mp_WSAAsyncGetHostByName(void* w, uint32_t m, const char* n, char* b, int32_t bl) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAAsyncGetHostByName()");
  auto f = Lookup<AsyncGetHostByNameFn>(slot, "WSAAsyncGetHostByName", "unable to load WSAAsyncGetHostByName()");
  return f ? f(w, m, n, b, bl) : nullptr;
}

void* mp_WSAAsyncGetProtoByNumber(void* w, uint32_t m, int32_t n, char* b, int32_t bl) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAAsyncGetProtoByNumber()");
  auto f =
      Lookup<AsyncGetProtoByNumberFn>(slot, "WSAAsyncGetProtoByNumber", "unable to load WSAAsyncGetProtoByNumber()");
  return f ? f(w, m, n, b, bl) : nullptr;
}

void* mp_WSAAsyncGetProtoByName(void* w, uint32_t m, const char* n, char* b, int32_t bl) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAAsyncGetProtoByName()");
  auto f = Lookup<AsyncGetProtoByNameFn>(slot, "WSAAsyncGetProtoByName", "unable to load WSAAsyncGetProtoByName()");
  return f ? f(w, m, n, b, bl) : nullptr;
}

void* mp_WSAAsyncGetServByPort(void* w, uint32_t m, int32_t p, const char* pr, char* b, int32_t bl) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAAsyncGetServByPort()");
  auto f = Lookup<AsyncGetServByPortFn>(slot, "WSAAsyncGetServByPort", "unable to load WSAAsyncGetServByPort()");
  return f ? f(w, m, p, pr, b, bl) : nullptr;
}

void* mp_WSAAsyncGetServByName(void* w, uint32_t m, const char* n, const char* pr, char* b, int32_t bl) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAAsyncGetServByName()");
  auto f = Lookup<AsyncGetServByNameFn>(slot, "WSAAsyncGetServByName", "unable to load WSAAsyncGetServByName()");
  return f ? f(w, m, n, pr, b, bl) : nullptr;
}

// The argument is a handle returned by one of the mp_WSAAsyncGet functions, which pass the real
// library's handles through, so it can be forwarded as it is.
int32_t mp_WSACancelAsyncRequest(void* task) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSACancelAsyncRequest()");
  auto f = Lookup<CancelAsyncRequestFn>(slot, "WSACancelAsyncRequest", "unable to load WSACancelAsyncRequest()");
  return f ? f(task) : kSocketError;
}

BlockingHook mp_WSASetBlockingHook(BlockingHook hook) {
  static Slot slot;
  TQ_LOG(kLogTrace, "WSASetBlockingHook()");
  // Found only once another call has loaded the real library.
  auto f = Lookup<SetBlockingHookFn>(slot, "WSASetBlockingHook", "unable to load WSASetBlockingHook()", false);
  return f ? f(hook) : nullptr;
}

int32_t mp_WSAUnhookBlockingHook() {
  static Slot slot;
  TQ_LOG(kLogTrace, "WSAUnhookBlockingHook()");
  // Unlike mp_WSASetBlockingHook, this lookup loads the real library if it is not loaded yet.
  auto f = Lookup<UnhookBlockingHookFn>(slot, "WSAUnhookBlockingHook", "unable to load WSAUnhookBlockingHook()");
  return f ? f() : kSocketError;
}

int32_t mp_WSACancelBlockingCall() {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSACancelBlockingCall");
  auto f = Lookup<CancelBlockingCallFn>(slot, "WSACancelBlockingCall", "unable to load WSACancelBlockingCall()");
  return f ? f() : kSocketError;
}

int32_t mp_WSAIsBlocking() {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAIsBlocking()");
  auto f = Lookup<IsBlockingFn>(slot, "WSAIsBlocking", "unable to load WSAIsBlocking()");
  // Without the real function the answer is 0, meaning that no blocking call is in progress.
  return f ? f() : 0;
}

int32_t mp_WSACleanup() {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSACleanup");
  auto f = Lookup<CleanupFn>(slot, "WSACleanup", "unable to load WSACleanup()");
  // The socket table is not touched here; the next mp_WSAStartup empties it. The real module also
  // stays loaded until g_attach is destroyed.
  return f ? f() : kSocketError;
}

int32_t mp_WSAFDIsSet(Socket s, FdSet* set) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_WSAFDIsSet(%d,)", int(s));
  auto f = Lookup<FdIsSetFn>(slot, "__WSAFDIsSet", "unable to load __WSAFDIsSet()");
  // The fallback of 0 means that the socket is not in the set.
  return f ? f(s, set) : 0;
}

int32_t mp_EnumProtocols(int32_t* protocols, void* buffer, uint32_t* length) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_EnumProtocols()");
  auto f = Lookup<EnumProtocolsFn>(slot, "EnumProtocolsA", "unable to load EnumProtocols()");
  return f ? f(protocols, buffer, length) : kSocketError;
}

int32_t mp_AcceptEx(Socket l, Socket a, void* b, uint32_t r, uint32_t la, uint32_t ra, uint32_t* got, void* ov) {
  static Slot slot;
  TQ_LOG(kLogTrace, "mp_AcceptEx()");
  auto f = Lookup<AcceptExFn>(slot, "AcceptEx", "unable to load AcceptEx()");
  // AcceptEx returns a BOOL, so failure has to be 0 here. kSocketError is not zero and would read
  // as success.
  return f ? f(l, a, b, r, la, ra, got, ov) : 0;
}

// The bridge's two entries of its own.
int32_t SetBroadcastCallback(void* callback) {
  TQ_LOG(kLogTrace, "SetBroadcastCallback() called");
  g_broadcastCallback = callback;
  return 0;
}

int32_t RecvBroadcastMsg() { return 0; }

}  // extern "C"

namespace tq {

// The pointer stays valid because g_moduleName is assigned only in the constructor of Attach.
// Until then the name is an empty string.
const char* ModuleName() { return g_moduleName.c_str(); }

namespace {

// One row of the export table. pf_export matches on name and pf_ordinal on ordinal; both return
// fn, which the caller must cast back to the right signature before calling it.
struct Export {
  const char* name;
  int ordinal;
  void* fn;
};
// Drops the function type, so that functions with different signatures fit into one table.
template <typename F>
void* P(F f) {
  return reinterpret_cast<void*>(f);
}
// The export directory: 59 names, 56 entry points (the A/W pairs share one).
const Export kExports[] = {
    {"accept", 1, P(&mp_accept)},
    {"bind", 2, P(&mp_bind)},
    {"closesocket", 3, P(&mp_closesocket)},
    {"connect", 4, P(&mp_connect)},
    {"getpeername", 5, P(&mp_getpeername)},
    {"getsockname", 6, P(&mp_getsockname)},
    {"getsockopt", 7, P(&mp_getsockopt)},
    {"htonl", 8, P(&mp_htonl)},
    {"htons", 9, P(&mp_htons)},
    {"inet_addr", 10, P(&mp_inet_addr)},
    {"inet_ntoa", 11, P(&mp_inet_ntoa)},
    {"ioctlsocket", 12, P(&mp_ioctlsocket)},
    {"listen", 13, P(&mp_listen)},
    {"ntohl", 14, P(&mp_ntohl)},
    {"ntohs", 15, P(&mp_ntohs)},
    {"recv", 16, P(&mp_recv)},
    {"recvfrom", 17, P(&mp_recvfrom)},
    {"select", 18, P(&mp_select)},
    {"send", 19, P(&mp_send)},
    {"sendto", 20, P(&mp_sendto)},
    {"setsockopt", 21, P(&mp_setsockopt)},
    {"shutdown", 22, P(&mp_shutdown)},
    {"socket", 23, P(&mp_socket)},
    {"WSAAddressToStringA", 27, P(&mp_WSAAddressToString)},
    {"WSAAddressToStringW", 28, P(&mp_WSAAddressToString)},
    {"WSAIoctl", 50, P(&mp_WSAIoctl)},
    {"gethostbyaddr", 51, P(&mp_gethostbyaddr)},
    {"gethostbyname", 52, P(&mp_gethostbyname)},
    {"getprotobyname", 53, P(&mp_getprotobyname)},
    {"getprotobynumber", 54, P(&mp_getprotobynumber)},
    {"getservbyname", 55, P(&mp_getservbyname)},
    {"getservbyport", 56, P(&mp_getservbyport)},
    {"gethostname", 57, P(&mp_gethostname)},
    {"WSARecv", 67, P(&mp_WSARecv)},
    {"WSARecvFrom", 69, P(&mp_WSARecvFrom)},
    {"WSAStringToAddressA", 80, P(&mp_WSAStringToAddress)},
    {"WSAStringToAddressW", 81, P(&mp_WSAStringToAddress)},
    {"WSAAsyncSelect", 101, P(&mp_WSAAsyncSelect)},
    {"WSAAsyncGetHostByAddr", 102, P(&mp_WSAAsyncGetHostByAddr)},
    {"WSAAsyncGetHostByName", 103, P(&mp_WSAAsyncGetHostByName)},
    {"WSAAsyncGetProtoByNumber", 104, P(&mp_WSAAsyncGetProtoByNumber)},
    {"WSAAsyncGetProtoByName", 105, P(&mp_WSAAsyncGetProtoByName)},
    {"WSAAsyncGetServByPort", 106, P(&mp_WSAAsyncGetServByPort)},
    {"WSAAsyncGetServByName", 107, P(&mp_WSAAsyncGetServByName)},
    {"WSACancelAsyncRequest", 108, P(&mp_WSACancelAsyncRequest)},
    {"WSASetBlockingHook", 109, P(&mp_WSASetBlockingHook)},
    {"WSAUnhookBlockingHook", 110, P(&mp_WSAUnhookBlockingHook)},
    {"WSAGetLastError", 111, P(&mp_WSAGetLastError)},
    {"WSASetLastError", 112, P(&mp_WSASetLastError)},
    {"WSACancelBlockingCall", 113, P(&mp_WSACancelBlockingCall)},
    {"WSAIsBlocking", 114, P(&mp_WSAIsBlocking)},
    {"WSAStartup", 115, P(&mp_WSAStartup)},
    {"WSACleanup", 116, P(&mp_WSACleanup)},
    {"__WSAFDIsSet", 151, P(&mp_WSAFDIsSet)},
    {"SetBroadcastCallback", 700, P(&SetBroadcastCallback)},
    {"RecvBroadcastMsg", 701, P(&RecvBroadcastMsg)},
    {"EnumProtocolsA", 1111, P(&mp_EnumProtocols)},
    {"EnumProtocolsW", 1112, P(&mp_EnumProtocols)},
    {"AcceptEx", 1141, P(&mp_AcceptEx)},
};
// Breaks the build when a row is added or lost without the count being changed as well.
static_assert(sizeof kExports / sizeof kExports[0] == 59);

// Process attach and detach.
struct Attach {
  // Runs while the library is being loaded. The module name has to be set first, since the log
  // prefix, the log file name and the path of the real library are derived from it. g_attach is
  // defined after the other globals of this file, so it is constructed after them and destroyed
  // before them. The real library is not opened here; that waits for the first Lookup.
  Attach() {
    // The address of mp_socket lies inside this library, which lets the loader tell which file the
    // code came from.
    std::string self = pf::ldr_PathOfAddress(reinterpret_cast<const void*>(&mp_socket));
    auto slash = self.find_last_of('/');
    // A path such as /games/wsock32.dll gives wsock32.dll, and a path without a slash is taken
    // whole.
    g_moduleName = slash == std::string::npos ? self : self.substr(slash + 1);
    char pathTemplate[kLogLineMax + 1];
    // Doubled percent signs print as single ones, so for wsock32.dll the text is
    // %logdir%\wsock32.dll-%rotate%.log. The parts between percent signs reach the logging library
    // as they stand.
    std::snprintf(pathTemplate, sizeof pathTemplate, "%%logdir%%\\%s-%%rotate%%.log", g_moduleName.c_str());
    LoadLogLibrary(__FILE__, __LINE__, kLogTrace, g_moduleName.c_str(), pathTemplate);
    TQ_LOG(kLogNotice, "winsock interposer starting '%s'", g_moduleName.c_str());
    // The real library is the file of the same name in the system folder, so a copy of this
    // library under another name forwards to the library of that name. An empty name falls back to
    // wsock32.dll.
    g_realPath = pf::ldr_SystemFolder() + "/" + (g_moduleName.empty() ? std::string("wsock32.dll") : g_moduleName);
    TQ_LOG(kLogTrace, "Emulating '%s'", g_realPath.c_str());
  }
  ~Attach() {
    TQ_LOG(kLogNotice, "Shutting down...");
    // The exchange takes the pointer and clears g_real in one step, so the module is closed once.
    // Nothing is closed if no call ever loaded it.
    if (pf::Module* m = g_real.exchange(nullptr)) pf::ldr_Close(m);
    // This comes last so that the shutdown line above can still be written.
    UnloadLogLibrary();
  }
} g_attach;

}  // namespace
}  // namespace tq

extern "C" __attribute__((visibility("default"))) void* pf_export(const char* name) {
  if (!name) return nullptr;
  // The comparison is case-sensitive, so "WSASTARTUP" does not find "WSAStartup". A name that is
  // not in the table gives null.
  for (const auto& e : tq::kExports)
    if (std::strcmp(e.name, name) == 0) return e.fn;
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) void* pf_ordinal(int ordinal) {
  // Ordinals have gaps, such as the jump from 23 to 27, so they are searched for and cannot serve
  // as an index into the table.
  for (const auto& e : tq::kExports)
    if (e.ordinal == ordinal) return e.fn;
  return nullptr;
}
