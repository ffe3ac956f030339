// The operation manager: the strategic state of an operation, its orders and their checks, the weather
// and support tables, the arrival of battle groups on their days and its saved block.
#include <algorithm>
#include <cstring>

#include "data/bgroup.h"
#include "data/game.h"
#include "data/setup.h"
#include "data/strat.h"
#include "data/strat_opp.h"
#include "shell/rnd.h"

// Holds the single operation manager and the per-day tables that limit its orders. Building an
// operation links one node per map in use, sets the nodes up, then generates the weather, the
// support drawn from it and the day's capacities, in that order because each step reads the one
// before. Orders take a capacity and a list slot of the group's side, and cancelling gives both
// back. A refused order returns 0 and usually leaves its reason in the manager's error field.
// Saving and loading walk the same fields in the same order, and loading expects a manager already
// built for the same operation.
OperationManager g_opManager;

// Row is the side, column the day. strat_GenerateSupport sets it all to zero, and a loaded block
// overwrites the entry of the current day.
int32_t ResupplyCapacityTable[2][kStratDays];
int32_t AirSupportCapacityTable[2][kStratDays];
const int32_t BarrageCapacityTable[2][kStratDays] = {
    {2, 4, 6, 6, 5, 5, 6, 6, 4, 4, 4, 4, 4, 6, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {6, 6, 6, 6, 6, 6, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}};
// One row only, because side 1 is refused heavy barrages.
const int32_t HeavyBarrageCapacityTable[kStratDays] = {1, 2, 1, 1, 1, 2, 2, 3, 3, 2, 2, 2, 2,
                                                       1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
int32_t WeatherTable[kStratDays];

namespace {

constexpr int32_t kFixedWeather[kStratDays] = {1, 2, 2, 1, 2, 0, 0, 0, 0, 0, 1, 2, 2,
                                               3, 3, 3, 2, 0, 0, 0, 0, 0, 2, 2, 2};
// Goes with the fixed weather day by day: days 13 to 15 are rain (3) there and have no aircraft
// here. It serves side 0; side 1 gets none in this mode.
constexpr int32_t kFixedAirSupport[kStratDays] = {4, 4, 4, 2, 4, 5, 5, 5, 5, 5, 2, 4, 4,
                                                  0, 0, 0, 4, 5, 5, 5, 5, 4, 5, 4, 4};
// (base, range) of the random air-support capacity per side and weather 0..2.
constexpr int32_t kAirBase[2][3][2] = {{{1, 5}, {2, 3}, {1, 3}}, {{1, 3}, {0, 2}, {0, 1}}};

// Part of the generator's state like the random seed, so the stash has to carry it too.
int32_t g_rainRun = 0;  // days the rain has held, across calls

OperationManager& M() { return g_opManager; }

const GameSetup* Setup() { return game_Setup(); }
uint8_t LocalSide() {
  const GameSetup* s = Setup();
  // Without a setup, or with any value other than 1, the local side is 0, so the result can index
  // the two-entry arrays.
  return s && s->localSide == 1 ? 1 : 0;
}

bool DayInRange(int32_t d) { return d >= 0 && d < kStratDays; }

// Leaves the nodes and the opponent alone, since both are owned memory. Callers must free or move
// those themselves.
void ResetFields(OperationManager& m) {
  for (SideOrders& s : m.side) {
    for (auto& l : s.list)
      for (int32_t& g : l) g = -1;
    for (int32_t& c : s.remaining) c = -1;
    for (int32_t& c : s.dayCopy) c = -1;
  }
  m.arrivals[0] = m.arrivals[1] = 0;
  m.phase = 0;
  m.newTurn = 1;
  std::memset(m.canAct, 1, sizeof m.canAct);
  m.reconDone = 0;
  for (auto& l : m.report)
    for (int32_t& g : l) g = -1;
  for (int32_t& v : m.pending) v = -1;
  for (int32_t& v : m.fought) v = -1;
  // 255 stands for no map here and in the entry points, because the fields are unsigned bytes and
  // cannot hold -1.
  m.battleMap = 255;
  m.battleNode = nullptr;
  m.day = 0;
  m.error = kStratErrNone;
  m.pendingCount = 0;
  m.battleGroup = -1;
  m.entryPoint[0] = m.entryPoint[1] = 255;
  m.over = 0;
}

void FreeNodeList(OperationManager& m) {
  // Points into the list about to be freed, so it is cleared first.
  m.battleNode = nullptr;
  if (m.nodes) strat_FreeNodes(*m.nodes);
  m.nodes.reset();
}

// The caller owns the result. The manager keeps it as a plain pointer, and FreeManager deletes it.
StrategicOpponent* CreateOpponent(uint8_t side) {
  auto* o = new StrategicOpponent;
  strat_OpponentInit(*o);
  o->side = side;
  return o;
}
void FreeOpponent(StrategicOpponent* o) { delete o; }
void FreeManager(OperationManager& m) {
  FreeNodeList(m);
  FreeOpponent(m.opponent);
  m.opponent = nullptr;
}

// Checked battle group of an order: its side, or -1 when the index is not in the record's list.
int32_t SideOf(int32_t g) {
  const BattleGroup* bg = strat_Group(g);
  // The mask keeps the side at 0 or 1, so it can index the manager's side array directly.
  return bg ? bg->side & 1 : -1;
}

bool Listed(const int32_t* list, int32_t g) { return std::find(list, list + kOrderSlots, g) != list + kOrderSlots; }

// The checks of an order of one kind: 1 when it could be added now; otherwise the error is set.
int32_t CanOrder(int32_t g, int32_t kind, int32_t duplicateError) {
  const int32_t s = SideOf(g);
  // An unknown group is refused without touching the error, which then still holds the reason of
  // an earlier call.
  if (s < 0) return 0;
  SideOrders& o = M().side[s];
  // Covers both a used-up capacity (0) and one never set (-1), such as side 1's heavy barrage or a
  // day past the last one.
  if (o.remaining[kind] <= 0) {
    M().error = kStratErrNoCapacity;
    return 0;
  }
  if (Listed(o.list[kind], g)) {
    M().error = duplicateError;
    return 0;
  }
  return 1;
}

int32_t AddOrder(int32_t g, int32_t kind, int32_t duplicateError) {
  if (!CanOrder(g, kind, duplicateError)) return 0;
  // SideOf cannot give -1 here, since CanOrder has already refused unknown groups.
  SideOrders& o = M().side[SideOf(g)];
  // Takes the first free slot, so gaps left by cancelled orders are filled again and the list need
  // not be contiguous.
  int32_t* slot = std::find(o.list[kind], o.list[kind] + kOrderSlots, -1);
  if (slot == o.list[kind] + kOrderSlots) {  // every slot taken: nothing more can be ordered
    M().error = kStratErrNoCapacity;
    return 0;
  }
  *slot = g;
  --o.remaining[kind];
  return 1;
}

}  // namespace

void strat_CancelOrderKind(int32_t g, int32_t kind) {
  const int32_t s = SideOf(g);
  // Also stops a call with group -1, which would otherwise match every free slot and hand out
  // capacity for each.
  if (s < 0 || kind < 0 || kind > 3) return;
  SideOrders& o = M().side[s];
  for (int32_t& slot : o.list[kind])
    if (slot == g) {
      slot = -1;
      ++o.remaining[kind];
    }
}

namespace {

void CancelOrder(int32_t g, int32_t kind) { strat_CancelOrderKind(g, kind); }

// Shrinks a capacity for operations with few battle groups on the side, rounding halves up. With
// capacity 5, 13 entries keep 5, 8 entries give 4 (3.75 + 0.5, cut), 3 entries give 3, and a
// single entry gives 1. A capacity of 0 stays 0 in each band.
int32_t Scaled(int32_t capacity, int32_t entries) {
  if (entries > 12) return capacity;
  if (entries >= 5) return int32_t(capacity * 0.75 + 0.5);
  if (entries >= 2) return int32_t(capacity * 0.5 + 0.5);
  return capacity > 0 ? 1 : 0;
}

}  // namespace

// Drops the opponent pointer without deleting it, so a manager that still owns one must be freed
// or moved away first.
void strat_InitOperationManager() {
  OperationManager& m = M();
  ResetFields(m);
  m.nodes.reset();
  m.opponent = nullptr;
}

void strat_FreeOperationManager() { FreeManager(M()); }

OperationManagerStash::~OperationManagerStash() {
  if (held) FreeManager(manager);
}

void strat_StashOperationManager(OperationManagerStash& stash) {
  // A stash holds one manager at a time; an earlier one is freed before it is overwritten.
  if (stash.held) FreeManager(stash.manager);
  stash.manager = std::move(M());
  // Moving copies a plain pointer and leaves the source as it was. Without this line both managers
  // would own the same opponent and it would be deleted twice.
  M().opponent = nullptr;
  strat_InitOperationManager();
  // The day tables live outside the manager, so they are copied separately. The current tables
  // keep their values until something regenerates or loads them.
  std::memcpy(stash.resupply, ResupplyCapacityTable, sizeof stash.resupply);
  std::memcpy(stash.airSupport, AirSupportCapacityTable, sizeof stash.airSupport);
  std::memcpy(stash.weather, WeatherTable, sizeof stash.weather);
  stash.rainRun = g_rainRun;
  stash.seed = rnd_GetSeed();
  stash.held = true;
}

void strat_RestoreOperationManager(OperationManagerStash& stash) {
  if (!stash.held) return;
  // Whatever was built or half loaded since the stash was filled goes first, so its opponent and
  // nodes do not leak.
  FreeManager(M());
  M() = std::move(stash.manager);
  // Ownership is back with the current manager. Clearing this pointer and the held flag keeps the
  // stash's destructor from freeing it.
  stash.manager.opponent = nullptr;
  stash.held = false;
  std::memcpy(ResupplyCapacityTable, stash.resupply, sizeof stash.resupply);
  std::memcpy(AirSupportCapacityTable, stash.airSupport, sizeof stash.airSupport);
  std::memcpy(WeatherTable, stash.weather, sizeof stash.weather);
  g_rainRun = stash.rainRun;
  rnd_SetSeed(stash.seed);
}

void strat_ResetWeatherRun() { g_rainRun = 0; }

// Mode 0 copies the fixed table, 1 draws each day from the day before, 2 sets every day to 0. Any
// other mode leaves the table as it is.
void strat_GenerateWeather(int32_t mode) {
  if (mode == 0) {
    std::copy(kFixedWeather, kFixedWeather + kStratDays, WeatherTable);
  } else if (mode == 1) {
    WeatherTable[0] = rnd_Next() % 4;
    for (int d = 1; d < kStratDays; ++d) {
      // Drawn even on days when the rain simply holds, so the number of draws does not depend on
      // the weather.
      int32_t n = rnd_Next() % 100;
      switch (WeatherTable[d - 1]) {
        case 0:
          // Raises the chance that 0 continues: a roll of 58 becomes 64 and stays 0, while after
          // rain ends the same 58 would mean 3.
          n += 6;
          break;
        case 1:
          n -= 5;
          break;
        case 2:
          n -= 3;
          break;
        default:
          // Rain on day 0 with the counter at 0 forces rain on days 1, 2 and 3. On day 4 the
          // counter is 3, so it is reset and the plain roll decides, which can still bring rain
          // again.
          if (g_rainRun++ < 3) {
            WeatherTable[d] = 3;
            continue;
          }
          g_rainRun = 0;
          break;
      }
      // Up to 24 gives 1, 25 to 50 gives 2, 51 to 63 gives rain and 64 upward gives 0. The shifts
      // above can push the roll below 0 or past 99, and the open ends absorb that.
      WeatherTable[d] = n <= 24 ? 1 : n <= 50 ? 2 : n >= 64 ? 0 : 3;
    }
  } else if (mode == 2) {
    std::fill(WeatherTable, WeatherTable + kStratDays, 0);
  }
}

// Apart from mode 0 it reads WeatherTable, so strat_GenerateWeather has to run first.
void strat_GenerateSupport(int32_t mode) {
  for (auto& row : ResupplyCapacityTable) std::fill(row, row + kStratDays, 0);
  if (mode == 0) {
    std::copy(kFixedAirSupport, kFixedAirSupport + kStratDays, AirSupportCapacityTable[0]);
    std::fill(AirSupportCapacityTable[1], AirSupportCapacityTable[1] + kStratDays, 0);
    return;
  }
  for (int s = 0; s < 2; ++s)
    for (int d = 0; d < kStratDays; ++d) {
      const int32_t w = WeatherTable[d];
      if (w < 0 || w > 2) {  // rain (and any state outside the table) keeps the aircraft down
        AirSupportCapacityTable[s][d] = 0;
        continue;
      }
      const int32_t base = kAirBase[s][w][0], range = kAirBase[s][w][1];
      // Gives base up to base + range - 1: side 0 in weather 0 gets 1 to 5 and side 1 in weather 2
      // gets 0. A range of 1 still uses up a random number.
      AirSupportCapacityTable[s][d] = base + (range < 1 ? 0 : rnd_Next() % range);
    }
}

// Works in place on the remaining capacities, so it must run once per reset; a second call would
// scale the scaled values again.
void strat_ScaleDayCapacities(const OperationDef& def) {
  for (int s = 0; s < 2; ++s) {
    SideOrders& o = M().side[s];
    const int32_t n = int32_t(def.entries[s].size());
    // Side 1 has no heavy barrage, so its -1 is left unscaled.
    const int kinds = s == 0 ? 4 : 3;
    for (int k = 0; k < kinds; ++k) o.remaining[k] = Scaled(o.remaining[k], n);
    const int32_t mode = def.supportMode[s];
    // Modes 1 and 2 both remove air support and the heavy barrage; mode 2 removes the ordinary
    // barrage as well.
    if (mode == 1 || mode == 2) {
      o.remaining[kOrderAirSupport] = 0;
      if (s == 0) o.remaining[kOrderHeavyBarrage] = 0;
    }
    if (mode == 2) o.remaining[kOrderBarrage] = 0;
  }
}

namespace {
// The day's capacities, scaled by the operation of record (none: unscaled).
void ResetDayOrdersFor(const GameRecord* record) {
  OperationManager& m = M();
  for (SideOrders& s : m.side) {
    for (auto& l : s.list)
      for (int32_t& g : l) g = -1;
    for (int32_t& c : s.remaining) c = -1;
    for (int32_t& c : s.dayCopy) c = -1;
  }
  const int32_t d = m.day;
  if (!DayInRange(d)) return;  // past the operation's last day: no capacity
  for (int s = 0; s < 2; ++s) {
    SideOrders& o = m.side[s];
    o.remaining[kOrderResupply] = ResupplyCapacityTable[s][d];
    o.remaining[kOrderAirSupport] = AirSupportCapacityTable[s][d];
    o.remaining[kOrderBarrage] = BarrageCapacityTable[s][d];
    if (s == 0) o.remaining[kOrderHeavyBarrage] = HeavyBarrageCapacityTable[d];
  }
  if (record) strat_ScaleDayCapacities(record->op);
  for (int s = 0; s < 2; ++s) {
    SideOrders& o = m.side[s];
    // Copied after scaling, so these hold what the side could really order this day. Resupply has
    // no copy.
    o.dayCopy[0] = o.remaining[kOrderAirSupport];
    o.dayCopy[1] = o.remaining[kOrderBarrage];
    o.dayCopy[2] = s == 0 ? o.remaining[kOrderHeavyBarrage] : -1;
  }
}
}  // namespace

void strat_ResetDayOrders() { ResetDayOrdersFor(g_game.record.get()); }

int32_t strat_BuildOperationManager(GameRecord* record) {
  OperationManager& m = M();
  FreeNodeList(m);
  ResetFields(m);
  // Has to be set before the day's capacities are looked up. It is also the day a loaded block
  // applies to, as the block does not store it.
  m.day = record ? record->op.startDay + record->settings.daysPlayed : 0;
  if (!record) return 1;
  StrategicMapNode* last = nullptr;
  for (int slot = 0; slot < kMapSlots; ++slot) {
    // 255 marks a map the operation does not use, so it gets no node.
    if (record->op.mapState[slot] == 255) continue;
    auto node = std::make_unique<StrategicMapNode>();
    strat_InitNode(*node, uint8_t(slot));
    StrategicMapNode* raw = node.get();
    // Only next owns; prev is a plain back pointer. The raw pointer is taken before the move
    // because the unique_ptr is empty afterwards.
    raw->prev = last;
    if (last)
      last->next = std::move(node);
    else
      m.nodes = std::move(node);
    last = raw;
  }
  // A second pass, because setting up a node links it to its neighbours, which must already be in
  // the list.
  for (StrategicMapNode* n = m.nodes.get(); n; n = n->next.get())
    if (!strat_SetUpNode(*n, *record)) return 0;
  strat_GenerateWeather(record->op.weatherMode);
  strat_GenerateSupport(record->op.weatherMode);
  FreeOpponent(m.opponent);
  m.opponent = nullptr;
  const GameSetup* setup = Setup();
  // A network game has a human on the other side, so only other games get an opponent, playing the
  // side that is not local.
  if (!setup || setup->network != 1) m.opponent = CreateOpponent(uint8_t(1 - LocalSide()));
  // The operation built is the one whose capacities are scaled.
  if (g_game.record) ResetDayOrdersFor(record);
  return 1;
}

int32_t strat_CanOrderAirSupport(int32_t g) { return CanOrder(g, kOrderAirSupport, kStratErrAirListed); }
int32_t strat_CanOrderBarrage(int32_t g) { return CanOrder(g, kOrderBarrage, kStratErrBarrageListed); }
int32_t strat_CanOrderHeavyBarrage(int32_t g) {
  if (SideOf(g) == 1) {
    M().error = kStratErrHeavyRefused;
    return 0;
  }
  return CanOrder(g, kOrderHeavyBarrage, kStratErrHeavyListed);
}

int32_t strat_OrderResupply(int32_t g) { return AddOrder(g, kOrderResupply, kStratErrResupplyListed); }
int32_t strat_OrderAirSupport(int32_t g) { return AddOrder(g, kOrderAirSupport, kStratErrAirListed); }
int32_t strat_OrderBarrage(int32_t g) { return AddOrder(g, kOrderBarrage, kStratErrBarrageListed); }

int32_t strat_OrderHeavyBarrage(int32_t g, int32_t map) {
  const int32_t s = SideOf(g);
  if (s < 0) return 0;
  if (s == 1) {
    M().error = kStratErrHeavyRefused;
    return 0;
  }
  // The group's actual position wins over the map passed in, which counts only while the group is
  // not on the strategic map.
  if (const StrategicMapNode* n = strat_FindGroupNode(M().nodes.get(), g)) map = n->mapIndex;
  if (!game_IsHeavySupportMap(map)) {
    M().error = kStratErrHeavyRefused;
    return 0;
  }
  return AddOrder(g, kOrderHeavyBarrage, kStratErrHeavyListed);
}

void strat_CancelGroupAction1(int32_t g) { CancelOrder(g, kOrderAirSupport); }
void strat_CancelGroupAction2(int32_t g) { CancelOrder(g, kOrderBarrage); }
void strat_CancelGroupAction3(int32_t g) {
  if (SideOf(g) == 0) CancelOrder(g, kOrderHeavyBarrage);
}

int32_t strat_OrderMove(int32_t g, int32_t target) {
  OperationManager& m = M();
  m.error = kStratErrNone;
  if (strat_MoveOrder(m.nodes.get(), g, target)) {
    // A group with a move ordered has used its action; strat_CancelMove gives it back. The bound
    // protects the fixed array of 54 flags.
    if (g >= 0 && g < kCanActFlags) m.canAct[g] = 0;
  } else {
    m.error = g_stratMoveError;
  }
  return m.error == kStratErrNone;
}

void strat_CancelMove(int32_t g) {
  strat_CancelNodeMove(M().nodes.get(), g);
  if (g >= 0 && g < kCanActFlags) M().canAct[g] = 1;
}

int32_t strat_RemoveBattleGroup(int32_t g, int32_t flag, GameRecord* record) {
  OperationManager& m = M();
  m.error = kStratErrNone;
  // Read before the removal, while the group's record has not yet been touched by it.
  const int32_t s = SideOf(g);
  if (strat_RemoveFromMap(m.nodes.get(), g, flag, record)) {
    if (s >= 0) --m.arrivals[s];
    return 1;
  }
  m.error = g_stratMoveError;
  return 0;
}

int32_t strat_DayWeather(int32_t day) {
  if (day == -1) day = M().day;
  return DayInRange(day) ? WeatherTable[day] : 0;
}

// Considers each entry due by the day whose group is not yet on the map, so a group that found no
// place is tried again on later days. With out set it only reports and changes no node or group.
int32_t strat_PlaceArrivals(int32_t side, int32_t day, int32_t* out) {
  GameRecord* r = g_game.record.get();
  if (!r || side < 0 || side > 1) return 0;
  OperationManager& m = M();
  struct Candidate {
    const BattleGroupEntry* entry;
    int32_t group;
    int32_t strength;
  };
  Candidate list[kMaxEntriesPerSide];
  int count = 0;
  for (const BattleGroupEntry& e : r->op.entries[side]) {
    if (e.day > day) continue;
    const int32_t g = bg_FindByType(*r, e.typeRow);
    if (g < 0 || strat_FindGroupNode(m.nodes.get(), g)) continue;
    if (count == kMaxEntriesPerSide) break;  // the operation file never holds more of one side
    list[count++] = {&e, g, bg_TypeStrength(e.typeRow)};
  }
  // Higher strength chooses first, so when two groups want the same map the weaker one is
  // diverted.
  std::sort(list, list + count, [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
  int32_t placed = 0;
  for (int c = 0; c < count; ++c) {
    const BattleGroupEntry& e = *list[c].entry;
    const int32_t g = list[c].group;
    const bool onTime = e.day == day;
    const bool noAlternate = e.otherSlot == 255;
    // A group on its due day uses its own map. A late one uses the alternate, or falls back to its
    // own map when there is none, and then only as the point to measure distances from.
    const uint8_t target = onTime || noAlternate ? e.mapSlot : e.otherSlot;
    StrategicMapNode* node = strat_FindNodeByMap(m.nodes.get(), target);
    if (!node) continue;  // a map the operation does not use gives the group no way in
    // The map is taken by the side's own group, or the group is late without an alternate: it goes
    // to the nearest free base of its side instead. On equal distance the earlier node in the list
    // wins.
    if (node->group[side] != -1 || (!onTime && noAlternate)) {
      StrategicMapNode* best = nullptr;
      int32_t bestDistance = 0;
      for (StrategicMapNode* n = m.nodes.get(); n; n = n->next.get()) {
        if (n->supply != side || n->group[side] != -1) continue;
        const int32_t d = strat_Distance(*node, n->mapIndex);
        if (!best || d < bestDistance) best = n, bestDistance = d;
      }
      if (!best) continue;
      node = best;
    }
    if (out) {
      // The preview shows only groups due exactly this day; late ones are left out and not
      // counted.
      if (onTime && node->mapIndex < kMapSlots) {
        out[node->mapIndex] = g;
        ++placed;
      }
      continue;
    }
    BattleGroup* bg = strat_Group(g);
    // A group that cannot be requisitioned is skipped before the node is changed, so the place
    // stays free for the next candidate.
    if (!bg || !bg_Requisition(*bg, *r)) continue;
    node->group[side] = g;
    // The group may act at once only where its side alone owns the map; on a mixed, enemy or
    // unowned map it has to wait.
    if (g < kCanActFlags) m.canAct[g] = node->owner == side ? 1 : 0;
    if (node->owner == 1 - side) node->cameFrom[side] = kFromOffMap;
    if (!onTime && node->inSupply[side]) bg_SetLevels(*bg, 3, 3);
    ++placed;
  }
  return placed;
}

void strat_ArrivalsOfDay(int32_t day, int32_t* out) {
  std::fill(out, out + kMapSlots, -1);
  // Past the last day the list stays all -1. Negative days are not stopped here, but match no
  // entry that is due later.
  if (day >= kStratDays) return;
  const uint8_t local = LocalSide();
  strat_PlaceArrivals(local, day, out);
  const GameSetup* setup = Setup();
  if (setup && setup->ruleFlags[kRuleSeeEnemy0 + local]) strat_PlaceArrivals(1 - local, day, out);
}

namespace {
// Each kind takes eight 32-bit values, the capacity and seven slots, so side 0 writes 32 values
// and side 1, without the heavy barrage, 24. ReadSideBlock must keep the same order of kinds.
void SideBlock(const SideOrders& o, bool heavy, le::Writer& w) {
  const int kinds[] = {kOrderAirSupport, kOrderBarrage, kOrderHeavyBarrage, kOrderResupply};
  for (int k : kinds) {
    if (k == kOrderHeavyBarrage && !heavy) continue;
    w.I32(o.remaining[k]);
    for (int32_t g : o.list[k]) w.I32(g);
  }
}
void ReadSideBlock(SideOrders& o, bool heavy, le::Reader& in) {
  const int kinds[] = {kOrderAirSupport, kOrderBarrage, kOrderHeavyBarrage, kOrderResupply};
  for (int k : kinds) {
    if (k == kOrderHeavyBarrage && !heavy) continue;
    o.remaining[k] = in.I32();
    for (int32_t& g : o.list[k]) g = in.I32();
  }
}

int32_t CheckedMapSlot(int32_t v) { return v >= 0 && v < kMapSlots ? v : -1; }
}  // namespace

int32_t strat_SaveManager(le::Writer& w) {
  const OperationManager& m = M();
  SideBlock(m.side[0], true, w);
  SideBlock(m.side[1], false, w);
  // Past the last day column 0 is written instead, so the block keeps its size and the reader
  // stays in step.
  const int32_t d = DayInRange(m.day) ? m.day : 0;
  w.I32(AirSupportCapacityTable[0][d]);
  w.I32(AirSupportCapacityTable[1][d]);
  w.I32(ResupplyCapacityTable[0][d]);
  w.I32(ResupplyCapacityTable[1][d]);
  w.I32(m.arrivals[0]);
  w.I32(m.arrivals[1]);
  for (int32_t v : m.fought) w.I32(v);
  w.I32(m.phase);
  w.U8(m.newTurn);
  w.Bytes(m.canAct, sizeof m.canAct);
  w.U8(m.reconDone);
  for (const auto& l : m.report)
    for (int32_t g : l) w.I32(g);
  for (int32_t v : m.pending) w.I32(v);
  for (int32_t v : WeatherTable) w.I32(v);
  w.U8(m.battleMap);
  strat_SaveNodes(m.nodes.get(), w);
  // Written only when there is an opponent, so the loading manager must have been built with one
  // in the same cases.
  if (m.opponent) strat_SaveOpponent(*m.opponent, w);
  return 1;
}

// Fills a manager whose day, nodes and opponent are already in place. A return of 0 can leave it
// partly overwritten, which is why a stash is kept by callers that need the old state.
int32_t strat_LoadManager(le::Reader& in, const GameRecord* record) {
  OperationManager& m = M();
  auto CheckedGroup = [record](int32_t g) { return strat_Group(g, record) ? g : -1; };
  ReadSideBlock(m.side[0], true, in);
  ReadSideBlock(m.side[1], false, in);
  // Indexes that do not name a group of the record become free slots, so later lookups never meet
  // them.
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 4; ++k)
      for (int32_t& g : m.side[s].list[k]) g = CheckedGroup(g);
  int32_t day[4];
  for (int32_t& v : day) v = in.I32();
  // The four values are read in any case to keep the position in the block, and dropped when the
  // day has no column.
  if (DayInRange(m.day)) {
    AirSupportCapacityTable[0][m.day] = day[0];
    AirSupportCapacityTable[1][m.day] = day[1];
    ResupplyCapacityTable[0][m.day] = day[2];
    ResupplyCapacityTable[1][m.day] = day[3];
  }
  m.arrivals[0] = in.I32();
  m.arrivals[1] = in.I32();
  for (int32_t& v : m.fought) v = CheckedMapSlot(in.I32());
  m.phase = in.I32();
  m.newTurn = in.U8();
  in.Bytes(m.canAct, sizeof m.canAct);
  m.reconDone = in.U8();
  for (auto& l : m.report)
    for (int32_t& g : l) g = CheckedGroup(in.I32());
  for (int32_t& v : m.pending) v = CheckedMapSlot(in.I32());
  for (int32_t& v : WeatherTable) {
    v = in.I32();
    // An unknown state becomes 0, so the table holds only 0 to 3 after loading.
    if (v < 0 || v > 3) v = 0;
  }
  m.battleMap = in.U8();
  if (m.battleMap >= kMapSlots) m.battleMap = 255;
  if (!strat_LoadNodes(m.nodes.get(), in, record) || !in.Ok()) return 0;
  if (m.opponent) strat_LoadOpponent(*m.opponent, in);
  // Not part of the block, so it is counted again from the pending maps that passed the check.
  m.pendingCount = int32_t(std::count_if(m.pending, m.pending + kMapSlots, [](int32_t v) { return v != -1; }));
  const GameSetup* setup = Setup();
  // Outside network games a saved battle map is read but not kept.
  if (!setup || setup->network != 1) m.battleMap = 255;
  return 1;
}

// Passes when both sides have a base or supply source and every map in use can be reached from the
// first node. A single map passes without either test, and an empty list fails as having no base.
int32_t strat_CheckOperation() {
  OperationManager& m = M();
  bool has[2] = {false, false};
  bool used[kMapSlots] = {};
  int nodes = 0;
  for (const StrategicMapNode* n = m.nodes.get(); n; n = n->next.get()) {
    ++nodes;
    if (n->supply == 0 || n->supply == 3) has[0] = true;
    if (n->supply == 1 || n->supply == 4) has[1] = true;
    if (n->mapIndex < kMapSlots) used[n->mapIndex] = true;
  }
  if (has[0] && has[1] && nodes > 1) {
    for (int map = 0; map < kMapSlots; ++map)
      if (used[map] && !strat_Reachable(*m.nodes, map)) {
        m.error = kStratErrUnreachable;
        return 0;
      }
    return 1;
  }
  if (nodes == 1) return 1;
  m.error = kStratErrNoBase;
  return 0;
}
