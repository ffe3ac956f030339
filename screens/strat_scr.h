// The strategic screen (mode 18): the operation's sectors with the battle groups on them, the day
// column, the lower panel (a sector's briefing or a group's teams) and the turn's three phases:
// orders, the phase result and the battles.
#pragma once
#include <cstdint>

#include "gen/ids.h"
#include "shell/scr.h"

constexpr int32_t kStrategicMapPicture = 14, kStrategicGadgets = 31;
constexpr int32_t kSectors = 44;
constexpr Rect kMapView{91, 44, 691, 408};
// The theatre map is drawn at its own scale; the view shows a 600 x 364 part of it.
constexpr int32_t kTheatreWidth = 1708, kTheatreHeight = 1129;
constexpr int32_t kViewWidth = kMapView.right - kMapView.left, kViewHeight = kMapView.bottom - kMapView.top;
constexpr int32_t kViewLeftMax = kTheatreWidth - kViewWidth, kViewTopMax = kTheatreHeight - kViewHeight;
constexpr int32_t kBriefingBuffer = 4097, kBriefingLines = 100;

class StrategicScreen final : public QVScreen {
 public:
  StrategicScreen();
  ~StrategicScreen() override;
  void Enter() override;
  void Leave() override;
  void Draw() override;
  void Command(int32_t gadget, int32_t mouseFlags) override;
  void Click(const InputEvent& event) override;
  void Idle() override;
  static void GadgetCallback(int32_t releasedInside);
  // The release of a press: ends a group drag (a move order) or a token drag (a support action).
  void ButtonUp(const InputEvent& event);
  // A step of a group drag with the pointer at (x, y) in layout coordinates: the move it would
  // give is previewed on the map.
  void DragGroupTo(int32_t x, int32_t y);

  void Continue();
  void SelectSector(int32_t sector);
  void SelectGroup(int32_t group);
  void RefreshPanel();
  void UpdateDayGadgets(bool resetViewedDay);
  void ShowBriefing();
  // Wraps the briefing text held in the view and sets the briefing bar's range to it, at its top.
  void LayOutBriefing();
  // The briefing bar moved: the box shows the lines from its value on.
  static void BriefingScrolled(void*);
  void CancelMove();
  void Withdraw();
  // The view moves so that its top-left corner is at (left, top) on the theatre, kept inside it;
  // the scroll bars and the navigator follow and the view is copied to the back buffer.
  void ScrollTo(int32_t left, int32_t top);
  // The theatre map's surfaces, the scroll bars and the navigator made ready for a visit.
  void SetUpMapView();
  // The view centred on the coming battle's sector, else the first with a group of the local side,
  // else the first of the local side's value; it stays where it is when none qualifies.
  void CentreView();
  // The scroll bars' and the navigator's callbacks.
  static void MapBarScrolled(void*);
  static void NavigatorMoved(void*);
};

enum : int32_t { kPhaseOrders = 0, kPhaseResult = 1, kPhaseBattles = 2 };

struct StrategicView {
  int32_t phase = kPhaseOrders;
  int32_t currentDay = 0, phaseOfDay = 0, viewedDay = 0;
  int32_t selectedGroup = -1;
  uint8_t selectedSide = 0;
  int16_t teamCell = -1;
  int32_t selectedSector = -1;
  int32_t hoveredSector = -1;
  int32_t dragGroup = -1;   // the own group being moved, -1 none
  int32_t dragTarget = -1;  // the sector the drag points at (a reachable neighbour or the group's target), -1 none
  int32_t dragToken = -1;   // support action 1..3 being placed, -1 none
  uint8_t waiting = 0;
  char briefing[kBriefingBuffer] = {};
  int32_t lineStart[kBriefingLines] = {};
  int32_t lineCount = 0;
  int32_t firstLine = 0;
  int32_t viewLeft = 0, viewTop = 0;  // the view's top-left corner on the theatre map
};
StrategicView& sts_View();
StrategicScreen* sts_Instance();
bool sts_GadgetEnabled(int32_t gadget);
bool sts_GadgetShown(int32_t gadget);
int32_t sts_GadgetImageSet(int32_t gadget);

// The strategic screen's selected sector (map slot 0..43), -1 when none.
int32_t strat_SelectedSector();

// Edge scrolling: a pointer at or past an edge of the layout (width x height) moves the view's
// corner by the speed toward that edge, never past the theatre's edges. True when it moved.
bool sts_EdgeScroll(int32_t x, int32_t y, int32_t width, int32_t height, int32_t speed, int32_t* left, int32_t* top);
// The view's corner kept inside the theatre.
void sts_ClampView(int32_t* left, int32_t* top);
// The edge-scroll speed in pixels per frame by the Scroll preference: 4, 8 or 12.
int32_t sts_ScrollSpeed();
// The view's corner that centres it on a theatre point, kept inside the theatre.
void sts_CentredCorner(int32_t x, int32_t y, int32_t* left, int32_t* top);
// The sector the view centres on (-1 none).
int32_t sts_CentreSector();
// A point of the layout as a point of the theatre map, by the view's place.
void sts_MapPoint(int32_t x, int32_t y, int32_t* mapX, int32_t* mapY);

// The sector's anchor on the screen (layout coordinates, by the view's place) and the sector under
// a point of the view (-1).
void sts_SectorAnchor(int32_t sector, int32_t* x, int32_t* y);
int32_t sts_SectorAt(int32_t x, int32_t y);

// A support action placed on the local side's group of a sector, shown above the group's icon.
struct SupportMarker {
  int32_t kind = 0;      // 1 air support, 2 barrage, 3 heavy barrage
  int32_t imageSet = 0;  // side 1: 1011, 1013; side 0: 868, 914, 917
  Rect rect{};           // screen layout coordinates, 14 x 10
};
// The markers of the sector on the current day (none on other days); returns how many (at most 3).
int32_t sts_SupportMarkers(int32_t sector, SupportMarker* out);

// A battle group's dot on the navigator, the small map of the whole theatre (gadget 30), in
// pixels from the navigator's corner: side 1 in image set 1030, side 0 in 1016.
struct NavigatorDot {
  int32_t sector = 0, imageSet = 0, x = 0, y = 0;
};
constexpr int32_t kNavigatorDotsMax = 2 * kSectors;
// The dots of the groups shown on the viewed day; returns how many.
int32_t sts_NavigatorDots(NavigatorDot* out /* kNavigatorDotsMax */);

// A move arrow on the border between two sectors (low < high): codes 1..3 a side-0 move, 4..6 a
// side-1 move; 1 and 4 point from low to high, 2 and 5 from high to low, 3 and 6 both ways.
struct BorderArrow {
  int32_t low = 0, high = 0, code = 0;
};
// The arrows of the local side's moves in the orders phase of the current day, a dragged group's
// previewed move in place of its order; returns how many (out holds 78).
int32_t sts_BorderArrows(BorderArrow* out);

// Wraps text in place into lines no wider than width - 14 pixels of the briefing font; at most
// kBriefingLines lines are entered. Returns the line count.
int32_t sts_WrapText(char* text, int32_t width, int32_t* lineStart);
