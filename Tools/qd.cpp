// Drawing ports: the port table, drawing passes, colours, shared pens and brushes, fonts, handles.
#include "gen/ids.h"
#include "Tools/qd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Tools/pic.h"
#include "shell/app.h"
#include "shell/colour.h"
#include "shell/dlg.h"
#include "shell/res.h"
#include "Tools/wApplication.h"
#include "platform/resource/resource.h"
#include "platform/window/window.h"

namespace {

// A null slot is free and can be reused by the next port. g_portCount must change together with
// the slots; g_current merely points at a port and does not own it.
DrawingPort* g_ports[kMaxPorts] = {};
int g_portCount = 0;
DrawingPort* g_current = nullptr;

// An entry is found by palette index and line width together. These pens are shared between ports,
// so code that selects one must not delete it.
struct FixedPen {
  int32_t index, width;
  pf::GdiPen* pen;
};
FixedPen g_pens[19] = {{0, 1, nullptr},   {236, 3, nullptr}, {225, 1, nullptr}, {241, 1, nullptr}, {0, 2, nullptr},
                       {230, 3, nullptr}, {236, 1, nullptr}, {255, 1, nullptr}, {228, 1, nullptr}, {232, 1, nullptr},
                       {230, 1, nullptr}, {229, 2, nullptr}, {234, 2, nullptr}, {255, 2, nullptr}, {232, 2, nullptr},
                       {238, 1, nullptr}, {231, 1, nullptr}, {233, 2, nullptr}, {229, 1, nullptr}};
struct FixedBrush {
  int32_t index;
  pf::GdiBrush* brush;
};
FixedBrush g_brushes[8] = {{0, nullptr},   {236, nullptr}, {225, nullptr}, {241, nullptr},
                           {230, nullptr}, {255, nullptr}, {232, nullptr}, {228, nullptr}};
bool g_pensReady = false;

FontFace g_faces[kFontFaceCount];
TextStyle g_styles[kTextStyleCount];
pf::GdiLogFont g_defaultFont;
char g_defaultFace[60] = {};

void* g_cursor = nullptr;
void* g_firstCursor = nullptr;
// The first cursor kept may itself be null, so a separate flag records that it has been taken.
bool g_firstCursorKept = false;

// Clip rectangles handed to a pass; kept so that passes allocate nothing once it has grown.
std::vector<pf::GdiRect> g_clipScratch;

// Palette colour of an index; an out-of-table index is held to the table.
uint32_t PaletteRGB(int32_t index) {
  if (index < 0) index = 0;
  if (index > 255) index = 255;
  return qd_PaletteRGB(index);
}

// A port's context exists while a drawing pass is open and is cleared when the pass ends. The
// drawing calls below use a null result as the sign that no pass is running.
pf::GdiDC* DcOf(DrawingPort* port) { return port ? port->surface.dc : nullptr; }
pf::GdiDC* CurrentDC() { return DcOf(g_current); }

// Copies a face name, cut to the field (the last byte always ends the text).
void CopyFace(char* dst, size_t size, const char* src) {
  size_t n = src ? strnlen(src, size - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = 0;
}

// Makes the port's font from its logFont; when the current port holds a DC the new font goes in
// and the one it replaces there is deleted.
void RebuildFont(DrawingPort* port) {
  // The new font is made before the old one is touched, so a failure changes nothing. Inside a
  // pass the old font leaves the context before it is deleted, since a selected font must not be.
  // savedFont is left alone and still names the context's own font for the end of the pass.
  pf::GdiFont* font = pf::gdi_CreateFont(port->logFont);
  if (!font) return;  // keeps the old font: the stand-in finds a face for every logical font
  pf::GdiDC* dc = (port == g_current) ? DcOf(port) : nullptr;
  if (dc) {
    pf::GdiFont* old = pf::gdi_SelectFont(dc, font);
    if (old == port->font)
      pf::gdi_DeleteFont(old);
    else if (port->font)
      pf::gdi_DeleteFont(port->font);
  } else if (port->font) {
    pf::gdi_DeleteFont(port->font);
  }
  port->font = font;
}

// The style step of qd_SetFontStyle and qd_SetFont; true when the style changed.
bool ApplyStyle(DrawingPort* port, int16_t style, int16_t familyBefore) {
  // In the default bold family, bold counts as part of the family. Asking for style 0 there
  // becomes kStyleBold, matches the stored style and causes no rebuild. The comparison uses just
  // the low byte of the style.
  if (familyBefore == kFamilyDefaultBold) style |= kStyleBold;
  if (uint8_t(style) == port->fontStyle) return false;
  port->fontStyle = uint8_t(style);
  port->logFont.underline = 0;
  port->logFont.italic = 0;
  if (style & kStyleBold) port->logFont.weight = pf::kWeightBold;
  if (style & kStyleUnderline) port->logFont.underline = 1;
  if (style & kStyleItalic) port->logFont.italic = 1;
  if (uint8_t(style) == 0) port->logFont.weight = pf::kWeightNormal;
  return true;
}

bool ApplySize(DrawingPort* port, int16_t size) {
  if (size == port->fontSize) return false;
  port->fontSize = size;
  // A negative height asks GDI for the character height instead of the cell height, so size 14 is
  // stored as -14.
  port->logFont.height = -size;
  return true;
}

void TakeApart(DrawingPort* port) {
  // The font goes first because removing it may need the context that belongs to the surface. The
  // screen port holds a copy of the primary surface record, which is not its own to release, hence
  // the test on kind. The caller takes the port out of g_ports.
  qd_DeletePortFont(port);
  if (port->kind == kPortOffscreen) dd_ReleaseSurface(&port->surface);
  if (port->pixelMap) qd_FreeHandle(port->pixelMap);
  delete port;
}

// Splits a text at ';', line feed and carriage return into at most n tokens.
int Tokens(const char* text, char out[][64], int n) {
  // A run of separators counts as one, so empty fields vanish: "3;;Arial" gives the two tokens "3"
  // and "Arial". A token is cut to 63 characters, but p still moves past its full length, so the
  // rest does not turn into another token.
  int count = 0;
  const char* p = text ? text : "";
  while (*p && count < n) {
    while (*p == ';' || *p == '\n' || *p == '\r') ++p;
    if (!*p) break;
    int len = 0;
    while (p[len] && p[len] != ';' && p[len] != '\n' && p[len] != '\r') ++len;
    std::snprintf(out[count], 64, "%.*s", len, p);
    ++count;
    p += len;
  }
  return count;
}

bool FaceFound(const char* face) {
  struct Ctx {
    const char* face;
    bool found;
  } ctx{face, false};
  // The match is a case-sensitive substring test on the full names, so "Arial" is also found
  // through "Arial Black".
  pf::gdi_EnumFontFamilies(
      0, face,
      [](const char* full, void* c) {
        auto* x = static_cast<Ctx*>(c);
        if (std::strstr(full, x->face)) x->found = true;
      },
      &ctx);
  if (!ctx.found) return false;
  // Make the font and put it into a screen context and out again, as a drawing pass would.
  pf::GdiFont* font = pf::gdi_CreateFont(g_defaultFont);
  if (!font) return false;
  uint16_t pixel = 0;
  pf::GdiDC* dc = pf::gdi_CreateDC(&pixel, 1, 1, 2, !dd_Is555());
  pf::GdiFont* old = pf::gdi_SelectFont(dc, font);
  // The context's own font goes back in before the trial font is deleted, so the font is not
  // selected anywhere at that moment.
  pf::gdi_SelectFont(dc, old);
  pf::gdi_DeleteFont(font);
  pf::gdi_DeleteDC(dc);
  return true;
}

}  // namespace

// ---- ports ----

bool qd_CreatePort(DrawingPort** out, int32_t kind, const Rect& rect) {
  auto* port = new DrawingPort;
  *out = port;
  if (kind == kPortScreen) {
    // This is a copy of the surface record, so the context, lock state and pixel pointer of a pass
    // are kept in the port and not in the display layer's record.
    port->surface = *dd_PrimarySurface();
    port->kind = kPortScreen;
  } else {
    port->kind = 0;
    // The surface is sized by the right and bottom edges, not by width and height. A rect of (10,
    // 10, 110, 60) gives 110 x 60 pixels, so port coordinates address the surface without an
    // offset.
    if (dd_CreateSurface(&port->surface, rect.right, rect.bottom)) port->kind = kind;
  }
  port->frame = rect;
  port->version = 128;
  Handle h = nullptr;
  qd_NewHandle(&h, sizeof(PixelMap));
  auto* pm = new (*h) PixelMap;
  pm->base = 0;
  pm->rowBytes = int16_t(port->surface.pitch);
  pm->bounds = port->frame;
  // The owner link is how qd_CopyBits gets from a pixel map handle back to the surface that holds
  // the pixels.
  pm->owner = port;
  port->pixelMap = h;
  qd_InitPortFont(port);
  port->foreIndex = 0;
  port->backIndex = 255;
  port->penWidth = port->penHeight = 1;
  // The port takes the first free slot. With kMaxPorts ports alive there is none, and the new port
  // is taken apart again and the call fails.
  for (int i = 0; i < kMaxPorts; ++i) {
    if (!g_ports[i]) {
      g_ports[i] = port;
      ++g_portCount;
      return true;
    }
  }
  TakeApart(port);
  *out = nullptr;  // never leave a freed port in the caller's hands
  return false;
}

int32_t qd_NewOffscreenPort(DrawingPort** out, int32_t, const Rect& rect, int32_t, int32_t, int32_t) {
  // The result is an error code, the reverse of qd_CreatePort: 0 means the port was made and 1
  // that it was not. The unnamed arguments have no effect.
  return qd_CreatePort(out, kPortOffscreen, rect) ? 0 : 1;
}

bool qd_FreePort(DrawingPort* port) {
  if (!port) return true;
  // The count drops only if the port is found in the table, but the port is taken apart in either
  // case. A null port counts as success.
  for (int i = 0; i < kMaxPorts; ++i) {
    if (g_ports[i] == port) {
      g_ports[i] = nullptr;
      --g_portCount;
      break;
    }
  }
  TakeApart(port);
  return true;
}

void qd_DisposePort(DrawingPort* port) { qd_FreePort(port); }

void qd_FreeAllPorts() {
  // The current port is dropped first, so drawing calls made after this find no port instead of
  // one that was freed.
  g_current = nullptr;
  for (int i = 0; i < kMaxPorts; ++i)
    if (g_ports[i]) qd_FreePort(g_ports[i]);
}

DrawingPort* qd_CurrentPort() { return g_current; }

bool qd_GetPort(DrawingPort** out) {
  *out = g_current;
  return g_current != nullptr;
}

bool qd_SetPort(DrawingPort* port) {
  // Switching ports does not end a pass: the context and depth live in the port, so a pass open on
  // the port left behind continues when it is set again. False is returned only when a current
  // port is replaced by null.
  if (port == g_current) return true;
  g_current = port;
  return port != nullptr;
}

Handle qd_PortPixels(DrawingPort* port) { return port ? port->pixelMap : nullptr; }
PixelMap* qd_PixelMapOf(Handle pixelMap) { return pixelMap && *pixelMap ? static_cast<PixelMap*>(*pixelMap) : nullptr; }
pf::GdiDC* qd_PortDC() { return CurrentDC(); }
int qd_PortCount() { return g_portCount; }
DrawingPort* qd_PortAt(int slot) { return slot >= 0 && slot < kMaxPorts ? g_ports[slot] : nullptr; }
// The pointer is compared with the table and not followed, so the question can be asked about a
// port that may already be gone.
bool qd_IsLivePort(const DrawingPort* port) {
  if (!port) return false;
  for (const DrawingPort* p : g_ports)
    if (p == port) return true;
  return false;
}

// Calls pair with qd_EndDraw through passDepth. The depth is raised even when no context can be
// had, and a nested call made in that state tries again to get one. True therefore does not
// promise a context; the drawing calls test for it themselves.
bool qd_BeginDraw() {
  DrawingPort* port = g_current;
  if (!port) return true;
  // A pass begun inside another pass on the same port shares its context: taking a second
  // context on a surface that holds one would fail.
  if (port->passDepth++ > 0 && port->surface.dc) return true;
  dd_GetDC(&port->surface);
  pf::GdiDC* dc = port->surface.dc;
  if (!dc) return true;  // the display layer reported the failure
  pf::gdi_ResetDC(dc);   // every pass starts from a fresh context
  // A clipped surface (the screen while a paint region is being repainted) clips the pass too.
  const ClipRegion* clip = port->surface.clipData;
  if (clip && !clip->rects.empty()) {
    g_clipScratch.resize(clip->rects.size());
    for (size_t i = 0; i < clip->rects.size(); ++i) {
      const pf::DdRect& r = clip->rects[i];
      g_clipScratch[i] = pf::GdiRect{r.left, r.top, r.right, r.bottom};
    }
    pf::gdi_SetClipRects(dc, g_clipScratch.data(), int(g_clipScratch.size()));
  }
  // The surface state is 0 when idle, 1 during a pass and 2 while the pixels are locked. The two
  // routines that break off open work on the ports rely on it.
  port->surface.state = 1;
  port->penSelected = port->brushSelected = 0;
  // The reset context has lost its colours while the port still remembers them. Without force, the
  // equal index would look like no change and the context would keep its defaults.
  qd_ForeColorIndexPort(port, port->foreIndex, true);
  qd_BackColorIndexPort(port, port->backIndex, true);
  qd_SelectTextState(port, dc);
  return true;
}

bool qd_EndDraw() {
  DrawingPort* port = g_current;
  if (!port) return true;
  // Only the outermost end releases the context. Begin, begin, end, end takes the depth through 1,
  // 2, 1 and 0, and the release comes with the last.
  if (port->passDepth > 1) {
    --port->passDepth;
    return true;
  }
  port->passDepth = 0;
  if (port->surface.dc) {
    // The port's pen, brush and font must be out of the context before it is given back.
    qd_DeselectObjects(port);
    dd_ReleaseDC(&port->surface);
  }
  port->surface.state = 0;
  port->surface.dc = nullptr;
  return true;
}

bool qd_LockPixels(DrawingPort* port) {
  if (!port) return false;
  bool ok = dd_Lock(&port->surface);
  // The state becomes 2 even if the lock failed, so the pixel pointer has to be tested as well
  // before relying on a lock, as qd_UnlockAllPorts does.
  port->surface.state = 2;
  return ok && port->surface.pixels != nullptr;
}

bool qd_UnlockPixels(DrawingPort* port) {
  if (!port) return true;
  dd_Unlock(&port->surface);
  port->surface.pixels = nullptr;
  port->surface.state = 0;
  return true;
}

void qd_UnlockAllPortDCs() {
  // This breaks off passes on all ports whatever their depth. A qd_EndDraw that follows for such a
  // pass finds no context and merely resets fields that are already clear.
  for (DrawingPort* port : g_ports) {
    if (!port || port->surface.state != 1) continue;
    qd_DeselectObjects(port);
    if (port->surface.dc) dd_ReleaseDC(&port->surface);
    port->surface.state = 0;
    port->surface.dc = nullptr;
    port->passDepth = 0;
  }
}

void qd_UnlockAllPorts() {
  for (DrawingPort* port : g_ports) {
    // Only ports on the primary surface are dealt with here, but both kinds of open work are:
    // passes and pixel locks. Off-screen ports keep theirs.
    if (!port || !port->surface.isPrimary) continue;
    if (port->surface.state == 1 && port->surface.dc) {
      qd_DeselectObjects(port);
      dd_ReleaseDC(&port->surface);
    }
    if (port->surface.state == 2 && port->surface.pixels) dd_Unlock(&port->surface);
    if (port->surface.state == 1 || port->surface.state == 2) {
      port->passDepth = 0;
      port->surface.state = 0;
      port->surface.dc = nullptr;
      port->surface.pixels = nullptr;
    }
  }
}

// Each saved object is the one the context held before the port's own went in; null means nothing
// was replaced. Selecting it back returns the port's object, which is deleted unless it is shared.
// The font is left undeleted because port->font lives on between passes.
void qd_DeselectObjects(DrawingPort* port) {
  if (!port) return;
  pf::GdiDC* dc = DcOf(port);
  if (dc) {
    if (port->savedPen) {
      pf::GdiPen* out = pf::gdi_SelectPen(dc, port->savedPen);
      if (!port->penShared) pf::gdi_DeletePen(out);
    }
    if (port->savedBrush) {
      pf::GdiBrush* out = pf::gdi_SelectBrush(dc, port->savedBrush);
      if (!port->brushShared) pf::gdi_DeleteBrush(out);
    }
    if (port->savedFont) pf::gdi_SelectFont(dc, port->savedFont);
    if (port->surface.isPrimary) pf::gdi_SetClipRects(dc, nullptr, 0);
  }
  port->savedPen = nullptr;
  port->savedBrush = nullptr;
  port->savedFont = nullptr;
  port->pen = nullptr;
  port->brush = nullptr;
  // Clearing these flags makes the next pass choose its pen and brush again; their handles are no
  // longer in any context of this port.
  port->penSelected = port->brushSelected = 0;
  port->penShared = port->brushShared = 0;
}

void qd_SelectTextState(DrawingPort* port, pf::GdiDC* dc) {
  if (!port || !dc) return;
  // Text is placed on its baseline at the current position and moves that position along, so
  // qd_MoveTo sets where a string starts and successive strings join up.
  pf::gdi_SetTextAlign(dc, pf::kTaBaseline | pf::kTaUpdateCp);
  if (port->textMode == kTextOpaque)
    pf::gdi_SetBkMode(dc, pf::kBkOpaque);
  else if (port->textMode == kTextTransparent)
    pf::gdi_SetBkMode(dc, pf::kBkTransparent);
  // The context's own font is kept so that the end of the pass, or qd_DeletePortFont, can put it
  // back.
  if (port->font) port->savedFont = pf::gdi_SelectFont(dc, port->font);
}

// ---- colours ----

void qd_ForeColorIndex(int32_t index) {
  if (g_current) qd_ForeColorIndexPort(g_current, index, false);
}
void qd_BackColorIndex(int32_t index) {
  if (g_current) qd_BackColorIndexPort(g_current, index, false);
}

void qd_ForeColorIndexPort(DrawingPort* port, int32_t index, bool force) {
  if (!port || (!force && index == port->foreIndex)) return;
  if (pf::GdiDC* dc = CurrentDC()) pf::gdi_SetTextColor(dc, PaletteRGB(index));
  port->foreIndex = index;
  // Pens and brushes take their colour from the fore index, so both become stale here. They are
  // not replaced at once: the next line or fill does it, and several colour changes in a row cost
  // no objects.
  port->penSelected = port->brushSelected = 0;
}

void qd_BackColorIndexPort(DrawingPort* port, int32_t index, bool force) {
  if (!port || (!force && index == port->backIndex)) return;
  if (pf::GdiDC* dc = CurrentDC()) pf::gdi_SetBkColor(dc, PaletteRGB(index));
  // The selected pen and brush stay valid, because neither depends on the back colour.
  port->backIndex = index;
}

void qd_SetTextColorIndexDC(pf::GdiDC* dc, int32_t index, bool force) {
  if (!g_current || (!force && index == g_current->foreIndex)) return;
  // The colour is set in the context passed in, but the index is remembered in the current port,
  // which makes the two agree only if the context belongs to that port.
  if (dc) pf::gdi_SetTextColor(dc, PaletteRGB(index));
  g_current->foreIndex = index;
  g_current->penSelected = g_current->brushSelected = 0;
}

void qd_ForeColorRGB(DrawingPort* port, uint32_t colorref) {
  if (!port) return;
  // Colours are held as palette indexes, so an RGB value is first turned into one, and the colour
  // drawn is that palette entry.
  int32_t index = qd_RGBToPaletteIndex(colorref);
  if (index != port->foreIndex) qd_ForeColorIndexPort(port, index, false);
}

void qd_BackColorRGB(DrawingPort* port, uint32_t colorref) {
  if (!port) return;
  int32_t index = qd_RGBToPaletteIndex(colorref);
  if (index != port->backIndex) qd_BackColorIndexPort(port, index, false);
}

namespace {
// The eight colour codes; a code outside them gives black.
uint32_t CodeColor(int32_t code) {
  // The high byte of each component is kept and red goes into the lowest byte. Code 69 becomes red
  // FC, green F3 and blue 05, which gives 0x05F3FC.
  struct Code {
    int32_t code;
    uint16_t r, g, b;  // 16-bit components
  };
  static const Code kCodes[] = {{30, 0xFFFF, 0xFFFF, 0xFFFF},  {33, 0, 0, 0},
                                {69, 0xFCFC, 0xF3F3, 0x0505},  {137, 0xF2F2, 0x0808, 0x8484},
                                {205, 0xDDDD, 0x0808, 0x0606}, {273, 0x0202, 0xABAB, 0xEAEA},
                                {341, 0, 0x6464, 0x1111},      {409, 0, 0, 0xD4D4}};
  for (const Code& c : kCodes)
    if (c.code == code) return uint32_t(c.r >> 8) | (uint32_t(c.g >> 8) << 8) | (uint32_t(c.b >> 8) << 16);
  return 0;
}
}  // namespace

void qd_ForeColorCode(int32_t code) {
  if (g_current) qd_ForeColorRGB(g_current, CodeColor(code));
}
void qd_BackColorCode(int32_t code) {
  if (g_current) qd_BackColorRGB(g_current, CodeColor(code));
}

// ---- pens, brushes, shapes ----

void qd_InitPensAndBrushes() {
  // The colours are read from the palette at this moment. A later palette change does not reach
  // these pens and brushes until they are freed and made again.
  for (FixedPen& p : g_pens) {
    p.pen = pf::gdi_CreatePen(pf::kPenSolid, p.width, PaletteRGB(p.index));
    if (!p.pen) dlg_FatalError(res_GetString(kTextPenFailed));
  }
  for (FixedBrush& b : g_brushes) {
    b.brush = pf::gdi_CreateSolidBrush(PaletteRGB(b.index));
    if (!b.brush) dlg_FatalError(res_GetString(kTextBrushFailed));
  }
  g_pensReady = true;
}

void qd_FreePensAndBrushes() {
  // No pass may still have one of these objects selected. Setting the pointers to null makes
  // qd_GetPen and qd_GetBrush fall back to making new objects for the caller.
  g_pensReady = false;
  for (FixedPen& p : g_pens) {
    pf::gdi_DeletePen(p.pen);
    p.pen = nullptr;
  }
  for (FixedBrush& b : g_brushes) {
    pf::gdi_DeleteBrush(b.brush);
    b.brush = nullptr;
  }
}

// The shared flag tells the caller who owns the pen: 1 means it belongs to the table, 0 that the
// caller must delete it. Index 236 with width 3 comes from the table once that is filled, while
// width 2 is made new. The pen height is ignored.
pf::GdiPen* qd_GetPen(int32_t index, int32_t width, int32_t, int32_t* shared) {
  for (FixedPen& p : g_pens) {
    if (p.index == index && p.width == width) {
      if (p.pen) {
        *shared = 1;
        return p.pen;
      }
      break;
    }
  }
  *shared = 0;
  pf::GdiPen* pen = pf::gdi_CreatePen(pf::kPenSolid, width, PaletteRGB(index));
  if (!pen) dlg_FatalError(res_GetString(kTextPenFailed));
  return pen;
}

// Ownership follows the same flag as for pens, but the palette index alone decides the match.
pf::GdiBrush* qd_GetBrush(int32_t index, int32_t* shared) {
  for (FixedBrush& b : g_brushes) {
    if (b.index == index) {
      if (b.brush) {
        *shared = 1;
        return b.brush;
      }
      break;
    }
  }
  *shared = 0;
  pf::GdiBrush* brush = pf::gdi_CreateSolidBrush(PaletteRGB(index));
  if (!brush) dlg_FatalError(res_GetString(kTextBrushFailed));
  return brush;
}

void qd_SelectPen() {
  DrawingPort* port = g_current;
  pf::GdiDC* dc = CurrentDC();
  // The pen is chosen when a line needs it, and kept until a change of colour or pen size clears
  // penSelected.
  if (!port || !dc || port->penSelected) return;
  int32_t shared = 0;
  pf::GdiPen* pen = qd_GetPen(port->foreIndex, port->penWidth, port->penHeight, &shared);
  if (!pen) return;
  pf::GdiPen* replaced = pf::gdi_SelectPen(dc, pen);
  // The first pen replaced in a pass is the context's own and is saved. Later ones came from here
  // and are deleted unless shared. penShared still describes the replaced pen at this point, so it
  // may be updated only afterwards.
  if (port->savedPen) {
    if (!port->penShared) pf::gdi_DeletePen(replaced);
  } else {
    port->savedPen = replaced;
  }
  port->penShared = shared;
  port->penSelected = 1;
  port->pen = pen;
}

void qd_SelectBrush() {
  DrawingPort* port = g_current;
  pf::GdiDC* dc = CurrentDC();
  if (!port || !dc || port->brushSelected) return;
  int32_t shared = 0;
  pf::GdiBrush* brush = qd_GetBrush(port->foreIndex, &shared);
  if (!brush) return;
  pf::GdiBrush* replaced = pf::gdi_SelectBrush(dc, brush);
  // As with pens, the first brush replaced is the context's own and must survive for the end of
  // the pass; brushShared must still describe the outgoing brush here.
  if (port->savedBrush) {
    if (!port->brushShared) pf::gdi_DeleteBrush(replaced);
  } else {
    port->savedBrush = replaced;
  }
  port->brushShared = shared;
  port->brushSelected = 1;
  port->brush = brush;
}

pf::GdiBrush* qd_PortBrush(DrawingPort* port) { return port ? port->brush : nullptr; }

void qd_PenSize(int16_t width, int16_t height) {
  if (g_current) qd_SetPenSize(g_current, width, height);
}

bool qd_SetPenSize(DrawingPort* port, int32_t width, int32_t height) {
  if (port && (width != port->penWidth || height != port->penHeight)) {
    port->penWidth = width;
    port->penHeight = height;
    // The selected pen has the old size, so the next line must pick another. Nothing is created
    // now, and outside a pass the new size simply waits in the port.
    port->penSelected = 0;
  }
  return true;
}

void qd_MoveTo(int32_t x, int32_t y) {
  pf::GdiDC* dc = CurrentDC();
  if (!dc) {
    dlg_AssertReport(res_GetString(kTextLineNeedsPass), "Tools\\qdPenBrush", 342, 1);
    return;
  }
  pf::gdi_MoveTo(dc, x, y);
}

void qd_LineTo(int32_t x, int32_t y) {
  pf::GdiDC* dc = CurrentDC();
  if (!dc) {
    dlg_AssertReport(res_GetString(kTextLineNeedsPass), "Tools\\qdPenBrush", 407, 1);
    return;
  }
  qd_SelectPen();
  pf::gdi_LineTo(dc, x, y);
}

void qd_FrameRect(const Rect& r) {
  pf::GdiDC* dc = CurrentDC();
  if (!dc) {
    dlg_FatalError(res_GetString(kTextDrawnOutsidePass));
    return;
  }
  int ox = 0, oy = 0;
  // The corners are drawn by moving the current position, which text output also uses, so it is
  // read here and put back at the end.
  pf::gdi_GetCurrentPosition(dc, &ox, &oy);
  qd_SelectPen();
  pf::gdi_MoveTo(dc, r.left, r.top);
  // Right and bottom lie outside the rectangle. For (10, 10, 20, 15) the frame runs over x 10 to
  // 19 and y 10 to 14, the same pixels that a fill of that rectangle covers.
  pf::gdi_LineTo(dc, r.right - 1, r.top);
  pf::gdi_LineTo(dc, r.right - 1, r.bottom - 1);
  pf::gdi_LineTo(dc, r.left, r.bottom - 1);
  pf::gdi_LineTo(dc, r.left, r.top);
  pf::gdi_MoveTo(dc, ox, oy);
}

void qd_PaintRect(const Rect& r) {
  pf::GdiDC* dc = CurrentDC();
  if (!dc) return;
  // This must come before the fill, as it brings port->brush up to date with the fore colour.
  qd_SelectBrush();
  pf::gdi_FillRect(dc, pf::GdiRect{r.left, r.top, r.right, r.bottom}, g_current->brush);
}

void qd_FillRectIndex(const Rect& r, int32_t index, DrawingPort* port) {
  DrawingPort* target = port ? port : g_current;
  if (!target) return;
  DrawingPort* saved = g_current;
  // A pass is opened on the target, or shared if one is already running there. Afterwards the
  // former port is current again, but the target keeps the fill colour as its fore index.
  qd_SetPort(target);
  if (!qd_BeginDraw()) {
    qd_SetPort(saved);
    return;
  }
  qd_ForeColorIndexPort(g_current, index, false);
  qd_PaintRect(r);
  qd_EndDraw();
  qd_SetPort(saved);
}

void qd_FillPortRectIndex(const Rect& r, int32_t index, DrawingPort* port) {
  if (port) {
    qd_FillRectIndex(r, index, port);
    return;
  }
  // Without a port the fill belongs to the pass already running on the current port. If none is
  // running, qd_PaintRect draws nothing, though the fore index still changes.
  if (!g_current) return;
  qd_ForeColorIndexPort(g_current, index, false);
  qd_PaintRect(r);
}

bool qd_SectRect(const Rect& a, const Rect& b, Rect* out) {
  // The result is built in a local, so out may be one of the inputs. Rectangles that merely touch
  // do not meet: (0, 0, 10, 10) and (10, 0, 20, 10) give left = right = 10, a zero rectangle and
  // false.
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) {
    *out = Rect{0, 0, 0, 0};
    return false;
  }
  *out = r;
  return true;
}

