// The block records: movement costs per class toward each neighbour, exposure, roads and hazards, and the
// AI's per-block threat ranges and marks.
#include <algorithm>

#include "map/map_hooks.h"
#include "map/loc.h"
#include "map/los.h"
#include "map/map.h"
#include "shell/rnd.h"

// Builds and serves one record per map block: movement cost and exposure for four movement classes
// at nine places, links to the eight neighbours, road and hazard flags, and the AI's threat ranges
// and marks. map_InitBlockInfo fills the records from the tiles, map_RefreshTileCosts later
// patches one place, and readers reach a record through map_BlockInfoAt, which gives null off the
// grid. The table must already hold g_blockRows x g_blockColumns records before map_InitBlockInfo
// runs, since it writes without sizing it. Two counters run alongside, so that a caller can tell
// whether a result it kept still holds.
std::vector<BlockInfo> g_blockInfo;

namespace {

// Steps by facing, clockwise from 0 = one row up, so 2 is one column right. Even facings are
// straight and odd ones diagonal, which map_StepExposure relies on.
const int8_t kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
const int8_t kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Row 0 is not a place: it stays free for the mean that RowMean writes.
inline int Row(int8_t place) { return place + 2; }  // centre -1 -> row 1, places 0..7 -> rows 2..9
inline uint8_t TypeOrDefault(uint8_t type) { return type == 255 ? 1 : type; }

BlockInfo* At(const MapLocation& l) { return map_BlockInfoAt(l.blockColumn, l.blockRow); }

// Higher means more exposed. Cover 40 and concealment 60 give (88 + 68) / 2 = 78.
int32_t ExposureValue(uint8_t type, int16_t tile) {
  return ((128 - map_CoverValue(int8_t(type), tile, -1)) + (128 - map_ConcealValue(int8_t(type), tile, -1))) / 2;
}

// Must run again after a change in rows 1 to 9 of the column. Impassable places enter the mean
// with kImpassableCost, so a single one lifts it.
void RowMean(int32_t (&table)[10][4], int c) {
  int32_t sum = 0;
  for (int r = 1; r <= 9; ++r) sum += table[r][c];
  table[0][c] = sum / 9;
}

uint32_t g_movementGeneration = 0;
uint32_t g_blockCostGeneration = 0;  // raised where the block records' costs or exposure change

// Where movement last changed: the generation of the last change to the whole map, and per cell of
// 3 x 3 tiles the generation of the last change noted in it (built with the block table, for the
// map it was built on; without it every change counts for the whole map).
struct ChangeCells {
  uint32_t wholeMap = 0;
  int tileColumns = 0, tileRows = 0, columns = 0, rows = 0;
  std::vector<uint32_t> changed;
  // Cells built for a map of another size do not fit, and neither does an empty table; both
  // callers then fall back to whole-map answers.
  bool Fits() const { return !changed.empty() && tileColumns == g_mapHeader.columns && tileRows == g_mapHeader.rows; }
};
ChangeCells g_changeCells;
constexpr int kChangeCell = 3;

}  // namespace

uint32_t map_MovementGeneration() { return g_movementGeneration; }

uint32_t map_BlockCostGeneration() { return g_blockCostGeneration; }

// Once wholeMap equals the new count, map_MovementUnchangedSince refuses every older generation,
// whatever its tiles.
void map_NoteMovementChange() {
  g_changeCells.wholeMap = ++g_movementGeneration;
  ++g_blockCostGeneration;
}

