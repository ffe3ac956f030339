// The battle group screen (mode 19): both groups of the coming battle, one side at a time; the own
// group is shaped from the force pool (requisition, return, rename, refit, reset) before the battle.
#pragma once
#include <cstdint>

#include "gen/ids.h"
#include "data/db.h"
#include "shell/scr.h"

struct BattleGroup;
struct Roster;

constexpr int32_t kBattleGroupGadgets = 45;
constexpr int32_t kPositions = 15, kPoolRows = 20, kIconSpots = 8;

class BattleGroupScreen final : public QVScreen {
 public:
  BattleGroupScreen();
  ~BattleGroupScreen() override;
  void Enter() override;
  void Leave() override;
  void Draw() override;
  void Command(int32_t gadget, int32_t mouseFlags) override;
  void Click(const InputEvent& event) override;
  void Idle() override;
  static void GadgetCallback(int32_t releasedInside);
  // Hides the banner, lets the peer's data arrive in a network game and loads the battle (mode 13).
  static void LaunchBattle();

  void Requisition(int32_t poolSlot);
  void ReturnTeam(int32_t teamSlot);
  void Refit();
  void AutoRefitSide0();
  void ResetChanges();
  void ShowSide();
  void BuildPositions();
  int32_t NextFreePosition(int32_t position) const;
};

// What the soldier screens share with this screen.
struct BattleGroupView {
  uint8_t localSide = 0;
  int8_t displayedSide = -1;
  int32_t group[2] = {-1, -1};
  int16_t selectedTeam[2] = {-1, -1};
  int32_t selectedPoolSlot[2] = {-1, -1};
  int16_t positions[kPositions];  // position -> team slot, -1 empty
  int16_t poolType[kPoolRows];    // the displayed group's pool slots (team type, -1 empty)
  int32_t poolCount[kPoolRows];
  bool firstTurn = false;
};
BattleGroupView& bgs_View();
BattleGroupScreen* bgs_Instance();
// The button refresh's state of a gadget (tests).
bool bgs_GadgetEnabled(int32_t gadget);
bool bgs_GadgetShown(int32_t gadget);
int32_t bgs_GadgetImageSet(int32_t gadget);
int32_t bgs_GadgetImage(int32_t gadget);

// The soldier table as it stood when the battle was begun (2 sides x 150 rows).
SoldierRecord (&bgs_PreBattleSoldiers())[2][kSoldierRecordRows];

// The pool fill gauge's image for a fill percentage.
int32_t bgs_PoolGaugeImage(int32_t percent);
// The status icon image set of a soldier status (1..4, other).
int32_t bgs_StatusIcon(int32_t status);
