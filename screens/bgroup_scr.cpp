// The battle group screen.
#include "screens/bgroup_scr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "base/net_role.h"
#include "data/bgroup.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/roster.h"
#include "data/setup.h"
#include "data/strat.h"
#include "screens/chat.h"
#include "screens/intro.h"
#include "screens/scr_net.h"
#include "screens/screens.h"
#include "shell/dlg.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/scr_calls.h"
#include "shell/snd.h"
#include "shell/ui_text.h"
#include "sim/readout.h"

namespace {

// Runs the screen on which a player looks over the two battle groups, moves teams between roster
// and force pool, and starts the battle. Its state lives in one module record that outlasts the
// screen object, so selections survive a visit to the soldier or map screen. Enter chooses the
// groups, builds the gadgets and saves a snapshot for the reset. Clicks and commands change roster
// or pool and then redraw, which rebuilds the table from position to roster slot. Begin battle
// leads to the battle mode through the next idle tick, or in a network game through an exchange of
// ready marks.
constexpr int32_t kWaitingText = 19456, kRefitOperationText = 19596, kRefitCampaignText = 19597,
                  kRefitRefusedText = 19598, kRatingAText = 2035, kRatingBText = 2025;
constexpr int32_t kNameColour = 0, kCountColour = 56, kTitleColour = 208, kRatingColour = 209;
constexpr uint32_t kBattleWaitMs = 10000;
constexpr int32_t kDoubleClickMs = 500;

// These are indices into the gadget list and must match the order in which Rows adds its rows.
// Cards take 2..16 and bars 21..35, one for each of the 15 positions.
enum : int32_t {
  kTitle = 0,
  kInsignia = 1,
  kFirstCard = 2,
  kBegin = 17,
  kBack = 18,
  kRename = 19,
  kSoldiers = 20,
  kFirstBar = 21,
  kRefit = 36,
  kGauge = 37,
  kReset = 38,
  kGroupImage = 39,
  kMap = 40,
  kGroupPicture = 41,
  kSwitch = 42,
  kSituation = 43,
  kRequisition = 44,
};

// Indexed by column and row, where a position is column x 5 + row. Position 7 is column 1, row 2:
// its card stands at x 174, y 257.
constexpr int32_t kColumnX[3] = {380, 174, 586}, kBarX[3] = {462, 256, 668};
constexpr int32_t kRowY[5] = {123, 190, 257, 324, 391}, kBarRowY[5] = {151, 218, 285, 352, 419};

// The 45 rows: cards and bars by position (0-4 middle column, 5-9 left, 10-14 right).
struct Rows {
  GadgetRow rows[kBattleGroupGadgets];
  // A row's number is simply its turn in this list. Adding or moving a line shifts all later
  // gadgets and needs the same change in the enum above.
  Rows() {
    int i = 0;
    auto add = [&](int32_t set, int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h) {
      rows[i] = GadgetRow{i, set, kind, x, y, w, h};
      ++i;
    };
    add(8, kGadgetPicture, 276, 13, 0, 0);
    add(11, kGadgetPicture, 54, 401, 0, 0);
    // The outer loop runs over columns, so cards come in position order. The second card of the
    // left column sits one pixel higher than its row.
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 5; ++r)
        add(25 + 5 * c + r, kGadgetPicture, kColumnX[c], kRowY[r] + (c == 1 && r == 1 ? -1 : 0), 0, 0);
    add(13, kGadgetHeldHoverButton, 699, 544, 0, 0);
    add(14, kGadgetHeldHoverButton, 599, 544, 0, 0);
    add(17, kGadgetHeldHoverButton, 516, 498, 0, 0);
    add(23, kGadgetHeldHoverButton, 499, 544, 0, 0);
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 5; ++r) add(24, kGadgetPicture, kBarX[c], kBarRowY[r], 0, 0);
    add(15, kGadgetHeldHoverButton, 172, 553, 0, 0);
    add(18, kGadgetPicture, 472, 52, 0, 0);
    add(20, kGadgetHeldHoverButton, 36, 548, 0, 0);
    add(209, kGadgetPicture, 252, 52, 0, 0);
    add(245, kGadgetHeldHoverButton, 399, 544, 0, 0);
    add(1028, kGadgetPicture, 684, 50, 0, 0);
    add(9, kGadgetHeldHoverButton, 234, 553, 0, 0);
    add(781, kGadgetPicture, 194, 235, 0, 0);
    add(7, kGadgetHeldHoverButton, 461, 498, 0, 0);
  }
};
const Rows kRows;

// Six weapon spots in two columns of three, then the two spots for carried totals. Drawing and
// clicking use the same index, which also addresses iconTag.
constexpr Rect kIconSpot[kIconSpots] = {{632, 472, 672, 484}, {632, 489, 672, 501}, {632, 506, 672, 518},
                                        {708, 472, 748, 484}, {708, 489, 748, 501}, {708, 506, 748, 518},
                                        {578, 472, 592, 484}, {578, 489, 592, 501}};
constexpr int32_t kCountX[6] = {683, 683, 683, 759, 759, 759}, kCountY[6] = {483, 500, 517, 483, 500, 517};

// The state that ResetChanges goes back to: rosters and pools of both sides, and the refits left
// to group 0.
struct Snapshot {
  Roster roster[2];
  ForcePoolSlot pool[2][kPoolSlots];
  int32_t allowance = 0;
};

