// The screens around the battles over the sample installation: the battle group screen, the soldier
// screens, the debriefing, the strategic screen and the scenario editor, reached from the command
// screen as the player reaches them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>
#include <filesystem>
#include <string>

#include "command_fixture.h"
#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/instance.h"
#include "data/op.h"
#include "data/strat.h"
#include "net/net.h"
#include "platform/headless/headless.h"
#include "screens/bgroup_scr.h"
#include "screens/bmmain.h"
#include "screens/command.h"
#include "screens/debrief.h"
#include "screens/soldier_scr.h"
#include "screens/strat_scr.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/res.h"

namespace {

using screenstest::MenuScreens;

// Battle group screen gadgets.
enum : int32_t {
  kBegin = 17,
  kBack = 18,
  kRename = 19,
  kSoldiers = 20,
  kRefit = 36,
  kReset = 38,
  kSwitch = 42,
  kRequisition = 44
};

class CampaignScreens : public MenuScreens {
 protected:
  void SetUp() override {
    MenuScreens::SetUp();
    ASSERT_EQ(db_LoadGameData(), 1);
    ASSERT_TRUE(bg_LoadBattleGroupTypes());
    ASSERT_TRUE(fp_LoadForcePoolTypes());
    ASSERT_TRUE(db_ReadMapIndex());
    game_Setup()->localSide = 0;
    game_Setup()->network = 0;
  }
  void TearDown() override {
    strat_FreeOperationManager();
    db_FreeUnitTables();
    MenuScreens::TearDown();
  }
  // The command screen's choice of the upper list (6 battles, 7 operations, 8 campaigns), started.
  void Start(int32_t kind, const char* name = nullptr) {
    scr_SetMode(kModeCommand);
    CommandScreen* command = cmd_Instance();
    ASSERT_NE(command, nullptr);
    command->Command(kind, 0);
    if (name) pf::hl_LoadScriptText(std::string("answer text ") + name + "\nanswer ok\n");
    command->Command(1, 0);
  }
  static InputEvent Press(int32_t x, int32_t y) {
    InputEvent e;
    e.kind = kInputButtonDown;
    const Rect& menu = scr_MenuRect();
    e.x = x + menu.left;
    e.y = y + menu.top;
    return e;
  }
  static BattleGroup* Shown() { return strat_Group(bgs_View().group[bgs_View().displayedSide]); }
  static int32_t Teams(const BattleGroup& g) {
    int32_t n = 0;
    for (int32_t t = 0; t < g.roster.teamCount; ++t) n += g.roster.teams[t].body.teamType != -1;
    return n;
  }
  static ForcePool* PoolOf(const BattleGroup& g) { return bg_Pool(g, *game_Current()); }
  std::filesystem::path SavePath(const char* name) {
    return std::filesystem::path(screenstest::GameDir()) / "Games" / "Save" / name;
  }
};

TEST_P(CampaignScreens, SingleBattleGroupsAreShapedFromThePoolAndResetToTheVisitsStart) {
  Start(6);
  ASSERT_EQ(scr_GetMode(), kModeBattleGroupEdit);
  BattleGroupScreen* screen = bgs_Instance();
  ASSERT_NE(screen, nullptr);
  BattleGroupView& v = bgs_View();
  EXPECT_EQ(v.displayedSide, 0);
  BattleGroup* own = Shown();
  ASSERT_NE(own, nullptr);
  const int32_t teams = Teams(*own);
  ASSERT_GT(teams, 0);
  EXPECT_GE(v.selectedTeam[0], 0) << "the team at the first occupied position is selected";
  EXPECT_TRUE(bgs_GadgetEnabled(kBegin));
  EXPECT_TRUE(bgs_GadgetEnabled(kRename));
  EXPECT_FALSE(bgs_GadgetShown(kRefit)) << "no refit in a single battle";
  EXPECT_EQ(bgs_GadgetImageSet(kRequisition), 16) << "with a team selected the button returns it";

  // Requisition from the first pool slot that has stock: one team more, one less in the pool.
  ForcePool* pool = PoolOf(*own);
  ASSERT_NE(pool, nullptr);
  int32_t slot = -1;
  for (int32_t k = 0; k < kPoolSlots && slot < 0; ++k)
    if (pool->slots[k].teamType != -1 && pool->slots[k].count > 0) slot = k;
  ASSERT_GE(slot, 0);
  const int32_t count = pool->slots[slot].count;
  screen->Click(Press(60, 80 + 15 * slot + 5));
  EXPECT_EQ(v.selectedPoolSlot[0], slot);
  EXPECT_EQ(v.selectedTeam[0], -1);
  EXPECT_EQ(bgs_GadgetImageSet(kRequisition), 7);
  ASSERT_TRUE(bgs_GadgetEnabled(kRequisition));
  screen->Command(kRequisition, 0);
  EXPECT_EQ(Teams(*own), teams + 1);
  EXPECT_EQ(pool->slots[slot].count, count - 1);
  EXPECT_EQ(v.selectedPoolSlot[0], slot) << "the pool slot stays selected";

  // Reset gives the group and the pool back as the visit found them.
  screen->Command(kReset, 0);
  EXPECT_EQ(Teams(*own), teams);
  EXPECT_EQ(pool->slots[slot].count, count);

  // Switching shows the other side's group; returning every team of it empties it and disables Begin.
  screen->Command(kSwitch, 0);
  EXPECT_EQ(v.displayedSide, 1);
  BattleGroup* other = Shown();
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, own);
  for (int32_t guard = 0; Teams(*other) > 0 && guard < 20; ++guard) {
    ASSERT_GE(v.selectedTeam[1], 0);
    screen->Command(kRequisition, 0);
  }
  EXPECT_EQ(Teams(*other), 0);
  EXPECT_EQ(v.selectedTeam[1], -1) << "the last team returned leaves no selection";
  EXPECT_FALSE(bgs_GadgetEnabled(kRename));
  EXPECT_FALSE(bgs_GadgetEnabled(kSoldiers));
  EXPECT_FALSE(bgs_GadgetEnabled(kBegin));
  EXPECT_FALSE(bgs_GadgetEnabled(kSwitch));

  // The soldier screen of an empty group shows an empty page and comes back.
  screen->Command(kSoldiers, 0);
  EXPECT_EQ(scr_GetMode(), kModeBattleGroupEdit) << "no team selected: no soldier screen";
  screen->Command(kBack, 0);
  EXPECT_EQ(scr_GetMode(), kModeCommand);
}

TEST_P(CampaignScreens, SoldierScreenStepsThroughEveryTeamAndKeepsTheGroupScreensSelection) {
  Start(6);
  ASSERT_EQ(scr_GetMode(), kModeBattleGroupEdit);
  BattleGroup* own = Shown();
  ASSERT_NE(own, nullptr);
  bgs_Instance()->Command(kSoldiers, 0);
  ASSERT_EQ(scr_GetMode(), kModeSoldier);
  SoldierView& v = solscr_View(0);
  ASSERT_EQ(strat_Group(v.group), own);
  auto* screen = static_cast<SoldierScreenBase*>(scr_CurrentScreen());
  // Next team visits every team once and wraps to the first; each page lists the team's members.
  const int16_t first = v.team;
  int32_t visited = 0, members = 0;
  do {
    const RosterTeam& t = own->roster.teams[v.team];
    int32_t n = 0;
    for (int16_t m : t.body.members) n += m >= 0;
    int32_t rows = 0;
    for (int16_t r : v.rows) rows += r >= 0;
    EXPECT_EQ(rows, std::min(n, kSoldierRows)) << v.team;
    members += rows;
    EXPECT_EQ(bgs_View().selectedTeam[0], v.team) << "the team shown becomes the group screen's selection";
    screen->Command(201, 0);
    ASSERT_LT(++visited, 20);
  } while (v.team != first);
  EXPECT_EQ(visited, Teams(*own));
  EXPECT_GT(members, 0);
  screen->Command(202, 0);
  EXPECT_NE(v.team, first) << "previous team from the first wraps to the last";
  screen->Command(22, 0);
  EXPECT_EQ(scr_GetMode(), kModeBattleGroupEdit);
  EXPECT_EQ(bgs_View().displayedSide, 0) << "back from the soldiers keeps the side";
  EXPECT_EQ(bgs_View().selectedTeam[0], v.team) << "and the team chosen there";
}

