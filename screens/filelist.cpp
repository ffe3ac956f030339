// The game file lists: each scans its folder for its pattern, reads the head of every file, keeps
// the files that read correctly and sorts them by name, ignoring case.
#include "screens/filelist.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "map/map.h"
#include "platform/fs/fs.h"
#include "screens/screens.h"
#include "shell/dlg.h"
#include "shell/res.h"

// Keeps name-sorted lists of the game's files, which callers address by number. Scan empties a
// list, walks its folder and hands each matching name to the subclass's AddEntry, which links an
// entry only if the file's head reads correctly; an index over the linked entries is then sorted.
// The getters, RemoveFile and CopyIn take positions in that index, so after a rescan or a removal
// the same number may mean another file. The list pointers are null until file_CreateGameLists
// makes and fills the lists, and null again after file_FreeGameLists.
GameMapList* file_MapList = nullptr;
OpsList* file_OperationList = nullptr;
OpsList* file_BattleList = nullptr;
OpsList* file_UserBattleList = nullptr;
SavesList* file_SaveList = nullptr;
OpsList* file_CampaignList = nullptr;

namespace {

int32_t g_lowerSelection = 0;

// Copies at most size - 1 characters and ends the text with a zero: with size 8, a text of 10
// characters keeps 7. A null source gives an empty text. The size must be at least 1, because size
// - 1 would wrap round at 0.
void CopyText(char* dst, size_t size, const char* src) {
  size_t n = src ? std::strlen(src) : 0;
  if (n >= size) n = size - 1;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Folds only A to Z; other bytes, accented letters among them, compare as they are.
int Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Negative, zero or positive, like strcmp. A name that is the beginning of another sorts first:
// "map" against "map2" ends with 0 - '2', which is negative.
int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = Lower(uint8_t(*a)), y = Lower(uint8_t(*b));
    if (x != y || !x) return x - y;
  }
}

// Matches the whole name, ignoring case: '?' takes one character, '*' any number. For a star the
// rest of the pattern is tried at each later position: "*.txt" on "a.b.txt" fails at the first
// dot, where 't' meets 'b', and succeeds at the second.
bool Match(const char* p, const char* n) {
  for (; *p; ++p) {
    if (*p == '*') {
      while (p[1] == '*') ++p;
      if (!p[1]) return true;
      for (const char* t = n; *t; ++t)
        if (Match(p + 1, t)) return true;
      return Match(p + 1, n + std::strlen(n));
    }
    if (!*n) return false;
    if (*p != '?' && Lower(uint8_t(*p)) != Lower(uint8_t(*n))) return false;
    ++n;
  }
  return !*n;
}

// The entry needs its own copy because the definition is a local of AddEntry and is gone when that
// returns. Texts too long for the head are cut.
void KeepHead(FileListHead& head, const OperationDef& def) {
  CopyText(head.name, sizeof head.name, def.name);
  CopyText(head.description, sizeof head.description, def.description);
  head.gameKind = def.gameKind;
  head.version = def.version;
}

template <class List>
void Destroy(List*& list) {
  // The pointer is taken by reference and set to null, so a second call deletes null, which does
  // nothing. The first file_CreateGameLists relies on that.
  delete list;
  list = nullptr;
}

}  // namespace

bool file_MatchPattern(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  // "*.*" matches names without a dot too, as "*" does.
  if (std::strcmp(pattern, "*.*") == 0) return true;
  return Match(pattern, name);
}

int32_t& file_LowerSelection() { return g_lowerSelection; }

// A null folder gives an empty path, and Scan then finds no files.
DirectoryTraverser::DirectoryTraverser(DirectoryRef* ref, const char* p) : folder(ref) {
  CopyText(pattern, sizeof pattern, p);
  CopyText(folderPath, sizeof folderPath, ref ? file_FolderPath(*ref) : nullptr);
  folderPathLength = int32_t(std::strlen(folderPath));
  // File names are joined straight onto the folder path, so it must end in a separator.
  if (folderPathLength > 0 && folderPath[folderPathLength - 1] != '\\' && folderPath[folderPathLength - 1] != '/' &&
      folderPathLength + 1 < kFileListPathSize) {
    // Added only if the separator and the closing zero both fit. A path of 7 characters such as
    // "C:\Save" becomes 8 long.
    folderPath[folderPathLength++] = '\\';
    folderPath[folderPathLength] = '\0';
  }
}

