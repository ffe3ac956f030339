// The computer commander: the sector statistics through which it sees the ground, its record with the
// per-side doctrine, force tallies, posture, plan and cease-fire state, the plan choice and the plans'
// evaluation, the five groups per side with their formation, roles, missions and stages, the plan
// geometry that puts the groups on the map, the off-map support calls and the goals it gives the
// computer side's teams.
#pragma once
#include <cstdint>
#include <memory>

#include "ai/ai.h"
#include "map/loc.h"

// ---- Sector statistics ----
inline constexpr int kSectorClasses = 5;  // movement classes 0..3 and their mean (4)

// A zone's cells: (lateral band, depth band) of zone 0 and zone 1, and one neutral cell per lateral band.
struct SectorCell {
  int32_t blocks = 0;
  int32_t exposure[kSectorClasses] = {};
  int32_t moveCost[kSectorClasses] = {};
  int32_t vlCount = 0;
  int32_t vlPoints = 0;
};

class SectorStats {
 public:
  // The block's zone: 0, 1, or anything else for neutral ground.
  using ZoneOfBlock = int8_t (*)(int32_t blockIndex);
  void Clear();
  // Empties the object, then counts the map's blocks and victory locations as seen by side 0 or 1.
  void Fill(int32_t side, ZoneOfBlock zoneOf, const MapLocation reference[3], const uint8_t heading[2]);
  int32_t ZoneBlocks(int32_t zone) const;  // blocks of zone 0 or 1; 0 otherwise
  // Accessors: -1 for a lateral band outside 0..2, a class outside 0..4 or, in zone 0 or 1, a depth
  // outside 0..2. A zone other than 0 or 1 selects neutral ground, where the depth is not read.
  int32_t BlockCount(int32_t lateral, int32_t depth, int32_t zone) const;
  int32_t BlockCountInBand(int32_t lateral, int32_t zone) const;
  int32_t BlockCountAtDepth(int32_t depth, int32_t zone) const;
  int32_t Exposure(int32_t lateral, int32_t depth, int32_t zone, int32_t cls) const;
  int32_t ExposureInBand(int32_t lateral, int32_t zone, int32_t cls) const;
  int32_t ExposureAtDepth(int32_t depth, int32_t zone, int32_t cls) const;
  int32_t MoveCost(int32_t lateral, int32_t depth, int32_t zone, int32_t cls) const;
  int32_t MoveCostInBand(int32_t lateral, int32_t zone, int32_t cls) const;
  int32_t MoveCostAtDepth(int32_t depth, int32_t zone, int32_t cls) const;
  int32_t VlCount(int32_t lateral, int32_t depth, int32_t zone) const;
  int32_t VlCountInBand(int32_t lateral, int32_t zone) const;
  int32_t VlPoints(int32_t lateral, int32_t depth, int32_t zone) const;
  int32_t VlPointsInBand(int32_t lateral, int32_t zone) const;
  int32_t VlPointsAtDepth(int32_t depth, int32_t zone) const;
  // Direct access for building a fixture: cell (lateral, depth) of zone 0/1, or the neutral band.
  SectorCell& Cell(int32_t lateral, int32_t depth, int32_t zone);

 private:
  const SectorCell* At(int32_t lateral, int32_t depth, int32_t zone) const;
  int32_t BandMean(int32_t lateral, int32_t zone, int32_t cls, bool cost) const;
  int32_t DepthMean(int32_t depth, int32_t zone, int32_t cls, bool cost) const;
  int32_t zoneBlocks_[2] = {};
  SectorCell cells_[2][3][3];  // [zone][depth][lateral]
  SectorCell neutral_[3];
};

