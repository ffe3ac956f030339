// Timers per thread and child processes over POSIX.
#include "platform/launcher/user.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

// Keeps repeating timers that run on the thread that set them, and starts, awaits and ends child
// processes. The timers of every thread share one map under g_mutex; tmr_Dispatch picks out the
// caller's own by thread id and runs their procedures with the mutex released. A child is known by
// its pid alone, which proc_Spawn fills in and proc_Wait sets back to 0 once the process is
// reaped.
extern char** environ;

namespace pf {
namespace {
using Clock = std::chrono::steady_clock;

struct Timer {
  std::thread::id owner;
  uint32_t interval;
  Clock::time_point due;
  TimerProc proc;
};
std::mutex g_mutex;
std::map<uint32_t, Timer> g_timers;
uint32_t g_nextId = 0;
}  // namespace

uint32_t tmr_Set(uint32_t intervalMs, TimerProc proc) {
  if (intervalMs == 0 || !proc) return 0;
  std::lock_guard lock(g_mutex);
  uint32_t id = ++g_nextId;
  // 0 means failure to the caller, so it is skipped when the counter wraps.
  if (id == 0) id = ++g_nextId;
  g_timers[id] =
      Timer{std::this_thread::get_id(), intervalMs, Clock::now() + std::chrono::milliseconds(intervalMs), proc};
  return id;
}

bool tmr_Kill(uint32_t timerId) {
  std::lock_guard lock(g_mutex);
  return g_timers.erase(timerId) > 0;
}

int tmr_Dispatch(int waitMs) {
  auto self = std::this_thread::get_id();
  auto deadline = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
  // Wait for the earliest due timer of this thread, at most until the deadline.
  for (;;) {
    Clock::time_point next = deadline;
    {
      std::lock_guard lock(g_mutex);
      for (auto& [id, t] : g_timers)
        if (t.owner == self && t.due < next) next = t.due;
    }
    auto now = Clock::now();
    if (next <= now || now >= deadline) break;
    // Sleeping at most 5 ms at a time, with the mutex free, lets the loop notice soon when another
    // thread kills the timer it waits for.
    std::this_thread::sleep_for(std::min<Clock::duration>(next - now, std::chrono::milliseconds(5)));
  }
  int ran = 0;
  auto now = Clock::now();
  std::vector<std::pair<uint32_t, TimerProc>> due;
  {
    std::lock_guard lock(g_mutex);
    for (auto& [id, t] : g_timers)
      if (t.owner == self && t.due <= now) {
        due.push_back({id, t.proc});
        // Counted from now and not from the old due time, so missed periods are not made up: a 50
        // ms timer due at 100 but dispatched at 180 runs once and is next due at 230.
        t.due = now + std::chrono::milliseconds(t.interval);
      }
  }
  // Procedures run from a copied list without the mutex, so they may call tmr_Set and tmr_Kill
  // themselves. A timer set here waits for a later dispatch.
  for (auto& [id, proc] : due) {
    {
      std::lock_guard lock(g_mutex);
      if (!g_timers.count(id)) continue;  // killed by an earlier procedure
    }
    proc(id);
    ++ran;
  }
  return ran;
}

ChildProcess proc_Spawn(const std::vector<std::string>& argv, const std::string& cwd,
                        const std::vector<std::string>& extraEnv, const std::string& outPath) {
  ChildProcess child;
  if (argv.empty()) return child;
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; e && *e; ++e) envStore.emplace_back(*e);
  for (auto& x : extraEnv) {
    auto eq = x.find('=');
    // The name keeps its '=', so "PATH=/bin" replaces "PATH=..." but leaves "PATHEXT=..." alone.
    std::string name = x.substr(0, eq + 1);
    for (auto it = envStore.begin(); it != envStore.end();) it = it->rfind(name, 0) == 0 ? envStore.erase(it) : it + 1;
    envStore.push_back(x);
  }
  std::vector<char*> env;
  // Pointers are taken only once envStore is final, since adding or erasing entries can move the
  // strings.
  for (auto& e : envStore) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  if (!outPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Runs after the open above, so standard error shares the file that descriptor 1 now refers
    // to.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) child.pid = pid;
  return child;
}

bool proc_Wait(ChildProcess& child, int timeoutMs, int* exitCode) {
  if (child.pid <= 0) return false;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    // A negative timeout blocks in waitpid; otherwise each look returns at once and repeats about
    // every 10 ms until the deadline. 0 gives one look.
    pid_t r = waitpid(static_cast<pid_t>(child.pid), &status, timeoutMs < 0 ? 0 : WNOHANG);
    if (r == static_cast<pid_t>(child.pid)) {
      if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // The system may reuse a reaped pid, so it is forgotten here and later calls do nothing.
      child.pid = 0;
      return true;
    }
    if (r < 0) return false;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void proc_Kill(ChildProcess& child) {
  if (child.pid <= 0) return;
  kill(static_cast<pid_t>(child.pid), SIGTERM);
  int code;
  if (!proc_Wait(child, 2000, &code)) {
    kill(static_cast<pid_t>(child.pid), SIGKILL);
    // Waiting without limit is acceptable here because a process cannot catch or ignore SIGKILL.
    proc_Wait(child, -1, &code);
  }
}

}  // namespace pf
