// Cost of the battle map's hot paths on the sample maps of three sizes (tiny 9 x 9, medium 36 x 36,
// largest 98 x 98): a route search corner to corner (after the whole map changed, on the still map and
// after one tile on the way changed), a line-of-sight trace across the map, the block
// analysis of a whole map and the computation of its sight table. Each benchmark is run per map so that
// the growth with the map size can be read from the three rows. Each carries its baseline in the same
// run: a plain tile A* over the same movement costs (taken once per tile and direction), a walk over
// the tiles of the same line that only reads each tile, a plain pass over the map's tiles, and one
// sight line per pair of block centres.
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
#include "bench/bench_report.h"
#include "bench/sample_maps.h"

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

// A plain tile A* over the same movement costs as the route search's walks (the cost of the step
// from each tile's centre to the centre of each of its eight neighbours, taken once for the map),
// with the least step cost times the tile distance as its estimate; the route's cost, or -1.
struct TileAStar {
  int columns = 0, rows = 0;
  uint8_t type = 1;
  std::vector<int32_t> cost;  // tile * 8 + direction; 0: no way
  int32_t leastStep = 1;
  std::vector<int32_t> best;
  std::vector<std::pair<int32_t, int32_t>> heap;  // estimate, tile

  static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

  void Build(uint8_t teamType) {
    type = teamType;
    columns = g_mapHeader.columns, rows = g_mapHeader.rows;
    cost.assign(size_t(columns) * size_t(rows) * 8, 0);
    leastStep = INT32_MAX;
    for (int t = 0; t < columns * rows; ++t)
      for (int d = 0; d < 8; ++d) {
        const int x = t % columns + kDx[d], y = t / columns + kDy[d];
        if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
        const int32_t c = map_MoveCostBetween(int8_t(type), int16_t(t), int16_t(y * columns + x), 5, 5);
        cost[size_t(t) * 8 + size_t(d)] = c;
        if (c > 0) leastStep = std::min(leastStep, c);
      }
    if (leastStep == INT32_MAX) leastStep = 1;
    best.assign(size_t(columns) * size_t(rows), INT32_MAX);
    heap.reserve(size_t(columns) * size_t(rows) * 8);
  }

  int32_t Estimate(int from, int to) const {
    return leastStep * std::max(std::abs(from % columns - to % columns), std::abs(from / columns - to / columns));
  }

  int32_t Search(int from, int to) {
    std::fill(best.begin(), best.end(), INT32_MAX);
    heap.clear();
    auto later = [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a > b; };
    best[size_t(from)] = 0;
    heap.push_back({Estimate(from, to), from});
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), later);
      const auto [f, t] = heap.back();
      heap.pop_back();
      const int32_t g = best[size_t(t)];
      if (f - Estimate(t, to) != g) continue;  // a stale entry
      if (t == to) return g;
      for (int d = 0; d < 8; ++d) {
        const int32_t c = cost[size_t(t) * 8 + size_t(d)];
        if (c <= 0) continue;
        const int n = (t / columns + kDy[d]) * columns + t % columns + kDx[d];
        if (g + c >= best[size_t(n)]) continue;
        best[size_t(n)] = g + c;
        heap.push_back({g + c + Estimate(n, to), n});
        std::push_heap(heap.begin(), heap.end(), later);
      }
    }
    return -1;
  }
};

