// The battle's message log: records, posting, scrolling, the log panel's rows (drawn through a
// 20-row cache), the summary line and the clicks that select a message's team.
#include "gen/ids.h"
#include "battleui/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/qd.h"
#include "battleui/sel.h"
#include "battleui/ui_roster.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "battleui/ui_view.h"
#include "data/db.h"
#include "shell/gdg.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "shell/ui_text.h"
#include "sim/sim.h"

using namespace battleui;

namespace {

// Keeps battle messages in a fixed pool and shows them in two places: the newest as the summary
// line, earlier ones as rows of the scrolling panel. A post takes a free record or recycles the
// oldest, rebuilds the oldest-first snapshot, scrolls to the newest end and marks the panel
// pending. A redraw then maps the visible window to panel rows and draws them, through the row
// cache once more than five messages exist; clicks are resolved against that same mapping. Posts
// are ignored until log_Create has made the pool, and log_ViewLineCount and log_BuildView must set
// the row count and rectangles before rows can be drawn.
constexpr int32_t kRowStyle = 11;
constexpr int32_t kSerialColour = 248;
constexpr int32_t kLayoutRows = 9;
constexpr uint32_t kCtrl = kModCtrl;

// A pool record is in either the free list or the active list, both chained through its next
// pointer. The arrays and summary below borrow records from the pool and own nothing.
struct LogState {
  MessageLogRecord* pool = nullptr;
  MessageLogRecord* freeList = nullptr;
  MessageLogRecord* head = nullptr;  // oldest
  MessageLogRecord* tail = nullptr;
  int32_t active = 0;
  int32_t serial = 0;
  MessageLogRecord* shown[kLogRecords] = {};
  int16_t shownCount = 0;
  int32_t rows = 0;  // R (stored as the panel's row count less one)
  int32_t top = 0, maxTop = 0;
  MessageLogRecord* visible[kLogVisibleRows] = {};
  int32_t visibleCount = 0;
  MessageLogRecord* rowRecord[kLogVisibleRows] = {};  // by panel row, as last laid out
  int32_t drawnRows = 0;
  // Row cache: kLogVisibleRows bands of one row each, used as a ring.
  DrawingPort* cache = nullptr;
  // The next band to overwrite. It moves on only at a cache miss and wraps after 20, so the band
  // drawn longest ago is replaced first.
  int32_t ring = 0;
  const MessageLogRecord* cached[kLogVisibleRows] = {};
  int32_t cachedCount = 0;
  int32_t copiedRows = 0;  // rows the cache served in the last pass
  const MessageLogRecord* summary = nullptr;
  // Set when the panel has to be redrawn. It stays set while the panel is hidden, so the first
  // redraw after it is shown catches up.
  bool pending = false;
  Rect rowRects[kLayoutRows] = {};
};

LogState g;

UiServices& S() { return ui_Services(); }

// Bounded copy into a message field: at most kLogTextBytes - 1 characters, always terminated.
void CopyField(char* out, const char* in) { std::snprintf(out, kLogTextBytes, "%s", in ? in : ""); }

ImageSize RowImage() {
  ImageSize s{0, 0};
  gdg_GetImageEntry(kLogRowImage, 0, &s);
  return s;
}

BattlePanel* Panel() { return ui_Screen().log; }
bool PanelShown() { return Panel() && Panel()->visible; }

// Flattens the active list into an array so that scrolling can address messages by index. It has
// to run after the list changes and before ComputeVisible reads the array.
void RebuildShown() {
  g.shownCount = 0;
  for (MessageLogRecord* r = g.head; r && g.shownCount < kLogRecords; r = r->next) g.shown[g.shownCount++] = r;
}

// Collects the window that starts at top. With 10 messages shown and rows at 5, top is at most 4,
// so the window is 4 to 8 and message 9, the newest, is left to the summary line.
void ComputeVisible() {
  g.visibleCount = 0;
  if (g.shownCount <= 0) return;
  const int32_t end = std::min(g.top + g.rows - 1, g.shownCount - 1);
  for (int32_t i = g.top; i <= end && g.visibleCount < kLogVisibleRows; ++i) g.visible[g.visibleCount++] = g.shown[i];
}

}  // namespace

