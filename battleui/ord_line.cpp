// The targeting line drawn each frame while an order is targeted: the path and next leg of a move
// with its distance, the sight line of fire and smoke with where it is blocked and the expected
// effect, the cursor shape, and the events that end the targeting.
#include <algorithm>
#include <cstdio>

#include "battleui/ord.h"
#include "battleui/ord_target.h"
#include "battleui/sel.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "map/map.h"
#include "shell/res.h"

using namespace battleui;

namespace {

// Each frame one of the two draw functions reads the shared targeting state, clamps the cursor to
// its view and finds the start point from the team or the last path point. It then draws the line
// for the state's line kind. Both write the start and end points back into the state and rebuild
// g_info from empty, so a frame that ends early leaves no label or cursor from the frame before. A
// true result tells the caller that targeting has finished. The path drawing reads the start point
// from the state, so that point has to be stored first.
constexpr int32_t kDistanceText = 31377;
constexpr int32_t kSmokeInRange = 88;
constexpr int32_t kSmokeOutOfRange = 255;

TargetLineInfo g_info;

UiServices& S() { return ui_Services(); }

bool IsMoveLine(int32_t lineKind) { return lineKind >= kLineMove && lineKind <= kLineSneak; }
bool IsFireLine(int32_t lineKind) { return lineKind == kLineArea || lineKind == kLineFire; }

// Line kinds that are not moves give 0. ord_DrawWaypoints passes the current line kind without
// testing it, so this default can be reached.
int32_t MoveColour(int32_t lineKind) {
  switch (lineKind) {
    case kLineMove:
      return 152;
    case kLineMoveFast:
      return 168;
    case kLineSneak:
      return 54;
    default:
      return 0;
  }
}

// The right and bottom edges of r are exclusive, so the limits passed on are the last pixels
// inside: a right edge of 640 becomes 639.
void Clamp(int32_t* x, int32_t* y, const Rect& r) {
  view_ClampToRange(x, y, Rect{r.left, r.top, r.right - 1, r.bottom - 1});
}

void CellScreenPoint(int16_t tile, uint8_t element, int32_t* x, int32_t* y) {
  int32_t mx = 0, my = 0;
  map_PositionToPixel(tile, static_cast<int8_t>(element), &mx, &my);
  view_MapToScreen(mx, my, x, y);
}

void DistanceText(int32_t n, char* out, size_t size) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(n));
  const char* pieces[1] = {number};
  FormatPieces(out, size, res_GetString(kDistanceText), pieces, 1);
}

// An area line gives 6 whether or not an enemy is shown; only a plain fire line tells the two
// cases apart.
int32_t FireCursor(int32_t lineKind, bool shownEnemy) { return lineKind == kLineArea ? 6 : shownEnemy ? 4 : 5; }

// The order's kind decides, not the line kind, except for Fire, where the line kind picks the
// shape. Without an order the result is 0.
int32_t CursorFor(const OrderRecord* order, int32_t lineKind, bool shownEnemy) {
  if (!order) return 0;
  switch (order->kind) {
    case kOrderMove:
      return 1;
    case kOrderMoveFast:
      return 2;
    case kOrderSneak:
      return 3;
    case kOrderFire:
      return FireCursor(lineKind, shownEnemy);
    case kOrderSmoke:
      return 7;
    default:
      return 0;
  }
}

// The team under the cursor counts when it can act and is shown.
TeamInstance* CountedTeamUnderCursor() {
  int32_t unit = -1;
  TeamInstance* under = S().hoveredTeam(&unit);
  if (!CanAct(under) || !S().isTeamShown(under)) return nullptr;
  return under;
}

// A label whose rectangle (text width by 10 pixels, ending at the point) is moved inside the area.
void FittedLabel(const char* text, int32_t x, int32_t y, const Rect& area, int32_t colour) {
  // The point is the label's bottom right corner. When no fitting rectangle is found the label is
  // left out.
  const int32_t w = S().textWidth(text, 9);
  Rect placed{};
  if (view_FitRectInRect(area, Rect{x - w, y - 10, x, y}, &placed))
    S().drawText(text, placed.left, placed.bottom, colour, 9, true);
}

