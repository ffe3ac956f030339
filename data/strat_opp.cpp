// The strategic opponent: map scores per battle group, conflicts between groups, one step of orders
// per group, support orders and the memory of enemy sightings.
#include "data/strat_opp.h"

#include <algorithm>
#include <cstring>

#include "data/bgroup.h"
#include "data/game.h"
#include "data/setup.h"
#include "data/strat.h"
#include "platform/debug/debug.h"
#include "shell/rnd.h"

// Plays the side that is not the local one: it scores the maps for each of its groups, chooses a
// next map for them and issues move and support orders. strat_OpponentTurn runs the steps in a
// fixed order, because each reads what the earlier ones left in the StrategicOpponent. The choices
// table is indexed by map while scores are built up and by rank once strat_PlanMoves has sorted
// it, so scoring has to be finished before planning. Sightings of enemy groups live on from turn
// to turn and feed the scores.
const int32_t CategoryWeight[kGroupKinds] = {3, 2, 6, 5, 4, 1};
// On these maps strat_AddIntelScores adds 1 for a group, or takes 1 away if its kind is 2 or 3.
const uint8_t KeyMaps[11] = {0, 4, 7, 13, 20, 26, 28, 34, 38, 40, 42};

namespace {
constexpr float kNotOwnedValue = 7;
constexpr float kOwnedValue = -6;
// Used while the other side's arrivals count is 0. It far outweighs the few points a neighbour or
// a supply map adds, so owned maps sink in the ranking.
constexpr float kOwnedNoArrivalsValue = -300;

OperationManager& M() { return g_opManager; }
GameRecord* Record() { return g_game.record.get(); }
StrategicMapNode* Nodes() { return M().nodes.get(); }
StrategicMapNode* NodeOfMap(int32_t map) { return strat_FindNodeByMap(Nodes(), map); }
uint8_t Other(const StrategicOpponent& o) { return uint8_t(1 - o.side); }
bool IsGroupIndex(int32_t g) { return g >= 0 && g < kOpponentGroups; }

// A listed group's kind 0..5 (its type's), 0 when the type gives none in range.
int32_t GroupKind(int32_t g) {
  const BattleGroup* group = strat_Group(g);
  const BattleGroupType* type = group ? bg_Type(group->typeRow) : nullptr;
  return type && type->groupKind >= 0 && type->groupKind < kGroupKinds ? type->groupKind : 0;
}

bool OwnedByOpponent(const StrategicOpponent& o, int32_t map) {
  const StrategicMapNode* n = map >= 0 && map < kMapSlots ? NodeOfMap(map) : nullptr;
  return n && n->owner == o.side;
}
// A map with a node the opponent does not own.
bool EnemyOrFreeNode(const StrategicOpponent& o, int32_t map) {
  // Not the opposite of OwnedByOpponent: for a map without a node, such as hop 255, both are
  // false.
  const StrategicMapNode* n = map >= 0 && map < kMapSlots ? NodeOfMap(map) : nullptr;
  return n && n->owner != o.side;
}

// A contested neighbour has owner 2, which differs from either side, so it also makes this node
// front line.
bool IsFrontLine(const StrategicMapNode& n) {
  for (const StrategicMapNode* q : n.neighbours)
    if (q && q->owner != n.owner) return true;
  return false;
}

// The opponent's own supply map is worth most, 15, when it is not held by the enemy alone, the
// phase is not 1 and an enemy group stands on it, which draws help there. With no enemy on it the
// value is -1, so groups do not gather without need.
float NodeSupplyValue(const StrategicOpponent& o, const StrategicMapNode& n) {
  if (n.supply == 255) return 0;
  if (n.supply != o.side) return n.owner == o.side ? 3 : 2;
  if (n.owner == Other(o)) return 1;
  if (M().phase == 1) return -5;
  if (n.group[Other(o)] == -1) return -1;
  return 15;
}

// A flat 10 points when the map suits the group's kind under the current attitude. As the attitude
// rises from 0 to 4, the bonus shifts from standing still towards maps the side does not own.
int32_t AttitudeBonus(const StrategicOpponent& o, int32_t g, int32_t k, const StrategicMapNode& n) {
  const int32_t w = CategoryWeight[k];
  const bool own = n.owner == o.side, enemy = n.owner == Other(o);
  const bool standsOn = n.group[o.side] == g;
  bool yes = false;
  switch (o.attitude) {
    case 0:
      yes = standsOn && k != 2;
      break;
    case 1:
      yes = k == 1 ? enemy : standsOn;
      break;
    case 2:
      // The weights for kinds 0 to 5 are 3, 2, 6, 5, 4 and 1, so kinds 0, 1 and 5 prefer owned
      // maps here and kinds 2, 3 and 4 enemy ones.
      yes = w < 4 ? own : enemy;
      break;
    case 3:
      // Kind 1 has weight 2 and so gets the bonus on owned maps as well as enemy ones; kinds 2, 3
      // and 4 get it on anything not owned, contested maps included.
      yes = (k == 1 && enemy) || (w < 4 && own) || (w >= 4 && !own);
      break;
    case 4:
      yes = (w < 3 && own) || (w >= 3 && !own);
      break;
    default:
      break;
  }
  return yes ? 10 : 0;
}

// Insertion sort, highest score first; scores closer than 1 compare equal and keep their order.
void SortChoices(OpponentChoice* c) {
  for (int i = 1; i < kMapSlots; ++i) {
    const OpponentChoice x = c[i];
    int j = i;
    // The difference is cut to a whole number: 5.9 against 5.0 gives 0 and stays put, 6.0 against
    // 5.0 gives 1 and moves up.
    while (j > 0 && int32_t(x.score - c[j - 1].score) > 0) {
      c[j] = c[j - 1];
      --j;
    }
    c[j] = x;
  }
}

// Skips indices out of range, so the callbacks can use g to index the per-group tables without a
// test of their own.
void ForEachListed(const StrategicOpponent& o, auto&& f) {
  for (int i = 0; i < o.count && i < kOpponentGroups; ++i)
    if (IsGroupIndex(o.groups[i])) f(o.groups[i]);
}

// The support order steps: pick a group, order, mark; capacity read at the start of the kind.
int32_t PickFrontLine(const StrategicOpponent& o, const uint8_t* flags, bool lowest) {
  // The start values bound the search: the lowest class must be under 11 and the highest above -1.
  // The comparison is strict, so on a tie the group listed first is kept.
  int32_t best = -1, bestClass = lowest ? 11 : -1;
  ForEachListed(o, [&](int32_t g) {
    if (flags[g]) return;
    const StrategicMapNode* n = strat_FindGroupNode(Nodes(), g);
    // Just groups that already have a move order qualify, so move orders must be issued before
    // support is handed out.
    if (!n || !IsFrontLine(*n) || n->moveTarget[o.side] == 255) return;
    const BattleGroup* group = strat_Group(g);
    if (!group) return;
    const int32_t c = bg_FirepowerClass(*group);
    if (lowest ? c < bestClass : c > bestClass) best = g, bestClass = c;
  });
  return best;
}

int32_t PickResupply(const StrategicOpponent& o) {
  // Starting at 6 leaves out a group with both levels at 3. Among groups out of supply, the lowest
  // sum of supply level and readiness wins.
  int32_t best = -1, bestSum = 6;
  ForEachListed(o, [&](int32_t g) {
    if (o.resupplyOrdered[g]) return;
    const StrategicMapNode* n = strat_FindGroupNode(Nodes(), g);
    const BattleGroup* group = strat_Group(g);
    if (!n || !group || n->inSupply[o.side] != 0) return;
    const int32_t sum = group->supplyLevel + group->readiness;
    if (sum < bestSum) best = g, bestSum = sum;
  });
  return best;
}
// What every turn rebuilds: the listed groups, the support flags, conflicts, node values and targets.
void ClearTurnState(StrategicOpponent& o) {
  std::fill(std::begin(o.groups), std::end(o.groups), -1);
  o.count = 0;
  std::memset(o.resupplyOrdered, 0, sizeof o.resupplyOrdered);
  std::memset(o.airOrdered, 0, sizeof o.airOrdered);
  std::memset(o.barrageOrdered, 0, sizeof o.barrageOrdered);
  std::memset(o.conflict, 0, sizeof o.conflict);
  std::fill(std::begin(o.nodeValue), std::end(o.nodeValue), 0.0f);
  std::memset(o.target, 255, sizeof o.target);
}
}  // namespace

