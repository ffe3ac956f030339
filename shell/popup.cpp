// Popups, the framed text box and the status banner.
#include "shell/popup.h"
#include "base/bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Tools/qd.h"
#include "shell/gdg.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "shell/scr_calls.h"
#include "shell/ui_text.h"

namespace {

// Draws popups, a framed text box and a status banner into offscreen ports and copies them to the
// ports on show. One shared record, g_popup, drives the popups: an opener fills in text, kind and
// rectangles, a draw step renders them into the record's port, and scr_ShowPopupSurface copies
// that picture out. The first opener pauses the battle and scr_ClosePopup resumes it. The text box
// borrows the record's rectangles and line height but draws through a temporary port. The banner
// is a separate object that saves and restores what it covers outside battle.
PopupBox g_popup;
std::unique_ptr<StatusBanner> g_banner;

// The rectangle popups are centred on: the battle view in a battle, else the menu back buffer.
Rect CentreArea() {
  if (scr_GetMode() == kModeBattle) {
    Rect r{};
    scr_PopupBattleViewRect(&r);
    // An empty view rectangle gives no usable centre, so the whole screen serves instead.
    if (r.right > r.left && r.bottom > r.top) return r;
    return scr_ScreenRect();
  }
  if (DrawingPort* back = scr_BackBuffer()) return back->frame;
  return Rect{0, 0, kMenuWidth, kMenuHeight};
}

// ---- helpers ----

int16_t ScreenFontSize() {
  DrawingPort* screen = scr_PrimaryPort();
  return screen ? screen->fontSize : 12;
}

// A 400 x 140 box on a 640 x 480 area lands at left 120, top 170. A box larger than the area gets
// a negative offset and hangs over on both sides.
Rect Centred(int32_t w, int32_t h, const Rect& on) {
  int32_t left = on.left + ((on.right - on.left) - w) / 2;
  int32_t top = on.top + ((on.bottom - on.top) - h) / 2;
  return Rect{left, top, left + w, top + h};
}

void Copy(DrawingPort* dst, const Rect& dstRect, DrawingPort* src, const Rect& srcRect) {
  if (dst && src) dd_Blit(&dst->surface, &dstRect, &src->surface, &srcRect, kBlitFastOpaque);
}

// The popup's port, unless the shutdown's freeing of every port has taken it already.
void FreePopupPort() {
  if (!g_popup.port) return;
  if (qd_IsLivePort(g_popup.port)) {
    // A port must stop being the current one before it is disposed of, or later drawing would go
    // to freed memory.
    if (qd_CurrentPort() == g_popup.port) qd_SetPort(nullptr);
    qd_DisposePort(g_popup.port);
  }
  g_popup.port = nullptr;
}

bool MakePopupPort() {
  // Releasing the old port first lets a popup be redrawn or replaced without leaking one.
  FreePopupPort();
  return qd_CreatePort(&g_popup.port, kPortOffscreen, g_popup.local) && g_popup.port;
}

// Opens the popup's pause once: a popup that replaces an open one keeps the first one's flags.
void BeginPopup() {
  // The test reads the old kind, so openers must call this before they set the new one.
  if (g_popup.kind == kPopupNone) scr_PopupPauseBattle(&g_popup);
}

void SetBody(const char* text) { std::snprintf(g_popup.body, sizeof g_popup.body, "%s", text ? text : ""); }

// Appends a fixed-size line (not necessarily terminated) to the body, a line break between lines.
void AppendLine(const uint8_t* line, size_t bytes) {
  size_t used = std::strlen(g_popup.body);
  size_t n = strnlen(reinterpret_cast<const char*>(line), bytes);
  // The break is added only if a terminator still fits after it. Thus used never exceeds 1199 and
  // the subtraction below cannot wrap. An empty line after some text still adds its break, while
  // leading empty lines leave no trace.
  if (used && used + 1 < sizeof g_popup.body) g_popup.body[used++] = '\n';
  n = std::min(n, sizeof g_popup.body - 1 - used);
  std::memcpy(g_popup.body + used, line, n);
  g_popup.body[used + n] = 0;
}

// Leaves drawing open: the caller draws its text and then calls qd_EndDraw. Line height follows
// the primary port's font size, so size 12 gives 14.
void DrawPopupText(int16_t style) {
  qd_BeginDraw();
  qd_UseTextStyle(style);
  g_popup.textSize = ScreenFontSize();
  g_popup.lineHeight = int16_t(g_popup.textSize + 2);
  qd_ForeColorIndex(0);
  qd_BackColorIndex(255);
}

}  // namespace

