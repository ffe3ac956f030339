// The selected-team strip: buttons, snapshot, read-out and button actions.
#include "gen/ids.h"
#include "battleui/ui_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Tools/qd.h"
#include "battleui/log.h"
#include "battleui/ord.h"
#include "battleui/ord_target.h"
#include "battleui/ui_roster.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "battleui/ui_view.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "render/view_pic.h"
#include "shell/gdg.h"
#include "shell/popup.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "shell/snd.h"
#include "shell/ui_text.h"
#include "sim/com_contest.h"
#include "sim/readout.h"
#include "sim/sim.h"
#include "sim/sim_support.h"
#include "sim/sol.h"

using namespace battleui;

namespace {

// Builds the strip's buttons and shows one team's read-out, working from one shared state: the
// team shown, its watched values and the values before them. ui_DrawTeamPanelRows picks the team,
// has ui_TeamPanelSnapshot refresh the values, then repaints the read-out if something changed or
// the whole strip if forced. ui_DrawTeamPanel reads that snapshot, so it has to run after it.
// Drawing goes into the map surface, and copying it to the screen is a separate last step. The
// button callbacks switch views, open the settings, start the battle or hand over to the ord_
// functions.
constexpr uint32_t kBackgroundSet = 2, kFrameSet = 5, kReadoutSet = 20, kMoraleSet = 21, kBadgeSet = 209,
                   kIconSet = 253, kInRangeSet = 19;
constexpr int32_t kNameStyle = 7;
constexpr uint32_t kSndBattleStart = 1037;

// The team pointer is not owned here. previous serves just the comparison at the end of
// ui_TeamPanelSnapshot.
struct PanelState {
  TeamInstance* team = nullptr;
  int32_t snapshot[kPanelSnapshotValues] = {};
  int32_t previous[kPanelSnapshotValues] = {};
};
PanelState g;

UiServices& S() { return ui_Services(); }
BattlePanel* Strip() { return ui_Screen().teamStrip; }
GadgetList* Buttons() { return Strip() ? Strip()->gadgets : nullptr; }
bool Zoomed() { return S().zoomedShown(); }

// A negative row marks an empty slot, and a row past the end of the table is refused too, so
// callers must be ready for null.
SoldierInstance* SoldierOf(int side, int16_t row) {
  auto& soldiers = g_units.soldiers[side & 1];
  return row >= 0 && static_cast<size_t>(row) < soldiers.size() ? &soldiers[static_cast<size_t>(row)] : nullptr;
}

// The soldiers of the member list and then of the second list, skipping empty slots.
template <class F>
void ForEachSoldier(const TeamInstance& t, F f) {
  // Snapshot and drawing both walk in this order, so the nth watched icon and the nth drawn icon
  // belong to the same soldier.
  for (int16_t row : t.body.members)
    if (SoldierInstance* s = SoldierOf(t.side, row)) f(*s);
  for (int16_t row : t.formerMembers)
    if (SoldierInstance* s = SoldierOf(t.side, row)) f(*s);
}

// The network test comes first, so a client takes the icon stored in the team even during
// deployment; ui_RosterCellIcon tests deployment first.
int32_t StateIcon(const TeamInstance* t) {
  if (!t) return -1;
  if (IsNetworkGame() && IsClient()) return t->netStatusIcon;
  if (!BattleStarted()) return ui_TeamOrderIcon(t);
  return COM_TeamStatusIcon(*t);
}

// Needs a strip that already has its gadget list. The button is as large as image 0 of the set and
// is placed from the strip's outer corner: x 146, y 4 on a strip starting at 0, 450 gives a top
// left corner of 146, 454.
Gadget* AddButton(int32_t position, uint32_t set, uint32_t kind, int32_t x, int32_t y, GadgetCallback callback,
                  bool enabled) {
  BattlePanel* strip = Strip();
  ImageSize size{0, 0};
  gdg_GetImageEntry(set, 0, &size);
  const int32_t left = strip->outer.left + x, top = strip->outer.top + y;
  auto* b = new Gadget(kind, Rect{left, top, left + size.width, top + size.height}, set, nullptr);
  gdg_SetCallback(b, callback);
  gdg_SetEnabled(b, enabled);
  gdg_PutInList(b, strip->gadgets, position);
  return b;
}

void BlitStrip() {
  if (Strip()) ui_BlitPanel(Strip());
}

// The side's flag for a fire-support button: air strike, barrage A (heavy) or barrage B.
uint8_t SupportFlag(int32_t position) {
  const GameRecord* record = game_Current();
  const int32_t side = LocalSide() & 1;
  if (!record) return 0;
  const BattleData& b = record->battle;
  if (position == kPanelAirStrike) return b.air_available[side];
  if (position == kPanelBarrageA) return b.heavy_available[side];
  return b.barrage_available[side];
}

void ShowSupportButtons(bool show) {
  for (int32_t p : {kPanelAirStrike, kPanelBarrageB, kPanelBarrageA})
    if (Gadget* b = ui_PanelButton(p)) show ? gdg_Show(b) : gdg_Hide(b);
}

bool CursorOn(int32_t position) {
  Gadget* b = ui_PanelButton(position);
  int32_t x = 0, y = 0;
  S().cursorPos(&x, &y);
  return b && Inside(b->rect, x, y);
}

// Text needs the frame as current port and an open drawing pass. The former port is put back even
// if the pass can't begin, so the caller's later drawing still goes where it expects.
void DrawOn(DrawingPort* frame, int32_t style, const char* text, int32_t x, int32_t y, int32_t colour) {
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(frame);
  if (qd_BeginDraw()) {
    qd_UseTextStyle(static_cast<int16_t>(style));
    ui_DrawText(text, x, y, colour);
    qd_EndDraw();
  }
  if (saved) qd_SetPort(saved);
}

}  // namespace

