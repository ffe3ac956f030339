// The software mixer behind the sound layer: pan and volume in hundredths of a decibel, shared
// duplicates, play once or loop, refused formats, and streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/loader/loader.h"
#include "platform/thread/thread.h"
#include "res_fixture.h"
#include "shell/snd.h"

namespace {

// Drives the software mixer through its buffer and stream interfaces and checks the numbers it
// mixes. The fixture opens the audio module, creates a device and turns on manual mixing, so sound
// moves forward only when a test calls aud_Mix and results can be checked frame by frame. Tests
// make constant-valued buffers, start them, mix past the start ramp and compare the next frame
// with the expected level. Mixer state is shared by the whole process, so each test must leave
// manual mixing on and its voices stopped or released. The two MixerDevice tests work without the
// fixture: one lets the device mix on its own, the other captures to a file.
pf::WaveFormat Mono16() {
  pf::WaveFormat f;
  f.channels = 1;
  f.samplesPerSec = 22050;
  f.bitsPerSample = 16;
  // One frame is 1 channel x 16 bits / 8 = 2 bytes, and 22050 frames a second x 2 bytes gives
  // 44100. A test that changes channels or bits must change the block alignment too, or creation
  // is refused.
  f.blockAlign = 2;
  f.avgBytesPerSec = 44100;
  return f;
}

class MixerTest : public ::testing::Test {
 protected:
  // Manual mixing is chosen before the device exists, so nothing else consumes frames between a
  // test's calls. The module must be registered before it can be opened by name, and the create
  // function is fetched from it by ordinal.
  void SetUp() override {
    pf::aud_SetManualMix(true);
    pf::aud_ClearFailures();
    pf::aud_Register();
    module_ = pf::ldr_Open(pf::kAudioModuleName);
    ASSERT_NE(module_, nullptr);
    auto create = reinterpret_cast<pf::SoundCreateFn>(pf::ldr_EntryByOrdinal(module_, 1));
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create(nullptr, &device_, nullptr), pf::kDsOk);
    ASSERT_EQ(device_->SetCooperativeLevel(nullptr, pf::kDsSclPriority), pf::kDsOk);
  }
  // Releases in the reverse order of creation: buffers, then their device, then the module the
  // device came from. The null checks matter because a failed ASSERT in SetUp leaves later members
  // unset, and TearDown still runs.
  void TearDown() override {
    for (auto* b : buffers_) b->Release();
    if (device_) device_->Release();
    if (module_) pf::ldr_Close(module_);
  }

  // Returns a buffer that the fixture owns and releases, so callers must not release it. Creation
  // failure is reported with EXPECT, because ASSERT cannot be used in a function that returns a
  // value; the result is then null.
  pf::SoundBuffer* Constant(int16_t value, uint32_t frames) {
    const pf::WaveFormat f = Mono16();
    pf::SoundBufferDesc d;
    d.flags = pf::kDsbCapsStatic | pf::kDsbCapsCtrlPan | pf::kDsbCapsCtrlVolume | pf::kDsbCapsCtrlFrequency;
    d.bufferBytes = frames * 2;
    d.format = &f;
    pf::SoundBuffer* b = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&d, &b, nullptr), pf::kDsOk);
    if (b) {
      Fill(b, value, frames);
      buffers_.push_back(b);
    }
    return b;
  }
  // Locks the whole buffer from offset 0, so the region does not wrap and the first pointer covers
  // all of it. A failed ASSERT here leaves only this helper, not the test that called it.
  static void Fill(pf::SoundBuffer* b, int16_t value, uint32_t frames) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(0, frames * 2, &p1, &n1, &p2, &n2, 0), pf::kDsOk);
    ASSERT_EQ(n1, frames * 2);
    auto* s = static_cast<int16_t*>(p1);
    for (uint32_t i = 0; i < frames; ++i) s[i] = value;
    b->Unlock(p1, n1, p2, n2);
  }
  static bool IsPlaying(pf::SoundBuffer* b) {
    uint32_t status = 0;
    b->GetStatus(&status);
    return status & pf::kDsbStatusPlaying;
  }
  // The first mixed frame after the start ramp (left, right); frames more are mixed after it.
  static std::pair<int, int> MixFirst(size_t frames = 8) {
    // The ramp is added to the caller's count, so the frame at index kRampFrames exists only if at
    // least one further frame is asked for. Buffers measured this way must also be longer than the
    // ramp, or they end before the frame that is read.
    frames += pf::kRampFrames;
    std::vector<int16_t> out(frames * 2);
    EXPECT_EQ(pf::aud_Mix(out.data(), frames), frames);
    return {out[2 * pf::kRampFrames], out[2 * pf::kRampFrames + 1]};
  }

  pf::Module* module_ = nullptr;
  pf::SoundDevice* device_ = nullptr;
  // Holds one reference for each buffer to be released in TearDown. Duplicates made directly
  // through the device have to be added by hand.
  std::vector<pf::SoundBuffer*> buffers_;
};

