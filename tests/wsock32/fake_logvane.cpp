// A stand-in for the optional logging library, for tests: it keeps every call in memory and
// answers what it was given. Built twice, once without GetErrStr.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// Logging calls add to counters and buffers shared under one mutex, and the FakeLog functions hand
// that state back to a test. C linkage keeps the exported names unmangled, so they can be looked
// up by name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::mutex g_mutex;
std::string g_text, g_init;
int g_inits = 0, g_shutdowns = 0, g_dumps = 0;
std::vector<unsigned char> g_lastDump;
}  // namespace

EXPORT int LogInit(const char*, int, int level, const char* app, const char* pathTemplate) {
  std::lock_guard lock(g_mutex);
  ++g_inits;
  // Only the latest call is kept, joined as level|app|pathTemplate; both strings must be non-null.
  g_init = std::to_string(level) + "|" + app + "|" + pathTemplate;
  return 0;
}

EXPORT void LogWrite(const char*, int, int level, const char* format, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, format);
  // Text beyond 1023 characters is cut; level 2 with "n=%d" and 5 is stored as "2|n=5" and a
  // newline.
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  std::lock_guard lock(g_mutex);
  g_text += std::to_string(level) + "|" + line + "\n";
}

EXPORT void LogDump(const char*, int, int, const void* buffer, int length, const char*) {
  std::lock_guard lock(g_mutex);
  ++g_dumps;
  const auto* b = static_cast<const unsigned char*>(buffer);
  // Replaces the previous dump; a zero or negative length leaves it empty.
  g_lastDump.assign(b, b + (length > 0 ? length : 0));
}

#ifndef FAKE_LOG_WITHOUT_ERRSTR
EXPORT const char* GetErrStr(const char*, int, int, int) { return "error"; }
#endif

EXPORT void LogShutdown() {
  std::lock_guard lock(g_mutex);
  ++g_shutdowns;
}

// What the tests read back.
EXPORT const char* FakeLogText() { return g_text.c_str(); }
EXPORT const char* FakeLogInit() { return g_init.c_str(); }
EXPORT int FakeLogInits() { return g_inits; }
EXPORT int FakeLogShutdowns() { return g_shutdowns; }
EXPORT int FakeLogDumps() { return g_dumps; }
EXPORT const unsigned char* FakeLogLastDump(int* length) {
  *length = int(g_lastDump.size());
  // The pointer holds only until the next LogDump.
  return g_lastDump.data();
}
EXPORT void FakeLogClear() {
  std::lock_guard lock(g_mutex);
  // Counters, init string and last dump survive, so compare counts against an earlier reading.
  g_text.clear();
}
