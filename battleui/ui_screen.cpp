// The battle screen: panel table and layout, mouse and key handlers, scrolling, the expanded view,
// the per-frame HUD with the morale warnings, the selected team and hovered soldier, colours.
#include "battleui/ui_screen.h"

#include <algorithm>

#include "Tools/qd.h"
#include "battleui/battleui.h"
#include "battleui/log.h"
#include "battleui/ord.h"
#include "battleui/ui_roster.h"
#include "battleui/ord_menu.h"
#include "battleui/ord_target.h"
#include "battleui/sel.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "data/db.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/view_map.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "shell/snd.h"
#include "shell/sndthread.h"
#include "sim/readout.h"

using namespace battleui;

namespace {

// Turns presses, keys and screen-edge contact into selections, orders and scrolling, and lays out
// and repaints the panels around the battle view. One BattleScreen record holds the panel table
// and an off-screen surface on which the view is composed; CopyToScreen brings rectangles of it to
// the primary port. ui_CreateBattlePanels has to run first, because it installs the service tables
// and makes the table that layout and redraw test for; ui_FreeBattlePanels resets that state. The
// input handlers are chains in which an earlier taker ends the press or key, so the order of their
// tests matters.
constexpr uint32_t kRightButton = 0x800;
constexpr uint32_t kAlt = 0x100;
constexpr uint32_t kEdgeRepeatMs = 1000;
constexpr int32_t kEdgeMargin = 4;

BattleScreen g;
// Kept as an index and not a pointer; ui_SelectedTeam checks it against the current team count
// each time it is read. -1 means no selection.
int32_t g_selected = -1;  // index in the local side's teams
// Points straight into the soldier records of g_units, so it is cleared both when panels are made
// and when they are freed.
SoldierInstance* g_hovered = nullptr;

UiServices& S() { return ui_Services(); }

Rect Shrink(const Rect& r, int32_t n) { return Rect{r.left + n, r.top + n, r.right - n, r.bottom - n}; }
Rect Local(const Rect& r) { return Rect{0, 0, r.right - r.left, r.bottom - r.top}; }

// Makes a 16-bit off-screen port of the rectangle's size with its origin at 0,0. An empty
// rectangle or a failed allocation gives null, so callers must cope with that; a port that is
// returned has to go back through qd_DisposePort.
DrawingPort* NewFilledPort(const Rect& r, int32_t colour) {
  DrawingPort* port = nullptr;
  if (r.right <= r.left || r.bottom <= r.top) return nullptr;
  if (qd_NewOffscreenPort(&port, 16, Local(r)) != 0) return nullptr;
  qd_FillPortRectIndex(Local(r), colour, port);
  return port;
}

// Source and destination are the same rectangle, which works because the surface is made as large
// as the screen. Nothing is copied before the surface exists or for an empty rectangle.
void CopyToScreen(const Rect& r) {
  DrawingPort* screen = scr_PrimaryPort();
  if (!g.mapSurface || !screen || r.right <= r.left || r.bottom <= r.top) return;
  qd_CopyBits(qd_PortPixels(g.mapSurface), qd_PortPixels(screen), r, r, 0, 0);
}

// The battle view's map rectangle and its screen rectangle, kept by the map view and the selection.
Rect& World() { return gfx_ViewSurfaces().world; }
// The rectangle is held in two places, one for the coordinate conversion and one for clipping what
// is drawn. Both are written here together so that presses and drawing agree on where the view is.
void SetViewScreen(const Rect& r) {
  view_Coords().screen = r;
  gfx_ViewSurfaces().screenView = r;
}

// Direction of a scroll code (keypad digits or virtual keys 33..40).
bool ScrollDirection(int32_t code, int32_t* dx, int32_t* dy) {
  switch (code) {
    case 33:
    case 105:
      *dx = 1, *dy = -1;
      return true;
    case 34:
    case 99:
      *dx = 1, *dy = 1;
      return true;
    case 35:
    case 97:
      *dx = -1, *dy = 1;
      return true;
    case 36:
    case 103:
      *dx = -1, *dy = -1;
      return true;
    case 37:
    case 100:
      *dx = -1, *dy = 0;
      return true;
    case 38:
    case 104:
      *dx = 0, *dy = -1;
      return true;
    case 39:
    case 102:
      *dx = 1, *dy = 0;
      return true;
    case 40:
    case 98:
      *dx = 0, *dy = 1;
      return true;
    default:
      return false;
  }
}

// Each axis moves only while the view is not already at that map edge.
void LimitToMap(int32_t* dx, int32_t* dy) {
  const Rect& w = World();
  if ((*dx < 0 && w.left <= 0) || (*dx > 0 && w.right >= view_MapWidth())) *dx = 0;
  if ((*dy < 0 && w.top <= 0) || (*dy > 0 && w.bottom >= view_MapHeight())) *dy = 0;
}

// The message needs a team to be posted under, and the side's first one serves. With no teams left
// the text is dropped but the sound still plays.
void PostWarning(int32_t side, int32_t text, int32_t sound) {
  const auto& teams = g_units.teams[side];
  if (!teams.empty()) S().postTeamMessage(const_cast<TeamInstance*>(&teams.front()), res_GetString(text), 2);
  snd_PlayVariant(sound, side);
}

// Compares the side's morale with two limits, each raised by a tenth of the starting cohesion in
// whole numbers. With localCohesion 55 the margin is 5, so a limit of 20 warns from 24 downward.
// The setup's flags 6 and 7 remember what was announced, so each warning comes once.
void MoraleWarnings() {
  GameSetup* setup = game_Setup();
  if (!setup || !setup->battleStarted) return;
  const int32_t side = setup->localSide & 1;
  const int32_t margin = setup->localCohesion * 10 / 100;
  const int32_t current = S().sideMorale(side);
  int32_t a = 0, b = 0;
  S().moraleLimits(side, &a, &b);
  // Read before the HUD step sets it. When a started battle is already below a limit on the first
  // HUD frame, the flags are set without text or sound.
  const bool armed = g.moraleArmed != 0;
  if (current < margin + a) {
    if (!setup->flags[6]) {
      // Both flags are set, so the milder warning cannot follow later if morale climbs back
      // between the two limits.
      setup->flags[6] = setup->flags[7] = 1;
      if (armed) PostWarning(side, 19587, 36);
    }
  } else if (current < margin + b) {
    if (!setup->flags[7]) {
      setup->flags[7] = 1;
      if (armed) PostWarning(side, 19588, 35);
    }
  }
}

void SetPanelsVisible(bool on) {
  if (g.roster) g.roster->visible = on ? 1 : 0;
  if (g.log) g.log->visible = on ? 1 : 0;
}

bool InScreenMode10() { return scr_GetMode() == kModeBattle; }

// Installs the battle screen's answers into the selection's and the orders' tables.
void InstallServices() {
  SelectionServices& s = sel_Services();
  s.selectTeam = [](TeamInstance* team) { sel_SelectTeam(0, team); };
  ViewCoordServices& c = view_CoordServices();
  c.zoomedOutShown = [] { return ui_Services().zoomedShown(); };
  c.zoomedScreenToMap = [](int32_t x, int32_t y, int32_t* mx, int32_t* my) {
    ui_Services().zoomedScreenToMap(x, y, mx, my);
  };
  s.canFire = ord_CanFire;
  s.teamUnderCursor = ord_TeamUnderCursor;
  s.tryDeploy = [](TeamInstance* team, int32_t x, int32_t y) { ord_TryDeploy(team, x, y); };
  s.hasAmmunition = [](TeamInstance* team) { return ui_Services().hasAmmunition(team); };
  s.hasWeaponInRange = [](TeamInstance* team, int32_t p) { return ui_Services().hasWeaponInRange(team, p); };
  s.zoomedScreenRect = [] { return ui_Services().zoomedRect(); };
  OrderServices& o = ord_Services();
  o.hasWeaponInRange = [](TeamInstance* team, int32_t p) { return ui_Services().hasWeaponInRange(team, p); };
  o.weaponForFireKind = [](TeamInstance* team, int32_t kind, int32_t* range, int32_t order) {
    return ui_Services().weaponForFireKind(team, kind, range, order);
  };
  o.postTeamMessage = [](TeamInstance* team, const char* text, int32_t colour) {
    ui_Services().postTeamMessage(team, text, colour);
  };
  s.viewSurface = [] {
    DrawingPort* frame = gfx_ViewSurfaces().frame;
    return frame ? &frame->surface : static_cast<Surface*>(nullptr);
  };
}

}  // namespace

