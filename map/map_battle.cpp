// Battle data files (".btd"), the control grid of block ownership and the sides' map edges.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/bytes.h"
#include "data/report.h"
#include "map/map.h"
#include "map/map_battle.h"
#include "map/map_file.h"
#include "map/map_sim.h"

// Converts battle data between its fixed file layout and BattleData, and works out which side
// holds which block of the map. Ownership takes two forms: a byte grid stored column by column (0
// or 1 for a side, 2 for neutral) and the held flags of g_mapBlocks, stored row by row.
// map_FillControlGrid builds the grid, map_ApplyControlGrid turns it into flags, and
// map_UpdateControlGridFor revises the flags and writes them back as a grid.
// map_ResolveMoraleDefeatFor has to run before that update, which reads the result code and the
// blocks it changes. map_VictoryOwnersFromGridFor then takes the point owners from the finished
// grid.
static_assert(5 + kMapPoints * kMapPointSize == 517, "map points end at the map name");
// The name field takes bytes 517 to 525 and the briefings start at 526; 8,718 - 526 leaves 8,192
// bytes, so 4,096 for each side.
static_assert(517 + 9 + 2 * kBriefingSize == kBtdFileSize, "battle data file size");

// ---- The battle data file ----

void map_DecodeMapPoint(const uint8_t* p, MapPoint& m) {
  // Clears what an earlier decode left in the point; record bytes 2 and 3 are not read.
  m = MapPoint{};
  m.block_column = p[0];
  m.block_row = p[1];
  m.value = le::I32(p + 4);
  std::memcpy(m.name, p + 8, 20);
  // A name that fills all 20 bytes has no terminator in the file, so one is added here.
  m.name[20] = 0;
  m.cleared = p[28];
  m.link = p[29];
}

// Bytes that the decoder skips are written as 0, so their old contents do not survive a decode and
// encode.
void map_EncodeMapPoint(const MapPoint& m, uint8_t* p) {
  std::memset(p, 0, kMapPointSize);
  p[0] = m.block_column;
  p[1] = m.block_row;
  le::PutI32(p + 4, m.value);
  std::memcpy(p + 8, m.name, strnlen(m.name, 20));
  p[28] = m.cleared;
  p[29] = m.link;
}

bool map_DecodeBattleData(const uint8_t* bytes, size_t size, BattleData& out) {
  // The size is tested first, so bytes[4] is read only from a full buffer, and both tests come
  // before the first write to out. The info and entry points of out are not part of the file and
  // keep their values.
  if (size != kBtdFileSize || bytes[4] >= kMapIndexSlots) return false;
  out.header = le::I32(bytes);
  out.map_index = bytes[4];
  for (int i = 0; i < kMapPoints; ++i) map_DecodeMapPoint(bytes + 5 + i * kMapPointSize, out.points[i]);
  std::memset(out.map_name, 0, sizeof out.map_name);
  // Stops at the first zero byte. The name is kept in lower case, so encoding it again does not
  // restore the original capitals.
  for (int i = 0; i < 9 && bytes[517 + i]; ++i)
    out.map_name[i] = char(std::tolower(static_cast<unsigned char>(bytes[517 + i])));
  for (int s = 0; s < 2; ++s) {
    std::memcpy(out.briefing[s], bytes + 526 + s * kBriefingSize, kBriefingSize);
    out.briefing[s][kBriefingSize] = 0;
  }
  return true;
}

void map_EncodeBattleData(const BattleData& bd, uint8_t* out) {
  std::memset(out, 0, kBtdFileSize);
  le::PutI32(out, bd.header);
  out[4] = bd.map_index;
  for (int i = 0; i < kMapPoints; ++i) map_EncodeMapPoint(bd.points[i], out + 5 + i * kMapPointSize);
  // At most 8 characters are written, so the ninth byte of the field stays 0 as terminator.
  std::memcpy(out + 517, bd.map_name, strnlen(bd.map_name, 8));
  for (int s = 0; s < 2; ++s)
    std::memcpy(out + 526 + s * kBriefingSize, bd.briefing[s], strnlen(bd.briefing[s], kBriefingSize - 1));
}

