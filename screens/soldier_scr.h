// The soldier screens: one team of a battle group, seven soldier rows to a page. Mode 15 shows the
// soldiers as they stand in the group's roster; mode 16, after a battle, as they came out of it,
// with change marks against the roster and the awards won in the battle.
#pragma once
#include <cstdint>

#include "gen/ids.h"
#include "shell/scr.h"

constexpr int32_t kSoldierGadgets = 203, kSoldier2Gadgets = 204, kSoldierRows = 7;

class SoldierScreenBase : public QVScreen {
 public:
  explicit SoldierScreenBase(bool afterBattle);
  ~SoldierScreenBase() override;
  void Enter() override;
  void Leave() override;
  void Draw() override;
  void Command(int32_t gadget, int32_t mouseFlags) override;
  void Click(const InputEvent& event) override;
  void Idle() override;
  // Shows the team at the next (+1) or previous (-1) occupied position; an empty page when the
  // group has no team.
  void StepTeam(int32_t direction);
  void SwitchSide();

 protected:
  bool afterBattle_;
};

class SoldierScreen final : public SoldierScreenBase {
 public:
  SoldierScreen();
  static void GadgetCallback(int32_t releasedInside);
};
class Soldier2Screen final : public SoldierScreenBase {
 public:
  Soldier2Screen();
  static void GadgetCallback(int32_t releasedInside);
};

// The state of one soldier screen (0 mode 15, 1 mode 16), read by tests.
struct SoldierView {
  int32_t group = -1;
  uint8_t side = 0;
  uint8_t localSide = 0;
  int16_t team = -1;
  int16_t positions[15];
  int16_t rows[kSoldierRows];
};
SoldierView& solscr_View(int32_t screen);

// The attribute bar level 0..9 of a value.
int32_t solscr_BarLevel(int32_t value);
// A tally of half units as the page prints it ("0.5", "1", "-0.5").
void solscr_FormatTally(int32_t halves, char* out, int32_t size);
// The state text number of a state code for a side.
int32_t solscr_StateText(int32_t state, int32_t side);