BattleScreen& ui_Screen() { return g; }

// ---- Panels ----

void ui_CreateBattlePanels() {
  // Any earlier table is released first; otherwise a second call would lose its panels, gadget
  // lists and surfaces. This also resets the whole record, so the new table must be allocated
  // after it.
  ui_FreeBattlePanels();
  InstallServices();
  g_selected = -1;
  g_hovered = nullptr;
  g.panels = new BattlePanel[kBattlePanels];
  g.count = 0;
  g.firstRedrawDone = 0;
  g.moraleArmed = 0;
  ui_LayoutBattlePanels();
}

// Bottom strips have fixed heights and the view gets the rest. On an 800 by 600 screen the view
// ends at y 462, roster and log lie between 462 and 558, and the team strip fills 558 to 600. The
// expanded rectangle reaches down to 558, over the roster and the log.
void ui_LayoutBattlePanels() {
  if (!g.panels) return;
  g.screen = scr_ScreenRect();
  const Rect& s = g.screen;
  if (g.mapSurface) qd_DisposePort(g.mapSurface);
  // The surface has to exist before panels are added, because each panel's gadget list is created
  // on it.
  g.mapSurface = NewFilledPort(s, kMapSurfaceColour);
  gfx_ViewSurfaces().frame = g.mapSurface;  // the battle view composes its frames here
  g.count = 0;
  const int32_t L = s.left, T = s.top, R = s.right, B = s.bottom;
  const Rect expanded{L, T, R, B - 42};
  ui_AddBattlePanel(kPanelBattleView, Rect{L, T, R, B - 138}, &g.view, false, 0, &expanded, 0);
  ui_AddBattlePanel(kPanelInfoBox, Rect{L, T, R, B - 138}, &g.infoBox, false, 0, nullptr, 0);
  ui_AddBattlePanel(kPanelRoster, Rect{L, B - 138, L + 620, B - 42}, &g.roster, false, 0, nullptr, 0);
  ui_AddBattlePanel(kPanelLog, Rect{L + 621, B - 138, 800, B - 42}, &g.log, true, 0, nullptr, 0);
  log_ViewLineCount();
  log_BuildView();
  ui_AddBattlePanel(kPanelTeamStrip, Rect{L, B - 42, R, B}, &g.teamStrip, false, 0, nullptr, 1);
  if (!g.view) return;
  SetViewScreen(g.view->inner);
  const Rect& v = g.view->inner;
  // The map rectangle starts at the map's top left corner with the size of the view, one map pixel
  // to a screen pixel.
  World() = Rect{0, 0, v.right - v.left, v.bottom - v.top};
  // Measured from the normal view's bottom edge, so it covers roster, log and team strip together.
  g.below = Rect{L, v.bottom, R, B};
}

