// The route search over blocks: the record pool, its lists, requests and the search of each leg.
#include "map/path.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "map/map_hooks.h"
#include "map/map.h"

// Finds the route for a team leg by leg over the map's blocks, working backwards: each leg grows
// records from its target until the leg's origin is reached, then turns the chain round so that it
// reads origin to target. Records live in one shared pool and refer to each other by index, and
// each block remembers the best record on it. Costs blend terrain and exposure by the request's
// weights. Estimates and movement costs are remembered between searches until the map's cost
// generations move on. A request is made, searched once per goal and then freed, which also
// returns its records.
PathSearch g_pathSearch;

namespace {

// The reference points into a vector that path_AllocRecord may grow, so it must not be held across
// a call that can add a record; indexes stay good.
SearchNode& R(int16_t i) { return g_pathSearch.records[size_t(i)]; }
bool Valid(int16_t i) { return i >= 0 && i < g_pathSearch.count; }
// The block cost tables have four class columns, so a class above 3 is read as column 0.
uint8_t Class() { return g_pathSearch.movementClass > 3 ? 0 : g_pathSearch.movementClass; }
BlockInfo* BlockOf(const MapLocation& l) { return map_BlockInfoAt(l.blockColumn, l.blockRow); }
bool Tracked(uint8_t t) { return t == 11 || t == 12 || t == 13 || t == 19; }
// Row 0 of the cost tables is the mean, so the centre (-1) is row 1 and place 7 is row 9.
int TileRow(int8_t place) { return place + 2; }

// Clears the block's mark only when it names this very record, so releasing a losing record leaves
// the winner's mark alone.
void ClearMark(int16_t i) {
  BlockInfo* b = BlockOf(R(i).location);
  if (b && b->bestSearchNode == i) b->bestSearchNode = -1;
}

// Works because path_ReleaseRecord hands back the old next index; block marks held by the freed
// records go too.
void FreeList(int16_t head) {
  while (head != -1) head = path_ReleaseRecord(head);
}

// Turn factor of a step into a record.
int TurnFactor(const SearchNode& r, uint8_t parentHeading, bool tileLevel) {
  // Costs are multiplied by T and divided by 7, so 7 is the plain price. A Tracked type that keeps
  // its heading pays 6 per block or 5 per tile.
  int T = 7;
  if (Tracked(g_pathSearch.teamType) && r.heading == parentHeading) T = tileLevel ? 5 : 6;
  // Heading straight at the goal takes off 2, one facing to either side 1. A Tracked block step
  // that keeps its heading and points at the goal has 6 - 2 = 4, so it pays 4/7.
  if (r.goalFacing != 255 && r.heading == r.goalFacing)
    T -= 2;
  else if (r.goalFacing != 255 && (r.heading == (r.goalFacing + 1) % 8 || r.heading == (r.goalFacing + 7) % 8))
    T -= 1;
  return T;
}

}  // namespace

// Throws the whole pool away, so record indexes still held by a request mean nothing afterwards.
void path_InitSearch() {
  g_pathSearch = PathSearch{};
  g_pathSearch.records.resize(size_t(kPathInitialRecords));
  g_pathSearch.count = kPathInitialRecords;
  for (SearchNode& n : g_pathSearch.records) loc_SetInvalid(n.location);
  path_ForgetEstimates();  // a new map, or the same one set up again
}

// Returns a free index, or -1 when the pool is full and may not grow. The caller must set inUse,
// otherwise the same slot can be handed out again.
int16_t path_AllocRecord() {
  PathSearch& s = g_pathSearch;
  if (s.count == 0) path_InitSearch();
  // The scan starts just behind the last slot handed out and ends on that slot itself, so each
  // slot is looked at once.
  for (int k = 1; k <= s.count; ++k) {
    const int16_t i = int16_t((s.lastIndex + k) % s.count);
    if (!R(i).inUse) {
      s.lastIndex = i;
      return i;
    }
  }
  // A full pool grows by 500 records, up to the limit of 16-bit indexes.
  if (s.count + kPathGrowth > kPathMaxRecords) return -1;
  const int16_t first = s.count;
  // Growing may move the records in memory; SearchNode references taken earlier are stale from
  // here on.
  s.records.resize(size_t(s.count + kPathGrowth));
  s.count = int16_t(s.count + kPathGrowth);
  s.growth = kPathGrowth;
  s.lastIndex = first;
  return first;
}

