// Tile queries: movement costs between positions per kind of unit, crossing a tile toward a facing,
// corner passage, cover and concealment.
#include <algorithm>
#include <cstdlib>

#include "map/map.h"
#include "map/map_sim.h"
#include "base/com.h"
#include "map/map_hooks.h"

namespace {

// Tile numbers run from 0 to tileCount - 1. Code that indexes g_mapTiles relies on this test
// having been made first, since TileValue and Scaled do no check of their own.
inline bool OffMap(int16_t t) { return t < 0 || t >= g_mapHeader.tileCount; }
// An element outside 0..15 becomes 5, the same element the code passes when it means the tile as a
// whole rather than a spot in it.
inline int8_t Elem(int8_t e) { return (e < 0 || e > 15) ? int8_t(5) : e; }

// TileMoveClass of an AI team type: 0..4 a vehicle class, -1 on foot.
int MoveClass(int type) {
  switch (type) {
    case 14:
    case 15:
    case 16:
      return 0;
    case 8:
      return 1;
    case 9:
      return 2;
    case 10:
    case 18:
    case 20:
      return 3;
    case 11:
    case 12:
    case 13:
    case 19:
      return 4;
    default:
      return -1;
  }
}

// With a vehicle class the type is ignored and obstacles weigh twenty times as much as roughness.
// On foot, types 6 and 7 pay a fifth more, cut to a whole number: foot_move 7 gives 8.4 and so 8.
int32_t TileValue(int16_t tile, int k, int type) {
  const MapTile& t = g_mapTiles[size_t(tile)];
  if (k >= 0) return t.move_value[k] + 20 * t.obstacle_cost + t.rough_cost;
  if (type == 6 || type == 7) return int16_t(int32_t(t.foot_move * 1.2));
  return t.foot_move;
}

int32_t Scaled(int16_t tile, int32_t v) { return g_mapTiles[size_t(tile)].hazardous == 1 ? v * 8 : v; }

// Kind of unit for cover and concealment: 2 vehicles, 1 guns, 0 soldiers.
int CoverKind(int type) {
  // Negative types, 0 to 7 and 17 fall through to soldiers.
  if ((type >= 8 && type <= 13) || (type >= 18 && type <= 127)) return 2;
  if (type >= 14 && type <= 16) return 1;
  return 0;
}

// Returns -1 where the step does not succeed, so callers must test the result before using it as
// an index.
int16_t NeighbourTile(int16_t tile, int8_t f) {
  int16_t t = tile;
  uint8_t e = 0;
  return map_StepPosition(f, t, e, 0) == 1 ? t : int16_t(-1);
}

// map_CanCrossToward for a whole side (side -1), answered in place where the tile bars nothing toward f.
inline bool Crosses(int8_t f, int16_t tile, int8_t element, int8_t k) {
  if (!OffMap(tile) && f >= 0 && f <= 7) {
    const MapTile& t = g_mapTiles[size_t(tile)];
    // A clear bit for f settles the answer, because with side -1 the full function looks at f
    // alone. A set bit still needs the full function, since an edge element or a passable corner
    // may lift the bar.
    if ((((k >= 0 && k <= 4) ? t.blocked[k] : t.foot_blocked) >> f & 1) == 0) return true;
  }
  return map_CanCrossToward(f, -1, tile, element, k) != 0;
}

// The walk of map_MoveCostBetween, with vehicleRule selecting the vehicle tile costs. The tiles the line
// crosses do not depend on the kind of unit, so one walk prices the line for n kinds at once (out[i] for
// types[i], 0 where the line is closed to it); it stops as soon as the line is closed to every kind.
void Walk(const int8_t* types, int n, int16_t A, int16_t B, int8_t a, int8_t b, bool vehicleRule, int32_t* out) {
  // Zeroing first makes each early return below read as closed. The caller keeps n within
  // kMoveClassesPerWalk, the size of the two arrays.
  for (int i = 0; i < n; ++i) out[i] = 0;
  if (OffMap(A) || OffMap(B)) return;
  int k[kMoveClassesPerWalk];
  bool open[kMoveClassesPerWalk];
  for (int i = 0; i < n; ++i) k[i] = MoveClass(types[i]), open[i] = true;
  a = Elem(a), b = Elem(b);
  const MapTile& tA = g_mapTiles[size_t(A)];
  // Within one tile the price is the bare move value, without obstacle, roughness or hazard. It is
  // 0 only where that value is 0 or all eight facings are barred (mask 255).
  if (A == B) {
    for (int i = 0; i < n; ++i)
      if ((k[i] >= 0 ? tA.blocked[k[i]] : tA.foot_blocked) != 255)
        out[i] = k[i] >= 0 ? tA.move_value[k[i]] : tA.foot_move;
    return;
  }
  int left = n;
  auto close = [&](int i) {
    open[i] = false, out[i] = 0;
    --left;
  };
  const int len = map_EuclidDistance(A, a, B, b, 0);
  int u = std::min(len, 8), w = u;
  int16_t P;
  uint8_t p;
  auto sample = [&](int at, int16_t& st, uint8_t& se) {
    map_PositionAlongLine(A, a, B, b, int16_t(std::min(at, len)), st, se);
  };
  sample(u, P, p);
  // Samples start 8 along the line, or at its end if it is shorter, and advance by 4 until they
  // leave A. w keeps that distance and becomes the starting divisor for the tile after A.
  while (P == A && u < len) {
    u += 4, w += 4;
    sample(u, P, p);
  }
  FacingSide s = 1;
  // Each step is tested along two facings: f1 between the tiles taken from element 5, and f2
  // between the actual elements. Their opposites, g1 and g2, are the sides by which the next tile
  // is entered.
  const int8_t f1 = map_FacingBetween(A, 5, P, 5, s);
  FacingSide whole = -1;
  const int8_t f2 = map_FacingBetween(A, a, P, int8_t(p), whole);
  int8_t g1 = map_OppositeFacing(f1), g2 = map_OppositeFacing(f2);
  FacingSide cw = -1, ccw = -1;
  const int8_t h1 = map_TurnFacing(g1, cw, 1), h2 = map_TurnFacing(g1, ccw, 0);
  for (int i = 0; i < n; ++i) {
    const int8_t ki = int8_t(k[i]);
    bool ok = vehicleRule || (Crosses(f1, A, a, ki) && Crosses(f2, A, a, ki));
    // A walker who starts on the edge behind the direction of travel, or on one beside that edge,
    // must also be able to cross toward it from element 5. The first edge that matches decides.
    if (ok && ki < 0) {
      if (map_ElementOnEdge(g1, a))
        ok = map_CanCrossToward(g1, s, A, 5, -1);
      else if (map_ElementOnEdge(h1, a))
        ok = map_CanCrossToward(h1, s, A, 5, -1);
      else if (map_ElementOnEdge(h2, a))
        ok = map_CanCrossToward(h2, s, A, 5, -1);
    }
    // A tile costs value * 8 / divisor, and the start tile has the fixed divisor 4, so it counts
    // double: value 10 gives 20, or 160 on a hazardous tile.
    if (ok)
      out[i] = vehicleRule ? map_VehicleTileCost(A, ki, 4, A, a, B, b) : Scaled(A, TileValue(A, ki, types[i]) * 8 / 4);
    if (!ok || (vehicleRule && out[i] == 0)) close(i);
  }
  if (left == 0) return;
  u += 8;
  int D = w;
  int guard = 0;
  while (P != B && ++guard < 4 * kMaxMapColumns) {
    // DP grows by 4 for each further sample that still falls in P, so a longer stretch in a tile
    // raises the divisor and lowers its price.
    int DP = D;
    int16_t Q;
    uint8_t q;
    sample(u, Q, q);
    while (Q == P && u < len) {
      u += 4, DP += 4;
      sample(u, Q, q);
    }
    if (Q == P) break;  // the walk reached the end of the line
    FacingSide s1 = -1, s2 = -1;
    const int8_t f1p = map_FacingBetween(P, 5, Q, 5, s1), f2p = map_FacingBetween(P, int8_t(p), Q, int8_t(q), s2);
    for (int i = 0; i < n; ++i) {
      if (!open[i]) continue;
      const int8_t ki = int8_t(k[i]);
      // A tile on the way must be open both toward the next tile and back toward the previous one.
      // Element -1 switches off the exemption for standing on an edge, as the unit is only passing
      // through.
      if (!Crosses(f1p, P, -1, ki) || !Crosses(g1, P, -1, ki) || !Crosses(f2p, P, -1, ki) || !Crosses(g2, P, -1, ki)) {
        close(i);
      } else if (vehicleRule) {
        // A tile cost of 0 means the tile is closed, not free, so it ends the line for this kind
        // instead of being added.
        const int32_t c = map_VehicleTileCost(P, ki, int16_t(DP), A, a, B, b);
        if (c == 0)
          close(i);
        else
          out[i] += c;
      } else if (DP >= 1) {
        out[i] += Scaled(P, TileValue(P, ki, types[i]) * 8 / DP);
      }
    }
    if (left == 0) return;
    u += 8;
    g1 = map_OppositeFacing(f1p), g2 = map_OppositeFacing(f2p);
    P = Q, p = q;
    // The next step is 8 long, or whatever remains of the line: with len 30 and u 32 it is 30 - 32
    // + 8 = 6.
    D = u > len ? len - u + 8 : 8;
  }
  for (int i = 0; i < n; ++i) {
    if (!open[i]) continue;
    const int8_t ki = int8_t(k[i]);
    // The last tile is tested for entry only, and with the real element b, so a unit stopping on
    // the edge it enters by may be let in where a passing one is not.
    if (!Crosses(g1, B, b, ki) || !Crosses(g2, B, b, ki)) {
      close(i);
      continue;
    }
    // A last tile reached with no distance left adds nothing (its tile cost would be 0 for d < 1 and
    // would wrongly close the walk).
    if (D < 1) continue;
    if (vehicleRule) {
      const int32_t c = map_VehicleTileCost(B, ki, int16_t(D), A, a, B, b);
      if (c == 0)
        close(i);
      else
        out[i] += c;
    } else {
      out[i] += Scaled(B, TileValue(B, ki, types[i]) * 8 / D);
    }
  }
}

int32_t Walk(int8_t type, int16_t A, int16_t B, int8_t a, int8_t b, bool vehicleRule) {
  int32_t cost;
  Walk(&type, 1, A, B, a, b, vehicleRule, &cost);
  return cost;
}

}  // namespace

