// The combat arithmetic shared by the simulation, the AI and the map: the 0..511 blend and
// rating scales, the dice on the deterministic generator, contests, and small integer helpers.
#pragma once
#include <cstdint>

// Moves value toward 511 (amount > 0) by amount/512 of its distance to 512, or toward 0
// (amount <= 0) by |amount|/512 of the value; clamped to 0..511.
int32_t COM_BlendValue(int32_t value, int32_t amount);
// Scales value by a 0..511 rating whose neutral point is 512 - 4 x weight; weight 0 returns the
// value unchanged.
int32_t COM_AdjustByRating(int32_t value, int32_t rating, int32_t weight);
int32_t COM_ValueTo127(int32_t value);     // one of 21 steps of 0..127
int32_t COM_ValueFrom127(int32_t value);   // 0..476
int32_t COM_RangeClass(int32_t amount);    // 0..10
int32_t COM_Roll1To511();                  // two draws of rnd_Next
int32_t COM_Roll0To127();                  // one draw
int32_t COM_OtherSide(int32_t side);       // 1, 0, or -1 for any other value
uint8_t COM_SideOfNation(uint8_t nation);  // nations 0..3 side 0, others side 1
uint8_t COM_RotateFacingMask(uint8_t mask, uint8_t count);
// Graded contest of two 0..512 values: 0..6, low favouring a; out of range: 3 with no draw (the
// diagnostic is written into the simulation's message buffer).
int32_t COM_CheckTrait(int32_t a, int32_t b);
// Proportional contest: 0..6 (3 when a + b is 0); one draw.
int32_t COM_ProportionalContest(int32_t a, int32_t b);
// Mean of values over the facings set in mask (weighted: value x weight / 512, at least
// min(value, 1)); 512 when no bit is set.
int32_t COM_AverageOverMask(uint8_t mask, const int32_t values[8], const int32_t weights[8], bool weighted);
// Integer square root, rounded up when n - r x r >= r - 1; n itself for n <= 1.
int32_t COM_ISqrt(int32_t n);
// Arcsine of a / b in hundredths of a radian (table of 101 entries); the index is clamped to
// 0..100 and b <= 0 gives 0.
int32_t COM_ArcSin100(int32_t a, int32_t b);
// The text as a fatal error; does not come back (but while a fatal error is already handled).
void COM_ShowErrorText(const char* text);
// What the fatal entry asks of the application shell (shell/), a layer above: one entry per
// operation, named after it (fatalExit for dlg_FatalExit, the fatal box and the orderly shutdown).
// Filled by the program's start-up sequences (shell/app_run.cpp).
struct ComShellServices {
  void (*fatalExit)(const char* text);
};
ComShellServices& COM_ShellServices();

// The simulation's shared message buffer (512 bytes) for diagnostics and load failures.
char* sim_MessageBuffer();
constexpr int32_t kSimMessageBufferSize = 512;
