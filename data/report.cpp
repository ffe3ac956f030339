// Failure reports and file access shared by the data loaders.
#include "data/report.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

std::string data_FormatWithPath(int32_t text, const std::string& path) {
  // TODO(wire): res_GetString(text) once the text layer lands; the number stays visible meanwhile.
  return "Text " + std::to_string(text) + ": " + path;
}

void data_FatalText(const std::string& text) {
  // TODO(wire): COM_ShowErrorText once the simulation's service header lands.
  std::fprintf(stderr, "fatal: %s\n", text.c_str());
  std::abort();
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
