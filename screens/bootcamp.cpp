// The boot camp and map screens.
#include "screens/bootcamp.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "data/strat.h"
#include "map/map.h"
#include "map/map_types.h"
#include "render/gfx_surface.h"
#include "render/view_pic.h"
#include "screens/chat.h"
#include "screens/command.h"
#include "screens/filelist.h"
#include "screens/strat_scr.h"
#include "screens/screens.h"
#include "screens/strat_scr.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/pref.h"
#include "shell/res.h"

namespace {

constexpr int32_t kChatBarX = 11, kChatBarY = 580;

// Screen numbers of the mode manager's table.
GadgetRowBuilder& BootBuilder() { return scr_RowBuilder(9); }
GadgetRowBuilder& MapBuilder() { return scr_RowBuilder(11); }

// ---- boot camp ----

enum : int32_t { kLesson4 = 0, kLesson3 = 1, kLesson0 = 2, kLesson2 = 3, kLesson1 = 4, kBack1 = 5, kBack2 = 6 };
// Row order isn't screen order. The first column is the number that Command receives for the
// buttons, while the y column puts row 2 (y 73) at the top and row 0 (y 469) at the bottom. From
// top to bottom the lesson buttons are 2, 4, 3, 1, 0, which kLessonOfButton turns into lessons 0
// to 4.
const GadgetRow kBootRows[kBootCampGadgets] = {
    {0, 0, kGadgetHeldHoverButton, 39, 469, 282, 33},  {1, 1, kGadgetHeldHoverButton, 39, 367, 282, 33},
    {2, 2, kGadgetHeldHoverButton, 38, 73, 281, 31},   {3, 3, kGadgetHeldHoverButton, 39, 269, 281, 32},
    {4, 4, kGadgetHeldHoverButton, 39, 173, 281, 33},  {5, 5, kGadgetHeldHoverButton, 698, 544, 94, 30},
    {6, 6, kGadgetHeldHoverButton, 598, 544, 100, 30}, {7, 354, kGadgetPicture, 7, 576, 786, 24},
};
// Indexed by the button's gadget number and valid for 0 to 4 only; Command checks that range
// first. Keep it in step with the enum and kBootRows.
constexpr int32_t kLessonOfButton[5] = {4, 3, 0, 2, 1};

// The eight player rules in the order they are saved.
constexpr int32_t kPlayerRules[8] = {kRuleSeeEnemy0, kRuleFullInfo0, kRuleObey0, kRuleInitiative0,
                                     kRuleSeeEnemy1, kRuleFullInfo1, kRuleObey1, kRuleInitiative1};

// savedRules[i] belongs to kPlayerRules[i], so saving and restoring must walk the same list in the
// same order. The values outlive a visit to the screen, because a lesson leaves it and returns
// before the player's rules are put back.
struct Boot {
  BootCampScreen* instance = nullptr;
  int32_t lesson = 0;
  uint8_t savedRules[8] = {};
  int32_t savedDifficulty = 0;
} g_boot;

// Builds the path of a lesson's file, adding a backslash only when the folder doesn't already end
// in a separator. Lesson 2 with ".op" gives "boot2.op" inside the tutorial folder; if the folder
// is not known, the bare file name is returned.
std::string TutorialFile(int32_t lesson, const char* extension) {
  DirectoryRef* ref = file_GameFolder(kFolderTutorial);
  const char* folder = ref ? file_FolderPath(*ref) : nullptr;
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + "boot" + std::to_string(lesson) + extension;
}

// ---- map screen ----

enum : int32_t { kMapUnused = 0, kMapBack = 1, kMapOverlay = 2 };
const GadgetRow kMapRows[kMapScreenGadgets] = {
    {0, 317, kGadgetHeldHoverButton, 700, 545, 88, 29},
    {1, 319, kGadgetHeldHoverButton, 600, 545, 104, 29},
    {2, 318, kGadgetHeldHoverButton, 499, 545, 95, 27},
};
constexpr Rect kPreviewRect{30, 59, 767, 525};
constexpr int32_t kFlagImages[3] = {210, 211, 212}, kTheatreImage = 321, kTheatreMark = 320, kNamePlates = 1021;

// The slot is kept between visits: when Enter finds no valid new choice, the map shown last stays
// selected.
struct MapModule {
  MapScreen* instance = nullptr;
  int32_t slot = 0;
  bool overlay = false;
} g_map;

// Draws outside the normal draw pass with the back buffer as the current port, then puts the
// caller's port back so that later drawing doesn't land in the wrong place.
void RedrawIntoBackBuffer(QVScreen* screen) {
  DrawingPort* saved = qd_CurrentPort();
  if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
  screen->Draw();
  if (saved) qd_SetPort(saved);
}

}  // namespace

