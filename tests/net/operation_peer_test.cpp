// Two copies of the game on two simulated hosts of the loopback network play an operation through
// the program's own screens, turn after turn, to its end; and the first battle of the campaign's
// second operation. Every battle's units agree after every tick on both sides, both hold the same
// result, and at each turn's start both hold the same game, compared field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/roster_types.h"
#include "tests/lanbridge/lan_fixture.h"
#include "tests/net/peer_env.h"

namespace {
namespace fs = std::filesystem;
using peerenv::Lines;

struct Played {
  int hostCode = -1, guestCode = -1;
  std::string host, guest;  // the reports
  fs::path dir;
};

// Both copies play the operation file of the kind, the host in side 0; battles > 0 stops after
// that many battles.
Played Play(const std::string& tag, const std::string& operation, int kind, int battles) {
  Played p;
  p.dir = lantest::MakeTempDir(tag);
  const std::string peer = (fs::current_path() / "tests/net/net_peer").string();
  std::vector<std::string> env[2];
  const char* who[2] = {"host", "guest"};
  for (int i = 0; i < 2; ++i) {
    env[i] = peerenv::InstalledPeerEnv(p.dir, who[i]);
    fs::create_directories(p.dir / who[i] / "turns");
    env[i].push_back("QV5_PEER_TURNS=" + (p.dir / who[i] / "turns").string());
    env[i].push_back("QV5_PEER_OPERATION=" + operation);
    env[i].push_back("QV5_PEER_KIND=" + std::to_string(kind));
    if (battles > 0) env[i].push_back("QV5_PEER_BATTLES=" + std::to_string(battles));
  }
  lantest::Program host({peer, "hostop", "Anna"}, 242, (p.dir / "host.out").string(), env[0]);
  lantest::Program guest({peer, "joinop", "Bert"}, 243, (p.dir / "guest.out").string(), env[1]);
  p.guestCode = guest.Wait(200000);
  p.hostCode = host.Wait(30000);
  p.host = host.Output();
  p.guest = guest.Output();
  return p;
}

// The report's tick lines, battle by battle.
std::vector<std::vector<std::string>> TicksByBattle(const std::string& report) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : Lines(report, "")) {
    if (line.rfind("BATTLE ", 0) == 0) out.emplace_back();
    if (line.rfind("TICK ", 0) == 0 && !out.empty()) out.back().push_back(line);
  }
  return out;
}

std::unique_ptr<GameRecord, void (*)(GameRecord*)> ReadSave(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::unique_ptr<GameRecord, void (*)(GameRecord*)> record(new GameRecord, [](GameRecord* r) {
    game_FreeRecord(*r);
    delete r;
  });
  game_InitRecord(*record);
  le::Reader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (bytes.empty() || !game_ReadRecord(*record, reader)) record.reset();
  return record;
}

// The fields of the two games that differ, by name. The side each copy plays is its own; so is
// the path the game was read from.
std::vector<std::string> DifferingFields(const GameRecord& a, const GameRecord& b) {
  std::vector<std::string> differ;
  auto check = [&](bool same, const std::string& name) {
    if (!same) differ.push_back(name);
  };
  check(a.op == b.op, "operation");
  GameSettings sa = a.settings, sb = b.settings;
  sa.localSide = sb.localSide = 0;
  uint8_t ea[kGameSettingsSize], eb[kGameSettingsSize];
  game_EncodeSettings(sa, ea);
  game_EncodeSettings(sb, eb);
  for (size_t i = 0; i < kGameSettingsSize; ++i)
    if (ea[i] != eb[i]) {
      differ.push_back("settings byte " + std::to_string(i));
      break;
    }
  check(a.version == b.version, "version");
  for (int s = 0; s < 2; ++s) {
    check(a.battleScore[s] == b.battleScore[s], "battle score of side " + std::to_string(s));
    check(a.operationScore[s] == b.operationScore[s], "operation score of side " + std::to_string(s));
  }
  for (int m = 0; m < kMapSlots; ++m) {
    const std::string map = " of map " + std::to_string(m);
    check(a.logCount[m] == b.logCount[m], "battle log count" + map);
    for (int k = 0; k < std::max<int>(std::min(a.logCount[m], b.logCount[m]), 0); ++k) {
      const BattleLogEntry &x = a.logs[m][k], &y = b.logs[m][k];
      check(x.tile == y.tile && x.element == y.element && x.kindBits == y.kindBits && x.vehicleType == y.vehicleType &&
                x.facingOrValue == y.facingOrValue && x.value == y.value,
            "battle log entry " + std::to_string(k) + map);
    }
    check(bool(a.owners[m]) == bool(b.owners[m]) && (!a.owners[m] || *a.owners[m] == *b.owners[m]),
          "location owners" + map);
    check(std::memcmp(a.grids[m], b.grids[m], kGridBytes) == 0, "control grid" + map);
  }
  check(a.groups.size() == b.groups.size(), "battle group count");
  for (size_t i = 0; i < std::min(a.groups.size(), b.groups.size()); ++i) {
    const BattleGroup &x = *a.groups[i], &y = *b.groups[i];
    const std::string group = "battle group " + std::to_string(i) + " ";
    check(x.side == y.side && x.index == y.index && x.typeRow == y.typeRow, group + "identity");
    if (!(x.roster == y.roster)) {
      std::vector<uint8_t> rx(kRosterSize), ry(kRosterSize);
      roster_Encode(x.roster, rx.data());
      roster_Encode(y.roster, ry.data());
      size_t at = 0;
      while (at < kRosterSize && rx[at] == ry[at]) ++at;
      differ.push_back(group + "roster byte " + std::to_string(at));
    }
    check(x.forcePool == y.forcePool, group + "force pool");
    check(x.supplyLevel == y.supplyLevel,
          group + "supply level " + std::to_string(x.supplyLevel) + " " + std::to_string(y.supplyLevel));
    check(x.readiness == y.readiness,
          group + "readiness " + std::to_string(x.readiness) + " " + std::to_string(y.readiness));
    check(x.day == y.day, group + "day");
    check(x.defending == y.defending, group + "defending");
    check(x.needsRequisition == y.needsRequisition, group + "requisition");
    check(x.screenAllowance == y.screenAllowance, group + "screen allowance");
  }
  check(a.pools.size() == b.pools.size(), "force pool count");
  for (size_t i = 0; i < std::min(a.pools.size(), b.pools.size()); ++i)
    check(*a.pools[i] == *b.pools[i], "force pool " + std::to_string(i));
  check(a.selectedGroup[0] == b.selectedGroup[0] && a.selectedGroup[1] == b.selectedGroup[1], "selected groups");
  check(a.weather == b.weather, "weather");
  check(a.resultCode == b.resultCode, "result code");
  check(std::memcmp(a.ceaseFire, b.ceaseFire, 2) == 0, "cease-fire requests");
  check(std::memcmp(a.battleOpen, b.battleOpen, 2) == 0, "battle open flags");
  check(a.spareBattle == b.spareBattle, "spare battle byte");
  check(a.outcome == b.outcome, "outcome");
  check(a.campaign == b.campaign, "campaign flag");
  return differ;
}

