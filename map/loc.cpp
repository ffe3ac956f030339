// Map locations: construction, chains, distances, headings and steps.
#include "map/loc.h"

#include <cstdlib>

#include "map/map.h"

// Keeps a map position in two forms side by side: a block with a place inside it, and a tile with
// its index, a block being 3 by 3 tiles. The init functions check their input against the block
// grid and the map header, fill both forms or turn the location invalid, so the grid sizes must be
// set before any location is built. A location owns the chain behind its next pointer, and most of
// the care below is about when that chain is freed or kept. Distances, facings and the step
// functions work on the filled fields.
int8_t g_blockRows = 0, g_blockColumns = 0;

namespace {
// Tile offsets of each place inside its block: -1 centre, then places 0..7.
const int8_t kPlaceOffset[9][2] = {{1, 1}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}};
bool OnGrid(int c, int r) { return c >= 0 && r >= 0 && c < g_blockColumns && r < g_blockRows; }
bool OnMap(int x, int y) { return x >= 0 && y >= 0 && x < g_mapHeader.columns && y < g_mapHeader.rows; }
void DropChain(MapLocation& l) {
  delete l.next;  // each element frees the rest of the chain behind it
  l.next = nullptr;
}
// Also frees the chain, so a caller that wants to keep it must detach it first.
void MakeInvalid(MapLocation& l) {
  DropChain(l);
  l.blockColumn = l.blockRow = l.place = -1;
  l.element = 5;
  l.tileX = l.tileY = l.tileIndex = -1;
}
}  // namespace

// The chain is left out on purpose: it has one owner, and a shared one would be freed twice.
MapLocation::MapLocation(const MapLocation& o)
    : blockColumn(o.blockColumn),
      blockRow(o.blockRow),
      place(o.place),
      element(o.element),
      tileX(o.tileX),
      tileY(o.tileY),
      tileIndex(o.tileIndex) {}

MapLocation& MapLocation::operator=(const MapLocation& o) {
  loc_Assign(*this, &o);
  return *this;
}

MapLocation::~MapLocation() { loc_FreeChain(*this); }

// The place is the table index less one: offset (2, 0) is entry 2, place 1. The centre (1, 1)
// gives -1, the same as an offset outside the block.
int8_t loc_PlaceOfOffset(int dx, int dy) {
  for (int p = 0; p < 9; ++p)
    if (kPlaceOffset[p][0] == dx && kPlaceOffset[p][1] == dy) return int8_t(p - 1);
  return -1;
}

void loc_Init(MapLocation& l) { MakeInvalid(l); }

// Takes ownership of next. Passing l.next keeps the present chain; any other value frees it first.
void loc_InitFromBlock(MapLocation& l, int8_t c, int8_t r, int8_t place, uint8_t element, MapLocation* next) {
  if (next != l.next) DropChain(l);
  if (!OnGrid(c, r) || place < -1 || place > 7) {
    l.next = next;  // dropped chains are freed with the invalid value
    MakeInvalid(l);
    return;
  }
  l.next = next;
  l.blockColumn = c, l.blockRow = r, l.place = place, l.element = element;
  // Block (4, 2) with place 3 has offset (2, 2), so the tile is (12 + 2, 6 + 2) = (14, 8).
  l.tileX = int16_t(3 * c + kPlaceOffset[place + 1][0]);
  l.tileY = int16_t(3 * r + kPlaceOffset[place + 1][1]);
  l.tileIndex = map_TileOfBlockPlace(c, r, place);
}

void loc_InitFromTileXY(MapLocation& l, int16_t x, int16_t y, uint8_t element, MapLocation* next) {
  if (next != l.next) DropChain(l);
  l.next = next;
  // OnMap must come first: -1 / 3 is 0 and would pass as block 0. The grid check refuses tiles of
  // a last column or row that belongs to no whole block.
  if (!OnMap(x, y) || !OnGrid(x / 3, y / 3)) {
    MakeInvalid(l);
    return;
  }
  l.tileX = x, l.tileY = y, l.element = element;
  l.tileIndex = int16_t(y * g_mapHeader.columns + x);
  l.blockColumn = int8_t(x / 3), l.blockRow = int8_t(y / 3);
  l.place = loc_PlaceOfOffset(x % 3, y % 3);
}

void loc_InitFromTileIndex(MapLocation& l, int16_t index, uint8_t element, MapLocation* next) {
  // The test on columns guards the division below. On failure the chain passed in is freed too.
  if (index < 0 || index >= g_mapHeader.tileCount || g_mapHeader.columns <= 0) {
    if (next != l.next) DropChain(l);
    l.next = next;
    MakeInvalid(l);
    return;
  }
  loc_InitFromTileXY(l, int16_t(index % g_mapHeader.columns), int16_t(index / g_mapHeader.columns), element, next);
}