// Cancelling is tested before the button release, so Delete held in the frame of the release still
// cancels. A team that can no longer act cancels too.
bool EndsTargeting(TargetingState& t, bool escapeCounts) {
  if (S().deleteDown() || (escapeCounts && S().escapeDown()) || !CanAct(t.team)) {
    t.cancelled = t.finished = 1;
    return true;
  }
  // A release sets finished alone and leaves cancelled untouched, which is how it differs from the
  // keys above.
  if (t.finishOnRelease && !S().anyButtonDown()) {
    t.finished = 1;
    return true;
  }
  return false;
}

}  // namespace

const TargetLineInfo& ord_LastLineInfo() { return g_info; }

// Draws one segment from the start point to the first waypoint and one between each pair that
// follows, so three waypoints give three segments. The second loop bound keeps a count that is too
// large from reading past the waypoint array.
void ord_DrawPath(const OrderRecord* order, int32_t startMapX, int32_t startMapY, int32_t colour, const Rect& area) {
  int32_t px = 0, py = 0;
  view_MapToScreen(startMapX, startMapY, &px, &py);
  for (int32_t i = 0; i < order->waypointCount && i < kOrderWaypoints; ++i) {
    int32_t qx = 0, qy = 0;
    view_MapToScreen(order->waypoints[i].x, order->waypoints[i].y, &qx, &qy);
    // A thick line is started from an end that lies inside the area, swapping the ends when only
    // the far one does. With both ends outside, the segment is dotted.
    if (Inside(area, px, py))
      S().drawThickLine(px, py, qx, qy, colour);
    else if (Inside(area, qx, qy))
      S().drawThickLine(qx, qy, px, py, colour);
    else
      S().drawDottedLine(px, py, qx, qy, colour);
    px = qx;
    py = qy;
  }
}

// Kinds without a path give -1, which callers can tell apart from the 0 that MoveColour returns.
int32_t ord_PathColour(int32_t orderKind) {
  switch (orderKind) {
    case kOrderMove:
      return MoveColour(kLineMove);
    case kOrderMoveFast:
      return MoveColour(kLineMoveFast);
    case kOrderSneak:
      return MoveColour(kLineSneak);
    default:
      return -1;
  }
}

// False means only that an order exists but has no waypoint yet; having no order counts as true.
// The path begins at the start point stored in the targeting state, so the draw functions set that
// before calling.
bool ord_DrawWaypoints() {
  const TargetingState& t = ord_Targeting();
  if (!t.order) return true;
  if (t.order->waypointCount <= 0) return false;
  ord_DrawPath(t.order, t.startMapX, t.startMapY, MoveColour(t.lineKind),
               S().zoomedShown() ? S().zoomedRect() : t.view);
  return true;
}

