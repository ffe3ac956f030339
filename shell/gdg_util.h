// Small helpers shared by the gadget toolkit's sources.
#pragma once
#include "Tools/qd.h"
#include "shell/gdg.h"

namespace gdgu {

inline bool Inside(const Rect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

inline ImageSize SizeOf(uint32_t set, uint32_t n = 0) {
  ImageSize s;
  gdg_GetImageEntry(set, n, &s);
  return s;
}

// Runs fn with the gadget's target as the current port, putting the previous port back after.
template <typename Fn>
void OnTarget(Gadget* g, Fn fn) {
  DrawingPort* saved = qd_CurrentPort();
  if (g->target) qd_SetPort(g->target);
  fn();
  qd_SetPort(saved);
}

}  // namespace gdgu
