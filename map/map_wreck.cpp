// Vehicle wrecks stamped into the battle map: the wreck's elements become wreckage (type 16).
#include <cstdint>

#include "data/db.h"
#include "map/map.h"
#include "map/map_hooks.h"

namespace {
// Element types a wreck never overwrites.
bool KeepsItsType(int16_t type) { return type == 9 || type == 124 || type == 156 || type == 157; }

void StampElement(int16_t tile, uint8_t element) {
  if (tile < 0 || tile >= g_mapHeader.tileCount || element > 15) return;
  MapTile& t = g_mapTiles[size_t(tile)];
  if (KeepsItsType(t.element_types[element])) return;
  t.element_types[element] = kWreckElementType;
  map_AnalyseTile(tile, 0, 0);
}

// The elements one element-step to the left and right of (tile, element) across the facing.
void StampSides(int8_t facing, int16_t tile, uint8_t element) {
  for (uint8_t clockwise = 0; clockwise < 2; ++clockwise) {
    FacingSide side = -1;
    const int8_t across = int8_t(map_TurnFacing(facing, side, clockwise));
    int16_t t = tile;
    uint8_t e = element;
    if (map_StepPosition(across, t, e, 1) == 1) StampElement(t, e);
  }
}
}  // namespace

bool map_StampWreck(int16_t tile, int8_t element, int16_t vehicleType, int8_t facing, uint8_t stamp,
                    VehicleInstance* vehicle) {
  // The wide limits callers may pass, then what the loaded map and tables can hold.
  if (tile < -1 || tile > 9801 || element < -1 || element > 16 || vehicleType < -1 || vehicleType > 120 ||
      facing < -1 || facing > 10)
    return false;
  if (tile < 0 || tile >= g_mapHeader.tileCount || size_t(tile) >= g_mapTiles.size() || element < 0 || element > 15 ||
      facing < 0 || facing > 7)
    return false;
  if (stamp == 0) {
    const uint8_t flags = g_mapTiles[size_t(tile)].tile_flags;
    return vehicle && map_SimServices().canStandAt(vehicle, tile, uint8_t(element), facing, nullptr, nullptr) &&
           !(flags & 0x20) && !(flags & 0x40);
  }
  const VehicleType* type = g_units.Vehicle(vehicleType);
  const bool wide = type && type->footprint > 1;
  const int8_t opposite = int8_t(map_OppositeFacing(facing));
  int16_t t = tile;
  uint8_t e = uint8_t(element);
  for (int8_t step = 0; step < 8; ++step) {
    if (map_StepPosition(facing, t, e, 1) != 1) break;
    StampElement(t, e);
    if (wide && (step == facing || step == opposite)) StampSides(facing, t, e);
  }
  return true;
}
