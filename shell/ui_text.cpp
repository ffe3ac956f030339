// Text drawing routines over the drawing library's current port.
#include "shell/ui_text.h"

#include <cstdio>
#include <cstring>

#include "Tools/qd.h"
#include "shell/app.h"
#include "shell/popup.h"
#include "shell/res.h"

namespace {

// Draws, measures, shortens and wraps text on the current port, in palette colours. Most drawing
// ends in Put, which sets the colour and skips null or empty text; the shadowed variants call it
// two or three times with small offsets. Code that walks through text steps by ui_CharBytes, so
// that double-byte characters are not split. Wrapping and truncation rest on the measured width in
// the port's current font, so the font has to be selected before they are called.
int32_t Raise(int32_t v) { return v < 1 ? 1 : v; }

// Draws count bytes at (x, y) in the palette colour on the current port's context.
void Put(const char* text, int32_t count, int32_t x, int32_t y, int32_t colour) {
  pf::GdiDC* dc = qd_PortDC();
  if (!dc || !text || count <= 0) return;
  qd_SetTextColorIndexDC(dc, colour, false);
  pf::gdi_MoveTo(dc, x, y);
  pf::gdi_TextOut(dc, x, y, text, count);
}

void PutAll(const char* text, int32_t x, int32_t y, int32_t colour) {
  if (text) Put(text, int32_t(std::strlen(text)), x, y, colour);
}

int32_t Measure(const char* text, int32_t from, int32_t count) { return qd_TextWidth(text, from, count); }

bool IsLead(unsigned char c) { return app_DoubleByte() && c >= 0x81 && c <= 0xFE; }

}  // namespace

// A lead byte with nothing after it counts as one byte; counted as two, it would carry the walking
// loops past the terminating zero.
int32_t ui_CharBytes(const char* text, int32_t i) {
  return (IsLead(static_cast<unsigned char>(text[i])) && text[i + 1] != 0) ? 2 : 1;
}

// Coordinates are raised to at least 1 so that the upper copy, drawn one pixel up and left, stays
// at 0 or above. The shadow goes first because the text has to cover it.
void ui_DrawShadowText(const char* text, int32_t x, int32_t y) {
  x = Raise(x);
  y = Raise(y);
  PutAll(text, x, y, kShadowIndex);
  PutAll(text, x - 1, y - 1, 0);
}

void ui_DrawShadowTextColour(const char* text, int32_t x, int32_t y, int32_t colour) {
  x = Raise(x);
  y = Raise(y);
  PutAll(text, x, y, kShadowIndex);
  PutAll(text, x - 1, y - 1, colour);
}

void ui_DrawShadowTextLow(const char* text, int32_t x, int32_t y, int32_t colour) {
  x = Raise(x);
  y = Raise(y);
  PutAll(text, x - 1, y + 1, kShadowIndex);
  PutAll(text, x, y, colour);
  // Leaves the port in plain style, so a caller that wants a style must set it again before its
  // next text.
  qd_SetFontStyle(0);
}

void ui_DrawShadowTextAt(const char* text, int32_t x, int32_t y, int32_t colour) {
  x = Raise(x);
  y = Raise(y);
  PutAll(text, x - 1, y - 1, kShadowIndex);
  PutAll(text, x + 1, y + 1, kShadowIndex);
  PutAll(text, x, y, colour);
}

void ui_DrawText(const char* text, int32_t x, int32_t y, int32_t colour) { PutAll(text, x, y, colour); }

void ui_DrawTextHere(const char* text) {
  pf::GdiDC* dc = qd_PortDC();
  if (dc && text) pf::gdi_TextOut(dc, 0, 0, text, int32_t(std::strlen(text)));
}

void ui_DrawNumberPlain(int32_t number, int32_t x, int32_t y) {
  // Room enough for any 32-bit number: the longest, -2147483648, takes 11 characters and the zero.
  char buf[20];
  std::snprintf(buf, sizeof buf, "%d", int(number));
  ui_DrawShadowText(buf, x, y);
}