Gadget* ui_PanelButton(int32_t position) {
  GadgetList* list = Buttons();
  return list ? gdg_Get(list, position) : nullptr;
}

void ui_BuildTeamPanel() {
  BattlePanel* strip = Strip();
  if (!strip) return;
  // Gadget pointers fetched before a rebuild must not be used after it; get them again by position
  // through ui_PanelButton.
  if (strip->gadgets) gdg_FreeList(strip->gadgets);
  strip->gadgets = gdg_CreateList(ui_Screen().mapSurface, kPanelButtons);
  const bool lesson = IsTutorial();
  const bool expanded = pref_GetValue(kPrefExpanded) != 0;
  // The three fire-support buttons start disabled; ui_DrawTeamPanelRows enables them from the
  // side's flags.
  AddButton(kPanelBarrageA, 16, kGadgetHeldButton, 146, 4, ui_BarrageButtonA, false);
  AddButton(kPanelOptions, 17, kGadgetHeldButton, 11, 23, ui_OptionsButton, true);
  AddButton(kPanelExpand, expanded ? 15 : 38, kGadgetHeldButton, 781, 3, ui_ExpandButton, true);
  AddButton(kPanelAirStrike, 3, kGadgetHeldButton, 61, 4, ui_AirStrikeButton, false);
  AddButton(kPanelBarrageB, 4, kGadgetHeldButton, 101, 4, ui_BarrageButtonB, false);
  Gadget* whole = AddButton(kPanelWholeMap, 25, kGadgetHeldToggle, 11, 2, ui_WholeMapButton, !lesson);
  // Checked stands for the normal view, unchecked for the zoomed one.
  if (!lesson) gdg_SetChecked(whole, !Zoomed());
  // Both variants share one position, so the list has to be rebuilt when the battle starts.
  if (BattleStarted()) {
    Gadget* cease = AddButton(kPanelBattleButton, 22, kGadgetHeldToggle, 558, 4, ui_CeaseFireButton, !lesson);
    gdg_SetChecked(cease, true);
  } else {
    AddButton(kPanelBattleButton, 8, kGadgetHeldButton, 558, 4, ui_BeginBattle, true);
  }
}

