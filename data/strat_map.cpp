// The strategic map: nodes built from the maps' entry points, exits and their holders, move orders and
// their resolution, ownership and visibility, supply, distances and the saved node state.
#include <array>
#include <cstring>

#include "data/bgroup.h"
#include "data/game.h"
#include "data/setup.h"
#include "data/strat.h"
#include "data/game_map.h"

// Keeps the strategic map as a linked list of nodes and works out moves, sight, supply and
// distance on it. A node takes its points from a battle data file and its neighbours from the
// links in those points, so the list has to exist before linking can find anything. Orders just
// write a move target; strat_ResolveMoves later settles opposing groups that meet head-on and then
// advances the rest. Moves, supply, distance and reach share one array of visited marks, so one of
// these walks must not run inside another. Saving and loading go through one field layout, in list
// order.
int32_t g_stratMoveError = -1;
// One mark per map index, shared by ExecuteMoves and the three searches. Whoever starts a walk has
// to clear it first, or marks from the last walk hide maps.
uint8_t g_stratVisited[kMapSlots];
// Distances by [from][target], with -1 for not yet known. strat_Distance resets the whole table
// before it starts a search.
static int32_t g_distanceMemo[kMapSlots][kMapSlots];

namespace {

// A pair's position is its border number: {0, 1} is border 0 and {3, 8} is border 7. Reordering
// the pairs changes the numbers handed out through BorderTable.
constexpr uint8_t kBorderPairs[kBorders][2] = {
    {0, 1},   {1, 2},   {1, 3},   {1, 4},   {1, 5},   {2, 3},   {3, 4},   {3, 8},   {4, 5},   {4, 7},
    {5, 6},   {5, 9},   {7, 8},   {7, 9},   {7, 10},  {8, 11},  {9, 10},  {9, 13},  {10, 11}, {10, 13},
    {10, 17}, {10, 18}, {11, 19}, {12, 14}, {12, 15}, {13, 16}, {13, 17}, {14, 20}, {15, 16}, {16, 20},
    {16, 22}, {17, 18}, {17, 21}, {18, 19}, {18, 24}, {19, 23}, {19, 25}, {19, 28}, {20, 26}, {21, 22},
    {21, 24}, {21, 27}, {22, 27}, {22, 29}, {23, 25}, {23, 30}, {23, 34}, {24, 31}, {24, 32}, {25, 30},
    {26, 29}, {26, 36}, {27, 31}, {27, 33}, {28, 30}, {28, 32}, {28, 38}, {29, 33}, {29, 35}, {29, 36},
    {29, 41}, {30, 34}, {30, 38}, {30, 40}, {31, 35}, {31, 37}, {32, 37}, {32, 38}, {33, 35}, {34, 40},
    {35, 39}, {35, 41}, {36, 41}, {37, 38}, {37, 39}, {39, 42}, {40, 43}, {42, 43}};

struct BorderGrid {
  int32_t v[kMapSlots][kMapSlots];
};
// Runs at compile time and enters each pair in both directions, so [3][8] and [8][3] both give 7.
// Maps that share no border keep -1.
constexpr BorderGrid MakeBorders() {
  BorderGrid g{};
  for (auto& row : g.v)
    for (int32_t& x : row) x = -1;
  for (int b = 0; b < kBorders; ++b) {
    g.v[kBorderPairs[b][0]][kBorderPairs[b][1]] = b;
    g.v[kBorderPairs[b][1]][kBorderPairs[b][0]] = b;
  }
  return g;
}
constexpr BorderGrid kBorderGrid = MakeBorders();

int32_t GroupSide(int32_t g) {
  const BattleGroup* bg = strat_Group(g);
  return bg ? bg->side : -1;
}

// A missing group or type gives -1, which ranks below any non-negative order value when
// ResolveHeadOn compares two groups.
int32_t OrderValue(int32_t g) {
  const BattleGroup* bg = strat_Group(g);
  const BattleGroupType* t = bg ? bg_Type(bg->typeRow) : nullptr;
  return t ? t->orderValue : -1;
}

// Any value other than 1, and a missing setup, counts as side 0, so the result can index the
// two-element arrays directly.
uint8_t LocalSide() {
  const GameSetup* s = game_Setup();
  return s && s->localSide == 1 ? 1 : 0;
}

// The caller must pass kReportEntries entries with -1 in the free ones. The group goes into the
// first free entry; when the list is full it is dropped without notice, and a null list is
// allowed.
void AppendReport(int32_t* list, int32_t g) {
  if (!list) return;
  for (int i = 0; i < kReportEntries; ++i)
    if (list[i] == -1) {
      list[i] = g;
      return;
    }
}

void ClearVisited() { std::memset(g_stratVisited, 0, sizeof g_stratVisited); }
bool Visited(uint8_t map) { return map < kMapSlots && g_stratVisited[map]; }
void Mark(uint8_t map) {
  if (map < kMapSlots) g_stratVisited[map] = 1;
}

// Index of the first point of the node whose link leads to target, or -1.
int32_t ExitPoint(const StrategicMapNode& n, uint8_t target) {
  for (int k = 0; k < kMapPoints; ++k)
    if (n.points[k].link == target) return k;
  return -1;
}

// strat_ExitHolder answers 255 when no holder is known, which equals neither side 0 nor side 1, so
// an exit nobody holds is closed to both.
bool ExitHeldBy(const StrategicMapNode& n, uint8_t target, int32_t side) {
  if (ExitPoint(n, target) < 0) return false;
  return strat_ExitHolder(n, target) == side;
}

// Slots can be null, because strat_LinkNeighbours keeps a slot for a link whose node it did not
// find.
StrategicMapNode* NeighbourAt(const StrategicMapNode& n, uint8_t map) {
  for (int j = 0; j < n.neighbourCount; ++j)
    if (n.neighbours[j] && n.neighbours[j]->mapIndex == map) return n.neighbours[j];
  return nullptr;
}

// Side 1 gets 4, 5 or 6 and side 0 gets 1, 2 or 3; 0 means no arrow. For side 0, a move from map 3
// to 8 gives -3 + 4 = 1, from 8 to 3 gives 2, and 3 results when the neighbour's group of the same
// side is ordered the opposite way.
int32_t ArrowCode(const StrategicMapNode& n, int32_t s, int32_t t) {
  if (t == 255 || s < 0 || s > 1) return 0;
  const StrategicMapNode* p = NeighbourAt(n, uint8_t(t));
  const int32_t base = s == 1 ? 0 : -3;
  if (p && p->moveTarget[s] == n.mapIndex) return base + 6;
  return n.mapIndex < t ? base + 4 : base + 5;
}

// Depth-first count of links from n to t, trying the neighbours not yet on the path and keeping
// the shortest. It relies on strat_Distance having cleared the marks and the memo, and on t being
// a valid index.
int32_t DistanceSearch(StrategicMapNode& n, int32_t t) {
  Mark(n.mapIndex);
  if (g_distanceMemo[n.mapIndex][t] != -1) return g_distanceMemo[n.mapIndex][t];
  if (n.mapIndex == t) return 0;
  if (NeighbourAt(n, uint8_t(t))) return 1;
  uint8_t saved[kMapSlots];
  std::memcpy(saved, g_stratVisited, sizeof saved);
  // A dead end returns kUnreachable, and one more than that is not below best, so best stays
  // exactly kUnreachable. The constant must leave room for the + 1.
  int32_t best = kUnreachable;
  for (int j = 0; j < n.neighbourCount; ++j) {
    StrategicMapNode* q = n.neighbours[j];
    if (!q || Visited(q->mapIndex)) continue;
    // Puts back the marks as they were on arrival here. Otherwise maps visited through one
    // neighbour would be closed to the next, and a shorter way through them could be missed.
    std::memcpy(g_stratVisited, saved, sizeof saved);
    const int32_t d = DistanceSearch(*q, t) + 1;
    if (d < best) best = d;
  }
  g_distanceMemo[n.mapIndex][t] = best;
  return best;
}

// Unlike DistanceSearch, the marks are left standing between neighbours: any route will do, so a
// map that failed once need not be tried again.
bool ReachSearch(const StrategicMapNode& n, int32_t t) {
  Mark(n.mapIndex);
  if (n.mapIndex == t || NeighbourAt(n, uint8_t(t))) return true;
  for (int j = 0; j < n.neighbourCount; ++j) {
    const StrategicMapNode* q = n.neighbours[j];
    if (q && !Visited(q->mapIndex) && ReachSearch(*q, t)) return true;
  }
  return false;
}

// Settles pairs of opposing groups ordered onto each other's maps. The group with the lower order
// value stays on p and loses its order, and the other is brought onto p, so both stand on one map.
// With values 3 for side 0 and 5 for side 1, the side 1 group comes to side 0's map.
void ResolveHeadOn(StrategicMapNode* first, int32_t* list2) {
  const uint8_t local = LocalSide();
  for (StrategicMapNode* p = first; p; p = p->next.get()) {
    for (int i = 0; i < 2; ++i) {
      const int o = 1 - i;
      for (int j = 0; j < p->neighbourCount && p->moveTarget[i] != 255; ++j) {
        StrategicMapNode* q = p->neighbours[j];
        if (!q || q->mapIndex != p->moveTarget[i] || q->owner == i || q->moveTarget[o] != p->mapIndex) continue;
        const int32_t mine = OrderValue(p->group[i]);
        const int32_t theirs = OrderValue(q->group[o]);
        // On equal values side 0 is the one that stays. If this test fails because p's group has
        // the higher value, the pair can still be settled when the loop reaches it from q, with
        // the sides swapped. The enemy slot on p must be free, or the arriving group would
        // overwrite another.
        if (!(mine < theirs || (mine == theirs && i == 0)) || p->group[o] != -1) continue;
        p->group[o] = q->group[o];
        p->cameFrom[o] = q->mapIndex;
        q->group[o] = -1;
        q->moveTarget[o] = 255;
        // The halted group did not travel, so it has no map it came from. Clearing its order also
        // ends the neighbour loop.
        p->cameFrom[i] = 255;
        p->moveTarget[i] = 255;
        if (i == local) AppendReport(list2, p->group[i]);
      }
    }
  }
}

// Carries out the orders of one side at a time, from n to the end of the list. A group trades
// places, enters a free map, is parked in a cycle, or is blocked and, if local, reported in list3.
// The recursion runs on through the list from its own start, so the outer loop can meet nodes
// whose orders are already spent; their target of 255 skips them.
void ExecuteMoves(StrategicMapNode* n, int32_t* list3) {
  const uint8_t local = LocalSide();
  for (StrategicMapNode* s = n; s; s = s->next.get()) {
    Mark(s->mapIndex);
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < s->neighbourCount && s->moveTarget[i] != 255; ++j) {
        StrategicMapNode* p = s->neighbours[j];
        if (!p || p->mapIndex != s->moveTarget[i]) continue;
        const int32_t g = s->group[i];
        // Tested before anything else, because neither map would become free while each group
        // waits for the other.
        if (p->moveTarget[i] == s->mapIndex) {  // the two groups trade places
          s->group[i] = p->group[i];
          p->group[i] = g;
          s->cameFrom[i] = p->mapIndex;
          p->cameFrom[i] = s->mapIndex;
          s->moveTarget[i] = p->moveTarget[i] = 255;
          continue;
        }
        // The group ahead moves first, so that a chain of moves advances as one.
        if (p->group[i] != -1 && p->moveTarget[i] != 255 && !Visited(p->mapIndex)) ExecuteMoves(p, list3);
        // Tested after the recursion, which may just have emptied p.
        if (p->group[i] == -1) {
          p->group[i] = g;
          p->cameFrom[i] = s->mapIndex;
          s->moveTarget[i] = 255;
          // Lets in the group parked here by a cycle. With orders 1 to 2, 2 to 3 and 3 to 1, in
          // that list order, 3's group is parked on 1, 2's moves to 3, 1's moves to 2, and then
          // the parked group takes map 1. If nobody waits, the slot becomes -1.
          s->group[i] = s->waiting[i];
          s->waiting[i] = -1;
        } else if (Visited(p->mapIndex) && p->moveTarget[i] != 255) {
          // A cycle: the group waits on p until p's own group has left.
          p->waiting[i] = g;
          // Noted now, since the later step that takes the group out of the waiting slot no longer
          // knows where it came from.
          p->cameFrom[i] = s->mapIndex;
          s->moveTarget[i] = 255;
          s->group[i] = -1;
        } else {
          // The group on p is staying, so this one keeps its place and its order lapses.
          s->moveTarget[i] = 255;
          if (i == local) AppendReport(list3, g);
        }
      }
    }
    // Marks describe one chain of moves; left over, they would make the next chain look like a
    // cycle.
    ClearVisited();
  }
}