// Takes the next record and derives the panel's rectangles in steps: frame, split, scroll strip,
// then copies moved to 0,0. The pointer handed out refers into the table and holds until the table
// is freed. On failure out is null, which users of the panel pointers test for.
bool ui_AddBattlePanel(int32_t kind, const Rect& outer, BattlePanel** out, bool scrollStrip, int32_t frameType,
                       const Rect* alternate, int32_t split) {
  if (out) *out = nullptr;
  if (!g.panels || g.count >= kBattlePanels) return false;
  BattlePanel& p = g.panels[g.count++];
  p = BattlePanel{};
  p.kind = kind;
  p.scroll = 0;
  p.outer = outer;
  p.inner = Shrink(outer, frameType == 1 ? 2 : frameType == 2 ? 4 : 0);
  if (kind == kPanelTeamStrip && split == 1) {
    p.second = Rect{p.inner.left + kPanelSplit, p.inner.top, p.inner.right, p.inner.bottom};
    // The first area is cut at the split but never widened: an inner rectangle narrower than 788
    // pixels keeps its own right edge.
    p.inner.right = std::min(p.inner.right, p.inner.left + kPanelSplit);
  }
  if (scrollStrip) {
    p.strip = Rect{p.inner.right - kPanelScrollStrip, p.inner.top, p.inner.right, p.inner.bottom};
    // Reduced by one less than the strip's width, so the two areas share a column. With an inner
    // right of 800 the strip starts at 785 and the inner area ends before 786.
    p.inner.right -= kPanelScrollStrip - 1;
    p.stripSurface = NewFilledPort(p.strip, kScrollStripColour);
  }
  p.alternate = alternate ? *alternate : outer;
  // The local copies come last because the split and the scroll strip change the inner rectangle
  // above.
  p.localOuter = Local(p.outer);
  p.localSecond = Local(p.second);
  p.localStrip = Local(p.strip);
  p.localInner = Local(p.inner);
  p.localAlternate = Local(p.alternate);
  p.gadgets = gdg_CreateList(g.mapSurface, 0);
  p.visible = 1;
  p.live = 1;
  if (out) *out = &p;
  return true;
}

