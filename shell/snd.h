// Sound: the sound layer over the audio device (36 buffer slots, four mapped sound banks) and the
// posting side of the sound thread (requests with pan and volume from the map position).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gen/ids.h"
#include "platform/audio/audio.h"

// ---- Sound requests (posted to the sound thread, which frees them) ----

// The parameters the sound layer applies to a buffer.
struct SoundParams {
  int32_t pan = 0;            // -10000 (left) .. 10000 (right)
  int32_t volume = 0;         // hundredths of a dB, 0 full, negative quieter
  int32_t frequency = 22050;  // Hz
};

struct SoundRequest {
  int32_t type = 0;   // entry number in its bank
  int32_t side = -1;  // -1 none; 0 or 1 selects the voice bank for side sounds
  int32_t music = 0;  // 1: the music bank instead of the effects bank
  int32_t pan = 0;
  int32_t volume = 0;
  int32_t frequency = 22050;
};
static_assert(sizeof(SoundRequest) == 24, "a sound request is 24 bytes");

// Thread messages of the sound thread (1024..1524).
enum : uint32_t {
  kSndMsgFirst = 1024,
  kSndMsgResume = 1025,
  kSndMsgQuit = 1026,
  kSndMsgPause = 1027,
  kSndMsgStart = 1028,
  kSndMsgEffects = 1034,     // wparam on/off
  kSndMsgMusic = 1035,       // wparam on/off
  kSndMsgMusicPiece = 1036,  // wparam 1 start / 0 stop
  kSndMsgBattleBanks = 1037,
  kSndMsgPlay = 1038,
  kSndMsgVariant = 1039,
  kSndMsgLoop = 1040,  // wparam 1 start / other stop
  kSndMsgMenuBanks = 1041,
  kSndMsgAmbient = 1042,
  kSndMsgStopAll = 1043,
  kSndMsgVoices = 1044,  // wparam 0 first voice bank / other second
  kSndMsgLast = 1524,
};

// Sound thread states.
enum : int32_t { kSndRunning = 0, kSndPaused = 1, kSndOff = 2, kSndNotStarted = 3 };

// Number of sound types with a local-only mark.
constexpr int kSoundTypeCount = 108;

// Posting functions (main thread). Each does nothing without a sound thread, and, except
// snd_Resume, snd_Pause and snd_SetAmbience, nothing unless the thread runs (state 0).
void snd_PlayAt(int32_t type, int32_t x, int32_t y);  // battle-map pixels
void snd_Play(int32_t type, bool music);
void snd_PlayVariant(int32_t type, int32_t side);
void snd_PlaySideAt(int32_t type, int32_t side, int32_t x, int32_t y);
void snd_PlaySide(int32_t type, int32_t side);
void snd_StartAmbience();
void snd_SetAmbience(int32_t piece);
void snd_Resume();
void snd_Pause();
void snd_AmbientTick();
// 1 for the types that only the side that makes them hears; 0 otherwise and outside 0..107.
int snd_IsLocalOnly(int32_t type);

// ---- Sound banks (.sfx) ----

constexpr int kSoundSlotCount = 36;
constexpr int kSoundNoSlot = 37;          // "no slot" in searches
constexpr int32_t kSoundEmptyId = 60000;  // sound id of an empty slot
constexpr int kSoundBankCount = 4;
enum : int32_t { kBankEffects = 0, kBankVoices1 = 1, kBankVoices2 = 2, kBankMusic = 3 };

// File layout: u32 entry count, 12 bytes not read, then the entry table.
constexpr size_t kBankHeaderBytes = 16;
constexpr size_t kBankEntryBytes = 28;

// One entry of the table, as stored (28 bytes: sizes, offset, the 18-byte PCM format, 2 bytes).
struct BankEntry {
  uint32_t sampleBytes = 0;
  uint32_t sampleOffset = 0;  // from the start of the file
  uint16_t formatTag = pf::kWaveFormatPcm;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
  uint16_t unused = 0;
};
static_assert(sizeof(BankEntry) == kBankEntryBytes, "a bank entry is 28 bytes");