// Indexed by map slot, x then y, in screen pixels. DrawOverview shifts each pair by -25 and +6 to
// get the corner of the mark: slot 0 at (541, 354) is drawn at (516, 360).
const int32_t kTheatrePositions[44][2] = {
    {541, 354}, {563, 366}, {594, 366}, {623, 366}, {651, 362}, {682, 370}, {569, 387}, {597, 396}, {617, 382},
    {651, 382}, {682, 396}, {572, 414}, {638, 400}, {585, 437}, {603, 421}, {636, 420}, {671, 413}, {703, 413},
    {676, 430}, {696, 424}, {713, 424}, {601, 451}, {633, 442}, {658, 434}, {692, 437}, {710, 444}, {729, 437},
    {618, 468}, {651, 462}, {671, 457}, {692, 453}, {698, 468}, {719, 458}, {719, 474}, {743, 463}, {767, 464},
    {640, 481}, {674, 481}, {719, 488}, {753, 487}, {640, 495}, {668, 499}, {693, 496}, {617, 505},
};

int32_t boot_LessonNumber() { return g_boot.lesson; }
int32_t mapscr_ScreenMapSlot() { return g_map.slot; }
bool mapscr_ScreenOverlay() { return g_map.overlay; }

// ---- BootCampScreen ----

BootCampScreen::BootCampScreen() : QVScreen(0) {
  Destroy();
  // The static button callback has no object of its own and reaches the screen through this
  // pointer.
  g_boot.instance = this;
}
BootCampScreen::~BootCampScreen() {
  // Cleared only if it still points here, so destroying an older screen doesn't unregister a newer
  // one.
  if (g_boot.instance == this) g_boot.instance = nullptr;
}

void BootCampScreen::Enter() {
  scr_SetCurrentScreen(this);
  scr_ReleaseScreenPicture();
  scr_SetScreenPicture(res_GetPicture(kBootCampPicture));
  scr_SetLayoutRect(Rect{0, 0, kMenuWidth, kMenuHeight});
  Destroy();
  gadgets = scr_BuildRows(BootBuilder(), kBootRows, kBootCampGadgets, &BootCampScreen::ButtonCallback);
  const Rect& menu = scr_MenuRect();
  in_SetCursorOffset(-menu.left, -menu.top);
  // Decides two things below: whether the display must be switched back to the menu mode, and
  // whether the current rules are the player's own or the tutorial's.
  const bool fromLesson = scr_History()[1] == kModeBattle;
  if (fromLesson) {
    dd_UseMenuMode();
    scr_UpdateScreenRects();
    if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
  }
  SetSurface(scr_BackBuffer());
  if (GameSetup* s = game_Setup()) {
    s->ruleFlags[kRuleEndDeath] = 1;
    s->ruleFlags[kRuleEndTimer] = s->ruleFlags[kRuleEndSDeath] = s->ruleFlags[kRuleEndSDWarn] = 0;
    // Coming back from a lesson finds the tutorial's rules in place: the player's stay saved.
    if (!fromLesson) {
      for (int i = 0; i < 8; ++i) g_boot.savedRules[i] = s->ruleFlags[kPlayerRules[i]];
      g_boot.savedDifficulty = s->difficulty;
    }
    // Must follow the saving above, since it overwrites the same eight flags with the tutorial's
    // values.
    for (int32_t rule : kPlayerRules) s->ruleFlags[rule] = 0;
    game_SetDifficulty(s, 1);
  }
  Draw();
  scr_Present();
}

void BootCampScreen::Leave() {
  scr_ReleaseScreenPicture();
  Destroy();
  // The builder holds its own pointer to the gadget list, so it is reset together with Destroy.
  BootBuilder().list = nullptr;
  chat_FreeBar();
}

void BootCampScreen::Draw() {
  DrawingPort* saved = nullptr;
  if (!scr_BeginScreenDraw(&saved)) return;
  gdg_DrawList(gadgets);
  if (saved) qd_SetPort(saved);
}

