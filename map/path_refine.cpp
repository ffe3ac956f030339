// Route refinement: the place of each block of a found chain, tile-level searches between neighbouring
// records where the block tables cannot answer, smoothing, and the debug drawing of the record pool.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include "data/setup.h"
#include "map/map.h"
#include "map/path.h"
#include "map/map_hooks.h"

namespace {

// The reference points into a std::vector, so growth of the pool can invalidate it. Code that adds
// records has to fetch R(i) again afterwards, as path_TileSearch does for the record it expands.
SearchNode& R(int16_t i) { return g_pathSearch.records[size_t(i)]; }
bool Valid(int16_t i) { return i >= 0 && i < g_pathSearch.count; }
// Classes above 3, including the unset 255, are read as class 0, so the result can index a
// tileCost row directly.
uint8_t Class() { return g_pathSearch.movementClass > 3 ? 0 : g_pathSearch.movementClass; }
BlockInfo* BlockOf(const MapLocation& l) { return map_BlockInfoAt(l.blockColumn, l.blockRow); }
// Places start at -1: place -1 lands on row 1 and place 7 on row 9.
int TileRow(int place) { return place + 2; }

int32_t Cost(const MapLocation& x, const MapLocation& y) { return path_MoveCost(g_pathSearch.teamType, x, y); }
int32_t Exposure(const MapLocation& x, const MapLocation& y) { return map_StepExposure(g_pathSearch.teamType, x, y); }

// A missing block or a place outside -1 to 7 counts as impassable, so callers need no range check
// of their own.
int32_t PlaceCost(const MapLocation& l, int place) {
  const BlockInfo* B = BlockOf(l);
  if (!B || place < -1 || place > 7) return kImpassableCost;
  return B->tileCost[TileRow(place)][Class()];
}

// path_ReleaseRecord hands back the index that followed the released record, which drives the loop
// on to -1.
void FreeList(int16_t head) {
  while (head != -1) head = path_ReleaseRecord(head);
}

// The visited tiles of one tile search: at most its insertions plus the root.
struct Visited {
  std::array<std::pair<int16_t, int16_t>, kTileSearchMaxInsertions + 2> entries;
  int count = 0;
  int16_t Find(int16_t tile) const {
    for (int i = 0; i < count; ++i)
      if (entries[size_t(i)].first == tile) return entries[size_t(i)].second;
    return -1;
  }
  void Add(int16_t tile, int16_t record) {
    for (int i = 0; i < count; ++i)
      if (entries[size_t(i)].first == tile) {
        entries[size_t(i)].second = record;
        return;
      }
    // A tile that no longer fits is left out, so a later Find reports it as not visited.
    if (count < int(entries.size())) entries[size_t(count++)] = {tile, record};
  }
};

// Tile searches that ended without reaching their goal. The block search refines every chain it finds
// from the start, so a chain tried after a failed one asks for the same segments again; a segment that
// failed fails again while the search's settings and the block costs are those it failed under (one
// memo epoch) and nothing changed in the rectangle of the tiles it looked at. A fixed ring: the oldest
// entry makes room for a new one.
using TileSearchKey = std::array<int32_t, 16>;

void PutLocation(TileSearchKey& k, int at, const MapLocation& l) {
  // The unsigned casts keep a negative field inside its own bits: place -1 becomes 0xFF in bits 8
  // to 15 instead of setting the bits above as well.
  k[size_t(at)] = (int32_t(uint8_t(l.blockColumn)) << 24) | (int32_t(uint8_t(l.blockRow)) << 16) |
                  (int32_t(uint8_t(l.place)) << 8) | l.element;
  k[size_t(at + 1)] = (int32_t(uint16_t(l.tileX)) << 16) | uint16_t(l.tileY);
  k[size_t(at + 2)] = l.tileIndex;
}

// Slots 0 to 8 hold the three locations, 9 tells whether a record follows b, and 10 to 12 hold b's
// tag and the search settings. The array starts zeroed because keys are compared whole, unused
// slots included. A new setting that influences tile searches must go in here, or an old failure
// would answer for a different search.
TileSearchKey KeyOf(int16_t a, int16_t b, int16_t after) {
  TileSearchKey k{};
  const PathSearch& s = g_pathSearch;
  PutLocation(k, 0, R(a).location);
  PutLocation(k, 3, R(b).location);
  if (Valid(after)) PutLocation(k, 6, R(after).location);
  k[9] = Valid(after) ? 1 : 0;
  k[10] = R(b).tag;
  k[11] = (int32_t(s.teamType) << 16) | (int32_t(s.movementClass) << 8) | s.ignoreHazards;
  k[12] = (int32_t(uint16_t(s.terrainWeight)) << 16) | uint16_t(s.exposureWeight);
  return k;
}

// The rectangle of tiles a tile search looked at, and the map's movement generation it looked on.
struct SearchedArea {
  // maxX below minX marks an area without tiles; the first Add then sets all four edges at once.
  int16_t minX = 0, minY = 0, maxX = -1, maxY = -1;
  uint32_t generation = 0;
  void Add(int x, int y) {
    if (maxX < minX) {
      minX = maxX = int16_t(x), minY = maxY = int16_t(y);
      return;
    }
    minX = int16_t(std::min<int>(minX, x)), maxX = int16_t(std::max<int>(maxX, x));
    minY = int16_t(std::min<int>(minY, y)), maxY = int16_t(std::max<int>(maxY, y));
  }
  bool Unchanged() const {
    const int W = g_mapHeader.columns;
    // An empty area counts as changed. The corners go in as row-major tile indexes: with 100
    // columns, tile (5, 2) is 205.
    return maxX >= minX && map_MovementUnchangedSince(generation, int16_t(minY * W + minX), int16_t(maxY * W + maxX));
  }
};

struct FailedTileSearches {
  static constexpr int kSize = 64;
  std::array<TileSearchKey, kSize> keys;
  std::array<SearchedArea, kSize> areas;
  uint32_t epoch = 0;
  int count = 0, oldest = 0;
  // Epoch 0 means no memo is open, and then no failure may be reused. Add keeps the keys unique,
  // so the first match decides.
  bool Has(const TileSearchKey& k, uint32_t now) const {
    if (now == 0 || epoch != now) return false;
    for (int i = 0; i < count; ++i)
      if (keys[size_t(i)] == k) return areas[size_t(i)].Unchanged();
    return false;
  }
  void Add(const TileSearchKey& k, const SearchedArea& area, uint32_t now) {
    if (now == 0) return;
    // Resetting the count is enough to forget another epoch's entries, since the loops stop at
    // count.
    if (epoch != now) epoch = now, count = 0, oldest = 0;
    for (int i = 0; i < count; ++i)
      if (keys[size_t(i)] == k) {
        areas[size_t(i)] = area;  // searched again after a change: the new search's area
        return;
      }
    if (count < kSize) {
      areas[size_t(count)] = area;
      keys[size_t(count++)] = k;
    } else {
      areas[size_t(oldest)] = area;
      keys[size_t(oldest)] = k;
      // With 64 entries held, the next new key replaces slot 0 and moves oldest to 1; after slot
      // 63 it returns to 0.
      oldest = (oldest + 1) % kSize;
    }
  }
};
FailedTileSearches g_failedTileSearches;

}  // namespace

