// The player's order records and the two order queues: submit, per-tick drain into team AI goals,
// outcome reports to the player, stale-order removal, deployment moves, side control and the last
// clicked map cell. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "map/ai_types.h"
#include "render/ord_types.h"

struct AiTeam;
struct Goal;
struct TeamInstance;
struct VehicleInstance;

// Outcome code of a goal that reached one point of its path and goes on.
inline constexpr int32_t kOutcomeWaypointReached = 25;
// Outcome code of a goal replaced by a newer one.
inline constexpr int32_t kOutcomeSuperseded = 2;

// A doubly linked list of records with a 16-bit count.
struct OrderQueue {
  int16_t count = 0;
  OrderRecord* head = nullptr;
  OrderRecord* tail = nullptr;
};

// What the orders need of their neighbours: the team AI's goal engine, the simulation, the network
// senders, the lesson engine, the message log, the roster bar and team placement. Each entry starts
// as "none" (no goal is made, nothing is sent or drawn) until its owner installs it.
struct OrderServices {
  // Goal makers: null when the goal cannot be made.
  Goal* (*newMove)(AiTeam* ai, uint8_t blockColumn, uint8_t blockRow, int16_t moveStyle, uint8_t blockPlace,
                   int32_t moveParam, int32_t speed, uint8_t element);
  Goal* (*newMovePath)(AiTeam* ai, int16_t moveStyle, int32_t moveParam, int32_t speed, const OrderPoint* path,
                       int32_t count);
  Goal* (*newDefend)(AiTeam* ai, uint8_t facing, int32_t a, int32_t b);
  Goal* (*newHide)(AiTeam* ai, int16_t value, uint8_t facing);
  Goal* (*newFire)(AiTeam* ai, uint8_t blockColumn, uint8_t blockRow, uint8_t blockPlace, AiTeam* target,
                   uint8_t element);
  Goal* (*newSmoke)(AiTeam* ai, uint8_t blockColumn, uint8_t blockRow, uint8_t blockPlace, uint8_t element);
  // Makes the goal current; the replaced goal is reported with code 2.
  void (*giveGoal)(AiTeam* ai, Goal* goal);
  void (*setTeamControl)(AiTeam* ai, int32_t control);
  void (*setDefaultControl)(AiTeam* ai, int32_t control);
  Goal* (*currentGoal)(AiTeam* ai);
  Goal* (*waypointGoals)(AiTeam* ai);  // head of the waypoint goal chain
  AiTeam* (*goalOwner)(Goal* goal);
  int32_t (*goalType)(Goal* goal);       // -1 for none
  int32_t (*goalSpeed)(Goal* goal);      // 3 for none
  int32_t (*goalIsOrdered)(Goal* goal);  // 1 for none
  int32_t (*goalSmokeFlag)(Goal* goal);  // 0 for none
  // Simulation.
  void (*toggleCeaseFire)(int32_t side);
  bool (*hasWeaponInRange)(TeamInstance* team, int32_t position);
  bool (*weaponForFireKind)(TeamInstance* team, int32_t fireKind, int32_t* range, int32_t order);
  // Lesson engine (game kind 4).
  bool (*lessonAllowsOrder)(OrderRecord* order);
  void (*lessonOrderDone)(OrderRecord* order);
  // Interface.
  void (*playSound)(int32_t type);                                       // a sound without position
  void (*playSideAt)(int32_t type, int32_t side, int32_t x, int32_t y);  // speech at a map pixel
  void (*postTeamMessage)(TeamInstance* team, const char* line, int32_t colourClass);
  void (*drawRosterBar)(int32_t a, int32_t b);
  void (*placeTeam)(TeamInstance* team, int16_t tile, uint8_t element);
  OrderRecord* (*retargetedOrder)();  // the copy of an order the player is re-targeting, or null
  // Network role and senders: each sender does nothing outside a network game.
  bool (*isServer)();
  bool (*isClient)();
  void (*sendOrder)(const OrderRecord* order);        // server: SM_ORDER
  void (*clientSendOrder)(const OrderRecord* order);  // client: CM_ORDER
  void (*sendOrderUpdate)(int16_t teamIndex, int8_t side, int32_t goalType, int32_t code, int32_t quiet);
  void (*sendOrderRemove)(int8_t side, int16_t teamIndex, uint8_t finished);  // server: SM_ORDER_REMOVE
  void (*sendTeamDelta)(TeamInstance* team);
  void (*sendVehicleState)(VehicleInstance* vehicle);
  void (*sendTeamFacing)(TeamInstance* team, int16_t tile, uint8_t element);
  void (*clientUpdateTeamCell)(TeamInstance* team);  // client: sprites after a local cell change
};

