// Order records and queues: submit, drain into goals, outcomes, stale orders, deployment moves,
// side control and the last clicked cell.
#include "battleui/ord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ai/ai.h"
#include "base/net_role.h"
#include "battleui/log.h"
#include "battleui/tut.h"
#include "battleui/ui_roster.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "data/db.h"
#include "data/game.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_types.h"
#include "render/spr_soldier.h"
#include "render/view_map.h"
#include "shell/res.h"
#include "shell/snd.h"
#include "sim/sim.h"
#include "sim/team_order.h"
#include "sim/team_state.h"

namespace {

// Carries an order from the player's command to its end. ord_Submit checks a record and puts it in
// the pending queue; ord_DispatchPending drains that queue, sending records away on a client and
// otherwise passing them to ord_Execute, which makes a goal for the team's AI and moves the record
// to the active queue. ord_ReportOutcome later matches the goal to its record, reports the result
// and frees it. Calls to the AI, the network, sound and lessons go through one shared service
// table. The rest places teams during deployment, sets who controls each side and remembers the
// last clicked cell.
constexpr int32_t kTilePixels = 40;
constexpr int32_t kBlockPixels = 120;
constexpr int32_t kElementPixels = 10;
constexpr int32_t kLineChars = 79;

// True only while ord_PlaceTeam is running, so that code called from it can tell a placement is in
// progress.
bool g_placing = false;
OrderQueue g_pending;
OrderQueue g_active;
OrderServices g_services = ord_DefaultServices();
uint8_t g_sideComputer[2] = {};
int16_t g_clickTile = 0;
uint8_t g_clickElement = 0;

// The set-up values the orders read, with the start-up defaults when there is no record yet.
bool IsNetworkGame() {
  const GameSetup* s = game_Setup();
  return s && s->network != 0;
}
bool IsTutorial() {
  const GameSetup* s = game_Setup();
  return s && s->gameKind == kGameTutorial;
}
// With no set-up record the battle counts as started, so the deployment rule of one pending order
// per team is off.
bool BattleStarted() {
  const GameSetup* s = game_Setup();
  return !s || s->battleStarted != 0;
}
int32_t LocalSide() {
  const GameSetup* s = game_Setup();
  return s ? s->localSide : 0;
}

// The team at (side, index) of the battle's team tables; null outside them.
TeamInstance* TeamAt(int32_t side, int32_t index) {
  if (side < 0 || side > 1 || index < 0) return nullptr;
  auto& teams = g_units.teams[side];
  if (static_cast<size_t>(index) >= teams.size()) return nullptr;
  return &teams[static_cast<size_t>(index)];
}

// Looks the team up by side and index instead of using the record's pointer. The cast turns a
// negative side into a number above 1, which TeamAt rejects.
TeamInstance* OrderTeam(const OrderRecord* r) { return TeamAt(static_cast<uint8_t>(r->side), r->teamIndex); }

bool HasTeamType(const TeamInstance* t) { return t->body.teamType != -1; }

// Able to take an order: TeamStatus 0 or 1 and a team type.
bool CanTakeOrder(const TeamInstance* t) { return t && (t->status == 0 || t->status == 1) && HasTeamType(t); }

int32_t MapColumns() { return std::max<int32_t>(g_mapHeader.columns, 0); }
int32_t MapRows() { return std::max<int32_t>(g_mapHeader.rows, 0); }

// A map pixel coordinate clamped into a map of `cells` tiles along that axis.
int32_t ClampPixel(int32_t v, int32_t cells) {
  const int32_t last = cells > 0 ? cells * kTilePixels - 1 : 0;
  return std::clamp(v, 0, last);
}

// Numbers the 4 by 4 elements of a tile row by row. For x 57 and y 25 the offsets in the tile are
// 17 and 25, giving 2 * 4 + 1 = 9. The coordinates must not be negative, so callers clamp them
// first.
uint8_t ElementOf(int32_t x, int32_t y) {
  return static_cast<uint8_t>(((y % kTilePixels) / kElementPixels) * 4 + (x % kTilePixels) / kElementPixels);
}

// Shifts the remaining points down by one. The count must be at least 1, which the callers test.
void RemovePoint(OrderRecord* r) {
  for (int32_t i = 1; i < r->waypointCount; ++i) r->waypoints[i - 1] = r->waypoints[i];
  --r->waypointCount;
}

// Only a server tells its peers. Callers pass finished as 1 when the order has just passed a
// waypoint and 0 when the whole record leaves its queue.
void SendRemove(const OrderRecord* r, uint8_t finished) {
  if (g_services.isServer()) g_services.sendOrderRemove(r->side, r->teamIndex, finished);
}

// Defaults: no neighbour is there yet, so no goal is made and nothing is sent or shown.
Goal* NoMove(AiTeam*, uint8_t, uint8_t, int16_t, uint8_t, int32_t, int32_t, uint8_t) { return nullptr; }
Goal* NoMovePath(AiTeam*, int16_t, int32_t, int32_t, const OrderPoint*, int32_t) { return nullptr; }
Goal* NoDefend(AiTeam*, uint8_t, int32_t, int32_t) { return nullptr; }
Goal* NoHide(AiTeam*, int16_t, uint8_t) { return nullptr; }
Goal* NoFire(AiTeam*, uint8_t, uint8_t, uint8_t, AiTeam*, uint8_t) { return nullptr; }
Goal* NoSmoke(AiTeam*, uint8_t, uint8_t, uint8_t, uint8_t) { return nullptr; }
void NoGive(AiTeam*, Goal*) {}
void NoControl(AiTeam*, int32_t) {}
Goal* NoGoal(AiTeam*) { return nullptr; }
AiTeam* NoOwner(Goal*) { return nullptr; }
int32_t NoType(Goal*) { return -1; }
// 3 is neither the fast value 0 nor the sneak value 2, so an unknown goal reads as an ordinary
// move.
int32_t NoSpeed(Goal*) { return 3; }
// A nonzero answer means the goal does not come from a player's order, which keeps outcomes free
// of speech.
int32_t NotOrdered(Goal*) { return 1; }
int32_t NoSmokeFlag(Goal*) { return 0; }
void ToggleCeaseFire(int32_t side) { sim_ToggleCeaseFire(static_cast<uint8_t>(side)); }
bool NoWeaponInRange(TeamInstance*, int32_t) { return false; }
bool NoWeaponForKind(TeamInstance*, int32_t, int32_t*, int32_t) { return false; }
void PlaySound(int32_t type) { snd_Play(type, false); }
void DrawRoster(int32_t a, int32_t b) { ui_DrawRosterBar(a != 0, b != 0); }
OrderRecord* NoRetarget() { return nullptr; }
void NoSend(const OrderRecord*) {}
void NoUpdate(int16_t, int8_t, int32_t, int32_t, int32_t) {}
void NoRemove(int8_t, int16_t, uint8_t) {}
void NoTeamSend(TeamInstance*) {}
void NoVehicleSend(VehicleInstance*) {}
void NoFacing(TeamInstance*, int16_t, uint8_t) {}

// The goal word of a goal type.
int32_t GoalWordText(int32_t goalType) {
  switch (goalType) {
    case 1:
      return 131;
    case 2:
      return 30841;
    case 3:
      return 133;
    case 4:
      return 134;
    case 5:
      return 135;
    case 6:
      return 30842;
    case 9:
      return 30843;
    case 10:
      return 139;
    case 11:
      return 30844;
    case 12:
      return 140;
    case 13:
      return 30845;
    default:
      return 30846;
  }
}

// Writes the format text into out (kLineChars characters at most), its "%s" replaced by word and
// "%%" by "%"; other characters are copied as they stand, so a text can never read arguments.
void FormatLine(char* out, const char* format, const char* word) {
  size_t n = 0;
  bool used = false;
  auto put = [&](char c) {
    // Characters past the 79th are dropped, which leaves room for the terminator in an 80-byte
    // buffer.
    if (n < kLineChars) out[n++] = c;
  };
  for (const char* p = format; *p; ++p) {
    // Only the first "%s" takes the word. A second one, or any when word is null, is copied as it
    // stands.
    if (p[0] == '%' && p[1] == 's' && !used && word) {
      for (const char* w = word; *w; ++w) put(*w);
      used = true;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else {
      put(*p);
    }
  }
  out[n] = '\0';
}

// Kind shown for a goal of type 1, 2 (move by speed), 4 or 5 (fire or smoke).
int32_t KindOfMoveOrFire(Goal* goal, int32_t type) {
  switch (type) {
    case 1:
    case 2: {
      // Speed 0 is the fast move and 2 the sneak; other speeds count as a plain move.
      const int32_t speed = g_services.goalSpeed(goal);
      return speed == 0 ? kOrderMoveFast : speed == 2 ? kOrderSneak : kOrderMove;
    }
    case 4:
      return kOrderFire;
    case 5:
      return g_services.goalSmokeFlag(goal) ? kOrderSmoke : kOrderFire;
    default:
      return -1;
  }
}

void ClearQueue(OrderQueue& q) {
  while (OrderRecord* r = q.head) {
    ord_Unlink(&q, r);
    ord_Free(r);
  }
}

}  // namespace

OrderServices ord_DefaultServices() {
  OrderServices s{};
  s.newMove = NoMove;
  s.newMovePath = NoMovePath;
  s.newDefend = NoDefend;
  s.newHide = NoHide;
  s.newFire = NoFire;
  s.newSmoke = NoSmoke;
  s.giveGoal = NoGive;
  s.setTeamControl = NoControl;
  s.setDefaultControl = NoControl;
  s.currentGoal = NoGoal;
  s.waypointGoals = NoGoal;
  s.goalOwner = NoOwner;
  s.goalType = NoType;
  s.goalSpeed = NoSpeed;
  s.goalIsOrdered = NotOrdered;
  s.goalSmokeFlag = NoSmokeFlag;
  s.toggleCeaseFire = ToggleCeaseFire;
  s.hasWeaponInRange = NoWeaponInRange;
  s.weaponForFireKind = NoWeaponForKind;
  s.lessonAllowsOrder = tut_CheckOrder;
  s.lessonOrderDone = tut_OnOrderDone;
  s.playSound = PlaySound;
  s.playSideAt = snd_PlaySideAt;
  s.postTeamMessage = log_PostTeamMessage;
  s.drawRosterBar = DrawRoster;
  s.placeTeam = ord_PlaceTeam;
  s.retargetedOrder = NoRetarget;
  s.isServer = net_IsServer;
  s.isClient = net_IsClient;
  s.sendOrder = NoSend;
  s.clientSendOrder = NoSend;
  s.sendOrderUpdate = NoUpdate;
  s.sendOrderRemove = NoRemove;
  s.sendTeamDelta = NoTeamSend;
  s.sendVehicleState = NoVehicleSend;
  s.sendTeamFacing = NoFacing;
  s.clientUpdateTeamCell = NoTeamSend;
  return s;
}

OrderServices& ord_Services() { return g_services; }

// ---- Queues and records ----

void ord_CreateQueues() {
  ClearQueue(g_pending);
  ClearQueue(g_active);
}
void ord_ClearQueues() {
  ClearQueue(g_pending);
  ClearQueue(g_active);
}
void ord_FreeQueues() { ord_ClearQueues(); }

OrderQueue* ord_PendingQueue() { return &g_pending; }
OrderQueue* ord_ActiveQueue() { return &g_active; }
OrderRecord* ord_FirstActive() { return g_active.head; }
OrderRecord* ord_FirstPending() { return g_pending.head; }

OrderRecord* ord_New() { return new OrderRecord; }
void ord_Init(OrderRecord* record) { *record = OrderRecord{}; }
void ord_Free(OrderRecord* record) { delete record; }

// The queue takes over the record. Its links are overwritten, so it must not be in another queue
// at that moment.
void ord_Append(OrderQueue* queue, OrderRecord* record) {
  record->next = nullptr;
  record->prev = queue->tail;
  if (queue->tail)
    queue->tail->next = record;
  else
    queue->head = record;
  queue->tail = record;
  ++queue->count;
}

void ord_Unlink(OrderQueue* queue, OrderRecord* record) {
  // Search first: unlinking a record that is not in this queue would move head or tail and spoil
  // the count. Such a call does nothing.
  bool member = false;
  for (OrderRecord* r = queue->head; r; r = r->next) {
    if (r == record) {
      member = true;
      break;
    }
  }
  if (!member) return;
  if (record->prev)
    record->prev->next = record->next;
  else
    queue->head = record->next;
  if (record->next)
    record->next->prev = record->prev;
  else
    queue->tail = record->prev;
  // Cleared links let the record be appended elsewhere. Freeing it is left to the caller.
  record->next = record->prev = nullptr;
  --queue->count;
}

// ---- Fields ----

void ord_SetType(OrderRecord* record, int32_t type) { record->type = type; }
void ord_SetMarker(OrderRecord* record, int16_t character) { record->marker = character; }
void ord_SetParam(OrderRecord* record, int32_t value) { record->moveParam = value; }
void ord_SetSpeed(OrderRecord* record, int32_t speed) { record->speed = speed; }

void ord_SetTeam(OrderRecord* record, TeamInstance* team) {
  record->team = team;
  // A null team clears the pointer but leaves the index, side and class as they were.
  if (!team) return;
  record->teamIndex = team->index;
  record->side = static_cast<int8_t>(team->side);
  record->pathTeam = team;
  record->teamClass = team->teamClass;
}

void ord_SetTargetTeam(OrderRecord* record, TeamInstance* team) {
  record->targetTeam = team;
  if (!team) return;
  record->targetTeamIndex = team->index;
  record->targetTeamSide = static_cast<int8_t>(team->side);
}

void ord_SetTarget(OrderRecord* record, int32_t x, int32_t y) {
  // Position of a tile within its block of 3 by 3: 0 is the top middle, the numbers run clockwise
  // to 7 at the top left, and 255 is the centre.
  static constexpr uint8_t kPlace[3][3] = {{7, 0, 1}, {6, 255, 2}, {5, 4, 3}};
  const int32_t w = MapColumns();
  const int32_t h = MapRows();
  record->targetX = x;
  record->targetY = y;
  // The goal makers take block, place and element as bytes, so they come from the point inside the map.
  const int32_t cx = ClampPixel(x, w);
  const int32_t cy = ClampPixel(y, h);
  int32_t column = cx / kBlockPixels;
  // Columns left over when the width is not a multiple of 3 belong to the last whole block. On a
  // map 8 tiles wide, x 300 gives column 2, which is pulled back to 1. Maps narrower than 3 tiles
  // would reach -1, hence the lower limit below.
  if (column >= w / 3) --column;
  int32_t row = cy / kBlockPixels;
  if (row >= h / 3) --row;
  record->blockColumn = std::max(column, 0);
  record->blockRow = std::max(row, 0);
  const int32_t tileColumn = cx / kTilePixels;
  const int32_t tileRow = cy / kTilePixels;
  // On a map of 9 by 9 tiles, the point (250, 130) lies in block column 2, row 1, and in tile
  // column 6, row 3; both tile remainders are 0, so the place is 7 and the element is 5.
  record->blockPlace = kPlace[tileRow % 3][tileColumn % 3];
  record->element = ElementOf(cx, cy);
}

// ---- Searches ----

OrderRecord* ord_FindByTeam(OrderQueue* queue, int32_t side, int32_t index) {
  for (OrderRecord* r = queue->head; r; r = r->next)
    if (r->side == side && r->teamIndex == index) return r;
  return nullptr;
}

void ord_FindAndRemove(OrderQueue* queue, int32_t side, int32_t index) {
  if (OrderRecord* r = ord_FindByTeam(queue, side, index)) {
    ord_Unlink(queue, r);
    ord_Free(r);
  }
}

AiTeam* ord_TeamAi(const TeamInstance* team) { return team ? team->ai : nullptr; }

// Records do not store their goal. The search asks each record's team whether the goal is its
// current one or its first waypoint goal, so it finds nothing once the AI has let go of the goal.
OrderRecord* ord_FindByGoal(OrderQueue* queue, Goal* goal) {
  if (!goal) return nullptr;
  for (OrderRecord* r = queue->head; r; r = r->next) {
    AiTeam* ai = ord_TeamAi(r->team);
    if (!ai) continue;
    if (g_services.currentGoal(ai) == goal || g_services.waypointGoals(ai) == goal) return r;
  }
  return nullptr;
}

int32_t ord_PendingKind(const TeamInstance* team) {
  if (!team) return -1;
  for (OrderRecord* r = g_pending.head; r; r = r->next)
    if (r->team == team) return r->kind;
  return -1;
}

void ord_ClearPendingForTeam(const TeamInstance* team) {
  if (!team) return;
  for (OrderRecord* r = g_pending.head; r; r = r->next) {
    if (r->team != team) continue;
    // Only the team's first pending record is looked at, and kinds outside this range stay. The
    // return below also keeps the loop from reading a freed record.
    if (r->kind >= kOrderMove && r->kind <= kOrderSmoke) {
      ord_Unlink(&g_pending, r);
      ord_Free(r);
    }
    return;
  }
}

// Turns a goal back into the order kind it would be shown as, or -1 when there is none. A goal of
// type 6 is judged by its first waypoint goal, so a path whose first leg has speed 2 is shown as a
// sneak.
int32_t ord_GoalToOrderKind(Goal* goal) {
  if (!goal) return -1;
  const int32_t type = g_services.goalType(goal);
  switch (type) {
    case 2:
    case 4:
    case 5:
      return KindOfMoveOrFire(goal, type);
    case 6: {
      Goal* first = g_services.waypointGoals(g_services.goalOwner(goal));
      if (!first) return -1;
      const int32_t firstType = g_services.goalType(first);
      return firstType == 1 || firstType == 4 || firstType == 5 ? KindOfMoveOrFire(first, firstType) : -1;
    }
    case 9:
      return kOrderDefend;
    case 11:
      return kOrderHide;
    case 12:
      return kOrderFire;
    default:
      return -1;
  }
}

// ---- The order's life ----

bool ord_Submit(OrderRecord* record) {
  if (IsTutorial() && !g_services.lessonAllowsOrder(record)) {
    ord_Free(record);
    return false;
  }
  // A cease-fire concerns a whole side and names no team, so it skips the team check.
  if (record->kind != kOrderCeaseFire && !CanTakeOrder(OrderTeam(record))) {
    ord_Free(record);
    return false;
  }
  // During deployment a team keeps one pending order: the new one replaces it.
  if (!BattleStarted() && record->team) {
    for (OrderRecord* r = g_pending.head; r; r = r->next) {
      if (r->team == record->team) {
        ord_Unlink(&g_pending, r);
        ord_Free(r);
        break;
      }
    }
  }
  ord_Append(&g_pending, record);
  if (g_services.isServer()) g_services.sendOrder(record);
  if (record->team) battleui::NoteTeamEvent("order " + std::to_string(record->kind) + " given by", record->team);
  return true;
}

void ord_QueueCeaseFire() {
  OrderRecord* r = ord_New();
  r->kind = kOrderCeaseFire;
  r->side = static_cast<int8_t>(LocalSide());
  ord_Submit(r);
}

// Records are unlinked before they are handled, so each is in no queue when it is freed or passed
// on, and head can simply be read again.
void ord_DispatchPending() {
  const bool client = g_services.isClient();
  while (OrderRecord* r = g_pending.head) {
    ord_Unlink(&g_pending, r);
    if (client) {
      // The client only forwards its orders and frees its copy; it makes no goal from them here.
      g_services.clientSendOrder(r);
      ord_Free(r);
    } else if (r->kind == kOrderCeaseFire) {
      g_services.toggleCeaseFire(static_cast<uint8_t>(r->side));
      // A cease-fire is done once toggled, so it does not enter the active queue.
      ord_Free(r);
    } else if (CanTakeOrder(OrderTeam(r))) {
      // The team is checked again because its status may have changed since the order was
      // submitted.
      ord_Execute(r);
    } else {
      ord_Free(r);
    }
  }
}

// Owns the record from here on: it ends up in the active queue or is freed. This test is stricter
// than the one at submission, since a team of status 1 passes there but its order is dropped here.
void ord_Execute(OrderRecord* record) {
  TeamInstance* team = OrderTeam(record);
  AiTeam* ai = ord_TeamAi(team);
  if (!team || team->status != 0 || !HasTeamType(team) || !ai) {
    ord_Free(record);
    return;
  }
  const auto column = static_cast<uint8_t>(record->blockColumn);
  const auto row = static_cast<uint8_t>(record->blockRow);
  Goal* goal = nullptr;
  switch (record->type) {
    case kOrderTypeMove:
      // No waypoints means a move to the target block; 1 up to kOrderWaypoints means a path. Any
      // other count leaves goal null, and the order is discarded below.
      if (record->waypointCount == 0)
        goal = g_services.newMove(ai, column, row, record->moveStyle, record->blockPlace, record->moveParam,
                                  record->speed, record->element);
      else if (record->waypointCount > 0 && record->waypointCount <= kOrderWaypoints)
        goal = g_services.newMovePath(ai, record->moveStyle, record->moveParam, record->speed, record->waypoints,
                                      record->waypointCount);
      break;
    case kOrderTypeDefend:
      goal = g_services.newDefend(ai, record->facing, 1, 1);
      break;
    case kOrderTypeHide:
      goal = g_services.newHide(ai, record->hideValue, record->facing);
      break;
    case kOrderTypeFire: {
      record->waypointCount = 0;
      const TeamInstance* target = record->targetTeam;
      // A target team that is no longer at status 0 is left out, so the goal is made with the
      // target cell alone.
      AiTeam* targetAi = target && target->status == 0 && HasTeamType(target) ? target->ai : nullptr;
      goal = g_services.newFire(ai, column, row, record->blockPlace, targetAi, record->element);
      break;
    }
    case kOrderTypeSmoke:
      goal = g_services.newSmoke(ai, column, row, record->blockPlace, record->element);
      break;
    default:
      break;
  }
  if (!goal) {
    ord_Free(record);
    return;
  }
  g_services.setTeamControl(ai, 1);
  // The record is not in the active queue yet, so an outcome reported during this call cannot be
  // matched to the new order.
  g_services.giveGoal(ai, goal);
  battleui::NoteTeamEvent("order " + std::to_string(record->kind) + " taken by", team);
  // In a network game the confirmation sound is played only for the local side's orders.
  if (!IsNetworkGame() || static_cast<uint8_t>(record->side) == LocalSide()) g_services.playSound(77);
  ord_Append(&g_active, record);
  g_services.drawRosterBar(0, 0);
}

void ord_ReportOutcome(Goal* goal, int32_t code) {
  OrderRecord* order = ord_FindByGoal(&g_active, goal);
  // The team AI takes an ended goal off its team before it reports the end: the goal of a player's
  // order is then no longer the team's current goal, and its order is the team's active one.
  if (!order && goal && code != kOutcomeSuperseded && g_services.goalIsOrdered(goal) == 0)
    if (const TeamInstance* team = ai_TeamInstanceOf(g_services.goalOwner(goal)))
      order = ord_FindByTeam(&g_active, team->side, team->index);
  if (!order) return;
  // Passing a waypoint does not end the order: it loses that point and stays active.
  if (code == kOutcomeWaypointReached) {
    ord_DropWaypoint(order);
    SendRemove(order, 1);
    return;
  }
  // The report, the remove message and the lesson all read the record or its goal, so freeing
  // comes last. A superseded order does not count as done for the lesson.
  ord_OutcomeForTeam(order, goal, code);
  SendRemove(order, 0);
  ord_Unlink(&g_active, order);
  if (IsTutorial() && code != kOutcomeSuperseded) g_services.lessonOrderDone(order);
  ord_Free(order);
}

void ord_OutcomeForTeam(OrderRecord*, Goal* goal, int32_t code) {
  TeamInstance* team = ai_TeamInstanceOf(g_services.goalOwner(goal));
  if (!team) return;
  // 0 marks the goal of a player's order, despite the service's name; other values silence the
  // speech.
  const int32_t quiet = g_services.goalIsOrdered(goal);
  // An order replaced by a newer one ends without a message.
  if (code == kOutcomeSuperseded && quiet == 0) return;
  const int32_t goalType = g_services.goalType(goal);
  const bool local = team->side == LocalSide();
  // The result goes to whoever plays the side: a server sends it with the team's and vehicle's
  // state for the other side, while the local side gets its message here. Another side's outcome
  // without a server is not reported.
  if (g_services.isServer() && !local) {
    g_services.sendOrderUpdate(team->index, static_cast<int8_t>(team->side), goalType, code, quiet);
    g_services.sendTeamDelta(team);
    if (VehicleInstance* v = team_VehicleOf(*team)) g_services.sendVehicleState(v);
  }
  if (local) ord_PostOutcomeMessage(team->index, static_cast<int8_t>(team->side), goalType, code, quiet);
}

// Chooses a text, a colour class and sometimes a spoken line from the outcome code. Codes 0..6 and
// 8..11 map to text code + 256, so code 10 uses text 266.
void ord_PostOutcomeMessage(int16_t teamIndex, int8_t side, int32_t goalType, int32_t code, int32_t quiet) {
  TeamInstance* team = TeamAt(static_cast<uint8_t>(side), teamIndex);
  if (!team) return;
  int32_t text = -1;
  int32_t colour = 3;
  if (code >= 0 && code <= 6)
    text = code + 256;
  else if (code == 7)
    text = 30995;
  else if (code >= 8 && code <= 11)
    text = code + 256;
  else if (code == 12)
    text = 30996, colour = 0;
  else if (code == 18)
    text = 30998, colour = 1;
  else if (code == 19) {
    colour = 1;
    // Code 19 is split by the team's weapons: 31001 when none is in range, 30999 when one is found
    // for fire kind 2, and 31000 otherwise.
    if (!g_services.hasWeaponInRange(team, -1))
      text = 31001;
    else
      text = g_services.weaponForFireKind(team, 2, nullptr, -1) ? 30999 : 31000;
  } else if (code == 20)
    text = 30997, colour = 2;
  else if (code == 21)
    text = 19404;
  if (text < 0) return;  // codes 13..17 and above 21: no line and no speech

  char line[kLineChars + 1];
  // Only the texts of codes 0..7 have the goal word put in.
  FormatLine(line, res_GetString(text), code <= 7 ? res_GetString(GoalWordText(goalType)) : nullptr);

  if (quiet == 0) {
    const bool crewInside = team_HasVehicleClass(team->teamClass);
    // A team with a vehicle class and a vehicle speaks with sound 46, others with 43. For goal
    // type 4 and code 20, a team without a vehicle posts text 30997 in colour 2 and plays 43.
    const int32_t crew = crewInside && team->body.vehicle != 255 ? 46 : 43;
    int32_t sound = -1;
    if (goalType == 1 || goalType == 2)
      sound = code == 0 ? 37 : code == 10 ? 53 : code == 21 ? 70 : -1;
    else if (goalType == 4)
      sound = code == 0 || code == 20 ? crew : -1;
    else if (goalType == 5 || goalType == 12 || goalType == 13)
      sound = code == 20 ? crew : -1;
    int32_t x = 0, y = 0;
    // Speech needs a position on the map. If the cell is not usable the sound is skipped, but the
    // line below is still posted.
    if (sound >= 0 && ord_CellToPixel(team->tile, team->element, &x, &y))
      g_services.playSideAt(sound, static_cast<uint8_t>(side), x, y);
  }
  g_services.postTeamMessage(team, line, colour);
}

void ord_DropWaypoint(OrderRecord* record) {
  if (record->waypointCount <= 0) return;  // a peer may name an order with no points left
  RemovePoint(record);
  if (!record->waypointGrabbed) return;
  // The points have moved down by one, so a drag of point 2 has to continue on point 1.
  if (record->grabbedWaypoint > 0) --record->grabbedWaypoint;
  // The copy being re-targeted loses the same first point; its grabbed index stays at 0 at least.
  OrderRecord* copy = g_services.retargetedOrder();
  if (copy && copy != record && copy->waypointCount > 0) {
    RemovePoint(copy);
    if (copy->grabbedWaypoint > 0) --copy->grabbedWaypoint;
  }
}

// Runs only off the client and while the game's result code is 1. An order is stale when its team
// is missing or not at status 0, or when its target team has reached status 4.
void ord_DropStaleOrders() {
  if (g_services.isClient()) return;
  const GameRecord* game = game_Current();
  if (!game || game->resultCode != 1) return;
  for (OrderQueue* q : {&g_active, &g_pending}) {
    OrderRecord* r = q->head;
    while (r) {
      // Read the next record first, since this one may be freed below.
      OrderRecord* next = r->next;
      // Cease-fire orders have no team and would otherwise always count as stale.
      if (r->kind != kOrderCeaseFire) {
        const TeamInstance* team = OrderTeam(r);
        const bool stale = !team || team->status != 0 || (r->targetTeam && r->targetTeam->status == 4);
        if (stale) {
          SendRemove(r, 0);
          ord_Unlink(q, r);
          ord_Free(r);
        }
      }
      r = next;
    }
  }
}

// ---- Deployment and side control ----

void ord_PlaceTeam(TeamInstance* team, int16_t tile, uint8_t element) {
  if (!team) return;
  g_placing = true;
  // Pose, animations and the pending order are touched only if the team was really placed; a
  // refused cell leaves them alone.
  if (team_DeployAt(*team, tile, element, 1) == 1) {
    const bool hasVehicle = team->body.vehicle != 255;
    if (hasVehicle && team_HasCrewedClass(team->teamClass)) ui_Services().updateVehiclePose(team);
    // Animations are picked again unless the team has both a vehicle class and a vehicle; 255
    // means no vehicle.
    if (!(hasVehicle && team_HasVehicleClass(team->teamClass))) spr_RepickTeamAnimations(team);
    // Drops the order the team was given before it was moved, if it is a move, fire or similar
    // kind.
    ord_ClearPendingForTeam(team);
  }
  g_placing = false;
}

bool ord_DragOrPlacementInProgress() { return g_placing; }

void ord_GoalTypeText(int32_t goalType, char* out, size_t size) {
  if (out && size) std::snprintf(out, size, "%s", res_GetString(GoalWordText(goalType)));
}

// Placing a team may turn it, so its facing is saved and put back. The team must not be null.
void ord_PlaceTeamKeepFacing(TeamInstance* team, int16_t tile, uint8_t element) {
  const uint8_t facing = team->facing;
  g_services.placeTeam(team, tile, element);
  team->facing = facing;
}

// A single game or a server really places the team. A client only writes the new cell into the
// team and reports it. In a network game both then send the facing message.
void ord_DeployMove(TeamInstance* team, int16_t tile, uint8_t element) {
  if (!team) return;
  const bool network = IsNetworkGame();
  if (!network || g_services.isServer()) ord_PlaceTeamKeepFacing(team, tile, element);
  if (!network) return;
  if (g_services.isClient()) {
    team->tile = tile;
    team->element = element;
    g_services.clientUpdateTeamCell(team);
  }
  g_services.sendTeamFacing(team, tile, element);
}

// Control 2 stands for a player and 0 for the computer. A network game has a player on both sides;
// otherwise the side that is not local goes to the computer.
void ord_AssignSideControl() {
  if (IsNetworkGame())
    ord_SetSideControl(2, 2);
  else if (LocalSide() == 0)
    ord_SetSideControl(2, 0);
  else
    ord_SetSideControl(0, 2);
}

// Teams without an AI are skipped, so this has to run after the AIs exist. It also resets the
// control value of 1 that ord_Execute gives a team with an order.
void ord_SetSideControl(int32_t side0Control, int32_t side1Control) {
  const int32_t control[2] = {side0Control, side1Control};
  for (int side = 0; side < 2; ++side) {
    const bool player = control[side] == 2;
    for (TeamInstance& team : g_units.teams[side]) {
      if (!team.ai) continue;
      g_services.setTeamControl(team.ai, player ? 2 : 0);
      g_services.setDefaultControl(team.ai, player ? 1 : 0);
    }
    g_sideComputer[side] = control[side] == 0 ? 1 : 0;
  }
}

uint8_t ord_SideComputerCommanded(int32_t side) { return side == 0 || side == 1 ? g_sideComputer[side] : 0; }

// ---- Cells and the last clicked cell ----

bool ord_CellToPixel(int16_t tile, uint8_t element, int32_t* x, int32_t* y) {
  if (MapColumns() <= 0 || tile < 0 || element > 15) return false;
  map_PositionToPixel(tile, static_cast<int8_t>(element), x, y);
  return true;
}

void ord_SetClickCell(int32_t x, int32_t y) {
  const int32_t w = MapColumns();
  const int32_t cx = ClampPixel(x, w);
  const int32_t cy = ClampPixel(y, MapRows());
  // Tiles are numbered row by row. On a map 50 tiles wide, the point (130, 90) is row 2, column 3,
  // so the tile is 103 and the element 5. Points off the map are moved to its nearest edge first.
  g_clickTile = static_cast<int16_t>((cy / kTilePixels) * w + cx / kTilePixels);
  g_clickElement = ElementOf(cx, cy);
}
int16_t ord_GetClickTile() { return g_clickTile; }
uint8_t ord_GetClickElement() { return g_clickElement; }
