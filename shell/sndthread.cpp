// The sound thread's message loop, its start and stop handshakes, the posting functions of the
// main thread and the listener's position-to-parameters rule.
#include "shell/sndthread.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/window/window.h"
#include "shell/snd_deps.h"

// Runs sound on a worker that takes its orders as queued messages. The posting functions compute
// pan and volume on the calling side, pack them into a heap request and post it; Run takes each
// message, drops or handles it, and frees the request. Handle moves the shared atomic state
// between running, paused and off, and CanPost reads that state to refuse requests early. The
// listener holds the view centre and scales that Compute uses; SetMapSize must come before
// SetView, which derives the scales from the map size.
SoundThread* g_soundThread = nullptr;
SoundListener* g_soundListener = nullptr;

namespace {

// Types only the side that makes them hears.
constexpr uint8_t kLocalOnly[kSoundTypeCount] = {
    // 0..9
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 10..19: 13, 14, 15
    0, 0, 0, 1, 1, 1, 0, 0, 0, 0,
    // 20..29
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 30..39: 31, 33..39
    0, 1, 0, 1, 1, 1, 1, 1, 1, 1,
    // 40..49: 40..48
    1, 1, 1, 1, 1, 1, 1, 1, 1, 0,
    // 50..59: 52..59
    0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
    // 60..69
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // 70..79: 70..79
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // 80..89: 80, 81
    1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    // 90..99: 91..96, 98
    0, 1, 1, 1, 1, 1, 1, 0, 1, 0,
    // 100..107: 100
    1, 0, 0, 0, 0, 0, 0, 0};

// Names the messages whose lparam is an owned SoundRequest pointer. Run deletes by this list, so a
// message posted with a request but not listed here would leak it, and one listed without a
// request would have its lparam treated as a pointer.
bool CarriesRequest(uint32_t message) {
  return message == kSndMsgMusicPiece || message == kSndMsgPlay || message == kSndMsgVariant || message == kSndMsgLoop;
}

SoundParams Centred() { return SoundParams{0, 0, 22050}; }

// Posts a request; the thread frees it. Freed here when it cannot be posted.
void PostRequest(uint32_t message, uintptr_t wparam, int32_t type, int32_t side, int32_t music, const SoundParams& p) {
  auto* r = new SoundRequest{type, side, music, p.pan, p.volume, p.frequency};
  if (!g_soundThread->PostMessage(message, wparam, reinterpret_cast<intptr_t>(r))) delete r;
}

// A thread that exists, and (unless anyState) runs.
bool CanPost(bool anyState) {
  // Errors waiting from the sound thread are shown here, so any posting call also delivers them,
  // even when its own request is then refused. On the sound thread itself the call returns at
  // once.
  snd_DeliverPending();
  return g_soundThread && g_soundThread->thread && (anyState || g_soundThread->state == kSndRunning);
}

SoundParams ParamsAt(int32_t x, int32_t y, bool otherSide) {
  SoundParams p = Centred();
  if (g_soundListener) g_soundListener->Compute(&p, x, y, otherSide);
  return p;
}

// Compute does not take this lock itself: AmbientNoise already holds it during the call, and a
// std::mutex cannot be locked twice by one thread.
std::mutex g_listenerLock;  // the sound thread reads the map size for ambient noise

}  // namespace

// A type outside the table counts as heard by all sides, and the range check keeps it from
// indexing past the end.
int snd_IsLocalOnly(int32_t type) { return type >= 0 && type < kSoundTypeCount ? kLocalOnly[type] : 0; }

// ---- Thread object ----

bool ThreadObject::PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!thread) return false;
  return pf::mq_Post(pf::thr_Queue(thread), message, wparam, lparam);
}

SoundThread::SoundThread() {
  state = kSndNotStarted;
  musicOn = 0;
  lastVoiceTime = 0;
  // A first pause of 1000 to 5999 ms before ambient noise; a random value of 12345 gives 2345 +
  // 1000 = 3345 ms.
  ambientInterval = sndx_Random() % 5000 + 1000;
  // Has to precede Start: once the worker runs it may ask for the cached name but cannot fetch it.
  sndx_CacheTexts();
  Start();
}