bool ui_TeamPanelSnapshot() {
  TeamInstance* t = g.team;
  if (!t) return false;
  int32_t* v = g.snapshot;
  std::copy(std::begin(g.snapshot), std::end(g.snapshot), std::begin(g.previous));
  v[0] = t->commanderRank;
  // Without a soldier in role 0, v[1] keeps its earlier rank and so counts as unchanged.
  if (const SoldierInstance* leader = SoldierOf(t->side, t->roles[0])) v[1] = leader->body.rank;
  v[2] = t->leadership;
  v[3] = StateIcon(t);
  v[4] = S().hasWeaponInRange(t, -1) ? 1 : 0;
  v[5] = t->experience;
  v[6] = t->morale;
  // The conditionals group to the right: a client gets fireKind8 as it is, otherwise the value is
  // 1 or 0 for a weapon found or not.
  v[7] = IsNetworkGame() && IsClient() ? t->fireKind8 : S().weaponForFireKind(t, 8, nullptr, 1) ? 1 : 0;
  int32_t n = 0;
  // Clearing first keeps an old icon from lingering when the list gets shorter. The test on n
  // stops at ten icons, since an eleventh would overwrite v[18].
  std::fill(v + 8, v + 18, 0);
  ForEachSoldier(*t, [&](SoldierInstance& s) {
    if (n < 10) v[8 + n++] = ui_SoldierIcon(&s);
  });
  SoldierInstance* hovered = ui_HoveredSoldier();
  // A hovered soldier of another team is stored as -1, so moving over other teams' soldiers does
  // not count as a change.
  v[18] = hovered && hovered->side == t->side && hovered->team == t->index ? hovered->index : -1;
  // Two bands share one value, the first in the low 16 bits: 3 and 5 give 3 + 5 * 65536 = 327683.
  // This keeps them apart as long as both fit in 16 bits and are not negative.
  for (int k = 0; k < 6; ++k) v[19 + k] = t->firepowerBands[0][k] | (t->firepowerBands[1][k] << 16);
  return !std::equal(std::begin(g.snapshot), std::end(g.snapshot), std::begin(g.previous));
}

