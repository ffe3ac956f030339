// Fixed-seed battles of each sample size fought headless under the computer's orders: the losses come
// mostly from the fire of shooters, not from blasts that nobody fired, no secondary blast is still
// waiting long after the last shot, and no team is sent to the map's corner tile (0, 0), where
// nothing of these battles lies.
#include <vector>

#include "ai/ai_cmd.h"
#include "data/instance.h"
#include "shell/app.h"
#include "sim/fire.h"
#include "sim/team_order.h"
#include "sim/team_state.h"
#include "tests/session/battle_run.h"
#include "tests/session/full_rosters.h"
#include "tests/session/session_fixture.h"

namespace {

struct BattleSize {
  const char* name;
  int slot;    // map slot of the index: 0 the 9 x 9 map, 1 the 36 x 36 one, 2 the 98 x 98 one
  bool full;   // both sides' rosters filled to fifteen teams
  int ticks;   // the ticks fought
  bool fight;  // the sides meet and trade fire within them (the largest map's only skirmish)
};

class BattleLossesTest : public BattleSessionTest, public ::testing::WithParamInterface<BattleSize> {};

int PendingBlasts() {
  int n = 0;
  for (int i = 0; i < kDelayedBlasts; ++i) n += fire_DelayedBlast(i).weaponType != -1;
  return n;
}

// Whether a secondary blast goes off in the tick that moves the clock to `clock`.
bool BlastDue(int32_t clock) {
  for (int i = 0; i < kDelayedBlasts; ++i)
    if (fire_DelayedBlast(i).weaponType != -1 && fire_DelayedBlast(i).time <= clock) return true;
  return false;
}

int Losses() {
  int n = 0;
  for (int side = 0; side < 2; ++side)
    for (const SoldierInstance& s : g_units.soldiers[side]) n += s.health >= kIncapacitated;
  return n;
}

bool AtCorner(const MapLocation* l) { return l && l->tileIndex == 0; }

// The first tick at which a team on the map has an order, a waypoint or an AI goal on tile 0, or a
// computer group has its target or stage there; or 0.
int CornerOrder(int clock) {
  for (int side = 0; side < 2; ++side)
    for (const TeamInstance& t : g_units.teams[side]) {
      if (t.status > 1 || t.tile < 0) continue;
      bool corner = false;
      for (const TeamOrder* o : {&t.newOrder, &t.executingOrder, &t.currentOrder})
        corner |= o->code != kOrderNone && o->tile == 0;
      for (int w = 1; w <= t.waypointCount && w < kTeamWaypoints; ++w) corner |= t.waypoints[w].tile == 0;
      if (const AiTeam* a = t.ai) {
        if (a->orderGoal) corner |= AtCorner(a->orderGoal->location);
        for (const Goal* g = a->steps; g; g = g->next) corner |= AtCorner(g->location);
      }
      if (corner) return clock;
    }
  for (int side = 0; side < 2; ++side)
    for (const CommanderGroup& g : ai_Commander().groups[side])
      if (AtCorner(g.missionTarget.get()) || AtCorner(g.stageLocation.get())) return clock;
  return 0;
}

TEST_P(BattleLossesTest, ShootersCauseMostLossesNoBlastOutlastsTheShootingNoOrderLeadsToTheCorner) {
  const BattleSize& size = GetParam();
  // Sudden death with its warning and the morale end, where the battle reads them: the first two
  // from the game record's settings (taken from the set-up when the game started), the morale end
  // from the set-up.
  for (uint8_t* rules : {setup->ruleFlags, record->settings.ruleFlags})
    rules[kRuleEndSDeath] = rules[kRuleEndSDWarn] = rules[kRuleEndMorale] = 1;
  rnd_SetSeed(12345);
  rnd_SeedRuntime(12345u);
  if (size.full) FillRosters(*record);
  for (int i = 0; i < kMapSlots; ++i) record->op.mapState[i] = 255;
  record->op.mapState[size.slot] = 2;
  sim_SetUpBattle();
  ASSERT_TRUE(sim_IsBattleActive());
  battle_run::Begin();
  std::vector<int16_t> clips(g_units.weapons.size());
  int lastShot = 0, lastPending = 0, shots = 0, corner = 0, blastLosses = 0;
  for (int n = 0; n < size.ticks; ++n) {
    for (size_t w = 0; w < g_units.weapons.size(); ++w) clips[w] = g_units.weapons[w].ammoInClip;
    const bool blast = BlastDue(sim_BattleClock() + 1);
    const int before = Losses();
    const bool going = battle_run::Tick();
    if (blast) blastLosses += Losses() - before;
    for (size_t w = 0; w < g_units.weapons.size() && w < clips.size(); ++w)
      if (g_units.weapons[w].ammoInClip < clips[w]) lastShot = sim_BattleClock(), ++shots;
    if (PendingBlasts() > 0) lastPending = sim_BattleClock();
    if (!corner) corner = CornerOrder(sim_BattleClock());
    if (!going) break;
  }
  int losses = 0, credited = 0;
  for (int side = 0; side < 2; ++side)
    for (const SoldierInstance& s : g_units.soldiers[side]) {
      losses += s.health >= kIncapacitated;
      credited += s.tallies[3] + s.tallies[4];
    }
  EXPECT_GT(shots, 0);
  EXPECT_GT(losses, 0);
  EXPECT_LT(2 * blastLosses, losses) << blastLosses << " of " << losses << " losses in ticks with secondary blasts";
  // Each loss a shooter caused is credited to him and once more to him or a member of his crew.
  if (size.fight) {
    EXPECT_GT(credited, losses) << losses << " losses";
  }
  EXPECT_EQ(corner, 0) << "a team was sent to tile (0, 0) at tick " << corner;
  EXPECT_LE(lastPending, lastShot + 200) << "a secondary blast waited at tick " << lastPending;
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, BattleLossesTest,
                         ::testing::Values(BattleSize{"Tiny", 0, false, 3000, true},
                                           BattleSize{"Village", 1, false, 18000, true},
                                           BattleSize{"Largest", 2, true, 18000, false}),
                         [](const ::testing::TestParamInfo<BattleSize>& i) { return std::string(i.param.name); });

}  // namespace
