// The main menu (mode 5): single player, tutorial, custom battle, multiplayer, the settings sheet
// on its first or credits page, and quit.
#pragma once
#include <cstdint>

#include "gen/ids.h"
#include "shell/scr.h"

constexpr int32_t kMainMenuGadgets = 8;

class MainScreen final : public QVScreen {
 public:
  MainScreen();
  ~MainScreen() override;
  void Enter() override;
  void Leave() override;
  void Draw() override;
  void Command(int32_t gadget, int32_t mouseFlags) override;
  void Click(const InputEvent& event) override;
  void Idle() override;
  // The callback of every button: a press that ended inside runs the pressed button's command.
  static void ButtonCallback(int32_t releasedInside);
};

// The one main menu object (null before the first entry to mode 5).
MainScreen* mainscr_Instance();
