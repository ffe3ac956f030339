// The command screen on the installation's lists (one battle, one operation, one campaign, no
// battles of the player's and no saved games), and the rules of its options.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/headless/headless.h"
#include "shell/in.h"

#include "screens/command.h"
#include "tests/screens/command_fixture.h"

namespace {

using screenstest::MenuScreens;

// Times above the small values are rounded up to the next step of 9000: 9000 gives item 0, 9001
// gives 1 and 27001 gives 3. The small values 2 and 3 are taken as item numbers themselves, while
// 4 already counts as a time and gives item 0.
TEST(CommandRules, TimerValuesAndMenuItems) {
  struct Case {
    int32_t timer;
    int16_t item;
  };
  for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{4, 0}, Case{9000, 0}, Case{9001, 1}, Case{18000, 1},
                        Case{27000, 2}, Case{27001, 3}, Case{36000, 3}})
    EXPECT_EQ(cmd_TimerMenuItem(c.timer), c.item) << c.timer;
  // Each item must survive the trip to its time and back, as item 1 to 18000 and back to 1.
  for (int32_t item = 0; item < 4; ++item) EXPECT_EQ(cmd_TimerMenuItem(cmd_TimerOfItem(item)), item);
  EXPECT_EQ(cmd_TimerOfItem(3), 36000);
}

// Strength falls from 4 at the left to 0 at the right. For knob 0 the change from 4 to 3 lies
// between x 508 and 509, and the one from 1 to 0 between 591 and 592. An x beyond either end, such
// as 400 or 700, takes the end position.
TEST(CommandRules, KnobsSnapToTheNearestPositionAndTheLeftOneOfATie) {
  struct Case {
    int32_t knob, x, strength;
  };
  for (const Case& c :
       {Case{0, 494, 4}, Case{0, 508, 4}, Case{0, 509, 3}, Case{0, 590, 1}, Case{0, 591, 1}, Case{0, 592, 0},
        Case{0, 700, 0}, Case{0, 400, 4}, Case{1, 688, 3}, Case{1, 689, 2}, Case{1, 757, 0}})
    EXPECT_EQ(cmd_SnapStrength(c.knob, c.x), c.strength) << c.knob << " at " << c.x;
}

// With d at 0 the results fit w * (20 - b) / 20 in whole numbers: b 10 gives 100 of 200, and 102
// of 205 with the half dropped. A positive d widens the bar, as 15 with 1 gives 55 and not 50. The
// result stays between 1 and w: 19 with -4 gives 1, and 0 with 4 gives 200.
TEST(CommandRules, BalanceBarWidthIsKeptInsideTheBar) {
  struct Case {
    int32_t b, d, w, width;
  };
  for (const Case& c : {Case{10, 0, 200, 100}, Case{10, 0, 205, 102}, Case{0, 4, 200, 200}, Case{19, -4, 200, 1},
                        Case{15, 1, 200, 55}, Case{0, 0, 200, 200}})
    EXPECT_EQ(cmd_BalanceWidth(c.b, c.d, c.w), c.width) << c.b << " " << c.d << " " << c.w;
}

// Enters the command screen through the mode manager, so the lists, the choice and the set-up are
// filled as on a real entry. The tests then call Command with a gadget's number, which is also its
// index in the screen's gadget list. Fetch the instance again after leaving and re-entering the
// mode.
class CommandScreenTest : public MenuScreens {
 protected:
  void SetUp() override {
    MenuScreens::SetUp();
    scr_SetMode(kModeCommand);
    screen = cmd_Instance();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(scr_CurrentScreen(), screen);
  }
  bool Enabled(int32_t i) { return gdg_IsEnabled(gdg_Get(screen->gadgets, i)); }
  // The kind buttons keep their checked state in the flags only.
  bool Checked(int32_t i) { return (gdg_Get(screen->gadgets, i)->flags & kGadgetChecked) != 0; }
  CommandScreen* screen = nullptr;
};

