// Software mixer: static and duplicated buffers, volume and pan in hundredths of a decibel, streams,
// mixed at 22,050 Hz 16-bit stereo into an SDL audio device (or, in manual mode, on request).
#include "platform/audio/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/headless/headless.h"
#include "platform/loader/loader.h"

namespace pf {

namespace {

class DeviceImpl;
class BufferImpl;

constexpr size_t kChunkFrames = 1024;
constexpr size_t kStreamCapacityFrames = kMixRate * 4;
// The output's ceiling (about -2 dB of full scale) and the share of the way back to full gain
// taken each frame once the mix is quiet again (a time constant of about 0.2 s).
constexpr int32_t kMixCeiling = 26000;
constexpr float kGainRecovery = 1.0f / (0.2f * float(kMixRate));

struct Mixer {
  std::mutex lock;
  std::vector<BufferImpl*> voices;  // secondary buffers that play
  std::vector<AudioStream*> streams;
  std::vector<int32_t> acc;  // one chunk of stereo accumulators
  std::map<std::string, int32_t> failures;
  bool manual = false;
  bool manualRead = false;
  SDL_AudioDeviceID sdlDevice = 0;
  bool sdlAudioInit = false;
  int users = 0;  // live devices and streams
  bool capturing = false;
  bool fileCapture = false;  // the capture goes to QV5_AUDIO_CAPTURE
  size_t captureMax = 0;
  std::vector<int16_t> capture;
  float gain = 1.0f;  // of the summed voices, kept so that the sum stays under the ceiling
  AudStats stats;
};

Mixer& M() {
  static Mixer* m = [] {
    auto* mixer = new Mixer;
    mixer->voices.reserve(256);
    mixer->streams.reserve(8);
    mixer->acc.resize(kChunkFrames * kMixChannels);
    const char* env = std::getenv("QV5_AUDIO_MANUAL");
    mixer->manual = env && env[0] == '1';
    return mixer;
  }();
  return *m;
}

// Caller holds the lock.
bool TakeFailure(const char* op, int32_t* code) {
  auto& m = M();
  auto it = m.failures.find(op);
  if (it == m.failures.end()) return false;
  *code = it->second;
  m.failures.erase(it);
  return true;
}

// 10^(hundredths of a dB / 2000) in 16.16 fixed point.
int32_t GainQ16(int32_t hundredthsDb) {
  if (hundredthsDb <= kDsVolumeMin) return 0;
  if (hundredthsDb >= 0) return 65536;
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, hundredthsDb / 2000.0)));
}

void MixLocked(int16_t* out, size_t frames);
bool NothingHeardLocked();  // no voice plays and no stream has sound left
void SdlCallback(void*, Uint8* stream, int len) {
  auto& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  MixLocked(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / (2 * kMixChannels));
}

// QV5_AUDIO_CAPTURE names a WAV file that receives everything mixed in this process (at most a
// minute), rewritten whenever a device or stream closes.
const char* CaptureFile() {
  const char* path = std::getenv("QV5_AUDIO_CAPTURE");
  return path && *path ? path : nullptr;
}

void WriteCaptureLocked() {
  const char* path = CaptureFile();
  auto& m = M();
  if (!path || !m.fileCapture) return;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return;
  const uint32_t bytes = static_cast<uint32_t>(m.capture.size() * 2);
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
  };
  auto put16 = [&](uint16_t v) { std::fputc(v & 0xFF, f), std::fputc(v >> 8, f); };
  std::fputs("RIFF", f), put32(36 + bytes), std::fputs("WAVEfmt ", f), put32(16);
  put16(1), put16(uint16_t(kMixChannels)), put32(kMixRate), put32(kMixRate * 4), put16(4), put16(16);
  std::fputs("data", f), put32(bytes);
  for (int16_t v : m.capture) put16(uint16_t(v));
  std::fclose(f);
}