// For loaded bytes: a map index or kFromOffMap passes, anything else becomes 255, the value for
// none.
uint8_t CheckedMap(uint8_t v) { return v < kMapSlots || v == kFromOffMap ? v : 255; }

}  // namespace

const int32_t (&BorderTable)[kMapSlots][kMapSlots] = kBorderGrid.v;

// Callers lean on the null result: an index of -1, one past the end, an empty slot and a missing
// record all come back as null. Without a record argument the current game's is used.
BattleGroup* strat_Group(int32_t g, const GameRecord* record) {
  const GameRecord* r = record ? record : g_game.record.get();
  if (!r || g < 0 || size_t(g) >= r->groups.size()) return nullptr;
  return r->groups[size_t(g)].get();
}

// Sets the empty state, where int fields use -1 for none and byte fields use 255. Resetting next
// destroys the nodes behind n, so call this before anything is appended.
void strat_InitNode(StrategicMapNode& n, uint8_t mapIndex) {
  n.group[0] = n.group[1] = -1;
  n.reveal[0] = n.reveal[1] = -1;
  n.moveTarget[0] = n.moveTarget[1] = 255;
  n.cameFrom[0] = n.cameFrom[1] = 255;
  n.unused[0] = n.unused[1] = -1;
  n.owner = 255;
  n.fought[0] = n.fought[1] = 0;
  n.recon[0] = n.recon[1] = 0;
  n.mapIndex = mapIndex;
  n.supply = 255;
  n.inSupply[0] = n.inSupply[1] = 1;
  for (MapPoint& m : n.points) {
    m.block_column = m.block_row = 255;
    // Not 0, because a value of 0 ends the point list in strat_LinkNeighbours.
    m.value = -1;
    std::memset(m.name, 0xFF, sizeof m.name - 1);
    // The fill above stops one byte short, so the name stays a terminated string.
    m.name[sizeof m.name - 1] = 0;
    m.cleared = 255;
    m.link = 255;
  }
  n.next.reset();
  n.prev = nullptr;
  for (auto*& q : n.neighbours) q = nullptr;
  n.neighbourCount = 0;
  n.waiting[0] = n.waiting[1] = -1;
}