// The accessors and helpers in this file all work on this one record; instance is null while no
// screen exists.
struct Module {
  BattleGroupScreen* instance = nullptr;
  BattleGroupView view;
  Rect teamRect[kPositions];
  bool teamValid[kPositions] = {};
  // What each detail spot shows, with -1 for an empty spot that must not react to clicks.
  int32_t iconTag[kIconSpots] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t hovered = -1;
  int32_t enteredFrom = kModeCommand;
  Snapshot snapshot;
  // Entry 0 is the latest click, entry 1 the one before it. The starting coordinates lie outside
  // the screen's rectangles, so the first click cannot count as the second of a pair.
  uint32_t clickTime[2] = {};
  int32_t clickX[2] = {-1000, -1000}, clickY[2] = {-1000, -1000};
  SoldierRecord preBattle[2][kSoldierRecordRows];
  // Set by Begin battle and taken by the next Idle.
  bool preBattlePending = false;
} g;

GadgetRowBuilder& Builder() { return scr_RowBuilder(8); }
Gadget* G(int32_t i) { return g.instance ? gdg_Get(g.instance->gadgets, i) : nullptr; }
GadgetList* List() { return g.instance ? g.instance->gadgets : nullptr; }

// The pre-battle picture with the battle's situation, up to 10 s (a key or click ends it), then the
// battle is loaded.
void ShowPreBattle() {
  // Without a back buffer nothing is drawn, but the wait and the change of mode still happen.
  DrawingPort* back = scr_BackBuffer();
  if (back) {
    Handle picture = res_GetPicture(kPreBattlePicture);
    // The fill replaces the group screen even if the picture cannot be loaded.
    qd_FillPortRectIndex(scr_LayoutRect(), 255, back);
    if (picture) {
      DrawingPort* saved = qd_CurrentPort();
      qd_SetPort(back);
      qd_DrawPicture(picture, scr_LayoutRect());
      if (saved) qd_SetPort(saved);
      res_ReleaseResource(picture);
    }
    // Draw keeps this gadget hidden on the normal screen, so it must be shown before it is drawn
    // here.
    if (Gadget* s = G(kSituation)) {
      gdg_Show(s);
      gdg_Draw(s);
    }
    scr_Present();
  }
  // The press on Begin battle does not end the wait: its queued messages and its "pressed since"
  // mark are taken first.
  in_FlushInput();
  in_PrimaryButtonClicked();
  intro_Wait(kBattleWaitMs);
  scr_SetMode(kModeEnterBattle);
}

GameSetup* Setup() { return game_Setup(); }
// Without a setup the kind is 1, which uses groups 0 and 1 and offers no refit.
int32_t Kind() { return Setup() ? Setup()->gameKind : 1; }
bool Network() { return Setup() && Setup()->network == 1; }
int32_t Displayed() { return g.view.displayedSide == 1 ? 1 : 0; }

BattleGroup* Group(int32_t side) { return strat_Group(g.view.group[side ? 1 : 0]); }
Roster* RosterOf(int32_t side) {
  BattleGroup* group = Group(side);
  return group ? &group->roster : nullptr;
}
// Needs both a group and a current game; callers must expect null.
ForcePool* PoolOf(int32_t side) {
  BattleGroup* group = Group(side);
  GameRecord* record = game_Current();
  return group && record ? bg_Pool(*group, *record) : nullptr;
}
// Counts used slots rather than trusting teamCount, since a slot below that limit can be empty
// (type -1).
int32_t TeamCount(int32_t side) {
  const Roster* r = RosterOf(side);
  if (!r) return 0;
  int32_t n = 0;
  for (int32_t t = 0; t < r->teamCount && t < kRosterTeams; ++t) n += r->teams[t].body.teamType != -1;
  return n;
}
// Takes any slot number, including the -1 of an empty position or selection, and gives null for
// it. Callers rely on this instead of checking first.
const RosterTeam* Team(int32_t side, int32_t slot) {
  const Roster* r = RosterOf(side);
  if (!r || slot < 0 || slot >= kRosterTeams || slot >= r->teamCount) return nullptr;
  return r->teams[slot].body.teamType == -1 ? nullptr : &r->teams[slot];
}
const TeamType* TypeOf(int32_t side, int32_t type) { return g_units.Team(side, type); }
// A slot number outside the 15 positions becomes -1: such a team stays in the roster but has no
// card.
int32_t TeamPosition(const RosterTeam& t) {
  return t.body.groupSlot >= 0 && t.body.groupSlot < kPositions ? t.body.groupSlot : -1;
}
// Rating A (experience) and rating B (morale) on the 0..511 scale.
int32_t RatingA(const RosterTeam& t) { return t.body.avgExperience; }
int32_t RatingB(const RosterTeam& t) { return t.body.avgBaseMorale; }
// A refit is offered from the operation's second phase on, while the group still has refits.
bool RefitOffered() {
  const BattleGroup* g0 = Group(0);
  // Only group 0 is offered a refit, only in kinds 2 and 3, and in a network game only to the
  // player who owns it.
  return Displayed() == 0 && (Kind() == 2 || Kind() == 3) && !g.view.firstTurn && g0 && g0->screenAllowance > 0 &&
         !(Network() && Displayed() != g.view.localSide);
}
// In a network game the other player's group is only shown.
bool OwnGroupShown() { return !Network() || Displayed() == g.view.localSide; }

