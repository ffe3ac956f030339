// The battle's message log: a pool of 75 messages about teams and events, the newest shown as the
// summary line of the team strip, the ones before it listed in the scrolling log panel; clicking a
// message about a team selects it and centres the view on it. Main thread only.
#pragma once
#include <cstdint>

struct TeamInstance;
struct VehicleInstance;

inline constexpr int32_t kLogRecords = 75;
inline constexpr int32_t kLogTextBytes = 80;
inline constexpr int32_t kLogVisibleRows = 20;
inline constexpr int32_t kLogRowImage = 37, kLogOlderImage = 40, kLogNewerImage = 39;
inline constexpr int16_t kLogSmallestTextSize = 9;  // the smallest size a message is set in

struct MessageLogRecord {
  int32_t tag = -1;  // -1 while free
  int32_t kind = 0;  // colour class 0..4
  TeamInstance* team = nullptr;
  char title[kLogTextBytes] = {};
  char text[kLogTextBytes] = {};
  int32_t titleColour = 0;
  int32_t textColour = 0;
  int32_t serial = 0;
  MessageLogRecord* next = nullptr;
};

// What the tests and the panels read of the log.
struct MessageLogView {
  int32_t active = 0;  // records in the active list
  int32_t shown = 0;   // N
  int32_t rows = 0;    // R, the stored row count
  int32_t top = 0, maxTop = 0;
  int32_t visible = 0;  // records top .. end
  int32_t serial = 0;   // the last serial given
};

// Palette index of the second line by colour class; -1 for a class outside 0..4.
int32_t log_KindColour(int32_t kind);

void log_Create();
void log_Destroy();
void log_PostTeamMessage(TeamInstance* team, const char* text, int32_t kind);
void log_PostMessage(const char* title, const char* text);
void log_AddMessage(TeamInstance* team, const char* title, const char* text, int32_t tag, int32_t kind);
// The simulation's report of new damage to a vehicle: a message about its team.
void log_VehicleDamageMessage(VehicleInstance* vehicle, int32_t damage);

void log_SetRowCount(int32_t rows);
void log_ViewLineCount();
void log_BuildView();
void log_LayoutRows();
void log_RedrawView(bool force, bool forceAlso);
void log_DrawNewLines(bool toScreen);
void log_DrawRowFrames();
// Selects the log rows' text style on the current port, in the largest size from the style's own
// down to kLogSmallestTextSize at which the text is at most width pixels wide; returns that size.
int16_t log_FitRowText(const char* text, int32_t width);
void log_DrawSummary(bool force);
void log_OnViewClick(int32_t x, int32_t y, uint32_t flags);
void log_OnSummaryClick();
void log_ScrollUp(int32_t step);    // newer messages (the lower button)
void log_ScrollDown(int32_t step);  // older messages (the upper button)

MessageLogView log_View();
// The i-th shown record (oldest first), the i-th visible record, and the record in panel row r as
// the last layout placed it; null when there is none.
const MessageLogRecord* log_Shown(int32_t i);
const MessageLogRecord* log_Visible(int32_t i);
const MessageLogRecord* log_RowRecord(int32_t row);
const MessageLogRecord* log_SummaryRecord();  // the newest message, null when none
