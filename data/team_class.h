// Team classes (the TeamClass of a team type and of its teams) and the kinds of team they make.
#pragma once
#include <cstdint>

enum TeamClass : int32_t {
  kTeamClassNone = -1,  // an empty record
  kTeamClassTankFirst = 1,
  kTeamClassTankLast = 2,
  kTeamClassCrew = 3,  // a vehicle's crew on foot
  kTeamClassGunFirst = 13,
  kTeamClassGunLast = 21,
  kTeamClassVehicleFirst = 22,
  kTeamClassCount = 39,
};

// The two tank classes (1 and 2).
constexpr bool team_HasTankClass(int32_t teamClass) {
  return teamClass == kTeamClassTankFirst || teamClass == kTeamClassTankLast;
}
// A vehicle team's class: 1, 2 or 22 and above (the team is one when it also has a vehicle).
constexpr bool team_HasVehicleClass(int32_t teamClass) {
  return team_HasTankClass(teamClass) || teamClass >= kTeamClassVehicleFirst;
}
// A gun team's class: 13..21.
constexpr bool team_HasGunClass(int32_t teamClass) {
  return teamClass >= kTeamClassGunFirst && teamClass <= kTeamClassGunLast;
}
// A class that crews a vehicle or a gun: 1, 2 or 13 and above.
constexpr bool team_HasCrewedClass(int32_t teamClass) {
  return team_HasTankClass(teamClass) || teamClass >= kTeamClassGunFirst;
}
