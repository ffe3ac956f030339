// Pop-up image menus and list boxes.
#include <gtest/gtest.h>

#include "gdg_fixture.h"

namespace {

using gdgtest::DrawingFixture;
using gdgtest::FillOf;
using gdgtest::Script;

// Opens pop-up menus of picture items and fills list boxes with rows, in both pixel formats. Menu
// puts a 40 x 16 gadget with five items, sets 10 to 14, on the list; the tests then run it through
// the press loop with a queued script or call the hover and drawing steps directly. The hold mode
// belongs to no single menu, so teardown sets it to true again after tests that switch it off. The
// list box tests count and record row callbacks in globals, which they reset themselves before
// use.
class Menus : public DrawingFixture {
 protected:
  void SetUp() override {
    DrawingFixture::SetUp();
    list = gdg_CreateList(port, 0);
  }
  void TearDown() override {
    gdg_FreeList(list);
    gdg_SetMenuHoldMode(true);
    DrawingFixture::TearDown();
  }
  Gadget* Menu(uint32_t kind, int32_t x, int32_t y) {
    auto* g = new Gadget(kind, Rect{x, y, x + 40, y + 16}, 9, nullptr);
    gdg_PutInList(g, list, -1);
    gdg_SetupMenu(g, 10, 5, 0, 0);
    return g;
  }
  GadgetList* list = nullptr;
};

// The first item is 50 x 10, so five items give a width of 50 and a height of 5 * 10 + 2 = 52.
// Asking for 40 items is cut to the maximum, not refused.
TEST_P(Menus, SetupSizesTheMenuFromItsFirstItemAndClampsTheCount) {
  Gadget* g = Menu(kGadgetMenuAtClick, 100, 400);
  auto* m = static_cast<PopUpMenuState*>(g->kindData);
  EXPECT_EQ(m->menu.right, 50);
  EXPECT_EQ(m->menu.bottom, 52);
  EXPECT_EQ(m->yOffset, 11);
  gdg_SetupMenu(g, 10, 40, 0, 0);
  EXPECT_EQ(m->itemCount, kMenuMaxItems);
}

TEST_P(Menus, HeldPressChoosesTheItemUnderTheRelease) {
  Gadget* g = Menu(kGadgetMenuAtClick, 100, 400);
  Script("0 down 120 405\n20 up 120 405\n");
  EXPECT_EQ(gdg_HitTest(list, 120, 405, 1), 0);  // a click chooses the item it is centred on
  EXPECT_EQ(gdg_GetMenuSelection(g), 0);
  // The menu opens with item 0 centred on the press, its top at 300 - 5 = 295. The release at 322
  // is 27 pixels down, which falls on item 2.
  Script("0 down 200 300\n20 move 200 322\n40 up 200 322\n");
  EXPECT_EQ(gdg_TrackPopUpMenu(g, 200, 300), 2);
  EXPECT_EQ(gdg_GetMenuSelection(g), 2);
  // The screen under the menu is put back.
  EXPECT_EQ(Pixel(200, 320), Palette(255));
}

TEST_P(Menus, ReleaseOverADisabledItemKeepsThePreviousChoice) {
  Gadget* g = Menu(kGadgetMenuAtClick, 100, 400);
  gdg_SetMenuSelection(g, 1);
  gdg_EnableMenuItem(g, 3, false);
  // The press is centred on item 0 at top 295; the release lands on item 3.
  Script("0 down 200 300\n20 move 200 332\n40 up 200 332\n");
  EXPECT_EQ(gdg_TrackPopUpMenu(g, 200, 300), 1);
  EXPECT_EQ(gdg_GetMenuSelection(g), 1);
  // Disabling the chosen item also drops the choice, so a disabled item is never left selected
  // here.
  gdg_EnableMenuItem(g, 1, false);
  EXPECT_EQ(gdg_GetMenuSelection(g), -1);
  gdg_EnableMenuItem(g, 25, false);  // outside the items: ignored
}

TEST_P(Menus, ClickOnAMenuBelowLeavesItOpenUntilTheNextPress) {
  // The first release at 10 ms must not close the menu. The second press chooses: y 135 is 21
  // pixels below the top at 114, on item 2.
  Gadget* g = Menu(kGadgetMenuBelow, 100, 100);
  // Opens at (100, 114): the click on the gadget is outside the menu.
  Script("0 down 110 105\n10 up 110 105\n40 move 120 135\n70 down 120 135\n90 up 120 135\n");
  EXPECT_EQ(gdg_TrackPopUpMenu(g, 110, 105), 2);
}

TEST_P(Menus, MenuNearTheRightEdgeMovesLeftSoItsFrameEndsThere) {
  Gadget* g = Menu(kGadgetMenuAtClick, 100, 400);
  // Without hold mode the menu is shown although no mouse button is down, which lets this test
  // open it with no script.
  gdg_SetMenuHoldMode(false);
  gdg_PopUpMenu(g, port, port->frame, 790, 300, 790, 300);
  Rect r;
  gdg_GetSavedRect(&r);
  EXPECT_EQ(r.right + 4, 800);
  EXPECT_EQ(r.right - r.left, 50);
  EXPECT_EQ(r.top, 295);
  // The frame in colours 245 and 241 just outside the items.
  EXPECT_EQ(Pixel(r.left - 2, r.top + 10), Palette(245));
  EXPECT_EQ(Pixel(r.left - 1, r.top + 10), Palette(241));
  // In hold mode nothing is shown once no button is held.
  gdg_SetMenuHoldMode(true);
  EXPECT_EQ(gdg_PopUpMenu(g, port, port->frame, 100, 100, 100, 100), -1);
  gdg_GetSavedRect(&r);
  // The saved rectangle still has the top of the earlier menu. A menu opened at y 100 would have
  // put it at 95, so this shows that the last call opened nothing.
  EXPECT_EQ(r.top, 295);
}

// Calls one tracking step at a time, with no press loop. The pointer at y 125 is 25 pixels below
// the menu's top, on item 2, which comes from set 10 + 2 = 12 and shows image 1 while selected;
// unselected items show image 0.
TEST_P(Menus, FrameByFrameHoverSelectsTheItemUnderThePointer) {
  Gadget* g = Menu(kGadgetMenuAtClick, 100, 400);
  auto* m = static_cast<PopUpMenuState*>(g->kindData);
  gdg_SetMenuHoldMode(false);
  const Rect at{300, 100, 350, 152};
  gdg_TrackMenuHover(g, m, 310, 125, at, port);
  EXPECT_EQ(gdg_GetMenuSelection(g), 2);
  EXPECT_EQ(Pixel(310, 125), Shown(FillOf(12, 1)));  // the selected item's image
  EXPECT_EQ(Pixel(310, 105), Shown(FillOf(10, 0)));
  gdg_TrackMenuHover(g, m, 290, 125, at, port);  // left of the menu
  EXPECT_EQ(gdg_GetMenuSelection(g), -1);
}

TEST_P(Menus, ClosedMenuShowsItsChoiceBesideTheGadget) {
  Gadget* g = Menu(kGadgetMenuBelow, 100, 100);
  gdg_SetMenuSelection(g, 2);
  g->transparent = 0;
  gdg_DrawMenuGadget(g);
  // Sampled at y 101, above the item's top at 103, where the gadget's own picture still shows.
  EXPECT_EQ(Pixel(105, 101), Shown(FillOf(9, 0)));
  EXPECT_EQ(Pixel(105, 106), Shown(FillOf(12, 0)));  // item 2 at (100, 100 + 11 - 10 + 2)
}

// ---- list boxes ----

std::vector<Rect> g_clicked;
int g_drawn = 0, g_second = 0;
uint8_t DrawRow(ListBoxRow*, const Rect&, int32_t) {
  ++g_drawn;
  return 0;
}
uint8_t DrawSecond(ListBoxRow*, const Rect&, int32_t) {
  ++g_second;
  return 1;
}
// Keeps the rectangle it is handed, so a test can check where the list box placed the row.
uint8_t ClickRow(ListBoxRow*, const Rect& r, int32_t, int32_t) {
  g_clicked.push_back(r);
  return 1;
}

// The row heights 20, 30 and 25 come from the images of sets 15 to 17. From the box top at 50 the
// rows start at 50, 70 and 100 and end at 125, so y 90 hits row 1 and y 200 hits none.
TEST_P(Menus, ListBoxRowsStackByTheirHeights) {
  Gadget* box = gdg_CreateListBox(port, Rect{50, 50, 150, 550});
  gdg_PutInList(box, list, -1);
  g_clicked.clear();
  gdg_AddListBoxRow(box, 15, 0, DrawRow, nullptr, ClickRow);
  gdg_AddListBoxRow(box, 16, 0, DrawRow, nullptr, ClickRow);
  gdg_AddListBoxRow(box, 17, 0, DrawRow, nullptr, nullptr);
  EXPECT_EQ(gdg_ClickListBox(box, 60, 90), 1);
  ASSERT_EQ(g_clicked.size(), 1u);
  EXPECT_EQ(g_clicked[0].top, 70);
  EXPECT_EQ(g_clicked[0].bottom, 100);
  EXPECT_EQ(g_clicked[0].right, 150);
  EXPECT_EQ(gdg_ClickListBox(box, 60, 110), -1);  // row 2 has no click function
  EXPECT_EQ(gdg_ClickListBox(box, 60, 200), -1);  // below every row
  EXPECT_EQ(gdg_HitTest(list, 60, 55, 1), 0);
  gdg_Move(box, 10, 10);  // private to its owner: never moved
  EXPECT_EQ(box->rect.left, 50);
}

TEST_P(Menus, ListBoxHoldsFiveHundredRowsAndDrawsEachInBothPasses) {
  Gadget* box = gdg_CreateListBox(port, Rect{0, 0, 100, 600});
  gdg_PutInList(box, list, -1);
  // One row more than fits: the 501st is dropped and returns the same -1 as the others, so only
  // rowCount reveals the limit.
  for (int i = 0; i < 501; ++i)
    EXPECT_EQ(gdg_AddListBoxRow(box, 15, i, DrawRow, i % 2 ? DrawSecond : nullptr, ClickRow), -1);
  auto* s = static_cast<ListBoxState*>(box->kindData);
  EXPECT_EQ(s->rowCount, kListBoxMaxRows);
  g_drawn = g_second = 0;
  EXPECT_EQ(gdg_DrawListBox(box, 1), 1);
  EXPECT_EQ(g_drawn, 500);
  // Only odd rows have a second draw function, 250 of the 500.
  EXPECT_EQ(g_second, 250);
  // Row 499 covers y 9980 to 9999, far below the box's bottom at 600; rows are found by their
  // stacked heights, not cut off at the box.
  EXPECT_EQ(gdg_ClickListBox(box, 5, 499 * 20 + 3), 499);
  gdg_ClearListBox(box);
  EXPECT_EQ(s->rowCount, 0);
  EXPECT_EQ(gdg_DrawListBox(box, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Menus, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rgb565" : "rgb555"; });

}  // namespace
