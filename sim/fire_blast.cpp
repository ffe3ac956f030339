// Impacts and blast: every round that bursts walks the 49 tiles around it, puts fire, smoke or
// damage on the elements its blast reaches and strikes the soldiers and one vehicle there; open
// elements nearby burst again a few ticks later from the delayed-blast queue.
#include <algorithm>
#include <climits>
#include <vector>

#include "data/db.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/fire.h"
#include "sim/fire_lookup.h"
#include "sim/sim_effect.h"
#include "sim/team_state.h"
#include "sim/veh.h"
#include "sim/wpn.h"

namespace {

// Turns a bursting round into effects and damage. fire_Impact settles which weapon type and
// ammunition really burst and where, fire_BlastRings walks the tiles around, and fire_BlastTile
// handles each element, its soldiers and a vehicle. For every target fire_BlastStrength decides by
// a random draw whether any power arrives. Elements with overhead value 0 on neighbouring tiles go
// into a fixed queue, which fire_RunDelayedBlasts empties through the same rings, so one burst can
// set off a chain. The re-arm ticks per element keep that chain from running without end.
constexpr int32_t kBarrageWeaponType = 2;  // the barrage's weapon type
constexpr uint8_t kAmmoHe = 1, kAmmoHt = 2, kAmmoSp = 4;

DelayedBlast g_delayed[kDelayedBlasts];
int16_t g_delayedCount = 0;

// Secondary blasts go off this many ticks after the burst that sets them off; an element whose
// secondary blast went off is not set off again for kRearmTicks, so that two open elements side by
// side do not re-arm each other for the rest of the battle.
constexpr int32_t kSecondaryDelay = 5, kRearmTicks = 100, kNeverBurst = INT32_MIN / 2;
// Sixteen entries per tile; tile 10, element 3 is entry 163.
std::vector<int32_t> g_lastSecondary;  // clock tick of each element's last secondary blast

// Returns a reference, so callers both read and write through it. A change in the map's tile count
// resets the whole list. A position outside it gets a spare value, set back on every call, so a
// write there is lost.
int32_t& LastSecondary(int16_t tile, uint8_t element) {
  const size_t n = size_t(std::max<int16_t>(g_mapHeader.tileCount, 0)) * 16;
  if (g_lastSecondary.size() != n) g_lastSecondary.assign(n, kNeverBurst);  // a new map
  static int32_t none;
  none = kNeverBurst;
  const size_t i = size_t(tile) * 16 + (element & 15);
  return tile >= 0 && i < n ? g_lastSecondary[i] : none;
}

// Tests the tile list as well as the header's count, since callers index g_mapTiles directly
// afterwards.
bool OnMap(int16_t tile) { return tile >= 0 && tile < g_mapHeader.tileCount && size_t(tile) < g_mapTiles.size(); }

const ElementType* TypeAt(int16_t tile, uint8_t element) {
  return map_ElementTypeOf(map_ElementTypeAt(tile, int16_t(element)));
}

// The least distance, as map_PositionDistance measures it without height, from the element of the
// impact tile to any element of the tile (both on the map): each axis at its nearest, as the
// distance grows with either.
int32_t LeastDistanceToTile(int16_t impactTile, uint8_t impactElement, int16_t tile) {
  // From element 5 to the next tile on the right, dx starts at 3 and dy at -1. The nearest offsets
  // are 3 and 0, so the least distance is 6.
  const int columns = g_mapHeader.columns;
  const int e = impactElement > 15 ? 5 : impactElement;
  // The axis offsets of the tile's elements from the impact's run from lo to lo + 3.
  const int dx = 4 * (tile % columns - impactTile % columns) - e % 4;
  const int dy = 4 * (tile / columns - impactTile / columns) - e / 4;
  // The run covers lo to lo + 3: a positive start is itself the nearest, a run wholly below 0 uses
  // its far end, and one that spans 0 gives 0.
  auto nearest = [](int lo) { return lo > 0 ? lo : lo + 3 < 0 ? -(lo + 3) : 0; };
  const int x = 2 * nearest(dx), y = 2 * nearest(dy);
  return x > y ? x + y / 2 : y + x / 2;
}

bool OpenOrPlain(int16_t coverKind) { return coverKind == 0 || coverKind == 512; }

int32_t AddEffect(int16_t tile, uint8_t element, int32_t effect, uint8_t kind, int32_t time, uint8_t burn,
                  uint8_t ignite, uint8_t value) {
  return sim_AddTileEffect(tile, element, effect, kind, time, burn, 0, 0, 0, ignite, 1, value);
}

}  // namespace

