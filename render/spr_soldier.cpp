// Soldier sprites: the per-side table of animation objects, animations queued by action changes,
// stepping by game time (frame steps and gliding moves), hits, shots and selection marks.
#include "render/spr_soldier.h"

#include <cmath>

#include "data/db.h"
#include "map/map.h"
#include "render/spr_anim.h"
#include "shell/rnd.h"
#include "shell/snd.h"
#include "sim/sim_tick.h"
#include "sim/wpn.h"

namespace {

// Keeps one animation object per soldier and drives it from the soldier's actions. Each object's
// list1 is a queue of frame nodes: the head plays, and new animations join at the tail.
// spr_OnSoldierActionChanged decides whether an action prolongs, replaces or follows the tail,
// while spr_StepSoldierSprite pops a finished head and advances the next by the tick fraction. The
// objects point straight into g_units.soldiers, so those arrays must not move while the table is
// filled. spr_CreateSoldierSprites has to run before lookups find anything, and the hooks supply
// pixels, time and effects.
SpriteObjectTable g_table;
SoldierSpriteHooks g_hooks;
// Counts across battles until spr_ResetHitCounter, since rebuilding or freeing the table leaves it
// alone.
int32_t g_animatedHits = 0;

constexpr int32_t kActTurn = 3, kActFire = 12, kActSurrender = 13, kActRest = 1;
constexpr int32_t kActMoveSlow = 19, kActMoveFast = 21;
constexpr uint8_t kNoVehicle = 255;

float Clock() { return float(sim_BattleClock()); }

// Callers load x and y with a usable fallback first, because without the hook nothing is written.
void PixelOf(int16_t tile, uint8_t element, int32_t* x, int32_t* y) {
  if (g_hooks.positionToPixel) g_hooks.positionToPixel(tile, element, x, y);
}

void PlayAt(int32_t type, int32_t x, int32_t y) { (g_hooks.playAt ? g_hooks.playAt : snd_PlayAt)(type, x, y); }
void PlaySideAt(int32_t type, int32_t side, int32_t x, int32_t y) {
  (g_hooks.playSideAt ? g_hooks.playSideAt : snd_PlaySideAt)(type, side, x, y);
}

// The low four bits of motion hold the kind of movement; 2 marks a sequence that travels to a
// target.
bool Moving(const FrameNode& node) { return (node.sequence.motion & 0x0F) == 2; }

TeamInstance* TeamOf(const SoldierInstance& s) {
  if (s.side > 1 || s.team < 0 || size_t(s.team) >= g_units.teams[s.side].size()) return nullptr;
  return &g_units.teams[s.side][size_t(s.team)];
}

// Follows fire slot, then weapon index, then the weapon table, and gives null as soon as one of
// them is out of range.
const WeaponInstance* CurrentWeapon(const SoldierInstance& s) {
  if (s.fire.slot >= kSoldierWeaponSlots) return nullptr;
  const int16_t index = s.weapons[s.fire.slot];
  if (index < 0 || size_t(index) >= g_units.weapons.size()) return nullptr;
  return &g_units.weapons[size_t(index)];
}

// Drops gliding nodes at the head whose time is over.
void DropExpiredGlides(AnimationObject* sprite) {
  // The comparison is strict, so a glide ending exactly at the current clock stays and AdvanceHead
  // can still finish it at its end point.
  const float clock = Clock();
  while (sprite->list1.head && sprite->list1.head->glide && sprite->list1.head->endTime < clock)
    gfx_PopFrameNode(sprite, 1);
}

// Sets the flag but leaves the node in the list; the next spr_StepSoldierSprite pops it.
void FinishAt(AnimationObject* sprite, const FrameNode& node) {
  sprite->list1.finished = 1;
  sprite->x = node.endX;
  sprite->y = node.endY;
}

// Places the sprite on the straight line by elapsed time, but changes frames by distance covered.
// From x 100 to 140 over times 2 to 6, current time 3 gives t 0.25 and x 110.
void GlideStep(AnimationObject* sprite, FrameNode* node) {
  const int32_t dx = node->endX - node->startX, dy = node->endY - node->startY;
  // Without displacement there is no direction to derive, so the facing stays and time alone ends
  // the node.
  if (dx == 0 && dy == 0) {
    if (node->currentTime >= node->endTime) FinishAt(sprite, *node);
    return;
  }
  const uint8_t facing = uint8_t(map_FacingFromRadians(float(map_Atan2(dx, dy))) & 7);
  sprite->direction = node->direction = facing;
  const float span = node->endTime - node->startTime;
  // A node without a time span counts as complete, which also avoids dividing by zero.
  const float t = span > 0 ? (node->currentTime - node->startTime) / span : 1.0f;
  if (t >= 1.0f) {
    FinishAt(sprite, *node);
    return;
  }
  sprite->x = node->startX + int32_t(float(dx) * t);
  sprite->y = node->startY + int32_t(float(dy) * t);
  const float d = t * std::sqrt(float(dx) * float(dx) + float(dy) * float(dy));
  // stepDistance is the distance at the last frame change. Less than half a pixel further keeps
  // the frame, and a longer stretch still advances the index by a single step.
  if (d - sprite->stepDistance < 0.5f) return;
  sprite->stepDistance = d;
  node->index = int16_t(node->index + node->step);
  // The sequence end must be applied before the frame lookup below, which reads the index.
  if (node->index < 0 || node->index >= node->sequence.count) gfx_ApplySequenceEnd(sprite, node);
  if ((node->sequence.mode & 0x0F) == kSeqEntriesFacingSets) {
    const int16_t frame = gfx_SequenceFrame(sprite->spriteSet, *node, sprite->direction);
    if (frame >= 0) sprite->frame = frame;
  }
}

void AdvanceHead(AnimationObject* sprite) {
  FrameNode* node = sprite->list1.head;
  if (!node) return;
  float dt = g_hooks.tickFraction ? g_hooks.tickFraction() : 0.0f;
  // The first step of a node counts half a tick.
  if (!node->started) {
    node->started = 1;
    dt /= 2;
  }
  node->currentTime += dt;
  // The battle clock also ends the node, even when its own summed tick fractions lag behind.
  if (node->currentTime > node->endTime || Clock() > node->endTime) node->currentTime = node->endTime;
  if (node->glide || Moving(*node))
    GlideStep(sprite, node);
  else
    gfx_StepFrameSequence(sprite, 1);
  // Covers standing animations as well as moves. GlideStep stored the travel facing in the node,
  // so the sprite keeps looking the way it went, and the distance restarts at zero for the next
  // move.
  if (node->currentTime >= node->endTime) {
    FinishAt(sprite, *node);
    sprite->direction = node->direction;
    sprite->stepDistance = 0;
  }
}

// Queues the animation on the sprite from its own position; false when there is none.
bool QueueFromSprite(AnimationObject* sprite, int32_t animation, float start, float end) {
  // With bodySlot false the node never counts as gliding in spr_OnSoldierActionChanged, so a
  // different action can replace it.
  FrameNode* node = spr_StartAnimation(sprite->soldier, animation, sprite->x, sprite->y, start, end, false, false);
  if (!node) return false;
  gfx_AppendFrameNode(sprite, node, 1);
  return true;
}

void PlaceAtSoldier(AnimationObject* sprite, const SoldierInstance& s) {
  PixelOf(s.tile, s.element, &sprite->x, &sprite->y);
}

template <typename F>
void ForTeamSprites(const TeamInstance* team, F f) {
  if (!team || team->side > 1) return;
  for (int16_t member : team->body.members) {
    if (AnimationObject* sprite = spr_GetSoldierSprite(member, team->side)) f(sprite);
  }
}

}  // namespace

