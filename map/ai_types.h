// The battle AI's records: the record of a team, a contact or a presumed enemy position, its links
// to targets and its flags, the goal record, and the victory locations. They sit with the map, whose
// block analysis reads them, below the simulation; the AI's operations on them are in ai/.
#pragma once
#include <cstdint>

#include "map/loc.h"

struct Goal;
struct PathResult;
struct PositionCandidate;
struct TeamInstance;
struct AiTeam;

// The AI's kind of team, 0..20; 255 until set.
using AiTeamType = uint8_t;
// MovementClass 0 foot, 1 tracked, 2 wheeled or half-track, 3 gun; 255 none.
using MovementClass = uint8_t;

// TeamControl: who decides for a team.
enum : int32_t {
  kControlAi = 0,      // the AI decides (the computer's side, or a player team that took the initiative)
  kControlOrder = 1,   // the team carries out its player's order
  kControlPlayer = 2,  // a player's team without an order yet
};

// State flags (AiTeam::stateFlags).
enum : uint32_t {
  kStateSpotted = 1u << 0,
  kStateSpotted2 = 1u << 1,
  kStateDirectFire = 1u << 2,
  kStatePresumed = 1u << 4,
  kStateWeaponReady = 1u << 5,
  kStateFirstIdle = 1u << 6,
  kStateFireKind0 = 1u << 7,
  kStateFireKind1 = 1u << 15,
  kStateFireKind2 = 1u << 23,
  kStateFireKind3 = 1u << 31,
};

// Flags (AiTeam::flags).
enum : uint32_t {
  kTeamWasSpotted = 1u << 1,
  kTeamWasSpotted2 = 1u << 2,
  kTeamConsidered = 1u << 10,
  kTeamMarked = 1u << 11,
  kTeamKnown = 1u << 12,
  kTeamPlanningToken = 1u << 13,
  kTeamInitiative = 1u << 14,
  kTeamRegrouped = 1u << 16,
  kTeamNeedsPlanning = 1u << 19,
  kTeamFlag23 = 1u << 23,
  kTeamCrewMismatch = 1u << 24,
  kTeamReserve = 1u << 25,
  kTeamFixed = 1u << 26,
};

// Removal reasons (the result given to the record's goals).
inline constexpr int32_t kRemoveContact = 12;    // a contact or presumed position disproved
inline constexpr int32_t kRemoveLeft = 21;       // the team left the battle
inline constexpr int32_t kRemoveTypeChange = 6;  // before a type change

// One link of a team to a target it could engage, made and freed by each target assignment.
struct AiLink {
  AiTeam* target = nullptr;
  int32_t value = 0;  // worth of the target for this team
  AiLink* next = nullptr;
};

// The AI's record of one team, of a contact (the last known place of an enemy team) or of a presumed
// enemy position. Made by ai_NewTeam and owned by the global list; the pointers below are plain links
// that ai_DestroyTeam releases.
struct AiTeam {
  char* name = nullptr;  // owned copy of the display name
  uint8_t side = 0;      // 0/1
  AiTeamType type = 255;
  MovementClass movementClass = 255;
  int32_t real = 0;                 // 1 a team of the battle; 0 contact or presumed position
  int32_t control = kControlAi;     // TeamControl
  int32_t playerSide = 0;           // 1 on a side a player commands
  int32_t tall = 0;                 // 0 foot types, 1 vehicle and gun types
  MapLocation* location = nullptr;  // owned; the team's current place
  AiTeam* nextGlobal = nullptr;
  AiTeam* nextSideAll = nullptr;
  AiTeam* nextSideReal = nullptr;
  AiTeam* nextReal = nullptr;
  int16_t id = 0;
  uint8_t facing = 254;          // 0..7; 254 at creation; 255 none
  int16_t strength[2] = {0, 0};  // firepower values 0 and 1 (index = kind)
  int16_t fullStrength[2] = {0, 0};
  int32_t cohesion = 0;  // 0..512
  int32_t rating = 0;    // 0..512
  uint8_t cohesive = 0;
  int16_t members = 0;               // 0..10
  int16_t splitState = 0;            // 0/1
  int16_t footprint = 0;             // block occupancy units 1..4
  int16_t mobility = 140;            // 0 cannot move
  int16_t decisionInterval = 30;     // AI seconds
  uint8_t group = 255;               // CommanderGroup 0..4, 255 none
  uint32_t stateFlags = 0;           // kState*
  uint32_t fireKinds[2] = {0, 0};    // fire kinds 3..7 with their ranges
  TeamInstance* instance = nullptr;  // null for contacts and presumed positions
  int16_t searchRecord = -1;         // SearchNode of the route, -1 none
  int16_t nextSearchRecord = -1;
  Goal* orderGoal = nullptr;    // the order-level goal
  Goal* steps = nullptr;        // head of the chain of step goals
  PathResult* route = nullptr;  // pending route request; freed by path_FreeTeamRequest
  uint32_t flags = 0;           // kTeam*
  MapLocation assessed;         // location used by target assignment
  int16_t assessedFacing = 255;
  int16_t attackerCount = 0;
  int16_t lastDecision = 0;    // AI second
  int16_t lastFiredUpon = -1;  // AI second
  uint8_t preferredFacing = 255;
  PositionCandidate* candidates = nullptr;  // owned
  AiTeam* assignedTarget = nullptr;
  AiTeam* savedTarget = nullptr;
  AiLink* links = nullptr;
  int16_t waypointCount = 0;  // live waypoint goals, at most 40
};

// A point of an ordered movement path: map pixels.
struct OrderPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// A victory location of the battle.
struct VictoryLocation {
  MapLocation* location = nullptr;  // owned
  int32_t points = 0;
  int8_t owner = -1;        // 0, 1, or -1 none
  int8_t blockColumn = -1;  // the location's block
  int8_t blockRow = -1;
  VictoryLocation* next = nullptr;
};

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
