// Drawing ports: the current-port drawing model with pen size, font, text mode and colours by
// palette index, drawing passes on a surface's device context, the shared pens and brushes,
// the font face and text style tables, handles and cursors.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "shell/dd.h"

struct DrawingPort;

// A two-level handle: a cell holding the address of a block.
using Handle = void**;

// The block behind a port's pixel-map handle.
struct PixelMap {
  int32_t base = 0;      // always 0: pixels are reached through the port's surface
  int16_t rowBytes = 0;  // the surface's pitch (callers mask with 0x3FFF)
  Rect bounds{};         // copy of the port's frame
  int32_t reserved[4] = {};
  DrawingPort* owner = nullptr;
};

// Port kinds.
constexpr int32_t kPortOffscreen = 1;  // an off-screen surface of its own
constexpr int32_t kPortScreen = 2;     // a copy of the primary's surface record

// Text modes.
constexpr int16_t kTextOpaque = 0;
constexpr int16_t kTextTransparent = 1;

// Font style bits.
constexpr uint8_t kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4;

// Font families with a meaning of their own.
constexpr int16_t kFamilyRoman = 0, kFamilyModern = 1, kFamilySwiss = 2, kFamilyDefault = 1000,
                  kFamilyDefaultBold = 1001;

// The copy mode of qd_CopyBits that skips white source pixels.
constexpr int16_t kCopyTransparent = 36;

struct DrawingPort {
  int16_t reserved0 = 0;
  Handle pixelMap = nullptr;
  int16_t version = 0;  // 128
  Rect frame{};         // the port's rectangle in its own coordinates
  int32_t penWidth = 1, penHeight = 1;
  int16_t fontFamily = 0;
  uint8_t fontStyle = 0;  // bit 0 bold, 1 italic, 2 underline
  int16_t textMode = kTextTransparent;
  int16_t fontSize = 12;    // pixels
  int32_t foreIndex = 0;    // palette index of text, pens and brushes
  int32_t backIndex = 255;  // palette index of the background
  int32_t kind = 0;         // 1 off-screen, 2 screen, 0 when its surface was not made
  pf::GdiPen* pen = nullptr;
  pf::GdiPen* savedPen = nullptr;
  pf::GdiBrush* brush = nullptr;
  pf::GdiBrush* savedBrush = nullptr;
  Surface surface{};
  pf::GdiLogFont logFont{};
  pf::GdiFont* savedFont = nullptr;
  pf::GdiFont* font = nullptr;  // owned
  int32_t penSelected = 0, brushSelected = 0;
  int32_t penShared = 0, brushShared = 0;
  int32_t passDepth = 0;  // drawing passes begun and not yet ended (nested passes share one)
};

constexpr int kMaxPorts = 64;

struct FontFace {
  int16_t number = 0;
  char name[60] = {};
};
struct TextStyle {
  int16_t family = 0, style = 0, size = 0;
};
constexpr int kFontFaceCount = 5;
constexpr int kTextStyleCount = 27;

// ---- ports and drawing passes ----
bool qd_CreatePort(DrawingPort** out, int32_t kind, const Rect& rect);
// 0 on success, 1 on failure; depth and the last three arguments are ignored.
int32_t qd_NewOffscreenPort(DrawingPort** out, int32_t depth, const Rect& rect, int32_t a = 0, int32_t b = 0,
                            int32_t c = 0);
bool qd_FreePort(DrawingPort* port);
void qd_DisposePort(DrawingPort* port);
void qd_FreeAllPorts();
DrawingPort* qd_CurrentPort();
bool qd_GetPort(DrawingPort** out);
bool qd_SetPort(DrawingPort* port);
Handle qd_PortPixels(DrawingPort* port);
PixelMap* qd_PixelMapOf(Handle pixelMap);
pf::GdiDC* qd_PortDC();  // null outside a drawing pass
bool qd_BeginDraw();
bool qd_EndDraw();
bool qd_LockPixels(DrawingPort* port);
bool qd_UnlockPixels(DrawingPort* port);
void qd_UnlockAllPortDCs();
void qd_UnlockAllPorts();
void qd_DeselectObjects(DrawingPort* port);
void qd_SelectTextState(DrawingPort* port, pf::GdiDC* dc);
int qd_PortCount();
DrawingPort* qd_PortAt(int slot);  // 0..63, null for an empty slot
// True while the port is one of the live ports (qd_FreeAllPorts frees ports other owners still name).
bool qd_IsLivePort(const DrawingPort* port);

