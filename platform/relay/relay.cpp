// The relay server over the reliable link.
#include "platform/relay/relay.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lanbridge/link.h"
#include "lanbridge/tqlan.h"

namespace relay {
namespace {
lan::LinkSocket* g_socket = nullptr;
std::map<int32_t, std::string> g_members;  // address id -> group

std::string GroupOf(const uint8_t* field) {
  char g[lan::kGroupTextField];
  std::memcpy(g, field, sizeof g);
  g[sizeof g - 1] = 0;
  return g;
}

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t OnMessage(const uint8_t* data, int32_t length, int32_t type, int32_t id, int32_t) {
  if (type == lan::kGroupJoin) {
    if (length < lan::kGroupJoinSize) return 0;
    std::string group = GroupOf(data);
    if (!group.empty()) g_members[id] = group;
    return 0;
  }
  if (type != lan::kGroupPacket || length < lan::kRelayGroupHeaderSize) return 0;
  auto self = g_members.find(id);
  // Only a member may send, and only to its own group; the announced length must be exact.
  if (self == g_members.end() || self->second != GroupOf(data)) return 0;
  uint32_t n = Get32(data + 68);
  if (n != uint32_t(length - lan::kRelayGroupHeaderSize)) return 0;
  std::vector<int32_t> gone;
  for (auto& [other, group] : g_members) {
    if (other == id || group != self->second) continue;
    if (lan::QueueMessage(other, data + lan::kRelayGroupHeaderSize, int32_t(n), lan::kGroupPacket) != 0)
      gone.push_back(other);
  }
  for (int32_t g : gone) g_members.erase(g);
  return 0;
}

int32_t OnEnded(int32_t id, int32_t, int32_t) {
  g_members.erase(id);
  return 0;
}
}  // namespace

bool relay_Open(uint16_t port) {
  g_socket = lan::OpenLinkSocket(port);
  if (!g_socket) return false;
  lan::EventCallback events[4] = {nullptr, OnEnded, OnEnded, OnEnded};
  lan::link_SetInboundCallbacks(OnMessage, events);
  return true;
}

uint16_t relay_Port() { return g_socket ? g_socket->localPort : 0; }
void relay_Run(int ms) { lan::PumpLink(ms); }
int relay_MemberCount() { return int(g_members.size()); }

}  // namespace relay
