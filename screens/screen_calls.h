// Calls the menu screens make into modules whose owners have not built them yet; each has a weak
// stand-in in screens/screen_calls.cpp that the owner's definition replaces.
#pragma once
#include <cstdint>

// Re-lays out the battle screen after the plain-screen setting changed.
void ui_ToggleExpandedViewCmd();
// Restarts the ambience of a voice bank (0 Allied, 1 Axis) after its setting changed.
void ui_AmbienceCmd(int32_t bank);
// The strategic screen's selected sector (map slot 0..43), -1 when none.
int32_t strat_SelectedSector();