void ui_FreeBattlePanels() {
  ord_ClearQueues();
  ui_ClearRosterBar();
  // Deselecting hides the information box, so it is done while the panel pointers are still in
  // place.
  sel_Deselect();
  g_hovered = nullptr;
  if (g.panels) {
    for (int32_t i = 0; i < g.count; ++i) {
      BattlePanel& p = g.panels[i];
      if (p.gadgets) gdg_FreeList(p.gadgets);
      if (p.stripSurface) qd_DisposePort(p.stripSurface);
      if (p.spare) qd_DisposePort(p.spare);
    }
    Rect& w = World();
    // The view goes back to the map's origin but keeps its size, and the map offsets are zeroed
    // with it so the two stay in step.
    w = Rect{0, 0, w.right - w.left, w.bottom - w.top};
    view_Coords().mapLeft = view_Coords().mapTop = 0;
  }
  delete[] g.panels;
  if (g.mapSurface) qd_DisposePort(g.mapSurface);
  // Only the pointer's value is compared here, the port itself is already gone. Another frame
  // installed meanwhile is left alone; ours is cleared so that nobody draws into a disposed port.
  if (gfx_ViewSurfaces().frame == g.mapSurface) gfx_ViewSurfaces().frame = nullptr;
  g = BattleScreen{};
}

void ui_CopyFrameToScreen(const Rect& rect) { CopyToScreen(rect); }

// Built from four fills one pixel thick. The corners are painted twice, which does no harm with a
// solid colour.
void ui_FrameRectIndex(DrawingPort* port, const Rect& r, int32_t colour) {
  if (!port || r.right <= r.left || r.bottom <= r.top) return;
  qd_FillRectIndex(Rect{r.left, r.top, r.right, r.top + 1}, colour, port);
  qd_FillRectIndex(Rect{r.left, r.bottom - 1, r.right, r.bottom}, colour, port);
  qd_FillRectIndex(Rect{r.left, r.top, r.left + 1, r.bottom}, colour, port);
  qd_FillRectIndex(Rect{r.right - 1, r.top, r.right, r.bottom}, colour, port);
}

void ui_BlitPanel(const BattlePanel* panel) {
  if (panel) CopyToScreen(panel->outer);
}

// The first call composes the overview, team panel and frame, since the copies below can only show
// what is already on the surface. Later calls redraw the roster and copy.
void ui_RedrawBattleScreen() {
  if (!g.panels) return;
  if (!g.firstRedrawDone) {
    g.firstRedrawDone = 1;
    S().redrawOverview();
    S().rebuildTeamPanel();
    S().framePresent();
  }
  if (g.roster && g.roster->visible) S().drawRosterBar(0, 0);
  // Screens lower than 768 lines are copied whole. Taller ones are copied in two parts, the shown
  // view and the area under it.
  if (g.screen.bottom - g.screen.top < 768) {
    CopyToScreen(g.screen);
  } else {
    CopyToScreen(S().zoomedShown() && g.view ? Local(g.view->alternate) : ViewScreen());
    CopyToScreen(g.below);
  }
}

