// What the shell needs of the battle interface: order queues, targeting, scroll and chat keys,
// the per-frame interface steps and the toggles behind the menu commands.
#pragma once
#include <cstdint>

struct InputEvent;

void ord_CreateQueues();  // start-up
void ord_FreeQueues();    // shutdown
void ord_ClearTargetingMode();  // every application activation
void ord_ContinueWaypoints(int32_t key);  // Shift (16) released
int32_t ord_TargetingMode();  // 0 none; 5 and 6 are drags
bool ord_IsMapModeActive();   // targeting mode above 6
// True while a targeting drag or a team placement is in progress (the frame pump then idles).
bool ord_DragOrPlacementInProgress();
void ord_OnPressTimer(uint32_t now);
void sel_DestroyGroups();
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
// Whether the battle view can still scroll toward (dx, dy), each -1, 0 or 1.
bool ui_CanScrollToward(int32_t dx, int32_t dy);
// The battle view's rectangle on the screen (for the edge-scroll loop).
void ui_ViewRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
