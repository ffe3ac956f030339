// Loader stand-in over dlopen, with a table of built-in modules.
#include "platform/loader/loader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#ifndef QV5_DEFAULT_SYSTEM_DIR
// Opens modules by name or path and finds their entry points, whether they are real shared
// libraries or tables registered inside the program. ldr_Open tries the built-ins first, then the
// program's folder and the system folder, and passes a file it finds to ldr_OpenPath. The Module
// returned belongs to the caller until ldr_Close. The built-in list is shared under g_mutex, while
// the last error is kept per thread.
#define QV5_DEFAULT_SYSTEM_DIR ""
#endif

namespace pf {

struct Module {
  std::string name;
  std::string path;
  void* handle = nullptr;           // dlopen handle of a real library
  BuiltinLookup builtin = nullptr;  // lookup of a built-in
};

namespace {
// Written on failure and not cleared by success, so it tells something only right after a call
// that failed.
thread_local long t_lastError = 0;

struct Builtin {
  std::string name;
  BuiltinLookup lookup;
};
std::mutex g_mutex;
// Built at first use, so modules can be registered from static initialisers. Callers hold g_mutex
// while they use the list.
std::vector<Builtin>& Builtins() {
  static std::vector<Builtin> list;
  return list;
}

// Finds a file in folder whose name equals name without regard to case.
std::string FindNoCase(const std::string& folder, const std::string& name) {
  // An exact match wins without reading the folder; otherwise "tqlan.dll" also finds "TQLAN.dll".
  std::string exact = folder + "/" + name;
  if (access(exact.c_str(), F_OK) == 0) return exact;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* e = readdir(dir)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = folder + "/" + e->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}
// A symbol of the library itself, not of one it depends on (dlsym would also search those).
void* OwnSymbol(void* handle, const char* name) {
  void* p = dlsym(handle, name);
  if (!p) return nullptr;
  link_map* map = nullptr;
  Dl_info info{};
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(p, &info)) return nullptr;
  // Compares the load address of the object that holds the symbol with that of the opened library;
  // a symbol from a dependency has another base and is refused.
  return info.dli_fbase == reinterpret_cast<void*>(map->l_addr) ? p : nullptr;
}
}  // namespace

void ldr_RegisterBuiltin(const char* moduleName, BuiltinLookup lookup) {
  std::lock_guard lock(g_mutex);
  for (auto& b : Builtins())
    if (strcasecmp(b.name.c_str(), moduleName) == 0) {
      // Only later opens see the new lookup, as an open Module holds its own copy of the pointer.
      b.lookup = lookup;
      return;
    }
  Builtins().push_back({moduleName, lookup});
}

void ldr_UnregisterBuiltin(const char* moduleName) {
  std::lock_guard lock(g_mutex);
  auto& list = Builtins();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (strcasecmp(it->name.c_str(), moduleName) == 0) {
      list.erase(it);
      return;
    }
}

Module* ldr_OpenPath(const std::string& path) {
  // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps
  // the library's symbols from serving libraries loaded later.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    t_lastError = kLdrModuleNotFound;
    return nullptr;
  }
  // The hook is optional: a library without pf_attached is accepted, and one whose hook returns 0
  // is closed again.
  if (auto attached = reinterpret_cast<int (*)()>(dlsym(h, "pf_attached")); attached && !attached()) {
    dlclose(h);
    t_lastError = kLdrInitFailed;
    return nullptr;
  }
  auto* m = new Module;
  m->handle = h;
  m->path = path;
  auto slash = path.find_last_of('/');
  m->name = slash == std::string::npos ? path : path.substr(slash + 1);
  return m;
}

Module* ldr_Open(const char* name) {
  if (!name || !*name) {
    t_lastError = kLdrModuleNotFound;
    return nullptr;
  }
  {
    // The lock ends with this block, before any dlopen, so a library's initialisers can register
    // built-ins without blocking on it.
    std::lock_guard lock(g_mutex);
    for (auto& b : Builtins())
      if (strcasecmp(b.name.c_str(), name) == 0) {
        auto* m = new Module;
        m->name = b.name;
        m->path = b.name;
        m->builtin = b.lookup;
        return m;
      }
  }
  for (const std::string& folder : {ldr_ProgramFolder(), ldr_SystemFolder()}) {
    if (folder.empty()) continue;
    std::string path = FindNoCase(folder, name);
    // The first file found decides: if it fails to load, the next folder is not tried.
    if (!path.empty()) return ldr_OpenPath(path);
  }
  t_lastError = kLdrModuleNotFound;
  return nullptr;
}

void ldr_Close(Module* module) {
  if (!module) return;
  if (module->handle) dlclose(module->handle);
  delete module;
}

void* ldr_Entry(Module* module, const char* name) {
  void* p = nullptr;
  if (module && name) {
    if (module->builtin) {
      // Built-ins are asked with ordinal 0 for a name, and with a null name for an ordinal.
      p = module->builtin(name, 0);
    } else {
      auto table = reinterpret_cast<void* (*)(const char*)>(dlsym(module->handle, "pf_export"));
      // When the library has a pf_export table its answer is final; a name it lacks is not looked
      // up among the library's symbols.
      p = table ? table(name) : OwnSymbol(module->handle, name);
    }
  }
  if (!p) t_lastError = kLdrEntryNotFound;
  return p;
}

void* ldr_EntryByOrdinal(Module* module, int ordinal) {
  void* p = nullptr;
  if (module) {
    if (module->builtin) {
      p = module->builtin(nullptr, ordinal);
    } else if (auto table = reinterpret_cast<void* (*)(int)>(dlsym(module->handle, "pf_ordinal"))) {
      p = table(ordinal);
    }
  }
  if (!p) t_lastError = kLdrEntryNotFound;
  return p;
}

std::string ldr_ModulePath(const Module* module) { return module ? module->path : std::string(); }

std::string ldr_PathOfAddress(const void* address) {
  Dl_info info{};
  // The main program can be reported under the relative name it was started with, so a name
  // without a leading '/' goes on to the link below.
  if (dladdr(address, &info) && info.dli_fname && *info.dli_fname == '/') return info.dli_fname;
  if (dladdr(address, &info) && info.dli_fname && info.dli_fbase == nullptr) return {};
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string ldr_ProgramFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length comes from n. "/opt/game/run" gives
  // "/opt/game".
  std::string path(buf, static_cast<size_t>(n));
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ldr_SystemFolder() {
  // Read at each call, so a change in the environment counts from the next open; an empty value is
  // treated as unset.
  if (const char* env = std::getenv("QV5_SYSTEM_DIR"); env && *env) return env;
  return QV5_DEFAULT_SYSTEM_DIR;
}

std::string ldr_WindowsFolder() {
  if (const char* env = std::getenv("QV5_WINDOWS_DIR"); env && *env) return env;
  return ldr_SystemFolder();
}

long ldr_LastError() { return t_lastError; }

}  // namespace pf