// The update runs before the present, so a call with both flags shows the new state.
void ui_Redraw(int32_t present, int32_t update) {
  if (update) S().frameUpdate();
  if (present) S().framePresent();
}

// ---- Presses ----

void ui_OnBattleMouseDown(const InputEvent& event) {
  if (S().bannerShown()) return;
  if (S().popupModal()) {
    S().clickPopup(event);
    return;
  }
  const int32_t x = event.x, y = event.y;
  const uint32_t flags = event.modifiers;
  const bool inView = Inside(ViewScreen(), x, y);
  // A press outside the view cancels targeting as Escape (27) would, and then still reaches the
  // panel that was hit.
  if (!inView && ord_TargetingMode() != kTmIdle) ord_OnCancelKey(27);
  if (inView) {
    ui_OnMapPress(x, y, flags);
    return;
  }
  // The table is tested again on each round, so the loop ends if a panel's click handler has freed
  // the panels. The view is skipped because its presses were dealt with above.
  for (int32_t i = 0; g.panels && i < g.count; ++i) {
    const BattlePanel& p = g.panels[i];
    if (!p.visible || p.kind == kPanelBattleView || !Inside(p.outer, x, y)) continue;
    switch (p.kind) {
      case kPanelTeamStrip:
        S().teamPanelClick(x, y);
        break;
      case kPanelRoster:
        S().rosterClick(x, y, flags);
        break;
      case kPanelLog:
        S().logViewClick(x, y, flags);
        break;
      default:
        break;
    }
  }
}

// Offers the press to the lesson, targeting, zoomed view, overview, information box, order markers
// and units, in that order, and treats what is left as open ground. Markers come before units so
// that one lying over a soldier can still be picked.
void ui_OnMapPress(int32_t x, int32_t y, uint32_t flags) {
  const bool lesson = IsTutorial();
  if (lesson && S().lessonClick(x, y)) return;
  if (ord_OnTargetingClick(x, y, flags)) return;
  if (S().zoomedShown()) {
    // The zoomed view ends the press whether or not it used it, since the sprites tested below
    // belong to the normal view.
    S().zoomedHandleClick(x, y, flags);
    return;
  }
  if (S().overviewHandleClick(x, y, flags)) return;
  if (S().infoBoxPressed(x, y, flags)) return;
  // During a lesson, order markers can be picked only while its current action is a deployment.
  if (!lesson || S().lessonDeployAction()) {
    if (OrderRecord* order = S().pickOrderMarker(x, y)) {
      if (order->team && !sel_IsInSelection(order->team)) sel_ClearSelection();
      // The source order is set just for the length of this call; left in place it would also
      // apply to orders given afterwards.
      ord_SetRetargetSource(order);
      ord_OnOrderMarker(order, x, y, flags);
      ord_SetRetargetSource(nullptr);
      return;
    }
  }
  const uint32_t now = S().milliseconds();
  int32_t unit = -1;
  if (TeamInstance* team = S().hoveredTeam(&unit)) {
    // A team that is not ours still uses up the press, so clicking one does not clear the
    // selection through the open-ground path.
    if (sel_ClickTeam(team, flags, false) && IsOwn(team)) {
      const auto& soldiers = g_units.soldiers[team->side & 1];
      // The unit is -1 for a vehicle, which leaves no hovered soldier. The upper bound guards the
      // index before a pointer into the records is taken.
      g_hovered = unit >= 0 && static_cast<size_t>(unit) < soldiers.size()
                      ? const_cast<SoldierInstance*>(&soldiers[static_cast<size_t>(unit)])
                      : nullptr;
      ui_OnTeamClick(team, unit, x, y, flags, now);
    }
    return;
  }
  S().clearSoldierMarks();
  sel_Deselect();
  if (g.roster && g.roster->visible) S().drawRosterBar(0, 0);
  sel_ClearSelection();
  // Open ground also starts the press timer, with no unit and no team.
  ord_BeginPressTimer(x, y, flags, now, -1, nullptr);
}