void BootCampScreen::Command(int32_t gadget, int32_t) {
  GameSetup* s = game_Setup();
  if (!s) return;
  if (gadget >= kLesson4 && gadget <= kLesson1) {
    in_ClearCursorOffset();
    // Gadget 0 gives lesson 4 and therefore "boot4.op". ScriptPath later uses the stored number to
    // find the text file of the same lesson.
    g_boot.lesson = kLessonOfButton[gadget];
    GameRecord* record = game_NewGameRecord();
    const std::string path = TutorialFile(g_boot.lesson, ".op");
    s->gameKind = 4;
    game_SetSideAndStore(s, 0, false);
    s->network = 0;
    GameSettings settings;
    // Taken after the game kind, side and network fields are set, so the settings handed to the
    // operation contain them.
    game_ExportSetup(s, &settings);
    if (record) game_StartOperation(*record, path, 4, settings);
    scr_SetMode(kModeEnterBattle);
  } else if (gadget == kBack1 || gadget == kBack2) {
    // Only the two back buttons restore the player's rules and difficulty; starting a lesson
    // leaves the tutorial's in force. The end rules and the side were not saved on entry and are
    // read from the preferences instead.
    for (int i = 0; i < 8; ++i) s->ruleFlags[kPlayerRules[i]] = g_boot.savedRules[i];
    game_SetDifficulty(s, g_boot.savedDifficulty);
    s->ruleFlags[kRuleEndDeath] = pref_GetValue(kPrefEndDeath) != 0;
    s->ruleFlags[kRuleEndTimer] = pref_GetValue(kPrefEndTimer) != 0;
    s->ruleFlags[kRuleEndSDeath] = pref_GetValue(kPrefEndSDeath) != 0;
    s->ruleFlags[kRuleEndSDWarn] = pref_GetValue(kPrefEndSDWarn) != 0;
    game_SetSideAndStore(s, static_cast<int32_t>(pref_GetValue(kPrefPlayerSide)), false);
    scr_SetMode(kModeMainMenu);
  }
}

void BootCampScreen::Click(const InputEvent& event) { scr_ClickGadgets(gadgets, event); }

void BootCampScreen::Idle() {
  // Hover feedback pauses while the local player is ready or the chat is open; presenting goes on
  // regardless.
  if (!scr_GetLocalReady() && !chat_IsOpen()) scr_UpdateHover(gadgets);
  scr_Present();
}

void BootCampScreen::ButtonCallback(int32_t releasedInside) { scr_PressedCommand(g_boot.instance, releasedInside); }

// The caller's buffer must hold at least kFileListPathSize bytes; a longer path is cut off but
// still terminated.
void BootCampScreen::ScriptPath(char* out) {
  std::snprintf(out, kFileListPathSize, "%s", TutorialFile(g_boot.lesson, ".txt").c_str());
}

// ---- MapScreen ----

MapScreen::MapScreen() : QVScreen(0) {
  Destroy();
  g_map.instance = this;
}
MapScreen::~MapScreen() {
  if (g_map.instance == this) g_map.instance = nullptr;
}

void MapScreen::Enter() {
  const int32_t previous = scr_History()[1];
  if (previous == kModeCommand) {
    const CommandListState& c = cmd_ListState();
    GameFileList* list = c.side == 0 ? c.upperList : c.lowerList;
    const int32_t selection = c.side == 0 ? c.upperSelection : c.lowerSelection;
    // The count of free slots before the first used one is also that slot's index: with slots 0 to
    // 4 free, the count 5 selects slot 5.
    if (list && selection >= 0 && selection < list->count) g_map.slot = list->GetLeadingFreeSlots(selection);
  } else if (previous == kModeDebrief || previous == kModeBattleGroupEdit) {
    const GameSetup* s = game_Setup();
    if (s && s->gameKind == 1) {
      g_map.slot = game_FirstUsedMapSlot();
    } else {
      // The -1 start value fails the range check, so the old slot stays if no battle is filled in.
      int32_t map = -1, local = 0, other = 0;
      strat_NextBattle(&map, &local, &other);
      if (map >= 0 && map < kMapSlots) g_map.slot = map;
    }
  } else if (previous == kModeStrategic) {
    const int32_t sector = strat_SelectedSector();
    if (sector >= 0 && sector < kMapSlots) g_map.slot = sector;
  }
  scr_SetCurrentScreen(this);
  chat_CreateBar(kChatBarX, kChatBarY);
  Destroy();
  scr_ReleaseScreenPicture();
  scr_SetScreenPicture(res_GetPicture(kMapScreenPicture));
  scr_SetLayoutRect(Rect{0, 0, kMenuWidth, kMenuHeight});
  const Rect& menu = scr_MenuRect();
  in_SetCursorOffset(-menu.left, -menu.top);
  gadgets = scr_BuildRows(MapBuilder(), kMapRows, kMapScreenGadgets, &MapScreen::ButtonCallback);
  SetSurface(scr_BackBuffer());
  if (Gadget* g = gdg_Get(gadgets, kMapUnused)) gdg_SetEnabled(g, false);
  if (Gadget* g = gdg_Get(gadgets, kMapOverlay)) gdg_SetEnabled(g, true);
  // Reset before the first Draw, so each visit starts with the overlay hidden.
  g_map.overlay = false;
  Draw();
  scr_Present();
}