TEST_F(MixerTest, PanAndVolumeAttenuateInHundredthsOfADecibel) {
  struct Case {
    int32_t pan, volume;
    int left, right;
  };
  // 20 dB is a factor of 10, 6 dB about 0.501; the pan lowers only the far channel.
  const Case cases[] = {
      {0, 0, 10000, 10000},    {-10000, 0, 10000, 0}, {10000, 0, 0, 10000},     {2000, 0, 1000, 10000},
      {-2000, 0, 10000, 1000}, {0, -600, 5012, 5012}, {-600, -2000, 1000, 501}, {0, -10000, 0, 0},
  };
  // The expected value is 10000 x 10^(hundredths / 2000), with pan and volume adding up on the
  // lowered channel. For pan -600 and volume -2000, the left gets only the volume, 10000 x 0.1 =
  // 1000, and the right gets both, 1000 x 0.501 = 501.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " volume " << c.volume);
    pf::SoundBuffer* b = Constant(10000, 64);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->SetPan(c.pan), pf::kDsOk);
    ASSERT_EQ(b->SetVolume(c.volume), pf::kDsOk);
    ASSERT_EQ(b->Play(0, 0, 0), pf::kDsOk);
    auto [l, r] = MixFirst();
    EXPECT_NEAR(l, c.left, 2);
    EXPECT_NEAR(r, c.right, 2);
    // The stopped buffer still fades out during the next case's mix, but that fade lasts no longer
    // than the ramp MixFirst skips, so it does not disturb the next measurement.
    b->Stop();
  }
  // One step beyond each range: pan ends at 10000, and volume can only attenuate, so its upper
  // limit is 0.
  pf::SoundBuffer* b = Constant(1, 4);
  EXPECT_EQ(b->SetPan(10001), pf::kDsErrInvalidParam);
  EXPECT_EQ(b->SetVolume(1), pf::kDsErrInvalidParam);
}

TEST_F(MixerTest, DuplicatesShareSamplesButPlayOnTheirOwn) {
  pf::SoundBuffer* original = Constant(1000, 100);
  pf::SoundBuffer* copy = nullptr;
  ASSERT_EQ(device_->DuplicateSoundBuffer(original, &copy), pf::kDsOk);
  buffers_.push_back(copy);
  // Samples written through the original are what the duplicate plays.
  Fill(original, 3000, 100);
  copy->Play(0, 0, 0);
  EXPECT_FALSE(IsPlaying(original));
  EXPECT_EQ(MixFirst().first, 3000);
  original->Play(0, 0, 0);
  // Rewinds the copy while it plays, so that both voices have enough samples left for the second
  // mix. Their levels add up: 3000 + 3000 = 6000.
  copy->SetCurrentPosition(0);
  EXPECT_EQ(MixFirst().first, 6000);
  EXPECT_EQ(pf::aud_Stats().playingVoices, 2);
}

