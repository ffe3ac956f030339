// Operations of the battle view that another module owns and that are not built yet: picking and
// the unit and order markers, overlay items and ground events, the overview map and the zoomed-out
// map. Each is a placeholder with one definition in maps_pending.cpp; the owning module replaces
// this file.
#pragma once
#include <cstdint>

struct TeamInstance;

const TeamInstance* spr_HoveredTeam();  // none
void spr_UpdateHover();
// Queues every soldier sprite but crews riding in their vehicles (no selection or hover marks).
void spr_QueueAllSoldiers();
void spr_QueueOrderMarkers();
void spr_DrawHoverLabel();
void gfx_QueueTeamBars();
void gfx_PlayDueGroundEvents();
// Draws the wrecks into the map background once (with all) (no other overlay items exist).
void gfx_RedrawOverlayItems(bool all);
void gfx_UpdateOverlayInView();
void gfx_UpdateVictoryFlags();
void view_OverviewMarkDirty();
void view_OverviewRedraw(int32_t a, int32_t b);
void view_ZoomedOutDraw();
