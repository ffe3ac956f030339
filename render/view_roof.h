// Switchable roofs of the map's buildings (".rfm"): each building has a rectangle, a roof image
// and an interior image kept in the open file; the interior is shown while units of the viewing
// side are inside, and units inside a building whose roof is shown are not drawn.
#pragma once
#include <cstdint>
#include <vector>

#include "gen/ids.h"
#include "shell/dd.h"

struct AnimationObject;

inline constexpr uint32_t kRoofMagic = 0x1F002E0;  // selects the 132-byte records
inline constexpr int32_t kRoofHeadSize = 16;
inline constexpr int32_t kRoofRecordSize = 16;
inline constexpr int32_t kRoofRecordSize2 = 132;
inline constexpr int32_t kRoofMargin = 20;     // outerRect: rect widened on every side
inline constexpr int32_t kRoofInside = 10000;  // roof entries: inside building i
inline constexpr int32_t kRoofNear = 20000;    //               near building i
inline constexpr uint16_t kRoofTransparent = 0x7FFF;

struct RoofRecord {
  Rect rect{};
  Rect outerRect{};
  int16_t state = 1;         // 1 roof shown, 0 interior shown
  uint8_t occupied[2] = {};  // a unit of that side is in the building this frame
  int32_t roofOffset = 0, interiorOffset = 0;
  int32_t rowLength = 0;  // bytes per image row (second layout)
};

// Battle start: the map's roof file read (none: no roofs); an unreadable file is fatal (text 7).
void view_LoadRoofs(const char* mapName);
void view_FreeRoofs();
int32_t view_RoofCount();
RoofRecord* view_Roof(int32_t i);  // null outside the count
// Draws the building's roof or interior into the map background, clipped to it.
void view_DrawRoofImage(int32_t building, bool interior);
void view_ApplyRoofs();
// Every frame: occupied flags cleared, the units fed through the feed, roofs switched.
void view_UpdateRoofs();
// The sprite code's pass over the units (called with the number of buildings); settable so that
// the frame works before the sprite code exists.
using RoofFeed = void (*)(int32_t buildings);
void view_SetRoofFeed(RoofFeed feed);
void view_TestUnitInBuildings(int32_t side, AnimationObject* object);
bool view_IsHiddenUnderRoof(int32_t side, const AnimationObject* object);

// The file's codec (first layout for the data kit; both layouts for tests).
struct RoofSource {
  Rect rect{};
  std::vector<uint16_t> roof, interior;  // (bottom - top) rows of (right - left) 5-5-5 pixels
};
std::vector<uint8_t> view_EncodeRoofFile(const std::vector<RoofSource>& buildings, bool secondLayout);
