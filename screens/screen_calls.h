// Calls the menu screens make into modules whose owners have not built them yet; each has a weak
// stand-in in screens/screen_calls.cpp that the owner's definition replaces.
#pragma once
#include <cstdint>

// The strategic screen's selected sector (map slot 0..43), -1 when none.
int32_t strat_SelectedSector();
