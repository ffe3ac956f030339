// File-system stand-in: paths in the game's Windows form ("\" separators, names in any case) are
// turned into real paths here, and only here, at the moment a file or folder is opened.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace pf {

// The real path for a game path: "\" becomes "/", and each component that does not exist as
// written is looked up case-insensitively in its folder. A component ".." is refused (false).
// A missing last component (a file still to be created) keeps the name as written.
bool fs_Resolve(const std::string& gamePath, std::string* real);
// True for a name that, joined to a folder, stays inside it: not absolute ("/", "\" or a drive
// letter), no ".." component.
bool fs_IsPlainRelative(const std::string& name);

// Folders.
std::string fs_CurrentFolder();  // empty when it cannot be read
bool fs_EnterFolder(const std::string& gamePath);
bool fs_FolderExists(const std::string& gamePath);

// Read-only file handles.
struct FsFile;
FsFile* fs_OpenRead(const std::string& gamePath, bool sequential);
// Bytes read (0 at the end), or -1 on a read error.
int64_t fs_Read(FsFile* file, void* buffer, size_t n);
bool fs_Seek(FsFile* file, int64_t offset);
bool fs_Size(FsFile* file, int64_t* size);
bool fs_Close(FsFile* file);  // frees the handle; false when the close failed

bool fs_Delete(const std::string& gamePath);
bool fs_MakeWritable(const std::string& gamePath);  // false when missing
// Copies over an existing target: 0, 7 when the source cannot be opened, 6 when the copy fails.
int32_t fs_Copy(const std::string& source, const std::string& target);

// Buffered standard streams on a game path (null when it cannot be opened or is refused).
std::FILE* fs_OpenStream(const std::string& gamePath, const char* mode);

}  // namespace pf
