// Team state derived from the members or the vehicle: position, averages and exposure, command,
// side cohesion, arc protection; the kinds of team and the active-member iterator.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// Team kinds by class: a vehicle team has a vehicle and class 1, 2 or 22 and above; a gun team
// a vehicle and class 13..21; every other team (also any without a vehicle) is infantry.
bool team_IsVehicleTeam(const TeamInstance& team);
bool team_IsGunTeam(const TeamInstance& team);
// The crewed-weapon team: class 1, 2 or 13 and above, with a vehicle (a vehicle or a gun team).
bool team_IsVehicleOrGunTeam(const TeamInstance& team);
inline bool team_IsCrewTeam(const TeamInstance& team) { return team.teamClass == kTeamClassCrew; }
// Checked lookups in the battle's instance arrays; null for none or an index outside them.
SoldierInstance* team_SoldierAt(uint8_t side, int16_t index);
VehicleInstance* team_VehicleOf(const TeamInstance& team);
// Out of action: status above 1 or no team type.
bool team_IsOutOfAction(const TeamInstance& team);

// Values of a team that its instance record has no field for; one per team record, reset with
// the battle's team arrays (the record is found by side and index).
struct TeamStateExtra {
  int16_t ownCommandLevel = 0;      // 0..8 from the leader's rank
  int16_t highestCommandLevel = 0;  // the highest command level it has had
  uint8_t stance = 0;               // highest stance of the counted members
  uint8_t seenEnemyMask = 0;        // facings toward enemies in sight
  int32_t ammunitionLevel = 0;      // 0..512
  uint8_t orderIssued = 0;          // the given order came from the player or the deployment drag
  uint8_t givenPrecise = 0;         // precise flag of the given order
  uint8_t scanArc = 0;              // 1..5
  uint8_t ownReaction = 0;          // the working order is a reaction of its own
  // Awareness and think state.
  uint8_t inSightMask = 0;      // facings toward enemies in line of sight (hidden or not)
  uint8_t threatInView = 0;     // a seen enemy that can hurt the team came into view
  uint8_t threatInViewAck = 0;  // the copy team think has acted on
  int32_t highestThreat = 0;    // highest threat rating of an enemy in sight, decaying
  int32_t lastReaction = 0;     // tick of the last own reaction to fire
  uint8_t workingPrecise = 0;   // precise flag of the working order
  uint8_t activityPrecise = 0;  // precise flag of the activity
  int32_t stageCounter = 0;     // reactions of its own the team has given itself
};
// The extra values of a team; null for a team outside the battle's arrays.
TeamStateExtra* team_Extra(const TeamInstance& team);
// Drops every team's extra values (at the battle start and in tests).
void team_ResetExtras();

// One team record's defaults (name "Unknown", no type, members or vehicle).
void team_InitTeamInstance(int32_t index, uint8_t side);
// The next member from the cursor (0 to start) that is in action (HealthState below 3, not left
// the map or led off); advances the cursor past him. Null when none is left.
SoldierInstance* team_NextActiveMember(const TeamInstance& team, uint8_t& cursor);
// Position from the members or the vehicle.
void team_UpdatePosition(TeamInstance& team);
// Averages, exposure, stance, active count and command; returns the active count.
int16_t team_UpdateStatistics(TeamInstance& team);
// Own command level 1..8 of a team of this class led by a leader of rank r.
int16_t team_OwnCommandLevel(int32_t teamClass, int32_t rank);
// Command level from the side's leaders in range.
void team_UpdateCommand(TeamInstance& team);
// The side's cohesion: weighted mean of its teams' cohesion, stored as at least 1; returned unclamped.
int32_t team_ComputeSideCohesion(uint8_t side);
int32_t team_SideCohesion(uint8_t side);  // the stored value (at least 1 once computed)
// Mean of the scaled cover over the fire-direction facings, the facing and its two neighbours;
// the plain sum when fewer than two count.
int32_t team_ArcProtection(const TeamInstance& team);

// Strength for the AI: the team type's value scaled by the ammunition level and by the weighted
// share of members (and vehicle) still in action; reduced counts a quarter for guns, immobile
// vehicles and stressed teams.
int32_t team_StrengthValue(const TeamInstance& team, uint8_t reduced);
// The team's ammunition against its type's full load: 0..512.
int32_t team_AmmunitionLevel(const TeamInstance& team);
// Refreshes the ammunition level (warning an attacking team that runs low) and the cohesion 0..511
// from the fit members' morale, experience, fatigue and morale states, the side's cohesion, the
// command level, the leader and the ammunition.
void team_UpdateCohesion(TeamInstance& team);
// The active share of the team type's crew size through the morale curve: 0..511; 0 without a type.
int32_t team_StrengthClass(const TeamInstance& team);

// Command radius of a command level 0..8, in half-elements.
int16_t team_CommandRadius(int16_t level);

// A message for the team's side (sound -1 for none).
void team_PostMessage(TeamInstance* team, const char* message, int32_t flag, int32_t sound);
// Team hooks of the simulation's events.
void team_EndFireGoal(TeamInstance& team);  // result 8 when its goal is Attack or Smoke at
void team_SetClass(TeamInstance& team, int32_t teamClass);
void team_SetAiSplitState(TeamInstance& team, int32_t flag);
void team_SetAiMobility(TeamInstance& team, int32_t value);
// One duty step of a crewman of a gun or vehicle team; 1 when an action was started.
uint8_t team_CrewDuty(SoldierInstance& soldier);
// 3 careful, 4 normal or 5 fast; distance in half-elements.
int32_t team_VehicleGait(const TeamInstance& team, int32_t distance);
// Every present member leaves the map.
void team_LeaveMap(TeamInstance& team);