void ui_DrawTeamPanelRows(bool present, bool force) {
  BattlePanel* strip = Strip();
  DrawingPort* frame = ui_Screen().mapSurface;
  if (!strip || !strip->visible || !frame) return;
  const bool zoomed = Zoomed();
  ShowSupportButtons(!zoomed);
  TeamInstance* team = nullptr;
  int32_t cx = 0, cy = 0, unit = -1;
  S().cursorPos(&cx, &cy);
  TeamInstance* hovered = zoomed ? S().zoomedTeamAtPoint(cx, cy) : S().hoveredTeam(&unit);
  // A hovered team wins only if it passes both tests; otherwise the read-out falls back to the
  // selected team.
  if (hovered && ui_IsTeamShownInPanel(hovered) && ui_IsTeamShown(hovered))
    team = hovered;
  else if (TeamInstance* sel = ui_SelectedTeam(); sel && ui_IsTeamShown(sel))
    team = sel;
  bool changed = team != g.team;
  // Must be stored before the snapshot, which reads its team from here.
  g.team = team;
  if (team)
    changed = ui_TeamPanelSnapshot();
  else
    g.snapshot[3] = -1;
  bool dirty = force || changed;
  if (!zoomed) {
    // Checked only in the normal view, because the zoomed view hides these buttons.
    for (int32_t p : {kPanelBarrageA, kPanelBarrageB, kPanelAirStrike}) {
      Gadget* b = ui_PanelButton(p);
      if (!b) continue;
      const bool available = SupportFlag(p) != 0;
      if (gdg_IsEnabled(b) != available) {
        gdg_SetEnabled(b, available);
        // The buttons lie outside the read-out, so a change of state needs the whole strip
        // repainted and copied, not just the read-out's rect.
        force = dirty = true;
      }
    }
  }
  const Rect& in = strip->inner;
  if (force) {
    ImageSize bg{0, 0};
    gdg_GetImageEntry(kBackgroundSet, 0, &bg);
    const int32_t h = strip->outer.bottom - strip->outer.top;
    gdg_DrawImagePart(frame, kBackgroundSet, Rect{0, 0, bg.width, h}, 0, strip->outer.top);
    gdg_DrawImagePart(frame, kBackgroundSet, Rect{0, 0, bg.width, h}, 400, strip->outer.top);
    // Past column 800 the background continues in pieces of at most 400 pixels, cut at the strip's
    // right edge: a right edge of 1280 gives 400 pixels at 800 and 80 at 1200.
    const int32_t right = strip->outer.right;
    if (right > 800)
      gdg_DrawImagePart(frame, kBackgroundSet, Rect{0, 0, std::min(400, right - 800), h}, 800, strip->outer.top);
    if (right > 1200)
      gdg_DrawImagePart(frame, kBackgroundSet, Rect{0, 0, std::min(400, right - 1200), h}, 1200, strip->outer.top);
    // The keyed frame picture and the buttons go over the background, so this order has to stay.
    gdg_DrawImageKeyed(frame, kFrameSet, strip->outer.left, strip->outer.top, 0);
    if (strip->gadgets) gdg_DrawList(strip->gadgets);
    if (right > 800) {
      qd_FillRectIndex(Rect{800, strip->outer.top + 1, right, strip->outer.top + 2}, 245, frame);
      qd_FillRectIndex(Rect{800, strip->outer.top + 2, right, strip->outer.top + 3}, 240, frame);
    }
    log_DrawSummary(true);
  }
  // Comes after the forced repaint, which has just painted over the read-out's area.
  if (dirty) ui_DrawTeamPanel(in.left + 198, in.top + 4);
  // The snapshot has already moved on, so the next call may see no change; a caller passing false
  // has to bring the frame to the screen itself.
  if (!present) return;
  if (force) {
    BlitStrip();
  } else if (dirty) {
    ImageSize r{0, 0};
    gdg_GetImageEntry(kReadoutSet, 0, &r);
    ui_CopyFrameToScreen(Rect{in.left + 180, in.top + 4, in.left + 198 + r.width, in.top + 4 + r.height});
  }
}

