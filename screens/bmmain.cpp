// The scenario editor.
#include "gen/ids.h"
#include "screens/bmmain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include <memory>
#include "data/op.h"
#include "data/report.h"
#include "platform/sheet/sheet.h"
#include "data/strat.h"
#include "screens/chat.h"
#include "screens/screens.h"
#include "shell/dd.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/res.h"
#include "shell/snd.h"
#include "shell/ui_text.h"

namespace {

constexpr int32_t kArrivalLimit = 6;
// The preview reads the force pool table at this one level, whichever group or day is shown.
constexpr int32_t kPreviewPanel = 706, kPreviewLevel = 3, kPreviewColour = 40;
constexpr int32_t kDayBoxWidth = 22, kDayBoxY = 439, kIconW = 33, kIconH = 29;
// The bitmap icon each palette slot shows.
constexpr int32_t kPaletteIcon[kEditorIcons] = {53, 52, 51, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28,
                                                27, 50, 49, 48, 47, 46, 45, 44, 43, 6,  7,  8,  9,  10, 11, 12, 13, 14,
                                                15, 16, 17, 18, 19, 20, 24, 25, 26, 0,  1,  2,  5,  3,  4,  21, 22, 23};
// The folders the four Load buttons start in: shipped battles, operations, campaigns, the user's battles.
constexpr int32_t kLoadFolders[4] = {kFolderDataBattles, kFolderOps, kFolderCampaign, kFolderBattles};

// The palette's positions of the 54 group icons.
constexpr int32_t kPaletteX[kEditorIcons] = {7,   43,  79,  7,   43,  79,  7,   43,  79,  7,   43,  79,  7,   43,
                                             79,  7,   43,  79,  7,   43,  79,  7,   43,  79,  7,   43,  79,  689,
                                             725, 762, 689, 725, 762, 689, 725, 762, 689, 725, 762, 689, 725, 762,
                                             689, 689, 725, 762, 689, 725, 762, 689, 725, 689, 725, 762};
// Paired with kPaletteX by icon number. Icons 0 to 26 stand in three columns at the left and 27 to
// 53 in three at the right, the same split bm_IconSide makes.
constexpr int32_t kPaletteY[kEditorIcons] = {324, 324, 324, 381, 381, 381, 100, 100, 100, 133, 133, 133, 166, 166,
                                             166, 199, 199, 199, 233, 233, 233, 415, 415, 415, 266, 266, 266, 100,
                                             100, 100, 133, 133, 133, 166, 166, 166, 199, 199, 199, 233, 233, 233,
                                             266, 320, 320, 320, 353, 353, 353, 386, 386, 435, 435, 435};
// Top left corners of the 30 x 17 markers by map number. The gadgets, the hit tests and the places
// of dropped icons all start from these.
constexpr int32_t kMarker[kMapSlots][2] = {
    {188, 48},  {339, 53},  {562, 55},  {503, 106}, {390, 103}, {304, 89},  {193, 98},  {414, 154}, {490, 164},
    {324, 170}, {438, 198}, {493, 202}, {169, 206}, {300, 226}, {136, 223}, {201, 226}, {227, 256}, {364, 253},
    {430, 268}, {502, 257}, {168, 257}, {350, 280}, {282, 279}, {596, 295}, {414, 305}, {530, 292}, {197, 318},
    {333, 312}, {496, 333}, {231, 356}, {544, 341}, {383, 328}, {451, 332}, {310, 338}, {633, 351}, {308, 380},
    {166, 398}, {447, 373}, {493, 364}, {384, 396}, {587, 400}, {245, 407}, {448, 402}, {496, 403},
};
// The boxes stand 22 or 23 pixels apart in turn, so a day can't be found by dividing; bm_DayAt
// searches for the nearest box instead.
constexpr int32_t kDayX[kEditorDays] = {120, 142, 165, 187, 210, 232, 255, 277, 300, 322, 345, 367, 390,
                                        412, 435, 457, 480, 502, 525, 547, 570, 592, 615, 637, 660};

// The built rows: the 15 toggles, the folder and preview buttons, the 44 markers, the handles and
// the four buttons.
struct Rows {
  // The constructor fills exactly 70 rows: 15 toggles, 4 folder buttons, the preview button, 44
  // markers and 6 more. Nothing checks the bound, so a further row needs a larger array.
  GadgetRow rows[70];
  int32_t count = 0;
  Rows() {
    // Gadgets 0 to 14 form five groups of three in this order. Command and CheckGroup find the
    // group by dividing the number by three, so the order must not change.
    const int32_t sets[15] = {656, 708, 613, 614, 615, 619, 616, 617, 618, 650, 651, 655, 652, 653, 654};
    const int32_t xy[15][2] = {{369, 483}, {367, 501}, {369, 519}, {478, 484}, {480, 501},
                               {479, 519}, {677, 483}, {678, 501}, {678, 519}, {175, 483},
                               {174, 501}, {176, 519}, {7, 484},   {6, 502},   {7, 519}};
    for (int i = 0; i < 15; ++i)
      rows[count++] = GadgetRow{i, sets[i], kGadgetHeldHoverToggle, xy[i][0], xy[i][1], 0, 0};
    // Gadgets 15 to 18 are in the order of kLoadFolders, which Command indexes with gadget - 15.
    const int32_t folderSets[4] = {621, 705, 623, 716};
    const int32_t folderXY[4][2] = {{340, 539}, {340, 557}, {468, 539}, {467, 557}};
    for (int i = 0; i < 4; ++i)
      rows[count++] = GadgetRow{15 + i, folderSets[i], kGadgetHeldHoverButton, folderXY[i][0], folderXY[i][1], 0, 0};
    rows[count++] = GadgetRow{19, 622, kGadgetHeldHoverButton, 211, 558, 0, 0};
    // Map m has gadget 45 + m, and Draw relies on that offset.
    for (int m = 0; m < kMapSlots; ++m)
      rows[count++] = GadgetRow{45 + m, 659, kGadgetPicture, kMarker[m][0], kMarker[m][1], 30, 17};
    // The two timeline handles must be neighbours: Draw and Click reach them as 145 + h, with h 0
    // for the first day and 1 for the last.
    rows[count++] = GadgetRow{145, 657, kGadgetPicture, 119, 435, 0, 0};
    rows[count++] = GadgetRow{146, 713, kGadgetPicture, 676, 435, 0, 0};
    // Gadget 147 brings up the four folder buttons, 148 saves and leaves, 149 asks and leaves, and
    // 150 saves and stays.
    rows[count++] = GadgetRow{147, 658, kGadgetHeldHoverButton, 106, 543, 0, 0};
    rows[count++] = GadgetRow{148, 704, kGadgetHeldHoverButton, 698, 544, 0, 0};
    rows[count++] = GadgetRow{149, 707, kGadgetHeldHoverButton, 599, 544, 0, 0};
    rows[count++] = GadgetRow{150, 714, kGadgetHeldHoverButton, 6, 543, 0, 0};
  }
};
const Rows kRows;

// State shared by the bm_ functions and the screen. It outlives a screen object, so Enter has to
// put it back to its start values.
struct Module {
  BMMainScreen* instance = nullptr;
  EditorModel model;
  // At most one of the two drags is begun by a click. Click sets the number, Idle follows it and
  // ButtonUp sets it back to -1.
  int32_t dragIcon = -1;    // the group icon being dragged
  int32_t dragHandle = -1;  // the timeline handle being dragged
  int32_t hoverMap = -1;    // the map marker under the cursor or the dragged icon
  bool preview = false;     // the force-pool preview is shown
  Surface strip;            // the group icons in palette order, 33 x 29 each
} g;

GadgetRowBuilder& Builder() { return scr_RowBuilder(3); }
// Gives null while no screen exists, so callers test the result before using it.
Gadget* G(int32_t i) { return g.instance ? gdg_Get(g.instance->gadgets, i) : nullptr; }
// The right and bottom edges are outside, so rectangles that touch never both claim a point.
bool Inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t w, int32_t h) {
  return x >= left && x < left + w && y >= top && y < top + h;
}

