// The battle frame's draw list: a fixed pool of items queued each frame with culling against the
// world viewport, kept sorted by depth, and drawn in two passes (depth >= 150, then the rest with
// markers, icons, texts and tracers).
#pragma once
#include <cstdint>

struct TexturedQuad;
struct Tracer;
struct AnimationObject;

enum DrawItemKind : int32_t {
  kDrawSpriteFrame = 0,
  kDrawTracer = 1,
  kDrawText = 2,
  kDrawTexturedQuad = 3,
  kDrawMarker = 4,
  kDrawTintedSpriteFrame = 5,
  kDrawIcon = 6,
};

inline constexpr int32_t kDrawListCapacity = 3000;
inline constexpr int32_t kDrawHighDepth = 150;  // items at or above this depth draw in the high pass
inline constexpr uint16_t kNoOutline = 0x8000;
inline constexpr int32_t kDrawTextSize = 40;

// Coordinates are map pixels.
struct DrawItem {
  int32_t kind = 0;
  const TexturedQuad* quad = nullptr;  // kind 3; not owned
  int32_t spriteSet = 0;               // sprite-bank slot (kinds 0, 5)
  int16_t frame = 0;
  int32_t depth = 0;              // larger is drawn later
  int32_t x = 0, y = 0;           // anchor point
  int32_t x2 = 0, y2 = 0;         // tracer end point
  uint32_t pattern = 0;           // tracer dash-pattern row 0..4
  uint16_t colour = 0;            // tracer pixel; text palette index; unused for markers
  uint16_t outline = kNoOutline;  // sprite outline pixel, 0x8000 = none
  char text[kDrawTextSize] = {};
  int16_t fontSize = 0;
  uint16_t code = 0;                                 // marker colour code; icon image number
  uint32_t blitMode = 0;                             // 0 normal, 1 highlighted, 2 in a block of the other side
  int16_t tint = 0;                                  // tint record (kind 5)
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // box (not set for kinds 4 and 6)
  uint32_t iconSet = 0;                              // kind 6: non-zero the image code, zero code + 25
  DrawItem* next = nullptr;
  DrawItem* prev = nullptr;
};

// What draws each item and guards the passes; set by the battle view frame. A missing lock makes
// the passes draw nothing; a missing painter leaves its kind undrawn.
struct DrawListPainters {
  bool (*lockFramePixels)() = nullptr;
  void (*unlockFramePixels)() = nullptr;
  void (*spriteFrame)(const DrawItem&) = nullptr;  // kinds 0 and 5
  void (*texturedQuad)(const DrawItem&) = nullptr;
  void (*marker)(const DrawItem&) = nullptr;
  void (*icon)(const DrawItem&) = nullptr;
  void (*text)(const DrawItem&) = nullptr;  // called with the frame port current
  void (*tracer)(const DrawItem&) = nullptr;
};
void gfx_SetDrawListPainters(const DrawListPainters& painters);

void gfx_NewDrawList();  // the pool of 3000 items, empty
void gfx_FreeDrawList();
bool gfx_DrawListExists();
void gfx_ClearDrawList();     // end of the frame update: counter 0, list empty
int32_t gfx_DrawListCount();  // items taken this frame
const DrawItem* gfx_DrawListHead();

// Inserts a filled item before the first item of greater or equal depth; returns it.
DrawItem* gfx_InsertDrawItem(DrawItem* item);
// Queueing returns the item, or null when culled, the frame does not exist or the pool is full.
DrawItem* gfx_QueueSpriteFrame(int32_t set, int32_t frame, int32_t depth, int32_t x, int32_t y, uint32_t blitMode,
                               uint16_t outline);
DrawItem* gfx_QueueSpriteFrameEx(int32_t set, int32_t frame, int32_t depth, int32_t x, int32_t y, uint32_t blitMode,
                                 uint16_t outline, int16_t tint);
DrawItem* gfx_QueueText(int32_t x, int32_t y, const char* text, int16_t fontSize, uint16_t colour);
DrawItem* gfx_QueueMarker(uint16_t code, uint16_t colourUnused, int32_t depth, int32_t x, int32_t y);
DrawItem* gfx_QueueIcon(uint32_t iconSet, int32_t x, int32_t y, uint16_t image);
// A quad culled by its (tilted hull's) bounds moved to (x, y); a queued quad takes the rotation.
DrawItem* gfx_QueueTexturedQuad(TexturedQuad* quad, int32_t depth, int32_t x, int32_t y, float rotation,
                                uint32_t blitMode);
// One step of a live tracer in its own pixel colour; not culled.
DrawItem* gfx_QueueTracer(const Tracer* tracer);
// An animation object by its kind (soldier, three-part object, frame and quad, vehicle).
void gfx_QueueUnit(AnimationObject* object, uint32_t blitMode);
// The object with its blit mode: highlighted, or during deployment in a block the other side holds.
void gfx_QueueAnimObject(AnimationObject* object);
void gfx_QueueUnitTinted(AnimationObject* object, uint32_t blitMode, int16_t tint);
// The outline pixel of the soldier an object shows (0x8000 = none).
uint16_t gfx_SpriteOutlineColour(const AnimationObject* object);
// The marker colour of a team (bars, no object) or of the soldier an object shows, by the
// preference's mode; row -1 gives the 16-bit pixel, other rows the palette index.
struct TeamInstance;
int32_t gfx_UnitMarkerColour(const TeamInstance* team, const AnimationObject* object, int32_t row);

void gfx_DrawListPassHigh();
void gfx_DrawListPassLow();
void gfx_InitDrawListHeads();  // clears the draw-list heads (start-up)
