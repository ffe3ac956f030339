// A sound bank: opened from the LocalFX folder and validated; every entry's samples looked up.
#include "fuzz/support.h"
#include "shell/snd.h"
#include "shell/snd_deps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::Put("LocalFX/f.bnk", data, size);
  if (SoundBank* bank = snd_OpenBank(0, "f.bnk")) {
    for (int32_t i = -1; i <= bank->entryCount && i < 1024; ++i) snd_EntryData(bank, i);
    snd_CloseBank(bank);
  }
  snd_TakePendingFatal();
  return 0;
}