void ui_OnTeamClick(TeamInstance* team, int32_t unit, int32_t x, int32_t y, uint32_t flags, uint32_t time) {
  const bool left = (flags & kRightButton) == 0;
  ord_Targeting().menuByHold = left ? 1 : 0;
  sel_SelectTeam(0, team);
  if (left) {
    // Before the battle starts, Alt with the left button goes straight to aiming a fire line. It
    // returns before the press timer is started, so no held press runs beside the targeting.
    if (!BattleStarted() && (flags & kAlt)) {
      ord_BeginTarget(nullptr, team, kLineFire, 0, nullptr);
      return;
    }
    ord_BeginPressTimer(x, y, flags, time, unit, team);
  }
  // The selection and the left-button timer are already set when the lesson is asked; a lesson
  // that takes the action stops only the order display or the team press.
  if (IsTutorial() && S().lessonPlayerAction(0, team)) return;
  if (left)
    ord_ShowTeamOrder(team);
  else
    ord_OnTeamPress(team, unit, x, y);
}

// ---- Selected team and hovered soldier ----

void sel_SelectTeam(int32_t, TeamInstance* team) {
  if (!team || !IsOwn(team)) return;
  if (IsClient() && BattleStarted()) S().reportSelectedTeam(team);
  S().clearSoldierMarks();
  // The old team's box is hidden before the index changes, and the new one is laid out below only
  // if the preference asks for it.
  if (g_selected >= 0) ui_HideInfoBox();
  g_selected = team->index;
  NoteTeamEvent("selected", team);
  if (VehicleTeam(team))
    S().markTeamVehicle(team, true);
  else
    S().selectTeamSprites(team);
  if (g.roster && g.roster->visible) S().drawRosterBar(0, 0);
  S().rebuildTeamPanel();
  if (pref_GetValue(kPrefSoldierMon) != 0) {
    ui_LayoutInfoBox();
    ui_RefreshInfoBox();
  }
}

void sel_Deselect() {
  S().clearSoldierMarks();
  if (g_selected >= 0) ui_HideInfoBox();
  g_selected = -1;
}

// Goes through ui_SelectedTeam so that an index past the end of the team list reads as no
// selection.
int32_t sel_SelectedTeam() { return ui_SelectedTeam() ? g_selected : -1; }

TeamInstance* ui_SelectedTeam() {
  const int32_t side = LocalSide() & 1;
  if (g_selected < 0 || static_cast<size_t>(g_selected) >= g_units.teams[side].size()) return nullptr;
  return &g_units.teams[side][static_cast<size_t>(g_selected)];
}

SoldierInstance* ui_HoveredSoldier() { return g_hovered; }
void ui_SetHoveredSoldier(SoldierInstance* soldier) { g_hovered = soldier; }

void ui_ExpireLines() { S().expireMessageLines(); }

void ui_DropStaleHover() {
  if (g_hovered && g_hovered->health > 2) g_hovered = nullptr;
}

// ---- Keys ----

void ui_OnBattleKey(const InputEvent& event) {
  const int32_t code = static_cast<int32_t>(event.code);
  if (S().popupOpen()) return;
  // While the banner is up, only the Escape character gets past.
  if (S().bannerShown() && !(event.kind == kInputChar && code == 27)) return;
  if (S().chatOpen()) {
    S().chatKey(event);
    return;
  }
  // Group keys and lessons are asked before the filter on characters, because they are handed
  // other kinds of key event too.
  if (sel_GroupKey(event)) return;
  if (IsTutorial() && S().lessonKey(event)) return;
  if (event.kind != kInputChar) return;
  if (IsNetworkGame()) {
    if (code == 126 || code == 13) {
      S().openChatLine();
      return;
    }
    if (code == 27) {
      const int32_t bits = S().peerPauseBits();
      // The confirmation is asked only for these pause values. If it is declined, Escape carries
      // on below and can still cancel targeting.
      if ((bits == 2 || bits == 4 || bits == 8 || bits == 255) && S().confirmInBattle()) {
        S().abortBattle();
        return;
      }
    }
  }
  if (ord_TargetingMode() != kTmIdle) {
    // While targeting is active every remaining character goes to it, so no order hot key can fire
    // in the middle of an aim.
    ord_OnCancelKey(code);
    return;
  }
  TeamInstance* team = ui_SelectedTeam();
  if (team && IsOwn(team) && team->status == 0) {
    ord_Targeting().autoMoveOrFire = 0;
    ord_OrderHotKey(0, team, code);
  }
}

