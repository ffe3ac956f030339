// The unit info box over the battle view: one row for the selected own team's vehicle and one per
// soldier (state, weapon, ammunition, name, rounds left), docked at the view's bottom-right corner
// until dragged with the right button; rows redraw only the values that changed. Main thread only.
#pragma once
#include <cstdint>

#include "shell/dd.h"

struct TeamInstance;

inline constexpr int32_t kInfoBoxRows = 11;
inline constexpr uint32_t kInfoSoldierRowSet = 182, kInfoVehicleRowSet = 283;

enum : int32_t { kInfoFree = 0, kInfoDockedBottom = 1, kInfoDockedCorner = 2 };

struct InfoBoxState {
  Rect box{};
  int32_t side = 0;
  int32_t mode = kInfoDockedCorner;
  Rect drag{};  // the box size centred on the origin
  int32_t lastX = -1, lastY = -1;
  Rect drawn{};
  bool drawnFlag = false;
  bool overlapped = false;
  bool shown = false;
  int32_t rows = 0;  // rows of the list box (the first gadget of the box's panel)
  bool vehicleRow = false;
};

void ui_CreateInfoBox();
void ui_LayoutInfoBox();
void ui_RefreshInfoBox();
void ui_InfoBoxButtons(TeamInstance* team);
void ui_DrawInfoBox(bool force);
void ui_HideInfoBox();
void ui_TrackInfoBoxDirty();
bool ui_InfoBoxCovered();
bool ui_InfoBoxPressed(int32_t x, int32_t y, uint32_t flags);
void ui_DragInfoBox();
void ui_PlaceInfoBox(int32_t width, int32_t height);
const InfoBoxState& ui_InfoBox();
Rect ui_InfoBoxRect();
// The pictures of a vehicle row and of a soldier row, by the rules of the rows.
int32_t ui_VehicleDamagePicture(uint8_t flags);
int32_t ui_GunMountPicture(int32_t state, uint8_t flags);
int32_t ui_RolePicture(int32_t role, int32_t side);
int32_t ui_StatusCodePicture(int32_t code);