// ---- copying ----

void qd_CopyBits(Handle srcMap, Handle dstMap, const Rect& srcRect, const Rect& dstRect, int16_t mode, int16_t mask) {
  PixelMap* s = qd_PixelMapOf(srcMap);
  PixelMap* d = qd_PixelMapOf(dstMap);
  if (!s || !d || !s->owner || !d->owner) return;
  // No mask region is ever registered, so a mask number clips nothing.
  (void)mask;
  // The pixel maps serve only to find the two surfaces. Modes other than kCopyTransparent are
  // copied opaque.
  dd_Blit(&d->owner->surface, &dstRect, &s->owner->surface, &srcRect,
          mode == kCopyTransparent ? kBlitFastSrcKey : kBlitFastOpaque);
}

void qd_DrawPicture(Handle picture, const Rect& dst) {
  Picture* pic = res_PictureOf(picture);
  if (!pic || !g_current) return;
  // The blit works on the surfaces and takes the picture's whole frame as its source, so no
  // context is used. A null handle or a missing current port draws nothing.
  dd_Blit(&g_current->surface, &dst, &pic->surface, &pic->frame, kBlitFastOpaque);
}

// ---- fonts ----

void qd_InitFonts() {
  // This has to precede the first qd_CreatePort, since new ports copy g_defaultFont. The default
  // face name stays empty until qd_CheckDefaultFace has settled on one.
  qd_LoadTextStyles();
  g_defaultFont = pf::GdiLogFont{};
  g_defaultFont.height = -12;
  g_defaultFont.weight = pf::kWeightNormal;
  g_defaultFont.quality = 1;
  g_defaultFont.pitchAndFamily = 2;
  CopyFace(g_defaultFont.faceName, sizeof g_defaultFont.faceName, res_GetString(kTextDefaultFont));
  g_defaultFace[0] = 0;
}

