// Shared by the fuzz harnesses: a scratch installation to read from, and inputs written to it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

// Once per process: a fresh scratch installation under the temporary folder (the game's folders
// plus the real installation's databases, texts and small map files), entered and named by QV5_GAME_DIR, the
// resource library open, and fatal errors turned into returns so that a reader's
// refusal does not end the run. The scratch folder is removed at exit.
void Init();
// The scratch installation's root.
const std::filesystem::path& Root();
// Writes the input as a file under the scratch installation (relative path, '/' separated).
void Put(const std::string& relative, const uint8_t* data, size_t size);
void Remove(const std::string& relative);
// Once: the headless display started (5-5-5 unless rgb565), for readers that draw.
void UseDisplay(bool rgb565);

}  // namespace fuzz
