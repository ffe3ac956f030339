// TQLAN, the LAN session bridge: its three exports, called by an outside launcher in this order.
#pragma once
#include <cstdint>

extern "C" {
// Joins the relay (dotted IPv4 or host name; low 16 bits of the port count). 1 on success, 0 on failure.
int32_t TQLanInit(const char* relayHost, int32_t relayPort);
// Joins the group, installs the interposer into the game folder, starts the loopback bridge. 1 / 0.
int32_t TQLanPreLaunch(const char* gameFolder, const char* group);
// Ends the bridge and removes the interposer; always 0.
int32_t TQLanEndSession();
}

namespace lan {
using InitFn = int32_t (*)(const char*, int32_t);
using PreLaunchFn = int32_t (*)(const char*, const char*);
using EndSessionFn = int32_t (*)();

// Relay application messages.
constexpr uint16_t kGroupJoin = 0;    // GroupJoinMessage, 92 bytes
constexpr uint16_t kGroupPacket = 8;  // RelayGroupHeader + bridge datagram (to the relay), bridge datagram (from it)
constexpr int kGroupJoinSize = 92;
constexpr int kRelayGroupHeaderSize = 72;
constexpr int kGroupTextField = 64;
constexpr int kPlayerNameField = 24;
constexpr int kPathMax = 259;
}  // namespace lan
