// Per-battle instances of soldiers, teams, vehicles and weapons (built from the rosters at the battle start).
#pragma once
#include <cstdint>

#include "data/battle_types.h"
#include "data/roster_types.h"
#include "data/team_class.h"

struct AiTeam;  // the AI's record of one team
struct Goal;    // an AI goal

// Enumerations stored in the instances.
enum HealthState : int32_t { kHealthy = 1, kWounded = 2, kIncapacitated = 3, kDead = 4 };
enum SoldierCondition : uint8_t {
  kCondGood = 1,
  kCondSuppressed = 2,
  kCondPinned = 3,
  kCondCowered = 4,
  kCondStunned = 5
};
enum MoraleState : uint8_t {
  kMoraleRouted = 1,
  kMoralePanicky = 2,
  kMoraleBroken = 3,
  kMoraleNormal = 4,
  kMoraleHeroic = 5,
  kMoraleFanatic = 6,
  kMoraleBerserk = 7,
};
enum TeamStatus : int32_t {
  kTeamActive = 0,
  kTeamActive1 = 1,
  kTeamPrisoner = 2,
  kTeamAbandoned = 3,
  kTeamLeftMap = 4,
  kTeamDead = 5,
};
// VehicleCondition flag bits; rules compare the whole byte (below 4, below 8).
enum : uint8_t {
  kVehGood = 0x00,  // no flag
  kVehMinorDamage = 0x01,
  kVehImmobilized = 0x02,
  kVehAbandoned = 0x04,
  kVehDestroyed = 0x08,
  kVehBurning = 0x10,
  kVehExploded = 0x20,
  kVehBurnedOut = 0x40,
};
// Soldier instance states beyond the crew role.
enum : int32_t { kSoldierRemoved = -1, kSoldierCaptive = 6, kSoldierLeftMap = 7, kSoldierLedOff = 8 };
// WeaponInstance flag bits.
enum : uint32_t {
  kWpnJammed = 0x01,
  kWpnMalfunctioned = 0x02,
  kWpnDestroyed = 0x04,
  kWpnLoaded = 0x08,
  kWpnSetUp = 0x10
};

// One action slot of a soldier (slot 0 the legs, slot 1 the hands).
struct ActionSlot {
  int32_t code = 1;      // SoldierAction (1 Rest)
  int32_t elapsed = 0;   // ticks
  int32_t duration = 0;  // ticks
  int16_t targetTile = -1;
  uint8_t targetElement = 255;
  uint8_t targetFacing = 0;
  int16_t steps = 0;  // movement steps taken toward the target
};

// A team's order in the simulation.
struct TeamOrder {
  int32_t code = 11;  // TeamOrderCode (11 Defend at)
  int16_t tile = 0;
  uint8_t element = 0;
  int16_t targetTeam = -1;
  uint8_t targetSide = 255;
  int32_t serial = 0;
};

inline constexpr int kTeamWaypoints = 40;

// The soldier's fire plan: weapon, ammunition, target and the target's geometry, and the figures of
// the last shot resolved from it. Candidate plans are full copies.
inline constexpr int kLineOfFirePositions = 127;  // tiles of the path to the target, -1 (0xFFFF) ends
struct FirePlan {
  uint8_t slot = 255;      // weapon slot 0..4 (4 hand-to-hand), 255 none
  uint8_t ammoKind = 255;  // AmmoKind, 255 none
  int32_t fireMode = 0;    // 0 direct fire, 1 indirect fire (fire at an area)
  int16_t targetSoldier = -1;
  uint8_t targetVehicle = 255;
  int16_t targetTeam = -1;
  uint8_t targetSide = 255;
  uint16_t targetTile = 0xFFFF;  // the aim tile, 0xFFFF none
  uint8_t targetElement = 255;
  int16_t aimTarget = -1;       // the tile the aim count refers to (last target marker)
  int16_t aimCount = 0;         // 0..4 shots in a row at that target (shot streak)
  int32_t lineObstruction = 0;  // obstruction of the last line-of-fire walk; the shot's handicap
  int16_t range = 0;            // half-elements, heights counted
  uint8_t direction = 0;        // Facing from the target toward the shooter, 8 the same place
  int32_t directionSpread = 0;  // sub-position of that facing; passed on with incoming fire
  int32_t targetProtection = 0;
  int32_t targetCover = 0;
  int16_t lineOfFire[kLineOfFirePositions] = {};
  int32_t aimSteadiness = 0;  // 0..511, 0 not steady
  uint8_t blind = 0;          // 1 firing without seeing the target
  int32_t hitChance = 0;      // 0..511; the last shot's hit value once resolved
  int32_t shotRecord1 = 0;    // the last shot's cover value
  int32_t effect = 0;         // power at the range with the ammunition; the last shot's power
  int32_t shotRecord2 = 0;    // the last shot's protection
};