// The program's one object.
SectorStats& ai_SectorStats();
// Fills the statistics for side 0 or 1 from the deployment zones and the commander's references and
// headings; any other side empties them.
void ai_RefreshSectorStats(int32_t side);
int32_t ai_SectorBlockCount(int32_t lateral, int32_t depth, int32_t zone);
int32_t ai_SectorBlockCountInBand(int32_t lateral, int32_t zone);
int32_t ai_SectorBlockCountAtDepth(int32_t depth, int32_t zone);
int32_t ai_SectorExposure(int32_t lateral, int32_t depth, int32_t zone, int32_t cls);
int32_t ai_SectorExposureInBand(int32_t lateral, int32_t zone, int32_t cls);
int32_t ai_SectorExposureAtDepth(int32_t depth, int32_t zone, int32_t cls);
int32_t ai_SectorMoveCost(int32_t lateral, int32_t depth, int32_t zone, int32_t cls);
int32_t ai_SectorMoveCostInBand(int32_t lateral, int32_t zone, int32_t cls);
int32_t ai_SectorMoveCostAtDepth(int32_t depth, int32_t zone, int32_t cls);
int32_t ai_SectorVlCount(int32_t lateral, int32_t depth, int32_t zone);
int32_t ai_SectorVlCountInBand(int32_t lateral, int32_t zone);
int32_t ai_SectorVlPoints(int32_t lateral, int32_t depth, int32_t zone);
int32_t ai_SectorVlPointsInBand(int32_t lateral, int32_t zone);
int32_t ai_SectorVlPointsAtDepth(int32_t depth, int32_t zone);

// ---- The commander's record ----
inline constexpr int kCommanderPlans = 18;
inline constexpr int kGroupsPerSide = 5;
inline constexpr int kGroupMembers = 5;
inline constexpr uint8_t kNone = 255;

// GroupMission: the group's mission byte (kNone for none).
enum : uint8_t {
  kMissionHold = 0,       // hold near the current position
  kMissionHoldPoint = 1,  // the same, with the point member at the point
  kMissionStand = 2,
  kMissionSupport = 3,  // always the mission of group 4
  kMissionAdvance = 4,
  kMissionWait = 5,
  kMissionManoeuvre = 6,
  kMissionFixed = 7,     // the fixed part of group 0
  kMissionFallBack = 8,  // to the home location
  kMissionToIssue = 10,
  kMissionHeldToIssue = 11,
  kMissionReleased = 12,
};

// GroupStage: the group's stage byte (kNone for none). Stages 1, 5, 6 and 8 come only with the
// mission of the same number.
enum : uint8_t {
  kStageWaiting = 0,  // for a time
  kStageHoldPoint = 1,
  kStageHolding = 2,  // missions 2 and 8
  kStageSupport = 3,
  kStageMoving = 4,  // missions 0, 1, 4 and 8 while moving
  kStageWait = 5,
  kStageManoeuvre = 6,
  kStageFixed = 7,
  kStageFallBack = 8,
};

// Formation roles: where a member's spot lies from the group's stage location.
enum : uint8_t { kRoleAhead = 0, kRolePoint = 1, kRoleLeft = 2, kRoleRight = 3, kRoleBehind = 4 };

// CommanderPlan: the plain defence and attack plans, which are never evaluated (the other plans are
// known by their numbers: 1..7 defence, 9..17 attack).
enum : uint8_t { kPlanPlainDefence = 0, kPlanPlainAttack = 8 };

struct CommanderGroup {
  uint8_t index = kNone;    // 0..4 once formed
  uint8_t memberCount = 0;  // 0..5
  AiTeam* members[kGroupMembers] = {};
  uint8_t roles[kGroupMembers] = {kNone, kNone, kNone, kNone, kNone};  // formation roles (kRoleAhead...)
  uint8_t cohesiveClasses[4] = {};  // per MovementClass: a cohesive member of that class
  MapLocation home;
  MapLocation centre;
  uint8_t mission = kNone;  // GroupMission
  std::unique_ptr<MapLocation> missionTarget;
  uint8_t reevaluate = 0;
  std::unique_ptr<MapLocation> route;  // the chain of route points
  MapLocation* routeCursor = nullptr;  // a point of route
  uint8_t stage = kNone;               // GroupStage
  std::unique_ptr<MapLocation> stageLocation;
  uint8_t stageDone = 0;
  int16_t stageStart = 0;      // AI second
  int16_t stageDuration = -1;  // AI seconds; -1 none
  uint8_t memberDone[kGroupMembers] = {};
  uint8_t heldBack = 0;
};

struct SideDoctrine {
  int8_t byteA = 0;
  int8_t replanBase = 0;
  int8_t aggression = 0;
  int8_t planLatitude = 0;
  uint8_t planAllowed[kCommanderPlans] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // as reset
};

