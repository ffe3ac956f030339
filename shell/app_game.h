// What the application shell asks of the game above it (data/, sim/, render/, screens/, net/): one
// entry per operation, named after it (isSuspended for sim_IsSuspended), or after the set-up field
// it reads. The display layer, the preferences and the sound code call these; the program's
// start-up sequences (shell/app_run.cpp) fill them; a test may replace an entry.
#pragma once
#include <cstdint>

struct AppGameServices {
  // The display layer.
  bool (*isSuspended)();
  bool (*fitScreenModeToMap)(int32_t height, int32_t width);
  // The preferences.
  void (*createSetup)();
  void (*showSettingsSheet)(int32_t startOnCredits);
  bool (*networkGame)();  // a set-up record is made and it is a network game
  // The sound code.
  bool (*isSimulationRunning)();
  bool (*battleStarted)();  // false without a set-up record
  int32_t (*localSide)();   // 0 without a set-up record
  void (*sendSound)(int32_t type, int32_t side, int32_t x, int32_t y);
};
AppGameServices& app_GameServices();