// Adds one row for each entry from firstEntry on, at most rowCount: with 10 entries, firstEntry 7
// and rowCount 5, three rows. outCount receives the length of the whole list, not the number of
// rows added.
void ListUpdater::FillRows(Gadget* listBox, int32_t firstEntry, int16_t* outCount, int32_t rowCount,
                           uint32_t rowImage) {
  for (int32_t i = 0; i < rowCount && firstEntry + i < count; ++i)
    gdg_AddListBoxRow(listBox, rowImage, 0, rowDraw, nullptr, rowSelect);
  if (outCount) *outCount = int16_t(count);
}

GameFileList::GameFileList(DirectoryRef* ref, ListBoxDraw draw, ListBoxClick select, const char* p)
    : DirectoryTraverser(ref, p) {
  count = 0;
  rowDraw = draw;
  rowSelect = select;
}

GameFileList::~GameFileList() { Clear(); }

// The index points at the same entries as the chain, so both are emptied together. The next
// pointer is read before its entry is deleted.
void GameFileList::Clear() {
  for (Entry* e = first; e;) {
    Entry* next = e->next;
    delete e;
    e = next;
  }
  first = nullptr;
  index.clear();
  count = 0;
  scanned = 0;
}

// The list owns the entry from here on. The first entry stays at the head and later ones go in
// right behind it, so A, B, C are chained A, C, B; the order callers see comes from the index
// instead, and position keeps the order of scanning.
void GameFileList::Link(Entry* e) {
  e->position = scanned++;
  if (!first) {
    first = e;
  } else {
    e->next = first->next;
    first->next = e;
  }
  ++count;
}

// Rebuilds the list from the folder, destroying all old entries first; pointers to their names or
// descriptions are invalid afterwards.
void GameFileList::Scan() {
  Clear();
  int16_t remembered = -1;
  // The scan enters the list's own folder, so the current one is remembered and entered again at
  // the end, provided it could be found.
  const bool haveCurrent = file_FindCurrentFolder(&remembered) == 0;
  if (folder) file_EnterFolder(folder);
  std::string real;
  // Names are gathered before any file is opened, which keeps the reading in AddEntry apart from
  // the directory walk.
  std::vector<std::string> names;
  if (folderPathLength > 0 && pf::fs_Resolve(folderPath, &real)) {
    std::error_code ec;
    // The error codes replace exceptions: a missing or unreadable folder just ends the walk, with
    // the names found so far.
    for (std::filesystem::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeError;
      if (it->is_directory(typeError)) continue;
      names.push_back(it->path().filename().string());
    }
  }
  for (const std::string& name : names) {
    if (!file_MatchPattern(pattern, name.c_str())) continue;
    // Path, name and closing zero must fit in kFileListPathSize together; a longer one is left
    // out.
    if (int32_t(name.size()) + folderPathLength + 1 > kFileListPathSize) continue;
    AddEntry(folderPath, name.c_str());
  }
  if (haveCurrent) {
    DirectoryRef ref = remembered;
    file_EnterFolder(&ref);
  }
  // The index is made only now, when the chain is complete. Names that differ only in case compare
  // equal and have no fixed order between them.
  for (Entry* e = first; e; e = e->next) index.push_back(e);
  if (index.size() > 1)
    std::sort(index.begin(), index.end(),
              [this](const Entry* a, const Entry* b) { return CompareNoCase(SortName(a), SortName(b)) < 0; });
}

// Deletes the file on disk first; if that fails, the list stays as it was. Then the entry leaves
// the index and the chain before it is deleted, so neither keeps a pointer to it.
bool GameFileList::RemoveFile(int32_t i) {
  if (i < 0 || i >= count) return false;
  const std::string path = std::string(folderPath) + GetName(i);
  if (!pf::fs_Delete(path)) return false;
  Entry* gone = index[size_t(i)];
  index.erase(index.begin() + i);
  if (first == gone) {
    first = gone->next;
  } else {
    for (Entry* e = first; e; e = e->next)
      if (e->next == gone) {
        e->next = gone->next;
        break;
      }
  }
  delete gone;
  --count;
  // A selection past the new end returns to the top: with 5 files and selection 4, one removal
  // leaves 4 files and sets it to 0. A smaller selection keeps its number, which may now mean the
  // next file.
  if (g_lowerSelection >= count) g_lowerSelection = 0;
  return true;
}

