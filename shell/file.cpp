// Folder table, the game's folder layout, read-only game files and the retrying streams.
#include "gen/ids.h"
#include "shell/file.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "Tools/wApplication.h"
#include "platform/dialog/dialog.h"
#include "platform/fs/fs.h"
#include "platform/loader/loader.h"
#include "shell/app.h"
#include "shell/dlg.h"
#include "shell/res.h"

namespace {

// Keeps folders as numbered slots of a fixed table, joins a slot's path with a file name, and
// reads, copies and deletes files through the platform layer. file_InitDirectorySlots empties the
// table and fills the three built-in slots; file_MakeGameFolders registers the current folder as
// the game folder and the rest of the layout beneath it. Callers hold heap-allocated slot numbers,
// which file_New turns into a GameFile with its own copy of the path, so a later change to the
// slot does not reach the file. The stream functions at the end work on C streams and do not use
// the table.
DirectorySlot g_slots[kDirectorySlots];
// The same buffers as the paths of slots 0 to 2. This array is what frees them, so code that
// clears a slot must leave a built-in path alone.
char* g_builtIn[3] = {};

// Writes the formatted text into a new kPathSize buffer; false (and nothing allocated) when it
// does not fit.
bool NewPath(char** out, const char* format, ...) {
  char* buf = new char[kPathSize];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, kPathSize, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs, so 259 characters fit with the terminator
  // and 260 are refused instead of being cut.
  if (n < 0 || n >= kPathSize) {
    delete[] buf;
    return false;
  }
  *out = buf;
  return true;
}

// A resource text with its one "%s" replaced by arg, bounded by size bytes.
std::string FormatText(int32_t number, const char* arg, size_t size) {
  std::string t = res_GetString(number);
  // The text is searched and not used as a format, so a percent sign in arg or elsewhere in the
  // text is harmless.
  const size_t at = t.find("%s");
  if (at != std::string::npos) t.replace(at, 2, arg ? arg : "");
  if (t.size() >= size) t.resize(size - 1);
  return t;
}

// dlg_FatalError can return while an earlier fatal error is being handled, so callers still have
// to test for an empty result.
std::string CurrentFolderOrFail() {
  std::string cur = pf::fs_CurrentFolder();
  if (cur.empty()) dlg_FatalError(res_GetString(kTextNoCurrentFolder));
  return cur;
}

// The folder can be made current; the current folder is restored afterwards.
bool Enterable(const char* path) {
  const std::string previous = CurrentFolderOrFail();
  // Without a known current folder there would be no way back, so the probe is refused before
  // anything is entered.
  if (previous.empty() || !path) return false;
  const bool ok = pf::fs_EnterFolder(path);
  if (ok) pf::fs_EnterFolder(previous);
  return ok;
}

bool ValidSlot(int32_t index) {
  return index >= 0 && index < kDirectorySlots && g_slots[index].inUse && g_slots[index].path;
}

int32_t FreeSlot() {
  for (int32_t i = 0; i < kDirectorySlots; ++i)
    if (!g_slots[i].inUse) return i;
  return -1;
}

// For registered folders only: on a built-in slot the delete would leave g_builtIn pointing at
// freed memory.
void ClearSlot(DirectorySlot& s) {
  delete[] s.path;
  s = DirectorySlot{0, 0, nullptr};
}

DirectoryRef* NewRef(int32_t slot) { return new DirectoryRef(static_cast<DirectoryRef>(slot)); }

// The slot's path names the folder given by cur (a real path without a trailing separator).
bool SameFolder(const char* path, const std::string& cur) {
  // Equal text settles the match without asking the platform; otherwise the stored Windows-form
  // path is resolved to a real one before comparing.
  if (cur == path) return true;
  std::string real;
  if (!pf::fs_Resolve(path, &real)) return false;
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  return real == cur;
}

bool IsOpen(const GameFile* f) { return f && f->state == kGameFileOpen && f->handle; }

// ---- Game folder layout ----
struct LayoutEntry {
  int32_t folder;
  const char* name;  // null: the current folder
};
// The game folder must stay first, because file_MakeGameFolders uses its reference as the parent
// of the other entries. A leading backslash in a name is allowed: file_RegisterFolder then adds
// none of its own.
constexpr LayoutEntry kLayout[kGameFolderCount] = {
    {kFolderGame, nullptr},
    {kFolderVideos, "Videos"},
    {kFolderTemp, "Temp\\"},
    {kFolderLocalFX, "LocalFX\\"},
    {kFolderSave, "Games\\Save\\"},
    {kFolderBattles, "Games\\Battles\\"},
    {kFolderGraphics, "Graphics\\"},
    {kFolderData, "Data"},
    {kFolderHelp, "\\Data\\HELP\\"},
    {kFolderDataBattles, "\\Data\\Battles\\"},
    {kFolderOps, "\\Data\\Ops\\"},
    {kFolderCampaign, "\\Data\\Campaign\\"},
    {kFolderTutorial, "\\Data\\Bootcamp\\"},
    {kFolderMaps, "Maps\\"},
};
DirectoryRef* g_gameFolders[kGameFolderCount] = {};
char* g_gamePaths[3] = {};
bool g_layoutMade = false;

// Needs the game folder registered and the buffer i allocated. With the game folder "C:\Game",
// format "%s\%s" and tail "Maps\" the result is "C:\Game\Maps\"; a path that does not fit becomes
// empty.
void PreparePath(int32_t i, const char* format, const char* tail) {
  const char* game = file_FolderPath(*g_gameFolders[kFolderGame]);
  const int n = std::snprintf(g_gamePaths[i], kPathSize, format, game ? game : "", tail);
  if (n < 0 || n >= kPathSize) g_gamePaths[i][0] = 0;
}

}  // namespace

