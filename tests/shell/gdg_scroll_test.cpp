// Scroll bars, two-axis sliders and panes: layout, drawing and their modal press and drag loops.
#include <gtest/gtest.h>

#include "gdg_fixture.h"

namespace {

using gdgtest::DrawingFixture;
using gdgtest::FillOf;
using gdgtest::Script;

// Plays scripted mouse input into gadgets and checks the values, thumb positions and pixels that
// result. Script has to be called before gdg_HitTest, because that call runs the whole press or
// drag and the checks after it expect the released state. The gadgets report through Changed,
// which counts in g_changes; the tests share that counter, so SetUp clears it. Bars owns the
// gadget list, and Panes puts two target buttons and a pane into the same list.
int g_changes = 0;
void Changed(void*) { ++g_changes; }

const GadgetRow kBarRow{0, 2, kGadgetScrollBar, 600, 50, 15, 121};
const GadgetRow kHBarRow{1, 18, kGadgetScrollBar, 100, 500, 200, 15};
const GadgetRow kSliderRow{2, 6, kGadgetSlider2D, 300, 300, 127, 80};
const GadgetRow kPaneRow{3, 8, kGadgetPane, 50, 50, 30, 30};
const GadgetRow kRows[] = {kBarRow, kHBarRow, kSliderRow, kPaneRow};
const GadgetTable kTable{4, kRows};

class Bars : public DrawingFixture {
 protected:
  void SetUp() override {
    DrawingFixture::SetUp();
    g_changes = 0;
    list = gdg_CreateList(port, 0);
  }
  void TearDown() override {
    gdg_FreeList(list);
    DrawingFixture::TearDown();
  }
  Gadget* Bar(int16_t minimum, int16_t maximum, int16_t value) {
    // Sets 3, 5 and 4 are the first arrow, the thumb and the second arrow, while the track uses
    // the row's own set 2. The last 1 means vertical.
    Gadget* g = gdg_CreateScrollBar(kTable, nullptr, kBarRow, 3, 5, 4, 1);
    gdg_PutInList(g, list, -1);
    // The tests below count on these figures: a repeat every 50 ms, a step of 1 and a page of 3.
    gdg_SetupScrollBar(g, minimum, maximum, value, Changed, nullptr, 50, 1, 3);
    return g;
  }
  GadgetList* list = nullptr;
};

// With value 5 the thumb offset is 415 / 10, whose half is dropped to give 41. The thumb then
// spans 102 to 119, and the sample at y 104 falls on it.
TEST_P(Bars, VerticalBarLaysOutArrowsTrackAndPlacesTheThumbFromTheValue) {
  Gadget* g = Bar(0, 10, 5);
  ScrollBarState* s = g->scrollBar;
  EXPECT_EQ(s->track.top, 61);
  EXPECT_EQ(s->track.bottom - s->track.top, 100);
  EXPECT_EQ(s->secondArrow.top, 162);
  // (100 - 17) x 5 / 10 once the thumb has its 17-pixel length.
  EXPECT_EQ(s->thumb.top - s->track.top, 41);
  EXPECT_EQ(s->thumb.bottom - s->thumb.top, 17);
  gdg_DrawScrollBar(g);
  EXPECT_EQ(Pixel(605, 55), Shown(FillOf(3, 0)));
  EXPECT_EQ(Pixel(605, s->thumb.top + 2), Shown(FillOf(5, 0)));
}

// Minimum equals maximum, so there is no range to divide the track by. A return of 0 proves
// little, since a completed slider drag returns 0 too; the unchanged value and counter show that
// the press did nothing.
TEST_P(Bars, EmptyRangeShowsDeadArrowsNoThumbAndIgnoresPresses) {
  Gadget* g = Bar(4, 4, 4);
  gdg_DrawScrollBar(g);
  EXPECT_EQ(Pixel(605, 55), Shown(FillOf(3, 2)));
  EXPECT_EQ(Pixel(605, 165), Shown(FillOf(4, 2)));
  EXPECT_EQ(Pixel(605, g->scrollBar->thumb.top + 2), Shown(FillOf(2, 0)));
  Script("0 down 605 55\n10 up 605 55\n");
  EXPECT_EQ(gdg_HitTest(list, 605, 55, 1), 0);
  EXPECT_EQ(g->scrollBar->value, 4);
  EXPECT_EQ(g_changes, 0);
}

// The press steps from 5 to 4 at once. The pointer leaves after 20 ms, before the first repeat at
// 50 ms, so holding on until 250 ms must add no further step.
TEST_P(Bars, ArrowStepsOnceAndNotWhileThePointerIsOutside) {
  Gadget* g = Bar(0, 10, 5);
  Script("0 down 605 55\n20 move 700 300\n250 up 700 300\n");
  gdg_HitTest(list, 605, 55, 1);
  EXPECT_EQ(g->scrollBar->value, 4);
  EXPECT_EQ(g_changes, 1);
  EXPECT_EQ(Pixel(605, 55), Shown(FillOf(3, 0)));  // released: the normal image
}

TEST_P(Bars, HeldArrowRepeatsAfterTheDelay) {
  Gadget* g = Bar(0, 100, 50);
  Script("0 down 605 165\n300 up 605 165\n");
  gdg_HitTest(list, 605, 165, 1);
  // One step at once, then one per 50 ms held: at least four in 300 ms, at most seven.
  EXPECT_GE(g->scrollBar->value, 54);
  EXPECT_LE(g->scrollBar->value, 57);
}

TEST_P(Bars, StepsAndPagesStopAtTheEnds) {
  Gadget* g = Bar(0, 10, 0);
  gdg_ScrollStepBack(g);
  EXPECT_EQ(g->scrollBar->value, 0);
  g->scrollBar->value = 9;
  // The value was written directly, so the thumb has to be placed by hand. 83 x 9 / 10 gives 74,
  // the thumb spans 135 to 152, and y 157 lies between it and the track's end at 161. A page of 3
  // from 9 would reach 12 and stops at 10.
  gdg_PlaceScrollThumb(g->scrollBar);
  ASSERT_LT(g->scrollBar->thumb.bottom, 157);
  Script("0 down 605 157\n10 up 605 157\n");  // on the track after the thumb: one page up
  gdg_HitTest(list, 605, 157, 1);
  EXPECT_EQ(g->scrollBar->value, 10);
  EXPECT_EQ(g_changes, 2);  // the step at the minimum reported too
}

// The range starts at 10, so a conversion that left out the minimum would end at 10 instead of 20.
// Both drags go far past the track, where the thumb must stop at its end.
TEST_P(Bars, ThumbDragCoversARangeAboveZero) {
  Gadget* g = Bar(10, 20, 10);
  int32_t y = g->scrollBar->thumb.top + 4;
  Script("0 down 607 " + std::to_string(y) + "\n30 move 607 400\n60 up 607 400\n");
  gdg_HitTest(list, 607, y, 1);
  EXPECT_EQ(g->scrollBar->value, 20);
  EXPECT_EQ(g->dragY, 0);
  EXPECT_GT(g_changes, 0);
  EXPECT_EQ(g->scrollBar->thumb.bottom, g->scrollBar->track.bottom);  // placed from the value
  y = g->scrollBar->thumb.top + 4;
  Script("0 down 607 " + std::to_string(y) + "\n30 move 607 0\n60 up 607 0\n");
  gdg_HitTest(list, 607, y, 1);
  EXPECT_EQ(g->scrollBar->value, 10);
  EXPECT_EQ(g->scrollBar->thumb.top, g->scrollBar->track.top);
}

TEST_P(Bars, HorizontalBarPlacesItsTwentyPixelThumb) {
  Gadget* g = gdg_CreateScrollBar(kTable, nullptr, kHBarRow, 19, 21, 20, 0);
  gdg_PutInList(g, list, -1);
  gdg_SetupScrollBar(g, 0, 4, 4, Changed, nullptr, 100, 1, 1);
  ScrollBarState* s = g->scrollBar;
  EXPECT_EQ(s->thumb.right - s->thumb.left, 20);
  EXPECT_EQ(s->thumb.right, s->track.right);
}

// The pointer goes far outside, but the thumb stays within the gadget, whose edges are 300 + 127 =
// 427 and 300 + 80 = 380. Both values therefore reach their maximum, 15 and 200.
TEST_P(Bars, SliderDragSetsBothValuesWithinRangesAboveZero) {
  Gadget* g = gdg_CreateSlider2D(kTable, nullptr, kSliderRow, 7);
  gdg_PutInList(g, list, -1);
  gdg_SetupSlider2D(g, 5, 15, 100, 200, 5, 100, Changed, nullptr, 0);
  EXPECT_EQ(g->slider->thumb.left, 300);
  Script("0 down 310 310\n30 move 1000 1000\n60 up 1000 1000\n");
  EXPECT_EQ(gdg_HitTest(list, 310, 310, 1), 0);
  EXPECT_EQ(g->slider->x, 15);
  EXPECT_EQ(g->slider->y, 200);
  EXPECT_EQ(g->slider->thumb.right, 427);
  EXPECT_EQ(g->slider->thumb.bottom, 380);
  gdg_DrawSlider2D(g);
  EXPECT_EQ(Pixel(420, 375), Shown(FillOf(7, 0)));
}

class Panes : public Bars {
 protected:
  void SetUp() override {
    Bars::SetUp();
    static const GadgetRow kChildren[] = {{10, 0, kGadgetPushButton, 400, 100, 20, 10},
                                          {11, 0, kGadgetPushButton, 400, 200, 20, 10}};
    GadgetRowBuilder b;
    gdg_InitRowBuilder(&b);
    b.list = list;
    for (const GadgetRow& r : kChildren) {
      b.rowIndex = r.index;
      children.push_back(gdg_CreateFromRow(&b, GadgetTable{2, kChildren}, r.index));
    }
    pane = gdg_CreatePane(kTable, nullptr, kPaneRow);
    gdg_PutInList(pane, list, -1);
    gdg_SetupPane(pane, Changed, nullptr);
    gdg_AddPaneItem(pane, children[0], 0, 0);
    gdg_AddPaneItem(pane, children[1], 0, 0);
  }
  // Grabs the pane 5 pixels inside its view and releases it at (x, y). The view is read again on
  // each call because a drop can move the pane.
  void Drag(int x, int y) {
    const Rect v = pane->pane->view;
    std::string from = std::to_string(v.left + 5) + " " + std::to_string(v.top + 5);
    std::string to = std::to_string(x) + " " + std::to_string(y);
    Script("0 down " + from + "\n30 move " + to + "\n60 up " + to + "\n");
    gdg_HitTest(list, v.left + 5, v.top + 5, 1);
  }
  std::vector<Gadget*> children;
  Gadget* pane = nullptr;
};

TEST_P(Panes, DroppedOnAChildItSnapsThere) {
  Drag(405, 105);
  ASSERT_NE(pane->pane->selected, nullptr);
  EXPECT_EQ(pane->pane->selected->child, children[0]);
  EXPECT_EQ(pane->rect.left, 400);
  EXPECT_EQ(pane->rect.top, 100);
  EXPECT_GT(g_changes, 0);
}

// Items are chosen by row index, so 11 is children[1], and -1 asks for no choice. With none
// disallowed the -1 is refused, yet a drop at (55, 55), inside the home area from 50 to 80, still
// clears the choice.
TEST_P(Panes, DroppedHomeItClearsEvenWithoutAllowNoneAndOnNothingItKeepsItsChoice) {
  gdg_SelectPaneItem(pane, 11);
  gdg_SetPaneAllowNone(pane, 0);
  gdg_SelectPaneItem(pane, -1);
  EXPECT_EQ(pane->pane->selected->child, children[1]);
  Drag(700, 500);  // on no item: snaps back onto its choice
  EXPECT_EQ(pane->pane->selected->child, children[1]);
  EXPECT_EQ(pane->rect.top, 200);
  Drag(55, 55);  // inside the home rectangle
  EXPECT_EQ(pane->pane->selected, nullptr);
  EXPECT_EQ(pane->rect.left, 50);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Bars, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });
// Tests declared on Bars do not run for Panes although it derives from Bars, so each suite needs
// its own instantiation.
INSTANTIATE_TEST_SUITE_P(BothFormats, Panes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

}  // namespace