// Looks two elements ahead in the given facing and tests flag 0x04 of the element type there.
// Leaving the map on the way, level 2, or a facing without direction (8 or more) counts as not
// hull down.
bool veh_IsHullDown(const VehicleInstance& vehicle, uint8_t facing, int32_t level) {
  if (level == 2 || facing >= 8) return false;
  int16_t tile = vehicle.tile;
  uint8_t element = vehicle.element;
  for (int i = 0; i < 2; ++i)
    if (map_StepPosition(int8_t(facing), tile, element, 1) != 1) return false;
  const ElementType* et = TypeAt(tile, element);
  return et && (et->flags & 0x04);
}

bool fire_Impact(const BarrageImpact& rec) {
  const WeaponInstance* w =
      rec.weapon >= 0 && size_t(rec.weapon) < g_units.weapons.size() ? &g_units.weapons[size_t(rec.weapon)] : nullptr;
  int32_t type = w ? w->weaponType : -1;
  const WeaponType* wt = g_units.Weapon(type);
  uint8_t k = uint8_t(rec.ammoKind);
  if (!wt || k >= kAmmoKinds) return false;
  // Without a tile effect only smoke goes on: its effect is added 10 ticks later and no blast is
  // worked out.
  if (wt->tileEffect[k] < 0) {
    if (k != kAmmoSmoke) return false;
    AddEffect(rec.tile, rec.element, wt->tileEffect[kAmmoSmoke], kAmmoSmoke, rec.time + 10, 0, 0, 0);
    return true;
  }
  int16_t tile = rec.tile;
  uint8_t element = rec.element;
  // Against a vehicle the burst moves one element on in the round's facing, except for mortars.
  if (rec.targetKind == kImpactVehicle && wt->weaponClass != kWeapMortar)
    map_StepPosition(int8_t(rec.facing), tile, element, 1);
  const ElementType* et = TypeAt(tile, element);
  // On an element with overhead value 0 the round's own type no longer matters: it bursts as high
  // explosive of the barrage weapon. Smoke does so only with its burst flag.
  if (et && et->overhead_value == 0 && (k != kAmmoSmoke || (wt->flags & kWeapFlagSmokeBurst))) {
    type = kBarrageWeaponType;
    k = kAmmoHe;
  }
  const int16_t sum =
      fire_BlastRings(type, int16_t(rec.range), k, tile, element, rec.facing, rec.shooter, rec.time, rec.messageFlag);
  // Added, not assigned, so one accumulator can collect several rounds.
  if (rec.accumulator) *rec.accumulator += sum;
  return true;
}

int16_t fire_BlastRings(int32_t weaponType, int16_t range, uint8_t kind, int16_t tile, uint8_t element, uint8_t facing,
                        SoldierInstance* shooter, int32_t time, uint8_t flag) {
  const int columns = g_mapHeader.columns, rows = g_mapHeader.rows;
  if (!OnMap(tile) || columns <= 0) return 0;
  const int col = tile % columns, row = tile / columns;
  int32_t sum = 0;
  for (const RingOffsets& ring : RingOffsetTable) {
    for (int i = 0; i < std::min<int>(ring.count, 24); ++i) {
      const int c = col + ring.d[i][0], r = row + ring.d[i][1];
      // Column and row are tested apart, because a tile number past the right edge would wrap into
      // the next row.
      if (c < 0 || r < 0 || c >= columns || r >= rows) continue;
      sum +=
          fire_BlastTile(int16_t(r * columns + c), tile, element, weaponType, range, kind, facing, shooter, time, flag);
    }
  }
  // Limited so that a large total cannot change sign in 16 bits.
  return int16_t(std::clamp<int32_t>(sum, INT16_MIN, INT16_MAX));
}