// ---- popups ----

void scr_OpenPopup(const char* text, int32_t, int32_t kind) {
  BeginPopup();
  SetBody(text);
  g_popup.kind = kind;
  // The rectangles must be set before the frame is drawn, since the port is created from local.
  g_popup.local = Rect{0, 0, 400, 140};
  g_popup.textSize = 10;
  Rect on = CentreArea();
  if (scr_PopupZoomedOut()) scr_PopupZoomedOutRect(&on);
  g_popup.screen = Centred(400, 140, on);
  scr_DrawPopupFrame();
  scr_PopupWholeFrames();
  scrc_NotePopup("", g_popup.body);
}

// Renders only from g_popup, so it can be called again after the body changes. If no port can be
// made nothing is drawn, yet the popup still counts as open.
void scr_DrawPopupFrame() {
  if (!MakePopupPort()) return;
  DrawingPort* saved = qd_CurrentPort();
  const Rect& r = g_popup.local;
  qd_FillRectIndex(r, 255, g_popup.port);
  ImageSize bottom;
  gdg_GetImageEntry(kPopupBottomImage, 0, &bottom);
  gdg_DrawImage(g_popup.port, kPopupTitleImage, r.left + 4, r.top + 4, 0, 0);
  gdg_DrawImage(g_popup.port, kPopupBottomImage, r.left + 4, r.bottom - 20, 0, 0);
  qd_SetPort(g_popup.port);
  DrawPopupText(scr_PopupTutorialGame() ? 13 : 6);
  // For the 400 x 140 box the text area is 9, 29 to 391, 131.
  ui_DrawMultilineText(g_popup.body, 0, Rect{r.left + 9, r.top + 29, r.right - 9, r.bottom - 9});
  qd_EndDraw();
  qd_SetPort(saved);
}

// Expects title, titleSize and body to be filled in already, as scr_OpenRecordPopup does; it
// neither pauses the battle nor sets the kind.
void scr_OpenTitledPopup() {
  g_popup.local = Rect{0, 0, 480, 264};
  g_popup.screen = Centred(480, 264, CentreArea());
  if (!MakePopupPort()) return;
  DrawingPort* saved = qd_CurrentPort();
  DrawingPort* port = g_popup.port;
  ImageSize title, bottom;
  gdg_GetImageEntry(kPopupTitleImage, 0, &title);
  gdg_GetImageEntry(kPopupBottomImage, 0, &bottom);
  qd_FillRectIndex(g_popup.local, 255, port);
  Rect band{4, 4, 477, 4 + title.height - 1};
  qd_FillRectIndex(band, 247, port);
  gdg_DrawImage(port, kPopupTitleImage, 44, 4, 0, 0);
  qd_FillRectIndex(Rect{band.left + 1, band.bottom - 3, band.right - 1, band.bottom}, 24, port);
  qd_FillRectIndex(Rect{4, 244, 476, 244 + bottom.height}, 247, port);
  gdg_DrawImage(port, kPopupBottomImage, 44, 244, 0, 0);
  qd_SetPort(port);
  int16_t bodySize = ScreenFontSize();
  DrawPopupText(scr_PopupTutorialGame() ? 13 : 6);
  Rect text{9, 29, 471, 255};
  if (g_popup.title[0]) {
    qd_SetFontSize(g_popup.titleSize);
    g_popup.lineHeight = int16_t(g_popup.titleSize + 2);
    ui_DrawMultilineText(g_popup.title, 0, text);
    // The body starts one title line lower: a title size of 14 gives a line height of 16 and moves
    // the top from 29 to 45. Without a title it stays at 29.
    text.top += g_popup.lineHeight;
  }
  // Undoes the title's size and line height, which would otherwise carry over to the body.
  qd_SetFontSize(bodySize);
  g_popup.lineHeight = int16_t(bodySize + 2);
  ui_DrawMultilineText(g_popup.body, 0, text);
  qd_EndDraw();
  qd_SetPort(saved);
}