// Returns 0 when the line is closed to the type or either tile is off the map, so 0 must not be
// taken for a cheap move.
int32_t map_MoveCostBetween(int8_t type, int16_t from, int16_t to, int8_t fromElement, int8_t toElement) {
  return Walk(type, from, to, fromElement, toElement, false);
}

void map_MoveCostsBetween(const int8_t* types, int n, int16_t from, int16_t to, int8_t fromElement, int8_t toElement,
                          int32_t* out) {
  // The clamp protects the fixed arrays in Walk. Entries of out past kMoveClassesPerWalk are left
  // unwritten.
  Walk(types, std::clamp(n, 0, kMoveClassesPerWalk), from, to, fromElement, toElement, false, out);
}

// Differs from map_MoveCostBetween in that the start tile's barred facings are not tested, and
// each tile is priced by map_VehicleTileCost, which also looks at vehicle_mask.
int32_t map_VehicleMoveCostBetween(int8_t type, int16_t from, int16_t to, int8_t fromElement, int8_t toElement) {
  return Walk(type, from, to, fromElement, toElement, true);
}

int32_t map_VehicleTileCost(int16_t T, int8_t k, int16_t d, int16_t A, int8_t a, int16_t B, int8_t b) {
  if (d < 1 || OffMap(T)) return 0;
  const MapTile& t = g_mapTiles[size_t(T)];
  if (t.vehicle_mask != 0) {
    // Toggles out of T's mask the element at P and those one step from it in the eight facings,
    // where they lie in T. The result is 0 only if the mask held exactly these, because toggling a
    // clear bit sets it. A position 17 or more away is passed over.
    auto others = [&](int16_t P, int8_t pe) -> uint16_t {
      if (map_PositionDistance(P, 5, T, 5, 0) >= 17) return 0;
      uint16_t m = t.vehicle_mask;
      pe = Elem(pe);
      if (P == T) m ^= uint16_t(1u << pe);
      for (int8_t f = 0; f < 8; ++f) {
        int16_t st = P;
        uint8_t se = uint8_t(pe);
        if (map_StepPosition(f, st, se, 1) == 1 && st == T) m ^= uint16_t(1u << se);
      }
      return m;
    };
    if (others(A, a) != 0 || others(B, b) != 0) return 0;
  }
  // Type 0 is passed, so the extra cost of types 6 and 7 does not arise here. With value 10, d 8
  // gives 10 and d 4 gives 20.
  const int32_t v = (k >= 0 && k <= 4) ? TileValue(T, k, 0) : TileValue(T, -1, 0);
  return Scaled(T, v * 8 / d);
}

