// Placeholders of the operations named in maps_pending.h.
#include "render/maps_pending.h"

#include "data/db.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "render/gfx_drawlist.h"
#include "render/spr_soldier.h"
#include "render/spr_vehicle.h"
#include "render/view_roof.h"

namespace {
// Queues the visible soldiers of both sides for drawing and paints the wrecks; the remaining
// operations do nothing, and the hovered team is null. This flag keeps the wreck pass from
// repeating: it is set after a pass and cleared by a call that asks for everything.
bool g_wrecksDrawn = false;
}

const TeamInstance* spr_HoveredTeam() { return nullptr; }
void spr_UpdateHover() {}

void spr_QueueAllSoldiers() {
  const GameSetup* setup = game_Setup();
  const int32_t local = setup ? setup->localSide : 0;
  SpriteObjectTable* table = spr_SoldierSpriteTable();
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t i = 0; i < table->count[side]; ++i) {
      AnimationObject* s = table->objects[side][i];
      // The null tests come first because the roof test and the reference below need both the
      // object and its soldier. A negative state also keeps a soldier out of the draw list.
      if (!s || !s->soldier || s->soldier->state < 0 || view_IsHiddenUnderRoof(local, s)) continue;
      const SoldierInstance& soldier = *s->soldier;
      const TeamInstance* team = soldier.team >= 0 && size_t(soldier.team) < g_units.teams[side].size()
                                     ? &g_units.teams[side][size_t(soldier.team)]
                                     : nullptr;
      // A crew riding in its vehicle is not drawn.
      if (team && team->body.vehicle != 255 && (team->teamClass == 1 || team->teamClass == 2 || team->teamClass >= 22))
        continue;
      gfx_QueueAnimObject(s);
    }
}

void spr_QueueOrderMarkers() {}
void spr_DrawHoverLabel() {}
void gfx_QueueTeamBars() {}
void gfx_PlayDueGroundEvents() {}

void gfx_RedrawOverlayItems(bool all) {
  if (all) g_wrecksDrawn = false;
  // An empty wreck list returns before the flag is set, so the first call after a wreck appears
  // still draws it.
  if (g_wrecksDrawn || !spr_Wrecks()) return;
  for (const Wreck* w = spr_Wrecks(); w; w = w->next) spr_DrawWreck(*w);
  g_wrecksDrawn = true;
}

void gfx_UpdateOverlayInView() {}
void gfx_UpdateVictoryFlags() {}
void view_OverviewMarkDirty() {}
void view_OverviewRedraw(int32_t, int32_t) {}
void view_ZoomedOutDraw() {}
