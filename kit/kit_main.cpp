// Entry of the sample data kit: runs every registered writer in order.
#include "kit/kit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace kit {
namespace {
// Collects the writers that register themselves while the program starts, then runs them in
// ascending order against one source and one install folder. The file helpers throw Failure when a
// file cannot be opened, and main turns the first exception into a message naming the step and
// exit code 1. Later steps do not run then, but files already written stay in place.
struct Entry {
  const char* name;
  int order;
  Writer writer;
};
// The list is a local static so that it exists by the time the first Step constructor uses it,
// whichever source file's globals are initialised first.
std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}
}  // namespace

Step::Step(const char* name, int order, Writer writer) { Entries().push_back({name, order, writer}); }

void WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw Failure("cannot write " + path.string());
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw Failure("cannot write " + path.string());
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  WriteFile(path, text.data(), text.size());
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kit

int main(int argc, char** argv) {
  kit::Context ctx;
  // Arguments are taken in pairs; an unknown option is skipped with its value, and a last one
  // without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--source"))
      ctx.source = argv[i + 1];
    else if (!std::strcmp(argv[i], "--install"))
      ctx.install = argv[i + 1];
  }
  if (ctx.source.empty() || ctx.install.empty()) {
    std::fprintf(stderr, "usage: qv5kit --source GAMEDATA --install FOLDER\n");
    return 2;
  }
  auto entries = kit::Entries();
  // Steps of equal order keep their registration order, which is not fixed between source files,
  // so a step that depends on another needs a higher number.
  std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.order < b.order; });
  for (const auto& e : entries) {
    try {
      e.writer(ctx);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "qv5kit: %s: %s\n", e.name, ex.what());
      return 1;
    }
  }
  return 0;
}