// ---- colours (palette indices) ----
void qd_ForeColorIndex(int32_t index);
void qd_BackColorIndex(int32_t index);
void qd_ForeColorIndexPort(DrawingPort* port, int32_t index, bool force);
void qd_BackColorIndexPort(DrawingPort* port, int32_t index, bool force);
void qd_SetTextColorIndexDC(pf::GdiDC* dc, int32_t index, bool force);
void qd_ForeColorRGB(DrawingPort* port, uint32_t colorref);
void qd_BackColorRGB(DrawingPort* port, uint32_t colorref);
void qd_ForeColorCode(int32_t code);
void qd_BackColorCode(int32_t code);

// ---- pens, brushes, shapes ----
void qd_InitPensAndBrushes();
void qd_FreePensAndBrushes();
pf::GdiPen* qd_GetPen(int32_t index, int32_t width, int32_t height, int32_t* shared);
pf::GdiBrush* qd_GetBrush(int32_t index, int32_t* shared);
void qd_SelectPen();
void qd_SelectBrush();
pf::GdiBrush* qd_PortBrush(DrawingPort* port);
void qd_PenSize(int16_t width, int16_t height);
bool qd_SetPenSize(DrawingPort* port, int32_t width, int32_t height);
void qd_MoveTo(int32_t x, int32_t y);
void qd_LineTo(int32_t x, int32_t y);
void qd_FrameRect(const Rect& r);
void qd_PaintRect(const Rect& r);
void qd_FillRectIndex(const Rect& r, int32_t index, DrawingPort* port);
void qd_FillPortRectIndex(const Rect& r, int32_t index, DrawingPort* port);
bool qd_SectRect(const Rect& a, const Rect& b, Rect* out);

// ---- copying ----
void qd_CopyBits(Handle srcMap, Handle dstMap, const Rect& srcRect, const Rect& dstRect, int16_t mode, int16_t mask);
void qd_DrawPicture(Handle picture, const Rect& dst);

// ---- fonts and text ----
void qd_InitFonts();
void qd_LoadTextStyles();
void qd_CheckDefaultFace();
void qd_SetFont(int16_t family, int16_t size, int16_t style);
void qd_SetFontFamily(int16_t family);
void qd_SetFontSize(int16_t size);
void qd_SetFontStyle(int16_t style);
void qd_SetTextBackMode(int16_t mode);
bool qd_ApplyFamily(DrawingPort* port, int16_t family);
void qd_FontFaceByNumber(int16_t number, pf::GdiLogFont* lf);
void qd_UseTextStyle(int16_t style);
int16_t qd_StringWidth(const char* text);
int16_t qd_TextWidth(const char* text, int32_t offset, int32_t count);
void qd_InitPortFont(DrawingPort* port);
void qd_DeletePortFont(DrawingPort* port);
int16_t qd_RangeTableEntry(int32_t value);
const FontFace* qd_FontFaces();    // 5 entries
const TextStyle* qd_TextStyles();  // 27 entries
const pf::GdiLogFont& qd_DefaultFont();
const char* qd_DefaultFaceName();

// ---- handles, memory, cursors ----
bool qd_NewHandle(Handle* out, int32_t size);
bool qd_DisposeHandle(Handle h);
bool qd_FreeHandle(Handle h);
void qd_MoveBytes(const void* src, void* dst, int32_t count);
void* qd_LoadCursor(int32_t number);
void* qd_SetCursor(void* cursor);
void qd_ShowCurrentCursor();
void qd_RestoreFirstCursor();
// Moves rect, keeping its size, so that it is centred in frame (halved 16-bit sizes, rounded
// toward zero).
void qd_CenterRect(Rect* rect, const Rect* frame);
// The same within a drawing port's frame.
void qd_CenterRectInPort(Rect* rect, const DrawingPort* port);
