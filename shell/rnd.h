// The millisecond clock and the runtime generator; the deterministic generator is base/rnd_gen.h.
#pragma once
#include <cstdint>

#include "base/rnd_gen.h"

// Milliseconds of the monotonic clock (wrapping at 2^32).
uint32_t rnd_Milliseconds();

// The general-purpose runtime generator (0..32767), seeded at start-up; used only by the sound
// thread, the screens and the few draws that name it — never mixed with rnd_*.
void rnd_SeedRuntime(uint32_t seed);
int32_t rnd_Runtime();
// The same generator's recurrence on the sound thread's own stream (0..32767), seeded with it.
int32_t rnd_SoundRuntime();

struct Rect;
struct DrawingPort;
