// The battle AI's team records (map/ai_types.h) and driver: one AiTeam per team of the battle (and per
// contact or presumed enemy position), the five lists that hold them, their accessors, the driver with
// its team supervision and planning, the reactions to fire and hits, and the services the map and
// the simulation use (victory locations, movement classes).
#pragma once
#include <cstdint>

#include "ai/goal.h"
#include "map/ai_types.h"
#include "map/loc.h"
#include "map/map_types.h"

struct BlockSet;
struct PathResult;
struct TeamInstance;
struct PositionCandidate;

// ---- Records: creation, removal, search and counting ----
// Null when side or real is not 0/1, or memory runs out. fixed: a record whose control cannot change.
AiTeam* ai_NewTeam(const char* name, uint8_t side, const MapLocation* location, TeamInstance* instance, int32_t real,
                   int32_t type, uint8_t fixed);
void ai_DeleteTeam(AiTeam* team);   // removes a team for good (reason 21)
void ai_DropContact(AiTeam* team);  // removes a contact or presumed position (reason 12)
// The record that preceded it in the global list, or null; a record not in the list is left alone.
AiTeam* ai_DestroyTeam(AiTeam* team, int32_t reason);
// Ends the record's goals and every reference to it.
void ai_DetachTeam(AiTeam* team, int32_t reason);
void ai_ResetTeams();
void ai_ResetNameCounter();  // the running name counter of real teams becomes 1
void ai_PrunePresumedPositions(const MapLocation& location);
AiTeam* ai_CopyTeam(const AiTeam* team);
void ai_FreeTeamCopy(AiTeam* copy);
AiTeam* ai_NextContact(AiTeam* after);
AiTeam* ai_NextContactOfSide(AiTeam* after, uint8_t side);
AiTeam* ai_NextMarked(AiTeam* after);
void ai_MarkAllTeams(bool on);
AiTeam* ai_TeamById(int16_t id);
int32_t ai_TeamCount();
int32_t ai_ComputerTeamCount();
int16_t ai_LostTeamCount(uint8_t side);
void ai_RebuildTeamLists();
// List heads: every record (newest first), every real record, and per side all and real records.
AiTeam* ai_FirstTeam();
AiTeam* ai_FirstRealTeam();
AiTeam* ai_FirstSideTeam(uint8_t side);
AiTeam* ai_FirstSideRealTeam(uint8_t side);