// After a battle: the own group's teams page by page, each page's rows the team's members in slot
// order (seven at most); the other side's group, emptied of its teams, shows an empty page however
// the teams are stepped.
TEST_P(CampaignScreens, SoldierResultsStepEveryMemberAndAGroupWithoutTeamsShowsAnEmptyPage) {
  Start(6);
  ASSERT_EQ(scr_GetMode(), kModeBattleGroupEdit);
  BattleGroup* own = Shown();
  ASSERT_NE(own, nullptr);
  bgs_Instance()->Command(kSwitch, 0);
  BattleGroup* other = Shown();
  ASSERT_NE(other, own);
  for (int32_t guard = 0; Teams(*other) > 0 && guard < 20; ++guard) bgs_Instance()->Command(kRequisition, 0);
  ASSERT_EQ(Teams(*other), 0);
  bgs_Instance()->Command(kSwitch, 0);
  scr_SetMode(kModeDebrief);
  ASSERT_EQ(scr_GetMode(), kModeDebrief);
  scr_CurrentScreen()->Command(1, 0);
  ASSERT_EQ(scr_GetMode(), kModeSoldier2);
  auto* screen = static_cast<SoldierScreenBase*>(scr_CurrentScreen());
  SoldierView& v = solscr_View(1);
  ASSERT_EQ(strat_Group(v.group), own);
  ASSERT_GE(v.team, 0);
  const int16_t first = v.team;
  int32_t visited = 0;
  do {
    std::vector<int16_t> want;
    for (int16_t m : own->roster.teams[v.team].body.members)
      if (m >= 0 && want.size() < size_t(kSoldierRows)) want.push_back(m);
    std::vector<int16_t> rows(v.rows, v.rows + kSoldierRows);
    want.resize(kSoldierRows, -1);
    EXPECT_EQ(rows, want) << "team " << v.team;
    screen->Command(201, 0);
    ASSERT_LT(++visited, 20);
  } while (v.team != first);
  EXPECT_EQ(visited, Teams(*own));
  screen->Command(203, 0);
  EXPECT_EQ(strat_Group(v.group), other) << "the other side's group";
  for (int32_t step : {201, 202, 201}) {
    EXPECT_EQ(v.team, -1);
    for (int16_t r : v.rows) EXPECT_EQ(r, -1);
    screen->Command(step, 0);
  }
  EXPECT_EQ(v.team, -1);
  screen->Command(203, 0);
  EXPECT_EQ(strat_Group(v.group), own);
  EXPECT_GE(v.team, 0) << "back on the own group, a team again";
  screen->Command(22, 0);
  EXPECT_EQ(scr_GetMode(), kModeDebrief);
}

TEST(SoldierRows, BarLevelsTalliesAndStateTexts) {
  struct Bar {
    int32_t value, level;
  };
  for (const Bar& b : {Bar{0, 0}, Bar{113, 0}, Bar{114, 1}, Bar{161, 1}, Bar{255, 4}, Bar{256, 5}, Bar{397, 8},
                       Bar{398, 9}, Bar{511, 9}})
    EXPECT_EQ(solscr_BarLevel(b.value), b.level) << b.value;
  struct Tally {
    int32_t halves;
    const char* text;
  };
  for (const Tally& t : {Tally{1, "0.5"}, Tally{2, "1"}, Tally{3, "1.5"}, Tally{-1, "-0.5"}, Tally{-4, "-2"}}) {
    char buf[16];
    solscr_FormatTally(t.halves, buf, sizeof buf);
    EXPECT_STREQ(buf, t.text) << t.halves;
  }
  EXPECT_EQ(solscr_StateText(0, 0), 31026);
  EXPECT_EQ(solscr_StateText(0, 1), 31027);
  EXPECT_EQ(solscr_StateText(7, 0), 31024);
  EXPECT_EQ(solscr_StateText(5, 0), 31028);
}

TEST_P(CampaignScreens, SingleBattleDebriefHasNoOperationPageAndContinueLeavesToTheCommandScreen) {
  Start(6);
  ASSERT_EQ(scr_GetMode(), kModeBattleGroupEdit);
  GameRecord* record = game_Current();
  record->battleScore[0].counters[10] = 3;
  record->battleScore[1].counters[9] = 2;
  scr_SetMode(kModeDebrief);
  ASSERT_EQ(scr_GetMode(), kModeDebrief);
  EXPECT_FALSE(deb_GadgetShown(6)) << "no operation tab in a single battle";
  EXPECT_FALSE(deb_GadgetShown(2)) << "no save in a single battle";
  EXPECT_EQ(deb_Page(), kBattlePage);
  auto* screen = static_cast<DebriefScreen*>(scr_CurrentScreen());
  screen->Command(7, 0);
  EXPECT_TRUE(deb_Statistics());
  int32_t grid[30];
  deb_BattleGrid(record->battleScore, grid);
  EXPECT_EQ(grid[0], 3);
  EXPECT_EQ(grid[15 + 14], 2);
  EXPECT_EQ(grid[10], 0);
  EXPECT_EQ(grid[13], 0);
  screen->Command(3, 0);
  EXPECT_EQ(scr_GetMode(), kModeCommand);
}

TEST(DebriefFigures, OperationTotalsAddTheirCounters) {
  ScoreRecord pair[2];
  for (int16_t k = 0; k < 13; ++k) {
    pair[0].counters[k] = int16_t(k + 1);
    pair[1].counters[k] = int16_t(10 * (k + 1));
  }
  int32_t totals[10];
  deb_OperationTotals(pair, totals);
  const int32_t want[10] = {1 + 11,   2 + 12,   4 + 5 + 6,    7 + 8,   9 + 10,
                            10 + 110, 20 + 120, 40 + 50 + 60, 70 + 80, 90 + 100};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(totals[i], want[i]) << i;
}

