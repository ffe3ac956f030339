// Missed rounds and area scatter: where a burst that missed, or fire at a position or an area,
// lands: short or long of the target, into the building aimed at, along the line of fire, or over
// a square that grows with range and shrinks with the hit value.
#include <algorithm>

#include "data/db.h"
#include "map/los.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/fire.h"
#include "sim/sol.h"

namespace {

// Finds where a miss comes down by moving the target position the caller passes in. Fire with a
// mode set scatters over a square around it. Other fire may first spend rounds along the recorded
// line of fire, and an ungraded miss is then displaced by rules that depend on blast, building and
// range. The work is done on the copies t and e, which are written back at the end; a round that
// leaves the map sets rounds to 0 and leaves the position alone.
bool IsBuilding(int16_t tile, uint8_t element) {
  const ElementType* et = map_ElementTypeOf(map_ElementTypeAt(tile, int16_t(element)));
  return et && (et->flags & 0x08) && (et->flags2 & 0x02);
}

// Steps the position; false (position kept) when the step would leave the map.
bool Step(int8_t facing, int16_t& tile, uint8_t& element, int mode) {
  int16_t t = tile;
  uint8_t e = element;
  if (map_StepPosition(facing, t, e, mode) != 1) return false;
  tile = t;
  element = e;
  return true;
}

}  // namespace

