// The lesson scripts and the lesson engine: keywords, the reader's entries and limits, the engine's
// states, its checks of orders and strike targets, the hold of the lesson team's goal, and every
// boot camp lesson of the installation played from its start to its end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/ai.h"
#include "ai/goal.h"
#include "battleui/sel.h"
#include "battleui/tut.h"
#include "data/game.h"
#include "render/gfx_anim.h"
#include "render/render.h"
#include "shell/gdg.h"
#include "shell/popup.h"
#include "sim/sim.h"
#include "sim/sim_tick.h"
#include "ui_fixture.h"

namespace {

using uitest::F;

std::string WriteScript(const std::string& name, const std::string& text) {
  const auto dir = std::filesystem::temp_directory_path() / "qv5_lessons";
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

TEST(LessonKeywords, TheLongerKeywordsAreTestedFirstAndAnUnknownWordIsZero) {
  struct Case {
    const char* word;
    int32_t action, command;
  } cases[] = {{"MOVE_FASTER", kLaMoveFast, 0},
               {"MOVE", kLaMove, 0},
               {"FR_MV_MARKER", kLaMarker, 0},
               {"DEFEND", kLaDefend, 0},
               {"SMOKE", kLaSmoke, 0},
               {"SPACE_BAR", kLaSpaceBar, 0},
               {"AIR_STRIKE", kLaAirStrike, 0},
               {"ARROW_TEAM", 0, kLcArrowTeam},
               {"REMOVE_ARROW", kLaMove, kLcRemoveArrow},
               {"ARROW", 0, kLcArrow},
               {"CENTER_TEAM", 0, kLcCenterTeam},
               {"CENTER", 0, kLcCenter},
               {"TEAM_MFAST", 0, kLcTeamMoveFast},
               {"AIR_STRIKE_ACTIVE", kLaAirStrike, kLcAirStrikeActive},
               {"BARRAGE_ACTIVE", kLaBarrage, kLcBarrageActive},
               {"ZOOM_INACTIVE", 0, kLcZoomInactive},
               {"CHANGE_VL_CONTROL", 0, kLcChangeControl},
               {"popup", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(tut_ParsePlayerAction(c.word), c.action) << c.word;
    EXPECT_EQ(tut_ParseLessonCommand(c.word), c.command) << c.word;
  }
}

const char* const kTwoLessons =
    "[INTRO] a header on the first line is a comment\n"
    "# comment\n"
    "[OUTTRO INTRO]\n"  // contains OUTTRO before INTRO is tested? no: INTRO is tested first
    "* 18 7\n"
    "* The title\n"
    "* First line\n"
    "[BEGIN LESSON]\n"
    "* MOVE 0 1 12 7\n"  // the entry after the header is always dropped
    "* MOVE_FASTER 0 3 12 7\n"
    "?\n"
    "! ARROW_TEAM 0 4 0 3\n"
    "# between\n"
    "! POPUP 1 0 0 0\n"
    "* one\n"
    "* two\n"
    "?\n"
    "! POPUP 0 0 0 0\n"
    "* well done\n"
    "?\n"
    "! POPUP 2 x 0 0\n"
    "* try again\n"
    "[END LESSON]\n"
    "[BEGIN LESSON]\n"
    "# lesson 2\n"
    "* SELECT_TEAM 1 2 0 0\n"
    "! CENTER 3 4 0 0\n"  // no separator: taken as one and lost
    "! POPUP 3 0 0 0\n"
    "* hello\n"
    "?\n"
    "?\n"
    "[END LESSON]\n"
    "[OUTTRO]\n"
    "* 16 0\n"
    "* Done\n";

TEST(LessonScript, IntroLessonsAndClosingAreReadEntryByEntry) {
  ASSERT_TRUE(tut_OpenScript(WriteScript("two.txt", kTwoLessons).c_str()));
  LessonTextSection text;
  LessonRecord lesson;
  EXPECT_FALSE(tut_ReadTextSection(&text, true));  // the next section is the introduction
  ASSERT_TRUE(tut_ReadTextSection(&text, false));
  EXPECT_EQ(text.titleSize, 18);
  ASSERT_EQ(text.lineCount, 2);
  EXPECT_STREQ(text.lines[0], " The title\n");
  ASSERT_TRUE(tut_ReadLesson(&lesson));
  EXPECT_EQ(lesson.action, kLaMoveFast);
  EXPECT_EQ((std::vector<int32_t>{lesson.a1, lesson.a2, lesson.a3, lesson.a4}), (std::vector<int32_t>{0, 3, 12, 7}));
  ASSERT_EQ(lesson.commandCount, 2);
  EXPECT_EQ(lesson.commands[0].code, kLcArrowTeam);
  EXPECT_EQ(lesson.commands[0].p4, 3);
  EXPECT_EQ(lesson.commands[1].code, kLcPopup);
  ASSERT_EQ(lesson.commands[1].textCount, 2);
  EXPECT_STREQ(lesson.commands[1].text[1], " two\n");
  ASSERT_EQ(lesson.successCount, 1);
  EXPECT_STREQ(lesson.commands[kLessonSuccessBase].text[0], " well done\n");
  ASSERT_EQ(lesson.hintCount, 1);
  EXPECT_EQ(lesson.commands[kLessonHintBase].p1, 2);
  EXPECT_EQ(lesson.commands[kLessonHintBase].p2, 0);  // not a number
  ASSERT_TRUE(tut_ReadLesson(&lesson));
  EXPECT_EQ(lesson.action, kLaSelectTeam);
  ASSERT_EQ(lesson.commandCount, 1);  // the CENTER line served as the separator
  EXPECT_EQ(lesson.commands[0].p1, 3);
  EXPECT_FALSE(tut_ReadLesson(&lesson));
  ASSERT_TRUE(tut_ReadTextSection(&text, true));
  EXPECT_STREQ(text.lines[0], " Done\n");
  EXPECT_FALSE(tut_ReadTextSection(&text, true));
  tut_CloseScript();
}

TEST(LessonScript, AScriptWithoutIntroductionStartsWithItsFirstLessonWhole) {
  ASSERT_TRUE(tut_OpenScript(WriteScript("nointro.txt",
                                         "# lessons only\n[BEGIN LESSON]\n# one\n* HIDE 0 2 0 0\n?\n"
                                         "! POPUP 0 0 0 0\n* hide\n?\n?\n[END LESSON]\n")
                                 .c_str()));
  LessonTextSection text;
  LessonRecord lesson;
  EXPECT_FALSE(tut_ReadTextSection(&text, false));
  ASSERT_TRUE(tut_ReadLesson(&lesson));
  EXPECT_EQ(lesson.action, kLaHide);
  EXPECT_EQ(lesson.a2, 2);
  EXPECT_EQ(lesson.commandCount, 1);
  tut_CloseScript();
}

TEST(LessonScript, ListsAndLinesStayWithinTheirRecordsAndAMissingScriptReadsAsEmpty) {
  std::string s = "#\n[BEGIN LESSON]\n#\n* FIRE 0 0 1 1\n?\n";
  for (int i = 0; i < 35; ++i) s += "! CENTER 1 1 0 0\n";
  s += "! POPUP 0 0 0 0\n";
  for (int i = 0; i < 12; ++i) s += "* " + std::string(100, char('a' + i)) + "\n";
  s += "?\n[END LESSON]\n";
  ASSERT_TRUE(tut_OpenScript(WriteScript("long.txt", s).c_str()));
  LessonRecord lesson;
  ASSERT_TRUE(tut_ReadLesson(&lesson));
  EXPECT_EQ(lesson.commandCount, kLessonCommandSlots);
  EXPECT_EQ(lesson.successCount, 0);
  tut_CloseScript();
  // A popup line keeps its first 79 characters; the rest of the line is no entry of its own.
  ASSERT_TRUE(tut_OpenScript(WriteScript("wide.txt", "#\n[BEGIN LESSON]\n#\n* FIRE 0 0 1 1\n?\n! POPUP 0 0 0 0\n* " +
                                                         std::string(100, 'w') + "\n?\n[END LESSON]\n")
                                 .c_str()));
  ASSERT_TRUE(tut_ReadLesson(&lesson));
  ASSERT_EQ(lesson.commands[0].textCount, 1);
  EXPECT_EQ(std::string(lesson.commands[0].text[0]), " " + std::string(78, 'w'));
  tut_CloseScript();
  LessonTextSection text;
  EXPECT_FALSE(tut_OpenScript("/nonexistent/boot9.txt"));
  EXPECT_FALSE(tut_ReadTextSection(&text, false));
  EXPECT_FALSE(tut_ReadLesson(&lesson));
}

// The engine in a lesson battle, with the order menu and teams of the battle interface's fixture.
class LessonEngineTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    game_Setup()->gameKind = kGameTutorial;
    sel_Services().selectTeam = [](TeamInstance* t) { sel_SelectTeam(0, t); };
    ai.side = 0;
    Team(0, 1)->ai = &ai;
    ai.orderGoal = &goal;
    sim_SetLeaveBattleRequest(false);
  }
  void TearDown() override {
    ai.orderGoal = nullptr;
    tut_End();
    if (scr_IsPopupOpen()) scr_ClosePopup();
    sim_SetLeaveBattleRequest(false);
    UiTest::TearDown();
  }
  void Start(const std::string& script) {
    tut_Start();
    tut_OpenScript(script.c_str());
    tut_BattleStep();
  }
  // A press inside the open popup box, or anywhere for the introduction and closing texts.
  bool PressOnPopup() {
    const Rect& b = tut_Engine().popupBox;
    return tut_OnClick(b.left + 5, b.top + 5);
  }
  OrderRecord* Order(TeamInstance* team, int32_t kind, int32_t x, int32_t y) {
    OrderRecord* o = ord_New();
    ord_SetTeam(o, team);
    o->kind = kind;
    o->targetX = x;
    o->targetY = y;
    return o;
  }
  int32_t State() const { return tut_Engine().state; }
  AiTeam ai;
  Goal goal;
};

TEST_F(LessonEngineTest, ADamagedScriptIsRefusedWithItsNameAndReadsAsNoScript) {
  EXPECT_FALSE(tut_OpenScript(WriteScript("damaged.txt", std::string("#\n[INTRO]\n* 1 0\n* x\0y\n", 22)).c_str()));
  LessonTextSection text;
  EXPECT_FALSE(tut_ReadTextSection(&text, false));
  // The lesson battle then has nothing to play and is left at its first frame.
  tut_Start();
  tut_OpenScript(WriteScript("damaged.txt", std::string("#\n\0", 3)).c_str());
  tut_BattleStep();
  EXPECT_TRUE(sim_LeaveBattleRequested());
}

const char* const kMoveLesson =
    "#\n[BEGIN LESSON]\n#\n* MOVE 0 1 5 5\n?\n! CENTER_TEAM 0 1 0 0\n! POPUP 0 0 0 0\n* move there\n?\n"
    "! POPUP 1 0 0 0\n* done\n?\n! POPUP 2 0 0 0\n* wrong place\n[END LESSON]\n"
    "[BEGIN LESSON]\n#\n* FIRE 0 1 2 2\n?\n! POPUP 0 0 0 0\n* fire\n?\n! POPUP 1 0 0 0\n* fired\n?\n"
    "! POPUP 2 0 0 0\n* not there\n[END LESSON]\n";

TEST_F(LessonEngineTest, AnOrderLessonRefusesAWrongTargetWithItsHintsAndAcceptsOnlyTheExpectedOrder) {
  Start(WriteScript("move.txt", kMoveLesson));
  EXPECT_EQ(State(), 3);  // no introduction: the first lesson's command list
  EXPECT_TRUE(tut_Engine().linePopupOpen);
  EXPECT_TRUE(tut_OnClick(tut_Engine().popupBox.right + 5, 5));  // outside the box: swallowed
  EXPECT_EQ(State(), 3);
  // Closing the popup has the view presented whole, so that no picture of the box stays behind.
  gfx_SetDirtyRectMode(true);
  EXPECT_TRUE(PressOnPopup());
  EXPECT_FALSE(gfx_DirtyRectMode());
  EXPECT_EQ(State(), 6);
  EXPECT_FALSE(tut_OnClick(700, 400));  // waiting: the press goes on to the battle
  // The order menu offers the expected order to the lesson team only.
  tut_EnableOrderMenu(Team(0, 1));
  Gadget* menu = ord_OrderMenu();
  ASSERT_NE(menu, nullptr);
  auto enabled = [&] {
    std::vector<int> on;
    const auto* state = static_cast<const PopUpMenuState*>(menu->kindData);
    for (int i = 0; i < kOrderMenuEntries; ++i) on.push_back((state->itemFlags[i] & kMenuItemDisabled) ? 0 : 1);
    return on;
  };
  EXPECT_EQ(enabled(), (std::vector<int>{1, 0, 0, 0, 0, 0, 0}));
  tut_EnableOrderMenu(Team(0, 2));
  EXPECT_EQ(enabled(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
  // Other teams' orders pass; 41 px from the expected corner is refused with the hint, 40 accepted.
  OrderRecord* other = Order(Team(0, 2), kOrderMove, 0, 0);
  EXPECT_TRUE(tut_CheckOrder(other));
  OrderRecord* wrong = Order(Team(0, 1), kOrderMove, 200 + 21, 200 + 20);
  EXPECT_FALSE(tut_CheckOrder(wrong));
  EXPECT_EQ(State(), 5);
  EXPECT_TRUE(PressOnPopup());
  EXPECT_EQ(State(), 6);
  OrderRecord* right = Order(Team(0, 1), kOrderMove, 200 - 20, 200 + 20);
  EXPECT_TRUE(tut_CheckOrder(right));
  EXPECT_TRUE(tut_Engine().orderAccepted);
  EXPECT_FALSE(tut_CheckOrder(other));  // nothing more until the lesson moves on
  OrderRecord* cease = Order(Team(0, 2), kOrderCeaseFire, 0, 0);
  EXPECT_TRUE(tut_CheckOrder(cease));
  ord_Free(cease);
  // The order's end starts the success; its popup pressed, the next lesson begins.
  tut_OnOrderDone(right);
  EXPECT_EQ(State(), 4);
  EXPECT_FALSE(tut_Engine().orderAccepted);
  EXPECT_TRUE(PressOnPopup());
  EXPECT_EQ(State(), 3);
  EXPECT_EQ(tut_Engine().lesson.action, kLaFire);
  EXPECT_EQ(tut_Engine().holdUntil, -1);
  for (OrderRecord* o : {other, wrong, right}) ord_Free(o);
}

TEST_F(LessonEngineTest, TheTeamAiHookEndsTheFireGoalOfTheLessonTeamOnceItsTimeHasPassed) {
  Start(WriteScript("fire.txt", kMoveLesson));
  PressOnPopup();
  OrderRecord* move = Order(Team(0, 1), kOrderMove, 200, 200);
  tut_OnOrderDone(move);
  ord_Free(move);
  PressOnPopup();  // the fire lesson
  PressOnPopup();
  ASSERT_EQ(State(), 6);
  OrderRecord* fire = Order(Team(0, 1), kOrderFire, 80, 80);
  ASSERT_TRUE(tut_CheckOrder(fire));
  goal.created = 7;
  F->clock = 800;                             // time count 8
  EXPECT_FALSE(tut_HoldLessonTeamGoal(&ai));  // takes the accepted order: hold until 8
  EXPECT_EQ(tut_Engine().holdUntil, 8);
  EXPECT_FALSE(tut_HoldLessonTeamGoal(&ai));
  F->clock = 900;
  AiTeam stranger;
  EXPECT_FALSE(tut_HoldLessonTeamGoal(&stranger));
  EXPECT_TRUE(tut_HoldLessonTeamGoal(&ai));
  EXPECT_EQ(goal.value, 0);
  ord_Free(fire);
}

TEST_F(LessonEngineTest, ScrollSpaceAndStrikeLessonsEndOnTheirOwnActions) {
  const std::string script =
      "#\n[BEGIN LESSON]\n#\n* SCROLL_MAP 0 0 0 0\n?\n! POPUP 0 0 0 0\n* scroll\n?\n! POPUP 0 0 0 0\n* ok\n?\n[END "
      "LESSON]\n"
      "[BEGIN LESSON]\n#\n* SPACE_BAR 0 0 0 0\n?\n! POPUP 0 0 0 0\n* space\n?\n! POPUP 0 0 0 0\n* ok\n?\n[END LESSON]\n"
      "[BEGIN LESSON]\n#\n* BARRAGE 4 4 0 0\n?\n! POPUP 0 0 0 0\n* aim\n?\n! POPUP 0 0 0 0\n* ok\n?\n"
      "! POPUP 0 0 0 0\n* miss\n[END LESSON]\n";
  Start(WriteScript("actions.txt", script));
  PressOnPopup();
  ASSERT_EQ(State(), 6);
  for (int i = 0; i < 39; ++i) EXPECT_FALSE(tut_OnPlayerAction(1, nullptr));
  EXPECT_TRUE(tut_OnPlayerAction(1, nullptr));  // the 40th step starts the success
  EXPECT_EQ(State(), 4);
  PressOnPopup();
  PressOnPopup();
  ASSERT_EQ(State(), 6);
  EXPECT_TRUE(tut_OnKey('a'));  // swallowed, nothing else
  EXPECT_EQ(State(), 6);
  EXPECT_TRUE(tut_ReplayLesson());
  EXPECT_EQ(State(), 7);
  PressOnPopup();
  EXPECT_EQ(State(), 6);
  EXPECT_TRUE(tut_OnKey(' '));
  EXPECT_EQ(State(), 4);
  EXPECT_FALSE(tut_ReplayLesson());  // only while waiting
  PressOnPopup();
  PressOnPopup();
  ASSERT_EQ(State(), 6);
  EXPECT_FALSE(tut_CheckStrikeTarget(160 + 31, 160));
  EXPECT_EQ(State(), 5);
  PressOnPopup();
  EXPECT_TRUE(tut_CheckStrikeTarget(160 + 15, 160 - 15));
  tut_OnBarrageVolley();
  EXPECT_EQ(State(), 4);
  PressOnPopup();  // no more lessons and no closing text: the battle is left
  EXPECT_TRUE(sim_LeaveBattleRequested());
  EXPECT_TRUE(sim_IsAborted());
}

// Every lesson of the boot camp, played as its hints ask, reaches its success and the closing text.
TEST_F(LessonEngineTest, ScriptCommandsGiveTheirOrdersPlaceArrowsAndStampSupports) {
  // The scripted orders: the team of side p1 and index p2, aimed at cell (p3, p4).
  struct OrderCase {
    int32_t code, kind, type;
    int16_t marker;
  };
  for (const OrderCase& c :
       {OrderCase{kLcTeamFire, kOrderFire, 12, '9'}, OrderCase{kLcTeamMoveFast, kOrderMoveFast, 2, '6'},
        OrderCase{kLcTeamSmoke, kOrderSmoke, 13, '<'}, OrderCase{kLcTeamHide, kOrderHide, 11, ';'}}) {
    ord_ClearQueues();
    LessonCommand cmd;
    cmd.code = c.code;
    cmd.p1 = 0, cmd.p2 = 2, cmd.p3 = 6, cmd.p4 = 4;
    tut_RunCommand(cmd);
    const OrderRecord* o = ord_FirstPending();
    ASSERT_NE(o, nullptr) << c.code;
    EXPECT_EQ(o->team, Team(0, 2)) << c.code;
    EXPECT_EQ(o->kind, c.kind) << c.code;
    EXPECT_EQ(o->type, c.type) << c.code;
    EXPECT_EQ(o->marker, c.marker) << c.code;
    EXPECT_EQ(o->targetX, 240) << c.code;
    EXPECT_EQ(o->targetY, 160) << c.code;
    // A team the map does not have gets nothing.
    ord_ClearQueues();
    cmd.p2 = 99;
    tut_RunCommand(cmd);
    EXPECT_EQ(ord_FirstPending(), nullptr) << c.code;
  }
  // Arrows by id: placed at a cell, taken away again; an id past the table places none.
  gfx_InitAnimPools();
  tut_Start();
  struct ArrowCase {
    int32_t code, id, count;
    bool present;
  };
  for (const ArrowCase& c : {ArrowCase{kLcArrow, 3, 1, true}, ArrowCase{kLcArrowTeam, 5, 2, true},
                             ArrowCase{kLcArrow, kLessonArrowIds, 2, false}, ArrowCase{kLcRemoveArrow, 3, 2, false}}) {
    LessonCommand cmd;
    cmd.code = c.code;
    cmd.p1 = c.id, cmd.p2 = 2, cmd.p3 = c.code == kLcArrowTeam ? 0 : 7, cmd.p4 = c.code == kLcArrowTeam ? 1 : 3;
    tut_RunCommand(cmd);
    EXPECT_EQ(tut_Engine().arrowCount, c.count) << c.code << " " << c.id;
    if (c.id < kLessonArrowIds) {
      EXPECT_EQ(tut_Engine().arrowById[c.id] != nullptr, c.present) << c.code << " " << c.id;
    }
  }
  ASSERT_NE(tut_Engine().arrowById[5], nullptr);
  int32_t tx = 0, ty = 0;
  TeamPoint(Team(0, 1), &tx, &ty);
  EXPECT_EQ(tut_Engine().arrowById[5]->x, tx);  // at the team's point
  EXPECT_EQ(tut_Engine().arrowById[5]->y, ty);
  tut_End();
  gfx_FreeAnimPools();
  // The support commands make the player's side's supports arrive now.
  GameRecord* record = game_NewGameRecord();
  record->battle.air_arrival_tick[0] = record->battle.barrage_arrival_tick[0] = -5;
  LessonCommand cmd;
  cmd.code = kLcBarrageActive;
  tut_RunCommand(cmd);
  cmd.code = kLcAirStrikeActive;
  tut_RunCommand(cmd);
  EXPECT_EQ(record->battle.barrage_arrival_tick[0], sim_BattleClock());
  EXPECT_EQ(record->battle.air_arrival_tick[0], sim_BattleClock());
}

TEST_F(LessonEngineTest, EveryBootCampLessonRunsFromItsStartToItsEnd) {
  const char* dir = std::getenv("QV5_GAME_DIR");
  ASSERT_NE(dir, nullptr);
  // The lessons name teams of the whole sample company, up to its mortar team (index 5).
  testbattle::MakeBattle(20, 20, 8, 42, 5);
  game_Setup()->gameKind = kGameTutorial;
  for (auto& side : g_units.teams)
    for (auto& t : side) t.ai = reinterpret_cast<AiTeam*>(&t);
  Team(0, 1)->ai = &ai;
  for (int n = 0; n < 5; ++n) {
    sim_SetLeaveBattleRequest(false);
    tut_End();
    const std::string path = std::string(dir) + "/Data/Bootcamp/boot" + std::to_string(n) + ".txt";
    Start(path);
    int successes = 0, steps = 0;
    bool hintSeen = false, closing = false;
    while (!sim_LeaveBattleRequested() && ++steps < 200) {
      const LessonEngine& e = tut_Engine();
      if (e.state != 6) {
        ASSERT_TRUE(e.textPopupOpen || e.linePopupOpen) << path << " state " << e.state;
        if (e.state == 4 && e.lesson.successPos == 1) ++successes;
        closing = closing || e.state == 2;
        PressOnPopup();
        continue;
      }
      const LessonRecord& l = e.lesson;
      const bool teamAction = l.action >= kLaMoveFast && l.action <= kLaSelectTeam;
      TeamInstance* team = teamAction ? Team(l.a1, l.a2) : nullptr;
      switch (l.action) {
        case kLaSelectTeam:
          ASSERT_TRUE(tut_OnPlayerAction(0, team));
          break;
        case kLaScrollMap:
          for (int i = 0; i < 40; ++i) tut_OnPlayerAction(1, nullptr);
          break;
        case kLaSpaceBar:
          tut_OnKey(' ');
          break;
        case kLaBarrage:
          ASSERT_TRUE(tut_CheckStrikeTarget(l.a1 * 40, l.a2 * 40));
          tut_OnBarrageVolley();
          break;
        default: {
          if (!hintSeen && l.hintCount > 0 && l.action <= kLaSmoke) {
            OrderRecord* wrong = Order(team, kOrderMove, l.a3 * 40 + 200, l.a4 * 40);
            EXPECT_FALSE(tut_CheckOrder(wrong));
            EXPECT_EQ(tut_Engine().state, 5);
            ord_Free(wrong);
            hintSeen = true;
            continue;
          }
          OrderRecord* o = Order(team, kOrderMove, l.a3 * 40, l.a4 * 40);
          ASSERT_TRUE(tut_CheckOrder(o)) << path;
          tut_OnOrderDone(o);
          ord_Free(o);
        }
      }
    }
    EXPECT_TRUE(sim_LeaveBattleRequested()) << path;
    EXPECT_GE(successes, 1) << path;
    EXPECT_TRUE(closing) << path;
  }
}

}  // namespace
