// Processor time of QV5 resting at its main menu, headless and in a real window (on an X server of
// the bench's own when Xvfb is installed), as a share of one core over 10 seconds. The baseline, in
// the same run, is a child that spins for the same time: about 100%.
//   Run from the build folder (QV5_GAME_DIR names the installation otherwise).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string GameDir() {
  const char* d = std::getenv("QV5_GAME_DIR");
  return d ? d : "game";
}

// User and system time of a process in clock ticks, from /proc.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

// The share of one core a running child used over the next 10 seconds.
double CpuShare(pid_t pid) {
  const long before = CpuTicks(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const long after = CpuTicks(pid);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return before < 0 || after < 0 ? -1 : 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / seconds;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
}

// QV5 escapes its intro and rests at the main menu; display empty means headless.
pid_t StartGame(const std::string& display, const fs::path& script) {
  std::ofstream(script) << "2000 key 27\n3000 key 27\n4000 key 27\n5000 key 27\n6000 key 27\n60000 quit\n";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(GameDir().c_str()) != 0) _exit(126);
    setenv("QV5_INPUT_SCRIPT", script.c_str(), 1);
    setenv("QV5_CLOCK", "wall", 1);  // the processor time of an idle menu on the wall's clock
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("QV5_INSTANCE_NAME", ("bench-idle-" + std::to_string(getpid())).c_str(), 1);
    if (display.empty()) {
      setenv("QV5_HEADLESS", "1", 1);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
    } else {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    if (!freopen("/dev/null", "w", stderr)) _exit(126);
    execl("./QV5", "./QV5", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void Idle(benchmark::State& state, bool window) {
  const fs::path script = fs::temp_directory_path() / ("qv5-bench-idle-" + std::to_string(getpid()) + ".txt");
  pid_t server = -1;
  std::string display;
  if (window) {
    display = ":" + std::to_string(300 + getpid() % 200);
    server = fork();
    if (server == 0) {
      if (!freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  double share = -1;
  for (auto _ : state) {
    const pid_t game = StartGame(display, script);
    std::this_thread::sleep_for(std::chrono::seconds(8));  // through the intro to the menu
    share = CpuShare(game);
    Stop(game);
  }
  if (server > 0) Stop(server);
  fs::remove(script);
  if (share < 0) state.SkipWithError("the program did not run");
  state.counters["cpu_percent_of_a_core"] = share;
}

void Baseline(benchmark::State& state) {
  double share = -1;
  for (auto _ : state) {
    const pid_t spin = fork();
    if (spin == 0) {
      volatile uint64_t n = 0;
      for (;;) n = n + 1;
    }
    share = CpuShare(spin);
    Stop(spin);
  }
  state.counters["cpu_percent_of_a_core"] = share;
}

}  // namespace

BENCHMARK(Baseline)->Name("baseline_spinning_child")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Idle, headless, false)->Name("idle_main_menu/headless")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Idle, window, true)->Name("idle_main_menu/window")->Iterations(1)->Unit(benchmark::kSecond);
