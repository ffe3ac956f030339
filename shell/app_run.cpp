// The program's start-up, main loop, frame pacing and shutdown sequences: each calls the
// services of every subsystem in its fixed order, so it sits above them all.
#include <cstdint>

#include "gen/ids.h"
#include "base/com.h"
#include "Tools/pic.h"
#include "Tools/qd.h"
#include "Tools/wApplication.h"
#include "battleui/battleui.h"
#include "data/db.h"
#include "data/instance.h"
#include "data/setup.h"
#include "data/strat.h"
#include "map/map.h"
#include "net/net.h"
#include "platform/headless/headless.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"
#include "render/render.h"
#include "render/view_pic.h"
#include "render/view_roof.h"
#include "screens/chat.h"
#include "screens/filelist.h"
#include "screens/screens.h"
#include "shell/app.h"
#include "shell/app_game.h"
#include "shell/colour.h"
#include "shell/dd.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/scr.h"
#include "shell/snd_deps.h"
#include "shell/snd.h"
#include "shell/sndthread.h"
#include "shell/vid.h"
#include "sim/sim.h"

namespace {

// Stays 0 until app_InitGame asks the system for it, so app_DoubleClickTime has no useful answer
// before that step.
int32_t g_doubleClickTime = 0;

// Frame pacing of the battle pumps.
bool g_waitBusy = false;
// Held for the length of app_RunBattleSlice. The slice pumps messages, and a handler that comes
// back to the slice must not start a second one inside the first.
bool g_sliceBusy = false;
// Set by app_WaitNextFrame alone; the slice subtracts it from the clock to tell the governor how
// long the frame has taken.
uint32_t g_frameStart = 0;
// This and the other times are unsigned milliseconds compared by subtraction, which stays right
// when the clock wraps: with a last time of 0xFFFFFFFB and now at 5, the difference is 10.
uint32_t g_lastExpiry = 0;
uint32_t g_lastScroll = 0;
uint32_t g_lastSlice = 0;

}  // namespace

int32_t app_DoubleClickTime() { return g_doubleClickTime; }

// ---- The lower layers' calls up into the shell and the game ----

ComShellServices& COM_ShellServices() {
  static ComShellServices s = {.fatalExit = dlg_FatalExit};
  return s;
}

AppGameServices& app_GameServices() {
  // The entries that read the set-up record look it up on each call, because the record can be
  // missing before it is created and after game_FreeSetup.
  static AppGameServices s = {
      .isSuspended = sim_IsSuspended,
      .fitScreenModeToMap = view_FitScreenModeToMap,
      .createSetup = [] { game_CreateSetup(); },
      .showSettingsSheet = scr_ShowSettingsSheet,
      .networkGame = [] { return game_Setup() && game_Setup()->network; },
      .isSimulationRunning = sim_IsSimulationRunning,
      .battleStarted = [] { return game_Setup() && game_Setup()->battleStarted; },
      .localSide = []() -> int32_t { return game_Setup() ? game_Setup()->localSide : 0; },
      .sendSound = net_SendSound,
  };
  return s;
}

// ---- Start-up ----

int32_t app_InitGame() {
  if (!app_GatherSystemInfo()) {
    dlg_FatalError(res_GetString(kTextSystemInfo));
    return 0;
  }
  reg_Open();  // a missing key is fatal inside
  app_SetPreferencesOpen(true);
  // Has to come before dd_Init, which reads the stored screen size to choose the display mode.
  pref_Load();  // preferences, screen-size checks, the GameSetup record
  if (!app_CheckRequirements()) return 0;
  app_SetGdiBatch();
  in_Init();
  file_InitDirectorySlots();
  app_RegisterWindowClass();
  app_CreateMainWindow();
  app_ShowMainWindow();
  // Needs the main window for its cooperative level. It also settles whether pixels are 5-5-5 or
  // 5-6-5, so every step that converts colours (qd_LoadPalette, qd_MakeUiColors) has to stay below
  // it.
  if (!dd_Init()) return 0;
  in_LoadCursors();
  qd_LoadPalette();
  qd_InitPensAndBrushes();
  app_InitIme();
  app_DisableIme();
  qd_InitFonts();
  in_FlushInput();
  sim_SetSimulationRunning(false);
  app_SetExitRequest(false);
  g_doubleClickTime = static_cast<int32_t>(pf::win_DoubleClickTime());
  scr_CreateBanner();
  scr_UpdateScreenRects();
  res_OpenPictureLibrary();
  g_soundThread = new SoundThread();
  g_soundListener = new SoundListener();
  scr_ResetScreens();
  scr_SetMode(kModeStartup);
  uint32_t seed = 0;
  // A fixed seed, when one is set, makes the random sequence repeatable; otherwise the clock
  // provides the seed.
  rnd_SetSeed(static_cast<int32_t>(pf::hl_FixedSeed(&seed) ? seed : rnd_Milliseconds()));
  qd_MakeUiColors();
  qd_CheckDefaultFace();
  // These calls stand between the long steps so that the window goes on answering messages during
  // start-up; while the game is suspended, start-up waits here.
  in_PumpWhilePaused();
  map_InitAngleTables();
  in_PumpWhilePaused();
  gdg_ClearGraphics();
  gdg_LoadGraphics(0);
  in_PumpWhilePaused();
  chat_CreateConsole();
  vid_FillNameTable();
  spr_ResetSpriteBank();
  in_PumpWhilePaused();
  if (db_LoadGameData() != 1) return 0;
  strat_InitOperationManager();
  in_PumpWhilePaused();
  ord_CreateQueues();
  gfx_InitDrawListHeads();
  net_Init();
  in_PumpWhilePaused();
  scr_AdvanceIntro();
  return 1;
}