void strat_FreeNodes(StrategicMapNode& n) {
  // Iteratively, so that a long list does not unwind through nested destructors.
  std::unique_ptr<StrategicMapNode> rest = std::move(n.next);
  while (rest) rest = std::move(rest->next);
  n.prev = nullptr;
  // These are plain pointers into the list just freed, so they must not outlive it.
  for (auto*& q : n.neighbours) q = nullptr;
  n.neighbourCount = 0;
}

// Rebuilds the neighbour slots from the points of value 50, reading up to the first value of 0.
// Links are looked up backwards from n and then forwards, so the nodes they lead to must already
// be in the list; run it again after adding nodes.
void strat_LinkNeighbours(StrategicMapNode& n) {
  n.neighbourCount = 0;
  for (auto*& q : n.neighbours) q = nullptr;
  for (int k = 0; k < kMapPoints && n.points[k].value != 0; ++k) {
    if (n.points[k].value != 50) continue;
    // Only eight neighbour slots exist; further entry points give no neighbour.
    if (n.neighbourCount == kNodeNeighbours) break;
    const uint8_t link = n.points[k].link;
    StrategicMapNode* found = nullptr;
    for (StrategicMapNode* q = &n; q && !found; q = q->prev)
      if (q->mapIndex == link) found = q;
    for (StrategicMapNode* q = n.next.get(); q && !found; q = q->next.get())
      if (q->mapIndex == link) found = q;
    // A link without a node still takes a slot, as null, which is why loops over the neighbours
    // test the pointer.
    n.neighbours[n.neighbourCount++] = found;
  }
}