void ui_DrawNumber(int32_t number, int32_t x, int32_t y, int32_t colour) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%d", int(number));
  ui_DrawShadowTextColour(buf, x, y, colour);
}

void ui_DrawNumberCentred(int32_t number, int32_t x, int32_t y, int32_t colour) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%d", int(number));
  y = Raise(y);
  x = Raise(x);
  // The shift can go below the left edge, where the drawing routine raises x again: a number 30
  // wide centred on 10 gives -5 and is drawn from 1, no longer centred.
  x -= ui_TextWidth(buf) / 2;
  ui_DrawShadowTextColour(buf, x, y, colour);
}

int16_t ui_TextWidth(const char* text) {
  if (!text) return 0;
  return qd_TextWidth(text, 0, int32_t(std::strlen(text)));
}

void ui_CentreTextX(const char* text, int32_t, int32_t x, int32_t* out) {
  *out = text ? x - ui_TextWidth(text) / 2 : x;
}

int32_t ui_TextExtent(pf::GdiDC* dc, const char* text, int32_t n) {
  int w = 0;
  if (dc && text && n > 0) pf::gdi_GetTextExtent(dc, text, n, &w, nullptr);
  return w;
}

// Returns the index just after the next space or carriage return, or end if there is none: in "ab
// cd" with end 5, position 0 gives 3 and position 3 gives 5.
int32_t ui_NextWordBreak(const char* text, int32_t position, int32_t end) {
  int32_t i = position;
  while (i < end && text[i]) {
    if (text[i] == ' ' || text[i] == '\r') return i + 1;
    i += ui_CharBytes(text, i);
  }
  return end;
}

// Shortens the text in place, dropping whole characters from the end until the rest plus the
// optional dots fits the width. Text that fits is left untouched. The work happens on a copy
// limited to kTruncateField - 1 bytes.
void ui_TruncateText(char* text, int32_t width, bool ellipsis, size_t capacity) {
  if (!text || capacity == 0) return;
  char work[kTruncateField];
  std::snprintf(work, sizeof work, "%s", text);
  int32_t len = int32_t(std::strlen(work));
  if (ui_TextWidth(work) <= width) return;
  char dots[20] = "";
  if (ellipsis) std::snprintf(dots, sizeof dots, "%s", res_GetString(kTextEllipsis));
  int32_t dotsLen = int32_t(std::strlen(dots));
  // Character boundaries, so a double-byte character is dropped whole.
  int32_t starts[kTruncateField];
  int32_t chars = 0;
  for (int32_t i = 0; i < len; i += ui_CharBytes(work, i)) starts[chars++] = i;
  char candidate[kTruncateField + 20];
  int32_t keepBytes = 0;
  // Starts by dropping two characters: "ABCDEF" is first tried as "ABCD" plus the dots. If nothing
  // fits, the last round leaves keepBytes at 0 and the dots alone remain.
  for (int32_t drop = 2; drop <= chars; ++drop) {
    keepBytes = starts[chars - drop];
    std::snprintf(candidate, sizeof candidate, "%.*s%s", int(keepBytes), work, dots);
    if (ui_TextWidth(candidate) <= width) break;
  }
  // A single character never enters the loop, so it too is replaced by the dots alone.
  if (chars < 2) keepBytes = 0;
  // The field's size bounds the result: the ellipsis is cut before anything is written past it.
  std::snprintf(candidate, sizeof candidate, "%.*s%.*s", int(keepBytes), work, int(dotsLen), dots);
  std::snprintf(text, capacity, "%s", candidate);
}

