// Weapon ranges and ammunition.
#include "sim/wpn.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "data/db.h"
#include "data/instance_types.h"

namespace {

// Derives a range table from each weapon type and answers from it what a weapon is worth at a
// given range, blast distance or target class. Functions that take a weapon type go through
// WithTable to wpn_RangeTable, which builds or reuses the cached table, and then call the overload
// of the same name that does the arithmetic. Nearly all values depend on first finding the range
// band for the ammunition kind. The cache compares source fields on each lookup, unless a memo is
// open and the table has already been checked in it.
bool ValidKind(int32_t k) { return k >= 0 && k < kAmmoKinds; }

// Hand-to-hand weapons take their values as stored; other classes blend between neighbouring
// bands.
bool Interpolates(const WeaponRangeTable& w) { return w.weaponClass != kWeapHandToHand; }

// First band whose upper limit is not below the range; -1 out of range.
int32_t BandOf(const WeaponRangeTable& w, int32_t k, int32_t range) {
  // Limits are inclusive and must rise from band to band for this search to work: with 50, 100 and
  // 200, a range of 100 is in band 1 and 101 in band 2.
  for (int32_t b = 0; b < kWeaponBands; ++b)
    if (range <= w.bandLimit[b][k]) return b;
  return -1;
}

// The usability tests shared by the band and fall-off values: the band, or -1.
int32_t UsableBand(const WeaponRangeTable& w, int32_t k, int32_t range) {
  if (!ValidKind(k) || w.targetCode[k] == -1) return -1;
  const int32_t b = BandOf(w, k, range);
  // Tables built here have a minimum range of 0, so this still turns away negative ranges.
  if (b < 0 || range < w.minimumRange[k]) return -1;
  return b;
}

// An unknown weapon type has no table and gives the fallback, whose type is taken from the
// callable's own result.
template <class F>
auto WithTable(int32_t weaponType, F f, decltype(f(WeaponRangeTable{})) fallback) {
  const WeaponRangeTable* t = wpn_RangeTable(weaponType);
  return t ? f(*t) : fallback;
}

}  // namespace

int32_t wpn_FireSound(int32_t weaponType) {
  const WeaponType* w = g_units.Weapon(weaponType);
  return w ? w->fireSound : -1;
}

namespace {

void BuildRangeTable(int32_t weaponType, const WeaponType& w, WeaponRangeTable& t) {
  t = WeaponRangeTable{};
  t.index = int16_t(weaponType);
  t.weaponClass = w.weaponClass;
  t.classValue = w.antiVehicle;
  t.fireFlags = w.flags;
  t.flags = w.flags;
  for (int i = 0; i < 3; ++i) t.timing[i] = w.time[i];
  t.countA = w.clipSize;
  t.countB = w.roundsPerBurst;
  for (int k = 0; k < kAmmoKinds; ++k) {
    // One positive band limit is enough to make the ammunition kind usable.
    bool any = false;
    for (int b = 0; b < kWeaponBands; ++b) {
      t.bandLimit[b][k] = w.bandLimit[b][k];
      t.bandValue[b][k] = w.bandValue[b][k];
      any = any || w.bandLimit[b][k] > 0;
    }
    // The stored record keeps per kind its fire mode (0 direct, 1 indirect) and the blast value of
    // the first quarter; it has no minimum ranges or later blast quarters. A kind without a range
    // table has no ammunition, its base value is its first band's, and its blast falls off by
    // quarters of the first quarter's value.
    t.targetCode[k] = !any ? -1 : w.blastClass[k] == 1 ? 1 : 0;
    t.baseValue[k] = w.bandValue[0][k];
    t.minimumRange[k] = 0;
    t.blastRadius[k] = w.blastRadius[k];
    // A suppression of 40 gives 40, 30, 20 and 10 for the four quarters.
    for (int q = 0; q < kWeaponBands; ++q) t.blastValue[q][k] = w.suppression[k] * (4 - q) / 4;
  }
}

template <class A>
bool SameArray(const A& a, const A& b) {
  // Taking the arrays by reference keeps their full size, so sizeof covers all elements and not
  // just a pointer.
  return std::memcmp(&a, &b, sizeof(A)) == 0;
}

// Whether two weapon types agree in every field the range table is built from.
bool SameSource(const WeaponType& a, const WeaponType& b) {
  // A field newly read in BuildRangeTable must be added here as well, or a change to it would
  // leave a stale table in use.
  return a.weaponClass == b.weaponClass && a.antiVehicle == b.antiVehicle && a.flags == b.flags &&
         a.clipSize == b.clipSize && a.roundsPerBurst == b.roundsPerBurst && SameArray(a.time, b.time) &&
         SameArray(a.bandLimit, b.bandLimit) && SameArray(a.bandValue, b.bandValue) &&
         SameArray(a.blastClass, b.blastClass) && SameArray(a.blastRadius, b.blastRadius) &&
         SameArray(a.suppression, b.suppression);
}

// The built tables, one per weapon type, each with the fields it was built from: the battle reads them
// many thousand times a tick, and a table is built again only when its type's fields have changed.
// While a memo is open (a tick), a table checked once in it is taken without checking again.
struct CachedTable {
  bool built = false;
  uint32_t checked = 0;  // the memo epoch the table was last checked in
  WeaponType source;
  WeaponRangeTable table;
};
std::vector<CachedTable> g_rangeTables;
int g_memoDepth = 0;
// Starts above the 0 in a fresh CachedTable, so an entry that was never built cannot pass as
// checked.
uint32_t g_memoEpoch = 1;

}  // namespace