// Returns 0 for an index out of range or a file that cannot be read. In the second case the owner
// is already updated, while points, neighbours and supply keep their old values.
int32_t strat_SetUpNode(StrategicMapNode& n, GameRecord& record) {
  if (n.mapIndex >= kMapSlots) return 0;
  n.owner = record.op.mapState[n.mapIndex];
  BattleData bd;
  if (!game_MapServices().readBattleDataFile(
          game_MapServices().mapsPath(game_MapServices().slotMapName(n.mapIndex) + ".btd"), bd))
    return 0;
  for (int k = 0; k < kMapPoints; ++k) n.points[k] = bd.points[k];
  strat_LinkNeighbours(n);
  n.supply = record.op.mapValue[n.mapIndex];
  n.waiting[0] = n.waiting[1] = -1;
  return 1;
}

// Derives the owner from who stands on the map: one group gives its side, two give 2 for
// contested, none takes the owner from the record.
void strat_RefreshNode(StrategicMapNode& n, GameRecord* record) {
  GameRecord* r = record ? record : g_game.record.get();
  const bool g0 = n.group[0] != -1, g1 = n.group[1] != -1;
  if (!g0 && !g1) {
    n.owner = r && n.mapIndex < kMapSlots ? game_MapServices().mapOwner(*r, int8_t(n.mapIndex)) : 255;
  } else if (g0 && g1) {
    n.owner = 2;
    // Shows the other side's group to the local player. strat_NodeTurnUpdate counts this down, so
    // it lapses at the next turn unless both groups still stand here.
    n.reveal[1 - LocalSide()] = 1;
  } else {
    n.owner = g1 ? 1 : 0;
  }
  // Contested is not written back, so the record goes on naming the last holder while the battle
  // lasts.
  if (n.owner != 2 && r && n.mapIndex < kMapSlots)
    game_MapServices().setMapOwner(*r, int8_t(n.mapIndex), int8_t(n.owner));
}

