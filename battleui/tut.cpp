// The lesson engine: plays the script's lessons inside a lesson battle.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/ai.h"
#include "ai/goal.h"
#include "battleui/log.h"
#include "battleui/ord.h"
#include "battleui/ord_menu.h"
#include "battleui/tut.h"
#include "battleui/ui_panel.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "battleui/ui_view.h"
#include "data/db.h"
#include "data/game.h"
#include "map/map_types.h"
#include "render/gfx_anim.h"
#include "shell/gdg.h"
#include "shell/popup.h"
#include "shell/res.h"
#include "sim/sim.h"
#include "sim/sim_end.h"
#include "sim/sim_support.h"

using namespace battleui;

namespace {

constexpr int32_t kLessonNotice = 30945;
constexpr int32_t kArrowImage = 164;
// The engine's states. kWaiting is the one in which player actions and orders are judged and the
// lesson team's goal is timed; kCommands, kSuccess, kHints and kReplay each mean that a popup of
// that list waits for a press, and tut_OnClick picks the next step from the state.
enum : int32_t {
  kOff = 0,
  kIntroShown = 1,
  kClosingShown = 2,
  kCommands = 3,
  kSuccess = 4,
  kHints = 5,
  kWaiting = 6,
  kReplay = 7
};
enum List : int32_t { kCommandList, kSuccessList, kHintList };

LessonEngine g;

UiServices& S() { return ui_Services(); }

// Null for a side other than 0 or 1 or an index outside that side's teams, so script numbers can
// be passed in unchecked. The pointer leads into the side's vector and is good only as long as
// that vector is not resized.
TeamInstance* TeamOf(int32_t side, int32_t index) {
  if (side < 0 || side > 1 || index < 0 || static_cast<size_t>(index) >= g_units.teams[side].size()) return nullptr;
  return &g_units.teams[side][static_cast<size_t>(index)];
}
TeamInstance* LessonTeam() { return TeamOf(g.lesson.a1, g.lesson.a2); }
bool IsLessonTeam(const TeamInstance* t) { return t && t->side == g.lesson.a1 && t->index == g.lesson.a2; }

// Returned by reference so that Step advances the position stored in the lesson itself; the next
// press then goes on from there.
int32_t& Pos(List list) {
  return list == kCommandList ? g.lesson.commandPos : list == kSuccessList ? g.lesson.successPos : g.lesson.hintPos;
}
int32_t Count(List list) {
  return list == kCommandList   ? g.lesson.commandCount
         : list == kSuccessList ? g.lesson.successCount
                                : g.lesson.hintCount;
}
// The three lists share one command array: commands from slot 0, successes from 30, hints from 40.
// Entry(kHintList, 2) is therefore commands[42]. Positions and counts are relative to the list's
// own start.
int32_t Base(List list) {
  return list == kCommandList ? 0 : list == kSuccessList ? kLessonSuccessBase : kLessonHintBase;
}
// Does no range check; the caller keeps i below Count(list).
const LessonCommand& Entry(List list, int32_t i) { return g.lesson.commands[Base(list) + i]; }

// The arrows array owns the objects, while arrowById only points at the same ones, so freeing goes
// through arrows alone and both tables are emptied together. Slots may be null after a
// remove-arrow command.
void ClearArrows() {
  for (int32_t i = 0; i < g.arrowCount && i < kLessonArrows; ++i) {
    if (!g.arrows[i]) continue;
    gfx_ClearFrameList(g.arrows[i], 1);
    gfx_FreeAnimObject(g.arrows[i]);
  }
  std::fill(std::begin(g.arrows), std::end(g.arrows), nullptr);
  std::fill(std::begin(g.arrowById), std::end(g.arrowById), nullptr);
  g.arrowCount = 0;
  g.arrowIdsUsed = 0;
}

// Back to waiting without touching scrollSteps, so scrolling counted before a hint or a replay
// still counts afterwards.
void ResumeWaiting() {
  ui_Redraw(1, 1);
  g.state = kWaiting;
  sim_ContinueSimulation();
}

void NextLesson();

// What follows when a list has no POPUP left to stop at: the step ends as a press on its last
// popup would have ended it.
void ListDone(List list) {
  if (list == kCommandList) {
    // Action 0 means that nothing is expected of the player, so the next lesson follows at once.
    // Otherwise the scroll count starts afresh with the wait.
    if (g.lesson.action != 0) {
      g.state = kWaiting;
      g.scrollSteps = 0;
      sim_ContinueSimulation();
    } else {
      NextLesson();
    }
  } else if (list == kSuccessList) {
    NextLesson();
  } else {
    // Rewinds the hints so that the next wrong order shows them from the first one again.
    g.lesson.hintPos = 0;
    ResumeWaiting();
  }
}

// Runs entries up to and including the next POPUP; stops at the list's end.
void Step(List list, int32_t state) {
  int32_t& pos = Pos(list);
  const int32_t count = Count(list);
  while (pos < count && Entry(list, pos).code != kLcPopup) tut_RunCommand(Entry(list, pos++));
  ui_Redraw(1, 1);
  // No popup is left to wait for, so the given state is not set here: ListDone chooses the state
  // itself and may already have started another lesson in g.lesson. That is why nothing may follow
  // it.
  if (pos >= count) {
    ListDone(list);
    return;
  }
  g.state = state;
  tut_RunCommand(Entry(list, pos++));
}

// Old hold time and arrows go before the first command runs, since the commands may place new
// arrows. Step must come last because it can change the state again.
void StartLesson() {
  g.holdUntil = -1;
  g.state = kCommands;
  ClearArrows();
  Step(kCommandList, kCommands);
}

// Packs the text section as the popup's record: text size, title size, line count, 120-byte lines
// whose text starts at byte 8.
void OpenTextPopup() {
  // One line more than the text has, at most 31, so a blank line closes the record. Three text
  // lines give n = 4 and a record of 8 + 4 * 120 = 488 bytes. Each text is cut at 111 bytes, which
  // leaves a zero byte within the 112 that follow the line's 8-byte head.
  const int32_t n = std::min(g.text.lineCount + 1, kLessonTextLines + 1);
  std::vector<uint8_t> bytes(8 + static_cast<size_t>(n) * 120, 0);
  bytes[2] = static_cast<uint8_t>(g.text.titleSize & 0xFF);
  bytes[3] = static_cast<uint8_t>((g.text.titleSize >> 8) & 0xFF);
  bytes[4] = static_cast<uint8_t>(n & 0xFF);
  // Line 0 is the title: the section's first text line; the rest form the text.
  for (int32_t i = 0; i < g.text.lineCount && i < n; ++i)
    std::memcpy(&bytes[8 + static_cast<size_t>(i) * 120 + 8], g.text.lines[i], strnlen(g.text.lines[i], 111));
  scr_OpenRecordPopup(PopupTitleRecord{bytes.data(), bytes.size()});
}

// Tries in turn the next lesson, the closing text and leaving the battle. A lesson read here
// overwrites g.lesson, so its positions and counts belong to the new lesson from then on.
void NextLesson() {
  if (tut_ReadLesson(&g.lesson)) {
    StartLesson();
    return;
  }
  if (tut_ReadTextSection(&g.text, true)) {
    ui_Redraw(1, 1);
    ClearArrows();
    g.textPopupOpen = true;
    g.state = kClosingShown;
    OpenTextPopup();
    return;
  }
  sim_SetLeaveBattleRequest(true);
}

// Removes the lesson's arrows, which StartHints leaves in place because the player still has to
// carry out the same action.
void StartSuccess() {
  g.state = kSuccess;
  ClearArrows();
  ui_Redraw(1, 1);
  Step(kSuccessList, kSuccess);
}

void StartHints() {
  g.state = kHints;
  Step(kHintList, kHints);
}

// Moves the command list's position on to its next POPUP without running the entries passed over,
// then runs that POPUP.
void ReplayStep() {
  int32_t& pos = g.lesson.commandPos;
  while (pos < g.lesson.commandCount && g.lesson.commands[pos].code != kLcPopup) ++pos;
  if (pos >= g.lesson.commandCount) {
    ResumeWaiting();
    return;
  }
  tut_RunCommand(g.lesson.commands[pos++]);
}

// p1 is the arrow's id and p2 its direction. Nothing is placed for an id outside 0..19, when ten
// slots are used up, or when the animation pools are absent. Using an id again points arrowById at
// the newer arrow; the older one stays in arrows until ClearArrows.
void tut_AddArrow(const LessonCommand& c, int32_t x, int32_t y, TeamInstance* team) {
  if (c.p1 < 0 || c.p1 >= kLessonArrowIds || g.arrowCount >= kLessonArrows || !gfx_AnimPoolsExist()) return;
  AnimationObject* a = gfx_AllocAnimObject();
  if (!a) return;
  FrameNode* node = gfx_AllocFrameNode();
  if (!node) {
    // The object is not in any table yet, so it has to be given back here.
    gfx_FreeAnimObject(a);
    return;
  }
  g.arrows[g.arrowCount++] = a;
  g.arrowById[c.p1] = a;
  g.arrowIdsUsed = std::max(g.arrowIdsUsed, c.p1 + 1);
  node->id = 2 * c.p2 - 1;
  node->direction = static_cast<uint8_t>(c.p2);
  node->startX = node->endX = x;
  node->startY = node->endY = y;
  a->spriteSet = S().overlayImageSet();
  a->frame = kArrowImage;
  a->x = x;
  a->y = y;
  a->aux7 = 3;  // mode 3
  a->vehicle = nullptr;
  a->soldier = nullptr;
  (void)team;
  gfx_AppendFrameNode(a, node, 1);
  gfx_StepAnimObject(a);
}

// Builds an order for the team of side p1 and index p2 and submits it; an unknown team is passed
// over. The target is given in tiles and turned into map pixels at 40 per tile.
void ScriptedOrder(const LessonCommand& c) {
  TeamInstance* team = TeamOf(c.p1, c.p2);
  if (!team) return;
  OrderRecord* o = ord_New();
  if (!o) return;
  ord_SetTeam(o, team);
  switch (c.code) {
    case kLcTeamFire:
      ord_SetType(o, 12);
      o->kind = kOrderFire;
      ord_SetMarker(o, ord_CanFire(team) ? '9' : ':');
      break;
    case kLcTeamMoveFast:
      ord_SetType(o, 2);
      o->kind = kOrderMoveFast;
      ord_SetMarker(o, '6');
      ord_SetParam(o, 3);
      ord_SetSpeed(o, 0);
      break;
    case kLcTeamSmoke:
      ord_SetType(o, 13);
      o->kind = kOrderSmoke;
      ord_SetMarker(o, '<');
      break;
    default:
      ord_SetType(o, 11);
      o->kind = kOrderHide;
      ord_SetMarker(o, ';');
      o->facing = static_cast<uint8_t>(c.p3);
      o->markerFacing = static_cast<int16_t>(c.p3);
      break;
  }
  ord_SetTarget(o, c.p3 * 40, c.p4 * 40);
  ord_Submit(o);
}

// Gives the 3 by 3 tile block around tile (p2, p3) to side p1. On a map 30 columns wide, tile (7,
// 4) lies in block (4 / 3) * 10 + 7 / 3 = 12. A p1 other than 0 or 1 leaves the block held by
// neither side.
void ChangeControl(const LessonCommand& c) {
  const int32_t columns = g_mapHeader.columns, rows = g_mapHeader.rows;
  if (columns <= 0 || c.p2 < 0 || c.p3 < 0 || c.p2 >= columns || c.p3 >= rows) return;
  const size_t block = static_cast<size_t>((c.p3 / 3) * (columns / 3) + c.p2 / 3);
  if (block >= g_mapBlocks.size()) return;
  g_mapBlocks[block].held[0] = c.p1 == 0 ? 1 : 0;
  g_mapBlocks[block].held[1] = c.p1 == 1 ? 1 : 0;
  // Victory points depend on who holds the blocks, so they are counted again after the change.
  if (GameRecord* record = game_Current()) sim_CountVictoryLocationPoints(*record, 1, nullptr, nullptr);
}

void OpenLinePopup(const LessonCommand& c) {
  if (S().zoomedShown()) return;
  g.linePopupOpen = true;
  // An anchor outside 0..3 lays out no new box: the previous box stays (anchor 0 when there is none).
  const bool known = c.p1 >= 0 && c.p1 <= 3;
  Rect box = g.popupBox;
  // popupBox outlives the popup's closing, which is what lets a later popup without an anchor
  // reuse it. An empty box, as tut_End leaves it, falls back to anchor 0.
  if (known || box.right <= box.left) {
    const int32_t a = known ? c.p1 : 0;
    box = Rect{g.anchors[a][0], g.anchors[a][1], g.anchors[a][0] + 400, g.anchors[a][1] + 140};
  }
  std::vector<uint8_t> bytes(24 + kLessonPopupLines * kLessonLineBytes, 0);
  // Mode 4 goes with the reused box, mode 0 with a newly laid out one.
  const int32_t mode = known || g.popupBox.right <= g.popupBox.left ? 0 : 4;
  bytes[4] = static_cast<uint8_t>(mode);
  const int32_t n = std::clamp(c.textCount, 0, kLessonPopupLines);
  bytes[20] = static_cast<uint8_t>(n);
  for (int32_t i = 0; i < n; ++i)
    std::memcpy(&bytes[24 + static_cast<size_t>(i) * kLessonLineBytes], c.text[i],
                strnlen(c.text[i], kLessonLineBytes - 1));
  scr_OpenLinesPopup(PopupLinesRecord{bytes.data(), bytes.size()}, &box);
  g.popupBox = box;
}

}  // namespace