uint8_t map_CanCrossToward(int8_t f, FacingSide side, int16_t tile, int8_t element, int8_t k) {
  if (OffMap(tile) || f < 0 || f > 7) return 1;
  int8_t f2 = f;
  // Side 2 or 0 brings in the facing next to f on that side, and a bar on either one counts. For
  // other sides f2 stays equal to f.
  if (side == 2 || side == 0) {
    FacingSide s = side;
    f2 = map_TurnFacing(f, s, side == 2 ? 1 : 0);
  }
  const MapTile& t = g_mapTiles[size_t(tile)];
  const uint8_t B = (k >= 0 && k <= 4) ? t.blocked[k] : t.foot_blocked;
  bool blocked = (B >> f) & 1 || (B >> f2) & 1;
  // A unit already standing on one of the two edges is not held by the bar.
  if (blocked && element != -1 && (map_ElementOnEdge(f, element) || map_ElementOnEdge(f2, element))) blocked = false;
  if (!blocked) return 1;
  // Vehicles stop here. On foot, an odd facing may still be open by way of its corner.
  if (k >= 0 && k <= 4) return 0;
  if ((f & 1) && map_CornerPassable(f, tile, -1)) return 1;
  if ((f2 & 1) && map_CornerPassable(f2, tile, -1)) return 1;
  return 0;
}