// Derives the buttons from the selection, the team counts and the pool rows held in the view, so
// it must run after these change.
void RefreshButtons() {
  GadgetList* list = List();
  const int32_t side = Displayed();
  const bool team = g.view.selectedTeam[side] >= 0, pool = g.view.selectedPoolSlot[side] >= 0;
  const bool own = OwnGroupShown();
  scr_ShowGadget(list, kRename, true, team && own);
  scr_ShowGadget(list, kSoldiers, true, team);
  // One button does both jobs: with a team selected it returns the team, with a pool row selected
  // it requisitions from it. With neither it is hidden.
  if (Gadget* r = G(kRequisition)) {
    if (team) {
      gdg_SetImageSet(r, 16);
      scr_ShowGadget(list, kRequisition, true, own);
    } else if (pool) {
      gdg_SetImageSet(r, 7);
      const int32_t s = g.view.selectedPoolSlot[side];
      // At most 14 teams leaves at least one of the 15 places for the new one.
      const bool ok = g.view.poolType[s] != -1 && g.view.poolCount[s] > 0 && TeamCount(side) <= 14;
      scr_ShowGadget(list, kRequisition, true, ok && own);
    } else {
      scr_ShowGadget(list, kRequisition, false, false);
    }
  }
  // A battle needs a team on both sides, so Begin and Switch are disabled while either group is
  // empty.
  const bool both = TeamCount(0) > 0 && TeamCount(1) > 0;
  scr_ShowGadget(list, kBegin, true, both);
  scr_ShowGadget(list, kSwitch, !Network(), both && !Network());
  scr_ShowGadget(list, kRefit, RefitOffered(), RefitOffered());
  scr_ShowGadget(list, kReset, true, own);
}

// Copies the visible pool rows into the view for the buttons and clicks; without a pool the rows
// read as empty.
void ReadPoolSlots() {
  const ForcePool* pool = PoolOf(Displayed());
  for (int32_t k = 0; k < kPoolRows; ++k) {
    g.view.poolType[k] = pool ? pool->slots[k].teamType : -1;
    g.view.poolCount[k] = pool ? pool->slots[k].count : 0;
  }
}

// Rows are 15 pixels high and share no pixel, as the lower edge is excluded. Row 2 covers y 110 up
// to but not including 125.
Rect PoolRect(int32_t k) { return Rect{23, 80 + 15 * k, 163, 95 + 15 * k}; }
bool Inside(const Rect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void UpdateHeader() {
  const BattleGroup* group = Group(Displayed());
  const int32_t row = group ? group->typeRow : 0;
  // The title pictures of side 1 follow six after those of side 0; the other pictures go by the
  // group's type row alone.
  if (Gadget* t = G(kTitle)) gdg_SetImage(t, row + (Displayed() == 1 ? 6 : 0));
  if (Gadget* p = G(kGroupPicture)) gdg_SetImage(p, row);
  if (Gadget* p = G(kGroupImage)) gdg_SetImage(p, row);
  if (Gadget* p = G(kInsignia)) gdg_SetImage(p, row);
  const ForcePool* pool = PoolOf(Displayed());
  if (Gadget* p = G(kGauge)) gdg_SetImage(p, bgs_PoolGaugeImage(pool ? fp_FillPercent(*pool) : 0));
}

// Chooses by position on the screen, not by roster slot. If slot 0 stands at position 6 and slot 1
// at position 2, slot 1 is selected. With no placed team both selections stay at -1.
void SelectFirstTeam(int32_t side) {
  g.view.selectedTeam[side] = -1;
  g.view.selectedPoolSlot[side] = -1;
  const Roster* r = RosterOf(side);
  if (!r) return;
  int32_t best = kPositions;
  for (int32_t t = 0; t < r->teamCount && t < kRosterTeams; ++t) {
    const RosterTeam* team = Team(side, t);
    if (team && TeamPosition(*team) >= 0 && TeamPosition(*team) < best) {
      best = TeamPosition(*team);
      g.view.selectedTeam[side] = int16_t(t);
    }
  }
}

// Image of a weapon on the detail panel: set 400 plus the weapon's icon (icons are by weapon row).
void DrawDetail(const TeamType* type, int16_t typeId, int32_t bandA, int32_t bandB) {
  const int32_t side = Displayed();
  DrawingPort* back = scr_BackBuffer();
  // Cleared before the early return, so spots from the former selection cannot answer a click.
  for (int32_t& tag : g.iconTag) tag = -1;
  if (!type || !back) return;
  const BattleGroup* group = Group(side);
  TeamFirepower fp;
  // The supply level affects the weapons listed; without a group, level 3 is used.
  db_TeamTypeFirepower(uint8_t(side), typeId, fp, group ? group->supplyLevel : 3);
  char buf[64];
  for (int32_t k = 0; k < 6; ++k) {
    if (fp.weapon[k] < 0 || fp.count[k] == 0) continue;
    g.iconTag[k] = fp.weapon[k];
    gdg_DrawImageKeyed(back, 400, kIconSpot[k].left, kIconSpot[k].top, 0);
    std::snprintf(buf, sizeof buf, "%d", int(fp.count[k]));
    scr_DrawLabel(buf, kCountX[k], kCountY[k], kCountColour, 10);
  }
  // Only items 0 and 2 have a spot of their own, and their pictures differ by side.
  const int32_t totals[2] = {fp.items[0], fp.items[2]};
  const int32_t images[2][2] = {{393, 392}, {397, 396}};
  for (int32_t t = 0; t < 2; ++t) {
    if (totals[t] == 0) continue;
    // The tag only says that the spot is filled; Click tells the two totals apart by the spot's
    // index.
    g.iconTag[6 + t] = 1;
    gdg_DrawImageKeyed(back, uint32_t(images[t][side]), kIconSpot[6 + t].left, kIconSpot[6 + t].top, 0);
    std::snprintf(buf, sizeof buf, "%d", int(totals[t]));
    scr_DrawLabelCentred(buf, 609, 483 + 17 * t, kCountColour, 10);
  }
  std::snprintf(buf, sizeof buf, "%s  -  %s", type->name, type->name);
  scr_DrawLabel(buf, 176, 480, kTitleColour, 11);
  // Each rating has six consecutive texts, so the band is limited to 0..5 to stay among them.
  scr_DrawLabel(res_GetString(kRatingAText + std::clamp(bandA, 0, 5)), 176, 497, kRatingColour, 11);
  scr_DrawLabel(res_GetString(kRatingBText + std::clamp(bandB, 0, 5)), 176, 514, kRatingColour, 11);
}

void DrawMemberIcons(const Roster& r, const RosterTeam& t, int32_t x, int32_t y) {
  ImageSize size{0, 0};
  gdg_GetImageEntry(531, 0, &size);
  // All icons are spaced by the width of one picture, or 10 pixels if its size is unknown. With
  // width 10 the first icon starts 13 left of x and the next 12 further right.
  const int32_t w = size.width > 0 ? size.width : 10;
  DrawingPort* back = scr_BackBuffer();
  for (int32_t k = 0; k < kTeamMemberSlots; ++k) {
    const int16_t s = t.body.members[k];
    // An empty slot draws nothing but keeps its space, because the place is computed from k.
    if (s < 0 || s >= kRosterSoldiers) continue;
    gdg_DrawImageKeyed(back, uint32_t(bgs_StatusIcon(r.soldiers[s].body.health)), x - w - 3 + k * (w + 2), y + 18, 0);
  }
}

// Dates the latest click 500 ms back, so a quick third click does not form another double click
// with it and move a second team.
void DoubleClickSpent() { g.clickTime[0] -= uint32_t(kDoubleClickMs); }

}  // namespace

