// Sprite sets (the SPRI format) and the sprite bank of 174 slots: whole-file loading, frame
// preparation for the blitters (empty rows and the common left margin dropped, literal pixels in
// the display's format, bounds), sequences, facing sets and the vehicle sprite-name registry.
#pragma once
#include <cstdint>
#include <vector>

#include "shell/file.h"

struct VehicleInstance;
class ZFile;

inline constexpr uint32_t kSpriteSetMagic = 0x53505249;  // the bytes "IRPS" in file order
inline constexpr uint32_t kSpriteSetVersion = 1;
inline constexpr uint32_t kSpriteSetHeaderSize = 20;
inline constexpr uint32_t kSpriteFrameHeaderSize = 12;
inline constexpr uint32_t kSpriteSequenceHeaderSize = 8;
inline constexpr uint32_t kSpriteFacingHeaderSize = 6;
inline constexpr uint16_t kRleEmptyRow = 0xFFFF;

// Run codes of a frame row.
enum : uint8_t {
  kRleSkip = 0x00,   // u8 n: transparent pixels
  kRleTint0 = 0xC0,  // 0xC0..0xCF u8 n, n x u16: literal pixels tinted by entry (code - 0xC0)
  kRleTintLast = 0xCF,
  kRleEnd = 0xED,           // end of row
  kRleShadow = 0xF5,        // u8 n: destination darkened
  kRleFill = 0xF7,          // u8 n: the caller's fill colour (transparent when it is 0x8000)
  kRleFillOrShadow = 0xF9,  // u8 n: shadow when the fill colour is 0x8000, else fill
  kRleLiteral = 0xFF,       // u8 n, n x u16: literal pixels
};
inline constexpr uint16_t kNoFillColour = 0x8000;

// Bank layout.
inline constexpr int32_t kSpriteSlots = 174;
inline constexpr int32_t kSoldierSpriteSlot = 0;
inline constexpr int32_t kTerrainSpriteSlot = 3;
inline constexpr int32_t kFirstVehicleSpriteSlot = 10;  // 10..64: one per vehicle name in use
inline constexpr int32_t kLastVehicleSpriteSlot = 64;
inline constexpr int32_t kFirstWreckSpriteSlot = 65;  // 65..173: wreck sets in order of adding
inline constexpr int32_t kLastWreckSpriteSlot = 173;

// Pixels relative to the hot spot; right and bottom exclusive.
struct SpriteBounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A prepared frame as the blitters take it.
struct SpriteFrame {
  uint16_t width = 0;                 // pixels
  uint16_t rows = 0;                  // row count
  int16_t hotX = 0;                   // anchor column from the left edge
  int16_t hotY = 0;                   // anchor row from the top row
  const uint8_t* rowTable = nullptr;  // rows x u16 offsets from the table's end; 0xFFFF = empty row
  SpriteBounds bounds;
};

// A sequence (an animation): mode low nibble 2 = entries are facing sets, high nibble the end mode
// (1 hold, 2 loop, 3 ping-pong); motion low nibble 2 = a moving sequence.
struct SpriteSequence {
  uint16_t count = 0;
  uint8_t mode = 0;
  uint8_t motion = 0;
  const uint8_t* entries = nullptr;  // count x u16
  uint16_t Entry(int32_t i) const { return uint16_t(entries[2 * i] | (entries[2 * i + 1] << 8)); }
};

// A facing set: one frame index per facing, clockwise from north.
struct SpriteFacingSet {
  uint16_t count = 0;
  const uint8_t* frames = nullptr;  // count x u16
  uint16_t Frame(int32_t i) const { return uint16_t(frames[2 * i] | (frames[2 * i + 1] << 8)); }
};

// The vehicle sprite-name registry: the name at position p has its set in bank slot 10 + p.
inline constexpr int32_t kVehicleSpriteNameSize = 14;  // 13 characters and a zero
inline constexpr int32_t kVehicleSpriteNameRoom = 164;
inline constexpr int32_t kVehicleSpriteNamesUsable = kLastVehicleSpriteSlot - kFirstVehicleSpriteSlot + 1;  // 55
struct VehicleSpriteNames {
  char names[kVehicleSpriteNameRoom][kVehicleSpriteNameSize] = {};
  int32_t count = 0;
};
extern VehicleSpriteNames g_vehicleSpriteNames;

// ---- Bank ----
// Battle set-up: "Soldier" into slot 0, then "Terrain" into slot 3, from the "Graphics\" folder.
void spr_LoadBaseSpriteSets();
// Battle start: the shadow set of every vehicle name in use, side 0 then side 1, from "Shadows.kzp".
void spr_LoadAllVehicleShadows();
// Looks the instance's type name up (exact case); found: true and *slot = 10 + position. New: the
// name is appended, *slot = 10 + its position, false. With all 55 names taken, or no vehicle
// type, *slot = -1 and false: such a vehicle has no sprite set.
bool spr_RegisterVehicleSpriteName(const VehicleInstance& vehicle, int32_t* slot);
// A loose set file; true when the slot holds the set afterwards. A file object that cannot be made
// is fatal (text 5); any other failure leaves the slot as it was.
bool spr_LoadSpriteSet(DirectoryRef* folder, const char* name, int32_t slot);
// A set held as a member of an archive (no magic or version test); a missing, short or damaged
// member leaves the slot as it was.
bool spr_LoadSpriteSetFrom(ZFile* archive, const char* member, int32_t slot);
bool spr_LoadShadowSpriteSet(int32_t slot, const char* member);  // from "Shadows.kzp"
// Takes a whole set image, prepares its frames in place and fills the slot's tables. A set whose
// counts, offsets or rows do not fit its bytes leaves the slot as it was (false).
bool spr_InstallSpriteSet(int32_t slot, std::vector<uint8_t> image);
void spr_FreeSpriteSet(int32_t slot);  // an empty slot or a bad number is not touched
// Program start and battle end: every slot freed and the registry emptied.
void spr_FreeSpriteBank();

// ---- Readers (false for an empty slot or an index outside the set) ----
bool spr_SlotLoaded(int32_t slot);
int32_t spr_FrameCount(int32_t slot);
int32_t spr_SequenceCount(int32_t slot);
int32_t spr_FacingSetCount(int32_t slot);
bool spr_GetFrame(int32_t slot, int32_t frame, SpriteFrame* out);
bool spr_GetSequence(int32_t slot, int32_t sequence, SpriteSequence* out);
bool spr_GetFacingSet(int32_t slot, int32_t set, SpriteFacingSet* out);
void spr_ResetSpriteBank();     // clears the 174 sprite-bank slots (start-up)
void spr_CloseArchives();       // deletes the graphics archive objects
void spr_FreeSideSlotTables();  // frees the per-side sprite slot tables
void spr_FreeSpareBuffers();

// Opens the six archives in order (battle set-up); a missing or damaged one is fatal (2062) and
// leaves the archive open before in place.
void spr_OpenArchives();

// Deletes every open archive and clears the six pointers; a second call does nothing.
void spr_CloseAllArchives();
