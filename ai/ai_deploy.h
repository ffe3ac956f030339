// The AI's deployment: the value map that rates every block of the battle map for every kind of
// team, and the placement of the teams in their sides' deployment zones from it, with the presumed
// enemy positions each side starts with.
#pragma once
#include <cstdint>

#include "ai/ai.h"
#include "map/loc.h"

// The twelve placement values of a block, in record order.
enum DeployValue : int {
  kValueFoot,
  kValueType6,
  kValueFlame,
  kValueType7,
  kValueTracked,
  kValueSpare,
  kValueWheeled,
  kValueGun,
  kValueType2,
  kValueCommander,
  kValueCommandHalfTrack,
  kValueCommandTank,
  kDeployValueCount,
};

// One block of the value map.
struct DeployBlock {
  int8_t zone = -1;            // side whose deployment zone holds the block; -1 neither
  int16_t enemyDistance = 0;   // octile blocks to the other zone; 0 outside the zones
  int16_t enemyInSight = 0;    // blocks of the other zone in sight
  int16_t neutralInSight = 0;  // blocks of no zone in sight
  int16_t ownInSight = 0;      // blocks of its own zone in sight
  uint32_t flags = 0;          // bit 0 spacing spread applied; bits 1..3 terrain bonus 0..7
  int16_t value[kDeployValueCount] = {};
};

inline constexpr uint32_t kDeploySpaced = 1u << 0;
inline constexpr uint32_t kDeployBonusMask = 7u << 1;
// Selectors of a spread besides the AI team types: the three command values, none, all but the spare.
inline constexpr int32_t kSelectCommand = 17;
inline constexpr int32_t kSelectNone = 21;
inline constexpr int32_t kSelectAll = 22;

// ---- The value map ----
void ai_BuildDeployMap();       // zones, centroids, facings and sight counts
void ai_ComputeDeployValues();  // the per-side draws and every block's twelve values
void ai_FreeDeployMap();
// The block record; null without a map or off the grid.
DeployBlock* ai_DeployBlockAt(int blockColumn, int blockRow);
// The value slot that serves an AI team type; -1 for none.
int ai_DeployValueSlot(int32_t type);
// (7 x max + 3 x min) / 7 of the block differences.
int16_t ai_OctileDistance(int dColumn, int dRow);
void ai_SpreadDeployValue(int32_t selector, uint8_t side, const MapLocation& location, int16_t radius, int16_t amount,
                          uint8_t includeCentre);
void ai_MarkDeployBlockUsed(DeployBlock& block, const MapLocation& location);
void ai_ClearDeployBonus(uint8_t side);
void ai_SpreadVictoryLocationValues(const uint8_t posture[2]);
int16_t ai_MeanVictoryLocationDistance(uint8_t side);
// Distance to the nearest block of the zone; 1000 with out left at from when the zone has none.
int16_t ai_NearestZoneBlock(const MapLocation& from, MapLocation& out, int8_t zone);
uint8_t ai_FacingToNearestZone(int8_t blockColumn, int8_t blockRow, int8_t zone);  // 255 none
uint16_t ai_CountZoneBlocksInSight(const MapLocation& location, int8_t zone);
int8_t ai_DeployZoneOfBlock(int32_t block);       // -1 (255) without a map or out of range
int16_t ai_DeployDistanceOfBlock(int32_t block);  // rows x columns without a map or out of range
int16_t ai_DeployVisibilityScore(int32_t block, int16_t own, int16_t neutral, int16_t enemy);
// Values the map keeps per battle: per side the spacing drawn, and the spread range. The zone
// centroids and the sides' front and approach facings go to the commander's record when the map is
// built (its zone references, headings and approach facings).
int16_t ai_DeploySpacing(uint8_t side);  // 0..5
int16_t ai_DeploySpreadRange();          // 4, 6, 8 or 10
int32_t ai_DeployZoneBlockCount(int8_t zone);

// ---- Team deployment ----
// Places every team without a block position and makes each side's presumed enemy positions.
void ai_DeployTeams();
void ai_BestDeployBlock(AiTeam* team, AiTeamType type, uint8_t side, MapLocation& out, uint8_t groupDeployed,
                        int16_t leadership);
int16_t ai_GroupPlacementBonus(uint8_t front, int32_t mission, int32_t slot, const MapLocation& group,
                               const MapLocation& block, uint8_t stayNear);
int8_t ai_DeployPlaceForType(const MapLocation& block, AiTeamType type);
int8_t ai_GroupDeployPlace(const MapLocation& block, uint8_t side, AiTeamType type, MovementClass movementClass,
                           uint8_t front, int32_t mission, int32_t slot, const MapLocation& group, uint8_t stayNear);
bool ai_TryPlaceGun(AiTeam& team, uint8_t side, const MapLocation& location);
// The team deploys in its group's formation (the group's mission places it).
bool ai_IsGroupDeployed(const AiTeam* team);
