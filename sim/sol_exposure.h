// A soldier's exposure table: protection and cover toward each of ten directions (eight
// facings, from above, no direction) where he stands, in his stance.
#pragma once
#include <cstdint>

#include "data/instance_types.h"

// The record keeps protection per direction in `cover` and cover in `protection`.
inline constexpr int kExposureDirections = 10;

// Rebuilds the soldier's table from his element, stance, condition, experience and morale.
void sol_UpdateExposure(SoldierInstance& soldier);
// Protection (0..511) and cover toward direction 0..9 as if the soldier stood on (tile, element)
// in that stance (0 prone, 1 crouched, 2 standing).
void sol_ElementProtection(const SoldierInstance& soldier, int16_t tile, uint8_t element, uint8_t stance,
                           uint8_t direction, int32_t kind, int32_t& protection, int32_t& cover);
// A crewman's protection (0..511; 511 in a closed station) and cover (his station's armour) toward
// direction 0..9, blended with his vehicle's own values.
void sol_CrewProtection(const SoldierInstance& soldier, uint8_t direction, int32_t& protection, int32_t& cover);
// Mean scaled cover over the facings his team watches, its facing and that facing's neighbours;
// the plain sum when fewer than two count.
int32_t sol_ArcProtection(const SoldierInstance& soldier);