// Opens the SDL device for the first user. Caller holds no lock.
int32_t AddUser() {
  auto& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  if (CaptureFile() && !m.capturing) {
    m.fileCapture = true;
    m.capturing = true;
    m.captureMax = kMixRate * 60;
    m.capture.reserve(m.captureMax * kMixChannels);
  }
  if (m.users++ > 0 || m.manual) return kDsOk;
  if (!m.sdlAudioInit) {
    // Headless runs mix against the dummy driver unless a driver is named.
    const char* headless = std::getenv("QV5_HEADLESS");
    if (headless && headless[0] == '1') setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      --m.users;
      return kDsErrNoDriver;
    }
    m.sdlAudioInit = true;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kMixRate);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(kMixChannels);
  want.samples = 512;
  want.callback = &SdlCallback;
  SDL_AudioSpec have{};
  m.sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (m.sdlDevice == 0) {
    --m.users;
    return kDsErrNoDriver;
  }
  SDL_PauseAudioDevice(m.sdlDevice, 0);
  return kDsOk;
}

void RemoveUser() {
  auto& m = M();
  SDL_AudioDeviceID close = 0;
  {
    std::lock_guard<std::mutex> hold(m.lock);
    WriteCaptureLocked();
    if (--m.users > 0) return;
    m.users = 0;
    close = m.sdlDevice;
    m.sdlDevice = 0;
  }
  // Closing waits for the callback, which takes the lock: never close while holding it.
  if (close) SDL_CloseAudioDevice(close);
  std::lock_guard<std::mutex> hold(m.lock);
  if (m.users == 0 && m.sdlAudioInit) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m.sdlAudioInit = false;
  }
}

bool ValidPcm(const WaveFormat& f) {
  if (f.formatTag != kWaveFormatPcm) return false;
  if (f.channels < 1 || f.channels > 2) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.samplesPerSec < 100 || f.samplesPerSec > 100000) return false;
  return f.blockAlign == f.channels * f.bitsPerSample / 8;
}

class BufferImpl final : public SoundBuffer {
 public:
  BufferImpl(DeviceImpl* device, bool primary) : device_(device), primary_(primary) {}

  int32_t GetStatus(uint32_t* status) override {
    if (!status) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> hold(M().lock);
    *status = (playing_ ? kDsbStatusPlaying : 0) | (playing_ && looping_ ? kDsbStatusLooping : 0);
    return kDsOk;
  }

