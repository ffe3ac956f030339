// Goals: what a team is to do in the AI's terms. A team holds one order goal and a chain of step
// goals; the simulation carries out the head step and reports how it ended.
#pragma once
#include <cstdint>

#include "map/map_types.h"

class MapLocation;
struct AiTeam;
struct PositionCandidate;

// The work of a self-directed goal, spread over planning calls (Goal::planState).
enum SelfPlanState : int16_t {
  kSelfPlanDecide = 0,           // commander goal, engagement, idle, or look for a position
  kSelfPlanBuildCandidates = 1,  // build and pre-score candidate positions
  kSelfPlanScoreThreats = 2,     // score threats at the candidates
  kSelfPlanChooseCandidate = 3,  // score the way to the candidates and choose one
  kSelfPlanRouteSearch = 4,      // route search toward the chosen position
  kSelfPlanWaypoints = 5,        // turn the route into waypoint steps
  kSelfPlanArrived = 6,          // engage or hold
};

// Goal types 0..13.
enum GoalType : int32_t {
  kGoalWaypoint = 1,      // step: reach the location at the goal's speed
  kGoalMove = 2,          // order: go to the location
  kGoalPause = 3,         // step: stay for value seconds
  kGoalAttackTeam = 4,    // step: engage the target team
  kGoalFireAt = 5,        // step: fire at the location (shells or smoke)
  kGoalSelfDirected = 6,  // order: the AI chooses and pursues a position
  kGoalDefend = 9,        // step or order: hold the facing
  kGoalHide = 11,         // step or order: stay hidden
  kGoalFireOrder = 12,    // order: fire at a location or at a target team
};
inline constexpr int32_t kGoalTypeCount = 14;
inline constexpr int16_t kMaxWaypointGoals = 40;  // live waypoint goals per team

// Goal flags.
enum : uint32_t {
  kGoalValid = 1u << 0,
  kGoalNearVictory = 1u << 2,
  kGoalAttributeBlocks = 1u << 3,
  kGoalPlayerDefend = 1u << 9,
  kGoalNew = 1u << 11,
  kGoalDestination = 1u << 12,
  kGoalHitShift = 13,  // bits 13..20: hit counter 0..255
  kGoalHitMask = 0xFFu << 13,
  kGoalAgainstContact = 1u << 21,
};

// Goal result codes 0..26.
enum : int32_t {
  kResultDone = 0,
  kResultBlocked = 1,
  kResultCancelled = 2,
  kResultFailed = 3,
  kResultUnderFire = 4,
  kResultTimeUp = 5,
  kResultTypeChanged = 6,
  kResultArrivedNear = 7,
  kResultFirstContact = 8,
  kResultReplaced = 9,
  kResultCannotMove = 10,
  kResultMovement = 11,
  kResultContactRemoved = 12,
  kResultTeam13 = 13,
  kResultTeam14 = 14,
  kResultTeam15 = 15,
  kResultTeam16 = 16,
  kResultRetargeted = 17,
  kResultTeam18 = 18,
  kResultTeam19 = 19,
  kResultTargetContactRemoved = 20,
  kResultLeftBattle = 21,
  kResultTargetRemoved = 22,
  kResultTeam23 = 23,
  kResultWaypointReached = 25,
  kResultTeam26 = 26,
};

struct Goal {
  int32_t type = 0;                  // GoalType
  int32_t arrivalPosture = 0;        // 11 on a move: hide when the move ends
  MapLocation* location = nullptr;   // owned
  MapLocation* waypoints = nullptr;  // owned; the player's waypoints of a move order
  uint32_t flags = 0;
  AiTeam* owner = nullptr;
  int16_t ownerId = 0;
  AiTeam* target = nullptr;
  int16_t targetId = 0;
  MapLocation* origin = nullptr;  // owned
  MapLocation* start = nullptr;   // owned
  int16_t created = 0;            // AI second
  uint8_t facingToTarget = 254;
  int32_t posture = 3;  // 0..3
  int32_t speed = 3;    // 0 fast, 1 move, 2 sneak, 3 default
  uint8_t smoke = 0;
  uint8_t reportOnArrival = 0;
  int32_t aiMade = 1;                            // 0 for a goal that carries out a player's order
  PositionCandidate* candidates = nullptr;       // owned
  PositionCandidate* candidateCursor = nullptr;  // into candidates; not owned
  uint8_t aggression = 255;                      // 0..3 on self-directed goals
  uint8_t facing = 255;
  AiTeam* supporter = nullptr;
  int16_t chosenScores[4] = {0, 0, 0, 0};
  int16_t planState = 0;    // a self-directed goal's SelfPlanState; the move goal's own steps 0..2
  int16_t value = 3000;     // time limit in AI seconds
  int16_t routeWeight = 2;  // 0..4
  Goal* next = nullptr;
};

