// Dirty rectangles: recording with even edges and clipping, both merges, and the present of this
// and the previous frame's rectangles (or the whole view) to the primary surface.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Tools/qd.h"
#include "render/gfx_dirty.h"
#include "render/gfx_surface.h"
#include "render/view_frame.h"
#include "tests/render/render_fixture.h"

namespace {

// Tests the dirty rectangles at three levels: recording into the list, the two merges on plain
// arrays, and the present against real surfaces. The list, the kept set and the hooks are reached
// through free functions and outlive a test, so DirtyLists resets them and DirtyPresent builds on
// that with a frame surface and the primary. The present tests fill the whole frame with a new
// 16-bit value, record rectangles, present, and read the primary: the value found at a pixel tells
// which present last copied it.
bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct DirtyLists : ::testing::Test {
  void SetUp() override {
    gfx_ViewSurfaces() = {};
    gfx_ViewSurfaces().screenView = {0, 0, 100, 80};
    gfx_ClearDirtyRects();
    gfx_ClearMergedDirtyRects();
    // With no kept set the next present copies the whole view, so a test that wants a present by
    // rectangles must first present one frame.
    gfx_InvalidateKeptRects();
    gfx_SetDirtyPresentHooks({});
  }
  std::vector<Rect> Current() { return {gfx_DirtyRects(), gfx_DirtyRects() + gfx_DirtyCount()}; }
};

TEST_F(DirtyLists, RecordingEvensTheEdgesAndClipsToTheView) {
  struct Case {
    Rect in;
    bool kept;
    Rect out;
  };
  // The left edge goes down to an even column and the right edge up, while top and bottom stay:
  // 3..7 becomes 2..8. Clipping holds the result inside 0..100 by 0..80, so {95, 70, 140, 90} ends
  // as {94, 70, 100, 80}. What has no area left is not recorded at all.
  const Case cases[] = {
      {{3, 5, 8, 9}, true, {2, 5, 8, 9}},   {{3, 5, 7, 9}, true, {2, 5, 8, 9}},
      {{-7, -3, 5, 4}, true, {0, 0, 6, 4}}, {{95, 70, 140, 90}, true, {94, 70, 100, 80}},
      {{100, 10, 120, 20}, false, {}},  // wholly right of the view
      {{10, 80, 20, 90}, false, {}},    // wholly below
      {{10, 10, 10, 20}, false, {}},    // no width
  };
  for (const Case& c : cases) {
    gfx_ClearDirtyRects();
    gfx_AddDirtyRect(c.in);
    const auto got = Current();
    // Must be fatal: got[0] is read below when a rectangle is expected.
    ASSERT_EQ(got.size(), c.kept ? 1u : 0u) << c.in.left << "," << c.in.top;
    if (c.kept) {
      EXPECT_TRUE(got[0] == c.out) << got[0].left << "," << got[0].top << "," << got[0].right;
    }
  }
}

// Right and bottom are exclusive, so rectangles meeting at 10 share no pixel, while {9, 9, 20, 20}
// shares exactly the pixel (9, 9).
TEST_F(DirtyLists, OverlapIsStrict) {
  EXPECT_TRUE(gfx_RectsOverlap({0, 0, 10, 10}, {9, 9, 20, 20}));
  EXPECT_FALSE(gfx_RectsOverlap({0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_FALSE(gfx_RectsOverlap({0, 0, 10, 10}, {0, 10, 10, 20}));
}

// Pixel coverage of a set of rectangles on a small grid.
std::vector<int> Coverage(const std::vector<Rect>& rects, int w, int h) {
  // Each pixel holds the number of rectangles over it, so an overlap shows as 2 and not merely as
  // covered. Nothing is clipped here: callers choose a grid that holds their rectangles.
  std::vector<int> grid(size_t(w * h), 0);
  for (const Rect& r : rects)
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ++grid[size_t(y * w + x)];
  return grid;
}

// Gives both arrays generous room, 24 rectangles for an input of two, so that running out of space
// cannot disturb the shape tests. Only the first count entries of the enlarged input are real. A
// negative result fails the expectation and then comes back as an empty set.
std::vector<Rect> Merge(std::vector<Rect> in) {
  const int32_t count = int32_t(in.size());
  const int32_t capacity = count * count * 4 + 8;
  in.resize(size_t(capacity));
  auto out = std::vector<Rect>(static_cast<size_t>(capacity));
  const int32_t n = gfx_MergeDirtyRects(count, in.data(), capacity, out.data(), capacity);
  EXPECT_GE(n, 0);
  out.resize(size_t(std::max(n, 0)));
  return out;
}

TEST(DirtyMerge, KnownShapes) {
  // Equal top and bottom, overlapping columns: one rectangle.
  auto one = Merge({{0, 0, 10, 5}, {6, 0, 20, 5}});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0] == (Rect{0, 0, 20, 5}));
  // Overlapping with no shared edge: three bands.
  auto three = Merge({{0, 0, 10, 10}, {5, 5, 15, 15}});
  ASSERT_EQ(three.size(), 3u);
  EXPECT_TRUE(three[0] == (Rect{0, 0, 10, 5}));
  // Rows 5 to 10 are covered by both, columns 0..10 and 5..15, so the middle band takes their
  // union 0..15.
  EXPECT_TRUE(three[1] == (Rect{0, 5, 15, 10}));
  EXPECT_TRUE(three[2] == (Rect{5, 10, 15, 15}));
  // One inside the other: the outer alone.
  auto inner = Merge({{2, 2, 4, 4}, {0, 0, 10, 10}, {50, 50, 52, 52}});
  ASSERT_EQ(inner.size(), 2u);
  // Comparing coverage leaves the order of the two rectangles open.
  EXPECT_EQ(Coverage(inner, 60, 60), Coverage({{0, 0, 10, 10}, {50, 50, 52, 52}}, 60, 60));
}

TEST(DirtyMerge, RandomSetsBecomeDisjointAndCoverTheSamePixels) {
  // The fixed seed gives the same 200 sets on every run, so a reported round can be repeated.
  std::mt19937 gen(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<Rect> in;
    const int count = 2 + int(gen() % 12);
    for (int i = 0; i < count; ++i) {
      const int x = int(gen() % 40), y = int(gen() % 40);
      // Sides are 1 to 20 long, so none is empty, and the furthest edge is 39 + 1 + 19 = 59,
      // inside the 64 x 64 grid.
      in.push_back({x, y, x + 1 + int(gen() % 20), y + 1 + int(gen() % 20)});
    }
    const auto out = Merge(in);
    auto union_ = Coverage(in, 64, 64);
    // Only the input's counts are reduced to 0 or 1. The output keeps its real counts, so a pixel
    // covered twice by the merge fails the comparison.
    for (int& v : union_) v = v ? 1 : 0;
    ASSERT_EQ(Coverage(out, 64, 64), union_) << "round " << round;  // every pixel exactly once
  }
}

TEST(DirtyMerge, TooLittleRoomIsReported) {
  Rect in[2] = {{0, 0, 10, 10}, {5, 5, 15, 15}};  // needs a third rectangle
  Rect out[4];
  // The output has room for four; it is the input array, with room for just its two rectangles,
  // that is too small for the split.
  EXPECT_EQ(gfx_MergeDirtyRects(2, in, 2, out, 4), -1);
  Rect in2[3] = {{0, 0, 2, 2}, {10, 0, 12, 2}, {20, 0, 22, 2}};
  // Here nothing overlaps and nothing is split, but three separate rectangles cannot fit an output
  // of two.
  EXPECT_EQ(gfx_MergeDirtyRects(3, in2, 3, out, 2), -1);
}

TEST(DirtyMerge, BoundingMergeJoinsTouchingRectanglesAmongThree) {
  Rect in[3] = {{0, 0, 10, 10}, {10, 0, 20, 10}, {50, 50, 60, 60}};
  Rect out[3];
  // The first two only touch at column 10, yet with a third rectangle present they are joined.
  ASSERT_EQ(gfx_MergeDirtyRectsBounding(3, in, out), 2);
  EXPECT_TRUE(out[0] == (Rect{0, 0, 20, 10}));
  EXPECT_TRUE(out[1] == (Rect{50, 50, 60, 60}));
  // Two alone join only when they strictly overlap.
  Rect pair[2] = {{0, 0, 10, 10}, {10, 0, 20, 10}};
  EXPECT_EQ(gfx_MergeDirtyRectsBounding(2, pair, out), 2);
  Rect cross[2] = {{0, 0, 10, 10}, {5, 5, 20, 12}};
  // The bounding box also takes in pixels of neither rectangle, such as (15, 2), unlike the band
  // merge, which keeps coverage exact.
  ASSERT_EQ(gfx_MergeDirtyRectsBounding(2, cross, out), 1);
  EXPECT_TRUE(out[0] == (Rect{0, 0, 20, 12}));
}

TEST(DirtyMerge, SortByTopIsStable) {
  // The left edge serves as a label: tops 5, 2, 5, 2 must come out as labels 1, 3, then 0, 2, each
  // pair in its first order.
  Rect list[4] = {{0, 5, 1, 6}, {1, 2, 2, 3}, {2, 5, 3, 6}, {3, 2, 4, 3}};
  gfx_SortRectsByTop(list, 4);
  const int lefts[4] = {1, 3, 0, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i].left, lefts[i]);
}

// The present against real surfaces: a frame surface and the display's primary.
struct DirtyPresent : DirtyLists {
  DrawingPort* frame = nullptr;
  void SetUp() override {
    rendertest::UseDisplay(true);
    // Runs before the frame is stored below, because it resets the view surfaces and would wipe
    // the pointer.
    DirtyLists::SetUp();
    frame = gfx_NewSurface({0, 0, 100, 80});
    ASSERT_NE(frame, nullptr);
    gfx_ViewSurfaces().frame = frame;
    Fill(&frame->surface, 0x1111);
    Fill(dd_PrimarySurface(), 0);
  }
  void TearDown() override {
    // The shared view surfaces let go of the frame before it is freed, and the frame is freed
    // while the display is still up.
    gfx_ViewSurfaces() = {};
    gfx_FreeSurface(frame);
    dd_Shutdown();
  }
  static void Fill(Surface* s, uint16_t v) {
    ASSERT_TRUE(dd_Lock(s));
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x)
        reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = v;
    dd_Unlock(s);
  }
  static uint16_t At(Surface* s, int x, int y) {
    // A fatal assertion is only allowed in a void function, hence the expectation here. The pixel
    // is copied out before the unlock.
    EXPECT_TRUE(dd_Lock(s));
    const uint16_t v = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
    dd_Unlock(s);
    return v;
  }
  // One whole frame: record, present, clear. The clear empties only the current list; the set kept
  // by the present survives it for the next frame.
  void Frame(std::initializer_list<Rect> rects) {
    for (const Rect& r : rects) gfx_AddDirtyRect(r);
    gfx_PresentDirtyRects();
    gfx_ClearDirtyRects();
  }
};