TEST_P(CampaignScreens, OperationTurnOrdersAMoveAndItsBattleGoesToTheBattleGroups) {
  const std::filesystem::path save = SavePath("qv5opturn");
  std::filesystem::remove(save);
  Start(7, "qv5opturn");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  ASSERT_TRUE(std::filesystem::exists(save));
  ASSERT_EQ(strat_CheckOperation(), 1) << "the sample operation's strategic map is accepted";
  StrategicScreen* screen = sts_Instance();
  ASSERT_NE(screen, nullptr);
  StrategicView& v = sts_View();
  EXPECT_EQ(v.phase, kPhaseOrders);
  EXPECT_EQ(v.currentDay, game_Current()->op.startDay);
  EXPECT_NE(v.selectedSector, -1) << "a sector of the own side is selected";

  // The own group is dragged onto the enemy's neighbouring sector (the view shows both).
  screen->ScrollTo(screenstest::kFrontLeft, 0);
  const StrategicMapNode* from = strat_FindNodeByMap(g_opManager.nodes.get(), screenstest::kOwnMap);
  ASSERT_NE(from, nullptr);
  const int32_t group = from->group[0];
  ASSERT_GE(group, 0);
  int32_t x = 0, y = 0, tx = 0, ty = 0;
  sts_SectorAnchor(screenstest::kOwnMap, &x, &y);
  sts_SectorAnchor(screenstest::kEnemyMap, &tx, &ty);
  screen->Click(Press(x + 5, y));
  EXPECT_EQ(v.selectedGroup, group);
  EXPECT_EQ(v.dragGroup, group);
  InputEvent up = Press(tx, ty);
  up.kind = kInputButtonUp;
  scrc_ButtonUp(kModeStrategic, screen, up);
  EXPECT_TRUE(strat_BattleGroupHasMove(g_opManager.nodes.get(), group));
  EXPECT_TRUE(sts_GadgetEnabled(12)) << "the move can be cancelled";
  screen->Command(12, 0);
  EXPECT_FALSE(strat_BattleGroupHasMove(g_opManager.nodes.get(), group));
  screen->Click(Press(x + 5, y));
  scrc_ButtonUp(kModeStrategic, screen, up);
  ASSERT_TRUE(strat_BattleGroupHasMove(g_opManager.nodes.get(), group));

  // A right click does nothing; the day arrows stop at the current day.
  InputEvent right = Press(x + 5, y);
  right.modifiers = kModRightButton;
  v.selectedGroup = -1;
  screen->Click(right);
  EXPECT_EQ(v.selectedGroup, -1);
  EXPECT_FALSE(sts_GadgetEnabled(23));

  screen->Command(1, 0);
  EXPECT_EQ(v.phase, kPhaseResult);
  EXPECT_TRUE(sts_GadgetShown(19)) << "the cover lies over the panel";
  screen->Command(1, 0);
  EXPECT_EQ(v.phase, kPhaseBattles);
  int32_t map = -1, own = -1, other = -1;
  ASSERT_TRUE(strat_NextBattle(&map, &own, &other)) << "the move met the enemy";
  const StrategicMapNode* battle = strat_FindNodeByMap(g_opManager.nodes.get(), map);
  ASSERT_NE(battle, nullptr);
  EXPECT_EQ(battle->group[0], own);
  EXPECT_EQ(battle->group[1], other);
  EXPECT_TRUE(own == group || map == screenstest::kOwnMap)
      << "the battle is where the moved group went or at its start";
  screen->Command(1, 0);
  ASSERT_EQ(scr_GetMode(), kModeBattleGroupEdit);
  EXPECT_EQ(bgs_View().group[0], own);
  EXPECT_EQ(bgs_View().group[1], other);
  EXPECT_EQ(bgs_GadgetImageSet(kBack), 226);
  std::filesystem::remove(save);
}

// In a network game the battles phase's Continue waits for the other player's: whichever of the two
// presses comes last takes both sides on to the battle groups, and the ready marks are cleared.
TEST_P(CampaignScreens, ANetworkTurnsBattleGoesToTheBattleGroupsOnceBothPlayersPressedOn) {
  const std::filesystem::path save = SavePath("qv5opnet");
  std::filesystem::remove(save);
  Start(7, "qv5opnet");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  StrategicScreen* screen = sts_Instance();
  ASSERT_NE(screen, nullptr);
  StrategicView& v = sts_View();
  screen->ScrollTo(screenstest::kFrontLeft, 0);
  int32_t x = 0, y = 0, tx = 0, ty = 0;
  sts_SectorAnchor(screenstest::kOwnMap, &x, &y);
  sts_SectorAnchor(screenstest::kEnemyMap, &tx, &ty);
  screen->Click(Press(x + 5, y));
  InputEvent up = Press(tx, ty);
  up.kind = kInputButtonUp;
  scrc_ButtonUp(kModeStrategic, screen, up);
  screen->Command(1, 0);
  screen->Command(1, 0);
  ASSERT_EQ(v.phase, kPhaseBattles);
  ASSERT_TRUE(strat_NextBattle(nullptr, nullptr, nullptr));
  game_Setup()->network = 1;
  // This side first: it waits until the peer's press arrives.
  screen->Command(1, 0);
  EXPECT_EQ(scr_GetMode(), kModeStrategic);
  EXPECT_EQ(scr_GetLocalReady(), 1);
  net_OnPeerPressedOn(kModeBattleGroupEdit, true);
  EXPECT_EQ(scr_GetMode(), kModeBattleGroupEdit);
  EXPECT_EQ(scr_GetLocalReady(), 0);
  EXPECT_EQ(scr_GetPeerReady(), 0);
  // The peer first: this side's press goes on at once.
  scr_SetMode(kModeStrategic);
  ASSERT_EQ(v.phase, kPhaseBattles);
  net_OnPeerPressedOn(kModeBattleGroupEdit, true);
  EXPECT_EQ(scr_GetMode(), kModeStrategic);
  screen = sts_Instance();
  ASSERT_NE(screen, nullptr);
  screen->Command(1, 0);
  EXPECT_EQ(scr_GetMode(), kModeBattleGroupEdit);
  EXPECT_EQ(scr_GetLocalReady(), 0);
  EXPECT_EQ(scr_GetPeerReady(), 0);
  game_Setup()->network = 0;
  std::filesystem::remove(save);
}

// The two presses on are told apart: the other player's debriefing notice, sent again with its
// second Continue, is no press on the strategic map, so this side's battles phase still waits; a
// press on the strategic map that came while this side was still debriefed is kept, so that its
// own press goes on.
TEST_P(CampaignScreens, ANetworkTurnsDebriefingNoticeIsNoPressOnAndAPressDuringTheDebriefingIsKept) {
  const std::filesystem::path save = SavePath("qv5opnotice");
  std::filesystem::remove(save);
  Start(7, "qv5opnotice");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  StrategicScreen* screen = sts_Instance();
  ASSERT_NE(screen, nullptr);
  screen->ScrollTo(356, 0);
  int32_t x = 0, y = 0, tx = 0, ty = 0;
  sts_SectorAnchor(0, &x, &y);
  sts_SectorAnchor(1, &tx, &ty);
  screen->Click(Press(x + 5, y));
  InputEvent up = Press(tx, ty);
  up.kind = kInputButtonUp;
  screen->ButtonUp(up);
  screen->Command(1, 0);
  screen->Command(1, 0);
  ASSERT_EQ(sts_View().phase, kPhaseBattles);
  ASSERT_TRUE(strat_NextBattle(nullptr, nullptr, nullptr));
  game_Setup()->network = 1;
  net_OnPeerContinued();
  screen->Command(1, 0);
  EXPECT_EQ(scr_GetMode(), kModeStrategic) << "the late debriefing notice took this side on alone";
  EXPECT_EQ(scr_GetLocalReady(), 1);
  net_OnPeerPressedOn(kModeBattleGroupEdit, true);
  ASSERT_EQ(scr_GetMode(), kModeBattleGroupEdit);
  // The battle is fought; on the debriefing the other player's press on the strategic map comes.
  game_Setup()->network = 0;
  scr_SetMode(kModeEnterBattle);
  strat_CloseBattle();
  game_SaveGame(*game_Current(), game_Setup()->workPath);
  scr_SetMode(kModeDebrief);
  ASSERT_EQ(scr_GetMode(), kModeDebrief);
  net_OnPeerPressedOn(kModeBattleGroupEdit, true);
  EXPECT_EQ(scr_GetMode(), kModeDebrief);
  scr_SetMode(kModeStrategic);
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  EXPECT_EQ(scr_GetPeerReady(), 1) << "the press that came during the debriefing was lost";
  EXPECT_EQ(scr_GetLocalReady(), 0);
  EXPECT_EQ(sts_View().waiting, 0);
  scr_ClearReadyFlags();
  std::filesystem::remove(save);
}

