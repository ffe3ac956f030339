// The application shell: single instance, working folder, install-folder check, the main window
// and its procedure, screensaver and input method switches.
#pragma once
#include <cstdint>

// Flags of app_Start.
constexpr int32_t kAppSingleInstance = 2;
constexpr int32_t kAppCheckInstall = 4;

int32_t app_Start(void* instance, void* previousInstance, int32_t flags);
void* app_Instance();
// Home folder (the program's folder, ending with a separator); null on failure.
const char* app_HomeFolder();
// 1 when the installation is unusable (the install message is then set), 0 when usable.
int32_t app_CheckInstallFolder();
const char* app_InstallMessage();
void app_FreePaths();
int32_t app_RegisterWindowClass();
int32_t app_CreateMainWindow();
int32_t app_ShowMainWindow();
// The main window (owner of every box), null when there is none.
void* app_MainWindow();
const char* app_WindowClassName();
int32_t app_IsMinimized();
struct Rect16;
void app_InvalidateRect(const void* rect);
int32_t app_SetSystemMenu(void* window);
intptr_t app_MainWindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam);
void app_HandleCommand(int32_t id);
// The window procedure's calls into the game (shell/app_window.cpp, one of the files that call
// across the subsystems): the game's part of activation and of deactivation, the close request,
// the shift key released.
void app_ResumeGame();
void app_SuspendGame();
void app_Close();
void app_ShiftReleased();
void app_SuspendScreenSaver();
void app_RestoreScreenSaver();
int32_t app_InitIme();
void app_EnableIme();
void app_DisableIme();
void app_RestoreIme();
// The program file's version as "%d.%d.%d.%d" into a 256-byte buffer.
void app_FileVersion(const char* module, char* out);

// Whether the preferences can be written (between the registry's opening and closing); the
// screensaver flag is mirrored into preference 11 only then.
void app_SetPreferencesOpen(bool open);

// Window state read by other layers.
bool app_HasFocus();
bool app_IsInactive();
