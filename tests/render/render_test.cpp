// The shell's rendering services: start-up resets reach the sprite bank and the draw list, and the
// pause overlay ends dirty-rectangle mode.
#include "render/render.h"

#include <gtest/gtest.h>

#include "render/gfx_drawlist.h"
#include "render/spr_bank.h"
#include "render/spr_write.h"
#include "tests/render/render_fixture.h"

namespace {

TEST(RenderServices, StartUpResetsEmptyTheSpriteBankAndTheDrawList) {
  rendertest::UseDisplay(true);
  SpriteSetSource set;
  set.frames = {{1, 0, 0, {rendertest::RowOf({rendertest::Lit({1})})}}};
  ASSERT_TRUE(spr_InstallSpriteSet(kTerrainSpriteSlot, spr_EncodeSpriteSet(set)));
  spr_ResetSpriteBank();
  EXPECT_FALSE(spr_SlotLoaded(kTerrainSpriteSlot));

  gfx_NewDrawList();
  DrawItem item;
  item.depth = 3;
  gfx_InsertDrawItem(&item);
  ASSERT_NE(gfx_DrawListHead(), nullptr);
  gfx_InitDrawListHeads();
  EXPECT_EQ(gfx_DrawListHead(), nullptr);
  gfx_FreeDrawList();
}

TEST(RenderServices, ThePauseOverlayEndsDirtyRectangleMode) {
  rendertest::UseDisplay(true);
  gfx_SetDirtyRectMode(true);
  view_DimScreen();
  EXPECT_FALSE(gfx_DirtyRectMode());
}

}  // namespace