BattleGroupView& bgs_View() { return g.view; }
BattleGroupScreen* bgs_Instance() { return g.instance; }
SoldierRecord (&bgs_PreBattleSoldiers())[2][kSoldierRecordRows] { return g.preBattle; }
// This and the accessors below may be called without a screen; they then give false or -1.
bool bgs_GadgetEnabled(int32_t i) { return G(i) && gdg_IsEnabled(G(i)); }
bool bgs_GadgetShown(int32_t i) { return G(i) && !gdg_IsHidden(G(i)); }
int32_t bgs_GadgetImageSet(int32_t i) { return G(i) ? int32_t(G(i)->imageSet) : -1; }
int32_t bgs_GadgetImage(int32_t i) { return G(i) ? G(i)->currentImage : -1; }

// One picture per quarter: 1..25 percent gives 0, 26..50 gives 1, 51..75 gives 2 and 76..100 gives
// 3. An empty pool shows picture 0 too.
int32_t bgs_PoolGaugeImage(int32_t p) { return std::clamp(p > 0 ? (p - 1) / 25 : 0, 0, 3); }
// Status 0 and unknown values share the last picture.
int32_t bgs_StatusIcon(int32_t status) {
  switch (status) {
    case 1:
      return 1044;
    case 2:
      return 1049;
    case 3:
      return 1045;
    case 4:
      return 1047;
    default:
      return 1048;
  }
}

BattleGroupScreen::BattleGroupScreen() : QVScreen(0) {
  Destroy();
  g.instance = this;
  for (int16_t& p : g.view.positions) p = -1;
}
// Clears the pointer only if it still names this screen, so that a newer one is not lost.
BattleGroupScreen::~BattleGroupScreen() {
  if (g.instance == this) g.instance = nullptr;
}

void BattleGroupScreen::Enter() {
  scr_BeginMenuScreen(this, kBattleGroupPicture);
  GameSetup* s = Setup();
  GameRecord* record = game_Current();
  g.view.localSide = s && s->localSide == 1 ? 1 : 0;
  // True in the operation's opening phase, when no refit is offered yet.
  g.view.firstTurn = record && g_opManager.day == record->op.startDay && g_opManager.phase == 0;
  Destroy();
  // The old gadgets are destroyed first. G() finds nothing until this list is stored, so the
  // pictures set further down depend on it.
  gadgets = scr_BuildRows(Builder(), kRows.rows, kBattleGroupGadgets, &BattleGroupScreen::GadgetCallback);
  const Rect& menu = scr_MenuRect();
  in_SetCursorOffset(-menu.left, -menu.top);
  SetSurface(scr_BackBuffer());

  // The groups of the coming battle.
  const int32_t local = g.view.localSide;
  // Kind 1 always plays group 0 against group 1. The others ask for the next battle, which answers
  // by own and other, so the groups are stored by side: for local side 1, own goes to entry 1 and
  // other to entry 0.
  if (Kind() == 1) {
    g.view.group[0] = 0;
    g.view.group[1] = 1;
  } else {
    if (Gadget* back = G(kBack)) gdg_SetImageSet(back, 226);
    int32_t map = -1, own = -1, other = -1;
    strat_NextBattle(&map, &own, &other);
    g.view.group[local] = own;
    g.view.group[1 - local] = other;
  }
  // Selecting is done for each side whose group exists, before the rosters and pools are read
  // below.
  if (record)
    for (int32_t side = 0; side < 2; ++side)
      if (strat_Group(g.view.group[side], record)) bg_SelectForBattle(*record, uint8_t(side), g.view.group[side]);

  // Coming back from the soldier or map screen keeps the displayed side and the selection; any
  // other way in starts afresh on the local side.
  const int32_t previous = scr_History()[1];
  if (previous != kModeSoldier && previous != kModeMap) {
    SelectFirstTeam(0);
    SelectFirstTeam(1);
    g.view.displayedSide = int8_t(local);
  }
  // The snapshot is taken only on a real arrival. A return from the soldier or map screen must not
  // renew it, or the reset would keep the changes made before that visit.
  if (previous == kModeStrategic || previous == kModeCommand || previous == kModeNetwork) {
    g.enteredFrom = previous;
    for (int32_t side = 0; side < 2; ++side) {
      if (const Roster* r = RosterOf(side)) g.snapshot.roster[side] = *r;
      const ForcePool* pool = PoolOf(side);
      // A side without a pool stores default slots, so nothing remains from an earlier battle.
      for (int32_t k = 0; k < kPoolSlots; ++k) g.snapshot.pool[side][k] = pool ? pool->slots[k] : ForcePoolSlot{};
    }
    g.snapshot.allowance = Group(0) ? Group(0)->screenAllowance : 0;
  }
  ShowSide();
  BuildPositions();
  RefreshButtons();

  // The computer's side 0 is refitted when its pool runs low.
  if (local == 1 && (Kind() == 2 || Kind() == 3) && !g.view.firstTurn && Group(0) && Group(0)->screenAllowance > 0) {
    const ForcePool* pool = PoolOf(0);
    int32_t sum = 0;
    // Empty slots are left out of the sum, and a missing pool causes no refit.
    for (int32_t k = 0; pool && k < kPoolSlots; ++k) sum += pool->slots[k].teamType != -1 ? pool->slots[k].count : 0;
    if (pool && sum <= 25) {
      AutoRefitSide0();
      scr_ShowGadget(gadgets, kRefit, false, false);
    }
  }
  Draw();
}

