// The sound layer: the audio module loaded by name, the primary buffer, 36 buffer slots and the
// four mapped sound banks. Runs on the sound thread, except the early start and the last close.
#include "gen/ids.h"
#include "shell/snd.h"
#include "base/bytes.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/loader/loader.h"
#include "shell/snd_deps.h"

namespace {

// All sound state lives in this one record, shared by every function below. Starting loads the
// audio module, creates the device, sets up the primary buffer and opens the menu banks. A play
// request looks up its entry in a mapped bank, picks a slot, copies the samples into a new buffer
// or duplicates a playing one, then starts it. Buffers hold their own copy of the samples, but a
// lost buffer is refilled from its bank. Slot buffers are released before the device, and the
// device before the module is closed. No locking is done here.
struct Layer {
  pf::Module* library = nullptr;
  pf::SoundCreateFn create = nullptr;
  pf::SoundDevice* device = nullptr;
  pf::SoundBuffer* primary = nullptr;
  bool disabled = false;      // the device could not be made: no sound for this run
  bool createdEarly = false;  // the preference loader made the device
  bool banksClosed = false;
  uint32_t requestTime = 0;
  SoundSlot slots[kSoundSlotCount];
  SoundBank* banks[kSoundBankCount] = {};
};
Layer g;

// Handed out by snd_Slot for a number outside the table, so callers always get a valid reference.
const SoundSlot kEmptySlot{};

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// A null buffer or a failed status query counts as not playing, so such a slot can be picked for
// reuse.
bool Playing(pf::SoundBuffer* buffer) {
  uint32_t status = 0;
  return buffer && buffer->GetStatus(&status) == pf::kDsOk && (status & pf::kDsbStatusPlaying);
}

// Stops before releasing, then resets the whole record, which brings soundId back to
// kSoundEmptyId. That id, not the null buffer, is what the search in snd_PlaySound takes for an
// empty slot.
void ReleaseSlotBuffer(SoundSlot& slot) {
  if (slot.buffer) {
    slot.buffer->Stop();
    slot.buffer->Release();
  }
  slot = SoundSlot{};
}

// The primary buffer belongs to the device, so it goes first. Nulling both pointers lets snd_Start
// or snd_Restart create them again, and makes a second call harmless.
void ReleasePrimaryAndDevice() {
  if (g.primary) {
    g.primary->Stop();
    g.primary->Release();
    g.primary = nullptr;
  }
  if (g.device) {
    g.device->Release();
    g.device = nullptr;
  }
}

bool ValidBank(int32_t bank) { return bank >= 0 && bank < kSoundBankCount; }

// Copies the entry's samples into the slot's buffer.
bool FillBuffer(pf::SoundBuffer* buffer, const SoundBank* bank, int32_t id) {
  // Also the range check for id: the table read below relies on it.
  const uint8_t* data = snd_EntryData(bank, id);
  if (!data) return false;
  const BankEntry e = snd_ReadBankEntry(bank->entryTable + kBankEntryBytes * size_t(id));
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The buffer is circular, so Lock may hand back two pieces. The second continues where the first
  // ends: with 1000 bytes split 600 and 400, the second copy starts at data + 600.
  if (buffer->Lock(0, e.sampleBytes, &p1, &n1, &p2, &n2, 0) != pf::kDsOk) return false;
  std::memcpy(p1, data, n1);
  if (p2 && n2) std::memcpy(p2, data + n1, n2);
  buffer->Unlock(p1, n1, p2, n2);
  return true;
}

// Only records the values; snd_StartSlot applies volume and pan. Null params clear hasParams, and
// the start then leaves the buffer's volume and pan alone.
void StoreParams(SoundSlot& slot, const SoundParams* params) {
  if (params) {
    slot.pan = params->pan;
    slot.volume = params->volume;
    slot.frequency = params->frequency;
    slot.hasParams = 1;
  } else {
    slot.hasParams = 0;
  }
}

// Does nothing when the bank is already open, so switching between menu and battle does not map
// the effects again. The number must be 0..3; it is not checked here.
void OpenInto(int32_t number) {
  if (g.banks[number]) return;
  g.banks[number] = snd_OpenBank(number, snd_BankFileName(number));
  g.banksClosed = false;
}

// Works on a bank that is not open too, since snd_CloseBank accepts null.
void CloseOne(int32_t number) {
  snd_CloseBank(g.banks[number]);
  g.banks[number] = nullptr;
}

// The bank is opened afresh; the one open before is closed only once the new one has opened.
void ReopenInto(int32_t number) {
  SoundBank* fresh = snd_OpenBank(number, snd_BankFileName(number));
  if (!fresh) return;
  CloseOne(number);
  g.banks[number] = fresh;
  g.banksClosed = false;
}

}  // namespace

