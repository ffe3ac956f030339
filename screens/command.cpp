// The command screen: two list boxes of game files, the chosen game's options, the strength knobs
// and force-balance bar, and the start of the chosen game.
#include "screens/command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "Tools/qd.h"
#include "base/net_role.h"
#include "battleui/ord_target.h"
#include "data/game.h"
#include "data/report.h"
#include "data/game_types.h"
#include "data/op.h"
#include "data/setup.h"
#include "data/strat.h"
#include "platform/window/window.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "screens/chat.h"
#include "screens/filelist.h"
#include "screens/netscr.h"
#include "screens/netscr.h"
#include "screens/scr_net.h"
#include "screens/screens.h"
#include "shell/app.h"
#include "shell/dd.h"
#include "shell/dlg.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/scr_calls.h"
#include "shell/snd.h"
#include "shell/ui_text.h"
#include "Tools/pic.h"

namespace {

// Lets the player pick a game from the upper box (battles, operations, campaigns) or the lower one
// (user battles, saved games), change its rules, side and strengths, and start it. The choice
// lives in m.live, which outlasts leaving the screen, and Choose copies it into the set-up record.
// Button presses reach Command, and many of its cases run UpdateLists, which mends the lists,
// applies the choice and redraws. Enter must build gadgets and list surfaces before Draw can use
// them; Leave frees both. StartChosen settles name and path, then StartGame loads the game and
// switches mode.
enum : int32_t {
  kBack = 0,
  kStart = 1,
  kUpperBox = 2,
  kLowerBox = 3,
  kCopy = 4,
  kDelete = 5,
  kKindBattles = 6,
  kKindOperations = 7,
  kKindCampaigns = 8,
  kKindUserBattles = 9,
  kKindSaves = 10,
  kUpperBar = 11,
  kLowerBar = 12,
  kSeeEnemyP = 13,
  kSeeEnemyO = 14,
  kInitiativeP = 15,
  kInitiativeO = 16,
  kFullInfoP = 17,
  kFullInfoO = 18,
  kObeyP = 19,
  kObeyO = 20,
  kEndTimer = 21,
  kEndSDeath = 22,
  kEndSDWarn = 23,
  kTimerMenu = 24,
  kSidePlate = 25,
  kSide0 = 26,
  kSide1 = 27,
  kQuit = 28,
  kEndMorale = 29,
  kMapPreview = 30,
};

// The rows stand in the order of the gadget numbers because Enter takes the scroll bar rows by
// position, as in kRows[kUpperBar]. A row put in out of order would hand it the wrong rectangle.
const GadgetRow kRows[] = {
    {kBack, 226, kGadgetHeldHoverButton, 599, 544, 100, 29},
    {kStart, 224, kGadgetHeldHoverButton, 699, 544, 94, 29},
    {kUpperBox, kCommandRowImage, kGadgetListBox, 18, 76, 403, 234},
    {kLowerBox, kCommandRowImage, kGadgetListBox, 18, 365, 403, 166},
    {kCopy, 228, kGadgetHeldHoverButton, 126, 531, 94, 29},
    {kDelete, 220, kGadgetHeldHoverButton, 27, 531, 99, 29},
    {kKindBattles, 216, kGadgetSelectButton, 16, 37, 146, 35},
    {kKindOperations, 225, kGadgetSelectButton, 159, 37, 146, 35},
    {kKindCampaigns, 218, kGadgetSelectButton, 306, 37, 146, 35},
    {kKindUserBattles, 215, kGadgetSelectButton, 14, 332, 146, 35},
    {kKindSaves, 229, kGadgetSelectButton, 160, 332, 146, 35},
    {kUpperBar, 231, kGadgetScrollBar, 427, 79, 20, 235},
    {kLowerBar, 231, kGadgetScrollBar, 428, 374, 19, 153},
    {kSeeEnemyP, 219, kGadgetImageToggle, 503, 325, 12, 12},
    {kSeeEnemyO, 219, kGadgetImageToggle, 752, 325, 12, 12},
    {kInitiativeP, 219, kGadgetImageToggle, 503, 345, 12, 12},
    {kInitiativeO, 219, kGadgetImageToggle, 752, 345, 12, 12},
    {kFullInfoP, 219, kGadgetImageToggle, 503, 365, 12, 12},
    {kFullInfoO, 219, kGadgetImageToggle, 752, 365, 12, 12},
    {kObeyP, 219, kGadgetImageToggle, 503, 385, 12, 12},
    {kObeyO, 219, kGadgetImageToggle, 752, 385, 12, 12},
    {kEndTimer, 219, kGadgetImageToggle, 503, 468, 12, 12},
    {kEndSDeath, 219, kGadgetImageToggle, 503, 487, 12, 12},
    {kEndSDWarn, 219, kGadgetImageToggle, 503, 507, 12, 12},
    {kTimerMenu, 238, kGadgetMenuBelow, 650, 466, 131, 16},
    {kSidePlate, 234, kGadgetHeldHoverToggle, 484, 187, 197, 26},
    {kSide0, 235, kGadgetHeldHoverButton, 486, 189, 145, 25},
    {kSide1, 236, kGadgetHeldHoverButton, 632, 189, 145, 25},
    {kQuit, 227, kGadgetHeldHoverButton, 399, 544, 98, 29},
    {kEndMorale, 219, kGadgetImageToggle, 503, 448, 12, 12},
    {kMapPreview, 245, kGadgetHeldHoverButton, 499, 544, 98, 29},
};
const GadgetTable kTable{kCommandGadgets, kRows};

// The rule toggles: gadget, rule flag of the set-up record, preference.
struct RuleToggle {
  int32_t gadget, rule, pref;
};
// Gadgets ending in P belong to side 1 and those ending in O to side 0. The preference given for
// kEndMorale holds for games of kind 1; ToggleRule swaps in another one for the rest.
const RuleToggle kRuleToggles[] = {
    {kSeeEnemyP, kRuleSeeEnemy1, kPrefSeeEnemyP},
    {kSeeEnemyO, kRuleSeeEnemy0, kPrefSeeEnemyO},
    {kInitiativeP, kRuleInitiative1, kPrefInitiativeP},
    {kInitiativeO, kRuleInitiative0, kPrefInitiativeO},
    {kFullInfoP, kRuleFullInfo1, kPrefFullInfoP},
    {kFullInfoO, kRuleFullInfo0, kPrefFullInfoO},
    {kObeyP, kRuleObey1, kPrefObeyP},
    {kObeyO, kRuleObey0, kPrefObeyO},
    {kEndTimer, kRuleEndTimer, kPrefEndTimer},
    {kEndSDeath, kRuleEndSDeath, kPrefEndSDeath},
    {kEndSDWarn, kRuleEndSDWarn, kPrefEndSDWarn},
    {kEndMorale, kRuleEndMorale, kPrefEndBatMor},
};

// These repeat the list box rows of kRows as edges instead of sizes: 18 + 403 = 421 and 76 + 234 =
// 310 for the upper box, 365 + 166 = 531 for the lower. Change both places together.
constexpr Rect kUpperBoxRect{18, 76, 421, 310}, kLowerBoxRect{18, 365, 421, 531};
// Index 0 is the left knob, which sets side 1, and index 1 the right knob, which sets side 0. The
// tracks have no rows in kRows, so Click tests these rectangles itself.
constexpr Rect kTrackRects[2] = {{494, 261, 617, 283}, {647, 261, 770, 283}};
constexpr int32_t kTrackImages[2] = {222, 214};
constexpr int32_t kKnobImage = 237, kEmblemImage = 233, kBalanceImage = 221, kCoverImage = 213;
constexpr int32_t kKnobY = 261, kEmblemX = 476, kEmblemY = 68, kBalanceX = 525, kBalanceY = 219;
constexpr int32_t kCoverX = 500, kCoverY = 505, kTimerItemSet = 240, kChatBarX = 11, kChatBarY = 580;
// Parts of the screen picture that are copied back before gadgets are drawn again: under the cover
// image, under the end rules, and under the whole rule block when it is locked.
constexpr Rect kCoverArea{500, 505, 646, 522}, kRulesArea{503, 446, 630, 535}, kLockedArea{501, 325, 766, 519};

// State kept outside the screen object, so the lists, selection and scroll position are still
// there when the screen is entered again. Arrays indexed by box use 0 for upper and 1 for lower,
// while savedStrength is indexed by player side.
struct Module {
  CommandScreen* instance = nullptr;
  // live is the choice being edited. saved is the copy StartChosen takes when a server moves on to
  // the network screen, and RestoreChoice copies it back.
  CommandListState live, saved;
  int32_t scroll[2] = {0, 0};  // upper, lower: first shown entry
  int16_t visibleRows[2] = {1, 1};
  // Set by FillBox, so it is current only after the box has been filled; the scroll range and the
  // selection check in UpdateLists both depend on it.
  int16_t entryCount[2] = {0, 0};
  int32_t savedStrength[2] = {2, 2};  // by side, from a chosen saved game
  // Knob rectangles in layout coordinates. They rest on the stops of kKnobPositions except during
  // a drag, when the left edge may be anywhere on the track.
  Rect knobs[2] = {};
  DrawingPort* drawing[2] = {nullptr, nullptr};
  // The clean piece of screen picture behind each box. DrawBoxes lays it down before the rows, so
  // old rows and selection frames do not show through.
  DrawingPort* background[2] = {nullptr, nullptr};
};
Module m;

GadgetRowBuilder& Builder() { return scr_RowBuilder(1); }

GameSetup* Setup() { return game_Setup(); }
// Gives null when no screen exists, and the helpers below pass that on as "do nothing" or "false",
// so they may be called for a gadget that has not been created.
Gadget* G(int32_t i) { return m.instance ? gdg_Get(m.instance->gadgets, i) : nullptr; }
void Enable(int32_t i, bool on) {
  if (Gadget* g = G(i)) gdg_SetEnabled(g, on);
}
void Check(int32_t i, bool on) {
  if (Gadget* g = G(i)) gdg_SetChecked(g, on);
}
bool IsEnabled(int32_t i) {
  const Gadget* g = G(i);
  return g && gdg_IsEnabled(g);
}
bool IsChecked(int32_t i) {
  const Gadget* g = G(i);
  return g && gdg_IsChecked(g);
}
int32_t Count(GameFileList* list) { return list ? list->count : 0; }
// Both tests are needed: lowerKind stays at kListSaves while the player is choosing in the upper
// box.
bool SavedGameChosen() { return m.live.side == 1 && m.live.lowerKind == kListSaves; }
Rect LocalRect(const Rect& r) { return Rect{0, 0, r.right - r.left, r.bottom - r.top}; }

const Rect& MenuRect() { return scr_MenuRect(); }

// Wipes whatever was drawn over an area by putting the screen picture back there. Without a back
// buffer or picture it does nothing, and if the temporary port cannot be made the area stays as it
// is. The caller's port is restored at the end.
void CopyFromPicture(const Rect& area) {
  DrawingPort* back = scr_BackBuffer();
  if (!back || !scr_ScreenPicture()) return;
  // Redraw the picture clipped to the area: the picture covers the whole layout rectangle.
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  DrawingPort* tmp = nullptr;
  if (qd_NewOffscreenPort(&tmp, 16, scr_LayoutRect()) == 0 && tmp) {
    qd_SetPort(tmp);
    qd_DrawPicture(scr_ScreenPicture(), scr_LayoutRect());
    gfx_BlitRect(tmp, back, area, area);
    qd_DisposePort(tmp);
  }
  if (saved) qd_SetPort(saved);
}

void DrawImageKeyed(int32_t set, int32_t x, int32_t y, int32_t frame) {
  if (DrawingPort* back = scr_BackBuffer()) gdg_DrawImageKeyed(back, uint32_t(set), x, y, uint32_t(frame));
}

// The lists' entry for the game set-up's path builder: the chosen list's folder and entry name.
bool ChosenEntryPath(char* out) {
  GameFileList* list = m.live.side == 0 ? m.live.upperList : m.live.lowerList;
  const int32_t i = m.live.side == 0 ? m.live.upperSelection : m.live.lowerSelection;
  // The selection can outlive its list's contents, for example after a deletion, so it is checked
  // against the current count before the name is fetched.
  if (!list || i < 0 || i >= list->count) return false;
  const int n = std::snprintf(out, kSetupPathSize, "%s%s", list->folderPath, list->GetName(i));
  // snprintf returns the length it wanted to write, so a result of kSetupPathSize or more means
  // the path was cut. Such a path is refused, not used in its shortened form.
  return n > 0 && n < kSetupPathSize;
}

// dest must have room for kSetupPathSize characters. A null name becomes an empty string and a
// longer one is cut to fit.
void CopyName(char* dest, const char* name) { std::snprintf(dest, kSetupPathSize, "%s", name ? name : ""); }

// ---- rows ----

struct RowFamily {
  int32_t kind;
  // Limit handed to ui_TruncateText for the description column; the lower box's rows get 163 where
  // the upper ones get 260.
  int32_t descriptionWidth;
  // How far the selection frame stops short of the row's right edge.
  int32_t inset;
  int16_t boxSide;     // 0 upper list box, 1 lower
  int16_t choiceSide;  // the side a selection of this row sets
};
// The row callbacks further down pick their family by position in this table, so its order is
// fixed: battles, operations, campaigns, user battles, saves.
constexpr RowFamily kFamilies[5] = {
    {kListBattles, 260, 55, 0, 0},     {kListOperations, 260, 47, 0, 0}, {kListCampaigns, 260, 47, 0, 1},
    {kListUserBattles, 163, 47, 1, 1}, {kListSaves, 163, 47, 1, 1},
};

// Draws one row as name, description and a last column, and returns 0 when the row has no entry
// behind it or drawing cannot begin. The same text buffer serves the columns in turn, so each must
// be drawn before the next is written.
uint8_t DrawRow(const RowFamily& f, ListBoxRow* row, const Rect& rect) {
  GameFileList* list = cmd_ListOfKind(f.kind);
  // Rows are numbered from the top of the box, so the first shown entry is added: with entry 6 at
  // the top, row 2 stands for entry 8.
  const int32_t entry = (f.boxSide == 0 ? m.live.upperFirstShown : m.live.lowerFirstShown) + row->rowNumber;
  if (!list || entry < 0 || entry >= list->count) return 0;
  if (DrawingPort* port = qd_CurrentPort()) gdg_DrawImage(port, kCommandRowImage, rect.left, rect.top, 0, 0);
  if (!qd_BeginDraw()) return 0;
  qd_UseTextStyle(0);
  char text[kTruncateField];
  std::snprintf(text, sizeof text, "%s", list->GetName(entry));
  ui_TruncateText(text, 148, true);
  ui_DrawShadowText(text, rect.left + 5, rect.bottom - 4);
  const char* description = list->GetDescription(entry);
  if (description && *description) {
    std::snprintf(text, sizeof text, "%s", description);
    ui_TruncateText(text, f.descriptionWidth, true);
    ui_DrawText(text, rect.left + 160, rect.bottom - 4, 56);
  }
  // For a saved game the last column is a text chosen by the entry's kind, string 19457 plus that
  // kind. The other lists supply the text themselves, and null is shown as empty.
  if (f.kind == kListSaves)
    std::snprintf(text, sizeof text, "%s", res_GetString(19457 + list->GetEntryKind(entry)));
  else
    std::snprintf(text, sizeof text, "%s", list->GetExtraText(entry) ? list->GetExtraText(entry) : "");
  ui_DrawText(text, rect.left + 350, rect.bottom - 4, 248);
  // Kind and index are both compared, because the entry with the same index in the other box would
  // otherwise get a frame too.
  if (f.kind == m.instance->ChosenKind() && entry == m.instance->ChosenIndex()) {
    qd_ForeColorIndex(211);
    qd_FrameRect(Rect{rect.left, rect.top + 3, rect.right - f.inset, rect.bottom + 2});
  }
  qd_EndDraw();
  return 1;
}

// Selects the clicked entry and may ask for the game to start. It does not start it here: it
// leaves pending value 1, which Click picks up after the hit test and turns into the Start
// command.
uint8_t SelectRow(const RowFamily& f, ListBoxRow* row) {
  int16_t& selection = f.boxSide == 0 ? m.live.upperSelection : m.live.lowerSelection;
  const int32_t entry = (f.boxSide == 0 ? m.live.upperFirstShown : m.live.lowerFirstShown) + row->rowNumber;
  // A click on the row that is already chosen counts as a request to start, however long ago it
  // was chosen.
  if (entry == selection && m.live.side == f.choiceSide) {
    scr_SetPendingValue(1);
  } else {
    selection = int16_t(entry);
    m.live.side = f.choiceSide;
    const uint32_t now = scrc_Milliseconds();
    // The row's first owner word keeps the time of its last click and the second tells whether
    // that time has been set. The subtraction is unsigned, so it survives a counter wrap: from
    // 0xFFFFFFF0 to 0x10 gives 32.
    const uint32_t last = uint32_t(row->ownerWords[0]);
    if (row->ownerWords[1] && now - last <= pf::win_DoubleClickTime()) scr_SetPendingValue(1);
    row->ownerWords[0] = int32_t(now);
    row->ownerWords[1] = 1;
  }
  snd_Play(kSoundDrag, false);
  return 1;
}

// Rebuilds a box's rows from m.scroll and updates the entry count. The first shown entry is set to
// the same scroll value, because DrawRow and SelectRow add it to the row number; if the two
// differed, a click would select another entry than the one seen.
void FillBox(int32_t side) {
  Gadget* box = G(side == 0 ? kUpperBox : kLowerBox);
  GameFileList* list = side == 0 ? m.live.upperList : m.live.lowerList;
  if (!box) return;
  gdg_ClearListBox(box);
  if (list)
    list->FillRows(box, m.scroll[side], &m.entryCount[side], m.visibleRows[side], kCommandRowImage);
  else
    m.entryCount[side] = 0;
  (side == 0 ? m.live.upperFirstShown : m.live.lowerFirstShown) = int16_t(m.scroll[side]);
}

void DrawBoxes() {
  DrawingPort* back = scr_BackBuffer();
  for (int side = 0; side < 2; ++side) {
    const Rect& r = side == 0 ? kUpperBoxRect : kLowerBoxRect;
    // A box whose surface could not be created in Enter is left out, and the other one is still
    // drawn.
    if (!m.drawing[side] || !back) continue;
    if (m.background[side]) gfx_BlitRect(m.background[side], m.drawing[side], LocalRect(r), LocalRect(r));
    if (Gadget* box = G(side == 0 ? kUpperBox : kLowerBox)) gdg_DrawListBox(box, 0);
    gfx_BlitRect(m.drawing[side], back, LocalRect(r), r);
  }
}

// Takes the new position from the bar and redraws the boxes alone. The selection is not touched,
// so the chosen entry may scroll out of view.
void Scrolled(int32_t side) {
  Gadget* bar = G(side == 0 ? kUpperBar : kLowerBar);
  if (!bar || !bar->scrollBar) return;
  m.scroll[side] = bar->scrollBar->value;
  FillBox(side);
  DrawBoxes();
  scr_Present();
}

void DrawKnobs() {
  DrawingPort* back = scr_BackBuffer();
  if (!back) return;
  // Both tracks go down first, which wipes the knobs' former places, and the knobs are then drawn
  // on top.
  for (int k = 0; k < 2; ++k) {
    gdg_DrawImage(back, uint32_t(kTrackImages[k]), kTrackRects[k].left, kTrackRects[k].top, 0, 0);
  }
  for (int k = 0; k < 2; ++k) DrawImageKeyed(kKnobImage, m.knobs[k].left, m.knobs[k].top, 0);
}

// Knob 1 shows side 1's strength (StrengthP), knob 2 side 0's (StrengthO).
int32_t KnobStrength(int32_t knob) {
  const int32_t side = knob == 0 ? 1 : 0;
  // A saved game shows the strengths read from its file. They are kept apart from the set-up
  // record because on a network client ShowChoice does not write them there.
  if (SavedGameChosen()) return m.savedStrength[side];
  const GameSetup* s = Setup();
  // Without a set-up record the knob stands at 2, the middle of the range 0 to 4.
  return s ? s->strength[side] : 2;
}

}  // namespace

