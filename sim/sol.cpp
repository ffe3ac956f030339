// A soldier's weapon slots. A personal weapon's rounds live in the carrier's slot row; a
// vehicle weapon's in its vehicle's racks, so only personal weapons move rounds to the store.
#include "sim/sol.h"

#include <algorithm>
#include <cstring>

#include "data/db.h"
#include "map/map.h"
#include "sim/team_state.h"
#include "sim/wpn.h"

namespace {

// Rounds of dropped personal weapons. A weapon's spareByte names its entry until sol_TakeWeapon
// empties and frees it.
DroppedAmmoStore g_store;

bool Personal(const WeaponInstance& w) { return w.vehicle == 255; }

// The rack row of a vehicle weapon; null when the vehicle, mount or gun is outside the tables.
int16_t* Rack(const WeaponInstance& w, uint8_t side) {
  if (side > 1 || w.vehicle >= g_units.vehicles[side].size() || w.mount > 1 || w.gun > 2) return nullptr;
  return g_units.vehicles[side][w.vehicle].mounts[w.mount].stock[w.gun];
}

int16_t* SlotRow(SoldierInstance& s, uint8_t slot) { return slot < kSoldierWeaponSlots ? s.stock[slot] : nullptr; }

bool Loaded(const WeaponInstance& w) { return (w.flags & kWpnLoaded) || w.ammoInClip > 0; }

// An unknown weapon type gives 0, so its stock counts as no rounds in sol_RoundsFor.
int32_t RoundsPerUnit(const WeaponInstance& w) {
  const WeaponType* type = g_units.Weapon(w.weaponType);
  return type ? type->clipSize : 0;
}

}  // namespace

void sol_ClearSoldierBody(SoldierBody& body) {
  body = SoldierBody{};
  std::strcpy(body.name, "Unknown");
}

void sol_InitSoldierInstance(int32_t index, uint8_t side) {
  if (side > 1 || index < 0 || size_t(index) >= g_units.soldiers[side].size()) return;
  SoldierInstance* s = &g_units.soldiers[side][size_t(index)];
  // The weapons and the carried stock keep their values (the builder sets them).
  SoldierInstance keep = *s;
  *s = SoldierInstance{};
  std::copy(&keep.weapons[0], &keep.weapons[0] + kSoldierWeaponSlots, s->weapons);
  std::copy(&keep.stock[0][0], &keep.stock[0][0] + kSoldierWeaponSlots * kAmmoKinds, &s->stock[0][0]);
  s->index = int16_t(index);
  s->side = side;
  sol_ClearSoldierBody(s->body);
  // The sides are 0 and 1, so this is the opposing one.
  s->fire.targetSide = uint8_t(1 - side);
}

DroppedAmmoStore& sol_DroppedAmmo() { return g_store; }
void sol_ClearDroppedAmmo() { g_store = DroppedAmmoStore{}; }

WeaponInstance* sol_Weapon(int16_t index) {
  if (index < 0 || size_t(index) >= g_units.weapons.size()) return nullptr;
  return &g_units.weapons[size_t(index)];
}

// Takes the weapon out of the slot and leaves it on the soldier's tile without an owner. For a
// personal weapon the slot's rounds move to the store or are lost.
void sol_DropWeapon(SoldierInstance& soldier, WeaponInstance& weapon, uint8_t slot, uint8_t keepAmmo) {
  if (slot >= kSoldierWeaponSlots) return;
  soldier.weapons[slot] = -1;
  if (Personal(weapon)) {
    int16_t* row = soldier.stock[slot];
    // Slot 0 has its rounds stored whatever keepAmmo says. For other slots without keepAmmo the
    // row is just cleared.
    if (keepAmmo == 1 || slot == 0) {
      // Remains the value when the store is full; the rounds are then gone once the row is cleared
      // below.
      uint8_t entry = kDroppedAmmoLost;
      for (uint8_t e = 0; e < kDroppedAmmoEntries; ++e)
        if (!g_store.inUse[e]) {
          entry = e;
          break;
        }
      if (entry < kDroppedAmmoEntries) {
        g_store.inUse[entry] = 1;
        for (int k = 0; k < kAmmoKinds; ++k) g_store.counts[entry][k] = row[k];
      }
      weapon.spareByte = entry;
    }
    for (int k = 0; k < kAmmoKinds; ++k) row[k] = 0;
  }
  weapon.spare = soldier.tile;
  weapon.owner = -1;
  weapon.second = -1;
  sol_UpdateLoad(soldier);
}