void in_PumpWhilePaused() {
  app_PumpMessages();
  // The quit test keeps a quit that arrives in the background from waiting here for good.
  while (sim_IsSuspended() && !app_QuitFlag()) {
    // The sleep keeps the wait from using a whole processor. The pump after it is needed for the
    // wait to end, since activation and quit both arrive as messages.
    pf::clk_Sleep(5);
    app_PumpMessages();
  }
}

// ---- Main loop ----

void app_RunMainLoop() {
  do {
    app_PumpMessages();
    // Errors the sound thread met are shown here, on the thread that owns the window.
    snd_DeliverPending();
    // Sampled once after the pump, so the step and the leave-battle test of one pass agree. The
    // idle tick at the end asks again, because the step may have changed the state.
    const bool suspended = sim_IsSuspended();
    if (!suspended && !sim_LeaveBattleRequested()) {
      scr_ApplyPendingMode();
      sim_FrameStep();
    }
    // Tested again rather than as an else branch, so a request raised during sim_FrameStep is
    // handled in the same pass.
    if (!suspended && sim_LeaveBattleRequested()) {
      if (!app_ExitRequest() && sim_IsBattleActive()) sim_EndBattle();
      sim_SetLeaveBattleRequest(false);
    }
    // Turns the request into the quit flag, which ends the loop after this pass; the request
    // itself is used up.
    if (app_ExitRequest()) {
      app_SetExitRequest(false);
      app_SetQuitFlag();
    }
    if (scr_GetMode() != kModeBattle && !sim_IsSuspended()) scr_IdleTick();
  } while (!app_QuitFlag());
}

// ---- Shutdown ----

void app_ShutdownSequence() {
  // The simulation stops and the quit flag goes up before anything is released, so a waiting loop
  // such as in_PumpWhilePaused does not hold up the shutdown.
  sim_SetSimulationRunning(false);
  app_SetQuitFlag();
  net_Shutdown();
  chat_FreeConsole();
  db_FreeUnitTables();
  strat_FreeOperationManager();
  db_FreeGameData();
  vid_Shutdown();
  in_ReselectCursor();
  if (g_soundThread) {
    delete g_soundThread;  // quit message, then the wait for the thread
    g_soundThread = nullptr;
  }
  pf::win_PostQuit(0);
  view_FreeRoofs();
  scr_DeleteScreens();
  qd_UnlockAllPortDCs();
  sim_FreeEffectPools();
  spr_FreeWreckList();
  sel_DestroyGroups();
  view_FreeBattleDisplayObjects();
  fx_FreeEffectTable();
  file_FreeGameLists();
  game_FreeSetup();
  sim_FreeGovernor();
  scr_DestroyBanner();
  // The sound thread was waited for when it was deleted above, so it is no longer running when the
  // listener goes.
  if (g_soundListener) {
    delete g_soundListener;
    g_soundListener = nullptr;
  }
  spr_CloseArchives();
  spr_FreeSideSlotTables();
  qd_FreeAllPorts();
  qd_FreePensAndBrushes();
  res_FreePictures();
  // Comes after the ports and pictures have been freed, because it releases the device and closes
  // the display library.
  dd_Shutdown();
  // Changed preferences are written before reg_Close, mirroring start-up, where reg_Open comes
  // before pref_Load.
  pref_WriteDirty();
  pref_FreeTexts();
  app_SetPreferencesOpen(false);
  reg_Close();
  file_FreeFolderPaths();
  app_FreeSystemInfo();
  snd_CloseBanks();
  app_FreePaths();
  app_RestoreIme();
  res_CloseLibrary();
  qd_FreePalette();
  spr_FreeSpareBuffers();
  ord_FreeQueues();
  gdg_UnloadGraphics();
  file_FreeGameFolders();
  // Does not return, so any new release has to be placed above this line.
  app_ExitProcess(0);
}

