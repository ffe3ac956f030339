// Soldier sprites: creation, action changes, gliding moves, queue hand-over, hits, shots and marks.
#include "render/spr_soldier.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/db.h"
#include "map/map.h"
#include "render/spr_anim.h"
#include "render/spr_write.h"
#include "sim/sim_tick.h"
#include "tests/render/render_fixture.h"

namespace {

// Sequences of the soldier set: 0 rest (hold, frames 10..12), 1 stand (loop), 2 turn (loop, facing
// sets), 4 crouch (hold, frames 40..43); every other index up to 95 a two-frame hold.
constexpr int32_t kAnimRest = 0, kAnimStand = 1, kAnimTurn = 2, kAnimFire = 3, kAnimCrouch = 4;
// The rules installed in SetUp match kActFire in their second field and the other codes in their
// third. kActProne has no rule, so it serves as the code that must leave a running animation
// alone.
constexpr int32_t kActRest = 1, kActTurn = 3, kActCrouch = 5, kActStand = 6, kActFire = 12, kActProne = 4;

// Ticks that one sprite step covers, handed out by the tickFraction hook. It stays 0 unless a test
// sets it, so animation time then stands still.
float g_dt = 0;

// Stands in for the map's position lookup with a plain formula: tile 5, element 3 becomes (503,
// 50). The element shifts x alone, so expected distances can be worked out by hand.
bool Pixel(int16_t tile, uint8_t element, int32_t* x, int32_t* y) {
  *x = tile * 100 + element;
  *y = tile * 10;
  return true;
}

// Builds a small battle around the global unit database: three soldiers on side 0, the middle one
// removed, and one team holding the other two. Sprites are not created here; a test does that
// itself, after installing its own hooks or changing soldiers where it needs to.
struct SoldierSprites : ::testing::Test {
  // A full copy of the global database, put back in TearDown. Tests may therefore overwrite
  // soldiers, teams, weapons and weapon types freely.
  UnitDatabase saved;
  void SetUp() override {
    rendertest::UseDisplay(true);
    map_InitAngleTables();
    saved = g_units;
    SpriteSetSource set;
    // One lit pixel is enough of a frame, because the tests compare frame numbers and not drawn
    // pixels. The sequences may therefore name numbers far beyond this single frame.
    set.frames.resize(1, {1, 0, 0, {rendertest::RowOf({rendertest::Lit({1})})}});
    // Gives sequence i the frames i and i + 1000. The loop must reach past 95, since the hit test
    // expects ids from 85 to 95. kAnimFire keeps this default entry; the four sequences below
    // replace theirs.
    for (int32_t i = 0; i < 96; ++i)
      set.sequences.push_back({uint8_t(kSeqEndHold << 4), 0, {uint16_t(i), uint16_t(i + 1000)}});
    set.sequences[kAnimRest] = {uint8_t(kSeqEndHold << 4), 0, {10, 11, 12}};
    set.sequences[kAnimStand] = {uint8_t(kSeqEndWrap << 4), 0, {20, 21, 22}};
    // The entries 0 and 1 are facing set indices here, not frame numbers. The frame shown comes
    // from the chosen set at the sprite's direction.
    set.sequences[kAnimTurn] = {uint8_t(kSeqEndWrap << 4 | kSeqEntriesFacingSets), 0, {0, 1}};
    set.sequences[kAnimCrouch] = {uint8_t(kSeqEndHold << 4), 0, {40, 41, 42, 43}};
    // Frame 500 + 10 * s + f encodes both set and direction, so a wrong choice of either shows in
    // the number: set 1 at direction 2 is 512.
    for (uint16_t s = 0; s < 2; ++s) {
      std::vector<uint16_t> frames;
      for (uint16_t f = 0; f < 8; ++f) frames.push_back(uint16_t(500 + 10 * s + f));
      set.facingSets.push_back(frames);
    }
    ASSERT_TRUE(spr_InstallSpriteSet(kSoldierSpriteSlot, spr_EncodeSpriteSet(set)));
    gfx_SetAnimPoolHooks({});
    gfx_InitAnimPools();
    // A soldier who rests and fires at once fits both the fire rule and the rest rule. The tracer
    // test expects kAnimFire in that case.
    spr_SetAnimationRules({
        {kRuleAny, kActFire, kRuleAny, kRuleAny, kAnimFire},
        {kRuleAny, kRuleAny, kActTurn, kRuleAny, kAnimTurn},
        {kRuleAny, kRuleAny, kActRest, kRuleAny, kAnimRest},
        {kRuleAny, kRuleAny, kActStand, kRuleAny, kAnimStand},
        {kRuleAny, kRuleAny, kActCrouch, kRuleAny, kAnimCrouch},
    });
    SoldierSpriteHooks hooks;
    hooks.positionToPixel = Pixel;
    hooks.tickFraction = [] { return g_dt; };
    spr_SetSoldierSpriteHooks(hooks);
    g_dt = 0;
    // Base for the expected end times: an action of 10 ticks started at 100 ends at 110.
    sim_TickState().clock = 100;
    g_units.soldiers[0].assign(3, SoldierInstance{});
    g_units.soldiers[1].clear();
    g_units.teams[0].assign(1, TeamInstance{});
    // The team lists soldiers 0 and 2 and leaves out the removed soldier 1, so team-wide calls are
    // checked on members that do have sprites.
    g_units.teams[0][0].body.members[0] = 0;
    g_units.teams[0][0].body.members[1] = 2;
    for (int16_t i = 0; i < 3; ++i) {
      SoldierInstance& s = g_units.soldiers[0][size_t(i)];
      s.index = i;
      s.side = 0;
      s.state = 0;
      s.team = 0;
      s.health = kHealthy;
      s.tile = int16_t(i + 1);
      s.element = 0;
      s.facing = 2;
    }
    g_units.soldiers[0][1].state = -1;  // removed: no sprite
  }
  // Sprites and their nodes go back to the pools before the pools themselves are freed. The hooks,
  // the clock and the unit database are globals, so they are put back as well, or the next test
  // would start from this one's state.
  void TearDown() override {
    gfx_ResetBattleObjects();
    spr_FreeSoldierSprites();
    gfx_FreeAnimPools();
    spr_FreeSpriteSet(kSoldierSpriteSlot);
    spr_SetSoldierSpriteHooks({});
    sim_TickState().clock = 0;
    g_units = saved;
  }
  SoldierInstance& Soldier(int i) { return g_units.soldiers[0][size_t(i)]; }
  // Starts an action in a slot as the simulation would.
  void Act(int i, int32_t slot, int32_t code, int32_t duration, float start = 100) {
    // The slot is filled before the notification, which passes only soldier, side, start time and
    // slot number; code and duration have to be in the soldier by then.
    Soldier(i).slots[slot].code = code;
    Soldier(i).slots[slot].duration = duration;
    spr_OnSoldierActionChanged(i, 0, start, slot);
  }
};

TEST_F(SoldierSprites, EverySoldierInTheBattleGetsASpritePlayingItsRule) {
  spr_CreateSoldierSprites();
  EXPECT_EQ(spr_GetSoldierSprite(1, 0), nullptr);
  EXPECT_EQ(spr_GetSoldierSprite(3, 0), nullptr);  // not below the side's count
  EXPECT_EQ(spr_GetSoldierSprite(0, 1), nullptr);
  EXPECT_EQ(spr_GetSoldierSprite(-1, 0), nullptr);
  // The count covers the side's soldier entries, including the removed one, so an index below it
  // can still give a null sprite.
  EXPECT_EQ(spr_SoldierSpriteTable()->count[0], 3);
  AnimationObject* sprite = spr_GetSoldierSprite(2, 0);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->soldier, &Soldier(2));
  EXPECT_EQ(sprite->aux, 2);
  EXPECT_EQ(sprite->depth, 2);
  EXPECT_EQ(sprite->direction, 2);
  EXPECT_EQ(sprite->x, 300);
  EXPECT_EQ(sprite->y, 30);
  ASSERT_EQ(sprite->list1.count, 1);
  const FrameNode* node = sprite->list1.head;
  EXPECT_EQ(node->id, kAnimRest);
  EXPECT_FLOAT_EQ(node->endTime, 105);
  EXPECT_EQ(node->started, 1);
  EXPECT_EQ(sprite->frame, 11);  // stepped once
  // Two objects are in use, for soldiers 0 and 2; the removed soldier takes none from the pool.
  EXPECT_EQ(gfx_CountFreeAnimObjects(), kAnimObjectPoolSize - 2);
}

