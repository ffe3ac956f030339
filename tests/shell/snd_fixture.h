// Test helpers: small sound banks of constant samples, written to a folder of their own.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/registry/registry.h"
#include "res_fixture.h"
#include "shell/reg.h"
#include "shell/snd.h"

namespace sndtest {

// The first mixed frame after the ramp that starts every voice (left, right).
inline void MixAfterRamp(int16_t frame[2]) {
  pf::aud_Mix(nullptr, pf::kRampFrames);
  pf::aud_Mix(frame, 1);
}

// A mono 16-bit sound of frames samples, all of value.
inline BankSound Constant(int16_t value, size_t frames) {
  BankSound s;
  s.samples.resize(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    s.samples[2 * i] = uint8_t(value);
    s.samples[2 * i + 1] = uint8_t(uint16_t(value) >> 8);
  }
  return s;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// Four small banks in a folder of their own: entry n of the effects bank holds 1000 x (n + 1).
inline std::filesystem::path WriteBanks(const std::string& name, int effectCount = 8) {
  const std::filesystem::path dir = testres::TempPath(name);
  std::filesystem::create_directories(dir);
  std::vector<BankSound> effects, voices, music;
  for (int i = 0; i < effectCount; ++i) effects.push_back(Constant(int16_t(1000 * (i % 30 + 1)), 2205));
  for (int i = 0; i < 110; ++i) voices.push_back(Constant(int16_t(500 + i), 1000));
  for (int i = 0; i < 2; ++i) music.push_back(Constant(int16_t(300 * (i + 1)), 4410));
  WriteBytes(dir / "Sound.sfx", snd_BuildBank(effects));
  WriteBytes(dir / "Music.sfx", snd_BuildBank(music));
  for (const char* v : {"ERusVox.sfx", "GGerVox.sfx", "EGerVox.sfx"}) WriteBytes(dir / v, snd_BuildBank(voices));
  return dir;
}

inline int FilledSlots() {
  int n = 0;
  for (int s = 0; s < kSoundSlotCount; ++s) n += snd_Slot(s).soundId != kSoundEmptyId;
  return n;
}

// An empty registry key of the tests' own, opened, so that preference changes are written.
struct RegistryKey {
  std::string store = testres::TempPath("sndregistry.txt");
  RegistryKey() {
    std::filesystem::remove(store);
    setenv("QV5_REGISTRY", store.c_str(), 1);
    pf::regkey_CreateStore(store, kRegistryKeyPath);
    reg_Open();
  }
  ~RegistryKey() {
    reg_Close();
    std::filesystem::remove(store);
  }
};

// What every sound test suite shares: the installed texts, a registry key of its own, a folder of
// small banks, and mixing only when a test asks for it.
struct SuiteState {
  testres::InstalledLibrary library;
  RegistryKey registry;
  std::string folder;
  explicit SuiteState(const std::string& name) : folder(WriteBanks(name).string()) { pf::aud_SetManualMix(true); }
  ~SuiteState() { std::filesystem::remove_all(folder); }
};

}  // namespace sndtest