// An unreadable file and one of the wrong size or map index are reported with the same text; out
// is unchanged in both cases.
bool map_ReadBattleDataFile(const std::string& path, BattleData& out) {
  std::vector<uint8_t> bytes;
  if (!data_ReadWholeFile(path, bytes)) {
    data_FatalWithPath(kTextCannotRead, path);
    return false;
  }
  if (!map_DecodeBattleData(bytes.data(), bytes.size(), out)) {
    data_FatalWithPath(kTextCannotRead, path);
    return false;
  }
  return true;
}

// ---- Control grid ----

namespace {
// Column-major, unlike g_mapBlocks, which is indexed by row x width + column; mixing the two
// transposes the map.
inline uint8_t& Cell(uint8_t* grid, int c, int r) { return grid[c * kGridSize + r]; }
}  // namespace

// Sets the square of blocks within h of (c, r), clipped to the map and the grid. Normally h is 3
// for a side (7 x 7 blocks) and 6 for neutral (13 x 13). On an edge of a map less than 18 blocks
// across in that direction, h follows a third of the size: with W = 6, g is 2, giving 2 for a side
// and 3 for neutral.
void map_MarkGridSquare(uint8_t* grid, int8_t c, int8_t r, int W, int H, int8_t value) {
  bool small = false;
  int g = 0;
  if ((c == 0 || c == W - 1) && W / 3 < 6)
    small = true, g = W / 3;
  else if ((r == 0 || r == H - 1) && H / 3 < 6)
    small = true, g = H / 3;
  int h;
  if (small)
    h = value == 2 ? std::min(g + 1, 6) : std::min(g, 3);
  else
    h = value == 2 ? 6 : 3;
  for (int cc = c - h; cc <= c + h; ++cc)
    for (int rr = r - h; rr <= r + h; ++rr)
      if (cc >= 0 && cc < W && rr >= 0 && rr < H && cc < kGridSize && rr < kGridSize)
        Cell(grid, cc, rr) = uint8_t(value);
}

// Needs bd.info filled, since its tile counts divided by 3 give the block counts. Cells beyond W x
// H are not written.
void map_FillControlGrid(uint8_t* grid, BattleData& bd, const uint8_t* owners, uint8_t e0, uint8_t e1) {
  bd.entry_point[0] = e0;
  bd.entry_point[1] = e1;
  const int W = std::min<int>(bd.info.columns / 3, kGridSize), H = std::min<int>(bd.info.rows / 3, kGridSize);
  const bool has0 = e0 < kMapPoints, has1 = e1 < kMapPoints;
  // With exactly one entry point, the side without one holds the ground by default; with both or
  // neither the map starts neutral.
  const int8_t d = (has0 == has1) ? 2 : has1 ? 0 : 1;
  for (int c = 0; c < W; ++c)
    for (int r = 0; r < H; ++r) Cell(grid, c, r) = uint8_t(d);
  auto mark = [&](int i, int8_t v) {
    map_MarkGridSquare(grid, int8_t(bd.points[i].block_column), int8_t(bd.points[i].block_row), W, H, v);
  };
  if (!has0 && !has1) {
    for (int i = 0; i < kMapPoints; ++i)
      if (bd.points[i].value != 0 && owners[i] != 2) mark(i, int8_t(owners[i]));
  } else if (has0 && has1) {
    // Where the two squares overlap, side 1 keeps the blocks because it is marked last.
    mark(e0, 0);
    mark(e1, 1);
  } else {
    const int attacker = has0 ? 0 : 1;
    const uint8_t entry = has0 ? e0 : e1;
    // The order of the passes matters, as later squares overwrite earlier ones. Neutral zones
    // round points the defender does not own come first, then the defender's own points take back
    // their surroundings.
    for (int i = 0; i < kMapPoints; ++i)
      if (bd.points[i].value != 0 && owners[i] != d) mark(i, 2);
    for (int i = 0; i < kMapPoints; ++i)
      if (bd.points[i].value != 0 && owners[i] == d) mark(i, d);
    // The wide neutral square goes down before the attacker's smaller one, which leaves a neutral
    // belt round the entry area.
    mark(entry, 2);
    mark(entry, int8_t(attacker));
  }
}