  int32_t Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
               uint32_t* secondBytes, uint32_t) override {
    std::lock_guard<std::mutex> hold(M().lock);
    int32_t code;
    if (TakeFailure("Lock", &code)) return code;
    if (primary_ || !data_) return kDsErrInvalidCall;
    if (!first || !firstBytes) return kDsErrInvalidParam;
    const size_t size = data_->size();
    if (offset >= size || bytes > size) return kDsErrInvalidParam;
    const size_t head = std::min<size_t>(bytes, size - offset);
    *first = data_->data() + offset;
    *firstBytes = static_cast<uint32_t>(head);
    if (second) *second = head < bytes ? data_->data() : nullptr;
    if (secondBytes) *secondBytes = static_cast<uint32_t>(bytes - head);
    return kDsOk;
  }

  int32_t Unlock(void*, uint32_t, void*, uint32_t) override { return primary_ ? kDsErrInvalidCall : kDsOk; }

  int32_t Play(uint32_t, uint32_t, uint32_t flags) override;
  int32_t Stop() override;

  int32_t SetCurrentPosition(uint32_t bytes) override {
    std::lock_guard<std::mutex> hold(M().lock);
    if (primary_) return kDsErrInvalidCall;
    pos_ = static_cast<uint64_t>(bytes / format_.blockAlign) << 16;
    return kDsOk;
  }

  int32_t SetFormat(const WaveFormat* format) override {
    std::lock_guard<std::mutex> hold(M().lock);
    int32_t code;
    if (TakeFailure("SetFormat", &code)) return code;
    if (!primary_) return kDsErrInvalidCall;
    if (!format) return kDsErrInvalidParam;
    // The mixer has one output format; any other is refused rather than silently converted.
    if (!ValidPcm(*format) || format->channels != kMixChannels || format->bitsPerSample != 16 ||
        format->samplesPerSec != kMixRate || format->avgBytesPerSec != kMixRate * 4)
      return kDsErrBadFormat;
    format_ = *format;
    auto& s = M().stats;
    s.primaryRate = format->samplesPerSec;
    s.primaryChannels = format->channels;
    s.primaryBits = format->bitsPerSample;
    return kDsOk;
  }

  int32_t SetVolume(int32_t volume) override {
    std::lock_guard<std::mutex> hold(M().lock);
    int32_t code;
    if (TakeFailure("SetVolume", &code)) return code;
    if (volume < kDsVolumeMin || volume > kDsVolumeMax) return kDsErrInvalidParam;
    if (!(caps_ & kDsbCapsCtrlVolume) && !primary_) return kDsErrControlUnavail;
    volume_ = volume;
    UpdateGains();
    return kDsOk;
  }

  int32_t SetPan(int32_t pan) override {
    std::lock_guard<std::mutex> hold(M().lock);
    int32_t code;
    if (TakeFailure("SetPan", &code)) return code;
    if (pan < kDsPanLeft || pan > kDsPanRight) return kDsErrInvalidParam;
    if (!(caps_ & kDsbCapsCtrlPan) && !primary_) return kDsErrControlUnavail;
    pan_ = pan;
    UpdateGains();
    return kDsOk;
  }

  int32_t SetFrequency(uint32_t hz) override {
    std::lock_guard<std::mutex> hold(M().lock);
    if (primary_) return kDsErrInvalidCall;
    if (!(caps_ & kDsbCapsCtrlFrequency)) return kDsErrControlUnavail;
    if (hz != 0 && (hz < 100 || hz > 100000)) return kDsErrInvalidParam;
    frequency_ = hz;
    UpdateStep();
    return kDsOk;
  }

  // Buffers of this stand-in never lose their memory.
  int32_t Restore() override { return kDsOk; }

  uint32_t Release() override;

  // Set-up by the device (lock not needed: not yet shared).
  void InitSecondary(const SoundBufferDesc& desc) {
    caps_ = desc.flags;
    format_ = *desc.format;
    data_ = std::make_shared<std::vector<uint8_t>>(desc.bufferBytes, uint8_t(format_.bitsPerSample == 8 ? 128 : 0));
    frames_ = desc.bufferBytes / format_.blockAlign;
    UpdateStep();
    UpdateGains();
  }
  void InitDuplicate(const BufferImpl& src) {
    caps_ = src.caps_;
    format_ = src.format_;
    data_ = src.data_;
    frames_ = src.frames_;
    volume_ = src.volume_;
    pan_ = src.pan_;
    frequency_ = src.frequency_;
    UpdateStep();
    UpdateGains();
  }
  bool primary() const { return primary_; }
  DeviceImpl* device() const { return device_; }
  void Orphan() { device_ = nullptr; }

  // Caller holds the lock. Adds this voice into acc; false when it reached its end (or the end of
  // its fade after a stop).
  bool MixInto(int32_t* acc, size_t frames) {
    if (frames_ == 0) return false;
    const uint8_t* bytes = data_->data();
    const uint64_t end = static_cast<uint64_t>(frames_) << 16;
    const bool mono = format_.channels == 1;
    const bool eight = format_.bitsPerSample == 8;
    for (size_t i = 0; i < frames; ++i) {
      if (pos_ >= end) {
        if (!looping_) return false;
        pos_ %= end;
      }
      const size_t at = static_cast<size_t>(pos_ >> 16) * format_.blockAlign;
      int32_t l, r;
      if (eight) {
        l = (int32_t(bytes[at]) - 128) << 8;
        r = mono ? l : (int32_t(bytes[at + 1]) - 128) << 8;
      } else {
        l = int16_t(uint16_t(bytes[at] | (bytes[at + 1] << 8)));
        r = mono ? l : int16_t(uint16_t(bytes[at + 2] | (bytes[at + 3] << 8)));
      }
      // Ramps: in after a start, out after a stop, and out over the last frames of a sound played once.
      uint32_t ramp = kRampFrames;
      if (rampIn_) ramp = kRampFrames - rampIn_--;
      if (fadeOut_) ramp = std::min(ramp, --fadeOut_);
      if (!looping_) ramp = std::min<uint64_t>(ramp, (end - pos_ + step_ - 1) / step_);
      if (ramp < kRampFrames) {
        l = l * int32_t(ramp) / int32_t(kRampFrames);
        r = r * int32_t(ramp) / int32_t(kRampFrames);
      }
      acc[2 * i] += static_cast<int32_t>((int64_t(l) * gainLeft_) >> 16);
      acc[2 * i + 1] += static_cast<int32_t>((int64_t(r) * gainRight_) >> 16);
      pos_ += step_;
      if (stopping_ && fadeOut_ == 0) return false;
    }
    return true;
  }

  // The voice list holds a playing buffer and, for the length of its fade, a stopped one.
  bool inVoices_ = false;
  bool stopping_ = false;
  uint32_t rampIn_ = 0, fadeOut_ = 0;
  bool playing_ = false;
  bool looping_ = false;

 private:
  ~BufferImpl() override = default;

  void UpdateStep() {
    const uint32_t rate = frequency_ ? frequency_ : format_.samplesPerSec;
    step_ = (static_cast<uint64_t>(rate) << 16) / kMixRate;
    if (step_ == 0) step_ = 1;
  }
  // The pan attenuates the far channel by |pan| hundredths of a decibel.
  void UpdateGains() {
    const int32_t g = GainQ16(volume_);
    gainLeft_ = pan_ > 0 ? int32_t((int64_t(g) * GainQ16(-pan_)) >> 16) : g;
    gainRight_ = pan_ < 0 ? int32_t((int64_t(g) * GainQ16(pan_)) >> 16) : g;
  }

  DeviceImpl* device_;
  bool primary_;
  uint32_t refs_ = 1;
  uint32_t caps_ = 0;
  WaveFormat format_{};
  std::shared_ptr<std::vector<uint8_t>> data_;
  size_t frames_ = 0;
  uint64_t pos_ = 0;  // frames, 16.16
  uint64_t step_ = 1 << 16;
  int32_t volume_ = 0, pan_ = 0;
  uint32_t frequency_ = 0;
  int32_t gainLeft_ = 65536, gainRight_ = 65536;
};

