// The reliable datagram link over UDP.
#include "lanbridge/link.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lan {
namespace {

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
};

struct LinkFragment {
  int32_t addressId = 0;
  std::shared_ptr<LinkAddress> address;  // stays valid after the address leaves the table
  std::vector<uint8_t> payload;
  LinkPacketHeader header{};
  int64_t created = 0;
  int64_t lastSent = 0;
  uint32_t tries = 0;
  uint16_t ackedFragment = 0;  // for an ACK: the fragment number it names (0 = any)
};

// Fragments of one received message, kept until all have arrived.
struct BucketEntry {
  int32_t addressId = 0;
  uint32_t messageId = 0;
  uint16_t type = 0;
  uint16_t count = 0;
  int64_t opened = 0;
  std::map<uint16_t, std::vector<uint8_t>> fragments;  // by fragment number
};

struct Layer {
  std::recursive_mutex mutex;
  std::vector<std::unique_ptr<LinkSocket>> sockets;
  std::map<int32_t, std::shared_ptr<LinkAddress>> addresses;
  std::list<std::unique_ptr<LinkFragment>> outgoing;
  std::list<std::unique_ptr<LinkFragment>> resend;
  std::list<BucketEntry> bucket;
  int32_t nextAddressId = 0;
  uint32_t nextMessageId = 0;
  bool started = false;
  ws::Api api;
  LinkStats stats;
  LogSink sink = nullptr;
  ReceiveCallback inboundReceive = nullptr;
  EventCallback inboundEvents[4] = {};
  Clock clock = nullptr;
  FaultFilter filter = nullptr;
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

void Log(const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (L().sink) {
    L().sink(line);
  } else {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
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

bool SameRemote(const ws::SockAddrIn& a, const ws::SockAddrIn& b) { return a.addr == b.addr && a.port == b.port; }

// Queues one message of any length on an address; the caller holds the lock.
int32_t Queue(int32_t id, const void* data, int32_t length, uint16_t type, uint16_t ackedFragment = 0) {
  auto addr = Find(id);
  if (!addr) return kNoAddress;
  uint32_t messageId = ++L().nextMessageId;
  if (length < 0) return 0;
  int count = length / kFragmentPayload + 1;
  if (count > 0xFFFF) return 0;  // cannot be numbered on the wire
  int64_t now = Now();
  int remaining = length;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (int n = 1; n <= count; ++n) {
    auto f = std::make_unique<LinkFragment>();
    int len = remaining < kFragmentPayload ? remaining : kFragmentPayload;
    if (bytes && len > 0)
      f->payload.assign(bytes + (n - 1) * kFragmentPayload, bytes + (n - 1) * kFragmentPayload + len);
    f->addressId = id;
    f->address = addr;
    f->header = {messageId, type, uint16_t(n), uint16_t(count), uint16_t(len)};
    f->created = f->lastSent = now;
    f->ackedFragment = ackedFragment;
    L().outgoing.push_back(std::move(f));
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

void SendPacket(const LinkFragment& f) {
  uint8_t buf[kHeaderSize + kFragmentPayload];
  LinkPacketHeader h = f.header;
  h.length = uint16_t(f.payload.size());
  header_Write(h, buf);
  if (!f.payload.empty()) std::memcpy(buf + kHeaderSize, f.payload.data(), f.payload.size());
  if (!f.address || !f.address->socket) return;
  int n = int(kHeaderSize + f.payload.size());
  if (L().filter) {
    Fault fault = L().filter(true, buf, n);
    if (fault == Fault::kDrop) return;
    if (fault == Fault::kHold) {
      L().heldOut.push_back({f.address->socket, std::vector<uint8_t>(buf, buf + n), f.address->remote});
      return;
    }
  }
  SendBytes(f.address->socket, buf, n, f.address->remote);
}

void RaiseEvent(const std::shared_ptr<LinkAddress>& a, int kind) {
  if (a && a->events[kind]) a->events[kind](a->id, kind, 0);
}

int InboundCount() {
  int n = 0;
  for (auto& [id, a] : L().addresses) n += a->inbound ? 1 : 0;
  return n;
}

const char* Dotted(uint32_t addr, char out[16]) {
  uint8_t b[4];
  std::memcpy(b, &addr, 4);
  std::snprintf(out, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return out;
}

// Files one data fragment; the caller holds the lock.
void FileData(const std::shared_ptr<LinkAddress>& a, const LinkPacketHeader& h, const uint8_t* payload) {
  Layer& l = L();
  if (h.fragment == 0 || h.count == 0 || h.fragment > h.count) {
    ++l.stats.shortDatagrams;
    return;
  }
  if (h.count > kMaxFragments) {
    ++l.stats.oversized;
    return;
  }
  for (auto& e : l.bucket) {
    if (e.addressId != a->id || e.messageId != h.messageId) continue;
    if (e.fragments.count(h.fragment) || e.count != h.count || e.type != h.type) {
      Log("the exact message is already in the message bucket\n");
      ++l.stats.duplicates;
    } else {
      e.fragments[h.fragment].assign(payload, payload + h.length);
    }
    // Acknowledged again also when held already: the first acknowledgement may have been lost.
    QueueAck(a->id, h.messageId, h.type, h.fragment);
    return;
  }
  if (int(l.bucket.size()) >= kMaxBucketEntries) {
    ++l.stats.oversized;
    return;
  }
  Log("Adding recceived message to the bucket\n");
  QueueAck(a->id, h.messageId, h.type, h.fragment);
  BucketEntry e;
  e.addressId = a->id;
  e.messageId = h.messageId;
  e.type = h.type;
  e.count = h.count;
  e.opened = Now();
  e.fragments[h.fragment].assign(payload, payload + h.length);
  l.bucket.push_back(std::move(e));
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
    default:
      return true;
  }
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
  Log("We have an unprocessed message: id:%d, len:%d, type:%d, seq:%d of %d\n", int(h.messageId), h.length, h.type,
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
      return nullptr;
    }
    return a;
  };
  switch (h.type) {
    case kConnect: {
      char host[kHostTextMax + 1];
      std::memcpy(host, p + 2, kHostTextMax);
      host[kHostTextMax] = 0;
      uint16_t port = Get16(p + 66);
      int32_t theirId = int32_t(Get32(p + 68));
      Log("CONNECT: The remote user '%s:%u' is using version (%d,%d)\n", host, port, p[0], p[1]);
      if (InboundCount() >= kMaxInboundAddresses) {
        ++l.stats.refusedLinks;
        return;
      }
      char dotted[16];
      int32_t id = Connect(s, Dotted(from.addr, dotted), port, theirId);
      if (id) {
        auto made = Find(id);
        made->inbound = true;
        made->receive = l.inboundReceive;
        for (int k = 0; k < 4; ++k) made->events[k] = l.inboundEvents[k];
        uint8_t c[8];
        Put32(c, uint32_t(theirId));
        Put32(c + 4, uint32_t(id));
        Queue(id, c, 8, kConfirmConnect);
        Log("We received a connect message\n");
        QueueAck(id, h.messageId, kConnect, h.fragment);
      }
      return;
    }
    case kConfirmConnect: {
      int32_t ours = int32_t(Get32(p)), theirs = int32_t(Get32(p + 4));
      Log("CONFIRM CONNECT: The remote user(address:%d) confirms connection on our address %d\n", theirs, ours);
      if (auto a = named(ours)) {
        a->remoteId = theirs;
        RaiseEvent(a, kEventConfirmed);
        QueueAck(a->id, h.messageId, kConfirmConnect, h.fragment);
      }
      return;
    }
    case kConfirmDisconnect: {
      Log("CONFIRM DISCONNECT: The remote user confirms they have closed their connection\n");
      if (auto a = named(int32_t(Get32(p)))) {
        RaiseEvent(a, kEventDisconnected);
        RemoveAddress(a->id);
      }
      return;
    }
    case kPeerClose: {
      int32_t ours = int32_t(Get32(p));
      Log("PEERCLOSE: The remote user is asking use to close our connection at address %d\n", ours);
      if (auto a = named(ours)) {
        RaiseEvent(a, kEventPeerClose);
        QueueId(a->id, kConfirmDisconnect, a->remoteId);
        QueueAck(a->id, h.messageId, kPeerClose, h.fragment);
      }
      return;
    }
    case kHeartbeat: {
      int32_t ours = int32_t(Get32(p));
      Log("HEARTBEAT RECEIVED: The remote user sent us a heartbeat message (remote address: %d)\n", ours);
      if (auto a = named(ours)) QueueAck(a->id, h.messageId, kHeartbeat, h.fragment);
      return;
    }
    case kAck: {
      uint32_t acked = Get32(p);
      uint16_t fragment = Get16(p + 6);
      for (auto it = l.resend.begin(); it != l.resend.end(); ++it) {
        LinkFragment& f = **it;
        if (f.header.messageId != acked) continue;
        if (fragment != 0 && f.header.fragment != fragment) continue;
        if (!f.address || !SameRemote(f.address->remote, from)) {
          ++l.stats.strangers;
          return;
        }
        l.resend.erase(it);
        return;
      }
      return;
    }
    default: {
      for (auto& [id, a] : l.addresses)
        if (SameRemote(a->remote, from)) {
          FileData(a, h, p);
          return;
        }
      ++l.stats.strangers;
      return;
    }
  }
}

void ReceivePass() {
  Layer& l = L();
  const ws::Api& api = l.api;
  uint8_t buf[kReceiveBuffer];
  std::vector<Layer::Held> late;
  late.swap(l.heldIn);
  for (size_t i = 0; i < l.sockets.size(); ++i) {
    LinkSocket* s = l.sockets[i].get();
    for (int guard = 0; guard < 100000; ++guard) {
      ws::FdSet set{};
      set.count = 1;
      set.array[0] = s->handle;
      ws::Timeval zero{0, 0};
      if (api.select(0, &set, nullptr, nullptr, &zero) <= 0) break;
      ws::SockAddrIn from{};
      int32_t fromLen = 16;
      int32_t n = api.recvfrom(s->handle, reinterpret_cast<char*>(buf), kReceiveBuffer, 0,
                               reinterpret_cast<ws::SockAddr*>(&from), &fromLen);
      if (n < 0) {
        int code = api.WSAGetLastError();
        Log("recv error: %d\n", code);
        if (code == ws::kWsaEmsgsize) ++l.stats.oversized;
        if (code == ws::kWsaEwouldblock) break;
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
  int64_t now = Now();
  for (auto it = l.bucket.begin(); it != l.bucket.end();) {
    BucketEntry& e = *it;
    if (e.fragments.size() == e.count) {
      std::vector<uint8_t> whole;
      for (auto& [n, bytes] : e.fragments) whole.insert(whole.end(), bytes.begin(), bytes.end());
      auto a = Find(e.addressId);
      int32_t id = e.addressId, type = e.type;
      it = l.bucket.erase(it);
      if (a && a->receive) a->receive(whole.data(), int32_t(whole.size()), type, id, 0);
      continue;
    }
    if (now - e.opened > kGiveUpMs) {
      ++l.stats.staleMessages;
      it = l.bucket.erase(it);
      continue;
    }
    ++it;
  }
}

void SendPass() {
  Layer& l = L();
  std::vector<Layer::Held> late;
  late.swap(l.heldOut);
  while (!l.outgoing.empty()) {
    std::unique_ptr<LinkFragment> f = std::move(l.outgoing.front());
    l.outgoing.pop_front();
    SendPacket(*f);
    if (f->header.type != kAck) l.resend.push_back(std::move(f));
  }
  for (auto& h : late) SendBytes(h.socket, h.bytes.data(), int(h.bytes.size()), h.addr);
}

void ResendPass() {
  Layer& l = L();
  for (auto it = l.resend.begin(); it != l.resend.end(); ++it) {
    LinkFragment& f = **it;
    int64_t now = Now();
    uint16_t localPort = f.address && f.address->socket ? f.address->socket->localPort : 0;
    const char* host = f.address ? f.address->host : "";
    if (now - f.created > kGiveUpMs) {
      Log("Message %u timed out on address %d. %d bytes, %d of %d, %s:%u\n", f.header.messageId, f.addressId,
          int(f.payload.size()), f.header.fragment, f.header.count, host, localPort);
      std::shared_ptr<LinkAddress> a = f.address;
      int32_t id = f.addressId;
      l.resend.erase(it);
      RaiseEvent(a, kEventTimedOut);
      RemoveAddress(id);
      return;  // one give-up per pass
    }
    if (now - f.lastSent > kResendMs) {
      ++f.tries;
      Log("Message %u being resent (%d tries so far) on address %d. %d bytes, %d of %d, %s:%u\n", f.header.messageId,
          int(f.tries), f.addressId, int(f.payload.size()), f.header.fragment, f.header.count, host, localPort);
      if (AddressExists(f.addressId)) SendPacket(f);
      f.lastSent = now;
    }
  }
}

void HeartbeatPass() {
  Layer& l = L();
  int64_t now = Now();
  std::vector<std::shared_ptr<LinkAddress>> due;
  for (auto& [id, a] : l.addresses)
    if (a->remoteId > 0 && now - a->lastHeartbeat > kHeartbeatMs) due.push_back(a);
  for (auto& a : due) {
    Log("HEARTBEAT: sending heartbeat on address %d\n", a->id);
    QueueId(a->id, kHeartbeat, a->remoteId);
    a->lastHeartbeat = now;
  }
}

void OnePass() {
  std::lock_guard lock(L().mutex);
  ReceivePass();
  DeliverPass();
  SendPass();
  ResendPass();
  HeartbeatPass();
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
  Log("Connect() %s:%u remote:%d\n", host, unsigned(port & 0xFFFF), remoteId);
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
  l.addresses[a->id] = a;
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
    std::this_thread::sleep_for(milliseconds(1));
    if (mode > 0 && steady_clock::now() - start >= milliseconds(mode)) return 0;
  }
}

bool AddressExists(int32_t addressId) {
  std::lock_guard lock(L().mutex);
  return Find(addressId) != nullptr;
}

bool RemoveAddress(int32_t addressId) {
  std::lock_guard lock(L().mutex);
  return L().addresses.erase(addressId) > 0;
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
  return int(L().resend.size());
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

void link_SetLogSink(LogSink sink) {
  std::lock_guard lock(L().mutex);
  L().sink = sink;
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
