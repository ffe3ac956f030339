// The roster bar and the order and band pictures of a team.
#include "battleui/ui_roster.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Tools/qd.h"
#include "battleui/log.h"
#include "battleui/ord.h"
#include "battleui/sel.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "battleui/ui_view.h"
#include "data/db.h"
#include "render/spr_soldier.h"
#include "shell/gdg.h"
#include "shell/ui_text.h"
#include "sim/com_contest.h"
#include "sim/sim_support.h"

using namespace battleui;

namespace {

// Keeps the local side's teams in a fixed array of slots and repaints just the cells whose watched
// values have changed. ui_CreateRosterBar lays out the cells and fills them; ui_DrawRosterBar
// compares each team with the values remembered in its slot, draws the dirty cells into the map
// surface and copies them to the screen at the end. Clicks and hit tests search the same cell
// rects. The slots point straight into g_units.teams, so they have to be cleared or created again
// before that storage goes away or moves. The icon and band functions hold no state.
constexpr uint32_t kCellEmptySet = 252, kCellSet = 223, kBadgeSet = 209, kIconSet = 253, kBackgroundSet = 2;
constexpr int32_t kNameStyle = 7, kNameWidth = 76;
constexpr int32_t kHoverOutline = 0, kSelectOutline = 56;

RosterSlot g_slots[kRosterSlots];

UiServices& S() { return ui_Services(); }

// Callers add 1 to this number for an alarmed team, so the image after each base icon has to be
// its alarm variant. -1 means no icon.
int32_t BaseIcon(int32_t kind) {
  switch (kind) {
    case kOrderMove:
      return 18;
    case kOrderMoveFast:
      return 49;
    case kOrderSneak:
      return 51;
    case kOrderFire:
      return 5;
    case kOrderSmoke:
      return 35;
    case kOrderDefend:
      return 43;
    case kOrderHide:
      return 15;
    default:
      return -1;
  }
}

// The client's icon from the server's view of the team's goal.
int32_t ClientIcon(const TeamInstance& t) {
  // Speeds 0, 1 and 2 give the same icons as the fast move, move and sneak orders in BaseIcon.
  // Unlisted goal types show 42, the icon used on the other path for a team without a goal.
  switch (t.shownGoalType) {
    case 1:
    case 2:
      return t.speed == 0 ? 49 : t.speed == 1 ? 18 : t.speed == 2 ? 51 : -1;
    case 3:
      return 15;
    case 4:
    case 5:
    case 10:
    case 12:
      return 7;
    case 6:
      return 5;
    case 7:
    case 8:
      return 42;
    case 9:
      return 43;
    case 11:
      return 16;
    case 13:
      return 35;
    default:
      return 42;
  }
}

bool Alarmed(const TeamInstance* t) { return S().teamAlarm(const_cast<TeamInstance*>(t)); }

int32_t Status(const TeamInstance* t) { return t->status; }

void DrawSlot(DrawingPort* frame, RosterSlot& s) {
  const Rect& c = s.cell;
  // An empty slot still paints its blank cell, so a full redraw covers the whole grid.
  if (!s.team) {
    gdg_DrawImage(frame, kCellEmptySet, c.left, c.top, 0, 0);
    return;
  }
  TeamInstance* t = s.team;
  const int32_t band = ui_StrengthBand(t->cohesion);
  const int32_t icon = ui_RosterCellIcon(t);
  gdg_DrawImage(frame, kCellSet, c.left, c.top, 0, 0);
  const int32_t badge = ui_TeamBadge(t);
  if (badge >= 0) gdg_DrawImageKeyed(frame, kBadgeSet, c.left + 2, c.top + 3, static_cast<uint32_t>(badge));
  gdg_DrawImage(frame, static_cast<uint32_t>(ui_RosterBandPicture(band)), c.left + 42, c.top + 3, 0, 0);
  if (icon >= 0) gdg_DrawImage(frame, kIconSet, c.left + 42, c.top + 17, static_cast<uint32_t>(icon), 0);
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(frame);
  if (qd_BeginDraw()) {
    qd_UseTextStyle(kNameStyle);
    // The name is shortened in a local copy, so the team keeps its full name.
    char name[kTruncateField];
    std::snprintf(name, sizeof name, "%s", t->body.name);
    if (ui_TextWidth(name) > kNameWidth) ui_TruncateText(name, kNameWidth, true, sizeof name);
    ui_DrawText(name, c.left + 44, c.top + 12, ui_BandNameColour(band));
    qd_EndDraw();
  }
  if (saved) qd_SetPort(saved);
  // Hovering wins over selection when both apply. Colour index 0 is a real colour, so -1 stands
  // for no outline.
  const int32_t outline = s.hovered ? kHoverOutline : s.selected ? kSelectOutline : -1;
  if (outline >= 0) ui_FrameRectIndex(frame, c, outline);
}

}  // namespace