// The result is the struck vehicle's if there is one on the tile, otherwise that of the last
// soldier struck. The vehicle is looked for even when no element is within the blast radius.
int16_t fire_BlastTile(int16_t tile, int16_t iT, uint8_t iE, int32_t weaponType, int16_t range, uint8_t k, uint8_t f,
                       SoldierInstance* shooter, int32_t time, uint8_t flag) {
  const WeaponType* wt = g_units.Weapon(weaponType);
  if (!wt || !OnMap(tile) || k >= kAmmoKinds) return 0;
  const ElementType* impactType = TypeAt(iT, iE);
  // Heavy bursts ignite the impact element and make the secondary blasts spray instead of high
  // explosive.
  const bool heavy = wt->weaponClass == kWeapFlameThrower || wt->weaponClass == 14 ||
                     (impactType && impactType->overhead_value == 0 && impactType->damage_class != 1);
  const int16_t ick = map_ElementCoverKind(iT, int8_t(iE));
  int16_t result = 0;
  // The elements of a tile the blast cannot reach are passed by at once (a vehicle there is struck still).
  const bool reached = !OnMap(iT) || LeastDistanceToTile(iT, iE, tile) <= wt->blastRadius[k];
  for (uint8_t e = 0; reached && e < 16; ++e) {
    const int16_t d = map_PositionDistance(iT, int8_t(iE), tile, int8_t(e), 0);
    if (d > wt->blastRadius[k]) continue;
    int32_t hitFlag = 0;
    const ElementType* et = TypeAt(tile, e);
    // The draw is made only for spreading spray, once per element in reach, so moving this test
    // changes the random sequence for everything after it.
    if (k == kAmmoSp && (wt->flags & kWeapFlagSpSpread) && rnd_Next() % 4 == 0) {
      // Burning spray spreads away from the direction it came from.
      FacingSide side = -1, s1 = -1, s2 = -1;
      const int8_t toward = int8_t(map_FacingBetween(iT, int8_t(iE), tile, int8_t(e), side));
      // The round's own facing and its two neighbours get no spray.
      if (toward != int8_t(f) && toward != map_TurnFacing(int8_t(f), s1, 1) &&
          toward != map_TurnFacing(int8_t(f), s2, 0))
        AddEffect(tile, e, wt->tileEffect[kAmmoSp], kAmmoSp, time, 0, 0, 0);
    } else if (tile == iT && e == iE) {
      // The value for the firing range comes first; only when that is 0 does the distance from the
      // burst decide.
      int32_t p = wpn_BandValue(weaponType, k, range);
      if (p == 0) p = wpn_BlastValue(weaponType, k, d);
      if (et) {
        // A round from above (facing 8) onto an element with a cover kind meets the overhead
        // factor, other rounds the first cover factor.
        const int32_t resistance = (ick != 0 && f == 8) ? et->overhead_factor : et->cover_factor[0];
        // Any one of the four tests is enough once the power is above 1. With power 50 a
        // resistance of 24 passes the doubling test, as 48 < 50, while 25 does not.
        if (p > 1 && (k == kAmmoHe || k == kAmmoHt) &&
            (COM_ProportionalContest(p, resistance) < 3 || et->overhead_value == 0 || 2 * resistance < p ||
             (et->damage_class == 1 && wt->tileEffect[k] > 1)))
          hitFlag = 1;
        // These two rules override the tests above: flag 0x08 always sets the hit, and damage
        // class 1 with a tile effect below 2 clears it.
        if (et->flags2 & 0x08)
          hitFlag = 1;
        else if (et->damage_class == 1 && wt->tileEffect[k] < 2)
          hitFlag = 0;
      }
      AddEffect(tile, e, wt->tileEffect[k], k, time, uint8_t(hitFlag), heavy ? 1 : 0, flag);
    } else if (et && et->overhead_value == 0 && tile != iT) {
      // Facing 9 marks a blast without direction. The impact tile itself is left out, so a burst
      // does not set off its own tile.
      fire_QueueDelayedBlast(kBarrageWeaponType, 0, heavy ? kAmmoSp : kAmmoHe, tile, e, 9, time + kSecondaryDelay);
    }
    // This ammunition kind reaches soldiers only if it burst on an element at least 2 high with a
    // second cover factor above 10.
    if (k == kAmmoHt && (!impactType || impactType->height < 2 || impactType->cover_factor[1] <= 10)) continue;
    const MapTile& mt = g_mapTiles[size_t(tile)];
    // The occupancy bits spare a walk through all soldiers for an empty element.
    if (!((mt.occupied_mask | mt.occupied2_mask) & (1u << e))) continue;
    for (auto& side : g_units.soldiers) {
      for (SoldierInstance& x : side) {
        if (x.tile != tile || x.element != e) continue;
        const bool inBattle = x.health < kIncapacitated && !(x.state >= 6 && x.state <= 8);
        // State 6 is struck whatever the soldier's health; states 7 and 8 never are.
        if (!inBattle && x.state != 6) continue;
        const TeamInstance* xt = fire_TeamOf(x);
        // Crews of vehicle teams are not struck singly; the blast reaches them through the vehicle
        // below.
        if (xt && team_IsVehicleTeam(*xt)) continue;
        result = fire_BlastSoldier(x, f, iT, iE, weaponType, range, k, hitFlag, ick, shooter);
      }
    }
  }
  if (g_mapTiles[size_t(tile)].vehicle_mask != 0) {
    for (auto& side : g_units.vehicles) {
      for (VehicleInstance& v : side) {
        const TeamInstance* vt = veh_TeamOf(v);
        if (v.tile != tile || !veh_TypeOf(v) || !vt || !team_IsVehicleOrGunTeam(*vt)) continue;
        return fire_BlastVehicle(v, f, iT, iE, weaponType, range, k, ick, shooter);
      }
    }
  }
  return result;
}

