// A saved game: the game record, then the strategic manager's block; the record and the manager
// are freed after each input.
#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/op.h"
#include "data/strat.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The tables a saved operation refers to, from the installation's copies.
  static const bool ready = [] {
    fuzz::Init();
    return db_LoadGameData() == 1 && db_ReadMapIndex() && bg_LoadBattleGroupTypes() && fp_LoadForcePoolTypes();
  }();
  (void)ready;
  fuzz::Put("Games/Save/f.sav", data, size);
  GameRecord r;
  game_InitRecord(r);
  game_LoadSavedGame(r, (fuzz::Root() / "Games/Save/f.sav").string(), true);
  strat_FreeOperationManager();
  game_FreeRecord(r);
  return 0;
}
