// Message lines over the battle view and the chat entry line.
#include "battleui/ui_lines.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/qd.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "render/gfx_dirty.h"
#include "shell/app.h"
#include "shell/in.h"
#include "shell/ui_text.h"

using namespace battleui;

namespace {

// Shows timed messages over the battle view and edits and draws one line of chat text. Messages
// live in a ring whose size follows the view height: adding overwrites the next slot, expiry
// empties slots by age, and drawing visits the active ones. The lines must be created before
// messages are added, since an empty ring drops them. The active count has to match the active
// flags, because drawing is skipped when it is zero. Chat has its own buffer and open flag, and
// both kinds of drawing go through OnFrame.
constexpr int32_t kLineFont = 1000, kLineSize = 12, kLineStyle = 1;
constexpr int32_t kChatFont = 1000, kChatSize = 10, kChatStyle = 0;
constexpr int32_t kChatFill = 255, kChatTextColour = 88, kChatCursorColour = 0;
constexpr int32_t kChatWidth = 525, kChatHeight = 16;
constexpr int32_t kChatColourClient = 40, kChatColourOther = 56;

std::vector<MessageLine> g_lines;
// Index of the slot written last, not of the next free one.
int16_t g_ring = 0;
int16_t g_active = 0;
char g_chat[kChatBytes] = {};  // kept across closing and across battles
uint8_t g_chatOpen = 0;
int16_t g_blink = 0;

void Place() {
  const Rect& v = ViewScreen();
  for (size_t i = 0; i < g_lines.size(); ++i) {
    g_lines[i].x = v.left + 10;
    g_lines[i].y = v.top + 16 + 32 * static_cast<int32_t>(i);
  }
}

// Runs the drawing on the battle screen's frame surface; false when drawing cannot begin.
template <class F>
bool OnFrame(F draw) {
  DrawingPort* frame = ui_Screen().mapSurface;
  if (!frame) return false;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(frame);
  const bool began = qd_BeginDraw();
  if (began) {
    draw();
    qd_EndDraw();
  }
  // The previous port is put back even when drawing couldn't begin.
  if (saved) qd_SetPort(saved);
  return began;
}

}  // namespace

void ui_CreateMessageLines() {
  const Rect& v = ViewScreen();
  // A view 480 pixels high gives 14 lines. One lower than 64 gives none.
  const int32_t count = (v.bottom - v.top) / 32 - 1;
  g_lines.assign(static_cast<size_t>(count > 0 ? count : 0), MessageLine{});
  Place();
  g_ring = 0;
  g_active = 0;
  g_chatOpen = 0;
}

void ui_FreeMessageLines() {
  g_lines.clear();
  g_ring = 0;
  g_active = 0;
}

void ui_LayoutMessageLines(bool clear) {
  Place();
  if (!clear) return;
  for (MessageLine& l : g_lines) {
    l.active = 0;
    l.text[0] = '\0';
  }
  g_active = 0;
}

void ui_AddMessageLine(const char* text, int32_t colour) {
  // A text that doesn't fit with its terminator is dropped whole, not cut. The test for no lines
  // also protects the modulo below from a zero divisor.
  if (!text || g_lines.empty() || std::strlen(text) >= static_cast<size_t>(kMessageLineBytes)) return;
  g_ring = static_cast<int16_t>((g_ring + 1) % static_cast<int32_t>(g_lines.size()));
  MessageLine& l = g_lines[static_cast<size_t>(g_ring)];
  if (l.active) --g_active;  // an overwritten line is counted once
  std::snprintf(l.text, sizeof l.text, "%s", text);
  l.colour = colour;
  l.time = ui_Services().milliseconds();
  l.active = 1;
  ++g_active;
}

void ui_ExpireMessageLines() {
  const uint32_t now = ui_Services().milliseconds();
  for (MessageLine& l : g_lines) {
    // The unsigned difference survives a wrap of the clock: a line stamped 0xFFFFFFFB is 10 ms old
    // when the clock reads 5.
    if (!l.active || now - l.time <= static_cast<uint32_t>(kMessageLineMs)) continue;
    l.active = 0;
    l.text[0] = '\0';
    --g_active;
  }
}