// Caller holds the lock.
void RemoveVoice(BufferImpl* b) {
  auto& v = M().voices;
  v.erase(std::remove(v.begin(), v.end(), b), v.end());
}

int32_t BufferImpl::Play(uint32_t, uint32_t, uint32_t flags) {
  auto& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  int32_t code;
  if (TakeFailure("Play", &code)) return code;
  if (!device_) return kDsErrUninitialized;
  if (primary_) {
    m.stats.primaryPlaying = true;
    return kDsOk;
  }
  looping_ = (flags & kDsbPlayLooping) != 0;
  if (!playing_) {
    // A buffer that played to its end starts again from the beginning.
    if (pos_ >= (static_cast<uint64_t>(frames_) << 16)) pos_ = 0;
    playing_ = true;
    rampIn_ = kRampFrames;
    stopping_ = false;
    fadeOut_ = 0;
    // A sound that starts in silence is heard at full gain, whatever was limited before it.
    if (NothingHeardLocked()) m.gain = 1.0f;
    if (!inVoices_) m.voices.push_back(this);
    inVoices_ = true;
  }
  return kDsOk;
}

int32_t BufferImpl::Stop() {
  auto& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  if (primary_) {
    m.stats.primaryPlaying = false;
    return kDsOk;
  }
  if (playing_) {
    // Stopped at once for its status; heard fading out over the ramp.
    playing_ = false;
    stopping_ = true;
    fadeOut_ = kRampFrames;
  }
  return kDsOk;
}