// Fills q with up to three places at which the route may enter b, best first. The facing from a to
// b and the facing on to the next block give an order of preference, which the place costs then
// override. 254 fills unused slots: read as int8_t it is -2, which matches no place.
void path_EntryPlaces(const MapLocation& b, const MapLocation& a, const MapLocation* after, uint8_t* q, uint8_t c) {
  if (!after) {
    q[0] = uint8_t(b.place), q[1] = q[2] = 254;
    return;
  }
  const int u = loc_FacingTo(a, b), v = loc_FacingTo(b, *after);
  // Wraps a facing into 0 to 7, also below zero: -1 becomes 7.
  auto m8 = [](int x) { return uint8_t(((x % 8) + 8) % 8); };
  // A straight approach that turns by a quarter prefers the place beyond the exit facing: u = 0
  // and v = 2 give 3, 2, 1. Other exits start with the exit facing itself.
  if (u != 255 && u % 2 == 0) {
    if (v == (u + 2) % 8)
      q[0] = m8(v + 1), q[1] = m8(v), q[2] = m8(v - 1);
    else if (v == (u + 6) % 8)
      q[0] = m8(v - 1), q[1] = m8(v), q[2] = m8(v + 1);
    else
      q[0] = m8(v), q[1] = m8(v - 1), q[2] = m8(v + 1);
  } else {
    // For a diagonal approach the test is against the side it comes from: u = 1 gives o = 5, and v
    // = 6 then gives 5, 6, 7.
    const int o = u == 255 ? 255 : (u + 4) % 8;
    if (o != 255 && v == (o + 1) % 8)
      q[0] = m8(v - 1), q[1] = m8(v), q[2] = m8(v + 1);
    else if (o != 255 && v == (o + 7) % 8)
      q[0] = m8(v + 1), q[1] = m8(v), q[2] = m8(v - 1);
    else
      q[0] = m8(v), q[1] = m8(v - 1), q[2] = m8(v + 1);
  }
  if (v == 255) q[0] = uint8_t(b.place), q[1] = q[2] = 254;
  const BlockInfo* B = BlockOf(b);
  if (!B || c > 3) return;
  auto cost = [&](uint8_t p) { return p < 8 ? B->tileCost[TileRow(p)][c] : kImpassableCost; };
  // Three compare-and-swap steps sort by cost. Ties never swap, so equal costs keep the preference
  // above: costs 5, 3, 3 end as the old second, third and first place.
  if (cost(q[2]) < cost(q[1])) std::swap(q[1], q[2]);
  if (cost(q[1]) < cost(q[0])) std::swap(q[0], q[1]);
  if (cost(q[2]) < cost(q[1])) std::swap(q[1], q[2]);
}

