// Animation pools, frame lists, the frame-sequence step and tracers.
#include "render/gfx_anim.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/gfx_surface.h"
#include "render/spr_anim.h"
#include "render/spr_write.h"
#include "render/view_display.h"
#include "shell/rnd.h"
#include "tests/render/render_fixture.h"

namespace {

constexpr int32_t kSet = 21;

// Each test gets freshly built pools, so the free counts it checks start at exactly 1000 objects,
// 1000 frame nodes and 200 tracers, whatever the test before it left allocated.
struct AnimPools : ::testing::Test {
  void SetUp() override {
    rendertest::UseDisplay(true);
    // Hooks outlive a test, because TearDown leaves them set. Clearing them here keeps the quad
    // counter of one test from running in the next.
    gfx_SetAnimPoolHooks({});
    gfx_InitAnimPools();
  }
  void TearDown() override {
    // Live tracers go back to their pool before the pools themselves are freed.
    gfx_ResetBattleObjects();
    gfx_FreeAnimPools();
    spr_FreeSpriteSet(kSet);
  }
  // A set whose sequence 0 has the given mode over entries 10, 11, 12 (frame numbers) or facing
  // sets 0..2 (frames 100 + 10 x set + facing).
  void InstallSequence(uint8_t mode) {
    // The low four bits of the mode say what the entries are, the high four bits what happens
    // after the last one. The set holds a single one-pixel frame, although the entries name frames
    // 10 and up: the tests compare frame numbers and draw nothing.
    SpriteSetSource set;
    set.frames.resize(1, {1, 0, 0, {rendertest::RowOf({rendertest::Lit({1})})}});
    const bool facing = (mode & 0x0F) == kSeqEntriesFacingSets;
    set.sequences = {{mode, 0, facing ? std::vector<uint16_t>{0, 1, 2} : std::vector<uint16_t>{10, 11, 12}}};
    for (uint16_t s = 0; s < 3; ++s) {
      std::vector<uint16_t> frames;
      for (uint16_t f = 0; f < 8; ++f) frames.push_back(uint16_t(100 + 10 * s + f));
      set.facingSets.push_back(frames);
    }
    ASSERT_TRUE(spr_InstallSpriteSet(kSet, spr_EncodeSpriteSet(set)));
  }
  // InstallSequence must have run first. The node starts on entry 0 without showing it, so the
  // first step already shows entry 1.
  AnimationObject* ObjectPlaying(uint8_t direction = 0) {
    AnimationObject* o = gfx_AllocAnimObject();
    o->spriteSet = kSet;
    FrameNode* n = gfx_AllocFrameNode();
    EXPECT_TRUE(spr_GetSequence(kSet, 0, &n->sequence));
    n->direction = direction;
    gfx_AppendFrameNode(o, n, 1);
    return o;
  }
};

// The count is shared by all instances, so a test sets it to zero before it attaches any.
struct CountedAttachment : AnimAttachment {
  static inline int destroyed = 0;
  ~CountedAttachment() override { ++destroyed; }
};

TEST_F(AnimPools, AllocationClearsAllButTheKeptFieldsAndFreeingDestroysAttachments) {
  EXPECT_EQ(gfx_CountFreeAnimObjects(), 1000);
  EXPECT_EQ(gfx_CountFreeFrameNodes(), 1000);
  EXPECT_EQ(gfx_CountFreeTracers(), 200);
  AnimationObject* o = gfx_AllocAnimObject();
  o->kind = kAnimVehicle;
  o->x = 7;
  o->hullRotation = 11;
  o->turretRotation = 12;
  o->stepDistance = 2.5f;
  // The two halves of the state behave differently: the upper 0x0005 survives reuse, while the
  // lower 0x0003 is cleared.
  o->state = 0x00050003;
  o->count = 3;
  // The item survives although the count returns to 0, so a reused object can hold old items
  // beyond its count.
  o->items[2] = 9;
  o->aux6 = 4;
  o->depth = 6;
  CountedAttachment::destroyed = 0;
  o->attached[0] = std::make_unique<CountedAttachment>();
  o->attached[1] = std::make_unique<CountedAttachment>();
  o->extra = std::make_unique<CountedAttachment>();
  gfx_FreeAnimObject(o);
  gfx_FreeAnimObject(nullptr);
  // Two attachments and the extra one. The count is read before the record is allocated again, so
  // it is the freeing that destroys them.
  EXPECT_EQ(CountedAttachment::destroyed, 3);
  EXPECT_EQ(gfx_CountFreeAnimObjects(), 1000);

  AnimationObject* again = gfx_AllocAnimObject();  // the first free one: the same record
  // The checks below say something about kept and cleared fields only if this is the very record
  // filled in above.
  ASSERT_EQ(again, o);
  EXPECT_EQ(again->kind, kAnimSoldier);
  EXPECT_EQ(again->x, 0);
  EXPECT_EQ(again->depth, 0);
  EXPECT_EQ(again->count, 0);
  EXPECT_EQ(again->state, 0x00050000u);
  EXPECT_EQ(again->hullRotation, 11u);
  EXPECT_EQ(again->turretRotation, 12u);
  EXPECT_FLOAT_EQ(again->stepDistance, 2.5f);
  EXPECT_EQ(again->items[2], 9);
  EXPECT_EQ(again->aux6, 4);
  EXPECT_EQ(again->attached[0], nullptr);
}

TEST_F(AnimPools, AnEmptyObjectPoolGivesNull) {
  for (int i = 0; i < kAnimObjectPoolSize; ++i) ASSERT_NE(gfx_AllocAnimObject(), nullptr);
  EXPECT_EQ(gfx_AllocAnimObject(), nullptr);
  EXPECT_EQ(gfx_CountFreeAnimObjects(), 0);
}

TEST_F(AnimPools, FrameListsAppendPopDropAndClear) {
  AnimationObject* o = gfx_AllocAnimObject();
  FrameNode* n[3];
  for (int i = 0; i < 3; ++i) {
    n[i] = gfx_AllocFrameNode();
    n[i]->id = i;
    gfx_AppendFrameNode(o, n[i], 2);
  }
  // This node has left the pool but is in no list, so the free count stays one short for the rest
  // of the test: 1000 - 3 - 1 = 996 here, and 999 once the other three are back.
  gfx_AppendFrameNode(nullptr, gfx_AllocFrameNode(), 1);  // ignored (the node is lost to the list)
  gfx_AppendFrameNode(o, nullptr, 1);
  EXPECT_EQ(o->list2.count, 3);
  EXPECT_EQ(o->list1.count, 0);
  EXPECT_EQ(gfx_CountFreeFrameNodes(), 996);

  // Set by hand to see which removals clear it: dropping the tail of a longer list leaves it,
  // popping the head clears it even though a node remains.
  o->list2.finished = 1;
  gfx_DropLastFrameNode(o, 2);
  EXPECT_EQ(o->list2.tail, n[1]);
  EXPECT_EQ(n[1]->next, nullptr);
  EXPECT_EQ(o->list2.finished, 1);  // only dropping the only node clears it
  // Takes n[0] off the front, which leaves n[1] as both head and tail.
  gfx_PopFrameNode(o, 2);
  EXPECT_EQ(o->list2.head, n[1]);
  EXPECT_EQ(o->list2.tail, n[1]);
  EXPECT_EQ(o->list2.finished, 0);
  EXPECT_EQ(o->list2.count, 1);
  o->list2.finished = 1;
  gfx_DropLastFrameNode(o, 2);
  EXPECT_EQ(o->list2.head, nullptr);
  EXPECT_EQ(o->list2.tail, nullptr);
  EXPECT_EQ(o->list2.finished, 0);
  EXPECT_EQ(gfx_CountFreeFrameNodes(), 999);

  for (int i = 0; i < 4; ++i) gfx_AppendFrameNode(o, gfx_AllocFrameNode(), 1);
  gfx_ClearFrameList(o, 1);
  EXPECT_EQ(o->list1.count, 0);
  EXPECT_EQ(o->list1.head, nullptr);
  EXPECT_EQ(gfx_CountFreeFrameNodes(), 999);
  gfx_PopFrameNode(o, 1);  // empty lists take no harm
  gfx_DropLastFrameNode(o, 1);
  EXPECT_EQ(gfx_CountFreeFrameNodes(), 999);
}

TEST_F(AnimPools, FreeingASpriteTableReturnsNodesQuadsAndObjects) {
  // Static, so that the hook's lambda can reach it without capturing anything.
  static int quadsFreed;
  quadsFreed = 0;
  AnimPoolHooks hooks;
  hooks.freeQuad = [](TexturedQuad*) { ++quadsFreed; };
  gfx_SetAnimPoolHooks(hooks);
  SpriteObjectTable table;
  table.count[0] = 2;
  table.count[1] = 1;
  // The second object sits in the last slot, 299, while its count is only 1. It must still be
  // freed, so the table's counts cannot serve as the limit of the search.
  for (AnimationObject** slot : {&table.objects[0][0], &table.objects[1][299]}) {
    *slot = gfx_AllocAnimObject();
    gfx_AppendFrameNode(*slot, gfx_AllocFrameNode(), 1);
    gfx_AppendFrameNode(*slot, gfx_AllocFrameNode(), 2);
  }
  // Only the address matters: the hook counts the call and never reads the quad. One object
  // carries it as hull and the other as turret, so the two calls cover both fields.
  TexturedQuad* fake = reinterpret_cast<TexturedQuad*>(&table);
  table.objects[0][0]->hullQuad = fake;
  table.objects[1][299]->turretQuad = fake;
  gfx_FreeSpriteObjectTable(&table);
  EXPECT_EQ(quadsFreed, 2);
  EXPECT_EQ(table.count[0], 0);
  EXPECT_EQ(table.count[1], 0);
  EXPECT_EQ(table.objects[0][0], nullptr);
  EXPECT_EQ(table.objects[1][299], nullptr);
  EXPECT_EQ(gfx_CountFreeAnimObjects(), 1000);
  EXPECT_EQ(gfx_CountFreeFrameNodes(), 1000);
}

// The frames shown by successive steps of a three-entry sequence, by end rule.
TEST_F(AnimPools, EndRulesOfAThreeEntrySequence) {
  struct Case {
    uint8_t rule;
    std::vector<int16_t> frames;
    bool finished;
  };
  // Stepping starts from entry 0, so 11 comes first. Reversing shows the entry at each turn twice
  // and turns again at 11, so 10 does not return in these eight steps. Wrapping goes from 12 back
  // to 10. Holding repeats 12 and marks the list finished.
  const Case cases[] = {
      {kSeqEndReverse, {11, 12, 12, 11, 11, 12, 12, 11}, false},
      {kSeqEndWrap, {11, 12, 10, 11, 12, 10}, false},
      {kSeqEndHold, {11, 12, 12}, true},
      {5, {11, 12, 12}, true},  // a rule without a meaning holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.rule));
    InstallSequence(uint8_t(c.rule << 4));
    AnimationObject* o = ObjectPlaying();
    std::vector<int16_t> shown;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      gfx_StepFrameSequence(o, 1);
      shown.push_back(o->frame);
    }
    EXPECT_EQ(shown, c.frames);
    EXPECT_EQ(o->list1.finished, c.finished ? 1 : 0);
    gfx_ClearFrameList(o, 1);
    gfx_FreeAnimObject(o);
  }
}

