// The battle view frame: the tick fraction by the simulation's state, the present of the whole
// view (none while the window is inactive) and the rule that arms dirty rectangles again.
#include <gtest/gtest.h>

#include <vector>

#include "Tools/qd.h"
#include "data/setup.h"
#include "render/gfx_anim.h"
#include "render/gfx_dirty.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/view_frame.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "tests/render/render_fixture.h"

namespace {

struct Frame : ::testing::Test {
  DrawingPort* frame = nullptr;
  void SetUp() override {
    rendertest::UseDisplay(true);
    frame = gfx_NewSurface({0, 0, 100, 80});
    ASSERT_NE(frame, nullptr);
    gfx_ViewSurfaces().frame = frame;
    gfx_ViewSurfaces().screenView = Rect{0, 0, 100, 80};
    Fill(&frame->surface, 0x1111);
    Fill(dd_PrimarySurface(), 0);
  }
  void TearDown() override {
    sim_RestoreRunFlags(RunFlags{});
    sim_FreeGovernor();
    gfx_SetDirtyRectMode(false);
    gfx_ViewSurfaces() = {};
    gfx_FreeSurface(frame);
    dd_Shutdown();
  }
  static void Fill(Surface* s, uint16_t v) {
    ASSERT_TRUE(dd_Lock(s));
    for (int32_t y = 0; y < s->height; ++y)
      for (int32_t x = 0; x < s->width; ++x)
        reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = v;
    dd_Unlock(s);
  }
  static uint16_t PrimaryAt(int32_t x, int32_t y) {
    Surface* s = dd_PrimarySurface();
    if (!dd_Lock(s)) return 0;
    const uint16_t v = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
    dd_Unlock(s);
    return v;
  }
};

TEST_F(Frame, TheTickFractionFollowsTheSimulationsState) {
  sim_FreeGovernor();
  view_UpdateBattleFrame();
  EXPECT_EQ(gfx_GetTickFraction(), 0.0f);  // no governor
  sim_CreateGovernor();
  view_UpdateBattleFrame();
  EXPECT_EQ(gfx_GetTickFraction(), 0.0f);  // neither running nor single-stepping
  sim_RestoreRunFlags(RunFlags{0, 1});
  const int32_t frames = view_FrameCounter();
  view_UpdateBattleFrame();
  EXPECT_EQ(gfx_GetTickFraction(), 1.0f);
  EXPECT_EQ(view_FrameCounter(), frames + 1);
  GameSetup* setup = game_Setup() ? game_Setup() : game_CreateSetup();
  setup->battleStarted = 1;
  sim_RestoreRunFlags(RunFlags{1, 0});
  view_UpdateBattleFrame();
  EXPECT_EQ(gfx_GetTickFraction(), sim_GovernorFrameFraction());
  setup->battleStarted = 0;  // deployment: whole ticks
  view_UpdateBattleFrame();
  EXPECT_EQ(gfx_GetTickFraction(), 1.0f);
  setup->battleStarted = 1;
}

TEST_F(Frame, AnInactiveWindowPresentsNothing) {
  sim_Suspend();
  view_PresentBattleFrame();
  EXPECT_EQ(PrimaryAt(10, 10), 0);
  sim_Unsuspend();
  view_PresentBattleFrame();
  EXPECT_EQ(PrimaryAt(10, 10), 0x1111);
  EXPECT_EQ(PrimaryAt(99, 79), 0x1111);
  EXPECT_EQ(PrimaryAt(100, 10), 0);  // only the screen view is copied
}

TEST_F(Frame, DirtyRectanglesComeBackOnlyAfterEightWholePresentsOfEach128) {
  for (int i = 0; i < 140; ++i) {
    gfx_SetDirtyRectMode(false);
    const int32_t old = view_PresentCounter();
    view_PresentBattleFrame();
    EXPECT_EQ(view_PresentCounter(), old + 1);
    EXPECT_EQ(gfx_DirtyRectMode(), old % 128 >= 8) << "after present " << old;
  }
  // In dirty mode the present copies rectangles and does not count.
  gfx_SetDirtyRectMode(true);
  const int32_t old = view_PresentCounter();
  view_PresentBattleFrame();
  EXPECT_EQ(view_PresentCounter(), old);
}

// The team strip's read-outs: with a time limit the clock is redrawn on even seconds and the side
// levels on odd ones, each once; without one the side levels every 10th present.
TEST(StatusReadout, ClockOnEvenSecondsSideLevelsOnOddOnesAndEveryTenthPresentWithoutALimit) {
  struct Step {
    int32_t remaining;  // ticks of 100 ms
    StatusReadout want;
    int32_t minutes, seconds;
  };
  // 12:36 (the first update always draws), 12:36 again, 12:35, 12:35, 12:34; and a run-out clock.
  const Step steps[] = {{7565, kReadoutClock, 12, 36},      {7561, kReadoutNothing, 12, 36},
                        {7559, kReadoutSideLevels, 12, 35}, {7550, kReadoutNothing, 12, 35},
                        {7549, kReadoutClock, 12, 34},      {-30, kReadoutClock, 0, 0}};
  int32_t shown = 100;
  for (const Step& step : steps) {
    int32_t minutes = -1, seconds = -1;
    EXPECT_EQ(view_NextStatusReadout(true, step.remaining, &shown, &minutes, &seconds), step.want) << step.remaining;
    EXPECT_EQ(minutes, step.minutes) << step.remaining;
    EXPECT_EQ(seconds, step.seconds) << step.remaining;
  }
  shown = 100;
  std::vector<int> drawnAt;
  for (int present = 0; present < 25; ++present) {
    int32_t minutes = 0, seconds = 0;
    const StatusReadout r = view_NextStatusReadout(false, 0, &shown, &minutes, &seconds);
    EXPECT_NE(r, kReadoutClock);
    if (r == kReadoutSideLevels) drawnAt.push_back(present);
  }
  EXPECT_EQ(drawnAt, (std::vector<int>{0, 10, 20}));
}

TEST(StatusReadout, SideLevelsAreTenthsOfTheReferenceWithinZeroToNine) {
  struct Case {
    int32_t force, reference, level;
  };
  const Case cases[] = {{50, 100, 5}, {99, 100, 9}, {250, 100, 9}, {-20, 100, 0}, {70, 0, 0}, {1, 3, 3}};
  for (const Case& c : cases) EXPECT_EQ(view_SideLevel(c.force, c.reference), c.level) << c.force << "/" << c.reference;
}

}  // namespace
