// Map locations relative to a heading: sides and bands, moves toward a side, block summaries and the
// victory points around a location.
#include <algorithm>
#include <cstdlib>

#include "map/map_hooks.h"
#include "map/loc.h"
#include "map/map.h"

namespace {

// Ahead (a) and right (r) components of the other's offset for heading t.
bool Components(int ox, int oy, int t, int& a, int& r) {
  switch (t) {
    case 0:
      // Rows grow southward, so heading 0 negates y: an offset of (2, -3) is 3 ahead and 2 to the
      // right.
      a = -oy, r = ox;
      return true;
    case 1:
      // Diagonal components are plain sums, not normalised: one block along heading 1, (1, -1),
      // gives a = 2 and r = 0 and so already lies beyond a band limit of 1.
      a = ox - oy, r = ox + oy;
      return true;
    case 2:
      a = ox, r = oy;
      return true;
    case 3:
      a = ox + oy, r = oy - ox;
      return true;
    case 4:
      a = oy, r = -ox;
      return true;
    case 5:
      a = oy - ox, r = -ox - oy;
      return true;
    case 6:
      a = -ox, r = -oy;
      return true;
    case 7:
      a = -ox - oy, r = ox - oy;
      return true;
    default:
      // a and r stay unset here, so a caller must check the result or the heading before reading
      // them.
      return false;
  }
}
bool Blocks(const MapLocation& l, const MapLocation& o, int t, int& a, int& r) {
  return Components(o.blockColumn - l.blockColumn, o.blockRow - l.blockRow, t, a, r);
}
// In tiles; a location without a tile (a block-only one) makes both count in blocks, as the
// facing between them does.
bool Tiles(const MapLocation& l, const MapLocation& o, int t, int& a, int& r) {
  if (l.tileX == -1 || l.tileY == -1 || o.tileX == -1 || o.tileY == -1) return Blocks(l, o, t, a, r);
  return Components(o.tileX - l.tileX, o.tileY - l.tileY, t, a, r);
}
// Exactly n blocks in direction d (diagonals n on both axes).
uint8_t BlocksInDirection(const MapLocation& l, const MapLocation& o, int d, int n) {
  if (d < 0) return 0;
  // Callers add their turn to t first, so d can pass 7: heading 7 plus 2 wraps to 1.
  d %= 8;
  const int dx = o.blockColumn - l.blockColumn, dy = o.blockRow - l.blockRow;
  return dx == RingOffsetTable[1].d[d][0] * n && dy == RingOffsetTable[1].d[d][1] * n;
}

// The move of up to n units in direction d, clamped on each axis (a diagonal takes the same on both).
void Move(int& x, int& y, int width, int height, int d, int n) {
  const int sx = RingOffsetTable[1].d[d][0], sy = RingOffsetTable[1].d[d][1];
  // Steps left before the edge on one axis; an axis that doesn't move gets a huge value so that it
  // can't limit the other.
  auto room = [](int v, int s, int size) { return s > 0 ? size - 1 - v : s < 0 ? v : 1 << 20; };
  int k = std::max(0, n);
  // The smaller room holds for both axes, which keeps a diagonal move diagonal: column 8 of 10,
  // row 5, heading 1 and n = 4 moves one block.
  k = std::min(k, room(x, sx, width));
  k = std::min(k, room(y, sy, height));
  x += sx * k, y += sy * k;
}

// turn counts eighths of a circle clockwise from t: 0 ahead, 2 right, 4 behind, 6 left. Place and
// element are carried over; a heading outside 0..7 leaves the location unchanged.
void MoveBlocks(MapLocation& l, int8_t t, int16_t n, int turn) {
  if (t < 0 || t > 7) return;
  int c = l.blockColumn, r = l.blockRow;
  Move(c, r, g_blockColumns, g_blockRows, (t + turn) % 8, n);
  // The chain is taken off first, so that rebuilding the location can't touch it.
  MapLocation* chain = l.next;
  l.next = nullptr;
  loc_InitFromBlock(l, int8_t(c), int8_t(r), l.place, l.element, nullptr);
  // A location that came out invalid keeps no chain; deleting the head frees the rest through the
  // destructor.
  l.next = loc_IsInvalid(l) ? (delete chain, nullptr) : chain;
}

// Same scheme in tiles, three to a block on each axis. Only tile and element go into the rebuild;
// the old place isn't passed on as in MoveBlocks.
void MoveTiles(MapLocation& l, int8_t t, int16_t n, int turn) {
  if (t < 0 || t > 7) return;
  int x = l.tileX, y = l.tileY;
  Move(x, y, g_blockColumns * 3, g_blockRows * 3, (t + turn) % 8, n);
  MapLocation* chain = l.next;
  l.next = nullptr;
  loc_InitFromTileXY(l, int16_t(x), int16_t(y), l.element, nullptr);
  l.next = loc_IsInvalid(l) ? (delete chain, nullptr) : chain;
}

// An off-grid location gives -1 before any tile lookup, and loc_BlockAttributeCount doesn't count
// negative levels.
int32_t PlaceLevel(const MapLocation& l, int8_t p) {
  if (!loc_IsOnBlockGrid(l)) return -1;
  return map_TileBuildingLevel(map_TileOfBlockPlace(l.blockColumn, l.blockRow, p));
}

}  // namespace