void MapScreen::Leave() {
  scr_ReleaseScreenPicture();
  Destroy();
  MapBuilder().list = nullptr;
  in_ClearCursorOffset();
  chat_FreeBar();
}

void MapScreen::Draw() {
  DrawingPort* saved = nullptr;
  if (!scr_BeginScreenDraw(&saved)) return;
  // The map goes first so that the buttons are drawn over it.
  DrawOverview(kPreviewRect, g_map.slot);
  gdg_DrawList(gadgets);
  if (saved) qd_SetPort(saved);
}

void MapScreen::Command(int32_t gadget, int32_t) {
  if (gadget == kMapBack) {
    // The overlay is taken out of the back buffer before the screen is left.
    if (g_map.overlay) {
      g_map.overlay = false;
      RedrawIntoBackBuffer(this);
    }
    scr_Back();
  } else if (gadget == kMapOverlay) {
    g_map.overlay = !g_map.overlay;
    RedrawIntoBackBuffer(this);
  }
}

void MapScreen::Click(const InputEvent& event) { scr_ClickGadgets(gadgets, event); }

void MapScreen::Idle() {
  if (!scr_GetLocalReady() && !chat_IsOpen()) scr_UpdateHover(gadgets);
  chat_BarTick();
  scr_Present();
}

void MapScreen::ButtonCallback(int32_t releasedInside) { scr_PressedCommand(g_map.instance, releasedInside); }

// Scales the picture by the smaller of the two ratios, so it fits whole and keeps its shape, then
// centres it. A 400x300 picture in a 600x300 area has scale 1 and margins of 100 left and right.
// With 60 columns there are 20 blocks of 3 columns, each 20 pixels wide.
OverviewFit mapscr_FitOverview(const Rect& r, int32_t pw, int32_t ph, int32_t columns, int32_t rows) {
  OverviewFit f;
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  // An empty picture returns the default fit and avoids dividing by zero.
  if (pw <= 0 || ph <= 0) return f;
  const double scale = std::min(double(w) / pw, double(h) / ph);
  f.scaledWidth = static_cast<int32_t>(pw * scale);
  f.scaledHeight = static_cast<int32_t>(ph * scale);
  const int32_t mx = (w - f.scaledWidth) / 2, my = (h - f.scaledHeight) / 2;
  // The margins are rounded down, so the frame can be one pixel larger than the scaled picture:
  // 737 wide with a picture of 466 gives margins of 135 and a frame of 467.
  f.frame = Rect{r.left + mx, r.top + my, r.right - mx, r.bottom - my};
  const int32_t cols = columns / 3, blockRows = rows / 3;
  f.blockWidth = cols > 0 ? double(f.scaledWidth) / cols : 0;
  f.blockHeight = blockRows > 0 ? double(f.scaledHeight) / blockRows : 0;
  return f;
}

// Centres a 16-pixel flag on the block's top left corner, then holds it inside the frame. With the
// frame's left edge at 30 and blocks 20 wide, column 5 gives 122, while column 0 gives 22 and is
// moved to 30.
void mapscr_FlagPosition(const OverviewFit& f, int32_t column, int32_t row, int32_t* x, int32_t* y) {
  int32_t fx = f.frame.left + static_cast<int32_t>(column * f.blockWidth) - 8;
  int32_t fy = f.frame.top + static_cast<int32_t>(row * f.blockHeight) - 8;
  fx = std::max(fx, f.frame.left);
  fy = std::max(fy, f.frame.top);
  fx = std::min(fx, f.frame.right - 16);
  fy = std::min(fy, f.frame.bottom - 16);
  *x = fx;
  *y = fy;
}

