// Vehicle footprint: standing room and spacing from other vehicles, usable elements, turning cost,
// route points and the 3 x 3 ground levels under the hull.
#include "sim/veh_foot.h"

#include <algorithm>

#include "data/db.h"
#include "map/map.h"
#include "sim/sim_hook.h"
#include "sim/team_order.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/team_status.h"
#include "sim/veh.h"

namespace {

// Decides where a vehicle or gun may stand and what ground lies under its hull. veh_CanStandAt
// runs veh_FootprintClear over the element itself and its eight neighbours, which in turn asks
// veh_ElementPassable about single elements, and adds the spacing from other vehicles. Route
// progress builds on that answer, while turning cost and the 3 x 3 ground levels are worked out
// separately. Hull length, 1 to 3 elements, sets how far the footprint and the ground levels
// reach.
int32_t LengthOf(const VehicleInstance& v) {
  const VehicleType* t = veh_TypeOf(v);
  return t ? veh_Length(*t) : 1;
}

}  // namespace

// Lets a footprint hang over the map edge, but only on the team's destination tile, at the end of
// a move order's route, where the team can leave the map.
bool veh_TeamMayLeaveHere(const TeamInstance& team, int16_t tile) {
  const int32_t a = team.currentOrder.code;
  return tile == team.destTile && (a == kOrderSneakTo || a == kOrderMoveTo || a == kOrderRunTo) &&
         team_AtRouteEnd(team) && team_CanRoutOffMapAt(team, team.destTile) != 0;
}

// Off the map or without a loaded type the answer is false. strict also refuses elements carrying
// both flags 0x04 and 0x08 and withdraws the road exception.
bool veh_ElementPassable(const VehicleInstance& v, int16_t tile, uint8_t element, uint8_t strict) {
  const ElementType* y = veh_ElementTypeAt(tile, element);
  const VehicleType* type = veh_TypeOf(v);
  if (!y || !type) return false;
  if (strict && (y->flags & 0x04) && (y->flags & 0x08)) return false;
  const int32_t g = y->vehicle_move[veh_GroundClass(*type)];
  // Ground closed to the class still passes in two cases: a road when not strict, or, for a
  // vehicle with a non-zero stuckCount, an element that is neither road nor marked 0x02 in flags2.
  if (g == 0) {
    const bool roadOverride = !strict && (y->flags & 0x80);
    if (!roadOverride && !(v.stuckCount != 0 && !(y->flags & 0x80) && !(y->flags2 & 0x02))) return false;
  }
  if (y->flags2 & 0x02) {
    const TeamInstance* team = veh_TeamOf(v);
    if (team && team_IsGunTeam(*team) && team->teamClass != 13 && team->teamClass != 16 && team->teamClass != 19)
      return false;
  }
  return true;
}

// Tests one direction k of a footprint at (t, e) with the hull facing f; k = -1 is the element
// itself. The return value is the hard condition, while Q only loses points for poor ground
// further out.
bool veh_FootprintClear(VehicleInstance& v, int16_t t, uint8_t e, int k, int f, int16_t& Q) {
  const int8_t o = map_OppositeFacing(int8_t(f));
  const TeamInstance* team = veh_TeamOf(v);
  const int32_t n = LengthOf(v);
  const bool mayLeave = team && veh_TeamMayLeaveHere(*team, t);
  int16_t pt = t;
  uint8_t pe = e;
  if (k != -1 && !veh_StepElement(k, pt, pe)) {
    if (!mayLeave) return false;
    pt = -1;  // off the map
  }
  if (k == -1) return veh_ElementPassable(v, t, e, 1);
  const bool alongHull = k == f || k == o;
  const bool r = pt >= 0 && veh_ElementPassable(v, pt, pe, alongHull && n >= 2 ? 1 : 0);
  // A team leaving the map passes in any direction; only its own element, tested above, still has
  // to be passable.
  if (mayLeave) return true;
  const bool gunTeam = team && team_IsGunTeam(*team);
  const bool vehicleTeam = team && team_IsVehicleTeam(*team);
  if (alongHull || gunTeam) {
    // Along the hull the test goes on to the full length. A vehicle loses 20 for each impassable
    // element, so one bad element leaves Q at 80; a gun team is refused outright.
    for (int32_t i = 2; i <= n; ++i) {
      if (!veh_StepElement(k, pt, pe)) return false;
      if (!veh_ElementPassable(v, pt, pe, 0)) {
        Q = int16_t(Q - 20);
        if (gunTeam) return false;
      }
    }
    return r;
  }
  if (!vehicleTeam) return r;
  const bool frontDiagonal = k == veh_TurnOnce(f, 1) || k == veh_TurnOnce(f, 0);
  const bool rearDiagonal = k == veh_TurnOnce(o, 1) || k == veh_TurnOnce(o, 0);
  if (frontDiagonal || rearDiagonal) {
    const int toward = frontDiagonal ? f : o;
    // From a diagonal neighbour the walk runs parallel to the hull, covering the ground beside its
    // front or rear at 10 points per bad element.
    for (int32_t i = 2; i <= n; ++i) {
      if (!veh_StepElement(toward, pt, pe)) return false;
      if (!veh_ElementPassable(v, pt, pe, 0)) Q = int16_t(Q - 10);
    }
    return r;
  }
  // Only the two directions square to the hull get here. They look two elements out and at both
  // adjoining diagonals, for longer hulls and even facings only.
  if (n == 1 || (k & 1)) return r;
  struct Look {
    int facing;
    int steps;
  };
  const Look looks[3] = {{k, 2}, {veh_TurnOnce(k, 1), 1}, {veh_TurnOnce(k, 0), 1}};
  for (const Look& l : looks) {
    int16_t lt = t;
    uint8_t le = e;
    for (int s = 0; s < l.steps; ++s)
      if (!veh_StepElement(l.facing, lt, le)) return false;
    if (!veh_ElementPassable(v, lt, le, 0)) Q = int16_t(Q - 10);
  }
  return r;
}