// ---- Scrolling ----

int32_t ui_EdgeScrollCode() {
  int32_t x = 0, y = 0;
  S().cursorPos(&x, &y);
  const Rect& s = g.screen;
  const int32_t bottom = ord_IsMapModeActive() ? ViewScreen().bottom : s.bottom;
  const int32_t h = x <= s.left + kEdgeMargin ? -1 : x >= s.right - kEdgeMargin ? 1 : 0;
  const int32_t v = y <= s.top + kEdgeMargin ? -1 : y >= bottom - kEdgeMargin ? 1 : 0;
  static constexpr int32_t kCodes[3][3] = {{103, 104, 105}, {100, 0, 102}, {97, 98, 99}};
  return kCodes[v + 1][h + 1];
}

void ui_EdgeScroll() {
  if (!g.panels || S().popupOpen() || S().zoomedShown()) return;
  const int32_t code = ui_EdgeScrollCode();
  if (code == 0) return;
  const uint32_t now = S().milliseconds();
  // The unsigned difference stays right when the millisecond counter wraps. Another direction or a
  // pause of a second starts the acceleration again from 0.
  if (code == g.lastScroll && now - g.lastScrollTime < kEdgeRepeatMs)
    g.scrollRepeat = std::min(g.scrollRepeat + 1, 9);
  else
    g.scrollRepeat = 0;
  ui_ScrollStep(code);
  g.lastScroll = code;
  g.lastScrollTime = now;
}

void ui_ScrollKey(int32_t virtualKey) {
  if (!InScreenMode10() || S().bannerShown() || S().zoomedShown()) return;
  // Keys have no time limit: the same key keeps counting, from 1 up to 4, so they accelerate less
  // than the edges, which reach 9.
  g.scrollRepeat = virtualKey == g.lastScroll ? std::min(g.scrollRepeat + 1, 4) : 1;
  g.lastScroll = virtualKey;
  ui_ScrollStep(virtualKey);
}

// Both arguments are clamped to the table, so an odd stored preference cannot read outside it.
// Preference 1 with repeat 5 gives 32 pixels.
int32_t ui_ScrollStepPixels(int32_t scrollPreference, int32_t repeat) {
  static constexpr int32_t kSteps[3][10] = {
      {8, 8, 16, 16, 16, 24, 24, 24, 32, 32},
      {8, 8, 16, 16, 24, 32, 40, 48, 56, 64},
      {16, 24, 32, 40, 48, 56, 64, 72, 80, 88},
  };
  return kSteps[std::clamp(scrollPreference, 0, 2)][std::clamp(repeat, 0, 9)];
}

void ui_ScrollStep(int32_t code) {
  int32_t dx = 0, dy = 0;
  if (!ScrollDirection(code, &dx, &dy)) return;
  LimitToMap(&dx, &dy);
  if (dx == 0 && dy == 0) return;
  int32_t step = ui_ScrollStepPixels(static_cast<int32_t>(pref_GetValue(kPrefScroll)), g.scrollRepeat);
  // Outside repeated frames the step is enlarged, more so at low frame rates. A step of 32 becomes
  // 160 at 9 frames or more, 192 below 9 and 224 below 5. The test for 5 comes first because such
  // a rate is also below 9.
  if (!g.repeatedFrame) step *= S().frameRateBelow(5) ? 7 : S().frameRateBelow(9) ? 6 : 5;
  view_ScrollBy(dx * step, dy * step);
}

bool ui_CanScrollToward(int32_t dx, int32_t dy) {
  LimitToMap(&dx, &dy);
  return dx != 0 || dy != 0;
}

void ui_ViewRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  const Rect& v = ViewScreen();
  *left = v.left;
  *top = v.top;
  *right = v.right;
  *bottom = v.bottom;
}

// ---- Per frame ----