TEST_F(MixerTest, OnceEndsAtTheLastSampleAndLoopsGoOn) {
  pf::SoundBuffer* once = Constant(100, 100);
  pf::SoundBuffer* looped = Constant(100, 100);
  pf::SoundBuffer* faster = Constant(100, 100);
  ASSERT_EQ(faster->SetFrequency(44100), pf::kDsOk);  // twice its own rate: done in half the time
  once->Play(0, 0, 0);
  looped->Play(0, 0, pf::kDsbPlayLooping);
  faster->Play(0, 0, 0);
  // The counts straddle each end by one frame. The faster buffer uses two samples per mixed frame,
  // so its 100 samples last 50 frames: it plays at 49 and is done at 51. The other lasts 100
  // frames: it plays at 99 and is done at 101.
  pf::aud_Mix(nullptr, 49);
  EXPECT_TRUE(IsPlaying(faster));
  pf::aud_Mix(nullptr, 2);
  EXPECT_FALSE(IsPlaying(faster));
  pf::aud_Mix(nullptr, 48);
  EXPECT_TRUE(IsPlaying(once));
  pf::aud_Mix(nullptr, 2);
  EXPECT_FALSE(IsPlaying(once));
  pf::aud_Mix(nullptr, 500);
  EXPECT_TRUE(IsPlaying(looped));
  uint32_t status = 0;
  looped->GetStatus(&status);
  EXPECT_EQ(status, pf::kDsbStatusPlaying | pf::kDsbStatusLooping);
  // Only the looped buffer is heard now.
  EXPECT_EQ(MixFirst().first, 100);
}

// A start, a stop and the end of a sound played once cut a wave in its middle: each is ramped, so no
// step between mixed frames is larger than the ramp's; a stopped buffer reports stopped at once.
TEST_F(MixerTest, StartsStopsAndEndsAreRampedWithoutSteps) {
  constexpr int16_t kLevel = 16000;
  // A linear ramp climbs the full level in kRampFrames steps; the extra 2 leaves room for
  // rounding.
  const int kMaxStep = kLevel / int(pf::kRampFrames) + 2;
  // Looks at the left channel only, which is enough because these buffers are not panned. The
  // before argument is the level of the last frame already mixed, so a jump at the seam between
  // two mixes is caught as well.
  auto largestStep = [](const std::vector<int16_t>& out, int16_t before) {
    int largest = 0, last = before;
    for (size_t i = 0; i < out.size(); i += 2) {
      largest = std::max(largest, std::abs(out[i] - last));
      last = out[i];
    }
    return largest;
  };
  pf::SoundBuffer* held = Constant(kLevel, 4000);
  pf::SoundBuffer* once = Constant(kLevel, 200);
  std::vector<int16_t> out(2 * 100);
  held->Play(0, 0, pf::kDsbPlayLooping);
  pf::aud_Mix(out.data(), 100);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2 * 99], kLevel);
  EXPECT_LE(largestStep(out, 0), kMaxStep);
  held->Stop();
  EXPECT_FALSE(IsPlaying(held));
  EXPECT_EQ(pf::aud_Stats().playingVoices, 0);
  pf::aud_Mix(out.data(), 100);
  EXPECT_LE(largestStep(out, kLevel), kMaxStep);
  EXPECT_EQ(out[2 * pf::kRampFrames], 0);  // silent once the ramp is over
  once->Play(0, 0, 0);
  std::vector<int16_t> whole(2 * 300);
  // 300 frames take in the whole life of the 200-frame sound: start ramp, full level at frame 100,
  // end ramp and silence.
  pf::aud_Mix(whole.data(), 300);
  EXPECT_EQ(whole[2 * 100], kLevel);
  EXPECT_LE(largestStep(whole, 0), kMaxStep);
  EXPECT_FALSE(IsPlaying(once));
  // Played again while its fade was still heard, the buffer is one voice, not two.
  held->Play(0, 0, 0);
  held->Stop();
  held->Play(0, 0, pf::kDsbPlayLooping);
  pf::aud_Mix(out.data(), 100);
  EXPECT_EQ(out[2 * 99], kLevel);
}