void scr_OpenRecordPopup(const PopupTitleRecord& rec) {
  // A record without its full 8-byte header is refused before the battle is paused.
  if (!rec.bytes || rec.size < 8) return;
  BeginPopup();
  g_popup.textSize = le::I16(rec.bytes);
  g_popup.titleSize = le::I16(rec.bytes + 2);
  uint32_t count = le::U32(rec.bytes + 4);
  size_t fit = (rec.size - 8) / 120;  // lines beyond the record are not read
  // A 500-byte record holds (500 - 8) / 120 = 4 whole lines, so a count of 10 becomes 4. A
  // negative count reads as a huge unsigned number and is cut the same way.
  if (count > fit) count = uint32_t(fit);
  g_popup.title[0] = 0;
  g_popup.body[0] = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* line = rec.bytes + 8 + size_t(i) * 120;
    if (i == 0) {
      // The text may fill all 112 bytes with no terminator, so the search is bounded and the zero
      // is added by hand.
      size_t n = strnlen(reinterpret_cast<const char*>(line + 8), 112);
      n = std::min(n, sizeof g_popup.title - 1);
      std::memcpy(g_popup.title, line + 8, n);
      g_popup.title[n] = 0;
    } else {
      AppendLine(line + 8, 112);
    }
  }
  g_popup.kind = kPopupLesson;
  scr_OpenTitledPopup();
  scrc_NotePopup(g_popup.title, g_popup.body);
}

void scr_OpenLinesPopup(const PopupLinesRecord& rec, Rect* rect) {
  if (!rec.bytes || rec.size < 24) return;
  BeginPopup();
  int32_t mode = int32_t(le::U32(rec.bytes + 4));
  g_popup.textSize = le::I16(rec.bytes + 8);
  uint32_t count = le::U32(rec.bytes + 20);
  size_t fit = (rec.size - 24) / 80;
  if (count > fit) count = uint32_t(fit);
  g_popup.body[0] = 0;
  for (uint32_t i = 0; i < count; ++i) AppendLine(rec.bytes + 24 + size_t(i) * 80, 80);
  g_popup.kind = kPopupLesson;
  // Mode 4 replaces the stored body but leaves the rectangles and the drawn picture as they were.
  if (mode != 4) {
    g_popup.local = Rect{0, 0, 400, 140};
    // Only the caller's top left corner is used; the size is fixed, and a null rect means 0, 0.
    int32_t left = rect ? rect->left : 0, top = rect ? rect->top : 0;
    g_popup.screen = Rect{left, top, left + 400, top + 140};
    scr_DrawPopupFrame();
  }
  // Hands back the rectangle really used, in mode 4 that of the earlier box.
  if (rect) *rect = g_popup.screen;
  scrc_NotePopup("", g_popup.body);
}

void scr_MarkPopupKind5() { g_popup.kind = kPopupTextBox; }

void scr_ClosePopup() {
  // Without this test a second close would put the saved battle flags back again.
  if (g_popup.kind == kPopupNone) return;
  scr_PopupResumeBattle(g_popup);
  g_popup.kind = kPopupNone;
  g_popup.body[0] = 0;
  g_popup.title[0] = 0;
  FreePopupPort();
  scr_PopupWholeFrames();
}

void scr_ShowPopupSurface(DrawingPort* port) {
  if (!g_popup.port || !port) return;
  // In a tutorial game the popup stays hidden while the view is zoomed out.
  if (scr_PopupZoomedOut() && scr_PopupTutorialGame()) return;
  Copy(port, g_popup.screen, g_popup.port, g_popup.local);
}

bool scr_IsPopupOpen() { return g_popup.kind != kPopupNone; }
// A lesson popup counts as open but not as modal.
bool scr_IsPopupModal() { return g_popup.kind != kPopupNone && g_popup.kind != kPopupLesson; }
bool scr_IsPopupKind2() { return g_popup.kind == kPopupClock; }
// Also true when no popup is open.
bool scr_IsPopupNotKind5() { return g_popup.kind != kPopupTextBox; }
int16_t scr_PopupLineHeight() { return g_popup.lineHeight; }
const PopupBox& scr_Popup() { return g_popup; }

// ---- framed text box ----

