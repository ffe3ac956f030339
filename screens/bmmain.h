// The scenario editor (mode 7): which of the 44 locations take part and in which state, which battle
// groups of both sides enter where and on which day, the first day and length, weather, support and
// supply; saved as an operation file in the user's battles folder.
#pragma once
#include <cstdint>

#include "data/game_types.h"
#include "shell/scr.h"

constexpr int32_t kEditorPicture = 20, kEditorRows = 155, kEditorIcons = 54, kEditorDays = 25;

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
};
BMMainScreen* bm_Instance();
