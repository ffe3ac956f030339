// The main window's calls into the game: activation and deactivation, the close request, the
// shift key's release and the menu and accelerator commands.
#include "Tools/qd.h"
#include "Tools/wApplication.h"
#include "battleui/battleui.h"
#include "data/setup.h"
#include "net/net.h"
#include "render/render.h"
#include "screens/chat.h"
#include "screens/command.h"
#include "screens/screens.h"
#include "shell/app.h"
#include "shell/dlg.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/scr.h"
#include "sim/sim.h"

namespace {

// Sets preference id to 1 when it is 0 and to 0 otherwise.
void TogglePreference(int32_t id) { pref_SetValue(id, pref_GetValue(id) == 0 ? 1 : 0); }

// A banner that has not been created, or is already destroyed, counts as not shown.
bool BannerShown() {
  const StatusBanner* banner = scr_Banner();
  return banner && banner->visible;
}

}  // namespace

// The counterpart of app_SuspendGame. Targeting, the system menu and the cursor are put in order
// before sim_Unsuspend lets the waiting loops and the simulation go on; only then can others join
// again.
void app_ResumeGame() {
  ord_ClearTargetingMode();
  app_SetSystemMenu(app_MainWindow());
  if (CommandScreen_Exists()) CommandScreen_OnActivate();
  in_SelectCursor(0);
  sim_Unsuspend();
  net_SetJoinable(1);
}

// The suspension comes first, so the loops that test sim_IsSuspended stop stepping and drawing
// before the port device contexts are unlocked.
void app_SuspendGame() {
  sim_Suspend();
  qd_UnlockAllPortDCs();
  net_SetJoinable(0);
}

void app_Close() {
  in_SetActivity();
  // An exit already requested is not asked about a second time.
  if (app_ExitRequest()) return;
  view_DimScreen();
  if (dlg_AskQuit()) {
    app_Shutdown();
    // Only reached while a shutdown is already running.
    if (sim_IsBattleActive()) sim_SetLeaveBattleRequest(true);
    // The main loop turns this request into the quit flag on its next pass.
    app_SetExitRequest(true);
  } else if (!app_IsMinimized()) {
    // Takes away the dimming after a refusal; a minimized window has nothing to redraw.
    scr_InvalidateScreen();
  }
}

void app_ShiftReleased() { ord_ContinueWaypoints(16); }

void app_HandleCommand(int32_t id) {
  // While the banner is visible every command is dropped, before it can count as activity.
  if (BannerShown()) return;
  in_SetActivity();
  const int32_t mode = scr_GetMode();
  switch (id) {
    case 1050:
    case 40012: {
      const GameSetup* setup = game_Setup();
      if (mode != kModeBattle || !setup || !setup->battleStarted) break;
      // A popup other than the pause popup keeps the pause as it is.
      if (scr_IsPopupOpen() && sim_IsSimulationRunning()) break;
      // One command both pauses and resumes: the running state picks the branch, and each branch
      // tells the network side as well.
      if (sim_IsSimulationRunning()) {
        sim_ShowBattleTime();  // pauses and shows the pause popup
        net_SetPauseFlags(1, 0);
      } else {
        sim_ResumeSimulation();
        scr_ClosePopup();
        net_SetPauseFlags(254, 0);
      }
      break;
    }
    case 1060:
      if (sim_IsBattleActive()) sim_ConfirmAbortBattle();
      break;
    case 1132:
      // The preference changes only when the view can follow it, so the stored value and the
      // screen stay in step.
      if (sim_IsBattleActive() && !view_ZoomedOutShown()) {
        TogglePreference(kPrefExpanded);
        ui_ToggleExpandedView(0);
      }
      break;
    case 1133:
      TogglePreference(kPrefShowTrees);
      ui_ToggleOverlayB();
      break;
    case 1134:
      TogglePreference(kPrefDrawKIA);
      ui_ToggleOverlayA();
      break;
    case 40008:
      ui_CentreOnTeam(ui_SelectedTeam());
      break;
    case 40010:
      if (mode == kModeBattle && sim_IsSingleStep()) sim_ContinueSimulation();
      break;
    case 40013:
      TogglePreference(kPrefInsetMap);
      ui_ApplyOverviewSetting();
      break;
    case 40014:
      TogglePreference(kPrefSoldierMon);
      // Reads the value just toggled, so non-zero means the box has been switched on by this
      // command.
      if (pref_GetValue(kPrefSoldierMon)) {
        ui_LayoutInfoBox();
        ui_RefreshInfoBox();
      } else {
        ui_HideInfoBox();
      }
      break;
    case 40045:
      // The sheet opens in modes 5 to 8, 10 to 12, 14 to 21, 23 and 24; in any other mode the
      // command does nothing.
      if (mode >= 5 && mode <= 24 && mode != 9 && mode != 13 && mode != 22) scr_ShowSettingsSheet(0);
      break;
    case 40046:
      TogglePreference(kPrefPlaySounds);
      ui_ToggleEffectsSound();
      break;
    case 40047:
      TogglePreference(kPrefPlayMusic);
      ui_ToggleMusic();
      break;
    case 40048:
      TogglePreference(kPrefPlayVideos);
      break;
    case 40055:
      tut_ReplayLesson();
      break;
    default:
      break;  // 1210 and 40049..40053 do nothing
  }
}

const InputRoutes& in_ProgramRoutes() {
  // Built on the first call and kept until the program ends, so a caller may hold on to the
  // reference.
  static const InputRoutes routes = {&in_KeyEvent,   &in_MouseEvent, &ui_ScrollKey, &ui_ChatKey,
                                     &chat_KeyEvent, &ui_IsChatOpen, &chat_IsOpen};
  return routes;
}
