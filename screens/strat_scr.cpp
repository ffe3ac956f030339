// The strategic screen: its object, commands, the map view and the panels around it.
#include "screens/strat_scr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "base/net_role.h"
#include "data/bgroup.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "data/strat.h"
#include "render/gfx_surface.h"
#include "screens/bgroup_scr.h"
#include "screens/chat.h"
#include "screens/debrief.h"
#include "screens/scr_net.h"
#include "screens/screens.h"
#include "shell/colour.h"
#include "shell/dlg.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/scr_calls.h"
#include "shell/snd.h"
#include "shell/ui_text.h"
#include "sim/readout.h"
#include "sim/sim.h"

namespace {

// Both are string resource numbers. The second is the base of a run: Enter adds the operation
// manager's error number to it, so error 3 shows string 32359, and a negative error is raised to 0
// first.
constexpr int32_t kWaitingText = 19456, kCheckErrorText = 32356;

// Gadget indexes in the screen's list; each must equal the position of its row in kRows, since G
// looks gadgets up by them. Several loops also count through neighbours (kAction1 + k, kToken1 to
// kToken3, kMapBarV to kNavigator), so those runs must stay unbroken and in this order.
enum : int32_t {
  kExit = 0,
  kContinue = 1,
  kSectorPicture = 2,
  kBriefingArea = 3,
  kTitle = 4,
  kSecondLevel = 5,
  kAction1 = 6,
  kAction2 = 7,
  kAction3 = 8,
  kToken1 = 9,
  kToken2 = 10,
  kToken3 = 11,
  kCancelMove = 12,
  kWithdraw = 13,
  kSave = 14,
  kSupplyLevel = 15,
  kPhaseOfDay = 16,
  kWeather = 17,
  kSectorWeather = 18,
  kCover = 19,
  kFirstDay = 20,
  kLastDay = 21,
  kViewedDay = 22,
  kPreviousDay = 23,
  kNextDay = 24,
  kSide1Name = 25,
  kSide0Name = 26,
  kBriefingBar = 27,
  kMapBarV = 28,
  kMapBarH = 29,
  kNavigator = 30,
};

// A row holds the gadget's index, its image set, its kind, then left, top, width and height in
// layout pixels. The briefing bar, the two map bars and the navigator are built from these rows
// like the rest, then replaced in Enter by real scrolling gadgets at the same index.
const GadgetRow kRows[kStrategicGadgets] = {
    {0, 1029, kGadgetHeldHoverButton, 603, 548, 94, 21},
    {1, 1009, kGadgetHeldHoverButton, 700, 548, 88, 21},
    {2, 1020, kGadgetPicture, 7, 436, 130, 121},
    {3, 1022, kGadgetPicture, 145, 437, 537, 99},
    {4, 1021, kGadgetPicture, 320, 3, 147, 16},
    {5, 1010, kGadgetPicture, 411, 544, 59, 13},
    {6, 866, kGadgetHeldHoverButton, 4, 313, 48, 41},
    {7, 919, kGadgetHeldHoverButton, 4, 355, 48, 35},
    {8, 1025, kGadgetHeldHoverButton, 4, 392, 48, 38},
    {9, 867, kGadgetPicture, 9, 319, 40, 37},
    {10, 918, kGadgetPicture, 9, 357, 40, 37},
    {11, 1026, kGadgetPicture, 9, 395, 40, 37},
    {12, 977, kGadgetHeldHoverButton, 180, 542, 91, 16},
    {13, 1008, kGadgetHeldHoverButton, 272, 542, 74, 16},
    {14, 1035, kGadgetHeldHoverButton, 499, 544, 98, 30},
    {15, 1038, kGadgetPicture, 348, 544, 59, 13},
    {16, 978, kGadgetPicture, 6, 242, 68, 65},
    {17, 1041, kGadgetPicture, 8, 49, 68, 30},
    {18, 1017, kGadgetPicture, 8, 86, 68, 30},
    {19, 1018, kGadgetPicture, 145, 437, 537, 99},
    {20, 982, kGadgetPicture, 32, 144, 19, 13},
    {21, 982, kGadgetPicture, 32, 183, 19, 13},
    {22, 982, kGadgetPicture, 32, 221, 19, 13},
    {23, 980, kGadgetHeldButton, 10, 219, 20, 17},
    {24, 981, kGadgetHeldButton, 55, 219, 20, 17},
    {25, 974, kGadgetPicture, 208, 22, 165, 16},
    {26, 974, kGadgetPicture, 429, 22, 165, 16},
    {27, 1040, kGadgetPicture, 660, 437, 22, 99},
    {28, 1043, kGadgetPicture, 691, 43, 21, 368},
    {29, 1042, kGadgetPicture, 85, 408, 604, 21},
    {30, 1023, kGadgetPicture, 685, 437, 111, 70},
};

// Each sector's icon anchor on the full theatre map (1708 x 1129 pixels).
constexpr int16_t kTheatreAnchor[kSectors][2] = {
    {436, 41},    {863, 72},   {1273, 71},   {1170, 190},  {907, 195},  {644, 224},  {372, 202},  {936, 346},
    {1143, 341},  {726, 377},  {931, 497},   {1145, 490},  {270, 508},  {651, 550},  {139, 579},  {347, 576},
    {431, 630},   {812, 622},  {1003, 647},  {1186, 672},  {236, 669},  {748, 711},  {546, 726},  {1465, 762},
    {936, 767},   {1298, 743}, {297, 816},   {714, 795},   {1176, 840}, {429, 925},  {1353, 883}, {855, 866},
    {1052, 858},  {613, 900},  {1571, 903},  {685, 1009},  {251, 994},  {1025, 955}, {1199, 953}, {864, 1045},
    {1465, 1040}, {446, 1062}, {1053, 1072}, {1218, 1086},
};
// A sector is a box of 44 x 24 pixels about its anchor: sector 0, anchored at (436, 41), covers x
// 414 to 457 and y 29 to 52 of the theatre. Drawing and hit testing both take the box from
// SectorRect, so they change together.
constexpr int32_t kSectorHalfWidth = 22, kSectorHalfHeight = 12;
constexpr int32_t kBriefingPage = 99 / 19;  // lines the briefing box holds
// Palette indexes by sector owner. The third entry serves both owner 2 and owner 255.
constexpr int32_t kOwnerTint[3] = {101, 61, 150};

// The screen's single shared state, reached by the static callbacks and the free functions alike.
// The three surfaces live from their first use until Leave; the view outlasts Leave, which is how
// a selection survives a visit to another screen.
struct Module {
  StrategicScreen* instance = nullptr;
  StrategicView view;
  DrawingPort* working = nullptr;    // the theatre map with the overlays drawn on it
  DrawingPort* clean = nullptr;      // the theatre map alone, for redrawing the overlays
  DrawingPort* navigator = nullptr;  // the navigator's small map with its dots
} g;

GadgetRowBuilder& Builder() { return scr_RowBuilder(7); }
// Null when there is no screen object, and callers also allow for a missing gadget, so a lookup is
// tested before it is used.
Gadget* G(int32_t i) { return g.instance ? gdg_Get(g.instance->gadgets, i) : nullptr; }
GadgetList* List() { return g.instance ? g.instance->gadgets : nullptr; }
const GameSetup* Setup() { return game_Setup(); }
// Anything but a setup that says side 1 counts as side 0, including no setup at all, so the result
// can index two-element arrays directly.
uint8_t Local() { return Setup() && Setup()->localSide == 1 ? 1 : 0; }
bool Network() { return Setup() && Setup()->network == 1; }
StrategicMapNode* Nodes() { return g_opManager.nodes.get(); }
StrategicMapNode* NodeOf(int32_t sector) { return strat_FindNodeByMap(Nodes(), sector); }
bool Today() { return g.view.viewedDay == g.view.currentDay; }
// The gate for giving and taking back orders: the day on view must be the current one and the
// phase must be the orders phase.
bool OrdersOpen() { return Today() && g.view.phase == kPhaseOrders; }
// Right and bottom edges are outside, so of two rectangles that share an edge only one claims a
// point on it.
bool Inside(const Rect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

Rect Shift(const Rect& r, int32_t dx, int32_t dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
// The layout point of the view's top-left corner less the view's corner on the theatre: a theatre
// point plus these is its place on the screen.
int32_t ViewDX() { return kMapView.left - g.view.viewLeft; }
int32_t ViewDY() { return kMapView.top - g.view.viewTop; }

// The result is in layout coordinates and so moves as the view scrolls; do not keep it across a
// scroll.
Rect SectorRect(int32_t s) {
  int32_t x = 0, y = 0;
  sts_SectorAnchor(s, &x, &y);
  return Rect{x - kSectorHalfWidth, y - kSectorHalfHeight, x + kSectorHalfWidth, y + kSectorHalfHeight};
}
// Team cells fill downwards, three to a column. Slot 4 is column 1, row 1, so its corner is (61 +
// 124, 437 + 31) = (185, 468). DrawTeamCell and Click both use this, which keeps the clickable
// area on the drawn one.
Rect CellRect(int32_t k) {
  const int32_t left = 61 + 124 * (k / 3), top = 437 + 31 * (k % 3);
  return Rect{left, top, left + 124, top + 31};
}

// The groups shown in a sector on the viewed day (side 1, side 0).
void GroupsInSector(int32_t sector, int32_t* g1, int32_t* g0) {
  *g1 = *g0 = -1;
  // For today the groups come from the map node. The local side's own group is read directly,
  // while the opponent's goes through strat_VisibleGroup, which decides what this side gets to
  // see.
  if (Today()) {
    const StrategicMapNode* n = NodeOf(sector);
    if (!n) return;
    const uint8_t local = Local();
    *g1 = local == 1 ? n->group[1] : strat_VisibleGroup(*n, 0);
    *g0 = local == 0 ? n->group[0] : strat_VisibleGroup(*n, 1);
    return;
  }
  // Another day has no node state, so the day's arrivals are used instead, one group number per
  // sector. A first entry of -1 is taken to mean that there is no list. At most one of the two
  // results is set: group 12 of side 1 arriving gives g1 = 12 and g0 = -1.
  int32_t arrivals[kSectors];
  strat_ArrivalsOfDay(g.view.viewedDay, arrivals);
  if (sector < 0 || sector >= kSectors || arrivals[0] == -1 || arrivals[sector] < 0) return;
  const BattleGroup* group = strat_Group(arrivals[sector]);
  if (!group) return;
  (group->side == 1 ? *g1 : *g0) = arrivals[sector];
}

// Where a group's icon (42 pixels wide) is drawn: side 1 left of the sector's anchor, side 0 right
// of it, the two side by side.
void GroupIconAt(int32_t sector, int32_t side, int32_t* x, int32_t* y) {
  // Side 1 covers anchor - 44 to anchor - 2 and side 0 covers anchor + 2 to anchor + 44. The
  // anchor lies in the gap between them, which lets Click tell the sides apart by comparing x with
  // the anchor.
  sts_SectorAnchor(sector, x, y);
  *x += side == 1 ? -44 : 2;
  *y -= 8;
}

// The whole list is scanned without stopping at the first empty slot, so a gap does not hide later
// entries. The caller passes a real group number, not -1.
bool InOrderList(const SideOrders& orders, int32_t kind, int32_t group) {
  for (int32_t slot = 0; slot < kOrderSlots; ++slot)
    if (orders.list[kind][slot] == group) return true;
  return false;
}

// A thick line of the arrow's ramp on the working map, dark edge under a light body.
void PlotLine(const Surface& w, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t radius, Pixel colour) {
  // The step count is the longer of the two distances, so neighbouring steps are at most a pixel
  // apart on either axis. The floor of 1 keeps a line of no length from dividing by zero. From (0,
  // 0) to (10, 4) there are 10 steps, and step 5 lands on (5, 2).
  const int32_t n = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
  for (int32_t i = 0; i <= n; ++i) {
    const int32_t cx = x0 + (x1 - x0) * i / n, cy = y0 + (y1 - y0) * i / n;
    // Each step stamps a square of side 2 * radius + 1, cut to the surface so that a line near the
    // edge cannot write outside the pixels. The pitch is in bytes and a pixel takes two, hence the
    // halving in the index.
    for (int32_t y = std::max(0, cy - radius); y <= std::min(w.height - 1, cy + radius); ++y)
      for (int32_t x = std::max(0, cx - radius); x <= std::min(w.width - 1, cx + radius); ++x)
        w.pixels[size_t(y) * size_t(w.pitch / 2) + size_t(x)] = colour;
  }
}

// A move arrow on the border between two sectors: codes 1..3 in the green ramp (side 0), 4..6 in
// the red one (side 1); codes 1 and 4 point from the lower-numbered sector to the higher, 2 and 5
// the other way, 3 and 6 both ways (the two groups swap sectors).
void DrawArrow(DrawingPort* w, const BorderArrow& a) {
  if (a.code < 1 || a.code > 6 || a.low < 0 || a.high >= kSectors || a.low >= a.high || !qd_LockPixels(w)) {
    qd_UnlockPixels(w);
    return;
  }
  const Surface& s = w->surface;
  // Code 5, for example, takes the red ramp and kind (5 - 1) % 3 = 1, a single head at the low
  // end. Kind 0 has its head at the high end and kind 2 has both.
  const int32_t ramp = a.code <= 3 ? kUiGreen : kUiRed, kind = (a.code - 1) % 3;
  const int32_t lx = kTheatreAnchor[a.low][0], ly = kTheatreAnchor[a.low][1];
  const int32_t hx = kTheatreAnchor[a.high][0], hy = kTheatreAnchor[a.high][1];
  // The floor of 1 guards the two divisions below should both anchors fall on one point.
  const double length = std::max(1.0, std::hypot(double(hx - lx), double(hy - ly)));
  const double ux = (hx - lx) / length, uy = (hy - ly) / length;
  // The shaft stops short of both anchors, where the groups' icons stand.
  const int32_t gap = int32_t(std::min(18.0, length / 4));
  // The gap is 18 pixels or a quarter of the distance, whichever is less, so at least about half
  // the line remains: anchors 40 apart leave a gap of 10 at both ends and a shaft of 20.
  const int32_t ax = lx + int32_t(ux * gap), ay = ly + int32_t(uy * gap);
  const int32_t bx = hx - int32_t(ux * gap), by = hy - int32_t(uy * gap);
  // The dark pass draws the shaft and heads completely before the light pass begins. Drawing each
  // part dark then light would let the dark edge of a barb cut across the light shaft where they
  // meet.
  for (int32_t pass = 0; pass < 2; ++pass) {
    const int32_t radius = pass == 0 ? 3 : 1;
    const Pixel colour = g_uiColors[ramp + (pass == 0 ? 0 : 4)];
    PlotLine(s, ax, ay, bx, by, radius, colour);
    // The head: two barbs back from the tip, at the high end (frame 0) or the low end (frame 1).
    for (int32_t frame = 0; frame < 2; ++frame) {
      if ((kind == 0 && frame == 1) || (kind == 1 && frame == 0)) continue;
      const int32_t tx = frame == 0 ? bx : ax, ty = frame == 0 ? by : ay;
      // This direction points from the tip back along the shaft. Each barb is it turned by half a
      // radian to one side or the other and drawn 12 pixels long.
      const double dx = frame == 0 ? -ux : ux, dy = frame == 0 ? -uy : uy;
      for (const double turn : {0.5, -0.5}) {
        const double rx = dx * std::cos(turn) - dy * std::sin(turn), ry = dx * std::sin(turn) + dy * std::cos(turn);
        PlotLine(s, tx, ty, tx + int32_t(rx * 12), ty + int32_t(ry * 12), radius, colour);
      }
    }
  }
  qd_UnlockPixels(w);
}

// The overlays on the working map, in theatre coordinates: every sector of the operation tinted by
// its owner, the borders to its neighbours, the move arrows of the own side, the groups standing
// there, the battle markers, owner flags and support markers.
void DrawOverlays(DrawingPort* w) {
  // The helpers here take layout coordinates, and these offsets turn them back into theatre ones.
  // The finished working map therefore does not depend on where the view stands, and a scroll
  // needs just a new copy of it, not new overlays.
  const int32_t dx = -ViewDX(), dy = -ViewDY();
  auto fill = [&](const Rect& r, int32_t colour) { qd_FillPortRectIndex(Shift(r, dx, dy), colour, w); };
  auto frame = [&](const Rect& r, int32_t colour) { scr_FrameRect(w, Shift(r, dx, dy), colour); };
  auto image = [&](int32_t set, int32_t x, int32_t y, int32_t n) {
    gdg_DrawImageKeyed(w, uint32_t(set), x + dx, y + dy, uint32_t(n));
  };
  // Stays -1 outside the battles phase or on another day, so that no sector is taken for the
  // current battle.
  int32_t next = -1;
  if (g.view.phase == kPhaseBattles && Today()) strat_CurrentBattle(&next, nullptr);
  for (const StrategicMapNode* n = Nodes(); n; n = n->next.get())
    for (int32_t j = 0; j < n->neighbourCount; ++j) {
      const StrategicMapNode* p = n->neighbours[j];
      // A neighbour with a lower number is skipped, because that border is drawn when the loop
      // stands on the lower-numbered sector.
      if (!p || p->mapIndex < n->mapIndex) continue;
      int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      sts_SectorAnchor(n->mapIndex, &x0, &y0);
      sts_SectorAnchor(p->mapIndex, &x1, &y1);
      const int32_t colour = 0;
      // A border is an elbow: level from the first anchor to the second one's column, then upright
      // along that column. The added 1 makes up for the open right and bottom edges, so both legs
      // are one pixel thick even when the anchors line up.
      fill(Rect{std::min(x0, x1), y0, std::max(x0, x1) + 1, y0 + 1}, colour);
      fill(Rect{x1, std::min(y0, y1), x1 + 1, std::max(y0, y1) + 1}, colour);
    }
  // Boxes and frames of all sectors come first, then the arrows, then icons in a second walk of
  // the nodes. In a single walk the box of a later sector could cover an arrow or an icon of an
  // earlier one.
  for (const StrategicMapNode* n = Nodes(); n; n = n->next.get()) {
    if (n->mapIndex >= kSectors) continue;
    const int32_t s = n->mapIndex;
    const Rect r = SectorRect(s);
    // An owner outside the known values is filled with colour 0, and the tint table is not read
    // for it.
    const bool known = n->owner == 0 || n->owner == 1 || n->owner == 2 || n->owner == 255;
    fill(r, known ? kOwnerTint[n->owner <= 2 ? n->owner : 2] : 0);
    // The selection frame sits two pixels outside the box and the hover frame on its edge, so a
    // sector that is both selected and hovered shows both.
    if (s == g.view.selectedSector) frame(Rect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, 208);
    if (s == g.view.hoveredSector) frame(r, 255);
    if (g.view.dragGroup >= 0 && strat_FindGroupNode(Nodes(), g.view.dragGroup) == n) frame(r, 56);
    // While a group is dragged the sectors it may enter are outlined, the one it points at in white.
    if (g.view.dragGroup >= 0 && n->group[Local()] == g.view.dragGroup) {
      int32_t maps[kNodeNeighbours];
      for (int32_t j = 0, count = strat_HeldNeighbourMaps(*n, Local(), maps); j < count; ++j)
        frame(SectorRect(maps[j]), maps[j] == g.view.dragTarget ? 255 : 56);
    }
  }
  BorderArrow arrows[kBorders];
  for (int32_t k = 0, count = sts_BorderArrows(arrows); k < count; ++k) DrawArrow(w, arrows[k]);
  for (const StrategicMapNode* n = Nodes(); n; n = n->next.get()) {
    if (n->mapIndex >= kSectors) continue;
    const int32_t s = n->mapIndex;
    const Rect r = SectorRect(s);
    int32_t g1 = -1, g0 = -1;
    GroupsInSector(s, &g1, &g0);
    int32_t x = 0, y = 0;
    sts_SectorAnchor(s, &x, &y);
    for (int32_t side = 0; side < 2; ++side)
      if (const BattleGroup* group = strat_Group(side == 1 ? g1 : g0)) {
        int32_t ix = 0, iy = 0;
        GroupIconAt(s, side, &ix, &iy);
        image(920 + group->typeRow, ix, iy, 0);
      }
    // The current battle wins over the other states: frame 0 for it, else frame 2 once fought,
    // else frame 1 while pending.
    if (g.view.phase == kPhaseBattles && Today() && (s == next || g_opManager.pending[s] || g_opManager.fought[s]))
      image(979, x - 12, y + 4, s == next ? 0 : g_opManager.fought[s] ? 2 : 1);
    if (n->owner <= 1) image(n->owner == 0 ? 916 : 1015, r.right - 10, r.top - 6, 0);
    // The support markers last: a click on one takes its action back, so none is covered.
    SupportMarker markers[3];
    for (int32_t k = 0, count = sts_SupportMarkers(s, markers); k < count; ++k)
      image(markers[k].imageSet, markers[k].rect.left, markers[k].rect.top, 0);
  }
}

// The working map made afresh from the clean one, with the overlays drawn on it.
void RedrawOverlays() {
  // The overlays are painted into the pixels of the working map, so old ones can be removed only
  // by copying the clean map over them. Both surfaces exist between SetUpMapView and Leave;
  // outside that nothing is done.
  if (!g.working || !g.clean) return;
  const Rect whole{0, 0, kTheatreWidth, kTheatreHeight};
  gfx_BlitRect(g.clean, g.working, whole, whole);
  DrawOverlays(g.working);
}

// The view's part of the working map copied into the view rectangle of the back buffer.
void CopyView() {
  DrawingPort* back = scr_BackBuffer();
  if (!back || !g.working) return;
  // The view rectangle is in layout coordinates, and the layout's own corner is added to reach its
  // place in the back buffer.
  const Rect& layout = scr_LayoutRect();
  const Rect source{g.view.viewLeft, g.view.viewTop, g.view.viewLeft + kViewWidth, g.view.viewTop + kViewHeight};
  gfx_BlitRect(g.working, back, source, Shift(kMapView, layout.left, layout.top));
}

// The navigator's small map: its picture with a dot per group, drawn into the slider's own surface.
void DrawNavigator() {
  Gadget* nav = G(kNavigator);
  if (!nav || !nav->slider) return;
  const int32_t width = nav->rect.right - nav->rect.left, height = nav->rect.bottom - nav->rect.top;
  // Made on the first draw, at the size of the gadget, and kept until Leave.
  if (!g.navigator) g.navigator = gfx_NewSurface(Rect{0, 0, width, height});
  if (!g.navigator) return;
  // The picture is laid down again on each draw, which also wipes the dots of the last one.
  gdg_DrawImage(g.navigator, 1023, 0, 0, 0, 0);
  NavigatorDot dots[kNavigatorDotsMax];
  for (int32_t k = 0, count = sts_NavigatorDots(dots); k < count; ++k)
    gdg_DrawImageKeyed(g.navigator, uint32_t(dots[k].imageSet), dots[k].x, dots[k].y, 0);
  // The slider keeps a pointer into this surface, so the surface must outlive the slider's
  // drawing. Leave calls scr_EndMenuScreen before it frees the surface.
  nav->slider->background = &g.navigator->surface;
}

// The scroll bars' thumbs and the navigator's frame put where the view stands.
void PlaceScrollers() {
  // The view is the master position and the controls follow it. Whichever control the player
  // moved, its callback first writes the view, and this then brings the others into line.
  if (Gadget* h = G(kMapBarH); h && h->scrollBar) {
    h->scrollBar->value = int16_t(g.view.viewLeft);
    gdg_PlaceScrollThumb(h->scrollBar);
  }
  if (Gadget* v = G(kMapBarV); v && v->scrollBar) {
    v->scrollBar->value = int16_t(g.view.viewTop);
    gdg_PlaceScrollThumb(v->scrollBar);
  }
  if (Gadget* nav = G(kNavigator); nav && nav->slider) {
    nav->slider->x = g.view.viewLeft;
    nav->slider->y = g.view.viewTop;
    gdg_PlaceSlider2DThumb(nav->slider);
  }
}

// The view, the two bars and the navigator drawn again on the back buffer after a scroll.
void DrawScrolled() {
  // Overlays are not redrawn and nothing is presented here; the caller presents when its own work
  // is done. The previous port is put back because the gadget drawing works on the current one.
  DrawingPort* back = scr_BackBuffer();
  if (!back) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  CopyView();
  gdg_DrawScrollBar(G(kMapBarV));
  gdg_DrawScrollBar(G(kMapBarH));
  if (Gadget* nav = G(kNavigator)) gdg_DrawSlider2D(nav);
  if (saved) qd_SetPort(saved);
}

void DrawTeamCell(DrawingPort* back, const BattleGroup& group, int32_t slot) {
  const RosterTeam& t = group.roster.teams[slot];
  // A team type of -1 marks an empty slot, whose cell is left blank without closing up the others.
  if (t.body.teamType == -1) return;
  const Rect c = CellRect(slot);
  gdg_DrawImage(back, 1039, c.left, c.top, 0, 0);
  gdg_DrawImageKeyed(back, 308, c.left + 2, c.top + 1, 0);
  const int32_t band = sim_ValueBand(t.body.avgExperience);
  // One image set per experience band, with bands 4 and 5 sharing the last. The clamp below keeps
  // an unexpected band inside the table.
  constexpr int32_t bandSet[6] = {311, 314, 313, 316, 312, 312};
  gdg_DrawImageKeyed(back, uint32_t(bandSet[std::clamp(band, 0, 5)]), c.left + 43, c.top + 3, 0);
  // A local copy, because shortening a name that is too wide edits the text and the roster's own
  // name must stay whole.
  char name[kTruncateField] = {};
  std::snprintf(name, sizeof name, "%s", t.body.name);
  if (qd_BeginDraw()) {
    qd_UseTextStyle(7);
    if (ui_TextWidth(name) > 76) ui_TruncateText(name, 78, true, sizeof name);
    ui_DrawText(name, c.left + 46, c.top + 12, band == 0 ? 3 : 255);
    qd_EndDraw();
  }
  ImageSize size{0, 0};
  gdg_GetImageEntry(1046, 0, &size);
  // A width of 6 stands in when the image's size cannot be had. The first mark ends 54 pixels into
  // the cell and the next ones follow one pixel apart: with width 6 they start at 48, 55 and 62.
  // Unfilled member places are skipped and leave no gap.
  const int32_t w = size.width > 0 ? size.width : 6;
  int32_t x = c.left + 54 - w;
  for (int16_t s : t.body.members) {
    if (s < 0 || s >= kRosterSoldiers) continue;
    gdg_DrawImageKeyed(back, uint32_t(bgs_StatusIcon(group.roster.soldiers[s].body.health)), x, c.top + 17, 0);
    x += w + 1;
  }
}

void DrawTokenCounts(DrawingPort* back) {
  const bool usable = OrdersOpen();
  const SideOrders& orders = g_opManager.side[Local()];
  const int32_t counts[3] = {orders.remaining[kOrderAirSupport], orders.remaining[kOrderBarrage],
                             Local() == 0 ? orders.remaining[kOrderHeavyBarrage] : -1};
  // A count of -1 means that the side does not have the action, as with the heavy barrage for side
  // 1. A count of 0 is different: the button stays enabled and prints 0, and Click then refuses to
  // start a drag.
  for (int32_t k = 0; k < 3; ++k) {
    const bool available = counts[k] != -1;
    scr_ShowGadget(List(), kAction1 + k, true, available && usable);
    const Gadget* b = G(kAction1 + k);
    if (!b || !available || !usable) continue;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", int(counts[k]));
    scr_DrawLabelCentred(buf, b->rect.left + 62, b->rect.top + (k == 0 ? 28 : 23), 0, 14);
  }
  (void)back;
}

void DrawBriefing(DrawingPort* back) {
  const Gadget* area = G(kBriefingArea);
  if (!area || gdg_IsHidden(area)) return;
  (void)back;
  const int32_t perPage = kBriefingPage;
  // The clamp keeps the last page full: with 12 lines and 5 to a page the first line can be at
  // most 7. Each line is a zero-ended string inside the one briefing buffer, found by its offset
  // in lineStart.
  const int32_t first = std::clamp(g.view.firstLine, 0, std::max(0, g.view.lineCount - perPage));
  for (int32_t i = 0; i < perPage && first + i < g.view.lineCount; ++i)
    scr_DrawLabel(g.view.briefing + g.view.lineStart[first + i], area->rect.left + 2, area->rect.top + 17 + 19 * i, 0,
                  14);
}

// Brings the group buttons and level pictures into line with the selected group, so it must run
// after a change of selection, phase or move order. With no group selected, the two level pictures
// are hidden.
void RefreshButtons() {
  GadgetList* list = List();
  const BattleGroup* group = strat_Group(g.view.selectedGroup);
  const bool orders = g.view.phase == kPhaseOrders && Today();
  scr_ShowGadget(list, kCancelMove, true, group && orders && strat_BattleGroupHasMove(Nodes(), g.view.selectedGroup));
  scr_ShowGadget(list, kWithdraw, true,
                 group && orders && group->side == Local() && g_opManager.arrivals[Local()] >= 2);
  const bool levels = group != nullptr;
  scr_ShowGadget(list, kSupplyLevel, levels, false);
  scr_ShowGadget(list, kSecondLevel, levels, false);
  if (group) {
    if (Gadget* s = G(kSupplyLevel)) gdg_SetImage(s, group->supplyLevel);
    if (Gadget* s = G(kSecondLevel)) gdg_SetImage(s, group->readiness);
  }
}

}  // namespace

StrategicView& sts_View() { return g.view; }
StrategicScreen* sts_Instance() { return g.instance; }
bool sts_GadgetEnabled(int32_t i) { return G(i) && gdg_IsEnabled(G(i)); }
bool sts_GadgetShown(int32_t i) { return G(i) && !gdg_IsHidden(G(i)); }
int32_t sts_GadgetImageSet(int32_t i) { return G(i) ? int32_t(G(i)->imageSet) : -1; }
int32_t strat_SelectedSector() { return g.view.selectedSector; }

// A number out of range is drawn to the first or last sector rather than refused, so a caller that
// must skip such sectors has to test the number itself.
void sts_SectorAnchor(int32_t sector, int32_t* x, int32_t* y) {
  const int32_t s = std::clamp(sector, 0, kSectors - 1);
  *x = kTheatreAnchor[s][0] + ViewDX();
  *y = kTheatreAnchor[s][1] + ViewDY();
}

void sts_MapPoint(int32_t x, int32_t y, int32_t* mapX, int32_t* mapY) {
  *mapX = x - ViewDX();
  *mapY = y - ViewDY();
}

int32_t sts_ScrollSpeed() {
  // Pixels moved per idle tick for settings 0, 1 and 2. Any other stored value scrolls at the
  // fastest speed.
  constexpr int32_t kSpeeds[3] = {4, 8, 12};
  const intptr_t setting = pref_GetValue(kPrefScroll);
  return kSpeeds[setting >= 0 && setting <= 2 ? setting : 2];
}

// The two axes are tested separately, so a corner scrolls diagonally. The result says whether the
// corner really changed: with 3 pixels left and a speed of 8 it moves 3 and returns true, and on
// the next call false.
bool sts_EdgeScroll(int32_t x, int32_t y, int32_t width, int32_t height, int32_t speed, int32_t* left, int32_t* top) {
  const int32_t oldLeft = *left, oldTop = *top;
  if (x <= 0) *left -= speed;
  if (x >= width - 1) *left += speed;
  if (y <= 0) *top -= speed;
  if (y >= height - 1) *top += speed;
  // Every move is cut to what is left to the theatre's edge.
  sts_ClampView(left, top);
  return *left != oldLeft || *top != oldTop;
}

void sts_ClampView(int32_t* left, int32_t* top) {
  *left = std::clamp(*left, 0, kViewLeftMax);
  *top = std::clamp(*top, 0, kViewTopMax);
}

void sts_CentredCorner(int32_t x, int32_t y, int32_t* left, int32_t* top) {
  *left = x - kViewWidth / 2;
  *top = y - kViewHeight / 2;
  // Near the theatre's edge the point cannot be in the middle; the view then stops at the edge and
  // the point lies off centre.
  sts_ClampView(left, top);
}

// Picks what the player most likely needs to see: the next battle during the battles phase, else
// the first sector holding an own group, else the first that supplies the own side. With -1 the
// view stays where it was.
int32_t sts_CentreSector() {
  int32_t sector = -1;
  if (g.view.phase == kPhaseBattles && strat_NextBattle(&sector, nullptr, nullptr) && sector >= 0 && sector < kSectors)
    return sector;
  for (const StrategicMapNode* n = Nodes(); n; n = n->next.get())
    if (n->mapIndex < kSectors && n->group[Local()] >= 0) return n->mapIndex;
  for (const StrategicMapNode* n = Nodes(); n; n = n->next.get())
    if (n->mapIndex < kSectors && n->supply == Local()) return n->mapIndex;
  return -1;
}

int32_t sts_BorderArrows(BorderArrow* out) {
  if (!OrdersOpen()) return 0;
  const uint8_t side = Local();
  // Where each own group moves: its order, or while it is dragged the sector the drag points at.
  auto targetOf = [&](const StrategicMapNode& n) -> int32_t {
    if (n.group[side] < 0) return -1;
    // During a drag the pointer's target replaces the standing order in the arrows. A target of -1
    // shows no arrow for that group; the order itself is not touched until the button comes up.
    if (g.view.dragGroup >= 0 && n.group[side] == g.view.dragGroup) return g.view.dragTarget;
    return n.moveTarget[side] != 255 ? n.moveTarget[side] : -1;
  };
  // Side 1 with groups going 3 to 8 and 8 to 3 yields one arrow with low 3, high 8 and code 4 + 2
  // = 6, entered from sector 3. If just the group in 8 moves, the ends are the same but the code
  // is 5.
  const int32_t base = side == 1 ? 4 : 1;
  int32_t count = 0;
  for (const StrategicMapNode* n = Nodes(); n && count < kBorders; n = n->next.get()) {
    const int32_t a = n->mapIndex, b = targetOf(*n);
    if (a >= kSectors || b < 0 || b >= kSectors || a == b) continue;
    const StrategicMapNode* p = NodeOf(b);
    const bool swap = p && targetOf(*p) == a;
    // A swap is one arrow of both heads, entered once from its lower-numbered sector.
    if (swap && a > b) continue;
    out[count++] = BorderArrow{std::min(a, b), std::max(a, b), swap ? base + 2 : a < b ? base : base + 1};
  }
  return count;
}

// The caller supplies room for three markers. Rectangles are in layout coordinates and are used
// both to draw the markers and to find a click on them. Only the own side's group is looked at,
// and only for today.
int32_t sts_SupportMarkers(int32_t sector, SupportMarker* out) {
  if (!Today() || sector < 0 || sector >= kSectors) return 0;
  const StrategicMapNode* n = NodeOf(sector);
  const uint8_t side = Local();
  const int32_t group = n ? n->group[side] : -1;
  if (group < 0) return 0;
  // The markers' sets and their places from the group icon's corner, by side and action.
  constexpr int32_t kSets[2][3] = {{868, 914, 917}, {1011, 1013, -1}};
  constexpr int32_t kOffsetX[2][3] = {{0, 13, 27}, {0, 14, 0}};
  constexpr int32_t kKinds[3] = {kOrderAirSupport, kOrderBarrage, kOrderHeavyBarrage};
  int32_t gx = 0, gy = 0;
  GroupIconAt(sector, side, &gx, &gy);
  int32_t count = 0;
  for (int32_t k = 0; k < 3; ++k) {
    // A set of -1 means that this side has no such action. The kind stored below is k + 1, the
    // same 1 to 3 that Click and ButtonUp tell the actions apart by.
    if (kSets[side][k] < 0 || !InOrderList(g_opManager.side[side], kKinds[k], group)) continue;
    const int32_t left = gx + kOffsetX[side][k], top = gy - 12;
    out[count++] = SupportMarker{k + 1, kSets[side][k], Rect{left, top, left + 14, top + 10}};
  }
  return count;
}

int32_t sts_NavigatorDots(NavigatorDot* out) {
  const Gadget* nav = G(kNavigator);
  if (!nav) return 0;
  // The margins keep dots off the right and bottom edges of the small map.
  const int32_t width = nav->rect.right - nav->rect.left - 6, height = nav->rect.bottom - nav->rect.top - 4;
  int32_t count = 0;
  // A sector can add two dots, so the walk stops unless there is room for both.
  for (const StrategicMapNode* n = Nodes(); n && count + 2 <= kNavigatorDotsMax; n = n->next.get()) {
    const int32_t s = n->mapIndex;
    if (s < 0 || s >= kSectors) continue;
    int32_t g1 = -1, g0 = -1;
    GroupsInSector(s, &g1, &g0);
    // Multiplying before dividing keeps the fraction from being lost in whole numbers. With the
    // row's 111 x 70 pixels, sector 0 at (436, 41) becomes 436 * 105 / 1708 = 26 and 41 * 66 /
    // 1129 = 2. Two groups in one sector get dots four pixels apart.
    const int32_t x = kTheatreAnchor[s][0] * width / kTheatreWidth, y = kTheatreAnchor[s][1] * height / kTheatreHeight;
    const bool both = g1 >= 0 && g0 >= 0;
    if (g1 >= 0) out[count++] = NavigatorDot{s, 1030, both ? x - 1 : x + 1, y};
    if (g0 >= 0) out[count++] = NavigatorDot{s, 1016, both ? x + 3 : x + 1, y};
  }
  return count;
}

// Takes layout coordinates. Where two boxes overlap, the sector that comes first in the node list
// wins. A point outside the map view gives -1 even if a scrolled-off sector would lie there.
int32_t sts_SectorAt(int32_t x, int32_t y) {
  if (!Inside(kMapView, x, y)) return -1;
  for (const StrategicMapNode* n = g_opManager.nodes.get(); n; n = n->next.get())
    if (n->mapIndex < kSectors && (n->owner <= 2 || n->owner == 255) && Inside(SectorRect(n->mapIndex), x, y))
      return n->mapIndex;
  return -1;
}

// Breaks the text in place: the blanks and line breaks at which it is split become zeros, and
// lineStart gets the offset where each line begins. The text is no longer one string afterwards,
// so it must be read anew before another wrap. lineStart needs room for kBriefingLines entries;
// lines beyond that are dropped.
int32_t sts_WrapText(char* text, int32_t width, int32_t* lineStart) {
  int32_t len = int32_t(std::strlen(text));
  while (len > 0 && !std::isprint(static_cast<unsigned char>(text[len - 1]))) text[--len] = 0;
  if (len < 2) return 0;
  const int32_t usable = width - 14;
  // Measuring needs a port that can be drawn on, which LayOutBriefing sets beforehand. Failing
  // that, 7 pixels per byte are assumed: with a width of 537 the usable part is 523, so a line of
  // several words takes up to 74 bytes.
  const bool measure = qd_BeginDraw();
  if (measure) qd_SetFont(1000, 14, 1);
  auto lineEnd = [&](int32_t i) { return text[i] == '\r' || text[i] == '\n'; };
  // Ends the line at i and steps over its line break (CR LF counts as one).
  auto endLine = [&](int32_t i) {
    const bool pair = text[i] == '\r' && i + 1 < len && text[i + 1] == '\n';
    text[i] = 0;
    return i + (pair ? 2 : 1);
  };
  int32_t lines = 0, at = 0;
  while (at < len && lines < kBriefingLines) {
    while (at < len && (text[at] == ' ' || text[at] == '\t')) text[at++] = 0;
    if (at >= len) break;
    if (lineEnd(at)) {
      // A line break among the blanks: an empty line.
      lineStart[lines++] = at;
      at = endLine(at);
      continue;
    }
    // The line grows a word at a time, with end at the last break that still fitted. The test end
    // > at lets the first word through whatever its width, so a word too long for the box gets a
    // line to itself and the loop still moves on.
    int32_t end = at;
    for (;;) {
      int32_t brk = end + 1;
      while (brk < len && text[brk] != ' ' && !lineEnd(brk)) brk = std::min(len, brk + ui_CharBytes(text, brk));
      const int32_t w = measure ? qd_TextWidth(text, at, brk - at) : 7 * (brk - at);
      if (w >= usable && end > at) break;
      end = brk;
      if (brk >= len || lineEnd(brk)) break;
    }
    lineStart[lines++] = at;
    if (end >= len) break;
    // The character the line stopped at is a line break or a blank, and either is turned into the
    // line's closing zero. For "ab cd", CR LF, "ef" the starts are 0 and 7, with the zero at 5.
    at = lineEnd(end) ? endLine(end) : (text[end] = 0, end + 1);
  }
  if (measure) qd_EndDraw();
  return lines;
}

// The gadget callbacks are static and carry no object, so they reach the screen through
// g.instance, which is set here.
StrategicScreen::StrategicScreen() : QVScreen(0) {
  Destroy();
  g.instance = this;
}
StrategicScreen::~StrategicScreen() {
  // Cleared only if it still points here, so destroying an old screen does not unhook a newer one.
  if (g.instance == this) g.instance = nullptr;
}

void StrategicScreen::Enter() {
  const int32_t previous = scr_History()[1];
  // A strategic map that the operation manager's check refuses is never played.
  if ((previous == kModeNetwork || previous == kModeCommand) && strat_CheckOperation() != 1) {
    dlg_Warn(res_GetString(kCheckErrorText + std::max(0, g_opManager.error)));
    scr_SetMode(previous);
    return;
  }
  if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
  scr_BeginMenuScreen(this, kStrategicPicture);
  // Gadgets left from an earlier visit go before new ones are built into the same member.
  Destroy();
  gadgets = scr_BuildRows(Builder(), kRows, kStrategicGadgets, &StrategicScreen::GadgetCallback);
  // The briefing's scroll bar takes the place of its row.
  if (Gadget* row = G(kBriefingBar)) gdg_Destroy(row);
  // A replaced row is destroyed first and the new gadget put at the same index, so that G and the
  // enum values keep finding it.
  const GadgetTable table{kStrategicGadgets, kRows};
  gdg_PutInList(gdg_CreateScrollBar(table, nullptr, kRows[kBriefingBar], 232, 231, 230, 1), gadgets, kBriefingBar);
  // So do the map's two scroll bars and the navigator.
  for (int32_t k = kMapBarV; k <= kNavigator; ++k)
    if (Gadget* row = G(k)) gdg_Destroy(row);
  gdg_PutInList(gdg_CreateScrollBar(table, nullptr, kRows[kMapBarV], 232, 231, 230, 1), gadgets, kMapBarV);
  gdg_PutInList(gdg_CreateScrollBar(table, nullptr, kRows[kMapBarH], 1031, 1033, 1032, 0), gadgets, kMapBarH);
  gdg_PutInList(gdg_CreateSlider2D(table, nullptr, kRows[kNavigator], 1024), gadgets, kNavigator);
  // Arriving from these modes starts the screen afresh: the phase is worked out from the battles
  // still open and the selection is dropped. Coming back from another screen, such as a soldier or
  // map page, keeps the phase and selection the player left.
  if (previous == kModeNetwork || previous == kModeCommand || previous == kModeDebrief) {
    g.view.phase = g_opManager.pendingCount == 0 && !strat_BattlesLeft() ? kPhaseOrders : kPhaseBattles;
    g.view.selectedGroup = -1;
    g.view.selectedSector = -1;
    g.view.waiting = 0;
    scr_SetLocalReady(0);
    // After the debriefing the other player may already have pressed on from its strategic map
    // (its notice came while this side still took the game file): that press is kept.
    if (previous != kModeDebrief) scr_SetPeerReady(0);
    deb_ContinueFlags() = ContinueFlags{};
  }
  const Rect& menu = scr_MenuRect();
  in_SetCursorOffset(-menu.left, -menu.top);
  SetSurface(scr_BackBuffer());
  for (int32_t k = kToken1; k <= kToken3; ++k) scr_ShowGadget(gadgets, k, false, false);
  scr_ShowGadget(gadgets, kBriefingBar, false, false);
  // A drag cannot outlast a change of screen, since its button release may have gone elsewhere.
  g.view.dragGroup = g.view.dragToken = -1;
  // The order matters. The bars need their ranges before CentreView moves them, and RefreshPanel
  // reads in the current day. CentreView copies a working map that has no overlays yet; the full
  // Draw at the end makes it good.
  SetUpMapView();
  RefreshPanel();
  CentreView();
  Draw();
}

void StrategicScreen::SetUpMapView() {
  // The theatre map at its own scale: a clean copy and a working one that takes the overlays.
  const Rect whole{0, 0, kTheatreWidth, kTheatreHeight};
  if (!g.clean) g.clean = gfx_NewSurface(whole);
  if (!g.working) g.working = gfx_NewSurface(whole);
  if (g.clean) {
    // Filled first, so that any part the picture does not reach has a defined colour. Only the
    // area common to the picture and the theatre is then copied.
    qd_FillPortRectIndex(whole, 254, g.clean);
    if (DrawingPort* map = gfx_NewPictureSurface(kStrategicMapPicture)) {
      const Rect part{0, 0, std::min(kTheatreWidth, map->surface.width), std::min(kTheatreHeight, map->surface.height)};
      gfx_BlitRect(map, g.clean, part, part);
      gfx_FreeSurface(map);
    }
  }
  // The view is kept between visits, so it is brought into range before it becomes the starting
  // value of the bars and the navigator. Their values are view positions in pixels, with no
  // scaling between them.
  sts_ClampView(&g.view.viewLeft, &g.view.viewTop);
  gdg_SetupScrollBar(G(kMapBarH), 0, int16_t(kViewLeftMax), int16_t(g.view.viewLeft), &StrategicScreen::MapBarScrolled,
                     nullptr, 75, 10, int16_t(kViewWidth));
  gdg_SetupScrollBar(G(kMapBarV), 0, int16_t(kViewTopMax), int16_t(g.view.viewTop), &StrategicScreen::MapBarScrolled,
                     nullptr, 75, 10, int16_t(kViewHeight));
  gdg_SetupSlider2D(G(kNavigator), 0, int16_t(kViewLeftMax), 0, int16_t(kViewTopMax), g.view.viewLeft, g.view.viewTop,
                    &StrategicScreen::NavigatorMoved, nullptr, 75);
  for (int32_t k = kMapBarV; k <= kNavigator; ++k) scr_ShowGadget(gadgets, k, true, true);
}

void StrategicScreen::Leave() {
  scr_EndMenuScreen(this, Builder());
  for (DrawingPort** port : {&g.working, &g.clean, &g.navigator}) {
    // The pointers are cleared so that the next visit makes new surfaces, as creation is skipped
    // while a pointer is set.
    gfx_FreeSurface(*port);
    *port = nullptr;
  }
}

// Moves the view without presenting it or repainting overlays. Idle presents at the end of its
// tick, and Enter follows with a full Draw.
void StrategicScreen::ScrollTo(int32_t left, int32_t top) {
  sts_ClampView(&left, &top);
  g.view.viewLeft = left;
  g.view.viewTop = top;
  PlaceScrollers();
  DrawScrolled();
}

void StrategicScreen::CentreView() {
  const int32_t sector = sts_CentreSector();
  if (sector < 0) return;
  int32_t left = 0, top = 0;
  sts_CentredCorner(kTheatreAnchor[sector][0], kTheatreAnchor[sector][1], &left, &top);
  ScrollTo(left, top);
}

// Both bars share this callback, so both values are read whichever one moved. The view is written
// before PlaceScrollers, which would otherwise push the old position back into the bar.
void StrategicScreen::MapBarScrolled(void*) {
  const Gadget* h = G(kMapBarH);
  const Gadget* v = G(kMapBarV);
  if (!h || !h->scrollBar || !v || !v->scrollBar) return;
  g.view.viewLeft = std::clamp(int32_t(h->scrollBar->value), 0, kViewLeftMax);
  g.view.viewTop = std::clamp(int32_t(v->scrollBar->value), 0, kViewTopMax);
  PlaceScrollers();
  DrawScrolled();
  scr_Present();
}

void StrategicScreen::NavigatorMoved(void*) {
  const Gadget* nav = G(kNavigator);
  if (!nav || !nav->slider) return;
  g.view.viewLeft = std::clamp(nav->slider->x, 0, kViewLeftMax);
  g.view.viewTop = std::clamp(nav->slider->y, 0, kViewTopMax);
  PlaceScrollers();
  DrawScrolled();
  scr_Present();
}

void StrategicScreen::UpdateDayGadgets(bool reset) {
  const GameRecord* record = game_Current();
  const int32_t start = record ? record->op.startDay : 0, days = record ? record->op.days : 1;
  g.view.currentDay = g_opManager.day;
  g.view.phaseOfDay = g_opManager.phase;
  if (reset) g.view.viewedDay = g.view.currentDay;
  // Each day number has its own image set, counted from 982. An operation starting on day 2 and
  // lasting 5 days shows set 984 first and 981 + 2 + 5 = 988 last.
  if (Gadget* d = G(kFirstDay)) gdg_SetImageSet(d, uint32_t(982 + start));
  if (Gadget* d = G(kLastDay)) gdg_SetImageSet(d, uint32_t(981 + start + days));
  if (Gadget* d = G(kViewedDay)) gdg_SetImageSet(d, uint32_t(982 + g.view.viewedDay));
  if (Gadget* p = G(kPhaseOfDay)) gdg_SetImage(p, g.view.phaseOfDay);
  const int32_t weather = std::clamp(strat_DayWeather(-1), 0, 3);
  if (GameRecord* r = game_Current()) r->weather = weather;
  if (Gadget* w = G(kWeather)) gdg_SetImage(w, weather);
  // The viewed day runs from the current day to the last day of the operation; days already past
  // cannot be called up.
  const bool forward = g.view.viewedDay<start + days - 1, back = g.view.viewedDay> g.view.currentDay;
  scr_ShowGadget(gadgets, kNextDay, true, forward);
  scr_ShowGadget(gadgets, kPreviousDay, true, back);
}

// This puts the viewed day back to the current one. A caller that wants to stay on another day
// must set it again afterwards, as Command does for the day arrows.
void StrategicScreen::RefreshPanel() {
  UpdateDayGadgets(true);
  if (Today()) {
    if (Gadget* c = G(kContinue)) gdg_SetImageSet(c, g.view.phase == kPhaseOrders ? 1009 : 1027);
    if (g.view.phase != kPhaseOrders) {
      g.view.selectedGroup = -1;
      SelectSector(-1);
      scr_ShowGadget(gadgets, kCover, true, false);
    } else {
      scr_ShowGadget(gadgets, kCover, false, false);
      // A default is chosen only when nothing is selected. An existing selection is selected again
      // instead, which refreshes its gadgets and texts after a change of phase or a return to the
      // screen.
      if (g.view.selectedGroup < 0 && g.view.selectedSector < 0) {
        // The default sector: the first holding a group of the local side, else one of its value.
        int32_t sector = -1;
        for (const StrategicMapNode* n = Nodes(); n && sector < 0; n = n->next.get())
          if (n->group[Local()] >= 0) sector = n->mapIndex;
        for (const StrategicMapNode* n = Nodes(); n && sector < 0; n = n->next.get())
          if (n->supply == Local()) sector = n->mapIndex;
        SelectSector(sector);
      } else if (g.view.selectedSector >= 0) {
        SelectSector(g.view.selectedSector);
      } else {
        SelectGroup(g.view.selectedGroup);
      }
    }
  } else {
    scr_ShowGadget(gadgets, kCover, false, false);
    if (g.view.selectedSector < 0) g.view.selectedGroup = -1;
  }
  RefreshButtons();
}

// A sector and a group are never selected together; each selecting method clears the other. A
// number out of range, usually -1, clears both and hides the briefing and picture.
void StrategicScreen::SelectSector(int32_t sector) {
  g.view.selectedGroup = -1;
  g.view.selectedSector = sector >= 0 && sector < kSectors ? sector : -1;
  const bool on = g.view.selectedSector >= 0;
  scr_ShowGadget(gadgets, kBriefingArea, on, false);
  scr_ShowGadget(gadgets, kBriefingBar, on, on);
  scr_ShowGadget(gadgets, kSectorPicture, on, on);
  if (Gadget* p = G(kSectorPicture)) gdg_SetImage(p, std::max(0, g.view.selectedSector));
  // With a sector the title shows the picture of that number from set 1021. Without one it shows
  // the phase from set 1036: picture 2 for orders, 0 for the result, 1 for battles.
  if (Gadget* t = G(kTitle)) {
    gdg_SetImageSet(t, on ? 1021 : 1036);
    gdg_SetImage(t, on ? g.view.selectedSector
                       : (g.view.phase == kPhaseOrders   ? 2
                          : g.view.phase == kPhaseResult ? 0
                                                         : 1));
  }
  int32_t g1 = -1, g0 = -1;
  if (on) GroupsInSector(g.view.selectedSector, &g1, &g0);
  const BattleGroup* a = strat_Group(g1);
  const BattleGroup* b = strat_Group(g0);
  scr_ShowGadget(gadgets, kSide1Name, a != nullptr, false);
  scr_ShowGadget(gadgets, kSide0Name, b != nullptr, false);
  if (a) gdg_SetImage(G(kSide1Name), a->typeRow);
  if (b) gdg_SetImage(G(kSide0Name), b->typeRow);
  // The sector weather mark: rain (state 3) or clear.
  const int32_t weather = strat_DayWeather(-1);
  scr_ShowGadget(gadgets, kSectorWeather, on, false);
  if (Gadget* w = G(kSectorWeather)) gdg_SetImage(w, weather == 3 ? 1 : 2);
  if (on) ShowBriefing();
  RefreshButtons();
}

// A number that names no group leaves nothing selected, with the side falling back to 0. The
// sector's briefing gadgets are hidden because the team cells are drawn in their place.
void StrategicScreen::SelectGroup(int32_t group) {
  g.view.selectedSector = -1;
  scr_ShowGadget(gadgets, kBriefingArea, false, false);
  scr_ShowGadget(gadgets, kBriefingBar, false, false);
  scr_ShowGadget(gadgets, kSectorPicture, false, false);
  scr_ShowGadget(gadgets, kSectorWeather, false, false);
  const BattleGroup* bg = strat_Group(group);
  g.view.selectedGroup = bg ? group : -1;
  g.view.selectedSide = bg ? bg->side : 0;
  RefreshButtons();
}

void StrategicScreen::ShowBriefing() {
  // Cleared first, so that a briefing that cannot be read leaves an empty box and not the previous
  // sector's text.
  std::memset(g.view.briefing, 0, sizeof g.view.briefing);
  game_ReadMapBriefing(g.view.briefing, g.view.selectedSector, Local());
  LayOutBriefing();
}

void StrategicScreen::LayOutBriefing() {
  // The wrap measures the text by its closing zero, so one is forced at the end of the buffer in
  // case the briefing fills it.
  g.view.briefing[kBriefingBuffer - 1] = 0;
  DrawingPort* saved = qd_CurrentPort();
  if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
  g.view.lineCount = sts_WrapText(g.view.briefing, 537, g.view.lineStart);
  if (saved) qd_SetPort(saved);
  g.view.firstLine = 0;
  // The bar scrolls by a line, a page by one line less than the box holds.
  gdg_SetupScrollBar(G(kBriefingBar), 0, int16_t(std::max(0, g.view.lineCount - kBriefingPage)), 0,
                     &StrategicScreen::BriefingScrolled, nullptr, 75, 1, int16_t(kBriefingPage - 1));
}

// Repaints just the briefing box and its bar, which is enough for a scroll and spares the map. The
// lines are drawn last, over the restored box.
void StrategicScreen::BriefingScrolled(void*) {
  const Gadget* bar = G(kBriefingBar);
  if (!bar || !bar->scrollBar) return;
  g.view.firstLine = bar->scrollBar->value;
  DrawingPort* back = scr_BackBuffer();
  if (!back) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  // The box is restored from the background picture before its lines are drawn again.
  if (Gadget* area = G(kBriefingArea)) gdg_Draw(area);
  gdg_DrawScrollBar(G(kBriefingBar));
  DrawBriefing(back);
  scr_Present();
  if (saved) qd_SetPort(saved);
}

// Paints from back to front. The map view goes in before the gadgets, and the navigator's map must
// be ready before the list is drawn because its slider uses it as background. Briefing lines, team
// cells and counts come last, as they lie on top of gadgets.
void StrategicScreen::Draw() {
  DrawingPort* back = scr_BackBuffer();
  if (!back) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  UpdateDayGadgets(false);
  qd_DrawPicture(scr_ScreenPicture(), scr_LayoutRect());
  RedrawOverlays();
  CopyView();
  DrawNavigator();
  gdg_DrawList(gadgets);
  if (g.view.selectedSector >= 0) {
    DrawBriefing(back);
  } else if (const BattleGroup* group = strat_Group(g.view.selectedGroup); group && Today()) {
    for (int32_t t = 0; t < group->roster.teamCount && t < kRosterTeams; ++t) DrawTeamCell(back, *group, t);
  }
  DrawTokenCounts(back);
  scr_Present();
  if (saved) qd_SetPort(saved);
}

// Cases that end in break fall through to the full Draw at the bottom. Those that return have
// changed the mode, drawn for themselves or changed nothing.
void StrategicScreen::Command(int32_t gadget, int32_t) {
  switch (gadget) {
    case kExit:
      // In a network game the exit is held back while the network services report a strategic
      // result flag.
      if (Network() && scr_NetServices().strategicResultFlag()) return;
      scr_SetMode(Network() ? kModeNetwork : kModeCommand);
      return;
    case kContinue:
      Continue();
      return;
    case kCancelMove:
      CancelMove();
      break;
    case kWithdraw:
      Withdraw();
      break;
    case kSave:
      scr_SaveGameAs();
      break;
    case kMapBarV:
    case kMapBarH:
    case kNavigator:
      // The bars and the navigator have moved the view already; the back buffer takes it again.
      DrawScrolled();
      scr_Present();
      return;
    case kPreviousDay:
    case kNextDay: {
      const GameRecord* record = game_Current();
      const int32_t last = record ? record->op.startDay + record->op.days - 1 : g.view.currentDay;
      if (gadget == kPreviousDay && g.view.viewedDay > g.view.currentDay) --g.view.viewedDay;
      if (gadget == kNextDay && g.view.viewedDay < last) ++g.view.viewedDay;
      SelectSector(-1);
      // RefreshPanel resets the viewed day, so the day just chosen is kept aside and put back. The
      // second UpdateDayGadgets then corrects the day number and the arrows.
      const int32_t viewed = g.view.viewedDay;
      RefreshPanel();
      g.view.viewedDay = viewed;
      UpdateDayGadgets(false);
      if (!Today()) scr_ShowGadget(gadgets, kCover, false, false);
      break;
    }
    default:
      return;
  }
  Draw();
}

// Each press moves one step round the turn: orders, result, battles. In the battles phase a press
// leads to the next battle if there is one; otherwise the turn is committed and either the
// operation ends or the next day's orders begin.
void StrategicScreen::Continue() {
  GameRecord* record = game_Current();
  switch (g.view.phase) {
    case kPhaseOrders:
      strat_BeginPhase();
      if (Network()) strat_NextBattle(nullptr, nullptr, nullptr);
      g.view.viewedDay = g.view.currentDay;
      g.view.phase = kPhaseResult;
      SelectSector(-1);
      RefreshPanel();
      Draw();
      return;
    case kPhaseResult:
      g.view.viewedDay = g.view.currentDay;
      g.view.phase = kPhaseBattles;
      SelectSector(-1);
      RefreshPanel();
      Draw();
      return;
    case kPhaseBattles:
      g.view.viewedDay = g.view.currentDay;
      if (strat_NextBattle(nullptr, nullptr, nullptr)) {
        if (!Network()) {
          scr_SetMode(kModeBattleGroupEdit);
          return;
        }
        // Both sides go on to the battle groups once both pressed on; the peer's press marks the
        // shell's ready flags (and, when this side already waits, changes the mode itself).
        g.view.waiting = 1;
        if (net_IsServer())
          scr_NetServices().sendNotify(17);
        else
          scr_NetServices().request(17);
        scr_SetLocalReady(1);
        // If the peer pressed first, both flags and the wait are cleared before the change of
        // mode, so they do not count for the next battle. Otherwise the banner goes up and waiting
        // stays 1, which makes Idle skip scrolling and hovering.
        if (scr_GetPeerReady()) {
          g.view.waiting = 0;
          scr_SetLocalReady(0);
          scr_SetPeerReady(0);
          scrc_HideBanner();
          scr_SetMode(kModeBattleGroupEdit);
        } else {
          scrc_ShowBanner(kWaitingText, scr_BackBuffer());
        }
        return;
      }
      // A turn that cannot be committed leaves the screen in the battles phase. The check for the
      // end follows the commit, because it is the commit that closes the day, and the next turn is
      // prepared only when the operation goes on.
      if (!record || !strat_CommitTurn(record)) return;
      if (strat_OperationOver()) {
        sim_GoToDebrief();
        return;
      }
      strat_PrepareTurn();
      g.view.phase = kPhaseOrders;
      RefreshPanel();
      Draw();
      return;
    default:
      return;
  }
}

void StrategicScreen::CancelMove() {
  const StrategicMapNode* n = strat_FindGroupNode(Nodes(), g.view.selectedGroup);
  // Acts only for a group of the local side that has an order; a target of 255 means that it has
  // none.
  if (!n || n->group[Local()] != g.view.selectedGroup || n->moveTarget[Local()] == 255) return;
  strat_CancelMove(g.view.selectedGroup);
  RefreshButtons();
}

void StrategicScreen::Withdraw() {
  const int32_t group = g.view.selectedGroup;
  const BattleGroup* bg = strat_Group(group);
  if (!bg || bg->side != Local()) return;
  // The group's support actions are taken back before it is removed, so that the order lists do
  // not keep naming it. The third action exists for side 0 alone.
  strat_CancelGroupAction1(group);
  strat_CancelGroupAction2(group);
  if (Local() == 0) strat_CancelGroupAction3(group);
  if (strat_RemoveBattleGroup(group, 1, game_Current())) SelectSector(-1);
}

void StrategicScreen::Click(const InputEvent& event) {
  if (event.modifiers & 0x800) return;
  int32_t x = 0, y = 0;
  scr_MenuPoint(event, &x, &y);
  // The action buttons are tested before the general hit test because pressing one starts a drag
  // at once. Nothing is ordered yet; ButtonUp decides that from where the token is dropped.
  for (int32_t k = 0; k < 3; ++k) {
    const Gadget* b = G(kAction1 + k);
    if (b && gdg_IsEnabled(b) && !gdg_IsHidden(b) && Inside(b->rect, x, y)) {
      const SideOrders& orders = g_opManager.side[Local()];
      const int32_t kinds[3] = {kOrderAirSupport, kOrderBarrage, kOrderHeavyBarrage};
      if (orders.remaining[kinds[k]] < 1) return;
      g.view.dragToken = k + 1;
      snd_Play(74, false);
      scr_Present();
      return;
    }
  }
  DrawingPort* saved = qd_CurrentPort();
  if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
  const int32_t hit = gdg_HitTest(gadgets, x, y, int16_t(event.modifiers));
  if (saved) qd_SetPort(saved);
  if (hit >= 0) {
    // The map bars and the navigator get their command here, to redraw after moving. Any other
    // gadget that was hit ends the click with nothing more done.
    if (hit >= kMapBarV && hit <= kNavigator) Command(hit, event.modifiers);
    return;
  }
  if (const Gadget* p = G(kSectorPicture); g.view.selectedSector >= 0 && p && Inside(p->rect, x, y)) {
    scr_SetMode(kModeMap);
    return;
  }
  // In a network game the soldier screen opens only for the local side's teams. The cell number is
  // left in the view before the mode changes.
  if (const BattleGroup* group = strat_Group(g.view.selectedGroup); group && (!Network() || group->side == Local())) {
    for (int32_t k = 0; k < group->roster.teamCount && k < kRosterTeams; ++k)
      if (Inside(CellRect(k), x, y)) {
        g.view.teamCell = int16_t(k);
        scr_SetMode(kModeSoldier);
        return;
      }
  }
  if (!Inside(kMapView, x, y)) return;
  // A support marker of the own side takes its action back while orders are open.
  if (OrdersOpen())
    for (const StrategicMapNode* n = Nodes(); n; n = n->next.get()) {
      SupportMarker markers[3];
      for (int32_t k = 0, count = sts_SupportMarkers(n->mapIndex, markers); k < count; ++k) {
        if (!Inside(markers[k].rect, x, y)) continue;
        const int32_t group = n->group[Local()];
        snd_Play(kSoundDrag, false);
        if (markers[k].kind == 1)
          strat_CancelGroupAction1(group);
        else if (markers[k].kind == 2)
          strat_CancelGroupAction2(group);
        else
          strat_CancelGroupAction3(group);
        Draw();
        return;
      }
    }
  const int32_t sector = sts_SectorAt(x, y);
  if (sector < 0) return;
  int32_t g1 = -1, g0 = -1;
  GroupsInSector(sector, &g1, &g0);
  int32_t ax = 0, ay = 0;
  sts_SectorAnchor(sector, &ax, &ay);
  // A group icon: side 1 stands left of the anchor, side 0 right of it.
  const int32_t group = x < ax ? g1 : g0;
  snd_Play(kSoundDrag, false);
  if (group >= 0) {
    SelectGroup(group);
    const BattleGroup* bg = strat_Group(group);
    if (bg && bg->side == Local() && OrdersOpen()) {
      g.view.dragGroup = group;
      // Cleared before the first DragGroupTo, which compares against it to decide whether the
      // target changed. The drag is started only for an own group while orders are open; other
      // groups are merely selected.
      g.view.dragTarget = -1;
      DragGroupTo(x, y);
    }
  } else {
    SelectSector(sector);
  }
  Draw();
}

void StrategicScreen::ButtonUp(const InputEvent& event) {
  int32_t x = 0, y = 0;
  scr_MenuPoint(event, &x, &y);
  const int32_t sector = Inside(kMapView, x, y) ? sts_SectorAt(x, y) : -1;
  StrategicMapNode* node = sector >= 0 ? NodeOf(sector) : nullptr;
  if (g.view.dragGroup >= 0) {
    const int32_t group = g.view.dragGroup;
    // The drag is ended before anything is redrawn, so that the arrows show the real orders again
    // and not the pointer's target.
    g.view.dragGroup = -1;
    g.view.dragTarget = -1;
    StrategicMapNode* from = strat_FindGroupNode(Nodes(), group);
    // A drop outside the map, on no sector or back on the group's own sector changes nothing, and
    // a standing order stays.
    if (from && node && node != from) {
      // The old order goes before the new one is tried. For side 0 a successful move also takes
      // back the group's third action.
      if (strat_BattleGroupHasMove(Nodes(), group)) strat_CancelMove(group);
      // Another own group moving into the same sector gives way.
      for (StrategicMapNode* n = Nodes(); n; n = n->next.get())
        if (n != from && n->moveTarget[Local()] == sector && n->group[Local()] >= 0)
          strat_CancelMove(n->group[Local()]);
      if (strat_OrderMove(group, sector) && Local() == 0) strat_CancelGroupAction3(from->group[0]);
    }
    RefreshButtons();
    Draw();
    return;
  }
  if (g.view.dragToken > 0) {
    const int32_t kind = g.view.dragToken;
    g.view.dragToken = -1;
    const int32_t group = node ? node->group[Local()] : -1;
    // A token counts only when dropped on a sector with an own group; elsewhere the orders stay as
    // they were. The third kind also needs a sector that game_IsHeavySupportMap accepts.
    if (group >= 0) {
      if (kind == 1)
        strat_OrderAirSupport(group);
      else if (kind == 2)
        strat_OrderBarrage(group);
      else if (game_IsHeavySupportMap(sector))
        strat_OrderHeavyBarrage(group, sector);
    }
    snd_Play(75, false);
    Draw();
  }
}

void StrategicScreen::DragGroupTo(int32_t x, int32_t y) {
  const StrategicMapNode* from = strat_FindGroupNode(Nodes(), g.view.dragGroup);
  if (!from) return;
  const uint8_t side = Local();
  int32_t target = -1;
  if (Inside(kMapView, x, y)) {
    const int32_t sector = sts_SectorAt(x, y);
    int32_t maps[kNodeNeighbours];
    for (int32_t j = 0, count = strat_HeldNeighbourMaps(*from, side, maps); j < count; ++j)
      if (maps[j] == sector) target = sector;
  }
  // When the pointer is over no sector the group may enter, its standing order is shown again: a
  // group ordered to sector 12 gets its arrow to 12 back as soon as the pointer strays.
  if (target < 0 && from->moveTarget[side] != 255) target = from->moveTarget[side];
  // Idle calls this on each tick of a drag, so the costly full redraw is kept for a real change of
  // target.
  if (target == g.view.dragTarget) return;
  g.view.dragTarget = target;
  Draw();
}

void StrategicScreen::Idle() {
  // While this side waits for the peer or the chat is open, the map takes no scrolling, hovering
  // or dragging; the chat still has to be served.
  if (scr_GetLocalReady() || g.view.waiting || chat_IsOpen()) {
    chat_BarTick();
    scr_Present();
    return;
  }
  int32_t x = 0, y = 0;
  scrc_CursorPos(&x, &y);
  const Rect& menu = scr_MenuRect();
  x -= menu.left;
  y -= menu.top;
  // The pointer at the layout's edges scrolls the view; while a group is dragged, so does the
  // pointer past the view's own edges.
  const int32_t speed = sts_ScrollSpeed();
  int32_t left = g.view.viewLeft, top = g.view.viewTop;
  bool moved = sts_EdgeScroll(x, y, menu.right - menu.left, menu.bottom - menu.top, speed, &left, &top);
  // Shifted by one pixel so that the same edge test applies to the view: 0 is the column just left
  // of it, and kViewWidth + 1 the first one past its right side. The second try is made only if
  // the layout's edge gave no movement, so a tick does not scroll twice.
  if (!moved && g.view.dragGroup >= 0)
    moved = sts_EdgeScroll(x - (kMapView.left - 1), y - (kMapView.top - 1), kViewWidth + 2, kViewHeight + 2, speed,
                           &left, &top);
  if (moved) ScrollTo(left, top);
  scr_UpdateHover(gadgets);
  // Done after scrolling, because a pointer that stands still can come to lie over another sector
  // when the map moves under it.
  if (g.view.dragGroup >= 0) DragGroupTo(x, y);
  const int32_t hovered = Inside(kMapView, x, y) ? sts_SectorAt(x, y) : -1;
  // Redrawn only when the hovered sector changes, as Draw rebuilds the whole working map.
  if (hovered != g.view.hoveredSector) {
    g.view.hoveredSector = hovered;
    Draw();
  }
  chat_BarTick();
  scr_Present();
}

// Passes the press to the live screen object, since a static callback has none of its own.
void StrategicScreen::GadgetCallback(int32_t releasedInside) { scr_PressedCommand(g.instance, releasedInside); }
