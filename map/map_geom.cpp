// Positions on the battle map: steps, occupancy, distances, headings, line walks and small element and
// tile queries.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "map/map.h"
#include "map/map_sim.h"
#include "base/com.h"

namespace {

// An empty tile array counts as off the map whatever tile count the header holds, so this one test
// serves as the guard before g_mapTiles is indexed.
inline bool OffMap(int16_t t) { return t < 0 || t >= g_mapHeader.tileCount || g_mapTiles.empty(); }
// Any element outside 0 to 15, -1 included, stands for element 5, which is column 1, row 1 of the
// tile's 4 by 4 grid.
inline int ElementOrCentre(int8_t e) { return (e < 0 || e > 15) ? 5 : e; }
// Element coordinates in element units.
inline int ElemX(int16_t t, int e) { return 4 * (t % g_mapHeader.columns) + (e % 4); }
// With 30 columns, tile 65 is column 5, row 2; its element 6 is column 2, row 1, giving x = 4*5+2
// = 22 and y = 4*2+1 = 9.
inline int ElemY(int16_t t, int e) { return 4 * (t / g_mapHeader.columns) + (e / 4); }

// One component step; false leaves t and e unchanged.
bool StepNorth(int16_t& t, int& e, int r, int n) {
  // r is the number of elements in a row and n the number in a tile. With r = n = 1 and e = 0 the
  // first test always fails, so the same code then steps by whole tiles. With r = 4, element 2
  // goes to the tile above as 2+16-4 = 14.
  if (e >= r)
    e -= r;
  else if (t >= g_mapHeader.columns)
    t = int16_t(t - g_mapHeader.columns), e += n - r;
  else
    return false;
  return true;
}
bool StepEast(int16_t& t, int& e, int r) {
  const int W = g_mapHeader.columns;
  // The last column of a row passes into the next tile at the row's first column: element 7
  // becomes 7+1-4 = 4. The tile % W test keeps a step from running on into the next map row.
  if (e % r != r - 1)
    e += 1;
  else if (t % W != W - 1)
    t = int16_t(t + 1), e += 1 - r;
  else
    return false;
  return true;
}
bool StepSouth(int16_t& t, int& e, int r, int n) {
  const int W = g_mapHeader.columns;
  // The bottom row, elements 12 to 15, passes into the tile below: element 13 becomes 13+4-16 = 1.
  if (e < n - r)
    e += r;
  else if (t < g_mapHeader.tileCount - W)
    t = int16_t(t + W), e += r - n;
  else
    return false;
  return true;
}
bool StepWest(int16_t& t, int& e, int r) {
  const int W = g_mapHeader.columns;
  // The first column passes into the tile to the west at the same row's last column: element 8
  // becomes 8+4-1 = 11.
  if (e % r != 0)
    e -= 1;
  else if (t % W != 0)
    t = int16_t(t - 1), e += r - 1;
  else
    return false;
  return true;
}

// The two line caches: start point, step and the pair they belong to.
struct LineCache {
  bool valid = false;
  int16_t t1 = 0, t2 = 0;
  int8_t e1 = 0, e2 = 0;
  // Offsets inside the element; they are part of the key for the pixel line only, and the element
  // line stores zeros here.
  int8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Start point and step per unit of travel. The element line holds element units with a step of
  // half an element; the pixel line holds pixels with a step of one pixel.
  float x0 = 0, y0 = 0, sx = 0, sy = 0;
};
thread_local LineCache g_elementLine, g_pixelLine;  // per thread: see the line-of-sight trace

}  // namespace

// The added 5 gives the middle of a 10 pixel element. With 30 columns, tile 65, element 6 gives x
// = 200+20+5 = 225 and y = 80+10+5 = 95. Tile and element are not range checked here.
void map_PositionToPixel(int16_t tile, int8_t element, int32_t* x, int32_t* y) {
  constexpr int32_t kTilePixels = 40, kElementPixels = 10;
  // Keeps the division defined while the header has no columns.
  const int32_t columns = std::max<int32_t>(g_mapHeader.columns, 1);
  *x = (tile % columns) * kTilePixels + (element % 4) * kElementPixels + 5;
  *y = (tile / columns) * kTilePixels + (element / 4) * kElementPixels + 5;
}

// The cache keys hold positions but not the column count, so a line kept across a change of map
// width would give wrong tiles for the same key.
void map_ResetLineCaches() { g_elementLine.valid = g_pixelLine.valid = false; }

