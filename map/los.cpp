// The line-of-sight trace: element by element along the line between two positions, with each end's eye
// height, the obstacles and concealment on the way, smoke and vehicles.
#include "map/los.h"

#include "map/map.h"
#include "map/map_sim.h"
#include "base/com.h"

namespace {

// The previously tested element of the running trace (one trace at a time per thread: the data kit
// computes sight tables on several threads).
struct PreviousSample {
  int16_t tile = -1;
  int8_t element = 5;
  uint8_t lineHeight = 0;
};
// los_TraceLine seeds and advances this and los_ElementPassable reads it, so a direct call of the
// latter compares with whatever sample the thread's last trace left.
thread_local PreviousSample g_previous;

// tile is used as an index unchecked, so callers test its range first; an element with no type
// reads as a default-valued one.
const ElementType& TypeOf(int16_t tile, int element) {
  static const ElementType kNone{};
  const ElementType* t = map_ElementTypeOf(g_mapTiles[size_t(tile)].element_types[element]);
  return t ? *t : kNone;
}

// The order decides: a kElemNoOverrun element gives 0 without a vehicle, even in a building, and a
// building gives 2 whatever the flag. Elsewhere stance 2 needs the flag, or it becomes 1.
int8_t AdjustStance(int16_t tile, int element, int8_t stance, int32_t vehicle, uint8_t flag) {
  const ElementType& T = TypeOf(tile, element);
  if ((T.flags & kElemNoOverrun) && vehicle == 0) return 0;
  if (T.flags & kElemBuilding) return 2;
  if (flag == 0 && stance == 2) return 1;
  return stance;
}

uint8_t EyeHeight(int16_t tile, int element, int8_t stance, uint8_t flag) {
  const ElementType& T = TypeOf(tile, element);
  // The flag leaves the level out: height 20, level 1 and stance 2 give 20 + 12 + 4 = 36 without
  // it, 24 with it.
  const int level = flag ? 0 : 12 * uint8_t(T.level);
  return uint8_t(g_mapTiles[size_t(tile)].heights[element] + level + 2 * stance);
}

}  // namespace

uint8_t los_ElementPassable(int16_t tile, int8_t element, uint8_t o, int32_t& obscuration, uint8_t nearEnd, uint8_t) {
  if (tile < 0 || tile >= g_mapHeader.tileCount || element < 0 || element > 15) return 0;
  const ElementType& T = TypeOf(tile, element);
  const int g = map_ElementTop(tile, element), h = T.height;
  // One unit below g still passes: with g = 11, a line at 10 goes on and one at 9 is blocked.
  if (o + 1 < g && !nearEnd) return 0;
  const uint8_t band = map_HeightBand(o, uint8_t(g));
  // Inside one building level the line is blocked where it crosses the level's top between two samples.
  if (g_previous.tile >= 0 && g_previous.tile < g_mapHeader.tileCount) {
    const ElementType& P = TypeOf(g_previous.tile, g_previous.element);
    const uint8_t both = kElemBuilding | kElemFlag40;
    if ((T.flags & both) == both && (P.flags & both) == both && T.level == P.level) {
      const int gP = map_ElementTop(g_previous.tile, g_previous.element);
      const bool above = o > g + h, prevAbove = g_previous.lineHeight > gP + P.height;
      if (above != prevAbove) return 0;
    }
  }
  // Near the ends neither obscuration nor vehicles count, so an end's own vehicle doesn't block
  // there.
  if (nearEnd) return (o > g + h || !(T.flags & kElemNearEnds)) ? 1 : 0;
  if (o < g + h && (T.flags & kElemSolid)) return 0;
  const int level = g_mapTiles[size_t(tile)].tile_flags & 0x0F;
  if (obscuration < 300) {
    obscuration = COM_BlendValue(obscuration, 128 * level);
    // Held at 310, the tile's level gets past the 300 mark los_TraceLine records but not past the
    // 450 at which it closes the line.
    if (level > 0 && obscuration > 300) obscuration = 310;
  }
  // Below the top, concealment is blended in regardless; above it, only while the plain sum stays
  // under 200: 120 + 50 counts, 120 + 100 doesn't.
  if (o < g + h || T.conceal_value[band] + obscuration < 200)
    obscuration = COM_BlendValue(obscuration, T.conceal_value[band]);
  const bool inVehicle = (g_mapTiles[size_t(tile)].vehicle_mask >> element) & 1;
  if (inVehicle && !map_DeploymentFlag() && o <= g + 4) return 0;
  return 1;
}

