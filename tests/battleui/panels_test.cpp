// The battle screen's panels: the message log and lines, the chat line, the roster bar, the team
// panel's buttons and the view helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battleui/log.h"
#include "battleui/sel.h"
#include "battleui/ui_info.h"
#include "battleui/ui_lines.h"
#include "battleui/ui_panel.h"
#include "battleui/ui_roster.h"
#include "battleui/ui_view.h"
#include "data/game.h"
#include "render/gfx_dirty.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/pref.h"
#include "shell/reg.h"
#include "shell/res.h"
#include "shell/ui_text.h"
#include "Tools/qd.h"
#include "shell/scr.h"
#include "sim/sim.h"
#include "tests/shell/pref_fixture.h"
#include "ui_fixture.h"

namespace {

using uitest::F;

// Gadget graphics with the panel pictures' sizes (every other set empty).
void UsePanelGraphics() {
  // The lambda runs on the first call only. The encoded bytes stay in a static, so later tests
  // reuse them and the pointer handed over below stays valid after this function returns.
  static std::vector<uint8_t> bytes = [] {
    // image indexes this vector without a check, so a set number added below must stay under 400.
    std::vector<GdgSet> sets(400);
    // Appends one image of a single repeated pixel value, so the picture becomes image 0 of its
    // set. The tests depend on its size, not on what it shows.
    auto image = [&](uint32_t set, int32_t w, int32_t h) {
      sets[set].images.push_back(GdgImage{w, h, std::vector<uint16_t>(size_t(w) * size_t(h), 0x1234)});
    };
    // The log tests build on this size: text may be 155 - 5 = 150 pixels wide, and click positions
    // step by the row height of 24.
    image(kLogRowImage, 155, 24);
    image(kLogOlderImage, 14, 16);
    image(kLogNewerImage, 14, 16);
    image(223, 123, 31);
    image(252, 123, 31);
    image(20, 360, 34);
    image(kInfoSoldierRowSet, 190, 30);
    image(kInfoVehicleRowSet, 190, 22);
    for (uint32_t set : {3u, 4u, 16u, 17u, 25u, 22u, 8u, 15u, 38u}) image(set, 40, 20);
    return gdg_EncodeFile(sets);
  }();
  gdg_UseGraphicsBytes(bytes.data(), bytes.size(), false);
}

// Gives each test a fresh log, battle panels, message lines, roster bar and team panel over the
// fake services of UiTest. Tests that change the phase, the team list or the view size rebuild or
// lay out the part concerned themselves, because SetUp has already built it for four teams a side
// and an 800 by 462 view.
class PanelTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    UsePanelGraphics();
    // The test key is emptied before it is opened, so that settings stored by an earlier test do
    // not reach this one. If nothing can be read, the defaults are written instead.
    testkit::EmptyKey(testkit::TestFolder("qv5_panels_"));
    reg_Open();
    if (!pref_ReadAll()) pref_WriteDefaults();
    pref_SetValue(kPrefExpanded, 0);
    scr_SetScreenRect(Rect{0, 0, 800, 600});
    // g_units is global, so the team classes and counts are put back here in case an earlier test
    // changed them.
    for (auto& side : g_units.teams)
      for (auto& t : side) t.teamClass = 0;
    g_units.teamCount[0] = g_units.teamCount[1] = 4;
    log_Create();
    ui_CreateBattlePanels();
    uitest::Install();
    // Clicks on panels ask this service to select a team. Passing the request on to sel_SelectTeam
    // lets a test read the result through ui_SelectedTeam.
    sel_Services().selectTeam = [](TeamInstance* t) { sel_SelectTeam(0, t); };  // as the battle screen answers
    s = &ui_Services();
    view_SetMapExtent(60, 60);
    // Set before the message lines are created, since their number follows the view's height: 462
    // / 32 - 1 = 13.
    gfx_ViewSurfaces().world = Rect{0, 0, 800, 462};
    ui_CreateMessageLines();
    ui_CreateRosterBar();
    ui_BuildTeamPanel();
  }
  void TearDown() override {
    // Takes things down in the reverse order of SetUp, with the log going after the panels that
    // show it.
    ui_FreeMessageLines();
    ui_FreeBattlePanels();
    log_Destroy();
    gdg_ClearGraphics();
    UiTest::TearDown();
  }
  // The text is the message's number. On a fresh log with first left at 1 it equals the serial, so
  // Post(76) ends with text "76" and serial 76.
  void Post(int n, int first = 1) {
    for (int i = 0; i < n; ++i) log_PostMessage("Title", std::to_string(first + i).c_str());
  }
  // Serials start at 1, so 0 can stand for a row without a record.
  int32_t RowSerial(int row) {
    const MessageLogRecord* r = log_RowRecord(row);
    return r ? r->serial : 0;
  }
  // The same code can arrive as a character or as a key press; kind tells them apart, and the chat
  // test needs both.
  InputEvent Char(uint32_t c, uint16_t kind = kInputChar) {
    InputEvent e;
    e.kind = kind;
    e.code = c;
    return e;
  }
  // The live service table, so a test can replace a single callback, as the chat test does with
  // sendChat.
  UiServices* s = nullptr;
};

