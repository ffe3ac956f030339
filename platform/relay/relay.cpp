// The relay server over the reliable link. Members and groups are indexed, so a group packet costs
// the relay in proportion to its own group, whatever the number of members.
#include "platform/relay/relay.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "lanbridge/link.h"
#include "lanbridge/tqlan.h"

namespace relay {
namespace {
lan::LinkSocket* g_socket = nullptr;

struct Group {
  std::string name;
  std::vector<int32_t> members;  // address ids
};
std::unordered_map<std::string, Group> g_groups;
std::unordered_map<int32_t, Group*> g_memberOf;  // address id -> its group

std::string GroupOf(const uint8_t* field) {
  char g[lan::kGroupTextField];
  std::memcpy(g, field, sizeof g);
  g[sizeof g - 1] = 0;
  return g;
}

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Leave(int32_t id) {
  auto it = g_memberOf.find(id);
  if (it == g_memberOf.end()) return;
  Group* g = it->second;
  g_memberOf.erase(it);
  auto& m = g->members;
  m.erase(std::remove(m.begin(), m.end(), id), m.end());
  if (m.empty()) g_groups.erase(g->name);
}

void Join(int32_t id, const std::string& name) {
  auto it = g_memberOf.find(id);
  if (it != g_memberOf.end() && it->second->name == name) return;
  Leave(id);
  Group& g = g_groups[name];
  g.name = name;
  g.members.push_back(id);
  g_memberOf[id] = &g;
}

int32_t OnMessage(const uint8_t* data, int32_t length, int32_t type, int32_t id, int32_t) {
  if (type == lan::kGroupJoin) {
    if (length < lan::kGroupJoinSize) return 0;
    std::string group = GroupOf(data);
    if (!group.empty()) Join(id, group);
    return 0;
  }
  if (type != lan::kGroupPacket || length < lan::kRelayGroupHeaderSize) return 0;
  auto self = g_memberOf.find(id);
  // Only a member may send, and only to its own group; the announced length must be exact.
  if (self == g_memberOf.end()) return 0;
  Group* g = self->second;
  if (strncmp(reinterpret_cast<const char*>(data), g->name.c_str(), lan::kGroupTextField) != 0) return 0;
  uint32_t n = Get32(data + 68);
  if (n != uint32_t(length - lan::kRelayGroupHeaderSize)) return 0;
  std::vector<int32_t> gone;
  for (int32_t other : g->members) {
    if (other == id) continue;
    if (lan::QueueMessage(other, data + lan::kRelayGroupHeaderSize, int32_t(n), lan::kGroupPacket) != 0)
      gone.push_back(other);
  }
  for (int32_t x : gone) Leave(x);
  return 0;
}

int32_t OnEnded(int32_t id, int32_t, int32_t) {
  Leave(id);
  return 0;
}
}  // namespace

bool relay_Open(uint16_t port, int maxMembers, int perAddress) {
  g_socket = lan::OpenLinkSocket(port);
  if (!g_socket) return false;
  // Room in the socket's buffers for the bursts of a thousand members.
  const ws::Api& api = lan::link_Sockets();
  int32_t bytes = 8 << 20;
  api.setsockopt(g_socket->handle, ws::kSolSocket, ws::kSoRcvBuf, reinterpret_cast<const char*>(&bytes), 4);
  api.setsockopt(g_socket->handle, ws::kSolSocket, ws::kSoSndBuf, reinterpret_cast<const char*>(&bytes), 4);
  lan::EventCallback events[4] = {nullptr, OnEnded, OnEnded, OnEnded};
  lan::link_SetInboundCallbacks(OnMessage, events);
  lan::link_SetInboundLimits(maxMembers, perAddress);
  lan::link_SetUnpredictableIds(true);
  return true;
}

uint16_t relay_Port() { return g_socket ? g_socket->localPort : 0; }
void relay_Run(int ms) { lan::PumpLink(ms); }
int relay_MemberCount() { return int(g_memberOf.size()); }

}  // namespace relay