void strat_OpponentInit(StrategicOpponent& o) {
  ClearTurnState(o);
  // Not a playable side: functions that test for side > 1 return at once until strat_OpponentTurn
  // sets a real one.
  o.side = 255;
  o.attitude = 2;
  std::memset(o.heavyOrdered, 0, sizeof o.heavyOrdered);
  for (auto& row : o.choices)
    for (OpponentChoice& c : row) c = OpponentChoice{-1, 255, 255};
  for (OpponentIntel& i : o.intel) i = OpponentIntel{};
}

// Turns the outcome into a lead seen from the opponent's side, by flipping the sign for side 1. An
// outcome of -3 on side 1 is a lead of 3 and gives attitude 4; a lead of 0, or no record, gives 2.
int32_t strat_OpponentAttitude(const StrategicOpponent& o) {
  const GameRecord* r = Record();
  if (!r || o.side > 1) return 2;
  const int32_t outcome = r->operationScore[o.side].outcome;
  const int32_t lead = o.side == 0 ? outcome : -outcome;
  if (lead >= 3) return 4;
  if (lead >= 1) return 3;
  if (lead == 0) return 2;
  if (lead >= -2) return 1;
  return 0;
}

// Appends to the list, so count must be 0 beforehand. Entries whose group is not on the map are
// left out.
void strat_CollectGroups(StrategicOpponent& o) {
  const GameRecord* r = Record();
  if (!r || o.side > 1) return;
  for (const BattleGroupEntry& e : r->op.entries[o.side]) {
    if (o.count >= kOpponentGroups) break;
    const int32_t g = bg_FindByType(*r, e.typeRow);
    if (IsGroupIndex(g) && strat_FindGroupNode(Nodes(), g)) o.groups[o.count++] = g;
  }
}