void SoundThread::Start() {
  event = pf::evt_Create(false, false);
  thread = pf::thr_Start(&SoundThread::ThreadMain, this);
  if (!thread) {
    pf::evt_Destroy(event);
    event = nullptr;
    return;  // no thread: the state stays "not started" and every request is dropped
  }
  // Blocks until ThreadMain has touched its queue; the start message posted next would otherwise
  // have no certain place to go.
  pf::evt_Wait(event);
  // The event is destroyed only once the thread has ended (its signal may still be finishing).
  PostMessage(kSndMsgStart, 0, 0);
}

uint32_t SoundThread::ThreadMain(void* object) {
  auto* self = static_cast<SoundThread*>(object);
  sndx_MarkSoundThread();
  pf::ThreadMessage probe;
  // Removes nothing; the peek is there so that the queue is ready before the event releases the
  // thread waiting in Start.
  pf::mq_Peek(pf::thr_CurrentQueue(), &probe, false, kSndMsgStart, kSndMsgStart);
  pf::evt_Set(self->event);
  return self->Run();
}

// Swaps in a fresh event before posting quit, since the quit handler signals whatever event points
// to. Both events are destroyed after the thread is closed, so the worker never signals one that
// is gone.
SoundThread::~SoundThread() {
  if (!thread) return;
  pf::Event* started = event;
  pf::Event* stopped = pf::evt_Create(false, false);
  event = stopped;
  PostMessage(kSndMsgQuit, 0, 0);
  // Waits until the thread has shut the sound layer down (or has ended some other way).
  while (!pf::evt_Wait(stopped, 200))
    if (pf::thr_Wait(thread, 0)) break;
  pf::thr_Close(thread);
  thread = nullptr;
  pf::evt_Destroy(stopped);
  if (started != stopped) pf::evt_Destroy(started);
  event = nullptr;
}

bool SoundThread::Skipped(uint32_t message, pf::MessageQueue* queue) {
  // A waiting quit or pause makes everything before it moot; the start is never skipped, or a
  // deactivation right after start-up would leave sound off for the whole run.
  return message != kSndMsgQuit && message != kSndMsgStart &&
         pf::mq_Peek(queue, nullptr, false, kSndMsgQuit, kSndMsgPause);
}

// Sole consumer of the queue. Each request taken from it is freed here exactly once, whether the
// message was handled or skipped, so the handlers must not keep the pointer. Returns 0 after an
// orderly quit and 1 on the platform's quit message.
uint32_t SoundThread::Run() {
  pf::MessageQueue* queue = pf::thr_CurrentQueue();
  for (;;) {
    pf::ThreadMessage m;
    pf::mq_Get(queue, &m);
    if (m.message == pf::kMsgQuit) return 1;
    if (m.message < kSndMsgFirst || m.message > kSndMsgLast) continue;
    auto* request = CarriesRequest(m.message) ? reinterpret_cast<SoundRequest*>(m.lparam) : nullptr;
    const bool skip = Skipped(m.message, queue);
    if (!skip) Handle(m);
    delete request;
    if (m.message == kSndMsgQuit && !skip) return 0;
  }
}

