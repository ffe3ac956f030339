// Force pools: pool types from "FPools.kdb", pools in play, refills, requisition, returns, saved form.
#include "data/fpool.h"

#include <algorithm>

#include "data/db.h"
#include "data/game.h"
#include "data/report.h"
#include "data/setup.h"

// Keeps the force pool types read from the database and works on the pools in play. A type is a
// table of team slots by level and day; a refill copies one cell of it into a pool, requisition
// takes teams out by class, and a return puts them back. Type lookups go through g_forcePoolTypes,
// so the types must be loaded before pools can be refilled, and team classes and values come from
// g_units. Saving and loading must agree byte for byte on the stored form.
std::vector<ForcePoolType> g_forcePoolTypes;

namespace {

// Guards each access to a type's table; a pool type, level or day out of range makes callers treat
// the cell as absent.
bool InTable(int32_t poolType, int32_t level, int32_t day) {
  return poolType >= 0 && poolType < int32_t(g_forcePoolTypes.size()) && level >= 0 && level < kPoolLevels &&
         day >= 0 && day < kPoolDays;
}

// An unknown pool type gives 255, which is neither side, so BestSlot finds no team type for such a
// pool.
uint8_t PoolSide(const ForcePool& pool) {
  return pool.poolType >= 0 && pool.poolType < int32_t(g_forcePoolTypes.size())
             ? g_forcePoolTypes[size_t(pool.poolType)].side
             : 255;
}

// The slot whose team type (of the pool's side) is accepted by `wanted` and has the greatest value above 0;
// the first of equal values wins. -1 when none.
template <class Wanted>
int BestSlot(const ForcePool& pool, Wanted wanted) {
  const uint8_t side = PoolSide(pool);
  int best = -1;
  int16_t bestValue = 0;
  for (int i = 0; i < kPoolSlots; ++i) {
    const ForcePoolSlot& s = pool.slots[i];
    if (s.teamType == -1 || s.count <= 0) continue;
    const TeamType* t = side <= 1 ? g_units.Team(side, s.teamType) : nullptr;
    // Needing a strictly greater value keeps the first of equals: with values 30, 40, 40 the
    // second slot wins.
    if (!t || !wanted(t->teamClass) || t->value <= 0 || t->value <= bestValue) continue;
    best = i;
    bestValue = t->value;
  }
  return best;
}

}  // namespace

KdbLayout fp_PoolLayout() {
  return KdbLayout{KdbCount::PoolAndRows, kForcePoolRowSize, 0, kMaxPoolRows, kMaxPoolTypes};
}

void fp_BuildPoolTypes(const KdbFile& f, std::vector<ForcePoolType>& out) {
  // A negative pool count is treated as 0; the table is then empty and the range test below drops
  // each row.
  out.assign(size_t(std::max(f.poolCount, 0)), ForcePoolType{});
  for (int32_t i = 0; i < f.count; ++i) {
    ForcePoolRow row;
    le::FieldIn in{f.records.data() + size_t(i) * kForcePoolRowSize, kForcePoolRowSize};
    fp_RowFields(in, row);
    if (row.pool < 0 || row.pool >= int32_t(out.size()) || row.level < 0 || row.level >= kPoolLevels || row.day < 0 ||
        row.day >= kPoolDays)
      continue;
    ForcePoolType& t = out[size_t(row.pool)];
    // An id of -1 marks a type that no row has reached yet; its first valid row supplies the name
    // and side, and later rows add only slots.
    if (t.id == -1) {
      t.id = row.pool;
      std::copy(std::begin(row.name), std::end(row.name), t.name);
      t.side = row.side;
    }
    // Empty slots are not copied, so several rows for the same level and day merge, a later row
    // replacing only the slots it fills.
    for (int k = 0; k < kPoolSlots; ++k)
      if (row.slots[k].teamType != -1) t.table[row.level][row.day][k] = row.slots[k];
  }
}

bool fp_LoadForcePoolTypes() {
  KdbFile f;
  if (kdb_LoadFile(data_DatabasePath(kForcePoolsFile), fp_PoolLayout(), f) != 1) return false;
  fp_BuildPoolTypes(f, g_forcePoolTypes);
  return true;
}

void fp_FreeForcePoolTypes() { g_forcePoolTypes = {}; }

void fp_InitList(ForcePoolList& list) { list.clear(); }

void fp_FreeForcePoolList(ForcePoolList& list) {
  // Slots are reset before the pools are destroyed along with their owning pointers.
  for (auto& p : list)
    for (auto& s : p->slots) s = ForcePoolSlot{};
  list.clear();
}

void fp_CopyList(ForcePoolList& target, const ForcePoolList& source) {
  // Copying a list onto itself has nothing to do.
  if (&target == &source) return;
  ForcePoolList copy;
  for (const auto& p : source) {
    // The list owns its pools, so each one is duplicated; the target is replaced only once the
    // copy is complete. Empty slots also get a count of 0 in the copy.
    auto q = std::make_unique<ForcePool>(*p);
    for (auto& s : q->slots)
      if (s.teamType == -1) s.count = 0;
    copy.push_back(std::move(q));
  }
  target = std::move(copy);
}