void spr_SetSoldierSpriteHooks(const SoldierSpriteHooks& hooks) { g_hooks = hooks; }

SpriteObjectTable* spr_SoldierSpriteTable() { return &g_table; }

void spr_InitSoldierSprites() { g_table = SpriteObjectTable{}; }

void spr_CreateSoldierSprites() {
  const float clock = Clock();
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t count = std::min<int32_t>(int32_t(g_units.soldiers[side].size()), kSpriteObjectsPerSide);
    for (int32_t i = 0; i < count; ++i) {
      SoldierInstance& s = g_units.soldiers[side][size_t(i)];
      g_table.objects[side][i] = nullptr;
      // Skipped soldiers leave a null entry, so a table index stays equal to the soldier's index.
      if (s.state == -1) continue;
      AnimationObject* sprite = gfx_AllocAnimObject();
      if (!sprite) continue;
      sprite->soldier = &s;
      sprite->spriteSet = kSoldierSpriteSlot;
      sprite->depth = 2;
      sprite->direction = s.facing;
      sprite->aux = int16_t(i);
      // Position and sprite set must be in place before queueing, as the node starts at the
      // sprite's position. The step below then runs the animation once before the object enters
      // the table.
      PlaceAtSoldier(sprite, s);
      const int32_t animation = spr_PickAnimation(s);
      if (animation >= 0) QueueFromSprite(sprite, animation, clock, clock + 5);
      spr_StepSoldierSprite(sprite);
      g_table.objects[side][i] = sprite;
    }
    g_table.count[side] = count;
  }
}

