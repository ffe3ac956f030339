// The soldier screens.
#include "gen/ids.h"
#include "screens/soldier_scr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "data/bgroup.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/roster.h"
#include "data/setup.h"
#include "data/strat.h"
#include "screens/bgroup_scr.h"
#include "screens/chat.h"
#include "screens/screens.h"
#include "screens/strat_scr.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/res.h"
#include "shell/snd.h"
#include "shell/ui_text.h"
#include "sim/readout.h"

namespace {

// Shows one team's soldiers, seven rows to a page, before a battle from the roster and after it
// from the battle's records. Both screens share one base class, and an index of 0 or 1 picks the
// view, instance, row table and row builder of each. Enter chooses group, side and team from the
// screen the player came from, builds the gadgets and then the map from positions to teams.
// Stepping, switching sides or clicking a position changes the view's team, and Draw then works
// out the whole page again from the view. The constants here are gadget indexes and must match the
// order in which the row table is filled.
enum : int32_t {
  // The first of seven gadgets, one per soldier row; a gadget's index is its base plus the row.
  kRowBack = 0,
  kRank = 7,
  kWeapon = 14,
  kBack1 = 21,
  kBack2 = 22,
  kTeamPicture = 23,
  kTeamBand = 24,
  kStatus = 25,
  // Five columns of seven, addressed as base + 7 * column + row: column 2, row 3 is 32 + 14 + 3 =
  // 49. Marks, awards and tallies use the same scheme.
  kBars = 32,
  kUnused = 67,
  kMarks = 74,
  kAwards = 109,
  kTallies = 151,
  kPips = 179,
  // Fifteen pictures, 186 to 200, one for each team position.
  kPositionPictures = 186,
  kNextTeam = 201,
  kPreviousTeam = 202,
  kSwitchSide = 203,
};
constexpr int32_t kRowStep = 49;

// The 204 rows of the page (the last one only on the page after the battle).
struct Rows {
  // Sized for the larger page; the page before the battle passes a smaller count when it builds
  // its gadgets.
  GadgetRow rows[kSoldier2Gadgets];
  explicit Rows(bool after) {
    int i = 0;
    auto add = [&](int32_t set, int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h) {
      // The running count becomes the gadget's index, so adding, removing or moving an add call
      // shifts all later indexes away from the constants above.
      rows[i] = GadgetRow{i, set, kind, x, y, w, h};
      ++i;
    };
    auto seven = [&](int32_t set, int32_t x, int32_t y, int32_t w, int32_t h) {
      for (int r = 0; r < kSoldierRows; ++r) add(set, kGadgetPicture, x, y + kRowStep * r, w, h);
    };
    seven(779, 21, 137, 763, 49);
    seven(774, 33, 141, 33, 28);
    seven(400, 25, 170, 41, 12);
    add(772, kGadgetHeldHoverButton, 699, 544, 93, 30);
    add(773, kGadgetHeldHoverButton, 599, 544, 100, 30);
    add(25, kGadgetPicture, 35, 67, 80, 60);
    add(24, kGadgetPicture, 115, 93, 119, 21);
    seven(761, 310, 140, 21, 42);
    // Each pass adds a full column of seven, which gives the base + 7 * column + row numbering.
    for (int32_t x : {334, 357, 380, 403, 426}) seven(766, x, 140, 21, 42);
    seven(768, 323, 140, 7, 8);
    for (int32_t x : {after ? 346 : 347, 370, 393, 416, 439}) seven(768, x, 140, 7, 8);
    // Right to left, so award place 0 is the rightmost; DrawPage repeats these positions in
    // awardX.
    for (int32_t x : {276, 247, 218, 189, 160, 131}) seven(758, x, 143, 27, 34);
    const int32_t tallySet[4] = {764, 763, 762, 765}, tallyX[4] = {598, 647, 687, 734};
    for (int t = 0; t < 4; ++t) seven(tallySet[t], tallyX[t], 146, 44, 34);
    for (int r = 0; r < kSoldierRows; ++r) add(1044, kGadgetPicture, 119 + 12 * r, 115, 10, 10);
    for (int32_t x : {79, 120, 161, 202, 243, 300, 341, 382, 423, 464, 521, 562, 603, 644, 685})
      add(308, kGadgetPicture, x, 488, 37, 25);
    add(981, kGadgetHeldButton, 726, 492, 20, 17);
    add(980, kGadgetHeldButton, 56, 492, 20, 17);
    add(780, kGadgetHeldHoverButton, 53, 544, 97, 29);
  }
};
const Rows kRows(false), kRows2(true);

struct Module {
  // Not owned. The static gadget callbacks have no object of their own and find their screen here.
  SoldierScreenBase* instance[2] = {};
  // Kept apart from the screen objects, so the last group, side and team are still there at the
  // next Enter.
  SoldierView view[2];
} g;

int32_t Index(bool after) { return after ? 1 : 0; }
GadgetRowBuilder& Builder(bool after) { return scr_RowBuilder(after ? 6 : 5); }

BattleGroup* GroupOf(const SoldierView& v) { return strat_Group(v.group); }
const RosterTeam* TeamOf(const SoldierView& v) {
  const BattleGroup* group = GroupOf(v);
  // The team index is checked against both the group's count and the table size before it is used.
  if (!group || v.team < 0 || v.team >= group->roster.teamCount || v.team >= kRosterTeams) return nullptr;
  const RosterTeam& t = group->roster.teams[v.team];
  // A team type of -1 marks an empty roster slot, treated like no team at all.
  return t.body.teamType == -1 ? nullptr : &t;
}

void BuildPositions(SoldierView& v) {
  // Cleared first, so a missing group leaves every position empty. Run this again whenever the
  // view's group changes.
  for (int16_t& p : v.positions) p = -1;
  const BattleGroup* group = GroupOf(v);
  if (!group) return;
  for (int32_t t = 0; t < group->roster.teamCount && t < kRosterTeams; ++t) {
    const TeamBody& b = group->roster.teams[t].body;
    // Team 4 with group slot 2 gives positions[2] = 4. If two teams claim one slot, the lower
    // index keeps it.
    if (b.teamType != -1 && b.groupSlot >= 0 && b.groupSlot < 15 && v.positions[b.groupSlot] == -1)
      v.positions[b.groupSlot] = int16_t(t);
  }
}

int32_t PositionOfTeam(const SoldierView& v) {
  // The test for a team of 0 or more keeps a view without a team (-1) from matching an empty
  // position, also -1.
  for (int32_t p = 0; p < 15; ++p)
    if (v.positions[p] == v.team && v.team >= 0) return p;
  return -1;
}

// The soldier body the page shows: the roster's before the battle, the battle table's after it.
const SoldierBody* Body(bool after, const SoldierView& v, int32_t soldier) {
  const BattleGroup* group = GroupOf(v);
  // Rows without a soldier hold -1 and get null here, which is how DrawPage knows to hide them.
  if (!group || soldier < 0 || soldier >= kRosterSoldiers) return nullptr;
  if (after) return &g_units.soldierRecords[v.side][soldier].body;
  return &group->roster.soldiers[soldier].body;
}

int32_t Attribute(const SoldierBody& b, int32_t k) {
  // The case order is the order of the bar columns from left to right.
  switch (k) {
    case 0:
      return b.leadership;
    case 1:
      return b.physical;
    case 2:
      return b.initiative;
    case 3:
      return b.experience;
    default:
      return b.baseMorale;
  }
}

int32_t RankSet(int32_t side, const TeamType* type) {
  if (side == 0) return 777;
  // Without a team type the quality counts as 0, which ends in set 774.
  const int32_t kind = type ? type->quality : 0;
  return kind == 1 ? 776 : kind == 2 ? 775 : 774;
}

// Works in two passes: the first sets every gadget's image and visibility and draws the list, the
// second draws names, awards and tallies over it. The caller must have made the back buffer
// current and drawn the background.
void DrawPage(SoldierScreenBase* screen, bool after) {
  SoldierView& v = g.view[Index(after)];
  GadgetList* list = screen->gadgets;
  DrawingPort* back = scr_BackBuffer();
  if (!back) return;
  const RosterTeam* team = TeamOf(v);
  const TeamType* type = team ? g_units.Team(v.side, team->body.teamType) : nullptr;
  if (Gadget* p = gdg_Get(list, kTeamPicture)) gdg_SetImageSet(p, 25);
  if (Gadget* b = gdg_Get(list, kTeamBand)) gdg_SetImage(b, team ? sim_ValueBand(team->body.avgExperience) : 0);
  for (int16_t& r : v.rows) r = -1;
  // Packs the filled member slots to the top: members 5, -1, 9 give rows 5, 9 and then -1.
  for (int32_t k = 0, n = 0; team && k < kTeamMemberSlots && n < kSoldierRows; ++k)
    if (team->body.members[k] >= 0) v.rows[n++] = team->body.members[k];
  const BattleGroup* group = GroupOf(v);
  for (int32_t r = 0; r < kSoldierRows; ++r) {
    const SoldierBody* body = Body(after, v, v.rows[r]);
    const bool on = body != nullptr;
    for (int32_t base : {kRowBack, kRank, kWeapon, kStatus, kPips}) scr_ShowGadget(list, base + r, on, true);
    for (int32_t k = 0; k < 5; ++k) scr_ShowGadget(list, kBars + 7 * k + r, on, true);
    scr_ShowGadget(list, kUnused + r, false, false);
    // Hidden on each draw so that marks of the previously shown team do not stay; changed
    // attributes show theirs again below.
    for (int32_t k = 0; k < 5; ++k) scr_ShowGadget(list, kMarks + 7 * k + r, false, false);
    for (int32_t k = 0; k < 6; ++k) scr_ShowGadget(list, kAwards + 7 * k + r, false, false);
    for (int32_t t = 0; t < 4; ++t) scr_ShowGadget(list, kTallies + 7 * t + r, false, false);
    if (!on || !group) continue;
    const int32_t weapon = bg_SoldierWeaponType(v.side, group->roster, v.team, v.rows[r]);
    // Undoes the show above for a soldier without a weapon type.
    if (weapon < 0) scr_ShowGadget(list, kWeapon + r, false, false);
    if (Gadget* rank = gdg_Get(list, kRank + r)) {
      gdg_SetImageSet(rank, uint32_t(RankSet(v.side, type)));
      // A rank of 255 is shown with image 0 instead of being used as an image index.
      gdg_SetImage(rank, body->rank == 255 ? 0 : body->rank);
    }
    const int32_t status = body->health;
    if (Gadget* s = gdg_Get(list, kStatus + r)) gdg_SetImage(s, status == 1 ? 4 : status == 2 ? 3 : 0);
    if (Gadget* pip = gdg_Get(list, kPips + r)) gdg_SetImageSet(pip, status == 1 ? 1044 : status == 2 ? 1045 : 1048);
    for (int32_t k = 0; k < 5; ++k) {
      int32_t value = Attribute(*body, k);
      // Leadership drops by 20 for each battle since rest, but not below half. A value of 200
      // shows as 140 after three battles and as 100 after six, where 80 would be below the floor.
      if (k == 0) value = std::max(value - 20 * body->battlesSinceRest, Attribute(*body, 0) / 2);
      if (Gadget* bar = gdg_Get(list, kBars + 7 * k + r)) gdg_SetImage(bar, solscr_BarLevel(value));
      if (after) {
        const SoldierBody* before = Body(false, v, v.rows[r]);
        // Compares the raw attributes of roster and battle record, so the reduction for battles
        // since rest does not by itself raise a mark.
        if (before && Attribute(*before, k) != Attribute(*body, k))
          scr_ShowGadget(list, kMarks + 7 * k + r, true, true);
      }
    }
  }
  // Must come before the second pass, or the gadget pictures would cover the text and awards.
  gdg_DrawList(list);
  // Awards, tallies, names and states are drawn into the page.
  for (int32_t r = 0; r < kSoldierRows; ++r) {
    const SoldierBody* body = Body(after, v, v.rows[r]);
    if (!body) continue;
    const int32_t top = 137 + kRowStep * r;
    scr_DrawLabel(body->name, 21 + 56, top + 16, 0, 11);
    scr_DrawLabel(res_GetString(solscr_StateText(body->crewRole, v.side)), 21 + 56, top + 36, 56, 11);
    constexpr int32_t awardX[6] = {276, 247, 218, 189, 160, 131};
    const int32_t sets[2][6] = {{752, 751, 754, 749, 750, 753}, {758, 760, 757, 756, 755, 759}};
    // After the battle the earlier counts are subtracted, so the page shows awards gained in it;
    // before the battle there is nothing to subtract and the totals are shown.
    const SoldierBody* before = after ? &bgs_PreBattleSoldiers()[v.side][v.rows[r]].body : nullptr;
    int32_t slot = 0;
    char buf[32];
    // Place and kind advance separately, leaving no gaps: counts 0, 2, 0, 1, 0 put kind 1 at x 276
    // with the number 2 and kind 3 at x 247 without a number.
    for (int32_t j = 0; j < 5 && slot < 6; ++j) {
      const int32_t count = body->awards[j] - (before ? before->awards[j] : 0);
      if (count == 0) continue;
      gdg_DrawImageKeyed(back, uint32_t(sets[v.side][j]), awardX[slot], 143 + kRowStep * r, 0);
      if (count > 1) {
        std::snprintf(buf, sizeof buf, "%d", int(count));
        scr_DrawLabelCentred(buf, awardX[slot] + 15, 143 + kRowStep * r + 22, 0, 12);
      }
      ++slot;
    }
    constexpr int32_t tallyX[4] = {598, 647, 687, 734}, tallySet[4] = {764, 763, 762, 765};
    for (int32_t t = 0; t < 4; ++t) {
      const int32_t value = body->career[t];
      // A zero tally leaves its column blank.
      if (value == 0) continue;
      gdg_DrawImageKeyed(back, uint32_t(tallySet[t]), tallyX[t], 146 + kRowStep * r, 0);
      solscr_FormatTally(value, buf, sizeof buf);
      scr_DrawLabelCentred(buf, tallyX[t] + 22, 146 + kRowStep * r + 22, 0, 11);
    }
  }
  const int32_t position = PositionOfTeam(v);
  if (const Gadget* p = position >= 0 ? gdg_Get(list, kPositionPictures + position) : nullptr) {
    const Rect r = p->rect;
    // scr_FrameRect draws just inside its rectangle, so growing the rectangle by one pixel puts
    // the frame around the picture and not over its edge.
    scr_FrameRect(back, Rect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, 56);
  }
  if (const Gadget* band = gdg_Get(list, kTeamBand); band && team && type) {
    // The team's own name gets a line only when it differs from the type's within 24 characters,
    // so the same name is not printed twice.
    if (std::strncmp(team->body.name, type->name, 24) != 0)
      scr_DrawLabel(team->body.name, band->rect.left + 6, band->rect.top - 5, 0, 11);
    scr_DrawLabel(type->name, band->rect.left + 6, band->rect.top + 14, 0, 11);
  }
}

}  // namespace

