// The sample data kit: each format registers one writer; the kit runs them in order.
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kit {

struct Context {
  std::filesystem::path source;   // gamedata/ of the source tree
  std::filesystem::path install;  // the installation being written
};

using Writer = void (*)(const Context&);

// Registers a writer at static-initialisation time. Lower order runs first:
// 10 folders, 20 resources and registry, 30 databases, 40 maps, 50 graphics, 60 sound, 70 films.
struct Step {
  Step(const char* name, int order, Writer writer);
};

// Thrown by a writer that cannot do its work; the kit prints it and exits non-zero.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes bytes to a file under the installation, creating its folders.
void WriteFile(const std::filesystem::path& path, const void* data, size_t size);
void WriteText(const std::filesystem::path& path, const std::string& text);
std::string ReadText(const std::filesystem::path& path);

}  // namespace kit
