// Memory-mapped files and the exception that a failed mapping throws.
#include "shell/mmap.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/mmap/mmap.h"
#include "platform/process/process.h"

// Maps a whole file into memory for the life of an object and reports failure by throwing an
// exception that holds the system's error code and text. The constructor opens, measures and maps
// in that order. When a later step fails it closes the file itself, because a constructor that
// throws gets no destructor call.
QVException::QVException() { text[0] = 0; }
QVException::QVException(const QVException& other) { std::memcpy(text, other.text, sizeof text); }
QVException& QVException::operator=(const QVException& other) {
  std::memcpy(text, other.text, sizeof text);
  return *this;
}
QVException::~QVException() = default;

QVWinException::QVWinException() : code(pf::proc_LastError()) {
  std::snprintf(text, sizeof text, "%s", pf::proc_ErrorText(code).c_str());
}
QVWinException::QVWinException(const QVWinException& other) : QVException(other), code(other.code) {}
QVWinException& QVWinException::operator=(const QVWinException& other) {
  QVException::operator=(other);
  code = other.code;
  return *this;
}
QVWinException::~QVWinException() = default;

AutoMemoryMap::AutoMemoryMap(const char* path, int32_t mode) {
  // Any unknown mode falls back to read-only.
  const auto m = static_cast<pf::MapMode>(mode == kMapCopyOnWrite || mode == kMapReadWrite ? mode : kMapReadOnly);
  file_ = pf::mm_OpenFile(path, m);
  if (file_ < 0) throw QVWinException();
  const int64_t size = pf::mm_FileSize(file_);
  if (size < 0 || size > 0x7FFFFFFF) {
    // An oversized file is no system failure, so an error code is set by hand for QVWinException
    // to pick up.
    if (size > 0x7FFFFFFF) pf::proc_SetLastError(8);
    QVWinException failure;
    pf::mm_CloseFile(file_);
    throw failure;
  }
  size_ = static_cast<int32_t>(size);
  mapping_ = 1;
  view_ = pf::mm_MapView(file_, size_, m);
  if (!view_) {
    QVWinException failure;  // taken before the closes can change the last error
    mapping_ = 0;
    pf::mm_CloseFile(file_);
    throw failure;
  }
}

AutoMemoryMap::~AutoMemoryMap() { Close(); }

void* AutoMemoryMap::Data() { return view_; }
int32_t AutoMemoryMap::Size() { return size_; }

// Each handle is reset once released, so the destructor's call after an explicit one does nothing.
void AutoMemoryMap::Close() {
  if (view_) pf::mm_UnmapView(view_, size_);
  view_ = nullptr;
  mapping_ = 0;
  if (file_ >= 0) pf::mm_CloseFile(file_);
  file_ = -1;
}
