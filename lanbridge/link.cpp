// The reliable datagram link over UDP.
//
// The work per datagram stays in proportion to what the datagram touches, whatever the number of
// links: links are found by their remote address through an index, acknowledgements find their
// fragment through an index of message ids, kept fragments wait for their first resend in the order
// they were sent (the order of that resend too) and for later ones in a heap ordered by time,
// fragment objects are used again, and incomplete messages are kept per link.
#include "lanbridge/link.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lan {
namespace {

// Message ids a link has delivered lately: a second copy of one is not delivered again. Ids older
// than the memory fall under the floor, below which every id counts as seen: a sender gives a
// message up after 30 s, so a copy that old is a replay.
struct ReplayWindow {
  std::unordered_set<uint32_t> ids;
  std::deque<std::pair<int64_t, uint32_t>> order;  // (time seen, id), oldest first
  uint32_t floor = 0;
  bool hasFloor = false;
  static bool NotAfter(uint32_t a, uint32_t b) { return int32_t(a - b) <= 0; }  // a <= b, wrapping
  bool Seen(uint32_t id) const { return ids.count(id) || (hasFloor && NotAfter(id, floor)); }
  void Forget(int64_t now) {
    while (!order.empty() && (now - order.front().first > kReplayMemoryMs || int(order.size()) > kReplayMemoryIds)) {
      uint32_t id = order.front().second;
      if (!hasFloor || NotAfter(floor, id)) floor = id;
      hasFloor = true;
      ids.erase(id);
      order.pop_front();
    }
  }
  void Add(uint32_t id, int64_t now) {
    if (!ids.insert(id).second) return;
    order.push_back({now, id});
    Forget(now);
  }
};

// Fragments of one received message, kept until all have arrived.
struct BucketEntry {
  uint16_t type = 0;
  uint16_t count = 0;
  int64_t opened = 0;
  int bytes = 0;
  std::map<uint16_t, std::vector<uint8_t>> fragments;  // by fragment number
};

struct LinkAddress {
  int32_t id = 0;
  char host[kHostTextMax + 1] = {};
  ws::SockAddrIn remote{};
  LinkSocket* socket = nullptr;
  int32_t remoteId = 0;
  bool inbound = false;  // made by a CONNECT that arrived
  int64_t lastHeartbeat = 0;
  EventCallback events[4] = {};
  ReceiveCallback receive = nullptr;
  ReplayWindow replay;
  std::unordered_map<uint32_t, BucketEntry> unfinished;  // by message id
  int unfinishedBytes = 0;
};

struct LinkFragment;
using Kept = std::list<std::unique_ptr<LinkFragment>>;

struct LinkFragment {
  int32_t addressId = 0;
  std::shared_ptr<LinkAddress> address;  // stays valid after the address leaves the table
  std::vector<uint8_t> payload;
  LinkPacketHeader header{};
  int64_t created = 0;
  int64_t lastSent = 0;
  uint32_t tries = 0;
  uint16_t ackedFragment = 0;  // for an ACK: the fragment number it names (0 = any)
  // Where a kept fragment is filed: its place among the kept ones, the next kept fragment of its
  // message, and the generation of its entry in the queue of due times.
  Kept::iterator self;
  LinkFragment* sameMessage = nullptr;
  bool isKept = false;
  uint32_t generation = 0;
  uint32_t dueEntries = 0;  // entries in the queue of due times that point here, stale ones too
};

// A kept fragment's next due time; entries of fragments since released or refiled are skipped.
struct Due {
  int64_t at;
  LinkFragment* fragment;
  uint32_t generation;
  bool operator>(const Due& o) const { return at > o.at; }
};

// A message complete in this pass, for the receive callback at the pass's end.
struct Ready {
  int32_t addressId;
  uint16_t type;
  std::vector<uint8_t> data;
};

uint64_t RemoteKey(const ws::SockAddrIn& a) { return uint64_t(a.addr) << 16 | a.port; }

struct Layer {
  std::recursive_mutex mutex;
  std::vector<std::unique_ptr<LinkSocket>> sockets;
  std::unordered_map<int32_t, std::shared_ptr<LinkAddress>> addresses;
  std::unordered_map<uint64_t, std::vector<LinkAddress*>> byRemote;  // in ascending order of id
  std::unordered_map<uint32_t, int> inboundPerIp;
  int inboundCount = 0;
  int inboundLimit = kMaxInboundAddresses, perAddressLimit = kMaxLinksPerAddress;
  bool unpredictableIds = false;
  Kept outgoing;
  Kept kept;                          // in the order of their first send
  Kept::iterator fresh = kept.end();  // the first kept fragment not yet resent; those after it neither
  Kept spare;                         // released fragments, used again (their buffers with them)
  std::unordered_map<uint32_t, LinkFragment*> keptById;  // the first kept fragment of each message
  std::vector<Due> dueQueue;                             // a heap of the resent fragments, the earliest first
  std::deque<std::pair<int64_t, std::pair<int32_t, uint32_t>>> unfinishedOrder;  // (opened, (link, message))
  std::vector<Ready> ready;                                                      // the first readyCount are this pass's
  size_t readyCount = 0;
  int32_t nextAddressId = 0;
  uint32_t nextMessageId = 0;
  bool started = false;
  ws::Api api;
  LinkStats stats;
  LogSink sink = nullptr;
  bool logging = true;
  ReceiveCallback inboundReceive = nullptr;
  EventCallback inboundEvents[4] = {};
  Clock clock = nullptr;
  FaultFilter filter = nullptr;
  int64_t nextHeartbeatWalk = 0;
  std::unordered_map<uint32_t, int64_t> answered;  // IPv4 address -> time of the last refusal sent
  std::unordered_map<uint64_t, int64_t> noted;     // (reason, address) -> time of the last refusal logged
  std::map<int32_t, uint32_t> refusals;            // our links a peer refused, with the reason
  struct Held {
    LinkSocket* socket;
    std::vector<uint8_t> bytes;
    ws::SockAddrIn addr;  // sender of a received one, destination of a sent one
  };
  std::vector<Held> heldIn, heldOut;
};
Layer& L() {
  static Layer layer;
  return layer;
}

int64_t Now() {
  if (L().clock) return L().clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Write(const char* line) {
  if (L().sink) {
    L().sink(line);
  } else {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
}

#define LINK_LOG(...)                  \
  do {                                 \
    if (L().logging) Log(__VA_ARGS__); \
  } while (0)

void Log(const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  Write(line);
}

const char* Dotted(uint32_t addr, char out[16]) {
  uint8_t b[4];
  std::memcpy(b, &addr, 4);
  std::snprintf(out, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return out;
}

// A refusal's line, written also with the trace off, but once in 10 s per cause and address.
void Notice(uint32_t cause, const ws::SockAddrIn& from, const char* what) {
  Layer& l = L();
  int64_t now = Now();
  uint64_t key = uint64_t(cause) << 32 | from.addr;
  auto it = l.noted.find(key);
  if (it != l.noted.end() && now - it->second < 10000) return;
  if (l.noted.size() > 4096) l.noted.clear();
  l.noted[key] = now;
  char dotted[16], line[256];
  std::snprintf(line, sizeof line, "Refused from %s:%u: %s\n", Dotted(from.addr, dotted),
                unsigned(uint16_t(from.port >> 8 | from.port << 8)), what);
  Write(line);
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::shared_ptr<LinkAddress> Find(int32_t id) {
  auto it = L().addresses.find(id);
  return it == L().addresses.end() ? nullptr : it->second;
}
// The same without taking a share of the record, for look-ups that only read it.
LinkAddress* Peek(int32_t id) {
  auto it = L().addresses.find(id);
  return it == L().addresses.end() ? nullptr : it->second.get();
}

bool SameRemote(const ws::SockAddrIn& a, const ws::SockAddrIn& b) { return a.addr == b.addr && a.port == b.port; }

// The link to a remote address: the first in id order on the socket it came in on, else the first.
LinkAddress* FindByRemote(const LinkSocket* s, const ws::SockAddrIn& from) {
  auto it = L().byRemote.find(RemoteKey(from));
  if (it == L().byRemote.end() || it->second.empty()) return nullptr;
  for (LinkAddress* a : it->second)
    if (a->socket == s) return a;
  return it->second.front();
}

void Insert(const std::shared_ptr<LinkAddress>& a) {
  Layer& l = L();
  l.addresses[a->id] = a;
  auto& links = l.byRemote[RemoteKey(a->remote)];
  auto later =
      std::upper_bound(links.begin(), links.end(), a->id, [](int32_t id, const LinkAddress* x) { return id < x->id; });
  links.insert(later, a.get());
  if (a->inbound) {
    ++l.inboundCount;
    ++l.inboundPerIp[a->remote.addr];
  }
  if (a->remoteId > 0 && a->lastHeartbeat + kHeartbeatMs < l.nextHeartbeatWalk)
    l.nextHeartbeatWalk = a->lastHeartbeat + kHeartbeatMs;
}

bool Remove(int32_t id) {
  Layer& l = L();
  auto it = l.addresses.find(id);
  if (it == l.addresses.end()) return false;
  std::shared_ptr<LinkAddress> a = it->second;
  l.addresses.erase(it);
  auto r = l.byRemote.find(RemoteKey(a->remote));
  if (r != l.byRemote.end()) {
    auto& links = r->second;
    links.erase(std::remove(links.begin(), links.end(), a.get()), links.end());
    if (links.empty()) l.byRemote.erase(r);
  }
  if (a->inbound) {
    --l.inboundCount;
    auto p = l.inboundPerIp.find(a->remote.addr);
    if (p != l.inboundPerIp.end() && --p->second <= 0) l.inboundPerIp.erase(p);
  }
  a->unfinished.clear();
  a->unfinishedBytes = 0;
  return true;
}

int64_t ResendInterval(uint32_t tries) {
  int64_t ms = kFirstResendMs << (tries < 8 ? tries : 8);
  return ms < kResendMs ? ms : kResendMs;
}

// A kept fragment's next due time: its next resend or its give-up, whichever is first.
int64_t DueAt(const LinkFragment& f) {
  int64_t resend = f.lastSent + ResendInterval(f.tries);
  int64_t giveUp = f.created + kGiveUpMs;
  return (resend < giveUp ? resend : giveUp) + 1;
}

// Files a resent fragment in the heap under its next due time.
void FileDue(LinkFragment* f) {
  auto& q = L().dueQueue;
  q.push_back({DueAt(*f), f, ++f->generation});
  std::push_heap(q.begin(), q.end(), std::greater<Due>());
  ++f->dueEntries;
}

// Takes the earliest entry off the queue of due times.
void PopDue() {
  auto& q = L().dueQueue;
  --q.front().fragment->dueEntries;
  std::pop_heap(q.begin(), q.end(), std::greater<Due>());
  q.pop_back();
}

// A fragment object for a new message, from the spare ones when there are: the one released last,
// whose memory is still in the cache.
Kept::iterator NewFragment(Kept& into) {
  Layer& l = L();
  if (l.spare.empty()) {
    into.push_back(std::make_unique<LinkFragment>());
  } else {
    into.splice(into.end(), l.spare, std::prev(l.spare.end()));
  }
  return std::prev(into.end());
}

// Gives a fragment object back to the spare ones, keeping at most so many.
void Recycle(Kept& from, Kept::iterator it) {
  Layer& l = L();
  LinkFragment& f = **it;
  f.address.reset();
  f.payload.clear();
  f.isKept = false;
  f.sameMessage = nullptr;
  ++f.generation;
  // One that an entry of the queue of due times still points at is kept, never freed: the entry,
  // stale, is told apart by the generation when it comes up.
  if (l.spare.size() < 65536 || f.dueEntries > 0)
    l.spare.splice(l.spare.end(), from, it);
  else
    from.erase(it);
}

// Takes a kept fragment off every list and releases it.
void Release(LinkFragment* f) {
  Layer& l = L();
  auto it = l.keptById.find(f->header.messageId);
  if (it != l.keptById.end()) {
    if (it->second == f) {
      if (f->sameMessage)
        it->second = f->sameMessage;
      else
        l.keptById.erase(it);
    } else {
      for (LinkFragment* g = it->second; g; g = g->sameMessage)
        if (g->sameMessage == f) {
          g->sameMessage = f->sameMessage;
          break;
        }
    }
  }
  if (l.fresh == f->self) ++l.fresh;
  Recycle(l.kept, f->self);
}

// Queues one message of any length on an address; the caller holds the lock.
int32_t Queue(int32_t id, const void* data, int32_t length, uint16_t type, uint16_t ackedFragment = 0) {
  auto found = L().addresses.find(id);
  if (found == L().addresses.end()) return kNoAddress;
  const std::shared_ptr<LinkAddress>& addr = found->second;
  uint32_t messageId = ++L().nextMessageId;
  if (length < 0) return 0;
  int count = length / kFragmentPayload + 1;
  if (count > 0xFFFF) return 0;  // cannot be numbered on the wire
  int64_t now = Now();
  int remaining = length;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (int n = 1; n <= count; ++n) {
    LinkFragment* f = NewFragment(L().outgoing)->get();
    int len = remaining < kFragmentPayload ? remaining : kFragmentPayload;
    if (bytes && len > 0)
      f->payload.assign(bytes + (n - 1) * kFragmentPayload, bytes + (n - 1) * kFragmentPayload + len);
    f->addressId = id;
    f->address = addr;
    f->header = {messageId, type, uint16_t(n), uint16_t(count), uint16_t(len)};
    f->created = f->lastSent = now;
    f->tries = 0;
    f->ackedFragment = ackedFragment;
    remaining -= kFragmentPayload;
  }
  return 0;
}

void QueueAck(int32_t id, uint32_t messageId, uint16_t type, uint16_t fragment) {
  uint8_t p[8];
  Put32(p, messageId);
  Put16(p + 4, type);
  Put16(p + 6, fragment);  // the reserved word names the fragment acknowledged
  Queue(id, p, 8, kAck, fragment);
}

void QueueId(int32_t id, uint16_t type, int32_t value) {
  uint8_t p[4];
  Put32(p, uint32_t(value));
  Queue(id, p, 4, type);
}

void SendBytes(LinkSocket* s, const uint8_t* bytes, int n, const ws::SockAddrIn& to) {
  const ws::Api& api = L().api;
  if (!api.sendto) return;
  api.sendto(s->handle, reinterpret_cast<const char*>(bytes), n, 0, reinterpret_cast<const ws::SockAddr*>(&to), 16);
}

// Sends one datagram through the test's filter, if any.
void SendFiltered(LinkSocket* s, const uint8_t* bytes, int n, const ws::SockAddrIn& to) {
  if (L().filter) {
    Fault fault = L().filter(true, bytes, n);
    if (fault == Fault::kDrop) return;
    if (fault == Fault::kHold) {
      L().heldOut.push_back({s, std::vector<uint8_t>(bytes, bytes + n), to});
      return;
    }
  }
  SendBytes(s, bytes, n, to);
}

void SendPacket(const LinkFragment& f) {
  uint8_t buf[kHeaderSize + kFragmentPayload];
  LinkPacketHeader h = f.header;
  h.length = uint16_t(f.payload.size());
  header_Write(h, buf);
  if (!f.payload.empty()) std::memcpy(buf + kHeaderSize, f.payload.data(), f.payload.size());
  if (!f.address || !f.address->socket) return;
  SendFiltered(f.address->socket, buf, int(kHeaderSize + f.payload.size()), f.address->remote);
}

void RaiseEvent(const std::shared_ptr<LinkAddress>& a, int kind) {
  if (a && a->events[kind]) a->events[kind](a->id, kind, 0);
}

const char* ReasonText(uint32_t reason) {
  switch (reason) {
    case kRefusedFull:
      return "the relay has no room for another member";
    case kRefusedTooMany:
      return "too many links from this address";
    case kRefusedUnknownLink:
      return "no link from this address (the relay was restarted)";
    default:
      return "refused";
  }
}

// Answers a sender without a link record: a refusal (and for a CONNECT naming its link, a
// PEERCLOSE too, which a peer that ignores the refusal still obeys). A few a second per address.
void Refuse(LinkSocket* s, const ws::SockAddrIn& to, int32_t theirId, uint32_t reason) {
  Layer& l = L();
  int64_t now = Now();
  auto it = l.answered.find(to.addr);
  if (it != l.answered.end() && now - it->second < 250) return;
  if (l.answered.size() > 8192) l.answered.clear();
  l.answered[to.addr] = now;
  uint8_t d[kHeaderSize + kRefuseSize] = {};
  header_Write({++l.nextMessageId, kRefuse, 1, 1, uint16_t(kRefuseSize)}, d);
  Put32(d + kHeaderSize, uint32_t(theirId));
  Put32(d + kHeaderSize + 4, reason);
  const char* text = ReasonText(reason);
  std::memcpy(d + kHeaderSize + 8, text, std::min<size_t>(std::strlen(text), kRefuseSize - 9));
  SendFiltered(s, d, int(sizeof d), to);
  if (theirId == 0) return;
  uint8_t c[kHeaderSize + 4];
  header_Write({++l.nextMessageId, kPeerClose, 1, 1, 4}, c);
  Put32(c + kHeaderSize, uint32_t(theirId));
  SendFiltered(s, c, int(sizeof c), to);
}

// The next entry of this pass's complete messages (its buffer used again).
Ready& NextReady() {
  Layer& l = L();
  if (l.readyCount == l.ready.size()) l.ready.emplace_back();
  return l.ready[l.readyCount++];
}

// Files one data fragment; the caller holds the lock.
void FileData(LinkAddress* a, const LinkPacketHeader& h, const uint8_t* payload, const ws::SockAddrIn& from) {
  Layer& l = L();
  if (h.fragment == 0 || h.count == 0 || h.fragment > h.count) {
    ++l.stats.shortDatagrams;
    return;
  }
  if (h.count > kMaxFragments) {
    ++l.stats.oversized;
    return;
  }
  int64_t now = Now();
  if (a->replay.Seen(h.messageId)) {
    // Acknowledged again: the first acknowledgement may have been lost. Delivered once only.
    LINK_LOG("the exact message is already in the message bucket\n");
    ++l.stats.duplicates;
    ++l.stats.replays;
    if (l.inboundReceive) Notice(5, from, "a message delivered before, come again");
    QueueAck(a->id, h.messageId, h.type, h.fragment);
    return;
  }
  if (h.count == 1) {
    LINK_LOG("Adding recceived message to the bucket\n");
    QueueAck(a->id, h.messageId, h.type, h.fragment);
    a->replay.Add(h.messageId, now);
    Ready& r = NextReady();
    r.addressId = a->id;
    r.type = h.type;
    r.data.assign(payload, payload + h.length);
    return;
  }
  auto it = a->unfinished.find(h.messageId);
  if (it != a->unfinished.end()) {
    BucketEntry& e = it->second;
    if (e.fragments.count(h.fragment) || e.count != h.count || e.type != h.type) {
      LINK_LOG("the exact message is already in the message bucket\n");
      ++l.stats.duplicates;
    } else if (a->unfinishedBytes + h.length > kMaxUnfinishedBytesPerLink) {
      ++l.stats.unfinishedRefused;
      Notice(4, from, "incomplete messages beyond the link's limit");
      return;
    } else {
      e.fragments[h.fragment].assign(payload, payload + h.length);
      e.bytes += h.length;
      a->unfinishedBytes += h.length;
    }
    QueueAck(a->id, h.messageId, h.type, h.fragment);
    if (e.fragments.size() == e.count) {
      Ready& r = NextReady();
      r.addressId = a->id;
      r.type = e.type;
      r.data.clear();
      for (auto& [n, bytes] : e.fragments) r.data.insert(r.data.end(), bytes.begin(), bytes.end());
      a->unfinishedBytes -= e.bytes;
      a->unfinished.erase(it);
      a->replay.Add(h.messageId, now);
    }
    return;
  }
  // One sender cannot take the room of the others: its incomplete messages have limits of their own.
  if (int(a->unfinished.size()) >= kMaxUnfinishedPerLink ||
      a->unfinishedBytes + h.length > kMaxUnfinishedBytesPerLink) {
    ++l.stats.unfinishedRefused;
    Notice(4, from, "incomplete messages beyond the link's limit");
    return;
  }
  LINK_LOG("Adding recceived message to the bucket\n");
  QueueAck(a->id, h.messageId, h.type, h.fragment);
  BucketEntry& e = a->unfinished[h.messageId];
  e.type = h.type;
  e.count = h.count;
  e.opened = now;
  e.bytes = h.length;
  e.fragments[h.fragment].assign(payload, payload + h.length);
  a->unfinishedBytes += h.length;
  l.unfinishedOrder.push_back({now, {a->id, h.messageId}});
}

bool ControlLength(uint16_t type, uint16_t len) {
  switch (type) {
    case kConnect:
      return len == 72;
    case kAck:
    case kConfirmConnect:
      return len == 8;
    case kHeartbeat:
    case kPeerClose:
    case kConfirmDisconnect:
      return len == 4;
    case kRefuse:
      return len == kRefuseSize;
    default:
      return true;
  }
}

int32_t NewId() {
  Layer& l = L();
  if (!l.unpredictableIds) return ++l.nextAddressId;
  static std::random_device rd;
  for (;;) {
    int32_t id = int32_t(rd() & 0x7FFFFFFF);
    if (id > 0 && !l.addresses.count(id)) return id;
  }
}

void OnConnect(LinkSocket* s, const LinkPacketHeader& h, const uint8_t* p, const ws::SockAddrIn& from) {
  Layer& l = L();
  char host[kHostTextMax + 1];
  std::memcpy(host, p + 2, kHostTextMax);
  host[kHostTextMax] = 0;
  uint16_t port = Get16(p + 66);
  int32_t theirId = int32_t(Get32(p + 68));
  LINK_LOG("CONNECT: The remote user '%s:%u' is using version (%d,%d)\n", host, port, p[0], p[1]);
  // A CONNECT again from the address of a link it made: the answer was lost, or the peer opened its
  // link anew. Either way the same record answers.
  auto it = l.byRemote.find(RemoteKey(from));
  if (it != l.byRemote.end()) {
    for (LinkAddress* known : it->second) {
      auto a = Find(known->id);
      if (!a || !a->inbound || a->socket != s) continue;
      if (a->remoteId != theirId) {
        a->remoteId = theirId;
        a->replay = ReplayWindow();
        a->unfinished.clear();
        a->unfinishedBytes = 0;
      }
      ++l.stats.reusedLinks;
      uint8_t c[8];
      Put32(c, uint32_t(theirId));
      Put32(c + 4, uint32_t(a->id));
      Queue(a->id, c, 8, kConfirmConnect);
      QueueAck(a->id, h.messageId, kConnect, h.fragment);
      return;
    }
  }
  if (l.inboundCount >= l.inboundLimit) {
    ++l.stats.refusedLinks;
    Notice(kRefusedFull, from, "CONNECT, no room for another link");
    Refuse(s, from, theirId, kRefusedFull);
    return;
  }
  auto per = l.inboundPerIp.find(from.addr);
  if (per != l.inboundPerIp.end() && per->second >= l.perAddressLimit) {
    ++l.stats.refusedLinks;
    Notice(kRefusedTooMany, from, "CONNECT, too many links from the address");
    Refuse(s, from, theirId, kRefusedTooMany);
    return;
  }
  // The link answers the port the CONNECT came from: the one its payload names may be any port of
  // the sender's address (and behind an address translator it is not the sender's at all).
  auto a = std::make_shared<LinkAddress>();
  Dotted(from.addr, a->host);
  a->remote = from;
  a->remote.family = ws::kAfInet;
  a->lastHeartbeat = Now();
  a->remoteId = theirId;
  a->id = NewId();
  a->socket = s;
  a->inbound = true;
  a->receive = l.inboundReceive;
  for (int k = 0; k < 4; ++k) a->events[k] = l.inboundEvents[k];
  LINK_LOG("Connect() %s:%u remote:%d\n", a->host, unsigned(l.api.ntohs(from.port)), theirId);
  Insert(a);
  uint8_t c[8];
  Put32(c, uint32_t(theirId));
  Put32(c + 4, uint32_t(a->id));
  Queue(a->id, c, 8, kConfirmConnect);
  LINK_LOG("We received a connect message\n");
  QueueAck(a->id, h.messageId, kConnect, h.fragment);
}

// A peer refused one of our links: it is given up at once, its kept messages with it.
void OnRefuse(const uint8_t* p, const ws::SockAddrIn& from) {
  Layer& l = L();
  int32_t ours = int32_t(Get32(p));
  uint32_t reason = Get32(p + 4);
  std::shared_ptr<LinkAddress> a;
  if (ours != 0) {
    a = Find(ours);
    if (a && !SameRemote(a->remote, from)) a = nullptr;
  } else if (auto it = l.byRemote.find(RemoteKey(from)); it != l.byRemote.end()) {
    for (LinkAddress* known : it->second)
      if (auto x = Find(known->id); x && !x->inbound) {
        a = x;
        break;
      }
  }
  if (!a || a->inbound) {
    ++l.stats.strangers;
    return;
  }
  char text[kRefuseSize - 8 + 1];
  int n = 0;
  for (int i = 0; i < kRefuseSize - 8 && p[8 + i]; ++i)
    if (p[8 + i] >= 32 && p[8 + i] < 127) text[n++] = char(p[8 + i]);
  text[n] = 0;
  char line[256];
  std::snprintf(line, sizeof line, "REFUSED: the remote user refused our connection on address %d: %s\n", a->id, text);
  Write(line);
  l.refusals[a->id] = reason;
  for (auto it = l.outgoing.begin(); it != l.outgoing.end();) {
    auto next = std::next(it);
    if ((*it)->addressId == a->id) Recycle(l.outgoing, it);
    it = next;
  }
  for (auto it = l.kept.begin(); it != l.kept.end();) {
    LinkFragment* f = it->get();
    ++it;
    if (f->addressId == a->id) Release(f);
  }
  Remove(a->id);
  RaiseEvent(a, kEventPeerClose);
}

void Receive(LinkSocket* s, const uint8_t* buf, int n, const ws::SockAddrIn& from) {
  Layer& l = L();
  if (n < kHeaderSize) {
    ++l.stats.shortDatagrams;
    return;
  }
  LinkPacketHeader h = header_Read(buf);
  if (h.length > n - kHeaderSize) {
    ++l.stats.shortDatagrams;
    return;
  }
  if (h.length > kFragmentPayload) {
    ++l.stats.oversized;
    return;
  }
  const uint8_t* p = buf + kHeaderSize;
  LINK_LOG("We have an unprocessed message: id:%d, len:%d, type:%d, seq:%d of %d\n", int(h.messageId), h.length, h.type,
           h.fragment, h.count);
  if (!ControlLength(h.type, h.length)) {
    ++l.stats.badControl;
    return;
  }
  // A control message naming one of our links is taken only from that link's peer.
  auto named = [&](int32_t id) -> std::shared_ptr<LinkAddress> {
    auto a = Find(id);
    if (a && !SameRemote(a->remote, from)) {
      ++l.stats.strangers;
      a = nullptr;
    }
    if (!a && l.inboundReceive) Notice(6, from, "a control message naming no link of the sender's");
    return a;
  };
  // A server tells a sender it does not know that its link is gone.
  auto unknown = [&] {
    if (!l.inboundReceive || l.byRemote.count(RemoteKey(from))) return;
    ++l.stats.unknownAnswered;
    Refuse(s, from, 0, kRefusedUnknownLink);
  };
  switch (h.type) {
    case kConnect:
      OnConnect(s, h, p, from);
      return;
    case kConfirmConnect: {
      int32_t ours = int32_t(Get32(p)), theirs = int32_t(Get32(p + 4));
      LINK_LOG("CONFIRM CONNECT: The remote user(address:%d) confirms connection on our address %d\n", theirs, ours);
      if (auto a = named(ours)) {
        a->remoteId = theirs;
        if (a->lastHeartbeat + kHeartbeatMs < l.nextHeartbeatWalk)
          l.nextHeartbeatWalk = a->lastHeartbeat + kHeartbeatMs;
        RaiseEvent(a, kEventConfirmed);
        QueueAck(a->id, h.messageId, kConfirmConnect, h.fragment);
      }
      return;
    }
    case kConfirmDisconnect: {
      LINK_LOG("CONFIRM DISCONNECT: The remote user confirms they have closed their connection\n");
      if (auto a = named(int32_t(Get32(p)))) {
        RaiseEvent(a, kEventDisconnected);
        Remove(a->id);
      }
      return;
    }
    case kPeerClose: {
      int32_t ours = int32_t(Get32(p));
      LINK_LOG("PEERCLOSE: The remote user is asking use to close our connection at address %d\n", ours);
      if (auto a = named(ours)) {
        RaiseEvent(a, kEventPeerClose);
        QueueId(a->id, kConfirmDisconnect, a->remoteId);
        QueueAck(a->id, h.messageId, kPeerClose, h.fragment);
      }
      return;
    }
    case kHeartbeat: {
      int32_t ours = int32_t(Get32(p));
      LINK_LOG("HEARTBEAT RECEIVED: The remote user sent us a heartbeat message (remote address: %d)\n", ours);
      if (auto a = named(ours))
        QueueAck(a->id, h.messageId, kHeartbeat, h.fragment);
      else
        unknown();
      return;
    }
    case kRefuse:
      OnRefuse(p, from);
      return;
    case kAck: {
      uint32_t acked = Get32(p);
      uint16_t fragment = Get16(p + 6);
      auto it = l.keptById.find(acked);
      if (it == l.keptById.end()) return;
      for (LinkFragment* f = it->second; f; f = f->sameMessage) {
        if (fragment != 0 && f->header.fragment != fragment) continue;
        if (!f->address || !SameRemote(f->address->remote, from)) {
          ++l.stats.strangers;
          return;
        }
        Release(f);
        return;
      }
      return;
    }
    default: {
      if (auto a = FindByRemote(s, from)) {
        FileData(a, h, p, from);
        return;
      }
      ++l.stats.strangers;
      unknown();
      return;
    }
  }
}

// Reads what waits on each socket until nothing more is waiting (a bounded batch, so that one
// pass always ends).
void ReceivePass() {
  Layer& l = L();
  const ws::Api& api = l.api;
  uint8_t buf[kReceiveBuffer];
  std::vector<Layer::Held> late;
  late.swap(l.heldIn);
  for (size_t i = 0; i < l.sockets.size(); ++i) {
    LinkSocket* s = l.sockets[i].get();
    // The socket does not block: a read that finds nothing is the poll.
    for (int guard = 0; guard < 4096; ++guard) {
      ws::SockAddrIn from{};
      int32_t fromLen = 16;
      int32_t n = api.recvfrom(s->handle, reinterpret_cast<char*>(buf), kReceiveBuffer, 0,
                               reinterpret_cast<ws::SockAddr*>(&from), &fromLen);
      if (n < 0) {
        int code = api.WSAGetLastError();
        if (code == ws::kWsaEwouldblock) break;
        LINK_LOG("recv error: %d\n", code);
        if (code == ws::kWsaEmsgsize) ++l.stats.oversized;
        continue;
      }
      if (n == 0) continue;
      if (l.filter) {
        Fault fault = l.filter(false, buf, n);
        if (fault == Fault::kDrop) continue;
        if (fault == Fault::kHold) {
          l.heldIn.push_back({s, std::vector<uint8_t>(buf, buf + n), from});
          continue;
        }
      }
      Receive(s, buf, n, from);
    }
  }
  for (auto& h : late) Receive(h.socket, h.bytes.data(), int(h.bytes.size()), h.addr);
}

void DeliverPass() {
  Layer& l = L();
  // The callbacks may queue messages, not receive: the entries stay put while they run.
  size_t count = l.readyCount;
  for (size_t i = 0; i < count; ++i) {
    Ready& r = l.ready[i];
    LinkAddress* a = Peek(r.addressId);
    if (a && a->receive) a->receive(r.data.data(), int32_t(r.data.size()), r.type, r.addressId, 0);
  }
  l.readyCount = 0;
  // Incomplete messages are given up 30 s after their first fragment came.
  int64_t now = Now();
  while (!l.unfinishedOrder.empty() && now - l.unfinishedOrder.front().first > kGiveUpMs) {
    auto [id, messageId] = l.unfinishedOrder.front().second;
    l.unfinishedOrder.pop_front();
    auto a = Find(id);
    if (!a) continue;
    auto it = a->unfinished.find(messageId);
    if (it == a->unfinished.end() || now - it->second.opened <= kGiveUpMs) continue;
    a->unfinishedBytes -= it->second.bytes;
    a->unfinished.erase(it);
    ++l.stats.staleMessages;
  }
}

void SendPass() {
  Layer& l = L();
  std::vector<Layer::Held> late;
  late.swap(l.heldOut);
  for (int guard = 0; guard < 1000000 && !l.outgoing.empty(); ++guard) {
    auto it = l.outgoing.begin();
    LinkFragment* f = it->get();
    SendPacket(*f);
    if (f->header.type == kAck) {
      Recycle(l.outgoing, it);
      continue;
    }
    l.kept.splice(l.kept.end(), l.outgoing, it);
    f->self = std::prev(l.kept.end());
    if (l.fresh == l.kept.end()) l.fresh = f->self;
    f->isKept = true;
    f->sameMessage = nullptr;
    auto [at, fresh] = l.keptById.try_emplace(f->header.messageId, f);
    if (!fresh) {
      LinkFragment* g = at->second;
      while (g->sameMessage) g = g->sameMessage;
      g->sameMessage = f;
    }
  }
  for (auto& h : late) SendBytes(h.socket, h.bytes.data(), int(h.bytes.size()), h.addr);
}

// Resends what is due and gives up what is 30 s old (at most one fragment per pass), the earliest
// due first, whether it waits for its first resend or for a later one.
void ResendPass() {
  Layer& l = L();
  auto& q = l.dueQueue;
  bool gaveUp = false;
  for (int guard = 0; guard < 1000000; ++guard) {
    // Entries of fragments released or refiled since are dropped on the way.
    while (!q.empty() && (!q.front().fragment->isKept || q.front().fragment->generation != q.front().generation))
      PopDue();
    bool haveFresh = l.fresh != l.kept.end();
    int64_t freshAt = haveFresh ? DueAt(**l.fresh) : 0;
    bool fromFresh = haveFresh && (q.empty() || freshAt <= q.front().at);
    if (!fromFresh && q.empty()) break;
    int64_t now = Now();
    if ((fromFresh ? freshAt : q.front().at) > now) break;
    LinkFragment& f = fromFresh ? **l.fresh : *q.front().fragment;
    if (now - f.created > kGiveUpMs) {
      if (gaveUp) break;
      gaveUp = true;
      if (!fromFresh) PopDue();
      uint16_t localPort = f.address && f.address->socket ? f.address->socket->localPort : 0;
      LINK_LOG("Message %u timed out on address %d. %d bytes, %d of %d, %s:%u\n", f.header.messageId, f.addressId,
               int(f.payload.size()), f.header.fragment, f.header.count, f.address ? f.address->host : "", localPort);
      std::shared_ptr<LinkAddress> a = f.address;
      int32_t id = f.addressId;
      Release(&f);
      RaiseEvent(a, kEventTimedOut);
      Remove(id);
      continue;
    }
    if (fromFresh)
      ++l.fresh;
    else
      PopDue();
    ++f.tries;
    LINK_LOG("Message %u being resent (%d tries so far) on address %d. %d bytes, %d of %d, %s:%u\n", f.header.messageId,
             int(f.tries), f.addressId, int(f.payload.size()), f.header.fragment, f.header.count,
             f.address ? f.address->host : "", f.address && f.address->socket ? f.address->socket->localPort : 0);
    if (l.addresses.count(f.addressId)) SendPacket(f);
    f.lastSent = now;
    FileDue(&f);
  }
}

void HeartbeatPass() {
  Layer& l = L();
  int64_t now = Now();
  if (now < l.nextHeartbeatWalk) return;
  int64_t next = now + kHeartbeatMs + 1;
  std::vector<std::shared_ptr<LinkAddress>> due;
  for (auto& [id, a] : l.addresses) {
    if (a->remoteId <= 0) continue;
    if (now - a->lastHeartbeat > kHeartbeatMs)
      due.push_back(a);
    else if (a->lastHeartbeat + kHeartbeatMs + 1 < next)
      next = a->lastHeartbeat + kHeartbeatMs + 1;
  }
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
  for (auto& a : due) {
    LINK_LOG("HEARTBEAT: sending heartbeat on address %d\n", a->id);
    QueueId(a->id, kHeartbeat, a->remoteId);
    a->lastHeartbeat = now;
  }
  l.nextHeartbeatWalk = next;
}

// One pass: what came in, what it delivers, what goes out, what is due again.
void OnePass() {
  std::lock_guard lock(L().mutex);
  ReceivePass();
  DeliverPass();
  SendPass();
  ResendPass();
  HeartbeatPass();
}

// Between passes of a pump that runs for a while: waits until a socket is readable, at most until
// the next pass has timed work or the pump's end, and not at all while messages wait to be sent.
// What came meanwhile is read in the next pass as one batch.
void WaitForWork(int64_t maxMs) {
  const ws::Api& api = L().api;
  ws::FdSet set{};
  {
    std::lock_guard lock(L().mutex);
    Layer& l = L();
    if (!l.outgoing.empty() || l.readyCount || !l.heldIn.empty() || !l.heldOut.empty()) return;
    int64_t next = -1;
    if (!l.dueQueue.empty()) next = l.dueQueue.front().at;
    if (l.fresh != l.kept.end() && (next < 0 || DueAt(**l.fresh) < next)) next = DueAt(**l.fresh);
    if (next >= 0 && next - Now() < maxMs) maxMs = next - Now();
    for (auto& s : l.sockets)
      if (set.count < uint32_t(ws::kFdSetSize)) set.array[set.count++] = s->handle;
  }
  if (maxMs > 10) maxMs = 10;  // messages queued by another thread wait at most this long
  if (maxMs <= 0 || set.count == 0) return;
  ws::Timeval t{int32_t(maxMs / 1000), int32_t(maxMs % 1000 * 1000)};
  api.select(0, &set, nullptr, nullptr, &t);
}

}  // namespace

void header_Write(const LinkPacketHeader& h, uint8_t out[kHeaderSize]) {
  Put32(out, h.messageId);
  Put16(out + 4, h.type);
  Put16(out + 6, h.fragment);
  Put16(out + 8, h.count);
  Put16(out + 10, h.length);
}

LinkPacketHeader header_Read(const uint8_t in[kHeaderSize]) {
  return {Get32(in), Get16(in + 4), Get16(in + 6), Get16(in + 8), Get16(in + 10)};
}

bool StartWinsock() {
  std::lock_guard lock(L().mutex);
  Layer& l = L();
  if (l.started) return true;
  if (!l.api.module && !ws::api_Open(l.api, "wsock32.dll")) return false;
  ws::WsaData data{};
  if (l.api.WSAStartup(ws::MakeWord(1, 1), &data) != 0) return false;
  l.started = true;
  return true;
}

LinkSocket* OpenLinkSocket(uint16_t port) {
  std::lock_guard lock(L().mutex);
  if (!StartWinsock()) return nullptr;
  const ws::Api& api = L().api;
  auto s = std::make_unique<LinkSocket>();
  s->handle = api.socket(ws::kAfInet, ws::kSockDgram, 0);
  if (s->handle == ws::kInvalidSocket) return nullptr;
  ws::SockAddrIn a{};
  a.family = ws::kAfInet;
  a.port = api.htons(port);
  a.addr = ws::kInaddrAny;
  ws::SockAddrIn bound{};
  int32_t len = 16;
  uint32_t on = 1;
  if (api.bind(s->handle, reinterpret_cast<ws::SockAddr*>(&a), 16) != 0 ||
      api.getsockname(s->handle, reinterpret_cast<ws::SockAddr*>(&bound), &len) != 0) {
    api.closesocket(s->handle);
    return nullptr;
  }
  s->localPort = api.ntohs(bound.port);
  api.ioctlsocket(s->handle, ws::kFionbio, &on);
  L().sockets.push_back(std::move(s));
  return L().sockets.back().get();
}

int32_t Connect(LinkSocket* s, const char* host, int32_t port, int32_t remoteId) {
  std::lock_guard lock(L().mutex);
  Layer& l = L();
  if (!host || (port & 0xFFFF) == 0) return 0;
  LINK_LOG("Connect() %s:%u remote:%d\n", host, unsigned(port & 0xFFFF), remoteId);
  bool known = false;
  for (auto& own : l.sockets) known = known || own.get() == s;
  if (!known || std::strlen(host) > size_t(kHostTextMax) || !l.started) return 0;
  const ws::Api& api = l.api;
  uint32_t addr = api.inet_addr(host);
  if (addr == ws::kInaddrNone && std::strcmp(host, "255.255.255.255") != 0) {
    ws::HostEnt* he = api.gethostbyname(host);
    if (!he || !he->addr_list || !he->addr_list[0]) return 0;
    std::memcpy(&addr, he->addr_list[0], 4);
  }
  auto a = std::make_shared<LinkAddress>();
  std::memcpy(a->host, host, std::strlen(host) + 1);
  a->remote.family = ws::kAfInet;
  a->remote.port = api.htons(uint16_t(port & 0xFFFF));
  a->remote.addr = addr;
  a->lastHeartbeat = Now();
  a->remoteId = remoteId;
  a->id = ++l.nextAddressId;
  a->socket = s;
  Insert(a);
  if (remoteId != 0) return a->id;
  uint8_t c[72] = {};
  c[0] = 0;
  c[1] = 2;
  std::memcpy(c + 2, a->host, std::strlen(a->host));
  Put16(c + 66, s->localPort);
  Put32(c + 68, uint32_t(a->id));
  Queue(a->id, c, 72, kConnect);
  return a->id;
}

int32_t ConnectTo(LinkSocket* s, const char* host, int32_t port) { return Connect(s, host, port, 0); }

int32_t QueueMessage(int32_t addressId, const void* data, int32_t length, uint16_t type) {
  std::lock_guard lock(L().mutex);
  return Queue(addressId, data, length, type);
}

void SetReceiveCallback(int32_t addressId, ReceiveCallback cb) {
  std::lock_guard lock(L().mutex);
  if (auto a = Find(addressId)) a->receive = cb;
}

void SetEventCallback(int32_t addressId, int32_t kind, EventCallback cb) {
  std::lock_guard lock(L().mutex);
  if (kind < 0 || kind > 3) return;
  if (auto a = Find(addressId)) a->events[kind] = cb;
}

int32_t PumpLink(int32_t mode) {
  using namespace std::chrono;
  auto start = steady_clock::now();
  for (;;) {
    OnePass();
    if (mode == 0) return 0;
    int64_t left = 10;
    if (mode > 0) {
      left = mode - duration_cast<milliseconds>(steady_clock::now() - start).count();
      if (left <= 0) return 0;
    }
    WaitForWork(left);
  }
}

bool AddressExists(int32_t addressId) {
  std::lock_guard lock(L().mutex);
  return Find(addressId) != nullptr;
}

bool RemoveAddress(int32_t addressId) {
  std::lock_guard lock(L().mutex);
  return Remove(addressId);
}

bool link_RemoteAddress(int32_t addressId, uint32_t* addr, uint16_t* port) {
  std::lock_guard lock(L().mutex);
  auto a = Find(addressId);
  if (!a) return false;
  if (addr) *addr = a->remote.addr;
  if (port) *port = a->remote.port;
  return true;
}

int32_t link_RemoteId(int32_t addressId) {
  std::lock_guard lock(L().mutex);
  auto a = Find(addressId);
  return a ? a->remoteId : 0;
}

int link_KeptCount() {
  std::lock_guard lock(L().mutex);
  return int(L().kept.size());
}

LinkStats link_Stats() {
  std::lock_guard lock(L().mutex);
  return L().stats;
}

void link_SetInboundCallbacks(ReceiveCallback receive, const EventCallback events[4]) {
  std::lock_guard lock(L().mutex);
  L().inboundReceive = receive;
  for (int k = 0; k < 4; ++k) L().inboundEvents[k] = events ? events[k] : nullptr;
}

void link_SetInboundLimits(int total, int perAddress) {
  std::lock_guard lock(L().mutex);
  L().inboundLimit = total < 0 ? 0 : total;
  L().perAddressLimit = perAddress < 1 ? 1 : perAddress;
}

void link_SetUnpredictableIds(bool on) {
  std::lock_guard lock(L().mutex);
  L().unpredictableIds = on;
}

uint32_t link_Refusal(int32_t addressId) {
  std::lock_guard lock(L().mutex);
  auto it = L().refusals.find(addressId);
  return it == L().refusals.end() ? 0 : it->second;
}

void link_SetLogSink(LogSink sink) {
  std::lock_guard lock(L().mutex);
  L().sink = sink;
}

void link_SetLogging(bool on) {
  std::lock_guard lock(L().mutex);
  L().logging = on;
}

void link_SetClock(Clock clock) {
  std::lock_guard lock(L().mutex);
  L().clock = clock;
}

void link_SetFaultFilter(FaultFilter filter) {
  std::lock_guard lock(L().mutex);
  L().filter = filter;
}

const ws::Api& link_Sockets() { return L().api; }

}  // namespace lan