// Draws for a hit with chance w / (a + w). A larger m lowers a and so raises the chance, and w
// grows toward the burst and shrinks with the target's overhead value.
int32_t fire_BlastStrength(int16_t tT, uint8_t tE, int16_t iT, uint8_t iE, int16_t range, uint8_t k, int32_t weaponType,
                           int32_t m, bool isVehicle, int32_t prot, int16_t ick) {
  const WeaponType* wt = g_units.Weapon(weaponType);
  if (!wt || k >= kAmmoKinds) return 0;
  const int32_t p0 = wpn_BandValue(weaponType, k, wt->blastRange[k]);
  // The burst element itself always takes the full value, without a draw.
  if (tT == iT && tE == iE) return p0;
  int32_t d = map_PositionDistance(tT, int8_t(tE), iT, int8_t(iE), 0);
  const ElementType* targetType = TypeAt(tT, tE);
  const ElementType* impactType = TypeAt(iT, iE);
  int32_t s = 2;
  if (!isVehicle) {
    s = targetType ? targetType->overhead_value : 0;
    // The value 1 is treated as 2, while 0 stays apart and gives the fixed weight 512.
    if (s == 1) s = 2;
  } else if (d > 1) {
    d -= 2;
  }
  const int32_t v = impactType ? impactType->overhead_value : 0;
  const bool plunging = wt->blastClass[k] == 1 && range > 40;
  int32_t w = 512;
  if (s >= 1) {
    // Radius 6, distance 4 and s 2 give (6 - 2 + 1) * 50 = 250. For ranges above 40 a target at
    // level 1 halves that to 125.
    w = (wt->blastRadius[k] - d / 2 + 1) * (100 / s);
    if (range > 40) w /= std::max<int32_t>(targetType ? targetType->level : 0, 0) + 1;
    if (w < 1) return 0;
  }
  // Near the burst the term grows: 100 at distance 2 becomes 250. The limit of 450 on the next
  // line then keeps a at 62 or more before the plunging correction.
  if (d > 0 && d < 5) m = m * 5 / d;
  m = std::min(m, 450);
  int32_t a = 512 - m;
  // A burst element of overhead value 2 changes nothing; 0 lowers a by 100 and 3 raises it by 50.
  // The floor of 0 keeps the divisor of the draw positive.
  if (plunging) a = std::max(0, a + (v * 5 - 10) * 10);
  int32_t power = wpn_BlastValue(weaponType, k, d);
  // When the protection is below the full power and the burst element is at least 2 high, the
  // weight doubles and the surplus power is added, by half for ammunition other than the two
  // explosive kinds.
  if (prot > 0 && prot < p0 && impactType && impactType->height >= 2) {
    w *= 2;
    power += (k == kAmmoHe || k == kAmmoHt) ? p0 - prot : (p0 - prot) / 2;
  }
  // With w 250 and a 262 the chance is 250 in 512.
  if (rnd_Next() % (a + w) >= w || power <= 0) return 0;
  if (k == kAmmoHe && (plunging || OpenOrPlain(ick))) {
    // The overhead value weakens the power: 2 leaves it unchanged, 4 halves it, and 0 gives a flat
    // 512.
    power = s < 1 ? 512 : power * 2 / s;
    if (v == 1 && plunging) return power * 2;
  }
  return power;
}

