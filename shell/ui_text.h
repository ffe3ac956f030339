// Text drawing on the current port's device context: plain, shadowed and outlined text, numbers,
// text with line breaks, texts cut to a width with an ellipsis, two-line fits and word wrap.
// Double-byte texts (on Chinese, Japanese and Korean systems) are never split inside a character.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gen/ids.h"
#include "shell/dd.h"

namespace pf {
struct GdiDC;
}

constexpr int32_t kShadowIndex = 255;    // palette index of every shadow
constexpr int32_t kTruncateField = 256;  // the text field ui_TruncateText works in

void ui_DrawShadowText(const char* text, int32_t x, int32_t y);
void ui_DrawShadowTextColour(const char* text, int32_t x, int32_t y, int32_t colour);
void ui_DrawShadowTextLow(const char* text, int32_t x, int32_t y, int32_t colour);
void ui_DrawShadowTextAt(const char* text, int32_t x, int32_t y, int32_t colour);
void ui_DrawText(const char* text, int32_t x, int32_t y, int32_t colour);
void ui_DrawTextHere(const char* text);
void ui_DrawNumberPlain(int32_t number, int32_t x, int32_t y);
void ui_DrawNumber(int32_t number, int32_t x, int32_t y, int32_t colour);
void ui_DrawNumberCentred(int32_t number, int32_t x, int32_t y, int32_t colour);

int16_t ui_TextWidth(const char* text);
void ui_CentreTextX(const char* text, int32_t ignored, int32_t x, int32_t* out);
int32_t ui_TextExtent(pf::GdiDC* dc, const char* text, int32_t n);
int32_t ui_NextWordBreak(const char* text, int32_t position, int32_t end);
// Bytes of the character starting at text[i]: 2 for a double-byte lead byte with its trail, else 1.
int32_t ui_CharBytes(const char* text, int32_t i);

// Cuts the text in place to fit width, optionally followed by the ellipsis text. The buffer holds
// capacity bytes; the result never goes past it.
void ui_TruncateText(char* text, int32_t width, bool ellipsis, size_t capacity = kTruncateField);

void ui_DrawMultilineText(const char* text, int32_t ignored, const Rect& rect);
void ui_DrawTextFit(const char* text, int32_t width, int32_t x, int32_t y, int32_t colour, int32_t lineStep,
                    int32_t* out);
void ui_DrawWrappedText(const char* text, int32_t length, int32_t width, int32_t x, int32_t y, int32_t colour,
                        int32_t lineStep, int32_t lineLimit);
