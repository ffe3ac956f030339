// The deterministic generator: a fixed recurrence on one 32-bit seed, no floating point. Every
// layer draws from it (the combat arithmetic of base/ too), so it lives here; the shell's
// shell/rnd.h adds the clock and the runtime generator.
#pragma once
#include <cstdint>

// One step of the deterministic generator: 0..32766.
int32_t rnd_Next();
// The same recurrence on a private seed (1..100,000,000), for draws both network machines must make
// alike without touching the shared generator.
int32_t rnd_NextOf(int32_t& seed);
// One step: 0..n (n taken as a 16-bit signed number, 0 or more).
int32_t rnd_Range(int32_t n);
int32_t rnd_GetSeed();
void rnd_SetSeed(int32_t seed);