// Returns 1 for a full step, 0 for facing 9, and -1 for bad arguments or a step the map edge
// blocked. Facings -1 and 8 mean no movement and succeed. Mode 0 steps by tile and leaves element
// alone; mode 1 steps by element and can change both.
int32_t map_StepPosition(int8_t facing, int16_t& tile, uint8_t& element, int mode) {
  if (facing == -1 || facing == 8) return 1;
  if (facing == 9) return 0;
  if (facing < 0 || facing > 7) return -1;
  if (mode != 0 && mode != 1) return -1;
  if (g_mapHeader.columns <= 0) return -1;
  const int r = mode == 1 ? 4 : 1, n = mode == 1 ? 16 : 1;
  int16_t t = tile;
  int e = mode == 1 ? element : 0;
  bool ok = true;
  switch (facing) {
    case 0:
      ok = StepNorth(t, e, r, n);
      break;
    case 2:
      ok = StepEast(t, e, r);
      break;
    case 4:
      ok = StepSouth(t, e, r, n);
      break;
    case 6:
      ok = StepWest(t, e, r);
      break;
    case 1:
      ok = StepNorth(t, e, r, n);
      // The call stands before && ok so that the second component runs even when the first was
      // blocked. From element 1 in the top map row, facing 1 cannot go north but still moves east
      // to element 2, and the result is -1.
      ok = StepEast(t, e, r) && ok;
      break;
    case 3:
      ok = StepEast(t, e, r);
      ok = StepSouth(t, e, r, n) && ok;
      break;
    case 5:
      ok = StepSouth(t, e, r, n);
      ok = StepWest(t, e, r) && ok;
      break;
    case 7:
      ok = StepWest(t, e, r);
      ok = StepNorth(t, e, r, n) && ok;
      break;
  }
  // Written back even when the result is -1, so a blocked diagonal may have moved along the edge.
  // ForFootprint ignores the result and relies on the position staying on the map.
  tile = t;
  if (mode == 1) element = uint8_t(e);
  return ok ? 1 : -1;
}

// Returns 0 for free, 1 or 2 for that many occupants, and 3 for a vehicle. The asker's own
// position is passed so that it does not count itself: two occupants there read as 1, and one
// reads as 0.
int32_t map_ElementOccupancy(int16_t tile, int8_t element, int16_t ownTile, int8_t ownElement, uint8_t vehicleAsker) {
  if (OffMap(tile)) return 0;
  const int e = ElementOrCentre(element);
  const MapTile& t = g_mapTiles[tile];
  const uint16_t bit = uint16_t(1u << e);
  int n = (t.occupied_mask & bit) ? 1 : 0;
  if (t.occupied2_mask & bit) n = n == 1 ? 2 : 1;
  // A vehicle asker sees 3 wherever a footprint lies; others see it only where nobody else stands,
  // since otherwise the count of occupants wins.
  if ((t.vehicle_mask & bit) && (vehicleAsker == 1 || n == 0)) n = 3;
  if (tile == ownTile && e == ElementOrCentre(ownElement)) {
    if (n == 2)
      n = 1;
    else if (n == 1)
      n = 0;
    else if (n == 3 && vehicleAsker == 1)
      n = 0;
  }
  return n;
}

// The bit says something only while the element is occupied: map_ClearOccupant leaves side_mask as
// it was.
bool map_OccupantSide(int16_t tile, int8_t element) {
  if (OffMap(tile)) return false;
  return (g_mapTiles[tile].side_mask >> ElementOrCentre(element)) & 1;
}

namespace {
// A side other than 0 or 1 leaves the recorded side unchanged.
void MarkSide(MapTile& t, int e, uint8_t side) {
  if (side == 0)
    t.side_mask &= uint16_t(~(1u << e));
  else if (side == 1)
    t.side_mask |= uint16_t(1u << e);
}
// The vehicle footprint: the element and its eight neighbours (a step off the map stays inside it).
template <typename F>
void ForFootprint(int16_t tile, int e, F f) {
  // At the map edge blocked steps can hand f the same element more than once, so f must be
  // harmless when repeated, as setting or clearing a bit is.
  f(tile, e);
  for (int8_t fc = 0; fc < 8; ++fc) {
    int16_t t = tile;
    uint8_t el = uint8_t(e);
    map_StepPosition(fc, t, el, 1);
    f(t, int(el));
  }
}
}  // namespace