// Also null for a soldier skipped at creation, so callers must test even a valid index.
AnimationObject* spr_GetSoldierSprite(int32_t index, int32_t side) {
  if (side < 0 || side > 1 || index < 0 || index >= g_table.count[side]) return nullptr;
  return g_table.objects[side][index];
}

FrameNode* spr_StartAnimation(SoldierInstance* soldier, int32_t animation, int32_t startX, int32_t startY,
                              float startTime, float endTime, bool glide, bool bodySlot) {
  SpriteSequence sequence;
  // Refusing an empty sequence also protects the modulo below.
  if (!soldier || !spr_GetSequence(kSoldierSpriteSlot, animation, &sequence) || sequence.count == 0) return nullptr;
  FrameNode* node = gfx_AllocFrameNode();
  if (!node) return nullptr;
  node->slot1Flag = bodySlot ? 1 : 0;
  node->glide = glide ? 1 : 0;
  // The action codes are kept in the node because spr_OnSoldierActionChanged compares later
  // actions with them.
  node->slot1Code = uint32_t(soldier->slots[0].code);
  node->slot2Code = uint32_t(soldier->slots[1].code);
  node->id = animation;
  node->sequence = sequence;
  // Wrapping sequences begin at a random entry, so soldiers with the same loop do not move in
  // step.
  node->index = (sequence.mode >> 4) == kSeqEndWrap ? int16_t(rnd_Runtime() % sequence.count) : int16_t(0);
  node->step = 1;
  node->startX = node->endX = startX;
  node->startY = node->endY = startY;
  node->direction = soldier->facing;
  // Glides and travelling sequences end at the body action's target, the others at the soldier's
  // own place.
  if (glide || (sequence.motion & 0x0F) == 2)
    PixelOf(soldier->slots[0].targetTile, soldier->slots[0].targetElement, &node->endX, &node->endY);
  else
    PixelOf(soldier->tile, soldier->element, &node->endX, &node->endY);
  node->startTime = node->currentTime = startTime;
  node->endTime = endTime;
  return node;
}

void spr_RepickTeamAnimations(TeamInstance* team) {
  if (!team || team->side > 1) return;
  const float clock = Clock();
  ForTeamSprites(team, [&](AnimationObject* sprite) {
    SoldierInstance* s = sprite->soldier;
    // Incapacitated and dead soldiers keep their lying animation; the return skips just this
    // member.
    if (!s || s->health >= kIncapacitated) return;
    PlaceAtSoldier(sprite, *s);
    gfx_ClearFrameList(sprite, 1);
    const int32_t animation = spr_PickAnimation(*s);
    if (animation >= 0) QueueFromSprite(sprite, animation, clock, clock + 5);
    // A leftover finished flag would make the step below pop the node just queued.
    sprite->list1.finished = 0;
    spr_StepSoldierSprite(sprite);
  });
}

void spr_StepAllSoldierSprites() {
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t i = 0; i < g_table.count[side]; ++i) {
      AnimationObject* sprite = g_table.objects[side][i];
      if (sprite && sprite->soldier && sprite->soldier->state >= 0 && sprite->soldier->state <= 6)
        spr_StepSoldierSprite(sprite);
    }
  }
}

void spr_StepSoldierSprite(AnimationObject* sprite) {
  if (!sprite) return;
  FrameList& list = sprite->list1;
  if (list.finished) {
    if (list.count > 1) {
      // When the same animation follows, its index carries over, so a walk of several legs runs on
      // without jumping back.
      const int32_t id = list.head->id;
      const int16_t index = list.head->index;
      gfx_PopFrameNode(sprite, 1);
      if (list.head && list.head->id == id) list.head->index = index;
    } else {
      gfx_PopFrameNode(sprite, 1);
    }
    list.finished = 0;
  }
  DropExpiredGlides(sprite);
  AdvanceHead(sprite);
}