TEST_F(SoldierSprites, ABodyActionReplacesOrExtendsTheRunningAnimation) {
  spr_CreateSoldierSprites();
  AnimationObject* sprite = spr_GetSoldierSprite(0, 0);
  Act(0, 0, kActStand, 10);
  ASSERT_EQ(sprite->list1.count, 1);
  FrameNode* stand = sprite->list1.head;
  EXPECT_EQ(stand->id, kAnimStand);
  EXPECT_EQ(stand->slot1Flag, 1);
  EXPECT_FLOAT_EQ(stand->endTime, 110);
  // The same code again only moves the end time.
  Act(0, 0, kActStand, 30, 105);
  // Comparing the node's address shows that the running node was kept and extended, not swapped
  // for an equal one. The new end is 105 + 30 = 135.
  EXPECT_EQ(sprite->list1.head, stand);
  EXPECT_EQ(sprite->list1.count, 1);
  EXPECT_FLOAT_EQ(stand->endTime, 135);
  // A code without a rule leaves the animation running.
  Act(0, 0, kActProne, 10);
  EXPECT_EQ(sprite->list1.head, stand);
  EXPECT_EQ(sprite->list1.count, 1);
  // Another code with a rule replaces it.
  Act(0, 0, kActCrouch, 10);
  ASSERT_EQ(sprite->list1.count, 1);
  EXPECT_EQ(sprite->list1.head->id, kAnimCrouch);
  // One node for each of the two sprites. The replaced rest and stand nodes must have gone back to
  // the pool, or fewer would be free.
  EXPECT_EQ(gfx_CountFreeFrameNodes(), kFrameNodePoolSize - 2);
  // An incapacitated soldier is not animated.
  Soldier(0).health = kIncapacitated;
  Act(0, 0, kActStand, 10);
  EXPECT_EQ(sprite->list1.head->id, kAnimCrouch);
}