// Steps the font size down one at a time until the text fits or the smallest size is reached. The
// style is selected first, which undoes the size left by the previous row. The chosen size stays
// set on the port, so the caller can measure and draw with it straight away.
int16_t log_FitRowText(const char* text, int32_t width) {
  int16_t size = qd_TextStyles()[kRowStyle].size;
  qd_UseTextStyle(kRowStyle);
  while (size > kLogSmallestTextSize && ui_TextWidth(text) > width) qd_SetFontSize(--size);
  return size;
}

namespace {

// Draws one message into the rectangle's row: background, title, text and serial.
void DrawRowContents(DrawingPort* port, const MessageLogRecord& r, int32_t left, int32_t top, int32_t textDy) {
  const ImageSize row = RowImage();
  gdg_DrawImage(port, kLogRowImage, left, top, 0, 0);
  // The row may go into the cache rather than the frame, so the caller's port is put back at the
  // end.
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(port);
  if (qd_BeginDraw()) {
    qd_UseTextStyle(kRowStyle);
    char serial[16];
    std::snprintf(serial, sizeof serial, "(%d)", static_cast<int>(r.serial));
    const int32_t serialLeft = left + row.width - 2 - ui_TextWidth(serial);
    // Each line is cut to the row: the title ends before the serial, the text at the right edge.
    char title[kLogTextBytes], text[kLogTextBytes];
    // Work on copies: the cuts below must not shorten the text stored in the log.
    CopyField(title, r.title);
    CopyField(text, r.text);
    // The title starts 3 pixels inside the row and must stop 2 pixels before the serial, so a
    // longer serial leaves it less room.
    ui_TruncateText(title, serialLeft - 2 - (left + 3), false, sizeof title);
    ui_DrawText(title, left + 3, top + 10, r.titleColour);
    ui_DrawText(serial, serialLeft, top + 10, kSerialColour);
    // The message itself is never cut: a text too wide for the row is set in a smaller size.
    log_FitRowText(text, row.width - 2 - 3);
    ui_TruncateText(text, row.width - 2 - 3, false, sizeof text);  // only what no legible size holds
    ui_DrawText(text, left + 3, top + textDy, r.textColour);
    qd_EndDraw();
  }
  if (saved) qd_SetPort(saved);
}

void CopyPortRect(DrawingPort* from, DrawingPort* to, const Rect& src, const Rect& dst) {
  if (!from || !to) return;
  qd_CopyBits(qd_PortPixels(from), qd_PortPixels(to), src, dst, 0, 0);
}

// The cached band holding the record, or -1.
int32_t CachedBand(const MessageLogRecord* r) {
  for (int32_t i = 0; i < g.cachedCount; ++i)
    if (g.cached[i] == r) return i;
  return -1;
}

// Messages without a team, or whose team has class -1, do nothing when clicked. The record holds a
// plain pointer that is read at click time, so the team has to outlive its messages.
void ActOnRecord(const MessageLogRecord* r) {
  if (!r || !r->team || r->team->teamClass == -1) return;
  TeamInstance* team = r->team;
  if (IsOwn(team))
    sel_ClickTeam(team, 0, true);
  else
    sel_SelectTeam(0, team);
  ui_CentreOnTeam(team);
  ui_DrawRosterBar(false, false);
}

// A positive delta moves towards newer messages. With top and maxTop both 4, a step of -3 gives 1,
// and another gives 0 because of the clamp.
void ScrollBy(int32_t delta) {
  g.top = std::clamp(g.top + delta, 0, g.maxTop);
  if (g.shownCount > 0) ComputeVisible();
  g.pending = true;
  log_RedrawView(false, false);
}

int32_t StepOf(uint32_t clickFlags) { return (clickFlags & kCtrl) ? 3 : 1; }
// A callback receives only the result, so the button is looked up again for its click flags: with
// Ctrl held the step is 3 rows, otherwise 1.
void OlderPressed(int32_t result) {
  if (!result) return;
  Gadget* b = Panel() && Panel()->gadgets ? gdg_Get(Panel()->gadgets, 0) : nullptr;
  log_ScrollDown(StepOf(b ? static_cast<uint32_t>(gdg_GetClickFlags(b)) : 0));
}
void NewerPressed(int32_t result) {
  if (!result) return;
  Gadget* b = Panel() && Panel()->gadgets ? gdg_Get(Panel()->gadgets, 1) : nullptr;
  log_ScrollUp(StepOf(b ? static_cast<uint32_t>(gdg_GetClickFlags(b)) : 0));
}

}  // namespace

