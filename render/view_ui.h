// What the battle view asks of the battle screen above it (battleui/): the selection, the order
// queues and the targeting, the press handlers of the small maps, the panels' colours and the
// lesson's hidden teams. One entry per operation, named after it (isInSelection for
// sel_IsInSelection). Filled with those operations by the battle frame (render/view_frame.cpp); a
// test may replace an entry and put it back.
#pragma once
#include <cstdint>

#include "render/ord_types.h"
#include "render/sel_types.h"

struct AiTeam;
struct Goal;
struct TeamInstance;

struct ViewUiServices {
  // The selection.
  bool (*isInSelection)(const TeamInstance* team);
  bool (*setContains)(const SelectionSet* set, const TeamInstance* team);
  SelectionGroups* (*groups)();      // null outside a battle
  RubberBand* (*rubberBandState)();  // null when no band is held
  void (*clearSelection)();
  void (*deselect)();
  bool (*clickTeam)(TeamInstance* team, uint32_t flags, bool select);
  TeamInstance* (*selectedTeam)();
  // The orders and their goals (null when the goal engine has none).
  OrderRecord* (*firstActive)();
  OrderRecord* (*firstPending)();
  AiTeam* (*teamAi)(const TeamInstance* team);
  Goal* (*currentGoal)(AiTeam* ai);
  Goal* (*waypointGoals)(AiTeam* ai);
  // The targeting.
  int32_t (*targetingMode)();
  OrderRecord* (*targetOrder)();
  void (*setPressLeft)(uint8_t left);  // the press timer's button: 1 left, 0 right
  void (*beginPressTimer)(int32_t x, int32_t y, uint32_t flags, uint32_t time, int32_t unit, TeamInstance* team);
  void (*beginTargetZoomed)(OrderRecord* order, TeamInstance* team, int32_t lineKind, int32_t finishOnRelease,
                            void (*completion)(bool confirmed));
  void (*onTeamPress)(TeamInstance* team, int32_t unit, int32_t x, int32_t y);
  void (*onOrderMarker)(OrderRecord* order, int32_t x, int32_t y, uint32_t flags);
  // The battle screen.
  void (*centreOnPoint)(int16_t tile, uint8_t element, int32_t flag);
  int32_t (*strengthColour)(int32_t value);
  bool (*isTeamShown)(TeamInstance* team);  // false while the lesson hides the team
  // The display objects were made: the selection's zoomed-out queries now reach them.
  void (*displayCreated)();
};
ViewUiServices& view_UiServices();
