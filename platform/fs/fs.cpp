// File-system stand-in: game paths to real paths, folder changes, read handles and streams.
#include "platform/fs/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace pf {

namespace {

// Empty parts are dropped, so "Data\maps//a.bin" gives Data, maps and a.bin. A leading slash
// leaves no trace here; callers that care must test the first character themselves.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as an existing
// name.
bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of folder whose name equals name ignoring case; empty when none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
  // An empty folder means the root, because fs_Resolve builds absolute paths from an empty prefix.
  DIR* d = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (!d) return {};
  std::string found;
  // If several entries differ only in case, the first one readdir returns wins, and that order is
  // not sorted.
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

bool fs_IsPlainRelative(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  // Whole components are compared, so "a..b" passes while "a\..\b" is refused.
  for (const std::string& part : Split(name))
    if (part == "..") return false;
  return true;
}

// Walks the path one component at a time, building on the spelling found so far. With data/maps on
// disk, "Data\MAPS\New.sav" becomes "data/maps/New.sav". On false, *real is left untouched.
bool fs_Resolve(const std::string& gamePath, std::string* real) {
  if (gamePath.empty()) return false;
  const bool absolute = gamePath[0] == '/' || gamePath[0] == '\\';
  const std::vector<std::string> parts = Split(gamePath);
  for (const std::string& part : parts)
    if (part == "..") return false;
  std::string out = absolute ? "" : ".";
  bool missing = false;  // once a component is missing, the rest are kept as written
  for (const std::string& part : parts) {
    if (part == ".") continue;
    const std::string exact = out + "/" + part;
    // The exact spelling is tried first: it saves a folder scan and beats an entry that differs
    // only in case.
    if (!missing && !Exists(exact)) {
      const std::string match = FindInFolder(out, part);
      if (!match.empty()) {
        out += "/" + match;
        continue;
      }
      missing = true;
    }
    out = exact;
  }
  // A path of slashes alone has no components and would otherwise come out empty.
  if (out.empty()) out = "/";
  if (!absolute && out.size() > 2) out = out.substr(2);  // drop "./"
  *real = out;
  return true;
}

std::string fs_CurrentFolder() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return {};
  return buf;
}

// chdir acts on the whole process, so relative game paths resolved later start from the new
// folder.
bool fs_EnterFolder(const std::string& gamePath) {
  std::string real;
  return fs_Resolve(gamePath, &real) && ::chdir(real.c_str()) == 0;
}

bool fs_FolderExists(const std::string& gamePath) {
  std::string real;
  struct stat st;
  return fs_Resolve(gamePath, &real) && ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct FsFile {
  int fd = -1;
};

FsFile* fs_OpenRead(const std::string& gamePath, bool sequential) {
  std::string real;
  if (!fs_Resolve(gamePath, &real)) return nullptr;
  const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // Opening a folder read-only succeeds on POSIX, so the type is checked on the open descriptor
  // before a handle is made.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  if (sequential) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return new FsFile{fd};
}

// read may deliver fewer bytes than asked, so the loop goes on until n bytes or the end of the
// file. A result below n therefore means the end was reached. After an error the bytes already
// read are not reported.
int64_t fs_Read(FsFile* file, void* buffer, size_t n) {
  if (!file) return -1;
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(file->fd, static_cast<char*>(buffer) + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got);
}

bool fs_Seek(FsFile* file, int64_t offset) {
  return file && offset >= 0 && ::lseek(file->fd, offset, SEEK_SET) == offset;
}

bool fs_Size(FsFile* file, int64_t* size) {
  struct stat st;
  if (!file || ::fstat(file->fd, &st) != 0) return false;
  *size = st.st_size;
  return true;
}

bool fs_Close(FsFile* file) {
  if (!file) return false;
  const bool ok = ::close(file->fd) == 0;
  // The handle is freed even when close fails, so the caller must not use it or close it again.
  delete file;
  return ok;
}

bool fs_Delete(const std::string& gamePath) {
  std::string real;
  struct stat st;
  // lstat makes a symbolic link count as itself: the link is removed and its target stays.
  return fs_Resolve(gamePath, &real) && ::lstat(real.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
         ::unlink(real.c_str()) == 0;
}

bool fs_MakeWritable(const std::string& gamePath) {
  std::string real;
  struct stat st;
  if (!fs_Resolve(gamePath, &real) || ::stat(real.c_str(), &st) != 0) return false;
  return ::chmod(real.c_str(), st.st_mode | S_IWUSR) == 0;
}

int32_t fs_Copy(const std::string& source, const std::string& target) {
  FsFile* in = fs_OpenRead(source, true);
  if (!in) return 7;
  std::string real;
  if (!fs_Resolve(target, &real)) {
    fs_Close(in);
    return 6;
  }
  // Written beside the target and renamed over it, so a failed copy leaves the old target.
  const std::string temp = real + ".copy";
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  char buf[65536];
  while (ok) {
    const int64_t n = fs_Read(in, buf, sizeof buf);
    if (n < 0) ok = false;
    if (n <= 0) break;
    // write may take only part of the buffer; done marks where the next attempt resumes, and an
    // interrupted call is simply repeated.
    for (int64_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        ok = false;
      else
        done += w;
    }
  }
  fs_Close(in);
  // A delayed write error can surface at close, so its result decides whether the rename may
  // happen.
  if (out >= 0 && ::close(out) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), real.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return 6;
  }
  return 0;
}

std::FILE* fs_OpenStream(const std::string& gamePath, const char* mode) {
  std::string real;
  if (!mode || !fs_Resolve(gamePath, &real)) return nullptr;
  return std::fopen(real.c_str(), mode);
}

}  // namespace pf