void wpn_BeginTableMemo() {
  // Only the outermost call opens a new epoch; nested ones share it. Without the increase, checks
  // made before the memo would count as made inside it.
  if (g_memoDepth++ == 0) ++g_memoEpoch;
}

void wpn_EndTableMemo() {
  // An end without a matching begin is ignored, so the depth cannot go negative.
  if (g_memoDepth > 0 && --g_memoDepth == 0) ++g_memoEpoch;
}

// The pointer leads into the cache: it is invalid once the number of weapon types changes, and the
// table behind it may be rebuilt in place. wpn_RangeTableOf gives a copy to keep.
const WeaponRangeTable* wpn_RangeTable(int32_t weaponType) {
  const std::vector<WeaponType>& types = g_units.weaponTypes;
  if (weaponType < 0 || size_t(weaponType) >= types.size()) return nullptr;
  if (g_rangeTables.size() != types.size()) {
    g_rangeTables.clear();
    g_rangeTables.resize(types.size());
  }
  CachedTable& c = g_rangeTables[size_t(weaponType)];
  // Within a memo, changes to a type go unnoticed once its table has been checked.
  if (g_memoDepth > 0 && c.checked == g_memoEpoch) return &c.table;
  const WeaponType& w = types[size_t(weaponType)];
  if (!c.built || !SameSource(c.source, w)) {
    BuildRangeTable(weaponType, w, c.table);
    c.source = w;
    c.built = true;
  }
  c.checked = g_memoEpoch;
  return &c.table;
}

bool wpn_RangeTableOf(int32_t weaponType, WeaponRangeTable& out) {
  const WeaponRangeTable* t = wpn_RangeTable(weaponType);
  if (!t) return false;
  out = *t;
  return true;
}

// Blends linearly from the previous band's value at its limit to this band's value at its own.
// With limits 100 and 200 and values 80 and 40, a range of 150 gives 60. The first band is flat,
// and the added 0.5 rounds to nearest.
int32_t wpn_BandValue(const WeaponRangeTable& w, int32_t k, int32_t range) {
  const int32_t b = UsableBand(w, k, range);
  if (b < 0) return 0;
  if (Interpolates(w) && b > 0 && w.bandLimit[b - 1][k] != w.bandLimit[b][k]) {
    const double p = w.bandValue[b - 1][k], q = w.bandValue[b][k];
    const double lo = w.bandLimit[b - 1][k], hi = w.bandLimit[b][k];
    return int32_t(std::trunc(p - (p - q) * (range - lo) / (hi - lo) + 0.5));
  }
  return w.bandValue[b][k];
}

// Works like wpn_BandValue but on fixed shares of the base value. A base of 80 falls to 60 at the
// end of band 1, so halfway through that band it is 70; fractions are cut off.
int32_t wpn_FalloffValue(const WeaponRangeTable& w, int32_t k, int32_t range) {
  static constexpr int32_t kScale[kWeaponBands] = {8, 6, 4, 2};  // eighths of the base value
  const int32_t b = UsableBand(w, k, range);
  if (b < 0) return 0;
  const int32_t base = w.baseValue[k];
  if (!Interpolates(w) || b == 0) return base;
  const double lo = w.bandLimit[b - 1][k], hi = w.bandLimit[b][k];
  const int32_t d = base * kScale[b - 1] / 8, e = base * kScale[b] / 8;
  if (hi == lo) return d;  // two equal limits leave nothing to interpolate over
  return int32_t(std::trunc(d - (range - lo) / (hi - lo) * (d - e)));
}

