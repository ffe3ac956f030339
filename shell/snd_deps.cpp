// The sound code's calls into the rest of the program, and the hand-over of errors met on the
// sound thread to the main thread.
#include "gen/ids.h"
#include "shell/snd_deps.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "Tools/wApplication.h"
#include "base/net_role.h"
#include "platform/fs/fs.h"
#include "platform/mmap/mmap.h"
#include "shell/app_game.h"
#include "shell/file.h"
#include "shell/dlg.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/scr.h"

namespace {
// Lets the sound code report errors, read settings and reach files without caring which thread it
// runs on. A thread-local flag picks the route: an unmarked thread opens its box at once, while
// the marked sound thread leaves the report in one lock-guarded Pending record.
// snd_DeliverPending, run on an unmarked thread, empties that record and shows what was in it. The
// remaining functions forward to the application, preference, folder and mapping code. Texts the
// sound thread needs have to be cached before it starts, because the cache is not filled from that
// thread.
thread_local bool t_soundThread = false;

// One slot for each kind of report, not a queue: the first fatal error is kept, while a later
// warning or alert overwrites an earlier one. Access to the fields goes through lock.
struct Pending {
  std::mutex lock;
  std::string fatal;  // empty: none
  // Kept apart from the string, so that a fatal error reported with a null text still counts as
  // waiting.
  bool hasFatal = false;
  int32_t warning = 0;  // text number, 0 none
  bool alert = false;
  bool alertEarly = false;
};
// Built on first use; C++ makes the initialisation of a local static safe when two threads arrive
// together.
Pending& P() {
  static Pending p;
  return p;
}

std::string g_audioModule;  // text 30373
}  // namespace

struct MappedBankFile {
  int fd;
  void* view;
  int64_t size;
};

void sndx_MarkSoundThread() { t_soundThread = true; }
bool sndx_OnSoundThread() { return t_soundThread; }

void sndx_CacheTexts() {
  // On the sound thread this does nothing, so the name stays empty there unless another thread has
  // filled it first; SoundThread's constructor does so before it starts the worker.
  if (g_audioModule.empty() && !t_soundThread) g_audioModule = res_GetString(kTextAudioModule);
}
const char* sndx_AudioModuleName() {
  sndx_CacheTexts();
  return g_audioModule.c_str();
}

void sndx_FatalText(const char* text) {
  if (!t_soundThread) {
    dlg_FatalError(text);
    return;
  }
  std::lock_guard<std::mutex> hold(P().lock);
  if (!P().hasFatal) {
    P().fatal = text ? text : "";
    P().hasFatal = true;
  }
}

void sndx_Fatal(int32_t textNumber) { sndx_FatalAbout(textNumber, nullptr); }

void sndx_FatalAbout(int32_t textNumber, const char* path) {
  const std::string about = path && *path ? std::string("\n") + path : std::string();
  if (!t_soundThread) {
    dlg_FatalError((res_GetString(textNumber) + about).c_str());
    return;
  }
  // The text is looked up by the main thread when it shows the box; the file follows its number.
  std::lock_guard<std::mutex> hold(P().lock);
  if (!P().hasFatal) {
    // The leading '#' marks a text number for snd_DeliverPending: text 30652 about a file "a.bnk"
    // is stored as "#30652", a line feed and "a.bnk".
    P().fatal = "#" + std::to_string(textNumber) + about;
    P().hasFatal = true;
  }
}

void sndx_Warning(int32_t textNumber) {
  if (!t_soundThread) {
    dlg_Error(res_GetString(textNumber));
    return;
  }
  std::lock_guard<std::mutex> hold(P().lock);
  P().warning = textNumber;
}

void sndx_SoundAlert(bool early) {
  if (!t_soundThread) {
    dlg_SoundAlert(early);
    return;
  }
  std::lock_guard<std::mutex> hold(P().lock);
  P().alert = true;
  P().alertEarly = early;
}

std::string snd_PendingFatal() {
  std::lock_guard<std::mutex> hold(P().lock);
  return P().hasFatal ? P().fatal : std::string();
}

std::string snd_TakePendingFatal() {
  std::lock_guard<std::mutex> hold(P().lock);
  std::string text = P().hasFatal ? P().fatal : std::string();
  P().hasFatal = false;
  P().fatal.clear();
  return text;
}

