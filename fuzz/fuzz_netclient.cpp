// The client's handlers of the battle traffic: a stream of server messages, each a u16 length and
// its bytes, dispatched after a fixed SM_UNIT_COUNTS has built a small battle. Set-up, transfer and
// session messages (which open dialogs, files and screens) are left out, in bundles too.
#include <cstring>

#include "battleui/ord.h"
#include "base/bytes.h"
#include "data/db.h"
#include "data/setup.h"
#include "fuzz/support.h"
#include "net/net.h"
#include "net/net_msg.h"
#include "sim/sim.h"

namespace {
bool Allowed(uint32_t id) {
  switch (id) {
    case SM_GAME_SETUP:
    case SM_CHAT:
    case SM_FILE_BEGIN:
    case SM_FILE_CHUNK:
    case SM_PAUSE:
    case SM_GROUPS_READY:
    case SM_BATTLE_BEGUN:
    case SM_VERSION:
    case SM_SCREEN_MODE:
    case SM_NOTIFY:
    case SM_GAME_SPEED:
    case SM_GAME_START:
    case SM_STRATEGIC_RESULT:
    case SM_PLAYER_NAME:
    case SM_BATTLE_END:
    case SM_CLOCK:
      return false;
    default:
      return true;
  }
}

// A bundle is fed only when every inner message it would reach is allowed.
bool BundleAllowed(const uint8_t* msg, int32_t length) {
  if (length < 12) return true;
  const int64_t claimed = 8 + int64_t(int32_t(le::U32(msg + 4)));
  const int32_t end = claimed >= 8 && claimed < length ? int32_t(claimed) : length;
  for (int32_t at = 8; end - at >= 4;) {
    const uint32_t id = le::U32(msg + at);
    if (!Allowed(id) || id == SM_BUNDLE) return false;
    const int32_t n = net_ServerMessageLength(msg + at, end - at);
    if (n < 4 || n > end - at) return true;
    at += n;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz::Init();
    game_CreateSetup();
    return true;
  }();
  (void)ready;
  game_Setup()->network = 1;
  net_ResetState();
  net_State()->serverRole = 0;
  uint8_t counts[24] = {};
  le::PutU32(counts, SM_UNIT_COUNTS);
  const uint8_t fixed[20] = {0, 3, 0, 2, 0, 2, 0, 1, 0, 4, 0, 3, 0, 1, 0, 1, 0, 4};
  std::memcpy(counts + 4, fixed, sizeof fixed);
  net_DispatchServerMessage(counts, 24);
  // The client's receive buffer: ten times the largest server message.
  static uint8_t buffer[12960];
  size_t at = 0;
  while (size - at >= 2) {
    const size_t n = size_t(data[at]) | (size_t(data[at + 1]) << 8);
    at += 2;
    const size_t take = n < size - at ? n : size - at;
    if (take > sizeof buffer) break;
    std::memcpy(buffer, data + at, take);
    at += take;
    if (take >= 4 && !Allowed(le::U32(buffer))) continue;
    if (take >= 4 && le::U32(buffer) == SM_BUNDLE && !BundleAllowed(buffer, int32_t(take))) continue;
    if (!net_DispatchServerMessage(buffer, int32_t(take))) break;
  }
  ord_ClearQueues();
  game_Setup()->network = 0;
  net_ResetBattle();
  return 0;
}
