// The targeting state machine: modes, what starts and ends each, the per-frame update, presses,
// releases and cancel keys during an activity, and each activity's completion.
#include "battleui/ord_target.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "battleui/ord.h"
#include "battleui/ord_menu.h"
#include "battleui/sel.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "map/map.h"
#include "render/gfx_dirty.h"
#include "render/gfx_surface.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/pref.h"
#include "shell/res.h"

using namespace battleui;

namespace {

// Runs one pointer activity at a time over the battle view, with everything about it kept in the
// single state g, whose mode field says what is going on. The ord_Begin functions start only from
// idle and fill that state. Clicks, releases and keys then either end the activity at once or just
// set its finished and cancelled marks, and ord_UpdateTargeting, run per frame, draws it and acts
// on its end. Targeting and the menu return to idle before calling their stored completion, so
// that the completion can begin the next activity. An order handed to a begin call belongs to this
// code until it is passed on or freed.
constexpr int32_t kRightButton = 0x800;
constexpr int32_t kShift = 0x200;

TargetingState g;

UiServices& S() { return ui_Services(); }

const Rect& ViewRect() { return ViewScreen(); }

void CursorPoint(int32_t* x, int32_t* y) { S().cursorPos(x, y); }

// Completion runs with mode 0 already set; the order belongs to the completion from here.
void Complete(bool confirmed) {
  // Both values are copied before the call because the completion may begin another activity,
  // which overwrites g.completion and g.order.
  TargetCompletion done = g.completion;
  OrderRecord* order = g.order;
  if (done) done(confirmed);
  // The pointer is dropped only if the completion started nothing new. When it began another
  // targeting, g.order is already that activity's order and has to stay.
  if (g.mode == kTmIdle && g.order == order) g.order = nullptr;
}

// An order handed to a begin operation that cannot start is not lost.
bool CanBegin(OrderRecord* order) {
  if (ord_TargetingMode() == kTmIdle) return true;
  // The caller gives up the order by passing it in, started or not, so after a refused begin its
  // pointer must not be used again.
  ord_Free(order);
  return false;
}

// Fills everything except the mode, which the caller sets last. The view rectangle is captured
// here because ord_FinishTarget clamps its end point to it.
void StartTargeting(OrderRecord* order, TeamInstance* team, int32_t lineKind, int32_t finishOnRelease,
                    TargetCompletion completion) {
  g.view = ViewRect();
  g.lineKind = lineKind;
  g.finishOnRelease = finishOnRelease;
  g.team = team;
  g.order = order;
  g.completion = completion;
  g.cancelled = g.finished = 0;
  g.teamUnderCursor = nullptr;
}

// A path point at a screen point of the battle view (or of the zoomed-out map).
void AddPathPoint(int32_t x, int32_t y, bool zoomed) {
  OrderRecord* order = g.order;
  if (!order) return;
  // Keeps the point at least 3 pixels above the bottom edge of the view: with a bottom of 480, a
  // click at y 479 is taken as 477.
  y = std::min(y, ViewRect().bottom - 3);
  // A full path only refuses the new point with a sound; the points laid so far stay and targeting
  // goes on.
  if (order->waypointCount >= kOrderWaypoints) {
    S().playSound(kSoundRefused);
    return;
  }
  OrderPoint& p = order->waypoints[order->waypointCount];
  if (zoomed)
    S().zoomedScreenToMap(x, y, &p.x, &p.y);
  else
    view_ScreenToMap(x, y, &p.x, &p.y);
  ++order->waypointCount;
  // Laying a point continues the path, so a finish mark set earlier must not end the targeting
  // now.
  g.finished = 0;
}

void MarkTeam(TeamInstance* team, bool on) {
  if (VehicleOrGunTeam(team))
    S().markTeamVehicle(team, on);
  else
    S().markTeamSoldiers(team, on);
}

// The drop of a deployment drag: the team goes where the cursor left it when its side may deploy there.
void Drop() {
  TeamInstance* team = g.team;
  S().selectCursor(0);
  if (team) {
    MarkTeam(team, false);
    // The old place is read before ord_TryDeploy, because sel_DeployMoveSelection needs to know
    // where the team stood before the move.
    const int16_t oldTile = team->tile;
    const uint8_t oldElement = team->element;
    if (ord_TryDeploy(team, g.deployX, g.deployY)) {
      if (IsClient()) ord_SetClickCell(g.deployX, g.deployY);
      S().playSound(kSoundRelease);
      sel_DeployMoveSelection(team, oldTile, oldElement);
    } else {
      S().playSound(kSoundRefused);
    }
  }
  g.mode = kTmIdle;
}

// Deletes the picker but not the order it holds, so the caller has to free or detach that order
// first or it leaks.
void FreePicker() {
  delete g.picker;
  g.picker = nullptr;
}

// The facing picker's order is given: submitted and copied to the multi-selection.
void SubmitFacingOrder(const int32_t* point) {
  FacingPicker* p = g.picker;
  if (!p) return;
  ord_SetFacing(p, point);
  OrderRecord* order = p->order;
  // Detached before submission: from here DropFacing or ord_ResetTargeting would find no order in
  // the picker and cannot free the one given to ord_Submit.
  p->order = nullptr;
  if (order && ord_Submit(order)) {
    if (IsClient()) S().playSound(kSoundOrderGiven);
    sel_CopyOrderToSelection(p->team, order, false);
  }
  FreePicker();
  g.mode = kTmIdle;
}

void DropFacing() {
  // The picker still owns its order when the facing is dropped, and its pointer is gone once
  // FreePicker has run, so the order is freed first.
  if (g.picker) ord_Free(g.picker->order);
  FreePicker();
  g.mode = kTmIdle;
}

void DropRubberBand() {
  sel_FreeRubberBand();
  g.rubberBand = 0;
  g.mode = kTmIdle;
}

// Brings back the pointer that BeginStrike hid; without this it would stay hidden after the
// strike.
void EndStrikeCursor() {
  S().selectCursor(0);
  S().forceCursorVisible();
  g.mode = kTmIdle;
}

void StrikePoint(int32_t* x, int32_t* y) {
  int32_t cx = 0, cy = 0;
  CursorPoint(&cx, &cy);
  view_ScreenToMap(cx, cy, x, y);
}

// The cursor's map point for a strike; false (the strike cursor ended) when the lesson refuses it.
bool StrikeTarget(int32_t* x, int32_t* y, bool lessonCheck) {
  StrikePoint(x, y);
  // A refusal ends the strike mode right here, so callers simply return: no effect is spawned and
  // no support is used up.
  if (lessonCheck && IsTutorial() && S().lessonRefusesStrike(*x, *y)) {
    EndStrikeCursor();
    return false;
  }
  return true;
}

// A barrage of the second (1) or third (2) support kind at the cursor.
void PlaceBarrage(int32_t kind, bool lessonCheck) {
  int32_t x = 0, y = 0;
  if (!StrikeTarget(&x, &y, lessonCheck)) return;
  const int32_t side = LocalSide();
  // The effect and the support count are handled locally in every kind of game. Only the request
  // differs: a client sends the bare point, otherwise the side goes along with it.
  S().spawnEffect(39, x, y, S().battleClock(), 500, 4);
  if (IsClient())
    (kind == 1 ? S().sendSupportB : S().sendSupportC)(x, y);
  else
    (kind == 1 ? S().requestSupport2 : S().requestSupport3)(side, x, y);
  // The kind doubles as the support index: 1 and 2 are the barrages, and ord_EndAirStrike passes 0
  // for the air strike.
  S().useSupport(side, kind);
  EndStrikeCursor();
}

void BeginStrike(TargetingMode mode) {
  if (ord_TargetingMode() != kTmIdle) return;
  int32_t x = 0, y = 0;
  CursorPoint(&x, &y);
  // The pointer keeps its column but jumps to 12 pixels above the bottom of the view, then is
  // hidden; from there on the strike sprite drawn per frame marks the place.
  S().setCursorPos(x, ViewRect().bottom - 12);
  S().showCursor(false);
  // ord_OnButtonUp measures from this moment, so that a release coming too soon after the start
  // does not place the strike.
  g.strikeStart = S().battleClock();
  g.order = nullptr;
  g.mode = mode;
}

// The menu's place with its frame goes to the frame's dirty list, so that the presented screen
// shows the menu while it is open and the view under it once it has closed.
void MarkMenuArea() {
  // Has to run before the saved rectangle is emptied, since an empty one marks nothing. The frame
  // adds 4 pixels on each side: 100, 100, 180, 200 becomes 96, 96, 184, 204.
  Rect at{};
  gdg_GetSavedRect(&at);
  if (at.right > at.left && at.bottom > at.top)
    gfx_AddDirtyRect(Rect{at.left - 4, at.top - 4, at.right + 4, at.bottom + 4});
}

// The order menu's completion: the entry under the cursor, when enabled, is the choice.
void CompleteMenu() {
  // Idle comes first because the completion may begin targeting for the chosen order, and a begin
  // call is refused in any other mode.
  g.mode = kTmIdle;
  MarkMenuArea();
  if (g.cancelled) return;
  const Gadget* menu = ord_OrderMenu();
  int32_t entry = menu ? gdg_GetMenuSelection(menu) : -1;
  // A disabled entry counts as no choice: it becomes -1, makes no sound, and the completion is
  // told false.
  if (entry >= 0 && !ord_MenuEntryEnabled(entry)) entry = -1;
  if (entry >= 0) S().playSound(kSoundRelease);
  // Stored before the completion runs, so that it can read the choice through ord_MenuChoice.
  g.menuChoice = entry;
  if (g.completion) g.completion(entry >= 0);
  gdg_SetSavedRect(Rect{0, 0, 0, 0});
}

void ShowMenu() {
  Gadget* menu = ord_OrderMenu();
  DrawingPort* port = gfx_ViewSurfaces().frame;
  if (!menu || !port) return;
  int32_t cx = 0, cy = 0;
  CursorPoint(&cx, &cy);
  gdg_PopUpMenu(menu, port, ViewRect(), g.pressX, g.pressY, cx, cy);
  MarkMenuArea();
  // Tells ord_OnTargetingClick that the menu has been drawn. Before that, a click only sets the
  // finished mark and the next update completes the menu.
  g.menuShown = 1;
}

void UpdateMenu() {
  // A menu opened by holding stays up while a button is down and takes its choice on release,
  // whatever the finished mark says. Otherwise the menu stays until a click or a key sets that
  // mark.
  if (g.menuByHold) {
    if (S().anyButtonDown())
      ShowMenu();
    else
      CompleteMenu();
  } else if (!g.finished) {
    ShowMenu();
  } else {
    CompleteMenu();
  }
}

void UpdateDeployZoomed() {
  int32_t x = 0, y = 0;
  CursorPoint(&x, &y);
  const Rect z = S().zoomedRect();
  // The right and bottom edges lie one past the last pixel, so the range stops one short: an edge
  // at 400 allows at most 399.
  view_ClampToRange(&x, &y, Rect{z.left, z.top, z.right - 1, z.bottom - 1});
  int16_t tile = 0;
  uint8_t element = 0;
  // The preview moves only when the point resolves to a map position; otherwise it stays at the
  // last place that did.
  if (S().zoomedScreenToPosition(x, y, &tile, &element)) S().setMovePreview(g.team, tile, element);
  S().zoomedScreenToMap(x, y, &g.deployX, &g.deployY);
  g.endX = x;
  g.endY = y;
  if (!S().anyButtonDown() || g.finished) ord_EndDeployDragZoomed();
}

// The facing from a screen point toward another (0..7 from north, clockwise).
uint8_t FacingToward(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
  // Both points must be in the same space. UpdateFacing passes two screen points, ord_SetFacing
  // two map points.
  return static_cast<uint8_t>(map_FacingFromRadians(static_cast<float>(map_Atan2(toX - fromX, toY - fromY))));
}

void UpdateFacing() {
  FacingPicker* p = g.picker;
  if (!p) return;
  int32_t cx = 0, cy = 0;
  CursorPoint(&cx, &cy);
  view_MapToScreen(p->mapX, p->mapY, &p->screenX, &p->screenY);  // the view may have scrolled
  // This facing serves only the drawn marker. The picker and its order receive theirs from
  // ord_SetFacing when the choice is made.
  const uint8_t facing = FacingToward(p->screenX, p->screenY, cx, cy);
  if (p->showArrow && p->order) S().drawFacingMarker(p->order->type == kOrderTypeDefend, p->mapX, p->mapY, facing);
}

void QueueStrikeSprite(int32_t frame) {
  int32_t x = 0, y = 0;
  StrikePoint(&x, &y);
  S().queueSprite(3, frame, 360, x, y, 0);
}

}  // namespace

