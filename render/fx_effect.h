// Effects: explosions, muzzle flashes, smoke, dust and fire played from the effect table
// "FXData.fx" as sequences of effect sprites (32-bit pixels with a blend code) in three layers,
// and the flame-thrower jets drawn as textured quads.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gen/ids.h"
#include "shell/dd.h"

struct TexturedQuad;
struct VehicleInstance;

inline constexpr const char* kEffectTableMember = "FXData.fx";
inline constexpr int32_t kEffectTableSize = 142604;
inline constexpr int32_t kEffectKinds = 64;
inline constexpr int32_t kEffectKindsUsed = 43;  // kinds 0..42 are preloaded
inline constexpr int32_t kEffectKindSize = 52;
inline constexpr int32_t kEffectKindsAt = 12;
inline constexpr int32_t kEffectDescriptors = 128;
inline constexpr int32_t kEffectDescriptorSize = 1088;
inline constexpr int32_t kEffectDescriptorsAt = 3340;
inline constexpr int32_t kEffectSpritesPerKind = 8;
inline constexpr int32_t kEffectFollowUps = 3;
inline constexpr int32_t kEffectMaxFrames = 64;
inline constexpr uint32_t kEffectSpriteMagic = 969;
inline constexpr int32_t kEffectLayers = 3;
inline constexpr int32_t kEffectFollowUpDepth = 8;
inline constexpr int32_t kEffectInstanceRoom = 1024;  // live effects at once
inline constexpr int32_t kFlameJetSlots = 32;

// Effect kinds the program starts by number.
enum : int32_t {
  kFxSmoke = 0,
  kFxThickSmoke = 1,
  kFxFire = 2,
  kFxVehicleHit = 5,
  kFxVehicleBurning = 7,
  kFxGunFlash = 11,    // + facing
  kFxRifleFlash = 19,  // + facing
  kFxBurst = 27,       // + facing
  kFxFlameBurst = 35,
  kFxExhaust = 41,
  kFxFiringSmoke = 42,
};

// One effect sprite descriptor of the table.
struct EffectDescriptor {
  char name[29] = {};
  int32_t rate = 0;        // frames per second of game time
  int32_t frameCount = 0;  // at most 64
  int32_t origin[66][2] = {};
  int32_t size[kEffectMaxFrames][2] = {};
  uint8_t loop = 0, hold = 0;
};
void fx_DecodeDescriptor(const uint8_t* bytes, EffectDescriptor* out);  // 1088 bytes
void fx_EncodeDescriptor(const EffectDescriptor& d, uint8_t* out);

struct EffectKind {
  int32_t cls = 0;
  int32_t count = 0;
  int32_t sprites[kEffectSpritesPerKind] = {};
  int32_t followUps[kEffectFollowUps] = {-1, -1, -1};
};
void fx_DecodeKind(const uint8_t* bytes, EffectKind* out);  // 52 bytes
void fx_EncodeKind(const EffectKind& k, uint8_t* out);

struct EffectSprite {
  std::string name;
  uint32_t dataSize = 0;
  std::vector<uint8_t> data;
  std::vector<uint32_t> frameOffsets;
  uint8_t is555 = 0;
  EffectDescriptor descriptor;
  int32_t currentFrame = 0;
  // Draws the current frame at a map pixel onto the surface (clipped to the screen view).
  void Draw(Surface* surface, int32_t x, int32_t y) const;
};

// The effect sprite file of the effects archive: magic 969, data size, frame count, offsets, data.
// False when the magic is wrong or the counts and offsets do not fit the bytes.
bool fx_DecodeEffectSprite(const uint8_t* bytes, size_t size, EffectSprite* out);
std::vector<uint8_t> fx_EncodeEffectSprite(const std::vector<std::vector<uint32_t>>& frames);

struct EffectInstance {
  uint8_t done = 0;
  float start = 0, end = 0, duration = 0, elapsed = 0;
  int32_t count = 0;
  int32_t current = 0;
  EffectSprite* sprites[kEffectSpritesPerKind] = {};
  int32_t x = 0, y = 0;
  int32_t frameCounter = 0;
  int32_t lastTime = 0;
  uint8_t hold = 0;
  uint8_t newSprite = 0;
  EffectInstance* next = nullptr;  // layer list or free list
};

// Battle set-up: the table read from the effects archive (fatal 2061 when it cannot be), then
// every sprite of kinds 0..42 loaded (fatal 2059 with the file name for a bad one). False after a
// fatal error.
bool fx_LoadEffectTable();
bool fx_PreloadEffectSprites();
bool fx_EffectTableLoaded();
void fx_FreeEffectTable();                // sprites, live effects and the table
const EffectKind* fx_Kind(int32_t kind);  // null outside 0..63 or without a table

void fx_SpawnEffect(int32_t kind, int32_t x, int32_t y, int32_t start, int32_t duration, int32_t strength);
// Advances every live effect (layer 0, 1, 2) and draws it when a surface is given; then removes
// the finished ones.
void fx_UpdateAndDrawEffects(Surface* surface, int32_t clock, float tickFraction);
void fx_RemoveEffects(bool all);
int32_t fx_LiveEffectCount();
const EffectInstance* fx_LayerHead(int32_t layer);
void fx_SpawnShotEffect(int32_t x, int32_t y, int32_t facing, int32_t shotKind);
// Timed map effect n (fire or smoke) shown at its tile and element.
void fx_ShowMapEffect(int32_t effect);

// ---- Flame jets ----
struct FlameJet {
  int32_t x = 0, y = 0;
  TexturedQuad* quad = nullptr;  // owned
  int32_t state = -1;            // -1 free, 0 starting, 1 burning, 2 dying
  uint16_t firstFrame = 0, lastFrame = 0;
  int16_t frame = 0;
  float angle = 0;
  int16_t length = 0;
};
void fx_ResetFlameJets();
void fx_StartFlameJet(int32_t x, int32_t y, float angle, int32_t length);
// Where a started jet is reported first (the network host sends it to its client); null: nowhere.
void fx_SetFlameJetSender(void (*send)(int32_t x, int32_t y, float angle, int32_t length));
void fx_StepFlameJets();
void fx_QueueFlameJets();
const FlameJet* fx_FlameJet(int32_t slot);
int32_t fx_FlameJetCount();  // highest used slot + 1
void fx_VehicleStateEffect(VehicleInstance* vehicle, int32_t unused, int32_t oldValue, int32_t newValue);