// A group that moves unopposed stands on its new sector: its icon is there and no longer on the
// sector it left, in the turn's result and in the next turn's orders.
TEST_P(CampaignScreens, AMovedGroupsIconStandsOnItsNewSectorInTheTurnsAfter) {
  const std::filesystem::path save = SavePath("qv5opmove");
  std::filesystem::remove(save);
  Start(7, "qv5opmove");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  StrategicScreen* screen = sts_Instance();
  ASSERT_NE(screen, nullptr);
  StrategicView& v = sts_View();
  StrategicMapNode* first = strat_FindNodeByMap(g_opManager.nodes.get(), screenstest::kOwnMap);
  StrategicMapNode* next = strat_FindNodeByMap(g_opManager.nodes.get(), screenstest::kEnemyMap);
  ASSERT_TRUE(first && next);
  const int32_t group = first->group[0], foe = next->group[1];
  ASSERT_GE(group, 0);
  ASSERT_GE(foe, 0);
  // The enemy's group is taken off the map (not disbanded), so the move onto its sector meets nobody.
  next->group[1] = -1;
  strat_RefreshNode(*next, game_Current());

  screen->ScrollTo(screenstest::kFrontLeft, 0);
  int32_t x = 0, y = 0, tx = 0, ty = 0;
  sts_SectorAnchor(screenstest::kOwnMap, &x, &y);
  sts_SectorAnchor(screenstest::kEnemyMap, &tx, &ty);
  // Which group a click on a sector's own-side icon place selects (-1: the sector is selected).
  auto iconAt = [&](int32_t ax, int32_t ay) {
    v.selectedGroup = -1;
    screen->Click(Press(ax + 5, ay));
    scrc_ButtonUp(kModeStrategic, screen, [&] {
      InputEvent up = Press(ax + 5, ay);
      up.kind = kInputButtonUp;
      return up;
    }());
    return v.selectedGroup;
  };
  screen->Click(Press(x + 5, y));
  InputEvent up = Press(tx, ty);
  up.kind = kInputButtonUp;
  scrc_ButtonUp(kModeStrategic, screen, up);
  ASSERT_TRUE(strat_BattleGroupHasMove(g_opManager.nodes.get(), group));
  screen->Command(1, 0);
  ASSERT_EQ(v.phase, kPhaseResult);
  EXPECT_EQ(strat_FindGroupNode(g_opManager.nodes.get(), group), next);
  EXPECT_EQ(first->group[0], -1);
  screen->Command(1, 0);
  ASSERT_EQ(v.phase, kPhaseBattles);
  EXPECT_FALSE(strat_NextBattle(nullptr, nullptr, nullptr)) << "nobody met";
  screen->Command(1, 0);  // no battle: the turn is committed and the next one's orders open
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  ASSERT_EQ(v.phase, kPhaseOrders);
  EXPECT_GT(game_Current()->settings.halfDay + game_Current()->settings.daysPlayed, 0);
  EXPECT_EQ(strat_FindGroupNode(g_opManager.nodes.get(), group), next);
  EXPECT_EQ(iconAt(tx, ty), group) << "the icon stands on the new sector";
  EXPECT_EQ(iconAt(x, y), -1) << "and not on the one it left";
  std::filesystem::remove(save);
}

TEST_P(CampaignScreens, SupportMarkersStandOverTheOwnGroupAndAClickTakesTheActionBack) {
  const std::filesystem::path save = SavePath("qv5markers");
  std::filesystem::remove(save);
  Start(7, "qv5markers");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  StrategicScreen* screen = sts_Instance();
  ASSERT_NE(screen, nullptr);
  StrategicView& v = sts_View();
  const StrategicMapNode* node = strat_FindNodeByMap(g_opManager.nodes.get(), screenstest::kOwnMap);
  ASSERT_NE(node, nullptr);
  const int32_t group = node->group[0];
  ASSERT_GE(group, 0);
  struct Case {
    int32_t kind, order, imageSet;
    int32_t (*place)(int32_t);
  } cases[] = {{1, kOrderAirSupport, 868, &strat_OrderAirSupport}, {2, kOrderBarrage, 914, &strat_OrderBarrage}};
  for (const Case& c : cases) {
    SideOrders& orders = g_opManager.side[0];
    orders.remaining[c.order] = 2;
    ASSERT_EQ(c.place(group), 1) << c.kind;
    EXPECT_EQ(orders.remaining[c.order], 1) << c.kind;
    SupportMarker markers[3];
    ASSERT_EQ(sts_SupportMarkers(screenstest::kOwnMap, markers), 1) << c.kind;
    EXPECT_EQ(markers[0].kind, c.kind);
    EXPECT_EQ(markers[0].imageSet, c.imageSet);
    EXPECT_EQ(sts_SupportMarkers(screenstest::kEnemyMap, markers), 0) << "the enemy's sector shows no own marker";
    const int32_t day = v.viewedDay;
    v.viewedDay = day + 1;
    EXPECT_EQ(sts_SupportMarkers(screenstest::kOwnMap, markers), 0) << "another day shows no markers";
    v.viewedDay = day;
    ASSERT_EQ(sts_SupportMarkers(screenstest::kOwnMap, markers), 1);
    const Rect r = markers[0].rect;
    // Outside the orders phase the marker cannot be taken back.
    v.phase = kPhaseResult;
    screen->Click(Press(r.left + 5, r.top + 4));
    EXPECT_EQ(orders.remaining[c.order], 1) << c.kind;
    v.phase = kPhaseOrders;
    screen->Click(Press(r.left + 5, r.top + 4));
    EXPECT_EQ(orders.remaining[c.order], 2) << "the token goes back, kind " << c.kind;
    EXPECT_EQ(sts_SupportMarkers(screenstest::kOwnMap, markers), 0) << c.kind;
  }
  std::filesystem::remove(save);
}

TEST_P(CampaignScreens, AGroupDragPreviewsTheMoveToTheReachableNeighbourUnderThePointer) {
  const std::filesystem::path save = SavePath("qv5drag");
  std::filesystem::remove(save);
  Start(7, "qv5drag");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  StrategicScreen* screen = sts_Instance();
  ASSERT_NE(screen, nullptr);
  StrategicView& v = sts_View();
  screen->ScrollTo(screenstest::kFrontLeft, 0);  // the own sector and its neighbours in view
  const StrategicMapNode* from = strat_FindNodeByMap(g_opManager.nodes.get(), screenstest::kOwnMap);
  ASSERT_NE(from, nullptr);
  const int32_t group = from->group[0];
  int32_t maps[kNodeNeighbours];
  ASSERT_GT(strat_HeldNeighbourMaps(*from, 0, maps), 0);
  const int32_t reachable = maps[0];
  int32_t x = 0, y = 0, tx = 0, ty = 0;
  sts_SectorAnchor(screenstest::kOwnMap, &x, &y);
  sts_SectorAnchor(reachable, &tx, &ty);
  InputEvent up = Press(tx, ty);
  up.kind = kInputButtonUp;
  for (const bool ordered : {false, true}) {
    screen->Click(Press(x + 5, y));
    ASSERT_EQ(v.dragGroup, group);
    const int32_t kept = ordered ? reachable : -1;  // a group with an order points at its target
    EXPECT_EQ(v.dragTarget, kept) << "pressed on its own sector, ordered " << ordered;
    struct Step {
      int32_t x, y, target;
    } steps[] = {{tx, ty, reachable}, {x + 5, y, kept}, {5, 5, kept}, {tx, ty, reachable}};
    for (const Step& s : steps) {
      screen->DragGroupTo(s.x, s.y);
      EXPECT_EQ(v.dragTarget, s.target) << s.x << "," << s.y << " ordered " << ordered;
    }
    scrc_ButtonUp(kModeStrategic, screen, up);
    EXPECT_EQ(v.dragGroup, -1);
    EXPECT_EQ(v.dragTarget, -1) << "the drop ends the preview";
    ASSERT_TRUE(strat_BattleGroupHasMove(g_opManager.nodes.get(), group));
  }

  // The navigator (111 x 70) puts the own group of map 4, anchored at (907, 195) on the theatre,
  // at (907 * 105 / 1708 + 1, 195 * 66 / 1129) = (56, 11).
  NavigatorDot dots[kNavigatorDotsMax];
  const int32_t count = sts_NavigatorDots(dots);
  ASSERT_GT(count, 0);
  EXPECT_EQ(dots[0].sector, screenstest::kOwnMap);
  EXPECT_EQ(dots[0].imageSet, 1016);
  EXPECT_EQ(dots[0].x, 56);
  EXPECT_EQ(dots[0].y, 11);
  std::filesystem::remove(save);
}

