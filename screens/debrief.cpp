// The debriefing screen and the save-under-a-name dialog.
#include "screens/debrief.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/pic.h"
#include "Tools/qd.h"
#include "base/net_role.h"
#include "data/db.h"
#include "data/instance.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/op.h"
#include "data/setup.h"
#include "data/strat.h"
#include "screens/bootcamp.h"
#include "screens/chat.h"
#include "screens/scr_net.h"
#include "screens/screens.h"
#include "shell/dd.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/res.h"
#include "shell/scr_calls.h"
#include "shell/ui_text.h"
#include "sim/sim.h"
#include "sim/sim_end.h"

namespace {

constexpr int32_t kWaitingText = 19456, kSavedText = 30816, kOperationOverText = 31416, kSaveFailedText = 28990,
                  kFatalSaveText = 6;
constexpr int32_t kTextColour = 58, kFigureColour = 56;

// These numbers are positions in kRows, and G, Command and scr_ShowGadget all address gadgets by
// them. A row added or moved in kRows needs the same change here and in kDebriefGadgets.
enum : int32_t {
  kOutcome = 0,
  kSoldierResults = 1,
  kSave = 2,
  kContinue = 3,
  kLeave = 4,
  kBattleTab = 5,
  kOperationTab = 6,
  kStatisticsToggle = 7,
};
const GadgetRow kRows[kDebriefGadgets] = {
    {0, 263, kGadgetPicture, 16, 85, 0, 0},           {1, 262, kGadgetHeldHoverButton, 400, 545, 0, 0},
    {2, 261, kGadgetHeldHoverButton, 500, 545, 0, 0}, {3, 259, kGadgetHeldHoverButton, 700, 545, 0, 0},
    {4, 258, kGadgetHeldHoverButton, 600, 545, 0, 0}, {5, 248, kGadgetSelectButton, 14, 39, 0, 0},
    {6, 252, kGadgetSelectButton, 194, 39, 0, 0},     {7, 254, kGadgetHeldHoverToggle, 17, 505, 0, 0},
};

// Left and top of each location's picture on the operation page, indexed by map slot. Slot m uses
// image set 264 + m, so slot 3 draws set 267 at (549, 98).
constexpr int32_t kLocation[kMapSlots][2] = {
    {297, 76},  {431, 80},  {555, 80},  {549, 98},  {456, 105}, {390, 108}, {285, 119}, {465, 157}, {549, 157},
    {407, 162}, {448, 200}, {560, 200}, {279, 212}, {395, 211}, {244, 233}, {314, 236}, {326, 240}, {438, 241},
    {497, 247}, {559, 247}, {272, 259}, {430, 268}, {362, 270}, {646, 276}, {485, 287}, {600, 288}, {297, 292},
    {420, 299}, {573, 306}, {331, 310}, {600, 309}, {457, 314}, {527, 315}, {384, 325}, {680, 325}, {388, 344},
    {263, 348}, {509, 348}, {570, 348}, {454, 360}, {645, 365}, {332, 379}, {529, 385}, {572, 384},
};

// State kept outside the screen object because the deb_ functions and the static gadget callback
// need it too. Enter refreshes most of it, but operationFirst and statistics outlive a visit to
// the soldiers' results, so the player comes back to the same view. A battleMap of -1 means there
// is no battle to show.
struct Module {
  DebriefScreen* instance = nullptr;
  int32_t page = kOperationPage;
  uint8_t operationFirst = 0;
  int32_t statistics = 0;
  int32_t battleMap = -1, battleGroup = -1;
  int32_t kind = 1;
  uint8_t localSide = 0;
  ContinueFlags flags;
} g;

GadgetRowBuilder& Builder() { return scr_RowBuilder(4); }
// Null when no debriefing screen exists, so callers test the result before using it.
Gadget* G(int32_t i) { return g.instance ? gdg_Get(g.instance->gadgets, i) : nullptr; }
bool Network() {
  const GameSetup* s = game_Setup();
  return s && s->network == 1;
}
// Entry 1 of the history is the mode before this one, as Enter reads it; entry 2 also counts, so
// one screen may lie between.
bool FromStrategic() { return scr_History()[1] == kModeStrategic || scr_History()[2] == kModeStrategic; }
// A single battle (kind 1) is never an operation that is over, and the strategic state is not
// consulted for it.
bool OperationOver() { return g.kind != 1 && strat_OperationOver(); }

void DrawFigures(const int32_t* values, const int32_t (*at)[2], int32_t n) {
  char buf[16];
  for (int32_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%d", int(values[i]));
    scr_DrawLabelCentred(buf, at[i][0], at[i][1], kFigureColour, 12);
  }
}

// Stacks up to three texts from y downwards. Each next text starts 20 below the position the
// previous one reported: a first text that reports 413 puts the second at 433. An empty text takes
// no space.
void DrawTexts(const std::string* texts, int32_t y) {
  if (!qd_BeginDraw()) return;
  qd_SetFont(1000, 12, 1);
  for (int32_t i = 0; i < 3; ++i) {
    if (texts[i].empty()) continue;
    int32_t last = y;
    ui_DrawTextFit(texts[i].c_str(), 742, 35, y, kTextColour, 20, &last);
    y = last + 20;
  }
  qd_EndDraw();
}

// Draws the whole screen and presents it.
void Present() {
  if (!g.instance) return;
  g.instance->Draw();
  scr_Present();
}

}  // namespace

