// The debriefing (modes 11 and 12): the battle page with its outcome, texts and figures over the
// battle's map, and the operation page with the operation's outcome and the owners of its locations;
// from here the soldiers' results, saving under a name, continuing the operation or leaving.
#pragma once
#include <cstdint>

#include "gen/ids.h"
#include "shell/scr.h"

constexpr int32_t kDebriefGadgets = 8;
constexpr int32_t kBattlePage = 5, kOperationPage = 6;

class DebriefScreen final : public QVScreen {
 public:
  DebriefScreen();
  ~DebriefScreen() override;
  void Enter() override;
  void Leave() override;
  void Draw() override;
  void Command(int32_t gadget, int32_t mouseFlags) override;
  void Key(const InputEvent& event) override;
  void Click(const InputEvent& event) override;
  void Idle() override;
  static void GadgetCallback(int32_t releasedInside);
  void ShowPage(int32_t page);
  void DrawPage();
  void Continue();
};

// The continue flags shared with the network handlers and the strategic screen.
struct ContinueFlags {
  uint8_t local = 0;
  uint8_t peer = 0;
};
ContinueFlags& deb_ContinueFlags();
int32_t deb_Page();
bool deb_Statistics();
bool deb_GadgetShown(int32_t gadget);
// The figures the statistics page draws for a record pair: 30 numbers of the battle grid (side 0
// then side 1, rows top to bottom) or 10 of the operation totals.
void deb_BattleGrid(const struct ScoreRecord* pair, int32_t out[30]);
void deb_OperationTotals(const struct ScoreRecord* pair, int32_t out[10]);
