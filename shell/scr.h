// The mode manager: the full-screen mode shown (1..25), its 10-entry history, leaving one mode
// and entering the next, the menu back buffer, idle ticks, input routing and the screen base class.
#pragma once
#include <cstdint>

#include "shell/dd.h"

class GadgetList;
struct DrawingPort;
struct InputEvent;

// Screen modes.
enum : int32_t {
  kModeNone = 0,
  kModeLogo1 = 1,
  kModeLogo2 = 2,
  kModeTitle = 3,
  kModeIntroFilm = 4,
  kModeMainMenu = 5,
  kModeNetwork = 6,
  kModeBattleGroups = 7,
  kModeCommand = 8,
  kModeStartup = 9,
  kModeBattle = 10,
  kModeDebrief = 11,
  kModeDebrief2 = 12,
  kModeEnterBattle = 13,
  kModeSoldier = 15,
  kModeSoldier2 = 16,
  kModeStrategic = 18,
  kModeBattleGroupEdit = 19,
  kModeBootCamp = 21,
  kModeOptions = 22,
  kModeMap = 23,
  kModeMap2 = 24,
  kModePreBattleVideo = 25,
};
constexpr int32_t kModeHistoryLength = 10;
constexpr int32_t kMenuWidth = 800, kMenuHeight = 600;
constexpr int32_t kIdleIntervalMs = 150;

// Base of every menu screen.
class QVScreen {
 public:
  // Creates the gadget list on the back buffer with that many slots.
  explicit QVScreen(int32_t gadgetSlots);
  virtual ~QVScreen();
  virtual void Enter() = 0;  // build or refresh, draw, make current
  virtual void Leave() = 0;
  virtual void Draw() = 0;
  virtual void Command(int32_t gadget, int32_t mouseFlags);
  virtual void Key(const InputEvent& event);    // kinds 0 and 3
  virtual void Click(const InputEvent& event);  // kind 1
  virtual void Idle() = 0;
  // Makes the port the target of the gadget list and every gadget in it.
  virtual void SetSurface(DrawingPort* port);
  // The destructor's body: frees the gadget list and clears the pointer.
  void Destroy();

  GadgetList* gadgets = nullptr;
};

int32_t scr_GetMode();
void scr_SetMode(int32_t mode);
void scr_ApplyPendingMode();
void scr_AdvanceIntro();
void scr_EnterMode(int32_t mode);
void scr_LeaveMode(int32_t mode);
void scr_Back();
int32_t scr_AbortMode();
void scr_ResetScreens();
void scr_DeleteScreens();
void scr_IdleTick();
void scr_Present();
void scr_ShowPleaseWait();
void scr_RepaintMode(int32_t clear);
void scr_OnPaint();
void scr_UpdateScreenRects();
void scr_ClearScreen();
void scr_InvalidateScreen();
void scr_UpdateHover(GadgetList* gadgets);
void scr_ShowIntroVideo();
void scr_StopIntroVideo();
void scr_SkipVideoKey(const InputEvent& event);
void scr_SkipVideoClick(const InputEvent& event);
void scr_DrawMessageBox(const char* text, DrawingPort* port);
void scr_OpenProgress(const char* text, int32_t total);
void scr_UpdateProgress(int32_t value);

void scr_ClearPendingValue();
bool scr_HasPendingValue();
int32_t scr_GetPendingValue();
void scr_SetPendingValue(int32_t value);
void scr_ClearReadyFlags();
uint8_t scr_GetLocalReady();
uint8_t scr_GetPeerReady();
void scr_SetLocalReady(uint8_t ready);
void scr_SetPeerReady(uint8_t ready);

// State read by the screens, the battle and the network.
int32_t scr_TargetMode();
bool scr_IsBusy();             // a mode change is under way: input is not delivered
const int32_t* scr_History();  // 10 entries, newest first
QVScreen* scr_CurrentScreen();
void scr_SetCurrentScreen(QVScreen* screen);  // each screen's Enter makes itself current
DrawingPort* scr_BackBuffer();                // the 800 x 600 menu back buffer (null in mode 10)
DrawingPort* scr_PrimaryPort();               // the whole screen
const Rect& scr_ScreenRect();                 // (0, 0, screen width, screen height)
void scr_SetScreenRect(const Rect& rect);
const Rect& scr_MenuRect();  // 800 x 600 centred in the primary port
// The video mode 25 plays and the mode that follows it.
void scr_SetPreBattleVideo(int32_t videoIndex, int32_t nextMode);
// Stores the battle's screen rectangle and rebuilds the primary port over it, made current.
void scr_RebuildPrimaryPort(const Rect& screen);
// Back to the state before the first mode change (tests).
void scr_ResetModeState();
bool scr_RedrawFlag();
void scr_SetRedrawFlag(bool flag);