bool ord_DrawTargetLine() {
  TargetingState& t = ord_Targeting();
  g_info = TargetLineInfo{};
  if (EndsTargeting(t, false)) return true;
  TeamInstance* team = t.team;
  OrderRecord* order = t.order;
  // An order whose class no longer matches the team's finishes the targeting without marking it
  // cancelled.
  if (order && order->teamClass != team->teamClass) {
    t.finished = 1;
    return true;
  }
  const Rect& view = t.view;
  int32_t ex = 0, ey = 0;
  S().cursorPos(&ex, &ey);
  Clamp(&ex, &ey, view);

  int32_t smx = 0, smy = 0;
  // A vehicle starts from its sprite's position when the service supplies one; other teams, and
  // vehicles without one, start from TeamPixel.
  if (!(VehicleTeam(team) && S().vehicleSpritePos(team, &smx, &smy))) TeamPixel(team, &smx, &smy);
  // Stored before the start is moved to the last waypoint below: the finished path has to begin at
  // the team, while the next leg begins where the path ends.
  t.startMapX = smx;
  t.startMapY = smy;
  int32_t sx = 0, sy = 0;
  view_MapToScreen(smx, smy, &sx, &sy);
  const bool move = IsMoveLine(t.lineKind);
  if (move && order && order->waypointCount > 0) {
    const OrderPoint& last = order->waypoints[order->waypointCount - 1];
    view_MapToScreen(last.x, last.y, &sx, &sy);
  }
  const bool grabbed = order && order->waypointGrabbed && order->waypointCount > 0;
  if (grabbed) {
    // The index is held inside the path, so with three waypoints an index of 5 moves waypoint 2.
    // The test for a positive count in grabbed keeps the clamp's upper limit from falling below
    // zero.
    const int32_t i = std::clamp(order->grabbedWaypoint, 0, order->waypointCount - 1);
    // The dragged point stays at least 3 pixels above the bottom edge: with a bottom of 480 the
    // clamped cursor may reach 479, but the point stops at 477.
    view_ScreenToMap(ex, std::min(ey, view.bottom - 3), &order->waypoints[i].x, &order->waypoints[i].y);
  }

  TeamInstance* under = CountedTeamUnderCursor();
  TeamInstance* enemy = under && under->side != LocalSide() ? under : nullptr;
  // With the automatic choice on, a Move order over an enemy or a Fire order over no enemy calls
  // for the other kind.
  if (t.autoMoveOrFire && order && ((order->kind == kOrderMove && enemy) || (order->kind == kOrderFire && !enemy))) {
    ord_AutoMoveOrFire();
  }
  // Read from the state again, because the call above may have changed the line kind since the
  // first test.
  const bool fire = IsFireLine(t.lineKind);
  const bool isMove = IsMoveLine(t.lineKind);

  int16_t startTile = 0, endTile = 0;
  uint8_t startElement = 0, endElement = 0;
  view_ScreenToMapSplit(sx, sy, &startTile, &startElement);
  view_ScreenToMapSplit(ex, ey, &endTile, &endElement);

  // Both break points start at the cursor, so a line that is not a fire line, or one with clear
  // sight, has no break along its length.
  int32_t ax = ex, ay = ey, bx = ex, by = ey;
  bool seen = true;
  int16_t blockA = endTile, blockB = endTile;
  uint8_t elemA = endElement, elemB = endElement;
  if (fire) {
    // There are three results. Seen with equal cells leaves both points at the cursor; seen with
    // different cells moves only the first point; not seen moves both to the cells reported.
    seen = S().lineOfSight(team, enemy, endTile, endElement, &blockA, &elemA, &blockB, &elemB);
    const bool same = blockA == blockB && elemA == elemB;
    if (seen && !same) {
      CellScreenPoint(blockA, elemA, &ax, &ay);
    } else if (!seen) {
      CellScreenPoint(blockA, elemA, &ax, &ay);
      CellScreenPoint(blockB, elemB, &bx, &by);
    }
  }

  // A move with an order skips this and gets its number below. A move line without an order passes
  // through both blocks, and the later one overwrites number and colour.
  if (!isMove || !order) {
    g_info.number =
        map_PositionDistance(startTile, static_cast<int8_t>(startElement), endTile, static_cast<int8_t>(endElement), 0);
    if (order && order->kind == kOrderSmoke) {
      g_info.colour = S().hasWeaponInRange(team, endTile) ? kSmokeInRange : kSmokeOutOfRange;
    } else {
      // The armour kind is asked for only when the enemy is a vehicle team; all other targets are
      // rated with 0.
      const int32_t armour = enemy && VehicleTeam(enemy) ? S().targetArmourKind(team, enemy) : 0;
      g_info.colour = ui_StatusColourOf(S().fireEffectClass(team, g_info.number, armour));
    }
  }
  if (isMove) {
    int32_t emx = 0, emy = 0, startX = 0, startY = 0;
    view_ScreenToMap(ex, ey, &emx, &emy);
    view_ScreenToMap(sx, sy, &startX, &startY);
    g_info.colour = 0;
    // Moves measure between map points rather than cells and divide by 5 in whole numbers, so a
    // distance of 203 is shown as 40.
    g_info.number = map_PointDistance(static_cast<int16_t>(startX), static_cast<int16_t>(startY),
                                      static_cast<int16_t>(emx), static_cast<int16_t>(emy)) /
                    5;
    ord_DrawWaypoints();
    // While a waypoint is dragged the cursor is shaping an existing leg, so no further leg is
    // drawn to it.
    if (!grabbed) S().drawThickLine(ex - 2, ey - 2, sx, sy, MoveColour(t.lineKind));
  }
  // Cleared on every frame, so a move line or a cursor that has left the enemy does not keep an
  // earlier team.
  t.teamUnderCursor = nullptr;
  if (fire) {
    // An area line has a single break. Joining the second point to the first also makes the label
    // test below drop the second distance.
    if (t.lineKind == kLineArea) bx = ax, by = ay;
    S().drawPatternLine(sx, sy, ex, ey, ax, ay, bx, by, t.lineKind);
    if (!seen) {
      char text[32];
      if (Inside(view, ax, ay)) {
        DistanceText(
            map_PositionDistance(startTile, static_cast<int8_t>(startElement), blockA, static_cast<int8_t>(elemA), 0),
            text, sizeof text);
        S().drawText(text, ax, ay, g_info.colour, 9, true);
      }
      // The second label is skipped when it shares even one coordinate with the first point or the
      // cursor: breaks at (100,50) and (100,80) give one label.
      if (Inside(view, bx, by) && bx != ax && by != ay && bx != ex && by != ey) {
        DistanceText(
            map_PositionDistance(startTile, static_cast<int8_t>(startElement), blockB, static_cast<int8_t>(elemB), 0),
            text, sizeof text);
        S().drawText(text, bx, by, g_info.colour, 9, true);
      }
    }
    t.teamUnderCursor = enemy;
    if (enemy && BattleStarted()) {
      int32_t emx = 0, emy = 0;
      view_ScreenToMap(ex, ey, &emx, &emy);
      // The rating uses the tiles the two teams stand on, not the cell under the cursor; only the
      // sprite is placed at the cursor.
      const int32_t value = S().fireValueAgainst(team, team->tile, enemy, enemy->tile);
      S().queueSprite(3, 61, 9, emx, emy, ui_StatusColourOf(S().rangeClass(value)));
    }
  }
  g_info.cursor = CursorFor(order, t.lineKind, enemy != nullptr);
  S().selectCursor(g_info.cursor);
  if (!grabbed) {
    // The label sits beyond the cursor, on the side away from the start, and is then pulled inside
    // the view. With the start at x 100, the cursor at 630 and a right edge of 640, 640 is reduced
    // to 610.
    int32_t lx = ex >= sx ? ex + 10 : ex - 20;
    lx = std::min(lx, view.right - 30);
    int32_t ly = ey >= sy ? ey + 20 : ey - 10;
    if (ly > view.bottom - 20) ly = view.bottom - 20;
    ly = std::max(ly, view.top + 11);
    char text[32];
    DistanceText(g_info.number, text, sizeof text);
    S().drawText(text, lx, ly, g_info.colour, 10, true);
    g_info.labelX = lx;
    g_info.labelY = ly;
    g_info.labelled = 1;
  }
  t.endX = ex;
  t.endY = ey;
  t.lastEndX = ex;
  t.lastEndY = ey;
  return t.finished != 0;
}

