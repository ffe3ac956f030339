// Directions (128 steps) and facings (8 compass points): the angle tables, conversions and turns.
#include <cmath>
#include <cstdlib>

#include "map/map.h"
#include "base/com.h"

// Converts between offsets, angles, directions of 128 steps and the eight facings, and turns one
// heading toward another. Directions and facings both start at 0 = up (negative y) and run
// clockwise, 16 steps to a facing. A facing can carry a side from 0 to 2 that splits it further;
// map_TurnFacing defines the order of these finer headings, and the arc functions count by calling
// it. map_InitAngleTables must run first, because the lookups read the tables it fills.
float DirectionAngleTable[128];
FacingBand FacingBandTable[2][5];
int8_t EdgeFacing[2] = {2, 6};

void map_InitAngleTables() {
  for (int k = 0; k < 128; ++k) DirectionAngleTable[k] = float(k) * (6.2831855f * 0.0078125f);
  const float pi = 3.14159265f;
  // Each band holds its outer bound, growing away from 0; map_FacingFromRadians relies on that
  // order because it takes the previous bound as the inner one.
  const FacingBand pos[5] = {{pi / 8, 2}, {3 * pi / 8, 1}, {5 * pi / 8, 0}, {7 * pi / 8, 7}, {pi, 6}};
  const FacingBand neg[5] = {{-pi / 8, 2}, {-3 * pi / 8, 3}, {-5 * pi / 8, 4}, {-7 * pi / 8, 5}, {-pi, 6}};
  for (int i = 0; i < 5; ++i) {
    FacingBandTable[0][i] = pos[i];
    FacingBandTable[1][i] = neg[i];
  }
}

void map_PolarOffset(int32_t x, int32_t y, int32_t direction, int32_t d, int32_t& outX, int32_t& outY) {
  // The factor is the system's own (slightly below 2 pi / 128); kept so that drawn offsets match.
  const double theta = double(direction + 96) * 0.0489375;
  // Adding 96 steps turns direction 0 to point up. With the small factor and truncation toward
  // zero, direction 0 at distance 100 gives the offset (-1, -99).
  outX = x + int32_t(std::trunc(d * std::cos(theta)));
  outY = y + int32_t(std::trunc(d * std::sin(theta)));
}

// Axes and exact diagonals are answered without the table, and a zero vector gives 0. For the
// rest, b is the clockwise angle from up and c the first direction of its quadrant.
Direction map_DirectionFromVector(int32_t dx, int32_t dy) {
  if (dx == 0) return dy <= 0 ? 0 : 64;
  if (dy == 0) return dx <= 0 ? 96 : 32;
  if (dx == dy) return dx <= 0 ? 112 : 48;
  if (dx == -dy) return dx <= 0 ? 80 : 16;
  long double b = 1.57079632679489661923L - std::atan2((long double)(-dy), (long double)dx);
  int c;
  if (dy < 0 && dx > 0)
    c = 1;
  else if (dy > 0 && dx >= 0)
    c = 33;
  else if (dy > 0 && dx < 0)
    c = 65;
  else {
    b += 6.2831855f;
    c = 97;
  }
  // Takes the first table angle not below b, so it rounds up: (1, -2) is 9.4 steps and gives 10.
  // What lies beyond the loop gets c + 30, so 0, 32, 64 and 96 come only from vectors on an axis.
  for (int i = c; i <= c + 29; ++i)
    if (b <= (long double)DirectionAngleTable[i]) return Direction(i);
  return Direction(c + 30);
}

// The sign is turned because y grows downward. Bounds are inclusive and the first band wins, so
// exactly pi / 8 is still facing 2. An angle beyond pi either way fits no band and ends in the
// final 0.
Facing map_FacingFromRadians(float angle) {
  const float a = -angle;
  float previous = 0;
  if (a >= 0) {
    for (const FacingBand& band : FacingBandTable[0]) {
      if (previous <= a && band.bound >= a) return Facing(int(band.facing));
      previous = band.bound;
    }
  } else if (a < 0) {
    for (const FacingBand& band : FacingBandTable[1]) {
      if (a <= previous && a >= band.bound) return Facing(int(band.facing));
      previous = band.bound;
    }
  }
  return 0;  // not a number
}

