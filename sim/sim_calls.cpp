// Placeholders of operations whose owners are not built yet: one definition each (an owner that
// defines one makes the link fail until this one goes), each saying once that it was called.

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "ai/ai.h"
#include "battleui/battleui.h"
#include "data/game.h"
#include "data/instance_types.h"
#include "map/los.h"
#include "map/map.h"
#include "net/net.h"
#include "shell/snd.h"
#include "sim/sim.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/sol_exposure.h"
#include "sim/team_position.h"
#include "sim/veh.h"
#include "sim/wpn.h"

namespace {
// Tells once per operation, on standard error, that a placeholder stood in for it.
void Pending(const char* name) {
  static std::mutex lock;
  static std::set<std::string> told;
  std::lock_guard<std::mutex> hold(lock);
  if (told.insert(name).second) std::fprintf(stderr, "QV5: %s is not built yet; nothing was done\n", name);
}
}  // namespace

// No smoke test until its owner's module exists.
void sim_NotifyBlockSuppression(int16_t, uint8_t) { Pending("sim_NotifyBlockSuppression"); }

// Without the weapon sound table no weapon makes a sound.
int32_t wpn_FireSound(int32_t) {
  Pending("wpn_FireSound");
  return -1;
}
