#include <gtest/gtest.h>
#include <unistd.h>

#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/op.h"
#include "data/setup.h"
#include "map/map.h"
#include "platform/display/display.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "sim/sim_tick.h"
#include "tests/sim/sim_fixture.h"

namespace {
class BattleSessionTest : public BattleGameFixture {
 protected:
  void SetUp() override {
    BattleGameFixture::SetUp();
    // The battle set-up opens the installation's archives and battle view.
    ASSERT_TRUE(sample::EnterGameFolder());
    // The battle's panels and order menu are drawn on surfaces of the display.
    dd_Shutdown();
    pf::dsp_Register();
    pf::dsp_SetModes({{800, 600, 16, 60}});
    pf::dsp_SetFormat565(true);
    ASSERT_TRUE(dd_Init());
    // A real single battle on its sample map, as the battle set-up begins it.
    ASSERT_TRUE(sample::LoadSampleBattle(record));
    for (uint8_t side = 0; side < 2; ++side) g_units.soldiers[side].clear();
  }
  void TearDown() override {
    map_FreeBlockInfo();
    map_FreeMap();
  }
};
}  // namespace

TEST_F(BattleSessionTest, RunFlagsAreSavedPausedAndRestored) {
  sim_RunSimulation();
  EXPECT_TRUE(sim_IsSimulationRunning());
  EXPECT_FALSE(sim_IsSingleStep());
  RunFlags saved;
  sim_SaveRunFlags(&saved);
  sim_PauseSimulation();
  EXPECT_FALSE(sim_IsSimulationRunning());
  sim_RestoreRunFlags(RunFlags{0, 1});
  EXPECT_TRUE(sim_IsSingleStep());
  sim_RestoreRunFlags(saved);
  EXPECT_TRUE(sim_IsSimulationRunning());
  EXPECT_FALSE(sim_IsSingleStep());
  sim_PauseSimulation();
}

TEST_F(BattleSessionTest, ProposalOfTheOtherSideIsKeptUntilWithdrawn) {
  // Side 1 (the computer's side, which refuses) proposes: kind 1, since side 0 has not asked.
  sim_ToggleCeaseFire(1);
  EXPECT_EQ(record->ceaseFire[1], 1);
  EXPECT_EQ(record->ceaseFire[0], 0);
  const CeaseFireProposal* p = sim_CeaseFireProposal();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->side, 1);
  EXPECT_EQ(p->sound, 81);
  EXPECT_EQ(p->sideText, 19405);
  EXPECT_EQ(p->proposalText, 19408);
  EXPECT_FALSE(sim_LeaveBattleRequested());
  // A second proposal does not replace the waiting one.
  sim_ShowCeaseFireMessage(1, 2);
  EXPECT_EQ(sim_CeaseFireProposal()->proposalText, 19408);
  sim_ToggleCeaseFire(1);  // withdrawn
  EXPECT_EQ(record->ceaseFire[1], 0);
  EXPECT_EQ(sim_CeaseFireProposal(), nullptr);
}

TEST_F(BattleSessionTest, LocalSidesProposalIsNeverStored) {
  setup->network = 1;
  sim_ToggleCeaseFire(0);
  EXPECT_EQ(record->ceaseFire[0], 1);
  EXPECT_EQ(sim_CeaseFireProposal(), nullptr);
  sim_ShowCeaseFireMessage(0, 2);
  sim_ShowCeaseFireMessage(1, 7);  // unknown kinds do nothing
  EXPECT_EQ(sim_CeaseFireProposal(), nullptr);
}

TEST_F(BattleSessionTest, BothRequestsEndTheBattleWithACeaseFire) {
  setup->network = 1;  // no computer commander answers
  sim_ToggleCeaseFire(0);
  EXPECT_FALSE(sim_LeaveBattleRequested());
  sim_ToggleCeaseFire(1);
  EXPECT_TRUE(sim_LeaveBattleRequested());
  EXPECT_FALSE(sim_IsAborted());
  EXPECT_EQ(record->resultCode, kResultCeaseFire);
}

