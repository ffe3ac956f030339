// The zoomed-out view of the whole battlefield.
#include "render/view_zoom.h"

#include <algorithm>

#include "Tools/qd.h"
#include "render/view_ui.h"
#include "render/view_coords.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_types.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/spr_pick.h"
#include "render/view_display.h"
#include "render/view_map.h"
#include "render/view_overview.h"
#include "render/view_pic.h"
#include "shell/gdg.h"
#include "shell/rnd.h"
#include "shell/ui_text.h"
#include "sim/team_status.h"

namespace {

// Shows the whole battlefield scaled into a panel and turns clicks on it into selection, targeting
// and order presses. Layout fixes the scale and the two rectangles that the point conversions use,
// so it runs before the off-screen picture is made. That picture holds the overview map and the
// tile marks. Draw copies it to the target and then paints title, map points, icons, orders and
// names straight onto the target. UpdateTeamMarkers refills the marker table at the start of the
// overlays, and both the drawing and TeamAtPoint read that table, so clicks match what was last
// drawn.
Rect Moved(const Rect& r, int32_t dx, int32_t dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
const char* MapName() {
  const GameRecord* record = game_Current();
  return record ? record->battle.map_name : "";
}
const GameSetup* Setup() { return game_Setup(); }
uint8_t LocalSide() { return Setup() ? Setup()->localSide : 0; }
// The hook may be unset, which counts as false: other sides' teams then stay closed to clicks.
bool ShowEverything() {
  const PickHooks& h = spr_PickHooks();
  return h.showEverything && h.showEverything();
}
// The smallest of the three limits keeps an index valid for the team count, the team vector and
// the fixed marker array alike. Loops over g_units.teams and markers both depend on it.
int32_t MarkerCount(int32_t side) {
  return std::min<int32_t>({g_units.teamCount[side], int32_t(g_units.teams[side].size()), kZoomedMarkersPerSide});
}

// Order-line colours of Move, Move Fast and Sneak; other kinds draw as Move.
int32_t LineColour(int32_t kind) { return kind == kOrderMoveFast ? 168 : kind == kOrderSneak ? 54 : 152; }

}  // namespace

// Counts elements, not distinct types, so two elements of the same building type are enough. A
// tile outside the map gives false, and ids without a type are skipped.
bool view_TileSpecial(int32_t tile) {
  if (tile < 0 || size_t(tile) >= g_mapTiles.size()) return false;
  int32_t n = 0;
  for (int16_t id : g_mapTiles[size_t(tile)].element_types) {
    const ElementType* t = map_ElementTypeOf(id);
    if (t && (t->flags & kElemBuilding)) ++n;
  }
  return n >= 2;
}

// Classes 0 to 2 take icons from the 20s, which DrawTeamMarker finds in the lower part of the
// sheet. The others go by symbol kind, limited to 0..5, so a kind of 6 draws as 5.
int32_t view_TeamIcon(const TeamInstance& team) {
  if (team.teamClass == 0) return 20;
  if (team.teamClass == 1) return 21;
  if (team.teamClass == 2) return 23;
  const int32_t kind = team_MapSymbolKind(team);
  return kind == 6 ? 5 : std::clamp(kind, 0, 5);
}

// Layout comes first because the picture surface takes its size from pictureRect, and MarkTile
// needs scale, picture and tileMarks. The view starts switched off: nothing is drawn or clicked
// until on is set.
ZoomedOutView::ZoomedOutView(DrawingPort* t, const Rect& panel) {
  Layout(panel);
  target = t;
  picture = gfx_NewSurface(pictureRect);
  tileMarks = std::make_unique<MarkerBitmap>(kTileMarkPicture, 10);
  // The overview goes in before the marks, which are painted over it.
  view_LoadOverviewInto(picture, MapName());
  MarkAllTiles();
  teamIcons = std::make_unique<MarkerBitmap>(kTeamIconPicture);
  teamIcons->frameRect = Rect{0, 0, 22, 16};
  // The same 22 x 16 size as the frame, but around the origin, so moving it by a marker's point
  // centres the icon there.
  teamIcons->centredRect = Rect{-11, -8, 11, 8};
  highlight = std::make_unique<MarkerBitmap>(kTeamHighlightPicture);
  highlight->frameRect = Rect{0, 0, 22, 16};
  on = 0;
}

// Only the picture is freed here; the target port was handed in and stays with its owner.
ZoomedOutView::~ZoomedOutView() {
  highlight.reset();
  teamIcons.reset();
  tileMarks.reset();
  gfx_FreeSurface(picture);
}

// A tile is 40 map pixels wide and high. With 20 x 10 tiles (800 x 400) and a panel of 400 x 300
// the ratios are 0.5 and 0.75; the smaller one wins, giving a picture of 400 x 200.
void ZoomedOutView::Layout(const Rect& r) {
  const int32_t mapW = g_mapHeader.columns * 40, mapH = g_mapHeader.rows * 40;
  // An empty map gives scale 0, which the conversions back to map positions test before dividing.
  scale =
      mapW > 0 && mapH > 0 ? std::min(float(r.right - r.left) / float(mapW), float(r.bottom - r.top) / float(mapH)) : 0;
  int32_t w = int32_t(float(mapW) * scale), h = int32_t(float(mapH) * scale);
  // The picture is no larger than the background surface. Only its size is limited; the scale
  // stays, so points keep their places.
  if (DrawingPort* bg = view_MapBackground()) {
    w = std::min(w, bg->surface.width);
    h = std::min(h, bg->surface.height);
  }
  pictureRect = Rect{0, 0, w, h};
  onScreenRect = pictureRect;
  qd_CenterRect(&onScreenRect, &r);
}

// Paints into the picture, not onto the screen, so a mark shows from the next Draw on and stays
// until the picture is reloaded. The frame is chosen by moving the source rectangle frame x
// frameStep to the right.
void ZoomedOutView::MarkTile(int32_t tile, int32_t frame) {
  if (!picture || !tileMarks) return;
  int32_t px = 0, py = 0;
  map_PositionToPixel(int16_t(tile), 5, &px, &py);
  const int32_t x = int32_t(float(px) * scale + float(pictureRect.left));
  const int32_t y = int32_t(float(py) * scale + float(pictureRect.top));
  Rect at{};
  if (!view_FitRectInRect(pictureRect, Moved(tileMarks->centredRect, x, y), &at)) return;
  tileMarks->Blit(nullptr, picture, Moved(tileMarks->frameRect, frame * tileMarks->frameStep, 0), at, nullptr,
                  kMarkerBlitKeyed);
}

void ZoomedOutView::MarkAllTiles() {
  for (int32_t t = 0; t < int32_t(g_mapTiles.size()); ++t)
    if (view_TileSpecial(t)) MarkTile(t, 0);
}

// Special tiles keep frame 0, the mark they already carry; other tiles get frame 1.
void ZoomedOutView::DrawLocationFlag(int32_t tile) { MarkTile(tile, view_TileSpecial(tile) ? 0 : 1); }

// Reloading the overview wipes location flags too, and only the special tiles are marked again.
// Flags still wanted must be drawn anew.
void ZoomedOutView::RedrawPicture() {
  view_LoadOverviewInto(picture, MapName());
  MarkAllTiles();
}

void ZoomedOutView::Draw(bool asked) {
  if (!on || !asked || !picture || !target) return;
  // Copying the picture first also erases the overlays of the previous draw, which exist only on
  // the target.
  gfx_BlitRect(picture, target, pictureRect, onScreenRect);
  DrawOverlays();
}

// Like the sum in MarkTile, but offset by the map's place on the screen instead of the picture's
// origin.
void ZoomedOutView::PointOf(int16_t tile, uint8_t element, int32_t* x, int32_t* y) const {
  int32_t px = 0, py = 0;
  map_PositionToPixel(tile, int8_t(element), &px, &py);
  *x = int32_t(float(px) * scale + float(onScreenRect.left));
  *y = int32_t(float(py) * scale + float(onScreenRect.top));
}

void ZoomedOutView::UpdateTeamMarkers() {
  TeamInstance* selected = view_UiServices().selectedTeam();
  const PickHooks& hooks = spr_PickHooks();
  RubberBand* band = view_UiServices().rubberBandState();
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t j = 0; j < MarkerCount(side); ++j) {
      TeamMarker& m = markers[side][j];
      TeamInstance& team = g_units.teams[side][size_t(j)];
      // Cleared before the tests, so a team that is skipped now cannot leave its old marker to be
      // drawn or clicked.
      m.visible = 0;
      if ((hooks.teamShown && !hooks.teamShown(&team)) || team.status != kTeamActive) continue;
      m.visible = 1;
      // A team with a move preview is placed at the previewed position while its own tile stays
      // unchanged.
      if (&team == previewTeam)
        PointOf(previewTile, previewElement, &m.x, &m.y);
      else
        PointOf(team.tile, team.element, &m.x, &m.y);
      m.icon = view_TeamIcon(team);
      const bool inBand = band && view_UiServices().setContains(&band->set, &team);
      // The selected team gets 0 even when it is also in the band or the selection; those give 1,
      // and the rest -1 for no frame.
      m.highlight = &team == selected ? 0 : inBand || view_UiServices().isInSelection(&team) ? 1 : -1;
    }
}

