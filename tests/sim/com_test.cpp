// The combat arithmetic: blends, ratings, bands, dice and contests.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/rnd.h"
#include "base/com.h"

namespace {

// Checks the blend and the rating adjustment against fixed rows. A positive amount closes amount /
// 512 of the gap to the top of the scale, a negative one takes that share off the value: 100 with
// -256 loses half and gives 50. Results stay within 0..511, and small shares round away, as 3 with
// -100 stays 3.
TEST(ComTest, BlendAndRatingByTheTable) {
  struct Case {
    int32_t value, amount, want;
  } blends[] = {{500, 512, 511}, {255, 256, 383}, {100, -256, 50}, {3, -100, 3},   {511, -1, 511},
                {0, 0, 0},       {600, 0, 511},   {-5, 0, 0},      {256, -512, 0}, {10, 100000, 511}};
  for (const auto& c : blends) EXPECT_EQ(COM_BlendValue(c.value, c.amount), c.want) << c.value << " " << c.amount;
  struct Rating {
    // The rows fit a shift of weight times the square of (rating - 256) / 256, signed by the side
    // of 256. For rating 200 and weight 77 that is 77 * 56 * 56 / 65536 = 3, so 400 becomes 397.
    // With weight 0 the value passes unchanged, even above 511.
    int32_t value, rating, weight, want;
  } ratings[] = {{256, 511, 64, 319}, {256, 0, 64, 192}, {256, 256, 64, 256}, {400, 200, 77, 397}, {600, 100, 0, 600}};
  for (const auto& c : ratings)
    EXPECT_EQ(COM_AdjustByRating(c.value, c.rating, c.weight), c.want) << c.value << " " << c.rating;
}

TEST(ComTest, BandsAndSmallHelpers) {
  // The pairs sit on both sides of a step: 36 still gives 0 and 37 jumps to 7.
  const int32_t to127[][2] = {{36, 0}, {37, 7}, {431, 122}, {432, 127}, {-9, 0}, {256, 64}, {257, 71}};
  for (const auto& c : to127) EXPECT_EQ(COM_ValueTo127(c[0]), c[1]) << c[0];
  // The way back is no exact inverse: 431 survives the round trip through 122, but 37 becomes 7
  // and small results cover a whole band.
  const int32_t from127[][2] = {{1, 0}, {2, 81}, {122, 431}, {123, 476}};
  for (const auto& c : from127) EXPECT_EQ(COM_ValueFrom127(c[0]), c[1]) << c[0];
  const int32_t range[][2] = {{0, 0}, {-5, 1}, {10, 1}, {11, 2}, {110, 5}, {111, 5}, {160, 5}, {161, 6}, {461, 10}};
  for (const auto& c : range) EXPECT_EQ(COM_RangeClass(c[0]), c[1]) << c[0];
  // Rounding is uneven for small inputs, 10 giving 3 and 11 giving 4, and a negative input comes
  // back unchanged. The last value is 46340 squared, the largest square an int32_t can hold.
  const int32_t isqrt[][2] = {{0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {10, 3}, {11, 4}, {-7, -7}, {2147395600, 46340}};
  for (const auto& c : isqrt) EXPECT_EQ(COM_ISqrt(c[0]), c[1]) << c[0];
  // Results are hundredths of a radian, cut off rather than rounded: the arcsine of 0.99 is 1.429
  // and gives 142. Ratios above 1 count as 1, and a zero or negative divisor gives 0.
  const int32_t arcsin[][3] = {{50, 100, 52}, {-50, 100, -52}, {100, 100, 157}, {99, 100, 142},
                               {0, 7, 0},     {300, 100, 157}, {5, 0, 0},       {-5, -1, 0}};
  for (const auto& c : arcsin) EXPECT_EQ(COM_ArcSin100(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
  EXPECT_EQ(COM_OtherSide(0), 1);
  EXPECT_EQ(COM_OtherSide(1), 0);
  EXPECT_EQ(COM_OtherSide(2), -1);
  EXPECT_EQ(COM_SideOfNation(3), 0);
  EXPECT_EQ(COM_SideOfNation(4), 1);
  EXPECT_EQ(COM_RotateFacingMask(131, 0), 131);
  EXPECT_EQ(COM_RotateFacingMask(131, 1), 7);  // facings 7, 0, 1 turn to 0, 1, 2
  EXPECT_EQ(COM_RotateFacingMask(0x80, 9), 0x01);
  EXPECT_EQ(COM_RotateFacingMask(131, 2), 14);  // facings 1, 2, 3
  EXPECT_EQ(COM_RotateFacingMask(199, 1), 143);
  const int32_t values[8] = {100, 200, 300, 400, 0, 0, 0, 3};
  const int32_t weights[8] = {512, 256, 512, 512, 512, 512, 512, 1};
  // With no facing selected there is nothing to average, and the result is 512.
  EXPECT_EQ(COM_AverageOverMask(0, values, weights, false), 512);
  EXPECT_EQ(COM_AverageOverMask(0x03, values, weights, false), 150);
  EXPECT_EQ(COM_AverageOverMask(0x03, values, weights, true), 100);  // 100 and 200 x 256 / 512
  EXPECT_EQ(COM_AverageOverMask(0x80, values, weights, true), 1);    // at least 1 for a positive value
}

TEST(ComTest, DiceConsumeTheirDrawsInOrder) {
  rnd_SetSeed(1);  // draws 24836, 14008, 20239, ...
  // The two draws leave 4 and 184, so the roll is 189. Two remainders of at most 255 plus 1 span
  // exactly 1 to 511.
  EXPECT_EQ(COM_Roll1To511(), 24836 % 256 + 14008 % 256 + 1);
  EXPECT_EQ(COM_Roll0To127(), 20239 % 128);
  // Equal seeds after three plain draws and after both rolls prove that the rolls use three draws
  // together; one more or less would shift every later result of the sequence.
  rnd_SetSeed(1);
  rnd_Next();
  rnd_Next();
  rnd_Next();
  const int32_t after = rnd_GetSeed();
  rnd_SetSeed(1);
  COM_Roll1To511();
  COM_Roll0To127();
  EXPECT_EQ(rnd_GetSeed(), after);
  for (int i = 0; i < 2000; ++i) {
    const int32_t r = COM_Roll1To511();
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 511);
  }
}

TEST(ComTest, ContestsByTheirRules) {
  // Out of range: 3, no draw, and the diagnostic text.
  rnd_SetSeed(77);
  EXPECT_EQ(COM_CheckTrait(513, 0), 3);
  EXPECT_EQ(COM_CheckTrait(-1, 5), 3);
  EXPECT_EQ(rnd_GetSeed(), 77);
  EXPECT_STREQ(sim_MessageBuffer(), "Invalid parameter to COM_CheckTrait, -1, 5.");
  // Both zero: both grades 2, even.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(COM_CheckTrait(0, 0), 3);
  for (int i = 0; i < 200; ++i) {
    const int32_t o = COM_CheckTrait(512, 0);
    ASSERT_TRUE(o == 0 || o == 1) << o;  // a grades 5..7 against 2
  }
  // Four draws per contest.
  rnd_SetSeed(5);
  COM_CheckTrait(200, 300);
  const int32_t afterContest = rnd_GetSeed();
  rnd_SetSeed(5);
  for (int i = 0; i < 4; ++i) rnd_Next();
  EXPECT_EQ(rnd_GetSeed(), afterContest);
  EXPECT_EQ(COM_ProportionalContest(0, 0), 3);
  for (int i = 0; i < 200; ++i) {
    const int32_t o = COM_ProportionalContest(10, 0);
    ASSERT_GE(o, 0);
    ASSERT_LE(o, 3);
  }
  rnd_SetSeed(1);  // first draw 24836: c = 36, between a / 2 = 25 and 3a / 4 = 37
  // 36 is also 24836 modulo 100, the sum of the two values.
  EXPECT_EQ(COM_ProportionalContest(50, 50), 2);
}

}  // namespace