TEST_F(BattleSessionTest, SurrenderDuringATickIsCarriedOutAfterItOnce) {
  sim_TickState().tickRunning = 1;
  sim_Surrender(1);
  EXPECT_FALSE(sim_LeaveBattleRequested());
  EXPECT_EQ(record->resultCode, kResultRunning);
  sim_TickState().tickRunning = 0;
  sim_ProcessDeferredRequests();
  EXPECT_TRUE(sim_LeaveBattleRequested());
  EXPECT_FALSE(sim_IsAborted());
  EXPECT_EQ(record->resultCode, kResultSide1Surrendered);
  EXPECT_EQ(record->ceaseFire[0], 1);
  EXPECT_EQ(record->ceaseFire[1], 1);
  // Once the battle is being left with a result, nothing more is carried out.
  sim_TickState().tickRunning = 1;
  sim_Surrender(0);
  sim_TickState().tickRunning = 0;
  sim_ProcessDeferredRequests();
  EXPECT_EQ(record->resultCode, kResultSide1Surrendered);
}

TEST_F(BattleSessionTest, DeferredToggleWaitsForTheTick) {
  setup->network = 1;
  sim_TickState().tickRunning = 1;
  sim_ToggleCeaseFire(0);
  EXPECT_EQ(record->ceaseFire[0], 0);
  sim_TickState().tickRunning = 0;
  sim_ProcessDeferredRequests();
  EXPECT_EQ(record->ceaseFire[0], 1);
  sim_ProcessDeferredRequests();
  EXPECT_EQ(record->ceaseFire[0], 1);  // carried out once, not toggled back
}

TEST_F(BattleSessionTest, AbortLeavesWithoutResult) {
  sim_AbortBattle();
  EXPECT_TRUE(sim_LeaveBattleRequested());
  EXPECT_TRUE(sim_IsAborted());
  // The main loop takes back the leave request after the tear-down; the abort stays for it.
  sim_SetLeaveBattleRequest(false);
  EXPECT_FALSE(sim_LeaveBattleRequested());
  EXPECT_TRUE(sim_IsAborted());
}

TEST_F(BattleSessionTest, SetUpClearsTheRequestsAndALostLinkAbandonsTheBattle) {
  sim_AbortBattle();
  sim_SetUpBattle();
  ASSERT_TRUE(sim_IsBattleActive());
  EXPECT_FALSE(sim_LeaveBattleRequested());
  EXPECT_FALSE(sim_IsAborted());
  EXPECT_EQ(sim_TickStep(), 1);
  EXPECT_EQ(record->resultCode, kResultRunning);
  EXPECT_TRUE(sim_BattleSettingUp());    // deployment until the first tick
  EXPECT_FALSE(sim_IsSimulationRunning());
  sim_FrameStep();                       // paused: no tick
  EXPECT_EQ(sim_BattleClock(), 0);
  sim_SetNetworkDropped(true);
  sim_FrameStep();
  EXPECT_FALSE(sim_IsNetworkDropped());
  EXPECT_TRUE(sim_LeaveBattleRequested());
  EXPECT_TRUE(sim_IsAborted());
}

TEST_F(BattleSessionTest, RunningFrameStepTicksOnceTheGovernorSaysSo) {
  g_units.soldiers[0].assign(1, SoldierInstance{});  // a slice of one: the first tick opens the battle
  sim_SetUpBattle();
  sim_RunSimulation();
  // A long tick length, so that a slow first tick (the whole sample battle thinks) cannot reach the
  // next due time before the second frame step.
  BattleSpeedGovernor* governor = sim_Governor();
  ASSERT_NE(governor, nullptr);
  governor->targetTickMs = 60000;
  sim_FrameStep();
  EXPECT_EQ(sim_BattleClock(), 1);
  EXPECT_FALSE(sim_BattleSettingUp());
  // The next tick is due only a tick length after this one began.
  EXPECT_EQ(governor->dueMs, governor->tickStartMs + governor->targetTickMs);
  sim_FrameStep();
  EXPECT_EQ(sim_BattleClock(), 1);
  sim_PauseSimulation();
}

TEST_F(BattleSessionTest, LinkLossWithoutABattleOnlyClearsTheFlag) {
  sim_SetNetworkDropped(true);
  sim_FrameStep();
  EXPECT_FALSE(sim_IsNetworkDropped());
  EXPECT_FALSE(sim_LeaveBattleRequested());
}