int32_t log_KindColour(int32_t kind) {
  static constexpr int32_t kColours[5] = {24, 40, 56, 88, 0};
  return kind >= 0 && kind <= 4 ? kColours[kind] : -1;
}

void log_Create() {
  // Makes a second call harmless: the previous pool and cache are released before new ones are
  // made.
  log_Destroy();
  g.pool = new MessageLogRecord[kLogRecords];
  // Pushing from the last record to the first leaves pool[0] at the front of the free list, so
  // records are handed out in array order.
  for (int32_t i = kLogRecords - 1; i >= 0; --i) {
    g.pool[i].next = g.freeList;
    g.freeList = &g.pool[i];
  }
  const ImageSize row = RowImage();
  // Without a usable row image there is no cache, and log_DrawNewLines draws straight into the
  // frame instead.
  if (row.width > 0 && row.height > 0)
    qd_NewOffscreenPort(&g.cache, 16, Rect{0, 0, row.width, row.height * kLogVisibleRows});
}

void log_Destroy() {
  if (g.cache) qd_DisposePort(g.cache);
  delete[] g.pool;
  // This also clears the row count, the rectangles and the serial, so the panel has to be measured
  // and built again and numbering restarts at 1.
  g = LogState{};
}

void log_PostTeamMessage(TeamInstance* team, const char* text, int32_t kind) {
  log_AddMessage(team, team ? team->body.name : "", text, 0, kind);
}

void log_PostMessage(const char* title, const char* text) { log_AddMessage(nullptr, title, text, 1, 3); }

void log_AddMessage(TeamInstance* team, const char* title, const char* text, int32_t tag, int32_t kind) {
  if (!g.pool) return;
  MessageLogRecord* r = g.freeList;
  if (r) {
    g.freeList = r->next;
  } else if (g.active >= 2) {
    // Recycle the oldest message. At least two must be active, so that head is still a record
    // afterwards and tail stays valid for the append below.
    r = g.head;
    g.head = r->next;
    --g.active;
    for (int32_t i = 0; i < g.cachedCount; ++i)
      if (g.cached[i] == r) g.cached[i] = nullptr;  // the record returns with a new message
    // The summary is recognised by its address, so a recycled record would otherwise pass for the
    // message already drawn.
    if (g.summary == r) g.summary = nullptr;
  } else {
    return;
  }
  *r = MessageLogRecord{};
  CopyField(r->title, title);
  CopyField(r->text, text);
  r->tag = tag;
  r->team = team;
  r->kind = kind;
  r->serial = ++g.serial;
  // A kind outside 0..4 gives -1, which becomes colour 0.
  r->textColour = std::max(0, log_KindColour(kind));
  if (g.tail && g.head)
    g.tail->next = r;
  else
    g.head = r;
  g.tail = r;
  ++g.active;
  RebuildShown();
  // The extra 1 keeps the newest message out of the panel when the list is longer than the window.
  // A post always scrolls back to the newest end, even if the player had scrolled away.
  g.maxTop = std::max(0, g.shownCount - g.rows - 1);
  g.top = g.maxTop;
  ComputeVisible();
  app_NoteEvent((std::string("message [") + r->title + "] " + r->text).c_str());
  log_DrawSummary(false);
  g.pending = true;
  // Outside a running battle the message is stored without a sound, and the pending flag leaves
  // the panel to a later redraw.
  if (sim_IsBattleActive() && !sim_IsSuspended()) {
    S().playSound(kSoundNotice);
    log_RedrawView(false, false);
  }
}

// Picks one text for the damage bits by a fixed priority, not by bit value: 0x10 is tested before
// 0x20, so damage 0x30 gives text 296. A value equal to the vehicle's present condition is not
// reported, so the call has to come before the condition is updated.
void log_VehicleDamageMessage(VehicleInstance* vehicle, int32_t damage) {
  if (!vehicle || vehicle->side > 1 || damage == vehicle->condition) return;
  int32_t state = 0;
  if (damage & 0x40)
    state = 295;
  else if (damage & 0x10)
    state = 296;
  else if (damage & 0x20)
    state = 297;
  else if (damage & 0x08)
    state = 298;
  else if (damage & 0x04)
    state = 299;
  else if (!(damage & 0x02))
    state = 301;
  auto& teams = g_units.teams[vehicle->side];
  TeamInstance* team =
      vehicle->team >= 0 && static_cast<size_t>(vehicle->team) < teams.size() ? &teams[size_t(vehicle->team)] : nullptr;
  // State is still 0 when, of the bits tested, just 0x02 is set; the wording then depends on
  // whether the team has a gun class. A vehicle without a valid team gets text 300.
  if (!state) state = team && team_HasGunClass(team->teamClass) ? 301 : 300;
  char number[12];
  std::snprintf(number, sizeof number, "%d", vehicle->team + 1);
  const char* pieces[2] = {number, res_GetString(state)};
  char line[kLogTextBytes];
  FormatPieces(line, sizeof line, res_GetString(kTextVehicleLine), pieces, 2);
  log_PostTeamMessage(team, line, 2);
}

