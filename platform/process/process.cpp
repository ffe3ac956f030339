// Process and system information from POSIX and /proc.
#include "platform/process/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pf {

// Answers questions about the program, its folders, memory, locale and drives through POSIX calls
// and /proc, and starts or ends programs. Failed queries come back as an empty string, 0, false
// or, for drives, NoRootDir. Two pieces of state outlive a call: the last error, which
// proc_SetLastErrorFromErrno fills and proc_ErrorText puts into words, and the exit hook that
// proc_Exit runs. proc_OpenAddress finds the opener and leaves the start to proc_StartProgram.
std::string proc_ProgramPath() {
  char buf[4096];
  // readlink adds no terminator, so one byte is kept back and the zero is set at index n, at most
  // 4095.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

bool proc_SetCurrentFolder(const std::string& path) { return !path.empty() && ::chdir(path.c_str()) == 0; }

std::string proc_CurrentFolder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

uint64_t proc_TotalPhysicalMemory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long size = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it cannot tell, so both must be positive before the casts to
  // unsigned.
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

bool proc_Version(int32_t* platformId, int32_t* major, int32_t* minor) {
  utsname u{};
  if (::uname(&u) != 0) return false;
  // The kernel's own numbers do not compare with the platform versions the game tests: the
  // stand-in reports the platform level it implements, the NT family at 5.1.
  if (platformId) *platformId = 2;
  if (major) *major = 5;
  if (minor) *minor = 1;
  return true;
}

uint16_t proc_DefaultLanguage() {
  static const std::pair<const char*, uint16_t> languages[] = {
      {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A},
      {"fi", 0x0B}, {"fr", 0x0C}, {"hu", 0x0E}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13},
      {"no", 0x14}, {"nb", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ru", 0x19}, {"sv", 0x1D}, {"tr", 0x1F}};
  const char* lang = nullptr;
  // The first variable that is set and not empty wins. If none is, lang ends up null or empty and
  // the length test below keeps English.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if ((lang = std::getenv(var)) && *lang) break;
  uint16_t primary = 0x09;
  if (lang && std::strlen(lang) >= 2)
    for (const auto& [code, id] : languages)
      if (std::strncmp(lang, code, 2) == 0) primary = id;
  // The sub-language is fixed at 1, above the ten primary bits. "de_DE.UTF-8" matches "de" and
  // gives 0x0407; "C" is too short to match and gives 0x0409.
  return static_cast<uint16_t>(primary | (1u << 10));
}

DriveType proc_DriveType(const std::string& path) {
  struct statfs fs {};
  if (path.empty() || ::statfs(path.c_str(), &fs) != 0) return DriveType::NoRootDir;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
      return DriveType::CdRom;
    case 0x6969:      // NFS
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x517B:      // SMB
      return DriveType::Remote;
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
      return DriveType::RamDisk;
    default:
      return DriveType::Fixed;
  }
}

bool proc_FolderAttributes(const std::string& path, bool* readOnly) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  struct statvfs vfs {};
  // Read-only as an attribute: no write permission bit for the owner (which binds even the
  // superuser), no write access, or a read-only mount.
  bool ro = !(st.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0;
  if (::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) ro = true;
  if (readOnly) *readOnly = ro;
  return true;
}

namespace {
// Held per thread, so a failure in one thread cannot overwrite the code another is about to read.
// Reading does not clear it.
thread_local uint32_t t_lastError = 0;
}

uint32_t proc_LastError() { return t_lastError; }
void proc_SetLastError(uint32_t code) { t_lastError = code; }

void proc_SetLastErrorFromErrno(int e) {
  switch (e) {
    case 0:
      t_lastError = 0;
      break;
    case ENOENT:
      t_lastError = 2;
      break;
    case ENOTDIR:
      t_lastError = 3;
      break;
    case EMFILE:
    case ENFILE:
      t_lastError = 4;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      t_lastError = 5;
      break;
    case ENOMEM:
      t_lastError = 8;
      break;
    case EWOULDBLOCK:
      t_lastError = 32;
      break;
    case ENOSPC:
      t_lastError = 112;
      break;
    case EINVAL:
      t_lastError = 87;
      break;
    default:
      t_lastError = 31;
      break;  // a device attached to the system is not functioning
  }
}

std::string proc_ErrorText(uint32_t code) {
  switch (code) {
    case 0:
      return "The operation completed successfully.";
    case 2:
      return "The system cannot find the file specified.";
    case 3:
      return "The system cannot find the path specified.";
    case 4:
      return "The system cannot open the file.";
    case 5:
      return "Access is denied.";
    case 8:
      return "Not enough storage is available to process this command.";
    case 32:
      return "The process cannot access the file because it is being used by another process.";
    case 87:
      return "The parameter is incorrect.";
    case 112:
      return "There is not enough space on the disk.";
    case 1006:
      return "The volume for a file has been externally altered so that the opened file is no longer valid.";
    // Code 31, the fallback of proc_SetLastErrorFromErrno, has no case of its own and gets its
    // text here.
    default:
      return "A device attached to the system is not functioning.";
  }
}

namespace {
ExitHook g_exitHook = nullptr;
}  // namespace

void proc_SetExitHook(ExitHook hook) { g_exitHook = hook; }

void proc_Exit(int code) {
  // A hook that throws skips the flush and the exit below; if it returns, the process still ends.
  if (g_exitHook) g_exitHook(code);
  std::fflush(nullptr);
  std::exit(code);
}

bool proc_StartProgram(const std::string& path, const std::vector<std::string>& args) {
  if (path.empty() || access(path.c_str(), X_OK) != 0) return false;
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  // These pointers refer to the caller's own strings, which outlive the call. The null added last
  // marks the end of the list for posix_spawn.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

bool proc_OpenAddress(const std::string& url) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  // The loop ends when at passes the size, which happens after the last entry. For
  // "/usr/bin:/bin", 13 characters long, at goes 0, 9, 14.
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(at, end - at);
    at = end + 1;
    if (dir.empty() || dir[0] != '/') continue;  // only absolute folders, never the current one
    const std::string opener = dir + "/xdg-open";
    // The first executable opener decides: if starting it fails, later folders are not tried. The
    // address is passed as one argument, unsplit.
    if (access(opener.c_str(), X_OK) == 0) return proc_StartProgram(opener, {url});
  }
  return false;
}

}  // namespace pf
