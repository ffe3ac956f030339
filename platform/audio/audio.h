// Sound stand-in: a software mixer (22,050 Hz, 16-bit, stereo; the sum of the voices held under
// full scale) feeding an SDL2 audio device, with the device and buffer operations the game's sound
// layer calls. Built in as the module "dsound.dll", whose ordinal 1 is the device creation entry.
//   QV5_HEADLESS=1      the SDL dummy audio driver unless SDL_AUDIODRIVER names another
//   QV5_AUDIO_MANUAL=1  nothing is mixed until aud_Mix asks (see aud_SetManualMix)
//   QV5_AUDIO_CAPTURE   a WAV file receiving everything mixed (at most a minute), written
//                       whenever a device or stream closes
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pf {

// Result codes, kept as the sound layer's error table knows them.
constexpr int32_t kDsOk = 0;
constexpr int32_t kDsErrNotImpl = int32_t(0x80004001);
constexpr int32_t kDsErrGeneric = int32_t(0x80004005);
constexpr int32_t kDsErrNoAggregation = int32_t(0x80040110);
constexpr int32_t kDsErrOutOfMemory = int32_t(0x8007000E);
constexpr int32_t kDsErrInvalidParam = int32_t(0x80070057);
constexpr int32_t kDsErrAllocated = int32_t(0x8878000A);
constexpr int32_t kDsErrControlUnavail = int32_t(0x8878001E);
constexpr int32_t kDsErrInvalidCall = int32_t(0x88780032);
constexpr int32_t kDsErrPrioLevelNeeded = int32_t(0x88780046);
constexpr int32_t kDsErrBadFormat = int32_t(0x88780064);
constexpr int32_t kDsErrNoDriver = int32_t(0x88780078);
constexpr int32_t kDsErrAlreadyInitialized = int32_t(0x88780082);
constexpr int32_t kDsErrBufferLost = int32_t(0x88780096);
constexpr int32_t kDsErrOtherAppHasPrio = int32_t(0x887800A0);
constexpr int32_t kDsErrUninitialized = int32_t(0x887800AA);

// The module name the stand-in answers to.
constexpr const char* kAudioModuleName = "dsound.dll";

// The output format of the mixer.
constexpr uint32_t kMixRate = 22050;
constexpr uint32_t kMixChannels = 2;
// A voice that starts, stops or ends is ramped in or out over this many frames (about 1.5 ms), so a
// wave cut in its middle does not click; a stopped buffer reports stopped at once.
constexpr uint32_t kRampFrames = 32;

// Cooperative level "priority".
constexpr uint32_t kDsSclPriority = 2;

// Buffer description flags.
constexpr uint32_t kDsbCapsPrimaryBuffer = 0x1;
constexpr uint32_t kDsbCapsStatic = 0x2;
constexpr uint32_t kDsbCapsLocSoftware = 0x8;
constexpr uint32_t kDsbCapsCtrlFrequency = 0x20;
constexpr uint32_t kDsbCapsCtrlPan = 0x40;
constexpr uint32_t kDsbCapsCtrlVolume = 0x80;

// Play flag and status bits.
constexpr uint32_t kDsbPlayLooping = 0x1;
constexpr uint32_t kDsbStatusPlaying = 0x1;
constexpr uint32_t kDsbStatusBufferLost = 0x2;
constexpr uint32_t kDsbStatusLooping = 0x4;

// Volume and pan ranges, in hundredths of a decibel.
constexpr int32_t kDsVolumeMin = -10000, kDsVolumeMax = 0;
constexpr int32_t kDsPanLeft = -10000, kDsPanRight = 10000;

constexpr uint16_t kWaveFormatPcm = 1;

// A PCM wave format description.
struct WaveFormat {
  uint16_t formatTag = kWaveFormatPcm;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};

struct SoundBufferDesc {
  uint32_t flags = 0;
  uint32_t bufferBytes = 0;            // 0 for the primary buffer
  const WaveFormat* format = nullptr;  // null for the primary buffer
};

class SoundBuffer {
 public:
  virtual int32_t GetStatus(uint32_t* status) = 0;
  // Gives the bytes [offset, offset + bytes) as one or two pieces (the second wraps to the start).
  virtual int32_t Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                       uint32_t* secondBytes, uint32_t flags) = 0;
  virtual int32_t Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) = 0;
  virtual int32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t SetCurrentPosition(uint32_t bytes) = 0;
  virtual int32_t SetFormat(const WaveFormat* format) = 0;  // primary buffer only
  virtual int32_t SetVolume(int32_t volume) = 0;            // kDsVolumeMin..0
  virtual int32_t SetPan(int32_t pan) = 0;                  // -10000..10000
  virtual int32_t SetFrequency(uint32_t hz) = 0;            // 100..100000, 0 = the format's own
  virtual int32_t Restore() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~SoundBuffer() = default;
};