int16_t fire_PlaceMiss(SoldierInstance& s, int32_t graded, int16_t& tile, uint8_t& element, WeaponInstance& w,
                       int32_t hit, int16_t& rounds, bool vehicleTarget) {
  const WeaponType* wt = g_units.Weapon(w.weaponType);
  const FirePlan& plan = s.fire;
  const int32_t r = plan.range;
  const uint8_t k = plan.ammoKind < kAmmoKinds ? plan.ammoKind : 0;
  // The plan's direction looks from the target back at the shooter; rounds travel the other way.
  const int8_t travel = int8_t(map_OppositeFacing(int8_t(plan.direction)));
  const int8_t back = int8_t(plan.direction);
  // Runs from 256 at hit 0 down to 128 at hit 256, which halves the scatter.
  const int32_t spread = 256 - hit / 2;
  const int32_t weaponClass = wt ? wt->weaponClass : -1;
  int16_t damage = 0;
  int16_t t = tile;
  uint8_t e = element;

  if (plan.fireMode != 0) {
    const int columns = g_mapHeader.columns;
    const int32_t n = std::max<int32_t>((r >> 2) + 1, 1);
    const int32_t d1 = rnd_Next(), d2 = rnd_Next();
    // Range 320 draws 0-80, and taking off 40 gives -40 to 40. The division by 8 makes that up to
    // 5 tiles each way at spread 256, and 2 at spread 128.
    const int32_t dc = ((d1 % n) - (r >> 3)) * spread / 256 / 8;
    const int32_t dr = ((d2 % n) - (r >> 3)) * spread / 256 / 8;
    // Both start as clamped, so a map without columns or a tile below 0 also ends with no rounds.
    uint8_t clampedC = 1, clampedR = 1;
    if (columns > 0 && t >= 0) {
      const int16_t col = map_ClampColumn(int16_t(t % columns), int16_t(dc), clampedC);
      const int16_t row = map_ClampRow(int16_t(t / columns), int16_t(dr), clampedR);
      if (!clampedC && !clampedR) t = int16_t(row * columns + col);
    }
    if (clampedC || clampedR) {
      rounds = 0;
    } else {
      e = uint8_t(rnd_Next() % 16);
      if (k == kAmmoSmoke && weaponClass != kWeapGrenade)
        while (map_ElementCoverKind(t, int8_t(e)) != 0 && Step(travel, t, e, 0)) {
        }
      tile = t;
      element = e;
    }
  } else {
    // Line-of-fire weapons strike along their path first.
    if (weaponClass == kWeapSubMg || weaponClass == kWeapMg) {
      for (int i = 0; i < kLineOfFirePositions && rounds > 0; ++i) {
        const int16_t p = plan.lineOfFire[i];
        if (p == -1) break;
        // Leaves only the positions closer to the target than half the range. A delivery that does
        // no damage costs no round.
        if (map_PositionDistance(p, 5, tile, 5, 0) >= r / 2) continue;
        damage = fire_DeliverAtPosition(w, rounds, s, p, element, 1);
        if (damage != 0) --rounds;
      }
    }
    const bool blast = wt && wt->tileEffect[k] != -1;
    const ElementType* aimType = map_ElementTypeOf(map_ElementTypeAt(tile, int16_t(element)));
    bool lost = false;
    if (rounds > 0 && !(graded != 0 || weaponClass == kWeapFlameThrower)) {
      if (!blast) {
        e = uint8_t(rnd_Next() % 16);
        // At range 200 l is 5, so four rounds in five take a step and the others stay in the tile
        // at a random element. The step goes beyond the target once in u, a third of the time at
        // most, and otherwise back towards the shooter.
        const int32_t l = std::max(r / 40, 2);
        if (rnd_Next() % l != 0) {
          const int32_t u = std::max<int32_t>(aimType ? aimType->height : 0, 3);
          Step(rnd_Next() % u == 0 ? travel : back, t, e, 0);
        }
      } else if (IsBuilding(tile, element) && COM_Roll1To511() < hit) {
        Step(int8_t(rnd_Next() % 8), t, e, 1);
        if (r < 20)
          while (IsBuilding(t, e) && Step(travel, t, e, 1)) {
          }
      } else if (rnd_Next() % 3 == 0) {
        const int32_t m = std::max<int32_t>(spread / 10 + 1, 1);
        // The smallest draw is 5, so ranges below 40 keep r / 8 steps.
        int32_t steps = r / 8;
        if (rnd_Next() % m + 5 <= steps) steps = rnd_Next() % m + 5;
        map_PositionAlongLine(tile, int8_t(element), s.tile, int8_t(s.element), int16_t(steps), t, e);
      } else {
        e = uint8_t(rnd_Next() % 16);
        if (IsBuilding(tile, element) || rnd_Next() % 3 == 0) {
          const int8_t wander = int8_t(rnd_Next() % 8);
          // The round drifts on in one direction while the roll beats the hit value, for at most 3
          // steps at range 160.
          for (int32_t i = 0; i < r / 80 + 1 && !lost && COM_Roll1To511() > hit; ++i) lost = !Step(wander, t, e, 1);
        } else {
          lost = !Step(back, t, e, 0);
          if (r > 20)
            for (int32_t i = 0; i < r / 60 + 1 && !lost && COM_Roll1To511() > hit; ++i) lost = !Step(back, t, e, 0);
          if (!lost) {
            if (r < 11)
              e = uint8_t(rnd_Next() % 16);
            else
              map_PositionAlongLine(t, int8_t(e), s.tile, int8_t(s.element), int16_t(rnd_Next() % 5 + 2), t, e);
          }
        }
        if (!lost) {
          // A wall on the way stops the round when it stands beyond half the range.
          int32_t obscuration = 0;
          int16_t firstTile = -1, lastTile = -1;
          uint8_t firstElement = 255, lastElement = 255;
          // An obstacle in the shooter's own half of the range is passed over, and the landing
          // point stands.
          if (los_TraceLine(s.tile, int8_t(s.element), int8_t(s.stance), -1, 0, t, int8_t(e), 1, -1, 0, obscuration,
                            firstTile, firstElement, lastTile, lastElement, nullptr) == 0 &&
              lastTile >= 0 &&
              map_PositionDistance(s.tile, int8_t(s.element), lastTile, int8_t(lastElement), 0) > r / 2) {
            t = lastTile;
            e = lastElement;
          }
        }
      }
    }
    if (lost) {
      rounds = 0;
    } else {
      // A round still in the vehicle's tile gets one more random step; where that would leave the
      // map, Step refuses and the position is kept.
      if (vehicleTarget && weaponClass != kWeapFlameThrower && t == tile) Step(int8_t(rnd_Next() % 8), t, e, 0);
      tile = t;
      element = e;
    }
  }
  if (tile < -1 || tile >= g_mapHeader.tileCount) {
    tile = -1;
    rounds = 0;
  }
  return damage;
}
