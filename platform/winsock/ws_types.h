// Types, constants and entry signatures of the platform socket library (Windows Sockets 1.1 over
// IPv4), shared by the library itself, the interposer, the bridge and their callers.
// Records here cross module boundaries in memory with the platform's layouts; sizes are fixed.
#pragma once
#include <cstdint>

namespace ws {

using Socket = uintptr_t;                      // a socket handle
constexpr Socket kInvalidSocket = ~Socket(0);  // INVALID_SOCKET
constexpr int kSocketError = -1;               // SOCKET_ERROR

// Address families, socket types, protocols.
constexpr int kAfUnspec = 0;
constexpr int kAfInet = 2;
constexpr int kAfIpx = 6;
constexpr int kSockStream = 1;
constexpr int kSockDgram = 2;
constexpr int kSockSeqPacket = 5;
constexpr int kIpProtoTcp = 6;
constexpr int kIpProtoUdp = 17;
constexpr int kNsProtoIpx = 1000;
constexpr int kNsProtoSpx = 1256;
constexpr int kNsProtoSpxII = 1257;

constexpr uint32_t kInaddrAny = 0;
constexpr uint32_t kInaddrNone = 0xFFFFFFFFu;  // also the failure value of inet_addr
constexpr uint32_t kInaddrBroadcast = 0xFFFFFFFFu;

// Socket option levels and options.
constexpr int kSolSocket = 0xFFFF;
constexpr int kSoDebug = 0x0001;
constexpr int kSoAcceptConn = 0x0002;
constexpr int kSoReuseAddr = 0x0004;
constexpr int kSoKeepAlive = 0x0008;
constexpr int kSoDontRoute = 0x0010;
constexpr int kSoBroadcast = 0x0020;
constexpr int kSoLinger = 0x0080;
constexpr int kSoOobInline = 0x0100;
constexpr int kSoSndBuf = 0x1001;
constexpr int kSoRcvBuf = 0x1002;
constexpr int kSoSndTimeo = 0x1005;
constexpr int kSoRcvTimeo = 0x1006;
constexpr int kSoError = 0x1007;
constexpr int kSoType = 0x1008;
constexpr int kTcpNoDelay = 0x0001;

// IPX socket options (level kNsProtoIpx).
constexpr int kIpxPType = 0x4000;
constexpr int kIpxAddress = 0x4007;
constexpr int kIpxMaxAdapterNum = 0x400D;

// Flags of send and recv.
constexpr int kMsgOob = 0x1;
constexpr int kMsgPeek = 0x2;
constexpr int kMsgDontRoute = 0x4;

// shutdown's how.
constexpr int kSdReceive = 0;
constexpr int kSdSend = 1;
constexpr int kSdBoth = 2;

// ioctlsocket commands, as the platform numbers them.
constexpr int32_t kFionbio = static_cast<int32_t>(0x8004667Eu);
constexpr int32_t kFionread = 0x4004667F;
constexpr int32_t kSiocatmark = 0x40047307;

// Error codes.
constexpr int kWsaEintr = 10004;
constexpr int kWsaEbadf = 10009;
constexpr int kWsaEacces = 10013;
constexpr int kWsaEfault = 10014;
constexpr int kWsaEinval = 10022;
constexpr int kWsaEmfile = 10024;
constexpr int kWsaEwouldblock = 10035;
constexpr int kWsaEinprogress = 10036;
constexpr int kWsaEalready = 10037;
constexpr int kWsaEnotsock = 10038;
constexpr int kWsaEdestaddrreq = 10039;
constexpr int kWsaEmsgsize = 10040;
constexpr int kWsaEprototype = 10041;
constexpr int kWsaEnoprotoopt = 10042;
constexpr int kWsaEprotonosupport = 10043;
constexpr int kWsaEsocktnosupport = 10044;
constexpr int kWsaEopnotsupp = 10045;
constexpr int kWsaEpfnosupport = 10046;
constexpr int kWsaEafnosupport = 10047;
constexpr int kWsaEaddrinuse = 10048;
constexpr int kWsaEaddrnotavail = 10049;
constexpr int kWsaEnetdown = 10050;
constexpr int kWsaEnetunreach = 10051;
constexpr int kWsaEnetreset = 10052;
constexpr int kWsaEconnaborted = 10053;
constexpr int kWsaEconnreset = 10054;
constexpr int kWsaEnobufs = 10055;
constexpr int kWsaEisconn = 10056;
constexpr int kWsaEnotconn = 10057;
constexpr int kWsaEshutdown = 10058;
constexpr int kWsaEtimedout = 10060;
constexpr int kWsaEconnrefused = 10061;
constexpr int kWsaEhostunreach = 10065;
constexpr int kWsaSysNotReady = 10091;
constexpr int kWsaVerNotSupported = 10092;
constexpr int kWsaNotInitialised = 10093;
constexpr int kWsaHostNotFound = 11001;
constexpr int kWsaTryAgain = 11002;
constexpr int kWsaNoRecovery = 11003;
constexpr int kWsaNoData = 11004;

// IPv4 socket address, 16 bytes: family (host order), port and address in network order.
struct SockAddrIn {
  uint16_t family;
  uint16_t port;  // network order
  uint32_t addr;  // network order
  uint8_t zero[8];
};
static_assert(sizeof(SockAddrIn) == 16);

// IPX socket address, 14 bytes.
struct SockAddrIpx {
  uint16_t family;  // 6
  uint8_t netnum[4];
  uint8_t nodenum[6];
  uint16_t socket;  // as it stands in memory
};
static_assert(sizeof(SockAddrIpx) == 14);

// Generic socket address (what the calls take).
struct SockAddr {
  uint16_t family;
  uint8_t data[14];
};
static_assert(sizeof(SockAddr) == 16);

// The IPX extension's adapter record (answer of the IPX_ADDRESS option).
struct IpxAddressData {
  int32_t adapternum;
  uint8_t netnum[4];
  uint8_t nodenum[6];
  uint8_t wan;
  uint8_t status;
  int32_t maxpkt;
  uint32_t linkspeed;  // in 100 bit/s
};
static_assert(sizeof(IpxAddressData) == 24);

constexpr int kFdSetSize = 64;
// A set of sockets: a count and an array, as the platform lays it out.
struct FdSet {
  uint32_t count;
  Socket array[kFdSetSize];
};

struct Timeval {
  int32_t sec;
  int32_t usec;
};
static_assert(sizeof(Timeval) == 8);

struct Linger {
  uint16_t onoff;
  uint16_t linger;  // seconds
};
static_assert(sizeof(Linger) == 4);

struct HostEnt {
  char* name;
  char** aliases;
  int16_t addrtype;
  int16_t length;
  char** addr_list;  // each entry points at 4 bytes, network order
};
struct ServEnt {
  char* name;
  char** aliases;
  int16_t port;  // network order
  char* proto;
};
struct ProtoEnt {
  char* name;
  char** aliases;
  int16_t proto;
};

// What WSAStartup reports.
struct WsaData {
  uint16_t version;
  uint16_t highVersion;
  char description[257];
  char systemStatus[129];
  uint16_t maxSockets;
  uint16_t maxUdpDg;
  char* vendorInfo;
};

// Version word: low byte major, high byte minor.
constexpr uint16_t MakeWord(uint8_t low, uint8_t high) { return static_cast<uint16_t>(low | (high << 8)); }

using BlockingHook = int (*)();

// Entry signatures (the platform's, with its widths).
extern "C" {
using AcceptFn = Socket (*)(Socket, SockAddr*, int32_t*);
using BindFn = int32_t (*)(Socket, const SockAddr*, int32_t);
using CloseSocketFn = int32_t (*)(Socket);
using ConnectFn = int32_t (*)(Socket, const SockAddr*, int32_t);
using GetPeerNameFn = int32_t (*)(Socket, SockAddr*, int32_t*);
using GetSockNameFn = int32_t (*)(Socket, SockAddr*, int32_t*);
using GetSockOptFn = int32_t (*)(Socket, int32_t, int32_t, char*, int32_t*);
using HtonlFn = uint32_t (*)(uint32_t);
using HtonsFn = uint16_t (*)(uint16_t);
using InetAddrFn = uint32_t (*)(const char*);
using InetNtoaFn = char* (*)(uint32_t);  // address in network order
using IoctlSocketFn = int32_t (*)(Socket, int32_t, uint32_t*);
using ListenFn = int32_t (*)(Socket, int32_t);
using RecvFn = int32_t (*)(Socket, char*, int32_t, int32_t);
using RecvFromFn = int32_t (*)(Socket, char*, int32_t, int32_t, SockAddr*, int32_t*);
using SelectFn = int32_t (*)(int32_t, FdSet*, FdSet*, FdSet*, const Timeval*);
using SendFn = int32_t (*)(Socket, const char*, int32_t, int32_t);
using SendToFn = int32_t (*)(Socket, const char*, int32_t, int32_t, const SockAddr*, int32_t);
using SetSockOptFn = int32_t (*)(Socket, int32_t, int32_t, const char*, int32_t);
using ShutdownFn = int32_t (*)(Socket, int32_t);
using SocketFn = Socket (*)(int32_t, int32_t, int32_t);
using AddressToStringFn = int32_t (*)(SockAddr*, uint32_t, void*, char*, uint32_t*);
using StringToAddressFn = int32_t (*)(char*, int32_t, void*, SockAddr*, int32_t*);
using WsaIoctlFn = int32_t (*)(Socket, uint32_t, void*, uint32_t, void*, uint32_t, uint32_t*, void*, void*);
using GetHostByAddrFn = HostEnt* (*)(const char*, int32_t, int32_t);
using GetHostByNameFn = HostEnt* (*)(const char*);
using GetProtoByNameFn = ProtoEnt* (*)(const char*);
using GetProtoByNumberFn = ProtoEnt* (*)(int32_t);
using GetServByNameFn = ServEnt* (*)(const char*, const char*);
using GetServByPortFn = ServEnt* (*)(int32_t, const char*);
using GetHostNameFn = int32_t (*)(char*, int32_t);
using WsaRecvFn = int32_t (*)(Socket, void*, uint32_t, uint32_t*, uint32_t*, void*, void*);
// recvfrom plus two values passed through (must be null here: no overlapped operation).
using WsaRecvFromFn = int32_t (*)(Socket, char*, int32_t, int32_t, SockAddr*, int32_t*, void*, void*);
using AsyncSelectFn = int32_t (*)(Socket, void*, uint32_t, int32_t);
using AsyncGetHostByAddrFn = void* (*)(void*, uint32_t, const char*, int32_t, int32_t, char*, int32_t);
using AsyncGetHostByNameFn = void* (*)(void*, uint32_t, const char*, char*, int32_t);
using AsyncGetProtoByNumberFn = void* (*)(void*, uint32_t, int32_t, char*, int32_t);
using AsyncGetProtoByNameFn = void* (*)(void*, uint32_t, const char*, char*, int32_t);
using AsyncGetServByPortFn = void* (*)(void*, uint32_t, int32_t, const char*, char*, int32_t);
using AsyncGetServByNameFn = void* (*)(void*, uint32_t, const char*, const char*, char*, int32_t);
using CancelAsyncRequestFn = int32_t (*)(void*);
using SetBlockingHookFn = BlockingHook (*)(BlockingHook);
using UnhookBlockingHookFn = int32_t (*)();
using GetLastErrorFn = int32_t (*)();
using SetLastErrorFn = void (*)(int32_t);
using CancelBlockingCallFn = int32_t (*)();
using IsBlockingFn = int32_t (*)();
using StartupFn = int32_t (*)(uint16_t, WsaData*);
using CleanupFn = int32_t (*)();
using FdIsSetFn = int32_t (*)(Socket, FdSet*);
using EnumProtocolsFn = int32_t (*)(int32_t*, void*, uint32_t*);
using AcceptExFn = int32_t (*)(Socket, Socket, void*, uint32_t, uint32_t, uint32_t, uint32_t*, void*);
}

}  // namespace ws
