// The settings property sheet: battle display options, game and sound options, and the scrolling
// credits. scr_ShowSettingsSheet itself is declared in screens/screens.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pf {
struct SheetPage;
}

// Dialog templates of the three pages and the controls the pages use.
enum : int32_t { kSheetDisplayTemplate = 10036, kSheetGameTemplate = 10032, kSheetCreditsTemplate = 10037 };
enum : int32_t {
  kCtlShowTrees = 1078,
  kCtlDrawKia = 1079,
  kCtlExpanded = 1080,
  kCtlInsetMap = 1081,
  kCtlSoldierMon = 1082,
  kCtlOutlineType = 1042,
  kCtlBarType = 1040,
  kCtlGameSpeed = 1025,
  kCtlScroll = 1036,
  kCtlDisplayMode = 1056,
  kCtlPlaySounds = 1077,
  kCtlPlayMusic = 1075,
  kCtlPlayVideos = 1076,
  kCtlRussVoxOn = 1071,
  kCtlRussVoxOff = 1074,
  kCtlGerVoxOn = 1072,
  kCtlGerVoxOff = 1073,
  kCtlCredits1 = 1087,
  kCtlCredits2 = 1088,
  kCtlCreditsFrame = 1089,
};
constexpr uint32_t kCreditsPeriodMs = 30;
constexpr int32_t kCreditsMaxWidth = 420, kCreditsMaxHeight = 4000, kCreditsStripWidth = 415;

// The pages' procedures and the credits page's release callback.
intptr_t scr_SettingsDisplayPage(pf::SheetPage* page, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t scr_SettingsGamePage(pf::SheetPage* page, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t scr_SettingsCreditsPage(pf::SheetPage* page, uint32_t message, uintptr_t wparam, intptr_t lparam);
void scr_CreditsPageRelease(pf::SheetPage* page);

// Loads the chosen credits bitmap and starts their scrolling in the page's frame.
void scr_StartCredits(pf::SheetPage* page);
// Stops the credits when they run (frees the bitmap once); with a page, unchecks both buttons.
void scr_StopCredits(pf::SheetPage* page);
// One scrolling step (the periodic timer's callback, on the main thread).
void scr_CreditsStep(uint32_t timerId, void* user);

// Module state, read by tests.
struct SettingsSheetState {
  bool startOnCredits = false;
  bool prepared = false;
  int32_t displayModePosition = -1;  // kept from one opening to the next
  int32_t chosenCredits = 0;         // 0 none, 1, 2
  uint32_t timerId = 0;              // 0 when no credits scroll
  int32_t bitmapHeight = 0;
  int32_t scrollOffset = 0;
  bool open = false;
};
const SettingsSheetState& scr_SettingsState();
// Back to the state at program start (tests).
void scr_ResetSettingsState();
// Records the name of every setting handler the pages call (null stops recording).
void scr_SetSettingsCallLog(std::vector<std::string>* log);