// Shortens a tile chain that runs from a's side towards b: it ends the chain early where the route
// can already leave for the next block, and merges straight runs. The records it drops go back to
// the pool; the first one stays, so first remains the head.
int16_t path_SimplifyTileChain(int16_t first, int16_t b, int16_t after, const uint8_t* q, uint8_t bIsLast) {
  const int16_t wT = g_pathSearch.terrainWeight, wX = g_pathSearch.exposureWeight;
  int16_t kept = -1;
  for (int16_t r = first; Valid(r) && R(r).next != -1;) {
    SearchNode& n = R(r);
    const bool inB =
        n.location.blockColumn == R(b).location.blockColumn && n.location.blockRow == R(b).location.blockRow;
    const bool candidate = inB && (n.location.place == int8_t(q[0]) || n.location.place == int8_t(q[1]) ||
                                   n.location.place == int8_t(q[2]));
    if (!bIsLast && Valid(after) && candidate) {
      const int32_t m = Cost(n.location, R(after).location);
      // A cost of 0 means there is no walk to the next block from this tile, so the chain cannot
      // end here.
      if (m != 0) {
        bool cut = n.location.place == int8_t(q[0]);
        if (!cut) {
          const int32_t o = Exposure(n.location, R(after).location);
          MapLocation moved(n.location);
          loc_SetPlace(moved, int8_t(q[0]));
          int32_t w = Cost(moved, R(after).location);
          if (w == 0) w = kImpassableCost;
          // Ends the chain here unless going on to the preferred place is cheaper. With wT = 5, wX
          // = 0, pathCost less legCost = 10 and m = 9, a w of 8 gives 50 against 45 and cuts; a w
          // of 6 gives 40 and walks on.
          cut = w == kImpassableCost ||
                n.pathCost - n.legCost + wX * Exposure(moved, R(after).location) + wT * w >= wT * m + wX * o;
        }
        if (cut) {
          int16_t x = n.next;
          n.next = -1;
          while (Valid(x)) x = path_ReleaseRecord(x);
          return first;
        }
      }
    }
    const int16_t succ = n.next;
    // The cut is tested before this merge, because a tile at which the chain ends must survive
    // even in the middle of a straight run.
    if (kept != -1 && n.heading == R(kept).heading) {
      // A straight run keeps only its two ends.
      R(kept).next = succ;
      R(succ).parent = kept;
      n.next = -1;
      path_ReleaseRecord(r);
    } else {
      kept = r;
    }
    r = succ;
  }
  return first;
}