void ui_BattleFrameHud() {
  if (ord_TargetingMode() == kTmIdle) S().selectCursor(0);
  S().drawRosterBar(0, 0);
  S().drawTeamPanelRows(1, 0);
  MoraleWarnings();
  g.moraleArmed = 1;
}

// ---- Expanded view ----

void ui_ToggleExpandedView(uint8_t toggle) {
  sel_ClearSelection();
  sel_Deselect();
  const bool zoomed = S().zoomedShown();
  if (toggle) {
    if (zoomed) return;
    pref_SetValue(kPrefExpanded, pref_GetValue(kPrefExpanded) ? 0 : 1);
  }
  if (!g.view) return;
  if (zoomed) {
    SetViewScreen(S().zoomedRect());
    if (g.mapSurface) qd_FillPortRectIndex(g.view->inner, kMapSurfaceColour, g.mapSurface);
    return;
  }
  // The view's map rectangle is kept within the map it shows (read by now at the battle's set-up).
  if (g_mapHeader.columns > 0 && g_mapHeader.rows > 0) view_SetMapExtent(g_mapHeader.columns, g_mapHeader.rows);
  const bool expanded = pref_GetValue(kPrefExpanded) != 0;
  const Rect v = expanded ? g.view->alternate : g.view->inner;
  SetViewScreen(v);
  // At half scale each map pixel takes two on the screen, so a view 800 wide covers 400 map
  // pixels.
  const int32_t scale = view_Coords().halfScale ? 2 : 1;
  const int32_t w = (v.right - v.left) / scale, h = (v.bottom - v.top) / scale;
  Rect& world = World();
  int32_t left = world.left, top = world.top;
  if (expanded) {
    // Kept inside the map: moved back from the right and bottom edges.
    if (view_MapWidth() > 0) left = std::max(0, std::min(left, view_MapWidth() - w));
    if (view_MapHeight() > 0) top = std::max(0, std::min(top, view_MapHeight() - h));
  }
  world = Rect{left, top, left + w, top + h};
  view_Coords().mapLeft = left;
  view_Coords().mapTop = top;
  if (g_soundListener) g_soundListener->SetView(&world);  // pan and volume follow the view
  if (!expanded && g.mapSurface) qd_FillPortRectIndex(g.below, kMapSurfaceColour, g.mapSurface);
  S().setExpandButtonImage(expanded ? 15 : 38);
  // Done before the roster redraw below, which depends on the visible flag.
  SetPanelsVisible(!expanded);
  S().layoutMessageLines();
  // The new layout is drawn whole: the view with all of its background on the next frame (no
  // rectangles of the old layout restored), the roster with every cell and the log, and the
  // team-panel strip with its buttons, which the area below the view was painted over.
  gfx_SetDirtyRectMode(false);
  if (g.roster && g.roster->visible) S().drawRosterBar(0, 1);
  S().drawTeamPanelRows(0, 1);
  if (InScreenMode10()) ui_RedrawBattleScreen();
}

void ui_SetBattleStarted(uint8_t flag) {
  if (GameSetup* setup = game_Setup()) setup->battleStarted = flag;
  gfx_SetDirtyRectMode(false);  // the next frame is a full redraw
}

// ---- Colours ----

int32_t ui_StrengthColour(int32_t value) {
  if (value < 114) return 255;
  if (value <= 197) return 24;
  if (value < 283) return 56;
  return 88;
}

// Classes outside 0 to 10, negative ones included, get colour 6.
int32_t ui_StatusColourOf(int32_t statusClass) {
  if (statusClass >= 0 && statusClass <= 1) return 255;
  if (statusClass >= 2 && statusClass <= 3) return 24;
  if (statusClass >= 4 && statusClass <= 6) return 56;
  if (statusClass >= 7 && statusClass <= 10) return 88;
  return 6;
}
void ui_StatusColour(int32_t statusClass, int32_t* colour) { *colour = ui_StatusColourOf(statusClass); }

// A null record or a count of zero or less sums to 0.
int32_t ui_SumValues(const int32_t* record, int32_t n) {
  int32_t sum = 0;
  for (int32_t i = 0; record && i < n; ++i) sum += record[i];
  return sum;
}

int32_t ui_WeaponClassIcon(int32_t value) { return sim_ValueBand(value); }
