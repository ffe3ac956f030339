// The battle interface's neighbours as the program answers them: the cursor placement, the frame
// rate, range circles, sprite animation ids, the deployment drag's unit, the overlay settings, the
// shared strike heading and the network entries.
#include <gtest/gtest.h>

#include <vector>

#include "Tools/qd.h"
#include "battleui/ui_services.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/instance_types.h"
#include "net/cmsg.h"
#include "net/net.h"
#include "platform/window/window.h"
#include "render/gfx_anim.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/spr_bank.h"
#include "render/spr_pick.h"
#include "render/spr_soldier.h"
#include "render/spr_write.h"
#include "shell/colour.h"
#include "shell/in.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "tests/render/render_fixture.h"

namespace {

using rendertest::Lit;
using rendertest::RowOf;

// Calls the program's own service entries, not fakes, and compares what they return or draw with
// the state of the modules behind them. That state is global, so it must be undone after each
// test; TearDown does so for the cursor offset, the governor and the view surfaces, and it also
// runs when a failed ASSERT has cut a test short.
class Services : public ::testing::Test {
 protected:
  void SetUp() override { rendertest::UseDisplay(true); }
  void TearDown() override {
    in_ClearCursorOffset();
    sim_FreeGovernor();
    // Emptied while the display still exists; the drag test sets the world rectangle and leaves
    // its reset to this line.
    gfx_ViewSurfaces() = {};
    dd_Shutdown();
  }
  UiServices s = ui_DefaultServices();
};

TEST_F(Services, TheCursorIsPlacedWhereItIsReadBackThroughTheInputOffset) {
  in_SetCursorOffset(5, -7);
  s.setCursorPos(300, 450);
  InputPoint p;
  in_GetCursorPos(&p);
  EXPECT_EQ(p.x, 300);
  EXPECT_EQ(p.y, 450);
  int x = 0, y = 0;
  pf::win_CursorPos(&x, &y);
  // The window gets the asked point less the offset: 300 - 5 = 295 and 450 - (-7) = 457. The
  // read-back alone would also succeed if both directions ignored the offset.
  EXPECT_EQ(x, 295);
  EXPECT_EQ(y, 457);
}

TEST_F(Services, TheFrameRateIsTheGovernorsAndNoneIsBelowAnyWithoutOne) {
  // Has to come before a governor is created: without one there is no rate to compare and the
  // answer is false.
  EXPECT_FALSE(s.frameRateBelow(5));
  BattleSpeedGovernor* g = sim_CreateGovernor();
  ASSERT_NE(g, nullptr);
  struct Case {
    int32_t fps;
    bool below5, below9;
  };
  // The comparison is strict: 5 is not below 5, and 8 is still below 9.
  for (const Case& c : {Case{3, true, true}, Case{4, true, true}, Case{5, false, true}, Case{8, false, true},
                        Case{9, false, false}, Case{10, false, false}}) {
    g->fps = c.fps;
    EXPECT_EQ(s.frameRateBelow(5), c.below5) << c.fps;
    EXPECT_EQ(s.frameRateBelow(9), c.below9) << c.fps;
  }
}

TEST_F(Services, ACirclesLevelIsTheTeamsCommandLevelWithinZeroToEight) {
  TeamInstance t;
  // 12 and -1 lie outside the range and come back as its nearest ends, 8 and 0.
  for (const auto& [level, expected] :
       std::vector<std::pair<int16_t, int32_t>>{{0, 0}, {3, 3}, {8, 8}, {12, 8}, {-1, 0}}) {
    t.commandLevel = level;
    EXPECT_EQ(s.circleLevel(&t), expected) << level;
  }
  EXPECT_EQ(s.circleLevel(nullptr), 0);
}

TEST_F(Services, ACircleIsARingOfItsColourClippedToTheView) {
  DrawingPort* frame = gfx_NewSurface({0, 0, 100, 100});
  ASSERT_NE(frame, nullptr);
  // The view ends at x = 55 while the frame goes on to 100, so the circle, which would reach x =
  // 70, has to be cut where stray pixels can still be seen.
  gfx_ViewSurfaces() = {frame, {0, 0, 55, 100}, {0, 0, 55, 100}};
  Surface* surface = &frame->surface;
  // The pitch counts bytes and a pixel takes two, hence the halving. The pixel pointer is read
  // afresh at each use, so the lambda works after a new lock, but only between lock and unlock.
  auto at = [&](int x, int y) -> uint16_t& { return surface->pixels[y * (surface->pitch / 2) + x]; };
  constexpr uint16_t kGround = 0x5A5A;
  ASSERT_TRUE(dd_Lock(surface));
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) at(x, y) = kGround;
  dd_Unlock(surface);
  surface->pixels = nullptr;
  s.drawCircle(Rect{30, 30, 70, 70}, 88);  // centre (50, 50), radius 20
  ASSERT_TRUE(dd_Lock(surface));
  const uint16_t ring = qd_PaletteColor16(88);
  // If the palette colour equalled the ground, the checks below could not tell drawn from
  // untouched.
  ASSERT_NE(ring, kGround);
  EXPECT_EQ(at(30, 50), ring);     // left
  EXPECT_EQ(at(50, 30), ring);     // top
  EXPECT_EQ(at(50, 70), ring);     // bottom
  EXPECT_EQ(at(50, 50), kGround);  // the inside stays
  int drawnRight = 0;
  // Starts at column 55 itself, as the view's right edge is exclusive.
  for (int y = 0; y < 100; ++y)
    for (int x = 55; x < 100; ++x) drawnRight += at(x, y) != kGround;
  EXPECT_EQ(drawnRight, 0);  // right of the view: clipped
  dd_Unlock(surface);
  surface->pixels = nullptr;
  // The views let go of the frame before it is freed.
  gfx_ViewSurfaces() = {};
  gfx_FreeSurface(frame);
}