uint8_t map_CornerPassable(int8_t d, int16_t tile, int32_t third) {
  if (third != -1 || OffMap(tile)) return 0;
  static const int8_t kFlank[8][2] = {{-1, -1}, {2, 7}, {-1, -1}, {11, 14}, {-1, -1}, {13, 8}, {-1, -1}, {4, 1}};
  // For an odd facing, the two elements flanking the corner must have a known type with a nonzero
  // stance_move[0]. Even facings have no pair and skip this test.
  if (d >= 0 && d <= 7 && kFlank[d][0] >= 0) {
    for (int i = 0; i < 2; ++i) {
      const ElementType* T = map_ElementTypeOf(g_mapTiles[size_t(tile)].element_types[kFlank[d][i]]);
      if (!T || T->stance_move[0] == 0) return 0;
    }
  }
  FacingSide s1 = -1, s2 = -1;
  const int8_t a = map_TurnFacing(d, s1, 0), b = map_TurnFacing(d, s2, 1);
  auto open = [](int8_t f, int16_t t) { return map_CanCrossToward(f, -1, t, 5, -1) == 1; };
  // Looks at both ways round the corner: through the neighbour toward a and on toward b, and
  // through the neighbour toward b and on toward a.
  if (!open(a, tile) || !open(b, tile)) return 0;
  const int16_t na = NeighbourTile(tile, a);
  if (na >= 0 && (!open(map_OppositeFacing(a), na) || !open(b, na))) return 0;
  const int16_t nb = NeighbourTile(tile, b);
  if (nb < 0 || !open(map_OppositeFacing(b), nb) || !open(a, nb)) return 0;
  return 1;
}

