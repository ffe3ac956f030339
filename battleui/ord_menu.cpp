// The order menu, the order hot keys, the shortcuts on teams and order markers, and the
// completions that fill, submit and copy the targeted order.
#include "gen/ids.h"
#include "battleui/ord_menu.h"

#include "Tools/qd.h"
#include "battleui/ord.h"
#include "battleui/ord_target.h"
#include "battleui/sel.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/res.h"

using namespace battleui;

namespace {

// Menu picks, hot keys and presses on teams or markers build a fresh order record and hand it to
// targeting together with a completion, or to the facing picker. When targeting ends, the
// completion fetches the record and either frees it, if it was not confirmed, or fills in the
// target and submits it. After a successful submit the order is copied to the rest of the
// selection; after a failed one the record is gone and must not be touched. The shared targeting
// state also carries the flag that lets a move turn into fire and back.
constexpr int32_t kOrderLineColour = 56;

OrderMenu g_orderMenu;
uint32_t g_lastMarkerPress = 0;
// Keeps the initial 0 of g_lastMarkerPress from counting as a press, which could turn a first
// press soon after the clock's start into a double click.
bool g_markerPressed = false;

UiServices& S() { return ui_Services(); }

// The entry is not range checked, so callers pass 0 to kOrderMenuEntries - 1. The state is kept
// even when no gadget exists.
void EnableEntry(int32_t entry, bool on) {
  g_orderMenu.enabled[entry] = on;
  if (g_orderMenu.gadget) gdg_EnableMenuItem(g_orderMenu.gadget, entry, on);
}

// Type and marker of each order kind (Fire's marker depends on the team, below).
struct KindLook {
  int32_t type;
  int16_t marker;
};
// Indexed by order kind, so the rows have to stay in the order of the kind constants.
constexpr KindLook kKindLooks[kOrderMenuEntries] = {
    {kOrderTypeMove, kMarkerMove},       {kOrderTypeMove, kMarkerMoveFast}, {kOrderTypeMove, kMarkerSneak},
    {kOrderTypeFire, kMarkerFirePlace},  {kOrderTypeSmoke, kMarkerSmoke},   {kOrderTypeDefend, kMarkerDefendHide},
    {kOrderTypeHide, kMarkerDefendHide},
};

// A new order of a kind (0..6) for the team, with the kind's type and marker.
OrderRecord* NewOrder(TeamInstance* team, int32_t kind) {
  OrderRecord* o = ord_New();
  // A kind outside the table takes Hide's type and marker, while the record's kind field still
  // receives the value passed in.
  const KindLook& look = kKindLooks[kind >= 0 && kind < kOrderMenuEntries ? kind : int32_t{kOrderHide}];
  ord_SetType(o, look.type);
  // Fire has two place markers. The choice rests on ord_CanFire, the same test that later picks
  // the line kind and decides whether a team can be targeted.
  ord_SetMarker(o, kind == kOrderFire && ord_CanFire(team) ? int16_t{kMarkerFirePlaceKind2} : look.marker);
  ord_SetTeam(o, team);
  o->kind = kind;
  return o;
}

// A Move order as built by the menu, the press on a team and the hot key: moveParam 3, speed 1.
OrderRecord* NewMove(TeamInstance* team) {
  OrderRecord* o = NewOrder(team, kOrderMove);
  ord_SetParam(o, 3);
  ord_SetSpeed(o, kSpeedMove);
  return o;
}

// Move, Move Fast and Sneak need a vehicle that can drive; Fire ammunition; Smoke a weapon in range.
bool VehicleCannotDrive(TeamInstance* team, int32_t from, int32_t which) {
  // A team outside the vehicle class always gives false, so its move entries stay available. A
  // vehicle fails when it is immobilised or its movement value is zero or less.
  return VehicleClass(team, from) && (S().vehicleImmobilised(team) || S().vehicleMovement(team, which) <= 0);
}

// Tiles are 40 map pixels square and numbered row by row: with 50 columns, x 130 and y 90 give row
// 2, column 3 and tile 103.
int32_t TargetTile(int32_t x, int32_t y) { return (y / 40) * MapColumns() + x / 40; }

// A count of one in the current group is already enough.
bool IsMultiSelection() {
  const SelectionGroups* groups = sel_Groups();
  return groups && groups->current && groups->current->count > 0;
}

// The completion's submit and copy for a fire, smoke or facing order.
void SubmitAndCopy(OrderRecord* order, TeamInstance* team, bool exitAllowed = false) {
  // A false result means the record has been freed, so nothing below may run.
  if (!ord_Submit(order)) return;
  if (IsClient()) S().playSound(kSoundOrderGiven);
  sel_CopyOrderToSelection(team, order, exitAllowed);
}

// A team may leave the map at the target: the player is told, and the copies may leave too.
bool RoutWarning(OrderRecord* order) {
  TeamInstance* team = order->team;
  // Reads the target point from the targeting state rather than from the order, so it has to run
  // while that point is still the current one.
  if (!team || !S().canRoutOffMapAt(team, static_cast<int16_t>(TargetTile(ord_TargetX(), ord_TargetY())))) return false;
  S().postTeamMessage(team, res_GetString(kTextRout), 3);
  return true;
}

// Move Fast and Sneak: the speed comes with the target; the warning is given before the submit.
void CompleteFastOrSneak(bool confirmed, int32_t speed) {
  OrderRecord* order = ord_TargetOrder();
  if (!order) return;
  if (!confirmed) {
    // The record has not entered a queue yet, so it is freed here directly.
    ord_Free(order);
    return;
  }
  ord_SetTarget(order, ord_TargetX(), ord_TargetY());
  ord_SetParam(order, 3);
  ord_SetSpeed(order, speed);
  // RoutWarning reads the record, so it needs one that is still alive; a failed submit would have
  // freed it.
  const bool copy = RoutWarning(order);
  SubmitAndCopy(order, order->team, copy);
}

// Only Move gets its parameter and speed here, through NewMove; the other two receive theirs in
// CompleteFastOrSneak. Any kind besides Move and Move Fast is started as a Sneak.
void StartMoveKind(TeamInstance* team, int32_t kind, int32_t finishOnRelease, bool zoomed) {
  switch (kind) {
    case kOrderMove:
      ord_StartTarget(NewMove(team), finishOnRelease, zoomed, kLineMove, ord_OnMoveTarget);
      break;
    case kOrderMoveFast:
      ord_StartTarget(NewOrder(team, kind), finishOnRelease, zoomed, kLineMoveFast, ord_OnMoveFastTarget);
      break;
    default:
      ord_StartTarget(NewOrder(team, kind), finishOnRelease, zoomed, kLineSneak, ord_OnSneakTarget);
      break;
  }
}

// Facing is begun and confirmed in one step, so the player does not pick a direction.
void GiveFacingOrderNow(TeamInstance* team, int32_t kind) {
  ord_BeginFacing(team, NewOrder(team, kind), false);
  ord_EndFacing(true, nullptr);
}

}  // namespace