TEST_F(SoldierSprites, ATurnGlidesToTheTargetAndThenLeavesTheLastFrame) {
  spr_CreateSoldierSprites();
  AnimationObject* sprite = spr_GetSoldierSprite(0, 0);  // at (100, 10)
  // The target has to be in the slot before the action starts, because the node takes its start
  // and end pixels at that moment.
  Soldier(0).slots[0].targetTile = 2;                    // (200, 20)
  Soldier(0).slots[0].targetElement = 0;
  Act(0, 0, kActTurn, 10);
  ASSERT_EQ(sprite->list1.count, 1);
  FrameNode* glide = sprite->list1.head;
  EXPECT_EQ(glide->glide, 1);
  glide->index = 0;  // a loop starts at a random entry
  EXPECT_EQ(glide->startX, 100);
  EXPECT_EQ(glide->endX, 200);
  EXPECT_EQ(glide->endY, 20);
  // Two of the turn's ten ticks pass per step. The first step counts half, so t runs 0.1, 0.3,
  // 0.5, 0.7, 0.9, and the sixth step passes 1 and lands exactly on the target.
  g_dt = 2;
  spr_StepSoldierSprite(sprite);  // first advance: half the tick, t = 0.1
  EXPECT_NEAR(sprite->x, 110, 1);
  EXPECT_NEAR(sprite->y, 11, 1);
  // The step went 10 pixels across and 1 down: the square root of 101 is about 10.05.
  EXPECT_NEAR(sprite->stepDistance, 10.05f, 0.01f);
  EXPECT_EQ(sprite->direction, 2);    // heading east
  EXPECT_EQ(sprite->frame, 510 + 2);  // moved past half a pixel: next facing set
  EXPECT_EQ(glide->direction, 2);
  for (int i = 0; i < 4; ++i) spr_StepSoldierSprite(sprite);  // t = 0.9
  EXPECT_NEAR(sprite->x, 190, 1);
  EXPECT_EQ(sprite->list1.finished, 0);
  spr_StepSoldierSprite(sprite);
  // Reaching the end only sets the flag and leaves the node in the list. The following step
  // removes it and clears the flag.
  EXPECT_EQ(sprite->list1.finished, 1);
  EXPECT_EQ(sprite->x, 200);
  EXPECT_EQ(sprite->y, 20);
  EXPECT_FLOAT_EQ(sprite->stepDistance, 0);
  const int16_t last = sprite->frame;
  spr_StepSoldierSprite(sprite);  // the only node is dropped; the frame stays
  EXPECT_EQ(sprite->list1.count, 0);
  EXPECT_EQ(sprite->list1.finished, 0);
  EXPECT_EQ(sprite->frame, last);
  EXPECT_EQ(gfx_CountFreeFrameNodes(), kFrameNodePoolSize - 1);  // soldier 2's node is left
}