inline constexpr int kSoldierWeaponSlots = 5;
// Indexes of a soldier's battle tallies: damage scored on class-1 vehicles, other vehicles, class-4
// vehicles, soldiers in other states, soldiers in states 1, 3, 4 or 5; merit; falls in morale.
enum : int { kTallyMerit = 5, kTallyFalls = 6 };

struct SoldierInstance {
  int16_t index = 0;
  uint8_t side = 0;
  int32_t state = -1;  // 0 or crew role 1..5 in the battle; 6 captive, 7 left the map, 8 led off; -1 removed
  int16_t team = -1;
  int16_t memberSlot = -1;
  SoldierBody body;
  int16_t tallies[7] = {};                                      // battle counters c1..c7 (see the kTally indexes)
  int16_t stock[kSoldierWeaponSlots][5] = {};                   // carried units per weapon slot and AmmoKind
  int16_t weapons[kSoldierWeaponSlots] = {-1, -1, -1, -1, -1};  // WeaponInstance per slot
  int32_t flameCharge = 0;
  int32_t personalProtection[2] = {};  // from the soldier type
  int32_t personalWeight[2] = {};      // their weights out of 128
  int32_t health = kDead;              // HealthState
  uint8_t condition = kCondGood;
  uint8_t moraleState = kMoraleNormal;
  uint32_t holdCounters = 0;  // bits 0..3 ConditionHold, 4..7 MoraleHold
  int32_t fatigue = 0;        // 0..511
  int32_t exertion = 0;       // 0..511
  int32_t cover[10] = {};     // per Facing (8 above, 9 below)
  int32_t protection[10] = {};
  uint8_t stance = 0;
  int16_t tile = -1;
  uint8_t element = 255;
  uint8_t facing = 0;
  int16_t stepTile = -1;
  uint8_t stepElement = 255;
  uint8_t stepMark = 255;
  uint8_t scanMask = 0;
  uint8_t coverFacingMask = 0;
  int32_t stress = 0;
  int32_t morale = 0;
  int32_t moraleBeforeTeam = 0;
  int32_t shock = 0;
  int32_t stressPressure = 0;
  int32_t fatiguePressure = 0;
  ActionSlot slots[2];
  int16_t waypoint = 0;
  int16_t coverTile = -1;
  uint8_t coverElement = 255;
  int32_t value = 0;
  int16_t positionA = -1;
  uint8_t elementA = 255;
  int16_t positionB = -1;
  uint8_t elementB = 255;
  int16_t coverNoProgress = 0;
  int16_t coverBestDistance = 999;
  int16_t coverStartDistance = 999;
  FirePlan fire;
  int16_t targetTeam = -1;  // last aimed-at team; once captive, the captor team
  int16_t lastTargetTile = -1;
  int32_t legMode = 5;
  int32_t fireStatus = 14;
  int32_t hardestAction = 0;
  uint8_t visibility = 0;
  int32_t exposure = 0;
  int16_t counter = 200;
  int16_t baseLoad = 0;
  int16_t encumbrance = 0;
  int16_t load = 0;
  int16_t loadCopy = 0;  // the load with the team weapon's ammunition shared out
  uint8_t overrunVehicle = 255;
  uint8_t reEvaluated = 0;
  uint8_t firstTick = 0;  // cleared by the vehicle update while the battle has just started
  // Mirrored from the server on a network client.
  uint8_t syncWeaponSlot = 255;
  int16_t syncWeaponValue = 0;  // the value of the weapon in hand
  int16_t syncRounds = 0;
  uint16_t outlineColour = 0;
  int32_t statusIcon = 0;
  int32_t statusCode = 0;
  // Kept by the soldier's decisions (think, steps, cover and fire choice).
  int16_t adjacentSoldier = -1;   // enemy soldier he closes in on, -1 none
  uint8_t adjacentVehicle = 255;  // enemy vehicle he intercepts, 255 none
  uint8_t closeThreat = 0;        // 1 while an enemy is close enough to close in or intercept
  uint8_t restMask = 0;           // facings watched while resting
  uint8_t bounding = 0;           // 1 while leap-frogging ahead of his team
  int32_t ammoLevel = 512;        // 0..512 share of the starting ammunition still carried
};