bool ord_HasVehicleOfClass(const TeamInstance* team, int32_t from) { return VehicleClass(team, from); }

// ---- The menu ----

void ord_CreateOrderMenu() {
  // Releases an earlier menu first, so creating the menu again does not leak the old one.
  ord_FreeOrderMenu();
  Rect r{};
  gdg_GetImageRect(kOrderMenuImageSet, &r);
  g_orderMenu.gadget = new Gadget(kGadgetMenuAtClick, r, kOrderMenuImageSet, nullptr);
  // The menu's surface is sized by its entry images; without them (no interface graphics) the menu
  // keeps its entries and their states but has nothing to draw.
  Rect item{};
  gdg_GetImageRect(kOrderMenuItemSet, &item);
  if (item.right > 0 && item.bottom > 0) gdg_SetupMenu(g_orderMenu.gadget, kOrderMenuItemSet, kOrderMenuEntries, 0, 0);
  gdg_SetMenuSelection(g_orderMenu.gadget, 0);
  for (int32_t i = 0; i < kOrderMenuEntries; ++i) g_orderMenu.enabled[i] = true;
  g_markerPressed = false;  // a new battle has no earlier marker press
}

// The surface belongs to the menu state and the state to the gadget, so they are released from the
// inside out. The gadget's pointer is cleared before the gadget is deleted, so its teardown cannot
// reach the freed state. Calling this with no menu does nothing.
void ord_FreeOrderMenu() {
  if (!g_orderMenu.gadget) return;
  auto* m = static_cast<PopUpMenuState*>(g_orderMenu.gadget->kindData);
  if (m) {
    if (m->surface) qd_DisposePort(m->surface);
    delete m;
  }
  g_orderMenu.gadget->kindData = nullptr;
  delete g_orderMenu.gadget;
  g_orderMenu.gadget = nullptr;
}