TEST_F(SoldierSprites, AFinishedHeadHandsItsEntryToANextNodeOfTheSameSequence) {
  spr_CreateSoldierSprites();
  AnimationObject* sprite = spr_GetSoldierSprite(0, 0);
  // Drops the rest node from creation, so the queue holds just the three nodes built below.
  // spr_StartAnimation returns a node without queueing it; appending is a separate call.
  gfx_ClearFrameList(sprite, 1);
  FrameNode* first = spr_StartAnimation(&Soldier(0), kAnimCrouch, 0, 0, 100, 200, false, false);
  FrameNode* same = spr_StartAnimation(&Soldier(0), kAnimCrouch, 0, 0, 100, 200, false, false);
  FrameNode* other = spr_StartAnimation(&Soldier(0), kAnimRest, 0, 0, 100, 200, false, false);
  gfx_AppendFrameNode(sprite, first, 1);
  gfx_AppendFrameNode(sprite, same, 1);
  gfx_AppendFrameNode(sprite, other, 1);
  // Entry 2 of the crouch sequence is frame 42. The next node takes over that entry and the step
  // moves on to 43; starting over would have shown 41.
  first->index = 2;
  sprite->list1.finished = 1;
  spr_StepSoldierSprite(sprite);
  EXPECT_EQ(sprite->list1.head, same);
  EXPECT_EQ(sprite->frame, 43);  // continued from entry 2
  sprite->list1.finished = 1;
  spr_StepSoldierSprite(sprite);
  EXPECT_EQ(sprite->list1.head, other);
  EXPECT_EQ(sprite->frame, 11);                                                        // a new sequence starts over
  EXPECT_EQ(spr_StartAnimation(&Soldier(0), 500, 0, 0, 0, 1, false, false), nullptr);  // no such sequence
}

TEST_F(SoldierSprites, AHitQueuesTheHitAndTheLyingAnimation) {
  spr_CreateSoldierSprites();
  AnimationObject* sprite = spr_GetSoldierSprite(2, 0);
  struct Case {
    int32_t hitType, health, hit, lying;
  };
  // The hit sequence follows the hit type: 1 gives 85, 2 gives 88, 3 gives 87, and both 0 and 7
  // give 86. The lying sequence also depends on health, as type 1 shows with 90 for dead and 94
  // for wounded.
  const Case cases[] = {{1, kDead, 85, 90},    {1, kWounded, 85, 94}, {2, kDead, 88, 89},   {3, kDead, 87, 92},
                        {3, kWounded, 87, 95}, {0, kDead, 86, 91},    {7, kWounded, 86, 93}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hitType * 10 + c.health);
    Soldier(2).health = c.health;
    spr_StartSoldierHitAnimation(&Soldier(2), 1, 150, c.hitType);
    // Still two nodes in later rounds, so a new hit replaces the earlier pair instead of queueing
    // behind it.
    ASSERT_EQ(sprite->list1.count, 2);
    EXPECT_EQ(sprite->list1.head->id, c.hit);
    EXPECT_FLOAT_EQ(sprite->list1.head->endTime, 170);
    EXPECT_EQ(sprite->list1.tail->id, c.lying);
    // The hit itself lasts 20 ticks, while the lying pose gets 99999, so the body stays down long
    // after the hit has played.
    EXPECT_FLOAT_EQ(sprite->list1.tail->endTime, 150 + 99999.0f);
    EXPECT_EQ(sprite->depth, 0);
  }
  spr_StartSoldierHitAnimation(&Soldier(2), 3, 150, 1);  // only a cry
  EXPECT_EQ(sprite->list1.count, 0);
}