void loc_SetFromBlock(MapLocation& l, int8_t c, int8_t r, int8_t p, uint8_t e, MapLocation* next, int32_t) {
  loc_InitFromBlock(l, c, r, p, e, next);
}
void loc_SetFromTileXY(MapLocation& l, int16_t x, int16_t y, uint8_t e, MapLocation* next, int32_t) {
  loc_InitFromTileXY(l, x, y, e, next);
}
// With bit 0 clear only the chain goes, so l need not come from new; with it set, it must.
void loc_Delete(MapLocation* l, uint32_t flags) {
  if (!l) return;
  loc_FreeChain(*l);
  if (flags & 1) delete l;
}

// Each generated test answers 0 when the heading is outside 0..7; expr has to use the names a and
// r.
#define LOC_TEST(name, unit, expr)                                     \
  uint8_t name(const MapLocation& l, const MapLocation& o, int8_t t) { \
    int a, r;                                                          \
    if (!unit(l, o, t, a, r)) return 0;                                \
    return (expr) ? 1 : 0;                                             \
  }
// The side tests are strict: for heading 2, an other 3 tiles south has a = 0 and r = 3, so it is
// to the right but neither ahead nor behind.
LOC_TEST(loc_OtherIsLeft, Tiles, r < 0)
LOC_TEST(loc_OtherIsRight, Tiles, r > 0)
LOC_TEST(loc_OtherIsAhead, Tiles, a > 0)
LOC_TEST(loc_OtherIsBehind, Tiles, a < 0)
LOC_TEST(loc_OtherIsStraightBehind, Tiles, r == 0 && a < 0)
LOC_TEST(loc_OtherLeftOfBand, Blocks, r < -1)
LOC_TEST(loc_OtherInLateralBand, Blocks, r >= -1 && r <= 1)
LOC_TEST(loc_OtherRightOfBand, Blocks, r > 1)
LOC_TEST(loc_OtherAheadOfBand, Blocks, a > 1)
LOC_TEST(loc_OtherInDepthBand, Blocks, a >= -1 && a <= 1)
LOC_TEST(loc_OtherBehindBand, Blocks, a < -1)
#undef LOC_TEST

uint8_t loc_LateralBand(const MapLocation& l, const MapLocation& o, int8_t t) {
  int a, r;
  if (!Blocks(l, o, t, a, r)) return 255;
  // A block at offset (1, 1) is inside the band for heading 0 (r = 1, result 1) but right of it
  // for heading 1 (r = 2, result 2).
  return r < -1 ? 0 : r > 1 ? 2 : 1;
}
uint8_t loc_DepthBand(const MapLocation& l, const MapLocation& o, int8_t t) {
  int a, r;
  if (!Blocks(l, o, t, a, r)) return 255;
  return a > 1 ? 0 : a < -1 ? 2 : 1;
}
uint8_t loc_OtherBlocksAhead(const MapLocation& l, const MapLocation& o, int8_t t, int8_t n) {
  return (t < 0 || t > 7) ? 0 : BlocksInDirection(l, o, t, n);
}
uint8_t loc_OtherBlocksRight(const MapLocation& l, const MapLocation& o, int8_t t, int8_t n) {
  // t is checked before the turn is added, since -1 + 2 would pass the sign test in
  // BlocksInDirection as direction 1.
  return (t < 0 || t > 7) ? 0 : BlocksInDirection(l, o, t + 2, n);
}
uint8_t loc_OtherBlocksBehind(const MapLocation& l, const MapLocation& o, int8_t t, int8_t n) {
  return (t < 0 || t > 7) ? 0 : BlocksInDirection(l, o, t + 4, n);
}
uint8_t loc_OtherBlocksLeft(const MapLocation& l, const MapLocation& o, int8_t t, int8_t n) {
  return (t < 0 || t > 7) ? 0 : BlocksInDirection(l, o, t + 6, n);
}