Gadget* ord_OrderMenu() { return g_orderMenu.gadget; }
bool ord_MenuEntryEnabled(int32_t entry) {
  return entry >= 0 && entry < kOrderMenuEntries && g_orderMenu.enabled[entry];
}

void ord_OnTeamPress(TeamInstance* team, int32_t unit, int32_t x, int32_t y) {
  // A client accepts a team without an AI; elsewhere an order needs one to act on it.
  if (!team || !IsOwn(team) || team->status != kTeamActive || (!team->ai && !IsClient())) return;
  TargetingState& t = ord_Targeting();
  // With this flag set, a running battle starts targeting at once and deployment starts a drag.
  // Without it, or in a running tutorial, the order menu opens.
  const bool left = t.menuByHold != 0;
  if (left && BattleStarted() && !IsTutorial()) {
    if (!HasTeamType(team)) return;
    // A vehicle or gun that cannot move is given Fire straight away. The automatic switch is then
    // turned off, because it would offer a move the team cannot make.
    if (VehicleOrGunTeam(team) && (S().vehicleImmobilised(team) || S().vehicleMovement(team, 0) == 0)) {
      ord_HotFire(team, 0, false);
      t.autoMoveOrFire = 0;
    } else {
      ord_StartTarget(NewMove(team), 0, false, kLineMove, ord_OnMoveTarget);
      // Lets ord_DrawTargetLine turn this move into fire when the cursor reaches an enemy, and
      // back again when it leaves.
      t.autoMoveOrFire = 1;
    }
    return;
  }
  if (left && !BattleStarted()) {
    if (S().zoomedShown())
      ord_BeginDeployDragZoomed(team, x, y, nullptr);
    else
      ord_BeginDeployDrag(team, unit, x, y, nullptr);
    return;
  }
  ord_SetMenuEntries(team);
  ord_BeginOrderMenu(team, x, y, 0, ord_OnOrderMenuPick);
}

// A multiple selection takes its entries from what sel_AllowedOrders reports for it; otherwise the
// single team is tested.
void ord_SetMenuEntries(TeamInstance* team) {
  if (IsMultiSelection()) {
    uint8_t allowed[kOrderMenuEntries] = {};
    sel_AllowedOrders(allowed);
    for (int32_t i = 0; i < kOrderMenuEntries; ++i) EnableEntry(i, allowed[i] != 0);
  } else if (team) {
    const bool client = IsClient();
    // A client enables the move, fire and smoke entries without asking the simulation.
    const bool drives = client || !VehicleCannotDrive(team, 13, 1);
    for (int32_t i = kOrderMove; i <= kOrderSneak; ++i) EnableEntry(i, drives);
    EnableEntry(kOrderFire, client || S().hasAmmunition(team));
    EnableEntry(kOrderSmoke, client || S().hasWeaponInRange(team, -1));
  }
  // Runs last, so the lesson can change whatever the rules above have set.
  if (IsTutorial()) S().lessonEnableOrderMenu(team);
}