// Adds a block-level record for L reached from record P, with the estimate aimed at G. Without a
// valid P the path costs stay at zero, as for a leg's root; without G there is no estimate.
// Returns -1 when the pool is exhausted.
int16_t path_AddRecord(const MapLocation& L, int16_t P, const MapLocation* G, uint8_t tag) {
  const int16_t i = path_AllocRecord();
  if (i < 0) return -1;
  SearchNode& r = R(i);
  r = SearchNode{};
  loc_CopyValue(r.location, L);
  r.goalFacing = G ? loc_FacingTo(L, *G) : 255;
  if (Valid(P)) {
    const SearchNode& p = R(P);
    // Must be set before TurnFactor, which compares it with the parent's heading and the goal
    // facing.
    r.heading = loc_FacingTo(p.location, L);
    int T = TurnFactor(r, p.heading, false);
    const BlockInfo* B = BlockOf(L);
    // Integer division: a plain 7 becomes 2 on a road, and 5 becomes 1.
    if (B && B->road) T /= 3;
    // Hazards make a block dear but not closed: with two hazardous tiles, T = 7 becomes 2 x 7 x 25
    // = 350, fifty times the plain price.
    if (B && !g_pathSearch.ignoreHazards && B->anyHazardous) T = B->hazardousCount * T * 25;
    // With no block or no real facing the step is priced as impassable, not refused; the high rank
    // pushes it to the back of the open list.
    const int32_t nc = (B && r.heading < 8) ? B->neighbourCost[r.heading][Class()] : kImpassableCost;
    r.stepCost = g_pathSearch.terrainWeight * nc * T / 7;
    r.exposureCost = map_StepExposure(g_pathSearch.teamType, p.location, L) * g_pathSearch.exposureWeight * T / 7;
    r.legCost = r.stepCost + r.exposureCost;
    r.pathCost = p.pathCost + r.legCost;
    r.steps = int16_t(p.steps + 1);
  }
  if (G) {
    r.estimate = path_Estimate(L, *G, Class(), g_pathSearch.terrainWeight, g_pathSearch.exposureWeight, 0);
    r.distanceTerm = loc_IsOnBlockGrid(L) ? int16_t(map_BlockDistance7(L, *G) / 7) : int16_t(0);
  }
  // The open list is sorted by this. Each step made or still expected adds 15, so of two routes of
  // like cost the shorter is tried first.
  r.rank = (r.steps + r.distanceTerm) * 15 + r.estimate + r.pathCost;
  r.parent = Valid(P) ? P : int16_t(-1);
  r.next = -1;
  r.listTag = -1;
  r.tag = tag;
  r.inUse = 1;
  return i;
}

// The tile-level counterpart: the base record is made without parent or goal so that no block
// costs enter it, then costs, estimate and rank are filled in from tiles. The caller supplies the
// heading.
int16_t path_AddTileRecord(const MapLocation& L, int16_t P, const MapLocation* G, uint8_t tag, uint8_t heading) {
  const int16_t i = path_AddRecord(L, -1, nullptr, tag);
  if (i < 0) return -1;
  SearchNode& r = R(i);
  r.goalFacing = G ? loc_FacingTo(L, *G) : 255;
  if (Valid(P)) {
    const SearchNode& p = R(P);
    r.heading = heading;
    int T = TurnFactor(r, p.heading, true);
    const BlockInfo* B = BlockOf(L);
    if (B && B->road) T /= 3;
    // hazardous[] starts with the centre tile, hence place + 1; only the entered tile counts here,
    // not the whole block.
    if (B && !g_pathSearch.ignoreHazards && L.place >= -1 && L.place <= 7 && B->hazardous[L.place + 1]) T *= 25;
    r.stepCost = g_pathSearch.terrainWeight * path_MoveCost(g_pathSearch.teamType, p.location, L) * T / 7;
    r.exposureCost = map_StepExposure(g_pathSearch.teamType, p.location, L) * g_pathSearch.exposureWeight * T / 7;
    r.legCost = r.stepCost + r.exposureCost;
    r.pathCost = p.pathCost + r.legCost;
    r.steps = int16_t(p.steps + 1);
    r.parent = P;
  }
  if (G) {
    r.estimate = path_Estimate(L, *G, Class(), g_pathSearch.terrainWeight, g_pathSearch.exposureWeight, 1);
    const int dx = std::abs(L.tileX - G->tileX), dy = std::abs(L.tileY - G->tileY);
    const int M = std::max(dx, dy), m = std::min(dx, dy);
    // Straight steps count 7 and diagonal ones 10, in units of a straight step: dx = 5, dy = 2
    // gives (7 x 3 + 10 x 2) / 7 = 5.
    r.distanceTerm = int16_t((7 * (M - m) + 10 * m) / 7);
  }
  r.rank = (r.steps + r.distanceTerm) * 15 + r.estimate + r.pathCost;
  return i;
}

int16_t path_ReleaseRecord(int16_t i) {
  if (!Valid(i)) return -1;
  // Has to come before the location is made invalid, because the mark is found through it.
  ClearMark(i);
  SearchNode& r = R(i);
  const int16_t next = r.next;
  r.inUse = 0;
  loc_SetInvalid(r.location);
  r.stepCost = r.exposureCost = r.legCost = r.pathCost = r.estimate = r.rank = 0;
  r.steps = r.distanceTerm = 0;
  r.heading = r.goalFacing = 255;
  r.listTag = -1;
  r.tag = 0;
  r.parent = r.next = -1;
  return next;
}

// Follows next and stops at the first record not in use.
void path_ReleaseRecordChain(int16_t i) {
  int guard = 0;
  while (Valid(i) && R(i).inUse && guard++ < kPathMaxRecords) i = path_ReleaseRecord(i);
}

// Links record i in and returns the head, which the caller must store. Sorted lists run from the
// lowest rank up; unsorted ones take the record at the front.
int16_t path_ListInsert(int16_t i, int16_t head, int16_t listTag, uint8_t sorted) {
  SearchNode& r = R(i);
  r.listTag = listTag;
  if (!sorted || head == -1 || R(head).rank > r.rank) {
    r.next = head;
    return i;
  }
  // Passing equal ranks as well puts the new record behind them, so equals are taken in the order
  // they came.
  int16_t at = head;
  while (R(at).next != -1 && R(R(at).next).rank <= r.rank) at = R(at).next;
  r.next = R(at).next;
  R(at).next = i;
  return head;
}