TEST_F(PanelTest, TheLogListsTheMessagesBeforeTheNewestBottomAlignedAndTheSummaryShowsTheNewest) {
  // The newest message belongs to the summary, and the three rows show those before it. With 2
  // messages only serial 1 is left, and it goes to the bottom row; with 10 the rows hold 7, 8 and
  // 9.
  struct Case {
    int messages;
    std::vector<int32_t> rows;  // serials in panel rows 0..2, 0 for an empty row
  } cases[] = {{1, {0, 0, 0}}, {2, {0, 0, 1}}, {3, {0, 1, 2}}, {4, {1, 2, 3}}, {10, {7, 8, 9}}};
  for (const Case& c : cases) {
    // Creating the log again restarts the serials at 1 for each case, which the expected numbers
    // rely on.
    log_Create();
    log_ViewLineCount();
    Post(c.messages);
    log_LayoutRows();
    EXPECT_EQ(log_View().rows, 3);
    EXPECT_EQ(log_SummaryRecord()->serial, c.messages) << c.messages;
    EXPECT_EQ((std::vector<int32_t>{RowSerial(0), RowSerial(1), RowSerial(2)}), c.rows) << c.messages;
  }
}

TEST_F(PanelTest, TheLogKeepsSeventyFiveMessagesRecyclingTheOldestAndCutsLongTexts) {
  // One message more than the log keeps, so serial 1 is dropped: index 0 is then serial 2 and
  // index 74 is serial 76.
  Post(76);
  const MessageLogView v = log_View();
  EXPECT_EQ(v.shown, 75);
  EXPECT_EQ(v.active, 75);
  EXPECT_EQ(log_Shown(0)->serial, 2);
  EXPECT_EQ(log_Shown(74)->serial, 76);
  EXPECT_STREQ(log_Shown(74)->text, "76");
  EXPECT_EQ(log_Shown(74)->textColour, 88);  // a general message is of class 3
  // Titles and texts are cut to 79 characters and terminated, whoever sends them.
  const std::string longText(200, 'x');
  log_PostTeamMessage(Team(0, 1), longText.c_str(), 0);
  const MessageLogRecord* r = log_SummaryRecord();
  EXPECT_EQ(std::string(r->text), std::string(79, 'x'));
  EXPECT_EQ(r->team, Team(0, 1));
  EXPECT_EQ(r->textColour, 24);
  EXPECT_EQ(r->tag, 0);
}

TEST_F(PanelTest, ALongMessageIsSetWholeInsideTheLogRowInALegibleSize) {
  DrawingPort* port = nullptr;
  qd_LoadTextStyles();  // the installation's style table
  ASSERT_TRUE(qd_CreatePort(&port, kPortOffscreen, Rect{0, 0, 200, 40}));
  // The current port is remembered and put back before the test's own port is disposed of, so that
  // the current port is not left pointing at a freed one.
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(port);
  ASSERT_TRUE(qd_BeginDraw());
  const int32_t width = 155 - 5;  // the row image less the text's margins
  // The installation's longest lines; a short one keeps the style's own size.
  for (int text : {28834, 28011, 28780}) {
    const char* line = res_GetString(text);
    // ui_TextWidth below is given no size, so the width check relies on the size that this call
    // leaves current.
    const int16_t size = log_FitRowText(line, width);
    EXPECT_GE(size, kLogSmallestTextSize) << line;
    EXPECT_LE(ui_TextWidth(line), width) << line << " at size " << size;
  }
  EXPECT_EQ(log_FitRowText("Under fire", width), qd_TextStyles()[11].size);
  qd_EndDraw();
  qd_SetPort(saved);
  qd_DisposePort(port);
}

TEST_F(PanelTest, ScrollingMovesBackThroughOlderMessagesWithinItsLimitsAndANewMessageJumpsToTheEnd) {
  Post(10);
  // Of 10 messages one is in the summary and three fill the rows, so the furthest top is 10 - 1 -
  // 3 = 6. The view starts there, at the newest end.
  EXPECT_EQ(log_View().maxTop, 6);
  EXPECT_EQ(log_View().top, 6);
  // ScrollDown lowers top and so goes towards older messages; ScrollUp goes back to newer ones.
  // From 6 a step of 3 gives top 3, whose first row is serial 4.
  log_ScrollDown(3);  // Ctrl and the upper button
  EXPECT_EQ(log_View().top, 3);
  EXPECT_EQ(log_Visible(0)->serial, 4);
  // Nine more steps from 3 would pass the start, so top stops at 0.
  for (int i = 0; i < 3; ++i) log_ScrollDown(3);
  EXPECT_EQ(log_View().top, 0);
  // Nine single steps from 0 stop at the limit of 6.
  for (int i = 0; i < 9; ++i) log_ScrollUp(1);
  EXPECT_EQ(log_View().top, 6);
  // Leaves the view at 5, off the end, so the next check shows the jump and not merely a view that
  // was already there. With 11 messages the end is 11 - 1 - 3 = 7.
  log_ScrollDown(1);
  Post(1, 11);
  EXPECT_EQ(log_View().top, 7);
  EXPECT_EQ(log_View().maxTop, 7);
}

