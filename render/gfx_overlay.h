// Overlay items: what lies still on the battle map once placed (trees, wrecks, craters and debris,
// dead soldiers, victory-location flags and their names). Each is drawn into the map background
// and drawn again only when marked dirty; an item above a unit that overlaps it is also queued into
// the frame's draw list so that it covers the unit. Ground marks of the tile effects are played
// here when they fall due.
#pragma once
#include <cstdint>

#include "shell/dd.h"

struct AnimationObject;
struct TeamInstance;
struct TexturedQuad;
struct DrawingPort;

inline constexpr int32_t kOverlayItemCapacity = 3300;
inline constexpr int32_t kVictoryFlagEntries = 32;
inline constexpr int32_t kVictoryFlagCopyBytes = 32;
inline constexpr int32_t kOverlayQuadId = -4747;
inline constexpr int32_t kOverlayTextId = -7474;
inline constexpr int32_t kOverlayDefaultColour = 56;
inline constexpr int32_t kLocationNameColour = 211;

// Depths in use.
enum : int32_t {
  kDepthTrees = 9,
  kDepthWreckQuad = 3,
  kDepthLocationName = 0,
  kDepthLocationFlag = -1,
  kDepthGroundMark = -4,
  kDepthCraterDebris = -5,
  kDepthWreckFrame = -10,
};

// Item states.
enum : int16_t { kOverlayClean = 0, kOverlayDirty = 1, kOverlayQueued = 2, kOverlayDirtyQueued = 3 };

struct OverlayItem {
  int32_t set = 0;  // 0 soldier object, 3 terrain sequence, 10+ bank set; text items: font setting
  int32_t x = 0, y = 0;
  int16_t frame = 0;
  int32_t id = 0;                                    // image id, kOverlayQuadId or kOverlayTextId
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // map pixels
  int16_t state = kOverlayClean;
  int32_t depth = 0;
  int32_t inView = 0;
  const char* text = nullptr;
  int32_t colour = kOverlayDefaultColour;  // text palette colour, or the tint record of a soldier
  void* object = nullptr;                  // AnimationObject of a soldier item, TexturedQuad of a quad item
  OverlayItem* next = nullptr;
};

struct VictoryFlag {
  OverlayItem* flag = nullptr;
  int32_t image = -1;
  uint8_t location = 0;
  char copy[kVictoryFlagCopyBytes] = {};  // the map point's first bytes
  char name[21] = {};                     // their name part, terminated: the name item's text
};

// What the items need of the textured quads and the effects, set by their owners; an unset entry
// leaves a quad without bounds and undrawn, and starts no effect animation.
struct OverlayHooks {
  bool (*quadBounds)(const TexturedQuad* quad, Rect* bounds) = nullptr;  // around the quad's point
  void (*drawQuad)(const TexturedQuad* quad, DrawingPort* background, int32_t x, int32_t y) = nullptr;
  void (*queueQuad)(const TexturedQuad* quad, int32_t depth, int32_t x, int32_t y) = nullptr;
  bool (*quadHidden)(const TexturedQuad* quad) = nullptr;  // hidden marker negative
  void (*showQuad)(TexturedQuad* quad) = nullptr;          // hidden marker made positive
  // Vehicle boxes (map pixels, around the object's point): hull and turret quads.
  bool (*hullBox)(const AnimationObject* vehicle, Rect* box) = nullptr;
  bool (*turretBox)(const AnimationObject* vehicle, Rect* box) = nullptr;
  void (*startEffect)(int32_t kind, int32_t x, int32_t y, int32_t start, int32_t duration, int32_t strength) = nullptr;
  // The team bar's colour by the BarType preference; unset, no bars are shown.
  int32_t (*barColour)(const TeamInstance* team) = nullptr;
};
void gfx_SetOverlayHooks(const OverlayHooks& hooks);

// The list: emptied when the battle view is freed; the victory flags likewise.
void gfx_ClearOverlayItems();
void gfx_ClearVictoryFlags();
int32_t gfx_OverlayItemCount();
OverlayItem* gfx_OverlayItemAt(int32_t n);  // in order of adding; null outside the count
const OverlayItem* gfx_OverlayHead();       // sorted by ascending depth
int32_t gfx_VictoryFlagCount();
const VictoryFlag* gfx_VictoryFlag(int32_t n);

// Adds an item (dirty, in view); a full array drops it (null). Quad items take their quad as object.
OverlayItem* gfx_AddOverlayItem(int32_t set, int32_t id, int32_t depth, int32_t x, int32_t y);
OverlayItem* gfx_AddOverlayQuad(TexturedQuad* quad, int32_t depth, int32_t x, int32_t y);
OverlayItem* gfx_AddOverlaySoldier(AnimationObject* object, int32_t depth, int32_t x, int32_t y);

// Battle start.
void gfx_PlaceElementOverlays();
// Each wreck of the wreck list, newest first: its frame and then its quad.
void gfx_PlaceWreckOverlays();
void gfx_PlaceVictoryLocationFlags();
// Every frame.
void gfx_UpdateVictoryFlags();
void gfx_QueueTeamBars();
void gfx_RedrawOverlayItems(bool all);
void gfx_QueueItemsOverUnit(AnimationObject* object);
void gfx_PlayDueGroundEvents();
// The viewport moved: every item's inView flag again.
void gfx_UpdateOverlayInView();

void gfx_MarkOverlayItemsDirty(int32_t left, int32_t top, int32_t right, int32_t bottom);
void gfx_InvalidateDepth9Items();
void gfx_RestoreHiddenOverlays();

// Ground effects: the look (effect kind, sound, mark image; -1 none) and the play at a map pixel.
struct GroundEventLook {
  int32_t effectKind = -1, sound = -1, mark = -1;
};
GroundEventLook gfx_GroundEventLook(int32_t effect, int32_t level);
void gfx_ResetGroundEventCounters();
void gfx_PlayGroundEvent(int32_t effect, int32_t x, int32_t y, uint8_t level, uint8_t value);
// The TerrainA image of a terrain-set item id, -1 when it has none.
int32_t gfx_TerrainImageOfItem(int32_t id);

// Ground marks of earlier fighting drawn into the battle map's picture.
void gfx_ApplyImpactMarks();
void gfx_AddWreck(int32_t vehicleType, int16_t tile, uint8_t element, int8_t facing);