// A loud battle: every shot, burst and blast of the installed effects bank at full volume in the
// middle of the view, 36 at a time (all the slots there are), each fired again soon after it ends,
// for ten seconds. The sum stays under full scale and hardly ever reaches it.
TEST_F(MixerTest, ALoudBattleStaysUnderFullScale) {
  std::ifstream in(testres::GameDir() + "/LocalFX/Sound.sfx", std::ios::binary);
  ASSERT_TRUE(in) << "the sample installation's effects bank";
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bank((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bank.size(), kBankHeaderBytes);
  // The entry count is stored in the first four bytes, lowest byte first. At least 52 are needed
  // because the loop below reads ids up to 51.
  const uint32_t count = uint32_t(bank[0]) | uint32_t(bank[1]) << 8 | uint32_t(bank[2]) << 16 | uint32_t(bank[3]) << 24;
  ASSERT_GE(count, 52u);
  std::vector<pf::SoundBuffer*> sounds;
  for (int32_t id = 0; id <= 51; ++id) {
    if (id == 41 || id == 42) continue;  // the two not heard in a fight
    const BankEntry e = snd_ReadBankEntry(bank.data() + kBankHeaderBytes + kBankEntryBytes * size_t(id));
    // Sample offsets count from the start of the bank. Widening to size_t keeps the sum from
    // wrapping at 32 bits, so a damaged entry fails here before the copy below reads past the end.
    ASSERT_LE(size_t(e.sampleOffset) + e.sampleBytes, bank.size()) << id;
    const pf::WaveFormat f = snd_EntryFormat(e);
    pf::SoundBufferDesc d;
    d.flags = pf::kDsbCapsStatic | pf::kDsbCapsCtrlPan | pf::kDsbCapsCtrlVolume | pf::kDsbCapsCtrlFrequency;
    d.bufferBytes = e.sampleBytes;
    d.format = &f;
    pf::SoundBuffer* b = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&d, &b, nullptr), pf::kDsOk) << id;
    buffers_.push_back(b);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(0, e.sampleBytes, &p1, &n1, &p2, &n2, 0), pf::kDsOk);
    std::memcpy(p1, bank.data() + e.sampleOffset, n1);
    b->Unlock(p1, n1, p2, n2);
    sounds.push_back(b);
  }
  std::vector<pf::SoundBuffer*> voices;
  for (int i = 0; i < 36; ++i) {
    pf::SoundBuffer* v = nullptr;
    ASSERT_EQ(device_->DuplicateSoundBuffer(sounds[size_t(i) % sounds.size()], &v), pf::kDsOk);
    buffers_.push_back(v);
    voices.push_back(v);
  }
  constexpr size_t kStep = 441;  // 20 ms
  std::vector<int16_t> out(2 * kStep);
  // A fixed seed makes the battle the same on every run, so the limits below are tested against
  // the same mix.
  uint32_t seed = 12345;
  size_t clipped = 0, samples = 0;
  double energy = 0;
  int loudest = 0;
  for (size_t t = 0; t < 500; ++t) {
    for (pf::SoundBuffer* v : voices) {
      // The generator advances for every voice, playing or not, and wraps at 32 bits, which is
      // well defined for unsigned values. The upper bits are used because the low bits of such a
      // generator repeat quickly. An idle voice starts again in about one step of four, so after
      // some 80 ms on average.
      seed = seed * 1103515245u + 12345u;
      if (!IsPlaying(v) && (seed >> 16) % 4 == 0) {
        v->SetCurrentPosition(0);
        v->Play(0, 0, 0);
      }
    }
    ASSERT_EQ(pf::aud_Mix(out.data(), kStep), kStep);
    for (int16_t x : out) {
      clipped += x >= 32767 || x <= -32767;
      energy += double(x) * x;
      // Widened to int first, since the magnitude of -32768 does not fit in 16 bits.
      loudest = std::max(loudest, std::abs(int(x)));
    }
    // Counts both channels: 500 steps x 441 frames x 2 = 441000 values, so the limit on clipped
    // ones below works out at 44.
    samples += out.size();
  }
  const double rms = std::sqrt(energy / double(samples)) / 32768.0;
  EXPECT_GT(rms, 0.05) << "the battle is heard";
  EXPECT_LT(rms, 0.5);
  EXPECT_LE(clipped, samples / 10000) << "of " << samples;
  EXPECT_LT(loudest, 32767);
  // Quiet again: the gain comes back, so the tests after this one hear their sounds whole.
  for (pf::SoundBuffer* v : voices) v->Stop();
  // Three seconds of mixing at 22050 frames a second. The gain belongs to the mixer, not to this
  // fixture's device, so it would otherwise carry over.
  pf::aud_Mix(nullptr, 3 * 22050);
}