// Links the chain between a and b and returns the unweighted sum of its step costs, or 0 if a step
// cannot be walked. In that case the new records stay linked, and the caller has to release them.
int32_t path_SpliceTileChain(int16_t first, int16_t a, int16_t b) {
  if (Valid(first) && R(first).location.blockColumn == R(a).location.blockColumn &&
      R(first).location.blockRow == R(a).location.blockRow && R(first).location.place == R(a).location.place) {
    // The chain's head repeats a's own position, so it is dropped and a stands for it.
    const int16_t n = R(first).next;
    R(first).next = -1;
    path_ReleaseRecord(first);
    first = n;
  }
  // With no tile left between them, a and b are joined by the direct step.
  if (!Valid(first)) return Cost(R(a).location, R(b).location);
  int16_t last = first;
  while (R(last).next != -1) last = R(last).next;
  R(a).next = first;
  R(first).parent = a;
  int32_t sum = 0;
  bool broken = false;
  for (int16_t x = a; x != last; x = R(x).next) {
    const int32_t c = Cost(R(x).location, R(R(x).next).location);
    if (c == 0) broken = true;
    sum += c;
  }
  // The chain's last record stands for b: b takes its parent and place.
  const int16_t beforeLast = R(last).parent;
  // b keeps its index and its own next link, so the rest of the route beyond b stays attached.
  // Only b's parent and place change.
  R(b).parent = beforeLast;
  if (R(b).location.blockColumn != R(last).location.blockColumn ||
      R(b).location.blockRow != R(last).location.blockRow || R(b).location.place != R(last).location.place)
    loc_SetPlace(R(b).location, R(last).location.place);
  if (Valid(beforeLast)) R(beforeLast).next = b;
  if (last == first) R(a).next = b;
  R(last).next = -1;
  path_ReleaseRecord(last);
  return broken ? 0 : sum;
}

