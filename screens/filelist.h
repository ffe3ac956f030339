// The game file lists: battle maps, operations, battles, the player's battles, saved games and
// campaigns, each scanned from one folder, read head by head and kept sorted by file name.
#pragma once
#include <cstdint>
#include <vector>

#include "gen/ids.h"
#include "data/game_types.h"
#include "data/op.h"
#include "map/map_types.h"
#include "shell/file.h"
#include "shell/gdg.h"

constexpr int32_t kFileListPathSize = 260;

// What a list keeps of an operation head: name, description, game kind and version.
struct FileListHead {
  char name[261] = {};
  char description[53] = {};
  int32_t gameKind = 0;
  int32_t version = 0;
};

class DirectoryTraverser {
 public:
  DirectoryTraverser(DirectoryRef* folder, const char* pattern);
  virtual void AddEntry(const char* folderPath, const char* name) = 0;

  char pattern[20] = {};
  char folderPath[kFileListPathSize] = {};
  char pathBuffer[kFileListPathSize] = {};
  int32_t folderPathLength = 0;
  DirectoryRef* folder = nullptr;
};

class ListUpdater {
 public:
  virtual void FillRows(Gadget* listBox, int32_t first, int16_t* outCount, int32_t rowCount, uint32_t rowImage);
  virtual bool DeleteEntry(int32_t i) = 0;

  int32_t count = 0;
  ListBoxDraw rowDraw = nullptr;
  ListBoxClick rowSelect = nullptr;
};

class GameFileList : public DirectoryTraverser, public ListUpdater {
 public:
  GameFileList(DirectoryRef* folder, ListBoxDraw rowDraw, ListBoxClick rowSelect, const char* pattern);
  virtual int32_t GetEntryKind(int32_t i) { return GetGameKind(i); }
  virtual int32_t GetStrengthSum(int32_t) { return 0; }
  virtual int32_t GetLeadingFreeSlots(int32_t) { return 0; }
  virtual void Refresh() = 0;
  virtual const char* GetName(int32_t i) = 0;
  virtual const char* GetDescription(int32_t i) = 0;
  virtual const char* GetExtraText(int32_t i) = 0;
  virtual int32_t GetReserved(int32_t i) = 0;
  virtual int32_t GetGameKind(int32_t i) = 0;
  virtual bool CopyToPlayFolder(int32_t i) = 0;
  virtual int32_t GetProgress(int32_t i) = 0;
  bool DeleteEntry(int32_t) override { return false; }

  // Every entry starts with its scan position and ends with the link to the next one.
  struct Entry {
    int32_t position = 0;
    Entry* next = nullptr;
    virtual ~Entry() = default;
  };
  // The entries in sorted order (entry i of every operation).
  std::vector<Entry*> index;

 protected:
  // Empties the list, scans the folder calling AddEntry, builds and sorts the index by SortName.
  void Scan();
  void Clear();
  void Link(Entry* e);
  virtual const char* SortName(const Entry* e) const = 0;
  bool RemoveFile(int32_t i);
  bool CopyIn(int32_t i, int32_t folderKind);
  Entry* first = nullptr;
  int32_t scanned = 0;

 public:
  ~GameFileList();
};

class OpsList final : public GameFileList {
 public:
  using GameFileList::GameFileList;
  struct OpsEntry : Entry {
    char name[kFileListPathSize] = {};
    FileListHead head;
    char extra[20] = {};
    int32_t balance = 0;
    int8_t firstMapSlot = 44;
  };
  void AddEntry(const char* folderPath, const char* name) override;
  int32_t GetStrengthSum(int32_t i) override;
  int32_t GetLeadingFreeSlots(int32_t i) override;
  void Refresh() override;
  const char* GetName(int32_t i) override;
  const char* GetDescription(int32_t i) override;
  const char* GetExtraText(int32_t i) override;
  int32_t GetReserved(int32_t) override { return 0; }
  int32_t GetGameKind(int32_t i) override;
  bool CopyToPlayFolder(int32_t i) override;
  int32_t GetProgress(int32_t) override { return 0; }
  bool DeleteEntry(int32_t i) override { return RemoveFile(i); }

