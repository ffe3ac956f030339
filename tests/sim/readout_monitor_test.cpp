// Monitor read-outs: the position form, the facing and fire pieces, team orders and the soldier panel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/db.h"
#include "map/map_types.h"
#include "ai/goal.h"
#include "map/loc.h"
#include "battleui/ui_monitor.h"
#include "sim/readout.h"

namespace {

// Collects the pieces into closed lines.
class RecordingPanel : public MonitorPanel {
 public:
  // Text gathers in `current` until a piece arrives with a nonzero end flag; that piece still
  // belongs to the line, which is then stored and the buffer emptied.
  void Append(const char* text, uint8_t endOfLine) override {
    current += text;
    if (endOfLine) lines.push_back(current), current.clear();
  }
  std::vector<std::string> lines;
  // Text of the line still open. Tests read it directly when the calls under test close no line,
  // or check that it is empty to prove that the last line was closed.
  std::string current;
};

// Only the map header is filled, with 12 x 9 = 108 tiles, because the read-outs tested here turn
// tile numbers into coordinates. The cursor goes up by one for each closed line.
class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_mapHeader.columns = 12;
    g_mapHeader.rows = 9;
    g_mapHeader.tileCount = 108;
  }
  void TearDown() override {
    g_mapHeader = MapHeader{};
    for (auto& v : g_units.teams) v.clear();
  }
  RecordingPanel panel;
  int32_t cursor = 0;
};

TEST_F(MonitorTest, PositionFormGivesTileAndBlockCoordinates) {
  // Tile 40 of a 12-column map: column 4, row 3; block column 1, row 1, block 1 + 1 x 4.
  sim_MonitorPosition(40, 7, &panel, &cursor, 1);
  ASSERT_EQ(panel.lines.size(), 1u);
  EXPECT_EQ(panel.lines[0], "T:4-3(40) E:7 M:1-1(5)");
  EXPECT_EQ(cursor, 1);
}

// The word takes two characters and the sub-position two more: 0, 1 and 2 give -L, -M and -R,
// while -1 gives blanks so that the width stays the same. Facing 255 reads as xx, and the pair 9
// and 3, outside both tables, leaves just two blanks.
TEST_F(MonitorTest, FacingPieceWordsAndSubPositions) {
  struct Case {
    uint8_t facing;
    int32_t sub;
    const char* text;
  };
  const Case cases[] = {{0, -1, " N  "}, {7, 0, "NW-L"}, {3, 2, "SE-R"}, {255, 1, "xx-M"}, {9, 3, "  "}};
  for (const Case& c : cases) {
    sim_MonitorFacing(c.facing, c.sub, &panel, &cursor, 1);
    EXPECT_EQ(panel.lines.back(), c.text) << int(c.facing);
  }
}

// The raw figures are printed before each percentage, not the scaled ones: 256 and 256 appear as
// they are and yield 25%, and power 150 against protection 100 reads as 100%.
TEST_F(MonitorTest, FirePieceShowsTheLastShotsPercentages) {
  FirePlan fire;
  fire.lineObstruction = 12;  // handicap
  fire.hitChance = 256;       // 64 on the 127 scale
  fire.shotRecord1 = 256;     // cover, 64
  fire.effect = 150;          // power
  fire.shotRecord2 = 100;     // protection
  sim_MonitorFireStatus(4, fire, &panel, &cursor, 1);
  EXPECT_EQ(panel.lines.back(), "Firing       Hn: 12 - Ht(256,256- 25%) - Kl(150,100-100%)");
  struct Case {
    int32_t status;
    const char* word;
  };
  // Words are padded to twelve characters so that the figures after them line up. Codes 27 and 29
  // lie on either side of a known one and, like -1, must fall back to Unknown.
  const Case words[] = {{0, "None        "},  {26, "No Ammo     "}, {27, "Unknown     "},
                        {28, "Steep Angle "}, {29, "Unknown     "}, {-1, "Unknown     "}};
  for (const Case& c : words) {
    sim_MonitorFireStatus(c.status, FirePlan{}, &panel, &cursor, 1);
    EXPECT_EQ(panel.lines.back().substr(0, 12), c.word) << c.status;
  }
}

