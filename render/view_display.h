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
