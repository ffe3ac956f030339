// The logging bridge.
#include "wsock32/logbridge.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/loader/loader.h"

namespace tq {

// Connects the interposer to an optional logging library through two atomic function pointers that
// double as its on/off switch: while they are null, log calls return without effect.
// LoadLogLibrary publishes them once the five entry points have been found, and UnloadLogLibrary
// clears them before it closes the module. LogFormat builds its text here and hands it to LogLine,
// while LogPacket goes through LogBuffer.
std::atomic<LogWriteFn> g_logWrite{nullptr};
std::atomic<LogDumpFn> g_logDump{nullptr};

namespace {
pf::Module* g_logModule = nullptr;
LogInitFn g_logInit = nullptr;
GetErrStrFn g_getErrStr = nullptr;
LogShutdownFn g_logShutdown = nullptr;

// The folder of this library: the logging library is taken from there only, never from the
// current folder or a search path.
std::string OwnFolder() {
  std::string self = pf::ldr_PathOfAddress(reinterpret_cast<const void*>(&LoadLogLibrary));
  auto slash = self.find_last_of('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash);
}
}  // namespace

void LoadLogLibrary(const char* src, int line, int level, const char* app, const char* pathTemplate) {
  if (g_logModule) return;
  std::string folder = OwnFolder();
  if (folder.empty()) return;
  g_logModule = pf::ldr_OpenPath(folder + "/LOGVANE.DLL");
  if (!g_logModule) return;
  // Each lookup runs only if the one before it succeeded, so a gap anywhere ends as a null
  // g_logShutdown, and testing that one pointer covers the whole set.
  g_logInit = reinterpret_cast<LogInitFn>(pf::ldr_Entry(g_logModule, "LogInit"));
  auto write = g_logInit ? reinterpret_cast<LogWriteFn>(pf::ldr_Entry(g_logModule, "LogWrite")) : nullptr;
  auto dump = write ? reinterpret_cast<LogDumpFn>(pf::ldr_Entry(g_logModule, "LogDump")) : nullptr;
  g_getErrStr = dump ? reinterpret_cast<GetErrStrFn>(pf::ldr_Entry(g_logModule, "GetErrStr")) : nullptr;
  g_logShutdown = g_getErrStr ? reinterpret_cast<LogShutdownFn>(pf::ldr_Entry(g_logModule, "LogShutdown")) : nullptr;
  if (!g_logShutdown) {
    g_logShutdown = nullptr;  // not called when any entry point is missing
    UnloadLogLibrary();
    return;
  }
  g_logWrite = write;
  g_logDump = dump;
  g_logInit(src, line, level, app, pathTemplate);
}

void UnloadLogLibrary() {
  if (!g_logModule) return;
  if (g_logShutdown) g_logShutdown();
  // Both pointers go null before the module is closed, so later log calls find nothing to call.
  g_logWrite = nullptr;
  g_logDump = nullptr;
  g_logInit = nullptr;
  g_getErrStr = nullptr;
  g_logShutdown = nullptr;
  pf::ldr_Close(g_logModule);
  g_logModule = nullptr;
}

void LogBuffer(const char* src, int line, int level, const void* buffer, int length, const char* title) {
  if (LogDumpFn d = g_logDump.load()) d(src, line, level, buffer, length, title);
}

void LogFormat(const char* src, int line, int level, const char* format, ...) {
  // Without the library the arguments are not even formatted.
  if (!g_logWrite.load()) return;
  char text[kLogLineMax + 1];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  char prefixed[kLogLineMax + 1];
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
  std::snprintf(prefixed, sizeof prefixed, "[%s] %s", ModuleName(), text);  // longer lines are cut
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  // The finished text travels as a value for %s, so a percent sign in logged data is not read as a
  // conversion.
  LogLine(src, line, level, "%s", prefixed);
}

void LogPacket(const void* buffer, int length) { LogBuffer(__FILE__, __LINE__, kLogTrace, buffer, length, ""); }

}  // namespace tq