// Replaces each printf directive of the text by the next piece (no piece: nothing); "%%" is "%".
void battleui::FormatPieces(char* out, size_t size, const char* format, const char* const* pieces, int32_t count) {
  // The size must be at least 1, as the terminator is always written. Text beyond size - 1
  // characters is dropped without notice.
  size_t n = 0;
  int32_t next = 0;
  auto put = [&](char c) {
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    if (p[1] == '%') {
      put('%');
      ++p;
      continue;
    }
    // Skips flags, width, precision and the letter l up to the conversion letter, none of which
    // affect the piece: "%-5.1f m" with the piece "12.5" gives "12.5 m". The end of the text is
    // tested first because strchr also finds the terminating zero.
    const char* q = p + 1;
    while (*q && std::strchr("-+ #0123456789.l", *q)) ++q;
    // A directive cut off by the end of the text is left out, and formatting stops there.
    if (!*q) break;
    if (next < count)
      for (const char* w = pieces[next]; *w; ++w) put(*w);
    ++next;
    p = q;
  }
  out[n] = '\0';
}

TargetingState& ord_Targeting() { return g; }

// Changes the mode and nothing else; ord_ResetTargeting is the call that also frees the order, the
// picker and the rubber band.
void ord_ClearTargetingMode() { g.mode = kTmIdle; }

