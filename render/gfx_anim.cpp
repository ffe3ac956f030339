// Animation objects, frame nodes and tracers: three fixed pools, each one allocation chained into a
// free list, made with the battle view and freed with it.
#include "render/gfx_anim.h"

#include <algorithm>
#include <cstdlib>

#include "render/gfx_overlay.h"
#include "render/spr_anim.h"
#include "render/spr_pick.h"
#include "render/spr_soldier.h"
#include "shell/rnd.h"

namespace {

// Hands out animation objects, frame nodes and tracers from three fixed pools whose free lists run
// through the records' own next fields. Frame nodes queue on an object's two lists; a step
// advances the head node and writes the resulting direction and frame into the object. Tracers in
// flight sit on a separate live list, move by a fixed offset a step and go back to their pool at
// the end. Before gfx_InitAnimPools the pools are empty and requests are refused;
// gfx_FreeAnimPools leaves older pointers into them dangling.
template <typename T, int32_t N>
struct Pool {
  std::unique_ptr<T[]> records;
  T* free = nullptr;
  int32_t freeCount = 0;

  void Make() {
    records = std::make_unique<T[]>(N);
    free = nullptr;
    for (int32_t i = N - 1; i >= 0; --i) {
      records[i].next = free;
      free = &records[i];
    }
    freeCount = N;
  }
  void Drop() {
    records.reset();
    free = nullptr;
    freeCount = 0;
  }
  // The record keeps what its last user left in it, apart from next. Callers clear it themselves,
  // which lets gfx_AllocAnimObject carry some fields over.
  T* Take() {
    T* r = free;
    if (!r) return nullptr;
    free = r->next;
    r->next = nullptr;
    --freeCount;
    return r;
  }
  // The record must come from this pool and be off its other list already: next is overwritten,
  // and giving it twice would tie the free list into a loop.
  void Give(T* r) {
    r->next = free;
    free = r;
    ++freeCount;
  }
};

Pool<AnimationObject, kAnimObjectPoolSize> g_objects;
Pool<FrameNode, kFrameNodePoolSize> g_nodes;
Pool<Tracer, kTracerPoolSize> g_tracers;
Tracer* g_live = nullptr;
int32_t g_liveCount = 0;
AnimPoolHooks g_hooks;

void Call(void (*hook)()) {
  if (hook) hook();
}

void ReturnLiveTracers() {
  while (Tracer* t = g_live) {
    g_live = t->next;
    g_tracers.Give(t);
  }
  g_liveCount = 0;
}

}  // namespace

void gfx_SetAnimPoolHooks(const AnimPoolHooks& hooks) { g_hooks = hooks; }

void gfx_InitAnimPools() {
  Call(g_hooks.resetFrameClock);
  // Live tracers are forgotten rather than given back, because Make builds a new free list that
  // holds the whole pool.
  g_live = nullptr;
  g_liveCount = 0;
  spr_InitSoldierSprites();
  Call(g_hooks.initVehicleSprites);
  g_objects.Make();
  g_nodes.Make();
  g_tracers.Make();
  spr_LoadAnimationRules();
  gfx_ClearVictoryFlags();
}

void gfx_ResetBattleObjects() {
  gfx_FreeSpriteObjectTable(spr_SoldierSpriteTable());
  Call(g_hooks.freeVehicleSpriteObjects);
  if (g_tracers.records) ReturnLiveTracers();
  gfx_ClearOverlayItems();
}

void gfx_FreeAnimPools() {
  // The hovered sprite is one of the pool's objects: the next battle starts with none.
  spr_SetHoveredSprite(nullptr);
  // Objects in the sprite tables must have been given back before this, as gfx_ResetBattleObjects
  // does for the soldiers; otherwise the tables point at freed records.
  g_objects.Drop();
  g_nodes.Drop();
  g_tracers.Drop();
  g_live = nullptr;
  g_liveCount = 0;
}

bool gfx_AnimPoolsExist() { return g_objects.records != nullptr; }

void gfx_FreeSpriteObjectTable(SpriteObjectTable* table) {
  if (!table) return;
  for (auto& side : table->objects) {
    for (AnimationObject*& object : side) {
      if (!object) continue;
      // The nodes go back first: gfx_FreeAnimObject does not return them, and the next allocation
      // would wipe the lists and lose them.
      gfx_ClearFrameList(object, 1);
      gfx_ClearFrameList(object, 2);
      for (TexturedQuad** quad : {&object->hullQuad, &object->turretQuad}) {
        if (*quad && g_hooks.freeQuad) g_hooks.freeQuad(*quad);
        *quad = nullptr;
      }
      gfx_FreeAnimObject(object);
      object = nullptr;
    }
  }
  table->count[0] = table->count[1] = 0;
}

