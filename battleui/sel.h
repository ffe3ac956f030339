// The multi-selection of own teams, the ten hot-key groups, orders and deployment moves copied to
// the multi-selection (the view's coordinates are render/view_coords.h).
// Main thread only.
#pragma once
#include <cstdint>

#include "render/sel_types.h"
#include "render/view_coords.h"
#include "shell/dd.h"

struct InputEvent;
struct OrderRecord;
struct TeamInstance;

// A holder of a set copy.
struct SelectionHolder {
  SelectionSet* set = nullptr;
};

// What the selection needs of the battle screen, the targeting and the zoomed-out map. Each entry
// starts as "none" until its owner installs it.
struct SelectionServices {
  TeamInstance* (*selectedTeam)();
  void (*selectTeam)(TeamInstance* team);
  void (*centreOnTeam)(TeamInstance* team);
  bool (*canFire)(TeamInstance* team);  // weapon and ammunition for fire at a place
  TeamInstance* (*teamUnderCursor)();
  void (*tryDeploy)(TeamInstance* team, int32_t x, int32_t y);    // map pixels
  void (*sendScanDirection)(TeamInstance* team, uint8_t facing);  // client
  bool (*hasAmmunition)(TeamInstance* team);
  bool (*hasWeaponInRange)(TeamInstance* team, int32_t position);
  // A unit sprite's map position (vehicle or soldier row of the side); false when there is none.
  bool (*unitSpritePos)(bool vehicle, int32_t index, int32_t side, int32_t* x, int32_t* y);
  // The team's marker on the zoomed-out map (screen point); false when it has none.
  bool (*zoomedTeamPosition)(TeamInstance* team, int32_t* x, int32_t* y);
  Rect (*zoomedScreenRect)();
  // Drawing: the surface the battle view is drawn on (null: nothing is drawn), lines and frames
  // in a palette colour on it, and the marks of the selected vehicles.
  Surface* (*viewSurface)();
  void (*drawLine)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);
  void (*drawFrameRect)(const Rect& rect, int32_t colour);
  void (*drawSelectedVehicleBoxes)();
};
SelectionServices& sel_Services();
SelectionServices sel_DefaultServices();

// Sets.
void sel_SetRemove(SelectionSet* set, const TeamInstance* team);
bool sel_SetContains(const SelectionSet* set, const TeamInstance* team);
bool sel_SetHasActive(SelectionSet* set);
void sel_SetCompact(SelectionSet* set);
void sel_WrapSet(SelectionHolder* holder, const SelectionSet* set);
void sel_FreeSet(SelectionHolder* holder);

// Groups and the multi-selection.
void sel_CreateGroups();        // battle set-up
void sel_DestroyGroups();       // battle end and shutdown
SelectionGroups* sel_Groups();  // null outside a battle
void sel_SetCurrentSelection(const SelectionSet* set);
bool sel_IsInSelection(const TeamInstance* team);
void sel_SelectInSet();
void sel_RecallGroup(int32_t n);
void sel_StoreGroup(int32_t n);
bool sel_GroupKey(const InputEvent& event);                           // true: the key was taken
bool sel_ClickTeam(TeamInstance* team, uint32_t flags, bool select);  // true: the press goes on
void sel_ClearSelection();
void sel_PurgeGroups();  // once per frame

// The rubber band (targeting mode 14): RubberBand (render/sel_types.h).
RubberBand* sel_RubberBandState();               // null when no band is held
void sel_BeginRubberBand(int32_t x, int32_t y);  // screen point of the press
void sel_TrackRubberBand();                      // each frame
void sel_CollectRubberBand();
void sel_DrawRubberBand();
void sel_FreeRubberBand();
void sel_FreeRubberBandSet();
void sel_DrawSelectionMarks();

// Which of the seven order menu entries suit the multi-selection (all false without one).
void sel_AllowedOrders(uint8_t* allowed);

// Orders and deployment moves for the multi-selection.
void sel_CopyOrderToSelection(TeamInstance* team, const OrderRecord* order, bool exitAllowed);
void sel_CopyOrderToTeams(TeamInstance* team, const OrderRecord* order, bool exitAllowed);
void sel_CopyOrderWithOffset(TeamInstance* member, TeamInstance* team, const OrderRecord* order, bool exitAllowed);
void sel_DeployMoveSelection(TeamInstance* team, int16_t oldTile, uint8_t oldElement);
void sel_MoveSelectionAlong(TeamInstance* team, int16_t oldTile, uint8_t oldElement);
void sel_NoOp();
// Turns a team at once to a facing while the battle has not started (a client sends it instead).
void sel_FaceAtOnce(TeamInstance* team, uint8_t facing);
// The selected team (local side) and the hovered soldier.
void sel_SelectTeam(int32_t ignored, TeamInstance* team);
void sel_Deselect();
int32_t sel_SelectedTeam();  // index in the local side's teams, -1 none