void ord_ResetTargeting() {
  // Only in the two targeting modes does this state own g.order. Once Complete has handed it over,
  // freeing it here would free the completion's order.
  if (g.mode == kTmTarget || g.mode == kTmTargetZoomed) ord_Free(g.order);
  g.order = nullptr;
  if (g.picker) ord_Free(g.picker->order);
  FreePicker();
  // The mode is still needed for this test, which is why it is set to idle only at the end.
  if (g.mode == kTmRubberBand) sel_FreeRubberBand();
  g.rubberBand = 0;
  g.retargetSource = nullptr;
  g.team = nullptr;
  g.teamUnderCursor = nullptr;
  g.pressTeam = nullptr;
  g.mode = kTmIdle;
}

// The held gadget buttons of every screen are modes 1 and 2; the gadget code keeps them.
int32_t ord_TargetingMode() { return g.mode != kTmIdle ? g.mode : ord_HeldPressMode(); }
void ord_SetTargetingMode(int32_t mode) { g.mode = TargetingMode(mode); }
bool ord_IsMapModeActive() { return ord_TargetingMode() > kTmInfoBoxDrag; }
TeamInstance* ord_CurrentTeam() { return g.team; }
int32_t ord_MenuChoice() { return g.menuChoice; }
int32_t ord_TargetingArg() { return g.finishOnRelease; }
OrderRecord* ord_TargetOrder() { return g.order; }
int32_t ord_TargetX() { return g.targetX; }
int32_t ord_TargetY() { return g.targetY; }
TeamInstance* ord_TeamUnderCursor() { return g.teamUnderCursor; }
// Holds for one start only: the next ord_BeginTarget or ord_BeginTargetZoomed that gets under way
// clears it. The source stays the caller's.
void ord_SetRetargetSource(OrderRecord* order) { g.retargetSource = order; }

// ---- Press timer ----

void ord_BeginPressTimer(int32_t x, int32_t y, uint32_t flags, uint32_t time, int32_t unit, TeamInstance* team) {
  if (ord_TargetingMode() != kTmIdle) return;
  g.pressX = x;
  g.pressY = y;
  g.pressTime = time;
  // Any press without the right-button bit counts as left. This picks the hold time later and
  // decides which button's release ends the press.
  g.pressLeft = (flags & kRightButton) ? 0 : 1;
  g.pressUnit = unit;
  g.pressTeam = team;
  g.mode = kTmPressPending;
}

