// The millisecond clock and the runtime generator.
#include "shell/rnd.h"

#include <atomic>

#include "Tools/qd.h"
#include "platform/thread/thread.h"
#include "shell/app.h"
#include "shell/dd.h"

namespace {
std::atomic<uint32_t> g_runtime{1};
// The sound thread's draws run on a stream of their own, seeded with the runtime generator, so that
// the moments the sound thread happens to draw at never shift the screens' draws.
std::atomic<uint32_t> g_soundRuntime{1};

int32_t NextRuntime(std::atomic<uint32_t>& state) {
  uint32_t old = state.load();
  uint32_t next;
  do {
    next = old * 214013u + 2531011u;
  } while (!state.compare_exchange_weak(old, next));
  return static_cast<int32_t>((next >> 16) & 0x7FFF);
}
}  // namespace

// A monotonic clock: the counter's value in milliseconds, never stepping backwards.
uint32_t rnd_Milliseconds() { return pf::clk_Milliseconds(); }

void rnd_SeedRuntime(uint32_t seed) {
  g_runtime.store(seed);
  g_soundRuntime.store(seed ^ 0x5A5A5A5Au);
}

int32_t rnd_Runtime() { return NextRuntime(g_runtime); }

int32_t rnd_SoundRuntime() { return NextRuntime(g_soundRuntime); }

bool app_ExitRequested() { return false; }

void qd_CenterRect(Rect* rect, const Rect* frame) {
  const int32_t w = static_cast<int16_t>(rect->right - rect->left);
  const int32_t h = static_cast<int16_t>(rect->bottom - rect->top);
  const int32_t fw = static_cast<int16_t>(frame->right - frame->left);
  const int32_t fh = static_cast<int16_t>(frame->bottom - frame->top);
  const int32_t left = frame->left + fw / 2 - w / 2;
  const int32_t top = frame->top + fh / 2 - h / 2;
  rect->right += left - rect->left;
  rect->bottom += top - rect->top;
  rect->left = left;
  rect->top = top;
}

void qd_CenterRectInPort(Rect* rect, const DrawingPort* port) { qd_CenterRect(rect, &port->frame); }