int16_t fire_BlastSoldier(SoldierInstance& x, uint8_t f, int16_t iT, uint8_t iE, int32_t weaponType, int16_t range,
                          uint8_t k, int32_t hitFlag, int16_t ick, SoldierInstance* shooter) {
  const WeaponType* wt = g_units.Weapon(weaponType);
  if (!wt) return 0;
  const ElementType* impactType = TypeAt(iT, iE);
  // Taken before f is changed below, because only a blast that arrived with facing 9 counts here.
  const bool inside = f == 9 && impactType && (impactType->flags2 & 0x08);
  const int16_t xk = map_ElementCoverKind(x.tile, int8_t(x.element));
  // A burst from above onto covered ground that did not break through leaves soldiers in the open
  // unharmed.
  if (!hitFlag && f == 8 && !OpenOrPlain(ick) && OpenOrPlain(xk)) return 0;
  if (OpenOrPlain(ick)) {
    FacingSide side = -1;
    // In the open the blast comes from the burst, not along the round's path, so the facing runs
    // from the soldier to the impact and picks the protection on that side. The same place (8)
    // becomes 9.
    f = uint8_t(map_FacingBetween(x.tile, int8_t(x.element), iT, int8_t(iE), side));
    if (f == 8) f = 9;
  }
  if (f > 9) f = 9;
  const bool atImpact = x.tile == iT && x.element == iE;
  int32_t m = 512;
  if (!atImpact) {
    // Stance 1 with the hit flag gives 80 + 150 + 100 = 330, or 82 inside. The value 512 is kept
    // for the impact element and is tested for below.
    m = hitFlag * 80 + int32_t(x.stance) * 150 + 100;
    if (inside) m /= 4;
  }
  int32_t p = fire_BlastStrength(x.tile, x.element, iT, iE, range, k, weaponType, m, false, x.protection[f], ick);
  if (p < 1) return 0;
  // Kind 4 ignores protection: on the impact element, or when the round broke through a covered
  // one.
  const int32_t hitKind = (m == 512 || (hitFlag && ick != 0)) ? 4 : 2;
  int32_t protection = x.protection[f];
  const int16_t damage =
      fire_HitSoldier(x, shooter, p, protection, f, hitKind, wt->weaponClass == kWeapFlameThrower ? 2 : 1);
  if (damage != 0) return damage;
  // fire_HitSoldier takes the power by reference, so this tests what it left over. A soldier who
  // took no damage can still be stunned.
  if (p > 0) {
    if (xk == 256) p *= 2;
    // Physical 100 gives a draw from 0 to 3, so a remaining power of 4 or more always stuns.
    if (rnd_Next() % std::max<int32_t>(x.body.physical / 32 + 1, 1) < p) {
      x.condition = kCondStunned;
      x.holdCounters |= 0x2u;
    }
  }
  return 0;
}

int16_t fire_BlastVehicle(VehicleInstance& v, uint8_t f, int16_t iT, uint8_t iE, int32_t weaponType, int16_t range,
                          uint8_t k, int16_t ick, SoldierInstance* shooter) {
  const WeaponType* wt = g_units.Weapon(weaponType);
  const VehicleType* type = veh_TypeOf(v);
  TeamInstance* team = veh_TeamOf(v);
  if (!wt || !type) return 0;
  // From distance 4 on, a vehicle team is struck on the side that faces the burst; closer in, and
  // for gun teams, the round's own facing stands.
  if (team && team_IsVehicleTeam(*team) && map_PositionDistance(v.tile, int8_t(v.element), iT, int8_t(iE), 1) >= 4) {
    FacingSide side = -1;
    f = uint8_t(map_FacingBetween(v.tile, int8_t(v.element), iT, int8_t(iE), side));
  }
  if (f > 9) f = 9;
  int32_t location = 0;
  // Location 1 needs a second mount. From above it is an even draw; from the side it is one in
  // four, or certain when hull down; facing 9 always gives 0.
  if (type->mounts >= 2) {
    if (f == 8)
      location = rnd_Next() % 2 == 0 ? 1 : 0;
    else
      location = ((rnd_Next() % 4 == 0 || veh_IsHullDown(v, f, 1)) && f != 9) ? 1 : 0;
  }
  // Protection per direction: the vehicle's `cover`, its team's `cover` (the second arrays hold the cover).
  int32_t p =
      fire_BlastStrength(v.tile, v.element, iT, iE, range, k, weaponType, type->size * 8 + 100, true, v.cover[f], ick);
  if (p < 1) return 0;
  // Blasts from above or without direction keep grade 3 and a fixed aspect. Directed ones drop to
  // grade 2 and take the aspect from the side struck.
  int32_t grade = 3, aspect = f == 8 ? 5 : 6;
  if (f < 8) {
    // The team's cover on that side halves the power of kind 0, and of special ammunition from
    // guns.
    if (team && team->cover[f] != 0 && (k == 0 || (k == kAmmoSp && wt->weaponClass == kWeapGun))) p /= 2;
    grade = 2;
    aspect = veh_FacingClass(v, location, f);
  }
  int32_t protection = 0;
  return fire_HitVehicle(v, shooter, k, p, protection, f, grade, location, aspect, 1, *wt);
}

