// Message boxes and the modal dialog engine. With a display, both are drawn over the last presented
// frame in the game's own window and take its input; headless, both are answered from the input
// script and logged.
#include "platform/dialog/dialog.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/headless/headless.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"

namespace pf {

namespace {

struct Button {
  const char* label;
  int32_t id;
};

std::vector<Button> ButtonsOf(uint32_t style) {
  switch (style & 0xF) {
    case kBoxOkCancel:
      return {{"OK", kIdOk}, {"Cancel", kIdCancel}};
    case kBoxAbortRetryIgnore:
      return {{"Abort", kIdAbort}, {"Retry", kIdRetry}, {"Ignore", kIdIgnore}};
    case kBoxYesNoCancel:
      return {{"Yes", kIdYes}, {"No", kIdNo}, {"Cancel", kIdCancel}};
    case kBoxYesNo:
      return {{"Yes", kIdYes}, {"No", kIdNo}};
    case kBoxRetryCancel:
      return {{"Retry", kIdRetry}, {"Cancel", kIdCancel}};
    default:
      return {{"OK", kIdOk}};
  }
}

int32_t IdOfWord(const std::string& word) {
  static const std::pair<const char*, int32_t> words[] = {
      {"ok", kIdOk},         {"cancel", kIdCancel}, {"abort", kIdAbort}, {"retry", kIdRetry},
      {"ignore", kIdIgnore}, {"yes", kIdYes},       {"no", kIdNo}};
  for (const auto& [w, id] : words)
    if (word == w) return id;
  return 0;
}

}  // namespace

// ---- Dialogs ----

struct ControlState {
  DialogControl c;
  std::string text;
  int limit = 30000;
  bool enabled = true;
  bool checked = false;
  bool selected = false;  // an edit's whole text is selected: typing replaces it
};

struct Dialog {
  DialogTemplate tmpl;
  std::vector<ControlState> controls;
  DialogProc proc = nullptr;
  intptr_t initParam = 0;
  intptr_t result = 0;
  bool ended = false;
  bool centered = false;
  int x = 0, y = 0;
  int focus = -1;  // index into controls
  // The game's frame under the dialog, kept from when it opened.
  std::vector<uint16_t> background;
  int frameW = 0, frameH = 0;
  bool frameRgb565 = true;
};

namespace {

ControlState* Find(Dialog* d, int id) {
  for (auto& c : d->controls)
    if (c.c.id == id) return &c;
  return nullptr;
}

void Command(Dialog* d, int id, uint32_t notify) {
  d->proc(d, kDlgCommand, (static_cast<uintptr_t>(notify) << 16) | static_cast<uint16_t>(id), 0);
}

// An edit that takes the focus from the dialog (at its start or by Tab) has its text selected.
void FocusEdit(Dialog* d, size_t i) {
  d->focus = static_cast<int>(i);
  d->controls[i].selected = !d->controls[i].text.empty();
}

void FocusFirstEdit(Dialog* d) {
  for (size_t i = 0; i < d->controls.size(); ++i)
    if (d->controls[i].c.kind == ControlKind::Edit && d->controls[i].enabled) {
      FocusEdit(d, i);
      return;
    }
}

// Types one character into the focused edit, as the edit control takes it.
void TypeChar(Dialog* d, int ch) {
  if (d->focus < 0) return;
  ControlState& e = d->controls[static_cast<size_t>(d->focus)];
  if (e.c.kind != ControlKind::Edit) return;
  if (ch != 8 && ch < 32) return;
  if (e.selected) {
    // A typed character replaces the selected text; a backspace deletes it.
    e.selected = false;
    e.text.clear();
    if (ch == 8) return;
  }
  if (ch == 8) {
    if (!e.text.empty()) e.text.pop_back();
    return;
  }
  if (static_cast<int>(e.text.size()) >= e.limit) {
    Command(d, e.c.id, kNotifyEditFull);
    return;
  }
  e.text += static_cast<char>(ch);
}

int DefaultButton(Dialog* d) {
  for (auto& c : d->controls)
    if (c.c.kind == ControlKind::DefaultButton && c.enabled) return c.c.id;
  return kIdOk;
}

void Press(Dialog* d, int id) {
  ControlState* c = Find(d, id);
  if (c && !c->enabled) return;
  if (c && c->c.kind == ControlKind::Check) c->checked = !c->checked;
  Command(d, id, kNotifyClicked);
}

void Close(Dialog* d) {
  if (d->proc(d, kDlgClose, 0, 0) == 0 && !d->ended) Command(d, kIdCancel, kNotifyClicked);
}

// One scripted answer; false when the script has none left.
bool Answer(Dialog* d) {
  std::string word, rest;
  if (!hl_TakeAnswer(&word, &rest)) return false;
  hl_Log("dialog " + std::to_string(d->tmpl.id) + " answer " + word + (rest.empty() ? "" : " " + rest));
  if (word == "text" || word == "edit") {
    if (word == "edit") {
      size_t space = rest.find(' ');
      int id = std::atoi(rest.substr(0, space).c_str());
      rest = space == std::string::npos ? std::string() : rest.substr(space + 1);
      for (size_t i = 0; i < d->controls.size(); ++i)
        if (d->controls[i].c.id == id) d->focus = static_cast<int>(i);
    }
    if (d->focus >= 0) d->controls[static_cast<size_t>(d->focus)].text.clear();
    for (unsigned char ch : rest) TypeChar(d, ch);
  } else if (word == "check" || word == "button") {
    Press(d, std::atoi(rest.c_str()));
  } else if (word == "close") {
    Close(d);
  } else if (int id = IdOfWord(word)) {
    Press(d, id);
  }
  return true;
}

void Draw(Dialog* d) {
  const int fw = d->frameW, fh = d->frameH;
  const bool rgb565 = d->frameRgb565;
  std::vector<uint16_t> frame = d->background;
  GdiDC* dc = gdi_CreateDC(frame.data(), fw, fh, fw * 2, rgb565);
  if (!dc) return;
  GdiBrush* face = gdi_CreateSolidBrush(gdi_Rgb(192, 192, 192));
  GdiBrush* white = gdi_CreateSolidBrush(gdi_Rgb(255, 255, 255));
  GdiBrush* title = gdi_CreateSolidBrush(gdi_Rgb(0, 0, 128));
  GdiBrush* dark = gdi_CreateSolidBrush(gdi_Rgb(0, 0, 0));
  const int x0 = d->x, y0 = d->y;
  auto frameRect = [&](GdiRect r, int thickness) {
    for (int t = 0; t < thickness; ++t) {
      gdi_FillRect(dc, {r.left + t, r.top + t, r.right - t, r.top + t + 1}, dark);
      gdi_FillRect(dc, {r.left + t, r.bottom - t - 1, r.right - t, r.bottom - t}, dark);
      gdi_FillRect(dc, {r.left + t, r.top + t, r.left + t + 1, r.bottom - t}, dark);
      gdi_FillRect(dc, {r.right - t - 1, r.top + t, r.right - t, r.bottom - t}, dark);
    }
  };
  gdi_FillRect(dc, {x0, y0, x0 + d->tmpl.width, y0 + d->tmpl.height + 20}, face);
  gdi_FillRect(dc, {x0, y0, x0 + d->tmpl.width, y0 + 20}, title);
  frameRect({x0, y0, x0 + d->tmpl.width, y0 + d->tmpl.height + 20}, 1);
  gdi_SetBkMode(dc, kBkTransparent);
  gdi_SetTextColor(dc, gdi_Rgb(255, 255, 255));
  gdi_TextOut(dc, x0 + 6, y0 + 3, d->tmpl.title.c_str(), static_cast<int>(d->tmpl.title.size()));
  gdi_SetTextColor(dc, gdi_Rgb(0, 0, 0));
  for (size_t i = 0; i < d->controls.size(); ++i) {
    const ControlState& c = d->controls[i];
    const int cx = x0 + c.c.x, cy = y0 + 20 + c.c.y;
    const GdiRect box{cx, cy, cx + c.c.width, cy + c.c.height};
    std::string label = c.c.kind == ControlKind::Edit ? c.text : c.c.text;
    if (c.c.kind == ControlKind::Edit) {
      gdi_FillRect(dc, box, white);
      frameRect(box, 1);
      const bool focused = static_cast<int>(i) == d->focus;
      if (focused && c.selected) {
        int w = 0, h = 0;
        gdi_GetTextExtent(dc, label.c_str(), static_cast<int>(label.size()), &w, &h);
        gdi_FillRect(dc, {cx + 2, cy + 2, std::min(cx + 2 + w, box.right - 1), std::min(cy + 2 + h, box.bottom - 1)},
                     title);
        gdi_SetTextColor(dc, gdi_Rgb(255, 255, 255));
        gdi_TextOut(dc, cx + 2, cy + 2, label.c_str(), static_cast<int>(label.size()));
        gdi_SetTextColor(dc, gdi_Rgb(0, 0, 0));
        continue;
      }
      if (focused) label += "_";
    } else if (c.c.kind == ControlKind::Check) {
      label = std::string(c.checked ? "[x] " : "[ ] ") + label;
    } else if (c.c.kind == ControlKind::Button || c.c.kind == ControlKind::DefaultButton) {
      frameRect(box, c.c.kind == ControlKind::DefaultButton ? 2 : 1);
      int w = 0, h = 0;
      gdi_GetTextExtent(dc, label.c_str(), static_cast<int>(label.size()), &w, &h);
      gdi_SetTextColor(dc, c.enabled ? gdi_Rgb(0, 0, 0) : gdi_Rgb(128, 128, 128));
      gdi_TextOut(dc, cx + (c.c.width - w) / 2, cy + (c.c.height - h) / 2, label.c_str(),
                  static_cast<int>(label.size()));
      gdi_SetTextColor(dc, gdi_Rgb(0, 0, 0));
      continue;
    }
    gdi_TextOut(dc, cx + 2, cy + 2, label.c_str(), static_cast<int>(label.size()));
  }
  gdi_DeleteDC(dc);
  gdi_DeleteBrush(face);
  gdi_DeleteBrush(white);
  gdi_DeleteBrush(title);
  gdi_DeleteBrush(dark);
  win_Present(frame.data(), fw, fh, fw * 2, rgb565);
}

// Clicks on the dialog's buttons and check boxes.
void Click(Dialog* d, int px, int py) {
  for (size_t i = 0; i < d->controls.size(); ++i) {
    const ControlState& c = d->controls[i];
    const int cx = d->x + c.c.x, cy = d->y + 20 + c.c.y;
    if (px < cx || py < cy || px >= cx + c.c.width || py >= cy + c.c.height) continue;
    if (c.c.kind == ControlKind::Edit) {
      d->focus = static_cast<int>(i);  // a click puts the caret at the end, selecting nothing
      d->controls[i].selected = false;
    } else if (c.c.kind != ControlKind::Static)
      Press(d, c.c.id);
    return;
  }
}

// Without an edit to type into, a letter presses the first button whose label begins with it
// (Y for Yes, N for No in a box).
void PressByLetter(Dialog* d, int ch) {
  if (ch < 'A' || (ch > 'Z' && ch < 'a') || ch > 'z') return;
  const int lower = ch | 0x20;
  for (const ControlState& c : d->controls)
    if ((c.c.kind == ControlKind::Button || c.c.kind == ControlKind::DefaultButton) && c.enabled && !c.c.text.empty() &&
        (c.c.text[0] | 0x20) == lower) {
      Press(d, c.c.id);
      return;
    }
}

// Whether a window on this video driver is seen by nobody (a run without a screen): what the input
// script gives is then all the input there will ever be.
bool Unseen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

void RunInteractive(Dialog* d) {
  const bool unseen = Unseen();
  while (!d->ended) {
    Draw(d);
    WindowMessage m;
    if (!win_PeekMessage(&m, true)) {
      if (unseen && hl_MsUntilNext() == 0xFFFFFFFFu) {
        // Nobody sees the window and the script has nothing more to give: waiting would hang the
        // run, so the dialog is cancelled (a box takes its first button) and said on standard error.
        std::fprintf(stderr, "QV5: [%s] shown in a window nobody sees, with no input left: cancelled\n",
                     d->tmpl.title.c_str());
        Press(d, kIdCancel);
        if (!d->ended) dw_End(d, 0);
        break;
      }
      clk_Sleep(10);
      continue;
    }
    switch (m.message) {
      case kMsgQuit:
        win_PostQuit(static_cast<int>(m.wparam));
        Close(d);
        if (!d->ended) dw_End(d, 0);
        break;
      case kMsgChar:
        if (m.wparam == 13)
          Press(d, DefaultButton(d));
        else if (m.wparam == 27)
          Press(d, kIdCancel);
        else if (m.wparam == 9) {
          for (size_t k = 1; k <= d->controls.size(); ++k) {
            size_t i = (static_cast<size_t>(d->focus < 0 ? 0 : d->focus) + k) % d->controls.size();
            if (d->controls[i].c.kind == ControlKind::Edit) {
              FocusEdit(d, i);
              break;
            }
          }
        } else if (d->focus < 0) {
          PressByLetter(d, static_cast<int>(m.wparam));
        } else {
          TypeChar(d, static_cast<int>(m.wparam));
        }
        break;
      case kMsgLButtonDown:
        Click(d, win_PointX(m.lparam), win_PointY(m.lparam));
        break;
      case kMsgSysCommand:
        if ((m.wparam & 0xFFF0) == kSysClose) Close(d);
        break;
      default:
        win_PassModalMessage(m);
        break;
    }
  }
}

// Shows the dialog over the game's last frame until it ends, then puts the frame back.
void RunDrawn(Dialog* d) {
  const uint16_t* last = win_LastFrame(&d->frameW, &d->frameH, &d->frameRgb565);
  if (!last) win_ScreenSize(&d->frameW, &d->frameH);
  d->background.assign(static_cast<size_t>(d->frameW) * d->frameH, 0);
  if (last) std::copy(last, last + d->background.size(), d->background.begin());
  RunInteractive(d);
  // Put the game's frame back; the window then repaints itself.
  win_Present(d->background.data(), d->frameW, d->frameH, d->frameW * 2, d->frameRgb565);
  win_InvalidateAll();
}

// ---- Message boxes ----

struct BoxAnswers {
  std::vector<Button> buttons;
};

// Cuts the text into lines no wider than width: at its line breaks, and between words.
std::vector<std::string> WrapLines(GdiDC* dc, const std::string& text, int width) {
  std::vector<std::string> lines;
  auto measure = [&](const std::string& t) {
    int w = 0, h = 0;
    gdi_GetTextExtent(dc, t.c_str(), static_cast<int>(t.size()), &w, &h);
    return w;
  };
  size_t start = 0;
  while (start <= text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    std::string paragraph = text.substr(start, stop - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    std::string line;
    size_t at = 0;
    while (at <= paragraph.size()) {
      size_t space = paragraph.find(' ', at);
      if (space == std::string::npos) space = paragraph.size();
      const std::string word = paragraph.substr(at, space - at);
      const std::string joined = line.empty() ? word : line + " " + word;
      if (!line.empty() && measure(joined) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = joined;
      }
      at = space + 1;
    }
    lines.push_back(line);
    start = stop + 1;
  }
  return lines;
}

// The box as a dialog: the text's lines, then its buttons in a row, the first one the default.
DialogTemplate BoxTemplate(const std::string& text, const std::string& caption, const std::vector<Button>& buttons) {
  constexpr int kMargin = 12, kWrap = 460, kButtonW = 75, kButtonH = 23, kGap = 8;
  std::vector<uint16_t> scratch(16 * 16);
  GdiDC* dc = gdi_CreateDC(scratch.data(), 16, 16, 32, true);
  DialogTemplate t;
  t.title = caption;
  std::vector<std::string> lines = dc ? WrapLines(dc, text, kWrap) : std::vector<std::string>{text};
  int textW = 0, lineH = 16;
  if (dc) {
    int w = 0, h = 0;
    gdi_GetTextExtent(dc, "Ag", 2, &w, &h);
    lineH = std::max(lineH, h + 2);
    for (const std::string& l : lines) {
      gdi_GetTextExtent(dc, l.c_str(), static_cast<int>(l.size()), &w, &h);
      textW = std::max(textW, w);
    }
    gdi_DeleteDC(dc);
  }
  const int n = static_cast<int>(buttons.size());
  const int rowW = n * kButtonW + (n - 1) * kGap;
  t.width = std::max({textW + 2 * kMargin + 4, rowW + 2 * kMargin, 160});
  for (size_t i = 0; i < lines.size(); ++i)
    t.controls.push_back(
        {ControlKind::Static, -1, kMargin, kMargin + static_cast<int>(i) * lineH, textW + 4, lineH, lines[i]});
  const int buttonsY = kMargin + static_cast<int>(lines.size()) * lineH + kMargin;
  for (int i = 0; i < n; ++i)
    t.controls.push_back({i == 0 ? ControlKind::DefaultButton : ControlKind::Button, buttons[size_t(i)].id,
                          (t.width - rowW) / 2 + i * (kButtonW + kGap), buttonsY, kButtonW, kButtonH,
                          buttons[size_t(i)].label});
  t.height = buttonsY + kButtonH + kMargin;
  return t;
}

bool BoxHas(const BoxAnswers& a, int32_t id) {
  return std::any_of(a.buttons.begin(), a.buttons.end(), [id](const Button& b) { return b.id == id; });
}

// A button ends the box with its answer. Escape and the close command answer Cancel where the box
// has it, and OK in a box with only OK; a box without either cannot be closed that way.
intptr_t BoxProc(Dialog* d, uint32_t message, uintptr_t wparam, intptr_t) {
  const auto& a = *reinterpret_cast<const BoxAnswers*>(dw_InitParam(d));
  int32_t id = -1;
  if (message == kDlgClose)
    id = kIdCancel;
  else if (message == kDlgCommand && (wparam >> 16) == kNotifyClicked)
    id = static_cast<int32_t>(wparam & 0xFFFF);
  else
    return 0;
  if (id == kIdCancel && !BoxHas(a, kIdCancel) && a.buttons.size() == 1 && a.buttons[0].id == kIdOk) id = kIdOk;
  if (BoxHas(a, id)) dw_End(d, id);
  return 1;
}

}  // namespace

int32_t box_Show(const char* text, const char* caption, uint32_t style, bool owned) {
  const std::vector<Button> buttons = ButtonsOf(style);
  int32_t result = buttons.front().id;
  if (win_Headless()) {
    std::string word, rest;
    if (hl_TakeAnswer(&word, &rest)) {
      int32_t id = word == "button" ? std::atoi(rest.c_str()) : IdOfWord(word);
      for (const auto& b : buttons)
        if (b.id == id) result = id;
    }
  } else if (win_Exists()) {
    // Drawn in the game's own window over its last frame, like every other dialog.
    BoxAnswers answers{buttons};
    Dialog d;
    d.tmpl = BoxTemplate(text ? text : "", caption ? caption : "", buttons);
    d.proc = &BoxProc;
    d.initParam = reinterpret_cast<intptr_t>(&answers);
    for (const auto& c : d.tmpl.controls) d.controls.push_back({c, "", 30000, true, false, false});
    dw_Center(&d);
    RunDrawn(&d);
    if (BoxHas(answers, static_cast<int32_t>(d.result))) result = static_cast<int32_t>(d.result);
  } else {
    // No window to draw in yet (a failure during start-up): the text goes to standard error.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  }
  hl_Log(std::string("box [") + (caption ? caption : "") + "] " + (text ? text : "") + " -> " + std::to_string(result));
  return result;
}

intptr_t dw_Run(const DialogTemplate* tmpl, DialogProc proc, intptr_t initParam) {
  if (!tmpl || !proc) return -1;
  Dialog d;
  d.tmpl = *tmpl;
  d.proc = proc;
  d.initParam = initParam;
  for (const auto& c : tmpl->controls)
    d.controls.push_back({c, c.kind == ControlKind::Edit ? c.text : "", 30000, true, false});
  int sw, sh;
  win_ScreenSize(&sw, &sh);
  d.x = std::max(0, (sw - tmpl->width) / 2);
  d.y = std::max(0, (sh - tmpl->height) / 2);
  FocusFirstEdit(&d);
  hl_Log("dialog " + std::to_string(tmpl->id) + " [" + tmpl->title + "] shown");
  proc(&d, kDlgInit, 0, initParam);
  if (d.focus >= 0) FocusEdit(&d, static_cast<size_t>(d.focus));  // the text it was given is selected
  if (win_Headless()) {
    while (!d.ended) {
      if (Answer(&d)) continue;
      // No answer left: the dialog is cancelled, and closed outright if it refuses.
      Press(&d, kIdCancel);
      if (!d.ended) dw_End(&d, 0);
    }
  } else {
    RunDrawn(&d);
  }
  hl_Log("dialog " + std::to_string(tmpl->id) + " -> " + std::to_string(d.result));
  return d.result;
}

void dw_End(Dialog* d, intptr_t result) {
  d->result = result;
  d->ended = true;
}
void dw_SetTitle(Dialog* d, const std::string& title) { d->tmpl.title = title; }
bool dw_SetItemText(Dialog* d, int id, const std::string& text) {
  ControlState* c = Find(d, id);
  if (!c) return false;
  if (c->c.kind == ControlKind::Edit)
    c->text = text;
  else
    c->c.text = text;
  return true;
}
int dw_GetItemText(Dialog* d, int id, char* buf, int size) {
  ControlState* c = Find(d, id);
  if (!buf || size <= 0) return 0;
  buf[0] = 0;
  if (!c) return 0;
  const std::string& t = c->c.kind == ControlKind::Edit ? c->text : c->c.text;
  int n = std::min(static_cast<int>(t.size()), size - 1);
  std::memcpy(buf, t.data(), static_cast<size_t>(n));
  buf[n] = 0;
  return n;
}
void dw_SetLimit(Dialog* d, int id, int limit) {
  if (ControlState* c = Find(d, id)) c->limit = limit > 0 ? limit : 30000;
}
void dw_EnableItem(Dialog* d, int id, bool enabled) {
  if (ControlState* c = Find(d, id)) c->enabled = enabled;
}
void dw_SetChecked(Dialog* d, int id, bool checked) {
  if (ControlState* c = Find(d, id)) c->checked = checked;
}
bool dw_IsChecked(Dialog* d, int id) {
  ControlState* c = Find(d, id);
  return c && c->checked;
}
void dw_Center(Dialog* d) {
  int sw, sh;
  win_ScreenSize(&sw, &sh);
  d->x = std::max(0, (sw - d->tmpl.width) / 2);
  d->y = std::max(0, (sh - d->tmpl.height) / 2);
  d->centered = true;
}
void dw_BringForward(Dialog* d) { win_SetForeground(); }
bool dw_IsCentered(const Dialog* d) { return d->centered; }
void dw_Rect(const Dialog* d, int* x, int* y, int* width, int* height) {
  if (x) *x = d->x;
  if (y) *y = d->y;
  if (width) *width = d->tmpl.width;
  if (height) *height = d->tmpl.height + 20;
}
intptr_t dw_InitParam(const Dialog* d) { return d->initParam; }
const char* dw_Title(const Dialog* d) { return d->tmpl.title.c_str(); }

}  // namespace pf