void SoundThread::Handle(const pf::ThreadMessage& m) {
  const auto* r = CarriesRequest(m.message) ? reinterpret_cast<const SoundRequest*>(m.lparam) : nullptr;
  switch (m.message) {
    case kSndMsgResume:
      // Resuming makes sense from the paused state alone; a layer that is off or never started is
      // left as it is.
      if (available && state == kSndPaused) {
        if (snd_Restart()) {
          // The state must be running before snd_StartAmbience is called, because its CanPost
          // check would otherwise drop the request.
          state = kSndRunning;
          if (musicOn) snd_StartAmbience();
        } else {
          available = 0;
          state = kSndOff;
        }
      }
      break;
    case kSndMsgQuit:
      state = kSndOff;
      snd_Shutdown();
      // Signalled after the shutdown, as the destructor takes this to mean that the sound layer is
      // down.
      if (event) pf::evt_Set(event);
      break;
    case kSndMsgPause:
      Suspend();
      break;
    case kSndMsgStart:
      available = snd_Start(false) ? 1 : 0;
      state = available ? kSndRunning : kSndOff;
      break;
    case kSndMsgEffects:
      sndx_SetPref(kPrefPlaySounds, m.wparam ? 1 : 0);
      if (m.wparam) {
        if (snd_Restart()) {
          available = 1;
          state = kSndRunning;
          if (musicOn) snd_StartAmbience();
        } else {
          available = 0;
          state = kSndOff;
        }
      } else if (!sndx_PrefFlag(kPrefPlayMusic)) {
        Suspend();
      }
      // Without a working layer the preference goes back to 0, so the setting does not claim sound
      // that cannot play.
      if (!available) sndx_SetPref(kPrefPlaySounds, 0);
      break;
    case kSndMsgMusic:
      SetMusic(m.wparam != 0);
      break;
    case kSndMsgMusicPiece:
      if (!r) break;
      if (m.wparam == 1) {
        const int32_t mode = sndx_CurrentMode();
        // Checked when the message is handled, not when it was posted, so a mode change in between
        // cancels the music.
        if (available && state == kSndRunning && sndx_PrefFlag(kPrefPlayMusic) && (mode == 8 || mode == 20)) {
          musicOn = 1;
          snd_PlaySound(kBankMusic, r->type, nullptr, true);
        }
      } else {
        // Cleared even when the layer is unavailable, so that a later restart does not bring the
        // piece back.
        musicOn = 0;
        if (available) snd_StopAndFree(kBankMusic, r->type);
      }
      break;
    case kSndMsgBattleBanks:
      snd_UseBattleBanks();
      break;
    case kSndMsgPlay:
    case kSndMsgLoop:
      if (!r) break;
      // For the loop message, wparam 1 starts the looping sound and any other value stops it.
      if (m.message == kSndMsgLoop && m.wparam != 1) {
        if (available && state == kSndRunning && sndx_PrefFlag(kPrefPlaySounds)) snd_Stop(kBankEffects, r->type);
        break;
      }
      if (available && state == kSndRunning && sndx_PrefFlag(kPrefPlaySounds)) {
        const SoundParams p{r->pan, r->volume, r->frequency};
        snd_PlaySound(r->music ? kBankMusic : kBankEffects, r->type, &p, m.message == kSndMsgLoop);
        // Types below 73 push ambient noise back by 11000 to 15999 ms from now, a longer gap than
        // the 1000 to 5999 ms between two ambient sounds.
        if (r->type < 73) {
          lastVoiceTime = sndx_Milliseconds();
          ambientInterval = sndx_Random() % 5000 + 11000;
        }
      }
      break;
    case kSndMsgVariant:
      if (r) PlayVariant(*r);
      break;
    case kSndMsgMenuBanks:
      snd_ResetSlots();
      snd_UseMenuBanks();
      break;
    case kSndMsgAmbient:
      AmbientNoise();
      break;
    case kSndMsgStopAll:
      snd_StopAll();
      break;
    case kSndMsgVoices:
      if (m.wparam == 0)
        snd_OpenRussianVoices();
      else
        snd_OpenGermanVoices();
      break;
    default:
      break;
  }
}

// Releases the layer and marks it paused; if the release fails it counts as off and unavailable.
// Calling it again while paused changes nothing.
void SoundThread::Suspend() {
  if (state != kSndPaused && available) {
    available = snd_ReleaseAll() ? 1 : 0;
    state = available ? kSndPaused : kSndOff;
  }
}

void SoundThread::SetMusic(bool on) {
  sndx_SetPref(kPrefPlayMusic, on ? 1 : 0);
  if (on) {
    if (!snd_Restart()) {
      state = kSndOff;
    } else {
      if (state != kSndPaused) state = kSndRunning;
      if ((musicOn || sndx_CurrentMode() == 8) && state == kSndRunning) {
        // Both messages go to this thread's own queue and are handled after this one returns. The
        // order matters: stop-all placed second would silence the piece just started.
        PostMessage(kSndMsgStopAll, 0, 0);
        auto* req = new SoundRequest{0, -1, 0, 0, 0, 22050};
        if (!PostMessage(kSndMsgMusicPiece, 1, reinterpret_cast<intptr_t>(req))) delete req;
      }
    }
  } else {
    auto* req = new SoundRequest{0, -1, 0, 0, 0, 22050};
    if (!PostMessage(kSndMsgMusicPiece, 0, reinterpret_cast<intptr_t>(req))) delete req;
    if (!sndx_PrefFlag(kPrefPlaySounds) && state != kSndPaused) {
      if (available)
        Suspend();
      else
        sndx_SetPref(kPrefPlayMusic, 0);
    }
  }
  if (!available) sndx_SetPref(kPrefPlayMusic, 0);
}

