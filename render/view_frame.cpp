// The battle view frame: update, composition and present.
#include "gen/ids.h"
#include "render/view_frame.h"

#include <algorithm>

#include "Tools/qd.h"
#include "battleui/ord.h"
#include "battleui/ord_menu.h"
#include "battleui/ord_target.h"
#include "battleui/sel.h"
#include "battleui/tut.h"
#include "battleui/ui_info.h"
#include "battleui/ui_lines.h"
#include "battleui/ui_roster.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "battleui/ui_view.h"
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
#include "render/view_ui.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/scr.h"
#include "shell/ui_text.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "sim/sim_tick.h"
#include "sim/team_state.h"

namespace {
// The team strip's read-outs: the side levels and the battle clock (gadget image sets).
constexpr uint32_t kSideLevelSet0 = 0, kSideLevelSet1 = 35, kClockDigitSet = 362, kClockColonSet = 361;
constexpr int32_t kClockFirstDraw = 100;  // no units digit: the first clock update always draws

// Outlives a single battle: view_ResetFrameState puts back the tick fraction, frame counter, saved
// viewport and clock digit, while presentCounter runs on. The surface pointers are borrowed and
// hold between view_BeginFrameContext and view_EndFrameContext.
struct FrameState {
  float tickFraction = 0;
  int32_t frameCounter = 0;
  // Viewport of the last update; the empty rectangle at the start differs from a real viewport, so
  // the first update refreshes which overlay items are in view.
  Rect savedViewport{};
  int32_t presentCounter = 0;  // whole-view presents since program start
  // Written by the present that draws the title and read by the next update, so the info box is
  // tested against the title's place one frame earlier.
  Rect lessonTitleRect{};
  int32_t clockShown = kClockFirstDraw;  // units digit last drawn, or the side-level pacing counter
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

// Gives how far into the current tick the frame lies. It is 0 while no governor exists, the game
// is suspended or nothing is being simulated; a whole tick, 1, for a single step or while the
// battle has not started; otherwise the governor's fraction. The order matters, since a suspended
// game gives 0 even in a single step.
float ComputeTickFraction() {
  if (!sim_Governor() || sim_IsSuspended() || !(sim_IsSimulationRunning() || sim_IsSingleStep())) return 0.0f;
  const GameSetup* setup = game_Setup();
  if ((setup && !setup->battleStarted) || sim_IsSingleStep()) return 1.0f;
  return sim_GovernorFrameFraction();
}

bool IsLessonBattle() {
  const GameRecord* record = game_Current();
  return record && record->settings.gameKind == kGameTutorial;
}

// A true result also means the set-up record exists, which DrawStatusReadouts relies on when it
// reads the time limit without a test of its own.
bool TimeLimited() {
  const GameSetup* setup = game_Setup();
  return setup && setup->ruleFlags[kRuleEndTimer] == 1;
}

// The info box over the view, in its kept form while something may cover it or holds it still;
// otherwise the overview map's rectangle is marked first so the box is drawn over it.
void DrawInfoBoxStep(const Rect& lessonTitle) {
  if (pref_GetValue(kPrefSoldierMon) == 0 || !ui_SelectedTeam()) return;
  const bool keep = ord_TargetingMode() != kTmIdle || IsLessonBattle() ||
                    (TimeLimited() && gfx_RectsOverlap(ui_InfoBoxRect(), lessonTitle)) || in_SpaceDown();
  if (!keep)
    if (OverviewMap* overview = view_Overview()) overview->MarkDirty();
  ui_DrawInfoBox(keep);
}

const Rect* TeamStrip() {
  const BattlePanel* strip = ui_Screen().teamStrip;
  return strip ? &strip->outer : nullptr;
}

// Both sides' levels, straight onto the screen in the team strip.
void DrawSideLevels() {
  DrawingPort* primary = scr_PrimaryPort();
  const Rect* strip = TeamStrip();
  if (!primary || !strip) return;
  gdg_DrawImage(primary, kSideLevelSet1, 558, strip->top + 24, uint32_t(view_CurrentSideLevel(1)), 0);
  gdg_DrawImage(primary, kSideLevelSet0, 558, strip->top + 33, uint32_t(view_CurrentSideLevel(0)), 0);
}

// The remaining battle time as minutes and seconds along the strip's bottom.
void DrawClock(int32_t minutes, int32_t seconds) {
  DrawingPort* primary = scr_PrimaryPort();
  const Rect* strip = TeamStrip();
  if (!primary || !strip) return;
  const int32_t y = strip->bottom - 16;
  // Two digit cells are drawn, so 125 minutes would show as 99. Seconds arrive within 0..59 from
  // view_NextStatusReadout; 7 minutes 5 seconds gives the digits 0, 7, 0, 5 around the colon.
  minutes = std::clamp(minutes, 0, 99);
  gdg_DrawImage(primary, kClockDigitSet, 560, y, uint32_t(minutes / 10), 0);
  gdg_DrawImage(primary, kClockDigitSet, 571, y, uint32_t(minutes % 10), 0);
  gdg_DrawImage(primary, kClockColonSet, 582, y, 0, 0);
  gdg_DrawImage(primary, kClockDigitSet, 587, y, uint32_t(seconds / 10), 0);
  gdg_DrawImage(primary, kClockDigitSet, 598, y, uint32_t(seconds % 10), 0);
}

void DrawStatusReadouts() {
  const GameSetup* setup = game_Setup();
  const bool limited = TimeLimited();
  const int32_t remaining = limited ? setup->timeLimit - sim_TickState().clock : 0;
  int32_t minutes = 0, seconds = 0;
  switch (view_NextStatusReadout(limited, remaining, &g_frame.clockShown, &minutes, &seconds)) {
    case kReadoutSideLevels:
      DrawSideLevels();
      break;
    case kReadoutClock:
      DrawClock(minutes, seconds);
      break;
    default:
      break;
  }
}

// A quad's box around its point (a vehicle's hull: its tilted hull's); false when it has none.
bool QuadBox(const TexturedQuad* quad, Rect* box) {
  *box = gfx_QuadBoundsOf(quad);
  // An empty box counts as none; the caller's box has been written by then, so the result must be
  // tested and not the box.
  return box->right > box->left && box->bottom > box->top;
}
bool HullBox(const AnimationObject* vehicle, Rect* box) {
  *box = gfx_QuadBounds(vehicle);
  return box->right > box->left && box->bottom > box->top;
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A lesson battle's title, centred at the top of the screen view, shadowed in palette colour 24.
void DrawLessonTitle(DrawingPort* port) {
  DrawingPort* saved = nullptr;
  // The caller's port is put back at the end even when drawing could not begin, since later
  // drawing goes to the current port.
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
  g_frame.clockShown = kClockFirstDraw;
}

StatusReadout view_NextStatusReadout(bool timeLimited, int32_t remaining, int32_t* shown, int32_t* minutes,
                                     int32_t* seconds) {
  if (!timeLimited) {
    // Starting from 100 the first call passes the test and draws at once; the count then restarts
    // at 0, giving nine silent calls and a draw on the tenth. The minutes and seconds are not
    // written here.
    if (++*shown < 10) return kReadoutNothing;
    *shown = 0;
    return kReadoutSideLevels;
  }
  // Worked example: 1255 ticks are 125 seconds, so minutes 2, seconds 5 and units digit 5, which
  // is odd and picks the side levels; ten ticks on, 124 seconds give the digit 4 and the clock
  // shows 2:04. An overrun time counts as 0, and once the digit 0 has been drawn nothing more is.
  const int32_t total = std::max(0, remaining) / 10, s = total % 60, units = s % 10;
  *minutes = total / 60;
  *seconds = s;
  if (units == *shown) return kReadoutNothing;
  *shown = units;
  return units % 2 != 0 ? kReadoutSideLevels : kReadoutClock;
}

int32_t view_SideLevel(int32_t force, int32_t reference) {
  if (reference == 0) return 0;
  // The product is taken in 64 bits so a large force cannot overflow. 45 against 60 gives 450 / 60
  // = 7; an undiminished side, 60 against 60, gives 10 and is held at 9, and a negative force
  // against a positive reference ends at 0.
  return int32_t(std::clamp<int64_t>(int64_t(force) * 10 / reference, 0, 9));
}

int32_t view_CurrentSideLevel(int side) {
  const GameRecord* record = game_Current();
  // The side indexes start_cohesion, so anything but 0 or 1 must be turned away first.
  if (!record || side < 0 || side > 1) return 0;
  return view_SideLevel(team_SideCohesion(uint8_t(side)), record->battle.start_cohesion[side]);
}

// The picks' and the overlay items' views of the vehicle sprites, the quads, the effects and the
// battle interface's visibility rules; hover changes are reported. The set-up record holds no
// show-everything or close-up setting and nothing sets one: those entries stay unset (off).
void view_InstallUnitHooks() {
  PickHooks picks;
  picks.vehicleSprite = [](const TeamInstance* team) {
    return team ? spr_GetVehicleSprite(team_VehicleOf(*team)) : nullptr;
  };
  picks.hullBounds = &HullBox;
  picks.soldierShown = &ui_IsSoldierShown;
  picks.teamShown = &ui_IsTeamShown;
  picks.teamShownOnMap = &ui_IsTeamShownOnMap;
  picks.teamCentre = [](const TeamInstance* team, int32_t* x, int32_t* y) {
    ui_TeamCentre(team, x, y);
    return *x >= 0 && *y >= 0;
  };
  picks.rosterSpriteAt = &ui_RosterHitTest;
  picks.redrawRoster = [] { ui_DrawRosterBar(false, false); };
  picks.reportHoverUnit = &ui_ReportHoverUnit;
  spr_SetPickHooks(picks);

  OverlayHooks overlays;
  overlays.quadBounds = &QuadBox;
  overlays.drawQuad = [](const TexturedQuad* quad, DrawingPort*, int32_t x, int32_t y) {
    gfx_DrawTexturedQuad(quad, x, y, 0, kPlaceBackground);
  };
  overlays.queueQuad = [](const TexturedQuad* quad, int32_t depth, int32_t x, int32_t y) {
    gfx_QueueTexturedQuad(const_cast<TexturedQuad*>(quad), depth, x, y, quad->rotation, 0);
  };
  overlays.hullBox = &HullBox;
  overlays.turretBox = [](const AnimationObject* vehicle, Rect* box) {
    return QuadBox(vehicle ? vehicle->turretQuad : nullptr, box);
  };
  overlays.startEffect = &fx_SpawnEffect;
  overlays.barColour = [](const TeamInstance* team) { return gfx_UnitMarkerColour(team, nullptr, -2); };
  gfx_SetOverlayHooks(overlays);

  // A lesson battle's engine counts each scroll step; the step that completes a scrolling lesson
  // is not made.
  ViewScrollHooks scroll;
  // The lesson test comes first, so the tutorial engine is not told of scrolls in an ordinary
  // battle.
  scroll.lessonRefusesScroll = [] { return IsLessonBattle() && tut_OnPlayerAction(1, nullptr); };
  view_SetScrollHooks(scroll);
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
  // A surface already locked is taken over as it is. Nothing counts the nesting:
  // view_UnlockFramePixels releases the lock whoever took it, so pairs must not be nested. A lock
  // that yields no pixels counts as failed.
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
  // The pitch is in bytes and a pixel takes two, so a pitch of 1280 gives a row length of 640.
  if (rowLength) *rowLength = s && g_frame.locked ? s->pitch / 2 : 0;
  return g_frame.locked;
}

void view_BlitMapBackground() {
  Surface* frame = FrameSurface();
  Surface* background = BackgroundSurface();
  const Rect& v = gfx_ViewSurfaces().screenView;
  const Rect& w = gfx_ViewSurfaces().world;
  if (!frame || !background || v.right <= v.left || v.bottom <= v.top) return;
  // A map smaller than the view fills only its part of it.
  const int32_t width = std::min(v.right - v.left, background->width - w.left);
  // Both sizes are cut to what the map has left: a background 800 wide read from 300 fills 500 of
  // a 640-pixel view. Pixels beyond that are not painted here.
  const int32_t height = std::min(v.bottom - v.top, background->height - w.top);
  if (w.left < 0 || w.top < 0 || width <= 0 || height <= 0) return;
  const Rect to{v.left, v.top, v.left + width, v.top + height};
  const Rect from{w.left, w.top, w.left + width, w.top + height};
  dd_Blit(frame, &to, background, &from, kBlitFastOpaque);
}

void view_PresentWholeView() {
  Surface* frame = FrameSurface();
  Surface* primary = dd_PrimarySurface();
  const Rect& v = gfx_ViewSurfaces().screenView;
  if (frame && frame->surface && primary && primary->surface && v.right > v.left && v.bottom > v.top)
    dd_Blit(primary, &v, frame, &v, kBlitFastOpaque);
}

void view_UpdateBattleFrame() {
  // Taken before anything moves, because the soldier sprites can read it through their
  // tickFraction hook and the effects get it further down; a change in between would mix two
  // moments in one frame.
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
  // The sprites, markers, bars and tracers are queued here, not drawn; the two draw-list passes
  // below paint them once the background is back in place.
  spr_QueueAllSoldiers();
  spr_QueueOrderMarkers();
  spr_QueueAllVehicles();
  gfx_QueueTeamBars();
  for (const Tracer* t = gfx_LiveTracers(); t; t = t->next) gfx_QueueTracer(t);
  if (IsLessonBattle()) tut_DrawArrows();
  fx_QueueFlameJets();
  spr_DrawHoverLabel();
  gfx_RedrawOverlayItems(false);
  view_BeginFrameContext();
  const bool zoomed = view_ZoomedOutShown();
  const int32_t clock = sim_TickState().clock;
  if (!zoomed) {
    int32_t kept = 0;
    const Rect* rects = gfx_MergedDirtyRects(&kept);
    // Repairing just the touched rectangles needs the last frame still in the surface and a list
    // of what it touched; without dirty mode, or with either count at zero, the whole background
    // is copied again.
    if (gfx_DirtyRectMode() && gfx_KeptDirtyCount() > 0 && kept > 0)
      view_RestoreBackgroundRects(g_frame.background, kept, rects);
    else
      view_BlitMapBackground();
  }
  if (zoomed) {
    fx_UpdateAndDrawEffects(nullptr, clock, g_frame.tickFraction);
  } else {
    // Painting order is stacking order: low items, effects, selection marks, info box, overview
    // map, then the high items over them.
    gfx_DrawListPassLow();
    fx_UpdateAndDrawEffects(FrameSurface(), clock, g_frame.tickFraction);
    sel_DrawSelectionMarks();
    DrawInfoBoxStep(g_frame.lessonTitleRect);
    if (OverviewMap* overview = view_Overview()) overview->Redraw(true, true);
    gfx_DrawListPassHigh();
  }
  if (const GameSetup* setup = game_Setup(); setup && setup->battleStarted) {
    ui_DrawSelectedRoute();
    path_DrawDebug();
  }
  // Emptied in the zoomed-out view too, where neither pass ran; otherwise this frame's items would
  // still be queued in the next.
  gfx_ClearDrawList();
  if (!zoomed) ui_DrawUnitCircles();
  view_EndFrameContext();
}

void view_PresentBattleFrame() {
  if (ZoomedOutView* zoomed = view_Zoomed()) zoomed->Draw(true);
  ord_OnPressTimer(rnd_Milliseconds());
  // A suspended game stops here, after the zoomed-out view and the press timer have been served.
  // The collected dirty rectangles are kept, since gfx_ClearDirtyRects is not reached.
  if (sim_IsSuspended()) return;
  ord_UpdateTargeting();
  ui_DrawMessageLines();
  view_BeginFrameContext();
  DrawingPort* port = gfx_ViewSurfaces().frame;
  if (IsLessonBattle()) {
    if (port) DrawLessonTitle(port);
  } else {
    DrawStatusReadouts();
  }
  if (ui_IsChatOpen()) ui_DrawChatLine();
  if (port && scr_IsPopupOpen()) {
    scr_ShowPopupSurface(port);
    // The box is presented with every frame: one opened while only changed rectangles are
    // presented would otherwise show only where the view changed under it.
    if (gfx_DirtyRectMode() && !view_ZoomedOutShown()) gfx_AddDirtyRect(scr_Popup().screen);
  }
  if (StatusBanner* banner = scr_Banner(); port && banner && banner->visible)
    banner->Blit(port, &gfx_ViewSurfaces().screenView);
  const bool zoomed = view_ZoomedOutShown();
  if (gfx_DirtyRectMode() && !zoomed) {
    gfx_PresentDirtyRects();
  } else {
    view_PresentWholeView();
    if (!zoomed) {
      // From program start the whole-view presents numbered 0 to 7 leave the mode alone and number
      // 8 turns dirty rectangles on, so the count rests at 9. If the mode is later turned off, a
      // single whole present is enough to turn it on again, until the count reaches a multiple of
      // 128 and eight presents once more leave it alone.
      const int32_t old = g_frame.presentCounter++;
      if (old % 128 >= 8) {
        gfx_SetDirtyRectMode(true);
        // Rectangles collected before the switch belong to earlier frames, so both stored sets are
        // dropped before the mode starts to use them.
        gfx_InvalidateKeptRects();
        gfx_ClearMergedDirtyRects();
      }
    }
  }
  gfx_ClearDirtyRects();
  view_EndFrameContext();
}

// One table for the whole program, handed out by reference. The small lambdas look up the order
// and interface services at call time, so a service installed after this table was built is still
// found, and one left unset gives null or, for isTeamShown, counts the team as shown.
ViewUiServices& view_UiServices() {
  static ViewUiServices s = {
      .isInSelection = sel_IsInSelection,
      .setContains = sel_SetContains,
      .groups = sel_Groups,
      .rubberBandState = sel_RubberBandState,
      .clearSelection = sel_ClearSelection,
      .deselect = sel_Deselect,
      .clickTeam = sel_ClickTeam,
      .selectedTeam = ui_SelectedTeam,
      .firstActive = ord_FirstActive,
      .firstPending = ord_FirstPending,
      .teamAi = ord_TeamAi,
      .currentGoal =
          [](AiTeam* ai) {
            const OrderServices& o = ord_Services();
            return o.currentGoal ? o.currentGoal(ai) : nullptr;
          },
      .waypointGoals =
          [](AiTeam* ai) {
            const OrderServices& o = ord_Services();
            return o.waypointGoals ? o.waypointGoals(ai) : nullptr;
          },
      .targetingMode = ord_TargetingMode,
      .targetOrder = ord_TargetOrder,
      .setPressLeft = [](uint8_t left) { ord_Targeting().pressLeft = left; },
      .beginPressTimer = ord_BeginPressTimer,
      .beginTargetZoomed = ord_BeginTargetZoomed,
      .onTeamPress = ord_OnTeamPress,
      .onOrderMarker = ord_OnOrderMarker,
      .centreOnPoint = ui_CentreOnPoint,
      .strengthColour = ui_StrengthColour,
      .isTeamShown =
          [](TeamInstance* team) {
            const UiServices& u = ui_Services();
            return !u.isTeamShown || u.isTeamShown(team);
          },
      .displayCreated =
          [] {
            SelectionServices& sel = sel_Services();
            sel.zoomedTeamPosition = view_ZoomedTeamPosition;
            sel.zoomedScreenRect = view_ZoomedScreenRect;
          },
  };
  return s;
}
