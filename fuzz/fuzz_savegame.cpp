// A saved game: the game record, then the strategic manager's block, read over a running game that
// a save that does not load must leave as it was (the manager too, empty here); the record and the
// manager are freed after each input.
#include <cstdlib>
#include <cstring>

#include "data/bgroup.h"
#include "data/db.h"
#include "data/fpool.h"
#include "data/game.h"
#include "data/op.h"
#include "data/strat.h"
#include "fuzz/support.h"
#include "shell/rnd.h"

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
  std::strcpy(r.op.name, "Running game");
  r.weather = 77;
  const int32_t seed = rnd_GetSeed();
  // -1 with the version of the game is a save that did not load (another version loads and says -1).
  if (game_LoadSavedGame(r, (fuzz::Root() / "Games/Save/f.sav").string(), true) != 1 && r.version == kGameVersion &&
      (std::strcmp(r.op.name, "Running game") != 0 || r.weather != 77 || g_opManager.nodes || rnd_GetSeed() != seed))
    std::abort();
  strat_FreeOperationManager();
  game_FreeRecord(r);
  return 0;
}