void qd_LoadTextStyles() {
  char tok[4][64];
  for (int i = 0; i < kFontFaceCount; ++i) {
    g_faces[i] = FontFace{};
    // A face text holds a number and a name. If the name is missing it stays blank, and a number
    // that does not parse becomes 0.
    int n = Tokens(res_GetString(kTextFontTableFirst + i), tok, 2);
    if (n >= 1) g_faces[i].number = int16_t(std::atoi(tok[0]));
    if (n >= 2) CopyFace(g_faces[i].name, sizeof g_faces[i].name, tok[1]);
  }
  for (int i = 0; i < kTextStyleCount; ++i) {
    g_styles[i] = TextStyle{};
    // The first token of a style text is skipped, as the style's number is its place in the table.
    // "1;21;1;14" gives family 21, style 1 and size 14; missing fields keep their initial values.
    int n = Tokens(res_GetString(kTextStyleTableFirst + i), tok, 4);
    if (n >= 2) g_styles[i].family = int16_t(std::atoi(tok[1]));
    if (n >= 3) g_styles[i].style = int16_t(std::atoi(tok[2]));
    if (n >= 4) g_styles[i].size = int16_t(std::atoi(tok[3]));
  }
}

void qd_CheckDefaultFace() {
  g_defaultFont.pitchAndFamily = 2;
  CopyFace(g_defaultFont.faceName, sizeof g_defaultFont.faceName, res_GetString(kTextDefaultFont));
  // With double-byte text the configured face is accepted without looking for it. Otherwise the
  // fallback face is tried after a warning, and if that is missing too the program shuts down with
  // g_defaultFace left unset by this call.
  if (app_DoubleByte()) {
    CopyFace(g_defaultFace, sizeof g_defaultFace, g_defaultFont.faceName);
    return;
  }
  if (!FaceFound(g_defaultFont.faceName)) {
    char msg[512];
    std::snprintf(msg, sizeof msg, res_GetString(kTextFontMissing), g_defaultFont.faceName);
    dlg_MessageBox(app_MainWindow(), msg, res_GetString(kTextCaptionQuestion), pf::kBoxIconWarning);
    g_defaultFont.pitchAndFamily = 2;
    CopyFace(g_defaultFont.faceName, sizeof g_defaultFont.faceName, res_GetString(kTextFallbackFont));
    if (!FaceFound(g_defaultFont.faceName)) {
      dlg_MessageBox(app_MainWindow(), res_GetString(kTextNoUsableFont), res_GetString(kTextCaptionQuestion),
                     pf::kBoxIconWarning);
      app_Shutdown();
      return;
    }
  }
  CopyFace(g_defaultFace, sizeof g_defaultFace, g_defaultFont.faceName);
}