// Escape cancels here as well as Delete. Waypoints are not dragged and the kind is not switched
// automatically; positions come from the zoomed view's own conversions.
bool ord_DrawTargetLineZoomed() {
  TargetingState& t = ord_Targeting();
  g_info = TargetLineInfo{};
  if (EndsTargeting(t, true)) return true;
  TeamInstance* team = t.team;
  OrderRecord* order = t.order;
  const Rect z = S().zoomedRect();
  // This leaves out the frame of the zoomed view. Clamp takes one more pixel off the right and
  // bottom, so a view from 100 to 300 limits x to 101 through 297.
  const Rect area{z.left + 1, z.top + 1, z.right - 2, z.bottom - 1};
  int32_t ex = 0, ey = 0;
  S().cursorPos(&ex, &ey);
  Clamp(&ex, &ey, area);

  int32_t sx = 0, sy = 0;
  // When the zoomed view has no position for the team, the line starts at the map's origin.
  if (!S().zoomedTeamPosition(team, &sx, &sy)) view_MapToScreen(0, 0, &sx, &sy);
  S().zoomedScreenToMap(sx, sy, &t.startMapX, &t.startMapY);
  const bool isMove = IsMoveLine(t.lineKind);
  if (isMove && order && order->waypointCount > 0) {
    const OrderPoint& last = order->waypoints[order->waypointCount - 1];
    view_MapToScreen(last.x, last.y, &sx, &sy);
  }
  int16_t endTile = 0;
  uint8_t endElement = 0;
  S().zoomedScreenToPosition(ex, ey, &endTile, &endElement);
  // Measured from the team's own cell for every line kind, even when a move's next leg starts at a
  // waypoint.
  const int32_t distance =
      map_PositionDistance(team->tile, static_cast<int8_t>(team->element), endTile, static_cast<int8_t>(endElement), 0);
  g_info.number = distance;

  t.teamUnderCursor = nullptr;
  if (IsFireLine(t.lineKind)) {
    int16_t blockA = endTile, blockB = endTile;
    uint8_t elemA = endElement, elemB = endElement;
    const bool seen = S().lineOfSight(team, nullptr, endTile, endElement, &blockA, &elemA, &blockB, &elemB);
    int32_t ax = ex, ay = ey, bx = ex, by = ey;
    // The same three cases as in the unzoomed view: the first point stays at the cursor only for
    // clear sight with equal cells, and the second leaves it only when sight is blocked.
    if (!seen || !(blockA == blockB && elemA == elemB)) CellScreenPoint(blockA, elemA, &ax, &ay);
    if (!seen) CellScreenPoint(blockB, elemB, &bx, &by);
    if (order && order->kind == kOrderSmoke) {
      g_info.colour = S().hasWeaponInRange(team, endTile) ? kSmokeInRange : kSmokeOutOfRange;
    } else {
      // The upper limits belong to the lower class: 80 gives class 2 and 81 gives class 3.
      // Anything above 320 is class 5.
      const int32_t cls = distance <= 20    ? 0
                          : distance <= 40  ? 1
                          : distance <= 80  ? 2
                          : distance <= 160 ? 3
                          : distance <= 320 ? 4
                                            : 5;
      g_info.colour = ui_StatusColourOf(S().teamFireValue(team, cls));
    }
    if (t.lineKind == kLineArea) bx = ax, by = ay;
    S().drawPatternLine(sx, sy, ex, ey, ax, ay, bx, by, t.lineKind);
    if (!seen) {
      char text[32];
      const int16_t cells[2] = {blockA, blockB};
      const uint8_t elems[2] = {elemA, elemB};
      const int32_t px[2] = {ax, bx}, py[2] = {ay, by};
      for (int32_t i = 0; i < 2; ++i) {
        if (i == 1 && (bx == ax || by == ay || bx == ex || by == ey)) break;
        DistanceText(map_PositionDistance(team->tile, static_cast<int8_t>(team->element), cells[i],
                                          static_cast<int8_t>(elems[i]), 0),
                     text, sizeof text);
        FittedLabel(text, px[i], py[i], area, g_info.colour);
      }
    }
    TeamInstance* at = S().zoomedTeamAtPoint(ex, ey);
    // Any team at the point is kept, including one of the player's own, so a reader has to check
    // the side, as ord_OnFireTarget does.
    t.teamUnderCursor = at;
    g_info.cursor = order && order->kind == kOrderSmoke ? 7 : FireCursor(t.lineKind, at && S().isTeamShown(at));
  } else {
    g_info.cursor = CursorFor(order, t.lineKind, false);
  }
  if (isMove) {
    ord_DrawWaypoints();
    S().drawThickLine(sx, sy, ex, ey, MoveColour(t.lineKind));
  }
  S().selectCursor(g_info.cursor);
  char text[32];
  DistanceText(g_info.number, text, sizeof text);
  FittedLabel(text, ex, ey, area, g_info.colour);
  // These record the cursor position, not the place to which the label was moved to fit.
  g_info.labelX = ex;
  g_info.labelY = ey;
  g_info.labelled = 1;
  t.endX = t.lastEndX = ex;
  t.endY = t.lastEndY = ey;
  return t.finished != 0;
}