TEST_F(MixerTest, RefusesFormatsAndSizesItCannotPlay) {
  struct Case {
    const char* what;
    uint16_t tag, channels, bits, align;
    uint32_t bytes;
    int32_t code;
  };
  // The first four cases break the format, the last three the size. For block alignment, two
  // 16-bit channels need 4 bytes a frame, not 2; for half a frame, 6 bytes at 4 a frame make one
  // and a half.
  const Case cases[] = {
      {"not PCM", 2, 1, 16, 2, 100, pf::kDsErrBadFormat},
      {"three channels", 1, 3, 16, 6, 600, pf::kDsErrBadFormat},
      {"12 bits", 1, 1, 12, 2, 100, pf::kDsErrBadFormat},
      {"block alignment", 1, 2, 16, 2, 100, pf::kDsErrBadFormat},
      {"empty", 1, 1, 16, 2, 0, pf::kDsErrInvalidParam},
      {"half a frame", 1, 2, 16, 4, 6, pf::kDsErrInvalidParam},
      {"too large", 1, 1, 16, 2, 64u << 20, pf::kDsErrInvalidParam},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pf::WaveFormat f = Mono16();
    f.formatTag = c.tag;
    f.channels = c.channels;
    f.bitsPerSample = c.bits;
    f.blockAlign = c.align;
    pf::SoundBufferDesc d;
    d.bufferBytes = c.bytes;
    d.format = &f;
    // Starts as a non-null dummy, so the check below proves that a refused creation clears the
    // caller's pointer.
    pf::SoundBuffer* b = reinterpret_cast<pf::SoundBuffer*>(1);
    EXPECT_EQ(device_->CreateSoundBuffer(&d, &b, nullptr), c.code);
    EXPECT_EQ(b, nullptr);
  }
  // A primary buffer is described without size or format; its format is set afterwards. Only the
  // sample rate and the byte rate derived from it differ between the refused and the accepted
  // call: 44100 x 4 = 176400 against 22050 x 4 = 88200.
  pf::SoundBufferDesc primaryDesc;
  primaryDesc.flags = pf::kDsbCapsPrimaryBuffer;
  pf::SoundBuffer* primary = nullptr;
  ASSERT_EQ(device_->CreateSoundBuffer(&primaryDesc, &primary, nullptr), pf::kDsOk);
  pf::WaveFormat f;
  f.channels = 2;
  f.samplesPerSec = 44100;
  f.bitsPerSample = 16;
  f.blockAlign = 4;
  f.avgBytesPerSec = 176400;
  EXPECT_EQ(primary->SetFormat(&f), pf::kDsErrBadFormat);
  f.samplesPerSec = 22050;
  f.avgBytesPerSec = 88200;
  EXPECT_EQ(primary->SetFormat(&f), pf::kDsOk);
  primary->Release();
}

TEST_F(MixerTest, StreamsPlayWhatArrivesUnlessPaused) {
  pf::AudioStream* s = pf::aud_OpenStream();
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> frames(200, 0);
  for (size_t i = 0; i < frames.size(); i += 2) {
    frames[i] = 500;
    frames[i + 1] = -500;
  }
  ASSERT_TRUE(pf::aud_StreamWrite(s, frames.data(), 100));
  // A paused stream must neither play nor lose frames, so all 100 are still queued after 50 have
  // been mixed.
  pf::aud_StreamPause(s, true);
  pf::aud_Mix(nullptr, 50);
  EXPECT_EQ(pf::aud_StreamQueued(s), 100u);
  pf::aud_StreamPause(s, false);
  // MixFirst adds the ramp back, so exactly 50 frames are consumed and 50 stay queued. The
  // subtraction is unsigned and relies on a ramp shorter than 50 frames.
  auto [l, r] = MixFirst(50 - pf::kRampFrames);  // 50 frames in all, the first ones ramped in
  EXPECT_EQ(l, 500);
  EXPECT_EQ(r, -500);
  EXPECT_EQ(pf::aud_StreamQueued(s), 50u);
  pf::aud_CloseStream(s);
}