// Moves an icon near the edge back inside the map. Drawing and hit testing share this result, so
// an icon is clicked where it is seen.
Rect ZoomedOutView::IconRect(const TeamMarker& m) const {
  Rect at = Moved(teamIcons->centredRect, m.x, m.y), fitted = at;
  view_FitRectInRect(onScreenRect, at, &fitted);
  return fitted;
}

void ZoomedOutView::DrawTeamMarker(const TeamMarker& m, int32_t side) const {
  const Rect dest = IconRect(m);
  // Each side has a band 32 pixels high, and icons from 20 on lie 64 lower. Icon 23 of side 1 is
  // read at x = 3 x 22 = 66, y = 32 + 64 = 96.
  const int32_t sx = (m.icon < 20 ? m.icon : m.icon - 20) * 22, sy = side * 32 + (m.icon >= 20 ? 64 : 0);
  teamIcons->Blit(nullptr, target, Rect{sx, sy, sx + 22, sy + 16}, dest, nullptr, kMarkerBlitKeyed);
  if (m.highlight == 0 || m.highlight == 1)
    highlight->Blit(nullptr, target, Rect{m.highlight * 22, 0, m.highlight * 22 + 22, 16},
                    Rect{dest.left, dest.top, dest.left + 22, dest.top + 16}, nullptr, kMarkerBlitKeyed);
}