StrategicMapNode* strat_FindNodeByMap(StrategicMapNode* first, int32_t map) {
  for (StrategicMapNode* n = first; n; n = n->next.get())
    if (n->mapIndex == map) return n;
  return nullptr;
}

StrategicMapNode* strat_FindGroupNode(StrategicMapNode* first, int32_t g) {
  // Empty slots hold -1, so without this test a search for -1 would find the first node with a
  // free slot.
  if (g < 0) return nullptr;
  for (StrategicMapNode* n = first; n; n = n->next.get())
    if (n->group[0] == g || n->group[1] == g) return n;
  return nullptr;
}

int32_t strat_HasBattle(const StrategicMapNode& n) { return n.group[0] != -1 && n.group[1] != -1; }

// Points, VictoryValueTable and the record's owners share the index k. The answer is 255 when no
// point leads to target, its table value is 0, or the record has no owners for the map.
uint8_t strat_ExitHolder(const StrategicMapNode& n, uint8_t target) {
  const int32_t k = ExitPoint(n, target);
  if (k < 0 || n.mapIndex >= kMapSlots || VictoryValueTable[n.mapIndex][k] == 0) return 255;
  const GameRecord* r = g_game.record.get();
  if (!r || !r->owners[n.mapIndex]) return 255;
  return (*r->owners[n.mapIndex])[size_t(k)];
}