// Field-by-field codec of one entry (little-endian), shared by the game, the kit and the tests.
BankEntry snd_ReadBankEntry(const uint8_t* bytes);
void snd_WriteBankEntry(uint8_t* bytes, const BankEntry& entry);
// True when the entry's samples lie inside a file of fileBytes after the table of count entries,
// and its format is PCM the mixer can play.
bool snd_EntryValid(const BankEntry& entry, uint32_t count, size_t fileBytes);
pf::WaveFormat snd_EntryFormat(const BankEntry& entry);

// One sound to be written into a bank file: PCM samples and their format.
struct BankSound {
  uint16_t channels = 1;
  uint32_t samplesPerSec = 22050;
  uint16_t bitsPerSample = 16;
  std::vector<uint8_t> samples;  // little-endian PCM
};
// The bytes of a bank file holding the sounds in order (entry n = sounds[n]).
std::vector<uint8_t> snd_BuildBank(const std::vector<BankSound>& sounds);

struct MappedBankFile;  // the open file and its read-only mapping

struct SoundBank {
  int32_t number = 0;   // kBankEffects..kBankMusic
  char path[260] = {};  // LocalFX folder, "\", file name
  MappedBankFile* file = nullptr;
  const uint8_t* view = nullptr;  // the whole file, read-only
  size_t viewBytes = 0;
  int32_t entryCount = 0;
  const uint8_t* entryTable = nullptr;  // view + 16
};

struct SoundSlot {
  pf::SoundBuffer* buffer = nullptr;  // null when empty
  int32_t soundId = kSoundEmptyId;
  uint32_t startTime = 0;  // ms of the last start
  int32_t pan = 0, volume = 0, frequency = 0;
  uint8_t loop = 0;
  uint8_t shared = 0;  // a duplicate of, or the source of a duplicate of, another slot's buffer
  uint8_t hasParams = 0;
  int32_t bank = 0;
};

// ---- Sound layer (sound thread, except snd_Start (true) and snd_CloseBanks) ----

bool snd_Start(bool early);
bool snd_SetupPrimary();
bool snd_Restart();
bool snd_ReleaseAll();
void snd_Shutdown();
void snd_PlaySound(int32_t bank, int32_t id, const SoundParams* params, bool loop);
void snd_Stop(int32_t bank, int32_t id);
void snd_StopAndFree(int32_t bank, int32_t id);
void snd_StopAll();
void snd_ResetSlots();
void snd_ClearSlot(int slot);
bool snd_LoadIntoSlot(SoundBank* bank, int32_t id, int slot, const SoundParams* params, bool loop);
bool snd_DuplicateIntoSlot(int32_t id, int sourceSlot, int slot, const SoundParams* params, bool loop);
bool snd_StartSlot(int slot);
// Opens and validates a bank; every failure is fatal (texts 30652, 30750, 30751) and gives null.
SoundBank* snd_OpenBank(int32_t number, const char* fileName);
void snd_CloseBank(SoundBank* bank);
// The entry's samples in the view; null for an index outside the table.
const uint8_t* snd_EntryData(const SoundBank* bank, int32_t index);
void snd_UseMenuBanks();
void snd_UseBattleBanks();
void snd_OpenRussianVoices();
void snd_OpenGermanVoices();
void snd_CloseBanks();
void snd_HandleError(int32_t code);
const char* snd_ErrorText(int32_t code);  // never null

// State for the sound thread and tests.
bool snd_DeviceExists();
bool snd_DisabledForRun();
const SoundSlot& snd_Slot(int slot);  // 0..35
SoundBank* snd_Bank(int32_t number);  // null when closed or outside 0..3
// File name of bank 0..3 as the preferences choose it.
const char* snd_BankFileName(int32_t number);
