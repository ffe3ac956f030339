// The battle view frame: update, composition and present.
#include "render/view_frame.h"

#include <algorithm>

#include "Tools/qd.h"
#include "battleui/ord_target.h"
#include "battleui/sel.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "map/path.h"
#include "render/fx_effect.h"
#include "render/gfx_anim.h"
#include "render/gfx_dirty.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_quad.h"
#include "render/gfx_surface.h"
#include "render/gfx_overlay.h"
#include "render/spr_pick.h"
#include "render/view_display.h"
#include "render/view_overview.h"
#include "render/view_zoom.h"
#include "render/render.h"
#include "render/spr_soldier.h"
#include "render/spr_vehicle.h"
#include "render/view_map.h"
#include "render/view_pic.h"
#include "render/view_roof.h"
#include "shell/popup.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/ui_text.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "sim/sim_tick.h"

namespace {

constexpr int32_t kTextLessonTitle = 2058;

struct FrameState {
  float tickFraction = 0;
  int32_t frameCounter = 0;
  Rect savedViewport{};
  int32_t presentCounter = 0;  // whole-view presents since program start
  Rect lessonTitleRect{};
  // The frame drawing context.
  Surface* frame = nullptr;
  Surface* primary = nullptr;
  Surface* background = nullptr;
  uint16_t* locked = nullptr;
};
FrameState g_frame;

Surface* FrameSurface() {
  DrawingPort* port = gfx_ViewSurfaces().frame;
  return port ? &port->surface : nullptr;
}

Surface* BackgroundSurface() {
  DrawingPort* port = view_MapBackground();
  return port ? &port->surface : nullptr;
}

float ComputeTickFraction() {
  if (!sim_Governor() || sim_IsSuspended() || !(sim_IsSimulationRunning() || sim_IsSingleStep())) return 0.0f;
  const GameSetup* setup = game_Setup();
  if ((setup && !setup->battleStarted) || sim_IsSingleStep()) return 1.0f;
  return sim_GovernorFrameFraction();
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A lesson battle's title, centred at the top of the screen view, shadowed in palette colour 24.
void DrawLessonTitle(DrawingPort* port) {
  DrawingPort* saved = nullptr;
  qd_GetPort(&saved);
  qd_SetPort(port);
  if (qd_BeginDraw()) {
    const char* text = res_GetString(kTextLessonTitle);
    qd_SetFont(1000, 18, 1);
    const Rect& v = gfx_ViewSurfaces().screenView;
    const int32_t width = qd_StringWidth(text);
    const int32_t x = v.left + (v.right - v.left - width) / 2;
    ui_DrawShadowTextColour(text, x, v.top + 28, 24);
    g_frame.lessonTitleRect = Rect{x, v.top + 8, x + width, v.top + 28};
    if (gfx_DirtyRectMode()) gfx_AddDirtyRect(g_frame.lessonTitleRect);
    qd_EndDraw();
  }
  qd_SetPort(saved);
}

}  // namespace

void view_ResetFrameState() {
  g_frame.tickFraction = 0;
  g_frame.frameCounter = 0;
  g_frame.savedViewport = Rect{};
}

void view_InstallBattleFrame() {
  AnimPoolHooks pools;
  pools.freeQuad = &gfx_FreeTexturedQuad;
  pools.initVehicleSprites = &spr_InitVehicleSprites;
  pools.freeVehicleSpriteObjects = &spr_FreeVehicleSprites;
  pools.resetFrameClock = &view_ResetFrameState;
  gfx_SetAnimPoolHooks(pools);
  view_InstallMapViewPainters();
  view_SetRoofFeed(&spr_UpdateUnitRoofs);
}

float gfx_GetTickFraction() { return g_frame.tickFraction; }
int32_t view_FrameCounter() { return g_frame.frameCounter; }
int32_t view_PresentCounter() { return g_frame.presentCounter; }

void view_BeginFrameContext() {
  g_frame.frame = FrameSurface();
  g_frame.primary = dd_PrimarySurface();
  g_frame.background = BackgroundSurface();
  g_frame.locked = nullptr;
}

void view_EndFrameContext() {
  if (g_frame.locked) view_UnlockFramePixels();
  g_frame.frame = g_frame.primary = g_frame.background = nullptr;
}

bool view_LockFramePixels() {
  Surface* s = FrameSurface();
  if (!s || !s->surface) return false;
  if (!s->pixels && (!dd_Lock(s) || !s->pixels)) return false;
  g_frame.locked = s->pixels;
  return true;
}

void view_UnlockFramePixels() {
  Surface* s = FrameSurface();
  if (s && s->pixels) dd_Unlock(s);
  g_frame.locked = nullptr;
}

uint16_t* view_FramePixels(int32_t* rowLength) {
  Surface* s = FrameSurface();
  if (rowLength) *rowLength = s && g_frame.locked ? s->pitch / 2 : 0;
  return g_frame.locked;
}

void view_BlitMapBackground() {
  Surface* frame = FrameSurface();
  Surface* background = BackgroundSurface();
  const Rect& v = gfx_ViewSurfaces().screenView;
  const Rect& w = gfx_ViewSurfaces().world;
  if (!frame || !background || v.right <= v.left || v.bottom <= v.top) return;
  const Rect from{w.left, w.top, w.left + (v.right - v.left), w.top + (v.bottom - v.top)};
  dd_Blit(frame, &v, background, &from, kBlitFastOpaque);
}

void view_PresentWholeView() {
  Surface* frame = FrameSurface();
  Surface* primary = dd_PrimarySurface();
  const Rect& v = gfx_ViewSurfaces().screenView;
  if (frame && frame->surface && primary && primary->surface && v.right > v.left && v.bottom > v.top)
    dd_Blit(primary, &v, frame, &v, kBlitFastOpaque);
}

void view_UpdateBattleFrame() {
  g_frame.tickFraction = ComputeTickFraction();
  ++g_frame.frameCounter;
  spr_StepAllSoldierSprites();
  spr_StepAllVehicleSprites();
  gfx_PlayDueGroundEvents();
  gfx_StepTracers();
  fx_StepFlameJets();
  if (!SameRect(gfx_ViewSurfaces().world, g_frame.savedViewport)) {
    gfx_UpdateOverlayInView();
    g_frame.savedViewport = gfx_ViewSurfaces().world;
  }
  sel_PurgeGroups();
  spr_UpdateHover();
  gfx_UpdateVictoryFlags();
  view_UpdateRoofs();
  spr_QueueAllSoldiers();
  spr_QueueOrderMarkers();
  spr_QueueAllVehicles();
  gfx_QueueTeamBars();
  for (const Tracer* t = gfx_LiveTracers(); t; t = t->next) gfx_QueueTracer(t);
  fx_QueueFlameJets();
  spr_DrawHoverLabel();
  gfx_RedrawOverlayItems(false);
  view_BeginFrameContext();
  const bool zoomed = view_ZoomedOutShown();
  const int32_t clock = sim_TickState().clock;
  if (!zoomed) {
    int32_t kept = 0;
    const Rect* rects = gfx_MergedDirtyRects(&kept);
    if (gfx_DirtyRectMode() && gfx_KeptDirtyCount() > 0 && kept > 0)
      view_RestoreBackgroundRects(g_frame.background, kept, rects);
    else
      view_BlitMapBackground();
  }
  if (zoomed) {
    fx_UpdateAndDrawEffects(nullptr, clock, g_frame.tickFraction);
  } else {
    gfx_DrawListPassLow();
    fx_UpdateAndDrawEffects(FrameSurface(), clock, g_frame.tickFraction);
    sel_DrawSelectionMarks();
    if (OverviewMap* overview = view_Overview()) overview->Redraw(true, true);
    gfx_DrawListPassHigh();
  }
  if (const GameSetup* setup = game_Setup(); setup && setup->battleStarted) path_DrawDebug();
  gfx_ClearDrawList();
  view_EndFrameContext();
}

void view_PresentBattleFrame() {
  if (ZoomedOutView* zoomed = view_Zoomed()) zoomed->Draw(true);
  ord_OnPressTimer(rnd_Milliseconds());
  if (sim_IsSuspended()) return;
  ord_UpdateTargeting();
  view_BeginFrameContext();
  DrawingPort* port = gfx_ViewSurfaces().frame;
  const GameRecord* record = game_Current();
  if (port && record && record->settings.gameKind == kGameTutorial) DrawLessonTitle(port);
  if (port && scr_IsPopupOpen()) scr_ShowPopupSurface(port);
  if (StatusBanner* banner = scr_Banner(); port && banner && banner->visible)
    banner->Blit(port, &gfx_ViewSurfaces().screenView);
  const bool zoomed = view_ZoomedOutShown();
  if (gfx_DirtyRectMode() && !zoomed) {
    gfx_PresentDirtyRects();
  } else {
    view_PresentWholeView();
    if (!zoomed) {
      const int32_t old = g_frame.presentCounter++;
      if (old % 128 >= 8) {
        gfx_SetDirtyRectMode(true);
        gfx_InvalidateKeptRects();
        gfx_ClearMergedDirtyRects();
      }
    }
  }
  gfx_ClearDirtyRects();
  view_EndFrameContext();
}
