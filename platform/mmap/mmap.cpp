// File mapping on mmap; Windows-style sharing through advisory file locks.
#include "platform/mmap/mmap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/process.h"

namespace pf {

// Opens a file with a sharing lock, maps it whole from its start and releases both again. The
// descriptor from opening is passed to the size, mapping and closing calls, and the mapping call
// should get the same mode, since the lock was chosen by it. Failures set the process layer's last
// error.
int mm_OpenFile(const char* path, MapMode mode) {
  const int flags = (mode == MapMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  const int fd = path ? ::open(path, flags) : -1;
  if (fd < 0) {
    proc_SetLastErrorFromErrno(path ? errno : ENOENT);
    return -1;
  }
  struct stat st {};
  // A directory can be opened for reading, so the type is checked here before anything is mapped.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    proc_SetLastError(5);
    ::close(fd);
    return -1;
  }
  // Readers share with readers; copy-on-write and read-write share with nobody.
  if (::flock(fd, (mode == MapMode::ReadOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    proc_SetLastError(32);
    ::close(fd);
    return -1;
  }
  proc_SetLastError(0);
  return fd;
}

int64_t mm_FileSize(int file) {
  struct stat st {};
  if (::fstat(file, &st) != 0) {
    proc_SetLastErrorFromErrno(errno);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

void* mm_MapView(int file, int64_t size, MapMode mode) {
  if (size <= 0) {
    proc_SetLastError(1006);  // an empty file cannot be mapped
    return nullptr;
  }
  const int prot = mode == MapMode::ReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
  // Private pages keep writes in memory, so copy-on-write leaves the file unchanged; read-write
  // changes reach it.
  const int share = mode == MapMode::CopyOnWrite ? MAP_PRIVATE : MAP_SHARED;
  void* view = ::mmap(nullptr, static_cast<size_t>(size), prot, share, file, 0);
  if (view == MAP_FAILED) {
    proc_SetLastErrorFromErrno(errno);
    return nullptr;
  }
  return view;
}

void mm_UnmapView(void* view, int64_t size) {
  // Accepts the null view of a failed mapping; size must be the one mapped.
  if (view && size > 0) ::munmap(view, static_cast<size_t>(size));
}

void mm_CloseFile(int file) {
  if (file >= 0) ::close(file);
}

}  // namespace pf
