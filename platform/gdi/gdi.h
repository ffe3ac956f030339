// Device contexts over 16-bit pixel buffers: pens, brushes, lines, fills, fonts, text and clipping.
// Text is rendered with FreeType from fonts that fontconfig finds; glyphs are cached per font,
// so drawing a line of text with a font already used allocates nothing.
#pragma once
#include <cstdint>

namespace pf {

struct GdiDC;
struct GdiPen;
struct GdiBrush;
struct GdiFont;

// Colour as 0x00BBGGRR (red in the low byte).
using GdiColor = uint32_t;
constexpr GdiColor gdi_Rgb(int r, int g, int b) {
  return uint32_t(r & 0xFF) | (uint32_t(g & 0xFF) << 8) | (uint32_t(b & 0xFF) << 16);
}

struct GdiRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

// Text alignment flags.
constexpr uint32_t kTaUpdateCp = 1;   // draw at and advance the current position
constexpr uint32_t kTaBottom = 8;     // y is the bottom of the text cell
constexpr uint32_t kTaBaseline = 24;  // y is the baseline
// (0 = TA_TOP: y is the top of the text cell)

// Background modes.
constexpr int kBkTransparent = 1;
constexpr int kBkOpaque = 2;

// Pen styles.
constexpr int kPenSolid = 0;

// Font weights and pitch-and-family bits.
constexpr int kWeightNormal = 400;
constexpr int kWeightBold = 700;

// A logical font: what CreateFontIndirect takes.
struct GdiLogFont {
  int32_t height = 0;  // < 0: character height in pixels; > 0: cell height; 0: 12 pixels
  int32_t width = 0, escapement = 0, orientation = 0;
  int32_t weight = kWeightNormal;
  uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
  uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
  char faceName[32] = {};
};

// ---- device contexts ----
// A DC drawing into pixels (rows pitchBytes apart) in 5-6-5 (rgb565) or 5-5-5 layout.
// The DC starts with a 1-pixel black pen, a white brush, a default font, black text on a white
// opaque background, alignment top-left, no clip, current position (0, 0).
GdiDC* gdi_CreateDC(uint16_t* pixels, int width, int height, int pitchBytes, bool rgb565);
void gdi_DeleteDC(GdiDC* dc);
// Points the DC at other pixels and gives it the fresh state of a new DC (each drawing pass
// takes a new context, as a surface's device context is taken anew every time).
void gdi_RetargetDC(GdiDC* dc, uint16_t* pixels, int width, int height, int pitchBytes, bool rgb565);

// Gives the DC the fresh state of a new DC (pixels and layout kept).
void gdi_ResetDC(GdiDC* dc);
// The pixels a DC draws into.
void gdi_DCPixels(const GdiDC* dc, uint16_t** pixels, int* width, int* height, int* pitchBytes);

GdiColor gdi_SetTextColor(GdiDC* dc, GdiColor c);  // returns the previous colour
GdiColor gdi_SetBkColor(GdiDC* dc, GdiColor c);
int gdi_SetBkMode(GdiDC* dc, int mode);  // returns the previous mode
uint32_t gdi_SetTextAlign(GdiDC* dc, uint32_t flags);
GdiColor gdi_GetTextColor(const GdiDC* dc);
int gdi_GetBkMode(const GdiDC* dc);

// ---- pens, brushes, fonts ----
// Null when the object cannot be made (a width below 0, a font with no usable face file).
GdiPen* gdi_CreatePen(int style, int width, GdiColor c);
GdiBrush* gdi_CreateSolidBrush(GdiColor c);
GdiFont* gdi_CreateFont(const GdiLogFont& lf);
// Deleting null or an object that is selected into a DC is refused (false), as GDI refuses it.
bool gdi_DeletePen(GdiPen* pen);
bool gdi_DeleteBrush(GdiBrush* brush);
bool gdi_DeleteFont(GdiFont* font);
// Select returns the object it replaced (the DC's stock object the first time).
GdiPen* gdi_SelectPen(GdiDC* dc, GdiPen* pen);
GdiBrush* gdi_SelectBrush(GdiDC* dc, GdiBrush* brush);
GdiFont* gdi_SelectFont(GdiDC* dc, GdiFont* font);
GdiPen* gdi_CurrentPen(const GdiDC* dc);
GdiBrush* gdi_CurrentBrush(const GdiDC* dc);
GdiFont* gdi_CurrentFont(const GdiDC* dc);
// Counts of live pens, brushes and fonts made by the calls above (leak checks in tests).
int gdi_LiveObjects();

// ---- lines and fills ----
void gdi_MoveTo(GdiDC* dc, int x, int y, int* oldX = nullptr, int* oldY = nullptr);
void gdi_GetCurrentPosition(const GdiDC* dc, int* x, int* y);
// A line from the current position to (x, y), the end point excluded; the position moves there.
void gdi_LineTo(GdiDC* dc, int x, int y);
void gdi_FillRect(GdiDC* dc, const GdiRect& r, const GdiBrush* brush);
// One pixel in the DC's layout (for tests and simple markers).
void gdi_SetPixel(GdiDC* dc, int x, int y, GdiColor c);
uint16_t gdi_ColorToPixel(GdiColor c, bool rgb565);

// ---- text ----
// Draws count bytes of text (8-bit, Latin-1) at (x, y) per the alignment; with kTaUpdateCp the
// current position is used and advanced. False for a null text or count below 0.
bool gdi_TextOut(GdiDC* dc, int x, int y, const char* text, int count);
// Width and height in pixels of count bytes of text in the DC's font.
bool gdi_GetTextExtent(GdiDC* dc, const char* text, int count, int* width, int* height);
// The same without a DC.
bool gdi_FontTextExtent(GdiFont* font, const char* text, int count, int* width, int* height);
int gdi_FontAscent(GdiFont* font);
int gdi_FontHeight(GdiFont* font);  // ascent + descent

// ---- clipping ----
// The DC's clip: drawing is limited to the union of the rectangles; count 0 (or null) removes it.
void gdi_SetClipRects(GdiDC* dc, const GdiRect* rects, int count);
int gdi_ClipRectCount(const GdiDC* dc);

// ---- font families ----
// Calls found (fullName, ctx) for every installed font whose family answers to faceName (the face
// itself or a face that the stand-in maps onto an installed one). Returns how many were reported.
using GdiFontFound = void (*)(const char* fullName, void* ctx);
int gdi_EnumFontFamilies(int charSet, const char* faceName, GdiFontFound found, void* ctx);

}  // namespace pf