float map_FacingRadians(int8_t facing) {
  const int i = facing * 16;
  return (i >= 0 && i < 128) ? DirectionAngleTable[i] : 0.0f;
}

long double map_Atan2(int32_t x, int32_t y) { return std::atan2((long double)y, (long double)x); }

float map_VectorLength(int32_t x, int32_t y) {
  // x * x + y * y must stay below 2^31, since the sum is read back as a signed number.
  const uint32_t s = uint32_t(x) * uint32_t(x) + uint32_t(y) * uint32_t(y);  // 32-bit sum of squares
  return std::sqrt(float(int32_t(s)));
}

int32_t map_PointDistance(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const int16_t dx = int16_t(x1 - x2), dy = int16_t(y1 - y2);
  return int32_t(std::trunc(std::sqrt(double(dx) * dx + double(dy) * dy)));
}

void map_ScaleVector(int16_t x, int16_t y, float factor, int16_t& outX, int16_t& outY) {
  if (factor == 0) {
    outX = outY = 0;
    return;
  }
  const double len = factor * std::sqrt(double(x) * x + double(y) * y);
  const double a = std::atan2(double(y), double(x));
  outX = int16_t(std::trunc(len * std::cos(a)));
  outY = int16_t(std::trunc(len * std::sin(a)));
}

// Rounds to the nearest facing: 7 gives 0 and 8 gives 1. From 120 on the quotient is 8, which is
// facing 0 again.
Facing map_FacingOfDirection(int16_t direction) {
  const int f = (8 * direction + 64) / 128;
  return Facing(f == 8 ? 0 : f);
}

Facing map_OppositeFacing(int8_t facing) {
  if (facing < 0 || facing > 9) return Facing(-1);
  if (facing == 8) return 9;
  if (facing == 9) return 8;
  return Facing((facing + 4) % 8);
}

Direction map_OppositeDirection(int16_t direction) {
  if (direction < 0 || direction >= 128) return -1;
  return Direction((direction + 64) % 128);
}

// Wraps once only, so the direction must lie in 0..127 and n must not exceed 128.
Direction map_AddDirection(int16_t direction, int16_t n, uint8_t clockwise) {
  int s = clockwise ? direction + n : direction - n;
  if (s < 0)
    s += 128;
  else if (s >= 128)
    s -= 128;
  return Direction(s);
}

// With a side in 0..2 this turns by half a facing. Clockwise from side 2 it goes to side 1 of the
// next facing, skipping side 0, which is the same heading as the one just left; a full circle
// takes 16 turns. Any other side value turns a whole facing and is left as it is.
Facing map_TurnFacing(int8_t facing, FacingSide& side, uint8_t clockwise) {
  if (facing < 0) return 0;
  if (facing == 8 || facing == 9) return facing;
  if (facing >= 10) return 9;
  const bool valid = side >= 0 && side <= 2;
  int f = facing;
  if (clockwise) {
    if (!valid)
      ++f;
    else if (side == 0)
      side = 1;
    else if (side == 1)
      side = 2;
    else {
      side = 1;
      ++f;
    }
  } else {
    if (!valid)
      --f;
    else if (side == 2)
      side = 1;
    else if (side == 1)
      side = 0;
    else {
      side = 1;
      --f;
    }
  }
  if (f > 7) f = 0;
  if (f < 0) f = 7;
  return Facing(f);
}

// Returns 1 for clockwise. From 120 to 4 the difference is 116, more than half a circle, so the
// shorter way is 12 steps clockwise. Equal directions also give 1.
uint8_t map_TurnSense(int16_t from, int16_t to) {
  const int16_t d = int16_t(from - to);
  if (std::abs(d) <= 64) return d <= 0 ? 1 : 0;
  return d >= 0 ? 1 : 0;
}

// The returned distance is the one before the step. From 127 toward 2 it is 3, and out becomes 0.
int16_t map_TurnToward(int16_t current, int16_t target, int16_t& out) {
  const uint8_t cw = map_TurnSense(current, target);
  int dist = std::abs(current - target);
  if (dist > 64) dist = 128 - dist;
  if (dist > 0) {
    int n = cw ? current + 1 : current - 1;
    if (n < 0) n += 128;
    if (n >= 128) n -= 128;
    out = int16_t(n);
  } else {
    out = target;
  }
  return int16_t(dist);
}