struct VictoryPointTracker {
  int32_t start[2] = {};
  int32_t current[2] = {};
  int32_t change[2] = {};
  int32_t total = 0;
  int16_t checkSecond = -2;
  int16_t changeSecond = -2;
};

struct ForceTally {
  uint8_t side = kNone;
  int32_t members = 0;  // of the teams not written off
  int32_t teams = 0;    // every team in the side's list
  int32_t cohesiveTeams = 0;
  int32_t byClass[4] = {};  // foot, tracked, wheeled, gun
  int32_t commanders = 0;   // AI team types 17..19
  int32_t firstStrength = 0;
  int32_t secondStrength = 0;
  int32_t meanRating = 0;  // over the cohesive teams
  int32_t sideCohesion = 0;
  int16_t second = -2;  // AI second of the last refresh
};

struct SupportRecord {
  uint8_t available = 0;
  uint8_t ready = 0;
  int16_t second = -10;
};

struct AiCommander {
  uint8_t computerSide = kNone;
  uint8_t otherSide = 2;
  uint8_t leadingSide = kNone;
  uint8_t initialPosture[2] = {kNone, kNone};
  uint8_t currentPosture[2] = {kNone, kNone};
  uint8_t startPosture[2] = {kNone, kNone};
  uint8_t lowestPosture[2] = {kNone, kNone};
  uint8_t currentPlan[2] = {kNone, kNone};
  uint8_t deploymentByte = kNone;
  uint8_t entryPoint[2] = {kNone, kNone};
  SideDoctrine doctrine[2];
  int32_t battleGroupIndex[2] = {-1, -1};
  VictoryPointTracker points;
  ForceTally startTally[2];
  ForceTally currentTally[2];
  uint8_t approachFacing[2] = {kNone, kNone};
  uint8_t heading[2] = {kNone, kNone};
  MapLocation zoneReference[3];  // zone 0, zone 1, neutral ground
  uint8_t ceaseFireState = kNone;
  uint8_t previousCeaseFireState = kNone;
  CommanderGroup groups[2][kGroupsPerSide];
  uint8_t reserveCommitted[2] = {};
  int16_t replanPeriod = 1000;
  uint8_t groupCounters[2][3] = {};  // groups with mission 7, with mission 10, with mission 11
  SupportRecord support[3];
};

AiCommander& ai_Commander();
// Everything back to the "none" values; every group emptied.
void ai_ResetCommander();
// The commander's set-up at battle start (after every AiTeam exists).
void ai_CommanderInit();
// The periodic update: victory points, tallies, leading side, support readiness, and for the computer
// side its posture, reserve, cease-fire decision and the pace of re-planning.
void ai_CommanderUpdate();
// Evaluates and stores the posture of side 0 or 1 (first: the set-up's evaluation); 255 otherwise.
uint8_t ai_CommanderPosture(int32_t side, uint8_t first);
// Refreshes the side's tally (once per AI second).
void ai_RefreshTally(ForceTally& tally, uint8_t side);
// The side's member and strength losses since the start, in percent.
int32_t ai_SideLossScore(uint8_t side);
uint8_t ai_SideLacksTripleOdds(int32_t side);
// What goal planning reads of the commander: the side's current plan (255 none), the leading side (255
// on a tie), the reserve held by the side's group 0 and a group's mission (255 none).
uint8_t ai_SidePlan(uint8_t side);
uint8_t ai_LeadingSide();
int32_t ai_CommanderReserveCount(uint8_t side);
uint8_t ai_GroupMission(uint8_t side, uint8_t group);
uint8_t ai_SetSideHeading(int32_t side, int32_t facing);
uint8_t ai_SetSideApproachFacing(int32_t side, int32_t facing);
// Zone 0, 1 or 2 (neutral ground); other zones are ignored.
void ai_SetZoneReference(int32_t zone, const MapLocation& location);
// The cease-fire state update and the surrender test of the computer side.
void ai_UpdateCeaseFireState();
void ai_SurrenderTest();

// ---- Plans ----
// The side's plan-allowed draws (part of filling its doctrine).
void ai_DrawAllowedPlans(SideDoctrine& doctrine);
int8_t ai_EvaluateSituation(int32_t side, int32_t other, int32_t plan);
uint8_t ai_BestPlan(const int8_t scores[kCommanderPlans]);
// Scores every plan for posture P and chooses one (replan: the re-plan preferences and stickiness).
uint8_t ai_ChoosePlan(int32_t side, int32_t other, int32_t posture, bool replan);
void ai_FirstPlanChoice(int32_t side, int32_t other, int32_t posture);
void ai_Replan(int32_t side, int32_t other, int32_t posture);