LessonEngine& tut_Engine() { return g; }

void tut_Start() {
  int32_t l = 0, t = 0, r = 0, b = 0;
  ui_ViewRect(&l, &t, &r, &b);
  // Corners clockwise from the top left, for a box of 400 by 140. For a view from (0, 0) to (800,
  // 600) they are (1, 1), (396, 1), (396, 456) and (1, 456), which leaves 4 pixels free at the
  // right and bottom.
  const int32_t anchors[4][2] = {{l + 1, t + 1}, {r - 404, t + 1}, {r - 404, b - 144}, {l + 1, b - 144}};
  std::memcpy(g.anchors, anchors, sizeof anchors);
  g.armed = true;
  g.started = false;
  g.holdUntil = -1;
  // Forgets the pointers without freeing the objects, so arrows of an earlier lesson battle must
  // have been released by tut_End before.
  std::fill(std::begin(g.arrows), std::end(g.arrows), nullptr);
  std::fill(std::begin(g.arrowById), std::end(g.arrowById), nullptr);
  g.arrowCount = g.arrowIdsUsed = 0;
  tut_OpenScript();
}

void tut_End() {
  g.armed = false;
  g.state = kOff;
  g.textPopupOpen = g.linePopupOpen = false;
  g.popupBox = Rect{};
  ClearArrows();
  tut_CloseScript();
}