void fire_QueueDelayedBlast(int32_t weaponType, int16_t range, uint8_t kind, int16_t tile, uint8_t element,
                            uint8_t facing, int32_t time) {
  if (g_delayedCount < 0) return;
  // Taking the delay off gives the tick of the burst that set this off. An element that went off
  // at tick 200 is refused at 299 and accepted again at 300.
  if (time - kSecondaryDelay - LastSecondary(tile, element) < kRearmTicks) return;
  int free = -1;
  // Runs one slot past the highest used one, so a free slot is found unless the queue is full.
  for (int slot = 0; slot <= g_delayedCount && slot < kDelayedBlasts; ++slot) {
    const DelayedBlast& b = g_delayed[slot];
    if (b.weaponType == -1) {
      if (free == -1) free = slot;
      continue;
    }
    if (b.tile != tile && b.time != time) continue;  // neither test below can hold
    const int16_t d = map_PositionDistance(b.tile, int8_t(b.element), tile, int8_t(element), 0);
    // Refuses a blast within 3 of one waiting on the same tile, and one more than 8 away from
    // another due at the same tick.
    if ((b.tile == tile && d <= 3) || (d > 8 && b.time == time)) return;
  }
  // A full queue drops the blast.
  if (free == -1) return;
  g_delayed[free] = DelayedBlast{weaponType, range, kind, tile, element, facing, time};
  if (free >= g_delayedCount) g_delayedCount = int16_t(free + 1);
}

void fire_RunDelayedBlasts(int32_t now) {
  // The count is read anew on each pass, since a blast can queue others. One placed in a later
  // slot may still go off in this call if its time has come.
  for (int slot = 0; slot < g_delayedCount && slot < kDelayedBlasts; ++slot) {
    DelayedBlast& b = g_delayed[slot];
    if (b.weaponType == -1 || now < b.time) continue;
    // Copied and freed before bursting, because the rings may queue a new blast into this very
    // slot.
    const DelayedBlast due = b;
    b = DelayedBlast{};
    // Noted before the rings run, so that nothing this burst sets off can re-arm the element too
    // soon. It stores the due time, not the current clock.
    LastSecondary(due.tile, due.element) = due.time;
    fire_BlastRings(due.weaponType, due.range, due.kind, due.tile, due.element, due.facing, nullptr, due.time, 0);
    // Gives back the free slots at the end, so that the count stays the highest used slot + 1.
    if (slot == g_delayedCount - 1 && slot > 0)
      while (g_delayedCount > 0 && g_delayed[g_delayedCount - 1].weaponType == -1) --g_delayedCount;
  }
}

void fire_ClearDelayedBlasts() {
  for (DelayedBlast& b : g_delayed) b = DelayedBlast{};
  g_delayedCount = 0;
  // Needed even if the next map has as many tiles, as LastSecondary resets the list only when its
  // size changes.
  g_lastSecondary.assign(size_t(std::max<int16_t>(g_mapHeader.tileCount, 0)) * 16, kNeverBurst);
}

// A slot outside the queue reads as a free entry with weapon type -1.
const DelayedBlast& fire_DelayedBlast(int slot) {
  static const DelayedBlast kNone{};
  return slot >= 0 && slot < kDelayedBlasts ? g_delayed[slot] : kNone;
}

int16_t fire_DelayedBlastCount() { return g_delayedCount; }
