// Process and system information: the program's path, the working folder, memory, the system's
// version and language, and the drive and folder checks of the installation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

// Full path of the running program; empty on failure.
std::string proc_ProgramPath();
bool proc_SetCurrentFolder(const std::string& path);
std::string proc_CurrentFolder();

uint64_t proc_TotalPhysicalMemory();  // bytes; 0 when unknown
// Platform id and version of the platform this stand-in implements: 2 (the NT family), 5.1.
// False when the system cannot be queried.
bool proc_Version(int32_t* platformId, int32_t* major, int32_t* minor);
// Language id of the user's locale: primary language in the low 10 bits (9 English, 4 Chinese,
// 17 Japanese, 18 Korean, ...), sub-language above.
uint16_t proc_DefaultLanguage();

// Drive types, as the install check tests them.
enum class DriveType : int32_t {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6
};
DriveType proc_DriveType(const std::string& path);
// False when the folder's attributes cannot be read; else *readOnly tells whether it can be written.
bool proc_FolderAttributes(const std::string& path, bool* readOnly);

// The calling thread's last error, as the platform's numeric error codes (2 file not found,
// 5 access denied, 8 not enough memory, 32 sharing violation, 1006 invalid (empty) file, ...).
uint32_t proc_LastError();
void proc_SetLastError(uint32_t code);
// Sets the last error from a POSIX errno value.
void proc_SetLastErrorFromErrno(int errnoValue);
// The system's description of an error code.
std::string proc_ErrorText(uint32_t code);

// Starts the program at path with its arguments, directly (never through a shell), and leaves it
// running; false when it is missing or cannot be started.
bool proc_StartProgram(const std::string& path, const std::vector<std::string>& args = {});
// Opens a web address in the desktop's browser through "xdg-open" found on the search path; false
// when there is none or it cannot be started.
bool proc_OpenAddress(const std::string& url);

// Ends the process with the code after flushing the standard streams. An exit hook, when set, is
// called first; a test program's hook throws, so that an unexpected exit fails the test under way
// instead of ending the program.
[[noreturn]] void proc_Exit(int code);
using ExitHook = void (*)(int code);
void proc_SetExitHook(ExitHook hook);

}  // namespace pf