// Leaves the block cost counter alone: map_RefreshTileCosts raises that one itself, and only when
// an entry really changed.
void map_NoteMovementChangeAt(int16_t tile) {
  ChangeCells& c = g_changeCells;
  const uint32_t now = ++g_movementGeneration;
  if (!c.Fits() || tile < 0 || tile >= c.tileColumns * c.tileRows) {
    c.wholeMap = now;
    return;
  }
  // The tile and its eight neighbours: a vehicle's footprint reaches one tile around its own.
  const int x = tile % c.tileColumns, y = tile / c.tileColumns;
  // Clamped before dividing, so the cells stay inside the table. Tile column 3 touches columns 2
  // to 4 and so stamps cell columns 0 and 1; column 4 touches 3 to 5 and stamps cell column 1
  // alone.
  const int x0 = std::max(x - 1, 0) / kChangeCell, x1 = std::min(x + 1, c.tileColumns - 1) / kChangeCell;
  const int y0 = std::max(y - 1, 0) / kChangeCell, y1 = std::min(y + 1, c.tileRows - 1) / kChangeCell;
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx) c.changed[size_t(cy * c.columns + cx)] = now;
}

// Errs toward false: a change elsewhere in a shared cell, or tiles outside the map, also count as
// changed.
bool map_MovementUnchangedSince(uint32_t generation, int16_t a, int16_t b) {
  if (generation == g_movementGeneration) return true;  // nothing changed at all since
  const ChangeCells& c = g_changeCells;
  if (generation < c.wholeMap || generation > g_movementGeneration) return false;
  // Without fitting cells a change cannot be placed, so a generation older than the current one
  // counts as changed.
  if (!c.Fits()) return generation >= g_movementGeneration;
  const int n = c.tileColumns * c.tileRows;
  if (a < 0 || b < 0 || a >= n || b >= n) return false;
  // A walk between the two tiles reads the tiles of their rectangle and the neighbours of those.
  const int ax = a % c.tileColumns, ay = a / c.tileColumns, bx = b % c.tileColumns, by = b / c.tileColumns;
  // The rectangle is grown by one tile on each side before it is turned into cells. Columns 2 and
  // 7 on a wide map become 1 to 8, hence cells 0 to 2.
  const int x0 = std::max(std::min(ax, bx) - 1, 0) / kChangeCell;
  const int x1 = std::min(std::max(ax, bx) + 1, c.tileColumns - 1) / kChangeCell;
  const int y0 = std::max(std::min(ay, by) - 1, 0) / kChangeCell;
  const int y1 = std::min(std::max(ay, by) + 1, c.tileRows - 1) / kChangeCell;
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx)
      if (c.changed[size_t(cy * c.columns + cx)] > generation) return false;
  return true;
}

// Also null when the table is shorter than the grid sizes say. The pointer goes into g_blockInfo,
// so it must not be kept across a clear or resize of that vector.
BlockInfo* map_BlockInfoAt(int c, int r) {
  if (c < 0 || r < 0 || c >= g_blockColumns || r >= g_blockRows) return nullptr;
  const size_t i = size_t(r * g_blockColumns + c);
  return i < g_blockInfo.size() ? &g_blockInfo[i] : nullptr;
}

void map_FreeBlockInfo() {
  map_NoteMovementChange();
  // With the cells gone Fits fails, so later changes count for the whole map until the block table
  // is built again.
  g_changeCells.changed.clear();
  g_changeCells.changed.shrink_to_fit();
  // The records own their sight sets through plain pointers; clearing the vector alone would leak
  // them.
  for (BlockInfo& b : g_blockInfo)
    for (BlockSet*& s : b.sight) {
      delete s;
      s = nullptr;
    }
  g_blockInfo.clear();
  g_blockRows = g_blockColumns = 0;
}

namespace {
// The walk's far end: the target when it lies on the grid, else the start itself.
bool WalkEnds(const MapLocation& from, const MapLocation& to, int16_t& tile, int8_t& element) {
  // On false, tile and element are left unset, so callers must test the result before reading
  // them.
  if (!loc_IsOnBlockGrid(from) || from.tileIndex < 0) return false;
  const bool toUsable = loc_IsOnBlockGrid(to) && to.tileIndex >= 0;
  tile = toUsable ? to.tileIndex : from.tileIndex;
  element = int8_t(toUsable ? to.element : from.element);
  return true;
}
}  // namespace