// The entry picks the facing set and the node's direction picks the frame within it: entry 1 with
// direction 5 gives frame 115, entry 2 gives 125.
TEST_F(AnimPools, FacingSetEntriesShowTheFrameOfTheNodesDirection) {
  InstallSequence(uint8_t(kSeqEndHold << 4 | kSeqEntriesFacingSets));
  AnimationObject* o = ObjectPlaying(5);
  gfx_StepAnimObject(o);
  EXPECT_EQ(o->direction, 5);
  EXPECT_EQ(o->frame, 100 + 10 * 1 + 5);
  gfx_StepAnimObject(o);
  EXPECT_EQ(o->frame, 100 + 10 * 2 + 5);
  // Showing the last entry does not finish the list yet. It takes one more step, which finds no
  // entry to move on to.
  EXPECT_EQ(o->list1.finished, 0);
  gfx_StepAnimObject(o);
  EXPECT_EQ(o->list1.finished, 1);
  // Finished: stepping the object no longer moves it.
  o->list1.head->direction = 3;
  // Were the node still played, its new direction would give frame 123. The frame stays 125 and
  // the index stays 2.
  gfx_StepAnimObject(o);
  EXPECT_EQ(o->frame, 100 + 10 * 2 + 5);
  EXPECT_EQ(o->list1.head->index, 2);
  gfx_StepAnimObject(nullptr);
}