SoldierView& solscr_View(int32_t screen) { return g.view[screen ? 1 : 0]; }

int32_t solscr_BarLevel(int32_t value) {
  constexpr int32_t limits[9] = {114, 162, 198, 229, 256, 283, 314, 350, 398};
  // The level is the number of limits the value has reached: 113 gives 0, 114 gives 1, 200 gives
  // 3, and 398 or more gives 9.
  for (int32_t k = 0; k < 9; ++k)
    if (value < limits[k]) return k;
  return 9;
}

void solscr_FormatTally(int32_t v, char* out, int32_t size) {
  // The sign is kept apart because halving would lose it: -1 becomes 0 whole and must still print
  // as "-0.5".
  const char* sign = v < 0 ? "-" : "";
  const long whole = std::labs(long(v)) / 2;
  // Tallies are stored in half units, so an odd value ends in .5: 7 prints as 3.5 and 8 as 4. The
  // remainder of a negative odd value is -1, hence the test against 0.
  if (v % 2 != 0)
    std::snprintf(out, size_t(size), "%s%ld.5", sign, whole);
  else
    std::snprintf(out, size_t(size), "%s%ld", sign, whole);
}

int32_t solscr_StateText(int32_t state, int32_t side) {
  switch (state) {
    case 0:
      // The side matters only for state 0.
      return side == 0 ? 31026 : 31027;
    case 1:
      return 31030;
    case 2:
      return 31029;
    case 3:
      return 30565;
    case 4:
      return 31023;
    case 6:
    case 7:
      return 31024;
    case 10:
      return 31022;
    default:
      // Also covers states without a case of their own, such as 5, 8 and 9.
      return 31028;
  }
}