void ui_DrawMessageLines() {
  if (g_active <= 0) return;
  OnFrame([] {
    qd_SetFont(kLineFont, kLineSize, kLineStyle);
    for (const MessageLine& l : g_lines) {
      if (!l.active) continue;
      ui_DrawShadowTextAt(l.text, l.x, l.y, l.colour);
      const int32_t w = ui_TextWidth(l.text);
      // The area follows the measured text width with a small margin, so the whole text is
      // presented.
      gfx_AddDirtyRect(Rect{l.x - 2, l.y - 2, l.x + w + 2, l.y + kLineSize + 4});
    }
  });
}

int32_t ui_MessageLineCount() { return static_cast<int32_t>(g_lines.size()); }
const MessageLine* ui_MessageLine(int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < g_lines.size() ? &g_lines[static_cast<size_t>(i)] : nullptr;
}
int32_t ui_ActiveMessageLines() { return g_active; }
int32_t ui_MessageLineRing() { return g_ring; }

bool ui_IsChatOpen() { return g_chatOpen != 0; }
void ui_SetChatOpen(bool open) { g_chatOpen = open ? 1 : 0; }
const char* ui_ChatText() { return g_chat; }

void ui_ChatKey(const InputEvent& event) {
  if (event.kind != kInputChar) return;  // the line takes characters only
  const int32_t c = static_cast<int32_t>(event.code);
  size_t n = std::strlen(g_chat);
  switch (c) {
    case 13:
      if (n > 0) {
        // The text is sent before the buffer is cleared. Return on an empty line only closes the
        // entry.
        ui_Services().sendChat(g_chat, IsNetworkGame() && IsClient() ? kChatColourClient : kChatColourOther);
        g_chat[0] = '\0';
      }
      g_chatOpen = 0;
      return;
    case '~':
      // Closes the entry but keeps the text, which is there again when the line is next opened.
      g_chatOpen = 0;
      return;
    case 8: {
      if (n == 0) return;
      // The start of the last whole character, found by stepping through the text.
      int32_t last = 0;
      // Stepping by whole characters keeps a multi-byte one intact: after one single-byte and one
      // two-byte character, last ends at 1 and both bytes go.
      for (int32_t i = 0; i < static_cast<int32_t>(n); i += ui_CharBytes(g_chat, i)) last = i;
      g_chat[last] = '\0';
      return;
    }
    default:
      // One place stays reserved for the terminator. Each event adds a single byte from 1 to 255.
      if (c <= 0 || c > 255 || n >= static_cast<size_t>(kChatBytes - 1)) return;
      g_chat[n] = static_cast<char>(c);
      g_chat[n + 1] = '\0';
      return;
  }
}

void ui_DrawChatLine() {
  const Rect& v = ViewScreen();
  const Rect r{v.left, v.bottom - kChatHeight, v.left + kChatWidth, v.bottom};
  OnFrame([&] {
    qd_FillRectIndex(r, kChatFill, ui_Screen().mapSurface);
    qd_SetFont(kChatFont, kChatSize, kChatStyle);
    ui_DrawText(g_chat, r.left + 3, r.top + 11, kChatTextColour);
    if (g_blink == 1) {
      const int32_t x = r.left + 4 + ui_TextWidth(g_chat);
      qd_FillRectIndex(Rect{x, r.top + 2, x + 6, r.top + 14}, kChatCursorColour, ui_Screen().mapSurface);
    }
  });
  // The cursor toggles on each call, so its blink rate follows how often the line is drawn.
  g_blink = static_cast<int16_t>(g_blink ? 0 : 1);
  gfx_AddDirtyRect(r);
}

int32_t ui_PassKey(int32_t key) { return key; }

void ui_DrawTextRun(const char* text, int32_t n, int32_t x, int32_t y, int32_t colour) {
  if (!text || n <= 0) return;
  // Copies at most n bytes and stops at an earlier terminator, because ui_DrawText takes a
  // terminated string.
  const std::string run(text, strnlen(text, static_cast<size_t>(n)));
  ui_DrawText(run.c_str(), x, y, colour);
}
