// The installation's folder layout, and the program's registry key with no values, as an
// installer leaves them: the first start writes the defaults.
#include <filesystem>

#include "platform/registry/registry.h"
#include "shell/reg.h"
#include "kit/kit.h"

namespace {

// Every folder the game registers or reads through, in the case the game names them.
constexpr const char* kFolders[] = {
    "Videos",       "Temp",     "LocalFX",       "Games/Save",    "Games/Battles", "Graphics",      "Data", "Data/HELP",
    "Data/Battles", "Data/Ops", "Data/Campaign", "Data/Bootcamp", "Data/Base",     "Data/Camp_Ops", "Maps",
};

void WriteFolders(const kit::Context& ctx) {
  for (const char* f : kFolders) {
    std::error_code ec;
    std::filesystem::create_directories(ctx.install / f, ec);
    if (ec) throw kit::Failure("cannot make folder " + (ctx.install / f).string() + ": " + ec.message());
  }
  // An existing key is left as it is: its values are the player's settings.
  const std::filesystem::path store = ctx.install / pf::kRegStoreName;
  if (!std::filesystem::exists(store) && !pf::regkey_CreateStore(store.string(), kRegistryKeyPath))
    throw kit::Failure("cannot write " + store.string());
}

kit::Step step("folders", 10, &WriteFolders);

}  // namespace
