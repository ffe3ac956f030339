// The platform socket library stand-in: the Windows Sockets 1.1 calls over POSIX sockets, IPv4
// only (an IPX socket is refused, as on a machine without that protocol). Built as the shared
// library "wsock32.dll" in the system folder; its entries are found by name through pf_export and
// by ordinal through pf_ordinal, since their names are also the C library's.
//
// Simulated hosts: when QV5_NET_HOST is 1..250, the process behaves as host N of a small virtual
// network on the loopback, so several "machines" can run on one computer in tests. Host N's own
// and loopback addresses live on the real address 127.88.0.N; its LAN address is 10.88.0.N and its
// name "qv5host-N". Addresses are translated at every call that passes one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/winsock/ws_types.h"

namespace {
using namespace ws;

// Outcome of the last failed call on this thread. Successful calls leave it as it was, so it means
// something only right after a call has reported failure. Being thread-local, a failure on one
// thread does not overwrite the code another thread is about to read.
thread_local int32_t t_lastError = 0;
// Counts start-ups not yet matched by a clean-up. It is atomic because threads may start and stop
// the library at the same time; calls guarded by Started() work while it is above zero.
std::atomic<int> g_started{0};
std::atomic<BlockingHook> g_hook{nullptr};

// Records the code and hands back the error result, so that an int32_t call can fail in one return
// statement. Calls returning a socket or a pointer set t_lastError themselves, since their failure
// value differs.
int32_t Fail(int code) {
  t_lastError = code;
  return kSocketError;
}

// Turns a POSIX errno into the platform's error number. Several causes can share one answer: a
// closed descriptor (EBADF) and a descriptor that is no socket both become "not a socket". An
// errno without a case of its own comes out as kWsaEinval.
int WsaFromErrno(int e) {
  switch (e) {
    case EINTR:
      return kWsaEintr;
    case EBADF:
    case ENOTSOCK:
      return kWsaEnotsock;
    case EACCES:
    case EPERM:
      return kWsaEacces;
    case EFAULT:
      return kWsaEfault;
    case EINVAL:
      return kWsaEinval;
    case EMFILE:
    case ENFILE:
      return kWsaEmfile;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this one case covers both; a second
    // label would be a duplicate and would not compile.
    case EAGAIN:
      return kWsaEwouldblock;
    case EINPROGRESS:
      return kWsaEinprogress;
    case EALREADY:
      return kWsaEalready;
    case EDESTADDRREQ:
      return kWsaEdestaddrreq;
    case EMSGSIZE:
      return kWsaEmsgsize;
    case EPROTOTYPE:
      return kWsaEprototype;
    case ENOPROTOOPT:
      return kWsaEnoprotoopt;
    case EPROTONOSUPPORT:
      return kWsaEprotonosupport;
    case ESOCKTNOSUPPORT:
      return kWsaEsocktnosupport;
    case EOPNOTSUPP:
      return kWsaEopnotsupp;
    case EPFNOSUPPORT:
      return kWsaEpfnosupport;
    case EAFNOSUPPORT:
      return kWsaEafnosupport;
    case EADDRINUSE:
      return kWsaEaddrinuse;
    case EADDRNOTAVAIL:
      return kWsaEaddrnotavail;
    case ENETDOWN:
      return kWsaEnetdown;
    case ENETUNREACH:
      return kWsaEnetunreach;
    case ENETRESET:
      return kWsaEnetreset;
    case ECONNABORTED:
      return kWsaEconnaborted;
    case ECONNRESET:
      return kWsaEconnreset;
    case ENOBUFS:
    case ENOMEM:
      return kWsaEnobufs;
    case EISCONN:
      return kWsaEisconn;
    case ENOTCONN:
      return kWsaEnotconn;
    case ESHUTDOWN:
    case EPIPE:
      return kWsaEshutdown;
    case ETIMEDOUT:
      return kWsaEtimedout;
    case ECONNREFUSED:
      return kWsaEconnrefused;
    case EHOSTUNREACH:
      return kWsaEhostunreach;
    default:
      return kWsaEinval;
  }
}
// Must run straight after the failed system call, before anything else can change errno.
int32_t FailErrno() { return Fail(WsaFromErrno(errno)); }

// Guard at the head of the calls that need a prior WSAStartup. It sets the error itself, so the
// caller only has to return its own failure value.
bool Started() {
  if (g_started.load() > 0) return true;
  t_lastError = kWsaNotInitialised;
  return false;
}

// ---- simulated hosts ----
int SimHost() {
  // Read once, on first use, and kept for the life of the process; a later change of the
  // environment has no effect. A missing variable, text that is not a number, or a value such as
  // 300 gives 0, which turns simulation off.
  static const int host = [] {
    const char* v = std::getenv("QV5_NET_HOST");
    int n = v ? std::atoi(v) : 0;
    return (n >= 1 && n <= 250) ? n : 0;
  }();
  return host;
}
// Builds the address byte by byte in memory, so the result is in network order whatever the
// processor's byte order.
uint32_t Ip(int a, int b, int c, int d) {  // network order
  uint8_t bytes[4] = {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}
void Bytes(uint32_t addr, uint8_t out[4]) { std::memcpy(out, &addr, 4); }
std::string SimName(int n) { return "qv5host-" + std::to_string(n); }

// Address as the program gave it -> address on the real loopback.
uint32_t ToReal(uint32_t addr) {
  int n = SimHost();
  if (!n) return addr;
  uint8_t b[4];
  Bytes(addr, b);
  if (b[0] == 127 || addr == 0) return Ip(127, 88, 0, n);
  if (b[0] == 10 && b[1] == 88 && b[2] == 0) return Ip(127, 88, 0, b[3]);
  return addr;
}
// Address seen on the real loopback -> address the program sees.
uint32_t FromReal(uint32_t addr) {
  int n = SimHost();
  if (!n) return addr;
  uint8_t b[4];
  Bytes(addr, b);
  if (b[0] == 127 && b[1] == 88 && b[2] == 0) return b[3] == n ? Ip(127, 0, 0, 1) : Ip(10, 88, 0, b[3]);
  return addr;
}

// What this library remembers of each socket.
struct SockInfo {
  // Kept in the platform's numbering, not POSIX's, so that ws_getsockopt can return it as it is.
  int type = 0;  // kSockStream or kSockDgram
  // Set by a successful bind, explicit or implicit, and on accepted sockets. It keeps
  // BindImplicitly from binding twice and lets ws_getsockname refuse an unbound socket in
  // simulated mode.
  bool bound = false;
  uint32_t localAddr = 0;  // the address it was bound to, as the program gave it
};
// Guards the map returned by Sockets(). It is not recursive, so code that holds it must not call
// Known() or BindImplicitly().
std::mutex g_sockMutex;
// The map is keyed by file descriptor. Callers must hold g_sockMutex for as long as they use the
// map or a reference into it.
std::unordered_map<int, SockInfo>& Sockets() {
  static std::unordered_map<int, SockInfo> map;
  return map;
}
// Accepts only descriptors that this library opened, so a stray number that happens to be an open
// file is refused as "not a socket". The record is copied out under the lock, which lets callers
// go on to a blocking system call without holding the mutex.
bool Known(Socket s, SockInfo* out = nullptr) {
  std::lock_guard lock(g_sockMutex);
  auto it = Sockets().find(static_cast<int>(s));
  if (it == Sockets().end()) return false;
  if (out) *out = it->second;
  return true;
}
int Fd(Socket s) { return static_cast<int>(s); }

// Reads a caller's IPv4 address; false with the error set when it is not one.
bool ReadAddr(const SockAddr* a, int32_t len, sockaddr_in& out) {
  // Two bytes are enough to read the family. The full length is tested only after the family, so a
  // short address of another family is reported as an unsupported family and not as a bad pointer.
  if (!a || len < 2) {
    t_lastError = kWsaEfault;
    return false;
  }
  uint16_t family;
  std::memcpy(&family, a, 2);
  if (family != kAfInet) {
    t_lastError = kWsaEafnosupport;
    return false;
  }
  if (len < 16) {
    t_lastError = kWsaEfault;
    return false;
  }
  SockAddrIn in;
  // Copied instead of cast, because the caller's buffer need not be aligned for the structure.
  std::memcpy(&in, a, sizeof in);
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  // The port is already in network order on both sides, so it is copied without a swap.
  out.sin_port = in.port;
  out.sin_addr.s_addr = ToReal(in.addr);
  return true;
}
// Writes an IPv4 address into a caller's buffer; false with WSAEFAULT when it is too small.
bool WriteAddr(const sockaddr_in& in, SockAddr* a, int32_t* len, bool translate = true) {
  // The length is both input and output: it must offer at least 16 bytes on entry and is set to 16
  // on success. On failure neither the buffer nor the length is touched.
  if (!a || !len || *len < 16) {
    t_lastError = kWsaEfault;
    return false;
  }
  SockAddrIn out{};
  out.family = kAfInet;
  out.port = in.sin_port;
  // ws_getsockname passes translate as false because it has already put in the address as the
  // program gave it; FromReal would be applied to a value that is not a real one.
  out.addr = translate ? FromReal(in.sin_addr.s_addr) : in.sin_addr.s_addr;
  std::memcpy(a, &out, sizeof out);
  *len = 16;
  return true;
}

// In simulated mode a socket that sends before binding is bound to its host's own address first.
void BindImplicitly(Socket s) {
  // Without this the kernel would pick the source address itself, and the receiver could not tell
  // which simulated host had sent the data.
  if (!SimHost()) return;
  // The lock is held across the test and the bind, so two threads sending on the same socket
  // cannot both try to bind it.
  std::lock_guard lock(g_sockMutex);
  auto it = Sockets().find(Fd(s));
  if (it == Sockets().end() || it->second.bound) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // ToReal(0) gives this host's own 127.88.0.N. The port stays 0, so the kernel chooses a free
  // one. localAddr is left at 0, which makes ws_getsockname report "any address" with that port.
  a.sin_addr.s_addr = ToReal(0);
  if (::bind(Fd(s), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) it->second.bound = true;
}

// Translates bit by bit because the platform's flag values need not equal the POSIX ones. A flag
// outside these three is dropped without an error.
int MsgFlags(int32_t flags) {
  int f = 0;
  if (flags & kMsgOob) f |= MSG_OOB;
  if (flags & kMsgPeek) f |= MSG_PEEK;
  if (flags & kMsgDontRoute) f |= MSG_DONTROUTE;
  return f;
}

// Reverses the four bytes: 0x01020304 becomes 0x04030201. Applying it twice restores the value,
// which is why one function can serve both directions of conversion.
uint32_t Swap32(uint32_t v) { return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24); }
// The shift is done in int, so the cast has to cut off the high part: 0x1234 gives 0x123412 before
// the cast and 0x3412 after it.
uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }
bool LittleEndian() {
  uint16_t one = 1;
  uint8_t b;
  std::memcpy(&b, &one, 1);
  return b == 1;
}

// Per-thread storage of the database answers, as the platform keeps one per thread.
struct HostStore {
  ws::HostEnt ent{};
  std::string name;
  // Backing store for addrPtrs, which points into this vector. Any change to it may move the
  // elements, so the pointers must be rebuilt afterwards.
  std::vector<uint32_t> addrs;
  std::vector<char*> addrPtrs;
  char* noAliases[1] = {nullptr};
};
thread_local HostStore t_host;
thread_local char t_ntoa[16];
struct ServStore {
  ws::ServEnt ent{};
  std::string name, proto;
  char* noAliases[1] = {nullptr};
};
thread_local ServStore t_serv;
struct ProtoStore {
  ws::ProtoEnt ent{};
  std::string name;
  char* noAliases[1] = {nullptr};
};
thread_local ProtoStore t_proto;

// Fills this thread's single host answer and returns a pointer into it. The result stays valid
// until the next host look-up on the same thread overwrites it; the caller must not free it.
ws::HostEnt* FillHost(const std::string& name, const std::vector<uint32_t>& addrs) {
  HostStore& h = t_host;
  h.name = name;
  h.addrs = addrs;
  // The strings and addresses are stored first and the pointers taken after, since assigning to
  // the vector or string may move its data. The list ends with a null pointer, by which callers
  // find its end.
  h.addrPtrs.clear();
  for (auto& a : h.addrs) h.addrPtrs.push_back(reinterpret_cast<char*>(&a));
  h.addrPtrs.push_back(nullptr);
  h.ent.name = h.name.data();
  h.ent.aliases = h.noAliases;
  h.ent.addrtype = kAfInet;
  h.ent.length = 4;
  h.ent.addr_list = h.addrPtrs.data();
  return &h.ent;
}

struct ProtoRow {
  const char* name;
  int number;
};
// A fixed table, so protocol look-ups give the same answers whatever the system's own protocol
// database holds.
constexpr ProtoRow kProtocols[] = {{"ip", 0}, {"icmp", 1}, {"tcp", 6}, {"udp", 17}};

ws::ProtoEnt* FillProto(const ProtoRow& row) {
  t_proto.name = row.name;
  t_proto.ent.name = t_proto.name.data();
  t_proto.ent.aliases = t_proto.noAliases;
  t_proto.ent.proto = static_cast<int16_t>(row.number);
  return &t_proto.ent;
}
// Copies the strings out of the servent because they lie in a buffer on the caller's stack, which
// is gone once the look-up returns.
ws::ServEnt* FillServ(const servent& s) {
  t_serv.name = s.s_name ? s.s_name : "";
  t_serv.proto = s.s_proto ? s.s_proto : "";
  t_serv.ent.name = t_serv.name.data();
  t_serv.ent.aliases = t_serv.noAliases;
  // The port stays in network order, as the C library delivers it. The field is signed, so a value
  // with its top bit set reads as negative, but its 16 bits are unchanged.
  t_serv.ent.port = static_cast<int16_t>(s.s_port);
  t_serv.ent.proto = t_serv.proto.data();
  return &t_serv.ent;
}

// ---- the calls ----
extern "C" {

Socket ws_socket(int32_t af, int32_t type, int32_t protocol) {
  if (!Started()) return kInvalidSocket;
  if (af != kAfInet) {
    t_lastError = (af == kAfIpx) ? kWsaEafnosupport : kWsaEafnosupport;
    return kInvalidSocket;
  }
  // The value -1 marks an unsupported type, so raw sockets and the like are refused before the
  // system is asked.
  int ptype = type == kSockStream ? SOCK_STREAM : type == kSockDgram ? SOCK_DGRAM : -1;
  if (ptype < 0) {
    t_lastError = kWsaEsocktnosupport;
    return kInvalidSocket;
  }
  // SOCK_CLOEXEC keeps the descriptor from being inherited by a program this process starts, which
  // would otherwise hold the port or connection open.
  int fd = ::socket(AF_INET, ptype | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    FailErrno();
    return kInvalidSocket;
  }
  std::lock_guard lock(g_sockMutex);
  Sockets()[fd] = SockInfo{type, false, 0};
  return static_cast<Socket>(fd);
}

int32_t ws_closesocket(Socket s) {
  if (!Started()) return kSocketError;
  {
    // The record goes before the descriptor is closed. Once closed, the number can be reused at
    // once by another thread's new socket, and a late erase would remove that socket's record. A
    // second close of the same socket fails here and never reaches the system.
    std::lock_guard lock(g_sockMutex);
    if (!Sockets().erase(Fd(s))) return Fail(kWsaEnotsock);
  }
  return ::close(Fd(s)) == 0 ? 0 : FailErrno();
}

int32_t ws_bind(Socket s, const SockAddr* addr, int32_t len) {
  if (!Started()) return kSocketError;
  if (!Known(s)) return Fail(kWsaEnotsock);
  sockaddr_in a;
  if (!ReadAddr(addr, len, a)) return kSocketError;
  if (::bind(Fd(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return FailErrno();
  // ReadAddr has already checked the length, and its result holds the translated address. The
  // original is read again here because ws_getsockname must report what the program asked for.
  SockAddrIn given;
  std::memcpy(&given, addr, sizeof given);
  std::lock_guard lock(g_sockMutex);
  auto& info = Sockets()[Fd(s)];
  info.bound = true;
  info.localAddr = given.addr;
  return 0;
}

int32_t ws_connect(Socket s, const SockAddr* addr, int32_t len) {
  if (!Started()) return kSocketError;
  if (!Known(s)) return Fail(kWsaEnotsock);
  sockaddr_in a;
  if (!ReadAddr(addr, len, a)) return kSocketError;
  BindImplicitly(s);
  if (::connect(Fd(s), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
  // A connect begun on a non-blocking socket reports "would block" on this platform, where POSIX
  // says EINPROGRESS. The general table maps that errno to a different code, so it is caught here
  // first. The caller then waits for completion with select.
  return Fail(errno == EINPROGRESS ? kWsaEwouldblock : WsaFromErrno(errno));
}

int32_t ws_listen(Socket s, int32_t backlog) {
  if (!Started()) return kSocketError;
  if (!Known(s)) return Fail(kWsaEnotsock);
  return ::listen(Fd(s), backlog) == 0 ? 0 : FailErrno();
}

Socket ws_accept(Socket s, SockAddr* addr, int32_t* len) {
  if (!Started()) return kInvalidSocket;
  SockInfo info;
  if (!Known(s, &info)) {
    t_lastError = kWsaEnotsock;
    return kInvalidSocket;
  }
  // Checked before accepting: a failure afterwards would already have taken the connection off the
  // queue.
  if (addr && (!len || *len < 16)) {
    t_lastError = kWsaEfault;
    return kInvalidSocket;
  }
  sockaddr_in from{};
  socklen_t flen = sizeof from;
  int fd = ::accept4(Fd(s), reinterpret_cast<sockaddr*>(&from), &flen, SOCK_CLOEXEC);
  if (fd < 0) {
    FailErrno();
    return kInvalidSocket;
  }
  if (addr) WriteAddr(from, addr, len);
  std::lock_guard lock(g_sockMutex);
  // The new socket inherits the listener's local address as the program gave it, so in simulated
  // mode ws_getsockname on it answers as it does for the listener.
  Sockets()[fd] = SockInfo{kSockStream, true, info.localAddr};
  return static_cast<Socket>(fd);
}

int32_t ws_getsockname(Socket s, SockAddr* addr, int32_t* len) {
  if (!Started()) return kSocketError;
  SockInfo info;
  if (!Known(s, &info)) return Fail(kWsaEnotsock);
  sockaddr_in a{};
  socklen_t alen = sizeof a;
  if (::getsockname(Fd(s), reinterpret_cast<sockaddr*>(&a), &alen) != 0) return FailErrno();
  if (SimHost()) {
    if (!info.bound) return Fail(kWsaEinval);
    // Report the address the socket was bound to, as given (any stays any).
    a.sin_addr.s_addr = info.localAddr;
    return WriteAddr(a, addr, len, false) ? 0 : kSocketError;
  }
  return WriteAddr(a, addr, len) ? 0 : kSocketError;
}

int32_t ws_getpeername(Socket s, SockAddr* addr, int32_t* len) {
  if (!Started()) return kSocketError;
  if (!Known(s)) return Fail(kWsaEnotsock);
  sockaddr_in a{};
  socklen_t alen = sizeof a;
  if (::getpeername(Fd(s), reinterpret_cast<sockaddr*>(&a), &alen) != 0) return FailErrno();
  return WriteAddr(a, addr, len) ? 0 : kSocketError;
}

int32_t ws_recv(Socket s, char* buf, int32_t len, int32_t flags) {
  if (!Started()) return kSocketError;
  if (!Known(s)) return Fail(kWsaEnotsock);
  // A null buffer is allowed only with length 0. The negative test must come before the cast to
  // size_t, which would turn -1 into a huge length.
  if (len < 0 || (!buf && len > 0)) return Fail(kWsaEfault);
  ssize_t n = ::recv(Fd(s), buf, static_cast<size_t>(len), MsgFlags(flags));
  return n < 0 ? FailErrno() : static_cast<int32_t>(n);
}

int32_t ws_recvfrom(Socket s, char* buf, int32_t len, int32_t flags, SockAddr* from, int32_t* fromLen) {
  if (!Started()) return kSocketError;
  SockInfo info;
  if (!Known(s, &info)) return Fail(kWsaEnotsock);
  if (len < 0 || (!buf && len > 0)) return Fail(kWsaEfault);
  // Tested before receiving, since a datagram once read is gone and could not be delivered again.
  if (from && (!fromLen || *fromLen < 16)) return Fail(kWsaEfault);
  sockaddr_in a{};
  socklen_t alen = sizeof a;
  int f = MsgFlags(flags);
  // Example: for a 150-byte datagram and a 100-byte buffer, recvfrom returns 150 and stores the
  // first 100 bytes. Streams must not get this flag, because on Linux it makes TCP discard the
  // data instead of copying it.
  if (info.type == kSockDgram) f |= MSG_TRUNC;  // learn the real size: a longer datagram is an error
  ssize_t n = ::recvfrom(Fd(s), buf, static_cast<size_t>(len), f, reinterpret_cast<sockaddr*>(&a), &alen);
  if (n < 0) return FailErrno();
  // On a connected stream the system may supply no address and set the length to 0; the caller's
  // buffer is then left alone. For an oversized datagram the sender is still written before the
  // error is returned.
  if (from && alen >= sizeof(sockaddr_in)) WriteAddr(a, from, fromLen);
  if (info.type == kSockDgram && n > len) return Fail(kWsaEmsgsize);
  return static_cast<int32_t>(n);
}

int32_t ws_WSARecvFrom(Socket s, char* buf, int32_t len, int32_t flags, SockAddr* from, int32_t* fromLen,
                       void* overlapped, void* completion) {
  // Only the plain synchronous form is offered. Overlapped operation and completion routines are
  // refused before anything is read.
  if (overlapped || completion) return Fail(kWsaEopnotsupp);
  return ws_recvfrom(s, buf, len, flags, from, fromLen);
}

int32_t ws_send(Socket s, const char* buf, int32_t len, int32_t flags) {
  if (!Started()) return kSocketError;
  if (!Known(s)) return Fail(kWsaEnotsock);
  if (len < 0 || (!buf && len > 0)) return Fail(kWsaEfault);
  // MSG_NOSIGNAL makes a send on a broken connection return EPIPE; without it the process would
  // get SIGPIPE, which ends it by default. The table then turns EPIPE into the shutdown error.
  ssize_t n = ::send(Fd(s), buf, static_cast<size_t>(len), MsgFlags(flags) | MSG_NOSIGNAL);
  return n < 0 ? FailErrno() : static_cast<int32_t>(n);
}

// In simulated mode a broadcast never leaves the loopback: it goes to every simulated host.
bool IsSimBroadcast(uint32_t realAddr) { return realAddr == kInaddrBroadcast || realAddr == Ip(127, 88, 0, 255); }
// Sends one copy to the same port on each of the 250 possible hosts, including the sender itself.
// One accepted copy counts as success and returns the full length; only when all sends fail is an
// error reported, taken from the last attempt.
int32_t SendToEveryHost(Socket s, const char* buf, int32_t len, int32_t flags, sockaddr_in a) {
  bool sent = false;
  for (int n = 1; n <= 250; ++n) {
    a.sin_addr.s_addr = Ip(127, 88, 0, n);
    sent |= ::sendto(Fd(s), buf, static_cast<size_t>(len), MsgFlags(flags) | MSG_NOSIGNAL,
                     reinterpret_cast<sockaddr*>(&a), sizeof a) >= 0;
  }
  return sent ? len : FailErrno();
}

int32_t ws_sendto(Socket s, const char* buf, int32_t len, int32_t flags, const SockAddr* to, int32_t toLen) {
  if (!Started()) return kSocketError;
  if (!Known(s)) return Fail(kWsaEnotsock);
  if (len < 0 || (!buf && len > 0)) return Fail(kWsaEfault);
  // Has to come before the send: the system binds an unbound socket on its first send, and after
  // that the host's own address can no longer be set.
  BindImplicitly(s);
  ssize_t n;
  if (to) {
    sockaddr_in a;
    if (!ReadAddr(to, toLen, a)) return kSocketError;
    if (SimHost() && IsSimBroadcast(a.sin_addr.s_addr)) return SendToEveryHost(s, buf, len, flags, a);
    n = ::sendto(Fd(s), buf, static_cast<size_t>(len), MsgFlags(flags) | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a),
                 sizeof a);
  } else {
    // Without a destination the data goes to the connected peer; an unconnected socket gets its
    // error from the system.
    n = ::send(Fd(s), buf, static_cast<size_t>(len), MsgFlags(flags) | MSG_NOSIGNAL);
  }
  return n < 0 ? FailErrno() : static_cast<int32_t>(n);
}

int32_t ws_shutdown(Socket s, int32_t how) {
  if (!Started()) return kSocketError;
  if (!Known(s)) return Fail(kWsaEnotsock);
  // SHUT_RD is 0 on Linux, so -1 and not 0 stands for an unknown direction.
  int h = how == kSdReceive ? SHUT_RD : how == kSdSend ? SHUT_WR : how == kSdBoth ? SHUT_RDWR : -1;
  if (h < 0) return Fail(kWsaEinval);
  return ::shutdown(Fd(s), h) == 0 ? 0 : FailErrno();
}

int32_t ws_ioctlsocket(Socket s, int32_t cmd, uint32_t* arg) {
  if (!Started()) return kSocketError;
  if (!Known(s)) return Fail(kWsaEnotsock);
  if (!arg) return Fail(kWsaEfault);
  int fd = Fd(s);
  if (cmd == kFionbio) {
    // The present flags are read first and only O_NONBLOCK is changed, so the descriptor's other
    // status flags survive.
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0) return FailErrno();
    fl = *arg ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, fl) == 0 ? 0 : FailErrno();
  }
  if (cmd == kFionread) {
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) return FailErrno();
    *arg = static_cast<uint32_t>(n);
    return 0;
  }
  if (cmd == kSiocatmark) {
    int r = ::sockatmark(fd);
    if (r < 0) return FailErrno();
    *arg = r ? 0u : 1u;  // the platform answers true when no urgent data waits
    return 0;
  }
  return Fail(kWsaEinval);
}

// Socket option of the platform -> (level, name) of POSIX; false when unknown.
bool MapOption(int32_t level, int32_t name, int& plevel, int& pname) {
  if (level == kSolSocket) {
    plevel = SOL_SOCKET;
    switch (name) {
      case kSoDebug:
        pname = SO_DEBUG;
        return true;
      case kSoAcceptConn:
        pname = SO_ACCEPTCONN;
        return true;
      case kSoReuseAddr:
        pname = SO_REUSEADDR;
        return true;
      case kSoKeepAlive:
        pname = SO_KEEPALIVE;
        return true;
      case kSoDontRoute:
        pname = SO_DONTROUTE;
        return true;
      case kSoBroadcast:
        pname = SO_BROADCAST;
        return true;
      case kSoLinger:
        pname = SO_LINGER;
        return true;
      case kSoOobInline:
        pname = SO_OOBINLINE;
        return true;
      case kSoSndBuf:
        pname = SO_SNDBUF;
        return true;
      case kSoRcvBuf:
        pname = SO_RCVBUF;
        return true;
      case kSoSndTimeo:
        pname = SO_SNDTIMEO;
        return true;
      case kSoRcvTimeo:
        pname = SO_RCVTIMEO;
        return true;
      case kSoError:
        pname = SO_ERROR;
        return true;
      case kSoType:
        pname = SO_TYPE;
        return true;
      default:
        return false;
    }
  }
  if (level == kIpProtoTcp && name == kTcpNoDelay) {
    plevel = IPPROTO_TCP;
    pname = TCP_NODELAY;
    return true;
  }
  return false;
}

int32_t ws_setsockopt(Socket s, int32_t level, int32_t name, const char* value, int32_t len) {
  if (!Started()) return kSocketError;
  if (!Known(s)) return Fail(kWsaEnotsock);
  int plevel, pname;
  if (!MapOption(level, name, plevel, pname)) return Fail(kWsaEnoprotoopt);
  if (!value || len < 1) return Fail(kWsaEfault);
  int rc;
  // The level is tested along with the name, because option numbers are unique only within one
  // level.
  if (pname == SO_LINGER && plevel == SOL_SOCKET) {
    if (len < 4) return Fail(kWsaEfault);
    Linger l;
    std::memcpy(&l, value, sizeof l);
    // The platform's structure has 16-bit fields and the POSIX one has ints, so the values are
    // moved field by field. Any nonzero on/off value becomes 1.
    linger pl{l.onoff ? 1 : 0, l.linger};
    rc = ::setsockopt(Fd(s), plevel, pname, &pl, sizeof pl);
  } else if ((pname == SO_RCVTIMEO || pname == SO_SNDTIMEO) && plevel == SOL_SOCKET) {
    if (len < 4) return Fail(kWsaEfault);
    int32_t ms;
    std::memcpy(&ms, value, 4);
    // The platform gives a timeout as whole milliseconds, POSIX as seconds and microseconds: 1500
    // becomes 1 s and 500000 us.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    rc = ::setsockopt(Fd(s), plevel, pname, &tv, sizeof tv);
  } else {
    int32_t v = 0;
    // Flags may arrive as a 4-byte integer or as a single byte. With a length of 1 to 3 only the
    // first byte is used, so bytes beyond the caller's buffer are not read.
    if (len >= 4)
      std::memcpy(&v, value, 4);
    else
      v = static_cast<uint8_t>(value[0]);
    int pv = v;
    rc = ::setsockopt(Fd(s), plevel, pname, &pv, sizeof pv);
  }
  return rc == 0 ? 0 : FailErrno();
}

int32_t ws_getsockopt(Socket s, int32_t level, int32_t name, char* value, int32_t* len) {
  if (!Started()) return kSocketError;
  SockInfo info;
  if (!Known(s, &info)) return Fail(kWsaEnotsock);
  int plevel, pname;
  if (!MapOption(level, name, plevel, pname)) return Fail(kWsaEnoprotoopt);
  if (!value || !len || *len < 4) return Fail(kWsaEfault);
  int32_t out = 0;
  if (plevel == SOL_SOCKET && pname == SO_TYPE) {
    // Answered from the record, which already holds the platform's own type number; no system call
    // is needed.
    out = info.type;
  } else if (plevel == SOL_SOCKET && pname == SO_LINGER) {
    linger pl{};
    socklen_t pln = sizeof pl;
    if (::getsockopt(Fd(s), plevel, pname, &pl, &pln) != 0) return FailErrno();
    // Narrowed to the platform's 16-bit fields, so the whole structure fits the 4 bytes checked
    // above.
    Linger l{static_cast<uint16_t>(pl.l_onoff ? 1 : 0), static_cast<uint16_t>(pl.l_linger)};
    std::memcpy(value, &l, sizeof l);
    *len = 4;
    return 0;
  } else if (plevel == SOL_SOCKET && (pname == SO_RCVTIMEO || pname == SO_SNDTIMEO)) {
    timeval tv{};
    socklen_t tl = sizeof tv;
    if (::getsockopt(Fd(s), plevel, pname, &tv, &tl) != 0) return FailErrno();
    // The reverse of the setting: 1 s and 500000 us become 1500 ms. Parts of a millisecond are cut
    // off.
    out = static_cast<int32_t>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
  } else {
    int pv = 0;
    socklen_t pl = sizeof pv;
    if (::getsockopt(Fd(s), plevel, pname, &pv, &pl) != 0) return FailErrno();
    // The pending error of a socket is an errno and must be translated as well; 0 stays 0 and
    // means no error. Reading it clears it in the system, so a second query normally gives 0.
    out = (plevel == SOL_SOCKET && pname == SO_ERROR) ? (pv ? WsaFromErrno(pv) : 0) : pv;
  }
  std::memcpy(value, &out, 4);
  *len = 4;
  return 0;
}

// Rebuilds select on top of poll: the three sets are flattened into one list, polled, and refilled
// with the ready sockets. The first argument is ignored, as the sets carry their own counts. poll
// also avoids the POSIX select limit on descriptor numbers.
int32_t ws_select(int32_t, FdSet* readfds, FdSet* writefds, FdSet* exceptfds, const Timeval* timeout) {
  if (!Started()) return kSocketError;
  FdSet* sets[3] = {readfds, writefds, exceptfds};
  std::vector<pollfd> polls;
  // Runs parallel to polls: entry i of both describes the same request. A socket named in two sets
  // gets two entries and can be counted twice in the result.
  std::vector<int> which;  // set index of each poll entry
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    if (sets[k]->count > kFdSetSize) return Fail(kWsaEinval);
    for (uint32_t i = 0; i < sets[k]->count; ++i) {
      Socket s = sets[k]->array[i];
      if (!Known(s)) return Fail(kWsaEnotsock);
      short ev = k == 0 ? POLLIN : k == 1 ? POLLOUT : POLLPRI;
      polls.push_back({Fd(s), ev, 0});
      which.push_back(k);
    }
  }
  // With no socket in any set there is nothing to wait for; this is an error here, so select
  // cannot be used as a plain sleep.
  if (polls.empty()) return Fail(kWsaEinval);
  // A null timeout leaves -1, which makes poll wait without limit; a zero timeout only looks and
  // returns at once.
  int ms = -1;
  if (timeout) {
    if (timeout->sec < 0 || timeout->usec < 0) return Fail(kWsaEinval);
    // Computed in 64 bits because the seconds times 1000 may exceed an int; a larger wait is cut
    // to 0x7FFFFFFF ms. Example: 2 s and 250000 us give 2250 ms. Less than a millisecond rounds
    // down to 0.
    long long t = static_cast<long long>(timeout->sec) * 1000 + timeout->usec / 1000;
    ms = t > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(t);
  }
  int rc = ::poll(polls.data(), polls.size(), ms);
  if (rc < 0) return FailErrno();
  // The sets are emptied only after poll has succeeded, so an error leaves the caller's sets as
  // they were. The sockets to put back come from polls, not from the arrays being overwritten.
  for (int k = 0; k < 3; ++k)
    if (sets[k]) sets[k]->count = 0;
  int total = 0;
  for (size_t i = 0; i < polls.size(); ++i) {
    short r = polls[i].revents;
    int k = which[i];
    // A hang-up counts as readable because a receive will then return at once with the end of the
    // stream. poll reports errors and hang-ups without being asked for them, so they have to be
    // matched here explicitly.
    bool ready = k == 0   ? (r & (POLLIN | POLLHUP | POLLERR)) != 0
                 : k == 1 ? (r & (POLLOUT | POLLERR)) != 0
                          : (r & (POLLPRI | POLLERR)) != 0;
    if (!ready) continue;
    sets[k]->array[sets[k]->count++] = static_cast<Socket>(polls[i].fd);
    ++total;
  }
  return total;
}

int32_t ws_WSAFDIsSet(Socket s, FdSet* set) {
  if (!set) return 0;
  // The second bound keeps the search inside the array when the set's count was never initialised
  // or is too large.
  for (uint32_t i = 0; i < set->count && i < kFdSetSize; ++i)
    if (set->array[i] == s) return 1;
  return 0;
}

// Also exported as ntohl, since swapping is its own inverse; on a big-endian processor the value
// passes through.
uint32_t ws_htonl(uint32_t v) { return LittleEndian() ? Swap32(v) : v; }
uint16_t ws_htons(uint16_t v) { return LittleEndian() ? Swap16(v) : v; }

uint32_t ws_inet_addr(const char* text) {
  in_addr a{};
  // The result is in network order and is not translated to the simulated network here; that
  // happens when the address is passed to a socket call.
  if (!text || !::inet_aton(text, &a)) return kInaddrNone;
  return a.s_addr;
}

// Returns this thread's buffer, which the next call on the thread overwrites; a caller needing two
// addresses at once must copy the first.
char* ws_inet_ntoa(uint32_t addr) {
  uint8_t b[4];
  Bytes(addr, b);
  std::snprintf(t_ntoa, sizeof t_ntoa, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return t_ntoa;
}

int32_t ws_gethostname(char* name, int32_t len) {
  if (!Started()) return kSocketError;
  if (!name || len <= 0) return Fail(kWsaEfault);
  std::string host;
  if (SimHost()) {
    host = SimName(SimHost());
  } else {
    char buf[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the string even if
    // the system cuts a long name without a terminator.
    if (::gethostname(buf, sizeof buf - 1) != 0) return FailErrno();
    host = buf;
  }
  // The length must leave room for the terminator: "qv5host-3" has 9 characters and needs a length
  // of 10. A name that does not fit is refused, not shortened.
  if (static_cast<int32_t>(host.size()) >= len) return Fail(kWsaEfault);
  std::memcpy(name, host.c_str(), host.size() + 1);
  return 0;
}

ws::HostEnt* ws_gethostbyname(const char* name) {
  if (!Started()) return nullptr;
  if (!name) {
    t_lastError = kWsaEfault;
    return nullptr;
  }
  in_addr dotted{};
  // Address text is answered directly, in both modes, without asking the resolver.
  if (::inet_aton(name, &dotted)) return FillHost(name, {dotted.s_addr});
  if (int n = SimHost()) {
    for (int m = 1; m <= 250; ++m)
      if (SimName(m) == name) return FillHost(name, {Ip(10, 88, 0, m)});
    if (std::strcmp(name, "localhost") == 0) return FillHost(name, {Ip(127, 0, 0, 1)});
    (void)n;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing an address once per type. The loop
  // below still drops repeats and keeps the resolver's order.
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(name, nullptr, &hints, &res);
  if (rc != 0 || !res) {
    // A temporary resolver failure is kept apart from an unknown name, so that a caller can tell
    // when trying again makes sense.
    t_lastError = rc == EAI_AGAIN ? kWsaTryAgain : kWsaHostNotFound;
    return nullptr;
  }
  std::vector<uint32_t> addrs;
  // Copied now, because the canonical name belongs to the result list that is freed below.
  std::string canon = res->ai_canonname ? res->ai_canonname : name;
  for (addrinfo* p = res; p; p = p->ai_next) {
    uint32_t a = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    for (uint32_t x : addrs) seen = seen || x == a;
    if (!seen) addrs.push_back(a);
  }
  ::freeaddrinfo(res);
  return FillHost(canon, addrs);
}

ws::HostEnt* ws_gethostbyaddr(const char* addr, int32_t len, int32_t type) {
  if (!Started()) return nullptr;
  if (!addr || len < 4 || type != kAfInet) {
    t_lastError = !addr || len < 4 ? kWsaEfault : kWsaEafnosupport;
    return nullptr;
  }
  uint32_t a;
  std::memcpy(&a, addr, 4);
  if (SimHost()) {
    uint8_t b[4];
    Bytes(a, b);
    if (b[0] == 10 && b[1] == 88 && b[2] == 0 && b[3] >= 1 && b[3] <= 250) return FillHost(SimName(b[3]), {a});
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = a;
  char host[256];
  // NI_NAMEREQD makes an address without a name fail; otherwise the digits would come back as if
  // they were a host name.
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) {
    t_lastError = kWsaHostNotFound;
    return nullptr;
  }
  return FillHost(host, {a});
}

// The match is exact and case-sensitive, so "TCP" is not found. A null name also ends as "no
// data".
ws::ProtoEnt* ws_getprotobyname(const char* name) {
  if (!Started()) return nullptr;
  for (const auto& row : kProtocols)
    if (name && std::strcmp(row.name, name) == 0) return FillProto(row);
  t_lastError = kWsaNoData;
  return nullptr;
}

ws::ProtoEnt* ws_getprotobynumber(int32_t number) {
  if (!Started()) return nullptr;
  for (const auto& row : kProtocols)
    if (row.number == number) return FillProto(row);
  t_lastError = kWsaNoData;
  return nullptr;
}

ws::ServEnt* ws_getservbyname(const char* name, const char* proto) {
  if (!Started()) return nullptr;
  servent se{}, *out = nullptr;
  char buf[1024];
  // The reentrant form returns 0 even when nothing matches and then leaves out null, hence both
  // tests. A null protocol matches any protocol.
  if (!name || ::getservbyname_r(name, proto, &se, buf, sizeof buf, &out) != 0 || !out) {
    t_lastError = kWsaNoData;
    return nullptr;
  }
  return FillServ(se);
}

ws::ServEnt* ws_getservbyport(int32_t port, const char* proto) {
  if (!Started()) return nullptr;
  servent se{}, *out = nullptr;
  char buf[1024];
  // The port is expected in network order, as the caller gets it from htons.
  if (::getservbyport_r(port, proto, &se, buf, sizeof buf, &out) != 0 || !out) {
    t_lastError = kWsaNoData;
    return nullptr;
  }
  return FillServ(se);
}

// Asynchronous look-ups and message notification need window messages, which this library's
// callers do not have: they are refused.
int32_t ws_WSAAsyncSelect(Socket, void*, uint32_t, int32_t) { return Fail(kWsaEopnotsupp); }
void* ws_WSAAsyncGetHostByAddr(void*, uint32_t, const char*, int32_t, int32_t, char*, int32_t) {
  t_lastError = kWsaEopnotsupp;
  return nullptr;
}
void* ws_WSAAsyncGetHostByName(void*, uint32_t, const char*, char*, int32_t) {
  t_lastError = kWsaEopnotsupp;
  return nullptr;
}
void* ws_WSAAsyncGetProtoByNumber(void*, uint32_t, int32_t, char*, int32_t) {
  t_lastError = kWsaEopnotsupp;
  return nullptr;
}
void* ws_WSAAsyncGetProtoByName(void*, uint32_t, const char*, char*, int32_t) {
  t_lastError = kWsaEopnotsupp;
  return nullptr;
}
void* ws_WSAAsyncGetServByPort(void*, uint32_t, int32_t, const char*, char*, int32_t) {
  t_lastError = kWsaEopnotsupp;
  return nullptr;
}
void* ws_WSAAsyncGetServByName(void*, uint32_t, const char*, const char*, char*, int32_t) {
  t_lastError = kWsaEopnotsupp;
  return nullptr;
}
int32_t ws_WSACancelAsyncRequest(void*) { return Fail(kWsaEinval); }

// The exchange installs the new hook and returns the former one in a single step, so a caller can
// restore it later.
BlockingHook ws_WSASetBlockingHook(BlockingHook hook) { return g_hook.exchange(hook); }
int32_t ws_WSAUnhookBlockingHook() {
  g_hook.store(nullptr);
  return 0;
}
int32_t ws_WSACancelBlockingCall() { return Fail(kWsaEinval); }  // no blocking call runs in a hook
int32_t ws_WSAIsBlocking() { return 0; }
int32_t ws_WSAGetLastError() { return t_lastError; }
void ws_WSASetLastError(int32_t code) { t_lastError = code; }

// Returns its error code directly instead of setting t_lastError, because the library may not be
// started yet when it fails.
int32_t ws_WSAStartup(uint16_t version, WsaData* data) {
  // The major version is in the low byte and the minor in the high byte. So 0x0101 (1.1) and
  // 0x0002 (2.0) are accepted and 0x0001 (1.0) is refused. Whatever higher version is asked for,
  // the answer is 1.1.
  uint8_t major = version & 0xFF, minor = version >> 8;
  if (major < 1 || (major == 1 && minor < 1)) return kWsaVerNotSupported;
  if (!data) return kWsaEfault;
  std::memset(data, 0, sizeof *data);
  data->version = MakeWord(1, 1);
  data->highVersion = MakeWord(1, 1);
  std::snprintf(data->description, sizeof data->description, "QV5 sockets over IPv4");
  std::snprintf(data->systemStatus, sizeof data->systemStatus, "Running");
  data->maxSockets = 1024;
  data->maxUdpDg = 65467;
  // Counted last, so a refused start-up needs no matching clean-up.
  ++g_started;
  return 0;
}

int32_t ws_WSACleanup() {
  // Lowers the count only while it is above zero. If another thread changes it first, the exchange
  // fails and loads the new value into n, and the test is repeated; a plain decrement could take
  // the count below zero.
  int n = g_started.load();
  while (n > 0 && !g_started.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 0) return Fail(kWsaNotInitialised);
  return 0;
}

int32_t ws_WSAAddressToString(SockAddr* addr, uint32_t addrLen, void*, char* out, uint32_t* outLen) {
  if (!addr || addrLen < 16 || !outLen) return Fail(kWsaEfault);
  SockAddrIn in;
  std::memcpy(&in, addr, sizeof in);
  if (in.family != kAfInet) return Fail(kWsaEinval);
  uint8_t b[4];
  Bytes(in.addr, b);
  char text[32];
  // Swapping from network to host order is the same operation as the other way, so htons serves
  // here. Port 0 is left out of the text.
  uint16_t port = ws_htons(in.port);
  if (port)
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3], port);
  else
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  uint32_t need = static_cast<uint32_t>(std::strlen(text) + 1);
  if (!out || *outLen < need) {
    *outLen = need;
    return Fail(kWsaEfault);
  }
  std::memcpy(out, text, need);
  *outLen = need;
  return 0;
}

int32_t ws_WSAStringToAddress(char* text, int32_t family, void*, SockAddr* addr, int32_t* len) {
  if (!text || !addr || !len) return Fail(kWsaEfault);
  if (family != kAfInet) return Fail(kWsaEinval);
  if (*len < 16) return Fail(kWsaEfault);
  std::string s = text, host = s;
  unsigned port = 0;
  if (auto colon = s.find(':'); colon != std::string::npos) {
    host = s.substr(0, colon);
    char* end = nullptr;
    unsigned long p = std::strtoul(s.c_str() + colon + 1, &end, 10);
    if (!end || *end || p > 65535 || colon + 1 == s.size()) return Fail(kWsaEinval);
    port = static_cast<unsigned>(p);
  }
  in_addr a{};
  if (!::inet_aton(host.c_str(), &a)) return Fail(kWsaEinval);
  SockAddrIn out{};
  out.family = kAfInet;
  out.port = ws_htons(static_cast<uint16_t>(port));
  out.addr = a.s_addr;
  std::memcpy(addr, &out, sizeof out);
  *len = 16;
  return 0;
}

}  // extern "C"

struct Export {
  const char* name;
  int ordinal;
  void* fn;
};
// Joins the public name to its ws_ function, so the two cannot drift apart. Entries whose public
// name differs from the function's, such as ntohl, are written out by hand. Ordinal 0 marks an
// entry that can be found by name only.
#define WS_EXPORT(name, ordinal) \
  { #name, ordinal, reinterpret_cast < void*>(&ws_##name) }
const Export kExports[] = {
    WS_EXPORT(accept, 1),
    WS_EXPORT(bind, 2),
    WS_EXPORT(closesocket, 3),
    WS_EXPORT(connect, 4),
    WS_EXPORT(getpeername, 5),
    WS_EXPORT(getsockname, 6),
    WS_EXPORT(getsockopt, 7),
    WS_EXPORT(htonl, 8),
    WS_EXPORT(htons, 9),
    WS_EXPORT(inet_addr, 10),
    WS_EXPORT(inet_ntoa, 11),
    WS_EXPORT(ioctlsocket, 12),
    WS_EXPORT(listen, 13),
    {"ntohl", 14, reinterpret_cast<void*>(&ws_htonl)},
    {"ntohs", 15, reinterpret_cast<void*>(&ws_htons)},
    WS_EXPORT(recv, 16),
    WS_EXPORT(recvfrom, 17),
    WS_EXPORT(select, 18),
    WS_EXPORT(send, 19),
    WS_EXPORT(sendto, 20),
    WS_EXPORT(setsockopt, 21),
    WS_EXPORT(shutdown, 22),
    WS_EXPORT(socket, 23),
    WS_EXPORT(WSAAddressToString, 0),
    WS_EXPORT(gethostbyaddr, 51),
    WS_EXPORT(gethostbyname, 52),
    WS_EXPORT(getprotobyname, 53),
    WS_EXPORT(getprotobynumber, 54),
    WS_EXPORT(getservbyname, 55),
    WS_EXPORT(getservbyport, 56),
    WS_EXPORT(gethostname, 57),
    WS_EXPORT(WSARecvFrom, 0),
    WS_EXPORT(WSAStringToAddress, 0),
    WS_EXPORT(WSAAsyncSelect, 101),
    WS_EXPORT(WSAAsyncGetHostByAddr, 102),
    WS_EXPORT(WSAAsyncGetHostByName, 103),
    WS_EXPORT(WSAAsyncGetProtoByNumber, 104),
    WS_EXPORT(WSAAsyncGetProtoByName, 105),
    WS_EXPORT(WSAAsyncGetServByPort, 106),
    WS_EXPORT(WSAAsyncGetServByName, 107),
    WS_EXPORT(WSACancelAsyncRequest, 108),
    WS_EXPORT(WSASetBlockingHook, 109),
    WS_EXPORT(WSAUnhookBlockingHook, 110),
    WS_EXPORT(WSAGetLastError, 111),
    WS_EXPORT(WSASetLastError, 112),
    WS_EXPORT(WSACancelBlockingCall, 113),
    WS_EXPORT(WSAIsBlocking, 114),
    WS_EXPORT(WSAStartup, 115),
    WS_EXPORT(WSACleanup, 116),
    {"__WSAFDIsSet", 151, reinterpret_cast<void*>(&ws_WSAFDIsSet)},
};
#undef WS_EXPORT

}  // namespace

// Looks for an exact, case-sensitive name and returns null when there is none. The caller must
// cast the pointer back to the right function type, as the table keeps no signature.
extern "C" __attribute__((visibility("default"))) void* pf_export(const char* name) {
  if (!name) return nullptr;
  for (const auto& e : kExports)
    if (std::strcmp(e.name, name) == 0) return e.fn;
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) void* pf_ordinal(int ordinal) {
  // Zero must be refused before the search, or it would match the first of the entries that have
  // no ordinal.
  if (ordinal <= 0) return nullptr;
  for (const auto& e : kExports)
    if (e.ordinal == ordinal) return e.fn;
  return nullptr;
}
