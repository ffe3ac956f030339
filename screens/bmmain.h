// The scenario editor (mode 7): which of the 44 locations take part and in which state, which battle
// groups of both sides enter where and on which day, the first day and length, weather, support and
// supply; saved as an operation file in the user's battles folder.
#pragma once
#include <cstdint>

#include "gen/ids.h"
#include "data/game_types.h"
#include "shell/scr.h"

constexpr int32_t kEditorRows = 155, kEditorIcons = 54, kEditorDays = 25;
// The timeline handles' home positions (first day, last day) and the range they move in.
constexpr int32_t kFirstHandleHome = 119, kLastHandleHome = 676, kHandleLeft = 120, kHandleRight = 681;

// The editor's model: the definition, the placement grid and the day lists.
struct EditorCell {
  int32_t used = 0, icons = 0;
  int32_t icon[2] = {-1, -1};  // side 0, side 1
};
struct EditorModel {
  OperationDef def;
  int32_t placedDay[kEditorIcons];
  int32_t placedMap[kEditorIcons];
  EditorCell grid[kMapSlots][kEditorDays];
  int32_t arrivals[kEditorDays][2];  // per day and side
  int32_t count[2] = {0, 0};
  int32_t firstDay = 0, span = 24, selectedDay = 0;
  int32_t cycleCounter = 0, lastMap = -1;
  int32_t handleX[2] = {kFirstHandleHome, kLastHandleHome};  // first-day and last-day handles
  int32_t touchedIcon = -1;  // the group last picked up or lifted: the pool preview's group
};
EditorModel& bm_Model();
void bm_ResetEditor();
// The icon's side: 1 for icons 0..26, 0 for 27..53.
int32_t bm_IconSide(int32_t icon);
// Drops an icon on a map on the selected day: 0 placed, else the refusal's text number.
int32_t bm_Drop(int32_t icon, int32_t map);
void bm_Lift(int32_t icon);
// A press on a map marker on the first day: the next (state, kind) of the marker cycle.
void bm_CycleMapState(int32_t map);
// The game kind the definition saves as (0: not saved).
int32_t bm_DeriveGameKind();
// Fills the definition's entries and days for saving: false when the kind is 0.
bool bm_PrepareDefinition();
// A timeline handle (0 first day, 1 last day) dragged to x, held within its limits: its new x.
int32_t bm_MoveHandle(int32_t handle, int32_t x);
// A released handle snaps to the day box under it: the first day (the last day kept) or the span.
void bm_ReleaseHandle(int32_t handle);
// The day box under a pixel column of the timeline (the nearest one).
int32_t bm_DayAt(int32_t x);
// Takes a definition read from a file into the editor: its maps, levels, days and every group of a
// side's icon range placed on its map and day. The definition's entry lists are kept as the file's.
void bm_LoadDefinition(const OperationDef& def);
// The pool preview of a group at strength level 3 on a day: the (team type, count) of each of the
// pool's slots, empty slots with count 0. False when the group or its pool type is not known.
bool bm_PoolPreview(int32_t icon, int32_t day, int16_t (&teamType)[kPoolSlots], int32_t (&count)[kPoolSlots]);

class BMMainScreen final : public QVScreen {
 public:
  BMMainScreen();
  ~BMMainScreen() override;
  void Enter() override;
  void Leave() override;
  void Draw() override;
  void Command(int32_t gadget, int32_t mouseFlags) override;
  void Click(const InputEvent& event) override;
  void Idle() override;
  static void GadgetCallback(int32_t releasedInside);
  void ButtonUp(const InputEvent& event);
  // Asks for a name and writes the operation into the user's battles folder: true when written.
  bool SaveScenario();
  // Asks for an operation file in the folder and takes it into the editor.
  void LoadScenario(int32_t folder);

 private:
  void DrawPoolPreview();
};
BMMainScreen* bm_Instance();