SoldierScreenBase::SoldierScreenBase(bool afterBattle) : QVScreen(0), afterBattle_(afterBattle) {
  Destroy();
  // The newest object of each kind takes the slot.
  g.instance[Index(afterBattle)] = this;
  for (int16_t& p : g.view[Index(afterBattle)].positions) p = -1;
  for (int16_t& r : g.view[Index(afterBattle)].rows) r = -1;
}
SoldierScreenBase::~SoldierScreenBase() {
  // Cleared only if it still points here, so destroying an older screen does not unhook a newer
  // one.
  if (g.instance[Index(afterBattle_)] == this) g.instance[Index(afterBattle_)] = nullptr;
}
SoldierScreen::SoldierScreen() : SoldierScreenBase(false) {}
Soldier2Screen::Soldier2Screen() : SoldierScreenBase(true) {}

void SoldierScreenBase::Enter() {
  SoldierView& v = g.view[Index(afterBattle_)];
  // The screen the player came from decides where the group and team are taken from. Before the
  // battle, arriving from any other screen than the two below keeps the view's last choice.
  const int32_t previous = scr_History()[1];
  BattleGroupView& bg = bgs_View();
  const int32_t shown = bg.displayedSide == 1 ? 1 : 0;
  const GameSetup* setup = game_Setup();
  if (afterBattle_) {
    // Side 0 is used without a setup or for any local side other than 1.
    v.localSide = setup && setup->localSide == 1 ? 1 : 0;
    v.side = v.localSide;
    v.group = bg.group[v.side];
    v.team = 0;
  } else if (previous == kModeBattleGroupEdit) {
    v.group = bg.group[shown];
    v.side = uint8_t(shown);
    v.team = bg.selectedTeam[shown];
  } else if (previous == kModeStrategic) {
    const StrategicView& s = sts_View();
    v.group = s.selectedGroup;
    v.side = s.selectedSide;
    const BattleGroup* group = strat_Group(s.selectedGroup);
    // The cell is checked against the team count; -1 lets the code below pick the first team.
    v.team = group && s.teamCell >= 0 && s.teamCell < group->roster.teamCount ? s.teamCell : -1;
  }
  // Must precede building the rows, since it sets the layout rectangle they are placed against.
  scr_BeginMenuScreen(this, kSoldierPicture);
  Destroy();
  gadgets = scr_BuildRows(Builder(afterBattle_), afterBattle_ ? kRows2.rows : kRows.rows,
                          afterBattle_ ? kSoldier2Gadgets : kSoldierGadgets,
                          afterBattle_ ? &Soldier2Screen::GadgetCallback : &SoldierScreen::GadgetCallback);
  const Rect& menu = scr_MenuRect();
  in_SetCursorOffset(-menu.left, -menu.top);
  SetSurface(scr_BackBuffer());
  scr_ShowGadget(gadgets, kBack1, true, false);
  // In a network game the side switch is visible but disabled, so the page stays on the local
  // side.
  if (afterBattle_ && setup && setup->network == 1) scr_ShowGadget(gadgets, kSwitchSide, true, false);
  if (!afterBattle_)
    if (const BattleGroup* group = GroupOf(v)) bg_PublishSoldiers(*group);
  // Needed before StepTeam and Draw, which both read the positions.
  BuildPositions(v);
  // A stale or empty choice falls back to the first occupied position: stepping forward from no
  // team starts at position 0.
  if (!TeamOf(v)) {
    v.team = -1;
    StepTeam(1);
  }
  Draw();
  scr_Present();
}