TEST_F(DirtyPresent, AfterAScrollTheWholeViewThenOnlyRectangles) {
  Surface* primary = dd_PrimarySurface();
  Frame({{10, 10, 20, 20}});  // no previous set: everything
  EXPECT_EQ(At(primary, 0, 0), 0x1111);
  EXPECT_EQ(At(primary, 99, 79), 0x1111);
  EXPECT_EQ(At(primary, 100, 0), 0);  // outside the view
  EXPECT_EQ(gfx_KeptDirtyCount(), 1);

  Fill(&frame->surface, 0x2222);
  Frame({{40, 40, 50, 50}});  // this frame's and the last frame's rectangles only
  EXPECT_EQ(At(primary, 45, 45), 0x2222);
  // (15, 15) lies in the previous frame's rectangle only, so the present must copy the union of
  // both frames.
  EXPECT_EQ(At(primary, 15, 15), 0x2222);
  EXPECT_EQ(At(primary, 0, 0), 0x1111);
  EXPECT_EQ(At(primary, 30, 30), 0x1111);
  int32_t merged = 0;
  const Rect* m = gfx_MergedDirtyRects(&merged);
  ASSERT_EQ(merged, 1);
  // The last frame's rectangle has had its second copy and is gone; only this frame's is carried
  // on.
  EXPECT_TRUE(m[0] == (Rect{40, 40, 50, 50}));

  gfx_InvalidateKeptRects();  // as a scroll does
  Fill(&frame->surface, 0x3333);
  Frame({{40, 40, 50, 50}});
  EXPECT_EQ(At(primary, 0, 0), 0x3333);
}

