// The battle picture's small moving pieces: fixed pools of animation objects (one per soldier, gun
// or vehicle sprite), of frame nodes (queued frame sequences of an object) and of tracers (short
// moving line segments for bullets and shells), the frame-sequence step and the tracer rule.
#pragma once
#include <cstdint>
#include <memory>

#include "render/spr_bank.h"

struct TexturedQuad;
struct SoldierInstance;
struct VehicleInstance;

inline constexpr int32_t kAnimObjectPoolSize = 1000;
inline constexpr int32_t kFrameNodePoolSize = 1000;
inline constexpr int32_t kTracerPoolSize = 200;
inline constexpr int32_t kMaxLiveTracers = 200;
inline constexpr int32_t kTracerKindFixedSteps = 200;  // always 10 steps
inline constexpr int32_t kTracerKindHeadStart = 300;   // random head start, then as kind 0
inline constexpr int32_t kTracerMaxSteps = 10;
inline constexpr int32_t kTracerPixelsPerStep = 42;

enum AnimObjectKind : int32_t {
  kAnimSoldier = 1,
  kAnimThreePart = 2,
  kAnimFrameAndHull = 3,
  kAnimVehicle = 4,
};

// Sequence mode byte: high nibble the end rule, low nibble the entry kind.
enum : uint8_t {
  kSeqEndHold = 1,     // stay on the last entry and set the object's finished flag
  kSeqEndWrap = 2,     // back to entry 0
  kSeqEndReverse = 3,  // turn round at either end
  kSeqEntriesFacingSets = 2,
};

inline constexpr uint32_t kAnimStateSelected = 1u << 0;
inline constexpr uint32_t kAnimStateHighlighted = 1u << 1;
inline constexpr uint32_t kAnimStateKeptMask = 0xFFFF0000u;  // survives reallocation

// A record owned by an animation object and destroyed with it (a vehicle's turn records and path).
struct AnimAttachment {
  virtual ~AnimAttachment() = default;
};

struct FrameNode {
  int32_t id = 0;             // sequence number within the object's sprite set
  SpriteSequence sequence{};  // the set's sequence record
  int32_t endX = 0, endY = 0, startX = 0, startY = 0;
  int16_t index = 0;  // current entry
  int16_t step = 1;   // +1 or -1
  uint8_t direction = 0;
  float startTime = 0, currentTime = 0, endTime = 0;  // battle clock ticks
  uint32_t slot1Code = 0, slot2Code = 0;
  uint8_t slot1Flag = 0;
  int32_t started = 0;
  FrameNode* next = nullptr;
  uint8_t glide = 0;
};

// One of an object's two frame-sequence lists.
struct FrameList {
  uint16_t count = 0;
  FrameNode* head = nullptr;
  FrameNode* tail = nullptr;
  uint8_t finished = 0;  // 1 when a hold-at-end sequence reached its last frame
};

inline constexpr int32_t kAnimRoofEntries = 10;

struct AnimationObject {
  int32_t kind = kAnimSoldier;
  int16_t aux = 0;        // the soldier's or vehicle's index
  int32_t spriteSet = 0;  // sprite-bank slot of its frames
  int32_t x = 0, y = 0;   // map pixels of the anchor point
  int16_t frame = 0, frame2 = 0, frame3 = 0;
  TexturedQuad* hullQuad = nullptr;    // owned
  TexturedQuad* turretQuad = nullptr;  // owned
  int32_t depth = 0;
  uint8_t direction = 0;  // Facing 0..7
  uint8_t flag2 = 0;
  SoldierInstance* soldier = nullptr;
  VehicleInstance* vehicle = nullptr;
  FrameList list1;  // main sequence list
  int16_t aux2 = 0, aux3 = 0;
  uint32_t hullRotation = 0;
  FrameList list2;
  int16_t aux4 = 0, aux5 = 0;
  uint32_t turretRotation = 0;
  float stepDistance = 0;
  uint32_t state = 0;  // bit 0 selected, bit 1 highlighted
  int16_t count = 0;   // roof entries in use
  int32_t items[kAnimRoofEntries] = {};
  int16_t aux6 = 0;
  int32_t aux7 = 0;
  std::unique_ptr<AnimAttachment> attached[2];
  std::unique_ptr<AnimAttachment> extra;
  AnimationObject* next = nullptr;
};

struct Tracer {
  int32_t x = 0, y = 0;    // current point, map pixels
  int32_t dx = 0, dy = 0;  // step per frame
  uint16_t steps = 0;
  uint16_t step = 0;    // steps taken
  int32_t pattern = 0;  // dash-pattern row 0..4
  int32_t colour = 0;   // palette index
  Tracer* next = nullptr;
};

// A table of sprite objects of both sides (soldiers or vehicles).
inline constexpr int32_t kSpriteObjectsPerSide = 300;
struct SpriteObjectTable {
  int32_t count[2] = {};
  AnimationObject* objects[2][kSpriteObjectsPerSide] = {};
};

// What the pools' set-up and tear-down ask of their neighbours; unset entries do nothing.
struct AnimPoolHooks {
  void (*freeQuad)(TexturedQuad*) = nullptr;
  void (*initVehicleSprites)() = nullptr;
  void (*freeVehicleSpriteObjects)() = nullptr;  // through gfx_FreeSpriteObjectTable
  void (*resetFrameClock)() = nullptr;           // tick fraction and frame counter to 0
};
void gfx_SetAnimPoolHooks(const AnimPoolHooks& hooks);

// Battle-view loading: neighbours reset, the three pools made and chained, the rules loaded.
void gfx_InitAnimPools();
// Battle-view freeing: every sprite object freed, live tracers back to their pool, overlays emptied.
void gfx_ResetBattleObjects();
void gfx_FreeAnimPools();
bool gfx_AnimPoolsExist();

// Frees every object of the table (nodes, quads, the object) and empties it.
void gfx_FreeSpriteObjectTable(SpriteObjectTable* table);

// Null when the pool is empty.
AnimationObject* gfx_AllocAnimObject();
void gfx_FreeAnimObject(AnimationObject* object);  // null ignored; quads are the caller's
int16_t gfx_CountFreeAnimObjects();
int16_t gfx_CountFreeFrameNodes();
int16_t gfx_CountFreeTracers();

// Null when the pool is empty (the caller skips the animation).
FrameNode* gfx_AllocFrameNode();
FrameList* gfx_FrameList(AnimationObject* object, int32_t list);  // list 1 or 2, else null
void gfx_AppendFrameNode(AnimationObject* object, FrameNode* node, int32_t list);
void gfx_PopFrameNode(AnimationObject* object, int32_t list);
void gfx_DropLastFrameNode(AnimationObject* object, int32_t list);
void gfx_ClearFrameList(AnimationObject* object, int32_t list);

// Advances the list's head node one entry and sets the object's frame.
void gfx_StepFrameSequence(AnimationObject* object, int32_t list);
// The index past either end of a node's sequence taken back by its end rule (other rules hold).
void gfx_ApplySequenceEnd(AnimationObject* object, FrameNode* node);
// The frame shown for a node's current entry at a facing.
int16_t gfx_SequenceFrame(int32_t spriteSet, const FrameNode& node, int32_t direction);
void gfx_StepAnimObject(AnimationObject* object);  // unless null or finished

void gfx_StartTracer(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t pattern, int32_t colour, int32_t kind);
// Once a frame: each live tracer moves one step, or goes back to the pool after its last.
void gfx_StepTracers();
const Tracer* gfx_LiveTracers();  // newest first
int32_t gfx_LiveTracerCount();
float gfx_GetTickFraction();