// ---- shared rules ----

const int32_t kKnobPositions[2][5] = {{494, 522, 549, 578, 604}, {647, 675, 702, 731, 757}};

// Accepts either a menu item, 0 to 3, or a time, and turns a time into the first item whose limit
// is not below it: 9000 gives 0, 12000 gives 1, 27000 gives 2 and anything longer gives 3.
// Negative values give 0.
int16_t cmd_TimerMenuItem(int32_t timer) {
  if (timer <= 3) return int16_t(std::max(timer, 0));
  if (timer <= 9000) return 0;
  if (timer <= 18000) return 1;
  if (timer <= 27000) return 2;
  return 3;
}
// The way back from item to time: item 2 becomes 9000 * 3 = 27000, which cmd_TimerMenuItem maps to
// 2 again. Items outside 0 to 3 are clamped.
int32_t cmd_TimerOfItem(int32_t item) { return 9000 * (std::clamp(item, 0, 3) + 1); }

// Finds the stop nearest to x and counts strength from the right, so the leftmost stop is 4 and
// the rightmost 0. For knob 0, x = 540 is nearest to 549, stop 2, giving strength 2. On a tie the
// left stop wins: 508 lies 14 from both 494 and 522 and gives 4.
int32_t cmd_SnapStrength(int32_t knob, int32_t x) {
  const int32_t* p = kKnobPositions[knob ? 1 : 0];
  int32_t best = 0;
  for (int32_t i = 1; i < 5; ++i)
    if (std::abs(p[i] - x) < std::abs(p[best] - x)) best = i;
  return 4 - best;
}