// The order of drawing is the order of layers: title and map points lie lowest, then icons, the
// selected team's orders, and the names on top.
void ZoomedOutView::DrawOverlays() {
  UpdateTeamMarkers();
  const GameRecord* record = game_Current();
  const Rect& view = gfx_ViewSurfaces().screenView;
  if (record) {
    ImageSize size{0, 0};
    const uint32_t slot = record->battle.map_index;
    // The size is needed first, to centre the title in the view and keep it 6 pixels above the
    // bottom.
    gdg_GetImageEntry(kMapTitleSet, slot, &size);
    gdg_DrawImageKeyed(target, kMapTitleSet, view.left + (view.right - view.left) / 2 - size.width / 2,
                       view.bottom - size.height - 6, slot);
    view_DrawMapPointOwners(target, scale, onScreenRect.left, onScreenRect.top, kZoomedOwnerSets, 7);
  }
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t j = 0; j < MarkerCount(side); ++j)
      if (markers[side][j].visible) DrawTeamMarker(markers[side][j], side);
  // The side and index are checked because they address the marker table directly, and a selected
  // team may lie beyond its 15 entries.
  if (TeamInstance* selected = view_UiServices().selectedTeam();
      selected && selected->side <= 1 && selected->index >= 0 && selected->index < MarkerCount(selected->side)) {
    const TeamMarker& m = markers[selected->side][selected->index];
    if (m.visible) DrawTeamOrders(selected, m.x, m.y);
  }
  // Text goes to the current port, so the target is made current for the names and the former port
  // is put back even when drawing could not begin.
  DrawingPort* saved = nullptr;
  qd_GetPort(&saved);
  qd_SetPort(target);
  if (qd_BeginDraw()) {
    qd_UseTextStyle(10);
    const PickHooks& hooks = spr_PickHooks();
    for (int32_t side = 0; side < 2; ++side)
      for (int32_t j = 0; j < MarkerCount(side); ++j) {
        const TeamMarker& m = markers[side][j];
        const TeamInstance& team = g_units.teams[side][size_t(j)];
        // This hook is separate from the one that decides the icon: a team can show its icon
        // without its name.
        if (!m.visible || (hooks.teamShownOnMap && !hooks.teamShownOnMap(&team))) continue;
        const char* name = team.body.name;
        const int32_t w = ui_TextWidth(name);
        // The name sits above the icon if there is room, otherwise below. With the map's top at
        // 100, a marker at y 130 puts the bottom at 118, one at y 120 at 138.
        const int32_t b = onScreenRect.top + 12 < m.y - 12 ? m.y - 12 : m.y + 18;
        Rect box{m.x - w / 2, b - 12, m.x - w / 2 + w, b}, moved{};
        if (view_FitRectInRect(onScreenRect, box, &moved))
          ui_DrawShadowTextLow(name, moved.left, moved.bottom, kZoomedNameColour);
      }
    qd_EndDraw();
  }
  qd_SetPort(saved);
}