// Unlike the queries, an element of -1 is refused here and not taken as the centre, so a unit
// without a position marks nothing.
void map_SetOccupant(int16_t tile, int8_t element, int32_t kind, uint8_t side) {
  if (tile == -1 || element == -1 || OffMap(tile) || element < 0 || element > 15) return;
  if (kind == 3) {
    // Only vehicles report a movement change; the other kinds just set their bits.
    map_NoteMovementChangeAt(tile);
    ForFootprint(tile, element, [&](int16_t t, int e) {
      g_mapTiles[t].vehicle_mask |= uint16_t(1u << e);
      MarkSide(g_mapTiles[t], e, side);
    });
    return;
  }
  MapTile& t = g_mapTiles[tile];
  const uint16_t bit = uint16_t(1u << element);
  // The first mask fills before the second, and map_ClearOccupant empties them in the opposite
  // order, so between these two a second bit is set only above a first one.
  if (!(t.occupied_mask & bit))
    t.occupied_mask |= bit;
  else if (!(t.occupied2_mask & bit))
    t.occupied2_mask |= bit;
  else {
    // A third occupant is not recorded and the side stays as it was; the message is held back
    // while the battle is starting.
    if (!map_BattleStarting()) map_DebugText(kTextOccupantOverflow, tile, element, -1);
    return;
  }
  // There is one side bit per element, so two occupants share it and the latest one placed
  // decides.
  MarkSide(t, element, side);
}

void map_ClearOccupant(int16_t tile, int8_t element, int32_t kind) {
  if (tile == -1 || element == -1 || OffMap(tile) || element < 0 || element > 15) return;
  if (kind == 3) {
    map_NoteMovementChangeAt(tile);
    ForFootprint(tile, element, [&](int16_t t, int e) { g_mapTiles[t].vehicle_mask &= uint16_t(~(1u << e)); });
    return;
  }
  MapTile& t = g_mapTiles[tile];
  const uint16_t bit = uint16_t(1u << element);
  // The second mask goes first, so one remaining occupant is always held in the first mask.
  if (t.occupied2_mask & bit)
    t.occupied2_mask &= uint16_t(~bit);
  else if (t.occupied_mask & bit)
    t.occupied_mask &= uint16_t(~bit);
  else if (!map_BattleStarting())
    map_DebugText(kTextOccupantUnderflow, tile, element, kind);
}

void map_MoveOccupant(int16_t newTile, int8_t newElement, int16_t oldTile, int8_t oldElement, int32_t, int32_t kind,
                      uint8_t side) {
  // Clearing must come first: a vehicle moving by one element has overlapping old and new
  // footprints, and clearing afterwards would wipe bits just set.
  map_ClearOccupant(oldTile, oldElement, kind);
  map_SetOccupant(newTile, newElement, kind, side);
}

// Each level of the element's type adds 12 to the ground height: height 3 with level 2 gives 27.
// An id without a type adds nothing.
uint8_t map_ElementTop(int16_t tile, int8_t element) {
  if (OffMap(tile)) return 0;
  const int e = ElementOrCentre(element);
  const MapTile& t = g_mapTiles[tile];
  const ElementType* type = map_ElementTypeOf(t.element_types[e]);
  const uint8_t level = type ? uint8_t(type->level) : 0;
  return uint8_t(t.heights[e] + 12 * level);
}

namespace {
// Axis differences in half-elements and the height term.
void HalfElementDeltas(int16_t t1, int e1, int16_t t2, int e2, int& x, int& y) {
  const int W = g_mapHeader.columns;
  // Neighbouring elements differ by 2 and neighbouring tiles by 8. Working in halves lets the
  // distances below be halved again with less lost to rounding.
  x = std::abs(2 * ((t1 % W - t2 % W) * 4 + (e1 % 4) - (e2 % 4)));
  y = std::abs(2 * ((t1 / W - t2 / W) * 4 + (e1 / 4) - (e2 / 4)));
}
// Half the difference between the two tops: tops of 27 and 3 give 12.
int HeightTerm(int16_t t1, int8_t e1, int16_t t2, int8_t e2, uint8_t withHeight) {
  if (!withHeight) return 0;
  return std::abs(int(map_ElementTop(t1, e1)) - int(map_ElementTop(t2, e2))) / 2;
}
}  // namespace

