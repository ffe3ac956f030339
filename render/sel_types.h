// The battle screen's selection records that the view draws and picks by: the multi-selection's
// sets, the ten hot-key groups and the rubber band. The operations on them are in battleui/sel.h.
#pragma once
#include <cstdint>

#include "shell/colour.h"
#include "shell/dd.h"

struct TeamInstance;

inline constexpr int32_t kSelectionMax = 15;
inline constexpr int32_t kSelectionGroups = 10;

// Up to 15 teams; the first count entries are used.
struct SelectionSet {
  int32_t count = 0;
  TeamInstance* teams[kSelectionMax] = {};
};

// The battle's groups 0..9 and the current multi-selection (each a set or none).
struct SelectionGroups {
  TintTable tint;  // every pixel blended toward black by 0.2 (the rubber band's inside)
  SelectionSet* groups[kSelectionGroups] = {};
  SelectionSet* current = nullptr;
};

// The rubber band (targeting mode 14): corners and rectangle in map pixels.
struct RubberBand {
  int32_t anchorX = 0, anchorY = 0;
  int32_t cornerX = 0, cornerY = 0;
  Rect rect{0, 0, 0, 0};   // normalised, corners included
  uint8_t degenerate = 1;  // no width or no height
  SelectionSet set;        // the teams inside
};
