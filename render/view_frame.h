// The battle view frame: once per display frame the update advances everything animated between
// simulation ticks and composes the battle map into the frame surface; the present copies it to
// the primary surface as dirty rectangles or as the whole view.
#pragma once
#include <cstdint>

struct OverlayItem;
struct Rect;
struct Surface;

// Battle-view set-up: the view's hooks into the sprites, pools, draw list and roofs.
void view_InstallBattleFrame();
// Battle-view loading: the picks' and overlay items' hooks into the vehicle sprites, the quads, the
// effects and the battle interface's visibility rules (cleared when the battle view is freed).
void view_InstallUnitHooks();
// Frame state to its start (tick fraction 0, frame counter 0).
void view_ResetFrameState();

void view_UpdateBattleFrame();
void view_PresentBattleFrame();
// A side's level in the team strip: force x 10 / reference within 0..9; 0 without a reference.
int32_t view_SideLevel(int32_t force, int32_t reference);
// The level the team strip shows for a side: the side's cohesion now against its cohesion at the
// battle's start (the game record's); 0 without a game.
int32_t view_CurrentSideLevel(int side);
// What the present draws in the team strip this frame. Without a time limit the side levels every
// 10th present (shown counts the presents); with one, by the units digit of the remaining seconds
// (remaining in ticks of 100 ms) when it changes: the clock on an even digit, the side levels on an
// odd one, so the clock moves every two seconds. shown keeps the digit; minutes and seconds are set
// for the clock.
enum StatusReadout : int32_t { kReadoutNothing = 0, kReadoutSideLevels = 1, kReadoutClock = 2 };
StatusReadout view_NextStatusReadout(bool timeLimited, int32_t remaining, int32_t* shown, int32_t* minutes,
                                     int32_t* seconds);
int32_t view_FrameCounter();
int32_t view_PresentCounter();  // whole-view presents since program start

void view_BeginFrameContext();
void view_EndFrameContext();
bool view_LockFramePixels();
void view_UnlockFramePixels();
uint16_t* view_FramePixels(int32_t* rowLength);  // null while unlocked

void view_BlitMapBackground();
void view_PresentWholeView();

// Copies the map background under each rectangle (screen rectangles; the background is read at the
// world viewport's offset) back onto the frame surface.
void view_RestoreBackgroundRects(Surface* background, int32_t count, const Rect* rects);

// Draws one item into the locked map background; with a clip rectangle, relative to it.
void view_DrawOverlayItem(OverlayItem* item, const Rect* clip);