// ---- Bank codec ----

BankEntry snd_ReadBankEntry(const uint8_t* p) {
  // Reads each field at its fixed offset, low byte first, so the result does not depend on the
  // machine's byte order. The caller must make sure that 28 bytes are readable.
  BankEntry e;
  e.sampleBytes = le::U32(p + 0);
  e.sampleOffset = le::U32(p + 4);
  e.formatTag = le::U16(p + 8);
  e.channels = le::U16(p + 10);
  e.samplesPerSec = le::U32(p + 12);
  e.avgBytesPerSec = le::U32(p + 16);
  e.blockAlign = le::U16(p + 20);
  e.bitsPerSample = le::U16(p + 22);
  e.extraSize = le::U16(p + 24);
  e.unused = le::U16(p + 26);
  return e;
}

void snd_WriteBankEntry(uint8_t* p, const BankEntry& e) {
  le::PutU32(p + 0, e.sampleBytes);
  le::PutU32(p + 4, e.sampleOffset);
  Put16(p + 8, e.formatTag);
  Put16(p + 10, e.channels);
  le::PutU32(p + 12, e.samplesPerSec);
  le::PutU32(p + 16, e.avgBytesPerSec);
  Put16(p + 20, e.blockAlign);
  Put16(p + 22, e.bitsPerSample);
  Put16(p + 24, e.extraSize);
  Put16(p + 26, e.unused);
}

bool snd_EntryValid(const BankEntry& e, uint32_t count, size_t fileBytes) {
  // 64-bit sums keep a huge count or offset from wrapping round and passing the checks. With 2
  // entries the table ends at 16 + 2 * 28 = 72, so samples may start at 72 at the earliest.
  const uint64_t tableEnd = kBankHeaderBytes + uint64_t(kBankEntryBytes) * count;
  if (e.sampleOffset < tableEnd) return false;
  if (uint64_t(e.sampleOffset) + e.sampleBytes > fileBytes) return false;
  if (e.formatTag != pf::kWaveFormatPcm || (e.channels != 1 && e.channels != 2)) return false;
  if (e.bitsPerSample != 8 && e.bitsPerSample != 16) return false;
  // One frame across all channels: 16-bit stereo gives 2 * 16 / 8 = 4 bytes. The checks above keep
  // this from being 0, which the remainder below depends on.
  if (e.blockAlign != e.channels * e.bitsPerSample / 8) return false;
  if (e.samplesPerSec < 100 || e.samplesPerSec > 100000) return false;
  // At least one whole frame and no partial one: with 4-byte frames, 4 and 400 bytes pass, 0 and
  // 402 do not.
  return e.sampleBytes >= e.blockAlign && e.sampleBytes % e.blockAlign == 0;
}

pf::WaveFormat snd_EntryFormat(const BankEntry& e) {
  pf::WaveFormat f;
  f.formatTag = e.formatTag;
  f.channels = e.channels;
  f.samplesPerSec = e.samplesPerSec;
  f.avgBytesPerSec = e.avgBytesPerSec;
  f.blockAlign = e.blockAlign;
  f.bitsPerSample = e.bitsPerSample;
  f.extraSize = e.extraSize;
  return f;
}

