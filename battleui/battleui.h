// What the shell needs of the battle interface: order queues, targeting, scroll and chat keys,
// the per-frame interface steps and the toggles behind the menu commands.
#pragma once
#include <cstdint>

#include "battleui/ord.h"
#include "battleui/sel.h"

struct InputEvent;

void ord_ClearTargetingMode();  // every application activation
void ord_ContinueWaypoints(int32_t key);  // Shift (16) released
// The battle interface's input mode (0 idle; 1 held gadget button; 2 held gadget toggle; 5 and 6
// drags during which the view must not scroll; above 6 the map modes).
int32_t ord_TargetingMode();
void ord_SetTargetingMode(int32_t mode);
// Targeting mode 0, no pending order and no facing picker (a network abort leaving a phase).
void ord_ResetTargeting();
// Ends the active mode as a release would.
void ord_EndTargeting();
void ord_UpdateTargeting();  // per frame
void ord_OnButtonUp(const InputEvent& event);
bool ord_IsMapModeActive();   // targeting mode above 6
// True while a targeting drag or a team placement is in progress (the frame pump then idles).
bool ord_DragOrPlacementInProgress();
void ord_OnPressTimer(uint32_t now);
int32_t sel_SelectedTeam();
void ui_CentreOnTeam(int32_t team);
void ui_DropStaleHover();
void ui_ExpireLines();
void ui_EdgeScroll();
void ui_Redraw(int32_t view, int32_t panels);
void ui_BattleFrameHud();
bool ui_IsChatOpen();
void ui_ChatKey(const InputEvent& event);
void ui_ScrollKey(int32_t virtualKey);
void ui_ApplyOverviewSetting();
void ui_LayoutInfoBox();
void ui_RefreshInfoBox();
void ui_HideInfoBox();
void ui_ToggleEffectsSound();
void ui_ToggleMusic();
void ui_ToggleExpandedView(uint8_t flag);
void ui_ToggleOverlayA();
void ui_ToggleOverlayB();
bool tut_ReplayLesson();
// The tutorial's battle hooks.
void tut_Start();
void tut_BattleStep();
void tut_End();
void tut_OnBarrageVolley();
// A two-part message to the message log.
void log_PostMessage(const char* first, const char* second);
void ui_BeginBattle(uint8_t flag);       // ends the deployment and starts the simulation
void ui_SetBattleStarted(uint8_t flag);  // deployment over: the set-up record's flag, redrawn
void ui_CentreOnPoint(int16_t tile, uint8_t element, int32_t flag);
// The battle time (ticks of 100 ms) as text, into out (at least 16 bytes).
void ui_FormatClockTenths(int32_t ticks, char* out);
void ui_OnBattleKey(const InputEvent& event);
void ui_OnBattleMouseDown(const InputEvent& event);
void ui_RedrawBattleScreen();
// Whether the battle view can still scroll toward (dx, dy), each -1, 0 or 1.
bool ui_CanScrollToward(int32_t dx, int32_t dy);
// The battle view's rectangle on the screen (for the edge-scroll loop).
void ui_ViewRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