// ---- Folder table ----

int32_t file_InitDirectorySlots() {
  // All three paths are gathered before the table is touched, so a failure leaves the old slots as
  // they were.
  const std::string folders[3] = {pf::fs_CurrentFolder(), pf::ldr_WindowsFolder(), pf::ldr_SystemFolder()};
  char* paths[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (folders[i].empty() || !NewPath(&paths[i], "%s", folders[i].c_str())) {
      for (char* p : paths) delete[] p;
      dlg_FatalError(res_GetString(kTextNoBuiltInFolder));
      return 0;
    }
  }
  file_StripTrailingSlash(paths[0]);
  for (DirectorySlot& s : g_slots) {
    // Built-in paths are skipped here because file_FreeFolderPaths below frees them through
    // g_builtIn; deleting them in both places would free them twice.
    if (!s.builtIn) delete[] s.path;
    s = DirectorySlot{0, 0, nullptr};
  }
  file_FreeFolderPaths();
  for (int i = 0; i < 3; ++i) {
    g_builtIn[i] = paths[i];
    g_slots[i] = DirectorySlot{1, 1, paths[i]};
  }
  return 0;
}

int32_t file_FreeFolderPaths() {
  for (int i = 0; i < 3; ++i) {
    // The slot is cleared before its buffer is freed, so that it does not keep a dangling path.
    if (g_slots[i].builtIn && g_slots[i].path == g_builtIn[i]) g_slots[i] = DirectorySlot{0, 0, nullptr};
    delete[] g_builtIn[i];
    g_builtIn[i] = nullptr;
  }
  return 0;
}

// The game's texts are single-byte or UTF-8; in both, no byte of a multibyte character equals
// the backslash, so the last byte decides.
void file_StripTrailingSlash(char* path) {
  if (!path) return;
  const size_t n = std::strlen(path);
  if (n && path[n - 1] == '\\') path[n - 1] = 0;
}

// With both parent and name, a new slot is taken for the sub-folder, even if the same path is
// already registered. Otherwise the name alone, or the current folder when name is null, is looked
// up first and added only if absent. On success the caller owns *out and gives it back through
// file_ReleaseFolder; on failure *out is null.
int32_t file_RegisterFolder(DirectoryRef* parent, const char* name, DirectoryRef** out) {
  if (out) *out = nullptr;
  if (!out) return kFileError;
  if (parent && name) {
    const int32_t p = *parent;
    if (!ValidSlot(p) || !Enterable(g_slots[p].path)) return kFileError;
    const int32_t slot = FreeSlot();
    if (slot < 0) return kFileCannotRegister;  // the table stays as it is
    char* path = nullptr;
    if (!NewPath(&path, "%s%s%s", g_slots[p].path, name[0] == '\\' ? "" : "\\", name)) return kFileError;
    // The slot is filled before the folder is tried, so a folder that cannot be entered has to be
    // taken out again to free both the slot and its path.
    g_slots[slot] = DirectorySlot{1, 0, path};
    if (!Enterable(path)) {
      ClearSlot(g_slots[slot]);
      return kFileCannotRegister;
    }
    *out = NewRef(slot);
    return kFileOk;
  }
  std::string folder;
  if (name) {
    folder = name;
  } else {
    folder = CurrentFolderOrFail();
    if (folder.empty()) return kFileCannotRegister;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  }
  // The length test also guarantees that NewPath below succeeds, which is why its result is not
  // checked.
  if (folder.size() >= size_t(kPathSize) || !Enterable(folder.c_str())) return kFileCannotRegister;
  // The comparison is by exact text, unlike file_FindCurrentFolder. A match yields a second
  // reference to the same slot, and slots do not count their references. If the current folder has
  // not changed since file_InitDirectorySlots, the game folder lands on built-in slot 0 this way.
  for (int32_t i = 0; i < kDirectorySlots; ++i)
    if (g_slots[i].inUse && g_slots[i].path && folder == g_slots[i].path) {
      *out = NewRef(i);
      return kFileOk;
    }
  const int32_t slot = FreeSlot();
  if (slot < 0) return kFileCannotRegister;
  char* path = nullptr;
  NewPath(&path, "%s", folder.c_str());
  g_slots[slot] = DirectorySlot{1, 0, path};
  *out = NewRef(slot);
  return kFileOk;
}