TEST_P(CampaignScreens, CampaignSavedOnTheStrategicScreenLoadsBackEqual) {
  const std::filesystem::path work = SavePath("qv5campwork"), copy = SavePath("qv5campcopy");
  std::filesystem::remove(work);
  std::filesystem::remove(copy);
  Start(8, "qv5campwork");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  ASSERT_EQ(strat_CheckOperation(), 1);
  // The first turn's orders are given, so that the manager's state is not the fresh one.
  sts_Instance()->Command(1, 0);
  pf::hl_LoadScriptText("answer text qv5campcopy\nanswer ok\nanswer ok\n");
  sts_Instance()->Command(14, 0);
  ASSERT_TRUE(std::filesystem::exists(copy));
  std::vector<uint8_t> managerBefore;
  {
    le::Writer w(managerBefore);
    strat_SaveManager(w);
  }
  auto saved = std::make_unique<GameRecord>();
  game_InitRecord(*saved);
  game_CopyRecord(*saved, *game_Current());

  GameRecord* loaded = game_NewGameRecord();
  ASSERT_EQ(game_LoadSavedGame(*loaded, copy.string(), true), 1);
  EXPECT_TRUE(game_SameSavedParts(*loaded, *saved));
  std::vector<uint8_t> managerAfter;
  {
    le::Writer w(managerAfter);
    strat_SaveManager(w);
  }
  EXPECT_EQ(managerAfter, managerBefore);
  game_FreeRecord(*saved);
  std::filesystem::remove(work);
  std::filesystem::remove(copy);
}

// Saved on the strategic screen under the working save's own name: the file is written with the
// orders given since the turn began, as under any other name.
TEST_P(CampaignScreens, SavedUnderTheWorkingSavesNameTheFileHoldsTheOrdersGiven) {
  const std::filesystem::path work = SavePath("qv5opsame");
  std::filesystem::remove(work);
  Start(7, "qv5opsame");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  ASSERT_TRUE(std::filesystem::exists(work));
  const StrategicMapNode* own = strat_FindNodeByMap(g_opManager.nodes.get(), screenstest::kOwnMap);
  ASSERT_NE(own, nullptr);
  const int32_t group = own->group[0];
  ASSERT_EQ(strat_OrderMove(group, screenstest::kEnemyMap), 1);
  std::vector<uint8_t> managerBefore;
  {
    le::Writer w(managerBefore);
    strat_SaveManager(w);
  }
  // The name, yes to overwriting it, and the box that reports the save.
  pf::hl_LoadScriptText("answer text qv5opsame\nanswer ok\nanswer ok\n");
  sts_Instance()->Command(14, 0);
  GameRecord* loaded = game_NewGameRecord();
  ASSERT_EQ(game_LoadSavedGame(*loaded, work.string(), true), 1);
  EXPECT_TRUE(strat_BattleGroupHasMove(g_opManager.nodes.get(), group)) << "the move order is in the file";
  std::vector<uint8_t> managerAfter;
  {
    le::Writer w(managerAfter);
    strat_SaveManager(w);
  }
  EXPECT_EQ(managerAfter, managerBefore);
  std::filesystem::remove(work);
}

// A damaged save chosen on the command screen is refused: the screen stays, and the game in hand is
// the one it was, record for record.
TEST_P(CampaignScreens, ADamagedSaveIsRefusedAndTheGameStaysAsItWas) {
  const std::filesystem::path save = SavePath("qv5opdamaged");
  std::filesystem::remove(save);
  Start(7, "qv5opdamaged");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  GameRecord* current = game_Current();
  auto kept = std::make_unique<GameRecord>();
  game_InitRecord(*kept);
  game_CopyRecord(*kept, *current);

  scr_SetMode(kModeCommand);
  CommandScreen* command = cmd_Instance();
  ASSERT_NE(command, nullptr);
  command->Command(10, 0);  // the saved games
  ASSERT_STREQ(game_Setup()->fileName, "qv5opdamaged");
  const uintmax_t size = std::filesystem::file_size(save);
  std::filesystem::resize_file(save, size / 2);
  pf::hl_LoadScriptText("answer ok\n");
  command->Command(1, 0);
  EXPECT_EQ(scr_GetMode(), kModeCommand);
  EXPECT_EQ(game_Current(), current);
  EXPECT_TRUE(game_SameSavedParts(*game_Current(), *kept));
  game_FreeRecord(*kept);
  std::filesystem::remove(save);
}

// The briefing's scroll bar ranges over the lines past the box's five, and its arrows scroll the box.
TEST_P(CampaignScreens, BriefingBarRangesOverTheLinesPastTheBox) {
  Start(7, "qv5opbrief");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  StrategicScreen* screen = sts_Instance();
  ASSERT_NE(screen, nullptr);
  StrategicView& v = sts_View();
  ASSERT_GE(v.selectedSector, 0);
  EXPECT_TRUE(sts_GadgetShown(27)) << "the bar stands beside a sector's briefing";
  Gadget* bar = gdg_Get(screen->gadgets, 27);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->scrollBar, nullptr);
  const struct { int32_t lines, maximum; } cases[] = {{0, 0}, {5, 0}, {6, 1}, {12, 7}};
  for (const auto& c : cases) {
    std::string text;
    for (int32_t i = 0; i < c.lines; ++i) text += "Line " + std::to_string(i) + "\r\n";
    std::snprintf(v.briefing, sizeof v.briefing, "%s", text.c_str());
    screen->LayOutBriefing();
    EXPECT_EQ(v.lineCount, c.lines);
    EXPECT_EQ(bar->scrollBar->minimum, 0);
    EXPECT_EQ(bar->scrollBar->maximum, c.maximum) << c.lines;
    EXPECT_EQ(bar->scrollBar->value, 0);
  }
  // A press on the lower arrow scrolls one line; the box then starts at the second line.
  const Rect arrow = bar->scrollBar->secondArrow;
  screen->Click(Press((arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2));
  EXPECT_EQ(bar->scrollBar->value, 1);
  EXPECT_EQ(v.firstLine, 1);
  screen->Command(0, 0);
  std::filesystem::remove(SavePath("qv5opbrief"));
}

TEST_P(CampaignScreens, BriefingWrapKeepsBlankLinesAndTheLineTableLimit) {
  scr_SetMode(kModeMainMenu);
  ASSERT_NE(scr_BackBuffer(), nullptr);
  qd_SetPort(scr_BackBuffer());  // the text is measured in the briefing's font on the back buffer
  int32_t starts[kBriefingLines];
  char text[kBriefingBuffer];
  std::snprintf(text, sizeof text, "First line\r\n\r\nThird line");
  ASSERT_EQ(sts_WrapText(text, 537, starts), 3);
  EXPECT_STREQ(text + starts[0], "First line");
  EXPECT_STREQ(text + starts[1], "");
  EXPECT_STREQ(text + starts[2], "Third line");
  std::snprintf(text, sizeof text, "x");
  EXPECT_EQ(sts_WrapText(text, 537, starts), 0) << "a text shorter than two characters has no lines";
  std::string many;
  for (int i = 0; i < 150; ++i) many += "line\n";
  std::snprintf(text, sizeof text, "%s", many.c_str());
  EXPECT_EQ(sts_WrapText(text, 537, starts), kBriefingLines) << "lines past the table are dropped";
  // A long line breaks at blanks, no line wider than the box.
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word ";
  std::snprintf(text, sizeof text, "%s", words.c_str());
  const int32_t lines = sts_WrapText(text, 537, starts);
  EXPECT_GT(lines, 1);
  qd_BeginDraw();
  qd_SetFont(1000, 14, 1);
  for (int32_t i = 0; i < lines; ++i) {
    EXPECT_EQ(text[starts[i]], 'w') << i;
    EXPECT_LT(qd_StringWidth(text + starts[i]), 537 - 14) << i;
  }
  qd_EndDraw();
}