// Stores one less than the rows that fit: room for 6 rows is kept as 5, and 0 or 1 as 0.
void log_SetRowCount(int32_t rows) { g.rows = std::max(0, rows - 1); }

// Emptying the visible count and the cache makes the rows be collected and drawn afresh; the
// visible records come back with the next post or scroll.
void log_ViewLineCount() {
  const ImageSize row = RowImage();
  const BattlePanel* p = Panel();
  if (p && row.height > 0) log_SetRowCount((p->inner.bottom - p->inner.top) / row.height);
  g.visibleCount = 0;
  g.cachedCount = 0;
}

void log_BuildView() {
  BattlePanel* p = Panel();
  if (!p) return;
  const ImageSize row = RowImage();
  for (int32_t i = 0; i < kLayoutRows; ++i) {
    const int32_t top = p->inner.top + 17 + i * row.height;
    g.rowRects[i] = Rect{p->inner.left + 4, top, p->inner.left + 4 + row.width, top + row.height};
  }
  if (!p->gadgets) return;
  // The button callbacks fetch the older button as gadget 0 and the newer one as gadget 1, so the
  // list has to be empty when this runs and the two must be added in this order.
  const int32_t n = gdg_Count(p->gadgets);
  ImageSize older{0, 0}, newer{0, 0};
  gdg_GetImageEntry(kLogOlderImage, 0, &older);
  gdg_GetImageEntry(kLogNewerImage, 0, &newer);
  auto* up = new Gadget(
      kGadgetHeldButton,
      Rect{p->outer.left + 163, p->outer.top + 18, p->outer.left + 163 + older.width, p->outer.top + 18 + older.height},
      kLogOlderImage, nullptr);
  auto* down = new Gadget(
      kGadgetHeldButton,
      Rect{p->outer.left + 163, p->outer.top + 78, p->outer.left + 163 + newer.width, p->outer.top + 78 + newer.height},
      kLogNewerImage, nullptr);
  gdg_SetCallback(up, OlderPressed);
  gdg_SetCallback(down, NewerPressed);
  gdg_PutInList(up, p->gadgets, n);
  gdg_PutInList(down, p->gadgets, n + 1);
}

void log_LayoutRows() {
  std::fill(std::begin(g.rowRecord), std::end(g.rowRecord), nullptr);
  g.drawnRows = 0;
  const int32_t n = g.shownCount;
  if (n >= 5) {
    for (int32_t i = 0; i < g.visibleCount && i < g.rows && i < kLogVisibleRows; ++i) g.rowRecord[i] = g.visible[i];
    g.drawnRows = std::min(g.visibleCount, g.rows);
  } else {
    // Short lists sit at the bottom of three rows, without the newest message. With n = 3, records
    // 0 and 1 go to rows 1 and 2, and row 0 stays null and is drawn empty; with n = 2 the one
    // older message goes to row 2.
    for (int32_t i = 0; i < n - 1 && i < g.visibleCount; ++i) {
      const int32_t row = 4 - n + i;
      if (row >= 0 && row < kLogVisibleRows) g.rowRecord[row] = g.visible[i];
    }
    g.drawnRows = n > 1 ? 3 : 0;
  }
}

void log_RedrawView(bool force, bool forceAlso) {
  // Returning before the flag is cleared keeps the request alive for a hidden panel.
  if (!PanelShown() || !(g.pending || force || forceAlso)) return;
  log_LayoutRows();
  log_DrawNewLines(true);
  g.pending = false;
}