TEST_F(PanelTest, AClickOnALogRowActsOnItsTeamAndAGeneralMessageOnlySounds) {
  // A view smaller than the map, so that centring on the team has room to move it.
  gfx_ViewSurfaces().world = Rect{0, 0, 400, 300};
  // The team must stand more than half a view, 200 pixels, from the map's left edge; otherwise
  // centring would leave the left edge at 0 and the check below would fail.
  Team(0, 2)->tile = 20 * 15 + 15;
  log_PostTeamMessage(Team(0, 2), "Under fire", 1);
  log_PostMessage("Battle", "General");
  // Takes the summary line, which pushes the two messages before it into rows 1 and 2 and leaves
  // row 0 empty.
  log_PostMessage("Battle", "Newest");
  log_LayoutRows();
  const BattlePanel* p = ui_Screen().log;
  ImageSize row{0, 0};
  gdg_GetImageEntry(kLogRowImage, 0, &row);
  // The rows begin 17 pixels below the panel's inner top. With rows 24 high, y1 is 17 + 24 + 5 =
  // 46, five pixels into row 1, and y2 is 70, the same place in row 2.
  const int32_t x = p->inner.left + 10, y1 = p->inner.top + 17 + row.height + 5, y2 = y1 + row.height;
  ASSERT_EQ(RowSerial(1), 1);
  ASSERT_EQ(RowSerial(2), 2);
  // Forgets calls recorded so far, so that the sound list holds only what the click plays.
  F->calls.clear();
  log_OnViewClick(x, y2, 0);  // the general message
  EXPECT_EQ(F->Sounds(), std::vector<int32_t>{73});
  EXPECT_EQ(ui_SelectedTeam(), nullptr);
  log_OnViewClick(x, y1, 0);  // the team's message: selected and centred on
  EXPECT_EQ(ui_SelectedTeam(), Team(0, 2));
  EXPECT_GT(gfx_ViewSurfaces().world.left, 0);
  // The summary line names no team: nothing happens.
  log_OnSummaryClick();
  EXPECT_EQ(ui_SelectedTeam(), Team(0, 2));
}

TEST_F(PanelTest, MessageLinesTakeAtMost130CharactersStepDownTheViewAndExpireAfter6000Ms) {
  ASSERT_EQ(ui_MessageLineCount(), 462 / 32 - 1);
  // A text of 131 characters is refused outright, not cut, so no line becomes active.
  ui_AddMessageLine(std::string(131, 'a').c_str(), 3);
  EXPECT_EQ(ui_ActiveMessageLines(), 0);
  // The clock reaches 0 again after 4096 ms, so 6000 ms later it reads 1904. The line's age comes
  // out right only as an unsigned 32-bit difference; comparing the two times directly would fail
  // here.
  F->now = 0xFFFFF000u;  // the clock wraps during the line's life
  ui_AddMessageLine(std::string(130, 'a').c_str(), 3);
  EXPECT_EQ(ui_MessageLineRing(), 1);  // the first line of a battle lands in entry 1
  EXPECT_EQ(ui_MessageLine(1)->y, 16 + 32);
  F->now += 6000;
  ui_ExpireMessageLines();
  // At an age of exactly 6000 ms the line is still shown; it goes at 6001.
  EXPECT_EQ(ui_ActiveMessageLines(), 1);
  F->now += 1;
  ui_ExpireMessageLines();
  EXPECT_EQ(ui_ActiveMessageLines(), 0);
  EXPECT_EQ(ui_MessageLine(1)->active, 0);
  // Every slot once round the ring, then the oldest slot again: the count stays by the slots.
  for (int i = 0; i < ui_MessageLineCount() + 2; ++i) ui_AddMessageLine("line", 3);
  // 15 lines were added to 13 slots, so the last two replaced lines that were still active and
  // must not be counted again.
  EXPECT_EQ(ui_ActiveMessageLines(), ui_MessageLineCount());
}

TEST_F(PanelTest, TheChatLineTakesCharactersOnlyKeepsItsTextOnTildeAndSendsOnEnter) {
  std::vector<std::string> sent;
  // The callback below captures nothing, so it reaches this test's vector through a static
  // pointer, which is set anew on each run.
  static std::vector<std::string>* out = nullptr;
  out = &sent;
  s->sendChat = [](const char* text, int32_t colour) {
    out->push_back(std::string(text) + "/" + std::to_string(colour));
  };
  ui_SetChatOpen(true);
  ui_ChatKey(Char(13));  // empty: only closes
  EXPECT_FALSE(ui_IsChatOpen());
  EXPECT_TRUE(sent.empty());
  ui_SetChatOpen(true);
  for (char c : std::string("hi!")) ui_ChatKey(Char(static_cast<uint32_t>(c)));
  // Code 46 would be a full stop as a character. As a key-down event it must leave the text alone.
  ui_ChatKey(Char(46, kInputKeyDown));  // a key-down event is no character
  // Code 8 is Backspace and removes the "!", leaving "hi".
  ui_ChatKey(Char(8));
  ui_ChatKey(Char('~'));
  EXPECT_FALSE(ui_IsChatOpen());
  EXPECT_STREQ(ui_ChatText(), "hi");
  ui_SetChatOpen(true);
  // The kept "hi" counts towards the limit of 99 characters, so only 97 of the 120 letters fit.
  for (int i = 0; i < 120; ++i) ui_ChatKey(Char('z'));
  EXPECT_EQ(std::string(ui_ChatText()).size(), 99u);
  ui_ChatKey(Char(13));
  ASSERT_EQ(sent.size(), 1u);
  // Enter passes on the whole text with colour 56 and then empties the line, unlike the tilde,
  // which keeps it.
  EXPECT_EQ(sent[0], "hi" + std::string(97, 'z') + "/56");
  EXPECT_STREQ(ui_ChatText(), "");
}

