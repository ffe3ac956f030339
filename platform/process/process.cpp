// Process and system information from POSIX and /proc.
#include "platform/process/process.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pf {

std::string proc_ProgramPath() {
  char buf[4096];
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
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

bool proc_Version(int32_t* platformId, int32_t* major, int32_t* minor) {
  utsname u{};
  if (::uname(&u) != 0) return false;
  int ma = 0, mi = 0;
  std::sscanf(u.release, "%d.%d", &ma, &mi);
  if (platformId) *platformId = 2;
  if (major) *major = ma;
  if (minor) *minor = mi;
  return true;
}

uint16_t proc_DefaultLanguage() {
  static const std::pair<const char*, uint16_t> languages[] = {
      {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A},
      {"fi", 0x0B}, {"fr", 0x0C}, {"hu", 0x0E}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13},
      {"no", 0x14}, {"nb", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ru", 0x19}, {"sv", 0x1D}, {"tr", 0x1F}};
  const char* lang = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if ((lang = std::getenv(var)) && *lang) break;
  uint16_t primary = 0x09;
  if (lang && std::strlen(lang) >= 2)
    for (const auto& [code, id] : languages)
      if (std::strncmp(lang, code, 2) == 0) primary = id;
  return static_cast<uint16_t>(primary | (1u << 10));
}

DriveType proc_DriveType(const std::string& path) {
  struct statfs fs{};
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
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  struct statvfs vfs{};
  bool ro = ::access(path.c_str(), W_OK) != 0;
  if (::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) ro = true;
  if (readOnly) *readOnly = ro;
  return true;
}

void proc_Exit(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace pf