namespace {
// Same heading: equal pairs, or (f, 2) against (f + 1, 0) in either order. Side -1 counts as 1.
bool SameHeading(int f1, FacingSide s1, int f2, FacingSide s2) {
  if (s1 == -1) s1 = 1;
  if (s2 == -1) s2 = 1;
  if (f1 == f2 && s1 == s2) return true;
  if (s1 == 2 && s2 == 0 && (f1 + 1) % 8 == f2) return true;
  if (s1 == 0 && s2 == 2 && (f2 + 1) % 8 == f1) return true;
  return false;
}
}  // namespace

// Eight turns are half a circle, so this tells whether the second heading lies clockwise of the
// first, with the opposite heading included.
bool map_FacingInArc(int8_t f1, FacingSide s1, int8_t f2, FacingSide s2) {
  if (s1 == -1) s1 = 1;
  if (s2 == -1) s2 = 1;
  int8_t f = f1;
  FacingSide s = s1;
  for (int test = 0; test < 9; ++test) {
    if (SameHeading(f, s, f2, s2)) return true;
    if (test < 8) f = map_TurnFacing(f, s, 1);
  }
  return false;
}

int16_t map_ArcFacings(int8_t f1, FacingSide s1, int8_t f2, FacingSide s2, uint8_t& outFacing, FacingSide& outSide) {
  outFacing = uint8_t(f1);
  outSide = s1;
  if (f1 >= 8 || f2 >= 8 || f1 < 0 || f2 < 0) return 0;
  const uint8_t cw = map_FacingInArc(f1, s1, f2, s2) ? 1 : 0;
  FacingSide s = s1;
  if (s1 == -1 && s2 != -1) s = 1;
  // A target without a side is counted in whole facings; a start without one begins at the middle
  // when the target has a side. From 0 to 2, both with side -1, two steps are counted and
  // outFacing is 1, the first of them.
  if (s2 == -1) s = -1;
  int8_t f = f1;
  for (int16_t steps = 0;; ++steps) {
    if (SameHeading(f, s, f2, s2)) return steps;
    if (steps >= 10) return 10;
    f = map_TurnFacing(f, s, cw);
    if (steps == 0) {
      outFacing = uint8_t(f);
      outSide = s;
    }
  }
}

// Side 0 adds the facing before and side 2 the one after: facing 0 with side 0 gives 0x81.
uint8_t map_FacingMask(int8_t facing, FacingSide side) {
  if (facing < 0 || facing >= 8) return 0;
  uint8_t m = uint8_t(1u << facing);
  if (side == 0) m |= uint8_t(1u << ((facing + 7) % 8));
  if (side == 2) m |= uint8_t(1u << ((facing + 1) % 8));
  return m;
}

Facing map_FacingFromMask(uint8_t mask, uint8_t side) {
  if (mask == 0) return Facing(-1);
  if (mask == 0xFF) {
    // The other side's edge; a side outside 0..1 has no other side, and side 0's edge stands in.
    const int32_t other = COM_OtherSide(side);
    return other < 0 ? EdgeFacing[0] : EdgeFacing[other];
  }
  // Starting at a clear bit keeps a run that passes from 7 to 0 in one piece. There is one, since
  // 0xFF was answered above.
  int i = 0;
  while (mask & (1u << i)) ++i;
  int start = i, n = 0;
  bool started = false;
  uint32_t m = mask;
  for (int k = 0; k < 8; ++k) {
    const int bit = (i + k) % 8;
    if (m & (1u << bit)) {
      ++n;
      started = true;
      m &= ~(1u << bit);
    } else if (!started || (n == 1 && m != 0)) {
      // A single set bit is dropped for a later run while other bits remain; otherwise the first
      // run ends the search.
      start = bit;
      n = 0;
      started = false;
    } else {
      break;
    }
  }
  // start is the clear bit just before the run. Mask 0x07 has start 7 and n = 3, so r = 9 and the
  // facing is 1, the middle; of two bits the later one is taken.
  const int r = start + (n > 1 ? n / 2 + 1 : n);
  return Facing(r % 8);
}