// Rates each map without regard to a particular group. A map not owned, with two owned neighbours
// and one enemy neighbour and no supply value, gets 7 + (1 + 1) + (1 + 1) + (1 + 5) = 17; an owned
// inner map with three neighbours gets -6 + 3 = -3.
void strat_ValueNodes(StrategicOpponent& o) {
  for (StrategicMapNode* n = Nodes(); n; n = n->next.get()) {
    if (n->mapIndex >= kMapSlots) continue;
    float v = n->owner != o.side ? kNotOwnedValue : (M().arrivals[Other(o)] == 0 ? kOwnedNoArrivalsValue : kOwnedValue);
    const bool front = IsFrontLine(*n);
    for (const StrategicMapNode* q : n->neighbours) {
      if (!q) continue;
      v += 1;
      if (front) v += q->owner == o.side ? 1 : 5;
    }
    v += NodeSupplyValue(o, *n);
    if (n->mapIndex == 11) v += 2;
    if (n->mapIndex == 28) v += 3;
    o.nodeValue[n->mapIndex] = v;
  }
}

// A map's score for a group is its value less the distance, so each further link costs one point
// and a map out of reach drops by kUnreachable. Column j is map j until the rows are sorted.
void strat_BaseScores(StrategicOpponent& o) {
  for (auto& row : o.choices)
    for (OpponentChoice& c : row) c = OpponentChoice{0, 0, 0};
  ForEachListed(o, [&](int32_t g) {
    StrategicMapNode* q = strat_FindGroupNode(Nodes(), g);
    if (!q) return;
    for (int32_t j = 0; j < kMapSlots; ++j)
      o.choices[g][j] = OpponentChoice{o.nodeValue[j] - float(strat_Distance(*q, j)), uint8_t(j), 0};
  });
}