// Copies and clears the record under the lock, then shows the boxes after releasing it. The sound
// thread can thus go on reporting while a box is open, and a nested call finds the record already
// empty instead of locking the same mutex twice.
bool snd_DeliverPending() {
  if (t_soundThread) return false;
  std::string fatal;
  bool hasFatal, alert, alertEarly;
  int32_t warning;
  {
    std::lock_guard<std::mutex> hold(P().lock);
    hasFatal = P().hasFatal;
    fatal = P().fatal;
    warning = P().warning;
    alert = P().alert;
    alertEarly = P().alertEarly;
    P().hasFatal = false;
    P().fatal.clear();
    P().warning = 0;
    P().alert = false;
  }
  // The fatal error comes last because it ends the program; shown earlier, it would swallow the
  // alert and the warning.
  if (alert) dlg_SoundAlert(alertEarly);
  if (warning) dlg_Error(res_GetString(warning));
  if (hasFatal) {
    if (!fatal.empty() && fatal[0] == '#') {
      // The tail from the line feed on is kept with the feed itself, so the path lands on its own
      // line; atoi stops at that same feed and yields just the number.
      const size_t line = fatal.find('\n');
      const std::string about = line == std::string::npos ? std::string() : fatal.substr(line);
      dlg_FatalError((res_GetString(std::atoi(fatal.c_str() + 1)) + about).c_str());
    } else {
      dlg_FatalError(fatal.c_str());
    }
  }
  return hasFatal || warning || alert;
}

void* sndx_MainWindow() { return app_MainWindow(); }
uint32_t sndx_Milliseconds() { return rnd_Milliseconds(); }
int32_t sndx_Random() { return rnd_SoundRuntime(); }

int32_t sndx_PrefFlag(int32_t id) { return static_cast<int32_t>(pref_GetValue(id)); }
void sndx_SetPref(int32_t id, int32_t value) { pref_SetValue(id, value); }

namespace {
std::string g_bankFolderOverride;
}
void snd_SetBankFolderForTests(const char* folder) { g_bankFolderOverride = folder ? folder : ""; }

std::string sndx_FolderPath(int32_t which) {
  const DirectoryRef* ref = file_GameFolder(which);
  const char* path = ref ? file_FolderPath(*ref) : nullptr;
  // Before the layout is made the folders lie in the current (the program's) folder.
  std::string out = path ? path : (which == kFolderVideos ? "Videos" : "LocalFX");
  while (!out.empty() && (out.back() == '\\' || out.back() == '/')) out.pop_back();
  return out;
}

const char* sndx_LocalFxFolder() {
  static std::string path;
  // The static string owns the characters, so the returned pointer holds until the next call,
  // which may replace them.
  path = g_bankFolderOverride.empty() ? sndx_FolderPath(kFolderLocalFX) : g_bankFolderOverride;
  return path.c_str();
}

std::string sndx_RealPath(const std::string& gamePath) {
  std::string real;
  return pf::fs_Resolve(gamePath, &real) ? real : std::string();
}

// The outputs view and bytes are set on success alone, and failText on failure alone. Each failure
// after the open closes the descriptor again. The caller owns the result and gives it back through
// sndx_UnmapFile.
MappedBankFile* sndx_MapFile(const char* path, const uint8_t** view, size_t* bytes, int32_t* failText) {
  const std::string p = sndx_RealPath(path);
  const int fd = p.empty() ? -1 : pf::mm_OpenFile(p.c_str(), pf::MapMode::ReadOnly);
  if (fd < 0) {
    *failText = 30652;
    return nullptr;
  }
  const int64_t size = pf::mm_FileSize(fd);
  if (size < 0) {
    pf::mm_CloseFile(fd);
    *failText = 30750;
    return nullptr;
  }
  // An empty file is not mapped at all and ends as failure 30751.
  void* mapped = size > 0 ? pf::mm_MapView(fd, size, pf::MapMode::ReadOnly) : nullptr;
  if (!mapped) {
    pf::mm_CloseFile(fd);
    *failText = 30751;
    return nullptr;
  }
  auto* file = new MappedBankFile{fd, mapped, size};
  *view = static_cast<const uint8_t*>(mapped);
  *bytes = static_cast<size_t>(size);
  return file;
}

void sndx_UnmapFile(MappedBankFile* file) {
  if (!file) return;
  pf::mm_UnmapView(file->view, file->size);
  pf::mm_CloseFile(file->fd);
  delete file;
}

int32_t sndx_CurrentMode() { return scr_GetMode(); }
bool sndx_SimulationRunning() { return app_GameServices().isSimulationRunning(); }
bool sndx_BattleStarted() { return app_GameServices().battleStarted(); }
int32_t sndx_LocalSide() { return app_GameServices().localSide(); }
bool sndx_IsServer() { return net_IsServer(); }
bool sndx_IsClient() { return net_IsClient(); }
void sndx_SendSound(int32_t type, int32_t side, int32_t x, int32_t y) {
  app_GameServices().sendSound(type, side, x, y);
}
