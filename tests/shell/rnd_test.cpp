// The deterministic generator, the clock, the runtime generator and rectangle centring.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Tools/qd.h"
#include "shell/dd.h"
#include "shell/rnd.h"
#include "shell/snd_deps.h"

namespace {

TEST(RndTest, SeedOneGivesTheKnownSequence) {
  rnd_SetSeed(1);
  const int32_t seeds[] = {31415622, 74231263, 24759324};
  const int32_t results[] = {24836, 14008, 20239};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rnd_Next(), results[i]) << "step " << i;
    EXPECT_EQ(rnd_GetSeed(), seeds[i]) << "step " << i;
  }
}

TEST(RndTest, SameSeedSameSequenceAndRangeBounds) {
  rnd_SetSeed(987654);
  std::vector<int32_t> first;
  for (int i = 0; i < 200; ++i) first.push_back(rnd_Next());
  rnd_SetSeed(987654);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(rnd_Next(), first[i]);

  std::set<int32_t> seen;
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(rnd_Range(0), 0);
    const int32_t r = rnd_Range(9);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 9);
    seen.insert(r);
  }
  EXPECT_EQ(seen.size(), 10u);
}

TEST(RndTest, EdgeSeedsAndBoundsStaySafe) {
  // A negative seed gives a negative remainder: the result is its absolute value.
  rnd_SetSeed(-123456789);
  for (int i = 0; i < 50; ++i) {
    const int32_t r = rnd_Next();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32766);
  }
  // A negative bound has no range: 0, and the step is still taken.
  rnd_SetSeed(1);
  EXPECT_EQ(rnd_Range(-1), 0);
  EXPECT_EQ(rnd_GetSeed(), 31415622);
  // The bound is taken as 16 bits: 65536 + 4 is 4.
  rnd_SetSeed(1);
  EXPECT_EQ(rnd_Range(65540), 24836 % 5);
}

TEST(RndTest, ClockIsMonotonicAndRuntimeGeneratorIsSeparate) {
  uint32_t last = rnd_Milliseconds();
  for (int i = 0; i < 1000; ++i) {
    const uint32_t now = rnd_Milliseconds();
    ASSERT_GE(now - last, 0u);
    ASSERT_LT(now - last, 1000u);
    last = now;
  }
  rnd_SetSeed(42);
  rnd_SeedRuntime(7);
  for (int i = 0; i < 100; ++i) {
    const int32_t r = rnd_Runtime();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
  EXPECT_EQ(rnd_GetSeed(), 42);  // the deterministic stream is untouched
}

// The sound thread draws at moments real time decides; its draws must not move the screens' draws.
TEST(RndTest, SoundDrawsLeaveTheRuntimeStreamAlone) {
  rnd_SeedRuntime(7);
  std::vector<int32_t> alone;
  for (int i = 0; i < 8; ++i) alone.push_back(rnd_Runtime());
  rnd_SeedRuntime(7);
  std::vector<int32_t> beside;
  for (int i = 0; i < 8; ++i) {
    const int32_t sound = sndx_Random();
    ASSERT_GE(sound, 0);
    ASSERT_LE(sound, 32767);
    beside.push_back(rnd_Runtime());
  }
  EXPECT_EQ(alone, beside);
}

TEST(RndTest, CenterRectKeepsSizeAndRoundsTowardZero) {
  struct Case {
    Rect rect, frame, want;
  } cases[] = {
      {{0, 0, 10, 10}, {0, 0, 100, 50}, {45, 20, 55, 30}},
      {{5, 5, 16, 8}, {0, 0, 100, 100}, {45, 49, 56, 52}},  // 11 x 3: halves 5 and 1
      {{0, 0, 40, 40}, {10, 10, 30, 30}, {0, 0, 40, 40}},   // larger than the frame
      {{-3, -3, 0, 0}, {-10, -10, 10, 10}, {-1, -1, 2, 2}},
  };
  for (const auto& c : cases) {
    Rect r = c.rect;
    qd_CenterRect(&r, &c.frame);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
}

}  // namespace