TEST_F(PanelTest, CohesionBandsGiveTheRosterAndPanelPicturesAndTheNameColour) {
  // The values sit at the edges of the bands: 161 is the last of band 0, 283 to 349 is band 3, and
  // 350 starts band 4. The table does not fix where band 1 turns into band 2, only that it happens
  // between 162 and 282. Only band 0 changes the name colour.
  struct Case {
    int32_t cohesion, band, roster, panel, colour;
  } cases[] = {{161, 0, 224, 23, 3},   {162, 1, 244, 27, 255}, {282, 2, 242, 26, 255},
               {283, 3, 257, 28, 255}, {349, 3, 257, 28, 255}, {350, 4, 234, 24, 255}};
  for (const Case& c : cases) {
    const int32_t band = ui_StrengthBand(c.cohesion);
    EXPECT_EQ(band, c.band) << c.cohesion;
    EXPECT_EQ(ui_RosterBandPicture(band), c.roster) << c.cohesion;
    EXPECT_EQ(ui_PanelBandPicture(band), c.panel) << c.cohesion;
    EXPECT_EQ(ui_BandNameColour(band), c.colour) << c.cohesion;
  }
}

// Goals of the fake team AI: a goal is a type and a speed, read through the order services.
struct FakeGoal {
  // The fake travels as a Goal pointer and is cast back by the callbacks in the test below. Each
  // goal reader used there has to be replaced too, as a real one would read this memory as a Goal.
  int32_t type, speed, ordered, smoke;
};
// Global because the callbacks capture nothing. Null stands for a team without a goal.
FakeGoal* g_goal = nullptr;

TEST_F(PanelTest, TheRosterIconFollowsThePendingOrderTheHostsGoalOrTheServersView) {
  TeamInstance* t = Team(0, 0);
  OrderServices& o = ord_Services();
  o.currentGoal = [](AiTeam*) { return reinterpret_cast<Goal*>(g_goal); };
  o.goalType = [](Goal* g) { return reinterpret_cast<FakeGoal*>(g)->type; };
  o.goalSpeed = [](Goal* g) { return reinterpret_cast<FakeGoal*>(g)->speed; };
  o.goalIsOrdered = [](Goal* g) { return reinterpret_cast<FakeGoal*>(g)->ordered; };
  o.goalSmokeFlag = [](Goal* g) { return reinterpret_cast<FakeGoal*>(g)->smoke; };
  // Deployment: the pending order's kind.
  game_Setup()->battleStarted = 0;
  EXPECT_EQ(ui_TeamOrderIcon(t), 41);
  OrderRecord* defend = ord_New();
  ord_SetTeam(defend, t);
  defend->kind = kOrderDefend;
  ord_Append(ord_PendingQueue(), defend);
  EXPECT_EQ(ui_TeamOrderIcon(t), 43);
  t->underFire = 1;  // the alarm
  EXPECT_EQ(ui_TeamOrderIcon(t), 44);
  t->underFire = 0;
  // The host's goals; the player's orders turn 42 and 43 into 44 and 45.
  game_Setup()->battleStarted = 1;
  g_goal = nullptr;
  EXPECT_EQ(ui_TeamOrderIcon(t), 42);
  // Type 2 shows how speed picks the icon: 49, 18 and 51 for speeds 0, 1 and 2. Type 5 has its
  // smoke flag set and gives 35, and type 9 goes from 43 to 45 once ordered.
  struct HostCase {
    FakeGoal goal;
    int32_t icon;
  } host[] = {{{2, 0, 0, 0}, 49}, {{1, 0, 0, 0}, 41}, {{2, 1, 0, 0}, 18}, {{2, 2, 0, 0}, 51}, {{4, 3, 0, 0}, 5},
              {{5, 3, 0, 1}, 35}, {{9, 3, 0, 0}, 43}, {{9, 3, 1, 0}, 45}, {{11, 3, 0, 0}, 15}};
  for (HostCase& c : host) {
    g_goal = &c.goal;
    EXPECT_EQ(ui_TeamOrderIcon(t), c.icon) << c.goal.type;
  }
  // Without an AI team the host has no goal to ask for, so there is no icon.
  t->ai = nullptr;
  EXPECT_EQ(ui_TeamOrderIcon(t), -1);
  // The client's table from the server's view of the goal.
  game_Setup()->network = 1;
  F->client = true;
  // The server's goal numbers are not the host's goal types: 1 at speed 0 gives 49 here but 41 on
  // the host. Goal -1 gives 42, the same icon as a host team without a goal.
  struct ClientCase {
    int32_t goal, speed, ordered, alarm, icon;
  } client[] = {{1, 0, 0, 0, 49},  {2, 1, 0, 0, 18},  {1, 2, 0, 0, 51}, {1, 3, 0, 0, -1}, {1, 3, 0, 1, -1},
                {3, 0, 0, 0, 15},  {4, 0, 0, 0, 7},   {6, 0, 0, 0, 5},  {7, 0, 1, 0, 44}, {9, 0, 1, 0, 45},
                {11, 0, 1, 0, 18}, {13, 0, 0, 1, 36}, {-1, 0, 0, 0, 42}};
  for (const ClientCase& c : client) {
    // t->ai is still null from the host part, so these icons must come from the team's own fields
    // alone.
    t->shownGoalType = c.goal;
    t->speed = c.speed;
    t->ordered = c.ordered;
    t->underFire = static_cast<uint8_t>(c.alarm);
    EXPECT_EQ(ui_TeamOrderIcon(t), c.icon) << c.goal << " " << c.speed;
  }
}

