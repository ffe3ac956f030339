// Failure reports and file access shared by the data loaders.
#include "data/report.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/fs/fs.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/res.h"
#include "base/com.h"

std::string data_FormatWithPath(int32_t text, const std::string& path) {
  // The text holds one text placeholder; the path goes in its place (or after the text when it has none).
  std::string t = res_GetString(text);
  if (auto at = t.find("%s"); at != std::string::npos) return t.replace(at, 2, path);
  return t + " " + path;
}

void data_FatalText(const std::string& text) {
  // Load failures go through the simulation's shared message buffer to its fatal routine, which shows
  // the box and runs the orderly shutdown.
  char* buf = sim_MessageBuffer();
  std::snprintf(buf, kSimMessageBufferSize, "%s", text.c_str());
  COM_ShowErrorText(buf);
}

void data_Warn(const std::string& text) { dlg_Warn(text.c_str()); }

void data_FatalWithPath(int32_t text, const std::string& path) { data_FatalText(data_FormatWithPath(text, path)); }

bool data_ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  // The retrying open reports a file that cannot be opened and stops the program.
  std::FILE* f = file_OpenRetry(path.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  uint8_t chunk[65536];
  for (;;) {
    const size_t n = file_ReadStream(chunk, 1, sizeof chunk, f);
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  const bool ok = !std::ferror(f);
  file_CloseStream(f);
  return ok;
}

std::string data_DatabasePath(const std::string& name) {
  if (const char* base = file_GamePath(0); base && *base) return base + name;
  // Before the start-up has laid out the game's folders (tools and tests): the installation named by
  // QV5_GAME_DIR, else the working folder.
  const char* dir = std::getenv("QV5_GAME_DIR");
  return std::string(dir ? dir : ".") + "\\Data\\Base\\" + name;
}

bool data_WriteWholeFileSafely(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path + ".tmp";
  std::FILE* f = file_OpenRetry(temp.c_str(), "wb");
  if (!f) return false;
  const bool written = bytes.empty() || file_WriteRetry(bytes.data(), bytes.size(), 1, f) == 1;
  const bool closed = file_CloseStream(f) == 0;
  std::string realTemp, realPath;
  if (!written || !closed || !pf::fs_Resolve(temp, &realTemp) || !pf::fs_Resolve(path, &realPath)) {
    pf::fs_Delete(temp);
    return false;
  }
  // The old file is replaced only once the new one is whole.
  std::error_code ec;
  std::filesystem::rename(realTemp, realPath, ec);
  if (ec) {
    pf::fs_Delete(temp);
    return false;
  }
  return true;
}
