// Registry layer over the registry stand-in: one key path, one open-key handle and the last
// error code for the whole process, all under one lock shared with the preference table.
#include "gen/ids.h"
#include "shell/reg.h"
#include "base/bytes.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "shell/dlg.h"
#include "shell/pref_lock.h"
#include "shell/res.h"

namespace {

char* g_keyPath = nullptr;
pf::RegKey* g_key = nullptr;
int32_t g_error = kRegOk;

// Opens the key for one operation; false with the error code set when it cannot be.
bool OpenForUse(bool* opened) {
  *opened = false;
  if (!g_keyPath) {
    g_error = kRegNoPath;
    return false;
  }
  if (g_key) return true;
  std::string why;
  g_key = pf::regkey_Open(&why);
  if (!g_key) {
    if (!why.empty()) std::fprintf(stderr, "registry: %s\n", why.c_str());
    g_error = kRegCannotOpen;
    return false;
  }
  *opened = true;
  return true;
}

void CloseAfterUse(bool opened) {
  if (opened && g_key) {
    pf::regkey_Close(g_key);
    g_key = nullptr;
  }
}

// Reads a value's type and bytes; false with the error code set when it cannot be read.
bool Query(const char* name, uint32_t* type, std::vector<uint8_t>* data) {
  bool opened;
  if (!OpenForUse(&opened)) return false;
  const int32_t r = pf::regkey_Query(g_key, name, type, data);
  CloseAfterUse(opened);
  if (r != 0) g_error = kRegCannotRead;
  return r == 0;
}

// Writes a value: 1, or 0 with the error code set.
int32_t Write(const char* name, uint32_t type, const uint8_t* data, size_t size) {
  if (!name || !data) {
    g_error = kRegNoName;
    return 0;
  }
  bool opened;
  if (!OpenForUse(&opened)) return 0;
  const bool ok = pf::regkey_Set(g_key, name, type, data, size);
  CloseAfterUse(opened);
  g_error = ok ? kRegOk : kRegCannotWrite;
  return ok ? 1 : 0;
}

int32_t WriteBinary(const char* name, int32_t value) {
  PrefLock lock;
  const uint32_t u = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  return Write(name, pf::kRegBinary, bytes, 4);
}

int32_t ReadBinary(const char* name, int32_t* value) {
  PrefLock lock;
  if (!name || !value) {
    g_error = kRegNoName;
    return 0;
  }
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (!Query(name, &type, &data)) return 0;
  if (type != pf::kRegBinary || data.size() != 4) {
    g_error = kRegWrongType;
    return 0;
  }
  *value = le::I32(data.data());
  g_error = kRegOk;
  return 1;
}

}  // namespace

int32_t reg_Open() {
  bool failed = false;
  {
    PrefLock lock;
    delete[] g_keyPath;
    const size_t n = std::strlen(kRegistryKeyPath);
    g_keyPath = new char[n + 1];
    std::memcpy(g_keyPath, kRegistryKeyPath, n + 1);
    bool opened;
    if (!OpenForUse(&opened)) failed = true;
    CloseAfterUse(opened);
  }
  // Outside the lock: the shutdown that follows writes the preferences back.
  if (failed) dlg_FatalError(res_GetString(kTextRegistryFailed));
  return 1;
}

int32_t reg_Close() {
  PrefLock lock;
  if (g_key) {
    pf::regkey_Flush(g_key);
    pf::regkey_Close(g_key);
    g_key = nullptr;
  }
  delete[] g_keyPath;
  g_keyPath = nullptr;
  return 1;
}

int32_t reg_WriteFlag(const char* name, int32_t value) { return WriteBinary(name, value); }
int32_t reg_WriteNumber(const char* name, int32_t value) { return WriteBinary(name, value); }
int32_t reg_ReadFlag(const char* name, int32_t* value) { return ReadBinary(name, value); }
int32_t reg_ReadNumber(const char* name, int32_t* value) { return ReadBinary(name, value); }

int32_t reg_WriteText(const char* name, const char* text) {
  PrefLock lock;
  return Write(name, pf::kRegString, reinterpret_cast<const uint8_t*>(text), text ? std::strlen(text) + 1 : 0);
}

int32_t reg_ReadText(const char* name, char** text) {
  PrefLock lock;
  if (text) *text = nullptr;
  if (!name || !text) {
    g_error = kRegNoName;
    return 0;
  }
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (!Query(name, &type, &data)) return 0;
  if (type != pf::kRegString) {
    g_error = kRegWrongType;
    return 0;
  }
  // One byte more than the value holds, so that a value stored without its terminator still ends.
  char* copy = new (std::nothrow) char[data.size() + 1];
  if (!copy) {
    g_error = kRegNoMemory;
    return 0;
  }
  if (!data.empty()) std::memcpy(copy, data.data(), data.size());
  copy[data.size()] = 0;
  *text = copy;
  g_error = kRegOk;
  return 1;
}

int32_t reg_LastError() {
  PrefLock lock;
  return g_error;
}

const char* reg_ErrorText() {
  int32_t code;
  {
    PrefLock lock;
    code = g_error;
  }
  if (code == kRegOk) return nullptr;
  if (code >= 1 && code <= 8) return res_GetString(kTextSettingReadFailed + code - 1);
  return res_GetString(kTextUnknownSettingsError);
}
