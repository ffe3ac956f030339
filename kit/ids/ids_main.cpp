// Writes the header of named ids: every name that gamedata/texts/, the effects bank
// (gamedata/sound/effects.txt) and the picture library (gamedata/graphics/pictures.txt) give to a
// number, as a constant the game's look-ups use in place of the raw number. Run by the build
// before the game is compiled:  qv5ids --source <gamedata> --out <header>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include "kit/kit_names.h"

namespace {

namespace fs = std::filesystem;

struct Id {
  std::string name;
  long number = 0;
  std::string where;
};

struct Kind {
  const char* title;
  std::vector<Id> ids;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw kit::Failure(path.string() + ": cannot be read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads the names of one file. Only lines that start at the left edge with a number name one;
// indented lines (a picture's drawing items) and comments are passed over.
void ReadNames(const fs::path& file, Kind* kind) {
  std::istringstream lines(ReadAll(file));
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    const std::string where = file.filename().string() + ":" + std::to_string(n);
    const std::vector<std::string> names = kit::TakeIdNames(&line, where);
    if (names.empty()) continue;
    char* end = nullptr;
    const long first = std::strtol(line.c_str(), &end, 10);
    long last = first;
    if (*end == '-') last = std::strtol(end + 1, &end, 10);
    if (end == line.c_str() || first < 0 || last < first || last > 0x7FFFFFFF)
      throw kit::Failure(where + ": bad number");
    if (long(names.size()) > last - first + 1)
      throw kit::Failure(where + ": more names than the numbers " + std::to_string(first) + " to " +
                         std::to_string(last));
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] != "-") kind->ids.push_back({names[i], first + long(i), where});
  }
}

std::vector<fs::path> TextFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// One name per number of a kind, and each name once across all kinds.
void Check(const std::vector<Kind>& kinds) {
  std::map<std::string, std::string> names;
  for (const Kind& kind : kinds) {
    std::map<long, const Id*> numbers;
    for (const Id& id : kind.ids) {
      if (auto [it, added] = names.emplace(id.name, id.where); !added)
        throw kit::Failure(id.where + ": " + id.name + " is also given at " + it->second);
      if (auto [it, added] = numbers.emplace(id.number, &id); !added)
        throw kit::Failure(id.where + ": " + std::to_string(id.number) + " is already named " + it->second->name +
                           " at " + it->second->where);
    }
  }
}

std::string Header(std::vector<Kind> kinds) {
  std::string out =
      "// The named ids of the texts, sounds and pictures, written by the data kit from gamedata/ at\n"
      "// build time. Do not edit: name a number in its data file (\"N [kName] ...\") instead.\n"
      "#pragma once\n#include <cstdint>\n";
  for (Kind& kind : kinds) {
    std::sort(kind.ids.begin(), kind.ids.end(), [](const Id& a, const Id& b) { return a.number < b.number; });
    out += "\n// " + std::string(kind.title) + "\n";
    for (const Id& id : kind.ids)
      out += "inline constexpr int32_t " + id.name + " = " + std::to_string(id.number) + ";  // " + id.where + "\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path source, out;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--source")
      source = argv[i + 1];
    else if (flag == "--out")
      out = argv[i + 1];
  }
  if (source.empty() || out.empty()) {
    std::fprintf(stderr, "usage: qv5ids --source <gamedata> --out <header>\n");
    return 2;
  }
  try {
    std::vector<Kind> kinds{{"Texts (gamedata/texts/)", {}},
                            {"Sounds (gamedata/sound/effects.txt)", {}},
                            {"Pictures (gamedata/graphics/pictures.txt)", {}}};
    for (const fs::path& file : TextFiles(source / "texts")) ReadNames(file, &kinds[0]);
    ReadNames(source / "sound" / "effects.txt", &kinds[1]);
    ReadNames(source / "graphics" / "pictures.txt", &kinds[2]);
    Check(kinds);
    const std::string text = Header(kinds);
    // Rewritten only when it changes, so that a data edit that names nothing rebuilds nothing.
    std::error_code ec;
    if (fs::exists(out, ec) && ReadAll(out) == text) return 0;
    fs::create_directories(out.parent_path(), ec);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) throw kit::Failure(out.string() + ": cannot be written");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv5ids: %s\n", e.what());
    return 1;
  }
  return 0;
}