TEST_F(PanelTest, TheRosterTakesTheFirstFifteenRecordsWithoutGapsAndAClickSelectsOrCentres) {
  auto& teams = g_units.teams[0];
  // Adding records may move the vector's storage, so pointers to teams taken before this line must
  // not be used after it.
  teams.resize(18, teams[0]);
  for (int i = 0; i < 18; ++i) {
    teams[size_t(i)].index = int16_t(i);
    teams[size_t(i)].teamClass = 0;
    teams[size_t(i)].tile = int16_t(20 * 10 + i);
  }
  // Two ways to be left out: a class of -1 and a body kept out. Only records 0 to 14 are looked
  // at, so 15 - 2 = 13 teams appear and records 15 to 17 do not move up to fill the rest.
  teams[2].teamClass = -1;
  teams[5].body.keptOut = 1;
  g_units.teamCount[0] = 18;
  // SetUp built the bar for four teams, so it has to be built again from the changed list.
  ui_CreateRosterBar();
  std::vector<int> shown;
  for (int s = 0; s < kRosterSlots; ++s)
    if (ui_RosterSlot(s)->team) shown.push_back(ui_RosterSlot(s)->teamIndex);
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  // Slot 4 is column 1, row 1.
  const Rect& cell = ui_RosterSlot(4)->cell;
  // Slot 4 holds team 6, as teams 2 and 5 are skipped. Roster pictures are 123 by 31, and the
  // cells step by two pixels more: 125 across and 33 down.
  EXPECT_EQ(cell.left, 125);
  EXPECT_EQ(cell.top, ui_Screen().roster->inner.top + 33);
  ui_OnRosterClick(cell.left + 5, cell.top + 5, 0);
  EXPECT_EQ(ui_SelectedTeam(), &teams[6]);
  const Rect before = gfx_ViewSurfaces().world;
  gfx_ViewSurfaces().world = Rect{0, 0, 400, 300};
  ui_OnRosterClick(cell.left + 5, cell.top + 5, 0);  // the selected team: the view centres on it
  EXPECT_EQ(ui_SelectedTeam(), &teams[6]);
  EXPECT_NE(gfx_ViewSurfaces().world.left, before.left);
}

TEST_F(PanelTest, TheStripButtonsFollowThePhaseTheLessonAndTheSupportAvailable) {
  // x and y are offsets from the strip's outer top-left corner, not screen positions.
  struct Button {
    int32_t position;
    uint32_t set, kind;
    int32_t x, y;
    bool enabled;
  };
  // A failed ASSERT inside a lambda leaves only the lambda. A missing button ends this one check,
  // and the test goes on with the next phase.
  auto check = [&](const std::vector<Button>& want, const char* what) {
    for (const Button& b : want) {
      Gadget* g = ui_PanelButton(b.position);
      ASSERT_NE(g, nullptr) << what << b.position;
      EXPECT_EQ(g->imageSet, b.set) << what << b.position;
      EXPECT_EQ(g->kind, b.kind) << what << b.position;
      EXPECT_EQ(g->rect.left, ui_Screen().teamStrip->outer.left + b.x) << what << b.position;
      EXPECT_EQ(g->rect.top, ui_Screen().teamStrip->outer.top + b.y) << what << b.position;
      EXPECT_EQ(gdg_IsEnabled(g), b.enabled) << what << b.position;
    }
  };
  game_Setup()->battleStarted = 0;
  // The buttons' pictures, kinds and states are chosen when the panel is built, so it is rebuilt
  // after each change of phase.
  ui_BuildTeamPanel();
  check({{kPanelBarrageA, 16, kGadgetHeldButton, 146, 4, false},
         {kPanelOptions, 17, kGadgetHeldButton, 11, 23, true},
         {kPanelExpand, 38, kGadgetHeldButton, 781, 3, true},
         {kPanelAirStrike, 3, kGadgetHeldButton, 61, 4, false},
         {kPanelBarrageB, 4, kGadgetHeldButton, 101, 4, false},
         {kPanelWholeMap, 25, kGadgetHeldToggle, 11, 2, true},
         {kPanelBattleButton, 8, kGadgetHeldButton, 558, 4, true}},
        "deployment ");
  EXPECT_TRUE(gdg_IsChecked(ui_PanelButton(kPanelWholeMap)));
  game_Setup()->battleStarted = 1;
  game_Setup()->gameKind = kGameTutorial;
  ui_BuildTeamPanel();
  check({{kPanelWholeMap, 25, kGadgetHeldToggle, 11, 2, false},
         {kPanelBattleButton, 22, kGadgetHeldToggle, 558, 4, false}},
        "lesson ");
  EXPECT_TRUE(gdg_IsChecked(ui_PanelButton(kPanelBattleButton)));
  // The support a side gets enables its button at the next update, not while the whole map shows.
  game_Setup()->gameKind = kGameSingleBattle;
  GameRecord* record = game_Current() ? game_Current() : game_NewGameRecord();
  record->battle.air_available[0] = 1;
  F->zoomed = true;
  // The enabled state is brought up to date while the rows are drawn, so each change of support or
  // zoom needs a draw before it can be checked.
  ui_DrawTeamPanelRows(false, false);
  EXPECT_FALSE(gdg_IsEnabled(ui_PanelButton(kPanelAirStrike)));
  F->zoomed = false;
  ui_DrawTeamPanelRows(false, false);
  EXPECT_TRUE(gdg_IsEnabled(ui_PanelButton(kPanelAirStrike)));
  EXPECT_FALSE(gdg_IsEnabled(ui_PanelButton(kPanelBarrageB)));
  // The record belongs to the game and not to this test, so the support is taken back.
  record->battle.air_available[0] = 0;
}