int32_t map_ConcealValue(int8_t type, int16_t tile, int8_t f) {
  if (OffMap(tile)) return 0;
  const int kind = CoverKind(type);
  const MapTile& T = g_mapTiles[size_t(tile)];
  // For vehicles the neighbour's value is also divided by the obstacle cost of the unit's own tile
  // T. Concealment 60 with obstacle cost 2 gives 20, and a hazardous tile then cuts it to 5.
  auto value = [&](const MapTile& x) { return kind == 2 ? x.conceal[2] / (T.obstacle_cost + 1) : x.conceal[kind]; };
  int32_t c = value(T);
  if (f >= 0 && f <= 7) {
    const int16_t n = NeighbourTile(tile, f);
    c = std::max(c, value(g_mapTiles[size_t(n >= 0 ? n : tile)]));
  }
  if (T.hazardous == 1) c /= 4;
  return COM_ValueTo127(c);
}

int32_t map_CoverValue(int8_t type, int16_t tile, int8_t f) {
  if (OffMap(tile)) return 0;
  const int kind = CoverKind(type);
  const MapTile& T = g_mapTiles[size_t(tile)];
  int32_t c = T.cover[kind];
  // The better of the tile and its neighbour toward f counts. A facing outside 0..7 means the tile
  // alone, and a missing neighbour falls back to the tile itself.
  if (f >= 0 && f <= 7) {
    const int16_t n = NeighbourTile(tile, f);
    c = std::max(c, g_mapTiles[size_t(n >= 0 ? n : tile)].cover[kind]);
  }
  if (T.hazardous == 1) c /= 4;
  return COM_ValueTo127(c);
}

int32_t map_TileBuildingLevel(int16_t tile) {
  if (OffMap(tile)) return -1;
  const MapTile& t = g_mapTiles[size_t(tile)];
  // Having exits is what makes a tile count as a building, so level 0 with exits differs from -1.
  return t.building_exits != 0 ? t.building_level : -1;
}

uint8_t map_IsRoadTile(int16_t tile) {
  if (OffMap(tile)) return 0;
  int roads = 0;
  for (int16_t id : g_mapTiles[size_t(tile)].element_types) {
    const ElementType* T = map_ElementTypeOf(id);
    if (T && (T->flags & kElemRoad)) ++roads;
  }
  // At least 8 elements must carry the road flag.
  return roads > 7 ? 1 : 0;
}

namespace {
// Armoured kinds the attack value weighs as vehicles: wheeled type 9, the tracked types.
bool ArmouredType(int8_t type) { return type == 9 || type == 11 || type == 12 || type == 13 || type == 19; }
}  // namespace

int32_t map_AttackValue(const TeamInstance* attacker, int8_t attackerType, int16_t attackerTile,
                        const TeamInstance* target, int8_t targetType, int16_t targetTile) {
  if (OffMap(attackerTile) || OffMap(targetTile)) return 0;
  if (!attacker) {
    // Without an attacking team the value is 128 less the target's cover toward the attacker and a
    // fifth of the distance. Cover 60 against an armoured attacker counts 30, distance 50 adds 10,
    // and the result is 88. The cap at 128 keeps it from going negative.
    FacingSide side = -1;
    const Facing f = map_FacingBetween(targetTile, 5, attackerTile, 5, side);
    int32_t v = map_CoverValue(targetType, targetTile, int8_t(f));
    if (ArmouredType(attackerType)) v /= 2;
    v += map_PositionDistance(attackerTile, 5, targetTile, 5, 0) / 5;
    if (v > 128) v = 128;
    return COM_ValueTo127(128 - v);
  }
  if (!target) {
    const int16_t distance = map_PositionDistance(attackerTile, 5, targetTile, 5, 1);
    int32_t sum = 0;
    uint8_t cursor = 0;
    // cursor carries the position in the team from call to call, so it must start at 0 and be left
    // alone until null ends the loop.
    while (const SoldierInstance* s = map_SimServices().nextActiveMember(*attacker, cursor))
      sum += map_SimServices().firepowerAt(*s, distance, ArmouredType(targetType) ? 1 : 0);
    return COM_ValueTo127(sum);
  }
  return COM_ValueTo127(map_SimServices().fireValueAgainst(*attacker, attackerTile, target, targetTile));
}