// Returns 0 when the start is unusable. The vehicle walk is used only when vehicleRule is set and
// the type lies in 8 to 13 or 18 to 20; type 255 becomes 1 first and so never takes it.
int32_t map_MoveCostBetweenLocations(uint8_t type, const MapLocation& from, const MapLocation& to,
                                     uint8_t vehicleRule) {
  int16_t tt;
  int8_t te;
  if (!WalkEnds(from, to, tt, te)) return 0;
  type = TypeOrDefault(type);
  const bool vehicle = (type >= 8 && type <= 13) || (type >= 18 && type <= 20);
  if (vehicleRule && vehicle)
    return map_VehicleMoveCostBetween(int8_t(type), from.tileIndex, tt, int8_t(from.element), te);
  return map_MoveCostBetween(int8_t(type), from.tileIndex, tt, int8_t(from.element), te);
}

// Cost of a walk that starts and ends on the same element. A location without a tile gives 0,
// which the block table stores as impassable.
int32_t map_TileCostAtLocation(uint8_t type, const MapLocation& l) {
  if (l.tileIndex < 0) return 0;
  return map_MoveCostBetween(int8_t(TypeOrDefault(type)), l.tileIndex, l.tileIndex, int8_t(l.element),
                             int8_t(l.element));
}

void map_InitBlockInfo() {
  // Comes before the cells are built, because they start with the generation it puts in wholeMap.
  map_NoteMovementChange();
  {
    ChangeCells& c = g_changeCells;
    c.tileColumns = std::max<int>(g_mapHeader.columns, 0), c.tileRows = std::max<int>(g_mapHeader.rows, 0);
    // Rounded up so that a partial strip at the right or bottom edge gets its own cell: 10 tile
    // columns make (10 + 2) / 3 = 4 cells.
    c.columns = (c.tileColumns + kChangeCell - 1) / kChangeCell, c.rows = (c.tileRows + kChangeCell - 1) / kChangeCell;
    c.changed.assign(size_t(c.columns) * size_t(c.rows), c.wholeMap);
  }
  for (int r = 0; r < g_blockRows; ++r)
    for (int col = 0; col < g_blockColumns; ++col) {
      BlockInfo& b = g_blockInfo[size_t(r * g_blockColumns + col)];
      // The top four bits survive a rebuild. Likewise aiState below keeps bits 23 to 31 and
      // aiState2 loses only bit 4.
      b.aiFlags &= 0xF0000000u;
      for (uint8_t& t : b.threatRange) t = 100;
      b.marks = 0;
      b.aiState = (b.aiState & 0xFF800000u) | 0x60u;
      b.aiState2 &= ~0x10u;
      MapLocation tiles[9];
      // Index p + 1, so the centre is tiles[0] and place 7 is tiles[8]. The neighbour walks and
      // the hazard loop below use the same offset.
      for (int p = -1; p <= 7; ++p) loc_InitFromBlock(tiles[p + 1], int8_t(col), int8_t(r), int8_t(p), 5, nullptr);
      for (int c = 0; c < 4; ++c) {
        const uint8_t type = map_AiServices().typeOfMovementClass(uint8_t(c));
        for (int p = -1; p <= 7; ++p) {
          const int32_t cost = map_TileCostAtLocation(type, tiles[p + 1]);
          b.tileCost[Row(int8_t(p))][c] = cost == 0 ? kImpassableCost : cost;
          int32_t e = ExposureValue(type, tiles[p + 1].tileIndex);
          // Classes 1 and 2 count as twice as exposed on a tile with a building level: 78 becomes
          // 156.
          if ((c == 1 || c == 2) && map_TileBuildingLevel(tiles[p + 1].tileIndex) >= 0) e *= 2;
          b.exposure[Row(int8_t(p))][c] = e;
        }
        RowMean(b.tileCost, c);
        RowMean(b.exposure, c);
      }
      // Each line toward a neighbour is walked once for all four classes.
      int8_t types[4];
      for (int c = 0; c < 4; ++c) types[c] = int8_t(TypeOrDefault(map_AiServices().typeOfMovementClass(uint8_t(c))));
      for (int j = 0; j < 8; ++j) {
        const int nc = col + kDx[j], nr = r + kDy[j];
        if (nc < 0 || nr < 0 || nc >= g_blockColumns || nr >= g_blockRows) {
          // Edge blocks get complete entries, so a reader of the neighbour arrays needs no grid
          // test of its own.
          for (int c = 0; c < 4; ++c)
            b.neighbourBlocked[j][c] = 1, b.neighbourPartial[j][c] = 1, b.neighbourCost[j][c] = kImpassableCost;
          continue;
        }
        // The centre and the two places at right angles to the way j, the same three in both
        // blocks. For j = 0 they are -1, 6 and 2, which makes nine lines between the blocks.
        const int8_t places[3] = {-1, int8_t((j + 6) % 8), int8_t((j + 2) % 8)};
        MapLocation ends[3];
        for (int i = 0; i < 3; ++i) loc_InitFromBlock(ends[i], int8_t(nc), int8_t(nr), places[i], 5, nullptr);
        int32_t best[4] = {0, 0, 0, 0};
        uint8_t partial[4] = {0, 0, 0, 0};
        for (int ia = 0; ia < 3; ++ia) {
          const MapLocation& from = tiles[places[ia] + 1];
          for (const MapLocation& to : ends) {
            // Stays all zero when WalkEnds fails, so such a line counts as closed for the four
            // classes.
            int32_t cost[4] = {0, 0, 0, 0};
            int16_t tt;
            int8_t te;
            if (WalkEnds(from, to, tt, te))
              map_MoveCostsBetween(types, 4, from.tileIndex, tt, int8_t(from.element), te, cost);
            // Keeps the cheapest open line and notes in partial that some line was closed. Costs
            // 0, 12 and 9 give best 9 and partial 1; best 0 after all nine lines means blocked.
            for (int c = 0; c < 4; ++c)
              if (cost[c] > 0)
                best[c] = best[c] == 0 ? cost[c] : std::min(best[c], cost[c]);
              else
                partial[c] = 1;
          }
        }
        for (int c = 0; c < 4; ++c) {
          b.neighbourBlocked[j][c] = best[c] == 0 ? 1 : 0;
          b.neighbourPartial[j][c] = partial[c];
          b.neighbourCost[j][c] = best[c] == 0 ? kImpassableCost : best[c];
        }
      }
      b.victoryLocation = 0;
      b.road = 0;
      b.bestSearchNode = -1;
      b.anyHazardous = 0;
      b.hazardousCount = 0;
      for (int p = -1; p <= 7; ++p) {
        const int16_t t = tiles[p + 1].tileIndex;
        if (map_IsRoadTile(t)) b.road = 1;
        b.hazardous[p + 1] = (t >= 0 && g_mapTiles[size_t(t)].hazardous == 1) ? 1 : 0;
        if (b.hazardous[p + 1]) b.anyHazardous = 1, ++b.hazardousCount;
      }
    }
}