void ord_OnPressTimer(uint32_t now) {
  if (g.mode != kTmPressPending) return;
  // Unsigned subtraction stays correct when the clock wraps: a press at 0xFFFFFFF0 seen at
  // 0x00000010 has been held for 32.
  const uint32_t held = now - g.pressTime;
  if (g.pressLeft) {
    if (held < kHoldLeftMs) return;
    // Must come before the calls below: ord_BeginRubberBand does nothing unless the mode is idle.
    g.mode = kTmIdle;
    if (g.pressTeam)
      ord_OnTeamPress(g.pressTeam, g.pressUnit, g.pressX, g.pressY);
    else
      ord_BeginRubberBand(g.pressX, g.pressY);
    return;
  }
  // The zoomed-out map has no right-button hold, so the press is dropped without waiting for the
  // hold time.
  if (S().zoomedShown()) {
    g.mode = kTmIdle;
    return;
  }
  if (held < kHoldRightMs) return;
  if (Inside(S().overviewRect(), g.pressX, g.pressY)) {
    // Over a team the press waits for its release.
    if (!S().teamAtPoint(g.pressX, g.pressY)) g.mode = kTmOverviewDrag;
    return;
  }
  // The info box can be dragged only while the inset map is switched on and an own team is
  // selected; a hold there otherwise falls through to the cover probe.
  const TeamInstance* selected = ui_SelectedTeam();
  if (pref_GetValue(kPrefInsetMap) != 0 && selected && IsOwn(selected) &&
      Inside(S().infoBoxRect(), g.pressX, g.pressY)) {
    g.mode = kTmInfoBoxDrag;
    return;
  }
  g.probeX = g.pressX;
  g.probeY = g.pressY;
  ord_LineOfSightProbe();
}

// ---- Release, presses and keys during an activity ----

void ord_OnButtonUp(const InputEvent& event) {
  const bool right = (event.modifiers & kRightButton) != 0;
  const int32_t mode = g.mode;
  // Strikes are handled ahead of the button check below because they do not start from the press
  // timer, so pressLeft says nothing about them.
  if (mode == kTmAirStrike || mode == kTmBarrageB || mode == kTmBarrageA) {
    if (right) {
      EndStrikeCursor();
      return;
    }
    // A release this soon after the start is ignored and the mode stays, so the strike waits for a
    // later release.
    if (S().battleClock() - g.strikeStart <= kStrikeHoldTicks) return;
    if (mode == kTmAirStrike)
      ord_EndAirStrike(true);
    else if (mode == kTmBarrageB)
      ord_EndBarrageB();
    else
      PlaceBarrage(2, false);
    return;
  }
  if (right == (g.pressLeft != 0)) return;  // not the button the press timer recorded
  switch (mode) {
    case kTmRubberBand:
      ord_EndRubberBand(true);
      break;
    case kTmProbe:
    case kTmPressPending:
    case kTmOverviewDrag:
    case kTmInfoBoxDrag:
      g.mode = kTmIdle;
      break;
    // The deployment drags and a held menu notice the release themselves, by asking anyButtonDown
    // in the per-frame update.
    default:
      break;
  }
}

// Returns whether the click was used up. Only an idle state gives false, which leaves the click to
// the caller.
bool ord_OnTargetingClick(int32_t x, int32_t y, uint32_t flags) {
  const int32_t mode = ord_TargetingMode();
  if (flags & kRightButton) {
    if (mode == kTmDeployDrag) return true;
    // The bounds are plain numbers, so a mode renumbered out of 8 to 15 would lose its cancelling
    // by right click.
    if (mode >= 8 && mode <= 15) {
      // Set before the finishing calls, which read the cancelled mark and then report false to the
      // completion.
      g.cancelled = g.finished = 1;
      switch (mode) {
        case kTmOrderMenu:
          ord_EndOrderMenu();
          break;
        case kTmDeployZoomed:
          ord_EndDeployDragZoomed();
          break;
        case kTmTarget:
          ord_FinishTarget();
          break;
        case kTmTargetZoomed:
          ord_FinishTargetZoomed();
          break;
        case kTmFacing:
          ord_EndFacing(false, nullptr);
          break;
        case kTmRubberBand:
          DropRubberBand();
          break;
        default:
          break;
      }
      g.mode = kTmIdle;
      return true;
    }
  }
  switch (mode) {
    case kTmIdle:
      return false;
    case kTmOverviewDrag:
    case kTmInfoBoxDrag:
      g.mode = kTmIdle;
      return true;
    case kTmDeployDrag:
      g.finished = 1;
      return true;
    case kTmOrderMenu: {
      g.clickX = x;
      g.clickY = y;
      g.finished = 1;
      // Hover is tracked once more at the click point, so that CompleteMenu reads the entry there
      // and not the one from the last drawn frame. A held menu is left to its release.
      if (!g.menuByHold && g.menuShown) {
        Gadget* menu = ord_OrderMenu();
        Rect at{};
        gdg_GetSavedRect(&at);
        if (menu && gfx_ViewSurfaces().frame)
          gdg_TrackMenuHover(menu, static_cast<PopUpMenuState*>(menu->kindData), x, y, at, gfx_ViewSurfaces().frame);
        CompleteMenu();
      }
      return true;
    }
    case kTmTarget:
    case kTmTargetZoomed:
      // With shift, the move kinds gain a path point and targeting goes on. For other kinds, or
      // without shift, the click is recorded as the end point.
      if ((flags & kShift) && g.order && g.order->kind >= kOrderMove && g.order->kind <= kOrderSneak) {
        if (mode == kTmTarget)
          AddPathPoint(x, y, false);
        else
          ord_AddWaypoint(x, y);
      } else {
        g.clickX = x;
        g.clickY = y;
        g.finished = 1;
      }
      return true;
    case kTmFacing: {
      const int32_t point[2] = {x, y};
      SubmitFacingOrder(point);
      return true;
    }
    // A further press drops the band without selecting; selection comes from the release, through
    // ord_OnButtonUp.
    case kTmRubberBand:
      DropRubberBand();
      return true;
    default:
      return true;
  }
}

