// Modal property sheets of pages from dialog templates, periodic timers dispatched on the main
// thread, and bitmaps read from files; headless, the sheet is answered from the input script.
//
// Script answers while a sheet is open (platform/headless/headless.h):
//   answer page <n>              selects page n (the current page is told it is left)
//   answer check <id>            presses check box or radio button id of the current page
//   answer select <id> <index>   selects row index of drop-down list id of the current page
//   answer wait <ms>             lets the sheet run its timers for that long
//   answer ok | cancel           closes the sheet (OK applies every page in page order)
// A sheet with no answer left is cancelled.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/resource/resource.h"

namespace pf {

struct Sheet;
struct SheetPage;

// Messages a page procedure receives.
enum : uint32_t {
  kPageInit = 0x0110,        // once, when the sheet opens (every page)
  kPageCommand = 0x0111,     // wparam: low 16 bits control id, high 16 bits notification (0 clicked)
  kPageApply = 0x0201,       // OK: store the page's settings
  kPageKillActive = 0x0202,  // the page is about to be left; return non-zero to stay
  kPageSetActive = 0x0203,   // the page became the current one
};

using PageProc = intptr_t (*)(SheetPage* page, uint32_t message, uintptr_t wparam, intptr_t lparam);
using PageRelease = void (*)(SheetPage* page);

struct SheetPageDesc {
  const DialogTemplate* tmpl = nullptr;
  std::string title;
  PageProc proc = nullptr;
  PageRelease release = nullptr;  // when the page is destroyed (OK and Cancel)
};

struct SheetDesc {
  std::string caption;
  std::vector<SheetPageDesc> pages;
  int startPage = 0;
};

// Runs the sheet modally: 1 closed by OK, 0 by Cancel, -1 when a page has no template or
// procedure (nothing is shown then).
int sheet_Run(const SheetDesc& desc);
// The sheet that is open now, or null.
Sheet* sheet_Current();

Sheet* page_Sheet(SheetPage* page);
int page_Index(const SheetPage* page);
void page_SetChecked(SheetPage* page, int id, bool checked);
bool page_IsChecked(SheetPage* page, int id);
// Drop-down lists: rows are appended; the selection is a row index or -1.
void page_AddListRow(SheetPage* page, int id, const std::string& text);
int page_ListRowCount(SheetPage* page, int id);
void page_SelectListRow(SheetPage* page, int id, int row);
int page_ListSelection(SheetPage* page, int id);
// The pixels of a frame control (16-bit, width x height of the control, 5-6-5); false when the
// page has no frame control of that id.
bool page_FramePixels(SheetPage* page, int id, uint16_t** pixels, int* width, int* height);

// The sheet window: its context-help button, centring, foreground, current page.
bool sheet_HasContextHelp(const Sheet* sheet);
void sheet_SetContextHelp(Sheet* sheet, bool on);
void sheet_Center(Sheet* sheet);
bool sheet_IsCentered(const Sheet* sheet);
void sheet_BringForward(Sheet* sheet);
bool sheet_IsForeground(const Sheet* sheet);
int sheet_CurrentPage(const Sheet* sheet);
SheetPage* sheet_Page(Sheet* sheet, int index);
const char* sheet_Caption(const Sheet* sheet);

// ---- Periodic timers ----
// The callbacks run on the main thread, from mmt_Dispatch (the sheet's loop calls it), never on a
// thread of their own, so a callback may stop its own timer.
using TimerProc = void (*)(uint32_t id, void* user);
// Starts a periodic timer; its id (never 0), or 0 when the period is 0.
uint32_t mmt_Start(uint32_t periodMs, TimerProc proc, void* user);
// Stops the timer; false when no timer of that id runs.
bool mmt_Kill(uint32_t id);
// Runs every due timer once per elapsed period (at most 100 steps a call).
void mmt_Dispatch();
// Runs the timer's callback now as if it were due (tests).
bool mmt_Fire(uint32_t id);
int mmt_Running();

// ---- Bitmaps ----
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;  // 5-6-5, top row first
};
// Reads an uncompressed 24-bit or 16-bit (5-5-5) BMP file by its game path; false when the file
// is missing or not such a bitmap.
bool bmp_Load(const std::string& gamePath, Bitmap* out);
// Writes a 24-bit BMP (the data kit's credits).
std::vector<uint8_t> bmp_Encode24(int width, int height, const std::vector<uint32_t>& rgb);
// Copies the source rectangle of the bitmap into the destination rectangle of the pixels,
// scaled; clipped to both.
void bmp_StretchTo(const Bitmap& src, int sx, int sy, int sw, int sh, uint16_t* dst, int dstWidth, int dstHeight,
                   int dx, int dy, int dw, int dh);

}  // namespace pf