TEST(ScenarioEditor, KindFollowsMapsAndGroupsAndPlacementsAreRefusedByCell) {
  bm_ResetEditor();
  EditorModel& m = bm_Model();
  EXPECT_EQ(bm_DeriveGameKind(), m.def.gameKind) << "no map in use leaves the kind";
  m.def.mapState[5] = 0;
  ASSERT_EQ(bm_Drop(30, 5), 0);  // a side-0 group
  ASSERT_EQ(bm_Drop(2, 5), 0);   // a side-1 group
  EXPECT_EQ(bm_DeriveGameKind(), 1);
  EXPECT_EQ(m.def.days, 1);
  EXPECT_EQ(bm_Drop(31, 5), 31414) << "a cell with a group of each side is full";
  m.def.mapState[6] = 1;
  ASSERT_EQ(bm_Drop(31, 6), 0);
  EXPECT_EQ(bm_Drop(32, 6), 31413) << "a second group of the same side on that cell and day";
  EXPECT_EQ(bm_DeriveGameKind(), 3) << "two maps, two groups of side 0";
  bm_Lift(31);
  EXPECT_EQ(bm_DeriveGameKind(), 2);
  bm_Lift(2);
  EXPECT_EQ(m.def.mapState[5], 0);
  bm_Lift(30);
  m.def.mapState[6] = 255;
  ASSERT_EQ(bm_Drop(30, 5), 0);
  ASSERT_EQ(bm_Drop(31, 5), 31413);
  ASSERT_EQ(bm_Drop(33, 5), 31413);
  ASSERT_EQ(bm_Drop(2, 5), 0);
  ASSERT_EQ(bm_Drop(3, 5), 31414);
  m.def.mapState[7] = 1;
  ASSERT_EQ(bm_Drop(3, 7), 0);
  EXPECT_EQ(bm_DeriveGameKind(), 3);

  // After the first day a side may bring at most seven groups in on one day; the other side is
  // counted apart.
  m.selectedDay = 3;
  for (int32_t map = 20; map < 30; ++map) m.def.mapState[map] = 0;
  for (int32_t k = 0; k < 7; ++k) ASSERT_EQ(bm_Drop(34 + k, 20 + k), 0) << k;
  EXPECT_EQ(bm_Drop(41, 27), 31411) << "an eighth side-0 arrival";
  EXPECT_EQ(bm_Drop(10, 27), 0) << "side 1 is counted apart";
}

TEST(ScenarioEditor, MarkerCycleStepsThroughTheTableAndKeepsAKindFourMap) {
  bm_ResetEditor();
  EditorModel& m = bm_Model();
  struct Step {
    uint8_t state, kind;
  };
  // Pressing one map again and again: not in use, the plain states, then kinds 0, 1, 4 and 3.
  const Step steps[] = {{0, 255}, {1, 255}, {2, 255}, {0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1},
                        {2, 1},   {0, 4},   {1, 4},   {2, 4}, {0, 3}, {1, 3}, {2, 3}, {255, 255}};
  for (const Step& s : steps) {
    bm_CycleMapState(9);
    EXPECT_EQ(m.def.mapState[9], s.state);
    EXPECT_EQ(m.def.mapValue[9], s.kind);
  }
  // Another map first, then back: a kind-4 map goes on to its next state and keeps its kind.
  m.def.mapState[9] = 0;
  m.def.mapValue[9] = 4;
  bm_CycleMapState(10);
  bm_CycleMapState(9);
  EXPECT_EQ(m.def.mapState[9], 1);
  EXPECT_EQ(m.def.mapValue[9], 4);
  // A map with a group on it wraps to state 0 instead of leaving the operation.
  for (const bool placed : {true, false}) {
    bm_ResetEditor();
    m.def.mapState[11] = 0;
    if (placed) {
      ASSERT_EQ(bm_Drop(30, 11), 0);
    }
    m.def.mapState[11] = 1;
    m.def.mapValue[11] = 3;
    bm_CycleMapState(12);
    bm_CycleMapState(11);
    EXPECT_EQ(m.def.mapState[11], 2);
    EXPECT_EQ(m.def.mapValue[11], 3);
    bm_CycleMapState(11);
    EXPECT_EQ(m.def.mapState[11], placed ? 0 : 255) << placed;
    EXPECT_EQ(m.def.mapValue[11], 255) << placed;
  }
}

// The timeline's handles: dragged within their limits, snapped to the day box under them on release.
TEST(ScenarioEditor, TimelineHandlesKeepTheirLimitsAndSnapToDays) {
  struct Case {
    const char* name;
    int32_t arrivalDay;  // a group placed on this day first (-1 none)
    int32_t handle, x;   // the handle dragged to x and released
    int32_t firstDay, span;
  };
  // Day d's box starts at 120 + 22.5 d; the first handle stands just left of its box, the last handle
  // 16 pixels into it.
  const Case cases[] = {
      {"first handle to day 5 keeps the last day", -1, 0, 232, 5, 19},
      {"last handle to day 10", -1, 1, 345 + 16, 0, 10},
      {"first handle stops at the earliest arrival", 3, 0, 400, 3, 21},
      {"last handle stops at the latest arrival", 12, 1, 150, 0, 12},
      {"handles far out stay on the timeline", -1, 0, -50, 0, 24},
      {"last handle past the right end", -1, 1, 900, 0, 24},
  };
  for (const Case& c : cases) {
    bm_ResetEditor();
    EditorModel& m = bm_Model();
    if (c.arrivalDay >= 0) {
      m.def.mapState[7] = 0;
      m.selectedDay = c.arrivalDay;
      ASSERT_EQ(bm_Drop(30, 7), 0) << c.name;
      m.selectedDay = 0;
    }
    bm_MoveHandle(c.handle, c.x);
    bm_ReleaseHandle(c.handle);
    EXPECT_EQ(m.firstDay, c.firstDay) << c.name;
    EXPECT_EQ(m.span, c.span) << c.name;
    if (c.handle == 0) {
      EXPECT_EQ(m.selectedDay, c.firstDay) << c.name;
    }
    EXPECT_EQ(bm_DayAt(m.handleX[0] + 11), m.firstDay) << c.name;
    EXPECT_EQ(bm_DayAt(m.handleX[1] - 5), std::min(24, m.firstDay + m.span)) << c.name;
  }
  // The two handles never cross: the last stays 21 pixels right of the first, the first 6 left of the last.
  bm_ResetEditor();
  EditorModel& m = bm_Model();
  m.handleX[1] = 300;
  EXPECT_EQ(bm_MoveHandle(0, 400), 294);
  EXPECT_EQ(bm_MoveHandle(1, 200), 294 + 21);
  // Moving the first day up to the last leaves a span of 0, and saving gives one day.
  bm_ResetEditor();
  bm_MoveHandle(1, 187 + 16);
  bm_ReleaseHandle(1);
  EXPECT_EQ(m.span, 3);
  bm_MoveHandle(0, 187);
  bm_ReleaseHandle(0);
  EXPECT_EQ(m.firstDay, 3);
  EXPECT_EQ(m.span, 0);
}