// The marker image of a map's (kind, state); -1 restores the background.
int32_t MarkerImage(uint8_t kind, uint8_t state) {
  // Rows are kinds 0 to 4 and columns are states 0 to 2: kind 3 in state 1 shows image 6. Kind 2
  // has no images. A kind above 4, such as the 255 of a plain map, shows state + 1, so states 0 to
  // 2 give images 1 to 3.
  const int32_t table[5][3] = {{13, 15, 14}, {12, 10, 11}, {-1, -1, -1}, {4, 6, 5}, {9, 7, 8}};
  if (kind <= 4) return state <= 2 ? table[kind][state] : -1;
  return state == 255 ? -1 : state + 1;
}

// Checks one toggle of a group of three and clears the other two; first must be the group's lowest
// gadget number.
void CheckGroup(int32_t first, int32_t chosen) {
  for (int32_t i = first; i < first + 3; ++i)
    if (Gadget* t = G(i)) gdg_SetChecked(t, i == chosen);
}

// A placed icon's rectangle: beside its map marker's centre, right of it for side 0 and left for side 1.
Rect PlacedRect(int32_t icon, int32_t map) {
  // Both sides' icons meet at the marker's centre without overlapping. Map 0 at (188, 48) has its
  // centre at (203, 56): side 0 covers x 203 to 236, side 1 x 170 to 203, and both y 51 to 80.
  const int32_t cx = kMarker[map][0] + 15, cy = kMarker[map][1] + 8;
  const int32_t left = bm_IconSide(icon) == 0 ? cx : cx - kIconW;
  return Rect{left, cy - 5, left + kIconW, cy + 24};
}
// Strict comparisons: rectangles that only share an edge do not overlap.
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// The size must stay equal to the 30 x 17 given to the marker gadgets in Rows.
Rect MarkerRect(int32_t map) {
  return Rect{kMarker[map][0], kMarker[map][1], kMarker[map][0] + 30, kMarker[map][1] + 17};
}
// The dragged icon follows the cursor, kept inside the picture.
Rect DraggedRect(int32_t x, int32_t y) {
  // The icon is centred on the cursor before it is clamped: a cursor at x 5 would give left -11,
  // which becomes 0.
  const int32_t left = std::clamp(x - kIconW / 2, 0, kMenuWidth - kIconW);
  const int32_t top = std::clamp(y - kIconH / 2, 0, kMenuHeight - kIconH);
  return Rect{left, top, left + kIconW, top + kIconH};
}
// Turns the cursor's position into the menu picture's coordinates, in which all the position
// tables here are given.
void CursorPoint(int32_t* x, int32_t* y) {
  InputPoint p{0, 0};
  in_GetCursorPos(&p);
  const Rect& menu = scr_MenuRect();
  *x = p.x - menu.left;
  *y = p.y - menu.top;
}
// The earliest and latest days with arrivals (-1 when none).
void ArrivalDays(int32_t* earliest, int32_t* latest) {
  *earliest = *latest = -1;
  for (int32_t d = 0; d < kEditorDays; ++d)
    if (g.model.arrivals[d][0] + g.model.arrivals[d][1] > 0) {
      // Days are scanned upwards, so the first hit fixes the earliest day while each later hit
      // moves the latest one on.
      if (*earliest < 0) *earliest = d;
      *latest = d;
    }
}
void DrawPreviewText(const char* text, int32_t x, int32_t y) {
  // Without a successful begin there is nothing to end, so the text is simply left out.
  if (!qd_BeginDraw()) return;
  qd_SetFont(1, 10, 0);
  ui_DrawText(text, x, y, kPreviewColour);
  qd_EndDraw();
}

// Puts an icon in its cell and day list and counts it for its side.
void Place(int32_t icon, int32_t map, int32_t day) {
  // Checks nothing itself. The caller must have made sure that the icon is not placed, that its
  // side's place in the cell is empty and that all numbers are in range; otherwise the counts no
  // longer match the grid. bm_Lift undoes these steps.
  EditorModel& m = g.model;
  const int32_t side = bm_IconSide(icon);
  EditorCell& c = m.grid[map][day];
  c.icon[side] = icon;
  c.used = 1;
  ++c.icons;
  m.placedDay[icon] = day;
  m.placedMap[icon] = map;
  ++m.arrivals[day][side];
  ++m.count[side];
}