void scr_TileTextBox(DrawingPort* port, const Rect& local) {
  int32_t W = local.right - local.left, H = local.bottom - local.top;
  ImageSize fill;
  gdg_GetImageEntry(kBoxFill, 0, &fill);
  // This also keeps the divisions below from dividing by zero.
  if (fill.width <= 0 || fill.height <= 0) return;  // missing frame pictures draw nothing
  int32_t w = fill.width, h = fill.height;
  // A box 200 wide with a 64-wide fill gets 3 whole columns and a remainder of 8, drawn as a cut
  // strip at x 192. Rows work the same way.
  int32_t cols = W / w, restX = W % w, rows = H / h, restY = H % h;
  for (int32_t j = 0; j < rows; ++j) {
    for (int32_t i = 0; i < cols; ++i) gdg_DrawImage(port, kBoxFill, i * w, j * h, 0, 0);
    if (restX) gdg_DrawImagePart(port, kBoxFill, Rect{0, 0, restX, h}, cols * w, j * h);
  }
  if (restY) {
    for (int32_t i = 0; i < cols; ++i) gdg_DrawImagePart(port, kBoxFill, Rect{0, 0, w, restY}, i * w, rows * h);
    if (restX) gdg_DrawImagePart(port, kBoxFill, Rect{0, 0, restX, restY}, cols * w, rows * h);
  }
  // The sum equals H, so the bottom edge starts 7 pixels above the end of the box.
  int32_t bottomY = rows * h + restY - kBoxEdge;
  for (int32_t i = 0; i < cols; ++i) {
    gdg_DrawImage(port, kBoxTop, i * w, 0, 0, 0);
    gdg_DrawImage(port, kBoxBottom, i * w, bottomY, 0, 0);
  }
  if (restX) {
    gdg_DrawImagePart(port, kBoxTop, Rect{0, 0, restX, kBoxEdge}, cols * w, 0);
    gdg_DrawImagePart(port, kBoxBottom, Rect{0, 0, restX, kBoxEdge}, cols * w, bottomY);
  }
  int32_t rightX = cols * w + restX - kBoxEdge;
  for (int32_t j = 0; j < rows; ++j) {
    gdg_DrawImage(port, kBoxLeft, 0, j * h, 0, 0);
    gdg_DrawImage(port, kBoxRight, rightX, j * h, 0, 0);
  }
  if (restY) {
    gdg_DrawImagePart(port, kBoxLeft, Rect{0, 0, kBoxEdge, restY}, 0, rows * h);
    gdg_DrawImagePart(port, kBoxRight, Rect{0, 0, kBoxEdge, restY}, rightX, rows * h);
  }
  // The corners come last because the edge runs cover the full length and would overdraw them.
  gdg_DrawImage(port, kBoxTopLeft, 0, 0, 0, 0);
  gdg_DrawImage(port, kBoxTopRight, W - kBoxEdge, 0, 0, 0);
  gdg_DrawImage(port, kBoxBottomLeft, 0, H - kBoxEdge, 0, 0);
  gdg_DrawImage(port, kBoxBottomRight, W - kBoxEdge, H - kBoxEdge, 0, 0);
}

void scr_SizeTextBox(Rect* out, const char* text, int32_t width) {
  *out = Rect{0, 0, 0, 0};
  DrawingPort* measure = nullptr;
  // This port serves only to measure the text; if it cannot be made, out stays empty and nothing
  // is drawn.
  if (!qd_CreatePort(&measure, kPortOffscreen, Rect{0, 0, 128, 128}) || !measure) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(measure);
  qd_SetFontFamily(kFamilyModern);
  qd_SetFontSize(14);
  int32_t tw = qd_StringWidth(text ? text : "");
  qd_SetPort(saved);
  qd_DisposePort(measure);
  int16_t lh = int16_t(ScreenFontSize() + 2);
  g_popup.lineHeight = lh;
  g_popup.textSize = int16_t(lh - 2);
  int32_t W, H;
  if (width > 0 && tw > width) {
    // With width 200, text 500 wide and line height 14, H is 14 * (500 / 200 + 4) + 6 = 90 and W
    // is 206. Text 100 wide on one line gives 106 x 48.
    W = width + 6;
    H = lh * (tw / width + 4) + 6;
  } else {
    W = tw + 6;
    H = lh * 3 + 6;
  }
  g_popup.local = Rect{0, 0, W, H};
  DrawingPort* back = scr_BackBuffer();
  g_popup.screen = Centred(W, H, back ? back->frame : Rect{0, 0, kMenuWidth, kMenuHeight});
  // Must follow the assignments to local, screen and lineHeight, which the drawing reads from
  // g_popup.
  scr_DrawTextBox(text, width);
  *out = g_popup.screen;
}

void scr_DrawTextBox(const char* text, int32_t width) {
  DrawingPort* port = nullptr;
  if (!qd_CreatePort(&port, kPortOffscreen, g_popup.local) || !port) return;
  scr_TileTextBox(port, g_popup.local);
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(port);
  qd_BeginDraw();
  qd_SetFontFamily(kFamilyModern);
  qd_SetFontSize(14);
  if (text)
    ui_DrawWrappedText(text, int32_t(std::strlen(text)), width - 5, g_popup.local.left + 10, g_popup.local.top + 25, 0,
                       g_popup.lineHeight, 100);
  qd_EndDraw();
  qd_SetPort(saved);
  // The box exists only as pixels in the back buffer, so once that is redrawn it has to be drawn
  // again.
  Copy(scr_BackBuffer(), g_popup.screen, port, g_popup.local);
  qd_DisposePort(port);
}