class SoundDevice {
 public:
  virtual int32_t SetCooperativeLevel(void* window, uint32_t level) = 0;
  virtual int32_t CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** out, void* outer) = 0;
  // A second buffer over the same sample memory, with its own position, volume, pan and play state.
  virtual int32_t DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** out) = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~SoundDevice() = default;
};

// The module's ordinal 1: creates the device object (device null = the default device).
using SoundCreateFn = int32_t (*)(const void* device, SoundDevice** out, void* outer);

// --- Control of the stand-in (start-up, tests) ---

// Registers the built-in module under kAudioModuleName; idempotent.
void aud_Register();

// Manual mixing: no audio device is opened and nothing is mixed until aud_Mix is called, so tests
// decide exactly when time passes. Off by default; QV5_AUDIO_MANUAL=1 turns it on.
void aud_SetManualMix(bool manual);
// Mixes frames of interleaved stereo into out (may be null to discard) and advances every voice.
// In manual mode only; returns the frames mixed (0 otherwise).
size_t aud_Mix(int16_t* out, size_t frames);

// Records what is mixed (either path), at most maxFrames stereo frames; Take returns and clears it.
void aud_StartCapture(size_t maxFrames);
std::vector<int16_t> aud_TakeCapture();
void aud_StopCapture();

// Makes the next call of the named operation fail with code (tests). Operation names: "Create",
// "SetCooperativeLevel", "CreateSoundBuffer", "DuplicateSoundBuffer", "Lock", "Play", "SetFormat",
// "SetVolume", "SetPan".
void aud_FailNext(const char* operation, int32_t code);
void aud_ClearFailures();

struct AudStats {
  int liveDevices = 0;
  int liveBuffers = 0;      // secondary buffers, duplicates included
  int playingVoices = 0;    // secondary buffers playing now
  int duplicates = 0;       // duplicates made since the last reset
  int creates = 0;          // secondary buffers created since the last reset
  bool deviceOpen = false;  // an SDL audio device is open
  bool primaryPlaying = false;
  uint32_t primaryRate = 0, primaryChannels = 0, primaryBits = 0;
  uint32_t cooperativeLevel = 0;
};
AudStats aud_Stats();
void aud_ResetCounters();

// --- Streams: sound that arrives while it plays (the films' sound tracks) ---
struct AudioStream;
// A stream mixed at full volume, centred; works whether or not a device object exists.
AudioStream* aud_OpenStream();
// Queues frames of interleaved stereo at kMixRate; false when the stream is null.
bool aud_StreamWrite(AudioStream* stream, const int16_t* frames, size_t count);
void aud_StreamPause(AudioStream* stream, bool paused);
size_t aud_StreamQueued(AudioStream* stream);  // frames not yet mixed
// Whether the stream is still heard: frames queued, or the fade of the last ones.
bool aud_StreamPlaying(AudioStream* stream);
void aud_CloseStream(AudioStream* stream);

}  // namespace pf