// Asks for a name until one is accepted or the player gives up. A cancelled or empty name returns
// false; a copy that fails is reported and still returns true.
bool GameFileList::CopyIn(int32_t i, int32_t folderKind) {
  if (i < 0 || i >= count) return false;
  DirectoryRef* ref = file_GameFolder(folderKind);
  GameFile* source = nullptr;
  if (file_New(ref, GetName(i), 0, &source) != 0 || !source) {
    dlg_FatalExit(res_GetString(kTextNoGameFolder));
    return false;
  }
  const char* home = ref ? file_FolderPath(*ref) : nullptr;
  const int32_t used = int32_t(home ? std::strlen(home) : 0);
  GameFile* target = nullptr;
  for (;;) {
    char name[256] = {};
    if (!dlg_AskText(name, used) || !name[0]) {
      file_Dispose(source);
      return false;
    }
    // A typed name the file layer refuses is asked again.
    if (file_New(ref, name, 0, &target) != 0 || !target) {
      target = nullptr;
      dlg_Warn(res_GetString(kTextNoGameFolder));
      continue;
    }
    uint8_t exists = 0;
    file_Exists(target, &exists);
    if (exists && !dlg_AskOverwrite(true)) {
      file_Dispose(target);
      target = nullptr;
      continue;
    }
    // A file is not copied onto its own name; the player only gets the saved message.
    if (CompareNoCase(GetName(i), name) == 0) {
      dlg_Warn(res_GetString(kTextFileSaved));
    } else if (file_Copy(source, target) == 0) {
      dlg_Warn(res_GetString(kTextFileSaved));
    } else {
      dlg_Warn(res_GetString(kTextFileCopyFailed));
      // A failed copy may have changed the folder, so the list is read again. Entry numbers and
      // names taken before this no longer hold.
      Refresh();
    }
    break;
  }
  file_Dispose(target);
  file_Dispose(source);
  return true;
}

// ---- operations and battles ----

void OpsList::AddEntry(const char* path, const char* name) {
  // Defaults go in before the read, and only a result of 1 makes an entry. The balance and first
  // map slot are worked out before op_FreeEntryLists releases the definition's lists, which
  // happens for rejected files too.
  const std::string full = std::string(path) + name;
  OperationDef def;
  op_SetDefaults(def);
  if (op_ReadOperationFile(full, def) == 1) {
    auto* e = new OpsEntry;
    CopyText(e->name, sizeof e->name, name);
    KeepHead(e->head, def);
    e->balance = op_ForceBalanceIndex(def);
    e->firstMapSlot = int8_t(op_FirstUsedMapSlot(def));
    Link(e);
  }
  op_FreeEntryLists(def);
}

void OpsList::Refresh() {
  Scan();
  // The cast holds because OpsList::AddEntry links nothing but OpsEntry objects; the getters below
  // depend on the same rule.
  for (Entry* e : index) static_cast<OpsEntry*>(e)->extra[0] = '\0';
}

// Unlike RemoveFile and CopyIn, the getters do not check i; it must lie between 0 and count - 1.
const char* OpsList::GetName(int32_t i) { return static_cast<OpsEntry*>(index[size_t(i)])->name; }
const char* OpsList::GetDescription(int32_t i) { return static_cast<OpsEntry*>(index[size_t(i)])->head.description; }
const char* OpsList::GetExtraText(int32_t i) { return static_cast<OpsEntry*>(index[size_t(i)])->extra; }
int32_t OpsList::GetGameKind(int32_t i) { return static_cast<OpsEntry*>(index[size_t(i)])->head.gameKind; }
int32_t OpsList::GetStrengthSum(int32_t i) { return static_cast<OpsEntry*>(index[size_t(i)])->balance; }
// The number of the first used slot is also the count of free slots before it: if slot 3 is the
// first used, slots 0 to 2 are free.
int32_t OpsList::GetLeadingFreeSlots(int32_t i) { return static_cast<OpsEntry*>(index[size_t(i)])->firstMapSlot; }
bool OpsList::CopyToPlayFolder(int32_t i) { return CopyIn(i, kFolderBattles); }

