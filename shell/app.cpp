// Program entry, the start-up sequence, the main loop, the orderly shutdown and the message pumps.
#include "shell/app.h"

#include <cstdio>
#include <new>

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
#include "platform/dialog/dialog.h"
#include "platform/headless/headless.h"
#include "platform/process/process.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"
#include "render/render.h"
#include "render/view_roof.h"
#include "screens/chat.h"
#include "screens/filelist.h"
#include "screens/screens.h"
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

constexpr int32_t kTextSystemInfo = 30405;
constexpr int32_t kTextOldSystem = 30003;
constexpr int32_t kTextLowMemory = 30002;
constexpr int32_t kTextErrorCaption = 30628;
constexpr uint64_t kMinimumMemory = 0xF00000;  // 15,728,640 bytes

uint8_t g_quit = 0;
uint8_t g_quitMessageSeen = 0;  // the platform's quit message arrived (it must not be forgotten)
uint8_t g_exitRequest = 0;
int32_t g_shutdownGuard = 0;
int32_t g_doubleClickTime = 0;
int16_t g_systemLanguage = 0;
int32_t g_doubleByte = 0;

// The system information records, zeroed and sized before each query.
struct MemoryStatus {
  uint32_t size;
  uint64_t totalPhysical;
};
struct SystemInfo {
  uint32_t size;
  int32_t processors;
};
struct VersionInfo {
  uint32_t size;
  int32_t platformId, major, minor;
};
MemoryStatus* g_memory = nullptr;
SystemInfo* g_system = nullptr;
VersionInfo* g_version = nullptr;

// Frame pacing of the battle pumps.
bool g_waitBusy = false;
bool g_sliceBusy = false;
uint32_t g_frameStart = 0;
uint32_t g_lastExpiry = 0;
uint32_t g_lastScroll = 0;
uint32_t g_lastSlice = 0;

void NewHandler() {
  if (!app_OutOfMemory()) throw std::bad_alloc();
}

bool RefreshVersion() {
  if (!g_version) return false;
  *g_version = VersionInfo{sizeof(VersionInfo), 0, 0, 0};
  return pf::proc_Version(&g_version->platformId, &g_version->major, &g_version->minor);
}

void RefreshMemory() {
  if (!g_memory) return;
  *g_memory = MemoryStatus{sizeof(MemoryStatus), 0};
  g_memory->totalPhysical = pf::proc_TotalPhysicalMemory();
}

void RequirementBox(int32_t text) {
  dlg_MessageBox(app_MainWindow(), res_GetString(text), res_GetString(kTextErrorCaption),
                 pf::kBoxOk | pf::kBoxIconStop);
}

}  // namespace

// ---- Entry ----

int32_t WinMain(void* instance, void* previousInstance, const char* commandLine, int32_t showState) {
  std::set_new_handler(&NewHandler);
  if (!app_Start(instance, previousInstance, 23)) return 0;
  if (!app_InitGame()) return 0;
  // A quit message that arrived while start-up pumped still ends the program.
  g_quit = g_quitMessageSeen;
  app_RunMainLoop();
  app_Shutdown();
  return 0;
}

int32_t app_OutOfMemory() {
  dlg_FatalError("Out of memory");
  return 0;
}

void app_SetQuitFlag() { g_quit = 1; }
bool app_QuitFlag() { return g_quit != 0; }
void app_SetExitRequest(bool on) { g_exitRequest = on ? 1 : 0; }
bool app_ExitRequest() { return g_exitRequest != 0; }
int32_t app_DoubleClickTime() { return g_doubleClickTime; }
int16_t app_SystemLanguage() { return g_systemLanguage; }
int32_t app_DoubleByte() { return g_doubleByte; }

// ---- Start-up ----

