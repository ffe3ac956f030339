// The command screen (mode 8): the installed battles, operations or campaigns above, the player's
// battles or saved games below, the chosen game's options and force balance, and the start of the
// chosen game.
#pragma once
#include <cstdint>

#include "gen/ids.h"
#include "shell/scr.h"

class GameFileList;
struct ListBoxRow;
struct Rect;

constexpr int32_t kCommandGadgets = 31;
constexpr int32_t kCommandRowImage = 246;

// List kinds: 0 battles, 1 operations, 2 campaigns (upper); 3 user battles, 4 saved games (lower).
enum : int32_t { kListBattles = 0, kListOperations = 1, kListCampaigns = 2, kListUserBattles = 3, kListSaves = 4 };

// The screen's choice, read by the game set-up's path builder, the network screen and the map
// screen. One live copy and one saved choice.
struct CommandListState {
  int32_t upperKind = kListBattles;
  int32_t lowerKind = kListUserBattles;
  int16_t upperSelection = 0;
  int16_t lowerSelection = 0;
  int16_t upperFirstShown = 0;
  int16_t lowerFirstShown = 0;
  uint8_t reset = 1;  // the next Enter resets the choice
  GameFileList* upperList = nullptr;
  GameFileList* lowerList = nullptr;
  int16_t side = 0;  // 0: the choice is the upper selection, 1 the lower
};

class CommandScreen final : public QVScreen {
 public:
  CommandScreen();
  ~CommandScreen() override;
  void Enter() override;
  void Leave() override;
  void Draw() override;
  void Command(int32_t gadget, int32_t mouseFlags) override;
  void Key(const InputEvent& event) override;
  void Click(const InputEvent& event) override;
  void Idle() override;

  // Rebuilds the lists in mode 8 when the program is activated again.
  void OnActivate();
  // The network screen takes the saved choice back.
  void RestoreChoice();
  int32_t ChosenKind() const;
  int32_t ChosenIndex() const;

  void UpdateLists();
  void CheckListKinds();
  void ChooseUpper();
  void ChooseLower();
  void RefreshLists();
  void ShowChoice();
  void ShowRules();
  void EnableRules(bool on);
  void ShowSide(bool savedGame);
  void ToggleRule(int32_t gadget);
  void PlaceStrengthKnobs();
  void DragStrengthKnob(int32_t knob);
  void SnapStrengthKnobs();
  void DrawBalanceBar();
  void StartChosen();
  void StartGame();
  void DeleteChosen();

  static void ButtonCallback(int32_t releasedInside);
  static void UpperScrolled(void* user);
  static void LowerScrolled(void* user);
};

CommandScreen* cmd_Instance();
CommandListState& cmd_ListState();
CommandListState& cmd_SavedChoice();
// The list of a kind (null for an unknown kind or before the lists exist).
GameFileList* cmd_ListOfKind(int32_t kind);

// Rules of the screen's options, shared with the tests.
// The timer menu item of a timer value: 3 or less is the item itself, then 0..3 by 9000-tick steps.
int16_t cmd_TimerMenuItem(int32_t timer);
int32_t cmd_TimerOfItem(int32_t item);  // 9000, 18000, 27000, 36000
// Knob left edges for strengths 4, 3, 2, 1, 0.
extern const int32_t kKnobPositions[2][5];
// The strength shown by a knob whose left edge is x: the nearest position (the first of two as
// near); 4 - its position number.
int32_t cmd_SnapStrength(int32_t knob, int32_t x);
// Width of the balance bar's filled part: b the force-balance index 0..19, d own minus other
// strength, w the bar's width; at least 1 and at most w.
int32_t cmd_BalanceWidth(int32_t b, int32_t d, int32_t w);

// Recreates the six game file lists and attaches the command screen's row callbacks.
void cmd_CreateGameLists();

// The command screen's activation handler (rebuilds its file lists in mode 8); nothing when the
// command screen does not exist.
void CommandScreen_OnActivate();
bool CommandScreen_Exists();