TEST_F(DirtyPresent, OverflowPresentsTheWholeViewAndStartsAfresh) {
  // Leaves a kept set behind, so that the whole-view copy below can come only from the overflow.
  Frame({{0, 0, 2, 2}});
  Fill(&frame->surface, 0x4444);
  // One rectangle more than the list holds. All are even-edged and inside the view, so none is
  // dropped for another reason, and all lie in row 0, far from the pixel (60, 60) read below.
  for (int i = 0; i <= kDirtyRectCapacity; ++i) gfx_AddDirtyRect({(i % 50) * 2, 0, (i % 50) * 2 + 2, 1});
  EXPECT_EQ(gfx_DirtyCount(), kDirtyRectCapacity);
  gfx_PresentDirtyRects();
  EXPECT_EQ(At(dd_PrimarySurface(), 60, 60), 0x4444);
  EXPECT_EQ(gfx_KeptDirtyCount(), 0);
}

bool g_mayShow = false;
int g_tracked = 0;

TEST_F(DirtyPresent, InfoBoxIsTrackedOnlyWithAPreviousSet) {
  g_tracked = 0;
  g_mayShow = true;
  DirtyPresentHooks hooks;
  hooks.infoBoxMayShow = [] { return g_mayShow; };
  hooks.trackInfoBoxDirty = [] { ++g_tracked; };
  gfx_SetDirtyPresentHooks(hooks);
  // There is no previous set yet, so the hook is not called although the box may show.
  Frame({{0, 0, 2, 2}});
  EXPECT_EQ(g_tracked, 0);
  Frame({{0, 0, 2, 2}});
  EXPECT_EQ(g_tracked, 1);
  g_mayShow = false;
  Frame({{0, 0, 2, 2}});
  EXPECT_EQ(g_tracked, 1);
}