// The read-out picture is drawn first and wipes the former team's details, which is also how the
// area is emptied when there is no team. A team without a type is dropped from g.team, so
// ui_PanelTeam then returns null.
void ui_DrawTeamPanel(int32_t x, int32_t y) {
  DrawingPort* frame = ui_Screen().mapSurface;
  BattlePanel* strip = Strip();
  if (!frame || !strip) return;
  gdg_DrawImage(frame, kReadoutSet, x, y, 0, 0);
  TeamInstance* t = g.team;
  if (!t || !HasTeamType(t)) {
    g.team = nullptr;
    return;
  }
  const int32_t badge = ui_TeamBadge(t);
  if (badge >= 0) gdg_DrawImageKeyed(frame, kBadgeSet, x + 4, y + 6, static_cast<uint32_t>(badge));
  if (const SoldierInstance* leader = SoldierOf(t->side, t->roles[0]); leader && leader->body.rank != 255) {
    const uint32_t rank = leader->body.rank;
    // Rank pictures are one set per rank and side: rank 3 uses set 345 for side 0 and 315 for the
    // other side. Rank 255 is filtered out above.
    const uint32_t set = t->side == 0 ? 342 + rank : 312 + rank;
    gdg_DrawImageKeyed(frame, set, x + 47, y + 5, 0);
  }
  const int32_t band = ui_StrengthBand(t->cohesion);
  // From here on the columns are fixed numbers and ignore x, so moving the read-out sideways means
  // changing them as well.
  gdg_DrawImage(frame, static_cast<uint32_t>(ui_PanelBandPicture(band)), 281, y + 3, 0, 0);
  const TeamType* type = g_units.Team(t->side, t->body.teamType);
  char name[kTruncateField];
  std::snprintf(name, sizeof name, "%s", type ? type->name : "");
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(frame);
  int32_t nameX = 283;
  if (qd_BeginDraw()) {
    qd_UseTextStyle(kNameStyle);
    // Measuring depends on the text style chosen just before, hence the drawing pass around it.
    // Shortening works on the local copy and leaves the type's name alone.
    if (ui_TextWidth(name) > 84) {
      ui_TruncateText(name, 86, true, sizeof name);
      nameX = 282;
    }
    qd_EndDraw();
  }
  if (saved) qd_SetPort(saved);
  DrawOn(frame, kNameStyle, name, nameX, y + 14, ui_BandNameColour(band));
  // Vehicle and gun teams that are not active get no firepower bars.
  if (!(VehicleOrGunTeam(t) && t->status != kTeamActive)) {
    const int32_t top = strip->outer.top;
    for (int k = 0; k < 6; ++k) {
      // Each band has a column ten pixels on from the last, with one bar growing up and one
      // growing down. For k = 2 the column is 496 to 503; a value of 5 fills top + 15 to top + 19
      // above and top + 27 to top + 32 below.
      const int32_t left = 476 + 10 * k, right = 483 + 10 * k;
      const int32_t a = t->firepowerBands[0][k], b = t->firepowerBands[1][k];
      if (a > 0) qd_FillRectIndex(Rect{left, top + 20 - a, right, top + 19}, ui_StatusColourOf(a), frame);
      if (b > 0) qd_FillRectIndex(Rect{left, top + 27, right, top + 27 + b}, ui_StatusColourOf(b), frame);
    }
  }
  if (g.snapshot[3] != -1) gdg_DrawImage(frame, kIconSet, 369, y + 5, static_cast<uint32_t>(g.snapshot[3]), 0);
  gdg_DrawImage(frame, kMoraleSet, 369, y + 21, sim_ValueBand(t->morale), 0);
  if (g.snapshot[4]) gdg_DrawImage(frame, kInRangeSet, 537, y + 2, 0, 0);
  if (g.snapshot[7]) gdg_DrawImage(frame, t->side == 0 ? 18 : 11, 537, y + 19, 0, 0);
  int32_t ix = 282;
  const SoldierInstance* hovered = ui_HoveredSoldier();
  ForEachSoldier(*t, [&](SoldierInstance& s) {
    const int32_t icon = ui_SoldierIcon(&s);
    if (icon >= 0) gdg_DrawImage(frame, static_cast<uint32_t>(icon), ix, y + 22, 0, 0);
    if (&s == hovered) qd_FillRectIndex(Rect{ix - 1, y + 34, ix + 10, y + 35}, 3, frame);
    // The step is taken even for a soldier without an icon, so later soldiers keep their columns.
    ix += 12;
  });
}

// Clicks on a button are left to the gadget list. What remains is the log summary's area, measured
// from the inner rect with both edges included.
void ui_OnTeamPanelClick(int32_t x, int32_t y) {
  BattlePanel* strip = Strip();
  if (!strip) return;
  if (strip->gadgets && gdg_HitTest(strip->gadgets, x, y, 0) >= 0) return;
  if (ord_TargetingMode() != kTmIdle) return;  // a held button began
  const Rect& in = strip->inner;
  if (x >= in.left + 626 && x <= in.left + 780 && y >= in.top + 2 && y <= in.top + 25) log_OnSummaryClick();
}

int32_t ui_SoldierStateIcon(const SoldierInstance* s) {
  if (!s) return -1;
  const int32_t code = IsNetworkGame() && IsClient() ? s->statusCode : sol_StatusCode(*s);
  // Indexed by health 1 to 4, or directly by codes 1 to 4. Codes 7 to 11 have their own rule:
  // health 1 gives 355 under code 9 but 353 under code 5.
  static constexpr int32_t kByHealth[4] = {353, 358, 354, 356};
  if (code >= 1 && code <= 4) return kByHealth[code - 1];
  if (code == 5 || code == 6 || (code >= 12 && code <= 17))
    return s->health >= 1 && s->health <= 4 ? kByHealth[s->health - 1] : -1;
  if (code >= 7 && code <= 11) {
    if (s->health < 3) return 355;
    return s->health == 3 ? 354 : s->health == 4 ? 356 : -1;
  }
  return -1;
}