// Unlinks i without releasing it and returns the new head. With restoreParent the old next index
// becomes its parent.
int16_t path_ListRemove(int16_t i, int16_t head, uint8_t restoreParent) {
  SearchNode& r = R(i);
  const int16_t oldNext = r.next;
  if (head == i) {
    head = oldNext;
  } else {
    for (int16_t at = head; at != -1; at = R(at).next)
      if (R(at).next == i) {
        R(at).next = oldNext;
        break;
      }
  }
  if (restoreParent) r.parent = oldNext;
  r.next = -1;
  r.listTag = -1;
  return head;
}

// Cuts the list in front of i. Record i and those behind it stay linked and in use, so the caller
// still has to release or reuse them.
int16_t path_ListCut(int16_t i, int16_t head) {
  if (head == i) return -1;
  for (int16_t at = head; at != -1; at = R(at).next)
    if (R(at).next == i) {
      R(at).next = -1;
      break;
    }
  return head;
}

// Turns the search's parent links into a path: from end, next now leads toward the leg's target
// and parent back toward end. For o with parent a and a with parent t, it gives o -> a -> t and a
// count of 3. The end record must have no next; otherwise the count is 0 and nothing changes.
int16_t path_ExtractChain(int16_t end, int16_t closedHead, int16_t& outCount, int16_t listTag) {
  outCount = 0;
  if (!Valid(end) || R(end).next != -1 || closedHead == -1) return closedHead;
  int16_t prev = end;
  int16_t x = R(end).parent;
  R(end).parent = -1;
  R(end).listTag = listTag;
  outCount = 1;
  while (Valid(x)) {
    const int16_t up = R(x).parent;
    // The closed list uses the same next field, so x must leave that list before next is
    // overwritten for the path.
    closedHead = path_ListRemove(x, closedHead, 0);
    R(x).parent = prev;
    R(x).listTag = listTag;
    R(prev).next = x;
    prev = x;
    x = up;
    ++outCount;
  }
  R(prev).next = -1;
  return closedHead;
}

// Copies the list links and list tag too, so d must be off its list first. The block mark is not
// touched.
bool path_CopyRecord(int16_t d, int16_t s) {
  if (!Valid(d) || !Valid(s) || !R(s).inUse) return false;
  if (d == s) return true;
  SearchNode& dst = R(d);
  const SearchNode& src = R(s);
  dst.inUse = 1;
  loc_CopyValue(dst.location, src.location);
  dst.stepCost = src.stepCost, dst.exposureCost = src.exposureCost, dst.legCost = src.legCost;
  dst.pathCost = src.pathCost, dst.estimate = src.estimate, dst.rank = src.rank;
  dst.steps = src.steps, dst.distanceTerm = src.distanceTerm, dst.heading = src.heading;
  dst.goalFacing = src.goalFacing, dst.listTag = src.listTag, dst.tag = src.tag;
  dst.parent = src.parent, dst.next = src.next;
  return true;
}