// Returns 1 when the order is taken. Otherwise g_stratMoveError tells why: 0 for a target that is
// no neighbour, 1 for an exit the side does not hold. Ordering a group onto its own map returns 0
// with -1, no error. An unknown group, or a node without neighbours, leaves the old code standing.
int32_t strat_MoveOrder(StrategicMapNode* first, int32_t g, int32_t t) {
  StrategicMapNode* n = strat_FindGroupNode(first, g);
  const int32_t s = GroupSide(g);
  if (!n || s < 0) return 0;
  if (t == n->mapIndex) {
    g_stratMoveError = -1;
    return 0;
  }
  if (n->neighbourCount == 0) return 0;
  g_stratMoveError = 0;
  StrategicMapNode* p = t >= 0 && t < kMapSlots ? NeighbourAt(*n, uint8_t(t)) : nullptr;
  if (!p) return 0;
  if (!ExitHeldBy(*n, uint8_t(t), s)) {
    g_stratMoveError = 1;
    return 0;
  }
  // Only one group of a side may be ordered onto a map.
  for (int j = 0; j < p->neighbourCount; ++j)
    if (p->neighbours[j] && p->neighbours[j]->moveTarget[s] == t) p->neighbours[j]->moveTarget[s] = 255;
  n->moveTarget[s] = uint8_t(t);
  g_stratMoveError = -1;
  return 1;
}

void strat_CancelNodeMove(StrategicMapNode* first, int32_t g) {
  StrategicMapNode* n = strat_FindGroupNode(first, g);
  const int32_t s = GroupSide(g);
  if (n && s >= 0) n->moveTarget[s] = 255;
}

int32_t strat_RemoveFromMap(StrategicMapNode* first, int32_t g, int32_t flag, GameRecord* record) {
  StrategicMapNode* n = strat_FindGroupNode(first, g);
  BattleGroup* bg = strat_Group(g);
  GameRecord* r = record ? record : g_game.record.get();
  if (!n || !bg || !r) return 0;
  // The order goes together with the group, so the empty slot keeps no move. The & 1 holds the
  // index within the two sides.
  n->moveTarget[bg->side & 1] = 255;
  n->group[bg->side & 1] = -1;
  return bg_Disband(*bg, *r, flag == 0);
}

// Gives the group of the side opposing v, if v may see it. -1 covers both a hidden group and none
// at all, so callers cannot tell the two apart.
int32_t strat_VisibleGroup(const StrategicMapNode& n, int32_t v) {
  if (v < 0 || v > 1) return -1;
  const int o = 1 - v;
  const GameSetup* setup = game_Setup();
  const bool seeAll = setup && setup->ruleFlags[kRuleSeeEnemy0 + v];
  if (seeAll || strat_HasBattle(n) || n.reveal[o] > 0 || n.recon[o]) return n.group[o];
  return -1;
}

uint8_t strat_IncomingMove(const StrategicMapNode& n, int32_t side) {
  if (side < 0 || side > 1) return 255;
  for (int j = 0; j < n.neighbourCount; ++j)
    if (n.neighbours[j] && n.neighbours[j]->moveTarget[side] == n.mapIndex) return n.neighbours[j]->mapIndex;
  return 255;
}

bool strat_BattleGroupHasMove(StrategicMapNode* first, int32_t g) {
  const StrategicMapNode* n = strat_FindGroupNode(first, g);
  const int32_t s = GroupSide(g);
  return n && s >= 0 && n->moveTarget[s] != 255;
}

// Head-on meetings come first, because ExecuteMoves compares groups of one side and would let two
// opponents pass through each other onto swapped maps.
void strat_ResolveMoves(StrategicMapNode* first, int32_t* list2, int32_t* list3) {
  ResolveHeadOn(first, list2);
  ClearVisited();
  ExecuteMoves(first, list3);
}

// Returns 2 for a route to a map whose supply value is s, 1 for one whose value is s + 3, and 0
// for none; for side 1 these values are 1 and 4. A step counts when s holds the exit and owns the
// next map. Clear the marks before the outermost call. The starting map's own supply is not
// examined.
int32_t strat_SupplyConnection(StrategicMapNode& n, int32_t s) {
  Mark(n.mapIndex);
  int32_t result = 0;
  for (int j = 0; j < n.neighbourCount; ++j) {
    const StrategicMapNode* p = n.neighbours[j];
    if (!p || !ExitHeldBy(n, p->mapIndex, s) || p->owner != s) continue;
    if (p->supply == s) return 2;
    if (p->supply == s + 3) {
      result = 1;
      break;
    }
  }
  for (int j = 0; j < n.neighbourCount; ++j) {
    StrategicMapNode* p = n.neighbours[j];
    if (!p || !ExitHeldBy(n, p->mapIndex, s) || p->owner != s || Visited(p->mapIndex)) continue;
    // A supply source already found stays found: a dead end further on does not take it away.
    const int32_t further = strat_SupplyConnection(*p, s);
    if (further == 2) return 2;
    if (further > result) result = further;
  }
  return result;
}