// ---- Battle frame pacing ----

uint32_t app_FrameStartTime() { return g_frameStart; }

void app_WaitNextFrame() {
  // The pump below can run a handler that calls this function again; the nested call returns
  // without pumping. A drag or placement in progress also holds the frame back.
  if (g_waitBusy || ord_DragOrPlacementInProgress()) return;
  g_waitBusy = true;
  app_PumpMessages();
  if (sim_IsBattleActive() && !sim_IsSuspended() && !app_QuitFlag()) {
    const uint32_t now = rnd_Milliseconds();
    g_frameStart = now;
    ord_OnPressTimer(now);
    ui_DropStaleHover();
    if (now - g_lastExpiry >= sim_GovernorLineIntervalMs()) {
      ui_ExpireLines();
      g_lastExpiry = now;
      g_lastScroll = now;
    }
    if (now - g_lastScroll >= sim_GovernorScrollIntervalMs()) g_lastScroll = now;
    if (now - g_lastSlice >= sim_GovernorFrameIntervalMs()) app_RunBattleSlice(now);
  }
  g_waitBusy = false;
}

// Runs a due slice for a caller that has its own clock reading. It neither pumps first nor renews
// g_frameStart, so the slice measures from the last app_WaitNextFrame.
void app_RunBattleSliceIfDue(uint32_t now) {
  if (ord_DragOrPlacementInProgress()) return;
  if (now - g_lastSlice >= sim_GovernorFrameIntervalMs()) app_RunBattleSlice(now);
}

namespace {
// Whether the edge-scroll loop goes on: the cursor rests within 4 pixels of an edge of the view
// and the view can still move that way.
bool KeepScrolling() {
  if (in_Activity() || sim_IsSuspended() || view_ZoomedOutShown() || scr_IsPopupOpen()) return false;
  const int32_t mode = ord_TargetingMode();
  if (mode == 5 || mode == 6) return false;
  int32_t left, top, right, bottom;
  ui_ViewRect(&left, &top, &right, &bottom);
  InputPoint p;
  in_GetCursorPos(&p);
  // A cursor outside the view (on the panel below it) scrolls nothing, so it holds no loop.
  if (p.x < left || p.x > right || p.y < top || p.y > bottom) return false;
  int dx = 0, dy = 0;
  // With a view from 0 to 800, x = 3 scrolls left and 4 does not; 795 does not scroll and 796
  // scrolls right. In a corner both dx and dy are set.
  if (p.x - left < 4)
    dx = -1;
  else if (right - p.x <= 4)
    dx = 1;
  if (p.y - top < 4)
    dy = -1;
  else if (bottom - p.y <= 4)
    dy = 1;
  if (!dx && !dy) return false;
  return ui_CanScrollToward(dx, dy);
}
}  // namespace

void app_RunBattleSlice(uint32_t now) {
  if (g_sliceBusy) return;
  g_sliceBusy = true;
  // Cleared before the loop, so that KeepScrolling sees only input that arrives during this slice
  // and stops for it.
  in_ClearActivity();
  int passes = 0;
  if (!sim_IsSuspended()) {
    do {
      ui_EdgeScroll();
      ui_Redraw(1, 1);
      ui_BattleFrameHud();
      app_PumpMessages();
      net_Service();
      ++passes;
    } while (KeepScrolling());
  }
  // A single pass is paced to the governor's frame time. After several scrolling passes the
  // elapsed time covers more than one frame, so no pacing is done.
  if (passes <= 1) sim_GovernorPaceFrame(rnd_Milliseconds() - g_frameStart);
  // Stores the start of the slice, not its end: with an interval of 50, a slice begun at 1000 that
  // takes 30 is followed by one at 1050, not 1080.
  g_lastSlice = now;
  g_sliceBusy = false;
}