// On a record's first use the kept fields hold the defaults from Make, later on the values of its
// previous user.
AnimationObject* gfx_AllocAnimObject() {
  AnimationObject* o = g_objects.Take();
  if (!o) return nullptr;
  // Kept: the two rotations, the step distance, the roof entries (not their count), aux6 and the
  // upper half of the state.
  const uint32_t hull = o->hullRotation, turret = o->turretRotation;
  const float stepDistance = o->stepDistance;
  int32_t items[kAnimRoofEntries];
  std::copy(std::begin(o->items), std::end(o->items), items);
  const int16_t aux6 = o->aux6;
  const uint32_t kept = o->state & kAnimStateKeptMask;
  *o = AnimationObject{};
  o->hullRotation = hull;
  o->turretRotation = turret;
  o->stepDistance = stepDistance;
  std::copy(std::begin(items), std::end(items), o->items);
  o->aux6 = aux6;
  o->state = kept;
  o->kind = kAnimSoldier;
  return o;
}

// The attached parts are released now rather than at the next reuse. The other fields stay, since
// gfx_AllocAnimObject reads some of them.
void gfx_FreeAnimObject(AnimationObject* object) {
  if (!object) return;
  object->attached[0].reset();
  object->attached[1].reset();
  object->extra.reset();
  g_objects.Give(object);
}

int16_t gfx_CountFreeAnimObjects() { return int16_t(g_objects.freeCount); }
int16_t gfx_CountFreeFrameNodes() { return int16_t(g_nodes.freeCount); }
int16_t gfx_CountFreeTracers() { return int16_t(g_tracers.freeCount); }

FrameNode* gfx_AllocFrameNode() {
  // An empty pool refuses the node: the sprite keeps the animations it has queued and takes new ones
  // again once the frames have played some (ticks run ahead of the frames when the display lags).
  FrameNode* node = g_nodes.Take();
  if (!node) return nullptr;
  *node = FrameNode{};
  return node;
}

FrameList* gfx_FrameList(AnimationObject* object, int32_t list) {
  if (!object) return nullptr;
  if (list == 1) return &object->list1;
  if (list == 2) return &object->list2;
  return nullptr;
}

void gfx_AppendFrameNode(AnimationObject* object, FrameNode* node, int32_t list) {
  FrameList* l = gfx_FrameList(object, list);
  if (!l || !node) return;
  node->next = nullptr;
  if (l->tail)
    l->tail->next = node;
  else
    l->head = node;
  l->tail = node;
  ++l->count;
}

void gfx_PopFrameNode(AnimationObject* object, int32_t list) {
  FrameList* l = gfx_FrameList(object, list);
  if (!l) return;
  // Cleared even when the list is empty, so that gfx_StepAnimObject, which stops at a finished
  // list 1, steps again.
  l->finished = 0;
  FrameNode* node = l->head;
  if (!node) return;
  l->head = node->next;
  // A stale tail would make the next append link onto a node already given back.
  if (!l->head) l->tail = nullptr;
  if (l->count) --l->count;
  g_nodes.Give(node);
}

void gfx_DropLastFrameNode(AnimationObject* object, int32_t list) {
  FrameList* l = gfx_FrameList(object, list);
  if (!l || !l->tail) return;
  FrameNode* last = l->tail;
  if (l->head == last) {
    l->head = l->tail = nullptr;
    l->count = 0;
    l->finished = 0;
  } else {
    FrameNode* before = l->head;
    while (before->next != last) before = before->next;
    before->next = nullptr;
    l->tail = before;
    if (l->count) --l->count;
  }
  g_nodes.Give(last);
}

void gfx_ClearFrameList(AnimationObject* object, int32_t list) {
  FrameList* l = gfx_FrameList(object, list);
  if (!l) return;
  while (FrameNode* node = l->head) {
    l->head = node->next;
    g_nodes.Give(node);
  }
  *l = FrameList{};
}