TEST(MixerDevice, TheAudioDeviceMixesOnItsOwnUnderTheDummyDriver) {
  // Must come before the device is created, so that the device opens for real and mixes by itself.
  pf::aud_SetManualMix(false);
  pf::aud_Register();
  pf::Module* module = pf::ldr_Open(pf::kAudioModuleName);
  ASSERT_NE(module, nullptr);
  auto create = reinterpret_cast<pf::SoundCreateFn>(pf::ldr_EntryByOrdinal(module, 1));
  pf::SoundDevice* device = nullptr;
  ASSERT_EQ(create(nullptr, &device, nullptr), pf::kDsOk);
  EXPECT_TRUE(pf::aud_Stats().deviceOpen);
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, pf::kDsSclPriority), pf::kDsOk);
  const pf::WaveFormat f = Mono16();
  pf::SoundBufferDesc d;
  d.flags = pf::kDsbCapsCtrlPan;
  d.bufferBytes = 2 * 2205;
  d.format = &f;
  pf::SoundBuffer* b = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&d, &b, nullptr), pf::kDsOk);
  void* p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(b->Lock(0, d.bufferBytes, &p, &n, nullptr, nullptr, 0), pf::kDsOk);
  for (uint32_t i = 0; i < n / 2; ++i) static_cast<int16_t*>(p)[i] = 4000;
  b->Unlock(p, n, nullptr, 0);
  ASSERT_EQ(b->SetPan(pf::kDsPanRight), pf::kDsOk);
  // Capture starts before Play, so the first frames of the sound cannot be missed.
  pf::aud_StartCapture(22050);
  b->Play(0, 0, 0);
  // The device's own thread plays the 100 ms sound out.
  for (int i = 0; i < 200; ++i) {
    // Polls every 5 ms for at most 200 rounds, about a second, so a device that never plays fails
    // the counts below instead of hanging the test.
    uint32_t status = 0;
    b->GetStatus(&status);
    if (!(status & pf::kDsbStatusPlaying)) break;
    pf::clk_Sleep(5);
  }
  const std::vector<int16_t> heard = pf::aud_TakeCapture();
  pf::aud_StopCapture();
  int right = 0, left = 0;
  for (size_t i = 0; i + 1 < heard.size(); i += 2) {
    // The left count takes any sound at all, the right count only samples at exactly full level,
    // which leaves out the ramped frames and the silence around the sound.
    left += heard[i] != 0;
    right += heard[i + 1] == 4000;
  }
  EXPECT_EQ(left, 0);
  // All of it at its level but the start ramp and the end ramp (whose first frame is still whole).
  EXPECT_EQ(right, int(2205 - pf::kRampFrames - (pf::kRampFrames - 1)));
  // Compared with a count taken just before the release, so the check does not depend on how many
  // other devices are alive.
  const int devices = pf::aud_Stats().liveDevices;
  b->Release();
  device->Release();
  EXPECT_EQ(pf::aud_Stats().liveDevices, devices - 1);
  pf::ldr_Close(module);
  // Restores the process-wide setting that the other tests expect.
  pf::aud_SetManualMix(true);
}

TEST(MixerDevice, WhatIsMixedCanBeWrittenToAWaveFile) {
  pf::aud_SetManualMix(true);
  const std::string path = (std::filesystem::temp_directory_path() / "qv5-mixed.wav").string();
  // Removes a file left by an earlier run, which could otherwise pass for this test's result.
  std::filesystem::remove(path);
  setenv("QV5_AUDIO_CAPTURE", path.c_str(), 1);
  pf::AudioStream* s = pf::aud_OpenStream();
  ASSERT_NE(s, nullptr);
  // Silence through the stream's start ramp, then four frames that reach the file as they are.
  const std::vector<int16_t> quiet(2 * pf::kRampFrames, 0);
  const int16_t frames[8] = {100, -100, 200, -200, 300, -300, 400, -400};
  pf::aud_StreamWrite(s, quiet.data(), pf::kRampFrames);
  pf::aud_StreamWrite(s, frames, 4);
  pf::aud_Mix(nullptr, pf::kRampFrames + 4);
  pf::aud_CloseStream(s);  // closing writes the file
  unsetenv("QV5_AUDIO_CAPTURE");
  pf::aud_StopCapture();
  std::ifstream in(path, std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The header takes 44 bytes, with the data tag at offset 36, and each stereo 16-bit frame takes
  // 4. The exact size also shows that capture began with the first mixed frame.
  ASSERT_EQ(wav.size(), 44u + 4u * (pf::kRampFrames + 4));
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(36, 4), "data");
  int16_t samples[8];
  // Skips the header and the silent ramp frames, then copies 4 frames x 4 bytes = 16 bytes.
  // Copying avoids reading 16-bit values through a character pointer.
  std::memcpy(samples, wav.data() + 44 + 4 * pf::kRampFrames, 16);
  EXPECT_EQ(samples[0], 100);
  EXPECT_EQ(samples[7], -400);
  std::filesystem::remove(path);
}

}  // namespace