void map_ApplyControlGrid(const uint8_t* grid, int8_t blockColumns, int8_t blockRows) {
  const int bw = g_mapHeader.columns / 3;
  for (int c = 0; c < blockColumns && c < kGridSize; ++c)
    for (int r = 0; r < blockRows && r < kGridSize; ++r) {
      const size_t b = size_t(r * bw + c);
      // Without the column test, a column past the map's width would wrap into the next row of
      // blocks.
      if (c >= bw || b >= g_mapBlocks.size()) continue;
      const uint8_t v = grid[c * kGridSize + r];
      // Value 2 clears both flags, which is how a neutral block is stored.
      g_mapBlocks[b].held[0] = v == 0;
      g_mapBlocks[b].held[1] = v == 1;
    }
}

bool map_IsVictoryBlock(const BattleData& bd, int c, int r) {
  for (const MapPoint& p : bd.points)
    if (p.value > 0 && p.block_column == c && p.block_row == r) return true;
  return false;
}

// Settles block ownership after a battle from the result code, or block by block from the
// neighbours, then writes the grid to both current and slotGrid. Flags change in place during the
// scan, so a block sees the new state of neighbours already visited and the old state of the rest;
// changing the loop order changes the result.
void map_UpdateControlGridFor(uint8_t resultCode, const BattleData& bd, uint8_t* current, uint8_t* slotGrid) {
  const int W = g_mapHeader.columns / 3, H = g_mapHeader.rows / 3;
  auto block = [&](int c, int r) -> MapBlock& { return g_mapBlocks[size_t(r * W + c)]; };
  // These codes give every block to the other side; 12 and 13 are the ones
  // map_ResolveMoraleDefeatFor sets.
  const bool side0Lost = resultCode == 2 || resultCode == 4 || resultCode == 12;
  const bool side1Lost = resultCode == 3 || resultCode == 5 || resultCode == 13;
  // Adds up cover[0] / 170 in whole numbers over eight of the block's nine tiles, so a tile below
  // 170 adds nothing; a sum of 3 or more makes the block strong.
  auto strongBlock = [&](int c, int r) {
    int sum = 0;
    for (int8_t p = 0; p < 8; ++p) {
      const int16_t t = map_TileOfBlockPlace(int8_t(c), int8_t(r), p);
      if (t >= 0 && t < g_mapHeader.tileCount) sum += g_mapTiles[size_t(t)].cover[0] / 170;
    }
    return sum > 2;
  };
  for (int c = 0; c < W; ++c)
    for (int r = 0; r < H; ++r) {
      MapBlock& b = block(c, r);
      if (side0Lost) {
        b.held[0] = 0, b.held[1] = 1;
        continue;
      }
      if (side1Lost) {
        b.held[0] = 1, b.held[1] = 0;
        continue;
      }
      const bool vl = map_IsVictoryBlock(bd, c, r);
      const bool strong = strongBlock(c, r);
      // A block held by both sides counts as unowned from here on.
      if (b.held[0] && b.held[1]) b.held[0] = b.held[1] = 0;
      const int owner = b.held[0] ? 0 : b.held[1] ? 1 : -1;
      // n counts the neighbours on the map. For each side, nh counts those it holds and ns those
      // of them that are strong or have a victory location, while nv is only a 0 or 1 flag for a
      // victory location. One victory neighbour thus adds 2 to nv + ns.
      int n = 0, nh[2] = {}, ns[2] = {}, nv[2] = {};
      const int16_t index = int16_t(r * W + c);
      for (int8_t p = 0; p < 8; ++p) {
        const int16_t nb = map_BlockIndexToward(index, p);
        if (nb < 0) continue;
        ++n;
        const MapBlock& o = g_mapBlocks[size_t(nb)];
        const int oc = nb % W, orow = nb / W;
        const bool ovl = map_IsVictoryBlock(bd, oc, orow);
        const bool ostrong = strongBlock(oc, orow);
        for (int s = 0; s < 2; ++s)
          if (o.held[s]) {
            ++nh[s];
            if (ovl || ostrong) ++ns[s];
            if (ovl) nv[s] = 1;
          }
      }
      if (owner < 0) {
        if (nv[0] + ns[0] > 3 && nh[0] > 2 * nh[1] + 2 && ns[1] == 0 && nv[1] == 0)
          b.held[0] = 1, b.held[1] = 0;
        else if ((nv[1] + ns[1] > 3 || nh[1] > 2 * nh[0] + 2) && ns[0] == 0 && nv[0] == 0)
          b.held[0] = 0, b.held[1] = 1;
      } else if (!vl) {
        const int o = owner, t = 1 - owner;
        // The block changes hands when the enemy holds every neighbour, when it holds at least
        // four and the owner none, or when it has two strong ones against none.
        if (nh[t] == n || (nh[o] == 0 && nh[t] > 3) || (ns[t] > 1 && ns[o] == 0)) b.held[o] = 0, b.held[t] = 1;
        // A weaker push only makes the block neutral: two enemy neighbours are enough for a block
        // that is not strong, unless the owner holds a victory location next to it. After a change
        // of hands this does nothing, as the old owner's flag is already 0.
        if (!strong && (ns[t] > 0 || nv[t] == 1 || nh[t] > 1) && nv[o] == 0) b.held[o] = 0;
      }
    }
  for (int c = 0; c < kGridSize; ++c)
    for (int r = 0; r < kGridSize; ++r) {
      // Cells outside the map are stored as neutral.
      uint8_t v = 2;
      if (c < W && r < H) {
        const MapBlock& b = block(c, r);
        v = (b.held[0] && !b.held[1]) ? 0 : (!b.held[0] && b.held[1]) ? 1 : 2;
      }
      Cell(current, c, r) = v;
    }
  std::memcpy(slotGrid, current, kGridCells);
}