// ---- Accessors (a null record gives the "none" value) ----
const char* ai_TeamName(const AiTeam* team);
uint8_t ai_TeamSide(const AiTeam* team);        // 255 for null
int8_t ai_TeamBlockColumn(const AiTeam* team);  // -1 (255) for null
int8_t ai_TeamBlockRow(const AiTeam* team);
int8_t ai_TeamBlockPlace(const AiTeam* team);
int16_t ai_TeamTileIndex(AiTeam* team);  // -1 for null
TeamInstance* ai_TeamInstanceOf(const AiTeam* team);
Goal* ai_TeamCurrentGoal(const AiTeam* team);
Goal* ai_TeamWaypointGoals(const AiTeam* team);
void ai_SetTeamControl(AiTeam* team, int32_t control);
void ai_SetTeamDefaultControl(AiTeam* team, int32_t control);
void ai_SetTeamFacing(AiTeam* team, int32_t facing);
int32_t ai_TeamStrength(const AiTeam* team);
int32_t ai_TeamSecondStrength(const AiTeam* team);
int32_t ai_TeamFullStrength(const AiTeam* team);
int32_t ai_TeamFullSecondStrength(const AiTeam* team);
void ai_SetTeamStrength(AiTeam* team, int32_t value1, int32_t value0);
void ai_SetTeamFullStrength(AiTeam* team, int32_t value1, int32_t value0);
int32_t ai_TeamCohesion(const AiTeam* team);
void ai_SetTeamCohesion(AiTeam* team, int32_t value);  // 0..512
int32_t ai_TeamRating(const AiTeam* team);
void ai_SetTeamRating(AiTeam* team, int32_t value);  // 0..512
uint8_t ai_TeamIsCohesive(const AiTeam* team);
void ai_SetTeamCohesive(AiTeam* team, uint8_t value);
int16_t ai_TeamMemberCount(const AiTeam* team);
void ai_SetTeamMemberCount(AiTeam* team, int32_t count);
void ai_SetTeamSplitState(AiTeam* team, int32_t value);
void ai_SetTeamMobility(AiTeam* team, int32_t value);
int16_t ai_TeamSearchRecord(const AiTeam* team);
uint8_t ai_TeamGroup(const AiTeam* team);  // 0 for null
void ai_SetTeamGroup(AiTeam* team, int32_t group);
void ai_ClearTeamGroup(AiTeam* team);
void ai_SetTeamConsidered(AiTeam* team, bool on);
void ai_SetTeamNeedsPlanning(AiTeam* team, bool on);
MovementClass ai_MovementClassOf(int32_t type);
AiTeamType ai_TypeOfMovementClass(uint8_t movementClass);
void ai_AdvanceTeamTo(AiTeam* team, const Goal* step);
bool ai_InThreatRange(const AiTeam* team, const MapLocation& from, const MapLocation& to);
void ai_SetTeamType(AiTeam* team, int32_t type);
void ai_UpdateFireKinds(AiTeam* team);
// The type's kind: vehicles 8..13 and 18..20, guns 14..16, tracked 11..13 and 19.
bool ai_IsVehicleType(int32_t type);
bool ai_IsGunType(int32_t type);
bool ai_IsTrackedType(int32_t type);
// The type's name text for the monitor panel.
const char* ai_TypeName(int32_t type);

// ---- The driver ----
void ai_Tick(uint8_t quota);
void ai_SuperviseSteps();
Goal* ai_PlanSteps(AiTeam* team);
void ai_GoalEnded(Goal* goal, int32_t result);
void ai_PassPlanningToken(uint8_t side);
void ai_CheckInitiative(AiTeam* team);
uint8_t ai_InFinalPhase();
int16_t ai_Second();                // battle clock / 100
void ai_SetSecond(int16_t second);  // the AI clock of tests and the reset
int32_t ai_CallCount();
uint8_t ai_PlanningSide();
void ai_SetPlanningSide(uint8_t side);
bool ai_Quiet();  // ended goals are not reported while set
void ai_SetQuiet(bool quiet);
void ai_ResetDriver();

// ---- Goal results and reactions ----
Goal* ai_EndSteps(AiTeam* team, int32_t result);
void ai_GiveOrderGoal(AiTeam* team, Goal* goal);
Goal* ai_Engage(AiTeam* team, AiTeam* target);
int8_t ai_ApproachSide(AiTeam* team, AiTeam* target);
void ai_OnFired(AiTeam* shooter, AiTeam* target);
void ai_OnFiredAtLocation(AiTeam* shooter, int16_t tile);
void ai_OnTeamHit(AiTeam* team);
void ai_OnFirstContact();
// The block's threat word (aiFlags bits 0..27) becomes 0 and its hazard flag (aiFlags bit 28) takes on.
void ai_SetBlockHazard(int8_t blockColumn, int8_t blockRow, bool on);
inline constexpr uint32_t kBlockThreatMask = 0x0FFFFFFFu;
inline constexpr uint32_t kBlockHazardFlag = 1u << 28;
// The block's occupancy count (BlockInfo::aiState bits 7..14): footprints of one side's teams in and
// heading to the block.
inline constexpr uint32_t kBlockOccupancyShift = 7;
inline constexpr uint32_t kBlockOccupancyMask = 0xFFu << kBlockOccupancyShift;
void ai_RecheckAttacks();
// While set, a result 21 report does not remove its team again (a removal is under way).
bool ai_RemovalGuard();
bool ai_SetRemovalGuard(bool on);  // the previous value
// Drops the team's order goal (notice with the result, then freed) and ends its steps with it.
void ai_DropGoals(AiTeam* team, int32_t result);