TEST_F(PanelTest, BeginBattleStartsTheSimulationAndPutsTheCeaseFireToggleInTheButtonsPlace) {
  game_Setup()->battleStarted = 0;
  ui_BuildTeamPanel();
  // Stopped first; otherwise the check after BeginBattle(0) could not tell a battle that stayed
  // put from a simulation already running.
  sim_PauseSimulation();
  ui_BeginBattle(0);  // released off the button
  EXPECT_FALSE(sim_IsSimulationRunning());
  ui_BeginBattle(1);
  EXPECT_TRUE(sim_IsSimulationRunning());
  EXPECT_EQ(game_Setup()->battleStarted, 1);
  EXPECT_EQ(ui_PanelButton(kPanelBattleButton)->imageSet, 22u);
  sim_PauseSimulation();
}

TEST_F(PanelTest, ThePanelShowsTheHoveredVisibleTeamElseTheSelectedOne) {
  TeamInstance* own = Team(0, 1);
  TeamInstance* enemy = Team(1, 0);
  sel_SelectTeam(0, own);
  F->hovered = enemy;
  enemy->visibility = 3;  // seen on the map, not in the panel
  ui_DrawTeamPanelRows(false, false);
  EXPECT_EQ(ui_PanelTeam(), own);
  // 4 is the lowest visibility that lets an enemy into the panel; at 3 the selected team stays.
  enemy->visibility = 4;
  ui_DrawTeamPanelRows(false, false);
  EXPECT_EQ(ui_PanelTeam(), enemy);
  F->hovered = nullptr;
  ui_DrawTeamPanelRows(false, false);
  EXPECT_EQ(ui_PanelTeam(), own);
  // A soldier under the cursor of the team shown changes the snapshot.
  EXPECT_FALSE(ui_TeamPanelSnapshot());
  g_units.soldiers[0].assign(3, SoldierInstance{});
  g_units.soldiers[0][2].index = 2;
  // The soldier must belong to the team shown, or hovering over him would not count. His index
  // then appears in entry 18 of the snapshot.
  g_units.soldiers[0][2].team = own->index;
  ui_SetHoveredSoldier(&g_units.soldiers[0][2]);
  EXPECT_TRUE(ui_TeamPanelSnapshot());
  EXPECT_EQ(ui_PanelSnapshot()[18], 2);
  // The hovered pointer leads into g_units.soldiers, so it is cleared before that list can change.
  ui_SetHoveredSoldier(nullptr);
}

TEST_F(PanelTest, SoldierIconsByStatusCodeAndHealth) {
  game_Setup()->network = 1;
  F->client = true;  // the soldier's code as the server sent it
  // States 6 and 8 give 357 whatever the code. Otherwise the code decides: 2 and 5 share 358, 3
  // and 11 share 354, and codes 0, 6 and 18 have no icon.
  struct Case {
    int32_t state, code, health, icon;
  } cases[] = {{0, 1, 1, 353},  {0, 2, 1, 358}, {0, 3, 4, 354}, {0, 4, 1, 356},  {0, 5, 2, 358},
               {0, 12, 4, 356}, {0, 6, 9, -1},  {0, 7, 2, 355}, {0, 11, 3, 354}, {0, 9, 4, 356},
               {0, 0, 1, -1},   {0, 18, 1, -1}, {6, 1, 1, 357}, {8, 7, 1, 357}};
  for (const Case& c : cases) {
    SoldierInstance s;
    s.state = c.state;
    s.statusCode = c.code;
    s.health = c.health;
    EXPECT_EQ(ui_SoldierIcon(&s), c.icon) << c.code << " " << c.health;
  }
}

TEST_F(PanelTest, CentringMovesTheViewInWholeTilesWithinTheMap) {
  view_SetMapExtent(60, 40);  // 2400 x 1600 map pixels
  // Tiles are 40 pixels. For row 20 the top is 800 - 150 = 650, brought down to the whole tile at
  // 640. The map's limits apply after that: the last tile gives 2400 - 400 = 2000 and 1600 - 300 =
  // 1300, and 1300 is no multiple of 40.
  struct Case {
    int32_t column, row, left, top;
  } cases[] = {{1, 1, 0, 0}, {2, 30, 0, 1040}, {59, 39, 2000, 1300}, {30, 20, 1000, 640}};
  // The width must match the 60 used to work out the tile number below, or the column and row
  // would be read back wrongly.
  g_mapHeader.columns = 60;
  g_mapHeader.rows = 40;
  for (const Case& c : cases) {
    gfx_ViewSurfaces().world = Rect{0, 0, 400, 300};
    ui_CentreOnPoint(static_cast<int16_t>(c.row * 60 + c.column), 5, 1);
    const Rect& w = gfx_ViewSurfaces().world;
    EXPECT_EQ(w.left, c.left) << c.column << "," << c.row;
    EXPECT_EQ(w.top, c.top) << c.column << "," << c.row;
    EXPECT_EQ(w.right - w.left, 400);
    EXPECT_EQ(view_Coords().mapLeft, c.left);
  }
  ui_CentreOnTeam(nullptr);  // nothing
}