void BattleGroupScreen::Leave() { scr_EndMenuScreen(this, Builder()); }

// Covers only the header, the switch button and the refit button. Callers follow it with
// RefreshButtons and Draw for the rest.
void BattleGroupScreen::ShowSide() {
  UpdateHeader();
  if (Gadget* sw = G(kSwitch)) gdg_SetImageSet(sw, Displayed() == g.view.localSide ? 9 : 19);
  scr_ShowGadget(gadgets, kRefit, RefitOffered(), RefitOffered());
}

// Rebuilds the table from position to roster slot, then the cards and click areas from it. It must
// run again whenever teams are added, removed or sorted. If two teams claim one position, the
// lower roster slot keeps it and the other has no card.
void BattleGroupScreen::BuildPositions() {
  for (int16_t& p : g.view.positions) p = -1;
  const int32_t side = Displayed();
  if (const Roster* r = RosterOf(side))
    for (int32_t t = 0; t < r->teamCount && t < kRosterTeams; ++t)
      if (const RosterTeam* team = Team(side, t);
          team && TeamPosition(*team) >= 0 && g.view.positions[TeamPosition(*team)] == -1)
        g.view.positions[TeamPosition(*team)] = int16_t(t);
  for (int32_t p = 0; p < kPositions; ++p) {
    const int32_t column = p / 5, row = p % 5;
    Gadget* card = G(kFirstCard + p);
    const RosterTeam* team = Team(side, g.view.positions[p]);
    // Click reads this flag before the rectangle, since the rectangle of an empty position is left
    // as it was.
    g.teamValid[p] = team != nullptr;
    if (!team) {
      if (card) gdg_Hide(card);
      continue;
    }
    // The area spans card and bar together: in the middle column it runs from x 380 to 462 + 119 =
    // 581.
    g.teamRect[p] = Rect{kColumnX[column], kRowY[row], kBarX[column] + 119, kRowY[row] + 60};
    if (card) {
      gdg_SetImageSet(card, 25);
      gdg_Show(card);
      gdg_SetImage(card, g.view.positions[p] == g.view.selectedTeam[side] ? 1 : 0);
    }
  }
}

// Starts after p, wraps round and tries p itself last. Called with 14 it therefore gives the
// lowest free position, and -1 if all are taken.
int32_t BattleGroupScreen::NextFreePosition(int32_t p) const {
  for (int32_t k = 0; k < kPositions; ++k) {
    const int32_t q = (p + 1 + k) % kPositions;
    if (g.view.positions[q] == -1) return q;
  }
  return -1;
}