// Lays out header, table, then samples back to back. Sounds of 100 and 50 bytes give a table end
// of 72, offsets 72 and 172, and a file of 222 bytes. An empty list gives a 16-byte file with
// count 0. The formats are written as given, without a check by snd_EntryValid.
std::vector<uint8_t> snd_BuildBank(const std::vector<BankSound>& sounds) {
  const size_t tableEnd = kBankHeaderBytes + kBankEntryBytes * sounds.size();
  size_t total = tableEnd;
  for (const auto& s : sounds) total += s.samples.size();
  // Zero filling also covers the 12 header bytes that are not written.
  std::vector<uint8_t> out(total, 0);
  le::PutU32(out.data(), static_cast<uint32_t>(sounds.size()));
  size_t at = tableEnd;
  for (size_t i = 0; i < sounds.size(); ++i) {
    const BankSound& s = sounds[i];
    // The format tag keeps its PCM default and the extra size stays 0.
    BankEntry e;
    e.sampleBytes = static_cast<uint32_t>(s.samples.size());
    e.sampleOffset = static_cast<uint32_t>(at);
    e.channels = s.channels;
    e.samplesPerSec = s.samplesPerSec;
    e.bitsPerSample = s.bitsPerSample;
    e.blockAlign = static_cast<uint16_t>(s.channels * s.bitsPerSample / 8);
    e.avgBytesPerSec = s.samplesPerSec * e.blockAlign;
    snd_WriteBankEntry(out.data() + kBankHeaderBytes + kBankEntryBytes * i, e);
    std::copy(s.samples.begin(), s.samples.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    at += s.samples.size();
  }
  return out;
}

// ---- Start, restart, release ----

bool snd_Start(bool early) {
  // Set once device creation has failed; no later start or restart tries again in this run.
  if (g.disabled) return false;
  if (early) g.createdEarly = true;
  // The early start comes here to make the device only. The sound thread's start skips this block
  // when that device exists and goes straight on to the primary buffer.
  if (early || !g.device) {
    for (int s = 0; s < kSoundSlotCount; ++s) g.slots[s] = SoundSlot{};
    if (!g.library) {
      pf::aud_Register();
      g.library = pf::ldr_Open(sndx_AudioModuleName());
      if (!g.library) {
        sndx_Fatal(kTextSoundLibraryFailed);
        return false;
      }
    }
    // The create function is looked up by ordinal 1, not by name. It is kept in g because
    // snd_Restart calls it again without reloading the module.
    g.create = reinterpret_cast<pf::SoundCreateFn>(pf::ldr_EntryByOrdinal(g.library, 1));
    if (!g.create) {
      pf::ldr_Close(g.library);
      g.library = nullptr;
      sndx_Fatal(kTextSoundLibraryFailed);
      return false;
    }
    if (!g.device && g.create(nullptr, &g.device, nullptr) != pf::kDsOk) {
      g.device = nullptr;
      sndx_SoundAlert(early);
      g.disabled = true;
      return false;
    }
    if (early) return false;  // the sound thread's own start finishes the set-up
  }
  // A failure here releases the device but does not set disabled, so a later start may try again,
  // with the module still loaded.
  if (snd_SetupPrimary()) {
    snd_UseMenuBanks();
    return true;
  }
  sndx_SoundAlert(early);
  ReleasePrimaryAndDevice();
  return false;
}

// On failure this leaves the device, and perhaps the primary buffer, in place; snd_Start and
// snd_Restart release them.
bool snd_SetupPrimary() {
  if (!g.device) return false;
  // Must come before SetFormat, which DirectSound refuses below the priority level.
  if (g.device->SetCooperativeLevel(sndx_MainWindow(), pf::kDsSclPriority) != pf::kDsOk) return false;
  if (!g.primary) {
    pf::SoundBufferDesc desc;
    desc.flags = pf::kDsbCapsPrimaryBuffer;
    if (g.device->CreateSoundBuffer(&desc, &g.primary, nullptr) != pf::kDsOk) {
      g.primary = nullptr;
      return false;
    }
  }
  // 16-bit stereo: 2 channels * 2 bytes = 4 per frame, and 22050 * 4 = 88200 bytes a second.
  pf::WaveFormat f;
  f.formatTag = pf::kWaveFormatPcm;
  f.channels = 2;
  f.samplesPerSec = 22050;
  f.bitsPerSample = 16;
  f.blockAlign = 4;
  f.avgBytesPerSec = 88200;
  if (g.primary->SetFormat(&f) != pf::kDsOk) return false;
  // A primary buffer can only be played looping. Keeping it running means the mixer does not stop
  // and start between sounds.
  return g.primary->Play(0, 0, pf::kDsbPlayLooping) == pf::kDsOk;
}

// Brings the device back after snd_ReleaseAll and returns true at once if it still exists. It
// needs the create function from an earlier snd_Start. Slots stay empty and are filled again by
// later play requests from the banks, which snd_ReleaseAll leaves open.
bool snd_Restart() {
  if (g.disabled) return false;
  if (g.device) return true;
  if (!g.create || g.create(nullptr, &g.device, nullptr) != pf::kDsOk || !snd_SetupPrimary()) {
    ReleasePrimaryAndDevice();
    sndx_Warning(kTextSoundRestartFailed);
    return false;
  }
  return true;
}

// Frees every slot buffer before the device that made them. Module and banks stay, so snd_Restart
// is enough to play again.
bool snd_ReleaseAll() {
  for (auto& slot : g.slots) ReleaseSlotBuffer(slot);
  ReleasePrimaryAndDevice();
  return true;
}

void snd_Shutdown() {
  snd_ReleaseAll();
  if (g.library) {
    pf::ldr_Close(g.library);
    g.library = nullptr;
    // The function lies inside the module just closed, so the pointer must not outlive it.
    g.create = nullptr;
  }
  snd_CloseBanks();
}

// ---- Playing ----

void snd_PlaySound(int32_t bankNumber, int32_t id, const SoundParams* params, bool loop) {
  if (!g.device || !ValidBank(bankNumber)) return;
  SoundBank* bank = g.banks[bankNumber];
  if (!bank) return;
  // In a bank of 10 entries, id 10 becomes 9 while 11 is refused below. In an empty bank id 0
  // becomes -1, which the next check refuses.
  if (id == bank->entryCount) id = bank->entryCount - 1;  // the count itself means the last entry
  if (id < 0 || id >= bank->entryCount) return;           // not in the bank: plays nothing
  g.requestTime = sndx_Milliseconds();

  // One pass notes an empty slot, a playing copy and an idle copy of this sound; the highest
  // number wins in each case. kSoundNoSlot (37) lies outside 0..35 and so cannot be mistaken for a
  // slot.
  int lastEmpty = kSoundNoSlot, lastPlaying = kSoundNoSlot, lastIdle = kSoundNoSlot;
  for (int s = 0; s < kSoundSlotCount; ++s) {
    const SoundSlot& slot = g.slots[s];
    if (slot.soundId == kSoundEmptyId) {
      lastEmpty = s;
    } else if (slot.bank == bankNumber && slot.soundId == id) {
      if (Playing(slot.buffer))
        lastPlaying = s;
      else
        lastIdle = s;
    }
  }
  // Music and looping sounds are not started twice.
  if (lastPlaying != kSoundNoSlot && (bankNumber != kBankEffects || loop)) return;
  // The samples are already in this buffer, so it is only started again, without loading or
  // duplicating.
  if (lastIdle != kSoundNoSlot) {
    StoreParams(g.slots[lastIdle], params);
    g.slots[lastIdle].loop = loop ? 1 : 0;
    snd_StartSlot(lastIdle);
    return;
  }
  int slot = lastEmpty;
  if (slot == kSoundNoSlot) {
    // No empty slot is left, so the first one that is not playing gives up its sound.
    for (int s = 0; s < kSoundSlotCount && slot == kSoundNoSlot; ++s)
      if (!Playing(g.slots[s].buffer)) slot = s;
    if (slot == kSoundNoSlot) return;  // all 36 play: the sound is dropped
  }
  // Must happen before the slot is filled: both fill functions overwrite the record without
  // releasing an old buffer.
  if (g.slots[slot].soundId != kSoundEmptyId) ReleaseSlotBuffer(g.slots[slot]);
  // A sound still playing is duplicated so both copies are heard together; otherwise its samples
  // are loaded from the bank.
  const bool filled = lastPlaying != kSoundNoSlot ? snd_DuplicateIntoSlot(id, lastPlaying, slot, params, loop)
                                                  : snd_LoadIntoSlot(bank, id, slot, params, loop);
  if (filled) snd_StartSlot(slot);
}

// The slot must already be empty. Its record is written only after the buffer has been created and
// filled, so a failure leaves it as it was.
bool snd_LoadIntoSlot(SoundBank* bank, int32_t id, int slot, const SoundParams* params, bool loop) {
  if (!g.device || !bank || slot < 0 || slot >= kSoundSlotCount) return false;
  if (id == bank->entryCount) id = bank->entryCount - 1;
  if (!snd_EntryData(bank, id)) return false;
  const BankEntry e = snd_ReadBankEntry(bank->entryTable + kBankEntryBytes * size_t(id));
  const pf::WaveFormat format = snd_EntryFormat(e);
  pf::SoundBufferDesc desc;
  // Volume and pan control must be asked for at creation; otherwise SetVolume and SetPan in
  // snd_StartSlot would fail.
  desc.flags = pf::kDsbCapsStatic | pf::kDsbCapsLocSoftware | pf::kDsbCapsCtrlFrequency | pf::kDsbCapsCtrlPan |
               pf::kDsbCapsCtrlVolume;
  desc.bufferBytes = e.sampleBytes;
  // Points at the local format above, which must stay alive until CreateSoundBuffer returns.
  desc.format = &format;
  pf::SoundBuffer* buffer = nullptr;
  if (g.device->CreateSoundBuffer(&desc, &buffer, nullptr) != pf::kDsOk || !buffer) return false;
  if (!FillBuffer(buffer, bank, id)) {
    buffer->Release();
    return false;
  }
  SoundSlot& s = g.slots[slot];
  s = SoundSlot{};
  s.buffer = buffer;
  s.soundId = id;
  s.bank = bank->number;
  s.loop = loop ? 1 : 0;
  StoreParams(s, params);
  return true;
}

// The duplicate uses the same sample memory as its source but has its own play position, so the
// bank is not read. The target slot must already be empty. The bank number comes from the source,
// which must hold the same id.
bool snd_DuplicateIntoSlot(int32_t id, int sourceSlot, int slot, const SoundParams* params, bool loop) {
  if (!g.device || sourceSlot < 0 || sourceSlot >= kSoundSlotCount || slot < 0 || slot >= kSoundSlotCount) return false;
  SoundSlot& src = g.slots[sourceSlot];
  if (!src.buffer) return false;
  pf::SoundBuffer* buffer = nullptr;
  if (g.device->DuplicateSoundBuffer(src.buffer, &buffer) != pf::kDsOk || !buffer) return false;
  SoundSlot& s = g.slots[slot];
  s = SoundSlot{};
  s.buffer = buffer;
  s.soundId = id;
  s.bank = src.bank;
  s.loop = loop ? 1 : 0;
  s.shared = 1;
  src.shared = 1;
  StoreParams(s, params);
  return true;
}

bool snd_StartSlot(int slot) {
  if (slot < 0 || slot >= kSoundSlotCount) return false;
  SoundSlot& s = g.slots[slot];
  if (!s.buffer) return false;
  // The time is that of the last accepted snd_PlaySound request, not read afresh here.
  s.startTime = g.requestTime;
  if (s.hasParams) {
    int32_t code = s.buffer->SetVolume(s.volume);
    if (code == pf::kDsOk) code = s.buffer->SetPan(s.pan);
    if (code != pf::kDsOk) {
      snd_HandleError(code);
      return false;
    }
  }
  // Play goes on from the current position, so a reused or stopped buffer has to be rewound first.
  s.buffer->SetCurrentPosition(0);
  int32_t code = s.buffer->Play(0, 0, s.loop ? pf::kDsbPlayLooping : 0);
  // Restore gives the memory back but not its contents, so the samples are copied in again before
  // each retry. Play is thus called at most 4 times: once above and 3 times here.
  for (int restores = 0; code == pf::kDsErrBufferLost && restores < 3; ++restores) {
    s.buffer->Restore();
    SoundBank* bank = ValidBank(s.bank) ? g.banks[s.bank] : nullptr;
    if (bank) FillBuffer(s.buffer, bank, s.soundId);
    code = s.buffer->Play(0, 0, s.loop ? pf::kDsbPlayLooping : 0);
  }
  if (code == pf::kDsErrBufferLost) return false;  // gave up after 3 restores
  if (code != pf::kDsOk) {
    snd_HandleError(code);
    return false;
  }
  return true;
}

// Stops only the lowest-numbered slot holding this sound. The slot stays loaded, so the next
// snd_PlaySound finds it idle and restarts it without loading.
void snd_Stop(int32_t bank, int32_t id) {
  for (auto& s : g.slots)
    if (s.soundId == id && s.bank == bank && s.buffer) {
      s.buffer->Stop();
      return;
    }
}

// Like snd_Stop, but gives up the buffer and empties the slot, so playing the sound again needs a
// fresh load or duplicate.
void snd_StopAndFree(int32_t bank, int32_t id) {
  for (auto& s : g.slots)
    if (s.soundId == id && s.bank == bank) {
      ReleaseSlotBuffer(s);
      return;
    }
}

// Slots keep their buffers and can be restarted; snd_ResetSlots is the one that empties them.
void snd_StopAll() {
  for (auto& s : g.slots)
    if (s.buffer) s.buffer->Stop();
}

void snd_ResetSlots() {
  for (auto& s : g.slots) ReleaseSlotBuffer(s);
}

void snd_ClearSlot(int slot) {
  if (slot >= 0 && slot < kSoundSlotCount) g.slots[slot] = SoundSlot{};
}

// ---- Banks ----

SoundBank* snd_OpenBank(int32_t number, const char* fileName) {
  // The bank owns the mapping; view and entryTable point into it and are valid until
  // snd_CloseBank.
  auto* bank = new SoundBank;
  bank->number = number;
  std::snprintf(bank->path, sizeof bank->path, "%s\\%s", sndx_LocalFxFolder(), fileName);
  int32_t failText = 0;
  bank->file = sndx_MapFile(bank->path, &bank->view, &bank->viewBytes, &failText);
  if (!bank->file) {
    sndx_FatalAbout(failText, bank->path);
    delete bank;
    return nullptr;
  }
  // The table and every entry must lie inside the file; a damaged bank is refused whole.
  bool ok = bank->viewBytes >= kBankHeaderBytes;
  uint32_t count = ok ? le::U32(bank->view) : 0;
  // Dividing instead of multiplying avoids overflow. A file of 100 bytes has room for (100 - 16) /
  // 28 = 3 entries, so a count of 4 is refused. The subtraction cannot wrap because ok already
  // guarantees 16 bytes.
  if (ok && count > (bank->viewBytes - kBankHeaderBytes) / kBankEntryBytes) ok = false;
  // Checking every entry once here lets snd_EntryData and FillBuffer use offsets and sizes without
  // checking them again. A count of 0 passes and gives an empty bank.
  for (uint32_t i = 0; ok && i < count; ++i)
    ok = snd_EntryValid(snd_ReadBankEntry(bank->view + kBankHeaderBytes + kBankEntryBytes * i), count, bank->viewBytes);
  if (!ok) {
    sndx_UnmapFile(bank->file);
    sndx_FatalAbout(kTextSoundBankDamaged, bank->path);
    delete bank;
    return nullptr;
  }
  bank->entryCount = static_cast<int32_t>(count);
  bank->entryTable = bank->view + kBankHeaderBytes;
  return bank;
}

void snd_CloseBank(SoundBank* bank) {
  if (!bank) return;
  sndx_UnmapFile(bank->file);
  delete bank;
}

const uint8_t* snd_EntryData(const SoundBank* bank, int32_t index) {
  if (!bank || index < 0 || index >= bank->entryCount) return nullptr;
  const BankEntry e = snd_ReadBankEntry(bank->entryTable + kBankEntryBytes * size_t(index));
  // Points into the mapping, so it must not be kept after the bank is closed.
  return bank->view + e.sampleOffset;
}

const char* snd_BankFileName(int32_t number) {
  switch (number) {
    case kBankEffects:
      return "Sound.sfx";
    case kBankVoices1:
      return "ERusVox.sfx";
    case kBankVoices2:
      // The preference is read at each call, so a change takes effect the next time the bank is
      // opened.
      return sndx_PrefFlag(kPrefGerVox) ? "GGerVox.sfx" : "EGerVox.sfx";
    case kBankMusic:
      return "Music.sfx";
    default:
      return "";
  }
}

// The voice banks are closed before the others are opened. Slots are not touched: sounds already
// loaded play on from their own buffers.
void snd_UseMenuBanks() {
  CloseOne(kBankVoices1);
  CloseOne(kBankVoices2);
  OpenInto(kBankEffects);
  OpenInto(kBankMusic);
}

// The effects bank is kept if open, while both voice banks are always opened afresh, so the second
// one follows the current voice preference.
void snd_UseBattleBanks() {
  CloseOne(kBankMusic);
  OpenInto(kBankEffects);
  snd_OpenRussianVoices();
  snd_OpenGermanVoices();
}

void snd_OpenRussianVoices() { ReopenInto(kBankVoices1); }

void snd_OpenGermanVoices() { ReopenInto(kBankVoices2); }

void snd_CloseBanks() {
  // Makes repeated calls harmless; OpenInto and ReopenInto clear the flag again.
  if (g.banksClosed) return;
  g.banksClosed = true;
  for (int32_t b = 0; b < kSoundBankCount; ++b) CloseOne(b);
}

// ---- Errors ----

const char* snd_ErrorText(int32_t code) {
  // Failure codes are negative as int32_t, so the cast is needed to match the unsigned constants.
  // The 0x8878 group holds DirectSound's own codes, with the number in the low half: 0x96 is 150,
  // a lost buffer.
  switch (static_cast<uint32_t>(code)) {
    case 0:
      return "No Sound Error";
    case 0x80004001u:
      return "The function called is not supported at this time.";
    case 0x80004005u:
      return "An undetermined error occured inside the DSound subsystem.";
    case 0x80040110u:
      return "This object does not support aggregation.";
    case 0x8007000Eu:
      return "The DSound subsystem couldn't allocate sufficient memory.";
    case 0x80070057u:
      return "An invalid parameter was passed to the returning function.";
    case 0x8878000Au:
      return "The call failed because resources were already being used by another caller.";
    case 0x8878001Eu:
      return "The control (vol,pan,etc.) requested by the caller is not available.";
    case 0x88780032u:
      return "This call is not valid for the current state of this object.";
    case 0x88780046u:
      return "The caller does not have the priority level required for the function to succeed.";
    case 0x88780064u:
      return "The specified WAVE format is not supported.";
    case 0x88780078u:
      return "No sound driver is available for use.";
    case 0x88780082u:
      return "This object is already initialized.";
    case 0x88780096u:
      return "The buffer memory has been lost, and must be Restored.";
    case 0x887800A0u:
      return "Another app has a higher priority level, preventing this call from.";
    case 0x887800AAu:
      return "Direct Sound has not been initialized.";
    default:
      return "Unknown Sound Error.";
  }
}

// Every code passed here goes to the fatal report, so snd_StartSlot keeps lost buffers away from
// it and just returns false for them.
void snd_HandleError(int32_t code) { sndx_FatalText(snd_ErrorText(code)); }

// ---- State ----

bool snd_DeviceExists() { return g.device != nullptr; }
bool snd_DisabledForRun() { return g.disabled; }
// The reference is to the live slot, so its contents change with later plays and releases.
const SoundSlot& snd_Slot(int slot) {
  if (slot < 0 || slot >= kSoundSlotCount) return kEmptySlot;
  return g.slots[slot];
}
SoundBank* snd_Bank(int32_t number) { return ValidBank(number) ? g.banks[number] : nullptr; }
