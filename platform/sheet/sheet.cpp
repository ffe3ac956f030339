// The property sheet engine, main-thread periodic timers and BMP files. With a display the sheet
// is drawn over the last presented frame (tabs, controls, OK and Cancel); headless it is answered
// from the input script and logged.
#include "platform/sheet/sheet.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/fs/fs.h"
#include "platform/gdi/gdi.h"
#include "platform/headless/headless.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"

namespace pf {

// Runs modal property sheets and also holds the periodic timers and the BMP helpers. sheet_Run
// copies the page descriptions into a Sheet on its own stack, initialises the pages, then loops
// until Finish marks the sheet ended. Headless, the loop takes script answers; with a display it
// draws and reads window messages. Both paths end in the same Press, Select, ChangePage and
// Finish, so page procedures get the same messages either way. Procedures read and change control
// state through the page_ functions. Timers share one map and run only when mmt_Dispatch is
// called, which the interactive loop and the scripted wait do.
struct SheetControl {
  DialogControl c;
  bool checked = false;
  std::vector<std::string> rows;
  // Index into rows, or -1 for none. Draw indexes rows with it unchecked, so whoever sets it must
  // keep it in range; rows are only ever appended, so a valid index stays valid.
  int selection = -1;
  // Holds width x height pixels for Frame controls and stays empty for other kinds. It is sized
  // once in sheet_Run, so the pointer from page_FramePixels holds while the sheet is open.
  std::vector<uint16_t> pixels;  // frames
};

// Procedures and callers hold the address of a page, so the vector of pages must not be resized
// once the pages are filled in.
struct SheetPage {
  Sheet* sheet = nullptr;
  int index = 0;
  SheetPageDesc desc;
  std::vector<SheetControl> controls;
};

// Lives on the stack of sheet_Run, so pointers to it or to its pages are dead once that call
// returns.
struct Sheet {
  std::string caption;
  std::vector<SheetPage> pages;
  int current = 0;
  bool contextHelp = true;
  bool centered = false;
  bool foreground = false;
  // Set only by Finish; both loops run until it is true.
  bool ended = false;
  int result = 0;
  int x = 0, y = 0, width = 0, height = 0;
  // The picture under the sheet. Draw works on a fresh copy of it, and sheet_Run presents it
  // unchanged at the end to wipe the sheet off.
  std::vector<uint16_t> background;
  int frameW = 0, frameH = 0;
  bool frameRgb565 = true;
};

namespace {

Sheet* g_current = nullptr;
constexpr int kTabHeight = 22, kButtonsHeight = 34, kTitleHeight = 20;

// The first control with the id wins. A null page or unknown id gives null, which the page_
// functions turn into a no-op or a default value.
SheetControl* Find(SheetPage* page, int id) {
  if (!page) return nullptr;
  for (auto& c : page->controls)
    if (c.c.id == id) return &c;
  return nullptr;
}

// Drops the procedure's return value. kPageKillActive is therefore sent by calling the procedure
// directly, because its answer decides whether the page may be left.
void Send(SheetPage* page, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
  page->desc.proc(page, message, wparam, lparam);
}

// A radio button checks itself and unchecks the radio buttons next to it in the template.
void CheckRadio(SheetPage* page, SheetControl* radio) {
  // The group is the unbroken run of radio buttons around the pressed one. With radios at indices
  // 2, 3 and 4 and a check box at 5, pressing 3 clears 2 and 4 and stops at 5.
  size_t at = static_cast<size_t>(radio - page->controls.data());
  for (size_t i = at; i-- > 0 && page->controls[i].c.kind == ControlKind::Radio;) page->controls[i].checked = false;
  for (size_t i = at + 1; i < page->controls.size() && page->controls[i].c.kind == ControlKind::Radio; ++i)
    page->controls[i].checked = false;
  radio->checked = true;
}

// The control's state changes before the message goes out, so the procedure already reads the new
// value from page_IsChecked. Kinds that cannot be pressed, such as Static or List, send nothing.
void Press(SheetPage* page, int id) {
  SheetControl* c = Find(page, id);
  if (!c) return;
  if (c->c.kind == ControlKind::Check)
    c->checked = !c->checked;
  else if (c->c.kind == ControlKind::Radio)
    CheckRadio(page, c);
  else if (c->c.kind != ControlKind::Button && c->c.kind != ControlKind::DefaultButton)
    return;
  Send(page, kPageCommand, static_cast<uint16_t>(id));
}

// Ignores controls that are not lists and rows out of range. Choosing the row that is already
// selected still sends the message.
void Select(SheetPage* page, int id, int row) {
  SheetControl* c = Find(page, id);
  if (!c || c->c.kind != ControlKind::List || row < 0 || row >= static_cast<int>(c->rows.size())) return;
  c->selection = row;
  // The 1 in the high 16 bits tells a selection from a click, which has 0 there: list id 7 arrives
  // as 0x10007.
  Send(page, kPageCommand, (uintptr_t{1} << 16) | static_cast<uint16_t>(id));
}

void ChangePage(Sheet* s, int index) {
  if (index < 0 || index >= static_cast<int>(s->pages.size()) || index == s->current) return;
  // The page is asked while it is still the current one; a non-zero answer leaves everything as it
  // was.
  if (s->pages[static_cast<size_t>(s->current)].desc.proc(&s->pages[static_cast<size_t>(s->current)], kPageKillActive,
                                                          0, 0))
    return;
  s->current = index;
  // Sent after current has changed, so sheet_CurrentPage already gives the new page inside the
  // handler.
  Send(&s->pages[static_cast<size_t>(index)], kPageSetActive);
}

// OK can be refused by the current page, and then the sheet stays open. Cancel asks no page and
// always ends the sheet, without kPageApply.
void Finish(Sheet* s, bool ok) {
  if (ok) {
    SheetPage& cur = s->pages[static_cast<size_t>(s->current)];
    if (cur.desc.proc(&cur, kPageKillActive, 0, 0)) return;
    // Every page is applied, including those the user never opened; they have all had kPageInit by
    // now.
    for (auto& page : s->pages) Send(&page, kPageApply);
  }
  s->result = ok ? 1 : 0;
  s->ended = true;
}

void RunFor(uint32_t ms) {
  const uint32_t start = clk_Milliseconds();
  // The unsigned difference survives the wrap of the millisecond counter: from 0xFFFFFFF0 to 0x10
  // is 32 ms.
  while (clk_Milliseconds() - start < ms) {
    mmt_Dispatch();
    clk_Sleep(5);
  }
  // Catches timers that came due during the last sleep.
  mmt_Dispatch();
}

// Returns false only when the script has no answer left. A word that is not recognised cancels the
// sheet, just as "cancel" does.
bool Answer(Sheet* s) {
  std::string word, rest;
  if (!hl_TakeAnswer(&word, &rest)) return false;
  hl_Log("sheet answer " + word + (rest.empty() ? "" : " " + rest));
  SheetPage* page = &s->pages[static_cast<size_t>(s->current)];
  const char* p = rest.c_str();
  char* end = nullptr;
  // The second number is read from where the first one ended: "12 3" gives 12 and 3. A missing
  // number reads as 0, so "page" alone means page 0.
  const long a = std::strtol(p, &end, 10);
  const long b = std::strtol(end, nullptr, 10);
  if (word == "page")
    ChangePage(s, static_cast<int>(a));
  else if (word == "check" || word == "button")
    Press(page, static_cast<int>(a));
  else if (word == "select")
    Select(page, static_cast<int>(a), static_cast<int>(b));
  else if (word == "wait")
    RunFor(static_cast<uint32_t>(std::clamp(a, 0L, 60000L)));
  else if (word == "ok")
    Finish(s, true);
  else
    Finish(s, false);
  // True means an answer was used up, even if it changed nothing, such as an OK that the page
  // refused.
  return true;
}

// ---- Drawing and pointer input (with a display) ----

struct Layout {
  int bodyX, bodyY;
};
// Origin of the control coordinates, shared by Draw and Click so that a control is hit where it is
// drawn. A sheet at (100, 50) has its body at (106, 96).
Layout LayoutOf(const Sheet* s) { return {s->x + 6, s->y + kTitleHeight + kTabHeight + 4}; }

void Draw(Sheet* s) {
  std::vector<uint16_t> frame = s->background;
  // Draws straight into the storage of frame, which must not be resized while the DC exists. The
  // pitch is in bytes, two per pixel.
  GdiDC* dc = gdi_CreateDC(frame.data(), s->frameW, s->frameH, s->frameW * 2, s->frameRgb565);
  if (!dc) return;
  GdiBrush* face = gdi_CreateSolidBrush(gdi_Rgb(192, 192, 192));
  GdiBrush* title = gdi_CreateSolidBrush(gdi_Rgb(0, 0, 128));
  GdiBrush* tab = gdi_CreateSolidBrush(gdi_Rgb(224, 224, 224));
  gdi_FillRect(dc, {s->x, s->y, s->x + s->width, s->y + s->height}, face);
  gdi_FillRect(dc, {s->x, s->y, s->x + s->width, s->y + kTitleHeight}, title);
  gdi_SetBkMode(dc, kBkTransparent);
  gdi_SetTextColor(dc, gdi_Rgb(255, 255, 255));
  gdi_TextOut(dc, s->x + 6, s->y + 3, s->caption.c_str(), static_cast<int>(s->caption.size()));
  gdi_SetTextColor(dc, gdi_Rgb(0, 0, 0));
  // Click divides the same way; the two must agree, or a press would land on a neighbouring tab.
  const int tabW = s->width / std::max<int>(1, static_cast<int>(s->pages.size()));
  for (size_t i = 0; i < s->pages.size(); ++i) {
    const int tx = s->x + static_cast<int>(i) * tabW, ty = s->y + kTitleHeight;
    if (static_cast<int>(i) == s->current) gdi_FillRect(dc, {tx, ty, tx + tabW, ty + kTabHeight}, tab);
    const std::string& t = s->pages[i].desc.title;
    gdi_TextOut(dc, tx + 4, ty + 3, t.c_str(), static_cast<int>(t.size()));
  }
  const Layout l = LayoutOf(s);
  for (const SheetControl& c : s->pages[static_cast<size_t>(s->current)].controls) {
    const int cx = l.bodyX + c.c.x, cy = l.bodyY + c.c.y;
    std::string label = c.c.text;
    switch (c.c.kind) {
      case ControlKind::Check:
        label = std::string(c.checked ? "[x] " : "[ ] ") + label;
        break;
      case ControlKind::Radio:
        label = std::string(c.checked ? "(o) " : "( ) ") + label;
        break;
      case ControlKind::List:
        label = "< " + (c.selection >= 0 ? c.rows[static_cast<size_t>(c.selection)] : std::string()) + " >";
        break;
      case ControlKind::Frame:
        // Copied past the DC directly into the frame, so it has to do its own clipping: the loop
        // bounds cut the right and bottom, the inner test the left and top.
        for (int yy = 0; yy < c.c.height && cy + yy < s->frameH; ++yy)
          for (int xx = 0; xx < c.c.width && cx + xx < s->frameW; ++xx)
            if (cx + xx >= 0 && cy + yy >= 0)
              frame[static_cast<size_t>(cy + yy) * s->frameW + cx + xx] =
                  c.pixels[static_cast<size_t>(yy) * c.c.width + xx];
        // Keeps the control's text from being drawn over its picture.
        label.clear();
        break;
      default:
        break;
    }
    if (!label.empty()) gdi_TextOut(dc, cx + 2, cy + 2, label.c_str(), static_cast<int>(label.size()));
  }
  // The offsets 170 and 90 from the right edge are repeated in Click and have to change together
  // with it.
  const int by = s->y + s->height - kButtonsHeight + 6;
  gdi_TextOut(dc, s->x + s->width - 170, by, "[ OK ]", 6);
  gdi_TextOut(dc, s->x + s->width - 90, by, "[ Cancel ]", 10);
  // The DC and brushes are made anew on each call, and RunInteractive calls this on every pass, so
  // one left undeleted would pile up quickly.
  gdi_DeleteDC(dc);
  gdi_DeleteBrush(face);
  gdi_DeleteBrush(title);
  gdi_DeleteBrush(tab);
  win_Present(frame.data(), s->frameW, s->frameH, s->frameW * 2, s->frameRgb565);
}

// Tests the tab strip first, then the button strip, then the controls of the current page. A press
// in either strip never reaches a control.
void Click(Sheet* s, int px, int py) {
  const int tabW = s->width / std::max<int>(1, static_cast<int>(s->pages.size()));
  if (py >= s->y + kTitleHeight && py < s->y + kTitleHeight + kTabHeight && px >= s->x && px < s->x + s->width) {
    // Integer division can leave a few pixels after the last tab: 301 pixels with 3 pages gives
    // tabs of 100, and offset 300 yields index 3, which ChangePage ignores.
    ChangePage(s, (px - s->x) / tabW);
    return;
  }
  const int by = s->y + s->height - kButtonsHeight;
  // In a sheet 300 wide, OK takes offsets 130 to 199 and Cancel starts at 210; a press between
  // them does nothing.
  if (py >= by && py < s->y + s->height) {
    if (px >= s->x + s->width - 170 && px < s->x + s->width - 100)
      Finish(s, true);
    else if (px >= s->x + s->width - 90)
      Finish(s, false);
    return;
  }
  const Layout l = LayoutOf(s);
  SheetPage* page = &s->pages[static_cast<size_t>(s->current)];
  for (SheetControl& c : page->controls) {
    const int cx = l.bodyX + c.c.x, cy = l.bodyY + c.c.y;
    // Right and bottom edges are exclusive. The first control in template order that contains the
    // point ends the search, even if Press ignores its kind.
    if (px < cx || py < cy || px >= cx + c.c.width || py >= cy + c.c.height) continue;
    if (c.c.kind == ControlKind::List) {
      // A press on the list's right half steps to the next row, on its left half to the previous.
      const int n = static_cast<int>(c.rows.size());
      // Adding n - 1 steps back one row modulo n: of 4 rows, row 0 goes to 3, and the right half
      // takes 3 to 0. No selection counts as row 0, so a right press then picks row 1.
      if (n > 0)
        Select(page, c.c.id, ((c.selection < 0 ? 0 : c.selection) + (px >= cx + c.c.width / 2 ? 1 : n - 1)) % n);
    } else {
      Press(page, c.c.id);
    }
    return;
  }
}

// Each pass runs due timers, redraws, and handles at most one message. The sleep when the queue is
// empty keeps the loop from using a whole processor.
void RunInteractive(Sheet* s) {
  while (!s->ended) {
    mmt_Dispatch();
    Draw(s);
    WindowMessage m;
    if (!win_PeekMessage(&m, true)) {
      clk_Sleep(10);
      continue;
    }
    switch (m.message) {
      case kMsgQuit:
        // Peeking removed the quit message, so it is posted again with its code for the loop
        // outside the sheet; here it just cancels.
        win_PostQuit(static_cast<int>(m.wparam));
        Finish(s, false);
        break;
      case kMsgChar:
        // Character 13 is Enter and 27 is Escape.
        if (m.wparam == 13)
          Finish(s, true);
        else if (m.wparam == 27)
          Finish(s, false);
        break;
      case kMsgLButtonDown:
        Click(s, win_PointX(m.lparam), win_PointY(m.lparam));
        break;
      case kMsgSysCommand:
        // The low four bits of a system command are not part of its code, so they are masked off
        // before the comparison.
        if ((m.wparam & 0xFFF0) == kSysClose) Finish(s, false);
        break;
      default:
        win_PassModalMessage(m);
        break;
    }
  }
}

}  // namespace

// Checks all pages before anything is sent or shown, so the rest of the code may use tmpl and proc
// without testing them.
int sheet_Run(const SheetDesc& desc) {
  if (desc.pages.empty()) return -1;
  for (const auto& p : desc.pages)
    if (!p.tmpl || !p.proc) return -1;
  Sheet s;
  s.caption = desc.caption;
  // Sized before any page address is taken; growing the vector later would move the pages.
  s.pages.resize(desc.pages.size());
  for (size_t i = 0; i < desc.pages.size(); ++i) {
    SheetPage& page = s.pages[i];
    page.sheet = &s;
    page.index = static_cast<int>(i);
    page.desc = desc.pages[i];
    for (const auto& c : page.desc.tmpl->controls) {
      SheetControl sc;
      sc.c = c;
      // Negative sizes count as 0, as they would otherwise turn into a huge unsigned size.
      if (c.kind == ControlKind::Frame)
        sc.pixels.assign(static_cast<size_t>(std::max(0, c.width)) * std::max(0, c.height), 0);
      page.controls.push_back(std::move(sc));
    }
    // The sheet fits its largest page. A 300 x 200 template needs 312 x 284: 12 for the side
    // margins, and 20 + 22 + 34 + 8 for title, tabs, buttons and spacing.
    s.width = std::max(s.width, page.desc.tmpl->width + 12);
    s.height = std::max(s.height, page.desc.tmpl->height + kTitleHeight + kTabHeight + kButtonsHeight + 8);
  }
  // With three pages, a start page of 9 becomes 2 and -1 becomes 0.
  s.current = std::clamp(desc.startPage, 0, static_cast<int>(s.pages.size()) - 1);
  int sw, sh;
  win_ScreenSize(&sw, &sh);
  // Centred, but a sheet larger than the screen starts at 0 so that its title and tabs stay
  // visible.
  s.x = std::max(0, (sw - s.width) / 2);
  s.y = std::max(0, (sh - s.height) / 2);
  // Remembered so that a sheet opened from within another one's procedure gives sheet_Current back
  // to the outer sheet when it closes.
  Sheet* outer = g_current;
  g_current = &s;
  hl_Log("sheet [" + s.caption + "] shown on page " + std::to_string(s.current));
  // Every page is created with the sheet, so every page initialises now.
  for (auto& page : s.pages) Send(&page, kPageInit);
  // Comes after every kPageInit, so this handler can rely on all pages being initialised.
  Send(&s.pages[static_cast<size_t>(s.current)], kPageSetActive);
  if (win_Headless()) {
    // Running out of answers cancels, which always sets ended, so a short script cannot leave the
    // loop hanging.
    while (!s.ended)
      if (!Answer(&s)) Finish(&s, false);
  } else {
    // Copied before the first Draw presents a new frame. With no earlier frame the sheet stands on
    // black at screen size.
    const uint16_t* last = win_LastFrame(&s.frameW, &s.frameH, &s.frameRgb565);
    if (!last) win_ScreenSize(&s.frameW, &s.frameH);
    s.background.assign(static_cast<size_t>(s.frameW) * s.frameH, 0);
    if (last) std::copy(last, last + s.background.size(), s.background.begin());
    RunInteractive(&s);
    win_Present(s.background.data(), s.frameW, s.frameH, s.frameW * 2, s.frameRgb565);
    win_InvalidateAll();
  }
  // Runs after OK and Cancel alike, while g_current still names this sheet, so a release function
  // can use sheet_Current and the page's state.
  for (auto& page : s.pages)
    if (page.desc.release) page.desc.release(&page);
  g_current = outer;
  hl_Log("sheet [" + s.caption + "] -> " + std::to_string(s.result));
  return s.result;
}

Sheet* sheet_Current() { return g_current; }
Sheet* page_Sheet(SheetPage* page) { return page ? page->sheet : nullptr; }
int page_Index(const SheetPage* page) { return page ? page->index : -1; }
// Changes the state without sending kPageCommand, so a procedure can call it from its own handler
// without being re-entered.
void page_SetChecked(SheetPage* page, int id, bool checked) {
  if (SheetControl* c = Find(page, id)) c->checked = checked;
}
bool page_IsChecked(SheetPage* page, int id) {
  SheetControl* c = Find(page, id);
  return c && c->checked;
}
void page_AddListRow(SheetPage* page, int id, const std::string& text) {
  if (SheetControl* c = Find(page, id)) c->rows.push_back(text);
}
int page_ListRowCount(SheetPage* page, int id) {
  SheetControl* c = Find(page, id);
  return c ? static_cast<int>(c->rows.size()) : 0;
}
// An out-of-range row clears the selection to -1 instead of keeping the old one. No message is
// sent.
void page_SelectListRow(SheetPage* page, int id, int row) {
  SheetControl* c = Find(page, id);
  if (c) c->selection = row >= 0 && row < static_cast<int>(c->rows.size()) ? row : -1;
}
int page_ListSelection(SheetPage* page, int id) {
  SheetControl* c = Find(page, id);
  return c ? c->selection : -1;
}
// Rows follow each other with no padding, width pixels apart. On false the three outputs are left
// untouched.
bool page_FramePixels(SheetPage* page, int id, uint16_t** pixels, int* width, int* height) {
  SheetControl* c = Find(page, id);
  if (!c || c->c.kind != ControlKind::Frame) return false;
  *pixels = c->pixels.data();
  *width = c->c.width;
  *height = c->c.height;
  return true;
}

bool sheet_HasContextHelp(const Sheet* s) { return s && s->contextHelp; }
void sheet_SetContextHelp(Sheet* s, bool on) {
  if (s) s->contextHelp = on;
}
// Uses the same formula as sheet_Run, with the screen size read again.
void sheet_Center(Sheet* s) {
  if (!s) return;
  int sw, sh;
  win_ScreenSize(&sw, &sh);
  s->x = std::max(0, (sw - s->width) / 2);
  s->y = std::max(0, (sh - s->height) / 2);
  s->centered = true;
}
bool sheet_IsCentered(const Sheet* s) { return s && s->centered; }
void sheet_BringForward(Sheet* s) {
  if (!s) return;
  s->foreground = true;
  win_SetForeground();
}
bool sheet_IsForeground(const Sheet* s) { return s && s->foreground; }
int sheet_CurrentPage(const Sheet* s) { return s ? s->current : -1; }
SheetPage* sheet_Page(Sheet* s, int index) {
  if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return nullptr;
  return &s->pages[static_cast<size_t>(index)];
}
// The pointer belongs to the sheet and lasts only as long as it does.
const char* sheet_Caption(const Sheet* s) { return s ? s->caption.c_str() : ""; }

// ---- Periodic timers ----

namespace {
struct Timer {
  uint32_t period;
  // Clock reading in milliseconds that may wrap, so compare it by signed difference and not with
  // <.
  uint32_t due;
  TimerProc proc;
  void* user;
};
std::map<uint32_t, Timer> g_timers;
uint32_t g_nextTimer = 1;
}  // namespace

// Ids count up and skip 0 on wrapping, since 0 reports failure. The first call comes one full
// period from now.
uint32_t mmt_Start(uint32_t periodMs, TimerProc proc, void* user) {
  if (periodMs == 0 || !proc) return 0;
  const uint32_t id = g_nextTimer++;
  if (g_nextTimer == 0) g_nextTimer = 1;
  g_timers[id] = {periodMs, clk_Milliseconds() + periodMs, proc, user};
  return id;
}
bool mmt_Kill(uint32_t id) { return g_timers.erase(id) > 0; }
bool mmt_Fire(uint32_t id) {
  auto it = g_timers.find(id);
  if (it == g_timers.end()) return false;
  // A copy, because the callback may kill this timer and erase the map entry. The due time is not
  // moved, so the regular schedule goes on.
  const Timer t = it->second;
  t.proc(id, t.user);
  return true;
}
// Catches up on missed periods: with period 50, due 100 and the clock at 220, the callback runs
// for 100, 150 and 200, leaving 250. The limit of 100 steps lets the call return even if callbacks
// take longer than their period.
void mmt_Dispatch() {
  int steps = 0;
  bool ran = true;
  while (ran && steps < 100) {
    ran = false;
    const uint32_t now = clk_Milliseconds();
    for (auto it = g_timers.begin(); it != g_timers.end(); ++it) {
      // Still right across the wrap: due 0x10 with now 0xFFFFFFF0 gives -32, not yet due.
      if (static_cast<int32_t>(now - it->second.due) < 0) continue;
      // Moved before the callback, which may erase this entry. Adding to the old due time rather
      // than to now keeps the timer from drifting when it runs late.
      it->second.due += it->second.period;
      const uint32_t id = it->first;
      const Timer t = it->second;
      t.proc(id, t.user);  // may kill any timer, so the walk starts again
      ran = true;
      ++steps;
      break;
    }
  }
}
int mmt_Running() { return static_cast<int>(g_timers.size()); }

// ---- Bitmaps ----

namespace {
// Reads n bytes, lowest first: 0x34 0x12 gives 0x1234. The caller must have checked that they lie
// inside b.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}
void PutLe(std::vector<uint8_t>& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Drops the low bits of each 8-bit channel: (255, 128, 0) becomes 31, 32, 0, packed as 0xFC00.
uint16_t To565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
}  // namespace

bool bmp_Load(const std::string& gamePath, Bitmap* out) {
  FsFile* f = fs_OpenRead(gamePath, true);
  if (!f) return false;
  int64_t size = 0;
  std::vector<uint8_t> b;
  // 54 bytes cover the 14-byte file header and the 40-byte info header, so the fixed offsets below
  // are in range. The upper limit is 64 MiB.
  bool read = fs_Size(f, &size) && size >= 54 && size < (int64_t{64} << 20);
  if (read) {
    b.resize(static_cast<size_t>(size));
    read = fs_Read(f, b.data(), b.size()) == size;
  }
  fs_Close(f);
  if (!read || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t dataAt = Le(b, 10, 4), header = Le(b, 14, 4);
  const int32_t width = static_cast<int32_t>(Le(b, 18, 4)), rawHeight = static_cast<int32_t>(Le(b, 22, 4));
  const uint32_t bits = Le(b, 28, 2), compression = Le(b, 30, 4);
  // INT32_MIN has no positive counterpart, so it must be turned away before std::abs.
  if (header < 40 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > 16384 || compression != 0 ||
      (bits != 24 && bits != 16))
    return false;
  const int32_t height = std::abs(rawHeight);
  if (height > 16384) return false;
  // BMP rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
  const size_t stride = (static_cast<size_t>(width) * (bits / 8) + 3) & ~size_t{3};
  // Testing dataAt first keeps the unsigned subtraction from wrapping, and dividing by the stride
  // avoids a product that could overflow.
  if (dataAt > b.size() || (b.size() - dataAt) / stride < static_cast<size_t>(height)) return false;
  // Written only after every check has passed, so a failed load leaves the caller's bitmap as it
  // was.
  out->width = width;
  out->height = height;
  out->pixels.assign(static_cast<size_t>(width) * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t row = rawHeight > 0 ? height - 1 - y : y;  // bottom-up unless the height is negative
    const size_t at = dataAt + static_cast<size_t>(row) * stride;
    for (int32_t x = 0; x < width; ++x) {
      uint16_t p;
      if (bits == 24) {
        const size_t q = at + static_cast<size_t>(x) * 3;
        // The file stores blue, green, red in that order.
        p = To565(b[q + 2], b[q + 1], b[q]);
      } else {
        const uint32_t v = Le(b, at + static_cast<size_t>(x) * 2, 2);
        // Red and green move up one bit to make room for the sixth green bit, which stays 0: white
        // 0x7FFF becomes 0xFFDF.
        p = static_cast<uint16_t>(((v & 0x7C00) << 1) | ((v & 0x3E0) << 1) | (v & 0x1F));
      }
      out->pixels[static_cast<size_t>(y) * width + x] = p;
    }
  }
  return true;
}

// Takes 0xRRGGBB values, top row first, and needs at least width x height of them. A 2 x 2 image
// has a stride of 8 and makes 70 bytes.
std::vector<uint8_t> bmp_Encode24(int width, int height, const std::vector<uint32_t>& rgb) {
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> b(54 + stride * static_cast<size_t>(height), 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLe(b, 2, static_cast<uint32_t>(b.size()), 4);
  PutLe(b, 10, 54, 4);
  PutLe(b, 14, 40, 4);
  PutLe(b, 18, static_cast<uint32_t>(width), 4);
  PutLe(b, 22, static_cast<uint32_t>(height), 4);
  PutLe(b, 26, 1, 2);
  PutLe(b, 28, 24, 2);
  PutLe(b, 34, static_cast<uint32_t>(stride * static_cast<size_t>(height)), 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t v = rgb[static_cast<size_t>(y) * width + x];
      // A positive height in the header means the bottom row comes first, so rows are written in
      // reverse.
      const size_t q = 54 + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * 3;
      b[q] = static_cast<uint8_t>(v);
      b[q + 1] = static_cast<uint8_t>(v >> 8);
      b[q + 2] = static_cast<uint8_t>(v >> 16);
    }
  return b;
}

// Picks the nearest source pixel without blending. Destination pixels whose source falls outside
// the bitmap keep their old value.
void bmp_StretchTo(const Bitmap& src, int sx, int sy, int sw, int sh, uint16_t* dst, int dstWidth, int dstHeight,
                   int dx, int dy, int dw, int dh) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || !dst) return;
  for (int y = std::max(0, dy); y < std::min(dstHeight, dy + dh); ++y) {
    // Measured from dy and not from the clipped start, so a partly hidden image is cut, not
    // shifted. Stretching 2 rows to 4 reads rows 0, 0, 1, 1; 64 bits keep the product from
    // overflowing.
    const int64_t srcY = sy + static_cast<int64_t>(y - dy) * sh / dh;
    if (srcY < 0 || srcY >= src.height) continue;
    for (int x = std::max(0, dx); x < std::min(dstWidth, dx + dw); ++x) {
      const int64_t srcX = sx + static_cast<int64_t>(x - dx) * sw / dw;
      if (srcX < 0 || srcX >= src.width) continue;
      dst[static_cast<size_t>(y) * dstWidth + x] = src.pixels[static_cast<size_t>(srcY) * src.width + srcX];
    }
  }
}

}  // namespace pf
