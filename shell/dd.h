// The display: full-screen 16-bit modes, the primary surface, the shared clipper, off-screen
// surfaces with white as their source colour key, copies, locks and the error texts.
#pragma once
#include <cstdint>

#include "platform/display/display.h"

namespace pf {
struct GdiDC;
}

// A rectangle; right and bottom exclusive.
struct Rect {
  int32_t left, top, right, bottom;
};

// One display surface. Kept by value in the display state, in drawing ports and in pictures.
struct Surface {
  int32_t isPrimary = 0;                  // 1 for the primary and records copied from it
  int32_t pitch = 0;                      // bytes from one row to the next
  int32_t width = 0;                      // pixels
  int32_t height = 0;                     // pixels
  pf::DisplaySurface* surface = nullptr;  // owned for off-screen surfaces
  pf::DdRegion* clipData = nullptr;       // owned clip list; null when not clipped
  uint16_t* pixels = nullptr;             // first pixel while locked
  pf::GdiDC* dc = nullptr;                // device context while held
  int32_t state = 0;                      // 0 idle, 1 DC held, 2 locked (kept by the port layer)
};

// A region handed to the clip operations: its rectangles.
using ClipRegion = pf::DdRegion;

// A node of the mode list: 16-bit modes of at least 800 x 600, by ascending width.
struct DisplayMode {
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerPixel;  // always 16
  uint32_t refreshRate;
  DisplayMode* next;
};

// Fast copy flags callers pass to dd_Blit.
constexpr uint32_t kBlitFastOpaque = 0;
constexpr uint32_t kBlitFastSrcKey = 1;
// Stretching copy flags callers pass to dd_StretchBlit.
constexpr uint32_t kBlitKeySrc = 0x8000;

// Start-up: loads the display module, takes the screen, ends in 800 x 600. False only when the
// module or its create entry is missing (nothing shown); every other failure is fatal.
bool dd_Init();
void dd_Shutdown();
void dd_BuildModeList();
// First listed mode of exactly that size; out may be null.
bool dd_FindMode(int32_t width, int32_t height, DisplayMode** out);
// Largest mode (greatest width and height, last in list order). Null width drops both sizes.
bool dd_LargestMode(uint32_t* width, uint32_t* height, DisplayMode** out);
// Largest mode not larger than 800 x 600; 0 x 0 and the first node when there is none.
bool dd_BestMenuMode(uint32_t* width, uint32_t* height, DisplayMode** out);
// Width 0: the largest mode; otherwise dd_FindMode's result (null when absent).
DisplayMode* dd_ModeFor(int32_t width, int32_t height);
// The head of the mode list as last built (null when empty).
const DisplayMode* dd_ModeList();
bool dd_CreatePrimary();
bool dd_UseBattleMode();
bool dd_UseMenuMode();
pf::DisplayDevice* dd_DirectDraw();
pf::DisplayDevice4* dd_DirectDraw4();
Surface* dd_PrimarySurface();
bool dd_Is555();
uint16_t dd_Convert555(uint16_t pixel);
// Fixed text of a display result code; never null.
const char* dd_ErrorText(int32_t code);
// Codes in the error table besides success.
int32_t dd_ErrorTextCount();
void dd_SetScreenClip(const ClipRegion* region);
void dd_RestoreSurfaces();
// Screen size the display was set up for: preferences ScreenX/ScreenY (1024 x 768 before start-up).
int32_t dd_ScreenWidth();
int32_t dd_ScreenHeight();

bool dd_CreateSurface(Surface* surface, int32_t width, int32_t height);
bool dd_ReleaseSurface(Surface* surface);
int32_t dd_RestoreSurface(Surface* surface);
bool dd_SurfaceSize(Surface* surface, int32_t* width, int32_t* height);
bool dd_GetDC(Surface* surface);
bool dd_ReleaseDC(Surface* surface);
bool dd_Lock(Surface* surface);
bool dd_Unlock(Surface* surface);
bool dd_Blit(Surface* dst, const Rect* dstRect, Surface* src, const Rect* srcRect, uint32_t fastFlags);
bool dd_StretchBlit(Surface* dst, const Rect* dstRect, Surface* src, const Rect* srcRect, uint32_t bltFlags);
void dd_SetSurfaceClip(Surface* surface, const ClipRegion* region);