uint8_t map_BlockThreatRange(const MapLocation& l, int8_t f) {
  const BlockInfo* b = At(l);
  return (b && f >= 0 && f <= 7) ? b->threatRange[f] : 0;
}

void map_SetBlockThreatRange(const MapLocation& l, int8_t f, uint8_t value) {
  BlockInfo* b = At(l);
  if (b && f >= 0 && f <= 7) b->threatRange[f] = value;
}

namespace {
// Two bits per facing, side 0 in the low half and any other side in the high half: side 1, facing
// 3 sits at bit 22. Values are cut to 0..3, so 4 would store 0.
void SetMark(BlockInfo& b, uint8_t side, int f, uint32_t v) {
  const int shift = (side ? 16 : 0) + 2 * f;
  b.marks = (b.marks & ~(3u << shift)) | ((v & 3u) << shift);
}
uint32_t Mark(const BlockInfo& b, uint8_t side, int f) { return (b.marks >> ((side ? 16 : 0) + 2 * f)) & 3u; }
}  // namespace

// Overwrites the marks of the facing and its two neighbours, even with a lower value. Facing 0
// sets 7, 0 and 1.
void map_SetBlockMark(uint8_t side, const MapLocation& l, int8_t f, uint8_t value) {
  BlockInfo* b = At(l);
  if (!b || f < 0 || f > 7) return;
  for (int d : {7, 0, 1}) SetMark(*b, side, (f + d) % 8, value);
}