TEST_F(SoldierSprites, EverySeventeenthAnimatedHitCriesForTheSide) {
  // Static, so the hook lambdas can reach it without a capture. It is cleared first because its
  // contents would survive a repeated run of the test.
  static std::vector<int32_t> cries;  // sound type, negative for a side cry
  cries.clear();
  SoldierSpriteHooks hooks;
  hooks.positionToPixel = Pixel;
  hooks.playAt = [](int32_t type, int32_t, int32_t) { cries.push_back(type); };
  hooks.playSideAt = [](int32_t type, int32_t side, int32_t, int32_t) {
    EXPECT_EQ(side, 0);
    cries.push_back(-type);
  };
  spr_SetSoldierSpriteHooks(hooks);
  spr_CreateSoldierSprites();
  // The hit counter is kept outside the fixture, so hits from earlier tests would move the side
  // cries to other places.
  spr_ResetHitCounter();
  for (int i = 0; i < 40; ++i) {
    spr_StartSoldierHitAnimation(&Soldier(0), 1, 100, 1);
    if (i == 10) spr_StartSoldierHitAnimation(&Soldier(0), 3, 100, 1);  // not counted
  }
  ASSERT_EQ(cries.size(), 41u);
  for (size_t i = 0; i < cries.size(); ++i) {
    SCOPED_TRACE(i);
    // The uncounted cry takes index 11, so from the twelfth hit on a hit's number equals its index
    // here. Had it been counted, the side cries would fall at 16 and 33.
    const bool side = i == 17 || i == 34;  // hits 17 and 34, after the uncounted cry at 11
    if (side) {
      EXPECT_GE(-cries[i], kSoundSideCryFirst);
      EXPECT_LT(-cries[i], kSoundSideCryFirst + kSideCries);
    } else {
      EXPECT_GE(cries[i], kSoundCryFirst);
      EXPECT_LT(cries[i], kSoundCryFirst + kCries);
    }
  }
}

TEST_F(SoldierSprites, AShotStartsATracerFromTheSoldierToItsTarget) {
  g_units.weaponTypes.assign(2, WeaponType{});
  g_units.weaponTypes[1].weaponClass = kWeapFlameThrower;
  g_units.weapons.assign(2, WeaponInstance{});
  g_units.weapons[0].weaponType = 0;
  g_units.weapons[1].weaponType = 1;
  // The weapon is found in two steps: fire.slot picks an entry of the soldier's weapons, and that
  // entry is an index into g_units.weapons. The target comes from slot 1, the one the fire action
  // uses.
  Soldier(0).fire.slot = 0;
  Soldier(0).weapons[0] = 0;
  Soldier(0).slots[1].targetTile = 5;  // (500, 50)
  Soldier(0).slots[1].targetElement = 3;
  static int jets;
  jets = 0;
  SoldierSpriteHooks hooks;
  hooks.positionToPixel = Pixel;
  hooks.tracerShown = [](const SoldierInstance&) { return true; };
  hooks.flameJet = [](AnimationObject*, float, int32_t length) {
    ++jets;
    EXPECT_EQ(length, 405);  // from (100, 10) to (503, 50): 404.98 rounded
  };
  spr_SetSoldierSpriteHooks(hooks);
  spr_CreateSoldierSprites();
  Act(0, 1, kActFire, 4);
  ASSERT_EQ(gfx_LiveTracerCount(), 1);
  const Tracer* t = gfx_LiveTracers();
  EXPECT_EQ(t->x, 100);
  EXPECT_EQ(t->y, 10);
  EXPECT_EQ(t->steps, 10);
  // The 403 pixels across are split over 10 steps, which gives 40 in whole pixels.
  EXPECT_EQ(t->dx, 40);
  EXPECT_EQ(t->pattern, kTracerPattern);
  EXPECT_EQ(t->colour, kTracerColour);
  EXPECT_EQ(spr_GetSoldierSprite(0, 0)->list1.head->id, kAnimFire);
  // A flame thrower sends a jet instead.
  Soldier(0).weapons[0] = 1;
  spr_ShowSoldierShot(spr_GetSoldierSprite(0, 0), &Soldier(0));
  EXPECT_EQ(jets, 1);
  EXPECT_EQ(gfx_LiveTracerCount(), 1);
  // Without a weapon nothing is shown.
  Soldier(0).weapons[0] = -1;
  spr_ShowSoldierShot(spr_GetSoldierSprite(0, 0), &Soldier(0));
  EXPECT_EQ(gfx_LiveTracerCount(), 1);
}

