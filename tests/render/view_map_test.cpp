// The battle map view: scrolling against the map's edges, positions as pixels, the 1-pixel,
// thick and pattern lines with their clamps and dirty rectangles, tracers and sprite frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Tools/qd.h"
#include "battleui/sel.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_types.h"
#include "map/path.h"
#include "render/gfx_dirty.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_marker.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/spr_bank.h"
#include "render/spr_write.h"
#include "render/view_map.h"
#include "shell/colour.h"
#include "tests/render/render_fixture.h"

namespace {

using Points = std::set<std::pair<int32_t, int32_t>>;  // (x, y)
// Painted() recognises a drawn pixel only by its differing from this value, so a test that draws
// the pixel 0x1234 itself would see nothing.
constexpr uint16_t kBack = 0x1234;

// A frame surface of w x h pixels inside a wider, taller buffer, so that writes past the
// surface's edges can be seen.
struct MapView : ::testing::Test {
  // The surface is 100 x 80 pixels but its rows lie 120 pixels apart in a 100-row buffer. A write
  // at column 105 or row 85 therefore lands in memory the test owns and shows up in Painted(),
  // while a write at column -1 appears as column 119 of the row above.
  static constexpr int32_t kW = 100, kH = 80, kStride = 120, kRows = 100;
  std::vector<uint16_t> buffer = std::vector<uint16_t>(size_t(kStride) * kRows, kBack);
  DrawingPort port;

  void SetUp() override {
    rendertest::UseDisplay(true);
    qd_LoadPalette();
    port.surface.width = kW;
    port.surface.height = kH;
    // The pitch counts bytes, not pixels: 120 columns of 2 bytes give 240.
    port.surface.pitch = kStride * 2;
    port.surface.pixels = buffer.data();
    BattleViewSurfaces& v = gfx_ViewSurfaces();
    v.frame = &port;
    v.screenView = Rect{0, 0, kW, kH};
    // World and screen view start out equal, so map pixels and screen pixels have the same
    // coordinates until a test moves the world rectangle.
    v.world = Rect{0, 0, kW, kH};
    gfx_ClearDirtyRects();
    // The mode is process-wide and must be on here for the tests that count the rectangles
    // recorded by a draw.
    gfx_SetDirtyRectMode(true);
    // Hooks outlive a test, so they are emptied here; otherwise a scroll in a later test could
    // still be refused by a hook left installed.
    view_SetScrollHooks({});
  }
  void TearDown() override {
    // The view surfaces hold a pointer to the fixture's own port, which dies with the fixture, so
    // the pointer has to be dropped here.
    gfx_ViewSurfaces() = BattleViewSurfaces{};
    gfx_ClearDirtyRects();
    gfx_SetDirtyRectMode(false);
    spr_FreeSpriteBank();
    qd_FreePalette();
    dd_Shutdown();
  }
  uint16_t At(int32_t x, int32_t y) const { return buffer[size_t(y) * kStride + x]; }
  // Scans the whole buffer rather than just the surface, so an exact comparison with an expected
  // set also proves that nothing was written in the margins to the right and below.
  Points Painted() const {
    Points p;
    for (int32_t y = 0; y < kRows; ++y)
      for (int32_t x = 0; x < kStride; ++x)
        if (At(x, y) != kBack) p.insert({x, y});
    return p;
  }
  void Clear() { std::fill(buffer.begin(), buffer.end(), kBack); }
  // Both ends are inclusive: Block(10, 31, 19, 19) is 22 pixels in one row. A range whose end lies
  // before its start gives an empty set.
  static Points Block(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    Points p;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) p.insert({x, y});
    return p;
  }
  static Points Join(Points a, const Points& b) {
    a.insert(b.begin(), b.end());
    return a;
  }
};

