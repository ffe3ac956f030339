// The scenario editor.
#include "screens/bmmain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "data/bgroup.h"
#include "data/game.h"
#include <memory>
#include "data/op.h"
#include "data/strat.h"
#include "screens/chat.h"
#include "screens/screens.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/res.h"
#include "shell/snd.h"

namespace {

constexpr int32_t kInvalidText = 31407, kWriteFailedText = 31408, kLeaveText = 31410, kSecondSameSideText = 31413,
                  kCellFullText = 31414, kSide1LimitText = 31412, kSide0LimitText = 31411, kCheckErrorText = 32356;
constexpr int32_t kArrivalLimit = 6;

// The palette's positions of the 54 group icons.
constexpr int32_t kPaletteX[kEditorIcons] = {7,   43,  79,  7,   43,  79,  7,   43,  79,  7,   43,  79,  7,   43,
                                             79,  7,   43,  79,  7,   43,  79,  7,   43,  79,  7,   43,  79,  689,
                                             725, 762, 689, 725, 762, 689, 725, 762, 689, 725, 762, 689, 725, 762,
                                             689, 689, 725, 762, 689, 725, 762, 689, 725, 689, 725, 762};
constexpr int32_t kPaletteY[kEditorIcons] = {324, 324, 324, 381, 381, 381, 100, 100, 100, 133, 133, 133, 166, 166,
                                             166, 199, 199, 199, 233, 233, 233, 415, 415, 415, 266, 266, 266, 100,
                                             100, 100, 133, 133, 133, 166, 166, 166, 199, 199, 199, 233, 233, 233,
                                             266, 320, 320, 320, 353, 353, 353, 386, 386, 435, 435, 435};
constexpr int32_t kMarker[kMapSlots][2] = {
    {188, 48},  {339, 53},  {562, 55},  {503, 106}, {390, 103}, {304, 89},  {193, 98},  {414, 154}, {490, 164},
    {324, 170}, {438, 198}, {493, 202}, {169, 206}, {300, 226}, {136, 223}, {201, 226}, {227, 256}, {364, 253},
    {430, 268}, {502, 257}, {168, 257}, {350, 280}, {282, 279}, {596, 295}, {414, 305}, {530, 292}, {197, 318},
    {333, 312}, {496, 333}, {231, 356}, {544, 341}, {383, 328}, {451, 332}, {310, 338}, {633, 351}, {308, 380},
    {166, 398}, {447, 373}, {493, 364}, {384, 396}, {587, 400}, {245, 407}, {448, 402}, {496, 403},
};
constexpr int32_t kDayX[kEditorDays] = {120, 142, 165, 187, 210, 232, 255, 277, 300, 322, 345, 367, 390,
                                        412, 435, 457, 480, 502, 525, 547, 570, 592, 615, 637, 660};

// The built rows: the 15 toggles, the folder and preview buttons, the 44 markers, the handles and
// the four buttons.
struct Rows {
  GadgetRow rows[70];
  int32_t count = 0;
  Rows() {
    const int32_t sets[15] = {656, 708, 613, 614, 615, 619, 616, 617, 618, 650, 651, 655, 652, 653, 654};
    const int32_t xy[15][2] = {{369, 483}, {367, 501}, {369, 519}, {478, 484}, {480, 501}, {479, 519}, {677, 483}, {678, 501},
                               {678, 519}, {175, 483}, {174, 501}, {176, 519}, {7, 484},   {6, 502},   {7, 519}};
    for (int i = 0; i < 15; ++i) rows[count++] = GadgetRow{i, sets[i], kGadgetHeldHoverToggle, xy[i][0], xy[i][1], 0, 0};
    const int32_t folderSets[4] = {621, 705, 623, 716};
    const int32_t folderXY[4][2] = {{340, 539}, {340, 557}, {468, 539}, {467, 557}};
    for (int i = 0; i < 4; ++i)
      rows[count++] = GadgetRow{15 + i, folderSets[i], kGadgetHeldHoverButton, folderXY[i][0], folderXY[i][1], 0, 0};
    rows[count++] = GadgetRow{19, 622, kGadgetHeldHoverButton, 211, 558, 0, 0};
    for (int m = 0; m < kMapSlots; ++m) rows[count++] = GadgetRow{45 + m, 659, kGadgetPicture, kMarker[m][0], kMarker[m][1], 30, 17};
    rows[count++] = GadgetRow{145, 657, kGadgetPicture, 119, 435, 0, 0};
    rows[count++] = GadgetRow{146, 713, kGadgetPicture, 676, 435, 0, 0};
    rows[count++] = GadgetRow{147, 658, kGadgetHeldHoverButton, 106, 543, 0, 0};
    rows[count++] = GadgetRow{148, 704, kGadgetHeldHoverButton, 698, 544, 0, 0};
    rows[count++] = GadgetRow{149, 707, kGadgetHeldHoverButton, 599, 544, 0, 0};
    rows[count++] = GadgetRow{150, 714, kGadgetHeldHoverButton, 6, 543, 0, 0};
  }
};
const Rows kRows;

struct Module {
  BMMainScreen* instance = nullptr;
  EditorModel model;
  int32_t dragIcon = -1;
} g;

GadgetRowBuilder& Builder() { return scr_RowBuilder(3); }
Gadget* G(int32_t i) { return g.instance ? gdg_Get(g.instance->gadgets, i) : nullptr; }
bool Inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t w, int32_t h) {
  return x >= left && x < left + w && y >= top && y < top + h;
}

