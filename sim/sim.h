// What the shell needs of the battle simulation: the battle-state flags, the frame step, suspend
// and resume, the speed governor's pacing, and the yield point of long loops.
#pragma once
#include <cstdint>

// Battle-state flags (read by the main loop, the window procedure and the pumps).
bool sim_LeaveBattleRequested();
void sim_SetLeaveBattleRequest(bool on);  // also sets its companion flag
bool sim_IsSuspended();
bool sim_IsBattleActive();
bool sim_IsSimulationRunning();
void sim_SetSimulationRunning(bool on);
bool sim_IsSingleStep();
// The network layer lost the link (cleared by the frame step when it handles it).
void sim_SetNetworkDropped(bool on);
bool sim_IsNetworkDropped();

// The run flags a popup saves while it pauses the battle.
struct RunFlags {
  uint8_t running = 0;
  uint8_t singleStep = 0;
};
void sim_SaveRunFlags(RunFlags* out);
void sim_RestoreRunFlags(const RunFlags& flags);
// Running and single-step off (and the governor's timing stopped when it exists).
void sim_PauseSimulation();

// The battle-start flag (raised while the battle is set up) and the deployment flag (set by
// the battle start, cleared by the first tick).
bool sim_BattleStarting();
bool sim_BattleSettingUp();

// The battle's fortification list, null when no battle has one.
struct FortificationList;
const FortificationList* fort_BattleList();
// The element type a fortification of the list gives (tile, element); -1 when none covers it.
int16_t fort_ElementTypeAt(const FortificationList* list, int16_t tile, int16_t element);

// One frame of the battle when one is active.
void sim_FrameStep();
// Tears the battle down and leaves it.
void sim_EndBattle();
// Application deactivation and activation.
void sim_Suspend();
void sim_Unsuspend();
// Pause with the battle time shown, resume, single step, abort with a question.
void sim_ShowBattleTime();
void sim_ResumeSimulation();
void sim_ContinueSimulation();
void sim_ConfirmAbortBattle();

// The battle speed governor's intervals (ms) and the frame pacing.
uint32_t sim_GovernorLineIntervalMs();
uint32_t sim_GovernorScrollIntervalMs();
uint32_t sim_GovernorFrameIntervalMs();
void sim_GovernorPaceFrame(uint32_t frameMs);
void sim_FreeGovernor();

// Adds the time since its last call to the tick statistics and, while a battle runs, runs one
// frame (app_WaitNextFrame); called inside long loops.
void sim_YieldPoint();

// The tile-effect table (300 entries) and the timed map-effect pool (500 entries): freed at
// shutdown when present.
void sim_FreeEffectPools();

// After a tile's element types changed: redraws its zoomed-out marker when the hazard was cleared
// and refreshes the movement costs of its block.
void sim_OnTileChanged(int16_t tile, uint8_t hazardCleared, int32_t flag);