namespace {

// One step of the estimate's walk toward the goal: false when the walk ends there, else the cost of the
// entered tile or block.
bool EstimateStep(MapLocation& walk, const MapLocation& G, uint8_t c, int16_t wT, int16_t wX, uint8_t tileLevel,
                  int32_t& cost) {
  if (!tileLevel) {
    if (walk.blockColumn == G.blockColumn && walk.blockRow == G.blockRow) return false;
    // Moves walk on by one block, so the costs below belong to the block just entered.
    const uint8_t h = loc_StepBlockToward(walk, G);
    const BlockInfo* B = BlockOf(walk);
    if (h > 7 || !B) return false;
    // The cost is looked up on the side facing back to the block just left: a step north (0) reads
    // entry 4.
    cost = 5 * (wT * B->neighbourCost[(h + 4) % 8][c] + wX * B->exposure[0][c]);
  } else {
    if (walk.tileX == G.tileX && walk.tileY == G.tileY) return false;
    if (loc_StepTileToward(walk, G) == 255) return false;
    const BlockInfo* B = BlockOf(walk);
    if (!B || walk.place < -1 || walk.place > 7) return false;
    cost = 5 * (wX * B->exposure[TileRow(walk.place)][c] + wT * B->tileCost[TileRow(walk.place)][c]);
  }
  return true;
}

// 4 x 98 = 392 steps; bounds both the plain walk and the stack array of the remembered one.
constexpr int kEstimateWalkLimit = 4 * kMaxMapColumns;

// The walk toward the goal is a function of the tile (or block) alone, so the estimate of a place is the
// cost of its first step plus the estimate of the place that step enters. While a search runs the map
// does not change, and each place's estimate toward the search's goal is remembered: one walk serves
// every record on it.
struct EstimateMemo {
  std::vector<int32_t> value;
  // A value counts only where its stamp equals the current generation, so raising the generation
  // drops them together without clearing the arrays.
  std::vector<uint32_t> stamp;
  uint32_t generation = 0;
  uint32_t epoch = 0;
  int32_t goal = -1;
  uint8_t movementClass = 255;
  int16_t terrainWeight = -1, exposureWeight = -1;
};
int g_memoDepth = 0;
// Starts at 1 while the memos start at epoch 0, so the first use of each memo sets it up.
uint32_t g_memoEpoch = 1;
uint32_t g_memoGeneration = 0;  // the block cost generation the epoch was opened on
EstimateMemo g_memo[2];

// Row-major index of the tile or block, or -1 outside the map; callers then walk without
// remembering.
int32_t PlaceKey(const MapLocation& l, uint8_t tileLevel) {
  if (tileLevel) {
    const int cols = g_mapHeader.columns, rows = g_mapHeader.rows;
    if (l.tileX < 0 || l.tileY < 0 || l.tileX >= cols || l.tileY >= rows) return -1;
    return l.tileY * cols + l.tileX;
  }
  if (l.blockColumn < 0 || l.blockRow < 0 || l.blockColumn >= g_blockColumns || l.blockRow >= g_blockRows) return -1;
  return l.blockRow * g_blockColumns + l.blockColumn;
}

int32_t WalkEstimate(const MapLocation& L, const MapLocation& G, uint8_t c, int16_t wT, int16_t wX, uint8_t tileLevel) {
  MapLocation walk(L);
  int32_t sum = 0, cost = 0;
  for (int guard = 0; guard < kEstimateWalkLimit; ++guard) {
    if (!EstimateStep(walk, G, c, wT, wX, tileLevel, cost)) break;
    sum += cost;
  }
  return sum;
}

int32_t MemoEstimate(const MapLocation& L, const MapLocation& G, uint8_t c, int16_t wT, int16_t wX, uint8_t tileLevel) {
  // Block and tile estimates have separate memos, so switching between the two levels does not
  // wipe either.
  EstimateMemo& m = g_memo[tileLevel ? 1 : 0];
  const int32_t goal = PlaceKey(G, tileLevel);
  int32_t key = PlaceKey(L, tileLevel);
  if (goal < 0 || key < 0) return WalkEstimate(L, G, c, wT, wX, tileLevel);
  const size_t size =
      tileLevel ? size_t(g_mapHeader.columns) * size_t(g_mapHeader.rows) : size_t(g_blockColumns) * size_t(g_blockRows);
  // A memo serves one goal, class and pair of weights at a time; a change in one of them makes the
  // old values useless.
  if (m.epoch != g_memoEpoch || m.goal != goal || m.movementClass != c || m.terrainWeight != wT ||
      m.exposureWeight != wX || m.value.size() != size) {
    if (m.value.size() != size) {
      m.value.assign(size, 0);
      m.stamp.assign(size, 0);
    }
    // On wrap-around old stamps could match again, so they are cleared and counting restarts at 1,
    // leaving 0 for places not yet valued.
    if (++m.generation == 0) {
      std::fill(m.stamp.begin(), m.stamp.end(), 0u);
      m.generation = 1;
    }
    m.epoch = g_memoEpoch, m.goal = goal, m.movementClass = c, m.terrainWeight = wT, m.exposureWeight = wX;
  }
  // Walk until a remembered place or the walk's end, then fill in the places passed, last first.
  struct Passed {
    int32_t key, cost;
  } passed[kEstimateWalkLimit];  // left uninitialised: only the first n are read
  int n = 0;
  MapLocation walk(L);
  int32_t rest = 0;
  for (;;) {
    if (m.stamp[size_t(key)] == m.generation) {
      rest = m.value[size_t(key)];
      break;
    }
    int32_t cost = 0;
    // Too long a walk falls back to the plain one, which stops at the same limit; nothing is
    // stored for it.
    if (n == kEstimateWalkLimit) return WalkEstimate(L, G, c, wT, wX, tileLevel);
    if (!EstimateStep(walk, G, c, wT, wX, tileLevel, cost)) {
      // The walk ends here, so the rest of the way from this place costs nothing.
      m.stamp[size_t(key)] = m.generation;
      m.value[size_t(key)] = 0;
      break;
    }
    passed[n++] = {key, cost};
    key = PlaceKey(walk, tileLevel);
    if (key < 0) return WalkEstimate(L, G, c, wT, wX, tileLevel);
  }
  // Adds up from the far end. Places a, b, c with step costs 10, 20, 30 before the goal get c =
  // 30, b = 50, a = 60, and a later walk that meets b stops there with 50.
  while (n > 0) {
    const Passed& p = passed[--n];
    rest += p.cost;
    m.stamp[size_t(p.key)] = m.generation;
    m.value[size_t(p.key)] = rest;
  }
  return rest;
}

}  // namespace

namespace {

// Movement costs between two positions: one slot per hash of the arguments that decide the cost. A
// slot stays good while nothing its walk reads has changed since it was written (a change elsewhere
// on the map leaves it), until every remembered thing is forgotten.
struct CostSlot {
  // Real keys have bit 63 set, so an untouched slot with key 0 cannot match.
  uint64_t key = 0;
  uint32_t generation = 0;  // the map's movement generation the cost was walked on
  uint32_t epoch = 0;
  int32_t value = 0;
};
constexpr size_t kCostSlots = 8192;
std::vector<CostSlot> g_costSlots;
uint32_t g_costEpoch = 1;

}  // namespace

