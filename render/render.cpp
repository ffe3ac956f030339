// Battle rendering's shell services. The sprite bank, the archives and the draw list are reset
// through their modules.
#include "render/render.h"

#include "render/gfx_dirty.h"
#include "render/gfx_drawlist.h"
#include "render/spr_bank.h"
#include "render/zfile.h"
#include "shell/dd.h"

void spr_ResetSpriteBank() { spr_FreeSpriteBank(); }
void gfx_InitDrawListHeads() { gfx_ClearDrawList(); }
void spr_CloseArchives() { spr_CloseAllArchives(); }
// The per-side sprite tables of the soldiers and vehicles are fixed arrays of pool records, which
// the battle's end gives back with the pools: at shutdown they hold nothing to free.
void spr_FreeSideSlotTables() {}
// The pair of spare buffers of the sprite code is never filled, so it has nothing to free.
void spr_FreeSpareBuffers() {}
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
  gfx_InvalidateKeptRects();
  gfx_SetDirtyRectMode(false);
}

namespace {
bool g_dirtyMode = false;
}
void gfx_SetDirtyRectMode(bool on) { g_dirtyMode = on; }
bool gfx_DirtyRectMode() { return g_dirtyMode; }