ContinueFlags& deb_ContinueFlags() { return g.flags; }
int32_t deb_Page() { return g.page; }
bool deb_Statistics() { return g.statistics != 0; }
bool deb_GadgetShown(int32_t i) { return G(i) && !gdg_IsHidden(G(i)) && gdg_IsEnabled(G(i)); }

// Each side fills 15 cells, 5 rows of 3, so a cell is out[15 * side + 3 * row + col]. The middle
// cells of the last two rows have no counter and stay 0. Side 1's c[7], for example, is its cell
// 11 and lands in out[26], row 3, column 2. The pair must hold two records; null is not checked.
void deb_BattleGrid(const ScoreRecord* pair, int32_t out[30]) {
  int32_t n = 0;
  for (int32_t side = 0; side < 2; ++side) {
    const int16_t* c = pair[side].counters;
    const int32_t grid[15] = {c[10], c[11], c[12], c[0], c[1], c[2], c[3], c[4], c[5], c[6], 0, c[7], c[8], 0, c[9]};
    for (int32_t v : grid) out[n++] = v;
  }
}

// Folds the counters into five sums for each side, side 1 starting at out[5]. With c[3] = 2, c[4]
// = 1 and c[5] = 4, side 0 gets 7 in out[2]. c[2] and c[12] enter no sum.
void deb_OperationTotals(const ScoreRecord* pair, int32_t out[10]) {
  for (int32_t side = 0; side < 2; ++side) {
    const int16_t* c = pair[side].counters;
    out[5 * side + 0] = c[0] + c[10];
    out[5 * side + 1] = c[1] + c[11];
    out[5 * side + 2] = c[3] + c[4] + c[5];
    out[5 * side + 3] = c[6] + c[7];
    out[5 * side + 4] = c[8] + c[9];
  }
}

DebriefScreen::DebriefScreen() : QVScreen(0) {
  Destroy();
  g.instance = this;
}
DebriefScreen::~DebriefScreen() {
  // Clears the pointer only if it still names this object, so deleting an older screen does not
  // unregister a newer one.
  if (g.instance == this) g.instance = nullptr;
}

