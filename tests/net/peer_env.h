// The environment of a session peer (net_peer) started by a two-process test, and its report read
// back line by line.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace peerenv {
namespace fs = std::filesystem;

// Each side gets its own copy of the installation's preferences.
inline std::vector<std::string> PeerEnv(const fs::path& dir, const std::string& who) {
  const fs::path game = fs::current_path() / "game";
  fs::copy_file(game / "registry.txt", dir / (who + ".reg"), fs::copy_options::overwrite_existing);
  return {"QV5_REGISTRY=" + (dir / (who + ".reg")).string(), "QV5_RESOURCE_FILE=" + (game / "QVResource.txt").string(),
          "QV5_HEADLESS=1", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
}

// Each side its own copy of the installation (made by the program as it starts, under the side's
// folder) and of its preferences.
inline std::vector<std::string> InstalledPeerEnv(const fs::path& dir, const std::string& who) {
  fs::create_directories(dir / who);
  std::vector<std::string> env = PeerEnv(dir, who);
  env.push_back("QV5_GAME_DIR=" + (fs::current_path() / "game").string());
  env.push_back("QV5_PRIVATE_INSTALLATION=1");
  env.push_back("QV5_BINARY_DIR=" + (dir / who).string());
  return env;
}

// The lines of the report that start with the prefix, in order.
inline std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    at = end + 1;
  }
  return out;
}

inline std::string LineWith(const std::string& text, const std::string& prefix) {
  const std::vector<std::string> all = Lines(text, prefix);
  return all.empty() ? std::string() : all.back();
}
}  // namespace peerenv