TEST_F(PanelTest, WhatTheLocalPlayerSeesOfTeamsOnTheMapAndInThePanel) {
  GameSetup* setup = game_Setup();
  TeamInstance* enemy = Team(1, 0);
  // For an enemy in battle, 1 is enough to be shown, 3 for the map and 4 for the panel. Before the
  // battle even 4 gives neither map nor panel. The see-enemy rule opens the map and the full-info
  // rule the panel. -2 is stored in a byte as 254, which passes for map and panel but not as
  // shown.
  struct Case {
    int visibility;
    bool started, seeEnemy, fullInfo, shown, onMap, inPanel;
  } cases[] = {{0, true, false, false, false, false, false}, {1, true, false, false, true, false, false},
               {3, true, false, false, true, true, false},   {4, true, false, false, true, true, true},
               {4, false, false, false, true, false, false}, {0, true, true, false, true, true, false},
               {0, false, true, true, false, false, true},   {-2, true, false, false, false, true, true}};
  for (const Case& c : cases) {
    enemy->visibility = static_cast<uint8_t>(c.visibility);
    setup->battleStarted = c.started ? 1 : 0;
    setup->ruleFlags[kRuleSeeEnemy0] = c.seeEnemy;
    setup->ruleFlags[kRuleFullInfo0] = c.fullInfo;
    EXPECT_EQ(ui_IsTeamShown(enemy), c.shown) << c.visibility << c.started << c.seeEnemy << c.fullInfo;
    EXPECT_EQ(ui_IsTeamShownOnMap(enemy), c.onMap) << c.visibility << c.started << c.seeEnemy << c.fullInfo;
    EXPECT_EQ(ui_IsTeamShownInPanel(enemy), c.inPanel) << c.visibility << c.started << c.seeEnemy << c.fullInfo;
  }
  setup->ruleFlags[kRuleSeeEnemy0] = setup->ruleFlags[kRuleFullInfo0] = 0;
  setup->battleStarted = 1;
  // Having left the map outweighs the best visibility. Own teams need none, and a null team is
  // simply not shown.
  enemy->status = kTeamLeftMap;
  enemy->visibility = 4;
  EXPECT_FALSE(ui_IsTeamShown(enemy));
  EXPECT_TRUE(ui_IsTeamShown(Team(0, 0)));
  EXPECT_FALSE(ui_IsTeamShown(nullptr));
}

TEST_F(PanelTest, TheBattleClockIsHoursMinutesAndSecondsWithLeadingZeros) {
  char out[32], h[8], m[8], sec[8];
  struct Case {
    // 5990 tenths are 599 seconds, so 9 minutes 59. Minutes and seconds are padded to two digits,
    // hours are not, and a negative time reads as zero.
    int32_t tenths;
    const char *hours, *minutes, *seconds;
  } cases[] = {{5990, "0", "09", "59"}, {36000, "1", "00", "00"}, {6000, "0", "10", "00"}, {-5, "0", "00", "00"}};
  for (const Case& c : cases) {
    ui_FormatClockTenths(c.tenths, out, h, m, sec);
    EXPECT_STREQ(h, c.hours);
    EXPECT_STREQ(m, c.minutes);
    EXPECT_STREQ(sec, c.seconds);
    EXPECT_EQ(std::string(out), std::string(c.hours) + ":" + c.minutes + ":" + c.seconds);
  }
}

TEST_F(PanelTest, TheInfoBoxDocksAtTheCornerGrowsWithTheTeamAndKeepsItsPlaceOnceDragged) {
  pref_SetValue(kPrefSoldierMon, 1);
  ui_CreateInfoBox();
  g_units.soldiers[0].assign(12, SoldierInstance{});
  TeamInstance* t = Team(0, 0);
  // -1 marks an empty member entry, which gets no row.
  for (int i = 0; i < 10; ++i) t->body.members[i] = -1;
  for (int i = 0; i < 4; ++i) t->body.members[i] = static_cast<int16_t>(i);
  sel_SelectTeam(0, t);
  ImageSize row{0, 0};
  gdg_GetImageEntry(kInfoSoldierRowSet, 0, &row);
  const Rect& v = view_Coords().screen;
  Rect box = ui_InfoBox().box;
  EXPECT_TRUE(ui_InfoBox().shown);
  // Four rows of 30 pixels and 6 for the border make 126; the full team of ten further down makes
  // 306.
  EXPECT_EQ(box.bottom - box.top, 4 * row.height + 6);
  EXPECT_EQ(box.right, v.right);
  EXPECT_EQ(box.bottom, v.bottom + 1);
  // Dragged to the top-left and a bigger team selected: the box keeps its top-left.
  F->cursorX = 0, F->cursorY = 0;
  // The cursor at 0,0 pulls the box to the view's top-left corner. Dragging also changes the mode
  // to free, which is why the next layout grows downwards instead of docking again.
  ui_DragInfoBox();
  EXPECT_EQ(ui_InfoBox().mode, kInfoFree);
  box = ui_InfoBox().box;
  EXPECT_EQ(box.left, v.left);
  EXPECT_EQ(box.top, v.top);
  for (int i = 4; i < 10; ++i) t->body.members[i] = static_cast<int16_t>(i);
  ui_LayoutInfoBox();
  EXPECT_EQ(ui_InfoBox().box.top, v.top);
  EXPECT_EQ(ui_InfoBox().box.bottom - ui_InfoBox().box.top, 10 * row.height + 6);
  // A team without soldiers hides it.
  for (int i = 0; i < 10; ++i) t->body.members[i] = -1;
  ui_LayoutInfoBox();
  EXPECT_FALSE(ui_InfoBox().shown);
  pref_SetValue(kPrefSoldierMon, 0);
}

