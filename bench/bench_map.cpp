// Cost of the battle map's hot paths on the sample maps of three sizes (tiny 9 x 9, medium 36 x 36,
// largest 98 x 98): a route search corner to corner, a line-of-sight trace across the map, the block
// analysis of a whole map and the computation of its sight table. Each benchmark is run per map so that
// the growth with the map size can be read from the three rows. Each carries its baseline in the same
// run: a plain shortest-path search over the same blocks and their costs, a walk over the tiles of the
// same line that only reads each tile, a plain pass over the map's tiles, and one sight line per pair
// of block centres.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <queue>
#include <utility>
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

// Plain shortest path over the blocks by their neighbour costs for foot teams, corner to corner.
void BM_RouteBaseline(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  const int C = g_blockColumns, Rw = g_blockRows, N = C * Rw;
  std::vector<int32_t> dist(static_cast<size_t>(N));
  int32_t last = 0;
  for (auto _ : state) {
    std::fill(dist.begin(), dist.end(), INT32_MAX);
    using Item = std::pair<int32_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    dist[0] = 0;
    open.push({0, 0});
    while (!open.empty()) {
      const auto [d, b] = open.top();
      open.pop();
      if (d != dist[size_t(b)]) continue;
      if (b == N - 1) break;
      const BlockInfo& info = g_blockInfo[size_t(b)];
      for (int f = 0; f < 8; ++f) {
        const int c = b % C + RingOffsetTable[1].d[f][0], r = b / C + RingOffsetTable[1].d[f][1];
        if (c < 0 || r < 0 || c >= C || r >= Rw) continue;
        const BlockInfo& to = g_blockInfo[size_t(r * C + c)];
        const int32_t nd = d + to.neighbourCost[(f + 4) % 8][0] + info.exposure[0][0];
        if (nd < dist[size_t(r * C + c)]) dist[size_t(r * C + c)] = nd, open.push({nd, r * C + c});
      }
    }
    last = dist[size_t(N - 1)];
    benchmark::DoNotOptimize(last);
  }
  state.counters["cost"] = last;
}

// An open line across the map: the longest row, column or diagonal from edge to edge whose trace is
// open for standing soldiers; its tile distance is the "span" counter.
struct SightLine {
  int16_t from = -1, to = -1;
  int span = 0;
};

SightLine OpenLine() {
  const int W = g_mapHeader.columns, H = g_mapHeader.rows;
  std::vector<std::pair<int, int>> ends;
  for (int y = 0; y < H; ++y) ends.push_back({y * W, y * W + W - 1});
  for (int x = 0; x < W; ++x) ends.push_back({x, (H - 1) * W + x});
  ends.push_back({0, H * W - 1});
  ends.push_back({W - 1, (H - 1) * W});
  SightLine best;
  for (const auto& [a, b] : ends) {
    int32_t obscuration;
    int16_t ft, lt;
    uint8_t fe, le;
    if (!los_TraceLine(int16_t(a), 5, 2, 0, 0, int16_t(b), 5, 2, 0, 0, obscuration, ft, fe, lt, le, nullptr)) continue;
    const int span = std::max(std::abs(a % W - b % W), std::abs(a / W - b / W));
    if (span > best.span) best = {int16_t(a), int16_t(b), span};
  }
  return best;
}

void BM_LineOfSight(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  const SightLine line = OpenLine();
  if (line.from < 0) return state.SkipWithError("no open line across the map");
  int32_t obscuration;
  int16_t ft, lt, list[kLosTileList];
  uint8_t fe, le;
  int open = 0;
  for (auto _ : state) {
    open += los_TraceLine(line.from, 5, 2, 0, 0, line.to, 5, 2, 0, 0, obscuration, ft, fe, lt, le, list);
    benchmark::DoNotOptimize(list);
  }
  state.counters["span"] = line.span;
  state.counters["open"] = open == int(state.iterations()) ? 1 : 0;
}

// The tiles of the same line, stepped and read without the trace's work.
void BM_LineOfSightBaseline(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  const SightLine line = OpenLine();
  if (line.from < 0) return state.SkipWithError("no open line across the map");
  const int W = g_mapHeader.columns;
  for (auto _ : state) {
    int x = line.from % W, y = line.from / W;
    const int tx = line.to % W, ty = line.to / W;
    int32_t sum = 0;
    while (x != tx || y != ty) {
      x += (tx > x) - (tx < x), y += (ty > y) - (ty < y);
      sum += g_mapTiles[size_t(y * W + x)].top_height;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["span"] = line.span;
}

void BM_BlockAnalysis(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  for (auto _ : state) map_InitBlockInfo();
  state.counters["blocks"] = double(g_blockInfo.size());
}

// A plain pass over the same tiles, reading what the analysis reads of each.
void BM_BlockAnalysisBaseline(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  for (auto _ : state) {
    int32_t sum = 0;
    for (const MapTile& t : g_mapTiles) sum += t.cover[0] + t.conceal[0] + t.foot_move + t.top_height;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["tiles"] = g_mapHeader.tileCount;
}

// One line of sight per pair of block centres, standing to standing: the least a sight table costs.
void BM_SightTableBaseline(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  const int n = int(g_blockInfo.size());
  std::vector<int16_t> centre(static_cast<size_t>(n));
  for (int b = 0; b < n; ++b) {
    MapLocation l;
    loc_InitFromBlock(l, int8_t(b % g_blockColumns), int8_t(b / g_blockColumns), -1, 5, nullptr);
    centre[size_t(b)] = l.tileIndex;
  }
  for (auto _ : state) {
    int open = 0;
    int32_t obscuration;
    int16_t ft, lt;
    uint8_t fe, le;
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b)
        open += los_TraceLine(centre[size_t(a)], 5, 2, 0, 0, centre[size_t(b)], 5, 2, 0, 0, obscuration, ft, fe, lt, le,
                              nullptr);
    benchmark::DoNotOptimize(open);
  }
  state.counters["blocks"] = double(n);
}

void BM_SightTable(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  for (auto _ : state) benchmark::DoNotOptimize(los_ComputeTable());
  state.counters["blocks"] = double(g_blockInfo.size());
}

BENCHMARK(BM_RouteSearch)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RouteBaseline)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineOfSight)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineOfSightBaseline)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockAnalysis)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockAnalysisBaseline)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightTable)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightTable)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightTableBaseline)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightTableBaseline)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