void fp_AddPool(ForcePoolList& list, int32_t poolType) {
  auto p = std::make_unique<ForcePool>();
  // The id is the pool's position at the time it is added. Slots and capacity stay unfilled until
  // fp_RefillForcePool.
  p->id = int32_t(list.size());
  p->poolType = poolType;
  p->capacity = 0;
  list.push_back(std::move(p));
}

int32_t fp_FindPoolOfType(const ForcePoolList& list, int32_t poolType) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->poolType == poolType) return int32_t(i);
  return -1;
}

bool fp_HasPoolOfType(const ForcePoolList& list, int32_t poolType) { return fp_FindPoolOfType(list, poolType) != -1; }

int32_t fp_ScaledCount(int32_t c) {
  const GameRecord* r = game_Current();
  // Operations and campaigns get two thirds of the count, rounded up: 1 stays 1, 3 becomes 2, 5
  // becomes 4, and 0 stays 0.
  if (r && (r->op.gameKind == kGameOperation || r->op.gameKind == kGameCampaign)) return (2 * c + 2) / 3;
  return c;
}

int32_t fp_Capacity(int32_t poolType, int32_t level, int32_t day) {
  if (!InTable(poolType, level, day)) return 0;
  int32_t sum = 0;
  // Each slot is scaled before adding, as in a refill, so the sum matches the refilled counts.
  // Three slots of 1 give 3, whereas scaling their total would give 2.
  for (const ForcePoolTypeSlot& e : g_forcePoolTypes[size_t(poolType)].table[level][day])
    if (e.teamType != -1) sum += fp_ScaledCount(e.count);
  return sum;
}

bool fp_RefillForcePool(ForcePool& pool, int32_t level, int32_t day) {
  // For a cell outside the table the slots stay as they are, but the capacity below still becomes
  // 0.
  if (InTable(pool.poolType, level, day)) {
    const auto& row = g_forcePoolTypes[size_t(pool.poolType)].table[level][day];
    for (int i = 0; i < kPoolSlots; ++i) {
      ForcePoolSlot& s = pool.slots[i];
      const ForcePoolTypeSlot& e = row[i];
      if (e.teamType == -1) {
        if (s.teamType != -1) s = ForcePoolSlot{};
      } else {
        // The count is set, not added to, so teams left over from before do not pile up.
        s.teamType = e.teamType;
        s.count = fp_ScaledCount(e.count);
      }
    }
  }
  pool.capacity = fp_Capacity(pool.poolType, level, day);
  return true;
}

bool fp_RefillSidePools(ForcePoolList& list, uint8_t side, int32_t level, int32_t day) {
  for (auto& p : list)
    if (PoolSide(*p) == side) fp_RefillForcePool(*p, level, day);
  return true;
}

int32_t fp_FillPercent(const ForcePool& pool) {
  int32_t available = 0;
  for (const ForcePoolSlot& s : pool.slots)
    if (s.teamType != -1) available += s.count;
  // This test precedes the one for zero capacity, so a pool with teams but no capacity counts as
  // 100 and an empty one as 0. It also caps the result when returns exceed the capacity; otherwise
  // 7 of 9 gives 77.
  if (available > pool.capacity) return 100;
  if (pool.capacity == 0) return 0;
  return available * 100 / pool.capacity;
}