int32_t wpn_BlastValue(const WeaponRangeTable& w, int32_t k, int32_t distance) {
  if (!ValidKind(k) || w.targetCode[k] == -1) return 0;
  // Distance 0 is a direct hit and takes the first band's value, not a blast value.
  if (distance == 0) return w.bandValue[0][k];
  const int32_t r = w.blastRadius[k];
  if (distance > r) return 0;
  for (int32_t q = 0; q < kWeaponBands; ++q)
    if (std::max(r * (q + 1) / 4, 2 * q) >= distance) return w.blastValue[q][k];
  return 0;
}

bool wpn_CanEngage(const WeaponRangeTable& w, int32_t want, int32_t k, int32_t range) {
  if (!ValidKind(k)) return false;
  const int32_t code = w.targetCode[k];
  if (code == -1) return false;
  // A want of -1 or 2 accepts either fire mode; 0 and 1 must match the kind's own mode.
  if (want != -1 && want != 2 && code != want) return false;
  const int32_t b = BandOf(w, k, range);
  if (b < 0 || range < w.minimumRange[k] || w.baseValue[k] <= 0) return false;
  // Smoke needs no value in its band, though the base value tested above must still be positive.
  return w.bandValue[b][k] > 0 || k == kAmmoSM;
}

int16_t wpn_BlastInfluence(const WeaponRangeTable& w, int32_t k) {
  const int32_t v = ValidKind(k) ? w.blastValue[0][k] : 0;
  // Weak or invalid blasts share a floor of 10. Others count twentyfold, capped because 1639 * 20
  // would no longer fit in 16 bits.
  return v <= 1 ? int16_t(10) : int16_t(std::min<int32_t>(v * 20, INT16_MAX));
}

int32_t wpn_FireValue(const WeaponRangeTable& w, int32_t range, int32_t targetClass, int32_t k) {
  if (!ValidKind(k) || k == kAmmoSM) return 0;
  const int32_t r = w.blastRadius[k], b = w.blastValue[0][k];
  switch (targetClass) {
    case 1: {
      // A band value of 30 gives 250 if the kind can engage with indirect fire; otherwise 20 to
      // the power of 1.1, which is cut to 26.
      const int32_t f = wpn_BandValue(w, k, range);
      if (wpn_CanEngage(w, 1, k, range)) return std::max(f * 10 - 50, 0);
      return int32_t(std::trunc(std::pow(double(std::max(f - 10, 0)), 1.1)));
    }
    case 0:
      // Flag 1 scales with the burst: 3 rounds, a fall-off of 80 and a band value of 60 give 3 *
      // (5 + 30) = 105, plus radius times blast.
      if (w.fireFlags & 1u)
        return w.countB * ((wpn_FalloffValue(w, k, range) >> 4) + (wpn_BandValue(w, k, range) >> 1)) + r * b;
      if (w.fireFlags & 4u) return (wpn_BandValue(w, k, range) >> 6) + (wpn_FalloffValue(w, k, range) >> 6) + 2 * r * b;
      return 0;
    case 2:
      return w.countB * (wpn_FalloffValue(w, k, range) / 32 + wpn_BandValue(w, k, range) / 4) + r * b;
    default:
      return 0;
  }
}

// Blast ammunition against soft targets is rated by direct-hit value times radius, everything else
// by its band value. The corrections below then apply in order, each to the result of the one
// before.
int32_t wpn_StrengthValue(const WeaponRangeTable& w, int32_t k, int32_t targetClass, int32_t range) {
  if (!ValidKind(k)) return 0;
  const bool soft = targetClass == 0 || targetClass == 2;
  const bool blast = soft && (k == kAmmoHE || (k == kAmmoSP && (w.flags & 0x40)));
  int32_t c;
  if (blast)
    c = wpn_CanEngage(w, -1, k, range) ? wpn_BlastValue(w, k, 0) * w.blastRadius[k] : 0;
  else
    c = wpn_BandValue(w, k, range);
  if (soft && !(w.fireFlags & 1u) && !blast) {
    // Large values are flattened: 20 to 399 become 20, and 800 becomes 40. The two rules meet at
    // 400, which also gives 20.
    if (c >= 400)
      c /= 20;
    else if (c >= 20)
      c = 20;
  }
  if (w.classValue == 1 && targetClass == 0) c /= 2;
  if (w.classValue == 0 && targetClass == 1 && c < 30) c /= 4;
  return c;
}