// Splits the bar into twentieths: 20 - b of them are filled, plus half a one for each step of knob
// difference d. With b = 10, d = 2 and w = 205 this is (10 + 1) * 10 + 2 = 112, the last 2 being
// half of the remainder 5. The result is held between 1 and w, and a w of 0 or less gives 0.
int32_t cmd_BalanceWidth(int32_t b, int32_t d, int32_t w) {
  if (w <= 0) return 0;
  const double width = ((20 - b) + d * 0.5) * (w / 20) + (w % 20) / 2;
  return std::clamp(static_cast<int32_t>(width), 1, w);
}

CommandScreen* cmd_Instance() { return m.instance; }
CommandListState& cmd_ListState() { return m.live; }
CommandListState& cmd_SavedChoice() { return m.saved; }

// An unknown kind gives null, and so may a list that has not been created; Count treats null as an
// empty list.
GameFileList* cmd_ListOfKind(int32_t kind) {
  switch (kind) {
    case kListBattles:
      return file_BattleList;
    case kListOperations:
      return file_OperationList;
    case kListCampaigns:
      return file_CampaignList;
    case kListUserBattles:
      return file_UserBattleList;
    case kListSaves:
      return file_SaveList;
    default:
      return nullptr;
  }
}

// The lists store plain function pointers with no room for a family, so each kind has a small
// function of its own that passes its entry of kFamilies on.
uint8_t file_DrawBattleRow(ListBoxRow* r, const Rect& rect, int32_t) { return DrawRow(kFamilies[0], r, rect); }
uint8_t file_DrawOperationRow(ListBoxRow* r, const Rect& rect, int32_t) { return DrawRow(kFamilies[1], r, rect); }
uint8_t file_DrawCampaignRow(ListBoxRow* r, const Rect& rect, int32_t) { return DrawRow(kFamilies[2], r, rect); }
uint8_t file_DrawUserBattleRow(ListBoxRow* r, const Rect& rect, int32_t) { return DrawRow(kFamilies[3], r, rect); }
uint8_t file_DrawSaveRow(ListBoxRow* r, const Rect& rect, int32_t) { return DrawRow(kFamilies[4], r, rect); }
uint8_t file_SelectBattleRow(ListBoxRow* r, const Rect&, int32_t, int32_t) { return SelectRow(kFamilies[0], r); }
uint8_t file_SelectOperationRow(ListBoxRow* r, const Rect&, int32_t, int32_t) { return SelectRow(kFamilies[1], r); }
uint8_t file_SelectCampaignRow(ListBoxRow* r, const Rect&, int32_t, int32_t) { return SelectRow(kFamilies[2], r); }
uint8_t file_SelectUserBattleRow(ListBoxRow* r, const Rect&, int32_t, int32_t) { return SelectRow(kFamilies[3], r); }
uint8_t file_SelectSaveRow(ListBoxRow* r, const Rect&, int32_t, int32_t) { return SelectRow(kFamilies[4], r); }