// Tracer steps and step vectors from the line's length and the kind.
TEST_F(AnimPools, TracerStepsFromTheLineAndTheKind) {
  struct Case {
    int32_t x1, y1, kind;
    uint16_t steps;
    int32_t dx, dy;
  };
  // The step count is the longer side plus half the shorter, divided by 42 and kept within 1 to
  // 10: 5000 and 3000 give 6500 / 42 = 154, so 10. The fixed kind takes 10 whatever the length.
  // Each step vector is the line divided by the steps, cut toward zero, so -19 / 10 gives -1.
  const Case cases[] = {
      {41, 0, 0, 1, 41, 0},  // too short for a second step
      {84, 0, 0, 2, 42, 0},
      {-100, 40, 0, 2, -50, 20},  // (100 + 40 / 2) / 42 = 2; division toward zero
      {420, 0, 0, 10, 42, 0},
      {5000, 3000, 0, 10, 500, 300},
      {0, 0, 0, 1, 0, 0},
      {0, 0, kTracerKindFixedSteps, 10, 0, 0},
      {30, -19, kTracerKindFixedSteps, 10, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x1);
    // With no other tracer alive, the head of the live list is the one started next.
    gfx_ResetBattleObjects();
    // The start lies away from the origin, so a step vector taken from the end point instead of
    // the difference would show.
    gfx_StartTracer(10, 20, 10 + c.x1, 20 + c.y1, 3, 88, c.kind);
    const Tracer* t = gfx_LiveTracers();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->steps, c.steps);
    EXPECT_EQ(t->dx, c.dx);
    EXPECT_EQ(t->dy, c.dy);
    EXPECT_EQ(t->x, 10);
    EXPECT_EQ(t->y, 20);
    EXPECT_EQ(t->step, 0);
    EXPECT_EQ(t->pattern, 3);
    EXPECT_EQ(t->colour, 88);
    // It lives steps - 1 frames, moving one step each.
    for (int frame = 1; frame < c.steps; ++frame) {
      gfx_StepTracers();
      ASSERT_EQ(gfx_LiveTracerCount(), 1);
      EXPECT_EQ(t->x, 10 + frame * c.dx);
    }
    gfx_StepTracers();
    EXPECT_EQ(gfx_LiveTracerCount(), 0);
    EXPECT_EQ(gfx_CountFreeTracers(), 200);
  }
}

