// Threads, events and thread message queues.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/thread/thread.h"

namespace {

TEST(ThreadTest, QueueGetsByRangeAndPeekLeavesMessages) {
  pf::MessageQueue* q = pf::mq_Create();
  pf::mq_Post(q, 10, 1, 2);
  pf::mq_Post(q, 1030, 3, 4);
  pf::mq_Post(q, 1024, 5, 6);
  pf::ThreadMessage m;
  ASSERT_TRUE(pf::mq_Peek(q, &m, false, 1024, 1524));
  EXPECT_EQ(m.message, 1030u);
  EXPECT_EQ(pf::mq_Count(q), 3);
  pf::mq_Get(q, &m, 1024, 1524);
  EXPECT_EQ(m.message, 1030u);
  EXPECT_EQ(m.wparam, 3u);
  EXPECT_EQ(m.lparam, 4);
  pf::mq_Get(q, &m, 1024, 1524);
  EXPECT_EQ(m.message, 1024u);
  EXPECT_FALSE(pf::mq_GetTimed(q, &m, 20, 1024, 1524));  // only 10 is left, outside the range
  pf::mq_Get(q, &m);
  EXPECT_EQ(m.message, 10u);
  EXPECT_FALSE(pf::mq_Peek(q, &m, true));
  EXPECT_FALSE(pf::mq_Post(nullptr, 1, 0, 0));
  pf::mq_Destroy(q);
}

TEST(ThreadTest, ThreadOwnsAQueueAndEndsWithItsCode) {
  struct Shared {
    pf::Event* ready;
    std::atomic<int> sum{0};
  } shared{pf::evt_Create(false, false)};
  pf::Thread* t = pf::thr_Start(
      [](void* arg) -> uint32_t {
        auto* s = static_cast<Shared*>(arg);
        pf::MessageQueue* own = pf::thr_CurrentQueue();
        if (!own) return 99;
        pf::evt_Set(s->ready);
        for (;;) {
          pf::ThreadMessage m;
          pf::mq_Get(own, &m);
          if (m.message == 1) return static_cast<uint32_t>(s->sum.load());
          s->sum += static_cast<int>(m.wparam);
        }
      },
      &shared);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(pf::evt_Wait(shared.ready, 2000));
  EXPECT_FALSE(pf::evt_Wait(shared.ready, 10));  // auto-reset: cleared by the first wait
  for (int i = 1; i <= 4; ++i) pf::mq_Post(pf::thr_Queue(t), 2, static_cast<uintptr_t>(i), 0);
  pf::mq_Post(pf::thr_Queue(t), 1, 0, 0);
  ASSERT_TRUE(pf::thr_Wait(t, 2000));
  EXPECT_EQ(pf::thr_ExitCode(t), 10u);
  EXPECT_EQ(pf::thr_CurrentQueue(), nullptr);  // the test's own thread has none
  pf::thr_Close(t);
  pf::evt_Destroy(shared.ready);

  pf::Event* manual = pf::evt_Create(true, true);
  EXPECT_TRUE(pf::evt_Wait(manual, 0));
  EXPECT_TRUE(pf::evt_Wait(manual, 0));  // manual reset stays set
  pf::evt_Reset(manual);
  EXPECT_FALSE(pf::evt_Wait(manual, 5));
  pf::evt_Destroy(manual);
}

TEST(ThreadTest, CounterAdvancesWithSleep) {
  const uint64_t start = pf::clk_Counter();
  const uint32_t ms = pf::clk_Milliseconds();
  pf::clk_Sleep(20);
  EXPECT_GE(pf::clk_Counter() - start, pf::clk_Frequency() / 1000 * 19);
  EXPECT_GE(pf::clk_Milliseconds() - ms, 19u);
}

// Virtual time moves only by the main thread's waits, by exactly what they ask, up to the limit set;
// computing and other threads' sleeps leave it where it is.
uint64_t g_limit = 0;
TEST(ThreadTest, VirtualTimeMovesOnlyWithTheMainThreadsWaitsUpToItsLimit) {
  pf::clk_UseVirtual(true);
  const uint64_t ms = pf::clk_Frequency() / 1000, start = pf::clk_Counter();
  volatile uint64_t sum = 0;
  for (int i = 0; i < 1000000; ++i) sum = sum + uint64_t(i);
  EXPECT_EQ(pf::clk_Counter(), start) << "computing takes no time";
  pf::clk_Sleep(500);
  EXPECT_EQ(pf::clk_Counter() - start, 500 * ms);
  pf::clk_Spend(250);
  EXPECT_EQ(pf::clk_Counter() - start, 500 * ms + ms / 4);
  std::thread other([] {
    pf::clk_Sleep(20);
    pf::clk_Spend(1000);
  });
  other.join();
  EXPECT_EQ(pf::clk_Counter() - start, 500 * ms + ms / 4) << "another thread's waits are real";
  // A limit stops the clock there; a sleep that cannot move it at all returns all the same.
  g_limit = start + 600 * ms;
  pf::clk_SetLimit([] { return g_limit; });
  pf::clk_Sleep(500);
  EXPECT_EQ(pf::clk_Counter() - start, 600 * ms);
  pf::clk_Sleep(5);
  EXPECT_EQ(pf::clk_Counter() - start, 600 * ms);
  g_limit = UINT64_MAX;
  pf::clk_Sleep(5);
  EXPECT_EQ(pf::clk_Counter() - start, 605 * ms);
  EXPECT_EQ(pf::clk_Milliseconds(), uint32_t(pf::clk_Counter() / ms));
  pf::clk_SetLimit(nullptr);
  const uint64_t last = pf::clk_Counter();
  pf::clk_UseVirtual(false);
  EXPECT_FALSE(pf::clk_Virtual());
  EXPECT_GE(pf::clk_Counter(), last) << "back on the wall's time the clock goes on from there";
}

}  // namespace
