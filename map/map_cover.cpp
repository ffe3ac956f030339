// Element cover: what a unit's own element and the next three elements toward a threat give it.
#include <algorithm>

#include "map/map.h"

namespace {
// Rates the cover an element offers against one facing. map_ElementCover starts from the element's
// own type, then lets ElementWalk take up to three steps toward the threat and lets ProtectionPair
// judge each element met, with less weight the farther it lies. An unknown type id reads as a
// blank ElementType, so the rules need no null tests.
const ElementType& TypeOf(int16_t id) {
  static const ElementType kNone{};
  const ElementType* t = map_ElementTypeOf(id);
  return t ? *t : kNone;
}
// Keeps the index inside the three posture entries of the cover arrays.
inline int Posture(int8_t s) { return (s < 0 || s > 2) ? 0 : s; }

// Element steps toward one facing, as map_StepPosition takes them in element mode, with the tile's
// column kept alongside so that no step divides. Step is false at the map's edge.
class ElementWalk {
 public:
  ElementWalk(int16_t tile, int element, int8_t facing)
      : W_(g_mapHeader.columns), t_(tile), x_(W_ > 0 ? tile % W_ : 0), e_(element), f_(facing) {}
  // Diagonal facings move on both axes, and the second move is made even if the first failed.
  // After false the position may be half moved, so the walk must end there.
  bool Step() {
    if (W_ <= 0) return false;
    bool ok = true;
    if (f_ == 7 || f_ == 0 || f_ == 1) ok = North() && ok;
    if (f_ >= 1 && f_ <= 3) ok = East() && ok;
    if (f_ >= 3 && f_ <= 5) ok = South() && ok;
    if (f_ >= 5 && f_ <= 7) ok = West() && ok;
    return ok;
  }
  int16_t tile() const { return t_; }
  int element() const { return e_; }

 private:
  // Elements lie 4 x 4 in a tile, row by row. North from element 2 leaves the tile and lands on
  // element 14 of the one above.
  bool North() {
    if (e_ >= 4)
      e_ -= 4;
    else if (t_ >= W_)
      t_ = int16_t(t_ - W_), e_ += 12;
    else
      return false;
    return true;
  }
  bool South() {
    if (e_ < 12)
      e_ += 4;
    else if (t_ < g_mapHeader.tileCount - W_)
      t_ = int16_t(t_ + W_), e_ -= 12;
    else
      return false;
    return true;
  }
  bool East() {
    if (e_ % 4 != 3)
      e_ += 1;
    else if (x_ != W_ - 1)
      t_ = int16_t(t_ + 1), ++x_, e_ -= 3;
    else
      return false;
    return true;
  }
  bool West() {
    if (e_ % 4 != 0)
      e_ -= 1;
    else if (x_ != 0)
      t_ = int16_t(t_ - 1), --x_, e_ += 3;
    else
      return false;
    return true;
  }
  int W_;
  int16_t t_;
  int x_, e_;
  int8_t f_;
};
}  // namespace

namespace {
// The protection an element of type T gets from one of type U (posture 0..2); inline for the cover walk.
inline void ProtectionPair(const ElementType& T, const ElementType& U, int s, int32_t& value, int32_t& factor) {
  value = factor = 0;
  if (U.height == 0) return;
  // An own element of kind 3 takes the other's values unfiltered, or a quarter of them if that is
  // kind 3 too: 200 becomes 50.
  if (T.cover_kind == 3) {
    value = U.cover_value[s], factor = U.cover_factor[s];
    if (U.cover_kind == 3) value >>= 2, factor >>= 2;
    return;
  }
  if (U.cover_kind == 1) return;
  value = std::max(U.cover_value[s], 0);
  factor = std::max(U.cover_factor[s], 0);
}
}  // namespace

void map_ElementProtectionPair(int16_t own, int16_t other, int8_t posture, int32_t& value, int32_t& factor) {
  ProtectionPair(TypeOf(own), TypeOf(other), Posture(posture), value, factor);
}

// The cover comes back in V and F; the return value only tells whether a vehicle of the given side
// stands on an element the walk reached.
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
  ElementWalk walk(tile, element, facing);
  for (int step = 1; step <= 3; ++step) {
    if (!walk.Step()) break;
    const int16_t t = walk.tile();
    const int e = walk.element();
    const MapTile& nt = g_mapTiles[size_t(t)];
    // Tested before the cover rules, so a vehicle on this element still counts when they end the
    // walk.
    if (((nt.vehicle_mask >> e) & 1) && int((nt.side_mask >> e) & 1) == (side == 1 ? 1 : 0)) result = 1;
    const ElementType& T1 = TypeOf(nt.element_types[e]);
    int32_t a, b;
    ProtectionPair(T0, T1, s, a, b);
    // The value counts in full at step 1, three quarters at step 2 and half at step 3, so 200
    // gives 200, 150 and 100. The factor is not reduced.
    if (step == 1) {
      V = std::max(V, a), F = std::max(F, b);
      // Here the neighbour gives nothing: the result drops to half the element's own cover and the
      // walk ends.
      if (((T0.flags & kElemNoOverrun) && (T1.flags & kElemNoOverrun)) ||
          (T1.cover_kind == 5 && nt.heights[e] <= g_mapTiles[size_t(tile)].heights[element])) {
        V = T0.cover_value[s] / 2, F = T0.cover_factor[s] / 2;
        break;
      }
      // Good enough cover stops the walk, so vehicles farther on are not noticed either.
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