// Remembers only while an estimate memo is open and the start is usable; otherwise each call walks
// the cost afresh.
int32_t path_MoveCost(uint8_t type, const MapLocation& from, const MapLocation& to) {
  if (g_memoDepth <= 0 || !loc_IsOnBlockGrid(from) || from.tileIndex < 0)
    return map_MoveCostBetweenLocations(type, from, to, 1);
  // The cost reads the start's tile and element and, when the end is usable, the end's (else the
  // start's again).
  const bool toUsable = loc_IsOnBlockGrid(to) && to.tileIndex >= 0;
  // Packs the type from bit 48, the start tile from 32, its element from 24, the end tile from 8
  // and its element from 0, so different arguments do not share a key.
  const uint64_t key = (uint64_t(type) << 48) | (uint64_t(uint16_t(from.tileIndex)) << 32) |
                       (uint64_t(from.element & 0xFF) << 24) |
                       (uint64_t(uint16_t(toUsable ? to.tileIndex : from.tileIndex)) << 8) |
                       uint64_t(toUsable ? to.element : from.element) | (1ull << 63);
  if (g_costSlots.empty()) g_costSlots.resize(kCostSlots);
  // The shift leaves the top 13 bits, 0 to 8191, one per slot. The full key is compared below, so
  // two keys that share a slot only overwrite each other.
  CostSlot& slot = g_costSlots[size_t((key * 0x9E3779B97F4A7C15ull) >> 51) & (kCostSlots - 1)];
  const int16_t toTile = toUsable ? to.tileIndex : from.tileIndex;
  if (slot.key == key && slot.epoch == g_costEpoch &&
      map_MovementUnchangedSince(slot.generation, from.tileIndex, toTile))
    return slot.value;
  slot.key = key;
  slot.epoch = g_costEpoch;
  slot.generation = map_MovementGeneration();
  slot.value = map_MoveCostBetweenLocations(type, from, to, 1);
  return slot.value;
}

namespace {
// Estimates read the block records alone: they are forgotten when the block costs change. Movement
// costs and failed tile segments judge for themselves whether a change of the map reached them.
void ForgetSearchWork() {
  // Nothing is cleared here: each memo sees the new epoch at its next use and restarts itself.
  ++g_memoEpoch;
  g_memoGeneration = map_BlockCostGeneration();
}
}  // namespace

// What was remembered stays good from one memo to the next while the map's movement costs have not
// changed: searches made one after another on a still map share their walks.
void path_BeginEstimateMemo() {
  // Memos nest; only the outermost checks for changed block costs.
  if (g_memoDepth++ == 0 && map_BlockCostGeneration() != g_memoGeneration) ForgetSearchWork();
}

// Unlike ForgetSearchWork this drops the remembered movement costs as well, which is needed when
// the map itself is replaced.
void path_ForgetEstimates() {
  ForgetSearchWork();
  ++g_costEpoch;
}

// Returns 0 while no memo is open.
uint32_t path_MemoEpoch() { return g_memoDepth > 0 ? g_memoEpoch : 0; }

// The simulation may run during the yield and change block costs, so estimates are checked again
// before the search goes on.
void path_YieldSearch() {
  map_AiServices().yieldTimeSlice();
  // What was remembered stays valid while nothing it read has changed: a yield that ran no tick keeps it.
  if (map_BlockCostGeneration() != g_memoGeneration) ForgetSearchWork();
}

// Leaves the remembered values in place for the next memo to use.
void path_EndEstimateMemo() {
  if (g_memoDepth > 0) --g_memoDepth;
}

int32_t path_Estimate(const MapLocation& L, const MapLocation& G, uint8_t c, int16_t wT, int16_t wX,
                      uint8_t tileLevel) {
  if (c > 3) c = 0;
  if (g_memoDepth > 0) return MemoEstimate(L, G, c, wT, wX, tileLevel);
  return WalkEstimate(L, G, c, wT, wX, tileLevel);
}

// The request takes over area and chain and deletes them in path_FreeRequest; start and goal are
// copied. A chain takes precedence over a single goal.
PathResult* path_NewRequest(const MapLocation& start, int16_t balance, BlockSet* area, uint8_t side, uint8_t c,
                            uint8_t teamType, const MapLocation* goal, MapLocation* chain, uint8_t flag) {
  auto* r = new PathResult;
  r->area = area;
  r->side = side;
  r->teamType = teamType;
  r->movementClass = c;
  r->balance = balance;
  // The balance shifts weight from terrain to exposure: 2 gives 3 and 2, 5 gives 1 and 5. Terrain
  // keeps at least 1, so movement still costs something.
  r->terrainWeight = int16_t(std::max(5 - balance, 1));
  r->exposureWeight = balance;
  r->ignoreHazards = (flag == 1 || ((teamType < 8 || teamType == 17) && balance > 2)) ? 1 : 0;
  if (chain) {
    r->goals = r->target = chain;
    r->lastGoal = chain;
    while (r->lastGoal->next) r->lastGoal = r->lastGoal->next;
  } else if (goal) {
    r->goals = new MapLocation(*goal);
    r->target = r->lastGoal = r->goals;
  }
  r->start = new MapLocation(start);
  return r;
}

