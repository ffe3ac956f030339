// What the shell needs of the battle interface: order queues, targeting, scroll and chat keys,
// the per-frame interface steps and the toggles behind the menu commands.
#pragma once
#include <cstdint>

#include "battleui/ord.h"
#include "battleui/ord_menu.h"
#include "battleui/ord_target.h"
#include "battleui/sel.h"
#include "battleui/ui_screen.h"

struct InputEvent;

// True while a team placement is in progress (the frame pump then idles).
bool ord_DragOrPlacementInProgress();

void ui_CentreOnTeam(int32_t team);
bool ui_IsChatOpen();
void ui_ChatKey(const InputEvent& event);
void ui_ApplyOverviewSetting();
void ui_LayoutInfoBox();
void ui_RefreshInfoBox();
void ui_HideInfoBox();
void ui_ToggleEffectsSound();
void ui_ToggleMusic();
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
void ui_CentreOnPoint(int16_t tile, uint8_t element, int32_t flag);
// The battle time (ticks of 100 ms) as text, into out (at least 16 bytes).
void ui_FormatClockTenths(int32_t ticks, char* out);
