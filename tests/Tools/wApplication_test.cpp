// The main window's procedure: activation, suspension of the battle, the close request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tools/wApplication.h"
#include "platform/headless/headless.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "shell/res.h"
#include "../shell/res_fixture.h"
#include "sim/sim.h"

namespace {

TEST(WApplicationTest, FirstActivationIsSwallowedThenEachSwitchSuspendsOrResumesOnce) {
  EXPECT_EXIT(
      {
        app_MainWindowProc(pf::kMsgActivateApp, 1, 0);  // the first one after start
        const bool firstIgnored = !app_IsInactive() && !sim_IsSuspended();
        app_MainWindowProc(pf::kMsgActivateApp, 0, 0);
        const bool away = app_IsInactive() && sim_IsSuspended();
        app_MainWindowProc(pf::kMsgActivateApp, 0, 0);  // already inactive: ignored
        app_MainWindowProc(pf::kMsgActivateApp, 1, 0);
        const bool back = !app_IsInactive() && !sim_IsSuspended();
        std::fprintf(stderr, "first %d away %d back %d\n", firstIgnored, away, back);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "first 1 away 1 back 1");
}

TEST(WApplicationTest, InTheBackgroundTheLoopOnlyPumpsUntilQuit) {
  // Inactive: the pump waits for messages; the script's activation and its close come through,
  // and the main loop ends only by the quit that follows.
  EXPECT_EXIT(
      {
        app_MainWindowProc(pf::kMsgActivateApp, 1, 0);
        app_MainWindowProc(pf::kMsgActivateApp, 0, 0);
        pf::hl_LoadScriptText("300 quit\n");
        pf::hl_StartClock();
        const uint32_t start = pf::clk_Milliseconds();
        app_RunMainLoop();
        const uint32_t waited = pf::clk_Milliseconds() - start;
        std::fprintf(stderr, "ended after %s\n", waited >= 250 ? "waiting" : "no wait");
        std::exit(app_QuitFlag() ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "ended after waiting");
}

TEST(WApplicationTest, FocusGatesInputAndCloseAsksFirst) {
  EXPECT_EXIT(
      {
        app_MainWindowProc(pf::kMsgSetFocus, 0, 0);
        const bool focused = app_HasFocus();
        app_MainWindowProc(pf::kMsgKillFocus, 0, 0);
        const bool lost = !app_HasFocus();
        std::fprintf(stderr, "focus %d %d\n", focused, lost);
        setenv("QV5_RESOURCE_FILE", (testres::GameDir() + "/QVResource.txt").c_str(), 1);
        res_OpenLibrary();
        pf::hl_LoadScriptText("answer no\nanswer yes\n");
        app_MainWindowProc(pf::kMsgSysCommand, pf::kSysClose, 0);  // No: goes on
        std::fprintf(stderr, "still here\n");
        app_MainWindowProc(pf::kMsgSysCommand, pf::kSysClose, 0);  // Yes: the shutdown ends it
        std::exit(4);
      },
      ::testing::ExitedWithCode(0), "focus 1 1\n(.|\n)*still here");
}

}  // namespace
