// Window-less timers dispatched by the calling thread's message loop, and child processes: the
// services the bridge library and the launcher stand-in take from the platform. A shared library,
// so the bridge library and the program that loads it see the same timers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

using TimerProc = void (*)(uint32_t timerId);

// A repeating timer of the calling thread; its procedure runs only inside that thread's
// tmr_Dispatch. 0 on failure (interval 0 or no procedure).
uint32_t tmr_Set(uint32_t intervalMs, TimerProc proc);
bool tmr_Kill(uint32_t timerId);
// The calling thread's message loop step: waits up to waitMs for its next due timer, runs every
// due one once, and returns how many ran.
int tmr_Dispatch(int waitMs);

struct ChildProcess {
  int64_t pid = 0;
};

// Starts a program (argv[0] is its path) in the folder cwd (empty: the current one), with extra
// environment entries "NAME=value", standard output and error to outPath when given. Started
// directly, never through a shell. pid 0 on failure.
ChildProcess proc_Spawn(const std::vector<std::string>& argv, const std::string& cwd = {},
                        const std::vector<std::string>& extraEnv = {}, const std::string& outPath = {});
// Waits up to timeoutMs (negative: without limit); true with the exit code (128 + signal when
// killed) once the process has ended.
bool proc_Wait(ChildProcess& child, int timeoutMs, int* exitCode);
// Ends the process (SIGTERM, then SIGKILL after 2 s) and reaps it.
void proc_Kill(ChildProcess& child);

}  // namespace pf