// The route search for a foot team corner to corner beside the plain tile A* between the same
// tiles, timed in turn; the table's figure is the ratio of their medians.
void BM_RouteSearch(benchmark::State& state) {
  const int which = int(state.range(0));
  if (!Load(which)) return bench::Fail(state, std::string("sample map missing: ") + bench::kMaps[which]);
  const int W = g_mapHeader.columns / 3 * 3, H = g_mapHeader.rows / 3 * 3;
  MapLocation a, b;
  loc_InitFromTileXY(a, 1, 1, 5, nullptr);
  loc_InitFromTileXY(b, int16_t(W - 2), int16_t(H - 2), 5, nullptr);
  TileAStar plain;
  const auto built = bench::Clock::now();
  plain.Build(1);
  const double tableUs = bench::MicrosSince(built);
  // A tile halfway along the way, analysed anew as a crater or a wreck has it.
  const int16_t halfway = int16_t((a.tileIndex + b.tileIndex) / 2);
  std::vector<double> routeUs, repeatedUs, localUs, plainUs;
  int found = 0, searches = 0;
  int32_t plainCost = -1;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      // A search after the whole map changed (all it remembered forgotten), the same search again on
      // the still map, and again after one tile on the way changed.
      map_NoteMovementChange();
      for (std::vector<double>* times : {&routeUs, &repeatedUs, &localUs}) {
        if (times == &localUs) map_AnalyseTile(halfway, 1, 0);
        const auto t0 = bench::Clock::now();
        MapLocation* route = path_FindRoute(a, b, 0, 1, 3);
        times->push_back(bench::MicrosSince(t0));
        found += route != nullptr;
        ++searches;
        delete route;
      }
      const auto t0 = bench::Clock::now();
      plainCost = plain.Search(a.tileIndex, b.tileIndex);
      plainUs.push_back(bench::MicrosSince(t0));
      benchmark::DoNotOptimize(plainCost);
    }
  }
  const std::string map = std::string(bench::kMaps[which]) + " " + std::to_string(g_mapHeader.columns) + " x " +
                          std::to_string(g_mapHeader.rows);
  if (found != searches) return bench::Fail(state, map + ": the route search found no route");
  if (plainCost < 0) return bench::Fail(state, map + ": the plain tile A* found no way");
  bench::Report("route search corner to corner, " + map, bench::Median(routeUs), "us",
                "plain tile A* over the same step costs", bench::Median(plainUs));
  bench::Report("the same search again on the still map, " + map, bench::Median(repeatedUs), "us",
                "plain tile A* over the same step costs", bench::Median(plainUs));
  bench::Report("the same search after a tile on the way changed, " + map, bench::Median(localUs), "us",
                "plain tile A* over the same step costs", bench::Median(plainUs));
  bench::Count("cost table of the plain A* (once a map), " + map, tableUs, "us");
  state.counters["route_us"] = bench::Median(routeUs);
  state.counters["plain_us"] = bench::Median(plainUs);
  state.counters["plain_cost"] = plainCost;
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

// The block analysis of the whole map beside a plain pass over the same tiles that reads what the
// analysis reads of each, timed in turn.
void BM_BlockAnalysis(benchmark::State& state) {
  const int which = int(state.range(0));
  if (!Load(which)) return bench::Fail(state, std::string("sample map missing: ") + bench::kMaps[which]);
  std::vector<double> analysisUs, plainUs;
  for (auto _ : state) {
    for (int i = 0; i < (which == 2 ? 5 : 20); ++i) {
      auto t0 = bench::Clock::now();
      map_InitBlockInfo();
      analysisUs.push_back(bench::MicrosSince(t0));
      t0 = bench::Clock::now();
      int32_t sum = 0;
      for (const MapTile& t : g_mapTiles) sum += t.cover[0] + t.conceal[0] + t.foot_move + t.top_height;
      benchmark::DoNotOptimize(sum);
      plainUs.push_back(bench::MicrosSince(t0));
    }
  }
  const std::string map = std::string(bench::kMaps[which]) + " " + std::to_string(g_mapHeader.columns) + " x " +
                          std::to_string(g_mapHeader.rows);
  bench::Report("block analysis of the whole map, " + map, bench::Median(analysisUs), "us",
                "plain pass over the map's tiles", bench::Median(plainUs));
  state.counters["blocks"] = double(g_blockInfo.size());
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

BENCHMARK(BM_RouteSearch)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineOfSight)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineOfSightBaseline)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockAnalysis)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightTable)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightTable)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightTableBaseline)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightTableBaseline)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