// Both copies wrote the same turns, and at each turn's start held the same game and the same
// strategic map.
void ExpectSameTurns(const Played& p, size_t atLeast) {
  const std::vector<std::string> hostTurns = Lines(p.host, "TURN "), guestTurns = Lines(p.guest, "TURN ");
  ASSERT_GE(hostTurns.size(), atLeast) << p.host;
  EXPECT_EQ(guestTurns, hostTurns) << p.guest;
  EXPECT_EQ(Lines(p.guest, "SECTOR "), Lines(p.host, "SECTOR ")) << "the strategic maps part";
  for (size_t t = 0; t < std::min(hostTurns.size(), guestTurns.size()); ++t) {
    SCOPED_TRACE("turn " + std::to_string(t));
    const std::string name = "turn-" + std::to_string(t) + ".sav";
    auto a = ReadSave(p.dir / "host" / "turns" / name), b = ReadSave(p.dir / "guest" / "turns" / name);
    ASSERT_TRUE(a && b) << name;
    EXPECT_EQ(DifferingFields(*a, *b), std::vector<std::string>{});
    EXPECT_EQ(a->settings.localSide, 0);
    EXPECT_EQ(b->settings.localSide, 1);
  }
}

// Every battle's units agree after every tick, and each battle ended the same on both sides.
void ExpectSameBattles(const Played& p, size_t atLeast) {
  const auto hostTicks = TicksByBattle(p.host), guestTicks = TicksByBattle(p.guest);
  ASSERT_GE(hostTicks.size(), atLeast) << p.host;
  ASSERT_EQ(guestTicks.size(), hostTicks.size()) << p.guest;
  for (size_t b = 0; b < hostTicks.size(); ++b) {
    SCOPED_TRACE("battle " + std::to_string(b + 1));
    ASSERT_GE(hostTicks[b].size(), 100u);
    ASSERT_EQ(guestTicks[b].size(), hostTicks[b].size());
    for (size_t i = 0; i < hostTicks[b].size(); ++i)
      ASSERT_EQ(guestTicks[b][i], hostTicks[b][i]) << "the copies part here";
  }
  EXPECT_EQ(Lines(p.guest, "RESULT "), Lines(p.host, "RESULT "));
}

TEST(NetOperation, TwoCopiesPlayAnOperationTurnAfterTurnToItsEndAndAgreeThroughout) {
  const Played p = Play("netop", "RiverLine", 2, 0);
  ASSERT_EQ(p.guestCode, 0) << p.guest << "\n---- host ----\n" << p.host;
  ASSERT_EQ(p.hostCode, 0) << p.host;
  // The host's group went onto the enemy's sector; battles were fought and the operation ended on
  // both sides, which went back to the network screen.
  EXPECT_EQ(Lines(p.host, "ORDER ").size(), 1u) << p.host;
  EXPECT_NE(p.host.find("END\n"), std::string::npos) << p.host;
  EXPECT_NE(p.guest.find("END\n"), std::string::npos) << p.guest;
  ExpectSameBattles(p, 1);
  ExpectSameTurns(p, 2);
  // Each side passed through the same screens in the same order.
  EXPECT_EQ(Lines(p.guest, "MODE "), Lines(p.host, "MODE "));
}

TEST(NetOperation, TwoCopiesFightTheFirstBattleOfTheCampaignsSecondOperation) {
  const Played p = Play("netcamp", "TwinBridges", 3, 1);
  ASSERT_EQ(p.guestCode, 0) << p.guest << "\n---- host ----\n" << p.host;
  ASSERT_EQ(p.hostCode, 0) << p.host;
  EXPECT_NE(p.guest.find("BATTLES DONE\n"), std::string::npos) << p.guest;
  ExpectSameBattles(p, 1);
  ExpectSameTurns(p, 1);
}

}  // namespace