// Takes over the game's kind and battle, decides the first page, builds the gadgets and hides
// those that do not apply, then presents. The gadget states and operationFirst have to be settled
// before Present, since its Draw picks the page from them.
void DebriefScreen::Enter() {
  scr_SetCurrentScreen(this);
  // A continue from either player counts only from this entry on; one left over from an earlier
  // debriefing would let Continue skip the wait.
  g.flags = ContinueFlags{};
  const GameRecord* record = game_Current();
  const GameSetup* s = game_Setup();
  // Without a set-up the screen behaves as for a single battle.
  g.kind = s ? s->gameKind : 1;
  g.localSide = s && s->localSide == 1 ? 1 : 0;
  const int32_t previous = scr_History()[1];
  // Coming back from the soldiers' results keeps the page the player had. Otherwise the operation
  // page comes first only for a campaign record with no battles left.
  if (previous != kModeSoldier2) g.operationFirst = record && record->campaign && !strat_BattlesLeft();
  g.page = kOperationPage;
  in_ForceCursorVisible();
  // A single battle has its map in the set-up's first used slot; a result of kMapSlots or more
  // becomes -1, and Draw then falls back to the operation page.
  if (g.kind == 1) {
    const int32_t slot = game_FirstUsedMapSlot();
    g.battleMap = slot < kMapSlots ? slot : -1;
    g.battleGroup = g.localSide;
  } else {
    // Both start at -1 so that they mean "no battle" if strat_CurrentBattle does not fill them.
    int32_t map = -1, group = -1;
    strat_CurrentBattle(&map, &group);
    g.battleMap = map >= 0 && map < kMapSlots ? map : -1;
    g.battleGroup = group;
  }
  if (previous != kModeSoldier2 && dd_UseMenuMode()) {
    scr_UpdateScreenRects();
    if (DrawingPort* back = scr_BackBuffer()) qd_SetPort(back);
    g.statistics = 0;
  }
  scr_BeginMenuScreen(this, kDebriefPicture);
  Destroy();
  gadgets = scr_BuildRows(Builder(), kRows, kDebriefGadgets, &DebriefScreen::GadgetCallback);
  const Rect& menu = scr_MenuRect();
  in_SetCursorOffset(-menu.left, -menu.top);
  SetSurface(scr_BackBuffer());
  if (Gadget* tab = G(kBattleTab)) gdg_SetChecked(tab, true);
  // Kind 2 gets another picture set on the operation tab, kind 3 keeps the one from kRows, and the
  // remaining kinds have no operation page to switch to, so the tab is hidden.
  if (g.kind == 2) {
    if (Gadget* tab = G(kOperationTab)) gdg_SetImageSet(tab, 257);
  } else if (g.kind != 3) {
    scr_ShowGadget(gadgets, kOperationTab, false, false);
  }
  if (g.kind == 1 || OperationOver()) scr_ShowGadget(gadgets, kSave, false, false);
  // Arriving from the strategic screen there is only the operation page: the battle tab goes, and
  // operationFirst is forced so that Draw cannot choose the battle page.
  if (FromStrategic()) {
    scr_ShowGadget(gadgets, kBattleTab, false, false);
    g.operationFirst = 1;
    if (OperationOver()) scr_ShowGadget(gadgets, kSoldierResults, false, false);
  }
  if (Gadget* t = G(kStatisticsToggle)) gdg_SetChecked(t, g.statistics != 0);
  Present();
  // The banner comes after Present, which redraws the whole back buffer and would paint over it.
  // From then on Idle draws it again on each pass.
  if ((g.kind == 2 || g.kind == 3) && OperationOver() &&
      (previous == kModeBattle || previous == kModePreBattleVideo || previous == kModeStrategic ||
       previous == kModeDebrief || previous == kModeDebrief2))
    scrc_ShowBanner(kOperationOverText, scr_BackBuffer());
}

void DebriefScreen::Leave() { scr_EndMenuScreen(this, Builder()); }

// Redraws everything into the back buffer without presenting it. The current port is put back
// afterwards because the caller may be drawing elsewhere.
void DebriefScreen::Draw() {
  DrawingPort* back = scr_BackBuffer();
  if (!back) return;
  DrawingPort* saved = qd_CurrentPort();
  qd_SetPort(back);
  qd_DrawPicture(scr_ScreenPicture(), scr_LayoutRect());
  ShowPage(g.battleMap == -1 || g.operationFirst ? kOperationPage : kBattlePage);
  if (saved) qd_SetPort(saved);
}

// Makes p the current page: sets the two tabs as opposites, picks the outcome picture, draws the
// map part and leaves panel and gadgets to DrawPage, which reads g.page.
void DebriefScreen::ShowPage(int32_t p) {
  DrawingPort* back = scr_BackBuffer();
  GameRecord* record = game_Current();
  if (!back) return;
  if (Gadget* t = G(kBattleTab)) gdg_SetChecked(t, p == kBattlePage);
  if (Gadget* t = G(kOperationTab)) gdg_SetChecked(t, p == kOperationPage);
  g.page = p;
  const ScoreRecord* pair = record ? (p == kBattlePage ? record->battleScore : record->operationScore) : nullptr;
  // The picture number runs against the outcome of side 1: outcome 1 shows image 3. Without a
  // record it is 4, the same as for outcome 0.
  if (Gadget* o = G(kOutcome)) gdg_SetImage(o, pair ? 4 - pair[1].outcome : 4);
  if (p == kBattlePage) {
    if (g.battleMap != -1) MapScreen::DrawOverview(Rect{290, 76, 776, 371}, g.battleMap);
  } else {
    gdg_DrawImage(back, 256, 218, 73, 0, 0);
    // Owners of the operation's locations.
    int32_t owner[kMapSlots];
    // Slots without a node keep -1 and get no picture; the same goes for nodes whose owner is
    // neither 0 nor 1.
    for (int32_t& o : owner) o = -1;
    for (const StrategicMapNode* n = g_opManager.nodes.get(); n; n = n->next.get())
      if (n->mapIndex < kMapSlots) owner[n->mapIndex] = n->owner;
    for (int32_t m = 0; m < kMapSlots; ++m)
      if (owner[m] == 0 || owner[m] == 1)
        gdg_DrawImageKeyed(back, uint32_t(264 + m), kLocation[m][0], kLocation[m][1], uint32_t(owner[m]));
  }
  DrawPage();
}

