// Placeholders of the battle interface's services that belong to the panels, the message lines,
// the chat line, the info box, the view helpers and the lessons (not built yet): queries answer
// "none" and steps do nothing. The battle time is formatted, and the sound and music switches
// work: they only hand the preference to the sound thread.
#include "battleui/battleui.h"

#include <cstdio>

#include "platform/thread/thread.h"
#include "render/view_display.h"
#include "render/view_overview.h"
#include "shell/pref.h"
#include "shell/snd.h"
#include "shell/sndthread.h"

bool ord_DragOrPlacementInProgress() { return false; }
void ui_CentreOnTeam(int32_t) {}
bool ui_IsChatOpen() { return false; }
void ui_ChatKey(const InputEvent&) {}
// The overview map is shown while the InsetMap preference is on.
void ui_ApplyOverviewSetting() {
  if (OverviewMap* map = view_Overview()) map->visible = pref_GetValue(kPrefInsetMap) != 0;
}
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
void ui_ToggleOverlayA() {}
void ui_ToggleOverlayB() {}
bool tut_ReplayLesson() { return false; }
void tut_Start() {}
void tut_BattleStep() {}
void tut_End() {}
void tut_OnBarrageVolley() {}
void log_PostMessage(const char*, const char*) {}
void ui_BeginBattle(uint8_t) {}
void ui_CentreOnPoint(int16_t, uint8_t, int32_t) {}

// Minutes and seconds of battle time ("12:05"); negative times count as 0.
void ui_FormatClockTenths(int32_t ticks, char* out) {
  const int32_t seconds = ticks > 0 ? ticks / 10 : 0;
  std::snprintf(out, 16, "%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
}