void ord_OnCancelKey(int32_t key) {
  if (key != 27 && key != 8) return;
  switch (g.mode) {
    case kTmOrderMenu:
      // A menu opened by holding ignores the key, since the button's release decides it.
      if (g.menuByHold) break;
      [[fallthrough]];
    case kTmDeployDrag:
    case kTmDeployZoomed:
    case kTmTarget:
    case kTmTargetZoomed:
      // Only marks the end and leaves the finishing to the per-frame update. Facing and the rubber
      // band do not look at these marks, so they are dropped directly.
      g.cancelled = g.finished = 1;
      break;
    case kTmFacing:
      DropFacing();
      break;
    case kTmRubberBand:
      DropRubberBand();
      break;
    case kTmOverviewDrag:
    case kTmInfoBoxDrag:
      g.mode = kTmIdle;
      break;
    default:
      break;
  }
}

void ord_EndTargeting() {
  // Set first so that the targeting finishers called below report false to their completions.
  g.cancelled = g.finished = 1;
  switch (ord_TargetingMode()) {
    case kTmButton:
      ord_EndButtonPress();
      break;
    case kTmToggle:
      ord_EndTogglePress();
      break;
    case kTmDeployDrag:
      Drop();
      break;
    case kTmDeployZoomed:
      ord_EndDeployDragZoomed();
      break;
    case kTmTarget:
      ord_FinishTarget();
      break;
    case kTmTargetZoomed:
      ord_FinishTargetZoomed();
      break;
    case kTmOrderMenu:
      // The area is marked while its rectangle is still known; emptied first, the closed menu
      // would remain on the screen.
      MarkMenuArea();
      gdg_SetSavedRect(Rect{0, 0, 0, 0});
      break;
    case kTmFacing:
      DropFacing();
      break;
    case kTmRubberBand:
      DropRubberBand();
      break;
    case kTmAirStrike:
    case kTmBarrageB:
    case kTmBarrageA:
      S().forceCursorVisible();
      S().selectCursor(9);
      break;
    default:
      break;
  }
  g.mode = kTmIdle;
}

void ord_ContinueWaypoints(int32_t key) {
  if (key != 16) return;
  const int32_t mode = g.mode;
  if ((mode != kTmTarget && mode != kTmTargetZoomed) || !g.order || g.order->waypointCount < 1) return;
  const OrderPoint& last = g.order->waypoints[g.order->waypointCount - 1];
  if (mode == kTmTarget) {
    view_MapToScreen(last.x, last.y, &g.clickX, &g.clickY);
    // Both end points are set because ord_FinishTarget uses either the click or the last end,
    // depending on finishOnRelease.
    g.lastEndX = g.clickX;
    g.lastEndY = g.clickY;
    ord_FinishTarget();
  } else {
    // On the zoomed-out map the last path point is already the target in map coordinates, so the
    // targeting completes here with no conversion through the screen.
    g.targetX = last.x;
    g.targetY = last.y;
    S().selectCursor(0);
    g.mode = kTmIdle;
    Complete(!g.cancelled);
  }
}

// ---- Order targeting ----

void ord_BeginTarget(OrderRecord* order, TeamInstance* team, int32_t lineKind, int32_t finishOnRelease,
                     TargetCompletion completion) {
  if (!CanBegin(order)) return;
  StartTargeting(order, team, lineKind, finishOnRelease, completion);
  if (OrderRecord* source = g.retargetSource; source && order && source != order) {
    // The count is clamped to the size of the waypoint array, as it sets how many points the next
    // line copies.
    order->waypointCount = std::clamp(source->waypointCount, 0, kOrderWaypoints);
    std::copy(source->waypoints, source->waypoints + order->waypointCount, order->waypoints);
    order->grabbedWaypoint = source->grabbedWaypoint;
    order->waypointGrabbed = source->waypointGrabbed;
    order->pathTeam = team;
  }
  // Cleared even when nothing was copied, so that a later, unrelated targeting does not inherit
  // the path.
  g.retargetSource = nullptr;
  g.mode = kTmTarget;
}

void ord_BeginTargetZoomed(OrderRecord* order, TeamInstance* team, int32_t lineKind, int32_t finishOnRelease,
                           TargetCompletion completion) {
  if (!CanBegin(order)) return;
  StartTargeting(order, team, lineKind, finishOnRelease, completion);
  g.retargetSource = nullptr;  // the zoomed-out map copies no picked path
  g.mode = kTmTargetZoomed;
}