TEST_F(Services, ThickLinesDrawnOutsideTheFramesOwnDrawingStillReachItsPixelsAndLeaveItUnlocked) {
  DrawingPort* frame = gfx_NewSurface({0, 0, 100, 100});
  ASSERT_NE(frame, nullptr);
  gfx_ViewSurfaces() = {frame, {0, 0, 100, 100}, {0, 0, 100, 100}};
  Surface* surface = &frame->surface;
  constexpr uint16_t kGround = 0x5A5A;
  ASSERT_TRUE(dd_Lock(surface));
  for (int i = 0; i < 100 * (surface->pitch / 2); ++i) surface->pixels[i] = kGround;
  dd_Unlock(surface);
  surface->pixels = nullptr;  // as the targeting finds it, before the present locks it
  s.drawThickLine(10, 50, 90, 50, 88);
  // The service has to lock the surface for itself and leave no pixel pointer behind.
  EXPECT_EQ(surface->pixels, nullptr);
  ASSERT_TRUE(dd_Lock(surface));
  const uint16_t ring = qd_PaletteColor16(88);
  ASSERT_NE(ring, kGround);
  int thick = 0;
  for (int x = 0; x < 100; ++x) thick += surface->pixels[50 * (surface->pitch / 2) + x] == ring;
  EXPECT_GT(thick, 60);
  dd_Unlock(surface);
  surface->pixels = nullptr;
  gfx_ViewSurfaces() = {};
  gfx_FreeSurface(frame);
}

TEST_F(Services, ASpritesAnimationIsTheHeadOfItsMainListAndNoneWithoutOne) {
  AnimationObject sprite;
  EXPECT_EQ(s.spriteAnimationId(&sprite), -1);
  EXPECT_EQ(s.spriteAnimationId(nullptr), -1);
  FrameNode head, next;
  head.id = 86;
  next.id = 12;
  head.next = &next;
  sprite.list1.head = &head;
  sprite.list1.tail = &next;
  EXPECT_EQ(s.spriteAnimationId(&sprite), 86);
  // The nodes are declared after the sprite and so die before it; emptying the list keeps it from
  // pointing at dead nodes.
  sprite.list1.head = sprite.list1.tail = nullptr;
}