int32_t app_InitGame() {
  if (!app_GatherSystemInfo()) {
    dlg_FatalError(res_GetString(kTextSystemInfo));
    return 0;
  }
  reg_Open();  // a missing key is fatal inside
  app_SetPreferencesOpen(true);
  pref_Load();  // preferences, screen-size checks, the GameSetup record
  if (!app_CheckRequirements()) return 0;
  app_SetGdiBatch();
  in_Init();
  file_InitDirectorySlots();
  app_RegisterWindowClass();
  app_CreateMainWindow();
  app_ShowMainWindow();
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
  rnd_SetSeed(static_cast<int32_t>(pf::hl_FixedSeed(&seed) ? seed : rnd_Milliseconds()));
  qd_MakeUiColors();
  qd_CheckDefaultFace();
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

int32_t app_GatherSystemInfo() {
  app_FreeSystemInfo();
  g_memory = new (std::nothrow) MemoryStatus{sizeof(MemoryStatus), 0};
  g_system = new (std::nothrow) SystemInfo{sizeof(SystemInfo), 0};
  g_version = new (std::nothrow) VersionInfo{sizeof(VersionInfo), 0, 0, 0};
  if (!g_memory || !g_system || !g_version || !RefreshVersion()) {
    app_FreeSystemInfo();
    return 0;
  }
  RefreshMemory();
  g_system->processors = 1;
  return 1;
}

void app_FreeSystemInfo() {
  delete g_memory;
  delete g_system;
  delete g_version;
  g_memory = nullptr;
  g_system = nullptr;
  g_version = nullptr;
}

int32_t app_CheckRequirements() {
  RefreshVersion();
  const bool family95 = g_version && g_version->platformId == 1;
  const bool nt5 = g_version && g_version->platformId == 2 && g_version->major >= 5;
  if (!family95 && !nt5) {
    RequirementBox(kTextOldSystem);
    return 0;
  }
  RefreshMemory();
  if (!g_memory || g_memory->totalPhysical < kMinimumMemory) {
    RequirementBox(kTextLowMemory);
    return 0;
  }
  g_systemLanguage = static_cast<int16_t>(pf::proc_DefaultLanguage() & 0x3FF);
  g_doubleByte = (g_systemLanguage == 4 || g_systemLanguage == 17 || g_systemLanguage == 18) ? 1 : 0;
  return 1;
}

// Drawing calls are never batched here, so there is nothing to switch.
int32_t app_SetGdiBatch() { return 1; }

int32_t app_IsWindowMinimized(void* window) { return window && pf::win_IsMinimized() ? 1 : 0; }

uint8_t app_JapaneseCharset() { return g_systemLanguage == 17 ? 128 : 0; }

void in_PumpWhilePaused() {
  app_PumpMessages();
  // The quit test keeps a quit that arrives in the background from waiting here for good.
  while (sim_IsSuspended() && !g_quit) {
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
    const bool suspended = sim_IsSuspended();
    if (!suspended && !sim_LeaveBattleRequested()) {
      scr_ApplyPendingMode();
      sim_FrameStep();
    }
    if (!suspended && sim_LeaveBattleRequested()) {
      if (!g_exitRequest && sim_IsBattleActive()) sim_EndBattle();
      sim_SetLeaveBattleRequest(false);
    }
    if (g_exitRequest) {
      g_exitRequest = 0;
      g_quit = 1;
    }
    if (scr_GetMode() != kModeBattle && !sim_IsSuspended()) scr_IdleTick();
  } while (!g_quit);
}

// ---- Shutdown ----

int32_t app_Shutdown() {
  if (g_shutdownGuard) return 1;
  g_shutdownGuard = 1;
  sim_SetSimulationRunning(false);
  g_quit = 1;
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
  if (g_soundListener) {
    delete g_soundListener;
    g_soundListener = nullptr;
  }
  spr_CloseArchives();
  spr_FreeSideSlotTables();
  qd_FreeAllPorts();
  qd_FreePensAndBrushes();
  res_FreePictures();
  dd_Shutdown();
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
  app_ExitProcess(0);
}

void app_ClearShutdown() {
  g_shutdownGuard = 0;
  g_quit = 0;
  g_exitRequest = 0;
  dlg_ClearFatalShown();
}

void app_ExitProcess(int code) { pf::proc_Exit(code); }

// ---- Pumps ----

void app_PumpMessages() {
  for (int i = 0; i < 8; ++i) {
    pf::WindowMessage m;
    if (app_IsInactive()) {
      if (!pf::win_GetMessage(&m)) {
        in_SetActivity();
        g_quitMessageSeen = 1;
        app_SetQuitFlag();
        return;
      }
    } else {
      if (!pf::win_PeekMessage(&m, true)) return;
      if (m.message == pf::kMsgQuit) {
        in_SetActivity();
        g_quitMessageSeen = 1;
        app_SetQuitFlag();
        return;
      }
    }
    if (!in_TranslateAccelerator(m)) pf::win_Dispatch(m);
  }
}

uint32_t app_FrameStartTime() { return g_frameStart; }

void app_NoteBusy() { pf::win_NoteBusy(); }
void app_NoteEvent(const char* line) { pf::hl_Log(line ? line : ""); }

void app_WaitNextFrame() {
  if (g_waitBusy || ord_DragOrPlacementInProgress()) return;
  g_waitBusy = true;
  app_PumpMessages();
  if (sim_IsBattleActive() && !sim_IsSuspended() && !g_quit) {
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
  if (passes <= 1) sim_GovernorPaceFrame(rnd_Milliseconds() - g_frameStart);
  g_lastSlice = now;
  g_sliceBusy = false;
}