// Repaints the entire screen into the back buffer and presents it. The background picture goes
// first, then the gadgets, then the text and icons that lie on them.
void BattleGroupScreen::Draw() {
  DrawingPort* back = scr_BackBuffer();
  if (!back) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  BuildPositions();
  qd_DrawPicture(scr_ScreenPicture(), scr_LayoutRect());
  const int32_t side = Displayed();
  const Roster* roster = RosterOf(side);
  for (int32_t p = 0; p < kPositions; ++p) {
    const RosterTeam* team = Team(side, g.view.positions[p]);
    // An empty position resets its bar to picture 0, so no rating of a removed team is left.
    if (Gadget* bar = G(kFirstBar + p)) gdg_SetImage(bar, team ? sim_ValueBand(RatingA(*team)) : 0);
  }
  RefreshButtons();
  // Must precede the drawing of the list: the situation belongs to the pre-battle picture only.
  if (Gadget* s = G(kSituation)) gdg_Hide(s);
  gdg_DrawList(gadgets);
  for (int32_t p = 0; p < kPositions && roster; ++p) {
    const RosterTeam* team = Team(side, g.view.positions[p]);
    if (!team) continue;
    const int32_t x = kBarX[p / 5], y = kBarRowY[p % 5];
    DrawMemberIcons(*roster, *team, x + 18, y + 4);
    const TeamType* type = TypeOf(side, team->body.teamType);
    char name[kTruncateField] = {};
    // The team's own name is drawn only if it differs from its type's name in the first 24
    // characters; otherwise the type name below would just repeat it.
    if (type && std::strncmp(team->body.name, type->name, 24) != 0) {
      std::snprintf(name, sizeof name, "%s", team->body.name);
      // Shortening to 115 pixels measures text, so it needs the label's font set within a drawing
      // pass.
      if (qd_BeginDraw()) {
        qd_SetFont(1000, 11, 1);
        ui_TruncateText(name, 115, true, sizeof name);
        qd_EndDraw();
      }
      scr_DrawLabel(name, x + 4, y - 7, kNameColour, 11);
    }
    if (type) scr_DrawLabel(type->name, x + 4, y + 15, kNameColour, 11);
  }
  if (const BattleGroup* group = Group(side)) {
    // The columns are listed from left to right here, so the first positions are 5, 0 and 10.
    const int32_t leaderX[3] = {176, 382, 588}, leaderPos[3] = {5, 0, 10};
    for (int32_t c = 0; c < 3; ++c) {
      const char* leader = bg_TeamLeaderName(*group, leaderPos[c]);
      scr_DrawLabel(leader ? leader : "", leaderX[c], 119, kTitleColour, 12);
    }
    if (const BattleGroupType* type = bg_Type(group->typeRow))
      scr_DrawLabelCentred(type->name, 89, 495, kTitleColour, 12);
  }
  // Read again on each draw, as requisitions, returns and refits change the pool.
  ReadPoolSlots();
  char buf[32];
  for (int32_t k = 0; k < kPoolRows; ++k) {
    const TeamType* type = TypeOf(side, g.view.poolType[k]);
    if (g.view.poolType[k] == -1 || !type) continue;
    const Rect r = PoolRect(k);
    scr_DrawLabel(type->name, r.left + 5, r.bottom - 2, kNameColour, 10);
    std::snprintf(buf, sizeof buf, "%d", int(g.view.poolCount[k]));
    scr_DrawLabelCentred(buf, r.right - 8, r.bottom - 2, kCountColour, 10);
    if (k == g.view.selectedPoolSlot[side]) scr_FrameRect(back, r, kCountColour);
  }
  // A selected pool row comes before a selected team. It shows the levels of the type, while a
  // team shows bands worked out from its own ratings.
  const int32_t pool = g.view.selectedPoolSlot[side];
  if (pool >= 0) {
    const TeamType* type = TypeOf(side, g.view.poolType[pool]);
    DrawDetail(type, g.view.poolType[pool], type ? type->experienceLevel : 0, type ? type->moraleLevel : 0);
  } else if (const RosterTeam* team = Team(side, g.view.selectedTeam[side])) {
    DrawDetail(TypeOf(side, team->body.teamType), team->body.teamType, sim_ValueBand(RatingA(*team)),
               sim_ValueBand(RatingB(*team)));
  } else {
    // With nothing selected no icon is drawn, so the spots are emptied as well.
    for (int32_t& tag : g.iconTag) tag = -1;
  }
  scr_Present();
  if (saved) qd_SetPort(saved);
}

void BattleGroupScreen::Command(int32_t gadget, int32_t) {
  const int32_t side = Displayed();
  switch (gadget) {
    case kBegin: {
      // The local side is displayed from here on, whichever group was being looked at.
      g.view.displayedSide = int8_t(g.view.localSide);
      // Keeps the soldier records as they were before the battle; bgs_PreBattleSoldiers hands them
      // out. The number of bytes is that of the copy, so both tables must have the same shape.
      std::memcpy(g.preBattle, g_units.soldierRecords, sizeof g.preBattle);
      const int32_t code = game_BattleSituation();
      // Code 0 has the last picture and the others start at the first: 0 gives 3, 1 gives 0, 2
      // gives 1.
      if (Gadget* s = G(kSituation)) gdg_SetImage(s, code == 0 ? 3 : code - 1);
      if (!Network()) {
        // The pre-battle picture and its wait run from the next idle tick, outside the button's press.
        g.preBattlePending = true;
        return;
      }
      // The client's battle group's roster, and in an operation or campaign its force pool, go to
      // the server; both players then tell the other that their groups are ready.
      scr_NetServices().sendBattleGroupRoster();
      if (Kind() == 2 || Kind() == 3)
        if (const ForcePool* pool = PoolOf(g.view.localSide)) scr_NetServices().sendForcePoolUnits(*pool);
      scr_NetServices().sendGroupsReady();
      // The local mark is set before the other player's is read. Whoever comes second launches;
      // the first sees the waiting banner.
      scr_SetLocalReady(1);
      if (scr_GetPeerReady())
        LaunchBattle();
      else
        scrc_ShowBanner(kWaitingText, scr_BackBuffer());
      return;
    }
    case kBack:
      // Once the other player is ready, leaving is refused.
      if (Network() && scr_GetPeerReady()) return;
      // Kind 1 goes back to the screen it was entered from, which a visit to the soldier or map
      // screen does not change.
      if (Kind() == 1)
        scr_SetMode(g.enteredFrom);
      else
        scr_SetMode(Network() ? kModeNetwork : kModeMainMenu);
      return;
    case kRename: {
      const RosterTeam* team = Team(side, g.view.selectedTeam[side]);
      Roster* roster = RosterOf(side);
      if (!team || !roster || !OwnGroupShown()) return;
      char text[kSetupNameSize] = {};
      // The prompt starts from the type's name, cut to 24 characters, not from the team's present
      // name.
      if (const TeamType* type = TypeOf(side, team->body.teamType)) std::snprintf(text, 25, "%s", type->name);
      for (char* c = text; *c; ++c)
        if (*c == '/' || *c == '*') *c = ' ';
      // A cancelled or empty entry leaves the name as it was.
      if (!dlg_AskString(text, 25) || !text[0]) return;
      RosterTeam& t = roster->teams[g.view.selectedTeam[side]];
      // The whole field is cleared so that nothing of a longer old name remains, then at most 24
      // characters are copied.
      std::memset(t.body.name, 0, sizeof t.body.name);
      std::strncpy(t.body.name, text, 24);
      Draw();
      return;
    }
    case kSoldiers:
      if (g.view.selectedTeam[side] >= 0) scr_SetMode(kModeSoldier);
      return;
    case kRefit:
      Refit();
      return;
    case kReset:
      if (OwnGroupShown()) ResetChanges();
      return;
    case kMap:
      scr_SetMode(kModeMap);
      return;
    case kSwitch:
      if (Network()) return;
      g.view.displayedSide = int8_t(1 - side);
      ShowSide();
      RefreshButtons();
      Draw();
      return;
    case kRequisition:
      if (!OwnGroupShown()) return;
      // Click keeps at most one of the two selections set, so this order agrees with the picture
      // that RefreshButtons gave the button.
      if (g.view.selectedPoolSlot[side] >= 0)
        Requisition(g.view.selectedPoolSlot[side]);
      else if (g.view.selectedTeam[side] >= 0)
        ReturnTeam(g.view.selectedTeam[side]);
      return;
    default:
      return;
  }
}

