// The message pumps and the main loop.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/window/window.h"
#include "shell/app.h"

namespace {

int Queued() {
  int n = 0;
  pf::WindowMessage m;
  while (pf::win_PeekMessage(&m, true)) ++n;
  return n;
}

TEST(AppPumpTest, TakesAtMostEightMessagesACall) {
  app_ClearShutdown();  // no quit left over from an earlier test
  pf::hl_LoadScriptText("");
  Queued();
  for (int i = 0; i < 11; ++i) pf::win_PostMessage(pf::kMsgSettingChange, 0, 0);
  app_PumpMessages();
  EXPECT_EQ(Queued(), 3);
  EXPECT_FALSE(app_QuitFlag());
}

TEST(AppPumpTest, QuitMessageEndsTheLoopAfterItsPass) {
  // The main loop runs its pass (mode manager, frame step, idle tick) and then stops.
  EXPECT_EXIT(
      {
        pf::win_PostMessage(pf::kMsgSettingChange, 0, 0);
        pf::win_PostQuit(0);
        app_RunMainLoop();
        std::fprintf(stderr, "loop ended, quit=%d\n", app_QuitFlag() ? 1 : 0);
        std::exit(app_QuitFlag() ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "loop ended, quit=1");
}

TEST(AppPumpTest, ExitRequestBecomesTheQuitFlag) {
  EXPECT_EXIT(
      {
        app_SetExitRequest(true);
        app_RunMainLoop();
        std::exit(app_QuitFlag() && !app_ExitRequest() ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(AppShutdownTest, RunsOnceAndExitsZeroFromAnEarlyStage) {
  // Nothing of the program has been started: the shutdown releases only what exists.
  EXPECT_EXIT(
      {
        app_Shutdown();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
