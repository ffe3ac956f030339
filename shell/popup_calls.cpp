// What the popups need of the battle, the views, the game set-up and the network, and the click
// that closes a popup (it may hold a network game until the peer answers); the pause a dialog holds
// while it asks the other player's proposal.
#include "battleui/battleui.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "net/net.h"
#include "render/render.h"
#include "shell/dlg.h"
#include "shell/popup.h"
#include "sim/sim.h"

void scr_PopupPauseBattle(PopupBox* box) {
  RunFlags flags;
  sim_SaveRunFlags(&flags);
  box->savedRunning = flags.running;
  box->savedSingleStep = flags.singleStep;
  sim_PauseSimulation();
}

void scr_PopupResumeBattle(const PopupBox& box) {
  RunFlags flags;
  flags.running = box.savedRunning;
  flags.singleStep = box.savedSingleStep;
  sim_RestoreRunFlags(flags);
}

void scr_PopupWholeFrames() { gfx_SetDirtyRectMode(false); }

bool scr_PopupTutorialGame() {
  const GameSetup* setup = game_Setup();
  return setup && setup->gameKind == kGameTutorial;
}

void scr_PopupBattleViewRect(Rect* r) { ui_ViewRect(&r->left, &r->top, &r->right, &r->bottom); }

bool scr_PopupZoomedOut() { return view_ZoomedOutShown(); }

void scr_PopupZoomedOutRect(Rect* r) { view_ZoomedOutRect(&r->left, &r->top, &r->right, &r->bottom); }

bool scr_PopupBattleSuspended() { return sim_IsSuspended(); }

void scr_ClickPopup(const InputEvent& event) {
  if (event.kind != kInputButtonDown || scr_Popup().kind == kPopupNone) return;
  bool wait = false;
  if (scr_Popup().kind == kPopupMessage) wait = net_IsPeerNotReady();
  scr_ClosePopup();
  if (wait) net_ShowPeerWaitBanner();
  net_SetPauseFlags(254, 0);
}

void dlg_SetProposalPause(uint8_t value, uint8_t flag) { net_SetPauseFlags(value, flag); }