// Each limit belongs to the band above it: 161 is band 0, 162 is band 1 and 350 is band 4.
int32_t ui_StrengthBand(int32_t value) {
  if (value < 162) return 0;
  if (value < 229) return 1;
  if (value < 283) return 2;
  if (value < 350) return 3;
  return 4;
}

int32_t ui_RosterBandPicture(int32_t band) {
  // Picture numbers follow no order, so they need a table; the clamp keeps a band outside 0 to 4
  // from reading past it.
  static constexpr int32_t kPictures[5] = {224, 244, 242, 257, 234};
  return kPictures[std::clamp(band, 0, 4)];
}
int32_t ui_PanelBandPicture(int32_t band) {
  static constexpr int32_t kPictures[5] = {23, 27, 26, 28, 24};
  return kPictures[std::clamp(band, 0, 4)];
}
int32_t ui_BandNameColour(int32_t band) { return band <= 0 ? 3 : 255; }

int32_t ui_TeamBadge(const TeamInstance* t) { return t && t->body.teamType >= 0 ? t->body.teamType : -1; }

// During deployment the icon comes from the pending order, 41 if there is none. In battle a client
// derives it from the goal values held in the team, while the other path asks the team's AI and
// gives -1 if it has none.
int32_t ui_TeamOrderIcon(const TeamInstance* team) {
  if (!team) return -1;
  if (!BattleStarted()) {
    const int32_t kind = ord_PendingKind(team);
    if (kind == -1) return 41;
    const int32_t base = BaseIcon(kind);
    return base < 0 ? -1 : Alarmed(team) ? base + 1 : base;
  }
  int32_t icon = -1;
  bool ordered = false;
  if (IsNetworkGame() && IsClient()) {
    icon = ClientIcon(*team);
    ordered = team->ordered != 0;
  } else {
    AiTeam* ai = ord_TeamAi(team);
    if (!ai) return -1;
    Goal* goal = ord_Services().currentGoal(ai);
    if (!goal) {
      icon = 42;
    } else {
      const int32_t kind = ord_GoalToOrderKind(goal);
      icon = kind == -1 ? 41 : BaseIcon(kind);
      ordered = ord_Services().goalIsOrdered(goal) != 0;
    }
  }
  // Without this exit an alarmed team would turn -1 into 0, a valid image number.
  if (icon == -1) return -1;  // no icon stays none, alarm or not
  // The alarm is tested before the ordered flag and so hides it: base icon 16 becomes 17 when
  // alarmed, 18 when only ordered, and stays 16 otherwise.
  if (Alarmed(team)) return icon + 1;
  if (ordered) {
    if (icon == 16) return 18;
    if (icon == 42) return 44;
    if (icon == 43) return 45;
  }
  return icon;
}

int32_t ui_RosterCellIcon(const TeamInstance* t) {
  if (!t) return -1;
  if (!BattleStarted()) return ui_TeamOrderIcon(t);
  if (IsNetworkGame() && IsClient()) return t->netStatusIcon;
  return COM_TeamStatusIcon(*t);
}

void ui_CreateRosterBar() {
  const BattlePanel* p = ui_Screen().roster;
  for (int32_t s = 0; s < kRosterSlots; ++s) {
    g_slots[s] = RosterSlot{};
    if (p) {
      // Slots fill down a column of three before moving right. Slot 7 is column 2, row 1: left
      // 249, right 372, from top + 33 to top + 64.
      const int32_t c = s / 3, r = s % 3, top = p->inner.top;
      g_slots[s].cell = Rect{1 + 124 * c, top + 2 + 31 * r, 124 + 124 * c, top + 33 + 31 * r};
    }
  }
  const int32_t side = LocalSide() & 1;
  auto& teams = g_units.teams[side];
  // Limited by the team count, the slots and the table's real size. next never runs ahead of i, so
  // it stays inside the slots.
  const int32_t n =
      std::min<int32_t>(std::min<int32_t>(g_units.teamCount[side], kRosterSlots), static_cast<int32_t>(teams.size()));
  int32_t next = 0;
  for (int32_t i = 0; i < n; ++i) {
    TeamInstance& t = teams[static_cast<size_t>(i)];
    // Skipped teams leave no gap, so a slot's number can differ from its team's; teamIndex keeps
    // the team's own.
    if (t.teamClass == -1 || t.body.keptOut) continue;
    g_slots[next].team = &t;
    g_slots[next].teamIndex = static_cast<int16_t>(i);
    ++next;
  }
}

