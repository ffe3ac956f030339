// The interposer's logging bridge to the optional logging library "LOGVANE.DLL" (looked up in
// the interposer's own folder; all five entry points or none).
#pragma once
#include <atomic>
#include <cstdint>

namespace tq {

constexpr int kLogFailure = 100;
constexpr int kLogWarning = 500;
constexpr int kLogNotice = 1000;
constexpr int kLogTrace = 2000;
constexpr int kLogLineMax = 259;

using LogInitFn = int (*)(const char* src, int line, int level, const char* app, const char* pathTemplate);
using LogWriteFn = void (*)(const char* src, int line, int level, const char* format, ...);
using LogDumpFn = void (*)(const char* src, int line, int level, const void* buffer, int length, const char* title);
using GetErrStrFn = const char* (*)(const char* src, int line, int a, int b);
using LogShutdownFn = void (*)();

extern std::atomic<LogWriteFn> g_logWrite;
extern std::atomic<LogDumpFn> g_logDump;

void LoadLogLibrary(const char* src, int line, int level, const char* app, const char* pathTemplate);
void UnloadLogLibrary();

// Passes a line to the logging library with its own format and values; nothing without it.
template <typename... Args>
void LogLine(const char* src, int line, int level, const char* format, Args... args) {
  if (LogWriteFn w = g_logWrite.load()) w(src, line, level, format, args...);
}
void LogBuffer(const char* src, int line, int level, const void* buffer, int length, const char* title);
// Formats the line here (at most 259 characters), prefixes the module name and passes it as one value.
void LogFormat(const char* src, int line, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
void LogPacket(const void* buffer, int length);

const char* ModuleName();  // this library's file name, taken at load

}  // namespace tq

#define TQ_LOG(level, ...) ::tq::LogFormat(__FILE__, __LINE__, level, __VA_ARGS__)
#define TQ_LINE(level, ...) ::tq::LogLine(__FILE__, __LINE__, level, __VA_ARGS__)
