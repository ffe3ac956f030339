// Popups over the screens and the battle (one at a time; they pause the battle until clicked),
// the status banner (a 400 x 30 strip with one centred line) and the framed text box.
#pragma once
#include <cstddef>
#include <cstdint>

#include "shell/dd.h"
#include "shell/in.h"

struct DrawingPort;

enum PopupKind : int32_t {
  kPopupNone = 0,
  kPopupMessage = 1,
  kPopupClock = 2,
  kPopupLesson = 3,
  kPopupTextBox = 5,
};
constexpr int32_t kPopupTitleBytes = 120;
constexpr int32_t kPopupBodyBytes = 1200;

// Frame pictures of the framed text box.
constexpr uint32_t kBoxFill = 363, kBoxBottom = 364, kBoxLeft = 365, kBoxBottomLeft = 366, kBoxBottomRight = 367,
                   kBoxRight = 368, kBoxTop = 369, kBoxTopLeft = 370, kBoxTopRight = 371;
constexpr int32_t kBoxEdge = 7;
// Title and bottom pictures of the popup box.
constexpr uint32_t kPopupTitleImage = 285, kPopupBottomImage = 284;

struct PopupBox {
  int32_t kind = kPopupNone;
  Rect screen{};  // where the box is shown
  Rect local{};   // {0, 0, width, height}
  char title[kPopupTitleBytes] = {};
  char body[kPopupBodyBytes] = {};
  int16_t textSize = 0, titleSize = 0;
  int16_t lineHeight = 0;
  uint8_t savedRunning = 0, savedSingleStep = 0;
  DrawingPort* port = nullptr;
};

// A lesson's popup record: i16 text size, i16 title size, i32 line count, then lines of 120 bytes
// whose text starts at byte 8; line 0 is the title.
struct PopupTitleRecord {
  const uint8_t* bytes;
  size_t size;
};
// A lesson's lines record: i32 mode at 4 (4 keeps the box as drawn), i16 text size at 8, i32 line
// count at 20, lines of 80 bytes from 24.
struct PopupLinesRecord {
  const uint8_t* bytes;
  size_t size;
};

void scr_OpenPopup(const char* text, int32_t reserved, int32_t kind);
void scr_DrawPopupFrame();
void scr_OpenTitledPopup();
void scr_OpenRecordPopup(const PopupTitleRecord& record);
void scr_OpenLinesPopup(const PopupLinesRecord& record, Rect* rect);
void scr_MarkPopupKind5();
void scr_ClosePopup();
void scr_ClickPopup(const InputEvent& event);
void scr_ShowPopupSurface(DrawingPort* port);
bool scr_IsPopupOpen();
bool scr_IsPopupModal();
bool scr_IsPopupKind2();
bool scr_IsPopupNotKind5();
int16_t scr_PopupLineHeight();
const PopupBox& scr_Popup();

// What popups need of the battle, the views, the game set-up and the network (popup_calls.cpp,
// one of the files that call across the subsystems).
// Saves the battle's run flags into the box and stops the battle while the popup is up.
void scr_PopupPauseBattle(PopupBox* box);
// Puts back the running flag the box saved.
void scr_PopupResumeBattle(const PopupBox& box);
// The battle view's next frames are presented whole, so that a popup opened or closed leaves no
// picture behind; the renderer takes up its dirty rectangles again after them.
void scr_PopupWholeFrames();
bool scr_PopupTutorialGame();
void scr_PopupBattleViewRect(Rect* rect);
bool scr_PopupZoomedOut();
void scr_PopupZoomedOutRect(Rect* rect);  // the zoomed-out picture on the screen
bool scr_PopupBattleSuspended();

void scr_SizeTextBox(Rect* out, const char* text, int32_t width);
void scr_DrawTextBox(const char* text, int32_t width);
// Tiles the nine frame pictures over a port of the local rectangle.
void scr_TileTextBox(DrawingPort* port, const Rect& local);

class StatusBanner {
 public:
  StatusBanner();
  ~StatusBanner();
  StatusBanner(const StatusBanner&) = delete;
  StatusBanner& operator=(const StatusBanner&) = delete;

  void DrawFrame();
  void SetText(const char* text);
  void ShowMessage(const char* text, DrawingPort* port, const Rect* area);
  void Blit(DrawingPort* port, const Rect* area);
  void SetVisible(bool on);

  Rect rect{0, 0, 400, 30};
  DrawingPort* banner = nullptr;      // the banner as shown
  DrawingPort* background = nullptr;  // what it covers outside the battle view
  char text[256] = {};
  uint8_t visible = 0;
};

// The one banner, made at start-up and destroyed at shutdown.
StatusBanner* scr_Banner();
void scr_CreateBanner();
void scr_DestroyBanner();