// A scenario written to the user's battles folder is loaded back through Load and its folder button;
// a damaged file is refused with its name and leaves the editor as it stood.
TEST_P(CampaignScreens, ScenarioLoadPlacesTheFilesGroupsAndADamagedFileChangesNothing) {
  // The editor's 54 group rows: 0..26 of side 1, 27..53 of side 0.
  const std::vector<BattleGroupType> sampleTypes = g_battleGroupTypes;
  g_battleGroupTypes.assign(kEditorIcons, BattleGroupType{});
  for (int32_t row = 0; row < kEditorIcons; ++row) {
    g_battleGroupTypes[size_t(row)].id = row;
    g_battleGroupTypes[size_t(row)].side = uint8_t(bm_IconSide(row));
    g_battleGroupTypes[size_t(row)].poolType = 0;
  }
  OperationDef def;
  op_SetDefaults(def);
  std::snprintf(def.name, sizeof def.name, "qv5edload");
  def.gameKind = 3;
  def.startDay = 4;
  def.days = 6;
  def.weatherMode = 2;
  def.supportMode[0] = 1;
  def.initialSupply[1] = 1;
  def.mapCount = 2;
  def.mapState[5] = 0;
  def.mapValue[5] = 1;
  def.mapState[9] = 1;
  def.entries[0] = {BattleGroupEntry{30, 5, 4, 255}, BattleGroupEntry{31, 9, 6, 255}};
  def.entries[1] = {BattleGroupEntry{2, 9, 4, 255}};
  ASSERT_TRUE(op_Validate(def));
  const std::filesystem::path folder = std::filesystem::path(screenstest::GameDir()) / "Games" / "Battles";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "qv5edload";
  ASSERT_EQ(op_WriteFile(file.string(), def), 1);

  scr_SetMode(kModeBattleGroups);
  BMMainScreen* editor = bm_Instance();
  ASSERT_NE(editor, nullptr);
  EditorModel& m = bm_Model();
  editor->Command(147, 0);  // Load shows the folder buttons
  pf::hl_LoadScriptText("answer text qv5edload\nanswer ok\n");
  editor->Command(18, 0);  // the user's battles
  EXPECT_EQ(m.firstDay, 4);
  EXPECT_EQ(m.selectedDay, 4);
  EXPECT_EQ(m.span, 5);
  EXPECT_EQ(m.def.weatherMode, 2);
  EXPECT_EQ(m.def.mapState[5], 0);
  EXPECT_EQ(m.def.mapValue[5], 1);
  EXPECT_EQ(m.placedMap[30], 5);
  EXPECT_EQ(m.placedDay[31], 6);
  EXPECT_EQ(m.placedMap[2], 9);
  EXPECT_EQ(m.count[0], 2);
  EXPECT_EQ(m.count[1], 1);
  EXPECT_EQ(m.arrivals[6][0], 1);
  EXPECT_TRUE(gdg_IsChecked(gdg_Get(editor->gadgets, 2))) << "weather 2";
  EXPECT_TRUE(gdg_IsChecked(gdg_Get(editor->gadgets, 4))) << "side 0 support 1";
  EXPECT_TRUE(gdg_IsChecked(gdg_Get(editor->gadgets, 14))) << "side 1 supply 1";
  EXPECT_TRUE(gdg_IsHidden(gdg_Get(editor->gadgets, 15))) << "the folder buttons hide again";
  // The handles stand on the first and the last day.
  EXPECT_EQ(bm_DayAt(m.handleX[0] + 11), 4);
  EXPECT_EQ(bm_DayAt(m.handleX[1] - 5), 9);

  // Entries of the other side's icon range, or a second one on a taken cell, are not placed.
  OperationDef odd = def;
  odd.entries[0].push_back(BattleGroupEntry{3, 9, 6, 255});
  odd.entries[0].push_back(BattleGroupEntry{32, 5, 4, 255});
  odd.entries[1].push_back(BattleGroupEntry{44, 5, 4, 255});
  bm_LoadDefinition(odd);
  EXPECT_EQ(m.placedMap[3], -1);
  EXPECT_EQ(m.placedMap[32], -1) << "side 0 already stands on map 5 that day";
  EXPECT_EQ(m.placedMap[44], -1);
  EXPECT_EQ(m.count[0], 2);
  bm_LoadDefinition(def);

  // A damaged copy: the version stamp reads, the rest is cut short.
  std::vector<uint8_t> bytes;
  op_EncodeFile(def, bytes);
  bytes.resize(bytes.size() - 20);
  {
    std::ofstream out(folder / "qv5edbad", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const EditorModel before = m;
  editor->Command(147, 0);
  pf::hl_LoadScriptText("answer text qv5edbad\nanswer ok\nanswer ok\n");
  editor->Command(18, 0);
  EXPECT_EQ(m.firstDay, before.firstDay);
  EXPECT_EQ(std::memcmp(m.placedMap, before.placedMap, sizeof m.placedMap), 0);
  EXPECT_EQ(std::memcmp(m.def.mapState, before.def.mapState, sizeof m.def.mapState), 0);
  // No file chosen: text 31409, and the editor starts afresh.
  editor->Command(147, 0);
  pf::hl_LoadScriptText("answer cancel\nanswer ok\n");
  editor->Command(18, 0);
  EXPECT_EQ(m.placedMap[30], -1);
  EXPECT_EQ(m.firstDay, 0);
  std::filesystem::remove(file);
  std::filesystem::remove(folder / "qv5edbad");
  g_battleGroupTypes = sampleTypes;
}

// With the sample groups the editor saves an operation that passes the checks, and loading the file
// back gives the editor it was saved from.
// The scenario editor cannot open without its unit icons: the fatal box says so in its own words,
// and the program ends cleanly.
TEST_P(CampaignScreens, TheEditorWithoutItsUnitIconsEndsWithTheirFatalText) {
  const std::filesystem::path icons = std::filesystem::path(screenstest::GameDir()) / "Graphics" / "uniticons.bmp";
  const std::filesystem::path aside = icons.string() + ".aside";
  ASSERT_TRUE(std::filesystem::exists(icons));
  std::string pattern = "box \\[[^]]*\\] ";
  for (const char* c = res_GetString(kTextUnitIconsMissing); *c; ++c) {
    if (std::strchr(".()[]*+?^$|\\{}", *c)) pattern += '\\';
    pattern += *c;
  }
  std::filesystem::rename(icons, aside);
  EXPECT_EXIT(
      {
        pf::hl_LoadScriptText("answer ok\n");
        scr_SetMode(kModeBattleGroups);
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), pattern);
  std::filesystem::rename(aside, icons);
}

TEST_P(CampaignScreens, TheSampleGroupsSaveAScenarioThatLoadsBackEqual) {
  // Each of the 54 icons is a sample group of the icon's side.
  ASSERT_EQ(g_battleGroupTypes.size(), size_t(kEditorIcons));
  for (int32_t row = 0; row < kEditorIcons; ++row) EXPECT_EQ(bg_Type(row)->side, bm_IconSide(row)) << row;
  scr_SetMode(kModeBattleGroups);
  BMMainScreen* editor = bm_Instance();
  ASSERT_NE(editor, nullptr);
  EditorModel& m = bm_Model();
  // Three maps: 0 held by side 0 with kind 0, 1 plain of side 1, 2 of side 1 with kind 1.
  for (const auto& [map, presses] : {std::pair{0, 4}, std::pair{1, 2}, std::pair{2, 8}})
    for (int32_t k = 0; k < presses; ++k) bm_CycleMapState(map);
  EXPECT_EQ(m.def.mapValue[0], 0);
  EXPECT_EQ(m.def.mapState[1], 1);
  EXPECT_EQ(m.def.mapValue[2], 1);
  // Days 2 to 4.
  bm_MoveHandle(0, 164);
  bm_ReleaseHandle(0);
  bm_MoveHandle(1, 226);
  bm_ReleaseHandle(1);
  ASSERT_EQ(m.firstDay, 2);
  ASSERT_EQ(m.span, 2);
  ASSERT_EQ(bm_Drop(27, 0), 0);
  ASSERT_EQ(bm_Drop(0, 1), 0);
  ASSERT_EQ(bm_Drop(1, 2), 0);
  m.selectedDay = 3;
  ASSERT_EQ(bm_Drop(28, 0), 0);
  m.selectedDay = m.firstDay;
  const EditorModel before = m;

  const std::filesystem::path file = std::filesystem::path(screenstest::GameDir()) / "Games" / "Battles" / "qv5edsave";
  std::filesystem::remove(file);
  pf::hl_LoadScriptText("answer text qv5edsave\nanswer ok\n");
  editor->Command(150, 0);
  ASSERT_TRUE(std::filesystem::exists(file)) << "the scenario was not saved";
  OperationDef saved;
  ASSERT_EQ(op_ReadOperationFile(file.string(), saved), 1);
  EXPECT_TRUE(op_Validate(saved));
  EXPECT_EQ(saved.gameKind, 3);
  EXPECT_EQ(saved.startDay, 2);
  EXPECT_EQ(saved.days, 3);
  EXPECT_EQ(saved.mapCount, 3);
  ASSERT_EQ(saved.entries[0].size(), 2u);
  ASSERT_EQ(saved.entries[1].size(), 2u);
  const BattleGroupEntry expected[2][2] = {{{27, 0, 2, 255}, {28, 0, 3, 255}}, {{0, 1, 2, 255}, {1, 2, 2, 255}}};
  for (int32_t side = 0; side < 2; ++side)
    for (size_t i = 0; i < 2; ++i) {
      const BattleGroupEntry& e = saved.entries[side][i];
      EXPECT_EQ(e.typeRow, expected[side][i].typeRow) << side << " " << i;
      EXPECT_EQ(e.mapSlot, expected[side][i].mapSlot) << side << " " << i;
      EXPECT_EQ(e.day, expected[side][i].day) << side << " " << i;
    }
  EXPECT_EQ(std::memcmp(saved.mapState, before.def.mapState, sizeof saved.mapState), 0);
  EXPECT_EQ(std::memcmp(saved.mapValue, before.def.mapValue, sizeof saved.mapValue), 0);

  // Loaded back through Load and the user's battles folder: the same editor.
  bm_ResetEditor();
  editor->Command(147, 0);
  pf::hl_LoadScriptText("answer text qv5edsave\nanswer ok\n");
  editor->Command(18, 0);
  EXPECT_EQ(m.firstDay, before.firstDay);
  EXPECT_EQ(m.span, before.span);
  EXPECT_EQ(m.selectedDay, before.selectedDay);
  EXPECT_EQ(m.count[0], before.count[0]);
  EXPECT_EQ(m.count[1], before.count[1]);
  EXPECT_EQ(std::memcmp(m.placedMap, before.placedMap, sizeof m.placedMap), 0);
  EXPECT_EQ(std::memcmp(m.placedDay, before.placedDay, sizeof m.placedDay), 0);
  EXPECT_EQ(std::memcmp(m.arrivals, before.arrivals, sizeof m.arrivals), 0);
  EXPECT_EQ(std::memcmp(m.def.mapState, before.def.mapState, sizeof m.def.mapState), 0);
  EXPECT_EQ(std::memcmp(m.def.mapValue, before.def.mapValue, sizeof m.def.mapValue), 0);
  for (int32_t map = 0; map < 3; ++map)
    for (int32_t day = 0; day < kEditorDays; ++day) {
      EXPECT_EQ(m.grid[map][day].icons, before.grid[map][day].icons) << map << " " << day;
      EXPECT_EQ(m.grid[map][day].icon[0], before.grid[map][day].icon[0]) << map << " " << day;
      EXPECT_EQ(m.grid[map][day].icon[1], before.grid[map][day].icon[1]) << map << " " << day;
    }
  std::filesystem::remove(file);
}

// The force-pool preview lists the pool of the group touched last at strength level 3 on the selected day.
TEST_P(CampaignScreens, PoolPreviewListsTheTouchedGroupsPool) {
  int16_t types[kPoolSlots];
  int32_t counts[kPoolSlots];
  EXPECT_FALSE(bm_PoolPreview(-1, 0, types, counts));
  EXPECT_FALSE(bm_PoolPreview(30, 25, types, counts)) << "a day outside the table";
  int32_t listed = 0;
  for (int32_t icon = 0; icon < kEditorIcons; ++icon) {
    const BattleGroupType* type = bg_Type(icon);
    if (!type || type->poolType < 0) continue;
    ASSERT_TRUE(bm_PoolPreview(icon, 2, types, counts)) << icon;
    const ForcePoolType& pool = g_forcePoolTypes[size_t(type->poolType)];
    for (int32_t s = 0; s < kPoolSlots; ++s) {
      EXPECT_EQ(counts[s], pool.table[3][2][s].count);
      listed += counts[s] != 0;
    }
  }
  EXPECT_GT(listed, 0) << "the sample pools list teams";
}

TEST_P(CampaignScreens, OperationDebriefShowsTheOperationAndContinueCommitsTheTurn) {
  const std::filesystem::path save = SavePath("qv5opdebrief");
  std::filesystem::remove(save);
  Start(7, "qv5opdebrief");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  StrategicScreen* screen = sts_Instance();
  // Orders: the own group moves onto the enemy's sector; the phases go on to the battle groups.
  screen->ScrollTo(screenstest::kFrontLeft, 0);  // both sectors of the front in view
  int32_t x = 0, y = 0, tx = 0, ty = 0;
  sts_SectorAnchor(screenstest::kOwnMap, &x, &y);
  sts_SectorAnchor(screenstest::kEnemyMap, &tx, &ty);
  screen->Click(Press(x + 5, y));
  InputEvent up = Press(tx, ty);
  up.kind = kInputButtonUp;
  screen->ButtonUp(up);
  for (int i = 0; i < 3; ++i) screen->Command(1, 0);
  ASSERT_EQ(scr_GetMode(), kModeBattleGroupEdit);
  const int32_t day = g_opManager.day, phase = g_opManager.phase;
  // The battle ends as the battle's end leaves it: fought and the working save written.
  scr_SetMode(kModeEnterBattle);
  strat_CloseBattle();
  game_SaveGame(*game_Current(), game_Setup()->workPath);
  scr_SetMode(kModeDebrief);
  ASSERT_EQ(scr_GetMode(), kModeDebrief);
  EXPECT_TRUE(deb_GadgetShown(6)) << "the operation tab";
  EXPECT_TRUE(deb_GadgetShown(2)) << "Save while the operation goes on";
  EXPECT_EQ(deb_Page(), kBattlePage);
  auto* debrief = static_cast<DebriefScreen*>(scr_CurrentScreen());
  debrief->Command(6, 0);
  EXPECT_EQ(deb_Page(), kOperationPage);
  debrief->Command(3, 0);
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  EXPECT_FALSE(strat_BattlesLeft());
  EXPECT_EQ(sts_View().phase, kPhaseOrders) << "no battle left: the next turn's orders";
  // The battle end's save committed the turn; Continue, which loads that save, does not commit it
  // again: the map shows the very turn the save holds.
  EXPECT_EQ(g_opManager.day * 2 + g_opManager.phase, day * 2 + phase + 1) << "the turn was committed once";
  GameRecord* saved = game_NewGameRecord();
  ASSERT_EQ(game_LoadSavedGame(*saved, game_Setup()->workPath, false), 1);
  EXPECT_EQ(saved->op.startDay + saved->settings.daysPlayed, g_opManager.day);
  EXPECT_EQ(saved->settings.halfDay, g_opManager.phase);
  std::filesystem::remove(save);
}

TEST_P(CampaignScreens, AStrategicMapTheCheckRefusesIsNotPlayed) {
  const std::filesystem::path save = SavePath("qv5opbad");
  std::filesystem::remove(save);
  Start(7, "qv5opbad");
  ASSERT_EQ(scr_GetMode(), kModeStrategic);
  // The operation gains a map that no entry point leads to.
  GameRecord* record = game_Current();
  record->op.mapState[9] = 1;
  ASSERT_EQ(strat_BuildOperationManager(record), 1);
  ASSERT_EQ(strat_CheckOperation(), 0);
  scr_SetMode(kModeCommand);
  pf::hl_LoadScriptText("answer ok\n");
  scr_SetMode(kModeStrategic);
  EXPECT_EQ(scr_GetMode(), kModeCommand);
  std::filesystem::remove(save);
}

// The screens draw alike in both pixel formats; one is enough here.
INSTANTIATE_TEST_SUITE_P(Format, CampaignScreens, ::testing::Values(false));

}  // namespace