// None of the calls closes a line, so all four pieces run together in `current` and one comparison
// covers them.
TEST_F(MonitorTest, TeamOrderNamesTheTargetTeamOrThePosition) {
  g_units.teams[1].assign(3, TeamInstance{});
  g_units.teams[1][2].index = 2;
  std::strcpy(g_units.teams[1][2].body.name, "Red Dog");
  TeamOrder attack;
  attack.code = 14;
  attack.targetTeam = 2;
  attack.targetSide = 1;
  attack.tile = 40;
  sim_MonitorTeamOrder(attack, &panel, &cursor);
  TeamOrder move;
  move.code = 13;
  move.tile = 40;
  move.element = 2;
  sim_MonitorTeamOrder(move, &panel, &cursor);
  TeamOrder odd;
  // Code 8 with no tile adds nothing, which is why the next Attack follows straight after the
  // move's position.
  odd.code = 8;
  odd.tile = -1;
  sim_MonitorTeamOrder(odd, &panel, &cursor);
  // The copy keeps tile 40 and the default element 0, and these are what gets printed once team 9
  // is not found among the three teams.
  TeamOrder lost = attack;
  lost.targetTeam = 9;  // outside the team table: the position is shown instead
  sim_MonitorTeamOrder(lost, &panel, &cursor);
  EXPECT_EQ(panel.current, "Attack Red Dog-2Move to T:4-3(40) E:2 M:1-1(5)Attack T:4-3(40) E:0 M:1-1(5)");
}

// Validity is tested before the type, so type 1 without the flag reads INVD although it has a
// location. Types 1, 6 and 12 add their block, with -1, -1 standing in when there is none; types 3
// and 8 print the tag alone even when a location is set.
TEST_F(MonitorTest, GoalPieceTagsTheTypeWithItsTargetBlock) {
  MapLocation at;
  at.blockColumn = 3;
  at.blockRow = 2;
  struct Case {
    int32_t type;
    uint32_t flags;
    bool located;
    const char* text;
  };
  const Case cases[] = {{1, kGoalValid, true, "TM 3, 2"},
                        {12, kGoalValid, true, "SF 3, 2"},
                        {6, kGoalValid, false, "HN -1, -1"},
                        {3, kGoalValid, true, "WT"},
                        {8, kGoalValid, true, "CM"},
                        {9, kGoalValid, true, "??"},
                        {1, 0, true, "INVD"}};
  for (const Case& c : cases) {
    Goal g;
    g.type = c.type;
    g.flags = c.flags;
    g.location = c.located ? &at : nullptr;
    sim_MonitorGoal(&g, &panel, &cursor);
    g.location = nullptr;  // not the goal's to free
    // The goal piece leaves its line open; an empty piece with the end flag closes it, so that
    // each case can be read back as a line of its own.
    ui_MonitorLine("", &panel, &cursor, 1);
    EXPECT_EQ(panel.lines.back(), c.text) << c.type;
  }
  sim_MonitorGoal(nullptr, &panel, &cursor);
  ui_MonitorLine("", &panel, &cursor, 1);
  EXPECT_EQ(panel.lines.back(), "NONE");
}