void loc_MoveBlocksLeft(MapLocation& l, int8_t t, int16_t n) { MoveBlocks(l, t, n, 6); }
int16_t loc_MoveBlocksRight(MapLocation& l, int8_t t, int16_t n) {
  MoveBlocks(l, t, n, 2);
  return loc_IsInvalid(l) ? int16_t(-1) : l.tileIndex;
}
void loc_MoveBlocksAhead(MapLocation& l, int8_t t, int16_t n) { MoveBlocks(l, t, n, 0); }
void loc_MoveTilesLeft(MapLocation& l, int8_t t, int16_t n) { MoveTiles(l, t, n, 6); }
void loc_MoveTilesRight(MapLocation& l, int8_t t, int16_t n) { MoveTiles(l, t, n, 2); }
void loc_MoveTilesAhead(MapLocation& l, int8_t t, int16_t n) { MoveTiles(l, t, n, 0); }
void loc_MoveTilesBehind(MapLocation& l, int8_t t, int16_t n) { MoveTiles(l, t, n, 4); }

int32_t loc_TileAttribute(const MapLocation& l) { return map_TileBuildingLevel(l.tileIndex); }
int32_t loc_PlaceAttribute(const MapLocation& l, int8_t place) {
  return (place < -1 || place > 7) ? -1 : PlaceLevel(l, place);
}
int32_t loc_BlockMaxAttribute(const MapLocation& l) {
  int32_t largest;
  // A single building tile doesn't count: at least two of the block's nine tiles must have a
  // level.
  return loc_BlockAttributeCount(l, largest) >= 2 ? largest : -1;
}
int32_t loc_BlockAttributeCount(const MapLocation& l, int32_t& largest) {
  int32_t n = 0;
  // Stays 0 both without buildings and with buildings at level 0; the returned count tells these
  // apart.
  largest = 0;
  for (int8_t p = -1; p <= 7; ++p) {
    const int32_t v = PlaceLevel(l, p);
    if (v >= 0) ++n, largest = std::max(largest, v);
  }
  return n;
}

int8_t loc_BlocksToEdge(const MapLocation& l, int8_t t, int8_t side) {
  // West and north leave out the location's own block, east and south include it: column 3 of 10
  // gives 3 and 7.
  const int west = l.blockColumn, north = l.blockRow;
  const int east = g_blockColumns - l.blockColumn, south = g_blockRows - l.blockRow;
  if (side != 0 && side != 2) return 33;
  const bool left = side == 0;
  // The nearer edge decides, scaled by 10/7 for the longer diagonal and rounded down: 4 and 7 give
  // 40 / 7 = 5.
  auto diag = [](int a, int b) { return int8_t(std::min(a, b) * 10 / 7); };
  switch (t) {
    case 0:
      return int8_t(left ? west : east);
    case 2:
      return int8_t(left ? north : south);
    case 4:
      return int8_t(left ? east : west);
    case 6:
      return int8_t(left ? south : north);
    case 1:
      return left ? diag(north, west) : diag(south, east);
    case 3:
      return left ? diag(north, east) : diag(south, west);
    case 5:
      return left ? diag(south, east) : diag(north, west);
    case 7:
      return left ? diag(south, west) : diag(north, east);
    default:
      return 33;
  }
}

namespace {
template <typename F>
int32_t SumVictory(F weight) {
  int32_t sum = 0;
  // Null asks for the first location, a returned pointer for the one after it, and a null answer
  // ends the walk.
  for (VictoryLocation* v = map_AiServices().nextVictoryLocation(nullptr); v;
       v = map_AiServices().nextVictoryLocation(v))
    sum += weight(*v);
  return sum;
}
}  // namespace

int32_t loc_VictoryPointsNear(const MapLocation& l, int16_t n) {
  if (n < 0 || !loc_IsOnBlockGrid(l)) return 0;
  return SumVictory([&](const VictoryLocation& v) {
    return (std::abs(v.blockColumn - l.blockColumn) <= n && std::abs(v.blockRow - l.blockRow) <= n) ? v.points : 0;
  });
}

int32_t loc_VictoryPointsByOwner(const MapLocation& l, int16_t n, int8_t side) {
  if (n < 0 || !loc_IsOnBlockGrid(l)) return 0;
  return SumVictory([&](const VictoryLocation& v) {
    if (std::abs(v.blockColumn - l.blockColumn) > n || std::abs(v.blockRow - l.blockRow) > n) return 0;
    // Points that side doesn't own weigh triple: 10 owned and 10 not owned give 40.
    return v.owner == side ? v.points : 3 * v.points;
  });
}

int32_t loc_VictoryPointsBehind(const MapLocation& l, int8_t t) {
  if (t < 0 || t > 7 || !loc_IsOnBlockGrid(l)) return 0;
  return SumVictory([&](const VictoryLocation& v) {
    int a, r;
    Components(v.blockColumn - l.blockColumn, v.blockRow - l.blockRow, t, a, r);
    // A strip three blocks wide that starts two blocks back on straight headings; on diagonal ones
    // the block directly behind already has a = -2 and counts.
    return (a < -1 && r >= -1 && r <= 1) ? v.points : 0;
  });
}