bool ord_FinishTarget() {
  int32_t x = g.finishOnRelease ? g.lastEndX : g.clickX;
  int32_t y = g.finishOnRelease ? g.lastEndY : g.clickY;
  OrderRecord* order = g.order;
  // With a grabbed waypoint the order ends at the last path point, and the pointer's position is
  // disregarded.
  if (order && order->waypointGrabbed && order->waypointCount > 0) {
    const OrderPoint& last = order->waypoints[order->waypointCount - 1];
    view_MapToScreen(last.x, last.y, &x, &y);
  }
  view_ClampToRange(&x, &y, Rect{g.view.left, g.view.top, g.view.right - 1, g.view.bottom - 1});
  bool confirmed = false;
  int32_t tx = 0, ty = 0;
  if (g.team) {
    int32_t mx = 0, my = 0;
    TeamPixel(g.team, &mx, &my);
    view_MapToScreen(mx, my, &tx, &ty);
  }
  // An end point on the team itself is refused. The box is 10 pixels each way: a team at 200, 150
  // blocks x from 195 to 204 and y from 145 to 154.
  const bool onTeam = g.team && x >= tx - 5 && x <= tx + 4 && y >= ty - 5 && y <= ty + 4;
  if (onTeam || g.cancelled) {
    S().playSound(kSoundRefused);
  } else {
    view_ScreenToMap(x, y, &g.targetX, &g.targetY);
    confirmed = true;
    // The order has to match the team's present class; if it does not, the target is still stored
    // but the completion hears false.
    if (order && g.team && g.team->teamClass != order->teamClass) confirmed = false;
  }
  S().selectCursor(0);
  g.mode = kTmIdle;
  Complete(confirmed);
  return confirmed;
}

bool ord_FinishTargetZoomed() {
  S().selectCursor(0);
  const bool confirmed = Inside(S().zoomedRect(), g.endX, g.endY) && !g.cancelled;
  if (confirmed) S().zoomedScreenToMap(g.lastEndX, g.lastEndY, &g.targetX, &g.targetY);
  g.mode = kTmIdle;
  Complete(confirmed);
  return confirmed;
}

void ord_AddWaypoint(int32_t x, int32_t y) { AddPathPoint(x, y, S().zoomedShown()); }

// Turns the order being targeted into the other sort in place, keeping the record and its path.
// Fire becomes a plain move and anything else becomes fire, so a sneak order switched twice ends
// as a move.
void ord_AutoMoveOrFire() {
  OrderRecord* order = g.order;
  if (!order) return;
  TeamInstance* team = order->team ? order->team : g.team;
  if (order->kind == kOrderFire) {
    ord_SetType(order, kOrderTypeMove);
    ord_SetTeam(order, team);
    ord_SetParam(order, 3);
    ord_SetSpeed(order, kSpeedMove);
    ord_SetMarker(order, kMarkerMove);
    order->kind = kOrderMove;
    g.lineKind = kLineMove;
    // The completion changes along with the kind, so that the end of the targeting is handled as
    // the new sort of order.
    g.completion = ord_OnMoveTarget;
  } else {
    const bool canFire = ord_CanFire(team);
    ord_SetType(order, kOrderTypeFire);
    ord_SetTeam(order, team);
    ord_SetParam(order, 3);
    ord_SetSpeed(order, kSpeedOther);
    ord_SetMarker(order, canFire ? kMarkerFirePlaceKind2 : kMarkerFirePlace);
    g.lineKind = canFire ? kLineArea : kLineFire;
    order->kind = kOrderFire;
    g.completion = ord_OnFireTarget;
  }
}

// ---- Order menu ----

void ord_BeginOrderMenu(TeamInstance* team, int32_t x, int32_t y, int32_t, TargetCompletion completion) {
  if (ord_TargetingMode() != kTmIdle) return;
  g.team = team;
  g.pressX = x;
  g.pressY = y;
  g.completion = completion;
  g.order = nullptr;
  g.cancelled = g.finished = 0;
  g.menuShown = 0;
  g.menuChoice = -1;
  // The hold setting is read here, not chosen, so the caller must set menuByHold before beginning
  // the menu.
  gdg_SetMenuHoldMode(g.menuByHold != 0);
  g.mode = kTmOrderMenu;
  NoteTeamEvent("order menu for", team);
}

// Closes the menu with no choice and without calling the completion.
void ord_EndOrderMenu() {
  MarkMenuArea();
  gdg_SetSavedRect(Rect{0, 0, 0, 0});
  g.menuChoice = -1;
  g.mode = kTmIdle;
}

// ---- Deployment drag ----

void ord_BeginDeployDrag(TeamInstance* team, int32_t unit, int32_t, int32_t, TargetCompletion completion) {
  if (ord_TargetingMode() != kTmIdle || !team) return;
  S().playSound(kSoundPickUp);
  MarkTeam(team, true);
  g.view = ViewRect();
  g.team = team;
  g.pressUnit = unit;
  g.completion = completion;
  g.cancelled = g.finished = 0;
  // Starts from the team's own position, so that a drop before the first update aims at where the
  // team already stands.
  TeamPixel(team, &g.deployX, &g.deployY);
  g.mode = kTmDeployDrag;
}

// Follows the cursor for one frame and returns true once the drag is over; the drop itself is left
// to the caller.
bool ord_DeployDragLine() {
  int32_t x = 0, y = 0;
  CursorPoint(&x, &y);
  y = std::min(y, g.view.bottom - 20);
  view_ScreenToMap(x, y, &g.deployX, &g.deployY);
  if (g.team) S().drawDeployedUnit(g.team, g.pressUnit, g.deployX, g.deployY);
  if (S().deleteDown() || S().escapeDown()) g.finished = 1;
  g.endX = x;
  g.endY = y;
  return g.finished || !S().anyButtonDown();
}

