// The reliable datagram link: messages of any length over one UDP socket to several peers, cut
// into fragments of at most 1400 bytes, acknowledged, resent every 10 s, given up after 30 s,
// links opened by CONNECT / CONFIRM CONNECT, kept alive by heartbeats every 30 s.
// No thread of its own: everything runs in PumpLink and in the queueing calls, under one lock
// that its holder may take again (so callbacks may queue).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/winsock/ws_api.h"

namespace lan {

constexpr int kFragmentPayload = 1400;    // bytes of payload per datagram at most
constexpr int kHeaderSize = 12;           // LinkPacketHeader
constexpr int kReceiveBuffer = 2048;      // datagrams are read into this many bytes
constexpr int64_t kFirstResendMs = 1000;  // the first resend; each further one waits twice as long
constexpr int64_t kResendMs = 10000;      // up to this

constexpr int64_t kGiveUpMs = 30000;
constexpr int64_t kHeartbeatMs = 30000;
constexpr int kMaxInboundAddresses = 64;   // links opened by peers, at most, at once (a setting)
constexpr int kMaxLinksPerAddress = 16;    // of those, from one IPv4 address (a setting)
constexpr int kMaxFragments = 64;          // fragments of one received message, at most
constexpr int kMaxUnfinishedPerLink = 16;  // incomplete received messages kept per link, at most
constexpr int kMaxUnfinishedBytesPerLink = 96 * 1024;
constexpr int64_t kReplayMemoryMs = 40000;  // how long a delivered message id is remembered per link
constexpr int kReplayMemoryIds = 4096;      // and how many at most
constexpr int kHostTextMax = 63;

// Message types.
constexpr uint16_t kConnect = 32400;
constexpr uint16_t kAck = 32401;
constexpr uint16_t kConfirmConnect = 32402;
constexpr uint16_t kHeartbeat = 32403;
constexpr uint16_t kPeerClose = 32404;
constexpr uint16_t kConfirmDisconnect = 32405;
// A link refused: +0 u32 the recipient's id for the link (0: whatever link the recipient has to the
// sender's address), +4 u32 the reason, +8 char[56] the reason in words, NUL-terminated. A peer
// that does not know the type takes it for data it has no use for.
constexpr uint16_t kRefuse = 32406;
constexpr int kRefuseSize = 64;

// Reasons of a refusal.
constexpr uint32_t kRefusedFull = 1;         // no room for another link
constexpr uint32_t kRefusedTooMany = 2;      // too many links from the sender's address
constexpr uint32_t kRefusedUnknownLink = 3;  // the sender has no link there (the peer was restarted)

// Event kinds.
constexpr int kEventConfirmed = 0;
constexpr int kEventPeerClose = 1;
constexpr int kEventDisconnected = 2;
constexpr int kEventTimedOut = 3;

// Result of queueing on an id that is not (or no longer) in the address table.
constexpr int kNoAddress = -1;

// The 12-byte header of every datagram, little-endian.
struct LinkPacketHeader {
  uint32_t messageId;
  uint16_t type;
  uint16_t fragment;  // 1-based
  uint16_t count;
  uint16_t length;  // payload bytes, 0..1400
};
void header_Write(const LinkPacketHeader& h, uint8_t out[kHeaderSize]);
LinkPacketHeader header_Read(const uint8_t in[kHeaderSize]);

struct LinkSocket {
  ws::Socket handle = ws::kInvalidSocket;
  uint16_t localPort = 0;  // host order, as bound
};

using ReceiveCallback = int32_t (*)(const uint8_t* data, int32_t length, int32_t type, int32_t addressId,
                                    int32_t reserved);
using EventCallback = int32_t (*)(int32_t addressId, int32_t kind, int32_t reserved);

// What the layer dropped, by cause.
struct LinkStats {
  uint64_t shortDatagrams = 0;     // under 12 bytes, or shorter than the announced payload
  uint64_t oversized = 0;          // payload over 1400, or too many fragments
  uint64_t badControl = 0;         // control message of the wrong length
  uint64_t strangers = 0;          // from an address other than the one the message names
  uint64_t refusedLinks = 0;       // CONNECTs beyond the inbound cap or the cap of one address
  uint64_t staleMessages = 0;      // incomplete messages given up after 30 s
  uint64_t duplicates = 0;         // fragments already held
  uint64_t replays = 0;            // messages delivered before, come again
  uint64_t unfinishedRefused = 0;  // new incomplete messages beyond a link's limits
  uint64_t reusedLinks = 0;        // repeated CONNECTs answered from the link they made before
  uint64_t unknownAnswered = 0;    // datagrams from no link answered with a refusal
};

// Starts Windows Sockets 1.1 (the socket library opened by name) once; later calls return true.
bool StartWinsock();
LinkSocket* OpenLinkSocket(uint16_t port);
int32_t Connect(LinkSocket* s, const char* host, int32_t port, int32_t remoteId);
int32_t ConnectTo(LinkSocket* s, const char* host, int32_t port);
int32_t QueueMessage(int32_t addressId, const void* data, int32_t length, uint16_t type);
void SetReceiveCallback(int32_t addressId, ReceiveCallback cb);
void SetEventCallback(int32_t addressId, int32_t kind, EventCallback cb);
int32_t PumpLink(int32_t mode);
bool AddressExists(int32_t addressId);
bool RemoveAddress(int32_t addressId);

// For callers beside the link's own operations: the remote address of a link (network order
// address and port), false when the id is unknown.
bool link_RemoteAddress(int32_t addressId, uint32_t* addr, uint16_t* port);
int32_t link_RemoteId(int32_t addressId);
LinkStats link_Stats();
// Fragments sent and kept for resending until acknowledged.
int link_KeptCount();
// Callbacks given to every link that a peer's CONNECT opens (a server's side; none by default).
// With them set, a datagram from an address without a link is answered (at most a few times a
// second per address) with a refusal naming the unknown link, so a peer whose link a restart of
// this side forgot opens a new one at once.
void link_SetInboundCallbacks(ReceiveCallback receive, const EventCallback events[4]);
// How many links peers may open at once, in all and from one IPv4 address; a CONNECT beyond either
// is answered with a refusal and a PEERCLOSE, and makes no link.
void link_SetInboundLimits(int total, int perAddress);
// Ids of links that peers open drawn at random rather than counted, so no one can guess the id of
// another's link (a server's side; counted by default).
void link_SetUnpredictableIds(bool on);
// The reason a peer gave when it refused a link of ours (kRefused...), 0 when it did not.
uint32_t link_Refusal(int32_t addressId);
// Where the log lines go: standard output unless a sink is set (tests, benchmarks).
using LogSink = void (*)(const char* line);
void link_SetLogSink(LogSink sink);
// Trace lines off: they are then not even formatted. Refusals are still written, a few a second at most.
void link_SetLogging(bool on);
// The millisecond clock the layer reads; a monotonic clock unless a test sets its own.
using Clock = int64_t (*)();
void link_SetClock(Clock clock);
// A test's hand in the traffic: each datagram read or about to be sent is shown to the filter,
// which passes, drops or holds it; a held datagram is handled (or sent) in the next pass, after
// that pass's own ones, so it arrives out of order.
enum class Fault { kPass, kDrop, kHold };
using FaultFilter = Fault (*)(bool outgoing, const uint8_t* datagram, int length);
void link_SetFaultFilter(FaultFilter filter);
// The socket library the layer uses (after StartWinsock).
const ws::Api& link_Sockets();

}  // namespace lan