TEST_P(CommandScreenTest, FirstEntryChoosesTheFirstBattleAndSkipsTheEmptyLowerLists) {
  // This is a reference to the live state, so the checks after Command see its changes without
  // fetching it again.
  const CommandListState& c = cmd_ListState();
  EXPECT_EQ(c.upperKind, kListBattles);
  EXPECT_EQ(c.side, 0);
  EXPECT_EQ(c.upperSelection, 0);
  ASSERT_EQ(c.upperList, file_BattleList);
  ASSERT_EQ(file_BattleList->count, 1);
  // Both lower lists are empty: their buttons are off and the lower kind moved on.
  EXPECT_FALSE(Enabled(9));
  EXPECT_FALSE(Enabled(10));
  EXPECT_EQ(c.lowerKind, kListSaves);
  EXPECT_TRUE(Enabled(6) && Enabled(7) && Enabled(8));
  EXPECT_TRUE(Checked(6));
  EXPECT_FALSE(Checked(7) || Checked(8));
  // Copy and delete act on the lower list only.
  EXPECT_FALSE(Enabled(4));
  EXPECT_FALSE(Enabled(5));
  // Choosing a list entry also writes it into the game set-up: kind, file name, row and the path
  // to work on. Starting a game depends on these being in step with the list.
  const GameSetup* s = game_Setup();
  EXPECT_EQ(s->gameKind, file_BattleList->GetGameKind(0));
  EXPECT_STREQ(s->fileName, file_BattleList->GetName(0));
  EXPECT_EQ(s->listChoice, 0);
  const std::string path = s->workPath;
  EXPECT_NE(path.find(file_BattleList->GetName(0)), std::string::npos) << path;
  // A battle has no end by morale.
  EXPECT_EQ(s->ruleFlags[kRuleEndMorale], 0);
  EXPECT_FALSE(Enabled(29));
  // The lower list box does nothing while both lower lists are empty.
  screen->Command(3, 0);
  EXPECT_EQ(c.side, 0);
}

// Each toggle changes three things together: the rule in the set-up, the stored preference and the
// button's check mark. The state before is read first because the starting values come from the
// preferences, so the test asks for a flip and not for a fixed value.
TEST_P(CommandScreenTest, RuleTogglesFlipTheSetupAndTheirPreference) {
  struct Case {
    int32_t gadget, rule, pref;
  };
  const Case cases[] = {{13, kRuleSeeEnemy1, kPrefSeeEnemyP},
                        {14, kRuleSeeEnemy0, kPrefSeeEnemyO},
                        {15, kRuleInitiative1, kPrefInitiativeP},
                        {16, kRuleInitiative0, kPrefInitiativeO},
                        {17, kRuleFullInfo1, kPrefFullInfoP},
                        {18, kRuleFullInfo0, kPrefFullInfoO},
                        {19, kRuleObey1, kPrefObeyP},
                        {20, kRuleObey0, kPrefObeyO},
                        {21, kRuleEndTimer, kPrefEndTimer},
                        {22, kRuleEndSDeath, kPrefEndSDeath}};
  GameSetup* s = game_Setup();
  for (const Case& c : cases) {
    const uint8_t before = s->ruleFlags[c.rule];
    screen->Command(c.gadget, 0);
    EXPECT_EQ(s->ruleFlags[c.rule], before ? 0 : 1) << c.gadget;
    EXPECT_EQ(pref_GetValue(c.pref), before ? 0 : 1) << c.gadget;
    EXPECT_EQ(Checked(c.gadget), !before) << c.gadget;
  }
  // The warning follows the sudden-death toggle: hidden, disabled and unchangeable while it is off.
  if (s->ruleFlags[kRuleEndSDeath]) screen->Command(22, 0);
  ASSERT_EQ(s->ruleFlags[kRuleEndSDeath], 0);
  const uint8_t warn = s->ruleFlags[kRuleEndSDWarn];
  // Calling Command directly passes by the gadget's hidden and disabled state, so the screen
  // itself has to refuse the change.
  screen->Command(23, 0);
  EXPECT_EQ(s->ruleFlags[kRuleEndSDWarn], warn);
  EXPECT_TRUE(gdg_IsHidden(gdg_Get(screen->gadgets, 23)));
  EXPECT_FALSE(Enabled(23));
  screen->Command(22, 0);
  EXPECT_FALSE(gdg_IsHidden(gdg_Get(screen->gadgets, 23)));
  screen->Command(23, 0);
  EXPECT_EQ(s->ruleFlags[kRuleEndSDWarn], warn ? 0 : 1);
}

// The menu can be used with the timer rule off, and the time is kept in both the set-up and the
// preferences.
TEST_P(CommandScreenTest, TimerMenuStoresItsItemsTimerEvenWithTheTimerOff) {
  GameSetup* s = game_Setup();
  if (s->ruleFlags[kRuleEndTimer]) screen->Command(21, 0);
  EXPECT_TRUE(Enabled(24));
  for (int16_t item : {2, 0, 3}) {
    // The selection is set on the gadget first because the command reads the item from there. Item
    // 2 stores 27000, item 0 stores 9000 and item 3 stores 36000.
    gdg_SetMenuSelection(gdg_Get(screen->gadgets, 24), item);
    screen->Command(24, 0);
    EXPECT_EQ(s->timeLimit, 9000 * (item + 1));
    EXPECT_EQ(pref_GetValue(kPrefTimerVal), 9000 * (item + 1));
  }
}