int32_t ui_SoldierIcon(const SoldierInstance* s) {
  if (!s) return -1;
  // These two states override whatever the status code would give.
  if (s->state == 6 || s->state == 8) return 357;
  return ui_SoldierStateIcon(s);
}

TeamInstance* ui_PanelTeam() { return g.team; }
const int32_t* ui_PanelSnapshot() { return g.snapshot; }

// The fire-support callbacks act only if the cursor is still on their button when they run and the
// zoomed view is off.
void ui_BarrageButtonA(int32_t activated) {
  if (activated && CursorOn(kPanelBarrageA) && !Zoomed()) ord_BeginBarrageA();
}
void ui_AirStrikeButton(int32_t activated) {
  if (activated && CursorOn(kPanelAirStrike) && !Zoomed()) ord_BeginAirStrike();
}
void ui_BarrageButtonB(int32_t activated) {
  if (activated && CursorOn(kPanelBarrageB) && !Zoomed()) ord_BeginBarrageB();
}

void ui_OptionsButton(int32_t activated) {
  if (activated) S().showSettingsSheet(0);
  // Runs without activation too, so the buttons are repainted and copied in either case.
  if (Buttons()) gdg_DrawList(Buttons());
  BlitStrip();
}

void ui_ExpandButton(int32_t activated) {
  if (activated) ui_ToggleExpandedView(1);
}

void ui_WholeMapButton(int32_t activated) {
  if (!activated) return;
  if (Zoomed()) {
    S().setZoomedShown(false);
    ShowSupportButtons(true);
  } else {
    S().setZoomedShown(true);
    S().zoomedUpdateTeamMarkers();
    ShowSupportButtons(false);
  }
  ui_ToggleExpandedView(0);
  // The check mark is read back from the view state, so this must follow the switch above.
  if (Gadget* b = ui_PanelButton(kPanelWholeMap)) {
    gdg_SetChecked(b, !Zoomed());
    gdg_Draw(b);
  }
  BlitStrip();
}

void ui_CeaseFireButton(int32_t activated) {
  if (!activated) return;
  BlitStrip();
  ord_QueueCeaseFire();
}

void ui_BeginBattle(int32_t activated) {
  if (!activated) return;
  BlitStrip();
  // The flag must be set before the rebuild, which reads it to choose between the begin-battle
  // button and the cease-fire toggle.
  ui_SetBattleStarted(1);
  ui_BuildTeamPanel();
  ui_DrawTeamPanelRows(true, true);
  // The banner is up only while the map pictures are refreshed.
  if (StatusBanner* banner = scr_Banner()) {
    banner->SetVisible(true);
    banner->SetText(res_GetString(kTextBanner));
  }
  view_RefreshMapPictures();
  if (StatusBanner* banner = scr_Banner()) banner->SetVisible(false);
  // A network battle starts the exchange and does not run the simulation from here; a local one
  // posts its start sound first, then runs it.
  if (IsNetworkGame()) {
    S().beginBattleExchange();
  } else {
    S().postSoundMessage(kSndBattleStart);
    sim_RunSimulation();
  }
}

void ui_EnableWholeMapButton() {
  Gadget* b = ui_PanelButton(kPanelWholeMap);
  if (!b) return;
  gdg_SetEnabled(b, true);
  gdg_Show(b);
  gdg_SetChecked(b, !Zoomed());
  gdg_Draw(b);
  BlitStrip();
}

void ui_DisableWholeMapButton() {
  Gadget* b = ui_PanelButton(kPanelWholeMap);
  if (!b) return;
  gdg_SetEnabled(b, false);
  gdg_Hide(b);
  BlitStrip();
}