// ---- status banner ----

namespace {
// The bottom and right lines are drawn last, so they own the two corners shared with the top and
// left lines.
void Bevel(const Rect& r, int32_t topLeft, int32_t bottomRight) {
  qd_FillPortRectIndex(Rect{r.left, r.top, r.right, r.top + 1}, topLeft, nullptr);
  qd_FillPortRectIndex(Rect{r.left, r.top, r.left + 1, r.bottom}, topLeft, nullptr);
  qd_FillPortRectIndex(Rect{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight, nullptr);
  qd_FillPortRectIndex(Rect{r.right - 1, r.top, r.right, r.bottom}, bottomRight, nullptr);
}
Rect Inset(const Rect& r, int32_t d) { return Rect{r.left + d, r.top + d, r.right - d, r.bottom - d}; }
}  // namespace

StatusBanner::StatusBanner() {
  // A nonzero result means failure; the null pointer then makes the other methods skip their
  // drawing.
  if (qd_NewOffscreenPort(&banner, 16, rect) != 0) banner = nullptr;
  if (qd_NewOffscreenPort(&background, 16, rect) != 0) background = nullptr;
  visible = 0;
  DrawFrame();
}

StatusBanner::~StatusBanner() {
  for (DrawingPort* p : {banner, background}) {
    if (!p) continue;
    if (qd_CurrentPort() == p) qd_SetPort(nullptr);
    qd_DisposePort(p);
  }
}

void StatusBanner::DrawFrame() {
  if (!banner) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(banner);
  qd_BeginDraw();
  // Three nested one-pixel rings form the border. SetText fills only the area inset by 3, so the
  // frame is drawn once and survives every text change.
  Bevel(rect, 241, 244);
  Bevel(Inset(rect, 1), 242, 245);
  Bevel(Inset(rect, 2), 244, 243);
  qd_EndDraw();
  qd_SetPort(saved);
}

void StatusBanner::SetText(const char* t) {
  if (!banner) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(banner);
  qd_BeginDraw();
  qd_UseTextStyle(20);
  Rect inner = Inset(rect, 3);
  qd_FillPortRectIndex(inner, 239, nullptr);
  std::snprintf(text, sizeof text, "%s", t ? t : "");
  int32_t iw = inner.right - inner.left, ih = inner.bottom - inner.top;
  // The inner area is 394 x 24 from 3, 3, so text 100 wide starts at 3 + 197 - 50 = 150, with y at
  // 27 - 12 + 4 = 19.
  ui_DrawShadowTextColour(text, inner.left + iw / 2 - ui_TextWidth(text) / 2, inner.bottom - ih / 2 + 4, 240);
  qd_EndDraw();
  qd_SetPort(saved);
}

void StatusBanner::ShowMessage(const char* t, DrawingPort* port, const Rect* area) {
  // The text is drawn even while the banner is hidden, so it is up to date when shown later.
  SetText(t);
  if (visible && !scr_PopupBattleSuspended()) Blit(port, area);
}

void StatusBanner::Blit(DrawingPort* port, const Rect* area) {
  if (!visible || scr_PopupBattleSuspended() || !port || !banner) return;
  // rect starts at 0, 0, so its right and bottom serve as width and height.
  Copy(port, Centred(rect.right, rect.bottom, area ? *area : port->frame), banner, rect);
}

void StatusBanner::SetVisible(bool on) {
  // Acts only on a change: saving again while shown could store the banner's own picture as the
  // background. In battle nothing is saved or restored, but the flag still changes.
  if (scr_GetMode() != kModeBattle && bool(visible) != on) {
    DrawingPort* back = scr_BackBuffer();
    if (back && background) {
      Rect place = Centred(rect.right, rect.bottom, back->frame);
      if (on)
        Copy(background, rect, back, place);
      else
        Copy(back, place, background, rect);
    }
  }
  visible = on ? 1 : 0;
}

// Null before scr_CreateBanner and after scr_DestroyBanner.
StatusBanner* scr_Banner() { return g_banner.get(); }
void scr_CreateBanner() { g_banner = std::make_unique<StatusBanner>(); }
void scr_DestroyBanner() { g_banner.reset(); }
