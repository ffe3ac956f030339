// Failure reports and file access shared by the data loaders.
#include "data/report.h"

#include "shell/dlg.h"
#include "shell/res.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>

std::string data_FormatWithPath(int32_t text, const std::string& path) {
  // The text holds one text placeholder; the path goes in its place (or after the text when it has none).
  std::string t = res_GetString(text);
  if (auto at = t.find("%s"); at != std::string::npos) return t.replace(at, 2, path);
  return t + " " + path;
}

void data_FatalText(const std::string& text) {
  // The fatal-exit routine shows the box and runs the orderly shutdown; it does not come back.
  dlg_FatalExit(text.c_str());
}

void data_FatalWithPath(int32_t text, const std::string& path) { data_FatalText(data_FormatWithPath(text, path)); }

void data_FatalOpen(const std::string& path) { data_FatalText("cannot open " + path); }

bool data_ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  // TODO(wire): the file layer's open (Windows names, case-insensitive) once it lands.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string data_DatabasePath(const std::string& name) {
  // TODO(wire): file_GamePath(0) once the file layer lands.
  const char* dir = std::getenv("QV5_GAME_DIR");
  return std::string(dir ? dir : ".") + "/Data/Base/" + name;
}

bool data_WriteWholeFileSafely(const std::string& path, const std::vector<uint8_t>& bytes) {
  // TODO(wire): the file layer's name resolution once it lands.
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