TEST_F(DirtyPresent, TheInfoBoxIsPresentedWhenDrawnAndThenKeptOutOfTheNextFramesRestoreAndCopy) {
  DirtyPresentHooks hooks;
  hooks.infoBoxMayShow = [] { return true; };
  // The present calls this hook, which withdraws the box from what is carried into the next frame
  // without stopping this frame's copy.
  hooks.trackInfoBoxDirty = [] { gfx_KeepOutOfNextFrame(Rect{60, 40, 90, 70}); };
  gfx_SetDirtyPresentHooks(hooks);
  Surface* primary = dd_PrimarySurface();
  Frame({{0, 0, 2, 2}});          // the first present copies the whole view
  Fill(&frame->surface, 0x5555);  // the box drawn into the frame
  Frame({{60, 40, 90, 70}, {10, 10, 20, 20}});
  EXPECT_EQ(At(primary, 75, 55), 0x5555);  // presented in the frame it was drawn in
  int32_t merged = 0;
  const Rect* m = gfx_MergedDirtyRects(&merged);
  ASSERT_EQ(merged, 1);  // the next frame restores and copies the other rectangle only
  EXPECT_TRUE(m[0] == (Rect{10, 10, 20, 20}));
  EXPECT_EQ(gfx_KeptDirtyCount(), 1);
  Fill(&frame->surface, 0x6666);  // the next frame: the box's place is not copied again
  Frame({{0, 0, 2, 2}});
  // The frame holds 0x6666 everywhere by now, so the old 0x5555 proves that the box's place was
  // not copied.
  EXPECT_EQ(At(primary, 75, 55), 0x5555);
  EXPECT_EQ(At(primary, 15, 15), 0x6666);
  gfx_SetDirtyPresentHooks(DirtyPresentHooks{});
}

