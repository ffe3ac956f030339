// Short-lived lines over the battle view (chat lines and notices, 6000 ms each, in a ring of slots
// stepping down the view) and the one-line chat entry field of a network battle. Main thread only.
#pragma once
#include <cstdint>

struct InputEvent;

inline constexpr int32_t kMessageLineBytes = 131;  // at most 130 characters
inline constexpr int32_t kMessageLineMs = 6000;
inline constexpr int32_t kChatBytes = 100;  // at most 99 characters

struct MessageLine {
  uint8_t active = 0;
  char text[kMessageLineBytes] = {};
  int32_t x = 0, y = 0;
  int32_t colour = 0;
  uint32_t time = 0;
};

void ui_CreateMessageLines();
void ui_FreeMessageLines();
void ui_LayoutMessageLines(bool clear);
void ui_AddMessageLine(const char* text, int32_t colour);
void ui_DrawMessageLines();
void ui_ExpireMessageLines();
int32_t ui_MessageLineCount();                 // L, the slots of this battle
const MessageLine* ui_MessageLine(int32_t i);  // null outside 0..L-1
int32_t ui_ActiveMessageLines();
int32_t ui_MessageLineRing();

bool ui_IsChatOpen();
void ui_SetChatOpen(bool open);
void ui_ChatKey(const InputEvent& event);
void ui_DrawChatLine();
const char* ui_ChatText();
int32_t ui_PassKey(int32_t key);
// Draws the first n characters of the text at (x, y) of the current drawing port.
void ui_DrawTextRun(const char* text, int32_t n, int32_t x, int32_t y, int32_t colour);