// Reverses sol_DropWeapon: fetches the stored rounds, frees their entry and makes the soldier the
// owner.
void sol_TakeWeapon(SoldierInstance& soldier, WeaponInstance& weapon, uint8_t slot) {
  if (slot >= kSoldierWeaponSlots) return;
  soldier.weapons[slot] = weapon.index;
  if (Personal(weapon)) {
    const uint8_t entry = weapon.spareByte;
    // Without a stored entry the slot's row keeps whatever it holds.
    if (entry < kDroppedAmmoEntries) {
      for (int k = 0; k < kAmmoKinds; ++k) {
        soldier.stock[slot][k] = g_store.counts[entry][k];
        g_store.counts[entry][k] = 0;
      }
      g_store.inUse[entry] = 0;
    }
    // Only a weapon taken into slot 0 records the soldier's team here.
    weapon.second = slot == 0 ? soldier.team : int16_t(-1);
  }
  // Has to be set before sol_UpdateLoad, which adds the weapon's weight only for its owner.
  weapon.owner = soldier.index;
  // Forgets the freed entry, which may soon hold another weapon's rounds.
  weapon.spareByte = 255;
  weapon.spare = -1;
  sol_UpdateLoad(soldier);
}

// Recomputes the load from baseLoad instead of adjusting it, so it must be called after weapons or
// stock change. With a base of 100, a weapon of 40 and 6 units weighing 5 each, the load is 170.
void sol_UpdateLoad(SoldierInstance& soldier) {
  int32_t load = soldier.baseLoad;
  for (int slot = 0; slot <= kGrenadeSlot; ++slot) {
    const WeaponInstance* w = sol_Weapon(soldier.weapons[slot]);
    if (!w || !Personal(*w)) continue;
    const WeaponType* type = g_units.Weapon(w->weaponType);
    if (!type) continue;
    for (int k = 0; k < kAmmoKinds; ++k) load += soldier.stock[slot][k] * type->unitWeight;
    // Rounds weigh on whoever carries them, the weapon itself only on its owner.
    if (w->owner == soldier.index) load += type->weight;
  }
  soldier.encumbrance = int16_t(load);
  soldier.load = int16_t(load);
}

SoldierInstance* sol_FindAt(int16_t tile, uint8_t element) {
  if (tile < 0) return nullptr;  // soldiers not yet placed all stand at -1
  for (auto& side : g_units.soldiers)
    for (SoldierInstance& s : side)
      if (s.tile == tile && s.element == element) return &s;
  return nullptr;
}

// Slot 255 searches the slots up to kGrenadeSlot. Smoke does not count as ammunition here, neither
// in stock nor loaded.
uint8_t sol_HasAmmunition(const SoldierInstance& soldier, uint8_t slot) {
  const uint8_t first = slot == 255 ? 0 : slot, last = slot == 255 ? kGrenadeSlot : slot;
  if (last > kGrenadeSlot) return 0;
  for (uint8_t i = first; i <= last; ++i) {
    const WeaponInstance* w = sol_Weapon(soldier.weapons[i]);
    if (!w || (w->flags & kWpnDestroyed)) continue;
    const int16_t* row = Personal(*w) ? soldier.stock[i] : Rack(*w, soldier.side);
    if (row)
      for (int k = 0; k < kAmmoKinds; ++k)
        if (k != kAmmoSmoke && row[k] > 0) return 1;
    // The last round may be in the weapon while the stock is empty.
    if (Loaded(*w) && w->ammoLoaded < kAmmoKinds && w->ammoLoaded != kAmmoSmoke) return 1;
  }
  return 0;
}

