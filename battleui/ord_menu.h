// The order menu at a team, the order hot keys, the press-and-hold shortcuts on a team and on an
// order's map marker, and the completions that fill, submit and copy the targeted order.
// Main thread only.
#pragma once
#include <cstdint>

#include "gen/ids.h"

struct Gadget;
struct OrderRecord;
struct TeamInstance;

inline constexpr int32_t kOrderMenuEntries = 7;
inline constexpr int32_t kOrderMenuImageSet = 48;
inline constexpr int32_t kOrderMenuItemSet = 41;

// The pop-up menu of orders that opens at a team: entry i gives the order of kind i (Move, Move
// Fast, Sneak, Fire, Smoke, Defend, Hide).
struct OrderMenu {
  Gadget* gadget = nullptr;  // null outside a battle
  // Which entries may be chosen; kept also while there is no gadget.
  bool enabled[kOrderMenuEntries] = {true, true, true, true, true, true, true};
};

void ord_CreateOrderMenu();
void ord_FreeOrderMenu();
Gadget* ord_OrderMenu();  // the menu's gadget, null outside a battle
// Which entries are enabled (kept also without a menu gadget).
bool ord_MenuEntryEnabled(int32_t entry);

void ord_OnTeamPress(TeamInstance* team, int32_t unit, int32_t x, int32_t y);
void ord_SetMenuEntries(TeamInstance* team);
void ord_OnOrderMenuPick(bool confirmed);
void ord_OrderHotKey(int32_t ignored, TeamInstance* team, int32_t key);

void ord_HotMove(TeamInstance* team, int32_t finishOnRelease, bool zoomed);
void ord_HotMoveFast(TeamInstance* team, int32_t finishOnRelease, bool zoomed);
void ord_HotSneak(TeamInstance* team, int32_t finishOnRelease, bool zoomed);
void ord_HotFire(TeamInstance* team, int32_t finishOnRelease, bool zoomed);
void ord_HotSmoke(TeamInstance* team, int32_t finishOnRelease, bool zoomed);
void ord_HotDefend(TeamInstance* team, bool now, bool zoomed);
void ord_HotHide(TeamInstance* team, bool now, bool zoomed);

void ord_StartTarget(OrderRecord* order, int32_t finishOnRelease, bool zoomed, int32_t lineKind,
                     void (*completion)(bool));
void ord_StartTargetAuto(OrderRecord* order, int32_t finishOnRelease, bool zoomed, void (*completion)(bool));
bool ord_CanFire(TeamInstance* team);

void ord_OnMoveTarget(bool confirmed);
void ord_OnMoveFastTarget(bool confirmed);
void ord_OnSneakTarget(bool confirmed);
void ord_OnFireTarget(bool confirmed);
void ord_OnSmokeTarget(bool confirmed);

void ord_OnOrderMarker(OrderRecord* order, int32_t x, int32_t y, uint32_t flags);
void ord_ShowTeamOrder(TeamInstance* team);

// A team of class 1, 2 or at least `from` that has a vehicle.
bool ord_HasVehicleOfClass(const TeamInstance* team, int32_t from);