void ui_DrawMultilineText(const char* text, int32_t, const Rect& rect) {
  pf::GdiDC* dc = qd_PortDC();
  if (!dc || !text || !*text) return;
  int32_t lh = scr_PopupLineHeight();
  int32_t y = rect.top + lh;
  pf::gdi_MoveTo(dc, rect.left, y);
  int32_t runStart = 0, i = 0;
  for (; text[i]; i += ui_CharBytes(text, i)) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Drawn at 0, 0 because the place comes from the preceding gdi_MoveTo; each line therefore
      // needs its own move before its text.
      if (i > runStart) pf::gdi_TextOut(dc, 0, 0, text + runStart, i - runStart);
      y += lh;
      pf::gdi_MoveTo(dc, rect.left, y);
      runStart = i + 1;
    }
  }
  if (i > runStart) pf::gdi_TextOut(dc, 0, 0, text + runStart, i - runStart);
}

// Draws at most two lines and reports through out the y of the last one, so that a caller can go
// on below it. The second line is indented by 5 and is not measured, so it may run past the width.
void ui_DrawTextFit(const char* text, int32_t width, int32_t x, int32_t y, int32_t colour, int32_t lineStep,
                    int32_t* out) {
  if (!text) {
    if (out) *out = y;
    return;
  }
  pf::GdiDC* dc = qd_PortDC();
  if (dc) qd_SetTextColorIndexDC(dc, colour, false);
  qd_SelectPen();
  int32_t len = int32_t(std::strlen(text));
  if (Measure(text, 0, len) <= width) {
    Put(text, len, x, y, colour);
    if (out) *out = y;
    return;
  }
  // The longest prefix that ends just before a space and fits; without one, the first word.
  int32_t cut = -1;
  // Searches from the end, so the first hit is the longest fit. If "one two" fits but "one two
  // three" does not, cut is 7, and "three" goes to the second line without the space.
  for (int32_t i = len - 1; i > 0; --i) {
    if (text[i] == ' ' && Measure(text, 0, i) <= width) {
      cut = i;
      break;
    }
  }
  if (cut < 0) {
    const char* sp = std::strchr(text, ' ');
    // Text without a space cannot be split here and is drawn whole, even though it is too wide.
    if (!sp) {
      Put(text, len, x, y, colour);
      if (out) *out = y;
      return;
    }
    cut = int32_t(sp - text);
  }
  Put(text, cut, x, y, colour);
  Put(text + cut + 1, len - cut - 1, x + 5, y + lineStep, colour);
  if (out) *out = y + lineStep;
}

void ui_DrawWrappedText(const char* text, int32_t length, int32_t width, int32_t x, int32_t y, int32_t colour,
                        int32_t lineStep, int32_t lineLimit) {
  if (!text || length < 2) return;
  int32_t real = int32_t(strnlen(text, size_t(length)));
  if (real < length) length = real;  // never read past the text's end
  pf::GdiDC* dc = qd_PortDC();
  if (dc) qd_SetTextColorIndexDC(dc, colour, false);
  qd_SelectPen();
  // s is where the line starts, e the end accepted so far, and c the next break to try, kept
  // beyond s.
  int32_t s = 0, c = 1, lines = 0, cy = y;
  bool lastLine = false;
  while (true) {
    while (s < length && text[s] == ' ') ++s;
    if (s >= length) break;
    if (c <= s) c = s + ui_CharBytes(text, s);
    int32_t e = s + ui_CharBytes(text, s);  // a line always takes at least one character
    if (lastLine) {
      // Set once the remaining words were found not to fit together; what is left is then drawn in
      // one go without further measuring.
      e = length;
    } else {
      while (true) {
        if (c >= length) {
          if (Measure(text, s, length - s) < width)
            e = length;
          else
            lastLine = true;
          break;
        }
        // Measures up to and including the first character of the following word. In "one two
        // three", when "one t" is narrower than the width but "one two t" is not, e stays at 4 and
        // the line is "one " with its space.
        if (Measure(text, s, c - s + ui_CharBytes(text, c)) >= width) break;
        e = c;
        c = ui_NextWordBreak(text, c, length);
      }
    }
    Put(text + s, e - s, x, cy, colour);
    cy += lineStep;
    ++lines;
    if (e + 1 >= length) break;
    // A lineLimit of 0 switches the limit off.
    if (lineLimit != 0 && lines > lineLimit) break;
    s = e;
    c = s + 1;
  }
}