bool ord_TryDeploy(TeamInstance* team, int32_t x, int32_t y) {
  const int32_t columns = MapColumns();
  const int32_t rows = g_mapHeader.rows > 0 ? g_mapHeader.rows : 0;
  if (!team || columns == 0 || rows == 0) return false;
  // The cell and block come from the point clamped into the map.
  x = std::clamp(x, 0, columns * 40 - 1);
  y = std::clamp(y, 0, rows * 40 - 1);
  // A block is 120 pixels square, three tiles each way, and the team's side must hold the one
  // under the point.
  if (!S().blockHeldBySide(x / 120, y / 120, team->side)) return false;
  // Tiles are 40 pixels square and numbered by rows, each with 4 by 4 elements of 10 pixels. On a
  // map 30 columns wide, the point 250, 130 lies in block 2, 1, on tile 3 * 30 + 6 = 96 and
  // element 1 * 4 + 1 = 5.
  const int16_t tile = static_cast<int16_t>((y / 40) * columns + x / 40);
  const uint8_t element = static_cast<uint8_t>(((y % 40) / 10) * 4 + (x % 40) / 10);
  ord_DeployMove(team, tile, element);
  return true;
}

void ord_EndDeployDrag() {
  // The check keeps a call made after the drag has ended from dropping the team a second time.
  if (g.mode == kTmDeployDrag) Drop();
}

void ord_BeginDeployDragZoomed(TeamInstance* team, int32_t, int32_t, TargetCompletion completion) {
  if (ord_TargetingMode() != kTmIdle || !team) return;
  S().playSound(kSoundPickUp);
  g.team = team;
  g.completion = completion;
  g.cancelled = g.finished = 0;
  TeamPixel(team, &g.deployX, &g.deployY);
  S().setMovePreview(team, team->tile, team->element);
  g.mode = kTmDeployZoomed;
}

void ord_EndDeployDragZoomed() {
  S().clearMovePreview();
  Drop();
}

// ---- Facing ----

void ord_BeginFacing(TeamInstance* team, OrderRecord* order, bool showArrow) {
  if (!CanBegin(order)) return;
  if (!team) {
    ord_Free(order);
    return;
  }
  FreePicker();
  auto* p = new FacingPicker;
  p->order = order;
  p->team = team;
  p->showArrow = showArrow ? 1 : 0;
  // The map position is fixed for the life of the picker, while the screen position is worked out
  // again each frame.
  TeamPixel(team, &p->mapX, &p->mapY);
  view_MapToScreen(p->mapX, p->mapY, &p->screenX, &p->screenY);
  p->facing = team->facing;
  g.picker = p;
  g.team = team;
  g.mode = kTmFacing;
}

// Without a point, a vehicle team takes the facing of its vehicle and any other team keeps its
// own.
void ord_SetFacing(FacingPicker* picker, const int32_t* point) {
  if (!picker || !picker->team) return;
  TeamInstance* team = picker->team;
  uint8_t facing = team->facing;
  if (point) {
    int32_t mx = 0, my = 0;
    view_ScreenToMap(point[0], point[1], &mx, &my);
    facing = FacingToward(picker->mapX, picker->mapY, mx, my);
  } else if (VehicleTeam(team)) {
    facing = S().vehicleFacing(team);
  }
  facing &= 7;
  picker->facing = facing;
  if (OrderRecord* order = picker->order) {
    order->markerFacing = facing;
    order->facing = facing;
    // A facing order targets the spot where the team stands.
    ord_SetTarget(order, picker->mapX, picker->mapY);
  }
  // Before the battle starts the team and the selection turn at once; later the turn is left to
  // the order.
  if (!BattleStarted()) {
    S().setTeamFacing(team, facing);
    sel_FaceAtOnce(team, facing);
  }
}

void ord_EndFacing(bool confirm, const int32_t* point) {
  if (!g.picker) return;
  if (confirm)
    SubmitFacingOrder(point);
  else
    DropFacing();
}

// ---- Rubber band ----

void ord_BeginRubberBand(int32_t x, int32_t y) {
  if (ord_TargetingMode() != kTmIdle) return;
  sel_BeginRubberBand(x, y);
  g.rubberBand = 1;
  g.mode = kTmRubberBand;
}

void ord_EndRubberBand(bool confirm) {
  const RubberBand* band = sel_RubberBandState();
  // An empty band leaves the current selection as it was. The set lies inside the band, so it has
  // to be used before DropRubberBand frees it.
  if (confirm && band && band->set.count > 0) {
    sel_SetCurrentSelection(&band->set);
    sel_SelectInSet();
  }
  DropRubberBand();
}

// ---- Cover probe ----

