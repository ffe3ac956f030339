// Fortifications: foxholes and gun pits dug by the defending side at the battle's first tick. A
// fortification writes its special element type into the map and keeps the types it covered; until
// the enemy has seen it, element-type queries through the list answer with the kept types.
#pragma once
#include <cstdint>

#include "data/fort_types.h"

struct TeamInstance;

inline constexpr int32_t kFortFoxhole = 0;
inline constexpr int32_t kFortGunPit = 1;
inline constexpr int32_t kFortPictureGunPit = 165;
inline constexpr int32_t kFortPictureFoxhole = 166;  // + the facing
inline constexpr int32_t kFortOverlayDepth = -5;

class Fortification {
 public:
  virtual ~Fortification();
  // Index of (tile, element) in the footprint, -1 when it is not part of it.
  virtual int32_t FootprintIndex(int16_t tile, uint8_t element) const = 0;
  // The type the footprint element reports: the special type once revealed, else the kept one.
  virtual int16_t ElementTypeAt(int32_t index) const = 0;
  // Keeps the covered types and writes the special type (the second kind when rebuilt) into the map;
  // 0 when a step leaves the map (the elements written so far stay written).
  virtual uint8_t Stamp(uint8_t rebuilt) = 0;

  int16_t tile = -1;
  uint8_t element = 0;  // 0..15
  uint8_t facing = 0;   // Facing 0..7 of the team that dug it
  uint8_t revealed = 0;
  int32_t kind = kFortFoxhole;
  int16_t* savedTypes = nullptr;  // one per footprint element, owned
  int32_t count = 0;              // 6, 7 or 16

 protected:
  Fortification(int16_t tile, uint8_t element, uint8_t facing, int32_t kind, int32_t count);
  Fortification(const Fortification& other);
  Fortification& operator=(const Fortification&) = delete;
  // Shows the picture and stamps the map (side -1: rebuilt, the second special types).
  void Place(int8_t side);
};

// A straight line of six elements across an even facing.
class Foxhole : public Fortification {
 public:
  Foxhole(int16_t tile, uint8_t element, uint8_t facing, int8_t side);
  Foxhole(const Foxhole& other) = default;
  ~Foxhole() override;
  int32_t FootprintIndex(int16_t tile, uint8_t element) const override;
  int16_t ElementTypeAt(int32_t index) const override;
  uint8_t Stamp(uint8_t rebuilt) override;
};

// The position and two bent arms for an odd facing (seven elements).
class DiagonalFoxhole : public Fortification {
 public:
  DiagonalFoxhole(int16_t tile, uint8_t element, uint8_t facing, int8_t side);
  DiagonalFoxhole(const DiagonalFoxhole& other) = default;
  ~DiagonalFoxhole() override;
  int32_t FootprintIndex(int16_t tile, uint8_t element) const override;
  int16_t ElementTypeAt(int32_t index) const override;
  uint8_t Stamp(uint8_t rebuilt) override;
};

// A 4 x 4 square whose north-west corner is one element north and west of the position.
class GunPit : public Fortification {
 public:
  GunPit(int16_t tile, uint8_t element, uint8_t facing, int8_t side);
  GunPit(const GunPit& other) = default;
  ~GunPit() override;
  int32_t FootprintIndex(int16_t tile, uint8_t element) const override;
  int16_t ElementTypeAt(int32_t index) const override;
  uint8_t Stamp(uint8_t rebuilt) override;
};

// A new list for the side (allRevealed when it is the local side); the caller owns it.
FortificationList* fort_NewSideList(uint8_t side);
// Digs a foxhole for every team of the list's side on diggable ground and a gun pit for every gun team.
void fort_PlaceAtDeployment(FortificationList* list);
// 1 when the footprint lies on the map and every element of it is diggable.
uint8_t fort_CanDigAt(const FortificationList* list, int16_t tile, uint8_t element, uint8_t facing, uint8_t gunPit);
// Reveals every fortification of the list that a team of the other side can see.
void fort_RevealSpotted(FortificationList* list);
// 1 when the fortification is (now) revealed: the team has a line of sight to it.
uint8_t fort_TrySpot(Fortification* fortification, const TeamInstance& team);
// The type a fortification of the list reports for the element; -1 when none covers it.
int16_t fort_CoveringElementType(const FortificationList* list, int16_t tile, int16_t element);
// Deep copy: every fortification with its own class, fields and kept types.
void fort_CopySideList(FortificationList* out, const FortificationList* in);
// Appends every fortification to the current map's event log (tile, element, facing, kind), so
// that the next battle on the map digs them again; always 1.
uint8_t fort_RecordInLog(const FortificationList* list);
// Deletes every fortification and the item array; the list object stays with its owner.
void fort_FreeFortificationList(FortificationList* list);
// The battle's fortification list, null when no battle has one.
const FortificationList* fort_BattleList();
// The element type a fortification of the list gives (tile, element); -1 when none covers it.
int16_t fort_ElementTypeAt(const FortificationList* list, int16_t tile, int16_t element);
// The fortification code's form: kind 1 (gun pit) is the flagged mark, kind 0 (foxhole) by facing.
void fort_ShowOverlay(int32_t kind, int16_t tile, uint8_t element, uint8_t facing);
