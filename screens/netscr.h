// The network screen (mode 6): the connection choice, the session list, and, once two players are
// connected, the shared game set-up record both see, their ready marks and the start.
#pragma once
#include <cstdint>

#include "shell/scr.h"

constexpr int32_t kNetSetupBytes = 624;

// The shared game set-up, exchanged inside SM_GAME_SETUP.
struct NetSetupRecord {
  char gameName[520] = {};
  uint8_t serverSide = 0, clientSide = 1;
  int32_t strength[2] = {-1, -1};
  uint8_t sideBytes[2] = {255, 255};
  int32_t score[2] = {-1, -1};
  int32_t ready[2] = {0, 0};
  char names[2][26] = {};
  int32_t kindCode = -1;
  int32_t endCondition = -1;
  int32_t timeLimit = 0;
  int32_t balance = 0;
  uint8_t moraleRule = 0;
};
// The record's 624 bytes, field by field; Read terminates every text inside its field.
void netscr_WriteSetup(const NetSetupRecord& r, uint8_t* out);
void netscr_ReadSetup(const uint8_t* in, NetSetupRecord* r);

// Width of the balance bar's left part on the set-up: the bar's width w in twentieths, moved by
// half the strength difference (codes outside 0..4 count as 2) and the chosen game's balance.
int32_t netscr_BalanceWidth(int32_t strength0, int32_t strength1, int32_t balance, int32_t w);
// Draws the network screen when it is the one shown.
void netscr_Draw();

class GadgetList;
struct InputEvent;

class NetScreen final : public QVScreen {
 public:
  NetScreen();
  ~NetScreen() override;
  void Enter() override;
  void Leave() override;
  void Draw() override;
  void Click(const InputEvent& event) override;
  void Idle() override;
  void SetSurface(DrawingPort* port) override;
  // The callback of every button and toggle: a press released inside runs its action.
  static void ButtonCallback(int32_t releasedInside);

  static void SetState(int32_t state);
  static void RefreshSessionList(bool keep);
  static NetSetupRecord* GetSetupRecord();
  static void ReceiveSetup(const uint8_t* record);  // 624 bytes
  static void StorePlayerNames();
  static void FillSetupFromGame();
  static void ResetSetup();
  static void ResetState();
  static void ClearReady();
  // Connection lost on the server in mode 6: ready marks cleared, record valid, controls and screen redrawn.
  static void ClearReadyAndShow();
  static void Refresh();
  // In mode 6: the chat console over the screen when it is open, else the screen; then present.
  static void Redraw();
  static void UpdateControls();
  static void SetSetupReceived(int32_t on);
  static int32_t GetSetupValid();
  static void SetSetupValid(int32_t on);
  static int32_t State();
  static void SetLobbyStart();  // state 3: the lobby's session is made or joined on entering
  // Sets the other side's ready flag from the peer's notice (on 1, off 0); sound and redraw when it changes.
  static void SetPeerReady(int32_t on);
  static int32_t SelectedSession();

 private:
  void Action(GadgetList* list, int32_t slot);
  void ApplyControls();
  void DrawRules(DrawingPort* back);
  void DrawSideAndBalance(DrawingPort* back);
  GadgetList* lists_[4] = {};
};

// The one network screen object (null before the first entry to mode 6).
NetScreen* netscr_Instance();

void NetScreen_SetDirty(uint8_t flag);