// Slot -1 tries the slots up to kGrenadeSlot and succeeds on the first that can engage; otherwise
// only the given slot is asked.
uint8_t sol_CanFireSmokeAt(const SoldierInstance& soldier, int8_t slot, int16_t tile) {
  if (slot >= kSoldierWeaponSlots || slot < -1) return 0;
  const TeamInstance* team =
      soldier.team >= 0 && soldier.side <= 1 && size_t(soldier.team) < g_units.teams[soldier.side].size()
          ? &g_units.teams[soldier.side][size_t(soldier.team)]
          : nullptr;
  const bool vehicleTeam = team && team_IsVehicleTeam(*team);
  const int first = slot < 0 ? 0 : slot, last = slot < 0 ? kGrenadeSlot : slot;
  for (int i = first; i <= last; ++i) {
    const WeaponInstance* w = sol_Weapon(soldier.weapons[i]);
    if (!w || w->weaponType < 0) continue;
    // Destroyed weapons, and personal ones in a vehicle team, are skipped only in the search over
    // slots, not when the caller names one.
    if (slot < 0 && ((w->flags & kWpnDestroyed) || (vehicleTeam && Personal(*w)))) continue;
    const int16_t* row = Personal(*w) ? soldier.stock[i] : Rack(*w, soldier.side);
    // A vehicle weapon named by its slot counts only a round in the breech as loaded.
    const bool loaded = slot >= 0 && !Personal(*w) ? (w->flags & kWpnLoaded) != 0 : Loaded(*w);
    const bool smoke = (row && row[kAmmoSmoke] > 0) || (loaded && w->ammoLoaded == kAmmoSmoke);
    if (!smoke) continue;
    int16_t range = 0;
    // A negative tile means no particular target. The smoke minimum range is used then, so that
    // distance does not rule the weapon out.
    if (tile >= 0) {
      range = map_PositionDistance(soldier.tile, int8_t(soldier.element), tile, 5, 0);
    } else {
      WeaponRangeTable table;
      if (wpn_RangeTableOf(w->weaponType, table)) range = table.minimumRange[kAmmoSmoke];
    }
    if (wpn_CanEngage(w->weaponType, -1, kAmmoSmoke, range)) return 1;
  }
  return 0;
}

uint16_t sol_RoundsFor(const WeaponInstance& weapon, const SoldierInstance& soldier, const FirePlan& plan,
                       uint8_t kind) {
  if (plan.slot >= kSoldierWeaponSlots || soldier.weapons[plan.slot] == -1 || kind >= kAmmoKinds) return 0;
  const int32_t perUnit = RoundsPerUnit(weapon);
  // Loaded rounds count only for the kind that is in the weapon. With a clipSize of 30, 4 units in
  // stock, one round in the breech and 12 in the clip, the total is 133.
  const int32_t loaded = kind == weapon.ammoLoaded ? ((weapon.flags & kWpnLoaded) ? 1 : 0) + weapon.ammoInClip : 0;
  int32_t rounds;
  if (Personal(weapon)) {
    // Hand-to-hand needs no ammunition and always reports one round.
    if (weapon.index == kHandToHandEntry) return 1;
    rounds = soldier.stock[plan.slot][kind] * perUnit;
    // For the grenade entry the stock alone is counted.
    if (weapon.index != kGrenadeEntry) rounds += loaded;
  } else {
    const int16_t* rack = Rack(weapon, soldier.side);
    rounds = (rack ? rack[kind] * perUnit : 0) + loaded;
  }
  return uint16_t(rounds < 0 ? 0 : rounds);
}

// Empties a loaded weapon and returns one unit of its kind to the vehicle's rack or to the row of
// the slot that holds the weapon.
void sol_UnloadWeapon(SoldierInstance& soldier, WeaponInstance& weapon) {
  if (!(weapon.flags & kWpnLoaded)) return;
  weapon.flags &= ~kWpnLoaded;
  weapon.ammoInClip = 0;
  const uint8_t kind = weapon.ammoLoaded;
  // Checked before kind is used as an index; the weapon is already marked empty by then.
  if (kind >= kAmmoKinds) return;
  if (!Personal(weapon)) {
    if (int16_t* rack = Rack(weapon, soldier.side)) ++rack[kind];
    return;
  }
  for (uint8_t slot = 0; slot < kSoldierWeaponSlots; ++slot)
    if (soldier.weapons[slot] == weapon.index) {
      if (int16_t* row = SlotRow(soldier, slot)) ++row[kind];
      return;
    }
}

// Scales from 512 for a healthy soldier: 283 is about 55 percent of that, 114 about 22 percent.
int32_t sol_HealthFactor(const SoldierInstance& soldier) {
  switch (soldier.health) {
    case kHealthy:
      return 512;
    case kWounded:
      return 283;
    case kIncapacitated:
      return 114;
    default:
      return 0;
  }
}

// The order of the tests is the priority of the states. A wounded soldier with fatigue 400 gives
// 16, but with fatigue 200 gives 2, because the wound is asked before the lower fatigue limit.
int32_t sol_StatusCode(const SoldierInstance& soldier) {
  if (soldier.health == kDead) return 4;
  if (soldier.health == kIncapacitated) return 3;
  // A stunned soldier skips the morale code, so the line below reports the stun.
  if (soldier.moraleState != kMoraleNormal && soldier.condition != kCondStunned) return 8 + soldier.moraleState;
  if (soldier.condition != kCondGood) return 3 + soldier.condition;
  if (soldier.fatigue > 340) return 16;
  if (soldier.health == kWounded) return 2;
  return soldier.fatigue > 170 ? 17 : 1;
}