// The marker image of a map's (kind, state); -1 restores the background.
int32_t MarkerImage(uint8_t kind, uint8_t state) {
  const int32_t table[5][3] = {{13, 15, 14}, {12, 10, 11}, {-1, -1, -1}, {4, 6, 5}, {9, 7, 8}};
  if (kind <= 4) return state <= 2 ? table[kind][state] : -1;
  return state == 255 ? -1 : state + 1;
}

void CheckGroup(int32_t first, int32_t chosen) {
  for (int32_t i = first; i < first + 3; ++i)
    if (Gadget* t = G(i)) gdg_SetChecked(t, i == chosen);
}

}  // namespace

EditorModel& bm_Model() { return g.model; }
BMMainScreen* bm_Instance() { return g.instance; }
int32_t bm_IconSide(int32_t icon) { return icon <= 26 ? 1 : 0; }

void bm_ResetEditor() {
  EditorModel& m = g.model;
  op_FreeEntryLists(m.def);
  op_SetDefaults(m.def);
  for (int32_t i = 0; i < kEditorIcons; ++i) m.placedDay[i] = m.placedMap[i] = -1;
  for (auto& row : m.grid)
    for (EditorCell& c : row) c = EditorCell{};
  for (auto& d : m.arrivals) d[0] = d[1] = 0;
  m.count[0] = m.count[1] = 0;
  m.firstDay = m.selectedDay = 0;
  m.span = 24;
  m.cycleCounter = 0;
  m.lastMap = -1;
  for (int32_t s = 0; s < kMapSlots; ++s) m.def.mapState[s] = m.def.mapValue[s] = 255;
}

int32_t bm_Drop(int32_t icon, int32_t map) {
  EditorModel& m = g.model;
  if (icon < 0 || icon >= kEditorIcons || map < 0 || map >= kMapSlots || m.def.mapState[map] == 255) return -1;
  if (m.placedMap[icon] != -1) return -1;
  const int32_t side = bm_IconSide(icon), day = m.selectedDay;
  EditorCell& c = m.grid[map][day];
  if (c.icons >= 2) return kCellFullText;
  if (c.icon[side] != -1) return kSecondSameSideText;
  // Arrivals after the first day: at most six of a side on one day.
  if (day != m.firstDay && m.arrivals[day][side] > kArrivalLimit) return side == 1 ? kSide1LimitText : kSide0LimitText;
  if (m.count[side] >= kMaxEntriesPerSide) return -1;
  c.icon[side] = icon;
  c.used = 1;
  ++c.icons;
  m.placedDay[icon] = day;
  m.placedMap[icon] = map;
  ++m.arrivals[day][side];
  ++m.count[side];
  if (day == m.firstDay) m.def.mapState[map] = uint8_t(side);
  return 0;
}