void map_SetAllBlockMarks(uint8_t side, const MapLocation& l, uint8_t value) {
  BlockInfo* b = At(l);
  if (!b) return;
  for (int f = 0; f < 8; ++f) SetMark(*b, side, f, value);
}

// Facing 255 lowers all eight. The test for a mark above 0 matters: 0 - 1 cut to two bits would
// turn an empty mark into 3.
void map_DecayBlockMarks(uint8_t side, const MapLocation& l, uint8_t f) {
  BlockInfo* b = At(l);
  if (!b || (f > 7 && f != 255)) return;
  for (int g = 0; g < 8; ++g)
    if ((f == 255 || g == f) && Mark(*b, side, g) > 0) SetMark(*b, side, g, Mark(*b, side, g) - 1);
}

uint8_t map_BlockHasMark(uint8_t side, const MapLocation& l, uint8_t f) {
  // These three values answer yes before the block is looked up, so they do so off the grid as
  // well.
  if (f == 8 || f == 254 || f == 255) return 1;
  const BlockInfo* b = At(l);
  if (!b || f > 7) return 0;
  return Mark(*b, side, f) != 0;
}

int32_t map_TileCoverForType(uint8_t type, const MapLocation& l, int8_t f) {
  return map_CoverValue(int8_t(TypeOrDefault(type)), l.tileIndex, f);
}
int32_t map_TileConcealForType(uint8_t type, const MapLocation& l, int8_t f) {
  return map_ConcealValue(int8_t(TypeOrDefault(type)), l.tileIndex, f);
}

int32_t map_StepExposure(uint8_t type, const MapLocation& from, const MapLocation& to) {
  uint8_t c = map_AiServices().movementClassOf(TypeOrDefault(type));
  if (c > 3) c = 0;
  const BlockInfo* bf = At(from);
  if (!bf || from.place < -1 || from.place > 7) return 0;
  const int32_t e = bf->exposure[Row(from.place)][c];
  const BlockInfo* bt = At(to);
  if (!bt ||
      (to.blockColumn == from.blockColumn && to.blockRow == from.blockRow && to.place == from.place &&
       to.element == from.element) ||
      to.place < -1 || to.place > 7)
    return e;
  // Diagonal steps weigh 10/7, close to the square root of 2. Exposures 80 and 100 average 90: a
  // straight step gives 90, a diagonal one 900 / 7 = 128.
  const int w = (loc_FacingTo(from, to) % 2 == 0) ? 7 : 10;
  return (e + bt->exposure[Row(to.place)][c]) / 2 * w / 7;
}

// Averages the four class means over 3 x 3 blocks, with 128 for each block off the grid. A corner
// block whose four blocks on the grid average 60 gets (5 * 128 + 240) / 9 = 97.
int32_t map_AreaExposure(const MapLocation& l) {
  if (!At(l)) return 129;
  int32_t sum = 0;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc) {
      const BlockInfo* b = map_BlockInfoAt(l.blockColumn + dc, l.blockRow + dr);
      if (!b) {
        sum += 128;
        continue;
      }
      sum += (b->exposure[0][0] + b->exposure[0][1] + b->exposure[0][2] + b->exposure[0][3]) / 4;
    }
  return sum / 9;
}

