// Placeholder of battle rendering's shell services: nothing is loaded before a battle exists,
// so the start-up resets and the releases have nothing to do, and the zoomed-out view is never on.
#include "render/render.h"

void spr_ResetSpriteBank() {}
void gfx_InitDrawListHeads() {}
void spr_CloseArchives() {}
void spr_FreeSideSlotTables() {}
void spr_FreeSpareBuffers() {}
void spr_FreeWreckList() {}
void view_FreeRoofs() {}
void view_FreeBattleDisplayObjects() {}
void fx_FreeEffectTable() {}
void view_DimScreen() {}
bool view_ZoomedOutShown() { return false; }