// Varies a sound by playing a neighbouring type number: type 14 with counter3_ at 2 plays 16, type
// 5 picks one of 5 to 8, and type 23 one of 23 to 32. Types not listed play as they are.
void SoundThread::PlayVariant(const SoundRequest& r) {
  if (!available || state != kSndRunning || !sndx_PrefFlag(kPrefPlaySounds)) return;
  int32_t offset = 0;
  switch (r.type) {
    case 3:
    case 9:
    case 11:
    case 20:
    case 46:
    case 48:
    case 55:
    case 70:
    case 74:
    case 90:
      offset = counter2_;
      break;
    case 14:
    case 17:
    case 37:
    case 40:
    case 43:
    case 50:
    case 67:
      offset = counter3_;
      break;
    case 5:
      offset = sndx_Random() % 4;
      break;
    case 23:
      offset = sndx_Random() % 10;
      break;
    default:
      break;
  }
  const SoundParams centred = Centred();
  snd_PlaySound(r.side == 0 ? kBankVoices1 : kBankVoices2, r.type + offset, &centred, false);
  // Both counters step on each variant played, whatever its type, so the sequence is shared by all
  // types and not kept per sound.
  counter2_ = (counter2_ + 1) % 2;
  counter3_ = (counter3_ + 1) % 3;
}

void SoundThread::AmbientNoise() {
  if (!available || state != kSndRunning || !sndx_PrefFlag(kPrefPlaySounds) || !sndx_SimulationRunning()) return;
  const uint32_t now = sndx_Milliseconds();
  // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps: a last
  // time of 4294967290 and a current one of 5 give 11 ms.
  if (now - lastVoiceTime <= static_cast<uint32_t>(ambientInterval)) return;
  // One random number settles place, sound and next pause. With 1000 the column is 1000 % 31 = 8,
  // the type 84 + 1000 % 15 = 94, and the next interval 1000 + 1000 = 2000 ms.
  const int32_t r = sndx_Random();
  SoundParams p = Centred();
  if (g_soundListener) {
    std::lock_guard<std::mutex> hold(g_listenerLock);
    const int32_t w = g_soundListener->mapWidth, h = g_soundListener->mapHeight;
    const int32_t x = std::min(w / 31 * (r % 31), w);
    const int32_t y = std::min(h / 31 * (r % 17), h);
    g_soundListener->Compute(&p, x, y, false);
  }
  snd_PlaySound(kBankEffects, 84 + r % 15, &p, false);
  ambientInterval = r % 5000 + 1000;
  lastVoiceTime = now;
}

// ---- Listener ----

void SoundListener::SetMapSize(int32_t width, int32_t height) {
  std::lock_guard<std::mutex> hold(g_listenerLock);
  mapWidth = width;
  mapHeight = height;
}

// A null view just switches positioning off and leaves the old centre and scales in place; Compute
// then returns centred parameters until a view is set again.
void SoundListener::SetView(const Rect* view) {
  std::lock_guard<std::mutex> hold(g_listenerLock);
  if (!view) {
    enabled = 0;
    return;
  }
  centreX = (view->left + view->right) / 2;
  centreY = (view->top + view->bottom) / 2;
  area = Rect{centreX - 200, centreY - 200, centreX + 200, centreY + 200};
  scaleX = mapWidth - 200;
  scaleY = mapHeight - 200;
  enabled = 1;
}

// Example with both scales 1800: a point 550 right of the centre has pan (550 - 100) * 10000 /
// 1800 = 2500. If it is also 480 above or below, volume is -(180 * 10000 / 1800) = -1000, less
// 2500 / 40 = 62, so -1062; for the other side a tenth more is taken off, giving -1168.
void SoundListener::Compute(SoundParams* out, int32_t x, int32_t y, bool otherSide) const {
  *out = Centred();
  // A coordinate of -1 means "no position", and one of the two is enough to leave the sound
  // centred.
  if (!enabled || x == -1 || y == -1) return;
  const int64_t dx = int64_t(x) - centreX;
  int64_t pan = 0;
  // An axis whose scale is not positive gives 0 rather than dividing by it.
  if (std::llabs(dx) > 100 && scaleX > 0) {
    pan = (std::llabs(dx) - 100) * 10000 / scaleX;
    pan = std::min<int64_t>(pan, 10000);
    if (dx < 0) pan = -pan;
  }
  const int64_t dy = std::llabs(int64_t(y) - centreY);
  int64_t volume = 0;
  if (dy > 300 && scaleY > 0) volume = -((dy - 300) * 10000 / scaleY);
  volume -= std::llabs(pan) / 40;
  if (otherSide) volume += volume / 10;
  // Only a lower bound is needed: each term is zero or negative, so the volume cannot rise above
  // 0.
  if (volume < -1800) volume = -1800;
  out->pan = static_cast<int32_t>(pan);
  out->volume = static_cast<int32_t>(volume);
}

