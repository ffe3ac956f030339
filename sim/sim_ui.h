// What the simulation asks of the battle screen (battleui/), a layer above it: one entry per
// operation, named after it (dispatchPending for ord_DispatchPending). Filled with the battle
// screen's operations by the battle session's hooks (sim/sim_hook.cpp); a test may replace an entry.
#pragma once
#include <cstdint>

class MonitorPanel;
struct TeamInstance;

struct SimUiServices {
  // The order queues, once per battle tick.
  void (*dispatchPending)();
  void (*dropStaleOrders)();
  void (*placeTeamKeepFacing)(TeamInstance* team, int16_t tile, uint8_t element);
  // The lesson engine and the monitor panel.
  void (*onBarrageVolley)();
  void (*monitorLine)(const char* text, MonitorPanel* panel, int32_t* cursor, uint8_t endOfLine);
};
SimUiServices& sim_UiServices();