// Acts once after each tut_Start; started blocks later calls. The introduction comes first if the
// script has one, and its press then reads the first lesson.
void tut_BattleStep() {
  if (!g.armed || g.started) return;
  if (tut_ReadTextSection(&g.text, false)) {
    ClearArrows();
    g.textPopupOpen = true;
    g.state = kIntroShown;
    OpenTextPopup();
  } else if (tut_ReadLesson(&g.lesson)) {
    StartLesson();
  } else {
    NextLesson();  // no lesson at all: the closing text, else the battle is left
  }
  const char* notice = res_GetString(kLessonNotice);
  log_PostMessage(notice, notice);
  g.started = true;
}

// An open text popup closes on a press anywhere, a line popup only on one inside its box, whose
// right and bottom edges are excluded. Other presses return false only while waiting, or when no
// lesson runs.
bool tut_OnClick(int32_t x, int32_t y) {
  if (!g.armed) return false;
  if (g.textPopupOpen) {
    // Closed before the switch below, because the next step may open a new popup and set its flag
    // again.
    scr_ClosePopup();
    g.textPopupOpen = false;
  } else if (g.linePopupOpen && x >= g.popupBox.left && x < g.popupBox.right && y >= g.popupBox.top &&
             y < g.popupBox.bottom) {
    scr_ClosePopup();
    g.linePopupOpen = false;
  } else {
    return g.state != kWaiting;
  }
  switch (g.state) {
    case kIntroShown:
      if (tut_ReadLesson(&g.lesson))
        StartLesson();
      else
        NextLesson();
      break;
    case kClosingShown:
      sim_SetLeaveBattleRequest(true);
      break;
    case kCommands:
      if (g.lesson.commandPos < g.lesson.commandCount)
        Step(kCommandList, kCommands);
      else
        ListDone(kCommandList);
      break;
    case kSuccess:
      if (g.lesson.successPos < g.lesson.successCount)
        Step(kSuccessList, kSuccess);
      else
        NextLesson();
      break;
    case kHints:
      if (g.lesson.hintPos < g.lesson.hintCount) {
        Step(kHintList, kHints);
      } else {
        g.lesson.hintPos = 0;
        ResumeWaiting();
      }
      break;
    case kReplay:
      if (g.lesson.commandPos < g.lesson.commandCount)
        ReplayStep();
      else
        ResumeWaiting();
      break;
    default:
      break;
  }
  return true;
}