void ord_OnOrderMenuPick(bool confirmed) {
  if (!confirmed) return;
  TeamInstance* team = ord_CurrentTeam();
  // Checked again at the pick, since the team may have lost the ability to act while the menu was
  // open.
  if (!CanAct(team)) return;
  const bool zoomed = S().zoomedShown();
  const int32_t choice = ord_MenuChoice();
  NoteTeamEvent("order menu entry " + std::to_string(choice) + " for", team);
  switch (choice) {
    case kOrderMove:
    case kOrderMoveFast:
    case kOrderSneak:
      StartMoveKind(team, choice, 0, zoomed);
      break;
    case kOrderFire:
      ord_StartTargetAuto(NewOrder(team, kOrderFire), 0, zoomed, ord_OnFireTarget);
      break;
    case kOrderSmoke:
      ord_StartTargetAuto(NewOrder(team, kOrderSmoke), 0, zoomed, ord_OnSmokeTarget);
      break;
    case kOrderDefend:
    case kOrderHide:
      GiveFacingOrderNow(team, choice);
      break;
    default:
      break;
  }
  // Set after targeting has begun, so an order picked by name keeps its kind when the cursor
  // crosses an enemy.
  ord_Targeting().autoMoveOrFire = 0;
}

// ---- Hot keys ----

void ord_OrderHotKey(int32_t, TeamInstance* team, int32_t key) {
  // The key is matched to an order kind, the team is checked, and only then is the current
  // targeting replaced. A key that is refused therefore leaves the running order as it was.
  if (!team || S().bannerShown()) return;
  TargetingState& t = ord_Targeting();
  const int32_t mode = ord_TargetingMode();
  // The order now being aimed, or the one in the facing picker. It is compared below so that
  // pressing the key of the same kind again does not start over.
  const OrderRecord* working = nullptr;
  if (mode == kTmTarget || mode == kTmTargetZoomed)
    working = t.order;
  else if (mode == kTmFacing && t.picker)
    working = t.picker->order;
  const char* keys = in_KeyPairs();
  int32_t kind = -1;
  // Each kind owns two neighbouring characters, so kind 3 matches positions 6 and 7. Key 0 never
  // matches, and the first matching kind wins.
  for (int32_t k = 0; k < kOrderMenuEntries && kind < 0; ++k)
    if (key != 0 && (key == keys[2 * k] || key == keys[2 * k + 1])) kind = k;
  if (kind < 0) return;
  const bool zoomed = S().zoomedShown();
  const bool sameKind = working && working->kind == kind;
  // Kinds up to Smoke need a target point; the remaining two are facing orders and are handled at
  // the end.
  if (kind <= kOrderSmoke) {
    if (sameKind) return;
    if (kind <= kOrderSneak) {
      if (VehicleTeam(team) && S().vehicleImmobilised(team)) return;
      if (VehicleOrGunTeam(team) && S().vehicleMovement(team, 0) <= 0) return;
    } else if (kind == kOrderFire) {
      if (!S().hasAmmunition(team)) return;
    } else {
      if (!S().hasWeaponInRange(team, -1)) return;
      S().playSound(kSoundDrag);
    }
    int32_t finishOnRelease = 0;
    if (mode != kTmIdle) {
      // Read before the targeting ends and passed on to the new order, so a drag with the button
      // held still finishes on release after its kind changes.
      finishOnRelease = t.finishOnRelease;
      ord_EndTargeting();
    }
    switch (kind) {
      case kOrderMove:
        ord_HotMove(team, finishOnRelease, zoomed);
        break;
      case kOrderMoveFast:
        ord_HotMoveFast(team, finishOnRelease, zoomed);
        break;
      case kOrderSneak:
        ord_HotSneak(team, finishOnRelease, zoomed);
        break;
      case kOrderFire:
        ord_HotFire(team, finishOnRelease, zoomed);
        break;
      default:
        ord_HotSmoke(team, finishOnRelease, zoomed);
        break;
    }
    return;
  }
  if (mode == kTmFacing && sameKind) return;
  ord_EndTargeting();
  if (kind == kOrderDefend)
    ord_HotDefend(team, true, zoomed);
  else
    ord_HotHide(team, true, zoomed);
}