// Takes the 3 x 3 blocks round the point from side and gives them to its opponent. The limits are
// the smaller of both map sizes, but the index must use the loaded map's width.
void map_CedeAreaFor(const BattleData& bd, int8_t point, int8_t side) {
  if (point < 0 || point >= kMapPoints || side < 0 || side > 1) return;
  const int W = std::min<int>(bd.info.columns, g_mapHeader.columns) / 3;
  const int H = std::min<int>(bd.info.rows, g_mapHeader.rows) / 3;
  const int bc = bd.points[point].block_column, br = bd.points[point].block_row;
  const int bw = g_mapHeader.columns / 3;
  for (int c = bc - 1; c <= bc + 1; ++c)
    for (int r = br - 1; r <= br + 1; ++r) {
      if (c < 0 || r < 0 || c >= W || r >= H) continue;
      MapBlock& b = g_mapBlocks[size_t(r * bw + c)];
      b.held[side] = 0;
      b.held[1 - side] = 1;
    }
}

int32_t map_ComparePairDistance(const PointPair& a, const PointPair& b) { return a.distance - b.distance; }

// Acts only on result codes 9 and 10. The side with the smaller share of its starting cohesion
// loses, and either gives up some victory locations or, when it has too few, the whole battle.
void map_ResolveMoraleDefeatFor(uint8_t& resultCode, const int32_t cohesionNow[2], const int32_t cohesionStart[2],
                                const BattleData& bd, uint8_t* owners, int32_t givenUp[2]) {
  if (resultCode != 9 && resultCode != 10) {
    givenUp[0] = givenUp[1] = 0;
    return;
  }
  int32_t p[2];
  for (int s = 0; s < 2; ++s) {
    // A start cohesion of 0 gives a share of 0 (no division).
    p[s] = (cohesionNow[s] <= 1 || cohesionStart[s] <= 0) ? 0 : cohesionNow[s] * 100 / cohesionStart[s];
  }
  // Equal shares make side 0 the loser.
  const int L = p[0] > p[1] ? 1 : 0, Wn = 1 - L;
  const int diff = p[Wn] - p[L];
  int kL = 0;
  for (int i = 0; i < kMapPoints; ++i)
    if (bd.points[i].value > 0 && owners[i] == L) ++kL;
  int k;
  if (p[0] != 0 && p[1] != 0)
    k = diff > 50 ? 3 : diff > 25 ? 2 : 1;
  else
    k = kL;
  givenUp[L] = k;
  givenUp[Wn] = 0;
  // Nothing would be left to the loser, so the code becomes a full defeat and the owners stay as
  // they are. This also covers a loser without any victory location.
  if (k >= kL) {
    resultCode = L == 0 ? 12 : 13;
    return;
  }
  std::vector<PointPair> pairs;
  const int W = g_mapHeader.columns;
  // Tile number of the block's first row and column: row x 3 x W + column x 3.
  auto nwTile = [&](int i) { return int16_t((bd.points[i].block_row * W + bd.points[i].block_column) * 3); };
  for (int j = 0; j < kMapPoints; ++j) {
    if (bd.points[j].value <= 0 || owners[j] != Wn) continue;
    for (int i = 0; i < kMapPoints; ++i) {
      if (bd.points[i].value <= 0 || owners[i] != L) continue;
      pairs.push_back(PointPair{int8_t(j), int8_t(i), map_PositionDistance(nwTile(j), 5, nwTile(i), 5, 0)});
    }
  }
  // The loser's locations nearest to the winner's go first. The stable sort keeps equal distances
  // in point order, so the outcome is repeatable.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const PointPair& a, const PointPair& b) { return map_ComparePairDistance(a, b) < 0; });
  for (size_t n = 0; n < pairs.size() && n < size_t(k); ++n) {
    // The location itself becomes neutral, while the blocks round it pass to the winner.
    owners[pairs[n].loserPoint] = 2;
    map_CedeAreaFor(bd, pairs[n].loserPoint, int8_t(L));
  }
}

