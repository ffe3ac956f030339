// Threads, events, thread message queues and the performance counter.
#pragma once
#include <cstdint>

namespace pf {

// ---- Performance counter and sleeping ----
// The program's clock. A scripted headless run (QV5_HEADLESS=1 and QV5_INPUT_SCRIPT set, unless
// QV5_CLOCK=wall) keeps virtual time, so that it plays the same on an idle and on a loaded machine:
// the clock stands still while the program computes and moves only when the main thread would wait
// (a sleep moves it by the time asked, a look at the input by a moment, a frame shown to the next
// refresh of the display), never past the limit the input script sets. Other threads read the same
// clock but sleep in real time (they wait for devices and sockets), and waits on events, queues and
// threads stay real: they wait for another thread. Any other run reads the steady wall clock.
uint64_t clk_Counter();       // monotonic ticks since an arbitrary start
uint64_t clk_Frequency();     // ticks per second of clk_Counter (always > 0)
uint32_t clk_Milliseconds();  // monotonic milliseconds, wrapping at 2^32
void clk_Sleep(uint32_t milliseconds);
// In virtual time, on the main thread: moves the clock by the given moment (a look at the input, so
// that a loop polling without a sleep still sees time pass; a frame's wait for the refresh);
// nothing otherwise.
void clk_Spend(uint32_t microseconds);
bool clk_Virtual();
// Switches this process to virtual time (continuing from the clock's present reading) or back to the
// wall's; tests use it, the program takes the setting above.
void clk_UseVirtual(bool on);
// The furthest the virtual clock may go, in clk_Counter ticks (UINT64_MAX: no limit); null for none.
// A sleep that cannot move the clock at all waits a real millisecond instead (the script is being
// written by a test that drives the program).
using ClockLimit = uint64_t (*)();
void clk_SetLimit(ClockLimit limit);

// ---- Thread message queues ----
struct ThreadMessage {
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

struct MessageQueue;

MessageQueue* mq_Create();
void mq_Destroy(MessageQueue* queue);
// Appends a message; false when the queue is null.
bool mq_Post(MessageQueue* queue, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Waits for the oldest message whose number lies in first..last (0, 0 = any) and removes it;
// messages outside the range stay queued in order.
void mq_Get(MessageQueue* queue, ThreadMessage* out, uint32_t first = 0, uint32_t last = 0);
// As mq_Get but gives up after timeoutMs; false on time-out.
bool mq_GetTimed(MessageQueue* queue, ThreadMessage* out, uint32_t timeoutMs, uint32_t first = 0, uint32_t last = 0);
// The oldest message in the range without waiting; removes it only when remove is set.
bool mq_Peek(MessageQueue* queue, ThreadMessage* out, bool remove, uint32_t first = 0, uint32_t last = 0);
int mq_Count(MessageQueue* queue);

// ---- Threads ----
struct Thread;
using ThreadMain = uint32_t (*)(void* arg);

// Starts a thread with its own message queue; null when it cannot be started.
Thread* thr_Start(ThreadMain main, void* arg);
// Waits for the thread to end (timeoutMs 0xFFFFFFFF = forever); true when it ended.
bool thr_Wait(Thread* thread, uint32_t timeoutMs = 0xFFFFFFFFu);
// Waits for the thread when it is still running, then frees the record.
void thr_Close(Thread* thread);
uint32_t thr_ExitCode(const Thread* thread);
MessageQueue* thr_Queue(Thread* thread);
// The queue of the calling thread when it was started by thr_Start; null otherwise.
MessageQueue* thr_CurrentQueue();
bool thr_IsCurrent(const Thread* thread);

// ---- Events ----
struct Event;
Event* evt_Create(bool manualReset, bool initiallySet);
void evt_Destroy(Event* event);
void evt_Set(Event* event);
void evt_Reset(Event* event);
// true when the event was set within timeoutMs (0xFFFFFFFF = forever); an auto-reset event is
// cleared by the wait that sees it.
bool evt_Wait(Event* event, uint32_t timeoutMs = 0xFFFFFFFFu);

}  // namespace pf