// Draws the gadgets first, then the panel for the current page and statistics switch over them.
// Without a record only the gadgets appear.
void DebriefScreen::DrawPage() {
  DrawingPort* back = scr_BackBuffer();
  GameRecord* record = game_Current();
  if (!back) return;
  gdg_DrawList(gadgets);
  if (!record) return;
  if (g.page == kBattlePage) {
    if (g.statistics) {
      gdg_DrawImage(back, 247, 22, 368, 0, 0);
      int32_t values[30];
      deb_BattleGrid(record->battleScore, values);
      int32_t at[30][2];
      // The first three columns belong to side 0, the last three to side 1. Side 1, row 2, column
      // 0 is value 21 and goes to (523, 458). The index formula must stay the one deb_BattleGrid
      // fills by.
      const int32_t xs[6] = {151, 247, 343, 523, 619, 715}, ys[5] = {407, 423, 458, 474, 490};
      for (int32_t side = 0; side < 2; ++side)
        for (int32_t row = 0; row < 5; ++row)
          for (int32_t col = 0; col < 3; ++col) {
            at[15 * side + 3 * row + col][0] = xs[3 * side + col];
            at[15 * side + 3 * row + col][1] = ys[row];
          }
      DrawFigures(values, at, 30);
    } else {
      gdg_DrawImage(back, 249, 23, 370, 0, 0);
      // The buffers start empty, so a text that is not filled in is skipped by DrawTexts.
      char reason[kBattleEndTextSize] = {}, result[kBattleEndTextSize] = {}, verdict[kBattleEndTextSize] = {};
      sim_BattleEndTexts(*record, reason, result, verdict);
      const std::string texts[3] = {reason, result, verdict};
      DrawTexts(texts, 393);
    }
  } else if (g.statistics) {
    gdg_DrawImage(back, 250, 22, 420, 0, 0);
    int32_t values[10];
    deb_OperationTotals(record->operationScore, values);
    // In the order of deb_OperationTotals: for each side two figures in the left column, then
    // three in the right. Value 7, side 1's third sum, goes to (726, 455).
    constexpr int32_t at[10][2] = {{202, 463}, {202, 479}, {350, 455}, {350, 471}, {350, 487},
                                   {578, 463}, {578, 479}, {726, 455}, {726, 471}, {726, 487}};
    DrawFigures(values, at, 10);
  } else {
    gdg_DrawImage(back, 253, 23, 427, 0, 0);
    std::string texts[3];
    if (g.kind == 2 || g.kind == 3) op_BuildResultTexts(*record, texts[0], texts[1], texts[2]);
    DrawTexts(texts, 447);
  }
}

// The tabs change operationFirst rather than g.page, since Draw derives the page from it at every
// redraw.
void DebriefScreen::Command(int32_t gadget, int32_t) {
  switch (gadget) {
    case kSoldierResults:
      scr_SetMode(kModeSoldier2);
      break;
    case kSave:
      scr_SaveGameAs();
      // The dialogs may have covered the screen, so it is redrawn whether or not the game was
      // saved.
      Present();
      break;
    case kContinue:
      Continue();
      break;
    case kLeave:
      db_FreeUnitTables();
      scr_SetMode(Network() ? kModeNetwork : kModeCommand);
      break;
    case kBattleTab:
      g.operationFirst = 0;
      Present();
      break;
    case kOperationTab:
      g.operationFirst = 1;
      Present();
      break;
    case kStatisticsToggle:
      g.statistics = !g.statistics;
      Present();
      break;
    default:
      break;
  }
}