struct TeamInstance {
  int16_t index = 0;
  uint8_t side = 0;
  TeamBody body;
  int32_t teamClass = -1;
  char nameCopy[26] = {};
  int32_t status = -1;        // TeamStatus
  int32_t fightingValue = 0;  // 0..512
  int16_t membersPresent = 0;
  int16_t commandLevel = 0;
  int16_t commandLevelCopy = 0;
  uint8_t commanderRank = 255;
  int16_t leadership = 0;
  int16_t roles[5] = {-1, -1, -1, -1, -1};  // leader, gunner, assistant gunner, two further posts
  uint8_t facing = 0;
  uint8_t markByte = 255;
  int16_t tile = -1;
  uint8_t element = 255;
  int16_t destTile = -1;
  uint8_t destElement = 255;
  int32_t cover[10] = {};
  int32_t protection[10] = {};
  uint8_t fireReacted = 0;
  int32_t fireReaction = 0;  // 0 none, 1 pending, 2 handled
  uint8_t underFire = 0;
  int32_t lastFireReceived = 0;
  uint8_t scanMask = 0;
  int32_t experience = 0;
  int32_t morale = 0;
  int32_t fatigue = 0;
  uint8_t heightOffset = 0;
  int32_t cohesion = 0;
  uint32_t stressBits = 0;
  uint32_t stressBits2 = 0;
  int32_t teamStress = 0;
  uint8_t stressed = 0;
  uint8_t readyCount = 0;
  TeamOrder newOrder;
  int16_t waypointCount = 0;
  int16_t waypointIndex = 0;
  Waypoint waypoints[kTeamWaypoints];
  TeamOrder executingOrder;
  TeamOrder currentOrder;
  TeamOrder fourthOrder;
  int32_t orderStartTick = 0;
  int16_t arrivedCount = 0;
  AiTeam* ai = nullptr;
  uint8_t visibility = 0;
  int32_t exposure = 0;
  int16_t mergePartner = -1;
  int16_t parentTeam = -1;      // the team this one was split off from, -1 none
  uint8_t formerVehicle = 255;  // the vehicle its crew bailed out of, 255 none
  uint8_t takenOverVehicle = 255;
  int16_t formerMembers[kTeamMemberSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  uint8_t firepowerBands[2][6] = {};
  uint8_t hazardMessage = 0;
  // Mirrored from the server on a network client.
  int16_t netStatusIcon = 0;
  int32_t shownGoalType = 0;
  int32_t ordered = 0;
  int32_t speed = 0;
  uint8_t hasAmmunition = 0;
  uint8_t mark = 0;
  uint16_t markerColour = 0;
  uint8_t fireKind8 = 0;
  uint16_t barColour = 0;
  uint8_t abandonedVehicle = 0;
  // Kept by the soldiers' decisions.
  int16_t boundingCount = 0;  // members leap-frogging now
  int16_t servedTeam = -1;    // team whose weapon or vehicle this team serves, -1 none
  int32_t moraleFlags = 0;    // low three bits: morale marks of the team
  uint8_t alertMask = 0;      // facings the team is alerted toward
  // The AI step the team carries out (not owned; the AI clears it before ending a chain) and the
  // block place of its target location.
  Goal* goal = nullptr;
  uint8_t goalPlace = 255;
};

// One weapon mount of a vehicle instance (0 hull, 1 turret).
struct InstanceMount {
  int16_t weapons[3] = {-1, -1, -1};
  int16_t stock[3][5] = {};
  int16_t direction = 0;
  int16_t wantedDirection = 0;
  int16_t gunTarget = -1;
};

struct VehicleInstance {
  uint8_t index = 0;
  uint8_t side = 0;
  VehicleBody body;
  int16_t team = -1;
  InstanceMount mounts[2];
  int16_t crew[7] = {-1, -1, -1, -1, -1, -1, -1};
  uint8_t crewExposed[7] = {};
  int32_t bogState = 0;   // 0 free, 1 bogging, 2 bogged down, 3 immobilised by terrain, 4 taken by the enemy
  uint8_t condition = 0;  // VehicleCondition bits
  // Per direction (Facings 0..7, 8 from above, 9 from below), in the order of the record: the
  // protection first, then the cover, as soldiers and teams keep theirs.
  int32_t cover[10] = {};            // protection 0..511 toward each direction
  int32_t extraProtection[10] = {};  // cover toward each direction
  int32_t driveState = 2;
  int16_t speed = 0;
  int16_t tile = -1;
  uint8_t element = 255;
  uint8_t sub[2] = {};
  int16_t driveTile = -1;
  uint8_t driveElement = 255;
  uint8_t driveSub[2] = {};
  int16_t driveStep = -1;
  int16_t destTile = -1;
  uint8_t destElement = 255;
  int16_t prevTile = -1;
  uint8_t prevElement = 255;
  int16_t threatDirection = -1;
  int32_t threatRating = 0;
  uint8_t turretSettled = 0;
  uint8_t targeted = 0;
  uint8_t scanMasks[2] = {};
  uint8_t identified = 0;  // the enemy has been told what this vehicle is
  // Kept by the vehicle modules: state, driving and the ground under the hull.
  int32_t stateValue = 0;         // 0..4 (4 once lost at the battle's end)
  int16_t plannedDirection = -1;  // Direction 0..127 of the planned step, -1 none
  int32_t stepTime = 0;           // ticks of the planned step, 0 none
  uint32_t routeSerial = 0;       // activity serial the drive was last planned for
  int32_t stuckCount = 0;         // failed step searches in a row
  uint8_t blocked = 0;            // 1 when the last search met a vehicle in the way
  int16_t waitTile = -1;          // waiting point, -1 none
  uint8_t waitElement = 255;
  int32_t retryCount = 0;        // fresh starts after being stuck
  uint8_t groundLevels[9] = {};  // front/middle/rear by left, centre, right columns
  uint8_t smokeFired = 0;        // 1 once the crew fired a smoke round toward a threat
};

struct WeaponInstance {
  int16_t index = 0;
  int32_t weaponType = -1;  // -1 = free entry
  int16_t owner = -1;
  int16_t spare = -1;
  int16_t second = -1;
  uint8_t spareByte = 255;
  uint8_t vehicle = 255;
  uint8_t mount = 255;
  uint8_t gun = 255;
  uint32_t flags = 0;
  uint8_t ammoLoaded = 255;
  uint8_t lastFired = 255;
  int16_t ammoInClip = 0;
  int32_t heat = 0;
  int32_t word = 0;
};