// Adjusts the scores by how the group's kind compares with the enemy last seen on the map. Kind 2
// against a kind 5 seen yesterday adds 6 - 1 + 1 = 6; the reverse gives 1 - 6 + 1 = -4.
void strat_AddIntelScores(StrategicOpponent& o) {
  const int32_t today = M().day;
  ForEachListed(o, [&](int32_t g) {
    const int32_t k = GroupKind(g);
    const StrategicMapNode* own = strat_FindGroupNode(Nodes(), g);
    for (int32_t j = 0; j < kMapSlots; ++j) {
      int32_t c = 0;
      if (const StrategicMapNode* n = NodeOfMap(j)) {
        const OpponentIntel& seen = o.intel[j];
        const bool known = seen.day != -1 && seen.category >= 0 && seen.category < kGroupKinds;
        // With d equal to k the two weights cancel, so a map without a usable sighting gets no
        // points from the comparison.
        int32_t d = k, e = 0;
        if (known && n->owner != o.side) {
          // A sighting from today or yesterday counts for any kind of group and earns one extra
          // point. At two or three days old it still counts for kind 1 alone, and after that for
          // none.
          if (seen.day >= today - 1)
            d = seen.category, e = 1;
          else if (seen.day >= today - 3)
            d = k == 1 ? seen.category : k;
        }
        c = CategoryWeight[k] - CategoryWeight[d] + e + AttitudeBonus(o, g, k, *n);
        if (std::find(std::begin(KeyMaps), std::end(KeyMaps), j) != std::end(KeyMaps)) c += (k == 2 || k == 3) ? -1 : 1;
      }
      // Where the group already faces an enemy on its own map, the adjustment counts double, for
      // or against staying.
      if (own && own->mapIndex == j && own->group[Other(o)] != -1) c *= 2;
      o.choices[g][j].score += float(c);
    }
  });
}

// For each choice, finds the neighbour from which the chosen map is nearest, which is the first
// step of the way there. The map the group stands on is its own next hop.
void strat_NextHops(StrategicOpponent& o) {
  const GameRecord* r = Record();
  if (!r || o.side > 1) return;
  for (const BattleGroupEntry& e : r->op.entries[o.side]) {
    const int32_t g = bg_FindByType(*r, e.typeRow);
    if (!IsGroupIndex(g)) continue;
    StrategicMapNode* here = strat_FindGroupNode(Nodes(), g);
    if (!here) continue;
    for (OpponentChoice& c : o.choices[g]) {
      if (c.map == here->mapIndex) {
        c.nextHop = here->mapIndex;
        continue;
      }
      // A neighbour with no route does not beat this start value, so a map out of reach keeps hop
      // 255. On equal distances the first neighbour is kept.
      int32_t best = kUnreachable;
      uint8_t hop = 255;
      for (StrategicMapNode* q : here->neighbours) {
        if (!q) continue;
        const int32_t d = strat_Distance(*q, c.map);
        if (d < best) best = d, hop = q->mapIndex;
      }
      c.nextHop = hop;
    }
  }
}

// Looks for a group whose first choice shares its next hop with another's and returns it, or -1.
// The groups sharing that hop are marked in row r, r included, which is the row
// strat_ResolveConflict works from. Groups without a hop do not clash.
int32_t strat_FindConflict(StrategicOpponent& o) {
  for (int i = 0; i < o.count && i < kOpponentGroups; ++i) {
    const int32_t r = o.groups[i];
    if (!IsGroupIndex(r)) continue;
    const uint8_t hop = o.choices[r][0].nextHop;
    bool other = false;
    ForEachListed(o, [&](int32_t a) {
      if (hop == 255 || o.choices[a][0].nextHop != hop) return;
      o.conflict[r][a] = 1;
      if (a != r) other = true;
    });
    if (other) return r;
  }
  return -1;
}