// ---- Victory locations ----

void ai_AddVictoryLocation(int8_t owner, int8_t blockColumn, int8_t blockRow, int32_t points);
VictoryLocation* ai_NextVictoryLocation(VictoryLocation* location);
bool ai_CaptureVictoryLocation(int8_t blockColumn, int8_t blockRow, int8_t owner);
void ai_FreeVictoryLocations();
void ai_SupportKind0Arrived(uint8_t side);  // air support
void ai_SupportKind1Arrived(uint8_t side);  // barrage
void ai_SupportKind2Arrived(uint8_t side);  // heavy barrage
uint8_t ai_CommanderAnswerCeaseFire();      // 1 = agrees
void ai_PeriodicUpdate();
// Resets the AI's battle state and installs the goal engine's entries in the order services.
void ai_Reset();
// Runs the battle's time-slice yield inside long loops of the AI and the route search.
void ai_YieldTimeSlice();

// ---- AI utilities ----
int16_t ai_Random();                                // one draw of the deterministic generator
int16_t ai_AddAngle(int32_t angle, int32_t delta);  // 0..359; 0 for arguments out of range
int16_t ai_AngleArc(int32_t start, int32_t end);    // clockwise width; 0 out of range
int16_t ai_WidenArc(int32_t angle, int16_t& start, int16_t& end);
uint8_t ai_BearingToFacing(int32_t degrees);  // Facing, 255 outside 0..359
void ai_ReportOutcome(Goal* goal, int32_t result);
// Posts the text for a team of the local player's side (kinds 1..5 give styles 0..4).
void ai_TeamMessage(const char* text, AiTeam* team, int32_t kind);
// Clears the current step that the team's instance holds.
void ai_ClearTeamStep(AiTeam* team);

// ---- Target assignment and team tests ----
// The asking team's target after assigning targets to side's records of kind (0 real teams, 1 contacts
// and spotted records); planned: records are assessed at their move or self-directed goal's location.
AiTeam* ai_AssignTargets(AiTeam* asking, uint8_t side, int32_t kind, uint8_t realOnly, uint8_t spottedOnly,
                         uint8_t planned);
AiTeam* ai_BestTarget(AiTeam* team, uint8_t realOnly, uint8_t spottedOnly);
int16_t ai_CollectTargetLinks(AiTeam* team, uint8_t realOnly, uint8_t spottedOnly, int32_t kind);
void ai_ChooseTarget(AiTeam* team);
void ai_ForceBalance(uint8_t side, int32_t& enemyEngaged, int32_t& ownEngaged, int32_t& ownWeight,
                     int32_t& enemyWeight);
// The same with the team assessed at l; every assigned target and the team's assessment are restored.
AiTeam* ai_ForceBalanceAt(AiTeam* team, const MapLocation& l, int32_t& enemyEngaged, int32_t& ownEngaged,
                          int32_t& ownWeight, int32_t& enemyWeight);