void mapscr_DrawOwnersAndFlags(DrawingPort* port, const OverviewFit& f, const MapPreview& p, int32_t columns,
                               int32_t rows, int32_t localSide) {
  // Capped at the grid's side so that the index below stays inside the preview's grid.
  const int32_t cols = std::min(columns / 3, kGridSide), blockRows = std::min(rows / 3, kGridSide);
  const int32_t other = localSide == 0 ? 1 : 0;
  for (int32_t i = 0; i < blockRows; ++i)
    for (int32_t j = 0; j < cols; ++j) {
      // The grid is stored column by column: the row is added to kGridSide times the column. The
      // flag lookup below uses the same layout.
      const uint8_t owner = p.grid[i + kGridSide * j];
      if (owner == localSide) continue;
      // Both edges are truncated from the same products, so neighbouring blocks share an edge
      // without gap or overlap. At 12.5 pixels per block, the first covers 0 to 12 and the second
      // 12 to 25.
      const Rect block{f.frame.left + static_cast<int32_t>(f.blockWidth * j),
                       f.frame.top + static_cast<int32_t>(f.blockHeight * i),
                       f.frame.left + static_cast<int32_t>(f.blockWidth * (j + 1)),
                       f.frame.top + static_cast<int32_t>(f.blockHeight * (i + 1))};
      gfx_DarkenRect(port, block, false, owner == other ? 0 : 1);
    }
  for (const MapPoint& point : p.points) {
    if (point.value <= 0) continue;
    int32_t x = 0, y = 0;
    mapscr_FlagPosition(f, point.block_column, point.block_row, &x, &y);
    const int32_t cell = point.block_row + kGridSide * point.block_column;
    // A cell outside the grid counts as owner 2, which selects the third flag image, as does any
    // owner other than 0 or 1.
    const uint8_t owner = cell >= 0 && cell < kGridCells ? p.grid[cell] : 2;
    gdg_DrawImageKeyed(port, uint32_t(kFlagImages[owner <= 1 ? owner : 2]), x, y, 0);
  }
}

void MapScreen::DrawOverview(const Rect& rect, int32_t slot) {
  if (slot < 0 || slot >= kMapSlots) return;
  // Opened from the command screen there is no game record: everything counts as the local side's.
  GameRecord* record = scr_History()[1] == kModeCommand ? nullptr : game_Current();
  MapPreview preview;
  if (!map_ReadMapPreview(record, preview, int8_t(slot))) return;
  DrawingPort* back = scr_BackBuffer();
  if (!back) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  // The picture is loaded between begin and end with the back buffer as port; both this early exit
  // and the normal path restore the previous port.
  if (!qd_BeginDraw()) {
    if (saved) qd_SetPort(saved);
    return;
  }
  DrawingPort* picture = view_LoadOverviewPicture(preview.map_name);
  qd_EndDraw();
  if (saved) qd_SetPort(saved);
  if (!picture) return;
  const Rect pr = picture->frame;
  const OverviewFit fit =
      mapscr_FitOverview(rect, pr.right - pr.left, pr.bottom - pr.top, preview.info.columns, preview.info.rows);
  // Uses the scaled size rather than the frame's right and bottom edges, which may lie a pixel
  // further out.
  gfx_BlitRect(picture, back, pr,
               Rect{fit.frame.left, fit.frame.top, fit.frame.left + fit.scaledWidth, fit.frame.top + fit.scaledHeight});
  const GameSetup* s = game_Setup();
  mapscr_DrawOwnersAndFlags(back, fit, preview, preview.info.columns, preview.info.rows, s ? s->localSide : 0);
  if (g_map.overlay) {
    gdg_DrawImage(back, kTheatreImage, 492, 354, 0, 0);
    gdg_DrawImageKeyed(back, kTheatreMark, kTheatrePositions[slot][0] - 25, kTheatrePositions[slot][1] + 6, 0);
  }
  ImageSize plate{0, 0};
  // The plate's size is needed first to centre it on x 400: a plate 200 wide starts at 300.
  gdg_GetImageEntry(kNamePlates, uint32_t(slot), &plate);
  gdg_DrawImageKeyed(back, kNamePlates, 400 - plate.width / 2, 14, uint32_t(slot));
  // The loaded picture belongs to this function; an early return added after loading would have to
  // free it too.
  gfx_FreeSurface(picture);
}