// The expected pixels depend on the direction of the walk: the ends 10 and 30 give 22 pixels drawn
// rightwards but 21 drawn leftwards. Swapping a caller's end points therefore changes the picture.
TEST_F(MapView, OnePixelLinesPaintTheirLateWalk) {
  struct Case {
    int32_t x0, y0, x1, y1;
    Points expected;
  } cases[] = {
      {10, 20, 30, 20, Block(10, 31, 19, 19)},  // right: one column past the end, the row above
      {30, 20, 10, 20, Block(10, 30, 19, 19)},
      {10, 20, 10, 30, Block(10, 10, 20, 30)},
      {5, 10, 9, 8, Points{{5, 11}, {6, 11}, {7, 10}, {8, 10}, {9, 9}}},  // up: from the row below
  };
  for (const Case& c : cases) {
    Clear();
    gfx_DrawLine(c.x0, c.y0, c.x1, c.y1, 40, &port.surface);
    EXPECT_EQ(Painted(), c.expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
  // The buffer still holds the last case only, whose walk ends at (9, 9); this checks that the
  // argument 40 is a palette index and not a pixel value.
  EXPECT_EQ(At(9, 9), qd_PaletteColor16(40));
}

TEST_F(MapView, OnePixelLinesStayOnTheSurfaceAndNeedItsPixels) {
  gfx_DrawLine(-5, 50, 500, 50, 40, &port.surface);  // cut to columns 1 .. width - 1
  EXPECT_EQ(Painted(), Block(1, kW - 1, 49, 49));
  // The first line is still in the buffer, which does no harm because only the row limit is
  // checked: a walk on to row 300 would show in the margin rows 80 to 99.
  gfx_DrawLine(20, 70, 25, 300, 40, &port.surface);  // end row cut to the surface
  for (const auto& [x, y] : Painted()) EXPECT_LT(y, kH);
  Clear();
  // The copy shares size and pitch but has no pixel pointer, as a surface that is not locked; the
  // draw must return without touching memory.
  Surface unlocked = port.surface;
  unlocked.pixels = nullptr;
  gfx_DrawLine(10, 10, 40, 10, 40, &unlocked);
  EXPECT_TRUE(Painted().empty());
}

TEST_F(MapView, FrameRectAndBar) {
  // Horizontal edges land one row above their coordinate, as in the line test, so rows 20 and 40
  // become 19 and 39, and the vertical edges fill rows 20 to 39 between them.
  gfx_DrawFrameRect(Rect{10, 20, 30, 40}, 40, &port.surface);
  const Points outline =
      Join(Join(Block(10, 30, 19, 19), Block(10, 30, 39, 39)), Join(Block(10, 10, 20, 39), Block(30, 30, 20, 39)));
  EXPECT_EQ(Painted(), outline);
  ASSERT_GT(gfx_DirtyCount(), 0);  // the frame surface records its lines
  Clear();
  // The same two offsets shape the bar: rows 46..53 are painted as 45..52, and each line runs one
  // column past 52 to 53.
  gfx_DrawBar(50, 50, 8, 40, &port.surface);  // lines at rows 46..53 from column 48 to 52
  EXPECT_EQ(Painted(), Block(48, 53, 45, 52));
}

TEST_F(MapView, ScrollingIsCutToTheMap) {
  g_mapHeader.columns = 10;
  view_SetMapExtent(10, 5);  // 400 x 200
  int moved = 0;
  // The hook is a lambda without captures, so it reaches the local counter through a static
  // pointer, which is set again on every run because the counter is a new variable each time.
  static int* s_moved;
  s_moved = &moved;
  view_SetScrollHooks({nullptr, [] { ++*s_moved; }});
  // A scroll that is cut to nothing must leave no trace: the dirty mode, the kept rectangles and
  // the moved hook's count are all compared with their state before the call.
  const int32_t kept = gfx_KeptDirtyCount();
  EXPECT_FALSE(view_ScrollBy(-10, 0));  // already at the left edge
  EXPECT_TRUE(gfx_DirtyRectMode());
  EXPECT_EQ(gfx_KeptDirtyCount(), kept);
  EXPECT_EQ(moved, 0);

  // With the left edge at 30, a request of -100 is cut to -30. The view keeps its width of 100,
  // and the second hook runs once for the whole move.
  gfx_ViewSurfaces().world = Rect{30, 0, 130, 80};
  EXPECT_TRUE(view_ScrollBy(-100, 0));
  EXPECT_EQ(gfx_ViewSurfaces().world.left, 0);
  EXPECT_EQ(gfx_ViewSurfaces().world.right, 100);
  EXPECT_EQ(moved, 1);

  // Each axis is cut by itself: the right edge stops at 10 x 40 = 400 and the bottom at 5 x 40 =
  // 200, which puts the left edge at 400 - 100 = 300.
  EXPECT_TRUE(view_ScrollBy(1000, 1000));
  const Rect w = gfx_ViewSurfaces().world;
  EXPECT_EQ(w.right, 400);
  EXPECT_EQ(w.bottom, 200);
  EXPECT_EQ(w.left, 300);
  EXPECT_FALSE(view_ScrollBy(5, 5));

  // The first hook vetoes a scroll by returning true. The view stands in the lower right corner,
  // so without the veto a move of (-5, -5) would be possible.
  view_SetScrollHooks({[] { return true; }, nullptr});
  EXPECT_FALSE(view_ScrollBy(-5, -5));
  EXPECT_EQ(gfx_ViewSurfaces().world.left, 300);
}

// A tile is 40 pixels wide and holds 4 x 4 elements of 10. Tile 23 on a 10-column map is column 3,
// row 2, and element 15 is its last one: x = 120 + 30 + 5 = 155, y = 80 + 30 + 5 = 115. Element -1
// keeps row 0 and counts as column -1, so tile 12 gives x = 80 - 10 + 5 = 75.
TEST_F(MapView, PositionsAreElementCentres) {
  g_mapHeader.columns = 10;
  struct Case {
    int16_t tile;
    int8_t element;
    int32_t x, y;
  } cases[] = {{0, 0, 5, 5}, {11, 5, 55, 55}, {23, 15, 155, 115}, {12, -1, 75, 45}};
  for (const Case& c : cases) {
    int32_t x = 0, y = 0;
    map_PositionToPixel(c.tile, c.element, &x, &y);
    EXPECT_EQ(x, c.x) << c.tile << "/" << int(c.element);
    EXPECT_EQ(y, c.y) << c.tile << "/" << int(c.element);
  }
}

TEST_F(MapView, ThickLinesAreThreePixelsAndClippedToTheSurface) {
  view_DrawThickLine(10, 20, 30, 20, 40);  // columns from one before the start to one past the end
  EXPECT_EQ(Painted(), Block(9, 31, 19, 21));
  Clear();
  view_DrawThickLine(50, 10, 50, 30, 40);  // mostly vertical: three columns per row
  EXPECT_EQ(Painted(), Block(49, 51, 10, 30));
  Clear();
  // One line leaves the surface on the right and the next at the bottom; an overrun would show in
  // the buffer's margin.
  view_DrawThickLine(90, 40, 400, 40, 40);
  view_DrawThickLine(10, 5, 20, 400, 40);
  for (const auto& [x, y] : Painted()) {
    EXPECT_LT(x, kW);
    EXPECT_LT(y, kH);
  }
}

TEST_F(MapView, TheSearchTreeIsDrawnFromTheViewsOriginDoubledWhileZoomed) {
  GameSetup* setup = game_CreateSetup();
  // The centre of element 0 in tile column c is at 40c + 5, so columns 1 and 2 give 45 and 85,
  // from which the view's origin is subtracted. In the last case the record itself is at 205,
  // outside the 100-pixel view, and the line starts from its next record at 45.
  struct Case {
    int16_t fromX, toX;  // tile columns of the record and of its next one (row 0, element 0)
    int32_t originX;
    uint8_t zoomed;
    int32_t x1, x2;  // the line drawn; both 0: nothing
  } cases[] = {
      {1, 2, 20, 0, 25, 65},  // 45 - 20, 85 - 20
      {1, 2, 0, 1, 90, 170},  // doubled
      {6, 7, 100, 0, 0, 0},   // 145 and 185: neither end inside, skipped
      {5, 1, 0, 0, 45, 205},  // only the second end inside: drawn from it
  };
  for (const Case& c : cases) {
    setup->zoomedOut = c.zoomed;
    gfx_ViewSurfaces().world = Rect{c.originX, 0, c.originX + kW, kH};
    // The tree is reduced to one link: record 0 names record 1 as its next, and both must be in
    // the vector because the link is an index into it.
    g_pathSearch.records.assign(2, SearchNode{});
    g_pathSearch.count = 2;
    g_pathSearch.records[0].inUse = g_pathSearch.records[1].inUse = 1;
    g_pathSearch.records[0].next = 1;
    g_pathSearch.records[0].listTag = 2;
    g_pathSearch.records[0].location.tileX = c.fromX, g_pathSearch.records[0].location.tileY = 0;
    g_pathSearch.records[1].location.tileX = c.toX, g_pathSearch.records[1].location.tileY = 0;
    g_pathSearch.records[0].location.element = g_pathSearch.records[1].location.element = 0;
    Clear();
    path_DrawSearchTree();
    const Points drawn = Painted();
    Clear();
    // All records lie in tile row 0, element 0, whose centre is at y = 5, or 10 when doubled.
    const int32_t y = 5 * (c.zoomed ? 2 : 1);
    // The expected picture is drawn by the thick line function itself, so this test checks the end
    // points and the colour, while the line's shape is covered by the thick line test.
    if (c.x1 != 0 || c.x2 != 0) view_DrawThickLine(c.x1, y, c.x2, y, 90);
    EXPECT_EQ(drawn, Painted()) << c.fromX << " from " << c.originX;
    // Two empty pictures would also compare equal, so the start point is checked for the line's
    // colour as well.
    if (c.x1 != 0) {
      EXPECT_EQ(At(std::min(c.x1, kW - 1), y), qd_PaletteColor16(90)) << c.fromX;
    }
  }
  // The search state and the setup are globals that the fixture does not reset; records and count
  // are cleared together so that the count never exceeds the vector.
  g_pathSearch.records.clear();
  g_pathSearch.count = 0;
  setup->zoomedOut = 0;
}

TEST_F(MapView, ThickLineDirtyPiecesUntilTheListIsLong) {
  // The pieces start at columns 10, 26, 42, 58 and 74, the last one at the line's end. The second
  // begins 4 pixels before 26, and its right edge 26 + 16 + 5 = 47 becomes 48.
  view_DrawThickLine(10, 20, 74, 20, 40);  // 64 wide: 4 steps of 16, five pieces
  ASSERT_EQ(gfx_DirtyCount(), 5);
  const Rect second = gfx_DirtyRects()[1];
  EXPECT_EQ(second.left, 26 - 4);
  EXPECT_EQ(second.right, 26 + 16 + 5 + 1);  // right edge rounded up to even

  // Setting the count stands in for a long list. From the limit on, the line adds a single box,
  // its ends widened by 4 on each side: 10 - 4 = 6 to 74 + 4 = 78, and rows 16 to 24.
  gfx_SetDirtyCount(kThickLineDirtyLimit);
  view_DrawThickLine(10, 20, 74, 20, 40);
  ASSERT_EQ(gfx_DirtyCount(), kThickLineDirtyLimit + 1);
  const Rect one = gfx_DirtyRects()[kThickLineDirtyLimit];
  EXPECT_EQ(one.left, 6);
  EXPECT_EQ(one.top, 16);
  EXPECT_EQ(one.right, 78);
  EXPECT_EQ(one.bottom, 24);

  gfx_ClearDirtyRects();
  view_DirtyLinePieces(Rect{10, 10, 20, 14}, true);  // short: the box itself
  ASSERT_EQ(gfx_DirtyCount(), 1);
  EXPECT_EQ(gfx_DirtyRects()[0].right, 20);
}

// The call takes the segment's far end first and its start second, then P, Q and the order kind.
// Columns 15, 25 and 35 sample the stretches before P, between P and Q, and beyond Q.
TEST_F(MapView, PatternLinesChangeColourAtTheSpecialPoints) {
  // Segment from (10, 20) to (40, 20), P at column 20, Q at column 30, an ordinary order.
  view_DrawPatternLine(40, 20, 10, 20, 20, 20, 30, 20, 1);
  EXPECT_EQ(At(15, 20), qd_PaletteColor16(44));
  EXPECT_EQ(At(25, 20), qd_PaletteColor16(40));
  EXPECT_EQ(At(35, 20), qd_PaletteColor16(44));
  Clear();
  // With P on the start there is no stretch before it, and even the part beyond Q keeps 88; the
  // next call moves P to column 20 and gets 92 there.
  view_DrawPatternLine(40, 20, 10, 20, 10, 20, 30, 20, kOrderKindFire);  // starts at P: all 88
  EXPECT_EQ(At(15, 20), qd_PaletteColor16(88));
  EXPECT_EQ(At(35, 20), qd_PaletteColor16(88));
  Clear();
  view_DrawPatternLine(40, 20, 10, 20, 20, 20, 30, 20, kOrderKindFire);
  EXPECT_EQ(At(15, 20), qd_PaletteColor16(28));
  EXPECT_EQ(At(25, 20), qd_PaletteColor16(88));
  EXPECT_EQ(At(35, 20), qd_PaletteColor16(92));
}

TEST_F(MapView, TracersFollowTheirDashPatternInsideTheView) {
  DrawItem t;
  t.kind = kDrawTracer;
  // The world starts at (100, 100) and the screen view at (0, 0), so a tracer's map position loses
  // 100 on each axis.
  gfx_ViewSurfaces().world = Rect{100, 100, 200, 180};
  t.x = 110, t.y = 110, t.x2 = 125, t.y2 = 110;  // screen (10, 10) to (25, 10)
  t.pattern = 1;
  t.colour = 0xFBE0;  // the item's colour is a pixel, written as it stands
  view_DrawTracer(t);
  Points expected;
  // Both ends are painted, which makes 16 pixels, exactly two rounds of the 8-entry mask.
  for (int32_t i = 0; i <= 15; ++i)
    if (kDashPatterns[1].mask[i % 8]) expected.insert({10 + i, 10});
  EXPECT_EQ(Painted(), expected);
  EXPECT_EQ(At(10, 10), 0xFBE0);

  Clear();
  // With this colour and pattern 0 the walk no longer writes one colour but goes through 88, 255,
  // 24, 255.
  t.colour = qd_PaletteColor16(kTracerAlternateColour);
  t.pattern = 0;
  view_DrawTracer(t);
  EXPECT_EQ(At(10, 10), qd_PaletteColor16(88));
  EXPECT_EQ(At(11, 10), qd_PaletteColor16(255));
  EXPECT_EQ(At(12, 10), qd_PaletteColor16(24));
  EXPECT_EQ(At(13, 10), qd_PaletteColor16(255));

  Clear();
  // The start is at screen column -5. The far end, column 60, is visible, yet the walk does not
  // skip ahead to the part inside.
  t.x = 95, t.x2 = 160;  // starts left of the view: the walk stops at once
  view_DrawTracer(t);
  EXPECT_TRUE(Painted().empty());
}

TEST_F(MapView, SpriteFramesClipAtTheViewEdge) {
  // The view is made smaller than the surface, so the clipping seen below comes from the view and
  // not from the surface's edge.
  gfx_ViewSurfaces().screenView = Rect{0, 0, 60, 60};
  // The frame is 4 pixels wide with its reference point at (2, 1), so drawing at (22, 11) puts the
  // top-left pixel at (20, 10).
  SpriteSetSource set;
  set.frames = {
      {4,
       2,
       1,
       {rendertest::RowOf({rendertest::Lit({1, 2, 3, 4})}), rendertest::RowOf({rendertest::Lit({5, 6, 7, 8})})}}};
  ASSERT_TRUE(spr_InstallSpriteSet(40, spr_EncodeSpriteSet(set)));
  view_DrawSpriteFrame(40, 0, 22, 11, 0, kNoOutline);  // top-left at (20, 10)
  EXPECT_EQ(Painted(), Block(20, 23, 10, 11));
  EXPECT_EQ(At(20, 10), 1);
  Clear();
  view_DrawSpriteFrame(40, 0, 59, 11, 0, kNoOutline);  // columns 57..60: one past the view
  EXPECT_EQ(Painted(), Block(57, 59, 10, 11));
  Clear();
  // The list is emptied first so that the one rectangle counted below comes from this draw alone.
  gfx_ClearDirtyRects();
  view_DrawSpriteFrame(40, 0, 22, 11, 3, kNoOutline);  // unknown mode: only the dirty box
  EXPECT_TRUE(Painted().empty());
  EXPECT_EQ(gfx_DirtyCount(), 1);
}

}  // namespace

namespace {

TEST(EffectPixels, BlendCodesOnBothFormats) {
  const uint16_t screen555 = uint16_t(20 << 10 | 10 << 5 | 8);  // r 20, g 10, b 8
  const uint16_t screen565 = uint16_t(20 << 11 | 21 << 5 | 8);  // r 20, g 21, b 8
  // Red sits in the lowest byte, green and blue in the next two, and the blend code in the top
  // one. Bit 7 is the sixth green bit: it makes green 4 x 2 + 1 = 9 in 565 and is dropped in 555.
  const uint32_t colour = 3u | 4u << 8 | 1u << 7 | 5u << 16;    // r 3, g 4 (+ low bit), b 5
  struct Case {
    uint32_t code;
    bool is555;
    uint16_t expected;
  } cases[] = {
      {0, true, uint16_t(3 << 10 | 4 << 5 | 5)},
      {0, false, uint16_t(3 << 11 | 9 << 5 | 5)},  // green 4 * 2 + 1
      {32, true, screen555},
      {48, true, uint16_t(10 << 10 | 5 << 5 | 4)},                    // shadow: half
      {16, true, uint16_t((3 + 10) << 10 | (4 + 5) << 5 | (5 + 4))},  // colour + half the screen
      {8, false, uint16_t((3 + 5) << 11 | (9 + 5) << 5 | (5 + 2))},
  };
  for (const Case& c : cases) {
    const uint16_t screen = c.is555 ? screen555 : screen565;
    // Code 16 adds half of the screen's channels to the colour and code 8 a quarter, each rounded
    // down: for 565 green, 21 / 4 = 5 gives 9 + 5. Code 32 leaves the screen pixel alone.
    EXPECT_EQ(view_BlendEffectPixel(colour | c.code << 24, screen, c.is555), c.expected)
        << "code " << c.code << (c.is555 ? " 555" : " 565");
  }
}

TEST_F(MapView, TerrainImagesClipToTheViewWithTheirSourceOffset) {
  gfx_ViewSurfaces().screenView = Rect{0, 0, 60, 60};
  TerrainImageSource src;
  src.originX = 1, src.originY = 1, src.width = 3, src.height = 3;
  // The top byte stays 0, the blend code that replaces the screen pixel, so every painted pixel
  // tells by its red value which source pixel it came from.
  for (uint32_t i = 0; i < 9; ++i) src.pixels.push_back(i + 1);  // opaque, red = index + 1
  const std::vector<uint8_t> file = view_EncodeTerrainFile({src});
  TerrainImage image;
  ASSERT_TRUE(view_DecodeTerrainImage(file.data(), int32_t(file.size()), 0, &image));
  const bool is555 = dd_Is555();
  // The display may be 555 or 565, and red starts one bit higher in the latter.
  auto red = [is555](uint32_t r) { return uint16_t(is555 ? r << 10 : r << 11); };

  // The first source row and column fall off the view, so (0, 0) shows source index 1 x 3 + 1 = 4,
  // red 5, and (1, 1) shows index 8, red 9.
  view_BlitTerrainImage(&port.surface, 0, 0, image);  // box {-1, -1, 2, 2}: the lower right 2 x 2
  EXPECT_EQ(Painted(), Block(0, 1, 0, 1));
  EXPECT_EQ(At(0, 0), red(5));
  EXPECT_EQ(At(1, 1), red(9));
  ASSERT_EQ(gfx_DirtyCount(), 1);
  EXPECT_EQ(gfx_DirtyRects()[0].bottom, 2);

  Clear();
  // Only the clipped right side is lost here, so the source starts at its first pixel, red 1.
  view_BlitTerrainImage(&port.surface, 60, 30, image);  // box {59, 29, 62, 32}: one column left
  EXPECT_EQ(Painted(), Block(59, 59, 29, 31));
  EXPECT_EQ(At(59, 29), red(1));
}

}  // namespace

namespace {

TEST(DottedLine, DotsStopAboveTheViewBottom) {
  rendertest::UseDisplay(true);
  qd_LoadPalette();
  qd_InitPensAndBrushes();
  DrawingPort* port = nullptr;
  ASSERT_TRUE(qd_CreatePort(&port, kPortOffscreen, Rect{0, 0, 40, 40}));
  qd_SetPort(port);
  qd_FillRectIndex(port->frame, 255, port);
  // The view ends at row 20 while the port goes on to row 40, so the dots stop because of the
  // view.
  gfx_ViewSurfaces().screenView = Rect{0, 0, 40, 20};
  view_DrawDottedLine(10, 5, 10, 30, 40);  // dots at rows 5, 7 .. 15: the last covers 15..17
  ASSERT_TRUE(dd_Lock(&port->surface));
  // The pitch is in bytes and the pixels are 16 bits wide, hence the division by 2. The lambda
  // reads through the surface's pointer and may only be used between lock and unlock.
  auto at = [port](int32_t x, int32_t y) { return port->surface.pixels[y * (port->surface.pitch / 2) + x]; };
  const uint16_t dot = qd_PaletteColor16(40), back = qd_PaletteColor16(255);
  // Dots are 3 x 3 pixels but only 2 rows apart, so they overlap into a solid strip, columns 10 to
  // 12 and rows 5 to 17.
  for (int32_t y = 5; y <= 17; ++y) EXPECT_EQ(at(12, y), dot) << y;
  EXPECT_EQ(at(10, 4), back);
  EXPECT_EQ(at(10, 18), back);
  EXPECT_EQ(at(13, 10), back);
  dd_Unlock(&port->surface);
  port->surface.pixels = nullptr;
  gfx_ViewSurfaces() = BattleViewSurfaces{};
  // The port is deselected before it is freed, so that the current port does not point to released
  // memory.
  qd_SetPort(nullptr);
  qd_FreePort(port);
  qd_FreePensAndBrushes();
  dd_Shutdown();
}

}  // namespace

namespace {

// Runs in a child process: it changes the working folder to the installation.
int MarkerChild(const std::string& dir) {
  rendertest::UseDisplay(true);
  if (chdir(dir.c_str()) != 0) return 9;
  file_InitDirectorySlots();
  file_MakeGameFolders();
  if (!view_LoadBattleView()) return 10;
  constexpr int32_t kW = 100, kH = 80;
  std::vector<uint16_t> marked(size_t(kW) * kH, kBack), expected(marked);
  DrawingPort port;
  port.surface.width = kW, port.surface.height = kH, port.surface.pitch = kW * 2;
  port.surface.pixels = marked.data();
  // The view keeps a pointer to a local port, which is harmless only because the process ends as
  // soon as this function returns.
  gfx_ViewSurfaces().frame = &port;
  gfx_ViewSurfaces().screenView = Rect{0, 0, kW, kH};
  view_Coords().screen = Rect{0, 0, kW, kH};
  view_Coords().mapLeft = view_Coords().mapTop = 0;
  view_DrawMarker(40, 0, 30, 30);  // local side 0: image 16 + 2
  // The second surface has the same shape but its own buffer, so image 18 drawn directly can be
  // compared pixel by pixel with the marker. The comparison with the plain background rules out
  // that both drew nothing.
  Surface plain = port.surface;
  plain.pixels = expected.data();
  view_DrawTerrainImage(&plain, 30, 30, 18);
  if (marked != expected || marked == std::vector<uint16_t>(marked.size(), kBack)) return 11;
  std::fill(marked.begin(), marked.end(), kBack);
  view_DrawMarker(40, 0, kW - 1, 30);  // one column of the test box left in the view
  if (marked != std::vector<uint16_t>(marked.size(), kBack)) return 12;
  return 3;
}

TEST(MapViewDeathTest, MarkersPickTheirImageAndNeedTwoVisibleColumns) {
  // In this style the child runs the test binary anew up to this test instead of continuing from a
  // fork of the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* game = std::getenv("QV5_GAME_DIR");
  const std::string dir = game ? game : "game";
  // Leaving through _Exit skips static destructors and exit handlers, so nothing there can change
  // the code handed to the parent.
  EXPECT_EXIT(std::_Exit(MarkerChild(dir)), ::testing::ExitedWithCode(3), "");
}

}  // namespace