// ---- saved games ----

void SavesList::AddEntry(const char* path, const char* name) {
  const std::string full = std::string(path) + name;
  OperationDef def;
  op_SetDefaults(def);
  // The entry is made before the read because the header's settings go straight into it; a file
  // that does not read correctly costs it again.
  auto* e = new SaveEntry;
  if (op_ReadSaveHeader(full, e->settings, def) == 1) {
    CopyText(e->name, sizeof e->name, name);
    KeepHead(e->head, def);
    e->balance = op_ForceBalanceIndex(def);
    e->firstMapSlot = int8_t(op_FirstUsedMapSlot(def));
    Link(e);
  } else {
    delete e;
  }
  op_FreeEntryLists(def);
}

void SavesList::Refresh() { Scan(); }

const char* SavesList::GetName(int32_t i) { return static_cast<SaveEntry*>(index[size_t(i)])->name; }
const char* SavesList::GetDescription(int32_t i) { return static_cast<SaveEntry*>(index[size_t(i)])->head.description; }
int32_t SavesList::GetGameKind(int32_t i) { return static_cast<SaveEntry*>(index[size_t(i)])->head.gameKind; }
// This kind comes from the save's settings, the one in GetGameKind from its operation definition.
int32_t SavesList::GetEntryKind(int32_t i) { return static_cast<SaveEntry*>(index[size_t(i)])->settings.gameKind; }
int32_t SavesList::GetStrengthSum(int32_t i) { return static_cast<SaveEntry*>(index[size_t(i)])->balance; }
int32_t SavesList::GetLeadingFreeSlots(int32_t i) { return static_cast<SaveEntry*>(index[size_t(i)])->firstMapSlot; }
int32_t SavesList::GetProgress(int32_t i) {
  const GameSettings& s = static_cast<SaveEntry*>(index[size_t(i)])->settings;
  // Progress in 128ths, multiplied before dividing to keep the fraction: 5 days of 20 give 5 * 128
  // / 20 = 32. The result is rounded down.
  return s.length > 0 ? s.daysPlayed * 128 / s.length : 0;  // no days: no progress
}
bool SavesList::CopyToPlayFolder(int32_t i) { return CopyIn(i, kFolderSave); }

// ---- maps ----

void GameMapList::AddEntry(const char* path, const char* name) {
  const char* dot = std::strchr(name, '.');
  const size_t baseLength = dot ? size_t(dot - name) : std::strlen(name);
  // The base name ends at the first dot, so "alpha.v2.txt" is listed as "alpha". Names with more
  // than 8 characters before it are left out without being read.
  if (baseLength > 8) return;
  auto* e = new MapEntry;
  std::memcpy(e->baseName, name, baseLength);
  e->baseName[baseLength] = '\0';
  if (map_ReadMapHeader(std::string(path) + name, e->info) == 1)
    Link(e);
  else
    delete e;
}

const char* GameMapList::GetName(int32_t i) { return static_cast<MapEntry*>(index[size_t(i)])->baseName; }

// ---- the six lists ----

void file_CreateGameLists() {
  file_FreeGameLists();
  file_MapList = new GameMapList(file_GameFolder(kFolderMaps), nullptr, nullptr, "*.txt");
  file_OperationList = new OpsList(file_GameFolder(kFolderOps), nullptr, nullptr, "*.*");
  file_BattleList = new OpsList(file_GameFolder(kFolderDataBattles), nullptr, nullptr, "*.*");
  file_UserBattleList = new OpsList(file_GameFolder(kFolderBattles), nullptr, nullptr, "*.*");
  file_SaveList = new SavesList(file_GameFolder(kFolderSave), nullptr, nullptr, "*.*");
  file_CampaignList = new OpsList(file_GameFolder(kFolderCampaign), nullptr, nullptr, "*.*");
  file_MapList->Refresh();
  file_OperationList->Refresh();
  file_BattleList->Refresh();
  file_UserBattleList->Refresh();
  file_SaveList->Refresh();
  file_CampaignList->Refresh();
}

void file_FreeGameLists() {
  Destroy(file_MapList);
  Destroy(file_OperationList);
  Destroy(file_BattleList);
  Destroy(file_UserBattleList);
  Destroy(file_SaveList);
  Destroy(file_CampaignList);
}