// ---- Posting functions (main thread) ----

void snd_PlayAt(int32_t type, int32_t x, int32_t y) {
  if (!CanPost(false)) return;
  // Pan and volume are fixed at the moment of posting; a view that scrolls before the worker gets
  // to the request does not change them.
  PostRequest(kSndMsgPlay, 0, type, -1, 0, ParamsAt(x, y, false));
}

void snd_Play(int32_t type, bool music) {
  if (!CanPost(false)) return;
  PostRequest(kSndMsgPlay, 0, type, -1, music ? 1 : 0, Centred());
}

void snd_PlayVariant(int32_t type, int32_t side) {
  if (!CanPost(false)) return;
  PostRequest(kSndMsgVariant, 0, type, side, 0, Centred());
}

// The server passes the sound on unless it is a local-only type made by its own side. A local-only
// type of another side is therefore sent by the server but not played on this machine. A machine
// that is not the server sends nothing.
void snd_PlaySideAt(int32_t type, int32_t side, int32_t x, int32_t y) {
  if (!CanPost(false) || !sndx_BattleStarted()) return;
  const bool local = side == sndx_LocalSide();
  if (sndx_IsServer() && !(local && snd_IsLocalOnly(type))) sndx_SendSound(type, side, x, y);
  if (!local && snd_IsLocalOnly(type)) return;
  SoundParams p = ParamsAt(x, y, !local);
  p.volume = std::max(std::min(p.volume, -400), -1800);
  PostRequest(kSndMsgVariant, 0, type, side, 0, p);
}

void snd_PlaySide(int32_t type, int32_t side) {
  if (!CanPost(false) || !sndx_BattleStarted()) return;
  const bool local = side == sndx_LocalSide();
  // Sends -1, -1 as the position, the pair that Compute treats as no position.
  if (sndx_IsServer() && !(local && snd_IsLocalOnly(type))) sndx_SendSound(type, side, -1, -1);
  if (!local && snd_IsLocalOnly(type)) return;
  PostRequest(kSndMsgVariant, 0, type, side, 0, Centred());
}

void snd_StartAmbience() {
  if (!CanPost(false)) return;
  g_soundThread->PostMessage(kSndMsgStopAll, 0, 0);
  PostRequest(kSndMsgMusicPiece, 1, 0, -1, 0, Centred());
}

// Stops and frees the given piece, since wparam 0 takes the stopping branch in Handle. It is
// posted in any state: while paused, musicOn must still be cleared or the next resume would start
// the music again.
void snd_SetAmbience(int32_t piece) {
  if (!CanPost(true)) return;
  PostRequest(kSndMsgMusicPiece, 0, piece, -1, 0, Centred());
}

void snd_Resume() {
  // Has to pass in any state, because a paused thread would fail the running check and could never
  // be woken.
  if (CanPost(true)) g_soundThread->PostMessage(kSndMsgResume, 0, 0);
}

void snd_Pause() {
  if (CanPost(true)) g_soundThread->PostMessage(kSndMsgPause, 0, 0);
}

void snd_AmbientTick() {
  if (!CanPost(false)) return;
  static uint32_t lastPost = 0;
  static bool posted = false;
  if (sndx_IsClient()) {
    const uint32_t now = sndx_Milliseconds();
    // A client posts at most once a second; posted lets the first call through whatever the clock
    // says. Other machines post on each call and leave the spacing to the interval check in
    // AmbientNoise.
    if (posted && now - lastPost < 1000) return;
    lastPost = now;
    posted = true;
  }
  g_soundThread->PostMessage(kSndMsgAmbient, 0, 0);
}
