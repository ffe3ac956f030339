// The combat arithmetic: every division and shift as the rules give them, and the draws in
// their fixed order, so that two machines compute the same battle.
#include "base/com.h"

#include <cmath>
#include <cstdio>

#include "base/rnd_gen.h"

namespace {

// One buffer serves all messages, so a later out-of-range COM_CheckTrait overwrites the text.
char g_message[kSimMessageBufferSize];

struct ArcSinTable {
  int32_t entry[101];
  ArcSinTable() {
    for (int i = 0; i <= 100; ++i)
      entry[i] = static_cast<int32_t>(std::trunc(100.0L * std::asin(static_cast<long double>(i) / 100.0L)));
  }
};
const ArcSinTable g_arcSin;

// Rows must rise by their first number, since the first limit not below value wins. With kTo127,
// 100 passes 36 and 81, stops at 114 and gives 13.
int32_t Band(int32_t value, const int32_t (*table)[2], int count, int32_t above) {
  for (int i = 0; i < count; ++i)
    if (value <= table[i][0]) return table[i][1];
  return above;
}

const int32_t kTo127[][2] = {{36, 0},   {81, 7},   {114, 13},  {140, 20},  {162, 26},  {181, 33}, {198, 39},
                             {214, 45}, {229, 52}, {243, 58},  {256, 64},  {269, 71},  {283, 77}, {298, 84},
                             {314, 90}, {331, 97}, {350, 103}, {372, 110}, {398, 116}, {431, 122}};
// Every step but the first and last maps back to the upper limit of its kTo127 band: 100 becomes
// 13 and returns as 114.
const int32_t kFrom127[][2] = {{1, 0},    {7, 81},   {13, 114},  {20, 140},  {26, 162},  {33, 181}, {39, 198},
                               {45, 214}, {52, 229}, {58, 243},  {64, 256},  {71, 269},  {77, 283}, {84, 298},
                               {90, 314}, {97, 331}, {103, 350}, {110, 372}, {116, 398}, {122, 431}};
const int32_t kRangeClass[][2] = {{10, 1}, {20, 2}, {40, 3}, {70, 4}, {160, 5}, {220, 6}, {290, 7}, {370, 8}, {460, 9}};

// A single roll is held against all thresholds. For v = 400 they are 200, 300, 400, 600 and 800,
// so a roll of 350 grades 5 and none grades below 4.
int32_t Grade(int32_t v) {
  const int32_t r = COM_Roll1To511();
  if (r < v / 2) return 7;
  if (r < (v / 4) * 3) return 6;
  if (r < v) return 5;
  if (r < (3 * v) / 2) return 4;
  if (r < 2 * v) return 3;
  return 2;
}

}  // namespace

char* sim_MessageBuffer() { return g_message; }

int32_t COM_BlendValue(int32_t value, int32_t amount) {
  int32_t change;
  if (amount > 0)
    change = static_cast<int32_t>((static_cast<int64_t>(512 - value) * amount) >> 9);
  else
    change = -static_cast<int32_t>((static_cast<int64_t>(value) * -static_cast<int64_t>(amount)) >> 9);
  const int32_t result = value + change;
  // Value 0 with amount 512 reaches 512, which the cap turns into 511.
  return result >= 512 ? 511 : result <= 0 ? 0 : result;
}

int32_t COM_AdjustByRating(int32_t value, int32_t rating, int32_t weight) {
  if (weight == 0) return value;
  // Rating 384 with weight 64 gives factor 160. Value 200 would scale to 250, but the change of 50
  // goes through COM_BlendValue, which adds only 312 x 50 / 512 = 30, for 230.
  const int32_t factor = 128 + (128 * ((512 * weight) / 128 + rating - 512)) / 512;
  const int32_t change = static_cast<int32_t>((static_cast<int64_t>(value) * factor) / 128) - value;
  return COM_BlendValue(value, change);
}

int32_t COM_ValueTo127(int32_t value) { return Band(value, kTo127, 20, 127); }
int32_t COM_ValueFrom127(int32_t value) { return Band(value, kFrom127, 20, 476); }

int32_t COM_RangeClass(int32_t amount) {
  // Without this test 0 would fall into the first band and give 1.
  if (amount == 0) return 0;
  return Band(amount, kRangeClass, 9, 10);
}