int32_t wpn_FirstAmmoKind(const WeaponRangeTable& w) {
  for (int32_t k = 0; k < kAmmoKinds; ++k)
    if (w.targetCode[k] != -1) return k;
  // One past the last kind means no usable ammunition, so callers must test for it before
  // indexing.
  return kAmmoKinds;
}

int16_t wpn_FiringRate(const WeaponRangeTable& w) {
  if (w.countB <= 0) return 1;  // no burst size: the minimum rate
  // x is the number of bursts in a clip. A clip of 30, bursts of 5 and timings of 10, 100 and 20
  // give 6 * 40 + 90 = 330 and a rate of 36000 / 330 * 0.1, cut to 10.
  const float x = float(w.countA) / float(w.countB);
  const float den = x * float(w.timing[2] + w.timing[0] + 10) + float(w.timing[1] - w.timing[0]);
  if (den <= 0.0f) return 1;
  const float rate = x * 6000.0f / den * 0.1f;
  // Written as a negation so that a NaN also ends up at the minimum rate.
  if (!(rate >= 1.0f)) return 1;
  return int16_t(std::min(rate, float(INT16_MAX)));
}

// The fallbacks in this group equal what the table versions return for an unusable kind or weapon,
// so callers need no separate test.
int32_t wpn_BandValue(int32_t weaponType, int32_t k, int32_t range) {
  return WithTable(
      weaponType, [&](const WeaponRangeTable& t) { return wpn_BandValue(t, k, range); }, 0);
}
int32_t wpn_FalloffValue(int32_t weaponType, int32_t k, int32_t range) {
  return WithTable(
      weaponType, [&](const WeaponRangeTable& t) { return wpn_FalloffValue(t, k, range); }, 0);
}
int32_t wpn_BlastValue(int32_t weaponType, int32_t k, int32_t distance) {
  return WithTable(
      weaponType, [&](const WeaponRangeTable& t) { return wpn_BlastValue(t, k, distance); }, 0);
}
bool wpn_CanEngage(int32_t weaponType, int32_t want, int32_t k, int32_t range) {
  return WithTable(
      weaponType, [&](const WeaponRangeTable& t) { return wpn_CanEngage(t, want, k, range); }, false);
}
int32_t wpn_StrengthValue(int32_t weaponType, int32_t k, int32_t targetClass, int32_t range) {
  return WithTable(
      weaponType, [&](const WeaponRangeTable& t) { return wpn_StrengthValue(t, k, targetClass, range); }, 0);
}
int32_t wpn_FireValue(int32_t weaponType, int32_t range, int32_t targetClass, int32_t k) {
  return WithTable(
      weaponType, [&](const WeaponRangeTable& t) { return wpn_FireValue(t, range, targetClass, k); }, 0);
}
int16_t wpn_BlastInfluence(int32_t weaponType, int32_t k) {
  return WithTable(
      weaponType, [&](const WeaponRangeTable& t) { return wpn_BlastInfluence(t, k); }, int16_t(10));
}
int32_t wpn_FirstAmmoKind(int32_t weaponType) {
  return WithTable(
      weaponType, [](const WeaponRangeTable& t) { return wpn_FirstAmmoKind(t); }, int32_t(kAmmoKinds));
}
int16_t wpn_FiringRate(int32_t weaponType) {
  return WithTable(
      weaponType, [](const WeaponRangeTable& t) { return wpn_FiringRate(t); }, int16_t(1));
}

// Returns a pool entry to the unowned, unloaded state while keeping its own index. Flags above the
// low four bits survive, and the 255 in mount and gun marks it as not mounted, which
// veh_HatchForWeapon relies on.
void wpn_ResetWeaponInstance(int32_t i) {
  if (i < 0 || size_t(i) >= g_units.weapons.size()) return;
  WeaponInstance& w = g_units.weapons[size_t(i)];
  w.index = int16_t(i);
  w.weaponType = -1;
  w.owner = w.spare = w.second = -1;
  w.spareByte = 255;
  w.mount = w.gun = 255;
  w.flags &= ~0x0Fu;  // jammed, malfunctioned, destroyed, loaded
  w.ammoLoaded = 255;
  w.ammoInClip = 0;
  w.heat = 0;
  w.word = 0;
}