TEST_F(Services, TheDraggedSoldierIsQueuedAtTheDragPointInHisClassTint) {
  SpriteSetSource set;
  set.frames = {{4, 1, 2, {RowOf({Lit({1, 2, 3, 4})}), RowOf({Lit({1, 2, 3, 4})})}}};
  ASSERT_TRUE(spr_InstallSpriteSet(kSoldierSpriteSlot, spr_EncodeSpriteSet(set)));
  gfx_ViewSurfaces().world = Rect{0, 0, 800, 600};
  gfx_NewDrawList();
  g_units.soldiers[0].assign(3, SoldierInstance{});
  g_units.teams[0].assign(1, TeamInstance{});
  SoldierInstance& soldier = g_units.soldiers[0][2];
  soldier.index = 2;
  soldier.team = 0;
  AnimationObject sprite;
  sprite.spriteSet = kSoldierSpriteSlot;
  sprite.soldier = &soldier;
  sprite.x = 10, sprite.y = 10;
  SpriteObjectTable* table = spr_SoldierSpriteTable();
  // The table is shared and is about to point at a local sprite, so its old contents are kept and
  // put back at the end.
  const SpriteObjectTable saved = *table;
  table->count[0] = 3;
  table->objects[0][2] = &sprite;
  s.drawDeployedUnit(&g_units.teams[0][0], 2, 300, 200);
  const DrawItem* item = gfx_DrawListHead();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->x, 300);
  EXPECT_EQ(item->y, 200);
  EXPECT_EQ(item->spriteSet, kSoldierSpriteSlot);
  EXPECT_EQ(item->tint, spr_SoldierTintIndex(soldier));
  EXPECT_EQ(sprite.x, 10);  // the sprite itself stays where the soldier stands
  // A soldier without a sprite, or no team, queues nothing.
  gfx_ClearDrawList();
  s.drawDeployedUnit(&g_units.teams[0][0], 1, 300, 200);
  s.drawDeployedUnit(nullptr, 2, 300, 200);
  EXPECT_EQ(gfx_DrawListCount(), 0);
  *table = saved;
  g_units.soldiers[0].clear();
  g_units.teams[0].clear();
  gfx_FreeDrawList();
  spr_FreeSpriteBank();
}

TEST_F(Services, TreesAreRedrawnThroughAFullFrameAndLessonArrowsUseTheTerrainSet) {
  gfx_SetDirtyRectMode(true);
  s.invalidateDepth9Items();
  EXPECT_FALSE(gfx_DirtyRectMode());
  // Turned on again because the call above switched it off.
  gfx_SetDirtyRectMode(true);
  s.restoreHiddenOverlays();  // nothing hidden: the frame stays as it is
  EXPECT_TRUE(gfx_DirtyRectMode());
  EXPECT_EQ(s.overlayImageSet(), kTerrainSpriteSlot);
}

TEST_F(Services, TheSharedStrikeHeadingIsTheOneTheSidesStrikeWasPlacedWith) {
  GameRecord* record = game_NewGameRecord();
  ASSERT_NE(record, nullptr);
  record->battle.air_field2[0] = 17;
  record->battle.air_field2[1] = 90;
  EXPECT_EQ(s.sharedAirStrikeHeading(0), 17);
  EXPECT_EQ(s.sharedAirStrikeHeading(1), 90);
  // Only sides 0 and 1 have a heading; an index on either side of them gives -1.
  EXPECT_EQ(s.sharedAirStrikeHeading(2), -1);
  EXPECT_EQ(s.sharedAirStrikeHeading(-1), -1);
}

TEST_F(Services, TheNetworkEntriesAreTheSessionsAndThePeersPauseBitsAreItsRecord) {
  // Compares addresses: the entries must be the network functions themselves, with no wrapper
  // between.
  EXPECT_EQ(s.sendChat, &net_SendChat);
  EXPECT_EQ(s.beginBattleExchange, &net_BeginBattle);
  net_ResetState();
  for (uint8_t bits : {0, 2, 4, 8, 255}) {
    net_State()->otherPause = bits;
    EXPECT_EQ(s.peerPauseBits(), bits);
  }
  // Clears the 255 left by the last round.
  net_ResetState();
  // Outside a network game the selected-team report goes nowhere and does not fail.
  TeamInstance t;
  s.reportSelectedTeam(&t);
  s.reportSelectedTeam(nullptr);
}

}  // namespace