// Ends in one of four ways: the new animation follows the tail, replaces it, merely extends its
// end time, or nothing is queued.
void spr_OnSoldierActionChanged(int32_t index, int32_t side, float startTime, int32_t slot) {
  AnimationObject* sprite = spr_GetSoldierSprite(index, side);
  if (!sprite || !sprite->soldier || (slot != 0 && slot != 1)) return;
  SoldierInstance* s = sprite->soldier;
  if (s->health >= kIncapacitated) return;
  const ActionSlot& action = s->slots[slot];

  if (TeamInstance* team = TeamOf(*s); team && team->body.vehicle != kNoVehicle) {
    const int32_t c = team->teamClass;
    // Classes 1, 2 and from 13 up pass the action to the vehicle. Classes 1, 2 and from 22 up stop
    // there, while 13 to 21 go on to animate the soldier too, except when he fires the vehicle's
    // own weapon.
    if (c == 1 || c == 2 || c >= 13) {
      if (action.code != kActRest && g_hooks.vehicleFiring) g_hooks.vehicleFiring(sprite, s, team, startTime, slot);
      if (c == 1 || c == 2 || c >= 22) return;
      const WeaponInstance* weapon = CurrentWeapon(*s);
      if (slot == 1 && weapon && weapon->vehicle != kNoVehicle && action.code == kActFire) return;
    }
  }

  const int32_t animation = spr_PickAnimation(*s);
  const float endTime = startTime + float(action.duration);
  const bool glide = slot == 0 && action.code == kActTurn;
  const bool bodyFlag = slot == 0;

  FrameList& list = sprite->list1;
  FrameNode* tail = list.tail;
  // A gliding tail was queued by the body slot under a turn or one of the move codes 19 to 21.
  const auto gliding = [](const FrameNode* t) {
    return t && t->slot1Flag &&
           (t->slot1Code == uint32_t(kActTurn) ||
            (t->slot1Code >= uint32_t(kActMoveSlow) && t->slot1Code <= uint32_t(kActMoveFast)));
  };
  bool queue = false, dropTail = false;
  if (!tail) {
    queue = true;
  } else if (list.count == 1 && list.finished) {
    // A single finished node would be popped at the next step anyway, so it is replaced now.
    queue = dropTail = true;
  } else if (slot == 1) {
    // A second-slot action leaves a tail that already carries its code, and lets a glide run on
    // unless the soldier surrenders.
    if (!(uint32_t(action.code) == tail->slot2Code || (gliding(tail) && action.code != kActSurrender)))
      queue = dropTail = true;
  } else if (uint32_t(action.code) == tail->slot1Code) {
    // A repeated move is a further leg and must be appended; a repeated standing action just lasts
    // longer.
    if (gliding(tail))
      queue = true;
    else
      tail->endTime = endTime;
  } else if (!gliding(tail)) {
    queue = dropTail = true;
  }

  // Stands before the return below so that a shot is seen and heard even when the animation does
  // not change.
  if (slot == 1 && action.code == kActFire) spr_ShowSoldierShot(sprite, s);
  // Without a rule nothing changes: the running animation stays.
  if (!queue || animation < 0) return;
  int32_t startX = sprite->x, startY = sprite->y;
  if (dropTail) {
    gfx_DropLastFrameNode(sprite, 1);
  } else if (gliding(tail)) {
    // The new leg starts where the queued one will end, not where the sprite is now. The tail is
    // read here because DropExpiredGlides may release it.
    startX = tail->endX;
    startY = tail->endY;
  }
  FrameNode* node = spr_StartAnimation(s, animation, startX, startY, startTime, endTime, glide, bodyFlag);
  DropExpiredGlides(sprite);
  gfx_AppendFrameNode(sprite, node, 1);
}