uint32_t BufferImpl::Release() {
  auto& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  if (--refs_ > 0) return refs_;
  if (primary_) {
    m.stats.primaryPlaying = false;
  } else {
    if (inVoices_) RemoveVoice(this);
    --m.stats.liveBuffers;
  }
  delete this;
  return 0;
}

class DeviceImpl final : public SoundDevice {
 public:
  int32_t SetCooperativeLevel(void*, uint32_t level) override {
    std::lock_guard<std::mutex> hold(M().lock);
    int32_t code;
    if (TakeFailure("SetCooperativeLevel", &code)) return code;
    if (level < 1 || level > 3) return kDsErrInvalidParam;
    level_ = level;
    M().stats.cooperativeLevel = level;
    return kDsOk;
  }

  int32_t CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** out, void* outer) override {
    auto& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    int32_t code;
    if (TakeFailure("CreateSoundBuffer", &code)) return code;
    if (!desc || !out) return kDsErrInvalidParam;
    *out = nullptr;
    if (outer) return kDsErrNoAggregation;
    if (level_ == 0) return kDsErrUninitialized;
    if (desc->flags & kDsbCapsPrimaryBuffer) {
      if (level_ < kDsSclPriority) return kDsErrPrioLevelNeeded;
      if (desc->bufferBytes != 0 || desc->format) return kDsErrInvalidParam;
      *out = new BufferImpl(this, true);
      return kDsOk;
    }
    if (!desc->format) return kDsErrInvalidParam;
    if (!ValidPcm(*desc->format)) return kDsErrBadFormat;
    // 4..16 MiB keeps every bank sound and refuses sizes that come from damaged data.
    if (desc->bufferBytes < 4 || desc->bufferBytes > (16u << 20) || desc->bufferBytes % desc->format->blockAlign != 0)
      return kDsErrInvalidParam;
    auto* b = new BufferImpl(this, false);
    b->InitSecondary(*desc);
    ++m.stats.liveBuffers;
    ++m.stats.creates;
    *out = b;
    return kDsOk;
  }

  int32_t DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** out) override {
    auto& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    int32_t code;
    if (TakeFailure("DuplicateSoundBuffer", &code)) return code;
    if (!original || !out) return kDsErrInvalidParam;
    *out = nullptr;
    auto* src = static_cast<BufferImpl*>(original);
    if (src->primary() || src->device() != this) return kDsErrInvalidCall;
    auto* b = new BufferImpl(this, false);
    b->InitDuplicate(*src);
    ++m.stats.liveBuffers;
    ++m.stats.duplicates;
    *out = b;
    return kDsOk;
  }

  uint32_t Release() override {
    {
      auto& m = M();
      std::lock_guard<std::mutex> hold(m.lock);
      // Buffers left behind fall silent; they stay valid until their own release.
      for (auto it = m.voices.begin(); it != m.voices.end();) {
        if ((*it)->device() == this) {
          (*it)->playing_ = (*it)->stopping_ = (*it)->inVoices_ = false;
          it = m.voices.erase(it);
        } else {
          ++it;
        }
      }
      --m.stats.liveDevices;
      if (m.stats.liveDevices == 0) m.stats.cooperativeLevel = 0;
    }
    delete this;
    RemoveUser();
    return 0;
  }

 private:
  ~DeviceImpl() override = default;
  uint32_t level_ = 0;
};

int32_t CreateDevice(const void*, SoundDevice** out, void* outer) {
  auto& m = M();
  {
    std::lock_guard<std::mutex> hold(m.lock);
    int32_t code;
    if (TakeFailure("Create", &code)) return code;
    if (!out) return kDsErrInvalidParam;
    *out = nullptr;
    if (outer) return kDsErrNoAggregation;
  }
  const int32_t code = AddUser();
  if (code != kDsOk) return code;
  std::lock_guard<std::mutex> hold(m.lock);
  ++m.stats.liveDevices;
  *out = new DeviceImpl;
  return kDsOk;
}

void* Lookup(const char* name, int ordinal) {
  if (!name && ordinal == 1) return reinterpret_cast<void*>(&CreateDevice);
  return nullptr;
}

}  // namespace