// Approximates the length without a root: the longer axis plus half of the shorter and half of the
// height term. Axes of 6 and 4 without height give 6+2 = 8, where map_EuclidDistance gives 7. A
// position off the map gives 0, the same as no distance.
int16_t map_PositionDistance(int16_t t1, int8_t e1, int16_t t2, int8_t e2, uint8_t withHeight) {
  if (OffMap(t1) || OffMap(t2)) return 0;
  int x, y;
  HalfElementDeltas(t1, ElementOrCentre(e1), t2, ElementOrCentre(e2), x, y);
  const int h = HeightTerm(t1, e1, t2, e2, withHeight);
  return int16_t(x > y ? x + h / 2 + y / 2 : y + h / 2 + x / 2);
}

int32_t map_EuclidDistance(int16_t t1, int8_t e1, int16_t t2, int8_t e2, uint8_t withHeight) {
  if (OffMap(t1) || OffMap(t2)) return 0;
  int x, y;
  HalfElementDeltas(t1, ElementOrCentre(e1), t2, ElementOrCentre(e2), x, y);
  const int h = HeightTerm(t1, e1, t2, e2, withHeight);
  // Adding 0.5 before truncation rounds to the nearest whole half-element.
  return int32_t(std::trunc(std::sqrt(double(x) * x + double(y) * y + double(h) * h) + 0.5));
}

float map_ExactDistance(int16_t t1, int8_t e1, int8_t x1, int8_t y1, int16_t t2, int8_t e2, int8_t x2, int8_t y2,
                        uint8_t withHeight) {
  if (OffMap(t1) || OffMap(t2)) return 0;
  const int a = ElementOrCentre(e1), b = ElementOrCentre(e2);
  // An element is 2 units here and 10 pixels wide, so each pixel of offset counts 0.2. One element
  // apart with offsets 5 and 0 gives 2+1 = 3 or -2+1 = -1, by direction.
  const float dx = 2.0f * (ElemX(t1, a) - ElemX(t2, b)) + 0.2f * (x1 - x2);
  const float dy = 2.0f * (ElemY(t1, a) - ElemY(t2, b)) + 0.2f * (y1 - y2);
  const float h = float(HeightTerm(t1, e1, t2, e2, withHeight));
  return std::sqrt(dx * dx + dy * dy + h * h);
}

namespace {

// The facing (and half-facing side) of an element delta; the answer depends on the delta alone.
Facing FacingOfDelta(int dx, int dy, bool half, FacingSide& side) {
  // Facing 8 means no heading. This and the exact axis and diagonal cases return without writing
  // side, so the caller must set it beforehand.
  if (dx == 0 && dy == 0) return 8;
  if (dx == 0) return dy < 0 ? 0 : 4;
  if (dy == 0) return dx > 0 ? 2 : 6;
  if (dx == -dy && dx > 0) return 1;
  if (dx == dy && dx > 0) return 3;
  if (-dx == dy && dy > 0) return 5;
  if (dx == dy && dx < 0) return 7;
  const int32_t d = COM_ISqrt(dx * dx + dy * dy);
  const int32_t angle = 157 + COM_ArcSin100(dy, d);
  // The angle comes from dy and the length alone; the sign of dx picks which way round from facing
  // 0 to turn. dx cannot be 0 here.
  const uint8_t cw = dx >= 0 ? 1 : 0;
  FacingSide s = half ? 1 : -1;
  int8_t f = 0;
  int threshold = half ? 19 : 39;
  const int grow = half ? 39 : 79;
  // Turns once for each threshold passed. At an angle of 100, whole facings pass 39 but not 118
  // and turn once; half facings pass 19, 58 and 97 and turn three times.
  while (angle > threshold) {
    threshold += grow;
    f = map_TurnFacing(f, s, cw);
  }
  if (half) {
    static const int kRestate[8] = {38, 117, 196, 275, 315, 275, 196, 117};
    // Past the limit for this facing, the far side of one facing is restated as the near side of
    // the next, wrapping between 7 and 0. The direction stays in the same gap but gets the
    // neighbour's name.
    if (cw && s == 2 && angle > kRestate[f]) {
      f = int8_t((f + 1) % 8);
      s = 0;
    } else if (!cw && s == 0 && angle > kRestate[f]) {
      f = int8_t(f == 0 ? 7 : f - 1);
      s = 2;
    }
    side = s;
  }
  return f;
}

// Facings of element deltas, each worked out on its first use: the route search and the walks ask for
// them many thousand times a search. 0 marks a delta not yet asked; entries hold facing + 1 (and the
// half-facing side + 1).
constexpr int kFacingReachX = 4 * kMaxMapColumns, kFacingReachY = 4 * kMaxMapRows;
// Indexed by dy and dx plus their reach, so negative deltas fit. The entries depend on the delta
// alone and stay valid when another map is loaded.
struct FacingMemo {
  uint8_t whole[2 * kFacingReachY + 1][2 * kFacingReachX + 1];
  uint8_t half[2 * kFacingReachY + 1][2 * kFacingReachX + 1];
  uint8_t side[2 * kFacingReachY + 1][2 * kFacingReachX + 1];
};
// As a global it starts zeroed, which is what marks each entry as not yet asked.
FacingMemo g_facingMemo;

}  // namespace

