// The input script reader and the event log.
#include "platform/headless/headless.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "platform/thread/thread.h"

namespace pf {

namespace {
// Feeds a timed input script to the program and keeps the log lines that its waits look for.
// ParseLine sorts script lines into two queues, timed items and answers, which hl_TakeDue and
// hl_TakeAnswer empty from the front. hl_StartClock has to run first for timed items, as
// hl_TakeDue gives nothing before it. hl_Log supplies the lines that release a wait. The shared
// state is one Script, reached through S() and guarded by its lock.
struct Script {
  std::mutex lock;
  bool loaded = false;
  // The clock reading that counts as script time 0; a met wait moves it.
  uint32_t start = 0;
  bool started = false;
  std::deque<ScriptItem> timed;
  std::deque<std::pair<std::string, std::string>> answers;
  std::deque<std::string> heard;                     // log lines since the last wait was met, for the waits
  std::string path;                                  // the script file
  std::streamoff readTo = 0;                         // bytes of it parsed
  bool following = false;                            // appended lines are read as they come
  std::chrono::steady_clock::time_point lookedAt{};  // the last look at the file (the wall's time:
                                                     // the test writing it keeps that)
};

constexpr size_t kHeardLines = 1024;
constexpr uint32_t kWaitPoll = 20;                        // ms between looks while a wait is unmet
constexpr auto kFilePoll = std::chrono::milliseconds(1);  // between looks at a followed file
Script& S() {
  static Script s;
  return s;
}

// Called with s.lock held. A blank or comment-only line adds nothing, and "follow" only sets the
// flag without queueing an item.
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
  if (item.verb == "follow") {
    s.following = true;
    return;
  }
  if (item.verb == "dump") {
    in >> item.text;
  } else if (item.verb == "wait" || item.verb == "log") {
    std::getline(in >> std::ws, item.text);
  } else {
    in >> item.a >> item.b;
    std::string extra;
    // A verb with a single number leaves the stream failed after b, so its state is cleared before
    // a third word is tried. "down 10 20 right" gives a 10, b 20 and right true.
    if (in.clear(), in >> extra) item.right = extra == "right";
  }
  s.timed.push_back(item);
}

// Parses the whole lines appended to a followed script file since the last look.
void ReadAppended(Script& s) {
  if (!s.following || s.path.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - s.lookedAt < kFilePoll) return;
  s.lookedAt = now;
  std::ifstream in(s.path, std::ios::binary);
  if (!in.seekg(s.readTo)) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The writer may be in the middle of a line, so only text up to the last newline is taken. With
  // "0 key 27", a newline and "0 ke", end is 8, readTo grows by 9 and "0 ke" is read again at a
  // later look.
  const size_t end = text.rfind('\n');
  if (end == std::string::npos) return;
  s.readTo += std::streamoff(end + 1);
  std::istringstream lines(text.substr(0, end + 1));
  for (std::string line; std::getline(lines, line);) ParseLine(s, line);
}
// How far virtual time may run: not at all at the end of a followed script, where the test driving
// the program has the next word; freely otherwise (an item is taken at the first look at the input
// once it is due).
uint64_t ScriptLimit() {
  Script& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.started || !s.following || s.path.empty()) return UINT64_MAX;
  ReadAppended(s);
  // The present counter as the limit leaves virtual time no room to move; an item that
  // ReadAppended has just queued lifts it in the same call.
  return s.timed.empty() ? clk_Counter() : UINT64_MAX;
}
}  // namespace

void hl_LoadScriptText(const std::string& text) {
  Script& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.loaded = true;
  s.timed.clear();
  s.answers.clear();
  s.heard.clear();
  s.following = false;
  s.readTo = std::streamoff(text.size());
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) ParseLine(s, line);
  clk_SetLimit(&ScriptLimit);
}

void hl_LoadScript() {
  {
    std::lock_guard<std::mutex> hold(S().lock);
    if (S().loaded) return;
    // Set before the file is read, so an unreadable script is not tried again.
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
  // hl_LoadScriptText takes the same non-recursive lock, so it must not be held here. The path is
  // stored afterwards; "follow" has no effect while it is empty.
  hl_LoadScriptText(text.str());
  std::lock_guard<std::mutex> hold(S().lock);
  S().path = path;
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
  if (!s.started) return false;
  ReadAppended(s);
  for (;;) {
    if (s.timed.empty()) return false;
    const uint32_t now = clk_Milliseconds();
    const ScriptItem& next = s.timed.front();
    // The unsigned difference stays right when the 32-bit millisecond count wraps.
    if (now - s.start < next.at) return false;
    if (next.verb != "wait") break;
    auto met = s.heard.begin();
    while (met != s.heard.end() && met->find(next.text) == std::string::npos) ++met;
    if (met == s.heard.end()) return false;
    // Lines up to and including the match are used up, so the next wait needs a later one.
    s.heard.erase(s.heard.begin(), met + 1);
    // Shifts time zero so that the script's clock reads next.at now: a wait at 500 met at 9000
    // sets start to 8500, and an item at 700 falls due at 9200. next refers to the queue's front,
    // so it is read before the pop.
    s.start = now - next.at;
    s.timed.pop_front();
  }
  *out = s.timed.front();
  s.timed.pop_front();
  return true;
}

uint32_t hl_MsUntilNext() {
  Script& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  ReadAppended(s);
  // A followed script may still grow, so an empty queue asks for another look soon.
  if (s.timed.empty()) return s.following && !s.path.empty() ? kWaitPoll : 0xFFFFFFFFu;
  uint32_t elapsed = s.started ? clk_Milliseconds() - s.start : 0;
  if (s.timed.front().at > elapsed) return s.timed.front().at - elapsed;
  return s.timed.front().verb == "wait" ? kWaitPoll : 0;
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
  // Held for the whole call, so lines from several threads enter heard and the log file in the
  // same order.
  std::lock_guard<std::mutex> hold(logLock);
  {
    Script& s = S();
    std::lock_guard<std::mutex> heard(s.lock);
    if (s.heard.size() == kHeardLines) s.heard.pop_front();
    s.heard.push_back(line);
  }
  const char* headless = std::getenv("QV5_HEADLESS");
  if (headless && *headless == '1') std::fprintf(stderr, "QV5: %s\n", line.c_str());
  const char* path = std::getenv("QV5_EVENT_LOG");
  if (!path || !*path) return;
  // Opened and closed for each line, so a test reading the file need not wait for a buffer to
  // fill.
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace pf