// When several slots name the current folder, the lowest index wins. *out is written only on
// success.
int32_t file_FindCurrentFolder(int16_t* out) {
  const std::string cur = CurrentFolderOrFail();
  if (cur.empty()) return kFileNoCurrent;
  for (int32_t i = 0; i < kDirectorySlots; ++i)
    if (g_slots[i].inUse && g_slots[i].path && SameFolder(g_slots[i].path, cur)) {
      if (out) *out = static_cast<int16_t>(i);
      return kFileOk;
    }
  return kFileNoCurrent;
}

int32_t file_EnterFolder(DirectoryRef* ref) {
  if (!ref || !ValidSlot(*ref) || !Enterable(g_slots[*ref].path)) return kFileError;
  return pf::fs_EnterFolder(g_slots[*ref].path) ? kFileOk : kFileNoCurrent;
}

// Frees the reference in every case but empties the slot only if it is not built in. The null
// result lets a caller write ref = file_ReleaseFolder(ref) and keep no stale pointer.
DirectoryRef* file_ReleaseFolder(DirectoryRef* ref) {
  if (!ref) return nullptr;
  const int32_t i = *ref;
  if (i >= 0 && i < kDirectorySlots && g_slots[i].inUse && !g_slots[i].builtIn) ClearSlot(g_slots[i]);
  *ref = kDirectorySlots;
  delete ref;
  return nullptr;
}

// The pointer still belongs to the table and dies when the slot is released or the table is set up
// again.
const char* file_FolderPath(int16_t index) { return ValidSlot(index) ? g_slots[index].path : nullptr; }

const DirectorySlot* file_Slot(int32_t index) {
  return index >= 0 && index < kDirectorySlots ? &g_slots[index] : nullptr;
}

// ---- The game's folders ----

void file_MakeGameFolders() {
  if (g_layoutMade) {
    dlg_FatalError(res_GetString(kTextLayoutTwice));
    return;
  }
  for (char*& p : g_gamePaths) {
    p = new char[kPathSize];
    p[0] = 0;
  }
  // Set before the folders are registered, so a layout that stopped halfway also counts as made
  // until file_FreeGameFolders is called.
  g_layoutMade = true;
  for (const LayoutEntry& e : kLayout) {
    DirectoryRef* parent = e.folder == kFolderGame ? nullptr : g_gameFolders[kFolderGame];
    if (file_RegisterFolder(parent, e.name, &g_gameFolders[e.folder]) != kFileOk) {
      if (e.folder == kFolderGame)
        dlg_FatalExit(res_GetString(kTextNoGameFolder));
      else
        dlg_FatalError(FormatText(kTextNoDataFolder, e.name, kPathSize + 256).c_str());
      return;
    }
    // Paths 0 and 2 are built once the help folder is registered and path 1 once the maps folder
    // is; if the loop stops earlier, they remain empty strings.
    if (e.folder == kFolderHelp) {
      PreparePath(0, "%s\\%s", "Data\\Base\\");
      PreparePath(2, "%s%s", "\\Data\\Camp_Ops\\");
    } else if (e.folder == kFolderMaps) {
      PreparePath(1, "%s\\%s", "Maps\\");
    }
  }
}

DirectoryRef* file_GameFolder(int32_t which) {
  return which >= 0 && which < kGameFolderCount ? g_gameFolders[which] : nullptr;
}