// side is both request and answer: 0 to 2 asks for the half-facing and is overwritten, while other
// values ask for the whole facing and stay as they are. Its incoming value never affects the
// facing.
Facing map_FacingBetween(int16_t t1, int8_t e1, int16_t t2, int8_t e2, FacingSide& side) {
  const bool half = side >= 0 && side <= 2;
  if (half) side = 1;
  if (OffMap(t1) || OffMap(t2)) return 8;
  const int a = ElementOrCentre(e1), b = ElementOrCentre(e2);
  const int dx = ElemX(t2, b) - ElemX(t1, a), dy = ElemY(t2, b) - ElemY(t1, a);
  // Deltas beyond the tables are worked out each time and not stored.
  if (dx < -kFacingReachX || dx > kFacingReachX || dy < -kFacingReachY || dy > kFacingReachY)
    return FacingOfDelta(dx, dy, half, side);
  const int x = dx + kFacingReachX, y = dy + kFacingReachY;
  if (!half) {
    uint8_t& f = g_facingMemo.whole[y][x];
    if (f == 0) f = uint8_t(FacingOfDelta(dx, dy, false, side) + 1);
    return Facing(f - 1);
  }
  uint8_t& f = g_facingMemo.half[y][x];
  if (f == 0) {
    // Starts at 1 because the exact axis and diagonal cases leave it untouched, and the stored
    // side must then be the middle one.
    FacingSide s = 1;
    f = uint8_t(FacingOfDelta(dx, dy, true, s) + 1);
    g_facingMemo.side[y][x] = uint8_t(s + 1);
  }
  side = FacingSide(g_facingMemo.side[y][x] - 1);
  return Facing(f - 1);
}

Direction map_DirectionBetween(int16_t t1, int8_t e1, int8_t x1, int8_t y1, int16_t t2, int8_t e2, int8_t x2,
                               int8_t y2) {
  if (OffMap(t1) || OffMap(t2)) return map_DirectionFromVector(0, 0);
  const int a = ElementOrCentre(e1), b = ElementOrCentre(e2);
  const int dx = ElemX(t2, b) - ElemX(t1, a), dy = ElemY(t2, b) - ElemY(t1, a);
  // Ten units per element plus the offsets: one element east, from offset 9 to offset 0, gives
  // 10+0-9 = 1.
  return map_DirectionFromVector(10 * dx + x2 - x1, 10 * dy + y2 - y1);
}

// Gives the position n half-element steps from the first point toward the second. Line and step
// are kept between calls, so a walk with rising n pays for the root once. The walk does not stop
// at the second point.
void map_PositionAlongLine(int16_t t1, int8_t e1, int16_t t2, int8_t e2, int16_t n, int16_t& outTile,
                           uint8_t& outElement) {
  const int W = g_mapHeader.columns;
  if (W <= 0) {
    outTile = t1, outElement = uint8_t(e1);
    return;
  }
  LineCache& c = g_elementLine;
  if (!c.valid || c.t1 != t1 || c.e1 != e1 || c.t2 != t2 || c.e2 != e2) {
    const int a = ElementOrCentre(e1), b = ElementOrCentre(e2);
    const float x0 = float(ElemX(t1, a)), y0 = float(ElemY(t1, a));
    const float dx = float(ElemX(t2, b)) - x0, dy = float(ElemY(t2, b)) - y0;
    const float L = std::sqrt(dx * dx + dy * dy);
    // Equal points have no direction to divide by; the start is returned and the cache dropped so
    // that no unusable step is kept.
    if (L == 0) {
      c.valid = false;
      outTile = t1, outElement = uint8_t(e1);
      return;
    }
    c = LineCache{true, t1, t2, e1, e2, 0, 0, 0, 0, x0, y0, dx / L * 0.5f, dy / L * 0.5f};
  }
  // Adding 0.5 and truncating rounds to the nearest element: heading due east from element 0 of
  // tile 0, n = 3 gives 1.5+0.5 = 2, so element 2.
  int x = int(std::trunc(n * c.sx + c.x0 + 0.5f)), y = int(std::trunc(n * c.sy + c.y0 + 0.5f));
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  outTile = int16_t((y / 4) * W + (x / 4));
  outElement = uint8_t(4 * (y % 4) + (x % 4));
}

