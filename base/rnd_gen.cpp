// The deterministic generator (a fixed recurrence on one 32-bit seed, no floating point).
#include "base/rnd_gen.h"

namespace {
int32_t g_seed = 1;
}  // namespace

int32_t rnd_NextOf(int32_t& seed) {
  // Signed 32-bit arithmetic; every intermediate fits for seeds below 100,000,001.
  const int32_t s = seed;
  const int32_t hi = s / 10000;
  const int32_t lo = s % 10000;
  const int32_t t = (hi * 5621 + lo * 3141) % 10000;
  seed = (t * 10000 + lo * 5621) % 100000000 + 1;
  int32_t r = static_cast<int16_t>(seed % 32767);
  return r < 0 ? -r : r;
}

int32_t rnd_Next() { return rnd_NextOf(g_seed); }

int32_t rnd_Range(int32_t n) {
  const int32_t r = rnd_Next();
  const int32_t bound = static_cast<int16_t>(n);
  // A negative bound has no range to draw from (and -1 would divide by zero): always 0.
  if (bound < 0) return 0;
  return r % (bound + 1);
}

int32_t rnd_GetSeed() { return g_seed; }
void rnd_SetSeed(int32_t seed) { g_seed = seed; }