void qd_SetFont(int16_t family, int16_t size, int16_t style) {
  DrawingPort* port = g_current;
  if (!port) return;
  // Style comes first because it depends on the family being left. Going from default bold to
  // roman with style 0, the style step sees no change and the family step then removes the bold.
  // The |= form runs all three steps, and the font is rebuilt at most once.
  bool changed = ApplyStyle(port, style, port->fontFamily);
  changed |= qd_ApplyFamily(port, family);
  changed |= ApplySize(port, size);
  if (changed) RebuildFont(port);
}

void qd_SetFontFamily(int16_t family) {
  if (g_current && qd_ApplyFamily(g_current, family)) RebuildFont(g_current);
}

void qd_SetFontSize(int16_t size) {
  if (g_current && ApplySize(g_current, size)) RebuildFont(g_current);
}

void qd_SetFontStyle(int16_t style) {
  if (g_current && ApplyStyle(g_current, style, g_current->fontFamily)) RebuildFont(g_current);
}

void qd_SetTextBackMode(int16_t mode) {
  DrawingPort* port = g_current;
  if (!port || mode == port->textMode) return;
  // The mode is remembered for later passes, where qd_SelectTextState applies it, and put into the
  // context at once if a pass is open.
  port->textMode = mode;
  if (pf::GdiDC* dc = CurrentDC()) {
    if (mode == kTextOpaque)
      pf::gdi_SetBkMode(dc, pf::kBkOpaque);
    else if (mode == kTextTransparent)
      pf::gdi_SetBkMode(dc, pf::kBkTransparent);
  }
}

