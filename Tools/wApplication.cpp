// The application shell: one running copy, the program's folder as working folder, the install
// check, the main window and its procedure, the screensaver and input method switches.
#include "gen/ids.h"
#include "Tools/wApplication.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/qd.h"
#include "platform/dialog/dialog.h"
#include "platform/process/process.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "shell/dd.h"
#include "shell/dlg.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "shell/snd.h"
#include "shell/vid.h"

namespace {

// Starts the program, keeps the main window's state and turns window messages into calls on the
// game, sound, video and input. app_Start settles the paths and the working folder before it opens
// the resource library, and app_RegisterWindowClass reads the title before app_CreateMainWindow
// uses it. Messages then reach app_MainWindowProc, which keeps two flags apart: g_focus gates keys
// and mouse buttons, g_inactive gates painting and some system commands. g_screenSaverOff records
// that the screensaver was switched off here, and it is switched on again only when that flag is
// set.
constexpr char kClassLiteral[] = "KPW3AppWindow";
constexpr int32_t kProgramVersion[4] = {1, 0, 0, 0};

void* g_instance = nullptr;
// The three paths are heap copies owned here until app_FreePaths releases them.
char* g_programPath = nullptr;
char* g_rootFolder = nullptr;
char* g_homeFolder = nullptr;
const char* g_installMessage = nullptr;
std::string g_className;
std::string g_title;
bool g_windowMade = false;
int g_windowToken = 0;  // its address stands for the main window's handle

int32_t g_focus = 0;
int32_t g_inactive = 0;
int32_t g_ignoreFirstActivation = 1;
// Remembered from the moment a dialog is raised until the next full paint, so an activation
// followed by a paint raises it once.
pf::Dialog* g_openDialog = nullptr;
int32_t g_screenSaverOff = 0;
bool g_preferencesOpen = false;

// Mirrors the screensaver-off flag into preference 11 while the preferences are open.
void MirrorScreenSaver(int32_t off) {
  if (g_preferencesOpen) pref_SetValue(kPrefSave, off);
}

char* OwnedCopy(const std::string& s) {
  char* p = new char[s.size() + 1];
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Finds the box or dialog shown now and brings it forward.
void FindOpenDialog() {
  if (g_openDialog) return;
  if (pf::Dialog* d = dlg_RecordedDialog()) {
    pf::dw_BringForward(d);
    g_openDialog = d;
  }
}

// Unlike Deactivate this has no guard, so a repeated activation runs every step again. The
// screensaver is not touched here: Paint switches it off when it finds a dialog.
void Activate() {
  g_inactive = 0;
  dd_RestoreSurfaces();
  snd_Resume();
  app_ResumeGame();
  // A recorded caption without a dialog still brings the window to the front, though
  // FindOpenDialog then finds nothing to raise.
  if (dlg_RecordedDialog() || dlg_RecordedCaption()) {
    FindOpenDialog();
    pf::win_SetForeground();
  }
}

void Deactivate() {
  // A second deactivation in a row stops here, so the game, sound and video are paused once per
  // activation.
  if (g_inactive) return;
  app_SetSystemMenu(app_MainWindow());
  g_inactive = 1;
  vid_Pause();
  snd_Pause();
  app_SuspendGame();
  // With no dialog or box up the flag stays set, and app_RestoreScreenSaver can still switch the
  // screensaver on later.
  if ((dlg_RecordedDialog() || dlg_RecordedCaption()) && g_screenSaverOff) {
    pf::win_SetScreenSaverActive(true);
    g_screenSaverOff = 0;
    MirrorScreenSaver(0);
  }
  in_SetActivity();
}

void Paint() {
  // Nothing is drawn under a fatal message or a box, but the window is still validated: an area
  // left invalid would ask for painting again.
  if (dlg_FatalShown() || dlg_BoxUp()) {
    pf::win_Validate();
    return;
  }
  FindOpenDialog();
  if (g_openDialog) {
    // The flag is set only if the screensaver was active, so one the user had disabled is not
    // enabled later.
    if (pf::win_ScreenSaverActive()) {
      pf::win_SetScreenSaverActive(false);
      g_screenSaverOff = 1;
      MirrorScreenSaver(1);
    }
    g_openDialog = nullptr;  // the dialog draws itself over the game's frame
  }
  scr_OnPaint();
  pf::win_Validate();
}

}  // namespace

// Gives 1 when the program may go on and 0 when the start failed. The process ends here instead
// when a running copy was raised or the install check failed. Flags combine: 6 asks for both the
// single copy and the install check.
int32_t app_Start(void* instance, void* previousInstance, int32_t flags) {
  app_FreePaths();
  if (flags & kAppSingleInstance) {
    if (previousInstance) return 0;
    if (pf::win_FindRunning(app_WindowClassName())) {
      if (!pf::win_RaiseRunning(app_WindowClassName())) return 0;
      std::fprintf(stderr, "QV5: the game is already running; its window is brought to the front.\n");
      pf::proc_Exit(0);
    }
  }
  // From here on a second copy finds this one and asks it to come forward.
  if (flags & kAppSingleInstance) pf::win_ClaimInstance(app_WindowClassName());
  g_instance = instance;
  const std::string path = pf::proc_ProgramPath();
  // 259 characters and the terminator fill the 260 of a classic Windows path.
  if (path.empty() || path.size() > 259) return 0;
  g_programPath = OwnedCopy(path);
  if (!app_HomeFolder()) return 0;
  // Must come before the install check, whose test file has a relative name and so lands in the
  // working folder.
  if (!pf::proc_SetCurrentFolder(g_homeFolder)) {
    dlg_AssertReport("Application could not change to home directory.", "Tools\\wApplication", 88, 0);
    return 0;
  }
  if ((flags & kAppCheckInstall) && app_CheckInstallFolder()) {
    pf::box_Show(g_installMessage, "Quorvan Error", pf::kBoxOk | pf::kBoxIconStop, false);
    pf::proc_Exit(0);
  }
  res_OpenLibrary();
  return 1;
}

void* app_Instance() { return g_instance; }

// Works out the folder once and then returns the stored copy, valid until app_FreePaths. It
// fetches the program path itself if needed, so it also works before app_Start. "/games/qv/run"
// gives "/games/qv/".
const char* app_HomeFolder() {
  if (g_homeFolder) return g_homeFolder;
  if (!g_programPath) {
    const std::string path = pf::proc_ProgramPath();
    if (path.empty()) return nullptr;
    g_programPath = OwnedCopy(path);
  }
  const std::string path = g_programPath;
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return nullptr;
  g_rootFolder = OwnedCopy("/");
  g_homeFolder = OwnedCopy(path.substr(0, slash + 1));
  return g_homeFolder;
}

// Needs a successful app_HomeFolder first, since that fills both folders tested here. The checks
// run from drive type to attributes to a real write, and the first failure chooses the message.
int32_t app_CheckInstallFolder() {
  g_installMessage = nullptr;
  if (!g_rootFolder || !g_homeFolder) return 1;
  // The drive is the file system that holds the program's folder.
  const pf::DriveType drive = pf::proc_DriveType(g_homeFolder);
  if (drive == pf::DriveType::Unknown || drive == pf::DriveType::NoRootDir || drive == pf::DriveType::CdRom) {
    g_installMessage = "Quorvan cannot be run from the CD-ROM.\nRun Setup to install Quorvan on your hard drive.";
    return 1;
  }
  bool readOnly = false;
  // Attributes that cannot be read count as read-only.
  if (!pf::proc_FolderAttributes(g_homeFolder, &readOnly) || readOnly) {
    g_installMessage = "The application directory is read-only.\nPlease change the attributes before running Quorvan.";
    return 1;
  }
  FILE* test = std::fopen("testfile.bmp", "wb");
  bool ok = test && std::fwrite("test message", 1, 12, test) == 12;
  // Buffered bytes may reach the disk only at closing, so a full disk can show up here after
  // fwrite reported all 12.
  if (test && std::fclose(test) != 0) ok = false;
  if (test) std::remove("testfile.bmp");
  if (!ok) {
    g_installMessage =
        "Insufficient Disk Space to run the program.\nDelete files or reinstall Quorvan on another drive.";
    return 1;
  }
  return 0;
}

const char* app_InstallMessage() { return g_installMessage; }

void app_FreePaths() {
  delete[] g_programPath;
  delete[] g_rootFolder;
  delete[] g_homeFolder;
  g_programPath = g_rootFolder = g_homeFolder = nullptr;
  g_instance = nullptr;
}

// Replaces the built-in class name, so a pointer taken earlier from app_WindowClassName must not
// be kept across this call.
int32_t app_RegisterWindowClass() {
  g_className = res_GetString(kTextWindowClass);
  g_title = res_GetString(kTextWindowTitle);
  return 1;
}

// A failed creation leaves the flag clear and can be tried again; after a success, later calls
// return 1 without creating anything.
int32_t app_CreateMainWindow() {
  if (g_windowMade) return 1;
  g_windowMade = pf::win_Create(app_WindowClassName(), g_title.c_str(), &app_MainWindowProc);
  return g_windowMade ? 1 : 0;
}

int32_t app_ShowMainWindow() {
  if (!pf::win_Exists()) return 0;
  pf::win_Show();
  if (!pf::win_IsForeground()) pf::win_SetForeground();
  return 1;
}

void* app_MainWindow() { return pf::win_Exists() ? &g_windowToken : nullptr; }

const char* app_WindowClassName() { return g_className.empty() ? kClassLiteral : g_className.c_str(); }

int32_t app_IsMinimized() { return app_IsWindowMinimized(app_MainWindow()); }

// The rectangle is ignored: the whole window is repainted.
void app_InvalidateRect(const void*) { pf::win_InvalidateAll(); }

// The stand-in's window has no system menu to grey.
int32_t app_SetSystemMenu(void*) { return 0; }

void app_SetPreferencesOpen(bool open) { g_preferencesOpen = open; }

bool app_HasFocus() { return g_focus != 0; }
bool app_IsInactive() { return g_inactive != 0; }

intptr_t app_MainWindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case pf::kMsgCreate:
      return 0;
    case pf::kMsgDestroy:
      app_Shutdown();
      return 0;
    case pf::kMsgActivate:
    case pf::kMsgNcActivate:
      // The low word tells whether the window becomes active; for an activate message the high
      // word tells whether it is minimized. Masking keeps 0x10000, minimized and losing
      // activation, from restoring the window.
      if ((dlg_RecordedDialog() || dlg_RecordedCaption()) && (wparam & 0xFFFF)) pf::win_Restore();
      return 1;
    case pf::kMsgSetFocus:
      g_focus = 1;
      qd_ShowCurrentCursor();
      return pf::win_DefaultProc(message, wparam, lparam);
    case pf::kMsgKillFocus:
      g_focus = 0;
      return pf::win_DefaultProc(message, wparam, lparam);
    case pf::kMsgPaint:
      if (g_inactive)
        pf::win_Validate();
      else
        Paint();
      return 0;
    case pf::kMsgEraseBackground:
      // Reports the background as erased, so that nothing clears the frame before painting.
      return 1;
    case pf::kMsgSettingChange:
    case pf::kMsgDisplayChange:
      return 0;
    case pf::kMsgActivateApp:
      // The first message of this kind is swallowed whichever way it points, so neither Activate
      // nor Deactivate runs for it.
      if (g_ignoreFirstActivation) {
        g_ignoreFirstActivation = 0;
        return 0;
      }
      if (wparam)
        Activate();
      else
        Deactivate();
      return pf::win_DefaultProc(message, wparam, lparam);
    case pf::kMsgSetCursor:
      // The window covers the whole screen: the cursor is always over it.
      qd_ShowCurrentCursor();
      return 1;
    case pf::kMsgKeyDown:
    case pf::kMsgChar:
    case pf::kMsgLButtonDown:
    case pf::kMsgLButtonUp:
    case pf::kMsgRButtonDown:
    case pf::kMsgRButtonUp:
      // Without focus the input is dropped, yet still reported as handled.
      if (g_focus) in_TranslateMessage(message, wparam, lparam);
      return 0;
    case pf::kMsgKeyUp:
      if (g_focus && wparam == pf::kVkShift) app_ShiftReleased();
      return pf::win_DefaultProc(message, wparam, lparam);
    case pf::kMsgCommand:
      app_HandleCommand(static_cast<int32_t>(wparam & 0xFFFF));
      return 0;
    case pf::kMsgSysCommand:
      // Windows uses the low four bits of a system command internally, so 0xF063 must compare as
      // 0xF060.
      switch (wparam & 0xFFF0) {
        case pf::kSysClose:
          app_Close();
          return 0;
        case pf::kSysKeyMenu:
        case pf::kSysMouseMenu:
        case pf::kSysScreenSave:
        case pf::kSysMonitorPower:
          // While the game is active these are swallowed, so no menu, screensaver or monitor
          // power-down interrupts it; once inactive, the system handles them.
          return g_inactive ? pf::win_DefaultProc(message, wparam, lparam) : 0;
        default:
          return pf::win_DefaultProc(message, wparam, lparam);
      }
    case pf::kMsgInitMenu:
      app_SetSystemMenu(app_MainWindow());
      return 0;
    default:
      return pf::win_DefaultProc(message, wparam, lparam);
  }
}

// Does nothing when the screensaver is already off, which keeps app_RestoreScreenSaver from
// enabling one that was never active.
void app_SuspendScreenSaver() {
  if (!pf::win_ScreenSaverActive()) return;
  pf::win_SetScreenSaverActive(false);
  g_screenSaverOff = 1;
  MirrorScreenSaver(1);
}

void app_RestoreScreenSaver() {
  if (!g_screenSaverOff) return;
  pf::win_SetScreenSaverActive(true);
  g_screenSaverOff = 0;
  MirrorScreenSaver(0);
}

// There is no input method editor on this platform: the entries are never found.
int32_t app_InitIme() { return 0; }
void app_EnableIme() {}
void app_DisableIme() {}
void app_RestoreIme() {}

void app_FileVersion(const char*, char* out) {
  std::snprintf(out, 256, "%d.%d.%d.%d", kProgramVersion[0], kProgramVersion[1], kProgramVersion[2],
                kProgramVersion[3]);
}
