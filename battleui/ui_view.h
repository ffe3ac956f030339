// Services of the battle screen the panels and the lessons share: centring the view on a point or a
// team, a team's centre point, whether the local player may see a soldier or a team (on the map, in
// the team panel), the range circles of the Space key, the battle clock text and the handlers that
// apply display and sound settings changed during a battle. Main thread only.
#pragma once
#include <cstdint>

struct TeamInstance;
struct SoldierInstance;

void ui_CentreOnTeam(TeamInstance* team);
void ui_CentreOnPoint(int16_t tile, uint8_t element, int32_t flag);
// The team's centre in map pixels; (-1, -1) when it has nothing to show.
void ui_TeamCentre(const TeamInstance* team, int32_t* x, int32_t* y);

bool ui_IsSoldierShown(const SoldierInstance* soldier);
bool ui_IsTeamShown(const TeamInstance* team);
bool ui_IsTeamShownOnMap(const TeamInstance* team);
bool ui_IsTeamShownInPanel(const TeamInstance* team);

// Radius (before the zoom) of a circle level 0..8; 0 outside.
int32_t ui_CircleRadius(int32_t level);
int32_t ui_CircleColour(int32_t level);
void ui_DrawUnitCircles();
// The team under the cursor (null for none), told to the network layer.
void ui_ReportHoverUnit(const TeamInstance* team);
// After the battle has started, each frame: the selected own team's route, from the team through the
// path points of its active move order still to be reached (nothing while it is re-targeted).
void ui_DrawSelectedRoute();

// The battle time t (tenths of a second) as text 144 with hours, minutes and seconds; out holds at
// least 32 bytes. The pieces are returned through the optional pointers (each 8 bytes).
void ui_FormatClockTenths(int32_t t, char* out, char* hours = nullptr, char* minutes = nullptr,
                          char* seconds = nullptr);

void ui_ToggleOverlayA();
void ui_ToggleOverlayB();
void ui_ToggleEffectsSound();
void ui_ToggleMusic();
void ui_ToggleExpandedViewCmd();
void ui_ApplyOverviewSetting();
void ui_AmbienceCmd(int32_t bank);
