// The input script reader and the event log.
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/thread/thread.h"

namespace pf {

namespace {
struct Script {
  std::mutex lock;
  bool loaded = false;
  uint32_t start = 0;
  bool started = false;
  std::deque<ScriptItem> timed;
  std::deque<std::pair<std::string, std::string>> answers;
};
Script& S() {
  static Script s;
  return s;
}

void ParseLine(Script& s, const std::string& raw) {
  std::string line = raw;
  if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
  std::istringstream in(line);
  std::string first;
  if (!(in >> first)) return;
  if (first == "answer") {
    std::string word, rest;
    in >> word;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    s.answers.emplace_back(word, rest);
    return;
  }
  ScriptItem item;
  char* end = nullptr;
  unsigned long at = std::strtoul(first.c_str(), &end, 10);
  if (!end || *end) {
    std::fprintf(stderr, "input script: bad line ignored: %s\n", raw.c_str());
    return;
  }
  item.at = static_cast<uint32_t>(at);
  in >> item.verb;
  if (item.verb == "dump") {
    in >> item.text;
  } else {
    in >> item.a >> item.b;
    std::string extra;
    if (in.clear(), in >> extra) item.right = extra == "right";
  }
  s.timed.push_back(item);
}
}  // namespace

void hl_LoadScriptText(const std::string& text) {
  Script& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.loaded = true;
  s.timed.clear();
  s.answers.clear();
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) ParseLine(s, line);
}

void hl_LoadScript() {
  {
    std::lock_guard<std::mutex> hold(S().lock);
    if (S().loaded) return;
    S().loaded = true;
  }
  const char* path = std::getenv("QV5_INPUT_SCRIPT");
  if (!path || !*path) return;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "input script: cannot read %s\n", path);
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  hl_LoadScriptText(text.str());
}

void hl_StartClock() {
  hl_LoadScript();
  std::lock_guard<std::mutex> hold(S().lock);
  S().start = clk_Milliseconds();
  S().started = true;
}

bool hl_FixedSeed(uint32_t* seed) {
  const char* text = std::getenv("QV5_SEED");
  if (!text || !*text) return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end) return false;
  *seed = static_cast<uint32_t>(value);
  return true;
}

bool hl_TakeDue(ScriptItem* out) {
  Script& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.started || s.timed.empty()) return false;
  if (clk_Milliseconds() - s.start < s.timed.front().at) return false;
  *out = s.timed.front();
  s.timed.pop_front();
  return true;
}

uint32_t hl_MsUntilNext() {
  Script& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.timed.empty()) return 0xFFFFFFFFu;
  uint32_t elapsed = s.started ? clk_Milliseconds() - s.start : 0;
  return s.timed.front().at > elapsed ? s.timed.front().at - elapsed : 0;
}

bool hl_HasTimedItems() {
  std::lock_guard<std::mutex> hold(S().lock);
  return !S().timed.empty();
}

bool hl_TakeAnswer(std::string* word, std::string* text) {
  hl_LoadScript();
  Script& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.answers.empty()) return false;
  if (word) *word = s.answers.front().first;
  if (text) *text = s.answers.front().second;
  s.answers.pop_front();
  return true;
}

void hl_Log(const std::string& line) {
  static std::mutex logLock;
  std::lock_guard<std::mutex> hold(logLock);
  const char* headless = std::getenv("QV5_HEADLESS");
  if (headless && *headless == '1') std::fprintf(stderr, "QV5: %s\n", line.c_str());
  const char* path = std::getenv("QV5_EVENT_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace pf