// Searches tile by tile from b back to a, so the found chain reads from a to b without being
// reversed. On success the tiles are spliced between the two records and the cost is returned; 0
// means no way was found.
int32_t path_TileSearch(int16_t a, int16_t b, int16_t after) {
  uint8_t q[3];
  const MapLocation* afterLoc = Valid(after) ? &R(after).location : nullptr;
  path_EntryPlaces(R(b).location, R(a).location, afterLoc, q, Class());
  const bool bIsLast = !Valid(after);
  MapLocation rootTile;
  loc_InitFromBlock(rootTile, R(b).location.blockColumn, R(b).location.blockRow, int8_t(q[0] == 254 ? 255 : q[0]),
                    bIsLast ? R(b).location.element : uint8_t(5), nullptr);
  if (loc_IsInvalid(rootTile)) return 0;
  // A copy, not a reference: adding records may move the pool while the search still needs the
  // goal.
  const MapLocation goal(R(a).location);
  const int16_t root = path_AddTileRecord(rootTile, -1, &goal, R(b).tag, 255);
  if (root < 0) return 0;
  Visited visited;
  visited.Add(rootTile.tileIndex, root);
  int16_t open = path_ListInsert(root, -1, 0, 1), closed = -1;
  int inserted = 1;
  // The yield comes before the memo opens and the generation is read, so changes made by other
  // work meanwhile count as older than this search.
  path_YieldSearch();
  // Besides keeping costs, the open memo supplies the epoch under which failures are looked up and
  // stored.
  const PathEstimateMemo memo;
  const TileSearchKey key = KeyOf(a, b, after);
  if (g_failedTileSearches.Has(key, path_MemoEpoch())) {
    FreeList(open);
    return 0;
  }
  SearchedArea area;
  area.generation = map_MovementGeneration();
  area.Add(rootTile.tileX, rootTile.tileY);
  area.Add(goal.tileX, goal.tileY);
  // The open list is sorted, so its head is the next record to expand. The limit is tested between
  // expansions, not at each insertion.
  while (open != -1 && inserted < kTileSearchMaxInsertions) {
    const int16_t w = open;
    open = path_ListRemove(w, open, 0);
    closed = path_ListInsert(w, closed, 1, 0);
    for (int E = 0; E < 8; ++E) {
      // Skips the step straight back to the parent. The root's heading of 255 rules out nothing.
      if (R(w).heading < 8 && E == (R(w).heading + 4) % 8) continue;
      MapLocation t;
      loc_InitFromTileXY(t, int16_t(R(w).location.tileX + RingOffsetTable[1].d[E][0]),
                         int16_t(R(w).location.tileY + RingOffsetTable[1].d[E][1]), 5, nullptr);
      if (!loc_IsOnBlockGrid(t)) continue;
      // Tiles are noted before their cost is known, because a change to a blocked neighbour could
      // also turn a failure into a success.
      area.Add(t.tileX, t.tileY);
      const bool atGoal = t.tileIndex == goal.tileIndex;
      if (atGoal && PlaceCost(t, t.place) == kImpassableCost) continue;
      const int16_t G = path_AddTileRecord(t, w, &goal, 0, uint8_t(E));
      // Running out of records says nothing about the segment itself, so this failure is not
      // stored for reuse.
      if (G < 0) {
        FreeList(open);
        FreeList(closed);
        return 0;
      }
      if (R(G).stepCost <= 0) {
        path_ReleaseRecord(G);
        continue;
      }
      // The first step that reaches a ends the search, without waiting for that record to become
      // the head of the open list.
      if (atGoal) {
        loc_CopyValue(R(G).location, goal);
        int16_t count = 0;
        closed = path_ExtractChain(G, closed, count, 2);
        FreeList(open);
        FreeList(closed);
        // The chain runs from a's tile (G) back to the root in b's block.
        const int16_t chain = path_SimplifyTileChain(G, b, after, q, bIsLast ? 1 : 0);
        const int32_t cost = path_SpliceTileChain(chain, a, b);
        if (cost == 0) {
          // The splice holds a step that cannot be walked: release the records between a and b and
          // restore the direct link.
          int16_t x = R(a).next;
          while (Valid(x) && x != b) x = path_ReleaseRecord(x);
          R(a).next = b;
          R(b).parent = a;
        }
        return cost;
      }
      const int16_t J = visited.Find(t.tileIndex);
      if (J == -1) {
        visited.Add(t.tileIndex, G);
        open = path_ListInsert(G, open, 0, 1);
        ++inserted;
      } else if (R(G).pathCost < R(J).pathCost) {
        // A cheaper way to a known tile is written into the old record J, after taking it off its
        // list. Its index stays the same, so the visited entry and records that name J as parent
        // remain valid.
        if (R(J).listTag == 0)
          open = path_ListRemove(J, open, 0);
        else if (R(J).listTag == 1)
          closed = path_ListRemove(J, closed, 0);
        path_CopyRecord(J, G);
        path_ReleaseRecord(G);
        open = path_ListInsert(J, open, 0, 1);
        ++inserted;
      } else {
        path_ReleaseRecord(G);
      }
    }
  }
  FreeList(open);
  FreeList(closed);
  // Both an exhausted search and one stopped by the insertion limit are stored as failures.
  g_failedTileSearches.Add(key, area, path_MemoEpoch());
  return 0;
}