struct AudioStream {
  std::vector<int16_t> ring = std::vector<int16_t>(kStreamCapacityFrames * kMixChannels);
  size_t head = 0;   // frame index of the oldest queued frame
  size_t count = 0;  // frames queued
  bool paused = false;
  // Frames of the file capture in which the stream was first and last heard (-1 before it is heard).
  int64_t firstHeard = -1, lastHeard = -1;
  // Ramps: in when sound arrives after silence, out from the last frame heard when it runs dry.
  uint32_t rampIn = kRampFrames, tail = 0;
  int32_t lastLeft = 0, lastRight = 0;
};

namespace {
bool NothingHeardLocked() {
  const auto& m = M();
  return m.voices.empty() &&
         std::none_of(m.streams.begin(), m.streams.end(), [](const AudioStream* s) { return s->count || s->tail; });
}

// Caller holds the lock.
void MixLocked(int16_t* out, size_t frames) {
  auto& m = M();
  size_t done = 0;
  while (done < frames) {
    const size_t n = std::min(kChunkFrames, frames - done);
    int32_t* acc = m.acc.data();
    std::fill(acc, acc + n * kMixChannels, 0);
    for (size_t i = 0; i < m.voices.size();) {
      BufferImpl* b = m.voices[i];
      if (b->MixInto(acc, n)) {
        ++i;
      } else {
        b->playing_ = b->stopping_ = b->inVoices_ = false;
        m.voices.erase(m.voices.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    for (AudioStream* s : m.streams) {
      const size_t take = s->paused ? 0 : std::min(n, s->count);
      for (size_t f = 0; f < n; ++f) {
        int32_t l, r;
        if (f < take) {
          const size_t at = ((s->head + f) % kStreamCapacityFrames) * kMixChannels;
          l = s->ring[at];
          r = s->ring[at + 1];
          if (s->rampIn) {
            const int32_t g = int32_t(kRampFrames - s->rampIn--);
            l = l * g / int32_t(kRampFrames);
            r = r * g / int32_t(kRampFrames);
          }
          s->lastLeft = l;
          s->lastRight = r;
          s->tail = kRampFrames;
        } else {
          // Paused or dry: what was heard last fades out, and the next sound ramps in.
          s->rampIn = kRampFrames;
          if (!s->tail) break;
          --s->tail;
          l = s->lastLeft * int32_t(s->tail) / int32_t(kRampFrames);
          r = s->lastRight * int32_t(s->tail) / int32_t(kRampFrames);
        }
        acc[2 * f] += l;
        acc[2 * f + 1] += r;
      }
      s->head = (s->head + take) % kStreamCapacityFrames;
      s->count -= take;
      if (take && m.fileCapture) {
        const int64_t at = int64_t(m.capture.size() / kMixChannels);
        if (s->firstHeard < 0) s->firstHeard = at;
        s->lastHeard = at + int64_t(take) - 1;
      }
    }
    for (size_t f = 0; f < n; ++f) {
      // The sum of many voices is held under the ceiling: the gain drops at once to what the
      // loudest frame needs and comes back slowly, so the output never clips and a quiet mix is
      // left as it is.
      int32_t* frame = acc + f * kMixChannels;
      const int32_t peak = std::max(std::abs(frame[0]), std::abs(frame[1]));
      if (float(peak) * m.gain > float(kMixCeiling)) m.gain = float(kMixCeiling) / float(peak);
      for (size_t c = 0; c < kMixChannels; ++c) {
        const int32_t scaled = m.gain < 1.0f ? int32_t(std::lround(float(frame[c]) * m.gain)) : frame[c];
        const int16_t v = static_cast<int16_t>(std::clamp<int32_t>(scaled, -32768, 32767));
        if (out) out[(done + f) * kMixChannels + c] = v;
        if (m.capturing && m.capture.size() < m.captureMax * kMixChannels) m.capture.push_back(v);
      }
      if (m.gain < 1.0f) m.gain = std::min(1.0f, m.gain + (1.0f - m.gain) * kGainRecovery + 1e-6f);
    }
    done += n;
  }
}
}  // namespace

void aud_Register() {
  static std::once_flag once;
  std::call_once(once, [] { ldr_RegisterBuiltin(kAudioModuleName, &Lookup); });
}

void aud_SetManualMix(bool manual) {
  std::lock_guard<std::mutex> hold(M().lock);
  M().manual = manual;
}

size_t aud_Mix(int16_t* out, size_t frames) {
  auto& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  if (!m.manual) return 0;
  MixLocked(out, frames);
  return frames;
}

void aud_StartCapture(size_t maxFrames) {
  auto& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  m.capture.clear();
  m.capture.reserve(maxFrames * kMixChannels);
  m.captureMax = maxFrames;
  m.capturing = true;
}

std::vector<int16_t> aud_TakeCapture() {
  auto& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  std::vector<int16_t> out;
  out.swap(m.capture);
  m.capture.reserve(m.captureMax * kMixChannels);
  return out;
}

void aud_StopCapture() {
  auto& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  m.capturing = false;
  m.capture.clear();
  m.capture.shrink_to_fit();
}

void aud_FailNext(const char* operation, int32_t code) {
  std::lock_guard<std::mutex> hold(M().lock);
  M().failures[operation] = code;
}

void aud_ClearFailures() {
  std::lock_guard<std::mutex> hold(M().lock);
  M().failures.clear();
}

AudStats aud_Stats() {
  auto& m = M();
  std::lock_guard<std::mutex> hold(m.lock);
  AudStats s = m.stats;
  s.playingVoices = static_cast<int>(
      std::count_if(m.voices.begin(), m.voices.end(), [](const BufferImpl* b) { return b->playing_; }));
  s.deviceOpen = m.sdlDevice != 0;
  return s;
}

void aud_ResetCounters() {
  std::lock_guard<std::mutex> hold(M().lock);
  M().stats.duplicates = 0;
  M().stats.creates = 0;
}

AudioStream* aud_OpenStream() {
  if (AddUser() != kDsOk) return nullptr;
  auto* s = new AudioStream;
  std::lock_guard<std::mutex> hold(M().lock);
  M().streams.push_back(s);
  return s;
}

bool aud_StreamWrite(AudioStream* stream, const int16_t* frames, size_t count) {
  if (!stream || (!frames && count)) return false;
  std::lock_guard<std::mutex> hold(M().lock);
  const size_t room = kStreamCapacityFrames - stream->count;
  const size_t n = std::min(room, count);
  for (size_t f = 0; f < n; ++f) {
    const size_t at = ((stream->head + stream->count + f) % kStreamCapacityFrames) * kMixChannels;
    stream->ring[at] = frames[2 * f];
    stream->ring[at + 1] = frames[2 * f + 1];
  }
  stream->count += n;
  return n == count;
}

void aud_StreamPause(AudioStream* stream, bool paused) {
  if (!stream) return;
  std::lock_guard<std::mutex> hold(M().lock);
  stream->paused = paused;
}

size_t aud_StreamQueued(AudioStream* stream) {
  if (!stream) return 0;
  std::lock_guard<std::mutex> hold(M().lock);
  return stream->count;
}

bool aud_StreamPlaying(AudioStream* stream) {
  if (!stream) return false;
  std::lock_guard<std::mutex> hold(M().lock);
  return !stream->paused && (stream->count > 0 || stream->tail > 0);
}

void aud_CloseStream(AudioStream* stream) {
  if (!stream) return;
  {
    auto& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    m.streams.erase(std::remove(m.streams.begin(), m.streams.end(), stream), m.streams.end());
    // A captured run says where each stream's sound lies in the file, so that a test can look for
    // drop-outs inside it.
    if (m.fileCapture && stream->firstHeard >= 0)
      hl_Log("stream heard in captured frames " + std::to_string(stream->firstHeard) + " to " +
             std::to_string(stream->lastHeard));
  }
  delete stream;
  RemoveUser();
}

}  // namespace pf