// Returns true for every key while lessons run, whether or not the space bar was the awaited
// action.
bool tut_OnKey(int32_t character) {
  if (!g.armed) return false;
  if (character == ' ') tut_OnPlayerAction(5, nullptr);
  return true;
}

// Kind 0 is a team selection, 1 a scroll step and 5 the space bar. Returns true when the action
// completed the lesson's task, after the success list has been started.
bool tut_OnPlayerAction(int32_t kind, TeamInstance* team) {
  if (!g.armed || g.state != kWaiting) return false;
  bool success = false;
  if (kind == 0)
    success = g.lesson.action == kLaSelectTeam && IsLessonTeam(team);
  else if (kind == 1)
    success = g.lesson.action == kLaScrollMap && ++g.scrollSteps > 39;
  else if (kind == 5)
    success = g.lesson.action == kLaSpaceBar;
  if (success) StartSuccess();
  return success;
}

// False refuses the order. Cease-fire orders, orders outside the waiting state and those of other
// teams pass, but once the lesson's order has been accepted all others except cease-fire are
// refused. Without hints nothing is judged and actionDone stays unset.
bool tut_CheckOrder(OrderRecord* o) {
  if (!o || o->kind == kOrderCeaseFire || !g.armed || g.state != kWaiting) return true;
  if (g.lesson.actionDone) return false;
  if (g.lesson.hintCount == 0) return true;
  if (!IsLessonTeam(o->team)) return true;
  const int32_t a = g.lesson.action;
  // Actions 1 to 6 carry a target tile. Horizontal and vertical distances are added: for tile (10,
  // 5), at pixel (400, 200), an order at (420, 215) is 35 away and passes, while one at (425, 220)
  // is 45 away and brings up the hints.
  if (a >= 1 && a <= 6 && std::abs(g.lesson.a3 * 40 - o->targetX) + std::abs(g.lesson.a4 * 40 - o->targetY) > 40) {
    g.orderAccepted = false;
    StartHints();
    return false;
  }
  // Picked up by the next tut_HoldLessonTeamGoal that reaches the lesson team, which sets the hold
  // time from it.
  g.orderAccepted = true;
  g.lesson.actionDone = 1;
  return true;
}

