// The roster bar: up to 15 cells of the local side's teams along the bottom of the battle screen
// (badge, name in the cohesion band's colour, band picture, order or state icon, frames for the
// selected and the hovered team), redrawn cell by cell as they change; clicks select a team or
// centre on the selected one. Also the band and order-icon rules the team panel shares.
#pragma once
#include <cstdint>

#include "shell/dd.h"

struct TeamInstance;
struct AnimationObject;

inline constexpr int32_t kRosterSlots = 15;

struct RosterSlot {
  int16_t teamIndex = -1;
  TeamInstance* team = nullptr;
  Rect cell{};
  int32_t lastIcon = -1;
  int32_t lastStatus = 6;
  int32_t lastBand = 0;
  uint8_t selected = 0;
  uint8_t hovered = 0;
  uint8_t dirty = 0;
};

void ui_CreateRosterBar();
// Empties every slot: the teams they named go with the battle.
void ui_ClearRosterBar();
void ui_DrawRosterBar(bool redrawLog, bool full);
void ui_OnRosterClick(int32_t x, int32_t y, uint32_t clickFlags);
AnimationObject* ui_RosterHitTest(int32_t x, int32_t y);
int32_t ui_StrengthBand(int32_t value);
int32_t ui_TeamOrderIcon(const TeamInstance* team);
// The cell's icon by the drawing rule (status not tested).
int32_t ui_RosterCellIcon(const TeamInstance* team);
// Band pictures of the roster cell and of the team panel, and the name colour, by band 0..4.
int32_t ui_RosterBandPicture(int32_t band);
int32_t ui_PanelBandPicture(int32_t band);
int32_t ui_BandNameColour(int32_t band);
const RosterSlot* ui_RosterSlot(int32_t i);  // null outside 0..14
// The badge image (of set 209) of a team: its team type's number, -1 without a type.
int32_t ui_TeamBadge(const TeamInstance* team);