bool qd_ApplyFamily(DrawingPort* port, int16_t family) {
  if (!port || family == port->fontFamily) return false;
  // Bold that came with the default bold family must not carry over into the next one, so it is
  // removed before the new family is set up.
  if (port->fontFamily == kFamilyDefaultBold) {
    port->logFont.weight = pf::kWeightNormal;
    port->fontStyle &= uint8_t(~kStyleBold);
  }
  port->fontFamily = family;
  port->logFont.charSet = app_JapaneseCharset();
  bool dbcs = app_DoubleByte() != 0;
  switch (family) {
    case kFamilyRoman:
      port->logFont.pitchAndFamily = 18;
      CopyFace(port->logFont.faceName, sizeof port->logFont.faceName, res_GetString(kTextSerifFont));
      break;
    case kFamilyModern:
      port->logFont.pitchAndFamily = 50;
      CopyFace(port->logFont.faceName, sizeof port->logFont.faceName, res_GetString(kTextFixedFont));
      break;
    case kFamilySwiss:
    case kFamilyDefault:
    case kFamilyDefaultBold:
      // For double-byte text the pitch and family value already in logFont is kept.
      if (!dbcs) port->logFont.pitchAndFamily = 34;
      CopyFace(port->logFont.faceName, sizeof port->logFont.faceName, g_defaultFace);
      if (family == kFamilyDefaultBold) {
        port->logFont.weight = pf::kWeightBold;
        port->fontStyle = kStyleBold;
      }
      break;
    default:
      qd_FontFaceByNumber(family, &port->logFont);
      break;
  }
  return true;
}

