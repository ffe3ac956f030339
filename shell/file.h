// Folders and files: the table of 32 registered folders, the game's folder layout, read-only
// game files with numeric result codes, and the retrying buffered streams of the readers.
// Paths keep the game's Windows form ("Data\Base\"); the platform layer resolves them on opening.
#pragma once
#include <cstdint>
#include <cstdio>

namespace pf {
struct FsFile;
}

inline constexpr int32_t kDirectorySlots = 32;
inline constexpr int32_t kPathSize = 260;  // path buffers: at most 259 characters

// Result codes of the file layer.
enum : int32_t {
  kFileOk = 0,
  kFileCannotRegister = 2,  // a folder to register cannot be entered
  kFileNoCurrent = 3,       // no slot holds the current folder; a folder cannot be made current
  kFileError = 4,           // bad slot, cannot open, read error or short read, seek or size failure
  kFileNotOpen = 6,         // close of a file not open; copy failed
  kFileNoDelete = 7,        // delete failed; copy source cannot be opened
  kFileEnd = 9,             // a read returned no byte at all
};

struct DirectorySlot {
  int32_t inUse;
  int32_t builtIn;  // slots 0..2: the starting current folder, the Windows and System folders
  char* path;
};

// A reference to a folder slot: a heap-allocated slot index. Released references hold 32.
using DirectoryRef = int16_t;

// One read-only file of a folder.
struct GameFile {
  pf::FsFile* handle;  // null while closed
  char* path;          // kPathSize bytes
  int32_t kind;        // always 1: a disk file opened for reading
  int32_t state;       // 1 closed, 2 open
};
enum : int32_t { kGameFileClosed = 1, kGameFileOpen = 2 };

// ---- Folder table ----
int32_t file_InitDirectorySlots();  // 0; fatal 30452 when a built-in folder cannot be read
int32_t file_FreeFolderPaths();     // 0
void file_StripTrailingSlash(char* path);
// A sub-folder (parent and name) or an absolute folder (the name, or the current folder).
int32_t file_RegisterFolder(DirectoryRef* parent, const char* name, DirectoryRef** out);
int32_t file_FindCurrentFolder(int16_t* out);
int32_t file_EnterFolder(DirectoryRef* ref);
DirectoryRef* file_ReleaseFolder(DirectoryRef* ref);  // null
const char* file_FolderPath(int16_t index);           // null for a bad or free slot
const DirectorySlot* file_Slot(int32_t index);        // null outside 0..31

// ---- The game's folders ----
enum GameFolder : int32_t {
  kFolderGame = 0,
  kFolderVideos,       // "Videos"
  kFolderTemp,         // "Temp\"
  kFolderLocalFX,      // "LocalFX\"
  kFolderSave,         // "Games\Save\"
  kFolderBattles,      // "Games\Battles\" (copies for play)
  kFolderGraphics,     // "Graphics\"
  kFolderData,         // "Data"
  kFolderHelp,         // "\Data\HELP\"
  kFolderDataBattles,  // "\Data\Battles\"
  kFolderOps,          // "\Data\Ops\"
  kFolderCampaign,     // "\Data\Campaign\"
  kFolderTutorial,     // "\Data\Bootcamp\"
  kFolderMaps,         // "Maps\"
  kGameFolderCount
};
void file_MakeGameFolders();                   // once; a second call is fatal (31003)
DirectoryRef* file_GameFolder(int32_t which);  // null before the layout is made
// 0 the database folder, 1 the maps folder, 2 the "Camp_Ops" folder; null otherwise.
const char* file_GamePath(int32_t i);
void file_FreeGameFolders();

// ---- Files ----
int32_t file_New(DirectoryRef* ref, const char* name, int32_t kind, GameFile** out);
int32_t file_Exists(GameFile* file, uint8_t* out);
int32_t file_OpenRead(GameFile* file);
int32_t file_Read(GameFile* file, void* buffer, uint32_t n);
int32_t file_Seek(GameFile* file, uint32_t offset);
int32_t file_GetSize(GameFile* file, uint32_t* out);
int32_t file_Close(GameFile* file);
void file_Dispose(GameFile* file);
int32_t file_Delete(GameFile* file);
int32_t file_Copy(GameFile* source, GameFile* target);

// ---- Streams ----
// Three attempts; then the warning and the orderly shutdown: never null.
std::FILE* file_OpenRetry(const char* name, const char* mode);
void file_ReportOpenFailure(const char* name, int32_t mode);
// Retries a write that wrote nothing twice with a warning, then shuts down.
size_t file_WriteRetry(const void* data, size_t size, size_t count, std::FILE* stream);
size_t file_ReadStream(void* data, size_t size, size_t count, std::FILE* stream);
char* file_GetLineStream(char* buffer, int32_t n, std::FILE* stream);
int32_t file_GetCharStream(std::FILE* stream);
int32_t file_CloseStream(std::FILE* stream);
int32_t file_ReadLine(char* buffer, int32_t n, std::FILE* stream);     // keeps the line feed
int32_t file_ReadLineRaw(char* buffer, int32_t n, std::FILE* stream);  // stops at LF or CR
