// Threads, events and message queues on the standard library; the counter on the steady clock, or
// on virtual time in a scripted headless run.
#include "platform/thread/thread.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pf {

namespace {
using Clock = std::chrono::steady_clock;
// Provides the clock, message queues, events and threads that the platform code waits on. Clock
// readings come either from the steady clock, counted from this start point, or from a virtual
// counter that moves when the main thread sleeps or spends time. Each thread started here owns a
// queue, reachable inside it through a thread-local pointer, and an event that is set when its
// main function returns. Queue and event timeouts always run on real time, even while the clock is
// virtual.
const Clock::time_point g_start = Clock::now();
// Static initialisation runs on the process's main thread: the one whose waits move virtual time.
const std::thread::id g_mainThread = std::this_thread::get_id();

// A range of 0 to 0 means every message; otherwise both ends are included.
bool InRange(uint32_t message, uint32_t first, uint32_t last) {
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

// Added to the wall's reading after a switch back from virtual time, so that the clock never steps back.
std::atomic<uint64_t> g_wallOffset{0};

uint64_t WallNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - g_start).count()) +
         g_wallOffset.load();
}

// Virtual time: nanoseconds, moved by the main thread alone.
struct VirtualClock {
  // Decided on first use and not at start-up; clk_UseVirtual can change it later.
  std::atomic<int> mode{-1};  // -1 not yet decided, 0 the wall's, 1 virtual
  std::atomic<uint64_t> ns{0};
  std::atomic<ClockLimit> limit{nullptr};
};
VirtualClock& V() {
  static VirtualClock v;
  return v;
}

// Needs QV5_HEADLESS to start with 1 and a non-empty QV5_INPUT_SCRIPT; QV5_CLOCK set to "wall"
// overrules both.
bool VirtualFromEnvironment() {
  const char* headless = std::getenv("QV5_HEADLESS");
  const char* script = std::getenv("QV5_INPUT_SCRIPT");
  const char* clock = std::getenv("QV5_CLOCK");
  return headless && *headless == '1' && script && *script && !(clock && std::strcmp(clock, "wall") == 0);
}

bool IsVirtual() {
  int mode = V().mode.load(std::memory_order_acquire);
  if (mode < 0) {
    // If several threads decide at once, the first exchange wins and the others read its result,
    // so all agree on one mode.
    V().mode.compare_exchange_strong(mode, VirtualFromEnvironment() ? 1 : 0);
    mode = V().mode.load(std::memory_order_acquire);
  }
  return mode == 1;
}

// Moves virtual time on by ns, up to the limit; false when it could not move at all.
bool Advance(uint64_t ns) {
  VirtualClock& v = V();
  const uint64_t now = v.ns.load();
  uint64_t target = now + ns;
  if (ClockLimit limit = v.limit.load()) {
    const uint64_t furthest = limit();
    // Time stops at the limit but never goes back: at 100 with a limit of 130, a step of 50 ends
    // at 130; with a limit of 80 it stays at 100.
    if (target > furthest) target = furthest > now ? furthest : now;
  }
  v.ns.store(target);
  return target > now;
}

bool OnMainThread() { return std::this_thread::get_id() == g_mainThread; }
}  // namespace

uint64_t clk_Counter() { return IsVirtual() ? V().ns.load() : WallNs(); }
uint64_t clk_Frequency() { return 1000000000ull; }
uint32_t clk_Milliseconds() { return static_cast<uint32_t>(clk_Counter() / 1000000ull); }