// Draws the orders of one team; x0 and y0 are its marker's centre, where the first route line
// starts.
void ZoomedOutView::DrawTeamOrders(TeamInstance* team, int32_t x0, int32_t y0) {
  MarkerBitmap* waypoints = view_WaypointIcons();
  MarkerBitmap* orderMarks = view_OrderMarkerIcons();
  auto icon = [&](MarkerBitmap* b, int32_t frame, int32_t x, int32_t y) {
    Rect at{};
    if (!b || !view_FitRectInRect(onScreenRect, Moved(b->centredRect, x, y), &at)) return;
    b->Blit(nullptr, target, Moved(b->frameRect, frame * b->frameStep, 0), at, nullptr, kMarkerBlitKeyed);
  };
  const int32_t mode = view_UiServices().targetingMode();
  OrderRecord* targeted = view_UiServices().targetOrder();
  if ((mode == 11 || mode == 12) && targeted && targeted->team == team)
    for (int32_t i = 0; i < targeted->waypointCount && i < kOrderWaypoints; ++i) {
      int32_t x = 0, y = 0;
      view_MapToScreen(targeted->waypoints[i].x, targeted->waypoints[i].y, &x, &y);
      icon(waypoints, i, x, y);
    }
  // Before the battle starts the orders wait in the pending queue, afterwards they are in the
  // active one. No setup counts as started.
  const bool started = !Setup() || Setup()->battleStarted != 0;
  for (OrderRecord* o = started ? view_UiServices().firstActive() : view_UiServices().firstPending(); o; o = o->next) {
    if (o->team != team) continue;
    if (o->kind == kOrderDefend || o->kind == kOrderHide) {
      if (mode == 13) continue;
      // Drawing writes to the order here: its target point follows the team's present position.
      map_PositionToPixel(team->tile, int8_t(team->element), &o->targetX, &o->targetY);
      if (target && qd_LockPixels(target)) {
        view_DrawIcon(o->kind != kOrderDefend, o->targetX, o->targetY, uint16_t(o->facing));
        qd_UnlockPixels(target);
      }
    } else if (o->waypointCount > 0) {
      // This is a reference to the shared screen view. It is narrowed to the map while the lines
      // are drawn and must be restored afterwards, as other drawing, the map title included, reads
      // it.
      Rect& view = gfx_ViewSurfaces().screenView;
      const Rect kept = view;
      view = onScreenRect;
      if (target && qd_LockPixels(target)) {
        int32_t px = x0, py = y0;
        for (int32_t i = 0; i < o->waypointCount && i < kOrderWaypoints; ++i) {
          const int32_t x = int32_t(float(o->waypoints[i].x) * scale) + onScreenRect.left;
          const int32_t y = int32_t(float(o->waypoints[i].y) * scale) + onScreenRect.top;
          view_DrawThickLine(px, py, x, y, LineColour(o->kind));
          px = x, py = y;
        }
        qd_UnlockPixels(target);
      }
      view = kept;
      // A second pass after the lines, so that the waypoint icons lie over them; the waypoint's
      // index picks the frame.
      for (int32_t i = 0; i < o->waypointCount && i < kOrderWaypoints; ++i) {
        int32_t x = 0, y = 0;
        MapToScreen(o->waypoints[i].x, o->waypoints[i].y, &x, &y);
        icon(waypoints, i, x, y);
      }
    } else {
      int32_t x = 0, y = 0;
      view_MapToScreen(o->targetX, o->targetY, &x, &y);
      // Marker 53 is frame 0, so marker 55 takes frame 2.
      icon(orderMarks, o->marker - 53, x, y);
    }
  }
}

// Uses the markers of the last update. Where icons overlap, side 0 and then the lower index wins.
TeamInstance* ZoomedOutView::TeamAtPoint(int32_t x, int32_t y) const {
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t j = 0; j < MarkerCount(side); ++j) {
      const TeamMarker& m = markers[side][j];
      if (!m.visible) continue;
      const Rect r = IconRect(m);
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return &g_units.teams[side][size_t(j)];
    }
  return nullptr;
}

