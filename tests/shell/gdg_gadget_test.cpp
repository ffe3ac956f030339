// Gadgets built from row tables, drawn in both pixel formats and driven by scripted mouse input.
#include <gtest/gtest.h>

#include "gdg_fixture.h"

namespace {

using gdgtest::DrawingFixture;
using gdgtest::FillOf;
using gdgtest::Script;

// Builds gadgets from a small row table, draws them into the fixture's port and presses them with
// scripted mouse input. The tests queue a script first and then call the hit test or the
// held-press functions, which read the pointer from it. Return values, gadget flags and sampled
// pixels show the outcome. A held press spans several calls: a begin, tracking until it answers 1
// at the release, then one end that runs the callback. Callback results collect in g_calls, which
// is emptied before each test.
std::vector<int32_t> g_calls;
void Record(int32_t result) { g_calls.push_back(result); }

class Gadgets : public DrawingFixture {
 protected:
  // The base setup comes first because the list is created on the port it makes. The builder
  // outlives a single row, so the list and default callback set here serve each later Build.
  void SetUp() override {
    DrawingFixture::SetUp();
    g_calls.clear();
    list = gdg_CreateList(port, 0);
    gdg_InitRowBuilder(&builder);
    builder.list = list;
    builder.defaultCallback = Record;
  }
  // The list goes before the base teardown, which frees all ports, including the one the list was
  // created on.
  void TearDown() override {
    gdg_FreeList(list);
    DrawingFixture::TearDown();
  }
  // Sets the builder's row index anew for each call, since building a row puts it back to -1.
  Gadget* Build(const GadgetTable& t, int32_t row) {
    builder.rowIndex = row;
    return gdg_CreateFromRow(&builder, t, row);
  }
  GadgetList* list = nullptr;
  GadgetRowBuilder builder;
};

// A screen: two overlapping push buttons, a picture over the second, a blocker, toggles.
const GadgetRow kRows[] = {
    {0, 0, kGadgetPushButton, 100, 100, 20, 10},      {1, 0, kGadgetPushButton, 110, 100, 20, 10},
    {2, 0, kGadgetPicture, 115, 100, 20, 10},         {3, 0, kGadgetPushButton, 300, 300, 20, 10},
    {4, 0, kGadgetBlocker, 300, 300, 20, 10},         {5, 1, kGadgetCheckButton, 400, 100, 12, 12},
    {6, 1, kGadgetHeldToggle, 420, 100, 12, 12},      {7, 1, kGadgetSelectButton, 440, 100, 12, 12},
    {8, 0, kGadgetHeldHoverButton, 500, 100, 20, 10}, {9, 1, kGadgetHeldHoverToggle, 530, 100, 12, 12},
    {10, 1, kGadgetImageToggle, 560, 100, 12, 12},
};
// The row count comes from the array itself, so rows can be added without touching it. The tests
// address rows by position, so a new row belongs at the end.
const GadgetTable kTable{int32_t(std::size(kRows)), kRows};

// Row 6 stands at (420, 100) in the table; with the origin at (10, 20) its gadget lands at (430,
// 120). The builder's checked and hidden fields last for one row only, which is why checked is set
// again before row 10.
TEST_P(Gadgets, RowsBuildAtTheLayoutOriginWithImageSizesAndBuilderFlags) {
  gdg_SetLayoutOrigin(10, 20);
  builder.checked = 1;
  Gadget* toggle = Build(kTable, 6);  // kind 13: neither checked nor given a callback
  builder.checked = 1;
  Gadget* image = Build(kTable, 10);  // kind 10: checked and the default callback
  builder.hidden = 1;
  Gadget* hidden = Build(kTable, 0);
  ASSERT_TRUE(toggle && image && hidden);
  EXPECT_EQ(toggle->rect.left, 430);
  EXPECT_EQ(toggle->rect.top, 120);
  EXPECT_EQ(toggle->rect.right - toggle->rect.left, 12);
  EXPECT_FALSE(gdg_IsChecked(toggle));
  EXPECT_EQ(toggle->callback, nullptr);
  EXPECT_TRUE(gdg_IsChecked(image));
  EXPECT_EQ(image->callback, &Record);
  EXPECT_TRUE(hidden->flags & kGadgetDisabled);
  EXPECT_TRUE(gdg_IsHidden(hidden));
  EXPECT_EQ(builder.rowIndex, -1);  // per-row fields reset after each row
  EXPECT_EQ(builder.transparent, 1);
  EXPECT_EQ(gdg_Get(list, 6), toggle);
  EXPECT_EQ(gdg_Get(list, 99), nullptr);
  // A row the table lacks builds nothing.
  builder.rowIndex = 42;
  EXPECT_EQ(gdg_CreateFromRow(&builder, kTable, 42), nullptr);
}

// Samples a point five pixels inside each gadget, clear of the keyed corner. FillOf gives each
// image of a set its own colour, so a match proves which image was drawn: image 2 of set 0 is 7 <<
// 5 | 3, image 0 is 1 << 5 | 1.
TEST_P(Gadgets, DrawListShowsEachKindsImageOnItsTarget) {
  for (int32_t r = 0; r < kTable.rowCount; ++r) Build(kTable, r);
  gdg_SetChecked(gdg_Get(list, 5), true);
  gdg_SetEnabled(gdg_Get(list, 3), false);
  gdg_DrawList(list);
  EXPECT_EQ(Pixel(105, 105), Shown(FillOf(0, 0)));  // button normal
  EXPECT_EQ(Pixel(305, 305), Shown(FillOf(0, 2)));  // disabled button, blocker draws nothing
  EXPECT_EQ(Pixel(405, 105), Shown(FillOf(1, 0)));  // checked check button
  EXPECT_EQ(Pixel(425, 105), Shown(FillOf(1, 3)));  // unchecked held toggle
  EXPECT_EQ(Pixel(445, 105), Shown(FillOf(1, 1)));  // unchecked select button
  EXPECT_EQ(Pixel(535, 105), Shown(FillOf(1, 4)));  // unchecked hover toggle
  // The keyed corner of a transparent button leaves the background.
  EXPECT_EQ(Pixel(100, 100), Palette(255));
  EXPECT_EQ(qd_CurrentPort(), port);
}

// The point (116, 105) lies in button 0 (x 100 to 119), button 1 (110 to 129) and the picture (115
// to 134), so the answer depends on the walking order alone.
TEST_P(Gadgets, HitTestWalksTopmostFirstPassingPicturesAndStoppingAtBlockers) {
  for (int32_t r = 0; r < kTable.rowCount; ++r) Build(kTable, r);
  // The release has to be queued along with the press, because the hit test follows a push button
  // until the mouse button goes up. Each later press needs a new script.
  Script("0 down 116 105\n20 up 116 105\n");
  // The picture lies over button 1; the press reaches the button below it.
  EXPECT_EQ(gdg_HitTest(list, 116, 105, 1), 1);
  EXPECT_EQ(gdg_GetClickFlags(gdg_Get(list, 1)), 1);
  gdg_SetEnabled(gdg_Get(list, 1), false);
  Script("0 down 116 105\n20 up 116 105\n");
  EXPECT_EQ(gdg_HitTest(list, 116, 105, 1), 0);  // disabled: the earlier button takes it
  Script("0 down 305 305\n20 up 305 305\n");
  EXPECT_EQ(gdg_HitTest(list, 305, 305, 1), -1);  // the blocker stops the press
  EXPECT_EQ(gdg_HitTest(list, 700, 500, 1), -1);  // nothing there
}

// The pointer leaves the button at 30 ms and the release at 60 ms falls outside, so the hit test
// answers -1. The second press is released one pixel away from where it began, still inside, and
// counts.
TEST_P(Gadgets, PushButtonReleasedOutsideReportsNothingAndIsDrawnReleased) {
  Gadget* b = Build(kTable, 0);
  Script("0 down 105 105\n30 move 200 200\n60 up 200 200\n");
  EXPECT_EQ(gdg_HitTest(list, 105, 105, 1), -1);
  EXPECT_FALSE(b->flags & kGadgetPressed);
  EXPECT_EQ(Pixel(105, 105), Shown(FillOf(0, 0)));
  Script("0 down 105 105\n30 up 106 106\n");
  EXPECT_EQ(gdg_HitTest(list, 105, 105, 1), 0);
}

TEST_P(Gadgets, CheckButtonFlipsOnlyWhenReleasedOnIt) {
  Gadget* c = Build(kTable, 5);
  Script("0 down 405 105\n20 up 405 105\n");
  EXPECT_EQ(gdg_HitTest(list, 405, 105, 1), 5);
  EXPECT_TRUE(gdg_IsChecked(c));
  // This release lands outside, so the check mark set by the first click must survive.
  Script("0 down 405 105\n20 up 600 600\n");
  EXPECT_EQ(gdg_HitTest(list, 405, 105, 1), -1);
  EXPECT_TRUE(gdg_IsChecked(c));
}

// The checked flag is stored for this kind too, but gdg_IsChecked answers false for it. Code that
// needs the raw state has to read the flag.
TEST_P(Gadgets, SelectButtonReportsWhereverReleasedAndIsNeverChecked) {
  Gadget* s = Build(kTable, 7);
  gdg_SetChecked(s, true);
  EXPECT_FALSE(gdg_IsChecked(s));
  EXPECT_TRUE(s->flags & kGadgetChecked);
  Script("0 down 445 105\n20 up 10 10\n");
  EXPECT_EQ(gdg_HitTest(list, 445, 105, 1), 7);
}

// No script is queued: the flip happens inside the hit test without waiting for a release, so two
// calls in a row turn the toggle on and off again.
TEST_P(Gadgets, ImageToggleFlipsWithoutALoop) {
  Gadget* t = Build(kTable, 10);
  EXPECT_EQ(gdg_HitTest(list, 565, 105, 1), 10);
  EXPECT_TRUE(gdg_IsChecked(t));
  EXPECT_EQ(gdg_HitTest(list, 565, 105, 1), 10);
  EXPECT_FALSE(gdg_IsChecked(t));
}

TEST_P(Gadgets, HeldButtonStaysPressedOutsideAndCallsBackOnceAtRelease) {
  Gadget* h = Build(kTable, 8);
  // Only the press is queued. The hit test answers -1 at once and leaves the press open, to be
  // carried on by the tracking calls.
  Script("0 down 505 105\n");
  EXPECT_EQ(gdg_HitTest(list, 505, 105, 1), -1);
  EXPECT_EQ(ord_HeldPressMode(), kHeldButton);
  EXPECT_EQ(ord_PressedGadget(), h);
  EXPECT_EQ(ord_TrackButtonPress(), 0);
  EXPECT_TRUE(h->flags & kGadgetPressed);
  Script("0 move 700 500\n");
  EXPECT_EQ(ord_TrackButtonPress(), 0);
  EXPECT_TRUE(h->flags & kGadgetPressed);  // keeps its last look outside
  EXPECT_EQ(Pixel(505, 105), Shown(FillOf(0, 1)));
  Script("0 up 700 500\n");
  EXPECT_EQ(ord_TrackButtonPress(), 1);
  // The end returns 0 because the release was outside, yet the callback still runs and receives
  // that 0. A release inside passes 1.
  EXPECT_EQ(ord_EndButtonPress(), 0);
  EXPECT_EQ(g_calls, std::vector<int32_t>{0});
  EXPECT_FALSE(h->flags & kGadgetPressed);
  EXPECT_EQ(ord_HeldPressMode(), kHeldIdle);
  // The pressed gadget is still remembered after the press has ended, so only the mode tells
  // whether a press is in progress.
  EXPECT_EQ(ord_PressedGadget(), h);
}

TEST_P(Gadgets, AStrayReleaseAfterAHeldPressEndedRunsNothingAgain) {
  Gadget* h = Build(kTable, 8);
  Script("0 down 505 105\n");
  gdg_HitTest(list, 505, 105, 1);
  Script("0 up 505 105\n");
  EXPECT_EQ(ord_TrackButtonPress(), 1);
  EXPECT_EQ(ord_EndButtonPress(), 1);
  EXPECT_EQ(g_calls, std::vector<int32_t>{1});
  // The press is over: further ends, of either kind, leave the button and its command alone.
  EXPECT_EQ(ord_EndButtonPress(), 0);
  EXPECT_EQ(ord_EndTogglePress(), 0);
  EXPECT_EQ(g_calls, std::vector<int32_t>{1});
  EXPECT_FALSE(gdg_IsChecked(h));
  Gadget* t = Build(kTable, 6);
  // Begins the press directly, without a hit test, so that only the tracking and the end are
  // exercised. A repeated end must not flip the toggle a second time.
  ord_BeginTogglePress(t, 425, 105);
  Script("0 up 425 105\n");
  ord_TrackTogglePress();
  EXPECT_EQ(ord_EndTogglePress(), 1);
  EXPECT_TRUE(gdg_IsChecked(t));
  EXPECT_EQ(ord_EndTogglePress(), 0);
  EXPECT_TRUE(gdg_IsChecked(t));  // not flipped back by a second end
}

TEST_P(Gadgets, HeldToggleFlipsWhenReleasedInsideAndAWithoutCallbackToggleReportsNothing) {
  Gadget* t = Build(kTable, 6);  // kind 13 rows get no callback
  Script("0 down 425 105\n");
  gdg_HitTest(list, 425, 105, 1);
  ASSERT_EQ(ord_HeldPressMode(), kHeldToggle);
  EXPECT_EQ(ord_TrackTogglePress(), 0);
  Script("0 up 425 105\n");
  EXPECT_EQ(ord_TrackTogglePress(), 1);
  // The 1 tells of a release inside, and the toggle flips even though there is no callback to tell
  // about it.
  EXPECT_EQ(ord_EndTogglePress(), 1);
  EXPECT_TRUE(gdg_IsChecked(t));
  EXPECT_TRUE(g_calls.empty());
  // A second press while one is held is ignored.
  Gadget* other = Build(kTable, 9);
  ord_BeginTogglePress(t, 425, 105);
  ord_BeginTogglePress(other, 535, 105);
  EXPECT_EQ(ord_PressedGadget(), t);
  // Ends the press still held on t, so that none is in progress when teardown frees the list.
  ord_EndTogglePress();
}

// Hovering takes no press, just a point. Moving from row 8 to row 9 clears the first gadget's flag
// as it sets the second's, and a point over neither answers -1.
TEST_P(Gadgets, HoverMarksTheTopmostHoverKindOnly) {
  Gadget* a = Build(kTable, 8);
  Gadget* b = Build(kTable, 9);
  EXPECT_EQ(gdg_UpdateHover(list, InputPoint{505, 105}), 8);
  EXPECT_TRUE(a->flags & kGadgetHover);
  EXPECT_EQ(gdg_UpdateHover(list, InputPoint{535, 105}), 9);
  EXPECT_FALSE(a->flags & kGadgetHover);
  EXPECT_TRUE(b->flags & kGadgetHover);
  gdg_DrawHoverGadgets(list);
  EXPECT_EQ(Pixel(535, 105), Shown(FillOf(1, 7)));  // unchecked, hovered
  EXPECT_EQ(gdg_UpdateHover(list, InputPoint{0, 0}), -1);
}

TEST_P(Gadgets, ReturnPressesTheDefaultButtonOnly) {
  Gadget* b = Build(kTable, 0);
  list->defaultButton = 0;
  b->clickFlags = 5;
  // Key 27 is not Return, so nothing is pressed, but the call still clears the click flags left
  // from before (5 becomes 0).
  EXPECT_EQ(gdg_PressReturn(list, 27), -1);
  EXPECT_EQ(b->clickFlags, 0);
  EXPECT_EQ(gdg_PressReturn(list, 13), 0);
  gdg_SetEnabled(b, false);
  EXPECT_EQ(gdg_PressReturn(list, 13), -1);
  // The list holds only gadget 0, so a default button number of 7 finds nothing and Return is
  // ignored.
  list->defaultButton = 7;
  EXPECT_EQ(gdg_PressReturn(list, 13), -1);
}

TEST_P(Gadgets, AccessorsKeepTheirLimits) {
  Gadget* b = Build(kTable, 0);
  // Valid images are 0 to 3; an index of 4 is ignored rather than clamped, so the current image
  // stays 0.
  gdg_SetImage(b, 4);  // the set has 4 images
  EXPECT_EQ(b->currentImage, 0);
  gdg_SetImage(b, 3);
  EXPECT_EQ(b->currentImage, 3);
  gdg_SetCallback(b, Record);  // push buttons take no callback
  EXPECT_EQ(b->callback, nullptr);
  gdg_SetImage(nullptr, 1);
  EXPECT_FALSE(gdg_IsEnabled(nullptr));
  // The move is relative: (100, 100) shifted by (5, -5) gives (105, 95).
  gdg_Move(b, 5, -5);
  EXPECT_EQ(b->rect.left, 105);
  EXPECT_EQ(b->rect.top, 95);
}

// Runs each test twice; the parameter reaches the fixture's Start, where true selects 5-6-5 pixels
// and false 5-5-5.
INSTANTIATE_TEST_SUITE_P(BothFormats, Gadgets, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

}  // namespace