// The three orders land on the first three lines: the fourth order beside the name, the current
// one beside the counts, the new one on its own line. An order without a tile prints its words and
// no position, as in "Defend at".
TEST_F(MonitorTest, TeamPanelPrintsTwelveLabelledLines) {
  g_units.teams[0].assign(1, TeamInstance{});
  TeamInstance& t = g_units.teams[0][0];
  std::strcpy(t.body.name, "Able Squad");
  t.status = 0, t.teamClass = 7, t.membersPresent = 6, t.arrivedCount = 2;
  // One word packs several parts: 3 in the top byte, the two lowest bits, and bits 16 and 17.
  t.stressBits = (3u << 24) | 0x3u | 0x30000u;
  t.currentOrder.code = 13, t.currentOrder.tile = 40, t.currentOrder.element = 2;
  t.newOrder.code = 11, t.newOrder.tile = -1;
  t.fourthOrder.code = 0, t.fourthOrder.tile = -1;
  t.facing = 2, t.visibility = 3, t.exposure = 44, t.waypointIndex = 1;
  t.tile = 40, t.element = 7, t.destTile = 41, t.destElement = 0;
  t.underFire = 0x01, t.experience = 250, t.morale = 300;
  t.cohesion = 321, t.commandLevel = 5, t.leadership = 4;
  sim_MonitorTeam(t, &panel, &cursor);
  ASSERT_EQ(panel.lines.size(), 12u);
  EXPECT_EQ(cursor, 12);
  EXPECT_EQ(panel.lines[0], "Team:         Able Squad - (0) - RFL  No Order      ");
  EXPECT_EQ(panel.lines[1], "Num-Cmp-Act:  6 - 2  (3)   Move to T:4-3(40) E:2 M:1-1(5)       ");
  EXPECT_EQ(panel.lines[2], "Orders:       Defend at              ");
  EXPECT_EQ(panel.lines[4], "Near-In-Seen: <None> - <None> - <None>              ");
  EXPECT_EQ(panel.lines[5].substr(0, 18), "Scan-Arc-Obs:  E  ");
  EXPECT_NE(panel.lines[5].find("Seen      (44)    - CurWP 1"), std::string::npos);
  // The flags print lowest bit first, so 0x01 puts the Y at the front.
  EXPECT_EQ(panel.lines[7].substr(0, 22), "In-Area-Enmy: YNNNNNNN");
  EXPECT_EQ(panel.lines[8].substr(0, 14), "Cover:        ");
  EXPECT_EQ(panel.lines[10], "Stress Bd-Gd: Gun Attack,  - Ambushing          ");
  // The comparison stops after the slash, since the side's figure that follows is not set by this
  // test.
  EXPECT_EQ(panel.lines[11].substr(0, 31), "Cohesion for Team/Side:  321 / ");
  EXPECT_NE(panel.lines[11].find("Command / Leadership:  5 / 4"), std::string::npos);
  t.status = 5;  // dead teams show their state in place of the name
  sim_MonitorTeam(t, &panel, &cursor);
  // The second panel is appended to the first, so its opening line has index 12.
  EXPECT_EQ(panel.lines[12].substr(0, 25), "Team:         Dead - (0) ");
}

// The soldier is a plain local object outside the unit tables. Fields left at their defaults are
// part of the test too, since the whole text of each line is compared.
TEST_F(MonitorTest, SoldierPanelPrintsThirteenLabelledLines) {
  SoldierInstance s;
  std::strcpy(s.body.name, "Pvt Able");
  s.index = 3;
  s.body.physical = 300, s.body.initiative = 250, s.body.leadership = 200, s.body.experience = 150;
  s.body.baseMorale = 280, s.morale = 270, s.stress = 5;
  s.tile = 40, s.element = 7, s.facing = 2;
  s.slots[1].code = 11, s.slots[1].elapsed = 2, s.slots[1].duration = 9;
  s.slots[0].code = 99;
  // The byte holds two counters: the high half, 3, is printed after the morale state and the low
  // half, 1, after the condition.
  s.moraleState = kMoraleNormal, s.condition = kCondPinned, s.holdCounters = 0x31;
  s.health = kWounded, s.stance = 1;
  s.legMode = 5, s.coverTile = 41, s.coverElement = 0;
  s.value = 77;
  // 0x81 sets bits 0 and 7, which come out as the first and last Y of YNNNNNNY.
  s.coverFacingMask = 0x81;
  // Distinct values in rising order would expose a swapped or skipped entry; the panel prints the
  // first eight, then a slash and the last two.
  for (int i = 0; i < 10; ++i) s.cover[i] = i, s.protection[i] = 100 + i;
  sim_MonitorSoldier(s, &panel, &cursor);
  ASSERT_EQ(panel.lines.size(), 13u);
  EXPECT_EQ(cursor, 13);
  EXPECT_EQ(panel.current, "");
  // The hand target was never set, and its tile of -1 is printed like any other: in C++ the
  // remainder of -1 by 12 is -1 and the quotient is 0, which gives T:-1-0(-1).
  const char* expected[13] = {
      "Name:         Pvt Able (3) - P:300, I:250, L:200, E:150, BM:280  M:270     ",
      "Lc-Mo-Str-Ld: T:4-3(40) E:7 M:1-1(5) - 270 -   5      ",
      "Hand Action:  Aim                          2 of 9     ",
      "Leg Action:   ???                          0 of 0     ",
      "Cond-Stat:    Normal  (3) - Pinned     (1)      ",
      "Hlt-Stn-Fac:  Wounded   - Crouched -  E  ",
      "Hand Target:  T:-1-0(-1) E:255 M:0-0(0)",
      "  Fire Info:  Ambushing    Hn:  0 - Ht(  0,  0-  0%) - Kl(  0,  0-  0%)",
      "Leg Mode:     IN COVER AT T:5-3(41) E:0 M:1-1(5)",
      "Value 77    ",
      "Enc-Fat-En:     0 (  0) -   0 (0) - YNNNNNNY      ",
      "Cover:          0,   1,   2,   3,   4,   5,   6,   7 /   8,   9",
      "Protection:   100, 101, 102, 103, 104, 105, 106, 107 / 108, 109",
  };
  for (int i = 0; i < 13; ++i) EXPECT_EQ(panel.lines[size_t(i)], expected[i]) << "line " << i + 1;
}

}  // namespace