// Gadgets 6, 7 and 8 choose battles, operations and campaigns. A change of kind also selects an
// entry of the new list, so the set-up's file name and kind follow at once, and the end by morale
// is switched with them.
TEST_P(CommandScreenTest, KindButtonsChooseTheListAndItsGameKind) {
  const CommandListState& c = cmd_ListState();
  GameSetup* s = game_Setup();
  screen->Command(7, 0);
  EXPECT_EQ(c.upperKind, kListOperations);
  EXPECT_EQ(c.upperList, file_OperationList);
  EXPECT_TRUE(Checked(7));
  EXPECT_FALSE(Checked(6));
  EXPECT_EQ(s->gameKind, file_OperationList->GetGameKind(0));
  EXPECT_STREQ(s->fileName, file_OperationList->GetName(0));
  // Not a battle: the end by morale is on and its toggle usable.
  EXPECT_EQ(s->ruleFlags[kRuleEndMorale], 1);
  EXPECT_TRUE(Enabled(29));
  screen->Command(8, 0);
  EXPECT_EQ(c.upperList, file_CampaignList);
  EXPECT_STREQ(s->fileName, file_CampaignList->GetName(0));
  screen->Command(6, 0);
  EXPECT_EQ(c.upperList, file_BattleList);
  EXPECT_EQ(s->ruleFlags[kRuleEndMorale], 0);
}

// A click on a row asks for a start by leaving a pending value, here 1, the number of the start
// command. For a battle, clicking the row that is already chosen is enough; for a campaign the two
// clicks must also be close in time.
TEST_P(CommandScreenTest, SecondClickOnTheChosenBattleStartsItAndACampaignNeedsADoubleClick) {
  ListBoxRow row;
  row.rowNumber = 0;
  const Rect r{0, 0, 403, 20};
  scr_ClearPendingValue();
  file_SelectBattleRow(&row, r, 5, 5);
  EXPECT_TRUE(scr_HasPendingValue()) << "the first battle is already the choice";
  EXPECT_EQ(scr_GetPendingValue(), 1);

  screen->Command(8, 0);
  ListBoxRow campaign;
  campaign.rowNumber = 0;
  struct Case {
    int32_t secondClickAt;
    bool starts;
  };
  // The first click comes at 1000. A second at 1100 is 100 milliseconds later and starts the
  // campaign; one at 9000 is 8000 later and does not.
  for (const Case& c : {Case{1100, true}, Case{9000, false}}) {
    Clock(1000);
    scr_ClearPendingValue();
    file_SelectCampaignRow(&campaign, r, 5, 5);
    screen->Command(2, 0);  // the list box's own command follows and takes side 0 again
    EXPECT_EQ(cmd_ListState().side, 0);
    // Cleared again so that the check below sees what the second click did and nothing from the
    // first.
    scr_ClearPendingValue();
    Clock(c.secondClickAt);
    file_SelectCampaignRow(&campaign, r, 5, 5);
    EXPECT_EQ(scr_HasPendingValue(), c.starts) << c.secondClickAt;
    screen->Command(2, 0);
    Clock(50000 + c.secondClickAt);  // the next round's first click is no double click
    file_SelectCampaignRow(&campaign, r, 5, 5);
    screen->Command(2, 0);
  }
}

// Placing turns the strengths into knob positions, and snapping turns the positions back into
// strengths and stores them as preferences. Knobs standing exactly on their positions must give
// back 3 and 1.
TEST_P(CommandScreenTest, StrengthKnobsShowTheSetupAndSnapIntoIt) {
  GameSetup* s = game_Setup();
  s->strength[1] = 3;
  s->strength[0] = 1;
  screen->PlaceStrengthKnobs();
  screen->SnapStrengthKnobs();
  EXPECT_EQ(s->strength[1], 3);
  EXPECT_EQ(s->strength[0], 1);
  EXPECT_EQ(pref_GetValue(kPrefStrengthP), 3);
  EXPECT_EQ(pref_GetValue(kPrefStrengthO), 1);
}

TEST_P(CommandScreenTest, StartingTheChosenBattleGoesToTheBattleGroups) {
  screen->Command(1, 0);
  EXPECT_EQ(scr_GetMode(), kModeBattleGroupEdit);
  EXPECT_EQ(file_BattleList, nullptr) << "the lists are freed when a game starts";
  // The choice lives on in the set-up after the lists it came from are gone.
  EXPECT_EQ(game_Setup()->gameKind, 1);
}

// The choice is held outside the screen's visit, so going to the map preview and back finds
// operations still chosen and their list in place.
TEST_P(CommandScreenTest, TheChoiceSurvivesLeavingAndTheMapButtonOpensThePreview) {
  screen->Command(7, 0);
  screen->Command(30, 0);
  EXPECT_EQ(scr_GetMode(), kModeMap);
  scr_Back();
  ASSERT_EQ(scr_GetMode(), kModeCommand);
  EXPECT_EQ(cmd_ListState().upperKind, kListOperations);
  EXPECT_EQ(cmd_ListState().upperList, file_OperationList);
}