void SoldierScreenBase::Leave() { scr_EndMenuScreen(this, Builder(afterBattle_)); }

void SoldierScreenBase::Draw() {
  DrawingPort* back = scr_BackBuffer();
  if (!back) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  SoldierView& v = g.view[Index(afterBattle_)];
  const BattleGroup* group = GroupOf(v);
  // Empty positions are hidden and disabled, which is also what makes Click skip them.
  for (int32_t p = 0; p < 15; ++p) {
    const int16_t t = v.positions[p];
    const bool on = group && t >= 0;
    scr_ShowGadget(gadgets, kPositionPictures + p, on, on);
  }
  // Drawn before the page, as it would otherwise cover the gadgets. Draw does not present the
  // frame; its callers do.
  qd_DrawPicture(scr_ScreenPicture(), scr_LayoutRect());
  DrawPage(this, afterBattle_);
  if (saved) qd_SetPort(saved);
}

void SoldierScreenBase::StepTeam(int32_t direction) {
  SoldierView& v = g.view[Index(afterBattle_)];
  int32_t p = PositionOfTeam(v);
  // Starts one step before the wanted end: forward from 14 tries position 0 first, backward from 0
  // tries 14 first.
  if (p < 0) p = direction > 0 ? 14 : 0;
  // At most one round of the 15 positions: a group without teams shows an empty page.
  for (int32_t k = 0; k < 15; ++k) {
    // Adding 15 keeps the value from going negative: from 0 with direction -1 it is 14 % 15 = 14.
    // The fifteenth step lands on the start again, so a lone team stays selected.
    p = (p + direction + 15) % 15;
    if (v.positions[p] >= 0) {
      v.team = v.positions[p];
      // Before the battle the choice is written back to the battle group view, so that screen
      // selects the same team, and its pool selection is cleared.
      if (!afterBattle_) {
        BattleGroupView& bg = bgs_View();
        const int32_t shown = bg.displayedSide == 1 ? 1 : 0;
        bg.selectedTeam[shown] = v.team;
        bg.selectedPoolSlot[shown] = -1;
      }
      return;
    }
  }
  v.team = -1;
}