std::array<int32_t, kSubstituteClasses> fp_SubstituteClasses(int32_t cls) {
  // This general list has exactly as many entries as the result, so it can fill the array whatever
  // the class; the assertion keeps it so.
  static const int32_t generic[] = {7,  8,  9,  6,  11, 4,  5,  10, 12, 13, 14, 15, 16, 17, 18,
                                    19, 20, 21, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 23};
  static_assert(std::size(generic) == kSubstituteClasses);
  struct Head {
    int32_t cls;
    std::vector<int32_t> list;
  };
  static const Head heads[] = {{0, {1, 2}},
                               {1, {0, 2}},
                               {2, {0, 1}},
                               {7, {8, 9, 6, 11}},
                               {8, {7, 9, 6, 5}},
                               {9, {8, 7, 6, 5}},
                               {12, {38, 4, 5}},
                               {13, {14, 15, -1, 11}},
                               {14, {13, 15, 11}},
                               {15, {13, 14, 11}},
                               {16, {17, 18, 20, 21, 11}},
                               {17, {16, 18, 19, 21, 11}},
                               {18, {16, 17, 19, 20, 11}},
                               {19, {20, 21, 17, 18, 11}},
                               {20, {19, 21, 16, 18, 11}},
                               {21, {19, 20, 16, 17, 11}},
                               {26, {27, 28, 29, 30, 31, 32, 11}},
                               {27, {26, 28, 29, 30, 31, 32, 11}},
                               {28, {26, 27, 29, 30, 31, 32, 11}},
                               {29, {26, 27, 28, 30, 31, 32, 11}},
                               {30, {31, 32, 33, 34, 35, 36, 26, 27, 28, 29}},
                               {31, {30, 32, 33, 34, 35, 36, 26, 27, 28, 29}},
                               {32, {30, 31, 33, 34, 35, 36, 26, 27, 28, 29}},
                               {33, {34, 35, 36, 30, 31, 32, 11}},
                               {34, {33, 35, 36, 30, 31, 32, 11}},
                               {35, {33, 34, 36, 30, 31, 32, 11}},
                               {36, {33, 34, 35, 30, 31, 32, 11}},
                               {38, {12, 4, 5}}};
  std::array<int32_t, kSubstituteClasses> out;
  out.fill(-1);
  size_t n = 0;
  for (const Head& h : heads)
    if (h.cls == cls)
      for (int32_t c : h.list) out[n++] = c;
  // The general list fills the places left after the class's own list. Class 0 gives 1, 2, then 7,
  // 8, 9 and so on up to 35, leaving out 36 and 23. Entries may repeat, and the class itself may
  // appear.
  for (size_t g = 0; n < out.size(); ++g) out[n++] = generic[g];
  return out;
}

int16_t fp_Requisition(ForcePool& pool, int32_t cls) {
  // An exact class match wins over a substitute, even one of greater value.
  int slot = BestSlot(pool, [cls](int32_t c) { return c == cls; });
  if (slot == -1) {
    const auto subs = fp_SubstituteClasses(cls);
    slot =
        BestSlot(pool, [&subs](int32_t c) { return c != -1 && std::find(subs.begin(), subs.end(), c) != subs.end(); });
  }
  if (slot == -1) return -1;
  // The slot keeps its team type even when its count reaches 0, which lets fp_Return find it
  // again.
  pool.slots[slot].count -= 1;
  return pool.slots[slot].teamType;
}

bool fp_Return(ForcePool& pool, int16_t teamType) {
  if (teamType == -1) return false;
  for (ForcePoolSlot& s : pool.slots)
    if (s.teamType == teamType) {
      // There is no check against capacity; a type without a slot in this pool is refused with
      // false.
      s.count += 1;
      return true;
    }
  return false;
}

bool fp_SaveList(const ForcePoolList& list, le::Writer& w) {
  w.I32(int32_t(list.size()));
  for (const auto& p : list) {
    w.I32(p->id);
    w.I32(p->poolType);
    for (int k = 0; k < kPoolSlots; ++k) {
      // Only filled slots are written, each as 12 bytes: index, team type, two zero bytes, count.
      // The index is needed because gaps are not stored.
      if (p->slots[k].teamType == -1) continue;
      w.I32(k);
      w.I16(p->slots[k].teamType);
      w.Zeros(2);
      w.I32(p->slots[k].count);
    }
    // No slot has index -1, so it ends the slot list for fp_LoadList.
    w.I32(-1);
    w.I32(p->capacity);
  }
  return true;
}

bool fp_LoadList(ForcePoolList& list, le::Reader& in, int32_t version) {
  // The old content goes first, so after a failure the list holds only the pools read completely
  // up to then.
  fp_FreeForcePoolList(list);
  const int32_t count = in.I32();
  // A pool takes at least 12 bytes, so a count the bytes cannot hold is refused before anything grows.
  if (!in.Ok() || count < 0 || size_t(count) > in.Left() / 12) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto p = std::make_unique<ForcePool>();
    p->id = in.I32();
    p->poolType = in.I32();
    for (;;) {
      const int32_t k = in.I32();
      // Without this test inside the loop, running out of bytes might never produce the closing
      // -1.
      if (!in.Ok()) return false;
      if (k == -1) break;
      ForcePoolSlot s;
      s.teamType = in.I16();
      in.Skip(2);
      s.count = in.I32();
      // An entry with an index out of range is still read in full, which keeps the reader in step,
      // and then dropped.
      if (k >= 0 && k < kPoolSlots) p->slots[k] = s;
    }
    // Data up to kPoolCapacityVersion has no stored capacity, so it is worked out from the local
    // side's strength and the current day, with 0 standing in where the setup or game record is
    // absent.
    if (version > kPoolCapacityVersion) {
      p->capacity = in.I32();
    } else {
      const GameSetup* setup = game_Setup();
      const GameRecord* r = game_Current();
      const int32_t level = setup && setup->localSide <= 1 ? setup->strength[setup->localSide] : 0;
      const int32_t day = r ? r->settings.daysPlayed + r->op.startDay : 0;
      p->capacity = fp_Capacity(p->poolType, level, day);
    }
    if (!in.Ok()) return false;
    list.push_back(std::move(p));
  }
  return true;
}
