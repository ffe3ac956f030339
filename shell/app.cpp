// Program entry, the system checks, the process flags, the shutdown guard and the message pumps
// (the sequences across the subsystems are in app_run.cpp).
#include "gen/ids.h"
#include "shell/app.h"

#include <cstdio>
#include <new>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "Tools/wApplication.h"
#include "platform/dialog/dialog.h"
#include "platform/headless/headless.h"
#include "platform/process/process.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"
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

namespace {
// This is 15 * 1,048,576. The check rejects only totals below it, so a machine reporting exactly
// this amount passes.
constexpr uint64_t kMinimumMemory = 0xF00000;  // 15,728,640 bytes

uint8_t g_quit = 0;
uint8_t g_quitMessageSeen = 0;  // the platform's quit message arrived (it must not be forgotten)
uint8_t g_exitRequest = 0;
// Nonzero from the moment shutdown begins until app_ClearShutdown.
int32_t g_shutdownGuard = 0;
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

// The runtime calls this when an allocation fails and would retry the allocation if it returned.
// app_OutOfMemory reports 0, so it throws and ends the retries.
void NewHandler() {
  if (!app_OutOfMemory()) throw std::bad_alloc();
}

// Refills the existing record in place. False means there is no record or the platform query
// failed.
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
  dlg_MessageBox(app_MainWindow(), res_GetString(text), res_GetString(kTextCaptionError),
                 pf::kBoxOk | pf::kBoxIconStop);
}

}  // namespace

// ---- Entry ----

int32_t WinMain(void* instance, void* previousInstance, const char* commandLine, int32_t showState) {
  // Installed before start-up so that allocations made there are covered too.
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
int16_t app_SystemLanguage() { return g_systemLanguage; }
int32_t app_DoubleByte() { return g_doubleByte; }

// ---- Start-up ----

int32_t app_GatherSystemInfo() {
  // Dropping the old records first lets this be called again without leaking them.
  app_FreeSystemInfo();
  g_memory = new (std::nothrow) MemoryStatus{sizeof(MemoryStatus), 0};
  g_system = new (std::nothrow) SystemInfo{sizeof(SystemInfo), 0};
  g_version = new (std::nothrow) VersionInfo{sizeof(VersionInfo), 0, 0, 0};
  // All or nothing: after a failure no partial set of records remains, and the three pointers are
  // null again.
  if (!g_memory || !g_system || !g_version || !RefreshVersion()) {
    app_FreeSystemInfo();
    return 0;
  }
  RefreshMemory();
  g_system->processors = 1;
  return 1;
}

void app_FreeSystemInfo() {
  // Deleting null is harmless, and the pointers are cleared afterwards, so repeated calls are fine
  // and the refresh helpers see that the records are gone.
  delete g_memory;
  delete g_system;
  delete g_version;
  g_memory = nullptr;
  g_system = nullptr;
  g_version = nullptr;
}

int32_t app_CheckRequirements() {
  RefreshVersion();
  // Platform 1 passes at any version, platform 2 only from major version 5. A missing or still
  // zeroed record matches neither and is refused.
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
  // The low ten bits hold the primary language and the bits above them the regional variant, so
  // 0x0411 gives 17.
  g_systemLanguage = static_cast<int16_t>(pf::proc_DefaultLanguage() & 0x3FF);
  g_doubleByte = (g_systemLanguage == 4 || g_systemLanguage == 17 || g_systemLanguage == 18) ? 1 : 0;
  return 1;
}

// Drawing calls are never batched here, so there is nothing to switch.
int32_t app_SetGdiBatch() { return 1; }

// The pointer is only tested for null; the platform query takes no window.
int32_t app_IsWindowMinimized(void* window) { return window && pf::win_IsMinimized() ? 1 : 0; }

uint8_t app_JapaneseCharset() { return g_systemLanguage == 17 ? 128 : 0; }

// ---- Shutdown ----

int32_t app_Shutdown() {
  // The guard is set before the sequence runs, so a nested call from within it returns 1 at once
  // instead of starting over.
  if (g_shutdownGuard) return 1;
  g_shutdownGuard = 1;
  app_ShutdownSequence();
  app_ExitProcess(0);
}

// g_quitMessageSeen is deliberately left alone: WinMain copies it into g_quit before the main
// loop.
void app_ClearShutdown() {
  g_shutdownGuard = 0;
  g_quit = 0;
  g_exitRequest = 0;
  dlg_ClearFatalShown();
}

void app_ExitProcess(int code) { pf::proc_Exit(code); }

// ---- Pumps ----

void app_PumpMessages() {
  // At most eight messages are handled per call, so a steady stream cannot hold the caller here.
  for (int i = 0; i < 8; ++i) {
    pf::WindowMessage m;
    // Asked again for each message, since a dispatched one may change the state. While inactive
    // the call waits for a message instead of polling, and a false result means quit.
    if (app_IsInactive()) {
      if (!pf::win_GetMessage(&m)) {
        in_SetActivity();
        g_quitMessageSeen = 1;
        app_SetQuitFlag();
        return;
      }
    } else {
      // An empty queue ends the pump. Peeking delivers quit as an ordinary message, hence the
      // explicit test below.
      if (!pf::win_PeekMessage(&m, true)) return;
      if (m.message == pf::kMsgQuit) {
        in_SetActivity();
        g_quitMessageSeen = 1;
        app_SetQuitFlag();
        return;
      }
    }
    // A message taken as an accelerator is not dispatched to the window as well.
    if (!in_TranslateAccelerator(m)) pf::win_Dispatch(m);
  }
}

void app_NoteBusy() { pf::win_NoteBusy(); }
// A null line is logged as an empty one.
void app_NoteEvent(const char* line) { pf::hl_Log(line ? line : ""); }
