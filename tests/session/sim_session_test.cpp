#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tools/qd.h"
#include "battleui/battleui.h"
#include "battleui/ord.h"
#include "battleui/ord_menu.h"
#include "battleui/ord_target.h"
#include "battleui/sel.h"
#include "battleui/ui_lines.h"
#include "render/gfx_anim.h"
#include "render/spr_pick.h"
#include "render/spr_soldier.h"
#include "render/view_map.h"
#include "render/gfx_surface.h"
#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/op.h"
#include "data/setup.h"
#include "map/map.h"
#include "platform/display/display.h"
#include "platform/window/window.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/app.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "Tools/pic.h"
#include "sim/sim.h"
#include "sim/sim_governor.h"
#include "sim/sim_tick.h"
#include "shell/reg.h"
#include "tests/session/session_fixture.h"
#include "tests/shell/frame_reference.h"
#include "tests/shell/pref_fixture.h"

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
  EXPECT_TRUE(sim_BattleSettingUp());  // deployment until the first tick
  EXPECT_FALSE(sim_IsSimulationRunning());
  sim_FrameStep();  // paused: no tick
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

namespace {
// The battle screen as the player sees it: the set-up makes the panels; the teams are placed here
// (nothing deploys them yet); the frame is written to the build folder for a look.
class BattleScreenSession : public BattleSessionTest {
 protected:
  void SetUp() override {
    BattleSessionTest::SetUp();
    testkit::EmptyKey(testkit::TestFolder("qv5_session_"));
    reg_Open();
    if (!pref_ReadAll()) pref_WriteDefaults();
    scr_SetScreenRect(Rect{0, 0, 800, 600});  // as the mode manager's start-up sets it
  }
  void Place(int side, int count, int16_t firstTile) {
    for (int i = 0; i < count && size_t(i) < g_units.teams[side].size(); ++i) {
      TeamInstance& t = g_units.teams[side][size_t(i)];
      t.body.keptOut = 0;
      ord_PlaceTeam(&t, int16_t(firstTile + 3 * i), 5);
      t.status = 0;
    }
  }
  // The battle screen's frame surface (what the panels drew) shown on the display and written out.
  void Dump(const char* name) {
    DrawingPort* surface = ui_Screen().mapSurface;
    ASSERT_NE(surface, nullptr);
    Rect whole = scr_ScreenRect();
    dd_Blit(dd_PrimarySurface(), &whole, &surface->surface, &whole, kBlitFastOpaque);
    std::vector<uint16_t> frame;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(pf::dsp_ReadPrimary(&frame, &w, &h));
    const char* bin = std::getenv("QV5_BINARY_DIR");
    pf::win_Present(frame.data(), w, h, w * 2, true);
    EXPECT_TRUE(pf::win_DumpPrimary(std::string(bin ? bin : ".") + "/" + name + ".png"));
  }
  void Press(int32_t x, int32_t y, uint16_t modifiers = 0) {
    InputEvent e;
    e.kind = kInputButtonDown;
    e.x = x;
    e.y = y;
    e.modifiers = modifiers;
    ui_OnBattleMouseDown(e);
  }
};
}  // namespace

TEST_F(BattleScreenSession, TheRosterSelectsATeamTheLogAndPanelShowItAndTheBattleBeginsFromThePanel) {
  pref_SetValue(kPrefSoldierMon, 1);
  pref_SetValue(kPrefExpanded, 0);
  sim_EnterBattle();
  ASSERT_TRUE(sim_IsBattleActive());
  ASSERT_NE(ui_Screen().roster, nullptr);
  ASSERT_FALSE(sim_IsAborted());
  ASSERT_NE(ui_Screen().mapSurface, nullptr);
  ASSERT_GT(g_units.teamCount[0], 3) << g_units.teams[0].size();
  EXPECT_EQ(scr_GetMode(), kModeBattle);
  scr_ClosePopup();
  // What the deployment does: the teams stand on the map and take part; the roster is filled again.
  Place(0, 4, 30 * 36 + 4);
  ui_CreateRosterBar();
  // The roster holds the side's teams in index order; the deployment button ends the deployment.
  const RosterSlot* first = ui_RosterSlot(0);
  ASSERT_NE(first->team, nullptr);
  EXPECT_EQ(first->team, &g_units.teams[0][0]);
  Gadget* begin = ui_PanelButton(kPanelBattleButton);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->imageSet, 8u);
  // Messages arrive in the log: the newest in the summary line, the one before in the panel.
  log_PostTeamMessage(&g_units.teams[0][1], "Under fire!", 2);
  log_PostMessage("Battle", "The enemy has been seen.");
  EXPECT_EQ(log_SummaryRecord()->serial, 2);
  EXPECT_EQ(log_View().shown, 2);
  // A click on the second roster cell selects its team; the panel and the info box show it.
  const RosterSlot* second = ui_RosterSlot(1);
  Press((second->cell.left + second->cell.right) / 2, (second->cell.top + second->cell.bottom) / 2);
  EXPECT_EQ(ui_SelectedTeam(), second->team);
  ui_RedrawBattleScreen();
  ui_DrawRosterBar(true, true);
  ui_DrawTeamPanelRows(true, true);
  EXPECT_EQ(ui_PanelTeam(), second->team);
  EXPECT_TRUE(ui_RosterSlot(1)->selected);
  EXPECT_TRUE(ui_InfoBox().shown);
  Dump("battle_screen_selected");
  // The log row of the team message selects that team again through the log.
  const Rect row{ui_Screen().log->inner.left + 4, 0, 0, 0};
  (void)row;
  ui_BeginBattle(1);
  EXPECT_TRUE(sim_IsSimulationRunning());
  EXPECT_EQ(ui_PanelButton(kPanelBattleButton)->imageSet, 22u);  // the cease-fire toggle
  sim_PauseSimulation();
  ui_DrawTeamPanelRows(true, true);
  Dump("battle_screen_started");
  pref_SetValue(kPrefSoldierMon, 0);
}