TEST_P(CommandScreenTest, ANewOperationIsSavedThenShownLockedAndDeletingItFallsBackToTheUpperList) {
  const std::filesystem::path save = std::filesystem::path(screenstest::GameDir()) / "Games" / "Save" / "qv5cmdtest";
  // The save is written into the real game folder, so one left by an interrupted run is removed
  // first.
  std::filesystem::remove(save);
  screen->Command(7, 0);
  // The dialogs take their answers while the command is running, so the script has to be loaded
  // before it: the name for the save first, then OK.
  pf::hl_LoadScriptText("answer text qv5cmdtest\nanswer ok\n");
  screen->Command(1, 0);
  EXPECT_EQ(scr_GetMode(), kModeStrategic);
  ASSERT_TRUE(std::filesystem::exists(save));
  EXPECT_EQ(game_Setup()->gameKind, 2);

  // Entering the mode again reads the game lists anew, which is how the new save comes to be
  // shown.
  scr_SetMode(kModeCommand);
  screen = cmd_Instance();
  const CommandListState& c = cmd_ListState();
  EXPECT_EQ(c.lowerKind, kListSaves) << "no battles of the player's: the saved games are shown";
  ASSERT_TRUE(Enabled(10));
  screen->Command(10, 0);
  EXPECT_EQ(c.side, 1);
  EXPECT_STREQ(game_Setup()->fileName, "qv5cmdtest");
  // A saved game's options are its own and locked.
  for (int32_t g : {13, 14, 21, 22, 24, 29}) EXPECT_FALSE(Enabled(g)) << g;
  EXPECT_TRUE(gdg_IsHidden(gdg_Get(screen->gadgets, 26)));
  EXPECT_TRUE(gdg_IsHidden(gdg_Get(screen->gadgets, 27)));
  EXPECT_FALSE(gdg_IsHidden(gdg_Get(screen->gadgets, 25)));
  EXPECT_TRUE(Enabled(4) && Enabled(5));
  const intptr_t strength = pref_GetValue(kPrefStrengthP);
  // Knob 0 is locked with the other options, so dragging it must leave the preference alone.
  screen->DragStrengthKnob(0);
  EXPECT_EQ(pref_GetValue(kPrefStrengthP), strength);

  pf::hl_LoadScriptText("answer no\n");
  screen->Command(5, 0);
  EXPECT_TRUE(std::filesystem::exists(save));
  // The Delete key (a key-down event of code 46) deletes as the button does; a character 46 does not.
  InputEvent dot;
  dot.kind = kInputChar;
  dot.code = 46;
  // The yes is loaded before the character event, so a wrong deletion would go through and be
  // seen. The character does not use it up, and it then answers the question raised by the Delete
  // key.
  pf::hl_LoadScriptText("answer yes\n");
  screen->Key(dot);
  EXPECT_TRUE(std::filesystem::exists(save));
  InputEvent del;
  del.kind = kInputKeyDown;
  del.code = 46;
  screen->Key(del);
  EXPECT_FALSE(std::filesystem::exists(save));
  // The lower lists are empty again with the save gone, so the choice returns to the upper side
  // and the saved games button goes off.
  EXPECT_EQ(c.side, 0);
  EXPECT_EQ(c.upperKind, kListBattles);
  EXPECT_FALSE(Enabled(10));
  // The checks above let the test go on after a failure, so this still clears the game folder if
  // the deletion did not happen.
  std::filesystem::remove(save);
}

TEST_P(CommandScreenTest, RestoringTheSavedChoiceAppliesItToTheSetup) {
  CommandListState& saved = cmd_SavedChoice();
  // Starts from the current state so that the fields not set below hold usable values.
  saved = cmd_ListState();
  saved.upperKind = kListCampaigns;
  saved.side = 0;
  saved.upperSelection = 0;
  // Restoring has to do more than copy the state: the list pointer, file name and game kind must
  // follow the campaign choice.
  screen->RestoreChoice();
  EXPECT_EQ(cmd_ListState().upperKind, kListCampaigns);
  EXPECT_EQ(cmd_ListState().upperList, file_CampaignList);
  EXPECT_STREQ(game_Setup()->fileName, file_CampaignList->GetName(0));
  EXPECT_EQ(game_Setup()->gameKind, file_CampaignList->GetGameKind(0));
}

INSTANTIATE_TEST_SUITE_P(Formats, CommandScreenTest, ::testing::Bool());

}  // namespace