void ui_DrawRosterBar(bool redrawLog, bool full) {
  BattleScreen& screen = ui_Screen();
  DrawingPort* frame = screen.mapSurface;
  if (redrawLog && log_SummaryRecord()) {
    log_LayoutRows();
    log_DrawNewLines(false);
  }
  int32_t hoveredUnit = -1;
  const TeamInstance* hovered = S().hoveredTeam(&hoveredUnit);
  const TeamInstance* selected = ui_SelectedTeam();
  bool any = false;
  for (RosterSlot& s : g_slots) {
    // A full redraw marks every slot dirty whatever the comparison below finds.
    s.dirty = full ? 1 : 0;
    if (!s.team) {
      any = any || full;
      continue;
    }
    const int32_t status = Status(s.team);
    // The icon is worked out only for status 0; for other statuses the status itself is what
    // triggers the redraw.
    const int32_t icon = status == 0 ? ui_RosterCellIcon(s.team) : -1;
    const uint8_t h = s.team == hovered, sel = s.team == selected;
    const int32_t band = ui_RosterBandPicture(ui_StrengthBand(s.team->cohesion));
    if (status != s.lastStatus || icon != s.lastIcon || sel != s.selected || h != s.hovered || band != s.lastBand)
      s.dirty = 1;
    // These are remembered even if the bar turns out to be hidden below, so showing it again calls
    // for a full redraw.
    s.lastStatus = status;
    s.lastIcon = icon;
    s.selected = sel;
    s.hovered = h;
    s.lastBand = band;
    any = any || s.dirty;
  }
  if (!full && !any) return;
  const BattlePanel* roster = screen.roster;
  if (!roster || !roster->visible || !frame) return;
  // Screen copies are collected and made after all drawing, so the screen gets finished areas
  // only.
  std::vector<Rect> rects;
  for (RosterSlot& s : g_slots) {
    if (!s.dirty) continue;
    DrawSlot(frame, s);
    rects.push_back(Rect{s.cell.left, s.cell.top, s.cell.right + 1, s.cell.bottom + 1});
  }
  if (full) {
    if (const BattlePanel* log = screen.log) {
      const Rect& l = log->outer;
      const int32_t w = 800 - l.left, h = l.bottom - l.top;
      // The background goes first because the rows, new lines and buttons are drawn over it.
      gdg_DrawImagePart(frame, kBackgroundSet, Rect{0, 0, w, h}, l.left, l.top);
      if (!log_SummaryRecord()) log_DrawRowFrames();
      log_LayoutRows();
      log_DrawNewLines(false);
      if (log->gadgets) gdg_DrawList(log->gadgets);
      rects.push_back(l);
    }
    // Separator lines span the whole screen width, which is why each is copied as a rect of its
    // own.
    if (const BattlePanel* strip = screen.teamStrip) {
      const int32_t right = screen.screen.right;
      const Rect lines[3] = {Rect{0, roster->outer.top + 1, right, roster->outer.top + 2},
                             Rect{0, roster->outer.top + 2, right, roster->outer.top + 3},
                             Rect{0, strip->outer.top, right, strip->outer.top + 1}};
      const int32_t colours[3] = {245, 240, 241};
      for (int i = 0; i < 3; ++i) {
        qd_FillRectIndex(lines[i], colours[i], frame);
        rects.push_back(lines[i]);
      }
    }
  }
  for (const Rect& r : rects) ui_CopyFrameToScreen(r);
}

void ui_OnRosterClick(int32_t x, int32_t y, uint32_t clickFlags) {
  const BattlePanel* p = ui_Screen().roster;
  if (!p || !p->visible || !Inside(p->inner, x, y)) return;
  for (RosterSlot& s : g_slots) {
    if (!s.team || !Inside(s.cell, x, y)) continue;
    // Clicking the team that is already selected centres the view on it; another team goes to
    // sel_ClickTeam with the click flags.
    if (s.team == ui_SelectedTeam())
      ui_CentreOnTeam(s.team);
    else
      sel_ClickTeam(s.team, clickFlags, true);
    return;
  }
}

AnimationObject* ui_RosterHitTest(int32_t x, int32_t y) {
  const BattlePanel* p = ui_Screen().roster;
  if (!p || (p->visible && !Inside(p->inner, x, y))) return nullptr;
  for (RosterSlot& s : g_slots) {
    if (!s.team || !Inside(s.cell, x, y)) continue;
    // A vehicle team is represented by its vehicle's sprite, other teams by the soldier in the
    // first member slot, or null if that slot is empty.
    if (VehicleTeam(s.team)) return S().vehicleSprite(s.team);
    const int16_t first = s.team->body.members[0];
    return first >= 0 ? spr_GetSoldierSprite(first, s.team->side) : nullptr;
  }
  return nullptr;
}

void ui_ClearRosterBar() {
  // This resets the cell rects too, so ui_CreateRosterBar has to run before the bar is drawn
  // again.
  for (RosterSlot& s : g_slots) s = RosterSlot{};
}

const RosterSlot* ui_RosterSlot(int32_t i) { return i >= 0 && i < kRosterSlots ? &g_slots[i] : nullptr; }