// Kind 1 just returns to the network or command screen. An operation waits for the other player in
// a network game, reloads the working save, commits the turn if no battle is left in it, and goes
// to the strategic screen. If the operation is over or the save does not load, it also ends at the
// network or command screen.
void DebriefScreen::Continue() {
  db_FreeUnitTables();
  if (g.kind == 1) {
    scr_SetMode(Network() ? kModeNetwork : kModeCommand);
    return;
  }
  if (Network()) {
    // Both players must press Continue. The first one tells the other and stops here with the
    // waiting banner; the one who finds flags.peer already set goes on. Dismissing the banner with
    // a key or click leaves flags.local set.
    g.flags.local = 1;
    if (net_IsServer())
      scr_NetServices().sendNotify(16);
    else
      scr_NetServices().request(16);
    if (!g.flags.peer) {
      scrc_ShowBanner(kWaitingText, scr_BackBuffer());
      return;
    }
    scrc_HideBanner();
  }
  GameSetup* s = game_Setup();
  GameRecord* record = game_Current();
  if (!s || !record) return;
  // The null arguments mean that only the answer matters: is another battle waiting in this turn?
  if (!strat_NextBattle(nullptr, nullptr, nullptr)) {
    if (OperationOver()) {
      scr_SetMode(Network() ? kModeNetwork : kModeCommand);
      return;
    }
    if (net_IsClient()) scr_NetServices().requestGameFile();
    // A working save that does not load (the loader has said which) ends the operation here.
    if (game_LoadSavedGame(*record, s->workPath, true) != 1) {
      scr_SetMode(Network() ? kModeNetwork : kModeCommand);
      return;
    }
    // The commit works on the record just loaded, so the load has to come first. If it fails, the
    // player stays on this screen.
    if (!strat_CommitTurn(record)) return;
    strat_PrepareTurn();
  } else if (game_LoadSavedGame(*record, s->workPath, true) != 1) {
    scr_SetMode(Network() ? kModeNetwork : kModeCommand);
    return;
  }
  scr_SetMode(kModeStrategic);
}

void DebriefScreen::Key(const InputEvent&) { scrc_HideBanner(); }

// A click that dismisses the banner still reaches the gadget under it.
void DebriefScreen::Click(const InputEvent& event) {
  scrc_HideBanner();
  scr_ClickGadgets(gadgets, event);
}

// Hovering rests while the local player is ready or the chat is open. The popup is drawn before
// the banner, so the banner lies on top, and one present shows both.
void DebriefScreen::Idle() {
  if (!scr_GetLocalReady() && !chat_IsOpen()) scr_UpdateHover(gadgets);
  chat_BarTick();
  DrawingPort* back = scr_BackBuffer();
  if (scr_IsPopupOpen() && scr_Popup().kind != 5) scr_ShowPopupSurface(back);
  if (scrc_BannerVisible()) scrc_DrawBanner(back);
  scr_Present();
}

void DebriefScreen::GadgetCallback(int32_t releasedInside) { scr_PressedCommand(g.instance, releasedInside); }

// Asks for a name until one is usable or the player cancels. False means cancelled or nothing to
// save; true means the attempt was made, even if writing failed, because the player has already
// been told.
bool scr_SaveGameAs() {
  GameSetup* s = game_Setup();
  GameRecord* record = game_Current();
  DirectoryRef* saves = file_GameFolder(kFolderSave);
  if (!s || !record || !saves) return false;
  GameFile* working = nullptr;
  if (file_New(saves, s->fileName, 1, &working) != 0) {
    dlg_FatalExit(res_GetString(kFatalSaveText));
    return false;
  }
  // The buffer lives outside the loop, so a repeated question gets the last typed name again.
  char name[kSetupPathSize] = {};
  GameFile* target = nullptr;
  for (;;) {
    if (!dlg_AskSaveName(name, name, true)) {
      file_Dispose(working);
      return false;
    }
    if (file_New(saves, name, 1, &target) != 0) {
      dlg_Warn(res_GetString(kFatalSaveText));
      continue;
    }
    uint8_t exists = 0;
    file_Exists(target, &exists);
    if (!exists || dlg_AskOverwrite(true)) break;
    // A refused overwrite releases this target before the next name creates another; the working
    // file is kept until the end.
    file_Dispose(target);
    target = nullptr;
  }
  // The debriefing copies the working save, which the battle's end has just written: onto itself
  // there is nothing to copy. Elsewhere the game in hand is written, also under the working save's
  // name, since orders given after that file was written would otherwise be lost.
  bool ok = true;
  const bool workingItself = strcasecmp(target->path, working->path) == 0 || strcasecmp(target->path, s->workPath) == 0;
  if (scr_GetMode() != kModeDebrief)
    ok = game_SaveGame(*record, target->path) == 1;
  else if (!workingItself)
    ok = file_Copy(working, target) == 0;
  if (ok) {
    dlg_Warn(res_GetString(kSavedText));
  } else {
    // A path too long for the buffer is cut, not overrun.
    char text[600];
    std::snprintf(text, sizeof text, "%s %s", res_GetString(kSaveFailedText), target->path);
    dlg_Warn(text);
  }
  file_Dispose(target);
  file_Dispose(working);
  return true;
}