// Points of value 0 keep their owner, though the whole grid changes.
void map_SetMapOwnerFor(uint8_t* grid, uint8_t* owners, const int32_t* values, int8_t side) {
  std::memset(grid, uint8_t(side), kGridCells);
  for (int i = 0; i < kMapPoints; ++i)
    if (values[i] != 0) owners[i] = uint8_t(side);
}

// Gives the side that owns every point with a value, 2 when one is neutral or they are split, and
// 255 when no point has a value.
uint8_t map_MapOwnerFor(const uint8_t* owners, const int32_t* values) {
  int common = -1;
  for (int i = 0; i < kMapPoints; ++i) {
    if (values[i] == 0) continue;
    if (owners[i] == 2 || (common >= 0 && owners[i] != common)) return 2;
    common = owners[i];
  }
  return common < 0 ? 255 : uint8_t(common);
}

void map_VictoryOwnersFromGridFor(const BattleData& bd, const uint8_t* slotGrid, uint8_t* owners) {
  for (int i = 0; i < kMapPoints; ++i) {
    const MapPoint& p = bd.points[i];
    // A point without value or off the grid keeps its previous owner.
    if (p.value > 0 && p.block_column < kGridSize && p.block_row < kGridSize)
      owners[i] = slotGrid[p.block_column * kGridSize + p.block_row];
  }
}