void strat_ResolveConflict(StrategicOpponent& o, int32_t r) {
  if (!IsGroupIndex(r)) return;
  // Fewest distinct enemy-held next hops among choices 1..9 wins, then the lower firepower class, then a draw.
  int32_t winner = -1, winnerCount = 0, winnerClass = 0;
  ForEachListed(o, [&](int32_t g) {
    if (!o.conflict[r][g]) return;
    uint8_t seen[9];
    int32_t n = 0;
    for (int i = 1; i <= 9; ++i) {
      const uint8_t hop = o.choices[g][i].nextHop;
      if (!EnemyOrFreeNode(o, hop) || std::find(seen, seen + n, hop) != seen + n) continue;
      seen[n++] = hop;
    }
    // A group with no such hop is passed over here. If that leaves no candidate at all, the score
    // decides further down.
    if (n == 0) return;
    const BattleGroup* group = strat_Group(g);
    const int32_t cls = group ? bg_FirepowerClass(*group) : 0;
    // The random number is drawn just on a full tie, because the earlier tests cut the expression
    // short.
    if (winner < 0 || n < winnerCount || (n == winnerCount && cls < winnerClass) ||
        (n == winnerCount && cls == winnerClass && (rnd_Next() & 1))) {
      winner = g, winnerCount = n, winnerClass = cls;
    }
  });
  if (winner < 0) {
    float best = -999;
    ForEachListed(o, [&](int32_t g) {
      if (!o.conflict[r][g]) return;
      const float s = o.choices[g][0].score;
      if (s > float(int32_t(best))) best = s, winner = g;
    });
  }
  if (winner < 0) return;
  const uint8_t taken = o.choices[winner][0].nextHop;
  ForEachListed(o, [&](int32_t g) {
    if (!o.conflict[r][g] || g == winner) return;
    OpponentChoice* c = o.choices[g];
    int kept = 0;
    // The losers give up every choice that goes through the taken map, so they cannot ask for it
    // again. The rest close up in order and the tail is filled with empty choices.
    for (int i = 0; i < kMapSlots; ++i)
      if (c[i].nextHop != taken) c[kept++] = c[i];
    for (int i = kept; i < kMapSlots; ++i) c[i] = OpponentChoice{0, 255, 255};
    int found = -1;
    // The best remaining choice that leads to a map not owned goes to the front. If there is none,
    // the first hop becomes 255, which takes the group out of further conflicts.
    for (int i = 0; i < kMapSlots && found < 0; ++i)
      if (EnemyOrFreeNode(o, c[i].nextHop)) found = i;
    if (found >= 0)
      std::swap(c[0], c[found]);
    else
      c[0].nextHop = 255;
  });
}

void strat_PlanMoves(StrategicOpponent& o) {
  // From here on a row is in rank order, and the map must be read from the choice, not from its
  // index.
  ForEachListed(o, [&](int32_t g) { SortChoices(o.choices[g]); });
  strat_NextHops(o);
  std::memset(o.conflict, 0, sizeof o.conflict);
  // The limit guarantees an end, since strat_ResolveConflict can return without changing anything
  // when it finds no winner.
  for (int pass = 0; pass < 200; ++pass) {
    const int32_t r = strat_FindConflict(o);
    if (r < 0) break;
    strat_ResolveConflict(o, r);
  }
  ForEachListed(o, [&](int32_t g) { o.target[g] = o.choices[g][0].nextHop; });
  // A group left with no target, or with one the side already owns, takes its next choice that
  // leads to a map not owned. If the list runs out first, its target stays as it was.
  ForEachListed(o, [&](int32_t g) {
    if (o.target[g] != 255 && !OwnedByOpponent(o, o.target[g])) return;
    for (int i = 1; i < kMapSlots; ++i) {
      const uint8_t hop = o.choices[g][i].nextHop;
      if (hop == 255) {
        pf::dbg_Output("Exhausted list trying to find better region\n");
        return;
      }
      if (!OwnedByOpponent(o, hop)) {
        o.target[g] = hop;
        return;
      }
    }
  });
}