void strat_UpdateSupplyLevels(StrategicMapNode* first, GameRecord& record) {
  for (StrategicMapNode* p = first; p; p = p->next.get()) {
    for (int i = 0; i < 2; ++i) {
      BattleGroup* g = strat_Group(p->group[i]);
      if (!g) continue;
      ClearVisited();
      int32_t b = g->supplyLevel, c = g->readiness;
      // Fighting costs one level of each, down to 0, before supply is looked at. Levels 2 and 3
      // become 1 and 2; a connection of 1 then lifts both to 2, and without one they stay.
      if (p->fought[i]) {
        if (b > 0) --b;
        if (c > 0) --c;
      }
      const int32_t conn = strat_SupplyConnection(*p, g->side);
      if (p->supply == i || conn == 2) {
        b = c = 3;
        p->inSupply[i] = 1;
      } else if (conn == 1) {
        b = c = 2;
        p->inSupply[i] = 1;
      }
      // Comes after the refill so that it overrides it: on the other side's supply map, readiness
      // goes to 3 but the group counts as out of supply.
      if (p->owner == i && p->supply == 1 - i) {
        c = 3;
        p->inSupply[i] = 0;
      }
      const BattleGroupType* t = bg_Type(g->typeRow);
      // Last, so that it beats the rules above: up to day 5, a side 0 group of kind 4 is fully
      // supplied wherever it stands.
      if (i == 0 && t && t->groupKind == 4 && record.settings.daysPlayed <= 5) {
        b = c = 3;
        p->inSupply[0] = 1;
      }
      bg_SetLevels(*g, b, c);
    }
  }
}

// Counts links and ignores who owns the maps: 0 for the same map, 1 for a neighbour, kUnreachable
// for no route or an index out of range.
int32_t strat_Distance(StrategicMapNode& n, int32_t t) {
  if (t < 0 || t >= kMapSlots || n.mapIndex >= kMapSlots) return kUnreachable;
  ClearVisited();
  for (auto& row : g_distanceMemo)
    for (int32_t& v : row) v = -1;
  return DistanceSearch(n, t);
}

bool strat_Reachable(StrategicMapNode& n, int32_t t) {
  ClearVisited();
  return ReachSearch(n, t);
}

void strat_NodeTurnUpdate(StrategicMapNode* first, GameRecord* record) {
  const int other = 1 - LocalSide();
  for (StrategicMapNode* n = first; n; n = n->next.get()) {
    // Counts down to -1 and stops there. It must run before strat_RefreshNode, which can set the
    // value to 1 again.
    if (n->reveal[other] >= 0) --n->reveal[other];
    n->cameFrom[0] = n->cameFrom[1] = 255;
    n->fought[0] = n->fought[1] = 0;
    n->recon[0] = n->recon[1] = 0;
    n->waiting[0] = n->waiting[1] = -1;
    strat_RefreshNode(*n, record);
  }
}

namespace {
// One list of offsets serves both directions, since io either writes the fields or reads them. The
// fields are packed without padding, so the last byte at 32 makes a block of 33. Points, links and
// supply are not in the block; they come from strat_SetUpNode.
template <class IO, class N>
void NodeFields(const IO& io, N& n) {
  static_assert(31 + 2 == kSavedNodeSize);
  io.I32(0, n.group[0]);
  io.I32(4, n.group[1]);
  io.U8(8, n.moveTarget[0]);
  io.U8(9, n.moveTarget[1]);
  io.U8(10, n.cameFrom[0]);
  io.U8(11, n.cameFrom[1]);
  io.I32(12, n.unused[0]);
  io.I32(16, n.unused[1]);
  io.U8(20, n.owner);
  io.I32(21, n.reveal[0]);
  io.I32(25, n.reveal[1]);
  io.U8(29, n.fought[0]);
  io.U8(30, n.fought[1]);
  io.U8(31, n.recon[0]);
  io.U8(32, n.recon[1]);
}
}  // namespace