// Finds each side's home block, turns its place on the map border into an edge code, and derives
// from that the exit rectangle in tiles, both ends included. Besides filling rects it sets the
// global EdgeFacing.
void map_ComputeSideEdgesFor(const BattleData& bd, const uint8_t* owners, uint8_t e0, uint8_t e1, ExitRect* rects) {
  const int W = g_mapHeader.columns, H = g_mapHeader.rows;
  const int E = W / 3 - 1, S = H / 3 - 1;
  for (int s = 0; s < 2; ++s) {
    const uint8_t entry = s == 0 ? e0 : e1;
    int b, r;
    if (entry < kMapPoints) {
      b = bd.points[entry].block_column, r = bd.points[entry].block_row;
    } else {
      int best = -1;
      // Without an entry point, the side's own point of value 50 nearest its edge serves: lowest
      // column for side 0, highest for side 1. Failing that, the middle of the first or last
      // column is used.
      for (int i = 0; i < kMapPoints; ++i) {
        if (bd.points[i].value != 50 || owners[i] != s) continue;
        const int c = bd.points[i].block_column;
        if (best < 0 || (s == 0 ? c < bd.points[best].block_column : c > bd.points[best].block_column)) best = i;
      }
      if (best >= 0)
        b = bd.points[best].block_column, r = bd.points[best].block_row;
      else
        b = s == 0 ? 0 : W / 3 - 1, r = (H / 3) / 2;
    }
    // Codes run clockwise from 0 at row 0, with odd numbers for corners. A block on no border also
    // gets 7 and so the corner at tile 0, 0.
    int code;
    if (r == 0)
      code = b == 0 ? 7 : b == E ? 1 : 0;
    else if (b == E)
      code = r == S ? 3 : 2;
    else if (r == S)
      code = b == 0 ? 5 : 4;
    else if (b == 0)
      code = 6;
    else
      code = 7;
    EdgeFacing[s] = int8_t(code);
    int x1, x2, y1, y2;
    switch (code) {
      case 0:
        // Nine tiles along the edge: the block and one block either side. For b = 4 that is
        // columns 9 to 17. Corners get 5 x 5 tiles instead.
        x1 = 3 * b - 3, x2 = 3 * b + 5, y1 = 0, y2 = 0;
        break;
      case 1:
        x1 = W - 5, x2 = W - 1, y1 = 0, y2 = 4;
        break;
      case 2:
        x1 = W - 1, x2 = W - 1, y1 = 3 * r - 3, y2 = 3 * r + 5;
        break;
      case 3:
        x1 = W - 5, x2 = W - 1, y1 = H - 5, y2 = H - 1;
        break;
      case 4:
        x1 = 3 * b - 3, x2 = 3 * b + 5, y1 = H - 1, y2 = H - 1;
        break;
      case 5:
        x1 = 0, x2 = 4, y1 = H - 5, y2 = H - 1;
        break;
      case 6:
        x1 = 0, x2 = 0, y1 = 3 * r - 3, y2 = 3 * r + 5;
        break;
      default:
        x1 = 0, x2 = 4, y1 = 0, y2 = 4;
        break;
    }
    // Keeps the rectangle on the map when it is very small or the block lies near its end.
    rects[s].x1 = int16_t(std::max(x1, 0));
    rects[s].y1 = int16_t(std::max(y1, 0));
    rects[s].x2 = int16_t(std::min(x2, W - 1));
    rects[s].y2 = int16_t(std::min(y2, H - 1));
  }
}

bool map_IsPlainMapName(const char* name) {
  if (!name || !*name) return false;
  // Looks at no more than 9 bytes; a length of 8 or less also proves there is a terminator, which
  // strstr below relies on.
  const size_t n = strnlen(name, 9);
  if (n > 8) return false;
  for (size_t i = 0; i < n; ++i)
    if (name[i] == '/' || name[i] == '\\' || name[i] == ':') return false;
  return std::strstr(name, "..") == nullptr;
}

// Fills a preview from the battle data file and the map's header. Without ownerRow or slotGrid,
// the points or the grid are shown as held by localSide.
bool map_ReadMapPreviewFor(const std::string& btdPath, const std::string& mapsFolder, const uint8_t* ownerRow,
                           const uint8_t* slotGrid, uint8_t localSide, MapPreview& out) {
  BattleData bd;
  if (!map_ReadBattleDataFile(btdPath, bd)) return false;
  out.header = bd.header;
  out.map_index = bd.map_index;
  std::copy(std::begin(bd.points), std::end(bd.points), std::begin(out.points));
  std::memcpy(out.map_name, bd.map_name, sizeof out.map_name);
  std::memcpy(out.briefing, bd.briefing, sizeof out.briefing);
  // The stored name comes from a file the player can replace: only a plain name reaches a path.
  char name[sizeof bd.map_name + 1] = {};
  // The buffer is one byte longer than the field, so a name filling it completely is still
  // terminated.
  std::memcpy(name, bd.map_name, sizeof bd.map_name);
  // The header's result is not checked: with a missing map or a rejected name, out.info keeps what
  // it held and the preview still succeeds.
  if (map_IsPlainMapName(name)) map_ReadMapHeader(mapsFolder + name + ".txt", out.info);
  for (int i = 0; i < kMapPoints; ++i) out.victory_owner[i] = ownerRow ? ownerRow[i] : localSide;
  if (slotGrid)
    std::memcpy(out.grid, slotGrid, kGridCells);
  else
    std::memset(out.grid, localSide, kGridCells);
  return true;
}