void tut_EnableOrderMenu(TeamInstance* team) {
  if (!g.armed) return;
  Gadget* menu = ord_OrderMenu();
  if (!menu) return;
  // At -1 no entry matches and the whole menu is disabled. That is the case outside the waiting
  // state, after the lesson's order, for other teams and for actions that are not menu orders.
  int32_t only = -1;
  if (g.state == kWaiting && !g.lesson.actionDone && IsLessonTeam(team)) {
    // Menu positions do not follow the action codes: kLaMove is 2 but sits at entry 0, and
    // kLaMoveFast is 1 at entry 1.
    switch (g.lesson.action) {
      case kLaMove:
        only = 0;
        break;
      case kLaMoveFast:
        only = 1;
        break;
      case kLaSneak:
        only = 2;
        break;
      case kLaFire:
        only = 3;
        break;
      case kLaSmoke:
        only = 4;
        break;
      case kLaDefend:
        only = 5;
        break;
      case kLaHide:
        only = 6;
        break;
      default:
        break;
    }
  }
  for (int32_t i = 0; i < kOrderMenuEntries; ++i) gdg_EnableMenuItem(menu, i, i == only);
}

void tut_OnOrderDone(OrderRecord* o) {
  if (!g.armed || !o || !IsLessonTeam(o->team)) return;
  // Cleared so that a later lesson's wait does not take this finished order for a fresh one.
  g.orderAccepted = false;
  StartSuccess();
}

bool tut_CheckStrikeTarget(int32_t x, int32_t y) {
  // Here a1 and a2 are the target tile, not a side and team. The summed distance may be at most 30
  // pixels: for tile (12, 8), at (480, 320), a strike at (495, 335) passes and one at (496, 335)
  // starts the hints.
  if (std::abs(x - g.lesson.a1 * 40) + std::abs(y - g.lesson.a2 * 40) < 31) return true;
  StartHints();
  return false;
}

void tut_OnBarrageVolley() {
  if (g.armed) StartSuccess();
}