// The weapon type's effect class picks the firing flash and whether a tracer is drawn; its fire sound
// plays at the sprite.
TEST_F(SoldierSprites, AShotShowsItsTypesFlashTracerAndSound) {
  g_units.weaponTypes.assign(1, WeaponType{});
  g_units.weapons.assign(1, WeaponInstance{});
  g_units.weapons[0].weaponType = 0;
  Soldier(0).fire.slot = 0;
  Soldier(0).weapons[0] = 0;
  Soldier(0).slots[1].targetTile = 5;
  static int32_t muzzle, sound;
  SoldierSpriteHooks hooks;
  hooks.positionToPixel = Pixel;
  hooks.tracerShown = [](const SoldierInstance&) { return true; };
  hooks.shotFlashShown = [](const SoldierInstance&) { return true; };
  hooks.shotEffect = [](int32_t kind, int32_t, int32_t, int32_t) { muzzle = kind; };
  hooks.playAt = [](int32_t type, int32_t, int32_t) { sound = type; };
  spr_SetSoldierSpriteHooks(hooks);
  spr_CreateSoldierSprites();
  // The flash kind is not simply the effect class: 2 gives 7 and 3 gives 6. Class 3 draws no
  // tracer, while class -1 has neither flash nor sound but still draws one.
  const struct {
    int32_t effectClass, fireSound, muzzle;
    bool tracer;
  } cases[] = {{0, 2, 0, true}, {1, 9, 1, true}, {2, 11, 7, true}, {3, 12, 6, false}, {-1, -1, -1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effectClass);
    g_units.weaponTypes[0].effectClass = c.effectClass;
    g_units.weaponTypes[0].fireSound = c.fireSound;
    // Reset to -1 before each shot, so a hook that is not called shows up as -1 and not as the
    // previous row's value.
    muzzle = sound = -1;
    // Tracers from earlier rows are still live, so the check is on the increase and not on the
    // total.
    const int32_t tracers = gfx_LiveTracerCount();
    spr_ShowSoldierShot(spr_GetSoldierSprite(0, 0), &Soldier(0));
    EXPECT_EQ(muzzle, c.muzzle);
    EXPECT_EQ(sound, c.fireSound);
    EXPECT_EQ(gfx_LiveTracerCount(), tracers + (c.tracer ? 1 : 0));
  }
}

TEST_F(SoldierSprites, SelectionAndHighlightMarkATeamsSprites) {
  spr_CreateSoldierSprites();
  const TeamInstance& team = g_units.teams[0][0];
  spr_SelectTeamSoldiers(&team);
  spr_MarkTeamSoldiers(&team, true);
  // Testing for equality shows that both bits can stand together and that neither call overwrites
  // the other's.
  for (int i : {0, 2}) EXPECT_EQ(spr_GetSoldierSprite(i, 0)->state, kAnimStateSelected | kAnimStateHighlighted);
  spr_ClearSoldierSelection();
  spr_MarkTeamSoldiers(&team, false);
  for (int i : {0, 2}) EXPECT_EQ(spr_GetSoldierSprite(i, 0)->state, 0u);
}

