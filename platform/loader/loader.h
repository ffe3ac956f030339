// Loading libraries by name and finding their entries. Built-in stand-ins answer to their
// platform names; real shared libraries are searched in the program's folder, then the system folder.
#pragma once
#include <string>

namespace pf {

struct Module;

// Result codes of a failed open or look-up, as the callers report them.
constexpr long kLdrModuleNotFound = 126;
constexpr long kLdrEntryNotFound = 127;

// Entry look-up of a built-in module: by name when name is non-null, else by ordinal.
using BuiltinLookup = void* (*)(const char* name, int ordinal);

// Makes a stand-in answer to moduleName (compared without case). Later registrations replace earlier.
void ldr_RegisterBuiltin(const char* moduleName, BuiltinLookup lookup);
void ldr_UnregisterBuiltin(const char* moduleName);

// Opens a module: built-ins first, then <program folder>/name, then <system folder>/name,
// names matched without case. Null on failure, with ldr_LastError() set.
Module* ldr_Open(const char* name);
// Opens a real shared library at an exact path (no built-ins, no search). The library's attach
// runs as its constructor; if it exports `int pf_attached()` and that answers 0, the library is
// closed again and the open fails with kLdrInitFailed. Detach runs as its destructor.
Module* ldr_OpenPath(const std::string& path);
void ldr_Close(Module* module);

// A real library refused its attach (its exported `int pf_attached()` answered 0).
constexpr long kLdrInitFailed = 1114;

// Entry by name; null with ldr_LastError() = kLdrEntryNotFound when absent. A real library whose
// export names would clash with the C library's provides them through an exported
// `void* pf_export(const char*)`; other names are its plain symbols.
void* ldr_Entry(Module* module, const char* name);
// Entry by ordinal. A real library provides ordinals through an exported
// `void* pf_ordinal(int)`; a built-in through its lookup.
void* ldr_EntryByOrdinal(Module* module, int ordinal);

// Full path of a real module's file; the registered name for a built-in.
std::string ldr_ModulePath(const Module* module);
// Path of the shared library (or program) that contains the given code address.
std::string ldr_PathOfAddress(const void* address);

// Folder of the running program, ending without a separator.
std::string ldr_ProgramFolder();
// Folder of the platform's own libraries: QV5_SYSTEM_DIR, else the build's default.
std::string ldr_SystemFolder();
// The platform's Windows folder: QV5_WINDOWS_DIR, else the system folder.
std::string ldr_WindowsFolder();

long ldr_LastError();  // of the calling thread

}  // namespace pf
