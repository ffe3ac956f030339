// Placeholder of battle rendering's shell services: nothing is loaded before a battle exists,
// so the start-up resets and the releases have nothing to do, the zoomed-out view is never on
// and there is no battle frame to draw lines on; only the dirty-rectangle mode is kept and the
// pause overlay is drawn.
#include "render/render.h"

#include "shell/dd.h"

void spr_ResetSpriteBank() {}
void gfx_InitDrawListHeads() {}
void spr_CloseArchives() {}
void spr_FreeSideSlotTables() {}
void spr_FreeSpareBuffers() {}
void spr_FreeWreckList() {}
void view_FreeRoofs() {}
void view_FreeBattleDisplayObjects() {}
void fx_FreeEffectTable() {}
// Every other pixel of the primary surface blacked out, in a checker pattern.
void view_DimScreen() {
  Surface* primary = dd_PrimarySurface();
  if (primary && primary->surface && dd_Lock(primary)) {
    auto* row = reinterpret_cast<uint8_t*>(primary->pixels);
    for (int32_t y = 0; row && y < primary->height; ++y, row += primary->pitch) {
      auto* px = reinterpret_cast<uint16_t*>(row);
      for (int32_t x = y & 1; x < primary->width; x += 2) px[x] = 0;
    }
    dd_Unlock(primary);
  }
  gfx_SetDirtyRectMode(false);
}
bool view_ZoomedOutShown() { return false; }

namespace {
bool g_dirtyMode = false;
}
void gfx_SetDirtyRectMode(bool on) { g_dirtyMode = on; }
bool gfx_DirtyRectMode() { return g_dirtyMode; }
void view_DrawThickLine(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void view_ZoomedOutRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  *left = *top = *right = *bottom = 0;
}