// Frees what the request owns and gives its path records back to the pool. With deleteIt 0 the
// emptied request itself remains with the caller.
void path_FreeRequest(PathResult* r, int16_t deleteIt) {
  if (!r) return;
  delete r->area;
  r->area = nullptr;
  delete r->start;
  r->start = nullptr;
  delete r->goals;  // the chain goes with its head
  // target, lastGoal and origin only point into the start or the goal chain deleted above, so they
  // are cleared and not deleted.
  r->goals = r->target = r->lastGoal = r->origin = nullptr;
  path_ReleaseRecordChain(r->first);
  r->first = -1;
  if (deleteIt) delete r;
}

void path_FreeTeamRequest(AiTeam* team) {
  if (!team) return;
  path_FreeRequest(team->route, 1);
  team->route = nullptr;
}

// Checks the blocks on the straight walk, the starting one included; ends after 66 steps at the
// latest.
bool path_LineCrossesHazards(const MapLocation& from, const MapLocation& to, uint8_t ignoreHazards) {
  if (ignoreHazards) return false;
  MapLocation walk(from);
  for (int guard = 0; guard < 2 * 33; ++guard) {
    const BlockInfo* B = BlockOf(walk);
    if (B && B->anyHazardous) return true;
    if (loc_StepBlockToward(walk, to) == 255) break;
  }
  return false;
}

// Looks at the eight tiles around l, not at l itself. Tiles outside the map count as impassable.
bool path_NeighboursImpassable(const MapLocation& l, uint8_t c) {
  if (c > 3) c = 0;
  for (int f = 0; f < 8; ++f) {
    MapLocation n;
    loc_InitFromTileXY(n, int16_t(l.tileX + RingOffsetTable[1].d[f][0]), int16_t(l.tileY + RingOffsetTable[1].d[f][1]),
                       5, nullptr);
    const BlockInfo* B = BlockOf(n);
    if (B && n.place >= -1 && n.place <= 7 && B->tileCost[TileRow(n.place)][c] != kImpassableCost) return false;
  }
  return true;
}

// True when no block names a record, which is the state a search needs to start from: a leftover
// mark on a target block makes path_Search fail.
bool path_MarksClear() {
  for (const BlockInfo& b : g_blockInfo)
    if (b.bestSearchNode != -1) return false;
  return true;
}

namespace {

// Links a straight leg: on the first leg a record for the origin heads the path, else root follows the
// path's last record.
void StraightLink(PathResult* R0, int16_t root, int16_t last, bool firstLeg) {
  if (firstLeg) {
    // Passing root as parent prices the step between the two ends; the links are then turned so
    // that the origin leads.
    const int16_t o = path_AddRecord(*R0->origin, root, R0->origin, 1);
    if (o < 0) return;
    R(o).next = root;
    R(o).parent = -1;
    R(root).parent = o;
    R0->first = o;
  } else if (Valid(last)) {
    R(last).next = root;
    R(root).parent = last;
  }
  R0->records += 1;
}

uint8_t EndLeg(PathResult* r) {
  // The record count is taken from the path itself: tile searches of the refinement splice in records
  // that the leg's own count does not see.
  int32_t n = 0;
  for (int16_t x = r->first; Valid(x) && n < kPathMaxRecords; x = R(x).next) ++n;
  if (n > 0) r->records = n;
  // The next leg starts where this one ended. The result is 1 after the last goal and 0 while
  // goals remain.
  r->origin = r->target;
  r->target = r->target ? r->target->next : nullptr;
  return r->target ? 0 : 1;
}

// Also returns 0, but with no target left; that is how a caller tells failure from a leg that has
// a successor.
uint8_t Fail(PathResult* r) {
  r->target = nullptr;
  return 0;
}

}  // namespace