void clk_Sleep(uint32_t milliseconds) {
  // Other threads really sleep even in virtual mode, since only the main thread may move virtual
  // time.
  if (!IsVirtual() || !OnMainThread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  // When the limit holds time still, a short real sleep gives other threads a chance to run, so a
  // main-thread loop waiting for time to pass does not spin.
  if (!Advance(uint64_t(milliseconds) * 1000000ull) && milliseconds > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void clk_Spend(uint32_t microseconds) {
  if (IsVirtual() && OnMainThread()) Advance(uint64_t(microseconds) * 1000ull);
}

bool clk_Virtual() { return IsVirtual(); }

void clk_UseVirtual(bool on) {
  const bool was = IsVirtual();
  // Virtual time starts from the wall's reading, so callers see no jump.
  if (on && !was) V().ns.store(WallNs());
  if (!on && was) {
    const uint64_t wall = WallNs(), ns = V().ns.load();
    // Virtual time may have run ahead: at 9 s against a wall reading of 4 s, the offset grows by 5
    // s and the clock carries on from 9.
    if (ns > wall) g_wallOffset += ns - wall;
  }
  V().mode.store(on ? 1 : 0, std::memory_order_release);
}

void clk_SetLimit(ClockLimit limit) { V().limit.store(limit); }

struct MessageQueue {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<ThreadMessage> items;
};

MessageQueue* mq_Create() { return new MessageQueue; }
void mq_Destroy(MessageQueue* queue) { delete queue; }

bool mq_Post(MessageQueue* queue, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!queue) return false;
  {
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->items.push_back({message, wparam, lparam});
  }
  // Wakes all waiters, because each may wait for a different message range and a single wake-up
  // could reach one that does not want this message.
  queue->posted.notify_all();
  return true;
}

namespace {
// Caller holds the lock.
bool TakeLocked(MessageQueue* q, ThreadMessage* out, bool remove, uint32_t first, uint32_t last) {
  // Takes the oldest message in the range and leaves earlier ones outside it in place and in
  // order.
  for (auto it = q->items.begin(); it != q->items.end(); ++it) {
    if (!InRange(it->message, first, last)) continue;
    if (out) *out = *it;
    if (remove) q->items.erase(it);
    return true;
  }
  return false;
}
}  // namespace

void mq_Get(MessageQueue* queue, ThreadMessage* out, uint32_t first, uint32_t last) {
  std::unique_lock<std::mutex> hold(queue->lock);
  // The condition itself removes the message under the lock, so a waiter that wakes has already
  // taken it and no other thread can.
  queue->posted.wait(hold, [&] { return TakeLocked(queue, out, true, first, last); });
}

bool mq_GetTimed(MessageQueue* queue, ThreadMessage* out, uint32_t timeoutMs, uint32_t first, uint32_t last) {
  std::unique_lock<std::mutex> hold(queue->lock);
  // False means the time ran out; out is then unchanged.
  return queue->posted.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                [&] { return TakeLocked(queue, out, true, first, last); });
}

bool mq_Peek(MessageQueue* queue, ThreadMessage* out, bool remove, uint32_t first, uint32_t last) {
  if (!queue) return false;
  std::lock_guard<std::mutex> hold(queue->lock);
  return TakeLocked(queue, out, remove, first, last);
}

int mq_Count(MessageQueue* queue) {
  if (!queue) return 0;
  std::lock_guard<std::mutex> hold(queue->lock);
  return static_cast<int>(queue->items.size());
}

struct Event {
  std::mutex lock;
  std::condition_variable changed;
  // A manual event stays set until evt_Reset, releasing every waiter; otherwise one successful
  // wait clears it.
  bool manual = false;
  bool set = false;
};

Event* evt_Create(bool manualReset, bool initiallySet) {
  auto* e = new Event;
  e->manual = manualReset;
  e->set = initiallySet;
  return e;
}
void evt_Destroy(Event* event) { delete event; }
void evt_Set(Event* event) {
  {
    std::lock_guard<std::mutex> hold(event->lock);
    event->set = true;
  }
  event->changed.notify_all();
}
void evt_Reset(Event* event) {
  std::lock_guard<std::mutex> hold(event->lock);
  event->set = false;
}
bool evt_Wait(Event* event, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(event->lock);
  auto ready = [&] { return event->set; };
  bool ok;
  // This value means wait without a limit.
  if (timeoutMs == 0xFFFFFFFFu) {
    event->changed.wait(hold, ready);
    ok = true;
  } else {
    ok = event->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready);
  }
  // Cleared while the lock is still held, so one evt_Set lets a single waiter through.
  if (ok && !event->manual) event->set = false;
  return ok;
}

struct Thread {
  std::thread worker;
  MessageQueue* queue = nullptr;
  Event* ended = nullptr;
  uint32_t exitCode = 0;
};

namespace {
thread_local MessageQueue* t_queue = nullptr;
}

Thread* thr_Start(ThreadMain main, void* arg) {
  auto* t = new Thread;
  t->queue = mq_Create();
  // Manual reset, so that the end of the thread can be waited for repeatedly.
  t->ended = evt_Create(true, false);
  try {
    t->worker = std::thread([t, main, arg] {
      t_queue = t->queue;
      // Stored before the event is set, so whoever has waited for the end reads the final code.
      t->exitCode = main(arg);
      evt_Set(t->ended);
    });
  } catch (...) {
    // The system may refuse a new thread; everything made so far is released and the caller gets
    // null.
    evt_Destroy(t->ended);
    mq_Destroy(t->queue);
    delete t;
    return nullptr;
  }
  return t;
}

bool thr_Wait(Thread* thread, uint32_t timeoutMs) {
  if (!thread) return true;
  if (!evt_Wait(thread->ended, timeoutMs)) return false;
  // A thread cannot join itself, and a second wait finds it already joined.
  if (thread->worker.joinable() && thread->worker.get_id() != std::this_thread::get_id()) thread->worker.join();
  return true;
}

void thr_Close(Thread* thread) {
  if (!thread) return;
  // The worker uses the queue and the event, so both have to outlive it; they are freed only after
  // this wait.
  thr_Wait(thread);
  if (thread->worker.joinable()) thread->worker.detach();
  evt_Destroy(thread->ended);
  mq_Destroy(thread->queue);
  delete thread;
}

uint32_t thr_ExitCode(const Thread* thread) { return thread ? thread->exitCode : 0; }
MessageQueue* thr_Queue(Thread* thread) { return thread ? thread->queue : nullptr; }
// Null on threads that thr_Start did not create, the main thread included.
MessageQueue* thr_CurrentQueue() { return t_queue; }
bool thr_IsCurrent(const Thread* thread) { return thread && thread->worker.get_id() == std::this_thread::get_id(); }

}  // namespace pf
