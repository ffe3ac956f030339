// What the shell needs of the battle simulation: the battle-state flags, the frame step, suspend
// and resume, the speed governor's pacing, and the yield point of long loops.
#pragma once
#include <cstdint>

// Battle-state flags (read by the main loop, the window procedure and the pumps).
bool sim_LeaveBattleRequested();
// On: leave and abort (closing the window); off: the leave request only (after the tear-down).
void sim_SetLeaveBattleRequest(bool on);
// A tick left a result other than "running": leave the battle with it (not aborted, so the end
// is scored and the debriefing follows).
void sim_LeaveWithResult();
bool sim_IsAborted();
bool sim_IsSuspended();
bool sim_IsBattleActive();
// Marks the battle active or not without its set-up (tests of the code that asks).
void sim_SetBattleActive(bool on);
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

// The battle-start flag (raised while the game record's battle start runs) and the deployment flag
// (set by the battle start, cleared by the first tick).
bool sim_BattleStarting();
bool sim_BattleSettingUp();

// Mode 13: sets the battle up and enters the battle view (mode 10).
void sim_EnterBattle();
void sim_SetUpBattle();
// Starts the game record's battle and creates the speed governor.
void sim_BeginBattle();
// One pass of the main loop: ticks, frames, the cease-fire reminder and the link check.
void sim_FrameStep();
// To the debriefing screen.
void sim_GoToDebrief();

// Cease-fire, surrender and abort requests.
struct CeaseFireProposal {
  int32_t side = 0;
  int32_t sound = 81;
  int32_t sideText = 0;
  int32_t proposalText = 0;
  uint32_t shownMs = 0;
};
const CeaseFireProposal* sim_CeaseFireProposal();  // null when none waits
void sim_ApplyMutualCeaseFire();
void sim_ShowCeaseFireMessage(uint8_t side, int16_t kind);
void sim_ToggleCeaseFire(uint8_t side);
void sim_Surrender(uint8_t side);
void sim_ProcessDeferredRequests();
void sim_AbortBattle();
// Running on, single-step off.
void sim_RunSimulation();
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