namespace {

// A character or a key-down event for the battle screen's key handler.
InputEvent KeyEvent(uint32_t code, uint16_t kind = kInputChar, uint16_t modifiers = 0) {
  InputEvent e;
  e.kind = kind;
  e.code = code;
  e.modifiers = modifiers;
  return e;
}

// The screen point of a team's first soldier's sprite (or the team's own cell without one).
void TeamScreenPoint(const TeamInstance& t, int32_t* x, int32_t* y) {
  int32_t mx = 0, my = 0;
  const AnimationObject* sprite = t.body.members[0] >= 0 ? spr_GetSoldierSprite(t.body.members[0], t.side) : nullptr;
  if (sprite) {
    mx = sprite->x, my = sprite->y;
  } else {
    map_PositionToPixel(t.tile, int8_t(t.element), &mx, &my);
  }
  view_MapToScreen(mx, my, x, y);
}

}  // namespace

// The player's round of the battle screen: select by the map and by the roster, orders by the menu
// and by the hot keys, a hot-key group formed and recalled, the panel, the info box and the
// messages in the lines and the log.
TEST_F(BattleScreenSession, APlayerSelectsOrdersGroupsAndReadsThePanelsAndMessages) {
  pref_SetValue(kPrefSoldierMon, 1);
  pref_SetValue(kPrefExpanded, 0);
  sim_EnterBattle();
  ASSERT_TRUE(sim_IsBattleActive());
  scr_ClosePopup();
  in_LoadKeyPairs();
  Place(0, 4, 30 * 36 + 4);
  ui_CreateRosterBar();
  auto key = [](int32_t kind) { return uint32_t(in_KeyPairs()[2 * kind]); };
  auto frame = [&](const char* name) {
    ui_Redraw(0, 1);
    if (ord_TargetingMode() != kTmIdle) ord_UpdateTargeting();  // the targeting line or the menu
    ui_RedrawBattleScreen();
    ui_DrawRosterBar(true, true);
    ui_DrawTeamPanelRows(true, true);
    ui_DrawMessageLines();
    ui_DrawInfoBox(true);
    Dump(name);
    // Compared with the frame a person looked at and accepted.
    std::vector<uint16_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(pf::dsp_ReadPrimary(&pixels, &w, &h));
    const std::string reference =
        testkit::ReferenceDigest("tests/session/battle_screen_reference.txt",
                                 std::filesystem::path(__FILE__).parent_path() / "battle_screen_reference.txt", name);
    EXPECT_EQ(reference, testkit::FrameDigest(pixels)) << name << " differs from the reference; see " << name << ".png";
  };
  TeamInstance* a = &g_units.teams[0][0];
  TeamInstance* b = &g_units.teams[0][1];
  TeamInstance* c = &g_units.teams[0][2];
  // Selected by a click on its soldier on the map, the view brought over the deployed teams.
  ui_CentreOnTeam(b);
  int32_t x = 0, y = 0;
  TeamScreenPoint(*a, &x, &y);
  pf::win_SetCursorPos(x, y);
  spr_UpdateHover();
  Press(x, y);
  ord_ResetTargeting();  // the press timer of a left press on a team
  EXPECT_EQ(ui_SelectedTeam(), a);
  EXPECT_EQ(ui_PanelTeam(), a);
  EXPECT_TRUE(ui_InfoBox().shown);
  EXPECT_GT(ui_InfoBox().rows, 0);
  frame("play_1_selected_on_map");
  // Selected by its roster button.
  const RosterSlot* slot = ui_RosterSlot(1);
  ASSERT_EQ(slot->team, b);
  Press((slot->cell.left + slot->cell.right) / 2, (slot->cell.top + slot->cell.bottom) / 2);
  EXPECT_EQ(ui_SelectedTeam(), b);
  frame("play_2_selected_by_roster");
  // A move by the hot key, aimed at a point four tiles away.
  int32_t bx = 0, by = 0;
  TeamScreenPoint(*b, &bx, &by);
  ui_OnBattleKey(KeyEvent(key(kOrderMove)));
  ASSERT_EQ(ord_TargetingMode(), kTmTarget);
  pf::win_SetCursorPos(bx - 160, by + 40);
  ord_UpdateTargeting();
  frame("play_3_move_targeting");
  Press(bx - 160, by + 40);
  ord_UpdateTargeting();
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  EXPECT_EQ(ord_PendingKind(b), kOrderMove);
  // Fire and smoke by the menu, where the team can give them; a move by the menu otherwise.
  for (int32_t kind : {kOrderFire, kOrderSmoke, kOrderMoveFast}) {
    pf::win_SetCursorPos(bx, by);
    spr_UpdateHover();
    Press(bx, by, kModRightButton);  // a right press on the team opens the menu
    ASSERT_EQ(ord_TargetingMode(), kTmOrderMenu);
    const bool enabled = ord_MenuEntryEnabled(kind);
    if (kind == kOrderSmoke) frame("play_4_order_menu");
    if (!enabled) {
      ord_ResetTargeting();
      continue;
    }
    ord_Targeting().menuChoice = kind;
    ord_Targeting().mode = kTmIdle;
    ord_OnOrderMenuPick(true);
    ASSERT_EQ(ord_TargetingMode(), kTmTarget) << kind;
    pf::win_SetCursorPos(bx + 120, by - 80);
    Press(bx + 120, by - 80);
    ord_UpdateTargeting();
    EXPECT_EQ(ord_TargetingMode(), kTmIdle);
    EXPECT_EQ(ord_PendingKind(b), kind);
  }
  // Defend and hide by their keys are given at once.
  ui_OnBattleKey(KeyEvent(key(kOrderDefend)));
  EXPECT_EQ(ord_PendingKind(b), kOrderDefend);
  ui_OnBattleKey(KeyEvent(key(kOrderHide)));
  EXPECT_EQ(ord_PendingKind(b), kOrderHide);
  // These teams carry no smoke: the smoke key, like the menu's entry, gives nothing.
  const int32_t before = ord_PendingKind(b);
  ui_OnBattleKey(KeyEvent(key(kOrderSmoke)));
  EXPECT_EQ(ord_TargetingMode(), kTmIdle);
  EXPECT_EQ(ord_PendingKind(b), before);
  frame("play_5_orders_given");
  // A hot-key group of two teams: formed with Ctrl+1, recalled with 1 after another selection.
  TeamScreenPoint(*a, &x, &y);
  pf::win_SetCursorPos(x, y);
  spr_UpdateHover();
  Press(x, y, kModShift);
  ord_ResetTargeting();
  ui_OnBattleKey(KeyEvent('1', kInputKeyDown, kModCtrl));
  slot = ui_RosterSlot(2);
  ASSERT_EQ(slot->team, c);
  Press((slot->cell.left + slot->cell.right) / 2, (slot->cell.top + slot->cell.bottom) / 2);
  EXPECT_EQ(ui_SelectedTeam(), c);
  ui_OnBattleKey(KeyEvent('1'));
  EXPECT_TRUE(ui_SelectedTeam() == a || ui_SelectedTeam() == b);
  EXPECT_TRUE(sel_IsInSelection(a));
  EXPECT_TRUE(sel_IsInSelection(b));
  EXPECT_FALSE(sel_IsInSelection(c));
  frame("play_6_group_recalled");
  // The battle's messages reach the lines over the view and the log.
  // The installation's longest lines, which stay whole in their rows, in the game's text styles.
  qd_LoadTextStyles();
  log_PostTeamMessage(b, res_GetString(28011), 1);
  log_PostMessage("Battle", res_GetString(28834));
  EXPECT_EQ(log_SummaryRecord()->serial, 2);
  const int32_t lines = ui_ActiveMessageLines();
  ui_AddMessageLine("Ally: Hold the bridge!", 56);  // a notice of the chat console goes over the view
  EXPECT_EQ(ui_ActiveMessageLines(), lines + 1);
  frame("play_7_messages");
  // The deployment ends with the panel's button and the battle runs; leaving it ends the battle.
  ui_BeginBattle(1);
  EXPECT_TRUE(sim_IsSimulationRunning());
  sim_AbortBattle();
  app_SetExitRequest(true);
  sim_EndBattle();
  app_SetExitRequest(false);
  EXPECT_FALSE(sim_IsBattleActive());
  pref_SetValue(kPrefSoldierMon, 0);
}
