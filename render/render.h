// What the shell needs of battle rendering: start-up resets and the releases of shutdown.
#pragma once
#include <cstdint>

#include "render/fx_effect.h"
#include "render/spr_vehicle.h"

void spr_ResetSpriteBank();     // clears the 174 sprite-bank slots (start-up)
void gfx_InitDrawListHeads();   // clears the draw-list heads (start-up)
void spr_CloseArchives();       // deletes the graphics archive objects
void spr_FreeSideSlotTables();  // frees the per-side sprite slot tables
void spr_FreeSpareBuffers();
// Frees the overview map, the zoomed-out view, the two map markers and the two marker pictures.
void view_FreeBattleDisplayObjects();
// The pause overlay over the primary surface (checker pattern); turns dirty-rectangle mode off.
void view_DimScreen();
// True while the zoomed-out (whole-map) view is shown.
bool view_ZoomedOutShown();

// The frame's dirty-rectangle mode (on: only dirty rectangles are presented).
void gfx_SetDirtyRectMode(bool on);
bool gfx_DirtyRectMode();
// The zoomed-out view's screen rectangle (meaningful while view_ZoomedOutShown).
void view_ZoomedOutRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

// Ground marks of earlier fighting drawn into the battle map's picture.
void gfx_ApplyImpactMarks();
