// The monitor panel's line writer: the read-outs of the simulation append their text pieces here.
#pragma once
#include <cstdint>

#include "sim/readout.h"

// Appends a piece to the panel's current line and advances the cursor when the line is closed.
void ui_MonitorLine(const char* text, MonitorPanel* panel, int32_t* cursor, uint8_t endOfLine);