// Searches one leg and appends it to the request's path; call it again while it returns 0 and
// target is still set. Cheap answers come first: a straight link, then a tile search inside a
// shared block. Only then does the block search run from the target back to the origin.
uint8_t path_Search(PathResult* req) {
  if (!req) return 0;
  const PathEstimateMemo memo;
  PathSearch& s = g_pathSearch;
  if (s.count == 0) path_InitSearch();
  s.teamType = req->teamType, s.movementClass = req->movementClass;
  s.terrainWeight = req->terrainWeight, s.exposureWeight = req->exposureWeight, s.ignoreHazards = req->ignoreHazards;
  if (!req->area || !req->goals || !req->target || !req->start) return Fail(req);
  const bool firstLeg = req->target == req->goals;
  int16_t L0 = -1;
  if (firstLeg) {
    req->origin = req->start;
  } else {
    // Later legs are joined to the last record of the path so far, which already stands on this
    // leg's origin.
    L0 = req->first;
    for (int guard = 0; Valid(L0) && R(L0).next != -1 && guard < kPathMaxRecords; ++guard) L0 = R(L0).next;
  }
  const MapLocation& origin = *req->origin;
  const MapLocation& target = *req->target;
  const uint8_t c = Class();
  // The search is rooted at the target and heads for the origin, so origin plays the goal in
  // headings and estimates.
  const int16_t root = path_AddRecord(target, -1, &origin, 1);
  if (root < 0) return Fail(req);
  const int32_t direct = path_MoveCost(s.teamType, origin, target);
  const bool blockedLine = path_LineCrossesHazards(origin, target, s.ignoreHazards);
  BlockInfo* tb = BlockOf(target);
  if (!tb || tb->bestSearchNode != -1) {
    R(root).location.blockColumn = -1;  // the mark belongs to another search: leave it
    path_ReleaseRecord(root);
    return Fail(req);
  }
  tb->bestSearchNode = root;
  // An impassable target tile is still accepted when a tile beside it can be entered.
  if (target.place >= -1 && target.place <= 7 && tb->tileCost[TileRow(target.place)][c] == kImpassableCost &&
      path_NeighboursImpassable(target, c)) {
    path_ReleaseRecord(root);
    return Fail(req);
  }
  const bool refineFirst = firstLeg && path_NeighboursImpassable(origin, c);
  int16_t open = path_ListInsert(root, -1, 0, 1), closed = -1;
  int inserted = 1;
  const int d = loc_TileDistance(origin, target);
  const uint8_t t = s.teamType;
  const bool vehicleType = (t >= 8 && t <= 13) || (t >= 18 && t <= 20);
  // Vehicle types go straight at any distance. Others do so up to 2 tiles, or up to 6 with a
  // balance of at most 1: 5 tiles at balance 1 is a straight link, at balance 2 it is searched.
  if (direct > 0 && !blockedLine && !((req->balance > 1 || d > 6) && d > 2 && !vehicleType)) {
    open = path_ListRemove(root, open, 0);
    StraightLink(req, root, L0, firstLeg);
    tb->bestSearchNode = -1;
    return EndLeg(req);
  }
  bool sameBlock = origin.blockColumn == target.blockColumn && origin.blockRow == target.blockRow;
  // With both ends in one block the block grid has nothing to offer, so the way is sought tile by
  // tile between two records linked for the purpose.
  if (direct == 0 && sameBlock) {
    open = path_ListRemove(root, open, 0);
    const int32_t before = req->records;
    const int16_t savedFirst = req->first;
    int16_t a = L0;
    if (firstLeg) {
      a = path_AddRecord(origin, -1, &origin, 1);
      if (a >= 0) R(a).next = root, R(root).parent = a;
    } else if (Valid(L0)) {
      R(L0).next = root, R(root).parent = L0;
    }
    if (Valid(a) && path_TileSearch(a, root, -1) > 0) {
      int k = 0;
      for (int16_t x = a; Valid(x) && x != root; x = R(x).next) ++k;
      if (firstLeg) req->first = a;
      req->records = before + k;
      tb->bestSearchNode = -1;
      return EndLeg(req);
    }
    // Undo the tentative link.
    if (firstLeg && Valid(a)) {
      R(a).next = -1;
      path_ReleaseRecord(a);
    } else if (Valid(L0)) {
      R(L0).next = -1;
    }
    req->first = savedFirst;
    R(root).parent = -1;
    // Root goes back to being the marked, only open record, as the block search below expects.
    tb->bestSearchNode = root;
    open = path_ListInsert(root, -1, 0, 1);
  }
  path_YieldSearch();
  int16_t found = -1, k = 0;
  int32_t N = 0;
  bool failed = false;
  while (open != -1 && inserted < kPathMaxInsertions && found < 0 && !failed) {
    // The head has the lowest rank, so the most promising record is expanded next.
    const int16_t w = open;
    open = path_ListRemove(w, open, 0);
    closed = path_ListInsert(w, closed, 1, 0);
    for (int E = 0; E < 8 && found < 0; ++E) {
      // Skips the step straight back to where the record came from.
      if (R(w).heading < 8 && E == (R(w).heading + 4) % 8) continue;
      const int nc = R(w).location.blockColumn + RingOffsetTable[1].d[E][0];
      const int nr = R(w).location.blockRow + RingOffsetTable[1].d[E][1];
      BlockInfo* nb = map_BlockInfoAt(nc, nr);
      if (!nb) continue;
      const BlockInfo* wb = BlockOf(R(w).location);
      const bool atTarget =
          R(w).location.blockColumn == target.blockColumn && R(w).location.blockRow == target.blockRow;
      const bool isOrigin = nc == origin.blockColumn && nr == origin.blockRow;
      // A closed border stops the search only between blocks in the middle: leaving the target's
      // block or entering the origin's is allowed, and path_RefinePlaces then decides on the real
      // places.
      if (wb && wb->neighbourBlocked[E][c] == 1 && !atTarget && !isOrigin) continue;
      MapLocation n;
      loc_InitFromBlock(n, int8_t(nc), int8_t(nr), -1, 5, nullptr);
      // May grow the pool, which is why records are looked up through R(w) each time; nb and wb
      // point to block records and are not affected.
      const int16_t H = path_AddRecord(n, w, &origin, 0);
      if (H < 0) {
        failed = true;
        break;
      }
      if (R(H).steps > kPathMaxSteps) {
        path_ReleaseRecord(H);
        continue;
      }
      int16_t r;
      if (nb->bestSearchNode == -1) {
        nb->bestSearchNode = H;
        r = H;
      } else if (R(nb->bestSearchNode).pathCost > R(H).pathCost) {
        // The cheaper way is copied into the block's existing record b, so that records naming b
        // as parent stay linked. b leaves its list first because its next link is overwritten.
        const int16_t b = nb->bestSearchNode;
        if (R(b).listTag == 0)
          open = path_ListRemove(b, open, 0);
        else if (R(b).listTag == 1)
          closed = path_ListRemove(b, closed, 0);
        path_CopyRecord(b, H);
        R(H).location.blockColumn = -1;  // the mark stays with b
        path_ReleaseRecord(H);
        r = b;
      } else {
        R(H).location.blockColumn = -1;
        path_ReleaseRecord(H);
        continue;
      }
      if (isOrigin) {
        // The record was made for the block's centre; the path has to start at the origin's exact
        // position.
        loc_CopyValue(R(r).location, origin);
        int16_t count = 0;
        closed = path_ExtractChain(r, closed, count, 2);
        const int32_t cost = path_RefinePlaces(r, refineFirst ? 1 : 0);
        if (cost > 0) {
          found = r, k = count, N = cost;
          break;
        }
        // Put the chain back into the closed list with its parent links restored.
        int16_t x = R(r).next;
        R(r).next = -1;
        while (Valid(x)) {
          const int16_t nx = R(x).next;
          // In the turned chain next leads toward the target, which is just what parent meant
          // during the search.
          R(x).parent = nx;
          R(x).next = -1;
          closed = path_ListInsert(x, closed, 1, 0);
          x = nx;
        }
        // Freeing the mark lets the origin's block be reached again from another neighbour.
        nb->bestSearchNode = -1;
        R(r).location.blockColumn = -1;
        path_ReleaseRecord(r);
        continue;
      }
      open = path_ListInsert(r, open, 0, 1);
      ++inserted;
    }
  }
  if (found < 0) {
    FreeList(open);
    FreeList(closed);
    // With no route found, a passable straight line is still taken, even across hazards. Root was
    // freed with the lists, so the target needs a new record.
    if (!failed && direct > 0) {
      const int16_t root2 = path_AddRecord(target, -1, &origin, 1);
      if (root2 < 0) return Fail(req);
      StraightLink(req, root2, L0, firstLeg);
      return EndLeg(req);
    }
    return Fail(req);
  }
  FreeList(open);
  FreeList(closed);
  // The path's records left the closed list in path_ExtractChain, so freeing the lists did not
  // clear their marks.
  for (int16_t x = found; Valid(x); x = R(x).next) ClearMark(x);
  // The straight line wins when the found route costs at least 1.2 times as much: with direct =
  // 100, N = 120 gives 1200 <= 1200 and goes straight, N = 119 keeps the route.
  if (direct > 0 && 12 * direct <= 10 * N && !blockedLine && (req->balance <= 1 || Tracked(t))) {
    // The straight link is cheaper than 1.2 times the found route: keep only the two ends.
    int16_t last = found;
    while (R(last).next != -1) last = R(last).next;
    int16_t x = R(found).next;
    while (Valid(x) && x != last) x = path_ReleaseRecord(x);
    if (firstLeg) {
      R(found).next = last, R(last).parent = found, R(found).tag = 1;
      req->first = found;
    } else {
      R(found).location.blockColumn = -1;
      path_ReleaseRecord(found);
      R(L0).next = last, R(last).parent = L0;
    }
    req->records += 1;
    return EndLeg(req);
  }
  if (firstLeg) {
    R(found).tag = 1;
    req->first = found;
  } else {
    // The previous leg's last record already stands on the origin, so this leg's own origin record
    // is dropped and its successor is hooked to L0.
    const int16_t succ = R(found).next;
    R(L0).next = succ;
    if (Valid(succ)) R(succ).parent = L0;
    R(found).next = -1;
    R(found).location.blockColumn = -1;
    path_ReleaseRecord(found);
  }
  req->records += k - 1;
  return EndLeg(req);
}