int32_t ai_EngagedStrength(uint8_t side);
void ai_TargetedWeights(uint8_t side, int32_t& own, int32_t& enemy);
bool ai_FriendInLineOfFire(const AiTeam* team, const MapLocation& target);
AiTeam* ai_ThreatToTeam(const AiTeam* team);
AiTeam* ai_ThreatToLocation(uint8_t side, const MapLocation& l);
uint16_t ai_EngageableVictoryLocations(const AiTeam* team);
AiTeam* ai_RecordAtBlock(uint8_t side, const MapLocation& candidate);
bool ai_IsTargetOfEnemy(const AiTeam* team);
// The engagement test of the initiative check: an enemy's head step attacks the team or fires at it.
bool ai_IsEngaged(const AiTeam* team);
bool ai_FireAimedNear(const AiTeam* firer, const AiTeam* team, const MapLocation& l);
bool ai_SideHasKnownRecord(uint8_t side);
int32_t ai_SpottedTeamCount(uint8_t side);
int32_t ai_RealTeamCount(uint8_t side);
bool ai_RecordInView(const AiTeam* team, uint8_t& flag);
bool ai_TrackedEnemyInReach(const AiTeam* team);
bool ai_ArmourThreatInReach(const AiTeam* team);
bool ai_MayRedirectTeam(const AiTeam* team);
bool ai_IsArmourThreatType(int32_t type);
bool ai_IsFlaggedTrackedTeam(const AiTeam* team);
bool ai_TeamHasWeaponReady(const AiTeam* team);
// The threat value of the attacker against the target, both where they stand.
int32_t ai_ThreatValueAgainst(const AiTeam* attacker, const AiTeam* target);

// ---- Contacts, spotting and block threat ----
// The map's attack value of a record (or of an AI type alone) at a location against another; type 255
// reads as 1, and a location without a tile first gets its block's centre (the location is changed).
int32_t ai_ThreatValue(const AiTeam* attacker, int32_t attackerType, MapLocation& attackerAt, const AiTeam* target,
                       int32_t targetType, MapLocation& targetAt);
int32_t ai_ChanceUnion(int32_t a, int32_t b);  // on the 0..128 scale
// The block's threat value (0..127) against side's teams of the movement class (foot for class 0).
int32_t ai_BlockEnemyThreat(uint8_t side, const MapLocation& l, int32_t movementClass);
void ai_DecayMarks(const MapLocation& block, uint8_t side);
// Spotting flags from each team's visibility, contacts where teams went out of sight, side marks.
void ai_UpdateContacts();
// Both spotting flags of a team not under AI control.
void ai_MarkSpotted(AiTeam* team);
void ai_MarkBlockThreatStale();
bool ai_BlockThreatStale();
int32_t ai_UpdateBlockThreat();  // 1: recomputes every block's threat word
// Two records see each other: for two real teams the awareness of the first about the second shows
// both marks; otherwise their blocks see each other (the first as observer).
bool ai_SeeEachOther(const AiTeam* a, const AiTeam* b);
bool ai_BlocksSee(const MapLocation& from, int32_t observerTall, int32_t targetTall, const MapLocation& to);
// Position candidates (the record and the other list operations: ai/ai_cand.h).
PositionCandidate* ai_NewCandidate(PositionCandidate* head, const MapLocation& location);
void ai_FreeCandidates(PositionCandidate* head);
// The sight set of the location's block for the observer and target heights; null off the grid.
const BlockSet* ai_BlockSetOf(const MapLocation& block, int32_t observerTall, int32_t targetTall);

// ---- Movement goals ----
struct OrderPoint;
// The player's Move, Fast and Sneak orders (route value -2 or 0..4, kind 0..3, speed 0..3); null when
// out of range.
Goal* ai_NewMoveOrderGoal(AiTeam* team, uint8_t blockColumn, uint8_t blockRow, int16_t routeValue, uint8_t place,
                          int32_t kind, int32_t speed, uint8_t element);
// The same through 1..20 map-pixel points, the last the destination.
Goal* ai_NewMoveOrderGoalWithWaypoints(AiTeam* team, int16_t routeValue, int32_t kind, int32_t speed,
                                       const OrderPoint* points, int32_t count);
Goal* ai_NewSmokeOrderGoal(AiTeam* team, uint8_t blockColumn, uint8_t blockRow, int8_t place, uint8_t element);
// A waypoint step (posture and speed 0..3), value 8.
Goal* ai_NewWaypointGoal(AiTeam* team, const MapLocation& l, uint8_t facing, uint8_t posture, uint8_t speed,
                         uint8_t report);
