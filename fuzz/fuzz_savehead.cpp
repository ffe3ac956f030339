// The head of a saved game as the saved-game list reads it (settings block, then the operation's
// head), and the settings block alone as the command screen reads it.
#include <string>

#include "data/game.h"
#include "data/op.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::Put("Games/Save/f.sav", data, size);
  const std::string path = (fuzz::Root() / "Games/Save/f.sav").string();
  GameSettings settings;
  game_ReadSettings(settings, path);
  OperationDef def;
  op_ReadSaveHeader(path, settings, def);  // a single battle's save is deleted here
  op_FreeEntryLists(def);
  return 0;
}