// Runs a whole request for a single goal and returns the smoothed route as a new chain of
// locations that the caller owns, or null when the search or the smoothing fails.
MapLocation* path_FindRoute(const MapLocation& start, const MapLocation& goal, uint8_t side, uint8_t teamType,
                            int16_t balance) {
  const uint8_t c = map_AiServices().movementClassOf(teamType);
  const BlockRect rect = map_BlockRect(start, -1);
  PathResult* req = path_NewRequest(start, balance, map_BlockSetOfRect(rect), side, c, teamType, &goal, nullptr, 0);
  if (path_Search(req) != 1 || !path_SmoothChain(req->first, teamType, req->terrainWeight, req->exposureWeight, 0)) {
    path_FreeRequest(req, 1);
    return nullptr;
  }
  MapLocation* head = nullptr;
  MapLocation** tail = &head;
  MapLocation* last = nullptr;
  for (int16_t x = req->first, guard = 0; Valid(x) && R(x).inUse && guard < kPathMaxRecords; x = R(x).next, ++guard) {
    *tail = new MapLocation(R(x).location);
    last = *tail;
    tail = &(*tail)->next;
  }
  // Only after copying: freeing the request releases the records the route was read from.
  path_FreeRequest(req, 1);
  // The exact elements of both ends are put back; 16 and above, such as 255 for the whole tile,
  // are not taken over.
  if (head && start.element < 16) head->element = start.element;
  if (last && goal.element < 16) last->element = goal.element;
  return head;
}

// Takes the locations linked behind the record with it, as for the goals in path_FreeRequest; null
// is allowed.
void path_CandidateDestroy(MapLocation* record) { delete record; }