void qd_FontFaceByNumber(int16_t number, pf::GdiLogFont* lf) {
  lf->pitchAndFamily = 34;
  // The first entry with the number wins. This changes the logical font only; the callers of
  // qd_ApplyFamily rebuild the real one.
  for (const FontFace& f : g_faces) {
    if (f.number == number) {
      CopyFace(lf->faceName, sizeof lf->faceName, f.name);
      return;
    }
  }
  // An unknown number draws in the default face.
  CopyFace(lf->faceName, sizeof lf->faceName, g_defaultFace);
}

void qd_UseTextStyle(int16_t style) {
  if (style < 0 || style >= kTextStyleCount) return;
  const TextStyle& s = g_styles[style];
  // Just the low byte of the table's style is passed on. A style number outside the table leaves
  // the port's font as it is.
  qd_SetFont(s.family, s.size, int16_t(s.style & 0xFF));
}

int16_t qd_StringWidth(const char* text) {
  if (!text) return 0;
  return qd_TextWidth(text, 0, int32_t(std::strlen(text)));
}

int16_t qd_TextWidth(const char* text, int32_t offset, int32_t count) {
  if (!text || !g_current || count <= 0 || offset < 0) return 0;
  pf::GdiFont* font = g_current->font;
  // Inside a pass the font in the context is measured, outside it the port's own, so text can be
  // measured before drawing starts. The caller must keep offset + count within the text. The width
  // is returned as 16 bits.
  if (pf::GdiDC* dc = CurrentDC()) font = pf::gdi_CurrentFont(dc);
  int w = 0;
  pf::gdi_FontTextExtent(font, text + offset, count, &w, nullptr);
  return int16_t(w);
}