// Reads "uniticons.bmp" of the graphics folder into a surface of its own, its icons laid out in
// palette order; a missing bitmap or a surface that cannot be drawn into is fatal.
bool LoadIconStrip() {
  DirectoryRef* ref = file_GameFolder(kFolderGraphics);
  std::string path = ref ? file_FolderPath(*ref) : "";
  pf::Bitmap icons;
  // Only the height is tested here. A bitmap that is too narrow is accepted, and the slots it
  // lacks are filled with white below.
  if (!pf::bmp_Load(path + "uniticons.bmp", &icons) || icons.height < kIconH) {
    dlg_FatalError(res_GetString(kTextUnitIconsMissing));
    return false;
  }
  Surface& strip = g.strip;
  if (!dd_CreateSurface(&strip, kIconW * kEditorIcons, kIconH) || !dd_Lock(&strip)) {
    dlg_FatalError(res_GetString(kTextUnitIconsNoSurface));
    return false;
  }
  // A partial icon at the right end of the bitmap is not counted.
  const int32_t count = icons.width / kIconW;
  const bool is555 = dd_Is555();
  for (int32_t y = 0; y < kIconH; ++y) {
    // The pitch is in bytes and can be larger than the row's pixels, so the row's address is
    // worked out in bytes before it is used as 16-bit pixels.
    auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(strip.pixels) + size_t(y) * size_t(strip.pitch));
    for (int32_t slot = 0; slot < kEditorIcons; ++slot)
      for (int32_t x = 0; x < kIconW; ++x) {
        // A slot whose icon the bitmap lacks stays white, that is, empty.
        const uint16_t p = kPaletteIcon[slot] < count
                               ? icons.pixels[size_t(y) * size_t(icons.width) + size_t(kPaletteIcon[slot] * kIconW + x)]
                               : uint16_t(0xFFFF);
        // For 5-5-5 surfaces red and green move down one bit, green loses its lowest bit and blue
        // stays. White 0xFFFF becomes 0x7FFF, which is still white and so still left out by the
        // colour key.
        row[slot * kIconW + x] = is555 ? uint16_t(((p >> 1) & 0x7FE0) | (p & 0x1F)) : p;
      }
  }
  // The strip must be unlocked before DrawIcon can blit from it.
  dd_Unlock(&strip);
  return true;
}
void FreeIconStrip() {
  if (g.strip.surface) dd_ReleaseSurface(&g.strip);
  // Clearing the whole record makes a second call harmless and lets DrawIcon see that there is no
  // strip.
  g.strip = Surface{};
}

// Draws a group's icon with its white left out (the surfaces' colour key).
void DrawIcon(DrawingPort* port, int32_t icon, int32_t left, int32_t top) {
  // Without a strip, or with an icon number out of range, nothing is drawn.
  if (!port || icon < 0 || icon >= kEditorIcons || !g.strip.surface) return;
  // The strip was laid out in palette order, so the icon number is used directly and not passed
  // through kPaletteIcon again.
  const Rect from{icon * kIconW, 0, (icon + 1) * kIconW, kIconH};
  const Rect to{left, top, left + kIconW, top + kIconH};
  dd_Blit(&port->surface, &to, &g.strip, &from, kBlitFastSrcKey);
}
}  // namespace

EditorModel& bm_Model() { return g.model; }
BMMainScreen* bm_Instance() { return g.instance; }
// Icons 0 to 26 belong to side 1 and 27 to 53 to side 0. bm_LoadDefinition spells out the same
// ranges, so the two must change together.
int32_t bm_IconSide(int32_t icon) { return icon <= 26 ? 1 : 0; }

void bm_ResetEditor() {
  EditorModel& m = g.model;
  // The old entry lists are released before the defaults are written over the definition.
  op_FreeEntryLists(m.def);
  op_SetDefaults(m.def);
  for (int32_t i = 0; i < kEditorIcons; ++i) m.placedDay[i] = m.placedMap[i] = -1;
  for (auto& row : m.grid)
    for (EditorCell& c : row) c = EditorCell{};
  for (auto& d : m.arrivals) d[0] = d[1] = 0;
  m.count[0] = m.count[1] = 0;
  m.firstDay = m.selectedDay = 0;
  // The span is the last day minus the first, not a number of days: 24 from day 0 covers all 25
  // days.
  m.span = 24;
  m.cycleCounter = 0;
  // No marker has been clicked yet, so the next click starts from that map's stored state.
  m.lastMap = -1;
  m.handleX[0] = kFirstHandleHome;
  m.handleX[1] = kLastHandleHome;
  m.touchedIcon = -1;
  // 255 in mapState means that the map is not in use; in mapValue it means a plain map without a
  // kind.
  for (int32_t s = 0; s < kMapSlots; ++s) m.def.mapState[s] = m.def.mapValue[s] = 255;
}

// Places an icon on a map for the selected day. Returns 0 when placed, -1 for a refusal without a
// message, and otherwise the number of the text that ButtonUp shows as a warning. The model is
// unchanged after any refusal.
int32_t bm_Drop(int32_t icon, int32_t map) {
  EditorModel& m = g.model;
  if (icon < 0 || icon >= kEditorIcons || map < 0 || map >= kMapSlots || m.def.mapState[map] == 255) return -1;
  // A placed icon has to be lifted with bm_Lift before it can be dropped again.
  if (m.placedMap[icon] != -1) return -1;
  const int32_t side = bm_IconSide(icon), day = m.selectedDay;
  EditorCell& c = m.grid[map][day];
  // A cell holds one group of each side. The full cell is tested first, so a cell with both sides
  // gives its own message and not the one about a second group of the same side.
  if (c.icons >= 2) return kTextCellFull;
  if (c.icon[side] != -1) return kTextSecondSameSide;
  // Arrivals after the first day: at most six of a side on one day.
  if (day != m.firstDay && m.arrivals[day][side] > kArrivalLimit) return side == 1 ? kTextSide1Limit : kTextSide0Limit;
  if (m.count[side] >= kMaxEntriesPerSide) return -1;
  Place(icon, map, day);
  // On the first day the newly dropped group's side becomes the map's state; a drop on a later day
  // leaves the state alone.
  if (day == m.firstDay) m.def.mapState[map] = uint8_t(side);
  m.touchedIcon = icon;
  return 0;
}