// Null before the layout is made, but an empty string if the path was not reached or did not fit,
// so a null test alone does not prove a usable path.
const char* file_GamePath(int32_t i) { return i >= 0 && i < 3 ? g_gamePaths[i] : nullptr; }

void file_FreeGameFolders() {
  for (char*& p : g_gamePaths) {
    delete[] p;
    p = nullptr;
  }
  for (DirectoryRef*& ref : g_gameFolders) ref = file_ReleaseFolder(ref);
  g_layoutMade = false;
}

// ---- Files ----

int32_t file_New(DirectoryRef* ref, const char* name, int32_t kind, GameFile** out) {
  if (out) *out = nullptr;
  if (!out || !ref || !ValidSlot(*ref) || !name) return kFileError;
  // A name that would leave the folder (absolute, or with "..") is refused.
  if (!pf::fs_IsPlainRelative(name)) return kFileError;
  const char* folder = g_slots[*ref].path;
  const size_t n = std::strlen(folder);
  // Some layout folders are stored with a trailing backslash and some without, so one is added
  // only where it is missing.
  const bool ends = n && folder[n - 1] == '\\';
  char* path = nullptr;
  if (!NewPath(&path, "%s%s%s", folder, ends ? "" : "\\", name)) return kFileError;
  *out = new GameFile{nullptr, path, kind, kGameFileClosed};
  return kFileOk;
}

// Existence is tested by opening, so a file that is there but cannot be opened counts as absent.
// The GameFile's own handle and state are not touched.
int32_t file_Exists(GameFile* file, uint8_t* out) {
  pf::FsFile* h = file ? pf::fs_OpenRead(file->path, false) : nullptr;
  if (out) *out = h ? 1 : 0;
  if (!h) return kFileError;
  pf::fs_Close(h);
  return kFileOk;
}

int32_t file_OpenRead(GameFile* file) {
  if (!file) return kFileError;
  pf::FsFile* h = pf::fs_OpenRead(file->path, true);
  if (!h) return kFileError;
  // The old handle is closed only after the new one has opened, so a failed reopen leaves the file
  // usable as before.
  if (file->handle) pf::fs_Close(file->handle);
  file->handle = h;
  file->state = kGameFileOpen;
  return kFileOk;
}

int32_t file_Read(GameFile* file, void* buffer, uint32_t n) {
  if (!IsOpen(file) || file->kind != 1 || (!buffer && n)) return kFileError;
  if (n == 0) return kFileOk;
  // A short read is an error, although its bytes are already in the buffer. With 10 bytes left, a
  // request for 16 gives kFileError, and a further request at the end gives kFileEnd.
  const int64_t got = pf::fs_Read(file->handle, buffer, n);
  if (got < 0) return kFileError;
  if (got == 0) return kFileEnd;
  return got == int64_t(n) ? kFileOk : kFileError;
}

int32_t file_Seek(GameFile* file, uint32_t offset) {
  return IsOpen(file) && pf::fs_Seek(file->handle, offset) ? kFileOk : kFileError;
}

// A size that does not fit in 32 bits is reported as an error instead of being cut, and *out stays
// unchanged on failure.
int32_t file_GetSize(GameFile* file, uint32_t* out) {
  int64_t size = 0;
  if (!IsOpen(file) || !out || !pf::fs_Size(file->handle, &size) || size > int64_t(UINT32_MAX)) return kFileError;
  *out = static_cast<uint32_t>(size);
  return kFileOk;
}

int32_t file_Close(GameFile* file) {
  if (!IsOpen(file)) return kFileNotOpen;
  const bool ok = pf::fs_Close(file->handle);
  // The file is marked closed before the error is raised, because dlg_FatalError starts the
  // shutdown and the handle must not be closed a second time.
  file->handle = nullptr;
  file->state = kGameFileClosed;
  if (!ok) dlg_FatalError(res_GetString(kTextCloseFailed));
  return kFileOk;
}

void file_Dispose(GameFile* file) {
  if (!file) return;
  if (IsOpen(file)) file_Close(file);
  delete[] file->path;
  delete file;
}

// Removes the file on disk only; the GameFile itself stays allocated and still needs file_Dispose.
int32_t file_Delete(GameFile* file) {
  if (!file) return kFileError;
  if (file->state == kGameFileOpen) {
    if (!file->handle) return kFileNotOpen;
    file_Close(file);
  }
  return pf::fs_Delete(file->path) ? kFileOk : kFileNoDelete;
}