uint8_t los_TraceLine(int16_t oTile, int8_t oElement, int8_t oStance, int32_t oVehicle, uint8_t oFlag, int16_t tTile,
                      int8_t tElement, int8_t tStance, int32_t tVehicle, uint8_t tFlag, int32_t& obscuration,
                      int16_t& firstTile, uint8_t& firstElement, int16_t& lastTile, uint8_t& lastElement,
                      int16_t* tileList) {
  int16_t list[kLosTileList];
  int count = 0;
  for (int16_t& t : list) t = -1;
  obscuration = 0;
  const bool oWhole = oElement < 0 || oElement > 15, tWhole = tElement < 0 || tElement > 15;
  const int8_t oe = oWhole ? 5 : oElement, te = tWhole ? 5 : tElement;
  // Preset to the target, so an open line with little obscuration reports the target itself, and a
  // bad tile number still leaves the outputs set.
  firstTile = tTile, firstElement = uint8_t(te), lastTile = tTile, lastElement = uint8_t(te);
  auto finish = [&](bool open) {
    if (tileList)
      for (int i = 0; i < kLosTileList; ++i) tileList[i] = list[i];
    return uint8_t(open ? 1 : 0);
  };
  if (oTile < 0 || oTile >= g_mapHeader.tileCount || tTile < 0 || tTile >= g_mapHeader.tileCount) return finish(false);
  oStance = AdjustStance(oTile, oe, oStance, oVehicle, oFlag);
  tStance = AdjustStance(tTile, te, tStance, tVehicle, tFlag);
  const uint8_t oEye = EyeHeight(oTile, oe, oStance, oFlag), tEye = EyeHeight(tTile, te, tStance, tFlag);
  const int D = map_EuclidDistance(oTile, oe, tTile, te, 0);
  FacingSide side = 1;
  const int heading = map_FacingBetween(oTile, oe, tTile, te, side);
  int startZone, endZone;
  // Samples strictly between the zones get the full test. On a diagonal with no vehicles and D =
  // 40 the zones are 6 and 34, so n = 8 to 32; with D = 12 no sample does.
  if (heading % 2 == 1) {
    startZone = 3 * oVehicle + 6;
    endZone = D - (3 * tVehicle + 6);
  } else if (side == 1 || heading >= 8) {
    startZone = oFlag + 2 * oVehicle + 4;
    endZone = D - (2 * tVehicle + 4) - tFlag;
  } else {
    startZone = (20 * oVehicle + 40) / 8;
    endZone = D - (20 * tVehicle + 40) / 8;
  }
  MapHeightLine line;
  map_InitHeightLine(line, oTile, oe, oEye, tTile, te, tEye);
  g_previous = PreviousSample{oTile, oe, oEye};
  bool open = true, recorded = false;
  int16_t st = oTile;
  uint8_t se = uint8_t(oe);
  for (int n = 2; n <= D; n += 2) {
    map_PositionAlongLine(oTile, oe, tTile, te, int16_t(n), st, se);
    if (st < 0 || st >= g_mapHeader.tileCount) break;
    const uint8_t lineHeight = map_HeightOnLine(line, st, int8_t(se));
    // A whole-tile observer isn't blocked by its own tile, but the sample is kept for the next
    // comparison.
    if (oWhole && st == oTile) {
      g_previous = PreviousSample{st, int8_t(se), lineHeight};
      continue;
    }
    if (tWhole && st == tTile) break;
    // Only consecutive repeats are dropped; once the list is full the trace goes on without
    // listing tiles.
    if ((count == 0 || list[count - 1] != st) && count < kLosTileList) list[count++] = st;
    const bool nearEnd = !(startZone < n && n < endZone);
    open = los_ElementPassable(st, int8_t(se), lineHeight, obscuration, nearEnd, 0) == 1;
    // Records the first sample past 300; a blocking element overwrites it. The 450 limit is
    // applied afterwards, so closing by obscuration keeps the earlier sample.
    if ((obscuration > 300 && !recorded) || !open) {
      firstTile = st, firstElement = se;
      recorded = true;
    }
    if (obscuration > 450) open = false;
    g_previous = PreviousSample{st, int8_t(se), lineHeight};
    if (!open) {
      lastTile = st, lastElement = se;
      break;
    }
  }
  return finish(open);
}
