// The selected-team strip along the bottom of the battle screen: the read-out of the team under the
// cursor or else the selected team (redrawn when one of 25 watched values changes), the panel
// buttons (whole-map view, expanded view, options, the three fire-support buttons and the
// begin-battle button or the cease-fire toggle) and the message log's summary line.
#pragma once
#include <cstdint>

struct TeamInstance;
struct SoldierInstance;
struct Gadget;

inline constexpr int32_t kPanelSnapshotValues = 25;

// Positions of the strip's buttons in its gadget list.
enum : int32_t {
  kPanelBarrageA = 0,
  kPanelOptions = 1,
  kPanelExpand = 2,
  kPanelAirStrike = 3,
  kPanelBarrageB = 4,
  kPanelWholeMap = 5,
  kPanelBattleButton = 6,  // cease-fire toggle during the battle, begin-battle button in deployment
  kPanelButtons = 7,
};

void ui_BuildTeamPanel();
void ui_DrawTeamPanelRows(bool present, bool force);
bool ui_TeamPanelSnapshot();
void ui_DrawTeamPanel(int32_t x, int32_t y);
void ui_OnTeamPanelClick(int32_t x, int32_t y);
int32_t ui_SoldierStateIcon(const SoldierInstance* soldier);
// The icon of a soldier in the read-out and the snapshot: captured 357, else the state icon.
int32_t ui_SoldierIcon(const SoldierInstance* soldier);
TeamInstance* ui_PanelTeam();
const int32_t* ui_PanelSnapshot();  // kPanelSnapshotValues values of the team shown
Gadget* ui_PanelButton(int32_t position);

void ui_BarrageButtonA(int32_t activated);
void ui_OptionsButton(int32_t activated);
void ui_ExpandButton(int32_t activated);
void ui_AirStrikeButton(int32_t activated);
void ui_BarrageButtonB(int32_t activated);
void ui_WholeMapButton(int32_t activated);
void ui_CeaseFireButton(int32_t activated);
void ui_BeginBattle(int32_t activated);
void ui_EnableWholeMapButton();
void ui_DisableWholeMapButton();