// Takes a placed icon off its map and day and undoes the counts made by Place. An icon that is not
// placed is ignored.
void bm_Lift(int32_t icon) {
  EditorModel& m = g.model;
  if (icon < 0 || icon >= kEditorIcons || m.placedMap[icon] == -1) return;
  const int32_t side = bm_IconSide(icon), map = m.placedMap[icon], day = m.placedDay[icon];
  EditorCell& c = m.grid[map][day];
  c.icon[side] = -1;
  // An emptied cell goes back to its default, which also clears its used mark.
  if (--c.icons <= 0) c = EditorCell{};
  if (m.arrivals[day][side] > 0) --m.arrivals[day][side];
  if (m.count[side] > 0) --m.count[side];
  // If the other side's group is still in the cell, the map's state becomes that side.
  if (c.icon[1 - side] != -1) m.def.mapState[map] = uint8_t(1 - side);
  m.placedMap[icon] = m.placedDay[icon] = -1;
}

// Moves a map one step through its settings at each click, but only while the first day is
// selected, as the settings describe the start.
void bm_CycleMapState(int32_t map) {
  EditorModel& m = g.model;
  if (map < 0 || map >= kMapSlots || m.selectedDay != m.firstDay) return;
  // Counter values: 0 not in use; 1..3 plain states 0..2; then kinds 0, 1, 4 and 3 with states 0..2.
  constexpr int32_t kindOfRow[5] = {255, 0, 1, 4, 3};
  // Repeated clicks on one marker just advance the counter; a click on another marker works the
  // counter out afresh from what is stored.
  if (map == m.lastMap) {
    ++m.cycleCounter;
    if (m.cycleCounter > 15) {
      bool placed = false;
      // A map with a group on it inside the day range wraps to 1, not 0, so cycling past the end
      // does not take it out of use.
      for (int32_t d = m.firstDay; d < m.firstDay + m.span && d < kEditorDays; ++d) placed |= m.grid[map][d].icons > 0;
      m.cycleCounter = placed ? 1 : 0;
    }
  } else {
    const uint8_t kind = m.def.mapValue[map], state = m.def.mapState[map];
    int32_t row = 0;
    // A stored kind that is not in the list leaves row 0, so it is treated as a plain map.
    for (int32_t r = 0; r < 5; ++r)
      if (kindOfRow[r] == kind) row = r;
    const int32_t signedState = state == 255 ? -1 : state;
    // The present setting's counter is row * 3 + state + 1, and the click adds one more. A map not
    // in use has row 0 and state -1, which gives 1, the first plain state; kind 1 in state 2 gives
    // 6 + 2 + 2 = 10, which is kind 4 in state 0.
    m.cycleCounter = row * 3 + signedState + 2;
    if (m.cycleCounter > 15) {
      m.def.mapValue[map] = 255;
      m.cycleCounter = 0;
      m.lastMap = map;
      return;
    }
  }
  m.lastMap = map;
  if (m.cycleCounter == 0) {
    m.def.mapState[map] = m.def.mapValue[map] = 255;
    return;
  }
  // The reverse of the formula above: counter 8 gives row 7 / 3 = 2, which is kind 1, and state 7
  // % 3 = 1.
  const int32_t row = (m.cycleCounter - 1) / 3;
  m.def.mapState[map] = uint8_t((m.cycleCounter - 1) % 3);
  m.def.mapValue[map] = uint8_t(kindOfRow[row]);
}

// Works out the game kind from the maps in use and the groups placed on all days. It also writes
// mapCount, and sets days to 1 for a single map.
int32_t bm_DeriveGameKind() {
  EditorModel& m = g.model;
  int32_t maps = 0;
  for (int32_t s = 0; s < kMapSlots; ++s) maps += m.def.mapState[s] != 255;
  // With no map in use the definition keeps its kind, mapCount and days.
  if (maps == 0) return m.def.gameKind;
  m.def.mapCount = uint8_t(maps);
  if (maps == 1) {
    m.def.days = 1;
    // One map takes at most one group a side. With more the result is 0, which
    // bm_PrepareDefinition reports as failure.
    return m.count[0] <= 1 && m.count[1] <= 1 ? 1 : 0;
  }
  // Several maps make kind 3 as soon as either side has two or more groups, otherwise kind 2.
  return m.count[0] > 1 || m.count[1] > 1 ? 3 : 2;
}

// Carries the editor's grid over into the definition before saving. On false the entry lists have
// not been touched, though the days and the kind have already been set.
bool bm_PrepareDefinition() {
  EditorModel& m = g.model;
  int32_t days = std::clamp(m.span + 1, 1, kEditorDays);
  // The range is cut at the end of the timeline: first day 20 with span 10 would be 11 days and
  // becomes 5.
  if (m.firstDay + days > kEditorDays) days = kEditorDays - m.firstDay;
  m.def.days = uint8_t(days);
  m.def.startDay = m.firstDay;
  // Must come after days is set, because for a single map this call replaces the value with 1.
  m.def.gameKind = bm_DeriveGameKind();
  if (m.def.gameKind == 0) return false;
  for (auto& list : m.def.entries) list.clear();
  for (int32_t icon = 0; icon < kEditorIcons; ++icon) {
    // Icons that are not placed, or that have no group type, make no entry.
    if (m.placedMap[icon] < 0 || m.placedDay[icon] < 0 || !bg_Type(icon)) continue;
    m.def.entries[bm_IconSide(icon)].push_back(
        BattleGroupEntry{icon, uint8_t(m.placedMap[icon]), m.placedDay[icon], 255});
  }
  return true;
}

// Gives the day whose box centre is nearest, so any x yields a valid day. Box centres start at 131
// and 153, so x 150 is day 1; on a tie the earlier day stays.
int32_t bm_DayAt(int32_t x) {
  int32_t best = 0;
  for (int32_t d = 1; d < kEditorDays; ++d)
    if (std::abs(kDayX[d] + kDayBoxWidth / 2 - x) < std::abs(kDayX[best] + kDayBoxWidth / 2 - x)) best = d;
  return best;
}