// Draws the rows placed by the last log_LayoutRows, which must run first. An empty row still gets
// its background, which covers what was there before.
void log_DrawNewLines(bool toScreen) {
  BattlePanel* p = Panel();
  DrawingPort* frame = ui_Screen().mapSurface;
  if (!p || !frame) return;
  const ImageSize row = RowImage();
  g.copiedRows = 0;
  for (int32_t i = 0; i < g.drawnRows && i < kLayoutRows; ++i) {
    const MessageLogRecord* r = g.rowRecord[i];
    const Rect& dst = g.rowRects[i];
    if (!r) {
      gdg_DrawImage(frame, kLogRowImage, dst.left, dst.top, 0, 0);
    } else if (g.shownCount <= 5 || !g.cache) {
      DrawRowContents(frame, *r, dst.left, dst.top, 21);
    } else {
      int32_t band = CachedBand(r);
      if (band < 0) {
        // On a miss the row is drawn once at the cache's left edge and remembered by record
        // address; later passes copy the band instead of setting the text again.
        band = g.ring;
        DrawRowContents(g.cache, *r, 0, band * row.height, 21);
        g.cached[band] = r;
        g.cachedCount = std::max(g.cachedCount, band + 1);
        g.ring = (g.ring + 1) % kLogVisibleRows;
      } else {
        ++g.copiedRows;
      }
      CopyPortRect(g.cache, frame, Rect{0, band * row.height, row.width, (band + 1) * row.height}, dst);
    }
  }
  if (toScreen) ui_CopyFrameToScreen(p->outer);
}

// Fills the panel with empty rows while it has at most two messages, using a fixed pitch of 25
// pixels.
void log_DrawRowFrames() {
  BattlePanel* p = Panel();
  DrawingPort* frame = ui_Screen().mapSurface;
  if (!p || !frame || g.shownCount > 2) return;
  for (int32_t i = 0; i < g.rows; ++i)
    gdg_DrawImage(frame, kLogRowImage, p->outer.left + 4, p->outer.top + 17 + 25 * i, 0, 0);
}

void log_DrawSummary(bool force) {
  const BattlePanel* strip = ui_Screen().teamStrip;
  DrawingPort* frame = ui_Screen().mapSurface;
  if (!strip || !frame) return;
  const MessageLogRecord* r = g.shownCount > 0 ? g.shown[g.shownCount - 1] : nullptr;
  // Forgetting the drawn record makes the newest message count as changed, so its text is drawn
  // again.
  if (force) g.summary = nullptr;
  const int32_t x = strip->inner.left + 625, y = strip->inner.top + 2;
  const ImageSize row = RowImage();
  if (g.copiedRows == 0 || r != g.summary) {
    gdg_DrawImage(frame, kLogRowImage, x, y, 0, 0);
    if (r && r != g.summary) {
      DrawRowContents(frame, *r, x, y, 20);
      g.summary = r;
    }
  }
  ui_CopyFrameToScreen(Rect{x, y, x + row.width, y + row.height});
  g.pending = true;
}

void log_OnViewClick(int32_t x, int32_t y, uint32_t flags) {
  BattlePanel* p = Panel();
  if (!p) return;
  // The scroll buttons come first; a click on one of them must not also select a team.
  if (p->gadgets && gdg_HitTest(p->gadgets, x, y, static_cast<int16_t>(flags)) >= 0) return;
  if (g.shownCount < 2) return;
  // Tests the rows as last laid out, so the click goes to the message placed in that row even if
  // the visible window has changed since.
  for (int32_t i = 0; i < g.drawnRows && i < kLayoutRows; ++i) {
    if (!g.rowRecord[i] || !Inside(g.rowRects[i], x, y)) continue;
    S().playSound(kSoundDrag);
    ActOnRecord(g.rowRecord[i]);
    return;
  }
}

void log_OnSummaryClick() { ActOnRecord(log_SummaryRecord()); }

void log_ScrollUp(int32_t step) { ScrollBy(step); }
void log_ScrollDown(int32_t step) { ScrollBy(-step); }

MessageLogView log_View() {
  return MessageLogView{g.active, g.shownCount, g.rows, g.top, g.maxTop, g.visibleCount, g.serial};
}
const MessageLogRecord* log_Shown(int32_t i) { return i >= 0 && i < g.shownCount ? g.shown[i] : nullptr; }
const MessageLogRecord* log_Visible(int32_t i) { return i >= 0 && i < g.visibleCount ? g.visible[i] : nullptr; }
const MessageLogRecord* log_RowRecord(int32_t row) {
  return row >= 0 && row < kLogVisibleRows ? g.rowRecord[row] : nullptr;
}
const MessageLogRecord* log_SummaryRecord() { return g.shownCount > 0 ? g.shown[g.shownCount - 1] : nullptr; }