TEST_F(PanelTest, TheDrawnInfoBoxIsTakenOutOfThePresentOnlyBesideAnotherRectangle) {
  pref_SetValue(kPrefSoldierMon, 1);
  ui_CreateInfoBox();
  g_units.soldiers[0].assign(4, SoldierInstance{});
  TeamInstance* t = Team(0, 0);
  for (int i = 0; i < 10; ++i) t->body.members[i] = i < 4 ? static_cast<int16_t>(i) : -1;
  sel_SelectTeam(0, t);
  gfx_SetDirtyRectMode(true);
  for (int others : {0, 1}) {
    // Both passes start without kept rectangles, so the extra one added below is the only
    // difference between them.
    gfx_ClearDirtyRects();
    ui_DrawInfoBox(true);
    ASSERT_TRUE(ui_InfoBox().drawnFlag);
    if (others) gfx_AddDirtyRect(Rect{0, 0, 10, 10});
    ui_TrackInfoBoxDirty();
    // Alone, the box stays in the kept set and is drawn whole again next frame.
    EXPECT_EQ(ui_InfoBox().drawnFlag, others == 0) << others;
  }
  gfx_ClearDirtyRects();
  gfx_SetDirtyRectMode(false);
  pref_SetValue(kPrefSoldierMon, 0);
}

TEST_F(PanelTest, TheInfoBoxRowsAreAListBoxOfItsPanelVehicleFirstAndRedrawOnlyWhatChanged) {
  pref_SetValue(kPrefSoldierMon, 1);
  ui_CreateInfoBox();
  Gadget* list = gdg_Get(ui_Screen().infoBox->gadgets, 0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->kind, kGadgetListBox);
  ImageSize soldierRow{0, 0}, vehicleRow{0, 0};
  gdg_GetImageEntry(kInfoSoldierRowSet, 0, &soldierRow);
  gdg_GetImageEntry(kInfoVehicleRowSet, 0, &vehicleRow);
  // The list has room for the largest case, ten soldiers and a vehicle: 10 * 30 + 10 + 22 + 1 =
  // 333 pixels.
  EXPECT_EQ(list->rect.bottom - list->rect.top, 10 * soldierRow.height + 10 + vehicleRow.height + 1);
  // A tank team: its vehicle's row on top, then its crew, then the soldiers of its second list.
  g_units.soldiers[0].assign(12, SoldierInstance{});
  g_units.vehicles[0].assign(2, VehicleInstance{});
  TeamInstance* t = Team(0, 0);
  t->teamClass = 22;
  t->body.vehicle = 1;
  for (int i = 0; i < 10; ++i) t->body.members[i] = t->formerMembers[i] = -1;
  for (int i = 0; i < 5; ++i) t->body.members[i] = static_cast<int16_t>(i + 2);
  t->formerMembers[3] = 9;
  t->formerMembers[4] = 99;  // no such soldier: no row
  sel_SelectTeam(0, t);
  ui_InfoBoxButtons(t);
  // Held over the later calls: the last check reads the row count through this same pointer.
  const auto* rows = static_cast<const ListBoxState*>(list->kindData);
  ASSERT_EQ(rows->rowCount, 7);
  EXPECT_EQ(ui_InfoBox().rows, 7);
  EXPECT_TRUE(ui_InfoBox().vehicleRow);
  // Pairs of row picture and record index. Vehicle 1 comes first, then members 2 to 6, then former
  // member 9, which makes seven rows; 99 lies beyond the 12 soldiers.
  const int32_t want[7][2] = {{int32_t(kInfoVehicleRowSet), 1}, {int32_t(kInfoSoldierRowSet), 2},
                              {int32_t(kInfoSoldierRowSet), 3}, {int32_t(kInfoSoldierRowSet), 4},
                              {int32_t(kInfoSoldierRowSet), 5}, {int32_t(kInfoSoldierRowSet), 6},
                              {int32_t(kInfoSoldierRowSet), 9}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(int32_t(rows->rows[i].imageSet), want[i][0]) << i;
    EXPECT_EQ(rows->rows[i].value, want[i][1]) << i;
  }
  // Drawn whole once; a pass with nothing changed draws nothing; a soldier's new status redraws.
  ui_LayoutInfoBox();
  ui_DrawInfoBox(true);
  EXPECT_EQ(gdg_DrawListBox(list, 0), 0);
  // Soldier 4 is in the list, so exactly one row differs from what was last drawn. Drawing brings
  // the list up to date, and the next pass returns 0 again.
  g_units.soldiers[0][4].body.crewRole = 3;
  EXPECT_EQ(gdg_DrawListBox(list, 0), 1);
  EXPECT_EQ(gdg_DrawListBox(list, 0), 0);
  // A team of the other side is not listed.
  ui_InfoBoxButtons(Team(1, 0));
  // The call for the enemy team leaves the list as it was, with the seven rows of the player's own
  // team.
  EXPECT_EQ(rows->rowCount, 7);
  g_units.vehicles[0].clear();
  pref_SetValue(kPrefSoldierMon, 0);
}

}  // namespace
