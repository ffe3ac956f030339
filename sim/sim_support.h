// Off-map support: the requests that aim the air strike and the two barrages, the air strike's
// run over its target, and the status icons shown for a soldier and a team.
#pragma once
#include <cstdint>

struct BattleData;
struct SoldierInstance;
struct TeamInstance;
struct WeaponInstance;

// Headings of the approach: 128 steps to a full turn.
inline constexpr int32_t kAirHeadings = 128;
inline constexpr float kAirHeadingStep = 0.0490873866f;
// Distance in map pixels from the target to the aircraft's approach start.
inline constexpr int32_t kAirApproachDistance = 450;

// The kind's time becomes the current tick.
void sim_StampAirStrike(uint8_t side);
void sim_StampSupport2(uint8_t side);

// The side's aircraft reaches map pixel (x, y): strafing lines, bombs and their sounds.
void sim_AirStrikeRun(BattleData& battle, uint8_t side, int32_t x, int32_t y);
void sim_AirStrikeRun(uint8_t side, int32_t x, int32_t y);
// One strafing round or bomb at (tile, element), its hits due at dueTick.
void sim_AirStrikeHitTile(int16_t tile, uint8_t element, int32_t dueTick, const WeaponInstance& weapon,
                          int32_t ammoKind);
