// Placeholder of the battle interface's shell services other than the order queues and the
// selection (battleui/ord.cpp, battleui/sel.cpp): without a battle view there are no panels,
// targeting or lessons, so queries answer "none" and steps do nothing. The targeting mode
// is kept, the battle time is formatted, and the sound and music switches work: they only hand
// the preference to the sound thread.
#include "battleui/battleui.h"

#include <cstdio>

#include "platform/thread/thread.h"
#include "shell/pref.h"
#include "shell/snd.h"
#include "shell/sndthread.h"

void ord_ClearTargetingMode() { ord_SetTargetingMode(0); }
void ord_ContinueWaypoints(int32_t) {}
namespace {
int32_t g_targetingMode = 0;
}
int32_t ord_TargetingMode() { return g_targetingMode; }
void ord_SetTargetingMode(int32_t mode) { g_targetingMode = mode; }
void ord_ResetTargeting() { g_targetingMode = 0; }
void ord_EndTargeting() { g_targetingMode = 0; }
void ord_UpdateTargeting() {}
void ord_OnButtonUp(const InputEvent&) {}
bool ord_IsMapModeActive() { return g_targetingMode > 6; }
bool ord_DragOrPlacementInProgress() { return false; }
void ord_OnPressTimer(uint32_t) {}
int32_t sel_SelectedTeam() { return -1; }
void ui_CentreOnTeam(int32_t) {}
void ui_DropStaleHover() {}
void ui_ExpireLines() {}
void ui_EdgeScroll() {}
void ui_Redraw(int32_t, int32_t) {}
void ui_BattleFrameHud() {}
bool ui_IsChatOpen() { return false; }
void ui_ChatKey(const InputEvent&) {}
void ui_ScrollKey(int32_t) {}
void ui_ApplyOverviewSetting() {}
void ui_LayoutInfoBox() {}
void ui_RefreshInfoBox() {}
void ui_HideInfoBox() {}
namespace {
// Hands the sound thread the switch it applies from the preference.
void PostSoundSwitch(uint32_t message, int32_t preference) {
  if (!g_soundThread || !g_soundThread->thread) return;
  pf::mq_Post(pf::thr_Queue(g_soundThread->thread), message, static_cast<uintptr_t>(pref_GetValue(preference) != 0), 0);
}
}  // namespace

void ui_ToggleEffectsSound() { PostSoundSwitch(kSndMsgEffects, kPrefPlaySounds); }
void ui_ToggleMusic() { PostSoundSwitch(kSndMsgMusic, kPrefPlayMusic); }
void ui_ToggleExpandedView(uint8_t) {}
void ui_ToggleOverlayA() {}
void ui_ToggleOverlayB() {}
bool tut_ReplayLesson() { return false; }
void tut_Start() {}
void tut_BattleStep() {}
void tut_End() {}
void tut_OnBarrageVolley() {}
void log_PostMessage(const char*, const char*) {}
void ui_BeginBattle(uint8_t) {}
void ui_SetBattleStarted(uint8_t) {}
void ui_CentreOnPoint(int16_t, uint8_t, int32_t) {}
void ui_OnBattleKey(const InputEvent&) {}
void ui_OnBattleMouseDown(const InputEvent&) {}
void ui_RedrawBattleScreen() {}

// Minutes and seconds of battle time ("12:05"); negative times count as 0.
void ui_FormatClockTenths(int32_t ticks, char* out) {
  const int32_t seconds = ticks > 0 ? ticks / 10 : 0;
  std::snprintf(out, 16, "%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
}
void ui_ViewRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  *left = *top = *right = *bottom = 0;
}
bool ui_CanScrollToward(int32_t, int32_t) { return false; }
