// Cost of the battle map's hot paths on the sample maps of three sizes (tiny 9 x 9, medium 36 x 36,
// largest 98 x 98): a route search corner to corner, a line-of-sight trace across the map, the block
// analysis of a whole map and the computation of its sight table. Each benchmark is run per map so that
// the growth with the map size can be read from the three rows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/report.h"
#include "map/loc.h"
#include "map/los.h"
#include "map/map.h"
#include "map/map_file.h"
#include "map/path.h"
#include "sample_maps.h"

namespace {


// Loads one sample map with its block records once per benchmark run.
bool Load(int which) {
  static int loaded = -1;
  if (loaded == which) return true;
  bench::LoadSampleMap(which);
  if (g_mapHeader.columns <= 0) return false;
  path_InitSearch();
  loaded = which;
  return true;
}

void BM_RouteSearch(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  const int W = g_mapHeader.columns / 3 * 3, H = g_mapHeader.rows / 3 * 3;
  MapLocation a, b;
  loc_InitFromTileXY(a, 1, 1, 5, nullptr);
  loc_InitFromTileXY(b, int16_t(W - 2), int16_t(H - 2), 5, nullptr);
  int found = 0;
  for (auto _ : state) {
    MapLocation* route = path_FindRoute(a, b, 0, 1, 3);
    found += route != nullptr;
    delete route;
  }
  state.counters["found"] = found;
  state.counters["tiles"] = g_mapHeader.tileCount;
}

void BM_LineOfSight(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  const int16_t last = int16_t(g_mapHeader.tileCount - 1);
  int32_t obscuration;
  int16_t ft, lt, list[kLosTileList];
  uint8_t fe, le;
  for (auto _ : state)
    benchmark::DoNotOptimize(los_TraceLine(0, 0, 2, 0, 0, last, 15, 2, 0, 0, obscuration, ft, fe, lt, le, list));
  state.counters["tiles"] = g_mapHeader.tileCount;
}

void BM_BlockAnalysis(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  for (auto _ : state) map_InitBlockInfo();
  state.counters["blocks"] = double(g_blockInfo.size());
}

void BM_SightTable(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  for (auto _ : state) benchmark::DoNotOptimize(los_ComputeTable());
  state.counters["blocks"] = double(g_blockInfo.size());
}

BENCHMARK(BM_RouteSearch)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineOfSight)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockAnalysis)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightTable)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightTable)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