// One call of a move order's route stages: request, search, steps; the chain of steps or null.
Goal* ai_AdvanceMoveOrder(AiTeam* team);
Goal* ai_StepsFromRoute(AiTeam* team);
void ai_ChooseMoveStyle(const AiTeam* team, int32_t arrivalPosture, int32_t& posture, int32_t& speed);
// A new chain to the next halt of the team's steps, linked to that halt; the old chain is cut before it.
Goal* ai_RerouteToNextHalt(AiTeam* team);
// Fire at a contact's block from beside it, or a waypoint toward it.
Goal* ai_NewApproachGoal(AiTeam* team, AiTeam* target);
Goal* ai_CoverMoveWithSmoke(AiTeam* team, const MapLocation& waypoint, const MapLocation& orderLocation);
// The simulation's notice that a team reached a new tile.
void ai_TeamMoved(AiTeam* team, int16_t tile, uint8_t element);
// The team's move style recomputed as if fired upon now; true when its head step's posture or speed
// differs from it.
bool ai_RecomputeMovementUnderFire(AiTeam* team);
// Occupancy of every block by the team's side, the team itself left out.
void ai_UpdateOccupancy(const AiTeam* team);
int32_t ai_BlockOccupancy(const MapLocation& l);  // 0..255
// The facing from l toward the first known enemy whose threat there exceeds 13; 255 none.
uint8_t ai_ThreatFacingAt(const AiTeam* team, const MapLocation& l, uint8_t realOnly);

// ---- Self-directed planning and position choice ----
// One planning call for a team whose order goal is self-directed: a step, or null while it works.
Goal* ai_PlanSelfDirected(AiTeam* team);
Goal* ai_ArriveNearGoal(AiTeam* team);
// The route request of the position search (allowed blocks, nearby enemy vehicles kept clear).
void ai_RequestRoute(AiTeam* team);
Goal* ai_PlanCommandType(AiTeam* team);
// A foot team under AI control whose tile gives cover of at most 52 for its type.
bool ai_OutOfCover(const AiTeam* team);
// The blocks a team may take up (caller owns the set); restrict adds the objective restriction.
BlockSet* ai_AllowedBlocks(AiTeam* team, uint8_t restrict);
int32_t ai_MembersHeadingTo(uint8_t side, const PositionCandidate& candidate, const AiTeam* team);
bool ai_BlockFree(const AiTeam* team, const PositionCandidate& candidate);
bool ai_RejectPosition(const AiTeam* team, const PositionCandidate& candidate, const BlockSet& allowed);
bool ai_PositionSafe(const AiTeam* team, const MapLocation& l);
// The three scoring passes of the position choice: 1 when the pass is finished (with candidates).
uint8_t ai_ScorePositions(AiTeam* team);
uint8_t ai_ScoreThreats(AiTeam* team);
uint8_t ai_ScoreRoutes(AiTeam* team);
// Block by block from the team's block to the location: the costs, exposures and steps; false when
// the walk leaves the grid.
bool ai_WalkCost(const AiTeam* team, const MapLocation& to, int32_t& cost, int32_t& exposure, int32_t& steps);

// ---- The computer commander: its side, posture, groups and support calls ----
int8_t ai_ComputerSide();                    // -1 none
uint8_t ai_SideDefaultFacing(uint8_t side);  // 255 none
int32_t ai_SidePosture(uint8_t side);        // -1 for a side other than 0/1
void ai_LeaveGroup(AiTeam* team);
void ai_GroupMarkArrival(AiTeam* team);
int32_t ai_GroupOrderCode(const AiTeam* team);  // 255 none
bool ai_GroupStageTest(const AiTeam* team, int32_t code);
bool ai_SupportReady(int32_t kind);
void ai_CallSupport();
void ai_CallSupportKind1();
void ai_CallSupportKind2();
void ai_CommanderEndPhase(int32_t ticksLeft);  // the goals were dropped before the battle end
uint8_t ai_UpdateGroups(uint8_t side);         // 1 when the commander's per-side step did work
void ai_CommanderPassStep();                   // after each supervision pass