// The services in use (the defaults until a neighbour installs its own).
OrderServices& ord_Services();
// The "none" services every entry starts with.
OrderServices ord_DefaultServices();

// Queues and records.
void ord_CreateQueues();  // start-up
void ord_ClearQueues();   // battle end: frees every record of both queues
void ord_FreeQueues();    // shutdown
OrderQueue* ord_PendingQueue();
OrderQueue* ord_ActiveQueue();
OrderRecord* ord_FirstActive();
OrderRecord* ord_FirstPending();
OrderRecord* ord_New();
void ord_Init(OrderRecord* record);
void ord_Free(OrderRecord* record);  // a record in no queue; null allowed
void ord_Append(OrderQueue* queue, OrderRecord* record);
void ord_Unlink(OrderQueue* queue, OrderRecord* record);  // no change when not in the queue

// Fields.
void ord_SetType(OrderRecord* record, int32_t type);
void ord_SetMarker(OrderRecord* record, int16_t character);
void ord_SetParam(OrderRecord* record, int32_t value);
void ord_SetSpeed(OrderRecord* record, int32_t speed);
void ord_SetTeam(OrderRecord* record, TeamInstance* team);
void ord_SetTargetTeam(OrderRecord* record, TeamInstance* team);
// Target point in map pixels, with block, place and element of the point clamped into the map.
void ord_SetTarget(OrderRecord* record, int32_t x, int32_t y);

// Searches.
OrderRecord* ord_FindByTeam(OrderQueue* queue, int32_t side, int32_t index);
void ord_FindAndRemove(OrderQueue* queue, int32_t side, int32_t index);
OrderRecord* ord_FindByGoal(OrderQueue* queue, Goal* goal);
int32_t ord_PendingKind(const TeamInstance* team);  // kind or -1
void ord_ClearPendingForTeam(const TeamInstance* team);
AiTeam* ord_TeamAi(const TeamInstance* team);
int32_t ord_GoalToOrderKind(Goal* goal);  // kind or -1

// The order's life.
bool ord_Submit(OrderRecord* record);  // false: the record was freed
void ord_QueueCeaseFire();
void ord_DispatchPending();  // once per battle tick, before the team AI
void ord_Execute(OrderRecord* record);
void ord_ReportOutcome(Goal* goal, int32_t code);
void ord_OutcomeForTeam(OrderRecord* order, Goal* goal, int32_t code);
void ord_PostOutcomeMessage(int16_t teamIndex, int8_t side, int32_t goalType, int32_t code, int32_t quiet);
void ord_DropWaypoint(OrderRecord* record);
void ord_DropStaleOrders();  // once per battle tick, after the simulation

// Deployment and side control.
void ord_DeployMove(TeamInstance* team, int16_t tile, uint8_t element);
void ord_PlaceTeamKeepFacing(TeamInstance* team, int16_t tile, uint8_t element);
// Places a team at a cell (deployment drags, lesson set-up, order copies): its vehicle pose or its
// soldiers' animations follow and its pending moves and fire orders are dropped. Null does nothing.
void ord_PlaceTeam(TeamInstance* team, int16_t tile, uint8_t element);
// True while a team placement is in progress (the frame pump then runs no battle slice).
bool ord_DragOrPlacementInProgress();
// The display word of a goal type, into out (size bytes).
void ord_GoalTypeText(int32_t goalType, char* out, size_t size);
void ord_AssignSideControl();
void ord_SetSideControl(int32_t side0Control, int32_t side1Control);
// 1 when the computer commands the side (set by the side control at battle set-up).
uint8_t ord_SideComputerCommanded(int32_t side);

// The map pixel of a cell: the centre of its element. False when the map has no columns, the tile is
// none or the element is not 0..15.
bool ord_CellToPixel(int16_t tile, uint8_t element, int32_t* x, int32_t* y);

// Last clicked map cell.
void ord_SetClickCell(int32_t x, int32_t y);
int16_t ord_GetClickTile();
uint8_t ord_GetClickElement();