 protected:
  const char* SortName(const Entry* e) const override { return static_cast<const OpsEntry*>(e)->name; }
};

class SavesList final : public GameFileList {
 public:
  using GameFileList::GameFileList;
  struct SaveEntry : Entry {
    uint8_t zero = 0;
    char name[kFileListPathSize] = {};
    FileListHead head;
    GameSettings settings;
    char extra[20] = {};
    int32_t balance = 0;
    int8_t firstMapSlot = 44;
  };
  void AddEntry(const char* folderPath, const char* name) override;
  int32_t GetEntryKind(int32_t i) override;
  int32_t GetStrengthSum(int32_t i) override;
  int32_t GetLeadingFreeSlots(int32_t i) override;
  void Refresh() override;
  const char* GetName(int32_t i) override;
  const char* GetDescription(int32_t i) override;
  const char* GetExtraText(int32_t) override { return ""; }
  int32_t GetReserved(int32_t) override { return 0; }
  int32_t GetGameKind(int32_t i) override;
  bool CopyToPlayFolder(int32_t i) override;
  int32_t GetProgress(int32_t i) override;
  bool DeleteEntry(int32_t i) override { return RemoveFile(i); }

 protected:
  const char* SortName(const Entry* e) const override { return static_cast<const SaveEntry*>(e)->name; }
};

class GameMapList final : public GameFileList {
 public:
  using GameFileList::GameFileList;
  struct MapEntry : Entry {
    char baseName[9] = {};
    MapInfo info;
  };
  void AddEntry(const char* folderPath, const char* name) override;
  void Refresh() override { Scan(); }
  const char* GetName(int32_t i) override;
  const char* GetDescription(int32_t) override { return nullptr; }
  const char* GetExtraText(int32_t) override { return nullptr; }
  int32_t GetReserved(int32_t) override { return 0; }
  int32_t GetGameKind(int32_t) override { return 0; }
  bool CopyToPlayFolder(int32_t) override { return false; }
  int32_t GetProgress(int32_t) override { return 0; }

 protected:
  const char* SortName(const Entry* e) const override { return static_cast<const MapEntry*>(e)->baseName; }
};

// The six lists (null until file_CreateGameLists and after file_FreeGameLists).
extern GameMapList* file_MapList;
extern OpsList* file_OperationList;
extern OpsList* file_BattleList;
extern OpsList* file_UserBattleList;
extern SavesList* file_SaveList;
extern OpsList* file_CampaignList;

void file_CreateGameLists();
// The command screen's lower-list selection, reset to 0 when a deletion leaves it past the end.
int32_t& file_LowerSelection();
// True when name matches the Windows wildcard pattern ("*", "?"; "*.*" matches every name), ignoring case.
bool file_MatchPattern(const char* pattern, const char* name);

void file_FreeGameLists();  // destroys the six game file lists (shutdown)
// The row-draw and row-select callbacks of the five lists.
uint8_t file_DrawBattleRow(ListBoxRow* row, const Rect& rect, int32_t argument);
uint8_t file_DrawOperationRow(ListBoxRow* row, const Rect& rect, int32_t argument);
uint8_t file_DrawCampaignRow(ListBoxRow* row, const Rect& rect, int32_t argument);
uint8_t file_DrawUserBattleRow(ListBoxRow* row, const Rect& rect, int32_t argument);
uint8_t file_DrawSaveRow(ListBoxRow* row, const Rect& rect, int32_t argument);
uint8_t file_SelectBattleRow(ListBoxRow* row, const Rect& rect, int32_t x, int32_t y);
uint8_t file_SelectOperationRow(ListBoxRow* row, const Rect& rect, int32_t x, int32_t y);
uint8_t file_SelectCampaignRow(ListBoxRow* row, const Rect& rect, int32_t x, int32_t y);
uint8_t file_SelectUserBattleRow(ListBoxRow* row, const Rect& rect, int32_t x, int32_t y);
uint8_t file_SelectSaveRow(ListBoxRow* row, const Rect& rect, int32_t x, int32_t y);
