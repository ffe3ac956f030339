// File mapping: a whole file mapped into memory, read-only, copy-on-write or read-write, with
// the sharing rules the callers expect (read-only maps share with readers; the others share with
// nobody). Failures set proc_LastError.
#pragma once
#include <cstdint>

namespace pf {

enum class MapMode : int32_t { ReadOnly = 0, CopyOnWrite = 1, ReadWrite = 2 };

// Opens an existing file for the mode; -1 on failure (32 when the sharing is refused).
int mm_OpenFile(const char* path, MapMode mode);
// The file's size in bytes; -1 on failure.
int64_t mm_FileSize(int file);
// Maps size bytes from offset 0; null on failure (1006 for an empty file).
void* mm_MapView(int file, int64_t size, MapMode mode);
void mm_UnmapView(void* view, int64_t size);
void mm_CloseFile(int file);

}  // namespace pf