// A handle on day d: the first-day handle just left of its box, the last-day handle near its right end.
static int32_t FirstHandleX(int32_t day) { return kDayX[day] - 1; }
static int32_t LastHandleX(int32_t day) { return kDayX[day] + 16; }

// Moves a handle as far towards x as the limits allow and returns where it ended. The days
// themselves change only in bm_ReleaseHandle.
int32_t bm_MoveHandle(int32_t handle, int32_t x) {
  EditorModel& m = g.model;
  int32_t earliest = -1, latest = -1;
  ArrivalDays(&earliest, &latest);
  x = std::clamp(x, kHandleLeft, kHandleRight);
  if (handle == 0) {
    x = std::min(x, m.handleX[1] - 6);
    // The first day can't be dragged past the earliest arrival, so no placed group falls out of
    // the range; the last handle is held by the latest arrival in the same way.
    if (earliest >= 0) x = std::min(x, FirstHandleX(earliest));
  } else {
    x = std::max(x, m.handleX[0] + 21);
    if (latest >= 0) x = std::max(x, LastHandleX(latest));
    // The two limits above can push the handle to the right again, so the right end is applied
    // once more.
    x = std::min(x, kHandleRight);
  }
  m.handleX[handle == 0 ? 0 : 1] = x;
  return x;
}

void bm_ReleaseHandle(int32_t handle) {
  EditorModel& m = g.model;
  if (handle == 0) {
    // The old last day is worked out before firstDay changes, so that moving the start leaves the
    // end where it was. Half a box width is added because bm_DayAt compares box centres: a handle
    // at 186 looks up 197, close to day 3's centre at 198.
    const int32_t lastDay = m.firstDay + m.span, day = bm_DayAt(m.handleX[0] + kDayBoxWidth / 2);
    m.firstDay = m.selectedDay = day;
    m.span = lastDay - day < 1 ? 0 : lastDay - day;
  } else {
    // Takes off the 16 pixels by which the last handle stands right of its box's left edge, then
    // aims at the centre.
    const int32_t day = bm_DayAt(m.handleX[1] - 16 + kDayBoxWidth / 2);
    m.span = std::max(0, day - m.firstDay);
  }
  // Both handles snap to the days just chosen, wherever the drag had left them.
  m.handleX[0] = FirstHandleX(m.firstDay);
  m.handleX[1] = LastHandleX(std::min(kEditorDays - 1, m.firstDay + m.span));
}

void bm_LoadDefinition(const OperationDef& def) {
  EditorModel& m = g.model;
  // The reset wipes the model's definition before def is copied, so def must not be the model's
  // own.
  bm_ResetEditor();
  m.def = def;
  // The start day is limited first because the number of days allowed depends on it: a start on
  // day 22 leaves room for 3 days.
  m.def.startDay = std::clamp(m.def.startDay, 0, kEditorDays - 1);
  const int32_t days = std::clamp(int32_t(m.def.days), 1, kEditorDays - m.def.startDay);
  m.def.days = uint8_t(days);
  m.firstDay = m.selectedDay = m.def.startDay;
  m.span = days - 1;
  for (int32_t side = 0; side < 2; ++side) {
    // Side 1 owns icons 0..26, side 0 icons 27..53.
    const int32_t low = side == 1 ? 0 : 27, high = side == 1 ? 26 : 53;
    for (const BattleGroupEntry& e : m.def.entries[side]) {
      // Entries with a group of the wrong side, or with a map or day out of range, are dropped
      // without a message.
      if (e.typeRow < low || e.typeRow > high || e.mapSlot >= kMapSlots || e.day < 0 || e.day >= kEditorDays) continue;
      EditorCell& c = m.grid[e.mapSlot][e.day];
      // If an icon is listed twice, or two groups of a side claim one cell, the first entry wins.
      if (m.placedMap[e.typeRow] != -1 || c.icon[side] != -1 || c.icons >= 2) continue;
      Place(e.typeRow, e.mapSlot, e.day);
    }
  }
  m.count[0] = std::min(m.count[0], kMaxEntriesPerSide);
  m.count[1] = std::min(m.count[1], kMaxEntriesPerSide);
  m.handleX[0] = FirstHandleX(m.firstDay);
  // No limit is needed here, since the clamped days keep the last day on the timeline.
  m.handleX[1] = LastHandleX(m.firstDay + m.span);
}

// Fills both arrays with the pool of the icon's group on the given day. When it returns false they
// are left as they were, so the caller must not read them.
bool bm_PoolPreview(int32_t icon, int32_t day, int16_t (&teamType)[kPoolSlots], int32_t (&count)[kPoolSlots]) {
  const BattleGroupType* type = bg_Type(icon);
  if (!type || type->poolType < 0 || type->poolType >= int32_t(g_forcePoolTypes.size()) || day < 0 || day >= kPoolDays)
    return false;
  const ForcePoolType& pool = g_forcePoolTypes[size_t(type->poolType)];
  for (int32_t slot = 0; slot < kPoolSlots; ++slot) {
    teamType[slot] = pool.table[kPreviewLevel][day][slot].teamType;
    count[slot] = pool.table[kPreviewLevel][day][slot].count;
  }
  return true;
}

BMMainScreen::BMMainScreen() : QVScreen(0) {
  Destroy();
  g.instance = this;
}
BMMainScreen::~BMMainScreen() {
  // Only clears the pointer if it still names this object, so a screen created in the meantime
  // stays registered.
  if (g.instance == this) g.instance = nullptr;
}