void BattleGroupScreen::LaunchBattle() {
  scrc_HideBanner();
  if (Network()) {
    // Sent by server and client alike, before the server starts to wait.
    scr_NetServices().sendTeamNames(g.view.group[g.view.localSide]);
    // The server takes the client's groups before the battle is set up; a wait ended by Escape, a
    // dropped link or the end of the network game loads no battle.
    if (net_IsServer() && !scr_NetServices().waitGroupsReady()) {
      // A failed wait takes back both ready marks, so Begin battle can be pressed again from a
      // clean start.
      scr_SetLocalReady(0);
      scr_SetPeerReady(0);
      scr_NetServices().setPeerGroupsReady(0);
      return;
    }
    // The server may now send the battle's unit data to its client.
    if (net_IsServer()) scr_NetServices().setBattleSendFlag(nullptr);
  }
  scr_SetMode(kModeEnterBattle);
  // The marks are used up by this battle; left standing, they would let the next one launch
  // without waiting.
  scr_SetLocalReady(0);
  scr_SetPeerReady(0);
  scr_NetServices().setPeerGroupsReady(0);
}

void BattleGroupScreen::Requisition(int32_t s) {
  const int32_t side = Displayed();
  Roster* roster = RosterOf(side);
  ForcePool* pool = PoolOf(side);
  if (!roster || !pool || s < 0 || s >= kPoolRows) return;
  // Repeats the conditions of the button, since a double click comes here without it. The row must
  // hold a team and the group must have a free place.
  if (pool->slots[s].teamType == -1 || pool->slots[s].count <= 0 || TeamCount(side) > 14) return;
  // The search uses the table of positions, which is current because each change to the roster
  // ends in BuildPositions.
  const int32_t position = NextFreePosition(14);
  if (position < 0) return;
  // The pool is reduced only after the team has really been added; a failure leaves both
  // unchanged.
  if (bg_AddTeam(pool->slots[s].teamType, uint8_t(side), *roster, position) < 0) return;
  // Sorting can move teams to other slots, so the table of positions is stale until BuildPositions
  // below.
  bg_SortTeamSlots(*roster);
  --pool->slots[s].count;
  // RefreshButtons reads this copy before Draw reads the pool again; without the update the last
  // team would still look available.
  g.view.poolCount[s] = pool->slots[s].count;
  RefreshButtons();
  BuildPositions();
  Draw();
}

void BattleGroupScreen::ReturnTeam(int32_t t) {
  const int32_t side = Displayed();
  Roster* roster = RosterOf(side);
  const RosterTeam* team = Team(side, t);
  if (!roster || !team) return;
  // The position and the type are taken while the team is still in the roster; after the removal
  // and sorting the pointer may show another team.
  const int32_t formerPosition = TeamPosition(*team);
  if (ForcePool* pool = PoolOf(side)) fp_Return(*pool, team->body.teamType);
  bg_RemoveTeam(t, *roster);
  bg_SortTeamSlots(*roster);
  BuildPositions();
  g.view.selectedTeam[side] = -1;
  // Selects the next occupied position after the one given up, wrapping round. From position 7 it
  // tries 8 to 14, then 0 to 7. Slots are looked up in the rebuilt table, as the old numbers no
  // longer hold.
  if (TeamCount(side) > 0 && formerPosition >= 0)
    for (int32_t k = 1; k <= kPositions; ++k) {
      const int32_t p = (formerPosition + k) % kPositions;
      if (g.view.positions[p] != -1) {
        g.view.selectedTeam[side] = g.view.positions[p];
        break;
      }
    }
  g.view.selectedPoolSlot[side] = -1;
  RefreshButtons();
  Draw();
}

namespace {
// Refills the side's pool for its strength and the day and takes out the teams already in the group.
void RefillPool(int32_t side) {
  ForcePool* pool = PoolOf(side);
  Roster* roster = RosterOf(side);
  BattleGroup* group = Group(side);
  const GameSetup* s = Setup();
  if (!pool || !roster || !group) return;
  // The day decides what the pool receives; without a setup, strength 2 is used.
  fp_RefillForcePool(*pool, s ? s->strength[side] : 2, g_opManager.day);
  for (int32_t t = 0; t < roster->teamCount && t < kRosterTeams; ++t) {
    const int16_t type = roster->teams[t].body.teamType;
    if (type == -1) continue;
    // Each team in the group takes one from the first slot of its type, never below zero. A slot
    // refilled to 3 with two such teams in the group ends at 1.
    for (ForcePoolSlot& slot : pool->slots)
      if (slot.teamType == type) {
        if (slot.count > 0) --slot.count;
        break;
      }
  }
  // Each refill uses up one refit. The count is not tested here, so callers must make sure one is
  // left.
  --group->screenAllowance;
}
}  // namespace