TEST_F(AnimPools, AHeadStartAdvancesByTheDrawUnlessItReachesTheSteps) {
  bool sawAdvance = false, sawStay = false;
  for (int32_t seed = 1; seed < 200 && !(sawAdvance && sawStay); ++seed) {
    rnd_SetSeed(seed);
    // Drawn ahead to learn what the tracer will draw: the seed is put back afterwards, so the same
    // number comes again, and the seed left behind shows how many draws were made.
    const int32_t r = rnd_Range(3);
    const int32_t after = rnd_GetSeed();
    rnd_SetSeed(seed);
    gfx_ResetBattleObjects();
    gfx_StartTracer(0, 0, 84, 42, 1, 2, kTracerKindHeadStart);  // 2 steps of (42, 21)
    EXPECT_EQ(rnd_GetSeed(), after);                            // exactly one draw
    const Tracer* t = gfx_LiveTracers();
    ASSERT_NE(t, nullptr);
    // With two steps, a draw of 1 starts the tracer at (42, 21). A draw of 2 would reach the step
    // count, so the tracer stays at its start.
    const int32_t taken = r < 2 ? r : 0;
    EXPECT_EQ(t->step, taken);
    EXPECT_EQ(t->x, 42 * taken);
    EXPECT_EQ(t->y, 21 * taken);
    // A draw of 0 proves neither case, since the tracer stands at its start either way. Seeds are
    // tried until both other outcomes have been seen.
    if (r == 1) sawAdvance = true;
    if (r >= 2) sawStay = true;
  }
  EXPECT_TRUE(sawAdvance);
  EXPECT_TRUE(sawStay);
}