void BMMainScreen::Enter() {
  scr_BeginMenuScreen(this, kEditorPicture);
  Destroy();
  // The list needs room up to gadget number 150. The numbers have gaps, so this is more than the
  // count of rows.
  gadgets = gdg_CreateList(scr_BackBuffer(), 151);
  GadgetRowBuilder& b = Builder();
  b.list = gadgets;
  b.defaultCallback = &BMMainScreen::GadgetCallback;
  const GadgetTable table{kRows.count, kRows.rows};
  for (int32_t i = 0; i < kRows.count; ++i) {
    b.rowIndex = kRows.rows[i].index;
    gdg_CreateFromRow(&b, table, kRows.rows[i].index);
  }
  // The folder buttons stay hidden until gadget 147 is pressed.
  for (int32_t i = 15; i <= 18; ++i) scr_ShowGadget(gadgets, i, false, false);
  bm_ResetEditor();
  // A drag or hover left over from an earlier visit must not carry on.
  g.dragIcon = g.dragHandle = g.hoverMap = -1;
  g.preview = false;
  FreeIconStrip();
  if (!LoadIconStrip()) return;
  // The first toggle of each of the five groups starts checked.
  for (int32_t i : {0, 3, 6, 9, 12})
    if (Gadget* t = G(i)) gdg_SetChecked(t, true);
  const Rect& menu = scr_MenuRect();
  in_SetCursorOffset(-menu.left, -menu.top);
  SetSurface(scr_BackBuffer());
  Draw();
  scr_Present();
}

void BMMainScreen::Leave() {
  FreeIconStrip();
  scr_EndMenuScreen(this, Builder());
}

void BMMainScreen::Draw() {
  DrawingPort* back = scr_BackBuffer();
  if (!back) return;
  DrawingPort* saved = qd_CurrentPort();
  // All drawing goes to the back buffer. The caller's port is put back at the end, and showing the
  // result is left to the caller.
  qd_SetPort(back);
  qd_DrawPicture(scr_ScreenPicture(), scr_LayoutRect());
  const EditorModel& m = g.model;
  for (int32_t map = 0; map < kMapSlots; ++map) {
    const int32_t image = MarkerImage(m.def.mapValue[map], m.def.mapState[map]);
    if (Gadget* marker = G(45 + map)) {
      if (image < 0)
        gdg_Hide(marker);
      else {
        gdg_Show(marker);
        gdg_SetImage(marker, image);
      }
    }
  }
  // The handles stand where they were dragged or snapped to.
  for (int32_t h = 0; h < 2; ++h)
    if (Gadget* handle = G(145 + h)) gdg_Move(handle, int16_t(m.handleX[h] - handle->rect.left), 0);
  // Marker images and handle positions must be set before this call, which draws the gadgets as
  // they stand now.
  gdg_DrawList(gadgets);
  int32_t earliest = -1, latest = -1;
  ArrivalDays(&earliest, &latest);
  for (int32_t d = 0; d < kEditorDays; ++d) {
    const uint32_t set = uint32_t(624 + d);
    gdg_DrawImage(back, set, kDayX[d], kDayBoxY, 0, 0);
    // Days outside the chosen range keep only the plain image 0. Within it, image 1, then 2 for
    // arrivals and 3 for the selected day are laid on top of one another, so the order matters.
    if (d < m.firstDay || d > m.firstDay + m.span) continue;
    gdg_DrawImageKeyed(back, set, kDayX[d], kDayBoxY, 1);
    if (m.arrivals[d][0] + m.arrivals[d][1] > 0) gdg_DrawImageKeyed(back, set, kDayX[d], kDayBoxY, 2);
    if (d == m.selectedDay) gdg_DrawImageKeyed(back, set, kDayX[d], kDayBoxY, 3);
  }
  // The palette: icons not placed on their palette place, those placed on the selected day beside
  // their map; the dragged icon at the cursor.
  for (int32_t icon = 0; icon < kEditorIcons; ++icon) {
    if (icon == g.dragIcon) continue;
    // A group placed on another day is drawn neither on its map nor in the palette.
    if (m.placedMap[icon] >= 0 && m.placedDay[icon] == m.selectedDay) {
      const Rect r = PlacedRect(icon, m.placedMap[icon]);
      DrawIcon(back, icon, r.left, r.top);
    } else if (m.placedMap[icon] < 0) {
      DrawIcon(back, icon, kPaletteX[icon], kPaletteY[icon]);
    }
  }
  // The group dragged or touched last, and the map under the cursor.
  const int32_t shown = g.dragIcon >= 0 ? g.dragIcon : m.touchedIcon;
  if (shown >= 0) gdg_DrawImage(back, 974, 215, 13, uint32_t(shown), 0);
  if (g.hoverMap >= 0) {
    gdg_DrawImage(back, 1021, 445, 13, uint32_t(g.hoverMap), 0);
    // Twelve maps have a second marker elsewhere on the picture.
    constexpr int32_t kSecondMap[12] = {16, 20, 15, 29, 26, 1, 5, 41, 22, 33, 31, 36};
    constexpr int32_t kSecondXY[12][2] = {{252, 216}, {130, 290}, {224, 188}, {250, 311}, {129, 322}, {433, 64},
                                          {350, 129}, {313, 410}, {264, 188}, {352, 359}, {387, 359}, {129, 354}};
    for (int32_t k = 0; k < 12; ++k)
      if (kSecondMap[k] == g.hoverMap) gdg_DrawImageKeyed(back, 715, kSecondXY[k][0], kSecondXY[k][1], 0);
  }
  // Drawn after the other icons and the gadgets, so the dragged icon lies on top of them.
  if (g.dragIcon >= 0) {
    int32_t x = 0, y = 0;
    CursorPoint(&x, &y);
    const Rect r = DraggedRect(x, y);
    DrawIcon(back, g.dragIcon, r.left, r.top);
  }
  if (g.preview) DrawPoolPreview();
  if (saved) qd_SetPort(saved);
}

void BMMainScreen::DrawPoolPreview() {
  DrawingPort* back = scr_BackBuffer();
  gdg_DrawImage(back, kPreviewPanel, 220, 37, 0, 0);
  int16_t types[kPoolSlots];
  int32_t counts[kPoolSlots];
  const EditorModel& m = g.model;
  if (!bm_PoolPreview(m.touchedIcon, m.selectedDay, types, counts)) return;
  // The pool's own side names its team table.
  const BattleGroupType* group = bg_Type(m.touchedIcon);
  // The preview succeeded, so the group and its pool number are known to be valid here.
  const uint8_t poolSide = g_forcePoolTypes[size_t(group->poolType)].side;
  // A pool whose side is neither 0 nor 1 falls back on the side of the icon.
  const int32_t side = poolSide < 2 ? poolSide : bm_IconSide(m.touchedIcon);
  for (int32_t slot = 0; slot < kPoolSlots; ++slot) {
    if (counts[slot] == 0) continue;
    // The height follows the slot number, so empty slots leave a gap: slot 3 is always at y 125.
    const int32_t y = 80 + 15 * slot;
    const TeamType* team = g_units.Team(side, types[slot]);
    DrawPreviewText(team ? team->name : "", 228, y);
    char number[16];
    std::snprintf(number, sizeof number, "%d", counts[slot]);
    DrawPreviewText(number, 353, y);
  }
}