// True when the footprint is clear and no other vehicle is too near. blocked reports the second
// cause. percentage can fall below 0, and it is not written when the vehicle is null or already
// stands there with this facing.
bool veh_CanStandAt(VehicleInstance* vehicle, int16_t t, uint8_t e, int8_t f, uint8_t* blocked, int16_t* percentage) {
  uint8_t B = 0;
  if (blocked) *blocked = 0;
  if (!vehicle) return false;
  VehicleInstance& v = *vehicle;
  if (t == v.tile && e == v.element && f == veh_HullFacing(v)) return true;
  const bool placed = v.tile >= 0;
  const bool lifted = placed && map_ElementOccupancy(v.tile, int8_t(v.element), -1, -1, 1) == 3;
  // The vehicle must not block itself, so its mark is lifted for the test and set again before
  // returning.
  if (lifted) map_ClearOccupant(v.tile, int8_t(v.element), 3);
  int16_t Q = 100;
  bool r = true;
  const int32_t ownLength = LengthOf(v);
  for (int k = -1; k <= 7 && r; ++k) {
    r = veh_FootprintClear(v, t, e, k, f, Q);
    if (B) continue;
    int16_t nt = t;
    uint8_t ne = e;
    if (k != -1 && map_StepPosition(int8_t(k), nt, ne, 0) != 1) continue;
    if (nt < 0 || size_t(nt) >= g_mapTiles.size() || g_mapTiles[size_t(nt)].vehicle_mask == 0) continue;
    for (int side = 0; side < 2 && !B; ++side)
      for (VehicleInstance& j : g_units.vehicles[side]) {
        if (&j == &v || j.tile != nt) continue;
        const int32_t d = map_PositionDistance(t, int8_t(e), j.tile, int8_t(j.element), 0);
        // Spacing depends on both lengths: for hulls of 2 and 1 elements, distances of 6 and more
        // are free.
        if (d >= 2 * (LengthOf(j) + ownLength)) continue;
        // A close vehicle blocks only if the move brings the two nearer, so vehicles already
        // crowded together can still draw apart. A vehicle not yet placed has no earlier distance
        // and is always blocked.
        if (!placed || map_PositionDistance(v.tile, int8_t(v.element), j.tile, int8_t(j.element), 0) > d) {
          B = 1;
          break;
        }
      }
  }
  if (lifted) map_SetOccupant(v.tile, int8_t(v.element), 3, v.side);
  if (blocked) *blocked = B;
  if (percentage) *percentage = Q;
  return r && B == 0;
}

// Looks only at the element two steps ahead, not the adjacent one. Mode 2, an unusable facing and
// the map edge all give false.
bool veh_BlockedAhead(const VehicleInstance& v, int facing, int32_t mode) {
  if (mode == 2 || facing >= 8 || facing < 0) return false;
  int16_t t = v.tile;
  uint8_t e = v.element;
  if (!veh_StepElement(facing, t, e) || !veh_StepElement(facing, t, e)) return false;
  const ElementType* y = veh_ElementTypeAt(t, e);
  return y && (y->flags & 0x04);
}

// Counts the smaller turn, bringing either front or rear toward the tile, since the vehicle can
// also reverse. No facing between the two places costs 0.
int32_t veh_TurnCost(const VehicleInstance& v, int16_t tile, uint8_t element) {
  FacingSide side = -1;
  const int8_t F = map_FacingBetween(v.tile, int8_t(v.element), tile, int8_t(element), side);
  if (F >= 8 || F < 0) return 0;
  const int8_t hull = veh_HullFacing(v);
  uint8_t of = 0;
  FacingSide os = -1;
  const int16_t a = map_ArcFacings(F, -1, hull, -1, of, os);
  const int16_t b = map_ArcFacings(map_OppositeFacing(F), -1, hull, -1, of, os);
  int32_t cost = 10 * std::min(a, b);
  // Turning is dearer when the hull does not face the threat: an arc of 2 costs 20, then 80, and
  // 160 when targeted.
  if (v.threatDirection >= 0 && map_FacingOfDirection(v.threatDirection) != hull) {
    cost *= 4;
    if (v.targeted == 1) cost *= 2;
  }
  return cost;
}