// The pixel counterpart of map_PositionAlongLine, with distance in half-elements as
// map_ExactDistance measures it. The outputs stay unwritten when the map has no columns.
void map_PointAlongLine(int16_t t1, int8_t e1, int8_t x1, int8_t y1, int16_t t2, int8_t e2, int8_t x2, int8_t y2,
                        float distance, int16_t& outTile, uint8_t& outElement, int8_t& outX, int8_t& outY) {
  const int W = g_mapHeader.columns;
  LineCache& c = g_pixelLine;
  if (W <= 0) return;
  if (!c.valid || c.t1 != t1 || c.e1 != e1 || c.t2 != t2 || c.e2 != e2 || c.x1 != x1 || c.y1 != y1 || c.x2 != x2 ||
      c.y2 != y2) {
    const int a = ElementOrCentre(e1), b = ElementOrCentre(e2);
    const int px1 = 40 * (t1 % W) + 10 * (a % 4) + x1, py1 = 40 * (t1 / W) + 10 * (a / 4) + y1;
    const int px2 = 40 * (t2 % W) + 10 * (b % 4) + x2, py2 = 40 * (t2 / W) + 10 * (b / 4) + y2;
    const int dx = px2 - px1, dy = py2 - py1;
    const float L = std::sqrt(float(dx * dx + dy * dy));
    if (L == 0) {
      c.valid = false;
      outTile = t1, outElement = uint8_t(e1), outX = x1, outY = y1;
      return;
    }
    c = LineCache{true, t1, t2, e1, e2, x1, y1, x2, y2, float(px1), float(py1), dx / L, dy / L};
  }
  // A half-element is 5 pixels, so a distance of 2 moves 10 pixels, one element.
  int x = int(std::trunc(5 * distance * c.sx + c.x0 + 0.5f));
  int y = int(std::trunc(5 * distance * c.sy + c.y0 + 0.5f));
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // Splits pixels back into tile, element and offset: x = 57 is tile column 1, element column 5 %
  // 4 = 1, offset 7.
  outTile = int16_t((y / 40) * W + x / 40);
  outElement = uint8_t(4 * ((y / 10) % 4) + (x / 10) % 4);
  outX = int8_t(x % 10);
  outY = int8_t(y % 10);
}

namespace {
// The distance of map_PositionDistance without height, between two positions in element units.
int32_t ElementDistance(int x1, int y1, int x2, int y2) {
  const int x = std::abs(2 * (x1 - x2)), y = std::abs(2 * (y1 - y2));
  return int16_t(x > y ? x + y / 2 : y + x / 2);
}
}  // namespace

// Prepares the ends and their distance once, so that map_HeightOnLine can be asked for many points
// cheaply. With an end off the map, only the tiles and heights are filled in.
void map_InitHeightLine(MapHeightLine& l, int16_t tA, int8_t eA, uint8_t vA, int16_t tB, int8_t eB, uint8_t vB) {
  l = MapHeightLine{tA, tB, vA, vB};
  if (OffMap(tA) || OffMap(tB) || g_mapHeader.columns <= 0) return;
  const int a = ElementOrCentre(eA), b = ElementOrCentre(eB);
  l.ax = ElemX(tA, a), l.ay = ElemY(tA, a), l.bx = ElemX(tB, b), l.by = ElemY(tB, b);
  l.distance = ElementDistance(l.ax, l.ay, l.bx, l.by);
}