// Sets the block only: the tile fields stay -1 and element stays 5, yet loc_IsInvalid is false for
// the result.
void loc_InitBlockCentre(MapLocation& l, int8_t c, int8_t r) {
  MakeInvalid(l);
  if (!OnGrid(c, r)) return;
  l.blockColumn = c, l.blockRow = r, l.place = -1;
}

void loc_SetBlockFrom(MapLocation& l, const MapLocation& other) {
  if (&l == &other) return;
  // Read before the init, which frees l's chain: other may be an element of it.
  const int8_t c = other.blockColumn, r = other.blockRow;
  loc_InitBlockCentre(l, c, r);
}

void loc_SetPlace(MapLocation& l, int8_t place) {
  if (!OnGrid(l.blockColumn, l.blockRow)) {
    MakeInvalid(l);
    return;
  }
  // A bad place leaves the location as it was, while a block off the grid, above, makes it invalid
  // and frees its chain.
  if (l.place < -1 || l.place > 7 || place < -1 || place > 7) return;
  l.place = place;
  l.tileX = int16_t(3 * l.blockColumn + kPlaceOffset[place + 1][0]);
  l.tileY = int16_t(3 * l.blockRow + kPlaceOffset[place + 1][1]);
  l.tileIndex = map_TileOfBlockPlace(l.blockColumn, l.blockRow, place);
}

void loc_SetInvalid(MapLocation& l) { MakeInvalid(l); }

void loc_CopyValue(MapLocation& l, const MapLocation& o) {
  if (&l == &o) return;
  l.blockColumn = o.blockColumn, l.blockRow = o.blockRow, l.place = o.place, l.element = o.element;
  l.tileX = o.tileX, l.tileY = o.tileY, l.tileIndex = o.tileIndex;
  l.next = nullptr;  // the caller's chain, if any, was handed on before
}

void loc_Assign(MapLocation& l, const MapLocation* o) {
  if (o == &l) return;
  DropChain(l);
  if (!o) {
    MakeInvalid(l);
    return;
  }
  loc_CopyValue(l, *o);
}

void loc_FreeChain(MapLocation& l) { DropChain(l); }

// Rebuilds the block form alone; tileIndex is not touched. Tile (7, 5) gives block (2, 1) and
// offset (1, 2), place 4.
void loc_BlockFromTile(MapLocation& l) {
  if (!OnMap(l.tileX, l.tileY)) {
    l.blockColumn = l.blockRow = l.place = -1;
    return;
  }
  l.blockColumn = int8_t(l.tileX / 3), l.blockRow = int8_t(l.tileY / 3);
  l.place = loc_PlaceOfOffset(l.tileX % 3, l.tileY % 3);
}

// The reverse of loc_BlockFromTile; tileIndex keeps its old value here too.
void loc_TileFromBlock(MapLocation& l) {
  if (!OnGrid(l.blockColumn, l.blockRow) || l.place < -1 || l.place > 7) {
    l.tileX = l.tileY = -1;
    return;
  }
  l.tileX = int16_t(3 * l.blockColumn + kPlaceOffset[l.place + 1][0]);
  l.tileY = int16_t(3 * l.blockRow + kPlaceOffset[l.place + 1][1]);
}

bool loc_IsInvalid(const MapLocation& l) { return l.blockColumn == -1 && l.blockRow == -1 && l.tileIndex == -1; }
uint8_t loc_IsOnBlockGrid(const MapLocation& l) { return OnGrid(l.blockColumn, l.blockRow) ? 1 : 0; }

// A diagonal step counts as one: from (2, 3) to (7, 5) is 5.
int16_t loc_TileDistance(const MapLocation& a, const MapLocation& b) {
  return int16_t(std::max(std::abs(a.tileX - b.tileX), std::abs(a.tileY - b.tileY)));
}
int16_t loc_BlockDistance(const MapLocation& a, const MapLocation& b) {
  const int8_t dc = int8_t(a.blockColumn - b.blockColumn), dr = int8_t(a.blockRow - b.blockRow);
  return int16_t(std::max(std::abs(int(dc)), std::abs(int(dr))));
}
uint8_t loc_WithinTiles(const MapLocation& a, const MapLocation& b, int16_t n) {
  return std::abs(a.tileX - b.tileX) <= n && std::abs(a.tileY - b.tileY) <= n;
}
uint8_t loc_WithinBlocks(const MapLocation& a, const MapLocation& b, int16_t n) {
  return std::abs(a.blockColumn - b.blockColumn) <= n && std::abs(a.blockRow - b.blockRow) <= n;
}

