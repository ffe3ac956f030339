// Cease-fire requests, the battle-end texts, the lost-side test, victory-location points, the
// end-of-battle count of losses, the battle's scoring and the per-map battle event log.
#pragma once
#include <cstddef>
#include <cstdint>

struct GameRecord;
struct ScoreRecord;

// Counters of a ScoreRecord (what its side inflicted on the other side).
enum ScoreCounter : int {
  kScoreKilled = 0,  // soldiers of member kinds other than 1, 3, 4, 5
  kScoreIncapacitated = 1,
  kScoreCaptured = 2,
  kScoreArmourDestroyed = 3,
  kScoreArmourKnockedOut = 4,
  kScoreArmourCaptured = 5,
  kScoreVehicleDestroyed = 6,
  kScoreVehicleCaptured = 7,
  kScoreGunDestroyed = 8,
  kScoreGunCaptured = 9,
  kScoreCrewKilled = 10,  // soldiers of member kinds 1, 3, 4, 5
  kScoreCrewIncapacitated = 11,
  kScoreCrewCaptured = 12,
};
inline constexpr int kScoreCounters = 13;

// Size of each text buffer given to sim_BattleEndTexts.
inline constexpr size_t kBattleEndTextSize = 256;

// Stores the side's cease-fire request byte (1 = the side asks).
void sim_SetCeaseFireRequest(GameRecord& record, uint8_t value, uint8_t side);
// The same for the current game.
void sim_SetCeaseFireRequest(uint8_t side, uint8_t value);
// True when both sides ask; otherwise false and missingSide (may be null) is 1 when side 0 does
// not ask, 2 when side 1 does not.
bool sim_BothWantCeaseFire(const GameRecord& record, int32_t* missingSide);
// Side 0 has lost on codes 2 and 4, or (unless statusOnly) when its current points are 0 and the
// code does not say that side 1 lost (3, 5); side 1 likewise.
bool sim_SideHasLost(const GameRecord& record, uint8_t side, int32_t statusOnly);
// The debriefing's reason, result and verdict texts (each buffer kBattleEndTextSize bytes).
void sim_BattleEndTexts(const GameRecord& record, char* reason, char* result, char* verdict);
// Points of the 16 map points: 10 for a point one side holds alone, 5 each otherwise; all to the
// winner when the result code says a side lost. With write: the owner row and current points.
void sim_CountVictoryLocationPoints(GameRecord& record, uint8_t write, int32_t* side0, int32_t* side1);
// The end-of-battle count of both sides' losses into the battle records; with apply, vehicles and
// guns left in enemy-held blocks are taken and captives without a captor are freed.
void sim_ApplyBattleEnd(GameRecord& record, uint8_t apply, uint8_t write);
// Weight shares of the map points, the outcome -4..4 and, outside single battles, the totals.
void sim_ScoreBattle(GameRecord& record);
// Queries on a block index (block column + block row x block columns) and the map points.
bool sim_IsVictoryBlock(int32_t block, const GameRecord& record);
bool sim_VictoryBlockHeldBy(int32_t block, uint8_t side, const GameRecord& record);
int32_t sim_VictoryLocationIndex(int32_t block, const GameRecord& record);  // 0..15, 16 none
// The battle set-up's reset: both records cleared, start points counted (with write) into both,
// and the delayed hit and sound queues emptied.
void sim_ResetScoreRecords(ScoreRecord* side0, ScoreRecord* side1);
void sim_ClearScoreCounters(ScoreRecord& record);
void sim_AddScoreCounters(ScoreRecord& record, const ScoreRecord& added);
// Appends a lasting change of the current map to its event log (the map slot argument is not
// used); record null means the current game. A full log of 2,000 entries drops its oldest.
void sim_LogBattleEvent(int32_t mapSlot, int16_t tile, uint8_t element, uint8_t value3, uint8_t firstFlag,
                        uint8_t secondFlag, uint8_t thirdFlag, uint8_t byteA, uint8_t byteB, int32_t kindValue,
                        GameRecord* record);

// Both sides' cease-fire requests are set.
bool sim_CeaseFireAgreed(const GameRecord& record);
