// The record of one side's fortifications. It sits with the game data, whose game record owns the
// battle's list (copied and freed with it), below the simulation; the operations are in sim/fort.h.
#pragma once
#include <cstdint>

class Fortification;

// One side's fortifications.
struct FortificationList {
  Fortification** items = nullptr;  // capacity entries
  int32_t count = 0;
  uint8_t side = 0;
  uint8_t allRevealed = 0;
  int32_t capacity = 0;  // the side's team count at creation
};