uint8_t map_HeightOnLine(const MapHeightLine& l, int16_t tX, int8_t eX) {
  // The end tiles are flat: any element in A's tile gets vA and any in B's tile gets vB. Ends
  // sharing a tile give vA everywhere.
  if (l.vA == l.vB || tX == l.tA || l.tA == l.tB) return l.vA;
  if (l.tB == tX) return l.vB;
  const int m = l.vA < l.vB ? l.vA : l.vB;
  if (l.distance == 0) return l.vA;
  // A point off the map keeps 0 and so gets the lower height.
  int32_t d = 0;
  if (!OffMap(tX)) {
    const int x = ElementOrCentre(eX);
    // From the lower end: the height rises from it toward the higher one.
    d = l.vB >= l.vA ? ElementDistance(l.ax, l.ay, ElemX(tX, x), ElemY(tX, x))
                     : ElementDistance(l.bx, l.by, ElemX(tX, x), ElemY(tX, x));
  }
  // From 10 to 30 over a distance of 40, a point 10 from the lower end gets 10 + 20*10/40 = 15.
  // The product comes before the division, which would otherwise truncate to 0.
  return uint8_t(m + ((l.vB >= l.vA ? l.vB : l.vA) - m) * d / l.distance);
}

uint8_t map_InterpolateHeight(int16_t tA, int8_t eA, uint8_t vA, int16_t tB, int8_t eB, uint8_t vB, int16_t tX,
                              int8_t eX) {
  MapHeightLine line;
  map_InitHeightLine(line, tA, eA, vA, tB, eB, vB);
  return map_HeightOnLine(line, tX, eX);
}

// Foxhole and gun pit elements are answered by map_FortificationTypeAt, not by the id stored in
// the tile. A bad element gives -1 here, not the centre's type.
int16_t map_ElementTypeAt(int16_t tile, int16_t element) {
  if (OffMap(tile) || element < 0 || element > 15) return -1;
  const int16_t id = g_mapTiles[tile].element_types[element];
  const ElementType* type = map_ElementTypeOf(id);
  if (type && (type->flags2 & (kElem2Foxhole | kElem2GunPit))) return map_FortificationTypeAt(id, tile, element);
  return id;
}

int16_t map_ElementCoverKind(int16_t tile, int8_t element) {
  if (OffMap(tile)) return 0;
  const MapTile& t = g_mapTiles[tile];
  // The values 0, 256 and 512 hold for the whole tile. Any other value holds only for elements
  // whose type has an overhead factor; the rest read as 512.
  if (t.building_exits == 0 || t.building_exits == 256 || t.building_exits == 512) return t.building_exits;
  const ElementType* type = map_ElementTypeOf(t.element_types[ElementOrCentre(element)]);
  return (type && type->overhead_factor != 0) ? t.building_exits : int16_t(512);
}

bool map_TileHasBuilding(int16_t tile) {
  if (OffMap(tile)) return false;
  for (int16_t id : g_mapTiles[tile].element_types) {
    const ElementType* type = map_ElementTypeOf(id);
    if (type && (type->flags & (kElemBuilding | kElemWallBit))) return true;
  }
  return false;
}

uint8_t map_ElementOnEdge(int8_t facing, int8_t element) {
  const int e = element;
  switch (facing) {
    case 0:
      return e >= 0 && e <= 3;
    // A diagonal counts only at the corner element, where the step changes both tile row and tile
    // column.
    case 1:
      return e == 3;
    case 2:
      return e == 3 || e == 7 || e == 11 || e == 15;
    case 3:
      return e == 15;
    case 4:
      return e >= 12 && e <= 15;
    case 5:
      return e == 12;
    case 6:
      return e == 0 || e == 4 || e == 8 || e == 12;
    case 7:
      return e == 0;
    default:
      return 0;
  }
}

uint8_t map_HeightBand(uint8_t a, uint8_t b) {
  const uint8_t d = uint8_t(a - b);
  if (d <= 1) return 0;
  if (d == 2) return 1;
  if (d <= 4) return 2;
  return 3;
}

int32_t map_ElevationModifier(uint8_t h, int16_t tile, int8_t stance, int8_t element, int16_t range,
                              int16_t& outDifference) {
  if (OffMap(tile)) {
    outDifference = 0;
    return 0;
  }
  // The target height is its element's top plus 2 for each step of stance.
  const uint8_t base = uint8_t(map_ElementTop(tile, element) + 2 * stance);
  // Height difference scaled by range and truncated toward 0. With h = 30, base 12 and range 59
  // this is 180/60 = 3, giving -75. A range of -1 would divide by 0 and uses 1.
  const int d = 10 * (int(h) - int(base)) / (range + 1 == 0 ? 1 : range + 1);
  outDifference = int16_t(d);
  if (d >= 4) return -100;
  if (d == 3) return -75;
  if (d == 2) return -50;
  if (d >= -1) return 0;
  if (d == -2) return 50;
  if (d == -3) return 75;
  return 100;
}

