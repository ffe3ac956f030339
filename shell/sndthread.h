// The sound thread (the only worker thread of the program) and the listener that turns a
// battle-map position into pan and volume relative to the view centre.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/thread/thread.h"
#include "shell/dd.h"
#include "shell/snd.h"

// A worker thread with its own message queue.
class ThreadObject {
 public:
  virtual ~ThreadObject() = default;
  // Slot 0: posts a thread message to the worker; false when there is no thread.
  virtual bool PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);
  // Slot 1: the thread body.
  virtual uint32_t Run() { return 0; }

  // Sound thread: 0 running, 1 paused, 2 off, 3 not yet started. Written by the worker, read by
  // the posting side without waiting.
  std::atomic<int32_t> state{kSndNotStarted};
  pf::Thread* thread = nullptr;
  uint32_t threadId = 0;
  pf::Event* event = nullptr;  // start/stop handshake, only while starting and stopping
};

class SoundThread : public ThreadObject {
 public:
  // State 3; starts the thread and waits until its queue exists, then posts the start message.
  SoundThread();
  // Posts quit and waits until the thread has shut the sound layer down.
  ~SoundThread() override;

  void Start();
  static uint32_t ThreadMain(void* object);
  uint32_t Run() override;
  // True when the message is to be dropped because a quit or pause waits behind it in queue.
  static bool Skipped(uint32_t message, pf::MessageQueue* queue);

  // Handlers (sound thread).
  void Handle(const pf::ThreadMessage& message);
  void SetMusic(bool on);
  void PlayVariant(const SoundRequest& request);
  void AmbientNoise();
  void Suspend();

  uint32_t lastVoiceTime = 0;   // ms
  int32_t ambientInterval = 0;  // ms
  int32_t available = 0;        // the sound layer started
  int32_t musicOn = 0;          // the looping music piece plays
  int32_t reserved = 0;
  uint8_t reservedByte = 0;

 private:
  int counter2_ = 0;  // variant counter 0, 1
  int counter3_ = 0;  // variant counter 0, 1, 2
};

class SoundListener {
 public:
  // Null disables positional sound; otherwise the centre and the scales follow the view and the
  // size of the battle map's picture (see SetMapSize).
  void SetView(const Rect* view);
  // Size of the battle map's picture in pixels; taken by the next SetView.
  void SetMapSize(int32_t width, int32_t height);
  // Parameters of a sound at map point (x, y); otherSide lowers it 10 % further.
  void Compute(SoundParams* out, int32_t x, int32_t y, bool otherSide) const;

  Rect area{0, 0, 0, 0};  // 400 x 400 around the centre (kept, not otherwise used)
  int32_t centreX = 0, centreY = 0;
  int32_t scaleX = 0, scaleY = 0;  // map picture width and height minus 200
  uint8_t enabled = 0;
  int32_t mapWidth = 0, mapHeight = 0;
};

// The one sound thread and listener; made by the start-up, destroyed by the shutdown.
extern SoundThread* g_soundThread;
extern SoundListener* g_soundListener;