namespace {
// Facings run clockwise from 0 (towards smaller y) to 7; 255 means no difference.
uint8_t GeneralFacing(int dx, int dy) {
  if (dx == 0 && dy == 0) return 255;
  const int ax = std::abs(dx), ay = std::abs(dy);
  const int m = std::min(ax, ay);
  if (dx != 0 && dy != 0) {
    const uint8_t diagonal = dy < 0 ? (dx > 0 ? 1 : 7) : (dx > 0 ? 3 : 5);
    // Diagonal while the longer axis is at most twice the shorter: (4, -2) gives 1, but (5, -2)
    // gives 2.
    if (std::abs(ax - ay) <= m) return diagonal;
  }
  const int rx = ax > ay ? dx : 0, ry = ay > ax ? dy : 0;
  if (ry < 0) return 0;
  if (rx > 0) return 2;
  if (ry > 0) return 4;
  return 6;
}
}  // namespace

uint8_t loc_FacingTo(const MapLocation& a, const MapLocation& b) {
  // Without tiles on both sides, as after loc_InitBlockCentre, the blocks decide.
  if (a.tileX == -1 || a.tileY == -1 || b.tileX == -1 || b.tileY == -1)
    return GeneralFacing(b.blockColumn - a.blockColumn, b.blockRow - a.blockRow);
  const int dx = b.tileX - a.tileX, dy = b.tileY - a.tileY;
  if (dx <= 2 && dy <= 2) {
    FacingSide side = -1;
    const int16_t ta = int16_t(a.tileY * g_mapHeader.columns + a.tileX),
                  tb = int16_t(b.tileY * g_mapHeader.columns + b.tileX);
    const int f = map_FacingBetween(ta, int8_t(a.element), tb, int8_t(b.element), side);
    return f == 8 ? 255 : uint8_t(f);
  }
  return GeneralFacing(dx, dy);
}

// Degrees clockwise from smaller y, in steps of 15; -1 for the same tile.
int16_t loc_BearingTo(const MapLocation& a, const MapLocation& b) {
  const int dx = b.tileX - a.tileX, dy = b.tileY - a.tileY;
  if (dx == 0) return dy == 0 ? -1 : dy < 0 ? 0 : 180;
  // The slope times 10000, compared with the tangents halfway between the steps (7.5, 22.5 degrees
  // and so on). For (3, -4) it is 13333, so f is 60 and the bearing 30.
  const int e = std::abs(dy * 10000 / dx);
  const int f = e <= 1315    ? 0
                : e <= 4141  ? 15
                : e <= 7672  ? 30
                : e <= 13031 ? 45
                : e <= 24141 ? 60
                : e < 75957  ? 75
                             : 90;
  if (dy <= 0 && dx > 0) return int16_t(90 - f);
  if (dy > 0 && dx > 0) return int16_t(90 + f);
  if (dy >= 0 && dx < 0) return int16_t(270 - f);
  // Up and to the left; f of 90 would give 360, which is written as 0.
  return int16_t(f == 90 ? 0 : 270 + f);
}

namespace {
// The 2:1 step rule on one pair of differences: which axes move.
void StepAxes(int dx, int dy, int& sx, int& sy) {
  const int ax = std::abs(dx), ay = std::abs(dy);
  sx = dx > 0 ? 1 : dx < 0 ? -1 : 0;
  sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
  // At exactly 2:1 the step is straight: (6, 3) moves along x only, (5, 3) along both.
  if (ax >= 2 * ay)
    sy = 0;
  else if (ay >= 2 * ax)
    sx = 0;
}
}  // namespace

// Moves one block, keeping place and element, and returns the facing of the step; 255 when already
// there or when the step would leave the grid, with l unchanged.
uint8_t loc_StepBlockToward(MapLocation& l, const MapLocation& other) {
  if (l.blockColumn == other.blockColumn && l.blockRow == other.blockRow) return 255;
  int sx, sy;
  StepAxes(other.blockColumn - l.blockColumn, other.blockRow - l.blockRow, sx, sy);
  const int c = l.blockColumn + sx, r = l.blockRow + sy;
  if (!OnGrid(c, r)) return 255;
  const MapLocation old(l);
  // Detached during the init, which would otherwise free it, and put back afterwards.
  MapLocation* chain = l.next;
  l.next = nullptr;
  loc_InitFromBlock(l, int8_t(c), int8_t(r), l.place, l.element, nullptr);
  l.next = chain;
  return loc_FacingTo(old, l);
}

// Block and place follow the tile: from (5, 4) toward (9, 5) the step ends on (6, 4), which is
// block (2, 1), place 6.
uint8_t loc_StepTileToward(MapLocation& l, const MapLocation& other) {
  if (l.tileX == other.tileX && l.tileY == other.tileY) return 255;
  int sx, sy;
  StepAxes(other.tileX - l.tileX, other.tileY - l.tileY, sx, sy);
  const int x = l.tileX + sx, y = l.tileY + sy;
  if (!OnMap(x, y) || !OnGrid(x / 3, y / 3)) return 255;
  const MapLocation old(l);
  MapLocation* chain = l.next;
  l.next = nullptr;
  loc_InitFromTileXY(l, int16_t(x), int16_t(y), l.element, nullptr);
  l.next = chain;
  return loc_FacingTo(old, l);
}