int32_t map_ScaleByCurve(int32_t a, int32_t b) {
  const int32_t c = COM_ValueTo127(b);
  // The two truncating divisions are part of the result: a = 100 with c = 127 gives 1190, then
  // 1180, while a single division at the end would give 1181.
  return ((a * c * 12) / 128 * c) / 128;
}

int32_t map_TileEffectLevel(int16_t tile) {
  if (OffMap(tile)) return 0;
  // The low four bits hold the level, so level 3 gives 192; the mark bit 0x10 is left out.
  return (g_mapTiles[tile].tile_flags & 0x0F) * 64;
}

void map_AddEffectLevel(int16_t tile, int8_t amount, uint8_t mark) {
  if (OffMap(tile)) return;
  uint8_t& f = g_mapTiles[tile].tile_flags;
  int level = (f & 0x0F) + amount;
  if (level < 0) level = 0;  // lowering below 0 stops at 0 (no phantom level from wrapping)
  level %= 16;
  if (amount > 0 && mark == 1) f |= 0x10;
  // The stored level stops at 7: 5 raised by 4 gives 9 and is kept as 7.
  if (level >= 8) level = 7;
  f = uint8_t((f & 0xF0) | level);
  // The mark cannot outlive the level, so this must follow the step that sets it.
  if (level == 0) f &= uint8_t(~0x10);
}

// Landing exactly on an edge is not clamping. With 30 columns, 28+3 gives 29 with clamped 1, while
// 28+1 gives 29 with clamped 0.
int16_t map_ClampColumn(int16_t column, int16_t delta, uint8_t& clamped) {
  const int v = column + delta;
  if (v >= 0 && v <= g_mapHeader.columns - 1) {
    clamped = 0;
    return int16_t(v);
  }
  clamped = 1;
  return v < 0 ? 0 : int16_t(g_mapHeader.columns - 1);
}

int16_t map_ClampRow(int16_t row, int16_t delta, uint8_t& clamped) {
  const int v = row + delta;
  if (v >= 0 && v <= g_mapHeader.rows - 1) {
    clamped = 0;
    return int16_t(v);
  }
  clamped = 1;
  return v < 0 ? 0 : int16_t(g_mapHeader.rows - 1);
}

int16_t map_TileOfBlockPlace(int8_t blockColumn, int8_t blockRow, BlockPlace place) {
  int dx = 0, dy = 0;
  if (place >= 0 && place <= 7) {
    dx = RingOffsetTable[1].d[place][0];
    dy = RingOffsetTable[1].d[place][1];
  }
  // A block is 3 by 3 tiles and the added 1 reaches its centre; places outside 0 to 7 stay there.
  // With 30 columns, block column 2, row 1 has its centre at 4*30+7 = 127.
  return int16_t((3 * blockRow + 1 + dy) * g_mapHeader.columns + 3 * blockColumn + 1 + dx);
}

// Inverts map_TileOfBlockPlace by trying each place of the tile's block, the centre (-1) first; 8
// means none matched.
BlockPlace map_PlaceOfTile(int16_t tile) {
  if (g_mapHeader.columns <= 0 || tile < 0) return 8;
  const int W = g_mapHeader.columns;
  const int8_t bc = int8_t((tile % W) / 3), br = int8_t((tile / W) / 3);
  for (int8_t p = -1; p <= 7; ++p)
    if (map_TileOfBlockPlace(bc, br, p) == tile) return p;
  return 8;
}

int16_t map_BlockIndexToward(int16_t block, int8_t place) {
  if (place == -1) return block;
  const int bw = g_mapHeader.columns / 3, bh = g_mapHeader.rows / 3;
  if (bw <= 0 || place < 0 || place > 7) return -1;
  const int c = block % bw + RingOffsetTable[1].d[place][0];
  const int r = block / bw + RingOffsetTable[1].d[place][1];
  // Column and row are checked apart because the index alone hides a wrap: with 10 blocks in a
  // row, one east of block 9 would be 10, the start of the next row.
  if (c < 0 || c >= bw || r < 0 || r >= bh) return -1;
  return int16_t(r * bw + c);
}