TEST_F(SoldierSprites, AVehicleCrewsActionGoesToTheVehicleFirst) {
  static int told;
  SoldierSpriteHooks hooks;
  hooks.positionToPixel = Pixel;
  hooks.vehicleFiring = [](AnimationObject*, SoldierInstance*, TeamInstance*, float, int32_t) { ++told; };
  spr_SetSoldierSpriteHooks(hooks);
  g_units.teams[0][0].body.vehicle = 0;
  struct Case {
    int32_t teamClass, code;
    int told;
    int32_t animation;  // playing afterwards
  };
  // Classes 1, 2 and 22 pass the action to the vehicle and leave the soldier's animation alone; 13
  // and 21 do both. Class 5 does not tell the vehicle although the team has one, and a rest action
  // is not passed on even for class 13.
  const Case cases[] = {
      {1, kActStand, 1, kAnimRest},   {2, kActStand, 1, kAnimRest},  {13, kActStand, 1, kAnimStand},
      {21, kActStand, 1, kAnimStand}, {22, kActStand, 1, kAnimRest}, {5, kActStand, 0, kAnimStand},
      {13, kActRest, 0, kAnimRest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.teamClass * 100 + c.code);
    spr_CreateSoldierSprites();
    told = 0;
    g_units.teams[0][0].teamClass = c.teamClass;
    Act(0, 0, c.code, 10);
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(spr_GetSoldierSprite(0, 0)->list1.head->id, c.animation);
    gfx_ResetBattleObjects();
    // The next round's sprites take their first animation from this code. Left at kActStand, they
    // would already be standing, and the rows expecting kAnimRest would fail.
    Soldier(0).slots[0].code = kActRest;
  }
  // A vehicle weapon's shot is the vehicle's: no tracer, no new animation.
  g_units.weaponTypes.assign(1, WeaponType{});
  g_units.weapons.assign(1, WeaponInstance{});
  g_units.weapons[0].weaponType = 0;
  g_units.weapons[0].vehicle = 0;
  Soldier(0).fire.slot = 0;
  Soldier(0).weapons[0] = 0;
  // Class 13 animated its soldier in the table above, so the unchanged rest animation here comes
  // from the weapon belonging to a vehicle.
  g_units.teams[0][0].teamClass = 13;
  spr_CreateSoldierSprites();
  Act(0, 1, kActFire, 4);
  EXPECT_EQ(gfx_LiveTracerCount(), 0);
  EXPECT_EQ(spr_GetSoldierSprite(0, 0)->list1.head->id, kAnimRest);
}

TEST_F(SoldierSprites, RepickingATeamRestartsItsStandingSoldiersAndStepAllSkipsTheGone) {
  spr_CreateSoldierSprites();
  AnimationObject* a = spr_GetSoldierSprite(0, 0);
  AnimationObject* b = spr_GetSoldierSprite(2, 0);
  // Moved without any notification, so the sprite's new position at (400, 40) must come from the
  // repick itself.
  Soldier(0).tile = 4;
  Soldier(0).slots[0].code = kActStand;
  Soldier(2).slots[0].code = kActStand;
  Soldier(2).health = kIncapacitated;
  spr_RepickTeamAnimations(&g_units.teams[0][0]);
  EXPECT_EQ(a->x, 400);
  EXPECT_EQ(a->y, 40);
  ASSERT_EQ(a->list1.count, 1);
  EXPECT_EQ(a->list1.head->id, kAnimStand);
  EXPECT_EQ(b->list1.head->id, kAnimRest);  // incapacitated: left alone

  g_dt = 2;
  Soldier(0).state = 7;  // left the map
  // Read after the repick, which gave this sprite a new node; a time taken earlier would belong to
  // the old one.
  const float before = a->list1.head->currentTime;
  const float otherBefore = b->list1.head->currentTime;
  spr_StepAllSoldierSprites();
  EXPECT_FLOAT_EQ(a->list1.head->currentTime, before);
  // Soldier 2 is incapacitated and was passed over by the repick, yet stepping still advances its
  // node by the full 2 ticks. Soldier 0, with state 7, stands still.
  EXPECT_FLOAT_EQ(b->list1.head->currentTime, otherBefore + 2);
}

TEST_F(SoldierSprites, FreeingTheViewReturnsEverySprite) {
  spr_CreateSoldierSprites();
  // Swaps one node first, so the full pools below also show that a replaced animation leaks
  // nothing.
  Act(0, 0, kActStand, 10);
  gfx_ResetBattleObjects();
  EXPECT_EQ(spr_GetSoldierSprite(0, 0), nullptr);
  EXPECT_EQ(gfx_CountFreeAnimObjects(), kAnimObjectPoolSize);
  EXPECT_EQ(gfx_CountFreeFrameNodes(), kFrameNodePoolSize);
}

}  // namespace