void spr_StartSoldierHitAnimation(SoldierInstance* soldier, int32_t outcome, float startTime, int32_t hitType) {
  if (!soldier) return;
  AnimationObject* sprite = spr_GetSoldierSprite(soldier->index, soldier->side);
  if (!sprite) return;
  gfx_ClearFrameList(sprite, 1);
  // These outcomes give a cry without a hit animation and do not count towards the side cry.
  if (outcome > 2) {
    PlayAt(kSoundCryFirst + rnd_Runtime() % kCries, sprite->x, sprite->y);
    return;
  }
  const bool dead = soldier->health == kDead;
  int32_t hit = kAnimHitOther, lying = dead ? 91 : 93;
  switch (hitType) {
    case 1:
      hit = kAnimHitType1;
      lying = dead ? 90 : 94;
      break;
    case 2:
      hit = kAnimHitType2;
      lying = 89;
      break;
    case 3:
      hit = kAnimHitType3;
      lying = dead ? 92 : 95;
      break;
    default:
      break;
  }
  // Both nodes carry the same start time: the hit ends after 20, and the lying pose follows with
  // an end far beyond it.
  QueueFromSprite(sprite, hit, startTime, startTime + kAnimHitLength);
  QueueFromSprite(sprite, lying, startTime, startTime + kAnimLyingLength);
  sprite->depth = 0;
  // The counter rises before the test, so hits 17, 34, 51 and so on play the side cry.
  if (++g_animatedHits % kSideCryEvery == 0)
    PlaySideAt(kSoundSideCryFirst + rnd_Runtime() % kSideCries, soldier->side, sprite->x, sprite->y);
  else
    PlayAt(kSoundCryFirst + rnd_Runtime() % kCries, sprite->x, sprite->y);
}

void spr_ShowSoldierShot(AnimationObject* sprite, SoldierInstance* soldier) {
  if (!sprite || !soldier) return;
  const WeaponInstance* weapon = CurrentWeapon(*soldier);
  const WeaponType* type = weapon ? g_units.Weapon(weapon->weaponType) : nullptr;
  if (!type) return;
  // A muzzle of -1 means no flash. Effect class 3 has a flash without a tracer, and classes
  // outside 0 to 3 a tracer without a flash.
  int32_t muzzle = -1;
  bool tracer = true;
  switch (type->effectClass) {
    case 0:
      muzzle = 0;
      break;
    case 1:
      muzzle = 1;
      break;
    case 2:
      muzzle = 7;
      break;
    case 3:
      muzzle = 6;
      tracer = false;
      break;
    default:
      break;
  }
  int32_t x0 = sprite->x, y0 = sprite->y;
  PixelOf(soldier->tile, soldier->element, &x0, &y0);
  int32_t x1 = x0, y1 = y0;
  // Without the pixel hook the target equals the start, giving a shot of zero length.
  PixelOf(soldier->slots[1].targetTile, soldier->slots[1].targetElement, &x1, &y1);
  const int32_t dx = x1 - x0, dy = y1 - y0;
  const float angle = float(map_Atan2(dx, dy));
  // The jet takes the place of both flash and tracer, but the firing sound below is still played.
  if (type->weaponClass == kWeapFlameThrower) {
    if (g_hooks.flameJet) g_hooks.flameJet(sprite, angle, int32_t(std::lround(map_VectorLength(dx, dy))));
  } else {
    if (muzzle >= 0 && g_hooks.shotEffect && g_hooks.shotFlashShown && g_hooks.shotFlashShown(*soldier))
      g_hooks.shotEffect(muzzle, map_FacingFromRadians(angle), sprite->x, sprite->y);
    if (tracer) {
      const bool plain = g_hooks.tracerShown && g_hooks.tracerShown(*soldier);
      gfx_StartTracer(x0, y0, x1, y1, kTracerPattern, kTracerColour, plain ? 0 : kTracerKindHeadStart);
    }
  }
  const int32_t sound = wpn_FireSound(weapon->weaponType);
  if (sound >= 0) PlayAt(sound, sprite->x, sprite->y);
}

void spr_SelectTeamSoldiers(const TeamInstance* team) {
  ForTeamSprites(team, [](AnimationObject* sprite) { sprite->state |= kAnimStateSelected; });
}

void spr_ClearSoldierSelection() {
  for (auto& side : g_table.objects)
    for (AnimationObject* sprite : side)
      if (sprite) sprite->state &= ~kAnimStateSelected;
}

void spr_MarkTeamSoldiers(const TeamInstance* team, bool on) {
  ForTeamSprites(team, [on](AnimationObject* sprite) {
    if (on)
      sprite->state |= kAnimStateHighlighted;
    else
      sprite->state &= ~kAnimStateHighlighted;
  });
}

void spr_FreeSoldierSprites() {
  spr_FreeAnimationRules();
  // Objects can go back to their pool only while the pools exist; otherwise just the pointers are
  // dropped.
  if (gfx_AnimPoolsExist())
    gfx_FreeSpriteObjectTable(&g_table);
  else
    g_table = SpriteObjectTable{};
}

void spr_ResetHitCounter() { g_animatedHits = 0; }
