// What the simulation asks of network play (net/), the layer above every other: one entry per
// operation, named after it (flushBundle for net_FlushBundle). Filled with the network's operations
// by the battle session's hooks (sim/sim_hook.cpp); a test may replace an entry.
#pragma once
#include <cstdint>

struct SupportBlock;

struct SimNetServices {
  // The battle tick on the server of a network game: the service's pass before it, the bundle of
  // messages and the periodic update after it, the client told of its side's arrived support.
  int32_t (*service)();
  void (*flushBundle)();
  void (*periodicUpdate)();
  void (*gateSupportAvailable)(const SupportBlock* block);
  // The game speed factor agreed with the other player.
  float (*syncGameSpeed)();
};
SimNetServices& sim_NetServices();