void ord_LineOfSightProbe() {
  g.mode = kTmProbe;
  g.order = nullptr;
  int16_t tile = 0;
  uint8_t element = 0;
  view_ScreenToMapSplit(g.probeX, g.probeY, &tile, &element);
  const int16_t typeId = map_ElementTypeAt(tile, element);
  const ElementType* type = map_ElementTypeOf(typeId);
  const int32_t side = LocalSide();
  // Picks the entry of the other side: side 0 reads index 1 and side 1 reads index 0.
  const int32_t enemyEdge = EdgeFacing[1 - (side & 1)] & 7;
  int32_t sumA = 0, sumB = 0;
  for (int32_t f = 0; f < 8; ++f) {
    int32_t a = 0, b = 0;
    map_ElementCover(tile, static_cast<int8_t>(element), 0, static_cast<int8_t>(f), static_cast<int8_t>(side), 0, a, b);
    // Three of the eight facings count as toward the enemy, the edge and its two neighbours,
    // wrapping round: for edge 0 they are 7, 0 and 1. The others add only a quarter of their
    // cover.
    const bool towardEnemy = f == enemyEdge || f == ((enemyEdge + 1) & 7) || f == ((enemyEdge + 7) & 7);
    sumA += towardEnemy ? a : a / 4;
    sumB += towardEnemy ? b : b / 4;
  }
  // Whole-number arithmetic throughout: sums of 200 for A and 400 for B give 100 * 900 / 512 =
  // 175, which falls in the second of the four grades.
  const int32_t value = (sumB / 4) * (sumA * 18 / 4) / 512;
  const int32_t word = value < 114 ? 19589 : value < 198 ? 19590 : value < 283 ? 19591 : 19592;
  const size_t t = static_cast<size_t>(tile);
  // A negative tile turns into a huge unsigned index, so this one test rejects it along with tiles
  // past the end; the ground then counts as 0.
  const int32_t ground = t < g_mapTiles.size() && element < 16 ? g_mapTiles[t].heights[element] : 0;
  char height[32];
  // One unit of type height equals 12 of ground height, and the sum is halved: a type height of 1
  // on ground 6 gives "9.0".
  std::snprintf(height, sizeof height, "%.1f", ((type ? type->height : 0) * 12 + ground) * 0.5);
  const char* pieces[3] = {type ? type->label : "", height, res_GetString(word)};
  // The pieces are all text, the height included, so the string's own directives only mark their
  // places and need not match any argument type.
  FormatPieces(g.probeLine, sizeof g.probeLine, res_GetString(19593), pieces, 3);
}

void ord_DrawLineOfSightProbe() {
  int32_t cx = 0, cy = 0;
  CursorPoint(&cx, &cy);
  const Rect area = S().zoomedShown() ? S().zoomedRect() : ViewRect();
  // The text is worked out again only when the cursor has moved within the view. Outside it, the
  // last text stays on show.
  if (Inside(ViewRect(), cx, cy) && (cx != g.probeX || cy != g.probeY)) {
    g.probeX = cx;
    g.probeY = cy;
    ord_LineOfSightProbe();
  }
  S().drawText(g.probeLine, area.left + 2, area.bottom - 2, 56, 12, false);
}

// ---- Air strike and barrages ----

void ord_BeginAirStrike() { BeginStrike(kTmAirStrike); }
void ord_BeginBarrageB() { BeginStrike(kTmBarrageB); }
void ord_BeginBarrageA() { BeginStrike(kTmBarrageA); }

void ord_EndAirStrike(bool confirm) {
  if (!confirm) {
    EndStrikeCursor();
    return;
  }
  int32_t x = 0, y = 0;
  if (!StrikeTarget(&x, &y, true)) return;
  const int32_t side = LocalSide();
  const int32_t heading = S().requestAirStrike(side, x, y);
  S().forceCursorVisible();
  S().selectCursor(0);
  g.mode = kTmIdle;
  if (heading == -1) return;  // no approach: the strike stays available
  S().aircraftPass(x, y, side, heading);
  S().spawnEffect(40, x, y, S().battleClock(), 198, 4);
  // The server announces the strike and a client sends it; a game with no network does neither.
  if (IsServer())
    S().noticeAirStrike(x, y, heading);
  else if (IsClient())
    S().sendAirStrike(x, y, heading);
  // Counted last, so that a refused target or a strike without an approach costs nothing.
  S().useSupport(side, 0);
}

void ord_EndBarrageB() { PlaceBarrage(1, true); }

// Shows the same pass and effect as ord_EndAirStrike but uses up no support and sends nothing. A
// network game takes the shared heading in place of requesting one.
void ord_ShowAirStrike(int32_t x, int32_t y, int32_t side) {
  const int32_t heading = IsNetworkGame() ? S().sharedAirStrikeHeading(side) : S().requestAirStrike(side, x, y);
  if (heading == -1) return;
  S().aircraftPass(x, y, side, heading);
  S().spawnEffect(40, x, y, S().battleClock(), 198, 4);
}

// ---- Per frame ----

bool ord_UpdateTargeting() {
  // Completions run inside the update, so a nested call is turned away and does not step the
  // activity twice.
  if (g.updating) return false;
  const int32_t mode = ord_TargetingMode();
  if (mode == kTmIdle) return false;
  // No case below may return early: the mark would stay set and every later update would do
  // nothing.
  g.updating = 1;
  switch (mode) {
    case kTmButton:
      if (ord_TrackButtonPress() == 1) ord_EndButtonPress();
      break;
    case kTmToggle:
      if (ord_TrackTogglePress() == 1) ord_EndTogglePress();
      break;
    case kTmProbe:
      ord_DrawLineOfSightProbe();
      break;
    case kTmOverviewDrag:
      S().followCursorRect();
      break;
    case kTmInfoBoxDrag:
      S().dragInfoBox();
      break;
    case kTmDeployDrag:
      if (ord_DeployDragLine()) Drop();
      break;
    case kTmOrderMenu:
      UpdateMenu();
      break;
    case kTmDeployZoomed:
      UpdateDeployZoomed();
      break;
    case kTmTarget:
      if (ord_DrawTargetLine()) ord_FinishTarget();
      break;
    case kTmTargetZoomed:
      if (ord_DrawTargetLineZoomed()) ord_FinishTargetZoomed();
      break;
    case kTmFacing:
      UpdateFacing();
      break;
    case kTmRubberBand:
      sel_TrackRubberBand();
      sel_DrawRubberBand();
      break;
    case kTmAirStrike:
    case kTmBarrageA:
      QueueStrikeSprite(467);
      break;
    case kTmBarrageB:
      QueueStrikeSprite(466);
      break;
    default:
      break;
  }
  g.updating = 0;
  return true;
}