// Walks the chain once and settles the place of each inner record, given the place already fixed
// before it. Returns the unweighted cost sum, 0 when a segment has no way through, or
// kImpassableCost when keepFirst is set and the chain has only two records.
int32_t path_RefinePlaces(int16_t f, uint8_t keepFirst) {
  if (!Valid(f) || !Valid(R(f).next)) return 0;
  int16_t prev = f, cur = R(f).next;
  if (keepFirst && !Valid(R(cur).next)) return kImpassableCost;
  // The first record has no predecessor to be reached from: the work starts at the second either way.
  const int16_t wT = g_pathSearch.terrainWeight, wX = g_pathSearch.exposureWeight;
  const uint8_t c = Class();
  int32_t sum = 0;
  while (Valid(cur) && Valid(R(cur).next)) {
    const int16_t nxt = R(cur).next;
    const BlockInfo* B = BlockOf(R(cur).location);
    int won = -2;
    int32_t wonS1 = 0;
    // Road blocks, and hazardous ones unless hazards are ignored, are not settled by the block
    // tables and go to the tile search.
    const bool skip = !B || B->road || (!g_pathSearch.ignoreHazards && B->anyHazardous);
    if (!skip) {
      MapLocation nl(R(nxt).location);
      // The next record's place is not chosen yet, so the step to it is weighed with place -1. The
      // last record keeps its real place.
      if (Valid(R(nxt).next)) loc_SetPlace(nl, -1);
      int32_t best = 0;
      for (int p = -1; p <= 7; ++p) {
        if (B->tileCost[TileRow(p)][c] == kImpassableCost) continue;
        MapLocation at(R(cur).location);
        loc_SetPlace(at, int8_t(p));
        const int32_t s1 = Cost(R(prev).location, at);
        if (s1 <= 0) continue;
        const int32_t s2 = Cost(at, nl);
        // Weighs the step in and the step out together. With wT = 5 and wX = 0, steps of 4 and 10
        // give 70 while 6 and 6 give 60, so the second place wins. An impossible step out is
        // priced as impassable rather than excluded.
        const int32_t total = wT * s1 + wX * Exposure(R(prev).location, at) + wT * (s2 == 0 ? kImpassableCost : s2) +
                              wX * Exposure(at, nl);
        if (won == -2 || total < best) won = p, best = total, wonS1 = s1;
      }
    }
    if (won != -2) {
      // Only the step in is added; the step out is counted on the next pass, when its real end is
      // known.
      sum += wonS1;
      loc_SetPlace(R(cur).location, int8_t(won));
    } else {
      const int32_t t = path_TileSearch(prev, cur, nxt);
      if (t == 0) return 0;
      sum += t;
    }
    // Tiles may now lie between prev and cur, but cur is still the record before nxt.
    prev = cur;
    cur = R(cur).next;
  }
  if (!Valid(cur)) return sum;
  const int32_t s = Cost(R(prev).location, R(cur).location);
  const BlockInfo* bp = BlockOf(R(prev).location);
  const BlockInfo* bl = BlockOf(R(cur).location);
  const bool roads = (bp && bp->road) || (bl && bl->road);
  const bool hazards = (bp && bp->anyHazardous) || (bl && bl->anyHazardous);
  // The direct step serves for the last leg only if it can be walked and neither end is a road
  // block or, unless hazards are ignored, a hazardous one.
  if (s > 0 && !roads && (g_pathSearch.ignoreHazards || !hazards)) return sum + s;
  const int32_t t = path_TileSearch(prev, cur, -1);
  return t == 0 ? 0 : sum + t;
}

