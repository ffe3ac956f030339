// Placeholder of the battle simulation's shell services: no battle can be active until the
// battle session is built, so every query answers "no battle" and every step does nothing;
// only the suspended, leave, running and single-step flags are kept.
#include "sim/sim.h"

#include "shell/app.h"

namespace {
bool g_leave = false;
bool g_running = false;
bool g_suspended = false;
bool g_singleStep = false;
bool g_networkDropped = false;
}  // namespace

bool sim_LeaveBattleRequested() { return g_leave; }
void sim_SetLeaveBattleRequest(bool on) { g_leave = on; }
bool sim_IsSuspended() { return g_suspended; }
bool sim_IsBattleActive() { return false; }
bool sim_IsSimulationRunning() { return g_running; }
void sim_SetSimulationRunning(bool on) { g_running = on; }
bool sim_IsSingleStep() { return g_singleStep; }

void sim_SetNetworkDropped(bool on) { g_networkDropped = on; }
bool sim_IsNetworkDropped() { return g_networkDropped; }

void sim_SaveRunFlags(RunFlags* out) {
  out->running = g_running ? 1 : 0;
  out->singleStep = g_singleStep ? 1 : 0;
}
void sim_RestoreRunFlags(const RunFlags& flags) {
  g_running = flags.running != 0;
  g_singleStep = flags.singleStep != 0;
}
void sim_PauseSimulation() {
  g_running = false;
  g_singleStep = false;
}

void sim_FrameStep() {}
void sim_EndBattle() {}
void sim_Suspend() { g_suspended = true; }
void sim_Unsuspend() { g_suspended = false; }
void sim_ShowBattleTime() {}
void sim_ResumeSimulation() {}
void sim_ContinueSimulation() {}
void sim_ConfirmAbortBattle() {}

uint32_t sim_GovernorLineIntervalMs() { return 100; }
uint32_t sim_GovernorScrollIntervalMs() { return 100; }
uint32_t sim_GovernorFrameIntervalMs() { return 100; }
void sim_GovernorPaceFrame(uint32_t) {}
void sim_FreeGovernor() {}

void sim_YieldPoint() {
  if (sim_IsBattleActive()) app_WaitNextFrame();
}

void sim_FreeEffectPools() {}

// Placeholder: there is no zoomed-out view to redraw before a battle, and the block movement
// costs it would refresh are not built yet.
void sim_OnTileChanged(int16_t, uint8_t, int32_t) {}

bool sim_BattleStarting() { return false; }
bool sim_BattleSettingUp() { return false; }
const FortificationList* fort_BattleList() { return nullptr; }
int16_t fort_ElementTypeAt(const FortificationList*, int16_t, int16_t) { return -1; }