// Recomputes the one row of the block that this tile stands for, in all four classes, and the
// means that depend on it. A tile that maps to no place returns before anything is noted.
void map_RefreshTileCosts(int16_t tile, uint8_t vehicleBlocked) {
  MapLocation l;
  loc_InitFromTileIndex(l, tile, 5, nullptr);
  BlockInfo* b = At(l);
  if (!b || l.place < -1 || l.place > 7) return;
  const int row = Row(l.place);
  map_NoteMovementChangeAt(tile);
  bool changed = false;
  for (int c = 0; c < 4; ++c) {
    const uint8_t type = map_AiServices().typeOfMovementClass(uint8_t(c));
    const int32_t cost = map_TileCostAtLocation(type, l);
    const bool vb = vehicleBlocked && (c == 1 || c == 2);
    // vehicleBlocked touches only classes 1 and 2 and adds 1000 to the cost: 30 is stored as 1030.
    const int32_t entry = vb ? cost + 1000 : (cost == 0 ? kImpassableCost : cost);
    if (vb || b->tileCost[row][c] != entry) {
      b->tileCost[row][c] = entry;
      RowMean(b->tileCost, c);
      changed = true;
    }
    const int32_t value = ExposureValue(type, tile);
    if (vb) {
      b->exposure[row][c] += value + 512;
      RowMean(b->exposure, c);
      changed = true;
    } else if (b->exposure[row][c] != value) {
      b->exposure[row][c] = value;
      RowMean(b->exposure, c);
      changed = true;
    }
  }
  // Raised at most once per call, and not at all when the entries came out the same, so results
  // kept by callers stay usable.
  if (changed) ++g_blockCostGeneration;
}

uint8_t map_RandomZeroOrTwo() { return (rnd_Next() & 1) ? 2 : 0; }

// Gives 255 for no team, 0 or 1 for the one side present and 2 for both. Teams of another side,
// without a location or off the grid are passed over.
uint8_t map_BlockOccupantSide(const MapLocation& l) {
  uint8_t found = 0;  // bit 0 side 0, bit 1 side 1
  for (const AiTeam* t = map_AiServices().firstTeam(); t; t = t->nextGlobal)
    if (t->side <= 1 && t->location && t->location->blockColumn == l.blockColumn &&
        t->location->blockRow == l.blockRow && loc_IsOnBlockGrid(*t->location))
      found |= uint8_t(1u << t->side);
  return found == 0 ? 255 : found == 3 ? 2 : uint8_t(found - 1);
}

// Bounds are inclusive, and a negative radius means the whole grid. An axis shorter than 2 *
// radius + 1 is taken in full: radius 2 on 4 columns gives 0 to 3 wherever the centre lies, while
// on 10 columns centre 1 is clamped to 0 to 3.
BlockRect map_BlockRect(const MapLocation& l, int16_t radius) {
  BlockRect r;
  r.rowMin = 0, r.columnMin = 0, r.rowMax = int8_t(g_blockRows - 1), r.columnMax = int8_t(g_blockColumns - 1);
  if (radius < 0) return r;
  if (2 * radius + 1 <= g_blockColumns) {
    r.columnMin = int8_t(std::max(0, l.blockColumn - radius));
    r.columnMax = int8_t(std::min(g_blockColumns - 1, l.blockColumn + radius));
  }
  if (2 * radius + 1 <= g_blockRows) {
    r.rowMin = int8_t(std::max(0, l.blockRow - radius));
    r.rowMax = int8_t(std::min(g_blockRows - 1, l.blockRow + radius));
  }
  return r;
}

// Set bits use the same row * columns + column index as g_blockInfo. The pointer is not kept here.
BlockSet* map_BlockSetOfRect(const BlockRect& rect) {
  BlockSet* s = los_NewBlockSet();
  for (int r = rect.rowMin; r <= rect.rowMax; ++r)
    for (int c = rect.columnMin; c <= rect.columnMax; ++c) s->Set(r * g_blockColumns + c);
  return s;
}

// Seven per straight step and ten per diagonal one. Differences 3 and 1 give 21 + 3 = 24, that is
// one diagonal and two straight steps.
int32_t map_BlockDistance7(const MapLocation& a, const MapLocation& b) {
  const int dc = std::abs(a.blockColumn - b.blockColumn), dr = std::abs(a.blockRow - b.blockRow);
  return 7 * std::max(dc, dr) + 3 * std::min(dc, dr);
}