// Removes inner records wherever the direct step past them is strictly cheaper, then renumbers the
// steps from 0. Returns false for a chain of fewer than two records. The team type it sets stays
// in g_pathSearch afterwards.
bool path_SmoothChain(int16_t f, uint8_t teamType, int16_t wT, int16_t wX, uint8_t ignoreHazards) {
  if (!Valid(f) || !Valid(R(f).next)) return false;
  const PathEstimateMemo memo;  // the costs of the steps it weighs are those the search walked
  g_pathSearch.teamType = teamType;
  // From here on stepCost holds the cost of the step to the next record, which the comparison
  // below relies on.
  for (int16_t x = f; Valid(R(x).next); x = R(x).next) R(x).stepCost = Cost(R(x).location, R(R(x).next).location);
  int16_t t = f;
  while (Valid(t) && Valid(R(t).next) && Valid(R(R(t).next).next)) {
    const int16_t m = R(t).next, o = R(m).next;
    // Tagged records are leg ends and stay, however cheap the shortcut is.
    if (!R(m).tag && !path_LineCrossesHazards(R(t).location, R(o).location, ignoreHazards)) {
      const int32_t D = Cost(R(t).location, R(o).location);
      if (D > 0 && wX * Exposure(R(t).location, R(o).location) + wT * D <
                       wT * (R(t).stepCost + R(m).stepCost) +
                           wX * (Exposure(R(m).location, R(o).location) + Exposure(R(t).location, R(m).location))) {
        R(m).next = -1;
        path_ReleaseRecord(m);
        R(t).next = o;
        R(o).parent = t;
        // With wT = 5 and wX = 0, steps of 6 and 5 against a direct 10 give 50 < 55, so m goes. t
        // stays put and tries to skip the next record too.
        R(t).stepCost = D;
        continue;
      }
    }
    t = m;
  }
  int16_t step = 0;
  for (int16_t x = f; Valid(x); x = R(x).next) R(x).steps = step++;
  return true;
}

void path_DrawSearchTree() {
  // An element's centre in view pixels: the map pixel less the view's origin, doubled while zoomed.
  const GameSetup* setup = game_Setup();
  const int32_t zoom = setup && setup->zoomedOut ? 2 : 1;
  int32_t originX = 0, originY = 0;
  map_ViewServices().worldOrigin(&originX, &originY);
  auto centre = [&](const MapLocation& l, int32_t& x, int32_t& y) {
    const int e = l.element;
    // A tile is 40 map pixels wide with 4 by 4 elements of 10; above 15 the tile's centre is
    // meant. Element 6 on tile column 3 with origin 100 gives 120 + 25 - 100 = 45, or 90 when
    // doubled.
    x = (40 * l.tileX + (e > 15 ? 20 : 10 * (e % 4) + 5) - originX) * zoom;
    y = (40 * l.tileY + (e > 15 ? 20 : 10 * (e / 4) + 5) - originY) * zoom;
  };
  // Goes over the whole pool rather than one chain, drawing a line from each used record to its
  // next.
  for (int16_t i = 0; i < g_pathSearch.count; ++i) {
    const SearchNode& n = R(i);
    if (!n.inUse || !Valid(n.next) || !R(n.next).inUse) continue;
    int32_t x1, y1, x2, y2;
    centre(n.location, x1, y1);
    centre(R(n.next).location, x2, y2);
    const bool firstIn = map_ViewServices().pointInView(x1, y1), secondIn = map_ViewServices().pointInView(x2, y2);
    if (!firstIn && !secondIn) continue;
    // Puts the end that lies in view first; lines with both ends outside were skipped above.
    if (!firstIn) std::swap(x1, x2), std::swap(y1, y2);
    const int32_t colour = n.listTag == 2 ? 90 : n.listTag == 1 ? 58 : n.listTag == 0 ? 26 : 255;
    map_ViewServices().drawThickLine(x1, y1, x2, y2, colour);
  }
}

void path_DrawDebug() {
  const GameSetup* setup = game_Setup();
  if (setup && setup->flags[0]) path_DrawSearchTree();
}