void qd_InitPortFont(DrawingPort* port) {
  port->font = pf::gdi_CreateFont(g_defaultFont);
  port->savedFont = nullptr;
  port->logFont = g_defaultFont;
  port->fontFamily = 0;
  port->fontStyle = 0;
  // Size 12 matches the height of -12 in g_defaultFont, so asking a new port for size 12 causes no
  // rebuild.
  port->fontSize = 12;
  port->textMode = kTextTransparent;
}

void qd_DeletePortFont(DrawingPort* port) {
  if (!port || !port->font) return;
  pf::GdiDC* dc = DcOf(port);
  // During a pass the font may still be selected, so the context's own font is put back before the
  // deletion.
  if (dc && pf::gdi_CurrentFont(dc) == port->font && port->savedFont) pf::gdi_SelectFont(dc, port->savedFont);
  pf::gdi_DeleteFont(port->font);
  port->font = nullptr;
}

int16_t qd_RangeTableEntry(int32_t value) {
  int16_t v = int16_t(value);
  // The steps are at 100 and 200: 99 adds 0, 150 adds 4 and 200 adds 8 to the style field of table
  // entry 4.
  return int16_t(g_styles[4].style + (v < 100 ? 0 : v < 200 ? 4 : 8));
}

const FontFace* qd_FontFaces() { return g_faces; }
const TextStyle* qd_TextStyles() { return g_styles; }
const pf::GdiLogFont& qd_DefaultFont() { return g_defaultFont; }
const char* qd_DefaultFaceName() { return g_defaultFace; }