// A point the vehicle can stand on must be reached exactly; one it cannot stand on counts as
// passed within distance 9, or the route would never move on. The distance is measured from the
// team's position.
bool veh_PassedRoutePoint(VehicleInstance& v, int16_t u) {
  const TeamInstance* team = veh_TeamOf(v);
  if (!team || u < 0 || u >= kTeamWaypoints) return false;
  const Waypoint& w = team->waypoints[u];
  const int16_t d = map_PositionDistance(w.tile, int8_t(w.element), team->tile, int8_t(team->element), 0);
  if (veh_CanStandAt(&v, w.tile, w.element, veh_HullFacing(v), nullptr, nullptr)) return d == 0;
  return d <= 9;
}

// Steps once toward b (-1 stays), then along a for the rest of the hull's length (255 stops
// there). Flags are gathered from each element visited, but the height comes from the last one.
uint8_t veh_GroundLevel(const VehicleType& type, int16_t tile, uint8_t element, int a, int b, uint8_t& R, uint8_t& L) {
  R = 0, L = 0;
  int16_t t = tile;
  uint8_t e = element;
  bool raise = false, lower = false;
  auto note = [&]() {
    if (const ElementType* y = veh_ElementTypeAt(t, e)) {
      raise = raise || (y->flags & 0x04);
      lower = lower || (y->flags & 0x10);
    }
  };
  if (b != -1) veh_StepElement(b, t, e);
  note();
  const int32_t n = veh_Length(type);
  if (n >= 2 && a != 255) {
    for (int32_t i = 2; i <= n; ++i) {
      veh_StepElement(a, t, e);
      note();
    }
  }
  int32_t level = (t >= 0 && size_t(t) < g_mapTiles.size() && e < 16) ? g_mapTiles[size_t(t)].heights[e] : 0;
  // A height of 3 becomes 5 when raised, and 1 becomes 0 when lowered because of the clamp. With
  // both flags the changes cancel, yet R and L are both set.
  if (raise) level += 2, R = 1;
  if (lower) level -= 2, L = 1;
  return uint8_t(std::clamp(level, 0, 255));
}

// Cells are numbered by column, left to right, and front to rear within one: 0 is front left, 4
// the vehicle's own element, 8 rear right. Without a type or a place on the map the old levels
// stay.
void veh_UpdateGroundLevels(VehicleInstance& v) {
  const VehicleType* type = veh_TypeOf(v);
  if (!type || v.tile < 0) return;
  const int8_t c = veh_HullFacing(v), o = map_OppositeFacing(c);
  const int8_t cl = veh_TurnOnce(c, 0), cr = veh_TurnOnce(c, 1), ol = veh_TurnOnce(o, 1), orr = veh_TurnOnce(o, 0);
  uint8_t* g = v.groundLevels;
  uint8_t fr[3] = {}, fl[3] = {};  // raised / lowered of the front levels by column
  struct Cell {
    int index;
    int first;
    int further;
  };
  const Cell front[3] = {{0, cl, c}, {3, c, c}, {6, cr, c}};
  const Cell middle[3] = {{1, cl, 255}, {4, -1, 255}, {7, cr, 255}};
  const Cell rear[3] = {{2, ol, o}, {5, o, o}, {8, orr, o}};
  for (int col = 0; col < 3; ++col)
    g[front[col].index] =
        veh_GroundLevel(*type, v.tile, v.element, front[col].further, front[col].first, fr[col], fl[col]);
  // Evens out the middle level against a raised or lowered front. It runs once with the middle's
  // flags and once with the rear's: a raised front with both others plain lifts 4 to 5, then 6.
  auto correct = [&](int col, uint8_t raised, uint8_t lowered) {
    uint8_t& m = g[middle[col].index];
    if (fr[col] && !raised)
      m = uint8_t(std::min(255, m + 1));
    else if (fl[col] && !lowered)
      m = uint8_t(std::max(0, m - 1));
  };
  // The front row must be done before this, as its flags feed the correction, and the rear row
  // after it, as it corrects these levels again.
  for (int col = 0; col < 3; ++col) {
    uint8_t r = 0, l = 0;
    g[middle[col].index] = veh_GroundLevel(*type, v.tile, v.element, middle[col].further, middle[col].first, r, l);
    correct(col, r, l);
  }
  for (int col = 0; col < 3; ++col) {
    uint8_t r = 0, l = 0;
    g[rear[col].index] = veh_GroundLevel(*type, v.tile, v.element, rear[col].further, rear[col].first, r, l);
    correct(col, r, l);
  }
}
