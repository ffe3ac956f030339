// The monitor panel's line writer.
#include "battleui/ui_monitor.h"

void ui_MonitorLine(const char* text, MonitorPanel* panel, int32_t* cursor, uint8_t endOfLine) {
  if (panel) panel->Append(text, endOfLine);
  if (endOfLine && cursor) ++*cursor;
}
