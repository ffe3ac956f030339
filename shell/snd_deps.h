// What the sound layer and the sound thread use of the rest of the program, in one place: texts,
// boxes, preferences, folders, file mapping and the clock. Errors met on the sound thread are
// handed to the main thread (which shows them) instead of being shown where they arise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/pref.h"

struct MappedBankFile;

// Marks the calling thread as the sound thread (its errors are then handed to the main thread).
void sndx_MarkSoundThread();
bool sndx_OnSoundThread();

// Texts the sound thread needs, fetched on the main thread beforehand (the sound thread never asks
// the resource library itself).
void sndx_CacheTexts();
const char* sndx_AudioModuleName();  // text 30373

// Fatal error by text number or by a fixed text; warning box by text number; the sound alert.
void sndx_Fatal(int32_t textNumber);
// The same with the file it is about on a line of its own after the text.
void sndx_FatalAbout(int32_t textNumber, const char* path);
void sndx_FatalText(const char* text);
void sndx_Warning(int32_t textNumber);
void sndx_SoundAlert(bool early);
// Main thread: shows what the sound thread handed over (fatal errors end the program). True when
// something was shown.
bool snd_DeliverPending();
// What is waiting (tests): the fatal text ("#n" for text number n), empty when none.
std::string snd_PendingFatal();
// Takes the waiting fatal error away without showing it (tests).
std::string snd_TakePendingFatal();

void* sndx_MainWindow();
uint32_t sndx_Milliseconds();
int32_t sndx_Random();  // the runtime generator's sound stream, 0..32767

int32_t sndx_PrefFlag(int32_t id);
void sndx_SetPref(int32_t id, int32_t value);

// The path of one of the game's folders (kFolderLocalFX, kFolderVideos), no trailing separator.
std::string sndx_FolderPath(int32_t which);
const char* sndx_LocalFxFolder();
// The real path of a path in the game's form; empty when it is refused.
std::string sndx_RealPath(const std::string& gamePath);
// Tests: banks are read from this folder instead (null restores the folder table's).
void snd_SetBankFolderForTests(const char* folder);
// Maps a whole file read-only; null with *failText 30652 (cannot open) or 30750/30751 (cannot map).
MappedBankFile* sndx_MapFile(const char* path, const uint8_t** view, size_t* bytes, int32_t* failText);
void sndx_UnmapFile(MappedBankFile* file);

// Game state the sound thread reads.
int32_t sndx_CurrentMode();
bool sndx_SimulationRunning();
bool sndx_BattleStarted();
int32_t sndx_LocalSide();
bool sndx_IsServer();
bool sndx_IsClient();
void sndx_SendSound(int32_t type, int32_t side, int32_t x, int32_t y);