TEST_F(DirtyPresent, AnInfoBoxSplitByTheMergeIsKeptOutWhole) {
  DirtyPresentHooks hooks;
  hooks.infoBoxMayShow = [] { return true; };
  hooks.trackInfoBoxDirty = [] { gfx_KeepOutOfNextFrame(Rect{60, 40, 90, 70}); };
  gfx_SetDirtyPresentHooks(hooks);
  Surface* primary = dd_PrimarySurface();
  Frame({{0, 0, 2, 2}});
  Fill(&frame->surface, 0x5555);
  // Cut into bands, the pair gives {60, 40, 90, 60}, {60, 60, 98, 70} and {80, 70, 98, 78}. No
  // piece equals the box and the middle one reaches out of it, so matching whole rectangles would
  // not keep the box out.
  Frame({{60, 40, 90, 70}, {80, 60, 98, 78}});  // a sprite over the box's corner splits it
  EXPECT_EQ(At(primary, 75, 55), 0x5555);
  int32_t merged = 0;
  const Rect* m = gfx_MergedDirtyRects(&merged);
  for (int32_t i = 0; i < merged; ++i)  // only what lies outside the box is restored next frame
    EXPECT_FALSE(m[i].left >= 60 && m[i].right <= 90 && m[i].top >= 40 && m[i].bottom <= 70) << i;
  // Without this an empty list would pass the loop above unnoticed.
  EXPECT_GE(merged, 1);
  Fill(&frame->surface, 0x6666);
  Frame({{0, 0, 2, 2}});
  EXPECT_EQ(At(primary, 75, 55), 0x5555);
  // Inside the box, but in the rows it shares with the sprite.
  EXPECT_EQ(At(primary, 62, 68), 0x5555);
  EXPECT_EQ(At(primary, 95, 75), 0x6666);  // the sprite's place is restored and copied
  gfx_SetDirtyPresentHooks(DirtyPresentHooks{});
}

TEST_F(DirtyPresent, BackgroundIsRestoredFromTheWorldOffset) {
  DrawingPort* background = gfx_NewSurface({0, 0, 200, 200});
  ASSERT_NE(background, nullptr);
  Fill(&background->surface, 0x0F0F);
  ASSERT_TRUE(dd_Lock(&background->surface));
  reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(background->surface.pixels) +
                              35 * background->surface.pitch)[25] = 0x7777;
  dd_Unlock(&background->surface);
  // The world's corner (20, 30) is the offset added to view coordinates, so frame pixel (5, 5)
  // comes from background (25, 35), the one marked above.
  gfx_ViewSurfaces().world = {20, 30, 120, 110};
  // These go straight to the restore without the evening done on recording, so 4..7 stays three
  // pixels wide: column 6 is copied and column 7 is not.
  const Rect rects[2] = {{4, 4, 7, 8}, {90, 70, 100, 80}};  // an odd width copies its last pixel
  view_RestoreBackgroundRects(&background->surface, 2, rects);
  EXPECT_EQ(At(&frame->surface, 5, 5), 0x7777);  // background (25, 35)
  EXPECT_EQ(At(&frame->surface, 4, 4), 0x0F0F);
  EXPECT_EQ(At(&frame->surface, 6, 7), 0x0F0F);
  EXPECT_EQ(At(&frame->surface, 7, 7), 0x1111);
  EXPECT_EQ(At(&frame->surface, 95, 75), 0x0F0F);
  EXPECT_EQ(At(&frame->surface, 10, 10), 0x1111);  // not under any rectangle
  gfx_FreeSurface(background);
}

}  // namespace