TEST_F(AnimPools, NoMoreThan200LiveTracersAndResetReturnsThem) {
  // The last ten requests find the pool empty and are dropped without disturbing the 200 live
  // tracers.
  for (int i = 0; i < 210; ++i) gfx_StartTracer(0, 0, 100, 0, 0, 0, 0);
  EXPECT_EQ(gfx_LiveTracerCount(), 200);
  EXPECT_EQ(gfx_CountFreeTracers(), 0);
  gfx_ResetBattleObjects();
  EXPECT_EQ(gfx_LiveTracerCount(), 0);
  EXPECT_EQ(gfx_LiveTracers(), nullptr);
  EXPECT_EQ(gfx_CountFreeTracers(), 200);
}

// Runs in a child process because it changes the working directory and loads the whole battle
// view, neither of which may reach the other tests.
TEST(AnimPoolsDeathTest, TheBattleViewMakesThePoolsAndReadsTheRulesAndFreesThem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* game = std::getenv("QV5_GAME_DIR");
  const std::string dir = game ? game : "game";
  // Each exit code names the stage that failed: 9 the folder, 10 the view or its pools, 11 the
  // animation rules, 12 the allocations, 13 pools or tracers left after freeing. Only 3 means that
  // every stage passed.
  EXPECT_EXIT(
      {
        testkit::OpenTexts();
        if (chdir(dir.c_str()) != 0) std::_Exit(9);
        file_InitDirectorySlots();
        file_MakeGameFolders();
        if (!view_LoadBattleView() || !gfx_AnimPoolsExist()) std::_Exit(10);
        if (spr_AnimationRules().empty()) std::_Exit(11);
        gfx_StartTracer(0, 0, 100, 0, 0, 0, 0);
        if (!gfx_AllocAnimObject() || gfx_CountFreeTracers() != kTracerPoolSize - 1) std::_Exit(12);
        view_FreeBattleView();
        std::_Exit(gfx_AnimPoolsExist() || gfx_LiveTracerCount() != 0 ? 13 : 3);
      },
      ::testing::ExitedWithCode(3), "");
}

// Ticks that run ahead of the frames queue animations faster than the frames play them: an empty
// node pool refuses the next node, and a node the frames return serves the next request.
TEST_F(AnimPools, AnEmptyFrameNodePoolRefusesUntilANodeReturns) {
  AnimationObject* o = gfx_AllocAnimObject();
  for (int i = 0; i < kFrameNodePoolSize; ++i) {
    FrameNode* n = gfx_AllocFrameNode();
    ASSERT_NE(n, nullptr) << "node " << i;
    gfx_AppendFrameNode(o, n, 1);
  }
  EXPECT_EQ(gfx_CountFreeFrameNodes(), 0);
  EXPECT_EQ(gfx_AllocFrameNode(), nullptr);
  // Asked twice, to show that a refusal leaves the pool as it was.
  EXPECT_EQ(gfx_AllocFrameNode(), nullptr);
  EXPECT_EQ(o->list1.count, kFrameNodePoolSize);
  gfx_PopFrameNode(o, 1);
  EXPECT_EQ(gfx_CountFreeFrameNodes(), 1);
  FrameNode* again = gfx_AllocFrameNode();
  ASSERT_NE(again, nullptr);
  // The popped node was the head of a long list and linked to its successor. That link must be
  // gone, or appending the node elsewhere would drag the old list along.
  EXPECT_EQ(again->next, nullptr);
  EXPECT_EQ(gfx_AllocFrameNode(), nullptr);
}

}  // namespace
