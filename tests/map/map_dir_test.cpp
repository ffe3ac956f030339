// Directions and facings: conversions, turns, arcs and masks.
#include <gtest/gtest.h>

#include <cmath>

#include "map/map.h"
#include "map_fixture.h"

namespace {

// Checks the conversions between 128 directions, 8 facings and radians, then turns, arcs and
// facing masks built on them. Directions run clockwise from 0 at north, so 32 is east, and a
// facing spans 16 directions. SetUp fills the angle table and the two EdgeFacing entries first,
// because the tests read that shared state.
struct DirTest : ::testing::Test {
  void SetUp() override {
    map_InitAngleTables();
    EdgeFacing[0] = 2;
    EdgeFacing[1] = 6;
  }
};

TEST_F(DirTest, AngleTableIsSinglePrecisionSteps) {
  EXPECT_EQ(DirectionAngleTable[0], 0.0f);
  EXPECT_EQ(DirectionAngleTable[32], 32.0f * (6.2831855f * 0.0078125f));
  EXPECT_FLOAT_EQ(map_FacingRadians(2), 3.14159265f / 2);
}

TEST_F(DirTest, DirectionFromVector) {
  // A vector just off an axis keeps off it: (1, -1000) gives 1 and (1000, -1) gives 31, not 0 and
  // 32. Only a zero component yields the axis itself, and the null vector yields 0.
  struct Case {
    int dx, dy, dir;
  } cases[] = {{0, 0, 0},  {1, 0, 32},  {0, 1, 64},       {-1, 0, 96},   {1, -1, 16},
               {1, 1, 48}, {-1, 1, 80}, {-1, -1, 112},    {1, -1000, 1}, {1000, -1, 31},
               {0, -5, 0}, {2, -1, 23}, {-1, -1000, 127}, {-1000, 1, 95}};
  for (const Case& c : cases) EXPECT_EQ(map_DirectionFromVector(c.dx, c.dy), c.dir) << c.dx << "," << c.dy;
}

TEST_F(DirTest, FacingFromRadiansBands) {
  const float pi = 3.14159265f;
  struct Case {
    float angle;
    int facing;
  } cases[] = {{0.0f, 2}, {-0.3f, 2}, {-1.0f, 1},  {-pi / 2, 0}, {-2.0f, 7}, {-3.0f, 6},
               {0.3f, 2}, {1.0f, 3},  {pi / 2, 4}, {2.0f, 5},    {3.0f, 6}};
  for (const Case& c : cases) EXPECT_EQ(map_FacingFromRadians(c.angle), c.facing) << c.angle;
  EXPECT_EQ(map_FacingFromRadians(std::nanf("")), 0);
}

TEST_F(DirTest, FacingAndDirectionArithmetic) {
  for (int d = 0; d < 8; ++d) EXPECT_EQ(map_FacingOfDirection(int16_t(d)), 0);
  EXPECT_EQ(map_FacingOfDirection(8), 1);
  for (int d = 120; d < 128; ++d) EXPECT_EQ(map_FacingOfDirection(int16_t(d)), 0);
  EXPECT_EQ(map_OppositeFacing(8), 9);
  EXPECT_EQ(map_OppositeFacing(9), 8);
  EXPECT_EQ(map_OppositeFacing(10), -1);
  EXPECT_EQ(map_OppositeFacing(-1), -1);
  EXPECT_EQ(map_OppositeFacing(3), 7);
  EXPECT_EQ(map_OppositeDirection(128), -1);
  EXPECT_EQ(map_OppositeDirection(100), 36);
  EXPECT_EQ(map_AddDirection(120, 10, 1), 2);
  EXPECT_EQ(map_AddDirection(5, 10, 0), 123);
  EXPECT_EQ(map_TurnSense(0, 64), 1);
  EXPECT_EQ(map_TurnSense(64, 0), 0);
  int16_t out = -5;
  // From 0 to 100 the short way is 28 steps anticlockwise, so out receives one step that way,
  // wrapped to 127.
  EXPECT_EQ(map_TurnToward(0, 100, out), 28);
  EXPECT_EQ(out, 127);
  EXPECT_EQ(map_TurnToward(10, 10, out), 0);
  EXPECT_EQ(out, 10);
}

TEST_F(DirTest, TurnFacingWalksHalfSteps) {
  FacingSide s = 1;
  int8_t f = 0;
  // Pairs are facing and side. Side 2 of one facing and side 0 of the next are the same half step,
  // so a turn goes from side 2 straight to side 1 of the next facing.
  const int expect[][2] = {{0, 2}, {1, 1}, {1, 2}, {2, 1}};
  for (const auto& e : expect) {
    f = map_TurnFacing(f, s, 1);
    EXPECT_EQ(f, e[0]);
    EXPECT_EQ(s, e[1]);
  }
  s = 0;
  EXPECT_EQ(map_TurnFacing(0, s, 0), 7);
  EXPECT_EQ(s, 1);
  s = -1;
  EXPECT_EQ(map_TurnFacing(7, s, 1), 0);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(map_TurnFacing(-3, s, 1), 0);
  EXPECT_EQ(map_TurnFacing(9, s, 1), 9);
  EXPECT_EQ(map_TurnFacing(12, s, 1), 9);
}

TEST_F(DirTest, ArcsAndMasks) {
  EXPECT_TRUE(map_FacingInArc(0, 1, 4, 1));
  EXPECT_FALSE(map_FacingInArc(0, 1, 4, 2));
  EXPECT_TRUE(map_FacingInArc(0, 2, 1, 0));
  uint8_t f = 0;
  FacingSide s = 0;
  // The result counts the steps and f and s receive the first one: from 0 to 6 is two steps,
  // starting with 7.
  EXPECT_EQ(map_ArcFacings(0, -1, 6, -1, f, s), 2);
  EXPECT_EQ(f, 7);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(map_ArcFacings(0, 1, 2, 1, f, s), 4);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(map_ArcFacings(8, 1, 2, 1, f, s), 0);
  EXPECT_EQ(map_FacingMask(0, 0), 0x81);
  EXPECT_EQ(map_FacingMask(7, 2), 0x81);
  EXPECT_EQ(map_FacingMask(8, 1), 0);
  // The middle of the longest circular run of bits wins, the later one when the run is even: 0x62
  // has runs {1} and {5, 6} and gives 6.
  struct Case {
    uint8_t mask;
    int result;
  } cases[] = {{0x1C, 3}, {0xC3, 0}, {0x02, 1}, {0x62, 6}, {0x00, -1}, {0x0F, 2}, {0x81, 0}};
  for (const Case& c : cases) EXPECT_EQ(map_FacingFromMask(c.mask, 0), c.result) << int(c.mask);
  // A full circle has no middle, so the answer comes from SetUp's EdgeFacing: side 0 reads entry
  // 1, which is 6.
  EXPECT_EQ(map_FacingFromMask(0xFF, 0), 6);  // the other side's edge
  EXPECT_EQ(map_FacingFromMask(0xFF, 1), 2);
}

TEST_F(DirTest, VectorHelpers) {
  int16_t x = 5, y = 5;
  map_ScaleVector(30, 40, 0.0f, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  map_ScaleVector(30, 40, 2.0f, x, y);
  EXPECT_NEAR(x, 60, 1);
  EXPECT_NEAR(y, 80, 1);
  EXPECT_EQ(map_PointDistance(0, 0, 3, 4), 5);
  EXPECT_FLOAT_EQ(map_VectorLength(3, 4), 5.0f);
  int32_t ox, oy;
  map_PolarOffset(100, 100, 32, 10, ox, oy);  // east
  // The sine's argument is 6.264, slightly short of a full turn, so 10 times the sine is about
  // -0.19 and truncates to 0.
  EXPECT_EQ(oy, 100 + int(std::trunc(10 * std::sin(128 * 0.0489375))));
  EXPECT_GT(ox, 100);
  EXPECT_NEAR(double(map_Atan2(0, 1)), 3.14159265358979 / 2, 1e-12);
}

}  // namespace