void cmd_CreateGameLists() {
  file_CreateGameLists();
  struct Attach {
    GameFileList* list;
    ListBoxDraw draw;
    ListBoxClick select;
  };
  const Attach attach[] = {
      {file_BattleList, &file_DrawBattleRow, &file_SelectBattleRow},
      {file_OperationList, &file_DrawOperationRow, &file_SelectOperationRow},
      {file_CampaignList, &file_DrawCampaignRow, &file_SelectCampaignRow},
      {file_UserBattleList, &file_DrawUserBattleRow, &file_SelectUserBattleRow},
      {file_SaveList, &file_DrawSaveRow, &file_SelectSaveRow},
  };
  for (const Attach& a : attach)
    if (a.list) {
      a.list->rowDraw = a.draw;
      a.list->rowSelect = a.select;
    }
  m.live.upperList = cmd_ListOfKind(m.live.upperKind);
  m.live.lowerList = cmd_ListOfKind(m.live.lowerKind);
  // Registers the function, not a path: ChosenEntryPath reads m.live at the moment it is called,
  // so m.live has to be up to date before a path is built.
  game_SetListPathSource(&ChosenEntryPath);
}

// ---- the screen ----

CommandScreen::CommandScreen() : QVScreen(0) {
  Destroy();  // the gadget list exists only between Enter and Leave
  m.instance = this;
  // Asks the next Enter to begin with the default lists and first entries. Enter clears the flag,
  // so later visits by the same screen object keep the player's choice.
  m.live.reset = 1;
}

CommandScreen::~CommandScreen() {
  // Cleared only if this object is still the registered one, so that destroying an old screen does
  // not unhook a newer one.
  if (m.instance == this) m.instance = nullptr;
}

int32_t CommandScreen::ChosenKind() const { return m.live.side == 0 ? m.live.upperKind : m.live.lowerKind; }
int32_t CommandScreen::ChosenIndex() const { return m.live.side == 0 ? m.live.upperSelection : m.live.lowerSelection; }

