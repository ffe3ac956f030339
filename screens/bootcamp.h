// The boot camp (mode 21), which starts the five lessons with the tutorial's rules and gives the
// player's rules back on leaving, and the map screen (modes 23 and 24), which shows one battle map
// with its owners, victory locations, name plate and theatre overlay.
#pragma once
#include <cstdint>

#include "gen/ids.h"
#include "shell/scr.h"

struct DrawingPort;
struct MapPreview;

constexpr int32_t kBootCampGadgets = 8;
constexpr int32_t kMapScreenGadgets = 3;
constexpr int32_t kLessonCount = 5;

class BootCampScreen final : public QVScreen {
 public:
  BootCampScreen();
  ~BootCampScreen() override;
  void Enter() override;
  void Leave() override;
  void Draw() override;
  void Command(int32_t gadget, int32_t mouseFlags) override;
  void Click(const InputEvent& event) override;
  void Idle() override;
  static void ButtonCallback(int32_t releasedInside);
  // The script of the lesson last started: the boot camp folder's path and "boot<n>.txt".
  static void ScriptPath(char* out /* 260 bytes */);
};

class MapScreen final : public QVScreen {
 public:
  MapScreen();
  ~MapScreen() override;
  void Enter() override;
  void Leave() override;
  void Draw() override;
  void Command(int32_t gadget, int32_t mouseFlags) override;
  void Click(const InputEvent& event) override;
  void Idle() override;
  static void ButtonCallback(int32_t releasedInside);
  // Draws the map of the slot (0..43) into the rectangle of the menu back buffer; nothing when its
  // battle data or overview picture cannot be read or the slot is out of range.
  static void DrawOverview(const Rect& rect, int32_t mapSlot);
};

// Module state read by tests and by the debrief screen.
int32_t boot_LessonNumber();
int32_t mapscr_ScreenMapSlot();
bool mapscr_ScreenOverlay();
// The theatre overlay's point of each map slot.
extern const int32_t kTheatrePositions[44][2];

// The overview's fit of a PW x PH picture into a rectangle: the picture frame P, the scaled size and
// the size of one block.
struct OverviewFit {
  Rect frame{};
  int32_t scaledWidth = 0, scaledHeight = 0;
  double blockWidth = 0, blockHeight = 0;
};
OverviewFit mapscr_FitOverview(const Rect& rect, int32_t pictureWidth, int32_t pictureHeight, int32_t mapColumns,
                               int32_t mapRows);
// Darkens the blocks by owner and draws the victory-location flags onto the port, as the overview
// does after copying the picture into fit.frame.
void mapscr_DrawOwnersAndFlags(DrawingPort* port, const OverviewFit& fit, const MapPreview& preview, int32_t mapColumns,
                               int32_t mapRows, int32_t localSide);
// Top-left corner of a victory-location flag (16 x 16) in the frame.
void mapscr_FlagPosition(const OverviewFit& fit, int32_t blockColumn, int32_t blockRow, int32_t* x, int32_t* y);