void strat_OrderSupportTurn(StrategicOpponent& o) {
  std::memset(o.resupplyOrdered, 0, sizeof o.resupplyOrdered);
  std::memset(o.airOrdered, 0, sizeof o.airOrdered);
  std::memset(o.barrageOrdered, 0, sizeof o.barrageOrdered);
  std::memset(o.heavyOrdered, 0, sizeof o.heavyOrdered);
  // Tested after the flags are cleared, so marks from an earlier turn do not survive even when
  // there is no valid side.
  if (o.side > 1) return;
  const SideOrders& orders = M().side[o.side];
  // Refused orders leave their group marked all the same, so the next pass picks another.
  for (int32_t n = orders.remaining[kOrderAirSupport]; n > 0; --n) {
    // Air support goes to the front-line group with the lowest firepower class, while the barrage
    // further down goes to the highest.
    const int32_t g = PickFrontLine(o, o.airOrdered, true);
    if (g < 0) break;
    strat_OrderAirSupport(g);
    o.airOrdered[g] = 1;
  }
  for (int32_t n = orders.remaining[kOrderResupply]; n > 0; --n) {
    const int32_t g = PickResupply(o);
    if (g < 0) break;
    strat_OrderResupply(g);
    o.resupplyOrdered[g] = 1;
  }
  // Heavy barrage: on the first map index whose target byte is set and that allows one, with group 0.
  for (int32_t n = orders.remaining[kOrderHeavyBarrage]; n > 0; --n) {
    int32_t map = -1;
    for (int32_t j = 0; j < kOpponentGroups && map < 0; ++j)
      if (o.target[j] != 255 && j < kMapSlots && game_IsHeavySupportMap(j)) map = j;
    if (map < 0) break;
    strat_OrderHeavyBarrage(0, map);
  }
  for (int32_t n = orders.remaining[kOrderBarrage]; n > 0; --n) {
    const int32_t g = PickFrontLine(o, o.barrageOrdered, false);
    if (g < 0) break;
    strat_OrderBarrage(g);
    o.barrageOrdered[g] = 1;
  }
}

void strat_OpponentTurn(StrategicOpponent& o) {
  ClearTurnState(o);
  std::memset(o.choices, 0xFF, sizeof o.choices);
  const GameSetup* setup = game_Setup();
  o.side = uint8_t(1 - (setup && setup->localSide == 1 ? 1 : 0));
  o.attitude = 2;
  o.attitude = strat_OpponentAttitude(o);
  strat_CollectGroups(o);
  strat_ValueNodes(o);
  strat_BaseScores(o);
  strat_AddIntelScores(o);
  strat_PlanMoves(o);
  // Must come before strat_OrderSupportTurn, because PickFrontLine passes over groups without a
  // move target.
  for (int32_t g = 0; g < kOpponentGroups; ++g)
    if (o.target[g] != 255) strat_OrderMove(g, o.target[g]);
  strat_OrderSupportTurn(o);
}

// Notes the kind, day and phase of each enemy group in view, replacing the older note for that
// map. Maps where nothing is seen keep theirs, which then ages in strat_AddIntelScores.
void strat_RecordIntel(StrategicOpponent& o) {
  if (o.side > 1) return;
  for (StrategicMapNode* n = Nodes(); n; n = n->next.get()) {
    if (n->mapIndex >= kMapSlots) continue;
    const int32_t g = strat_VisibleGroup(*n, o.side);
    if (g < 0) continue;
    o.intel[n->mapIndex] = OpponentIntel{M().phase, M().day, GroupKind(g)};
  }
}

// Where one of its own groups stands and sees no enemy, the old sighting is disproved and dropped.
// Maps without an own group keep their memory, as nothing there contradicts it.
void strat_ForgetIntel(StrategicOpponent& o) {
  if (o.side > 1) return;
  for (StrategicMapNode* n = Nodes(); n; n = n->next.get()) {
    if (n->mapIndex >= kMapSlots || n->group[o.side] == -1) continue;
    if (strat_VisibleGroup(*n, o.side) == -1) o.intel[n->mapIndex] = OpponentIntel{};
  }
}

// Three 32-bit values per map, in map order and without a header. strat_LoadOpponent reads them in
// the same order, so a change here has to be made there and in kOpponentBlockSize too.
bool strat_SaveOpponent(const StrategicOpponent& o, le::Writer& out) {
  for (const OpponentIntel& i : o.intel) {
    out.I32(i.phase);
    out.I32(i.day);
    out.I32(i.category);
  }
  return true;
}

bool strat_LoadOpponent(StrategicOpponent& o, le::Reader& in) {
  // The length is tested before the first read, so the memory is either loaded whole or emptied,
  // not left half filled.
  if (in.Left() < kOpponentBlockSize) {
    for (OpponentIntel& i : o.intel) i = OpponentIntel{};
    return false;
  }
  for (OpponentIntel& i : o.intel) {
    i.phase = in.I32();
    i.day = in.I32();
    i.category = in.I32();
  }
  return true;
}
