// An exit through the program's own exit path during a unit test fails that test and lets the rest
// of the test program run: the exit hook throws, GoogleTest reports the exception as the test's
// failure, and the marks the shutdown left are cleared before the next test. A death test's child
// (forked, or started again for the thread-safe style) and anything outside a test exit for real.
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/process/process.h"
#include "shell/app.h"

namespace {

pid_t g_mainPid = 0;
bool g_exited = false;

bool DeathTestChild() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0'))
    if (arg.rfind("--gtest_internal_run_death_test", 0) == 0) return true;
  return false;
}

void ThrowOnExit(int code) {
  if (::getpid() != g_mainPid || !::testing::UnitTest::GetInstance()->current_test_info()) return;
  g_exited = true;
  throw std::runtime_error("the program ended through its exit path (exit code " + std::to_string(code) +
                           ") during the test");
}

class ClearAfterExit : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (!g_exited) return;
    g_exited = false;
    app_ClearShutdown();
  }
};

const bool g_installed = [] {
  if (DeathTestChild()) return false;
  g_mainPid = ::getpid();
  pf::proc_SetExitHook(ThrowOnExit);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ClearAfterExit);
  return true;
}();

}  // namespace