void BattleGroupScreen::Refit() {
  const int32_t side = Displayed();
  int32_t map = -1;
  strat_NextBattle(&map, nullptr, nullptr);
  // The place of the coming battle must be known and in supply for this side, or the refit is
  // refused with a warning before any question is asked.
  const StrategicMapNode* node = strat_FindNodeByMap(g_opManager.nodes.get(), map);
  if (!node || !node->inSupply[side]) {
    dlg_Warn(res_GetString(kRefitRefusedText));
    return;
  }
  if (Kind() != 2 && Kind() != 3) return;
  // Answering no leaves the pool and the number of refits alone.
  if (!dlg_AskYesNo(res_GetString(Kind() == 2 ? kRefitOperationText : kRefitCampaignText))) return;
  RefillPool(side);
  ShowSide();
  Draw();
}

void BattleGroupScreen::AutoRefitSide0() { RefillPool(0); }

// Undoes everything since arrival for the displayed side only, refit included. The other side
// keeps its changes.
void BattleGroupScreen::ResetChanges() {
  const int32_t side = Displayed();
  ForcePool* pool = PoolOf(side);
  // Slots that were empty in the snapshot are not written back.
  for (int32_t k = 0; pool && k < kPoolSlots; ++k)
    if (g.snapshot.pool[side][k].teamType != -1) pool->slots[k] = g.snapshot.pool[side][k];
  // The whole roster is replaced, so renamed teams get their former names again and slot numbers
  // may change; the selection is therefore made anew below.
  if (Roster* roster = RosterOf(side)) *roster = g.snapshot.roster[side];
  if (side == 0 && Group(0)) Group(0)->screenAllowance = g.snapshot.allowance;
  ShowSide();
  BuildPositions();
  SelectFirstTeam(side);
  RefreshButtons();
  Draw();
}

// Offers the click to the gadgets, then pool rows, team cards, detail icons and last the corner
// that changes sides. The first that takes it ends the search.
void BattleGroupScreen::Click(const InputEvent& event) {
  int32_t x = 0, y = 0;
  scr_MenuPoint(event, &x, &y);
  const uint32_t now = rnd_Milliseconds();
  // The history moves on even for clicks on gadgets, so a click on a button between two others
  // breaks up the pair.
  g.clickTime[1] = g.clickTime[0];
  g.clickX[1] = g.clickX[0];
  g.clickY[1] = g.clickY[0];
  g.clickTime[0] = now;
  g.clickX[0] = x;
  g.clickY[0] = y;
  // The unsigned difference stays right when the millisecond counter wraps round.
  const bool quick = now - g.clickTime[1] <= uint32_t(kDoubleClickMs);
  DrawingPort* saved = qd_CurrentPort();
  if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
  const int32_t hit = gdg_HitTest(gadgets, x, y, int16_t(event.modifiers));
  if (saved) qd_SetPort(saved);
  if (hit >= 0) return;
  const int32_t side = Displayed();
  for (int32_t k = 0; k < kPoolRows; ++k) {
    const Rect r = PoolRect(k);
    if (!Inside(r, x, y)) continue;
    snd_Play(74, false);
    // Both clicks must fall in the same row; two quick clicks on neighbouring rows just select
    // twice.
    const bool twice = quick && Inside(r, g.clickX[1], g.clickY[1]);
    if (twice && OwnGroupShown() && g.view.poolType[k] != -1 && g.view.poolCount[k] > 0 && TeamCount(side) <= 14) {
      DoubleClickSpent();
      Requisition(k);
    } else if (g.view.poolType[k] != -1) {
      // Selecting a row drops the team selection, which keeps at most one of the two set.
      g.view.selectedPoolSlot[side] = k;
      g.view.selectedTeam[side] = -1;
      RefreshButtons();
      Draw();
    }
    return;
  }
  for (int32_t p = 0; p < kPositions; ++p) {
    if (!g.teamValid[p] || !Inside(g.teamRect[p], x, y)) continue;
    snd_Play(74, false);
    // The earlier click is tested against this card's area alone, so quick clicks on two cards
    // return no team.
    const bool twice = quick && Inside(g.teamRect[p], g.clickX[1], g.clickY[1]);
    if (twice && OwnGroupShown() && TeamCount(side) > 0) {
      DoubleClickSpent();
      ReturnTeam(g.view.positions[p]);
    } else {
      g.view.selectedTeam[side] = g.view.positions[p];
      g.view.selectedPoolSlot[side] = -1;
      UpdateHeader();
      RefreshButtons();
      Draw();
    }
    return;
  }
  // Detail icons react only while something is selected and the spot is filled.
  if (g.view.selectedTeam[side] >= 0 || g.view.selectedPoolSlot[side] >= 0)
    for (int32_t k = 0; k < kIconSpots; ++k)
      if (g.iconTag[k] != -1 && Inside(kIconSpot[k], x, y)) {
        // The weapon record carries no sound of its own (as a sound of -1): only the carried totals sound.
        if (k >= 6) snd_Play(k == 6 ? 1 : 45, false);
        return;
      }
  // This corner changes sides in a network game too, where the switch button is refused. The other
  // group can then be looked at, while renaming, moving teams and resetting stay barred by
  // OwnGroupShown.
  if (Inside(Rect{750, 0, 800, 14}, x, y)) {
    g.view.displayedSide = int8_t(1 - side);
    g.view.selectedTeam[1 - side] = -1;
    g.view.selectedPoolSlot[1 - side] = -1;
    SelectFirstTeam(1 - side);
    ShowSide();
    RefreshButtons();
    Draw();
  }
}

void BattleGroupScreen::Idle() {
  if (g.preBattlePending) {
    // Cleared before the wait, so the picture is shown once for each press of Begin battle.
    g.preBattlePending = false;
    ShowPreBattle();
    return;
  }
  scr_IdleMenuScreen(gadgets);
}

// The gadget list needs a plain function, so the screen is found through the module record.
void BattleGroupScreen::GadgetCallback(int32_t releasedInside) { scr_PressedCommand(g.instance, releasedInside); }