// Creation and freeing. Null for a type outside 0..13, a null team, a 41st live waypoint goal of one
// team or a failed allocation.
Goal* goal_New(AiTeam* team, int32_t type);
bool goal_IsOfType(const Goal* goal, int32_t type);  // false for null
void goal_Free(Goal* goal);                          // the goal and every goal chained behind it
// Counts of goals made and freed per GoalType over the program run.
int32_t goal_CreatedCount(int32_t type);
int32_t goal_FreedCount(int32_t type);

// Accessors ("none" values for null).
AiTeam* goal_Owner(Goal* goal);
int32_t goal_Type(const Goal* goal);  // 0
Goal* goal_Next(const Goal* goal);
uint8_t goal_Place(const Goal* goal);           // BlockPlace of the location; 255
uint8_t goal_IsValid(const Goal* goal);         // 0
uint8_t goal_FacingToTarget(const Goal* goal);  // 255
int32_t goal_IsOrdered(const Goal* goal);       // the AI-made field; 1
int32_t goal_Posture(const Goal* goal);         // 3
int32_t goal_Speed(const Goal* goal);           // 3
uint8_t goal_IsDestination(const Goal* goal);   // 0
uint8_t goal_SmokeFlag(const Goal* goal);       // 0
uint8_t goal_Facing(const Goal* goal);          // 0..7, else 255
int32_t goal_HitCount(const Goal* goal);        // 0..255
void goal_SetHitCount(Goal* goal, int32_t count);
// Age in AI seconds.
int32_t goal_Age(const Goal* goal);

// The team's waypoint chain into entries 1..39 (tile, element, report-on-arrival byte); 0 when the
// head step is not a waypoint.
int16_t goal_CopyWaypoints(AiTeam* team, Waypoint* array);
// The first head step of a real team carrying the new flag, the flag cleared; null when none.
Goal* goal_NextNew();

// Constructors (null when goal_New refuses).
Goal* goal_NewDefend(AiTeam* team, uint8_t facing, uint8_t playerFlag, int16_t value);
Goal* goal_NewHide(AiTeam* team, int16_t value, uint8_t facing);
Goal* goal_NewPause(AiTeam* team, int16_t value);
Goal* goal_NewAttackTeam(AiTeam* team, AiTeam* target);
Goal* goal_NewFireAt(AiTeam* team, const MapLocation& location, uint8_t smoke);
Goal* goal_NewFireOrder(AiTeam* team, uint8_t blockColumn, uint8_t blockRow, uint8_t place, AiTeam* target,
                        uint8_t element);
Goal* goal_NewSelfDirected(AiTeam* team);
Goal* goal_NewIdle(AiTeam* team);
uint8_t goal_DefaultFacing(AiTeam* team);  // Facing or 255
// The aggression 0..3 of a self-directed goal for the roll x.
uint8_t goal_AggressionOfRoll(int32_t x);

// ---- What the simulation's goal dispatch reads of goals ----
struct TeamInstance;
Goal* goal_NextToDispatch();  // the next marked goal, its mark cleared; null when none
TeamInstance* goal_TeamOf(Goal* goal);
int32_t goal_ToOrderCode(Goal* goal);
bool goal_IsPlayerOrder(const Goal* goal);
bool goal_MoveFlag(const Goal* goal);
// The goal's target tile; element gets its element (the default when it has none, 5 when invalid).
int16_t goal_TargetPosition(Goal* goal, uint8_t* element, int16_t teamTile, uint8_t teamElement);
TeamInstance* goal_TargetTeam(Goal* goal);
// Reports a step's result to its goal.
Goal* goal_Report(Goal* step, int32_t result);
