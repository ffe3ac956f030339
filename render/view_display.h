// The battle's display objects made at battle set-up and freed at battle end: the overview map,
// the zoomed-out view, the two facing markers and the zoomed-out view's order-marker and waypoint
// pictures; and the services the battle interface reaches them through.
#pragma once
#include <cstdint>

#include "shell/dd.h"

struct MapMarker;
struct MarkerBitmap;
struct OverviewMap;
struct ZoomedOutView;
struct DrawingPort;
struct TeamInstance;

// Made onto the frame surface; the zoomed-out view is laid out in the panel rectangle.
void view_CreateBattleDisplayObjects(DrawingPort* frame, const Rect& panel);
OverviewMap* view_Overview();
ZoomedOutView* view_Zoomed();
const MapMarker* view_FacingMarker(bool hide);
MarkerBitmap* view_OrderMarkerIcons();
MarkerBitmap* view_WaypointIcons();
// Switches the zoomed-out view on (its team markers rebuilt first) or off.
void view_SetZoomedOut(bool on);
// Battle start: the overview and zoomed-out pictures again, without the deployment tint.
void view_RedrawSmallMapPictures();
// The selection's and the battle interface's entries for the two maps and the unit picks.
void view_InstallDisplayServices();

// Frees the overview map, the zoomed-out view, the two map markers and the two marker pictures.
void view_FreeBattleDisplayObjects();

// The pause overlay over the primary surface (checker pattern); turns dirty-rectangle mode off.
void view_DimScreen();

// True while the zoomed-out (whole-map) view is shown.
bool view_ZoomedOutShown();

// The zoomed-out view's screen rectangle (meaningful while view_ZoomedOutShown).
void view_ZoomedOutRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
Rect view_ZoomedScreenRect();  // the same as a rectangle
// The team's marker on the zoomed-out view (screen point); false without a view or a marker.
bool view_ZoomedTeamPosition(TeamInstance* team, int32_t* x, int32_t* y);

// Battle set-up: the draw list, then "TerrainA.stm" mapped read-only from the Graphics folder.
// A file that cannot be mapped goes to the fatal-error box (text 30012 with the path); false then.
bool view_LoadBattleView();

// Battle end: the draw list freed and the terrain mapping closed.
void view_FreeBattleView();