// ---- Groups ----
CommanderGroup* ai_GroupOf(int32_t side, int32_t group);  // null outside 0/1 and 0..4
void ai_ResetGroup(CommanderGroup& group);
void ai_ResetAllGroups();
void ai_FormCommanderGroups(uint8_t side);
bool ai_AddGroupMember(CommanderGroup& group, AiTeam* team);
uint8_t ai_RemoveGroupMember(CommanderGroup& group, AiTeam* team);
uint8_t ai_GroupMemberIndex(const CommanderGroup& group, const AiTeam* team);  // 255 when not a member
void ai_RefreshCohesiveClasses(CommanderGroup& group);
void ai_AssignGroupRoles(CommanderGroup& group);
uint8_t ai_GroupRoleOf(const AiTeam* team);  // 255 none
uint8_t ai_DeploysWithGroup(const AiTeam* team);
MapLocation ai_GroupLocation(int32_t side, int32_t group);  // invalid outside 0/1 and 0..4
void ai_RefreshGroupCentre(CommanderGroup& group);
bool ai_GroupRecentlyActive(const CommanderGroup& group);
bool ai_GroupExposed(const CommanderGroup& group);
bool ai_GroupHasCohesiveMember(const CommanderGroup& group);
MovementClass ai_GroupMovementClass(const CommanderGroup& group);

// ---- Missions and stages ----
void ai_ClearGroupMission(CommanderGroup& group);  // mission, target and route
void ai_ClearGroupStage(CommanderGroup& group);
// Clears the old mission; stores missions 0..8 with a copy of a target on the map (or none).
void ai_SetGroupMission(CommanderGroup& group, int32_t mission, const MapLocation* target);
void ai_FirstPlanMissions(uint8_t side);
uint8_t ai_NextMission(uint8_t side, const CommanderGroup& group);
// The target of a mission around the group's centre; false when none.
bool ai_MissionTargetSearch(uint8_t side, const CommanderGroup& group, int32_t mission, MapLocation& out);
void ai_ReevaluateMission(uint8_t side, CommanderGroup& group);
// One stage step; false when it changed nothing.
bool ai_GroupStageStep(uint8_t side, CommanderGroup& group);
void ai_AdvanceGroup(uint8_t side, CommanderGroup& group);
void ai_TestGroupStage(CommanderGroup& group);
void ai_MarkGroupsForReevaluation();
bool ai_ReserveCommitmentDue(uint8_t side);
void ai_ReleaseReserve(uint8_t side);

// ---- Plan geometry ----
void ai_PlanGeometry(uint8_t side, uint8_t other);
// The working state of one run: band, depth and zone of groups 0..4 and of the objective (entry 5).
struct PlanSectors {
  uint8_t band[6] = {kNone, kNone, kNone, kNone, kNone, kNone};
  uint8_t depth[6] = {kNone, kNone, kNone, kNone, kNone, kNone};
  uint8_t zone[6] = {kNone, kNone, kNone, kNone, kNone, kNone};
};
// The deployment map's block queries that the geometry reads: zone, distance to the enemy and
// weighted sight score of a block index.
struct DeployQueries {
  int8_t (*zone)(int32_t blockIndex);
  int16_t (*distance)(int32_t blockIndex);
  int16_t (*visibility)(int32_t blockIndex, int16_t own, int16_t neutral, int16_t enemy);
};
const DeployQueries& ai_DeployMapQueries();
void ai_ObjectiveSector(uint8_t side, uint8_t other, PlanSectors& s);
void ai_GroupSectors(uint8_t side, PlanSectors& s);
void ai_GroupHomes(uint8_t side, const PlanSectors& s, const DeployQueries& q = ai_DeployMapQueries());
void ai_FirstMissionTargets(uint8_t side, uint8_t other, const PlanSectors& s,
                            const DeployQueries& q = ai_DeployMapQueries());

// ---- Support and goals ----
int32_t ai_SupportWeight(const AiTeam* enemy);
Goal* ai_CommanderGoalForTeam(AiTeam* team);
