// The deterministic random generator, the millisecond clock and the runtime generator.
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