// The blocks carry no map index, so loading needs the same nodes in the same order.
bool strat_SaveNodes(const StrategicMapNode* first, le::Writer& out) {
  for (const StrategicMapNode* n = first; n; n = n->next.get()) {
    uint8_t b[kSavedNodeSize];
    NodeFields(le::FieldOut{b, sizeof b}, *n);
    out.Bytes(b, sizeof b);
  }
  return true;
}

// Short data returns false, and nodes read before that keep their loaded values. The groups must
// already be in the record, because group indices are checked against it.
bool strat_LoadNodes(StrategicMapNode* first, le::Reader& in, const GameRecord* record) {
  for (StrategicMapNode* n = first; n; n = n->next.get()) {
    const uint8_t* b = in.Take(kSavedNodeSize);
    if (!b) return false;
    NodeFields(le::FieldIn{b, kSavedNodeSize}, *n);
    for (int s = 0; s < 2; ++s) {
      const BattleGroup* g = strat_Group(n->group[s], record);
      // Drops an index that names no group or a group of the wrong side, so each slot agrees with
      // its side.
      if (!g || g->side != s) n->group[s] = -1;
      n->moveTarget[s] = n->moveTarget[s] < kMapSlots ? n->moveTarget[s] : 255;
      n->cameFrom[s] = CheckedMap(n->cameFrom[s]);
    }
  }
  return true;
}

// Gives -1 without an order, as 255 fails the range test, and also when the two maps share no
// border.
int32_t strat_NodeBorderIndex(const StrategicMapNode& n, int32_t side) {
  if (side < 0 || side > 1 || n.moveTarget[side] >= kMapSlots || n.mapIndex >= kMapSlots) return -1;
  return BorderTable[n.mapIndex][n.moveTarget[side]];
}

// The out array needs room for kNodeNeighbours entries.
int32_t strat_HeldNeighbourMaps(const StrategicMapNode& n, int32_t side, int32_t* out) {
  int32_t count = 0;
  for (int j = 0; j < n.neighbourCount; ++j)
    if (n.neighbours[j] && ExitHeldBy(n, n.neighbours[j]->mapIndex, side)) out[count++] = n.neighbours[j]->mapIndex;
  return count;
}

int32_t strat_HeldNeighbourBorders(const StrategicMapNode& n, int32_t side, int32_t* out) {
  int32_t maps[kNodeNeighbours];
  const int32_t count = strat_HeldNeighbourMaps(n, side, maps);
  for (int32_t j = 0; j < count; ++j) out[j] = n.mapIndex < kMapSlots ? BorderTable[n.mapIndex][maps[j]] : -1;
  return count;
}

int32_t strat_NodeMoveArrow(const StrategicMapNode& n, int32_t side) {
  if (side < 0 || side > 1) return 0;
  return ArrowCode(n, side, n.moveTarget[side]);
}

int32_t strat_MoveArrowToward(const StrategicMapNode& n, int32_t side, int32_t t) { return ArrowCode(n, side, t); }

// Nonzero when two groups of one side are ordered to trade maps. The numbers are those ArrowCode
// gives the opposite move: for side 0 on map 3 facing map 8 this returns 2, the arrow from 8 to 3.
int32_t strat_NodeClashArrow(const StrategicMapNode& n, int32_t s) {
  if (s < 0 || s > 1 || n.moveTarget[s] == 255) return 0;
  const uint8_t t = n.moveTarget[s];
  const StrategicMapNode* p = NeighbourAt(n, t);
  if (!p || p->moveTarget[s] != n.mapIndex) return 0;
  if (t < n.mapIndex) return s == 1 ? 4 : 1;
  return s == 1 ? 5 : 2;
}
