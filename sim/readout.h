// Value helpers shared by the simulation, the AI, the interface and the soldier records: the six
// bands of the 0..511 attribute scale, the ratio score of two strengths, a team's visibility level
// under the game's rules and the rounds left for a soldier's weapon in hand.
#pragma once
#include <cstdint>

struct AiTeam;
struct GameSetup;
struct SoldierInstance;

// The game set-up record's block from the side strengths to the time limit, copied by the caller.
struct SetupRuleValues {
  int32_t strength[2] = {0, 0};
  uint8_t ruleFlags[15] = {};
  int32_t timeLimit = 0;
};
SetupRuleValues sim_CopyRuleValues(const GameSetup& setup);

// Band 0..5 of a 0..511 value (upper limits 162, 214, 256, 298, 350).
uint8_t sim_ValueBand(int32_t value);
// Typical value of a band 0..5; any other band gives 511.
int32_t sim_BandValue(int8_t band);
// Score 0..128 of strength a against b: 0 up to a = 7/8 b, 64 at a = b, 128 from a = 1.5 b.
int32_t sim_RatioScore(int32_t a, int32_t b);
// VisibilityLevel 0..4 of the AI team's instance, 4 when the other side sees the enemy by the rules;
// 255 when the record has no instance.
uint8_t sim_TeamVisibilityLevel(const SetupRuleValues* rules, const AiTeam* team);

// ---- Monitor read-outs: the simulation's state of a unit, printed piece by piece ----
struct ActionSlot;
struct FirePlan;
struct TeamOrder;

// A monitor panel of the battle interface; it receives the read-outs' text pieces.
class MonitorPanel {
 public:
  virtual ~MonitorPanel() = default;
  // Appends text to the current line; endOfLine closes the line.
  virtual void Append(const char* text, uint8_t endOfLine) = 0;
};

// The position form "T:col-row(tile) E:element M:blockCol-blockRow(block)".
void sim_MonitorPosition(int16_t tile, uint8_t element, MonitorPanel* panel, int32_t* cursor, uint8_t endOfLine);
// Facing 0..7 as " N".."NW", 255 as "xx", then "-L"/"-M"/"-R" for sub-position 0..2, else "  ".
void sim_MonitorFacing(uint8_t facing, int32_t subPosition, MonitorPanel* panel, int32_t* cursor, uint8_t endOfLine);
// The FireStatus word and the last shot's figures.
void sim_MonitorFireStatus(int32_t fireStatus, const FirePlan& fire, MonitorPanel* panel, int32_t* cursor,
                           uint8_t endOfLine);
// The action of slot 0 (legs) or 1 (hands), with the weapon or waypoint detail when asked.
void sim_MonitorActionSlot(const SoldierInstance& soldier, int slot, uint8_t detail, MonitorPanel* panel,
                           int32_t* cursor);
void sim_MonitorTeamOrder(const TeamOrder& order, MonitorPanel* panel, int32_t* cursor);
struct Goal;
// The goal's tag ("NONE", "INVD", "TM 3, 4" ... "??") with its target block.
void sim_MonitorGoal(const Goal* goal, MonitorPanel* panel, int32_t* cursor);
// The team panel, twelve lines.
struct TeamInstance;
void sim_MonitorTeam(const TeamInstance& team, MonitorPanel* panel, int32_t* cursor);
// The soldier panel, thirteen lines.
void sim_MonitorSoldier(const SoldierInstance& soldier, MonitorPanel* panel, int32_t* cursor);
struct VehicleInstance;
// The vehicle panel: name and crew, movement, directions, condition, each crew post, cover, threat.
void sim_MonitorVehicle(const VehicleInstance& vehicle, MonitorPanel* panel, int32_t* cursor);
