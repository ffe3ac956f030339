// What a benchmark program reports beside the benchmark library's own lines: a table of figures,
// each measured beside a baseline timed in the same run and given as a ratio to it, and an exit
// status that tells whether there is a result. The program exits non-zero, with the reason on
// standard error, when a benchmark stopped with an error, when the game ended the program through
// its exit path (a box such as a missing file ends it so), or when no figure was reported.
// Include it in exactly one source of a benchmark program; it defines main unless the program
// defines BENCH_OWN_MAIN and calls bench::RunAll itself.
#pragma once
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace bench {

struct Figure {
  std::string what;  // what was measured
  double value = 0;  // in unit
  std::string unit;
  std::string baseline;  // what the baseline is; empty for a count that has none
  double base = 0;       // the baseline, in unit
};

inline std::vector<Figure>& Figures() {
  static std::vector<Figure> all;
  return all;
}
inline std::vector<std::string>& Failures() {
  static std::vector<std::string> all;
  return all;
}

// A figure and its baseline; a figure of the same name reported again replaces the first.
inline void Report(const std::string& what, double value, const std::string& unit, const std::string& baseline,
                   double base) {
  for (Figure& f : Figures())
    if (f.what == what) {
      f = Figure{what, value, unit, baseline, base};
      return;
    }
  Figures().push_back(Figure{what, value, unit, baseline, base});
}
// A count beside the figures (allocations, soldiers fallen): no baseline, no ratio.
inline void Count(const std::string& what, double value, const std::string& unit) { Report(what, value, unit, "", 0); }
// The benchmark gets no result: the reason is given and the program will exit non-zero.
inline void Fail(benchmark::State& state, const std::string& reason) {
  Failures().push_back(reason);
  state.SkipWithError(reason.c_str());
}

// Statistics of a sample of timings.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t at = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())));
  return v[at];
}
inline double Median(const std::vector<double>& v) { return Percentile(v, 50); }
inline double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

using Clock = std::chrono::steady_clock;
inline double MicrosSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}
// The calling thread's processor time in microseconds: unlike the wall clock, it does not grow while
// other work on a busy machine has the processor.
inline double ThreadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

inline std::string Amount(double v, const std::string& unit) {
  char text[48];
  std::snprintf(text, sizeof text, std::fabs(v) >= 100 ? "%.0f %s" : "%.4g %s", v, unit.c_str());
  return text;
}

inline void PrintTable() {
  std::printf("\n%-64s %14s   %-52s %14s %10s\n", "figure", "measured", "baseline (same run)", "baseline", "ratio");
  for (const Figure& f : Figures()) {
    const std::string measured = Amount(f.value, f.unit);
    if (f.baseline.empty()) {
      std::printf("%-64s %14s\n", f.what.c_str(), measured.c_str());
      continue;
    }
    char ratio[24] = "";
    if (f.base > 0) std::snprintf(ratio, sizeof ratio, "%.3g x", f.value / f.base);
    std::printf("%-64s %14s   %-52s %14s %10s\n", f.what.c_str(), measured.c_str(), f.baseline.c_str(),
                Amount(f.base, f.unit).c_str(), ratio);
  }
  std::fflush(stdout);
}

// A figure without a finite value or a baseline is no result.
inline std::vector<std::string> Faults() {
  std::vector<std::string> faults = Failures();
  if (Figures().empty()) faults.push_back("no figure was reported");
  for (const Figure& f : Figures()) {
    if (!std::isfinite(f.value)) faults.push_back(f.what + ": no value");
    if (!f.baseline.empty() && !(f.base > 0 && std::isfinite(f.base))) faults.push_back(f.what + ": no baseline");
  }
  return faults;
}

inline int Verdict() {
  PrintTable();
  const std::vector<std::string> faults = Faults();
  for (const std::string& f : faults) std::fprintf(stderr, "bench: no result: %s\n", f.c_str());
  return faults.empty() ? 0 : 1;
}

// The game's own exit path during a benchmark ends it without a result.
inline void ExitWithoutResult(int code) {
  std::fflush(stdout);
  std::fprintf(stderr, "bench: no result: the program ended through its exit path (exit code %d) in a benchmark\n",
               code);
  std::_Exit(1);
}

inline int RunAll(int argc, char** argv) {
  pf::proc_SetExitHook(&ExitWithoutResult);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return Verdict();
}

}  // namespace bench

#ifndef BENCH_OWN_MAIN
int main(int argc, char** argv) { return bench::RunAll(argc, argv); }
#endif