// ---- handles, memory, cursors ----

bool qd_NewHandle(Handle* out, int32_t size) {
  // A handle is a heap cell that points to a separate block, so *h gives the block. A size of 0 or
  // less still gets one byte, which keeps *h non-null. The block is uninitialised, so records are
  // constructed in it by the caller.
  auto* cell = new void*;
  *cell = std::malloc(size_t(size > 0 ? size : 1));
  if (!*cell) throw std::bad_alloc();
  *out = cell;
  return true;
}

bool qd_DisposeHandle(Handle h) {
  if (!h) return true;
  std::free(*h);
  delete h;
  return true;
}

bool qd_FreeHandle(Handle h) {
  // Pictures have to give up their surface and leave the resource tables, which
  // res_ReleaseResource does. It returns false for plain blocks such as pixel maps, and those are
  // simply freed.
  if (res_ReleaseResource(h)) return true;
  return qd_DisposeHandle(h);
}

void qd_MoveBytes(const void* src, void* dst, int32_t count) {
  // Source and destination may overlap; a zero or negative count copies nothing.
  if (count > 0) std::memmove(dst, src, size_t(count));
}

void* qd_LoadCursor(int32_t number) {
  if (number >= 139 && number <= 157) return nullptr;
  return pf::win_LoadCursor(number, pf::rsc_FindCursor(res_Library(), number));
}

void* qd_SetCursor(void* cursor) {
  void* before = g_cursor;
  g_cursor = cursor;
  pf::win_SetCursor(cursor);
  // Only the first call records what was current before it, so later cursor changes do not
  // overwrite that value. The previous cursor is returned so that a caller can put it back.
  if (!g_firstCursorKept) {
    g_firstCursor = before;
    g_firstCursorKept = true;
  }
  return before;
}

void qd_ShowCurrentCursor() {
  if (g_cursor) qd_SetCursor(g_cursor);
}

void qd_RestoreFirstCursor() { qd_SetCursor(g_firstCursor); }
