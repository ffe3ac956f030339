// The battle view frame: once per display frame the update advances everything animated between
// simulation ticks and composes the battle map into the frame surface; the present copies it to
// the primary surface as dirty rectangles or as the whole view.
#pragma once
#include <cstdint>

// Battle-view set-up: the view's hooks into the sprites, pools, draw list and roofs.
void view_InstallBattleFrame();
// Frame state to its start (tick fraction 0, frame counter 0).
void view_ResetFrameState();

void view_UpdateBattleFrame();
void view_PresentBattleFrame();
float gfx_GetTickFraction();
int32_t view_FrameCounter();
int32_t view_PresentCounter();  // whole-view presents since program start

void view_BeginFrameContext();
void view_EndFrameContext();
bool view_LockFramePixels();
void view_UnlockFramePixels();
uint16_t* view_FramePixels(int32_t* rowLength);  // null while unlocked

void view_BlitMapBackground();
void view_PresentWholeView();