void bm_Lift(int32_t icon) {
  EditorModel& m = g.model;
  if (icon < 0 || icon >= kEditorIcons || m.placedMap[icon] == -1) return;
  const int32_t side = bm_IconSide(icon), map = m.placedMap[icon], day = m.placedDay[icon];
  EditorCell& c = m.grid[map][day];
  c.icon[side] = -1;
  if (--c.icons <= 0) c = EditorCell{};
  if (m.arrivals[day][side] > 0) --m.arrivals[day][side];
  if (m.count[side] > 0) --m.count[side];
  if (c.icon[1 - side] != -1) m.def.mapState[map] = uint8_t(1 - side);
  m.placedMap[icon] = m.placedDay[icon] = -1;
}

void bm_CycleMapState(int32_t map) {
  EditorModel& m = g.model;
  if (map < 0 || map >= kMapSlots || m.selectedDay != m.firstDay) return;
  // Counter values: 0 not in use; 1..3 plain states 0..2; then kinds 0, 1, 4 and 3 with states 0..2.
  constexpr int32_t kindOfRow[5] = {255, 0, 1, 4, 3};
  if (map == m.lastMap) {
    ++m.cycleCounter;
    if (m.cycleCounter > 15) {
      bool placed = false;
      for (int32_t d = m.firstDay; d < m.firstDay + m.span && d < kEditorDays; ++d) placed |= m.grid[map][d].icons > 0;
      m.cycleCounter = placed ? 1 : 0;
    }
  } else {
    const uint8_t kind = m.def.mapValue[map], state = m.def.mapState[map];
    int32_t row = 0;
    for (int32_t r = 0; r < 5; ++r)
      if (kindOfRow[r] == kind) row = r;
    const int32_t signedState = state == 255 ? -1 : state;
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
  const int32_t row = (m.cycleCounter - 1) / 3;
  m.def.mapState[map] = uint8_t((m.cycleCounter - 1) % 3);
  m.def.mapValue[map] = uint8_t(kindOfRow[row]);
}

int32_t bm_DeriveGameKind() {
  EditorModel& m = g.model;
  int32_t maps = 0;
  for (int32_t s = 0; s < kMapSlots; ++s) maps += m.def.mapState[s] != 255;
  if (maps == 0) return m.def.gameKind;
  m.def.mapCount = uint8_t(maps);
  if (maps == 1) {
    m.def.days = 1;
    return m.count[0] <= 1 && m.count[1] <= 1 ? 1 : 0;
  }
  return m.count[0] > 1 || m.count[1] > 1 ? 3 : 2;
}

bool bm_PrepareDefinition() {
  EditorModel& m = g.model;
  int32_t days = std::clamp(m.span + 1, 1, kEditorDays);
  if (m.firstDay + days > kEditorDays) days = kEditorDays - m.firstDay;
  m.def.days = uint8_t(days);
  m.def.startDay = m.firstDay;
  m.def.gameKind = bm_DeriveGameKind();
  if (m.def.gameKind == 0) return false;
  for (auto& list : m.def.entries) list.clear();
  for (int32_t icon = 0; icon < kEditorIcons; ++icon) {
    if (m.placedMap[icon] < 0 || m.placedDay[icon] < 0 || !bg_Type(icon)) continue;
    m.def.entries[bm_IconSide(icon)].push_back(
        BattleGroupEntry{icon, uint8_t(m.placedMap[icon]), m.placedDay[icon], 255});
  }
  return true;
}

BMMainScreen::BMMainScreen() : QVScreen(0) {
  Destroy();
  g.instance = this;
}
BMMainScreen::~BMMainScreen() {
  if (g.instance == this) g.instance = nullptr;
}

void BMMainScreen::Enter() {
  scr_BeginMenuScreen(this, kEditorPicture);
  Destroy();
  gadgets = gdg_CreateList(scr_BackBuffer(), 151);
  GadgetRowBuilder& b = Builder();
  b.list = gadgets;
  b.defaultCallback = &BMMainScreen::GadgetCallback;
  const GadgetTable table{kRows.count, kRows.rows};
  for (int32_t i = 0; i < kRows.count; ++i) {
    b.rowIndex = kRows.rows[i].index;
    gdg_CreateFromRow(&b, table, kRows.rows[i].index);
  }
  for (int32_t i = 15; i <= 18; ++i) scr_ShowGadget(gadgets, i, false, false);
  bm_ResetEditor();
  for (int32_t i : {0, 3, 6, 9, 12})
    if (Gadget* t = G(i)) gdg_SetChecked(t, true);
  const Rect& menu = scr_MenuRect();
  in_SetCursorOffset(-menu.left, -menu.top);
  SetSurface(scr_BackBuffer());
  Draw();
  scr_Present();
}

void BMMainScreen::Leave() { scr_EndMenuScreen(this, Builder()); }

void BMMainScreen::Draw() {
  DrawingPort* back = scr_BackBuffer();
  if (!back) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  qd_DrawPicture(scr_ScreenPicture(), scr_LayoutRect());
  const EditorModel& m = g.model;
  for (int32_t map = 0; map < kMapSlots; ++map) {
    const int32_t image = MarkerImage(m.def.mapValue[map], m.def.mapState[map]);
    if (Gadget* marker = G(45 + map)) {
      if (image < 0) gdg_Hide(marker);
      else {
        gdg_Show(marker);
        gdg_SetImage(marker, image);
      }
    }
  }
  gdg_DrawList(gadgets);
  for (int32_t d = 0; d < kEditorDays; ++d) {
    const bool inSpan = d >= m.firstDay && d <= m.firstDay + m.span;
    gdg_DrawImage(back, uint32_t(624 + d), kDayX[d], 439, d == m.selectedDay ? 3 : inSpan ? 1 : 0, 0);
  }
  // The palette: icons not placed on their palette place, placed ones beside their map.
  for (int32_t icon = 0; icon < kEditorIcons; ++icon) {
    if (m.placedMap[icon] >= 0 && m.placedDay[icon] == m.selectedDay) {
      const int32_t* c = kMarker[m.placedMap[icon]];
      const int32_t x = bm_IconSide(icon) == 0 ? c[0] + 15 + 33 : c[0] + 15 - 66;
      gdg_DrawImageKeyed(back, 974, x, c[1] + 8 - 5, uint32_t(icon));
    } else if (m.placedMap[icon] < 0) {
      gdg_DrawImageKeyed(back, 974, kPaletteX[icon], kPaletteY[icon], uint32_t(icon));
    }
  }
  if (saved) qd_SetPort(saved);
}

void BMMainScreen::Command(int32_t gadget, int32_t) {
  EditorModel& m = g.model;
  if (gadget >= 0 && gadget <= 14) {
    const int32_t group = gadget / 3 * 3, choice = gadget % 3;
    CheckGroup(group, gadget);
    if (group == 0) m.def.weatherMode = choice;
    else if (group == 3) m.def.supportMode[0] = choice;
    else if (group == 6) m.def.initialSupply[0] = 3 - choice;
    else if (group == 9) m.def.supportMode[1] = choice;
    else m.def.initialSupply[1] = 3 - choice;
  } else if (gadget == 147) {
    for (int32_t i = 15; i <= 18; ++i) scr_ShowGadget(gadgets, i, true, true);
  } else if (gadget == 148) {
    if (SaveScenario()) scr_SetMode(kModeMainMenu);
  } else if (gadget == 149) {
    if (dlg_AskYesNo(res_GetString(kLeaveText))) scr_SetMode(kModeMainMenu);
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
    std::strncpy(names.fileName, m.def.name, sizeof names.fileName - 1);
    std::strncpy(names.description, m.def.description, sizeof names.description - 1);
    DirectoryRef* folder = file_GameFolder(kFolderBattles);
    const char* path = folder ? file_FolderPath(*folder) : nullptr;
    if (path && dlg_AskSaveGame(&names)) {
      std::snprintf(m.def.name, sizeof m.def.name, "%s", names.fileName);
      std::snprintf(m.def.description, sizeof m.def.description, "%s", names.description);
      const std::string file = std::string(path) + names.fileName;
      if (!op_Validate(m.def)) {
        dlg_Warn(res_GetString(kInvalidText));
      } else {
        // The definition must make a strategic map the operation manager accepts.
        auto record = std::make_unique<GameRecord>();
        game_InitRecord(*record);
        record->op = m.def;
        bool accepted = true;
        if (m.def.gameKind != 1) {
          strat_BuildOperationManager(record.get());
          accepted = strat_CheckOperation() == 1;
          const int32_t error = g_opManager.error;
          strat_FreeOperationManager();
          if (!accepted) dlg_Warn(res_GetString(kCheckErrorText + std::max(0, error)));
        }
        game_FreeRecord(*record);
        if (accepted) {
          written = op_WriteFile(file, m.def) == 1;
          if (!written) dlg_Warn(res_GetString(kWriteFailedText));
        }
      }
    }
  }
  m.span = std::max(0, int32_t(m.def.days) - 1);
  for (auto& list : m.def.entries) list.clear();
  return written;
}

void BMMainScreen::Click(const InputEvent& event) {
  int32_t x = 0, y = 0;
  scr_MenuPoint(event, &x, &y);
  DrawingPort* saved = qd_CurrentPort();
  if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
  const int32_t hit = gdg_HitTest(gadgets, x, y, int16_t(event.modifiers));
  if (saved) qd_SetPort(saved);
  if (hit >= 0) return;
  EditorModel& m = g.model;
  for (int32_t icon = 0; icon < kEditorIcons; ++icon)
    if (m.placedMap[icon] < 0 && Inside(x, y, kPaletteX[icon], kPaletteY[icon], 33, 29)) {
      g.dragIcon = icon;
      snd_Play(73, false);
      return;
    }
  for (int32_t d = 0; d < kEditorDays; ++d)
    if (Inside(x, y, kDayX[d], 439, 22, 20) && d >= m.firstDay && d <= m.firstDay + m.span) {
      m.selectedDay = d;
      Draw();
      scr_Present();
      return;
    }
  for (int32_t map = 0; map < kMapSlots; ++map)
    if (Inside(x, y, kMarker[map][0], kMarker[map][1], 30, 17)) {
      bm_CycleMapState(map);
      Draw();
      scr_Present();
      return;
    }
}

void BMMainScreen::ButtonUp(const InputEvent& event) {
  if (g.dragIcon < 0) return;
  int32_t x = 0, y = 0;
  scr_MenuPoint(event, &x, &y);
  const int32_t icon = g.dragIcon;
  g.dragIcon = -1;
  for (int32_t map = 0; map < kMapSlots; ++map)
    if (Inside(x, y, kMarker[map][0] - 16, kMarker[map][1] - 14, 62, 45) && g.model.def.mapState[map] != 255) {
      const int32_t refused = bm_Drop(icon, map);
      if (refused > 0) dlg_Warn(res_GetString(refused));
      break;
    }
  Draw();
  scr_Present();
}

void BMMainScreen::Idle() {
  scr_IdleMenuScreen(gadgets);
}

void BMMainScreen::GadgetCallback(int32_t releasedInside) { scr_PressedCommand(g.instance, releasedInside); }