// The sum of two draws favours the middle, around 256, over the ends.
int32_t COM_Roll1To511() {
  const int32_t first = rnd_Next() % 256;
  const int32_t second = rnd_Next() % 256;
  return first + second + 1;
}

int32_t COM_Roll0To127() { return rnd_Next() % 128; }

int32_t COM_OtherSide(int32_t side) { return side == 0 ? 1 : side == 1 ? 0 : -1; }

uint8_t COM_SideOfNation(uint8_t nation) { return nation <= 3 ? 0 : 1; }

uint8_t COM_RotateFacingMask(uint8_t mask, uint8_t count) {
  for (uint8_t i = 0; i < count; ++i) mask = static_cast<uint8_t>((mask << 1) | (mask >> 7));
  return mask;
}

int32_t COM_CheckTrait(int32_t a, int32_t b) {
  if (a < 0 || a > 512 || b < 0 || b > 512) {
    std::snprintf(g_message, sizeof g_message, "Invalid parameter to COM_CheckTrait, %ld, %ld.", static_cast<long>(a),
                  static_cast<long>(b));
    return 3;
  }
  // The grade of a is drawn before that of b; swapping them would change the outcome for the same
  // seed.
  const int32_t ga = Grade(a);
  const int32_t gb = Grade(b);
  if (gb < ga / 2) return 0;
  if (gb < (3 * ga) / 4) return 1;
  if (gb < ga) return 2;
  if (ga < gb / 2) return 6;
  if (ga < (3 * gb) / 4) return 5;
  if (ga < gb) return 4;
  return 3;
}

int32_t COM_ProportionalContest(int32_t a, int32_t b) {
  const int32_t sum = a + b;
  if (sum == 0) return 3;
  // A negative total has no range to draw from: even.
  if (sum < 0) return 3;
  const int32_t c = rnd_Next() % sum;
  // The far ends of the range are the clearest wins and the border between a and b is even. With a
  // = 300 and b = 100, a draw of 50 gives 0, 250 gives 3 and 380 gives 4.
  if (c < a) {
    if (c < a / 4) return 0;
    if (c < a / 2) return 1;
    if (c < (3 * a) / 4) return 2;
    return 3;
  }
  const int32_t r = sum - c;
  if (r < b / 4) return 4;
  if (r < b / 2) return 5;
  if (r < (3 * b) / 4) return 6;
  return 3;
}

int32_t COM_AverageOverMask(uint8_t mask, const int32_t values[8], const int32_t weights[8], bool weighted) {
  int64_t sum = 0;
  int32_t count = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(mask & (1u << i))) continue;
    int32_t v = values[i];
    if (weighted) {
      // Keeps a small positive value from vanishing: 5 at weight 50 divides to 0 but counts as 1,
      // while 0 stays 0.
      const int32_t floor = v < 1 ? v : 1;
      v = static_cast<int32_t>((static_cast<int64_t>(v) * weights[i]) / 512);
      if (v < floor) v = floor;
    }
    sum += v;
    ++count;
  }
  return count ? static_cast<int32_t>(sum / count) : 512;
}

int32_t COM_ISqrt(int32_t n) {
  if (n <= 1) return n;
  int32_t r = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
  while (static_cast<int64_t>(r) * r > n) --r;
  while (static_cast<int64_t>(r + 1) * (r + 1) <= n) ++r;
  // r is the exact floor here. For n = 10 the remainder 1 is below 2, giving 3; for 11 it is 2,
  // giving 4.
  return static_cast<uint32_t>(n - r * r) >= static_cast<uint32_t>(r - 1) ? r + 1 : r;
}

int32_t COM_ArcSin100(int32_t a, int32_t b) {
  if (b <= 0) return 0;
  // The table covers only ratios from 0 to 1, so the sign is set aside and restored at the end.
  const int64_t magnitude = a < 0 ? -static_cast<int64_t>(a) : a;
  int64_t index = magnitude * 100 / b;
  if (index > 100) index = 100;
  const int32_t value = g_arcSin.entry[index];
  return a < 0 ? -value : value;
}

void COM_ShowErrorText(const char* text) { COM_ShellServices().fatalExit(text); }