void ord_HotMove(TeamInstance* team, int32_t finishOnRelease, bool zoomed) {
  StartMoveKind(team, kOrderMove, finishOnRelease, zoomed);
}
void ord_HotMoveFast(TeamInstance* team, int32_t finishOnRelease, bool zoomed) {
  StartMoveKind(team, kOrderMoveFast, finishOnRelease, zoomed);
}
void ord_HotSneak(TeamInstance* team, int32_t finishOnRelease, bool zoomed) {
  StartMoveKind(team, kOrderSneak, finishOnRelease, zoomed);
}
void ord_HotFire(TeamInstance* team, int32_t finishOnRelease, bool zoomed) {
  ord_StartTargetAuto(NewOrder(team, kOrderFire), finishOnRelease, zoomed, ord_OnFireTarget);
}
void ord_HotSmoke(TeamInstance* team, int32_t finishOnRelease, bool zoomed) {
  ord_StartTargetAuto(NewOrder(team, kOrderSmoke), finishOnRelease, zoomed, ord_OnSmokeTarget);
}
// With now set the order is given at once; otherwise the facing picker stays open for the player.
// Hide works the same way.
void ord_HotDefend(TeamInstance* team, bool now, bool) {
  ord_BeginFacing(team, NewOrder(team, kOrderDefend), !now);
  if (now) ord_EndFacing(true, nullptr);
}
void ord_HotHide(TeamInstance* team, bool now, bool) {
  ord_BeginFacing(team, NewOrder(team, kOrderHide), !now);
  if (now) ord_EndFacing(true, nullptr);
}

// The completion becomes responsible for the record once targeting ends. A null order starts
// nothing.
void ord_StartTarget(OrderRecord* order, int32_t finishOnRelease, bool zoomed, int32_t lineKind,
                     void (*completion)(bool)) {
  if (!order) return;
  if (zoomed)
    ord_BeginTargetZoomed(order, order->team, lineKind, finishOnRelease, completion);
  else
    ord_BeginTarget(order, order->team, lineKind, finishOnRelease, completion);
}

void ord_StartTargetAuto(OrderRecord* order, int32_t finishOnRelease, bool zoomed, void (*completion)(bool)) {
  if (!order) return;
  // The answer selects the line kind: an area line, with its single break and cursor 6, when the
  // weapon is there, or a plain fire line when it is not.
  const bool armed =
      order->kind == kOrderSmoke ? S().weaponForFireKind(order->team, 7, nullptr, -1) : ord_CanFire(order->team);
  ord_StartTarget(order, finishOnRelease, zoomed, armed ? kLineArea : kLineFire, completion);
}

// Both tests have to pass: a weapon for fire kind 2 and a weapon slot other than -1.
bool ord_CanFire(TeamInstance* team) {
  return team && S().weaponForFireKind(team, 2, nullptr, -1) && S().fireWeaponSlot(team) != -1;
}

// ---- Completions ----

void ord_OnMoveTarget(bool confirmed) {
  // Parameter and speed were already set by NewMove, so only the target is missing here.
  OrderRecord* order = ord_TargetOrder();
  if (!order) return;
  if (!confirmed) {
    ord_Free(order);
    return;
  }
  ord_SetTarget(order, ord_TargetX(), ord_TargetY());
  // Fetched before the submit, because the record is gone if that fails.
  TeamInstance* team = order->team;
  if (!ord_Submit(order)) return;
  // Given only after the submit succeeds, so a rejected move brings no rout message. Its result
  // also decides whether the copies may leave the map.
  const bool copy = RoutWarning(order);
  if (IsClient()) S().playSound(kSoundOrderGiven);
  sel_CopyOrderToSelection(team, order, copy);
}

void ord_OnMoveFastTarget(bool confirmed) { CompleteFastOrSneak(confirmed, kSpeedMoveFast); }
void ord_OnSneakTarget(bool confirmed) { CompleteFastOrSneak(confirmed, kSpeedSneak); }