namespace {

// Crew posts hold soldier indices: post 1 the driver, post 2 the gunner. A dead man's line says
// Dead in place of an action, and the gunner's exposed post adds Exp to his.
TEST_F(MonitorTest, VehiclePanelShowsConditionDriveStateAndCrewPosts) {
  g_units.soldiers[0].assign(3, SoldierInstance{});
  SoldierInstance& gunner = g_units.soldiers[0][1];
  gunner.body.soldierType = 4, gunner.health = kHealthy, gunner.state = 3;
  gunner.slots[1].code = 12, gunner.fire.slot = 0, gunner.fireStatus = 4;
  SoldierInstance& driver = g_units.soldiers[0][2];
  driver.body.soldierType = 4, driver.health = kDead;
  VehicleInstance v;
  std::strcpy(v.body.name, "Halftrack");
  v.index = 1, v.tile = 40, v.element = 7;
  v.crew[1] = 2, v.crew[2] = 1, v.crew[4] = 99;  // post 4 names no soldier
  v.crewExposed[2] = 1;
  v.condition = kVehImmobilized | kVehMinorDamage;
  v.driveState = 4, v.speed = 12;
  v.threatRating = 55, v.threatDirection = 3;
  sim_MonitorVehicle(v, &panel, &cursor);
  ASSERT_EQ(panel.lines.size(), 11u);
  EXPECT_EQ(panel.lines[0], "Name-Crew-Lc: Halftrack (1) - 2 - T:4-3(40) E:7 M:1-1(5)         ");
  EXPECT_EQ(panel.lines[3], "Cond-Drv-Spd: Immobilized Minor - MOVING       - 12         ");
  EXPECT_EQ(panel.lines[4], "Driver Act:   Dead      ");
  EXPECT_EQ(panel.lines[5], "Gunner Act:   Fire                         0 of 0     - Exp    ");
  EXPECT_EQ(panel.lines[6].substr(0, 26), "  Fire Info:  Firing      ");
  EXPECT_EQ(panel.lines[9], "Fire Dir Turret: -1,  Hull:  -1    Threat rating of 55, dir 3: ");
  EXPECT_EQ(panel.lines[10], "     ");
  struct Case {
    uint8_t condition;
    const char* word;
  };
  // When several flags are set, one state wins: burned out before burning, burning before
  // destroyed, destroyed before abandoned. No flags at all reads as Good.
  const Case words[] = {{0, "Good        "},
                        {kVehBurnedOut | kVehBurning, "Burned Out"},
                        {kVehBurning | kVehDestroyed, "Burning"},
                        {kVehDestroyed | kVehAbandoned, "Destroyed"},
                        {kVehAbandoned, "Abandoned "}};
  for (const Case& c : words) {
    // A fresh panel for each case keeps the condition at index 3. These calls pass no cursor, so
    // the line count is optional.
    RecordingPanel p;
    v.condition = c.condition;
    sim_MonitorVehicle(v, &p, nullptr);
    // The label takes 14 characters. Including the separator after the word proves that no second
    // condition word was printed behind it.
    EXPECT_EQ(p.lines[3].substr(14, std::strlen(c.word) + 3), std::string(c.word) + " - ") << int(c.condition);
  }
  // The fixture's TearDown clears teams but not soldiers, so this test removes its own.
  g_units.soldiers[0].clear();
}

}  // namespace
