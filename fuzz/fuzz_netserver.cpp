// The server's handlers of the client's battle messages: a stream of client messages, each a u16
// length and its bytes, dispatched to the connected client's record during a small battle.
// Requests that open files, screens or dialogs are left out; orders are cleared after each input.
#include <cstring>

#include "battleui/ord.h"
#include "base/bytes.h"
#include "data/db.h"
#include "data/setup.h"
#include "fuzz/support.h"
#include "net/net.h"
#include "net/net_link.h"
#include "net/net_msg.h"
#include "sim/sim.h"

namespace {
bool Allowed(const uint8_t* msg, size_t length) {
  if (length < 4) return true;
  switch (le::U32(msg)) {
    case CM_REQUEST: {
      if (length < 8) return true;
      const uint16_t code = be::U16(msg + 4);
      return code == 3 || code == 9 || code == 10;
    }
    case CM_ORDER:
    case CM_TEAM_FACING:
    case CM_PAUSE:
    case CM_SELECTED_TEAM:
    case CM_CLOCK_ACK:
    case CM_FLEE_QUERY:
    case CM_HOVER_UNIT:
    case CM_NEW_SCAN_DIRECTION:
    case CM_CLIENT_OPTIONS:
    case CM_SUPPORT_B:
    case CM_SUPPORT_C:
      return true;
    default:
      return false;
  }
}

void SmallBattle() {
  for (int side = 0; side < 2; ++side) {
    g_units.soldiers[side].assign(3, SoldierInstance{});
    g_units.teams[side].assign(4, TeamInstance{});
    g_units.vehicles[side].assign(1, VehicleInstance{});
    g_units.teamCount[side] = 2;
    for (int i = 0; i < 3; ++i) g_units.soldiers[side][size_t(i)].index = int16_t(i);
    for (int i = 0; i < 4; ++i) g_units.teams[side][size_t(i)].index = int16_t(i);
    for (auto& s : g_units.soldiers[side]) s.side = uint8_t(side);
    for (auto& t : g_units.teams[side]) t.side = uint8_t(side);
    g_units.vehicles[side][0].side = uint8_t(side);
  }
  g_units.weapons.assign(2, WeaponInstance{});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz::Init();
    game_CreateSetup();
    net_StartTransport();
    return true;
  }();
  (void)ready;
  game_Setup()->network = 1;
  net_ResetState();
  net_State()->serverRole = 1;
  SmallBattle();
  net_ConnectClient(2);
  net_Peer()->flags = kPeerMaySendBattle;
  // The server's work buffer.
  static uint8_t buffer[kServerWorkBytes];
  size_t at = 0;
  while (size - at >= 2) {
    const size_t n = size_t(data[at]) | (size_t(data[at + 1]) << 8);
    at += 2;
    const size_t take = n < size - at ? n : size - at;
    at += take;
    if (take > size_t(kLargestClientMessage)) continue;  // dropped as the server poll drops it
    std::memcpy(buffer, data + at - take, take);
    if (!Allowed(buffer, take)) continue;
    if (!net_DispatchClientMessage(net_Peer(), buffer, int32_t(take))) break;
  }
  ord_ClearQueues();
  net_MarkClientGone();
  game_Setup()->network = 0;
  net_ResetBattle();
  return 0;
}
