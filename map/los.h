// Line of sight between positions, and the map's block sight table (".los") with its block sets.
#pragma once
#include <cstdint>
#include <string>

#include "map/map_types.h"

inline constexpr int kLosTileList = 127;  // tiles a trace lists at most

// Traces the line from observer to target element by element. Elements of -1 stand for whole tiles.
// Returns 1 when the line is open, 0 when blocked; tileList (127 entries) may be null.
uint8_t los_TraceLine(int16_t observerTile, int8_t observerElement, int8_t observerStance, int32_t observerVehicle,
                      uint8_t observerFlag, int16_t targetTile, int8_t targetElement, int8_t targetStance,
                      int32_t targetVehicle, uint8_t targetFlag, int32_t& obscuration, int16_t& firstTile,
                      uint8_t& firstElement, int16_t& lastTile, uint8_t& lastElement, int16_t* tileList);
// One element of a trace: 1 when the line passes, 0 when the element blocks it; updates the obscuration.
uint8_t los_ElementPassable(int16_t tile, int8_t element, uint8_t lineHeight, int32_t& obscuration, uint8_t nearEnd,
                            uint8_t ignored);
