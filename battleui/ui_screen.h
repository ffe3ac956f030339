// The battle screen (mode 10): the panel table and its fixed layout, the mouse and key handlers
// that hand presses to the targeting, the selection and the panels, scrolling by the screen edges
// and the keys, the expanded view, the per-frame HUD with the side's morale warnings, the selected
// team and hovered soldier, and the colour helpers the panels share. Main thread only.
#pragma once
#include <cstdint>

#include "shell/dd.h"

struct InputEvent;
struct TeamInstance;
struct SoldierInstance;
class GadgetList;
struct DrawingPort;

inline constexpr int32_t kBattlePanels = 20;

// BattlePanel kinds.
enum : int32_t {
  kPanelFree = 0,
  kPanelBattleView = 1,
  kPanelTeamStrip = 2,
  kPanelRoster = 3,
  kPanelInfoBox = 5,
  kPanelLog = 8,
};

inline constexpr int32_t kPanelScrollStrip = 15;  // pixels at the inner right edge
inline constexpr int32_t kPanelSplit = 788;       // the team strip's second area starts here
inline constexpr int32_t kMapSurfaceColour = 244;
inline constexpr int32_t kScrollStripColour = 247;

// One panel of the battle screen (memory only).
struct BattlePanel {
  int32_t kind = kPanelFree;
  int32_t reserved = 0;
  int32_t scroll = -1;  // -1 when created, 0 when added
  Rect outer{};
  Rect second{};  // the team strip's part right of the split
  Rect strip{};   // scroll strip
  Rect inner{};   // outer shrunk by the frame (2 pixels type 1, 4 type 2)
  Rect alternate{};
  Rect localOuter{}, localSecond{}, localStrip{}, localInner{}, localAlternate{};
  DrawingPort* stripSurface = nullptr;
  GadgetList* gadgets = nullptr;
  DrawingPort* spare = nullptr;
  uint8_t visible = 0;
  uint8_t state[4] = {1, 1, 1, 1};
  uint8_t live = 0;
};

// The table and the five panel references.
struct BattleScreen {
  BattlePanel* panels = nullptr;  // kBattlePanels records while a battle runs
  int32_t count = 0;
  DrawingPort* mapSurface = nullptr;
  BattlePanel* view = nullptr;
  BattlePanel* teamStrip = nullptr;
  BattlePanel* roster = nullptr;
  BattlePanel* infoBox = nullptr;
  BattlePanel* log = nullptr;
  Rect screen{};  // the screen rectangle the layout was made for
  Rect below{};   // from the view's bottom to the screen's bottom, full width
  uint8_t firstRedrawDone = 0;
  uint8_t moraleArmed = 0;    // 0 on the first HUD frame after the panels are made
  uint8_t repeatedFrame = 0;  // set by the frame step on the repeated frames of one slice
  // Edge and key scrolling memory: the last code or key, its time and the repeat count 0..9.
  int32_t lastScroll = 0;
  uint32_t lastScrollTime = 0;
  int32_t scrollRepeat = 0;
};
BattleScreen& ui_Screen();

void ui_CreateBattlePanels();
void ui_LayoutBattlePanels();
// Fills the next free record; false when the table is full.
bool ui_AddBattlePanel(int32_t kind, const Rect& outer, BattlePanel** out, bool scrollStrip, int32_t frameType,
                       const Rect* alternate, int32_t split);
void ui_FreeBattlePanels();
void ui_BlitPanel(const BattlePanel* panel);
// Copies a rectangle of the battle screen's frame surface to the same place on the screen.
void ui_CopyFrameToScreen(const Rect& rect);
// A one-pixel rectangle outline in a palette colour on a port (right and bottom exclusive).
void ui_FrameRectIndex(DrawingPort* port, const Rect& rect, int32_t colour);
void ui_RedrawBattleScreen();
void ui_Redraw(int32_t present, int32_t update);

void ui_OnBattleMouseDown(const InputEvent& event);
void ui_OnMapPress(int32_t x, int32_t y, uint32_t flags);
void ui_OnTeamClick(TeamInstance* team, int32_t unit, int32_t x, int32_t y, uint32_t flags, uint32_t time);
void ui_OnBattleKey(const InputEvent& event);

void ui_ScrollKey(int32_t virtualKey);
int32_t ui_EdgeScrollCode();  // keypad code 97..105, 0 none
void ui_EdgeScroll();
void ui_ScrollStep(int32_t code);
// The step in pixels for the "Scroll" preference (0..2) and a repeat count (0..9).
int32_t ui_ScrollStepPixels(int32_t scrollPreference, int32_t repeat);

void ui_BattleFrameHud();
void ui_ExpireLines();
void ui_DropStaleHover();

TeamInstance* ui_SelectedTeam();
SoldierInstance* ui_HoveredSoldier();
void ui_SetHoveredSoldier(SoldierInstance* soldier);

void ui_ToggleExpandedView(uint8_t toggle);
void ui_SetBattleStarted(uint8_t flag);

int32_t ui_StrengthColour(int32_t value);
void ui_StatusColour(int32_t statusClass, int32_t* colour);
int32_t ui_StatusColourOf(int32_t statusClass);
int32_t ui_SumValues(const int32_t* record, int32_t n);
int32_t ui_WeaponClassIcon(int32_t value);

// The battle view's rectangle on the screen.
void ui_ViewRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// Whether the battle view can still scroll toward (dx, dy), each -1, 0 or 1.
bool ui_CanScrollToward(int32_t dx, int32_t dy);