void SoldierScreenBase::SwitchSide() {
  SoldierView& v = g.view[Index(afterBattle_)];
  v.side = uint8_t(1 - v.side);
  // Group, positions and team all depend on the side, so they are renewed in this order before
  // StepTeam looks for the first team.
  v.group = bgs_View().group[v.side];
  BuildPositions(v);
  v.team = -1;
  StepTeam(1);
}

void SoldierScreenBase::Command(int32_t gadget, int32_t) {
  switch (gadget) {
    case kBack1:
    case kBack2:
      // Returns without drawing, because the screen is being left.
      scr_Back();
      return;
    case kNextTeam:
      StepTeam(1);
      break;
    case kPreviousTeam:
      StepTeam(-1);
      break;
    case kSwitchSide:
      // Before the battle the command is ignored, without a redraw.
      if (!afterBattle_) return;
      SwitchSide();
      break;
    default:
      return;
  }
  Draw();
  scr_Present();
}

void SoldierScreenBase::Click(const InputEvent& event) {
  int32_t x = 0, y = 0;
  scr_MenuPoint(event, &x, &y);
  const int32_t hit = scr_HitTestGadgets(gadgets, x, y, event);
  // Position pictures are tested here by hand when the hit test reports no gadget. A gadget that
  // was hit gets its command through the gadget callback instead.
  if (hit < 0) {
    SoldierView& v = g.view[Index(afterBattle_)];
    for (int32_t p = 0; p < 15; ++p) {
      const Gadget* pic = gdg_Get(gadgets, kPositionPictures + p);
      if (!pic || gdg_IsHidden(pic) || !gdg_IsEnabled(pic)) continue;
      const Rect& r = pic->rect;
      // Left and top edges count as inside, right and bottom as outside, so adjoining pictures
      // cannot both match.
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
      snd_Play(kSoundPress, false);
      v.team = v.positions[p];
      Draw();
      break;
    }
  }
  scr_Present();
}

void SoldierScreenBase::Idle() { scr_IdleMenuScreen(gadgets); }

// Each callback names its fixed slot: 0 before the battle and 1 after it, as Index gives.
void SoldierScreen::GadgetCallback(int32_t releasedInside) { scr_PressedCommand(g.instance[0], releasedInside); }
void Soldier2Screen::GadgetCallback(int32_t releasedInside) { scr_PressedCommand(g.instance[1], releasedInside); }
