// Cost of the AI's share of the battle start on the three sample maps (tiny 9 x 9, medium 36 x 36,
// largest 98 x 98): building the deployment value map (zones, distances, sight counts) and the whole
// deployment (values, both sides' fifteen teams and their presumed enemy positions), in milliseconds.
// The baseline in the same run is the read of the map's sight table that precedes them at the start.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_deploy.h"
#include "data/report.h"
#include "map/loc.h"
#include "map/los.h"
#include "map/map.h"
#include "map/map_file.h"
#include "shell/res.h"
#include "sample_maps.h"
#include "shell/rnd.h"

namespace {

// A full roster's mix of AI team types: squads, small teams, heavy weapons, mortars, vehicles, guns
// and a commander.
constexpr int kTypes[15] = {1, 1, 1, 3, 2, 2, 6, 6, 7, 10, 11, 12, 14, 15, 17};

using bench::GameDir;
using bench::MapPath;

// Loads one sample map with its block records; the west third of the blocks is side 0's zone, the
// east third side 1's.
bool Load(int which) {
  static int loaded = -1;
  if (loaded == which) return true;
  static const bool texts = [] {
    // The presumed positions are named by texts of the installation's resource library.
    setenv("QV5_RESOURCE_FILE", (GameDir() + "/QVResource.txt").c_str(), 1);
    res_OpenLibrary();
    return true;
  }();
  (void)texts;
  if (!bench::LoadSampleMap(which)) return false;
  const int columns = g_mapHeader.columns / 3, rows = g_mapHeader.rows / 3;
  g_mapBlocks.assign(size_t(columns * rows), MapBlock{});
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      MapBlock& b = g_mapBlocks[size_t(r * columns + c)];
      b.held[0] = c < (columns + 2) / 3;
      b.held[1] = c >= columns - (columns + 2) / 3;
    }
  loaded = which;
  return true;
}

void MakeTeams() {
  ai_ResetTeams();
  for (uint8_t side = 0; side < 2; ++side)
    for (int type : kTypes) ai_NewTeam("Bench", side, nullptr, nullptr, 1, type, 0);
}

void BM_SightTableRead(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  for (auto _ : state) benchmark::DoNotOptimize(los_LoadTable(MapPath(int(state.range(0)))));
  state.counters["blocks"] = g_blockColumns * g_blockRows;
}

void BM_DeployValueMap(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  for (auto _ : state) {
    ai_BuildDeployMap();
    benchmark::DoNotOptimize(ai_DeployBlockAt(0, 0));
  }
  state.counters["zone0"] = ai_DeployZoneBlockCount(0);
}

void BM_Deployment(benchmark::State& state) {
  if (!Load(int(state.range(0)))) return state.SkipWithError("sample map missing");
  rnd_SetSeed(1);
  int placed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MakeTeams();
    state.ResumeTiming();
    ai_BuildDeployMap();
    ai_DeployTeams();
    placed = 0;
    for (AiTeam* t = ai_FirstRealTeam(); t; t = t->nextReal) placed += t->location && loc_IsOnBlockGrid(*t->location);
  }
  state.counters["placed"] = placed;
  ai_ResetTeams();
}

BENCHMARK(BM_SightTableRead)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeployValueMap)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deployment)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