void BMMainScreen::Command(int32_t gadget, int32_t) {
  EditorModel& m = g.model;
  if (gadget >= 0 && gadget <= 14) {
    // Gadget 7, for example, is in group 6 with choice 1, and so sets initialSupply[0] to 3 - 1 =
    // 2. Supply runs backwards: the first toggle of its group means 3 and the last means 1.
    const int32_t group = gadget / 3 * 3, choice = gadget % 3;
    CheckGroup(group, gadget);
    if (group == 0)
      m.def.weatherMode = choice;
    else if (group == 3)
      m.def.supportMode[0] = choice;
    else if (group == 6)
      m.def.initialSupply[0] = 3 - choice;
    else if (group == 9)
      m.def.supportMode[1] = choice;
    else
      m.def.initialSupply[1] = 3 - choice;
  } else if (gadget >= 15 && gadget <= 18) {
    const Gadget* button = G(gadget);
    // A press on a hidden folder button is ignored.
    if (!button || gdg_IsHidden(button)) return;
    LoadScenario(kLoadFolders[gadget - 15]);
    return;
  } else if (gadget == 19) {
    g.preview = true;
  } else if (gadget == 147) {
    for (int32_t i = 15; i <= 18; ++i) scr_ShowGadget(gadgets, i, true, true);
  } else if (gadget == 148) {
    // The editor is left only if the file was written; after a cancel or a failure it stays open.
    if (SaveScenario()) scr_SetMode(kModeMainMenu);
  } else if (gadget == 149) {
    if (dlg_AskYesNo(res_GetString(kTextLeaveEditor))) scr_SetMode(kModeMainMenu);
    return;
  } else if (gadget == 150) {
    SaveScenario();
  }
  Draw();
  scr_Present();
}

bool BMMainScreen::SaveScenario() {
  EditorModel& m = g.model;
  bool written = false;
  if (bm_PrepareDefinition()) {
    SaveGameNames names{};
    // The names start out zeroed and one byte less is copied, so both texts stay terminated even
    // when cut.
    std::strncpy(names.fileName, m.def.name, sizeof names.fileName - 1);
    std::strncpy(names.description, m.def.description, sizeof names.description - 1);
    DirectoryRef* folder = file_GameFolder(kFolderBattles);
    const char* path = folder ? file_FolderPath(*folder) : nullptr;
    if (path && dlg_AskSaveGame(&names)) {
      std::snprintf(m.def.name, sizeof m.def.name, "%s", names.fileName);
      std::snprintf(m.def.description, sizeof m.def.description, "%s", names.description);
      // The name is added straight to the folder path, which must therefore end in a separator.
      const std::string file = std::string(path) + names.fileName;
      if (!op_Validate(m.def)) {
        dlg_Warn(res_GetString(kTextInvalid));
      } else {
        // The definition must make a strategic map the operation manager accepts.
        auto record = std::make_unique<GameRecord>();
        game_InitRecord(*record);
        record->op = m.def;
        bool accepted = true;
        // Kind 1, a single map with at most one group a side, skips the strategic check.
        if (m.def.gameKind != 1) {
          strat_BuildOperationManager(record.get());
          accepted = strat_CheckOperation() == 1;
          // The error number is read before the manager is freed, as it selects the warning's
          // text.
          const int32_t error = g_opManager.error;
          strat_FreeOperationManager();
          if (!accepted) dlg_Warn(res_GetString(kTextCheckError + std::max(0, error)));
        }
        game_FreeRecord(*record);
        if (accepted) {
          written = op_WriteFile(file, m.def) == 1;
          if (!written) dlg_Warn(res_GetString(kTextScenarioWriteFailed));
        }
      }
    }
  }
  // Done on every way out, cancelled or failed too. The span follows the days as
  // bm_PrepareDefinition cut them, and the entry lists are emptied because the grid holds the
  // placed groups and the lists are rebuilt at the next save.
  m.span = std::max(0, int32_t(m.def.days) - 1);
  for (auto& list : m.def.entries) list.clear();
  return written;
}

void BMMainScreen::LoadScenario(int32_t folder) {
  EditorModel& m = g.model;
  for (int32_t i = 15; i <= 18; ++i) scr_ShowGadget(gadgets, i, false, false);
  // The file is named inside the chosen folder: a plain file name, no folder of its own.
  char name[260] = {};
  DirectoryRef* ref = file_GameFolder(folder);
  const char* path = ref ? file_FolderPath(*ref) : nullptr;
  // Separators, colons, wildcards and the two dot names are refused, so the path built below stays
  // inside the chosen folder.
  const bool named = path && dlg_AskSaveFileName(name, "", false) == 1 && name[0] &&
                     !std::strpbrk(name, "\\/:*?\"<>|") && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
  if (!named) {
    dlg_MessageBox(nullptr, res_GetString(kTextNoFile), res_GetString(kTextLoadCaption), pf::kBoxOk);
    scr_SetMode(kModeBattleGroups);
    return;
  }
  const std::string file = std::string(path) + name;
  // Used only for the version check and then discarded; the real read goes into a fresh
  // definition.
  OperationDef head;
  if (op_CheckFileVersion(file, head) != 1) {
    // Not an operation file of a known version: the groups stay, no map is in use.
    for (int32_t map = 0; map < kMapSlots; ++map) m.def.mapState[map] = m.def.mapValue[map] = 255;
    Draw();
    scr_Present();
    return;
  }
  // Read into a definition of its own: a damaged file leaves the editor as it stands.
  OperationDef read;
  op_SetDefaults(read);
  if (op_ReadOperationFile(file, read) != 1 || !op_Validate(read)) {
    const std::string text = data_FormatWithPath(kTextCannotRead, file);
    dlg_MessageBox(nullptr, text.c_str(), res_GetString(kTextLoadCaption), pf::kBoxOk);
    Draw();
    scr_Present();
    return;
  }
  // The toggles are set after this call from the loaded values. The clamps below only pick a valid
  // button and leave the definition as read.
  bm_LoadDefinition(read);
  CheckGroup(0, std::clamp(m.def.weatherMode, 0, 2));
  CheckGroup(3, 3 + std::clamp(m.def.supportMode[0], 0, 2));
  // The reverse of Command's 3 - choice: supply 3 checks gadget 6, 2 checks 7 and 1 checks 8.
  CheckGroup(6, 6 + 3 - std::clamp(m.def.initialSupply[0], 1, 3));
  CheckGroup(9, 9 + std::clamp(m.def.supportMode[1], 0, 2));
  CheckGroup(12, 12 + 3 - std::clamp(m.def.initialSupply[1], 1, 3));
  Draw();
  scr_Present();
}