// Builds gadgets, surfaces and lists, then draws. The lists need the gadgets to exist, and the
// first Draw needs the picture and layout rectangle, so these come before it.
void CommandScreen::Enter() {
  scr_ClearPendingValue();
  m.entryCount[0] = m.entryCount[1] = 0;
  Destroy();
  DrawingPort* back = scr_BackBuffer();
  gadgets = gdg_CreateList(back, kCommandGadgets);
  GadgetRowBuilder& b = Builder();
  b.list = gadgets;
  b.defaultCallback = &CommandScreen::ButtonCallback;
  for (const GadgetRow& row : kRows) {
    // The boxes and bars are made further down by calls of their own, since the boxes need a
    // drawing surface and the bars extra images.
    if (row.index == kUpperBox || row.index == kLowerBox || row.index == kUpperBar || row.index == kLowerBar) continue;
    // The side plate starts hidden and disabled; ShowSide brings it up in place of the two side
    // buttons when a saved game is chosen.
    if (row.index == kSidePlate) {
      b.hidden = 1;
      b.enabled = 0;
    }
    b.rowIndex = row.index;
    gdg_CreateFromRow(&b, kTable, row.index);
  }
  if (Gadget* menu = G(kTimerMenu)) gdg_SetupMenu(menu, kTimerItemSet, 4, 0, -3);
  const LayoutPoint origin = gdg_LayoutOrigin();
  auto offset = [&](Rect r) {
    return Rect{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
  };
  // The list boxes draw on surfaces of their own, copied into the back buffer.
  for (int side = 0; side < 2; ++side) {
    const Rect& r = side == 0 ? kUpperBoxRect : kLowerBoxRect;
    m.drawing[side] = m.background[side] = nullptr;
    // A failed allocation leaves null here, which DrawBoxes, Draw and Leave test for.
    if (qd_NewOffscreenPort(&m.drawing[side], 16, LocalRect(r)) != 0) m.drawing[side] = nullptr;
    if (qd_NewOffscreenPort(&m.background[side], 16, LocalRect(r)) != 0) m.background[side] = nullptr;
    gdg_PutInList(gdg_CreateListBox(m.drawing[side], offset(r)), gadgets, side == 0 ? kUpperBox : kLowerBox);
  }
  // The bars take table entries 11 and 12.
  for (int side = 0; side < 2; ++side) {
    Gadget* bar = gdg_CreateScrollBar(kTable, nullptr, kRows[side == 0 ? kUpperBar : kLowerBar], 232, 230, 232, 1);
    gdg_PutInList(bar, gadgets, side == 0 ? kUpperBar : kLowerBar);
  }
  ImageSize rowSize{0, 0};
  gdg_GetImageEntry(kCommandRowImage, 0, &rowSize);
  // The size stays 0 if the image entry supplies none, so the height is raised to at least 1 to
  // keep the divisions below valid.
  const int32_t rowHeight = std::max(1, rowSize.height);
  // Only whole rows count: a row height of 18 would give 234 / 18 = 13 rows above and 166 / 18 = 9
  // below.
  m.visibleRows[0] = int16_t(std::max(1, 234 / rowHeight));
  m.visibleRows[1] = int16_t(std::max(1, 166 / rowHeight));
  PlaceStrengthKnobs();
  const Rect& menuRect = MenuRect();
  in_SetCursorOffset(-menuRect.left, -menuRect.top);
  if (scr_History()[1] == kModeBattle) {
    dd_UseMenuMode();
    scr_UpdateScreenRects();
  }
  cmd_CreateGameLists();
  if (m.live.reset) {
    m.live.upperSelection = m.live.lowerSelection = 0;
    m.live.upperFirstShown = m.live.lowerFirstShown = 0;
    m.scroll[0] = m.scroll[1] = 0;
    m.live.upperKind = kListBattles;
    m.live.lowerKind = kListUserBattles;
    m.live.side = 0;
    m.live.reset = 0;
  }
  // Fetched once more because the reset above may have changed the kinds after cmd_CreateGameLists
  // looked them up.
  m.live.upperList = cmd_ListOfKind(m.live.upperKind);
  m.live.lowerList = cmd_ListOfKind(m.live.lowerKind);
  scr_SetCurrentScreen(this);
  snd_StartAmbience();
  chat_CreateBar(kChatBarX, kChatBarY);
  scr_ReleaseScreenPicture();
  scr_SetScreenPicture(res_GetPicture(kCommandPicture));
  scr_SetLayoutRect(Rect{0, 0, kMenuWidth, kMenuHeight});
  SetSurface(back);
  // In a network game the Back button is disabled, and Command also ignores kBack, whichever way
  // it arrives.
  if (const GameSetup* s = Setup(); s && s->network) Enable(kBack, false);
  Draw();
  scr_Present();
}

void CommandScreen::Leave() {
  scr_ReleaseScreenPicture();
  in_ClearCursorOffset();
  chat_FreeBar();
  for (int side = 0; side < 2; ++side) {
    if (m.drawing[side]) qd_DisposePort(m.drawing[side]);
    if (m.background[side]) qd_DisposePort(m.background[side]);
    // Set to null so that a second Leave, which Idle can cause when the program is quitting, does
    // not dispose the surfaces twice.
    m.drawing[side] = m.background[side] = nullptr;
  }
  Destroy();
  // The row builder is shared, so it must not go on pointing at the gadget list that has just been
  // destroyed.
  Builder().list = nullptr;
}

void CommandScreen::Draw() {
  DrawingPort* back = scr_BackBuffer();
  if (!back || !gadgets) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  qd_DrawPicture(scr_ScreenPicture(), scr_LayoutRect());
  for (int side = 0; side < 2; ++side) {
    const Rect& r = side == 0 ? kUpperBoxRect : kLowerBoxRect;
    // The box backgrounds are taken right after the picture is drawn and before UpdateLists adds
    // anything. Taken later, they would contain rows and gadgets, which would then reappear at
    // each scroll.
    if (m.background[side]) gfx_BlitRect(back, m.background[side], r, LocalRect(r));
  }
  UpdateLists();
  DrawBalanceBar();
  if (saved) qd_SetPort(saved);
  chat_RedrawBar();
}

// Brings lists, bars, selection, set-up record and screen into line after a change. The order
// matters: the kinds are settled first, FillBox then yields the counts, and the selection is
// checked against those counts before it is applied by ChooseUpper or ChooseLower.
void CommandScreen::UpdateLists() {
  CheckListKinds();
  m.live.upperList = cmd_ListOfKind(m.live.upperKind);
  m.live.lowerList = cmd_ListOfKind(m.live.lowerKind);
  for (int side = 0; side < 2; ++side) {
    Gadget* bar = G(side == 0 ? kUpperBar : kLowerBar);
    if (bar && bar->scrollBar) bar->scrollBar->value = int16_t(m.scroll[side]);
    FillBox(side);
    // The highest scroll position that still fills the box: 20 entries with 13 visible rows give
    // 7. A list shorter than the box gives 0.
    const int32_t top = std::max(0, m.entryCount[side] - m.visibleRows[side]);
    if (bar)
      gdg_SetupScrollBar(bar, 0, int16_t(top), int16_t(m.scroll[side]),
                         side == 0 ? &CommandScreen::UpperScrolled : &CommandScreen::LowerScrolled, nullptr, 75, 1,
                         m.visibleRows[side]);
  }
  // A selection past the end, as after a deletion or a change of list, falls back to the first
  // entry. An empty list ends up at 0 as well, which Choose then recognises as not valid.
  if (m.live.upperSelection >= m.entryCount[0]) {
    m.live.upperSelection = 0;
    m.scroll[0] = 0;
    m.live.upperFirstShown = 0;
  }
  if (m.live.lowerSelection >= m.entryCount[1]) {
    m.live.lowerSelection = 0;
    m.scroll[1] = 0;
    m.live.lowerFirstShown = 0;
  }
  if (m.live.side == 0)
    ChooseUpper();
  else
    ChooseLower();
  RefreshLists();
  // The kind buttons work as two radio groups: the five are cleared, then one is checked for the
  // upper box and one for the lower.
  for (int32_t i = kKindBattles; i <= kKindSaves; ++i) Check(i, false);
  Check(kKindBattles + m.live.upperKind, true);
  Check(kKindUserBattles + (m.live.lowerKind - kListUserBattles), true);
  DrawBalanceBar();
}

void CommandScreen::CheckListKinds() {
  // The button is found as kKindBattles plus the kind, so the list kinds must be numbered from 0
  // in the same order as the buttons.
  for (int32_t kind = kListBattles; kind <= kListSaves; ++kind)
    Enable(kKindBattles + kind, Count(cmd_ListOfKind(kind)) > 0);
  // When the upper kind has no entries, the first upper kind that has some takes its place. If
  // none has, the program is told to exit with a message, and kind goes back to battles so that it
  // stays in range.
  if (Count(cmd_ListOfKind(m.live.upperKind)) == 0) {
    int32_t kind = kListBattles;
    while (kind <= kListCampaigns && Count(cmd_ListOfKind(kind)) == 0) ++kind;
    if (kind > kListCampaigns) {
      dlg_FatalExit(res_GetString(kNoUpperListText));
      kind = kListBattles;
    }
    m.live.upperKind = kind;
    // The scroll position is kept only if the new list can fill the box from there: with 15
    // entries, 13 rows and scroll 5, 15 is less than 18 and the list starts at the top.
    if (Count(cmd_ListOfKind(kind)) < m.visibleRows[0] + m.scroll[0]) m.scroll[0] = 0;
  }
  if (Count(cmd_ListOfKind(m.live.lowerKind)) == 0) {
    // With nothing in either lower list the choice moves to the battles above. Otherwise the lower
    // box changes over to its other kind.
    const bool bothEmpty = Count(file_UserBattleList) == 0 && Count(file_SaveList) == 0;
    if (bothEmpty && m.live.side == 1) {
      m.live.side = 0;
      m.live.upperKind = kListBattles;
    } else {
      m.live.lowerKind = m.live.lowerKind == kListUserBattles ? kListSaves : kListUserBattles;
      if (Count(cmd_ListOfKind(m.live.lowerKind)) < m.visibleRows[1] + m.scroll[1]) m.scroll[1] = 0;
    }
  }
}

namespace {
// Copies the chosen entry into the set-up record and builds its path. With an index outside the
// list the game kind is kept and the file name becomes empty.
void Choose(GameFileList* list, int32_t kind, int32_t index) {
  GameSetup* s = Setup();
  if (!s) return;
  const bool valid = list && index >= 0 && index < list->count;
  s->gameKind = valid ? list->GetGameKind(index) : s->gameKind;
  s->listChoice = kind == kListSaves ? 1 : 0;
  s->copiedBattle = kind == kListUserBattles ? 1 : 0;
  CopyName(s->fileName, valid ? list->GetName(index) : "");
  // A saved game brings its own rules, so the preferences are not loaded for it.
  if (kind != kListSaves) game_InitSetupFromPrefs(s);
  game_BuildChosenPath(s);
  // Games of kind 1 have no end by morale, so the rule is cleared and its toggle disabled. This
  // follows the loading of the preferences, which could otherwise put the flag back.
  if (s->gameKind == 1) {
    s->ruleFlags[kRuleEndMorale] = 0;
    Enable(kEndMorale, false);
  } else {
    s->ruleFlags[kRuleEndMorale] = 1;
    Enable(kEndMorale, true);
  }
}
}  // namespace

void CommandScreen::ChooseUpper() {
  if (m.live.side != 0) return;
  Choose(m.live.upperList, m.live.upperKind, m.live.upperSelection);
}

void CommandScreen::ChooseLower() {
  if (m.live.side != 1) return;
  // On this screen, with both lower lists empty, there is nothing to choose and the set-up record
  // is left alone.
  if (scr_GetMode() == kModeCommand && Count(file_UserBattleList) == 0 && Count(file_SaveList) == 0) return;
  Choose(m.live.lowerList, m.live.lowerKind, m.live.lowerSelection);
}

// Shows the current choice. ShowChoice runs first because it sets the gadget states and the saved
// strengths that the drawing and the knobs below rely on.
void CommandScreen::RefreshLists() {
  ShowChoice();
  DrawingPort* back = scr_BackBuffer();
  // Removes an earlier cover image before the gadgets are drawn; the cover goes back on top
  // afterwards if kRuleEndSDeath is off.
  CopyFromPicture(kCoverArea);
  gdg_DrawList(gadgets);
  const GameSetup* s = Setup();
  if (s && !s->ruleFlags[kRuleEndSDeath]) DrawImageKeyed(kCoverImage, kCoverX, kCoverY, 0);
  PlaceStrengthKnobs();
  DrawKnobs();
  if (back) DrawBoxes();
}

// Fits the gadgets to the choice. For a new game the rules come from the preferences and can be
// changed; for a saved game they are read from its file and locked. Copy and Delete apply to the
// lower list, so they are enabled for side 1 only.
void CommandScreen::ShowChoice() {
  Enable(kCopy, m.live.side == 1);
  Enable(kDelete, m.live.side == 1);
  GameSetup* s = Setup();
  if (!s) return;
  if (!SavedGameChosen()) {
    game_InitSetupFromPrefs(s);
    ShowRules();
    EnableRules(true);
    ShowSide(false);
    Gadget* warn = G(kEndSDWarn);
    if (warn) {
      // The warning toggle belongs to kRuleEndSDeath, so it is shown and usable only while that
      // rule is on.
      if (s->ruleFlags[kRuleEndSDeath]) {
        gdg_Show(warn);
        gdg_SetEnabled(warn, true);
      } else {
        gdg_Hide(warn);
        gdg_SetEnabled(warn, false);
      }
    }
    return;
  }
  GameSettings saved;
  char path[kSetupPathSize] = {};
  // If the file cannot be read, the toggles, strengths and timer keep their former values, but the
  // rules are locked all the same.
  const bool read = ChosenEntryPath(path) && game_ReadSettings(saved, path);
  if (read) {
    for (const RuleToggle& t : kRuleToggles) Check(t.gadget, saved.ruleFlags[t.rule] != 0);
    game_SetSideAndStore(s, saved.localSide, false);
    m.savedStrength[0] = saved.strength[0];
    m.savedStrength[1] = saved.strength[1];
    // A network client does not write the strengths into the shared set-up record; its knobs still
    // show them through savedStrength.
    if (!net_IsClient()) {
      s->strength[0] = saved.strength[0];
      s->strength[1] = saved.strength[1];
    }
  }
  EnableRules(false);
  ShowSide(true);
  if (Gadget* menu = G(kTimerMenu); menu && read) gdg_SetMenuSelection(menu, cmd_TimerMenuItem(saved.timeLimit));
}

void CommandScreen::ShowRules() {
  const GameSetup* s = Setup();
  if (!s) return;
  for (const RuleToggle& t : kRuleToggles) Check(t.gadget, s->ruleFlags[t.rule] != 0);
  Enable(kEndSDWarn, IsChecked(kEndSDeath));
  if (Gadget* menu = G(kTimerMenu)) gdg_SetMenuSelection(menu, cmd_TimerMenuItem(s->timeLimit));
  // The picture is put back before the gadgets are drawn, so the earlier state of the toggles and
  // the cover does not remain underneath.
  CopyFromPicture(kRulesArea);
  gdg_DrawList(gadgets);
  if (!s->ruleFlags[kRuleEndSDeath]) DrawImageKeyed(kCoverImage, kCoverX, kCoverY, 0);
}

void CommandScreen::EnableRules(bool on) {
  // The loop covers gadgets 13 to 24, which are the rule toggles and the timer menu. kEndMorale is
  // number 29 and is handled separately below.
  for (int32_t i = kSeeEnemyP; i <= kTimerMenu; ++i) Enable(i, on);
  // A battle has no end by morale: its toggle stays off however the rules are unlocked.
  const GameSetup* s = Setup();
  Enable(kEndMorale, on && !(s && s->gameKind == 1));
  if (!on) CopyFromPicture(kLockedArea);
}

// The plate and the two buttons share the same strip of the screen, so one kind is hidden before
// the other is shown. Of the buttons, only that of the current side is enabled, and pressing it
// changes to the other side.
void CommandScreen::ShowSide(bool savedGame) {
  const GameSetup* s = Setup();
  const int32_t side = s ? s->localSide : 0;
  Gadget* plate = G(kSidePlate);
  Gadget* b0 = G(kSide0);
  Gadget* b1 = G(kSide1);
  if (!savedGame) {
    if (plate) gdg_Hide(plate);
    if (b0) gdg_Show(b0);
    if (b1) gdg_Show(b1);
    Enable(kSide0, side == 0);
    Enable(kSide1, side == 1);
  } else {
    Enable(kSide0, false);
    Enable(kSide1, false);
    if (b0) gdg_Hide(b0);
    if (b1) gdg_Hide(b1);
    if (plate) gdg_Show(plate);
  }
  // The frame of the emblem image is the side number itself.
  DrawImageKeyed(kEmblemImage, kEmblemX, kEmblemY, side);
}

// Flips one rule in the set-up record and stores it as a preference. The store has to come before
// UpdateLists, because for a new game that runs game_InitSetupFromPrefs again and the change would
// be lost.
void CommandScreen::ToggleRule(int32_t gadget) {
  GameSetup* s = Setup();
  if (!s) return;
  if (gadget == kEndSDWarn && !IsChecked(kEndSDeath)) return;
  for (const RuleToggle& t : kRuleToggles) {
    if (t.gadget != gadget) continue;
    s->ruleFlags[t.rule] = s->ruleFlags[t.rule] ? 0 : 1;
    int32_t pref = t.pref;
    // End by morale has two preferences, one for games of kind 1 and one for the others, so the
    // table's entry is replaced here.
    if (gadget == kEndMorale) pref = s->gameKind == 1 ? kPrefEndBatMor : kPrefEndCampMor;
    pref_SetValue(pref, s->ruleFlags[t.rule]);
  }
  UpdateLists();
}

void CommandScreen::PlaceStrengthKnobs() {
  for (int k = 0; k < 2; ++k) {
    const int32_t strength = std::clamp(KnobStrength(k), 0, 4);
    // The stops run from strong to weak, so the index is 4 minus the strength: strength 1 on knob
    // 0 uses stop 3, and the knob spans 578 to 590.
    const int32_t x = kKnobPositions[k][4 - strength];
    m.knobs[k] = Rect{x, kKnobY, x + 12, kKnobY + 22};
  }
}

// Runs its own loop until the button is released, drawing and presenting each frame, then snaps to
// a stop and stores the result. A saved game's strengths are fixed, so its knobs do not move. The
// frame limit ends the loop even if the button is reported as held forever.
void CommandScreen::DragStrengthKnob(int32_t knob) {
  if (SavedGameChosen() || knob < 0 || knob > 1) return;
  Rect& k = m.knobs[knob];
  const Rect& track = kTrackRects[knob];
  const int32_t width = k.right - k.left;
  int32_t x = 0, y = 0;
  // Follows the cursor while the button is held, two pixels a frame.
  for (int frames = 0; in_AnyButtonDown() && frames < 100000; ++frames) {
    scrc_CursorPos(&x, &y);
    x -= MenuRect().left;
    // The cursor is compared with the knob's middle, 6 past its left edge. A gap of less than 2 is
    // ignored, so the knob does not tremble back and forth around the cursor.
    if (std::abs(x - (k.left + 6)) >= 2) {
      const int32_t step = x > k.left + 6 ? 2 : -2;
      // The left edge is held far enough from the track's end for the whole knob to fit: on the
      // first track that is 617 - 12 = 605.
      k.left = std::clamp(k.left + step, track.left, track.right - width);
      k.right = k.left + width;
    }
    DrawKnobs();
    scr_Present();
    app_WaitNextFrame();
  }
  SnapStrengthKnobs();
  DrawKnobs();
  DrawBalanceBar();
  scr_Present();
}

// Moves both knobs to their nearest stops and writes both strengths to the set-up record and the
// preferences. The knob that was not dragged already rests on a stop, so its value stays the same.
void CommandScreen::SnapStrengthKnobs() {
  GameSetup* s = Setup();
  for (int k = 0; k < 2; ++k) {
    const int32_t strength = cmd_SnapStrength(k, m.knobs[k].left);
    const int32_t x = kKnobPositions[k][4 - strength];
    m.knobs[k] = Rect{x, kKnobY, x + (m.knobs[k].right - m.knobs[k].left), kKnobY + 22};
    const int32_t side = k == 0 ? 1 : 0;
    if (s) s->strength[side] = strength;
    pref_SetValue(side == 1 ? kPrefStrengthP : kPrefStrengthO, strength);
  }
}

// Draws frame 1 as the full bar and then the left part of frame 0 over it. The width grows with
// side 1's strength and shrinks with side 0's; without a valid entry the strength sum counts as 0.
void CommandScreen::DrawBalanceBar() {
  GameFileList* list = m.live.side == 0 ? m.live.upperList : m.live.lowerList;
  const int32_t index = ChosenIndex();
  const int32_t b = list && index >= 0 && index < list->count ? list->GetStrengthSum(index) : 0;
  const int32_t d = KnobStrength(0) - KnobStrength(1);
  ImageSize size{0, 0};
  gdg_GetImageEntry(kBalanceImage, 0, &size);
  DrawingPort* back = scr_BackBuffer();
  if (!back || size.width <= 0) return;
  DrawImageKeyed(kBalanceImage, kBalanceX, kBalanceY, 1);
  const int32_t w = cmd_BalanceWidth(b, d, size.width);
  gdg_DrawImagePartKeyed(back, kBalanceImage, Rect{0, 0, w, size.height}, kBalanceX, kBalanceY);
}

void CommandScreen::Click(const InputEvent& event) {
  const Rect& menu = MenuRect();
  // Gadgets and tracks are laid out from the menu rectangle's corner, so the event position is
  // shifted to match.
  const int32_t x = event.x - menu.left, y = event.y - menu.top;
  // An old value is dropped first, so that what is found after the hit test was set by this click.
  scr_ClearPendingValue();
  DrawingPort* saved = qd_CurrentPort();
  if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
  const int32_t hit = gdg_HitTest(gadgets, x, y, int16_t(event.modifiers));
  if (hit >= 0) Command(hit, event.modifiers);
  if (scr_HasPendingValue()) {
    const int32_t value = scr_GetPendingValue();
    // Value 1 is the start request from SelectRow and is obeyed only while Start is enabled. Other
    // values are run as gadget numbers.
    if (value == 1) {
      if (IsEnabled(kStart)) Command(kStart, 0);
    } else {
      Command(value, 0);
    }
  }
  for (int k = 0; k < 2; ++k) {
    const Rect& t = kTrackRects[k];
    // The right and bottom edges do not belong to the track: on the first one x = 616 hits and 617
    // misses.
    if (x >= t.left && x < t.right && y >= t.top && y < t.bottom) {
      DragStrengthKnob(k);
      break;
    }
  }
  if (saved) qd_SetPort(saved);
}

// Carries out a gadget's action, whether it comes from a button callback, a pending value or the
// keyboard. Apart from a few cases it does not ask whether the gadget is enabled, so callers such
// as Key test that first.
void CommandScreen::Command(int32_t gadget, int32_t) {
  GameSetup* s = Setup();
  switch (gadget) {
    case kBack:
      if (s && s->network) break;
      ord_ResetTargeting();
      snd_SetAmbience(0);
      scr_SetMode(kModeMainMenu);
      break;
    case kStart:
      StartChosen();
      break;
    case kUpperBox:
      m.live.side = 0;
      ChooseUpper();
      RefreshLists();
      DrawBalanceBar();
      break;
    case kLowerBox:
      // CheckListKinds disables both buttons when both lower lists are empty, and the choice then
      // stays where it was.
      if (!IsEnabled(kKindUserBattles) && !IsEnabled(kKindSaves)) break;
      m.live.side = 1;
      ChooseLower();
      RefreshLists();
      DrawBalanceBar();
      break;
    case kCopy:
      if (m.live.lowerList && m.live.lowerList->CopyToPlayFolder(m.live.lowerSelection)) {
        // The lists are built again so that the copied file can show up in them.
        cmd_CreateGameLists();
        FillBox(1);
        Draw();
      }
      break;
    case kDelete:
      if (m.live.lowerSelection != -1) DeleteChosen();
      break;
    case kKindBattles:
    case kKindOperations:
    case kKindCampaigns: {
      const int32_t kind = gadget - kKindBattles;
      // Pressing the kind already in use keeps the scroll position; a different kind, or coming
      // over from the lower box, starts at the top.
      if (kind != m.live.upperKind || m.live.side != 0) m.scroll[0] = 0;
      m.live.upperKind = kind;
      m.live.side = 0;
      UpdateLists();
      break;
    }
    case kKindUserBattles:
    case kKindSaves:
      m.scroll[1] = 0;
      m.live.lowerKind = gadget == kKindUserBattles ? kListUserBattles : kListSaves;
      m.live.side = 1;
      UpdateLists();
      break;
    case kSeeEnemyP:
    case kSeeEnemyO:
    case kInitiativeP:
    case kInitiativeO:
    case kFullInfoP:
    case kFullInfoO:
    case kObeyP:
    case kObeyO:
    case kEndTimer:
    case kEndSDeath:
    case kEndSDWarn:
    case kEndMorale:
      ToggleRule(gadget);
      break;
    case kTimerMenu: {
      const Gadget* menu = G(kTimerMenu);
      const int32_t timer = cmd_TimerOfItem(menu ? gdg_GetMenuSelection(menu) : 0);
      // The preference is written before UpdateLists for the same reason as in ToggleRule.
      pref_SetValue(kPrefTimerVal, timer);
      if (s) s->timeLimit = timer;
      UpdateLists();
      DrawBalanceBar();
      break;
    }
    case kSide0:
    case kSide1: {
      // The button means "change sides": side 1 becomes 0, while side 0, or a missing set-up
      // record, gives 1.
      const int32_t side = s && s->localSide == 1 ? 0 : 1;
      pref_SetValue(kPrefPlayerSide, side);
      if (s) game_SetSideAndStore(s, side, true);
      ShowSide(false);
      ShowRules();
      UpdateLists();
      UpdateLists();
      DrawBalanceBar();
      break;
    }
    case kQuit:
      view_DimScreen();
      // Agreeing only sets the exit request, and the program ends later. After a refusal the
      // dimmed screen has to be drawn afresh.
      if (dlg_AskQuit())
        app_SetExitRequest(true);
      else
        scr_InvalidateScreen();
      break;
    case kMapPreview:
      scr_SetMode(kModeMap);
      break;
    default:
      UpdateLists();
      DrawBalanceBar();
      break;
  }
}

namespace {
// Asks for the saved game's name until it is new or may be replaced; false when cancelled.
bool AskGameName(GameSetup* s, const char* initial) {
  char name[kSetupPathSize] = {};
  for (;;) {
    if (!dlg_AskSaveName(name, initial, true)) return false;
    bool exists = false;
    // Names are compared without regard to case, so "Alpha" and "alpha" count as the same saved
    // game. Without a save list no name counts as taken.
    for (int32_t i = 0; file_SaveList && i < file_SaveList->count && !exists; ++i)
      exists = strcasecmp(file_SaveList->GetName(i), name) == 0;
    if (!exists || dlg_AskOverwrite(true)) break;
    // The player declined to replace the file, so the next prompt begins with the name just typed.
    initial = name;
  }
  // The set-up record gets the name only once it is accepted; cancelling leaves the earlier one in
  // place.
  CopyName(s->fileName, name);
  return true;
}
}  // namespace

// Settles game kind, file name and path for the chosen entry, then starts the game, or on a server
// publishes the set-up and goes to the network screen. Without a set-up record nothing happens.
void CommandScreen::StartChosen() {
  GameSetup* s = Setup();
  if (!s) return;
  GameFileList* list = m.live.side == 0 ? m.live.upperList : m.live.lowerList;
  const int32_t index = ChosenIndex();
  const bool valid = list && index >= 0 && index < list->count;
  const bool saved = SavedGameChosen();
  if (saved)
    s->gameKind = valid ? list->GetEntryKind(index) : s->gameKind;
  else if (m.live.side == 0)
    s->gameKind = m.live.upperKind == kListOperations ? 2 : (valid ? list->GetGameKind(index) : s->gameKind);
  s->copiedBattle = m.live.side == 0 ? 0 : (m.live.lowerKind == kListUserBattles ? 1 : 0);
  // Battles and saved games run under the name in the list. Other games are written to a save file
  // by StartGame, so the player is asked for a name, with the entry's own name as a suggestion
  // where one applies.
  if (s->gameKind == 1 || saved) {
    CopyName(s->fileName, valid ? list->GetName(index) : "");
  } else {
    const char* initial = "";
    if (s->copiedBattle && valid)
      initial = list->GetName(index);
    else if (m.live.upperKind != kListBattles && valid)
      initial = list->GetName(index);
    if (!AskGameName(s, initial)) return;
  }
  // Comes after the name is final, since the prompt above may have replaced the one Choose put
  // there.
  game_BuildChosenPath(s);
  if (net_IsServer()) {
    scr_NetServices().publishGameSetup();
    snd_SetAmbience(0);
    scr_SetMode(kModeNetwork);
    m.saved = m.live;
    return;
  }
  StartGame();
}

void CommandScreen::StartGame() {
  GameSetup* s = Setup();
  if (!s) return;
  // A file that does not read is refused with its name before anything is replaced: the game and
  // this screen stay as they were.
  const bool savedGame = SavedGameChosen();
  auto loaded = std::make_unique<GameRecord>();
  game_InitRecord(*loaded);
  bool read = false;
  if (!savedGame) {
    // A game of kind 1 is read from workPath. For the others workPath is where the new save goes,
    // so the source file is in secondPath.
    const std::string& path = s->gameKind == 1 ? s->workPath : s->secondPath;
    OperationDef probe;
    op_SetDefaults(probe);
    read = op_ReadOperationFile(path, probe) == 1;
    // The probe only shows whether the file can be read, and its entry lists are freed whether it
    // could or not.
    op_FreeEntryLists(probe);
    if (!read) data_Warn(data_FormatWithPath(kTextCannotRead, path));
  } else {
    // The reader reports a damaged save itself and gives back an empty record; a save of another
    // version stays loaded and is played.
    read = game_LoadSavedGame(*loaded, s->workPath, true) == 1 || loaded->version != kGameVersion;
    if (!read) strat_FreeOperationManager();
  }
  // The new game record is asked for only after the file has been read, which is what leaves the
  // running game alone on failure.
  GameRecord* record = read ? game_NewGameRecord() : nullptr;
  if (!record) {
    game_FreeRecord(*loaded);
    Draw();
    return;
  }
  if (!savedGame) {
    game_StartChosenGame(*record, s, false, s->workPath);
    // A game that is not a battle is saved at once under the name the player gave.
    if (s->gameKind != 1) game_SaveGame(*record, s->workPath);
  } else {
    // The copy is made before the import, because the set-up is taken from the settings inside the
    // new record.
    game_CopyRecord(*record, *loaded);
    game_ImportSetup(s, &record->settings);
  }
  game_FreeRecord(*loaded);
  snd_SetAmbience(0);
  file_FreeGameLists();
  // The lists have just been freed, so the pointers are cleared; cmd_CreateGameLists sets them
  // again on the next Enter.
  m.live.upperList = m.live.lowerList = nullptr;
  if (s->gameKind == 1) {
    scr_SetMode(kModeBattleGroupEdit);
  } else {
    // The turn is prepared before the strategic mode is set.
    strat_PrepareTurn();
    scr_SetMode(kModeStrategic);
  }
}

void CommandScreen::DeleteChosen() {
  if (!dlg_AskYesNo(res_GetString(kAskDeleteText))) return;
  Idle();
  DrawingPort* back = scr_BackBuffer();
  scrc_ShowBanner(kDeletingText, back);
  DrawingPort* saved = qd_CurrentPort();
  if (back) qd_SetPort(back);
  if (m.live.side == 1) {
    // The list is about to get shorter, so a scrolled box moves up by one and the bar follows,
    // which keeps the box from ending in an empty row.
    if (m.scroll[1] > 0) {
      --m.scroll[1];
      if (Gadget* bar = G(kLowerBar); bar && bar->scrollBar) bar->scrollBar->value = int16_t(m.scroll[1]);
    }
    if (m.live.lowerList) m.live.lowerList->DeleteEntry(m.live.lowerSelection);
  }
  if (saved) qd_SetPort(saved);
  scrc_HideBanner();
  Idle();
  // Draw runs UpdateLists, which moves a selection that now lies past the end back to the first
  // entry.
  Draw();
}

// The key obeys the same condition as the button, which is enabled only while the choice is in the
// lower box.
void CommandScreen::Key(const InputEvent& event) {
  if (event.kind == kInputKeyDown && event.code == 46 && IsEnabled(kDelete)) Command(kDelete, 0);
}

void CommandScreen::Idle() {
  if (app_QuitFlag()) {
    // Leave destroys the gadgets, so the method returns at once and does not go on to the hover
    // update that uses them.
    Leave();
    return;
  }
  scr_UpdateHover(gadgets);
  chat_BarTick();
  scr_Present();
}

// Builds the lists again when the program is activated, so changes to the game files can show. In
// other modes it does nothing.
void CommandScreen::OnActivate() {
  if (scr_GetMode() != kModeCommand) return;
  cmd_CreateGameLists();
  Draw();
  scr_Present();
}

void CommandScreen::RestoreChoice() {
  cmd_CreateGameLists();
  // The copied state brings along the list pointers of the time it was saved, so they are replaced
  // by the current lists straight afterwards, before ChooseUpper or ChooseLower uses them.
  m.live = m.saved;
  m.live.upperList = cmd_ListOfKind(m.live.upperKind);
  m.live.lowerList = cmd_ListOfKind(m.live.lowerKind);
  if (m.live.side == 0)
    ChooseUpper();
  else
    ChooseLower();
  if (scr_NetServices().getLinkState() == 3 && scr_NetServices().getPeerScreenMode() == kModeNetwork) {
    scr_ClearReadyFlags();
    scr_NetServices().gateGameSetup();
  }
}

// A button released outside its area sends 0 and is ignored. The callback is static, so it finds
// the screen through m.instance and the button through ord_PressedGadget, and hands the gadget's
// number to Command.
void CommandScreen::ButtonCallback(int32_t releasedInside) {
  if (!releasedInside || !m.instance) return;
  const Gadget* g = ord_PressedGadget();
  if (!g) return;
  m.instance->Command(g->index, gdg_GetClickFlags(g));
}

void CommandScreen::UpperScrolled(void*) { Scrolled(0); }
void CommandScreen::LowerScrolled(void*) { Scrolled(1); }