// Works from the two paths, so neither file has to be open. The result of pf::fs_Copy is passed on
// as it is.
int32_t file_Copy(GameFile* source, GameFile* target) {
  if (!source) return kFileNoDelete;
  if (!target) return kFileNotOpen;
  pf::fs_MakeWritable(target->path);
  return pf::fs_Copy(source->path, target->path);
}

// ---- Streams ----

std::FILE* file_OpenRetry(const char* name, const char* mode) {
  // A null name fails all three attempts without reaching the platform and ends in the same report
  // and shutdown.
  for (int attempt = 0; attempt < 3; ++attempt)
    if (std::FILE* f = name ? pf::fs_OpenStream(name, mode) : nullptr) return f;
  file_ReportOpenFailure(name, 1);
  app_Shutdown();
  return nullptr;  // only while the shutdown is already running
}

// Any mode other than 1 stays silent. The text is limited to 499 characters, so a long name may be
// cut.
void file_ReportOpenFailure(const char* name, int32_t mode) {
  if (mode != 1) return;
  const std::string text = FormatText(kTextOpenFailed, name, 500);
  if (text.empty()) return;
  dlg_MessageBox(app_MainWindow(), text.c_str(), res_GetString(kTextOpenFailedCaption),
                 pf::kBoxOk | pf::kBoxIconWarning);
}

size_t file_WriteRetry(const void* data, size_t size, size_t count, std::FILE* stream) {
  // Nothing to write is not a failed write.
  if (size == 0 || count == 0) return 0;
  for (int failures = 0;;) {
    const size_t n = stream ? std::fwrite(data, size, count, stream) : 0;
    // Any progress counts as success: if 4 of 10 items were written, 4 is returned and the rest is
    // not retried, so the caller must compare the result with count.
    if (n >= 1) return n;
    // The first two failures each show a warning and try again; the third goes straight to the
    // shutdown. A null stream takes the same path.
    if (++failures == 3) break;
    dlg_Warn(res_GetString(kTextWriteFailed));
    if (stream) std::clearerr(stream);
  }
  app_Shutdown();
  return 0;  // only while the shutdown is already running
}

size_t file_ReadStream(void* data, size_t size, size_t count, std::FILE* stream) {
  return stream ? std::fread(data, size, count, stream) : 0;
}

namespace {
// Text files may end their lines with CR LF; the line keeps only the LF.
void DropCarriageReturn(char* line) {
  // "ab" CR LF becomes "ab" LF. A CR without a following LF in the same buffer is kept.
  const size_t n = std::strlen(line);
  if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r') {
    line[n - 2] = '\n';
    line[n - 1] = 0;
  }
}
}  // namespace

char* file_GetLineStream(char* buffer, int32_t n, std::FILE* stream) {
  if (!buffer || n <= 0 || !stream) return nullptr;
  if (!std::fgets(buffer, n, stream)) return nullptr;
  DropCarriageReturn(buffer);
  return buffer;
}

int32_t file_GetCharStream(std::FILE* stream) { return stream ? std::fgetc(stream) : -1; }

int32_t file_CloseStream(std::FILE* stream) { return stream ? std::fclose(stream) : -1; }

// Unlike file_GetLineStream, this empties the buffer at the end of the stream and returns a
// length. A blank line still returns 1 for its line feed, so with n above 1 a result of 0 marks
// the end or an error.
int32_t file_ReadLine(char* buffer, int32_t n, std::FILE* stream) {
  if (!buffer || n <= 0) return 0;
  if (!stream || !std::fgets(buffer, n, stream)) {
    buffer[0] = 0;
    return 0;
  }
  DropCarriageReturn(buffer);
  return static_cast<int32_t>(std::strlen(buffer));
}

int32_t file_ReadLineRaw(char* buffer, int32_t n, std::FILE* stream) {
  if (!buffer || n <= 0) return 0;
  int32_t len = 0;
  while (stream) {
    const int c = std::fgetc(stream);
    if (c == EOF || c == '\n' || c == '\r') break;
    // Characters beyond n - 1 are read and dropped, so the next call starts after the line end:
    // with n = 5, "abcdefg" gives "abcd" and 4. Since CR and LF each end a line, a CR LF pair
    // yields an extra empty line, and 0 is returned both for an empty line and at the end of the
    // stream.
    if (len < n - 1) buffer[len++] = static_cast<char>(c);
  }
  buffer[len] = 0;
  return len;
}