// Called with an accepted order pending, it only notes how long the goal may last; later calls end
// the goal by setting its value to 0 and return true once that time has passed.
bool tut_HoldLessonTeamGoal(AiTeam* ai) {
  if (!ai || g.state != kWaiting || ai->side != g.lesson.a1) return false;
  TeamInstance* team = LessonTeam();
  if (!team || team->ai != ai) return false;
  Goal* goal = ai_TeamCurrentGoal(ai);
  if (g.orderAccepted) {
    g.orderAccepted = false;
    if (!goal) return false;
    switch (g.lesson.action) {
      case kLaMoveFast:
      case kLaMove:
      case kLaSneak:
        // Moves get no time limit; -1 switches the check below off.
        g.holdUntil = -1;
        break;
      case kLaFire:
      case kLaMarker:
        // A fire goal created at 120 gets 121 and is ended from 122 on, as the comparison below is
        // strict. Smoke gets two units more, defending and hiding one less.
        g.holdUntil = static_cast<int16_t>(goal->created + 1);
        break;
      case kLaSmoke:
        g.holdUntil = static_cast<int16_t>(goal->created + 3);
        break;
      case kLaDefend:
      case kLaHide:
        g.holdUntil = goal->created;
        break;
      default:
        break;
    }
    return false;
  }
  const int32_t now = S().battleClock() / 100;
  if (g.holdUntil != -1 && now > g.holdUntil && goal) {
    goal->value = 0;
    return true;
  }
  return false;
}

bool tut_IsDeployAction() { return g.lesson.action == kLaMarker; }

// The state change comes first, so player actions and orders are not judged during the replay. A
// command list without popups returns to waiting at once, and the result is still true.
bool tut_ReplayLesson() {
  if (!g.armed || g.state != kWaiting) return false;
  g.state = kReplay;
  g.lesson.commandPos = 0;
  ReplayStep();
  return true;
}

void tut_DrawArrows() {
  for (int32_t i = 0; i < g.arrowCount && i < kLessonArrows; ++i)
    if (g.arrows[i]) S().queueAnimObject(g.arrows[i]);
}

void tut_RunCommand(const LessonCommand& c) {
  switch (c.code) {
    case kLcArrow:
      tut_AddArrow(c, c.p3 * 40, c.p4 * 40, nullptr);
      break;
    case kLcArrowTeam:
      // The team's position is read once, when the command runs; the arrow keeps no link to the
      // team.
      if (TeamInstance* t = TeamOf(c.p3, c.p4)) {
        int32_t x = 0, y = 0;
        TeamPixel(t, &x, &y);
        tut_AddArrow(c, x, y, t);
      }
      break;
    case kLcPopup:
      OpenLinePopup(c);
      break;
    case kLcCenter:
      if (c.p1 >= 0 && c.p2 >= 0 && c.p1 < g_mapHeader.columns && c.p2 < g_mapHeader.rows)
        ui_CentreOnPoint(static_cast<int16_t>(c.p2 * g_mapHeader.columns + c.p1), 5, 1);
      break;
    case kLcCenterTeam:
      ui_CentreOnTeam(TeamOf(c.p1, c.p2));
      break;
    case kLcRemoveArrow:
      if (c.p1 >= 0 && c.p1 < kLessonArrowIds && g.arrowById[c.p1]) {
        AnimationObject* a = g.arrowById[c.p1];
        for (int32_t i = 0; i < g.arrowCount; ++i)
          if (g.arrows[i] == a) {
            gfx_ClearFrameList(a, 1);
            gfx_FreeAnimObject(a);
            // The slot stays empty and arrowCount is not lowered, so a removed arrow still counts
            // towards the limit of ten until ClearArrows. Loops over arrows must therefore test
            // for null.
            g.arrows[i] = nullptr;
          }
        g.arrowById[c.p1] = nullptr;
      }
      break;
    case kLcTeamFire:
    case kLcTeamMoveFast:
    case kLcTeamSmoke:
    case kLcTeamHide:
      ScriptedOrder(c);
      break;
    case kLcBarrageActive:
      sim_StampSupport2(0);
      break;
    case kLcAirStrikeActive:
      sim_StampAirStrike(0);
      break;
    case kLcChangeControl:
      ChangeControl(c);
      break;
    case kLcZoomActive:
      ui_EnableWholeMapButton();
      break;
    case kLcZoomInactive:
      ui_DisableWholeMapButton();
      break;
    default:
      break;
  }
}
