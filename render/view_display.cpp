// The battle's display objects and the services that reach them.
#include "render/view_display.h"

#include <memory>

#include "data/setup.h"
#include "render/gfx_marker.h"
#include "render/render.h"
#include "render/view_coords.h"
#include "render/view_overview.h"
#include "render/view_ui.h"
#include "render/view_zoom.h"

namespace {

// Sole owner of the battle's six display objects. The pointers are null before
// view_CreateBattleDisplayObjects and again after view_FreeBattleDisplayObjects, and the accessors
// below lend them raw, so a caller must test for null and must not keep a pointer past the free.
struct DisplayObjects {
  std::unique_ptr<OverviewMap> overview;
  std::unique_ptr<ZoomedOutView> zoomed;
  std::unique_ptr<MapMarker> defend, hide;
  std::unique_ptr<MarkerBitmap> orderMarks, waypoints;
};
// Made once and never destroyed at exit: the shutdown sequence frees a battle still set up, while
// destructors run at exit could outlive the display and font tables they free into.
DisplayObjects& g = *new DisplayObjects;

constexpr int32_t kOrderMarkerSize = 14, kWaypointIconSize = 12;

// This and ZoomedToScreen stay installed in the coordinate services after the battle's objects are
// freed, hence the test; without a view the outputs are left as the caller set them.
void ZoomedToMap(int32_t x, int32_t y, int32_t* mx, int32_t* my) {
  if (g.zoomed) g.zoomed->ScreenToMap(x, y, mx, my);
}
void ZoomedToScreen(int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
  if (g.zoomed) g.zoomed->MapToScreen(x, y, sx, sy);
}

}  // namespace

void view_CreateBattleDisplayObjects(DrawingPort* frame, const Rect& panel) {
  // Freeing first destroys the old set before the new one is built; assigning over a live pointer
  // would have both alive for a moment.
  view_FreeBattleDisplayObjects();
  g.overview = std::make_unique<OverviewMap>(frame);
  g.zoomed = std::make_unique<ZoomedOutView>(frame, panel);
  g.defend = std::make_unique<MapMarker>(0);
  g.hide = std::make_unique<MapMarker>(1);
  g.orderMarks = std::make_unique<MarkerBitmap>(kOrderMarkerPicture, kOrderMarkerSize);
  g.waypoints = std::make_unique<MarkerBitmap>(kWaypointIconPicture, kWaypointIconSize);
  view_InstallDisplayServices();
}

void view_FreeBattleDisplayObjects() {
  g.overview.reset();
  g.zoomed.reset();
  g.defend.reset();
  g.hide.reset();
  g.orderMarks.reset();
  g.waypoints.reset();
}

OverviewMap* view_Overview() { return g.overview.get(); }
ZoomedOutView* view_Zoomed() { return g.zoomed.get(); }
const MapMarker* view_FacingMarker(bool hide) { return hide ? g.hide.get() : g.defend.get(); }
MarkerBitmap* view_OrderMarkerIcons() { return g.orderMarks.get(); }
MarkerBitmap* view_WaypointIcons() { return g.waypoints.get(); }

bool view_ZoomedOutShown() { return g.zoomed && g.zoomed->on; }

void view_ZoomedOutRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  const Rect r = g.zoomed ? g.zoomed->onScreenRect : Rect{0, 0, 0, 0};
  *left = r.left, *top = r.top, *right = r.right, *bottom = r.bottom;
}

void view_SetZoomedOut(bool on) {
  if (!g.zoomed) return;
  // The markers are rebuilt before the flag goes up, so the view is not shown with the team
  // positions from its last use.
  if (on) g.zoomed->UpdateTeamMarkers();
  g.zoomed->on = on ? 1 : 0;
  // The set-up record, when there is one, keeps a copy of the flag.
  if (GameSetup* setup = game_Setup()) setup->zoomedOut = g.zoomed->on;
}

void view_RedrawSmallMapPictures() {
  if (g.zoomed) g.zoomed->RedrawPicture();
  if (g.overview) g.overview->ReloadPicture();
}

void view_InstallDisplayServices() {
  ViewCoordServices& c = view_CoordServices();
  c.zoomedOutShown = view_ZoomedOutShown;
  c.zoomedScreenToMap = ZoomedToMap;
  c.zoomedMapToScreen = ZoomedToScreen;
  view_UiServices().displayCreated();
}

// Without a view the test stops before the call, so x and y stay unwritten.
bool view_ZoomedTeamPosition(TeamInstance* team, int32_t* x, int32_t* y) {
  return g.zoomed && g.zoomed->TeamPosition(team, x, y);
}

Rect view_ZoomedScreenRect() {
  Rect r{0, 0, 0, 0};
  view_ZoomedOutRect(&r.left, &r.top, &r.right, &r.bottom);
  return r;
}
