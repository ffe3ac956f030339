// Element cover: what a unit's own element and the next three elements toward a threat give it.
#include <algorithm>

#include "map/map.h"

namespace {
const ElementType& TypeOf(int16_t id) {
  static const ElementType kNone{};
  const ElementType* t = map_ElementTypeOf(id);
  return t ? *t : kNone;
}
inline int Posture(int8_t s) { return (s < 0 || s > 2) ? 0 : s; }
}  // namespace

void map_ElementProtectionPair(int16_t own, int16_t other, int8_t posture, int32_t& value, int32_t& factor) {
  const ElementType& T = TypeOf(own);
  const ElementType& U = TypeOf(other);
  const int s = Posture(posture);
  value = factor = 0;
  if (U.height == 0) return;
  if (T.cover_kind == 3) {
    value = U.cover_value[s], factor = U.cover_factor[s];
    if (U.cover_kind == 3) value >>= 2, factor >>= 2;
    return;
  }
  if (U.cover_kind == 1) return;
  value = std::max(U.cover_value[s], 0);
  factor = std::max(U.cover_factor[s], 0);
}

uint8_t map_ElementCover(int16_t tile, int8_t element, int8_t posture, int8_t facing, int8_t side, int32_t, int32_t& V,
                         int32_t& F) {
  V = F = 0;
  if (tile < 0 || tile >= g_mapHeader.tileCount || element < 0 || element > 15) return 0;
  const int s = Posture(posture);
  const int16_t t0 = g_mapTiles[size_t(tile)].element_types[element];
  const ElementType& T0 = TypeOf(t0);
  if (facing == 8) {
    V = T0.overhead_value * 40, F = T0.overhead_factor;
    return 0;
  }
  if (facing < 0 || facing > 7) return 0;
  if (T0.cover_kind == 1 || T0.cover_kind == 2)
    V = T0.cover_value[s], F = T0.cover_factor[s];
  else if (T0.cover_kind == 4)
    V = T0.cover_value[s] * 3 / 4, F = T0.cover_factor[s] * 3 / 4;
  uint8_t result = 0;
  int16_t t = tile;
  uint8_t e = uint8_t(element);
  for (int step = 1; step <= 3; ++step) {
    if (map_StepPosition(facing, t, e, 1) == -1) break;
    const MapTile& nt = g_mapTiles[size_t(t)];
    if (((nt.vehicle_mask >> e) & 1) && int((nt.side_mask >> e) & 1) == (side == 1 ? 1 : 0)) result = 1;
    const int16_t ti = nt.element_types[e];
    int32_t a, b;
    map_ElementProtectionPair(t0, ti, int8_t(s), a, b);
    if (step == 1) {
      V = std::max(V, a), F = std::max(F, b);
      const ElementType& T1 = TypeOf(ti);
      if (((T0.flags & kElemNoOverrun) && (T1.flags & kElemNoOverrun)) ||
          (T1.cover_kind == 5 && nt.heights[e] <= g_mapTiles[size_t(tile)].heights[element])) {
        V = T0.cover_value[s] / 2, F = T0.cover_factor[s] / 2;
        break;
      }
      if (V >= 350) break;
    } else if (step == 2) {
      if (a > 0) V = std::max(V, 3 * a / 4), F = std::max(F, b);
      if (V >= 250) break;
    } else if (a > 0) {
      V = std::max(V, a / 2), F = std::max(F, b);
    }
  }
  return result;
}
