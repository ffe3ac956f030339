// Golden battles: a few fixed-seed battles fought headless, with the state digest of every team and
// unit every 100 ticks and the result, compared with the digests recorded in golden_battles.txt.
// A change that alters how a battle plays fails here until the file is recorded again, on purpose:
//   QV5_RECORD_GOLDEN=1 ctest --test-dir build/check -R GoldenBattles
// writes the file in the source tree anew from the battles as they now play.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/session/battle_run.h"
#include "tests/session/full_rosters.h"
#include "tests/session/session_fixture.h"

namespace {

constexpr int kEvery = 100;  // ticks between two digests

struct GoldenBattle {
  const char* name;
  int slot;      // the map slot of the sample battle: 9 x 9, 36 x 36, 98 x 98
  bool full;     // both sides' rosters filled to fifteen teams
  bool advance;  // side 0 ordered to move fast on side 1 as the battle begins
  int32_t seed;
  int maxTicks;  // the battle ends earlier through its rules, or is cut here
};

constexpr GoldenBattle kBattles[] = {
    {"tiny", 0, false, true, 4242, 1500},
    {"village", 1, false, false, 12345, 3000},
    {"largest-full-rosters", 2, true, true, 777, 1200},
};

// What a battle gave: a digest every kEvery ticks and the last tick's, the result code and the
// number of ticks taken.
struct Record {
  std::vector<std::pair<int, uint64_t>> digests;  // tick, digest
  int result = 0;
  int ticks = 0;
  int hit = 0;  // soldiers of both sides wounded or worse at the end (not recorded)
};

std::string Hex(uint64_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::filesystem::path GoldenFile() {
  const char* src = std::getenv("QV5_SOURCE_DIR");
  if (src) return std::filesystem::path(src) / "tests/session/golden_battles.txt";
  return std::filesystem::path(__FILE__).parent_path() / "golden_battles.txt";
}

// The file's records by battle name. Lines: "battle NAME", "tick N DIGEST", "result CODE after N";
// # starts a comment.
std::map<std::string, Record> ReadGolden(const std::filesystem::path& path) {
  std::map<std::string, Record> all;
  std::ifstream in(path);
  std::string line;
  Record* current = nullptr;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string key;
    if (!(f >> key) || key[0] == '#') continue;
    if (key == "battle") {
      std::string name;
      f >> name;
      current = &all[name];
    } else if (current && key == "tick") {
      int tick = 0;
      std::string digest;
      if (f >> tick >> digest) current->digests.emplace_back(tick, std::stoull(digest, nullptr, 16));
    } else if (current && key == "result") {
      std::string after;
      f >> current->result >> after >> current->ticks;
    }
  }
  return all;
}

void WriteGolden(const std::filesystem::path& path, const std::vector<std::pair<std::string, Record>>& all) {
  std::ofstream out(path);
  out << "# Fixed-seed battles fought headless: the state digest of every team and unit every " << kEvery
      << " ticks\n"
         "# and the result. Written by golden_battles_test.cpp with QV5_RECORD_GOLDEN=1; record it again\n"
         "# only for a change meant to alter how battles play, and say why in the commit message.\n";
  for (const auto& [name, r] : all) {
    out << "battle " << name << "\n";
    for (const auto& [tick, digest] : r.digests) out << "tick " << tick << " " << Hex(digest) << "\n";
    out << "result " << r.result << " after " << r.ticks << "\n";
  }
}

class GoldenBattles : public BattleSessionTest {
 public:
  Record Fight(const GoldenBattle& b) {
    Record r;
    setup->ruleFlags[kRuleEndSDeath] = 1;
    setup->ruleFlags[kRuleEndSDWarn] = 1;
    setup->ruleFlags[kRuleEndMorale] = 1;
    rnd_SetSeed(b.seed);
    rnd_SeedRuntime(uint32_t(b.seed));
    NewRecord();
    if (b.full) FillRosters(*record);
    for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
    record->op.mapState[b.slot] = 2;
    sim_SetUpBattle();
    EXPECT_TRUE(sim_IsBattleActive()) << b.name;
    if (!sim_IsBattleActive()) return r;
    std::printf("battle %s on a map of %d x %d tiles\n", b.name, int(g_mapHeader.columns), int(g_mapHeader.rows));
    battle_run::Begin();
    if (b.advance) {
      EXPECT_GT(battle_run::OrderAdvance(0), 0) << b.name;
    }
    while (r.ticks < b.maxTicks && battle_run::Tick()) {
      ++r.ticks;
      if (r.ticks % kEvery == 0) r.digests.emplace_back(r.ticks, battle_run::StateDigest());
    }
    if (r.ticks % kEvery != 0) r.digests.emplace_back(r.ticks, battle_run::StateDigest());
    r.result = record->resultCode;
    r.hit = battle_run::SoldiersHit();
    // Left as the player leaves a battle in mid-fight, so that the next starts clean.
    sim_AbortBattle();
    app_SetExitRequest(true);
    sim_EndBattle();
    app_SetExitRequest(false);
    sim_SetLeaveBattleRequest(false);
    return r;
  }
};

TEST_F(GoldenBattles, EachFixedSeedBattlePlaysAsRecorded) {
  const bool recording = std::getenv("QV5_RECORD_GOLDEN") != nullptr;
  const std::filesystem::path path = GoldenFile();
  const std::map<std::string, Record> golden = ReadGolden(path);
  std::vector<std::pair<std::string, Record>> fought;
  for (const GoldenBattle& b : kBattles) {
    fought.emplace_back(b.name, Fight(b));
    const Record& now = fought.back().second;
    ASSERT_GT(now.ticks, kEvery) << b.name << " ended at once";
    EXPECT_GT(now.hit, 0) << "no soldier was hit in battle " << b.name << ": it shows nothing of the fire";
    std::printf("battle %s: %d ticks, result %d, %d soldiers hit\n", b.name, now.ticks, now.result, now.hit);
    if (recording) continue;
    const auto found = golden.find(b.name);
    if (found == golden.end()) {
      ADD_FAILURE() << "battle " << b.name << " has no record in " << path << "; record with QV5_RECORD_GOLDEN=1";
      continue;
    }
    const Record& was = found->second;
    bool parted = false;
    for (size_t i = 0; i < was.digests.size() && i < now.digests.size() && !parted; ++i) {
      if (was.digests[i] == now.digests[i]) continue;
      parted = true;
      ADD_FAILURE() << "battle " << b.name << " parts from its record by tick " << now.digests[i].first
                    << " (recorded tick " << was.digests[i].first << " " << Hex(was.digests[i].second) << ", now "
                    << Hex(now.digests[i].second) << ")";
    }
    if (parted) continue;
    EXPECT_EQ(now.ticks, was.ticks) << "battle " << b.name << " ran a different number of ticks";
    EXPECT_EQ(now.result, was.result) << "battle " << b.name << " ended with another result";
    EXPECT_EQ(now.digests.size(), was.digests.size()) << "battle " << b.name;
  }
  if (recording) {
    WriteGolden(path, fought);
    std::printf("recorded %zu battles in %s\n", fought.size(), path.string().c_str());
  }
}

}  // namespace
