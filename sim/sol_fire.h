// A soldier's fire value: the best his weapons can do at a range against a kind of target.
#pragma once
#include <cstdint>

#include "data/instance_types.h"
#include "data/roster_types.h"

// Over the working weapons of slots 0..3 and the kinds each has rounds of (or is loaded with) that it
// can fire at the range: the best fire value against the target kind, scaled by experience / 340, then
// divided by the condition; 0 while the soldier's morale is below normal or no weapon reaches.
int32_t sol_FirepowerAt(const SoldierInstance& soldier, int16_t range, int32_t targetKind);
// The same for a soldier not yet in battle: his type's weapons and rounds and his experience, without
// the morale and condition terms.
int32_t sol_TypeFirepowerAt(const SoldierBody& body, int16_t range, int32_t targetKind);