void BMMainScreen::Click(const InputEvent& event) {
  // While the preview is open a click does nothing but close it.
  if (g.preview) {
    g.preview = false;
    Draw();
    scr_Present();
    return;
  }
  int32_t x = 0, y = 0;
  scr_MenuPoint(event, &x, &y);
  const int32_t hit = scr_HitTestGadgets(gadgets, x, y, event);
  // A gadget that was hit needs nothing more here. What follows is tested by rectangle in order:
  // handles, icons, day boxes, then markers.
  if (hit >= 0) return;
  EditorModel& m = g.model;
  for (int32_t h = 0; h < 2; ++h)
    if (const Gadget* handle = G(145 + h))
      if (x >= handle->rect.left && x < handle->rect.right && y >= handle->rect.top && y < handle->rect.bottom) {
        g.dragHandle = h;
        return;
      }
  for (int32_t icon = 0; icon < kEditorIcons; ++icon) {
    const bool free = m.placedMap[icon] < 0 && Inside(x, y, kPaletteX[icon], kPaletteY[icon], kIconW, kIconH);
    // A group placed on the selected day is lifted off its map, not its marker.
    bool placed = false;
    if (m.placedMap[icon] >= 0 && m.placedDay[icon] == m.selectedDay) {
      const Rect r = PlacedRect(icon, m.placedMap[icon]), marker = MarkerRect(m.placedMap[icon]);
      placed = x >= r.left && x < r.right && y >= r.top && y < r.bottom &&
               !(x >= marker.left && x < marker.right && y >= marker.top && y < marker.bottom);
    }
    if (!free && !placed) continue;
    // Lifting at once frees the cell, so a group that is then let go over no map in use ends up
    // back in the palette.
    if (placed) bm_Lift(icon);
    g.dragIcon = icon;
    m.touchedIcon = icon;
    snd_Play(kSoundDrag, false);
    Draw();
    scr_Present();
    return;
  }
  for (int32_t d = 0; d < kEditorDays; ++d)
    if (Inside(x, y, kDayX[d], kDayBoxY, kDayBoxWidth, 20) && d >= m.firstDay && d <= m.firstDay + m.span) {
      // Only days inside the chosen range can be selected.
      m.selectedDay = d;
      Draw();
      scr_Present();
      return;
    }
  // Tested last, so an icon or day box lying over a marker gets the click first.
  for (int32_t map = 0; map < kMapSlots; ++map)
    if (Inside(x, y, kMarker[map][0], kMarker[map][1], 30, 17)) {
      bm_CycleMapState(map);
      Draw();
      scr_Present();
      return;
    }
}

void BMMainScreen::ButtonUp(const InputEvent& event) {
  if (g.dragHandle >= 0) {
    int32_t x = 0, y = 0;
    scr_MenuPoint(event, &x, &y);
    // The release point is applied first, since the cursor may have moved after the last Idle;
    // only then is the handle snapped to a day.
    bm_MoveHandle(g.dragHandle, x);
    bm_ReleaseHandle(g.dragHandle);
    g.dragHandle = -1;
    Draw();
    scr_Present();
    return;
  }
  if (g.dragIcon < 0) return;
  int32_t x = 0, y = 0;
  scr_MenuPoint(event, &x, &y);
  const int32_t icon = g.dragIcon;
  // Cleared before the drop, so the redraw shows the icon in its new place or in the palette and
  // not at the cursor.
  g.dragIcon = -1;
  // The first marker in use that the icon's rectangle overlaps takes it.
  const Rect dropped = DraggedRect(x, y);
  for (int32_t map = 0; map < kMapSlots; ++map)
    if (g.model.def.mapState[map] != 255 && Overlap(dropped, MarkerRect(map))) {
      // A refused icon is not placed and so shows in the palette again. The search stops after
      // this first marker even if it refused, so a neighbour that also overlaps is not tried.
      const int32_t refused = bm_Drop(icon, map);
      if (refused > 0) dlg_Warn(res_GetString(refused));
      break;
    }
  Draw();
  scr_Present();
}

void BMMainScreen::Idle() {
  if (!g.preview) {
    int32_t x = 0, y = 0;
    CursorPoint(&x, &y);
    // The map under the cursor, or under the dragged icon.
    const Rect probe = g.dragIcon >= 0 ? DraggedRect(x, y) : Rect{x, y, x + 1, y + 1};
    int32_t hover = -1;
    // Stops at the lowest map number that overlaps, as ButtonUp does, though here maps not in use
    // count as well.
    for (int32_t map = 0; map < kMapSlots && hover < 0; ++map)
      if (Overlap(probe, MarkerRect(map))) hover = map;
    const bool moving = g.dragIcon >= 0 || g.dragHandle >= 0;
    if (g.dragHandle >= 0) bm_MoveHandle(g.dragHandle, x);
    // Redraws throughout a drag, but otherwise only when the marker under the cursor has changed.
    if (moving || hover != g.hoverMap) {
      g.hoverMap = hover;
      Draw();
    }
  }
  scr_IdleMenuScreen(gadgets);
}

// The callback is static and gets no object, so the registered instance is passed on.
void BMMainScreen::GadgetCallback(int32_t releasedInside) { scr_PressedCommand(g.instance, releasedInside); }
