// A soldier's fire value at a range, in battle and in the roster.
#include "sim/sol_fire.h"

#include <algorithm>

#include "data/db.h"
#include "sim/sol.h"
#include "sim/wpn.h"

namespace {
// Rates what a soldier's weapons can do at a given range, for a man in battle and for one still in
// the roster. Both entry points take the best weapon rather than a sum, and leave the choice of
// ammunition to BestValue.
constexpr int kFiringSlots = 4;

int32_t BestValue(int32_t weaponType, const int16_t* rounds, uint8_t loadedKind, int16_t range, int32_t targetKind,
                  int32_t experience) {
  int32_t best = 0;
  for (int32_t k = 0; k < kAmmoKinds; ++k) {
    // A loaded round counts even when the stock is empty. Callers pass 255 for nothing loaded.
    if (rounds[k] <= 0 && loadedKind != k) continue;
    if (!wpn_CanEngage(weaponType, -1, k, range)) continue;
    // Experience 340 leaves the value unchanged and 170 halves it.
    best = std::max(best, wpn_FireValue(weaponType, range, targetKind, k) * experience / 340);
  }
  return best;
}
}  // namespace

int32_t sol_FirepowerAt(const SoldierInstance& s, int16_t range, int32_t targetKind) {
  if (s.moraleState < kMoraleNormal) return 0;
  int32_t best = 0;
  for (int slot = 0; slot < kFiringSlots; ++slot) {
    const WeaponInstance* w = sol_Weapon(s.weapons[slot]);
    if (!w || w->weaponType < 0 || (w->flags & kWpnDestroyed)) continue;
    const uint8_t loaded = (w->flags & kWpnLoaded) ? w->ammoLoaded : uint8_t(255);
    best = std::max(best, BestValue(w->weaponType, s.stock[slot], loaded, range, targetKind, s.body.experience));
  }
  if (best == 0) return 0;
  // The lower bound of 1 prevents a division by zero; condition 3 cuts 90 to 30.
  return best / std::max<int32_t>(s.condition, 1);
}

int32_t sol_TypeFirepowerAt(const SoldierBody& body, int16_t range, int32_t targetKind) {
  const SoldierType* type = g_units.Soldier(body.soldierType == 255 ? -1 : body.soldierType);
  if (!type) return 0;
  int32_t best = 0;
  for (int slot = 0; slot < 3; ++slot) {
    if (type->weapon[slot] < 0) continue;
    best = std::max(best, BestValue(type->weapon[slot], type->rounds[slot], 255, range, targetKind, body.experience));
  }
  return best;
}