void ord_OnFireTarget(bool confirmed) {
  OrderRecord* order = ord_TargetOrder();
  if (!order) return;
  if (!confirmed) {
    ord_Free(order);
    return;
  }
  ord_SetTarget(order, ord_TargetX(), ord_TargetY());
  TeamInstance* team = order->team;
  TeamInstance* under = ord_TeamUnderCursor();
  // The enemy becomes the target only for a team that fails ord_CanFire; a team that passes keeps
  // firing at the place. The side test is needed because the zoomed view also reports the player's
  // own teams.
  if (under && under->side != LocalSide() && !ord_CanFire(team)) {
    ord_SetTargetTeam(order, under);
    ord_SetMarker(order, kMarkerFireTeam);
  }
  SubmitAndCopy(order, team);
}

void ord_OnSmokeTarget(bool confirmed) {
  OrderRecord* order = ord_TargetOrder();
  if (!order) return;
  if (!confirmed) {
    ord_Free(order);
    return;
  }
  ord_SetTarget(order, ord_TargetX(), ord_TargetY());
  SubmitAndCopy(order, order->team);
}

// ---- Order markers and order lines ----

void ord_OnOrderMarker(OrderRecord* order, int32_t, int32_t, uint32_t) {
  // Orders of other kinds, such as those without a marker action here, and orders without a team
  // are ignored.
  if (!order || !order->team || order->kind < kOrderMove || order->kind > kOrderHide) return;
  TeamInstance* team = order->team;
  const uint32_t now = S().milliseconds();
  // The team is selected before any new order begins, so the actions below apply to the selection
  // the player sees.
  sel_SelectTeam(0, team);
  if (order->kind == kOrderDefend || order->kind == kOrderHide) {
    // Opens the picker with a new record of the same kind and waits for the player to choose.
    ord_BeginFacing(team, NewOrder(team, order->kind), true);
  } else if (S().anyButtonDown()) {
    // A held button starts a new order of the same kind that finishes on release. A team that
    // cannot act starts nothing.
    if (CanAct(team)) {
      switch (order->kind) {
        case kOrderMove:
        case kOrderMoveFast:
          StartMoveKind(team, order->kind, 1, false);
          break;
        case kOrderSneak:
          ord_HotSneak(team, 1, false);
          break;
        case kOrderFire:
          ord_HotFire(team, 1, false);
          break;
        default:
          ord_HotSmoke(team, 1, false);
          break;
      }
    }
    ord_Targeting().autoMoveOrFire = 0;
  } else if (g_markerPressed && now - g_lastMarkerPress < S().doubleClickMs()) {
    // Reached when a second press follows within the double click time. The unsigned difference
    // survives a wrap of the clock: presses at 4294967280 and at 50 are 66 apart.
    S().playSound(kSoundPress);
    S().centreOnPoint(team->tile, team->element);
  } else {
    int32_t x = 0, y = 0;
    TeamPixel(team, &x, &y);
    // The tracer runs from the target to the team, the reverse of the one in ord_ShowTeamOrder.
    S().startTracer(order->targetX, order->targetY, x, y, kOrderLineColour);
  }
  // Recorded on every path that gets this far, so a press that began a drag also counts as the
  // first half of a double click.
  g_lastMarkerPress = now;
  g_markerPressed = true;
}

void ord_ShowTeamOrder(TeamInstance* team) {
  if (!team || !IsOwn(team)) return;
  OrderRecord* found = nullptr;
  // A client looks the order up by side and team index; elsewhere it is found through the goal the
  // team's AI is following, so a team without a goal shows nothing.
  if (IsClient())
    found = ord_FindByTeam(ord_ActiveQueue(), team->side, team->index);
  else if (Goal* goal = team->ai ? ord_Services().currentGoal(team->ai) : nullptr)
    found = ord_FindByGoal(ord_ActiveQueue(), goal);
  // Facing orders have no target point to draw a line to.
  if (!found || found->kind == kOrderDefend || found->kind == kOrderHide) return;
  int32_t x = 0, y = 0;
  TeamPixel(team, &x, &y);
  S().startTracer(x, y, found->targetX, found->targetY, kOrderLineColour);
}