// True means the click fell on the map and is used up, even if nothing was selected. Order markers
// are tried before teams, and teams before open ground.
bool ZoomedOutView::HandleClick(int32_t x, int32_t y, uint32_t flags) {
  if (!on || x < onScreenRect.left || x >= onScreenRect.right || y < onScreenRect.top || y >= onScreenRect.bottom)
    return false;
  const uint32_t now = rnd_Milliseconds();
  const ViewUiServices& ui = view_UiServices();
  OrderRecord* order = nullptr;
  if (spr_PickOrderMarker(x, y, &order)) {
    if (!order || !order->team) return true;
    // A selection that contains the order's team survives, so the whole group stays selected.
    if (!ui.isInSelection(order->team)) ui.clearSelection();
    ui.onOrderMarker(order, x, y, flags);
    return true;
  }
  TeamInstance* team = TeamAtPoint(x, y);
  if (!team) {
    ui.deselect();
    ui.clearSelection();
    ui.beginPressTimer(x, y, flags, now, -1, nullptr);
    return true;
  }
  if (!ShowEverything() && team->side != LocalSide()) {
    ui.clearSelection();
    return true;
  }
  // The team is clicked twice, first without and then with selecting, and the button is recorded
  // between the two. Flag 0x800 is the right button.
  ui.clickTeam(team, flags, false);
  ui.setPressLeft((flags & 0x800) ? 0 : 1);
  ui.clickTeam(team, flags, true);
  // The left button starts a targeting with Alt held, else the press timer; the right button acts
  // on the team at once.
  if (!(flags & 0x800)) {
    if (flags & kInputAlt)
      ui.beginTargetZoomed(nullptr, team, 5, 0, nullptr);
    else
      ui.beginPressTimer(x, y, flags, now, -1, team);
  } else {
    ui.onTeamPress(team, -1, x, y);
  }
  return true;
}

// Gives the previewed place, as the markers do. It fails only for a null team; a hidden team still
// yields its position.
bool ZoomedOutView::TeamPosition(const TeamInstance* team, int32_t* x, int32_t* y) const {
  if (!team) return false;
  if (team == previewTeam)
    PointOf(previewTile, previewElement, x, y);
  else
    PointOf(team->tile, team->element, x, y);
  return true;
}

// The team pointer is only compared here, and the team itself is not moved. The preview lasts
// until it is cleared or replaced.
void ZoomedOutView::SetMovePreview(TeamInstance* team, int16_t tile, uint8_t element) {
  previewTeam = team;
  previewTile = tile;
  previewElement = element;
}
void ZoomedOutView::ClearMovePreview() { previewTeam = nullptr; }

// At scale 0.5 a tile is 20 pixels. A point 130 right and 70 below the map's corner is column 6,
// row 3, so tile 66 with 20 columns. Its map x is 260; 260 % 40 / 10 = 2 gives element 10. Only
// the far edges are limited, so the point must not lie left of or above the map.
void ZoomedOutView::ScreenToPosition(int32_t x, int32_t y, int16_t* tile, uint8_t* element) const {
  const int32_t columns = g_mapHeader.columns, rows = g_mapHeader.rows;
  const float cell = scale * 40.0f;
  const int32_t column = cell > 0 ? std::min(int32_t(float(x - onScreenRect.left) / cell), columns - 1) : 0;
  const int32_t row = cell > 0 ? std::min(int32_t(float(y - onScreenRect.top) / cell), rows - 1) : 0;
  *tile = int16_t(row * columns + column);
  const int32_t mx = scale > 0 ? int32_t(float(x - onScreenRect.left) / scale) : 0;
  *element = uint8_t(5 * ((mx % 40) / 10));
}

void ZoomedOutView::ScreenToMap(int32_t x, int32_t y, int32_t* mx, int32_t* my) const {
  *mx = scale > 0 ? int32_t(float(x - onScreenRect.left) / scale) : 0;
  *my = scale > 0 ? int32_t(float(y - onScreenRect.top) / scale) : 0;
}

// Reverses ScreenToMap up to rounding: at scale 0.5, map x 261 becomes 130 pixels, which converts
// back to 260.
void ZoomedOutView::MapToScreen(int32_t mx, int32_t my, int32_t* x, int32_t* y) const {
  *x = int32_t(float(mx) * scale) + onScreenRect.left;
  *y = int32_t(float(my) * scale) + onScreenRect.top;
}

// Works in place: the coordinates are passed by value before their fields are overwritten.
void ZoomedOutView::MapRectToScreen(Rect* r) const {
  MapToScreen(r->left, r->top, &r->left, &r->top);
  MapToScreen(r->right, r->bottom, &r->right, &r->bottom);
}
