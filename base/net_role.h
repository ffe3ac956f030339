// The network role of this machine, asked all over the program: the server or the client of a
// network game (both false outside one), and the network session's record with its codes. Kept
// apart from the network session's header so that the lower folders ask without depending on it:
// the role comes through a hook record that the network's operations fill (shell/scr_calls.cpp).
#pragma once
#include <cstdint>

struct NetRoleServices {
  bool (*isServer)();
  bool (*isClient)();
};
NetRoleServices& net_RoleServices();

inline bool net_IsServer() { return net_RoleServices().isServer(); }
inline bool net_IsClient() { return net_RoleServices().isClient(); }

constexpr int32_t kLinkDown = 1, kLinkUp = 3;

// Provider kind codes.
constexpr int32_t kProviderTcpIp = 0, kProviderSerial = 1, kProviderModem = 2, kProviderIpx = 4,
                  kProviderOwnProtocol = 6;

// The one process-wide session record; a single-player game leaves it at its initial values.
struct NetSessionState {
  uint8_t serverRole = 0;
  int32_t hosting = 0;          // network screen: 1 create a session, 0 join
  int32_t connectionKind = -1;  // -1 none, 0 TCP/IP, 6 TCP/IP with the service's own protocol, 2 modem, 1 serial
  char hostAddress[40] = {};    // at most 15 characters
  char addressTexts[2][40] = {};
  int32_t linkState = kLinkDown;  // as last seen by net_Service
  int32_t clientTransferState = 0;
  int32_t serverTransferState = 0;
  uint8_t thisSideBegan = 0, otherSideBegan = 0;
  uint8_t ownPause = 0xFF, otherPause = 0xFF;
  float speedFactor = 1.0f, appliedSpeedFactor = 1.0f;
  uint8_t versionReceived = 0;
  char peerVersion[32] = {};
  int32_t peerScreenMode = 6;
  uint8_t clientDataArrived = 0;
};