void gfx_ApplySequenceEnd(AnimationObject* object, FrameNode* node) {
  const int32_t count = node->sequence.count;
  if (count <= 0) {
    node->index = 0;
    return;
  }
  // The upper four bits of mode give the end rule, the lower four the kind of entries.
  switch (node->sequence.mode >> 4) {
    case kSeqEndWrap:
      node->index = 0;
      break;
    case kSeqEndReverse:
      // Reversing also undoes the step just taken: with 5 frames, index 5 after step 1 becomes
      // step -1 and index 4.
      node->step = int16_t(-node->step);
      node->index = int16_t(node->index + node->step);
      break;
    default:  // hold, and any rule without a meaning
      node->index = int16_t(count - 1);
      object->list1.finished = 1;
      break;
  }
  // Catches an index that was out of range before the step, so the entry lookup stays inside the
  // sequence.
  node->index = int16_t(std::clamp<int32_t>(node->index, 0, count - 1));
}

// An entry is either a frame number itself or the number of a facing set that holds a frame for
// each direction. -1 means there is no frame to show.
int16_t gfx_SequenceFrame(int32_t spriteSet, const FrameNode& node, int32_t direction) {
  if (node.index < 0 || node.index >= node.sequence.count || !node.sequence.entries) return -1;
  const uint16_t entry = node.sequence.Entry(node.index);
  if ((node.sequence.mode & 0x0F) != kSeqEntriesFacingSets) return int16_t(entry);
  SpriteFacingSet set;
  if (!spr_GetFacingSet(spriteSet, entry, &set) || direction < 0 || direction >= set.count) return -1;
  return int16_t(set.Frame(direction));
}

void gfx_StepFrameSequence(AnimationObject* object, int32_t list) {
  FrameList* l = gfx_FrameList(object, list);
  if (!l || !l->head) return;
  FrameNode* node = l->head;
  node->index = int16_t(node->index + node->step);
  object->direction = node->direction;
  if (node->index >= node->sequence.count || node->index <= 0) gfx_ApplySequenceEnd(object, node);
  const int16_t frame = gfx_SequenceFrame(object->spriteSet, *node, object->direction);
  // Without a valid frame the object keeps the picture it had.
  if (frame >= 0) object->frame = frame;
}

void gfx_StepAnimObject(AnimationObject* object) {
  if (!object || object->list1.finished) return;
  gfx_StepFrameSequence(object, 1);
}

void gfx_StartTracer(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t pattern, int32_t colour, int32_t kind) {
  if (g_liveCount >= kMaxLiveTracers) return;
  const bool headStart = kind == kTracerKindHeadStart;
  if (headStart) kind = 0;
  Tracer* t = g_tracers.Take();
  if (!t) return;
  *t = Tracer{};
  const int32_t dx = x1 - x0, dy = y1 - y0;
  int32_t steps = kTracerMaxSteps;
  if (kind != kTracerKindFixedSteps) {
    const int32_t ax = std::abs(dx), ay = std::abs(dy);
    // Estimates the length without a square root: 30 across and 40 down give 40 + 15 = 55 where
    // the true length is 50.
    const int32_t longer = std::max(ax, ay), shorter = std::min(ax, ay);
    steps = std::clamp((longer + shorter / 2) / kTracerPixelsPerStep, 1, kTracerMaxSteps);
  }
  t->steps = uint16_t(steps);
  // steps is at least 1 here, so the division is defined. The remainder is dropped: 100 pixels
  // over 8 steps move 12 a step.
  t->dx = dx / steps;
  t->dy = dy / steps;
  t->step = 0;
  t->x = x0;
  t->y = y0;
  t->pattern = pattern;
  t->colour = colour;
  if (headStart) {
    const int32_t r = rnd_Range(3);
    // A head start that would reach the last step count is left out, so step stays below steps.
    if (r < steps) {
      for (int32_t i = 0; i < r; ++i) {
        t->x += t->dx;
        t->y += t->dy;
      }
      t->step = uint16_t(r);
    }
  }
  t->next = g_live;
  g_live = t;
  ++g_liveCount;
}

void gfx_StepTracers() {
  Tracer** link = &g_live;
  while (Tracer* t = *link) {
    // A tracer shows at steps positions, its start included: with 4 steps it moves three times and
    // goes back to the pool on the fourth call.
    if (t->step + 1 >= t->steps) {
      *link = t->next;
      g_tracers.Give(t);
      --g_liveCount;
      continue;
    }
    ++t->step;
    t->x += t->dx;
    t->y += t->dy;
    link = &t->next;
  }
}

const Tracer* gfx_LiveTracers() { return g_live; }
int32_t gfx_LiveTracerCount() { return g_liveCount; }
