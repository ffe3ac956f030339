// Force pools: the pool-type database "FPools.kdb", the pools in play, refills, requisition and returns.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/bytes.h"
#include "data/game_types.h"
#include "data/kdb.h"

inline constexpr int kPoolLevels = 5;  // strength levels 0..4
inline constexpr int kPoolDays = 25;   // operation days 0..24
inline constexpr size_t kForcePoolRowSize = 424;
inline constexpr int32_t kMaxPoolRows = 100000;
// Largest pool count "FPools.kdb" may give: each pool type holds a 5 x 25 x 20 table (about 20 KB), so a
// damaged count is refused before the table is allocated.
inline constexpr int32_t kMaxPoolTypes = 1000;
inline constexpr int kSubstituteClasses = 30;
inline constexpr const char* kForcePoolsFile = "FPools.kdb";

// One entry of a pool type's table.
struct ForcePoolTypeSlot {
  int16_t teamType = -1;  // -1 empty
  int32_t count = 0;
};

// One row of "FPools.kdb": the slots of one pool at one strength level on one day.
struct ForcePoolRow {
  int32_t pool = 0;                     // +0 pool index 0..P-1
  char name[52] = {};                   // +4 51 bytes
  uint8_t side = 0;                     // +55
  int32_t day = 0;                      // +56 0..24
  int32_t level = 0;                    // +60 0..4
  ForcePoolTypeSlot slots[kPoolSlots];  // +64 8 bytes each
};

template <class IO, class T>
void fp_RowFields(const IO& io, T& r) {
  static_assert(64 + 8 * kPoolSlots + 200 == kForcePoolRowSize);
  io.I32(0, r.pool);
  io.Text(4, r.name);
  io.U8(55, r.side);
  io.I32(56, r.day);
  io.I32(60, r.level);
  for (int i = 0; i < kPoolSlots; ++i) {
    io.I16(64 + 8 * i, r.slots[i].teamType);
    io.I32(68 + 8 * i, r.slots[i].count);
  }
}

// A pool type: what one pool offers at each strength level on each day.
struct ForcePoolType {
  int32_t id = -1;
  char name[52] = {};
  uint8_t side = 255;
  ForcePoolTypeSlot table[kPoolLevels][kPoolDays][kPoolSlots];
};

// The pool-type table (filled once at start-up).
extern std::vector<ForcePoolType> g_forcePoolTypes;

KdbLayout fp_PoolLayout();
// Builds the pool-type table from a decoded container (P pool types, rows applied in file order;
// rows naming a pool, level or day outside the table are skipped).
void fp_BuildPoolTypes(const KdbFile& file, std::vector<ForcePoolType>& out);
// Reads "FPools.kdb" from the database folder; a damaged file is fatal (28465 and the path).
bool fp_LoadForcePoolTypes();
void fp_FreeForcePoolTypes();

using ForcePoolList = std::vector<std::unique_ptr<ForcePool>>;

void fp_InitList(ForcePoolList& list);
void fp_FreeForcePoolList(ForcePoolList& list);
// Duplicates every pool; a slot without a team type gets count 0.
void fp_CopyList(ForcePoolList& target, const ForcePoolList& source);
// Appends a pool of that type: id = its position, 20 empty slots, capacity 0.
void fp_AddPool(ForcePoolList& list, int32_t poolType);
bool fp_HasPoolOfType(const ForcePoolList& list, int32_t poolType);
int32_t fp_FindPoolOfType(const ForcePoolList& list, int32_t poolType);  // list index or -1

// Available counts replaced from the pool type's table at (level 0..4, day 0..24), then the capacity.
bool fp_RefillForcePool(ForcePool& pool, int32_t level, int32_t day);
// Refills every pool whose type belongs to the side.
bool fp_RefillSidePools(ForcePoolList& list, uint8_t side, int32_t level, int32_t day);
// Sum of the (scaled) counts of the table's slots at (level, day); 0 outside the table.
int32_t fp_Capacity(int32_t poolType, int32_t level, int32_t day);
int32_t fp_FillPercent(const ForcePool& pool);  // 0..100
// Counts of operations (game kinds 2 and 3 of the current record) are two thirds, rounded up.
int32_t fp_ScaledCount(int32_t count);

// The classes that may stand in for a wanted class, best first; unused entries -1.
std::array<int32_t, kSubstituteClasses> fp_SubstituteClasses(int32_t teamClass);
// The most valuable available team of the class (else of a substitute class): its type, or -1.
int16_t fp_Requisition(ForcePool& pool, int32_t teamClass);
// One more of that team type in the first slot holding it; false when no slot holds it.
bool fp_Return(ForcePool& pool, int16_t teamType);

// The saved form: count, then each pool (id, type, (slot, team type, count) pairs, -1, capacity).
bool fp_SaveList(const ForcePoolList& list, le::Writer& out);
// Reads the saved form; saves up to version 19990813 carry no capacity, which is then computed for the
// local side's strength on the current record's day. Slot numbers outside 0..19 are skipped. False when
// the bytes end early or the count is negative.
bool fp_LoadList(ForcePoolList& list, le::Reader& in, int32_t version);
